// Loading XML transactions: the walker over the package, documents that
// cannot be read (and the transaction that stays), the transaction bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"
#include "support/xml_package.h"
#include "xml/package_document.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::finger_image;
using test::load_xml;
using test::simple_transaction;
using test::type14_element;
using test::type1_element;
using test::xml_package;

// The record types every call of answers() visits: 1 to 22, then 98 and 99. A type left out of
// this list is never compared by the tests that use answers().
constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
// Every refused load's last error starts with this prefix. Tests check it with starts_with, or
// build the full expected message by appending fault_at's text.
const std::string kReadFailure = "Error: unable to read XML document:\n";

// Copies the library's message into a std::string so that starts_with, find and == can be used on
// it directly.
std::string last_error() { return ReadPlavexLastErrorMessage(); }

// A null field pointer becomes "<null>". An absent field still adds a visible entry to answers(),
// and a std::string is never built from a null pointer.
std::string text_or_null(const char* text) { return text ? std::string(text) : "<null>"; }

// The length comes from ReadSizeOfNISTByteArray, not from a terminator. The bytes may hold NULs
// and the separators of a traditional transaction.
std::string transaction_bytes() {
  const uint8_t* bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), ReadSizeOfNISTByteArray()) : "<null>";
}

// Everything the query exports answer about the current transaction.
std::string answers() {
  // The transaction bytes come first. Callers that expect the bytes to differ, such as after
  // adding comments or loading a serialisation, drop this prefix with
  // substr(transaction_bytes().size()) and compare only the query answers.
  std::string all = transaction_bytes();
  for (int type : kTypes) {
    // Absent types are written too, as 0. A type that wrongly appears or disappears therefore
    // changes the string.
    all += "\ntype " + std::to_string(type) + ": " + std::to_string(CheckIfRecordTypeExists(type));
    if (CheckIfRecordTypeExists(type) != 1) continue;
    const int32_t count = ReadNumberOfRecords(type);
    all += " count " + std::to_string(count);
    // Type-1 is visited once whatever its count. Every other type is visited from its first to its
    // last record.
    for (int32_t i = 1; i <= (type == 1 ? 1 : count); ++i) {
      // Type-1 is addressed with IDC -1, as elsewhere in these tests. Other records are addressed
      // by the IDC that ReadIDCofRecord gives for position i.
      const int32_t idc = type == 1 ? -1 : ReadIDCofRecord(type, i);
      // Rows 1 to 18 for Type-1 and 1 to 998 for the others. Each unset row adds "|<null>", so a
      // field that moves to another row changes the result.
      for (int row = 1; row < (type == 1 ? 19 : 999); ++row)
        all += "|" + text_or_null(ReadRecordTxtField(type, idc, row, nullptr));
      // For Type-1 the code queries no binary field and no image.
      if (type == 1) continue;
      // The data is copied by its reported size, because binary payloads can contain NUL bytes.
      const uint8_t* data = ReadRecordBinaryField(type, idc);
      all += "|data " + (data ? std::string(reinterpret_cast<const char*>(data), ReadSizeOfRecordBinaryField(type, idc))
                              : "<null>");
      // The outputs start at zero and null, and they are read only when the call returns 1.
      int32_t width = 0, height = 0;
      uint8_t* pixels = nullptr;
      // The code takes 3 bytes per pixel. For the 3 by 2 image of kRawImage that is 3*3*2 = 18
      // bytes appended.
      if (CreateImageFromRecordBinaryField(type, idc, &width, &height, &pixels) == 1)
        all += "|image " + std::string(reinterpret_cast<const char*>(pixels), 3 * width * height);
    }
  }
  return all;
}

// Every XmlLoad test starts with error report mode 0, so a failed load only sets the last error
// message that the tests read.
class XmlLoad : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// A Type-14 image payload declared as 3 pixels wide, 2 high, with compression NONE. sample_package
// stores it as the record with IDC 1.
const std::string kRawImage = finger_image(
    "<nc:BinaryBase64Object>AAECAwQF</nc:BinaryBase64Object>"
    "<biom:ImageHorizontalLineLengthPixelQuantity>3</biom:ImageHorizontalLineLengthPixelQuantity>"
    "<biom:ImageVerticalLineLengthPixelQuantity>2</biom:ImageVerticalLineLengthPixelQuantity>"
    "<biom:ImageCompressionAlgorithmText>NONE</biom:ImageCompressionAlgorithmText>");

