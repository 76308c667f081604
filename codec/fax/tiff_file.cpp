#include "codec/fax/tiff_file.h"

#include <algorithm>

namespace plavex::fax {
namespace {

// The fields the image needs: their tags, and their values when the file
// leaves them out.
enum field : std::size_t {
  image_width,
  image_length,
  bits_per_sample,
  compression,
  photometric,
  fill_order,
  strip_offsets,
  samples_per_pixel,
  rows_per_strip,
  strip_byte_counts,
  t4_options,
  tile_width,
  field_count,
};

struct field_rule {
  std::uint16_t tag;
  bool required;
  std::uint32_t absent;
};

constexpr field_rule field_rules[field_count] = {
    {256, true, 0},            // ImageWidth
    {257, true, 0},            // ImageLength
    {258, false, 1},           // BitsPerSample
    {259, false, 1},           // Compression: none
    {262, false, 0},           // PhotometricInterpretation: min-is-white
    {266, false, 1},           // FillOrder: the most significant bit first
    {273, true, 0},            // StripOffsets
    {277, false, 1},           // SamplesPerPixel
    {278, false, 0xFFFFFFFF},  // RowsPerStrip: all in one strip
    {279, true, 0},            // StripByteCounts
    {292, false, 0},           // T4Options: one-dimensional rows
    {322, false, 0},           // TileWidth: the image is not tiled
};

// The value types these fields may have: unsigned bytes, shorts and longs.
constexpr std::uint16_t type_byte = 1, type_short = 3, type_long = 4;

std::uint64_t type_size(std::uint16_t type) {
  switch (type) {
    case type_byte: return 1;
    case type_short: return 2;
    case type_long: return 4;
    default: return 0;
  }
}

class tiff_bytes {
 public:
  tiff_bytes(std::span<const std::uint8_t> file, bool big_endian) : file_(file), big_endian_(big_endian) {}

  bool fits(std::uint64_t at, std::uint64_t size) const { return at <= file_.size() && size <= file_.size() - at; }

  // Callers check that the bytes fit first.
  std::uint16_t u16(std::uint64_t at) const {
    const std::uint16_t a = file_[at], b = file_[at + 1];
    return static_cast<std::uint16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a);
  }
  std::uint32_t u32(std::uint64_t at) const {
    const std::uint32_t a = u16(at), b = u16(at + 2);
    return big_endian_ ? (a << 16) | b : (b << 16) | a;
  }

  // Value i of unsigned integers that fit.
  std::uint32_t value(const tiff_values& v, std::uint32_t i) const {
    switch (v.type) {
      case type_byte: return file_[v.offset + i];
      case type_short: return u16(v.offset + 2 * std::uint64_t{i});
      default: return u32(v.offset + 4 * std::uint64_t{i});
    }
  }

 private:
  std::span<const std::uint8_t> file_;
  bool big_endian_;
};

}  // namespace

bool has_tiff_signature(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return false;
  return (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42);
}

std::optional<tiff_fax_image> read_tiff_fax_image(std::span<const std::uint8_t> file) {
  if (!has_tiff_signature(file) || file.size() < 8) return std::nullopt;
  tiff_fax_image image;
  image.big_endian = file[0] == 'M';
  const tiff_bytes bytes(file, image.big_endian);

  // The first directory: a count, then entries of 12 bytes (tag, type,
  // count, and the values themselves when they fit in 4 bytes, else where
  // they are).
  const std::uint64_t directory = bytes.u32(4);
  if (!bytes.fits(directory, 2)) return std::nullopt;
  const std::uint16_t entries = bytes.u16(directory);
  if (!bytes.fits(directory + 2, 12 * std::uint64_t{entries})) return std::nullopt;

  tiff_values found[field_count];
  bool present[field_count] = {};
  for (std::uint16_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + 2 + 12 * std::uint64_t{i};
    const std::uint16_t tag = bytes.u16(entry);
    const auto* rule = std::find_if(std::begin(field_rules), std::end(field_rules),
                                    [&](const field_rule& r) { return r.tag == tag; });
    const auto f = static_cast<std::size_t>(rule - std::begin(field_rules));
    if (f == field_count || present[f]) continue;  // the first of a repeated tag counts
    tiff_values v{bytes.u16(entry + 2), bytes.u32(entry + 4), 0};
    const std::uint64_t size = type_size(v.type) * v.count;
    v.offset = size <= 4 ? entry + 8 : bytes.u32(entry + 8);
    if (size == 0 || !bytes.fits(v.offset, size)) return std::nullopt;
    found[f] = v;
    present[f] = true;
  }

  std::uint32_t value[field_count];
  for (std::size_t f = 0; f < field_count; ++f) {
    if (!present[f] && field_rules[f].required) return std::nullopt;
    value[f] = present[f] ? bytes.value(found[f], 0) : field_rules[f].absent;
  }
  image.width = value[image_width];
  image.height = value[image_length];
  if (image.width == 0 || image.height == 0 || value[bits_per_sample] != 1 || value[samples_per_pixel] != 1 ||
      present[tile_width])
    return std::nullopt;

  switch (value[compression]) {
    case 2: image.how = coding::modified_huffman; break;
    case 3: image.how = value[t4_options] & 1 ? coding::group3_2d : coding::group3_1d; break;
    case 4: image.how = coding::group4; break;
    default: return std::nullopt;
  }
  switch (value[photometric]) {
    case 0: image.min_is_black = false; break;
    case 1: image.min_is_black = true; break;
    default: return std::nullopt;
  }
  switch (value[fill_order]) {
    case 1: image.lsb_first = false; break;
    case 2: image.lsb_first = true; break;
    default: return std::nullopt;
  }

  image.rows_per_strip = std::clamp<std::uint32_t>(value[rows_per_strip], 1, image.height);
  image.strips = (image.height - 1) / image.rows_per_strip + 1;
  image.strip_offsets = found[strip_offsets];
  image.strip_byte_counts = found[strip_byte_counts];
  // Extra entries are left unused, as readers do; missing ones are missing strips.
  for (const tiff_values* v : {&image.strip_offsets, &image.strip_byte_counts})
    if (v->type == type_byte || v->count < image.strips) return std::nullopt;
  return image;
}

std::optional<std::span<const std::uint8_t>> tiff_strip(std::span<const std::uint8_t> file,
                                                        const tiff_fax_image& image, std::uint32_t index) {
  const tiff_bytes bytes(file, image.big_endian);
  const std::uint64_t offset = bytes.value(image.strip_offsets, index);
  const std::uint64_t size = bytes.value(image.strip_byte_counts, index);
  if (!bytes.fits(offset, size)) return std::nullopt;
  return file.subspan(offset, size);
}

}  // namespace plavex::fax
