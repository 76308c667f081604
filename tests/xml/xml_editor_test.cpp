// The XML encoding's editor: the new package, saving, the element path
// setter, record elements and the content summary, and the text insert.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/xml_package.h"
#include "xml/editor/field_paths.h"
#include "xml/editor/package.h"
#include "xml/editor/package_edit.h"
#include "xml/editor/path_setter.h"
#include "xml/editor/record_elements.h"
#include "xml/package_document.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::field_text;
using test::last_error;
using test::transaction_bytes;

// Tests store this in last_error_message before a call, so a later check against it shows whether
// the call wrote a message of its own.
const std::string kOK = "OK. No error";
// Spliced into the hand-built roots of the path-setter tests, so that paths using the nc prefix
// resolve against a declared namespace.
constexpr char kCoreNamespace[] = "xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\"";
// The exact text expected from any write or edit made while no transaction, or no package
// document, is held.
const std::string kNotCreated =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";

// Prints the subtree with no indent and pugi::format_raw, so expected strings compare byte for
// byte with no whitespace between elements.
std::string raw(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// Parses the text and returns the raw print of its root element only, which drops the XML
// declaration. A parse failure fails the test without stopping it, and the comparison that follows
// still runs.
std::string raw_document(const std::string& text) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_buffer(text.data(), text.size()));
  return raw(document.document_element());
}

// The element of the current package at `path` from the root ("a/b").
pugi::xml_node package_node(const std::string& path) {
  // Paths start below the root element. The caller must hold a package document, because the
  // pointer is dereferenced unchecked.
  pugi::xml_node node = state().xml_package_document->document_element();
  size_t start = 0;
  // Each step takes the first child whose qualified name matches the text between slashes. For
  // "a/b": slash is 1, so child "a" is taken and start becomes 2. The next find gives npos,
  // substr(2, npos - 2) clamps to "b", and the loop breaks. An absent child gives a null node,
  // which ends the loop and is returned.
  while (node && start <= path.size()) {
    const size_t slash = path.find('/', start);
    node = node.child(path.substr(start, slash - start).c_str());
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return node;
}

std::string utc_today() {
  // Flooring system_clock to days gives the current calendar date in UTC, the same clock the
  // package's date fields are compared against.
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[16];
  // Formats the date as YYYY-MM-DD with zero padding, the form the package's nc:Date holds.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(today.year()),
                static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
  return text;
}

class XmlEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from the same reporting mode and from the XML encoding chosen for new
    // transactions.
    SetPlavexErrorReportMode(0);
    SetAnsiNistItlVersion(2011, 1);
    // The shared state is global, so these settings carry into every call the test makes.
    state().xml_verify_reloads = true;  // every edit is checked against a walk of the package
    // The process id keeps parallel test processes out of each other's directories. remove_all
    // clears anything a previous run left under the same name.
    directory_ = fs::temp_directory_path() / ("plavex_xml_editor_" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override {
    // Puts the encoding choice back to 0, so a test that runs next in the same process does not
    // inherit the XML choice.
    SetAnsiNistItlVersion(2011, 0);
    fs::remove_all(directory_);
  }
  void create() {
    // An ASSERT here only returns from create(); the calling test goes on after a failure.
    ASSERT_EQ(CreateNewNISTFile(), 1) << last_error();
    ASSERT_EQ(state().transaction_encoding, 1);
  }
  // Joins a file name onto the per-test temporary directory.
  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  // The package text of the current transaction, without its declaration.
  std::string package() const { return raw_document(transaction_bytes()); }
  // Created in SetUp and removed in TearDown, so files written by a test never outlive it.
  fs::path directory_;
};

// ---- The new package ------------------------------------------------------

TEST_F(XmlEditor, TheNewPackageHoldsExactlyTheSkeleton) {
  // tm_mon counts from 0 and tm_year from 1900. timegm reads the struct as UTC, so the expected
  // text below shows month 03 and a time with a Z suffix and no offset.
  std::tm moment{};
  moment.tm_year = 2024 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 7;
  moment.tm_hour = 14;
  moment.tm_min = 5;
  moment.tm_sec = 9;
  const auto document = new_package_document(timegm(&moment));
  // Pins the whole skeleton: every namespace declaration and its order, the fixed resolution and
  // version values, and a content summary that lists no record, with a quantity of 0.
  EXPECT_EQ(raw(document->document_element()),
            "<itl:NISTBiometricInformationExchangePackage"
            " xmlns:s=\"http://niem.gov/niem/structures/2.0\""
            " xmlns:i=\"http://niem.gov/niem/appinfo/2.0\""
            " xmlns:itl=\"http://biometrics.nist.gov/standard/2011\""
            " xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\""
            " xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\""
            " xmlns:niem-xsd=\"http://niem.gov/niem/proxy/xsd/2.0\""
            " xmlns:iso_3166=\"http://niem.gov/niem/iso_3166/2.0\""
            " xmlns:iso_639-3=\"http://niem.gov/niem/iso_639-3/2.0\""
            " xmlns:genc=\"http://niem.gov/niem/codes/nga_genc/3.0\""
            " xmlns:fbi=\"http://niem.gov/niem/fbi/2.0\""
            " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
            " xsi:schemaLocation=\"http://biometrics.nist.gov/standard/2011 ..\\XMLschemas\\exchange\\itl.xsd\">"
            "<itl:PackageInformationRecord>"
            "<biom:RecordCategoryCode>1</biom:RecordCategoryCode>"
            "<biom:Transaction>"
            "<biom:TransactionDate><nc:Date>2024-03-07</nc:Date></biom:TransactionDate>"
            "<biom:TransactionUTCDate><nc:DateTime>2024-03-07T14:05:09Z</nc:DateTime></biom:TransactionUTCDate>"
            "<biom:TransactionImageResolutionDetails>"
            "<biom:NativeScanningResolutionValue>19.69</biom:NativeScanningResolutionValue>"
            "<biom:NominalTransmittingResolutionValue>19.69</biom:NominalTransmittingResolutionValue>"
            "</biom:TransactionImageResolutionDetails>"
            "<biom:TransactionMajorVersionValue>05</biom:TransactionMajorVersionValue>"
            "<biom:TransactionMinorVersionValue>00</biom:TransactionMinorVersionValue>"
            "<biom:TransactionContentSummary>"
            "<biom:ContentFirstRecordCategoryCode>1</biom:ContentFirstRecordCategoryCode>"
            "<biom:ContentRecordQuantity>0</biom:ContentRecordQuantity>"
            "</biom:TransactionContentSummary>"
            "</biom:Transaction>"
            "</itl:PackageInformationRecord>"
            "</itl:NISTBiometricInformationExchangePackage>");
  // Nothing else: no comment, no processing instruction.
  int top_level = 0;
  // Walks the document's own children, not the root's. Any node beside the root element, a
  // declaration node included, would raise the count above 1.
  for (pugi::xml_node node = document->first_child(); node; node = node.next_sibling()) ++top_level;
  EXPECT_EQ(top_level, 1);
}

TEST_F(XmlEditor, ANewTransactionInTheXmlEncoding) {
  // A stale message proves that create() itself writes the OK message checked next.
  state().last_error_message = "stale";
  create();
  EXPECT_EQ(last_error(), kOK);
  const std::string bytes = transaction_bytes();
  // Every prefix used in the new package's bytes must be declared within them.
  EXPECT_TRUE(test::undeclared_prefixes(bytes).empty());
  EXPECT_EQ(package_node("itl:PackageInformationRecord/biom:Transaction/biom:TransactionDate/nc:Date").text().get(),
            utc_today());
  const std::string date_time =
      package_node("itl:PackageInformationRecord/biom:Transaction/biom:TransactionUTCDate/nc:DateTime").text().get();
  // The UTC DateTime shares the date and then has "T". Its length is 10 + 1 + 8 + 1 = 20
  // characters, with the trailing Z.
  EXPECT_EQ(date_time.substr(0, 11), utc_today() + "T");
  EXPECT_EQ(date_time.size(), 20u);
  EXPECT_EQ(date_time.back(), 'Z');
  struct Row { int number; std::string value; };
  // Field number and the expected reading of each Type-1 field. Field 3 reads "1, 0", from the
  // first category 1 and the quantity 0 of the skeleton's summary. Field 2 joins the major and
  // minor versions, and field 4 has no element, so it reads empty.
  for (const Row& row : {Row{1, "1"}, Row{2, "05, 00"}, Row{3, "1, 0"}, Row{5, utc_today()}, Row{11, "19.69"},
                         Row{12, "19.69"}, Row{14, date_time}, Row{4, ""}})
    EXPECT_EQ(field_text(1, -1, row.number), row.value) << row.number;
  // With no record besides Type-1, no IDC is taken yet; the first Type-2 insert later gets 0.
  EXPECT_EQ(state().highest_idc, -1);
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(2), 0);
}

