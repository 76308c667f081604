// The inner loops of the transforms, in a portable form and an AVX2 form.
//
// Both forms perform, for every output sample, the same operations in the
// same order with the same roundings (SIMD lanes compute exactly like scalar
// single precision), so they give identical bits. The AVX2 form works across
// lines: the column pass runs along contiguous rows, and the row pass
// transposes stripes of 8 rows so that 8 rows advance in lockstep.
#include <algorithm>
#include <cmath>

#include "codec/wsq/wsq_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLAVEX_WSQ_X86 1
#endif

namespace plavex::wsq {
namespace {

// ---- portable ------------------------------------------------------------------

void column_pass_portable(const line_plan& plan, const float* in, std::ptrdiff_t in_stride, float* out,
                          std::ptrdiff_t out_stride, int width) {
  // Each output row is a weighted sum of input rows. It takes the first product, then fused
  // multiply-adds up to fused_end, then separately rounded products added with a rounded addition.
  // Keeping this order is what fixes the result bits.
  for (int o = 0; o < plan.length; ++o) {
    const auto& op = plan.outputs[std::size_t(o)];
    float* dst = out + o * out_stride;
    {
      const float* src = in + plan.source[op.begin] * in_stride;
      const float c = plan.coefficient[op.begin];
      for (int x = 0; x < width; ++x) dst[x] = c * src[x];
    }
    for (std::uint32_t t = op.begin + 1; t < op.fused_end; ++t) {
      const float* src = in + plan.source[t] * in_stride;
      const float c = plan.coefficient[t];
      for (int x = 0; x < width; ++x) dst[x] = std::fma(c, src[x], dst[x]);
    }
    for (std::uint32_t t = op.fused_end; t < op.end; ++t) {
      const float* src = in + plan.source[t] * in_stride;
      const float c = plan.coefficient[t];
      for (int x = 0; x < width; ++x) {
        const float p = c * src[x];
        dst[x] = dst[x] + p;
      }
    }
  }
}

// Computes the same three-phase sum as the column pass, for one output position along one line.
float line_output(const line_plan& plan, const line_plan::output& op, const float* line) {
  float acc = plan.coefficient[op.begin] * line[plan.source[op.begin]];
  for (std::uint32_t t = op.begin + 1; t < op.fused_end; ++t)
    acc = std::fma(plan.coefficient[t], line[plan.source[t]], acc);
  for (std::uint32_t t = op.fused_end; t < op.end; ++t) {
    const float p = plan.coefficient[t] * line[plan.source[t]];
    acc = acc + p;
  }
  return acc;
}

// The portable form needs no work buffer, so the last parameter is ignored.
void row_pass_portable(const line_plan& plan, const float* in, std::ptrdiff_t in_stride, float* out,
                       std::ptrdiff_t out_stride, int rows, float*) {
  for (int r = 0; r < rows; ++r) {
    const float* line = in + r * in_stride;
    float* dst = out + r * out_stride;
    for (int o = 0; o < plan.length; ++o) dst[o] = line_output(plan, plan.outputs[std::size_t(o)], line);
  }
}

void row_pass_to_pixels_portable(const line_plan& plan, const float* in, std::ptrdiff_t in_stride,
                                 std::uint8_t* out, std::ptrdiff_t out_stride, int rows, float*,
                                 frame_conversion conversion) {
  for (int r = 0; r < rows; ++r) {
    const float* line = in + r * in_stride;
    std::uint8_t* dst = out + r * out_stride;
    for (int o = 0; o < plan.length; ++o)
      dst[o] = convert_sample(line_output(plan, plan.outputs[std::size_t(o)], line), conversion);
  }
}

// Sums strictly in row order, one float accumulator each. Squares are accumulated with a fused
// multiply-add, so the result depends on the visiting order.
void region_sums_portable(const float* data, std::ptrdiff_t stride, int w, int h, float& sum, float& squares) {
  float s1 = 0.0f, s2 = 0.0f;
  for (int y = 0; y < h; ++y) {
    const float* row = data + y * stride;
    for (int x = 0; x < w; ++x) {
      s1 = s1 + row[x];
      s2 = std::fma(row[x], row[x], s2);
    }
  }
  sum = s1, squares = s2;
}

constexpr kernel_set portable_set = {column_pass_portable, row_pass_portable, row_pass_to_pixels_portable,
                                     region_sums_portable};

#if PLAVEX_WSQ_X86

// Compiles only the marked functions for AVX2 and FMA. select_kernels hands them out only after
// the CPU reports both features.
#define PLAVEX_AVX2 [[gnu::target("avx2,fma")]]

// Transposes an 8×8 block: afterwards, lane j of r_i holds what was lane i of r_j. Unpack
// interleaves pairs, the shuffles form 4×4 blocks within each 128-bit half, and permute2f128
// exchanges the halves.
PLAVEX_AVX2 inline void transpose8(__m256& r0, __m256& r1, __m256& r2, __m256& r3, __m256& r4, __m256& r5,
                                   __m256& r6, __m256& r7) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
  const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r0 = _mm256_permute2f128_ps(s0, s4, 0x20);
  r1 = _mm256_permute2f128_ps(s1, s5, 0x20);
  r2 = _mm256_permute2f128_ps(s2, s6, 0x20);
  r3 = _mm256_permute2f128_ps(s3, s7, 0x20);
  r4 = _mm256_permute2f128_ps(s0, s4, 0x31);
  r5 = _mm256_permute2f128_ps(s1, s5, 0x31);
  r6 = _mm256_permute2f128_ps(s2, s6, 0x31);
  r7 = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// One output over `lanes` floats per source: product, fused terms, then
// rounded products added with a rounded addition.
PLAVEX_AVX2 inline __m256 lane_output(const line_plan& plan, const line_plan::output& op, const float* base,
                                      std::ptrdiff_t step) {
  const std::int32_t* src = plan.source.data();
  const float* cf = plan.coefficient.data();
  __m256 acc = _mm256_mul_ps(_mm256_set1_ps(cf[op.begin]), _mm256_loadu_ps(base + src[op.begin] * step));
  for (std::uint32_t t = op.begin + 1; t < op.fused_end; ++t)
    acc = _mm256_fmadd_ps(_mm256_set1_ps(cf[t]), _mm256_loadu_ps(base + src[t] * step), acc);
  for (std::uint32_t t = op.fused_end; t < op.end; ++t)
    acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(cf[t]), _mm256_loadu_ps(base + src[t] * step)));
  return acc;
}

