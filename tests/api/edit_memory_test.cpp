// What loads and edits of a large transaction ask of the allocator once the
// library has run a while: the record objects and field tables of the
// transaction they replace serve the new one, rather than going back to the
// allocator (which gives a large freed set back to the system, to be faulted
// in again page by page by the next load or edit).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plavex.h"
#include "support/failing_allocator.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

constexpr int kRecords = 3000;

int32_t load(const test::Bytes& bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

TEST(EditMemory, AWarmLibraryAsksForAFewBlocksALoadOrEditNotOneARecord) {
  SetPlavexErrorReportMode(0);
  std::vector<test::Record> records;
  for (int idc = 1; idc <= kRecords; ++idc)
    records.push_back({2, idc, test::tagged_record(2, {{2, std::to_string(idc)}, {30, "VALUE"}})});
  const test::Bytes bytes = test::transaction(records);

  struct Step {
    const char* name;
    std::function<bool()> run;
  };
  const Step steps[] = {
      {"load", [&] { return load(bytes) == 1; }},
      {"field inserted", [] { return InsertRecordTxtField(2, 1, 50, nullptr, "BENCHVALUE") == 1; }},
      {"Type-1 field set", [] { return InsertRecordTxtField(1, -1, 9, nullptr, "TCN") == 1; }},
      {"record added", [] { return InsertRecordTxtField(2, -1, 30, nullptr, "NEW") > 0; }},
      {"record deleted", [] { return DeleteRecord(2, 7) == 1; }},
  };
  for (int round = 0; round < 3; ++round) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      test::stop_failing_allocations();
      ASSERT_TRUE(step.run());
      // The first round finds nothing to reuse yet.
      if (round > 0) EXPECT_LT(test::allocations_asked(), kRecords / 10);
    }
  }
}

}  // namespace
}  // namespace plavex
