// The JPEG and PNG readers when memory runs out: every allocation from the
// N-th of a call on fails, or the N-th alone (libjpeg's, libpng's and zlib's
// among them). For each N the call runs in a child process: it gives what it
// gives with plenty of memory or raises std::bad_alloc, never the answer of a
// stream that does not decode, and it leaves no byte allocated behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/image_codecs.h"
#include "platform/bitmap.h"
#include "platform/jpeg_reader.h"
#include "platform/png_reader.h"
#include "support/child_process.h"
#include "support/failing_allocator.h"

namespace plavex {
namespace {

using test::Failing;

// What a call gives: whether it read the stream, the size it read, and a
// hash of the image or the peak. Plain values, so that answering allocates
// nothing.
struct Answer {
  bool read = false;
  int width = 0;
  int height = 0;
  uint64_t value = 0;
};

std::string answer_text(const Answer& answer) {
  if (!answer.read) return "not read";
  return std::to_string(answer.width) + "x" + std::to_string(answer.height) + " " + std::to_string(answer.value);
}

Answer image_answer(bool read, const Bitmap& image) {
  uint64_t hash = 14695981039346656037ULL;
  for (const uint8_t byte : image.data()) hash = (hash ^ byte) * 1099511628211ULL;
  return {read, image.width(), image.height(), hash};
}

Answer peak_answer(uint64_t peak) { return {peak > 0, 0, 0, peak}; }

struct ReaderCall {
  const char* name;
  Answer (*run)(std::span<const uint8_t> data);
  bool png;  // reads the PNG stream, else the JPEG one
};

void PrintTo(const ReaderCall& call, std::ostream* out) { *out << call.name; }

const ReaderCall kCalls[] = {
    {"ReadJpeg",
     [](std::span<const uint8_t> data) {
       Bitmap image;
       return image_answer(read_jpeg(data, image), image);
     },
     false},
    {"JpegPeak", [](std::span<const uint8_t> data) { return peak_answer(jpeg_decode_peak(data)); }, false},
    {"ProbeJpeg",
     [](std::span<const uint8_t> data) {
       Answer answer;
       answer.read = probe_jpeg_size(data, answer.width, answer.height);
       return answer;
     },
     false},
    {"ReadPng",
     [](std::span<const uint8_t> data) {
       Bitmap image;
       return image_answer(read_png(data, image), image);
     },
     true},
    {"PngPeak", [](std::span<const uint8_t> data) { return peak_answer(png_decode_peak(data)); }, true},
    {"ProbePng",
     [](std::span<const uint8_t> data) {
       Answer answer;
       answer.read = probe_png_size(data, answer.width, answer.height);
       return answer;
     },
     true},
};

// A colour pattern of 12 x 10 pixels.
test::RgbImage pattern() {
  test::RgbImage image{12, 10, {}};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) image.rgb.push_back(static_cast<uint8_t>(x * 19 + y * 7 + c * 80));
  return image;
}

// The call's answer, "out of memory" for std::bad_alloc; in `asked` the
// allocations it asked for, in `kept` the heap bytes it left behind.
std::string call_with(const ReaderCall& call, std::span<const uint8_t> data, long long granted, Failing failing,
                      long long& asked, long& kept) {
  const long before = test::heap_bytes_in_use();
  Answer answer;
  bool out_of_memory = false;
  if (granted < 0)
    test::stop_failing_allocations();
  else
    test::fail_allocations_after(granted, failing);
  try {
    answer = call.run(data);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  asked = test::allocations_asked();
  test::stop_failing_allocations();
  kept = test::heap_bytes_in_use() - before;
  return out_of_memory ? "out of memory" : answer_text(answer);
}

class ReaderAllocationFailure : public testing::TestWithParam<std::tuple<ReaderCall, Failing>> {};

TEST_P(ReaderAllocationFailure, TheCallAnswersOrRaisesBadAllocAndKeepsNothing) {
  const auto& [call, failing] = GetParam();
  const std::string stream = call.png ? test::encode_png(pattern()) : test::encode_jpeg(pattern());
  ASSERT_FALSE(stream.empty());
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());

  // Every run is a child of one child that has made the call once, so that
  // what a first use keeps for good is not counted as kept.
  const std::string failures = test::run_in_child([&] {
    long long asked = 0;
    long kept = 0;
    call.run(data);
    const std::string plenty = call_with(call, data, -1, failing, asked, kept);
    if (plenty == "not read" || asked == 0)
      return "with plenty of memory: " + plenty + ", " + std::to_string(asked) + " allocations\n";
    std::string failures;
    int refused = 0;
    for (long long granted = 0; granted <= asked; ++granted) {
      const std::string outcome = test::run_in_child([&]() -> std::string {
        long long run_asked = 0;
        long run_kept = 0;
        const std::string answer = call_with(call, data, granted, failing, run_asked, run_kept);
        if (run_kept == 0 && answer == plenty) return "done";
        if (run_kept == 0 && answer == "out of memory") return "refused";
        return "answered " + answer + " for " + plenty + ", kept " + std::to_string(run_kept) + " bytes";
      });
      refused += outcome == "refused";
      if (outcome != "done" && outcome != "refused")
        failures += std::to_string(granted) + " allocations granted: " + outcome + "\n";
    }
    return refused > 0 ? failures : failures + "no run was refused\n";
  });
  EXPECT_EQ(failures, "");
}

INSTANTIATE_TEST_SUITE_P(JpegAndPng, ReaderAllocationFailure,
                         testing::Combine(testing::ValuesIn(kCalls),
                                          testing::Values(Failing::every_later, Failing::next_only)),
                         [](const testing::TestParamInfo<ReaderAllocationFailure::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  test::test_name_of(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace plavex
