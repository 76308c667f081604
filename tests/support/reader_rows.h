// Tests of a record type's reader of the XML encoding: a fixture that loads
// one record element, and checks of the rows it reads. Header-only: it needs
// the library's internals.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <span>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/record_reader.h"

namespace plavex::test {

// Every row in `expected` reads its value and every other row is empty, and
// `expected` covers every row the type's reading table writes (the
// user-defined rows by their first).
inline void expect_every_row(int record_type, int idc, const std::map<int, std::string>& expected) {
  const RecordReader* reader = record_reader(record_type);
  ASSERT_NE(reader, nullptr) << record_type;
  for (int row : rows_read(*reader)) EXPECT_TRUE(expected.contains(row)) << "Type-" << record_type << " row " << row;
  for (int row = 1; row < 999; ++row) {
    const auto it = expected.find(row);
    EXPECT_EQ(field_text(record_type, idc, row), it == expected.end() ? "" : it->second)
        << "Type-" << record_type << " row " << row;
  }
}

// Each case: the content of a record element, a row and what it reads.
struct RowCase {
  std::string content;
  int row;
  std::string value;
};

// Loads one record of a type, with IDC 1, in a transaction that lists it.
class RecordReaderTest : public ::testing::Test {
 protected:
  RecordReaderTest(int record_type, std::string element) : record_type_(record_type), element_(std::move(element)) {}
  void SetUp() override { SetPlavexErrorReportMode(0); }

  // The record element holds `content` as written.
  void load(const std::string& content) {
    ASSERT_EQ(load_xml(package_of({{record_type_, "1"}},
                                  {record_with_content(element_, std::to_string(record_type_), "1", content)})),
              1);
  }
  // The record element holds the leaves, after its head. With
  // PLAVEX_XML_SEED_DIR set, the document is also written there as a seed
  // of the XML fuzz target.
  void load(const Leaves& leaves) {
    Leaves all = record_head(record_type_, "1");
    all.insert(all.end(), leaves.begin(), leaves.end());
    const std::string document = package_of({{record_type_, "1"}}, {record_element(element_, all)});
    if (const char* seed_dir = std::getenv("PLAVEX_XML_SEED_DIR"))
      write_file(std::string(seed_dir) + "/type" + std::to_string(record_type_) + "_every_row.xml", document);
    ASSERT_EQ(load_xml(document), 1);
  }
  std::string field(int number) const { return field_text(record_type_, 1, number); }
  RecordObject& record() const { return record_at(record_type_, 0); }
  // Loads each case's content and checks its row.
  void expect_cases(std::span<const RowCase> cases) {
    for (const RowCase& c : cases) {
      SCOPED_TRACE(c.content);
      load(c.content);
      EXPECT_EQ(field(c.row), c.value) << "row " << c.row;
    }
  }

  const int record_type_;
  const std::string element_;
};

}  // namespace plavex::test
