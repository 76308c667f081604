// The Type-14 reader of the XML encoding on the shared reader frame: rows,
// joins, groups, payloads, the image they carry, and refresh walks.
#include <gtest/gtest.h>

#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "codec/wsq_bridge.h"
#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"
#include "support/xml_package.h"
#include "platform/base64.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::finger_image;
using test::load_xml;
using test::simple_transaction;
using test::type14_element;
using test::type1_element;
using test::xml_package;

// Loads XML packages that hold a Type-1 element and Type-14 elements, then checks the results
// through the library's public read functions: text rows, joined and grouped values, the decoded
// payload and image, record order, and refresh walks. The fixture sets error report mode 0 before
// each test. Its load builds a package with one Type-14 record of IDC 1 around given content and
// asserts that load_xml returned 1, and each new load replaces the previous package. field reads a
// row as text and turns a null result into "<null>", so an absent row can be told from an empty
// one. Refresh walks edit the parsed document kept in state() and call LoadRecordsFromXML again to
// reread it into the same objects.
std::string field(int idc, int number) {
  const char* value = ReadRecordTxtField(14, idc, number, nullptr);
  return value ? std::string(value) : "<null>";
}

// Passes the index straight to record_at for type 14; these tests use 0 for the only or first
// record.
RecordObject& record(int index) { return record_at(14, index); }

// The Type-1 content summary lists one type-14 entry with IDC 1, so the package declares the
// single record that load puts in it.
std::string with_type1(const std::string& type14) {
  return xml_package({type1_element(simple_transaction({{"14", "1"}})), type14});
}

class Type14Reader : public ::testing::Test {
 protected:
  // Every test starts in error report mode 0, whatever an earlier test set.
  void SetUp() override { SetPlavexErrorReportMode(0); }
  // Loads one Type-14 record with IDC 1 and `content` below its element.
  void load(const std::string& content) { ASSERT_EQ(load_xml(with_type1(type14_element("1", content))), 1); }
};

// With an empty record element only rows 1 and 2 carry values; grouped rows give just their
// separators, and plain rows read as empty, not null.
TEST_F(Type14Reader, RecordWithHeaderOnly) {
  load("");
  EXPECT_EQ(field(1, 1), "14");
  EXPECT_EQ(field(1, 2), "1");
  // Row 902 has four parts, so four empty parts joined by ", " give three separators; rows 995 and
  // 997 have two parts, and row 46 has three.
  EXPECT_EQ(field(1, 902), ", , , ");
  EXPECT_EQ(field(1, 995), ", ");
  EXPECT_EQ(field(1, 997), ", ");
  EXPECT_EQ(field(1, 46), ", , ");
  // Rows with one part and no element read as "", never "<null>".
  for (int row : {3, 4, 5, 6, 7, 11, 13, 20, 25, 31, 47, 901, 903, 904, 993, 998}) EXPECT_EQ(field(1, row), "") << row;
  // Without an image element the named texts HLL and VLL stay "0".
  EXPECT_EQ(record(0).text("HLL"), "0");
  EXPECT_EQ(record(0).text("VLL"), "0");
  // No payload element: no buffer on the object, a null field pointer and size 0 from the public
  // functions.
  EXPECT_EQ(record(0).binary_data, nullptr);
  EXPECT_EQ(ReadRecordBinaryField(14, 1), nullptr);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 1), 0);
  // Code and Description of every row, reserved ones included.
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(14, 1, 1)), "RCC");
  EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(14, 1, 1, nullptr)), "Record header");
  // A reserved row has no code, so its name is its number as text.
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(14, 1, 19)), "19");
  EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(14, 1, 19, nullptr)), "Reserved for future definition");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(14, 1, 998)), "GEO");
  // An XML load leaves record_length at 0.
  EXPECT_EQ(record(0).record_length, 0);
}

TEST_F(Type14Reader, ARecordWithoutIdcElementHasAnEmptyIdc) {
  // type14_element is given "-" where an IDC would go; the record element then has no IDC element.
  ASSERT_EQ(load_xml(with_type1(type14_element("-", ""))), 1);
  EXPECT_EQ(record(0).IDC, "");
  // The empty IDC is reported as -1.
  EXPECT_EQ(ReadIDCofRecord(14, 1), -1);
  // An IDC that is not a number is found under 1.
  EXPECT_EQ(field(1, 1), "14");
}

// Each case: the content of the record element, a row, and its value.
struct RowCase {
  std::string content;
  int row;
  std::string value;
};

