// The Type-13 (latent) and Type-15 (palm print) readers of the XML encoding:
// their image elements, position codes, joins and the image condition.
#include <gtest/gtest.h>

#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/xml_package.h"
#include "support/xml_records.h"

namespace plavex {
namespace {

// The tests load one record per package, so index 0 is the record under test.
RecordObject& record(int type) { return record_at(type, 0); }
// Reads field `number` from column 1 of the field table. A field of several parts comes back as
// one text joined by ", ", and an absent part leaves an empty slot, as ", , , " for row 902 shows.
std::string row(int type, int number) { return std::string(record(type).field_table.cell(1, number)); }

// Any type other than 13 maps to the palm print record element, so only 13 and 15 are meant here.
std::string element_of(int type) {
  return type == 13 ? "itl:PackageLatentImageRecord" : "itl:PackagePalmprintImageRecord";
}

// Builds a package holding one record with IDC "1". The record head's leaves come first and the
// case's leaves after them, and the summary lists the same type and IDC. The load must report 1.
void load(int type, const test::Leaves& leaves) {
  test::Leaves all = test::record_head(type, "1");
  all.insert(all.end(), leaves.begin(), leaves.end());
  ASSERT_EQ(test::load_xml(test::package_of({{type, "1"}}, {test::record_element(element_of(type), all)})), 1);
}

// One expectation: the leaves added below the record element, the field row to read afterwards and
// its full expected text.
struct RowCase {
  int type;
  test::Leaves leaves;
  int row;
  std::string value;
};

class FrictionRidgeReaders : public ::testing::Test {
 protected:
  // Runs before each test, so every load happens under the same error report mode.
  void SetUp() override { SetPlavexErrorReportMode(0); }
  void check(const RowCase& c) {
    // The trace names the type and the first leaf's path, or nothing for a case without leaves, so
    // a failure points at its case.
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " " + (c.leaves.empty() ? "" : c.leaves.front().first));
    load(c.type, c.leaves);
    EXPECT_EQ(row(c.type, c.row), c.value) << "row " << c.row;
  }
};

// With only the head loaded, rows 1 and 2 hold the type and IDC and the grouped rows keep their
// separators. Row 46 differs: Type-15 writes its three-part image condition without an image,
// while Type-13 leaves it empty.
TEST_F(FrictionRidgeReaders, RecordsWithHeadOnly) {
  for (int type : {13, 15}) {
    load(type, {});
    EXPECT_EQ(row(type, 1), std::to_string(type));
    EXPECT_EQ(row(type, 2), "1");
    EXPECT_EQ(row(type, 902), ", , , ");
    EXPECT_EQ(row(type, 995), ", ");
    EXPECT_EQ(row(type, 997), ", ");
    EXPECT_EQ(row(type, 46), type == 13 ? "" : ", , ");
    for (int empty : {3, 4, 5, 6, 7, 13, 21, 24, 47, 901, 904, 998}) EXPECT_EQ(row(type, empty), "") << empty;
    // Without an image the line lengths read "0" and no binary payload is attached.
    EXPECT_EQ(record(type).text("HLL"), "0");
    EXPECT_EQ(record(type).text("VLL"), "0");
    EXPECT_EQ(record(type).binary_data, nullptr);
    EXPECT_EQ(std::string(ReadRecordTxtFieldName(type, 1, 1)), "RCC");
  }
}

// Cases two and three differ only in document order and give the same code. So the choice follows
// a fixed order of elements, in which FrictionRidgeImage comes after FingerImpressionImage.
TEST_F(FrictionRidgeReaders, LatentImageElements) {
  // The quality cases show the part order: position code, then value. With both quality elements
  // present, the palm print one wins and brings its empty position code, giving ", 70". An empty
  // FrictionRidgeImage still yields row 998 as fifteen empty parts.
  const RowCase cases[] = {
      // The first present of the four image elements is the latent image.
      {13, {{"biom:PalmprintImage/biom:PalmPositionCode", "22"}}, 13, "22"},
      {13, {{"biom:FrictionRidgeImage/biom:FrictionRidgePositionCode", "1"},
            {"biom:FingerImpressionImage/biom:FingerPositionCode", "2"}},
       13, "2"},
      {13, {{"biom:FingerImpressionImage/biom:FingerPositionCode", "2"},
            {"biom:FrictionRidgeImage/biom:FrictionRidgePositionCode", "1"}},
       13, "2"},
      {13, {{"biom:PlantarImage/biom:PlantarPositionCode", "60"}, {"biom:FrictionRidgeImage/biom:FrictionRidgePositionCode", "1"}},
       13, "60"},
      // Row 13 tries the palm code first, the quality element the finger code.
      {13, {{"biom:FrictionRidgeImage/biom:FingerPositionCode", "2"}, {"biom:FrictionRidgeImage/biom:PalmPositionCode", "22"}},
       13, "22"},
      {13, {{"biom:FrictionRidgeImage/biom:FrictionRidgeImageQuality/biom:PalmPositionCode", "22"},
            {"biom:FrictionRidgeImage/biom:FrictionRidgeImageQuality/biom:FingerPositionCode", "2"},
            {"biom:FrictionRidgeImage/biom:FrictionRidgeImageQuality/biom:QualityValue", "80"}},
       24, "2, 80"},
      {13, {{"biom:FrictionRidgeImage/biom:FrictionRidgeImageQuality/biom:FrictionRidgePositionCode", "0"},
            {"biom:FrictionRidgeImage/biom:FrictionRidgeImageQuality/biom:QualityValue", "80"}},
       24, "0, 80"},
      {13, {{"biom:FrictionRidgeImage/biom:PalmprintImageQuality/biom:QualityValue", "70"},
            {"biom:FrictionRidgeImage/biom:FrictionRidgeImageQuality/biom:QualityValue", "80"}},
       24, ", 70"},
      {13, {{"biom:FrictionRidgeImage/biom:ResolutionMethodInformation/biom:ResolutionScaleLength", "10"},
            {"biom:FrictionRidgeImage/biom:ResolutionMethodInformation/biom:ResolutionScaleUnitCode", "MM"}},
       19, ", 10, MM"},
      {13, {{"biom:FrictionRidgeImage/biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintCode", "EJI"}}, 14, ", EJI"},
      {13, {{"biom:FrictionRidgeImage/biom:FingerprintImageMajorCasePrint/biom:MajorCasePrintSegmentOffset/"
             "biom:SegmentLocationCode", "DST"}},
       15, ", DST"},
      {13, {{"biom:FrictionRidgeImage/biom:StandardFingerprintFormNumberText", "01"}}, 18, "01"},
      // The image condition lies below the latent image, written with it.
      {13, {{"biom:FrictionRidgeImage/biom:SubjectExistentialDetails/biom:SubjectBodyClassCode", "C"}}, 46, ", , C"},
      {13, {{"biom:FrictionRidgeImage/biom:ImageCommentText", "x"}}, 46, ", , "},
      {13, {{"biom:SubjectExistentialDetails/biom:SubjectBodyClassCode", "C"}}, 46, ""},
      // Capture detail without a capture identification or monitoring mode row.
      {13, {{"biom:FrictionRidgeImage/biom:ImageCaptureDetail/biom:CaptureDate/nc:Date", "2024-01-02"}}, 5, "2024-01-02"},
      {13, {{"biom:FrictionRidgeImage/biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode", "M"}}, 30, ""},
      {13, {{"biom:FrictionRidgeImage/biom:ImageCaptureDetail", ""}}, 904, ", , "},
      {13, {{"biom:FrictionRidgeImage", ""}}, 998, ", , , , , , , , , , , , , , "},
  };
  // check loads each case into a package of its own before reading its row.
  for (const RowCase& c : cases) check(c);
  // The payload is that of the latent image element.
  load(13, {{"biom:PalmprintImage/nc:BinaryBase64Object", "YWJj"}, {"biom:FrictionRidgeImage/nc:BinaryBase64Object", "QUI="}});
  // "YWJj" is four Base64 characters without padding, so 3 bytes, while "QUI=" gives 2. A size of
  // 3 shows the payload came from PalmprintImage, the latent image here, and not from
  // FrictionRidgeImage.
  EXPECT_EQ(ReadSizeOfRecordBinaryField(13, 1), 3);
}

// Unlike in Type-13, the monitoring mode reaches row 30 here, while a capture identification still
// leaves row 26 empty.
TEST_F(FrictionRidgeReaders, PalmPrintRows) {
  // Where the square sits decides row 21. Directly below the record element its five parts fill
  // the row in the order position, left, right, top, bottom; nested inside PalmprintImage it is
  // not read.
  const std::string square = "biom:FrictionRidgeImageSegmentPositionSquare/";
  const RowCase cases[] = {
      // The segment square is a child of the record element, read without the image.
      {15, {{square + "biom:PalmPositionCode", "22"}, {square + "biom:SegmentLeftHorizontalCoordinateValue", "1"},
            {square + "biom:SegmentRightHorizontalCoordinateValue", "2"},
            {square + "biom:SegmentTopVerticalCoordinateValue", "3"},
            {square + "biom:SegmentBottomVerticalCoordinateValue", "4"}},
       21, "22, 1, 2, 3, 4"},
      {15, {{"biom:PalmprintImage/" + square + "biom:PalmPositionCode", "22"}}, 21, ""},
      {15, {{"biom:PalmprintImage/biom:PalmprintImageMissingArea/biom:PalmMissingAreaReasonCode", "XX"}}, 18, ", XX"},
      {15, {{"biom:PalmprintImage/biom:PalmprintImageQuality/biom:PalmPositionCode", "22"},
            {"biom:PalmprintImage/biom:PalmprintImageQuality/biom:QualityValue", "80"}},
       24, "22, 80"},
      {15, {{"biom:PalmprintImage/biom:PalmPositionCode", "25"}}, 13, "25"},
      {15, {{"biom:PalmprintImage/biom:FingerprintImageAcquisitionProfileCode", "30"}}, 31, "30"},
      {15, {{"biom:PalmprintImage/biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode", "M"}}, 30, "M"},
      {15, {{"biom:PalmprintImage/biom:ImageCaptureDetail/biom:CaptureIdentification/nc:IdentificationID", "S"}}, 26, ""},
      // The image condition below the record element or below the image
      // element (as the XML editor writes it); the record element's wins.
      {15, {{"biom:PalmprintImage/biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode", "X"}}, 46, "X, , "},
      {15, {{"biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", "B"}}, 46, ", B, "},
      {15, {{"biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", "B"},
            {"biom:PalmprintImage/biom:SubjectExistentialDetails/biom:SubjectBodyClassCode", "C"}},
       46, ", B, "},
      {15, {{"biom:PalmprintImage", ""}, {"biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", "B"}}, 46, ", B, "},
  };
  // For row 46 the record element's condition replaces the image element's as a whole, not part by
  // part. With both present the class code C is dropped, and an empty PalmprintImage does not hide
  // the record-level status.
  for (const RowCase& c : cases) check(c);
}

}  // namespace
}  // namespace plavex
