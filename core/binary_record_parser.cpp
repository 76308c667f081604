// Types 3 to 8: a fixed big-endian header, then the image data. One parser
// reads them all from a table of header layouts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "core/tokenizer.h"

namespace plavex {

namespace {

// How a header field's bytes become its text.
enum class Form {
  byte,              // one byte, decimal
  big_endian,        // a 16-bit big-endian number, decimal
  finger_positions,  // each byte's decimal joined by ","; byte k also kept as <name>k
  digits,            // each byte's decimal, concatenated
};

struct HeaderField {
  std::string_view name;  // member text (IDC is the record's IDC)
  int offset;
  int size;
  int row;
  Form form;
  // The text a record too short for its header gets: the IDC and the field
  // that selects the image coding read -1, everything else 0.
  std::string_view short_text;
};

struct BinaryLayout {
  int record_type;
  int header_size;
  std::span<const HeaderField> fields;
};

constexpr HeaderField kFingerprintHeader[] = {
    {"IDC", 4, 1, 2, Form::byte, "-1"},
    {"IMP", 5, 1, 3, Form::byte, "0"},
    {"FGP", 6, 6, 4, Form::finger_positions, "0"},
    {"ISR", 12, 1, 5, Form::byte, "0"},
    {"HLL", 13, 2, 6, Form::big_endian, "0"},
    {"VLL", 15, 2, 7, Form::big_endian, "0"},
    {"CGA", 17, 1, 8, Form::byte, "-1"},
};

constexpr HeaderField kLatentHeader[] = {
    {"IDC", 4, 1, 2, Form::byte, "-1"},
    {"IMT", 5, 1, 3, Form::byte, "0"},
    {"IMD", 6, 1, 4, Form::byte, "0"},
    {"PCN", 7, 10, 5, Form::digits, "0"},
    {"IMR", 17, 11, 6, Form::digits, "0"},
    {"HLL", 28, 2, 7, Form::big_endian, "0"},
    {"VLL", 30, 2, 8, Form::big_endian, "0"},
    {"CGA", 32, 1, 9, Form::byte, "-1"},
};

constexpr HeaderField kSignatureHeader[] = {
    {"IDC", 4, 1, 2, Form::byte, "-1"},
    {"SIG", 5, 1, 3, Form::byte, "0"},
    {"SRT", 6, 1, 4, Form::byte, "-1"},
    {"ISR", 7, 1, 5, Form::byte, "0"},
    {"HLL", 8, 2, 6, Form::big_endian, "0"},
    {"VLL", 10, 2, 7, Form::big_endian, "0"},
};

constexpr BinaryLayout kLayouts[] = {
    {3, 18, kFingerprintHeader}, {4, 18, kFingerprintHeader}, {5, 18, kFingerprintHeader},
    {6, 18, kFingerprintHeader}, {7, 33, kLatentHeader},      {8, 12, kSignatureHeader},
};

constexpr int kLengthBytes = 4;
constexpr int kLengthBeforeStart = 3;

void keep_text(RecordObject& record, const HeaderField& field, std::string_view text) {
  if (field.name == "IDC") {
    record.IDC = std::string(text);
    state().last_parsed_idc = record.IDC;
  } else {
    record.set_text(field.name, text);
  }
  record.field_table.set_cell(1, field.row, text);
}

void read_header_field(RecordObject& record, const HeaderField& field, const uint8_t* header) {
  const uint8_t* bytes = header + field.offset;
  std::string text;
  switch (field.form) {
    case Form::byte:
      text = std::to_string(bytes[0]);
      break;
    case Form::big_endian:
      text = big_endian_decimal(bytes, field.size);
      break;
    case Form::finger_positions:
      for (int k = 0; k < field.size; ++k) {
        const std::string position = std::to_string(bytes[k]);
        record.set_text(std::string(field.name) + std::to_string(k + 1), position);
        if (k > 0) text += ',';
        text += position;
      }
      break;
    case Form::digits:
      for (int k = 0; k < field.size; ++k) text += std::to_string(bytes[k]);
      break;
  }
  keep_text(record, field, text);
}

void give_short_header_texts(RecordObject& record, const HeaderField& field) {
  if (field.form == Form::finger_positions)
    for (int k = 0; k < field.size; ++k) record.set_text(std::string(field.name) + std::to_string(k + 1), field.short_text);
  keep_text(record, field, field.short_text);
}

int parse_binary_record(const BinaryLayout& layout) {
  auto& s = state();
  auto& t = s.transaction;
  const std::string type = std::to_string(layout.record_type);
  s.current_record_length = 16384;

  const int32_t start = t.position_in_buffer;
  if (start < 0 || start >= t.buffer_length) {
    ReportError("Error reading Type-" + type + " record: position_in_buffer >= buffer_length");
    return kNoBytesLeft;
  }

  std::unique_ptr<RecordObject> created;
  RecordObject& record = open_record_object(layout.record_type, created);
  record.record_start = start;

  // Sizes are worked out in 64 bits against the bytes actually present.
  const uint8_t* bytes = t.data() + start;
  const int64_t present = static_cast<int64_t>(t.buffer_length) - start;
  int64_t length = present;
  std::string length_text;
  if (present >= kLengthBytes) {
    length_text = big_endian_decimal(bytes, kLengthBytes);
    length = parse_int32(length_text, 0);
  } else {
    // A transaction cut inside LEN: the record is what is left of it.
    length_text = std::to_string(present);
  }
  record.record_length = static_cast<int32_t>(length);
  record.field_table.set_cell(1, 1, length_text);

  const bool header_present = present >= kLengthBytes && present >= layout.header_size;
  if (length > layout.header_size && header_present) {
    for (const HeaderField& field : layout.fields) read_header_field(record, field, bytes);
    // The data never reaches past the transaction's last byte.
    const int64_t data_size = std::min(length, present) - layout.header_size;
    record.binary_data = bytes + layout.header_size;
    record.binary_data_size = static_cast<int32_t>(data_size);
  } else {
    ReportError("Error: Type-" + type + " record header size <= " + std::to_string(layout.header_size) + " bytes");
    for (const HeaderField& field : layout.fields) give_short_header_texts(record, field);
    record.binary_data = nullptr;
    record.binary_data_size = 0;
  }

  record.record_end = record_end_offset(start, length);
  t.position_in_buffer = record.record_end;
  complete_record_object(layout.record_type, created);
  // A negative LEN cannot place the next record: stop here.
  return length < 0 ? kLengthBeforeStart : kRead;
}

int parse_binary_record_of_type(int record_type) {
  for (const BinaryLayout& layout : kLayouts)
    if (layout.record_type == record_type) return parse_binary_record(layout);
  return kNoBytesLeft;
}

}  // namespace

int ParseType3Record() { return parse_binary_record_of_type(3); }
int ParseType4Record() { return parse_binary_record_of_type(4); }
int ParseType5Record() { return parse_binary_record_of_type(5); }
int ParseType6Record() { return parse_binary_record_of_type(6); }
int ParseType7Record() { return parse_binary_record_of_type(7); }
int ParseType8Record() { return parse_binary_record_of_type(8); }

}  // namespace plavex