// The Type-1 content lists two Type-14 records, IDC 1 and IDC 3. IDC 1 carries kRawImage, and IDC
// 3 has only a hash value and no image. answers() thus covers both a record with image data and
// one without.
std::string sample_package() {
  return xml_package({type1_element(simple_transaction({{"14", "1"}, {"14", "3"}})), type14_element("1", kRawImage),
                      type14_element("3", "<biom:ImageHashValue>h</biom:ImageHashValue>")});
}

TEST_F(XmlLoad, WalkerOverThePackage) {
  // No record element: nothing is present, Type-1 included.
  ASSERT_EQ(load_xml(xml_package({"  <!-- nothing -->\n"})), 1);
  // A package with only a comment inside its root: no type is present, not even Type-1, and the
  // per-type counters stay at zero.
  for (int type : kTypes) EXPECT_EQ(CheckIfRecordTypeExists(type), 0) << type;
  for (const auto& tables : state().types) {
    EXPECT_EQ(tables.record_read_counter, 0);
    EXPECT_EQ(tables.create_record_objects, 0);
  }
  // The Type-1 element in another case, or without prefix and outside the
  // namespace, is not a record element; with another prefix bound to the
  // same namespace, it is.
  const std::pair<std::string, int32_t> names[] = {
      {"itl:packageInformationRecord", 0}, {"PackageInformationRecord", 0}, {"ansi:PackageInformationRecord", 1}};
  // Presence is decided by local name, exact case and namespace, not by the prefix text. So
  // "ansi:" works once it is bound in the element itself.
  for (const auto& [name, present] : names) {
    ASSERT_EQ(load_xml(xml_package({"  <" + name + " xmlns:ansi=\"http://biometrics.nist.gov/standard/2011\">"
                                    "<biom:RecordCategoryCode>1</biom:RecordCategoryCode></" + name + ">\n"})),
              1);
    EXPECT_EQ(CheckIfRecordTypeExists(1), present) << name;
  }
  // Elements of unknown types, and text between records, are passed over.
  ASSERT_EQ(load_xml(xml_package({"  <itl:PackageUnknownRecord><biom:RecordCategoryCode>1</biom:RecordCategoryCode>"
                                  "</itl:PackageUnknownRecord>\n  stray text\n",
                                  type1_element(simple_transaction({}))})),
            1);
  // The unknown element and the stray text are skipped, and the Type-1 element after them is still
  // read.
  EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
  // Field 2 of the Type-1 record built by simple_transaction({}) reads back as "05, 00".
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 2, nullptr)), "05, 00");
}

TEST_F(XmlLoad, CommentsBetweenRecordsChangeNothing) {
  ASSERT_EQ(load_xml(sample_package()), 1);
  // The query answers without the bytes, because the added comments change the serialised document
  // but must not change any answer.
  const std::string plain = answers().substr(transaction_bytes().size());
  std::string commented = sample_package();
  const std::string comment = "  <!-- a comment -->\n";
  // A comment goes in front of each record element. The next search starts one byte past the
  // element just shifted by the inserted comment, so the same element is never found twice.
  for (size_t at = commented.find("  <itl:Package"); at != std::string::npos;
       at = commented.find("  <itl:Package", at + comment.size() + 1))
    commented.insert(at, comment);
  // One more comment goes just before the closing root tag, after the last record.
  commented.insert(commented.find("</itl:NISTBiometric"), "<!-- last -->");
  ASSERT_EQ(load_xml(commented), 1);
  EXPECT_EQ(answers().substr(transaction_bytes().size()), plain);
}

TEST_F(XmlLoad, WalkAgainGivesTheSameAnswers) {
  ASSERT_EQ(load_xml(sample_package()), 1);
  const std::string before = answers();
  // A second walk over the same document must give identical answers. The loop below shows that
  // this walk sets create_record_objects to zero for every type.
  LoadRecordsFromXML();
  EXPECT_EQ(answers(), before);
  for (const auto& tables : state().types) EXPECT_EQ(tables.create_record_objects, 0);
}

