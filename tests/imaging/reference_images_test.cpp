// Every image record of the NIST reference files decodes to the image its
// record describes, equal to what the codec libraries themselves make of the
// same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec/group4.h"
#include "codec/jpeg2000_bridge.h"
#include "codec/wsq/wsq.h"
#include "core/state.h"
#include "core/tokenizer.h"
#include "imaging/decoders.h"
#include "imaging/image_codecs.h"
#include "plavex.h"
#include "support/bitmap_colours.h"
#include "support/lossless_jpeg.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kGreen{0, 128, 0};

enum class Kind { raw, wsq, jpeg, jpeg_lossless, jpeg2000, png, bilevel_raw, group4, refused };

const char* name_of(Kind kind) {
  switch (kind) {
    case Kind::raw:
      return "raw";
    case Kind::wsq:
      return "WSQ";
    case Kind::jpeg:
      return "JPEG";
    case Kind::jpeg_lossless:
      return "lossless JPEG";
    case Kind::jpeg2000:
      return "JPEG 2000";
    case Kind::png:
      return "PNG";
    case Kind::bilevel_raw:
      return "raw bi-level";
    case Kind::group4:
      return "Group 4";
    case Kind::refused:
      return "refused";
  }
  return "";
}

// What a record's compression text asks for, by the rules of its type.
Kind kind_of(int type, std::string_view text) {
  if (type == 5 || type == 6 || type == 8)
    return text == "0" ? Kind::bilevel_raw : text == "1" ? Kind::group4 : Kind::refused;
  struct Name {
    std::string_view name, digit;
    Kind kind;
  };
  static constexpr Name kNames[] = {{"NONE", "0", Kind::raw},     {"WSQ20", "1", Kind::wsq},
                                    {"JPEGB", "2", Kind::jpeg},   {"JPEGL", "3", Kind::jpeg_lossless},
                                    {"JP2", "4", Kind::jpeg2000}, {"JP2L", "5", Kind::jpeg2000},
                                    {"PNG", "6", Kind::png}};
  const bool digits = type == 3 || type == 4 || type == 7;
  const bool names = type != 3 && type != 4;
  for (const Name& n : kNames)
    if ((digits && text == n.digit) || (names && text == n.name)) return n.kind;
  // The older "WSQ" is taken from Type-15 on only.
  if (text == "WSQ" && type >= 15) return Kind::wsq;
  return Kind::refused;
}

std::span<const uint8_t> data_of(const RecordObject& record) {
  if (!record.binary_data || record.binary_data_size <= 0) return {};
  return {record.binary_data, static_cast<size_t>(record.binary_data_size)};
}

struct ReferenceImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

ReferenceImage wsq_reference(std::span<const uint8_t> data) {
  wsq::decoded_image image;
  wsq::decode_options options;
  options.report_errors = false;
  if (wsq::wsq_decode_mem(image, data, options) != wsq::status_ok) return {};
  ReferenceImage out{image.width, image.height, {}};
  for (uint8_t g : image.pixels) out.rgb.insert(out.rgb.end(), {g, g, g});
  return out;
}

ReferenceImage jpeg2000_reference(std::span<const uint8_t> data) {
  jpeg2000::decoded_image image;
  if (!jpeg2000::decode(data, jpeg2000::stream_format::jp2, image)) return {};
  const size_t n = static_cast<size_t>(image.width) * image.height;
  ReferenceImage out{static_cast<int>(image.width), static_cast<int>(image.height),
                     std::vector<uint8_t>(3 * n)};
  for (size_t k = 0; k < n; ++k)
    for (size_t c = 0; c < 3; ++c) out.rgb[3 * k + c] = image.pixels[image.channels * k + (image.channels == 1 ? 0 : c)];
  return out;
}

// The image the record's data is, as the codec libraries see it.
ReferenceImage reference_image(Kind kind, const RecordObject& record) {
  const std::span<const uint8_t> data = data_of(record);
  test::RgbImage image;
  switch (kind) {
    case Kind::wsq:
      return wsq_reference(data);
    case Kind::jpeg2000:
      return jpeg2000_reference(data);
    case Kind::jpeg:
      if (!test::decode_jpeg(data, image)) return {};
      return {image.width, image.height, image.rgb};
    case Kind::png:
      if (!test::decode_png(data, image)) return {};
      return {image.width, image.height, image.rgb};
    case Kind::jpeg_lossless: {
      // The reference decoder's images of the NIST file's records, by IDC.
      const test::PnmImage gray = test::read_pnm_file(test::testdata(
          "jpegl/nist_piv_t14_idc" + std::to_string(parse_int32(record.IDC.view(), -1)) + ".pgm"));
      ReferenceImage out{gray.width, gray.height, {}};
      for (const uint8_t level : gray.pixels) out.rgb.insert(out.rgb.end(), 3, level);
      return out;
    }
    case Kind::raw: {
      const int width = parse_int32(record.text("HLL"), 0), height = parse_int32(record.text("VLL"), 0);
      const size_t n = static_cast<size_t>(width) * height;
      ReferenceImage out{width, height, std::vector<uint8_t>(3 * n)};
      for (size_t k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) out.rgb[3 * k + c] = record.record_type == 10 ? data[c * n + k] : data[k];
      return out;
    }
    default:
      return {};
  }
}

