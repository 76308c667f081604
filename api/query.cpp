#include "api/query.h"

#include "core/errors.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "plavex.h"

namespace plavex {

bool transaction_guard() {
  if (state().transaction.buffer_length < 1) {
    ReportError(kNotCreatedMessage);
    return false;
  }
  state().last_error_message = kNoError;
  return true;
}

namespace {
int32_t record_type_present(int record_type) {
  return is_record_type(record_type) ? state().of_type(record_type).record_type_present : 0;
}
}  // namespace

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

RecordObject* IdcLookup(int record_type, int idc) {
  if (RecordObject* record = find_record_by_idc(record_type, idc)) return record;
  ReportError(missing_idc_message(record_type, idc));
  return nullptr;
}

}  // namespace plavex

using namespace plavex;

extern "C" {

PLAVEX_API int32_t CheckIfRecordTypeExists(int32_t record_type) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (!transaction_guard()) return 0;
    return record_type_present(record_type);
  });
}

PLAVEX_API int32_t ReadNumberOfRecords(int32_t record_type) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (!transaction_guard() || !record_type_check(record_type)) return 0;
    if (record_type == 1) return state().types[0].record_type_present;
    return static_cast<int32_t>(state().of_type(record_type).record_object_list.size());
  });
}

PLAVEX_API int32_t ReadIDCofRecord(int32_t record_type, int32_t record_index) {
  return run_export<int32_t>(-1, [&]() -> int32_t {
    if (!transaction_guard() || !record_type_check(record_type)) return -1;
    if (record_type == 1) return -1;
    const auto& list = state().of_type(record_type).record_object_list;
    if (record_index < 1 || record_index > static_cast<int32_t>(list.size())) return -1;
    return parse_int32(list[record_index - 1]->IDC, -1);
  });
}

}  // extern "C"
