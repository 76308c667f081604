// DeleteRecord: the record's bytes and its CNT entry go, every other record
// stays byte for byte; refusals change nothing. Real files are emptied one
// record at a time in a shuffled order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "edit_fixtures.h"

namespace plavex {
namespace {

using namespace test;

class DeleteRecords : public EditTest {};

// Reads CNT through the independent reader from the library's current bytes, so the checks see
// what a separate parser finds rather than the library's own state.
Bytes cnt_text() { return read_nist(transaction_bytes()).type1().field(3)->value; }

// A Type-1 record listing `cnt` as written, then the records.
Bytes with_cnt(const Bytes& cnt, const Bytes& records) { return tagged_record(1, {{2, "0500"}, {3, cnt}}) + records; }

// A single-row image: width is the pixel count and height is 1, so width times height equals the
// data length, e.g. 40 pixels give 40 by 1.
Bytes gray_record(int idc, const Bytes& pixels) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  return fixed_header_record(idc, 0, fgp, 1, static_cast<int>(pixels.size()), 1, 0, pixels);
}

// The fixture starts from a 97-byte transaction; the new Type-2 record takes IDC 0, and deleting
// it must restore CNT's record count and entries exactly, so the bytes match the starting ones.
TEST_F(DeleteRecords, AddingAndDeletingARecordGivesBackTheSameBytes) {
  const Bytes before = transaction_bytes();
  ASSERT_EQ(before.size(), 97u);
  ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "x"), 0);
  EXPECT_EQ(DeleteRecord(2, 0), 1);
  EXPECT_EQ(last_error(), kOK);
  EXPECT_EQ(transaction_bytes(), before);
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
}

// CNT lists three records after Type-1; deleting the Type-4 entry drops the count from 3 to 2, and
// the records on either side must keep every byte.
TEST_F(DeleteRecords, OnlyThatRecordAndItsEntryGo) {
  const Bytes type2 = tagged_record(2, {{2, "0"}});
  const Bytes type9 = tagged_record(9, {{2, "1"}, {3, "0"}});
  const Bytes cnt = "1" + kUS + "3" + kRS + "2" + kUS + "0" + kRS + "4" + kUS + "1" + kRS + "9" + kUS + "1";
  ASSERT_EQ(load_bytes(with_cnt(cnt, type2 + gray_record(1, "pixels") + type9)), 1);
  EXPECT_EQ(DeleteRecord(4, 1), 1);
  EXPECT_EQ(cnt_text(), "1" + kUS + "2" + kRS + "2" + kUS + "0" + kRS + "9" + kUS + "1");
  const auto read = read_back();
  // The reader counts Type-1 as record 0, so the two kept records sit at indices 1 and 2.
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.records[1].bytes, type2);
  EXPECT_EQ(read.records[2].bytes, type9);  // the minutiae of the deleted image stay
  EXPECT_EQ(CheckIfRecordTypeExists(4), 0);
}

// The remaining entry keeps its text "5" as written, and the deleted entry's "06" matches the
// numeric IDC 6.
TEST_F(DeleteRecords, IdcTextsStayAsWritten) {
  set_double_digit(1);
  const Bytes cnt = "1" + kUS + "2" + kRS + "2" + kUS + "5" + kRS + "2" + kUS + "06";
  ASSERT_EQ(load_bytes(with_cnt(cnt, tagged_record(2, {{2, "5"}}) + tagged_record(2, {{2, "06"}}))), 1);
  EXPECT_EQ(DeleteRecord(2, 6), 1);
  EXPECT_EQ(cnt_text(), "1" + kUS + "1" + kRS + "2" + kUS + "5");
}

