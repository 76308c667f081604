// The Type-10 reader of the XML encoding: facial and SMT image records,
// their lists, composed values and groups, refresh walks, and payloads that
// decode like the traditional records they were taken from.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"
#include "support/record_images.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

using test::element;
using test::load_xml;
using test::record_field;

// The Type-10 package record element; document wraps each test's content in it, and RefreshWalks
// finds the record in the loaded tree by this name.
constexpr char kType10Element[] = "itl:PackageFacialAndSMTImageRecord";

// Puts the value in nc:IdentificationID inside the named element, the form the format uses for
// identifications; id("biom:CaptureDeviceIdentification", "dui") is what row 903 reads back as
// "dui".
std::string id(const std::string& name, const std::string& value) {
  return element(name, element("nc:IdentificationID", value));
}
// Wraps content in biom:FaceImage, the image element most Type-10 rows are read from.
std::string face(const std::string& content) { return element("biom:FaceImage", content); }

// Builds a package holding one Type-10 record with content inside; row 1 reads back "10" and row 2
// the IDC, "1" by default.
std::string document(const std::string& content, const std::string& idc = "1") {
  return test::record_package(kType10Element, "10", idc, content);
}

// Text of a row of the one Type-10 record each test loads; a composed row comes back as its parts
// joined with ", ".
std::string field(int number) { return record_field(10, 1, number); }

// The loaded Type-10 record object, for checks beyond row text: IDC, named fields, payload and
// object identity.
RecordObject& record() { return record_at(10, 0); }

