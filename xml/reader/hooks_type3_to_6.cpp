#include <string>

#include "xml/reader/dom.h"
#include "xml/reader/hooks.h"

namespace plavex {

void read_finger_positions(ReadContext& context, const ReadStep& step) {
  constexpr int kPositions = 6;
  auto position = [&](int k) -> std::string& { return context.member(std::string(step.code) + std::to_string(k)); };
  // Other elements and comments between the positions take no place.
  int k = 1;
  for (pugi::xml_node node = child_named(context.anchor(step), step.parts); node && k <= kPositions;
       node = node.next_sibling()) {
    if (is_element_named(node, step.parts)) position(k++) = element_text(node, context.separator);
  }
  std::string joined;
  for (k = 1; k <= kPositions; ++k) {
    if (k > 1) joined += context.separator;
    joined += position(k);
  }
  context.member(step.code) = joined;
  context.write(step.row, joined);
}

}  // namespace plavex