TEST_F(XmlLoad, WalkWithoutDocumentOnlyResets) {
  ASSERT_EQ(load_xml(sample_package()), 1);
  // The document is taken out so that the walk finds none.
  auto document = std::move(state().xml_package_document);
  // With no document the walk only clears presence. The two Type-14 record objects stay in
  // record_object_list.
  LoadRecordsFromXML();
  EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  EXPECT_EQ(state().of_type(14).record_object_list.size(), 2u);  // refresh mode keeps the objects
  for (const auto& tables : state().types) EXPECT_EQ(tables.create_record_objects, 0);
  state().xml_package_document = std::move(document);
  // Once the document is back, a walk restores both Type-14 records.
  LoadRecordsFromXML();
  EXPECT_EQ(ReadNumberOfRecords(14), 2);
}

TEST_F(XmlLoad, IntoAnEmptyLibraryAfterATraditionalOneAndFromAFile) {
  // The first load gives the library the default traditional Type-1 record
  // that makes the XML transaction count as present.
  state().transaction.release();
  ASSERT_EQ(load_xml(sample_package()), 1);
  EXPECT_EQ(last_error(), "OK. No error");
  // The size is checked before the bytes are copied into a string, so a short buffer fails the
  // test instead of being overread.
  ASSERT_GE(state().transaction.buffer_length, 87);
  const std::string type1(reinterpret_cast<const char*>(state().transaction.data()), state().transaction.buffer_length);
  EXPECT_TRUE(type1.starts_with("1.001:97\x1D" "1.002:0300\x1D" "1.003:1\x1F" "0\x1D")) << type1;
  // The total of 97 bytes matches the "1.001:97" length field checked above.
  EXPECT_EQ(type1.size(), 97u);
  // Encoding 1 is the value these tests see after any successful XML load.
  EXPECT_EQ(state().transaction_encoding, 1);
  EXPECT_EQ(ReadNumberOfRecords(14), 2);

  // A traditional transaction, then an XML one: the bytes stay, the answers are the document's.
  const test::Bytes traditional = test::transaction({{14, 1, test::tagged_record(14, {{2, "1"}, {11, "NONE"}})}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(traditional.data()),
                               static_cast<int32_t>(traditional.size())),
            1);
  ASSERT_EQ(load_xml(sample_package()), 1);
  // After a traditional load followed by an XML load, the transaction buffer still holds the
  // traditional bytes. Queries answer from the XML document: field 1 of Type-14 IDC 1 is "14",
  // named "RCC".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(state().transaction.data()), state().transaction.buffer_length),
            traditional);
  EXPECT_EQ(std::string(ReadRecordTxtField(14, 1, 1, nullptr)), "14");
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(14, 1, 1)), "RCC");

  // From a file, by its extension in any case; traditional bytes in such a file fail.
  const auto folder = std::filesystem::temp_directory_path() / ("plavex_xml_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  test::write_file((folder / "t.XML").string(), xml_package({type1_element(simple_transaction({}))}));
  ASSERT_EQ(ReadNISTFromFile((folder / "t.XML").c_str()), 1);
  EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  test::write_file((folder / "n.Xml").string(), traditional);
  // The ".Xml" extension sends the file to the XML reader in any letter case. Traditional bytes
  // there are refused, and the Type-1 record of the previous load stays present.
  EXPECT_EQ(ReadNISTFromFile((folder / "n.Xml").c_str()), 0);
  EXPECT_TRUE(last_error().starts_with(kReadFailure)) << last_error();
  EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
  std::filesystem::remove_all(folder);
}

// From memory as from a file named .xml: a UTF-8 byte order mark and white
// space may stand before the declaration.
TEST_F(XmlLoad, AByteOrderMarkAndWhiteSpaceMayLeadTheDocumentInMemory) {
  ASSERT_EQ(load_xml(sample_package()), 1);
  const std::string expected = answers().substr(transaction_bytes().size());
  // An empty traditional transaction is loaded between the XML loads. Each XML load must then
  // visibly replace it and set the encoding back to 1.
  const test::Bytes traditional = test::transaction({});
  // Leads tested: a UTF-8 byte order mark, blanks, mixed white space, and a byte order mark
  // followed by white space.
  for (const std::string lead : {"\xEF\xBB\xBF", " ", "\t\r\n ", "\xEF\xBB\xBF\r\n\t  "}) {
    SCOPED_TRACE(test::Bytes("lead ") + lead);
    // A traditional transaction in between, so that each load is seen to take place.
    ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(traditional.data()),
                                 static_cast<int32_t>(traditional.size())),
              1);
    ASSERT_EQ(load_xml(lead + sample_package()), 1) << last_error();
    EXPECT_EQ(state().transaction_encoding, 1);
    EXPECT_EQ(answers().substr(transaction_bytes().size()), expected);
  }
}

