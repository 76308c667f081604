// The PNG reader: a PNG stream in memory decoded to a bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "platform/bitmap.h"

namespace plavex {

// Decodes the stream into `image`: 16-bit samples keep their high byte,
// palettes and low bit depths are expanded, gray stays gray (one byte per
// pixel), alpha and transparency are dropped. False on any failure, with
// `image` left as it was: a damaged or truncated stream, or an image larger
// than kMaxImagePixels. Running out of memory is no failure of the stream:
// it raises std::bad_alloc, `image` left as it was.
bool read_png(std::span<const uint8_t> data, Bitmap& image);

// What read_png takes at its height for the stream, its bitmap included,
// counted as RGB; 0 when the header does not read or claims an image above
// the limit (such a stream does not decode). Raises std::bad_alloc when
// memory runs out.
uint64_t png_decode_peak(std::span<const uint8_t> data);

// Width and height from the stream's header, without decoding the image.
// Raises std::bad_alloc when memory runs out.
bool probe_png_size(std::span<const uint8_t> data, int& width, int& height);

}  // namespace plavex
