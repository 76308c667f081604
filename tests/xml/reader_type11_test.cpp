// The Type-11 reader of the XML encoding: voice records, with the forensic
// detail's joins and lists, the audio payload and refresh walks.
#include <gtest/gtest.h>

#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

constexpr const char* kElement = "itl:PackageVoiceDataRecord";
constexpr const char* kDetail = "biom:ForensicInvestigatoryVoiceDetail/";

// Every test loads a single Type-11 record, so the record under test is always the first one of
// type 11.
RecordObject& record() { return record_at(11, 0); }
// Copies the cell into a std::string so that EXPECT_EQ compares text rather than pointers; the
// number is the field number the assertions name, such as 3 or 997.
std::string row(int number) { return std::string(record().field_table.cell(1, number)); }

class Type11Reader : public ::testing::Test {
 protected:
  // Sets the error report mode to 0 before every test, so each case starts from the same mode.
  void SetUp() override { SetPlavexErrorReportMode(0); }
  // Loads one Type-11 record with IDC 1 and the given leaves after its head.
  void load(const test::Leaves& leaves) {
    // The record head, with type 11 and IDC "1", comes first, and the caller's leaves are appended
    // in their given order. The list and last-present cases depend on that order.
    test::Leaves all = test::record_head(11, "1");
    all.insert(all.end(), leaves.begin(), leaves.end());
    // The package lists one Type-11 entry and holds the single record element. A failed ASSERT
    // here returns only from load, not from the test, so the test's later checks still run.
    ASSERT_EQ(test::load_xml(test::package_of({{11, "1"}}, {test::record_element(kElement, all)})), 1);
  }
};

TEST_F(Type11Reader, RecordWithHeadAndAudioOnly) {
  // The base64 text decodes to the four bytes that the next two assertions check.
  load({{"biom:SourceRepresentation/nc:BinaryBase64Object", "UklGRg=="}});
  ASSERT_EQ(ReadSizeOfRecordBinaryField(11, 1), 4);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(11, 1), "RIFF", 4), 0);
  // With no detail leaves, a joined row still holds one ", " between its empty items. For example,
  // row 5's ", , , " is four empty items and row 995's ", " is two. Plain or list rows such as 4
  // and 34 read "".
  const std::pair<int, std::string> rows[] = {
      {1, "11"}, {2, "1"}, {5, ", , , "}, {12, ", , , , , , "}, {14, ", , , , , , , "},
      {26, ", , , , , , , , , , , , "}, {28, ", , , , , , , , , , , , "},
      {32, ", , , , , , , , , , , , , , , "}, {37, ", , , , , , , , , , , , , , , "}, {902, ", , , "},
      {995, ", "}, {997, ""}, {4, ""}, {9, ""}, {10, ""}, {34, ""}, {51, ""}, {993, ""}, {998, ""}};
  // EXPECT rather than ASSERT, so every mismatching row is reported, each tagged with its number.
  for (const auto& [number, value] : rows) EXPECT_EQ(row(number), value) << "row " << number;
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(11, 1, 1)), "RCC");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(11, 1, 5)), "VRSO");
  // Row 150 lies in the user-defined range, so its name is the number itself and its description
  // is the generic one.
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(11, 1, 150)), "150");
  EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(11, 1, 150, nullptr)), "User-defined field");
}

// Each case: leaves below the record element, a row, and its value.
struct RowCase {
  // Leaf paths below the record element, appended after the head in this order.
  test::Leaves leaves;
  int row;
  // Expected text, with ", " between joined items and empty positions kept.
  std::string value;
};

