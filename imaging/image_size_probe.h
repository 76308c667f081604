// The width and height a binary insert writes, read from the image itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace plavex {

// Reads width and height from `data` by its compression text (a label such
// as "WSQ20" or a code's decimal text such as "1"): the WSQ frame header, a
// JPEG 2000 decode (or its headers, when the decode would not fit within the
// transaction's decoded-image budget), or the JPEG and PNG headers. Data
// without compression ("NONE", "0") keeps the caller's values, and so does a
// JPEG or PNG stream that cannot be read. False, after reporting "Error:
// grayscale compression algorithm is unknown", for any other text; width and
// height are unchanged.
// Running out of memory raises std::bad_alloc with width and height unchanged.
bool ProbeBinaryImageSize(std::string_view compression, std::span<const uint8_t> data, int32_t& width,
                          int32_t& height);

}  // namespace plavex
