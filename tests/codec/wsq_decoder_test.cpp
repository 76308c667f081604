// Decoder building blocks (scaled numbers, filters, geometry, boundary handling,
// Huffman tables, NISTCOM parsing) and the decoder's answer to streams that
// break the format, built here segment by segment.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_internal.h"
#include "support/wsq_streams.h"

namespace {

using namespace plavex::wsq;
using namespace std::literals;
using plavex::test::wsq_streams::bytes;
using plavex::test::wsq_streams::coded;
using plavex::test::wsq_streams::dqt_body;
using plavex::test::wsq_streams::reference_dtt;
using plavex::test::wsq_streams::sof_body;
using plavex::test::wsq_streams::stream;

// Appends b to a copy of a; used to chain comment segments.
bytes operator+(bytes a, const bytes& b) { return a.insert(a.end(), b.begin(), b.end()), a; }
// Removes the last byte, making a table or frame body one byte too short.
bytes drop_last(bytes b) { return b.pop_back(), b; }

// ---- numbers and filters -------------------------------------------------------

TEST(WsqScaledNumbers, ReadingRoundsAfterEveryDivision) {
  // read_scaled divides by ten once per scale step with a float rounding after each. The result is
  // compared bit for bit, so any other order of rounding shows.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read_scaled(852698573, 9)), std::bit_cast<std::uint32_t>(0.852698624f));
  // 44 at scale 2 and 44000 at scale 5 must both give the same float as the literal 0.44f.
  EXPECT_EQ(read_scaled(44, 2), 0.44f);
  EXPECT_EQ(read_scaled(44000, 5), 0.44f);
}

// Worked values: 77 becomes 7700 at scale 2, not 77 at scale 0 and not 77000 at scale 3, which
// exceeds 16 bits. 143.068527 rounds to 14307 at scale 2.
TEST(WsqScaledNumbers, WritingKeepsFiveDigits) {
  struct case16 {
    float x;
    std::uint8_t scale;
    std::uint16_t value;
  };
  for (const case16& c : {case16{143.068527f, 2, 14307}, case16{1.05522287f, 4, 10552}, case16{0.0f, 0, 0},
                          case16{77.0f, 2, 7700}, case16{141.07f, 2, 14107}}) {
    std::uint8_t scale;
    std::uint16_t value;
    ASSERT_TRUE(write_scaled16(c.x, scale, value)) << c.x;
    EXPECT_EQ(scale, c.scale) << c.x;
    EXPECT_EQ(value, c.value) << c.x;
  }
  std::uint8_t scale;
  std::uint16_t value;
  // write_scaled16 returns false for 65535 and for a negative value; the outputs are not checked
  // then.
  EXPECT_FALSE(write_scaled16(65535.0f, scale, value));
  EXPECT_FALSE(write_scaled16(-1.0f, scale, value));
}

// The taps as the reference coder writes them: its float loop loses digits.
TEST(WsqScaledNumbers, FilterTapsAreWrittenWithTheirRounding) {
  struct tap_case {
    float tap;
    std::uint8_t scale;
    std::uint32_t value;
  };
  // Only the centre and one side of each symmetric filter are listed: lowpass indices 4 to 8 and
  // highpass 3 to 6.
  const tap_case cases[] = {
      {default_lowpass[4], 9, 852698573},   {default_lowpass[5], 10, 3774028186}, {default_lowpass[6], 10, 1106243994},
      {default_lowpass[7], 11, 2384946381}, {default_lowpass[8], 11, 3782845235}, {default_highpass[3], 9, 788485632},
      {default_highpass[4], 10, 4180923187}, {default_highpass[5], 11, 4068942234}, {default_highpass[6], 10, 645388851}};
  for (const tap_case& c : cases) {
    std::uint8_t scale;
    std::uint32_t value;
    // Magnitudes are written because the sign is stored separately, as the sign byte read in
    // bank_of shows.
    ASSERT_TRUE(write_scaled32(std::fabs(c.tap), scale, value));
    EXPECT_EQ(scale, c.scale) << c.tap;
    EXPECT_EQ(value, c.value) << c.tap;
  }
}

TEST(WsqFilters, DefaultAnalysisTapsAreTheSinglePrecisionConstants) {
  const std::uint32_t lowpass_bits[9] = {0x3D1AF203, 0xBCC35FF4, 0xBDE28F0C, 0x3EC13AF2, 0x3F5A4A76,
                                         0x3EC13AF2, 0xBDE28F0C, 0xBCC35FF4, 0x3D1AF203};
  const std::uint32_t highpass_bits[7] = {0x3D842CF6, 0xBD26A9F2, 0xBED61031, 0x3F49DA31,
                                          0xBED61031, 0xBD26A9F2, 0x3D842CF6};
  // Both tables are symmetric around their centre tap (index 4 of 9, index 3 of 7). Comparing raw
  // float bits exposes any change in rounding.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(default_lowpass[std::size_t(i)]), lowpass_bits[i]) << i;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(default_highpass[std::size_t(i)]), highpass_bits[i]) << i;
}

// Parses a transform-table segment. Bytes 4 and 5, after the marker and length, are the two filter
// lengths; 6-byte records of sign, scale and a big-endian 32-bit value follow. The first (l0 + 1)
// / 2 taps form one half-filter and the rest the other, so a 9/7 table gives 5 and 4 of its 9
// records.
synthesis_bank bank_of(const bytes& dtt) {
  const int l0 = dtt[4], l1 = dtt[5];
  std::vector<float> taps;
  // The condition p + 6 <= size stops before a partial trailing record.
  for (std::size_t p = 6; p + 6 <= dtt.size(); p += 6) {
    const std::uint32_t v = std::uint32_t(dtt[p + 2]) << 24 | std::uint32_t(dtt[p + 3]) << 16 | std::uint32_t(dtt[p + 4]) << 8 | dtt[p + 5];
    const float t = read_scaled(v, dtt[p + 1]);
    taps.push_back(dtt[p] ? -t : t);
  }
  const std::size_t na = std::size_t(l0 + 1) / 2;
  return make_synthesis_bank(l0, l1, std::span(taps).first(na), std::span(taps).subspan(na));
}

// The synthesis bank rebuilt from the reference table must have 9 and 7 taps, be odd, and match
// exact float bits. That match depends on read_scaled's rounding.
TEST(WsqFilters, SynthesisFiltersFromTheTransformTable) {
  const synthesis_bank bank = bank_of(reference_dtt);
  const std::uint32_t g1[9] = {0x3D1AF202, 0x3CC35FF5, 0xBDE28F0A, 0xBEC13AF1, 0x3F5A4A75,
                               0xBEC13AF1, 0xBDE28F0A, 0x3CC35FF5, 0x3D1AF202};
  const std::uint32_t g0[7] = {0xBD842CF7, 0xBD26A9F5, 0x3ED61030, 0x3F49DA32, 0x3ED61030, 0xBD26A9F5, 0xBD842CF7};
  ASSERT_EQ(bank.g1.size(), 9u);
  ASSERT_EQ(bank.g0.size(), 7u);
  EXPECT_FALSE(bank.even);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(bank.g1[std::size_t(i)]), g1[i]) << i;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(bank.g0[std::size_t(i)]), g0[i]) << i;
}

