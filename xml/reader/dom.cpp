#include "xml/reader/dom.h"

#include <vector>

namespace plavex {

namespace {

// CDATA counts as text just as parsed character data does; comments and processing instructions
// count as neither.
bool is_text(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool has_child_elements(pugi::xml_node node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return true;
  return false;
}

// Depth-first over the element's descendants with a stack of our own, so a
// deeply nested document cannot exhaust the call stack. Inside an element
// that has child elements, every item (child element or text) is one part.
void append_text(pugi::xml_node element, std::string_view separator, std::string& out) {
  struct Level {
    pugi::xml_node next;  // the next child to visit
    bool items;           // the level joins its items with the separator
    bool first = true;
  };
  // For <a>x<b>y</b>z</a> with separator ",", level a joins its items, giving "x" then ",y" then
  // ",z", so "x,y,z". Level b holds no elements, so its runs are appended without separators.
  std::vector<Level> levels{{element.first_child(), has_child_elements(element)}};
  while (!levels.empty()) {
    // The reference is not used after the push below, which may reallocate the vector.
    Level& level = levels.back();
    const pugi::xml_node node = level.next;
    if (!node) {
      levels.pop_back();
      continue;
    }
    // The level advances before descending, so after the child's level is popped the walk resumes
    // at the next sibling.
    level.next = node.next_sibling();
    const bool element_node = node.type() == pugi::node_element;
    // Comments and instructions take no separator slot, so they never leave an empty item.
    if (!element_node && !is_text(node)) continue;
    if (level.items) {
      if (!level.first) out += separator;
      level.first = false;
    }
    if (element_node)
      levels.push_back({node.first_child(), has_child_elements(node)});
    else
      out += node.value();
  }
}

pugi::xml_node parent_element(pugi::xml_node node) {
  const pugi::xml_node parent = node.parent();
  // The root element's parent is the document node, so ".." from the root gives a null node and
  // ends that path.
  return parent.type() == pugi::node_element ? parent : pugi::xml_node();
}

// The `occurrence`-th foreign namesake of `step` among the children: a
// second walk, taken only when nothing else answers the step (kept out of
// line, so that the first walk stays as lean as before).
[[gnu::noinline]] pugi::xml_node namesake_child(pugi::xml_node parent, NamespaceScope& scope, NameId step, size_t occurrence) {
  const NameId namesake = foreign_namesake(step);
  if (namesake == kUnknownName) return {};
  size_t seen = 0;
  pugi::xml_node found;
  for_each_named_child(parent, scope, [&](pugi::xml_node child, NameId name) {
    if (name == namesake && ++seen == occurrence) found = child;
    // Returning false stops the walk at the first match of the wanted occurrence.
    return !found;
  });
  return found;
}

}  // namespace

pugi::xml_node child_named(pugi::xml_node parent, NameId step, size_t occurrence) {
  // Occurrence 0 comes from a malformed "[...]" step and names nothing.
  if (!parent || occurrence == 0 || step == kUnknownName) return {};
  NamespaceScope scope = scope_at(parent);
  return child_named(parent, scope, step, occurrence);
}

pugi::xml_node child_named(pugi::xml_node parent, NamespaceScope& scope, NameId step, size_t occurrence) {
  if (occurrence == 0 || step == kUnknownName) return {};
  size_t exact = 0;
  size_t stand_ins = 0;
  pugi::xml_node found;
  pugi::xml_node stand_in;
  for_each_named_child(parent, scope, [&](pugi::xml_node child, NameId name) {
    switch (match_name(name, step)) {
      case NameMatch::exact:
        if (++exact == occurrence) found = child;
        break;
      case NameMatch::stand_in:
        if (++stand_ins == occurrence) stand_in = child;
        break;
      case NameMatch::none:
        break;
    }
    return !found;
  });
  if (found) return found;
  if (exact > 0 || stand_ins > 0) return exact == 0 ? stand_in : pugi::xml_node();
  return namesake_child(parent, scope, step, occurrence);
}

pugi::xml_node child_named(pugi::xml_node parent, std::string_view step, size_t occurrence) {
  return child_named(parent, table_name(step), occurrence);
}

size_t count_children_named(pugi::xml_node parent, NameId step) {
  const NameId namesake = foreign_namesake(step);
  size_t exact = 0;
  size_t stand_ins = 0;
  size_t namesakes = 0;
  for_each_named_child(parent, [&](pugi::xml_node, NameId name) {
    const NameMatch match = match_name(name, step);
    exact += match == NameMatch::exact;
    stand_ins += match == NameMatch::stand_in;
    namesakes += namesake != kUnknownName && name == namesake;
    return true;
  });
  // The precedence is the same as in child_named(), so the count is the range of occurrences that
  // can succeed.
  return exact > 0 ? exact : stand_ins > 0 ? stand_ins : namesakes;
}

bool is_element_named(pugi::xml_node node, NameId step) {
  return match_name(name_of(node), step) != NameMatch::none;
}

bool is_element_named(pugi::xml_node node, std::string_view step) { return is_element_named(node, table_name(step)); }

PathStep parse_path_step(std::string_view step) {
  const size_t bracket = step.find('[');
  if (bracket == std::string_view::npos) return {step, 1};
  PathStep parsed{step.substr(0, bracket), 0};
  const std::string_view digits = step.substr(bracket + 1);
  // A bound far above any path's needs keeps the number from overflowing.
  constexpr size_t kMaxOccurrence = 1'000'000;
  // Here "[]" and a step without a closing "]" both get occurrence 0. A step such as "a[1]x" also
  // fails, since the text after "[" must end in "]".
  if (digits.size() < 2 || !digits.ends_with(']')) return parsed;
  size_t occurrence = 0;
  for (const char digit : digits.substr(0, digits.size() - 1)) {
    if (digit < '0' || digit > '9') return parsed;
    // For "a[12]" the digits give 1, then 12. A step written "a[0]" also ends at occurrence 0.
    occurrence = occurrence * 10 + static_cast<size_t>(digit - '0');
    if (occurrence > kMaxOccurrence) return parsed;
  }
  parsed.occurrence = occurrence;
  return parsed;
}

pugi::xml_node find_path(pugi::xml_node from, std::string_view path) {
  while (from) {
    const size_t bar = path.find('|');
    std::string_view steps = path.substr(0, bar);
    pugi::xml_node node = from;
    // An empty step list leaves node at `from`, which is what "" returns.
    while (node && !steps.empty()) {
      const size_t slash = steps.find('/');
      const std::string_view text = steps.substr(0, slash);
      if (text == "..") {
        node = parent_element(node);
      } else {
        const PathStep step = parse_path_step(text);
        node = child_named(node, step.name, step.occurrence);
      }
      steps = slash == std::string_view::npos ? std::string_view() : steps.substr(slash + 1);
    }
    // The first alternative that finds a node wins. The last alternative's result is returned even
    // when it is null.
    if (node || bar == std::string_view::npos) return node;
    path.remove_prefix(bar + 1);
  }
  return {};
}

std::string element_text(pugi::xml_node element, std::string_view separator) {
  std::string text;
  element_text_into(element, separator, text);
  return text;
}

void element_text_into(pugi::xml_node element, std::string_view separator, std::string& text) {
  const pugi::xml_node first = element.first_child();
  // Most elements hold one run of text: no walk.
  if (first && is_text(first) && !first.next_sibling()) {
    text.assign(first.value());
    return;
  }
  // append_text() only appends, so the old contents must be cleared first.
  text.clear();
  append_text(element, separator, text);
}

std::string_view element_text_view(pugi::xml_node element, std::string_view separator, std::string& scratch) {
  const pugi::xml_node first = element.first_child();
  // An empty element gives an empty view and leaves `scratch` untouched.
  if (!first) return {};
  // The view points into the node's own storage, so it is valid only while that node's value stays
  // unchanged.
  if (is_text(first) && !first.next_sibling()) return first.value();
  scratch = element_text(element, separator);
  return scratch;
}

std::string_view trim_xml_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r";
  const size_t first = text.find_first_not_of(kSpace);
  // Empty text, or text made only of XML white space, gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace plavex
