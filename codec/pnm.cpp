/*
 * Reads and writes binary Netpbm P4, P5 and P6 files through planar RGB. Each reader passes its
 * magic digit and a row-size function to read_into(), which parses the header with read_header()
 * and read_number(), checks that the raster is long enough, allocates three planes and lets a
 * per-format lambda fill them. The caller's outputs are assigned only after all of this succeeds.
 * Each writer checks its input with covers(), starts from file_header(), and then either
 * interleaves the planes (PPM) or writes the gray average (PGM, PBM).
 */
#include "codec/pnm.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/image_limits.h"

namespace plavex {
namespace {

// The comment line written into every file header.
constexpr std::string_view created_by = "# Created by Zolvane Dornick\n";
constexpr std::size_t max_number_length = 128;

// The run of characters up to the next blank or line feed, as a decimal
// number; `pos` moves past the one character that ends it.
std::optional<std::uint64_t> read_number(std::span<const std::uint8_t> d, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < d.size() && d[pos] != ' ' && d[pos] != '\n') {
    // Bounds the run, so a very long run is rejected before any digit is converted.
    if (pos - start >= max_number_length) return std::nullopt;
    ++pos;
  }
  // An empty run, or one that reaches the end with no separator after it, is not a number.
  if (pos == start || pos >= d.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = start; i < pos; ++i) {
    if (d[i] < '0' || d[i] > '9') return std::nullopt;
    value = value * 10 + (d[i] - '0');
    // Checked after each digit, so any value above kMaxImagePixels fails as soon as it passes that
    // limit.
    if (value > kMaxImagePixels) return std::nullopt;
  }
  // Exactly one separator is skipped, because the raster may begin with a byte equal to a blank or
  // a line feed.
  ++pos;
  return value;
}

struct header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> raster;  // from the raster's first byte to the end of the data
};

std::optional<header> read_header(std::span<const std::uint8_t> d, char digit) {
  if (d.size() <= 2 || d[0] != 'P' || d[1] != digit) return std::nullopt;
  std::size_t pos = 2;
  // Comments and separators before the numbers; the first number starts
  // with a digit from 1 to 9.
  while (pos < d.size()) {
    // The comment runs up to the line feed, which the next pass skips.
    if (d[pos] == '#') {
      while (pos < d.size() && d[pos] != '\n') ++pos;
    } else if (d[pos] >= '1' && d[pos] <= '9') {
      break;
    } else {
      // Any other byte, not only blanks, is skipped here.
      ++pos;
    }
  }
  const auto width = read_number(d, pos);
  if (!width) return std::nullopt;
  const auto height = read_number(d, pos);
  if (!height) return std::nullopt;
  // P4 carries no maximum value.
  if (digit != '4') {
    // Samples are read as single bytes, which only a maximum up to 255 gives.
    const auto maximum = read_number(d, pos);
    if (!maximum || *maximum < 1 || *maximum > 255) return std::nullopt;
  }
  // The limit is checked before the values are narrowed to 32 bits.
  if (!within_image_limit(std::int64_t(*width), std::int64_t(*height))) return std::nullopt;
  return header{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height), d.subspan(pos)};
}

template <class Fill>
int read_into(std::span<const std::uint8_t> data, char digit, std::size_t bytes_per_row_of_width(std::uint32_t),
              std::vector<std::uint8_t>& planes, int& width, int& height, Fill fill) {
  const auto h = read_header(data, digit);
  if (!h) return -1;
  // For example, P4 with width 10 and height 2 needs 2 bytes a row, so 4 bytes.
  const std::size_t needed = bytes_per_row_of_width(h->width) * h->height;
  if (h->raster.size() < needed) return -1;
  const std::size_t plane = std::size_t(h->width) * h->height;
  // Three zeroed planes of width x height bytes each: red, green, then blue.
  std::vector<std::uint8_t> out(plane * 3);
  fill(*h, out.data(), out.data() + plane, out.data() + 2 * plane);
  // Outputs are assigned only here, after every check has passed.
  planes = std::move(out);
  width = static_cast<int>(h->width);
  height = static_cast<int>(h->height);
  return 1;
}

