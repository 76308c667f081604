// Whether a traditional edit reads back. In a damaged transaction the parse
// of the edited bytes can go astray where the damage is (a cut record's LEN
// that swallows a record added after it, a parse that stops before it), so
// an edit is kept only when that parse reads every record it writes where it
// wrote it, every field it sets with the value it set, and every record that
// read before it as it read before (but for those it removes or rewrites).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace plavex {

struct RecordObject;
struct TransactionState;

// One run of the old bytes an edit replaces, and the size of what takes its place.
struct ReplacedBytes {
  int32_t start = 0;  // [start, end) of the old bytes
  int32_t end = 0;
  int64_t new_size = 0;
  bool whole_records = false;  // whole records out or in, not bytes inside one
};

// A record an edit writes, where it lies in the new bytes, and the place in
// its type's list of the record it rebuilds (-1: a record added after the
// last, which the last CNT entry lists). Read anywhere else in the list, it
// would be read for another CNT entry.
struct WrittenRecord {
  int record_type = 0;
  int32_t idc = 0;
  int64_t new_start = -1;
  int64_t size = 0;
  int list_position = -1;
};

// A field an edit sets in a record that was there before (Type-1 included),
// the record known by its type and the place of its LEN.
struct SetField {
  int record_type = 0;
  int32_t len_start = 0;
  int field_number = 0;
  std::string value;
};

// Compares the parse of the new bytes (the library's state) with `before`,
// the transaction as it was. `changes` come sorted by start. Nothing when
// the edit reads back; otherwise why not, naming the record where the parse
// of the new bytes stops, as the refusal's message. When both parses are
// whole (TransactionState::parse_whole), the records the edit leaves alone
// are compared by their places alone.
std::optional<std::string> read_back_fault(const TransactionState& before, std::span<const ReplacedBytes> changes,
                                           std::span<const WrittenRecord> written, std::span<const SetField> fields);

// The same check for bytes [start, end) of `record` overwritten in place,
// with no re-parse: a record before it may have read on past its LEN's end
// into them, and would read differently.
std::optional<std::string> patch_fault(const RecordObject& record, int32_t start, int32_t end);

}  // namespace plavex
