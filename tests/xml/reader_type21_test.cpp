// The Type-21 reader of the XML encoding: associated context records.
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

// Binds the shared reader fixture to record type 21 and its context element.
class Type21Reader : public test::RecordReaderTest {
 protected:
  Type21Reader() : RecordReaderTest(21, "itl:PackageAssociatedContextRecord") {}
};

// The context image holds the payload, the condition, the segments and the capture detail. The
// medical device block, file format and identification sit directly below the record element.
TEST_F(Type21Reader, EveryRowReadsItsOwnElement) {
  const std::string image = "biom:ContextImage/";
  const std::string capture = image + "biom:BiometricCaptureDetail/";
  const test::Leaves own = {
      {"biom:MedicalDeviceInformation/biom:DeviceTypeText", "mdi1"},
      {"biom:MedicalDeviceInformation/biom:DeviceManufacturerText", "mdi2"},
      {"biom:MedicalDeviceInformation/biom:CaptureDeviceMakeText", "mdi3"},
      {"biom:MedicalDeviceInformation/biom:CaptureDeviceModelText", "mdi4"},
      {"biom:MedicalDeviceInformation/biom:CaptureDeviceSerialNumberText", "mdi5"},
      {"biom:MedicalDeviceInformation/nc:CommentText", "mdi6"},
      {"biom:ContextFileFormat/biom:ContextFileCategoryText", "aft1"},
      {"biom:ContextFileFormat/biom:ContextFileDecodingInstructionsText", "aft2"},
      {"biom:ContextCommentText", "com"},
      {"biom:ContextIdentification/nc:IdentificationID", "acn"},
      {"+itl:UserDefinedFields", "udf1"},
      {"+itl:UserDefinedFields", "udf2"},
      {"biom:ContextExternalFileReferenceText", "efr"},
      {"biom:ImageHashValue", "has"},
      {image + "nc:BinaryBase64Object", "YWJj"},
      // The image condition where the editor writes it.
      {image + "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode", "sub1"},
      {image + "biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", "sub2"},
      {image + "biom:SubjectExistentialDetails/biom:SubjectBodyClassCode", "sub3"},
      {image + "biom:ImageSegment/biom:ImageSegmentIdentification/nc:IdentificationID", "seg1"},
      {image + "biom:ImageSegment/biom:ImageSegmentInternalIdentification/nc:IdentificationID", "seg2"},
      {image + "biom:ImageSegment/biom:PositionPolygonVertexQuantity", "seg3"},
      {image + "biom:ImageSegment/+biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue", "h1"},
      {image + "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue", "v1"},
      {image + "biom:ImageSegment/+biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue", "h2"},
      {image + "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue", "v2"},
      {image + "biom:TimeSegment/biom:TimeSegmentStartTimeValue", "tix1"},
      {image + "biom:TimeSegment/biom:TimeSegmentEndTimeValue", "tix2"},
      {capture + "biom:CaptureDate/nc:Date", "acd"},
      {capture + "biom:ImageCaptureDateEstimateRange", "icdr"},
  };
  // Only ANN is added at record level and ORG and GEO below the capture detail. No IMG group is
  // loaded, so rows 6 to 12 hold the device information rather than image texts.
  load(with_groups(with_groups(own, {"ANN"}), {"ORG", "GEO"}, capture));
  // The six device leaves join into row 6, and the condition below the context image fills row 46.
  test::expect_every_row(21, 1,
                         {{1, "21"}, {2, "1"}, {4, "ORG1"}, {5, "acd"},
                          {6, "mdi1, mdi2, mdi3, mdi4, mdi5, mdi6"}, {15, "aft1, aft2"},
                          {16, "seg1, seg2, seg3, h1, v1, h2, v2"}, {19, "tix1, tix2"}, {20, "com"}, {21, "acn"},
                          {22, "icdr"}, {46, "sub1, sub2, sub3"}, {47, "ORG2"}, {100, "udf1"}, {101, "udf2"},
                          {902, group_row("ANN")}, {993, "ORG3"}, {994, "efr"}, {996, "has"},
                          {998, group_row("GEO")}});
  // ASSERT guards the three-byte comparison of the decoded context payload.
  ASSERT_EQ(ReadSizeOfRecordBinaryField(21, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(21, 1), "abc", 3), 0);
}

TEST_F(Type21Reader, EdgeCases) {
  // The helper's argument appears as the first of the three condition parts, e.g. "image, , ".
  const auto condition = test::subject_condition;
  // Examples: an identification with bare text "7" and no identifier child gives "". Video before
  // audio gives "a", so audio is preferred over video. A condition below a video context element
  // is also read. Without any context element, row 46 still holds three empty parts while rows 16,
  // 19 and 998 stay empty.
  const RowCase cases[] = {
      {element("biom:MedicalDeviceInformation", element("biom:CaptureDeviceMakeText", "make") +
                                                    element("biom:CaptureDeviceModelText", "model") +
                                                    element("biom:CaptureDeviceSerialNumberText", "sn")),
       6, ", make, model, sn"},
      // The context identification: its whole text, only with an identifier in it.
      {element("biom:ContextIdentification", element("nc:IdentificationID", "7")), 21, "7"},
      {element("biom:ContextIdentification", "7"), 21, ""},
      // Without a context element.
      {"", 46, ", , "},
      {"", 902, ", , , "},
      {"", 16, ""},
      {"", 19, ""},
      {"", 998, ""},
      {element("biom:ContextAudio", ""), 998, ", , , , , , , , , , , , , , "},
      // The first context element of image, audio and video is read.
      {element("biom:ContextVideo", element("biom:TimeSegment", element("biom:TimeSegmentStartTimeValue", "v"))) +
           element("biom:ContextAudio", element("biom:TimeSegment", element("biom:TimeSegmentStartTimeValue", "a"))),
       19, "a"},
      // The capture detail: the biometric one, else the image one.
      {element("biom:ContextImage", element("biom:ImageCaptureDetail",
                                            element("biom:ImageCaptureDateEstimateRange", "R"))),
       22, "R"},
      // The image condition: below the record element, else below the
      // context element (as the editor writes it); the record element's wins.
      {element("biom:ContextImage", condition("image")), 46, "image, , "},
      {condition("record"), 46, "record, , "},
      {condition("record") + element("biom:ContextImage", condition("image")), 46, "record, , "},
      {element("biom:ContextVideo", condition("video")), 46, "video, , "},
      {element("biom:ContextImage", "") + condition("record"), 46, "record, , "},
      // The editor's external file reference, not the shared one.
      {element("biom:SourceExternalFileReferenceText", "shared"), 994, ""},
  };
  // Runs every case above against its row.
  expect_cases(cases);
  // An empty record element leaves the record with no binary buffer.
  load("");
  EXPECT_EQ(record().binary_data, nullptr);
}

}  // namespace
}  // namespace plavex
