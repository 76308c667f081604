// The Type-19 reader of the XML encoding: plantar image records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/reader_rows.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::element;
using test::group_row;
using test::RowCase;
using test::with_groups;

// Name of the record element that every load in this file wraps its content in; RefreshWalk also
// uses it to find that element again in the loaded package document.
constexpr char kElement[] = "itl:PackagePlantarImageRecord";

// Wraps content in the image element, so that cases can put a leaf below it instead of directly
// below the record element; several rows differ between those two places.
std::string plantar_image(const std::string& content) { return element("biom:PlantarImage", content); }

// Binds the shared reader fixture to record type 19 and its element, so load, field, record and
// expect_cases all act on the first type-19 record.
class Type19Reader : public test::RecordReaderTest {
 protected:
  Type19Reader() : RecordReaderTest(19, kElement) {}
};

// Each leaf carries a distinct text, so a row that picked up the wrong element would show another
// leaf's text instead of its own.
TEST_F(Type19Reader, EveryRowReadsItsOwnElement) {
  const std::string image = "biom:PlantarImage/";
  const std::string capture = image + "biom:ImageCaptureDetail/";
  // Paths are relative to the record element. The two horizontal/vertical pairs must come out as
  // two vertices in the order h1, v1, h2, v2 in row 19. The user-defined pair fills rows 200 and
  // 201.
  const test::Leaves own = {
      {"+itl:UserDefinedFields", "udf1"},
      {"+itl:UserDefinedFields", "udf2"},
      {"biom:SourceExternalFileReferenceText", "efr"},
      {"biom:ImageHashValue", "has"},
      {"biom:FrictionRidgeImageSegmentPositionSquare/biom:PlantarPositionCode", "seg1"},
      {"biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentLeftHorizontalCoordinateValue", "seg2"},
      {"biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentRightHorizontalCoordinateValue", "seg3"},
      {"biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentTopVerticalCoordinateValue", "seg4"},
      {"biom:FrictionRidgeImageSegmentPositionSquare/biom:SegmentBottomVerticalCoordinateValue", "seg5"},
      {image + "biom:FrictionRidgeCaptureTechnology", "fct"},
      {image + "nc:BinaryBase64Object", "YWJj"},
      {image + "biom:FrictionRidgeImageImpressionCaptureCategoryCode", "imp"},
      {image + "biom:PlantarPositionCode", "fgp"},
      {image + "biom:PlantarImageMissingArea/biom:PlantarPositionCode", "amp1"},
      {image + "biom:PlantarImageMissingArea/biom:PlantarMissingAreaReasonCode", "amp2"},
      {image + "biom:PlantarImageSegmentPositionPolygon/biom:PlantarPositionCode", "fsp1"},
      {image + "biom:PlantarImageSegmentPositionPolygon/biom:PositionPolygonVertexQuantity", "fsp2"},
      {image + "biom:PlantarImageSegmentPositionPolygon/+biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue", "h1"},
      {image + "biom:PlantarImageSegmentPositionPolygon/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue", "v1"},
      {image + "biom:PlantarImageSegmentPositionPolygon/+biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue", "h2"},
      {image + "biom:PlantarImageSegmentPositionPolygon/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue", "v2"},
      {image + "biom:ImageCommentText", "com"},
      {image + "biom:PlantarImageQuality/biom:PlantarPositionCode", "fqm1"},
      {image + "biom:PlantarImageQuality/biom:QualityValue", "fqm2"},
      {image + "biom:PlantarImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID", "fqm3"},
      {image + "biom:PlantarImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID", "fqm4"},
      {image + "biom:FingerprintImageAcquisitionProfileCode", "tap"},
      // The image condition where the editor writes it.
      {image + "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode", "sub1"},
      {image + "biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", "sub2"},
      {image + "biom:SubjectExistentialDetails/biom:SubjectBodyClassCode", "sub3"},
      {capture + "biom:CaptureDate/nc:Date", "pcd"},
      {capture + "biom:CaptureHorizontalPixelDensityValue", "shps"},
      {capture + "biom:CaptureVerticalPixelDensityValue", "svps"},
      {capture + "biom:CaptureDeviceMonitoringModeCode", "dmm"},
      {capture + "biom:CaptureDeviceIdentification/nc:IdentificationID", "dui"},
  };
  // The group names passed with no prefix, with the image prefix and with the capture prefix are
  // the ones read back below as group_row texts, IMG1 to IMG7 and ORG1 to ORG3. This proves the
  // element each group is taken from.
  load(
      with_groups(with_groups(with_groups(own, {"ANN", "ASC", "SOR"}), {"IMG"}, image), {"ORG", "MMS", "GEO"}, capture));
  // Rows with several parts join them with ", " in element order; for example, the missing area
  // gives "amp1, amp2" in row 18. One group can feed scattered rows: ORG fills 4, 47 and 993, and
  // IMG fills 6 to 12.
  test::expect_every_row(
      19, 1,
      {{1, "19"}, {2, "1"}, {3, "imp"}, {4, "ORG1"}, {5, "pcd"}, {6, "IMG1"}, {7, "IMG2"}, {8, "IMG3"}, {9, "IMG4"},
       {10, "IMG5"}, {11, "IMG6"}, {12, "IMG7"}, {13, "fgp"}, {16, "shps"}, {17, "svps"}, {18, "amp1, amp2"},
       {19, "fsp1, fsp2, h1, v1, h2, v2"}, {20, "com"}, {21, "seg1, seg2, seg3, seg4, seg5"},
       {24, "fqm1, fqm2, fqm3, fqm4"}, {30, "dmm"}, {31, "tap"}, {46, "sub1, sub2, sub3"}, {47, "ORG2"},
       {200, "udf1"}, {201, "udf2"}, {901, "fct"}, {902, group_row("ANN")}, {903, "dui"}, {904, group_row("MMS")},
       {993, "ORG3"}, {994, "efr"}, {995, group_row("ASC")}, {996, "has"}, {997, group_row("SOR")},
       {998, group_row("GEO")}});
  // The texts the image decoders and the minutiae overlay read.
  int part = 0;
  // The six record texts must equal IMG1 to IMG6 in this order, the same values rows 6 to 11 hold,
  // because the image decoders read these texts rather than the rows.
  for (const char* name : {"HLL", "VLL", "SLC", "THPS", "TVPS", "CGA"})
    EXPECT_EQ(record().text(name), "IMG" + std::to_string(++part)) << name;
  // ASSERT ends the test here on a wrong size, so memcmp never compares three bytes against a
  // buffer of another length. The base64 payload must read back as exactly these three bytes.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(19, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(19, 1), "abc", 3), 0);
  // Row names come from the row number: row 1 is "RCC" and row 19 is "FSP".
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(19, 1, 1)), "RCC");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(19, 1, 19)), "FSP");
}

