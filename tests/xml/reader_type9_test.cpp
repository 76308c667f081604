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
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

using test::element;
using test::load_xml;
using test::record_field;
using test::record_with_content;
using test::xml_package;

constexpr char kType9Element[] = "itl:PackageMinutiaeRecord";

std::string document(const std::string& content, const std::string& more_records = "") {
  return test::record_package(kType9Element, "9", "1", content, {more_records});
}

std::string field(int number) { return record_field(9, 1, number); }

class Type9Reader : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// What the minutiae image and the look-up by IDC need: the format
// indicator as written and the IDC; the core and delta items stay item
// texts, and no minutiae table is made.
TEST_F(Type9Reader, KeepsWhatTheMinutiaeImageNeeds) {
  ASSERT_EQ(load_xml(document(
                element("biom:MinutiaeFormatNISTStandardIndicator", "S") +
                element("itl:Minutiae",
                        element("biom:MinutiaeFingerCorePosition",
                                element("biom:PositionHorizontalCoordinateValue", "1") +
                                    element("biom:PositionVerticalCoordinateValue", "2")) +
                            element("biom:MinutiaeFingerDeltaPosition",
                                    element("biom:PositionHorizontalCoordinateValue", "3") +
                                        element("biom:PositionVerticalCoordinateValue", "4"))))),
            1);
  const RecordObject& r = record_at(9, 0);
  EXPECT_EQ(r.text("FMT"), "S");
  EXPECT_EQ(r.IDC, "1");
  EXPECT_EQ(field(8), "1, 2");
  EXPECT_EQ(field(9), "3, 4");
  EXPECT_EQ(r.text("CRP"), "");
  EXPECT_EQ(r.text("DLT"), "");
  EXPECT_EQ(dynamic_cast<const T_T9&>(r).minutiae_table, nullptr);
  EXPECT_EQ(r.binary_data, nullptr);
  EXPECT_EQ(r.record_length, 0);
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(9, 1, 1)), "RCC");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(9, 1, 380)), "TPL");
}

// The reserved rows between the fields are not read.
TEST_F(Type9Reader, ReservedRowsAreNotRead) {
  const RecordReader& reader = *record_reader(9);
  for (int row : {13, 125, 141, 151, 180, 225, 304, 318, 336, 358, 364, 374, 382, 900})
    EXPECT_EQ(step_for_row(reader, row), nullptr) << row;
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
TEST_F(Type9Reader, RefreshReadsWhatTheElementHoldsNow) {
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
  EXPECT_EQ(test::refresh_differences(9), "");
  EXPECT_EQ(field(7), ", LS, ");
}

// The image of a minutiae record is the image record of its IDC; a record
// read from XML has no minutiae table, so no minutiae are drawn on it,
// whatever its format indicator says.
TEST_F(Type9Reader, ImageIsTheFingerprintOfItsIdc) {
  const std::string type4 = record_with_content(
      "itl:PackageHighResolutionGrayscaleImageRecord", "4", "1",
      element("biom:FingerprintImage", element("nc:BinaryBase64Object", "AAECAwQFBgcICQoL") +
                                           element("biom:ImageHorizontalLineLengthPixelQuantity", "4") +
                                           element("biom:ImageVerticalLineLengthPixelQuantity", "3") +
                                           element("biom:ImageCompressionAlgorithmCode", "0")),
      "");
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
