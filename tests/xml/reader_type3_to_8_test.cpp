// The readers of Types 3 to 8 in the XML encoding: the same members and
// rows as the traditional binary records, defaults, finger positions, and
// images that decode like the traditional records they were made from.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <span>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/nist_builder.h"
#include "support/record_images.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "platform/base64.h"
#include "xml/reader/package_walker.h"
#include "xml/reader/record_reader.h"

namespace plavex {
namespace {

using test::element;
using test::load_xml;
using test::record_field;

// Pairs a record type with the element of its record and the element that holds its image data.
struct TypeElements {
  int record_type;
  std::string record;  // the record element
  std::string image;   // its data element
};

// Types 3 to 6 share biom:FingerprintImage; Types 7 and 8 each use their own data element.
const TypeElements kTypes[] = {
    {3, "itl:PackageLowResolutionGrayscaleImageRecord", "biom:FingerprintImage"},
    {4, "itl:PackageHighResolutionGrayscaleImageRecord", "biom:FingerprintImage"},
    {5, "itl:PackageLowResolutionBinaryImageRecord", "biom:FingerprintImage"},
    {6, "itl:PackageHighResolutionBinaryImageRecord", "biom:FingerprintImage"},
    {7, "itl:PackageUserDefinedImageRecord", "biom:BiometricImage"},
    {8, "itl:PackageSignatureImageRecord", "biom:SignatureImage"},
};

// Linear search over kTypes; a type not in the table throws std::out_of_range instead of returning
// a default.
const TypeElements& of_type(int record_type) {
  for (const TypeElements& t : kTypes)
    if (t.record_type == record_type) return t;
  throw std::out_of_range("no such type");
}

// A document with one record of the type: `idc` ("-" for none) and
// `content` below the record element.
std::string document(int record_type, const std::string& idc, const std::string& content) {
  // The record type is written as its number in text, and "-" as `idc` stands for a record without
  // an IDC.
  return test::record_package(of_type(record_type).record, std::to_string(record_type), idc, content);
}

// The data element of the type holding `content`.
std::string image(int record_type, const std::string& content) { return element(of_type(record_type).image, content); }

// Wraps each code in its own FingerPositionCode inside one FingerprintImagePosition. `between`
// goes only between consecutive codes, never before the first, so tests can put comments or
// foreign elements among the codes.
std::string positions(const std::vector<std::string>& codes, const std::string& between = "") {
  std::string list;
  for (const std::string& code : codes) list += (list.empty() ? "" : between) + element("biom:FingerPositionCode", code);
  return element("biom:FingerprintImagePosition", list);
}

// Index 0 is the first record of the type in the loaded state.
RecordObject& record(int record_type, size_t index = 0) {
  return record_at(record_type, index);
}

// Each test sets error report mode 0 before loading, like the Type-2 tests.
class BinaryImageReaders : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

// Every element of the fixed-header fingerprint types, each with its own value.
TEST_F(BinaryImageReaders, FingerprintTypesReadEveryRow) {
  // Types 3 to 6 are given the same elements and must fill the same eight rows.
  for (int type : {3, 4, 5, 6}) {
    SCOPED_TRACE(type);
    const std::string doc = document(
        type, "7",
        image(type, element("nc:BinaryBase64Object", "AAECAw==") +
                        element("biom:ImageCaptureDetail", element("biom:CaptureResolutionCode", "1")) +
                        element("biom:FingerprintImageImpressionCaptureCategoryCode", "2") +
                        positions({"11", "12", "13", "14", "15", "16"}) +
                        element("biom:ImageHorizontalLineLengthPixelQuantity", "21") +
                        element("biom:ImageVerticalLineLengthPixelQuantity", "22") +
                        element("biom:ImageCompressionAlgorithmCode", "9")));
    test::write_xml_seed("type" + std::to_string(type) + "_full", doc);
    ASSERT_EQ(load_xml(doc), 1);
    // rows[0] is a placeholder so the index equals the row number. The rows are: 1 type, 2 IDC, 3
    // impression, 4 the six positions, 5 resolution, 6 and 7 line lengths, 8 compression.
    const std::string rows[] = {"", std::to_string(type), "7", "2", "11, 12, 13, 14, 15, 16", "1", "21", "22", "9"};
    for (int row = 1; row <= 8; ++row) EXPECT_EQ(record_field(type, 7, row), rows[row]) << "row " << row;
    const RecordObject& r = record(type);
    EXPECT_EQ(r.IDC, "7");
    // Members are found by mnemonic; FGP1 to FGP6 each hold one position, while row 4 holds them
    // joined.
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"IMP", "2"}, {"ISR", "1"}, {"HLL", "21"},
                                      {"VLL", "22"}, {"CGA", "9"}, {"FGP1", "11"}, {"FGP6", "16"}})
      EXPECT_EQ(r.text(name), value) << name;
    // The base64 text "AAECAw==" must become the four bytes 0, 1, 2 and 3 as the payload.
    EXPECT_EQ(test::record_payload(type, 7), std::string("\0\1\2\3", 4));
    EXPECT_EQ(r.record_length, 0);
    // Nine rows, indexes 0 to 8, matching the fixed-header layout.
    EXPECT_EQ(r.field_table.row_count(), 9);
    EXPECT_EQ(std::string(ReadRecordTxtField(type, 7, -1, "FGP3")), "13");
    EXPECT_EQ(std::string(ReadRecordTxtFieldName(type, 7, 1)), "RCC");
    EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(type, 7, 1, nullptr)), "Record header");
  }
  // Row 8 of Type 6 has its own name and description, unlike the CGA member used for all four
  // types.
  EXPECT_EQ(std::string(ReadRecordTxtFieldName(6, 7, 8)), "BCA");
  EXPECT_EQ(std::string(ReadRecordTxtFieldDescription(6, 7, 8, nullptr)), "Binary compression algorithm");
}