// Both records say IDC 1, so only the first entry and record go; the field read by IDC then finds
// "second", and read_back confirms the result still parses.
TEST_F(DeleteRecords, OfTwoEqualEntriesOnlyTheFirstGoes) {
  const Bytes first = tagged_record(2, {{2, "1"}, {3, "first"}});
  const Bytes second = tagged_record(2, {{2, "1"}, {3, "second"}});
  const Bytes cnt = "1" + kUS + "2" + kRS + "2" + kUS + "1" + kRS + "2" + kUS + "1";
  ASSERT_EQ(load_bytes(with_cnt(cnt, first + second)), 1);
  EXPECT_EQ(DeleteRecord(2, 1), 1);
  EXPECT_EQ(cnt_text(), "1" + kUS + "1" + kRS + "2" + kUS + "1");
  EXPECT_EQ(field_text(2, 1, 3), "second");
  read_back();
}

TEST_F(DeleteRecords, TheMiddleOfThreeImagesGoesAndTheOthersKeepTheirData) {
  const Bytes a(40, 'a'), b(50, 'b'), c(60, 'c');
  ASSERT_EQ(load_bytes(transaction({{4, 1, gray_record(1, a)}, {4, 2, gray_record(2, b)}, {4, 3, gray_record(3, c)}})), 1);
  EXPECT_EQ(DeleteRecord(4, 2), 1);
  EXPECT_EQ(ReadNumberOfRecords(4), 2);
  EXPECT_EQ(binary_field(4, 1), a);
  EXPECT_EQ(binary_field(4, 3), c);
  // Each kept image must still decode at its own width, since height is 1.
  for (const auto& [idc, pixels] : {std::pair{1, a}, std::pair{3, c}}) {
    int32_t width = 0, height = 0;
    uint8_t* rgb = nullptr;
    ASSERT_EQ(CreateImageFromRecordBinaryField(4, idc, &width, &height, &rgb), 1);
    ASSERT_EQ(width, static_cast<int32_t>(pixels.size()));
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(rgb), pixels.size()), pixels);  // the red plane
  }
  read_back();
}

TEST_F(DeleteRecords, AfterTheLastRecordOfATypeTheTypeIsAbsent) {
  const Bytes before = transaction_bytes();
  // For each type the binary insert makes IDC 0 and a text field is added to it; deleting it must
  // return the exact starting bytes, after which a text insert with -1 is refused because the type
  // is gone.
  for (const int type : {10, 15, 16, 17, 19, 20, 21, 22, 99}) {
    const std::string t = std::to_string(type);
    SCOPED_TRACE("Type-" + t);
    ASSERT_EQ(insert_binary(type, -1, "face", "NONE", -1), 0);
    ASSERT_EQ(InsertRecordTxtField(type, 0, 20, nullptr, "spliced"), 1);
    EXPECT_EQ(DeleteRecord(type, 0), 1);
    EXPECT_EQ(transaction_bytes(), before);
    EXPECT_EQ(CheckIfRecordTypeExists(type), 0);
    EXPECT_EQ(InsertRecordTxtField(type, -1, 3, nullptr, "x"), 0);
    EXPECT_EQ(last_error(), "Error: Record Type-" + t + " was not found in NIST file.\nUnable to Read Record");
  }
  // Types 18 and 98 come from the text insert, which also makes them again.
  for (const int type : {18, 98}) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    ASSERT_EQ(InsertRecordTxtField(type, -1, 3, nullptr, "x"), 0);
    EXPECT_EQ(DeleteRecord(type, 0), 1);
    EXPECT_EQ(transaction_bytes(), before);
    EXPECT_EQ(CheckIfRecordTypeExists(type), 0);
  }
}

// An entry of unknown type 50 stays in CNT while the count still drops from 2 to 1.
TEST_F(DeleteRecords, AnUnknownEntryIsReportedAndKept) {
  const Bytes cnt = "1" + kUS + "2" + kRS + "2" + kUS + "0" + kRS + "50" + kUS + "3";
  ASSERT_EQ(load_bytes(with_cnt(cnt, tagged_record(2, {{2, "0"}}))), 1);
  EXPECT_EQ(DeleteRecord(2, 0), 1);
  EXPECT_EQ(cnt_text(), "1" + kUS + "1" + kRS + "50" + kUS + "3");
}

