// The element path setter: one text value at a path of element names below a
// parent element, with the elements of the path created as needed.
#pragma once

#include <pugixml.hpp>
#include <string_view>

namespace plavex {

// Gives the element at `path` ("a/b/c": qualified names, prefix included,
// below `parent`; the path ends before an empty name) exactly `value` as its
// content. At each level the first child of the name is taken, or a new one
// is appended as the last child; a step "a[n]" takes the n-th child named a,
// appending empty ones up to it, and a step "a|b" the first of a and b
// present, or else a new a. The last element's previous content goes,
// so the element reads back as `value`; an empty value leaves it empty. A
// date (nc:Date, nc:DateTime ...) replaces a date of another form beside it.
// Every prefix of the path is declared where the element stands: one that
// is not in scope yet is declared on `parent`. The records are not reloaded
// here: the edit that places its values reloads them once, at its end.
// Raises Failure for a name that is not a valid XML name or whose prefix
// the package knows no namespace for, with nothing changed.
void SetXMLPathValue(pugi::xml_node parent, std::string_view path, std::string_view value);

// The element at `path` below `parent`, made as SetXMLPathValue makes it,
// with its content left as it is.
pugi::xml_node path_element(pugi::xml_node parent, std::string_view path);

// The first child element of `parent` named `name`, appended when missing.
pugi::xml_node child_or_append(pugi::xml_node parent, std::string_view name);

}  // namespace plavex
