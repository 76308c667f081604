// Tagged records of Types 9 to 22, 98 and 99: records built around binary
// data, new records holding one field, fields set in place, and Type-9
// records linked to their image records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "edit_fixtures.h"

namespace plavex {
namespace {

using namespace test;

// Every test below uses EditTest's setup unchanged; the helpers it calls (insert_binary,
// record_bytes, field_text, read_back and the rest) come from edit_fixtures.h.
class TaggedRecords : public EditTest {};

// The record as the independent reader finds it, field numbers in file order.
std::vector<int> field_numbers(int type, int idc) {
  // The whole transaction is parsed again from its current bytes, so the numbers show what was
  // written rather than what the library reports about itself.
  const NistTransaction read = read_nist(transaction_bytes());
  std::vector<int> numbers;
  // If no record of that type and IDC is found, the result is an empty vector, so a check against
  // an expected layout fails instead of crashing.
  if (const NistRecord* record = read.find(type, idc))
    for (const NistField& field : record->fields) numbers.push_back(field.number);
  return numbers;
}

// This must match the library's message exactly, because last_error is compared to it as a whole
// string; it is the refusal given when no record of the type carries the IDC.
std::string missing_idc(int type, int idc) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + t + " Record";
}

// The first half of this expected text says "Type-" with a hyphen and the second half says "Insert
// Type" without one; the test expects both forms.
std::string invalid_number(int type, int number) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with supplied record_field_number " + std::to_string(number) +
         " number is invalid.\nUnable to Insert Type" + t + " Record";
}

// This is the refusal for a field name the record's type does not know, and also for an alias that
// this path does not accept.
std::string unknown_name(int type, const std::string& name) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with name " + name + " was not found in NIST file.\nUnable to Insert Type" + t +
         " Record";
}

// ---- Records built around binary data ------------------------------------

TEST_F(TaggedRecords, ABuiltRecordHoldsTheImageLayoutAndItsData) {
  // The data holds FS, GS and a NUL byte, 5 bytes in all. The record must still end only at its
  // final FS, so any scan for separators inside field 999 would cut it short.
  const Bytes data = Bytes("a") + kFS + kGS + '\0' + "z";  // separators inside the data are data
  // The probe is switched off so that width and height come only from the call. With the probe on,
  // fields 6 and 7 could hold probed values instead of 0.
  SetPlavexTryToDecodeBinaryField(0);
  ASSERT_EQ(insert_binary(11, -1, data, "JPEGB", -1), 0);
  // The probe is off, so width and height are 0; the label goes to field 11.
  const Bytes fields = "11.002:0" + kGS + "11.003:" + kGS + "11.004:" + kGS + "11.005:" + kGS + "11.006:0" + kGS +
                       "11.007:0" + kGS + "11.008:" + kGS + "11.009:" + kGS + "11.010:" + kGS + "11.011:JPEGB" + kGS +
                       "11.012:" + kGS + "11.999:" + data + kFS;
  // LEN counts itself: 7 bytes for "11.001:", 3 for its own digits, and 1 for the GS. The fields
  // add up to 109 bytes, so 7 + 3 + 1 + 109 = 120, which really is three digits long.
  const Bytes len = std::to_string(7 + 3 + 1 + fields.size());
  EXPECT_EQ(record_bytes(11, 0), "11.001:" + len + kGS + fields);
  EXPECT_EQ(binary_field(11, 0), data);
  const auto read = read_back();
  // The new record must be listed last in Type-1 CNT as type 11 with IDC 0.
  EXPECT_EQ(test::cnt_entries(read.type1().field(3)->value).back(), (std::pair<std::string, std::string>{"11", "0"}));
}

TEST_F(TaggedRecords, WidthHeightAndLabelGoToFields6711ForEveryType) {
  // Fields 6, 7 and 11 of Types 21, 22 and 99 mean something else: they stay empty.
  struct Case { int type; bool image_fields; };
  // Each case gives a type and whether fields 6, 7 and 11 should take the width, the height and
  // the label.
  const Case cases[] = {{10, true}, {11, true}, {12, true}, {13, true}, {14, true},  {15, true},  {16, true},
                        {17, true}, {19, true}, {20, true}, {21, false}, {22, false}, {99, false}};
  // All thirteen types, including 21, 22 and 99, get this same field layout; only what is written
  // into fields 6, 7 and 11 differs.
  const std::vector<int> layout = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 999};
  int32_t idc = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    // The IDCs run as one sequence across all types, not one per type: the thirteenth record gets
    // 12, whatever its type.
    ASSERT_EQ(insert_binary(c.type, -1, "raw", "NONE", -1, 640, 480), idc);
    EXPECT_EQ(field_text(c.type, idc, 6), c.image_fields ? "640" : "");
    EXPECT_EQ(field_text(c.type, idc, 7), c.image_fields ? "480" : "");
    EXPECT_EQ(field_text(c.type, idc, 11), c.image_fields ? "NONE" : "");
    EXPECT_EQ(field_numbers(c.type, idc), layout);
    EXPECT_EQ(binary_field(c.type, idc), "raw");
    ++idc;
  }
  read_back();
}