TEST_F(XmlEditor, ANewPackageReplacesTheTransactionHeld) {
  // Loads a traditional file that holds Type-2, 9, 10 and 14 records, so create() has something to
  // discard.
  ASSERT_EQ(ReadNISTFromFile(test::testdata("ansi/type-9-10-14.an2").c_str()), 1);
  ASSERT_EQ(CheckIfRecordTypeExists(14), 1);
  // Loading chose the file's own encoding, so the XML choice has to be made again before creating.
  SetAnsiNistItlVersion(2011, 1);  // after the load, which chose its own encoding
  create();
  // Creating drops every record of the loaded transaction. The slots are checked from 1 to
  // kSlotCount - 1.
  for (int type : {2, 9, 10, 14}) EXPECT_EQ(CheckIfRecordTypeExists(type), 0) << type;
  for (int slot = 1; slot < kSlotCount; ++slot) EXPECT_TRUE(state().types[slot].record_object_list.empty());
  // A second package replaces the first: one document, no record of it left.
  ASSERT_EQ(InsertRecordTxtField(2, -1, 39, "", "M"), 0);
  // The second create() throws away the Type-2 record element. Field 3 reads the fresh "1, 0"
  // again, not a summary that still counts it.
  create();
  EXPECT_EQ(package_node("itl:PackageDescriptiveTextRecord"), pugi::xml_node());
  EXPECT_EQ(field_text(1, -1, 3), "1, 0");
}

// The encoding chosen for new transactions does not change the transaction
// held: its bytes, its edits and its saves stay in its own encoding.
TEST_F(XmlEditor, TheEncodingChoiceHoldsForTheNextNewTransaction) {
  // Creates in the traditional encoding first, then switches the choice to XML, to show that the
  // held transaction keeps its own encoding.
  SetAnsiNistItlVersion(2011, 0);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  SetAnsiNistItlVersion(2011, 1);
  EXPECT_EQ(transaction_bytes().substr(0, 8), "1.001:97");
  // A Type-1 field insert answers 1 on success.
  EXPECT_EQ(InsertRecordTxtField(1, -1, 8, nullptr, "ORIGIN"), 1);
  EXPECT_EQ(transaction_bytes().substr(0, 6), "1.001:");
  EXPECT_EQ(field_text(1, -1, 8), "ORIGIN");
  const std::string traditional = path("t.an2");
  // The save writes exactly the held bytes, still in the traditional encoding.
  ASSERT_EQ(WriteNISTToFile(traditional.c_str()), 1);
  EXPECT_EQ(test::read_file(traditional), transaction_bytes());

  // The XML choice now takes effect. Switching back to 0 afterwards leaves this package XML, as
  // the edit and the save show.
  create();
  SetAnsiNistItlVersion(2011, 0);
  EXPECT_EQ(transaction_bytes().substr(0, 5), "<?xml");
  EXPECT_EQ(InsertRecordTxtField(1, -1, 9, nullptr, "TCN-1"), 1);
  EXPECT_EQ(field_text(1, -1, 9), "TCN-1");
  const std::string xml = path("x.xml");
  ASSERT_EQ(WriteNISTToFile(xml.c_str()), 1);
  EXPECT_EQ(test::read_file(xml), transaction_bytes());
  // Before the first use the choice is undone, except by CreateNewNISTFile.
  EXPECT_EQ(ReadNISTFromFile(traditional.c_str()), 1);
  // The loaded traditional file brings encoding 0 with it.
  EXPECT_EQ(state().transaction_encoding, 0);
}

// ---- Saving --------------------------------------------------------------

TEST_F(XmlEditor, SavedPackagesAreTheTransactionBytes) {
  create();
  // The value holds markup characters and quotes. It must be escaped in the bytes and read back
  // unchanged after the reload below.
  ASSERT_EQ(InsertRecordTxtField(1, -1, 9, nullptr, "TCN <&> \"1\""), 1);
  // A Type-2 insert answers with the new record's IDC, 0 for the first.
  ASSERT_EQ(InsertRecordTxtField(2, -1, 30, "NAM_NM4", "Surname"), 0);
  const std::string file = path("saved.xml");
  // A file already at the target name is overwritten, not appended to.
  test::write_file(file, "an older file");
  // The save leaves the last message as it was.
  state().last_error_message = "stale";
  ASSERT_EQ(WriteNISTToFile(file.c_str()), 1);
  EXPECT_EQ(last_error(), "stale");
  const std::string saved = test::read_file(file);
  EXPECT_EQ(saved, transaction_bytes());
  // The lint helper must report nothing for the saved package.
  EXPECT_EQ(test::xmllint_complaints(file), "");
  EXPECT_TRUE(test::undeclared_prefixes(saved).empty());
  // A bare name is a file of the current directory.
  const fs::path previous = fs::current_path();
  // Changes the working directory only around the one save. EXPECT does not return early, so the
  // directory is always restored.
  fs::current_path(directory_);
  EXPECT_EQ(WriteNISTToFile("bare.xml"), 1);
  fs::current_path(previous);
  EXPECT_EQ(test::read_file(path("bare.xml")), saved);
  // Reloading the saved file must give back the escaped value as it was set.
  ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1);
  EXPECT_EQ(field_text(1, -1, 9), "TCN <&> \"1\"");
}

TEST_F(XmlEditor, ASaveThatFailsReportsAndLeavesNoFile) {
  create();
  fs::create_directories(path("taken.xml"));
  // The four cases are a parent directory that does not exist, a directory already at the name, an
  // empty name, and a path under /proc, where no file can be made. Each must fail with 0.
  const std::string cases[] = {path("missing/out.xml"), path("taken.xml"), "", "/proc/plavex_out.xml"};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteNISTToFile(name.c_str()), 0);
    // rfind(prefix, 0) == 0 is a starts-with test: the message must begin with the fixed text
    // followed by the name given.
    EXPECT_EQ(last_error().rfind("Error: file not written. Unable to write file:\n" + name, 0), 0u) << last_error();
  }
  // A null name is also refused; its message is not checked.
  EXPECT_EQ(WriteNISTToFile(nullptr), 0);
  // A failed save does not create the parent directory it lacked.
  EXPECT_FALSE(fs::exists(path("missing")));
  size_t files = 0;
  // Only directories exist under the test directory, so any file a failed save had left would
  // raise the count above 0.
  for (const auto& entry : fs::recursive_directory_iterator(directory_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 0u);
}

