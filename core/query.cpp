/*
 * Runs the opening checks of the query exports on the single state(), reporting each failure
 * through ReportError and returning false or nullptr. IDC look-ups go through the type's IdcIndex.
 */
#include "core/query.h"

#include "core/errors.h"
#include "core/state.h"

namespace plavex {

bool transaction_guard() {
  if (state().transaction.buffer_length < 1) {
    ReportError(kNotCreatedMessage);
    return false;
  }
  state().last_error_message = kNoError;
  return true;
}

int32_t record_type_present(int record_type) {
  // Any number outside the record types answers 0 before of_type could be indexed with slot -1.
  return is_record_type(record_type) ? state().of_type(record_type).record_type_present : 0;
}

bool record_type_check(int record_type) {
  if (record_type_present(record_type) == 1) return true;
  ReportError(missing_record_type_message(record_type));
  return false;
}

RecordObject* find_record_by_idc(int record_type, int idc) {
  auto& tables = state().of_type(record_type);
  RecordObject* record = tables.idc_index.first_with(idc, tables.record_object_list);
  if (record) read_pending_record(*record);
  return record;
}

int position_in_list(const RecordObject& record) {
  const auto& list = state().of_type(record.record_type).record_object_list;
  // Matches by address, so only that very object counts; the walk is linear in the list's length.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == &record) return static_cast<int>(i);
  return -1;
}

RecordObject* IdcLookup(int record_type, int idc) {
  if (RecordObject* record = find_record_by_idc(record_type, idc)) return record;
  ReportError(missing_idc_message(record_type, idc));
  return nullptr;
}

}  // namespace plavex
