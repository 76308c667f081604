// The Type-12 reader of the XML encoding: forensic dental records, with the
// dental joins, the cross-reference lists and the payload below the record
// element.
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

constexpr const char* kElement = "itl:PackageForensicDentalDataRecord";
constexpr const char* kOral = "biom:ForensicDentalOralDetail/";

RecordObject& record() { return record_at(12, 0); }
std::string row(int number) { return std::string(record().field_table.cell(1, number)); }

class Type12Reader : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
  void load(const test::Leaves& leaves) {
    test::Leaves all = test::record_head(12, "1");
    all.insert(all.end(), leaves.begin(), leaves.end());
    ASSERT_EQ(test::load_xml(test::package_of({{12, "1"}}, {test::record_element(kElement, all)})), 1);
  }
};

TEST_F(Type12Reader, RecordWithHeadOnly) {
  load({});
  const std::pair<int, std::string> rows[] = {
      {1, "12"}, {2, "1"}, {902, ", , , "}, {995, ", "}, {990, ""}, {991, ""}, {3, ", , "},
      {6, ", , , , , , , , , , , "}, {7, ", , , , "}, {8, ", , , , "}, {9, ", "}, {10, ", , , , , , , "},
      {11, ", , , "}, {12, ", , , "}, {998, ""}, {997, ""}, {4, ""}, {20, ""}};
  for (const auto& [number, value] : rows) EXPECT_EQ(row(number), value) << "row " << number;
  EXPECT_EQ(record().binary_data, nullptr);
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(12, 1, 990)), "T10C");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(12, 1, 1)), "RCC");
}

struct RowCase {
  test::Leaves leaves;
  int row;
  std::string value;
};

TEST_F(Type12Reader, RowsAndJoins) {
  const std::string oral = kOral;
  const std::string setting = oral + "biom:ForensicDentalSetting/";
  auto reference = [](const std::string& type, const std::string& id) {
    const std::string element = "+biom:Type" + type + "CrossReferenceIdentification";
    return id.empty() ? std::pair<std::string, std::string>(element + "/nc:IdentificationCategoryText", "none")
                      : std::pair<std::string, std::string>(element + "/nc:IdentificationID", id);
  };
  const RowCase cases[] = {
      // The country is the last of its six elements present, in their order.
      {{{setting + "biom:ForensicAnalystCategoryCode", "A"},
        {setting + "biom:ForensicSourceCountryGENCNumericCode", "840"},
        {setting + "biom:ForensicSourceCountryISO3166Alpha2Code", "US"}},
       3, "A, , 840"},
      {{{setting + "nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText", "lab"}},
       3, ", lab, "},
      // Only the first tooth detail, and its first reference code.
      {{{oral + "+biom:ToothDataDetail/biom:ToothID", "11"},
        {oral + "biom:ToothDataDetail/biom:ToothDataADAReferenceCodeList/+biom:ADAReferenceCodeText", "D1"},
        {oral + "biom:ToothDataDetail/biom:ToothDataADAReferenceCodeList/+biom:ADAReferenceCodeText", "D2"},
        {oral + "+biom:ToothDataDetail/biom:ToothID", "12"}},
       10, ", , 11, , D1, , , "},
      {{{oral + "biom:TransmittalDentalEncodingSystemInformation/biom:SystemNameCode", "ADA"},
        {oral + "biom:TransmittalDentalEncodingSystemInformation/biom:MorphologyPositionalNumberingCode", "M"}},
       8, "ADA, , , , M"},
      {{{oral + "biom:DentalSubjectInformation/nc:PersonBirthDate/nc:Date", "1970-01-01"},
        {oral + "biom:DentalSubjectInformation/biom:SubjectDeathAgeEstimateText", "50"}},
       6, ", , , 1970-01-01, , , , , , , , 50"},
      // Cross-reference lists: every element with an identification, in order.
      {{reference("10", "a"), reference("10", "b"), reference("10", "c")}, 990, "a, b, c"},
      {{reference("10", ""), reference("10", "b"), reference("10", "c")}, 990, ", b, c"},
      {{reference("10", "a"), reference("10", ""), reference("10", "c")}, 990, "a, c"},
      {{reference("10", ""), {"biom:Other", "x"}, reference("10", "b")}, 990, ", b"},
      {{reference("22", "z")}, 991, "z"},
      {{reference("2", "y"), reference("2", "w")}, 992, "y"},
      {{{oral + "biom:ForensicDentalCommentText", "note"}}, 20, "note"},
      {{{oral + "biom:SourceExternalDigitalImageReferenceText", "x.jpg"}}, 994, "x.jpg"},
      {{{"biom:SourceExternalFileReferenceText", "x.jpg"}}, 994, ""},
      {{{"biom:ImageHashValue", "h"}}, 996, "h"},
      // Capture organisation and location below the dental capture detail.
      {{{oral + "biom:DentalCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName", "unit"}}, 47, "unit"},
      {{{oral + "biom:DentalCaptureDetail/biom:CaptureUTCDateTime/nc:DateTime", "T"}}, 998,
       "T, , , , , , , , , , , , , , "},
      // Location items below an image capture detail are not read.
      {{{oral + "biom:ImageCaptureDetail/biom:CaptureUTCDateTime/nc:DateTime", "T"}}, 998,
       ", , , , , , , , , , , , , , "},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.leaves.front().first);
    load(c.leaves);
    EXPECT_EQ(row(c.row), c.value) << "row " << c.row;
  }
}

TEST_F(Type12Reader, PayloadIsTheRecordElementsOwn) {
  load({{"nc:BinaryBase64Object", "YWJj"}});
  ASSERT_EQ(ReadSizeOfRecordBinaryField(12, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(12, 1), "abc", 3), 0);
  // A payload deeper in the record (below an image or the oral detail) is not it.
  load({{"biom:FaceImage/nc:BinaryBase64Object", "YWJj"}, {std::string(kOral) + "nc:BinaryBase64Object", "YWJj"}});
  EXPECT_EQ(record().binary_data, nullptr);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(12, 1), 0);
}

// A refresh walk gives the same cross-reference list as the load: the list
// is rebuilt, not extended.
TEST_F(Type12Reader, RefreshWalkRebuildsTheLists) {
  load({{"+biom:Type10CrossReferenceIdentification/nc:IdentificationCategoryText", "none"},
        {"+biom:Type10CrossReferenceIdentification/nc:IdentificationID", "b"},
        {std::string(kOral) + "biom:DentalHistoryDataDetail/biom:DentalHistoryADAReferenceCode", "H"}});
  RecordObject* first = &record();
  EXPECT_EQ(row(990), ", b");
  LoadRecordsFromXML();
  LoadRecordsFromXML();
  EXPECT_EQ(&record(), first);
  EXPECT_EQ(row(990), ", b");
  EXPECT_EQ(row(9), "H, ");
  // Without the elements the list and the join are read empty.
  pugi::xml_node element = state().xml_package_document->document_element().child(kElement);
  while (element.remove_child("biom:Type10CrossReferenceIdentification")) {
  }
  element.remove_child("biom:ForensicDentalOralDetail");
  EXPECT_EQ(test::refresh_differences(12), "");
  EXPECT_EQ(row(990), "");
  EXPECT_EQ(row(9), ", ");
}

}  // namespace
}  // namespace plavex