// Type 7 has ten rows: row 3 is the category, rows 4 to 6 are always empty, and rows 7, 8 and 9
// are horizontal length, vertical length and compression.
TEST_F(BinaryImageReaders, UserDefinedImageReadsEveryRow) {
  const std::string doc = document(
      7, "4",
      image(7, element("nc:BinaryBase64Object", "YWJj") + element("biom:ImageCategoryCode", "3") +
                   element("biom:ImageHorizontalLineLengthPixelQuantity", "5") +
                   element("biom:ImageVerticalLineLengthPixelQuantity", "6") +
                   element("biom:ImageCompressionAlgorithmCode", "NONE") +
                   // Elements of other types give rows 4 to 6 nothing.
                   element("biom:ImageCaptureDetail", element("biom:CaptureResolutionCode", "1"))));
  test::write_xml_seed("type7_full", doc);
  ASSERT_EQ(load_xml(doc), 1);
  const std::string rows[] = {"", "7", "4", "3", "", "", "", "5", "6", "NONE"};
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(record_field(7, 4, row), rows[row]) << "row " << row;
  EXPECT_EQ(record(7).text("CGA"), "NONE");
  EXPECT_EQ(record(7).field_table.row_count(), 10);
  EXPECT_EQ(test::record_payload(7, 4), "abc");
}

// Type 8 has eight rows: 3 category, 4 representation (SRT), 5 resolution, 6 and 7 line lengths.
// The data element comes last here, so child order does not decide the rows.
TEST_F(BinaryImageReaders, SignatureReadsEveryRow) {
  const std::string doc =
      document(8, "5",
               image(8, element("biom:SignatureCategoryCode", "1") + element("biom:SignatureRepresentationCode", "2") +
                            element("biom:ImageCaptureDetail", element("biom:CaptureResolutionCode", "3")) +
                            element("biom:ImageHorizontalLineLengthPixelQuantity", "40") +
                            element("biom:ImageVerticalLineLengthPixelQuantity", "50") +
                            element("nc:BinaryBase64Object", "YWJj")));
  test::write_xml_seed("type8_full", doc);
  ASSERT_EQ(load_xml(doc), 1);
  const std::string rows[] = {"", "8", "5", "1", "2", "3", "40", "50"};
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(record_field(8, 5, row), rows[row]) << "row " << row;
  EXPECT_EQ(record(8).text("SRT"), "2");
  EXPECT_EQ(record(8).field_table.row_count(), 8);
  EXPECT_EQ(test::record_payload(8, 5), "abc");
}

