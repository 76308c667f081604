// The parts of the field-path tables that are procedures rather than paths:
// rows that place a value otherwise than at one path, and record look-ups
// other than by type and IDC. The tables name them.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string_view>

#include "xml/editor/field_paths.h"
#include "xml/editor/package_edit.h"

namespace plavex {

// Types 3 to 6: one finger position, the element the row's path ends in
// ("biom:FingerPositionCode[n]", the n-th position). Positions before it
// that the record lacks are made holding the code an absent position reads
// as ("0" for the first, "255", unused, for the others), so they read back
// as before.
void set_finger_position(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                         std::string_view value);

// Types 14, 15, 19 and 21: an item of the image condition, at the row's
// path below the record element. A record that holds the condition only
// below its image element (at the row's moved_from) has the item set there,
// so the items stay together.
void set_image_condition(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                         std::string_view value);

// Type-9 extended features: a polygon given as the format writes it,
// "x,y-x,y-...", becomes one biom:ImageSegmentVertex per vertex of the
// polygon element at the row's path; any other value is that element's text.
void set_segment_polygon(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                         std::string_view value);

// Type-10: the image category (field 3). A record of a scar, mark or tattoo,
// or of lips or teeth, keeps its image below biom:PhysicalFeatureImage,
// which alone holds their features; a face's below biom:FaceImage. The
// content element the record holds is renamed when the category asks for
// the other one, with everything it holds.
void set_image_category(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                        std::string_view value);

// Type-9: a minutiae record describes the image record of the same IDC. An
// IDC that no minutiae record carries but an image record of Type-4, 13,
// 14, 15 or 19 does gets a new minutiae record of that IDC, registered in
// the content summary.
pugi::xml_node resolve_minutiae_record(PackageEdit& edit, int32_t idc, bool& created);

}  // namespace plavex
