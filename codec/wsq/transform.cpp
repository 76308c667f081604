// Line plans of the wavelet filters and the node-by-node transforms.
//
// Near the ends of a line the filters reach outside it and the subbands are
// extended symmetrically. The reference coder generates those indices with
// a pointer that bounces between the ends (with optional holds); replaying
// that walk reproduces its sums exactly, also on short lines where a single
// reflection is not enough. Where the walk would leave the line (lines of
// one to three samples), the plan folds indices by repeated reflection.
#include <algorithm>
#include <cmath>

#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {
namespace {

// One weighted source sample of an output, before the builder flattens it into the plan's parallel
// arrays.
struct term {
  std::int32_t source;
  float coefficient;
};

// Collects the terms of each output in evaluation order.
class plan_builder {
 public:
  // Every output position is sized up front; each generator fills all n positions through
  // end_output.
  explicit plan_builder(int n) {
    plan_.length = n;
    plan_.outputs.resize(std::size_t(n));
  }
  void begin_output() { current_.clear(), fused_ = 0; }
  // fused_ counts the terms up to and including the latest add_fused, so unfused terms added
  // afterwards fall beyond fused_end.
  void add_fused(int source, float c) { current_.push_back({source, c}), fused_ = current_.size(); }
  void add_unfused(int source, float c) { current_.push_back({source, c}); }
  void end_output(int position) {
    auto& out = plan_.outputs[std::size_t(position)];
    out.begin = std::uint32_t(plan_.source.size());
    // fused_end is at least begin + 1, even when no term was fused.
    out.fused_end = out.begin + std::uint32_t(std::max<std::size_t>(fused_, 1));
    for (const term& t : current_) {
      plan_.source.push_back(t.source);
      plan_.coefficient.push_back(t.coefficient);
    }
    out.end = std::uint32_t(plan_.source.size());
  }
  // Only the term arrays are cleared; the per-output ranges stay and are overwritten as the
  // fallback rewrites every position.
  void reset() {
    plan_.source.clear();
    plan_.coefficient.clear();
  }
  line_plan take() { return std::move(plan_); }

