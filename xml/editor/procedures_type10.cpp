// Type-10 records in the XML encoding: a face below biom:FaceImage, a
// physical feature below biom:PhysicalFeatureImage, as the image category
// says.
#include <string_view>

#include "xml/editor/field_procedures.h"
#include "xml/editor/path_setter.h"

namespace plavex {

namespace {

struct CategoryElement {
  std::string_view category;  // the value of field 3
  std::string_view element;   // the record's content element
};
// The categories whose features only one of the two elements holds: the
// scar, mark and tattoo fields, the lip print and the dental visual data
// are the physical feature's, the face's own fields the face's.
constexpr CategoryElement kCategoryElements[] = {
    {"FACE", "biom:FaceImage"},
    {"SCAR", "biom:PhysicalFeatureImage"},
    {"MARK", "biom:PhysicalFeatureImage"},
    {"TATTOO", "biom:PhysicalFeatureImage"},
    {"LIP", "biom:PhysicalFeatureImage"},
    {"EXTRAORAL", "biom:PhysicalFeatureImage"},
    {"INTRAORAL", "biom:PhysicalFeatureImage"},
};

}  // namespace

void set_image_category(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                        std::string_view value) {
  SetXMLPathValue(edit, record_element, row.path, value);
  for (const CategoryElement& entry : kCategoryElements) {
    if (entry.category != value) continue;
    // The row's first step names the content elements ("a|b"); a record
    // that holds the one asked for already keeps what it holds.
    const pugi::xml_node content = existing_path_element(record_element, row.path.substr(0, row.path.find('/')));
    if (!existing_path_element(record_element, entry.element)) rename_element(edit, content, table_name(entry.element));
    return;
  }
}

}  // namespace plavex
