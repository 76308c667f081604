// JPEG 2000 decoding of hostile bytes. Input: one byte choosing the format
// (even: JP2 file, odd: bare code stream), then the data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/jpeg2000_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto format = data[0] % 2 ? plavex::jpeg2000::stream_format::codestream : plavex::jpeg2000::stream_format::jp2;
  // The library's own bounds.
  plavex::jpeg2000::planar_image image;
  if (plavex::jpeg2000::decode(std::span(data + 1, size - 1), format, image)) {
    const std::size_t plane = std::size_t(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || image.planes.size() != plane * 3) __builtin_trap();
  }
  return 0;
}
