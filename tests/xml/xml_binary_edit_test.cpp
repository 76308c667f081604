// Binary data and record deletion in the XML encoding: the record elements
// and data elements the inserts write, the size probe, refusals that leave
// the document as it was, fields kept when data is written into an existing
// record, and the content summary kept exact by deletion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/state.h"
#include "editing/edit_fixtures.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/dom.h"
#include "platform/base64.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The exact message an insert reports when the size probe is on and the compression label is one
// it does not know. Tests compare it whole, so any change in wording shows up as a failed refusal
// case.
const std::string kUnknownCompression = "Error: grayscale compression algorithm is unknown";

// Element under which a record, and also a summary entry, keeps its IDC as nc:IdentificationID.
// Both record_node and summary read the IDC through it.
constexpr const char* kIdcHolder = "biom:ImageReferenceIdentification";

// Serialises with format_raw and no indent, so no whitespace or newlines are added. The expected
// strings are plain concatenations of elements, and they only compare equal because of this.
std::string raw(pugi::xml_node node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// Every lookup starts from the document element of the package held in the global state. It
// therefore always sees the document as the last insert, delete or load left it.
pugi::xml_node package_root() { return state().xml_package_document->document_element(); }

// The record element of the type with the IDC text, or a null node.
pugi::xml_node record_node(int type, int32_t idc) {
  // The IDC is compared as text against std::to_string. Records whose IDC reads "abc", "-" or "01"
  // never match a number, and the first matching sibling wins.
  const std::string name(record_element_name(type));
  for (pugi::xml_node child = package_root().child(name.c_str()); child; child = child.next_sibling(name.c_str()))
    if (child.child(kIdcHolder).child("nc:IdentificationID").text().get() == std::to_string(idc))
      return child;
  return {};
}

// The path is fixed. If any step is missing, pugixml hands back a null node and null children of
// it, so summary() then reads an empty quantity and no entries instead of failing.
pugi::xml_node summary_node() {
  return package_root().child("itl:PackageInformationRecord").child("biom:Transaction").child(
      "biom:TransactionContentSummary");
}

// The quantity and (type, IDC) entries of the content summary.
struct Summary {
  std::string quantity;
  std::vector<std::pair<int, int32_t>> entries;
  // The defaulted comparison checks the quantity text and the entries in order, so tests that
  // compare whole Summary values also check where each entry sits.
  bool operator==(const Summary&) const = default;
};

// Entries are collected in document order. as_int yields 0 where a category or IDC is absent, so a
// malformed entry shows up as (0, 0).
Summary summary() {
  Summary read;
  const pugi::xml_node node = summary_node();
  read.quantity = node.child("biom:ContentRecordQuantity").text().get();
  for (pugi::xml_node entry = node.child("biom:ContentRecordSummary"); entry;
       entry = entry.next_sibling("biom:ContentRecordSummary"))
    read.entries.emplace_back(entry.child("biom:RecordCategoryCode").text().as_int(),
                              entry.child(kIdcHolder).child("nc:IdentificationID").text().as_int());
  return read;
}

// el and head build expected markup. head puts the category code before the IDC holder, the order
// every record element written by an insert starts with.
std::string el(const std::string& name, const std::string& content) { return element(name, content); }
std::string head(int type, int32_t idc) {
  return el("biom:RecordCategoryCode", std::to_string(type)) +
         el("biom:ImageReferenceIdentification", el("nc:IdentificationID", std::to_string(idc)));
}
// For example, record_text(14, 0, "") gives the type's record element holding RecordCategoryCode
// 14, then the holder with IdentificationID 0, then nothing else.
std::string record_text(int type, int32_t idc, const std::string& content) {
  const std::string name(record_element_name(type));
  return "<" + name + ">" + head(type, idc) + content + "</" + name + ">";
}

// The width and height elements, which the field reads below see as fields 6 and 7 of the image
// records.
constexpr const char* kHll = "biom:ImageHorizontalLineLengthPixelQuantity";
constexpr const char* kVll = "biom:ImageVerticalLineLengthPixelQuantity";

// Passes pointer and size through untouched, so tests can hand in a null pointer, a size of 0 or
// below, or a pointer into the transaction itself. Width and height default to 0.
int32_t insert_bytes(int type, int32_t idc, const uint8_t* data, int32_t size, const char* name, int32_t code,
                     int32_t width = 0, int32_t height = 0) {
  return InsertRecordBinaryFieldFromMemory(type, idc, data, size, name, code, width, height);
}

class XmlBinaryEdit : public ::testing::Test {
 protected:
  // Error report mode 0 and version 2011 with 1 are set before creation. The new transaction must
  // then report encoding 1, the XML encoding every test in this file relies on.
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    SetAnsiNistItlVersion(2011, 1);
    // Without a transaction created here, every insert would be refused with the "not yet created"
    // message checked further down.
    state().xml_verify_reloads = true;  // every edit is checked against a walk of the package
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(state().transaction_encoding, 1);
    // Each test gets its own directory, so files written by one test never meet another's;
    // TearDown removes it with all its contents.
    directory_ = make_temp_dir("plavex_xml_binary");
  }
  void TearDown() override {
    // Puts the version setting back to its second value 0, so suites that run later do not start
    // from the XML setting.
    SetAnsiNistItlVersion(2011, 0);
    fs::remove_all(directory_);
  }
  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  // Saves the transaction, checks the file with xmllint and loads it again.
  void save_and_load(const std::string& name = "saved.xml") {
    // The write must succeed, xmllint must have nothing to say about the file, and the read
    // replaces the in-memory transaction. Later queries in the test therefore see the reloaded
    // document, not the edited one.
    const std::string file = path(name);
    ASSERT_EQ(WriteNISTToFile(file.c_str()), 1) << last_error();
    EXPECT_EQ(xmllint_complaints(file), "");
    ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1);
    ASSERT_EQ(state().transaction_encoding, 1);
  }
  fs::path directory_;
};

// ---- The record elements a new record gets ---------------------------------

