// The JPEG and PNG readers against streams made here with libjpeg and libpng:
// what they decode, and that damaged streams fail cleanly.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/jpeg_reader.h"
#include "platform/png_reader.h"
#include "support/bitmap_colours.h"

namespace plavex {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- JPEG fixtures ---------------------------------------------------------

struct JpegSpec {
  const char* name;
  int width, height, components;
  J_COLOR_SPACE in_space;
  J_COLOR_SPACE stored_space;
  bool progressive;
};

Bytes samples(int width, int height, int components) {
  Bytes data(static_cast<size_t>(width) * height * components);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 37 + i / 7 * 11) & 0xFF);
  return data;
}

Bytes encode_jpeg(const JpegSpec& spec, const Bytes& pixels) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = spec.width;
  info.image_height = spec.height;
  info.input_components = spec.components;
  info.in_color_space = spec.in_space;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, spec.stored_space);
  jpeg_set_quality(&info, 90, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(spec.width) * spec.components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&pixels[info.next_scanline * stride]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes stream(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return stream;
}

// libjpeg's own decode of the stream to RGB, as the reference.
Bytes reference_rgb(const Bytes& stream, int& width, int& height) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, stream.data(), stream.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(info.output_scanline) * width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rgb;
}

TEST(JpegReader, DecodesLikeLibjpeg) {
  const JpegSpec specs[] = {
      {"gray", 13, 7, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false},
      {"ycbcr", 17, 9, 3, JCS_RGB, JCS_YCbCr, false},
      {"rgb stored as rgb", 8, 8, 3, JCS_RGB, JCS_RGB, false},
      {"progressive", 33, 21, 3, JCS_RGB, JCS_YCbCr, true},
  };
  for (const JpegSpec& spec : specs) {
    const Bytes stream = encode_jpeg(spec, samples(spec.width, spec.height, spec.components));
    int w = 0, h = 0;
    const Bytes expected = reference_rgb(stream, w, h);
    Bitmap image;
    ASSERT_TRUE(read_jpeg(stream, image)) << spec.name;
    EXPECT_EQ(image.width(), spec.width) << spec.name;
    EXPECT_EQ(image.height(), spec.height) << spec.name;
    EXPECT_EQ(test::rgb_of(image), expected) << spec.name;
    EXPECT_EQ(image.format(), spec.components == 1 ? PixelFormat::gray8 : PixelFormat::rgb24)
        << "gray streams keep one byte per pixel";
    int pw = 0, ph = 0;
    EXPECT_TRUE(probe_jpeg_size(stream, pw, ph));
    EXPECT_EQ(pw, spec.width);
    EXPECT_EQ(ph, spec.height);
  }
}

// Four-channel streams hold ink: libjpeg writes them with the Adobe marker,
// whose convention stores 255 for no ink.
TEST(JpegReader, ConvertsCmykAndYcckToRgb) {
  struct Case {
    J_COLOR_SPACE stored;
    uint8_t c, m, y, k;  // as stored: 255 = no ink
    Rgb expect;
  };
  const Case cases[] = {
      {JCS_CMYK, 255, 255, 255, 255, {255, 255, 255}}, {JCS_CMYK, 0, 255, 255, 255, {0, 255, 255}},
      {JCS_CMYK, 255, 255, 255, 0, {0, 0, 0}},         {JCS_YCCK, 255, 0, 255, 255, {255, 0, 255}},
      {JCS_YCCK, 255, 255, 0, 127, {127, 127, 0}},
  };
  for (const Case& c : cases) {
    const JpegSpec spec{"cmyk", 16, 16, 4, JCS_CMYK, c.stored, false};
    Bytes pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = c.c, pixels[i + 1] = c.m, pixels[i + 2] = c.y, pixels[i + 3] = c.k;
    Bitmap image;
    ASSERT_TRUE(read_jpeg(encode_jpeg(spec, pixels), image));
    ASSERT_EQ(image.width(), 16);
    const Rgb p = image.pixel(8, 8);
    EXPECT_NEAR(p.r, c.expect.r, 3);
    EXPECT_NEAR(p.g, c.expect.g, 3);
    EXPECT_NEAR(p.b, c.expect.b, 3);
  }
}

// The offset of the first byte after the marker `code` (0xFF code).
size_t marker_offset(const Bytes& stream, uint8_t code) {
  for (size_t i = 0; i + 1 < stream.size(); ++i)
    if (stream[i] == 0xFF && stream[i + 1] == code) return i + 2;
  return 0;
}