TEST_F(Type14Reader, JoinsAndGroups) {
  // A major-case print with only its code gives an empty finger position followed by the code, so
  // row 14 reads ", EJI".
  const std::string major_case_code_only = finger_image(
      "      <biom:FingerprintImageMajorCasePrint><biom:MajorCasePrintCode>EJI</biom:MajorCasePrintCode>"
      "</biom:FingerprintImageMajorCasePrint>\n");
  // Opens a polygon for finger position 2 that declares 3 vertices; the vertices and the closing
  // tag are added per case.
  const std::string polygon_start =
      "      <biom:FingerprintImageSegmentPositionPolygon>\n"
      "        <biom:FingerPositionCode>2</biom:FingerPositionCode>\n"
      "        <biom:PositionPolygonVertexQuantity>3</biom:PositionPolygonVertexQuantity>\n";
  // Leaves out a coordinate whose text is empty and puts a comment after each vertex. Row 25 lists
  // position, quantity, all horizontal values, then all vertical ones: vertices (10,20), (30,40),
  // (50,60) give "2, 3, 10, 30, 50, 20, 40, 60". A vertex without its horizontal value keeps an
  // empty slot in the horizontal list: ("",20), (30,40) give "2, 3, , 30, 20, 40".
  auto vertex = [](const std::string& x, const std::string& y) {
    std::string v = "        <biom:PositionPolygonVertex>";
    if (!x.empty()) v += "<biom:PositionHorizontalCoordinateValue>" + x + "</biom:PositionHorizontalCoordinateValue>";
    if (!y.empty()) v += "<biom:PositionVerticalCoordinateValue>" + y + "</biom:PositionVerticalCoordinateValue>";
    return v + "</biom:PositionPolygonVertex>\n        <!-- next -->\n";
  };
  const std::string polygon_end = "      </biom:FingerprintImageSegmentPositionPolygon>\n";
  // Two quality entries; row 24 takes only the first, giving "1, 80".
  const std::string quality = "<biom:FingerprintImageQuality><biom:FingerPositionCode>1</biom:FingerPositionCode>"
                              "<biom:QualityValue>80</biom:QualityValue></biom:FingerprintImageQuality>"
                              "<biom:FingerprintImageQuality><biom:FingerPositionCode>2</biom:FingerPositionCode>"
                              "<biom:QualityValue>20</biom:QualityValue></biom:FingerprintImageQuality>";
  // Wraps the given text in ImageCaptureDetail and CaptureLocation inside an image element, which
  // is where row 998 reads its place.
  auto location = [](const std::string& inner) {
    return finger_image("<biom:ImageCaptureDetail><biom:CaptureLocation>" + inner +
                        "</biom:CaptureLocation></biom:ImageCaptureDetail>");
  };
  // Only the opening tag; each case closes it after its own children.
  const std::string coordinate = "<biom:LocationTwoDimensionalGeographicCoordinate>";
  // Row 998 has fifteen parts, so an image without capture detail gives fourteen separators. The
  // datum name fills the ninth part, and when a datum code is also present the code is used
  // instead. A UTM coordinate fills parts ten to twelve. A repeated annotation or finger position
  // element gives only the first one's values. Value children inside one element are joined with
  // ", ". Element names must match exactly, prefix and case included.
  const RowCase cases[] = {
      // Image element without capture detail: GEO is written, MMS is not.
      {finger_image(""), 998, ", , , , , , , , , , , , , , "},
      {finger_image(""), 904, ""},
      {finger_image("<biom:ImageCaptureDetail/>"), 904, ", , "},
      {major_case_code_only, 14, ", EJI"},
      {finger_image(polygon_start + vertex("10", "20") + vertex("30", "40") + vertex("50", "60") + polygon_end), 25,
       "2, 3, 10, 30, 50, 20, 40, 60"},
      {finger_image(polygon_start + polygon_end), 25, "2, 3, , "},
      {finger_image(polygon_start + vertex("", "20") + vertex("30", "40") + polygon_end), 25, "2, 3, , 30, 20, 40"},
      {finger_image("<biom:FingerprintImageSegmentPositionPolygon/>"), 25, ", , "},
      {finger_image(quality), 24, "1, 80"},
      // The image condition below the record element or below the image
      // element (as the XML editor writes it); the record element's wins.
      {finger_image("<biom:SubjectExistentialDetails><biom:SubjectExistentialStatusCode>X"
                    "</biom:SubjectExistentialStatusCode></biom:SubjectExistentialDetails>"),
       46, "X, , "},
      {"<biom:SubjectExistentialDetails><biom:SubjectBodyStatusCode>B</biom:SubjectBodyStatusCode>"
       "</biom:SubjectExistentialDetails>",
       46, ", B, "},
      {"<biom:SubjectExistentialDetails><biom:SubjectBodyStatusCode>B</biom:SubjectBodyStatusCode>"
       "</biom:SubjectExistentialDetails>" +
           finger_image("<biom:SubjectExistentialDetails><biom:SubjectBodyClassCode>C</biom:SubjectBodyClassCode>"
                        "</biom:SubjectExistentialDetails>"),
       46, ", B, "},
      {finger_image("") + "<biom:SubjectExistentialDetails><biom:SubjectBodyStatusCode>B</biom:SubjectBodyStatusCode>"
                          "</biom:SubjectExistentialDetails>",
       46, ", B, "},
      {"<biom:ProcessAnnotation><biom:ProcessName>name</biom:ProcessName></biom:ProcessAnnotation>", 902,
       ", name, , "},
      {"<biom:ProcessAnnotation><biom:ProcessName>first</biom:ProcessName></biom:ProcessAnnotation>"
       "<biom:ProcessAnnotation><biom:ProcessName>second</biom:ProcessName></biom:ProcessAnnotation>",
       902, ", first, , "},
      {"<biom:AssociatedContext><biom:ImageSegmentIdentification><nc:IdentificationID>7</nc:IdentificationID>"
       "</biom:ImageSegmentIdentification></biom:AssociatedContext>",
       995, ", 7"},
      {location(coordinate + "<biom:GeodeticDatumCoordinateSystemName>WGS 84</biom:GeodeticDatumCoordinateSystemName>"
                             "</biom:LocationTwoDimensionalGeographicCoordinate>"),
       998, ", , , , , , , , WGS 84, , , , , , "},
      {location(coordinate + "<biom:GeodeticDatumCoordinateSystemName>WGS 84</biom:GeodeticDatumCoordinateSystemName>"
                             "<biom:GeodeticDatumCoordinateSystemCode>WGS84</biom:GeodeticDatumCoordinateSystemCode>"
                             "</biom:LocationTwoDimensionalGeographicCoordinate>"),
       998, ", , , , , , , , WGS84, , , , , , "},
      {location("<nc:LocationUTMCoordinate><nc:UTMGridZoneID>32T</nc:UTMGridZoneID>"
                "<nc:UTMEastingValue>500</nc:UTMEastingValue><nc:UTMNorthingValue>600</nc:UTMNorthingValue>"
                "</nc:LocationUTMCoordinate>"),
       998, ", , , , , , , , , 32T, 500, 600, , , "},
      // Texts as written: blanks kept, comments left out, items of an element joined.
      {finger_image("<biom:ImageCommentText>  two  words </biom:ImageCommentText>"), 20, "  two  words "},
      {finger_image("<biom:ImageCommentText> </biom:ImageCommentText>"), 20, " "},
      {finger_image("<biom:ImageCommentText>ab<!-- c -->cd</biom:ImageCommentText>"), 20, "abcd"},
      {finger_image("<biom:ImageCommentText><![CDATA[<raw> & text]]></biom:ImageCommentText>"), 20, "<raw> & text"},
      {finger_image("<biom:ImageCommentText>a &amp; b &lt; &#233;</biom:ImageCommentText>"), 20, "a & b < \xC3\xA9"},
      {finger_image("<biom:FingerPositionCode>\n  <biom:Value>2</biom:Value>\n  <biom:Value>3</biom:Value>\n"
                    "</biom:FingerPositionCode>"),
       13, "2, 3"},
      {finger_image("<biom:FingerPositionCode>2</biom:FingerPositionCode><biom:FingerPositionCode>3"
                    "</biom:FingerPositionCode>"),
       13, "2"},
      // Names are compared as written, prefix included.
      {finger_image("<biom:fingerPositionCode>2</biom:fingerPositionCode>"), 13, ""},
      {finger_image("<FingerPositionCode>2</FingerPositionCode>"), 13, ""},
  };
  // The trace shows which content failed, since every case reads row 1 of a fresh one-record
  // package.
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.content);
    load(c.content);
    EXPECT_EQ(field(1, c.row), c.value) << "row " << c.row;
  }
}

