// Encoder: exact streams for formula-defined images, rate and quality on the
// NIST encoder inputs, the NISTCOM comment it writes, and refused inputs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/wsq/wsq.h"

namespace {

namespace fs = std::filesystem;
using plavex::wsq::decoded_image;
using plavex::wsq::wsq_decode_mem;
using plavex::wsq::wsq_encode_mem;

// Each input, reference stream and dimension list is looked up under the wsq folder of the test
// data directory that the build passes in as PLAVEX_TESTDATA.
const fs::path wsq_data = fs::path(PLAVEX_TESTDATA) / "wsq";

// Reads the whole file as bytes. A missing or unreadable file gives an empty vector rather than an
// error, so the callers catch it through a size check or a failed decode.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fingerprint-like test image: diagonal ridges plus xorshift noise.
std::vector<std::uint8_t> ridges(int w, int h) {
  // One byte per pixel, row after row; the reserve only avoids regrowth for large images such as
  // 1001x777.
  std::vector<std::uint8_t> p;
  p.reserve(std::size_t(w) * std::size_t(h));
  // The generator starts from a fixed seed, so each call with the same size returns the same
  // pixels. The raster hashes in the exact-stream cases depend on this.
  std::uint32_t s = 2463534242u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // One xorshift32 step per pixel. Only the top five bits (s >> 27, 0 to 31) are used, as
      // noise added on top of the ridge.
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      // t is the pixel's phase within a 24-step ridge period, and the x*y/97 term bends the
      // stripes across the image. For example, x=5, y=3 gives 15+6+0=21.
      const int t = (3 * x + 2 * y + x * y / 97) % 24;
      // A triangle wave. It rises by 20 per step to 220 at t=11, peaks at 240 at t=12 and falls
      // back. For t=21 it is 20*3=60.
      const int ridge = t < 12 ? 20 * t : 20 * (24 - t);
      // The pixel is 8 plus ridge plus noise, clamped to a byte. The largest sum, 8+240+31=279,
      // becomes 255; with t=21 the pixel lies between 68 and 99.
      p.push_back(std::uint8_t(std::min(255, 8 + ridge + int(s >> 27))));
    }
  return p;
}

// SHA-256 of n bytes, returned as 64 lowercase hex digits, so that whole rasters and streams can
// be compared against short literals in the cases below.
std::string sha256(const std::uint8_t* data, std::size_t n) {
  static constexpr std::array<std::uint32_t, 64> k = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
      0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
      0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
      0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
      0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
      0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
      0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // The digest pads a copy, so the caller's bytes are left alone. After the 0x80 byte, zeros run
  // until the length is 8 short of a multiple of 64.
  std::vector<std::uint8_t> m(data, data + n);
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  // Appends the message length in bits as a 64-bit big-endian number. With n=3, the 0x80 makes 4
  // bytes, zeros fill to 56, and these 8 bytes complete a single 64-byte block.
  for (int i = 7; i >= 0; --i) m.push_back(std::uint8_t((std::uint64_t(n) * 8) >> (8 * i)));
  // Right rotation. Every call below uses r between 2 and 25, so neither shift reaches 32.
  auto rotr = [](std::uint32_t x, int r) { return (x >> r) | (x << (32 - r)); };
  for (std::size_t off = 0; off < m.size(); off += 64) {
    std::array<std::uint32_t, 64> w{};
    // The first 16 schedule words are the block's bytes read four at a time, most significant
    // first.
    for (int i = 0; i < 16; ++i)
      w[std::size_t(i)] = std::uint32_t(m[off + 4 * std::size_t(i)]) << 24 | std::uint32_t(m[off + 4 * std::size_t(i) + 1]) << 16 |
                          std::uint32_t(m[off + 4 * std::size_t(i) + 2]) << 8 | m[off + 4 * std::size_t(i) + 3];
    // Words 16 to 63 each mix four earlier words: the ones 16, 15, 7 and 2 places back.
    for (std::size_t i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto v = h;
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint32_t t1 = v[7] + (rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25)) + ((v[4] & v[5]) ^ (~v[4] & v[6])) + k[i] + w[i];
      const std::uint32_t t2 = (rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22)) + ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
      // Each round shifts the eight working words down by one, injects t1+t2 at the top, and adds
      // t1 into the fifth word.
      v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::string hex;
  char buf[9];
  // Each of the eight state words prints as exactly eight hex digits. buf holds those eight plus
  // the terminator.
  for (std::uint32_t x : h) std::snprintf(buf, sizeof buf, "%08x", x), hex += buf;
  return hex;
}

