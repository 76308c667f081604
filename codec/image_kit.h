// The image-file kit behind the converter: small readers for TGA, SGI RGB
// and GIF files and writers for TGA and SGI RGB, all through one 24-bit
// bitmap record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace plavex::kit {

// Rows bottom-up, blue-green-red, each row padded to a multiple of 4 bytes.
struct bitmap {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 24;
  std::vector<std::uint8_t> rows;

  std::size_t stride() const { return (std::size_t(width) * std::size_t(bits_per_pixel) / 8 + 3) & ~std::size_t{3}; }
  // Row y counted from the top.
  std::uint8_t* top_row(int y) { return rows.data() + std::size_t(height - 1 - y) * stride(); }
  const std::uint8_t* top_row(int y) const { return rows.data() + std::size_t(height - 1 - y) * stride(); }
};

// A zero-filled 24-bit bitmap; false when the size is out of range (above
// kMaxImagePixels among them), before anything is allocated.
bool make_bitmap(bitmap& out, int width, int height);

enum class read_result {
  ok,
  unknown_format,  // the kit has no reader for the extension
  failed,          // a file of a known format that does not read
};

// Reads a file by its upper-case extension: TGA, RGB, GIF. CEL, PSD, IFF,
// PCX and every other extension are formats the kit does not know.
read_result read_image(std::string_view extension, std::span<const std::uint8_t> file, bitmap& out);

bool read_tga(std::span<const std::uint8_t> file, bitmap& out);
bool read_sgi(std::span<const std::uint8_t> file, bitmap& out);
bool read_gif(std::span<const std::uint8_t> file, bitmap& out);

// Uncompressed 24-bit files of the bitmap.
std::vector<std::uint8_t> write_tga(const bitmap& image);
std::vector<std::uint8_t> write_sgi(const bitmap& image);

}  // namespace plavex::kit