TEST_F(XmlBinaryEdit, ANewRecordHoldsItsDataWhereItsTypeKeepsIt) {
  const std::string data = "abcd";  // "YWJjZA==" in base64
  // Width 5 and height 6 match the 5 and 6 passed to insert_binary in the loop, so every expected
  // record carries the caller's size.
  const std::string size = el(kHll, "5") + el(kVll, "6");
  const std::string payload = el("nc:BinaryBase64Object", "YWJjZA==");
  // The children in the order of the image's content model.
  auto tagged = [&](const std::string& image) {
    return el(image, payload + el("biom:ImageCompressionAlgorithmText", "NONE") + size);
  };
  // Types 3 to 6 share this layout: payload, capture resolution, compression code, size, then
  // position and impression category, with the defaults written as "0".
  auto fingerprint = [&](const std::string& code) {
    return el("biom:FingerprintImage", payload + el("biom:ImageCaptureDetail", el("biom:CaptureResolutionCode", "0")) +
                                           el("biom:ImageCompressionAlgorithmCode", code) + size +
                                           el("biom:FingerprintImagePosition", el("biom:FingerPositionCode", "0")) +
                                           el("biom:FingerprintImageImpressionCaptureCategoryCode", "0"));
  };
  struct Case {
    int type;
    const char* name;
    int32_t code;
    std::string content;  // after the category and the IDC
  };
  // The cases show how name and code combine. For Type-4, the label "NONE" with code -1 is written
  // as code 0. For Type-10, code 0 with no label is written as the text "NONE". For Type-14, a
  // label with code 0 still uses the label.
  const std::vector<Case> cases = {
      {3, nullptr, 0, fingerprint("0")},
      {4, "NONE", -1, fingerprint("0")},
      {5, nullptr, 0, fingerprint("0")},
      {6, nullptr, 0, fingerprint("0")},
      // The image type's content model puts the compression before the size.
      {7, nullptr, 0, el("biom:TestImage", payload + el("biom:ImageCompressionAlgorithmCode", "0") + size)},
      // A signature's code is its representation type; none given is 0.
      {8, nullptr, 1, el("biom:SignatureImage", payload + size + el("biom:SignatureRepresentationCode", "1"))},
      {8, "JPEGB", -1, el("biom:SignatureImage", payload + size + el("biom:SignatureRepresentationCode", "0"))},
      // A code alone names the compression of a tagged image too.
      {10, nullptr, 0, tagged("biom:FaceImage")},
      // The voice and imagery records hold their payloads in the record element.
      {11, "NONE", -1, payload},
      {12, "NONE", -1, payload},
      {13, "NONE", -1, tagged("biom:FrictionRidgeImage")},
      {14, "NONE", 0, tagged("biom:FingerImpressionImage")},
      {15, "NONE", -1, tagged("biom:PalmprintImage")},
      {16, "NONE", -1, tagged("biom:TestImage")},
      {17, "NONE", -1, tagged("biom:IrisImage")},
      {19, "NONE", -1, tagged("biom:PlantarImage")},
      {20, "NONE", -1, tagged("biom:SourceImage")},
      {21, "NONE", -1, el("biom:ContextImage", payload)},
      {22, "NONE", -1, payload},
      {99, "NONE", -1, el("biom:CBEFFImage", payload)},
  };
  // A single counter across all types: each new record takes the next IDC in the transaction (0,
  // 1, 2, ...), whatever its type.
  int32_t next_idc = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type));
    // An IDC of -1 asks for a new record; the last two arguments are width 5 and height 6.
    const int32_t idc = insert_binary(c.type, -1, data, c.name, c.code, 5, 6);
    EXPECT_EQ(last_error(), kOK);
    ASSERT_EQ(idc, next_idc++);
    // The new record is appended as the last child of the package, after every earlier record.
    EXPECT_EQ(raw(package_root().last_child()), record_text(c.type, idc, c.content));
    // Its summary entry is appended last as well, so entry order follows insertion order.
    EXPECT_EQ(summary().entries.back(), std::make_pair(c.type, idc));
  }
  // The new transaction's summary starts with no records counted, so after the 20 cases the
  // quantity reads "20".
  EXPECT_EQ(summary().quantity, std::to_string(cases.size()));
  // Every namespace prefix the inserts wrote must be declared in the serialised transaction.
  EXPECT_TRUE(undeclared_prefixes(transaction_bytes()).empty());
  save_and_load();
  // Index 1 gives the first record of each type. For Type-8, with two records, that is the first;
  // after the reload each payload must still give the same four bytes.
  for (const Case& c : cases) EXPECT_EQ(binary_field(c.type, ReadIDCofRecord(c.type, 1)), data) << "Type-" << c.type;
}

// Earlier versions wrote the payload of a voice record below its source
// representation and that of an imagery record below its detail: it reads,
// and data written into such a record replaces it in the record element;
// a holder left empty goes.
TEST_F(XmlBinaryEdit, APayloadWrittenBeforeBelowItsHolderMovesToTheRecordElement) {
  struct Case {
    int type;
    std::string holder;
    std::string beside;  // what else the holder holds
  };
  // The voice holder is tried with another child, with nothing else, and the imagery detail with a
  // category code, to cover both the kept-holder and the removed-holder paths.
  const std::string source = el("biom:SourceIdentification", el("nc:IdentificationID", "s"));
  for (const Case& c : {Case{11, "biom:SourceRepresentation", source}, Case{11, "biom:SourceRepresentation", ""},
                        Case{22, "biom:NonPhotographicImageryDetail", el("biom:ImageCategoryCode", "DENTAL")}}) {
    SCOPED_TRACE(c.holder + c.beside);
    // The earlier layout: the base64 payload inside the holder, with anything else the holder
    // holds placed after it.
    const std::string former = el(c.holder, el("nc:BinaryBase64Object", "YWJj") + c.beside);
    ASSERT_EQ(load_xml(record_package(std::string(record_element_name(c.type)), std::to_string(c.type), "0", former)),
              1);
    // The reader still finds a payload left in the earlier place before anything is rewritten.
    EXPECT_EQ(binary_field(c.type, 0), "abc");
    // Writing into the existing IDC 0 returns that IDC; no new record is made.
    ASSERT_EQ(insert_binary(c.type, 0, "abcd", "NONE", -1, 0, 0), 0) << last_error();
    // The holder stays only when it still has other children, and it stays ahead of the new
    // payload, which now sits directly in the record element.
    EXPECT_EQ(raw(record_node(c.type, 0)),
              record_text(c.type, 0,
                          (c.beside.empty() ? "" : el(c.holder, c.beside)) + el("nc:BinaryBase64Object", "YWJjZA==")));
    EXPECT_EQ(binary_field(c.type, 0), "abcd");
  }
}

