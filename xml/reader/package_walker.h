// The package walker: the one entry into the XML encoding reader.
#pragma once

#include <pugixml.hpp>
#include <string_view>

#include "xml/names.h"

namespace plavex {

// The record element of a record type in the package ("itl:PackageFingerprintImageRecord"
// for 14), or "" for a number that is no record type.
std::string_view record_element_name(int record_type);
// The record type whose record element `node` is (or an element that stands
// in for one), or 0.
int record_type_of_element(pugi::xml_node node);
// The record type of a record element's name (or of a name that stands in
// for it), or 0.
int record_type_of_name(NameId name);
// The record type of a record element, its name read in `scope` (the
// declarations above it), or 0.
int record_type_at(pugi::xml_node element, NamespaceScope& scope);

// Rebuilds or refreshes the record state from xml_package_document: empties
// the byte-array cache, resets the parsed records, reads every record
// element of the root with its type's reader, and leaves every record type
// in refresh mode. A refreshed type ends with exactly one object per element.
void LoadRecordsFromXML();

}  // namespace plavex
