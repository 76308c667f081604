// The write rules of the traditional encoding: record length, tags, IDC
// texts, new record texts, CNT registration and the edit's one-pass commit.
#include "editing/write_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/nist_reader.h"

namespace plavex {
namespace {

using test::Bytes;
using test::load_bytes;
using test::transaction_bytes;

const Bytes kUS(1, test::US), kRS(1, test::RS), kGS(1, test::GS), kFS(1, test::FS);

// No transaction is made here; each test that needs one creates or loads it. Both tag settings are
// global state and are reset before and after each test.
class WriteRules : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    state().type1_record_1_01 = 0;
    state().type1_record_1_01_IDC_double_digit = 0;
  }
  void TearDown() override {
    state().type1_record_1_01 = 0;
    state().type1_record_1_01_IDC_double_digit = 0;
  }
};

// ComputeRecordLength takes the content (every byte but LEN's own digits) and the LEN it starts
// from. It returns the length that equals the content plus that length's own digit count.
TEST(RecordLength, LenCountsItsOwnDigits) {
  struct Case { int64_t content, start, expected; };
  // Traces: 101 from 98 gives 101 + 2 = 103, which has three digits, so 104. 9 + 1 = 10 needs two
  // digits, so 11. 997 from 95 goes 999, then 1000, then 1001. 90 from 95 shrinks to 90 + 2 = 92.
  const Case cases[] = {
      {9996, 97, 10001},  // 9998, 10000, 10001
      {101, 98, 104},     // a 98-byte record grown by 5 bytes
      {98, 98, 101},      // new records: C + digits(C + digits(C))
      {1116, 1116, 1120},
      {997, 95, 1001},  // LEN 95 grown by 904
      {9, 9, 11},
      {7, 7, 8},
      {0, 0, 1},
      {90, 95, 92},  // shrinking
  };
  // The content is streamed with the message so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(ComputeRecordLength(c.content, c.start), c.expected) << c.content;
}

TEST_F(WriteRules, TagsFollowTheSettingsForType1Only) {
  struct Case { int type, field, two_digit, double_digit; std::string tag; };
  // Either setting shortens Type-1 tags below 100 to two digits (1.05:, 1.15:), while 1.123: keeps
  // three. Other types keep at least three digits whatever the settings, and 2.1234: is written
  // with its four digits.
  const Case cases[] = {
      {1, 5, 0, 0, "1.005:"},  {1, 5, 1, 0, "1.05:"},   {1, 5, 0, 1, "1.05:"},    {1, 15, 0, 0, "1.015:"},
      {1, 15, 1, 0, "1.15:"},  {1, 123, 1, 0, "1.123:"}, {2, 5, 1, 1, "2.005:"},   {2, 1234, 0, 0, "2.1234:"},
      {14, 999, 0, 0, "14.999:"}, {99, 3, 1, 1, "99.003:"},
  };
  for (const Case& c : cases) {
    state().type1_record_1_01 = c.two_digit;
    state().type1_record_1_01_IDC_double_digit = c.double_digit;
    EXPECT_EQ(field_tag(c.type, c.field), c.tag);
  }
}

TEST_F(WriteRules, IdcsBelowTenGetALeadingZeroInDoubleDigitMode) {
  struct Case { int32_t idc; int double_digit; std::string text; };
  // Only IDCs below ten are padded, 0 included; 10 and larger are written as they are.
  for (const Case& c : {Case{7, 0, "7"}, Case{7, 1, "07"}, Case{0, 1, "00"}, Case{10, 1, "10"}, Case{123, 0, "123"}}) {
    state().type1_record_1_01_IDC_double_digit = c.double_digit;
    EXPECT_EQ(idc_text(c.idc), c.text);
  }
}

// Concatenates a record's parts into the bytes they stand for.
Bytes joined(const RecordParts& parts) {
  Bytes bytes;
  for (const std::string& part : parts) bytes += part;
  return bytes;
}