TEST_F(TaggedRecords, WithoutDataANewRecordHoldsOneEmptyFieldAndAListedOneIsRebuiltShort) {
  // The one empty field of a new record (994, Type-99: 3); a listed record
  // rebuilt without data keeps its image fields (12 last) for Types 10, 13
  // and 16, and ends at field 5 for the others.
  struct Case { int type; int empty_field; std::vector<int> fields; };
  // Types 10, 13 and 16 keep all twelve image fields when rebuilt without data; every other type
  // here drops to the five-field short layout.
  const std::vector<int> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<int> short_layout = {1, 2, 3, 4, 5};
  const Case cases[] = {{10, 994, image},        {11, 994, short_layout}, {12, 994, short_layout}, {13, 994, image},
                        {14, 994, short_layout}, {15, 994, short_layout}, {16, 994, image},        {17, 994, short_layout},
                        {19, 994, short_layout}, {20, 994, short_layout}, {21, 994, short_layout}, {22, 994, short_layout},
                        {99, 3, short_layout}};
  int32_t idc = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    // Each case first makes a record with data, so that a listed IDC exists to be rebuilt.
    ASSERT_EQ(insert_binary(c.type, -1, "data", "NONE", -1, 1, 1), idc);
    // No pointer and IDC -1 create a second record holding only LEN, IDC and one empty field; it
    // takes the next IDC, idc + 1.
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(c.type, -1, nullptr, 0, nullptr, -1, 0, 0), idc + 1);
    EXPECT_EQ(field_numbers(c.type, idc + 1), (std::vector<int>{1, 2, c.empty_field}));
    EXPECT_EQ(field_text(c.type, idc + 1, c.empty_field), "");
    // A listed IDC with no data rebuilds that same record and returns its IDC. The width and
    // height passed here (9, 9) do not end up in field 6.
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(c.type, idc, nullptr, 0, "WSQ20", -1, 9, 9), idc);
    EXPECT_EQ(field_numbers(c.type, idc), c.fields);
    // binary_field reports an absent field 999 as "<null>".
    EXPECT_EQ(binary_field(c.type, idc), "<null>");
    if (c.fields.size() == 12) {
      EXPECT_EQ(field_text(c.type, idc, 6), "0");  // no data: no size
      EXPECT_EQ(field_text(c.type, idc, 11), "WSQ20");
    }
    // Each case makes two records, so the next case starts two IDCs higher.
    idc += 2;
  }
  const std::string t = std::to_string(idc - 1);
  // The last Type-99 record gets IDC 25. Its bytes are 10 for the LEN field, 7 + 2 + 1 for the IDC
  // field and 8 for "99.003:" plus FS. That gives 26 + 2 = 28, which assumes LEN stays two digits.
  EXPECT_EQ(record_bytes(99, idc - 1), "99.001:" + std::to_string(26 + t.size()) + kGS + "99.002:" + t + kGS + "99.003:" + kFS);
  read_back();
}

// A data pointer with size 0 is data of no bytes: the whole image layout
// with an empty field 999, the size probed from nothing, the pointer never
// read. No pointer is no data, whatever size comes with it.
TEST_F(TaggedRecords, ADataPointerWithSize0WritesAnEmptyField999AndNoPointerIsNoData) {
  const std::vector<uint8_t> one_byte(1);
  // The pointer is valid but points past the end, so any byte the library read from it with size 0
  // would be an out-of-range read.
  const uint8_t* past_the_end = one_byte.data() + 1;  // a read of it is caught
  const std::vector<int> with_data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 999};
  struct Case {
    int type;
    const uint8_t* data;
    int32_t size;
    const char* name;
    std::vector<int> fields;
    const char* width;  // field 6; nullptr: not looked at
  };
  // The first nine cases pass a pointer with size 0. The last three pass no pointer: with any
  // size, even negative or INT32_MAX, they create a new record with one empty field (994, or 3 for
  // Type-99).
  const Case cases[] = {
      {15, past_the_end, 0, "NONE", with_data, "640"},
      {16, past_the_end, 0, "JPEGB", with_data, "640"},  // a JPEG that does not load keeps the caller's size
      {17, past_the_end, 0, "JP2", with_data, "0"},      // a JPEG 2000 that does not decode has none
      {19, past_the_end, 0, "PNG", with_data, "640"},
      {20, past_the_end, 0, "WSQ20", with_data, nullptr},
      {21, past_the_end, 0, "NONE", with_data, ""},
      {22, past_the_end, 0, "NONE", with_data, ""},
      {99, past_the_end, 0, "NONE", with_data, ""},
      {10, past_the_end, 0, "NONE", with_data, "640"},
      {10, nullptr, 12, "JPEGB", {1, 2, 994}, nullptr},
      {21, nullptr, -3, "NONE", {1, 2, 994}, nullptr},
      {99, nullptr, INT32_MAX, nullptr, {1, 2, 3}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " size " + std::to_string(c.size));
    // The message is seeded with a stale value, so the kOK check below proves this call itself
    // reset it.
    state().last_error_message = "stale";
    const int32_t idc = InsertRecordBinaryFieldFromMemory(c.type, -1, c.data, c.size, c.name, -1, 640, 480);
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(field_numbers(c.type, idc), c.fields);
    // Field 999 is zero bytes long in every case, whether or not the field exists.
    EXPECT_EQ(ReadSizeOfRecordBinaryField(c.type, idc), 0);
    // Field 6 is checked only where the case gives an expected width; Type-20 and the no-data
    // cases skip it.
    if (c.width) {
      EXPECT_EQ(field_text(c.type, idc, 6), c.width);
    }
    const std::string t = std::to_string(c.type);
    // A record with data must end with an empty field 12, then an empty 999, then FS.
    const Bytes end = t + ".012:" + kGS + t + ".999:" + kFS;
    const Bytes record = record_bytes(c.type, idc);
    if (c.fields.back() == 999) {
      EXPECT_TRUE(record.ends_with(end)) << record;
    }
  }
  read_back();
}

