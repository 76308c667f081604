#include "core/binary_headers.h"

#include <string>

#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {

namespace {

using namespace std::string_view_literals;
using Form = HeaderForm;
using Built = BuiltValue;

// A new fingerprint record: impression unknown (29), finger position unknown
// (0) with the other five positions unused (255), scanning resolution 1.
constexpr HeaderField kFingerprintHeader[] = {
    {"IDC", 4, 1, 2, Form::byte, "-1", Built::idc, ""},
    {"IMP", 5, 1, 3, Form::byte, "0", Built::fixed, "\x1D"sv},
    {"FGP", 6, 6, 4, Form::finger_positions, "0", Built::fixed, "\0\xFF\xFF\xFF\xFF\xFF"sv},
    {"ISR", 12, 1, 5, Form::byte, "0", Built::fixed, "\x01"sv},
    {"HLL", 13, 2, 6, Form::big_endian, "0", Built::width, ""},
    {"VLL", 15, 2, 7, Form::big_endian, "0", Built::height, ""},
    {"CGA", 17, 1, 8, Form::byte, "-1", Built::compression, ""},
};

constexpr HeaderField kLatentHeader[] = {
    {"IDC", 4, 1, 2, Form::byte, "-1", Built::idc, ""},
    {"IMT", 5, 1, 3, Form::byte, "0", Built::fixed, "\0"sv},
    {"IMD", 6, 1, 4, Form::byte, "0", Built::fixed, "\0"sv},
    {"PCN", 7, 10, 5, Form::digits, "0", Built::fixed, "\0\0\0\0\0\0\0\0\0\0"sv},
    {"IMR", 17, 11, 6, Form::digits, "0", Built::fixed, "\0\0\0\0\0\0\0\0\0\0\0"sv},
    {"HLL", 28, 2, 7, Form::big_endian, "0", Built::width, ""},
    {"VLL", 30, 2, 8, Form::big_endian, "0", Built::height, ""},
    {"CGA", 32, 1, 9, Form::byte, "-1", Built::compression, ""},
};

// A signature carries no compression code: its representation type (SRT)
// starts at 0 whatever the data are.
constexpr HeaderField kSignatureHeader[] = {
    {"IDC", 4, 1, 2, Form::byte, "-1", Built::idc, ""},
    {"SIG", 5, 1, 3, Form::byte, "0", Built::fixed, "\0"sv},
    {"SRT", 6, 1, 4, Form::byte, "-1", Built::fixed, "\0"sv},
    {"ISR", 7, 1, 5, Form::byte, "0", Built::fixed, "\0"sv},
    {"HLL", 8, 2, 6, Form::big_endian, "0", Built::width, ""},
    {"VLL", 10, 2, 7, Form::big_endian, "0", Built::height, ""},
};

constexpr BinaryHeaderLayout kLayouts[] = {
    {3, 18, kFingerprintHeader}, {4, 18, kFingerprintHeader}, {5, 18, kFingerprintHeader},
    {6, 18, kFingerprintHeader}, {7, 33, kLatentHeader},      {8, 12, kSignatureHeader},
};

void keep_text(RecordObject& record, const HeaderField& field, std::string_view text) {
  if (field.name == "IDC") {
    record.IDC = std::string(text);
    state().last_parsed_idc = record.IDC;
  } else {
    record.set_text(field.name, text);
  }
  record.field_table.set_cell(1, field.row, text);
}

}  // namespace

const BinaryHeaderLayout* binary_header_layout(int record_type) {
  for (const BinaryHeaderLayout& layout : kLayouts)
    if (layout.record_type == record_type) return &layout;
  return nullptr;
}

std::string short_header_message(const BinaryHeaderLayout& layout) {
  return "Error: Type-" + std::to_string(layout.record_type) + " record header size <= " +
         std::to_string(layout.header_size) + " bytes";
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

}  // namespace plavex