// Positions are padded with 255 up to six and cut after six. Comments and foreign elements between
// codes are skipped.
TEST_F(BinaryImageReaders, EdgeCases) {
  struct Case {
    int record_type;
    std::string idc;
    std::string content;
    int row;
    std::string value;
  };
  const std::string fingerprint_image = "biom:FingerprintImage";
  // Without a data element: row 4 becomes "0" followed by five 255, rows 6 and 7 become "0", and
  // rows 3, 5 and 8 stay empty. Type 8 with no IDC gives -1 in row 2; an empty data element gives
  // SRT (row 4) -1 and rows 3 and 5 "0".
  const Case cases[] = {
      {4, "1", image(4, positions({"2", "3", "4"})), 4, "2, 3, 4, 255, 255, 255"},
      {3, "1", image(3, positions({"1", "2", "3", "4", "5", "6", "7", "8"})), 4, "1, 2, 3, 4, 5, 6"},
      {3, "1", image(3, positions({"1", "2"}, "<!-- c --><biom:Other>9</biom:Other>")), 4, "1, 2, 255, 255, 255, 255"},
      // Without the data element: the defaults, empty members, no payload.
      {3, "1", "", 3, ""},
      {3, "1", "", 4, "0, 255, 255, 255, 255, 255"},
      {3, "1", "", 5, ""},
      {3, "1", "", 6, "0"},
      {3, "1", "", 7, "0"},
      {3, "1", "", 8, ""},
      // Type-8 defaults: IDC and SRT -1.
      {8, "-", "", 2, "-1"},
      {8, "1", image(8, ""), 4, "-1"},
      {8, "1", image(8, ""), 3, "0"},
      {8, "1", image(8, ""), 5, "0"},
      // Type-7 rows 4 to 6 are always empty.
      {7, "1", image(7, element("biom:ImageDescriptionText", "x")), 4, ""},
      // Types 5 and 6 read the same image element as Types 3 and 4.
      {5, "1", element(fingerprint_image, element("biom:ImageCompressionAlgorithmCode", "1")), 8, "1"},
      {6, "1", element(fingerprint_image, element("biom:ImageCompressionAlgorithmCode", "0")), 8, "0"},
      // The capture resolution is read below the capture detail only.
      {3, "1", image(3, element("biom:CaptureResolutionCode", "1")), 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record_type) + ": " + c.content);
    ASSERT_EQ(load_xml(document(c.record_type, c.idc, c.content)), 1);
    // "-" is looked up as IDC -1, the value a record without an IDC gets.
    const int idc = c.idc == "-" ? -1 : std::stoi(c.idc);
    EXPECT_EQ(record_field(c.record_type, idc, c.row), c.value) << "row " << c.row;
  }
  // The same header-only document is loaded once more to check members directly: no binary data,
  // FGP1 "0" and FGP2 "255".
  ASSERT_EQ(load_xml(document(3, "1", "")), 1);
  EXPECT_EQ(record(3).binary_data, nullptr);
  EXPECT_EQ(record(3).text("FGP1"), "0");
  EXPECT_EQ(record(3).text("FGP2"), "255");
  ASSERT_EQ(load_xml(document(8, "-", "")), 1);
  EXPECT_EQ(record(8).IDC, "-1");
  EXPECT_EQ(ReadIDCofRecord(8, 1), -1);
}

// A refresh walk starts the members with a default from it again; the
// others keep the text of the previous walk.
TEST_F(BinaryImageReaders, RefreshWalks) {
  // Loads values that differ from every default, so that the walk after the removals visibly
  // resets them.
  ASSERT_EQ(load_xml(document(4, "2",
                              image(4, element("nc:BinaryBase64Object", "YWJj") +
                                           element("biom:FingerprintImageImpressionCaptureCategoryCode", "1") +
                                           positions({"3", "4"}) +
                                           element("biom:ImageHorizontalLineLengthPixelQuantity", "8")))),
            1);
  // The walk after the edits must reuse this same record object.
  const RecordObject* first = &record(4);
  pugi::xml_node data = state()
                            .xml_package_document->document_element()
                            .child("itl:PackageHighResolutionGrayscaleImageRecord")
                            .child("biom:FingerprintImage");
  // Removing these four elements leaves the data element itself in place.
  data.remove_child("biom:FingerprintImageImpressionCaptureCategoryCode");
  data.remove_child("biom:FingerprintImagePosition");
  data.remove_child("biom:ImageHorizontalLineLengthPixelQuantity");
  data.remove_child("nc:BinaryBase64Object");
  LoadRecordsFromXML();
  EXPECT_EQ(&record(4), first);
  EXPECT_EQ(test::refresh_differences(4), "");
  // After the walk the rows match the no-data defaults from EdgeCases: row 3 empty, row 4 "0" and
  // five 255, row 6 "0".
  EXPECT_EQ(record_field(4, 2, 3), "");
  EXPECT_EQ(record_field(4, 2, 4), "0, 255, 255, 255, 255, 255");
  EXPECT_EQ(record_field(4, 2, 6), "0");
}

