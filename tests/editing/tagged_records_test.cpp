// Tagged records of Types 9 to 14: records built around binary data, new
// records holding one field, fields set in place, and Type-9 records linked
// to their image records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixtures.h"

namespace plavex {
namespace {

using namespace test;

class TaggedRecords : public EditTest {};

// The record as the independent reader finds it, field numbers in file order.
std::vector<int> field_numbers(int type, int idc) {
  const NistTransaction read = read_nist(transaction_bytes());
  std::vector<int> numbers;
  if (const NistRecord* record = read.find(type, idc))
    for (const NistField& field : record->fields) numbers.push_back(field.number);
  return numbers;
}

std::string missing_idc(int type, int idc) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + t + " Record";
}

std::string invalid_number(int type, int number) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with supplied record_field_number " + std::to_string(number) +
         " number is invalid.\nUnable to Insert Type" + t + " Record";
}

std::string unknown_name(int type, const std::string& name) {
  const std::string t = std::to_string(type);
  return "Error: Type-" + t + " record with name " + name + " was not found in NIST file.\nUnable to Insert Type" + t +
         " Record";
}

// ---- Records built around binary data ------------------------------------

TEST_F(TaggedRecords, ABuiltRecordHoldsTheImageLayoutAndItsData) {
  const Bytes data = Bytes("a") + kFS + kGS + '\0' + "z";  // separators inside the data are data
  SetPlavexTryToDecodeBinaryField(0);
  ASSERT_EQ(insert_binary(11, -1, data, "JPEGB", -1), 0);
  // The probe is off, so width and height are 0; the label goes to field 11.
  const Bytes fields = "11.002:0" + kGS + "11.003:" + kGS + "11.004:" + kGS + "11.005:" + kGS + "11.006:0" + kGS +
                       "11.007:0" + kGS + "11.008:" + kGS + "11.009:" + kGS + "11.010:" + kGS + "11.011:JPEGB" + kGS +
                       "11.012:" + kGS + "11.999:" + data + kFS;
  const Bytes len = std::to_string(7 + 3 + 1 + fields.size());
  EXPECT_EQ(record_bytes(11, 0), "11.001:" + len + kGS + fields);
  EXPECT_EQ(binary_field(11, 0), data);
  const auto read = read_back();
  EXPECT_EQ(test::cnt_entries(read.type1().field(3)->value).back(), (std::pair<std::string, std::string>{"11", "0"}));
}

TEST_F(TaggedRecords, WidthHeightAndLabelGoToFields6711ForEveryType) {
  for (const int type : {10, 11, 12, 13, 14}) {
    const int32_t idc = type - 10;
    ASSERT_EQ(insert_binary(type, -1, "raw", "NONE", -1, 640, 480), idc);
    EXPECT_EQ(field_text(type, idc, 6), "640");
    EXPECT_EQ(field_text(type, idc, 7), "480");
    EXPECT_EQ(field_text(type, idc, 11), "NONE");
  }
  read_back();
}

TEST_F(TaggedRecords, WithoutDataANewRecordHoldsAnEmptyField994AndAListedOneIsRebuiltShort) {
  for (const int type : {10, 11, 12, 13, 14}) ASSERT_EQ(insert_binary(type, -1, "data", "NONE", -1, 1, 1), type - 10);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(10, -1, nullptr, 0, nullptr, -1, 0, 0), 5);
  EXPECT_EQ(field_numbers(10, 5), (std::vector<int>{1, 2, 994}));
  // Types 10 and 13 keep their image fields (12 last), the others end at field 5.
  struct Case { int type; std::vector<int> fields; };
  const std::vector<int> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<int> short_layout = {1, 2, 3, 4, 5};
  for (const Case& c : {Case{10, image}, Case{11, short_layout}, Case{12, short_layout}, Case{13, image},
                        Case{14, short_layout}}) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    const int32_t idc = c.type - 10;
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(c.type, idc, nullptr, 0, "WSQ20", -1, 9, 9), idc);
    EXPECT_EQ(field_numbers(c.type, idc), c.fields);
    EXPECT_EQ(binary_field(c.type, idc), "<null>");
    if (c.fields.size() == 12) {
      EXPECT_EQ(field_text(c.type, idc, 6), "0");  // no data: no size
      EXPECT_EQ(field_text(c.type, idc, 11), "WSQ20");
    }
  }
  read_back();
}