// A document type declaration with entities nested ten deep. lol1 holds 10 references to lol, and
// each of lol2 to lol9 holds 10 to the level below, so &lol9; would expand to 10^9 copies. The
// expected refusal comes at the DOCTYPE itself, before any expansion.
std::string bomb() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  doc += " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
  for (int i = 2; i <= 9; ++i) {
    doc += " <!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&lol" + std::to_string(i - 1) + ";";
    doc += "\">\n";
  }
  return doc + "]>\n<itl:NISTBiometricInformationExchangePackage><itl:PackageInformationRecord>"
               "<biom:RecordCategoryCode>&lol9;</biom:RecordCategoryCode></itl:PackageInformationRecord>"
               "</itl:NISTBiometricInformationExchangePackage>\n";
}

// A document cut off inside a payload of 100 MB of base64.
std::string truncated_large_payload() {
  // The closing root tag is cut off, and the start of a Type-14 element up to an open base64
  // object is appended. The document then ends inside that object without closing anything.
  std::string doc = xml_package({type1_element(simple_transaction({{"14", "1"}}))});
  doc.erase(doc.find("</itl:NISTBiometric"));
  doc += type14_element("1", "").substr(0, 200) + "<biom:FingerImpressionImage><nc:BinaryBase64Object>";
  const std::string line = std::string(76, 'Q') + "\n";
  while (doc.size() < (size_t{100} << 20)) doc += line;
  return doc;
}

// A package whose Type-1 transaction category holds `content` as written.
std::string with_category(const std::string& content) {
  return xml_package({type1_element("<biom:TransactionCategoryCode>" + content + "</biom:TransactionCategoryCode>")});
}

// "<what> at offset <n>", n being where `fault` shows in `document` after
// `skipped` earlier occurrences.
std::string fault_at(const std::string& what, const std::string& document, const std::string& fault, int skipped = 0) {
  // Starts at the first occurrence and searches again from one byte past the last hit for each
  // skipped occurrence. With skipped 1 in second_root's document this lands on the second root
  // start tag.
  size_t at = document.find(fault);
  for (int i = 0; i < skipped; ++i) at = document.find(fault, at + 1);
  return what + " at offset " + std::to_string(at);
}

// A package with a Type-14 record, then a second root element holding another.
std::string second_root() {
  const std::string first = xml_package({type1_element(simple_transaction({{"14", "1"}})), type14_element("1", kRawImage)});
  // Takes the text from the root start tag up to the first indented comment. This is the root
  // start tag with its namespace bindings, so the second root binds the same prefixes.
  const std::string root = first.substr(first.find("<itl:NISTBiometric"), first.find("  <!--") - first.find("<itl:NISTBiometric"));
  // The second root holds a Type-14 record with IDC 2 and is closed properly. Only its presence
  // after the first root can cause the refusal.
  return first + root + type14_element("2", kRawImage) + "</itl:NISTBiometricInformationExchangePackage>\n";
}

// An element of 100,000 attributes whose last repeats the first.
std::string many_attributes() {
  std::string attributes;
  // Names a0 to a99999 are all distinct, so the duplicate is the final a0 and must be found after
  // 100,000 attributes.
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
  return with_category("<x" + attributes + " a0=\"again\"/>");
}

