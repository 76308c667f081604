// Scaled numbers, the filter banks and the diagnostics line.
#include <cmath>

#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {

int report(bool enabled, int status, const char* step, const char* detail) {
  if (enabled) std::fprintf(stderr, "ERROR : %s : %s\n", step, detail);
  return status;
}

// The symmetric 9/7 analysis pair, as single-precision constants.
const std::array<float, 9> default_lowpass = {
    0.03782845550699546f, -0.02384946501938000f, -0.11062440441842342f,
    0.37740285561265380f, 0.85269867900940344f,  0.37740285561265380f,
    -0.11062440441842342f, -0.02384946501938000f, 0.03782845550699546f};
const std::array<float, 7> default_highpass = {
    0.06453888262893845f, -0.04068941760955844f, -0.41809227322221221f, 0.78848561640566439f,
    -0.41809227322221221f, -0.04068941760955844f, 0.06453888262893845f};

// Each division by ten is rounded to single precision before the next one;
// a single division by 10^scale would give other last bits.
float read_scaled(std::uint32_t value, unsigned scale) {
  float f = float(value);
  for (unsigned i = 0; i < scale; ++i) f = float(double(f) / 10.0);
  return f;
}

namespace {

double round_half_away(double x) { return x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

}  // namespace

// Five significant digits: scale up by ten (in float) until the value no
// longer fits, then take one step back.
bool write_scaled16(float x, std::uint8_t& scale, std::uint16_t& value) {
  if (x == 0.0f) {
    scale = 0, value = 0;
    return true;
  }
  if (!(x > 0.0f) || !std::isfinite(x) || x >= 65535.0f) return false;
  int e = 0;
  while (x < 65535.0f) {
    ++e;
    x = x * 10.0f;
  }
  --e;
  scale = std::uint8_t(e);
  value = std::uint16_t(round_half_away(double(x) / 10.0));
  return true;
}

bool write_scaled32(float x, std::uint8_t& scale, std::uint32_t& value) {
  if (x == 0.0f) {
    scale = 0, value = 0;
    return true;
  }
  if (!(x > 0.0f) || !std::isfinite(x) || double(x) >= 4294967295.0) return false;
  int e = 0;
  while (double(x) < 4294967295.0) {
    ++e;
    x = float(double(x) * 10.0);
  }
  --e;
  scale = std::uint8_t(e);
  value = std::uint32_t(round_half_away(double(x) / 10.0));
  return true;
}

// The transmitted halves are the analysis filters from their centre on;
// the synthesis pair swaps them and alternates their signs.
synthesis_bank make_synthesis_bank(int l0, int l1, std::span<const float> a, std::span<const float> b) {
  synthesis_bank bank;
  bank.even = l1 % 2 == 0;
  bank.g1.assign(std::size_t(l0), 0.0f);
  bank.g0.assign(std::size_t(l1), 0.0f);
  auto alternate = [](int k) { return k % 2 == 0 ? 1.0f : -1.0f; };
  if (l0 % 2 == 1) {
    const int c = (l0 - 1) / 2;
    for (int k = 0; k <= c; ++k) {
      const float v = alternate(k) * a[std::size_t(k)];
      bank.g1[std::size_t(c + k)] = v;
      bank.g1[std::size_t(c - k)] = v;
    }
  } else {
    const int c = l0 / 2 - 1;
    for (int k = 0; k <= c; ++k) {
      const float v = alternate(k) * a[std::size_t(k)];
      bank.g1[std::size_t(c + 1 + k)] = v;
      bank.g1[std::size_t(c - k)] = -v;
    }
  }
  if (l1 % 2 == 1) {
    const int c = (l1 - 1) / 2;
    for (int k = 0; k <= c; ++k) {
      const float v = alternate(k) * b[std::size_t(k)];
      bank.g0[std::size_t(c + k)] = v;
      bank.g0[std::size_t(c - k)] = v;
    }
  } else {
    const int c = l1 / 2 - 1;
    for (int k = 0; k <= c; ++k) {
      const float v = -alternate(k) * b[std::size_t(k)];
      bank.g0[std::size_t(c + 1 + k)] = v;
      bank.g0[std::size_t(c - k)] = v;
    }
  }
  return bank;
}

}  // namespace plavex::wsq
