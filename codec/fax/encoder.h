// Group 4 (ITU-T T.6) coding of packed rows: one bit per pixel, the most
// significant bit first, a set bit black, each row padded to a whole byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plavex::fax {

// The T.6 stream of `height` rows of `width` pixels (padding bits ignored),
// ended by its end-of-block code and 0 bits to a whole byte. `rows` holds at
// least height * ceil(width / 8) bytes. Throws std::bad_alloc.
std::vector<std::uint8_t> encode_group4(std::span<const std::uint8_t> rows, std::uint32_t width,
                                        std::uint32_t height);

}  // namespace plavex::fax