// With an empty record element, some rows are still written as joins of empty parts. Row 902 has
// four parts (three separators), rows 995 and 997 have two, and row 46 has three.
TEST_F(Type19Reader, RecordWithHeaderOnly) {
  load("");
  EXPECT_EQ(field(1), "19");
  EXPECT_EQ(field(2), "1");
  EXPECT_EQ(field(902), ", , , ");
  EXPECT_EQ(field(995), ", ");
  EXPECT_EQ(field(997), ", ");
  EXPECT_EQ(field(46), ", , ");
  // These rows stay empty rather than holding a separator-only join. Row 998, for example, becomes
  // fifteen empty parts once an image element exists (see EdgeCases).
  for (int row : {3, 6, 7, 21, 901, 904, 998}) EXPECT_EQ(field(row), "") << row;
  // Without a payload no binary buffer is held, and the line lengths fall back to "0" rather than
  // to an empty text.
  EXPECT_EQ(record().binary_data, nullptr);
  EXPECT_EQ(record().text("HLL"), "0");
  EXPECT_EQ(record().text("VLL"), "0");
  EXPECT_EQ(record().record_length, 0);
}

// Each RowCase pairs content for the record element with a row number and the exact text that row
// must hold.
TEST_F(Type19Reader, EdgeCases) {
  const auto condition = test::subject_condition;
  // Builds one vertex with either coordinate left out. A comment node follows each vertex, so the
  // reader has to pass over non-element nodes between vertices.
  auto vertex = [](const std::string& x, const std::string& y) {
    std::string v = "<biom:PositionPolygonVertex>";
    if (!x.empty()) v += "<biom:PositionHorizontalCoordinateValue>" + x + "</biom:PositionHorizontalCoordinateValue>";
    if (!y.empty()) v += "<biom:PositionVerticalCoordinateValue>" + y + "</biom:PositionVerticalCoordinateValue>";
    return v + "</biom:PositionPolygonVertex><!-- next -->";
  };
  // Puts the polygon inside the image element, the only place the segment polygon rows are read
  // from here.
  auto polygon = [](const std::string& inner) {
    return plantar_image("<biom:PlantarImageSegmentPositionPolygon>" + inner + "</biom:PlantarImageSegmentPositionPolygon>");
  };
  // Two quality blocks with different values; row 24 must show only the first block, "61, 80".
  const std::string quality = "<biom:PlantarImageQuality><biom:PlantarPositionCode>61</biom:PlantarPositionCode>"
                              "<biom:QualityValue>80</biom:QualityValue></biom:PlantarImageQuality>"
                              "<biom:PlantarImageQuality><biom:PlantarPositionCode>62</biom:PlantarPositionCode>"
                              "<biom:QualityValue>20</biom:QualityValue></biom:PlantarImageQuality>";
  // Worked case: a quantity of 2, a vertex with only vertical 20 and one with only horizontal 30
  // give ", 2, 20, 30". The absent position code leaves an empty leading part, while absent
  // coordinates add no part. An empty polygon gives "" rather than a separator.
  const RowCase cases[] = {
      // A segment square without its position code begins with the separator.
      {"<biom:FrictionRidgeImageSegmentPositionSquare>"
       "<biom:SegmentLeftHorizontalCoordinateValue>1</biom:SegmentLeftHorizontalCoordinateValue>"
       "<biom:SegmentRightHorizontalCoordinateValue>2</biom:SegmentRightHorizontalCoordinateValue>"
       "<biom:SegmentTopVerticalCoordinateValue>3</biom:SegmentTopVerticalCoordinateValue>"
       "<biom:SegmentBottomVerticalCoordinateValue>4</biom:SegmentBottomVerticalCoordinateValue>"
       "</biom:FrictionRidgeImageSegmentPositionSquare>",
       21, ", 1, 2, 3, 4"},
      // The image without its capture detail: GEO is written, MMS is not.
      {plantar_image(""), 998, ", , , , , , , , , , , , , , "},
      {plantar_image(""), 904, ""},
      {plantar_image("<biom:ImageCaptureDetail/>"), 904, ", , "},
      // The image condition: below the record element, else below the image
      // element (as the editor writes it); the record element's wins.
      {plantar_image(condition("image")), 46, "image, , "},
      {condition("record"), 46, "record, , "},
      {condition("record") + plantar_image(condition("image")), 46, "record, , "},
      {plantar_image("") + condition("record"), 46, "record, , "},
      // Vertices follow the parts, each coordinate a part of its own.
      {polygon("<biom:PlantarPositionCode>60</biom:PlantarPositionCode>"
               "<biom:PositionPolygonVertexQuantity>3</biom:PositionPolygonVertexQuantity>" +
               vertex("10", "20") + vertex("30", "40") + vertex("50", "60")),
       19, "60, 3, 10, 20, 30, 40, 50, 60"},
      {polygon(vertex("10", "20")), 19, ", 10, 20"},
      {polygon("<biom:PositionPolygonVertexQuantity>2</biom:PositionPolygonVertexQuantity>" + vertex("", "20") +
               vertex("30", "")),
       19, ", 2, 20, 30"},
      {polygon(""), 19, ""},
      {plantar_image(quality), 24, "61, 80"},
      {plantar_image("<biom:PlantarImageMissingArea><biom:PlantarMissingAreaReasonCode>XX"
                     "</biom:PlantarMissingAreaReasonCode></biom:PlantarImageMissingArea>"),
       18, ", XX"},
      // Below the image element only.
      {"<biom:ImageCommentText>record</biom:ImageCommentText>", 20, ""},
  };
  // Runs every case above against its row.
  expect_cases(cases);
}

