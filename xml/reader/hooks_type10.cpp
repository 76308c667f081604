#include <string>

#include "xml/reader/dom.h"
#include "xml/reader/hooks.h"

namespace plavex {

void read_face_boundary(ReadContext& context, const ReadStep& step) {
  const std::string_view separator = context.separator;
  const int count = part_count(step);
  std::string& vertices = context.member(std::string(member_name(step)) + ".vertices");
  if (const pugi::xml_node boundary = context.anchor(step)) {
    bool present = false;
    read_appended_parts(context, step, boundary, present);
    vertices.clear();
    append_polygon_vertices(boundary, separator, vertices);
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