// Every element the reader reads, each with a value of its own, written as
// the format nests them.
std::string full_record() {
  // Every element gets a token of its own, so a value in the wrong row names the element it came
  // from; the capture organization alone feeds three rows, "src" to row 4, "con" to row 47 and
  // "san" to row 993.
  const std::string capture = element(
      "biom:ImageCaptureDetail",
      id("biom:CaptureDeviceIdentification", "dui") + element("biom:CaptureDeviceMakeText", "make") +
          element("biom:CaptureDeviceModelText", "model") + element("biom:CaptureDeviceSerialNumberText", "serial") +
          element("biom:CaptureOrganization", id("nc:OrganizationIdentification", "src") +
                                                  element("nc:OrganizationUnitName", "con") +
                                                  element("nc:OrganizationName", "san")) +
          element("biom:CaptureDate", element("nc:Date", "phd")) +
          element("biom:CaptureHorizontalPixelDensityValue", "shps") +
          element("biom:CaptureVerticalPixelDensityValue", "svps") +
          element("biom:CaptureUTCDateTime", element("nc:DateTime", "geo1")) +
          element("biom:CaptureLocation",
                  element("nc:LocationDescriptionText", "geo13") +
                      element("biom:LocationTwoDimensionalGeographicCoordinate",
                              element("nc:GeographicCoordinateLatitude",
                                      element("nc:LatitudeDegreeValue", "geo2") +
                                          element("nc:LatitudeMinuteValue", "geo3") +
                                          element("nc:LatitudeSecondValue", "geo4")) +
                                  element("nc:GeographicCoordinateLongitude",
                                          element("nc:LongitudeDegreeValue", "geo5") +
                                              element("nc:LongitudeMinuteValue", "geo6") +
                                              element("nc:LongitudeSecondValue", "geo7")) +
                                  element("biom:GeodeticDatumCoordinateSystemCode", "geo9")) +
                      element("nc:LocationGeographicElevation", element("nc:MeasurePointValue", "geo8")) +
                      element("nc:LocationUTMCoordinate", element("nc:UTMGridZoneID", "geo10") +
                                                              element("nc:UTMEastingValue", "geo11") +
                                                              element("nc:UTMNorthingValue", "geo12")) +
                      element("biom:LocationAlternateGeographicSystemValue",
                              element("biom:GeographicLocationSystemName", "geo14") +
                                  element("biom:GeographicLocationText", "geo15"))));
  // Builds one boundary vertex; two of them after a quantity of "2" read as row 15 "shape, 2, ,
  // x1, y1, x2, y2", the empty part standing between the quantity and the coordinates.
  auto vertex = [](const std::string& x, const std::string& y) {
    return element("biom:PositionPolygonVertex", element("biom:PositionHorizontalCoordinateValue", x) +
                                                     element("biom:PositionVerticalCoordinateValue", y));
  };
  // Repeated elements, two lighting artifact codes, two description codes and two hair colours,
  // feed the list rows 19, 26 and 28; the Base64 object is the payload checked as "abc" below.
  const std::string image = face(
      element("nc:BinaryBase64Object", "YWJj") + capture + element("biom:ImageCategoryCode", "imt") +
      element("biom:ImageHorizontalLineLengthPixelQuantity", "hll") +
      element("biom:ImageVerticalLineLengthPixelQuantity", "vll") + element("biom:ImageScaleUnitsCode", "slc") +
      element("biom:ImageHorizontalPixelDensityValue", "thps") +
      element("biom:ImageVerticalPixelDensityValue", "tvps") + element("biom:ImageCompressionAlgorithmText", "cga") +
      element("biom:ImageColorSpaceCode", "csp") + element("biom:FaceImageAcquisitionProfileCode", "sap") +
      element("biom:FaceImageBoundingSquare", element("biom:SegmentLeftHorizontalCoordinateValue", "fip1") +
                                                  element("biom:SegmentRightHorizontalCoordinateValue", "fip2") +
                                                  element("biom:SegmentTopVerticalCoordinateValue", "fip3") +
                                                  element("biom:SegmentBottomVerticalCoordinateValue", "fip4") +
                                                  element("biom:FaceImageBoundingCategoryCode", "fip5")) +
      element("biom:FaceImageBoundary", element("biom:FaceImageBoundaryShapeCode", "shape") +
                                            element("biom:PositionPolygonVertexQuantity", "2") + vertex("x1", "y1") +
                                            vertex("x2", "y2")) +
      element("biom:ImageDistortion", element("biom:ImageDistortionCategoryCode", "dist1") +
                                          element("biom:ImageDistortionMeasurementCode", "dist2") +
                                          element("biom:ImageDistortionSeverityCode", "dist3")) +
      element("biom:FaceImageLightingArtifactsCode", "laf1") + element("biom:FaceImageLightingArtifactsCode", "laf2") +
      element("biom:FaceImageSubjectPoseCode", "pos") + element("biom:FaceImagePoseOffsetAngleMeasure", "poa") +
      id("biom:ImageReferenceIdentification", "pxs") +
      element("biom:FaceImageAcquisitionSource", element("biom:CaptureSourceCode", "pas1") +
                                                     element("biom:CaptureSourceDescriptionText", "pas2")) +
      element("biom:ImageQuality", element("biom:QualityValue", "sqs1") +
                                       id("biom:QualityAlgorithmVendorIdentification", "sqs2") +
                                       id("biom:QualityAlgorithmProductIdentification", "sqs3")) +
      element("biom:FaceImage3DPoseAngle",
              element("biom:PoseYawAngleMeasure", "spa1") + element("biom:PosePitchAngleMeasure", "spa2") +
                  element("biom:PoseRollAngleMeasure", "spa3") + element("biom:PoseYawUncertaintyValue", "spa4") +
                  element("biom:PosePitchUncertaintyValue", "spa5") + element("biom:PoseRollUncertaintyValue", "spa6")) +
      element("biom:FaceImageDescriptionCode", "sxs1") + element("biom:FaceImageDescriptionCode", "sxs2") +
      element("biom:FaceImageEyeColorAttributeCode", "sec") + element("biom:FaceImageHairColorAttributeCode", "shc1") +
      element("biom:FaceImageHairColorAttributeCode", "shc2") + element("biom:FaceImageFeaturePoint", "ffp") +
      element("biom:CaptureDeviceMonitoringModeCode", "dmm") + element("biom:FaceImageFeaturePointTierCode", "tmc") +
      element("biom:FaceImage3DFeaturePoint", "3df") + element("biom:FaceImageContour", "fec") +
      element("biom:ImageCaptureDateEstimateRange", "icdr") + element("biom:ImageCommentText", "com") +
      element("biom:PhysicalFeatureReferenceIdentification", "t10") + element("biom:PhysicalFeatureNCICCode", "smt") +
      element("biom:PhysicalFeatureSize", element("biom:PhysicalFeatureHeightMeasure", "sms1") +
                                              element("biom:PhysicalFeatureWidthMeasure", "sms2")) +
      element("biom:PhysicalFeatureDescriptionDetail",
              element("biom:PhysicalFeatureCategoryCode", "smd1") + element("biom:PhysicalFeatureClassCode", "smd2") +
                  element("biom:PhysicalFeatureSubClassCode", "smd3") +
                  element("biom:PhysicalFeatureDescriptionText", "smd4") +
                  element("biom:PhysicalFeatureColorDetail", element("biom:PhysicalFeaturePrimaryColorCode", "col1") +
                                                                 element("biom:PhysicalFeatureSecondaryColorCode", "col2"))) +
      element("biom:ImageTransformationCode", "itx") + element("biom:FaceImageOcclusion", "occ") +
      element("biom:SubjectExistentialDetails", element("biom:SubjectExistentialStatusCode", "sub1") +
                                                    element("biom:SubjectBodyStatusCode", "sub2") +
                                                    element("biom:SubjectBodyClassCode", "sub3")) +
      element("biom:PatternedInjuryDetail",
              element("biom:PatternedInjuryADAReferenceCodeList", element("biom:PatternedInjuryADAReferenceCodeText", "pid1")) +
                  element("biom:PatternedInjuryDescriptiveText", "pid2")) +
      element("biom:CheiloscopicImageInformation",
              element("biom:LipPrintWidth", "cid1") + element("biom:LipPrintHeight", "cid2") +
                  element("biom:PhiltrumWidth", "cid3") + element("biom:PhiltrumHeight", "cid4") +
                  element("biom:UpperLipCharacterizationCodeList", element("biom:LipCharacterizationCode", "cid5")) +
                  element("biom:LowerLipCharacterizationCodeList", element("biom:LipCharacterizationCode", "cid6")) +
                  element("biom:LipContactLineDescriptorCode", "cid7") +
                  element("biom:LipPrintCharacterizationText", "cid8") +
                  element("biom:LipPrintPathologiesPeculiaritiesCodeList",
                          element("biom:LipPrintPathologiesPeculiaritiesCode", "cid9")) +
                  element("biom:LipPrintPathologiesPeculiaritiesText", "cid10") +
                  element("biom:LipPrintSurfaceCodeList", element("biom:LipPrintSurfaceCode", "cid11")) +
                  element("biom:LipPrintSurfaceText", "cid12") + element("biom:LipPrintMediumCode", "cid13") +
                  element("biom:LipPrintMediumText", "cid14") + element("biom:PersonFacialHairText", "cid15") +
                  element("biom:LipPrintDescriptiveText", "cid16") +
                  element("biom:LipPrintComparisonDescriptiveText", "cid17")) +
      element("biom:DentalVisualImageDataInformation", element("biom:DentalVisualImageCode", "vid1") +
                                                           element("biom:DentalVisualImageDescriptiveText", "vid2") +
                                                           element("biom:DentalVisualImageComparisonDescriptiveText", "vid3")) +
      element("biom:RulerScalePresenceInformation", element("biom:RulerScaleUnitCode", "rsp1") +
                                                        element("biom:RulerScaleMakeText", "rsp2") +
                                                        element("biom:RulerScaleModelText", "rsp3")));
  // Record-level elements stand before the image: the two user-defined fields fill rows 200 and
  // 201, the annotation row 902, the cross-reference row 992 and the hash row 996.
  return element("itl:UserDefinedFields", "udf1") + element("itl:UserDefinedFields", "udf2") +
         element("biom:ProcessAnnotation", element("biom:ProcessUTCDate", element("nc:DateTime", "ann1")) +
                                               element("biom:ProcessName", "ann2") +
                                               element("biom:ProcessOwnerText", "ann3") +
                                               element("biom:ProcessDescriptionText", "ann4")) +
         element("biom:Type2CrossReferenceIdentification", "t2c") +
         element("biom:SourceExternalFileReferenceText", "efr") +
         element("biom:AssociatedContext", id("biom:ContextIdentification", "asc1") +
                                               id("biom:ImageSegmentIdentification", "asc2")) +
         element("biom:ImageHashValue", "has") +
         element("biom:SourceRepresentation", id("biom:SourceIdentification", "sor1") +
                                                  id("biom:ImageSegmentIdentification", "sor2")) +
         image;
}

