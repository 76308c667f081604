// Bi-level image records: Types 5 and 6 (binary fingerprints) and Type-8
// (signatures), packed one bit per pixel or Group 4 fax coded.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codec/bilevel.h"
#include "core/errors.h"
#include "core/records.h"
#include "core/tokenizer.h"
#include "imaging/decode_loop.h"
#include "imaging/decoders.h"
#include "platform/image_limits.h"

namespace plavex {

namespace {

constexpr std::string_view kRawBits = "0";
constexpr std::string_view kGroup4 = "1";
constexpr std::string_view kVectors = "2";

constexpr std::string_view kWidenHint =
    "Most probably image width or height should be bigger than currently set.";
constexpr std::string_view kNarrowHint =
    "Most probably image width or height should be smaller than currently set.";

// HLL x VLL, and the byte count of raw data whose rows are padded to whole
// bytes. A side that is not a positive number counts as 0.
struct BilevelSize {
  int32_t width = 0;
  int32_t height = 0;
  uint64_t padded_width = 0;
  uint64_t expected_bytes = 0;
};

BilevelSize bilevel_size(const RecordObject& record) {
  BilevelSize size;
  size.width = parse_int32(record.text("HLL"), 0);
  size.height = parse_int32(record.text("VLL"), 0);
  const uint64_t width = size.width > 0 ? static_cast<uint64_t>(size.width) : 0;
  const uint64_t height = size.height > 0 ? static_cast<uint64_t>(size.height) : 0;
  size.padded_width = (width + 7) / 8 * 8;
  size.expected_bytes = size.padded_width * height / 8;
  return size;
}

// Record data never exceeds the 32-bit size it came with.
int32_t length_of(std::span<const uint8_t> data) { return static_cast<int32_t>(data.size()); }

std::string type_name(int record_type) { return "Type-" + std::to_string(record_type); }

// Codes other than raw bits and Group 4 are refused with the type's message.
bool accept_code(int record_type, std::string_view code) {
  if (code == kRawBits || code == kGroup4) return true;
  ReportError("Error: " + type_name(record_type) + " record " +
              (code == kVectors ? "Vectorized image data is not supported"
                                : "Unknown image data compression algorithm"));
  return false;
}

// Gray bytes of the bridge (row y at y * stride) as a gray image; the empty
// image when the bridge gave none.
Bitmap gray_image(const uint8_t* gray, int32_t width, int32_t height, uint64_t stride) {
  if (gray == nullptr || width <= 0 || height <= 0) return {};
  Bitmap image(width, height, PixelFormat::gray8);
  for (int32_t y = 0; y < height; ++y) std::copy_n(gray + static_cast<uint64_t>(y) * stride, width, image.row(y));
  return image;
}

// The bridge's gray bytes (rows padded for raw data) and the bitmap made
// of them.
uint64_t bilevel_peak(const RecordObject& record) {
  const BilevelSize size = bilevel_size(record);
  if (!within_image_limit(size.width, size.height)) return 0;
  return 2 * size.padded_width * static_cast<uint64_t>(size.height);
}

// Types 5 and 6: the BCA code is kept as CGA. A set raw bit is black.
void decode_fingerprint_record(int record_type, RecordObject& record) {
  const std::string_view code = record.text("CGA");
  if (!accept_code(record_type, code)) {
    record.set_bitmap(Bitmap());
    return;
  }
  const BilevelSize size = bilevel_size(record);
  const std::span<const uint8_t> data = record_data(record);
  if (data.size() > size.expected_bytes)
    ReportError("Error: " + type_name(record_type) + " byte array size larger than expected.\n" +
                std::string(kWidenHint));
  // Raw rows come back padded to whole bytes; Group 4 rows are the width.
  const bool raw = code == kRawBits;
  const uint8_t* gray = raw ? unpack_type6_bits(data.data(), length_of(data), size.width, size.height)
                            : decode_type8_g4(data.data(), length_of(data), size.width, size.height);
  record.set_bitmap(gray_image(gray, size.width, size.height, raw ? size.padded_width : uint64_t(size.width)));
}

// Type-8: the SRT code decides. A set raw bit is white (ink is a clear bit).
void decode_signature_record(RecordObject& record) {
  const std::string_view code = record.text("SRT");
  if (!accept_code(8, code)) {
    record.set_bitmap(Bitmap());
    return;
  }
  const BilevelSize size = bilevel_size(record);
  const std::span<const uint8_t> data = record_data(record);
  const std::string in_record = "Error in record with IDC = " + std::string(record.IDC.view()) + "\n";
  if (data.size() > size.expected_bytes)
    ReportError(in_record + "Type-8 binary data size larger than expected.\n" + std::string(kWidenHint));

  const uint8_t* gray = nullptr;
  if (code == kRawBits) {
    if (data.size() >= size.expected_bytes)
      gray =
          unpack_type8_bits(data.data(), static_cast<int32_t>(size.expected_bytes), size.width, size.height);
    else
      ReportError(in_record + "Type-8 binary data size smaller than expected.\n" + std::string(kNarrowHint));
  } else {
    gray = decode_type8_g4(data.data(), length_of(data), size.width, size.height);
    if (gray == nullptr && size.width >= 1 && size.height >= 1)
      ReportError("Error: failed to decode Type-8 record ANSI/EIA-538-1988 facsimile compression");
  }
  record.set_bitmap(gray_image(gray, size.width, size.height, static_cast<uint64_t>(size.width)));
}

}  // namespace

void DecodeType5Images() {
  decode_every_record(5, bilevel_peak, [](RecordObject& record) { decode_fingerprint_record(5, record); });
}

void DecodeType6Images() {
  decode_every_record(6, bilevel_peak, [](RecordObject& record) { decode_fingerprint_record(6, record); });
}

void DecodeType8Images() { decode_every_record(8, bilevel_peak, decode_signature_record); }

}  // namespace plavex
