// Fuzzes the WSQ decoder with the library's own limit of decoded images;
// small streams that decode are decoded again with the portable kernels,
// which must give the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codec/wsq/wsq.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plavex::wsq::decode_options options;
  options.report_errors = false;
  plavex::wsq::decoded_image image;
  const std::span<const std::uint8_t> stream(data, size);
  if (plavex::wsq::wsq_decode_mem(image, stream, options) != plavex::wsq::status_ok) return 0;
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) std::abort();
  if (image.pixels.size() <= (std::size_t{1} << 16)) {
    options.portable_kernels = true;
    plavex::wsq::decoded_image again;
    if (plavex::wsq::wsq_decode_mem(again, stream, options) != plavex::wsq::status_ok) std::abort();
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      if (image.pixels[i] != again.pixels[i]) std::abort();
  }
  return 0;
}
