// Group 4 decoding of hostile bytes: bare T.6 streams and fax-coded TIFF
// files. Input: width (2 bytes, little-endian), height (2 bytes), then the
// data. Sizes span the 16-bit range of record headers; the decoder applies
// the library's limit of decoded images.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/bilevel.h"
#include "codec/group4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int width = data[0] | (data[1] << 8);
  const int height = data[2] | (data[3] << 8);
  const std::span<const std::uint8_t> stream(data + 4, size - 4);

  std::vector<std::uint8_t> packed = {0xA5};
  const auto status = plavex::group4::decode(stream, width, height, packed);
  // A failed decode leaves its output as it was.
  if (status != plavex::group4::status::ok && packed != std::vector<std::uint8_t>{0xA5}) __builtin_trap();
  if (status == plavex::group4::status::ok) {
    if (packed.size() != plavex::group4::row_bytes(width) * std::size_t(height)) __builtin_trap();
    // What decodes must encode, and the encoding must decode to the same rows.
    std::vector<std::uint8_t> again, back;
    if (plavex::group4::encode(packed, width, height, again) != plavex::group4::status::ok) __builtin_trap();
    if (plavex::group4::decode(again, width, height, back) != plavex::group4::status::ok) __builtin_trap();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t at = std::size_t(y) * plavex::group4::row_bytes(width) + x / 8;
        if (((packed[at] ^ back[at]) >> (7 - x % 8)) & 1) __builtin_trap();
      }
  }
  const std::uint8_t* gray = plavex::decode_type8_g4(stream.data(), int(stream.size()), width, height);
  if ((gray != nullptr) != (status == plavex::group4::status::ok)) __builtin_trap();
  return 0;
}