TEST_F(Type11Reader, RowsAndJoins) {
  const std::string detail = kDetail;
  const std::string setting = detail + "biom:RecordingSettingDetail/";
  const std::string location = detail + "biom:SegmentGeographicalLocation/";
  const std::string speaker = detail + "biom:SegmentSpeakerCharacteristicsInformation/";
  // Each case loads its own package and checks exactly one row. Several cases share a row number,
  // so they differ only by their leaves.
  const RowCase cases[] = {
      // The forensic detail's descriptor code wins over the source representation's.
      {{{"biom:SourceRepresentation/biom:AudioObjectDescriptorCode", "S"}}, 3, "S"},
      {{{"biom:SourceRepresentation/biom:AudioObjectDescriptorCode", "S"},
        {detail + "biom:AudioObjectDescriptorCode", "F"}},
       3, "F"},
      // The country is the last of its six elements present, in their order.
      {{{setting + "biom:RecordingSourceCategoryCode", "C"},
        {setting + "biom:RecordingSourceCountryGENCNumericCode", "840"},
        {setting + "biom:RecordingSourceCountryISO3166Alpha2Code", "US"}},
       5, "C, , , 840"},
      {{{setting + "biom:RecordingSourceCountryISO3166Alpha3Code", "USA"},
        {setting + "biom:RecordingSourceCountryISO3166Alpha2Code", "US"}},
       5, ", , , USA"},
      // The datum name wins over its code in the segment location.
      {{{location + "biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode", "WGS84"},
        {location + "biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemName", "W"}},
       32, ", , , , , , , , , W, , , , , , "},
      // Only the first segment identifier of the location's list.
      {{{location + "biom:SegmentIdentifierList/+biom:SegmentIdentifier", "1"},
        {location + "biom:SegmentIdentifierList/+biom:SegmentIdentifier", "2"}},
       32, "1, , , , , , , , , , , , , , , "},
      // Lists gather every element of their name.
      {{{detail + "biom:SegmentProcessingPriorityInformation/biom:SegmentIdentifierList/+biom:SegmentIdentifier", "1"},
        {detail + "biom:SegmentProcessingPriorityInformation/biom:SegmentIdentifierList/+biom:Other", "x"},
        {detail + "biom:SegmentProcessingPriorityInformation/biom:SegmentIdentifierList/+biom:SegmentIdentifier", "2"},
        {detail + "biom:SegmentProcessingPriorityInformation/biom:ProcessingPriorityValue", "3"}},
       35, "1, 2, 3"},
      {{{detail + "biom:PhysicalMediaObject/biom:SpeakerTrackList/+biom:TrackID", "4"},
        {detail + "biom:PhysicalMediaObject/biom:SpeakerTrackList/+biom:TrackID", "5"}},
       12, ", , , , , 4, 5, "},
      {{{detail + "biom:VocalCollisionIdentifierList/+biom:SegmentIdentifier", "8"},
        {detail + "biom:VocalCollisionIdentifierList/+biom:SegmentIdentifier", "9"}},
       34, "8, 9"},
      {{{detail + "biom:VocalCollisionIdentifierList", ""}}, 34, ""},
      // Diaries: the other-content diary's tag times are the elements' own texts.
      {{{detail + "biom:OtherContentDiaryInformation/biom:SegmentIdentifier", "7"},
        {detail + "biom:OtherContentDiaryInformation/biom:TagStartDateTime/nc:DateTime", "T1"}},
       28, "7, , , , , , T1, , , , , , "},
      {{{detail + "biom:VocalContentDiaryInformation/biom:TrackChannelList/+biom:TrackID", "1"},
        {detail + "biom:VocalContentDiaryInformation/biom:TrackChannelList/+biom:TrackID", "2"},
        {detail + "biom:VocalContentDiaryInformation/biom:TagEndDateTime/nc:DateTime", "T2"}},
       26, ", 1, 2, , , , , , T2, , , , , "},
      // Speaker characteristics: the cross-reference list takes each entry's
      // identification; a first entry without one leaves an empty item.
      {{{speaker + "biom:Type2CrossReferenceIdentificationList/+biom:Type2CrossReferenceIdentification/nc:IdentificationCategoryText", "c"},
        {speaker + "biom:Type2CrossReferenceIdentificationList/+biom:Type2CrossReferenceIdentification/nc:IdentificationID", "2"},
        {speaker + "biom:Type2CrossReferenceIdentificationList/+biom:Type2CrossReferenceIdentification/nc:IdentificationID", "3"},
        {speaker + "biom:SpeakerList/+biom:SpeakerIdentifier", "s"},
        {speaker + "biom:SpeechCharacteristicsCommentText", "end"}},
       37, ", s, , 2, 3, , , , , , , , , , , , , end"},
      // Row 997 is the source identification, with the segment when there is one.
      {{{"biom:SourceRepresentation/biom:SourceIdentification/nc:IdentificationID", "R1"},
        {"biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID", "R2"}},
       997, "R1, R2"},
      {{{"biom:SourceRepresentation/biom:SourceIdentification/nc:IdentificationID", "R1"}}, 997, "R1"},
      {{{"biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID", "R2"}}, 997, ", R2"},
      {{{"biom:DigitalAudioRecordHashValue", "h"}}, 996, "h"},
      {{{"biom:ImageHashValue", "h"}}, 996, ""},
      {{{detail + "biom:AudioCommentText", "note"}}, 51, "note"},
      {{{detail + "biom:DigitalMediaContainer/biom:AudioCommentText", "c"}}, 13, ", , c"},
      // Names as written: the media comment element exactly.
      {{{detail + "biom:PhysicalMediaObject/biom:MediaComment", "m"}}, 12, ", , , , , , "},
      {{{detail + "biom:PhysicalMediaObject/biom:MediaCommentText", "m"}}, 12, ", , , , , , m"},
      {{{"biom:SourceExternalFileReferenceText", "f.wav"}}, 994, "f.wav"},
  };
  for (const RowCase& c : cases) {
    // The trace labels a failure with the case's first leaf path, which tells apart cases that
    // check the same row.
    SCOPED_TRACE(c.leaves.front().first);
    load(c.leaves);
    EXPECT_EQ(row(c.row), c.value) << "row " << c.row;
  }
}