// Overload for any container with contiguous data() and size(), used for pixel vectors and encoded
// streams alike.
template <class Bytes>
std::string sha256(const Bytes& b) {
  return sha256(b.data(), b.size());
}

// Peak signal-to-noise ratio in dB of b against a: 10*log10(255^2/MSE). An MSE of 6.5025 gives
// 65025/6.5025 = 10000, which is 40 dB. Identical inputs make se zero, and the result is infinite.
double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  double se = 0;
  for (std::size_t i = 0; i < n; ++i) se += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
  return 10.0 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// ---- exact streams -----------------------------------------------------------

struct exact_case {
  int width, height;
  float rate;
  // Hash of ridges(width, height). It is asserted first, so a change to the generator fails there
  // instead of as a puzzling stream mismatch.
  const char* raster;
  // Checked apart from the stream hash, so a mismatch also reports by how many bytes the size is
  // off.
  std::size_t stream_size;
  const char* stream;
  // Hash of this decoder's reconstruction of the encoded stream.
  const char* decoded;
};

class ExactStreams : public testing::TestWithParam<exact_case> {};

// Every arithmetic step follows the reference coder, so its streams and
// reconstructions are reproduced byte for byte.
TEST_P(ExactStreams, MatchTheReferenceCoder) {
  const exact_case& c = GetParam();
  const auto pixels = ridges(c.width, c.height);
  ASSERT_EQ(sha256(pixels), c.raster);
  std::vector<std::uint8_t> stream;
  // After the pixels come width, height, bit depth 8, ppi -1 and no comment text. This is the
  // combination the comment cases show producing only the encoder's own NISTCOM.
  ASSERT_EQ(wsq_encode_mem(stream, c.rate, pixels, c.width, c.height, 8, -1, nullptr), 0);
  EXPECT_EQ(stream.size(), c.stream_size);
  EXPECT_EQ(sha256(stream), c.stream);
  decoded_image image;
  ASSERT_EQ(wsq_decode_mem(image, stream), 0);
  EXPECT_EQ(sha256(image.pixels), c.decoded);
}

// The two 545x638 cases share one raster hash because the input is the same and only the rate
// changes. The other cases vary the image size, including odd widths and heights.
INSTANTIATE_TEST_SUITE_P(
    Wsq, ExactStreams,
    testing::Values(
        exact_case{545, 638, 0.75f, "2357fdb22d5bf0b2c38dd55883857315b07f9cce7d7a616efb56038ca0c2eb43", 20300,
                   "b6ca14ce29059b85079d1fd0de77710d968a60bfe3379e655bf48fb5951093d2",
                   "d43977b19e8c79e9394865110af52b436ff01aca1dc771127ac4a0f138edb376"},
        exact_case{545, 638, 2.25f, "2357fdb22d5bf0b2c38dd55883857315b07f9cce7d7a616efb56038ca0c2eb43", 77390,
                   "716477f40fa0c6b83a03ef7b950d6f87ee2cca57e74b14645747fb89e2fa2aac",
                   "daf4f7b5234b32c01995ed77965524e5452ce1582ae64f94a297e7594f93124b"},
        exact_case{256, 256, 0.75f, "144fb7faebe366451faa8a3eb78d4ee37cbfc0fd206a67b04475956b9f0266ea", 5598,
                   "08fdda8f31ce38d1617ae7b85fdff3ed4f38228c720c3bd6fb4fc744a1bbd5ea",
                   "55c6cf42172573e626846be9aaef96beeeaaad49c7d377d7cb7e38f35f144839"},
        exact_case{1001, 777, 2.25f, "55661911d9d51769dd85083dc33b09b3010f38217fd3b75fb53b75b6dd5a858e", 144711,
                   "ad75e833e559dba48f1016b6db3a243b1956c41e6eba5711922aa0a16627fb8c",
                   "43b39bab79ec7c46230c0ea8eebb408a0d31d5fe52d0fea25642a0991214aa3f"}));

// The portable kernels fuse the same operations through the math library.
TEST(WsqEncoder, PortableKernelsWriteTheSameStream) {
  const auto pixels = ridges(256, 256);
  std::vector<std::uint8_t> fast, portable;
  ASSERT_EQ(wsq_encode_mem(fast, 0.75f, pixels, 256, 256, 8, -1, nullptr), 0);
  plavex::wsq::encode_options options;
  options.portable_kernels = true;
  // Same input and rate as the first call, with only portable_kernels set. Any byte that differs
  // therefore comes from the kernels.
  ASSERT_EQ(wsq_encode_mem(portable, 0.75f, pixels, 256, 256, 8, -1, nullptr, options), 0);
  EXPECT_EQ(fast, portable);
}

