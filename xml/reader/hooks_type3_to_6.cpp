/*
 * Reads the finger positions of Types 3 to 6. Up to six matching children of the anchor fill
 * members named by the step's code plus 1 to 6. Those members are then joined into the step's
 * member and row.
 */
#include <string>

#include "xml/reader/hooks.h"

namespace plavex {

void read_finger_positions(ReadContext& context, const CompiledStep& step) {
  constexpr int kPositions = 6;
  const std::string code(step.step->code);
  const RecordView& view = context.view;
  // Other elements and comments between the positions take no place.
  int k = 1;
  for (RecordView::Index node = view.first_child(context.anchor(step)); node != RecordView::kNone && k <= kPositions;
       node = view.next_sibling(node)) {
    if (view.answers(node, step.name)) context.member(code + std::to_string(k++)) = context.text(node);
  }
  std::string joined;
  // Positions that were not filled join as empty, so the joined text always has five separators.
  for (k = 1; k <= kPositions; ++k) {
    if (k > 1) joined += context.separator;
    joined += context.member(code + std::to_string(k));
  }
  context.member(step.member) = joined;
  context.write(step.step->row, joined);
}

}  // namespace plavex
