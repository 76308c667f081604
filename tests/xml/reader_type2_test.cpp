// The Type-2 reader of the XML encoding: the INTERPOL descriptive text
// fields, their joins, dates from nc:DateTime or nc:Date, and refresh walks.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

using test::element;
using test::load_xml;
using test::record_with_content;
using test::simple_transaction;
using test::type1_element;
using test::xml_package;

// Record element name for Type-2 records; `type2_document` builds documents with it, and the
// refresh test uses it to find the same record again in the loaded tree.
constexpr char kType2Element[] = "itl:PackageDescriptiveTextRecord";

// Reads a Type-2 text field by IDC and row number, with no mnemonic. A null result becomes
// "<null>", so a missing row shows up differently from a row that holds empty text "".
std::string field(int idc, int number) {
  const char* value = ReadRecordTxtField(2, idc, number, nullptr);
  return value ? std::string(value) : "<null>";
}

// The detail element around `content`, as a Type-2 record with IDC 0.
std::string type2_document(const std::string& detail) {
  // With an empty detail the record gets no wrapper at all, only its header. Otherwise the detail
  // goes inside UserDefinedDescriptiveDetail/DomainDefinedDescriptiveDetail, which is the path the
  // refresh test walks back down.
  const std::string content = detail.empty() ? "" :
      "    <itl:UserDefinedDescriptiveDetail>\n      <itl:DomainDefinedDescriptiveDetail>\n" + detail +
      "\n      </itl:DomainDefinedDescriptiveDetail>\n    </itl:UserDefinedDescriptiveDetail>\n";
  // The record type is "2" and the IDC is "0", which is why every test below reads `field(0,
  // ...)`.
  return test::record_package(kType2Element, "2", "0", content);
}

// An address below its location element: free text, then the seven
// structured parts, each `prefix` and its number.
std::string address(const std::string& prefix) {
  // p(n) appends the number to the prefix, so prefix "poa" gives the values poa1 to poa8.
  auto p = [&](int n) { return prefix + std::to_string(n); };
  // Order of the eight parts: full text p1, street number p2, street name p3, city p4, county p5,
  // state p6, country p7, postal code p8. The expected rows `joined(prefix, 8)` assume the reader
  // joins them in exactly this order.
  return element("nc:LocationAddress",
                 element("nc:AddressFullText", p(1)) +
                     element("nc:StructuredAddress",
                             element("nc:LocationStreet", element("nc:StreetNumberText", p(2)) +
                                                              element("nc:StreetName", p(3))) +
                                 element("nc:LocationCityName", p(4)) + element("nc:LocationCountyName", p(5)) +
                                 element("nc:LocationStateName", p(6)) +
                                 element("nc:LocationCountryISO3166Alpha3Code", p(7)) +
                                 element("nc:LocationPostalCode", p(8))));
}

// Builds the expected text of a joined row. For example, ("nam", 3) gives "nam1, nam2, nam3"; a
// count of 0 gives "".
std::string joined(const std::string& prefix, int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += (n > 1 ? ", " : "") + prefix + std::to_string(n);
  return text;
}

// The country code gets prefix1 and the ID gets prefix2, so the row for "cno" reads "cno1, cno2".
std::string country_and_id(const std::string& name, const std::string& prefix) {
  return element(name, element("int-i:LocationCountryISO3166Alpha3Code", prefix + "1") +
                           element("nc:IdentificationID", prefix + "2"));
}

