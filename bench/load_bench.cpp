// Loading traditional transactions from memory and reading every field back:
// throughput per reference file, cost per Type-2 and per Type-14 record, and
// the peak memory of the largest file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plavex.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kFS = 0x1C, kGS = 0x1D, kRS = 0x1E, kUS = 0x1F;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads what a client reads: every record's whole field list and its binary data.
void read_everything() {
  static constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
  for (int type : kTypes) {
    if (CheckIfRecordTypeExists(type) != 1) continue;
    const int32_t count = ReadNumberOfRecords(type);
    for (int32_t i = 1; i <= count; ++i) {
      const int32_t idc = type == 1 ? -1 : ReadIDCofRecord(type, i);
      benchmark::DoNotOptimize(ReadRecordExportedTxtFields(type, idc));
      if (type > 2) {
        benchmark::DoNotOptimize(ReadRecordBinaryField(type, idc));
        benchmark::DoNotOptimize(ReadSizeOfRecordBinaryField(type, idc));
      }
    }
  }
}

void load(const Bytes& bytes) {
  if (ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 1) std::abort();
}

void BM_LoadReferenceFile(benchmark::State& state, const Bytes* bytes) {
  for (auto _ : state) {
    load(*bytes);
    read_everything();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

// ---- Generated transactions ---------------------------------------------

std::string tagged_record(int type, const std::vector<std::pair<int, std::string>>& fields) {
  std::string body;
  for (size_t i = 0; i < fields.size(); ++i) {
    body += std::to_string(type) + "." + (fields[i].first < 10 ? "00" : fields[i].first < 100 ? "0" : "") +
            std::to_string(fields[i].first) + ":" + fields[i].second;
    body += i + 1 == fields.size() ? kFS : kGS;
  }
  const std::string len_tag = std::to_string(type) + ".001:";
  // LEN counts its own digits.
  size_t length = len_tag.size() + 1 + body.size();
  while (len_tag.size() + std::to_string(length).size() + 1 + body.size() != length)
    length = len_tag.size() + std::to_string(length).size() + 1 + body.size();
  return len_tag + std::to_string(length) + kGS + body;
}

Bytes transaction_of(int type, int count, std::string (*record_of)(int idc)) {
  std::string cnt = "1" + std::string(1, kUS) + std::to_string(count);
  std::string records;
  for (int i = 1; i <= count; ++i) {
    cnt += kRS + std::to_string(type) + kUS + std::to_string(i);
    records += record_of(i);
  }
  const std::string type1 =
      tagged_record(1, {{2, "0500"}, {3, cnt}, {4, "CAR"}, {5, "20260101"}, {7, "DAI000000"}, {8, "ORI000000"},
                        {9, "TCN-0001"}, {11, "19.69"}, {12, "19.69"}});
  const std::string all = type1 + records;
  return Bytes(all.begin(), all.end());
}

// A Type-2 record of the usual descriptive fields.
std::string type2_record(int idc) {
  return tagged_record(2, {{2, std::to_string(idc)},
                           {18, "DOE,JOHN"},
                           {20, "ANYTOWN"},
                           {22, "19700101"},
                           {24, "M"},
                           {25, "W"},
                           {27, "180"},
                           {29, "075"},
                           {31, "BRO"},
                           {32, "BLK"},
                           {41, "1 MAIN STREET" + std::string(1, kRS) + "ANYTOWN"},
                           {73, "ORI000000"}});
}

// A Type-14 fingerprint record with 40 kB of image data.
std::string type14_record(int idc) {
  static const std::string image = [] {
    std::string bytes(40000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) & 0xFF);
    return bytes;
  }();
  return tagged_record(14, {{2, std::to_string(idc)},
                            {3, "0"},
                            {4, "ORI000000"},
                            {5, "20260101"},
                            {6, "500"},
                            {7, "600"},
                            {8, "1"},
                            {9, "500"},
                            {10, "500"},
                            {11, "WSQ20"},
                            {12, "8"},
                            {13, "1"},
                            {999, image}});
}

// Arguments: the number of records, and 1 to read every field back after the load.
void BM_GeneratedRecords(benchmark::State& state, int type) {
  const int count = static_cast<int>(state.range(0));
  const bool read_back = state.range(1) == 1;
  const Bytes bytes = transaction_of(type, count, type == 2 ? type2_record : type14_record);
  for (auto _ : state) {
    load(bytes);
    if (read_back) read_everything();
  }
  state.counters["per_record"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  SetPlavexErrorReportMode(0);
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PLAVEX_TESTDATA) + "/ansi"))
    if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), read_file(entry.path()));
  std::sort(files.begin(), files.end());

  // Peak memory first, before any other load has raised the high-water mark.
  if (!files.empty()) {
    const auto largest = std::max_element(files.begin(), files.end(),
                                          [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    const long before = peak_kib();
    load(largest->second);
    read_everything();
    const long after = peak_kib();
    benchmark::AddCustomContext("largest_file", largest->first + " (" + std::to_string(largest->second.size()) + " bytes)");
    benchmark::AddCustomContext("peak_rss_before_load_kib", std::to_string(before));
    benchmark::AddCustomContext("peak_rss_after_load_kib", std::to_string(after));
  }

  for (const auto& [name, bytes] : files)
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), BM_LoadReferenceFile, &bytes)->Unit(benchmark::kMicrosecond);
  for (int type : {2, 14})
    benchmark::RegisterBenchmark(("Type" + std::to_string(type) + "Records").c_str(), BM_GeneratedRecords, type)
        ->ArgNames({"records", "read_back"})
        ->ArgsProduct({{1, 100}, {0, 1}})
        ->Unit(benchmark::kMicrosecond);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
