// Tables of cases for the field paths of the XML editor: one insert into a
// record of a new XML transaction, and where its value lands (compared with
// the value's element, or with the whole record element); and spot checks
// of the tables' rows against the format's path text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/xml_records.h"
#include "xml/editor/field_paths.h"
#include "xml/editor/record_elements.h"
#include "xml/reader/dom.h"

namespace plavex::test {

// New transactions in the XML encoding, errors only stored.
class XmlFieldPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    SetAnsiNistItlVersion(2011, 1);
    state().xml_verify_reloads = true;  // every edit is checked against a walk of the package
  }
  void TearDown() override { SetAnsiNistItlVersion(2011, 0); }
};

// The record element of `type` and `idc` in the current package.
inline pugi::xml_node record_of(int type, int32_t idc) {
  return find_record_element(type, idc);
}

// The text of the element at `path` below that record element ("a[2]": the
// second a); "<absent>" when there is none.
inline std::string text_below_record(int type, int32_t idc, std::string_view path) {
  const pugi::xml_node element = find_path(record_of(type, idc), path);
  return element ? element_text(element, ", ") : "<absent>";
}

// One insert into an existing record: its field number, mnemonic and value,
// and the path below the record element where the value lands ("" when the
// insert changes nothing).
struct FieldCase {
  std::string name;
  int32_t number;
  const char* mnemonic;
  std::string value;
  std::string path;
};

// Runs each case in a new XML transaction that holds one empty record of
// `type` (IDC 0): the insert answers 0, the record's IDC, and either leaves
// the transaction as it was or puts the value at the case's path.
inline void expect_field_cases(int type, std::span<const FieldCase> cases) {
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(InsertRecordTxtField(type, -1, 0, "", ""), 0);
    const std::string before = transaction_bytes();
    EXPECT_EQ(InsertRecordTxtField(type, 0, c.number, c.mnemonic, c.value.c_str()), 0) << last_error();
    if (c.path.empty()) {
      EXPECT_EQ(transaction_bytes(), before);
    } else {
      EXPECT_EQ(text_below_record(type, 0, c.path), c.value);
    }
  }
}

// A row of a field-path table, found as an insert finds it, against the
// path the format gives for it.
struct RowSpot {
  int record_type;
  int32_t number;
  const char* mnemonic;
  std::string_view path;
};

inline void expect_row_paths(std::span<const RowSpot> spots) {
  for (const RowSpot& spot : spots) {
    SCOPED_TRACE("Type-" + std::to_string(spot.record_type) + " " + std::to_string(spot.number) + " " +
                 spot.mnemonic);
    const FieldPathTable* table = field_path_table(spot.record_type);
    ASSERT_NE(table, nullptr);
    const FieldPathRow* row = find_field_row(*table, spot.number, spot.mnemonic);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->path, spot.path);
  }
}


struct FieldPathCase {
  std::string name;
  int32_t number;
  const char* mnemonic;
  // Where the value lands below the record element ("a/b"); "" when the
  // insert writes nothing.
  std::string path;
};

// Each case starts a new XML transaction holding one empty record of `type`
// (IDC 0), inserts "v" into it, which returns 0, and expects the record
// element to hold its category, its IDC and the value at `path`, nothing
// else; a case with no path leaves the transaction's bytes unchanged.
void expect_field_paths(int type, std::span<const FieldPathCase> cases);

// A new XML transaction with one empty record of `type`, IDC 0.
void new_transaction_with_record(int type);

// The first record element of `type` in the current package, as compact
// text; "<none>" when there is none.
std::string record_element_text(int type);
// The compact text of a record element of `type` with IDC 0 that holds the
// leaves after its category and IDC, its elements in the order of the
// schemas' content model.
std::string expected_record_text(int type, const Leaves& leaves);

}  // namespace plavex::test
