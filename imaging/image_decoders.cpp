// Gray and colour image records (Types 3, 4, 7, 10, 13 to 17, 19, 20): one
// engine, driven by a table of the compression texts each type accepts.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/records.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "imaging/codec_images.h"
#include "imaging/decode_loop.h"
#include "imaging/decoders.h"
#include "platform/image_limits.h"

namespace plavex {

namespace {

// The branch a CGA text leads to. The lossless kinds reach the same decoder and peak as their
// lossy kin, so they differ only in which text selects them.
enum class Branch { uncompressed, wsq, jpeg, jpeg_lossless, jpeg2000, jpeg2000_lossless, png };

struct CompressionText {
  std::string_view text;  // compared byte for byte: case and blanks count
  Branch branch;
};

// The fixed-header types carry the compression as a one-byte code.
constexpr CompressionText kDigitCodes[] = {
    {"0", Branch::uncompressed},  {"1", Branch::wsq},      {"2", Branch::jpeg},
    {"3", Branch::jpeg_lossless}, {"4", Branch::jpeg2000}, {"5", Branch::jpeg2000_lossless},
    {"6", Branch::png},
};

// Type-7 takes the name or the code of each compression.
constexpr CompressionText kNamesAndDigitCodes[] = {
    {"NONE", Branch::uncompressed},
    {"0", Branch::uncompressed},
    {"WSQ20", Branch::wsq},
    {"1", Branch::wsq},
    {"JPEGB", Branch::jpeg},
    {"2", Branch::jpeg},
    {"JPEGL", Branch::jpeg_lossless},
    {"3", Branch::jpeg_lossless},
    {"JP2", Branch::jpeg2000},
    {"4", Branch::jpeg2000},
    {"JP2L", Branch::jpeg2000_lossless},
    {"5", Branch::jpeg2000_lossless},
    {"PNG", Branch::png},
    {"6", Branch::png},
};

// Types 10, 13 and 14 take the names only, so a digit code in their CGA field matches no entry and
// the record ends with an empty bitmap and no report.
constexpr CompressionText kNames[] = {
    {"NONE", Branch::uncompressed}, {"WSQ20", Branch::wsq},
    {"JPEGB", Branch::jpeg},        {"JPEGL", Branch::jpeg_lossless},
    {"JP2", Branch::jpeg2000},      {"JP2L", Branch::jpeg2000_lossless},
    {"PNG", Branch::png},
};

// The later image types also take WSQ data under the older name "WSQ".
constexpr CompressionText kNamesWithOldWsq[] = {
    {"NONE", Branch::uncompressed},
    {"WSQ20", Branch::wsq},
    {"WSQ", Branch::wsq},
    {"JPEGB", Branch::jpeg},
    {"JPEGL", Branch::jpeg_lossless},
    {"JP2", Branch::jpeg2000},
    {"JP2L", Branch::jpeg2000_lossless},
    {"PNG", Branch::png},
};

// How uncompressed data is laid out. In the decoder table only Type-10 is planar_rgb; every other
// type reads its raw data as gray.
enum class RawLayout {
  gray,        // one byte per pixel, rows top to bottom
  planar_rgb,  // a red, a green and a blue plane of W x H bytes each
};

// One row per gray or colour record type: the CGA texts it accepts, the layout of its raw data,
// and what an unknown text reports.
struct ImageDecoder {
  int record_type;
  std::span<const CompressionText> compressions;
  RawLayout raw_layout;
  std::string_view unknown_compression_message;  // empty: refused silently
};

// Only Types 3, 4 and 7 report an unknown compression. The later types empty the record's image
// silently.
constexpr ImageDecoder kImageDecoders[] = {
    {3, kDigitCodes, RawLayout::gray, "Error: Type-3 record grayscale compression algorithm is unknown"},
    {4, kDigitCodes, RawLayout::gray, "Error: Type-4 record grayscale compression algorithm is unknown"},
    {7, kNamesAndDigitCodes, RawLayout::gray,
     "Error: Type-7 record grayscale compression algorithm is unknown"},
    {10, kNames, RawLayout::planar_rgb, ""},
    {13, kNames, RawLayout::gray, ""},
    {14, kNames, RawLayout::gray, ""},
    {15, kNamesWithOldWsq, RawLayout::gray, ""},
    {16, kNamesWithOldWsq, RawLayout::gray, ""},
    {17, kNamesWithOldWsq, RawLayout::gray, ""},
    {19, kNamesWithOldWsq, RawLayout::gray, ""},
    {20, kNamesWithOldWsq, RawLayout::gray, ""},
};

// Raw pixels sized by HLL x VLL (hostile texts); empty when a side is not
// positive, the image is above the limit of decoded images, or the data
// holds fewer bytes than the image needs.
Bitmap raw_image(const RecordObject& record, RawLayout layout) {
  // A missing or unparsable HLL or VLL reads as 0.
  const int32_t width = parse_int32(record.text("HLL"), 0);
  const int32_t height = parse_int32(record.text("VLL"), 0);
  if (!within_image_limit(width, height)) return {};
  // The limit check comes first, and the sides are widened before multiplying. For example, HLL
  // 800 and VLL 750 need 600000 bytes gray, or 1800000 planar.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t needed = layout == RawLayout::planar_rgb ? 3 * pixels : pixels;
  const std::span<const uint8_t> data = record_data(record);
  // Trailing bytes beyond the image are ignored; only data shorter than the image is refused.
  if (needed > data.size()) return {};

  // The planar result may still come back gray when all three planes are equal.
  if (layout == RawLayout::planar_rgb) return planar_rgb_image(data.data(), width, height);
  Bitmap image;
  image.assign_gray(data.data(), width, height);
  return image;
}

// Throws Failure for a type without a row. In this file it is called only from the DecodeType
// functions below, whose types all have rows.
const ImageDecoder& image_decoder(int record_type) {
  for (const ImageDecoder& decoder : kImageDecoders)
    if (decoder.record_type == record_type) return decoder;
  throw Failure("no image decoder for Type-" + std::to_string(record_type));
}

// Returns the first entry whose text matches exactly. A lower-case or padded text such as "wsq20"
// finds nothing.
const CompressionText* find_compression(const ImageDecoder& decoder, std::string_view text) {
  for (const CompressionText& compression : decoder.compressions)
    if (compression.text == text) return &compression;
  return nullptr;
}

void decode_image_record(const ImageDecoder& decoder, RecordObject& record) {
  const CompressionText* compression = find_compression(decoder, record.text("CGA"));
  // An unknown text drops any image the record held before, rather than keeping it.
  if (compression == nullptr) {
    if (!decoder.unknown_compression_message.empty()) ReportError(decoder.unknown_compression_message);
    record.set_bitmap(Bitmap());
    return;
  }
  const std::span<const uint8_t> data = record_data(record);
  // The raw, WSQ and JPEG 2000 branches always replace the bitmap, with an empty one when decoding
  // fails.
  switch (compression->branch) {
    case Branch::uncompressed:
      record.set_bitmap(raw_image(record, decoder.raw_layout));
      break;
    case Branch::wsq:
      record.set_bitmap(wsq_image(data));
      break;
    case Branch::jpeg2000:
    case Branch::jpeg2000_lossless:
      record.set_bitmap(jpeg2000_image(data));
      break;
    // A stream the reader cannot load leaves the record's image as it was.
    case Branch::jpeg:
    case Branch::jpeg_lossless:
      if (Bitmap image; read_jpeg_image(data, image)) record.set_bitmap(std::move(image));
      break;
    case Branch::png:
      if (Bitmap image; read_png_image(data, image)) record.set_bitmap(std::move(image));
      break;
  }
}

// What decoding the record takes at its height, its image included.
uint64_t decode_peak(const ImageDecoder& decoder, const RecordObject& record) {
  // Must pick the same branch as decode_image_record, because the budget admits or refuses the
  // record by this number before decoding. An unknown text returns 0, so it is admitted, and
  // decode_image_record then empties the image.
  const CompressionText* compression = find_compression(decoder, record.text("CGA"));
  if (compression == nullptr) return 0;
  const std::span<const uint8_t> data = record_data(record);
  switch (compression->branch) {
    case Branch::uncompressed: {
      const int32_t width = parse_int32(record.text("HLL"), 0);
      const int32_t height = parse_int32(record.text("VLL"), 0);
      // Mirrors raw_image: a side rejected there costs nothing here, and the image it would make
      // is the whole peak counted.
      if (!within_image_limit(width, height)) return 0;
      const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
      return decoder.raw_layout == RawLayout::planar_rgb ? 3 * pixels : pixels;
    }
    case Branch::wsq:
      return wsq_image_peak(data);
    case Branch::jpeg2000:
    case Branch::jpeg2000_lossless:
      return jpeg2000_image_peak(data);
    case Branch::jpeg:
    case Branch::jpeg_lossless:
      return jpeg_image_peak(data);
    case Branch::png:
      return png_image_peak(data);
  }
  // Every enumerator returns inside the switch. This line covers only a branch value outside the
  // enumeration.
  return 0;
}

// For each record with data, decode_every_record asks the peak lambda first and runs the decode
// lambda only if the budget admits the record. Both lambdas capture the same table row, so they
// agree on the branch.
void decode_image_records(int record_type) {
  const ImageDecoder& decoder = image_decoder(record_type);
  decode_every_record(
      record_type, [&decoder](const RecordObject& record) { return decode_peak(decoder, record); },
      [&decoder](RecordObject& record) { decode_image_record(decoder, record); });
}

}  // namespace

// Each public decoder forwards its own type number to the shared engine.
void DecodeType3Images() { decode_image_records(3); }
void DecodeType4Images() { decode_image_records(4); }
void DecodeType7Images() { decode_image_records(7); }
void DecodeType10Images() { decode_image_records(10); }
void DecodeType13Images() { decode_image_records(13); }
void DecodeType14Images() { decode_image_records(14); }
void DecodeType15Images() { decode_image_records(15); }
void DecodeType16Images() { decode_image_records(16); }
void DecodeType17Images() { decode_image_records(17); }
void DecodeType19Images() { decode_image_records(19); }
void DecodeType20Images() { decode_image_records(20); }

void DecodeType99Images() {}

// Maps every type that has a decoder, including the bi-level types and Type-9, to that decoder.
bool decode_images_of_type(int record_type) {
  struct Entry {
    int record_type;
    void (*decode)();
  };
  static constexpr Entry kDecoders[] = {
      {3, DecodeType3Images},        {4, DecodeType4Images},   {5, DecodeType5Images},
      {6, DecodeType6Images},        {7, DecodeType7Images},   {8, DecodeType8Images},
      {9, BuildType9MinutiaeImages}, {10, DecodeType10Images}, {13, DecodeType13Images},
      {14, DecodeType14Images},      {15, DecodeType15Images}, {16, DecodeType16Images},
      {17, DecodeType17Images},      {19, DecodeType19Images}, {20, DecodeType20Images},
      {99, DecodeType99Images},
  };
  // Runs the first matching entry and returns true even when the decoder does nothing, as for
  // Type-99. A type absent from the table returns false and runs nothing.
  for (const Entry& entry : kDecoders)
    if (entry.record_type == record_type) {
      entry.decode();
      return true;
    }
  return false;
}

}  // namespace plavex
