// The image condition (biom:SubjectExistentialDetails) of Types 14, 15, 19
// and 21 stands below the record element, where the schemas put it; earlier
// versions wrote it below the image element when the record held none
// below its own.
#include <string_view>

#include "xml/editor/field_procedures.h"
#include "xml/editor/path_setter.h"

namespace plavex {

namespace {

// The path of the element that holds an item.
std::string_view holder_of(std::string_view item_path) { return item_path.substr(0, item_path.rfind('/')); }

}  // namespace

void set_image_condition(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                         std::string_view value) {
  const bool held_below_image = !existing_path_element(record_element, holder_of(row.path)) &&
                                existing_path_element(record_element, holder_of(row.moved_from));
  SetXMLPathValue(edit, record_element, held_below_image ? row.moved_from : row.path, value);
}

}  // namespace plavex