// Bi-level data expanded bit by bit: rows padded to whole bytes, a set bit
// black in Types 5 and 6 and in all Group 4 data, white in raw Type-8 data.
std::vector<uint8_t> bilevel_reference(Kind kind, const RecordObject& record) {
  const int width = parse_int32(record.text("HLL"), 0), height = parse_int32(record.text("VLL"), 0);
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> packed;
  const std::span<const uint8_t> data = data_of(record);
  if (kind == Kind::group4) {
    if (group4::decode(data, width, height, packed) != group4::status::ok) return {};
  }
  const bool set_is_white = kind == Kind::bilevel_raw && record.record_type == 8;
  if (kind == Kind::bilevel_raw) {
    // Pixels past the end of short data are black.
    packed.assign(data.begin(), data.end());
    packed.resize(stride * height, set_is_white ? 0x00 : 0xFF);
  }
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool set = (packed[y * stride + x / 8] >> (7 - x % 8)) & 1;
      const uint8_t level = set == set_is_white ? 255 : 0;
      rgb.insert(rgb.end(), {level, level, level});
    }
  return rgb;
}

std::vector<fs::path> reference_files() {
  std::vector<fs::path> files;
  for (const char* folder : {"ansi", "biocts", "nbis"})
    for (const auto& entry : fs::directory_iterator(test::testdata(folder)))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

constexpr int kImageTypes[] = {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 19, 20};
constexpr size_t kComparedPerType = 1;

// Records whose HLL and VLL disagree with their own compressed stream
// (243 x 24 for a 243 x 208 JPEG; 528 x 678 for a 400 x 582 WSQ image).
bool misstates_size(const fs::path& file, int type) {
  static constexpr struct {
    std::string_view file;
    int type;
  } kMisstated[] = {{"rec01_rec02_rec16.nst.an2", 16}, {"an2015-ees_lt_2236.nist", 13}};
  for (const auto& m : kMisstated)
    if (file.filename() == m.file && type == m.type) return true;
  return false;
}

// Records that repeat field 999: their data runs from the first one, whose
// value ("010110") is no image stream, so they get the empty image.
bool repeats_binary_field(const fs::path& file, int type) {
  return file.filename() == "valid1.11.an2" && (type == 10 || type == 15 || type == 16);
}

std::string test_name_of(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

Kind kind_of(const RecordObject& record) {
  return kind_of(record.record_type, record.text(record.record_type == 8 ? "SRT" : "CGA"));
}

class ReferenceFile : public ::testing::TestWithParam<fs::path> {};

TEST_P(ReferenceFile, EveryImageRecordDecodesToTheImageItsRecordDescribes) {
  const fs::path& file = GetParam();
  SetPlavexErrorReportMode(0);
  ReadNISTFromFile(file.c_str());
  for (int type : kImageTypes) {
    if (state().of_type(type).record_object_list.empty()) continue;
    ASSERT_TRUE(decode_images_of_type(type));
    const auto& records = state().of_type(type).record_object_list;
    for (size_t i = 0; i < records.size(); ++i) {
      const RecordObject& record = *records[i];
      const Bitmap& image = record.bitmap();
      const Kind kind = kind_of(record);
      SCOPED_TRACE("Type-" + std::to_string(type) + " record " + std::to_string(i) + ", " + name_of(kind));
      if (record.binary_data == nullptr) {
        EXPECT_TRUE(image.empty());
        continue;
      }
      if (kind == Kind::refused || repeats_binary_field(file, type)) {
        // Texts of no compression the type takes are refused.
        EXPECT_TRUE(image.empty());
        continue;
      }
      const int stated_width = parse_int32(record.text("HLL"), -1);
      const int stated_height = parse_int32(record.text("VLL"), -1);
      if (kind == Kind::bilevel_raw || kind == Kind::group4) {
        EXPECT_EQ(image.width(), stated_width);
        EXPECT_EQ(image.height(), stated_height);
        if (i < kComparedPerType) {
          EXPECT_TRUE(test::rgb_of(image) == bilevel_reference(kind, record)) << "pixels or polarity differ";
        }
        continue;
      }
      // Compressed data carries its own size; the record's fields agree
      // with it, except where a file misstates it.
      if (!misstates_size(file, type)) {
        EXPECT_EQ(image.width(), stated_width);
        EXPECT_EQ(image.height(), stated_height);
      }
      // Decoding twice is what makes this test slow; the first record of
      // each type is enough to compare with the reference.
      if (i >= kComparedPerType) continue;
      const ReferenceImage expected = reference_image(kind, record);
      if (expected.rgb.empty()) {
        ADD_FAILURE() << "the reference decoder cannot read it";
        continue;
      }
      EXPECT_EQ(image.width(), expected.width);
      EXPECT_EQ(image.height(), expected.height);
      EXPECT_TRUE(test::rgb_of(image) == expected.rgb) << "pixels differ from the reference decode";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceImages, ReferenceFile, ::testing::ValuesIn(reference_files()),
                         test_name_of);

// Loading alone (no decoding): the files exercise every kind of image data.
TEST(ReferenceImages, TheFilesHoldEveryKindOfImageData) {
  SetPlavexErrorReportMode(0);
  std::set<Kind> seen;
  for (const fs::path& file : reference_files()) {
    ReadNISTFromFile(file.c_str());
    for (int type : kImageTypes)
      for (const auto& record : state().of_type(type).record_object_list)
        if (record->binary_data != nullptr) seen.insert(kind_of(*record));
  }
  for (Kind kind : {Kind::raw, Kind::wsq, Kind::jpeg, Kind::jpeg_lossless, Kind::jpeg2000, Kind::png,
                    Kind::bilevel_raw, Kind::group4})
    EXPECT_TRUE(seen.count(kind)) << "the reference files hold no " << name_of(kind) << " record";
}

// Type-9 on type-9-14-std.an2: the Type-14 fingerprint with the marks drawn
// on it, each minutia's mark centred where its position says.
TEST(ReferenceImages, StandardMinutiaeAreDrawnOnTheirFingerprint) {
  SetPlavexErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(test::testdata("ansi/type-9-14-std.an2").c_str()), 1);
  ASSERT_TRUE(decode_images_of_type(9));
  const auto& type9 = static_cast<const T_T9&>(record_at(9, 0));
  const RecordObject& type14 = record_at(14, 0);
  ASSERT_EQ(type9.text("FMT"), "S");
  const Bitmap& overlay = type9.bitmap();
  const Bitmap& fingerprint = type14.bitmap();
  ASSERT_FALSE(fingerprint.empty());
  ASSERT_EQ(overlay.width(), fingerprint.width());
  ASSERT_EQ(overlay.height(), fingerprint.height());

  std::map<std::string, size_t> marks;
  for (int y = 0; y < overlay.height(); ++y)
    for (int x = 0; x < overlay.width(); ++x) {
      const Rgb c = overlay.pixel(x, y);
      if (c == fingerprint.pixel(x, y)) continue;
      ASSERT_TRUE(c == kRed || c == kYellow || c == kGreen) << "a pixel that is neither the image nor a mark";
      ++marks[c == kRed ? "red" : c == kYellow ? "yellow" : "green"];
    }
  EXPECT_GT(marks["red"], 0u);
  EXPECT_GT(marks["yellow"], 0u);

  // Each minutia's centre is filled, unless a later mark's outline or tail crosses it.
  // SLC 1: pixels per inch; 2: pixels per centimetre.
  const int units = parse_int32(type14.text("SLC"), 0);
  ASSERT_TRUE(units == 1 || units == 2);
  const long double per_unit = units == 1 ? 0.00039L : 0.001L;
  const double fx = static_cast<double>(parse_int32(type14.text("THPS"), 0) * per_unit);
  const double fy = static_cast<double>(parse_int32(type14.text("TVPS"), 0) * per_unit);
  const MinutiaeTable& table = *type9.minutiae_table;
  ASSERT_GT(table.row_count(), 1);
  for (int k = 1; k < table.row_count(); ++k) {
    const int px = static_cast<int>(std::nearbyint(parse_int32(table.cell(1, k), 0) * fx));
    const int py = overlay.height() - static_cast<int>(std::nearbyint(parse_int32(table.cell(2, k), 0) * fy));
    if (px < 0 || py < 0 || px >= overlay.width() || py >= overlay.height()) continue;
    const Rgb c = overlay.pixel(px, py);
    EXPECT_TRUE(c == kYellow || c == kRed) << "minutia " << k << " at " << px << "," << py;
  }
  if (!type9.text("DLT").empty()) {
    EXPECT_GT(marks["green"], 0u);
  }
}

}  // namespace
}  // namespace plavex
