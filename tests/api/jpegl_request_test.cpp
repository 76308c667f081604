// Lossless JPEG through the image requests: NIST's own records decode to
// its reference decoder's images, and a stream whose frame is lossless
// takes the lossless decoder whatever the record's compression says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_codecs.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/lossless_jpeg.h"

namespace plavex {
namespace {

using test::Bytes;

// The two bytes of the SOF3 frame marker, searched for in an encoded stream so that its declared
// size can be patched.
constexpr uint8_t kSof3[] = {0xFF, 0xC3};

// Unlike the block read in the other tests, planes holds 3 * width * height bytes with no trailing
// zero.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> planes;  // red, green, blue
};

// 1 and the image, or 0.
int32_t request(int type, int idc, Image& image) {
  // Starting at null means a success that hands out no pixels copies nothing.
  uint8_t* pixels = nullptr;
  const int32_t answer = CreateImageFromRecordBinaryField(type, idc, &image.width, &image.height, &pixels);
  // An empty 0 x 0 result copies no bytes and leaves planes empty.
  if (answer == 1 && pixels != nullptr)
    image.planes.assign(pixels, pixels + 3 * std::size_t(image.width) * std::size_t(image.height));
  return answer;
}

// Interleaved gray or RGB pixels as the request's planes.
std::vector<uint8_t> planes_of(const std::vector<uint8_t>& pixels, int channels) {
  // For interleaved RGB {r0, g0, b0, r1, g1, b1}, n is 2 and the planes come out as {r0, r1, g0,
  // g1, b0, b1}; a gray pixel is repeated in all three planes.
  const std::size_t n = pixels.size() / channels;
  std::vector<uint8_t> planes(3 * n);
  for (std::size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) planes[c * n + k] = pixels[k * channels + (channels == 1 ? 0 : c)];
  return planes;
}

TEST(LosslessJpegRequests, NistsRecordsEqualTheReferenceDecodersImages) {
  SetPlavexErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(test::testdata("ansi/type-10-14-17-piv-index-iris.an2").c_str()), 1);
  for (const int idc : {3, 4}) {
    SCOPED_TRACE("Type-14 IDC " + std::to_string(idc));
    // This confirms that the record really declares JPEGL, so the lossless path is the one being
    // compared.
    ASSERT_EQ(test::field_text(14, idc, 11), "JPEGL");
    const test::PnmImage expected =
        test::read_pnm_file(test::testdata("jpegl/nist_piv_t14_idc" + std::to_string(idc) + ".pgm"));
    ASSERT_FALSE(expected.pixels.empty());
    Image image;
    ASSERT_EQ(request(14, idc, image), 1);
    EXPECT_EQ(test::last_error(), "OK. No error");
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    // The reference PGM is gray, so it is widened to three equal planes before the comparison.
    EXPECT_TRUE(image.planes == planes_of(expected.pixels, 1)) << "samples differ from the reference decoder's";
  }
}

