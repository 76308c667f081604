// The Type-98 and Type-99 readers of the XML encoding: information
// assurance and CBEFF biometric data records.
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

// Binds the shared reader fixture to record type 98 and its record element, so `load`, `field` and
// `expect_cases` work on that record.
class Type98Reader : public test::RecordReaderTest {
 protected:
  Type98Reader() : RecordReaderTest(98, "itl:PackageInformationAssuranceRecord") {}
};

class Type99Reader : public test::RecordReaderTest {
 protected:
  Type99Reader() : RecordReaderTest(99, "itl:PackageCBEFFBiometricDataRecord") {}
};

TEST_F(Type98Reader, EveryRowReadsItsOwnElement) {
  // The two "+itl:UserDefinedFields" leaves each add their own element and land in rows 200 and
  // 201, in order.
  load(test::Leaves{
      {"biom:AssuranceFormatOwnerIdentification/nc:IdentificationID", "dfo"},
      {"biom:AssuranceOrganization/nc:OrganizationIdentification/nc:IdentificationID", "src"},
      {"biom:AssuranceOrganization/nc:OrganizationName", "san"},
      {"biom:AssuranceFormatIdentification/nc:IdentificationID", "dft"},
      {"biom:AssuranceDateTime/nc:DateTime", "dcd"},
      {"+itl:UserDefinedFields", "udf1"},
      {"+itl:UserDefinedFields", "udf2"},
      {"biom:AssuranceLogEntry/biom:AssuranceLogEventCode", "alf1"},
      {"biom:AssuranceLogEntry/biom:AssuranceLogEventReasonText", "alf2"},
      {"biom:AssuranceLogEntry/biom:AssuranceLogEventLocationText", "alf3"},
      {"biom:AssuranceLogEntry/biom:AssuranceLogAgentText", "alf4"},
      {"biom:AssuranceLogEntry/biom:AssuranceLogEventOriginalValueText", "alf5"},
      {"biom:AssuranceAuditRevisionIdentification/nc:IdentificationID", "arn"},
  });
  // Row 900 joins the five log parts in order, and row 993 holds the organization's name while row
  // 4 holds its ID.
  test::expect_every_row(98, 1,
                         {{1, "98"}, {2, "1"}, {3, "dfo"}, {4, "src"}, {5, "dft"}, {6, "dcd"}, {200, "udf1"},
                          {201, "udf2"}, {900, "alf1, alf2, alf3, alf4, alf5"}, {901, "arn"}, {993, "san"}});
  EXPECT_EQ(ReadRecordBinaryField(98, 1), nullptr);
  EXPECT_EQ(ReadSizeOfRecordBinaryField(98, 1), 0);
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(98, 1, 900)), "ALF");
}

// An event code and agent give "C, A", a reason alone gives ", R", only the first log entry
// counts, and with no elements rows 4, 993 and 900 are empty.
TEST_F(Type98Reader, EdgeCases) {
  auto entry = [](const std::string& content) { return element("biom:AssuranceLogEntry", content); };
  const RowCase cases[] = {
      {entry(element("biom:AssuranceLogEventCode", "C") + element("biom:AssuranceLogAgentText", "A")), 900, "C, A"},
      {entry(element("biom:AssuranceLogEventReasonText", "R")), 900, ", R"},
      {entry(element("biom:AssuranceLogEventCode", "1")) + entry(element("biom:AssuranceLogEventCode", "2")), 900,
       "1"},
      {"", 4, ""},
      {"", 993, ""},
      {"", 900, ""},
      {element("biom:AssuranceOrganization", element("nc:OrganizationName", "N")), 993, "N"},
  };
  expect_cases(cases);
  // The user-defined rows end before the audit log.
  std::string many;
  // Rows 200 to 899 take 700 user-defined fields: value 699 lands in row 200 + 699 = 899. The last
  // ten values are not stored, and row 900 stays empty.
  for (int i = 0; i < 710; ++i) many += "<itl:UserDefinedFields>" + std::to_string(i) + "</itl:UserDefinedFields>";
  load(many);
  EXPECT_EQ(field(899), "699");
  EXPECT_EQ(field(900), "");
}

