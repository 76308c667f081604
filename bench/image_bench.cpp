// Images per second through CreateImageFromRecordBinaryField for the WSQ,
// JPEG, lossless JPEG, JPEG 2000 and PNG records of the reference files, and the export's
// own share (bitmap to planes, on images already decoded).
//
// Every image record of one compression is copied into one transaction of
// its own, so that decoding a type decodes exactly those images.
//
// Beside them, large JPEG 2000 streams decoded straight through the codec:
// tilings whose decode once cost far more than their tiles (thousands of
// small tiles, tiles taller than a band of rows, the one tile of an image at
// the size limit). They are made on first use with OpenJPEG's encoder and
// kept in $TMPDIR/plavex-bench-jpeg2000 (remove it to make them again),
// where opj_decompress can read them too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "core/state.h"
#include "plavex.h"
#include "tests/support/jpeg2000_streams.h"

namespace {

constexpr char FS = 0x1C, GS = 0x1D, RS = 0x1E, US = 0x1F;
constexpr int kTaggedImageTypes[] = {10, 13, 14, 15, 16, 17};

struct Image {
  int type;
  std::string idc, width, height, compression, data;
};

std::string record_text(int type, const std::vector<std::pair<int, std::string>>& fields) {
  std::string body;
  for (size_t i = 0; i < fields.size(); ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%d.%03d:", type, fields[i].first);
    body += tag + fields[i].second + (i + 1 == fields.size() ? FS : GS);
  }
  const std::string len_tag = std::to_string(type) + ".001:";
  size_t length = 0;
  for (;;) {  // LEN counts its own digits
    const size_t total = len_tag.size() + std::to_string(length).size() + 1 + body.size();
    if (total == length) break;
    length = total;
  }
  return len_tag + std::to_string(length) + GS + body;
}

std::string transaction_of(const std::vector<Image>& images) {
  std::string cnt = "1" + std::string(1, US) + std::to_string(images.size());
  std::string records;
  for (const Image& image : images) {
    cnt += RS + std::to_string(image.type) + US + image.idc;
    records += record_text(image.type, {{2, image.idc}, {3, "1"}, {6, image.width}, {7, image.height},
                                        {11, image.compression}, {999, image.data}});
  }
  return record_text(1, {{2, "0500"}, {3, cnt}, {4, "BENCH"}}) + records;
}

std::string field(int type, int idc, int number) {
  const char* text = ReadRecordTxtField(type, idc, number, nullptr);
  return text ? text : "";
}

const char* family_of(const std::string& compression) {
  if (compression == "WSQ20" || compression == "WSQ") return "WSQ";
  if (compression == "JPEGB") return "JPEG";
  if (compression == "JPEGL") return "JPEGL";
  if (compression == "JP2" || compression == "JP2L") return "JPEG2000";
  if (compression == "PNG") return "PNG";
  return nullptr;
}

// The image records of the reference files, by compression family, renumbered.
std::map<std::string, std::vector<Image>> collect_images() {
  std::map<std::string, std::vector<Image>> families;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PLAVEX_TESTDATA) + "/ansi")) {
    if (ReadNISTFromFile(entry.path().c_str()) != 1) continue;
    for (const int type : kTaggedImageTypes) {
      if (CheckIfRecordTypeExists(type) != 1) continue;
      for (int index = 1; index <= ReadNumberOfRecords(type); ++index) {
        const int idc = ReadIDCofRecord(type, index);
        const char* family = family_of(field(type, idc, 11));
        const uint8_t* data = ReadRecordBinaryField(type, idc);
        if (!family || !data) continue;
        auto& list = families[family];
        list.push_back({type, std::to_string(list.size() + 1), field(type, idc, 6), field(type, idc, 7),
                        field(type, idc, 11),
                        std::string(reinterpret_cast<const char*>(data), ReadSizeOfRecordBinaryField(type, idc))});
      }
    }
  }
  return families;
}

int64_t export_all(const std::vector<Image>& images, int64_t& pixels) {
  int64_t exported = 0;
  for (const Image& image : images) {
    int32_t width = 0, height = 0;
    uint8_t* planes = nullptr;
    if (CreateImageFromRecordBinaryField(image.type, std::stoi(image.idc), &width, &height, &planes) == 1) {
      benchmark::DoNotOptimize(planes);
      pixels += int64_t{width} * height;
      ++exported;
    }
  }
  return exported;
}

