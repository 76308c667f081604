// The JPEG reader: a JPEG stream in memory decoded to a bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bitmap.h"

namespace plavex {

// Decodes the stream into `image`: gray streams give a gray bitmap, YCbCr,
// RGB, CMYK and YCCK streams an RGB one. False on any failure, with `image`
// left as it was: a damaged or unsupported stream (lossless JPEG among
// them), or an image larger than kMaxImagePixels. libjpeg's own memory is
// held to what the header says the image needs (the coefficients of a
// stream of more than one scan) and kDecoderAllowance. Warnings about
// damaged data are not failures. Running out of memory is no failure of the
// stream: it raises std::bad_alloc, `image` left as it was.
bool read_jpeg(std::span<const uint8_t> data, Bitmap& image);

// What read_jpeg takes at its height for the stream, its bitmap included:
// the bitmap, the coefficients of a stream of more than one scan (2 bytes a
// sample of every component) and kDecoderAllowance. 0 when the header does
// not read or claims an image above the limit (such a stream does not
// decode). Raises std::bad_alloc when memory runs out.
uint64_t jpeg_decode_peak(std::span<const uint8_t> data);

// Width and height from the stream's header, without decoding the image.
// Raises std::bad_alloc when memory runs out.
bool probe_jpeg_size(std::span<const uint8_t> data, int& width, int& height);

// `count` CMYK pixels (4 bytes each) as RGB (3 bytes each). CMYK as Adobe
// applications write it (`inverted`: the stream has an Adobe marker) holds
// inverted values, 0 for full ink; other writers store plain ink amounts.
void cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, size_t count, bool inverted);

}  // namespace plavex
