// The JPEG and PNG readers on hostile bytes: the first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bitmap.h"
#include "platform/jpeg_reader.h"
#include "platform/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> image_bytes(data + 1, size - 1);
  plavex::Bitmap image;
  int width = 0, height = 0;
  const bool jpeg = data[0] & 1;
  const bool probed = jpeg ? plavex::probe_jpeg_size(image_bytes, width, height)
                           : plavex::probe_png_size(image_bytes, width, height);
  const bool decoded = jpeg ? plavex::read_jpeg(image_bytes, image) : plavex::read_png(image_bytes, image);
  // A decoded image has the size its header gives.
  if (decoded && probed && (image.width() != width || image.height() != height)) __builtin_trap();
  return 0;
}