// Without data (no pointer, or a size of 0 or less) a record is still made:
// its size and compression where the type keeps them, no payload.
TEST_F(XmlBinaryEdit, ARecordWithoutDataHasNoPayload) {
  // A non-null pointer with size 0 or -3, and a null pointer with size 25, both count as no data.
  const uint8_t bytes[] = {1, 2, 3};
  struct Case {
    int type;
    const uint8_t* data;
    int32_t size;
    const char* name;
    std::string content;
  };
  // Width and height come out as 0 even though 500 and 600 are passed, so a record without data
  // never takes the caller's size.
  const std::string no_size = el(kHll, "0") + el(kVll, "0");
  // With no data, a Type-14 without a label gets an empty compression text and a given label is
  // kept. The code 3 passed to every case is written neither to Type-4 (which shows "0") nor to
  // Type-8. Types 99, 12 and 9 get only the category and IDC.
  const std::vector<Case> cases = {
      {14, nullptr, 0, nullptr, el("biom:FingerImpressionImage", "<biom:ImageCompressionAlgorithmText/>" + no_size)},
      {14, bytes, 0, "PNG",
       el("biom:FingerImpressionImage", el("biom:ImageCompressionAlgorithmText", "PNG") + no_size)},
      {10, bytes, -3, "JPEGB", el("biom:FaceImage", el("biom:ImageCompressionAlgorithmText", "JPEGB") + no_size)},
      {10, nullptr, 25, "JPEGB", el("biom:FaceImage", el("biom:ImageCompressionAlgorithmText", "JPEGB") + no_size)},
      {4, bytes, 0, nullptr,
       el("biom:FingerprintImage", el("biom:ImageCaptureDetail", el("biom:CaptureResolutionCode", "0")) +
                                       el("biom:ImageCompressionAlgorithmCode", "0") + no_size +
                                       el("biom:FingerprintImagePosition", el("biom:FingerPositionCode", "0")) +
                                       el("biom:FingerprintImageImpressionCaptureCategoryCode", "0"))},
      {8, nullptr, 0, nullptr, el("biom:SignatureImage", no_size + el("biom:SignatureRepresentationCode", "0"))},
      {99, bytes, 0, nullptr, ""},
      {12, nullptr, 0, nullptr, ""},
      {9, nullptr, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " size " + std::to_string(c.size));
    const int32_t idc = insert_bytes(c.type, -1, c.data, c.size, c.name, 3, 500, 600);
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(raw(package_root().last_child()), record_text(c.type, idc, c.content));
    // The size probe reports 0 for every record made without data.
    EXPECT_EQ(ReadSizeOfRecordBinaryField(c.type, idc), 0);
  }
}

