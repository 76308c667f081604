/*
 * Turns slash-separated element paths into elements below a parent, and takes, removes and renames
 * elements through PackageEdit so that every change can be undone. A path is fully parsed and
 * checked before anything is created. Each level is a step with an optional occurrence, or
 * alternatives joined by "|", of which the first one present is taken and the first one listed is
 * created. SetXMLPathValue combines path creation with set_text and keeps a date element holding
 * exactly one date form.
 */
#include "xml/editor/path_setter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "xml/reader/dom.h"

namespace plavex {

namespace {

// Bytes from 0x80 upward are accepted as name characters without decoding, so multibyte UTF-8
// names pass byte by byte.
bool is_name_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A qualified name: a name, or prefix ":" name.
bool is_qualified_name(std::string_view name) {
  // Without a colon, the second part is given a valid one-letter name, so only the whole name is
  // checked. "a:b:c" fails because its second part "b:c" holds a colon.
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
  // Parsing stops at the first empty name: "a//b" gives only "a", a leading slash gives nothing,
  // and a trailing slash is ignored.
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
bool is_date_representation(NameId name) {
  // The table is resolved once, on first call. Comparing against kUnknownName first keeps an
  // unresolved name from matching an unresolved table entry.
  static const NameId kDateRepresentations[] = {table_name("nc:Date"), table_name("nc:DateTime"),
                                                table_name("nc:YearMonth"), table_name("nc:Year")};
  return name != kUnknownName &&
         std::find(std::begin(kDateRepresentations), std::end(kDateRepresentations), name) !=
             std::end(kDateRepresentations);
}

// A date written in one form replaces the date in any other form, so the
// date element holds one date and no reader takes the old one.
void remove_other_date_forms(PackageEdit& edit, pugi::xml_node element) {
  // The other forms are collected first and removed afterwards, so the traversal never walks
  // siblings that are being moved into the holder.
  std::vector<pugi::xml_node> others;
  for_each_named_child(element.parent(), [&](pugi::xml_node sibling, NameId name) {
    if (sibling != element && is_date_representation(name)) others.push_back(sibling);
    return true;
  });
  for (const pugi::xml_node other : others) edit.remove(other);
}

struct NamedStep {
  NameId name;
  size_t occurrence;
};
// One level of a path: its step, or steps of which the first present is
// taken ("a|b").
using Level = std::vector<NamedStep>;

// The n-th child of `parent` that answers the step, with empty ones made up
// to it when there are fewer.
pugi::xml_node nth_child_or_add(PackageEdit& edit, pugi::xml_node parent, const NamedStep& step) {
  // Missing occurrences up to the wanted one are all created, and the last one made is returned.
  // Asking for occurrence 3 with one present adds two elements.
  if (pugi::xml_node child = child_named(parent, step.name, step.occurrence)) return child;
  pugi::xml_node child;
  for (size_t present = count_children_named(parent, step.name); present < step.occurrence; ++present)
    child = edit.add_element(parent, step.name);
  return child;
}

pugi::xml_node level_child(pugi::xml_node parent, const Level& level) {
  for (const NamedStep& step : level)
    if (pugi::xml_node child = child_named(parent, step.name, step.occurrence)) return child;
  return {};
}

pugi::xml_node level_child_or_add(PackageEdit& edit, pugi::xml_node parent, const Level& level) {
  if (pugi::xml_node child = level_child(parent, level)) return child;
  // When no alternative is present, the first one listed is created.
  return nth_child_or_add(edit, parent, level.front());
}

bool is_text(pugi::xml_node node) { return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata; }

// Only space, tab, CR and LF count as blank, and an empty text is blank.
bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Throws on an empty path, a malformed name, occurrence 0 or a prefix with no known namespace.
// Because of this, path_element never changes the document for a bad path.
std::vector<Level> parse_levels(std::string_view path) {
  const std::vector<std::string_view> names = path_names(path);
  if (names.empty()) throw Failure("Error: an element path needs at least one name.");
  std::vector<Level> levels;
  for (std::string_view name : names) {
    Level& level = levels.emplace_back();
    for (std::string_view choices = name;;) {
      const size_t bar = choices.find('|');
      const PathStep step = parse_path_step(choices.substr(0, bar));
      if (!is_qualified_name(step.name) || step.occurrence == 0)
        throw Failure("Error: \"" + std::string(name) + "\" is not a valid element name.");
      const NameId id = table_name(step.name);
      if (id == kUnknownName)
        throw Failure("Error: no namespace is known for the prefix \"" + std::string(prefix_of(step.name)) + "\".");
      level.push_back({id, step.occurrence});
      if (bar == std::string_view::npos) break;
      choices.remove_prefix(bar + 1);
    }
  }
  return levels;
}

}  // namespace

pugi::xml_node path_element(PackageEdit& edit, pugi::xml_node parent, std::string_view path) {
  if (!parent) throw Failure("Error: an element path needs at least one name.");
  // Everything is checked before the document changes.
  const std::vector<Level> levels = parse_levels(path);
  pugi::xml_node element = parent;
  for (const Level& level : levels) element = level_child_or_add(edit, element, level);
  return element;
}

// Creates nothing and returns a null node as soon as a level is missing. A malformed path still
// throws from parse_levels.
pugi::xml_node existing_path_element(pugi::xml_node parent, std::string_view path) {
  pugi::xml_node element = parent;
  for (const Level& level : parse_levels(path)) {
    element = level_child(element, level);
    if (!element) return {};
  }
  return element;
}

void remove_text_beside_children(PackageEdit& edit, pugi::xml_node element) {
  std::vector<pugi::xml_node> texts;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (is_text(child) && !is_blank(child.value())) texts.push_back(child);
  for (const pugi::xml_node text : texts) edit.remove(text);
}

void remove_element(PackageEdit& edit, pugi::xml_node element, pugi::xml_node record_element) {
  pugi::xml_node parent = element.parent();
  edit.remove(element);
  // A parent left holding nothing but blanks goes too, up to the record element.
  while (parent && parent != record_element && parent.parent()) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element || (is_text(child) && !is_blank(child.value()))) return;
    const pugi::xml_node emptied = parent;
    parent = parent.parent();
    edit.remove(emptied);
  }
}

pugi::xml_node rename_element(PackageEdit& edit, pugi::xml_node element, NameId name) {
  // The new element is placed by the content model among the old element's siblings, so it may not
  // stand where the old one did. Attributes are copied unless the new element already has one of
  // that name, such as a namespace declaration made for it.
  const pugi::xml_node renamed = edit.add_element(element.parent(), name);
  // A declaration made for the new name stays; the element's own go along.
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute())
    if (!renamed.attribute(attribute.name())) edit.copy_attribute(renamed, attribute);
  while (const pugi::xml_node child = element.first_child()) edit.move(child, renamed);
  edit.remove(element);
  return renamed;
}

void SetXMLPathValue(PackageEdit& edit, pugi::xml_node parent, std::string_view path, std::string_view value) {
  pugi::xml_node element = path_element(edit, parent, path);
  edit.set_text(element, value);
  // When a date element is written in one form, the other forms beside it are removed afterwards.
  if (is_date_representation(name_of(element))) remove_other_date_forms(edit, element);
}

}  // namespace plavex
