// The binary records of Types 3 to 8: a whole record built around image
// data, and one header field patched in place. Both work from the header
// layouts that the parser reads.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/binary_headers.h"
#include "core/catalogue.h"
#include "core/errors.h"
#include "core/query.h"
#include "core/state.h"
#include "editing/read_back.h"
#include "editing/record_builders.h"
#include "editing/text_editors.h"
#include "editing/write_rules.h"

namespace plavex {

namespace {

constexpr int kFingerPositionLimit = 255;

// The Code of a field's row as the type's table shows it ("GCA", "BCA").
std::string_view field_code(int record_type, const HeaderField& field) {
  return record_catalogue(record_type, Encoding::traditional)->code[field.row];
}

// The largest number a field holds: 16 bits for the line lengths, one byte
// for everything else (longer fields hold one byte per digit or position).
int64_t largest_value(const HeaderField& field) { return field.form == HeaderForm::big_endian ? 65535 : 255; }

std::string value_rule(const HeaderField& field) {
  if (field.form == HeaderForm::finger_positions)
    return "up to " + std::to_string(field.size) + " numbers from 0 to " + std::to_string(kFingerPositionLimit) +
           ", separated by commas";
  return "a number from 0 to " + std::to_string(largest_value(field));
}

// Binary header fields hold their values exactly: a value that does not fit
// is refused rather than cut to its low bits.
std::string header_value_message(int record_type, std::string_view field_name, std::string_view value,
                                 const std::string& rule) {
  const std::string type = std::to_string(record_type);
  return "Error: Type-" + type + " record value " + std::string(value) + " does not fit its header field " +
         std::string(field_name) + " (" + rule + ").\nUnable to Insert Type" + type + " Record";
}

std::string invalid_header_field_message(int record_type) {
  return "Error: Type-" + std::to_string(record_type) +
         " record supplied record_field_name or record_field_number is invalid";
}

void put_big_endian(std::string& bytes, int offset, int size, uint64_t value) {
  for (int k = size - 1; k >= 0; --k, value >>= 8) bytes[offset + k] = static_cast<char>(value & 0xFF);
}

// A decimal number made of digits only, at most `limit`; nullopt otherwise.
std::optional<int64_t> header_number(std::string_view text, int64_t limit) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

// The bytes a value sets in a field (position k > 0: finger position k of
// FGP alone); nullopt when the value does not fit.
std::optional<std::string> header_bytes(const HeaderField& field, int position, std::string_view value) {
  if (position > 0) {
    const std::optional<int64_t> number = header_number(value, kFingerPositionLimit);
    if (!number) return std::nullopt;
    return std::string(1, static_cast<char>(*number));
  }
  std::string bytes(field.size, '\0');
  switch (field.form) {
    case HeaderForm::byte:
    case HeaderForm::big_endian: {
      const std::optional<int64_t> number = header_number(value, largest_value(field));
      if (!number) return std::nullopt;
      put_big_endian(bytes, 0, field.size, static_cast<uint64_t>(*number));
      return bytes;
    }
    case HeaderForm::finger_positions: {
      // Positions not given are unused (255).
      bytes.assign(field.size, static_cast<char>(kFingerPositionLimit));
      int count = 0;
      for (size_t from = 0; from <= value.size(); ++count) {
        const size_t comma = std::min(value.find(',', from), value.size());
        const std::optional<int64_t> number = header_number(value.substr(from, comma - from), kFingerPositionLimit);
        if (!number || count == field.size) return std::nullopt;
        bytes[count] = static_cast<char>(*number);
        from = comma + 1;
      }
      return bytes;
    }
    case HeaderForm::digits:
      // One byte per character: "0" gives 0, "1" gives 1; a shorter value
      // leaves the rest 0, a longer one gives its first characters.
      for (int k = 0; k < field.size && static_cast<size_t>(k) < value.size(); ++k)
        bytes[k] = static_cast<char>(static_cast<uint8_t>(value[k]) - '0');
      return bytes;
  }
  return std::nullopt;
}

int64_t built_value(BuiltValue built, int32_t idc, const BinaryRecordRequest& request) {
  switch (built) {
    case BuiltValue::idc: return idc;
    case BuiltValue::width: return request.width;
    case BuiltValue::height: return request.height;
    case BuiltValue::compression: return request.compression_code;
    case BuiltValue::fixed: break;
  }
  return 0;
}

// The header field a setter request names, tried in header order: a field
// by its Code or row number, each finger position by its own name only
// ("FGP1" .. "FGP6"). The IDC is not settable.
struct ChosenField {
  const HeaderField* field = nullptr;
  int position = 0;
};
ChosenField choose_field(const BinaryHeaderLayout& layout, const RecordObject& record, int32_t field_number,
                         std::string_view field_name) {
  for (const HeaderField& field : layout.fields) {
    if (field.built == BuiltValue::idc) continue;
    if (field_name == record.field_table.cell(0, field.row) || field_number == field.row) return {&field, 0};
    if (field.form != HeaderForm::finger_positions) continue;
    for (int k = 1; k <= field.size; ++k)
      if (field_name == std::string(field.name) + std::to_string(k)) return {&field, k};
  }
  return {};
}

}  // namespace

int32_t InsertFixedHeaderRecord(int record_type, BinaryRecordRequest request) {
  const BinaryHeaderLayout& layout = *binary_header_layout(record_type);
  // A header alone would be read back without its values, IDC included, so
  // the record could not be found again.
  if (!request.data || request.data->empty()) {
    ReportError(short_header_message(layout) + "\nUnable to Insert Type" + std::to_string(record_type) + " Record");
    return 0;
  }
  TransactionEdit edit;
  // As for tagged records: the record the reads name by this IDC is rebuilt.
  const RecordObject* replaced = request.idc >= 0 ? find_record_by_idc(record_type, request.idc) : nullptr;
  const int32_t new_idc = replaced ? -1 : RegisterRecordInCNT(edit, record_type, request.idc);
  if (!replaced && new_idc < 0) {
    ReportError(missing_idc_message(record_type, request.idc));
    return 0;
  }
  const int32_t idc = replaced ? request.idc : new_idc;

  std::string data = std::move(*request.data);
  std::string header(layout.header_size, '\0');
  put_big_endian(header, 0, kBinaryLengthBytes, data.size() + static_cast<uint64_t>(layout.header_size));
  for (const HeaderField& field : layout.fields) {
    if (field.built == BuiltValue::fixed) {
      header.replace(field.offset, field.size, field.fixed);
      continue;
    }
    const int64_t value = built_value(field.built, idc, request);
    if (value < 0 || value > largest_value(field)) {
      ReportError(header_value_message(record_type, field_code(record_type, field), std::to_string(value),
                                       value_rule(field)));
      return 0;
    }
    put_big_endian(header, field.offset, field.size, static_cast<uint64_t>(value));
  }

  NewRecord record{record_type, idc, {std::move(header), std::move(data)}};
  if (replaced)
    edit.replace(*replaced, std::move(record));
  else
    edit.append(std::move(record));
  edit.rebuild_records_of(record_type);
  edit.commit();
  return idc;
}

int32_t SetTypeHeaderField(int record_type, int32_t idc, int32_t field_number, std::string_view field_name,
                           std::string_view value) {
  const BinaryHeaderLayout& layout = *binary_header_layout(record_type);
  RecordObject* record = IdcLookup(record_type, idc);
  if (!record) return 0;
  const ChosenField chosen = choose_field(layout, *record, field_number, field_name);
  if (!chosen.field) {
    ReportError(invalid_header_field_message(record_type));
    return 0;
  }
  const HeaderField& field = *chosen.field;
  const std::optional<std::string> bytes = header_bytes(field, chosen.position, value);
  if (!bytes) {
    const std::string name = chosen.position > 0 ? std::string(field.name) + std::to_string(chosen.position)
                                                 : std::string(field_code(record_type, field));
    const std::string rule = chosen.position > 0 ? "a number from 0 to " + std::to_string(kFingerPositionLimit)
                                                 : value_rule(field);
    ReportError(header_value_message(record_type, name, value, rule));
    return 0;
  }
  if (record->record_end - record->record_start < layout.header_size) {
    ReportError(short_header_message(layout));
    return 0;
  }

  // Same length: the bytes change in place, and the record object reads
  // its field as a new parse would. It reads it from a patched copy of the
  // header first, since keeping the text may need memory and patching
  // needs none: a refusal leaves the bytes and the record as they were.
  const int32_t at = field.offset + (chosen.position > 0 ? chosen.position - 1 : 0);
  const int32_t patch_start = record->record_start + at;
  if (const auto fault = patch_fault(*record, patch_start, patch_start + static_cast<int32_t>(bytes->size()))) {
    ReportError(*fault);
    return 0;
  }
  const uint8_t* old_header = state().transaction.data() + record->record_start;
  std::vector<uint8_t> new_header(old_header, old_header + layout.header_size);
  std::copy(bytes->begin(), bytes->end(), new_header.begin() + at);
  read_header_field(*record, field, new_header.data());
  patch_bytes(*record, patch_start, {new_header.data() + at, bytes->size()});
  return 1;
}

}  // namespace plavex