// Every element the reader reads, each with its own value, written as the
// format nests them (not from the reading table).
std::string full_detail() {
  // The three national identifiers come first. They are followed by MiscellaneousIdentificationID1
  // to 5, each giving type then value, which yields rows 12 to 16 as "mnNt, mnNv".
  std::string misc = country_and_id("int-i:NationalCaseIdentifier", "cno") +
                     country_and_id("int-i:NationalPersonIdentifier", "crn") +
                     country_and_id("int-i:NationalBusinessReference", "orn");
  for (int n = 1; n <= 5; ++n)
    misc += element("int-i:MiscellaneousIdentificationID" + std::to_string(n),
                    element("int-i:MiscIDType", "mn" + std::to_string(n) + "t") +
                        element("nc:IdentificationID", "mn" + std::to_string(n) + "v"));
  misc += element("int-i:InterpolReferenceNumber", "irn") + element("int-i:NationalPersonInquiryIdentifier", "npi");
  // Creation date is given as nc:Date and last update as nc:DateTime, so rows 4 and 5 exercise
  // both date forms.
  const std::string metadata = element(
      "int-i:RecordMetadata",
      element("int-i:RecordCreationDate", element("nc:Date", "dar")) +
          element("int-i:RecordLastUpdateDate", element("nc:DateTime", "dlu")) +
          element("int-i:MiscellaneousIdentification", misc) + element("int-i:LatentCaseEvidenceIdentifier", "sqn") +
          element("int-i:LatentIdentifier", "mid") +
          element("int-i:ContactInformation",
                  element("nc:ContactTelephoneNumber",
                          element("nc:FullTelephoneNumber", element("nc:TelephoneNumberFullID", "inf1"))) +
                      element("nc:OrganizationName", "inf2") + element("nc:PersonFullName", "inf3") +
                      element("int-i:AdditionalContactInformationText", "inf4")) +
          element("nc:ExpirationDate", element("nc:Date", "exp")) + element("int-i:LatentUniqueIdentifier", "lid"));
  // Capture organization: ID, then name, then an eight-part address, which gives row 23 ten parts:
  // "obu-id, obu-name, obu1, …, obu8".
  const std::string activity = element(
      "int-i:RecordActivity",
      element("biom:RecordCreationDate", element("nc:DateTime", "dpr")) +
          element("int-i:CaptureOrganization",
                  element("nc:OrganizationIdentification", element("nc:IdentificationID", "obu-id")) +
                      element("nc:OrganizationName", "obu-name") + address("obu")));
  // The range start uses nc:Date and the end uses nc:DateTime, so row 56 "dor1, dor2" shows each
  // end of the range choosing its own form.
  const std::string offence = element(
      "int-i:RecordOffence",
      element("int-i:OffenceDescriptionCode", "rfp") + element("int-i:ArrestLocation", address("poa")) +
          element("int-i:OffenceDescriptionText", "oty") +
          element("int-i:OffenceDateTime", element("nc:DateTime", "doo")) +
          element("int-i:OffenceDateTimeRange", element("nc:StartDate", element("nc:Date", "dor1")) +
                                                     element("nc:EndDate", element("nc:DateTime", "dor2"))));
  // The birth date range holds plain text directly in StartDate/EndDate, without a nested date
  // element, and row 36 still reads "dbr1, dbr2".
  const std::string subject = element(
      "int-i:RecordSubject",
      element("int-i:PersonName", element("nc:PersonNamePrefixText", "nam1") + element("nc:PersonGivenName", "nam2") +
                                      element("nc:PersonMiddleName", "nam3") + element("nc:PersonSurName", "nam4") +
                                      element("nc:PersonNameSuffixText", "nam5") +
                                      element("nc:PersonMaidenName", "nam6") +
                                      element("int-i:PersonExtendedName", "nam7")) +
          element("int-i:PersonAliases", "aka") + element("nc:PersonBirthDate", element("nc:Date", "dob")) +
          element("int-i:PersonBirthDateRange", element("nc:StartDate", "dbr1") + element("nc:EndDate", "dbr2")) +
          element("nc:PersonBirthLocation", address("pob")) +
          element("nc:PersonCitizenshipISO3166Alpha3Code", "nat") + element("int-i:PersonSexCode", "sex") +
          element("int-i:PersonFather", "ffn") + element("int-i:PersonMother", "mmn"));
  // The response data gives row 64 five parts, row 74 three parts and row 77 two parts.
  const std::string response = element(
      "int-i:TransactionResponseData",
      element("int-i:RespondentsList",
              element("int-i:TransactionCandidate",
                      element("int-i:CandidateSequenceID", element("nc:IdentificationID", "rls1")) +
                          element("int-i:TransactionCandidateManualVerificationIndicator", "rls2")) +
                  element("int-i:TransactionCandidatesTotalQuantity", "rls3") +
                  element("int-i:TransactionCategoryCode", "rls4") +
                  element("int-i:TransactionSearchResultsCode", "rls5")) +
          element("int-i:ErrorMessage", element("int-i:ErrorCode", "erm1") +
                                            element("int-i:ErrorFieldMnemonicCode", "erm2") +
                                            element("int-i:ErrorMessageText", "erm3")) +
          element("int-i:LatentMatchingPosition", element("int-i:LatentMatchingPositionSearch", "lmp1") +
                                                      element("int-i:LatentMatchingPositionCandidate", "lmp2")));
  // The newlines between groups appear in no expected value, so text between sibling elements does
  // not reach any row.
  return metadata + "\n" + activity + "\n" + offence + "\n" + subject + "\n" + response + "\n" +
         element("int-i:TransactionMetadata", element("int-i:ResultDeterminationMode", "rdm")) +
         element("int-i:RecordCivil",
                 element("int-i:CivilDescriptionCode", "crf") + element("int-i:CivilDescriptionText", "cot"));
}

