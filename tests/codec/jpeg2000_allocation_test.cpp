// The JPEG 2000 bridge when memory runs out: each allocation of a call is
// made to fail in turn (that one alone, or it and every one after it), each
// run in a child process. The call must throw std::bad_alloc and leave its
// output as it was, or give exactly what it gives with memory to spare;
// then, memory back, the same call in the same process must give exactly
// that again; no run may end the process, but for those that fail an
// allocation OpenJPEG's encoder does not check (may_end_inside_openjpeg);
// and under the sanitizers no run that fails one allocation may leave a
// block that nothing reaches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "codec/jpeg2000_openjpeg.h"
#include "support/child_process.h"
// Each run is checked for leaks.
#define PLAVEX_CHECKS_LEAKS
#include "support/failing_allocator.h"
#include "support/jpeg2000_streams.h"
#include "support/sanitizers.h"

#if PLAVEX_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::jpeg2000_streams::component_fixture;
using test::jpeg2000_streams::openjpeg_encode;

constexpr char kOutOfMemory[] = "out of memory, output untouched";

// Whether the process holds blocks that nothing reaches, as LeakSanitizer
// finds them (it reports them on the error stream). A child ends without
// the check LeakSanitizer makes at exit, so each run makes its own.
bool leaked() {
#if PLAVEX_ADDRESS_SANITIZER
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

// Which allocations of a call fail: from after `granted` on (none when
// negative), that one alone or every one; and how many the call asked for.
struct failing_window {
  long long granted = -1;
  test::Failing failing = test::Failing::every_later;
  long long asked = 0;
};

// Fails the allocations of the window while it lives, so that only the
// bridge's own meet it.
class failing_allocations {
 public:
  explicit failing_allocations(failing_window& window) : window_(window) {
    if (window.granted < 0)
      test::stop_failing_allocations();
    else
      test::fail_allocations_after(window.granted, window.failing);
  }
  ~failing_allocations() {
    window_.asked = test::allocations_asked();
    test::stop_failing_allocations();
  }
  failing_allocations(const failing_allocations&) = delete;
  failing_allocations& operator=(const failing_allocations&) = delete;

 private:
  failing_window& window_;
};

// A call of the bridge on outputs made before its window opens: what it
// gave, or kOutOfMemory when it threw std::bad_alloc and left them as they
// were.
using bridge_call = std::function<std::string(failing_window&)>;

std::string described(const jpeg2000::decoded_image& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height) + " x " + std::to_string(image.channels) +
         ": " + std::string(image.pixels.begin(), image.pixels.end());
}

bridge_call decode_of(const bytes& stream, jpeg2000::stream_format format) {
  return [stream, format](failing_window& window) -> std::string {
    jpeg2000::decoded_image out;
    out.width = 7;
    out.pixels = {1, 2, 3};
    const std::string before = described(out);
    bool decoded = false;
    try {
      const failing_allocations failing(window);
      decoded = jpeg2000::decode(stream, format, out);
    } catch (const std::bad_alloc&) {
      return described(out) == before ? kOutOfMemory : "out of memory, output changed";
    }
    return decoded ? described(out) : "does not decode";
  };
}

