#include "core/binary_headers.h"

#include <charconv>
#include <iterator>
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

// The finger_positions form is FGP's: its six bytes are also kept one by one.
constexpr std::string_view kFingerPositionNames[] = {"FGP1", "FGP2", "FGP3", "FGP4", "FGP5", "FGP6"};
constexpr bool finger_positions_are_fgp(std::span<const HeaderField> fields) {
  for (const HeaderField& field : fields)
    if (field.form == Form::finger_positions && (field.name != "FGP" || static_cast<size_t>(field.size) != std::size(kFingerPositionNames)))
      return false;
  return true;
}
static_assert(finger_positions_are_fgp(kFingerprintHeader) && finger_positions_are_fgp(kLatentHeader) &&
              finger_positions_are_fgp(kSignatureHeader));

void keep_text(RecordObject& record, const HeaderField& field, std::string_view text) {
  if (field.name == "IDC") {
    record.IDC.assign(text);
    state().last_parsed_idc.assign(text);
  } else {
    record.set_text(field.name, text);
  }
  record.field_table.set_cell(1, field.row, text);
}

// The texts a field gives besides its Value cell.
size_t texts_of(const HeaderField& field) {
  if (field.name == "IDC") return 0;
  return field.form == Form::finger_positions ? 1 + std::size(kFingerPositionNames) : 1;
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

void prepare_header_fields(RecordObject& record, const BinaryHeaderLayout& layout) {
  size_t texts = 0;
  for (const HeaderField& field : layout.fields) texts += texts_of(field);
  record.reserve_texts(texts);
  // LEN and the header fields.
  record.field_table.reserve_values(1 + layout.fields.size());
}

void read_header_field(RecordObject& record, const HeaderField& field, const uint8_t* header) {
  const uint8_t* bytes = header + field.offset;
  // The longest text: 11 bytes of up to three digits each (IMR).
  char text[64];
  char* end = text;
  const auto append_decimal = [&text](char* at, int32_t value) { return std::to_chars(at, std::end(text), value).ptr; };
  switch (field.form) {
    case Form::byte:
      end = append_decimal(end, bytes[0]);
      break;
    case Form::big_endian: {
      uint32_t value = 0;
      for (int k = 0; k < field.size; ++k) value = (value << 8) | bytes[k];
      end = append_decimal(end, static_cast<int32_t>(value));
      break;
    }
    case Form::finger_positions:
      for (int k = 0; k < field.size; ++k) {
        if (k > 0) *end++ = ',';
        char* position = end;
        end = append_decimal(end, bytes[k]);
        record.set_text(kFingerPositionNames[k], std::string_view(position, static_cast<size_t>(end - position)));
      }
      break;
    case Form::digits:
      for (int k = 0; k < field.size; ++k) end = append_decimal(end, bytes[k]);
      break;
  }
  keep_text(record, field, std::string_view(text, static_cast<size_t>(end - text)));
}

void give_short_header_texts(RecordObject& record, const HeaderField& field) {
  if (field.form == Form::finger_positions)
    for (int k = 0; k < field.size; ++k) record.set_text(kFingerPositionNames[k], field.short_text);
  keep_text(record, field, field.short_text);
}

}  // namespace plavex
