// The decoded image exports: the planar block, silent refusals, lazy
// decoding per type, and their failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/toolkit.h"
#include "plavex.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::Record;

// The message both image exports leave when no transaction has been read; the fresh-process test
// compares each call's text against it.
const std::string kNotCreated =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";

// The builder's bytes are passed whole, with their size narrowed to int32_t; the tests treat a
// return of 1 as a successful load that replaces the previous transaction.
int32_t load(const Bytes& bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}
// The message is copied into a std::string, so a comparison sees the text as it stood right after
// the call being checked.
std::string last_error() { return ReadPlavexLastErrorMessage(); }

// A colour record of Type-10 with raw planar data.
Record raw_colour(int idc, int width, int height, const Bytes& planes, const char* compression = "NONE") {
  // Width goes to field 6, height to field 7, compression to field 11 and the planes, unaltered,
  // to field 999; with the default "NONE", raw_colour(1, 2, 1, six bytes) supplies exactly 3 * 2 *
  // 1 bytes.
  test::Fields fields = {{2, std::to_string(idc)}, {3, "FACE"}, {6, std::to_string(width)},
                         {7, std::to_string(height)}, {11, compression}, {999, planes}};
  return {10, idc, test::tagged_record(10, fields)};
}

// A Type-4 record of raw gray pixels.
Record raw_gray(int idc, int width, int height, const Bytes& pixels) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  // One byte per pixel, so a 3 x 2 image takes six bytes of pixels.
  return {4, idc, test::fixed_header_record(idc, 1, fgp, 1, width, height, 0, pixels)};
}

// A tagged record of a type without images.
Record plain(int type, int idc) {
  // Field 999 holds data, but the record declares no width or height.
  return {type, idc, test::tagged_record(type, {{2, std::to_string(idc)}, {999, "abc"}})};
}

// The -7 defaults let a test tell an output the export never touched from one it set to 0.
struct Image {
  int32_t result = -7, width = -7, height = -7;
  std::vector<uint8_t> block;  // 3 * width * height + 1 bytes
  bool pixels_written = false;
};

Image image_of(int type, int idc) {
  Image image;
  // The pointer starts at the address of this local struct, which the export never returns, so a
  // call that leaves the pointer alone can be told apart from one that writes null.
  uint8_t* pixels = reinterpret_cast<uint8_t*>(&image);  // a sentinel that must not stay
  image.result = CreateImageFromRecordBinaryField(type, idc, &image.width, &image.height, &pixels);
  image.pixels_written = pixels != reinterpret_cast<uint8_t*>(&image);
  // The block is read only after success with a written pointer; its length is three planes plus
  // one trailing byte, 7 for a 2 x 1 image, and the size_t cast makes the product be computed in
  // size_t rather than int.
  if (image.result == 1 && image.pixels_written)
    image.block.assign(pixels, pixels + 3 * static_cast<size_t>(image.width) * image.height + 1);
  return image;
}

class ImageExports : public ::testing::Test {
 protected:
  // Each test starts in report mode 0; the fresh-process test makes the same call itself because
  // it does not use this fixture.
  void SetUp() override { SetPlavexErrorReportMode(0); }
};

TEST_F(ImageExports, PlanesComeRedGreenBlueThenOneZero) {
  ASSERT_EQ(load(test::transaction({raw_colour(1, 2, 1, "\x0A\x14\x1E\x28\x32\x3C"),
                                    raw_gray(2, 3, 2, "\x01\x02\x03\x04\x05\x06")})),
            1);
  // A 2 x 1 colour record whose six bytes are already red, green and blue planes.
  const Image colour = image_of(10, 1);
  EXPECT_EQ(colour.result, 1);
  EXPECT_EQ(colour.width, 2);
  EXPECT_EQ(colour.height, 1);
  // (10, 30, 50) at x = 0 and (20, 40, 60) at x = 1: r1 r2 g1 g2 b1 b2 0.
  EXPECT_EQ(colour.block, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 0}));
  EXPECT_EQ(last_error(), "OK. No error");

  // Gray pixels are repeated in each of the three planes: six pixels give 3 * 6 + 1 = 19 bytes.
  const Image gray = image_of(4, 2);
  EXPECT_EQ(gray.result, 1);
  EXPECT_EQ(gray.width, 3);
  EXPECT_EQ(gray.height, 2);
  EXPECT_EQ(gray.block, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 0}));

  // Rows long enough to be split many pixels at a time, and a few left over.
  const int wide = 67, rows = 3;
  // 3 * 67 * 3 = 603 bytes in all.
  Bytes planes(3 * wide * rows, '\0');
  // The values i * 7 % 251 stay between 0 and 250 and vary from byte to byte, so a byte moved
  // within the block shows up as a mismatch.
  for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<char>(i * 7 % 251);
  // A new load replaces the first transaction, so Type-10 IDC 1 is now the wide image.
  ASSERT_EQ(load(test::transaction({raw_colour(1, wide, rows, planes)})), 1);
  // Raw colour data is already planar, so the expected block is the input followed by the trailing
  // 0.
  std::vector<uint8_t> expected(planes.begin(), planes.end());
  expected.push_back(0);
  EXPECT_EQ(image_of(10, 1).block, expected);
}

