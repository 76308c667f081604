/*
 * Checks the bilevel unpackers, which expand packed 1-bit rows, padded to whole bytes, into one
 * gray byte per pixel (0 or 255), the Group 4 bridges that decode straight to gray, and the Type-8
 * packer that goes back. Type-6 and Type-8 map a set bit to opposite colors. The Type-8 mapping
 * can be changed through set_bilevel_polarity. Results come back as pointers to buffers the
 * library keeps, and a Type-8 pack leaves its size for get_type8_output_size to report, so each
 * test reads a result before its next call.
 */
#include "codec/bilevel.h"

#include "platform/image_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;
// The gray values the unpackers give: 0 for black, 255 for white.
constexpr std::uint8_t B = 0, W = 255;

// Copies n bytes of a returned buffer. A null result becomes an empty vector, so a comparison
// fails instead of reading through null.
bytes take(const std::uint8_t* p, std::size_t n) { return p ? bytes(p, p + n) : bytes{}; }

const std::uint8_t* unpack6(const bytes& d, int w, int h) { return unpack_type6_bits(d.data(), int(d.size()), w, h); }
const std::uint8_t* unpack8(const bytes& d, int w, int h) { return unpack_type8_bits(d.data(), int(d.size()), w, h); }
const std::uint8_t* g4_8(const bytes& d, int w, int h) { return decode_type8_g4(d.data(), int(d.size()), w, h); }
const std::uint8_t* g4_6(const bytes& d, int w, int h) { return decode_type6_g4(d.data(), int(d.size()), w, h); }

TEST(Bilevel, OneByteUnderEachPolarity) {
  const bytes data = {0xA5};
  // 0xA5 is 1010 0101. Type-6 turns each set bit into black (B W B W W B W B), and Type-8 gives
  // the exact inverse.
  EXPECT_EQ(take(unpack6(data, 8, 1), 8), (bytes{B, W, B, W, W, B, W, B}));
  EXPECT_EQ(take(unpack8(data, 8, 1), 8), (bytes{W, B, W, B, B, W, B, W}));
}

TEST(Bilevel, SetBitIsBlackForType6AndWhiteForType8) {
  const bytes data = {0xFF, 0x00, 0x0F, 0xF0};
  const bytes type6 = take(unpack6(data, 16, 2), 32);
  const bytes type8 = take(unpack8(data, 16, 2), 32);
  bytes expected;
  for (int i = 0; i < 8; ++i) expected.push_back(B);
  for (int i = 0; i < 8; ++i) expected.push_back(W);
  for (int i = 0; i < 4; ++i) expected.push_back(W);
  for (int i = 0; i < 8; ++i) expected.push_back(B);
  for (int i = 0; i < 4; ++i) expected.push_back(W);
  EXPECT_EQ(type6, expected);
  for (auto& p : expected) p = std::uint8_t(255 - p);
  EXPECT_EQ(type8, expected);
}

// Rows of ceil(W / 8) bytes: a width of 10 has 2 bytes per row, and the
// second row starts at byte 2, not at bit 10.
TEST(Bilevel, WidthsThatAreNotAMultipleOfEight) {
  // Width 10 packs 2 bytes per row. Row 0 (0x80 0x40) sets pixels 0 and 9 (bit 1 of the second
  // byte is 8 + 1). Row 1 (0x40 0x00) sets pixel 1. Row 2 (0xFF 0xC0) sets all ten.
  const bytes data = {0x80, 0x40, 0x40, 0x00, 0xFF, 0xC0};  // 10 x 3
  const std::uint8_t* t6 = unpack6(data, 10, 3);
  ASSERT_NE(t6, nullptr);
  // Type-6 output keeps the padded stride of 16 pixels per row, while the Type-8 checks below
  // index with the bare width of 10.
  const int pw = 16;
  auto black6 = [&](int x, int y) { return t6[y * pw + x] == B; };
  for (int x = 0; x < 10; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(black6(x, 0), x == 0 || x == 9);
    EXPECT_EQ(black6(x, 1), x == 1);
    EXPECT_TRUE(black6(x, 2));
  }
  const std::uint8_t* t8 = unpack8(data, 10, 3);
  ASSERT_NE(t8, nullptr);
  for (int x = 0; x < 10; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(t8[0 * 10 + x] == W, x == 0 || x == 9);
    EXPECT_EQ(t8[1 * 10 + x] == W, x == 1);
    EXPECT_EQ(t8[2 * 10 + x], W);
  }
}

