// The image of a TIFF file whose first directory holds fax-coded bi-level
// strips (TIFF compression 2, 3 or 4): what decoding it needs, read from
// the file's own bytes with every offset and count checked against them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/fax/decoder.h"

namespace plavex::fax {

// "II*\0" or "MM\0*".
bool has_tiff_signature(std::span<const std::uint8_t> data);

// Where a directory entry's values lie in the file.
struct tiff_values {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint64_t offset = 0;
};

struct tiff_fax_image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  coding how = coding::group4;
  bool lsb_first = false;     // fill order 2
  bool min_is_black = false;  // photometric interpretation 1: coded black is white
  std::uint32_t rows_per_strip = 0;
  std::uint32_t strips = 0;
  bool big_endian = false;
  tiff_values strip_offsets;
  tiff_values strip_byte_counts;
};

// The first image of `file`; nothing when it is not one bit per pixel of
// one sample, fax coded in strips, with a gray photometric interpretation,
// or when its directory does not fit in the file.
std::optional<tiff_fax_image> read_tiff_fax_image(std::span<const std::uint8_t> file);

// The bytes of strip `index` (below image.strips); nothing when they do
// not lie wholly in the file.
std::optional<std::span<const std::uint8_t>> tiff_strip(std::span<const std::uint8_t> file,
                                                        const tiff_fax_image& image, std::uint32_t index);

}  // namespace plavex::fax
