// Type-9 records in the XML encoding: found by IDC, or made for the image
// record whose minutiae they hold.
#include <string>

#include "core/errors.h"
#include "xml/editor/field_procedures.h"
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

}  // namespace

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
