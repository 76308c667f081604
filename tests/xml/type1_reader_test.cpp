// The Type-1 reader of the XML encoding: rows, the content summary and its
// checks, highest_idc.
#include <gtest/gtest.h>

#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/xml_package.h"

namespace plavex {
namespace {

using test::content_summary;
using test::load_xml;
using test::type1_element;
using test::xml_package;

// Loads XML packages whose Type-1 element holds given transaction content and checks the resulting
// rows. It checks row 3, the content summary, the mismatch report that row may set, and
// state().highest_idc. field reads a Type-1 row, with -1 where an IDC would go, and returns
// "<null>" for a null result. Before each load the fixture sets the stored error text to the
// no-error text, since a load without a mismatch leaves it unchanged. That way last_error shows
// only what the latest load reported.
std::string field(int number) {
  const char* value = ReadRecordTxtField(1, -1, number, nullptr);
  return value ? std::string(value) : "<null>";
}

// Reads the stored error text that each load may set.
std::string last_error() { return ReadPlavexLastErrorMessage(); }

// The report ends with "<declared> vs. <counted>", which the cases append.
const std::string kMismatch =
    "Error in Field 1.003: Transaction content (CNT).\nContent record quantity does not match number of records.\n";

class Type1Reader : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
  // Loads a package whose only record is a Type-1 element around `transaction`.
  void load(const std::string& transaction) {
    state().last_error_message = "OK. No error";  // a load itself leaves the text alone
    // A failed load prints the error text it left.
    ASSERT_EQ(load_xml(xml_package({type1_element(transaction)})), 1) << last_error();
  }
};

// Row 2 joins the major and minor versions. Row 3 gives "1, 0" for an empty summary, and with no
// entries highest_idc stays -1.
TEST_F(Type1Reader, PackageOfANewTransaction) {
  load("      <biom:TransactionMajorVersionValue>05</biom:TransactionMajorVersionValue>\n"
       "      <biom:TransactionMinorVersionValue>00</biom:TransactionMinorVersionValue>\n" +
       content_summary("0", {}));
  EXPECT_EQ(field(1), "1");
  EXPECT_EQ(field(2), "05, 00");
  EXPECT_EQ(field(3), "1, 0");
  EXPECT_EQ(state().highest_idc, -1);
  EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
  EXPECT_EQ(last_error(), "OK. No error");
}

TEST_F(Type1Reader, ContentSummaries) {
  struct Case {
    std::string summary;
    std::string row3;
    int32_t highest_idc;
    std::string report;  // "" when the quantities agree
  };
  // The declared quantity sets how many category and IDC pairs row 3 lists. Declared 3 with 2
  // entries pads a "0, 0" pair. Declared 1 with 3 entries lists one pair, but highest_idc still
  // counts all three (9). IDC "07" reads as 7 and "A" as 0. A quantity of "x" lists nothing and
  // reports nothing. A declared -2 lists nothing but reports "-2 vs. 1". The hand-written summary
  // lacks the part the helper supplies, so its first part is empty.
  const Case cases[] = {
      {content_summary("2", {{"14", "1"}, {"2", "0"}}), "1, 2, 14, 1, 2, 0", 1, ""},
      {content_summary("3", {{"14", "1"}, {"2", "0"}}), "1, 3, 14, 1, 2, 0, 0, 0", 1, "3 vs. 2"},
      {content_summary("1", {{"14", "4"}, {"2", "0"}, {"13", "9"}}), "1, 1, 14, 4", 9, "1 vs. 3"},
      {content_summary("2", {{"14", "07"}, {"13", "A"}}), "1, 2, 14, 7, 13, 0", 7, ""},
      {content_summary("x", {}), "1, 0", -1, ""},
      {content_summary("-2", {{"14", "1"}}), "1, -2", 1, "-2 vs. 1"},
      // An entry without its IDC element keeps 0 and leaves highest_idc alone.
      {"      <biom:TransactionContentSummary><biom:ContentRecordQuantity>1</biom:ContentRecordQuantity>"
       "<biom:ContentRecordSummary><biom:RecordCategoryCode>2</biom:RecordCategoryCode></biom:ContentRecordSummary>"
       "</biom:TransactionContentSummary>\n",
       ", 1, 2, 0", -1, ""},
  };
  // Each load starts from the no-error text, so a report left by an earlier case cannot carry
  // over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    load(c.summary);
    EXPECT_EQ(last_error(), c.report.empty() ? "OK. No error" : kMismatch + c.report);
    EXPECT_EQ(field(3), c.row3);
    EXPECT_EQ(state().highest_idc, c.highest_idc);
  }
}