// ---- geometry -----------------------------------------------------------------

TEST(WsqGeometry, NodesAndSubbandsOfA545By638Image) {
  // The 545 x 638 image splits unevenly at each level. Node 2 starts at x = 273 because 545 = 273
  // + 272, with the left part taking the extra sample. Subbands 0 and 3 split node 19's 35 x 40
  // into 18 + 17 columns and 20 + 20 rows.
  const decomposition d = build_decomposition(545, 638);
  struct node_case {
    int index, x, y, w, h;
    bool rows, cols;
  };
  for (const node_case& c : {node_case{0, 0, 0, 545, 638, false, false}, node_case{2, 273, 0, 272, 319, true, false},
                             node_case{5, 0, 160, 137, 159, false, true}, node_case{9, 205, 80, 68, 80, true, true},
                             node_case{13, 69, 239, 68, 80, true, true}, node_case{19, 0, 0, 35, 40, false, false}}) {
    const transform_node& n = d.nodes[std::size_t(c.index)];
    EXPECT_EQ((std::array{n.r.x, n.r.y, n.r.w, n.r.h}), (std::array{c.x, c.y, c.w, c.h})) << "node " << c.index;
    EXPECT_EQ(n.invert_rows, c.rows) << "node " << c.index;
    EXPECT_EQ(n.invert_cols, c.cols) << "node " << c.index;
  }
  struct band_case {
    int k, x, y, w, h;
  };
  // Subband 63 ends at 409 + 136 = 545 and 478 + 160 = 638, the image's far corner.
  for (const band_case& c : {band_case{0, 0, 0, 18, 20}, band_case{3, 18, 20, 17, 20}, band_case{4, 35, 0, 34, 40},
                             band_case{19, 137, 0, 34, 40}, band_case{37, 0, 200, 35, 39}, band_case{51, 137, 160, 136, 159},
                             band_case{56, 0, 319, 137, 159}, band_case{63, 409, 478, 136, 160}}) {
    const rect& r = d.subbands[std::size_t(c.k)];
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{c.x, c.y, c.w, c.h})) << "subband " << c.k;
  }
}