// ---- the NIST encoder inputs -------------------------------------------------

struct raw_image {
  // File name without its extension. It selects raw/<name>.raw and the reference <name>.wsq in
  // each rate folder.
  std::string name;
  int width, height;
};

// The inputs present, with their sizes from the set's dimension list.
std::vector<raw_image> raw_inputs() {
  const auto json = read_file(wsq_data / "raw-image-dimensions.json");
  const std::string text(json.begin(), json.end());
  // Finds the first occurrence of key at or after from, moves past the next colon and parses the
  // integer there. This relies on each entry listing width and height after its fileName;
  // otherwise the next entry's numbers would be read.
  auto number_after = [&](const std::string& key, std::size_t from) {
    const std::size_t p = text.find(':', text.find(key, from)) + 1;
    return std::atoi(text.c_str() + p);
  };
  std::vector<raw_image> out;
  // Scans for each "fileName" key with plain string searches instead of a JSON parser. Resuming at
  // p+1 steps past the key just handled.
  for (std::size_t p = text.find("\"fileName\""); p != std::string::npos; p = text.find("\"fileName\"", p + 1)) {
    // The file name is the first quoted string after the key's colon.
    const std::size_t open = text.find('"', text.find(':', p)) + 1;
    const std::string file = text.substr(open, text.find('"', open) - open);
    raw_image r{file.substr(0, file.rfind('.')), number_after("\"width\"", p), number_after("\"height\"", p)};
    // Entries whose raw file is absent are skipped, so the test runs on whatever part of the set
    // is installed. An empty result fails at the assertion in the test.
    if (fs::exists(wsq_data / "raw" / file)) out.push_back(r);
  }
  return out;
}

// At 0.75 and 2.25 bits per pixel the streams come within 10% of the
// reference files' size, and lose at most 0.3 dB against the reference
// files' reconstruction (both decoded by this decoder).
TEST(WsqEncoder, MatchesTheReferenceFilesInSizeAndQuality) {
  const auto inputs = raw_inputs();
  ASSERT_FALSE(inputs.empty());
  for (const raw_image& input : inputs) {
    const auto raw = read_file(wsq_data / "raw" / (input.name + ".raw"));
    // Raw inputs are headerless 8-bit images, so the byte count must equal width times height.
    ASSERT_EQ(raw.size(), std::size_t(input.width) * std::size_t(input.height));
    // Each rate is paired with the folder of reference streams coded at that rate.
    for (const auto& [rate, folder] : {std::pair{0.75f, "ref075"}, std::pair{2.25f, "ref225"}}) {
      SCOPED_TRACE(input.name + " at " + folder);
      const auto reference = read_file(wsq_data / folder / (input.name + ".wsq"));
      std::vector<std::uint8_t> stream;
      ASSERT_EQ(wsq_encode_mem(stream, rate, raw, input.width, input.height, 8, -1, nullptr), 0);
      decoded_image ours, theirs;
      ASSERT_EQ(wsq_decode_mem(ours, stream), 0);
      // Both streams go through the same decoder, so the comparison measures the two encoders and
      // not two decoders.
      ASSERT_EQ(wsq_decode_mem(theirs, reference), 0);
      ASSERT_EQ(ours.width, input.width);
      ASSERT_EQ(ours.height, input.height);
      // For example, 20300 bytes against a 21000-byte reference gives 0.9667. That prints as
      // -3.33% and lies inside the ±10% band below.
      const double size_ratio = double(stream.size()) / double(reference.size());
      const double our_psnr = psnr(ours.pixels.data(), raw.data(), raw.size());
      const double their_psnr = psnr(theirs.pixels.data(), raw.data(), raw.size());
      // The printed line is information only; just the two expectations after it decide pass or
      // fail.
      std::printf("  %-9s %.2f bpp: %7zu bytes (reference %7zu, %+.2f%%), PSNR %.3f dB (reference %.3f, %+.3f)\n",
                  input.name.c_str(), double(rate), stream.size(), reference.size(), 100.0 * (size_ratio - 1.0),
                  our_psnr, their_psnr, our_psnr - their_psnr);
      EXPECT_NEAR(size_ratio, 1.0, 0.10);
      EXPECT_GE(our_psnr, their_psnr - 0.3);
    }
  }
}

