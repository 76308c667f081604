// Field paths of the fixed-header fingerprint images in the XML encoding
// (Types 3 to 6), their finger positions above all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exports.h"
#include "support/field_path_cases.h"
#include "support/xml_package.h"
#include "support/xml_records.h"
#include "xml/reader/package_walker.h"

namespace plavex {
namespace {

using test::expect_field_cases;
using test::record_of;
using test::transaction_bytes;
using test::XmlFieldPaths;

// Tests the finger-position fields of the fixed-header image records (Types 3 to 6), read and
// written as the repeated FingerPositionCode elements under one position element of
// biom:FingerprintImage. package_with_positions builds a loadable package with given codes, and
// positions reads the codes back as text joined by "|". FingerPositions loads a package for each
// case, writes one position, and checks both the codes and where the position element stands. The
// last test checks the grayscale and binary compression mnemonics and how records are made in a
// new transaction.
constexpr const char* kImage = "biom:FingerprintImage";
constexpr const char* kPositions = "biom:FingerprintImage/biom:FingerprintImagePosition";

// A package with one record of `type` (IDC 0) whose image element holds
// the finger positions `codes` ("-": no position element) after its
// impression type.
std::string package_with_positions(int type, const std::vector<std::string>& codes) {
  // Leaves are path and value pairs, starting with the record head of the given type and IDC "0".
  test::Leaves leaves = test::record_head(type, "0");
  leaves.emplace_back(std::string(kImage) + "/biom:FingerprintImageImpressionCaptureCategoryCode", "0");
  // The single code "-" means no position element at all. An empty codes vector still writes the
  // empty position element.
  if (codes != std::vector<std::string>{"-"}) {
    leaves.emplace_back(kPositions, "");
    // Each code is added as its own FingerPositionCode element, in the order given.
    for (const std::string& code : codes) leaves.emplace_back(std::string(kPositions) + "/+biom:FingerPositionCode", code);
  }
  // A line-length element after the positions lets the tests see whether an existing position
  // element kept its place.
  leaves.emplace_back(std::string(kImage) + "/biom:ImageHorizontalLineLengthPixelQuantity", "8");
  return test::package_of({{type, "0"}},
                          {test::record_element(std::string(record_element_name(type)), leaves)});
}

// The finger positions of the record (type, 0) as "a|b|c"; "-" without a
// position element.
std::string positions(int type) {
  // Returns "-" only when the position element is missing. An element with no codes yields "".
  const pugi::xml_node element = find_path(record_of(type, 0), kPositions);
  if (!element) return "-";
  std::string text;
  for (pugi::xml_node code : element.children("biom:FingerPositionCode"))
    text += (text.empty() ? "" : "|") + std::string(code.text().get());
  return text;
}

TEST(XmlFieldPathRows, FingerprintImagesOfTheFixedHeaderFollowTheFormat) {
  const test::RowSpot spots[] = {
      {3, -1, "IMP", "biom:FingerprintImage/biom:FingerprintImageImpressionCaptureCategoryCode"},
      {4, 5, "", "biom:FingerprintImage/biom:ImageCaptureDetail/biom:CaptureResolutionCode"},
      {5, -1, "BCA", "biom:FingerprintImage/biom:ImageCompressionAlgorithmCode"},
      {6, 7, "", "biom:FingerprintImage/biom:ImageVerticalLineLengthPixelQuantity"},
      {4, -1, "FGP2", "biom:FingerprintImage/biom:FingerprintImagePosition/biom:FingerPositionCode[2]"},
  };
  test::expect_row_paths(spots);
}

TEST_F(XmlFieldPaths, FingerPositions) {
  struct Case {
    std::string name;
    int type;
    std::vector<std::string> before;  // the record's codes; {"-"}: no position element
    int32_t number;
    const char* mnemonic;
    std::string value;
    std::string after;  // "" when nothing changes
  };
  // Traced rules: positions count from 1, and any gap before the written position is filled with
  // 255, as in FGP3=7 on {0} giving 0|255|7. When the position element is missing, position 1 is
  // filled with 0, so FGP2=9 gives 0|9. A mnemonic beats a later field's number. Cases with ""
  // leave the bytes unchanged: fgp2 in small letters, FGP7 beyond six positions, and field 4
  // addressed as a whole.
  const Case cases[] = {
      {"the first position replaced", 4, {"0"}, -1, "FGP1", "3", "3"},
      {"a gap is filled with unused positions", 4, {"0"}, -1, "FGP3", "7", "0|255|7"},
      {"an unused position is written", 4, {"0"}, -1, "FGP2", "255", "0|255"},
      {"an unused position replaces one in use", 3, {"1", "2"}, -1, "FGP2", "255", "1|255"},
      {"the first position unused", 5, {"0"}, -1, "FGP1", "255", "255"},
      {"an empty sixth position", 6, {"1"}, -1, "FGP6", "", "1|255|255|255|255|"},
      {"a later position kept", 4, {"1", "2", "3"}, -1, "FGP2", "9", "1|9|3"},
      {"the mnemonic wins over a later field's number", 4, {"0"}, 5, "FGP2", "8", "0|8"},
      {"without a position element the first gap reads as before", 4, {"-"}, -1, "FGP2", "9", "0|9"},
      {"FGP2 in small letters", 4, {"0"}, -1, "fgp2", "9", ""},
      {"a seventh position", 4, {"0"}, -1, "FGP7", "9", ""},
      {"field 4 as a whole", 4, {"0"}, 4, nullptr, "1,2", ""},
      {"the field's own mnemonic", 4, {"0"}, -1, "FGP", "1,2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(test::load_xml(package_with_positions(c.type, c.before)), 1);
    // The bytes are taken before the write so that refused cases can be shown to leave the
    // transaction untouched.
    const std::string before = transaction_bytes();
    // The insert returns 0, the IDC of the loaded record, even when nothing is written.
    EXPECT_EQ(InsertRecordTxtField(c.type, 0, c.number, c.mnemonic, c.value.c_str()), 0);
    if (c.after.empty()) {
      EXPECT_EQ(transaction_bytes(), before);
      continue;
    }
    EXPECT_EQ(positions(c.type), c.after);
    // The position element stays where it was, or comes last when it is new.
    const pugi::xml_node image = record_of(c.type, 0).child(kImage);
    const bool had_positions = c.before != std::vector<std::string>{"-"};
    // A position element that was already there keeps the line-length element as its next sibling.
    // A new one is appended last, so its next sibling is the null node, whose name pugixml gives
    // as "".
    EXPECT_EQ(std::string(image.child("biom:FingerprintImagePosition").next_sibling().name()),
              had_positions ? "biom:ImageHorizontalLineLengthPixelQuantity" : "");
  }
}

TEST_F(XmlFieldPaths, FingerprintImagesOfTheFixedHeader) {
  const std::string resolution = "biom:FingerprintImage/biom:ImageCaptureDetail/biom:CaptureResolutionCode";
  const std::string compression = "biom:FingerprintImage/biom:ImageCompressionAlgorithmCode";
  // For Type 3, field 6 with ISR stops at ISR's earlier resolution row. Grayscale records take
  // GCA, not BCA, and field 2, the IDC, is never written as a field.
  const test::FieldCase grayscale[] = {
      {"the number of one field, the mnemonic of an earlier one", 6, "ISR", "500", resolution},
      {"HLL in small letters", -1, "hll", "800", "biom:FingerprintImage/biom:ImageHorizontalLineLengthPixelQuantity"},
      {"GCA in small letters", -1, "gca", "1", compression},
      {"BCA is no grayscale mnemonic", -1, "BCA", "1", ""},
      {"the IDC", 2, "IDC", "5", ""},
  };
  expect_field_cases(3, grayscale);
  // The same table serves Types 5 and 6, which take BCA and refuse GCA.
  const test::FieldCase binary[] = {
      {"BCA", -1, "BCA", "1", compression},
      {"GCA is no binary mnemonic", -1, "GCA", "1", ""},
  };
  expect_field_cases(5, binary);
  expect_field_cases(6, binary);

  // A new record made by a finger position gets its image element too.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // FGP1 alone creates a Type-4 record with IDC 0, together with the image element and its first
  // position.
  EXPECT_EQ(InsertRecordTxtField(4, -1, -1, "FGP1", "2"), 0);
  EXPECT_EQ(ReadNumberOfRecords(4), 1);
  EXPECT_EQ(positions(4), "2");
  // A field without a row still makes the record.
  EXPECT_EQ(InsertRecordTxtField(3, -1, 2, nullptr, "9"), 1);
  EXPECT_EQ(ReadNumberOfRecords(3), 1);
  EXPECT_EQ(ReadIDCofRecord(3, 1), 1);
  EXPECT_FALSE(record_of(3, 1).child(kImage));
}

}  // namespace
}  // namespace plavex