// The subbands tile the image exactly, whatever its size.
TEST(WsqGeometry, SubbandsTileEveryImageSize) {
  // Sizes include single pixels, lines of 1000 and 65535 x 3. Areas are summed in 64 bits, and the
  // sum must equal w*h with every rect inside the image.
  for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {1000, 1}, {1, 1000}, {49, 50}, {545, 638}, {65535, 3}}) {
    const decomposition d = build_decomposition(w, h);
    std::uint64_t area = 0;
    for (const rect& r : d.subbands) {
      area += r.area();
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h) << w << "x" << h;
    }
    EXPECT_EQ(area, std::uint64_t(w) * std::uint64_t(h)) << w << "x" << h;
  }
}

// ---- boundary handling ---------------------------------------------------------

// Filter banks of the reference set: 9/7 (the default), the even 6/10 and
// 10/10 families and the odd 9/11; tap values are arbitrary here.
synthesis_bank arbitrary_bank(int l0, int l1) {
  // Each half-filter gets (l + 1) / 2 taps: 6 gives 3, 10 gives 5, 9 gives 5 and 11 gives 6. The
  // taps 0.5/(i+1) and 0.75/(i+2) are nonzero and distinct, so a tap in the wrong place changes
  // the plan.
  std::vector<float> a(std::size_t(l0 + 1) / 2), b(std::size_t(l1 + 1) / 2);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5f / float(i + 1);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = 0.75f / float(i + 2);
  return make_synthesis_bank(l0, l1, a, b);
}

// Compares plans by shape rather than storage: for each output, the tap count and the fused_end
// offset relative to its begin, then each tap's source index and exact coefficient. Plans of
// different lengths fail at once.
bool same_plan(const line_plan& a, const line_plan& b) {
  if (a.length != b.length) return false;
  for (int o = 0; o < a.length; ++o) {
    const auto& x = a.outputs[std::size_t(o)];
    const auto& y = b.outputs[std::size_t(o)];
    if (x.end - x.begin != y.end - y.begin || x.fused_end - x.begin != y.fused_end - y.begin) return false;
    for (std::uint32_t t = 0; t < x.end - x.begin; ++t)
      if (a.source[x.begin + t] != b.source[y.begin + t] || a.coefficient[x.begin + t] != b.coefficient[y.begin + t])
        return false;
  }
  return true;
}

// The reference walk and single reflections agree once lines are long
// enough for one reflection per index.
TEST(WsqBoundaries, WalkAgreesWithReflectionOnLongLines) {
  // from is the shortest line length checked for each bank. From there up to 40 samples, the
  // default plan and the folded plan must agree in both orientations.
  struct bank_case {
    int l0, l1, from;
  };
  for (const bank_case& c : {bank_case{9, 7, 6}, bank_case{6, 10, 5}, bank_case{10, 10, 6}, bank_case{9, 11, 7}}) {
    const synthesis_bank bank = arbitrary_bank(c.l0, c.l1);
    for (int n = c.from; n <= 40; ++n)
      for (bool inverted : {false, true})
        EXPECT_TRUE(same_plan(make_synthesis_plan(bank, n, inverted),
                              make_synthesis_plan(bank, n, inverted, boundary_rule::folded)))
            << c.l0 << "/" << c.l1 << " n=" << n << " inverted=" << inverted;
  }
  // Analysis plans with the default taps agree from 5 samples on.
  for (int n = 5; n <= 40; ++n)
    for (bool inverted : {false, true})
      EXPECT_TRUE(same_plan(make_analysis_plan(default_lowpass, default_highpass, n, inverted),
                            make_analysis_plan(default_lowpass, default_highpass, n, inverted, boundary_rule::folded)))
          << "analysis n=" << n;
}

// Every plan stays inside its line, down to single samples.
TEST(WsqBoundaries, PlansStayInsideShortLines) {
  // Includes a 2/2 bank and lengths 1 to 12, where most taps reach past the ends of the line.
  for (const synthesis_bank& bank : {bank_of(reference_dtt), arbitrary_bank(6, 10), arbitrary_bank(10, 10),
                                     arbitrary_bank(9, 11), arbitrary_bank(2, 2)}) {
    for (int n = 1; n <= 12; ++n)
      for (bool inverted : {false, true}) {
        const line_plan p = make_synthesis_plan(bank, n, inverted);
        // Every source index must lie in [0, n), and every output must have at least one tap.
        for (std::int32_t s : p.source) EXPECT_TRUE(s >= 0 && s < n) << "n=" << n;
        for (const auto& o : p.outputs) EXPECT_LT(o.begin, o.end) << "n=" << n;
      }
  }
}

