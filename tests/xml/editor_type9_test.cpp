// Field paths of the minutiae record in the XML encoding (Type-9, with its
// extended feature set), and how a minutiae record is found or made for
// the image record it describes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "core/state.h"
#include "support/exports.h"
#include "support/field_path_cases.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::expect_field_cases;
using test::field_text;
using test::last_error;
using test::record_of;
using test::text_below_record;
using test::transaction_bytes;
using test::XmlFieldPaths;

// Prefix of the extended feature set elements; efs() builds a full path below it.
constexpr const char* kEfs = "biom:ExtendedFeatureSetMinutiae/";

std::string efs(const std::string& path) { return kEfs + path; }

TEST(XmlFieldPathRows, MinutiaeFollowTheFormat) {
  const std::string line = efs("biom:EFSTemporaryLine/");
  const std::string wavelength = efs("biom:MinutiaeRidgeWavelengthMap/biom:MinutiaeRidgeWavelengthMapRowText");
  const std::string flow = efs("biom:MinutiaeRidgeFlowMap/biom:MinutiaeRidgeFlowMapRowText");
  const std::string ridge_count = efs("biom:MinutiaeRidgeCountConfidence/biom:MinutiaLocationReferencePoint/"
                                      "biom:ImageLocationVerticalCoordinateMeasure");
  const std::string determination = efs("biom:MinutiaeExaminerComparisonDetermination/"
                                        "biom:MinutiaeExaminerComparisonDeterminationDateTime/nc:DateTime");
  const std::string horizontal = line + "biom:ImageLocationHorizontalCoordinateMeasure";
  // The [2] step names the second vertical coordinate under the line, which holds the second
  // point's y (TPL_TYB), while TPL_TXA takes the first horizontal one.
  const std::string vertical_b = line + "biom:ImageLocationVerticalCoordinateMeasure[2]";
  const std::string occurrence = efs("biom:EFSFeatureColor/biom:FeatureColorFieldOccurenceReferenced");
  const std::string region = efs("biom:FrictionRidgeImageRegionOfInterest/biom:ImageSegmentPolygon");
  // Field 312 carries two rows: with no mnemonic or with RWM it is the wavelength map, and with
  // RFM it is the flow map, so the mnemonic chooses between rows of one number. RCI_FI2 of field
  // 138 has no element.
  const test::RowSpot spots[] = {
      {9, 5, "OFR_003", "itl:Minutiae/itl:MinutiaeNISTStandard/biom:MinutiaeReadingSystem/"
                        "biom:ReadingSystemSubsystemIdentification/nc:IdentificationID"},
      {9, -1, "MIN", "itl:Minutiae/itl:MinutiaeNISTStandard/biom:MinutiaeQuantity"},
      {9, 137, "FMD_MAV", "biom:INCITSMinutiae/biom:INCITSMinutia/biom:INCITSMinutiaLocation/"
                          "biom:ImageLocationThetaAngleMeasure"},
      {9, 179, "", "biom:OtherMinutiae/biom:MinutiaeFormatContactOrganization/"
                   "nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText"},
      {9, 904, "MMS_SER", "biom:BiometricCaptureDetail/biom:CaptureDeviceSerialNumberText"},
      {9, 300, "ROI_ROP", region},
      {9, 335, "RCC_BCY", ridge_count},
      {9, 362, "ECD_DTG", determination},
      {9, 381, "FCC_FTO", occurrence},
      {9, 380, "TPL_TXA", horizontal},
      {9, 380, "TPL_TYB", vertical_b},
      {9, -1, "RWM", wavelength},
      {9, 312, "", wavelength},
      {9, 312, "RFM", flow},
      {9, 138, "RCI_FI2", ""},
  };
  test::expect_row_paths(spots);
}