// A traditional record and the XML record made from its fields and data
// decode to the same image.
TEST_F(BinaryImageReaders, ImagesDecodeLikeTheTraditionalRecords) {
  // Each source is either a reference file or raw bytes read from memory; `file` is empty only for
  // the built Type-7 transaction.
  struct Source {
    std::string file;  // the reference files; "" for `bytes`
    int record_type;
    test::Bytes bytes;
  };
  // The reference Type-7 record has another header layout; a raw one is made here.
  const std::string pixels = "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0";
  const test::Bytes type7_header = std::string("\x01\x00\x00", 3) + std::string(21, '\0') + test::be(4, 2) +
                                   test::be(3, 2) + std::string(1, '\0');
  const Source sources[] = {
      {"ansi/type-3.an2", 3, {}},      {"ansi/type-4-slaps.an2", 4, {}},   {"ansi/type-5.an2", 5, {}},
      {"ansi/type-6.an2", 6, {}},      {"nbis/type_6_wvu.an2", 6, {}},     {"ansi/type-8-sig.an2", 8, {}},
      {"ansi/type-8-sig-raw.an2", 8, {}}, {"ansi/type-8-sig-fax.an2", 8, {}},
      {"", 7, test::transaction({{7, 1, test::binary_record(type7_header, pixels)}})},
  };
  // For each source: read the traditional record, rebuild an XML record from its rows and payload,
  // then compare the payload and the decoded planes.
  for (const Source& source : sources) {
    SCOPED_TRACE(source.file);
    const int type = source.record_type;
    if (source.file.empty())
      ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(source.bytes.data()),
                                   static_cast<int32_t>(source.bytes.size())),
                1);
    else
      ASSERT_EQ(ReadNISTFromFile(test::testdata(source.file).c_str()), 1);
    // Uses the IDC of the first record of the type; it must not be negative, because the lookups
    // below use it.
    const int idc = ReadIDCofRecord(type, 1);
    ASSERT_GE(idc, 0);
    auto field = [&](int row) { return record_field(type, idc, row); };
    const std::string payload = test::record_payload(type, idc);
    ASSERT_FALSE(payload.empty());
    // Decodes the traditional record first, as the reference image for this source.
    const test::Planes expected = test::record_planes(type, idc);
    ASSERT_FALSE(expected.rgb.empty());

    const std::string base64 =
        encode_base64({reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, 76);
    std::string content = element("nc:BinaryBase64Object", "\n" + base64 + "\n");
    // Row numbers differ by layout: 6, 7 and 8 for Types 3 to 6; 7, 8 and 9 for Type 7; 4, 6 and 7
    // for Type 8, matching the rows checked in the tests above.
    if (type <= 6) {
      content += element("biom:ImageHorizontalLineLengthPixelQuantity", field(6)) +
                 element("biom:ImageVerticalLineLengthPixelQuantity", field(7)) +
                 element("biom:ImageCompressionAlgorithmCode", field(8));
    } else if (type == 7) {
      content += element("biom:ImageHorizontalLineLengthPixelQuantity", field(7)) +
                 element("biom:ImageVerticalLineLengthPixelQuantity", field(8)) +
                 element("biom:ImageCompressionAlgorithmCode", field(9));
    } else {
      content += element("biom:SignatureRepresentationCode", field(4)) +
                 element("biom:ImageHorizontalLineLengthPixelQuantity", field(6)) +
                 element("biom:ImageVerticalLineLengthPixelQuantity", field(7));
    }
    // Reuses the traditional IDC so both loads are looked up by the same record key.
    const std::string doc = document(type, std::to_string(idc), image(type, content));
    ASSERT_EQ(load_xml(doc), 1);
    EXPECT_EQ(test::record_payload(type, idc), payload);
    const test::Planes decoded = test::record_planes(type, idc);
    EXPECT_EQ(decoded.width, expected.width);
    EXPECT_EQ(decoded.height, expected.height);
    EXPECT_TRUE(decoded.rgb == expected.rgb);
  }
}

}  // namespace
}  // namespace plavex
