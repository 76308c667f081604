// Field paths of Type-20 (source representation) in the XML editor: the
// source image with its capture detail, and the record's own items.
#include <gtest/gtest.h>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"
#include "support/xml_package.h"

namespace plavex {
namespace {

// Checks the Type-20 field paths through expect_field_paths: source-image data goes below
// biom:SourceImage and its capture detail, while the record's own items lie directly below the
// record element. The second test loads a package whose Type-20 record holds only a video source,
// writes one image field, and compares the whole record element text.
const std::string kImage = "biom:SourceImage/";
const std::string kCapture = kImage + "biom:ImageCaptureDetail/";

TEST(XmlEditorType20, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // Rows are tried in field order, so field 9 with VPS ends at HPS's row, and field 20 with HLL
  // ends at HLL's earlier row; field 20 alone gives the comment below the record element. AQS
  // items match in small letters but need field 14, and Type 11's AQS_AQC is refused. SRN and HAS
  // need no number. Fields 901 and 997 have no path.
  const test::FieldPathCase cases[] = {
      {"HPS", -1, "HPS", kImage + "biom:ImageHorizontalPixelDensityValue"},
      {"THPS", -1, "THPS", kImage + "biom:ImageHorizontalPixelDensityValue"},
      {"VPS", -1, "VPS", kImage + "biom:ImageVerticalPixelDensityValue"},
      {"the number wins over a later row's mnemonic", 9, "VPS", kImage + "biom:ImageHorizontalPixelDensityValue"},
      {"the field's own mnemonic", 14, "AQS", ""},
      {"an item mnemonic alone", -1, "AQS_AQT", ""},
      {"an item mnemonic in small letters", 14, "aqs_aqt", "biom:SourceAcquisition/biom:AcquisitionSourceCode"},
      {"the Type-20 format description", 14, "AQS_FDN", "biom:SourceAcquisition/biom:AcquisitionFormatDescriptionText"},
      {"Type-11's first acquisition item", 14, "AQS_AQC", ""},
      {"an earlier row's mnemonic", 20, "HLL", kImage + "biom:ImageHorizontalLineLengthPixelQuantity"},
      {"the comment", 20, "", "biom:SourceCommentText"},
      {"the source identification", -1, "SRN", "biom:SourceIdentification/nc:IdentificationID"},
      {"a polygon's first vertex", 16, "SEG_HPO",
       kImage + "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue"},
      {"a time segment's end", 19, "TIX_TIE", kImage + "biom:TimeSegment/biom:TimeSegmentEndTimeValue"},
      {"the capture date", -1, "SRD", kCapture + "biom:CaptureDate/nc:Date"},
      {"the date range", 22, "", kCapture + "biom:ImageCaptureDateEstimateRange"},
      {"the device make", 904, "MMS_MAK", kCapture + "biom:CaptureDeviceMakeText"},
      {"the capture location's zone", 998, "GEO_GCM", kCapture + "biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMGridZoneID"},
      {"the associated context", 995, "ASC_ACN", "biom:AssociatedContext/biom:ContextIdentification/nc:IdentificationID"},
      {"the hash", -1, "HAS", "biom:ImageHashValue"},
      {"field 901", 901, "", ""},
      {"field 997", 997, "SOR_SRN", ""},
  };
  test::expect_field_paths(20, cases);
}

// The setter writes below the source image only: a record that holds a
// video source gains an image source beside it.
TEST(XmlEditorType20, ALoadedVideoSourceKeepsItsContent) {
  // Every test in the file switches error reporting the same way before touching the library.
  SetPlavexErrorReportMode(0);
  const std::string video = "<biom:SourceVideo><biom:ImageHorizontalLineLengthPixelQuantity>640"
                            "</biom:ImageHorizontalLineLengthPixelQuantity></biom:SourceVideo>";
  // load_xml returns 1 when the package loads. The record gets IDC 3 from both the package index
  // and its image reference.
  ASSERT_EQ(test::load_xml(test::package_of(
                {{20, "3"}}, {"<itl:PackageSourceRepresentationRecord><biom:RecordCategoryCode>20</biom:RecordCategoryCode>"
                              "<biom:ImageReferenceIdentification><nc:IdentificationID>3</nc:IdentificationID>"
                              "</biom:ImageReferenceIdentification>" +
                              video + "</itl:PackageSourceRepresentationRecord>"})),
            1);
  // The return value 3 is the IDC of the loaded record written to. Field 6 is the horizontal line
  // length.
  ASSERT_EQ(InsertRecordTxtField(20, 3, 6, nullptr, "320"), 3);
  // The video element comes back byte for byte, and the new biom:SourceImage follows it as the
  // last child of the record element.
  EXPECT_EQ(test::record_element_text(20),
            "<itl:PackageSourceRepresentationRecord><biom:RecordCategoryCode>20</biom:RecordCategoryCode>"
            "<biom:ImageReferenceIdentification><nc:IdentificationID>3</nc:IdentificationID>"
            "</biom:ImageReferenceIdentification>" +
                video +
                "<biom:SourceImage><biom:ImageHorizontalLineLengthPixelQuantity>320"
                "</biom:ImageHorizontalLineLengthPixelQuantity></biom:SourceImage></itl:PackageSourceRepresentationRecord>");
}

}  // namespace
}  // namespace plavex
