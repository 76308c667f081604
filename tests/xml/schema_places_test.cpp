// Values the editor writes where the published schemas put them, where
// earlier versions wrote them at places the schemas have none for: a new
// value goes to the schemas' place, a document in either form reads, and a
// value set in a document written before replaces the old one there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/field_path_cases.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::element;
using test::field_text;
using test::last_error;
using test::text_below_record;

// The path prefix below the Type-2 record element for the first eight cases' schema places.
const std::string kDetail = "itl:UserDefinedDescriptiveDetail/int-i:DomainDefinedDescriptiveDetail/";

// The Type-2 detail around `content`, as earlier versions wrote it.
std::string type2_detail(const std::string& content) {
  // Uses the same first two steps as kDetail, so a former content differs from the schema place
  // only further down.
  return element("itl:UserDefinedDescriptiveDetail", element("int-i:DomainDefinedDescriptiveDetail", content));
}

// One value whose place in the document moved. The row is given by type and number, and the value
// is set through InsertRecordTxtField with the mnemonic.
struct MovedValue {
  std::string name;
  int type;
  int32_t number;
  const char* mnemonic;
  std::string place;   // where the schemas put the value, below the record element
  std::string former;  // the record's content as earlier versions wrote the value "old"
  // For a row of several parts, the separators around the value. For example, the diary date has
  // eight parts before it and four after, so the row reads as thirteen parts with the value in the
  // ninth. The birth date start has an empty part after it, giving "new, ".
  std::string before;  // what the row reads before the value and after it (the other parts of a join)
  std::string after;
};

