/*
 * Checks the image converter's file reader and writer, its per-format settings, and its failure
 * codes. Each test gets its own temporary directory. The read helper wraps read_image_file and
 * checks its failure contract: a negative code must leave the pixel pointer null and the size
 * zero. Pixels travel as three whole planes, red, green then blue, each width times height bytes.
 * Settings such as the WSQ comment and ppi, the bin read parameters and TIFF compression are set
 * before a call and read back by getters afterwards. Some tests build TGA, SGI and GIF files byte
 * by byte.
 */
#include "codec/image_converter.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/group4.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Each test starts in a fresh directory made by mkdtemp, and TearDown deletes it, so a test sees
// only its own files; the is_empty check in WritesThatProduceNothingAreNotSuccesses depends on
// this.
class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plavex_conv_XXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl in place; the result is copied into dir_ before tmpl
    // goes out of scope.
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const bytes& b) const {
    test::write_file(path(name), std::string(b.begin(), b.end()));
  }
  bytes get(const std::string& name) const {
    const auto s = test::read_file(path(name));
    return bytes(s.begin(), s.end());
  }

  struct read_back {
    int code = 0;
    // Starts at -1 so that a read which never touches the size shows up in the checks.
    int width = -1;
    int height = -1;
    bytes planes;
  };
  read_back read(const std::string& name) const {
    read_back r;
    // Starts at a non-null address that is never dereferenced, so a null seen after a failure must
    // have been written by read_image_file itself.
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(1);
    r.code = read_image_file(path(name), r.width, r.height, pixels);
    // Widened to size_t before the multiply; the copy is one byte for each of the three planes.
    if (r.code == 1 && pixels) r.planes.assign(pixels, pixels + std::size_t(r.width) * r.height * 3);
    if (r.code < 0) {
      EXPECT_EQ(pixels, nullptr);
      EXPECT_EQ(r.width, 0);
      EXPECT_EQ(r.height, 0);
    }
    return r;
  }

  std::string dir_;
};

// Plane p starts at p*w*h. For w=13 and h=7, each plane is 91 bytes and the green plane's first
// byte is (0*5+70)%256 = 70.
bytes colour_planes(int w, int h) {
  bytes planes(std::size_t(w) * h * 3);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < w * h; ++i) planes[p * w * h + i] = std::uint8_t((i * 5 + p * 70) % 256);
  return planes;
}

// The same value goes into all three planes, so gray and bilevel formats can give the input back
// exactly. In bilevel mode, i=0 gives 0 and i=1 gives 255, because 7 is not a multiple of 3.
bytes gray_planes(int w, int h, bool bilevel) {
  bytes planes(std::size_t(w) * h * 3);
  for (int i = 0; i < w * h; ++i) {
    const std::uint8_t v = bilevel ? ((i * 7) % 3 ? 255 : 0) : std::uint8_t((i * 11) % 256);
    planes[i] = planes[w * h + i] = planes[2 * w * h + i] = v;
  }
  return planes;
}

TEST_F(Converter, LosslessRoundTrips) {
  const struct {
    int code;
    const char* name;
    bool colour;
    bool bilevel;
  } cases[] = {
      {6, "a.rgb", true, false},  {7, "a.tga", true, false},   {8, "a.jp2", true, false},  {9, "a.jpc", true, false},
      {10, "a.pbm", false, true}, {11, "a.pgm", false, false}, {12, "a.ppm", true, false},
  };
  // Both sides are odd and the width is not a multiple of 8, so a packed bilevel row does not end
  // on a byte boundary.
  const int w = 13, h = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes planes = c.colour ? colour_planes(w, h) : gray_planes(w, h, c.bilevel);
    ASSERT_EQ(write_image_file(path(c.name), c.code, w, h, planes), 1);
    const auto r = read(c.name);
    ASSERT_EQ(r.code, 1);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    EXPECT_EQ(r.planes, planes);
  }
}

