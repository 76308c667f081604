// Field paths of the friction-ridge image records in the XML encoding:
// Types 13, 14, 15 and 19.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

using test::expect_field_cases;
using test::FieldCase;
using test::field_text;
using test::last_error;
using test::record_of;
using test::text_below_record;
using test::transaction_bytes;
using test::XmlFieldPaths;

// Checks where the XML editor places each field of the friction-ridge records (Types 13, 14, 15
// and 19), first as fixed table rows and then by writing values with InsertRecordTxtField and
// reading the document back. expect_row_paths takes spots of record type, field number (-1 when
// only the mnemonic is given), mnemonic and the expected path below the record element.
// expect_field_cases runs FieldCase tables of description, number, mnemonic, value and expected
// path for one record type; an empty path stands for a combination that gets no element. The last
// test depends on step order: each insert addresses records that earlier inserts created, and
// record IDCs follow from that order.
TEST(XmlFieldPathRows, FrictionRidgeImagesFollowTheFormat) {
  const test::RowSpot spots[] = {
      {13, 14, "SPD_FIC", "biom:FrictionRidgeImage/biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintCode"},
      {13, 19, "REM_SYB", "biom:FrictionRidgeImage/biom:ResolutionMethodInformation/biom:ResolutionScaleYCoordinateB"},
      {13, 24, "LQM_QAP", "biom:FrictionRidgeImage/biom:FrictionRidgeImageQuality/"
                          "biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
      {13, 997, "SOR_RSP", "biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID"},
      {13, 998, "GEO_OCV", "biom:FrictionRidgeImage/biom:ImageCaptureDetail/biom:CaptureLocation/"
                           "biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"},
      {14, -1, "FCD", "biom:FingerImpressionImage/biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
      {14, 21, "SEG_FRSP", "biom:FingerImpressionImage/biom:FingerprintImageSegmentPositionSquare/biom:FingerPositionCode"},
      {14, 25, "ASEG_VPO", "biom:FingerImpressionImage/biom:FingerprintImageSegmentPositionPolygon/"
                           "biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue"},
      {14, 46, "SUB_SBCC", "biom:SubjectExistentialDetails/biom:SubjectBodyClassCode"},
      {14, 902, "ANN_PRO", "biom:ProcessAnnotation/biom:ProcessDescriptionText"},
      {15, -1, "FGP", "biom:PalmprintImage/biom:PalmPositionCode"},
      {15, -1, "PAP", "biom:PalmprintImage/biom:PalmPrintImageAcquisitionProfileCode"},
      {15, 18, "AMP_ABC", "biom:PalmprintImage/biom:PalmprintImageMissingArea/biom:PalmMissingAreaReasonCode"},
      {15, 21, "SEG_FRSP", "biom:FrictionRidgeImageSegmentPositionSquare/biom:PalmPositionCode"},
      {19, 3, "", "biom:PlantarImage/biom:FrictionRidgeImageImpressionCaptureCategoryCode"},
      {19, 19, "FSP_HPO", "biom:PlantarImage/biom:PlantarImageSegmentPositionPolygon/biom:PositionPolygonVertex/"
                          "biom:PositionHorizontalCoordinateValue"},
      {19, 21, "SEG_FRSP", "biom:FrictionRidgeImageSegmentPositionSquare/biom:PlantarPositionCode"},
      {19, 24, "FQM_FRMP", "biom:PlantarImage/biom:PlantarImageQuality/biom:PlantarPositionCode"},
      {19, 46, "SUB_SSC", "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode"},
  };
  // The SEG_FRSP rows of Types 15 and 19 and the SUB rows start at an element directly below the
  // record element, not inside the image element; the edge cases below confirm this by writing
  // values.
  test::expect_row_paths(spots);
}

TEST_F(XmlFieldPaths, FrictionRidgeImageEdgeCases) {
  const std::string hps = "biom:ImageHorizontalPixelDensityValue";
  // Traced rules for Type 13: item mnemonics match in either case but need their field number
  // (SPD_PDF with -1 gets nothing), and a field's own mnemonic (SPD) has no path. In field 18 only
  // RSP_RSM is mapped. Field 3 with SRC resolves to field 3's impression type because that row
  // comes first. Field 9 ignores its mnemonic, and fields 1 and 200 have no path.
  const FieldCase latent[] = {
      {"an item in capitals", 14, "SPD_PDF", "3",
       "biom:FrictionRidgeImage/biom:FingerprintImageMajorCasePrint/biom:FingerPositionCode"},
      {"an item in small letters", 14, "spd_pdf", "3",
       "biom:FrictionRidgeImage/biom:FingerprintImageMajorCasePrint/biom:FingerPositionCode"},
      {"an item without its number", -1, "SPD_PDF", "3", ""},
      {"the field's own mnemonic", 14, "SPD", "3", ""},
      {"an ignored item", 18, "RSP_RSU", "x", ""},
      {"the other item of that field", 18, "RSP_RSM", "F-1",
       "biom:FrictionRidgeImage/biom:StandardFingerprintFormNumberText"},
      {"the earlier row wins", 3, "SRC", "2", "biom:FrictionRidgeImage/biom:FingerprintImageImpressionCaptureCategoryCode"},
      {"HPS in small letters", -1, "hps", "500", "biom:FrictionRidgeImage/" + hps},
      {"field 9 with any mnemonic", 9, "XYZ", "500", "biom:FrictionRidgeImage/" + hps},
      {"the record header", 1, nullptr, "13", ""},
      {"a user-defined field", 200, nullptr, "u", ""},
      {"the image condition", 46, "SUB_SBSC", "1",
       "biom:FrictionRidgeImage/biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode"},
  };
  expect_field_cases(13, latent);
  // Type 14 takes the format's FCD for the capture date, not TCD. VPS is matched in small letters.
  const FieldCase fingerprint[] = {
      {"the catalogue's date mnemonic", -1, "TCD", "2001-02-03", ""},
      {"the date mnemonic of the format", -1, "FCD", "2001-02-03",
       "biom:FingerImpressionImage/biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
      {"VPS", -1, "vps", "19.69", "biom:FingerImpressionImage/biom:ImageVerticalPixelDensityValue"},
  };
  expect_field_cases(14, fingerprint);
  // For Type 15 the palm position is reached through FGP, not PLP. A segment item goes to the
  // square element below the record element, not below biom:PalmprintImage.
  const FieldCase palm[] = {
      {"the catalogue's position mnemonic", -1, "PLP", "20", ""},
      {"the position mnemonic of the format", -1, "FGP", "20", "biom:PalmprintImage/biom:PalmPositionCode"},
      {"a segment below the record element", 21, "SEG_LHC", "5",
       "biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentLeftHorizontalCoordinateValue"},
  };
  expect_field_cases(15, palm);
  // Both the segment and the image condition of Type 19 sit directly below the record element. IMP
  // with no number still reaches the plantar impression type.
  const FieldCase plantar[] = {
      {"a segment below the record element", 21, "SEG_FRSP", "60",
       "biom:FrictionRidgeImageSegmentPositionSquare/biom:PlantarPositionCode"},
      {"the image condition below the record element", 46, "SUB_SSC", "X",
       "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode"},
      {"the impression type", -1, "IMP", "4", "biom:PlantarImage/biom:FrictionRidgeImageImpressionCaptureCategoryCode"},
  };
  expect_field_cases(19, plantar);
}

TEST_F(XmlFieldPaths, FrictionRidgeRecordsAndTheirElements) {
  // ASSERT stops the test when there is no fresh transaction, because every later expectation
  // counts records and IDCs from an empty start.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // A field without a row still creates the record asked for.
  EXPECT_EQ(InsertRecordTxtField(15, -1, 2, "IDC", "7"), 0);
  // The returned 0 is the IDC of the new record. Field 2 given "7" does not renumber it, so the
  // record still shows type 15 and IDC 0.
  EXPECT_EQ(test::text_below_record(15, 0, ""), "15, 0");
  EXPECT_EQ(ReadNumberOfRecords(15), 1);
  // Field 3 of the Type-1 record now lists one record besides the Type-1 record itself: the
  // Type-15 record with IDC 0.
  EXPECT_EQ(field_text(1, -1, 3), "1, 1, 15, 0");
  // Only fields below the record element: no image element.
  EXPECT_EQ(InsertRecordTxtField(15, 0, 21, "SEG_TVC", "9"), 0);
  EXPECT_FALSE(record_of(15, 0).child("biom:PalmprintImage"));
  // Field 21's first item is unset, so the read-back starts with an empty item before ", 9".
  EXPECT_EQ(field_text(15, 0, 21), ", 9");
  // An item set twice is one element holding the second value.
  EXPECT_EQ(InsertRecordTxtField(14, -1, 24, "FQM_QVU", "40"), 1);
  // The record is addressed by the IDC 1 returned above. Writing the same item again must not add
  // a second quality element.
  EXPECT_EQ(InsertRecordTxtField(14, 1, 24, "FQM_QVU", "80"), 1);
  const pugi::xml_node quality = record_of(14, 1).child("biom:FingerImpressionImage").child("biom:FingerprintImageQuality");
  // Exactly one child below the quality element proves the second write replaced the first value
  // in place.
  EXPECT_EQ(std::distance(quality.children().begin(), quality.children().end()), 1);
  EXPECT_EQ(field_text(14, 1, 24), ", 80");
  // The image condition of Types 14 and 15 stands below the record element and reads back.
  EXPECT_EQ(InsertRecordTxtField(14, 1, 46, "SUB_SSC", "D"), 1);
  EXPECT_EQ(text_below_record(14, 1, "biom:SubjectExistentialDetails"), "D");
  // Only the first of field 46's three items is set, so the other two read back empty.
  EXPECT_EQ(field_text(14, 1, 46), "D, , ");
  // An IDC no record of the type carries, though a record of another type does.
  const std::string before = transaction_bytes();
  // The only record with IDC 1 is of Type 14. A Type-13 lookup with that IDC fails, the insert
  // returns -1 and the message below is recorded.
  EXPECT_EQ(InsertRecordTxtField(13, 1, 3, nullptr, "1"), -1);
  EXPECT_EQ(last_error(), "Error: Type-13 record with supplied IDC (Image Designation Character) = 1 was not found "
                          "in NIST file.\nUnable to Read Type-13 Record");
  EXPECT_EQ(transaction_bytes(), before);
}

}  // namespace
}  // namespace plavex
