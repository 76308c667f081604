// Reading steps of Types 19 to 21 that are procedures rather than rows, and
// the vertex list of a polygon, which Type-10 reads too.
#include <string>

#include "xml/reader/hooks.h"

namespace plavex {

bool append_polygon_vertices(const ReadContext& context, RecordView::Index polygon, std::string& text) {
  static const NameId kVertex = table_name("biom:PositionPolygonVertex");
  static const NameId kCoordinates[] = {table_name("biom:PositionHorizontalCoordinateValue"),
                                        table_name("biom:PositionVerticalCoordinateValue")};
  const RecordView& view = context.view;
  bool present = false;
  for (RecordView::Index vertex = view.first_child(polygon); vertex != RecordView::kNone;
       vertex = view.next_sibling(vertex)) {
    if (!view.answers(vertex, kVertex)) continue;
    for (const NameId name : kCoordinates) {
      const RecordView::Index coordinate = view.child(vertex, name);
      if (coordinate == RecordView::kNone) continue;
      text += context.separator;
      text += context.text(coordinate);
      present = true;
    }
  }
  return present;
}

void read_polygon_vertex_parts(ReadContext& context, const CompiledStep& step) {
  const RecordView::Index polygon = context.anchor(step);
  if (polygon == RecordView::kNone) return;
  bool present = false;
  std::string cell = read_appended_parts(context, step, polygon, present);
  // The coordinates come after the parts, so each follows a separator.
  if (append_polygon_vertices(context, polygon, cell)) present = true;
  if (present) context.write(step.step->row, cell);
}

}  // namespace plavex