TEST_F(XmlBinaryEdit, ANewRecordFollowsEveryRecordAndIsCounted) {
  // The package already lists a Type-2 record with IDC 0 and a Type-14 record with IDC 4, so the
  // next IDC must follow the highest one present.
  ASSERT_EQ(load_xml(xml_package({type1_element(simple_transaction({{"2", "0"}, {"14", "4"}})),
                                  record_with_content("itl:PackageDescriptiveTextRecord", "2", "0", "", ""),
                                  type14_element("4", "")})),
            1);
  const std::string png = png_image(7, 3);
  // IDC 5 is one above the highest existing IDC, 4, not the count of records.
  const int32_t idc = insert_binary(10, -1, png, "PNG", -1);
  EXPECT_EQ(idc, 5);
  // The payload text must equal the test support's own base64 of the PNG bytes.
  const std::string base64 = encode_base64({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
  EXPECT_EQ(raw(package_root().last_child()),
            record_text(10, 5,
                        el("biom:FaceImage", el("nc:BinaryBase64Object", base64) +
                                                 el("biom:ImageCompressionAlgorithmText", "PNG") + el(kHll, "7") +
                                                 el(kVll, "3"))));
  // The new entry comes after the two listed ones, and the quantity goes from 2 to 3.
  const Summary expected{"3", {{2, 0}, {14, 4}, {10, 5}}};
  EXPECT_EQ(summary(), expected);
  // No width or height was passed, so 7 and 3 can only come from the PNG itself.
  EXPECT_EQ(field_text(10, 5, 6), "7");
  EXPECT_EQ(field_text(10, 5, 7), "3");
}

// ---- The size probe ------------------------------------------------------

TEST_F(XmlBinaryEdit, TheImageGivesItsSizeWhenTheProbeIsOn) {
  struct Case {
    std::string what;
    int type;
    Bytes data;
    const char* name;
    int32_t code;
    int probe;
    std::string width, height;  // as read back
  };
  // The cases draw the probe's lines. With the probe off, a JPEG reads 0 by 0, and so does a JPEG
  // 2000 that does not decode. A JPEG that does not load, an uncompressed image, and the bi-level
  // Types 5 and 6 keep the caller's 500 by 600 whatever the probe says.
  const std::vector<Case> cases = {
      {"JPEG, probed", 10, jpeg_image(40, 30), "JPEGB", -1, 1, "40", "30"},
      {"JPEG, probe off", 10, jpeg_image(40, 30), "JPEGB", -1, 0, "0", "0"},
      {"WSQ by code", 4, wsq_image(64, 48), nullptr, 1, 1, "64", "48"},
      {"PNG", 14, png_image(33, 21), "PNG", -1, 1, "33", "21"},
      {"JPEG 2000", 17, jp2_image(25, 17), "JP2", -1, 1, "25", "17"},
      {"JPEG 2000 that does not decode", 17, "not a jp2 stream", "JP2", -1, 1, "0", "0"},
      {"JPEG that does not load keeps the caller's", 14, "not a jpeg stream", "JPEGB", -1, 1, "500", "600"},
      {"no compression keeps the caller's", 14, "raw", "NONE", -1, 1, "500", "600"},
      {"bi-level, probe on", 5, wsq_image(64, 48), nullptr, 1, 1, "500", "600"},
      {"bi-level, probe off", 6, "raw", nullptr, 0, 0, "500", "600"},
  };
  // Every type in the cases keeps width and height in fields 6 and 7; at() would throw for a type
  // left out of this map.
  const std::map<int, std::pair<int, int>> size_rows = {{4, {6, 7}}, {5, {6, 7}}, {6, {6, 7}}, {10, {6, 7}},
                                                        {14, {6, 7}}, {17, {6, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The probe is set for each case because the insert's reload turns it back on.
    SetPlavexTryToDecodeBinaryField(c.probe);
    const int32_t idc = insert_binary(c.type, -1, c.data, c.name, c.code, 500, 600);
    EXPECT_EQ(last_error(), kOK);
    const auto [width_row, height_row] = size_rows.at(c.type);
    EXPECT_EQ(field_text(c.type, idc, width_row), c.width);
    EXPECT_EQ(field_text(c.type, idc, height_row), c.height);
    // Whatever the probe does to the size fields, the stored bytes are the caller's bytes.
    EXPECT_EQ(binary_field(c.type, idc), c.data);
    // The reload that ends every insert turns the probe back on.
    EXPECT_EQ(state().try_to_decode_binary_field, 1);
  }
}

// ---- Refusals ------------------------------------------------------------

TEST_F(XmlBinaryEdit, RefusedInsertsLeaveTheDocumentAsItWas) {
  const Bytes jpeg = jpeg_image(8, 8);
  // One Type-10 record with IDC 0 exists, so the case asking for Type-14 IDC 0 hits a record of
  // another type.
  ASSERT_EQ(insert_binary(10, -1, jpeg, "JPEGB", -1), 0);
  const std::string type14_missing =
      "Error: Type-14 record with supplied IDC (Image Designation Character) = 0 was not found in NIST file.\n"
      "Unable to Read Type-14 Record";
  struct Case {
    std::string what;
    int type;
    int32_t idc;
    const char* name;
    int32_t code;
    int32_t result;
    std::string message;
  };
  // Refused types and an unknown compression return 0, and an IDC no record of the type carries
  // returns -1. An IDC below -1 returns itself with no error and no change to the document.
  const std::vector<Case> cases = {
      {"Type-1", 1, -1, "JPEGB", -1, 0, "Error: Type-1 cannot contain binary data field"},
      {"Type-2", 2, -1, "JPEGB", -1, 0, "Error: Type-2 cannot contain binary data field"},
      {"Type-18", 18, -1, "JPEGB", -1, 0, "Error: Type-18 cannot contain binary data field"},
      {"Type-98", 98, -1, "JPEGB", -1, 0, "Error: Type-98 cannot contain binary data field"},
      {"no such type", 23, -1, "JPEGB", -1, 0, "Error: Type-23 record is not supported"},
      {"minutiae hold no data", 9, -1, "JPEGB", -1, 0, "Error: Type-9 cannot contain binary data field"},
      {"signature vectors", 8, -1, nullptr, 2, 0,
       "Error: Type-8 signature vectors (SRT 2) cannot be written from binary data in the XML encoding.\n"
       "Unable to Insert Binary Field"},
      {"a compression the probe does not know", 14, -1, "wsq20", -1, 0, kUnknownCompression},
      {"the IDC of another type's record", 14, 0, "JPEGB", -1, -1, type14_missing},
      {"an IDC no record carries", 10, 7, "JPEGB", -1, -1,
       "Error: Type-10 record with supplied IDC (Image Designation Character) = 7 was not found in NIST file.\n"
       "Unable to Read Type-10 Record"},
      {"an IDC below -1", 10, -5, "JPEGB", -1, -5, kOK},
  };
  // Taken once, so every refusal is checked against the same bytes; any partial write left by one
  // case would fail that case and all later ones.
  const Bytes before = transaction_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(insert_binary(c.type, c.idc, jpeg, c.name, c.code), c.result);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
  // With the probe off an unknown compression is stored as named.
  SetPlavexTryToDecodeBinaryField(0);
  const int32_t idc = insert_binary(14, -1, jpeg, "wsq20", -1);
  EXPECT_EQ(last_error(), kOK);
  // Field 11 holds the compression label exactly as given, case included.
  EXPECT_EQ(field_text(14, idc, 11), "wsq20");
  EXPECT_EQ(binary_field(14, idc), jpeg);
}

TEST_F(XmlBinaryEdit, WithoutATransactionNothingIsInserted) {
  SetAnsiNistItlVersion(2011, 0);
  // A buffer length of 0 means no transaction exists, even though the encoding still says XML.
  state().transaction.buffer_length = 0;
  state().transaction_encoding = 1;
  const std::string not_created =
      "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";
  EXPECT_EQ(insert_binary(14, -1, "abc", "NONE", -1), 0);
  EXPECT_EQ(last_error(), not_created);
  // A null file name gets the same message rather than the file error seen later, so the check for
  // a transaction comes before the check of the name.
  EXPECT_EQ(InsertRecordBinaryFieldFromFile(14, -1, nullptr), 0);
  EXPECT_EQ(last_error(), not_created);
}

// ---- Writing into an existing record ---------------------------------------

std::vector<std::string> every_field(int type, int32_t idc) {
  std::vector<std::string> fields;
  // Rows 1 to 998 land at index row - 1, so before[199] is field 200 and before[10] is field 11.
  for (int row = 1; row <= 998; ++row) fields.push_back(field_text(type, idc, row));
  return fields;
}

TEST_F(XmlBinaryEdit, DataWrittenIntoARecordKeepsItsOtherFields) {
  std::string package;
  // If no fixture has this name, the package stays empty and the load assertion stops the test.
  for (const NamedDocument& fixture : xml_fixtures())
    if (fixture.name == "type14_full") package = fixture.document;
  ASSERT_EQ(load_xml(package), 1);
  const Summary listed = summary();
  const std::vector<std::string> before = every_field(14, 1);
  ASSERT_EQ(before[199], "u1");  // a user-defined field
  ASSERT_EQ(before[10], "NONE");

  const Bytes wsq = wsq_image(64, 48);
  // Writing WSQ bytes into the existing IDC 1 returns that IDC.
  ASSERT_EQ(insert_binary(14, 1, wsq, "WSQ20", -1), 1);
  EXPECT_EQ(last_error(), kOK);
  // The first fingerprint record element must still be the one with IDC 1, so the record is edited
  // where it stands and not moved to the end.
  EXPECT_EQ(record_node(14, 1), package_root().find_child([](pugi::xml_node n) {
    return std::string(n.name()) == "itl:PackageFingerprintImageRecord";
  })) << "the record keeps its place";
  std::vector<std::string> after = every_field(14, 1);
  // Indexes 5, 6 and 10 are fields 6, 7 and 11: the probed width and height of the WSQ image, and
  // the new label.
  EXPECT_EQ(after[5], "64");
  EXPECT_EQ(after[6], "48");
  EXPECT_EQ(after[10], "WSQ20");
  // Copying back the three fields the write is allowed to change leaves the comparison covering
  // every other row, including the user-defined field 200.
  for (int row : {6, 7, 11}) after[row - 1] = before[row - 1];
  EXPECT_EQ(after, before);
  EXPECT_EQ(binary_field(14, 1), wsq);
  EXPECT_EQ(summary(), listed);
  // Exactly one payload: the old one is replaced, not joined by a second.
  const auto payloads = record_node(14, 1).child("biom:FingerImpressionImage").children("nc:BinaryBase64Object");
  EXPECT_EQ(std::distance(payloads.begin(), payloads.end()), 1);

  // Without data the payload goes; the rest stays again.
  ASSERT_EQ(InsertRecordBinaryFieldFromMemory(14, 1, nullptr, 0, "NONE", -1, 9, 9), 1);
  // The payload is gone, the width reads 0 although 9 was passed, and the label becomes "NONE".
  EXPECT_EQ(ReadSizeOfRecordBinaryField(14, 1), 0);
  EXPECT_FALSE(record_node(14, 1).child("biom:FingerImpressionImage").child("nc:BinaryBase64Object"));
  after = every_field(14, 1);
  EXPECT_EQ(after[5], "0");
  EXPECT_EQ(after[10], "NONE");
  for (int row : {6, 7, 11}) after[row - 1] = before[row - 1];
  EXPECT_EQ(after, before);
  EXPECT_TRUE(undeclared_prefixes(transaction_bytes()).empty());
}

// Fields set before the data do not give way to the values a new record starts with.
TEST_F(XmlBinaryEdit, FieldsSetBeforeTheDataStay) {
  // A text insert with IDC -1 creates the Type-4 record and returns its IDC 0; field 3 is set by
  // number.
  const int32_t idc = InsertRecordTxtField(4, -1, 3, "IMP", "1");
  ASSERT_EQ(idc, 0) << last_error();
  // A field number of -1 addresses the field by the name given instead.
  ASSERT_EQ(InsertRecordTxtField(4, idc, -1, "FGP1", "7"), idc) << last_error();
  ASSERT_EQ(InsertRecordTxtField(4, idc, 5, "ISR", "1"), idc) << last_error();
  const Bytes wsq = wsq_image(64, 48);
  // No label and code 1: the compression comes from the code alone.
  ASSERT_EQ(insert_binary(4, idc, wsq, nullptr, 1), idc);
  struct Row {
    int number;
    std::string value;
  };
  // Fields 3 and 5 keep the values set before the data; 6 and 7 come from the WSQ image, and 8
  // holds the code 1.
  for (const Row& row : {Row{3, "1"}, Row{5, "1"}, Row{6, "64"}, Row{7, "48"}, Row{8, "1"}})
    EXPECT_EQ(field_text(4, idc, row.number), row.value) << row.number;
  EXPECT_EQ(field_text(4, idc, -1, "FGP1"), "7");
  EXPECT_EQ(binary_field(4, idc), wsq);
  // The text inserts and the binary insert share one record, so the summary lists it once.
  EXPECT_EQ(summary(), (Summary{"1", {{4, 0}}}));
}

// A Type-10 record of a physical feature keeps its image there: a face
// element beside it would hide it from the reader.
TEST_F(XmlBinaryEdit, APhysicalFeatureKeepsItsImageElement) {
  // The record holds a physical feature image and no face element.
  ASSERT_EQ(load_xml(record_package("itl:PackageFacialAndSMTImageRecord", "10", "3",
                                    element("biom:PhysicalFeatureImage",
                                            element("biom:ImageCategoryCode", "SCAR") +
                                                element("biom:ImageCompressionAlgorithmText", "NONE")))),
            1);
  const Bytes png = png_image(6, 5);
  ASSERT_EQ(insert_binary(10, 3, png, "PNG", -1), 3);
  // No face element is added, and the category, label and width are all read from the physical
  // feature element.
  EXPECT_FALSE(record_node(10, 3).child("biom:FaceImage"));
  EXPECT_EQ(field_text(10, 3, 3), "SCAR");
  EXPECT_EQ(field_text(10, 3, 11), "PNG");
  EXPECT_EQ(field_text(10, 3, 6), "6");
  EXPECT_EQ(binary_field(10, 3), png);
}

TEST_F(XmlBinaryEdit, NoDataTakesThePayloadAway) {
  // Both inserts make records without a size of their own, with IDCs 0 and 1.
  ASSERT_EQ(insert_binary(99, -1, "cbeff", "NONE", -1), 0);
  ASSERT_EQ(insert_binary(12, -1, "dental", "NONE", -1), 1);
  for (int type : {99, 12}) {
    SCOPED_TRACE(type);
    const int32_t idc = type == 99 ? 0 : 1;
    // No data and no label removes the payload, and for these two types nothing else is left
    // besides the category and IDC.
    EXPECT_EQ(InsertRecordBinaryFieldFromMemory(type, idc, nullptr, 0, nullptr, -1, 0, 0), idc);
    EXPECT_EQ(raw(record_node(type, idc)), record_text(type, idc, ""));
    EXPECT_EQ(ReadSizeOfRecordBinaryField(type, idc), 0);
  }
  // Removing data leaves the records, so the summary keeps both entries.
  EXPECT_EQ(summary(), (Summary{"2", {{99, 0}, {12, 1}}}));
}

TEST_F(XmlBinaryEdit, AMinutiaeRecordWithoutDataIsLeftAsItIs) {
  // A Type-9 record made without data holds only its category and IDC.
  const int32_t idc = InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, nullptr, -1, 0, 0);
  ASSERT_EQ(idc, 0);
  EXPECT_EQ(raw(package_root().last_child()), record_text(9, 0, ""));
  const Bytes before = transaction_bytes();
  // Writing no data into it again returns the IDC, reports nothing and changes no byte.
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(9, 0, nullptr, 0, nullptr, -1, 0, 0), 0);
  EXPECT_EQ(last_error(), kOK);
  EXPECT_EQ(transaction_bytes(), before);
}

TEST_F(XmlBinaryEdit, DataTheTransactionHandedOutIsInsertedIntact) {
  const Bytes jpeg = jpeg_image(12, 10), png = png_image(5, 4);
  ASSERT_EQ(insert_binary(10, -1, jpeg, "JPEGB", -1), 0);
  ASSERT_EQ(insert_binary(10, -1, png, "PNG", -1), 1);
  // Both point into the record objects that the inserts rebuild.
  const uint8_t* first = ReadRecordBinaryField(10, 0);
  // The bytes of IDC 0 are written over IDC 1, using the JPEG's length.
  ASSERT_EQ(insert_bytes(10, 1, first, static_cast<int32_t>(jpeg.size()), "JPEGB", -1), 1);
  const uint8_t* second = ReadRecordBinaryField(10, 1);
  // second now points at the JPEG copied into IDC 1, and it is written into a new record, IDC 2.
  ASSERT_EQ(insert_bytes(10, -1, second, static_cast<int32_t>(jpeg.size()), "JPEGB", -1), 2);
  for (int32_t idc : {0, 1, 2}) EXPECT_EQ(binary_field(10, idc), jpeg) << idc;
}

// ---- From a file ---------------------------------------------------------

TEST_F(XmlBinaryEdit, AFileIsLabelledByItsExtension) {
  const Bytes jpeg = jpeg_image(40, 30);
  struct Case {
    std::string file;
    std::string label;
    std::string width;
  };
  // The extension runs from the last full stop of the name: a name that is
  // only an extension has one.
  for (const Case& c : std::vector<Case>{{"face.JPG", "JPEGB", "40"}, {"face.jpeg", "JPEGB", "40"},
                                         {".jpg", "JPEGB", "40"}, {"face.bin", "NONE", "0"}, {"face", "NONE", "0"}}) {
    SCOPED_TRACE(c.file);
    write_file(path(c.file), jpeg);
    const int32_t idc = InsertRecordBinaryFieldFromFile(10, -1, path(c.file).c_str());
    EXPECT_EQ(last_error(), kOK);
    EXPECT_EQ(field_text(10, idc, 11), c.label);
    EXPECT_EQ(field_text(10, idc, 6), c.width);
    EXPECT_EQ(binary_field(10, idc), jpeg);
  }
}

TEST_F(XmlBinaryEdit, WithoutAFileNameATaggedRecordHasNoData) {
  // For Type-10, a null name still makes a record without data, returns IDC 0 and reports nothing.
  const int32_t idc = InsertRecordBinaryFieldFromFile(10, -1, nullptr);
  EXPECT_EQ(idc, 0);
  EXPECT_EQ(last_error(), kOK);
  const std::string no_data = "<biom:ImageCompressionAlgorithmText/>" + el(kHll, "0") + el(kVll, "0");
  EXPECT_EQ(raw(package_root().last_child()), record_text(10, 0, el("biom:FaceImage", no_data)));

  // A directory named like an image, to reach the "not accessible" refusal.
  fs::create_directories(path("folder.jpg"));
  const Bytes before = transaction_bytes();
  struct Case {
    int type;
    std::string name;  // "<null>" for no name
    std::string message;
  };
  // The path is appended to this message, so a null or empty name leaves it ending in the newline.
  const std::string not_found = "Error: file not found. Unable to read file:\n";
  // Type-3 with a null name is refused, unlike Type-10 above, and none of these refusals change a
  // byte.
  for (const Case& c : std::vector<Case>{
           {3, "<null>", not_found},
           {10, "", not_found},  // an empty name is no file
           {10, path("missing.jpg"), not_found + path("missing.jpg")},
           {14, path("folder.jpg"), "Error: file not accessible. Unable to read file:\n" + path("folder.jpg")}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InsertRecordBinaryFieldFromFile(c.type, -1, c.name == "<null>" ? nullptr : c.name.c_str()), 0);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(transaction_bytes(), before);
  }
}

// ---- Base64 ----------------------------------------------------------------

TEST_F(XmlBinaryEdit, APayloadIsOneLineOfBase64) {
  // A fixed seed keeps the random bytes the same on every run.
  std::mt19937 random(5);
  // 3 * 1024 * 1024 is divisible by 3, so the extra byte leaves one byte over, and base64 ends it
  // with two padding characters.
  Bytes data(3 * 1024 * 1024 + 1, '\0');
  for (char& byte : data) byte = static_cast<char>(random());
  const int32_t idc = insert_binary(14, -1, data, "NONE", -1);
  const std::string text =
      record_node(14, idc).child("biom:FingerImpressionImage").child("nc:BinaryBase64Object").text().get();
  // (3145729 + 2) / 3 * 4 = 4194308 characters, with no room for any line break.
  EXPECT_EQ(text.size(), (data.size() + 2) / 3 * 4);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The first character outside the alphabet is the first padding character, so no newline or
  // space appears anywhere before it.
  EXPECT_EQ(text.find_first_not_of(alphabet), text.size() - 2);
  EXPECT_EQ(text.substr(text.size() - 2), "==");
  save_and_load();
  EXPECT_EQ(binary_field(14, idc), data);
}

// ---- Deletion --------------------------------------------------------------

class XmlDeletion : public XmlBinaryEdit {};

TEST_F(XmlDeletion, TheOnlyRecordGoesWithItsEntry) {
  ASSERT_EQ(insert_binary(14, -1, "abc", "NONE", -1), 0);
  // A deletion returns 1.
  ASSERT_EQ(DeleteRecord(14, 0), 1);
  EXPECT_FALSE(record_node(14, 0));
  // The entry goes and the quantity drops to "0".
  EXPECT_EQ(summary(), (Summary{"0", {}}));
  EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  // The same record again is not there.
  const Bytes before = transaction_bytes();
  // The same IDC again is reported as not found, returns -1 and changes nothing.
  EXPECT_EQ(DeleteRecord(14, 0), -1);
  EXPECT_EQ(last_error(),
            "Error: Type-14 record with supplied IDC (Image Designation Character) = 0 was not found in NIST file.\n"
            "Unable to Read Type-14 Record");
  EXPECT_EQ(transaction_bytes(), before);
}

TEST_F(XmlDeletion, TheSummaryStaysTheCountOfItsEntries) {
  const std::string type14_1 = type14_element("1", "");
  struct Case {
    std::string what;
    std::string transaction;  // content of biom:Transaction; "-" for none
    int32_t result;
    std::string summary;  // raw text afterwards; "" for none
  };
  // The expected summary: first category code 1, the quantity, then any entries left.
  auto summary_text = [](const std::string& quantity, const std::string& entries) {
    return "<biom:TransactionContentSummary>" + el("biom:ContentFirstRecordCategoryCode", "1") +
           el("biom:ContentRecordQuantity", quantity) + entries + "</biom:TransactionContentSummary>";
  };
  // Entries written by the fixture put the IDC holder before the category code, the reverse of a
  // record element.
  auto entry = [](const std::string& type, const std::string& idc) {
    return el("biom:ContentRecordSummary",
              el(kIdcHolder, el("nc:IdentificationID", idc)) + el("biom:RecordCategoryCode", type));
  };
  // Whatever the count said before, it becomes the number of entries left. For example, 7 with two
  // entries, one of them removed, gives 1. An entry listing the record under another IDC is kept,
  // so the count stays 1.
  const std::vector<Case> cases = {
      {"the entry of the record goes, not that of another type with its IDC",
       content_summary("2", {{"2", "1"}, {"14", "1"}}), 1, summary_text("1", entry("2", "1"))},
      {"the first of two equal entries goes", content_summary("2", {{"14", "1"}, {"14", "1"}}), 1,
       summary_text("1", entry("14", "1"))},
      {"listed under another IDC: the count stays that of the entries", content_summary("1", {{"14", "2"}}), 1,
       summary_text("1", entry("14", "2"))},
      {"a count already 0 does not go below", content_summary("0", {}), 1, summary_text("0", "")},
      {"a count that lies becomes the count of the entries", content_summary("7", {{"14", "1"}, {"10", "3"}}), 1,
       summary_text("1", entry("10", "3"))},
      {"a transaction without a summary gains none",
       "      <biom:TransactionDate><nc:Date>2024-03-01</nc:Date></biom:TransactionDate>\n", 1, ""},
      {"a package without a transaction", "-", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case loads a fresh package, so the cases do not affect each other.
    ASSERT_EQ(load_xml(xml_package({type1_element(c.transaction), type14_1})), 1);
    EXPECT_EQ(DeleteRecord(14, 1), c.result);
    EXPECT_FALSE(record_node(14, 1));
    // A missing summary reads as "", so a deletion must not create one.
    EXPECT_EQ(summary_node() ? raw(summary_node()) : "", c.summary);
    EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  }
}

TEST_F(XmlDeletion, WhatIsNotARecordIsNotDeleted) {
  // The records with IDC "abc" and "-" sit beside the real IDC 1 and must survive every case.
  ASSERT_EQ(load_xml(xml_package({type1_element(simple_transaction({{"14", "1"}})), type14_element("1", ""),
                                  type14_element("abc", ""), type14_element("-", "")})),
            1);
  const Bytes before = transaction_bytes();
  struct Case {
    int type;
    int32_t idc;
    int32_t result;
    std::string message;  // "" when nothing is reported
  };
  const std::string missing = "Error: Type-14 record with supplied IDC (Image Designation Character) = ";
  const std::string unable = " was not found in NIST file.\nUnable to Read Type-14 Record";
  // A number that is no record type still reloads the records, which turns
  // the size probe back on; Type-1 and a missing IDC reload nothing.
  for (const Case& c : std::vector<Case>{{1, -1, 0, ""},
                                         {1, 0, 0, ""},
                                         {50, 1, 0, ""},
                                         {0, 0, 0, ""},
                                         {10, 1, -1, "Error: Type-10 record with supplied IDC (Image Designation "
                                                     "Character) = 1 was not found in NIST file.\nUnable to Read "
                                                     "Type-10 Record"},
                                         {14, 2, -1, missing + "2" + unable},
                                         // "abc" and a missing IDC are no IDC at all.
                                         {14, -1, -1, missing + "-1" + unable},
                                         {14, -2, -1, missing + "-2" + unable}}) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.idc));
    // The sentinel shows whether a case writes any message at all.
    state().last_error_message = "unchanged";
    // The probe is switched off so that a reload can be seen turning it back on.
    SetPlavexTryToDecodeBinaryField(0);
    EXPECT_EQ(DeleteRecord(c.type, c.idc), c.result);
    EXPECT_EQ(last_error(), c.message.empty() ? "unchanged" : c.message);
    EXPECT_EQ(transaction_bytes(), before);
    // Only the type numbers 50 and 0 reload; Type-1 and the missing IDCs return before any reload.
    const bool reloads = c.type == 50 || c.type == 0;
    EXPECT_EQ(state().try_to_decode_binary_field, reloads ? 1 : 0);
  }
}