// Every row the reader writes, with the value of the full fixture.
const std::vector<std::pair<int, std::string>>& full_rows() {
  // Built once on first use. The rows are in ascending row order because the test compares them
  // position by position with `rows_read`, so this order must match the reader's table.
  static const std::vector<std::pair<int, std::string>> rows = {
      {1, "2"}, {2, "0"}, {4, "dar"}, {5, "dlu"}, {7, "cno1, cno2"}, {8, "sqn"}, {9, "mid"}, {10, "crn1, crn2"},
      {11, "orn1, orn2"}, {12, "mn1t, mn1v"}, {13, "mn2t, mn2v"}, {14, "mn3t, mn3v"}, {15, "mn4t, mn4v"},
      {16, "mn5t, mn5v"}, {19, "dpr"}, {21, "rfp"}, {22, joined("poa", 8)},
      {23, "obu-id, obu-name, " + joined("obu", 8)}, {30, joined("nam", 7)}, {34, "aka"}, {35, "dob"},
      {36, "dbr1, dbr2"}, {37, joined("pob", 8)}, {38, "nat"}, {39, "sex"}, {54, "oty"}, {55, "doo"},
      {56, "dor1, dor2"}, {63, joined("inf", 4)}, {64, joined("rls", 5)}, {74, joined("erm", 3)}, {75, "ffn"},
      {76, "mmn"}, {77, "lmp1, lmp2"}, {90, "irn"}, {91, "npi"}, {92, "exp"}, {93, "lid"}, {94, "rdm"},
      {95, "crf"}, {96, "cot"}};
  return rows;
}

// Each test sets error report mode 0 in SetUp before any record is loaded.
class Type2Reader : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// Checks three things: every row's value, that the reader's list of read rows equals this
// fixture's list, and that unread rows hold empty text.
TEST_F(Type2Reader, EveryRowReadsItsOwnElement) {
  const std::string document = type2_document(full_detail());
  test::write_xml_seed("type2_full", document);
  // load_xml must return 1 before any row can be read.
  ASSERT_EQ(load_xml(document), 1);
  for (const auto& [row, value] : full_rows()) EXPECT_EQ(field(0, row), value) << "row " << row;
  // The fixture covers every row of the reading table, and nothing else.
  std::vector<int> rows = rows_read(*record_reader(2));
  // A size mismatch means the reader reads a row the fixture lacks, or the fixture has a row the
  // reader does not read.
  ASSERT_EQ(rows.size(), full_rows().size());
  // Index-by-index comparison, so `rows_read` must list rows in the same ascending order as
  // `full_rows`.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], full_rows()[i].first);
  // Rows the reader does not read stay empty.
  for (int row : {3, 6, 17, 18, 20, 24, 33, 40, 53, 57, 78, 89, 97, 16383}) EXPECT_EQ(field(0, row), "") << row;
  // Unread rows give "" rather than "<null>", so they exist in the table with empty text; 16383 is
  // the last index of the 16384-row table. The record length of an XML-read record stays 0.
  EXPECT_EQ(record_at(2, 0).record_length, 0);
}

// Even a header-only record gets the full template table: 16384 rows with names and descriptions,
// and no binary field.
TEST_F(Type2Reader, TableComesFromTheTemplate) {
  ASSERT_EQ(load_xml(type2_document("")), 1);
  const RecordObject& record = record_at(2, 0);
  EXPECT_EQ(record.field_table.row_count(), 16384);
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(2, 0, 1)), "RCC");
  EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(2, 0, 1, nullptr)), "Record header");
  EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(2, 0, 2, nullptr)), "Information designation character");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(2, 0, 39)), "SEX");
  // A row with no template name, such as 500, is named by its number as text and gets the generic
  // user-defined description.
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(2, 0, 500)), "500");
  EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(2, 0, 500, nullptr)), "User-defined field");
  EXPECT_EQ(ReadRecordBinaryField(2, 0), nullptr);
  // A query by mnemonic finds the rows.
  EXPECT_EQ(std::string(ReadRecordTxtField(2, 0, -1, "RCC")), "2");
}

