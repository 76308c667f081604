// Editing real transactions: change and add Type-1 and Type-2 fields, save,
// load again, and check with the independent reader that exactly those
// fields changed and every LEN is exact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/nist_reader.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::field_text;
using test::NistRecord;
using test::NistTransaction;

std::vector<std::string> reference_files() { return test::testdata_files({"ansi", "biocts", "nbis"}); }

int64_t decimal_digits(int64_t value) { return static_cast<int64_t>(std::to_string(value).size()); }

// The first field number from `first` up that the record does not hold.
int first_absent_field(const NistRecord& record, int first, int last, int skip = -1) {
  for (int n = first; n <= last; ++n)
    if (n != skip && !record.field(n)) return n;
  return -1;
}

// What the edits set, by record and field number.
struct Change {
  int type;
  std::string cnt_idc;  // "" for Type-1
  int field;
  std::string value;
};

bool is_changed(const std::vector<Change>& changes, const NistRecord& record, int field) {
  return std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
    return c.type == record.type && c.cnt_idc == record.cnt_idc && c.field == field;
  });
}

class RoundTrip : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
  }
  void TearDown() override {
    if (!saved_.empty()) fs::remove(saved_);
  }
  std::string saved_;
};

void expect_same_fields_but(const NistRecord& before, const NistRecord& after, const std::vector<Change>& changes) {
  auto changed = [&](int number) { return number == 1 || is_changed(changes, after, number); };
  std::vector<const test::NistField*> kept_before, kept_after;
  for (const auto& f : before.fields)
    if (!changed(f.number)) kept_before.push_back(&f);
  for (const auto& f : after.fields)
    if (!changed(f.number)) kept_after.push_back(&f);
  ASSERT_EQ(kept_before.size(), kept_after.size()) << "Type-" << after.type;
  for (size_t i = 0; i < kept_before.size(); ++i) {
    EXPECT_EQ(kept_before[i]->tag, kept_after[i]->tag);
    EXPECT_EQ(kept_before[i]->value, kept_after[i]->value) << kept_before[i]->tag;
  }
}

// The edits: 1.008 grows the Type-1 record past its next power of ten (LEN
// gains a digit), an absent Type-1 field is added, and in the first Type-2
// record a held field is changed and an absent one added.
std::vector<Change> planned_changes(const NistTransaction& before) {
  std::vector<Change> changes;
  if (before.records.empty()) return {{1, "", 8, std::string(2000, 'O')}};
  const NistRecord& type1 = before.type1();
  const test::NistField* ori = type1.field(8);
  int64_t power = 1;
  for (int64_t d = decimal_digits(type1.len); d > 0; --d) power *= 10;
  changes.push_back({1, "", 8, std::string((ori ? ori->value.size() : 0) + static_cast<size_t>(power - type1.len) + 5, 'O')});
  if (const int added = first_absent_field(type1, 4, 18, 8); added > 0)
    changes.push_back({1, "", added, "added " + std::to_string(added)});
  const auto type2_records = before.of_type(2);
  if (type2_records.empty()) return changes;
  const NistRecord& record = *type2_records.front();
  for (const auto& f : record.fields)
    if (f.number >= 3 && f.number < 16384) {
      changes.push_back({2, record.cnt_idc, f.number, "changed " + std::to_string(f.number)});
      break;
    }
  changes.push_back({2, record.cnt_idc, first_absent_field(record, 3, 16383), "added"});
  return changes;
}

// CNT after a new record: the Type-1 count one higher and the entry last.
std::string cnt_with(const Bytes& cnt, int type, int32_t idc) {
  auto entries = test::cnt_entries(cnt);
  entries.front().second = std::to_string(std::stoi(entries.front().second) + 1);
  entries.emplace_back(std::to_string(type), std::to_string(idc));
  std::string text;
  for (const auto& [type_text, idc_text] : entries) text += (text.empty() ? "" : Bytes(1, test::RS)) + type_text + test::US + idc_text;
  return text;
}

// Records read in both transactions, by position: the edited ones field by
// field, every other one byte for byte.
void expect_unchanged_records(const NistTransaction& before, const NistTransaction& after,
                              const std::vector<Change>& changes) {
  const size_t count = std::min(before.records.size(), after.records.size());
  for (size_t i = 0; i < count; ++i) {
    const NistRecord& old_record = before.records[i];
    const NistRecord& new_record = after.records[i];
    ASSERT_EQ(new_record.type, old_record.type);
    ASSERT_EQ(new_record.cnt_idc, old_record.cnt_idc);
    const bool edited = std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
      return c.type == old_record.type && c.cnt_idc == old_record.cnt_idc;
    });
    if (edited)
      expect_same_fields_but(old_record, new_record, changes);
    else
      EXPECT_EQ(new_record.bytes, old_record.bytes) << "Type-" << old_record.type << " IDC " << old_record.cnt_idc;
  }
}