// PBM rows are padded to whole bytes: width 10 takes 2.
std::size_t pbm_row(std::uint32_t w) { return (std::size_t(w) + 7) / 8; }
std::size_t pgm_row(std::uint32_t w) { return w; }
std::size_t ppm_row(std::uint32_t w) { return std::size_t(w) * 3; }

bool covers(std::span<const std::uint8_t> planes, int width, int height) {
  if (!within_image_limit(width, height)) return false;
  // Three full planes must be present.
  return planes.size() >= std::uint64_t(width) * std::uint64_t(height) * 3;
}

std::vector<std::uint8_t> file_header(char digit, int width, int height) {
  std::string text = std::string("P") + digit + "\n" + std::string(created_by) + std::to_string(width) + " " +
                     std::to_string(height) + "\n";
  // PBM carries no maximum value.
  if (digit != '4') text += "255\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::uint8_t gray(std::span<const std::uint8_t> planes, std::size_t plane, std::size_t i) {
  // Integer average, rounded down: 255, 255 and 254 give 254.
  return static_cast<std::uint8_t>((planes[i] + planes[plane + i] + planes[2 * plane + i]) / 3);
}

}  // namespace

int read_pbm(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, int& width, int& height) {
  return read_into(data, '4', pbm_row, planes, width, height,
                   [](const header& h, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
                     const std::size_t stride = pbm_row(h.width);
                     for (std::size_t y = 0; y < h.height; ++y)
                       for (std::size_t x = 0; x < h.width; ++x) {
                         // Bit 7 of each byte is the leftmost pixel; each row starts at a whole
                         // byte, so its padding bits are never read.
                         const bool set = (h.raster[y * stride + x / 8] >> (7 - x % 8)) & 1;
                         const std::size_t i = y * h.width + x;
                         r[i] = g[i] = b[i] = set ? 0 : 255;
                       }
                   });
}

int read_pgm(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, int& width, int& height) {
  return read_into(data, '5', pgm_row, planes, width, height,
                   [](const header& h, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
                     const std::size_t n = std::size_t(h.width) * h.height;
                     // The gray byte is copied as it is, whatever maximum the header gave.
                     for (std::size_t i = 0; i < n; ++i) r[i] = g[i] = b[i] = h.raster[i];
                   });
}

int read_ppm(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, int& width, int& height) {
  return read_into(data, '6', ppm_row, planes, width, height,
                   [](const header& h, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
                     const std::size_t n = std::size_t(h.width) * h.height;
                     for (std::size_t i = 0; i < n; ++i) {
                       r[i] = h.raster[3 * i];
                       g[i] = h.raster[3 * i + 1];
                       b[i] = h.raster[3 * i + 2];
                     }
                   });
}

int write_pbm(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out) {
  if (!covers(planes, width, height)) return -1;
  std::vector<std::uint8_t> file = file_header('4', width, height);
  const std::size_t stride = pbm_row(std::uint32_t(width)), start = file.size();
  const std::size_t plane = std::size_t(width) * std::size_t(height);
  // The zero fill keeps the padding bits clear, so only black pixels need a bit set.
  file.resize(start + stride * std::size_t(height), 0);
  for (std::size_t y = 0; y < std::size_t(height); ++y)
    for (std::size_t x = 0; x < std::size_t(width); ++x)
      if (gray(planes, plane, y * std::size_t(width) + x) < 128)
        file[start + y * stride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
  out = std::move(file);
  return 1;
}

int write_pgm(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out) {
  if (!covers(planes, width, height)) return -1;
  std::vector<std::uint8_t> file = file_header('5', width, height);
  const std::size_t plane = std::size_t(width) * std::size_t(height);
  file.reserve(file.size() + plane);
  for (std::size_t i = 0; i < plane; ++i) file.push_back(gray(planes, plane, i));
  out = std::move(file);
  return 1;
}

int write_ppm(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out) {
  if (!covers(planes, width, height)) return -1;
  std::vector<std::uint8_t> file = file_header('6', width, height);
  const std::size_t plane = std::size_t(width) * std::size_t(height);
  file.reserve(file.size() + plane * 3);
  for (std::size_t i = 0; i < plane; ++i) {
    // Planar data is interleaved back into R, G, B triples.
    file.push_back(planes[i]);
    file.push_back(planes[plane + i]);
    file.push_back(planes[2 * plane + i]);
  }
  out = std::move(file);
  return 1;
}

}  // namespace plavex
