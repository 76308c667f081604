// The JPEG reader: a JPEG stream in memory decoded to a bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "platform/bitmap.h"

namespace plavex {

// Decodes the stream into `image`: gray streams give a gray bitmap, YCbCr,
// RGB, CMYK and YCCK streams an RGB one. False on any failure, with `image`
// left as it was: a damaged or unsupported stream (lossless JPEG among
// them), or an image larger than kMaxImagePixels. Warnings about damaged
// data are not failures.
bool read_jpeg(std::span<const uint8_t> data, Bitmap& image);

// Width and height from the stream's header, without decoding the image.
bool probe_jpeg_size(std::span<const uint8_t> data, int& width, int& height);

}  // namespace plavex
