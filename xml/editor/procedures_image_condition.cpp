// The image condition (biom:SubjectExistentialDetails) of Types 14, 15, 19
// and 21 may stand below the record element or below the image element; the
// one below the record element is the one read.
#include "xml/editor/field_procedures.h"
#include "xml/editor/path_setter.h"
#include "xml/reader/dom.h"

namespace plavex {

void set_image_condition(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                         std::string_view value) {
  const std::string_view below_image = row.path.substr(row.path.find('/') + 1);
  const std::string_view condition = below_image.substr(0, below_image.find('/'));
  SetXMLPathValue(edit, record_element, child_named(record_element, condition) ? below_image : row.path, value);
}

}  // namespace plavex
