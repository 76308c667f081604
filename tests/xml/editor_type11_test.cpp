// Field paths of Type-11 (voice) in the XML editor: the forensic detail,
// the source representation and the record's own items.
#include <gtest/gtest.h>

#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"

namespace plavex {
namespace {

// The forensic voice detail most Type-11 paths sit below; items outside it sit right below the
// record element.
const std::string kDetail = "biom:ForensicInvestigatoryVoiceDetail/";

TEST(XmlEditorType11, FieldPaths) {
  SetPlavexErrorReportMode(0);
  // An empty expected path means the case expects no path. Case 10 with "RCD" still gets RCD's
  // path from field 9, and field 9 with "AOD" gets the descriptor. Field 13 with "COM" gets the
  // audio comment, while "CONT_COM" reaches the container's.
  const test::FieldPathCase cases[] = {
      {"an item mnemonic in small letters", 5, "vrso_stc", kDetail + "biom:RecordingSettingDetail/biom:RecordingSourceCategoryCode"},
      {"the field's own mnemonic", 5, "VRSO", ""},
      {"an item mnemonic alone", -1, "VRSO_STC", ""},
      {"by mnemonic alone", -1, "RCD", kDetail + "biom:RecordCreationDate/nc:DateTime"},
      {"by number alone", 9, "", kDetail + "biom:RecordCreationDate/nc:DateTime"},
      {"the earlier row's mnemonic wins", 10, "RCD", kDetail + "biom:RecordCreationDate/nc:DateTime"},
      {"the descriptor's row comes first", 9, "AOD", kDetail + "biom:AudioObjectDescriptorCode"},
      {"the audio comment, not the container's", 13, "COM", kDetail + "biom:AudioCommentText"},
      {"the container's comment", 13, "CONT_COM", kDetail + "biom:DigitalMediaContainer/biom:AudioCommentText"},
      {"the media comment", 12, "PMO_COM", kDetail + "biom:PhysicalMediaObject/biom:MediaCommentText"},
      {"a list's first entry", 12, "PMO_STK", kDetail + "biom:PhysicalMediaObject/biom:SpeakerTrackList/biom:TrackID"},
      {"the radio transmission format", 8, "AQS_FDN",
       kDetail + "biom:SourceAcquisition/biom:AcquisitionRadioTransmissionFormatDescriptionText"},
      {"a vocal tag time in a date-time", 26, "VCD_TST",
       kDetail + "biom:VocalContentDiaryInformation/biom:TagStartDateTime/nc:DateTime"},
      {"another content's tag time in a date-time", 28, "OCD_TET",
       kDetail + "biom:OtherContentDiaryInformation/biom:TagEndDateTime/nc:DateTime"},
      {"the segment location's datum", 32, "SGEO_GDC",
       kDetail + "biom:SegmentGeographicalLocation/biom:LocationTwoDimensionalGeographicCoordinate/"
                 "biom:GeodeticDatumCoordinateSystemCode"},
      {"the collision list", -1, "VCI", kDetail + "biom:VocalCollisionIdentifierList/biom:SegmentIdentifier"},
      {"a speaker's Type-2 cross reference", 37, "SCC_T2C",
       kDetail + "biom:SegmentSpeakerCharacteristicsInformation/biom:Type2CrossReferenceIdentificationList/"
                 "biom:Type2CrossReferenceIdentification/nc:IdentificationID"},
      {"the channel comment", 38, "SCH_COM", kDetail + "biom:SegmentChannelInformation/biom:ChannelCommentText"},
      {"the capture organisation's name", -1, "SAN", kDetail + "biom:CaptureOrganization/nc:OrganizationName"},
      {"an annotation item", 902, "ANN_OWN", "biom:ProcessAnnotation/biom:ProcessOwnerText"},
      {"the external file", 994, nullptr, "biom:SourceExternalFileReferenceText"},
      {"the hash, below the record element", -1, "HAS", "biom:DigitalAudioRecordHashValue"},
      {"the source representation's segment", 997, "SOR_RSP",
       "biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID"},
      {"field 1", 1, "", ""},
      {"the IDC", 2, "IDC", ""},
      {"field 901", 901, "", ""},
      {"no capture location", 998, "GEO_UTE", ""},
  };
  // Runs every case against record type 11.
  test::expect_field_paths(11, cases);
}

}  // namespace
}  // namespace plavex
