// Edits of XML packages as they grow: an edit should cost what it changes,
// not the size of the package it lands in.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "plavex.h"

namespace {

// Twenty fields of a descriptive record, set one call each.
constexpr std::pair<int, const char*> kType2Fields[] = {
    {7, "CNO_CN1"},   {7, "CNO_CN2"},   {8, nullptr},     {9, nullptr},     {10, "CRN_CR1"},
    {10, "CRN_CR2"},  {11, "ORN_OR1"},  {11, "ORN_OR2"},  {12, "MN1_MN1T"}, {12, "MN1_MN1V"},
    {13, "MN2_MN2T"}, {13, "MN2_MN2V"}, {14, "MN3_MN3T"}, {14, "MN3_MN3V"}, {15, "MN4_MN4T"},
    {15, "MN4_MN4V"}, {16, "MN5_MN5T"}, {16, "MN5_MN5V"}, {21, nullptr},    {22, "POA_PA3"},
};

void new_xml_package() {
  SetPlavexErrorReportMode(0);
  SetAnsiNistItlVersion(2011, 1);
  if (CreateNewNISTFile() != 1) std::abort();
}

// A new descriptive record with every field of kType2Fields; its IDC. (A
// success returns the IDC, which may be 0: the count of records is checked.)
int32_t add_text_record() {
  const int32_t idc = InsertRecordTxtField(2, -1, 4, nullptr, "2026-12-14");
  for (const auto& [field, item] : kType2Fields) InsertRecordTxtField(2, idc, field, item, "a value of this record");
  return idc;
}

void expect_records(int record_type, int count) {
  if (ReadNumberOfRecords(record_type) != count) std::abort();
}

std::string random_bytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

int32_t add_image(const std::string& data) {
  return InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<int32_t>(data.size()), "NONE", -1, 800, 750);
}

// The whole text-heavy package, 5,000 records of twenty fields, built
// through the interface.
void BM_XmlBuildTextPackage(benchmark::State& state) {
  for (auto _ : state) {
    new_xml_package();
    for (int record = 0; record < 5000; ++record) add_text_record();
    expect_records(2, 5000);
  }
}
BENCHMARK(BM_XmlBuildTextPackage)->Unit(benchmark::kSecond)->Iterations(1);

// One more record of twenty fields in a package of range(0) such records.
// Each iteration adds one: twenty of them leave the package's size as it is.
void BM_XmlInsertTextRecord(benchmark::State& state) {
  new_xml_package();
  for (int record = 0; record < state.range(0); ++record) add_text_record();
  expect_records(2, static_cast<int>(state.range(0)));
  for (auto _ : state) add_text_record();
}
BENCHMARK(BM_XmlInsertTextRecord)->Arg(100)->Arg(5000)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The range(0)-th image of 600 KB into a package of fingerprint images.
void BM_XmlInsertImage(benchmark::State& state) {
  SetPlavexTryToDecodeBinaryField(0);
  const std::string image = random_bytes(600 * 1024);
  new_xml_package();
  for (int record = 1; record < state.range(0); ++record) add_image(image);
  expect_records(14, static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) add_image(image);
}
BENCHMARK(BM_XmlInsertImage)->Arg(7)->Arg(56)->Iterations(1)->Repetitions(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