TEST_F(XmlLoad, DocumentsThatCannotBeReadLeaveThePreviousTransaction) {
  struct Case {
    std::string name;
    std::string document;
    // A piece of text that must appear in the last error. If it ends in an offset, the digits must
    // end where the piece ends.
    std::string message_part;
  };
  const std::string two_roots = second_root();
  const std::string text_after_root = sample_package() + "stray text\n";
  const std::string undeclared = with_category("a &undefined; b");
  const std::string bare_ampersand = with_category("fish & chips");
  const std::string ampersand_in_value = with_category("<x note=\"fish & chips\"/>");
  const std::string reference_to_control = with_category("a&#1;b");
  const std::string reference_to_nonchar = with_category("a&#xFFFE;b");
  const std::string reference_out_of_range = with_category("a&#99999999999999999999;b");
  const std::string duplicate = with_category("<x a=\"1\" b=\"2\" a=\"3\"/>");
  const std::string many = many_attributes();
  const std::string less_than_in_value = with_category("<x note=\"a < b\"/>");
  const std::string control = with_category("a\x01z");
  const std::string nonchar = with_category("a\xEF\xBF\xBFz");
  const std::string late_declaration = sample_package() + "<?xml version=\"1.0\"?>\n";
  const std::string cdata_end = with_category("a]]>b");
  const std::string dashes = with_category("<!-- a -- b -->v");
  const std::string dash_at_end = with_category("<!-- a --->v");
  std::string latin1 = with_category("caf\xE9 & cr\xE8me");
  // The declaration now says ISO-8859-1. The bytes E9 and E8 are then valid text, and only the
  // bare "&" is at fault.
  latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
  // The package's own XML declaration is stripped, so the DOCTYPE follows the new declaration and
  // comes before the root.
  std::string xxe = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n" +
                    xml_package({type1_element("<biom:TransactionCategoryCode>&xxe;</biom:TransactionCategoryCode>")})
                        .substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n").size());
  const std::string kDoctype = "a document type declaration is not accepted";
  const std::string entity_bomb = bomb();
  // A C3 lead byte followed by "(", which is not a continuation byte.
  std::string bad_utf8 = xml_package({type1_element("<biom:TransactionCategoryCode>\xC3(</biom:TransactionCategoryCode>")});
  // C0 AF is an overlong two-byte encoding.
  std::string overlong = xml_package({type1_element("<biom:TransactionCategoryCode>\xC0\xAF</biom:TransactionCategoryCode>")});
  // ED A0 80 encodes a UTF-16 surrogate, which UTF-8 does not allow.
  std::string surrogate = xml_package({type1_element("<biom:TransactionCategoryCode>\xED\xA0\x80</biom:TransactionCategoryCode>")});
  const Case cases[] = {
      {"unclosed element", "<?xml version=\"1.0\"?><itl:NISTBiometricInformationExchangePackage><itl:PackageInformationRecord>",
       "at offset"},
      {"mismatched tags", "<?xml version=\"1.0\"?><a><b></a></b>", "Start-end tags mismatch"},
      {"no element", "<?xml version=\"1.0\"?>", "No document element found"},
      {"doctype with external entity", xxe, fault_at(kDoctype, xxe, "<!DOCTYPE")},
      {"entity expansion bomb", entity_bomb, fault_at(kDoctype, entity_bomb, "<!DOCTYPE")},
      {"payload of 100 MB cut off", truncated_large_payload(), "at offset"},
      {"invalid UTF-8", bad_utf8, "invalid UTF-8 at offset"},
      {"overlong UTF-8", overlong, "invalid UTF-8 at offset"},
      {"UTF-8 surrogate", surrogate, "invalid UTF-8 at offset"},
      {"second root element", two_roots, fault_at("a second root element", two_roots, "<itl:NISTBiometric", 1)},
      {"text after the root element", text_after_root,
       fault_at("text outside the root element", text_after_root, "stray")},
      {"undeclared entity", undeclared, fault_at("a reference to an undeclared entity", undeclared, "&")},
      {"bare ampersand", bare_ampersand, fault_at("a \"&\" that begins no reference", bare_ampersand, "&")},
      {"ampersand in an attribute value", ampersand_in_value,
       fault_at("a \"&\" that begins no reference", ampersand_in_value, "&")},
      {"reference to a control character", reference_to_control,
       fault_at("a reference to a character XML does not allow", reference_to_control, "&")},
      {"reference to U+FFFE", reference_to_nonchar,
       fault_at("a reference to a character XML does not allow", reference_to_nonchar, "&")},
      {"reference beyond Unicode", reference_out_of_range,
       fault_at("a reference to a character XML does not allow", reference_out_of_range, "&")},
      {"duplicate attribute", duplicate, fault_at("a duplicate attribute", duplicate, "a=\"3")},
      {"duplicate among 100,000 attributes", many, fault_at("a duplicate attribute", many, "a0=\"again")},
      {"less-than in an attribute value", less_than_in_value,
       fault_at("a \"<\" in an attribute value", less_than_in_value, "< b")},
      {"control character", control, fault_at("a character XML does not allow", control, "\x01")},
      {"U+FFFF", nonchar, fault_at("a character XML does not allow", nonchar, "\xEF")},
      {"XML declaration inside the document", late_declaration,
       fault_at("an XML declaration after the start of the document", late_declaration, "<?xml", 1)},
      {"\"]]>\" in text", cdata_end, fault_at("a \"]]>\" in text", cdata_end, "]]>")},
      {"\"--\" inside a comment", dashes, fault_at("a \"--\" inside a comment", dashes, "-- b")},
      {"comment ending with \"-\"", dash_at_end, fault_at("a \"--\" inside a comment", dash_at_end, "--->")},
      // Offsets count the bytes given, not those of the text converted to UTF-8.
      {"ampersand in a Latin-1 document", latin1, fault_at("a \"&\" that begins no reference", latin1, "&")},
  };
  // The previous transaction: XML, then traditional.
  const test::Bytes traditional = test::transaction({{14, 1, test::tagged_record(14, {{2, "1"}, {11, "NONE"}})}});
  // Each refused document is tried after an XML transaction and again after a traditional one. The
  // refusal must leave either kind untouched.
  for (bool previous_is_xml : {true, false}) {
    if (previous_is_xml)
      ASSERT_EQ(load_xml(sample_package()), 1);
    else
      ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(traditional.data()),
                                   static_cast<int32_t>(traditional.size())),
                1);
    // The encoding and the full answers, bytes included, are snapshots that every refused load is
    // compared against.
    const int32_t encoding = state().transaction_encoding;
    const std::string before = answers();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(load_xml(c.document), 0);
      EXPECT_TRUE(last_error().starts_with(kReadFailure)) << last_error();
      const size_t part = last_error().find(c.message_part);
      EXPECT_NE(part, std::string::npos) << last_error();
      // An offset in the part is the whole number, not the start of a longer one.
      if (part != std::string::npos) {
        // A space is appended so that reading one past the end stays in range. The check stops
        // "offset 12" from matching a message that says "offset 123".
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>((last_error() + " ")[part + c.message_part.size()])))
            << last_error();
      }
      EXPECT_EQ(state().transaction_encoding, encoding);
      EXPECT_EQ(answers(), before);
    }
  }
}

