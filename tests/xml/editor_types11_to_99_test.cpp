// The frame of the field setters for Types 11, 12, 16 to 18, 20 to 22, 98
// and 99: a new record for IDC -1 whatever the field, the missing-IDC
// message, and an IDC below -1.
#include <gtest/gtest.h>

#include <string>

#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

TEST(XmlEditorRecordTypes, NewRecordsAndMissingRecords) {
  SetPlavexErrorReportMode(0);
  for (const int type : {11, 12, 16, 17, 18, 20, 21, 22, 98, 99}) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    // A request that matches no row still creates the record, empty.
    test::new_transaction_with_record(type);
    EXPECT_EQ(test::record_element_text(type), test::expected_record_text(type, {}));
    EXPECT_EQ(InsertRecordTxtField(type, -1, 2, "IDC", "9"), 1);
    EXPECT_EQ(test::field_text(1, -1, 3), "1, 2, " + std::to_string(type) + ", 0, " + std::to_string(type) + ", 1");

    const test::Bytes before = test::transaction_bytes();
    EXPECT_EQ(InsertRecordTxtField(type, 7, 4, nullptr, "x"), -1);
    const std::string name = "Type-" + std::to_string(type);
    EXPECT_EQ(test::last_error(), "Error: " + name +
                                      " record with supplied IDC (Image Designation Character) = 7 was not found in "
                                      "NIST file.\nUnable to Read " + name + " Record");
    EXPECT_EQ(InsertRecordTxtField(type, -5, 4, nullptr, "x"), -5);
    EXPECT_EQ(test::transaction_bytes(), before);
  }
  SetAnsiNistItlVersion(2011, 0);
}

}  // namespace
}  // namespace plavex