// Leaves below CBEFFImage and its ImageCaptureDetail; `with_groups` then adds ANN, ASC and SOR at
// the top and ORG, MMS and GEO below the capture detail.
TEST_F(Type99Reader, EveryRowReadsItsOwnElement) {
  const std::string image = "biom:CBEFFImage/";
  const std::string capture = image + "biom:ImageCaptureDetail/";
  const test::Leaves own = {
      {"+itl:UserDefinedFields", "udf1"},
      {"+itl:UserDefinedFields", "udf2"},
      {"biom:ImageHashValue", "has"},
      {image + "nc:BinaryBase64Object", "YWJj"},
      {image + "biom:CBEFFVersionIdentification/nc:IdentificationID", "hdv"},
      {image + "biom:CBEFFCategoryCode", "bty"},
      {image + "biom:ImageQuality/biom:QualityValue", "bdq1"},
      {image + "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID", "bdq2"},
      {image + "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID", "bdq3"},
      {image + "biom:CBEFFFormatOwnerIdentification/nc:IdentificationID", "bfo"},
      {image + "biom:CBEFFFormatCategoryIdentification/nc:IdentificationID", "bft"},
      {capture + "biom:CaptureDate/nc:Date", "bcd"},
      {capture + "biom:CaptureDeviceIdentification/nc:IdentificationID", "dui"},
  };
  load(with_groups(with_groups(own, {"ANN", "ASC", "SOR"}), {"ORG", "MMS", "GEO"}, capture));
  // Row 4 takes "ORG1" and row 993 "ORG3" from the ORG group, while row 47 stays empty.
  test::expect_every_row(99, 1,
                         {{1, "99"}, {2, "1"}, {4, "ORG1"}, {5, "bcd"}, {100, "hdv"}, {101, "bty"},
                          {102, "bdq1, bdq2, bdq3"}, {103, "bfo"}, {104, "bft"}, {200, "udf1"}, {201, "udf2"},
                          {902, group_row("ANN")}, {903, "dui"}, {904, group_row("MMS")}, {47, ""}, {993, "ORG3"},
                          {995, group_row("ASC")}, {996, "has"}, {997, group_row("SOR")}, {998, group_row("GEO")}});
  // The base64 "YWJj" is stored as the three payload bytes "abc".
  ASSERT_EQ(ReadSizeOfRecordBinaryField(99, 1), 3);
  EXPECT_EQ(std::memcmp(ReadRecordBinaryField(99, 1), "abc", 3), 0);
  // Codes of the reserved rows.
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(99, 1, 3)), "3");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(99, 1, 901)), "901");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(99, 1, 994)), "994");
}

TEST_F(Type99Reader, EdgeCases) {
  auto image = [](const std::string& content) { return element("biom:CBEFFImage", content); };
  // With no image, row 902 shows four empty parts and rows 995 and 997 two each. An empty image
  // gives row 998 fifteen empty parts. Row 904 stays empty until ImageCaptureDetail exists and
  // then shows three. A missing quality value keeps its place, as in ", V".
  const RowCase cases[] = {
      {"", 902, ", , , "},
      {"", 995, ", "},
      {"", 997, ", "},
      {"", 100, ""},
      {"", 998, ""},
      {"", 904, ""},
      {image(element("biom:ImageQuality",
                     element("biom:QualityValue", "80") +
                         element("biom:QualityAlgorithmVendorIdentification", element("nc:IdentificationID", "V")))),
       102, "80, V"},
      {image(element("biom:ImageQuality",
                     element("biom:QualityAlgorithmVendorIdentification", element("nc:IdentificationID", "V")))),
       102, ", V"},
      {image(""), 998, ", , , , , , , , , , , , , , "},
      {image(""), 904, ""},
      {image(""), 5, ""},
      {image(element("biom:ImageCaptureDetail", "")), 904, ", , "},
  };
  expect_cases(cases);
  // Without an image element the record has no payload, so the binary size is 0.
  load("");
  EXPECT_EQ(ReadSizeOfRecordBinaryField(99, 1), 0);
}

}  // namespace
}  // namespace plavex
