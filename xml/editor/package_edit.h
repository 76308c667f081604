// How every edit of an XML transaction changes it: on a copy of the package
// document, which replaces the document only when the edit succeeded, so a
// refused or failed edit leaves the document, the record objects and the
// transaction's bytes as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <pugixml.hpp>

namespace plavex {

struct PackageEditOutcome {
  int32_t result = 0;    // what the export returns
  bool changed = false;  // whether the copy was changed
};

// False, after reporting, when there is no package document to edit (none
// was created or loaded, or it has no root element).
bool package_document_ready();

// Runs `edit` on a copy of xml_package_document (which must exist). When it
// changed the copy, the copy becomes the document and the records are
// loaded from it once, every type built anew; when it changed nothing or
// raised, everything stays as it was (a failure travels on to the export).
// Returns the outcome's result.
int32_t edit_package(const std::function<PackageEditOutcome(pugi::xml_document& document)>& edit);

// Refuses a value that an XML 1.0 document cannot hold: control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF and bytes
// that are not UTF-8. Reports why and returns false.
bool accept_xml_value(std::string_view value);

}  // namespace plavex
