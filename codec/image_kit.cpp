/*
 * Makes zero-filled 24-bit bitmaps and passes a file to the kit reader whose extension matches
 * exactly, so lower-case extensions find no reader.
 */
#include "codec/image_kit.h"

#include <new>

#include "platform/image_limits.h"

namespace plavex::kit {

bool make_bitmap(bitmap& out, int width, int height) {
  if (!within_image_limit(width, height)) return false;
  bitmap b;
  b.width = width;
  b.height = height;
  b.bits_per_pixel = 24;
  try {
    // Rows are padded: a width of 5 takes 16 bytes a row (15 rounded up to 4); a failed allocation
    // returns false like an out-of-range size, leaving out untouched.
    b.rows.assign(b.stride() * std::size_t(height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out = std::move(b);
  return true;
}

read_result read_image(std::string_view extension, std::span<const std::uint8_t> file, bitmap& out) {
  struct reader {
    std::string_view extension;
    bool (*read)(std::span<const std::uint8_t>, bitmap&);
  };
  static constexpr reader readers[] = {
      {"TGA", read_tga},
      {"RGB", read_sgi},
      {"GIF", read_gif},
  };
  for (const auto& r : readers)
    if (r.extension == extension) return r.read(file, out) ? read_result::ok : read_result::failed;
  // Kept apart from failed so callers can tell an extension with no reader from a file that does
  // not read.
  return read_result::unknown_format;
}

}  // namespace plavex::kit