TEST_F(XmlLoad, DeeplyNestedElementsAreReadWithoutRecursion) {
  std::string nested;
  // 200,000 nested elements, a depth at which reading by recursion could exhaust the stack.
  for (int i = 0; i < 200000; ++i) nested += "<a>";
  nested += "x";
  for (int i = 0; i < 200000; ++i) nested += "</a>";
  ASSERT_EQ(load_xml(xml_package({type1_element("<biom:TransactionCategoryCode>" + nested +
                                                "<b>y</b></biom:TransactionCategoryCode>")})),
            1);
  // Field 4 joins the text of the nested elements with ", ", here "x" and "y".
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "x, y");
  // Such a document is written without indentation, which would grow with
  // the square of its depth.
  const int32_t size = ReadSizeOfNISTByteArray();
  // The start and end tags alone take 200,000 * (3 + 4) = 1,400,000 bytes. A size under 1,500,000
  // shows that no indentation was written, since indentation would add tabs growing with depth on
  // every line.
  EXPECT_GT(size, 1400000);
  EXPECT_LT(size, 1500000);
  // A package of ordinary depth is indented.
  ASSERT_EQ(load_xml(xml_package({type1_element(simple_transaction({}))})), 1);
  // At ordinary depth the serialisation indents with tabs.
  EXPECT_NE(transaction_bytes().find("\n\t\t<biom:Transaction"), std::string::npos) << transaction_bytes();
}

TEST_F(XmlLoad, OnlyThePredefinedEntitiesAreExpanded) {
  ASSERT_EQ(load_xml(with_category("&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x10FFFF;")), 1);
  // The five predefined entities and the decimal and hex character references expand. &#x10FFFF;
  // becomes its 4-byte UTF-8 form F4 8F BF BF.
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "<&>\"'AB\xF4\x8F\xBF\xBF");
}

