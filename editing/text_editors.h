// The text-field editors behind InsertRecordTxtField, one per family of
// record types. The export runs the transaction guard, the record-type check
// and the separator check, then calls the family's editor. Each returns the
// IDC of the record written, 1 for a field changed in place, or 0 after
// reporting a refusal; a failure it raises is reported by the export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/string_table.h"

namespace plavex {

using TextFieldEditor = int32_t (*)(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                                    std::string_view value);

// Type-1 (no IDC) and Type-2 (type1_type2_editors.cpp).
int32_t InsertType1TxtField(int32_t field_number, std::string_view field_name, std::string_view value);
int32_t InsertType2TxtField(int32_t idc, int32_t field_number, std::string_view field_name, std::string_view value);

// Not built yet: the stand-ins in not_yet_available.cpp refuse.
// The header fields of the binary records of Types 3 to 8.
int32_t SetTypeHeaderField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                           std::string_view value);
// Type-9 minutiae records.
int32_t InsertType9TxtField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                            std::string_view value);
// Tagged records of Types 10 to 14.
int32_t UpdateType10To14TxtField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                                 std::string_view value);
// Tagged records of Types 15 to 22, 98 and 99.
int32_t UpdateType15To99TxtField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                                 std::string_view value);

// Shared by the editors: the field a request names. A field number other
// than -1 is taken as it is; -1 takes the first row of `table`, from row 0
// down, whose Code equals the name exactly. nullopt after reporting
// field_name_not_found_message when no row does.
std::optional<int32_t> resolve_field_number(const StringTable& table, int record_type, int32_t field_number,
                                            std::string_view field_name);
// "Error: Type-T record with name N was not found in NIST file.\nUnable to Insert TypeT Record"
std::string field_name_not_found_message(int record_type, std::string_view field_name);
// "Error: Type-T record with supplied record_field_number F number is invalid.\nUnable to Insert TypeT Record"
std::string invalid_field_number_message(int record_type, int32_t field_number);

// The traditional encoding's InsertRecordTxtField after its encoding choice:
// guard, record-type check, separator check, dispatch.
int32_t insert_text_field(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                          std::string_view value);

}  // namespace plavex
