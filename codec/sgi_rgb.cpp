// SGI image files (.rgb, .bw): 1 to 4 channels of 8 or 16 bits, stored
// verbatim or run-length coded, channel after channel, rows bottom-up.
#include <vector>

#include "codec/image_kit.h"

namespace plavex::kit {
namespace {

// The header always takes the first 512 bytes, and read_sgi rejects shorter files before any other
// read. The run-length row tables or the verbatim samples start right after it.
constexpr std::size_t header_size = 512;
constexpr unsigned magic = 474;

// These big-endian reads check no bounds of their own, so every caller first makes sure that at +
// 1 (or at + 3) lies inside f.
unsigned be16(std::span<const std::uint8_t> f, std::size_t at) { return (unsigned(f[at]) << 8) | f[at + 1]; }
std::uint32_t be32(std::span<const std::uint8_t> f, std::size_t at) {
  return (std::uint32_t(f[at]) << 24) | (std::uint32_t(f[at + 1]) << 16) | (std::uint32_t(f[at + 2]) << 8) | f[at + 3];
}

// One coded row: a count byte (or 16-bit item) whose top bit says "copy the
// next count items", otherwise "repeat the next item count times"; 0 ends.
bool expand_row(std::span<const std::uint8_t> f, std::uint64_t start, std::uint64_t length, unsigned bpc,
                std::vector<unsigned>& row) {
  // Written as length > size - start rather than start + length > size, so huge table values
  // cannot wrap around and pass the check.
  if (start > f.size() || length > f.size() - start) return false;
  const std::span<const std::uint8_t> in = f.subspan(start, length);
  std::size_t pos = 0, x = 0;
  auto item = [&](unsigned& v) {
    // Each item is checked against the bytes left in this row's slice, so a row whose codes run
    // out fails instead of reading into the bytes that follow it.
    if (in.size() - pos < bpc) return false;
    v = bpc == 1 ? in[pos] : be16(in, pos);
    pos += bpc;
    return true;
  };
  for (;;) {
    unsigned head = 0, v = 0;
    if (!item(head)) return false;
    // Only the low 7 bits count, even for a 16-bit head. Head 0x83 copies the next 3 items, and
    // head 0x05 repeats the next item 5 times.
    const std::size_t count = head & 0x7F;
    if (count == 0) break;
    // x never exceeds row.size(), so this subtraction cannot wrap, and a run longer than the room
    // left fails.
    if (count > row.size() - x) return false;
    if (head & 0x80) {
      for (std::size_t i = 0; i < count; ++i) {
        if (!item(v)) return false;
        row[x++] = v;
      }
    } else {
      if (!item(v)) return false;
      for (std::size_t i = 0; i < count; ++i) row[x++] = v;
    }
  }
  // The end code must arrive exactly when the row is full, so a short row fails as well.
  return x == row.size();
}

}  // namespace

bool read_sgi(std::span<const std::uint8_t> f, bitmap& out) {
  if (f.size() < header_size || be16(f, 0) != magic) return false;
  const unsigned storage = f[2], bpc = f[3], dimension = be16(f, 4);
  const int width = int(be16(f, 6));
  int height = int(be16(f, 8)), channels = int(be16(f, 10));
  // Storage 0 is verbatim and storage 1 is run-length coded. The 32-bit field at offset 104 must
  // be zero.
  if (storage > 1 || (bpc != 1 && bpc != 2) || dimension < 1 || dimension > 3 || be32(f, 104) != 0) return false;
  // Dimension 1 holds one row of one channel and dimension 2 holds one channel of height rows.
  // Only dimension 3 uses the stored channel count.
  if (dimension == 1) height = channels = 1;
  if (dimension == 2) channels = 1;
  if (channels < 1 || channels > 4) return false;
  // This counts the rows of every stored channel, including a fourth one that the loop below never
  // reads. With 2 channels, only the first is read, as gray.
  const std::uint64_t rows = std::uint64_t(height) * std::uint64_t(channels);
  // Run-length files carry two tables of 4-byte entries, starts then lengths, with one entry per
  // stored row. For example, 100 rows of 3 channels need 2400 bytes after the header.
  if (storage == 1 && f.size() - header_size < rows * 8) return false;
  // Every verbatim sample must be present, so the row reads below need no checks. For example,
  // width 10, 20 stored rows and 2-byte samples need 400 bytes.
  if (storage == 0 && f.size() - header_size < rows * std::uint64_t(width) * bpc) return false;
  bitmap image;
  if (!make_bitmap(image, width, height)) return false;
  const bool colour = channels >= 3;
  std::vector<unsigned> row(static_cast<std::size_t>(width));
  for (int c = 0; c < (colour ? 3 : 1); ++c)
    for (int y = 0; y < height; ++y) {
      // Rows are stored channel after channel, so row y of channel c is entry c * height + y in
      // both tables and in the verbatim data.
      const std::uint64_t index = std::uint64_t(c) * std::uint64_t(height) + std::uint64_t(y);
      if (storage == 1) {
        const std::uint64_t start = be32(f, header_size + index * 4);
        const std::uint64_t length = be32(f, header_size + rows * 4 + index * 4);
        if (!expand_row(f, start, length, bpc, row)) return false;
      } else {
        const std::size_t at = header_size + std::size_t(index) * std::size_t(width) * bpc;
        for (int x = 0; x < width; ++x)
          row[std::size_t(x)] = bpc == 1 ? f[at + std::size_t(x)] : be16(f, at + std::size_t(x) * 2);
      }
      // Stored rows go bottom-up, as do the bitmap's.
      std::uint8_t* dest = image.rows.data() + std::size_t(y) * image.stride();
      for (int x = 0; x < width; ++x) {
        // 16-bit samples keep only their high byte, so 0x1234 becomes 0x12.
        const std::uint8_t v = std::uint8_t(bpc == 1 ? row[std::size_t(x)] : row[std::size_t(x)] >> 8);
        if (colour) {
          dest[std::size_t(x) * 3 + std::size_t(2 - c)] = v;  // red, green, blue into B-G-R order
        } else {
          dest[std::size_t(x) * 3] = dest[std::size_t(x) * 3 + 1] = dest[std::size_t(x) * 3 + 2] = v;
        }
      }
    }
  // out is assigned only on success, so every failure leaves it untouched.
  out = std::move(image);
  return true;
}

std::vector<std::uint8_t> write_sgi(const bitmap& image) {
  std::vector<std::uint8_t> f(header_size, 0);
  auto put16 = [&](std::size_t at, unsigned v) {
    f[at] = std::uint8_t(v >> 8);
    f[at + 1] = std::uint8_t(v);
  };
  put16(0, magic);
  f[2] = 0;  // verbatim
  f[3] = 1;  // one byte per sample
  put16(4, 3);
  put16(6, unsigned(image.width));
  put16(8, unsigned(image.height));
  put16(10, 3);
  f[15] = 255;  // pixmax, big-endian 32-bit at 12
  const std::size_t w = std::size_t(image.width);
  f.reserve(header_size + 3 * w * std::size_t(image.height));
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* r = image.rows.data() + std::size_t(y) * image.stride();
      // Channel c takes byte 2 - c of each pixel. The planes therefore come out red, green, blue,
      // each with its rows in the bitmap's bottom-up order.
      for (std::size_t x = 0; x < w; ++x) f.push_back(r[x * 3 + std::size_t(2 - c)]);
    }
  return f;
}

}  // namespace plavex::kit