TEST_F(Converter, WsqRoundTripAndItsComment) {
  const int w = 64, h = 48;
  bytes planes(std::size_t(w) * h * 3);
  // A ramp of 128 + column - row. It runs from 128-47=81 to 128+63=191, so it never wraps.
  for (int i = 0; i < w * h; ++i)
    planes[i] = planes[w * h + i] = planes[2 * w * h + i] = std::uint8_t(128 + (i % w) - (i / w));
  set_wsq_comment(nullptr);
  set_wsq_ppi(500);
  ASSERT_EQ(write_image_file(path("print.WSQ"), 1, w, h, planes), 1);
  EXPECT_TRUE(fs::exists(path("print.WSQ")));
  // The write turns a null comment into an empty one.
  ASSERT_NE(get_wsq_comment(), nullptr);  // a null comment becomes an empty one
  EXPECT_STREQ(get_wsq_comment(), "");

  // The copy has a lower-case extension, so the format is still recognised when the case differs.
  fs::copy_file(path("print.WSQ"), path("lower.wsq"));
  // The ppi is cleared before the read, so the 500 checked after it must come from the file.
  set_wsq_ppi(0);
  const auto r = read("lower.wsq");
  ASSERT_EQ(r.code, 1);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
  EXPECT_EQ(get_wsq_ppi(), 500);
  double error = 0;
  // Mean absolute difference over all three planes.
  for (std::size_t i = 0; i < planes.size(); ++i) error += std::abs(int(r.planes[i]) - int(planes[i]));
  // WSQ is lossy; this only tells the picture from noise.
  EXPECT_LT(error / double(planes.size()), 32.0);

  // A read takes the file's last comment.
  set_wsq_comment("taken at the desk");
  ASSERT_EQ(write_image_file(path("commented.wsq"), 1, w, h, planes), 1);
  // A different comment is set before the read, so the check proves the read replaced it.
  set_wsq_comment("something else");
  ASSERT_EQ(read("commented.wsq").code, 1);
  EXPECT_STREQ(get_wsq_comment(), "taken at the desk");
}

TEST_F(Converter, ExtensionsAreAppendedWhenTheyDiffer) {
  const bytes planes = colour_planes(2, 2);
  // The extension does not match code 8, so ".jp2" is appended to the whole name, giving
  // scan.raw.jp2.
  EXPECT_EQ(write_image_file(path("scan.raw"), 8, 2, 2, planes), 1);
  EXPECT_TRUE(fs::exists(path("scan.raw.jp2")));
  EXPECT_EQ(write_image_file(path("noext"), 12, 2, 2, planes), 1);
  EXPECT_TRUE(fs::exists(path("noext.ppm")));
  // The extension differs from ".ppm" only in case, so the name is kept as given.
  EXPECT_EQ(write_image_file(path("same.PpM"), 12, 2, 2, planes), 1);
  EXPECT_TRUE(fs::exists(path("same.PpM")));
  // A path of more than 4100 characters is refused with -2.
  EXPECT_EQ(write_image_file(path(std::string(4100, 'x')), 12, 2, 2, planes), -2);
}

TEST_F(Converter, WritesThatProduceNothingAreNotSuccesses) {
  const bytes planes = colour_planes(4, 4);
  EXPECT_EQ(write_image_file(path("a.png"), 13, 4, 4, planes), 0);
  for (int code : {2, 3, 4, 5}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(write_image_file(path("a"), code, 4, 4, planes), -1);
  }
  // Planes that do not cover the image: no encode, no file.
  for (int code : {1, 6, 7, 8, 9, 10, 11, 12}) {
    SCOPED_TRACE(code);
    // 47 bytes is one short of 4*4*3 = 48.
    EXPECT_EQ(write_image_file(path("short"), code, 4, 4, bytes(47, 0)), -1);
  }
  // No call left a file behind, not even the one that returned 0.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Converter, PathsWithoutAFullStopAndFormatsNotDecoded) {
  int w = 5, h = 6;
  const unsigned char* pixels = nullptr;
  // With no '.' in the path, the code is 8 and the caller's width and height are left as they
  // were.
  EXPECT_EQ(read_image_file(path("nodot"), w, h, pixels), 8);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 6);
  // Formats the converter does not decode, and those its kit does not know.
  for (const char* name : {"x.png", "x.tif", "x.JPG", "x.bmp", "x.cel", "x.psd", "x.iff", "x.pcx", "x.xyz"}) {
    SCOPED_TRACE(name);
    put(name, bytes(64, 0x55));
    const auto r = read(name);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
  }
  // A file that is not there gives -2.
  EXPECT_EQ(read("missing.ppm").code, -2);
}

