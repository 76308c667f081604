// Reading steps of Types 19 to 21 that are procedures rather than rows, and
// the vertex list of a polygon, which Type-10 reads too.
#include <string>

#include "xml/reader/dom.h"
#include "xml/reader/hooks.h"

namespace plavex {

namespace {

constexpr std::string_view kVertex = "biom:PositionPolygonVertex";
constexpr std::string_view kCoordinates[] = {"biom:PositionHorizontalCoordinateValue",
                                             "biom:PositionVerticalCoordinateValue"};

}  // namespace

bool append_polygon_vertices(pugi::xml_node polygon, std::string_view separator, std::string& text) {
  bool present = false;
  for (pugi::xml_node vertex = child_named(polygon, kVertex); vertex; vertex = vertex.next_sibling()) {
    if (!is_element_named(vertex, kVertex)) continue;
    for (const std::string_view name : kCoordinates) {
      const pugi::xml_node coordinate = child_named(vertex, name);
      if (!coordinate) continue;
      text += separator;
      text += element_text(coordinate, separator);
      present = true;
    }
  }
  return present;
}

void read_polygon_vertex_parts(ReadContext& context, const ReadStep& step) {
  const pugi::xml_node polygon = context.anchor(step);
  if (!polygon) return;
  bool present = false;
  std::string cell = read_appended_parts(context, step, polygon, present);
  // The coordinates come after the parts, so each follows a separator.
  if (append_polygon_vertices(polygon, context.separator, cell)) present = true;
  if (present) context.write(step.row, cell);
}

}  // namespace plavex
