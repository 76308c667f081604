// The record image decoders on small transactions built in the test: raw
// gray and colour, WSQ, JPEG, JPEG 2000, PNG, bi-level and Group 4 data,
// the compression texts each type accepts, and hostile sizes.
#include "imaging/decoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codec/group4.h"
#include "codec/jpeg2000_bridge.h"
#include "codec/wsq/wsq.h"
#include "core/state.h"
#include "imaging/image_codecs.h"
#include "plavex.h"
#include "support/bitmap_colours.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::RgbImage;
using test::rgb_of;

// Each load stores this text as the last error message, so a test that still finds it after a
// decode knows that the decode wrote no message.
const std::string kSentinel = "sentinel";

// ---- Records ---------------------------------------------------------------

Bytes fingerprint(int type, int idc, int width, int height, int code, const Bytes& data) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  // Width and height go into the binary header, so they can reach 65535 whatever the data holds,
  // and code is the byte the decoder reads as the compression code; the type argument does not
  // change the bytes.
  return test::fixed_header_record(idc, 0, fgp, 0, width, height, code, data);
}

// Type-7 with its 33-byte header.
Bytes latent(int idc, int width, int height, int code, const Bytes& data) {
  Bytes header;
  header.push_back(static_cast<char>(idc));
  // IMT, IMD, PCN and IMR are all zeros, and then width and height are each written as two
  // big-endian bytes.
  header += Bytes(2, '\0') + Bytes(10, '\0') + Bytes(11, '\0');  // IMT, IMD, PCN, IMR
  header += test::be(width, 2) + test::be(height, 2);
  header.push_back(static_cast<char>(code));
  return test::binary_record(header, data);
}

// Here the compression code travels in the SRT byte; the record's own fields are IDC, SIG, SRT,
// ISR, then width and height as two big-endian bytes each.
Bytes signature(int idc, int srt, int width, int height, const Bytes& data) {
  Bytes header;
  header.push_back(static_cast<char>(idc));
  header.push_back('\0');  // SIG
  header.push_back(static_cast<char>(srt));
  header.push_back('\0');  // ISR
  header += test::be(width, 2) + test::be(height, 2);
  return test::binary_record(header, data);
}

// Width and height are taken as text, so a test can give a value that is not a number, a negative
// one, or one too large for 32 bits; field 11 carries the compression text and field 999 carries
// the image data.
Bytes tagged_image(int type, int idc, const std::string& width, const std::string& height,
                   const std::string& cga, const Bytes& data) {
  return test::tagged_record(type, {{2, std::to_string(idc)},
                                    {3, "0"},
                                    {6, width},
                                    {7, height},
                                    {8, "1"},
                                    {9, "500"},
                                    {10, "500"},
                                    {11, cga},
                                    {999, data}});
}

// A record of any image type whose data is `data`, W x H, and whose code is
// `code` for the fixed-header types (a byte) and `text` for tagged ones.
Bytes image_record(int type, int idc, int width, int height, int code, const std::string& text,
                   const Bytes& data) {
  // Types 3 to 6 use the fixed fingerprint header and types 7 and 8 their own binary headers, all
  // of which read `code` and ignore `text`; every other type is tagged, which reads `text` and
  // ignores `code`.
  if (type == 3 || type == 4 || type == 5 || type == 6)
    return fingerprint(type, idc, width, height, code, data);
  if (type == 7) return latent(idc, width, height, code, data);
  if (type == 8) return signature(idc, code, width, height, data);
  return tagged_image(type, idc, std::to_string(width), std::to_string(height), text, data);
}

// ---- Pixels ----------------------------------------------------------------

