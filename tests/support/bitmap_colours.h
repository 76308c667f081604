// A bitmap's colours, whatever its pixel format, to compare whole images.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace plavex::test {

// Every pixel as r, g, b bytes, rows top to bottom.
inline std::vector<uint8_t> rgb_of(const Bitmap& bitmap) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height()) * 3);
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x) {
      const Rgb c = bitmap.pixel(x, y);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  return rgb;
}

}  // namespace plavex::test