// ---- the comment written first -------------------------------------------------

// The COM segments of a stream, in order.
std::vector<std::string> comments_of(const std::vector<std::uint8_t>& s) {
  std::vector<std::string> out;
  // Starts at 2 to step over the stream's opening two-byte marker.
  std::size_t pos = 2;
  // Walks segment by segment while a whole marker and length fit. It stops at a byte that is not
  // 0xFF, or at the marker whose second byte is 0xA3, so only segments before that point are seen.
  while (pos + 4 <= s.size() && s[pos] == 0xFF && s[pos + 1] != 0xA3) {
    // The big-endian length counts its own two bytes but not the marker. With length 10, the body
    // is the 8 bytes from pos+4, and the next marker sits at pos+12.
    const std::size_t length = std::size_t(s[pos + 2]) << 8 | s[pos + 3];
    // Only segments whose second marker byte is 0xA8 are collected; all others are skipped by
    // their length.
    if (s[pos + 1] == 0xA8) out.emplace_back(s.begin() + std::ptrdiff_t(pos + 4), s.begin() + std::ptrdiff_t(pos + 2 + length));
    pos += 2 + length;
  }
  return out;
}

struct comment_case {
  // Also used as the generated test name, through the lambda at the end of the instantiation.
  const char* name;
  int width, height, ppi;
  float rate;
  // Comment text handed to the encoder. nullptr passes none, which is not the same as an empty
  // string.
  const char* caller;
  // Bodies of the COM segments expected in the stream, in stream order.
  std::vector<std::string> expected;
};

class WrittenComments : public testing::TestWithParam<comment_case> {};

TEST_P(WrittenComments, DescribeTheImage) {
  const comment_case& c = GetParam();
  const auto pixels = ridges(c.width, c.height);
  std::vector<std::uint8_t> stream;
  // Unlike the other encode calls, ppi and the comment text vary here, because both show up in the
  // written comments.
  ASSERT_EQ(wsq_encode_mem(stream, c.rate, pixels, c.width, c.height, 8, c.ppi, c.caller), 0);
  EXPECT_EQ(comments_of(stream), c.expected);
}