TEST_F(Converter, FilesThatDoNotDecodeFail) {
  // The header declares 4 x 4 = 16 bytes of pixels, but only 3 follow.
  put("short.pgm", bytes{'P', '5', '\n', '4', ' ', '4', '\n', '2', '5', '5', '\n', 1, 2, 3});
  put("bad.jp2", bytes(40, 7));
  put("bad.wsq", bytes{0xFF, 0xA0, 0xFF, 0xA1});
  // A 4 x 4, 24-bit TGA header needs 48 pixel bytes; only 3 follow.
  put("bad.tga", bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0, 1, 2, 3});
  put("bad.rgb", bytes(600, 1));
  // A GIF signature followed by a cut-off screen descriptor.
  put("bad.gif", bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0});
  for (const char* name : {"short.pgm", "bad.jp2", "bad.wsq", "bad.tga", "bad.rgb", "bad.gif"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(read(name).code, 0);
  }
}

TEST_F(Converter, BinFiles) {
  // Raw Type-8 bits: a set bit is white. 10 x 2, rows of 2 bytes.
  put("raw.bin", bytes{0x80, 0x40, 0xFF, 0xC0});
  // The arguments are width, height and a mode: 0 reads raw bits and 1 reads Group 4; 2 is refused
  // further down.
  set_bin_read_parameters(10, 2, 0);
  auto r = read("raw.bin");
  ASSERT_EQ(r.code, 1);
  ASSERT_EQ(r.width, 10);
  EXPECT_EQ(r.planes[0], 255);
  EXPECT_EQ(r.planes[1], 0);
  // Pixel 9 is the second bit from the top of 0x40, so it is set.
  EXPECT_EQ(r.planes[9], 255);
  EXPECT_EQ(r.planes[10], 255);
  EXPECT_EQ(r.planes[20 + 10], 255);  // green plane, second row

  // Group 4: a set bit is black.
  const bytes rows = {0xF0, 0x00, 0x0F, 0x00};
  bytes stream;
  ASSERT_EQ(group4::encode(rows, 16, 2, stream), group4::status::ok);
  put("fax.bin", stream);
  set_bin_read_parameters(16, 2, 1);
  r = read("fax.bin");
  ASSERT_EQ(r.code, 1);
  EXPECT_EQ(r.planes[0], 0);
  EXPECT_EQ(r.planes[4], 255);
  EXPECT_EQ(r.planes[16 + 4], 0);

  // No image to copy: refused, not a success with nothing in it.
  set_bin_read_parameters(0, 2, 0);
  EXPECT_EQ(read("raw.bin").code, -1);
  set_bin_read_parameters(10, 2, 2);
  EXPECT_EQ(read("raw.bin").code, -1);
  set_bin_read_parameters(16, 1, 1);
  // The stream holds two rows, but the height allows only one.
  EXPECT_EQ(read("fax.bin").code, -1) << "more rows than the height";

  // A stream that ends with its end-of-block code before the height: the
  // rows after it are white.
  set_bin_read_parameters(16, 3, 1);
  r = read("fax.bin");
  ASSERT_EQ(r.code, 1);
  EXPECT_EQ(r.planes[16 + 4], 0);
  EXPECT_EQ(r.planes[2 * 16 + 4], 255);
}

// ---- The kit's readers on files made here --------------------------------------

