// JPEG and PNG made and read straight through libjpeg and libpng, to build
// record data and to check the library's images against.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace plavex::test {

// Pixels as r, g, b bytes, rows top to bottom.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

namespace detail {
struct JpegErrors {
  // pub must stay the first member: libjpeg hands back a pointer to pub, and jpeg_jump casts that
  // pointer to the whole struct to reach `jump`.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// libjpeg does not expect error_exit to return, so this leaves through longjmp back to the setjmp
// of the call that set it.
[[noreturn]] inline void jpeg_jump(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
// As emit_message this swallows libjpeg's warnings and trace output, so nothing is printed.
inline void jpeg_silent(j_common_ptr, int) {}
}  // namespace detail

// A baseline JPEG of the image, with 3 components or (gray) 1; chroma at
// half size unless `full_chroma`.
inline std::string encode_jpeg(const RgbImage& image, bool gray = false, int quality = 90, bool full_chroma = false) {
  jpeg_compress_struct info{};
  detail::JpegErrors errors{};
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = detail::jpeg_jump;
  // jpeg_mem_dest allocates the output buffer and fills in `size`; that buffer is freed with
  // std::free on both paths.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Any libjpeg error jumps back here, and the caller then gets an empty string.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  // Input is always three RGB bytes per pixel; when gray is asked for, the conversion happens
  // inside libjpeg while compressing.
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  if (gray) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  // TRUE keeps the quantization values within baseline limits.
  jpeg_set_quality(&info, quality, TRUE);
  // With luma at 1 x 1, all components share one resolution, so chroma is not halved.
  if (full_chroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<uint8_t*>(&image.rgb[static_cast<size_t>(info.next_scanline) * image.width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

// libjpeg's RGB output for the stream (or its YCbCr samples, unconverted);
// false when libjpeg refuses it or the stream is CMYK/YCCK (not
// RGB-convertible by libjpeg itself).
inline bool decode_jpeg(std::span<const uint8_t> data, RgbImage& image, J_COLOR_SPACE colours = JCS_RGB) {
  jpeg_decompress_struct info{};
  detail::JpegErrors errors{};
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = detail::jpeg_jump;
  errors.pub.emit_message = detail::jpeg_silent;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  // The stream is refused here, before any decode starts or any output is allocated.
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // JCS_RGB gives converted pixels, while JCS_YCbCr gives the stream's own samples; the buffer
  // below is three bytes per pixel either way.
  info.out_color_space = colours;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &image.rgb[static_cast<size_t>(info.output_scanline) * image.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

namespace detail {
struct PngSource {
  std::span<const uint8_t> data;
  size_t position = 0;
};
inline void png_read_memory(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // position never passes size, so the subtraction cannot wrap; a read past the end raises
  // png_error, which jumps to the caller's setjmp, and decode_png then returns false.
  if (count > source->data.size() - source->position) png_error(png, "truncated");
  std::memcpy(out, source->data.data() + source->position, count);
  source->position += count;
}
inline void png_write_memory(png_structp png, png_bytep in, size_t count) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(in), count);
}
inline void png_no_flush(png_structp) {}
inline void png_silent(png_structp, png_const_charp) {}
}  // namespace detail

// A PNG of the image: 8-bit RGB, or 8-bit RGBA with the given alpha.
inline std::string encode_png(const RgbImage& image, bool with_alpha = false, uint8_t alpha = 255) {
  std::string bytes;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::png_silent, detail::png_silent);
  png_infop info = png_create_info_struct(png);
  const int channels = with_alpha ? 4 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * channels);
  // Any libpng error jumps back here, and the function then returns an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &bytes, detail::png_write_memory, detail::png_no_flush);
  png_set_IHDR(png, info, image.width, image.height, 8,
               with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Each pixel's three bytes go to x * channels, so with alpha, x = 2 fills bytes 8 to 10 and
      // its alpha goes in byte 11.
      std::memcpy(&row[static_cast<size_t>(x) * channels],
                  &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3], 3);
      if (with_alpha) row[static_cast<size_t>(x) * 4 + 3] = alpha;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// libpng's 8-bit RGB rows for the stream: 16-bit samples keep their high
// byte, palettes and gray are expanded, alpha is dropped.
inline bool decode_png(std::span<const uint8_t> data, RgbImage& image) {
  detail::PngSource source{data, 0};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::png_silent, detail::png_silent);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, detail::png_read_memory);
  png_read_info(png, info);
  const int color_type = png_get_color_type(png, info);
  // Each transform must be set before png_read_update_info, so that the width, height and row
  // layout read afterwards describe 8-bit RGB.
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (color_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  // With this set, png_read_image runs every pass of an interlaced image, so the rows come out
  // complete.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  rows.resize(static_cast<size_t>(image.height));
  // Each row pointer points straight into image.rgb, so libpng writes the pixels in place with no
  // copy.
  for (int y = 0; y < image.height; ++y) rows[y] = &image.rgb[static_cast<size_t>(y) * image.width * 3];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace plavex::test
