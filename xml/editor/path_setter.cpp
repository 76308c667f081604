#include "xml/editor/path_setter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "xml/editor/package.h"
#include "xml/reader/dom.h"

namespace plavex {

namespace {

bool is_name_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A qualified name: a name, or prefix ":" name.
bool is_qualified_name(std::string_view name) {
  const size_t colon = name.find(':');
  const std::string_view parts[2] = {name.substr(0, colon),
                                     colon == std::string_view::npos ? std::string_view("x") : name.substr(colon + 1)};
  for (std::string_view part : parts) {
    if (part.empty() || !is_name_start(static_cast<unsigned char>(part[0]))) return false;
    for (unsigned char c : part)
      if (!is_name_char(c)) return false;
  }
  return true;
}

std::string_view prefix_of(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// The path's names up to the first empty one.
std::vector<std::string_view> path_names(std::string_view path) {
  std::vector<std::string_view> names;
  while (true) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (name.empty()) break;
    names.push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return names;
}

// The forms a date element holds exactly one of.
constexpr std::string_view kDateRepresentations[] = {"nc:Date", "nc:DateTime", "nc:YearMonth", "nc:Year"};

bool is_date_representation(std::string_view name) {
  return std::find(std::begin(kDateRepresentations), std::end(kDateRepresentations), name) !=
         std::end(kDateRepresentations);
}

// A date written in one form replaces the date in any other form, so the
// date element holds one date and no reader takes the old one.
void remove_other_date_forms(pugi::xml_node element) {
  pugi::xml_node parent = element.parent();
  for (pugi::xml_node sibling = parent.first_child(); sibling;) {
    const pugi::xml_node next = sibling.next_sibling();
    if (sibling != element && sibling.type() == pugi::node_element && is_date_representation(sibling.name()))
      parent.remove_child(sibling);
    sibling = next;
  }
}

bool declared_in_scope(pugi::xml_node element, std::string_view prefix) {
  const std::string attribute = "xmlns:" + std::string(prefix);
  for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent())
    if (node.attribute(attribute.c_str())) return true;
  return false;
}

// The n-th child element of `parent` named `name`, with empty ones appended
// up to it when there are fewer.
pugi::xml_node nth_child_or_append(pugi::xml_node parent, std::string_view name, size_t occurrence) {
  if (pugi::xml_node child = nth_child_named(parent, name, occurrence)) return child;
  const std::string text(name);
  pugi::xml_node child;
  for (size_t present = count_children_named(parent, name); present < occurrence; ++present)
    child = parent.append_child(text.c_str());
  return child;
}

// One level of a path: its step, or steps of which the first present is
// taken ("a|b").
using Level = std::vector<PathStep>;

pugi::xml_node level_child_or_append(pugi::xml_node parent, const Level& level) {
  for (const PathStep& step : level)
    if (pugi::xml_node child = nth_child_named(parent, step.name, step.occurrence)) return child;
  return nth_child_or_append(parent, level.front().name, level.front().occurrence);
}

}  // namespace

pugi::xml_node child_or_append(pugi::xml_node parent, std::string_view name) {
  return nth_child_or_append(parent, name, 1);
}

pugi::xml_node path_element(pugi::xml_node parent, std::string_view path) {
  const std::vector<std::string_view> names = path_names(path);
  if (names.empty() || !parent) throw Failure("Error: an element path needs at least one name.");
  // Everything is checked before the document changes.
  std::vector<Level> levels;
  std::vector<std::string_view> undeclared;
  for (std::string_view name : names) {
    Level& level = levels.emplace_back();
    for (std::string_view choices = name;;) {
      const size_t bar = choices.find('|');
      const PathStep step = parse_path_step(choices.substr(0, bar));
      if (!is_qualified_name(step.name) || step.occurrence == 0)
        throw Failure("Error: \"" + std::string(name) + "\" is not a valid element name.");
      level.push_back(step);
      const std::string_view prefix = prefix_of(step.name);
      if (!prefix.empty() && !declared_in_scope(parent, prefix)) {
        if (namespace_uri(prefix).empty())
          throw Failure("Error: no namespace is known for the prefix \"" + std::string(prefix) + "\".");
        if (std::find(undeclared.begin(), undeclared.end(), prefix) == undeclared.end()) undeclared.push_back(prefix);
      }
      if (bar == std::string_view::npos) break;
      choices.remove_prefix(bar + 1);
    }
  }
  for (std::string_view prefix : undeclared)
    parent.append_attribute(("xmlns:" + std::string(prefix)).c_str()) = std::string(namespace_uri(prefix)).c_str();

  pugi::xml_node element = parent;
  for (const Level& level : levels) element = level_child_or_append(element, level);
  return element;
}

void SetXMLPathValue(pugi::xml_node parent, std::string_view path, std::string_view value) {
  pugi::xml_node element = path_element(parent, path);
  while (pugi::xml_node child = element.first_child()) element.remove_child(child);
  if (is_date_representation(element.name())) remove_other_date_forms(element);
  if (!value.empty()) element.append_child(pugi::node_pcdata).set_value(value.data(), value.size());
}

}  // namespace plavex