// Fixture shared by the Type-10 reader tests.
class Type10Reader : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts under the same error report mode.
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// Loads the full record, checks each row against its tokens, then checks that rows with no element
// in the fixture stay empty.
TEST_F(Type10Reader, EveryRowReadsItsOwnElements) {
  const std::string doc = document(full_record());
  test::write_xml_seed("type10_full", doc);
  // load_xml must report 1 before any row is read.
  ASSERT_EQ(load_xml(doc), 1);
  // Parts come in the order of the reader's parts string, not of the document: row 998 gives geo13
  // thirteenth though its location description stands first in biom:CaptureLocation, and geo1
  // comes from the capture date-time outside it.
  const std::vector<std::pair<int, std::string>> rows = {
      {1, "10"}, {2, "1"}, {3, "imt"}, {4, "src"}, {5, "phd"}, {6, "hll"}, {7, "vll"}, {8, "slc"}, {9, "thps"},
      {10, "tvps"}, {11, "cga"}, {12, "csp"}, {13, "sap"}, {14, "fip1, fip2, fip3, fip4, fip5"},
      {15, "shape, 2, , x1, y1, x2, y2"}, {16, "shps"}, {17, "svps"}, {18, "dist1, dist2, dist3"},
      {19, "laf1, laf2"}, {20, "pos"}, {21, "poa"}, {22, "pxs"}, {23, "pas1, pas2"}, {24, "sqs1, sqs2, sqs3"},
      {25, "spa1, spa2, spa3, spa4, spa5, spa6"}, {26, "sxs1, sxs2"}, {27, "sec"}, {28, "shc1, shc2"},
      {29, "ffp"}, {30, "dmm"}, {31, "tmc"}, {32, "3df"}, {33, "fec"}, {34, "icdr"}, {38, "com"}, {39, "t10"},
      {40, "smt"}, {41, "sms1, sms2"}, {42, "smd1, smd2, smd3, smd4"}, {43, "col1, col2"}, {44, "itx"},
      {45, "occ"}, {46, "sub1, sub2, sub3"}, {47, "con"}, {48, "pid1, pid2"},
      {49, "cid1, cid2, cid3, cid4, cid5, cid6, cid7, cid8, cid9, cid10, cid11, cid12, cid13, cid14, cid15, cid16, cid17"},
      {50, "vid1, vid2, vid3"}, {51, "rsp1, rsp2, rsp3"}, {200, "udf1"}, {201, "udf2"},
      {902, "ann1, ann2, ann3, ann4"}, {903, "dui"}, {904, "make, model, serial"}, {992, "t2c"}, {993, "san"},
      {994, "efr"}, {995, "asc1, asc2"}, {996, "has"}, {997, "sor1, sor2"},
      {998, "geo1, geo2, geo3, geo4, geo5, geo6, geo7, geo8, geo9, geo10, geo11, geo12, geo13, geo14, geo15"}};
  // Each row is checked apart so every wrong row is reported, not only the first.
  for (const auto& [row, value] : rows) EXPECT_EQ(field(row), value) << "row " << row;
  // Every row of the table is in the fixture (the user-defined rows count once).
  EXPECT_EQ(rows_read(*record_reader(10)).size(), rows.size() - 1);
  // Rows with no element in the fixture read empty, among them 199 and 202 on either side of the
  // two user-defined values.
  for (int row : {35, 36, 37, 52, 199, 202, 901, 905, 991}) EXPECT_EQ(field(row), "") << row;
  // The line lengths, scale, densities and compression are also kept under their field names, with
  // the same text as rows 6 to 11.
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"HLL", "hll"}, {"VLL", "vll"}, {"SLC", "slc"},
                                    {"THPS", "thps"}, {"TVPS", "tvps"}, {"CGA", "cga"}})
    EXPECT_EQ(record().text(name), value) << name;
  EXPECT_EQ(record().IDC, "1");
  // The Base64 payload decodes to "abc".
  EXPECT_EQ(test::record_payload(10, 1), "abc");
  // A record read from XML keeps record_length at 0.
  EXPECT_EQ(record().record_length, 0);
  // Field names follow the row numbers: row 1 is RCC and row 49 is CID.
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(10, 1, 1)), "RCC");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(10, 1, 49)), "CID");
}