TEST(JpegReader, DamagedStreamsFailAndLeaveTheImage) {
  const JpegSpec spec{"rgb", 24, 16, 3, JCS_RGB, JCS_YCbCr, false};
  const Bytes good = encode_jpeg(spec, samples(24, 16, 3));
  const size_t sof = marker_offset(good, 0xC0);
  ASSERT_GT(sof, 0u);

  Bytes lossless = good;
  lossless[sof - 1] = 0xC3;  // a lossless frame, which the reader cannot decode
  Bytes huge = good;         // a frame header that claims 60000 x 60000 pixels
  huge[sof + 3] = 0xEA, huge[sof + 4] = 0x60, huge[sof + 5] = 0xEA, huge[sof + 6] = 0x60;
  Bytes bad_table = good;
  bad_table[marker_offset(good, 0xC4) + 2] = 0x7F;  // a Huffman table of an impossible class

  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not a jpeg", Bytes(200, 0x41)},
      {"start marker only", Bytes(good.begin(), good.begin() + 2)},
      {"header cut short", Bytes(good.begin(), good.begin() + static_cast<long>(sof) + 4)},
      {"lossless", lossless},
      {"too many pixels", huge},
      {"bad table", bad_table},
  };
  for (const Case& c : cases) {
    Bitmap image(2, 2);
    image.set_pixel(1, 1, {9, 9, 9});
    EXPECT_FALSE(read_jpeg(c.data, image)) << c.name;
    EXPECT_EQ(image.width(), 2) << c.name;
    EXPECT_EQ(image.pixel(1, 1), (Rgb{9, 9, 9})) << c.name;
  }
  int w = 0, h = 0;
  EXPECT_FALSE(probe_jpeg_size({}, w, h));
  EXPECT_FALSE(probe_jpeg_size(Bytes(good.begin(), good.begin() + 20), w, h));
  // The probe reads only the header, so it reports a size the decoder refuses.
  EXPECT_TRUE(probe_jpeg_size(huge, w, h));
  EXPECT_EQ(w, 60000);

  // Data cut inside the scan is damaged, not fatal: the reader keeps what it
  // has, as libjpeg does.
  Bitmap cut;
  EXPECT_TRUE(read_jpeg(Bytes(good.begin(), good.end() - 40), cut));
  EXPECT_EQ(cut.width(), 24);
}

// ---- PNG fixtures -----------------------------------------------------------

struct PngSpec {
  const char* name;
  int width, height, color_type, bit_depth;
  bool interlaced = false;
  bool transparency = false;
};

void write_to_vector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flush_nothing(png_structp) {}

const png_color kPalette[4] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {255, 255, 255}};

int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

// Sample value s of pixel (x, y), channel c, within the bit depth.
unsigned sample(const PngSpec& spec, int x, int y, int c) {
  const unsigned maximum = (1u << spec.bit_depth) - 1;
  if (spec.color_type == PNG_COLOR_TYPE_PALETTE) return static_cast<unsigned>(x + y) % 4;
  return static_cast<unsigned>(x * 97 + y * 31 + c * 57 + x * y * 13) * 2654435761u % (maximum + 1);
}

Bytes encode_png(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, write_to_vector, flush_nothing);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (spec.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, kPalette, 4);
  const png_byte alpha[4] = {0, 128, 255, 7};
  if (spec.transparency) png_set_tRNS(png, info, alpha, 4, nullptr);
  png_write_info(png, info);
  const int channels = channels_of(spec.color_type);
  const size_t row_bytes = (static_cast<size_t>(spec.width) * channels * spec.bit_depth + 7) / 8;
  std::vector<Bytes> rows(spec.height, Bytes(row_bytes));
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x)
      for (int c = 0; c < channels; ++c) {
        const unsigned s = sample(spec, x, y, c);
        const size_t index = static_cast<size_t>(x) * channels + c;
        Bytes& row = rows[y];
        if (spec.bit_depth == 16) {
          row[2 * index] = static_cast<uint8_t>(s >> 8), row[2 * index + 1] = static_cast<uint8_t>(s);
        } else if (spec.bit_depth == 8) {
          row[index] = static_cast<uint8_t>(s);
        } else {
          const size_t bit = index * spec.bit_depth;
          row[bit / 8] |= static_cast<uint8_t>(s << (8 - spec.bit_depth - bit % 8));
        }
      }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What the reader must give: 8 bits (the high byte of 16), gray spread over
