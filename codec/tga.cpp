// Truevision TGA: colour-mapped, true-colour and gray images, plain or
// run-length coded, either origin.
#include <array>
#include <vector>

#include "codec/image_kit.h"

namespace plavex::kit {
namespace {

// The 18-byte header is followed by an image ID of id_length bytes, then the colour map, then the
// pixels.
constexpr std::size_t header_size = 18;

unsigned le16(std::span<const std::uint8_t> f, std::size_t at) { return f[at] | (unsigned(f[at + 1]) << 8); }

using bgr = std::array<std::uint8_t, 3>;

// Rounds 0..31 onto 0..255: 31 gives 255, and 16 gives (4080 + 15) / 31 = 132.
std::uint8_t five_to_eight(unsigned v) { return std::uint8_t((v * 255 + 15) / 31); }

// One stored colour (true-colour pixel or colour-map entry) of 15 to 32 bits.
bgr colour(const std::uint8_t* p, unsigned bits) {
  // 24- and 32-bit colours copy their first three bytes as stored. The fourth byte of a 32-bit
  // colour is not read.
  if (bits >= 24) return {p[0], p[1], p[2]};
  const unsigned v = p[0] | (unsigned(p[1]) << 8);
  // 15- and 16-bit colours hold three 5-bit fields, lowest first, and the top bit is ignored. For
  // example, 0x7C00 gives {0, 0, 255}.
  return {five_to_eight(v & 0x1F), five_to_eight((v >> 5) & 0x1F), five_to_eight((v >> 10) & 0x1F)};
}

bool colour_bits_ok(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

bool read_tga(std::span<const std::uint8_t> f, bitmap& out) {
  if (f.size() < header_size) return false;
  const unsigned id_length = f[0], map_type = f[1], type = f[2];
  const unsigned map_first = le16(f, 3), map_length = le16(f, 5), map_bits = f[7];
  const int width = int(le16(f, 12)), height = int(le16(f, 14));
  const unsigned bits = f[16], descriptor = f[17];
  // Types 9 to 11 are the run-length forms of 1 to 3. Type 0 and types 4 to 8 give a kind outside
  // 1 to 3 and are rejected.
  const bool rle = type >= 9;
  const unsigned kind = rle ? type - 8 : type;  // 1 colour-mapped, 2 true colour, 3 gray
  if (kind < 1 || kind > 3 || map_type > 1) return false;
  if (kind == 1   ? (map_type != 1 || (bits != 8 && bits != 16))
      : kind == 2 ? !colour_bits_ok(bits)
                  : (bits != 8 && bits != 16))
    return false;

  std::size_t pos = header_size + id_length;
  std::vector<bgr> palette;
  // A colour map is read and checked even for true-colour and gray images, where to_bgr never uses
  // it.
  if (map_type == 1) {
    if (!colour_bits_ok(map_bits)) return false;
    const std::size_t entry = (map_bits + 7) / 8;
    // pos can already lie past the end when id_length is large, so it is checked before the
    // subtraction.
    if (pos > f.size() || f.size() - pos < entry * map_length) return false;
    for (unsigned i = 0; i < map_length; ++i) palette.push_back(colour(f.data() + pos + i * entry, map_bits));
    pos += entry * map_length;
  }

  // Every pixel costs its bytes, or a run of up to 128 costs a header and one pixel.
  const std::size_t pixel_bytes = (bits + 7) / 8;
  // Caps the pixel count by what the remaining bytes could describe, before anything is allocated.
  // With 400 bytes and 3-byte pixels, that is 133 plain pixels or 400 / 4 * 128 = 12800 run-length
  // ones.
  const std::uint64_t left = pos <= f.size() ? f.size() - pos : 0;
  const std::uint64_t most = rle ? left / (1 + pixel_bytes) * 128 : left / pixel_bytes;
  if (std::uint64_t(width) * std::uint64_t(height) > most) return false;
  bitmap image;
  if (!make_bitmap(image, width, height)) return false;
  auto to_bgr = [&](const std::uint8_t* p, bgr& c) {
    if (kind == 2) {
      c = colour(p, bits);
    } else if (kind == 3) {
      c = {p[0], p[0], p[0]};
    } else {
      const unsigned index = bits == 8 ? p[0] : le16({p, 2}, 0);
      // Indices count from map_first, and the subtraction runs only once index >= map_first.
      if (index < map_first || index - map_first >= palette.size()) return false;
      c = palette[index - map_first];
    }
    return true;
  };

  const bool top_origin = descriptor & 0x20, right_to_left = descriptor & 0x10;
  const std::uint64_t total = std::uint64_t(width) * std::uint64_t(height);
  std::uint64_t n = 0;  // pixels placed, in file order
  auto place = [&](const bgr& c) {
    // n walks the pixels in file order. A bottom-left origin flips the row and a right-to-left
    // origin flips the column, with y counted from the top.
    const int file_row = int(n / std::uint64_t(width)), file_col = int(n % std::uint64_t(width));
    const int y = top_origin ? file_row : height - 1 - file_row;
    const int x = right_to_left ? width - 1 - file_col : file_col;
    std::uint8_t* p = image.top_row(y) + std::size_t(x) * 3;
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
    ++n;
  };
  bgr c{};
  while (n < total) {
    std::uint64_t count = 1;
    bool repeat = false;
    if (rle) {
      if (pos >= f.size()) return false;
      // A packet head gives 1 to 128 pixels in its low 7 bits, and its top bit asks for one pixel
      // repeated.
      count = (f[pos] & 0x7F) + 1;
      repeat = f[pos] & 0x80;
      ++pos;
      // A run may not go past the last pixel of the image.
      if (count > total - n) return false;
    }
    if (repeat) {
      // After ++pos, pos is at most f.size(), so this subtraction cannot wrap.
      if (f.size() - pos < pixel_bytes || !to_bgr(f.data() + pos, c)) return false;
      pos += pixel_bytes;
      for (std::uint64_t i = 0; i < count; ++i) place(c);
    } else {
      for (std::uint64_t i = 0; i < count; ++i) {
        if (pos > f.size() || f.size() - pos < pixel_bytes || !to_bgr(f.data() + pos, c)) return false;
        pos += pixel_bytes;
        place(c);
      }
    }
  }
  out = std::move(image);
  return true;
}

std::vector<std::uint8_t> write_tga(const bitmap& image) {
  std::vector<std::uint8_t> f(header_size, 0);
  f[2] = 2;  // uncompressed true colour
  // Width and height are written little-endian, low byte first.
  f[12] = std::uint8_t(image.width);
  f[13] = std::uint8_t(image.width >> 8);
  f[14] = std::uint8_t(image.height);
  f[15] = std::uint8_t(image.height >> 8);
  f[16] = 24;
  f[17] = 0;  // bottom-left origin: rows go bottom-up as in the bitmap
  const std::size_t row = std::size_t(image.width) * 3;
  f.reserve(header_size + row * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* r = image.rows.data() + std::size_t(y) * image.stride();
    // Bitmap rows already hold blue, green, red from the bottom up, which is the layout that type
    // 2 with 24 bits and descriptor 0 describes. So each row is copied whole.
    f.insert(f.end(), r, r + row);
  }
  return f;
}

}  // namespace plavex::kit