// When the rows are written: every read, with the image element, with their anchor.
TEST_F(Type10Reader, WriteConditions) {
  // Each condition matches behaviour EdgeCases shows: row 42 (with_anchor) is "" for an empty face
  // but ", C, , " once its description detail exists; row 23 (kImageScope) is "" without an image
  // and ", " with one; row 18 (kRecordScope) gives ", , " even without an image; and row 19
  // (appended_join) gathers "laf1, laf2".
  const RecordReader& reader = *record_reader(10);
  EXPECT_EQ(step_for_row(reader, 42)->written, Written::with_anchor);
  EXPECT_EQ(step_for_row(reader, 23)->write_scope, kImageScope);
  EXPECT_EQ(step_for_row(reader, 18)->write_scope, kRecordScope);
  EXPECT_EQ(step_for_row(reader, 19)->action, Action::appended_join);
}

// Loads one small document per case and checks a single row, covering absent elements,
// alternatives, lists and partly filled groups.
TEST_F(Type10Reader, EdgeCases) {
  // content goes inside the record element; value is the exact text the row must read.
  struct Case {
    std::string content;
    int row;
    std::string value;
  };
  // The shape "1" and quantity "3" are written whatever vertices follow, so row 15 starts with "1,
  // 3, " even with none.
  auto boundary = [](const std::string& vertices) {
    return face(element("biom:FaceImageBoundary", element("biom:FaceImageBoundaryShapeCode", "1") +
                                                      element("biom:PositionPolygonVertexQuantity", "3") + vertices));
  };
  // A coordinate given empty is left out of its vertex, and each vertex is followed by an XML
  // comment, so the cases show a comment between vertices is not read as a value.
  auto vertex = [](const std::string& x, const std::string& y) {
    std::string content;
    if (!x.empty()) content += element("biom:PositionHorizontalCoordinateValue", x);
    if (!y.empty()) content += element("biom:PositionVerticalCoordinateValue", y);
    return element("biom:PositionPolygonVertex", content) + "<!-- next -->";
  };
  // Wraps the colour elements in the colour detail under the description detail, row 43's anchor.
  auto colours = [](const std::string& content) {
    return face(element("biom:PhysicalFeatureDescriptionDetail", element("biom:PhysicalFeatureColorDetail", content)));
  };
  // Wraps content in the cheiloscopic information, the anchor row 49 reads from.
  auto lips = [](const std::string& content) { return face(element("biom:CheiloscopicImageInformation", content)); };
  // With no image, rows 6 and 7 read "0", record-scope groups keep their separators (row 14 gives
  // five empty parts) and image-scope rows read "". Of alternatives the first present wins: the
  // description text beats two codes in row 26. A single-value part takes only the first of
  // repeated elements, so row 48 keeps A1 and drops A2. Row 49 always writes its four dimensions,
  // so a code list holding only loose text gives ", , , ".
  const Case cases[] = {
      // No image element.
      {"", 6, "0"},
      {"", 7, "0"},
      {"", 14, ", , , , "},
      {"", 15, ", , "},
      {"", 18, ", , "},
      {"", 902, ", , , "},
      {"", 995, ", "},
      {"", 997, ", "},
      {"", 23, ""},
      {"", 24, ""},
      {"", 42, ""},
      {"", 49, ""},
      {"", 903, ""},
      {"", 904, ""},
      {"", 998, ""},
      // An image element without capture detail: GEO is written, MMS is not.
      {face(""), 998, ", , , , , , , , , , , , , , "},
      {face(""), 904, ""},
      {face(""), 23, ", "},
      {face(""), 24, ", , "},
      {face(""), 42, ""},
      // The face image is read, not the SMT image beside it; alone, the SMT image is.
      {face(element("biom:ImageCommentText", "face")) +
           element("biom:PhysicalFeatureImage", element("biom:ImageCommentText", "smt")),
       38, "face"},
      {element("biom:PhysicalFeatureImage", element("biom:ImageCommentText", "smt")), 38, "smt"},
      // Lists gather every element of their name, whatever stands between them.
      {face(element("biom:FaceImageLightingArtifactsCode", "1") + element("biom:FaceImageSubjectPoseCode", "F") +
            element("biom:FaceImageLightingArtifactsCode", "3")),
       19, "1, 3"},
      {face(element("biom:FaceImageLightingArtifactsCode", "1") + element("biom:FaceImageSubjectPoseCode", "F") +
            element("biom:FaceImageLightingArtifactsCode", "3")),
       20, "F"},
      {face(element("biom:FaceImageDescriptionCode", "1") + element("biom:FaceImageDescriptionCode", "2") +
            element("biom:FaceImageDescriptionText", "glasses")),
       26, "glasses"},
      {face(element("biom:FaceImageDescriptionCode", "1") + element("biom:FaceImageDescriptionCode", "2")), 26, "1, 2"},
      // An element with items gives its items joined.
      {face(element("biom:FaceImageFeaturePoint", element("biom:FeaturePointCategoryCode", "1") +
                                                      element("biom:FeaturePointIdentification", "2.1") +
                                                      element("biom:PositionHorizontalCoordinateValue", "100") +
                                                      element("biom:PositionVerticalCoordinateValue", "200"))),
       29, "1, 2.1, 100, 200"},
      // The boundary: shape, quantity, then each vertex's coordinates after a separator.
      {boundary(vertex("10", "20") + vertex("30", "40") + vertex("50", "60")), 15, "1, 3, , 10, 20, 30, 40, 50, 60"},
      {boundary(vertex("", "20") + vertex("30", "")), 15, "1, 3, , 20, 30"},
      {boundary(""), 15, "1, 3, "},
      // Colours: the primary, then every secondary one.
      {colours(element("biom:PhysicalFeaturePrimaryColorCode", "RED") +
               element("biom:PhysicalFeatureSecondaryColorCode", "BLU") +
               element("biom:PhysicalFeatureSecondaryColorCode", "GRN")),
       43, "RED, BLU, GRN"},
      {colours(element("biom:PhysicalFeatureSecondaryColorCode", "BLU") +
               element("biom:PhysicalFeatureSecondaryColorCode", "GRN")),
       43, ", BLU, GRN"},
      {face(element("biom:PhysicalFeatureDescriptionDetail", element("biom:PhysicalFeatureClassCode", "C"))), 42,
       ", C, , "},
      // Patterned injury: the code and the description, each when present.
      {face(element("biom:PatternedInjuryDetail", element("biom:PatternedInjuryDescriptiveText", "bite"))), 48,
       ", bite"},
      {face(element("biom:PatternedInjuryDetail",
                    element("biom:PatternedInjuryADAReferenceCodeList",
                            element("biom:PatternedInjuryADAReferenceCodeText", "A1") +
                                element("biom:PatternedInjuryADAReferenceCodeText", "A2")))),
       48, "A1"},
      // Lip prints: the four dimensions keep their places, the rest only when present.
      {lips(element("biom:LipPrintHeight", "5") +
            element("biom:UpperLipCharacterizationCodeList", element("biom:LipCharacterizationCode", "U1") +
                                                                 element("biom:LipCharacterizationCode", "U2")) +
            element("biom:LipPrintMediumText", "paper")),
       49, ", 5, , , U1, U2, paper"},
      {lips(element("biom:UpperLipCharacterizationCodeList", "loose text")), 49, ", , , "},
      // Text forms of the record items.
      {element("biom:Type2CrossReferenceIdentification", "5"), 992, "5"},
      {element("biom:ImageHashValue", "h") + face(""), 996, "h"},
  };
  // SCOPED_TRACE adds the case's content to any failure message, since all cases share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Each case loads a fresh document, so no value carries over from the case before.
    ASSERT_EQ(load_xml(document(c.content)), 1);
    EXPECT_EQ(field(c.row), c.value) << "row " << c.row;
  }
  // Without an image element there is no payload; nor without its payload element.
  for (const std::string& content : {std::string(), face(element("biom:ImageCommentText", "x"))}) {
    ASSERT_EQ(load_xml(document(content)), 1);
    // Without an image element, or with one but no nc:BinaryBase64Object, the record has a null
    // payload of size 0.
    EXPECT_EQ(record().binary_data, nullptr);
    EXPECT_EQ(record().binary_data_size, 0);
  }
  // The payload is the face image's, not the SMT image's.
  ASSERT_EQ(load_xml(document(face(element("nc:BinaryBase64Object", "YWJj")) +
                              element("biom:PhysicalFeatureImage", element("nc:BinaryBase64Object", "eHl6")))),
            1);
  // With both images present the payload is the face image's; the SMT image's Base64 object is not
  // read.
  EXPECT_EQ(test::record_payload(10, 1), "abc");
}