const std::vector<MovedValue>& moved_values() {
  // A function-local static, built on first use and shared by the three tests that walk it.
  static const std::vector<MovedValue> cases = {
      // The first profile's latent identifiers, inside the miscellaneous identification.
      {"the latent case evidence", 2, 8, "SQN",
       kDetail + "int-i:RecordMetadata/int-i:MiscellaneousIdentification/int-i:LatentCaseEvidenceIdentifier",
       type2_detail(element("int-i:RecordMetadata", element("int-i:LatentCaseEvidenceIdentifier", "old"))), "", ""},
      {"the latent identifier", 2, 9, "MID",
       kDetail + "int-i:RecordMetadata/int-i:MiscellaneousIdentification/int-i:LatentIdentifier",
       type2_detail(element("int-i:RecordMetadata", element("int-i:LatentIdentifier", "old"))), "", ""},
      {"the latent unique identifier", 2, 93, "LID",
       kDetail + "int-i:RecordMetadata/int-i:MiscellaneousIdentification/int-i:LatentUniqueIdentifier",
       type2_detail(element("int-i:RecordMetadata", element("int-i:LatentUniqueIdentifier", "old"))), "", ""},
      // Elements that hold only child elements: the value goes into the child.
      {"an alias", 2, 34, "AKA",
       kDetail + "int-i:RecordSubject/int-i:PersonAliases/int-i:PersonName/int-i:PersonExtendedName",
       type2_detail(element("int-i:RecordSubject", element("int-i:PersonAliases", "old"))), "", ""},
      {"the birth date range's start", 2, 36, "DBR_SDA",
       kDetail + "int-i:RecordSubject/int-i:PersonBirthDateRange/nc:StartDate/nc:Date",
       type2_detail(element("int-i:RecordSubject", element("int-i:PersonBirthDateRange", element("nc:StartDate", "old")))),
       "", ", "},
      {"the father's name", 2, 75, "FFN", kDetail + "int-i:RecordSubject/int-i:PersonFather/int-i:PersonExtendedName",
       type2_detail(element("int-i:RecordSubject", element("int-i:PersonFather", "old"))), "", ""},
      {"the mother's family name", 2, 76, "MMN", kDetail + "int-i:RecordSubject/int-i:PersonMother/nc:PersonSurName",
       type2_detail(element("int-i:RecordSubject", element("int-i:PersonMother", "old"))), "", ""},
      {"the national person inquiry", 2, 91, "NPI",
       kDetail + "int-i:RecordMetadata/int-i:MiscellaneousIdentification/int-i:NationalPersonInquiryIdentifier/"
                 "nc:IdentificationID",
       type2_detail(element("int-i:RecordMetadata",
                            element("int-i:MiscellaneousIdentification",
                                    element("int-i:NationalPersonInquiryIdentifier", "old")))),
       "", ""},
      {"a Type-10 record's reference", 10, 39, "T10",
       "biom:FaceImage/biom:PhysicalFeatureReferenceIdentification/nc:IdentificationID",
       element("biom:FaceImage", element("biom:PhysicalFeatureReferenceIdentification", "old")), "", ""},
      {"an occlusion's opacity", 10, 45, "OCC_OCY", "biom:FaceImage/biom:FaceImageOcclusion/biom:FaceImageOcclusionOpacityCode",
       element("biom:FaceImage", element("biom:FaceImageOcclusion", "old")), "", ""},
      {"the voice record's creation", 11, 9, "RCD", "biom:ForensicInvestigatoryVoiceDetail/biom:RecordCreationDate/nc:DateTime",
       element("biom:ForensicInvestigatoryVoiceDetail", element("biom:RecordCreationDate", "old")), "", ""},
      {"the voice recording's date", 11, 10, "VRD", "biom:ForensicInvestigatoryVoiceDetail/biom:CaptureDate/nc:DateTime",
       element("biom:ForensicInvestigatoryVoiceDetail", element("biom:CaptureDate", "old")), "", ""},
      {"a diary's original recording date", 11, 26, "VCD_ORD",
       "biom:ForensicInvestigatoryVoiceDetail/biom:VocalContentDiaryInformation/biom:OriginalRecordingDate/nc:Date",
       element("biom:ForensicInvestigatoryVoiceDetail",
               element("biom:VocalContentDiaryInformation", element("biom:OriginalRecordingDate", "old"))),
       ", , , , , , , , ", ", , , , "},
      // Elements moved to another parent.
      {"a face's monitoring mode", 10, 30, "DMM", "biom:FaceImage/biom:ImageCaptureDetail/biom:CaptureDeviceMonitoringModeCode",
       element("biom:FaceImage", element("biom:CaptureDeviceMonitoringModeCode", "old")), "", ""},
      {"a face's estimated capture date", 10, 34, "ICDR",
       "biom:FaceImage/biom:ImageCaptureDetail/biom:ImageCaptureDateEstimateRange",
       element("biom:FaceImage", element("biom:ImageCaptureDateEstimateRange", "old")), "", ""},
      {"the voice's descriptor", 11, 3, "AOD", "biom:ForensicInvestigatoryVoiceDetail/biom:AudioObjectDescriptorCode",
       element("biom:SourceRepresentation", element("biom:AudioObjectDescriptorCode", "old")), "", ""},
      {"a palm print's acquisition profile", 15, 31, "PAP", "biom:PalmprintImage/biom:PalmPrintImageAcquisitionProfileCode",
       element("biom:PalmprintImage", element("biom:FingerprintImageAcquisitionProfileCode", "old")), "", ""},
      {"a plantar image's acquisition profile", 19, 31, "TAP",
       "biom:PlantarImage/biom:PlantarPrintImageAcquisitionProfileCode",
       element("biom:PlantarImage", element("biom:FingerprintImageAcquisitionProfileCode", "old")), "", ""},
      // The external file reference of the image types, below the image element.
      {"a face's external file", 10, 994, "EFR", "biom:FaceImage/biom:SourceExternalFileReferenceText",
       element("biom:SourceExternalFileReferenceText", "old"), "", ""},
      {"a latent's external file", 13, 994, "EFR", "biom:FrictionRidgeImage/biom:SourceExternalFileReferenceText",
       element("biom:SourceExternalFileReferenceText", "old"), "", ""},
      {"a fingerprint's external file", 14, 994, "EFR", "biom:FingerImpressionImage/biom:SourceExternalFileReferenceText",
       element("biom:SourceExternalFileReferenceText", "old"), "", ""},
      {"a palm print's external file", 15, 994, "EFR", "biom:PalmprintImage/biom:SourceExternalFileReferenceText",
       element("biom:SourceExternalFileReferenceText", "old"), "", ""},
      {"a test image's external file", 16, 994, "EFR", "biom:TestImage/biom:SourceExternalFileReferenceText",
       element("biom:SourceExternalFileReferenceText", "old"), "", ""},
      {"an iris's external file", 17, 994, "EFR", "biom:IrisImage/biom:SourceExternalFileReferenceText",
       element("biom:SourceExternalFileReferenceText", "old"), "", ""},
      {"a plantar image's external file", 19, 994, "EFR", "biom:PlantarImage/biom:SourceExternalFileReferenceText",
       element("biom:SourceExternalFileReferenceText", "old"), "", ""},
  };
  return cases;
}

class SchemaPlaces : public test::XmlFieldPaths {};

TEST_F(SchemaPlaces, ANewValueGoesWhereTheSchemasPutIt) {
  for (const MovedValue& c : moved_values()) {
    SCOPED_TRACE(c.name);
    const int type = c.type;
    // Each case starts from a new file. The value is inserted with record index -1, and the checks
    // below find it at record 0.
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(InsertRecordTxtField(type, -1, c.number, c.mnemonic, "new"), 0) << last_error();
    // The value must be at the schema place, and the row must read it back joined with its empty
    // sibling parts.
    EXPECT_EQ(text_below_record(type, 0, c.place), "new");
    EXPECT_EQ(field_text(type, 0, c.number), c.before + "new" + c.after);
  }
}

TEST_F(SchemaPlaces, DocumentsInEitherFormRead) {
  for (const MovedValue& c : moved_values()) {
    SCOPED_TRACE(c.name);
    const int type = c.type;
    const std::string name(record_element_name(type));
    // Record head with IDC "0", then the value at its schema place: the new form.
    test::Leaves leaves = test::record_head(type, "0");
    leaves.emplace_back(c.place, "doc");
    ASSERT_EQ(test::load_xml(test::package_of({{type, "0"}}, {test::record_element(name, leaves)})), 1);
    EXPECT_EQ(field_text(type, 0, c.number), c.before + "doc" + c.after);
    // The former form, with c.former as the record's whole content. Both forms must fill the same
    // row with the same separators.
    ASSERT_EQ(test::load_xml(test::record_package(name, std::to_string(type), "0", c.former)), 1);
    EXPECT_EQ(field_text(type, 0, c.number), c.before + "old" + c.after);
  }
}