// Fills every row once with a distinct value, so a row that reads the wrong element shows a value
// that belongs to another row.
TEST_F(Type14Reader, EveryRowReadsItsOwnElement) {
  // Capture detail feeds rows 4, 5, 16, 17, 26, 30, 47, 903, 904, 993 and 998. Its densities
  // 500/501 differ from the image's 500/502, so rows 16/17 can be told from rows 9/10.
  const std::string capture =
      "      <biom:ImageCaptureDetail>\n"
      "        <biom:CaptureOrganization>\n"
      "          <nc:OrganizationIdentification><nc:IdentificationID>SRC1</nc:IdentificationID></nc:OrganizationIdentification>\n"
      "          <nc:OrganizationUnitName>Unit</nc:OrganizationUnitName>\n"
      "          <nc:OrganizationName>Agency</nc:OrganizationName>\n"
      "        </biom:CaptureOrganization>\n"
      "        <biom:CaptureDate><nc:Date>2024-03-01</nc:Date></biom:CaptureDate>\n"
      "        <biom:CaptureHorizontalPixelDensityValue>500</biom:CaptureHorizontalPixelDensityValue>\n"
      "        <biom:CaptureVerticalPixelDensityValue>501</biom:CaptureVerticalPixelDensityValue>\n"
      "        <biom:CaptureIdentification><nc:IdentificationID>SCF1</nc:IdentificationID></biom:CaptureIdentification>\n"
      "        <biom:CaptureDeviceMonitoringModeCode>ASSISTED</biom:CaptureDeviceMonitoringModeCode>\n"
      "        <biom:CaptureDeviceIdentification><nc:IdentificationID>DEV</nc:IdentificationID></biom:CaptureDeviceIdentification>\n"
      "        <biom:CaptureDeviceMakeText>Make</biom:CaptureDeviceMakeText>\n"
      "        <biom:CaptureDeviceModelText>Model</biom:CaptureDeviceModelText>\n"
      "        <biom:CaptureDeviceSerialNumberText>SN</biom:CaptureDeviceSerialNumberText>\n"
      "        <biom:CaptureUTCDateTime><nc:DateTime>2024-03-01T00:00:00Z</nc:DateTime></biom:CaptureUTCDateTime>\n"
      "        <biom:CaptureLocation>\n"
      "          <nc:LocationDescriptionText>Lab</nc:LocationDescriptionText>\n"
      "          <nc:LocationGeographicElevation><nc:MeasurePointValue>12</nc:MeasurePointValue></nc:LocationGeographicElevation>\n"
      "          <biom:LocationTwoDimensionalGeographicCoordinate>\n"
      "            <nc:GeographicCoordinateLatitude><nc:LatitudeDegreeValue>1</nc:LatitudeDegreeValue>"
      "<nc:LatitudeMinuteValue>2</nc:LatitudeMinuteValue><nc:LatitudeSecondValue>3</nc:LatitudeSecondValue></nc:GeographicCoordinateLatitude>\n"
      "            <nc:GeographicCoordinateLongitude><nc:LongitudeDegreeValue>4</nc:LongitudeDegreeValue>"
      "<nc:LongitudeMinuteValue>5</nc:LongitudeMinuteValue><nc:LongitudeSecondValue>6</nc:LongitudeSecondValue></nc:GeographicCoordinateLongitude>\n"
      "            <biom:GeodeticDatumCoordinateSystemCode>WGS84</biom:GeodeticDatumCoordinateSystemCode>\n"
      "          </biom:LocationTwoDimensionalGeographicCoordinate>\n"
      "          <biom:LocationAlternateGeographicSystemValue><biom:GeographicLocationSystemName>SYS</biom:GeographicLocationSystemName>"
      "<biom:GeographicLocationText>VAL</biom:GeographicLocationText></biom:LocationAlternateGeographicSystemValue>\n"
      "        </biom:CaptureLocation>\n"
      "      </biom:ImageCaptureDetail>\n";
  // Builds an element that starts with the finger position given as first, followed by the rest;
  // rows 18 and 21 to 24 list that position first.
  auto square = [](const std::string& element, const std::string& first, const std::string& rest) {
    return "      <" + element + "><biom:FingerPositionCode>" + first + "</biom:FingerPositionCode>" + rest + "</" +
           element + ">\n";
  };
  // Used in both the segmentation quality and the image quality elements, so rows 23 and 24 differ
  // only in their finger positions, 10 and 11.
  const std::string quality_parts =
      "<biom:QualityValue>90</biom:QualityValue>"
      "<biom:QualityAlgorithmVendorIdentification><nc:IdentificationID>V</nc:IdentificationID></biom:QualityAlgorithmVendorIdentification>"
      "<biom:QualityAlgorithmProductIdentification><nc:IdentificationID>P</nc:IdentificationID></biom:QualityAlgorithmProductIdentification>";
  // The payload holds 3 bytes and the image is 3 by 1 pixels at 8 bits with compression NONE, so
  // the bytes can be read as pixels directly. The image's own finger position 13 goes to row 13,
  // and the major-case print's 19 goes to row 14.
  const std::string image = finger_image(
      "      <biom:FrictionRidgeCaptureTechnology>4</biom:FrictionRidgeCaptureTechnology>\n"
      "      <nc:BinaryBase64Object>AAEC</nc:BinaryBase64Object>\n" + capture +
      "      <biom:FingerprintImageImpressionCaptureCategoryCode>0</biom:FingerprintImageImpressionCaptureCategoryCode>\n"
      "      <biom:ImageHorizontalLineLengthPixelQuantity>3</biom:ImageHorizontalLineLengthPixelQuantity>\n"
      "      <biom:ImageVerticalLineLengthPixelQuantity>1</biom:ImageVerticalLineLengthPixelQuantity>\n"
      "      <biom:ImageScaleUnitsCode>1</biom:ImageScaleUnitsCode>\n"
      "      <biom:ImageHorizontalPixelDensityValue>500</biom:ImageHorizontalPixelDensityValue>\n"
      "      <biom:ImageVerticalPixelDensityValue>502</biom:ImageVerticalPixelDensityValue>\n"
      "      <biom:ImageCompressionAlgorithmText>NONE</biom:ImageCompressionAlgorithmText>\n"
      "      <biom:ImageBitsPerPixelQuantity>8</biom:ImageBitsPerPixelQuantity>\n"
      "      <biom:FingerPositionCode>13</biom:FingerPositionCode>\n"
      "      <biom:ImageCommentText>note</biom:ImageCommentText>\n"
      "      <biom:FingerprintImageMajorCasePrint><biom:FingerPositionCode>19</biom:FingerPositionCode>"
      "<biom:MajorCasePrintCode>FV1</biom:MajorCasePrintCode>"
      "<biom:MajorCasePrintSegmentOffset><biom:SegmentFingerViewCode>FV1</biom:SegmentFingerViewCode>"
      "<biom:SegmentLocationCode>DST</biom:SegmentLocationCode>"
      "<biom:SegmentLeftHorizontalCoordinateValue>1</biom:SegmentLeftHorizontalCoordinateValue>"
      "<biom:SegmentRightHorizontalCoordinateValue>2</biom:SegmentRightHorizontalCoordinateValue>"
      "<biom:SegmentTopVerticalCoordinateValue>3</biom:SegmentTopVerticalCoordinateValue>"
      "<biom:SegmentBottomVerticalCoordinateValue>4</biom:SegmentBottomVerticalCoordinateValue>"
      "</biom:MajorCasePrintSegmentOffset></biom:FingerprintImageMajorCasePrint>\n" +
      square("biom:FingerprintImageFingerMissing", "7", "<biom:FingerMissingCode>XX</biom:FingerMissingCode>") +
      square("biom:FingerprintImageSegmentPositionSquare", "8",
             "<biom:SegmentLeftHorizontalCoordinateValue>11</biom:SegmentLeftHorizontalCoordinateValue>"
             "<biom:SegmentRightHorizontalCoordinateValue>12</biom:SegmentRightHorizontalCoordinateValue>"
             "<biom:SegmentTopVerticalCoordinateValue>13</biom:SegmentTopVerticalCoordinateValue>"
             "<biom:SegmentBottomVerticalCoordinateValue>14</biom:SegmentBottomVerticalCoordinateValue>") +
      square("biom:FingerprintImageNISTQuality", "9", "<biom:NISTQualityMeasure>3</biom:NISTQualityMeasure>") +
      square("biom:FingerprintImageSegmentationQuality", "10", quality_parts) +
      square("biom:FingerprintImageQuality", "11", quality_parts) +
      "      <biom:FingerprintImageStitchedIndicator>false</biom:FingerprintImageStitchedIndicator>\n"
      "      <biom:FingerprintImageAcquisitionProfileCode>20</biom:FingerprintImageAcquisitionProfileCode>\n");
  // These children sit directly under the record element and feed rows 200, 902, 994, 995, 996,
  // 997 and 46; the image element sits among them.
  const std::string record_children =
      "    <itl:UserDefinedFields>user</itl:UserDefinedFields>\n"
      "    <biom:ProcessAnnotation>\n"
      "      <biom:ProcessUTCDate><nc:DateTime>2024-03-02T00:00:00Z</nc:DateTime></biom:ProcessUTCDate>\n"
      "      <biom:ProcessName>proc</biom:ProcessName><biom:ProcessOwnerText>owner</biom:ProcessOwnerText>\n"
      "      <biom:ProcessDescriptionText>desc</biom:ProcessDescriptionText>\n"
      "    </biom:ProcessAnnotation>\n"
      "    <biom:SourceExternalFileReferenceText>file.wsq</biom:SourceExternalFileReferenceText>\n"
      "    <biom:AssociatedContext><biom:ContextIdentification><nc:IdentificationID>C1</nc:IdentificationID>"
      "</biom:ContextIdentification><biom:ImageSegmentIdentification><nc:IdentificationID>S1</nc:IdentificationID>"
      "</biom:ImageSegmentIdentification></biom:AssociatedContext>\n"
      "    <biom:ImageHashValue>abcdef</biom:ImageHashValue>\n"
      "    <biom:SourceRepresentation><biom:SourceIdentification><nc:IdentificationID>R1</nc:IdentificationID>"
      "</biom:SourceIdentification><biom:ImageSegmentIdentification><nc:IdentificationID>R2</nc:IdentificationID>"
      "</biom:ImageSegmentIdentification></biom:SourceRepresentation>\n" +
      image +
      "    <biom:SubjectExistentialDetails><biom:SubjectExistentialStatusCode>1</biom:SubjectExistentialStatusCode>"
      "<biom:SubjectBodyStatusCode>2</biom:SubjectBodyStatusCode><biom:SubjectBodyClassCode>3</biom:SubjectBodyClassCode>"
      "</biom:SubjectExistentialDetails>\n";
  load(record_children);
  // Row 3 comes from the impression capture category, rows 6 to 8 from line lengths and scale
  // units, and row 901 from the capture technology. Row 998 joins time, latitude and longitude in
  // degrees, minutes and seconds, elevation, datum code, three empty parts, then description,
  // system name and value.
  const std::pair<int, std::string> rows[] = {
      {1, "14"}, {2, "1"}, {3, "0"}, {4, "SRC1"}, {5, "2024-03-01"}, {6, "3"}, {7, "1"}, {8, "1"}, {9, "500"},
      {10, "502"}, {11, "NONE"}, {12, "8"}, {13, "13"}, {14, "19, FV1"}, {15, "FV1, DST, 1, 2, 3, 4"},
      {16, "500"}, {17, "501"}, {18, "7, XX"}, {20, "note"}, {21, "8, 11, 12, 13, 14"}, {22, "9, 3"},
      {23, "10, 90, V, P"}, {24, "11, 90, V, P"}, {26, "SCF1"}, {27, "false"}, {30, "ASSISTED"}, {31, "20"},
      {46, "1, 2, 3"}, {47, "Unit"}, {200, "user"}, {901, "4"},
      {902, "2024-03-02T00:00:00Z, proc, owner, desc"}, {903, "DEV"}, {904, "Make, Model, SN"}, {993, "Agency"},
      {994, "file.wsq"}, {995, "C1, S1"}, {996, "abcdef"}, {997, "R1, R2"},
      {998, "2024-03-01T00:00:00Z, 1, 2, 3, 4, 5, 6, 12, WGS84, , , , Lab, SYS, VAL"}};
  for (const auto& [row, value] : rows) EXPECT_EQ(field(1, row), value) << "row " << row;
  // Row 19 is reserved and no element feeds it.
  EXPECT_EQ(field(1, 19), "");
  const RecordObject& r = record(0);
  // The record object's named texts hold the same values as rows 6 to 11.
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"HLL", "3"}, {"VLL", "1"}, {"SLC", "1"},
                                    {"THPS", "500"}, {"TVPS", "502"}, {"CGA", "NONE"}})
    EXPECT_EQ(r.text(name), value) << name;
  // "AAEC" decodes to the three bytes 0, 1, 2.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(14, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(14, 1), "\x00\x01\x02", 3), 0);
  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  // With compression NONE the payload bytes are the pixels, so the third pixel is the third byte,
  // 2.
  ASSERT_EQ(CreateImageFromRecordBinaryField(14, 1, &width, &height, &pixels), 1);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(pixels[2], 2);
}

