// The element path setter: one text value at a path of element names below a
// parent element, with the elements of the path created as needed.
#pragma once

#include <pugixml.hpp>
#include <string_view>

#include "xml/editor/package_edit.h"

namespace plavex {

// Gives the element at `path` ("a/b/c": names as the tables write them,
// below `parent`; the path ends before an empty name) exactly `value` as its
// content. At each level the first child that answers the name is taken, or
// a new one is made where the content model puts it; a step "a[n]" takes
// the n-th child named a, making empty ones up to it, and a step "a|b" the
// first of a and b present, or else a new a. The last element's previous
// content goes, so the element reads back as `value`; an empty value leaves
// it empty. A date (nc:Date, nc:DateTime ...) replaces a date of another
// form beside it. The records are not reloaded here: the edit that places
// its values reloads them once, at its end. Raises Failure for a name that
// is not a valid XML name or whose prefix is none of the package's, with
// nothing changed.
void SetXMLPathValue(PackageEdit& edit, pugi::xml_node parent, std::string_view path, std::string_view value);

// The element at `path` below `parent`, made as SetXMLPathValue makes it,
// with its content left as it is.
pugi::xml_node path_element(PackageEdit& edit, pugi::xml_node parent, std::string_view path);

// The element at `path` below `parent` as path_element finds it, or a null
// node when the document holds none; nothing is made.
pugi::xml_node existing_path_element(pugi::xml_node parent, std::string_view path);

// Takes out the text `element` holds beside its child elements, the blanks
// between them aside.
void remove_text_beside_children(PackageEdit& edit, pugi::xml_node element);

// Takes `element` out, and each parent it leaves without elements or text,
// up to `record_element`, which stays.
void remove_element(PackageEdit& edit, pugi::xml_node element, pugi::xml_node record_element);

// Gives `element` the name `name`: an element of that name, where the
// content model puts it among the siblings, takes over its attributes and
// children, and `element` goes. Returns the renamed element.
pugi::xml_node rename_element(PackageEdit& edit, pugi::xml_node element, NameId name);

}  // namespace plavex