TEST_F(XmlDeletion, TheHighestIdcDeletedIsGivenAgain) {
  // Four Type-14 records take IDCs 0 to 3.
  for (int32_t idc = 0; idc <= 3; ++idc) ASSERT_EQ(insert_binary(14, -1, "abc", "NONE", -1), idc);
  // After 3 goes, the highest IDC left is 2, so the next record takes 3 again.
  ASSERT_EQ(DeleteRecord(14, 3), 1);
  EXPECT_EQ(insert_binary(10, -1, "abc", "NONE", -1), 3);
  // Deleting 1 leaves 3, now held by the Type-10 record, as the highest, so the next IDC is 4.
  ASSERT_EQ(DeleteRecord(14, 1), 1);
  EXPECT_EQ(insert_binary(10, -1, "abc", "NONE", -1), 4);
}

// Records of many types deleted one at a time in a shuffled order: after
// each deletion the saved document holds exactly the others, and its
// summary lists exactly them.
TEST_F(XmlDeletion, RecordsDeletedInAnyOrderLeaveExactlyTheOthers) {
  std::set<std::pair<int, int32_t>> records;
  const Bytes jpeg = jpeg_image(16, 12), wsq = wsq_image(32, 32);
  // A negative result means the insert failed; the assertion reports the type and the error
  // message.
  auto add = [&](int type, int32_t idc) {
    ASSERT_GE(idc, 0) << "Type-" << type << ": " << last_error();
    records.emplace(type, idc);
  };
  // A text field of a new Type-2 record creates that record; this is done here and again at the
  // end, so the set holds two Type-2 records.
  add(2, InsertRecordTxtField(2, -1, 39, nullptr, "M"));
  // Twenty-two records in all: two Type-2, six fingerprint-style records with WSQ data, thirteen
  // with JPEG data, and one Type-9 without data.
  for (int type : {3, 4, 14, 14, 13, 15}) add(type, insert_binary(type, -1, wsq, "WSQ20", -1));
  for (int type : {7, 8, 11, 12, 16, 17, 10, 10, 19, 20, 21, 22, 99})
    add(type, insert_binary(type, -1, jpeg, "JPEGB", -1));
  add(9, InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, nullptr, -1, 0, 0));
  add(2, InsertRecordTxtField(2, -1, 39, nullptr, "F"));

  std::vector<std::pair<int, int32_t>> order(records.begin(), records.end());
  // A fixed seed makes the deletion order the same on every run.
  std::shuffle(order.begin(), order.end(), std::mt19937(2011));
  for (const auto& [type, idc] : order) {
    SCOPED_TRACE("Type-" + std::to_string(type) + " IDC " + std::to_string(idc));
    ASSERT_EQ(DeleteRecord(type, idc), 1) << last_error();
    records.erase({type, idc});
    // Saving and loading after each deletion puts every intermediate document through xmllint and
    // the reader.
    save_and_load();
    EXPECT_EQ(last_error(), kOK);  // no count mismatch reported by the load
    const Summary listed = summary();
    // The quantity must equal the records left, never the count before the deletion.
    EXPECT_EQ(listed.quantity, std::to_string(records.size()));
    EXPECT_EQ(std::set(listed.entries.begin(), listed.entries.end()), records);
    std::set<std::pair<int, int32_t>> loaded;
    // Walks every record type the reader reports, taking each record's IDC by its 1-based index.
    for (int t = 2; t <= 99; ++t) {
      if (!is_record_type(t) || CheckIfRecordTypeExists(t) == 0) continue;
      for (int32_t i = 1; i <= ReadNumberOfRecords(t); ++i) loaded.emplace(t, ReadIDCofRecord(t, i));
    }
    EXPECT_EQ(loaded, records);
    for (const auto& [t, i] : records) {
      // These five types received the WSQ bytes; Types 2 and 9 have no data and are skipped.
      const bool fingerprint = t == 3 || t == 4 || t == 13 || t == 14 || t == 15;
      if (t != 2 && t != 9) {
        EXPECT_EQ(binary_field(t, i), fingerprint ? wsq : jpeg);
      }
    }
  }
  // All 22 records are gone by the end.
  EXPECT_TRUE(records.empty());
}