// "&" and "<" are text in comments, CDATA sections and processing
// instructions, and quotes of the other kind in an attribute value; the same
// text just outside them is refused. Around the root element, blanks,
// comments and instructions are allowed.
TEST_F(XmlLoad, WhereAmpersandAndLessThanAreText) {
  // A marker value, never a real field value, meaning the document must be refused.
  const std::string refused = "<refused>";
  const std::pair<std::string, std::string> cases[] = {
      {with_category("<!-- fish & <chips> -->v"), "v"},
      {with_category("<!-- fish --> & chips"), refused},
      {with_category("<![CDATA[fish & <chips> ]] > ]]>"), "fish & <chips> ]] > "},
      {with_category("<![CDATA[fish]]> & chips"), refused},
      {with_category("<?note fish & <chips> ? >?>v"), "v"},
      {with_category("<?note fish?> & chips"), refused},
      {with_category("<x note=\"1 &gt; 0 > -1 &amp; &#38; &#x26; '\" other='\"'>v</x>"), "v"},
      {with_category("<x note='a \"&\" b'>v</x>"), refused},
      {with_category("<x note='a \"<\" b'>v</x>"), refused},
      {with_category("v") + "<!-- after & <root> -->\n<?after & <root>?>\n\t \r\n", "v"},
      {with_category("v") + "<!-- after --> &amp;", refused},
  };
  for (const auto& [document, value] : cases) {
    SCOPED_TRACE(document.substr(document.find("<biom:TransactionCategoryCode>")));
    // Refused documents must fail with the read-failure prefix. Accepted ones must put exactly the
    // expected text in field 4 of the Type-1 record.
    if (value == refused) {
      EXPECT_EQ(load_xml(document), 0);
      EXPECT_TRUE(last_error().starts_with(kReadFailure)) << last_error();
    } else {
      ASSERT_EQ(load_xml(document), 1) << last_error();
      EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), value);
    }
  }
}

// A document in UTF-16 (little-endian, with its byte order mark) whose
// declaration says so, from `text` in Latin-1.
std::string utf16_document(const std::string& text) {
  // The declaration is changed to say UTF-16.
  std::string declared = text;
  declared.replace(declared.find("UTF-8"), 5, "UTF-16");
  // FF FE is the little-endian byte order mark.
  std::string utf16 = "\xFF\xFE";
  // Each byte is followed by a zero byte. This gives correct UTF-16 only because every Latin-1
  // byte equals its code point, which is below 256.
  for (char c : declared) utf16 += std::string{c, '\0'};
  return utf16;
}

TEST_F(XmlLoad, DeclaredEncodings) {
  const std::string utf8_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Latin-1 text reads as UTF-8; the transaction bytes are UTF-8 and say so,
  // so they read back to the same text.
  std::string latin1 = with_category("caf\xE9");
  latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
  ASSERT_EQ(load_xml(latin1), 1) << last_error();
  // The Latin-1 E9 reads back as the UTF-8 pair C3 A9.
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "caf\xC3\xA9");
  const std::string bytes = transaction_bytes();
  EXPECT_TRUE(bytes.starts_with(utf8_declaration)) << bytes.substr(0, 60);
  // The serialised bytes declare UTF-8 and load again to the same value.
  ASSERT_EQ(load_xml(bytes), 1) << last_error();
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "caf\xC3\xA9");

  // A UTF-16 document: its first bytes are not those of "<?xml", so only a
  // file named .xml reaches the XML reader. The saved file is UTF-8 and says so.
  const std::string utf16 = utf16_document(with_category("\xE9"));
  // From memory the UTF-16 document is refused. It does not start with the bytes of "<?xml", so it
  // never reaches the XML reader.
  EXPECT_EQ(load_xml(utf16), 0);
  const auto folder = test::make_temp_dir("plavex_utf16");
  const std::string path = (folder / "in.xml").string(), saved = (folder / "saved.xml").string();
  test::write_file(path, utf16);
  ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << last_error();
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "\xC3\xA9");
  // Saving writes UTF-8 with a UTF-8 declaration, and that file loads back to the same value.
  ASSERT_EQ(WriteNISTToFile(saved.c_str()), 1) << last_error();
  EXPECT_TRUE(test::read_file(saved).starts_with(utf8_declaration)) << test::read_file(saved).substr(0, 60);
  ASSERT_EQ(ReadNISTFromFile(saved.c_str()), 1) << last_error();
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "\xC3\xA9");

  // UTF-8 with a byte order mark.
  test::write_file(path, "\xEF\xBB\xBF" + with_category("\xC3\xA9!"));
  ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << last_error();
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "\xC3\xA9!");

  // Refusals name offsets in the UTF-16 bytes (after a character of two
  // units here); a lone surrogate is refused.
  std::string faulty = utf16_document(with_category("@@ fish & chips"));
  // Four bytes of "@@" are replaced by the four bytes of a surrogate pair. The document length
  // stays the same, and the offset of "&" in these bytes is the one the message must give.
  faulty.replace(faulty.find(std::string("@\0@\0", 4)), 4, std::string("\x3D\xD8\x00\xDE", 4));  // U+1F600
  test::write_file(path, faulty);
  EXPECT_EQ(ReadNISTFromFile(path.c_str()), 0);
  EXPECT_EQ(last_error(), kReadFailure + fault_at("a \"&\" that begins no reference", faulty, std::string("&\0", 2)));
  const std::string surrogate("\x00\xD8", 2);
  std::string lone_surrogate = utf16;
  // A lone high surrogate replaces "é". The refusal must name its byte offset.
  lone_surrogate.replace(lone_surrogate.find(std::string("\xE9\0", 2)), 2, surrogate);
  test::write_file(path, lone_surrogate);
  EXPECT_EQ(ReadNISTFromFile(path.c_str()), 0);
  EXPECT_EQ(last_error(), kReadFailure + fault_at("invalid UTF-16", lone_surrogate, surrogate));
  // The refused file leaves the value from the last successful load, the byte-order-mark file.
  EXPECT_EQ(std::string(ReadRecordTxtField(1, -1, 4, nullptr)), "\xC3\xA9!");
  std::filesystem::remove_all(folder);
}

