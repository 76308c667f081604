// Field paths of Types 16 (user-defined testing image) and 17 (iris image)
// in the XML editor, with the item tables they share with other types.
#include <gtest/gtest.h>

#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

// Checks the field paths of Types 16 and 17 by passing expect_field_paths a table of description,
// field number (-1 for none), mnemonic (nullptr or "" when absent) and the expected path below the
// record element; an empty path marks a combination that gets no element. The prefix constants
// build those paths under the test-image and iris-image elements and their capture detail. Each
// test first calls SetPlavexErrorReportMode(0). The insert test builds a fresh transaction, writes
// field 24 items, compares the whole record element, and ends with SetAnsiNistItlVersion(2011, 0).
const std::string kTest = "biom:TestImage/";
const std::string kTestCapture = kTest + "biom:ImageCaptureDetail/";
const std::string kIris = "biom:IrisImage/";
const std::string kIrisCapture = kIris + "biom:ImageCaptureDetail/";

TEST(XmlEditorType16, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // Rows are tried in field order, and the first row whose number or mnemonic matches decides.
  // Field 5 with SRC therefore stops at SRC's earlier row and yields the capture organization, not
  // field 5's date. HPS and THPS, in either case, both map to the horizontal pixel density. An
  // item mnemonic needs its field number, and field 24's own mnemonic or a null mnemonic maps to
  // nothing. A GEO item other than GEO_OCV is refused under field 997, and fields 1, 2 and 999
  // have no path.
  const test::FieldPathCase cases[] = {
      {"the first match wins", 5, "SRC",
       kTestCapture + "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
      {"the capture date", 5, "", kTestCapture + "biom:CaptureDate/nc:Date"},
      {"the image type", -1, "UDI", kTest + "nc:BinaryDescriptionText"},
      {"an item mnemonic alone", -1, "UQS_QVU", ""},
      {"the field's own mnemonic", 24, "UQS", ""},
      {"a field of items without a mnemonic", 24, nullptr, ""},
      {"a quality item", 24, "UQS_QAP",
       kTest + "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
      {"HPS", -1, "HPS", kTest + "biom:ImageHorizontalPixelDensityValue"},
      {"THPS", -1, "thps", kTest + "biom:ImageHorizontalPixelDensityValue"},
      {"VPS", -1, "VPS", kTest + "biom:ImageVerticalPixelDensityValue"},
      {"the monitoring mode", 30, "", kTestCapture + "biom:CaptureDeviceMonitoringModeCode"},
      {"the device model", 904, "MMS_MOD", kTestCapture + "biom:CaptureDeviceModelText"},
      {"the last capture-location item", 998, "GEO_OCV",
       kTestCapture + "biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"},
      {"the source representation", 997, "SOR_SRN", "biom:SourceRepresentation/biom:SourceIdentification/nc:IdentificationID"},
      {"a capture-location item of another field", 997, "GEO_UTE", ""},
      {"field 1", 1, "RCC", ""},
      {"the IDC", 2, "", ""},
      {"the data", 999, "", ""},
  };
  test::expect_field_paths(16, cases);
}

TEST(XmlEditorType17, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // In Type 17, GUI has a row but no element, so field 20 with GUI stops there before the
  // eye-colour row, while field 3 with GUI resolves to field 3. MMS items sit under field 19, so
  // field 904 maps nowhere. Only the boundary items of the addressed boundary field are accepted:
  // LEB_BYC under field 33 is refused.
  const test::FieldPathCase cases[] = {
      {"the eye colour by mnemonic", 21, "ECL", kIris + "biom:IrisEyeColorAttributeCode"},
      {"the comment", 21, "", kIris + "biom:ImageCommentText"},
      {"HPS", -1, "HPS", kIris + "biom:ImageHorizontalPixelDensityValue"},
      {"TVPS", -1, "TVPS", kIris + "biom:ImageVerticalPixelDensityValue"},
      {"GUI by number", 18, "", ""},
      {"GUI by mnemonic", -1, "GUI", ""},
      {"GUI is tried before the eye colour", 20, "GUI", ""},
      {"an earlier field wins over GUI", 3, "GUI", kIris + "biom:IrisEyePositionCode"},
      {"the device serial number", 19, "MMS_SER", kIrisCapture + "biom:CaptureDeviceSerialNumberText"},
      {"the device identification", -1, "DUI", kIrisCapture + "biom:CaptureDeviceIdentification/nc:IdentificationID"},
      {"a spectrum bound", 27, "SSV_HIG",
       kIris + "biom:IrisImageAcquisitionLightingSpectrum/biom:AcquisitionLightingSpectrumUpperMeasure"},
      {"an eyelid boundary's vertex", 35, "UEB_HPO",
       kIris + "biom:IrisImageIrisUpperEyelidBoundary/biom:ImageFeatureVertex/biom:PositionHorizontalCoordinateValue"},
      {"a boundary item of another boundary", 33, "LEB_BYC", ""},
      {"the occlusion's category", 37, "NEO_OCT", kIris + "biom:IrisImageOcclusion/biom:IrisImageOcclusionCategoryCode"},
      {"the gaze angle", 41, "", kIris + "biom:IrisImageGazeAngleMeasure"},
      {"the capture time", 998, "GEO_UTE", kIrisCapture + "biom:CaptureUTCDateTime/nc:DateTime"},
      {"no MMS field 904", 904, "MMS_MAK", ""},
      {"the data", 999, "", ""},
  };
  test::expect_field_paths(17, cases);
}

TEST(XmlEditorType16, ItemsOfOneFieldShareTheirParent) {
  SetPlavexErrorReportMode(0);
  // Each case needs a new transaction holding one Type-16 record with IDC 0, which every insert
  // below returns.
  test::new_transaction_with_record(16);
  ASSERT_EQ(InsertRecordTxtField(16, 0, 24, "UQS_QVU", "80"), 0);
  ASSERT_EQ(InsertRecordTxtField(16, 0, 24, "UQS_QAV", "V"), 0);
  // The repeated QVU replaces 80 in the same QualityValue element. It does not open a second
  // biom:ImageQuality beside the vendor item.
  ASSERT_EQ(InsertRecordTxtField(16, 0, 24, "UQS_QVU", "90"), 0);
  EXPECT_EQ(test::record_element_text(16),
            test::expected_record_text(16, {{kTest + "biom:ImageQuality/biom:QualityValue", "90"},
                                            {kTest + "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/"
                                                     "nc:IdentificationID",
                                             "V"}}));
  // Field 24 reads back its items in item order, joined by ", ".
  EXPECT_EQ(test::field_text(16, 0, 24), "90, V");
  SetAnsiNistItlVersion(2011, 0);
}

}  // namespace
}  // namespace plavex
