// The WSQ bridge: header reading, the comment walk, decoding and encoding
// through C-style outputs, and round trips of synthetic images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/codec_output.h"
#include "codec/wsq_bridge.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using plavex::codec_output;

// Concatenates two byte strings by copying the left one and appending the right, so com("first") +
// com("second") gives both segments back to back.
bytes operator+(bytes a, const bytes& b) { return a.insert(a.end(), b.begin(), b.end()), a; }

// Encodes an 8-bit gray image through the C-style bridge and copies the returned buffer into a
// vector. A status other than 1 is recorded as a failure, but the call still returns, with an
// empty vector when no buffer came back. The defaults are 500 ppi and rate 0.75.
bytes encode(const bytes& pixels, int w, int h, const char* comment = nullptr, int ppi = 500, double rate = 0.75) {
  unsigned char* out = nullptr;
  int length = 0;
  EXPECT_EQ(plavex::encode_wsq_image(pixels.data(), w, h, rate, ppi, comment, &out, &length), 1);
  return out ? bytes(out, out + length) : bytes{};
}

// Fills a w by h image in row-major order with 128 + 100*sin(0.7x + 0.3y), so values stay within
// 28..228 and fit a byte; pixel (0,0) is 128. Indices are computed in size_t so large images
// cannot overflow int.
bytes ridges(int w, int h) {
  bytes p(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t(128 + 100 * std::sin(0.7 * x + 0.3 * y));
  return p;
}

// Builds a marker segment: two marker bytes, then a big-endian length that counts itself plus the
// body, then the body. A body "ab" under 0xFFA8 gives FF A8 00 04 'a' 'b'.
bytes segment(std::uint16_t marker, const bytes& body) {
  const std::size_t n = body.size() + 2;
  bytes s = {std::uint8_t(marker >> 8), std::uint8_t(marker), std::uint8_t(n >> 8), std::uint8_t(n)};
  return s.insert(s.end(), body.begin(), body.end()), s;
}

// Wraps text in a segment under marker 0xFFA8; no terminating NUL is stored.
bytes com(const std::string& text) { return segment(0xFFA8, bytes(text.begin(), text.end())); }

// Offset 2 is just past the two-byte start-of-image marker, so the inserted segments come before
// everything the encoder wrote.
bytes insert_after_soi(bytes stream, const bytes& segments) {
  stream.insert(stream.begin() + 2, segments.begin(), segments.end());
  return stream;
}

// Drops the COM segments that directly follow SOI.
bytes without_comments(bytes s) {
  while (s.size() > 6 && s[2] == 0xFF && s[3] == 0xA8) s.erase(s.begin() + 2, s.begin() + 4 + (s[4] << 8 | s[5]));
  return s;
}

// Walks the segment chain from offset 2, each step skipping the two marker bytes plus the declared
// length, and returns the offset of the first segment with the wanted marker, or npos. It only
// reads segment headers, so it is used for markers that come before any coded block data.
std::size_t find_marker(const bytes& s, std::uint16_t marker) {
  for (std::size_t p = 2; p + 4 <= s.size();) {
    if ((s[p] << 8 | s[p + 1]) == marker) return p;
    p += 2 + std::size_t(s[p + 2] << 8 | s[p + 3]);
  }
  return std::string::npos;
}

// What a header read leaves behind. A null comment becomes "(null)" so that a released, a kept and
// a new comment can all be compared as strings.
struct header_result {
  int status, width, height, ppi;
  std::string comment;
};

// Passes the fields of one codec_output, so successive reads share them and the bridge can
// replace, keep or release the comment it handed out on an earlier call.
header_result read_header(const bytes& s, codec_output& out) {
  const int status = plavex::read_wsq_header(s.data(), int(s.size()), &out.wsq_width, &out.wsq_height, &out.wsq_ppi,
                                             &out.wsq_comment);
  return {status, out.wsq_width, out.wsq_height, out.wsq_ppi, out.wsq_comment ? out.wsq_comment : "(null)"};
}

// Decodes into the same codec_output fields, so the pixels and comment of an earlier decode are
// what the next call replaces.
int decode(const bytes& s, codec_output& out) {
  return plavex::decode_wsq_image(s.data(), int(s.size()), &out.wsq_pixels, &out.wsq_width, &out.wsq_height,
                                  &out.wsq_ppi, &out.wsq_comment);
}

const bytes base_pixels = ridges(96, 80);
// The encoder's stream with the comments after SOI stripped, so it carries no NISTCOM.
const bytes plain = without_comments(encode(base_pixels, 96, 80));

// ---- the edge cases, one table -------------------------------------------------------

struct header_case {
  const char* what;
  bytes stream;
  header_result expected;  // comment "(kept)": the previous comment stays
};

class HeaderEdgeCases : public testing::TestWithParam<header_case> {};

// Each case starts from an output that already holds a comment from a successful read, plus
// sentinel sizes, so the table can tell which fields the bridge writes, keeps or clears for that
// stream.
TEST_P(HeaderEdgeCases, ReadWsqHeader) {
  const header_case& c = GetParam();
  codec_output out;
  // The sentinels are distinct negatives, so a width written into the height field would show.
  out.wsq_width = -5, out.wsq_height = -6, out.wsq_ppi = -7;
  // A comment from an earlier call.
  const bytes earlier = insert_after_soi(plain, com("earlier"));
  // The bridge must already own a comment before the case runs, because the "(kept)" expectations
  // depend on it.
  ASSERT_EQ(read_header(earlier, out).comment, "earlier");
  // The earlier read wrote 96, 80 and -1, so the sentinels are set again.
  out.wsq_width = -5, out.wsq_height = -6, out.wsq_ppi = -7;

  // Failing cases print a diagnostic; capturing it keeps the output quiet and lets its prefix be
  // checked.
  testing::internal::CaptureStderr();
  const header_result r = read_header(c.stream, out);
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  const std::string expected_comment = std::string(c.expected.comment) == "(kept)" ? "earlier" : c.expected.comment;
  // A failure only has to give some negative status and a message beginning with "ERROR : ". rfind
  // at position 0 returns 0 only for a prefix match.
  if (c.expected.status < 0) {
    EXPECT_LT(r.status, 0);
    EXPECT_EQ(diagnostics.rfind("ERROR : ", 0), 0u) << diagnostics;
  } else {
    EXPECT_EQ(r.status, c.expected.status);
  }
  // Sizes are checked on failure too. Cases that fail after the frame header expect 96, 80 and -1;
  // cases that fail before it expect the sentinels untouched.
  EXPECT_EQ(r.width, c.expected.width);
  EXPECT_EQ(r.height, c.expected.height);
  EXPECT_EQ(r.ppi, c.expected.ppi);
  EXPECT_EQ(r.comment, expected_comment);
}

// The body holds table id 3, then sixteen code-length counts giving four codes of length 8, then
// the four symbols. A raw byte search for FF A2 would stop in this table instead of at the frame
// header, while a segment walk skips it.
bytes table_with_sof_bytes() {
  // An extra Huffman table (id 3, never used) whose symbols include FF A2.
  bytes body = {3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xA2, 0x00, 0x11};
  return insert_after_soi(plain, segment(0xFFA6, body));
}

// A broken comment after the frame header: the header is read, the walk
// fails on it (after releasing the previous comment).
bytes com_with_length(int length) {
  bytes s = plain;
  // The declared length counts its own two bytes, so 0 and 1 are impossible values, and the two
  // text bytes are never covered by a valid length.
  const bytes bad = {0xFF, 0xA8, 0x00, std::uint8_t(length), 'a', 'b'};
  // The segment goes in front of the first Huffman table segment, which must exist in the
  // encoder's output.
  s.insert(s.begin() + std::ptrdiff_t(find_marker(s, 0xFFA6)), bad.begin(), bad.end());
  return s;
}

// The NISTCOM the encoder writes for the 96 x 80 image at 500 ppi and rate 0.75. The count 9
// includes the NIST_COM line itself.
const std::string nistcom_500 = "NIST_COM 9\nPIX_WIDTH 96\nPIX_HEIGHT 80\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\n"
                                "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000";

// Cases are named by index because the descriptions contain spaces. Successful reads return
// 0xFFA3, the marker the last case inserts as a block, and report ppi -1 even when the NISTCOM
// says PPI 500. With two comments the later one is reported. A length of 0 or 1 fails after the
// frame header and leaves the comment null.
INSTANTIATE_TEST_SUITE_P(
    Wsq, HeaderEdgeCases,
    testing::Values(
        header_case{"well-formed stream with a NISTCOM", encode(base_pixels, 96, 80), {0xFFA3, 96, 80, -1, nistcom_500}},
        header_case{"two COM segments", insert_after_soi(plain, com("first") + com("second")), {0xFFA3, 96, 80, -1, "second"}},
        header_case{"no COM segment", plain, {0xFFA3, 96, 80, -1, "(kept)"}},
        header_case{"COM length 0", com_with_length(0), {-1, 96, 80, -1, "(null)"}},
        header_case{"COM length 1", com_with_length(1), {-1, 96, 80, -1, "(null)"}},
        header_case{"FF A2 inside a table segment", table_with_sof_bytes(), {0xFFA3, 96, 80, -1, "(kept)"}},
        header_case{"no SOF", bytes(plain.begin(), plain.begin() + std::ptrdiff_t(find_marker(plain, 0xFFA2))),
                    {-1, -5, -6, -7, "(kept)"}},
        header_case{"frame header cut short", bytes(plain.begin(), plain.begin() + std::ptrdiff_t(find_marker(plain, 0xFFA2) + 12)),
                    {-1, -5, -6, -7, "(kept)"}},
        header_case{"no SOI", bytes(plain.begin() + 2, plain.end()), {-1, -5, -6, -7, "(kept)"}},
        header_case{"block marker before the frame", insert_after_soi(plain, segment(0xFFA3, {0})), {-1, -5, -6, -7, "(kept)"}}),
    [](const auto& info) { return std::to_string(info.index); });

// Unlike the header read, decode takes the resolution from the encoder's own NISTCOM, giving 500
// here. It hands back the full comment text even though no comment was passed to the encoder.
TEST(WsqBridge, DecodeGivesTheResolutionAndTheComment) {
  codec_output out;
  const bytes s = encode(base_pixels, 96, 80, nullptr, 500);
  ASSERT_EQ(decode(s, out), 1);
  EXPECT_EQ(out.wsq_width, 96);
  EXPECT_EQ(out.wsq_height, 80);
  EXPECT_EQ(out.wsq_ppi, 500);
  ASSERT_NE(out.wsq_pixels, nullptr);
  ASSERT_NE(out.wsq_comment, nullptr);
  EXPECT_EQ(std::string(out.wsq_comment), nistcom_500);
}

// After a successful decode, a NISTCOM lacking a PPI entry fails with -2. The failure clears the
// pixels, sizes, resolution and software number instead of leaving the earlier image in place.
TEST(WsqBridge, NistcomWithoutPpiFailsWithMinusTwo) {
  codec_output out;
  // This first decode fills the output, so that the clearing on failure can be observed.
  ASSERT_EQ(decode(plain, out), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode(insert_after_soi(plain, com("NIST_COM 2\nPIX_WIDTH 96")), out), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("ERROR : ", 0), 0u);
  EXPECT_EQ(out.wsq_pixels, nullptr);
  EXPECT_EQ(out.wsq_width, 0);
  EXPECT_EQ(out.wsq_height, 0);
  EXPECT_EQ(out.wsq_ppi, -1);
  EXPECT_EQ(plavex::get_wsq_software_id(), 0);
}

// The software number of the frame header, kept until the next decode.
TEST(WsqBridge, SoftwareNumberOfTheLastDecode) {
  bytes s2 = plain;
  const std::size_t sof = find_marker(s2, 0xFFA2);
  s2[sof + 18] = 2;  // S, low byte (the encoder writes 0)
  codec_output out;
  // The software number of the last successful decode stays readable through get_wsq_software_id.
  ASSERT_EQ(decode(s2, out), 1);
  EXPECT_EQ(plavex::get_wsq_software_id(), 2);
  testing::internal::CaptureStderr();
  // Dropping the last 10 bytes cuts the coded data, so this decode fails and the software number
  // goes back to 0.
  EXPECT_LT(decode(bytes(s2.begin(), s2.end() - 10), out), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(plavex::get_wsq_software_id(), 0);
  // PLAVEX_TESTDATA names the test-data root. This reference stream reports a nonzero software
  // number.
  const std::filesystem::path ref = std::filesystem::path(PLAVEX_TESTDATA) / "wsq/ref075/cmp00007.wsq";
  std::ifstream in(ref, std::ios::binary);
  const bytes reference{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(decode(reference, out), 1);
  EXPECT_EQ(plavex::get_wsq_software_id(), 38100);
}

// The bridge releases only what it handed out: a caller's pointer left in
// the output is never freed.
TEST(WsqBridge, ForeignPointersAreNotReleased) {
  // Both buffers live on the stack and must not be released by the bridge.
  unsigned char mine[4] = {1, 2, 3, 4};
  char note[] = "mine";
  codec_output out;
  out.wsq_pixels = mine;
  out.wsq_comment = note;
  ASSERT_EQ(decode(insert_after_soi(plain, com("new")), out), 1);
  EXPECT_NE(out.wsq_pixels, mine);
  EXPECT_EQ(std::string(out.wsq_comment), "new");
  EXPECT_EQ(mine[0], 1);
  EXPECT_STREQ(note, "mine");
  // This stream has no comment, so the comment the bridge handed out stays "new" while the foreign
  // pixel pointer is replaced again.
  out.wsq_pixels = mine;
  ASSERT_EQ(decode(plain, out), 1);
  EXPECT_EQ(std::string(out.wsq_comment), "new");
}

// A decode replaces the previous pixels; successive outputs stay usable
// until replaced.
TEST(WsqBridge, SuccessiveDecodesReplaceThePixels) {
  codec_output out;
  // Uniform images of 30 and 200 decode back to those exact values, so one sampled pixel tells
  // which image the buffer holds.
  const bytes a = encode(bytes(64 * 64, 30), 64, 64);
  const bytes b = encode(bytes(64 * 64, 200), 64, 64);
  ASSERT_EQ(decode(a, out), 1);
  EXPECT_EQ(out.wsq_pixels[100], 30);
  ASSERT_EQ(decode(b, out), 1);
  EXPECT_EQ(out.wsq_pixels[100], 200);
  // Index 4095 is the last of the 64 x 64 pixels, which shows the second buffer covers the whole
  // image.
  EXPECT_EQ(out.wsq_pixels[64 * 64 - 1], 200);
}

// Pointer 0x1 and length 77 stand for whatever the caller left behind. A call with null pixels and
// a call with a negative rate must both fail, leaving a null buffer and zero length.
TEST(WsqBridge, EncodeFailureClearsTheOutput) {
  unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
  int length = 77;
  testing::internal::CaptureStderr();
  EXPECT_LT(plavex::encode_wsq_image(nullptr, 10, 10, 0.75, -1, nullptr, &out, &length), 0);
  EXPECT_LT(plavex::encode_wsq_image(base_pixels.data(), 96, 80, -1.0, -1, nullptr, &out, &length), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, 0);
}

// ---- round trips ----------------------------------------------------------------------

struct round_trip_case {
  const char* name;
  int width, height;
  bytes pixels;
};

// Seeded with 11 so every run gets the same bytes. Each call restarts the generator, and each
// sample keeps the low 8 bits of a 32-bit draw.
bytes noise(int w, int h) {
  std::mt19937 rng(11);
  bytes p(std::size_t(w) * std::size_t(h));
  for (auto& v : p) v = std::uint8_t(rng());
  return p;
}

// A horizontal ramp plus the row index, halved. For the 300 x 200 case, pixel (299,199) is (255 +
// 199)/2 = 227. max(1, w - 1) avoids a division by zero for one-column images.
bytes gradient(int w, int h) {
  bytes p(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t((x * 255 / std::max(1, w - 1) + y) / 2);
  return p;
}

class RoundTrips : public testing::TestWithParam<round_trip_case> {};

// Each case is encoded at two rates with a caller comment and 1000 ppi. Decode reports the
// caller's text as the comment and 1000 as the resolution, so the resolution is not read from the
// reported comment.
TEST_P(RoundTrips, KeepSizeResolutionAndComment) {
  const round_trip_case& c = GetParam();
  for (double rate : {0.75, 2.25}) {
    SCOPED_TRACE(rate);
    const bytes s = encode(c.pixels, c.width, c.height, "case note", 1000, rate);
    codec_output out;
    ASSERT_EQ(decode(s, out), 1);
    EXPECT_EQ(out.wsq_width, c.width);
    EXPECT_EQ(out.wsq_height, c.height);
    EXPECT_EQ(out.wsq_ppi, 1000);
    ASSERT_NE(out.wsq_comment, nullptr);
    EXPECT_STREQ(out.wsq_comment, "case note");
    int w = 0, h = 0, ppi = 0;
    // Passing the pointer the decode handed out lets the header reader replace the bridge's own
    // comment.
    EXPECT_EQ(plavex::read_wsq_header(s.data(), int(s.size()), &w, &h, &ppi, &out.wsq_comment), 0xFFA3);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

// Sizes cover a single pixel, odd dimensions, a single row and a single column of 1000, and 257 x
// 129, whose sides are one past powers of two.
INSTANTIATE_TEST_SUITE_P(Wsq, RoundTrips,
                         testing::Values(round_trip_case{"one_pixel", 1, 1, {77}},
                                         round_trip_case{"seven_by_three", 7, 3, noise(7, 3)},
                                         round_trip_case{"one_row", 1000, 1, gradient(1000, 1)},
                                         round_trip_case{"one_column", 1, 1000, noise(1, 1000)},
                                         round_trip_case{"gradient", 300, 200, gradient(300, 200)},
                                         round_trip_case{"noise", 256, 256, noise(256, 256)},
                                         round_trip_case{"ridges", 257, 129, ridges(257, 129)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Small images keep their content where the coder has bits to spend.
TEST(WsqBridge, SmallImagesKeepTheirContent) {
  codec_output out;
  // A single pixel decodes to its exact value.
  ASSERT_EQ(decode(encode({77}, 1, 1), out), 1);
  EXPECT_EQ(out.wsq_pixels[0], 77);
  const bytes img = ridges(257, 129);
  ASSERT_EQ(decode(encode(img, 257, 129, nullptr, 500, 2.25), out), 1);
  double se = 0;
  for (std::size_t i = 0; i < img.size(); ++i) se += (double(img[i]) - out.wsq_pixels[i]) * (double(img[i]) - out.wsq_pixels[i]);
  // Peak signal-to-noise ratio above 30 dB means a mean squared error below 65025 / 1000 = 65.025
  // at rate 2.25.
  EXPECT_GT(10 * std::log10(255.0 * 255.0 / (se / double(img.size()))), 30.0);
}

}  // namespace
