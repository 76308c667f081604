// What an edit costs against loading the transaction it edits (the goal is
// at most two loads): one Type-2 field change and one record deleted in the
// largest reference file, a 600 KB WSQ image inserted into a transaction of
// 15 records, and four edits of a transaction of 100,000 Type-2 records,
// where the records rather than the bytes set the cost; and transactions of
// 1,000 and 2,000 Type-2 records built one insert at a time. Each edit also
// counts the pages it faults in ("faults_per_edit"), which shows an edit
// whose memory went back to the system and is faulted in again.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/wsq_bridge.h"
#include "core/records.h"
#include "editing/write_rules.h"
#include "plavex.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::filesystem::path largest_file(const std::filesystem::path& folder) {
  std::filesystem::path largest;
  std::uintmax_t size = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.file_size() > size) {
      size = entry.file_size();
      largest = entry.path();
    }
  return largest;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes& largest_transaction() {
  static const Bytes bytes = read_file(largest_file(std::filesystem::path(PLAVEX_TESTDATA) / "ansi"));
  return bytes;
}

void load(const Bytes& bytes) {
  if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) std::abort();
}

// The pages the process has faulted in so far without reading them from disk.
int64_t minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Adds the pages faulted in while `timed` runs to `faults`.
template <class Timed>
void count_faults(int64_t& faults, Timed&& timed) {
  const int64_t before = minor_faults();
  timed();
  faults += minor_faults() - before;
}