bridge_call peak_of(const bytes& stream) {
  return [stream](failing_window& window) -> std::string {
    std::uint64_t peak = 0;
    try {
      const failing_allocations failing(window);
      peak = jpeg2000::decode_peak(stream, jpeg2000::stream_format::jp2);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    return std::to_string(peak);
  };
}

// The converter's planar bridge, whose planes stay with it between calls.
bridge_call planes_of(const bytes& stream) {
  return [stream](failing_window& window) -> std::string {
    unsigned char* pixels = nullptr;
    int width = -1, height = -1, status = 0;
    try {
      const failing_allocations failing(window);
      status = decode_jpeg2000_image(stream.data(), int(stream.size()), &pixels, &width, &height, "jp2");
    } catch (const std::bad_alloc&) {
      return pixels == nullptr && width == -1 && height == -1 ? kOutOfMemory : "out of memory, output changed";
    }
    if (status != 0) return "does not decode";
    const std::string planes(pixels, pixels + 3 * std::size_t(width) * height);
    release_jpeg2000_planes(pixels);
    return std::to_string(width) + " x " + std::to_string(height) + ": " + planes;
  };
}

bridge_call encode_of(int width, int height, const char* format) {
  bytes planes(3 * std::size_t(width) * height);
  for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = std::uint8_t(i * 37 % 251);
  return [planes, width, height, format](failing_window& window) -> std::string {
    bytes out = {9};
    int status = 0;
    try {
      const failing_allocations failing(window);
      status = encode_jpeg2000_image(planes, width, height, out, format);
    } catch (const std::bad_alloc&) {
      return out == bytes{9} ? kOutOfMemory : "out of memory, output changed";
    }
    return std::to_string(status) + ": " + std::string(out.begin(), out.end());
  };
}

std::vector<int> ramp(int count, int seed) {
  std::vector<int> v(count);
  for (int i = 0; i < count; ++i) v[i] = (i * 7 + seed) % 256;
  return v;
}

bytes rgb(int width, int height, const test::jpeg2000_streams::tweak& change = {}) {
  const int n = width * height;
  return openjpeg_encode({{ramp(n, 0)}, {ramp(n, 90)}, {ramp(n, 170)}}, width, height, OPJ_CLRSPC_SRGB,
                         OPJ_CODEC_JP2, change);
}

// 40 x 30 in six tiles of 16 x 16.
bytes rgb_in_six_tiles() {
  return rgb(40, 30, [](opj_cparameters_t& p) {
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = p.cp_tdy = 16;
  });
}

// Lossy, with a colour transform and six resolutions, as the encoder makes
// a record's image of 64 x 48.
bytes record_colour_jp2() {
  bytes jp2, planes(64 * 48 * 3);
  for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = std::uint8_t(i * 7 % 251);
  encode_jpeg2000_image(planes, 64, 48, jp2, "jp2");
  return jp2;
}

bytes palette_image(int width, int height) {
  std::vector<test::jpeg2000_streams::colour> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({std::uint8_t(i * 16), std::uint8_t(255 - i), std::uint8_t(i * 5)});
  std::vector<int> indices(std::size_t(width) * height);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = int(i % 16);
  const bytes j2k = openjpeg_encode({{indices}}, width, height, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K);
  return test::jpeg2000_streams::jp2_around(j2k, width, height, 1, 16,
                                            test::jpeg2000_streams::palette_boxes(colours));
}

struct sweep_case {
  const char* name;
  std::function<bridge_call()> make;  // made in the test, not at start-up
  // OpenJPEG 2.5's encoder writes through allocations it does not check
  // (the tag trees of a precinct, its tier-1 coder) and frees its list of
  // procedures twice when the list could not grow: a run that fails one of
  // those ends the process inside OpenJPEG, before the bridge can see it.
  // It also loses its tier-1 coder when its thread's storage cannot grow
  // to hold it: such a run leaks inside OpenJPEG.
  bool may_end_inside_openjpeg = false;
};

void PrintTo(const sweep_case& c, std::ostream* os) { *os << c.name; }

const sweep_case kCases[] = {
    {"GrayJp2",
     [] {
       return decode_of(openjpeg_encode({{ramp(19 * 7, 3)}}, 19, 7, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2),
                        jpeg2000::stream_format::jp2);
     }},
    {"GrayCodeStream",
     [] {
       return decode_of(openjpeg_encode({{ramp(19 * 7, 3)}}, 19, 7, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K),
                        jpeg2000::stream_format::codestream);
     }},
    {"ColourJp2", [] { return decode_of(record_colour_jp2(), jpeg2000::stream_format::jp2); }},
    // The irreversible wavelet takes its buffer apart from the reversible's.
    {"IrreversibleColourJp2",
     [] {
       return decode_of(rgb(24, 16,
                            [](opj_cparameters_t& p) {
                              p.irreversible = 1;
                              p.numresolution = 3;
                            }),
                        jpeg2000::stream_format::jp2);
     }},
    {"PaletteJp2", [] { return decode_of(palette_image(24, 16), jpeg2000::stream_format::jp2); }},
    // Every component is decoded with its tile; the last two are dropped.
    {"FiveComponentJp2",
     [] {
       const int n = 24 * 16;
       return decode_of(openjpeg_encode({{ramp(n, 0)}, {ramp(n, 90)}, {ramp(n, 170)}, {ramp(n, 30)}, {ramp(n, 200)}},
                                        24, 16, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2),
                        jpeg2000::stream_format::jp2);
     }},
    {"ColourJp2InSixTiles",
     [] {
       return decode_of(rgb_in_six_tiles(),
                        jpeg2000::stream_format::jp2);
     }},
    {"PeakOfColourJp2InSixTiles",
     [] {
       return peak_of(rgb_in_six_tiles());
     }},
    {"PlanesOfColourJp2", [] { return planes_of(rgb(24, 16)); }},
    {"EncodeJp2", [] { return encode_of(24, 16, "jp2"); }, true},
};

class Jpeg2000Allocation : public testing::TestWithParam<std::tuple<sweep_case, test::Failing>> {};

// Out of line, so that no register or stack slot of the caller keeps the
// blocks' addresses. Several, so that a copy of one address left behind
// somewhere the check scans cannot hide them all.
[[gnu::noinline]] void lose_blocks() {
  for (int i = 0; i < 16; ++i) {
    void* volatile block = std::malloc(4096);
    std::memset(block, 1, 16);
    block = nullptr;
  }
}

// Writes over the stack where the calls that lost the blocks ran: the leak
// check scans the frames of the calls it is made from, and a copy of an
// address left in one of them would keep its block reachable.
[[gnu::noinline]] void scrub_stack() {
  volatile char room[64 << 10];
  for (size_t i = 0; i < sizeof room; ++i) room[i] = 0;
}

// The runs' leak check sees a lost block: it is not switched off
// (ASAN_OPTIONS=detect_leaks=0).
TEST(Jpeg2000AllocationLeakCheck, SeesABlockThatNothingReaches) {
  if (!test::kAddressSanitizer) GTEST_SKIP() << "without the sanitizers the runs make no leak check";
  const std::string lost = test::run_in_child([] {
    lose_blocks();
    scrub_stack();
    return std::string(leaked() ? "seen" : "not seen");
  });
  EXPECT_EQ(lost, "seen");
}

// OpenJPEG starts the worker threads OPJ_NUM_THREADS asks for as it makes a
// codec. Ours then decodes on the caller's thread all the same: nothing of
// the decode is allocated on another thread, where a failed allocation
// would end the process and set an errno that is not the caller's.
TEST(Jpeg2000Threads, ACodecDecodesOnTheCallersThreadWhateverOpjNumThreadsSays) {
  const bytes stream = rgb_in_six_tiles();
  const std::string elsewhere = test::run_in_child([&] {
    setenv("OPJ_NUM_THREADS", "4", 1);
    jpeg2000::openjpeg_errors errors;
    const jpeg2000::codec_ptr codec = jpeg2000::make_codec(jpeg2000::stream_format::jp2, true, errors);
    jpeg2000::input_view in{stream};
    const jpeg2000::stream_ptr input = jpeg2000::input_stream(in);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!codec || !input || !opj_setup_decoder(codec.get(), &parameters)) return std::string("no codec");
    test::count_allocations_elsewhere();
    opj_image_t* header = nullptr;
    const bool read = opj_read_header(input.get(), codec.get(), &header);
    const jpeg2000::image_ptr image(header);
    if (!read || !opj_decode(codec.get(), input.get(), image.get()) || !opj_end_decompress(codec.get(), input.get()))
      return std::string("does not decode");
    return std::to_string(test::allocations_asked_elsewhere()) + " allocations on other threads";
  });
  EXPECT_EQ(elsewhere, "0 allocations on other threads");
}

