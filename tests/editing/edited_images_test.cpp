// An image request after an edit gives what a load of the edited bytes
// gives: the image of a record the edit changes is decoded again when next
// asked for, as are the Type-9 images drawn on it, while the records the
// edit leaves alone keep the images they had.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/query.h"
#include "edit_fixtures.h"

namespace plavex {
namespace {

using namespace test;

class EditedImages : public EditTest {};

// `count` gray pixels, no two neighbours alike.
Bytes gray_pixels(size_t count) {
  Bytes pixels(count, '\0');
  for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<char>(i * 5 + 1);
  return pixels;
}

// A raw 8 x 8 gray record of a tagged image type (Types 13 and 14).
Bytes tagged_raw_image(int type, int idc) {
  return tagged_record(type, {{2, std::to_string(idc)}, {6, "8"}, {7, "8"}, {11, "NONE"}, {999, gray_pixels(64)}});
}

// A raw fixed-header record of 8 x 8 gray pixels (Type-4) or 16 x 8 bits
// (Type-5): compression 0.
Bytes fixed_header_raw_image(int type, int idc) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  return type == 4 ? fixed_header_record(idc, 0, fgp, 1, 8, 8, 0, gray_pixels(64))
                   : fixed_header_record(idc, 0, fgp, 1, 16, 8, 0, gray_pixels(16));
}

// The pixels the record's image holds now; null without an image.
const uint8_t* image_pixels(int type, int idc) {
  const RecordObject* record = find_record_by_idc(type, idc);
  return record && !record->bitmap().empty() ? record->bitmap().data().data() : nullptr;
}

struct Record {
  int type = 0;
  int idc = 0;
};

struct Case {
  const char* name;
  Bytes transaction;
  Record asked;                 // the record whose image is asked for before and after the edit
  std::function<bool()> edit;   // true when the edit was made
  int width, height;            // of the image asked for after the edit
  std::vector<Record> kept;     // records the edit leaves alone, whose images it keeps
};

// The image fields by number: HLL and VLL have the same numbers in the
// tagged image records and the fixed headers, the compression does not.
constexpr int kHll = 6, kVll = 7, kTaggedCga = 11, kHeaderCga = 8;

bool set_fields(int type, int idc, const std::vector<std::pair<int, const char*>>& fields) {
  for (const auto& [number, value] : fields)
    if (InsertRecordTxtField(type, idc, number, nullptr, value) == 0) return false;
  return true;
}

// Decodes the asked-for record's image (and those of the kept records),
// edits, and asks again: the image is the one a load of the edited bytes
// gives, and the kept records hold the very images they held.
void expect_image_as_reloaded(const Case& c) {
  SCOPED_TRACE(c.name);
  ASSERT_EQ(decoded_image(c.asked.type, c.asked.idc).result, 1) << last_error();
  std::vector<const uint8_t*> kept_pixels;
  for (const Record& kept : c.kept) {
    ASSERT_EQ(decoded_image(kept.type, kept.idc).result, 1);
    kept_pixels.push_back(image_pixels(kept.type, kept.idc));
    ASSERT_NE(kept_pixels.back(), nullptr);
  }

  ASSERT_TRUE(c.edit()) << last_error();
  const Image edited = decoded_image(c.asked.type, c.asked.idc);
  EXPECT_EQ(edited.width, c.width);
  EXPECT_EQ(edited.height, c.height);
  for (size_t i = 0; i < c.kept.size(); ++i)
    EXPECT_EQ(image_pixels(c.kept[i].type, c.kept[i].idc), kept_pixels[i]) << "Type-" << c.kept[i].type;

  ASSERT_EQ(load_bytes(transaction_bytes()), 1);
  EXPECT_EQ(decoded_image(c.asked.type, c.asked.idc), edited);
}

TEST_F(EditedImages, AnEditedRecordIsDecodedAgainAndTheOthersKeepTheirImages) {
  const Bytes two_type14 = transaction({{14, 1, tagged_raw_image(14, 1)}, {14, 2, tagged_raw_image(14, 2)}});
  const Bytes two_type13 = transaction({{13, 1, tagged_raw_image(13, 1)}, {13, 2, tagged_raw_image(13, 2)}});
  const Bytes two_type4 = transaction({{4, 1, fixed_header_raw_image(4, 1)}, {4, 2, fixed_header_raw_image(4, 2)}});
  const Bytes two_type5 = transaction({{5, 1, fixed_header_raw_image(5, 1)}, {5, 2, fixed_header_raw_image(5, 2)}});
  const Bytes type14_and_type2 =
      transaction({{14, 1, tagged_raw_image(14, 1)}, {2, 2, tagged_record(2, {{2, "2"}, {3, "a"}})}});
  const Case cases[] = {
      {"raw Type-14, HLL and VLL", two_type14, {14, 1}, [] { return set_fields(14, 1, {{kHll, "4"}, {kVll, "16"}}); },
       4, 16, {{14, 2}}},
      {"Type-14, compression", two_type14, {14, 2}, [] { return set_fields(14, 2, {{kTaggedCga, "9KZWJ"}}); }, 0, 0,
       {{14, 1}}},
      {"Type-13, HLL", two_type13, {13, 2}, [] { return set_fields(13, 2, {{kHll, "2"}}); }, 2, 8, {{13, 1}}},
      {"Type-13, compression", two_type13, {13, 1}, [] { return set_fields(13, 1, {{kTaggedCga, "9KZWJ"}}); }, 0, 0,
       {{13, 2}}},
      {"Type-4 header, HLL", two_type4, {4, 1}, [] { return set_fields(4, 1, {{kHll, "4"}}); }, 4, 8, {{4, 2}}},
      {"Type-4 header, compression", two_type4, {4, 2}, [] { return set_fields(4, 2, {{kHeaderCga, "9"}}); }, 0, 0,
       {{4, 1}}},
      {"Type-5 header, HLL and VLL", two_type5, {5, 1}, [] { return set_fields(5, 1, {{kHll, "8"}, {kVll, "16"}}); },
       8, 16, {{5, 2}}},
      {"Type-5 header, compression", two_type5, {5, 2}, [] { return set_fields(5, 2, {{kHeaderCga, "2"}}); }, 0, 0,
       {{5, 1}}},
      // A record whose bytes an edit moves, but does not change, keeps its image.
      {"a field of another record", type14_and_type2, {14, 1},
       [] { return InsertRecordTxtField(2, 2, 3, nullptr, "a longer value") == 2; }, 8, 8, {{14, 1}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(load_bytes(c.transaction), 1);
    expect_image_as_reloaded(c);
  }
}

TEST_F(EditedImages, ARecordOfAPublishedFileLosesTheImageItsCompressionNoLongerGives) {
  const Bytes file = read_file(testdata("biocts/an2011-pass-all-supported-types.an2"));
  ASSERT_EQ(load_bytes(file), 1);
  const Image before = decoded_image(16, 17);
  ASSERT_EQ(before.width, 302);
  ASSERT_EQ(before.height, 568);
  expect_image_as_reloaded(
      {"Type-16, compression", file, {16, 17}, [] { return set_fields(16, 17, {{kTaggedCga, "9KZWJ"}}); }, 0, 0, {}});
}

// A Type-9 image is the image of the fingerprint record with its IDC: an
// edit of that record, or of the Type-9 record, makes it again.
TEST_F(EditedImages, TheMinutiaeImagesFollowTheFingerprintImagesTheyAreDrawnOn) {
  const Bytes type9 = tagged_record(9, {{2, "1"}, {3, "0"}, {4, "U"}});
  const Bytes bytes = transaction({{14, 1, tagged_raw_image(14, 1)}, {9, 1, type9}, {14, 2, tagged_raw_image(14, 2)}});
  // A minutia 1 mm from the corner of a Type-4 image whose density (ISR 1)
  // is Type-1 NSR: 19.69 pixels a millimetre.
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  const Bytes nsr_density = transaction(
      {{4, 1, fixed_header_record(1, 0, fgp, 1, 64, 64, 0, Bytes(64 * 64, '\x80'))},
       {9, 1, tagged_record(9, {{2, "1"}, {3, "0"}, {4, "S"}, {10, "1"}, {12, "1" + kUS + "01000100090" + kUS + "60" + kUS + "A"}})}},
      {{4, "TOT"}, {5, "20260101"}, {11, "19.69"}, {12, "19.69"}});
  const Case cases[] = {
      {"the image record", bytes, {9, 1}, [] { return set_fields(14, 1, {{kHll, "4"}, {kVll, "16"}}); }, 4, 16,
       {{14, 2}}},
      {"the image record's header", transaction({{4, 1, fixed_header_raw_image(4, 1)}, {9, 1, type9}}), {9, 1},
       [] { return set_fields(4, 1, {{kHll, "4"}}); }, 4, 8, {}},
      {"Type-1 NSR, the density of a Type-4 image", nsr_density,
       {9, 1}, [] { return InsertRecordTxtField(1, -1, 11, nullptr, "9.84") == 1; }, 64, 64, {}},
      // Without standard minutiae the image is a plain copy.
      {"the Type-9 record", nsr_density, {9, 1}, [] { return InsertRecordTxtField(9, 1, 4, nullptr, "U") == 1; }, 64,
       64, {{4, 1}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(load_bytes(c.transaction), 1);
    expect_image_as_reloaded(c);
  }
}

// The XML editor reads the records it changes into new objects, so their
// images are decoded again too.
class EditedXmlImages : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    SetAnsiNistItlVersion(2011, 1);
    ASSERT_EQ(CreateNewNISTFile(), 1);
  }
  void TearDown() override {
    SetAnsiNistItlVersion(2011, 0);
    EditTest::TearDown();
  }
};

TEST_F(EditedXmlImages, AnEditedRecordGivesWhatALoadGivesToo) {
  // The second record: an edit answers with the IDC, and IDC 0 would read as a refusal.
  ASSERT_EQ(insert_binary(14, -1, gray_pixels(64), "NONE", -1, 8, 8), 0) << last_error();
  const int32_t idc = insert_binary(14, -1, gray_pixels(64), "NONE", -1, 8, 8);
  ASSERT_EQ(idc, 1) << last_error();
  ASSERT_EQ(state().transaction_encoding, 1);
  expect_image_as_reloaded({"raw Type-14, HLL and VLL", "", {14, idc},
                            [idc] { return set_fields(14, idc, {{kHll, "4"}, {kVll, "16"}}); }, 4, 16, {}});
  EXPECT_EQ(state().transaction_encoding, 1);
}

}  // namespace
}  // namespace plavex
