// A JPEG 2000 image request against OpenJPEG's own decode of the same
// stream, in one process, one after the other in every iteration: the
// request is CreateImageFromRecordBinaryField on a new transaction that
// holds the stream as a Type-10 "JP2" record (inserted untimed, without the
// size probe); OpenJPEG's decode is opj_read_header, opj_decode and
// opj_end_decompress from memory, as opj_decompress runs them. Each row
// reports the fastest of its iterations of both (`request_ms`,
// `openjpeg_ms`), their `ratio`, and the minor page faults of a call of
// each (the median, `request_faults`, `openjpeg_faults`). The rows under
// `back_to_back/` run each side alone in a process of its own, call after
// call, as a batch of images of one size runs them: there neither side's
// calls warm the other's heap. The geometric mean of the ratios of each
// kind of row closes the run.
//
// The streams are made with OpenJPEG's encoder: gray and colour, 8 and 16
// bits, one tile and tiled, reversible and irreversible, from 40 KB to 2 MB.
// Each row is measured in a process of its own, forked from one that has
// done nothing else, and its stream made in another: the page faults of a
// call depend on what the allocator was left holding, which is then what
// the row's own calls left, not the encoder or the rows before it.
#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plavex.h"
#include "tests/support/jpeg2000_streams.h"

namespace {

using bytes = std::vector<std::uint8_t>;
namespace streams = plavex::test::jpeg2000_streams;

struct stream_kind {
  const char* name;
  int components, precision, width, height;
  float ratio;  // 0: reversible
  int tile;     // 0: one tile of the image's size
};

constexpr stream_kind kKinds[] = {
    {"colour_640x480_irreversible_45KB", 3, 8, 640, 480, 20, 0},
    {"colour_640x480_irreversible_92KB", 3, 8, 640, 480, 10, 0},
    {"colour_3000x2000_irreversible_1800KB", 3, 8, 3000, 2000, 10, 0},
    {"gray_800x750_irreversible_40KB", 1, 8, 800, 750, 15, 0},
    {"gray_1000x1000_reversible", 1, 8, 1000, 1000, 0, 0},
    {"colour_1000x800_reversible", 3, 8, 1000, 800, 0, 0},
    {"colour_1000x800_reversible_tiles_of_256", 3, 8, 1000, 800, 0, 256},
    {"gray_2048x2048_irreversible_tiles_of_512", 1, 8, 2048, 2048, 12, 512},
    {"colour_2000x1500_irreversible_tiles_of_512", 3, 8, 2000, 1500, 12, 512},
    {"gray_16bit_1000x1000_reversible", 1, 16, 1000, 1000, 0, 0},
    {"gray_16bit_1000x1000_irreversible", 1, 16, 1000, 1000, 20, 0},
    {"gray_16bit_1000x1000_reversible_tiles_of_300", 1, 16, 1000, 1000, 0, 300},
    {"colour_16bit_720x560_reversible", 3, 16, 720, 560, 0, 0},
    {"colour_16bit_800x600_irreversible", 3, 16, 800, 600, 15, 0},
};

// A picture as a camera gives one, 0 to 1: smooth shading, a sharp disc,
// a checkered band, fine texture where it is bright, and a little noise;
// another in each component.
double level_at(int x, int y, int width, int height, int component) {
  const double u = double(x) / width, v = double(y) / height;
  const double shading = 0.45 + 0.25 * std::sin(6.0 * u + 2.0 * component) * std::cos(4.0 * v - component);
  const double disc = (u - 0.5) * (u - 0.5) + (v - 0.4) * (v - 0.4) < 0.04 ? 0.15 : 0;
  const double texture = 0.08 * std::sin(60.0 * u * (1 + component * 0.1) + 40.0 * v) * (u > 0.6 ? 1 : 0.2);
  const double band = v > 0.7 ? 0.1 * (std::fmod(std::floor(u * 8) + std::floor(v * 6), 2.0) - 0.5) : 0;
  std::uint32_t hash = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(component) * 83492791u;
  hash ^= hash >> 16, hash *= 0x85EBCA6Bu, hash ^= hash >> 13, hash *= 0xC2B2AE35u, hash ^= hash >> 16;
  const double noise = 0.03 * (double(hash & 0xFFFF) / 65535.0 - 0.5);
  return std::clamp(shading + disc + texture + band + noise, 0.0, 1.0);
}

bytes make_stream(const stream_kind& kind) {
  const auto coding = [&kind](opj_cparameters_t& p) {
    p.numresolution = 6;
    p.tcp_rates[0] = kind.ratio;
    p.irreversible = kind.ratio > 0;
    p.tcp_mct = kind.components == 3;
    p.tile_size_on = kind.tile > 0 ? OPJ_TRUE : OPJ_FALSE;
  };
  if (kind.precision == 8) {
    // A tile at a time: a tile as large as the image is its one tile.
    const int tile = kind.tile > 0 ? kind.tile : std::max(kind.width, kind.height);
    return streams::openjpeg_encode_tiles(
        kind.components, kind.width, kind.height, tile, kind.ratio,
        [&kind](int c, int y, std::uint8_t* row) {
          for (int x = 0; x < kind.width; ++x)
            row[x] = std::uint8_t(std::lround(255 * level_at(x, y, kind.width, kind.height, c)));
        },
        coding);
  }
  const int top = (1 << kind.precision) - 1;
  std::vector<streams::component_fixture> components(kind.components);
  for (int c = 0; c < kind.components; ++c) {
    components[c].prec = kind.precision;
    for (int y = 0; y < kind.height; ++y)
      for (int x = 0; x < kind.width; ++x)
        components[c].samples.push_back(int(std::lround(top * level_at(x, y, kind.width, kind.height, c))));
  }
  return streams::openjpeg_encode(components, kind.width, kind.height,
                                  kind.components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2,
                                  [&](opj_cparameters_t& p) {
                                    coding(p);
                                    p.cp_tdx = p.cp_tdy = kind.tile;
                                  });
}

// ---- The rows ------------------------------------------------------------------

long minor_faults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// What a call took: seconds and minor page faults.
struct call_cost {
  double seconds = 0;
  long faults = 0;
};

template <class Call>
call_cost cost_of(Call&& call) {
  const long faults = minor_faults();
  const auto start = std::chrono::steady_clock::now();
  call();
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), minor_faults() - faults};
}

