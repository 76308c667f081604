// Saving and loading an XML transaction of 14 fingerprint records with
// 600 KB payloads, built through the binary insert: throughput of base64
// encoding alone (MB/s of payload bytes), of the whole save and of the load
// (MB/s of document text), and the time of building it insert by insert.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "plavex.h"
#include "platform/base64.h"

namespace {

constexpr int kRecords = 14;
constexpr size_t kPayloadBytes = 600 * 1024;

// Fourteen buffers of 600 KB, filled once from seed 42 so every benchmark inserts the same bytes.
const std::vector<std::vector<uint8_t>>& payloads() {
  static const std::vector<std::vector<uint8_t>> made = [] {
    std::mt19937 random(42);
    std::vector<std::vector<uint8_t>> all(kRecords, std::vector<uint8_t>(kPayloadBytes));
    for (auto& payload : all)
      for (auto& byte : payload) byte = static_cast<uint8_t>(random());
    return all;
  }();
  return made;
}

// A new XML transaction holding the 14 records.
void build_transaction() {
  // Each call sets the report mode and version and creates a new file before inserting, so every
  // build starts from an empty transaction.
  SetPlavexErrorReportMode(0);
  SetAnsiNistItlVersion(2011, 1);
  if (CreateNewNISTFile() != 1) std::abort();
  for (const auto& payload : payloads())
    if (InsertRecordBinaryFieldFromMemory(14, -1, payload.data(), static_cast<int32_t>(payload.size()), "NONE", -1, 800,
                                          750) < 0)
      std::abort();
  // Aborts unless all 14 records arrived.
  if (ReadNumberOfRecords(14) != kRecords) std::abort();
}

const std::string& saved_path() {
  // Under /dev/shm when it exists, keeping the timings off disk, else in the temp directory; the
  // process id keeps concurrent runs from sharing a file.
  static const std::string path =
      ((std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path()) /
       ("plavex_xml_save_bench_" + std::to_string(::getpid()) + ".xml"))
          .string();
  return path;
}

void BM_Base64EncodePayloads(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& payload : payloads()) benchmark::DoNotOptimize(plavex::encode_base64(payload));
  // Counted in payload bytes, not in base64 text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * kPayloadBytes));
}
BENCHMARK(BM_Base64EncodePayloads)->Unit(benchmark::kMillisecond);

void BM_XmlBuildByInserts(benchmark::State& state) {
  for (auto _ : state) build_transaction();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * kPayloadBytes));
}
BENCHMARK(BM_XmlBuildByInserts)->Unit(benchmark::kMillisecond);

void BM_XmlSave(benchmark::State& state) {
  // Built once before timing; only the saves are timed, each overwriting the same file.
  build_transaction();
  for (auto _ : state)
    if (WriteNISTToFile(saved_path().c_str()) != 1) std::abort();
  // The size of the last save, times the iterations, gives MB/s of document text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(saved_path())));
  std::filesystem::remove(saved_path());
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond);

void BM_XmlLoadSaved(benchmark::State& state) {
  build_transaction();
  // Saved once outside the loop, so only reading is timed.
  if (WriteNISTToFile(saved_path().c_str()) != 1) std::abort();
  for (auto _ : state)
    if (ReadNISTFromFile(saved_path().c_str()) != 1) std::abort();
  // The record count and the size of the binary field prove the last read decoded the payloads.
  if (ReadNumberOfRecords(14) != kRecords || ReadSizeOfRecordBinaryField(14, 0) != static_cast<int32_t>(kPayloadBytes))
    std::abort();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(saved_path())));
  // The file is removed once the counters are set, since its size is read first.
  std::filesystem::remove(saved_path());
}
BENCHMARK(BM_XmlLoadSaved)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