// User-defined fields start at row 200 and take one row per element, in document order.
TEST_F(Type14Reader, UserDefinedFieldsFillConsecutiveRows) {
  std::string three;
  for (const char* value : {"a", "b", "c"}) three += "    <itl:UserDefinedFields>" + std::string(value) + "</itl:UserDefinedFields>\n";
  load(three);
  EXPECT_EQ(field(1, 200), "a");
  EXPECT_EQ(field(1, 201), "b");
  EXPECT_EQ(field(1, 202), "c");
  // Comments and other elements between them take no row.
  load("    <itl:UserDefinedFields>a</itl:UserDefinedFields>\n    <!-- between -->\n"
       "    <biom:ImageHashValue>h</biom:ImageHashValue>\n"
       "    <itl:UserDefinedFields>b</itl:UserDefinedFields>\n");
  EXPECT_EQ(field(1, 200), "a");
  EXPECT_EQ(field(1, 201), "b");
  EXPECT_EQ(field(1, 202), "");
  // More than the user-defined rows hold stop at the last of them.
  std::string many;
  // Rows 200 to 900 are 701 rows, so values 0 to 700 are kept, 700 lands on row 900, and 701 to
  // 799 get no row. Row 901 still reads the image element that follows.
  for (int i = 0; i < 800; ++i) many += "<itl:UserDefinedFields>" + std::to_string(i) + "</itl:UserDefinedFields>";
  load(many + finger_image("<biom:FrictionRidgeCaptureTechnology>2</biom:FrictionRidgeCaptureTechnology>"));
  EXPECT_EQ(field(1, 900), "700");
  EXPECT_EQ(field(1, 901), "2");
  EXPECT_EQ(field(1, 902), ", , , ");
}

