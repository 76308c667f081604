// The Type-9 (minutiae) record parser: members, field table, spans, the
// minutiae table, vendor labels, statuses, and re-parses in refresh mode.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::Fields;
using test::FS;
using test::GS;
using test::RS;
using test::US;

using Row = std::array<std::string, MinutiaeTable::kColumns>;

// Each minutia's subfields split on US. They are the index, an eleven-character block cut into X
// (4), Y (4) and theta (3), the quality and the type. kMinutia3 adds two ridge-count items, and
// both land together in the last column.
const Bytes kMinutia1 = Bytes("1") + US + "01230456090" + US + "60" + US + "A";
const Bytes kMinutia2 = Bytes("2") + US + "10002000180" + US + "70" + US + "B";
const Bytes kMinutia3 = Bytes("3") + US + "00100020045" + US + "50" + US + "A" + US + "1,2" + US + "4,7";

// Fields 9.002 to 9.012 of a standard-format record, with MIN, FMT and MRC chosen.
Fields standard_fields(const std::string& min, const Bytes& mrc, const std::string& fmt = "S") {
  // The order matters: index 0 is IDC (9.002), 8 is MIN (9.010) and 10 is MRC (9.012), and the
  // load test edits records by these positions.
  return {{2, "05"}, {3, "0"}, {4, fmt}, {5, "AFIS"}, {6, "01"}, {7, "T"},
          {8, "01230456"}, {9, ""}, {10, min}, {11, "0"}, {12, mrc}};
}

Bytes type9(const Fields& fields) { return test::tagged_record(9, fields); }