TEST_F(XmlEditor, WithoutATransactionNothingIsSavedOrEdited) {
  create();
  // A transaction in the XML encoding whose document is gone.
  auto document = std::move(state().xml_package_document);
  const std::string file = path("none.xml");
  EXPECT_EQ(WriteNISTToFile(file.c_str()), 0);
  EXPECT_EQ(last_error(), kNotCreated);
  EXPECT_FALSE(fs::exists(file));
  for (int type : {1, 2}) {
    // Resetting the message on each pass means each refusal must write kNotCreated itself.
    state().last_error_message = kOK;
    EXPECT_EQ(InsertRecordTxtField(type, -1, 9, nullptr, "x"), 0);
    EXPECT_EQ(last_error(), kNotCreated);
  }
  state().xml_package_document = std::move(document);
  // No transaction at all, the XML encoding chosen for the next one.
  TransactionState previous = set_aside_transaction();
  SetAnsiNistItlVersion(2011, 1);
  EXPECT_EQ(WriteNISTToFile(file.c_str()), 0);
  EXPECT_EQ(last_error(), kNotCreated);
  EXPECT_EQ(InsertRecordTxtField(2, -1, 39, nullptr, "x"), 0);
  EXPECT_EQ(last_error(), kNotCreated);
  // With no transaction, there are no bytes to hand out.
  EXPECT_EQ(ReadNISTByteArray(), nullptr);
  EXPECT_FALSE(fs::exists(file));
  restore_transaction(std::move(previous));
}

// ---- The element path setter -----------------------------------------------

TEST(XmlPathSetter, EdgeCases) {
  struct Case {
    std::string name;
    std::string before;  // the content of the parent <p>
    std::string path;
    std::string value;
    std::string after;
  };
  // Each case gives the content of <p>, the path set under it, and the expected content after. The
  // cases cover a path cut off at an empty step, a text or child replaced by exactly the value,
  // and a setting of nc:DateTime that removes nc:Date and nc:Year beside it but keeps nc:X.
  // Indexed steps fill gaps with empty elements: "nc:A[3]" with one A present adds an empty second
  // A and a third A holding v.
  const Case cases[] = {
      {"one name creates it", "", "nc:A", "v", "<nc:A>v</nc:A>"},
      {"the path ends at an empty name", "", "nc:A//nc:C", "v", "<nc:A>v</nc:A>"},
      {"missing levels are created", "<nc:A/>", "nc:A/nc:B/nc:C", "v", "<nc:A><nc:B><nc:C>v</nc:C></nc:B></nc:A>"},
      {"a text is replaced", "<nc:A>old<nc:X>x</nc:X></nc:A>", "nc:A", "new", "<nc:A>new</nc:A>"},
      {"an empty value empties it", "<nc:A>old</nc:A>", "nc:A", "", "<nc:A/>"},
      {"the element holds exactly the value", "<nc:A><nc:X>x</nc:X></nc:A>", "nc:A", "v", "<nc:A>v</nc:A>"},
      {"a CDATA text is replaced too", "<nc:A><![CDATA[old]]></nc:A>", "nc:A", "v", "<nc:A>v</nc:A>"},
      {"the first of two", "<nc:A/><nc:A/>", "nc:A/nc:B", "v", "<nc:A><nc:B>v</nc:B></nc:A><nc:A/>"},
      {"new elements go last", "<nc:Z/>", "nc:A", "v", "<nc:Z/><nc:A>v</nc:A>"},
      {"a date replaces a date of another form", "<nc:D><nc:Date>d</nc:Date><nc:X/><nc:Year>y</nc:Year></nc:D>",
       "nc:D/nc:DateTime", "v", "<nc:D><nc:X/><nc:DateTime>v</nc:DateTime></nc:D>"},
      {"nine names", "", "nc:A/nc:B/nc:C/nc:D/nc:E/nc:F/nc:G/nc:H/nc:I", "v",
       "<nc:A><nc:B><nc:C><nc:D><nc:E><nc:F><nc:G><nc:H><nc:I>v</nc:I></nc:H></nc:G></nc:F></nc:E></nc:D></nc:C>"
       "</nc:B></nc:A>"},
      // Steps "name[n]": the n-th element of the name, as the readers' paths name it.
      {"the second is appended after an empty first", "", "nc:A[2]", "v", "<nc:A/><nc:A>v</nc:A>"},
      {"the first one is the plain name", "<nc:A>1</nc:A>", "nc:A[1]", "v", "<nc:A>v</nc:A>"},
      {"an existing second is used", "<nc:A>1</nc:A><nc:A>2</nc:A>", "nc:A[2]", "v", "<nc:A>1</nc:A><nc:A>v</nc:A>"},
      {"other elements between do not count", "<nc:A>1</nc:A><nc:X/>", "nc:A[2]", "v",
       "<nc:A>1</nc:A><nc:X/><nc:A>v</nc:A>"},
      {"gaps are empty elements", "<nc:A>1</nc:A>", "nc:A[3]", "v", "<nc:A>1</nc:A><nc:A/><nc:A>v</nc:A>"},
      {"an n-th step inside the path", "<nc:A><nc:B>1</nc:B></nc:A><nc:A/>", "nc:A[2]/nc:B", "v",
       "<nc:A><nc:B>1</nc:B></nc:A><nc:A><nc:B>v</nc:B></nc:A>"},
      // Steps "a|b": the first of the names present, or else a new a.
      {"the second name present", "<nc:B>1</nc:B>", "nc:A|nc:B/nc:C", "v", "<nc:B>1<nc:C>v</nc:C></nc:B>"},
      {"neither name present", "<nc:X/>", "nc:A|nc:B/nc:C", "v", "<nc:X/><nc:A><nc:C>v</nc:C></nc:A>"},
      {"both names present", "<nc:B/><nc:A/>", "nc:A|nc:B", "v", "<nc:B/><nc:A>v</nc:A>"},
  };
  // Every case starts from a fresh document, so no case depends on an earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    const std::string text = std::string("<r ") + kCoreNamespace + "><p>" + c.before + "</p></r>";
    ASSERT_TRUE(document.load_string(text.c_str()));
    // Changes are made through the edit object, and the result is checked only after commit().
    PackageEdit edit(document);
    SetXMLPathValue(edit, document.document_element().child("p"), c.path, c.value);
    edit.commit();
    EXPECT_EQ(raw(document.document_element().child("p")), "<p>" + c.after + "</p>");
  }
}

TEST(XmlPathSetter, PrefixesAreDeclaredWhereTheyAreUsed) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string((std::string("<r ") + kCoreNamespace + "><p/></r>").c_str()));
  pugi::xml_node parent = document.document_element().child("p");
  {
    PackageEdit edit(document);
    SetXMLPathValue(edit, parent, "int-i:A/nc:B/int-i:C", "v");
    SetXMLPathValue(edit, parent, "int-i:D", "w");
    edit.commit();
  }
  // int-i is not declared on the root, so its declaration is placed on <p>, where it is first
  // used, and only once for both calls. nc, already declared on the root, is not declared again.
  EXPECT_EQ(raw(parent), "<p xmlns:int-i=\"http://interpol.gov/int-i/1.0\"><int-i:A><nc:B><int-i:C>v"
                         "</int-i:C></nc:B></int-i:A><int-i:D>w</int-i:D></p>");
  // Refused, with nothing changed: an invalid name, a prefix without a known namespace.
  const std::string before = raw(document);
  // Each path must throw and leave the document text as it was. The cases include a name starting
  // with a digit, an empty local name, a space, an unknown prefix zz, an empty prefix, an index of
  // 0, negative, non-numeric, unclosed, trailing or too large, and an empty alternative on either
  // side of the bar. One case has an unknown prefix only in its second alternative.
  for (const char* bad : {"nc:A/1B", "nc:A/nc:", "nc:A/b c", "zz:A", ":A", "nc:A[0]/nc:B", "nc:A[x]", "nc:A[",
                          "nc:A[]", "nc:A[-1]", "nc:A[2]x", "[2]", "nc:A[99999999999999999999]", "nc:A|", "|nc:A",
                          "nc:A|zz:B/nc:C"}) {
    PackageEdit edit(document);
    // The edit is never committed here; it is destroyed at the end of each pass.
    EXPECT_THROW(SetXMLPathValue(edit, parent, bad, "v"), std::exception) << bad;
    EXPECT_EQ(raw(document), before) << bad;
  }
}