TEST_F(TaggedRecords, AListedRecordIsReplacedInPlaceAndAnUnlistedIdcGetsANewOne) {
  for (const int type : {14, 15, 99}) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    // Each type starts from a fresh transaction, so its binary record gets IDC 0 and the Type-2
    // record gets 1.
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(insert_binary(type, -1, Bytes(300, 'a'), "NONE", -1), 0);
    ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "after"), 1);
    // Field 13 is set on the binary record; the replacement below drops it.
    ASSERT_EQ(InsertRecordTxtField(type, 0, 13, nullptr, "set before"), 1);
    // The neighbouring records are saved so the test can prove the replacement leaves them byte
    // for byte.
    const Bytes type2 = record_bytes(2, 1);
    const Bytes type1 = read_nist(transaction_bytes()).type1().bytes;
    // The sizes 5000 and then 7 replace the record first with a larger one and then with a smaller
    // one.
    for (const size_t size : {size_t{5000}, size_t{7}}) {
      const size_t before = transaction_bytes().size();
      const size_t old_record = record_bytes(type, 0).size();
      EXPECT_EQ(insert_binary(type, 0, Bytes(size, 'b'), "NONE", -1), 0);
      EXPECT_EQ(last_error(), kOK);
      // The transaction changes in length by exactly the difference between the new and old
      // record. For example, 10 000 bytes holding a 400-byte record that becomes 5100 bytes gives
      // 14 700.
      EXPECT_EQ(transaction_bytes().size(), before - old_record + record_bytes(type, 0).size());
      EXPECT_EQ(binary_field(type, 0), Bytes(size, 'b'));
      EXPECT_EQ(record_bytes(2, 1), type2);
      EXPECT_EQ(read_nist(transaction_bytes()).type1().bytes, type1);
      EXPECT_EQ(field_numbers(type, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 999}));  // 13 is gone
    }
    // IDC 9 is not in CNT, so a new record is made with the next free IDC, 2, instead of a
    // refusal.
    EXPECT_EQ(insert_binary(type, 9, "new", "NONE", -1), 2);  // 9 is not listed: the next free IDC
    read_back();
  }
}

TEST_F(TaggedRecords, DoubleDigitModePadsNewIdcsBelowTen) {
  // From here on, new IDCs below ten are written with two digits.
  set_double_digit(1);
  for (const int type : {10, 15}) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    // After a Type-2 record with IDC 6, the new record gets 7, and its field 2 is written as "07".
    ASSERT_EQ(load_bytes(transaction({{2, 6, tagged_record(2, {{2, "06"}})}})), 1);
    EXPECT_EQ(insert_binary(type, -1, "d", "NONE", -1), 7);
    EXPECT_EQ(field_text(type, 7, 2), "07");
    // At eleven and above no padding is needed: IDC 12 is written as "12".
    ASSERT_EQ(load_bytes(transaction({{2, 11, tagged_record(2, {{2, "11"}})}})), 1);
    EXPECT_EQ(insert_binary(type, -1, "d", "NONE", -1), 12);
    EXPECT_EQ(field_text(type, 12, 2), "12");
  }
  // This Type-18 record follows the Type-2 record 11 and the Type-15 record 12, so it gets 13.
  ASSERT_EQ(InsertRecordTxtField(18, -1, 3, nullptr, "x"), 13);
  // The Type-2 IDC is loaded unpadded as "4". The next record is 5 and is still padded to "05".
  ASSERT_EQ(load_bytes(transaction({{2, 4, tagged_record(2, {{2, "4"}})}})), 1);
  EXPECT_EQ(InsertRecordTxtField(18, -1, 3, nullptr, "x"), 5);
  // LEN 29 is made of 10 bytes for "18.001:29" plus GS, 10 for "18.002:05" plus GS, and 9 for
  // "18.003:x" plus FS.
  EXPECT_EQ(record_bytes(18, 5), "18.001:29" + kGS + "18.002:05" + kGS + "18.003:x" + kFS);
}

TEST_F(TaggedRecords, DataHandedOutByTheTransactionItselfIsInsertedIntact) {
  const Bytes data(4000, 'x');
  struct Case { int type, other; };
  for (const Case c : {Case{14, 13}, Case{99, 15}}) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(insert_binary(c.type, -1, data, "NONE", -1), 0);
    // This pointer points into the transaction's own storage for field 999. Replacing the same
    // record from it means reading the data before the old record's bytes go away.
    const uint8_t* own = ReadRecordBinaryField(c.type, 0);
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(c.type, 0, own, ReadSizeOfRecordBinaryField(c.type, 0), "NONE", -1, 0, 0), 0);
    // The pointer is fetched again because the replacement on the line above rebuilt the record,
    // so the earlier pointer is not relied on.
    own = ReadRecordBinaryField(c.type, 0);
    // The transaction's own data is copied into a record of another type, which gets the next IDC,
    // 1.
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(c.other, -1, own, ReadSizeOfRecordBinaryField(c.type, 0), "NONE", -1, 0, 0), 1);
    EXPECT_EQ(binary_field(c.type, 0), data);
    EXPECT_EQ(binary_field(c.other, 1), data);
  }
}

// ---- New records holding one field, and fields of records without data ---