// Puts `bytes` in the buffer with Type-9 in create (or refresh) mode and
// runs the parser at `position`.
int parse_type9(const Bytes& bytes, bool create = true, int32_t position = 0) {
  auto& s = state();
  // Create mode makes new objects. Refresh mode (0) rewrites the objects already in the list, so
  // the list must hold them.
  s.of_type(9).create_record_objects = create ? 1 : 0;
  ResetParsedRecords();
  s.transaction.assign(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  s.transaction.position_in_buffer = position;
  // Cleared so each case sees only the message from its own parse.
  s.last_error_message.clear();
  return ParseType9Record();
}

std::vector<std::unique_ptr<RecordObject>>& type9_list() { return state().of_type(9).record_object_list; }

// The reference dynamic_cast throws std::bad_cast if the object is not a T_T9, and at() throws on
// a bad index.
T_T9& type9_at(size_t index) { return dynamic_cast<T_T9&>(*type9_list().at(index)); }

std::vector<Row> minutiae_rows(const MinutiaeTable& table) {
  std::vector<Row> rows;
  // Row 0 holds the column headers, so data rows start at 1. The loop walks every row up to
  // row_count(), so it suits only tables with a small MIN.
  for (int r = 1; r < table.row_count(); ++r) {
    Row row;
    for (int c = 0; c < MinutiaeTable::kColumns; ++c) row[c] = std::string(table.cell(c, r));
    rows.push_back(row);
  }
  return rows;
}

// Column 1 of the field table holds a field's value, and the row is the field number.
std::string value(const RecordObject& record, int row) { return std::string(record.field_table.cell(1, row)); }

TEST(Type9Parser, StandardRecordFillsMembersTableSpansAndMinutiae) {
  const Bytes bytes = type9(standard_fields("2", kMinutia1 + RS + kMinutia2));
  // The trailing "next" is not consumed: the position stops at record_end.
  ASSERT_EQ(parse_type9(bytes + "next"), 0);
  ASSERT_EQ(type9_list().size(), 1u);
  const T_T9& record = type9_at(0);

  EXPECT_EQ(record.IDC, "05");
  EXPECT_EQ(state().last_parsed_idc, "05");
  EXPECT_EQ(record.text("FMT"), "S");
  EXPECT_EQ(record.text("MIN"), "2");
  EXPECT_EQ(record.text("CRP"), "01230456");
  EXPECT_EQ(record.text("MRC"), kMinutia1 + RS + kMinutia2);
  // LEN counts the whole record, so record_length equals the byte count.
  EXPECT_EQ(record.record_length, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(record.record_start, 0);
  EXPECT_EQ(record.record_end, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(state().transaction.position_in_buffer, record.record_end);
  EXPECT_EQ(state().of_type(9).record_read_counter, 1);

  // The table has one row per field number, 999 in all, with the mnemonic in column 0.
  EXPECT_EQ(record.field_table.row_count(), 999);
  EXPECT_EQ(record.field_table.cell(0, 4), "FMT");
  EXPECT_EQ(value(record, 1), std::to_string(bytes.size()));
  EXPECT_EQ(value(record, 6), "01");
  EXPECT_EQ(value(record, 9), "");

  // Spans: "9.001:" is 6 bytes; an empty field still has its own span; every
  // field after 12 is an empty span at the end of field 12.
  EXPECT_EQ(record.len_start, 6);
  EXPECT_EQ(record.span_start(1), 6);
  EXPECT_EQ(record.span_end(1), record.len_end);
  // len_end is one past the GS, so a field's span includes its trailing separator. That is why
  // empty field 9 spans exactly one byte.
  EXPECT_EQ(bytes[record.len_end - 1], GS);
  EXPECT_EQ(record.span_end(9) - record.span_start(9), 1);
  EXPECT_EQ(record.span_end(12), static_cast<int32_t>(bytes.size()));
  for (int n : {13, 500, 998}) {
    EXPECT_EQ(record.span_start(n), record.span_end(12)) << n;
    EXPECT_EQ(record.span_end(n), record.span_end(12)) << n;
  }

  ASSERT_TRUE(record.minutiae_table);
  const MinutiaeTable& table = *record.minutiae_table;
  // One header row plus MIN = 2 data rows.
  EXPECT_EQ(table.row_count(), 3);
  const std::vector<std::string> headers = {"Index number",    "X coordinate",
                                            "Y coordinate",    "Theta value",
                                            "Quality measure", "Minutia type designation",
                                            "Ridge count data"};
  for (int c = 0; c < MinutiaeTable::kColumns; ++c) EXPECT_EQ(table.cell(c, 0), headers[c]);
  EXPECT_EQ(minutiae_rows(table), (std::vector<Row>{{"1", "0123", "0456", "090", "60", "A", ""},
                                                    {"2", "1000", "2000", "180", "70", "B", ""}}));
}

TEST(Type9Parser, MinutiaeSubfieldsBreakIntoColumns) {
  struct Case {
    const char* name;
    std::string min;
    Bytes mrc;
    std::vector<Row> rows;
  };
  // The block item is cut by position, not by separators: "123456" gives X 1234 and Y 56, and a
  // 13-character block keeps its first eleven. MIN sets the row count, so a MIN of 3 with one
  // subfield leaves two empty rows.
  const Case cases[] = {
      {"ridge counts stay together, in order", "1", kMinutia3,
       {{"3", "0010", "0020", "045", "50", "A", Bytes("1,2") + US + "4,7"}}},
      {"four items leave the ridge counts empty", "1", kMinutia1, {{"1", "0123", "0456", "090", "60", "A", ""}}},
      {"short item 2 keeps what there is", "2", Bytes("7") + US + "123456" + RS + "8" + US + "12",
       {{"7", "1234", "56", "", "", "", ""}, {"8", "12", "", "", "", "", ""}}},
      {"long item 2 keeps eleven characters", "1", Bytes("1") + US + "0123045609099", {{"1", "0123", "0456", "090", "", "", ""}}},
      {"a closing RS starts no minutia", "1", kMinutia1 + RS, {{"1", "0123", "0456", "090", "60", "A", ""}}},
      {"an empty field with MIN 0", "0", "", {}},
      {"MIN above the subfields leaves empty rows", "3", kMinutia2,
       {{"2", "1000", "2000", "180", "70", "B", ""}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(parse_type9(type9(standard_fields(c.min, c.mrc))), 0);
    const T_T9& record = type9_at(0);
    ASSERT_TRUE(record.minutiae_table);
    EXPECT_EQ(minutiae_rows(*record.minutiae_table), c.rows);
  }
}

TEST(Type9Parser, OnlyTheStandardFormatFillsTheMinutiaeTable) {
  // Only an FMT of exactly "S" fills the table. Lowercase, a trailing space or an empty FMT each
  // leave MIN + 1 rows with every cell empty, headers included.
  for (const std::string fmt : {"U", "s", "S ", ""}) {
    SCOPED_TRACE("FMT \"" + fmt + "\"");
    ASSERT_EQ(parse_type9(type9(standard_fields("2", kMinutia1 + RS + kMinutia2, fmt))), 0);
    const T_T9& record = type9_at(0);
    EXPECT_EQ(record.text("FMT"), fmt);
    ASSERT_TRUE(record.minutiae_table);
    EXPECT_EQ(record.minutiae_table->row_count(), 3);
    EXPECT_EQ(record.minutiae_table->cell(0, 0), "");
    EXPECT_EQ(minutiae_rows(*record.minutiae_table), std::vector<Row>(2));
  }
  // No field 9.012: no table at all.
  Fields no_mrc = standard_fields("2", "");
  // Removes field 9.012, the last entry.
  no_mrc.pop_back();
  ASSERT_EQ(parse_type9(type9(no_mrc)), 0);
  EXPECT_FALSE(type9_at(0).minutiae_table);
}

TEST(Type9Parser, MoreSubfieldsThanMinFailTheParseAtTheFirstExtraOne) {
  struct Case {
    std::string min;
    Bytes mrc;
    std::string error;
  };
  // The first minutia beyond row MIN throws. An empty, non-numeric or negative MIN acts as zero
  // rows, so the first minutia already fails at row 1. A subfield with an empty index still counts
  // as a minutia.
  const Case cases[] = {
      {"1", kMinutia1 + RS + kMinutia2, "Index Out of range Cell[Col=0 Row=2]"},
      {"1", kMinutia1 + RS + US + "00", "Index Out of range Cell[Col=0 Row=2]"},
      {"", kMinutia1, "Index Out of range Cell[Col=0 Row=1]"},
      {"x", kMinutia1, "Index Out of range Cell[Col=0 Row=1]"},
      {"-4", kMinutia1, "Index Out of range Cell[Col=0 Row=1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("MIN \"" + c.min + "\"");
    try {
      parse_type9(type9(standard_fields(c.min, c.mrc)));
      ADD_FAILURE() << "the parse went on";
    } catch (const IndexOutOfRange& e) {
      EXPECT_EQ(e.what(), c.error);
    }
    // The record object is not kept when the table throws.
    EXPECT_TRUE(type9_list().empty());
  }
}

TEST(Type9Parser, AHugeMinCostsOnlyTheRowsWritten) {
  ASSERT_EQ(parse_type9(type9(standard_fields("2147483647", kMinutia1 + RS + kMinutia2))), 0);
  const MinutiaeTable& table = *type9_at(0).minutiae_table;
  // The table reports INT_MAX rows but stores only the header and the two written rows. Unwritten
  // cells read as empty.
  EXPECT_EQ(table.row_count(), INT_MAX);
  EXPECT_EQ(table.filled_row_count(), 3);
  EXPECT_EQ(table.cell(0, 2), "2");
  EXPECT_EQ(table.cell(0, INT_MAX - 1), "");
}

TEST(Type9Parser, VendorFieldsLabelTheFormatRow) {
  struct Case {
    std::vector<int> extra_fields;
    std::string label;
  };
  // The label depends on which vendor-range field numbers are present. With 20 followed by 180 the
  // label is the one for 180. A plain field 4 after a vendor field overwrites row 4 with its own
  // value.
  const Case cases[] = {
      {{20}, "U (IAFIS)"},           {{31}, "U (Cogent Systems)"}, {{70}, "U (Motorola)"},
      {{99}, "U (Sagem Morpho)"},    {{100}, "U (NEC)"},           {{150}, "U (M1-378)"},
      {{151}, "U (Identix)"},        {{175}, "U (Identix)"},       {{176}, "U (Unknown Vendor)"},
      {{20, 180}, "U (Unknown Vendor)"}, {{30, 4}, "U"},           {{}, "S"},
  };
  for (const Case& c : cases) {
    Fields fields = standard_fields("1", kMinutia1);
    for (int field : c.extra_fields) fields.push_back({field, field == 4 ? "U" : "v"});
    ASSERT_EQ(parse_type9(type9(fields)), 0) << c.label;
    // The label lives only in field-table row 4. text("FMT") keeps the field's value unless a real
    // field 4 follows.
    EXPECT_EQ(value(type9_at(0), 4), c.label) << c.extra_fields.size();
    EXPECT_EQ(type9_at(0).text("FMT"), (c.extra_fields == std::vector<int>{30, 4} ? "U" : "S"));
  }
}

TEST(Type9Parser, StatusesAndMessages) {
  const Bytes standard = type9(standard_fields("1", kMinutia1));
  Fields with_999 = standard_fields("1", kMinutia1);
  with_999.push_back({999, "x"});
  Fields with_0 = standard_fields("1", kMinutia1);
  with_0.push_back({0, "x"});
  Fields inner_999 = standard_fields("1", kMinutia1);
  // Places 9.999 after 9.004 rather than at the end, so the parse ends with status 0 but still
  // leaves the message.
  inner_999.insert(inner_999.begin() + 3, {999, "x"});
  Bytes open_end = standard;
  // Turns the final FS into a GS, so the parser expects one more Type-9 field and meets another
  // tag or the end of the data.
  open_end.back() = GS;
  struct Case {
    const char* name;
    Bytes bytes;
    int status;
    std::string message;
    size_t objects;
  };
  // Statuses seen here are 0 done, 1 a tag of another type (or none, shown as -1), 2 no bytes, 3
  // an invalid LEN, and 4 a bad tag such as 999, 0 or a first field other than LEN. LEN must reach
  // past the end of the latest LEN field. "9.001:7" plus its GS is 8 bytes, so 7 fails. In the
  // second-LEN case that field ends at byte 18, beyond 12. A LEN past the data is accepted.
  const Case cases[] = {
      {"a standard record", standard, 0, "", 1},
      {"9.999 closes the record", type9(with_999), 4, "Type-9 record Error detected on tag_tf 999", 1},
      {"9.000 closes the record", type9(with_0), 4, "Type-9 record Error detected on tag_tf 0", 1},
      {"9.999 inside the record", type9(inner_999), 0, "Type-9 record Error detected on tag_tf 999", 1},
      {"a GS before a Type-10 record", open_end + test::tagged_record(10, {{2, "05"}}), 1,
       "Type-9 invalid message type = 10", 1},
      {"a GS at the end of the data", open_end, 1, "Type-9 invalid message type = -1", 1},
      {"no bytes", "", 2, "Error: nil pointer to Type-9 record", 0},
      {"another record type", test::tagged_record(10, {{2, "05"}}), 1, "Type-9 invalid message type = 10", 0},
      {"a record without its LEN first", Bytes("9.002:05") + GS + "9.001:20" + FS, 4,
       "Type-9 record Error detected on tag_tf 2", 0},
      {"LEN beyond the data keeps the record", Bytes("9.001:40") + GS + "9.002:05" + FS, 0, "", 1},
      {"LEN shorter than its own field", Bytes("9.001:7") + GS + "9.002:05" + FS, 3,
       "Error: Type-9 record invalid LEN = 7", 0},
      {"LEN 0", Bytes("9.001:0") + GS + "9.002:05" + FS, 3, "Error: Type-9 record invalid LEN = 0", 0},
      {"LEN negative", Bytes("9.001:-5") + GS + "9.002:05" + FS, 3, "Error: Type-9 record invalid LEN = -5", 0},
      {"a second LEN beyond the data", Bytes("9.001:20") + GS + "9.001:99" + GS + "9.002:05" + FS, 0, "", 1},
      {"a second LEN short of its own field", Bytes("9.001:20") + GS + "9.001:12" + GS + "9.002:05" + FS, 3,
       "Error: Type-9 record invalid LEN = 12", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_type9(c.bytes), c.status);
    EXPECT_EQ(state().last_error_message.view(), c.message);
    EXPECT_EQ(type9_list().size(), c.objects);
  }
  // Status 1 puts the position back on the foreign tag, then LEN moves it on.
  ASSERT_EQ(parse_type9(open_end + test::tagged_record(10, {{2, "05"}})), 1);
  EXPECT_EQ(state().transaction.position_in_buffer, static_cast<int32_t>(open_end.size()));
}

TEST(Type9Parser, LenThatIsNotANumberLeavesTheParse) {
  try {
    parse_type9(Bytes("9.001:2x") + GS + "9.002:05" + FS);
    ADD_FAILURE() << "the parse went on";
  } catch (const Failure& e) {
    // A LEN that is not an integer throws instead of returning status 3, and no object is kept.
    EXPECT_STREQ(e.what(), "\"2x\" is an invalid integer");
  }
  EXPECT_TRUE(type9_list().empty());
}

TEST(Type9Parser, LenDecidesWhereTheNextRecordStarts) {
  Bytes bytes = type9(standard_fields("1", kMinutia1));
  const size_t real_length = bytes.size();
  // Rewrite LEN to 20 bytes more than the record holds, with room after it.
  const std::string old_len = std::to_string(real_length);
  const std::string new_len = std::to_string(real_length + 20);
  // Equal digit counts keep every later byte at its offset. The 30 padding bytes keep the larger
  // LEN inside the data.
  ASSERT_EQ(old_len.size(), new_len.size());
  bytes.replace(6, old_len.size(), new_len);
  bytes += Bytes(30, 'p');
  ASSERT_EQ(parse_type9(bytes), 0);
  // record_end and the next position follow LEN, not the closing FS.
  EXPECT_EQ(state().transaction.position_in_buffer, static_cast<int32_t>(real_length + 20));
  EXPECT_EQ(type9_at(0).record_end, static_cast<int32_t>(real_length + 20));
  // A record further into the buffer starts its spans there.
  const Bytes second = type9(standard_fields("1", kMinutia1));
  ASSERT_EQ(parse_type9(Bytes(10, 'p') + second, true, 10), 0);
  EXPECT_EQ(type9_at(0).record_start, 10);
  // len_start is record_start + 6, the length of "9.001:".
  EXPECT_EQ(type9_at(0).len_start, 16);
  EXPECT_EQ(type9_at(0).record_end, static_cast<int32_t>(10 + second.size()));
}

TEST(Type9Parser, HostileBytesAreReadSafely) {
  // Every cut of a record, and every byte after its LEN field replaced by a
  // separator or a tag character: the parse stays inside the data.
  const Bytes full = type9(standard_fields("2", kMinutia1 + RS + kMinutia3));
  std::vector<Bytes> variants;
  for (size_t length = 0; length < full.size(); ++length) variants.push_back(full.substr(0, length));
  // One past the first GS, so the LEN digits themselves are never replaced.
  const size_t len_field_end = full.find(GS) + 1;
  for (size_t i = len_field_end; i < full.size(); ++i)
    for (char c : {FS, GS, RS, US, ':', '.', '\0', '9'}) {
      Bytes changed = full;
      changed[i] = c;
      variants.push_back(changed);
    }
  for (const Bytes& bytes : variants) {
    // Stays -1 when the parse throws, so the check on cut records below also holds for thrown
    // cases.
    int status = -1;
    try {
      status = parse_type9(bytes);
    } catch (const std::exception&) {
      // A cut LEN is not a number; a broken MIN makes too few minutiae rows.
    }
    EXPECT_GE(state().transaction.position_in_buffer, 0);
    EXPECT_LE(state().transaction.position_in_buffer, static_cast<int32_t>(bytes.size()));
    if (bytes.size() < full.size()) {
      // No proper prefix of the record parses as complete.
      EXPECT_NE(status, 0) << bytes.size();
    }
  }
}

TEST(Type9Parser, RefreshModeRewritesTheSameObjectAndResizesItsMinutiae) {
  // Each step parses with Type-9 in refresh mode, as a re-parse after an edit does.
  ASSERT_EQ(parse_type9(type9(standard_fields("1", kMinutia1))), 0);
  // Kept to check that refresh mode reuses this object rather than making a new one.
  T_T9* const object = &type9_at(0);
  struct Step {
    std::string min;
    Bytes mrc;
    std::string fmt;
    std::vector<Row> rows;
  };
  // The steps grow the table from one row to three, shrink it to one, then switch to FMT U, which
  // leaves both rows empty.
  const Step steps[] = {
      {"3", kMinutia1 + RS + kMinutia2 + RS + kMinutia3, "S",
       {{"1", "0123", "0456", "090", "60", "A", ""},
        {"2", "1000", "2000", "180", "70", "B", ""},
        {"3", "0010", "0020", "045", "50", "A", Bytes("1,2") + US + "4,7"}}},
      {"1", kMinutia2, "S", {{"2", "1000", "2000", "180", "70", "B", ""}}},
      {"2", kMinutia1 + RS + kMinutia2, "U", {{}, {}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("MIN " + step.min + ", FMT " + step.fmt);
    ASSERT_EQ(parse_type9(type9(standard_fields(step.min, step.mrc, step.fmt)), false), 0);
    ASSERT_EQ(type9_list().size(), 1u);
    EXPECT_EQ(&type9_at(0), object);
    EXPECT_EQ(object->text("MIN"), step.min);
    ASSERT_TRUE(object->minutiae_table);
    EXPECT_EQ(minutiae_rows(*object->minutiae_table), step.rows);
  }
}

TEST(Type9Parser, RefreshModeWithoutAnObjectIsTheListsIndexError) {
  // An empty buffer in create mode returns status 2 and leaves no object, so refresh mode then
  // finds nothing at index 0.
  parse_type9("");  // empties the list in create mode
  try {
    parse_type9(type9(standard_fields("1", kMinutia1)), false);
    ADD_FAILURE() << "the parse went on";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "List index (0) out of bounds");
  }
}

// Through the loader: the parse driver and the field readers see the record.
class Type9Load : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
  // Returns 1 when the transaction loads and 0 when a record fails, as the tests below expect.
  static int32_t load(const Bytes& bytes) {
    return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  }
};

TEST_F(Type9Load, TwoMinutiaeRecordsLoadInCntOrderAndAnEditReparsesInPlace) {
  Fields second = standard_fields("1", kMinutia3);
  // Index 0 is IDC, so the second record gets IDC 6.
  second[0].second = "6";
  Fields vendor = standard_fields("1", kMinutia1);
  // Field 35 falls in a vendor range, so the first record's row 4 carries a vendor label while the
  // raw 9.035 value stays readable.
  vendor.push_back({35, "cogent"});
  ASSERT_EQ(load(test::transaction({{9, 5, type9(vendor)}, {9, 6, type9(second)}})), 1);
  EXPECT_EQ(std::string(ReadPlavexLastErrorMessage()), "OK. No error");
  ASSERT_EQ(ReadNumberOfRecords(9), 2);
  EXPECT_EQ(ReadIDCofRecord(9, 2), 6);
  // Records are looked up by type and IDC. A field is chosen by number or, with -1, by mnemonic.
  EXPECT_STREQ(ReadRecordTxtField(9, 5, 4, nullptr), "U (Cogent Systems)");
  EXPECT_STREQ(ReadRecordTxtField(9, 6, -1, "FMT"), "S");
  EXPECT_STREQ(ReadRecordTxtField(9, 5, 35, nullptr), "cogent");
  EXPECT_EQ(type9_at(1).minutiae_table->cell(6, 1), Bytes("1,2") + US + "4,7");

  // The edit path: new bytes swapped in, then a re-parse in refresh mode.
  // The second record now holds three minutiae where its table had two rows.
  T_T9* const first = &type9_at(0);
  // Index 8 is MIN and 10 is MRC, so the second record now holds three minutiae.
  second[8].second = "3";
  second[10].second = kMinutia1 + RS + kMinutia2 + RS + kMinutia3;
  const Bytes edited = test::transaction({{9, 5, type9(vendor)}, {9, 6, type9(second)}});
  state().transaction.assign(reinterpret_cast<const uint8_t*>(edited.data()), static_cast<int32_t>(edited.size()));
  ParseNISTBuffer();
  ASSERT_EQ(ReadNumberOfRecords(9), 2);
  // The first object keeps its address, and the second record's table grows to 1 + 3 rows.
  EXPECT_EQ(&type9_at(0), first);
  EXPECT_EQ(type9_at(1).minutiae_table->row_count(), 4);
  EXPECT_EQ(type9_at(1).minutiae_table->cell(0, 3), "3");
}

TEST_F(Type9Load, ALenPastTheEndOfTheTransactionKeepsTheRecord) {
  // LEN 9999 far exceeds the 36 bytes left from the record's start.
  const Bytes record = Bytes("9.001:9999") + GS + "9.002:05" + GS + "9.003:0" + GS + "9.004:U" + FS;
  const Bytes bytes = test::transaction({{9, 5, record}});
  // The load still reports success and keeps the record, with the overrun described in the last
  // error message.
  ASSERT_EQ(load(bytes), 1);
  EXPECT_EQ(std::string(ReadPlavexLastErrorMessage()),
            "Error: Record Type-9, IDC = 05 runs past the end of the NIST file: its LEN is 9999, but only 36 bytes "
            "are left from its start.");
  ASSERT_EQ(ReadNumberOfRecords(9), 1);
  EXPECT_STREQ(ReadRecordTxtField(9, 5, -1, "FMT"), "U");
  // The record ends with the data; nothing is read beyond it.
  EXPECT_EQ(type9_at(0).record_length, 9999);
  // record_length keeps LEN as written, while record_end is clipped.
  EXPECT_EQ(type9_at(0).record_end, static_cast<int32_t>(bytes.size()));
}

TEST_F(Type9Load, AFailingMinutiaeTableIsReportedByTheLoader) {
  const Bytes bytes = test::transaction({{9, 5, type9(standard_fields("1", kMinutia1 + RS + kMinutia2))}});
  // A minutiae-table error fails the whole load with the exception's text and leaves no Type-9
  // object.
  EXPECT_EQ(load(bytes), 0);
  EXPECT_EQ(std::string(ReadPlavexLastErrorMessage()), "Index Out of range Cell[Col=0 Row=2]");
  EXPECT_TRUE(type9_list().empty());
}

}  // namespace
}  // namespace plavex
