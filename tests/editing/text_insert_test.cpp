// InsertRecordTxtField on Type-1 and Type-2 records: splicing, new records,
// refusals that leave every byte as it was, and what the re-parse keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/nist_reader.h"

namespace plavex {
namespace {

using test::Bytes;
using test::field_text;
using test::last_error;
using test::load_bytes;
using test::transaction_bytes;

// One-byte strings of the four separators, so expected bytes can be built by joining them with
// literals.
const Bytes kUS(1, test::US), kRS(1, test::RS), kGS(1, test::GS), kFS(1, test::FS);
// The text last_error() holds after a call that succeeded; it separates a Type-2 insert that
// returns IDC 0 from a refusal, which also returns 0.
const std::string kOK = "OK. No error";

class TextInsert : public ::testing::Test {
 protected:
  // Each test starts from a freshly created transaction that holds only the default Type-1 record
  // that default_type1 spells out, with three-digit tags and unpadded IDCs.
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    SetDoubleDigit(0, 0);
    ASSERT_EQ(CreateNewNISTFile(), 1);
  }
  // The two tag settings live in the shared state, so they are reset after each test as well as
  // before it.
  void TearDown() override { SetDoubleDigit(0, 0); }
  // Writes both settings into the shared state: the first makes new Type-1 tags two-digit (the
  // "two-digit tag" case writes 1.13:), and the second pads new IDCs below ten to two digits.
  static void SetDoubleDigit(int two_digit_tags, int double_digit) {
    state().type1_record_1_01 = two_digit_tags;
    state().type1_record_1_01_IDC_double_digit = double_digit;
  }
  // Every LEN is exact and CNT lists exactly the records (independent reader).
  static test::NistTransaction read_back() {
    // EXPECT rather than ASSERT, so every record's LEN is still checked and the read is still
    // returned when one check fails.
    auto read = test::read_nist(transaction_bytes());
    EXPECT_TRUE(read.ok()) << read.error;
    for (const auto& record : read.records) EXPECT_TRUE(record.len_exact()) << "Type-" << record.type;
    return read;
  }
};

// Bytes of the new transaction from byte 0 up to the date's end, and after.
Bytes default_type1(const std::string& date) {
  // LEN reads 97 only while the date is eight bytes: 9 + 11 + 10 + 7 + 15 + 7 + 7 + 7 + 12 + 12 =
  // 97, counting each field's trailing GS or the final FS.
  return "1.001:97" + kGS + "1.002:0300" + kGS + "1.003:1" + kUS + "0" + kGS + "1.004:" + kGS + "1.005:" + date + kGS +
         "1.007:" + kGS + "1.008:" + kGS + "1.009:" + kGS + "1.011:19.69" + kGS + "1.012:19.69" + kFS;
}

TEST_F(TextInsert, Type1FieldsAreSplicedInTagOrder) {
  // The date is read from the new transaction rather than written out, so the expected bytes hold
  // on any day.
  const std::string date = field_text(1, -1, 5);
  ASSERT_EQ(transaction_bytes(), default_type1(date));
  struct Case {
    std::string name;
    int two_digit;
    int number;
    const char* field_name;
    std::string value;
    Bytes expected;  // the record after the edit
  };
  const Bytes base = default_type1(date);
  // Puts `to` in place of the first `from`, then writes len over LEN's two digits at offset 6,
  // just after "1.001:". A three-digit len makes the record one byte longer, so each expected LEN
  // counts that byte: 97 + 8 bytes of "1.006:4" and its GS = 105, plus LEN's third digit = 106.
  auto with = [&](const Bytes& len, const Bytes& from, const Bytes& to) {
    Bytes bytes = base;
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes.replace(6, 2, len);
  };
  // In the two-digit case only the new tag is short (1.13: and its GS are 7 bytes, so 97 + 7 + 1 =
  // 105), and the existing tags keep three digits. An empty value into the already empty 1.008
  // leaves every byte as it was, and RS and US inside a value are kept as they are.
  const Case cases[] = {
      {"same-length date", 0, 5, nullptr, "20300101", with("97", "1.005:" + date, "1.005:20300101")},
      {"by name", 0, -1, "DAT", "20300101", with("97", "1.005:" + date, "1.005:20300101")},
      {"absent 1.006 after 1.005", 0, 6, nullptr, "4",
       with("106", "1.005:" + date + kGS, "1.005:" + date + kGS + "1.006:4" + kGS)},
      {"absent 1.013 goes last", 0, 13, nullptr, "T",
       with("106", "1.012:19.69" + kFS, "1.012:19.69" + kGS + "1.013:T" + kFS)},
      {"two-digit tag", 1, 13, nullptr, "T", with("105", "1.012:19.69" + kFS, "1.012:19.69" + kGS + "1.13:T" + kFS)},
      {"empty value", 0, 8, nullptr, "", base},
      {"longer value", 0, 8, nullptr, "ORI-1", with("103", "1.008:", "1.008:ORI-1")},
      {"subfields stay", 0, 9, nullptr, "a" + kRS + "b" + kUS + "c", with("103", "1.009:", "1.009:a" + kRS + "b" + kUS + "c")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the default bytes, so no case sees an earlier case's edit.
    ASSERT_EQ(load_bytes(base), 1);
    SetDoubleDigit(c.two_digit, 0);
    // A successful insert into the Type-1 record returns 1.
    EXPECT_EQ(InsertRecordTxtField(1, -1, c.number, c.field_name, c.value.c_str()), 1);
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(transaction_bytes(), c.expected);
    // The insert by name DAT writes field 5, so the check reads 5 when no number was given.
    EXPECT_EQ(field_text(1, -1, c.number == -1 ? 5 : c.number), c.value);
    read_back();
    // Restores three-digit tags so the next case's expected bytes hold.
    SetDoubleDigit(0, 0);
  }
}

TEST_F(TextInsert, AnInsertedFieldKeepsTheSeparatorThatStoodThere) {
  // 1.020 lies beyond the Type-1 table and 1.004 stands last, out of order:
  // the new 1.013 goes after 1.005 and must not end the record there.
  const Bytes bytes = test::tagged_record(1, {{2, "0300"}, {3, "1" + kUS + "0"}, {5, "20200101"}, {20, "x"}, {4, "w"}});
  ASSERT_EQ(load_bytes(bytes), 1);
  EXPECT_EQ(InsertRecordTxtField(1, -1, 13, nullptr, "new"), 1);
  const auto read = read_back();
  std::vector<int> numbers;
  for (const auto& f : read.type1().fields) numbers.push_back(f.number);
  // 1.013 lands right after 1.005, and 1.020 and the out-of-order 1.004 keep their places after
  // it.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 5, 13, 20, 4}));
  // 1.004 still reads whole, so the record's FS did not move up to the new field.
  EXPECT_EQ(field_text(1, -1, 4), "w");
}

TEST_F(TextInsert, LenGainsADigitWhenTheRecordCrossesAPowerOfTen) {
  // The default record has 95 bytes besides LEN's two digits, and 9901 more make 9996. LEN then
  // settles as traced in RecordLength: 9996 + 2 = 9998 (four digits), 9996 + 4 = 10000 (five
  // digits), 9996 + 5 = 10001.
  const std::string value(9996 - 95, 'x');  // 1.008 grows the content (all but LEN's digits) to 9,996 bytes
  EXPECT_EQ(InsertRecordTxtField(1, -1, 8, nullptr, value.c_str()), 1);
  const auto read = read_back();
  EXPECT_EQ(read.type1().len, 10001);
  // LEN's own text in the record is the five-digit value too.
  EXPECT_EQ(field_text(1, -1, 1), "10001");
}

TEST_F(TextInsert, RefusalsLeaveEveryByteAsItWas) {
  // A first insert creates the Type-2 record with IDC 0, which the call returns. The IDC-0 cases
  // below therefore reach an existing record, and `before` includes that record.
  ASSERT_EQ(InsertRecordTxtField(2, -1, 5, nullptr, "X"), 0);
  const Bytes before = transaction_bytes();
  const std::string bad_value = "a" + kFS + "b";
  const std::string separator =
      "Error: the value holds a GS or FS separator, which would end its field or record early.\nUnable to Insert Field";
  struct Case {
    int type, idc, number;
    const char* name;
    std::string value;
    std::string message;
  };
  // Names match case by case ("dat" is not found, DAT is), and LEN and CNT cannot be named. Type-1
  // fields 0, 1, 3 and 19 are refused by number. Type-2 refuses fields 2 and 16384 both for the
  // existing record (IDC 0) and for a new one (IDC -1). A missing Type-10 record is not created
  // for IDC -1.
  const Case cases[] = {
      {1, -1, -1, "dat", "x", "Error: Type-1 record with name dat was not found in NIST file.\nUnable to Insert Type1 Record"},
      {1, -1, -1, "CNT", "x", "Error: Type-1 record with supplied record_field_number -1 number is invalid.\nUnable to Insert Type1 Record"},
      {1, -1, -1, "LEN", "x", "Error: Type-1 record with supplied record_field_number -1 number is invalid.\nUnable to Insert Type1 Record"},
      {1, -1, 1, nullptr, "x", "Error: Type-1 record with record_field_number := 1 is invalid.\nUnable to Insert Type-1 Record"},
      {1, -1, 3, nullptr, "x", "Error: Type-1 record with record_field_number := 3 is invalid.\nUnable to Insert Type-1 Record"},
      {1, -1, 19, nullptr, "x", "Error: Type-1 record with record_field_number := 19 is invalid.\nUnable to Insert Type-1 Record"},
      {1, -1, 0, nullptr, "x", "Error: Type-1 record with record_field_number := 0 is invalid.\nUnable to Insert Type-1 Record"},
      {1, -1, 8, nullptr, bad_value, separator},
      {1, -1, 8, nullptr, "a" + kGS, separator},
      {2, 0, 2, nullptr, "x", "Error: Type-2 record with supplied record_field_number 2 number is invalid.\nUnable to Insert Type2 Record"},
      {2, 0, 16384, nullptr, "x", "Error: Type-2 record with supplied record_field_number 16384 number is invalid.\nUnable to Insert Type2 Record"},
      {2, -1, 2, nullptr, "x", "Error: Type-2 record with supplied record_field_number 2 number is invalid.\nUnable to Insert Type2 Record"},
      {2, -1, 16384, nullptr, "x", "Error: Type-2 record with supplied record_field_number 16384 number is invalid.\nUnable to Insert Type2 Record"},
      {2, -1, -1, "NOSUCH", "x", "Error: Type-2 record with name NOSUCH was not found in NIST file.\nUnable to Insert Type2 Record"},
      {2, 0, -1, "IDC", "x", "Error: Type-2 record with supplied record_field_number -1 number is invalid.\nUnable to Insert Type2 Record"},
      {2, 0, 5, nullptr, bad_value, separator},
      {2, -1, 5, nullptr, bad_value, separator},  // a new record: nothing registered
      {50, -1, 3, nullptr, "x", "Error: Record Type-50 was not found in NIST file.\nUnable to Read Record"},
      {10, -1, 3, nullptr, "x", "Error: Record Type-10 was not found in NIST file.\nUnable to Read Record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Every refusal returns 0, sets its own message and leaves the transaction byte for byte as it
    // was.
    EXPECT_EQ(InsertRecordTxtField(c.type, c.idc, c.number, c.name, c.value.c_str()), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
  // None of the refused IDC -1 calls added a Type-2 record; only the one made first is there.
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
}

TEST_F(TextInsert, WithoutATransactionEverythingIsRefused) {
  // The threadsafe style runs the body in a fresh process, so dropping the transaction there
  // leaves the parent's state intact for the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits 0 only when both the insert and the write are refused and the message left
  // after them is the one for a missing transaction.
  EXPECT_EXIT(
      {
        state().transaction.release();
        const bool refused = InsertRecordTxtField(2, -1, 5, nullptr, "x") == 0 && WriteNISTToFile("./x.nist") == 0;
        std::exit(refused && last_error() ==
                                 "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first."
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TextInsert, NewType2RecordsHoldLenIdcAndTheField) {
  struct Case { int double_digit; Bytes record; };
  // A new Type-2 record holds LEN, IDC and the field: 8 + 1 + 7 + 1 + 7 + 1 = 25 bytes, and one
  // more when the IDC is written as 00.
  for (const Case& c : {Case{0, "2.001:25" + kGS + "2.002:0" + kGS + "2.005:X" + kFS},
                        Case{1, "2.001:26" + kGS + "2.002:00" + kGS + "2.005:X" + kFS}}) {
    ASSERT_EQ(CreateNewNISTFile(), 1);
    SetDoubleDigit(0, c.double_digit);
    const Bytes before = transaction_bytes();
    EXPECT_EQ(InsertRecordTxtField(2, -1, 5, "", "X"), 0);
    EXPECT_EQ(last_error(), kOK);  // IDC 0, told apart from a refusal
    const Bytes after = transaction_bytes();
    EXPECT_EQ(after.substr(after.size() - c.record.size()), c.record);
    // Registration lengthens CNT by RS, 2, US and the IDC text (4 or 5 bytes), taking Type-1 from
    // 97 to 101 or 102. Each is one more once LEN gains a third digit: 102 or 103.
    EXPECT_EQ(after.substr(0, 9), "1.001:" + Bytes(c.double_digit ? "103" : "102"));
    // The growth is those CNT bytes plus LEN's new digit (5 or 6 in all), plus the appended
    // record.
    EXPECT_EQ(after.size(), before.size() + (c.double_digit ? 6 : 5) + c.record.size());
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
    // The new record is the first of its type and gets IDC 0.
    EXPECT_EQ(ReadIDCofRecord(2, 1), 0);
    read_back();
  }
}

TEST_F(TextInsert, Type2RecordsAreFoundByIdcOrCreatedWithTheNextFreeOne) {
  // No Type-2 record exists yet, so IDC -1 creates one; with no other IDC in use it gets 0, which
  // the call returns.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "three"), 0);
  EXPECT_EQ(InsertRecordTxtField(2, 0, 5, nullptr, "five"), 0);     // an existing record: its IDC
  EXPECT_EQ(InsertRecordTxtField(2, 7, 5, nullptr, "seven"), 1);    // 7 is not listed: a new record, IDC 1
  EXPECT_EQ(InsertRecordTxtField(2, 0, 3, nullptr, "THREE"), 0);    // held field: value only
  EXPECT_EQ(InsertRecordTxtField(2, 1, -1, "DAR", "by name"), 1);     // the Code of row 4
  // Only the IDC-7 call added a record.
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
  EXPECT_EQ(field_text(2, 0, 3), "THREE");
  EXPECT_EQ(field_text(2, 0, 5), "five");
  EXPECT_EQ(field_text(2, 1, 5), "seven");
  EXPECT_EQ(field_text(2, 1, 4), "by name");
  const auto read = read_back();
  // The Type-1 record and the two Type-2 records.
  ASSERT_EQ(read.records.size(), 3u);
  const auto& first = read.records[1];
  // LEN, IDC, 2.003 and 2.005: the insert into the held field added no second 2.003.
  ASSERT_EQ(first.fields.size(), 4u);
  EXPECT_EQ(first.fields[2].tag, "2.003:");
  EXPECT_EQ(first.fields[3].tag, "2.005:");
  // Field 3 was replaced in place: its separator is still GS.
  EXPECT_NE(first.bytes.find("2.003:THREE" + kGS + "2.005:five" + kFS), std::string::npos);
  // The by-name 2.004 lands before 2.005 in tag order and takes a GS, while 2.005 keeps the
  // record's FS.
  EXPECT_NE(read.records[2].bytes.find("2.004:by name" + kGS + "2.005:seven" + kFS), std::string::npos);
}

TEST_F(TextInsert, ANewRecordGoesRightAfterTheLastRecordBeforeStrayBytes) {
  // The bytes after the last record belong to no record the transaction lists.
  const Bytes bytes = test::transaction({{2, 0, test::tagged_record(2, {{2, "0"}, {3, "a"}})}}) + "stray";
  ASSERT_EQ(load_bytes(bytes), 1);
  // The new record gets IDC 1, the one after the existing IDC 0.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "found"), 1);
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
  EXPECT_EQ(field_text(2, 0, 3), "a");
  EXPECT_EQ(field_text(2, 1, 3), "found");
  const Bytes after = transaction_bytes();
  // 11 bytes: "found", the new record's FS and the five stray bytes.
  EXPECT_EQ(after.substr(after.size() - 11), "found" + kFS + "stray");  // the new record, then the stray bytes

  // A LEN one short of its FS leaves the FS outside the record, but the last
  // field still reads up to it: a record put before the FS would become part
  // of that field.
  Bytes type2 = test::tagged_record(2, {{2, "0"}, {3, "a"}});
  // Overwrites LEN's two digits with one less than the record's size (25 bytes, so 24), which
  // keeps it at two digits.
  type2.replace(6, 2, std::to_string(type2.size() - 1));
  const Bytes short_len = test::transaction({{2, 0, type2}});
  ASSERT_EQ(load_bytes(short_len), 1);
  // The check that the edit reads back refuses it, and the message names the record the re-parse
  // would change.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "found"), 0);
  EXPECT_EQ(last_error(),
            "Error: the edit would not read back, so nothing was changed: Record Type-2, IDC = 0 would read "
            "differently, since the parse of the edited NIST file stops at Record Type-2, IDC = 0.");
  EXPECT_EQ(transaction_bytes(), short_len);
}

TEST_F(TextInsert, AFieldChangeKeepsTheDecodedImages) {
  // A raw 2x2 gray Type-4 image, then a Type-2 record.
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  const Bytes image = test::fixed_header_record(1, 0, fgp, 1, 2, 2, 0, "\x10\x20\x30\x40");
  const Bytes type2 = test::tagged_record(2, {{2, "02"}, {3, "a"}});
  // The Type-4 record has IDC 1 and the Type-2 record IDC 2, so the next free IDC for a new record
  // is 3.
  ASSERT_EQ(load_bytes(test::transaction({{4, 1, image}, {2, 2, type2}})), 1);
  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  // Decoding the image once sets images_decoded to 1, and the checks below expect it to stay at 1.
  ASSERT_EQ(CreateImageFromRecordBinaryField(4, 1, &width, &height, &pixels), 1);
  // Looked up again on each use, so each check sees the object the transaction holds after the
  // latest edit.
  const auto type4 = [] { return state().of_type(4).record_object_list[0].get(); };
  // The row's address, compared after the edits to show that the same bitmap is kept.
  const uint8_t* decoded = type4()->bitmap().row(0);

  // Lengthening 1.008 shifts every later byte, including the Type-4 record's.
  EXPECT_EQ(InsertRecordTxtField(1, -1, 8, nullptr, "a longer originating agency"), 1);
  // For a Type-2 record the return is its IDC, here 2.
  EXPECT_EQ(InsertRecordTxtField(2, 2, 3, nullptr, "a changed value"), 2);
  // The image moved to the record read again, not decoded anew.
  EXPECT_EQ(state().of_type(4).images_decoded, 1);
  EXPECT_EQ(type4()->bitmap().row(0), decoded);
  // The binary data now points into the current buffer, 18 bytes past the record's start, just
  // after the Type-4 fixed header.
  EXPECT_EQ(type4()->binary_data, state().transaction.data() + type4()->record_start + 18);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(ReadRecordBinaryField(4, 1)), 4), "\x10\x20\x30\x40");
  EXPECT_EQ(field_text(2, 2, 3), "a changed value");

  // A new Type-2 record drops no image of another type.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "new"), 3);
  EXPECT_EQ(type4()->bitmap().row(0), decoded);
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
  read_back();
}

}  // namespace
}  // namespace plavex