TEST_F(Type14Reader, Payloads) {
  // Calls binary() on the object before reading binary_data and binary_data_size.
  auto loaded = [&](const std::string& element) {
    load(finger_image(element));
    record(0).binary();
    return std::pair(record(0).binary_data, record(0).binary_data_size);
  };
  // Without a payload element there is no buffer.
  EXPECT_EQ(loaded("").first, nullptr);
  // An empty payload element still gives a buffer, of size 0.
  auto [empty, empty_size] = loaded("<nc:BinaryBase64Object></nc:BinaryBase64Object>");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty_size, 0);
  EXPECT_EQ(empty[0], 0);  // the spare byte
  // Base64 text without padding decodes ("QUI" gives "AB"). Line breaks and blanks are skipped,
  // and CDATA and text split by a comment are read as one text.
  const std::pair<std::string, std::string> texts[] = {
      {"YWJj", "abc"}, {"QUI", "AB"}, {"QUI\n", "AB"}, {"\n  YW\n  Jj\n  ", "abc"},
      {"<![CDATA[YWJj]]>", "abc"}, {"YW<!-- split -->Jj", "abc"}};
  for (const auto& [text, bytes] : texts) {
    auto [data, size] = loaded("<nc:BinaryBase64Object>" + text + "</nc:BinaryBase64Object>");
    ASSERT_NE(data, nullptr) << text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes) << text;
    // Each buffer holds one zero byte after its last byte.
    EXPECT_EQ(data[size], 0);
  }
}