TEST_P(RoundTrip, EditedFieldsChangeAndEveryOtherByteStays) {
  const std::string path = test::testdata(GetParam());
  const Bytes original = test::read_file(path);
  if (ReadNISTFromFile(path.c_str()) != 1) GTEST_SKIP() << "does not load";
  ASSERT_EQ(test::transaction_bytes(), original);
  const NistTransaction before = test::read_nist(original);

  // A transaction the reader cannot take apart may refuse edits; it must
  // still save and load, and keep the records before the fault.
  const bool well_formed = before.ok();
  std::vector<Change> changes = planned_changes(before);
  const bool has_type2 = !before.of_type(2).empty();
  const int32_t type2_idc = has_type2 ? ReadIDCofRecord(2, 1) : -1;
  for (const Change& c : changes) {
    const int32_t result = InsertRecordTxtField(c.type, c.type == 1 ? -1 : type2_idc, c.field, nullptr, c.value.c_str());
    if (well_formed) {
      EXPECT_EQ(result, c.type == 1 ? 1 : type2_idc) << test::last_error();
    }
  }
  int32_t new_idc = -1;
  if (!has_type2) {  // a new Type-2 record, then a second field in it
    new_idc = InsertRecordTxtField(2, -1, 3, nullptr, "new record");
    const int32_t result = InsertRecordTxtField(2, new_idc, 7, nullptr, "second field");
    if (well_formed) {
      EXPECT_EQ(result, new_idc);
    }
    if (!before.records.empty())
      changes.push_back({1, "", 3, cnt_with(before.type1().field(3)->value, 2, new_idc)});
  }

  saved_ = (fs::temp_directory_path() / ("plavex_round_trip_" + std::to_string(::getpid()) + ".an2")).string();
  ASSERT_EQ(WriteNISTToFile(saved_.c_str()), 1);
  const Bytes saved = test::read_file(saved_);
  ASSERT_EQ(saved, test::transaction_bytes());
  ASSERT_EQ(ReadNISTFromFile(saved_.c_str()), 1);
  const NistTransaction after = test::read_nist(saved);
  expect_unchanged_records(before, after, changes);
  if (!well_formed) GTEST_SKIP() << "only the records before this are compared: " << before.error;

  // The library reads the changes back ...
  for (const Change& c : changes)
    EXPECT_EQ(field_text(c.type, c.type == 1 ? -1 : type2_idc, c.field), c.value) << "Type-" << c.type << " field " << c.field;
  if (!has_type2) {
    EXPECT_EQ(field_text(2, new_idc, 3), "new record");
    EXPECT_EQ(field_text(2, new_idc, 7), "second field");
  }

  // ... and the independent reader finds every LEN exact, every record CNT
  // lists, and each new field right after the held fields numbered below it.
  ASSERT_TRUE(after.ok()) << after.error;
  ASSERT_EQ(after.records.size(), before.records.size() + (has_type2 ? 0 : 1));
  for (const NistRecord& record : after.records) EXPECT_TRUE(record.len_exact()) << "Type-" << record.type;
  EXPECT_GT(decimal_digits(after.type1().len), decimal_digits(before.type1().len));
  for (const NistRecord* record : {&after.type1(), after.of_type(2).front()}) {
    const NistRecord* old_record = record->type == 1 ? &before.type1() : has_type2 ? before.of_type(2).front() : nullptr;
    for (size_t i = 1; old_record && i < record->fields.size(); ++i) {
      const int n = record->fields[i].number;
      if (!is_changed(changes, *record, n) || old_record->field(n)) continue;
      EXPECT_LT(record->fields[i - 1].number, n);
      if (i + 1 < record->fields.size()) {
        EXPECT_GT(record->fields[i + 1].number, n);
      }
      char tag[16];
      std::snprintf(tag, sizeof tag, "%d.%03d:", record->type, n);
      EXPECT_EQ(record->fields[i].tag, tag);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, RoundTrip, ::testing::ValuesIn(reference_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test::test_name(info.param); });

}  // namespace
}  // namespace plavex
