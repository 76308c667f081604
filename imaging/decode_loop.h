// The walk every image decoder makes over the records of its type.
#pragma once

#include <cstdint>
#include <exception>
#include <span>

#include "core/records.h"
#include "core/state.h"
#include "platform/toolkit.h"

namespace plavex {

// The record's data as a span; empty for a record without data.
inline std::span<const uint8_t> record_data(const RecordObject& record) {
  if (record.binary_data == nullptr || record.binary_data_size <= 0) return {};
  return {record.binary_data, static_cast<size_t>(record.binary_data_size)};
}

// Runs `decode_record` on every record of the type that has data, letting
// the toolkit handle its events once per record, then marks the type
// decoded. A failure inside one record (no memory for a hostile size, a
// bridge that throws) empties that record's image and the walk goes on.
template <class DecodeRecord>
void decode_every_record(int record_type, DecodeRecord&& decode_record) {
  RecordTypeTables& tables = state().of_type(record_type);
  for (const auto& record : tables.record_object_list) {
    pump_events_once();
    if (record->binary_data == nullptr) continue;
    try {
      decode_record(*record);
    } catch (const std::exception&) {
      record->bitmap = Bitmap();
    }
  }
  tables.images_decoded = 1;
}

}  // namespace plavex