// User-defined fields take consecutive rows from 200 in document order.
TEST_F(Type19Reader, UserDefinedFields) {
  load("<itl:UserDefinedFields>a</itl:UserDefinedFields><itl:UserDefinedFields>b</itl:UserDefinedFields>");
  EXPECT_EQ(field(200), "a");
  EXPECT_EQ(field(201), "b");
  // Another element between them takes no row.
  load("<itl:UserDefinedFields>a</itl:UserDefinedFields><biom:ImageHashValue>h</biom:ImageHashValue>"
       "<!-- c --><itl:UserDefinedFields>b</itl:UserDefinedFields>");
  // The hash element and the comment node between the two fields take no row, so "b" lands in 201
  // and 202 stays empty.
  EXPECT_EQ(field(201), "b");
  EXPECT_EQ(field(202), "");
  // No more than the user-defined rows.
  std::string many;
  // 750 fields overrun the user-defined range. Row 900 holds "700", the 701st field (200 + 700 =
  // 900), and the later ones are dropped. Row 901 stays empty and row 902 keeps its four-part
  // join.
  for (int i = 0; i < 750; ++i) many += "<itl:UserDefinedFields>" + std::to_string(i) + "</itl:UserDefinedFields>";
  load(many);
  EXPECT_EQ(field(900), "700");
  EXPECT_EQ(field(901), "");
  EXPECT_EQ(field(902), ", , , ");
}

