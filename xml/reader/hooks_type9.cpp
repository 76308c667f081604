// Type-9 extended features: a polygon's vertices, which the format writes
// as "x,y-x,y-...".
#include <string>

#include "xml/reader/hooks.h"

namespace plavex {

namespace {

using Index = RecordView::Index;

// The vertices of `polygon` into `text` as the format writes them; false,
// and `text` untouched, when it has none.
bool read_segment_vertices(const ReadContext& context, Index polygon, std::string& text) {
  // Each biom:ImageSegmentVertex child becomes "x,y", and vertices are joined by '-'. Vertices
  // (1,2) and (3,4) give "1,2-3,4". A vertex that lacks a coordinate keeps its comma, as in ",4".
  static const NameId kVertex = table_name("biom:ImageSegmentVertex");
  static const NameId kHorizontal = table_name("biom:ImageLocationHorizontalCoordinateMeasure");
  static const NameId kVertical = table_name("biom:ImageLocationVerticalCoordinateMeasure");
  const RecordView& view = context.view;
  std::string vertices;
  bool present = false;
  for (Index vertex = view.first_child(polygon); vertex != RecordView::kNone; vertex = view.next_sibling(vertex)) {
    if (!view.answers(vertex, kVertex)) continue;
    if (present) vertices += '-';
    const Index horizontal = view.child(vertex, kHorizontal);
    const Index vertical = view.child(vertex, kVertical);
    if (horizontal != RecordView::kNone) vertices += context.text(horizontal);
    vertices += ',';
    if (vertical != RecordView::kNone) vertices += context.text(vertical);
    present = true;
  }
  // Only a polygon with at least one vertex element replaces `text`, which lets the caller fall
  // back to read_part.
  if (present) text = std::move(vertices);
  return present;
}

}  // namespace

// Each member is read as segment vertices from the first alternative's element, or by read_part
// when that element is absent or has no vertices. With no anchor, members stay as they were. Every
// member joins the cell, so the cell has one entry per part.
void read_polygon_join(ReadContext& context, const CompiledStep& step) {
  const Index anchor = context.anchor(step);
  std::string cell;
  for (size_t index = 0; index < step.parts.size(); ++index) {
    const CompiledPart& part = step.parts[index];
    std::string& member = context.member(part.member);
    if (anchor != RecordView::kNone) {
      const Index element = part.alternatives.front().path.find(context.view, anchor);
      if (element == RecordView::kNone || !read_segment_vertices(context, element, member))
        read_part(context.view, anchor, part, context.separator, member);
    }
    if (index > 0) cell += context.separator;
    cell += member;
  }
  context.write(step.step->row, cell);
}

}  // namespace plavex
