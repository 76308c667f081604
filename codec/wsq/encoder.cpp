// WSQ encoder: normalization, forward transform, bit allocation to the
// requested rate, quantization, entropy coding and the stream layout.
//
// The arithmetic follows the reference encoder step by step (precision of
// every operation, fused multiply-adds in the transform and the sums of
// squares), so streams agree with it byte for byte.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {
namespace {

// Step name that report() receives with every failure raised by the encoder.
constexpr const char* encode_step = "wsq_encode_mem";

// Subband weights of the bit allocation.
constexpr std::array<float, 8> high_subband_weights = {1.32f, 1.08f, 1.42f, 1.08f, 1.32f, 1.42f, 1.08f, 1.08f};

// Subbands 0 to 51 weigh 1. From 52 on, the table is indexed by k - 52, so subband 52 takes the
// first entry and 59 the last. k must stay below 60 to remain inside the eight-entry table.
float subband_weight(int k) { return k < 52 ? 1.0f : high_subband_weights[std::size_t(k - 52)]; }

// Relative area of a subband in the image.
float subband_share(int k) { return k < 4 ? 1.0f / 1024.0f : k < 51 ? 1.0f / 256.0f : 1.0f / 16.0f; }

// Sample variance of a region, row-major single-precision sums.
float region_variance(const float* coefficients, int width, const rect& r, const kernel_set& kernels) {
  // The area is taken as 64 bits so that a full 65535 by 65535 region cannot overflow the count.
  const std::uint64_t n = r.area();
  if (n < 2) return 0.0f;  // no spread can be measured
  float sum, squares;
  kernels.region_sums(coefficients + std::ptrdiff_t(r.y) * width + r.x, width, r.w, r.h, sum, squares);
  // Computes (squares - sum²/n) / (n - 1). The correction term is formed in float and the division
  // is done in double, then narrowed. Example: samples 1, 2, 3 give sum 6, squares 14, t = 12, and
  // variance 2 / 2 = 1.
  const float t = (sum * sum) / float(n);
  return float(double(squares - t) / (double(n) - 1.0));
}

// The centre of a subband, where the variance is not disturbed by the
// boundary extension.
rect cropped(const rect& r) { return {r.x + r.w / 8, r.y + 9 * r.h / 32, 3 * r.w / 4, 7 * r.h / 16}; }

// Bin width q and zero-bin width z for each subband. Both stay 0 for a subband that is not coded,
// and encode() tests q != 0 to decide whether a subband's indices go into the stream.
struct bin_widths {
  std::array<float, subband_count> q{};
  std::array<float, subband_count> z{};
};

// Measures every coded subband's variance, then solves for one global scale q so that the
// estimated rate matches `rate`. Each subband's bin width is its relative weight divided by q.
bin_widths allocate_bits(const float* coefficients, int width, const decomposition& tree, float rate,
                         const kernel_set& kernels) {
  std::array<float, coded_subband_count> var{};
  float vsum = 0.0f;
  // The four lowest subbands are measured first on their cropped centres. Their summed variance
  // decides how all the others are measured.
  for (int k = 0; k < 4; ++k) {
    var[std::size_t(k)] = region_variance(coefficients, width, cropped(tree.subbands[std::size_t(k)]), kernels);
    vsum = vsum + var[std::size_t(k)];
  }
  // A low-energy lowpass band means a smooth image: measure whole subbands.
  const bool full = vsum < 20000.0f;
  // When `full` is set, the loop starts at 0, so subbands 0 to 3 are measured again over their
  // whole area and the cropped values are overwritten.
  for (int k = full ? 0 : 4; k < coded_subband_count; ++k) {
    const rect& r = tree.subbands[std::size_t(k)];
    var[std::size_t(k)] = region_variance(coefficients, width, full ? r : cropped(r), kernels);
  }

  std::array<float, coded_subband_count> relative{}, sigma{};
  std::array<bool, coded_subband_count> coded{}, kept{};
  for (int k = 0; k < coded_subband_count; ++k) {
    const float v = var[std::size_t(k)];
    sigma[std::size_t(k)] = float(std::sqrt(double(v)));
    // A variance below 1.01 leaves the subband uncoded. Its relative stays 0, it never enters the
    // rate estimate, and it gets no bin widths.
    if (double(v) < 1.01) continue;
    coded[std::size_t(k)] = kept[std::size_t(k)] = true;
    // The lowest four subbands get weight 1. The others get 10 / (weight · ln v); for example v =
    // e² ≈ 7.39 with weight 1 gives 10 / 2 = 5.
    relative[std::size_t(k)] =
        k < 4 ? 1.0f : float(10.0 / double(subband_weight(k) * float(std::log(double(v)))));
  }

  // Find the quantizer scale that meets the rate; subbands whose bins would
  // be wider than five deviations are left out of the estimate and the scale
  // is computed again.
  float q = 0.0f;
  // The loop ends because each pass either breaks or clears at least one `kept` flag, and flags
  // are never set again.
  for (;;) {
    // s is the summed area share of the subbands still kept.
    float s = 0.0f;
    for (int k = 0; k < coded_subband_count; ++k)
      if (kept[std::size_t(k)]) s = s + subband_share(k);
    // p is the product over kept subbands of (sigma / relative) raised to the subband's share,
    // accumulated in double and narrowed after each factor.
    float p = 1.0f;
    for (int k = 0; k < coded_subband_count; ++k)
      if (kept[std::size_t(k)])
        p = float(double(p) *
                  std::pow(double(sigma[std::size_t(k)] / relative[std::size_t(k)]), double(subband_share(k))));
    // q = (2^(rate/s - 1) / 2.5) / p^(1/s). A larger rate shrinks q's reciprocal effect, so the
    // bins become narrower.
    q = float((std::pow(2.0, double(rate / s) - 1.0) / 2.5) / std::pow(double(p), 1.0 / double(s)));
    bool dropped = false;
    for (int k = 0; k < coded_subband_count; ++k) {
      // A bin width relative/q that reaches five standard deviations would leave nearly everything
      // in the zero bin. Such subbands are removed from the estimate and q is solved again with
      // the rest.
      if (kept[std::size_t(k)] && double(relative[std::size_t(k)] / q) >= 5.0 * double(sigma[std::size_t(k)])) {
        kept[std::size_t(k)] = false;
        dropped = true;
      }
    }
    if (!dropped) break;
  }

  bin_widths widths;
  for (int k = 0; k < coded_subband_count; ++k) {
    if (!coded[std::size_t(k)]) continue;
    // Example: relative 5 and q 0.5 give a bin width of 10 and a zero bin of 12. Subbands dropped
    // from the estimate still receive widths from the final q.
    const float qk = relative[std::size_t(k)] / q;
    const float zk = float(1.2 * double(qk));
    // Bins this wide hold every coefficient in the zero bin: nothing to code.
    if (!(qk > 0.0f) || !(zk < 65535.0f)) continue;
    widths.q[std::size_t(k)] = qk;
    widths.z[std::size_t(k)] = zk;
  }
  return widths;
}

// Turns a block's bin indices into symbols: zero runs (up to 65535 per
// symbol) and values, with 8 or 16 extra bits where the short forms end.
// `emit(symbol, extra_bits, extra)` receives them in order.
template <class Emit>
void block_symbols(const std::int16_t* indices, std::size_t count, Emit&& emit) {
  // Runs of 1 to 100 are their own symbol. Runs of 101 to 255 become symbol 105 plus 8 extra bits,
  // and longer runs become symbol 106 plus 16 bits; a run of 300 emits (106, 16, 300).
  auto zero_run = [&](std::uint32_t r) {
    if (r <= 100)
      emit(int(r), 0, 0u);
    else if (r <= 255)
      emit(105, 8, r);
    else
      emit(106, 16, r);
  };
  // Values from -73 to 74 map to symbol v + 180, that is 107 to 254. Larger magnitudes use symbols
  // 101 to 104, which carry the magnitude in 8 or 16 extra bits with the sign given by the symbol;
  // -300 emits (104, 16, 300). Zero never reaches this lambda.
  auto value = [&](int v) {
    if (v >= -73 && v <= 74)
      emit(v + 180, 0, 0u);
    else if (v >= 75 && v <= 255)
      emit(101, 8, std::uint32_t(v));
    else if (v >= 256)
      emit(103, 16, std::uint32_t(v));
    else if (v >= -255)
      emit(102, 8, std::uint32_t(-v));
    else
      emit(104, 16, std::uint32_t(-v));
  };
  std::uint32_t run = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int v = indices[i];
    // A run is capped at 65535 so that it fits the 16 extra bits. A zero that arrives at the cap
    // flushes the run and starts a new run of 1.
    if (v == 0 && run < 65535) {
      ++run;
      continue;
    }
    if (run > 0) zero_run(run);
    run = 0;
    if (v == 0)
      run = 1;
    else
      value(v);
  }
  // A trailing run of zeros is flushed after the last index.
  if (run > 0) zero_run(run);
}

