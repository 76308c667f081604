// The bitmap's drawing operations: exact pixels on small bitmaps, and
// clipping that neither crashes nor changes what lands inside.
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace plavex {
namespace {

// The four colours picture() can name; a bitmap created with a size reads kBlack everywhere, as
// the all-'.' rows expected of fresh bitmaps show.
constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kYellow{255, 255, 0}, kGreen{0, 128, 0};

// The bitmap as rows of characters: '.' black, 'r' red, 'y' yellow, 'g' green, '?' other.
std::vector<std::string> picture(const Bitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.height(); ++y) {
    std::string row;
    for (int x = 0; x < b.width(); ++x) {
      const Rgb c = b.pixel(x, y);
      // Any colour outside the four gives '?', so a stray or blended pixel shows in the failure
      // output instead of passing for one of them.
      row += c == kBlack ? '.' : c == kRed ? 'r' : c == kYellow ? 'y' : c == kGreen ? 'g' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Red follows x and green follows y, each offset by 1 so that no pixel is black; for example, (2,
// 1) is {33, 17, 7}. The pixels stay distinct while both coordinates are below 16.
Bitmap gradient(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.set_pixel(x, y, {static_cast<uint8_t>(x * 16 + 1), static_cast<uint8_t>(y * 16 + 1), 7});
  return b;
}

// The copy, assignment and move must each carry the same pixel bytes, and the moved-from bitmap
// must end up empty.
TEST(Bitmap, CopyTakesThePixelsAndStaysIndependent) {
  Bitmap original = gradient(3, 2);
  Bitmap copy(original);
  EXPECT_EQ(copy.data(), original.data());
  copy.set_pixel(0, 0, kRed);
  EXPECT_NE(original.pixel(0, 0), kRed);
  Bitmap assigned;
  assigned = original;
  EXPECT_EQ(assigned.width(), 3);
  EXPECT_EQ(assigned.data(), original.data());
  Bitmap moved(std::move(assigned));
  EXPECT_EQ(moved.data(), original.data());
  EXPECT_TRUE(assigned.empty());
}

TEST(Bitmap, ClearAndResizeGiveEmptyOrBlackImages) {
  Bitmap b = gradient(4, 4);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.width(), 0);
  EXPECT_TRUE(b.data().empty());
  // A negative dimension gives an empty bitmap rather than a failure; resize(2, 1) then gives
  // black pixels.
  b.resize(2, -3);
  EXPECT_TRUE(b.empty());
  b.resize(2, 1);
  EXPECT_EQ(picture(b), (std::vector<std::string>{".."}));
  b.fill(kGreen);
  EXPECT_EQ(picture(b), (std::vector<std::string>{"gg"}));
}

TEST(Bitmap, AssignGrayAndRgb) {
  const uint8_t gray[] = {10, 20, 30, 40, 50, 60};
  Bitmap b;
  // Gray values are laid out row by row, so pixel (2, 1) is byte 1 * 3 + 2 = 5, which is 60,
  // copied to all three channels.
  b.assign_gray(gray, 3, 2);
  EXPECT_EQ(b.pixel(2, 1), (Rgb{60, 60, 60}));
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  b.assign_rgb(rgb, 2, 1);
  EXPECT_EQ(b.pixel(0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(b.pixel(1, 0), (Rgb{4, 5, 6}));
}

TEST(Bitmap, StretchDrawScalesByNearestPixel) {
  const Bitmap source = gradient(2, 2);
  struct Case {
    int x, y, w, h;  // target rectangle on a 4 x 4 bitmap
    std::vector<std::string> expect;  // which source pixel lands where: a b / c d, '.' untouched
  };
  // In the full 4 x 4 case, target columns 0 and 1 take source column 0. When the rectangle starts
  // at -1, its columns -1..2 would read a a b b, and the visible 0..2 read a b b: clipping keeps
  // the whole rectangle's scale.
  const Case cases[] = {
      {0, 0, 4, 4, {"aabb", "aabb", "ccdd", "ccdd"}},
      {1, 1, 2, 2, {"....", ".ab.", ".cd.", "...."}},   // own size: a plain copy
      {-1, -1, 4, 4, {"abb.", "cdd.", "cdd.", "...."}}, // clipped at the top left
      {3, 0, 2, 1, {"...a", "....", "....", "...."}},   // clipped at the right
      {0, 0, 1, 4, {"a...", "a...", "c...", "c..."}},   // squeezed
      {0, 0, 0, 4, {"....", "....", "....", "...."}},   // empty rectangle
  };
  for (const Case& c : cases) {
    Bitmap target(4, 4);
    target.stretch_draw(source, c.x, c.y, c.w, c.h);
    std::vector<std::string> seen;
    for (int y = 0; y < 4; ++y) {
      std::string row;
      for (int x = 0; x < 4; ++x) {
        const Rgb p = target.pixel(x, y);
        // This relies on gradient's four pixels being distinct and never black, so each target
        // pixel names exactly one source pixel.
        row += p == kBlack                 ? '.'
               : p == source.pixel(0, 0) ? 'a'
               : p == source.pixel(1, 0) ? 'b'
               : p == source.pixel(0, 1) ? 'c'
               : p == source.pixel(1, 1) ? 'd'
                                          : '?';
      }
      seen.push_back(row);
    }
    EXPECT_EQ(seen, c.expect) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  Bitmap target(2, 2);
  target.stretch_draw(Bitmap(), 0, 0, 2, 2);  // an empty source draws nothing
  EXPECT_EQ(picture(target), (std::vector<std::string>{"..", ".."}));
}

TEST(Bitmap, LinesIncludeBothEndsAndFollowTheRoundedLine) {
  struct Case {
    // Coordinates are 64-bit so that the far-off case below lies beyond the range of int.
    int64_t x0, y0, x1, y1;
    int width;
    std::vector<std::string> expect;
  };
  // For 0,0 to 4,2, the line's y at x = 1 is 0.5, which goes to row 1, and at x = 3 it is 1.5,
  // which goes to row 2. Width 2 adds one pixel to the right and below, while width 3 spreads one
  // pixel to each side; row -1 is clipped.
  const Case cases[] = {
      {0, 0, 4, 0, 1, {"rrrrr", ".....", ".....", "....."}},
      {4, 3, 0, 3, 1, {".....", ".....", ".....", "rrrrr"}},
      {0, 0, 3, 3, 1, {"r....", ".r...", "..r..", "...r."}},
      {0, 0, 4, 2, 1, {"r....", ".rr..", "...rr", "....."}},  // halves round down the page
      {4, 2, 0, 0, 1, {"r....", ".rr..", "...rr", "....."}},  // either direction
      {1, 3, 1, 0, 1, {".r...", ".r...", ".r...", ".r..."}},
      {2, 2, 2, 2, 1, {".....", ".....", "..r..", "....."}},
      {1, 1, 3, 1, 2, {".....", ".rrrr", ".rrrr", "....."}},  // a 2-pixel pen reaches right and down
      {1, 0, 1, 1, 3, {"rrr..", "rrr..", "rrr..", "....."}},
      // far-off ends: only the visible part is walked
      {-4000000000000, 2, 4000000000000, 2, 1, {".....", ".....", "rrrrr", "....."}},
      {-3, -3, 1, 1, 1, {"r....", ".r...", ".....", "....."}},
  };
  for (const Case& c : cases) {
    Bitmap b(5, 4);
    b.set_pen(kRed, c.width);
    b.line(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(picture(b), c.expect) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " w" << c.width;
  }
}

TEST(Bitmap, MoveToAndLineToDrawAClosedTriangle) {
  Bitmap b(7, 5);
  b.set_pen(kGreen, 1);
  // Each line_to starts where the previous one ended, so three calls close the triangle back at
  // 1,3.
  b.move_to(1, 3);
  b.line_to(5, 3);
  b.line_to(3, 1);
  b.line_to(1, 3);
  EXPECT_EQ(picture(b), (std::vector<std::string>{".......", "...g...", "..g.g..", ".ggggg.", "......."}));
}

TEST(Bitmap, RectangleOutlineInsideTheBoxAndOptionalFill) {
  Bitmap b(7, 6);
  b.set_pen(kRed, 1);
  // The outline covers both corner pixels, columns 1 to 5 and rows 1 to 4, whichever way round the
  // corners are given.
  b.rectangle(5, 4, 1, 1);  // corners in any order
  EXPECT_EQ(picture(b), (std::vector<std::string>{".......", ".rrrrr.", ".r...r.", ".r...r.", ".rrrrr.", "......."}));

  Bitmap filled(7, 6);
  filled.set_pen(kRed, 2);
  filled.set_brush(kYellow);
  // With a 2-pixel pen the outline stays inside the box 0..5 and column 6 is untouched, unlike a
  // line, where width 2 reaches beyond the end. The brush fills only what the pen leaves.
  filled.rectangle(0, 0, 5, 5);
  EXPECT_EQ(picture(filled),
            (std::vector<std::string>{"rrrrrr.", "rrrrrr.", "rryyrr.", "rryyrr.", "rrrrrr.", "rrrrrr."}));
}

TEST(Bitmap, CircleOfRadiusFourIsCentredAndSymmetric) {
  Bitmap b(11, 11);
  b.set_pen(kRed, 2);
  b.set_brush(kYellow);
  b.ellipse(5 - 4, 5 - 4, 5 + 4, 5 + 4);
  const auto p = picture(b);
  EXPECT_EQ(p, (std::vector<std::string>{
                   "...........",
                   "...rrrrr...",
                   "..rrrrrrr..",
                   ".rrryyyrrr.",
                   ".rryyyyyrr.",
                   ".rryyyyyrr.",
                   ".rryyyyyrr.",
                   ".rrryyyrrr.",
                   "..rrrrrrr..",
                   "...rrrrr...",
                   "...........",
               }));
  Bitmap clear(11, 11);
  clear.set_pen(kRed, 2);
  // With no brush set, the inside of the ellipse keeps its black.
  clear.ellipse(1, 1, 9, 9);
  EXPECT_EQ(clear.pixel(5, 5), kBlack);
  EXPECT_EQ(clear.pixel(1, 5), kRed);
}

// Any shape drawn on a small bitmap gives exactly the pixels that the same
// shape gives on a large bitmap, in the region both cover.
TEST(Bitmap, ClippingKeepsEveryVisiblePixel) {
  using Draw = std::function<void(Bitmap&, int64_t dx, int64_t dy)>;
  const Draw shapes[] = {
      [](Bitmap& b, int64_t dx, int64_t dy) { b.line(dx - 3, dy + 9, dx + 14, dy - 2); },
      [](Bitmap& b, int64_t dx, int64_t dy) { b.line(dx + 2, dy - 5, dx + 4, dy + 20); },
      [](Bitmap& b, int64_t dx, int64_t dy) { b.rectangle(dx - 2, dy - 2, dx + 6, dy + 12); },
      [](Bitmap& b, int64_t dx, int64_t dy) { b.ellipse(dx - 5, dy + 1, dx + 9, dy + 13); },
      [](Bitmap& b, int64_t dx, int64_t dy) { b.ellipse(dx + 7, dy + 7, dx + 15, dy + 15); },
  };
  // Every shape and pen width fits inside the 60 x 60 bitmap at this offset, so the large bitmap
  // shows the unclipped shape. The small one clips the same shape at all four sides.
  constexpr int kOffset = 20;
  for (size_t i = 0; i < std::size(shapes); ++i) {
    for (int width : {1, 2, 5}) {
      Bitmap large(60, 60), small(8, 8);
      for (Bitmap* b : {&large, &small}) {
        b->set_pen(kRed, width);
        b->set_brush(kYellow);
      }
      shapes[i](large, kOffset, kOffset);
      shapes[i](small, 0, 0);
      // ASSERT_EQ ends the test at the first differing pixel, so the output names one shape, width
      // and position.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(small.pixel(x, y), large.pixel(x + kOffset, y + kOffset))
              << "shape " << i << " width " << width << " at " << x << "," << y;
    }
  }
}

// The test only requires these calls to return and the empty bitmap to stay empty; the pixels of b
// are not checked.
TEST(Bitmap, HugeOrEmptyTargetsAreSafe) {
  Bitmap b(3, 3);
  b.set_pen(kRed, 1000000);  // pens this wide are narrowed
  b.set_brush(kYellow);
  b.ellipse(INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX);
  b.rectangle(INT64_MIN, 1, INT64_MAX, 1);
  b.line(INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN);
  // INT64_MIN / 2 plus INT64_MAX still fits in 64 bits, while the far corner lies far beyond the
  // bitmap.
  b.stretch_draw(gradient(2, 2), INT64_MIN / 2, INT64_MIN / 2, INT64_MAX, INT64_MAX);
  Bitmap empty;
  empty.set_pen(kRed, 3);
  empty.line(0, 0, 5, 5);
  empty.ellipse(0, 0, 5, 5);
  empty.rectangle(0, 0, 5, 5);
  empty.stretch_draw(b, 0, 0, 3, 3);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace plavex
