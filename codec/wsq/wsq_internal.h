// Internals shared by the WSQ decoder and encoder.
//
// Bit-exact reconstruction depends on which multiply-adds are fused, so the
// codec states every fused operation with std::fma and forbids the compiler
// from fusing anything else in these translation units.
#pragma once

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "codec/wsq/wsq.h"

namespace plavex::wsq {

// ---- markers --------------------------------------------------------------
inline constexpr std::uint16_t marker_soi = 0xFFA0;
inline constexpr std::uint16_t marker_eoi = 0xFFA1;
inline constexpr std::uint16_t marker_sof = 0xFFA2;
inline constexpr std::uint16_t marker_sob = 0xFFA3;
inline constexpr std::uint16_t marker_dtt = 0xFFA4;
inline constexpr std::uint16_t marker_dqt = 0xFFA5;
inline constexpr std::uint16_t marker_dht = 0xFFA6;
inline constexpr std::uint16_t marker_drt = 0xFFA7;
inline constexpr std::uint16_t marker_com = 0xFFA8;
// Restart markers inside entropy-coded data cycle through RST0..RST7.
inline constexpr std::uint16_t marker_rst0 = 0xFFB0;
inline constexpr std::uint16_t marker_rst7 = 0xFFB7;

inline constexpr int subband_count = 64;
inline constexpr int coded_subband_count = 60;  // 60..63 are never coded
inline constexpr int node_count = 20;
inline constexpr int huffman_table_slots = 8;
inline constexpr int max_filter_length = 32;

// ---- diagnostics ----------------------------------------------------------
// Prints "ERROR : <step> : <detail>" when enabled and passes the status on.
int report(bool enabled, int status, const char* step, const char* detail);

// ---- geometry -------------------------------------------------------------
struct rect {
  int x = 0, y = 0, w = 0, h = 0;
  std::uint64_t area() const { return std::uint64_t(w) * std::uint64_t(h); }
};

struct transform_node {
  rect r;
  bool invert_rows = false;  // the row step puts its highpass half first
  bool invert_cols = false;  // the column step puts its highpass half first
};

struct decomposition {
  std::array<transform_node, node_count> nodes;
  std::array<rect, subband_count> subbands;
};

decomposition build_decomposition(int width, int height);

// Subbands of each entropy-coded block: [first, last].
inline constexpr std::array<std::array<int, 2>, 3> block_subbands = {{{0, 18}, {19, 51}, {52, 59}}};

// ---- scaled numbers (integer and decimal scale) ---------------------------
float read_scaled(std::uint32_t value, unsigned scale);
// 16-bit form: false when x cannot be written (x >= 65535 or not finite).
bool write_scaled16(float x, std::uint8_t& scale, std::uint16_t& value);
// 32-bit form of a filter tap magnitude.
bool write_scaled32(float x, std::uint8_t& scale, std::uint32_t& value);

// ---- filters ---------------------------------------------------------------
// The analysis bank the encoder uses (9-tap lowpass, 7-tap highpass).
extern const std::array<float, 9> default_lowpass;
extern const std::array<float, 7> default_highpass;

struct synthesis_bank {
  std::vector<float> g0;  // synthesis lowpass, length L1 of the DTT
  std::vector<float> g1;  // synthesis highpass, length L0 of the DTT
  bool even = false;      // even-length family (half-sample extension)
};

// Builds the synthesis filters from the DTT halves (lowpass half `a` of
// length ceil(L0/2), highpass half `b` of length ceil(L1/2)).
synthesis_bank make_synthesis_bank(int l0, int l1, std::span<const float> a, std::span<const float> b);

// ---- one-dimensional line plans --------------------------------------------
// Every output sample of a line is a short sum over input samples of the
// same line. A plan lists, per output, its terms in evaluation order: the
// first is a plain product, terms up to `fused_end` are fused multiply-adds
// and the rest are rounded products added with a rounded addition.
struct line_plan {
  struct output {
    std::uint32_t begin = 0;
    std::uint32_t fused_end = 0;
    std::uint32_t end = 0;
  };
  int length = 0;
  std::vector<output> outputs;
  std::vector<std::int32_t> source;  // input position in the line
  std::vector<float> coefficient;
};

// Boundary indices come from replaying the reference coder's pointer walk
// where that walk stays inside the line, otherwise from folding by repeated
// symmetric reflection; `folded` forces the second (the two agree wherever
// a single reflection suffices).
enum class boundary_rule { reference_walk, folded };

line_plan make_synthesis_plan(const synthesis_bank& bank, int n, bool inverted,
                              boundary_rule rule = boundary_rule::reference_walk);
line_plan make_analysis_plan(std::span<const float> lowpass, std::span<const float> highpass, int n,
                             bool inverted, boundary_rule rule = boundary_rule::reference_walk);

// ---- passes over a node ----------------------------------------------------
struct frame_conversion {
  float scale = 1.0f;  // R
  float shift = 0.0f;  // M
};

struct kernel_set {
  // For each output line o of `plan`: out row o = sum over the input rows
  // named by the plan, `width` samples wide.
  void (*column_pass)(const line_plan& plan, const float* in, std::ptrdiff_t in_stride, float* out,
                      std::ptrdiff_t out_stride, int width);
  // Applies `plan` along each of `rows` rows. `work` holds 16 * length floats.
  void (*row_pass)(const line_plan& plan, const float* in, std::ptrdiff_t in_stride, float* out,
                   std::ptrdiff_t out_stride, int rows, float* work);
  // Like row_pass, then y * R + M rounded and clamped to 8 bits.
  void (*row_pass_to_pixels)(const line_plan& plan, const float* in, std::ptrdiff_t in_stride,
                             std::uint8_t* out, std::ptrdiff_t out_stride, int rows, float* work,
                             frame_conversion conversion);
  // Sum and fused sum of squares of a region, row by row.
  void (*region_sums)(const float* data, std::ptrdiff_t stride, int w, int h, float& sum, float& squares);
};

const kernel_set& select_kernels(bool portable);
const kernel_set& portable_kernel_set();

// The conversion of one reconstructed sample to a pixel.
std::uint8_t convert_sample(float y, frame_conversion conversion);

// ---- whole transforms ------------------------------------------------------
// Inverse transform of the W x H coefficients in place, ending with the
// conversion to pixels. Each pass copies a band of a few lines out of the
// node and writes its results back where they came from, so no second plane
// is needed.
void inverse_transform(const decomposition& tree, const synthesis_bank& bank, float* coefficients, int width,
                       int height, std::uint8_t* pixels, frame_conversion conversion, const kernel_set& kernels);

// Forward transform in place with the default analysis filters.
void forward_transform(const decomposition& tree, float* coefficients, float* scratch, int width,
                       int height, const kernel_set& kernels);

// ---- Huffman coding ----------------------------------------------------------
struct huffman_table {
  std::array<std::uint8_t, 17> bits{};  // bits[1..16]: number of codes per length
  std::vector<std::uint8_t> values;     // symbols in code order
};

// Fast decoding form of a table: a lookup over the next `lookup_bits` bits,
// and the canonical limits for longer codes.
struct huffman_decoder {
  static constexpr int lookup_bits = 10;
  // Entry: symbol in the low 8 bits, code length in bits 8..12; 0 = longer code.
  std::vector<std::uint16_t> lookup;
  std::array<std::int32_t, 18> maxcode{};
  std::array<std::int32_t, 17> mincode{};
  std::array<std::int32_t, 17> valptr{};
  std::vector<std::uint8_t> values;
  bool defined = false;
};

// False when the lengths over-subscribe the code space.
bool build_huffman_decoder(const huffman_table& table, huffman_decoder& out);

// Which subbands a quantization table codes (those with a bin width).
using coded_subbands = std::array<bool, subband_count>;

// Puts bin indices, which arrive subband after subband of the coded ones and
// row after row within each, straight at their places in the plane of
// coefficients (`stride` floats a row), held as floats, which represent every
// 16-bit magnitude exactly. Indices past the last coded subband are counted,
// not kept.
class index_sink {
 public:
  index_sink() = default;
  index_sink(float* plane, std::size_t stride, const decomposition& tree, const coded_subbands& coded)
      : plane_(plane), stride_(stride), tree_(&tree), coded_(coded) {}