// A refresh walk keeps the object; the lengths go back to "0" without their elements.
TEST_F(Type19Reader, RefreshWalk) {
  // Sets a line length, a payload and a record-level condition, so the refresh can show that each
  // is cleared once its element is removed.
  load(plantar_image("<biom:ImageHorizontalLineLengthPixelQuantity>5</biom:ImageHorizontalLineLengthPixelQuantity>"
                     "<nc:BinaryBase64Object>YWJj</nc:BinaryBase64Object>") +
       "<biom:SubjectExistentialDetails><biom:SubjectBodyStatusCode>B</biom:SubjectBodyStatusCode>"
       "</biom:SubjectExistentialDetails>");
  // The address is kept to check that the second walk updates the same record object instead of
  // building a new one.
  RecordObject* first = &record();
  EXPECT_EQ(first->text("HLL"), "5");
  // The package document is changed in place, so the next LoadRecordsFromXML call walks the edited
  // tree.
  pugi::xml_node element = state().xml_package_document->document_element().child(kElement);
  element.child("biom:PlantarImage").remove_child("biom:ImageHorizontalLineLengthPixelQuantity");
  element.child("biom:PlantarImage").remove_child("nc:BinaryBase64Object");
  element.remove_child("biom:SubjectExistentialDetails");
  LoadRecordsFromXML();
  EXPECT_EQ(&record(), first);
  // An empty text means the helper reports no difference for type 19 after this refresh.
  EXPECT_EQ(test::refresh_differences(19), "");
  // HLL falls back to "0", row 6 empties, the binary becomes empty and row 46 returns to three
  // empty parts, the same as a header-only load.
  EXPECT_EQ(record().text("HLL"), "0");
  EXPECT_EQ(field(6), "");
  EXPECT_EQ(record().binary().size(), 0u);
  EXPECT_EQ(field(46), ", , ");
}

}  // namespace
}  // namespace plavex
