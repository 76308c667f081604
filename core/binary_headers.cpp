/*
 * Describes the header of record types 3 to 8 as a table of fields that follow the 4-byte LEN,
 * with each field's offset, size, table row and the way its bytes become text. The parser finds a
 * layout with binary_header_layout. read_header then writes LEN and every field into the Value
 * column (column 1) of the record's field table in one batch, either from the bytes or, when there
 * are no bytes, from each field's short text. read_header_field rewrites a single row. Both copy
 * the IDC into the record and into the shared state's last parsed IDC, and header_text reads the
 * texts back by name.
 */
#include "core/binary_headers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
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

// Each header_size is where its last field ends: 17 + 1 = 18 for the fingerprint types, 32 + 1 =
// 33 for Type-7 and 10 + 2 = 12 for Type-8.
constexpr BinaryHeaderLayout kLayouts[] = {
    {3, 18, kFingerprintHeader}, {4, 18, kFingerprintHeader}, {5, 18, kFingerprintHeader},
    {6, 18, kFingerprintHeader}, {7, 33, kLatentHeader},      {8, 12, kSignatureHeader},
};

// The finger_positions form is FGP's: its six bytes are also read one by one,
// each by its own name.
constexpr std::string_view kFingerPositionNames[] = {"FGP1", "FGP2", "FGP3", "FGP4", "FGP5", "FGP6"};
// Checked at compile time so that header_text can map FGP1 to FGP6 onto the field's bytes: a
// finger_positions field must be FGP and exactly six bytes long.
constexpr bool finger_positions_are_fgp(std::span<const HeaderField> fields) {
  for (const HeaderField& field : fields)
    if (field.form == Form::finger_positions && (field.name != "FGP" || static_cast<size_t>(field.size) != std::size(kFingerPositionNames)))
      return false;
  return true;
}
static_assert(finger_positions_are_fgp(kFingerprintHeader) && finger_positions_are_fgp(kLatentHeader) &&
              finger_positions_are_fgp(kSignatureHeader));

// A header field's text, as its bytes give it.
class FieldText {
 public:
  // The text is formatted into this object's own buffer, so view() is valid only while the object
  // lives. For example, the big_endian pair 0x01 0xF4 folds to 1, then to (1 << 8) | 0xF4 = 500,
  // giving "500"; the digits bytes 1, 2, 3 give "123".
  FieldText(const HeaderField& field, const uint8_t* header) {
    const uint8_t* bytes = header + field.offset;
    char* end = text_;
    const auto append_decimal = [this](char* at, int32_t value) { return std::to_chars(at, std::end(text_), value).ptr; };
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
      case Form::digits:
        for (int k = 0; k < field.size; ++k) {
          // Only finger positions are joined with commas, which is what lets header_text split
          // them again; digits run together.
          if (k > 0 && field.form == Form::finger_positions) *end++ = ',';
          end = append_decimal(end, bytes[k]);
        }
        break;
    }
    size_ = static_cast<size_t>(end - text_);
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  // The longest: 11 bytes of up to three digits each (IMR).
  char text_[64];
  size_t size_ = 0;
};

// The IDC is kept by the record besides its row.
void note_idc(RecordObject& record, const HeaderField& field, std::string_view text) {
  // Only the field built as the IDC is copied. For a record too short for its header, that is its
  // short text, -1.
  if (field.built != Built::idc) return;
  record.IDC.assign(text);
  state().last_parsed_idc.assign(text);
}

// Sizes the stack arrays in read_header; the static_assert keeps every layout within them, and
// Type-7 fills all eight.
constexpr size_t kMostHeaderFields = 8;
static_assert(std::size(kLatentHeader) <= kMostHeaderFields && std::size(kFingerprintHeader) <= kMostHeaderFields &&
              std::size(kSignatureHeader) <= kMostHeaderFields);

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

void read_header(RecordObject& record, const BinaryHeaderLayout& layout, std::string_view length_text,
                 const uint8_t* header) {
  // LEN and the fields by rising row, written together.
  std::array<std::optional<FieldText>, kMostHeaderFields> texts;
  std::array<StringTable::ValueWrite, kMostHeaderFields + 1> writes;
  writes[0] = {.row = 1, .text = length_text};
  size_t count = 1;
  for (const HeaderField& field : layout.fields) {
    std::string_view text = field.short_text;
    // emplace keeps each FieldText in texts until write_values runs, because the writes hold only
    // views into its buffer. texts[count - 1] is the slot of the field just reached.
    if (header) text = texts[count - 1].emplace(field, header).view();
    note_idc(record, field, text);
    writes[count++] = {.row = field.row, .text = text};
  }
  record.field_table.write_values({writes.data(), count}, nullptr);
}

void read_header_field(RecordObject& record, const HeaderField& field, const uint8_t* header) {
  const FieldText text(field, header);
  note_idc(record, field, text.view());
  record.field_table.set_cell(1, field.row, text.view());
}

std::string_view header_text(const RecordObject& record, const BinaryHeaderLayout& layout, std::string_view name) {
  for (const HeaderField& field : layout.fields) {
    // IDC fields are skipped, so asking for the name IDC gives an empty text here.
    if (field.built == Built::idc) continue;
    if (name == field.name) return record.field_table.cell(1, field.row);
    if (field.form != Form::finger_positions) continue;
    const auto* position = std::find(std::begin(kFingerPositionNames), std::end(kFingerPositionNames), name);
    if (position == std::end(kFingerPositionNames)) continue;
    // The k-th of the positions the text joins; a header too short for them
    // gives every position the field's one text.
    const std::string_view positions = record.field_table.cell(1, field.row);
    // A short record holds the field's short text, "0", which has no comma, so every position
    // reads that same text.
    if (positions.find(',') == std::string_view::npos) return positions;
    size_t start = 0;
    // Skips one comma for each position before the wanted one. For "1,255,255,255,255,255" and
    // FGP3 (index 2), start moves to 2 and then to 6, and the text up to the next comma is "255".
    for (auto k = position - std::begin(kFingerPositionNames); k > 0; --k) {
      const size_t comma = positions.find(',', start);
      if (comma == std::string_view::npos) return {};
      start = comma + 1;
    }
    // For the last position no comma follows, so npos - start makes substr take the rest of the
    // text.
    return positions.substr(start, positions.find(',', start) - start);
  }
  return {};
}

}  // namespace plavex