TEST_F(TaggedRecords, AListedRecordIsReplacedInPlaceAndAnUnlistedIdcGetsANewOne) {
  ASSERT_EQ(insert_binary(14, -1, Bytes(300, 'a'), "NONE", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "after"), 1);
  const Bytes type2 = record_bytes(2, 1);
  const Bytes type1 = read_nist(transaction_bytes()).type1().bytes;
  for (const size_t size : {size_t{5000}, size_t{7}}) {
    const size_t before = transaction_bytes().size();
    const size_t old_record = record_bytes(14, 0).size();
    EXPECT_EQ(insert_binary(14, 0, Bytes(size, 'b'), "NONE", -1), 0);
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(transaction_bytes().size(), before - old_record + record_bytes(14, 0).size());
    EXPECT_EQ(binary_field(14, 0), Bytes(size, 'b'));
    EXPECT_EQ(record_bytes(2, 1), type2);
    EXPECT_EQ(read_nist(transaction_bytes()).type1().bytes, type1);
  }
  EXPECT_EQ(insert_binary(14, 9, "new", "NONE", -1), 2);  // 9 is not listed: the next free IDC
  read_back();
}

TEST_F(TaggedRecords, DoubleDigitModePadsNewIdcsBelowTen) {
  set_double_digit(1);
  ASSERT_EQ(load_bytes(transaction({{2, 6, tagged_record(2, {{2, "06"}})}})), 1);
  EXPECT_EQ(insert_binary(10, -1, "d", "NONE", -1), 7);
  EXPECT_EQ(field_text(10, 7, 2), "07");
  ASSERT_EQ(load_bytes(transaction({{2, 11, tagged_record(2, {{2, "11"}})}})), 1);
  EXPECT_EQ(insert_binary(10, -1, "d", "NONE", -1), 12);
  EXPECT_EQ(field_text(10, 12, 2), "12");
}

TEST_F(TaggedRecords, DataHandedOutByTheTransactionItselfIsInsertedIntact) {
  const Bytes data(4000, 'x');
  ASSERT_EQ(insert_binary(14, -1, data, "NONE", -1), 0);
  const uint8_t* own = ReadRecordBinaryField(14, 0);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, 0, own, ReadSizeOfRecordBinaryField(14, 0), "NONE", -1, 0, 0), 0);
  own = ReadRecordBinaryField(14, 0);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(13, -1, own, ReadSizeOfRecordBinaryField(14, 0), "NONE", -1, 0, 0), 1);
  EXPECT_EQ(binary_field(14, 0), data);
  EXPECT_EQ(binary_field(13, 1), data);
}

// ---- New records holding one field, and fields of records without data ---

TEST_F(TaggedRecords, ANewRecordHoldsLenIdcAndTheOneField) {
  ASSERT_EQ(insert_binary(10, -1, "d", "NONE", -1), 0);
  EXPECT_EQ(InsertRecordTxtField(10, -1, -1, "HLL", "640"), 1);
  EXPECT_EQ(record_bytes(10, 1), "10.001:30" + kGS + "10.002:1" + kGS + "10.006:640" + kFS);
  EXPECT_EQ(InsertRecordTxtField(10, -1, 20, nullptr, "x"), 2);
  EXPECT_EQ(record_bytes(10, 2), "10.001:28" + kGS + "10.002:2" + kGS + "10.020:x" + kFS);
  read_back();
}

