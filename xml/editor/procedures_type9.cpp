// Type-9 records in the XML encoding: found by IDC, or made for the image
// record whose minutiae they hold; the polygons of the extended features.
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "xml/editor/field_procedures.h"
#include "xml/editor/path_setter.h"
#include "xml/editor/record_elements.h"

namespace plavex {

namespace {

constexpr int kMinutiaeType = 9;
// The image records a minutiae record may describe.
constexpr int kMinutiaeImageTypes[] = {4, 13, 14, 15, 19};

std::string no_minutiae_record_message(int32_t idc) {
  return "Error: Type-4 or Type-9 or Type-13 or Type-14 or Type-15 or Type-19\n"
         "record with supplied IDC (Image Designation Character) = " +
         std::to_string(idc) + " was not found in NIST file.\nUnable to Read Type-9 Record";
}

bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The vertices of a polygon as the format writes it, "x,y-x,y-..."; none
// when the text is not one.
std::vector<std::pair<std::string_view, std::string_view>> polygon_vertices(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> vertices;
  while (true) {
    const size_t dash = text.find('-');
    const std::string_view vertex = text.substr(0, dash);
    const size_t comma = vertex.find(',');
    if (comma == std::string_view::npos || !is_number(vertex.substr(0, comma)) || !is_number(vertex.substr(comma + 1)))
      return {};
    vertices.emplace_back(vertex.substr(0, comma), vertex.substr(comma + 1));
    if (dash == std::string_view::npos) return vertices;
    text.remove_prefix(dash + 1);
  }
}

}  // namespace

void set_segment_polygon(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                         std::string_view value) {
  const auto vertices = polygon_vertices(value);
  if (vertices.empty()) {
    SetXMLPathValue(edit, record_element, row.path, value);
    return;
  }
  static const NameId kVertex = table_name("biom:ImageSegmentVertex");
  static const NameId kHorizontal = table_name("biom:ImageLocationHorizontalCoordinateMeasure");
  static const NameId kVertical = table_name("biom:ImageLocationVerticalCoordinateMeasure");
  const pugi::xml_node polygon = path_element(edit, record_element, row.path);
  edit.set_text(polygon, "");
  for (const auto& [horizontal, vertical] : vertices) {
    const pugi::xml_node vertex = edit.add_element(polygon, kVertex);
    edit.set_text(edit.add_element(vertex, kHorizontal), horizontal);
    edit.set_text(edit.add_element(vertex, kVertical), vertical);
  }
}

pugi::xml_node resolve_minutiae_record(PackageEdit& edit, int32_t idc, bool& created) {
  if (const pugi::xml_node record = find_record_element(kMinutiaeType, idc)) return record;
  for (const int image_type : kMinutiaeImageTypes) {
    if (!find_record_element(image_type, idc)) continue;
    // The IDC is the image record's, already in use: highest_idc stays.
    const pugi::xml_node record = append_record_element(edit, kMinutiaeType, idc);
    AddContentSummaryEntry(edit, kMinutiaeType, idc);
    created = true;
    return record;
  }
  ReportError(no_minutiae_record_message(idc));
  return {};
}

}  // namespace plavex