// In a document written before, the value set goes to the schemas' place,
// and the old one is gone.
TEST_F(SchemaPlaces, AValueSetInADocumentWrittenBeforeReplacesTheOldOne) {
  for (const MovedValue& c : moved_values()) {
    SCOPED_TRACE(c.name);
    const int type = c.type;
    ASSERT_EQ(test::load_xml(test::record_package(std::string(record_element_name(type)), std::to_string(type), "0",
                                                  c.former)),
              1);
    // Setting the value in a former document writes it to the schema place.
    ASSERT_EQ(InsertRecordTxtField(type, 0, c.number, c.mnemonic, "new"), 0) << last_error();
    EXPECT_EQ(text_below_record(type, 0, c.place), "new");
    // "old" must be gone from the whole record element, so the value is moved rather than copied.
    // On failure the element's text is printed.
    EXPECT_EQ(test::record_element_text(type).find("old"), std::string::npos) << test::record_element_text(type);
    EXPECT_EQ(field_text(type, 0, c.number), c.before + "new" + c.after);
  }
}

// The image condition's items stay together: below the record element, or
// below the image element of a record that holds it there.
TEST_F(SchemaPlaces, TheImageConditionStaysWhereTheRecordHoldsIt) {
  struct Type {
    int number;
    std::string image;
  };
  // The four types whose image condition, row 46, may sit at the record or below the image
  // element.
  for (const Type& type : {Type{14, "biom:FingerImpressionImage"}, Type{15, "biom:PalmprintImage"},
                           Type{19, "biom:PlantarImage"}, Type{21, "biom:ContextImage"}}) {
    SCOPED_TRACE(type.number);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    // SUB_SSC and SUB_SBSC are two items of row 46. The second is set on record 0, the one the
    // first insert made.
    ASSERT_EQ(InsertRecordTxtField(type.number, -1, 46, "SUB_SSC", "X"), 0);
    ASSERT_EQ(InsertRecordTxtField(type.number, 0, 46, "SUB_SBSC", "Y"), 0);
    // In a new record both items sit together below the record element, read as "X, Y", and no
    // image element is made for them.
    EXPECT_EQ(text_below_record(type.number, 0, "biom:SubjectExistentialDetails"), "X, Y");
    EXPECT_FALSE(test::record_of(type.number, 0).child(type.image.c_str()));

    // The former form holds the condition, with X, below the image element.
    const std::string former = element(type.image, test::subject_condition("X"));
    ASSERT_EQ(test::load_xml(test::record_package(std::string(record_element_name(type.number)),
                                                  std::to_string(type.number), "0", former)),
              1);
    ASSERT_EQ(InsertRecordTxtField(type.number, 0, 46, "SUB_SBSC", "Y"), 0);
    // Y joins X below the image element instead of starting a second condition at the record.
    EXPECT_EQ(text_below_record(type.number, 0, type.image + "/biom:SubjectExistentialDetails"), "X, Y");
    // Row 46 has three parts, and the third is empty, so it reads "X, Y, ".
    EXPECT_EQ(field_text(type.number, 0, 46), "X, Y, ");
  }
}

// A context image's capture detail is biom:ImageCaptureDetail; a record
// written before with biom:BiometricCaptureDetail is written there still.
TEST_F(SchemaPlaces, AContextImagesCaptureDetail) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(InsertRecordTxtField(21, -1, 993, "SAN", "Agency"), 0);
  // In a new record the capture organization goes below biom:ImageCaptureDetail.
  EXPECT_EQ(text_below_record(21, 0, "biom:ContextImage/biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"),
            "Agency");
  EXPECT_EQ(field_text(21, 0, 993), "Agency");
  const std::string former = element(
      "biom:ContextImage",
      element("biom:BiometricCaptureDetail", element("biom:CaptureOrganization", element("nc:OrganizationName", "old"))));
  // A former record whose capture organization sits below biom:BiometricCaptureDetail.
  ASSERT_EQ(test::load_xml(test::record_package("itl:PackageAssociatedContextRecord", "21", "0", former)), 1);
  ASSERT_EQ(InsertRecordTxtField(21, 0, 4, "SRC", "ID"), 0);
  // SRC is written beside the existing organization name below biom:BiometricCaptureDetail. The
  // joined texts there read "ID, old".
  EXPECT_EQ(text_below_record(21, 0, "biom:ContextImage/biom:BiometricCaptureDetail/biom:CaptureOrganization"), "ID, old");
  // No biom:ImageCaptureDetail is made alongside the one the record already has.
  EXPECT_FALSE(test::record_of(21, 0).child("biom:ContextImage").child("biom:ImageCaptureDetail"));
  // Row 4 reads only the SRC item, although the same organization also holds "old".
  EXPECT_EQ(field_text(21, 0, 4), "ID");
}

}  // namespace
}  // namespace plavex