void report_faults_per_edit(benchmark::State& state, int64_t faults) {
  state.counters["faults_per_edit"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_LoadLargestFile(benchmark::State& state) {
  const Bytes& bytes = largest_transaction();
  for (auto _ : state) load(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadLargestFile)->Unit(benchmark::kMillisecond);

// Each iteration changes the value of one Type-2 field (its length changes
// too, so LEN and every later record move).
void BM_Type2FieldChangeInLargestFile(benchmark::State& state) {
  const Bytes& bytes = largest_transaction();
  load(bytes);
  int32_t idc = CheckIfRecordTypeExists(2) == 1 ? ReadIDCofRecord(2, 1) : -1;
  if (idc < 0) idc = InsertRecordTxtField(2, -1, 3, nullptr, "first");
  int64_t round = 0, faults = 0;
  for (auto _ : state) {
    const std::string value = "value " + std::to_string(++round);
    count_faults(faults, [&] {
      if (InsertRecordTxtField(2, idc, 3, nullptr, value.c_str()) != idc) std::abort();
    });
  }
  report_faults_per_edit(state, faults);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Type2FieldChangeInLargestFile)->Unit(benchmark::kMillisecond);

// Deletes the first record of the first record type present after Type-1,
// so every record after it moves.
void BM_DeleteOneRecordFromLargestFile(benchmark::State& state) {
  const Bytes& bytes = largest_transaction();
  load(bytes);
  int type = 2;
  while (type < 99 && CheckIfRecordTypeExists(type) != 1) ++type;
  const int32_t idc = ReadIDCofRecord(type, 1);
  int64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    count_faults(faults, [&] {
      if (DeleteRecord(type, idc) != 1) std::abort();
    });
  }
  report_faults_per_edit(state, faults);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DeleteOneRecordFromLargestFile)->Unit(benchmark::kMillisecond);

// A textured gray image, WSQ-coded at the lowest rate that gives `bytes` or more.
Bytes wsq_image(int width, int height, size_t bytes) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  uint32_t noise = 12345;
  for (size_t i = 0; i < pixels.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    pixels[i] = static_cast<uint8_t>((i % width) * 3 + (i / width) * 5 + (noise >> 27));
  }
  for (double rate = 0.5;; rate += 0.25) {
    unsigned char* out = nullptr;
    int length = 0;
    if (plavex::encode_wsq_image(pixels.data(), width, height, rate, -1, nullptr, &out, &length) != 1) std::abort();
    if (static_cast<size_t>(length) >= bytes || rate > 8) return Bytes(out, out + length);
  }
}

// Type-1, a Type-2 record and 13 Type-4 records with WSQ fingerprints.
const Bytes& fifteen_records() {
  static const Bytes bytes = [] {
    if (CreateNewNISTFile() != 1) std::abort();
    InsertRecordTxtField(2, -1, 3, nullptr, "fifteen records");
    const Bytes print = wsq_image(400, 500, 40000);
    for (int i = 0; i < 13; ++i)
      InsertRecordBinaryFieldFromMemory(4, -1, print.data(), static_cast<int32_t>(print.size()), "WSQ20", -1, 0, 0);
    const uint8_t* data = ReadNISTByteArray();
    return Bytes(data, data + ReadSizeOfNISTByteArray());
  }();
  return bytes;
}

void BM_LoadFifteenRecords(benchmark::State& state) {
  const Bytes& bytes = fifteen_records();
  for (auto _ : state) load(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFifteenRecords)->Unit(benchmark::kMillisecond);

const Bytes& large_wsq_image() {
  static const Bytes image = wsq_image(1600, 1200, 600 * 1024);
  return image;
}

// The transaction the insert below leaves, for comparison: the insert
// copies the image once on entry, then builds and parses this one.
void BM_LoadFifteenRecordsAndTheImage(benchmark::State& state) {
  load(fifteen_records());
  const Bytes& image = large_wsq_image();
  InsertRecordBinaryFieldFromMemory(4, -1, image.data(), static_cast<int32_t>(image.size()), "WSQ20", -1, 0, 0);
  const uint8_t* data = ReadNISTByteArray();
  const Bytes bytes(data, data + ReadSizeOfNISTByteArray());
  for (auto _ : state) load(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFifteenRecordsAndTheImage)->Unit(benchmark::kMillisecond);

void BM_InsertWsqImageIntoFifteenRecords(benchmark::State& state) {
  const Bytes& bytes = fifteen_records();
  const Bytes& image = large_wsq_image();
  state.counters["image_bytes"] = static_cast<double>(image.size());
  int64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    // IDC 14: the Type-2 record holds 0, the images 1 to 13.
    count_faults(faults, [&] {
      if (InsertRecordBinaryFieldFromMemory(4, -1, image.data(), static_cast<int32_t>(image.size()), "WSQ20", -1, 0,
                                            0) != 14)
        std::abort();
    });
  }
  report_faults_per_edit(state, faults);
}
BENCHMARK(BM_InsertWsqImageIntoFifteenRecords)->Unit(benchmark::kMillisecond);

// A tagged record of the fields after LEN (each opened by GS), closed by FS.
std::string tagged_record(int type, const std::string& fields) {
  const std::string tag = std::to_string(type) + ".001:";
  const int64_t content = static_cast<int64_t>(tag.size() + fields.size() + 1);
  return tag + std::to_string(plavex::ComputeRecordLength(content, content)) + fields + static_cast<char>(plavex::FS);
}

// Type-1 and 100,000 Type-2 records (IDC 1 up), each with a 2.030 text.
const Bytes& hundred_thousand_records() {
  static const Bytes bytes = [] {
    constexpr int kRecords = 100000;
    const auto gs = [](const std::string& field) { return static_cast<char>(plavex::GS) + field; };
    const auto entry = [](int type, int idc) {
      return std::to_string(type) + static_cast<char>(plavex::US) + std::to_string(idc);
    };
    std::string cnt = entry(1, kRecords);
    std::string records;
    for (int idc = 1; idc <= kRecords; ++idc) {
      cnt += static_cast<char>(plavex::RS);
      cnt += entry(2, idc);
      records += tagged_record(2, gs("2.002:" + std::to_string(idc)) + gs("2.030:a descriptive value " +
                                                                        std::to_string(idc * 7)));
    }
    std::string type1_fields = gs("1.002:0300") + gs("1.003:" + cnt);
    for (const char* field : {"1.004:CRM", "1.005:20261215", "1.007:DAI0001", "1.008:ORI0001", "1.009:TCN0001",
                              "1.011:19.69", "1.012:19.69"})
      type1_fields += gs(field);
    const std::string text = tagged_record(1, type1_fields) + records;
    return Bytes(text.begin(), text.end());
  }();
  return bytes;
}

void BM_LoadHundredThousandRecords(benchmark::State& state) {
  const Bytes& bytes = hundred_thousand_records();
  for (auto _ : state) load(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadHundredThousandRecords)->Unit(benchmark::kMillisecond);

// One edit of the freshly loaded transaction; true when it was made.
void BM_EditHundredThousandRecords(benchmark::State& state, bool (*edit)()) {
  const Bytes& bytes = hundred_thousand_records();
  int64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load(bytes);
    state.ResumeTiming();
    count_faults(faults, [&] {
      if (!edit()) std::abort();
    });
  }
  report_faults_per_edit(state, faults);
}
BENCHMARK_CAPTURE(BM_EditHundredThousandRecords, Type2Field,
                  +[] { return InsertRecordTxtField(2, 1, 50, nullptr, "BENCHVALUE") == 1; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditHundredThousandRecords, Type14Insert, +[] {
  static const Bytes raw(4096, 0x5A);
  return InsertRecordBinaryFieldFromMemory(14, -1, raw.data(), 4096, "NONE", -1, 64, 64) > 0;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditHundredThousandRecords, Type1Field,
                  +[] { return InsertRecordTxtField(1, -1, 9, nullptr, "TCNBENCH") >= 0; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditHundredThousandRecords, DeleteLast, +[] { return DeleteRecord(2, 100000) == 1; })
    ->Unit(benchmark::kMillisecond);

// A new transaction, then `count` Type-2 records added one insert of field
// `field` at a time.
void BM_BuildType2Records(benchmark::State& state, int count, int field) {
  int64_t faults = 0;
  for (auto _ : state) {
    if (CreateNewNISTFile() != 1) std::abort();
    count_faults(faults, [&] {
      for (int i = 0; i < count; ++i) InsertRecordTxtField(2, -1, field, nullptr, "a descriptive text of some length");
    });
    if (ReadNumberOfRecords(2) != count) std::abort();
  }
  state.counters["faults_per_edit"] =
      benchmark::Counter(static_cast<double>(faults) / count, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_BuildType2Records, 1000_by_field_3, 1000, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildType2Records, 2000_by_field_50, 2000, 50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetPlavexErrorReportMode(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