// Analysis followed by synthesis gives the line back. Lines of 4 and 5
// samples are left out: there the reference coder's own walk, kept for
// compatibility, does not invert its analysis.
TEST(WsqBoundaries, AnalysisThenSynthesisReconstructsLines) {
  // The synthesis bank comes from the reference table and the analysis uses the default taps, so
  // the pair is the one a real encode and decode would use.
  const synthesis_bank bank = bank_of(reference_dtt);
  const kernel_set& k = portable_kernel_set();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> sample(-100.0f, 100.0f);
  // For each length and orientation, a random line in [-100, 100] with seed 7 goes through
  // analysis and then synthesis as a single row of n samples, and every sample must come back
  // within 1e-3.
  for (int n = 1; n <= 40; ++n)
    for (bool inverted : {false, true}) {
      if (n == 4 || n == 5) continue;
      const auto length = static_cast<std::size_t>(n);
      std::vector<float> line(length), bands(length), back(length);
      for (float& v : line) v = sample(rng);
      k.row_pass(make_analysis_plan(default_lowpass, default_highpass, n, inverted), line.data(), n, bands.data(), n, 1,
                 nullptr);
      k.row_pass(make_synthesis_plan(bank, n, inverted), bands.data(), n, back.data(), n, 1, nullptr);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(back[std::size_t(i)], line[std::size_t(i)], 1e-3) << "n=" << n << " i=" << i;
    }
}

// ---- Huffman tables -------------------------------------------------------------

// Skewed counts push codes beyond 16 bits; the limited table still
// satisfies the code-space bound, keeps the all-ones code free, and every
// symbol that occurs gets a code.
TEST(WsqHuffman, EncoderTablesFitSixteenBits) {
  // Fibonacci counts for symbols 1 to 40 (1, 1, 2, 3, 5, ...) make an unlimited Huffman tree one
  // level deeper per symbol, far past 16 bits.
  std::array<std::uint64_t, 256> freq{};
  std::uint64_t a = 1, b = 1;
  for (int s = 1; s <= 40; ++s) {
    freq[std::size_t(s)] = a;
    const std::uint64_t c = a + b;
    a = b, b = c;
  }
  huffman_table table;
  ASSERT_TRUE(build_huffman_table(freq, table));
  std::array<huffman_code, 256> codes;
  ASSERT_TRUE(assign_huffman_codes(table, codes));
  double kraft = 0;
  for (int s = 1; s <= 40; ++s) {
    ASSERT_GT(codes[std::size_t(s)].length, 0) << s;
    ASSERT_LE(codes[std::size_t(s)].length, 16) << s;
    kraft += std::ldexp(1.0, -codes[std::size_t(s)].length);
  }
  // A Kraft sum of 2^-length strictly below 1 leaves room unused, which is where the all-ones code
  // stays free.
  EXPECT_LT(kraft, 1.0);
  huffman_decoder decoder;
  EXPECT_TRUE(build_huffman_decoder(table, decoder));
}

TEST(WsqHuffman, EmptyAndSingleSymbolTables) {
  // All-zero counts give an empty table without failing. One symbol with count 5 gets a single
  // code of length 1, since bits is indexed by code length.
  std::array<std::uint64_t, 256> freq{};
  huffman_table table;
  ASSERT_TRUE(build_huffman_table(freq, table));
  EXPECT_TRUE(table.values.empty());
  freq[180] = 5;
  ASSERT_TRUE(build_huffman_table(freq, table));
  ASSERT_EQ(table.values, (std::vector<std::uint8_t>{180}));
  EXPECT_EQ(table.bits[1], 1);
}

// ---- NISTCOM --------------------------------------------------------------------

TEST(WsqNistcom, ResolutionOfAComment) {
  struct ppi_case {
    std::string_view text;
    int status, ppi;
  };
  // "5x0" gives 5 because the value ends at the first non-digit, and a doubled space before -1
  // still parses. A missing PPI fails with status_nistcom_no_ppi, and ppi is not checked then.
  const ppi_case cases[] = {
      {"NIST_COM 2\nPPI 500", status_ok, 500},
      {"NIST_COM 2\nPPI 5x0", status_ok, 5},
      {"NIST_COM 2\nPPI  -1", status_ok, -1},
      {"NIST_COM 2\nPPI ", status_ok, -1},           // no value
      {"NIST_COM 2\nPPI", status_ok, -1},            // no value
      {"NIST_COM 3\nPPI 300\nPPI 600", status_ok, 600},  // the later value wins
      {"NIST_COM 2\nPIX_WIDTH 4", status_nistcom_no_ppi, 0},
      {"NIST_COM 2\nFOO\nPPI 500", status_nistcom_no_ppi, 0},  // a line feed does not end a name
      {"NIST_COM 2\nPPI 700\0PPI 800"sv, status_ok, 700},  // the text ends at a NUL
  };
  for (const ppi_case& c : cases) {
    int ppi = 0;
    EXPECT_EQ(nistcom_ppi(c.text, ppi), c.status) << c.text;
    if (c.status == status_ok) {
      EXPECT_EQ(ppi, c.ppi) << c.text;
    }
  }
}

