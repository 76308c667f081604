// Compressed record data to bitmaps, through the codec bridge and the
// platform's image readers.
#pragma once

#include <cstdint>
#include <span>

#include "platform/bitmap.h"

namespace plavex {

// A WSQ stream decoded to a gray image; the empty image when it does not
// decode.
Bitmap wsq_image(std::span<const uint8_t> data);

// A JP2 stream (gray or RGB); the empty image when it does not decode.
Bitmap jpeg2000_image(std::span<const uint8_t> data);

// Three planes of width x height bytes (red, green, blue) as an RGB image,
// or as a gray one when the three planes are equal.
Bitmap planar_rgb_image(const uint8_t* planes, int width, int height);

// JPEG and PNG streams; false, with `image` untouched, when the reader
// cannot load the data or runs out of memory.
bool read_jpeg_image(std::span<const uint8_t> data, Bitmap& image);
bool read_png_image(std::span<const uint8_t> data, Bitmap& image);

}  // namespace plavex