TEST(LosslessJpegRequests, TheFrameChoosesTheDecoderWhateverTheCompressionSays) {
  SetPlavexErrorReportMode(0);
  std::vector<uint8_t> rgb;
  // 21 * 11 * 3 = 693 bytes of k * 37 % 251; the gray image takes the first 231 of them.
  for (int k = 0; k < 21 * 11 * 3; ++k) rgb.push_back(static_cast<uint8_t>(k * 37 % 251));
  std::vector<uint8_t> gray(rgb.begin(), rgb.begin() + 21 * 11);
  const auto lossless = [](const std::vector<uint8_t>& pixels, int channels) {
    test::LosslessOptions options;
    options.predictor = 6;
    const std::vector<uint8_t> s = test::encode_lossless_jpeg(test::lossless_image_of(pixels, 21, 11, channels), options);
    return Bytes(s.begin(), s.end());
  };
  const Bytes gray_stream = lossless(gray, 1), colour_stream = lossless(rgb, 3);
  test::RgbImage pattern{21, 11, rgb};
  // Baseline JPEG is lossy, so the expected planes come from the test's own decode of the stream,
  // not from the pattern.
  const Bytes baseline = test::encode_jpeg(pattern);
  test::RgbImage baseline_decoded;
  ASSERT_TRUE(test::decode_jpeg(std::span(reinterpret_cast<const uint8_t*>(baseline.data()), baseline.size()),
                                baseline_decoded));

  struct Case {
    const char* what;
    int type;
    const char* name;
    // The numeric code is used where name is null; with a name, -1 is passed.
    int32_t code;
    const Bytes& data;
    std::vector<uint8_t> expected;  // planes
  } cases[] = {
      {"Type-4 code 3", 4, nullptr, 3, gray_stream, planes_of(gray, 1)},
      {"Type-4 code 2", 4, nullptr, 2, gray_stream, planes_of(gray, 1)},
      {"Type-7 code 2", 7, nullptr, 2, gray_stream, planes_of(gray, 1)},
      {"Type-14 JPEGL", 14, "JPEGL", -1, gray_stream, planes_of(gray, 1)},
      {"Type-14 JPEGB", 14, "JPEGB", -1, gray_stream, planes_of(gray, 1)},
      {"Type-10 JPEGB in colour", 10, "JPEGB", -1, colour_stream, planes_of(rgb, 3)},
      {"Type-17 JPEGL in colour", 17, "JPEGL", -1, colour_stream, planes_of(rgb, 3)},
      {"Type-10 JPEGL holding a baseline stream", 10, "JPEGL", -1, baseline, planes_of(baseline_decoded.rgb, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    SetPlavexTryToDecodeBinaryField(1);
    // Width and height are passed as 0, so the 21 x 11 the test expects must come from the
    // stream's own frame.
    const int32_t idc = InsertRecordBinaryFieldFromMemory(c.type, -1, reinterpret_cast<const uint8_t*>(c.data.data()),
                                                          static_cast<int32_t>(c.data.size()), c.name, c.code, 0, 0);
    ASSERT_GE(idc, 0) << test::last_error();
    Image image;
    ASSERT_EQ(request(c.type, idc, image), 1) << test::last_error();
    EXPECT_EQ(image.width, 21);
    EXPECT_EQ(image.height, 11);
    EXPECT_TRUE(image.planes == c.expected);
  }
}

TEST(LosslessJpegRequests, StreamsThatDoNotDecodeGiveTheEmptyImage) {
  SetPlavexErrorReportMode(0);
  const std::vector<uint8_t> gray(8 * 8, 50);
  test::LosslessOptions sof11;
  sof11.frame_marker = 0xCB;
  const std::vector<uint8_t> good = test::encode_lossless_jpeg(test::lossless_image_of(gray, 8, 8, 1));
  const std::vector<uint8_t> rgb(8 * 8 * 3, 50);
  std::vector<uint8_t> huge = test::encode_lossless_jpeg(test::lossless_image_of(rgb, 8, 8, 3));
  const std::size_t sof = std::search(huge.begin(), huge.end(), std::begin(kSof3), std::end(kSof3)) - huge.begin();
  // After the two marker bytes, the frame header has two length bytes and one precision byte, so
  // offsets 5 and 6 hold the height and 7 and 8 the width, big-endian, both set to 0xEA60.
  huge[sof + 5] = huge[sof + 7] = 0xEA;  // 60000 x 60000 x 3
  huge[sof + 6] = huge[sof + 8] = 0x60;
  const struct {
    const char* what;
    std::vector<uint8_t> stream;
  } cases[] = {
      {"arithmetic coding (SOF11)", test::encode_lossless_jpeg(test::lossless_image_of(gray, 8, 8, 1), sof11)},
      {"a frame of 60000 x 60000 x 3", huge},
      {"a stream cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    // The record is declared 8 x 8 whatever its stream's frame says.
    const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, c.stream.data(), static_cast<int32_t>(c.stream.size()),
                                                          "JPEGL", -1, 8, 8);
    ASSERT_GE(idc, 0);
    Image image;
    // A stream that cannot be decoded still gives result 1, with an empty image and no error
    // message.
    EXPECT_EQ(request(14, idc, image), 1);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(test::last_error(), "OK. No error");
  }
}

}  // namespace
}  // namespace plavex