double fastest(const std::vector<call_cost>& costs) {
  double best = costs.front().seconds;
  for (const call_cost& c : costs) best = std::min(best, c.seconds);
  return best;
}

double median_faults(const std::vector<call_cost>& costs) {
  std::vector<long> faults;
  for (const call_cost& c : costs) faults.push_back(c.faults);
  std::sort(faults.begin(), faults.end());
  return double(faults[faults.size() / 2]);
}

// The bytes `make` gives in a forked process, read back through a pipe;
// empty when the process gives none.
template <class Make>
bytes made_in_child(Make&& make) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const bytes made = make();
    for (std::size_t at = 0; at < made.size();) {
      const ssize_t n = write(ends[1], made.data() + at, made.size() - at);
      if (n <= 0) break;
      at += std::size_t(n);
    }
    _exit(0);
  }
  close(ends[1]);
  bytes made;
  std::uint8_t buffer[1 << 16];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) made.insert(made.end(), buffer, buffer + n);
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return made;
}

// A request on a new transaction that holds the stream (inserted untimed),
// and OpenJPEG's own decode of it; false when it fails.
bool request(const bytes& stream, call_cost& cost) {
  CreateNewNISTFile();
  SetPlavexTryToDecodeBinaryField(0);
  const int32_t idc = InsertRecordBinaryFieldFromMemory(10, -1, stream.data(), int32_t(stream.size()), "JP2", -1, 0, 0);
  int32_t width = 0, height = 0, result = 0;
  std::uint8_t* pixels = nullptr;
  cost = cost_of([&] { result = CreateImageFromRecordBinaryField(10, idc, &width, &height, &pixels); });
  return result == 1;
}

bool openjpeg_decode(const bytes& stream, call_cost& cost) {
  bool decoded = false;
  cost = cost_of([&] { decoded = streams::openjpeg_decode_from_memory(stream); });
  return decoded;
}

