// Field paths of the user-defined and signature image records in the XML
// encoding (Types 7 and 8).
#include <gtest/gtest.h>

#include <string>

#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

using test::expect_field_cases;
using test::field_text;
using test::record_of;
using test::XmlFieldPaths;

TEST(XmlFieldPathRows, UserDefinedAndSignatureImagesFollowTheFormat) {
  // Each spot pairs a record type, a field number (-1 where the mnemonic alone names the row), a
  // mnemonic and the path that row should have. PCN's empty path expects that row to give no
  // element.
  const test::RowSpot spots[] = {
      {7, 3, "", "biom:TestImage|biom:BiometricImage/biom:ImageCategoryCode"},
      {7, -1, "GCA", "biom:TestImage|biom:BiometricImage/biom:ImageCompressionAlgorithmCode"},
      {7, -1, "PCN", ""},
      {8, -1, "SRT", "biom:SignatureImage/biom:SignatureRepresentationCode"},
      {8, 5, "", "biom:SignatureImage/biom:ImageCaptureDetail/biom:CaptureResolutionCode"},
  };
  test::expect_row_paths(spots);
}

TEST_F(XmlFieldPaths, UserDefinedAndSignatureImages) {
  // IMD, PCN and IMR expect no path, whether they are named by number or by mnemonic. GCA is found
  // in small letters too, and VLL is found by its number alone.
  const test::FieldCase user_defined[] = {
      {"an ignored row comes first", 7, "IMD", "x", ""},
      {"IMD by number", 4, nullptr, "x", ""},
      {"PCN by mnemonic", -1, "PCN", "x", ""},
      {"IMR by number", 6, nullptr, "x", ""},
      {"GCA in small letters", -1, "gca", "2", "biom:TestImage|biom:BiometricImage/biom:ImageCompressionAlgorithmCode"},
      {"VLL", 8, nullptr, "640", "biom:TestImage|biom:BiometricImage/biom:ImageVerticalLineLengthPixelQuantity"},
  };
  expect_field_cases(7, user_defined);
  // Field 6 with the mnemonic SRT still reaches the SRT element, so here the mnemonic decides the
  // row. Type-8 has no compression row at all.
  const test::FieldCase signature[] = {
      {"the mnemonic of an earlier row", 6, "SRT", "1", "biom:SignatureImage/biom:SignatureRepresentationCode"},
      {"no compression row", -1, "GCA", "1", ""},
      {"the capture resolution makes its elements", 5, nullptr, "500",
       "biom:SignatureImage/biom:ImageCaptureDetail/biom:CaptureResolutionCode"},
  };
  expect_field_cases(8, signature);

  // New records made through the setters are records like any other; the
  // ignored fields of Type-7 leave them bare.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // The setter returns the IDC of the record it wrote: 0 for the first new record here, and 1 for
  // the Type-8 record made after it.
  EXPECT_EQ(InsertRecordTxtField(7, -1, 5, "PCN", "x"), 0);
  // PCN wrote nothing, so the record's element holds only its category and IDC, read as "7, 0".
  EXPECT_EQ(test::text_below_record(7, 0, ""), "7, 0");
  EXPECT_EQ(InsertRecordTxtField(8, -1, 3, nullptr, "1"), 1);
  EXPECT_EQ(ReadNumberOfRecords(7), 1);
  EXPECT_EQ(ReadNumberOfRecords(8), 1);
  EXPECT_EQ(field_text(8, 1, 3), "1");
  EXPECT_EQ(field_text(7, 0, 5), "");
}

}  // namespace
}  // namespace plavex