TEST_F(XmlFieldPaths, MinutiaeEdgeCases) {
  const std::string impression = "biom:MinutiaeImpressionCaptureCategoryCode";
  // A subfield item such as OFR_001 needs both its field number and its mnemonic; either one alone
  // yields no path. The items of fields 138 and 141 are ignored, and numbers 13 and 905 have no
  // row.
  const test::FieldCase cases[] = {
      {"IMP in small letters", -1, "imp", "LP", impression},
      {"the mnemonic of an earlier row", 4, "IMP", "LP", impression},
      {"an item without its number", -1, "OFR_001", "M", ""},
      {"an item's number alone", 5, nullptr, "M", ""},
      {"an item", 5, "OFR_001", "M",
       "itl:Minutiae/itl:MinutiaeNISTStandard/biom:MinutiaeReadingSystem/biom:ReadingSystemCodingMethodCode"},
      {"ignored ridge-count items", 138, "RCI_FI1", "1", ""},
      {"ignored ridge-count items", 138, "RCI_FI2", "1", ""},
      {"ignored angles", 141, "ANG2", "1", ""},
      {"ignored angles", 141, "ANG3", "1", ""},
      {"by number", 349, nullptr, "Y", efs("biom:MinutiaeNoRidgeEdgeFeaturesPresentIndicator")},
      {"by mnemonic", -1, "NREF", "Y", efs("biom:MinutiaeNoRidgeEdgeFeaturesPresentIndicator")},
      {"an extended minutia's item", 331, "MIN_MXC", "120", efs("biom:EFSMinutia/biom:ImageLocationHorizontalCoordinateMeasure")},
      {"the skeletonised image as text", 372, nullptr, "AAEC", efs("biom:FrictionRidgeSkeletonizedImageBinaryObject")},
      {"a field without a row", 13, nullptr, "x", ""},
      {"above the last row", 905, nullptr, "x", ""},
  };
  expect_field_cases(9, cases);
}

// One record of `type` with the IDC 7 in a package.
std::string package_with(int type) {
  // The summary entry and the record element both carry category `type` and IDC "7", so the tests
  // below have an image record of that IDC to look for.
  return test::package_of({{type, "7"}}, {test::record_element(std::string(record_element_name(type)),
                                                                test::record_head(type, "7"))});
}

// Expected when no image record of the listed types carries IDC 7; the Type-9 setter reports this
// instead of creating the record.
const std::string kNoImageRecord =
    "Error: Type-4 or Type-9 or Type-13 or Type-14 or Type-15 or Type-19\nrecord with supplied IDC (Image "
    "Designation Character) = 7 was not found in NIST file.\nUnable to Read Type-9 Record";

TEST_F(XmlFieldPaths, AMinutiaeRecordIsMadeForItsImageRecord) {
  // Types 4, 13, 14, 15 and 19 each serve as the image record for IDC 7. The face record (Type-10)
  // is tested below as one that does not.
  for (const int image_type : {4, 13, 14, 15, 19}) {
    SCOPED_TRACE("Type-" + std::to_string(image_type));
    ASSERT_EQ(test::load_xml(package_with(image_type)), 1);
    // The highest IDC is kept to show that the minutiae record takes the image record's IDC 7
    // rather than a fresh one.
    const int32_t highest = state().highest_idc;
    EXPECT_EQ(InsertRecordTxtField(9, 7, 3, nullptr, "LP"), 7) << last_error();
    EXPECT_EQ(text_below_record(9, 7, "biom:RecordCategoryCode"), "9");
    EXPECT_EQ(text_below_record(9, 7, "biom:MinutiaeImpressionCaptureCategoryCode"), "LP");
    // The Type-1 content summary reads first category 1 and record count 2, then category and IDC
    // pairs: the image record (type, 7), then the new minutiae record (9, 7).
    EXPECT_EQ(field_text(1, -1, 3), "1, 2, " + std::to_string(image_type) + ", 7, 9, 7");
    EXPECT_EQ(state().highest_idc, highest);
    // The same call again writes into that record.
    EXPECT_EQ(InsertRecordTxtField(9, 7, 3, nullptr, "RP"), 7);
    // There is still one Type-9 record, and field 3 now holds RP, so the second call found the
    // record the first call made.
    EXPECT_EQ(ReadNumberOfRecords(9), 1);
    EXPECT_EQ(field_text(9, 7, 3), "RP");
  }
  // A new minutiae record never looks for an image record.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // IDC -1 creates the record with IDC 0 on an empty transaction, and highest_idc stays 0.
  EXPECT_EQ(InsertRecordTxtField(9, -1, 3, nullptr, "LP"), 0);
  EXPECT_EQ(state().highest_idc, 0);
}

