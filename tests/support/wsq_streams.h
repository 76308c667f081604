// WSQ streams built segment by segment, for tests of streams that no encoder
// writes: broken ones, and small ones that claim a large frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "codec/wsq/wsq_internal.h"

namespace plavex::test::wsq_streams {

using bytes = std::vector<std::uint8_t>;

struct stream {
  bytes b;
  stream& raw(const bytes& x) { return b.insert(b.end(), x.begin(), x.end()), *this; }
  stream& marker(std::uint16_t m) { return raw({std::uint8_t(m >> 8), std::uint8_t(m)}); }
  stream& segment(std::uint16_t m, const bytes& body) {
    marker(m);
    const std::size_t n = body.size() + 2;
    return raw({std::uint8_t(n >> 8), std::uint8_t(n)}).raw(body);
  }
};

// The transform table the reference encoder writes (9/7 halves).
inline const bytes reference_dtt = {
    0xFF, 0xA4, 0x00, 0x3A, 0x09, 0x07, 0x00, 0x09, 0x32, 0xD3, 0x25, 0xCD, 0x00, 0x0A, 0xE0, 0xF3, 0x19, 0x9A,
    0x01, 0x0A, 0x41, 0xEF, 0xF1, 0x9A, 0x01, 0x0B, 0x8E, 0x27, 0x64, 0xCD, 0x00, 0x0B, 0xE1, 0x79, 0xA3, 0x33,
    0x00, 0x09, 0x2E, 0xFF, 0x56, 0x00, 0x01, 0x0A, 0xF9, 0x33, 0xD3, 0x33, 0x01, 0x0B, 0xF2, 0x87, 0x21, 0x9A,
    0x00, 0x0A, 0x26, 0x77, 0xDA, 0x33};

// A quantization table in which only subband 0 has a bin (so only it is coded).
inline bytes dqt_body(float q0_hundredths = 1000) {
  bytes body = {2, 0, 44};  // C = 0.44
  for (int k = 0; k < 64; ++k) {
    if (k == 0) {
      const auto q = std::uint16_t(q0_hundredths), z = std::uint16_t(q0_hundredths * 1.2f);
      for (std::uint8_t v : {std::uint8_t(2), std::uint8_t(q >> 8), std::uint8_t(q), std::uint8_t(2), std::uint8_t(z >> 8),
                             std::uint8_t(z)})
        body.push_back(v);
    } else {
      body.insert(body.end(), 6, 0);
    }
  }
  return body;
}

inline bytes sof_body(int w = 64, int h = 64, int software = 7) {
  return {0, 255, std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8), std::uint8_t(w), 0, 0, 128, 0, 0, 1,
          2, std::uint8_t(software >> 8), std::uint8_t(software)};
}

// Coded bits: (value, width) pairs, 1-padded, FF bytes stuffed.
inline bytes coded(const std::vector<std::pair<std::uint32_t, int>>& fields) {
  bytes out;
  std::uint64_t acc = 0;
  int n = 0;
  auto put = [&](std::uint32_t v, int width) {
    acc = acc << width | v;
    n += width;
    while (n >= 8) {
      const auto byte = std::uint8_t(acc >> (n - 8));
      out.push_back(byte);
      if (byte == 0xFF) out.push_back(0);
      n -= 8;
    }
  };
  for (auto [v, width] : fields) put(v, width);
  if (n > 0) put((1u << (8 - n)) - 1, 8 - n);
  return out;
}
inline bytes coded(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
  return coded(std::vector<std::pair<std::uint32_t, int>>(fields));
}

// A stream of a width x height frame whose coefficients are all 0, coded as
// runs of zeros (symbol 106 with a 16-bit length, the only code of its
// table): a few hundred bytes that decode to a flat gray image of any size.
inline bytes flat_frame(int width, int height) {
  using namespace plavex::wsq;
  std::uint64_t zeros = build_decomposition(width, height).subbands[0].area();
  std::vector<std::pair<std::uint32_t, int>> runs;
  for (; zeros > 0; zeros -= std::min<std::uint64_t>(zeros, 65535)) {
    runs.push_back({0, 1});
    runs.push_back({std::uint32_t(std::min<std::uint64_t>(zeros, 65535)), 16});
  }
  const bytes table = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 106};
  stream s;
  s.marker(marker_soi).raw(reference_dtt).segment(marker_dqt, dqt_body()).segment(marker_dht, table);
  s.segment(marker_sof, sof_body(width, height)).segment(marker_sob, {0}).raw(coded(runs)).marker(marker_eoi);
  return s.b;
}

}  // namespace plavex::test::wsq_streams
