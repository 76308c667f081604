#include "xml/reader/dom.h"

#include <cstring>

namespace plavex {

namespace {

bool is_text(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

void append_text(pugi::xml_node element, std::string_view separator, std::string& out) {
  bool has_elements = false;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) has_elements = true;
  if (!has_elements) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
      if (is_text(child)) out += child.value();
    return;
  }
  bool first = true;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element && !is_text(child)) continue;
    if (!first) out += separator;
    first = false;
    if (child.type() == pugi::node_element)
      append_text(child, separator, out);
    else
      out += child.value();
  }
}

}  // namespace

bool is_element_named(pugi::xml_node node, std::string_view name) {
  if (node.type() != pugi::node_element) return false;
  const char* own = node.name();
  return std::strncmp(own, name.data(), name.size()) == 0 && own[name.size()] == '\0';
}

pugi::xml_node child_named(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (is_element_named(child, name)) return child;
  return {};
}

pugi::xml_node find_path(pugi::xml_node from, std::string_view path) {
  while (from) {
    const size_t bar = path.find('|');
    std::string_view steps = path.substr(0, bar);
    pugi::xml_node node = from;
    while (node && !steps.empty()) {
      const size_t slash = steps.find('/');
      node = child_named(node, steps.substr(0, slash));
      steps = slash == std::string_view::npos ? std::string_view() : steps.substr(slash + 1);
    }
    if (node || bar == std::string_view::npos) return node;
    path.remove_prefix(bar + 1);
  }
  return {};
}

std::string element_text(pugi::xml_node element, std::string_view separator) {
  std::string text;
  append_text(element, separator, text);
  return text;
}

std::string_view element_text_view(pugi::xml_node element, std::string_view separator, std::string& scratch) {
  const pugi::xml_node first = element.first_child();
  if (!first) return {};
  if (is_text(first) && !first.next_sibling()) return first.value();
  scratch = element_text(element, separator);
  return scratch;
}

}  // namespace plavex
