/*
 * Shared steps of the tagged-record parsers. Fields are kept in state().kept_fields as they are
 * read and written to a record's table in one call. Field spans are cleared or filled, and reading
 * beyond a record's LEN is counted. A parser takes its object with open_record_object, which sets
 * the type's current_record_object and drops its IDC index. It then either completes the object,
 * which advances the counter and moves a created object into the type's list, or discards it,
 * which frees a created object.
 */
#include "core/tagged_fields.h"

#include <algorithm>

#include "core/catalogue.h"
#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {

// The zero span and the false flag set this entry apart from keep_field's entries, which carry the
// field's start and end.
void keep_value(int row, std::string_view text) { state().kept_fields.push_back({row, 0, 0, false, text}); }

void write_kept_fields(StringTable& table) {
  auto& s = state();
  auto& kept = s.kept_fields;
  if (kept.empty()) return;
  // Values are written against the transaction's bytes, the buffer that read_field_value's views
  // point into, and the list is cleared only after the write.
  table.write_values(kept, reinterpret_cast<const char*>(s.transaction.data()));
  kept.clear();
}

void drop_kept_fields() { state().kept_fields.clear(); }

void clear_field_spans(RecordObject& record) { record.field_table.clear_borrowed_values(); }

void fill_absent_field_spans(std::span<int32_t> field_start, std::span<int32_t> field_end, int rows) {
  // last is bounded by rows and by the shorter span, so no index goes out of range. With rows 4,
  // starts {0,5,0,20} and ends {0,9,0,25}, field 2 becomes start = end = 9, and field 0 is never
  // touched.
  const int last = std::min<int>(rows, static_cast<int>(std::min(field_start.size(), field_end.size())));
  for (int n = 1; n < last; ++n)
    if (field_start[n] == 0) field_start[n] = field_end[n] = field_end[n - 1];
}

void count_reading_past_length(RecordObject& record) {
  auto& s = state();
  const int32_t position = s.transaction.position_in_buffer;
  // The sum is taken in 64 bits so start plus length cannot overflow. With start 100, length 50
  // and position 170, 20 bytes are added.
  const int64_t past = position - (static_cast<int64_t>(record.record_start) + record.record_length);
  if (past > 0) s.bytes_read_past_length += past;
  // read_end is never before the LEN end cut at buffer_length, even when the record closed early.
  record.read_end = std::max(position, record_end_offset(record.record_start, record.record_length));
}

void prepare_record_table(RecordObject& record, Encoding encoding) {
  record.texts_in_rows = encoding == Encoding::traditional;
  // Type-2 tables take their row count and shared columns from the template, not from the
  // catalogue.
  if (record.record_type == 2) {
    const StringTable& tmpl = state().type2_field_template;
    record.field_table = StringTable(tmpl.row_count(), tmpl.shared_columns());
    record.field_table.show_value_header();
  } else {
    record.field_table = StringTable(catalogue_row_count(record.record_type));
    FillRecordFieldCatalogue(record.record_type, record.field_table, encoding);
  }
}

RecordObject& open_record_object(int record_type, std::unique_ptr<RecordObject>& created, Encoding encoding) {
  auto& s = state();
  auto& tables = s.of_type(record_type);
  // A negative counter is treated as 0.
  const bool past_list_end =
      static_cast<size_t>(std::max(tables.record_read_counter, 0)) >= tables.record_object_list.size();
  RecordObject* record = nullptr;
  // An object is created in create mode, or on an XML walk whose counter has run past the list.
  // Otherwise the list's object at the counter is reused.
  if (tables.create_record_objects == 1 || (encoding == Encoding::xml && past_list_end)) {
    // Only the XML fallback resets images_decoded.
    if (tables.create_record_objects != 1) tables.images_decoded = 0;
    created = make_record_object(record_type);
    record = created.get();
    prepare_record_table(*record, encoding);
  } else {
    record = &record_at(record_type, tables.record_read_counter);
  }
  // Its IDC is about to be (re)written.
  tables.idc_index.drop();
  tables.current_record_object = record;
  return *record;
}

void complete_record_object(int record_type, std::unique_ptr<RecordObject>& created) {
  auto& tables = state().of_type(record_type);
  // The counter advances in both modes, so the next refresh-mode open takes the next list object.
  ++tables.record_read_counter;
  tables.idc_index.drop();
  // Only a created object moves into the list, and the move leaves created empty.
  if (created) tables.record_object_list.push_back(std::move(created));
}

void discard_record_object(int record_type, std::unique_ptr<RecordObject>& created) {
  auto& tables = state().of_type(record_type);
  // current_record_object is cleared only when it points at the object about to be freed, so it
  // never dangles, and a refresh-mode object stays current.
  if (created && tables.current_record_object == created.get()) tables.current_record_object = nullptr;
  created.reset();
}

std::string invalid_length_message(int record_type, int64_t length) {
  return "Error: Type-" + std::to_string(record_type) + " record invalid LEN = " + std::to_string(length);
}

}  // namespace plavex
