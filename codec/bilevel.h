// Bi-level images: packed one-bit-per-pixel data and Group 4 fax data
// expanded to gray (0 black, 255 white), and the reverse direction.
//
// The functions keep library-wide state: the polarity settings and one set
// of result buffers per family. A returned pointer belongs to the bridge and
// stays valid until the next call of the same family:
//   Type-6 family: unpack_type6_bits, decode_type6_g4
//   Type-8 family: unpack_type8_bits, decode_type8_g4
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plavex {

// `data` points to `len` bytes that are only read; a len below 1 is no data.
// Running out of memory is never a null or 0 result: every function raises
// std::bad_alloc then (after its "Error: malloc ..." line on stderr), its
// result buffer released.

// Polarity 1: a set bit is black (0); polarity 0: a set bit is white (255).
struct bilevel_bridge_state {
  bool initialized = false;
  std::int32_t type6_unpack_polarity = 1;
  std::int32_t type6_g4_polarity = 1;
  std::int32_t type8_unpack_polarity = 0;
  std::int32_t type8_pack_polarity = 0;
  std::int32_t type8_g4_polarity = 1;

  std::vector<std::uint8_t> type6_output_image_padded;  // rows of the width rounded up to 8
  std::vector<std::uint8_t> type6_output_image;         // rows of the width
  std::vector<std::uint8_t> type8_output_image;         // rows of the width

  // The last pack or encode call.
  std::int32_t last_width = 0;
  std::int32_t last_height = 0;
  std::int32_t last_output_size = 0;
};

bilevel_bridge_state& bilevel_state();

// Sets the polarity defaults once; every working function runs it first.
void init_bilevel_state();

// type8_unpack_polarity = a, type8_pack_polarity = b, type8_g4_polarity = d;
// c is not used.
void set_bilevel_polarity(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

// Raw Type-5 and Type-6 data: height rows of ceil(width / 8) bytes. Returns
// height rows of the width rounded up to 8 pixels (row y at y * that width);
// pixels past the end of short data are black. Null for a width or height
// below 1 or an image above the limit of decoded images.
const std::uint8_t* unpack_type6_bits(const unsigned char* data, std::int32_t len, std::int32_t width,
                                      std::int32_t height);

// Raw Type-8 data laid out as above. Returns height rows of width pixels.
const std::uint8_t* unpack_type8_bits(const unsigned char* data, std::int32_t len, std::int32_t width,
                                      std::int32_t height);

// Group 4 data (see group4::decode) to height rows of width pixels, or null
// when the data does not decode to exactly that image.
const std::uint8_t* decode_type8_g4(const unsigned char* data, std::int32_t len, std::int32_t width,
                                    std::int32_t height);
const std::uint8_t* decode_type6_g4(const unsigned char* data, std::int32_t len, std::int32_t width,
                                    std::int32_t height);

// Packs width x height gray pixels into rows of ceil(width / 8) bytes, a
// pixel above 128 giving a set bit, every byte inverted under
// type8_pack_polarity 1. Returns 1, or 0 when the pixels do not cover the
// image (out is then empty).
int pack_type8_bits(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                    std::vector<std::uint8_t>& out);

// Packs as above under type8_g4_polarity (1, the default, makes black a set
// bit) and Group 4 encodes the result into out. Returns 1 or 0.
int encode_type8_g4(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                    std::vector<std::uint8_t>& out);

// Width, height and byte count of the last pack or encode call (0 before
// any; the byte count is 0 after a failed one).
std::int32_t get_type8_width();
std::int32_t get_type8_height();
std::int32_t get_type8_output_size();

}  // namespace plavex
