/*
 * Checks the PBM, PGM and PPM readers and writers, which take and give three planes of width x
 * height bytes each and return 1 on success or -1 on refusal. Round trips pair each format with
 * samples it can hold exactly: black and white for PBM, equal planes for PGM, and any bytes for
 * PPM. A refused read or write must leave every output argument as it was.
 */
#include "codec/pnm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }
bytes cat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Any bytes in all three planes, which only PPM keeps.
bytes random_planes(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  bytes planes(std::size_t(w) * h * 3);
  for (auto& p : planes) p = std::uint8_t(rng());
  return planes;
}

// Planes whose three colours are equal and either black or white.
bytes bilevel_planes(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  const std::size_t plane = std::size_t(w) * h;
  bytes planes(plane * 3);
  // One bit of each draw picks 0 or 255, written at the same index of all three planes.
  for (std::size_t i = 0; i < plane; ++i) planes[i] = planes[plane + i] = planes[2 * plane + i] = rng() % 2 ? 255 : 0;
  return planes;
}

bytes gray_planes(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  const std::size_t plane = std::size_t(w) * h;
  bytes planes(plane * 3);
  // One draw per pixel is copied to all three planes, so the value a PGM stores is the draw
  // itself.
  for (std::size_t i = 0; i < plane; ++i) planes[i] = planes[plane + i] = planes[2 * plane + i] = std::uint8_t(rng());
  return planes;
}

using reader = int (*)(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, int&, int&);
using writer = int (*)(std::span<const std::uint8_t>, int, int, std::vector<std::uint8_t>&);

struct format_case {
  const char* name;
  reader read;
  writer write;
  bytes (*planes)(int, int, unsigned);
};
// Each format with its reader, its writer, and the generator of planes it can store without loss.
const format_case formats[] = {
    {"pbm", read_pbm, write_pbm, bilevel_planes},
    {"pgm", read_pgm, write_pgm, gray_planes},
    {"ppm", read_ppm, write_ppm, random_planes},
};

TEST(Pnm, RoundTrips) {
  for (const auto& f : formats)
    for (auto [w, h] : {std::pair{1, 1}, {10, 3}, {8, 2}, {17, 5}}) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      // The seed is fixed per size, so every run uses the same planes.
      const bytes planes = f.planes(w, h, unsigned(w * 31 + h));
      bytes file, back;
      ASSERT_EQ(f.write(planes, w, h, file), 1);
      int width = 0, height = 0;
      ASSERT_EQ(f.read(file, back, width, height), 1);
      EXPECT_EQ(width, w);
      EXPECT_EQ(height, h);
      EXPECT_EQ(back, planes);
    }
}

TEST(Pnm, WrittenHeaders) {
  const bytes white(3 * 2, 255);
  bytes file;
  ASSERT_EQ(write_pgm(white, 2, 1, file), 1);
  // A fixed comment line sits between the magic and the size, and PGM stores one byte per pixel,
  // 255 for white.
  EXPECT_EQ(file, cat(text("P5\n# Created by Zolvane Dornick\n2 1\n255\n"), bytes{255, 255}));
  ASSERT_EQ(write_pbm(white, 2, 1, file), 1);
  // PBM has no maxval line and white pixels are 0 bits, so two whites plus six padding bits give
  // 0x00.
  EXPECT_EQ(file, cat(text("P4\n# Created by Zolvane Dornick\n2 1\n"), bytes{0x00}));
  ASSERT_EQ(write_ppm(bytes{1, 2, 3}, 1, 1, file), 1);
  EXPECT_EQ(file, cat(text("P6\n# Created by Zolvane Dornick\n1 1\n255\n"), bytes{1, 2, 3}));
}

TEST(Pnm, PbmRowsAreWholeBytesWithClearPadding) {
  // Width 10, all black: 2 bytes per row, the last 6 bits clear.
  bytes file;
  ASSERT_EQ(write_pbm(bytes(3 * 10 * 2, 0), 10, 2, file), 1);
  const bytes raster(file.end() - 4, file.end());
  EXPECT_EQ(raster, (bytes{0xFF, 0xC0, 0xFF, 0xC0}));
}

TEST(Pnm, GrayBelow128IsBlack) {
  // (R + G + B) / 3: 127 and 128.
  bytes file;
  ASSERT_EQ(write_pbm(bytes{127, 128, 127, 128, 127, 128}, 2, 1, file), 1);
  // The input is planar: the first pixel has 127 in all planes, a black bit 7, and the second has
  // 128, a 0 bit, giving 0x80.
  EXPECT_EQ(file.back(), 0x80);
}

TEST(Pnm, HeaderCommentsAndLongNumbers) {
  // The raster is 96 x 2 = 192 bytes, and read_pgm copies each sample into all three planes, hence
  // 3 x 192.
  const bytes file = cat(text("P5\n# a comment line\n96 2\n255\n"), bytes(192, 7));
  bytes planes;
  int w = 0, h = 0;
  ASSERT_EQ(read_pgm(file, planes, w, h), 1);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(planes, bytes(3 * 192, 7));
}

TEST(Pnm, RefusedFiles) {
  const struct {
    const char* name;
    reader read;
    bytes file;
  } cases[] = {
      {"two bytes", read_pgm, text("P5")},
      {"wrong magic", read_pbm, cat(text("P5\n1 1\n255\n"), bytes{0})},
      {"ppm as pgm", read_pgm, cat(text("P6\n1 1\n255\n"), bytes{0, 0, 0})},
      {"short pgm raster", read_pgm, cat(text("P5\n4 2\n255\n"), bytes(7, 0))},
      {"short ppm raster", read_ppm, cat(text("P6\n2 2\n255\n"), bytes(11, 0))},
      {"short pbm raster", read_pbm, cat(text("P4\n9 2\n"), bytes(3, 0))},
      {"no raster", read_ppm, text("P6\n2 2\n255\n")},
      {"header cut short", read_pgm, text("P5\n4 2")},
      {"number not decimal", read_pgm, cat(text("P5\n4x 2\n255\n"), bytes(8, 0))},
      {"zero height", read_pgm, text("P5\n4 0\n255\n")},
      {"huge size", read_pgm, cat(text("P5\n100000 100000\n255\n"), bytes(16, 0))},
      {"sixteen-bit samples", read_pgm, cat(text("P5\n1 1\n65535\n"), bytes(2, 0))},
      {"number over 128 characters", read_pgm, cat(text("P5\n1" + std::string(128, '0') + " 1\n255\n"), bytes(8, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // planes, w and h start at sentinels that a refusing reader must not touch, whatever it had
    // read before it failed.
    bytes planes = {42};
    int w = -5, h = -6;
    EXPECT_EQ(c.read(c.file, planes, w, h), -1);
    EXPECT_EQ(planes, bytes{42});
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -6);
  }
}

TEST(Pnm, WritersRefusePlanesThatDoNotCoverTheImage) {
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    bytes out = {1};
    // 11 bytes fall one short of the 12 that 2 x 2 x 3 planes need, and a width of 0 is refused
    // even with 12 bytes.
    EXPECT_EQ(f.write(bytes(11, 0), 2, 2, out), -1);
    EXPECT_EQ(f.write(bytes(12, 0), 0, 2, out), -1);
    EXPECT_EQ(out, bytes{1});
  }
}

}  // namespace
}  // namespace plavex
