/*
 * Two Type-10 read hooks that each build one cell from a step's parts, keep each part's text in
 * its member, and write the cell to the step's row. One puts a boundary polygon's coordinates
 * after the parts; the other always keeps the first four parts and drops later parts that are
 * missing.
 */
#include <string>

#include "xml/reader/hooks.h"

namespace plavex {

void read_face_boundary(ReadContext& context, const CompiledStep& step) {
  const std::string_view name = member_name(*step.step);
  const int count = static_cast<int>(step.parts.size());
  std::string& vertices = context.member(std::string(name) + ".vertices");
  if (const RecordView::Index boundary = context.anchor(step); boundary != RecordView::kNone) {
    bool present = false;
    read_appended_parts(context, step, boundary, present);
    vertices.clear();
    append_polygon_vertices(context, boundary, vertices);
  }
  std::string cell;
  // Every part's member is followed by the separator, and the vertex text comes after the last
  // one. When there is no boundary element, the parts are not read here and their members go in as
  // they stand.
  for (int index = 1; index <= count; ++index) {
    cell += context.member(step.parts[static_cast<size_t>(index - 1)].member);
    cell += context.separator;
  }
  cell += vertices;
  context.write(step.step->row, cell);
}

void read_cheiloscopic_data(ReadContext& context, const CompiledStep& step) {
  constexpr size_t kDimensions = 4;
  const RecordView::Index information = context.anchor(step);
  if (information == RecordView::kNone) return;
  std::string cell;
  for (size_t index = 0; index < step.parts.size(); ++index) {
    const CompiledPart& part = step.parts[index];
    std::string& member = context.member(part.member);
    const bool present = read_part(context.view, information, part, context.separator, member);
    // The first four parts always take a place, even when empty. Later parts join only when they
    // were read, so six parts with the fifth missing give five entries.
    if (index >= kDimensions && !present) continue;
    if (index > 0) cell += context.separator;
    cell += member;
  }
  context.write(step.step->row, cell);
}

}  // namespace plavex
