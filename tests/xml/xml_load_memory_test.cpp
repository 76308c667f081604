// What an XML load costs in memory at its peak, measured alone in a child
// process (the sanitizers' own overhead apart): the document, and per record
// what its element holds, never a table or a map per record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plavex.h"
#include "support/child_process.h"
#include "support/xml_package.h"

namespace plavex {
namespace {

std::string repeated(const std::string& text, int times) {
  std::string all;
  all.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

void load_or_abort(const std::string& document, int record_type, int records) {
  SetPlavexErrorReportMode(0);
  if (ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(document.data()), static_cast<int32_t>(document.size())) != 1 ||
      ReadNumberOfRecords(record_type) != records)
    std::abort();
}

// Empty record elements are the cheapest input per record a package can
// hold: each once cost 7 to 29 KiB, so that a few megabytes of them took
// gigabytes.
TEST(XmlLoadMemory, EmptyRecordElementsCostAFewTimesTheirBytes) {
  constexpr int kRecords = 100000;
  struct Case { int record_type; const char* element; };
  for (const Case& c : {Case{2, "itl:PackageDescriptiveTextRecord"}, Case{9, "itl:PackageMinutiaeRecord"},
                        Case{14, "itl:PackageFingerprintImageRecord"}}) {
    SCOPED_TRACE(c.element);
    const std::string document =
        test::xml_package({test::type1_element(test::simple_transaction({})),
                           repeated("<" + std::string(c.element) + "/>\n", kRecords)});
    const long peak = test::peak_heap_growth_bytes([&] { load_or_abort(document, c.record_type, kRecords); });
    ASSERT_GT(peak, 0) << "the child failed or its memory cannot be measured";
    EXPECT_LT(peak, 10L * static_cast<long>(document.size()) + (64L << 20)) << document.size() << " bytes";
  }
}

// A package of descriptive records of twenty short elements each: its load
// peaks at a small multiple of the document, the document being parsed where
// it lies.
TEST(XmlLoadMemory, ATextHeavyPackageLoadsWithinThreeTimesItsBytes) {
  constexpr int kRecords = 3000;
  std::string content;
  for (const char* name : {"nc:PersonGivenName", "nc:PersonMiddleName", "nc:PersonSurName", "nc:PersonNameSuffixText",
                           "nc:PersonMaidenName", "nc:LocationCityName", "nc:LocationCountyName", "nc:LocationStateName",
                           "nc:LocationPostalCode", "nc:PersonBirthDate"})
    content += "      " + test::element(name, "a value of this record &amp; its holder") + "\n";
  const std::string details = test::element(
      "itl:UserDefinedDescriptiveDetail",
      "\n    " + test::element("int-i:DomainDefinedDescriptiveDetail", "\n" + content + content + "    ") + "\n  ");
  std::vector<std::string> records{test::type1_element(test::simple_transaction({}))};
  for (int idc = 1; idc <= kRecords; ++idc)
    records.push_back(test::record_with_content("itl:PackageDescriptiveTextRecord", "2", std::to_string(idc), details));
  const std::string document = test::xml_package(records);
  const long peak = test::peak_heap_growth_bytes([&] { load_or_abort(document, 2, kRecords); });
  ASSERT_GT(peak, 0) << "the child failed or its memory cannot be measured";
  EXPECT_LT(static_cast<double>(peak), 3.0 * static_cast<double>(document.size())) << document.size() << " bytes";
}

}  // namespace
}  // namespace plavex