// ---- Real records ----------------------------------------------------------

struct ImageRecord {
  int type;
  int32_t idc;
  Bytes data;
  std::string name;  // the compression label of a tagged record
  // -1 for a tagged record, so the insert below passes the label only when the code is -1.
  int32_t code;      // the compression code of a Type-4 record
  int32_t width, height;
  // The pixels decoded from the reference record, compared after the round trip.
  Image image;
};

class XmlRealImages : public XmlBinaryEdit, public ::testing::WithParamInterface<std::string> {};

// Every image record of a reference file, inserted into a new XML
// transaction with its compression, reads back byte for byte after a save
// and a load, and decodes to the same pixels.
TEST_P(XmlRealImages, EveryImageReadsBackWithTheSamePixels) {
  // The reference file replaces the transaction made in SetUp.
  ASSERT_EQ(ReadNISTFromFile(testdata("ansi/" + GetParam()).c_str()), 1);
  std::vector<ImageRecord> images;
  for (int type : {4, 10, 13, 14, 15, 16, 17}) {
    if (CheckIfRecordTypeExists(type) == 0) continue;
    for (int32_t i = 1; i <= ReadNumberOfRecords(type); ++i) {
      const int32_t idc = ReadIDCofRecord(type, i);
      // Type-4 keeps its compression as a code in field 8; the tagged types keep a label in field
      // 11.
      const bool tagged = type != 4;
      const std::string compression = field_text(type, idc, tagged ? 11 : 8);
      images.push_back({type, idc, binary_field(type, idc), tagged ? compression : "",
                        tagged ? -1 : std::stoi(compression), std::stoi(field_text(type, idc, 6)),
                        std::stoi(field_text(type, idc, 7)), decoded_image(type, idc)});
    }
  }
  ASSERT_FALSE(images.empty());

  SetAnsiNistItlVersion(2011, 1);
  // A new XML transaction replaces the reference file, which is no longer needed once its images
  // are collected.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  std::vector<int32_t> idcs;
  for (const ImageRecord& image : images) {
    // Uncompressed images take their size from the caller.
    idcs.push_back(insert_binary(image.type, -1, image.data, image.code == -1 ? image.name.c_str() : nullptr,
                                 image.code, image.width, image.height));
    EXPECT_EQ(last_error(), kOK) << "Type-" << image.type << " IDC " << image.idc;
  }
  // The file name comes from the parameter, so each reference file saves to its own file.
  save_and_load(test_name(GetParam()) + ".xml");
  for (size_t k = 0; k < images.size(); ++k) {
    const ImageRecord& image = images[k];
    SCOPED_TRACE("Type-" + std::to_string(image.type) + " IDC " + std::to_string(image.idc));
    // idcs[k] is the IDC given to images[k], because both were filled in the same order.
    EXPECT_EQ(binary_field(image.type, idcs[k]), image.data);
    EXPECT_TRUE(decoded_image(image.type, idcs[k]) == image.image) << "the pixels differ";
  }
}

// Test names come from test_name, which turns each file name into a gtest parameter name.
INSTANTIATE_TEST_SUITE_P(Ansi, XmlRealImages,
                         ::testing::Values("rec01_rec02_rec16.nst.an2", "type-10-14-17-piv-index-iris.an2",
                                           "type-10-branded-tattoo-mark.an2", "type-10-sap10.an2",
                                           "type-10-tattoo-face-sap20.an2", "type-10-tattoo-zoom.an2",
                                           "type-13-14-latent-match.an2", "type-13-tip-eji-wsq.an2",
                                           "type-14-amp-nqm-utf8.an2", "type-14-tip-eji-wsq.an2",
                                           "type-14-tpcard-nqm.an2", "type-15-palms.an2", "type-17-iris.an2",
                                           "type-4-14-slaps.an2", "type-4-slaps.an2", "type-4-tpcard.an2",
                                           "type-9-10-14.an2", "type-9-13-9-14-m1.an2", "type-9-13-m1.an2",
                                           "type-9-13-std.an2", "type-9-14-m1.an2", "type-9-14-std.an2",
                                           "type-9-4-iafis.an2"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test_name(info.param); });

}  // namespace
}  // namespace plavex