TEST(XmlPathSetter, ElementsAreFoundByNamespaceAndMadeWithTheDocumentsPrefixes) {
  struct Case {
    std::string name;
    std::string declarations;  // on the root
    std::string before;        // the content of the record element <p>
    std::string path;
    std::string after;
  };
  // The cases show elements matched by namespace, not by prefix text. b bound to the biometrics
  // namespace matches "biom:A", and new children reuse b. A default namespace gives unprefixed new
  // elements. An element the setter accepts in place of the named one is written into. A biom
  // prefix bound elsewhere gets a new element with its own declaration. An attribute like
  // xmlns:x:b binds nothing, so biom is declared on <p>.
  const Case cases[] = {
      {"a prefix of the document's own", "xmlns:b=\"http://niem.gov/niem/biometrics/1.0\"", "<b:A>1</b:A>",
       "biom:A", "<p><b:A>v</b:A></p>"},
      {"new elements take the document's prefix", "xmlns:b=\"http://niem.gov/niem/biometrics/1.0\"", "",
       "biom:A/biom:B", "<p><b:A><b:B>v</b:B></b:A></p>"},
      {"a default namespace", "xmlns=\"http://niem.gov/niem/biometrics/1.0\"", "<A>1</A>", "biom:A/biom:B",
       "<p><A>1<B>v</B></A></p>"},
      {"a stand-in is written into, not beside", std::string(kCoreNamespace) +
       " xmlns:itl=\"http://biometrics.nist.gov/standard/2011\" xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\"",
       "<itl:FingerprintImage/>", "biom:FingerImpressionImage/biom:ImageCommentText",
       "<p><itl:FingerprintImage><biom:ImageCommentText>v</biom:ImageCommentText></itl:FingerprintImage></p>"},
      {"the package's prefix bound to another namespace", "xmlns:biom=\"urn:other\"", "<biom:A>1</biom:A>", "biom:A",
       "<p><biom:A>1</biom:A><biom:A xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\">v</biom:A></p>"},
      {"a declaration of no prefix is no binding", "xmlns:x:b=\"http://niem.gov/niem/biometrics/1.0\"", "",
       "biom:A", "<p xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\"><biom:A>v</biom:A></p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    // The declarations sit on <r>, above <p>, so lookups must climb past the parent.
    ASSERT_TRUE(document.load_string(("<r " + c.declarations + "><p>" + c.before + "</p></r>").c_str()));
    PackageEdit edit(document);
    SetXMLPathValue(edit, document.document_element().child("p"), c.path, "v");
    edit.commit();
    EXPECT_EQ(raw(document.document_element().child("p")), c.after);
  }
}

TEST(XmlPathSetter, NewElementsGoWhereTheContentModelPutsThem) {
  struct Case {
    std::string name;
    std::string before;  // the content of biom:Transaction
    std::string path;
    std::string after;
  };
  // New children are placed by the schema order of the elements already present. Unknown elements
  // keep their place between known ones. An element that takes another's place goes where that
  // other would go. Existing children that are out of order are not reordered, and the new one
  // goes after both.
  const Case cases[] = {
      {"before a later one", "<biom:TransactionContentSummary/>", "biom:TransactionDate/nc:Date",
       "<biom:TransactionDate><nc:Date>v</nc:Date></biom:TransactionDate><biom:TransactionContentSummary/>"},
      {"after an earlier one", "<biom:TransactionDate/>", "biom:TransactionPriorityValue",
       "<biom:TransactionDate/><biom:TransactionPriorityValue>v</biom:TransactionPriorityValue>"},
      {"between, in the order present", "<biom:TransactionDate/><x:Unknown xmlns:x=\"urn:x\"/><biom:TransactionMajorVersionValue/>",
       "biom:TransactionUTCDate",
       "<biom:TransactionDate/><biom:TransactionUTCDate>v</biom:TransactionUTCDate><x:Unknown xmlns:x=\"urn:x\"/>"
       "<biom:TransactionMajorVersionValue/>"},
      {"a stand-in takes its head's place", "<biom:TransactionDate/><biom:TransactionContentSummary/>",
       "int-i:TransactionCategoryCode",
       "<biom:TransactionDate/><int-i:TransactionCategoryCode>v</int-i:TransactionCategoryCode>"
       "<biom:TransactionContentSummary/>"},
      {"the order of elements present is kept", "<biom:TransactionMajorVersionValue/><biom:TransactionDate/>",
       "biom:TransactionPriorityValue",
       "<biom:TransactionMajorVersionValue/><biom:TransactionDate/><biom:TransactionPriorityValue>v"
       "</biom:TransactionPriorityValue>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    const std::string text = std::string("<r ") + kCoreNamespace +
                             " xmlns:biom=\"http://niem.gov/niem/biometrics/1.0\"><itl:PackageInformationRecord "
                             "xmlns:itl=\"http://biometrics.nist.gov/standard/2011\"><biom:Transaction>" +
                             c.before + "</biom:Transaction></itl:PackageInformationRecord></r>";
    ASSERT_TRUE(document.load_string(text.c_str()));
    // The text has no whitespace, so the root's first child's first child is biom:Transaction
    // itself.
    const pugi::xml_node transaction = document.document_element().first_child().first_child();
    PackageEdit edit(document);
    SetXMLPathValue(edit, transaction, c.path, "v");
    edit.commit();
    EXPECT_EQ(raw(transaction), "<biom:Transaction>" + c.after + "</biom:Transaction>");
  }
}

// ---- Record elements and the content summary -----------------------------

// The content summary of the current package, as "quantity: type/IDC ...".
std::string summary() {
  const pugi::xml_node node = package_node("itl:PackageInformationRecord/biom:Transaction/biom:TransactionContentSummary");
  if (!node) return "<none>";
  // "-" marks a summary without a quantity element, so that case is told apart from a quantity of
  // 0.
  std::string text = node.child("biom:ContentRecordQuantity") ? node.child_value("biom:ContentRecordQuantity") : "-";
  text += ":";
  for (pugi::xml_node entry : node.children("biom:ContentRecordSummary"))
    text += std::string(" ") + entry.child_value("biom:RecordCategoryCode") + "/" +
            entry.child("biom:ImageReferenceIdentification").child_value("nc:IdentificationID");
  return text;
}

TEST_F(XmlEditor, NewRecordsAndTheContentSummary) {
  create();
  // The first Type-2 insert gets IDC 0 and leaves the OK message.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 39, "SEX", "M"), 0);
  EXPECT_EQ(last_error(), kOK);
  EXPECT_EQ(summary(), "1: 2/0");
  // The int-i declaration is made on the record element, where int-i is first used, not on the
  // root.
  EXPECT_EQ(raw(package_node("itl:PackageDescriptiveTextRecord")),
            "<itl:PackageDescriptiveTextRecord xmlns:int-i=\"http://interpol.gov/int-i/1.0\">"
            "<biom:RecordCategoryCode>2</biom:RecordCategoryCode>"
            "<biom:ImageReferenceIdentification><nc:IdentificationID>0</nc:IdentificationID>"
            "</biom:ImageReferenceIdentification>"
            "<itl:UserDefinedDescriptiveDetail><int-i:DomainDefinedDescriptiveDetail><int-i:RecordSubject>"
            "<int-i:PersonSexCode>M</int-i:PersonSexCode>"
            "</int-i:RecordSubject></int-i:DomainDefinedDescriptiveDetail></itl:UserDefinedDescriptiveDetail>"
            "</itl:PackageDescriptiveTextRecord>");
  // Field 999 has no row: the record is still added and its IDC 1 is returned.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 999, "", "no row"), 1);
  EXPECT_EQ(summary(), "2: 2/0 2/1");
  // Field 3 reads the first category, the quantity, and then one type and IDC pair per listed
  // record: 1, 2, then 2/0 and 2/1.
  EXPECT_EQ(field_text(1, -1, 3), "1, 2, 2, 0, 2, 1");
  EXPECT_EQ(state().highest_idc, 1);
  // The new record follows every other child of the root.
  const pugi::xml_node last = state().xml_package_document->document_element().last_child();
  EXPECT_STREQ(last.child("biom:ImageReferenceIdentification").child_value("nc:IdentificationID"), "1");
  EXPECT_TRUE(test::undeclared_prefixes(transaction_bytes()).empty());
}

// Packages as other writers leave them: each case loads one, adds a Type-2
// record and checks the IDC it gets and the summary then.
TEST_F(XmlEditor, SummariesOfLoadedPackages) {
  // An immediately invoked lambda builds the shared opening of a Type-2 element, up to its IDC
  // text.
  const std::string type2_with_idc = [] {
    return std::string("<itl:PackageDescriptiveTextRecord><biom:RecordCategoryCode>2</biom:RecordCategoryCode>"
                       "<biom:ImageReferenceIdentification><nc:IdentificationID>");
  }();
  // Completes a Type-2 element around the given IDC text, which may be non-numeric.
  auto type2 = [&](const std::string& idc) {
    return type2_with_idc + idc + "</nc:IdentificationID></biom:ImageReferenceIdentification></itl:PackageDescriptiveTextRecord>";
  };
  struct Case {
    std::string name;
    std::vector<std::string> records;
    int32_t idc;
    std::string summary;
  };
  // The new IDC is one above the largest numeric IDC found in either the summary entries or the
  // record elements; non-numeric IDCs give 0. The quantity written equals the number of entries
  // listed after the insert, whatever it held before: the quantity of 9 in one case becomes 2.
  // Without biom:Transaction the insert still answers 0, but no summary is built.
  const Case cases[] = {
      {"listed records", {test::type1_element(test::simple_transaction({{"2", "4"}})), type2("4")}, 5, "2: 2/4 2/5"},
      // A record the summary does not list still holds its IDC.
      {"an unlisted record", {test::type1_element(test::simple_transaction({})), type2("7")}, 8, "1: 2/8"},
      {"a record IDC that is no number", {test::type1_element(test::simple_transaction({})), type2("abc")}, 0, "1: 2/0"},
      {"a quantity that lies", {test::type1_element(test::content_summary("9", {{"2", "1"}}))}, 2, "2: 2/1 2/2"},
      {"a quantity that is no number", {test::type1_element(test::content_summary("x", {}))}, 0, "1: 2/0"},
      {"no quantity", {test::type1_element("<biom:TransactionContentSummary/>")}, 0, "1: 2/0"},
      {"no summary", {test::type1_element("<biom:TransactionMajorVersionValue>05</biom:TransactionMajorVersionValue>")},
       0, "1: 2/0"},
      {"no biom:Transaction", {test::type1_element("-")}, 0, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(test::load_xml(test::xml_package(c.records)), 1);
    // Reset on every pass, so the kOK check shows this pass's insert left no error.
    state().last_error_message = kOK;
    EXPECT_EQ(InsertRecordTxtField(2, -1, 39, nullptr, "F"), c.idc);
    EXPECT_EQ(summary(), c.summary);
    // The position checks need a summary, which the case without biom:Transaction never gets.
    if (c.summary != "<none>") {
      EXPECT_EQ(last_error(), kOK);
      // A created summary or quantity stands where a new package has it.
      const pugi::xml_node transaction = package_node("itl:PackageInformationRecord/biom:Transaction");
      const pugi::xml_node summary = transaction.child("biom:TransactionContentSummary");
      EXPECT_STREQ(summary.first_child().name(), "biom:ContentFirstRecordCategoryCode");
      EXPECT_STREQ(summary.first_child().next_sibling().name(), "biom:ContentRecordQuantity");
    }
  }
}

TEST_F(XmlEditor, RecordsAreFoundByTypeAndIdc) {
  // The summary lists Type-2 IDC 1 twice. Neither Type-2 element carries a category code, and a
  // comment stands between them, yet the first in document order is the one found.
  const std::string package = test::xml_package(
      {test::type1_element(test::simple_transaction({{"2", "1"}, {"14", "2"}, {"2", "1"}})),
       "<itl:PackageDescriptiveTextRecord><biom:ImageReferenceIdentification><nc:IdentificationID>1</nc:IdentificationID>"
       "</biom:ImageReferenceIdentification><n>first</n></itl:PackageDescriptiveTextRecord>",
       test::type14_element("2", ""),
       "<!-- between -->"
       "<itl:PackageDescriptiveTextRecord><biom:ImageReferenceIdentification><nc:IdentificationID>1</nc:IdentificationID>"
       "</biom:ImageReferenceIdentification><n>second</n></itl:PackageDescriptiveTextRecord>"});
  ASSERT_EQ(test::load_xml(package), 1);
  EXPECT_STREQ(FindRecordElementByIDC(2, 1).child_value("n"), "first");
  EXPECT_TRUE(FindRecordElementByIDC(14, 2));
  // Setting a field of an existing record answers with that record's IDC.
  EXPECT_EQ(InsertRecordTxtField(2, 1, 39, nullptr, "X"), 1);
  EXPECT_TRUE(FindRecordElementByIDC(2, 1).child("itl:UserDefinedDescriptiveDetail"));
  // An IDC that only another type's record carries is not found.
  const std::string before = transaction_bytes();
  state().last_error_message = kOK;
  // IDC 2 belongs only to the Type-14 record, so the Type-2 lookup answers -1, writes the message
  // and changes no byte.
  EXPECT_EQ(InsertRecordTxtField(2, 2, 39, nullptr, "X"), -1);
  EXPECT_EQ(last_error(),
            "Error: Type-2 record with supplied IDC (Image Designation Character) = 2 was not found in NIST file.\n"
            "Unable to Read Type-2 Record");
  EXPECT_EQ(transaction_bytes(), before);
}

// A package whose itl prefix means another namespace: a new record element
// is a record once its own declaration is made, and is read as one.
TEST_F(XmlEditor, ANewRecordIsReadWithTheDeclarationMadeForIt) {
  // The root binds itl to another namespace and holds no records, so the new record element needs
  // its own itl declaration to be read as a record.
  ASSERT_EQ(test::load_xml("<?xml version=\"1.0\"?>\n<itl:NISTBiometricInformationExchangePackage "
                           "xmlns:itl=\"urn:another\"/>\n"),
            1);
  // Field 4 of a new Type-2 record; any non-negative answer is the new IDC.
  const int32_t idc = InsertRecordTxtField(2, -1, 4, nullptr, "2026-12-14");
  ASSERT_GE(idc, 0) << last_error();
  EXPECT_EQ(ReadNumberOfRecords(2), 1);
  EXPECT_EQ(field_text(2, idc, 4), "2026-12-14");
}

TEST_F(XmlEditor, NoIdcIsLeftAfterTheLargest) {
  // The listed IDC is INT32_MAX, so one more would overflow int32_t.
  ASSERT_EQ(test::load_xml(test::xml_package({test::type1_element(test::simple_transaction({{"2", "2147483647"}}))})),
            1);
  const std::string before = transaction_bytes();
  // The refusal answers 0, which is also a valid IDC; only the message tells the two apart.
  EXPECT_EQ(InsertRecordTxtField(2, -1, 39, nullptr, "X"), 0);
  EXPECT_EQ(last_error(), "Error: no IDC is left for a new record.\nUnable to Insert Record");
  EXPECT_EQ(transaction_bytes(), before);
}

// ---- The text insert ---------------------------------------------------------

TEST_F(XmlEditor, TextInsertEdgeCases) {
  // The cases run in order on one transaction, so later reads see earlier writes. For example,
  // field 2 reads "06, 00" until the case that gives the number together with VER_MIN.
  create();
  ASSERT_EQ(InsertRecordTxtField(2, -1, 39, nullptr, "M"), 0);
  struct Case {
    std::string name;
    int type;
    int32_t idc;
    int32_t number;
    const char* mnemonic;
    std::string value;
    int32_t result;
    std::string read;  // "type.field=value" read back afterwards; "" to skip
    bool changes;
  };
  // In short: a mnemonic matches in any letter case. An item mnemonic needs its field number to
  // act, and the field's own mnemonic or CNT changes nothing while still answering 1. With a
  // mnemonic and a number that disagree, the mnemonic's row is set: number 10 with TCN writes
  // field 9. Type-1 ignores the IDC. Type-2 refusals answer 0 without a message, and an IDC below
  // -1 is echoed back. Tab, line feed and carriage return pass, and the other characters in the
  // named cases are refused.
  const Case cases[] = {
      {"major version in small letters", 1, -1, 2, "ver_maj", "06", 1, "1.2=06, 00", true},
      {"item mnemonic alone", 1, -1, -1, "VER_MIN", "01", 1, "1.2=06, 00", false},
      {"number with the item", 1, -1, 2, "VER_MIN", "01", 1, "1.2=06, 01", true},
      {"number with the field's own mnemonic", 1, -1, 2, "VER", "02", 1, "1.2=06, 01", false},
      {"CNT by number", 1, -1, 3, nullptr, "9", 1, "1.3=1, 1, 2, 0", false},
      {"CNT by mnemonic", 1, -1, 17, "cnt", "9", 1, "1.3=1, 1, 2, 0", false},
      {"TCN by mnemonic", 1, -1, -1, "TCN", "T-1", 1, "1.9=T-1", true},
      {"the earlier row wins", 1, -1, 10, "TCN", "T-2", 1, "1.9=T-2", true},
      {"no row", 1, -1, 19, nullptr, "x", 1, "", false},
      {"the date of the package", 1, -1, 5, nullptr, "2001-02-03", 1, "1.5=2001-02-03", true},
      {"a null value is empty", 1, 7, 6, nullptr, "<null>", 1, "1.6=", true},
      {"record type 23", 23, -1, 3, nullptr, "x", 0, "", false},
      {"record type 0", 0, -1, 3, nullptr, "x", 0, "", false},
      {"IDC below -1", 2, -5, 39, nullptr, "x", -5, "", false},
      {"the number alone of an item", 2, 0, 30, nullptr, "x", 0, "", false},
      {"an item mnemonic alone", 2, 0, -1, "NAM_NM4", "x", 0, "", false},
      {"the field's own mnemonic", 2, 0, 30, "NAM", "x", 0, "", false},
      {"an ignored item", 2, 0, 22, "POA_X2", "x", 0, "", false},
      {"the IDC cannot be set", 2, 0, 2, "IDC", "5", 0, "", false},
      {"a tab, line feed and carriage return", 1, -1, 10, nullptr, "a\tb\nc\rd", 1, "", true},
      {"a control character", 1, -1, 10, nullptr, "a\x01" "b", 0, "", false},
      {"FS and GS", 1, -1, 10, nullptr, "a\x1c\x1d", 0, "", false},
      {"invalid UTF-8", 1, -1, 10, nullptr, "caf\xe9", 0, "", false},
      {"U+FFFF", 1, -1, 10, nullptr, "\xef\xbf\xbf", 0, "", false},
      {"UTF-8", 1, -1, 10, nullptr, "caf\xc3\xa9 \xe2\x82\xac", 1, "1.10=caf\xc3\xa9 \xe2\x82\xac", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = transaction_bytes();
    state().last_error_message = "stale";
    // The marker text "<null>" passes a null pointer, which sets the field empty.
    const char* value = c.value == "<null>" ? nullptr : c.value.c_str();
    EXPECT_EQ(InsertRecordTxtField(c.type, c.idc, c.number, c.mnemonic, value), c.result);
    // Whether any byte of the transaction changed must match the case's expectation.
    EXPECT_EQ(transaction_bytes() != before, c.changes);
    // A refusal reports; anything else leaves the last message as it was.
    const bool refused = c.result == 0 && c.type != 2;
    if (refused) {
      EXPECT_NE(last_error(), "stale");
      EXPECT_NE(last_error(), kOK);
    } else {
      EXPECT_EQ(last_error(), "stale");
    }
    if (!c.read.empty()) {
      // For "1.2=06, 00": dot is 1 and equals is 3, so the type is "1", substr(2, 1) gives field
      // "2", and the value read must be "06, 00".
      const size_t dot = c.read.find('.'), equals = c.read.find('=');
      EXPECT_EQ(field_text(std::stoi(c.read.substr(0, dot)), 0, std::stoi(c.read.substr(dot + 1, equals - dot - 1))),
                c.read.substr(equals + 1));
    }
  }
  // The exact wording of the invalid-type message.
  EXPECT_EQ(InsertRecordTxtField(23, -1, 3, nullptr, "x"), 0);
  EXPECT_EQ(last_error(), "Error: record_type_number 23 is invalid.\nUnable to Insert Record");
  // The offset counts from 0: "a" is byte 0, so the refused character is at byte 1.
  EXPECT_EQ(InsertRecordTxtField(1, -1, 10, nullptr, "a\x01"), 0);
  EXPECT_EQ(last_error(), "Error: the value holds a character that an XML document cannot hold, at byte 1.\n"
                          "Unable to Insert Field");
}

// XML reads a bare carriage return as a line end; written as a reference it
// comes back as it was set.
TEST_F(XmlEditor, CarriageReturnsReadBackAfterASaveAndALoad) {
  create();
  // The value mixes CR LF, a bare CR and a tab, so both carriage returns must survive a parse.
  const std::string value = "a\r\nb\rc\td";
  ASSERT_EQ(InsertRecordTxtField(1, -1, 10, nullptr, value.c_str()), 1);
  const std::string saved = transaction_bytes();
  // Each CR is written as the reference &#13;, while the line feed stays literal.
  EXPECT_NE(saved.find("a&#13;\nb&#13;c"), std::string::npos);
  test::write_file(path("saved.xml"), saved);
  EXPECT_EQ(test::xmllint_complaints(path("saved.xml")), "");
  // Loading the saved bytes back must return the value exactly as it was set.
  ASSERT_EQ(test::load_xml(saved), 1);
  EXPECT_EQ(field_text(1, 0, 10), value);
}

TEST_F(XmlEditor, FieldsShareTheirContainers) {
  create();
  ASSERT_EQ(InsertRecordTxtField(1, -1, 7, nullptr, "DEST"), 1);
  // Field 17 holds two items, so setting one reads back with an empty second after ", ".
  ASSERT_EQ(InsertRecordTxtField(1, -1, 17, "ANM_DAN", "Destination"), 1);
  // Field 11 and field 12 share a container; setting 11 must leave 12 at its skeleton value.
  ASSERT_EQ(InsertRecordTxtField(1, -1, 11, nullptr, "20.00"), 1);
  EXPECT_EQ(field_text(1, -1, 7), "DEST");
  EXPECT_EQ(field_text(1, -1, 17), "Destination, ");
  EXPECT_EQ(field_text(1, -1, 12), "19.69");
  ASSERT_EQ(InsertRecordTxtField(2, -1, 30, "NAM_NM4", "Smith"), 0);
  // The second call names IDC 0 and so writes into the record the first call made.
  ASSERT_EQ(InsertRecordTxtField(2, 0, 30, "NAM_NM2", "Anna"), 0);
  const pugi::xml_node name = package_node(
      "itl:PackageDescriptiveTextRecord/itl:UserDefinedDescriptiveDetail/int-i:DomainDefinedDescriptiveDetail/"
      "int-i:RecordSubject/int-i:PersonName");
  // In the order of the content model, not the order of the calls.
  EXPECT_EQ(raw(name), "<int-i:PersonName><nc:PersonGivenName>Anna</nc:PersonGivenName>"
                       "<nc:PersonSurName>Smith</nc:PersonSurName></int-i:PersonName>");
}

// The image condition is read below the record element before the image
// element: an item set where a record holds it there reads back.
TEST_F(XmlEditor, TheImageConditionIsSetWhereItIsRead) {
  // For each image type, the record element name and the image element below which the condition
  // may also stand.
  struct Case { int type; const char* record; const char* image; };
  const Case cases[] = {{14, "itl:PackageFingerprintImageRecord", "biom:FingerImpressionImage"},
                        {15, "itl:PackagePalmprintImageRecord", "biom:PalmprintImage"},
                        {19, "itl:PackagePlantarImageRecord", "biom:PlantarImage"},
                        {21, "itl:PackageAssociatedContextRecord", "biom:ContextImage"}};
  for (const Case& c : cases) {
    // Both layouts are tried for every type: the condition under the record element, or under the
    // image element.
    for (const bool below_record : {true, false}) {
      SCOPED_TRACE(std::to_string(c.type) + (below_record ? " below the record" : " below the image"));
      const std::string condition = test::subject_condition("R");
      const std::string image = test::element(c.image, below_record ? "" : condition);
      const std::string type = std::to_string(c.type);
      ASSERT_EQ(test::load_xml(test::xml_package(
                    {test::type1_element(test::simple_transaction({{type, "1"}})),
                     test::record_with_content(c.record, type, "1", image + (below_record ? condition : ""))})),
                1);
      // Field 46 of the record with IDC 1 is set through its SUB_SSC item.
      ASSERT_EQ(InsertRecordTxtField(c.type, 1, 46, "SUB_SSC", "X"), 1) << last_error();
      // The field has three items; only the first is set, so it reads "X, , ".
      EXPECT_EQ(field_text(c.type, 1, 46), "X, , ");
      // Where it was, and nowhere else.
      const std::string bytes = transaction_bytes();
      // find equals rfind only when the tag occurs once, so the value went into the existing
      // condition and no second one was made.
      EXPECT_EQ(bytes.find("<biom:SubjectExistentialDetails>"), bytes.rfind("<biom:SubjectExistentialDetails>"));
    }
  }
}

// A Type-1 element without its category gets it back in front, and nothing
// is added twice.
TEST_F(XmlEditor, ABareType1ElementIsRepairedInPackageOrder) {
  struct Case {
    std::string type1;
    std::string after;
  };
  // The first case has neither a category nor biom:Transaction; the second has biom:Transaction
  // with a priority value. In both, the category is put first, and the control identification goes
  // before the priority value in package order.
  const Case cases[] = {
      {"<itl:PackageInformationRecord/>",
       "<itl:PackageInformationRecord><biom:RecordCategoryCode>1</biom:RecordCategoryCode><biom:Transaction>"
       "<biom:TransactionControlIdentification><nc:IdentificationID>T</nc:IdentificationID>"
       "</biom:TransactionControlIdentification></biom:Transaction></itl:PackageInformationRecord>"},
      {"<itl:PackageInformationRecord><biom:Transaction><biom:TransactionPriorityValue>1"
       "</biom:TransactionPriorityValue></biom:Transaction></itl:PackageInformationRecord>",
       "<itl:PackageInformationRecord><biom:RecordCategoryCode>1</biom:RecordCategoryCode><biom:Transaction>"
       "<biom:TransactionControlIdentification><nc:IdentificationID>T</nc:IdentificationID>"
       "</biom:TransactionControlIdentification><biom:TransactionPriorityValue>1</biom:TransactionPriorityValue>"
       "</biom:Transaction></itl:PackageInformationRecord>"},
  };
  for (const Case& c : cases) {
    // Each case loads its own package, so the two repairs do not interact.
    ASSERT_EQ(test::load_xml(test::xml_package({c.type1})), 1);
    EXPECT_EQ(InsertRecordTxtField(1, -1, 9, nullptr, "T"), 1);
    EXPECT_EQ(raw(package_node("itl:PackageInformationRecord")), c.after);
    EXPECT_EQ(field_text(1, -1, 1), "1");
    EXPECT_EQ(field_text(1, -1, 9), "T");
  }
  // A package without a Type-1 element has no Type-1 field to set.
  ASSERT_EQ(test::load_xml(test::xml_package({})), 1);
  // With no Type-1 element, the insert answers 0 and names the record it could not find.
  EXPECT_EQ(InsertRecordTxtField(1, -1, 9, nullptr, "T"), 0);
  EXPECT_EQ(last_error(), "Error: Record Type-1 was not found in NIST file.\nUnable to Read Record");
}

// ---- Failed edits ------------------------------------------------------------

TEST_F(XmlEditor, AnEditThatFailsLeavesEverythingAsItWas) {
  create();
  ASSERT_EQ(InsertRecordTxtField(2, -1, 39, nullptr, "M"), 0);
  const std::string bytes = transaction_bytes();
  // Snapshots of the document pointer, the first record object of slot 1 and the buffer length.
  // They show later that no object was rebuilt.
  const pugi::xml_document* document = state().xml_package_document.get();
  const auto* record = state().types[1].record_object_list.empty() ? nullptr
                                                                   : state().types[1].record_object_list[0].get();
  const int32_t buffer_length = state().transaction.buffer_length;
  // The exception thrown after an element is added and the root's first child is removed comes
  // back out of edit_package, and neither change is kept.
  EXPECT_THROW(edit_package([](PackageEdit& edit) -> PackageEditOutcome {
                 edit.add_element(edit.root(), table_name("nc:Changed"));
                 edit.remove(edit.root().first_child());
                 throw std::runtime_error("failed");
               }),
               std::runtime_error);
  // An outcome whose second member is false hands back its first member, 7 here, and the checks
  // below show no byte or held object changed.
  EXPECT_EQ(edit_package([](PackageEdit& edit) {
              edit.set_text(edit.add_element(edit.root(), table_name("nc:Changed")), "x");
              return PackageEditOutcome{7, false};
            }),
            7);
  // Same object, not just the same content: nothing was replaced.
  EXPECT_EQ(state().xml_package_document.get(), document);
  EXPECT_EQ(state().types[1].record_object_list.empty() ? nullptr : state().types[1].record_object_list[0].get(),
            record);
  EXPECT_EQ(state().transaction.buffer_length, buffer_length);
  EXPECT_EQ(state().transaction_encoding, 1);
  EXPECT_EQ(transaction_bytes(), bytes);
}

// ---- The field-path tables ---------------------------------------------------

TEST(XmlFieldPaths, RowCountsAndShapes) {
  struct Count {
    int record_type;
    size_t rows;
    size_t ignored;
  };
  // Row and ignored-row counts for every table. Any added or removed row changes these numbers.
  for (const Count& count : {Count{1, 24, 1},   Count{2, 137, 49}, Count{3, 11, 0},  Count{4, 11, 0},
                             Count{5, 11, 0},   Count{6, 11, 0},   Count{7, 7, 3},   Count{8, 5, 0},
                             Count{9, 236, 4},  Count{10, 103, 0}, Count{11, 157, 0}, Count{12, 73, 0},
                             Count{13, 71, 1},  Count{14, 82, 0},  Count{15, 62, 0}, Count{16, 48, 0},
                             Count{17, 85, 1},  Count{18, 99, 1},  Count{19, 66, 0}, Count{20, 57, 0},
                             Count{21, 46, 0},  Count{22, 46, 0},  Count{98, 11, 0}, Count{99, 38, 0}}) {
    const FieldPathTable* table = field_path_table(count.record_type);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows.size(), count.rows) << "Type-" << count.record_type;
    size_t ignored = 0;
    for (const FieldPathRow& row : table->rows) {
      // Ignored rows have no path to check, so they are counted and skipped.
      ignored += row.ignored();
      if (row.ignored()) continue;
      // At most nine names, the table's base included; every one is used by no
      // other row as a container (its value would wipe theirs).
      const std::string full = field_row_path(*table, row);
      EXPECT_LE(std::count(full.begin(), full.end(), '/') + 1, 9) << full;
      for (const FieldPathRow& other : table->rows)
        EXPECT_FALSE(!other.ignored() && field_row_path(*table, other).starts_with(full + "/")) << full;
    }
    EXPECT_EQ(ignored, count.ignored) << "Type-" << count.record_type;
  }
  struct Spot {
    int record_type;
    int32_t number;
    const char* mnemonic;
    std::string_view path;
  };
  // Spot checks of lookups: by number and item mnemonic, by mnemonic alone with -1, and by number
  // alone with an empty mnemonic.
  const Spot spots[] = {
      {1, 17, "ANM_OAN", "biom:Transaction/biom:TransactionOriginatingOrganization/nc:OrganizationName"},
      {1, 15, "DCS_CSV", "biom:Transaction/biom:TransactionCharacterSetDirectory/"
                         "biom:CharacterSetVersionIdentification/nc:IdentificationID"},
      {2, -1, "DOB", "int-i:RecordSubject/nc:PersonBirthDate/nc:Date"},
      {2, 56, "DOR_EDA", "int-i:RecordOffence/int-i:OffenceDateTimeRange/nc:EndDate/nc:DateTime"},
      {2, 23, "OBU_OB11", "int-i:RecordActivity/int-i:CaptureOrganization/nc:LocationAddress/nc:StructuredAddress/"
                          "nc:LocationPostalCode"},
      {2, 96, "", "int-i:RecordCivil/int-i:CivilDescriptionText"},
  };
  for (const Spot& spot : spots) {
    const FieldPathRow* row = find_field_row(*field_path_table(spot.record_type), spot.number, spot.mnemonic);
    ASSERT_NE(row, nullptr) << spot.mnemonic;
    EXPECT_EQ(row->path, spot.path);
  }
}

}  // namespace
}  // namespace plavex

namespace plavex {
namespace {

// Editor and reader agree: every row with a path of every table gets a value
// of its own in one new transaction, which is saved and loaded again; each
// field then reads back the values of its rows, joined in the table's order.
TEST_F(XmlEditor, EveryRowReadsBackAfterASaveAndALoad) {
  int checked_types = 0;
  for (const FieldPathTable* table : field_path_tables()) {
    const int type = table->record_type;
    SCOPED_TRACE("Type-" + std::to_string(type));
    // A type whose reader is not registered yet is read back once it is.
    if (record_reader(type) == nullptr) {
      std::printf("Type-%d has no XML reader yet: its rows are not read back\n", type);
      continue;
    }
    ++checked_types;
    // A fresh transaction for each type keeps values from earlier types out of its reads.
    create();
    int32_t idc = -1;
    if (type != 1) {
      // Field 0 with an empty mnemonic and value only makes the record, whose IDC must be 0 in a
      // fresh transaction.
      idc = InsertRecordTxtField(type, -1, 0, "", "");
      ASSERT_EQ(idc, 0);
    }
    std::map<int, std::vector<std::string>> expected;
    int index = 0;
    for (const FieldPathRow& row : table->rows) {
      if (row.ignored()) continue;
      // A value unique to the row: a running index plus the start of its mnemonics, so a value
      // written to the wrong place reads back wrong.
      const std::string value = "v" + std::to_string(++index) + "-" + std::string(row.mnemonics.substr(0, 8));
      // Either rows are set by number and by mnemonic in turn; items by both,
      // exact rows by their mnemonic alone.
      const bool by_number = row.match == FieldMatch::number_and_item ||
                             (row.match == FieldMatch::number_or_mnemonic && index % 2 == 0);
      const bool by_mnemonic = row.match != FieldMatch::number_or_mnemonic || !by_number;
      // Only the first alternative of a mnemonic list separated by bars is passed.
      const std::string mnemonic(row.mnemonics.substr(0, row.mnemonics.find('|')));
      // An empty string, not a null pointer, stands for no mnemonic. The expected answer is 1 for
      // Type-1 and the record's IDC otherwise.
      ASSERT_EQ(InsertRecordTxtField(type, idc, by_number ? row.field_number : -1, by_mnemonic ? mnemonic.c_str() : "",
                                     value.c_str()),
                type == 1 ? 1 : idc)
          << row.path;
      // Values collect per field in table order, the order the reader is expected to join them.
      expected[row.field_number].push_back(value);
    }
    const std::string file = path("agreement" + std::to_string(type) + ".xml");
    ASSERT_EQ(WriteNISTToFile(file.c_str()), 1);
    EXPECT_EQ(test::xmllint_complaints(file), "");
    EXPECT_EQ(test::undeclared_prefixes(test::read_file(file)), std::vector<std::string>());
    ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1);
    // Parts of a field that no row writes, which the reader still gives a place.
    const std::map<std::pair<int, int>, std::string> unwritten_parts = {
        {{10, 15}, ", "},  // the face boundary's vertex list, after its two items
    };
    // Each field must read its values joined with ", ", plus any unwritten part the reader still
    // gives a place.
    for (const auto& [field, values] : expected) {
      std::string joined;
      for (const std::string& value : values) joined += (joined.empty() ? "" : ", ") + value;
      if (const auto rest = unwritten_parts.find({type, field}); rest != unwritten_parts.end()) joined += rest->second;
      // Type-1 has no IDC here, so it is read with 0.
      EXPECT_EQ(field_text(type, idc == -1 ? 0 : idc, field), joined) << "field " << field;
    }
  }
  // Fails the test if every type was skipped, so the loop cannot pass by checking nothing.
  EXPECT_GE(checked_types, 1);
}

}  // namespace
}  // namespace plavex

namespace plavex {
namespace {

// A new transaction that cannot be built (here: a Type-1 table too small for
// the catalogue) is reported and answered with 0; the previous transaction
// stays.
TEST_F(XmlEditor, APackageThatCannotBeBuiltIsReported) {
  create();
  ASSERT_EQ(InsertRecordTxtField(1, -1, 9, nullptr, "KEPT"), 1);
  const std::string before = transaction_bytes();
  // A copy kept so the full table can be put back after the failed create.
  const StringTable table = state().type1_field_table;
  // A five-entry table is too small for the catalogue, so building the package fails.
  state().type1_field_table = StringTable(5);
  state().last_error_message = kOK;
  EXPECT_EQ(CreateNewNISTFile(), 0);
  EXPECT_NE(last_error(), kOK);
  // The full table is restored before the checks, so the field read below uses it.
  state().type1_field_table = table;
  // The failed create left the earlier transaction's bytes and its field 9 untouched.
  EXPECT_EQ(transaction_bytes(), before);
  EXPECT_EQ(field_text(1, -1, 9), "KEPT");
}

}  // namespace
}  // namespace plavex