// In each expected NISTCOM, the number after NIST_COM equals the count of its lines including that
// one: 9 for the encoder's own, 10 once the caller's SD_ID is merged in. An empty caller text
// still adds an empty second segment, and the rate is written with six decimals.
INSTANTIATE_TEST_SUITE_P(
    Wsq, WrittenComments,
    testing::Values(
        comment_case{"none", 545, 638, -1, 0.75f, nullptr,
                     {"NIST_COM 9\nPIX_WIDTH 545\nPIX_HEIGHT 638\nPIX_DEPTH 8\nPPI -1\nLOSSY 1\nCOLORSPACE GRAY\n"
                      "COMPRESSION WSQ\nWSQ_BITRATE 0.750000"}},
        comment_case{"free_text", 500, 400, 500, 2.25f, "scanned at desk 3",
                     {"NIST_COM 9\nPIX_WIDTH 500\nPIX_HEIGHT 400\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\nCOLORSPACE GRAY\n"
                      "COMPRESSION WSQ\nWSQ_BITRATE 2.250000",
                      "scanned at desk 3"}},
        comment_case{"empty_text", 64, 64, 1000, 0.7f, "",
                     {"NIST_COM 9\nPIX_WIDTH 64\nPIX_HEIGHT 64\nPIX_DEPTH 8\nPPI 1000\nLOSSY 1\nCOLORSPACE GRAY\n"
                      "COMPRESSION WSQ\nWSQ_BITRATE 0.700000",
                      ""}},
        // A caller's NISTCOM is merged: its entries keep their places, the
        // image's entries are set, PPI is always the encoder's.
        comment_case{"nistcom", 375, 526, 500, 0.75f, "NIST_COM 3\nSD_ID 4\nPPI 1000\nPIX_WIDTH 1",
                     {"NIST_COM 10\nSD_ID 4\nPPI 500\nPIX_WIDTH 375\nPIX_HEIGHT 526\nPIX_DEPTH 8\nLOSSY 1\n"
                      "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The transform table carries the 9/7 filters as the reference coder
// writes them (its decimal rounding included).
TEST(WsqEncoder, WritesTheReferenceTransformTable) {
  // Expected bytes of the transform table segment. They are searched as one contiguous run
  // anywhere in the stream, so the segment's position is not pinned.
  const std::vector<std::uint8_t> dtt = {
      0xFF, 0xA4, 0x00, 0x3A, 0x09, 0x07, 0x00, 0x09, 0x32, 0xD3, 0x25, 0xCD, 0x00, 0x0A, 0xE0, 0xF3, 0x19, 0x9A,
      0x01, 0x0A, 0x41, 0xEF, 0xF1, 0x9A, 0x01, 0x0B, 0x8E, 0x27, 0x64, 0xCD, 0x00, 0x0B, 0xE1, 0x79, 0xA3, 0x33,
      0x00, 0x09, 0x2E, 0xFF, 0x56, 0x00, 0x01, 0x0A, 0xF9, 0x33, 0xD3, 0x33, 0x01, 0x0B, 0xF2, 0x87, 0x21, 0x9A,
      0x00, 0x0A, 0x26, 0x77, 0xDA, 0x33};
  const auto pixels = ridges(64, 64);
  std::vector<std::uint8_t> stream;
  ASSERT_EQ(wsq_encode_mem(stream, 0.75f, pixels, 64, 64, 8, -1, nullptr), 0);
  EXPECT_NE(std::search(stream.begin(), stream.end(), dtt.begin(), dtt.end()), stream.end());
}

// ---- special images and refused input ------------------------------------------

// Without spread nothing is coded; the frame's mean restores the image.
TEST(WsqEncoder, ConstantImagesComeBackExactly) {
  // Includes both ends of the byte range, where any rounding past 0 or 255 would have to be
  // clamped back.
  for (int value : {0, 77, 128, 255}) {
    SCOPED_TRACE(value);
    const std::vector<std::uint8_t> pixels(std::size_t(90) * 70, std::uint8_t(value));
    std::vector<std::uint8_t> stream;
    ASSERT_EQ(wsq_encode_mem(stream, 2.25f, pixels, 90, 70, 8, -1, nullptr), 0);
    decoded_image image;
    ASSERT_EQ(wsq_decode_mem(image, stream), 0);
    // The four-iterator form of std::equal also fails when the decoded pixel count differs from
    // the input.
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), pixels.begin(), pixels.end()));
  }
}

TEST(WsqEncoder, RefusesInputItCannotCode) {
  // A valid 64x64 input. Each refused case below changes exactly one argument from a call that
  // would otherwise succeed.
  const std::vector<std::uint8_t> pixels(64 * 64, 100);
  // 70000 characters, more than the 16-bit segment length that comments_of reads can express.
  const std::string long_comment(70000, 'x');
  struct refused {
    const char* what;
    int width, height, depth;
    float rate;
    // Length of the pixel span passed in. Every case passes all 4096 pixels, so "too few pixels"
    // fails only because 64x65 needs 4160.
    std::size_t pixel_count;
    const char* comment;
  };
  const refused cases[] = {
      {"zero width", 0, 64, 8, 0.75f, pixels.size(), nullptr},
      {"width above 16 bits", 70000, 1, 8, 0.75f, pixels.size(), nullptr},
      {"too few pixels", 64, 65, 8, 0.75f, pixels.size(), nullptr},
      {"16-bit depth", 64, 64, 16, 0.75f, pixels.size(), nullptr},
      {"zero rate", 64, 64, 8, 0.0f, pixels.size(), nullptr},
      {"negative rate", 64, 64, 8, -1.0f, pixels.size(), nullptr},
      {"rate not a number", 64, 64, 8, std::nanf(""), pixels.size(), nullptr},
      {"comment longer than a segment", 64, 64, 8, 0.75f, pixels.size(), long_comment.c_str()},
  };
  plavex::wsq::encode_options quiet;
  // Expected refusals are run with error reporting off, so the test output stays free of them.
  quiet.report_errors = false;
  for (const refused& c : cases) {
    SCOPED_TRACE(c.what);
    // Pre-filled so the check below can see that a refused call neither clears the output nor
    // leaves a partial stream in it.
    std::vector<std::uint8_t> stream = {1, 2, 3};
    EXPECT_EQ(wsq_encode_mem(stream, c.rate, std::span(pixels.data(), c.pixel_count), c.width, c.height, c.depth, -1,
                             c.comment, quiet),
              plavex::wsq::status_bad_argument);
    EXPECT_EQ(stream, (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

}  // namespace
