// JPEG 2000 decoding of hostile bytes. Input: one byte choosing the format
// (even: JP2 file, odd: bare code stream), then the data.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "codec/jpeg2000_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto format = data[0] % 2 ? plavex::jpeg2000::stream_format::codestream : plavex::jpeg2000::stream_format::jp2;
  // The library's own bounds.
  const std::span input(data + 1, size - 1);
  plavex::jpeg2000::decoded_image image;
  plavex::jpeg2000::decode_work work;
  try {
    if (plavex::jpeg2000::decode(input, format, image, {}, &work)) {
      const std::size_t pixels = std::size_t(image.width) * image.height;
      if (pixels == 0 || (image.channels != 1 && image.channels != 3) ||
          image.pixels.size() != pixels * image.channels || work.tiles == 0)
        __builtin_trap();
      // Whatever decodes was counted for, its pixels above all.
      if (plavex::jpeg2000::decode_peak(input, format) < image.pixels.size()) __builtin_trap();
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out (the fuzzer's limit): no fault of the stream's.
  }
  return 0;
}
