// The fixed big-endian headers of the binary records of Types 3 to 8: one
// description for the parser that reads them and the editors that write
// them. Every header starts with the record's LEN in 4 bytes; the table
// lists the fields after it, in header order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/records.h"

namespace plavex {

inline constexpr int kBinaryLengthBytes = 4;

// How a header field's bytes become its text.
enum class HeaderForm {
  byte,              // one byte, decimal
  big_endian,        // a 16-bit big-endian number, decimal
  finger_positions,  // each byte's decimal joined by ","; byte k also read as <name>k
  digits,            // each byte's decimal, concatenated
};

// What a newly built record holds in a field.
enum class BuiltValue {
  idc,          // the record's IDC
  fixed,        // the field's `fixed` bytes
  width,        // the image width
  height,       // the image height
  compression,  // the compression code
};

struct HeaderField {
  std::string_view name;  // member text (IDC is the record's IDC)
  int offset;
  int size;
  int row;  // the field's row in the record's table
  HeaderForm form;
  // The text a record too short for its header gets: the IDC and the field
  // that selects the image coding read -1, everything else 0.
  std::string_view short_text;
  BuiltValue built;
  std::string_view fixed;  // `size` bytes, for BuiltValue::fixed
};

struct BinaryHeaderLayout {
  int record_type;
  int header_size;
  std::span<const HeaderField> fields;
};

// The layout of Types 3 to 8; nullptr for any other type.
const BinaryHeaderLayout* binary_header_layout(int record_type);

// "Error: Type-3 record header size <= 18 bytes": a record whose LEN leaves
// no byte after its header.
std::string short_header_message(const BinaryHeaderLayout& layout);

// Reads a record's header into its table: LEN's text and the fields from
// `header`, or, for a record too short for its header (null `header`), the
// fields' short texts; the IDC also into the record.
void read_header(RecordObject& record, const BinaryHeaderLayout& layout, std::string_view length_text,
                 const uint8_t* header);
// Reads one field from the header bytes into its row (the IDC also into the record).
void read_header_field(RecordObject& record, const HeaderField& field, const uint8_t* header);
// The text of a header field by its name ("HLL"), each finger position by
// its own ("FGP1" .. "FGP6"), from the record's table; empty for another name.
std::string_view header_text(const RecordObject& record, const BinaryHeaderLayout& layout, std::string_view name);

}  // namespace plavex