TEST_F(ImageExports, TypesWithoutImagesAreRefusedSilently) {
  // Type-10 appears in neither list; the Type-4 record gives the transaction one image-bearing
  // record.
  std::vector<Record> records = {raw_gray(1, 1, 1, "\x07")};
  for (int type : {2, 11, 12, 18, 19, 20, 21, 22, 98})
    records.push_back(type == 2 ? Record{2, 1, test::tagged_record(2, {{2, "1"}})} : plain(type, 1));
  ASSERT_EQ(load(test::transaction(records)), 1);
  for (int type : {1, 2, 11, 12, 18, 19, 20, 21, 22, 98}) {
    ASSERT_EQ(CheckIfRecordTypeExists(type), 1) << type;
    // Type-1 is asked for with IDC -1, every other type with IDC 1.
    const Image image = image_of(type, type == 1 ? -1 : 1);
    // Result 0, width still -7 and an untouched pointer show that nothing was written.
    EXPECT_EQ(image.result, 0) << type;
    EXPECT_EQ(image.width, -7) << type;
    EXPECT_FALSE(image.pixels_written) << type;
    EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(type, 1), 0) << type;
    // The refusal leaves the message at its no-error text.
    EXPECT_EQ(last_error(), "OK. No error") << type;
    if (type != 1) {
      // The refusal comes before any decoding, so the type is not marked decoded.
      EXPECT_EQ(state().of_type(type).images_decoded, 0) << type;
    }
  }
}

TEST_F(ImageExports, RecordsWithoutAnImageGiveAnEmptyOne) {
  // Width and height are declared as 2 x 2, but field 999 is absent.
  const Record no_data = {10, 2, test::tagged_record(10, {{2, "2"}, {6, "2"}, {7, "2"}, {11, "NONE"}})};
  // The first record holds 12 bytes (3 * 2 * 2) under an unrecognised compression; the third
  // declares width 0; Type-99 carries data but no size.
  ASSERT_EQ(load(test::transaction({raw_colour(1, 2, 2, Bytes(12, 'x'), "BOGUS"), no_data,
                                    raw_colour(3, 0, 5, ""), plain(99, 4)})),
            1);
  for (const auto& [type, idc] : std::vector<std::pair<int, int>>{{10, 1}, {10, 2}, {10, 3}, {99, 4}}) {
    const Image image = image_of(type, idc);
    EXPECT_EQ(image.result, 1) << type << "/" << idc;
    EXPECT_EQ(image.width, 0) << type << "/" << idc;
    EXPECT_EQ(image.height, 0) << type << "/" << idc;
    // An empty image still yields its block: 3 * 0 * 0 + 1 bytes, the lone 0.
    EXPECT_EQ(image.block, (std::vector<uint8_t>{0})) << type << "/" << idc;
  }
  // Type-99 is never marked decoded, so every request runs its decoder again.
  EXPECT_EQ(state().of_type(99).images_decoded, 0);
}

TEST_F(ImageExports, TheFirstRequestDecodesTheWholeTypeAndTheSecondNothing) {
  ASSERT_EQ(load(test::transaction({raw_gray(1, 2, 1, "\x10\x20"), raw_gray(2, 1, 2, "\x30\x40"),
                                    raw_colour(3, 1, 1, "\x01\x02\x03")})),
            1);
  // Loading alone decodes nothing.
  EXPECT_EQ(state().of_type(4).images_decoded, 0);
  EXPECT_EQ(image_of(4, 1).result, 1);
  // The request for IDC 1 set the whole type as decoded, which is confirmed next through the IDC 2
  // record that was never requested.
  EXPECT_EQ(state().of_type(4).images_decoded, 1);
  EXPECT_EQ(state().of_type(10).images_decoded, 0);  // other types wait for their own request
  // Index 1 is the IDC 2 record, the second in load order.
  RecordObject& second = *state().of_type(4).record_object_list[1];
  EXPECT_EQ(second.bitmap().width(), 1);
  EXPECT_EQ(second.bitmap().height(), 2);

  // Had the second request decoded again, the image would be back.
  second.set_bitmap(Bitmap());
  // Because the bitmap was cleared, an empty result proves that the second request did not decode
  // again.
  const Image again = image_of(4, 2);
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(again.width, 0);

  // A new load rebuilds the records, and the type is decoded anew.
  ASSERT_EQ(load(test::transaction({raw_gray(1, 2, 1, "\x10\x20"), raw_gray(2, 1, 2, "\x30\x40")})), 1);
  // A 1 x 2 gray image: 0x30 and 0x40 in each of the three planes, then 0.
  EXPECT_EQ(image_of(4, 2).block, (std::vector<uint8_t>{0x30, 0x40, 0x30, 0x40, 0x30, 0x40, 0}));
}