// The comment and the other element between entries are skipped, so two entries match the declared
// 2 and no report is set.
TEST_F(Type1Reader, CommentsAndOtherElementsAmongEntriesDoNotCount) {
  load("      <biom:TransactionContentSummary>\n"
       "        <biom:ContentRecordQuantity>2</biom:ContentRecordQuantity>\n"
       "        <biom:ContentRecordSummary><biom:RecordCategoryCode>14</biom:RecordCategoryCode>"
       "<biom:ImageReferenceIdentification><nc:IdentificationID>3</nc:IdentificationID>"
       "</biom:ImageReferenceIdentification></biom:ContentRecordSummary>\n"
       "        <!-- second entry -->\n"
       "        <biom:Other/>\n"
       "        <biom:ContentRecordSummary><biom:RecordCategoryCode>9</biom:RecordCategoryCode>"
       "<biom:ImageReferenceIdentification><nc:IdentificationID>3</nc:IdentificationID>"
       "</biom:ImageReferenceIdentification></biom:ContentRecordSummary>\n"
       "      </biom:TransactionContentSummary>\n");
  EXPECT_EQ(field(3), ", 2, 14, 3, 9, 3");
  EXPECT_EQ(last_error(), "OK. No error");
}

// All 1500 entries are counted and feed highest_idc, but row 3 lists only the first 1001 pairs,
// IDC 0 to 1000.
TEST_F(Type1Reader, MoreEntriesThanTheListHoldsAreCountedButNotListed) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 1500; ++i) entries.emplace_back("14", std::to_string(i));
  load(content_summary("1500", entries));
  EXPECT_EQ(last_error(), "OK. No error");
  EXPECT_EQ(state().highest_idc, 1499);
  EXPECT_EQ(state().type1_record.cnt_entries_count, 1500);
  EXPECT_EQ(state().type1_record.cnt_entries_idc[1000], 1000);
  std::string expected = "1, 1500";
  for (int i = 0; i < 1001; ++i) expected += ", 14, " + std::to_string(i);
  EXPECT_EQ(field(3), expected);

  // A declared quantity far beyond the entries lists what the list holds.
  load(content_summary("2000000000", {{"14", "1"}}));
  EXPECT_EQ(last_error(), kMismatch + "2000000000 vs. 1");
  std::string padded = "1, 2000000000, 14, 1";
  // The first pair is the real entry, and the other 1000 are padded with "0, 0".
  for (int i = 1; i < 1001; ++i) padded += ", 0, 0";
  EXPECT_EQ(field(3), padded);
}

// A load whose Type-1 element has no content summary sets highest_idc back to -1 and row 3 back to
// ", 0".
TEST_F(Type1Reader, HighestIdcStartsOverWithEveryLoad) {
  load(content_summary("1", {{"14", "5"}}));
  EXPECT_EQ(state().highest_idc, 5);
  load("      <biom:TransactionDate><nc:Date>2024-01-01</nc:Date></biom:TransactionDate>\n");
  EXPECT_EQ(state().highest_idc, -1);
  EXPECT_EQ(field(3), ", 0");
}

TEST_F(Type1Reader, WithoutTransactionElementRowsShowOnlyTheirSeparators) {
  // type1_element is given "-" in place of content, so the record has no transaction element at
  // all.
  ASSERT_EQ(load_xml(xml_package({type1_element("-")})), 1);
  // Grouped rows give their separators (row 15 has three parts, rows 2, 13 and 17 have two), and
  // rows 1 and 3 keep their fixed parts.
  const std::pair<int, std::string> rows[] = {{1, "1"},   {2, ", "},   {3, ", 0"}, {4, ""},      {5, ""},
                                              {13, ", "}, {14, ""},    {15, ", , "}, {16, ", , "}, {17, ", "},
                                              {18, ""}};
  for (const auto& [row, value] : rows) EXPECT_EQ(field(row), value) << "row " << row;
}

