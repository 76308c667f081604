// Lossless JPEG decode time per pixel of 8-bit gray fingerprints, beside
// our WSQ and JPEG 2000 decodes of the same fingerprint, and the whole
// image request of a JPEGL record (decode and planar RGB export).
//
// The 832 x 768 fingerprint cmp00003 of the WSQ reference set is coded here
// with the tests' lossless encoder, in NIST's layout (predictor 1, and 6 in
// NIST's table class), losslessly with OpenJPEG, and read as NIST's own WSQ
// streams of it; NIST's lossless JPEG streams of a039 and cmp00001 are read
// as they are. The counter ns_per_pixel is the figure to compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "codec/jpegl/jpegl.h"
#include "codec/wsq/wsq.h"
#include "core/state.h"
#include "plavex.h"
#include "tests/support/jpeg2000_streams.h"
#include "tests/support/lossless_jpeg.h"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 832, kHeight = 768;  // cmp00003

bytes read(const std::string& relative) {
  std::ifstream in(std::string(PLAVEX_TESTDATA) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const bytes& fingerprint() {
  static const bytes raw = read("wsq/raw/cmp00003.raw");
  return raw;
}

bytes lossless_jpeg(int predictor, bool nist_table_class) {
  plavex::test::LosslessOptions options;
  options.predictor = predictor;
  options.nist_table_class = nist_table_class;
  return plavex::test::encode_lossless_jpeg(plavex::test::lossless_image_of(fingerprint(), kWidth, kHeight, 1), options);
}

bytes jpeg2000(bool lossless) {
  std::vector<int> samples(fingerprint().begin(), fingerprint().end());
  return plavex::test::jpeg2000_streams::openjpeg_encode(
      {{samples, 8}}, kWidth, kHeight, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2, [lossless](opj_cparameters_t& p) {
        p.numresolution = 6;
        if (!lossless) {
          p.irreversible = 1;
          p.tcp_rates[0] = 15;
        }
      });
}

void per_pixel(benchmark::State& state, double pixels, std::size_t stream_bytes) {
  state.counters["ns_per_pixel"] =
      benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bits_per_pixel"] = 8.0 * double(stream_bytes) / pixels;
}

void jpegl_decode(benchmark::State& state, const bytes& stream) {
  plavex::jpegl::decoded_image image;
  if (!plavex::jpegl::decode(stream, image)) {
    state.SkipWithError("does not decode");
    return;
  }
  for (auto _ : state) {
    plavex::jpegl::decoded_image decoded;
    plavex::jpegl::decode(stream, decoded);
    benchmark::DoNotOptimize(decoded.pixels.data());
  }
  per_pixel(state, double(image.width) * image.height, stream.size());
}

void wsq_decode(benchmark::State& state, const bytes& stream) {
  for (auto _ : state) {
    plavex::wsq::decoded_image decoded;
    if (plavex::wsq::wsq_decode_mem(decoded, stream) != 0) state.SkipWithError("does not decode");
    benchmark::DoNotOptimize(decoded.pixels.data());
  }
  per_pixel(state, double(kWidth) * kHeight, stream.size());
}

void jpeg2000_decode(benchmark::State& state, const bytes& stream) {
  for (auto _ : state) {
    plavex::jpeg2000::decoded_image decoded;
    if (!plavex::jpeg2000::decode(stream, plavex::jpeg2000::stream_format::jp2, decoded))
      state.SkipWithError("does not decode");
    benchmark::DoNotOptimize(decoded.pixels.data());
  }
  per_pixel(state, double(kWidth) * kHeight, stream.size());
}

// The image request of a Type-14 JPEGL record, decoded anew each time.
void jpegl_request(benchmark::State& state, const bytes& stream) {
  SetPlavexErrorReportMode(0);
  SetPlavexTryToDecodeBinaryField(1);
  CreateNewNISTFile();
  const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, stream.data(), static_cast<int32_t>(stream.size()),
                                                        "JPEGL", -1, 0, 0);
  for (auto _ : state) {
    plavex::state().of_type(14).images_decoded = 0;
    int32_t width = 0, height = 0;
    uint8_t* planes = nullptr;
    if (CreateImageFromRecordBinaryField(14, idc, &width, &height, &planes) != 1 || width != kWidth)
      state.SkipWithError("no image");
    benchmark::DoNotOptimize(planes);
  }
  per_pixel(state, double(kWidth) * kHeight, stream.size());
}

}  // namespace

int main(int argc, char** argv) {
  static const bytes p1 = lossless_jpeg(1, false), p6 = lossless_jpeg(6, true);
  static const bytes a039 = read("jpegl/finger_a039_p1.jpl"), cmp00001 = read("jpegl/finger_cmp00001_p2.jpl");
  static const bytes wsq075 = read("wsq/ref075/cmp00003.wsq"), wsq225 = read("wsq/ref225/cmp00003.wsq");
  static const bytes jp2_lossless = jpeg2000(true), jp2_lossy = jpeg2000(false);
  benchmark::RegisterBenchmark("jpegl_decode/cmp00003_832x768_p1", jpegl_decode, p1);
  benchmark::RegisterBenchmark("jpegl_decode/cmp00003_832x768_p6_nist", jpegl_decode, p6);
  benchmark::RegisterBenchmark("jpegl_decode/nist_a039_460x996_p1", jpegl_decode, a039);
  benchmark::RegisterBenchmark("jpegl_decode/nist_cmp00001_589x605_p2", jpegl_decode, cmp00001);
  benchmark::RegisterBenchmark("jpegl_request/cmp00003_832x768_p1", jpegl_request, p1);
  benchmark::RegisterBenchmark("wsq_decode/cmp00003_0.75bpp", wsq_decode, wsq075);
  benchmark::RegisterBenchmark("wsq_decode/cmp00003_2.25bpp", wsq_decode, wsq225);
  benchmark::RegisterBenchmark("jpeg2000_decode/cmp00003_lossless", jpeg2000_decode, jp2_lossless);
  benchmark::RegisterBenchmark("jpeg2000_decode/cmp00003_15to1", jpeg2000_decode, jp2_lossy);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