PLAVEX_AVX2 void column_pass_avx2(const line_plan& plan, const float* in, std::ptrdiff_t in_stride, float* out,
                                  std::ptrdiff_t out_stride, int width) {
  const std::int32_t* src = plan.source.data();
  const float* cf = plan.coefficient.data();
  for (int o = 0; o < plan.length; ++o) {
    const auto& op = plan.outputs[std::size_t(o)];
    float* dst = out + o * out_stride;
    int x = 0;
    // Handles 32 columns per iteration in four independent accumulators, then 8 at a time, then
    // single columns. Each column sees the same operations in every path, so the split point does
    // not change the results.
    for (; x + 32 <= width; x += 32) {
      const float* s = in + src[op.begin] * in_stride + x;
      __m256 c = _mm256_set1_ps(cf[op.begin]);
      __m256 a0 = _mm256_mul_ps(c, _mm256_loadu_ps(s));
      __m256 a1 = _mm256_mul_ps(c, _mm256_loadu_ps(s + 8));
      __m256 a2 = _mm256_mul_ps(c, _mm256_loadu_ps(s + 16));
      __m256 a3 = _mm256_mul_ps(c, _mm256_loadu_ps(s + 24));
      for (std::uint32_t t = op.begin + 1; t < op.fused_end; ++t) {
        s = in + src[t] * in_stride + x;
        c = _mm256_set1_ps(cf[t]);
        a0 = _mm256_fmadd_ps(c, _mm256_loadu_ps(s), a0);
        a1 = _mm256_fmadd_ps(c, _mm256_loadu_ps(s + 8), a1);
        a2 = _mm256_fmadd_ps(c, _mm256_loadu_ps(s + 16), a2);
        a3 = _mm256_fmadd_ps(c, _mm256_loadu_ps(s + 24), a3);
      }
      for (std::uint32_t t = op.fused_end; t < op.end; ++t) {
        s = in + src[t] * in_stride + x;
        c = _mm256_set1_ps(cf[t]);
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(c, _mm256_loadu_ps(s)));
        a1 = _mm256_add_ps(a1, _mm256_mul_ps(c, _mm256_loadu_ps(s + 8)));
        a2 = _mm256_add_ps(a2, _mm256_mul_ps(c, _mm256_loadu_ps(s + 16)));
        a3 = _mm256_add_ps(a3, _mm256_mul_ps(c, _mm256_loadu_ps(s + 24)));
      }
      _mm256_storeu_ps(dst + x, a0);
      _mm256_storeu_ps(dst + x + 8, a1);
      _mm256_storeu_ps(dst + x + 16, a2);
      _mm256_storeu_ps(dst + x + 24, a3);
    }
    for (; x + 8 <= width; x += 8) _mm256_storeu_ps(dst + x, lane_output(plan, op, in + x, in_stride));
    for (; x < width; ++x) {
      float acc = cf[op.begin] * in[src[op.begin] * in_stride + x];
      for (std::uint32_t t = op.begin + 1; t < op.fused_end; ++t)
        acc = std::fma(cf[t], in[src[t] * in_stride + x], acc);
      for (std::uint32_t t = op.fused_end; t < op.end; ++t) {
        const float p = cf[t] * in[src[t] * in_stride + x];
        acc = acc + p;
      }
      dst[x] = acc;
    }
  }
}