TEST_F(TaggedRecords, ANewRecordHoldsLenIdcAndTheOneField) {
  ASSERT_EQ(insert_binary(10, -1, "d", "NONE", -1), 0);
  // The name "HLL" selects field 6. LEN 30 is 10 bytes for the LEN field, 9 for "10.002:1" plus
  // GS, and 11 for "10.006:640" plus FS.
  EXPECT_EQ(InsertRecordTxtField(10, -1, -1, "HLL", "640"), 1);
  EXPECT_EQ(record_bytes(10, 1), "10.001:30" + kGS + "10.002:1" + kGS + "10.006:640" + kFS);
  EXPECT_EQ(InsertRecordTxtField(10, -1, 20, nullptr, "x"), 2);
  // LEN 28 is 10 + 9 + 9: the single field "10.020:x" plus FS is 9 bytes.
  EXPECT_EQ(record_bytes(10, 2), "10.001:28" + kGS + "10.002:2" + kGS + "10.020:x" + kFS);
  read_back();
}

TEST_F(TaggedRecords, FieldsOfARecordWithoutDataStayInTagOrder) {
  ASSERT_EQ(insert_binary(10, -1, "d", "NONE", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(10, -1, 6, nullptr, "640"), 1);
  struct Case { int number; std::string value; std::vector<int> fields; };
  // In order, the cases grow a held field, insert field 4 before field 6, append field 20 at the
  // end, and empty field 6 while keeping its tag.
  const Case cases[] = {
      {6, "a longer value", {1, 2, 6}},
      {4, "four", {1, 2, 4, 6}},
      {20, "twenty", {1, 2, 4, 6, 20}},
      {6, "", {1, 2, 4, 6, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // A record without binary data returns its IDC on success, here 1.
    EXPECT_EQ(InsertRecordTxtField(10, 1, c.number, nullptr, c.value.c_str()), 1);  // the IDC
    EXPECT_EQ(field_text(10, 1, c.number), c.value);
    EXPECT_EQ(field_numbers(10, 1), c.fields);
    const Bytes record = record_bytes(10, 1);
    EXPECT_EQ(record.back(), test::FS);
    read_back();
  }
  // LEN 53 is 10 + 9 + 12 ("10.004:four" plus GS) + 8 ("10.006:" plus GS) + 14 ("10.020:twenty"
  // plus FS).
  EXPECT_EQ(record_bytes(10, 1), "10.001:53" + kGS + "10.002:1" + kGS + "10.004:four" + kGS + "10.006:" + kGS +
                                     "10.020:twenty" + kFS);
}

// ---- Fields of records with binary data ----------------------------------

TEST_F(TaggedRecords, AFieldIsSplicedIntoARecordWithBinaryData) {
  ASSERT_EQ(insert_binary(14, -1, "data", "NONE", -1, 5, 5), 0);
  // A record with binary data returns 1 on success, not its IDC, which is 0 here.
  EXPECT_EQ(InsertRecordTxtField(14, 0, 20, nullptr, "value"), 1);
  EXPECT_EQ(field_numbers(14, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 999}));
  EXPECT_EQ(InsertRecordTxtField(14, 0, 6, nullptr, ""), 1);  // emptied, the tag stays
  EXPECT_EQ(field_text(14, 0, 6), "");
  // For Type-14 the alias "HPS" selects field 9.
  EXPECT_EQ(InsertRecordTxtField(14, 0, -1, "HPS", "500"), 1);
  EXPECT_EQ(field_text(14, 0, 9), "500");
  EXPECT_EQ(binary_field(14, 0), "data");
  const Bytes record = record_bytes(14, 0);
  // The new field 20 must sit between field 12 and field 999, and the data must still be last.
  EXPECT_NE(record.find(kGS + "14.020:value" + kGS + "14.999:data" + kFS), Bytes::npos);
  EXPECT_NE(record.find(kGS + "14.006:" + kGS), Bytes::npos);
  read_back();
}

TEST_F(TaggedRecords, AHeldFieldKeepsItsTagAndTheFirstOfTwoEqualIdcsIsChanged) {
  // This first record is written with two-digit tags such as "14.06:". Both records carry IDC 3.
  const Bytes first = tagged_record(14, {{2, "3"}, {6, "10"}, {999, "one"}}, 2);  // "14.06:" tags
  const Bytes second = tagged_record(14, {{2, "3"}, {999, "two"}});
  ASSERT_EQ(load_bytes(transaction({{14, 3, first}, {14, 3, second}})), 1);
  // Only the first of the two records with IDC 3 may change.
  EXPECT_EQ(InsertRecordTxtField(14, 3, 6, nullptr, "12345"), 1);
  const auto read = read_back();
  const auto records = read.of_type(14);
  ASSERT_EQ(records.size(), 2u);
  // The held field keeps its two-digit tag rather than being rewritten as "14.006:".
  EXPECT_EQ(records[0]->field(6)->tag, "14.06:");
  EXPECT_EQ(records[0]->field(6)->value, "12345");
  // The second record, which has the same IDC, stays byte for byte.
  EXPECT_EQ(records[1]->bytes, second);
}

TEST_F(TaggedRecords, LenCountsItsOwnDigits) {
  // LEN 95 growing by 904 bytes gives 1001; LEN 9996 growing by 6 gives 10003.
  struct Case { int type; size_t data, growth; const char* len; };
  // LEN must count its own digits. Without LEN's digits the record is 93 + 904 = 997 bytes; adding
  // 3 digits gives 1000, which needs 4, so LEN is 1001. Likewise 9992 + 6 = 9998 plus 5 digits
  // gives 10003.
  for (const Case& c : {Case{13, 60, 904, "1001"}, Case{15, 9959, 6, "10003"}}) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    const Bytes record = tagged_record(c.type, {{2, "0"}, {3, ""}, {999, Bytes(c.data, 'd')}});
    // This confirms the builder produced the starting lengths the example above relies on.
    ASSERT_EQ(record.size(), c.type == 13 ? 95u : 9996u);
    ASSERT_EQ(load_bytes(transaction({{c.type, 0, record}})), 1);
    EXPECT_EQ(InsertRecordTxtField(c.type, 0, 3, nullptr, std::string(c.growth, 'v').c_str()), 1);
    EXPECT_EQ(field_text(c.type, 0, 1), c.len);
    read_back();
  }
}

TEST_F(TaggedRecords, UpdateRefusalsLeaveEveryByteAsItWas) {
  // The setup makes Type-14 with data (IDC 0), Type-11 with data (1), and Type-14 text only (2).
  ASSERT_EQ(insert_binary(14, -1, "data", "NONE", -1), 0);
  ASSERT_EQ(insert_binary(11, -1, "data", "NONE", -1), 1);
  ASSERT_EQ(InsertRecordTxtField(14, -1, 3, nullptr, "no data"), 2);
  const Bytes before = transaction_bytes();
  struct Case {
    int type, idc, number;
    const char* name;
    std::string message;
  };
  // Each refusal returns 0 and sets its exact message. The cases cover an unlisted IDC, unknown
  // names, aliases reached through a path that does not accept them, names of fields 1 and 2, the
  // numbers 0, 1, 2, 999 and -2, a missing type, and a value containing a separator.
  const Case cases[] = {
      {14, 5, 3, nullptr, missing_idc(14, 5)},
      {14, 0, -1, "thps", unknown_name(14, "thps")},
      {11, 1, -1, "HPS", unknown_name(11, "HPS")},
      {14, 2, -1, "HPS", unknown_name(14, "HPS")},  // the field editor knows no aliases
      {14, 0, -1, "LEN", invalid_number(14, -1)},
      {14, 0, -1, "IDC", invalid_number(14, -1)},
      {14, 0, -1, "Code", invalid_number(14, -1)},
      {14, 0, 0, nullptr, invalid_number(14, 0)},
      {14, 0, 1, nullptr, invalid_number(14, 1)},
      {14, 0, 2, "HLL", invalid_number(14, 2)},  // the number wins over the name
      {14, 0, 999, nullptr, invalid_number(14, 999)},
      {14, 0, -2, nullptr, invalid_number(14, -2)},
      {14, 2, 999, nullptr, invalid_number(14, 999)},
      {10, -1, -1, "hll", "Error: Record Type-10 was not found in NIST file.\nUnable to Read Record"},
      {14, -1, 2, nullptr, invalid_number(14, 2)},
      {14, -1, -1, "IDC", invalid_number(14, -1)},
      {14, -1, -1, "HPS", unknown_name(14, "HPS")},
      {14, 0, 5, nullptr, "Error: the value holds a GS or FS separator, which would end its field or record early.\n"
                          "Unable to Insert Field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Only the field-5 case passes a value containing GS; every other case passes "x".
    const std::string value = c.number == 5 ? "a" + kGS : "x";
    EXPECT_EQ(InsertRecordTxtField(c.type, c.idc, c.number, c.name, value.c_str()), 0);
    EXPECT_EQ(last_error(), c.message);
    // Comparing the whole transaction proves a refusal writes nothing, not even part of a field.
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(TaggedRecords, ARecordWithoutBinaryDataGoesToTheFieldEditor) {
  ASSERT_EQ(insert_binary(13, -1, "d", "NONE", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(13, -1, 3, nullptr, "text only"), 1);
  // The record without data returns its IDC, 1. The record with data on the next line returns 1 as
  // its success value.
  EXPECT_EQ(InsertRecordTxtField(13, 1, 8, nullptr, "8"), 1);  // its IDC, not "changed in place"
  EXPECT_EQ(InsertRecordTxtField(13, 0, 8, nullptr, "8"), 1);
  ASSERT_EQ(InsertRecordTxtField(13, -1, 3, nullptr, "another"), 2);
  // The alias "SLC" reaches field 8 of a Type-13 record that has no data, and the call returns
  // that record's IDC, 2.
  EXPECT_EQ(InsertRecordTxtField(13, 2, -1, "SLC", "1"), 2);
  EXPECT_EQ(field_text(13, 2, 8), "1");
}

// ---- Types 15 to 22, 98 and 99 -------------------------------------------

Bytes type1_bytes() { return read_nist(transaction_bytes()).type1().bytes; }

TEST_F(TaggedRecords, Types18And98TakeTheirFirstRecordFromTheTextInsert) {
  // The first record of a transaction gets IDC 0: 0 with "OK. No error" is a success.
  EXPECT_EQ(InsertRecordTxtField(18, -1, 3, nullptr, "x"), 0);
  EXPECT_EQ(last_error(), kOK);
  // LEN 28 is 10 + 9 + 9.
  EXPECT_EQ(record_bytes(18, 0), "18.001:28" + kGS + "18.002:0" + kGS + "18.003:x" + kFS);
  // Type-98 may begin with field 900; the record gets the next IDC, 1.
  EXPECT_EQ(InsertRecordTxtField(98, -1, 900, nullptr, "audit"), 1);
  EXPECT_EQ(InsertRecordTxtField(98, 1, 4, nullptr, "four"), 1);  // the IDC
  EXPECT_EQ(field_numbers(98, 1), (std::vector<int>{1, 2, 4, 900}));
  // Field 4 is placed before field 900. LEN 44 is 10 + 9 + 12 + 13.
  EXPECT_EQ(record_bytes(98, 1), "98.001:44" + kGS + "98.002:1" + kGS + "98.004:four" + kGS + "98.900:audit" + kFS);
  read_back();
}

TEST_F(TaggedRecords, ANewType15RecordHoldsLenIdcAndTheOneField) {
  ASSERT_EQ(insert_binary(15, -1, "palm", "NONE", -1), 0);
  EXPECT_EQ(InsertRecordTxtField(15, -1, 20, nullptr, "AB"), 1);
  // LEN 29 is 10 + 9 + 10 ("15.020:AB" plus FS).
  EXPECT_EQ(record_bytes(15, 1), "15.001:29" + kGS + "15.002:1" + kGS + "15.020:AB" + kFS);
  EXPECT_EQ(test::cnt_entries(read_back().type1().field(3)->value).back(),
            (std::pair<std::string, std::string>{"15", "1"}));
  // For a new Type-15 record, the name "EFR" with an empty value gives the single field 994. LEN
  // 27 is 10 + 9 + 8.
  EXPECT_EQ(InsertRecordTxtField(15, -1, -1, "EFR", ""), 2);
  EXPECT_EQ(record_bytes(15, 2), "15.001:27" + kGS + "15.002:2" + kGS + "15.994:" + kFS);
  // A number wins over a name; field 3 takes a three-digit tag too.
  EXPECT_EQ(InsertRecordTxtField(15, -1, 3, "COM", "v"), 3);
  EXPECT_EQ(record_bytes(15, 3), "15.001:28" + kGS + "15.002:3" + kGS + "15.003:v" + kFS);
  read_back();
}

TEST_F(TaggedRecords, AFieldOfARecordWithBinaryDataIsSplicedInPlace) {
  // Types 15, 16, 17, 19 and 20 know "HPS" and "VPS" as rows 9 and 10.
  struct Case { int type; bool aliases; };
  // Each case gives a type and whether it accepts the aliases HPS and VPS on a record with data.
  const Case cases[] = {{15, true}, {16, true}, {17, true}, {19, true}, {20, true}, {21, false}, {22, false}, {99, false}};
  int32_t idc = 0;
  for (const Case& c : cases) {
    const std::string t = std::to_string(c.type);
    SCOPED_TRACE("Type-" + t);
    ASSERT_EQ(insert_binary(c.type, -1, "data", "NONE", -1, 5, 5), idc);
    // Type-1 is saved here to prove later that editing a field inside an existing record does not
    // touch CNT or the Type-1 LEN.
    const Bytes type1 = type1_bytes();
    const size_t length = record_bytes(c.type, idc).size();
    // A new field lands in tag order, before field 999, with a three-digit tag.
    EXPECT_EQ(InsertRecordTxtField(c.type, idc, 13, nullptr, "value"), 1);
    EXPECT_EQ(field_numbers(c.type, idc), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 999}));
    const Bytes record = record_bytes(c.type, idc);
    EXPECT_NE(record.find(kGS + t + ".012:" + kGS + t + ".013:value" + kGS + t + ".999:data" + kFS), Bytes::npos);
    // The record grows by exactly 13 bytes: 7 for the tag "t.013:", 5 for "value" and 1 for the
    // GS.
    EXPECT_EQ(record.size(), length + 7 + 5 + 1);
    // LEN must equal the new length of the record.
    EXPECT_EQ(field_text(c.type, idc, 1), std::to_string(record.size()));
    // A held field keeps its place; emptied, its tag stays.
    EXPECT_EQ(InsertRecordTxtField(c.type, idc, -1, c.type == 99 ? "3" : "EFR", "efr"), 1);
    EXPECT_EQ(InsertRecordTxtField(c.type, idc, 4, nullptr, ""), 1);
    EXPECT_EQ(field_text(c.type, idc, 4), "");
    // Types without the aliases refuse "HPS" with 0 and leave field 9 empty.
    EXPECT_EQ(InsertRecordTxtField(c.type, idc, -1, "HPS", "500"), c.aliases ? 1 : 0);
    EXPECT_EQ(last_error(), c.aliases ? kOK : unknown_name(c.type, "HPS"));
    EXPECT_EQ(field_text(c.type, idc, 9), c.aliases ? "500" : "");
    EXPECT_EQ(binary_field(c.type, idc), "data");
    EXPECT_EQ(type1_bytes(), type1);  // CNT and the Type-1 LEN stay
    ++idc;
  }
  read_back();
}

TEST_F(TaggedRecords, TheAliasesReachARecordWithoutBinaryDataOfTypes15To99) {
  // Type-15 with data gets IDC 0; the text-only record after it gets IDC 1.
  ASSERT_EQ(insert_binary(15, -1, "palm", "NONE", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(15, -1, 3, nullptr, "text only"), 1);
  EXPECT_EQ(InsertRecordTxtField(15, 1, -1, "VPS", "600"), 1);  // its IDC
  EXPECT_EQ(InsertRecordTxtField(15, 1, -1, "HPS", "500"), 1);
  // Field 10 was set first, yet 9 lands before it, so the fields stay in tag order.
  EXPECT_EQ(field_numbers(15, 1), (std::vector<int>{1, 2, 3, 9, 10}));
  EXPECT_EQ(field_text(15, 1, 9), "500");
  EXPECT_EQ(field_text(15, 1, 10), "600");
  read_back();
}

TEST_F(TaggedRecords, AnIdcThatNoRecordCarriesGivesMinusOneForTypes15To99) {
  // CNT lists (15, 2) and (18, 3), but the records carry the IDCs 1 and 4.
  ASSERT_EQ(load_bytes(transaction({{15, 2, tagged_record(15, {{2, "1"}, {999, "data"}})},
                                    {18, 3, tagged_record(18, {{2, "4"}, {3, "x"}})}})),
            1);
  const Bytes before = transaction_bytes();
  enum class Call { text, binary, binary_without_data };
  struct Case {
    std::string what;
    int type, idc;
    Call call;
  };
  const Case cases[] = {
      {"text insert, listed", 15, 2, Call::text},
      {"text insert, not listed", 15, 7, Call::text},
      {"text insert, Type-18", 18, 3, Call::text},
      {"text insert, no Type-98 record at all", 98, 5, Call::text},
      {"binary insert with data", 15, 2, Call::binary},
      {"binary insert without data", 15, 2, Call::binary_without_data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t result = 0;
    switch (c.call) {
      case Call::text: result = InsertRecordTxtField(c.type, c.idc, 5, nullptr, "x"); break;
      case Call::binary: result = insert_binary(c.type, c.idc, "new", "NONE", -1); break;
      case Call::binary_without_data:
        result = InsertRecordBinaryFieldFromMemory(c.type, c.idc, nullptr, 0, nullptr, -1, 0, 0);
        break;
    }
    // All of these calls return -1 rather than the refusal value 0, and they set the missing-IDC
    // message.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(last_error(), missing_idc(c.type, c.idc));
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(TaggedRecords, Types15To99RefusalsLeaveEveryByteAsItWasAndNoIdcUsed) {
  // The setup makes IDCs 0 to 3: Type-15 with data, Type-15 text only, Type-18, and Type-21 with
  // data.
  ASSERT_EQ(insert_binary(15, -1, "data", "NONE", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(15, -1, 3, nullptr, "no data"), 1);
  ASSERT_EQ(InsertRecordTxtField(18, -1, 3, nullptr, "dna"), 2);
  ASSERT_EQ(insert_binary(21, -1, "data", "NONE", -1), 3);
  const Bytes before = transaction_bytes();
  const std::string separator =
      "Error: the value holds a GS or FS separator, which would end its field or record early.\nUnable to Insert Field";
  struct Case {
    int type, idc, number;
    const char* name;
    std::string value, message;
  };
  const Case cases[] = {
      {15, 0, -1, "hps", "x", unknown_name(15, "hps")},
      {15, 1, -1, "com", "x", unknown_name(15, "com")},
      {15, -1, -1, "HPS", "x", unknown_name(15, "HPS")},  // a new record has no aliases
      {21, 3, -1, "HPS", "x", unknown_name(21, "HPS")},
      {18, 2, -1, "HPS", "x", unknown_name(18, "HPS")},
      {18, -1, -1, "nosuch", "x", unknown_name(18, "nosuch")},
      {15, 0, -1, "LEN", "x", invalid_number(15, -1)},
      {15, 1, -1, "IDC", "x", invalid_number(15, -1)},
      {99, -1, -1, "Code", "x", "Error: Record Type-99 was not found in NIST file.\nUnable to Read Record"},
      {21, 3, -1, "Code", "x", invalid_number(21, -1)},
      {15, 0, 999, nullptr, "x", invalid_number(15, 999)},
      {15, 0, 2, "COM", "x", invalid_number(15, 2)},
      {18, 2, 1000, nullptr, "x", invalid_number(18, 1000)},
      {98, -1, 2, nullptr, "x", invalid_number(98, 2)},
      {98, -1, 0, nullptr, "x", invalid_number(98, 0)},
      {17, -1, 3, nullptr, "x", "Error: Record Type-17 was not found in NIST file.\nUnable to Read Record"},
      {18, -1, 3, nullptr, "a" + kGS + "b", separator},
      {15, 0, 13, nullptr, "a" + kFS, separator},
      {15, 1, 3, nullptr, kGS, separator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(InsertRecordTxtField(c.type, c.idc, c.number, c.name, c.value.c_str()), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
  // A label that would end field 11 is refused before anything is written.
  SetPlavexTryToDecodeBinaryField(0);
  // The separator check covers the label too, so the label goes through the same test that refuses
  // values containing GS or FS.
  EXPECT_EQ(insert_binary(15, -1, "data", ("NONE" + kGS).c_str(), -1), 0);
  EXPECT_EQ(last_error(), separator);
  EXPECT_EQ(transaction_bytes(), before);
  SetPlavexTryToDecodeBinaryField(0);
  EXPECT_EQ(insert_binary(15, 0, "data", ("NONE" + kFS).c_str(), -1), 0);
  EXPECT_EQ(last_error(), separator);
  EXPECT_EQ(transaction_bytes(), before);
  // No refusal took an IDC or left a CNT entry.
  EXPECT_EQ(InsertRecordTxtField(98, -1, 3, nullptr, "x"), 4);
}

// ---- Type-9 ---------------------------------------------------------------

TEST_F(TaggedRecords, AnEmptyType9RecordHoldsLenIdcAndField3) {
  struct Case { int double_digit; Bytes record; };
  // LEN 24 is 9 bytes for "9.001:24" plus GS, 8 for "9.002:5" plus GS, and 7 for "9.003:" plus FS.
  // Padding the IDC to "05" adds one byte, giving 25.
  for (const Case& c : {Case{0, "9.001:24" + kGS + "9.002:5" + kGS + "9.003:" + kFS},
                        Case{1, "9.001:25" + kGS + "9.002:05" + kGS + "9.003:" + kFS}}) {
    SCOPED_TRACE(c.double_digit);
    // Padding is off while loading, so the IDC "4" is stored as it stands; padding is switched on
    // only for the insert that follows.
    set_double_digit(0);
    ASSERT_EQ(load_bytes(transaction({{2, 4, tagged_record(2, {{2, "4"}})}})), 1);
    set_double_digit(c.double_digit);
    // The new empty Type-9 record takes the next free IDC after 4, which is 5.
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, nullptr, -1, 0, 0), 5);
    EXPECT_EQ(record_bytes(9, 5), c.record);
    read_back();
    // With data, or for a given IDC, nothing is written.
    const Bytes before = transaction_bytes();
    // Both calls return 1 without adding or changing a byte.
    EXPECT_EQ(insert_binary(9, -1, "minutiae", "NONE", -1), 1);
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(9, 5, nullptr, 0, nullptr, -1, 0, 0), 1);
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(TaggedRecords, AType9RecordTakesTheIdcOfItsImageRecord) {
  ASSERT_EQ(insert_binary(14, -1, "print", "NONE", -1), 0);
  ASSERT_EQ(insert_binary(14, -1, "print", "NONE", -1), 1);
  // "MIN" selects field 10. The Type-9 record takes IDC 1 from the Type-14 record that carries it.
  EXPECT_EQ(InsertRecordTxtField(9, 1, -1, "MIN", "12"), 1);
  EXPECT_EQ(field_text(9, 1, 10), "12");
  EXPECT_EQ(field_numbers(9, 1), (std::vector<int>{1, 2, 10}));
  EXPECT_EQ(InsertRecordTxtField(9, 1, 12, nullptr, "ridges"), 1);  // the same record, changed
  // Setting more fields changes the same Type-9 record and never adds a second one.
  EXPECT_EQ(ReadNumberOfRecords(9), 1);
  EXPECT_EQ(InsertRecordTxtField(9, 1, 20, nullptr, "last"), 1);
  EXPECT_EQ(field_numbers(9, 1), (std::vector<int>{1, 2, 10, 12, 20}));
  EXPECT_EQ(InsertRecordTxtField(9, 1, 12, nullptr, "r"), 1);
  // The last 19 bytes are "9.012:r" (7) + GS + "9.020:last" (10) + FS. Shortening field 12 shifts
  // field 20 up without reordering.
  EXPECT_EQ(record_bytes(9, 1).substr(record_bytes(9, 1).size() - 19), "9.012:r" + kGS + "9.020:last" + kFS);
  // IDC -1 does not link to an image record; the new record gets the next free IDC, 2.
  EXPECT_EQ(InsertRecordTxtField(9, -1, 3, nullptr, "new"), 2);  // IDC -1: the next free one
  // The first record of a transaction gets IDC 0: 0 with "OK. No error" is a success.
  ASSERT_EQ(InsertRecordTxtField(9, 0, 4, nullptr, "S"), 0);
  EXPECT_EQ(last_error(), kOK);
  EXPECT_EQ(InsertRecordTxtField(9, 0, 4, nullptr, "U"), 0);
  EXPECT_EQ(last_error(), kOK);
  EXPECT_EQ(field_text(9, 0, 4), "U");
  read_back();
}

TEST_F(TaggedRecords, Type9RefusalsLeaveEveryByteAsItWas) {
  ASSERT_EQ(insert_binary(14, -1, "print", "NONE", -1), 0);
  // The Type-9 record linked to image record 0 exists before the snapshot, so the refusals below
  // can target both new and existing Type-9 records.
  ASSERT_EQ(InsertRecordTxtField(9, 0, 10, nullptr, "1"), 0);
  const Bytes before = transaction_bytes();
  struct Case {
    int idc, number;
    const char* name;
    std::string message;
  };
  // The cases use IDC -1 for a new record and IDC 0 for the existing one. Fields 1, 2 and 999, and
  // the names "LEN", "IDC" and "Code", are refused as invalid numbers; unknown names and "HPS" are
  // refused as names.
  const Case cases[] = {
      {7, 3, nullptr, missing_idc(9, 7)},  // no image record carries 7
      {-1, 1, nullptr, invalid_number(9, 1)},
      {-1, 2, nullptr, invalid_number(9, 2)},
      {-1, -1, "IDC", invalid_number(9, -1)},
      {-1, -1, "min", unknown_name(9, "min")},
      {-1, 999, nullptr, invalid_number(9, 999)},
      {0, 2, nullptr, invalid_number(9, 2)},
      {0, -1, "LEN", invalid_number(9, -1)},
      {0, -1, "Code", invalid_number(9, -1)},
      {0, -1, "HPS", unknown_name(9, "HPS")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(InsertRecordTxtField(9, c.idc, c.number, c.name, "x"), 0);
    EXPECT_EQ(last_error(), c.message);
    // Every refusal must leave the transaction identical to the saved copy.
    EXPECT_EQ(transaction_bytes(), before);
  }
}

}  // namespace
}  // namespace plavex