 private:
  line_plan plan_;
  std::vector<term> current_;
  std::size_t fused_ = 0;
};

// ---- synthesis ---------------------------------------------------------------

enum class extension { whole, half, half_negated, zero_whole_negated };

struct folded {
  int index;
  int sign;  // 0: the extended sample is zero
};

// Maps a subband index outside 0..m-1 back inside by reflecting at the ends
// as often as needed; lines too short for that collapse onto their ends.
folded fold(int j, int m, extension left, extension right) {
  int sign = 1;
  // At most 16 reflections, then a clamp, so very short lines still land on a valid index.
  for (int guard = 0; guard < 16 && (j < 0 || j >= m); ++guard) {
    if (j < 0) {
      // Whole-sample reflection does not repeat the end sample, so -1 maps to 1; half-sample
      // reflection repeats it, so -1 maps to 0, negated unless the rule is plain half.
      if (left == extension::whole) {
        j = -j;
      } else {
        j = -j - 1;
        if (left != extension::half) sign = -sign;
      }
    } else {
      switch (right) {
        // With m = 4, whole maps 4 to 2 and half maps 4 to 3.
        case extension::whole: j = 2 * (m - 1) - j; break;
        case extension::half: j = 2 * m - 1 - j; break;
        case extension::half_negated: j = 2 * m - 1 - j, sign = -sign; break;
        case extension::zero_whole_negated:
          // The sample just past the end is zero; beyond it the reflection is about m, so m + 1
          // maps to m - 1, negated.
          if (j == m) return {0, 0};
          j = 2 * m - j, sign = -sign;
          break;
      }
    }
  }
  return {std::clamp(j, 0, m - 1), sign};
}

struct synthesis_geometry {
  int n, llen, hlen, a_offset, d_offset;
  int lg0, lg1, cl, ch;
  bool even;
  std::vector<float> g1p;  // highpass taps with the family's sign
};

synthesis_geometry describe(const synthesis_bank& bank, int n, bool inverted) {
  synthesis_geometry g;
  g.n = n;
  // Example n = 5: three lowpass and two highpass coefficients; inverted puts the highpass ones
  // first.
  g.llen = (n + 1) / 2;
  g.hlen = n / 2;
  g.a_offset = inverted ? g.hlen : 0;
  g.d_offset = inverted ? 0 : g.llen;
  g.lg0 = int(bank.g0.size());
  g.lg1 = int(bank.g1.size());
  g.even = bank.even;
  // Centre offsets of the two filters; an odd pair with 7 lowpass and 9 highpass taps gives cl = 3
  // and ch = 5.
  g.cl = g.even ? g.lg0 / 2 : (g.lg0 - 1) / 2;
  g.ch = g.even ? g.lg1 / 2 : (g.lg1 + 1) / 2;
  g.g1p = bank.g1;
  if (g.even)
    for (float& v : g.g1p) v = -v;
  return g;
}

// Closed form with repeated reflection.
void synthesis_by_folding(const synthesis_bank& bank, const synthesis_geometry& g, plan_builder& b) {
  extension a_left, a_right, d_left, d_right;
  if (!g.even) {
    a_left = extension::whole;
    a_right = g.n % 2 == 0 ? extension::half : extension::whole;
    d_left = extension::half;
    d_right = g.n % 2 == 0 ? extension::whole : extension::half;
  } else {
    a_left = extension::half;
    a_right = g.n % 2 == 0 ? extension::half : extension::whole;
    d_left = extension::half_negated;
    d_right = g.n % 2 == 0 ? extension::half_negated : extension::zero_whole_negated;
  }
  for (int m = 0; m < g.n; ++m) {
    b.begin_output();
    // Starting i at the parity of m + cl makes m + i - cl even, so halving is exact even for
    // negative values; m = 0 with cl = 3 starts at i = 1 and index -1, which fold reflects.
    for (int i = (m + g.cl) % 2; i < g.lg0; i += 2) {
      const folded f = fold((m + i - g.cl) / 2, g.llen, a_left, a_right);
      b.add_fused(g.a_offset + f.index, bank.g0[std::size_t(i)]);
    }
    if (g.hlen > 0) {
      for (int i = (m + g.ch) % 2; i < g.lg1; i += 2) {
        const folded f = fold((m + i - g.ch) / 2, g.hlen, d_left, d_right);
        // A zero sign marks an extended sample of zero, so the term is left out rather than added
        // with weight 0.
        if (f.sign != 0) b.add_unfused(g.d_offset + f.index, float(f.sign) * g.g1p[std::size_t(i)]);
      }
    }
    b.end_output(m);
  }
}

// p is the subband position and s the step it moves by, starting leftwards; hold_left is a
// one-time pause at index 0, where the end sample is then used twice.
struct walk_pointer {
  int p = 0;
  int s = -1;
  bool hold_left = false;
  int sign = 1;
};

// Moves a group's start pointer one step, turning right at 0 after its optional hold; the highpass
// form also resets the sign there.
void advance_group(walk_pointer& w, bool highpass) {
  if (w.p == 0) {
    if (w.hold_left) {
      w.hold_left = false, w.s = 0;
    } else {
      w.s = 1;
      if (highpass) w.sign = 1;
    }
  }
  w.p += w.s;
}

// The bouncing-pointer walk. Returns false when it would leave the line.
bool synthesis_by_walking(const synthesis_bank& bank, const synthesis_geometry& g, plan_builder& b) {
  const int tl = g.cl % 2;
  const int th = g.ch % 2;
  walk_pointer low, high;
  bool low_hold_right, high_hold_right;
  if (!g.even) {
    low.p = (g.lg0 - 1) / 4;
    low_hold_right = g.n % 2 == 0;
    high.p = (g.lg1 + 1) / 4 - 1;
    high.hold_left = true;
    high_hold_right = g.n % 2 == 1;
  } else {
    low.p = g.lg0 / 4 - 1;
    low.hold_left = true;
    low_hold_right = g.n % 2 == 0;
    high.p = g.lg1 / 4 - 1;
    high.hold_left = true;
    high_hold_right = true;
    high.sign = -1;
    // Filters shorter than four taps give a start of -1; such filters start at 0 without the hold.
    if (low.p == -1) low.p = 0, low.hold_left = false;
    if (high.p == -1) high.p = 0, high.hold_left = false;
  }
  // Equals (n - th) / 2, the group of the last output, which the two-tap highpass case checks for.
  const int last_high_group = (g.n - 1 + 1 - th) / 2;
  int low_group = 0, high_group = 0;
  for (int m = 0; m < g.n; ++m) {
    b.begin_output();
    // Group count for output m: with tl = 1, outputs 0 and 1 use group 0 and outputs 2 and 3 use
    // group 1.
    const int gl = (m + 1 - tl) / 2;
    while (low_group < gl) advance_group(low, false), ++low_group;
    // The per-tap walk works on a copy, so the group's start pointer moves only through
    // advance_group.
    walk_pointer w = low;
    bool hold_right = low_hold_right;
    for (int i = (m + tl) % 2; i < g.lg0; i += 2) {
      if (w.p == 0) {
        if (w.hold_left) w.hold_left = false, w.s = 0;
        else w.s = 1;
      }
      if (w.p == g.llen - 1) {
        if (hold_right) hold_right = false, w.s = 0;
        else w.s = -1;
      }
      // Leaving the subband means the walk cannot serve this length; the caller then builds the
      // folding plan instead.
      if (w.p < 0 || w.p >= g.llen) return false;
      b.add_fused(g.a_offset + w.p, bank.g0[std::size_t(i)]);
      w.p += w.s;
    }
    const int gh = (m + 1 - th) / 2;
    while (high_group < gh) advance_group(high, true), ++high_group;
    w = high;
    hold_right = high_hold_right;
    int f = 2;
    // With a two-tap highpass, odd n and the last group, the walk backs up one step and uses the
    // right end only once (f = 1).
    if (g.lg1 == 2 && g.n % 2 == 1 && gh == last_high_group) w.p -= w.s, f = 1;
    for (int i = (m + th) % 2; i < g.lg1; i += 2) {
      if (w.p == 0) {
        if (w.hold_left) {
          w.hold_left = false, w.s = 0;
        } else {
          w.s = 1, w.sign = 1;
        }
      }
      if (w.p == g.hlen - 1) {
        if (hold_right) {
          hold_right = false, w.s = 0;
          if (g.even && g.n % 2 == 1) {
            hold_right = true;
            // f counts down from 2: the first hold at the right end weights the sample by 1 and
            // keeps holding; the next gives sign 0, which is skipped below, and releases the hold.
            w.sign = --f;
            if (f == 0) hold_right = false;
          }
        } else {
          w.s = -1;
          if (g.even) w.sign = -1;
        }
      }
      if (w.p < 0 || w.p >= g.hlen) return false;
      if (w.sign != 0) b.add_unfused(g.d_offset + w.p, float(w.sign) * g.g1p[std::size_t(i)]);
      w.p += w.s;
    }
    b.end_output(m);
  }
  return true;
}

// ---- analysis -----------------------------------------------------------------

int fold_whole(int j, int n) {
  // Example n = 5: -2 maps to 2, and 6 maps to 2.
  for (int guard = 0; guard < 16 && (j < 0 || j >= n); ++guard) j = j < 0 ? -j : 2 * (n - 1) - j;
  return std::clamp(j, 0, n - 1);
}

void analysis_by_folding(std::span<const float> h0, std::span<const float> h1, int n, bool inverted,
                         plan_builder& b) {
  const int llen = (n + 1) / 2, hlen = n / 2;
  const int l0 = int(h0.size()), l1 = int(h1.size());
  for (int k = 0; k < llen; ++k) {
    b.begin_output();
    // Lowpass output k is centred on sample 2k; with 9 taps, k = 0 reads -4..4, folded to 4, 3, 2,
    // 1, 0, 1, 2, 3, 4.
    for (int i = 0; i < l0; ++i) b.add_fused(fold_whole(2 * k - (l0 - 1) / 2 + i, n), h0[std::size_t(i)]);
    b.end_output(inverted ? hlen + k : k);
  }
  for (int k = 0; k < hlen; ++k) {
    b.begin_output();
    // Highpass output k is centred on the odd sample 2k + 1.
    for (int i = 0; i < l1; ++i) b.add_fused(fold_whole(2 * k + 1 - (l1 - 1) / 2 + i, n), h1[std::size_t(i)]);
    b.end_output(inverted ? k : llen + k);
  }
}

// Replays the walk for one subband: each output copies the start pointer, which then bounces
// between both ends as it reads the taps; afterwards the start moves two samples, turning only at
// 0.
bool analysis_walk_band(std::span<const float> taps, int start, int count, int n, int first_position,
                        plan_builder& b) {
  walk_pointer st;
  st.p = start;
  for (int k = 0; k < count; ++k) {
    b.begin_output();
    walk_pointer w = st;
    for (std::size_t i = 0; i < taps.size(); ++i) {
      if (w.p == 0) w.s = 1;
      if (w.p == n - 1) w.s = -1;
      if (w.p < 0 || w.p >= n) return false;
      b.add_fused(w.p, taps[i]);
      w.p += w.s;
    }
    b.end_output(first_position + k);
    // Two steps per output give the decimation by two.
    for (int twice = 0; twice < 2; ++twice) {
      if (st.p == 0) st.s = 1;
      st.p += st.s;
    }
  }
  return true;
}

}  // namespace