TEST(WsqNistcom, ParsesAndFormatsEntries) {
  nistcom_list list;
  // The space and tab between name and value are dropped, but trailing spaces stay ("4 5 "). A
  // name with nothing after it has no value, and blank lines make no entries, so the list holds
  // NIST_COM, SD_ID, EMPTY and PPI. Formatting writes one space after each name, which keeps
  // "EMPTY ". A leading space before NIST_COM stops the parse.
  ASSERT_TRUE(parse_nistcom("NIST_COM 3\nSD_ID \t 4 5 \nEMPTY \n\n\nPPI 500", list));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].name, "SD_ID");
  EXPECT_EQ(list[1].value, "4 5 ");
  EXPECT_FALSE(list[2].value.has_value());
  EXPECT_EQ(format_nistcom(list), "NIST_COM 3\nSD_ID 4 5 \nEMPTY \nPPI 500");
  EXPECT_FALSE(parse_nistcom(" NIST_COM 1", list));
}

// ---- hostile and unusual streams -----------------------------------------------------

// Streams for a 64 x 64 frame in which only subband 0 (2 x 2 coefficients)
// is coded, with a table of 4-bit codes.
// Symbols of the test table; code = position, 4 bits each.
const bytes table_symbols = {4, 101, 102, 103, 104, 105, 106, 181, 179, 1, 3, 0, 2};
// Returns the symbol's position in table_symbols, or -1. All 13 symbols get 4-bit codes, so the
// canonical codes run 0 to 12 in table order and the position equals the code. Codes 13 to 15,
// all-ones included, stay unused.
int code_of(int symbol) {
  for (std::size_t i = 0; i < table_symbols.size(); ++i)
    if (table_symbols[i] == symbol) return int(i);
  return -1;
}

