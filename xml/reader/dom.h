// Looking things up in the package document the way every XML reader does:
// element names compared as written (prefix included), the first direct
// child of a name at each step of a path, and an element's text.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace plavex {

// The first direct child element named exactly `name`, or a null node.
pugi::xml_node child_named(pugi::xml_node parent, std::string_view name);

// True when `node` is an element named exactly `name`.
bool is_element_named(pugi::xml_node node, std::string_view name);

// Follows "a/b/c" one first child at a time from `from`; "" is `from` itself
// and a ".." step goes to the parent element. A step "a[2]" takes the second
// child named a instead of the first. "a|b" tries the path a, then b: the
// first that is present wins. A null node when nothing is found (or `from`
// is null).
pugi::xml_node find_path(pugi::xml_node from, std::string_view path);

// One step of an element path: "name" is the first child of that name,
// "name[n]" the n-th (n from 1). A step whose brackets hold anything but a
// number from 1 up has occurrence 0, which names no element.
struct PathStep {
  std::string_view name;
  size_t occurrence = 1;
};
PathStep parse_path_step(std::string_view step);

// The `occurrence`-th direct child element named `name` (from 1), or a null
// node.
pugi::xml_node nth_child_named(pugi::xml_node parent, std::string_view name, size_t occurrence);
// How many direct child elements are named `name`.
size_t count_children_named(pugi::xml_node parent, std::string_view name);

// The text of an element: its character data as written, with nothing
// trimmed. An element that has child elements gives the texts of its items
// (child elements and text between them) joined with `separator`, so a value
// made of several items keeps them apart.
std::string element_text(pugi::xml_node element, std::string_view separator);

// The text of an element that holds one run of character data, without a
// copy; otherwise element_text() kept in `scratch`. For large payloads.
std::string_view element_text_view(pugi::xml_node element, std::string_view separator, std::string& scratch);

}  // namespace plavex