TEST_F(XmlFieldPaths, AMinutiaeRecordNeedsAnImageRecordOfItsIdc) {
  // Only a face carries the IDC, or nothing does at all.
  for (const int type : {10, 0}) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    // Type 0 stands for a new empty transaction, made in place of a package, so no record carries
    // IDC 7.
    if (type == 0) {
      ASSERT_EQ(CreateNewNISTFile(), 1);
    } else {
      ASSERT_EQ(test::load_xml(package_with(type)), 1);
    }
    // The bytes are kept to show that the failed call (-1) leaves the transaction unchanged.
    const std::string before = transaction_bytes();
    EXPECT_EQ(InsertRecordTxtField(9, 7, 3, nullptr, "LP"), -1);
    EXPECT_EQ(last_error(), kNoImageRecord);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

TEST_F(XmlFieldPaths, RepeatedMinutiaeStructuresHoldOneOccurrence) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // IDC -1 makes record 0. The second value for MRC_002X then replaces the first rather than
  // adding a second itl:MinutiaDetail, as the count of one below shows.
  ASSERT_EQ(InsertRecordTxtField(9, -1, 12, "MRC_002X", "10"), 0);
  ASSERT_EQ(InsertRecordTxtField(9, 0, 12, "MRC_002X", "20"), 0);
  const pugi::xml_node standard = record_of(9, 0).child("itl:Minutiae").child("itl:MinutiaeNISTStandard");
  EXPECT_EQ(std::distance(standard.children("itl:MinutiaDetail").begin(), standard.children("itl:MinutiaDetail").end()),
            1);
  EXPECT_EQ(text_below_record(9, 0, "itl:Minutiae/itl:MinutiaeNISTStandard/itl:MinutiaDetail"), "20");
  // Items of one field share their container.
  ASSERT_EQ(InsertRecordTxtField(9, 0, 350, "MFD_ESN", "Smith"), 0);
  ASSERT_EQ(InsertRecordTxtField(9, 0, 350, "MFD_EGN", "Anna"), 0);
  // The name reads "Anna, Smith" even though the surname was set first, so both items were written
  // into the one itl:PersonName container.
  EXPECT_EQ(text_below_record(9, 0, efs("biom:MinutiaeFeatureDetection/biom:MinutiaeExaminer/nc:PersonName")),
            "Anna, Smith");
}