TEST_P(Jpeg2000Allocation, TheCallGivesItsResultOrThrowsWithItsOutputUntouched) {
  const auto& [c, failing] = GetParam();
  const bridge_call call = c.make();
  // What the call gives, and how many allocations it asks for, in a process
  // where it is the first (as in every run below).
  const std::string plenty = test::run_in_child([&] {
    failing_window window;
    const std::string result = call(window);
    return std::to_string(window.asked) + "\n" + result;
  });
  const std::size_t line_end = plenty.find('\n');
  ASSERT_NE(line_end, std::string::npos) << plenty;
  const long long asked = std::stoll(plenty.substr(0, line_end));
  const std::string result = plenty.substr(line_end + 1);
  ASSERT_GT(asked, 0);
  ASSERT_NE(result, kOutOfMemory);
  ASSERT_NE(result, "does not decode");

  std::string failures;
  int threw = 0, ended = 0;
  for (long long granted = 0; granted <= asked; ++granted) {
    const std::string outcome = test::run_in_child([&] {
      // Such a run ends at once, without the sanitizer's slow report.
      if (c.may_end_inside_openjpeg) std::signal(SIGSEGV, [](int) { _exit(3); });
      failing_window window{granted, failing};
      const std::string first = call(window);
      failing_window plenty_window;
      if (first != kOutOfMemory && first != result) return "gave " + first.substr(0, 60);
      if (call(plenty_window) != result) return std::string("with memory back, gave another result");
      // A leak check costs more than the run: those failing one allocation
      // reach every path out of a failed allocation, and are checked.
      if (failing == test::Failing::next_only && leaked()) return std::string("leaked");
      return std::string(first == kOutOfMemory ? "threw" : "done");
    });
    const bool ended_the_process = outcome.rfind("killed by", 0) == 0 || outcome.rfind("exited with", 0) == 0;
    if (outcome == "threw")
      ++threw;
    else if ((ended_the_process || outcome == "leaked") && c.may_end_inside_openjpeg)
      ++ended;
    else if (outcome != "done")
      failures += std::to_string(granted) + " granted: " + outcome + "\n";
  }
  EXPECT_EQ(failures, "");
  EXPECT_GT(threw, 0) << "with no allocation granted the call cannot work";
  if (ended > 0)
    std::printf("[ note ] %d of %lld runs ended the process or leaked inside OpenJPEG's encoder\n", ended, asked + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Jpeg2000Allocation,
    testing::Combine(testing::ValuesIn(kCases), testing::Values(test::Failing::next_only, test::Failing::every_later)),
    [](const testing::TestParamInfo<Jpeg2000Allocation::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == test::Failing::next_only ? "FailingOneAllocation" : "FailingFromOneOn");
    });

}  // namespace
}  // namespace plavex

