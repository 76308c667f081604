// The JPEG and PNG readers against streams made here with libjpeg and libpng:
// what they decode, and that damaged streams fail cleanly.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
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
  // The first component's sampling factors, the others' being 1 (0: the
  // encoder's own); and a scan for each component, where one would do.
  int luma_h_samp = 0, luma_v_samp = 0;
  bool scan_per_component = false;
};

Bytes samples(int width, int height, int components) {
  Bytes data(static_cast<size_t>(width) * height * components);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 37 + i / 7 * 11) & 0xFF);
  return data;
}

// Fills row y of the samples to encode (components interleaved).
using RowSource = std::function<void(int y, uint8_t* row)>;

Bytes encode_jpeg(const JpegSpec& spec, const RowSource& row_source) {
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
  if (spec.luma_h_samp > 0) {
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.comp_info[0].h_samp_factor = spec.luma_h_samp;
    info.comp_info[0].v_samp_factor = spec.luma_v_samp;
  }
  if (spec.progressive) jpeg_simple_progression(&info);
  std::vector<jpeg_scan_info> scans(static_cast<size_t>(info.num_components));
  if (spec.scan_per_component) {
    for (int c = 0; c < info.num_components; ++c) {
      scans[c].comps_in_scan = 1;
      scans[c].component_index[0] = c;
      scans[c].Se = 63;
    }
    info.scan_info = scans.data();
    info.num_scans = info.num_components;
  }
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(spec.width) * spec.components);
  while (info.next_scanline < info.image_height) {
    row_source(static_cast<int>(info.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes stream(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return stream;
}

Bytes encode_jpeg(const JpegSpec& spec, const Bytes& pixels) {
  const size_t stride = static_cast<size_t>(spec.width) * spec.components;
  return encode_jpeg(spec, [&](int y, uint8_t* row) { std::copy_n(&pixels[y * stride], stride, row); });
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

// libjpeg's own rows of the stream, one at a time: gray stays gray, CMYK is
// CMYK, the rest RGB.
class ReferenceRows {
 public:
  explicit ReferenceRows(const Bytes& stream) {
    info_.err = jpeg_std_error(&errors_);
    jpeg_create_decompress(&info_);
    jpeg_mem_src(&info_, stream.data(), stream.size());
    jpeg_read_header(&info_, TRUE);
    if (info_.jpeg_color_space == JCS_YCbCr) info_.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info_);
    row_.resize(static_cast<size_t>(info_.output_width) * info_.output_components);
  }
  ~ReferenceRows() { jpeg_destroy_decompress(&info_); }
  const Bytes& next() {
    JSAMPROW rows[1] = {row_.data()};
    jpeg_read_scanlines(&info_, rows, 1);
    return row_;
  }

 private:
  jpeg_decompress_struct info_{};
  jpeg_error_mgr errors_{};
  Bytes row_;
};

// Blocks of 64 x 64 pixels of one colour each, another in every component;
// the 64 rows of a band of blocks are alike.
RowSource blocks(int width, int components) {
  return [width, components, band = -1, made = Bytes()](int y, uint8_t* row) mutable {
    if (y / 64 != band) {
      band = y / 64;
      made.resize(static_cast<size_t>(width) * components);
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c)
          made[x * components + c] = static_cast<uint8_t>((x / 64 * 37 + band * 91 + c * 80) & 0xFF);
    }
    std::memcpy(row, made.data(), made.size());
  };
}

// Decodes each stream, made by libjpeg of blocks of colour, and compares its
// rows with libjpeg's (CMYK turned into RGB as Adobe's inverted CMYK reads).
void expect_decoded_in_full(std::span<const JpegSpec> specs) {
  for (const JpegSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const Bytes stream = encode_jpeg(spec, blocks(spec.width, spec.components));
    Bitmap image;
    ASSERT_TRUE(read_jpeg(stream, image));
    ASSERT_EQ(image.width(), spec.width);
    ASSERT_EQ(image.height(), spec.height);
    ReferenceRows reference(stream);
    int differ = 0;
    Bytes rgb(static_cast<size_t>(spec.width) * 3);
    for (int y = 0; y < spec.height; ++y) {
      const Bytes& expected = reference.next();
      if (spec.components == 4) {
        for (int x = 0; x < spec.width; ++x)
          for (int c = 0; c < 3; ++c)
            rgb[x * 3 + c] = static_cast<uint8_t>((expected[x * 4 + c] * expected[x * 4 + 3] + 127) / 255);
        differ += std::memcmp(image.row(y), rgb.data(), rgb.size()) != 0;
      } else {
        differ += std::memcmp(image.row(y), expected.data(), expected.size()) != 0;
      }
    }
    EXPECT_EQ(differ, 0) << "rows unlike libjpeg's";
  }
}

// Streams of more than one scan keep the coefficients of the whole image
// while they decode, more than the image itself takes: each decodes in full.
TEST(JpegReader, ValidImagesOfManyScansDecodeInFull) {
  const JpegSpec specs[] = {
      {"progressive 4:4:4, 6000 x 4000", 6000, 4000, 3, JCS_RGB, JCS_YCbCr, true, 1, 1},
      {"a scan per component, 4:4:4, 5600 x 4000", 5600, 4000, 3, JCS_RGB, JCS_YCbCr, false, 1, 1, true},
      {"progressive CMYK, 4200 x 3300", 4200, 3300, 4, JCS_CMYK, JCS_CMYK, true},
  };
  expect_decoded_in_full(specs);
}

TEST(JpegReader, ValidImagesOfManyScansAbove64MillionPixelsDecodeInFull) {
  const JpegSpec specs[] = {
      {"progressive gray, 8200 x 8200", 8200, 8200, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, true},
      {"progressive 4:2:2, 8200 x 8200", 8200, 8200, 3, JCS_RGB, JCS_YCbCr, true, 2, 1},
      {"a scan per component, 4:2:2, 8200 x 8200", 8200, 8200, 3, JCS_RGB, JCS_YCbCr, false, 2, 1, true},
  };
  expect_decoded_in_full(specs);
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
  Bytes bad_data_crc = good;  // the image data whole, its chunk's CRC not
  bad_data_crc[good.size() - 12 - 1] ^= 0xFF;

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
      {"image data crc", bad_data_crc},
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

// The chunks of the stream: each one's type and data.
std::vector<std::pair<std::string, Bytes>> chunks_of(const Bytes& png) {
  std::vector<std::pair<std::string, Bytes>> chunks;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const size_t length =
        size_t{png[pos]} << 24 | size_t{png[pos + 1]} << 16 | size_t{png[pos + 2]} << 8 | png[pos + 3];
    chunks.emplace_back(std::string(png.begin() + pos + 4, png.begin() + pos + 8),
                        Bytes(png.begin() + pos + 8, png.begin() + pos + 8 + length));
    pos += 12 + length;
  }
  return chunks;
}

Bytes chunk(const std::string& type, const Bytes& data) {
  Bytes out(4);
  put32(out, 0, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  out.resize(out.size() + 4);
  put32(out, out.size() - 4, chunk_crc(out.data() + 4, out.size() - 8));
  return out;
}

// Deflates `in` onto `out` and flushes it to a byte boundary with no
// history kept: what follows is coded on its own.
void deflate_flushed(z_stream& z, const Bytes& in, Bytes& out) {
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  Bytes buffer(in.size() + 1024);
  do {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    deflate(&z, Z_FULL_FLUSH);
    out.insert(out.end(), buffer.data(), z.next_out);
  } while (z.avail_out == 0);
}

// A stream whose image data is coded again and followed, in the same zlib
// stream, by MiBs of zeros that no row holds: one in the chunk that ends the
// rows (`head` ends with it), `mib` more in a chunk of their own (`tail`,
// with the chunks after the image data).
struct SplitStream {
  Bytes head, tail;
};

SplitStream with_zeros_after_the_rows(const Bytes& png, int mib) {
  Bytes rows, idat, before, after;
  for (const auto& [type, data] : chunks_of(png)) {
    if (type == "IDAT") {
      idat.insert(idat.end(), data.begin(), data.end());
      continue;
    }
    const Bytes whole = chunk(type, data);
    Bytes& side = idat.empty() ? before : after;
    side.insert(side.end(), whole.begin(), whole.end());
  }
  rows.resize(1 << 20);
  uLongf size = static_cast<uLongf>(rows.size());
  EXPECT_EQ(uncompress(rows.data(), &size, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
  rows.resize(size);
  z_stream z{};
  deflateInit(&z, 9);
  Bytes coded;
  deflate_flushed(z, rows, coded);
  deflateEnd(&z);
  // A MiB of zeros coded on its own (a raw deflate stream), repeated.
  const Bytes zeros(1 << 20, 0);
  z_stream raw{};
  deflateInit2(&raw, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes zeros_coded;
  deflate_flushed(raw, zeros, zeros_coded);
  deflateEnd(&raw);
  uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size()));
  const uLong zeros_adler = adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
  coded.insert(coded.end(), zeros_coded.begin(), zeros_coded.end());
  adler = adler32_combine(adler, zeros_adler, static_cast<z_off_t>(zeros.size()));
  Bytes rest;
  for (int i = 0; i < mib; ++i) {
    rest.insert(rest.end(), zeros_coded.begin(), zeros_coded.end());
    adler = adler32_combine(adler, zeros_adler, static_cast<z_off_t>(zeros.size()));
  }
  // The last block, stored and empty, and the checksum.
  rest.insert(rest.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 0});
  put32(rest, rest.size() - 4, static_cast<uint32_t>(adler));
  SplitStream out{Bytes(png.begin(), png.begin() + 8), chunk("IDAT", rest)};
  out.head.insert(out.head.end(), before.begin(), before.end());
  const Bytes first = chunk("IDAT", coded);
  out.head.insert(out.head.end(), first.begin(), first.end());
  out.tail.insert(out.tail.end(), after.begin(), after.end());
  return out;
}

// The stream laid out so that its tail cannot be read: `head` ends where a
// page ends and the pages of `tail` are inaccessible. A reader that touches
// the tail faults.
class GuardedStream {
 public:
  explicit GuardedStream(const SplitStream& stream) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t head_pages = (stream.head.size() + page - 1) / page * page;
    const size_t tail_pages = (stream.tail.size() + page - 1) / page * page;
    size_ = head_pages + tail_pages;
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    base_ = static_cast<uint8_t*>(map);
    uint8_t* head = base_ + head_pages - stream.head.size();
    std::memcpy(head, stream.head.data(), stream.head.size());
    std::memcpy(base_ + head_pages, stream.tail.data(), stream.tail.size());
    EXPECT_EQ(mprotect(base_ + head_pages, tail_pages, PROT_NONE), 0);
    bytes_ = {head, stream.head.size() + stream.tail.size()};
  }
  ~GuardedStream() { munmap(base_, size_); }
  GuardedStream(const GuardedStream&) = delete;
  GuardedStream& operator=(const GuardedStream&) = delete;

  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  std::span<const uint8_t> bytes_;
};

TEST(PngReader, DataAfterTheLastRowIsNotInflated) {
  // Inflating the tail would need its bytes, which fault when read; the
  // chunk the rows end in is still read whole for its CRC.
  const PngSpec specs[] = {
      {"rgb", 16, 16, PNG_COLOR_TYPE_RGB, 8},
      {"interlaced rgb", 16, 16, PNG_COLOR_TYPE_RGB, 8, true},
  };
  for (const PngSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const GuardedStream stream(with_zeros_after_the_rows(encode_png(spec), 1024));
    Bitmap image;
    ASSERT_TRUE(read_png(stream.bytes(), image));
    ASSERT_EQ(image.width(), spec.width);
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x) ASSERT_EQ(image.pixel(x, y), expected_png_pixel(spec, x, y));
  }
}

}  // namespace
}  // namespace plavex