TEST_F(Type14Reader, WsqPayloadDecodesToThePixelsOfTheFile) {
  const test::Bytes wsq = test::read_file(test::testdata("wsq/ref075/a001.wsq"));
  ASSERT_FALSE(wsq.empty());
  const auto* bytes = reinterpret_cast<const uint8_t*>(wsq.data());
  unsigned char* expected = nullptr;
  int width = 0, height = 0, ppi = 0;
  char* comment = nullptr;
  // Decodes the file directly to get the grey pixels the record's image is compared with.
  ASSERT_EQ(decode_wsq_image(bytes, static_cast<int>(wsq.size()), &expected, &width, &height, &ppi, &comment), 1);
  const std::vector<uint8_t> expected_pixels(expected, expected + static_cast<size_t>(width) * height);

  // Base64 with lines of 76 characters, placed between a line break and indentation, so the reader
  // must skip whitespace inside the text.
  const std::string base64 = encode_base64({bytes, wsq.size()}, 76);
  load(finger_image("      <nc:BinaryBase64Object>\n" + base64 + "\n      </nc:BinaryBase64Object>\n"
                    "      <biom:ImageHorizontalLineLengthPixelQuantity>" + std::to_string(width) +
                    "</biom:ImageHorizontalLineLengthPixelQuantity>\n"
                    "      <biom:ImageVerticalLineLengthPixelQuantity>" + std::to_string(height) +
                    "</biom:ImageVerticalLineLengthPixelQuantity>\n"
                    "      <biom:ImageCompressionAlgorithmText>WSQ20</biom:ImageCompressionAlgorithmText>\n"));
  // The payload keeps the compressed file's bytes; only CreateImageFromRecordBinaryField decodes
  // them.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(14, 1), static_cast<int32_t>(wsq.size()));
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(14, 1), wsq.data(), wsq.size()), 0);
  int32_t image_width = 0, image_height = 0;
  uint8_t* planes = nullptr;
  // The image comes back as three planes of width * height bytes each.
  ASSERT_EQ(CreateImageFromRecordBinaryField(14, 1, &image_width, &image_height, &planes), 1);
  ASSERT_EQ(image_width, width);
  ASSERT_EQ(image_height, height);
  const size_t plane = static_cast<size_t>(width) * height;
  // Each colour plane must equal the grey pixels of the file.
  for (int color = 0; color < 3; ++color)
    EXPECT_EQ(std::memcmp(planes + color * plane, expected_pixels.data(), plane), 0) << "plane " << color;
}

