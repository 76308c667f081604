// Fuzzes the lossless JPEG decoder: any stream decodes to a whole image or
// is refused, and one that decodes agrees with its frame header and with
// the peak counted before decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "codec/jpegl/jpegl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const std::optional<plavex::jpegl::frame_header> frame = plavex::jpegl::read_frame_header(stream);
  const std::uint64_t peak = plavex::jpegl::decode_peak(stream);
  plavex::jpegl::decoded_image image;
  if (!plavex::jpegl::decode(stream, image)) return 0;
  if (!frame || !frame->lossless || !plavex::jpegl::is_lossless_jpeg(stream)) std::abort();
  if (image.width != frame->width || image.height != frame->height) std::abort();
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels))
    std::abort();
  if (peak < image.pixels.size()) std::abort();
  return 0;
}
