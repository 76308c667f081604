// The Type-9 reader of the XML encoding: standard, M1 and other minutiae
// fields, the extended feature set, first occurrences only, refresh walks,
// and the image of a minutiae record read from XML.
#include <gtest/gtest.h>

#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/record_images.h"
#include "support/xml_package.h"
#include "xml/spot_checks.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

using test::element;
using test::load_xml;
using test::record_element;
using test::record_field;
using test::xml_package;

constexpr char kType9Element[] = "itl:PackageMinutiaeRecord";

std::string document(const std::string& content, const std::string& more_records = "") {
  return test::record_package(kType9Element, "9", "1", content, {more_records});
}

std::string field(int number) { return record_field(9, 1, number); }

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1)
    pieces.emplace_back(text.substr(start, end - start));
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// The element at `path` below `from` ("a/b[2]/c"), made where missing.
pugi::xml_node make_path(pugi::xml_node from, std::string_view path) {
  if (path.empty()) return from;
  for (const std::string& step : split(path, '/')) {
    std::string name = step;
    int occurrence = 1;
    if (const size_t bracket = step.find('['); bracket != std::string::npos) {
      name = step.substr(0, bracket);
      occurrence = std::stoi(step.substr(bracket + 1));
    }
    int seen = 0;
    pugi::xml_node found;
    for (pugi::xml_node child = from.child(name.c_str()); child; child = child.next_sibling(name.c_str()))
      if (++seen == occurrence) found = child;
    while (seen < occurrence) found = from.append_child(name.c_str()), ++seen;
    from = found;
  }
  return from;
}

// Gives every part of every row of the reader's table an element of its
// own with the text "<row>.<part>" below `record`, and returns what each
// row should read. A part whose element another part already took fails.
class EveryPart {
 public:
  EveryPart(const RecordReader& reader, pugi::xml_node record) {
    scopes_.push_back(record);
    for (const ScopeDefinition& scope : reader.scopes)
      scopes_.push_back(make_path(scopes_.at(scope.parent), first_alternative(scope.path)));
    fill(reader.steps);
    for (pugi::xml_node leaf : leaves_) EXPECT_FALSE(leaf.first_child().type() == pugi::node_element) << leaf.name();
  }
  const std::map<int, std::string>& rows() const { return rows_; }

 private:
  static std::string first_alternative(std::string_view path) { return std::string(path.substr(0, path.find('|'))); }

  void fill(std::span<const ReadStep> steps) {
    for (const ReadStep& step : steps) {
      if (step.action == Action::group) {
        fill(step.group);
        continue;
      }
      ASSERT_EQ(step.action, Action::fixed_join) << step.row;
      const pugi::xml_node anchor = make_path(scopes_.at(step.scope), step.anchor);
      std::string value;
      int index = 0;
      for (const std::string& part : split(step.parts, ';')) {
        const std::string text = std::to_string(step.row) + "." + std::to_string(++index);
        pugi::xml_node leaf = make_path(anchor, first_alternative(part));
        EXPECT_TRUE(leaf.text().empty()) << "row " << step.row << " part " << index << " shares its element";
        leaf.text().set(text.c_str());
        leaves_.push_back(leaf);
        value += (index > 1 ? ", " : "") + text;
      }
      rows_[step.row] = value;
    }
  }

  std::vector<pugi::xml_node> scopes_;
  std::vector<pugi::xml_node> leaves_;
  std::map<int, std::string> rows_;
};

class Type9Reader : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