// Appends big-endian fields and entropy-coded bits to a caller-owned vector. A block's bits must
// end with align() before the next u8 or u16, because those append directly to the vector and
// would land ahead of the pending bits.
class byte_writer {
 public:
  explicit byte_writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void u8(unsigned v) { out_.push_back(std::uint8_t(v)); }
  void u16(unsigned v) { u8(v >> 8), u8(v & 0xFF); }
  void u32(std::uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
  void bytes(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }

  // Entropy-coded bits, most significant first, a 00 stuffed after each FF.
  void bits(std::uint32_t value, int count) {
    // Fewer than 8 bits stay pending between calls, and callers pass at most 16 bits, so the
    // 64-bit accumulator cannot overflow. `value` must have no bits set above `count`.
    acc_ = (acc_ << count) | value;
    pending_ += count;
    while (pending_ >= 8) {
      const std::uint8_t b = std::uint8_t(acc_ >> (pending_ - 8));
      out_.push_back(b);
      // The stuffed 00 keeps a data FF from reading as a marker; bit_reader drops it again.
      if (b == 0xFF) out_.push_back(0x00);
      pending_ -= 8;
    }
    // Clears the bits already written out, leaving only the pending ones.
    acc_ &= (std::uint64_t{1} << pending_) - 1;
  }
  // Ends a block on a byte boundary, padding with 1 bits.
  void align() {
    // Example: 3 pending bits are completed with five 1 bits (value 0x1F, count 5).
    if (pending_ > 0) bits((1u << (8 - pending_)) - 1, 8 - pending_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int pending_ = 0;
};

// Writes a scale byte followed by a 16-bit value. When write_scaled16 refuses the number, nothing
// is written and false is returned.
bool put_scaled16(byte_writer& w, float x) {
  std::uint8_t scale;
  std::uint16_t value;
  if (!write_scaled16(x, scale, value)) return false;
  w.u8(scale), w.u16(value);
  return true;
}

// Writes a sign byte (1 for negative), a scale byte and a 32-bit magnitude, 6 bytes per tap.
bool put_tap(byte_writer& w, float tap) {
  std::uint8_t scale;
  std::uint32_t value;
  if (!write_scaled32(std::fabs(tap), scale, value)) return false;
  w.u8(tap < 0.0f ? 1 : 0), w.u8(scale), w.u32(value);
  return true;
}

// The length field counts its own 2 bytes, the table id, the 16 per-length counts and one byte per
// symbol. bits[0] is never written.
void put_huffman_table(byte_writer& w, int id, const huffman_table& table) {
  w.u16(marker_dht);
  w.u16(unsigned(2 + 1 + 16 + table.values.size()));
  w.u8(unsigned(id));
  for (int l = 1; l <= 16; ++l) w.u8(table.bits[std::size_t(l)]);
  for (std::uint8_t v : table.values) w.u8(v);
}

// The SOB header has length 3: its two length bytes plus the table id. Coding continues after a
// symbol with no code, which writes no bits because its length is 0. The false result makes the
// caller abandon the whole stream.
bool put_block(byte_writer& w, int table_id, const std::int16_t* indices, std::size_t count,
               const std::array<huffman_code, 256>& codes) {
  w.u16(marker_sob);
  w.u16(3);
  w.u8(unsigned(table_id));
  bool ok = true;
  block_symbols(indices, count, [&](int symbol, int extra_bits, std::uint32_t extra) {
    const huffman_code& c = codes[std::size_t(symbol)];
    ok = ok && c.length != 0;
    w.bits(c.code, c.length);
    if (extra_bits) w.bits(extra, extra_bits);
  });
  w.align();
  return ok;
}

// A COM segment's 16-bit length field also counts its own 2 bytes.
constexpr std::size_t max_comment_bytes = 65535 - 2;

int encode(std::vector<std::uint8_t>& result, float rate, std::span<const std::uint8_t> pixels, int width,
           int height, int depth, int ppi, const char* comment, const encode_options& options) {
  auto fail = [&](int status, const char* detail) { return report(options.report_errors, status, encode_step, detail); };
  if (width < 1 || height < 1 || width > 65535 || height > 65535)
    return fail(status_bad_argument, "image width and height must be 1 to 65535");
  const std::size_t n = std::size_t(width) * std::size_t(height);
  if (pixels.size() < n) return fail(status_bad_argument, "fewer pixels than width times height");
  if (depth != 8) return fail(status_bad_argument, "only 8-bit images can be coded");
  if (!(rate > 0.0f) || !std::isfinite(rate)) return fail(status_bad_argument, "bit rate must be positive");

  // encoder_nistcom builds the NISTCOM text. When caller_follows is set, the caller's own comment
  // is written as a second COM segment.
  std::string nistcom;
  bool caller_follows = false;
  if (encoder_nistcom(width, height, depth, ppi, rate, comment, nistcom, caller_follows) != status_ok)
    return fail(status_bad_nistcom, "caller's NISTCOM comment does not parse");
  const std::size_t caller_length = caller_follows ? std::strlen(comment) : 0;
  if (nistcom.size() > max_comment_bytes || caller_length > max_comment_bytes)
    return fail(status_bad_argument, "comment longer than a comment segment holds");

  // Shift to the mean and scale so that samples span about -128..128.
  std::uint64_t sum = 0;
  // lo and hi start at opposite extremes so that the first pixel sets both.
  std::uint8_t lo = 255, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += pixels[i];
    lo = std::min(lo, pixels[i]);
    hi = std::max(hi, pixels[i]);
  }
  const float mean = float(sum) / float(n);
  const float low_diff = mean - float(lo);
  const float high_diff = float(hi) - mean;
  // Divides the larger distance from the mean to an extreme by 128. Example: pixels 0 to 200 with
  // mean 50 give distances 50 and 150, so range is about 1.17 and samples span about -42.7 to 128.
  const float range = (low_diff >= high_diff ? low_diff : high_diff) / 128.0f;

  const decomposition tree = build_decomposition(width, height);
  const kernel_set& kernels = select_kernels(options.portable_kernels);
  bin_widths widths;
  // Bin indices of the coded subbands in stream order; block b holds
  // block_start[b] .. block_start[b + 1].
  owned_array<std::int16_t> indices;
  // Holds the start of each of the three blocks plus the end of the last. A constant image leaves
  // it all zeros, so every block is empty.
  std::array<std::size_t, 4> block_start{};
  // A constant image has no spread: nothing is coded and it decodes to M.
  if (range != 0.0f) {
    owned_array<float> coefficients(n);
    for (std::size_t i = 0; i < n; ++i) coefficients[i] = (float(pixels[i]) - mean) / range;
    {
      // Scratch lives only for the transform, so it is freed before the index array is allocated.
      owned_array<float> scratch(n);
      forward_transform(tree, coefficients.data(), scratch.data(), width, height, kernels);
    }
    widths = allocate_bits(coefficients.data(), width, tree, rate, kernels);
    // Only subbands with a nonzero bin width contribute their area to the index count.
    std::size_t count = 0;
    for (int k = 0; k < coded_subband_count; ++k)
      if (widths.q[std::size_t(k)] != 0.0f) count += std::size_t(tree.subbands[std::size_t(k)].area());
    indices = owned_array<std::int16_t>(count);
    std::size_t t = 0;
    // block_subbands gives each block's first and last subband, inclusive. Indices are stored in
    // block order, and within each subband in row order.
    for (int b = 0; b < 3; ++b) {
      block_start[std::size_t(b)] = t;
      for (int k = block_subbands[std::size_t(b)][0]; k <= block_subbands[std::size_t(b)][1]; ++k) {
        const float q = widths.q[std::size_t(k)];
        if (q == 0.0f) continue;
        // zb is half the zero bin. Example: q = 10 and z = 12 give zb = 6. Then c = 27 gives
        // (21/10) + 1 = 3.1, which truncates to 3; c = -27 gives -3; and any |c| ≤ 6 gives 0.
        const float zb = float(double(widths.z[std::size_t(k)]) / 2.0);
        const rect& r = tree.subbands[std::size_t(k)];
        for (int y = 0; y < r.h; ++y) {
          const float* row = coefficients.data() + std::size_t(r.y + y) * std::size_t(width) + std::size_t(r.x);
          for (int x = 0; x < r.w; ++x) {
            const float c = row[x];
            double v = 0.0;
            if (c > zb)
              v = double((c - zb) / q) + 1.0;
            else if (c < -zb)
              v = double((c + zb) / q) - 1.0;
            // Indices beyond 16 bits would not survive a 16-bit decoder.
            indices[t++] = std::int16_t(std::clamp(v, -32767.0, 32767.0));
          }
        }
      }
    }
    block_start[3] = t;
  }

  // Table 0 codes block 0, and table 1 codes blocks 1 and 2. Frequencies are counted with the same
  // block_symbols that later writes the blocks, so every emitted symbol has been counted.
  std::array<huffman_table, 2> tables;
  std::array<std::array<huffman_code, 256>, 2> codes;
  for (int t = 0; t < 2; ++t) {
    std::array<std::uint64_t, 256> freq{};
    for (int b = t; b < (t == 0 ? 1 : 3); ++b)
      block_symbols(indices.data() + block_start[std::size_t(b)], block_start[std::size_t(b) + 1] - block_start[std::size_t(b)],
                    [&](int symbol, int, std::uint32_t) { ++freq[std::size_t(symbol)]; });
    if (!build_huffman_table(freq, tables[std::size_t(t)]) ||
        !assign_huffman_codes(tables[std::size_t(t)], codes[std::size_t(t)]))
      return fail(status_bad_argument, "no Huffman table fits the coefficients");
  }

  std::vector<std::uint8_t> out;
  // Reserves for about rate bits per pixel (never more than one byte per pixel), plus room for
  // headers and comments.
  out.reserve(std::size_t(std::min(double(n), double(n) * double(rate) / 8.0)) + 1024 + nistcom.size() + caller_length);
  byte_writer w(out);
  // The stream order is SOI, the COM segments, DTT, DQT, SOF, then each Huffman table followed by
  // the blocks it codes, then EOI.
  w.u16(marker_soi);
  w.u16(marker_com);
  w.u16(unsigned(2 + nistcom.size()));
  w.bytes(nistcom);
  if (caller_follows) {
    w.u16(marker_com);
    w.u16(unsigned(2 + caller_length));
    w.bytes(std::string_view(comment, caller_length));
  }

  w.u16(marker_dtt);
  // The length is 4 + 54: two length bytes, two filter-length bytes, and nine 6-byte taps. These
  // are lowpass indices 4 to 8 and highpass indices 3 to 6.
  w.u16(unsigned(4 + 6 * (5 + 4)));
  w.u8(9), w.u8(7);
  for (int i = 4; i < 9; ++i)
    if (!put_tap(w, default_lowpass[std::size_t(i)])) return fail(status_bad_argument, "filter tap cannot be written");
  for (int i = 3; i < 7; ++i)
    if (!put_tap(w, default_highpass[std::size_t(i)])) return fail(status_bad_argument, "filter tap cannot be written");

  w.u16(marker_dqt);
  // The length covers two length bytes, the 3-byte bin centre and 6 bytes (two scaled 16-bit
  // numbers) per subband.
  w.u16(3 + 2 + 6 * subband_count);
  w.u8(2), w.u16(44);  // bin centre C = 0.44
  for (int k = 0; k < subband_count; ++k) {
    if (k < coded_subband_count && widths.q[std::size_t(k)] != 0.0f) {
      if (!put_scaled16(w, widths.q[std::size_t(k)]) || !put_scaled16(w, widths.z[std::size_t(k)]))
        return fail(status_bad_argument, "bin width cannot be written");
    } else {
      // Subbands that are uncoded, or that lie at or beyond coded_subband_count, get zero scale
      // and value for both widths.
      w.u8(0), w.u16(0), w.u8(0), w.u16(0);
    }
  }

  w.u16(marker_sof);
  // 17 = 2 length + 2 single bytes + 2 height + 2 width + 3 mean + 3 range + 1 encoder + 2
  // software.
  w.u16(17);
  w.u8(0), w.u8(255);
  w.u16(unsigned(height)), w.u16(unsigned(width));
  if (!put_scaled16(w, mean) || !put_scaled16(w, range)) return fail(status_bad_argument, "mean or scale cannot be written");
  w.u8(2);   // encoder number
  w.u16(0);  // software implementation number

  auto block = [&](int b, int table) {
    return put_block(w, table, indices.data() + block_start[std::size_t(b)],
                     block_start[std::size_t(b) + 1] - block_start[std::size_t(b)], codes[std::size_t(table)]);
  };
  put_huffman_table(w, 0, tables[0]);
  bool ok = block(0, 0);
  put_huffman_table(w, 1, tables[1]);
  // Each block is written before `ok` is tested, so every block is emitted even after a failure; a
  // failure then discards the whole stream.
  ok = block(1, 1) && ok;
  ok = block(2, 1) && ok;
  if (!ok) return fail(status_bad_argument, "symbol without Huffman code");
  w.u16(marker_eoi);
  // result is assigned only on success; every failure path leaves the caller's vector untouched.
  result = std::move(out);
  return status_ok;
}

}  // namespace

// Turns allocation failures (bad_alloc, and length_error from oversized containers) into
// status_no_memory. Other exceptions propagate to the caller.
int wsq_encode_mem(std::vector<std::uint8_t>& out, float bitrate, std::span<const std::uint8_t> pixels, int width,
                   int height, int depth, int ppi, const char* comment, const encode_options& options) {
  try {
    return encode(out, bitrate, pixels, width, height, depth, ppi, comment, options);
  } catch (const std::bad_alloc&) {
    return report(options.report_errors, status_no_memory, encode_step, "out of memory");
  } catch (const std::length_error&) {
    return report(options.report_errors, status_no_memory, encode_step, "out of memory");
  }
}

}  // namespace plavex::wsq