TEST_F(Type1Reader, EveryRowReadsItsOwnElement) {
  load("      <biom:TransactionMajorVersionValue>05</biom:TransactionMajorVersionValue>\n"
       "      <biom:TransactionMinorVersionValue>01</biom:TransactionMinorVersionValue>\n"
       "      <biom:TransactionCategoryCode>CAR</biom:TransactionCategoryCode>\n"
       "      <biom:TransactionDate><nc:Date>2024-03-01</nc:Date></biom:TransactionDate>\n"
       "      <biom:TransactionPriorityValue>4</biom:TransactionPriorityValue>\n"
       "      <biom:TransactionDestinationOrganization>\n"
       "        <nc:OrganizationIdentification><nc:IdentificationID>DEST</nc:IdentificationID></nc:OrganizationIdentification>\n"
       "        <nc:OrganizationName>Destination</nc:OrganizationName>\n"
       "      </biom:TransactionDestinationOrganization>\n"
       "      <biom:TransactionOriginatingOrganization>\n"
       "        <nc:OrganizationIdentification><nc:IdentificationID>ORIG</nc:IdentificationID></nc:OrganizationIdentification>\n"
       "        <nc:OrganizationName>Origin</nc:OrganizationName>\n"
       "      </biom:TransactionOriginatingOrganization>\n"
       "      <biom:TransactionControlIdentification><nc:IdentificationID>TCN1</nc:IdentificationID></biom:TransactionControlIdentification>\n"
       "      <biom:TransactionControlReferenceIdentification><nc:IdentificationID>TCR1</nc:IdentificationID></biom:TransactionControlReferenceIdentification>\n"
       "      <biom:TransactionImageResolutionDetails>\n"
       "        <biom:NativeScanningResolutionValue>19.68</biom:NativeScanningResolutionValue>\n"
       "        <biom:NominalTransmittingResolutionValue>19.69</biom:NominalTransmittingResolutionValue>\n"
       "      </biom:TransactionImageResolutionDetails>\n"
       "      <biom:TransactionDomain>\n"
       "        <biom:TransactionDomainName>NORAM</biom:TransactionDomainName>\n"
       "        <biom:DomainVersionNumberIdentification><nc:IdentificationID>10.1</nc:IdentificationID></biom:DomainVersionNumberIdentification>\n"
       "      </biom:TransactionDomain>\n"
       "      <biom:TransactionUTCDate><nc:DateTime>2024-03-01T10:00:00Z</nc:DateTime></biom:TransactionUTCDate>\n"
       "      <biom:TransactionCharacterSetDirectory>\n"
       "        <biom:CharacterSetIndexCode>003</biom:CharacterSetIndexCode>\n"
       "        <biom:CharacterSetCommonNameCode>UTF-8</biom:CharacterSetCommonNameCode>\n"
       "        <biom:CharacterSetVersionIdentification><nc:IdentificationID>1</nc:IdentificationID></biom:CharacterSetVersionIdentification>\n"
       "      </biom:TransactionCharacterSetDirectory>\n"
       "      <biom:TransactionApplicationProfile>\n"
       "        <biom:ApplicationProfileOrganizationName>Org</biom:ApplicationProfileOrganizationName>\n"
       "        <biom:ApplicationProfileName>Profile</biom:ApplicationProfileName>\n"
       "        <biom:ApplicationProfileVersionIdentification><nc:IdentificationID>2</nc:IdentificationID></biom:ApplicationProfileVersionIdentification>\n"
       "      </biom:TransactionApplicationProfile>\n"
       "      <biom:TransactionGeographicNameSetCode>ISO</biom:TransactionGeographicNameSetCode>\n" +
       content_summary("0", {}));
  // Rows 7 and 8 take the organisations' identification IDs, while row 17 joins their names. Row
  // 13 joins the domain name and version, and rows 15 and 16 join three children each.
  const std::pair<int, std::string> rows[] = {
      {1, "1"},           {2, "05, 01"},      {3, "1, 0"},   {4, "CAR"},  {5, "2024-03-01"},     {6, "4"},
      {7, "DEST"},        {8, "ORIG"},        {9, "TCN1"},   {10, "TCR1"}, {11, "19.68"},        {12, "19.69"},
      {13, "NORAM, 10.1"}, {14, "2024-03-01T10:00:00Z"}, {15, "003, UTF-8, 1"}, {16, "Org, Profile, 2"},
      {17, "Destination, Origin"}, {18, "ISO"}};
  for (const auto& [row, value] : rows) EXPECT_EQ(field(row), value) << "row " << row;
}

TEST_F(Type1Reader, CodesAndDescriptionsOfTheXmlEncoding) {
  load(content_summary("0", {}));
  struct Row {
    int number;
    std::string code;
    std::string description;
  };
  // Codes and descriptions are those of the XML encoding's table, looked up by row number.
  for (const Row& row : {Row{1, "RCC", "Record header"}, Row{2, "VER", "Version number"},
                         Row{3, "CNT", "Transaction content"}, Row{15, "DCS", "Character encoding"},
                         Row{18, "GNS", "Geographic name set"}}) {
    EXPECT_EQ(ReadRecordTxtFieldName(1, -1, row.number), row.code);
    EXPECT_EQ(ReadRecordTxtFieldDescription(1, -1, row.number, nullptr), row.description);
  }
  // With number -1 the row is found by its code instead.
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, -1, "CNT")), "1, 0");
}

// The second Type-1 element replaces only the rows it carries: row 6 becomes 9, and category and
// content summary stay from the first.
TEST_F(Type1Reader, ASecondInformationRecordIsReadOverTheFirst) {
  const std::string first = type1_element(
      "      <biom:TransactionCategoryCode>CAR</biom:TransactionCategoryCode>\n"
      "      <biom:TransactionPriorityValue>1</biom:TransactionPriorityValue>\n"
      "      <biom:TransactionMajorVersionValue>05</biom:TransactionMajorVersionValue>\n" +
      content_summary("1", {{"14", "3"}}));
  const std::string second = type1_element("      <biom:TransactionPriorityValue>9</biom:TransactionPriorityValue>\n");
  ASSERT_EQ(load_xml(xml_package({first, second})), 1);
  EXPECT_EQ(field(4), "CAR");
  EXPECT_EQ(field(6), "9");
  // The minor version is absent in both, so row 2 keeps an empty second part.
  EXPECT_EQ(field(2), "05, ");
  EXPECT_EQ(field(3), "1, 1, 14, 3");
  EXPECT_EQ(state().highest_idc, 3);
}

}  // namespace
}  // namespace plavex