TEST_F(Type11Reader, UserDefinedFieldsStartAtRow100AndStopAt900) {
  // Repeated user-defined elements fill consecutive rows from 100 in document order, and row 200
  // stays empty.
  load({{"+itl:UserDefinedFields", "a"}, {"+itl:UserDefinedFields", "b"}});
  EXPECT_EQ(row(100), "a");
  EXPECT_EQ(row(101), "b");
  EXPECT_EQ(row(200), "");
  test::Leaves many;
  // Values 0 to 849 are loaded. Rows 100 to 900 hold 801 of them, so value i lands in row 100+i
  // and the last one kept is 800 in row 900. Values 801 to 849 are dropped, leaving row 901 empty.
  for (int i = 0; i < 850; ++i) many.emplace_back("+itl:UserDefinedFields", std::to_string(i));
  load(many);
  EXPECT_EQ(row(900), "800");
  EXPECT_EQ(row(901), "");
  // Fixed rows above 900 keep their head-only contents, showing the overflow does not spill into
  // 902, 994 or 998.
  EXPECT_EQ(row(902), ", , , ");
  EXPECT_EQ(row(994), "");
  EXPECT_EQ(row(998), "");
}

// A refresh walk reads the element anew into the same object: lists and
// joins whose elements went are read empty.
TEST_F(Type11Reader, RefreshWalkReadsWhatTheElementHoldsNow) {
  const std::string detail = kDetail;
  // Fills the physical media join, a diary track list, the speaker list and the collision list, so
  // each can be emptied before the refresh.
  load({{detail + "biom:PhysicalMediaObject/biom:SpeakerTrackList/+biom:TrackID", "4"},
        {detail + "biom:PhysicalMediaObject/biom:MediaCategoryText", "tape"},
        {detail + "biom:RedactionDiaryInformation/biom:TrackChannelList/+biom:TrackID", "1"},
        {detail + "biom:SegmentSpeakerCharacteristicsInformation/biom:SpeakerList/+biom:SpeakerIdentifier", "s"},
        {detail + "biom:VocalCollisionIdentifierList/+biom:SegmentIdentifier", "8"},
        {"biom:SourceRepresentation/nc:BinaryBase64Object", "AAEC"}});
  // Keeps the record's address to show that the refresh walk reads into the same object rather
  // than a new one.
  RecordObject* first = &record();
  // The media category is the first of seven items and the track list fills the sixth.
  EXPECT_EQ(row(12), "tape, , , , , 4, ");
  EXPECT_EQ(row(22), ", 1, , , ");
  EXPECT_EQ(row(37), ", s, , , , , , , , , , , , , , ");
  // The edits go straight into the document held in state, below the detail element, and the
  // package is not loaded again.
  pugi::xml_node detail_element = state()
                                      .xml_package_document->document_element()
                                      .child(kElement)
                                      .child("biom:ForensicInvestigatoryVoiceDetail");
  // remove_children empties each element but keeps it, so the refresh sees present but empty
  // elements rather than absent ones.
  detail_element.child("biom:PhysicalMediaObject").remove_children();
  detail_element.child("biom:RedactionDiaryInformation").child("biom:TrackChannelList").remove_children();
  detail_element.child("biom:SegmentSpeakerCharacteristicsInformation").remove_children();
  detail_element.child("biom:VocalCollisionIdentifierList").remove_children();
  // Walks the edited document again.
  LoadRecordsFromXML();
  // The refresh walk reuses the object whose address was kept before the edit.
  EXPECT_EQ(&record(), first);
  EXPECT_EQ(test::refresh_differences(11), "");
  // Emptied joins keep their separators, so for example row 12 falls back to its seven empty
  // items.
  EXPECT_EQ(row(12), ", , , , , , ");
  EXPECT_EQ(row(22), ", , , , ");
  EXPECT_EQ(row(37), ", , , , , , , , , , , , , , , ");
  // The emptied collision list reads "" with no separators, as a list rather than a fixed join.
  EXPECT_EQ(row(34), "");
  // The payload element was not touched: "AAEC" is three bytes and is still held after the
  // refresh.
  EXPECT_EQ(record().binary().size(), 3u);
}

}  // namespace
}  // namespace plavex