bytes dht_body(std::uint8_t id, const bytes& symbols = table_symbols) {
  // The body is the table id, then sixteen counts of codes per length starting at length 1. Index
  // 4 holds the number of 4-bit codes, which here covers every symbol.
  bytes body = {id, 0, 0, 0, std::uint8_t(symbols.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return body.insert(body.end(), symbols.begin(), symbols.end()), body;
}

// A symbol's code and its bit length, 4, as coded() takes them.
std::pair<std::uint32_t, int> sym(int symbol) { return {std::uint32_t(code_of(symbol)), 4}; }

// One run symbol covering all four coefficients of subband 0. Symbol 3 alone is one short, as a
// broken case shows.
const bytes four_zeros = coded({sym(4)});

// SOI, tables, frame and one block; `after_frame` goes between SOF and SOB.
bytes tiny_stream(const bytes& data = four_zeros, const bytes& before_frame = {}, const bytes& after_frame = {},
                  const bytes& frame = sof_body()) {
  // Order: SOI, optional bytes, transform table, quantization table, Huffman table 0, frame
  // header, optional bytes, one block using table 0, coded data, EOI.
  stream s;
  s.marker(marker_soi).raw(before_frame).raw(reference_dtt).segment(marker_dqt, dqt_body());
  s.segment(marker_dht, dht_body(0)).segment(marker_sof, frame).raw(after_frame);
  s.segment(marker_sob, {0}).raw(data).marker(marker_eoi);
  return s.b;
}

bytes com(const std::string& text) {
  stream s;
  s.segment(marker_com, bytes(text.begin(), text.end()));
  return s.b;
}

// Failures print nothing here. max_pixels lets a case set a limit below the frame's 64 * 64 = 4096
// pixels.
int decode_quietly(const bytes& data, decoded_image& image, std::uint64_t max_pixels = default_max_pixels) {
  decode_options o;
  o.report_errors = false;
  o.max_pixels = max_pixels;
  return wsq_decode_mem(image, data, o);
}

TEST(WsqStreams, TinyStreamDecodes) {
  decoded_image image;
  ASSERT_EQ(decode_quietly(tiny_stream(), image), status_ok);
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 64);
  // The software and encoder numbers are those sof_body writes into the frame header.
  EXPECT_EQ(image.software_number, 7);
  EXPECT_EQ(image.encoder_number, 2);
  // No coefficient: every pixel is the mean shift M = 128.
  for (std::uint8_t p : image.pixels) ASSERT_EQ(p, 128);
}

struct variant_case {
  const char* what;
  bytes stream;
};

class EquivalentStreams : public testing::TestWithParam<variant_case> {};

// Streams that lay the same coefficients out differently decode alike.
TEST_P(EquivalentStreams, DecodeLikeThePlainOne) {
  decoded_image plain, variant;
  // The plain stream codes four coefficients: symbol 181, an 8-bit escape carrying 200, a run of
  // one zero, and symbol 179. Each variant must decode to the same pixels.
  ASSERT_EQ(decode_quietly(tiny_stream(coded({sym(181), {code_of(101), 4}, {200, 8}, sym(1), sym(179)})), plain), 0);
  ASSERT_EQ(decode_quietly(GetParam().stream, variant), 0) << GetParam().what;
  EXPECT_TRUE(std::equal(plain.pixels.begin(), plain.pixels.end(), variant.pixels.begin(), variant.pixels.end()));
}

bytes restart_stream() {
  // The first two coefficients, then the bytes FF B0, then the last two. A restart-interval
  // segment with value 2 comes before the frame.
  bytes data = coded({sym(181), {code_of(101), 4}, {200, 8}});
  const bytes rest = coded({sym(1), sym(179)});
  data.insert(data.end(), {0xFF, 0xB0});
  data.insert(data.end(), rest.begin(), rest.end());
  stream s;
  s.marker(marker_soi).raw(reference_dtt).segment(marker_dqt, dqt_body()).segment(marker_dht, dht_body(0));
  s.segment(marker_drt, {0, 2}).segment(marker_sof, sof_body()).segment(marker_sob, {0}).raw(data).marker(marker_eoi);
  return s.b;
}

// Two blocks with a table, a comment and a re-sent quantization table
// between them; the second block uses table 5.
bytes two_block_stream() {
  stream s;
  s.marker(marker_soi).raw(reference_dtt).segment(marker_dqt, dqt_body()).segment(marker_dht, dht_body(0));
  // The first block codes two coefficients with table 0. The second block, under table 5 defined
  // between the blocks, codes the remaining zero and 179.
  s.segment(marker_sof, sof_body()).segment(marker_sob, {0}).raw(coded({sym(181), {code_of(101), 4}, {200, 8}}));
  s.raw(com("between blocks")).segment(marker_dht, dht_body(5)).segment(marker_dqt, dqt_body());
  s.segment(marker_sob, {5}).raw(coded({sym(1), sym(179)})).raw(com("after the last block")).marker(marker_eoi);
  return s.b;
}

INSTANTIATE_TEST_SUITE_P(
    Wsq, EquivalentStreams,
    testing::Values(variant_case{"restart marker inside the block", restart_stream()},
                    variant_case{"tables and comments between blocks", two_block_stream()},
                    variant_case{"bytes after the end of image",
                                 [] {
                                   // Three bytes after EOI, including an FF FF pair, must not
                                   // change the result.
                                   bytes b = tiny_stream(coded({sym(181), {code_of(101), 4}, {200, 8}, sym(1), sym(179)}));
                                   return b.insert(b.end(), {0x12, 0xFF, 0xFF}), b;
                                 }()},
                    variant_case{"end of image cut after its FF (a record one byte short)",
                                 [] {
                                   // Dropping the last byte leaves the EOI as a lone FF.
                                   bytes b = tiny_stream(coded({sym(181), {code_of(101), 4}, {200, 8}, sym(1), sym(179)}));
                                   return b.pop_back(), b;
                                 }()},
                    variant_case{"comments and a restart interval before the frame",
                                 tiny_stream(coded({sym(181), {code_of(101), 4}, {200, 8}, sym(1), sym(179)}),
                                             [] {
                                               stream s;
                                               // Two comments and a restart-interval segment placed
                                               // ahead of the transform table.
                                               s.raw(com("first")).segment(marker_drt, {0, 9}).raw(com("second"));
                                               return s.b;
                                             }())}),
    [](const auto& info) { return std::to_string(info.index); });

struct broken_case {
  const char* what;
  bytes stream;
  int status;
  std::uint64_t max_pixels = default_max_pixels;
};

class BrokenStreams : public testing::TestWithParam<broken_case> {};

TEST_P(BrokenStreams, FailWithTheirStatus) {
  const broken_case& c = GetParam();
  decoded_image image;
  // A width no decode here would produce; it must survive every failing case.
  image.width = 12345;
  EXPECT_EQ(decode_quietly(c.stream, image, c.max_pixels), c.status) << c.what;
  EXPECT_EQ(image.width, 12345) << "a failed decode leaves the output alone";
}

// Walks the segment headers and replaces the first segment with the wanted marker by one holding
// the new body, with a fresh length. When the marker is absent, it records a test failure and
// returns the stream unchanged.
bytes replace_segment_body(bytes s, std::uint16_t marker, const bytes& body) {
  for (std::size_t p = 2; p + 4 <= s.size();) {
    const std::size_t n = std::size_t(s[p + 2]) << 8 | s[p + 3];
    if ((s[p] << 8 | s[p + 1]) == marker) {
      stream seg;
      seg.segment(marker, body);
      s.erase(s.begin() + std::ptrdiff_t(p), s.begin() + std::ptrdiff_t(p + 2 + n));
      s.insert(s.begin() + std::ptrdiff_t(p), seg.b.begin(), seg.b.end());
      return s;
    }
    p += 2 + n;
  }
  ADD_FAILURE() << "no such segment";
  return s;
}

std::vector<broken_case> broken_cases() {
  // Most cases change one thing in this valid stream. "larger than allowed" keeps it intact but
  // sets max_pixels to 4095, one below 64 * 64. A 16-bit run of 65535 exceeds the four
  // coefficients. FF 00 pairs supply all-ones bits, which match no code. Escape 101 right before
  // EOI leaves its 8 value bits missing.
  const bytes good = tiny_stream();
  bytes no_soi = good;
  // Changing the second byte means the stream no longer opens with SOI.
  no_soi[1] = 0xA1;
  bytes bad_dtt_parity = reference_dtt;
  // A second filter length of 8 against the odd first length gives filters of different parity.
  bad_dtt_parity[5] = 8;
  bytes short_dtt = reference_dtt;
  // The low length byte is changed and one tap record removed, leaving fewer records than the two
  // filter lengths need.
  short_dtt[3] = 0x34;
  short_dtt.resize(short_dtt.size() - 6);
  bytes oversubscribed = dht_body(0, {4, 1, 3});
  // Declares three codes of length 1, where only two 1-bit codes exist.
  oversubscribed[1] = 3, oversubscribed[4] = 0;
  bytes many_codes = dht_body(0);
  // 200 codes of length 15 and 100 of length 16 on top of the 13 four-bit ones make 313, over 256.
  many_codes[15] = 200, many_codes[16] = 100;
  bytes ends_in_ff = good;
  // The EOI is dropped and the last remaining byte overwritten with FF.
  ends_in_ff.resize(ends_in_ff.size() - 2);
  ends_in_ff.back() = 0xFF;
  bytes long_segment = good;
  // Setting that byte to FF declares a length of 0xFF03 = 65283 bytes, far past the end of the
  // stream.
  long_segment[long_segment.size() - 2 - four_zeros.size() - 3] = 0xFF;  // high byte of the SOB length
  return {
      {"empty", {}, status_bad_stream},
      {"no start of image", no_soi, status_bad_stream},
      {"block before the frame", [] { stream s; s.marker(marker_soi).segment(marker_sob, {0}); return s.b; }(), status_bad_stream},
      {"filters of different parity", replace_segment_body(good, marker_dtt, bytes(bad_dtt_parity.begin() + 4, bad_dtt_parity.end())), status_bad_tables},
      {"transform table shorter than its filters", [&] { stream s; s.marker(marker_soi).raw(short_dtt); return s.b; }(), status_bad_tables},
      {"quantization table of 388 bytes", replace_segment_body(good, marker_dqt, drop_last(dqt_body())), status_bad_tables},
      {"Huffman table id 8", replace_segment_body(good, marker_dht, dht_body(8)), status_bad_tables},
      {"more than 256 codes", replace_segment_body(good, marker_dht, many_codes), status_bad_tables},
      {"codes over-subscribe", replace_segment_body(good, marker_dht, oversubscribed), status_bad_tables},
      {"frame header of 16 bytes", replace_segment_body(good, marker_sof, drop_last(sof_body())), status_bad_stream},
      {"zero width", tiny_stream(four_zeros, {}, {}, sof_body(0, 64)), status_bad_frame},
      {"larger than allowed", good, status_bad_frame, 4095},
      {"block uses an undefined table", replace_segment_body(good, marker_sob, {3}), status_bad_tables},
      {"no transform table", [] { bytes b = tiny_stream(); b.erase(b.begin() + 2, b.begin() + 2 + std::ptrdiff_t(reference_dtt.size())); return b; }(), status_bad_tables},
      {"end of image before any block", [] { stream s; s.marker(marker_soi).raw(reference_dtt).segment(marker_dqt, dqt_body()).segment(marker_sof, sof_body()).marker(marker_eoi); return s.b; }(), status_bad_stream},
      {"one coefficient too many", tiny_stream(coded({sym(4), sym(181)})), status_bad_entropy},
      {"one coefficient too few", tiny_stream(coded({sym(3)})), status_bad_entropy},
      {"run longer than the frame", tiny_stream(coded({{code_of(106), 4}, {65535, 16}})), status_bad_entropy},
      {"invalid symbol 0", tiny_stream(coded({sym(0), sym(4)})), status_bad_entropy},
      {"marker inside escape bits", tiny_stream(coded({sym(3), {code_of(101), 4}})), status_bad_entropy},
      {"no code matches", tiny_stream(bytes{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}), status_bad_entropy},
      {"data ends inside the block", [&] { bytes b = good; b.resize(b.size() - 2); return b; }(), status_bad_stream},
      // The trailing FF is read as a cut EOI, so the block is one byte short.
      {"data ends on a FF byte", ends_in_ff, status_bad_entropy},
      {"segment runs past the data", long_segment, status_bad_stream},
      {"unknown marker after the frame", [&] { bytes b = good; b.insert(b.end() - 2, {0xFF, 0xA9}); return b; }(), status_bad_stream},
      {"NISTCOM without PPI", tiny_stream(four_zeros, com("NIST_COM 2\nPIX_WIDTH 64")), status_nistcom_no_ppi},
      {"NISTCOM without PPI after the frame", tiny_stream(four_zeros, {}, com("NIST_COM 1")), status_nistcom_no_ppi},
  };
}

INSTANTIATE_TEST_SUITE_P(Wsq, BrokenStreams, testing::ValuesIn(broken_cases()),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(WsqStreams, ResolutionComesFromTheFirstNistcomBeforeTheFirstBlock) {
  struct ppi_case {
    bytes stream;
    int ppi;
  };
  // Only the first NISTCOM before the first block counts. Plain text is skipped, and a second
  // NISTCOM before the block does not override 500. A NISTCOM after the frame but before the block
  // gives 250, and one inserted before EOI leaves -1.
  const ppi_case cases[] = {
      {tiny_stream(), -1},
      {tiny_stream(four_zeros, com("free text")), -1},
      {tiny_stream(four_zeros, com("NIST_COM 2\nPPI 500")), 500},
      {tiny_stream(four_zeros, com("NIST_COM 2\nPPI 500") + com("NIST_COM 2\nPPI 1000")), 500},
      {tiny_stream(four_zeros, com("x"), com("NIST_COM 2\nPPI 250")), 250},
      // After the first block a comment describes nothing.
      {[] { bytes b = tiny_stream(); const bytes c = com("NIST_COM 1"); b.insert(b.end() - 2, c.begin(), c.end()); return b; }(), -1},
  };
  for (const ppi_case& c : cases) {
    decoded_image image;
    ASSERT_EQ(decode_quietly(c.stream, image), status_ok);
    EXPECT_EQ(image.ppi, c.ppi);
  }
}

// A 16-bit escape keeps its full magnitude (above the int16 range), and a
// FF data byte is followed by a stuffed 00.
TEST(WsqStreams, SixteenBitEscapesAndStuffedBytes) {
  // Escape 103 carries a 16-bit value. 0xFFFF puts an FF into the coded bytes, so a stuffed 00
  // must follow it, which the search checks. 0xFFFF and 0x7FFF must decode to different pixels, so
  // the large value is not cut to the int16 limit.
  const bytes data = coded({{code_of(103), 4}, {0xFFFF, 16}, sym(3)});
  const bytes stuffed = {0xFF, 0x00};
  ASSERT_NE(std::search(data.begin(), data.end(), stuffed.begin(), stuffed.end()), data.end());
  decoded_image big, small;
  ASSERT_EQ(decode_quietly(tiny_stream(data), big), status_ok);
  ASSERT_EQ(decode_quietly(tiny_stream(coded({{code_of(103), 4}, {0x7FFF, 16}, sym(3)})), small), status_ok);
  EXPECT_FALSE(std::equal(big.pixels.begin(), big.pixels.end(), small.pixels.begin(), small.pixels.end()));
}

TEST(WsqStreams, FailuresAreReportedOnStandardError) {
  testing::internal::CaptureStderr();
  decoded_image image;
  // With default options the failure is reported: the message starts with "ERROR : " and ends in a
  // newline.
  EXPECT_EQ(wsq_decode_mem(image, bytes{0xFF, 0xA1}), status_bad_stream);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("ERROR : ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

// Every prefix and many single-byte changes of a real stream end cleanly.
TEST(WsqStreams, TruncatedAndCorruptedStreamsEndCleanly) {
  std::vector<std::uint8_t> pixels(std::size_t(70) * 60);
  std::mt19937 rng(3);
  for (auto& p : pixels) p = std::uint8_t(rng());
  bytes good;
  // The real stream: a 70 x 60 noise image encoded at rate 2.25 with 8-bit depth, 500 ppi and a
  // comment.
  ASSERT_EQ(wsq_encode_mem(good, 2.25f, pixels, 70, 60, 8, 500, "comment"), status_ok);
  decoded_image image;
  // Every prefix fails but the one that lost only the last byte of its EOI.
  for (std::size_t n = 0; n + 1 < good.size(); ++n)
    EXPECT_LT(decode_quietly(bytes(good.begin(), good.begin() + std::ptrdiff_t(n)), image), 0) << n;
  // Each byte is changed twice, once with bit i mod 8 flipped and once set to FF. The status is
  // ignored, so these decodes only have to return.
  for (std::size_t i = 0; i < good.size(); ++i) {
    bytes bad = good;
    bad[i] = std::uint8_t(bad[i] ^ (1u << (i % 8)));
    decode_quietly(bad, image);
    bad[i] = 0xFF;
    decode_quietly(bad, image);
  }
}

}  // namespace
