// The image record a Type-9 (minutiae) record describes, as the field list
// and binary field readers find it.
#pragma once

#include <string>

#include "core/errors.h"
#include "core/query.h"
#include "core/records.h"
#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {

// The first record of Types 4, 13, 14 (in that order, each in file order)
// whose IDC equals the Type-9 record's; nullptr after reporting the failure
// with the IDC that the caller asked for.
inline RecordObject* type9_image_record(const RecordObject& type9_record, int requested_idc) {
  static constexpr int kImageTypes[] = {4, 13, 14};
  // A minutiae IDC that is not a number reads as 0 here; an image IDC that
  // is not a number reads as 1, as the look-up by IDC reads it.
  const int32_t idc = parse_int32(type9_record.IDC, 0);
  for (const int type : kImageTypes) {
    if (state().of_type(type).record_type_present != 1) continue;
    if (RecordObject* record = find_record_by_idc(type, idc)) return record;
  }
  ReportError("Error: Type-9 record with supplied IDC (Image Designation Character) = " +
              std::to_string(requested_idc) + " number was not found in NIST file.\nUnable to Read Type-9 Record");
  return nullptr;
}

}  // namespace plavex
