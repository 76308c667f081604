// Field paths of Type-18 (DNA) in the XML editor: the sample's item tables.
#include <gtest/gtest.h>

#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

// Checks the Type-18 field paths of the DNA sample through expect_field_paths, using rows of
// description, field number, mnemonic and expected path; an empty path marks a combination without
// an element. Most paths lie below biom:DNASample, and capture data lies in its
// biom:BiometricCaptureDetail. The second test writes fields 13, 998, 4, 993 and 14 into one fresh
// record, compares the whole record element, and then shows that a repeated STR locus overwrites
// the earlier one. Both tests begin with SetPlavexErrorReportMode(0), and the second ends with
// SetAnsiNistItlVersion(2011, 0).
const std::string kSample = "biom:DNASample/";
const std::string kCapture = kSample + "biom:BiometricCaptureDetail/";

TEST(XmlEditorType18, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // An item code must be complete: STR_PCDT maps but STR_PCD does not, and an item needs field 16
  // given with it. Binary items such as EPD_ELPD and EPL_LES are matched as text items. The
  // laboratory country always uses the Alpha2 element. Field 992 goes directly below the record
  // element, and fields 994, 996, 997 and 999 have no path.
  const test::FieldPathCase cases[] = {
      {"an allele call", 16, "STR_AL1", kSample + "biom:DNASTRProfile/biom:DNAAlleleCall1Text"},
      {"the field's own mnemonic", 16, "STR", ""},
      {"an item mnemonic alone", -1, "STR_AL1", ""},
      {"a four-letter item code", 16, "STR_PCDT", kSample + "biom:DNASTRProfile/biom:DNAPreciseCallIndicator"},
      {"a four-letter item code cut short", 16, "STR_PCD", ""},
      {"the electropherogram data, as text", 19, "EPD_ELPD",
       kSample + "biom:DNAElectropherogram/biom:DNAElectropherogramBinaryObject"},
      {"the ladder's screenshot, as text", 23, "EPL_LES",
       kSample + "biom:DNAElectropherogramLadder/biom:DNAElectropherogramScreenshotImage/nc:BinaryBase64Object"},
      {"the ladder data", 23, "EPL_LEPD", kSample + "biom:DNAElectropherogramLadder/biom:DNAElectropherogramBinaryObject"},
      {"a kit item", 16, "STR_KMF", kSample + "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitManufacturerName"},
      {"the laboratory's country, always alpha-2", 3, "DLS_CSC",
       kSample + "biom:DNALaboratory/biom:DNALaboratoryProcessingCountryISO3166Alpha2Code"},
      {"the accreditation level", 3, "DLS_ACC",
       kSample + "biom:DNALaboratory/biom:DNALaboratoryAccreditation/biom:DNALaboratoryAccreditationLevelCode"},
      {"the donor's birth date", 6, "SDI_DOB", kSample + "biom:DNADonor/nc:PersonBirthDate/nc:Date"},
      {"a pedigree's mother", 9, "PED_MID", kSample + "biom:DNAPedigree/biom:DNAPedigreeMotherIdentification/nc:IdentificationID"},
      {"the cell type", 10, "STY_SCT", kSample + "biom:DNASampleOrigin/biom:DNACellularCategoryCode"},
      {"the profile's comment", 15, "DPD_DPC", kSample + "biom:DNAProfile/biom:DNAProfileCommentText"},
      {"a mitochondrial count", 17, "DMD_BCT", kSample + "biom:DNAMitochondrialData/biom:DNAMitoBaseThymineQuantity"},
      {"an allele pair's weight", 21, "GAP_GNW", kSample + "biom:DNAGenotypeAllelePair/biom:DNAGenotypeWeightNumeric"},
      {"the storage date, of its own", -1, "PSD", kSample + "biom:DNAProfileStorageDate/nc:Date"},
      {"the collection date", 13, "", kCapture + "biom:CaptureDate/nc:Date"},
      {"the claimed relationship", -1, "COPR", kSample + "biom:DNAClaimedRelationshipCode"},
      {"the Type-2 cross reference, below the record element", 992, "", "biom:Type2CrossReferenceIdentification/nc:IdentificationID"},
      {"the capture elevation", 998, "GEO_ELE", kCapture + "biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue"},
      {"field 994", 994, "", ""},
      {"field 996", 996, "", ""},
      {"field 997", 997, "SOR_SRN", ""},
      {"field 999", 999, "", ""},
  };
  test::expect_field_paths(18, cases);
}

TEST(XmlEditorType18, TheCaptureDetailIsShared) {
  SetPlavexErrorReportMode(0);
  test::new_transaction_with_record(18);
  // Field 13 and GEO_UTE of field 998 both end up in the one biom:BiometricCaptureDetail, which
  // the whole-record comparison below checks.
  ASSERT_EQ(InsertRecordTxtField(18, 0, 13, nullptr, "2024-03-07"), 0);
  ASSERT_EQ(InsertRecordTxtField(18, 0, 998, "GEO_UTE", "2024-03-07T14:05:09Z"), 0);
  ASSERT_EQ(InsertRecordTxtField(18, 0, 4, nullptr, "AGENCY"), 0);
  // Fields 4 and 993 fill the identification and the name of a single CaptureOrganization inside
  // that same capture detail.
  ASSERT_EQ(InsertRecordTxtField(18, 0, 993, nullptr, "Agency"), 0);
  // Field 14 goes to the storage date beside the capture detail, as PSD does with no number.
  ASSERT_EQ(InsertRecordTxtField(18, 0, 14, nullptr, "2024-03-08"), 0);
  EXPECT_EQ(test::record_element_text(18),
            test::expected_record_text(
                18, {{kCapture + "biom:CaptureDate/nc:Date", "2024-03-07"},
                     {kCapture + "biom:CaptureUTCDateTime/nc:DateTime", "2024-03-07T14:05:09Z"},
                     {kCapture + "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID", "AGENCY"},
                     {kCapture + "biom:CaptureOrganization/nc:OrganizationName", "Agency"},
                     {kSample + "biom:DNAProfileStorageDate/nc:Date", "2024-03-08"}}));
  // A second locus replaces the first: only one STR profile can be set.
  ASSERT_EQ(InsertRecordTxtField(18, 0, 16, "STR_DLR", "D3S1358"), 0);
  ASSERT_EQ(InsertRecordTxtField(18, 0, 16, "STR_DLR", "vWA"), 0);
  // The first item of field 16 is empty, and the locus item holds vWA, the second value.
  EXPECT_EQ(test::field_text(18, 0, 16), ", vWA");
  SetAnsiNistItlVersion(2011, 0);
}

}  // namespace
}  // namespace plavex