TEST(Bilevel, ShortDataLeavesTheRestBlackAndLongDataIsCut) {
  const bytes one = {0x00};
  // A single byte fills only the first row of an 8 x 3 image. The other 16 pixels come out black
  // under both types, even though the polarities differ.
  const bytes t6 = take(unpack6(one, 8, 3), 24);
  EXPECT_EQ(bytes(t6.begin(), t6.begin() + 8), bytes(8, W));
  EXPECT_EQ(bytes(t6.begin() + 8, t6.end()), bytes(16, B));
  const bytes t8 = take(unpack8(bytes{0xFF}, 8, 3), 24);
  EXPECT_EQ(bytes(t8.begin(), t8.begin() + 8), bytes(8, W));
  EXPECT_EQ(bytes(t8.begin() + 8, t8.end()), bytes(16, B));

  // Four bytes for an 8 x 2 image: the last two are ignored.
  const bytes longer = {0xFF, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(take(unpack8(longer, 8, 2), 16), (bytes{W, W, W, W, W, W, W, W, B, B, B, B, B, B, B, B}));
}

TEST(Bilevel, SizesOutsideTheRangeGiveNoImageAndNoDiagnostic) {
  const bytes data(16, 0xFF);
  testing::internal::CaptureStderr();
  // Zero or negative sides, 65535 squared, and a width near INT_MAX all give null from all four
  // entry points, with nothing written to stderr.
  for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-8, 2}, {8, -1}, {65535, 65535}, {2147483647, 2}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    EXPECT_EQ(unpack6(data, w, h), nullptr);
    EXPECT_EQ(unpack8(data, w, h), nullptr);
    EXPECT_EQ(g4_8(data, w, h), nullptr);
    EXPECT_EQ(g4_6(data, w, h), nullptr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The limit counts pixels, not the bytes of rows padded to whole bytes: an
// image at the limit whose width is no multiple of 8 decodes.
TEST(Bilevel, AnImageAtTheLimitWhoseWidthIsNoMultipleOfEight) {
  // 2049 x 65504 = 134,217,696 pixels, within the limit. Padded to 2056 bits per row it would be
  // 134,676,224, past the limit. So the check must count pixels, not padded bits.
  const int width = 2049, height = 65504;  // 134,217,696 pixels; rows padded to 2056
  static_assert(std::uint64_t{2049} * 65504 <= kMaxImagePixels && std::uint64_t{2056} * 65504 > kMaxImagePixels);
  // (2049 + 7) / 8 = 257 bytes per row, all of them set bits.
  const bytes raw(std::size_t(width + 7) / 8 * height, 0xFF);
  const std::uint8_t* t6 = unpack6(raw, width, height);
  ASSERT_NE(t6, nullptr);
  // Type-6 is indexed with the padded stride 2056, and Type-8 with the width, as in the test of
  // widths that are no multiple of 8.
  EXPECT_EQ(t6[std::size_t(height - 1) * 2056 + width - 1], B);
  const std::uint8_t* t8 = unpack8(raw, width, height);
  ASSERT_NE(t8, nullptr);
  EXPECT_EQ(t8[std::size_t(height) * width - 1], W);
  // Every row white like the one above it is one bit; then end-of-block.
  bytes white_rows(height / 8, 0xFF);
  // 65504 / 8 = 8188 bytes of 1 bits, one V0 code per row. The 24 bits 0x00 0x10 0x01 are two
  // end-of-line codes, which end the block.
  white_rows.insert(white_rows.end(), {0x00, 0x10, 0x01});
  const std::uint8_t* g4 = g4_8(white_rows, width, height);
  ASSERT_NE(g4, nullptr);
  EXPECT_EQ(g4[std::size_t(height) * width - 1], W);
}

// The Type-6 pixels must be unchanged after two Type-8 unpacks, so the two types do not share a
// result buffer.
TEST(Bilevel, Type6ResultSurvivesType8Calls) {
  const std::uint8_t* t6 = unpack6(bytes{0xF0}, 8, 1);
  const bytes before = take(t6, 8);
  unpack8(bytes{0x0F}, 8, 1);
  unpack8(bytes{0x00, 0x01}, 16, 1);
  EXPECT_EQ(take(t6, 8), before);
}

TEST(Bilevel, PolaritySetterChangesType8Unpacking) {
  // With a first argument of 1, the set first bit of 0x80 becomes black. With 0 it is white again.
  // The test ends on 0, so later Type-8 checks see the mapping the other tests assume.
  set_bilevel_polarity(1, 0, 0, 1);
  EXPECT_EQ(take(unpack8(bytes{0x80}, 8, 1), 8), (bytes{B, W, W, W, W, W, W, W}));
  set_bilevel_polarity(0, 0, 0, 1);
  EXPECT_EQ(take(unpack8(bytes{0x80}, 8, 1), 8), (bytes{W, B, B, B, B, B, B, B}));
}

// For each width, random black and white pixels are packed to ceil(width / 8) bytes per row, and
// the reported output size must match. Unpacking must give the gray pixels back. Widths 1, 5, 10,
// 17 and 33 exercise the padding.
TEST(Bilevel, PackingIsTheInverseOfType8Unpacking) {
  std::mt19937 rng(3);
  for (int width : {1, 5, 8, 10, 17, 33}) {
    const int height = 4;
    bytes gray(std::size_t(width) * height);
    for (auto& p : gray) p = rng() % 2 ? W : B;
    bytes packed;
    ASSERT_EQ(pack_type8_bits(gray, width, height, packed), 1);
    EXPECT_EQ(packed.size(), std::size_t((width + 7) / 8 * height));
    EXPECT_EQ(get_type8_output_size(), std::int32_t(packed.size()));
    EXPECT_EQ(take(unpack8(packed, width, height), gray.size()), gray);
  }
}

// 10 pixels cannot cover 4 x 3 = 12, so both the packer and the Group 4 encoder return 0. The
// packer also empties its output, and the reported size drops to 0.
TEST(Bilevel, PackingRefusesPixelsThatDoNotCoverTheImage) {
  bytes packed = {1, 2, 3};
  EXPECT_EQ(pack_type8_bits(bytes(10, W), 4, 3, packed), 0);
  EXPECT_TRUE(packed.empty());
  EXPECT_EQ(get_type8_output_size(), 0);
  EXPECT_EQ(encode_type8_g4(bytes(10, W), 4, 3, packed), 0);
  EXPECT_EQ(get_type8_output_size(), 0);
}

// Only values above 128 set a bit: 128 stays clear, 129 and 255 are set, giving 0101 0000 = 0x50.
TEST(Bilevel, PixelAbove128IsASetBit) {
  bytes packed;
  ASSERT_EQ(pack_type8_bits(bytes{128, 129, 0, 255, 0, 0, 0, 0}, 8, 1, packed), 1);
  EXPECT_EQ(packed, bytes{0x50});
}

}  // namespace
}  // namespace plavex