// Loads 710 user-defined fields followed by an annotation to find where the user-defined rows end.
TEST_F(Type10Reader, UserDefinedFieldsStopAtTheirLastRow) {
  std::string many;
  // Each value is its own index, so the row it lands in shows how far the reader went.
  for (int i = 0; i < 710; ++i) many += element("itl:UserDefinedFields", std::to_string(i));
  ASSERT_EQ(load_xml(document(many + element("biom:ProcessAnnotation", element("biom:ProcessName", "n")))), 1);
  // The fields fill rows from 200: row 200 takes "0" and row 900 takes "700" (900 - 200); row 901
  // stays empty, so the last nine values, 701 to 709, are not read into any row.
  EXPECT_EQ(field(200), "0");
  EXPECT_EQ(field(900), "700");
  EXPECT_EQ(field(901), "");
  // The annotation after the surplus fields is still read; the process name is the second of its
  // four parts.
  EXPECT_EQ(field(902), ", n, , ");
}

// Refresh walks rebuild the composed rows from the element being read and
// keep the members whose elements have gone.
TEST_F(Type10Reader, RefreshWalks) {
  // Loads the full record, walks the loaded package three more times, then edits the tree in place
  // and refreshes.
  ASSERT_EQ(load_xml(document(full_record())), 1);
  const RecordObject* first = &record();
  // LoadRecordsFromXML walks the package already loaded; afterwards record() must be the same
  // object and rows 15 and 43 unchanged, so repeated walks neither rebuild the object nor append
  // to composed rows.
  for (int walk = 0; walk < 3; ++walk) LoadRecordsFromXML();
  EXPECT_EQ(&record(), first);
  EXPECT_EQ(field(15), "shape, 2, , x1, y1, x2, y2");
  EXPECT_EQ(field(43), "col1, col2");
  // The face image inside the package tree kept in state(); edits made here are what the refresh
  // reads.
  pugi::xml_node image = state().xml_package_document->document_element().child(kType10Element).child("biom:FaceImage");
  image.remove_child("biom:FaceImageBoundingSquare");
  image.remove_child("biom:ImageCompressionAlgorithmText");
  image.remove_child("biom:ImageHorizontalLineLengthPixelQuantity");
  // pugixml's remove_child by name removes only the first child with that name, so laf1 goes and
  // laf2 stays, which is why row 19 reads "laf2" below.
  image.remove_child("biom:FaceImageLightingArtifactsCode");
  image.remove_child("biom:ImageCaptureDetail");
  image.remove_child("nc:BinaryBase64Object");
  // A refresh reads the element anew: what went is gone from the record.
  EXPECT_EQ(test::refresh_differences(10), "");
  // The bounding square is gone but the image remains, so row 14 falls back to five empty parts,
  // as for an empty face.
  EXPECT_EQ(field(14), ", , , , ");
  EXPECT_EQ(field(11), "");
  // With the line length removed, row 6 and the HLL field both read "0", the same as when no image
  // exists.
  EXPECT_EQ(field(6), "0");
  EXPECT_EQ(record().text("HLL"), "0");
  EXPECT_EQ(field(19), "laf2");
  // With nc:BinaryBase64Object removed the refreshed record has an empty payload.
  EXPECT_EQ(record().binary().size(), 0u);
}

