// WSQ decode and encode throughput over the NIST reference streams, in
// megapixels per second. Each iteration codes every image of a folder once,
// with fresh output buffers, as a caller decoding record after record would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/wsq/wsq.h"

namespace {

namespace fs = std::filesystem;
using plavex::wsq::decoded_image;

// A reference stream kept with its own decoded pixels and size, so the encode benchmark codes
// exactly what the decoder produced from the same file.
struct image {
  std::vector<std::uint8_t> stream;
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
};

// Files are sorted so every run codes the images in the same order; a file that fails to decode is
// dropped here, so the rate counts only images that decoded.
std::vector<image> load(const char* folder) {
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(fs::path(PLAVEX_TESTDATA) / "wsq" / folder))
    if (e.path().extension() == ".wsq") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  std::vector<image> out;
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    image img;
    img.stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    decoded_image d;
    if (plavex::wsq::wsq_decode_mem(d, img.stream) != 0) continue;
    img.pixels.assign(d.pixels.begin(), d.pixels.end());
    img.width = d.width, img.height = d.height;
    out.push_back(std::move(img));
  }
  return out;
}

// The function-local statics load each folder once, on first use, outside the timed loops; any
// name other than "ref075" selects ref225.
const std::vector<image>& folder(const char* name) {
  static const std::vector<image> ref075 = load("ref075");
  static const std::vector<image> ref225 = load("ref225");
  return std::string(name) == "ref075" ? ref075 : ref225;
}

double pixels_of(const std::vector<image>& images) {
  double n = 0;
  // Doubles keep the product from overflowing int; an 800 x 750 image adds 600,000.
  for (const image& i : images) n += double(i.width) * double(i.height);
  return n;
}

void set_rate(benchmark::State& state, const std::vector<image>& images) {
  // Megapixels of all iterations, divided by elapsed time through kIsRate: 10 images of 0.6 MP
  // over 5 iterations give 30 MP, over their seconds.
  state.counters["MP/s"] = benchmark::Counter(pixels_of(images) * 1e-6 * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
  state.counters["images"] = double(images.size());
}

void decode(benchmark::State& state, const char* name, bool portable) {
  const auto& images = folder(name);
  plavex::wsq::decode_options options;
  options.portable_kernels = portable;
  for (auto _ : state) {
    for (const image& i : images) {
      // A fresh result per image, so each decode pays for its own output allocation.
      decoded_image d;
      // A failed decode marks the run as failed instead of aborting the process.
      if (plavex::wsq::wsq_decode_mem(d, i.stream, options) != 0) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(d.pixels.data());
    }
  }
  set_rate(state, images);
}

void encode(benchmark::State& state, const char* name, float rate) {
  const auto& images = folder(name);
  for (auto _ : state) {
    for (const image& i : images) {
      std::vector<std::uint8_t> stream;
      // Encodes at the bit rate bound by BENCHMARK_CAPTURE, into a new vector per image.
      if (plavex::wsq::wsq_encode_mem(stream, rate, i.pixels, i.width, i.height, 8, -1, nullptr) != 0)
        state.SkipWithError("encode failed");
      benchmark::DoNotOptimize(stream.data());
    }
  }
  set_rate(state, images);
}

// Real time, since the rate counter and the file-free loops are measured against wall time.
BENCHMARK_CAPTURE(decode, ref075, "ref075", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, ref225, "ref225", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, ref075_portable_kernels, "ref075", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, ref225_portable_kernels, "ref225", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(encode, ref075_at_0_75, "ref075", 0.75f)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(encode, ref225_at_2_25, "ref225", 2.25f)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
