// Looking things up in a package document outside a read (the editor's
// look-ups): names compared by namespace and local name, a step taking the
// elements that stand in for its name, as a reader's view does.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "xml/names.h"

namespace plavex {

// Calls `each(child, name)` for every child element of `parent`, its name
// resolved in `scope` (the declarations in force at the parent, its own
// included) and its own declarations, until `each` returns false. `scope`
// is left as it was.
template <class Each>
void for_each_named_child(pugi::xml_node parent, NamespaceScope& scope, Each&& each) {
  if (!parent) return;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const size_t outer = scope.size();
    if (child.first_attribute()) scope.declare(child);
    const NameId name = scope.resolve(child.name());
    scope.truncate(outer);
    if (!each(child, name)) return;
  }
}
// As above, in the parent's scope as the document gives it.
template <class Each>
void for_each_named_child(pugi::xml_node parent, Each&& each) {
  if (!parent) return;
  NamespaceScope scope = scope_at(parent);
  for_each_named_child(parent, scope, each);
}

// The `occurrence`-th child element (from 1) of `parent` that answers `step`:
// among the children named exactly so when there is one, else among its
// stand-ins when there is one, else among its foreign namesakes
// (foreign_namesake()); a null node when there is none.
pugi::xml_node child_named(pugi::xml_node parent, NameId step, size_t occurrence = 1);
// As above, with the declarations in force at the parent given (see
// for_each_named_child).
pugi::xml_node child_named(pugi::xml_node parent, NamespaceScope& scope, NameId step, size_t occurrence = 1);
pugi::xml_node child_named(pugi::xml_node parent, std::string_view step, size_t occurrence = 1);
// How many children child_named() chooses among for `step`.
size_t count_children_named(pugi::xml_node parent, NameId step);

// True when `node` is an element that answers `step`.
bool is_element_named(pugi::xml_node node, NameId step);
bool is_element_named(pugi::xml_node node, std::string_view step);

// One step of an element path: "name" is the first child of that name,
// "name[n]" the n-th (n from 1). A step whose brackets hold anything but a
// number from 1 up has occurrence 0, which names no element.
struct PathStep {
  std::string_view name;
  size_t occurrence = 1;
};
PathStep parse_path_step(std::string_view step);

// Follows "a/b/c" one child at a time from `from`; "" is `from` itself and a
// ".." step goes to the parent element. "a|b" tries the path a, then b: the
// first that is present wins. A null node when nothing is found.
pugi::xml_node find_path(pugi::xml_node from, std::string_view path);

// The text of an element: its character data as written, with nothing
// trimmed. An element that has child elements gives the texts of its items
// (child elements and text between them) joined with `separator`, so a value
// made of several items keeps them apart.
std::string element_text(pugi::xml_node element, std::string_view separator);

// element_text() into `text`, whose room is used again.
void element_text_into(pugi::xml_node element, std::string_view separator, std::string& text);

// The text of an element that holds one run of character data, without a
// copy; otherwise element_text() kept in `scratch`. For large payloads.
std::string_view element_text_view(pugi::xml_node element, std::string_view separator, std::string& scratch);

// The text with the white space XML allows around a value removed (space,
// tab, line feed, carriage return): for the numbers a reader interprets.
std::string_view trim_xml_space(std::string_view text);

}  // namespace plavex
