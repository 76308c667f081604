// Field paths of Types 21 (associated context) and 22 (non-photographic
// imagery) in the XML editor.
#include <gtest/gtest.h>

#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"
#include "support/xml_package.h"

namespace plavex {
namespace {

// Checks the field paths of Types 21 and 22 through expect_field_paths, then writes fields to show
// that items of the capture organization share one element and that a loaded video context keeps
// its content. In Type 21, image data lies below biom:ContextImage and its capture detail. In Type
// 22 nearly everything lies below biom:NonPhotographicImageryDetail, with capture data in its
// biom:BiometricCaptureDetail. The prefix constants build those paths. Every test starts with
// SetPlavexErrorReportMode(0).
const std::string kContext = "biom:ContextImage/";
const std::string kContextCapture = kContext + "biom:ImageCaptureDetail/";
const std::string kImagery = "biom:NonPhotographicImageryDetail/";
const std::string kImageryCapture = kImagery + "biom:BiometricCaptureDetail/";

TEST(XmlEditorType21, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // ACD and ICDR reach the capture date and the range without numbers. Field 5 with ICDR stops at
  // field 5's date row, which comes first. MDI items need field 6, and only this type's segment
  // items are accepted, so Type 20's SEG_RSP is refused. The comment and the subject's condition
  // sit directly below the record element. Fields 3, 995 and 997 have no path.
  const test::FieldPathCase cases[] = {
      {"the capture date", -1, "ACD", kContextCapture + "biom:CaptureDate/nc:Date"},
      {"the date range", -1, "ICDR", kContextCapture + "biom:ImageCaptureDateEstimateRange"},
      {"the number wins over a later row's mnemonic", 5, "ICDR", kContextCapture + "biom:CaptureDate/nc:Date"},
      {"the field's own mnemonic", 6, "MDI", ""},
      {"a medical device item", 6, "MDI_TYP", "biom:MedicalDeviceInformation/biom:DeviceTypeText"},
      {"the device comment", 6, "MDI_COM", "biom:MedicalDeviceInformation/nc:CommentText"},
      {"the file format", 15, "AFT_DEI", "biom:ContextFileFormat/biom:ContextFileDecodingInstructionsText"},
      {"a segment item", 16, "SEG_ASP", kContext + "biom:ImageSegment/biom:ImageSegmentIdentification/nc:IdentificationID"},
      {"Type-20's segment item", 16, "SEG_RSP", ""},
      {"the comment, below the record element", 20, "", "biom:ContextCommentText"},
      {"the context identification", -1, "ACN", "biom:ContextIdentification/nc:IdentificationID"},
      {"the subject's condition, below the record element", 46, "SUB_SBCC",
       "biom:SubjectExistentialDetails/biom:SubjectBodyClassCode"},
      {"the capture unit", 47, "", kContextCapture + "biom:CaptureOrganization/nc:OrganizationUnitName"},
      {"the external file", 994, "EFR", "biom:ContextExternalFileReferenceText"},
      {"the capture time", 998, "GEO_UTE", kContextCapture + "biom:CaptureUTCDateTime/nc:DateTime"},
      {"field 3", 3, "", ""},
      {"field 995", 995, "ASC_ACN", ""},
      {"field 997", 997, "SOR_SRN", ""},
  };
  test::expect_field_paths(21, cases);
}

TEST(XmlEditorType22, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // In Type 22, unlike Type 21, the comment and the subject's condition sit below the imagery
  // detail, not below the record element. DRID items need field 103, and DRID alone is refused.
  // Fields 992, 994 and 997 lie directly below the record element, and fields 1 and 901 have no
  // path.
  const test::FieldPathCase cases[] = {
      {"the capture date", -1, "ICD", kImageryCapture + "biom:CaptureDate/nc:Date"},
      {"the date range", -1, "ICDR", kImageryCapture + "biom:ImageCaptureDateEstimateRange"},
      {"the date range by number", 5, "", kImageryCapture + "biom:ImageCaptureDateEstimateRange"},
      {"the comment, below the detail", 20, "", kImagery + "biom:NonPhotographicImageryCommentText"},
      {"the field's own mnemonic", 103, "DRID", ""},
      {"an item mnemonic alone", -1, "DRID_RGS", ""},
      {"a radiograph item", 103, "DRID_RIIT",
       kImagery + "biom:DentalRadiographImageInformation/biom:RadiographImageInformationText"},
      {"the subject's condition", 46, "SUB_SSC", kImagery + "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode"},
      {"the image format", -1, "IFMT", kImagery + "biom:NonPhotographicImageFormatCode"},
      {"the device serial number", 904, "MMS_SER", kImageryCapture + "biom:CaptureDeviceSerialNumberText"},
      {"the Type-2 cross reference", 992, "", "biom:Type2CrossReferenceIdentification/nc:IdentificationID"},
      {"the analog external file", 994, "", "biom:SourceExternalAnalogFileReferenceText"},
      {"the source representation's segment", 997, "SOR_RSP",
       "biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID"},
      {"field 1", 1, "", ""},
      {"field 901", 901, "", ""},
  };
  test::expect_field_paths(22, cases);
}

TEST(XmlEditorTypes21And22, TheCaptureOrganisationIsOneElement) {
  SetPlavexErrorReportMode(0);
  // Pairs each record type with the path prefix of its capture detail, because the organization
  // element sits under a different detail in each type.
  struct Type {
    int number;
    std::string capture;
  };
  for (const Type& type : {Type{21, kContextCapture}, Type{22, kImageryCapture}}) {
    SCOPED_TRACE(type.number);
    // Each pass starts a new transaction, so the Type-22 check does not see the Type-21 record.
    // Both records get IDC 0.
    test::new_transaction_with_record(type.number);
    ASSERT_EQ(InsertRecordTxtField(type.number, 0, 993, nullptr, "Name"), 0);
    ASSERT_EQ(InsertRecordTxtField(type.number, 0, 4, nullptr, "ID"), 0);
    // CON needs no number and joins the unit name to the same CaptureOrganization as the name and
    // identification written by fields 993 and 4.
    ASSERT_EQ(InsertRecordTxtField(type.number, 0, -1, "CON", "Unit"), 0);
    const std::string organisation = type.capture + "biom:CaptureOrganization/";
    EXPECT_EQ(test::record_element_text(type.number),
              test::expected_record_text(type.number, {{organisation + "nc:OrganizationName", "Name"},
                                                       {organisation + "nc:OrganizationIdentification/nc:IdentificationID", "ID"},
                                                       {organisation + "nc:OrganizationUnitName", "Unit"}}));
  }
  SetAnsiNistItlVersion(2011, 0);
}

// The setter writes below the context image only: a record that holds a
// video context gains an image context beside it.
TEST(XmlEditorType21, ALoadedVideoContextKeepsItsContent) {
  SetPlavexErrorReportMode(0);
  // The head repeats the category code and the image reference with IDC 4, so the expected text
  // below can rebuild the whole record.
  const std::string head = "<itl:PackageAssociatedContextRecord><biom:RecordCategoryCode>21</biom:RecordCategoryCode>"
                           "<biom:ImageReferenceIdentification><nc:IdentificationID>4</nc:IdentificationID>"
                           "</biom:ImageReferenceIdentification>";
  const std::string video = "<biom:ContextVideo><biom:TimeSegment><biom:TimeSegmentStartTimeValue>1"
                            "</biom:TimeSegmentStartTimeValue></biom:TimeSegment></biom:ContextVideo>";
  // The whole package must load (return 1) before the record with IDC 4 can be addressed.
  ASSERT_EQ(test::load_xml(test::package_of({{21, "4"}}, {head + video + "</itl:PackageAssociatedContextRecord>"})), 1);
  // The return value 4 is the IDC of the loaded record. SEG_NOP is the polygon vertex count of
  // field 16.
  ASSERT_EQ(InsertRecordTxtField(21, 4, 16, "SEG_NOP", "3"), 4);
  // The video context stays unchanged, and a new biom:ContextImage holding the image segment is
  // appended after it.
  EXPECT_EQ(test::record_element_text(21),
            head + video +
                "<biom:ContextImage><biom:ImageSegment><biom:PositionPolygonVertexQuantity>3"
                "</biom:PositionPolygonVertexQuantity></biom:ImageSegment></biom:ContextImage>"
                "</itl:PackageAssociatedContextRecord>");
}

}  // namespace
}  // namespace plavex