// Each case returns 0 and leaves the bytes as they were: Type-1 and an unlisted IDC are refused
// without a report, and a missing type or a CNT IDC no header carries is reported.
TEST_F(DeleteRecords, RefusalsLeaveEveryByteAsItWas) {
  // CNT lists (4, 2), but no record says IDC 2: the record's header says IDC 1.
  const Bytes cnt = "1" + kUS + "2" + kRS + "2" + kUS + "0" + kRS + "4" + kUS + "2";
  ASSERT_EQ(load_bytes(with_cnt(cnt, tagged_record(2, {{2, "0"}}) + gray_record(1, "px"))), 1);
  const Bytes before = transaction_bytes();
  struct Case {
    int type, idc;
    std::string message;
  };
  const Case cases[] = {
      {1, -1, kOK},
      {1, 0, kOK},
      {2, 5, kOK},  // not listed: no report
      {13, 0, "Error: Record Type-13 was not found in NIST file.\nUnable to Read Record"},
      {50, 0, "Error: Record Type-50 was not found in NIST file.\nUnable to Read Record"},
      {4, 2, "Error: Type-4 record with supplied IDC (Image Designation Character) = 2 was not found in NIST file.\n"
             "Unable to Read Type-4 Record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.idc));
    EXPECT_EQ(DeleteRecord(c.type, c.idc), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

// Reading CNT fails on the empty type token of the last entry before anything is written, so the
// integer-parse message is what last_error holds.
TEST_F(DeleteRecords, AMalformedCntChangesNothing) {
  // The last entry has no type token.
  const Bytes cnt = "1" + kUS + "2" + kRS + "2" + kUS + "0" + kRS + "5";
  ASSERT_EQ(load_bytes(with_cnt(cnt, tagged_record(2, {{2, "0"}}))), 1);
  const Bytes before = transaction_bytes();
  EXPECT_EQ(DeleteRecord(2, 0), 0);
  EXPECT_EQ(last_error(), "\"\" is an invalid integer");
  EXPECT_EQ(transaction_bytes(), before);
}

// Runs in a child process, so releasing the transaction there leaves the other tests' state alone;
// exit code 0 only if all three calls return 0 and the last error is the not-created message.
TEST_F(DeleteRecords, WithoutATransactionEverythingIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        state().transaction.release();
        const bool refused = DeleteRecord(2, 0) == 0 && InsertRecordBinaryFieldFromFile(10, -1, nullptr) == 0 &&
                             InsertRecordBinaryFieldFromMemory(10, -1, nullptr, 0, nullptr, 0, 0, 0) == 0;
        std::exit(refused && last_error() ==
                                 "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first."
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Real files -----------------------------------------------------------

// The records besides Type-1, as the independent reader finds them.
std::vector<NistRecord> records_of(const NistTransaction& read) {
  // Skips index 0, the Type-1 record.
  return std::vector<NistRecord>(read.records.begin() + 1, read.records.end());
}

// What the library reads of a record: each field the record holds, and its
// binary data.
struct LibraryView {
  int type = 0;
  int idc = 0;
  bool first = true;  // the first record of its type with the IDC, the one the library finds
  // Binary data first (except for Type-9), then the text of each field numbered 2 to 998, in
  // record order.
  std::vector<std::string> texts;
};

// Asks the library for every record the reader found, but only for the first with its type and
// IDC; a later duplicate is never queried because a look-up by IDC finds the first. The IDC is
// parsed from "0" plus the CNT text, so "07" gives 7 and an empty text gives 0.
std::vector<LibraryView> library_views(const std::vector<NistRecord>& records) {
  std::vector<LibraryView> views;
  for (size_t i = 0; i < records.size(); ++i) {
    const NistRecord& record = records[i];
    LibraryView view{record.type, std::stoi("0" + record.cnt_idc), true, {}};
    for (const LibraryView& earlier : views)
      if (earlier.type == view.type && earlier.idc == view.idc) view.first = false;
    if (view.first) {
      if (record.type != 9) view.texts.push_back(binary_field(record.type, view.idc));
      for (const NistField& field : record.fields)
        if (field.number > 1 && field.number < 999) view.texts.push_back(field_text(record.type, view.idc, field.number));
    }
    views.push_back(std::move(view));
  }
  return views;
}

class DeleteFromReferenceFiles : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// The fixed seed makes the shuffled order the same on every run. After each deletion the reader
// must parse the result with exact LENs, CNT's count must equal the records left, the rest must
// stay byte for byte in order, and the library must read them as before.
TEST_P(DeleteFromReferenceFiles, EveryRecordGoesOneAtATime) {
  const Bytes original = read_file(testdata(GetParam()));
  const NistTransaction start = read_nist(original);
  ASSERT_TRUE(start.ok()) << start.error;
  ASSERT_EQ(load_bytes(original), 1);
  std::vector<NistRecord> remaining = records_of(start);
  std::vector<LibraryView> views = library_views(remaining);
  std::vector<NistRecord> order = remaining;
  std::shuffle(order.begin(), order.end(), std::mt19937(20240611));

  for (const NistRecord& gone : order) {
    SCOPED_TRACE("deleting Type-" + std::to_string(gone.type) + " IDC " + gone.cnt_idc);
    // Same "0" prefix as in library_views, so an empty CNT IDC text is looked up as 0.
    const int idc = std::stoi("0" + gone.cnt_idc);
    ASSERT_EQ(DeleteRecord(gone.type, idc), 1) << last_error();
    // The library deletes the first record of the pair.
    const auto it = std::find_if(remaining.begin(), remaining.end(), [&](const NistRecord& r) {
      return r.type == gone.type && std::stoi("0" + r.cnt_idc) == idc;
    });
    ASSERT_NE(it, remaining.end());
    // views and remaining stay index-aligned, so the same position is erased from both.
    views.erase(views.begin() + (it - remaining.begin()));
    remaining.erase(it);

    const Bytes bytes = transaction_bytes();
    const NistTransaction now = read_nist(bytes);
    ASSERT_TRUE(now.ok()) << now.error;
    for (const NistRecord& record : now.records) EXPECT_TRUE(record.len_exact()) << "Type-" << record.type;
    // The first CNT entry holds the record count after Type-1, which must match what is left.
    EXPECT_EQ(cnt_entries(now.type1().field(3)->value).front().second, std::to_string(remaining.size()));
    const std::vector<NistRecord> kept = records_of(now);
    ASSERT_EQ(kept.size(), remaining.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].type, remaining[i].type);
      EXPECT_EQ(kept[i].cnt_idc, remaining[i].cnt_idc);
      EXPECT_EQ(kept[i].bytes, remaining[i].bytes);
    }
    // Loaded again, every remaining record reads as it did in the original.
    ASSERT_EQ(load_bytes(bytes), 1);
    const std::vector<LibraryView> now_views = library_views(remaining);
    for (size_t i = 0; i < views.size(); ++i)
      if (views[i].first && now_views[i].first) {
        EXPECT_EQ(now_views[i].texts, views[i].texts) << "Type-" << views[i].type << " IDC " << views[i].idc;
      }
  }
  // Only the Type-1 record is left.
  EXPECT_EQ(read_nist(transaction_bytes()).records.size(), 1u);
}

// Every reference file, and the others that hold records of Types 15 to 99.
std::vector<std::string> deletion_files() {
  std::vector<std::string> files = testdata_files({"ansi"});
  for (const char* file : {"biocts/an2011-pass-all-supported-types.an2", "biocts/an2011-pass-type-15-mandatory-only.an2",
                           "biocts/an2011-pass-type-17-left-isf7-max.an2", "biocts/an2011-pass-type-18-FSA.an2",
                           "biocts/an2013-pass-all-supported-types.an2", "nbis/valid1.11.an2", "nbis/valid1.13.an2"})
    files.emplace_back(file);
  return files;
}

// Each file runs as its own test, named by test_name from its path.
INSTANTIATE_TEST_SUITE_P(Files, DeleteFromReferenceFiles, ::testing::ValuesIn(deletion_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test::test_name(info.param); });

}  // namespace
}  // namespace plavex