void decode_and_export(benchmark::State& run, const std::vector<Image>& images, const std::string& bytes) {
  ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  int64_t count = 0, pixels = 0;
  for (auto _ : run) {
    for (const Image& image : images) plavex::state().of_type(image.type).images_decoded = 0;
    count += export_all(images, pixels);
  }
  run.SetItemsProcessed(count);
  run.counters["pixels_per_image"] = count ? static_cast<double>(pixels) / count : 0;
}

void export_only(benchmark::State& run, const std::vector<Image>& images, const std::string& bytes) {
  ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  int64_t count = 0, pixels = 0;
  export_all(images, pixels);  // decodes once
  pixels = 0;
  for (auto _ : run) count += export_all(images, pixels);
  run.SetItemsProcessed(count);
  run.counters["pixels_per_image"] = count ? static_cast<double>(pixels) / count : 0;
}

// ---- Large JPEG 2000 streams --------------------------------------------------

struct Jpeg2000Case {
  const char* name;
  int components, width, height, tile;
  float ratio;  // 0: lossless
  int resolutions;
};

constexpr Jpeg2000Case kJpeg2000Cases[] = {
    {"rgb_11585x11585_in_tiles_of_2048", 3, 11585, 11585, 2048, 20, 6},
    {"rgb_6000x4000_in_two_tiles", 3, 6000, 4000, 4000, 20, 6},
    {"gray_2100x2100_in_17424_tiles_of_16", 1, 2100, 2100, 16, 0, 5},
    {"gray_11585x11585_in_one_tile", 1, 11585, 11585, 11585, 20, 6},
};

// Smooth ramps with a little noise, another in every channel.
void fill_row(int c, int y, uint8_t* row, int width) {
  for (int x = 0; x < width; ++x) {
    const unsigned noise = ((unsigned(x) * 7919u + unsigned(y) * 104729u) >> 4) % 8;
    row[x] = static_cast<uint8_t>((x * 3 + y * 2 + c * 340) / 4 + noise);
  }
}

// The case's stream, made and kept in the cache directory on first use.
std::vector<uint8_t> jpeg2000_stream(const Jpeg2000Case& c) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "plavex-bench-jpeg2000";
  const std::filesystem::path path = dir / (std::string(c.name) + ".jp2");
  if (!std::filesystem::exists(path)) {
    std::fprintf(stderr, "making %s\n", path.c_str());
    const auto stream = plavex::test::jpeg2000_streams::openjpeg_encode_tiles(
        c.components, c.width, c.height, c.tile, c.ratio,
        [&c](int component, int y, uint8_t* row) { fill_row(component, y, row, c.width); },
        [&c](opj_cparameters_t& p) { p.numresolution = c.resolutions; });
    std::filesystem::create_directories(dir);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void decode_jpeg2000(benchmark::State& run, const Jpeg2000Case& c) {
  const std::vector<uint8_t> stream = jpeg2000_stream(c);
  int64_t pixels = 0;
  for (auto _ : run) {
    plavex::jpeg2000::decoded_image image;
    if (!plavex::jpeg2000::decode(stream, plavex::jpeg2000::stream_format::jp2, image)) {
      run.SkipWithError("does not decode");
      return;
    }
    pixels += int64_t{image.width} * image.height;
  }
  run.counters["pixels_per_second"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
  run.counters["stream_bytes"] = static_cast<double>(stream.size());
}

}  // namespace

int main(int argc, char** argv) {
  SetPlavexErrorReportMode(0);
  static const auto families = collect_images();
  for (const auto& [family, images] : families) {
    const std::string bytes = transaction_of(images);
    benchmark::RegisterBenchmark(("Decode+export/" + family + "/" + std::to_string(images.size()) + "_images").c_str(),
                                 [&images, bytes](benchmark::State& run) { decode_and_export(run, images, bytes); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ExportOnly/" + family).c_str(),
                                 [&images, bytes](benchmark::State& run) { export_only(run, images, bytes); })
        ->Unit(benchmark::kMillisecond);
  }
  for (const Jpeg2000Case& c : kJpeg2000Cases)
    benchmark::RegisterBenchmark((std::string("Jpeg2000Decode/") + c.name).c_str(),
                                 [&c](benchmark::State& run) { decode_jpeg2000(run, c); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