bytes tga_header(int type, int map_type, int map_len, int map_bits, int w, int h, int bits, int descriptor) {
  // An 18-byte TGA header with little-endian width, height and map length. Bit 0x20 of the
  // descriptor selects top-down rows.
  return bytes{0,
               std::uint8_t(map_type),
               std::uint8_t(type),
               0,
               0,
               std::uint8_t(map_len),
               std::uint8_t(map_len >> 8),
               std::uint8_t(map_bits),
               0,
               0,
               0,
               0,
               std::uint8_t(w),
               std::uint8_t(w >> 8),
               std::uint8_t(h),
               std::uint8_t(h >> 8),
               std::uint8_t(bits),
               std::uint8_t(descriptor)};
}

// Takes a by value, so neither input is changed.
bytes cat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Converter, TgaVariants) {
  // 2 x 2: top row red, blue; bottom row green, white (planes R, G, B).
  const bytes expected = {255, 0, 0, 255, /*G*/ 0, 0, 255, 255, /*B*/ 0, 255, 0, 255};
  // Pixels are stored blue, green, red, so bottom-up files list green and white first. In the
  // 16-bit case, 0x03E0 is green, 0x7FFF white, 0x7C00 red and 0x001F blue. The packets 0x01 and
  // 0x00 are raw packets of two pixels and one pixel.
  const struct {
    const char* name;
    bytes file;
  } cases[] = {
      {"true colour, bottom-up",
       cat(tga_header(2, 0, 0, 0, 2, 2, 24, 0), {0, 255, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0})},
      {"true colour, top-down, 32 bits",
       cat(tga_header(2, 0, 0, 0, 2, 2, 32, 0x20), {0, 0, 255, 9, 255, 0, 0, 9, 0, 255, 0, 9, 255, 255, 255, 9})},
      {"run-length, top-down", cat(tga_header(10, 0, 0, 0, 2, 2, 24, 0x20),
                                   {0x01, 0, 0, 255, 255, 0, 0, 0x00, 0, 255, 0, 0x00, 255, 255, 255})},
      {"colour-mapped, run-length",
       cat(cat(tga_header(9, 1, 4, 24, 2, 2, 8, 0x20), {0, 0, 255, 255, 0, 0, 0, 255, 0, 255, 255, 255}),
           {0x01, 0, 1, 0x00, 2, 0x00, 3})},
      {"16 bits, bottom-up",
       cat(tga_header(2, 0, 0, 0, 2, 2, 16, 0), {0xE0, 0x03, 0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("t.tga", c.file);
    const auto r = read("t.tga");
    ASSERT_EQ(r.code, 1);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.planes, expected);
  }
  // A run that would pass the last pixel, and a map index outside the map.
  put("over.tga", cat(tga_header(10, 0, 0, 0, 2, 2, 24, 0), {0x84, 1, 2, 3}));
  // 0x84 has the run bit set and a count of 5, which is more than the image's 4 pixels.
  EXPECT_EQ(read("over.tga").code, -1);
  put("index.tga", cat(cat(tga_header(1, 1, 1, 24, 1, 1, 8, 0), {1, 2, 3}), {5}));
  // The map holds one entry, but the index is 5.
  EXPECT_EQ(read("index.tga").code, -1);
}

bytes sgi_header(int storage, int w, int h, int channels) {
  // A 512-byte header with big-endian fields: magic 474, storage type, one byte per channel, three
  // dimensions, and the low bytes of width, height and channels.
  bytes f(512, 0);
  f[0] = 474 >> 8;
  f[1] = 474 & 255;
  f[2] = std::uint8_t(storage);
  f[3] = 1;
  f[5] = 3;
  f[7] = std::uint8_t(w);
  f[9] = std::uint8_t(h);
  f[11] = std::uint8_t(channels);
  return f;
}

// Writes v big-endian at offset at.
void put32(bytes& f, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

TEST_F(Converter, SgiRunLengthFile) {
  // 3 x 2 gray: bottom row 10 10 10 (a run), top row 1 2 3 (a copy).
  bytes f = sgi_header(1, 3, 2, 1);
  // With 2 rows and 1 channel, the start table (512 to 519) and the length table (520 to 527) take
  // 16 bytes, so row data begins at 528.
  f.resize(512 + 16);
  // A count byte without the high bit repeats the next byte; with 0x80 it copies count bytes; 0
  // ends the row.
  const bytes bottom = {0x03, 10, 0x00}, top = {0x83, 1, 2, 3, 0x00};
  put32(f, 512, 528);
  put32(f, 516, 528 + 3);
  put32(f, 520, 3);
  put32(f, 524, 5);
  f = cat(cat(f, bottom), top);
  put("g.rgb", f);
  const auto r = read("g.rgb");
  ASSERT_EQ(r.code, 1);
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(r.height, 2);
  // The file stores the bottom row first, and the read returns the top row first.
  const bytes plane = {1, 2, 3, 10, 10, 10};
  EXPECT_EQ(r.planes, cat(cat(plane, plane), plane));
  // A row table that points past the file.
  put32(f, 512, 9999);
  put("broken.rgb", f);
  EXPECT_EQ(read("broken.rgb").code, -1);
}

// EGifOpen calls this for output; it appends to the vector held in UserData.
int gif_write(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

bytes make_gif(int w, int h, bool interlaced, const std::vector<std::uint8_t>& indexes) {
  bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, interlaced, nullptr);
  std::vector<int> order;
  if (interlaced) {
    // The four interlace passes. For h=10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (int y = 0; y < h; y += 8) order.push_back(y);
    for (int y = 4; y < h; y += 8) order.push_back(y);
    for (int y = 2; y < h; y += 4) order.push_back(y);
    for (int y = 1; y < h; y += 2) order.push_back(y);
  } else {
    for (int y = 0; y < h; ++y) order.push_back(y);
  }
  for (int y : order) {
    std::vector<GifPixelType> row(indexes.begin() + y * w, indexes.begin() + (y + 1) * w);
    EGifPutLine(gif, row.data(), w);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

TEST_F(Converter, GifPlainAndInterlaced) {
  const int w = 3, h = 10;
  std::vector<std::uint8_t> indexes(w * h);
  // Index (row + column) % 4 uses all four map colours.
  for (int i = 0; i < w * h; ++i) indexes[i] = std::uint8_t((i / w + i % w) % 4);
  bytes expected(w * h * 3);
  const std::uint8_t red[] = {0, 255, 0, 0}, green[] = {0, 0, 255, 0}, blue[] = {0, 0, 0, 255};
  for (int i = 0; i < w * h; ++i) {
    expected[i] = red[indexes[i]];
    expected[w * h + i] = green[indexes[i]];
    expected[2 * w * h + i] = blue[indexes[i]];
  }
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    const bytes file = make_gif(w, h, interlaced, indexes);
    put("a.gif", file);
    auto r = read("a.gif");
    ASSERT_EQ(r.code, 1);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    EXPECT_EQ(r.planes, expected);
    // Half the file: the read must fail rather than return a partial image.
    put("cut.gif", bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() / 2)));
    EXPECT_EQ(read("cut.gif").code, -1);
  }
}

TEST(ConverterSettings, TiffCompressionKinds) {
  // Kind 1 gives code 13 and sets the predictor to 2. Kind 2 gives code 9. Kinds 0 and 3 give code
  // 0 and read back as kind 0, and leave the predictor at 7.
  const struct { int kind, code, back; } cases[] = {{1, 13, 1}, {2, 9, 2}, {3, 0, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    set_tiff_predictor(7);
    set_tiff_compression_kind(c.kind);
    EXPECT_EQ(get_tiff_compression_code(), c.code);
    EXPECT_EQ(get_tiff_compression_kind(), c.back);
    EXPECT_EQ(get_tiff_predictor(), c.kind == 1 ? 2 : 7);
  }
  set_wsq_bitrate(2.25);
  EXPECT_EQ(get_wsq_bitrate(), 2.25);
  EXPECT_EQ(converter_present(), 1);
}

}  // namespace
}  // namespace plavex
