// The walk every image decoder makes over the records of its type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/records.h"
#include "core/state.h"
#include "imaging/image_budget.h"
#include "platform/toolkit.h"

namespace plavex {

// The record's data as a span; empty for a record without data.
inline std::span<const uint8_t> record_data(const RecordObject& record) {
  if (record.binary_data == nullptr || record.binary_data_size <= 0) return {};
  return {record.binary_data, static_cast<size_t>(record.binary_data_size)};
}

// Runs `decode_record` on every record of the type that has data, letting
// the toolkit handle its events once per record, then marks the type
// decoded. Of a type whose images are decoded but for those an edit dropped
// (images_due), only those records are decoded; the others keep theirs.
// `decode_peak` tells, from the record's header, what its decode
// takes at its height, its image included: a record whose decode does not
// fit beside the images held is refused by the budget (marked, its image
// empty) and the walk goes on, so records that fit still decode and no
// later request decodes the type again. Any other failure inside one record
// empties that record's image and the walk goes on; running out of memory
// leaves the walk before the type is marked decoded, for the export that
// asked to report.
template <class DecodePeak, class DecodeRecord>
void decode_every_record(int record_type, DecodePeak&& decode_peak, DecodeRecord&& decode_record) {
  RecordTypeTables& tables = state().of_type(record_type);
  const bool only_due = tables.images_decoded == 1 && tables.images_due;
  DecodedImageBudget budget;
  for (const auto& record : tables.record_object_list) {
    if (only_due && !record->image_due) continue;
    pump_events_once();
    read_pending_record(*record);
    record->binary();  // decodes the data a record still holds pending
    if (record->binary_data == nullptr) continue;
    make_image_within(budget, *record, decode_peak(*record), [&] { decode_record(*record); });
  }
  // Only now: a walk left for want of memory leaves every due image due.
  for (const auto& record : tables.record_object_list) record->image_due = false;
  tables.images_due = false;
  tables.images_decoded = 1;
}

}  // namespace plavex
