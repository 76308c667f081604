// The first steps every query export runs: the transaction guard, the
// record-type check and the record look-up by IDC.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace plavex {

// False (after the report) when no transaction is present; otherwise sets
// last_error_message to "OK. No error".
bool transaction_guard();
// 1 when the transaction holds a record of the type, otherwise 0.
int32_t record_type_present(int record_type);
// False (after the report) when the transaction holds no record of the type.
// Callers run transaction_guard first.
bool record_type_check(int record_type);
// The first record of the type whose IDC reads as `idc` (an IDC that is not
// a number reads as 1), or nullptr; reports nothing.
RecordObject* find_record_by_idc(int record_type, int idc);
// The 0-based place of a record in its type's list, -1 when it is in none.
// Records are read in CNT order: the k-th of a type is the record of the
// k-th CNT entry of that type.
int position_in_list(const RecordObject& record);
// The first record of the type whose IDC reads as `idc`, or nullptr after
// reporting the missing-IDC message.
RecordObject* IdcLookup(int record_type, int idc);

}  // namespace plavex
