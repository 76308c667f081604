// What an edit costs: one Type-2 field change in the largest reference file
// against loading that file (the goal is at most two loads), and a
// transaction of 1,000 Type-2 records built one insert at a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  int64_t round = 0;
  for (auto _ : state) {
    const std::string value = "value " + std::to_string(++round);
    if (InsertRecordTxtField(2, idc, 3, nullptr, value.c_str()) != idc) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Type2FieldChangeInLargestFile)->Unit(benchmark::kMillisecond);

void BM_Build1000Type2Records(benchmark::State& state) {
  for (auto _ : state) {
    if (CreateNewNISTFile() != 1) std::abort();
    for (int i = 0; i < 1000; ++i) InsertRecordTxtField(2, -1, 3, nullptr, "a descriptive text of some length");
    if (ReadNumberOfRecords(2) != 1000) std::abort();
  }
}
BENCHMARK(BM_Build1000Type2Records)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetPlavexErrorReportMode(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