  std::size_t count() const { return count_; }
  void put(float value) {
    if (left_ == 0) next_row();
    if (left_ > 0) *at_++ = value, --left_;
    ++count_;
  }
  void put_zeros(std::size_t n);

 private:
  void next_row();

  float* plane_ = nullptr;
  std::size_t stride_ = 0;
  const decomposition* tree_ = nullptr;
  coded_subbands coded_{};
  int subband_ = -1, row_ = 0;
  float* at_ = nullptr;
  std::size_t left_ = 0;  // of the current row
  std::size_t count_ = 0;
};

// Decodes the entropy-coded data of one block starting at `pos` into `sink`
// (never beyond `limit` indices in all). Leaves `pos` on the marker that
// ends the block and returns status_ok or a failure.
int decode_block(std::span<const std::uint8_t> data, std::size_t& pos, const huffman_decoder& table,
                 index_sink& sink, std::size_t limit, bool report_errors);

// Encoder side: the table of a block's symbols (frequencies of 0..255).
// Returns false when no valid table exists for them.
bool build_huffman_table(const std::array<std::uint64_t, 256>& frequencies, huffman_table& out);

struct huffman_code {
  std::uint16_t code = 0;
  std::uint8_t length = 0;  // 0 = symbol has no code
};
bool assign_huffman_codes(const huffman_table& table, std::array<huffman_code, 256>& codes);

}  // namespace plavex::wsq