// Copies `rows` (<= 8) rows of n samples into n groups of 8 lanes, zero
// filling missing rows.
PLAVEX_AVX2 void gather_stripe(const float* in, std::ptrdiff_t stride, int rows, int n, float* lanes) {
  int j = 0;
  if (rows == 8) {
    for (; j + 8 <= n; j += 8) {
      __m256 r0 = _mm256_loadu_ps(in + j), r1 = _mm256_loadu_ps(in + stride + j);
      __m256 r2 = _mm256_loadu_ps(in + 2 * stride + j), r3 = _mm256_loadu_ps(in + 3 * stride + j);
      __m256 r4 = _mm256_loadu_ps(in + 4 * stride + j), r5 = _mm256_loadu_ps(in + 5 * stride + j);
      __m256 r6 = _mm256_loadu_ps(in + 6 * stride + j), r7 = _mm256_loadu_ps(in + 7 * stride + j);
      transpose8(r0, r1, r2, r3, r4, r5, r6, r7);
      float* d = lanes + std::ptrdiff_t(j) * 8;
      _mm256_storeu_ps(d, r0), _mm256_storeu_ps(d + 8, r1), _mm256_storeu_ps(d + 16, r2);
      _mm256_storeu_ps(d + 24, r3), _mm256_storeu_ps(d + 32, r4), _mm256_storeu_ps(d + 40, r5);
      _mm256_storeu_ps(d + 48, r6), _mm256_storeu_ps(d + 56, r7);
    }
  }
  for (; j < n; ++j)
    for (int l = 0; l < 8; ++l) lanes[std::ptrdiff_t(j) * 8 + l] = l < rows ? in[l * stride + j] : 0.0f;
}

PLAVEX_AVX2 void stripe_outputs(const line_plan& plan, const float* lanes, float* results) {
  for (int o = 0; o < plan.length; ++o)
    _mm256_storeu_ps(results + std::ptrdiff_t(o) * 8, lane_output(plan, plan.outputs[std::size_t(o)], lanes, 8));
}

// The work buffer must hold 16 · n floats: n · 8 for the gathered lanes, followed by n · 8 for the
// results.
PLAVEX_AVX2 void row_pass_avx2(const line_plan& plan, const float* in, std::ptrdiff_t in_stride, float* out,
                               std::ptrdiff_t out_stride, int rows, float* work) {
  const int n = plan.length;
  float* lanes = work;
  float* results = work + std::ptrdiff_t(n) * 8;
  for (int r0 = 0; r0 < rows; r0 += 8) {
    const int nr = std::min(8, rows - r0);
    gather_stripe(in + r0 * in_stride, in_stride, nr, n, lanes);
    stripe_outputs(plan, lanes, results);
    float* dst = out + r0 * out_stride;
    int j = 0;
    // Full stripes transpose the results back in 8×8 blocks. Other columns, and partial stripes,
    // are copied one element at a time.
    if (nr == 8) {
      for (; j + 8 <= n; j += 8) {
        const float* s = results + std::ptrdiff_t(j) * 8;
        __m256 r0v = _mm256_loadu_ps(s), r1 = _mm256_loadu_ps(s + 8), r2 = _mm256_loadu_ps(s + 16);
        __m256 r3 = _mm256_loadu_ps(s + 24), r4 = _mm256_loadu_ps(s + 32), r5 = _mm256_loadu_ps(s + 40);
        __m256 r6 = _mm256_loadu_ps(s + 48), r7 = _mm256_loadu_ps(s + 56);
        transpose8(r0v, r1, r2, r3, r4, r5, r6, r7);
        _mm256_storeu_ps(dst + j, r0v), _mm256_storeu_ps(dst + out_stride + j, r1);
        _mm256_storeu_ps(dst + 2 * out_stride + j, r2), _mm256_storeu_ps(dst + 3 * out_stride + j, r3);
        _mm256_storeu_ps(dst + 4 * out_stride + j, r4), _mm256_storeu_ps(dst + 5 * out_stride + j, r5);
        _mm256_storeu_ps(dst + 6 * out_stride + j, r6), _mm256_storeu_ps(dst + 7 * out_stride + j, r7);
      }
    }
    for (; j < n; ++j)
      for (int l = 0; l < nr; ++l) dst[l * out_stride + j] = results[std::ptrdiff_t(j) * 8 + l];
  }
}

