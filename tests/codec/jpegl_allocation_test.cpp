// Lossless JPEG decoding when memory runs out. For every N up to the
// allocations a decode asks for, it runs in a child process with the N+1-th
// allocation failing, either with every later one (memory is gone) or alone
// (a passing shortage). The child must live to tell: the decode raised
// std::bad_alloc and left its output untouched, or it gave exactly the image
// of a run that never failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "codec/jpegl/jpegl.h"
#include "support/child_process.h"
#include "support/failing_allocator.h"
#include "support/lossless_jpeg.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;

struct sweep_case {
  const char* name;
  bytes stream;
};

bytes reference_stream(const char* name) {
  const test::Bytes b = test::read_file(test::testdata(std::string("jpegl/") + name));
  return bytes(b.begin(), b.end());
}

// Colour components of other sampling factors in one interleaved scan.
bytes subsampled_stream() {
  test::LosslessImage image{9, 7, 12, {}};
  const int factors[3][2] = {{2, 2}, {1, 1}, {1, 2}};
  for (int c = 0; c < 3; ++c) image.components.push_back({c + 1, factors[c][0], factors[c][1], {}});
  for (auto& c : image.components)
    for (int k = 0; k < test::component_width(image, c) * test::component_height(image, c); ++k)
      c.samples.push_back(static_cast<uint16_t>((k * 397 + c.id * 1000) % 4096));
  test::LosslessOptions options;
  options.predictor = 4;
  options.interleaved = true;
  options.restart_interval = 3;
  return test::encode_lossless_jpeg(image, options);
}

std::vector<sweep_case> sweep_cases() {
  return {{"Fingerprint", reference_stream("finger_cmp00014_p4.jpl")},
          {"Colour", reference_stream("colour_5x3_p2.jpl")},
          {"Subsampled", subsampled_stream()}};
}

// The output a run starts with, so that a run that touched it shows.
jpegl::decoded_image untouched() {
  jpegl::decoded_image image;
  image.pixels = {0xA5, 0x5A};
  image.width = 7;
  return image;
}

std::string run_failing(const sweep_case& c, const bytes& expected, long long granted, test::Failing failing,
                        long long& asked) {
  const std::string text = test::run_in_child([&] {
    jpegl::decoded_image out = untouched();
    test::fail_allocations_after(granted, failing);
    std::string seen;
    try {
      seen = jpegl::decode(c.stream, out) ? "ok" : "failed";
    } catch (const std::bad_alloc&) {
      seen = "no_memory";
    }
    const long long n = test::allocations_asked();
    test::stop_failing_allocations();
    if (seen == "ok")
      seen += out.pixels == expected ? " identical" : " different";
    else
      seen += out.pixels == untouched().pixels && out.width == 7 ? " untouched" : " touched";
    return std::to_string(n) + " " + seen;
  });
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || text.find("killed") != std::string::npos) return text;
  asked = std::stoll(text.substr(0, space));
  return text.substr(space + 1);
}

struct sweep_param {
  std::size_t index;
  test::Failing failing;
};

class LosslessJpegAllocationSweep : public ::testing::TestWithParam<sweep_param> {};

TEST_P(LosslessJpegAllocationSweep, EveryRunGivesNoMemoryOrTheWholeImage) {
  const sweep_case c = sweep_cases().at(GetParam().index);
  jpegl::decoded_image plenty;
  ASSERT_TRUE(jpegl::decode(c.stream, plenty));
  long long needed = 0;
  ASSERT_EQ(run_failing(c, plenty.pixels, -1, GetParam().failing, needed), "ok identical");
  ASSERT_GT(needed, 0);

  std::map<std::string, int> outcomes;
  for (long long granted = 0; granted <= needed; ++granted) {
    long long asked = 0;
    const std::string seen = run_failing(c, plenty.pixels, granted, GetParam().failing, asked);
    ++outcomes[seen];
    EXPECT_TRUE(seen == "no_memory untouched" || seen == "ok identical") << "allocation " << granted + 1 << ": " << seen;
  }
  EXPECT_GE(outcomes["no_memory untouched"], 1);
  EXPECT_GE(outcomes["ok identical"], 1);
}

std::string param_name(const ::testing::TestParamInfo<sweep_param>& info) {
  return std::string(sweep_cases().at(info.param.index).name) + "_" + test::test_name_of(info.param.failing);
}

INSTANTIATE_TEST_SUITE_P(LosslessJpeg, LosslessJpegAllocationSweep,
                         ::testing::Values(sweep_param{0, test::Failing::every_later},
                                           sweep_param{0, test::Failing::next_only},
                                           sweep_param{1, test::Failing::every_later},
                                           sweep_param{1, test::Failing::next_only},
                                           sweep_param{2, test::Failing::every_later},
                                           sweep_param{2, test::Failing::next_only}),
                         param_name);

// A frame that claims more than the limit, or more samples than its data
// has bits, is refused before anything is allocated for it.
TEST(LosslessJpegAllocations, AHugeClaimIsRefusedBeforeAnyAllocation) {
  bytes stream = reference_stream("colour_5x3_p2.jpl");
  const bytes sof3 = {0xFF, 0xC3};
  const std::size_t sof = std::search(stream.begin(), stream.end(), sof3.begin(), sof3.end()) - stream.begin();
  for (const auto& [name, side] : {std::pair{"60000 x 60000 x 3", 60000}, std::pair{"11585 x 11585 x 3", 11585}}) {
    SCOPED_TRACE(name);
    stream[sof + 5] = stream[sof + 7] = static_cast<std::uint8_t>(side >> 8);
    stream[sof + 6] = stream[sof + 8] = static_cast<std::uint8_t>(side);
    jpegl::decoded_image image;
    test::stop_failing_allocations();
    EXPECT_FALSE(jpegl::decode(stream, image));
    EXPECT_EQ(test::allocations_asked(), 0);
  }
}

}  // namespace
}  // namespace plavex