// the 8 bits and copied to red, green and blue, palettes looked up, alpha dropped.
Rgb expected_png_pixel(const PngSpec& spec, int x, int y) {
  if (spec.color_type == PNG_COLOR_TYPE_PALETTE) {
    const png_color& p = kPalette[sample(spec, x, y, 0)];
    return {p.red, p.green, p.blue};
  }
  auto eight = [&](int c) -> uint8_t {
    const unsigned s = sample(spec, x, y, c);
    if (spec.bit_depth == 16) return static_cast<uint8_t>(s >> 8);
    return static_cast<uint8_t>(s * 255 / ((1u << spec.bit_depth) - 1));
  };
  if (channels_of(spec.color_type) <= 2) return {eight(0), eight(0), eight(0)};
  return {eight(0), eight(1), eight(2)};
}

TEST(PngReader, DecodesEveryColourTypeToEightBitRgb) {
  const PngSpec specs[] = {
      {"gray 1", 13, 5, PNG_COLOR_TYPE_GRAY, 1},
      {"gray 4", 7, 3, PNG_COLOR_TYPE_GRAY, 4},
      {"gray 8", 9, 4, PNG_COLOR_TYPE_GRAY, 8},
      {"gray 16", 5, 5, PNG_COLOR_TYPE_GRAY, 16},
      {"gray alpha", 6, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {"rgb 8", 11, 6, PNG_COLOR_TYPE_RGB, 8},
      {"rgb 16", 4, 3, PNG_COLOR_TYPE_RGB, 16},
      {"rgba 8", 5, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"rgba 16", 3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16},
      {"palette 2", 9, 3, PNG_COLOR_TYPE_PALETTE, 2},
      {"palette 8 transparent", 6, 6, PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"interlaced rgb", 19, 17, PNG_COLOR_TYPE_RGB, 8, true},
  };
  for (const PngSpec& spec : specs) {
    const Bytes stream = encode_png(spec);
    Bitmap image;
    ASSERT_TRUE(read_png(stream, image)) << spec.name;
    ASSERT_EQ(image.width(), spec.width) << spec.name;
    ASSERT_EQ(image.height(), spec.height) << spec.name;
    EXPECT_EQ(image.format(), (spec.color_type & PNG_COLOR_MASK_COLOR) ? PixelFormat::rgb24 : PixelFormat::gray8)
        << spec.name << ": gray keeps one byte per pixel";
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x)
        ASSERT_EQ(image.pixel(x, y), expected_png_pixel(spec, x, y)) << spec.name << " at " << x << "," << y;
    int w = 0, h = 0;
    EXPECT_TRUE(probe_png_size(stream, w, h));
    EXPECT_EQ(w, spec.width);
    EXPECT_EQ(h, spec.height);
  }
}

// The chunk CRC of PNG (CRC-32, reflected, polynomial 0xEDB88320).
uint32_t chunk_crc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes a big-endian 32-bit value.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(PngReader, DamagedStreamsFailAndLeaveTheImage) {
  const Bytes good = encode_png({"rgb", 20, 10, PNG_COLOR_TYPE_RGB, 8});
  // IHDR: signature 8 bytes, length 4, "IHDR" 4, width at 16, height at 20, CRC at 29.
  Bytes bad_crc = good;
  bad_crc[29] ^= 0xFF;
  Bytes huge = good;  // 60000 x 60000, with a CRC that matches
  put32(huge, 16, 60000);
  put32(huge, 20, 60000);
  put32(huge, 29, chunk_crc(&huge[12], 17));
  Bytes bad_data = good;  // a damaged compressed stream
  for (size_t i = 45; i < 60 && i < bad_data.size(); ++i) bad_data[i] ^= 0x5A;

  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"not a png", Bytes(100, 0x89)},
      {"header crc", bad_crc},
      {"too many pixels", huge},
      {"cut inside the data", Bytes(good.begin(), good.end() - 30)},
      {"damaged data", bad_data},
  };
  for (const Case& c : cases) {
    Bitmap image(2, 2);
    image.set_pixel(1, 1, {9, 9, 9});
    EXPECT_FALSE(read_png(c.data, image)) << c.name;
    EXPECT_EQ(image.width(), 2) << c.name;
    EXPECT_EQ(image.pixel(1, 1), (Rgb{9, 9, 9})) << c.name;
  }
  int w = 0, h = 0;
  EXPECT_FALSE(probe_png_size({}, w, h));
  EXPECT_FALSE(probe_png_size(bad_crc, w, h));
  EXPECT_TRUE(probe_png_size(huge, w, h));  // the probe reads the header alone
  EXPECT_EQ(w, 60000);
}

}  // namespace
}  // namespace plavex
