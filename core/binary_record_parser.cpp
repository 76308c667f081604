// Types 3 to 8: a fixed big-endian header, then the image data. One parser
// reads them all from the table of header layouts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/binary_headers.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "core/tokenizer.h"

namespace plavex {

namespace {

constexpr int kLengthBeforeStart = 3;

int parse_binary_record(const BinaryHeaderLayout& layout) {
  auto& s = state();
  auto& t = s.transaction;
  s.current_record_length = 16384;

  const int32_t start = t.position_in_buffer;
  if (start < 0 || start >= t.buffer_length) {
    ReportError("Error reading Type-" + std::to_string(layout.record_type) +
                " record: position_in_buffer >= buffer_length");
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
  if (present >= kBinaryLengthBytes) {
    length_text = big_endian_decimal(bytes, kBinaryLengthBytes);
    length = parse_int32(length_text, 0);
  } else {
    // A transaction cut inside LEN: the record is what is left of it.
    length_text = std::to_string(present);
  }
  record.record_length = static_cast<int32_t>(length);

  const bool header_present = present >= kBinaryLengthBytes && present >= layout.header_size;
  if (length > layout.header_size && header_present) {
    read_header(record, layout, length_text, bytes);
    // The data never reaches past the transaction's last byte.
    const int64_t data_size = std::min(length, present) - layout.header_size;
    record.binary_data = bytes + layout.header_size;
    record.binary_data_size = static_cast<int32_t>(data_size);
  } else {
    ReportError(short_header_message(layout));
    read_header(record, layout, length_text, nullptr);
    record.binary_data = nullptr;
    record.binary_data_size = 0;
  }

  record.record_end = record_end_offset(start, length);
  record.read_end = record.record_end;
  t.position_in_buffer = record.record_end;
  complete_record_object(layout.record_type, created);
  // A negative LEN cannot place the next record: stop here.
  return length < 0 ? kLengthBeforeStart : kRead;
}

int parse_binary_record_of_type(int record_type) {
  const BinaryHeaderLayout* layout = binary_header_layout(record_type);
  return layout ? parse_binary_record(*layout) : kNoBytesLeft;
}

}  // namespace

int ParseType3Record() { return parse_binary_record_of_type(3); }
int ParseType4Record() { return parse_binary_record_of_type(4); }
int ParseType5Record() { return parse_binary_record_of_type(5); }
int ParseType6Record() { return parse_binary_record_of_type(6); }
int ParseType7Record() { return parse_binary_record_of_type(7); }
int ParseType8Record() { return parse_binary_record_of_type(8); }

}  // namespace plavex