TEST_F(WriteRules, NewRecordTextsStateTheirExactLength) {
  // 2.001:, its GS, 2.002:0 and its GS, 2.005:X and the FS make 23 bytes, plus LEN's two digits:
  // 25.
  TaggedRecordText type2(2);
  type2.add_field(2, "0");
  type2.add_field(5, "X");
  EXPECT_EQ(std::move(type2).finish(), RecordParts{"2.001:25" + kGS + "2.002:0" + kGS + "2.005:X" + kFS});

  // A record with no field but LEN: 7 bytes plus one digit, 8.
  EXPECT_EQ(TaggedRecordText(2).finish(), RecordParts{"2.001:8" + kFS});

  // Field 999 is kept byte for byte, separators and NUL included, as a part
  // of its own between the record's text and its FS.
  const Bytes data = Bytes("a") + kFS + kGS + '\0' + "z";
  TaggedRecordText type14(14);
  type14.add_field(2, "1");
  type14.add_binary_field(data);
  // Three parts: the text up to field 999's value, the value itself, and the FS.
  const RecordParts parts = std::move(type14).finish();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1], data);
  EXPECT_EQ(parts[2], kFS);
  // A Type-1 record whose CNT lists one Type-14 record with IDC 1 is put in front of the parts.
  // len_exact matters here because the value holds an FS and a GS that a scan for separators would
  // take for ends.
  const auto read = test::read_nist(test::tagged_record(1, {{2, "0300"}, {3, "1" + kUS + "1" + kRS + "14" + kUS + "1"}}) +
                                    joined(parts));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_TRUE(read.records[1].len_exact());
  EXPECT_EQ(read.records[1].field(999)->value, data);
}

TEST_F(WriteRules, FieldSeparatorsAreRefusedInTextValues) {
  // A GS or FS anywhere in the value is refused: at the end, at the start, or both.
  for (const Bytes& bad : {Bytes("a") + kFS, kGS + "b", Bytes("x") + kGS + "y" + kFS}) {
    try {
      require_no_framing_separators(bad);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), std::string(kSeparatorInValueMessage));
    }
  }
  // RS and US are allowed, since subfields and items are written with them.
  EXPECT_NO_THROW(require_no_framing_separators("a" + kRS + "b" + kUS + "c"));
  TaggedRecordText record(2);
  // add_field applies the same rule and throws before the value joins the record.
  EXPECT_THROW(record.add_field(3, "a" + kFS), Failure);
}

// ---- Registration ---------------------------------------------------------

Bytes type1_with_cnt(const Bytes& cnt) { return test::tagged_record(1, {{2, "0300"}, {3, cnt}}); }

// Types 3 to 8 get a fixed-header binary record with one data byte; every other type gets a tagged
// record holding only LEN and its IDC.
Bytes minimal_record(int type, int32_t idc) {
  if (type >= 3 && type <= 8) {
    const uint8_t fgp[6] = {0, 255, 255, 255, 255, 255};
    return test::fixed_header_record(idc, 0, fgp, 1, 1, 1, 0, "x");
  }
  TaggedRecordText record(type);
  record.add_field(2, idc_text(idc));
  return joined(std::move(record).finish());
}

// Registers a record and appends a minimal one of the type, as a builder does.
int32_t register_and_append(int type, int32_t idc) {
  TransactionEdit edit;
  const int32_t registered = RegisterRecordInCNT(edit, type, idc);
  if (registered < 0) return registered;
  edit.append({type, registered, {minimal_record(type, registered)}});
  edit.rebuild_records_of(type);
  edit.commit();
  return registered;
}

// The text of the CNT field, 1.003.
std::string cnt() { return test::field_text(1, -1, 3); }