// The two points of a temporary line are two pairs of coordinates, the
// second pair after the first, as the reader reads them.
TEST_F(XmlFieldPaths, TheTwoPointsOfATemporaryLine) {
  const std::string line = efs("biom:EFSTemporaryLine");
  struct Case {
    std::string name;
    std::vector<std::pair<const char*, const char*>> items;  // item mnemonic, value, in the order set
    std::string element;                                   // the line's children, "name=text" joined by " "
    std::string field;                                     // field 380 read back
  };
  // The field reads back as six parts: first point x and y, second point x and y, the colour, and
  // a sixth part that stays empty in every case. Setting TPL_TXB before TPL_TXA still puts the
  // first point's horizontal coordinate first, and a repeated TPL_TXB replaces only the second
  // point's.
  const Case cases[] = {
      {"both points",
       {{"TPL_TXA", "100"}, {"TPL_TYA", "110"}, {"TPL_TXB", "200"}, {"TPL_TYB", "210"}},
       "H=100 V=110 H=200 V=210",
       "100, 110, 200, 210, , "},
      {"the second point first", {{"TPL_TXB", "200"}, {"TPL_TXA", "100"}}, "H=100 H=200", "100, , 200, , , "},
      {"a second value replaces its own point only",
       {{"TPL_TXA", "100"}, {"TPL_TXB", "200"}, {"TPL_TXB", "300"}, {"TPL_TLC", "FF0000"}},
       "H=100 H=300 C=FF0000",
       "100, , 300, , FF0000, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    // A request with field 0 and an empty mnemonic matches no row, but IDC -1 still creates record
    // 0 for the items that follow.
    ASSERT_EQ(InsertRecordTxtField(9, -1, 0, "", ""), 0);
    for (const auto& [item, value] : c.items) ASSERT_EQ(InsertRecordTxtField(9, 0, 380, item, value), 0);
    std::string element;
    for (pugi::xml_node child : find_path(record_of(9, 0), line).children()) {
      const std::string name = child.name();
      // Children are shortened to H, V or C by the end of their names, and any other child shows
      // as "?", so an unexpected element fails the comparison.
      const char* shortened = name.ends_with("HorizontalCoordinateMeasure") ? "H"
                              : name.ends_with("VerticalCoordinateMeasure")  ? "V"
                              : name.ends_with("ColorValue")                 ? "C"
                                                                             : "?";
      element += (element.empty() ? "" : " ") + std::string(shortened) + "=" + child.text().get();
    }
    EXPECT_EQ(element, c.element);
    EXPECT_EQ(field_text(9, 0, 380), c.field);
  }
}

// A polygon of the extended features, "x,y-x,y-..." as the format writes
// it, is its element's vertices, and reads back so; a value of another
// form stays the element's text.
TEST_F(XmlFieldPaths, APolygonIsItsVertices) {
  const std::string polygon = efs("biom:FrictionRidgeImageRegionOfInterest/biom:ImageSegmentPolygon");
  // Lists the polygon's children. A vertex element shows its coordinates joined by commas, and a
  // text child has an empty name, so text left in place reads as "=text".
  auto vertices = [&]() {
    std::string text;
    for (pugi::xml_node child : find_path(record_of(9, 0), polygon).children())
      text += std::string(text.empty() ? "" : " ") + child.name() + "=" +
              (child.type() == pugi::node_element ? element_text(child, ",") : child.value());
    return text;
  };
  struct Case {
    std::string name;
    std::string value;
    std::string element;  // the polygon's children, "name=text" joined by " "
  };
  // "0,0-abc" and "0,0-1" are not all pairs of numbers, so the whole value stays text rather than
  // becoming partial vertices; an empty value leaves no children at all.
  const Case cases[] = {
      {"three vertices", "0,0-0,1-10,12",
       "biom:ImageSegmentVertex=0,0 biom:ImageSegmentVertex=0,1 biom:ImageSegmentVertex=10,12"},
      {"one vertex", "5,6", "biom:ImageSegmentVertex=5,6"},
      {"no polygon", "0,0-abc", "=0,0-abc"},
      {"a vertex without its second coordinate", "0,0-1", "=0,0-1"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    // ROI_EWI creates the record and fills the first item of field 300, which reads back as 983
    // ahead of the polygon.
    ASSERT_EQ(InsertRecordTxtField(9, -1, 300, "ROI_EWI", "983"), 0);
    // A second value replaces the first one's vertices.
    ASSERT_EQ(InsertRecordTxtField(9, 0, 300, "ROI_ROP", "7,7-8,8"), 0);
    ASSERT_EQ(InsertRecordTxtField(9, 0, 300, "ROI_ROP", c.value.c_str()), 0) << last_error();
    EXPECT_EQ(vertices(), c.element);
    // Field 300 reads back with the polygon as its fifth part, in the same x,y-x,y form in which
    // it was given.
    EXPECT_EQ(field_text(9, 0, 300), "983, , , , " + c.value);
  }
}

}  // namespace
}  // namespace plavex