// Which calls a process makes in each of its rounds: a request and
// OpenJPEG's decode one after the other, or one of them alone, back to back
// as a batch of images of one size runs them.
enum class calls { interleaved, requests_alone, decodes_alone };

// The costs of the calls of `rounds` rounds, requests first, as bytes;
// empty when one fails.
bytes measured(const bytes& stream, int rounds, calls which) {
  const bool requests = which != calls::decodes_alone, decodes = which != calls::requests_alone;
  std::vector<call_cost> costs((requests + decodes) * std::size_t(rounds));
  for (int round = 0; round < rounds; ++round) {
    if (requests && !request(stream, costs[round])) return {};
    if (decodes && !openjpeg_decode(stream, costs[(requests ? rounds : 0) + round])) return {};
  }
  const auto* first = reinterpret_cast<const std::uint8_t*>(costs.data());
  return bytes(first, first + costs.size() * sizeof(call_cost));
}

// The costs of `rounds` calls read back from `made`; empty when there are
// not that many.
std::vector<call_cost> costs_of(const bytes& made, std::size_t from, int rounds) {
  const std::size_t size = std::size_t(rounds) * sizeof(call_cost);
  if (made.size() < from + size) return {};
  std::vector<call_cost> costs(static_cast<std::size_t>(rounds));
  std::memcpy(costs.data(), made.data() + from, size);
  return costs;
}

// The ratios of the interleaved rows, or of the back-to-back rows.
std::vector<double>& ratios(bool back_to_back) {
  static std::vector<double> all[2];
  return all[back_to_back];
}

// A row: the requests and OpenJPEG's decodes in one process, interleaved,
// or each alone in a process of its own (`back_to_back`).
void request_against_openjpeg(benchmark::State& run, const stream_kind& kind, bool back_to_back) {
  const bytes stream = made_in_child([&] { return make_stream(kind); });
  const int rounds = int(run.max_iterations);
  const auto in_child = [&](calls which) {
    return stream.empty() ? bytes() : made_in_child([&] { return measured(stream, rounds, which); });
  };
  std::vector<call_cost> requests, decodes;
  if (back_to_back) {
    requests = costs_of(in_child(calls::requests_alone), 0, rounds);
    decodes = costs_of(in_child(calls::decodes_alone), 0, rounds);
  } else {
    const bytes both = in_child(calls::interleaved);
    requests = costs_of(both, 0, rounds);
    decodes = costs_of(both, std::size_t(rounds) * sizeof(call_cost), rounds);
  }
  if (requests.empty() || decodes.empty()) {
    run.SkipWithError("the stream was not made, or it does not decode");
    return;
  }
  std::size_t round = 0;
  for (auto _ : run) run.SetIterationTime(requests[round++].seconds);
  const double ratio = fastest(requests) / fastest(decodes);
  ratios(back_to_back).push_back(ratio);
  run.counters["request_ms"] = 1e3 * fastest(requests);
  run.counters["openjpeg_ms"] = 1e3 * fastest(decodes);
  run.counters["ratio"] = ratio;
  run.counters["request_faults"] = median_faults(requests);
  run.counters["openjpeg_faults"] = median_faults(decodes);
  run.counters["stream_KB"] = double(stream.size()) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  SetPlavexErrorReportMode(0);
  for (const bool back_to_back : {false, true})
    for (const stream_kind& kind : kKinds) {
      const std::string name = (back_to_back ? std::string("back_to_back/") : std::string()) + kind.name;
      benchmark::RegisterBenchmark(name.c_str(), request_against_openjpeg, kind, back_to_back)
          ->Iterations(21)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const bool back_to_back : {false, true}) {
    const std::vector<double>& all = ratios(back_to_back);
    if (all.empty()) continue;
    double logs = 0;
    for (const double r : all) logs += std::log(r);
    std::printf("geometric mean of the %s ratios: %.3f over %zu streams\n",
                back_to_back ? "back-to-back" : "interleaved", std::exp(logs / double(all.size())), all.size());
  }
}