TEST_F(WriteRules, RegistrationAllocatesTheNextIdcAndRewritesCntAndLen) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // With only the Type-1 record present, the first Type-2 record gets IDC 0.
  EXPECT_EQ(register_and_append(2, -1), 0);
  // The first entry's count goes from 0 to 1, and the new entry 2 US 0 is appended.
  EXPECT_EQ(cnt(), "1" + kUS + "1" + kRS + "2" + kUS + "0");
  const auto read = test::read_nist(transaction_bytes());
  ASSERT_TRUE(read.ok()) << read.error;
  // 97 + 4 CNT bytes = 101, which needs three digits for LEN, so 102.
  EXPECT_EQ(read.type1().len, 102);
  EXPECT_TRUE(read.type1().len_exact());
  EXPECT_EQ(state().highest_idc, 0);
}

TEST_F(WriteRules, ListedPairsAndTheType9Rule) {
  const Bytes listed = "1" + kUS + "2" + kRS + "2" + kUS + "0" + kRS + "4" + kUS + "1";
  struct Case {
    std::string name;
    Bytes cnt;
    std::vector<test::Record> records;
    int type;
    int32_t idc;
    int32_t result;
    Bytes new_cnt;  // empty when nothing may change
  };
  // A pair already listed returns -1 and changes nothing. A new record takes the highest IDC of
  // any listed type plus one (2 after 1, 8 after Type-12's 7), and a given IDC that no record uses
  // is not taken (7 yields 2). 01 in CNT counts as IDC 1. A Type-9 record takes its image's IDC
  // (3) when a listed image record has it, and is refused (-1) when none does.
  const Case cases[] = {
      {"listed pair", listed, {{2, 0, minimal_record(2, 0)}, {4, 1, minimal_record(4, 1)}}, 4, 1, -1, ""},
      {"new Type-4", listed, {{2, 0, minimal_record(2, 0)}, {4, 1, minimal_record(4, 1)}}, 4, -1, 2,
       "1" + kUS + "3" + kRS + "2" + kUS + "0" + kRS + "4" + kUS + "1" + kRS + "4" + kUS + "2"},
      {"given IDC is not used", listed, {{2, 0, minimal_record(2, 0)}, {4, 1, minimal_record(4, 1)}}, 2, 7, 2,
       "1" + kUS + "3" + kRS + "2" + kUS + "0" + kRS + "4" + kUS + "1" + kRS + "2" + kUS + "2"},
      {"01 matches 1", "1" + kUS + "1" + kRS + "2" + kUS + "01", {{2, 1, minimal_record(2, 1)}}, 2, 1, -1, ""},
      {"Type-12 counts", "1" + kUS + "2" + kRS + "2" + kUS + "1" + kRS + "12" + kUS + "7",
       {{2, 1, minimal_record(2, 1)}, {12, 7, minimal_record(12, 7)}}, 2, -1, 8,
       "1" + kUS + "3" + kRS + "2" + kUS + "1" + kRS + "12" + kUS + "7" + kRS + "2" + kUS + "8"},
      {"Type-9 takes its image's IDC", "1" + kUS + "2" + kRS + "2" + kUS + "5" + kRS + "14" + kUS + "3",
       {{2, 5, minimal_record(2, 5)}, {14, 3, minimal_record(14, 3)}}, 9, 3, 3,
       "1" + kUS + "3" + kRS + "2" + kUS + "5" + kRS + "14" + kUS + "3" + kRS + "9" + kUS + "3"},
      {"Type-9 without image", "1" + kUS + "1" + kRS + "14" + kUS + "3", {{14, 3, minimal_record(14, 3)}}, 9, 4, -1,
       ""},
      {"Type-9 new", "1" + kUS + "1" + kRS + "14" + kUS + "3", {{14, 3, minimal_record(14, 3)}}, 9, -1, 4,
       "1" + kUS + "2" + kRS + "14" + kUS + "3" + kRS + "9" + kUS + "4"},
      // A Type-9 record without an IDC reads as 1, which its image's IDC then cannot be.
      {"Type-9 that reads as the image's IDC", "1" + kUS + "2" + kRS + "9" + kUS + "0" + kRS + "14" + kUS + "1",
       {{9, 0, test::tagged_record(9, {{3, "0"}})}, {14, 1, minimal_record(14, 1)}}, 9, 1, 2,
       "1" + kUS + "3" + kRS + "9" + kUS + "0" + kRS + "14" + kUS + "1" + kRS + "9" + kUS + "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = type1_with_cnt(c.cnt);
    for (const auto& record : c.records) bytes += record.bytes;
    ASSERT_EQ(load_bytes(bytes), 1);
    // The returned IDC, or -1 for a refusal.
    EXPECT_EQ(register_and_append(c.type, c.idc), c.result);
    // Only this case checks the message, because no image record has IDC 4.
    if (c.name == "Type-9 without image") {
      EXPECT_EQ(test::last_error(),
                "Error: Type-4 or Type-9 or Type-13 or Type-14 or Type-15 or Type-19\nrecord with supplied IDC (Image "
                "Designation Character) = 4 was not found in NIST file.\nUnable to Read Type-9 Record");
    }
    // A refused registration must leave the loaded bytes whole.
    if (c.new_cnt.empty()) {
      EXPECT_EQ(transaction_bytes(), bytes);
    } else {
      EXPECT_EQ(cnt(), c.new_cnt);
      // Otherwise the new CNT is checked and the whole transaction is read again, with Type-1's
      // LEN matching its grown bytes.
      const auto read = test::read_nist(transaction_bytes());
      EXPECT_TRUE(read.ok()) << read.error;
      EXPECT_TRUE(read.type1().len_exact());
    }
  }
}

TEST_F(WriteRules, DoubleDigitModePadsEveryReEmittedIdcButNotTheCount) {
  // IDCs 5 and 12 are listed, so the new record gets 13.
  const Bytes bytes = type1_with_cnt("1" + kUS + "2" + kRS + "2" + kUS + "5" + kRS + "2" + kUS + "12") +
                      minimal_record(2, 5) + minimal_record(2, 12);
  ASSERT_EQ(load_bytes(bytes), 1);
  state().type1_record_1_01_IDC_double_digit = 1;
  EXPECT_EQ(register_and_append(2, -1), 13);
  // The listed 5 is written back as 05 and 13 is written as is, while the count stays 3.
  EXPECT_EQ(cnt(), "1" + kUS + "3" + kRS + "2" + kUS + "05" + kRS + "2" + kUS + "12" + kRS + "2" + kUS + "13");

  ASSERT_EQ(CreateNewNISTFile(), 1);
  EXPECT_EQ(register_and_append(2, -1), 0);
  // In a new file, IDC 0 is written as 00.
  EXPECT_EQ(cnt(), "1" + kUS + "1" + kRS + "2" + kUS + "00");
}

TEST_F(WriteRules, UnknownTypesAreReportedAndKept) {
  const Bytes bytes = type1_with_cnt("1" + kUS + "1" + kRS + "24" + kUS + "5");
  ASSERT_EQ(load_bytes(bytes), 1);
  TransactionEdit edit;
  // The unknown type is reported in last_error, and registration still returns 0: the listed
  // Type-24 IDC 5 does not raise the next IDC.
  EXPECT_EQ(RegisterRecordInCNT(edit, 2, -1), 0);
  EXPECT_EQ(test::last_error(), "Error: Unknown Record Type (24) found in NIST file.");
}

// The editors' walk of CNT keeps the digits of each token: the type's up to
// the entry's last US, the IDC's after it (all of them when it has none).
TEST_F(WriteRules, CntIsWalkedEntryByEntryAndWrittenBackJoined) {
  struct Case { std::string cnt; std::vector<std::pair<std::string, std::string>> entries; std::string written; };
  const std::string us = kUS, rs = kRS;
  // Non-digits drop from both tokens (2a reads as 2). An entry with no US yields an empty type and
  // its digits as the IDC, written back as US 5. In 2 US 3 US 4 only 3 is kept as the type. An
  // entry ending in a US yields nothing, and a trailing RS yields no empty entry.
  const Case cases[] = {
      {"1" + us + "2" + rs + "2" + us + "0", {{"1", "2"}, {"2", "0"}}, "1" + us + "2" + rs + "2" + us + "0"},
      {"1" + us + "2" + rs + "2" + us + "0" + us, {{"1", "2"}}, "1" + us + "2"},
      {"2a" + us + "0b" + rs + "5", {{"2", "0"}, {"", "5"}}, "2" + us + "0" + rs + us + "5"},
      {"2" + us + "3" + us + "4", {{"3", "4"}}, "3" + us + "4"},
      {"1" + us + "1" + rs, {{"1", "1"}}, "1" + us + "1"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    // The case's index in the array names it in failures.
    SCOPED_TRACE(&c - cases);
    // The walk reads CNT from the parsed Type-1 state, not from the transaction bytes, so it is
    // set there directly and cleared after the last case.
    state().type1_record.CNT = c.cnt;
    std::vector<std::pair<std::string, std::string>> entries;
    CntText written;
    for (CntEntries walk; walk.next();) {
      entries.emplace_back(walk.entry().type_text, walk.entry().idc_text);
      // Each entry goes to the writer as the walk gives it, so written shows what a rewrite keeps.
      written.append(walk.entry());
    }
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(std::move(written).take(), c.written);
  }
  state().type1_record.CNT.clear();
}

TEST_F(WriteRules, AMalformedCntChangesNothing) {
  // The parse reads these entries as Type-2 records it cannot find; the
  // registration's walk finds a token without digits.
  for (const Bytes& bad : {"1" + kUS + "1" + kRS + "2" + kUS + "0" + kRS + "5", "1" + kUS + "1" + kRS + "2" + kUS + kRS}) {
    // load_bytes still succeeds on both.
    const Bytes bytes = type1_with_cnt(bad);
    ASSERT_EQ(load_bytes(bytes), 1);
    TransactionEdit edit;
    try {
      // The Failure comes out of RegisterRecordInCNT itself, before anything is committed.
      RegisterRecordInCNT(edit, 2, -1);
      ADD_FAILURE() << "registered";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), "\"\" is an invalid integer");
    }
    EXPECT_EQ(transaction_bytes(), bytes);
  }
}

