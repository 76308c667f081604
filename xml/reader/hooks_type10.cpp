#include <string>

#include "xml/reader/dom.h"
#include "xml/reader/hooks.h"

namespace plavex {

namespace {

constexpr std::string_view kVertex = "biom:PositionPolygonVertex";
constexpr std::string_view kHorizontal = "biom:PositionHorizontalCoordinateValue";
constexpr std::string_view kVertical = "biom:PositionVerticalCoordinateValue";

}  // namespace

void read_face_boundary(ReadContext& context, const ReadStep& step) {
  const std::string_view separator = context.separator;
  const int count = part_count(step);
  std::string& vertices = context.member(std::string(member_name(step)) + ".vertices");
  if (const pugi::xml_node boundary = context.anchor(step)) {
    bool present = false;
    read_appended_parts(context, step, boundary, present);
    vertices.clear();
    for (pugi::xml_node vertex = child_named(boundary, kVertex); vertex; vertex = vertex.next_sibling()) {
      if (!is_element_named(vertex, kVertex)) continue;
      for (const std::string_view coordinate : {kHorizontal, kVertical}) {
        if (const pugi::xml_node value = child_named(vertex, coordinate)) {
          vertices += separator;
          vertices += element_text(value, separator);
        }
      }
    }
  }
  std::string cell;
  for (int index = 1; index <= count; ++index) {
    cell += context.member(part_member(member_name(step), index, count));
    cell += separator;
  }
  cell += vertices;
  context.write(step.row, cell);
}

void read_cheiloscopic_data(ReadContext& context, const ReadStep& step) {
  constexpr int kDimensions = 4;
  const pugi::xml_node information = context.anchor(step);
  if (!information) return;
  const std::string_view separator = context.separator;
  const int count = part_count(step);
  std::string cell;
  for_each_part(step.parts, [&](int index, std::string_view path) {
    std::string& member = context.member(part_member(member_name(step), index, count));
    const bool present = read_part(information, path, separator, member);
    if (index > kDimensions && !present) return;
    if (index > 1) cell += separator;
    cell += member;
  });
  context.write(step.row, cell);
}

}  // namespace plavex
