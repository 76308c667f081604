// Finger positions of Types 3 to 6: repeated biom:FingerPositionCode
// elements, the n-th being the n-th position.
#include <string>

#include "xml/editor/field_procedures.h"
#include "xml/editor/path_setter.h"
#include "xml/reader/dom.h"

namespace plavex {

void set_finger_position(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                         std::string_view value) {
  const size_t slash = row.path.rfind('/');
  const std::string_view last = row.path.substr(slash + 1);
  const PathStep position = parse_path_step(last);
  // The element that holds the positions is made if it is missing, so the filler elements below
  // have a parent.
  pugi::xml_node positions = path_element(edit, record_element, row.path.substr(0, slash));
  const NameId name = table_name(position.name);
  // The positions before the one asked for are filled in: the first filler reads 0 and later ones
  // read 255. For example, occurrence 3 with none present adds "0" and then "255", and
  // SetXMLPathValue makes the third.
  for (size_t present = count_children_named(positions, name); present + 1 < position.occurrence; ++present)
    edit.set_text(edit.add_element(positions, name), present == 0 ? "0" : "255");
  SetXMLPathValue(edit, positions, last, value);
}

}  // namespace plavex