TEST_F(ImageExports, AMissingIdcDecodesTheTypeThenReports) {
  ASSERT_EQ(load(test::transaction({raw_gray(1, 2, 1, "\x10\x20")})), 1);
  // IDC 7 does not exist, while the type does.
  const Image image = image_of(4, 7);
  EXPECT_EQ(image.result, 0);
  EXPECT_EQ(image.width, -7);
  EXPECT_FALSE(image.pixels_written);
  EXPECT_EQ(last_error(),
            "Error: Type-4 record with supplied IDC (Image Designation Character) = 7 was not found in NIST "
            "file.\nUnable to Read Type-4 Record");
  // The type was decoded before the lookup failed, so the existing record has its image.
  EXPECT_EQ(state().of_type(4).images_decoded, 1);
  EXPECT_EQ(state().of_type(4).record_object_list[0]->bitmap().width(), 2);
  // The bitmap export refuses the missing IDC as well.
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(4, 7), 0);
}

TEST_F(ImageExports, MissingTransactionOrTypeIsReported) {
  ASSERT_EQ(load(test::transaction({raw_gray(1, 1, 1, "\x10")})), 1);
  struct Case {
    int type;
    std::string message;
  };
  const Case cases[] = {
      {10, "Error: Record Type-10 was not found in NIST file.\nUnable to Read Record"},
      {50, "Error: Record Type-50 was not found in NIST file.\nUnable to Read Record"},
      {-1, "Error: Record Type--1 was not found in NIST file.\nUnable to Read Record"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_of(c.type, 1).result, 0);
    // Both exports give the same message for each case, checked right after each call.
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(c.type, 1), 0);
    EXPECT_EQ(last_error(), c.message);
  }
}

TEST(ImageExportsFresh, NoTransactionIsReported) {
  // The threadsafe style runs the block in a newly executed copy of the test binary, so no
  // transaction read by earlier tests exists there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetPlavexErrorReportMode(0);
        const bool refused = image_of(4, 1).result == 0 && last_error() == kNotCreated &&
                             CreateHBITMAPfromRecordBinaryField(4, 1) == 0 && last_error() == kNotCreated;
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each null output is refused on its own, and none of the other outputs is written.
TEST_F(ImageExports, NullOutputPointersAreRefused) {
  ASSERT_EQ(load(test::transaction({raw_gray(1, 2, 1, "\x10\x20")})), 1);
  int32_t width = -7, height = -7;
  uint8_t* pixels = nullptr;
  EXPECT_EQ(CreateImageFromRecordBinaryField(4, 1, nullptr, &height, &pixels), 0);
  EXPECT_EQ(CreateImageFromRecordBinaryField(4, 1, &width, nullptr, &pixels), 0);
  EXPECT_EQ(CreateImageFromRecordBinaryField(4, 1, &width, &height, nullptr), 0);
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
  EXPECT_EQ(pixels, nullptr);
  // Only the failure is checked here, not the exact text.
  EXPECT_NE(last_error(), "OK. No error");
  // With all three outputs present, the same record succeeds afterwards.
  EXPECT_EQ(CreateImageFromRecordBinaryField(4, 1, &width, &height, &pixels), 1);
  EXPECT_EQ(width, 2);
}

TEST_F(ImageExports, WithoutADisplayThereIsNoBitmapHandle) {
  // The skip applies only when a display is open.
  if (toolkit_x_display() != nullptr) GTEST_SKIP() << "a display is open; the pixmap test covers it";
  ASSERT_EQ(load(test::transaction({raw_gray(1, 2, 1, "\x10\x20")})), 1);
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(4, 1), 0);
  EXPECT_EQ(last_error(), "Error: no display: cannot create a bitmap handle.");
}

TEST_F(ImageExports, ATypeNineRequestGivesItsOwnComposedImage) {
  // Field 4 holds "U", the format the last check depends on.
  const Record minutiae = {9, 1, test::tagged_record(9, {{2, "1"}, {3, "1"}, {4, "U"}})};
  ASSERT_EQ(load(test::transaction({raw_gray(1, 2, 1, "\x10\x20"), minutiae})), 1);
  const Image composed = image_of(9, 1);
  EXPECT_EQ(composed.result, 1);
  // A Type-9 request marks Type-9 as decoded.
  EXPECT_EQ(state().of_type(9).images_decoded, 1);
  EXPECT_EQ(composed.block, image_of(4, 1).block);  // a record of format "U" is a plain copy
}

}  // namespace
}  // namespace plavex