// Each case loads a fresh document and reads one row; the ASSERT stops the loop at the first
// document that fails to load.
TEST_F(Type2Reader, EdgeCases) {
  // `detail` goes below DomainDefinedDescriptiveDetail; `row` and `value` give the expected text
  // of that row for IDC 0.
  struct Case {
    std::string detail;
    int row;
    std::string value;
  };
  auto metadata = [](const std::string& content) { return element("int-i:RecordMetadata", content); };
  auto subject = [](const std::string& content) { return element("int-i:RecordSubject", content); };
  // Joined rows keep one slot per part, so N empty parts give N−1 separators. Row 22 (8 parts)
  // gives 7 ", ", row 23 (10 parts) gives 9, row 30 (7) gives 6, row 64 (5) gives 4, and row 7 (2)
  // gives ", ". Single-part rows 4 and 8 stay "". nc:DateTime wins even when nc:Date comes first,
  // and an element only in a second RecordMetadata is not read.
  const Case cases[] = {
      // Header only: every row of several parts shows its separators.
      {"", 7, ", "},
      {"", 22, ", , , , , , , "},
      {"", 37, ", , , , , , , "},
      {"", 23, ", , , , , , , , , "},
      {"", 30, ", , , , , , "},
      {"", 64, ", , , , "},
      {"", 4, ""},
      {"", 8, ""},
      // Dates: nc:DateTime, else nc:Date.
      {metadata(element("int-i:RecordCreationDate", element("nc:Date", "2024-01-02"))), 4, "2024-01-02"},
      {metadata(element("int-i:RecordCreationDate",
                        element("nc:Date", "2024-01-02") + element("nc:DateTime", "2024-01-02T03:04:05Z"))),
       4, "2024-01-02T03:04:05Z"},
      {element("int-i:RecordOffence",
               element("int-i:OffenceDateTimeRange", element("nc:EndDate", element("nc:Date", "end")))),
       56, ", end"},
      // The birth date takes nc:Date only.
      {subject(element("nc:PersonBirthDate", element("nc:DateTime", "2000-01-01T00:00:00Z"))), 35, ""},
      // Only the first of two elements counts.
      {subject(element("int-i:PersonAliases", "first") + element("int-i:PersonAliases", "second")), 34, "first"},
      {metadata("") + metadata(element("int-i:LatentIdentifier", "in second")), 9, ""},
      // A name part alone keeps its place.
      {subject(element("int-i:PersonName", element("nc:PersonSurName", "Doe"))), 30, ", , , Doe, , , "},
      // Names are compared as written.
      {subject(element("int-i:personSexCode", "M") + element("PersonSexCode", "M")), 39, ""},
  };
  // SCOPED_TRACE adds the case's detail to any failure message, since all cases share one EXPECT
  // line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    ASSERT_EQ(load_xml(type2_document(c.detail)), 1);
    EXPECT_EQ(field(0, c.row), c.value) << "row " << c.row;
  }
}

// A refresh walk rewrites every row from the members: a part whose element
// has gone keeps the text of the previous walk.
// A refresh walk reads the element anew into the same object.
TEST_F(Type2Reader, RefreshReadsWhatTheElementHoldsNow) {
  // Loads the full fixture, then edits the loaded tree in place and walks it again.
  ASSERT_EQ(load_xml(type2_document(full_detail())), 1);
  const RecordObject* first = state().of_type(2).record_object_list.at(0).get();
  // This path must match the wrapper written by `type2_document`.
  pugi::xml_node detail = state()
                              .xml_package_document->document_element()
                              .child(kType2Element)
                              .child("itl:UserDefinedDescriptiveDetail")
                              .child("itl:DomainDefinedDescriptiveDetail");
  pugi::xml_node name = detail.child("int-i:RecordSubject").child("int-i:PersonName");
  // Removing the given name empties its slot but keeps its place, giving row 30 "nam1, , nam3,
  // Roe, nam5, nam6, nam7".
  name.remove_child("nc:PersonGivenName");
  name.child("nc:PersonSurName").text().set("Roe");
  // Walks the edited tree again; the surname change to "Roe" and the missing given name both
  // appear in row 30.
  LoadRecordsFromXML();
  EXPECT_EQ(state().of_type(2).record_object_list.at(0).get(), first);
  EXPECT_EQ(field(0, 30), "nam1, , nam3, Roe, nam5, nam6, nam7");
  // With the whole subject group removed, the rows read after `refresh_differences(2)` show the
  // sex row empty and the name row as seven empty parts.
  detail.remove_child("int-i:RecordSubject");
  EXPECT_EQ(test::refresh_differences(2), "");
  EXPECT_EQ(field(0, 39), "");
  EXPECT_EQ(field(0, 30), ", , , , , , ");
}

// A Type-1 transaction lists two Type-2 records with IDCs 3 and 4. The XML comment between the two
// records is not counted as a record.
TEST_F(Type2Reader, SeveralRecordsByIdc) {
  ASSERT_EQ(load_xml(xml_package({type1_element(simple_transaction({{"2", "3"}, {"2", "4"}})),
                                  record_with_content(kType2Element, "2", "3", "", ""), "  <!-- second -->\n",
                                  record_with_content(kType2Element, "2", "4", "", "")})),
            1);
  EXPECT_EQ(ReadNumberOfRecords(2), 2);
  // Record indexes passed to ReadIDCofRecord start at 1.
  EXPECT_EQ(ReadIDCofRecord(2, 1), 3);
  EXPECT_EQ(ReadIDCofRecord(2, 2), 4);
  // Row 2 of the record with IDC 4 holds its IDC as text.
  EXPECT_EQ(field(4, 2), "4");
}

}  // namespace
}  // namespace plavex