Bytes bytes_of(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

// Pixels are row-major with value (7x + 13y) mod 256, so pixel (2, 1) is 14 + 13 = 27;
// neighbouring values differ, which shows whether rows and columns land in the right place.
std::vector<uint8_t> gradient(int width, int height) {
  std::vector<uint8_t> gray(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      gray[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
  return gray;
}

// Red ramps along x and green down y, each as n * 255 / size, so with width 33 and x = 32 red is
// 8160 / 33 = 247; blue alternates 200 and 40 in a checkerboard so that codecs get detail in every
// channel.
RgbImage colour_pattern(int width, int height) {
  RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>((x + y) % 2 ? 200 : 40);
    }
  return image;
}

// Each gray byte is tripled, which matches rgb_of on a gray bitmap, so a gray result can be
// compared with the source gray values.
std::vector<uint8_t> rgb_of_gray(const std::vector<uint8_t>& gray) {
  std::vector<uint8_t> rgb;
  for (uint8_t g : gray) rgb.insert(rgb.end(), {g, g, g});
  return rgb;
}

Bytes wsq_stream(const std::vector<uint8_t>& gray, int width, int height) {
  std::vector<uint8_t> out;
  // EXPECT_EQ only records a failure, so a failed encode still returns whatever `out` holds and
  // the test goes on.
  EXPECT_EQ(wsq::wsq_encode_mem(out, 0.75f, gray, width, height, 8, 500, nullptr), wsq::status_ok);
  return bytes_of(out);
}

// WSQ is lossy, so a WSQ record is compared with the WSQ library's own decode of the same stream
// and not with the gray data that was encoded.
std::vector<uint8_t> wsq_reference(const Bytes& stream) {
  wsq::decoded_image image;
  wsq::decode_options options;
  options.report_errors = false;
  EXPECT_EQ(
      wsq::wsq_decode_mem(image, {reinterpret_cast<const uint8_t*>(stream.data()), stream.size()}, options),
      wsq::status_ok);
  return rgb_of_gray(std::vector<uint8_t>(image.pixels.begin(), image.pixels.end()));
}

// This is a view over the same bytes, so it is valid only while `bytes` lives.
std::span<const uint8_t> span_of(const Bytes& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// Rows of a bi-level image as text: '#' black, '.' white, '?' anything else.
std::vector<std::string> rows_of(const Bitmap& bitmap) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmap.height(); ++y) {
    std::string row;
    for (int x = 0; x < bitmap.width(); ++x) {
      const Rgb c = bitmap.pixel(x, y);
      row += c == Rgb{0, 0, 0} ? '#' : c == Rgb{255, 255, 255} ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// A Group 4 stream of a picture given as rows of '#' (black) and '.' (white).
Bytes group4_of(const std::vector<std::string>& picture) {
  // The width comes from the first row, so every row must be as long as it; bits are packed with
  // the most significant bit first and a set bit means black, so x = 9 sets 0x40 in byte 1 of its
  // row.
  const int width = static_cast<int>(picture.at(0).size()), height = static_cast<int>(picture.size());
  std::vector<uint8_t> packed(group4::row_bytes(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (picture[y][x] == '#') packed[y * group4::row_bytes(width) + x / 8] |= 0x80 >> (x % 8);
  std::vector<uint8_t> stream;
  EXPECT_EQ(group4::encode(packed, width, height, stream), group4::status::ok);
  return bytes_of(stream);
}

// ---- Fixture ---------------------------------------------------------------

class Decoders : public ::testing::Test {
 protected:
  // This mode is set again before each test, so no test depends on the mode left by another.
  void SetUp() override { SetPlavexErrorReportMode(0); }

  // ASSERT_EQ in a void helper only returns from load, so after a failed read the test body still
  // runs and fails on its own checks.
  void load(const std::vector<test::Record>& records) {
    bytes_ = test::transaction(records);
    // The transaction bytes stay in bytes_ for as long as the fixture exists.
    ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes_.data()),
                                 static_cast<int32_t>(bytes_.size())),
              1);
    // This is set after reading, so a message left by the reader is overwritten and only the
    // decode can change it.
    state().last_error_message = kSentinel;
  }

  // The index counts records of that type in the order they were loaded, so the record with IDC 1
  // is 0 and the next is 1.
  static RecordObject& record(int type, size_t index) {
    return record_at(type, index);
  }
  static const Bitmap& image(int type, size_t index) { return record(type, index).bitmap(); }

  // decode_images_of_type returns false for types that have no decoder, so this call may be used
  // only with types that have one.
  static void decode(int type) { ASSERT_TRUE(decode_images_of_type(type)); }

  Bytes bytes_;
};

TEST_F(Decoders, RawGrayRowsRunFromTheTop) {
  // In a 3 x 2 image, byte 3 is the first pixel of row 1 and byte 2 is the last pixel of row 0;
  // types 3, 4 and 7 get the raw code 0 and the tagged types get "NONE".
  const Bytes data = {0, 10, 20, 30, 40, 50};
  for (int type : {3, 4, 7, 13, 14, 15, 16, 17, 19, 20}) {
    SCOPED_TRACE(type);
    load({{type, 1, image_record(type, 1, 3, 2, 0, "NONE", data)}});
    decode(type);
    ASSERT_EQ(image(type, 0).width(), 3);
    ASSERT_EQ(image(type, 0).height(), 2);
    EXPECT_EQ(image(type, 0).pixel(0, 1), (Rgb{30, 30, 30})) << "byte W is the first pixel of the second row";
    EXPECT_EQ(image(type, 0).pixel(2, 0), (Rgb{20, 20, 20}));
    EXPECT_EQ(state().last_error_message.view(), kSentinel);
  }
}

TEST_F(Decoders, Type10RawDataIsThreePlanes) {
  // The six bytes form three planes of two bytes each, so red is {10, 20}, green {30, 40} and blue
  // {50, 60}, which gives (10, 30, 50) for the first pixel.
  load({{10, 1, tagged_image(10, 1, "2", "1", "NONE", Bytes{10, 20, 30, 40, 50, 60})}});
  decode(10);
  ASSERT_EQ(image(10, 0).width(), 2);
  EXPECT_EQ(image(10, 0).pixel(0, 0), (Rgb{10, 30, 50}));
  EXPECT_EQ(image(10, 0).pixel(1, 0), (Rgb{20, 40, 60}));
}

TEST_F(Decoders, RawImagesNeverReadPastTheirData) {
  struct Case {
    const char* name;
    int type;
    std::string width, height;
    size_t data_size;
    int expected_width, expected_height;
  };
  // Gray needs W x H bytes and planar colour needs 3 x W x H, so 4 x 3 needs 12 and 36; 65536 x
  // 65536 is 2^32, which wraps to 0 in 32 bits, and 3 x 40000 x 40000 is 4.8e9, which is past
  // 2^32.
  const Case cases[] = {
      {"gray, one byte short", 14, "4", "3", 11, 0, 0},
      {"gray, exact", 14, "4", "3", 12, 4, 3},
      {"gray, longer data uses the first W x H bytes", 14, "4", "3", 20, 4, 3},
      {"planar colour needs 3 x W x H", 10, "4", "3", 35, 0, 0},
      {"planar colour, exact", 10, "4", "3", 36, 4, 3},
      {"a width that is not a number", 14, "abc", "3", 12, 0, 0},
      {"a negative height", 14, "4", "-3", 12, 0, 0},
      {"W x H overflows 32 bits", 14, "65536", "65536", 64, 0, 0},
      {"W x H beyond any image, data to match the small side", 14, "2000000000", "1", 64, 0, 0},
      {"3 x W x H overflows 32 bits", 10, "40000", "40000", 64, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data(c.data_size, '\x7f');
    // A good record after the hostile one is still decoded.
    load({{c.type, 1, tagged_image(c.type, 1, c.width, c.height, "NONE", data)},
          {c.type, 2, tagged_image(c.type, 2, "1", "1", "NONE", Bytes(3, '\x01'))}});
    decode(c.type);
    EXPECT_EQ(image(c.type, 0).width(), c.expected_width);
    EXPECT_EQ(image(c.type, 0).height(), c.expected_height);
    EXPECT_EQ(image(c.type, 1).width(), 1);
    // This stays 1 with two records in the type, so it marks that the type was run and does not
    // count decoded images.
    EXPECT_EQ(state().of_type(c.type).images_decoded, 1);
  }
}

TEST_F(Decoders, FixedHeaderSizesAreCheckedAgainstTheData) {
  // HLL and VLL of a binary header reach 65535 x 65535.
  load({{4, 1, fingerprint(4, 1, 65535, 65535, 0, Bytes(100, '\0'))},
        {4, 2, fingerprint(4, 2, 2, 2, 0, "abcd")}});
  decode(4);
  EXPECT_TRUE(image(4, 0).empty());
  EXPECT_EQ(image(4, 1).pixel(1, 1), (Rgb{'d', 'd', 'd'}));
}

// Each type accepts exactly its own compression texts; the code is set on the
// loaded record, as a reader of either encoding leaves it.
TEST_F(Decoders, EachTypeAcceptsExactlyItsCompressionTexts) {
  const std::vector<uint8_t> gray = gradient(24, 16);
  // Gray types use only the first 24 x 16 bytes of this data, because longer raw data is cut to W
  // x H.
  const Bytes raw = bytes_of(gray) + bytes_of(gray) + bytes_of(gray);  // three planes for Type-10
  const Bytes wsq = wsq_stream(gray, 24, 16);
  // Types 3, 4 and 7 write a message when they refuse a code, while the tagged types refuse one
  // silently.
  const std::string unknown3 = "Error: Type-3 record grayscale compression algorithm is unknown";
  const std::string unknown4 = "Error: Type-4 record grayscale compression algorithm is unknown";
  const std::string unknown7 = "Error: Type-7 record grayscale compression algorithm is unknown";
  enum Data { kRaw, kWsq };
  struct Case {
    int type;
    std::string text;
    Data data;
    bool decoded;
    std::string message;  // kSentinel: none
  };
  // Type 4 takes only "0" and "1", type 7 also takes "NONE" and "WSQ20", type 10 takes "NONE" and
  // "WSQ20" but not "0", type 14 takes only "WSQ20" written exactly, and types 15 to 20 take
  // "WSQ".
  const Case cases[] = {
      {3, "0", kRaw, true, kSentinel},       {3, "7", kRaw, false, unknown3},
      {3, "1", kWsq, true, kSentinel},       {4, "0", kRaw, true, kSentinel},
      {4, "NONE", kRaw, false, unknown4},    {4, "1", kWsq, true, kSentinel},
      {4, "WSQ20", kWsq, false, unknown4},   {7, "NONE", kRaw, true, kSentinel},
      {7, "0", kRaw, true, kSentinel},       {7, "WSQ20", kWsq, true, kSentinel},
      {7, "1", kWsq, true, kSentinel},       {7, "none", kRaw, false, unknown7},
      {7, "WSQ", kWsq, false, unknown7},     {10, "NONE", kRaw, true, kSentinel},
      {10, "0", kRaw, false, kSentinel},     {10, "WSQ20", kWsq, true, kSentinel},
      {10, "WSQ", kWsq, false, kSentinel},   {13, "NONE", kRaw, true, kSentinel},
      {13, "XYZ", kRaw, false, kSentinel},   {13, "WSQ", kWsq, false, kSentinel},
      {14, "WSQ20", kWsq, true, kSentinel},  {14, "WSQ", kWsq, false, kSentinel},
      {14, "wsq20", kWsq, false, kSentinel}, {14, "WSQ20 ", kWsq, false, kSentinel},
      {14, "1", kWsq, false, kSentinel},     {15, "WSQ", kWsq, true, kSentinel},
      {15, "WSQ20", kWsq, true, kSentinel},  {16, "WSQ", kWsq, true, kSentinel},
      {17, "WSQ", kWsq, true, kSentinel},    {19, "WSQ", kWsq, true, kSentinel},
      {20, "WSQ", kWsq, true, kSentinel},    {20, "NONE", kRaw, true, kSentinel},
  };
  // This is decoded once, since every WSQ case uses the same stream.
  const std::vector<uint8_t> wsq_pixels = wsq_reference(wsq);
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " \"" + c.text + "\"");
    const Bytes& data = c.data == kRaw ? raw : wsq;
    load({{c.type, 1, image_record(c.type, 1, 24, 16, 0, "NONE", data)},
          {c.type, 2, image_record(c.type, 2, 24, 16, 0, "NONE", raw)}});
    // Setting CGA as text after the load overrides the code built into the record, for the binary
    // types as well as the tagged ones.
    record(c.type, 0).set_text("CGA", c.text);
    decode(c.type);
    EXPECT_EQ(state().last_error_message.view(), c.message);
    if (!c.decoded) {
      EXPECT_TRUE(image(c.type, 0).empty());
    } else if (c.data == kWsq) {
      EXPECT_EQ(rgb_of(image(c.type, 0)), wsq_pixels);
    } else {
      EXPECT_EQ(rgb_of(image(c.type, 0)), rgb_of_gray(gray));
    }
    EXPECT_EQ(rgb_of(image(c.type, 1)), rgb_of_gray(gray)) << "the next record is decoded all the same";
  }
}

TEST_F(Decoders, CorruptWsqGivesAnEmptyImageWithoutMessage) {
  Bytes wsq = wsq_stream(gradient(24, 16), 24, 16);
  // Half a stream is enough to make the WSQ decode fail.
  wsq.resize(wsq.size() / 2);
  load({{14, 1, tagged_image(14, 1, "24", "16", "WSQ20", wsq)}});
  decode(14);
  EXPECT_TRUE(image(14, 0).empty());
  EXPECT_EQ(state().last_error_message.view(), kSentinel);
}

TEST_F(Decoders, JpegRecordsEqualLibjpegsDecode) {
  const RgbImage pattern = colour_pattern(33, 17);
  struct Case {
    int type;
    int code;
    std::string text;
    bool gray;
  };
  // Lossless texts take the JPEG reader too; a lossy stream under them decodes.
  const Case cases[] = {{7, 2, "", false},       {7, 3, "", false},       {4, 2, "", true},
                        {10, 0, "JPEGB", false}, {10, 0, "JPEGL", false}, {14, 0, "JPEGB", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " " + std::to_string(c.code) + c.text);
    const Bytes jpeg = test::encode_jpeg(pattern, c.gray);
    RgbImage expected;
    ASSERT_TRUE(test::decode_jpeg(span_of(jpeg), expected));
    // The record claims to be 1 x 1, so a 33 x 17 result proves the size is read from the stream.
    load({{c.type, 1, image_record(c.type, 1, 1, 1, c.code, c.text, jpeg)}});
    decode(c.type);
    ASSERT_EQ(image(c.type, 0).width(), 33) << "the stream's own size, not HLL";
    ASSERT_EQ(image(c.type, 0).height(), 17);
    EXPECT_EQ(rgb_of(image(c.type, 0)), expected.rgb);
  }
}

TEST_F(Decoders, PngRecordsEqualLibpngsDecodeWithAlphaDropped) {
  const RgbImage pattern = colour_pattern(19, 11);
  for (int type : {4, 7, 10, 17}) {
    SCOPED_TRACE(type);
    // Alpha 0 makes every pixel fully transparent, so colours that still equal the pattern show
    // that alpha is dropped and not blended.
    const Bytes png = test::encode_png(pattern, /*with_alpha=*/true, /*alpha=*/0);
    // Code 6 is read by types 4 and 7, and the "PNG" text by types 10 and 17.
    load({{type, 1, image_record(type, 1, 1, 1, 6, "PNG", png)}});
    decode(type);
    EXPECT_EQ(rgb_of(image(type, 0)), pattern.rgb);
    EXPECT_EQ(image(type, 0).width(), 19);
  }
}

TEST_F(Decoders, Jpeg2000RecordsGiveTheirPlanes) {
  // Up to 2500 pixels the encoder is lossless, so the image comes back exactly.
  const RgbImage pattern = colour_pattern(40, 30);
  std::vector<uint8_t> planes(pattern.rgb.size());
  const size_t n = 40 * 30;
  for (size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) planes[c * n + k] = pattern.rgb[3 * k + c];
  std::vector<uint8_t> jp2;
  ASSERT_EQ(encode_jpeg2000_image(planes, 40, 30, jp2, "jp2"), 0);
  for (const auto& [type, code, text] :
       {std::tuple{4, 4, ""}, std::tuple{7, 5, ""}, std::tuple{13, 0, "JP2"}, std::tuple{14, 0, "JP2L"}}) {
    SCOPED_TRACE(type);
    load({{type, 1, image_record(type, 1, 1, 1, code, text, bytes_of(jp2))}});
    decode(type);
    EXPECT_EQ(rgb_of(image(type, 0)), pattern.rgb);
  }
}

TEST_F(Decoders, UnreadableStreamsLeaveTheImageEmptyAndSayNothing) {
  const Bytes jpeg = test::encode_jpeg(colour_pattern(16, 16));
  const Bytes png = test::encode_png(colour_pattern(16, 16));
  // Each case is cut short, is not an image, or is a stream of another format under the text, and
  // each must end as an empty image with no message.
  const struct {
    const char* text;
    Bytes data;
  } cases[] = {{"JPEGB", jpeg.substr(0, 40)},           {"JPEGB", "not a jpeg"},
               {"PNG", png.substr(0, png.size() - 20)}, {"PNG", "\x89PNG"},
               {"JP2", Bytes("\0\0\0\x0cjP  ", 8)},     {"JP2", jpeg}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    load({{10, 1, tagged_image(10, 1, "16", "16", c.text, c.data)}});
    decode(10);
    EXPECT_TRUE(image(10, 0).empty());
    EXPECT_EQ(state().last_error_message.view(), kSentinel);
  }
}

// ---- Bi-level --------------------------------------------------------------

TEST_F(Decoders, RawBitsAreBlackInTypes5And6AndWhiteInType8) {
  // For 16 x 2, bytes 0xff, 0x00 give the first row and 0x0f, 0xf0 the second; types 5 and 6 show
  // a set bit as black and type 8 shows it as white.
  const Bytes data = {'\xff', '\x00', '\x0f', '\xf0'};
  const std::vector<std::string> fingerprint_rows = {"########........", "....########...."};
  const std::vector<std::string> signature_rows = {"........########", "####........####"};
  for (int type : {5, 6, 8}) {
    SCOPED_TRACE(type);
    load({{type, 1, image_record(type, 1, 16, 2, 0, "", data)}});
    decode(type);
    EXPECT_EQ(rows_of(image(type, 0)), type == 8 ? signature_rows : fingerprint_rows);
    EXPECT_EQ(state().last_error_message.view(), kSentinel);
  }
}

TEST_F(Decoders, RawBitsOfAWidthThatIsNoMultipleOf8) {
  // Rows are padded to whole bytes: 12 pixels take 2 bytes a row.
  const Bytes data = {'\xff', '\xf0', '\x0f', '\x00', '\xa5', '\x50'};
  const std::vector<std::string> black_set = {"############", "....####....", "#.#..#.#.#.#"};
  for (int type : {5, 6, 8}) {
    SCOPED_TRACE(type);
    load({{type, 1, image_record(type, 1, 12, 3, 0, "", data)}});
    decode(type);
    std::vector<std::string> expected = black_set;
    // Type 8 shows each bit the other way round, so black and white are swapped in the expected
    // rows.
    if (type == 8)
      for (std::string& row : expected)
        for (char& c : row) c = c == '#' ? '.' : '#';
    EXPECT_EQ(rows_of(image(type, 0)), expected);
  }
}

TEST_F(Decoders, Group4IsBlackWhereABitIsSet) {
  // A width of 13 is not a multiple of 8, and all three types read a set bit as black here, unlike
  // raw type 8.
  const std::vector<std::string> picture = {"#...........#", ".#.........#.", "..#########..",
                                            "#############", ".............", "##.##.##.##.#"};
  const int width = 13, height = static_cast<int>(picture.size());
  const Bytes stream = group4_of(picture);
  for (int type : {5, 6, 8}) {
    SCOPED_TRACE(type);
    load({{type, 1, image_record(type, 1, width, height, 1, "", stream)}});
    decode(type);
    EXPECT_EQ(rows_of(image(type, 0)), picture);
  }
}

TEST_F(Decoders, AGroup4StreamEndedEarlyGivesTheFullImageWithWhiteRows) {
  // Wide enough that the stream is shorter than raw bits of the image would be.
  const std::vector<std::string> picture = {"#..........##....#...........##...#.....",
                                            ".#.#.#.#.#.#..........#.#.#.#.#.........",
                                            "########################################"};
  const int width = 40, height = static_cast<int>(picture.size());
  const Bytes stream = group4_of(picture);
  constexpr int kMissingRows = 20;
  std::vector<std::string> expected = picture;
  // The rows the stream does not hold come out white, so 3 rows that were coded plus 20 missing
  // give 23 rows.
  expected.resize(height + kMissingRows, std::string(width, '.'));
  for (int type : {5, 6, 8}) {
    SCOPED_TRACE(type);
    // The header says more rows than the stream holds before its end-of-block code.
    load({{type, 1, image_record(type, 1, width, height + kMissingRows, 1, "", stream)}});
    decode(type);
    EXPECT_EQ(rows_of(image(type, 0)), expected);
    EXPECT_EQ(state().last_error_message.view(), kSentinel);
  }
}

TEST_F(Decoders, BilevelMessagesAndOutcomes) {
  const Bytes four = {'\xff', '\x00', '\x0f', '\xf0'};
  const std::string wider = "Most probably image width or height should be bigger than currently set.";
  const std::string narrower = "Most probably image width or height should be smaller than currently set.";
  struct Case {
    const char* name;
    int type;
    std::string code;  // set on the record after loading
    Bytes data;
    // Every case below gives its own width, so this default is never used.
    std::string width = "16";
    std::string message;
    int expected_width;
  };
  // Vector and unknown codes refuse the record; over-long type-5 and type-8 raw data still decode
  // but leave a message, and short type-8 data is refused; a Group 4 failure gives a message in
  // type 8 only.
  const Case cases[] = {
      {"vector data", 5, "2", four, "16", "Error: Type-5 record Vectorized image data is not supported", 0},
      {"unknown code", 6, "3", four, "16", "Error: Type-6 record Unknown image data compression algorithm",
       0},
      {"a code with a blank", 5, " 0", four, "16",
       "Error: Type-5 record Unknown image data compression algorithm", 0},
      {"a code with two digits", 6, "00", four, "16",
       "Error: Type-6 record Unknown image data compression algorithm", 0},
      {"Type-8 vector data", 8, "2", four, "16",
       "Error: Type-8 record Vectorized image data is not supported", 0},
      {"Type-8 unknown code", 8, "9", four, "16",
       "Error: Type-8 record Unknown image data compression algorithm", 0},
      {"Type-5 data longer than its size", 5, "0", four + "x", "16",
       "Error: Type-5 byte array size larger than expected.\n" + wider, 16},
      {"Type-8 raw data longer than its size", 8, "0", four + "x", "16",
       "Error in record with IDC = 1\nType-8 binary data size larger than expected.\n" + wider, 16},
      {"Type-8 raw data shorter than its size", 8, "0", four.substr(0, 3), "16",
       "Error in record with IDC = 1\nType-8 binary data size smaller than expected.\n" + narrower, 0},
      {"Type-8 Group 4 data that does not decode", 8, "1", four, "16",
       "Error: failed to decode Type-8 record ANSI/EIA-538-1988 facsimile compression", 0},
      {"Type-6 Group 4 data that does not decode", 6, "1", four, "16", kSentinel, 0},
      {"a width that is not a number", 6, "0", four, "abc",
       "Error: Type-6 byte array size larger than expected.\n" + wider, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({{c.type, 1, image_record(c.type, 1, 16, 2, 0, "", c.data)},
          {c.type, 2, image_record(c.type, 2, 16, 2, 0, "", four)}});
    record(c.type, 0).set_text(c.type == 8 ? "SRT" : "CGA", c.code);
    record(c.type, 0).set_text("HLL", c.width);
    // A record the decoder refuses ends with width 0, not 5, which shows that its old bitmap was
    // cleared.
    record(c.type, 0).set_bitmap(Bitmap(5, 5));  // a refused record's image is cleared
    decode(c.type);
    EXPECT_EQ(state().last_error_message.view(), c.message);
    EXPECT_EQ(image(c.type, 0).width(), c.expected_width);
    EXPECT_EQ(image(c.type, 1).width(), 16) << "the next record is decoded all the same";
    EXPECT_EQ(state().of_type(c.type).images_decoded, 1);
  }
}

TEST_F(Decoders, Type8RawDataLongerThanItsSizeUsesTheFirstBytes) {
  // For 16 x 2 only the first four bytes are used, so the fifth byte, 0xff, changes nothing.
  load({{8, 1, signature(1, 0, 16, 2, Bytes{'\xff', '\x00', '\x0f', '\xf0', '\xff'})}});
  decode(8);
  EXPECT_EQ(rows_of(image(8, 0)), (std::vector<std::string>{"........########", "####........####"}));
}

// ---- Pixel formats -----------------------------------------------------------

TEST_F(Decoders, GrayImagesKeepOneBytePerPixelAndColourOnesThree) {
  const std::vector<uint8_t> gray = gradient(24, 16);
  const RgbImage colour = colour_pattern(24, 16);
  const size_t n = 24 * 16;
  // Three equal copies of the gray plane are used both as raw Type-10 data and as the JPEG 2000
  // input, so that both should come back as gray8.
  std::vector<uint8_t> gray_planes, colour_planes(3 * n);
  for (int c = 0; c < 3; ++c) gray_planes.insert(gray_planes.end(), gray.begin(), gray.end());
  for (size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) colour_planes[c * n + k] = colour.rgb[3 * k + c];
  std::vector<uint8_t> gray_jp2;
  ASSERT_EQ(encode_jpeg2000_image(gray_planes, 24, 16, gray_jp2, "jp2"), 0);
  const Bytes bits(2 * 16, '\x5a');
  struct Case {
    const char* name;
    int type;
    int code;
    std::string text;
    Bytes data;
    PixelFormat format;
  };
  const Case cases[] = {
      {"raw gray", 14, 0, "NONE", bytes_of(gray), PixelFormat::gray8},
      {"WSQ", 14, 0, "WSQ20", wsq_stream(gray, 24, 16), PixelFormat::gray8},
      {"gray JPEG", 14, 0, "JPEGB", test::encode_jpeg(colour, /*gray=*/true), PixelFormat::gray8},
      {"gray JPEG 2000", 14, 0, "JP2", bytes_of(gray_jp2), PixelFormat::gray8},
      {"raw bi-level", 5, 0, "", bits, PixelFormat::gray8},
      {"Group 4", 8, 1, "", group4_of(std::vector<std::string>(16, std::string(12, '#') + std::string(12, '.'))),
       PixelFormat::gray8},
      {"planar colour", 10, 0, "NONE", bytes_of(colour_planes), PixelFormat::rgb24},
      {"planar colour whose planes are equal", 10, 0, "NONE", bytes_of(gray_planes), PixelFormat::gray8},
      {"colour JPEG", 14, 0, "JPEGB", test::encode_jpeg(colour), PixelFormat::rgb24},
      {"colour PNG", 14, 0, "PNG", test::encode_png(colour), PixelFormat::rgb24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({{c.type, 1, image_record(c.type, 1, 24, 16, c.code, c.text, c.data)}});
    decode(c.type);
    const Bitmap& bitmap = image(c.type, 0);
    ASSERT_EQ(bitmap.width(), 24);
    ASSERT_EQ(bitmap.height(), 16);
    EXPECT_EQ(bitmap.format(), c.format);
    // A gray bitmap holds one byte per pixel, so 24 x 16 gives 384 bytes, and a colour bitmap
    // holds three per pixel, which gives 1152.
    EXPECT_EQ(bitmap.byte_size(), n * (c.format == PixelFormat::gray8 ? 1 : 3));
  }
}

// ---- The run -----------------------------------------------------------------

TEST_F(Decoders, ARunMarksItsTypeDecodedAndSkipsRecordsWithoutData) {
  // A Type-4 record no longer than its header has no data.
  const Bytes header_only = test::binary_record(Bytes(10, '\x01'), "");
  load({{4, 1, header_only}, {4, 2, fingerprint(4, 2, 1, 1, 0, "x")}});
  // The preset 2 x 2 bitmap shows whether a record without data is left alone.
  record(4, 0).set_bitmap(Bitmap(2, 2));
  decode(4);
  EXPECT_EQ(image(4, 0).width(), 2) << "a record without data keeps its bitmap";
  EXPECT_EQ(image(4, 1).width(), 1);
  EXPECT_EQ(state().of_type(4).images_decoded, 1);

  // decode asserts that the call returns true, and there is no Type-13 record in this transaction.
  decode(13);
  EXPECT_EQ(state().of_type(13).images_decoded, 1) << "also when the type has no record";
}

TEST_F(Decoders, Type99IsNeverDecoded) {
  load({{99, 1, test::tagged_record(99, {{2, "1"}, {999, "data"}})}});
  // decode asserts true, so a Type-99 run reports success although it decodes nothing and leaves
  // images_decoded at 0.
  decode(99);
  EXPECT_TRUE(image(99, 0).empty());
  EXPECT_EQ(state().of_type(99).images_decoded, 0);
}

TEST_F(Decoders, TypesWithoutADecoderAreNotDispatched) {
  for (int type : {0, 1, 2, 11, 12, 18, 21, 22, 23, 98, 100})
    EXPECT_FALSE(decode_images_of_type(type)) << type;
}

}  // namespace
}  // namespace plavex