TEST_F(XmlLoad, TransactionBytesAreTheSerialisedDocument) {
  ASSERT_EQ(load_xml(sample_package()), 1);
  // A marker value, used to check that asking for the bytes sets no error.
  state().last_error_message = "unchanged";
  const uint8_t* first = ReadNISTByteArray();
  const int32_t size = ReadSizeOfNISTByteArray();
  ASSERT_NE(first, nullptr);
  // A second request returns the same pointer, so the serialisation is cached rather than rebuilt
  // on each call.
  EXPECT_EQ(ReadNISTByteArray(), first);
  EXPECT_EQ(last_error(), "unchanged");
  const std::string text(reinterpret_cast<const char*>(first), size);
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.substr(0, 60);
  EXPECT_NE(text.find("<!-- one element per record -->"), std::string::npos);

  // The serialisation reads back to the same answers.
  const std::string before = answers();
  ASSERT_EQ(load_xml(text), 1);
  // The first line, which holds the transaction bytes, is skipped. Everything after it must match.
  EXPECT_EQ(answers().substr(answers().find('\n')), before.substr(before.find('\n')));

  // A walk empties the cache; the next request serialises the document again.
  state().xml_package_document->document_element().append_child(pugi::node_comment).set_value("added");
  LoadRecordsFromXML();
  EXPECT_NE(transaction_bytes().find("<!--added-->"), std::string::npos);

  // No document in the XML encoding: the not-created message.
  auto document = std::move(state().xml_package_document);
  EXPECT_EQ(ReadNISTByteArray(), nullptr);
  EXPECT_EQ(ReadSizeOfNISTByteArray(), 0);
  EXPECT_EQ(last_error(), "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.");
  state().xml_package_document = std::move(document);
}

TEST(FirstInvalidUtf8, Table) {
  // The function returns the input's length when every byte is valid UTF-8. Otherwise it returns
  // the offset where the first bad sequence starts: a truncated C3 at 2, a stray continuation byte
  // at 10, a code point beyond U+10FFFF, an overlong form or a surrogate at 0, FF at 1.
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},          {"plain ascii text!", 17}, {"\xC3\xA9", 2},       {"\xEF\xBF\xBD", 3},
      {"\xF4\x8F\xBF\xBF", 4}, {"ab\xC3", 2},      {"abcdefghij\x80", 10}, {"\xF4\x90\x80\x80", 0},
      {"\xE0\x80\x80", 0}, {"\xED\xB0\x80", 0},    {"a\xFF", 1},
  };
  for (const auto& [text, offset] : cases)
    EXPECT_EQ(first_invalid_utf8(reinterpret_cast<const uint8_t*>(text.data()), text.size()), offset) << text;
}

// Every fixture loads; with PLAVEX_XML_SEED_DIR set they are also written
// there as seeds of the XML fuzz target.
TEST_F(XmlLoad, FixturesLoadAndBecomeFuzzSeeds) {
  // Without the variable the fixtures are only loaded. With it, each one is also written there as
  // name.xml.
  const char* seed_dir = std::getenv("PLAVEX_XML_SEED_DIR");
  for (const auto& fixture : test::xml_fixtures()) {
    EXPECT_EQ(load_xml(fixture.document), 1) << fixture.name;
    if (seed_dir) test::write_file(std::string(seed_dir) + "/" + fixture.name + ".xml", fixture.document);
  }
}

}  // namespace
}  // namespace plavex
