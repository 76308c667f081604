// Type-9 images: the fingerprint of the same IDC with the minutiae, cores
// and deltas drawn on it, and the overlay drawing itself.
#include "imaging/minutiae_overlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "imaging/decoders.h"
#include "plavex.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;
using test::RS;
using test::US;

// Colours the overlay draws with, as the tests read them back: red for outlines, tails and core
// squares, yellow for the inside of minutiae and cores, green for deltas.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kGreen{0, 128, 0};

// One minutia of field 9.012: X and Y in 0.01 mm, theta in degrees.
struct Minutia {
  int x, y, theta;
};

// Zero-pads the decimal text of value on the left to width characters, so digits(90, 3) gives
// "090"; the value's text must be no longer than width.
Bytes digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<size_t>(width) - text.size(), '0') + text;
}

// Builds field 9.012 with one subfield per minutia, separated by RS, each holding US-separated
// items: a running index from 1, then X, Y and theta packed as four, four and three digits, a
// quality of 60 and type A. For {400, 500, 0} in first place that is "1", "04000500000", "60",
// "A".
Bytes minutiae_field(const std::vector<Minutia>& minutiae) {
  Bytes mrc;
  for (size_t i = 0; i < minutiae.size(); ++i) {
    if (i > 0) mrc += RS;
    const Minutia& m = minutiae[i];
    mrc += std::to_string(i + 1) + US + digits(m.x, 4) + digits(m.y, 4) + digits(m.theta, 3) + US + "60" +
           US + "A";
  }
  return mrc;
}

// Cores (field 8) and deltas (field 9) are passed through as raw text. Field 10 is normally the
// number of minutiae given, but min overrides it so that a record can claim more minutiae than
// field 12 holds.
Bytes minutiae_record(int idc, const std::string& fmt, const std::vector<Minutia>& minutiae, const Bytes& crp,
                      const Bytes& dlt, const std::string& min = "") {
  return test::tagged_record(9, {{2, std::to_string(idc)},
                                 {3, "0"},
                                 {4, fmt},
                                 {5, "AFIS"},
                                 {6, "01"},
                                 {7, "T"},
                                 {8, crp},
                                 {9, dlt},
                                 {10, min.empty() ? std::to_string(minutiae.size()) : min},
                                 {11, "0"},
                                 {12, minutiae_field(minutiae)}});
}

// A raw gray image record of one gray level, with its density.
Bytes gray_image(int type, int idc, int width, int height, uint8_t level, const std::string& slc = "1",
                 const std::string& density = "500") {
  // Field 8 takes the scale units and fields 9 and 10 the same density for both axes. Field 11 is
  // "NONE", so field 999 holds width x height raw bytes, one per pixel, all at level.
  return test::tagged_record(type, {{2, std::to_string(idc)},
                                    {3, "0"},
                                    {6, std::to_string(width)},
                                    {7, std::to_string(height)},
                                    {8, slc},
                                    {9, density},
                                    {10, density},
                                    {11, "NONE"},
                                    {999, Bytes(static_cast<size_t>(width) * height, char(level))}});
}

// Type-4 has a fixed binary header and no density field of its own;
// Type4ImagesAreTakenAt500PixelsPerInch below shows how such an image is scaled.
Bytes type4_image(int idc, int width, int height, uint8_t level) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  return test::fixed_header_record(idc, 0, fgp, 0, width, height, 0,
                                   Bytes(static_cast<size_t>(width) * height, char(level)));
}

class MinutiaeOverlay : public ::testing::Test {
 protected:
  void SetUp() override { SetPlavexErrorReportMode(0); }

  // Builds the whole transaction from the records and reads it into the library. ASSERT_EQ inside
  // a void helper only returns from this helper, so a failed read does not stop the calling test
  // by itself.
  void load(const std::vector<test::Record>& records) {
    bytes_ = test::transaction(records);
    ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes_.data()),
                                 static_cast<int32_t>(bytes_.size())),
              1);
  }

  // Looks records up by type and position in the library's state, so a test can reach a record
  // without knowing where it sits in the file.
  static RecordObject& record(int type, size_t index) {
    return record_at(type, index);
  }
  static const Bitmap& image(int type, size_t index) { return record(type, index).bitmap(); }

  Bytes bytes_;
};