// ---- Commit ---------------------------------------------------------------

TEST_F(WriteRules, AFailureAfterRegistrationLeavesNoCntEntry) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  const Bytes before = transaction_bytes();
  TransactionEdit edit;
  // Registration is only staged in the edit until commit.
  ASSERT_EQ(RegisterRecordInCNT(edit, 2, -1), 0);
  edit.append({2, 0, {minimal_record(2, 0)}});
  edit.replace(10, static_cast<int32_t>(before.size()) + 5, "");  // past the end: the build is refused
  // The refused commit applies neither the registration nor the appended record.
  EXPECT_THROW(edit.commit(), Failure);
  EXPECT_EQ(transaction_bytes(), before);
  // Only the Type-1 record remains, and no Type-2 record exists.
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
}

TEST_F(WriteRules, OverlappingPiecesAreRefused) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  const Bytes before = transaction_bytes();
  TransactionEdit edit;
  // The spans from 20 to 30 and from 25 to 35 share bytes 25 to 30; the commit throws and writes
  // nothing.
  edit.replace(20, 30, "a");
  edit.replace(25, 35, "b");
  EXPECT_THROW(edit.commit(), Failure);
  EXPECT_EQ(transaction_bytes(), before);
}

TEST_F(WriteRules, AnEditThatWouldStopTheReParseEarlyIsRefused) {
  // Type-4, Type-2, Type-4: breaking the Type-2 record would stop the parse
  // before the second Type-4 record, which would be lost.
  const Bytes bytes =
      test::transaction({{4, 0, minimal_record(4, 0)}, {2, 1, minimal_record(2, 1)}, {4, 2, minimal_record(4, 2)}});
  ASSERT_EQ(load_bytes(bytes), 1);
  const RecordObject& type2 = *state().of_type(2).record_object_list[0];
  TransactionEdit edit;
  // The whole Type-2 record becomes a LEN of x with no FS, so the re-parse cannot get past it.
  edit.replace(type2.record_start, type2.record_end, "2.001:x");
  try {
    edit.commit();
    ADD_FAILURE() << "committed";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Error: the edit would not read back, so nothing was changed: Record Type-4, IDC = 2 would be lost, "
              "since the parse of the edited NIST file stops at Record Type-2 without an IDC.");
  }
  EXPECT_EQ(transaction_bytes(), bytes);
  // The refused edit left the old objects, so the second Type-4 record still reads its one data
  // byte.
  EXPECT_EQ(ReadSizeOfRecordBinaryField(4, 2), 1);
}