// Raw data (the other compressions are decoded in the image tests of all
// image types): three planes of HLL x VLL bytes, as in a traditional record.
TEST_F(Type10Reader, RawPayloadDecodesLikeTheTraditionalRecord) {
  // Six bytes: three planes of 2 × 1 bytes, matching HLL 2 and VLL 1 below.
  const std::string planes = "\x10\x20\x30\x40\x50\x60";
  // A traditional Type-10 record with IDC 1, HLL 2, VLL 1, CGA NONE and the planes as field 999
  // gives the reference image.
  const test::Bytes traditional = test::transaction(
      {{10, 1, test::tagged_record(10, {{2, "1"}, {6, "2"}, {7, "1"}, {11, "NONE"}, {999, planes}})}});
  // ReadNISTFromMemory takes a byte pointer and a 32-bit length; the read must report 1.
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(traditional.data()),
                               static_cast<int32_t>(traditional.size())),
            1);
  // Width 2 confirms the traditional record's HLL was taken before the XML record is loaded.
  const test::Planes expected = test::record_planes(10, 1);
  ASSERT_EQ(expected.width, 2);
  // An XML record with the same dimensions and compression; its Base64 payload carries the data
  // whose decoded planes are compared.
  ASSERT_EQ(load_xml(document(face(element("nc:BinaryBase64Object", "ECAwQFBg") +
                                   element("biom:ImageHorizontalLineLengthPixelQuantity", "2") +
                                   element("biom:ImageVerticalLineLengthPixelQuantity", "1") +
                                   element("biom:ImageCompressionAlgorithmText", "NONE")))),
            1);
  // Only the rgb planes are compared, so the two records need match in decoded pixels alone.
  EXPECT_TRUE(test::record_planes(10, 1).rgb == expected.rgb);
}

}  // namespace
}  // namespace plavex
