// Field paths of Type-12 (forensic dental and oral data) in the XML editor:
// the oral detail with its dental capture detail, and the record's own items.
#include <gtest/gtest.h>

#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

// The oral detail most Type-12 paths sit below.
const std::string kOral = "biom:ForensicDentalOralDetail/";
// Capture items (source agency, unit, time, location) share this one dental capture detail.
const std::string kCapture = kOral + "biom:DentalCaptureDetail/";

TEST(XmlEditorType12, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // An empty expected path means the case expects no path: an item mnemonic without its field,
  // field 3 by number alone (a field of items), and fields 5, 997 and 999.
  const test::FieldPathCase cases[] = {
      {"the source agency by mnemonic", -1, "SRC",
       kCapture + "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
      {"a study's reference code", 12, "DSTI_SRC", kOral + "biom:DentalStudyToothImprintDetail/biom:DentalStudyReferenceCode"},
      {"an item mnemonic alone", -1, "DSTI_SRC", ""},
      {"a field of items only, by number", 3, nullptr, ""},
      {"the country code, always alpha-2", 3, "FDS_FSCC",
       kOral + "biom:ForensicDentalSetting/biom:ForensicSourceCountryISO3166Alpha2Code"},
      {"the last subject item", 6, "DSI_DEAT", kOral + "biom:DentalSubjectInformation/biom:SubjectDeathAgeEstimateText"},
      {"a tooth's ADA code", 10, "TDD_TARC",
       kOral + "biom:ToothDataDetail/biom:ToothDataADAReferenceCodeList/biom:ADAReferenceCodeText"},
      {"the transmittal system's numbering", 8, "TDES_TMPN",
       kOral + "biom:TransmittalDentalEncodingSystemInformation/biom:MorphologyPositionalNumberingCode"},
      {"the comment", 20, "", kOral + "biom:ForensicDentalCommentText"},
      {"the capture unit", -1, "CON", kCapture + "biom:CaptureOrganization/nc:OrganizationUnitName"},
      {"the external image", 994, "", kOral + "biom:SourceExternalDigitalImageReferenceText"},
      {"the datum code", 998, "GEO_GDC",
       kCapture + "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/"
                  "biom:GeodeticDatumCoordinateSystemCode"},
      {"the annotation's date", 902, "ANN_GMT", "biom:ProcessAnnotation/biom:ProcessUTCDate/nc:DateTime"},
      {"a Type-22 cross reference", -1, "T22C", "biom:Type22CrossReferenceIdentification/nc:IdentificationID"},
      {"the context's segment", 995, "ASC_ASP", "biom:AssociatedContext/biom:ImageSegmentIdentification/nc:IdentificationID"},
      {"the hash", 996, "", "biom:ImageHashValue"},
      {"field 5", 5, "", ""},
      {"field 997", 997, "", ""},
      {"field 999", 999, "", ""},
  };
  // Runs every case against record type 12.
  test::expect_field_paths(12, cases);
}

TEST(XmlEditorType12, CaptureItemsShareOneCaptureDetail) {
  SetPlavexErrorReportMode(0);
  test::new_transaction_with_record(12);
  // Field 4 by number alone lands on the capture organisation's identification.
  ASSERT_EQ(InsertRecordTxtField(12, 0, 4, nullptr, "AGENCY"), 0);
  // The UTC date-time item of field 998 goes below the same capture detail, not a second one.
  ASSERT_EQ(InsertRecordTxtField(12, 0, 998, "GEO_UTE", "2024-03-07T14:05:09Z"), 0);
  // The expected text holds both leaves below one biom:DentalCaptureDetail, in this order.
  EXPECT_EQ(test::record_element_text(12),
            test::expected_record_text(
                12, {{kCapture + "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID", "AGENCY"},
                     {kCapture + "biom:CaptureUTCDateTime/nc:DateTime", "2024-03-07T14:05:09Z"}}));
  // A repeated structure holds one occurrence: a second value replaces the first.
  ASSERT_EQ(InsertRecordTxtField(12, 0, 990, "T10C", "1"), 0);
  ASSERT_EQ(InsertRecordTxtField(12, 0, 990, "T10C", "2"), 0);
  // Only the second value remains, so the field reads "2" and not a list of both.
  EXPECT_EQ(test::field_text(12, 0, 990), "2");
  SetAnsiNistItlVersion(2011, 0);
}

}  // namespace
}  // namespace plavex