TEST_F(Type9Reader, EveryRowReadsItsOwnElements) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(document("").c_str()));
  pugi::xml_node record = doc.document_element().child(kType9Element);
  record.remove_child("biom:RecordCategoryCode");
  record.remove_child("biom:ImageReferenceIdentification");
  const EveryPart every_part(*record_reader(9), record);
  // The IDC is a number, so the record can be found by it.
  record.child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().set("1");
  std::ostringstream text;
  doc.save(text);
  test::write_xml_seed("type9_full", text.str());
  ASSERT_EQ(load_xml(text.str()), 1);
  EXPECT_EQ(every_part.rows().size(), 89u);  // 35 rows, 54 of them of the extended feature set
  for (const auto& [row, value] : every_part.rows()) {
    if (row == 2) continue;
    EXPECT_EQ(field(row), value) << "row " << row;
  }
  EXPECT_EQ(field(2), "1");
  const RecordObject& r = *state().of_type(9).record_object_list.at(0);
  EXPECT_EQ(r.text("FMT"), "4.1");
  EXPECT_EQ(r.IDC, "1");
  // The whole core and delta fields of the traditional encoding are not kept.
  EXPECT_EQ(r.text("CRP"), "");
  EXPECT_EQ(r.text("DLT"), "");
  EXPECT_EQ(dynamic_cast<const T_T9&>(r).minutiae_table, nullptr);
  EXPECT_EQ(r.binary_data, nullptr);
  EXPECT_EQ(r.record_length, 0);
  // A temporary line's second point is the second pair of coordinates.
  EXPECT_EQ(field(380), "380.1, 380.2, 380.3, 380.4, 380.5, 380.6");
  EXPECT_EQ(field(141), "");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(9, 1, 1)), "RCC");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(9, 1, 380)), "TPL");
}

TEST_F(Type9Reader, SpotChecksAgainstTheFormat) {
  const test::Spot spots[] = {
      {5, kRecordScope, "itl:Minutiae/itl:MinutiaeNISTStandard/biom:MinutiaeReadingSystem",
       "biom:ReadingSystemCodingMethodCode;biom:ReadingSystemName;"
       "biom:ReadingSystemSubsystemIdentification/nc:IdentificationID"},
      {12, kRecordScope, "itl:Minutiae/itl:MinutiaeNISTStandard/itl:MinutiaDetail",
       "biom:MinutiaIdentification/nc:IdentificationID;biom:PositionHorizontalCoordinateValue;"
       "biom:PositionVerticalCoordinateValue;biom:PositionThetaAngleMeasure;biom:MinutiaQualityValue;"
       "biom:MinutiaCategoryCode;biom:MinutiaRidgeCount/biom:RidgeCountReferenceIdentification/nc:IdentificationID;"
       "biom:MinutiaRidgeCount/biom:RidgeCountValue"},
      {137, kRecordScope, "biom:INCITSMinutiae/biom:INCITSMinutia",
       "biom:MinutiaIdentification/nc:IdentificationID;biom:INCITSMinutiaLocation/biom:PositionHorizontalCoordinateValue;"
       "biom:INCITSMinutiaLocation/biom:PositionVerticalCoordinateValue;"
       "biom:INCITSMinutiaLocation/biom:ImageLocationThetaAngleMeasure;biom:INCITSMinutiaCategoryCode;"
       "biom:MinutiaQualityValue"},
      {179, kRecordScope,
       "biom:OtherMinutiae/biom:MinutiaeFormatContactOrganization/nc:OrganizationPrimaryContactInformation",
       "nc:ContactInformationDescriptionText"},
      {904, kRecordScope, "biom:BiometricCaptureDetail",
       "biom:CaptureDeviceMakeText;biom:CaptureDeviceModelText;biom:CaptureDeviceSerialNumberText"},
      {300, 1, "biom:FrictionRidgeImageRegionOfInterest",
       "biom:ImageSegmentWidthMeasure;biom:ImageSegmentHeightMeasure;biom:ImageSegmentHorizontalOffsetMeasure;"
       "biom:ImageSegmentVerticalOffsetMeasure;biom:ImageSegmentPolygon"},
      {333, 1, "biom:EFSRidgeCountItem",
       "biom:MinutiaIdentification/nc:IdentificationID;biom:MinutiaReferenceIdentification;biom:RidgeCountValue;"
       "biom:MinutiaeRidgeCountOctantNumeric;biom:MinutiaeRidgeCountResidualCode"},
      {373, 1, "biom:MinutiaeImageRidgePathRepresentation/biom:MinutiaeRidgePathSegment/biom:ImageSegmentVertex",
       "biom:ImageLocationHorizontalCoordinateMeasure;biom:ImageLocationVerticalCoordinateMeasure"},
      {380, 1, "biom:EFSTemporaryLine",
       "biom:ImageLocationHorizontalCoordinateMeasure;biom:ImageLocationVerticalCoordinateMeasure;"
       "biom:ImageLocationHorizontalCoordinateMeasure[2];biom:ImageLocationVerticalCoordinateMeasure[2];"
       "biom:FeatureLineColorValue;biom:FeatureLineThicknessValue"},
      {381, 1, "biom:EFSFeatureColor",
       "biom:FeatureColorFieldReferencedCode;biom:FeatureColorFieldOccurenceReferenced;"
       "biom:FeatureColorHexidecimalValue;biom:FeatureColorCommentText"},
  };
  const RecordReader& reader = *record_reader(9);
  EXPECT_EQ(reader.scopes[0].path, "biom:ExtendedFeatureSetMinutiae");
  test::expect_spots(9, spots);
  // The reserved rows between the feature set's fields are not read.
  for (int row : {13, 125, 141, 151, 180, 225, 304, 318, 336, 358, 364, 374, 382, 900}) EXPECT_EQ(step_for_row(reader, row), nullptr) << row;
}