TEST_F(WriteRules, AReParseThatStopsEarlyLeavesNoObjectOnTheOldBytes) {
  // Type-4, a broken Type-2, Type-4: the parse stops before the second
  // Type-4 record, whose object must not outlive the bytes it pointed into.
  const Bytes bytes =
      test::transaction({{4, 0, minimal_record(4, 0)}, {2, 1, "2.001:x"}, {4, 2, minimal_record(4, 2)}});
  ASSERT_EQ(load_bytes(bytes), 1);
  // The load already stops at the broken Type-2 record and finds only the first Type-4 record.
  ASSERT_EQ(ReadNumberOfRecords(4), 1);
  TransactionEdit edit;
  edit.set_field(type1_place(), 1, 5, type1_field_span(5), "20261215");
  // This commit goes through even though its re-parse stops where the load's did.
  edit.commit();
  // No object is left for the lost IDC-2 record, while IDC 0 still reads its byte.
  EXPECT_EQ(ReadSizeOfRecordBinaryField(4, 2), 0);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(4, 0), 1);
  // Every remaining Type-4 object points into the current buffer, not the one the edit replaced.
  for (const auto& record : state().of_type(4).record_object_list) {
    EXPECT_GE(record->binary_data, state().transaction.data());
    EXPECT_LE(record->binary_data, state().transaction.data() + state().transaction.buffer_length);
  }
}

