// The parsers of Type-2, the binary Types 3 to 8 and the tagged Types 10 to
// 99: header layouts, field tables, spans, binary data in place, statuses and
// messages, re-parses in refresh mode, and lengths that contradict the data.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::be;
using test::Bytes;
using test::Fields;
using test::FS;
using test::GS;
using test::RS;
using test::US;

using Rows = std::vector<std::pair<int, std::string>>;

// Fixture for every test below; SetUp runs before each test, so each one starts from the same
// error report mode whatever an earlier test set.
class RecordParsers : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// Loads `bytes`; the error text starts clean so that it shows this load's last report.
int32_t load(const Bytes& bytes) {
  state().last_error_message = "OK. No error";
  // Returns what ReadNISTFromMemory returns; the loads below expect 1 even when an error message
  // was recorded, so the message, not the result, shows whether the load met a fault.
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

// Reads a text field by type, IDC and either field number or name; a null result becomes "<null>"
// so a missing field compares as a distinct string.
std::string field(int type, int idc, int number, const char* name = nullptr) {
  const char* value = ReadRecordTxtField(type, idc, number, name);
  // The size comes from ReadSizeOfRecordTxtField rather than a NUL scan, so values holding
  // separators or NUL bytes are compared whole.
  return value ? std::string(value, ReadSizeOfRecordTxtField(type, idc, number, name)) : "<null>";
}

std::string last_error() { return ReadPlavexLastErrorMessage(); }

// Puts `bytes` in the buffer with every type in create mode, then runs one
// record parser at `position`, as the parse driver would.
int parse_at(int record_type, const Bytes& bytes, int32_t position = 0) {
  auto& s = state();
  SetCreateRecordObjects(1);
  // Clears earlier objects before the buffer is set, so the size 1 checks on list_of(type) in the
  // tests count only the object this parse creates.
  ResetParsedRecords();
  s.transaction.assign(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  // Bytes before `position` act as a prefix the parser must skip, e.g. 6 for "prefix" or 1000 for
  // the Type-2 span test.
  s.transaction.position_in_buffer = position;
  s.last_error_message = "OK. No error";
  // The tests expect 0 on success, 1 for a wrong record type or no FS, 2 when the position is at
  // or past the buffer's end, 3 for an unusable LEN and 4 for a field number out of range.
  return ParseRecordOfType(record_type);
}

// Returned by reference so a test can empty the list and see how a re-parse behaves without an
// object.
std::vector<std::unique_ptr<RecordObject>>& list_of(int type) { return state().of_type(type).record_object_list; }
// Column 1 of the field table holds the values, and row n holds field n; row 0 is the header row.
std::string value(const RecordObject& record, int row) { return std::string(record.field_table.cell(1, row)); }
// Turns a pointer into the transaction buffer into an offset, so pointer fields can be checked
// against byte positions; it is only meaningful for pointers into that buffer.
int32_t offset_in_buffer(const uint8_t* p) { return static_cast<int32_t>(p - state().transaction.data()); }

Bytes pattern(size_t size) {
  // Filled with 0x1B to 0x21 in turn, e.g. pattern(3) is 0x1B, 0x1C, 0x1D, so the data holds
  // separator bytes at known places.
  Bytes data(size, '\0');
  // Separator bytes inside the data must end nothing.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(0x1B + i % 7);
  return data;
}

// ---- Types 3 to 8 ----------------------------------------------------------

TEST_F(RecordParsers, BinaryHeadersReadAsText) {
  struct Case {
    int type;
    Bytes header_after_len;
    size_t data_size;
    Rows rows;
    Rows texts;  // member texts besides the table
  };
  // A plain literal works here because these 14 bytes hold no NUL; the other headers pass explicit
  // sizes because they do.
  const Bytes type4_header = "\x01\x01\x02\xFF\xFF\xFF\xFF\xFF\x01\x01\xF4\x02\x58\x01";
  // Built from pieces with explicit sizes so the NUL bytes stay in: 3 + 10 + 11 + 5 gives a
  // 29-byte header after LEN.
  const Bytes type7_header = Bytes("\x09\x04\x05", 3) + Bytes("\x00\x01\x0C\x00\x00\x00\x00\x00\x00\x00", 10) +
                             Bytes(11, '\0') + "\x03\x20\xFF\xFF\x02";
  const Bytes type8_header("\x07\x00\x01\x02\x01\x90\x00\x64", 8);
  const Bytes type3_header("\x03\x02\x01\xFF\xFF\xFF\xFF\xFF\x00\x03\x20\xFF\xFF\x00", 14);
  // Row 1 is the whole record length, 4 + header + data: Type-4 gives 4 + 14 + 282 = 300, Type-3 4
  // + 14 + 1 = 19, Type-7 4 + 29 + 10 = 43 and Type-8 4 + 8 + 5 = 17.
  const Case cases[] = {
      {4, type4_header, 282,
       {{1, "300"}, {2, "1"}, {3, "1"}, {4, "2,255,255,255,255,255"}, {5, "1"}, {6, "500"}, {7, "600"}, {8, "1"}},
       {{0, "FGP1=2"}, {0, "FGP2=255"}, {0, "FGP6=255"}, {0, "HLL=500"}, {0, "CGA=1"}}},
      {3, type3_header, 1, {{1, "19"}, {2, "3"}, {4, "1,255,255,255,255,255"}, {6, "800"}, {7, "65535"}, {8, "0"}},
       {{0, "FGP1=1"}, {0, "FGP5=255"}}},
      {7, type7_header, 10,
       {{1, "43"}, {2, "9"}, {3, "4"}, {4, "5"}, {5, "01120000000"}, {6, "00000000000"}, {7, "800"}, {8, "65535"}, {9, "2"}},
       {{0, "PCN=01120000000"}, {0, "CGA=2"}}},
      {8, type8_header, 5, {{1, "17"}, {2, "7"}, {3, "0"}, {4, "1"}, {5, "2"}, {6, "400"}, {7, "100"}},
       {{0, "SRT=1"}, {0, "HLL=400"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    // Cast through uint8_t so a high byte cannot give a negative IDC; the Type-7 header starts
    // with 0x09, so its IDC and row 2 are 9.
    const int idc = static_cast<uint8_t>(c.header_after_len[0]);
    const Bytes record = test::binary_record(c.header_after_len, pattern(c.data_size));
    // The record is the transaction's last one, which lets the offsets below be counted back from
    // the buffer's end.
    const Bytes bytes = test::transaction({{c.type, idc, record}});
    ASSERT_EQ(load(bytes), 1);
    EXPECT_EQ(last_error(), "OK. No error");
    for (const auto& [row, text] : c.rows) EXPECT_EQ(field(c.type, idc, row), text) << "row " << row;
    const RecordObject& object = *list_of(c.type).at(0);
    // Only the name=value text matters in `texts`; it is split at the first '=' and looked up by
    // name on the record object.
    for (const auto& [unused, name_value] : c.texts) {
      const auto eq = name_value.find('=');
      EXPECT_EQ(object.text(name_value.substr(0, eq)), name_value.substr(eq + 1));
    }
    // The data is not copied: it is the record's bytes after the header, in place.
    const int32_t record_start = static_cast<int32_t>(bytes.size() - record.size());
    // The 4 counts the LEN bytes that binary_record places ahead of the header.
    const int32_t header_size = static_cast<int32_t>(4 + c.header_after_len.size());
    EXPECT_EQ(offset_in_buffer(object.binary_data), record_start + header_size);
    EXPECT_EQ(object.binary_data_size, static_cast<int32_t>(c.data_size));
    EXPECT_EQ(object.record_start, record_start);
    EXPECT_EQ(object.record_end, static_cast<int32_t>(bytes.size()));
    // The exported binary field must give the same bytes as the in-place pointer, separators
    // included.
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(ReadRecordBinaryField(c.type, idc)),
                    ReadSizeOfRecordBinaryField(c.type, idc)),
              pattern(c.data_size));
  }
}

TEST_F(RecordParsers, FieldEightIsGrayscaleOrBinaryCompression) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  // Field 8 is named GCA for Types 3 and 4 and BCA for Types 5 and 6; each case loads a one-record
  // transaction of its type.
  const std::pair<int, const char*> cases[] = {{3, "GCA"}, {4, "GCA"}, {5, "BCA"}, {6, "BCA"}};
  for (const auto& [type, code] : cases) {
    ASSERT_EQ(load(test::transaction({{type, 1, test::fixed_header_record(1, 0, fgp, 1, 2, 2, 0, "abcd")}})), 1);
    EXPECT_EQ(std::string(ReadRecordTxtFieldName(type, 1, 8)), code) << type;
    // Number -1 with a name looks the field up by that name, so the compression field and FGP2 are
    // found under the names the types give them.
    EXPECT_EQ(field(type, 1, -1, code), "0") << type;
    EXPECT_EQ(field(type, 1, -1, "FGP2"), "255") << type;
  }
}

// Lengths that contradict the header or the transaction: the parser reports
// and goes on as far as it safely can, and never reads outside the buffer.
TEST_F(RecordParsers, BinaryLengthsThatContradictTheData) {
  struct Case {
    const char* name;
    int type;
    Bytes bytes;
    int status;
    std::string message;
    Rows rows;
    // -1 means binary_data must be null; any other value is the expected offset of the data in the
    // buffer.
    int32_t data_offset;  // -1: no data
    int32_t data_size;
    int32_t position_after;
  };
  const std::string short4 = "Error: Type-4 record header size <= 18 bytes";
  // 14 header bytes after the 4-byte LEN make the 18-byte minimum header that the Type-3 to Type-6
  // messages name.
  const Bytes body14 = Bytes(14, '\x05');
  // With LEN 18 and 19 the data is 0 or 1 byte; LEN 138 over a 38-byte buffer gives 38 - 18 = 20
  // data bytes and stops at 38; a 2-byte cut reads as length 2; 2147483647 over 20 bytes keeps 2
  // data bytes. Zero and negative LEN leave the position at 0, and only the negative one returns
  // status 3.
  const Case cases[] = {
      {"LEN equal to the header", 4, be(18, 4) + body14 + "next", 0, short4,
       {{1, "18"}, {2, "-1"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "-1"}}, -1, 0, 18},
      {"one data byte", 4, be(19, 4) + body14 + "D", 0, "OK. No error", {{1, "19"}, {2, "5"}}, 18, 1, 19},
      {"LEN zero", 3, be(0, 4) + body14, 0, "Error: Type-3 record header size <= 18 bytes", {{1, "0"}, {2, "-1"}},
       -1, 0, 0},
      {"negative LEN stops the parse", 5, Bytes("\x80\x00\x00\x00", 4) + body14, 3,
       "Error: Type-5 record header size <= 18 bytes", {{1, "-2147483648"}, {8, "-1"}}, -1, 0, 0},
      {"LEN 100 bytes past the end", 6, be(138, 4) + body14 + Bytes(20, 'x'), 0, "OK. No error", {{1, "138"}},
       18, 20, 38},
      {"cut inside LEN", 4, Bytes("\x00\x00", 2), 0, short4, {{1, "2"}, {2, "-1"}}, -1, 0, 2},
      {"cut inside the header", 7, be(300, 4) + Bytes(10, '\x01'), 0, "Error: Type-7 record header size <= 33 bytes",
       {{1, "300"}, {2, "-1"}, {5, "0"}, {9, "-1"}}, -1, 0, 14},
      {"Type-8 short header", 8, be(12, 4) + Bytes(8, '\x01'), 0, "Error: Type-8 record header size <= 12 bytes",
       {{2, "-1"}, {3, "0"}, {4, "-1"}, {7, "0"}}, -1, 0, 12},
      {"LEN near the 32-bit limit", 4, Bytes("\x7F\xFF\xFF\xFF", 4) + body14 + "ab", 0, "OK. No error",
       {{1, "2147483647"}}, 18, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // parse_at resets the records and puts each case's bytes at offset 0, so each case starts from
    // an empty list.
    EXPECT_EQ(parse_at(c.type, c.bytes), c.status);
    EXPECT_EQ(last_error(), c.message);
    ASSERT_EQ(list_of(c.type).size(), 1u);
    const RecordObject& record = *list_of(c.type)[0];
    for (const auto& [row, text] : c.rows) EXPECT_EQ(value(record, row), text) << "row " << row;
    // Cases without data must leave a null pointer, not a pointer to the header's end.
    if (c.data_offset < 0)
      EXPECT_EQ(record.binary_data, nullptr);
    else
      EXPECT_EQ(offset_in_buffer(record.binary_data), c.data_offset);
    EXPECT_EQ(record.binary_data_size, c.data_size);
    // The buffer position and record_end must agree, since the next record is read from that
    // position.
    EXPECT_EQ(state().transaction.position_in_buffer, c.position_after);
    EXPECT_EQ(record.record_end, c.position_after);
  }
}

TEST_F(RecordParsers, ShortBinaryHeaderGoesOnWithTheNextRecord) {
  const uint8_t fgp[6] = {3, 255, 255, 255, 255, 255};
  // LEN 18 with 14 header bytes gives a Type-4 record with no data, whose fields keep the defaults
  // seen in the first case above.
  const Bytes short_record = be(18, 4) + Bytes(14, '\x02');
  const Bytes bytes = test::transaction({{4, 1, short_record}, {4, 2, test::fixed_header_record(2, 1, fgp, 1, 8, 8, 0, "z")}});
  ASSERT_EQ(load(bytes), 1);
  // The short record's IDC stays -1, so it does not match the 01 listed for it, yet the load goes
  // on.
  EXPECT_EQ(last_error(),
            "Error: Record Type-4 Image designation character (IDC) = -1\ndoes not match IDC specified in\n"
            "Type-1 record File content (CNT) field where IDC = 01");
  // The second record is still parsed after the first one's error, so both Type-4 records are
  // counted.
  ASSERT_EQ(ReadNumberOfRecords(4), 2);
  EXPECT_EQ(field(4, 2, 4), "3,255,255,255,255,255");
  // IDC -1 selects the short record, whose GCA field kept its default -1.
  EXPECT_EQ(field(4, -1, -1, "GCA"), "-1");
}

TEST_F(RecordParsers, RecordsListedButAbsentEndTheParseWithTheDriversMessage) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  // The second listed record has no bytes, so the driver runs out of buffer where it expects it.
  const Bytes bytes = test::transaction({{4, 1, test::fixed_header_record(1, 1, fgp, 1, 2, 2, 0, "ab")}, {4, 2, ""}});
  ASSERT_EQ(load(bytes), 1);
  EXPECT_EQ(last_error(), "Error: unable to decode Record Type = 4, IDC = 02\nExiting...");
  // Only the record that was present is kept.
  EXPECT_EQ(ReadNumberOfRecords(4), 1);
  // Position 4 equals the 4-byte buffer's length, which gives status 2 before anything is read or
  // counted.
  EXPECT_EQ(parse_at(4, "1234", 4), 2);
  EXPECT_EQ(last_error(), "Error reading Type-4 record: position_in_buffer >= buffer_length");
  EXPECT_EQ(state().of_type(4).record_read_counter, 0);
}

// ---- Type-2 ------------------------------------------------------------------

TEST_F(RecordParsers, Type2FieldsSpansAndEnd) {
  // A 28-byte record at offset 1000: fields 1, 2 and 5.
  const Bytes record = Bytes("2.001:28") + GS + "2.002:00" + GS + "2.005:ABC" + FS;
  // 8 + 1 + 8 + 1 + 9 + 1 = 28: three fields, two GS and the closing FS.
  ASSERT_EQ(record.size(), 28u);
  // The "2.001" after the record must not be read, since LEN ends the record at 1028.
  EXPECT_EQ(parse_at(2, Bytes(1000, 'x') + record + "2.001", 1000), 0);
  EXPECT_EQ(last_error(), "OK. No error");
  const RecordObject& r = *list_of(2).at(0);
  EXPECT_EQ(r.record_length, 28);
  EXPECT_EQ(r.IDC, "00");
  EXPECT_EQ(state().last_parsed_idc, "00");
  // A span runs from a value's first byte to just past its separator: field 1 is "28" at 1006 plus
  // GS gives 1009, field 5 is 1018 + 6 = 1024 to 1028. Absent fields 3, 4 and 6 to 16383 get empty
  // spans where the previous field ended.
  const std::vector<std::pair<int, std::pair<int32_t, int32_t>>> spans = {
      {1, {1006, 1009}}, {2, {1015, 1018}}, {3, {1018, 1018}}, {4, {1018, 1018}},
      {5, {1024, 1028}}, {6, {1028, 1028}}, {16383, {1028, 1028}}};
  for (const auto& [n, span] : spans) {
    EXPECT_EQ(r.span_start(n), span.first) << n;
    EXPECT_EQ(r.span_end(n), span.second) << n;
  }
  EXPECT_EQ(r.len_start, 1006);
  EXPECT_EQ(r.len_end, 1009);
  EXPECT_EQ(r.record_start, 1000);
  EXPECT_EQ(r.record_end, 1028);
  EXPECT_EQ(state().transaction.position_in_buffer, 1028);
  EXPECT_EQ(value(r, 5), "ABC");
  EXPECT_EQ(value(r, 3), "");
  // Row 0's "Value" header goes with the values at field 2.001.
  EXPECT_EQ(r.field_table.cell(0, 0), "Code");
  EXPECT_EQ(r.field_table.cell(1, 0), "");
  EXPECT_EQ(r.field_table.cell(2, 0), "Description");
  // One header row plus a row for each Type-2 field number 1 to 16383.
  EXPECT_EQ(r.field_table.row_count(), 16384);
}

TEST_F(RecordParsers, Type2Statuses) {
  struct Case {
    const char* name;
    Bytes bytes;
    int status;
    std::string message;
    Rows rows;
    // -1 stands for the end of the bytes; position_after must also equal record_end.
    int32_t position_after;  // -1: the end of the bytes
  };
  // Holds US, RS and a comma, all of which must stay in the value as they are.
  const Bytes sub = Bytes("a") + US + "b,c" + RS + "d";
  // 16384 and 0 give status 4, while later valid fields are still stored; no FS gives status 1; a
  // missing, non-numeric or negative LEN gives status 3 and leaves the position at the record's
  // start; LEN 9999 stops at the bytes' end. A field met before 2.001 keeps no value.
  const Case cases[] = {
      {"separators and commas stay in the value", test::tagged_record(2, {{2, "01"}, {3, sub}}), 0, "OK. No error",
       {{2, "01"}, {3, sub}}, -1},
      {"highest field number", test::tagged_record(2, {{2, "1"}, {16383, "xyz"}}), 0, "OK. No error",
       {{16383, "xyz"}}, -1},
      {"field 16384 refused, later fields kept", test::tagged_record(2, {{16384, "no"}, {2, "7"}, {10, "yes"}}), 4,
       "Error: Type-2 record invalid tag_tf = 16384", {{2, "7"}, {10, "yes"}}, -1},
      {"field 0 refused", test::tagged_record(2, {{0, "no"}}), 4, "Error: Type-2 record invalid tag_tf = 0", {}, -1},
      {"no FS before the end", Bytes("2.001:99") + GS + "2.002:5" + GS + "2.004:cut", 1,
       "Error: Type-2 invalid message type = -1", {{2, "5"}, {4, "cut"}}, -1},
      {"LEN smaller than the record", Bytes("2.001:10") + GS + "2.002:05" + FS + "more", 0, "OK. No error",
       {{2, "05"}}, 10},
      {"field before 2.001 is lost", Bytes("2.002:03") + GS + "2.001:17" + FS, 0, "OK. No error", {{2, ""}, {1, "17"}},
       17},
      // Fields are read until the record closes; LEN places the next record.
      {"fields after the LEN end are read", Bytes("2.001:8") + GS + "2.002:1" + GS + "2.003:x" + FS, 0,
       "OK. No error", {{1, "8"}, {2, "1"}, {3, "x"}}, 8},
      {"a field that begins at the LEN end", Bytes("2.001:18") + GS + "2.002:00" + GS + "2.005:ABC" + FS, 0,
       "OK. No error", {{2, "00"}, {5, "ABC"}}, 18},
      // A record without length would be read again as the next record.
      {"no 2.001 stops the parse at the record's start", Bytes("2.002:03") + FS + "tail", 3,
       "Error: Type-2 record invalid LEN = 0", {{2, "03"}}, 0},
      {"LEN not a number", Bytes("2.001:x1") + GS + "2.002:3" + FS, 3, "Error: Type-2 record invalid LEN = 0",
       {{1, "x1"}}, 0},
      {"negative LEN stops the parse", Bytes("2.001:-50") + GS + "2.002:3" + FS, 3,
       "Error: Type-2 record invalid LEN = -50", {{1, "-50"}}, 0},
      {"LEN past the end", Bytes("2.001:9999") + GS + "2.002:3" + FS, 0, "OK. No error", {{2, "3"}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_at(2, c.bytes), c.status);
    EXPECT_EQ(last_error(), c.message);
    ASSERT_EQ(list_of(2).size(), 1u);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(value(*list_of(2)[0], row), text) << "row " << row;
    // Cases that read to the end give -1 here, which is replaced by the size of their bytes.
    const int32_t end = c.position_after < 0 ? static_cast<int32_t>(c.bytes.size()) : c.position_after;
    EXPECT_EQ(state().transaction.position_in_buffer, end);
    EXPECT_EQ(list_of(2)[0]->record_end, end);
  }
}

TEST_F(RecordParsers, Type2IdcIsKeptAsStoredAndComparedAsANumber) {
  const Bytes bytes = test::transaction({{2, 3, test::tagged_record(2, {{2, "03"}, {4, "x"}})},
                                         {2, 4, test::tagged_record(2, {{2, "004"}})}});
  ASSERT_EQ(load(bytes), 1);
  EXPECT_EQ(last_error(), "OK. No error");
  ASSERT_EQ(ReadNumberOfRecords(2), 2);
  // The IDC text is kept as stored, with its leading zero.
  EXPECT_EQ(list_of(2)[0]->IDC, "03");
  // IDC 4 finds the record whose field 2 reads "004", so IDCs are matched by number, not by text.
  EXPECT_EQ(field(2, 4, 2), "004");
  // Each record gets its own field table, not a shared one.
  EXPECT_NE(&list_of(2)[0]->field_table, &list_of(2)[1]->field_table);
}

// ---- Types 10 to 99 ---------------------------------------------------------

TEST_F(RecordParsers, TaggedRecordDataIsLocatedByLen) {
  // 2 + 3 + 2 + 1 + 1 = 9 bytes, including GS, FS and RS, so the data cannot be found by scanning
  // for separators; LEN has to place it.
  const Bytes data = Bytes("ab") + GS + FS + RS + "cd" + FS + "e";
  struct Case {
    int type;
    Fields fields;
    Rows texts;
  };
  // Type-14 fills its image texts from fields 6 to 11; Type-10 takes CGA from field 11 and leaves
  // HLL empty; Type-99 has an empty CGA; Type-18 is only checked for its data.
  const Case cases[] = {
      {14, {{2, "07"}, {6, "500"}, {7, "600"}, {8, "1"}, {9, "19.69"}, {10, "19.70"}, {11, "WSQ20"}, {999, data}},
       {{0, "HLL=500"}, {0, "VLL=600"}, {0, "SLC=1"}, {0, "THPS=19.69"}, {0, "TVPS=19.70"}, {0, "CGA=WSQ20"}}},
      {10, {{2, "07"}, {3, "FACE"}, {11, "JPEGB"}, {999, data}}, {{0, "CGA=JPEGB"}, {0, "HLL="}}},
      {99, {{2, "07"}, {4, "x"}, {999, data}}, {{0, "CGA="}}},
      {18, {{2, "07"}, {999, data}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    const Bytes record = test::tagged_record(c.type, c.fields);
    const Bytes bytes = Bytes("prefix") + record + "NEXT";
    // The record starts after the 6 bytes of "prefix", and "NEXT" after it must not be read.
    ASSERT_EQ(parse_at(c.type, bytes, 6), 0);
    EXPECT_EQ(last_error(), "OK. No error");
    ASSERT_EQ(list_of(c.type).size(), 1u);
    const RecordObject& r = *list_of(c.type)[0];
    EXPECT_EQ(r.IDC, "07");
    EXPECT_EQ(state().last_parsed_idc, "07");
    // The data is field 999's value, which ends just before the record's closing FS, hence the -
    // 1.
    const int32_t data_start = static_cast<int32_t>(6 + record.size() - data.size() - 1);
    EXPECT_EQ(offset_in_buffer(r.binary_data), data_start);
    EXPECT_EQ(r.binary_data_size, static_cast<int32_t>(data.size()));
    // The same size follows from LEN: the record length, minus the data's offset in the record,
    // minus the FS.
    EXPECT_EQ(r.binary_data_size, r.record_length - (data_start - 6) - 1);
    EXPECT_EQ(r.data_start, data_start);
    EXPECT_EQ(r.data_end, r.record_end);
    EXPECT_EQ(r.record_start, 6);
    EXPECT_EQ(r.record_end, static_cast<int32_t>(6 + record.size()));
    EXPECT_EQ(state().transaction.position_in_buffer, r.record_end);
    // The number half of each pair is unused; the name before '=' is looked up on the record
    // object.
    for (const auto& [unused, name_value] : c.texts) {
      const auto eq = name_value.find('=');
      EXPECT_EQ(r.text(name_value.substr(0, eq)), name_value.substr(eq + 1));
    }
  }
}

TEST_F(RecordParsers, TaggedRecordFieldsAndSpans) {
  // Field 3 appears twice, so the second value must replace the first.
  const Bytes record = test::tagged_record(13, {{2, "1"}, {3, "three"}, {5, "five"}, {3, "again"}});
  ASSERT_EQ(parse_at(13, record + "x", 0), 0);
  const RecordObject& r = *list_of(13).at(0);
  // No field 999, so there is no data.
  EXPECT_EQ(r.binary_data, nullptr);
  EXPECT_EQ(r.binary_data_size, 0);
  EXPECT_EQ(r.record_end, static_cast<int32_t>(record.size()));
  EXPECT_EQ(value(r, 3), "again");
  const int32_t third = static_cast<int32_t>(record.find("again"));
  EXPECT_EQ(r.span_start(3), third);
  // 5 bytes of "again" plus its separator.
  EXPECT_EQ(r.span_end(3), third + 6);
  // Absent fields take an empty span at the end of the field before them, here field 3 for 4 and
  // field 5 for 6 to 998.
  EXPECT_EQ(r.span_start(4), r.span_end(3));
  EXPECT_EQ(r.span_end(4), r.span_end(3));
  for (int n : {6, 500, 998}) {
    EXPECT_EQ(r.span_start(n), r.span_end(5)) << n;
    EXPECT_EQ(r.span_end(n), r.span_end(5)) << n;
  }
  // "13.001:" is 7 bytes, so LEN's value begins at 7.
  EXPECT_EQ(r.len_start, 7);
  // One header row plus rows for fields 1 to 998 of a tagged record.
  EXPECT_EQ(r.field_table.row_count(), 999);
  EXPECT_EQ(r.field_table.cell(1, 0), "Value");
}

TEST_F(RecordParsers, TaggedRecordFaults) {
  struct Case {
    const char* name;
    int type;
    Bytes bytes;
    int status;
    std::string message;
    // How many objects the parse leaves in the list; cases that fail before the record is taken
    // leave none.
    size_t objects;
    int32_t position_after;  // -1: the end of the bytes
  };
  // A LEN ten bytes larger than the record places the next record ten bytes later.
  Bytes long_len = test::tagged_record(14, {{2, "01"}, {999, "DATA"}});
  const int32_t real_length = static_cast<int32_t>(long_len.size());
  // Byte 7 follows "14.001:", and the two bytes replaced there are the record's LEN value, which
  // this short record keeps to two digits.
  long_len.replace(7, 2, std::to_string(real_length + 10));
  // A wrong record type and a first field other than 1 stop at 7, after the first tag; a negative
  // or zero LEN stops at 0; the other cases end where LEN or the bytes end.
  const Case cases[] = {
      {"field 1000", 14, test::tagged_record(14, {{2, "01"}, {1000, "x"}, {3, "y"}}), 4,
       "Error: Type-14 record invalid tag_tf = 1000", 1, -1},
      {"field 0", 14, test::tagged_record(14, {{2, "01"}, {0, "x"}}), 4, "Error: Type-14 record invalid tag_tf = 0", 1,
       -1},
      {"another record type", 14, test::tagged_record(15, {{2, "01"}}), 1, "Error: Type-14 invalid message type = 15",
       0, 7},
      {"no FS before the end", 17, Bytes("17.001:50") + GS + "17.002:1" + GS + "17.003:ab", 1,
       "Error: Type-17 invalid message type = -1", 0, -1},
      {"first field is not LEN", 10, Bytes("10.002:1") + GS + "10.001:20" + FS, 4,
       "Error: Type-10 record invalid tag_tf = 2", 0, 7},
      {"negative LEN", 16, Bytes("16.001:-7") + GS + "16.999:abc" + FS, 3, "Error: Type-16 record invalid LEN = -7", 0,
       0},
      {"LEN zero", 14, Bytes("14.001:0") + GS + "14.999:abcdef" + FS, 3, "Error: Type-14 record invalid LEN = 0", 0, 0},
      {"fields past LEN", 14, Bytes("14.001:10") + GS + "14.002:1" + GS + "14.999:abc" + FS, 0, "OK. No error", 1, 10},
      {"LEN past the end", 14, Bytes("14.001:5000") + GS + "14.002:1" + GS + "14.999:abc" + FS, 0, "OK. No error", 1,
       -1},
      {"LEN ten bytes too long", 14, long_len + Bytes(20, 'z'), 0, "OK. No error", 1, real_length + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_at(c.type, c.bytes), c.status);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(list_of(c.type).size(), c.objects);
    const int32_t end = c.position_after < 0 ? static_cast<int32_t>(c.bytes.size()) : c.position_after;
    // The position shows where the driver would look for the next record after each fault.
    EXPECT_EQ(state().transaction.position_in_buffer, end);
  }
}

TEST_F(RecordParsers, FieldsAfterTheLenEndAreReadUntilTheRecordCloses) {
  // LEN covers fields 1 and 2 only; field 20 (or 999) comes after that end.
  // The next record still starts where LEN places it, here on "NEXT".
  struct Case {
    int type;
    // Starts right after the GS that ends the IDC field.
    Bytes tail;  // after the IDC field
    Rows rows;
  };
  // Field 999 past the LEN end holds none of the record's bytes.
  const Case cases[] = {
      {2, Bytes("2.020:late") + FS, {{2, "01"}, {20, "late"}}},
      {10, Bytes("10.020:late") + FS, {{2, "01"}, {20, "late"}}},
      {14, Bytes("14.020:late") + GS + "14.999:DATA" + FS, {{2, "01"}, {20, "late"}}},
      {99, Bytes("99.020:late") + FS, {{2, "01"}, {20, "late"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    const std::string type = std::to_string(c.type);
    const Bytes head_without_len = GS + type + ".002:01" + GS;
    const Bytes len_tag = type + ".001:";
    // LEN counts the tag, two digits and the IDC field with its GSs: Type-2 gives 6 + 2 + 10 = 18,
    // Type-14 gives 7 + 2 + 11 = 20.
    const int32_t length = static_cast<int32_t>(len_tag.size() + 2 + head_without_len.size());
    const Bytes record = len_tag + std::to_string(length) + head_without_len + c.tail;
    ASSERT_EQ(parse_at(c.type, Bytes("prefix") + record + "NEXT", 6), 0);
    EXPECT_EQ(last_error(), "OK. No error");
    ASSERT_EQ(list_of(c.type).size(), 1u);
    const RecordObject& r = *list_of(c.type)[0];
    for (const auto& [row, text] : c.rows) EXPECT_EQ(value(r, row), text) << "row " << row;
    // The record still ends at LEN, not at the FS after the late field, so the next read starts on
    // "NEXT".
    EXPECT_EQ(r.record_end, 6 + length);
    EXPECT_EQ(state().transaction.position_in_buffer, 6 + length);
    // Field 999 lies past the LEN end, so no data is taken from it.
    EXPECT_EQ(r.binary_data, nullptr);
    EXPECT_EQ(r.binary_data_size, 0);
  }
}

// Records whose fields run into the records after them: each would read the
// rest of the transaction again. The reading past LEN that one parse allows,
// all records together, is the transaction's size; then records stop at LEN.
TEST_F(RecordParsers, ReadingPastLenIsCappedForRecordsRunningIntoTheNextOnes) {
  constexpr int kRecords = 2000;
  for (int type : {2, 9, 14}) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    // Record j is "T.001:L<GS>T.003:" and L bytes long; the value of its
    // field 3 is the next record's LEN field, so reading on past LEN it
    // meets only more fields 3, up to the last one, "END", and the FS.
    const std::string t = std::to_string(type);
    const Bytes len_tag = t + ".001:", field3_tag = t + ".003:";
    // Tag sizes plus two LEN digits and a GS, e.g. 6 + 6 + 3 = 15 for Type-2 and 7 + 7 + 3 = 17
    // for Type-14.
    const int length = static_cast<int>(len_tag.size() + field3_tag.size() + 3);
    const Bytes len_field = len_tag + std::to_string(length);
    Bytes chain = len_field + GS;
    // Each added part is one record's end, field 3's tag, followed by the next record's LEN field,
    // so the records sit back to back in one chain.
    for (int j = 1; j < kRecords; ++j) chain += field3_tag + len_field + GS;
    chain += field3_tag + "END" + FS;
    std::vector<test::Record> records = {{type, 1, chain}};
    // The later records are listed with no bytes of their own because the chain already holds
    // them.
    for (int j = 1; j < kRecords; ++j) records.push_back({type, 1, ""});
    ASSERT_EQ(load(test::transaction(records)), 1);
    ASSERT_EQ(ReadNumberOfRecords(type), kRecords);
    int read_to_the_end = 0;
    // Counts the records that read past their LEN end all the way to the final field 3, "END".
    for (const auto& record : list_of(type)) read_to_the_end += value(*record, 3) == "END";
    // The first records read to the FS; then the allowance is spent and the
    // others stop at their LEN end, after the field 3 that crosses it.
    EXPECT_EQ(value(*list_of(type).front(), 3), "END");
    // The middle record read only as far as its LEN end, so its field 3 holds the next record's
    // LEN field.
    EXPECT_EQ(value(*list_of(type)[kRecords / 2], 3), len_field);
    EXPECT_LE(read_to_the_end, 4);
  }
}

TEST_F(RecordParsers, DataSpanNeverRunsOutsideTheRecordOrTheBuffer) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t data_offset;  // -1: no data
    int32_t data_size;
    int32_t record_end;
  };
  const Case cases[] = {
      // The record claims more than the transaction holds: the data stops one byte before the end.
      {"LEN past the end", Bytes("14.001:5000") + GS + "14.002:1" + GS + "14.999:abc" + FS, 28, 3, 32},
      // LEN ends the record inside its IDC field: field 999 is not the record's.
      {"LEN before the data", Bytes("14.001:12") + GS + "14.002:1" + GS + "14.999:abcdef" + FS, -1, 0, 12},
      // LEN ends the record inside field 999's tag: none of the data is the record's.
      {"LEN inside the tag", Bytes("14.001:22") + GS + "14.002:1" + GS + "14.999:abcdef" + FS, -1, 0, 22},
      {"empty data", Bytes("14.001:27") + GS + "14.002:1" + GS + "14.999:" + FS, 26, 0, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_at(14, c.bytes), 0);
    ASSERT_EQ(list_of(14).size(), 1u);
    const RecordObject& r = *list_of(14)[0];
    if (c.data_offset < 0)
      EXPECT_EQ(r.binary_data, nullptr);
    else
      EXPECT_EQ(offset_in_buffer(r.binary_data), c.data_offset);
    EXPECT_EQ(r.binary_data_size, c.data_size);
    EXPECT_EQ(r.record_end, c.record_end);
    // In every case the position follows record_end, even when LEN runs past the bytes.
    EXPECT_EQ(state().transaction.position_in_buffer, c.record_end);
  }
}

TEST_F(RecordParsers, InvalidFieldNumberStopsTheWholeParse) {
  const Bytes bytes = test::transaction({{14, 1, test::tagged_record(14, {{2, "01"}, {1000, "x"}, {999, "D"}})},
                                         {14, 2, test::tagged_record(14, {{2, "02"}, {999, "E"}})}});
  ASSERT_EQ(load(bytes), 1);
  // The driver's message replaces the record parser's own, and the second record is never reached.
  EXPECT_EQ(last_error(), "Error: unable to decode Record Type = 14, IDC = 01\nExiting...");
  EXPECT_EQ(ReadNumberOfRecords(14), 1);
  // The record parser's own report came just before the driver's.
  const int32_t start = list_of(14)[0]->record_start;
  // Parsing the first record again from its start shows the report the driver's message replaced.
  EXPECT_EQ(parse_at(14, bytes, start), 4);
  EXPECT_EQ(last_error(), "Error: Type-14 record invalid tag_tf = 1000");
}

TEST_F(RecordParsers, Type99DataReadsThroughTheBinaryFieldExport) {
  // Holds NUL, FS and GS bytes, which must come back whole through the binary export.
  const Bytes cbeff = Bytes("\x00\x01\x1C\x1D", 4) + "cbeff";
  ASSERT_EQ(load(test::transaction({{99, 8, test::tagged_record(99, {{2, "08"}, {100, "0101"}, {999, cbeff}})}})), 1);
  EXPECT_EQ(last_error(), "OK. No error");
  EXPECT_EQ(field(99, 8, 100), "0101");
  const uint8_t* data = ReadRecordBinaryField(99, 8);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(data), ReadSizeOfRecordBinaryField(99, 8)), cbeff);
}

// ---- Re-parse in refresh mode ----------------------------------------------

TEST_F(RecordParsers, RefreshModeRewritesTheSameObjects) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  Bytes bytes = test::transaction({{2, 0, test::tagged_record(2, {{2, "00"}, {3, "abc"}})},
                                   {4, 1, test::fixed_header_record(1, 1, fgp, 1, 2, 2, 0, "data")},
                                   {14, 2, test::tagged_record(14, {{2, "02"}, {6, "640"}, {999, "img"}})}});
  ASSERT_EQ(load(bytes), 1);
  const RecordObject* before[] = {list_of(2)[0].get(), list_of(4)[0].get(), list_of(14)[0].get()};
  // A bitmap is attached before the re-parse to see whether refresh mode keeps it.
  list_of(14)[0]->set_bitmap(Bitmap(2, 2));

  // Same length, new values: the cells change, the objects and their images stay.
  auto& buffer = state().transaction.buffer;
  // The indices are found in `bytes` and used in the buffer, which holds the same bytes at the
  // same offsets; +6 and +7 land on each value's first byte, so no length changes.
  buffer[bytes.find("2.003:") + 6] = 'X';
  buffer[bytes.find("14.006:") + 7] = '7';
  // The buffer is parsed again with the record objects already there.
  ParseNISTBuffer();
  EXPECT_EQ(last_error(), "OK. No error");
  EXPECT_EQ(list_of(2)[0].get(), before[0]);
  EXPECT_EQ(list_of(4)[0].get(), before[1]);
  EXPECT_EQ(list_of(14)[0].get(), before[2]);
  EXPECT_EQ(ReadNumberOfRecords(14), 1);
  EXPECT_EQ(field(2, 0, 3), "Xbc");
  EXPECT_EQ(field(14, 2, 6), "740");
  // The named text follows the new field value, not only the table cell.
  EXPECT_EQ(list_of(14)[0]->text("HLL"), "740");
  EXPECT_FALSE(list_of(14)[0]->bitmap().empty());
  // The Type-4 record, whose bytes did not change, reads as before.
  EXPECT_EQ(field(4, 1, 4), "1,255,255,255,255,255");
}

TEST_F(RecordParsers, RefreshModeWithoutAnObjectFailsWithTheListError) {
  ASSERT_EQ(load(test::transaction({{14, 1, test::tagged_record(14, {{2, "01"}})}})), 1);
  // Refresh mode now finds no object for the Type-14 record it meets.
  list_of(14).clear();
  // The failure leaves the parse; the export that runs it reports it.
  EXPECT_THROW(ParseNISTBuffer(), Failure);
}

}  // namespace
}  // namespace plavex
