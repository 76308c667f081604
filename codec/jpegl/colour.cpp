/*
 * Turns decoded lossless JPEG samples into 8-bit levels, and YCbCr pixels into RGB. ycbcr_to_rgb
 * reads the red, green and blue offsets of each Cb and Cr from tables built at compile time with
 * 16 fraction bits, so a pixel costs only additions, one shift and clamps.
 */
#include "codec/jpegl/colour.h"

#include <algorithm>
#include <array>

namespace plavex::jpegl {

namespace {

// libjpeg's tables: 16 fraction bits, each product rounded as it does.
constexpr int kFractionBits = 16;
constexpr std::int32_t kHalf = std::int32_t{1} << (kFractionBits - 1);
constexpr std::int32_t fixed(double x) { return static_cast<std::int32_t>(x * (1 << kFractionBits) + 0.5); }

struct ycbcr_tables {
  std::array<int, 256> cr_red{}, cb_blue{};
  std::array<std::int32_t, 256> cr_green{}, cb_green{};
};

constexpr ycbcr_tables make_ycbcr_tables() {
  ycbcr_tables t;
  for (int i = 0; i < 256; ++i) {
    // Chroma is centred on 128, so index 128 adds nothing to any colour.
    const std::int32_t x = i - 128;
    t.cr_red[i] = (fixed(1.40200) * x + kHalf) >> kFractionBits;
    t.cb_blue[i] = (fixed(1.77200) * x + kHalf) >> kFractionBits;
    t.cr_green[i] = -fixed(0.71414) * x;
    // kHalf is added once here, so green's two products are rounded together when their sum is
    // shifted.
    t.cb_green[i] = -fixed(0.34414) * x + kHalf;
  }
  return t;
}

constexpr ycbcr_tables kYcbcr = make_ycbcr_tables();

std::uint8_t clamp_level(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

std::uint8_t to_8_bits(std::uint32_t sample, int precision) {
  const std::uint32_t top = (std::uint32_t{1} << precision) - 1;
  const std::uint32_t v = std::min(sample, top);
  if (precision == 8) return static_cast<std::uint8_t>(v);
  if (precision > 8) return static_cast<std::uint8_t>(v >> (precision - 8));
  // For example, precision 4 and sample 7 give (1785 + 7) / 15 = 119, and 15 gives 255.
  return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
}

void ycbcr_to_rgb(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, pixels += 3) {
    const int y = pixels[0], cb = pixels[1], cr = pixels[2];
    pixels[0] = clamp_level(y + kYcbcr.cr_red[cr]);
    pixels[1] = clamp_level(y + ((kYcbcr.cb_green[cb] + kYcbcr.cr_green[cr]) >> kFractionBits));
    pixels[2] = clamp_level(y + kYcbcr.cb_blue[cb]);
  }
}

}  // namespace plavex::jpegl