TEST_F(TaggedRecords, FieldsOfARecordWithoutDataStayInTagOrder) {
  ASSERT_EQ(insert_binary(10, -1, "d", "NONE", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(10, -1, 6, nullptr, "640"), 1);
  struct Case { int number; std::string value; std::vector<int> fields; };
  const Case cases[] = {
      {6, "a longer value", {1, 2, 6}},
      {4, "four", {1, 2, 4, 6}},
      {20, "twenty", {1, 2, 4, 6, 20}},
      {6, "", {1, 2, 4, 6, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(InsertRecordTxtField(10, 1, c.number, nullptr, c.value.c_str()), 1);  // the IDC
    EXPECT_EQ(field_text(10, 1, c.number), c.value);
    EXPECT_EQ(field_numbers(10, 1), c.fields);
    const Bytes record = record_bytes(10, 1);
    EXPECT_EQ(record.back(), test::FS);
    read_back();
  }
  EXPECT_EQ(record_bytes(10, 1), "10.001:53" + kGS + "10.002:1" + kGS + "10.004:four" + kGS + "10.006:" + kGS +
                                     "10.020:twenty" + kFS);
}

// ---- Fields of records with binary data ----------------------------------

TEST_F(TaggedRecords, AFieldIsSplicedIntoARecordWithBinaryData) {
  ASSERT_EQ(insert_binary(14, -1, "data", "NONE", -1, 5, 5), 0);
  EXPECT_EQ(InsertRecordTxtField(14, 0, 20, nullptr, "value"), 1);
  EXPECT_EQ(field_numbers(14, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 999}));
  EXPECT_EQ(InsertRecordTxtField(14, 0, 6, nullptr, ""), 1);  // emptied, the tag stays
  EXPECT_EQ(field_text(14, 0, 6), "");
  EXPECT_EQ(InsertRecordTxtField(14, 0, -1, "HPS", "500"), 1);
  EXPECT_EQ(field_text(14, 0, 9), "500");
  EXPECT_EQ(binary_field(14, 0), "data");
  const Bytes record = record_bytes(14, 0);
  EXPECT_NE(record.find(kGS + "14.020:value" + kGS + "14.999:data" + kFS), Bytes::npos);
  EXPECT_NE(record.find(kGS + "14.006:" + kGS), Bytes::npos);
  read_back();
}

TEST_F(TaggedRecords, AHeldFieldKeepsItsTagAndTheFirstOfTwoEqualIdcsIsChanged) {
  const Bytes first = tagged_record(14, {{2, "3"}, {6, "10"}, {999, "one"}}, 2);  // "14.06:" tags
  const Bytes second = tagged_record(14, {{2, "3"}, {999, "two"}});
  ASSERT_EQ(load_bytes(transaction({{14, 3, first}, {14, 3, second}})), 1);
  EXPECT_EQ(InsertRecordTxtField(14, 3, 6, nullptr, "12345"), 1);
  const auto read = read_back();
  const auto records = read.of_type(14);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->field(6)->tag, "14.06:");
  EXPECT_EQ(records[0]->field(6)->value, "12345");
  EXPECT_EQ(records[1]->bytes, second);
}

TEST_F(TaggedRecords, LenCountsItsOwnDigits) {
  // LEN 95 growing by 904 bytes gives 1001.
  const Bytes record = tagged_record(13, {{2, "0"}, {3, ""}, {999, Bytes(60, 'd')}});
  ASSERT_EQ(record.size(), 95u);
  ASSERT_EQ(load_bytes(transaction({{13, 0, record}})), 1);
  EXPECT_EQ(InsertRecordTxtField(13, 0, 3, nullptr, std::string(904, 'v').c_str()), 1);
  EXPECT_EQ(field_text(13, 0, 1), "1001");
  read_back();
}

TEST_F(TaggedRecords, UpdateRefusalsLeaveEveryByteAsItWas) {
  ASSERT_EQ(insert_binary(14, -1, "data", "NONE", -1), 0);
  ASSERT_EQ(insert_binary(11, -1, "data", "NONE", -1), 1);
  ASSERT_EQ(InsertRecordTxtField(14, -1, 3, nullptr, "no data"), 2);
  const Bytes before = transaction_bytes();
  struct Case {
    int type, idc, number;
    const char* name;
    std::string message;
  };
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
    const std::string value = c.number == 5 ? "a" + kGS : "x";
    EXPECT_EQ(InsertRecordTxtField(c.type, c.idc, c.number, c.name, value.c_str()), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(TaggedRecords, ARecordWithoutBinaryDataGoesToTheFieldEditor) {
  ASSERT_EQ(insert_binary(13, -1, "d", "NONE", -1), 0);
  ASSERT_EQ(InsertRecordTxtField(13, -1, 3, nullptr, "text only"), 1);
  EXPECT_EQ(InsertRecordTxtField(13, 1, 8, nullptr, "8"), 1);  // its IDC, not "changed in place"
  EXPECT_EQ(InsertRecordTxtField(13, 0, 8, nullptr, "8"), 1);
  ASSERT_EQ(InsertRecordTxtField(13, -1, 3, nullptr, "another"), 2);
  EXPECT_EQ(InsertRecordTxtField(13, 2, -1, "SLC", "1"), 2);
  EXPECT_EQ(field_text(13, 2, 8), "1");
}

// ---- Type-9 ---------------------------------------------------------------

TEST_F(TaggedRecords, AnEmptyType9RecordHoldsLenIdcAndField3) {
  struct Case { int double_digit; Bytes record; };
  for (const Case& c : {Case{0, "9.001:24" + kGS + "9.002:5" + kGS + "9.003:" + kFS},
                        Case{1, "9.001:25" + kGS + "9.002:05" + kGS + "9.003:" + kFS}}) {
    SCOPED_TRACE(c.double_digit);
    set_double_digit(0);
    ASSERT_EQ(load_bytes(transaction({{2, 4, tagged_record(2, {{2, "4"}})}})), 1);
    set_double_digit(c.double_digit);
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, nullptr, -1, 0, 0), 5);
    EXPECT_EQ(record_bytes(9, 5), c.record);
    read_back();
    // With data, or for a given IDC, nothing is written.
    const Bytes before = transaction_bytes();
    EXPECT_EQ(insert_binary(9, -1, "minutiae", "NONE", -1), 1);
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(9, 5, nullptr, 0, nullptr, -1, 0, 0), 1);
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(TaggedRecords, AType9RecordTakesTheIdcOfItsImageRecord) {
  ASSERT_EQ(insert_binary(14, -1, "print", "NONE", -1), 0);
  ASSERT_EQ(insert_binary(14, -1, "print", "NONE", -1), 1);
  EXPECT_EQ(InsertRecordTxtField(9, 1, -1, "MIN", "12"), 1);
  EXPECT_EQ(field_text(9, 1, 10), "12");
  EXPECT_EQ(field_numbers(9, 1), (std::vector<int>{1, 2, 10}));
  EXPECT_EQ(InsertRecordTxtField(9, 1, 12, nullptr, "ridges"), 1);  // the same record, changed
  EXPECT_EQ(ReadNumberOfRecords(9), 1);
  EXPECT_EQ(InsertRecordTxtField(9, 1, 20, nullptr, "last"), 1);
  EXPECT_EQ(field_numbers(9, 1), (std::vector<int>{1, 2, 10, 12, 20}));
  EXPECT_EQ(InsertRecordTxtField(9, 1, 12, nullptr, "r"), 1);
  EXPECT_EQ(record_bytes(9, 1).substr(record_bytes(9, 1).size() - 19), "9.012:r" + kGS + "9.020:last" + kFS);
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
  ASSERT_EQ(InsertRecordTxtField(9, 0, 10, nullptr, "1"), 0);
  const Bytes before = transaction_bytes();
  struct Case {
    int idc, number;
    const char* name;
    std::string message;
  };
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
    EXPECT_EQ(transaction_bytes(), before);
  }
}

}  // namespace
}  // namespace plavex
