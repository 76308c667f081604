// Field paths of Types 98 (information assurance) and 99 (CBEFF biometric
// data) in the XML editor.
#include <gtest/gtest.h>

#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

// Type-99 paths below the CBEFF image element, and kCapture for those under its capture detail,
// are prefixed to the expected paths below.
const std::string kImage = "biom:CBEFFImage/";
const std::string kCapture = kImage + "biom:ImageCaptureDetail/";

TEST(XmlEditorType98, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // Item mnemonics such as ALF_IID resolve only together with their field number (900), while
  // whole fields such as DFO and SAN resolve by mnemonic alone. The numbered fields with empty
  // paths have no element in this encoding, even when a mnemonic is given (IDC, ANN_GMT).
  const test::FieldPathCase cases[] = {
      {"the format owner", -1, "DFO", "biom:AssuranceFormatOwnerIdentification/nc:IdentificationID"},
      {"the creation date", 6, "", "biom:AssuranceDateTime/nc:DateTime"},
      {"an audit log item", 900, "ALF_IID", "biom:AssuranceLogEntry/biom:AssuranceLogEventLocationText"},
      {"an audit log item alone", -1, "ALF_IID", ""},
      {"the revision", 901, "", "biom:AssuranceAuditRevisionIdentification/nc:IdentificationID"},
      {"the agency's name", -1, "SAN", "biom:AssuranceOrganization/nc:OrganizationName"},
      {"field 1", 1, "", ""},
      {"the IDC", 2, "IDC", ""},
      {"field 7", 7, "", ""},
      {"field 899", 899, "", ""},
      {"field 902", 902, "ANN_GMT", ""},
      {"field 992", 992, "", ""},
      {"field 994", 994, "", ""},
      {"field 999", 999, "", ""},
  };
  test::expect_field_paths(98, cases);
}

TEST(XmlEditorType99, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // As in Type-98, a quality item of field 102 needs its number. GEO_LTS of field 998 ends at the
  // seconds value of the capture location's latitude, several elements deep below the capture
  // detail.
  const test::FieldPathCase cases[] = {
      {"the biometric creation date", -1, "BCD", kCapture + "biom:CaptureDate/nc:Date"},
      {"the header version", 100, "", kImage + "biom:CBEFFVersionIdentification/nc:IdentificationID"},
      {"a quality item", 102, "BDQ_QVU", kImage + "biom:ImageQuality/biom:QualityValue"},
      {"a quality item alone", -1, "BDQ_QVU", ""},
      {"the format type", -1, "BFT", kImage + "biom:CBEFFFormatCategoryIdentification/nc:IdentificationID"},
      {"an annotation item", 902, "ANN_PRO", "biom:ProcessAnnotation/biom:ProcessDescriptionText"},
      {"the device", 903, "", kCapture + "biom:CaptureDeviceIdentification/nc:IdentificationID"},
      {"the device make", 904, "MMS_MAK", kCapture + "biom:CaptureDeviceMakeText"},
      {"the source", 997, "SOR_SRN", "biom:SourceRepresentation/biom:SourceIdentification/nc:IdentificationID"},
      {"the capture latitude", 998, "GEO_LTS",
       kCapture + "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/"
                  "nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"},
      {"field 3", 3, "", ""},
      {"field 994", 994, "", ""},
      {"field 999", 999, "", ""},
  };
  test::expect_field_paths(99, cases);
}

// Items and fields that share an element fill it side by side, and setting
// one leaves the other.
TEST(XmlEditorTypes98And99, SharedElements) {
  SetPlavexErrorReportMode(0);
  test::new_transaction_with_record(98);
  // Both log items share one biom:AssuranceLogEntry. The second ALF_AGT replaces the first value
  // instead of adding an entry, and ALF_OLD stays as set.
  ASSERT_EQ(InsertRecordTxtField(98, 0, 900, "ALF_AGT", "agent"), 0);
  ASSERT_EQ(InsertRecordTxtField(98, 0, 900, "ALF_OLD", "old"), 0);
  ASSERT_EQ(InsertRecordTxtField(98, 0, 900, "ALF_AGT", "agent 2"), 0);
  // Fields 4 and 993 are separate fields, yet they fill the identification and the name of the
  // same biom:AssuranceOrganization.
  ASSERT_EQ(InsertRecordTxtField(98, 0, 4, nullptr, "ID"), 0);
  ASSERT_EQ(InsertRecordTxtField(98, 0, 993, nullptr, "Name"), 0);
  EXPECT_EQ(test::record_element_text(98),
            test::expected_record_text(98, {{"biom:AssuranceLogEntry/biom:AssuranceLogAgentText", "agent 2"},
                                            {"biom:AssuranceLogEntry/biom:AssuranceLogEventOriginalValueText", "old"},
                                            {"biom:AssuranceOrganization/nc:OrganizationIdentification/nc:IdentificationID", "ID"},
                                            {"biom:AssuranceOrganization/nc:OrganizationName", "Name"}}));
  test::new_transaction_with_record(99);
  // In Type-99, SAN and SRC given by mnemonic land under one biom:CaptureOrganization below the
  // capture detail.
  ASSERT_EQ(InsertRecordTxtField(99, 0, -1, "SAN", "Name"), 0);
  ASSERT_EQ(InsertRecordTxtField(99, 0, -1, "SRC", "ID"), 0);
  EXPECT_EQ(test::record_element_text(99),
            test::expected_record_text(99, {{kCapture + "biom:CaptureOrganization/nc:OrganizationName", "Name"},
                                            {kCapture + "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID", "ID"}}));
  // Leaves the library at the 2011 version for whatever runs after this test.
  SetAnsiNistItlVersion(2011, 0);
}

}  // namespace
}  // namespace plavex
