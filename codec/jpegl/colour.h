// Sample levels and colour models of decoded lossless JPEG images.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plavex::jpegl {

// A sample of `precision` bits as an 8-bit level, as the JPEG 2000 decoder
// makes it: the high 8 bits of a wider sample, a narrower one scaled to
// 0..255.
std::uint8_t to_8_bits(std::uint32_t sample, int precision);

// Turns `count` pixels of Y, Cb and Cr into red, green and blue in place,
// with libjpeg's fixed-point arithmetic, so that these pixels match what the
// lossy JPEG reader makes of the same YCbCr samples.
void ycbcr_to_rgb(std::uint8_t* pixels, std::size_t count);

}  // namespace plavex::jpegl