TEST_F(Type14Reader, TwoRecordsInDocumentOrder) {
  // IDCs 5 and 2 with a comment between the elements: records follow document order, not IDC
  // order.
  ASSERT_EQ(load_xml(xml_package({type1_element(simple_transaction({{"14", "5"}, {"14", "2"}})),
                                  type14_element("5", ""), "  <!-- between -->\n", type14_element("2", "")})),
            1);
  EXPECT_EQ(ReadNumberOfRecords(14), 2);
  // Both elements were read, one count each.
  EXPECT_EQ(state().of_type(14).record_read_counter, 2);
  EXPECT_EQ(ReadIDCofRecord(14, 1), 5);
  EXPECT_EQ(ReadIDCofRecord(14, 2), 2);
}

// A refresh walk rereads the document into the same objects; a walk that
// meets more or fewer elements than objects adds or removes objects.
TEST_F(Type14Reader, RefreshWalks) {
  ASSERT_EQ(load_xml(with_type1(type14_element(
                "1", "<biom:ProcessAnnotation><biom:ProcessName>n</biom:ProcessName></biom:ProcessAnnotation>" +
                         finger_image("<nc:BinaryBase64Object>YWJj</nc:BinaryBase64Object>"
                                      "<biom:FingerprintImageMajorCasePrint><biom:MajorCasePrintCode>EJI"
                                      "</biom:MajorCasePrintCode></biom:FingerprintImageMajorCasePrint>")))),
            1);
  // The address is kept to check that a refresh reuses this object rather than making a new one.
  RecordObject* first = &record(0);
  // The parsed document stays in state after load, so it can be edited and read again.
  pugi::xml_node root = state().xml_package_document->document_element();
  pugi::xml_node element = root.child("itl:PackageFingerprintImageRecord");
  // The annotation goes, and with it its row.
  element.remove_child("biom:ProcessAnnotation");
  // Removes the payload as well, so the refresh must clear the buffer and the image sizes.
  element.child("biom:FingerImpressionImage").remove_child("nc:BinaryBase64Object");
  // Rereads the edited document into the existing objects.
  LoadRecordsFromXML();
  EXPECT_EQ(&record(0), first);
  EXPECT_EQ(field(1, 902), ", , , ");
  // The major-case print was not touched, so row 14 keeps its value.
  EXPECT_EQ(field(1, 14), ", EJI");
  EXPECT_EQ(record(0).binary().size(), 0u);
  // With no payload, HLL reads "0" again.
  EXPECT_EQ(record(0).text("HLL"), "0");

  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  // The return value is not checked; only the count of decoded images that this call sets is
  // tested.
  CreateImageFromRecordBinaryField(14, 1, &width, &height, &pixels);
  EXPECT_EQ(state().of_type(14).images_decoded, 1);
  // A second element without create mode: a second object, and the type's
  // images are due again.
  root.append_copy(element).child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().set("2");
  // There are now two elements but one object, so the walk adds a second object and keeps the
  // first in place.
  LoadRecordsFromXML();
  ASSERT_EQ(ReadNumberOfRecords(14), 2);
  EXPECT_EQ(&record(0), first);
  EXPECT_EQ(ReadIDCofRecord(14, 2), 2);
  EXPECT_EQ(field(2, 14), ", EJI");
  // Adding an object sets the type's decoded-image count back to 0.
  EXPECT_EQ(state().of_type(14).images_decoded, 0);

  // Both removed: no object stays behind.
  while (root.remove_child("itl:PackageFingerprintImageRecord")) {
  }
  // No elements are left, so the walk removes every Type-14 object and clears create mode.
  LoadRecordsFromXML();
  EXPECT_TRUE(state().of_type(14).record_object_list.empty());
  EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  EXPECT_EQ(state().of_type(14).create_record_objects, 0);
}

}  // namespace
}  // namespace plavex