line_plan make_synthesis_plan(const synthesis_bank& bank, int n, bool inverted, boundary_rule rule) {
  const synthesis_geometry g = describe(bank, n, inverted);
  plan_builder b(n);
  // The walk is tried first unless the rule asks for folding; short-circuiting skips the walk
  // entirely in that case.
  if (rule == boundary_rule::folded || !synthesis_by_walking(bank, g, b)) {
    // Drops the terms of a walk that stopped part-way.
    b.reset();
    synthesis_by_folding(bank, g, b);
  }
  return b.take();
}

// Odd-length (whole-sample symmetric) analysis filters only: the encoder
// always uses the 9/7 pair.
line_plan make_analysis_plan(std::span<const float> lowpass, std::span<const float> highpass, int n,
                             bool inverted, boundary_rule rule) {
  const int llen = (n + 1) / 2, hlen = n / 2;
  plan_builder b(n);
  const int l0 = int(lowpass.size()), l1 = int(highpass.size());
  // Both subbands must walk. The lowpass start of 4 for 9 taps reads 4..0..4, centred on 0; the
  // highpass start of 2 for 7 taps reads 2, 1, 0, 1, 2, 3, 4, centred on sample 1.
  if (rule == boundary_rule::folded || !analysis_walk_band(lowpass, (l0 - 1) / 2, llen, n, inverted ? hlen : 0, b) ||
      !analysis_walk_band(highpass, (l1 - 1) / 2 - 1, hlen, n, inverted ? 0 : llen, b)) {
    b.reset();
    analysis_by_folding(lowpass, highpass, n, inverted, b);
  }
  return b.take();
}

