// The record-count and IDC query exports.
#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "plavex.h"

using namespace plavex;

extern "C" {

// Gives 0 when transaction_guard does not pass; otherwise whatever record_type_present reports for
// the type.
PLAVEX_API int32_t CheckIfRecordTypeExists(int32_t record_type) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (!transaction_guard()) return 0;
    return record_type_present(record_type);
  });
}

PLAVEX_API int32_t ReadNumberOfRecords(int32_t record_type) {
  return run_export<int32_t>(0, [&]() -> int32_t {
    if (!transaction_guard() || !record_type_check(record_type)) return 0;
    // Type 1 is counted by its presence flag in types[0], not by a record list.
    if (record_type == 1) return state().types[0].record_type_present;
    return static_cast<int32_t>(state().of_type(record_type).record_object_list.size());
  });
}

PLAVEX_API int32_t ReadIDCofRecord(int32_t record_type, int32_t record_index) {
  return run_export<int32_t>(-1, [&]() -> int32_t {
    if (!transaction_guard() || !record_type_check(record_type)) return -1;
    // Type 1 has no IDC to report here, so it always gives -1.
    if (record_type == 1) return -1;
    const auto& list = state().of_type(record_type).record_object_list;
    // record_index counts from 1: index 1 reads list[0], and 0 or anything past the list's size
    // gives -1.
    if (record_index < 1 || record_index > static_cast<int32_t>(list.size())) return -1;
    // An IDC whose text is not a number reads as -1.
    return parse_int32(list[record_index - 1]->IDC, -1);
  });
}

}  // extern "C"
