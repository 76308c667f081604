// Setting one text field of the Type-1 record or of a Type-2 record; a
// Type-2 request for an IDC that CNT does not list creates a new record.
#include <string>

#include "api/query.h"
#include "core/errors.h"
#include "core/state.h"
#include "editing/text_editors.h"
#include "editing/write_rules.h"

namespace plavex {

std::optional<int32_t> resolve_field_number(const StringTable& table, int record_type, int32_t field_number,
                                            std::string_view field_name) {
  if (field_number != -1) return field_number;
  const int row = table.find_code(field_name);
  if (row >= 0) return row;
  ReportError(field_name_not_found_message(record_type, field_name));
  return std::nullopt;
}

std::string field_name_not_found_message(int record_type, std::string_view field_name) {
  const std::string type = std::to_string(record_type);
  return "Error: Type-" + type + " record with name " + std::string(field_name) +
         " was not found in NIST file.\nUnable to Insert Type" + type + " Record";
}

std::string invalid_field_number_message(int record_type, int32_t field_number) {
  const std::string type = std::to_string(record_type);
  return "Error: Type-" + type + " record with supplied record_field_number " + std::to_string(field_number) +
         " number is invalid.\nUnable to Insert Type" + type + " Record";
}

int32_t InsertType1TxtField(int32_t field_number, std::string_view field_name, std::string_view value) {
  const StringTable& table = state().type1_field_table;
  const std::optional<int32_t> n = resolve_field_number(table, 1, field_number, field_name);
  if (!n) return 0;
  // LEN (1) and CNT (3) are the record's own bookkeeping.
  if (*n != 2 && (*n < 4 || *n >= table.row_count())) {
    ReportError(field_number == -1 ? invalid_field_number_message(1, field_number)
                                   : "Error: Type-1 record with record_field_number := " + std::to_string(field_number) +
                                         " is invalid.\nUnable to Insert Type-1 Record");
    return 0;
  }
  TransactionEdit edit;
  edit.set_field(type1_place(), 1, *n, type1_field_span(*n), value);
  edit.commit();
  return 1;
}

namespace {

constexpr int kType2 = 2;

std::optional<int32_t> type2_field_number(const StringTable& table, int32_t field_number, std::string_view field_name) {
  const std::optional<int32_t> n = resolve_field_number(table, kType2, field_number, field_name);
  if (!n) return std::nullopt;
  if (*n < 3 || *n >= table.row_count()) {
    ReportError(invalid_field_number_message(kType2, field_number));
    return std::nullopt;
  }
  return n;
}

}  // namespace

int32_t InsertType2TxtField(int32_t idc, int32_t field_number, std::string_view field_name, std::string_view value) {
  if (cnt_lists(kType2, idc)) {
    RecordObject* record = IdcLookup(kType2, idc);
    if (!record) return 0;
    const std::optional<int32_t> n = type2_field_number(record->field_table, field_number, field_name);
    if (!n) return 0;
    TransactionEdit edit;
    edit.set_field(place_of(*record), kType2, *n, field_span(*record, *n), value);
    edit.commit();
    return idc;
  }

  // A new record; the field is checked before anything is registered.
  const std::optional<int32_t> n = type2_field_number(state().type2_field_template, field_number, field_name);
  if (!n) return 0;
  TransactionEdit edit;
  const int32_t new_idc = RegisterRecordInCNT(edit, kType2, idc);
  if (new_idc < 0) return 0;
  TaggedRecordText record(kType2);
  record.add_field(2, idc_text(new_idc));
  record.add_field(*n, value);
  edit.append(record.finish());
  edit.rebuild_records_of(kType2);
  edit.commit();
  return new_idc;
}

}  // namespace plavex