// THPS = TVPS = 500 pixels per inch: 0.195 pixels per 0.01 mm. Rows count
// down from the top, so y turns over: py = H - round(Y x 0.195).
TEST_F(MinutiaeOverlay, StandardFormatDrawsMinutiaeCoresAndDeltasInTheirColours) {
  const int width = 300, height = 200;
  // (78, 102) tail to the left; (195, 161) tail down; core (156, 83); delta (78, 161).
  const std::vector<Minutia> minutiae = {{400, 500, 0}, {1000, 200, 90}};
  // Core and delta entries pack X and Y as four digits each: "08000600" is X 800, Y 600, which
  // gives 800 x 0.195 = 156 and 200 - round(117) = 83.
  load({{14, 1, gray_image(14, 1, width, height, 128)},
        {9, 1, minutiae_record(1, "S", minutiae, "08000600", "04000200")}});
  // Finding the matching fingerprint decodes the Type-14 image as well, which the counters checked
  // at the end of the test confirm.
  BuildType9MinutiaeImages();
  const Bitmap& overlay = image(9, 0);
  ASSERT_EQ(overlay.width(), width);
  ASSERT_EQ(overlay.height(), height);

  // The probes sit at fixed offsets from each centre: the outline 4 pixels away, the tail ending
  // 12 pixels away, and gray 128 is the fingerprint showing through.
  const struct {
    const char* what;
    int x, y;
    Rgb colour;
  } probes[] = {
      {"first minutia: the tail starts at the centre", 78, 102, kRed},
      {"first minutia: filled inside", 80, 101, kYellow},
      {"first minutia: outline", 74, 102, kRed},
      {"first minutia: tail, 12 pixels to the left", 67, 102, kRed},
      {"first minutia: nothing to the right", 86, 102, {128, 128, 128}},
      {"second minutia: filled inside", 193, 160, kYellow},
      {"second minutia: tail, 12 pixels down", 195, 172, kRed},
      {"second minutia: nothing above", 195, 151, {128, 128, 128}},
      {"core: square corner", 152, 79, kRed},
      {"core: filled with the minutiae's brush", 156, 83, kYellow},
      {"delta: circle", 74, 161, kGreen},
      {"delta: triangle apex", 78, 155, kGreen},
      {"delta: triangle base", 83, 164, kGreen},
      {"delta: triangle base", 73, 164, kGreen},
      {"away from every mark", 10, 10, {128, 128, 128}},
  };
  for (const auto& probe : probes) EXPECT_EQ(overlay.pixel(probe.x, probe.y), probe.colour) << probe.what;

  // Marks only: every other pixel is the fingerprint's.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = overlay.pixel(x, y);
      // ASSERT rather than EXPECT, so that the test stops at the first stray pixel instead of
      // reporting up to 60000 failures.
      ASSERT_TRUE(c == image(14, 0).pixel(x, y) || c == kRed || c == kYellow || c == kGreen) << x << "," << y;
    }
  EXPECT_EQ(state().of_type(9).images_decoded, 1);
  EXPECT_EQ(state().of_type(14).images_decoded, 1) << "the image type was decoded on the way";
}

TEST_F(MinutiaeOverlay, OtherFormatsGiveAnExactCopyOfTheImage) {
  // Only the exact text "S" draws marks; a lower-case s, or an S followed by a space, gives the
  // same plain copy as U.
  for (const std::string fmt : {"U", "s", "S "}) {
    SCOPED_TRACE(fmt);
    load({{14, 1, gray_image(14, 1, 40, 30, 77)},
          {9, 1, minutiae_record(1, fmt, {{400, 500, 0}}, "0100", "0100")}});
    BuildType9MinutiaeImages();
    EXPECT_EQ(image(9, 0).width(), 40);
    EXPECT_EQ(image(9, 0).data(), image(14, 0).data());
  }
}

