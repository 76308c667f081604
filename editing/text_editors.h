// The text-field editors behind InsertRecordTxtField, one per family of
// record types. The export runs the transaction guard, the record-type check
// and the separator check, then calls the family's editor. Each returns the
// IDC of the record written, 1 for a field changed in place, or the failure
// value after reporting a refusal; a failure it raises is reported by the
// export.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/string_table.h"

namespace plavex {

using TextFieldEditor = int32_t (*)(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                                    std::string_view value);

// Type-1, which has no IDC (type1_editor.cpp).
int32_t InsertType1TxtField(int32_t field_number, std::string_view field_name, std::string_view value);
// A header field of a binary record of Types 3 to 8, patched in place
// (fixed_header_records.cpp).
int32_t SetTypeHeaderField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                           std::string_view value);
// Tagged records (tagged_records.cpp). The field editor sets a field of the
// record CNT lists with the IDC, or creates a new record holding only that
// field (Types 2 and 9 come here directly). The updater (Types 10 and up)
// refuses an IDC that no record carries (with -1 for Types 15 to 99), hands
// IDC -1 and records without binary data to the field editor, and splices
// the field into a record with binary data itself.
int32_t InsertTaggedTxtField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                             std::string_view value);
int32_t UpdateTaggedTxtField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                             std::string_view value);

// Shared by the editors: the field a request names. A field number other
// than -1 is taken as it is; -1 takes the first row of `table`, from row 0
// down, whose Code equals the name exactly, or else an alias. nullopt after
// reporting field_name_not_found_message when neither names a field.
struct FieldAlias {
  std::string_view name;
  int32_t field_number;
};
std::optional<int32_t> resolve_field_number(const StringTable& table, int record_type, int32_t field_number,
                                            std::string_view field_name, std::span<const FieldAlias> aliases = {});
// The same, and a field a text editor may set: 3 up to the table's last row.
// nullopt after reporting invalid_field_number_message for any other.
std::optional<int32_t> checked_field_number(const StringTable& table, int record_type, int32_t field_number,
                                            std::string_view field_name, std::span<const FieldAlias> aliases = {});
// "Error: Type-T record with name N was not found in NIST file.\nUnable to Insert TypeT Record"
std::string field_name_not_found_message(int record_type, std::string_view field_name);
// "Error: Type-T record with supplied record_field_number F number is invalid.\nUnable to Insert TypeT Record"
std::string invalid_field_number_message(int record_type, int32_t field_number);

// The traditional encoding's InsertRecordTxtField after its encoding choice:
// guard, record-type check, separator check, dispatch.
int32_t insert_text_field(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                          std::string_view value);

}  // namespace plavex
