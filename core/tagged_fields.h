// What the record parsers of the traditional encoding share: reading one
// tagged field, keeping field spans, placing a record's end inside the
// transaction, and taking the record object a record is read into.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/catalogue.h"
#include "core/records.h"
#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {

// One field of a tagged record, as read by read_field_value.
struct TaggedField {
  int32_t number = -1;     // the tag's field number (tag_tf); -1 when not a number
  std::string_view value;  // the bytes up to the closing GS or FS; a view into `buffer`
  int32_t start = 0;       // offset of the first value byte
  int32_t end = 0;         // offset after the closing separator
  bool last = false;       // the separator was FS: the record ends here
};

// Reads the tag at position_in_buffer into tag_record_type and tag_tf; true
// when it is a tag of `record_type`. The position never ends up past
// buffer_length (getTagInfo stops there, so a tag cut by the end of the data
// leaves no bad position).
inline bool read_field_tag(int record_type) {
  getTagInfo();
  return state().tag_record_type == record_type;
}

// Reads the value after a tag: at most current_record_length - 1 bytes up to
// the next GS or FS, then steps one byte further (over the separator) unless
// the value ran to the end of the transaction.
inline TaggedField read_field_value() {
  auto& s = state();
  auto& t = s.transaction;
  static constexpr char kValueDelimiters[] = {static_cast<char>(GS), ',', static_cast<char>(FS)};
  TaggedField field;
  field.number = s.tag_tf;
  const int64_t longest = std::max<int64_t>(0, static_cast<int64_t>(s.current_record_length) - 1);
  field.value = nextWord({kValueDelimiters, sizeof kValueDelimiters}, static_cast<int32_t>(longest));
  field.start = s.field_start_position;
  const int32_t stop = t.position_in_buffer;
  field.last = stop < t.buffer_length && t.data()[stop] == FS;
  // The byte after a value is its separator, or the byte where LEN cut it.
  t.position_in_buffer = stop < t.buffer_length ? stop + 1 : t.buffer_length;
  field.end = t.position_in_buffer;
  return field;
}

// The fields of a record are kept as they are read and written to its table
// (and spans) together, once nothing more of the record is to be read or
// before anything reads or resets them: each array then grows once, to its
// final size, instead of step by step. Written in the order kept, they give
// what writing each one as it was read gives.
// Keeps the field's Value cell and span (row field.number).
inline void keep_field(const TaggedField& field) {
  state().kept_fields.push_back({field.number, field.start, field.end, true, field.value});
}
// Keeps a Value cell alone, a copy of `text`.
void keep_value(int row, std::string_view text);
// Writes the kept fields to `table` and forgets them. A field's Value cell
// borrows its bytes from `buffer` and holds the field's span.
void write_kept_fields(StringTable& table);
inline void write_kept_fields(RecordObject& record) { write_kept_fields(record.field_table); }
// Forgets the kept fields unwritten.
void drop_kept_fields();

// Forgets every field the record borrowed from `buffer`: their Values and spans.
void clear_field_spans(RecordObject& record);
// Gives every field 1 .. rows-1 that the record does not hold (start 0) the
// empty span at the end of the field before it, where an editor inserts it
// (Type-1, whose spans are arrays by field number).
void fill_absent_field_spans(std::span<int32_t> field_start, std::span<int32_t> field_end, int rows);

// A record's fields are read until it closes (its FS, or field 999), even
// past the end its LEN gives it; the next record still starts at that end.
// Records that run into the ones after them would each read the rest of the
// transaction again, so the reading past LEN in one parse, all records
// together, stays within the transaction's size: once that is spent, a
// record stops at its LEN end.
// True when the field at position_in_buffer may be read.
inline bool may_read_field(int32_t record_start, int64_t record_length) {
  const auto& s = state();
  const int64_t past = s.transaction.position_in_buffer - (static_cast<int64_t>(record_start) + record_length);
  return past < 0 || past < static_cast<int64_t>(s.transaction.buffer_length) - s.bytes_read_past_length;
}
// Counts what a record read past its LEN end and keeps where its reading
// ended; called as it closes, before the position moves to the next record.
void count_reading_past_length(RecordObject& record);

// The offset where a record of `record_length` bytes starting at
// `record_start` ends, cut at buffer_length: a LEN never places the next
// record outside the transaction. A negative length gives the record's start.
inline int32_t record_end_offset(int32_t record_start, int64_t record_length) {
  const int64_t limit = state().transaction.buffer_length;
  if (record_length < 0) return record_start;
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(record_start) + record_length, limit));
}

// Gives a new record object the empty table of its type in `encoding`: the
// catalogue's rows (Type-2: those of type2_field_template).
void prepare_record_table(RecordObject& record, Encoding encoding);

// The object a record is read into, which becomes the type's
// current_record_object. Create mode: a new object with the catalogue table
// of `encoding` (Type-2: from type2_field_template); `created` owns it until
// complete_record_object. Refresh mode: the list's object at
// record_read_counter. Past the list's end a traditional parse raises the
// list's index error, while an XML walk (whose document an editor may have
// grown) opens a new object and marks the type's images as not decoded.
RecordObject& open_record_object(int record_type, std::unique_ptr<RecordObject>& created,
                                 Encoding encoding = Encoding::traditional);
// Counts the record and, in create mode, appends the object to the type's list.
void complete_record_object(int record_type, std::unique_ptr<RecordObject>& created);
// Drops an object that was opened but not read to its end (create mode frees it).
void discard_record_object(int record_type, std::unique_ptr<RecordObject>& created);

// "Error: Type-<T> record invalid LEN = <length>", for a LEN that cannot place
// the next record after this one's start (zero, negative, absent).
std::string invalid_length_message(int record_type, int64_t length);

}  // namespace plavex