TEST_F(MinutiaeOverlay, TheLastMatchingImageRecordWins) {
  struct Case {
    const char* name;
    std::vector<test::Record> images;
    int expected_level;  // -1: no image
  };
  // Within a type the later record wins, and between types the higher type wins whatever the order
  // in the file: the first two cases put the winning record first. A record with a different IDC
  // gives no image, yet the Type-9 record still counts as decoded.
  const Case cases[] = {
      {"Type-14 over Type-4", {{14, 1, gray_image(14, 1, 8, 8, 14)}, {4, 1, type4_image(1, 8, 8, 4)}}, 14},
      {"Type-19 over Type-15",
       {{19, 1, gray_image(19, 1, 8, 8, 19)}, {15, 1, gray_image(15, 1, 8, 8, 15)}},
       19},
      {"the later of two Type-14 records",
       {{14, 1, gray_image(14, 1, 8, 8, 1)}, {14, 1, gray_image(14, 1, 8, 8, 2)}},
       2},
      {"another IDC", {{14, 2, gray_image(14, 2, 8, 8, 14)}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<test::Record> records = c.images;
    records.push_back({9, 1, minutiae_record(1, "U", {}, "", "")});
    load(records);
    BuildType9MinutiaeImages();
    if (c.expected_level < 0) {
      EXPECT_TRUE(image(9, 0).empty());
    } else {
      ASSERT_EQ(image(9, 0).width(), 8);
      EXPECT_EQ(image(9, 0).pixel(3, 3).g, c.expected_level);
    }
    EXPECT_EQ(state().of_type(9).images_decoded, 1);
  }
}

TEST_F(MinutiaeOverlay, IdcsThatAreNotNumbersReadDifferentlyOnEachSide) {
  load({{14, 1, gray_image(14, 1, 8, 8, 50)}, {9, 1, minutiae_record(1, "U", {}, "", "")}});
  // A Type-9 IDC that is not a number reads 0; an image IDC that is not a number reads 1.
  record(9, 0).IDC = "x";
  // With its IDC read as 0, the Type-9 record matches the image whose IDC is "0", so the copy has
  // the image's width of 8.
  record(14, 0).IDC = "0";
  BuildType9MinutiaeImages();
  EXPECT_EQ(image(9, 0).width(), 8);

  load({{14, 1, gray_image(14, 1, 8, 8, 50)}, {9, 1, minutiae_record(1, "U", {}, "", "")}});
  // The image IDC "abc" reads as 1 and matches the unchanged Type-9 IDC of 1.
  record(14, 0).IDC = "abc";
  BuildType9MinutiaeImages();
  EXPECT_EQ(image(9, 0).width(), 8);
}

TEST_F(MinutiaeOverlay, NoImageTypePresentDecodesNothing) {
  // With no image record at all the overlay stays empty, yet the Type-9 record is counted as
  // decoded and no image type is decoded.
  load({{9, 1, minutiae_record(1, "S", {{100, 100, 0}}, "", "")}});
  BuildType9MinutiaeImages();
  EXPECT_TRUE(image(9, 0).empty());
  EXPECT_EQ(state().of_type(9).images_decoded, 1);
  EXPECT_EQ(state().of_type(14).images_decoded, 0);
}

TEST_F(MinutiaeOverlay, Type4ImagesAreTakenAt500PixelsPerInch) {
  // Any other scale would move the mark away from column 195, because X 1000 x 0.195 = 195.
  load({{4, 1, type4_image(1, 300, 200, 90)}, {9, 1, minutiae_record(1, "S", {{1000, 0, 0}}, "", "")}});
  BuildType9MinutiaeImages();
  // X = 1000 is 195 pixels in; Y = 0 is the bottom edge, row H (outside).
  EXPECT_EQ(image(9, 0).pixel(195, 198), kYellow);
}

// ---- The drawing -------------------------------------------------------------

class OverlayDrawing : public MinutiaeOverlay {
 protected:
  // Draws the first Type-9 record's features on a gray 400 x 300 image.
  Bitmap draw(int32_t units, int32_t density, int32_t count = -1) {
    Bitmap source(400, 300);
    source.fill({128, 128, 128});
    auto* table = static_cast<T_T9&>(record(9, 0)).minutiae_table.get();
    // A count of -1 takes the table's row count, or 1 when there is no table. Minutiae are read
    // from row 1 on, so a count of 1 draws none.
    const int32_t rows = count >= 0 ? count : (table ? table->row_count() : 1);
    return DrawMinutiaeOverlay(0, source, units, density, density, 1.0, rows);
  }
};

TEST_F(OverlayDrawing, DensitiesByUnits) {
  struct Case {
    int32_t units, density;
    Minutia minutia;
    int px, py;
  };
  // Units 1 scales by density x 0.00039 and units 2 by density x 0.001. Any other units multiply
  // by the density itself, so units 7 with density 2 puts X 150 at 300 and Y 40 at 300 - 80.
  const Case cases[] = {
      {1, 500, {1000, 100, 0}, 195, 300 - 20},  // 0.195 pixels per 0.01 mm
      {2, 200, {1000, 100, 0}, 200, 300 - 20},  // 0.2
      {0, 1, {150, 40, 0}, 150, 300 - 40},      // pixels per 0.01 mm as given
      {7, 2, {150, 40, 0}, 300, 300 - 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    load({{9, 1, minutiae_record(1, "S", {c.minutia}, "", "")}});
    const Bitmap overlay = draw(c.units, c.density);
    // Theta 0 puts the tail to the left, so the outline shows 4 pixels to the left of the centre
    // and the fill just right of and above it.
    EXPECT_EQ(overlay.pixel(c.px + 2, c.py - 1), kYellow);
    EXPECT_EQ(overlay.pixel(c.px - 4, c.py), kRed);
  }
}

TEST_F(OverlayDrawing, TheTailPointsAwayFromTheDirection) {
  struct Case {
    int theta;
    int dx, dy;  // the tail's end from the centre
  };
  // The tail is 12 pixels long and points away from theta, with y turned over. At 45 degrees, 12 x
  // cos 45 is about 8.5, and (-8, 8) lies on the tail.
  const Case cases[] = {{0, -12, 0}, {90, 0, 12}, {180, 12, 0}, {270, 0, -12}, {45, -8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta);
    load({{9, 1, minutiae_record(1, "S", {{200, 150, c.theta}}, "", "")}});
    // Units 0 with density 1 maps 0.01 mm to one pixel, so X 200, Y 150 lands at column 200, row
    // 300 - 150 = 150.
    const Bitmap overlay = draw(0, 1);
    EXPECT_EQ(overlay.pixel(200 + c.dx, 150 + c.dy), kRed);
    EXPECT_EQ(overlay.pixel(200 - c.dx, 150 - c.dy), (Rgb{128, 128, 128})) << "nothing on the opposite side";
  }
}

TEST_F(OverlayDrawing, CoresAndDeltasOneMarkPerEntry) {
  // Two entries joined by RS, at (100, 100) and (300, 100), which at one pixel per unit means
  // centres on row 200.
  const Bytes two = Bytes("01000100") + RS + "03000100";
  struct Case {
    const char* name;
    Bytes crp, dlt;
    std::vector<int> core_x, delta_x;  // centres on row 300 - 100
  };
  const Case cases[] = {
      {"two cores", two, "", {100, 300}, {}},
      {"one core", "01000100", "", {100}, {}},
      {"two deltas", "", two, {}, {100, 300}},
      {"an entry cut short keeps its X", "0100", "", {100}, {}},
      {"none", "", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({{9, 1, minutiae_record(1, "S", {}, c.crp, c.dlt)}});
    const Bitmap overlay = draw(0, 1);
    int marks = 0;
    for (int y = 0; y < overlay.height(); ++y)
      for (int x = 0; x < overlay.width(); ++x) marks += overlay.pixel(x, y) != Rgb{128, 128, 128};
    EXPECT_EQ(marks > 0, !c.core_x.empty() || !c.delta_x.empty());
    const int row = c.crp == "0100" ? 300 : 200;  // a missing Y reads 0: the bottom edge
    for (int x : c.core_x) {
      EXPECT_EQ(overlay.pixel(x - 4, row - 4), kRed) << "square corner";
      // Without minutiae the brush is clear: the core's inside is untouched.
      if (row != 300) {
        EXPECT_EQ(overlay.pixel(x, row), (Rgb{128, 128, 128}));
      }
    }
    // A delta's triangle apex lies 6 pixels above its centre.
    for (int x : c.delta_x) EXPECT_EQ(overlay.pixel(x, row - 6), kGreen) << "triangle apex";
  }
}

TEST_F(OverlayDrawing, RowsTheRecordDidNotFillDrawAtTheBottomLeft) {
  // MIN claims a billion minutiae; the rows past the one given read 0.
  load({{9, 1, minutiae_record(1, "S", {{200, 150, 0}}, "", "", "1000000000")}});
  const Bitmap overlay = draw(0, 1);
  EXPECT_EQ(overlay.pixel(202, 149), kYellow);
  // A missing row reads X = 0 and Y = 0, which lands at (0, 300), just below the last row; only
  // the top of its fill shows, at (0, 299).
  EXPECT_EQ(overlay.pixel(0, 299), kYellow) << "the mark of an empty row, centred on (0, H)";
}

TEST_F(OverlayDrawing, ACountOfOneDrawsNoMinutia) {
  load({{9, 1, minutiae_record(1, "S", {{200, 150, 0}}, "", "")}});
  Bitmap plain(400, 300);
  plain.fill({128, 128, 128});
  // With the count forced to 1, the one minutia is not drawn, and with no cores or deltas the
  // result equals the untouched gray source byte for byte.
  EXPECT_EQ(draw(0, 1, /*count=*/1).data(), plain.data());
}

}  // namespace
}  // namespace plavex
