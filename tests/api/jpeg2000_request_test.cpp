// JPEG 2000 image requests: every kind of stream gives OpenJPEG's own
// samples, request after request, in one transaction and in a new one; and
// a request for an image of the size of the last hands out its block in
// the same place, allocating nothing.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plavex.h"
#include "support/exports.h"
#include "support/failing_allocator.h"
#include "support/jpeg2000_streams.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::jpeg2000_streams::component_fixture;

// A picture with smooth ramps, a sharp disc and fine texture, another in
// each component, of samples of `precision` bits.
std::vector<int> picture(int width, int height, int component, int precision) {
  const int top = (1 << precision) - 1;
  std::vector<int> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int dx = x - width / 3, dy = y - height / 2;
      const bool disc = dx * dx + dy * dy < width * height / 16;
      const int ramp = (x * 3 + y * 2 + component * 57) % 256;
      const int texture = (x * 7 + y * 13 + component * 5) % 11;
      const int level = disc ? 255 - ramp / 2 : (ramp + texture) % 256;
      samples.push_back(level * top / 255);
    }
  return samples;
}

struct stream_kind {
  const char* name;
  int components, precision, width, height;
  bool irreversible;
  int tile;  // 0: one tile of the image's size
};

// Consecutive kinds of one size: each request after the first writes over
// the block of the one before, gray over colour and colour over gray.
const stream_kind kKinds[] = {
    {"colour, irreversible, one tile", 3, 8, 96, 64, true, 0},
    {"gray, irreversible, one tile", 1, 8, 96, 64, true, 0},
    {"colour, reversible, one tile", 3, 8, 96, 64, false, 0},
    {"colour, irreversible, tiles of 32", 3, 8, 96, 64, true, 32},
    {"gray, reversible, tiles of 40", 1, 8, 96, 64, false, 40},
    {"colour of 16 bits, reversible, one tile", 3, 16, 70, 50, false, 0},
    {"gray of 16 bits, irreversible, one tile", 1, 16, 70, 50, true, 0},
    {"colour of 16 bits, irreversible, tiles of 24", 3, 16, 70, 50, true, 24},
    {"gray of 12 bits, reversible, tiles of 16", 1, 12, 70, 50, false, 16},
    // A tile larger than the image is decoded a tile at a time.
    {"colour, reversible, one tile larger than the image", 3, 8, 45, 30, false, 64},
};

bytes stream_of(const stream_kind& kind) {
  std::vector<component_fixture> components;
  for (int c = 0; c < kind.components; ++c)
    components.push_back({picture(kind.width, kind.height, c, kind.precision), kind.precision});
  return test::jpeg2000_streams::openjpeg_encode(
      components, kind.width, kind.height, kind.components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2,
      [&](opj_cparameters_t& p) {
        p.irreversible = kind.irreversible;
        p.tcp_rates[0] = kind.irreversible ? 8 : 0;
        p.tcp_mct = kind.components == 3;
        p.numresolution = 3;
        if (kind.tile > 0) {
          p.tile_size_on = OPJ_TRUE;
          p.cp_tdx = p.cp_tdy = kind.tile;
        }
      });
}

// OpenJPEG's own decode of the stream as the block a request hands out:
// the red, green and blue planes (gray in all three) of 8-bit levels, the
// top bits of deeper samples, then one 0 byte.
bytes openjpeg_block(const bytes& stream, int precision) {
  const auto components = test::jpeg2000_streams::openjpeg_decode(stream, OPJ_CODEC_JP2);
  bytes block;
  for (int p = 0; p < 3 && !components.empty(); ++p)
    for (const int sample : components[components.size() == 1 ? 0 : p])
      block.push_back(std::uint8_t(sample >> (precision - 8)));
  block.push_back(0);
  return block;
}

struct request {
  int32_t result = 0, width = 0, height = 0;
  const std::uint8_t* pixels = nullptr;
  bytes block;
  long long allocations = 0;  // the request's own
};

request request_image(int32_t idc) {
  request r;
  std::uint8_t* pixels = nullptr;
  test::stop_failing_allocations();  // counts from here
  r.result = CreateImageFromRecordBinaryField(10, idc, &r.width, &r.height, &pixels);
  r.allocations = test::allocations_asked();
  r.pixels = pixels;
  if (r.result == 1) r.block.assign(pixels, pixels + 3 * std::size_t(r.width) * r.height + 1);
  return r;
}

// A new transaction holding the stream as a Type-10 "JP2" record, inserted
// as it is, without the size probe; its IDC, -1 when it was not made.
int32_t new_transaction_with(const bytes& stream) {
  if (CreateNewNISTFile() != 1) return -1;
  SetPlavexTryToDecodeBinaryField(0);
  const int32_t idc =
      InsertRecordBinaryFieldFromMemory(10, -1, stream.data(), int32_t(stream.size()), "JP2", -1, 0, 0);
  return ReadNumberOfRecords(10) == 1 ? idc : -1;
}

class Jpeg2000Requests : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

TEST_F(Jpeg2000Requests, EveryStreamGivesOpenJpegsOwnSamplesInEveryRequest) {
  for (const stream_kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const bytes stream = stream_of(kind);
    ASSERT_FALSE(stream.empty());
    const bytes expected = openjpeg_block(stream, kind.precision);
    ASSERT_EQ(expected.size(), 3 * std::size_t(kind.width) * kind.height + 1);

    const int32_t idc = new_transaction_with(stream);
    ASSERT_GE(idc, 0) << test::last_error();
    const request first = request_image(idc);
    ASSERT_EQ(first.result, 1) << test::last_error();
    EXPECT_EQ(first.width, kind.width);
    EXPECT_EQ(first.height, kind.height);
    EXPECT_TRUE(first.block == expected);
    // The same record again, its image decoded already.
    const request again = request_image(idc);
    ASSERT_EQ(again.result, 1);
    EXPECT_TRUE(again.block == expected);
    // The stream in a new transaction is decoded anew.
    const int32_t new_idc = new_transaction_with(stream);
    ASSERT_GE(new_idc, 0);
    const request anew = request_image(new_idc);
    ASSERT_EQ(anew.result, 1) << test::last_error();
    EXPECT_TRUE(anew.block == expected);
  }
}

TEST_F(Jpeg2000Requests, ARequestForAnImageOfTheSizeOfTheLastAllocatesNothing) {
  const bytes colour = stream_of(kKinds[0]), gray = stream_of(kKinds[1]);
  const int32_t idc = new_transaction_with(colour);
  ASSERT_GE(idc, 0);
  const request first = request_image(idc);
  ASSERT_EQ(first.result, 1);

  const request again = request_image(idc);
  ASSERT_EQ(again.result, 1);
  EXPECT_EQ(again.allocations, 0);
  EXPECT_EQ(again.pixels, first.pixels);
  EXPECT_TRUE(again.block == first.block);

  // Gray of the same size in a new transaction writes over the same block.
  const int32_t gray_idc = new_transaction_with(gray);
  ASSERT_GE(gray_idc, 0);
  const request other = request_image(gray_idc);
  ASSERT_EQ(other.result, 1);
  EXPECT_EQ(other.pixels, first.pixels);
  EXPECT_TRUE(other.block == openjpeg_block(gray, 8));
}

}  // namespace
}  // namespace plavex
