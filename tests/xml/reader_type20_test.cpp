// The Type-20 reader of the XML encoding: source representation records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/reader_rows.h"
#include "support/xml_package.h"

namespace plavex {
namespace {

using test::element;
using test::group_row;
using test::RowCase;
using test::with_groups;

// Binds the shared reader fixture to record type 20 and its representation element.
class Type20Reader : public test::RecordReaderTest {
 protected:
  Type20Reader() : RecordReaderTest(20, "itl:PackageSourceRepresentationRecord") {}
};

// The image prefix is the source image element and the capture prefix its biometric capture
// detail. The expected rows show where each leaf must be read from.
TEST_F(Type20Reader, EveryRowReadsItsOwnElement) {
  const std::string image = "biom:SourceImage/";
  const std::string capture = image + "biom:BiometricCaptureDetail/";
  const test::Leaves own = {
      {"biom:SourceRecordCardinalityCode", "car"},
      {"biom:SourceAcquisition/biom:AcquisitionSourceCode", "aqs1"},
      {"biom:SourceAcquisition/biom:AcquisitionDigitalConversionDescriptionText", "aqs2"},
      {"biom:SourceAcquisition/biom:AcquisitionFormatDescriptionText", "aqs3"},
      {"biom:SourceAcquisition/biom:AcquisitionSpecialCharacteristicsText", "aqs4"},
      {"biom:SourceFileFormat/biom:SourceFileCategoryText", "sft1"},
      {"biom:SourceFileFormat/biom:SourceFileDecodingInstructionsText", "sft2"},
      {"biom:SourceCommentText", "com"},
      {"biom:SourceIdentification/nc:IdentificationID", "srn"},
      {"+itl:UserDefinedFields", "udf1"},
      {"+itl:UserDefinedFields", "udf2"},
      {"biom:SourceExternalFileReferenceText", "efr"},
      {"biom:ImageHashValue", "has"},
      {image + "nc:BinaryBase64Object", "YWJj"},
      {image + "biom:ImageColorSpaceCode", "csp"},
      {image + "biom:ImageSegment/biom:ImageSegmentIdentification/nc:IdentificationID", "seg1"},
      {image + "biom:ImageSegment/biom:ImageSegmentInternalIdentification/nc:IdentificationID", "seg2"},
      {image + "biom:ImageSegment/biom:PositionPolygonVertexQuantity", "seg3"},
      {image + "biom:ImageSegment/+biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue", "h1"},
      {image + "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue", "v1"},
      {image + "biom:ImageSegment/+biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue", "h2"},
      {image + "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue", "v2"},
      {image + "biom:TimeSegment/biom:TimeSegmentStartTimeValue", "tix1"},
      {image + "biom:TimeSegment/biom:TimeSegmentEndTimeValue", "tix2"},
      {capture + "biom:CaptureDate/nc:Date", "srd"},
      {capture + "biom:CaptureHorizontalPixelDensityValue", "shps"},
      {capture + "biom:CaptureVerticalPixelDensityValue", "svps"},
      {capture + "biom:ImageCaptureDateEstimateRange", "icdr"},
      {capture + "biom:CaptureDeviceIdentification/nc:IdentificationID", "dui"},
  };
  // No SOR group is added here, and row 997 is absent from the expectations below.
  load(
      with_groups(with_groups(with_groups(own, {"ANN", "ASC"}), {"IMG"}, image), {"ORG", "MMS", "GEO"}, capture));
  // Row 47 must stay empty even with the ORG group loaded: here ORG fills only rows 4 and 993.
  // User-defined fields start at row 100 rather than 200.
  test::expect_every_row(
      20, 1,
      {{1, "20"}, {2, "1"}, {3, "car"}, {4, "ORG1"}, {5, "srd"}, {6, "IMG1"}, {7, "IMG2"}, {8, "IMG3"}, {9, "IMG4"},
       {10, "IMG5"}, {11, "IMG6"}, {12, "IMG7"}, {13, "csp"}, {14, "aqs1, aqs2, aqs3, aqs4"}, {15, "sft1, sft2"},
       {16, "seg1, seg2, seg3, h1, v1, h2, v2"}, {17, "shps"}, {18, "svps"}, {19, "tix1, tix2"}, {20, "com"},
       {21, "srn"}, {22, "icdr"}, {100, "udf1"}, {101, "udf2"}, {902, group_row("ANN")}, {903, "dui"},
       {904, group_row("MMS")}, {47, ""}, {993, "ORG3"}, {994, "efr"}, {995, group_row("ASC")}, {996, "has"},
       {998, group_row("GEO")}});
  int part = 0;
  // The same six record texts the image decoders read must match IMG1 to IMG6 in order.
  for (const char* name : {"HLL", "VLL", "SLC", "THPS", "TVPS", "CGA"})
    EXPECT_EQ(record().text(name), "IMG" + std::to_string(++part)) << name;
  // ASSERT stops the test on a wrong size before the three-byte comparison.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(20, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(20, 1), "abc", 3), 0);
}

// One payload element, used after the cases to check that a video element's payload becomes the
// record's binary.
TEST_F(Type20Reader, EdgeCases) {
  const std::string payload = "<nc:BinaryBase64Object>YWJj</nc:BinaryBase64Object>";
  const std::string capture_date = element("biom:CaptureDate", "<nc:Date>D</nc:Date>");
  // The order cases show that image wins over audio and audio over video. Video followed by audio
  // gives "audio" in row 13, and audio followed by an empty image gives "". A biometric capture
  // detail is chosen whenever present, even empty: with both details, row 5 is "" although the
  // image detail holds "D".
  const RowCase cases[] = {
      // Without a representation element: only the rows of the record element.
      {"", 902, ", , , "},
      {"", 995, ", "},
      {"", 998, ""},
      {"", 904, ""},
      {"<biom:SourceCommentText>c</biom:SourceCommentText>", 20, "c"},
      // The first representation element of image, audio and video is read.
      {element("biom:SourceVideo", "<biom:ImageColorSpaceCode>video</biom:ImageColorSpaceCode>"), 13, "video"},
      {element("biom:SourceVideo", "<biom:ImageColorSpaceCode>video</biom:ImageColorSpaceCode>") +
           element("biom:SourceAudio", "<biom:ImageColorSpaceCode>audio</biom:ImageColorSpaceCode>"),
       13, "audio"},
      {element("biom:SourceAudio", "<biom:ImageColorSpaceCode>audio</biom:ImageColorSpaceCode>") +
           element("biom:SourceImage", ""),
       13, ""},
      // The capture detail: the biometric one, else the image one.
      {element("biom:SourceImage", element("biom:ImageCaptureDetail", capture_date)), 5, "D"},
      {element("biom:SourceImage", element("biom:ImageCaptureDetail", capture_date) +
                                       element("biom:BiometricCaptureDetail", "")),
       5, ""},
      {element("biom:SourceImage", ""), 998, ", , , , , , , , , , , , , , "},
      {element("biom:SourceImage", ""), 904, ""},
      {element("biom:SourceVideo", element("biom:ImageCaptureDetail", "")), 904, ", , "},
      // The segment's vertices are read without the identifications.
      {element("biom:SourceImage",
               element("biom:ImageSegment", element("biom:PositionPolygonVertex",
                                                    "<biom:PositionVerticalCoordinateValue>7"
                                                    "</biom:PositionVerticalCoordinateValue>"))),
       16, ", 7"},
      {element("biom:SourceImage", element("biom:TimeSegment", "<biom:TimeSegmentEndTimeValue>E"
                                                                "</biom:TimeSegmentEndTimeValue>")),
       19, ", E"},
      {element("biom:SourceFileFormat", "<biom:SourceFileDecodingInstructionsText>I"
                                        "</biom:SourceFileDecodingInstructionsText>"),
       15, ", I"},
  };
  // Runs every case above against its row.
  expect_cases(cases);
  // The video element's payload is the record's.
  load(element("biom:SourceVideo", payload));
  EXPECT_EQ(ReadSizeOfRecordBinaryField(20, 1), 3);
  // Reloading without a representation element leaves no binary buffer, and HLL and VLL read "0".
  load("");
  EXPECT_EQ(record().binary_data, nullptr);
  EXPECT_EQ(record().text("HLL"), "0");
  EXPECT_EQ(record().text("VLL"), "0");
}

// Type 20's user-defined fields begin at row 100, so "a" and "b" take rows 100 and 101 and row 200
// stays empty.
TEST_F(Type20Reader, UserDefinedFieldsFromRow100) {
  load("<itl:UserDefinedFields>a</itl:UserDefinedFields><itl:UserDefinedFields>b</itl:UserDefinedFields>");
  EXPECT_EQ(field(100), "a");
  EXPECT_EQ(field(101), "b");
  EXPECT_EQ(field(200), "");
}

}  // namespace
}  // namespace plavex
