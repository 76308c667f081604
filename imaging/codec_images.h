// Compressed record data to bitmaps, through the codec bridge and the
// platform's image readers.
#pragma once

#include <cstdint>
#include <span>

#include "platform/bitmap.h"

namespace plavex {

// Each decoder here raises std::bad_alloc when memory runs out: that is no
// failure of the data, and the record must not keep the empty image.

// A WSQ stream decoded to a gray image; the empty image when it does not
// decode.
Bitmap wsq_image(std::span<const uint8_t> data);

// A JP2 stream (gray or RGB); the empty image when it does not decode.
Bitmap jpeg2000_image(std::span<const uint8_t> data);

// Three planes of width x height bytes (red, green, blue) as an RGB image,
// or as a gray one when the three planes are equal.
Bitmap planar_rgb_image(const uint8_t* planes, int width, int height);

// What decoding each kind of stream to a bitmap takes at its height, the
// bitmap included, from the stream's header (platform/image_limits.h); 0
// when the header does not read or claims an image above the limit.
uint64_t wsq_image_peak(std::span<const uint8_t> data);
uint64_t jpeg2000_image_peak(std::span<const uint8_t> data);
uint64_t jpeg_image_peak(std::span<const uint8_t> data);
uint64_t png_image_peak(std::span<const uint8_t> data);

// JPEG and PNG streams; false, with `image` untouched, when the reader
// cannot load the data. A JPEG stream whose frame is lossless (SOF3) goes
// to the codec's lossless decoder, every other one to the JPEG reader; so
// does jpeg_image_peak.
bool read_jpeg_image(std::span<const uint8_t> data, Bitmap& image);
bool read_png_image(std::span<const uint8_t> data, Bitmap& image);

}  // namespace plavex