std::uint8_t convert_sample(float y, frame_conversion conversion) {
  // Rounds by adding 0.5 and truncating: with scale 1 and shift 127.6, y = 0.5 gives 128.1, then
  // 128.6, which is stored as 128.
  float t = std::fma(y, conversion.scale, conversion.shift);
  t = float(double(t) + 0.5);
  if (t > 255.0f) return 255;
  if (t >= 0.0f) return std::uint8_t(t);
  return 0;  // negative, or not a number
}

void inverse_transform(const decomposition& tree, const synthesis_bank& bank, float* coefficients, int width,
                       int height, std::uint8_t* pixels, frame_conversion conversion, const kernel_set& kernels) {
  const std::size_t longest = std::size_t(std::max(width, height));
  // Per-line scratch for the row kernels: 16 floats per sample of the longest side, plus 16.
  std::vector<float> work(16 * longest + 16);
  // The lines a pass reads, copied out of the node: 4 MiB (no more than the
  // image, which a small one would waste), or 32 columns of the tallest
  // node (at most 8 MiB). Bands keep whole stripes of the SIMD kernels (32
  // columns, 8 rows) wherever the node has them.
  const std::size_t band_floats =
      std::max(std::min(std::size_t{1} << 20, std::size_t(width) * std::size_t(height)), 32 * longest);
  // Example for 500 x 500: min(2^20, 250000) = 250000 wins over 32 * 500 = 16000, so the band
  // holds 250000 floats.
  std::vector<float> band(band_floats);
  // Nodes are undone from last to first, the reverse of the order in which forward_transform
  // applies them.
  for (int i = node_count - 1; i >= 0; --i) {
    const transform_node& node = tree.nodes[std::size_t(i)];
    const rect& r = node.r;
    // An empty node has nothing to transform and would divide by zero in the stripe sizes below.
    if (r.w == 0 || r.h == 0) continue;
    const line_plan columns = make_synthesis_plan(bank, r.h, node.invert_cols);
    const line_plan rows = make_synthesis_plan(bank, r.w, node.invert_rows);
    float* base = coefficients + std::ptrdiff_t(r.y) * width + r.x;
    // Widest stripe whose copy fits the band, rounded down to a multiple of 32 but never below 32;
    // 250000 floats over 500 rows give 500, so 480.
    const int band_columns = std::max(32, int(band_floats / std::size_t(r.h)) / 32 * 32);
    const int band_rows = std::max(8, int(band_floats / std::size_t(r.w)) / 8 * 8);
    for (int x0 = 0; x0 < r.w; x0 += band_columns) {
      const int w = std::min(band_columns, r.w - x0);
      // The stripe is packed with stride w, and the column pass writes its result back into the
      // node.
      for (int y = 0; y < r.h; ++y)
        std::copy_n(base + std::ptrdiff_t(y) * width + x0, w, band.data() + std::ptrdiff_t(y) * w);
      kernels.column_pass(columns, band.data(), w, base + x0, width, w);
    }
    // Rows are processed only after all columns of the node, in bands of whole rows.
    for (int y0 = 0; y0 < r.h; y0 += band_rows) {
      const int h = std::min(band_rows, r.h - y0);
      for (int y = 0; y < h; ++y)
        std::copy_n(base + std::ptrdiff_t(y0 + y) * width, r.w, band.data() + std::ptrdiff_t(y) * r.w);
      // The first node covers the whole frame: its rows become the pixels.
      if (i == 0)
        kernels.row_pass_to_pixels(rows, band.data(), r.w, pixels + std::ptrdiff_t(y0) * width, width, h,
                                   work.data(), conversion);
      else
        kernels.row_pass(rows, band.data(), r.w, base + std::ptrdiff_t(y0) * width, width, h, work.data());
    }
  }
}

void forward_transform(const decomposition& tree, float* coefficients, float* scratch, int width,
                       int height, const kernel_set& kernels) {
  std::vector<float> work(std::size_t(16) * std::size_t(std::max(width, height)) + 16);
  // Analysis runs the nodes in ascending order, rows before columns within each node.
  for (int i = 0; i < node_count; ++i) {
    const transform_node& node = tree.nodes[std::size_t(i)];
    const rect& r = node.r;
    if (r.w == 0 || r.h == 0) continue;
    const line_plan rows = make_analysis_plan(default_lowpass, default_highpass, r.w, node.invert_rows);
    const line_plan columns = make_analysis_plan(default_lowpass, default_highpass, r.h, node.invert_cols);
    float* base = coefficients + std::ptrdiff_t(r.y) * width + r.x;
    // Rows go into scratch with stride r.w, and the column pass brings them back to the node's
    // place in coefficients.
    kernels.row_pass(rows, base, width, scratch, r.w, r.h, work.data());
    kernels.column_pass(columns, scratch, r.w, base, width, r.w);
  }
}

}  // namespace plavex::wsq
