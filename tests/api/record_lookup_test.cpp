// The look-up by IDC behind every query: the first record of the type whose
// IDC reads as the one asked for, whatever rebuilt or rewrote the records
// since the last look-up (loads, re-parses in both modes, failed loads, a
// look-up in the middle of a parse), and what the index behind it costs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/parse.h"
#include "core/query.h"
#include "core/state.h"
#include "plavex.h"
#include "support/failing_allocator.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::FS;
using test::GS;

class RecordLookup : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

int32_t load(const Bytes& bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

std::string last_error() { return ReadPlavexLastErrorMessage(); }

// Field 3 of the record the look-up finds, or "<null>".
std::string field3(int type, int idc) {
  const char* value = ReadRecordTxtField(type, idc, 3, nullptr);
  return value ? value : "<null>";
}

test::Record image14(const std::string& idc, const std::string& name) {
  return {14, 0, test::tagged_record(14, {{2, idc}, {3, name}})};
}

TEST_F(RecordLookup, TheFirstRecordWhoseIdcReadsAsTheNumberWins) {
  // CNT's IDCs do not matter here; the records' own IDC fields do.
  ASSERT_EQ(load(test::transaction({image14("x", "not a number"), image14("1", "one"), image14("01", "one again"),
                                    image14("2", "two"), image14("+2", "two again"), image14("-1", "minus one"),
                                    image14("", "empty")})),
            1);
  ASSERT_EQ(ReadNumberOfRecords(14), 7);
  struct Case { int idc; std::string found; };
  for (const Case& c : {Case{1, "not a number"}, Case{2, "two"}, Case{-1, "minus one"}, Case{0, "<null>"},
                        Case{3, "<null>"}}) {
    EXPECT_EQ(field3(14, c.idc), c.found) << c.idc;
  }
  EXPECT_EQ(last_error(),
            "Error: Type-14 record with supplied IDC (Image Designation Character) = 3 was not found in NIST "
            "file.\nUnable to Read Type-14 Record");
  EXPECT_EQ(find_record_by_idc(14, 1), state().of_type(14).record_object_list[0].get());
  EXPECT_EQ(find_record_by_idc(14, 2), state().of_type(14).record_object_list[3].get());
}

TEST_F(RecordLookup, ARefreshParseThatChangesIdcsInPlaceIsSeen) {
  const Bytes bytes = test::transaction({image14("01", "first"), image14("02", "second")});
  ASSERT_EQ(load(bytes), 1);
  ASSERT_EQ(field3(14, 1), "first");
  ASSERT_EQ(field3(14, 2), "second");
  const RecordObject* first = state().of_type(14).record_object_list[0].get();

  // An edit's re-parse: same length, the first record's IDC now 02, the
  // second's 03; the objects stay, their IDCs change.
  auto& buffer = state().transaction.buffer;
  const size_t first_idc = bytes.find(Bytes("14.002:01")) + 7;
  const size_t second_idc = bytes.find(Bytes("14.002:02")) + 7;
  buffer[first_idc + 1] = '2';
  buffer[second_idc + 1] = '3';
  ParseNISTBuffer();
  ASSERT_EQ(state().of_type(14).record_object_list[0].get(), first);
  EXPECT_EQ(field3(14, 2), "first");
  EXPECT_EQ(field3(14, 3), "second");
  EXPECT_EQ(field3(14, 1), "<null>");
}

TEST_F(RecordLookup, ANewLoadOrACreateModeParseGivesNewRecordsToFind) {
  ASSERT_EQ(load(test::transaction({image14("5", "old five"), image14("6", "old six")})), 1);
  ASSERT_EQ(field3(14, 5), "old five");
  ASSERT_EQ(load(test::transaction({image14("6", "new six")})), 1);
  EXPECT_EQ(field3(14, 6), "new six");
  EXPECT_EQ(field3(14, 5), "<null>");

  // A parse in create mode frees the objects the look-up last found.
  SetCreateRecordObjects(1);
  ParseNISTBuffer();
  EXPECT_EQ(field3(14, 6), "new six");
}

TEST_F(RecordLookup, AFailedLoadBringsBackTheRecordsAndTheirLookUp) {
  ASSERT_EQ(load(test::transaction({image14("7", "seven")})), 1);
  ASSERT_EQ(field3(14, 7), "seven");
  // A CNT entry without a record type makes the parse raise.
  ASSERT_EQ(load(Bytes("1.001:27") + GS + "1.002:0400" + GS + "1.003:\x1E\x1E" + FS), 0);
  EXPECT_EQ(field3(14, 7), "seven");
}

TEST_F(RecordLookup, ALookUpInTheMiddleOfAParseDoesNotHideTheRecordsAfterIt) {
  const Bytes first = test::tagged_record(14, {{2, "1"}, {3, "first"}});
  const Bytes second = test::tagged_record(14, {{2, "2"}, {3, "second"}});
  const Bytes bytes = first + second;
  auto& s = state();
  SetCreateRecordObjects(1);
  ResetParsedRecords();
  s.transaction.assign(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  ASSERT_EQ(ParseRecordOfType(14), kRead);
  ASSERT_NE(find_record_by_idc(14, 1), nullptr);
  EXPECT_EQ(find_record_by_idc(14, 2), nullptr);
  ASSERT_EQ(ParseRecordOfType(14), kRead);
  ASSERT_NE(find_record_by_idc(14, 2), nullptr);
  EXPECT_EQ(find_record_by_idc(14, 2)->field_table.cell(1, 3), "second");

  // Refresh mode: the second record's IDC changes while it is parsed again.
  Bytes changed = bytes;
  changed[first.size() + changed.substr(first.size()).find("14.002:2") + 7] = '9';
  SetCreateRecordObjects(0);
  ResetParsedRecords();
  s.transaction.assign(reinterpret_cast<const uint8_t*>(changed.data()), static_cast<int32_t>(changed.size()));
  ASSERT_EQ(ParseRecordOfType(14), kRead);
  ASSERT_NE(find_record_by_idc(14, 2), nullptr);  // not parsed again yet
  ASSERT_EQ(ParseRecordOfType(14), kRead);
  EXPECT_EQ(find_record_by_idc(14, 2), nullptr);
  ASSERT_NE(find_record_by_idc(14, 9), nullptr);
}

// The first look-up of a transaction of many records indexes them in one
// block, whatever order their IDCs come in: an index of one allocation per
// record is freed with the transaction at every edit, and the next edit
// faults that memory in again. Later look-ups allocate nothing.
TEST_F(RecordLookup, AManyRecordTransactionIsIndexedInOneAllocation) {
  constexpr int kRecords = 2000;
  struct Case {
    const char* name;
    std::function<int(int)> idc_at;  // the IDC of the record at a place in the list
  };
  const Case cases[] = {
      {"rising", [](int place) { return place + 1; }},
      {"falling", [](int place) { return kRecords - place; }},
      {"each IDC twice, scattered", [](int place) { return (place * 7919) % (kRecords / 2) + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<test::Record> records;
    for (int place = 0; place < kRecords; ++place) {
      const int idc = c.idc_at(place);
      records.push_back({14, idc, test::tagged_record(14, {{2, std::to_string(idc)}, {3, std::to_string(place)}})});
    }
    ASSERT_EQ(load(test::transaction(records)), 1);
    const auto& list = state().of_type(14).record_object_list;
    ASSERT_EQ(list.size(), static_cast<size_t>(kRecords));

    test::stop_failing_allocations();
    const RecordObject* found = find_record_by_idc(14, 500);
    EXPECT_LE(test::allocations_asked(), 1);
    // The first record in the list whose IDC is 500.
    int first = 0;
    while (c.idc_at(first) != 500) ++first;
    EXPECT_EQ(found, list[first].get());

    test::stop_failing_allocations();
    for (int idc : {1, 250, kRecords / 2}) {
      const RecordObject* record = find_record_by_idc(14, idc);
      ASSERT_NE(record, nullptr) << idc;
      EXPECT_EQ(record->field_table.cell(1, 2), std::to_string(idc));
    }
    EXPECT_EQ(find_record_by_idc(14, kRecords + 1), nullptr);
    EXPECT_EQ(find_record_by_idc(14, 0), nullptr);
    EXPECT_EQ(test::allocations_asked(), 0);
  }
}

}  // namespace
}  // namespace plavex