TEST_F(Type9Reader, EdgeCases) {
  struct Case {
    std::string content;
    int row;
    std::string value;
  };
  auto nist_standard = [](const std::string& content) {
    return element("itl:Minutiae", element("itl:MinutiaeNISTStandard", content));
  };
  auto detail = [](const std::string& id, const std::string& x) {
    return element("itl:MinutiaDetail", element("biom:MinutiaIdentification", element("nc:IdentificationID", id)) +
                                            element("biom:PositionHorizontalCoordinateValue", x));
  };
  auto efs = [](const std::string& content) { return element("biom:ExtendedFeatureSetMinutiae", content); };
  auto point = [](const std::string& x, const std::string& y) {
    return element("biom:ImageLocationHorizontalCoordinateMeasure", x) +
           element("biom:ImageLocationVerticalCoordinateMeasure", y);
  };
  auto efs_minutia = [&](const std::string& x) {
    return element("biom:EFSMinutia", point(x, "1") + element("biom:EFSMinutiaCategoryCode", "E"));
  };
  const Case cases[] = {
      // A record with nothing but its header: one-part rows empty, the others
      // one separator fewer than their parts.
      {"", 3, ""},
      {"", 4, ""},
      {"", 5, ", , "},
      {"", 12, ", , , , , , , "},
      {"", 137, ", , , , , "},
      {"", 902, ", , , "},
      {"", 903, ""},
      {"", 904, ", , "},
      {"", 300, ", , , , "},
      {"", 321, ", , , , , , , , , "},
      {"", 303, ""},
      {"", 380, ", , , , , "},
      {"", 141, ""},
      // Only the first of repeated items is read.
      {nist_standard(detail("1", "100") + detail("2", "200")), 12, "1, 100, , , , , , "},
      {nist_standard(element("biom:MinutiaeQuantity", "5") + detail("1", "100")), 10, "5"},
      {efs(efs_minutia("10") + efs_minutia("20") + efs_minutia("30")), 331, "10, 1, , E, , "},
      {element("biom:INCITSMinutiae", element("biom:FingerViewNumeric", "1")) +
           element("biom:INCITSMinutiae", element("biom:FingerViewNumeric", "2")),
       133, "1"},
      {element("biom:MinutiaeFormatNISTStandardIndicator", "true"), 4, "true"},
      {nist_standard(element("biom:MinutiaeReadingSystem",
                             element("biom:ReadingSystemCodingMethodCode", "AFIS") +
                                 element("biom:ReadingSystemSubsystemIdentification",
                                         element("nc:IdentificationID", "7")))),
       5, "AFIS, , 7"},
      // A temporary line: the first pair of coordinates, then the second.
      {efs(element("biom:EFSTemporaryLine", point("1", "2") + point("3", "4") +
                                                element("biom:FeatureLineColorValue", "FF0000") +
                                                element("biom:FeatureLineThicknessValue", "2"))),
       380, "1, 2, 3, 4, FF0000, 2"},
      {efs(element("biom:EFSTemporaryLine", point("1", "2") + element("biom:FeatureLineColorValue", "FF0000"))), 380,
       "1, 2, , , FF0000, "},
      // The reference of a ridge count item is all the text below it, its
      // items joined.
      {efs(element("biom:EFSRidgeCountItem", element("biom:MinutiaReferenceIdentification",
                                                     element("nc:IdentificationID", "5")))),
       333, ", 5, , , "},
      {efs(element("biom:EFSRidgeCountItem", element("biom:MinutiaReferenceIdentification",
                                                     "ref" + element("nc:IdentificationID", "5")))),
       333, ", ref, 5, , , "},
      // The skeleton image is kept as its text.
      {efs(element("biom:FrictionRidgeSkeletonizedImageBinaryObject", "QUJD")), 372, "QUJD"},
      // The device fields are read below the record's own capture detail only.
      {element("biom:ImageCaptureDetail", element("biom:CaptureDeviceMakeText", "M")), 904, ", , "},
      {element("biom:BiometricCaptureDetail", element("biom:CaptureDeviceMakeText", "M")), 904, "M, , "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    ASSERT_EQ(load_xml(document(c.content)), 1);
    EXPECT_EQ(field(c.row), c.value) << "row " << c.row;
  }
}

// A refresh walk keeps the items whose elements have gone.
TEST_F(Type9Reader, RefreshKeepsItemsWhoseElementsHaveGone) {
  ASSERT_EQ(load_xml(document(element(
                "itl:Minutiae", element("itl:MinutiaeFingerPatternDetail",
                                        element("biom:FingerPatternCode", "WU") +
                                            element("biom:FingerPatternText", "whorl"))))),
            1);
  EXPECT_EQ(field(7), ", WU, whorl");
  const RecordObject* first = state().of_type(9).record_object_list.at(0).get();
  pugi::xml_node pattern = state()
                               .xml_package_document->document_element()
                               .child(kType9Element)
                               .child("itl:Minutiae")
                               .child("itl:MinutiaeFingerPatternDetail");
  pattern.remove_child("biom:FingerPatternText");
  pattern.child("biom:FingerPatternCode").text().set("LS");
  LoadRecordsFromXML();
  EXPECT_EQ(state().of_type(9).record_object_list.at(0).get(), first);
  EXPECT_EQ(field(7), ", LS, whorl");
}

// The image of a minutiae record is the image record of its IDC; a record
// read from XML has no minutiae table, so no minutiae are drawn on it,
// whatever its format indicator says.
TEST_F(Type9Reader, ImageIsTheFingerprintOfItsIdc) {
  const std::string type4 = record_element(
      "itl:PackageHighResolutionGrayscaleImageRecord", "4", "1",
      element("biom:FingerprintImage", element("nc:BinaryBase64Object", "AAECAwQFBgcICQoL") +
                                           element("biom:ImageHorizontalLineLengthPixelQuantity", "4") +
                                           element("biom:ImageVerticalLineLengthPixelQuantity", "3") +
                                           element("biom:ImageCompressionAlgorithmCode", "0")));
  for (const std::string indicator : {"true", "S"}) {
    SCOPED_TRACE(indicator);
    const std::string doc = document(element("biom:MinutiaeFormatNISTStandardIndicator", indicator) +
                                         element("itl:Minutiae", element("biom:MinutiaeFingerCorePosition",
                                                                         element("biom:PositionHorizontalCoordinateValue", "1"))),
                                     type4);
    if (indicator == "S") test::write_xml_seed("type9_with_image", doc);
    ASSERT_EQ(load_xml(doc), 1);
    const test::Planes fingerprint = test::record_planes(4, 1);
    ASSERT_EQ(fingerprint.width, 4);
    const test::Planes minutiae = test::record_planes(9, 1);
    EXPECT_EQ(minutiae.width, 4);
    EXPECT_EQ(minutiae.height, 3);
    EXPECT_TRUE(minutiae.rgb == fingerprint.rgb);
  }
}

}  // namespace
}  // namespace plavex