// y * R + M fused, + 0.5 (a single-precision addition rounds like the
// double-precision one for every value that can change the pixel), then
// clamped (a NaN becomes 0) and truncated.
PLAVEX_AVX2 inline __m256i convert_lanes(__m256 y, __m256 scale, __m256 shift) {
  __m256 t = _mm256_fmadd_ps(y, scale, shift);
  t = _mm256_add_ps(t, _mm256_set1_ps(0.5f));
  t = _mm256_max_ps(t, _mm256_setzero_ps());
  t = _mm256_min_ps(t, _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(t);
}

// Keeps the low byte of each 32-bit lane, since values are already clamped to 0–255. The shuffle
// packs bytes 0, 4, 8 and 12 of each 128-bit half into its first dword, and the permute brings
// those two dwords together to store 8 bytes.
PLAVEX_AVX2 inline void store_8_pixels(std::uint8_t* dst, __m256i v) {
  const __m256i pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pick), _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(bytes));
}

PLAVEX_AVX2 void row_pass_to_pixels_avx2(const line_plan& plan, const float* in, std::ptrdiff_t in_stride,
                                         std::uint8_t* out, std::ptrdiff_t out_stride, int rows, float* work,
                                         frame_conversion conversion) {
  const int n = plan.length;
  float* lanes = work;
  float* results = work + std::ptrdiff_t(n) * 8;
  const __m256 scale = _mm256_set1_ps(conversion.scale);
  const __m256 shift = _mm256_set1_ps(conversion.shift);
  for (int r0 = 0; r0 < rows; r0 += 8) {
    const int nr = std::min(8, rows - r0);
    gather_stripe(in + r0 * in_stride, in_stride, nr, n, lanes);
    stripe_outputs(plan, lanes, results);
    std::uint8_t* dst = out + r0 * out_stride;
    int j = 0;
    // Partial stripes are transposed as well. Their rows beyond nr come from zero lanes and are
    // never stored.
    for (; j + 8 <= n; j += 8) {
      const float* s = results + std::ptrdiff_t(j) * 8;
      __m256 v[8];
      for (int q = 0; q < 8; ++q) v[q] = _mm256_loadu_ps(s + 8 * q);
      transpose8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      for (int l = 0; l < nr; ++l) store_8_pixels(dst + l * out_stride + j, convert_lanes(v[l], scale, shift));
    }
    for (; j < n; ++j)
      for (int l = 0; l < nr; ++l) {
        // The scalar tail adds 0.5 in double and narrows, as the portable conversion comment above
        // describes. A NaN fails both comparisons and becomes 0.
        float t = std::fma(results[std::ptrdiff_t(j) * 8 + l], conversion.scale, conversion.shift);
        t = float(double(t) + 0.5);
        dst[l * out_stride + j] = t > 255.0f ? 255 : t >= 0.0f ? std::uint8_t(t) : 0;
      }
  }
}

// Uses the same scalar loop as the portable form. std::fma is a single rounding in both, so the
// sums agree.
PLAVEX_AVX2 void region_sums_avx2(const float* data, std::ptrdiff_t stride, int w, int h, float& sum,
                                  float& squares) {
  float s1 = 0.0f, s2 = 0.0f;
  for (int y = 0; y < h; ++y) {
    const float* row = data + y * stride;
    for (int x = 0; x < w; ++x) {
      s1 = s1 + row[x];
      s2 = std::fma(row[x], row[x], s2);
    }
  }
  sum = s1, squares = s2;
}

constexpr kernel_set avx2_set = {column_pass_avx2, row_pass_avx2, row_pass_to_pixels_avx2, region_sums_avx2};

#endif

}  // namespace

const kernel_set& portable_kernel_set() { return portable_set; }

const kernel_set& select_kernels(bool portable) {
#if PLAVEX_WSQ_X86
  // The AVX2 set is chosen only when the caller did not ask for the portable set and the CPU
  // reports both AVX2 and FMA; otherwise the portable set is used.
  if (!portable && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return avx2_set;
#endif
  return portable_set;
}

}  // namespace plavex::wsq