TEST_F(WriteRules, AReParseThatStopsEarlyLeavesTheRecordsAFreshLoadFinds) {
  // The second Type-2 record is bytes of another type: refreshed in place,
  // its object would keep an IDC an earlier parse read.
  const Bytes bytes =
      test::transaction({{2, 0, test::tagged_record(2, {{2, "0"}, {3, "a"}})}, {2, 1, "9.001:9" + kFS}});
  ASSERT_EQ(load_bytes(bytes), 1);
  // Lists the Type-2 count, then each record's IDC and field 3, with <null> when the read returns
  // none.
  const auto records = [] {
    std::vector<std::string> found = {std::to_string(ReadNumberOfRecords(2))};
    for (int32_t i = 1; i <= ReadNumberOfRecords(2); ++i) {
      const int32_t idc = ReadIDCofRecord(2, i);
      const char* value = ReadRecordTxtField(2, idc, 3, nullptr);
      found.push_back(std::to_string(idc) + ":" + (value ? value : "<null>"));
    }
    return found;
  };
  const RecordObject& first = *state().of_type(2).record_object_list[0];
  TransactionEdit edit;
  // Changes field 3 of the IDC-0 record from a to b.
  edit.set_field(place_of(first), 2, 3, field_span(first, 3), "b");
  edit.commit();
  const std::vector<std::string> edited = records();
  EXPECT_EQ(edited[1], "0:b");
  ASSERT_EQ(load_bytes(transaction_bytes()), 1);
  // A fresh load of the edited bytes must find exactly the records and values that the commit
  // left.
  EXPECT_EQ(edited, records());
}

}  // namespace
}  // namespace plavex
