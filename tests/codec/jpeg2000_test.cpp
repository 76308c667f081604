/*
 * Checks the JPEG 2000 bridge against streams that OpenJPEG encodes, often with their boxes or
 * markers rewritten by hand, and against images carried inside NIST transaction files. Two entry
 * points are exercised. decode_jpeg2000_image and encode_jpeg2000_image work in three planes of
 * width × height bytes and an int status of 0 or -1. jpeg2000::decode, decode_peak and header_size
 * fill an interleaved decoded_image or report what the headers allow. Many cases first confirm
 * that OpenJPEG reads the stream, so a refusal comes from the bridge's own rules. Refusals must
 * leave the outputs as they were, and the tests pair them with a decode_peak of 0.
 */
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "support/jpeg2000_streams.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;

using test::jpeg2000_streams::component_fixture;
using test::jpeg2000_streams::jp2_around;
using test::jpeg2000_streams::openjpeg_decode;
using test::jpeg2000_streams::openjpeg_encode;

// ---- JPEG 2000 images inside NIST files -------------------------------------

// The JP2 file that starts at its signature, up to the end of its tagged
// record (the record's LEN, less the closing FS).
bytes embedded_jp2(const std::string& file) {
  // The twelve-byte JP2 signature box; giving the length keeps its leading zero bytes, where a
  // plain C string would end.
  static const std::string signature("\0\0\0\x0cjP  \r\n\x87\n", 12);
  const std::size_t at = file.find(signature);
  // No signature: an empty result, which each caller asserts against.
  if (at == std::string::npos) return {};
  // The record begins just after the FS (0x1C) before the signature; with none before it, rfind
  // gives npos and the + 1 wraps to 0, the file's start.
  const std::size_t start = file.rfind('\x1c', at) + 1;
  const std::size_t colon = file.find(':', start);
  // stoul reads the leading digits of the LEN field and stops at the first non-digit, so 12
  // characters is only an upper bound. Less one leaves out the closing FS: a record at 100 with
  // LEN 5000 ends with its FS at 5099, and the copy stops before it.
  const std::size_t end = start + std::stoul(file.substr(colon + 1, 12)) - 1;
  return bytes(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(end));
}

// The code stream inside a JP2 file: from SOC to the end.
bytes codestream_of(const bytes& jp2) {
  // SOC must be followed by FF 51, the SIZ marker that comes next in a code stream, so a stray FF
  // 4F in the boxes before it is passed over; the bound i + 4 <= size keeps all four reads in
  // range.
  for (std::size_t i = 0; i + 4 <= jp2.size(); ++i)
    if (jp2[i] == 0xFF && jp2[i + 1] == 0x4F && jp2[i + 2] == 0xFF && jp2[i + 3] == 0x51)
      return bytes(jp2.begin() + std::ptrdiff_t(i), jp2.end());
  // No code stream found: empty.
  return {};
}

// Expects three planes of width × height bytes laid end to end, plane p starting at p × plane. A
// one-component (gray) reference is compared with all three planes, otherwise component p with
// plane p. The ASSERTs inside end only this helper, not the calling test.
void expect_planes_match(const unsigned char* pixels, int width, int height,
                         const std::vector<std::vector<int>>& reference) {
  const std::size_t plane = std::size_t(width) * height;
  ASSERT_FALSE(reference.empty());
  for (int p = 0; p < 3; ++p) {
    const auto& comp = reference[reference.size() == 1 ? 0 : p];
    ASSERT_EQ(comp.size(), plane);
    std::size_t differ = 0;
    // Counts every mismatch rather than stopping at the first, so a failure tells how much of the
    // plane differs.
    for (std::size_t i = 0; i < plane; ++i) differ += pixels[p * plane + i] != comp[i];
    EXPECT_EQ(differ, 0u) << "plane " << p;
  }
}

// Holds the planar outputs across the decodes of one test; a later decode in the same test writes
// through the same pointer.
class NistImages : public ::testing::Test {
 protected:
  unsigned char* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
};

TEST_F(NistImages, GrayPalmJp2AndItsCodeStream) {
  const bytes jp2 = embedded_jp2(test::read_file(test::testdata("ansi/type-15-palms.an2")));
  ASSERT_FALSE(jp2.empty());
  ASSERT_EQ(decode_jpeg2000_image(jp2.data(), int(jp2.size()), &pixels_, &width_, &height_, "jp2"), 0);
  EXPECT_EQ(width_, 2750);
  EXPECT_EQ(height_, 2750);
  // OpenJPEG's own decode is the reference: one component for this gray palm image.
  const auto reference = openjpeg_decode(jp2, OPJ_CODEC_JP2);
  ASSERT_EQ(reference.size(), 1u);
  expect_planes_match(pixels_, width_, height_, reference);

  // The bare code stream inside the same file, decoded as "jpc", must give the same planes as the
  // JP2 around it.
  const bytes j2k = codestream_of(jp2);
  ASSERT_FALSE(j2k.empty());
  // Fresh width and height, so the second decode's own values are checked, not those the first
  // left.
  int w = 0, h = 0;
  ASSERT_EQ(decode_jpeg2000_image(j2k.data(), int(j2k.size()), &pixels_, &w, &h, "jpc"), 0);
  EXPECT_EQ(w, 2750);
  EXPECT_EQ(h, 2750);
  expect_planes_match(pixels_, w, h, reference);
}

TEST_F(NistImages, ColourJp2) {
  // The iris transaction carries its images as JPEG, PNG and lossless JPEG;
  // this one holds an sRGB JP2.
  const bytes jp2 = embedded_jp2(test::read_file(test::testdata("nbis/valid1.13.an2")));
  ASSERT_FALSE(jp2.empty());
  ASSERT_EQ(decode_jpeg2000_image(jp2.data(), int(jp2.size()), &pixels_, &width_, &height_, "jp2"), 0);
  EXPECT_EQ(width_, 201);
  EXPECT_EQ(height_, 201);
  const auto reference = openjpeg_decode(jp2, OPJ_CODEC_JP2);
  // Three components, so each plane is compared with its own component.
  ASSERT_EQ(reference.size(), 3u);
  expect_planes_match(pixels_, width_, height_, reference);
}

// ---- Colour spaces and component checks -------------------------------------

std::vector<int> ramp(int n, int modulo, int seed = 0) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = (i * 7 + seed) % modulo;
  return v;
}

TEST(Jpeg2000, GrayJp2GivesEqualPlanes) {
  const int w = 19, h = 7;
  // One gray component: the planar bridge must repeat it in all three planes, which the loop
  // checks at offsets 0, w × h and 2 × w × h.
  const bytes jp2 = openjpeg_encode({{ramp(w * h, 256)}}, w, h, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  ASSERT_EQ(decode_jpeg2000_image(jp2.data(), int(jp2.size()), &pixels, &width, &height, "jp2"), 0);
  ASSERT_EQ(width, w);
  ASSERT_EQ(height, h);
  const auto samples = ramp(w * h, 256);
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(pixels[i], samples[i]);
    ASSERT_EQ(pixels[w * h + i], samples[i]);
    ASSERT_EQ(pixels[2 * w * h + i], samples[i]);
  }
}

// One stream the bridge must refuse: its components, the colour space and codec OpenJPEG encodes
// it with, the format name handed to the bridge, and an optional change to the encoder's
// parameters.
struct refused_case {
  const char* name;
  std::vector<component_fixture> comps;
  OPJ_COLOR_SPACE space;
  OPJ_CODEC_FORMAT codec;
  const char* format;
  test::jpeg2000_streams::tweak change = {};
};

// Tiles of 8 x 8: a 16 x 8 image makes two tiles, a 24 x 16 one six.
void tiles_of_8(opj_cparameters_t& p) {
  p.tile_size_on = OPJ_TRUE;
  p.cp_tdx = p.cp_tdy = 8;
}

TEST(Jpeg2000, RefusedImagesLeaveWidthAndHeightAlone) {
  const int w = 16, h = 8, n = w * h;
  // OpenJPEG reads every one of these (checked below), so each -1 comes from the bridge: sYCC and
  // CMYK spaces, a format name that does not match the stream, subsampling, signed samples, and
  // component counts that fit no colour.
  const refused_case cases[] = {
      {"ycc", {{ramp(n, 256)}, {ramp(n, 256, 1)}, {ramp(n, 256, 2)}}, OPJ_CLRSPC_SYCC, OPJ_CODEC_JP2, "jp2"},
      {"ycc in tiles",
       {{ramp(n, 256)}, {ramp(n, 256, 1)}, {ramp(n, 256, 2)}},
       OPJ_CLRSPC_SYCC,
       OPJ_CODEC_JP2,
       "jp2",
       tiles_of_8},
      {"cmyk", {{ramp(n, 256)}, {ramp(n, 256)}, {ramp(n, 256)}, {ramp(n, 256)}}, OPJ_CLRSPC_CMYK, OPJ_CODEC_JP2, "jp2"},
      {"code stream as jp2", {{ramp(n, 256)}}, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K, "jp2"},
      {"jp2 as code stream", {{ramp(n, 256)}}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2, "jpc"},
      {"unknown format name", {{ramp(n, 256)}}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2, "png"},
      {"subsampled chroma",
       {{ramp(n, 256)}, {ramp(n / 2, 256), 8, false, 2}, {ramp(n / 2, 256), 8, false, 2}},
       OPJ_CLRSPC_SRGB,
       OPJ_CODEC_JP2,
       "jp2"},
      {"signed samples", {{ramp(n, 100), 8, true}}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2, "jp2"},
      {"rgb with two components", {{ramp(n, 256)}, {ramp(n, 256)}}, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2, "jp2"},
      {"two components, space unknown", {{ramp(n, 256)}, {ramp(n, 256)}}, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K, "jpc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes data = openjpeg_encode(c.comps, w, h, c.space, c.codec, c.change);
    ASSERT_FALSE(data.empty());
    // OpenJPEG itself reads every one of them.
    EXPECT_FALSE(openjpeg_decode(data, c.codec).empty());
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    testing::internal::CaptureStderr();
    // The error stream is captured to check that a refusal prints nothing; width, height and
    // pixels must keep their zeros and null.
    EXPECT_EQ(decode_jpeg2000_image(data.data(), int(data.size()), &pixels, &width, &height, c.format), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(pixels, nullptr);
  }
}

TEST(Jpeg2000, CodeStreamComponentCountDecidesTheColours) {
  const int w = 5, h = 4, n = w * h;
  // With no colour space given, three components of a code stream are taken as RGB.
  const bytes rgb = openjpeg_encode({{ramp(n, 256)}, {ramp(n, 256, 50)}, {ramp(n, 256, 100)}}, w, h,
                                    OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K);
  jpeg2000::decoded_image image;
  ASSERT_TRUE(jpeg2000::decode(rgb, jpeg2000::stream_format::codestream, image));
  ASSERT_EQ(image.channels, 3u);
  const auto green = ramp(n, 256, 50);
  bytes decoded_green;
  // Component 1 (seed 50) must land in every pixel's second channel, at 3 × i + 1.
  for (int i = 0; i < n; ++i) decoded_green.push_back(image.pixels[3 * i + 1]);
  EXPECT_EQ(decoded_green, bytes(green.begin(), green.end()));
}

// The pixels `components` make, interleaved: one channel each.
bytes interleaved(const std::vector<std::vector<int>>& components) {
  // Precondition: at least one component, each at least as long as the first, whose length sets
  // the pixel count. Two components of two samples give c0[0], c1[0], c0[1], c1[1].
  bytes pixels;
  for (std::size_t i = 0; i < components[0].size(); ++i)
    for (const auto& c : components) pixels.push_back(std::uint8_t(c[i]));
  return pixels;
}

TEST(Jpeg2000, TheColourSpecificationDecidesGrayRgbOrNothing) {
  using test::jpeg2000_streams::enumerated_colour;
  using test::jpeg2000_streams::icc_colour;
  const int w = 12, h = 5, n = w * h;
  // Four sample sets: a case of n components encodes the first n, and its expected pixels are the
  // first `channels` of them.
  const std::vector<std::vector<int>> samples = {ramp(n, 256), ramp(n, 256, 90), ramp(n, 256, 170), ramp(n, 256, 40)};
  const auto code_stream = [&](std::size_t components) {
    std::vector<component_fixture> comps;
    for (std::size_t c = 0; c < components; ++c) comps.push_back({samples[c]});
    return openjpeg_encode(comps, w, h, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K);
  };
  const struct {
    const char* name;
    std::size_t components;
    bytes colour;  // none when empty
    std::size_t channels;  // 0: refused
  } cases[] = {
      {"sRGB", 3, enumerated_colour(16), 3},
      {"greyscale", 1, enumerated_colour(17), 1},
      {"greyscale of three components", 3, enumerated_colour(17), 1},
      {"an ICC profile of RGB", 3, icc_colour("RGB "), 3},
      {"an ICC profile of gray", 1, icc_colour("GRAY"), 1},
      {"no colour specification, one component", 1, {}, 1},
      {"no colour specification, three components", 3, {}, 3},
      {"CIELab", 3, enumerated_colour(14), 0},
      {"YCbCr(1)", 3, enumerated_colour(1), 0},
      {"YCbCr(2)", 3, enumerated_colour(3), 0},
      {"sYCC", 3, enumerated_colour(18), 0},
      {"e-sRGB", 3, enumerated_colour(19), 0},
      {"CMYK", 4, enumerated_colour(12), 0},
      {"an ICC profile of Lab", 3, icc_colour("Lab "), 0},
      {"an ICC profile of CMYK", 4, icc_colour("CMYK"), 0},
      {"no colour specification, four components", 4, {}, 0},
      {"a method other than enumerated and ICC", 3, {3, 0, 0, 0, 0, 0, 16}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The code stream is wrapped in JP2 boxes whose colour specification is c.colour, or none when
    // that is empty.
    const bytes jp2 = jp2_around(code_stream(c.components), w, h, std::uint16_t(c.components), c.colour);
    // OpenJPEG itself reads every one of them.
    ASSERT_EQ(openjpeg_decode(jp2, OPJ_CODEC_JP2).size(), c.components);
    jpeg2000::decoded_image image;
    const bool decoded = jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image);
    // decode_peak is asked of the same stream: it must be 0 for each refused case and exceed the
    // pixel bytes for each decoded one.
    const std::uint64_t peak = jpeg2000::decode_peak(jp2, jpeg2000::stream_format::jp2);
    if (c.channels == 0) {
      EXPECT_FALSE(decoded);
      EXPECT_EQ(peak, 0u);
      continue;
    }
    ASSERT_TRUE(decoded);
    EXPECT_GT(peak, image.pixels.size());
    // A greyscale specification over three components keeps only component 0, so comparing with
    // the first `channels` sample sets covers that case as well.
    EXPECT_EQ(image.pixels, interleaved({samples.begin(), samples.begin() + std::ptrdiff_t(c.channels)}));
  }
}

TEST(Jpeg2000, OtherPrecisionsAreScaledToEightBits) {
  const int w = 4, h = 1;
  // Precisions above 8 keep their top bits: 12 bits shift right by 4, so 4095 → 255, 2048 → 128,
  // 16 → 1. Those below are stretched by 255 / (2^p − 1): with 4 bits 8 → 136 and 1 → 17, with 1
  // bit 1 → 255.
  const struct {
    int prec;
    std::vector<int> in;
    bytes out;
  } cases[] = {
      {12, {0, 16, 4095, 2048}, {0, 1, 255, 128}},
      {1, {0, 1, 1, 0}, {0, 255, 255, 0}},
      {4, {0, 15, 8, 1}, {0, 255, 136, 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prec);
    const bytes jp2 = openjpeg_encode({{c.in, c.prec}}, w, h, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
    jpeg2000::decoded_image image;
    ASSERT_TRUE(jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image));
    EXPECT_EQ(image.pixels, c.out);
  }
}

TEST(Jpeg2000, WideColourRowsKeepTheTopBitsOfEverySample) {
  // Rows long enough to be converted many samples at a time, and a few left over.
  const int w = 37, h = 2, n = w * h;
  for (const int prec : {8, 12, 16}) {
    SCOPED_TRACE(prec);
    // Seeds above the modulus wrap through ramp's modulo. Each expected byte is the sample shifted
    // right by prec − 8: 16 bits lose 8, 8 bits are kept whole.
    const std::vector<std::vector<int>> samples = {ramp(n, 1 << prec, 3), ramp(n, 1 << prec, 1000),
                                                   ramp(n, 1 << prec, 40000)};
    const bytes jp2 = openjpeg_encode({{samples[0], prec}, {samples[1], prec}, {samples[2], prec}}, w, h,
                                      OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2);
    jpeg2000::decoded_image image;
    ASSERT_TRUE(jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image));
    ASSERT_EQ(image.channels, 3u);
    bytes expected;
    for (int i = 0; i < n; ++i)
      for (const auto& channel : samples) expected.push_back(std::uint8_t(channel[i] >> (prec - 8)));
    EXPECT_EQ(image.pixels, expected);
  }
}

TEST(Jpeg2000, PlanesAreReplacedOnlyBySuccessfulDecodes) {
  const bytes a = openjpeg_encode({{ramp(12, 256)}}, 4, 3, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
  const bytes b = openjpeg_encode({{ramp(6, 256, 9)}}, 3, 2, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  ASSERT_EQ(decode_jpeg2000_image(a.data(), int(a.size()), &pixels, &width, &height, "jp2"), 0);
  // The 4 x 3 gray image gives three planes of 12, 36 bytes, kept to compare after the failed
  // decode.
  unsigned char* first = pixels;
  const bytes first_planes(first, first + 36);
  // Half of a, cut inside its code stream: the decode must fail and leave the pointer, the planes'
  // contents and the width as the first decode left them.
  const bytes broken(a.begin(), a.begin() + std::ptrdiff_t(a.size() / 2));
  EXPECT_EQ(decode_jpeg2000_image(broken.data(), int(broken.size()), &pixels, &width, &height, "jp2"), -1);
  EXPECT_EQ(pixels, first);
  EXPECT_EQ(bytes(pixels, pixels + 36), first_planes);
  EXPECT_EQ(width, 4);
  // A good decode afterwards replaces all the outputs with b's 3 x 2 image.
  ASSERT_EQ(decode_jpeg2000_image(b.data(), int(b.size()), &pixels, &width, &height, "jp2"), 0);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(pixels[0], ramp(6, 256, 9)[0]);
}

// ---- Resource bounds -----------------------------------------------------------

// A code stream whose size marker is rewritten after encoding.
bytes with_size_marker(bytes j2k, std::uint32_t xsiz, std::uint32_t ysiz, std::uint32_t xtsiz, std::uint32_t ytsiz) {
  // Writes v big-endian at `at`. The offsets assume the stream opens with SOC then SIZ, as a code
  // stream does: Xsiz at 8, Ysiz at 12, XTsiz at 24, YTsiz at 28. Image and tile offsets stay as
  // encoded.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) j2k[at + i] = std::uint8_t(v >> (24 - 8 * i));
  };
  put(8, xsiz);
  put(12, ysiz);
  put(24, xtsiz);
  put(28, ytsiz);
  return j2k;
}

TEST(Jpeg2000, HugeImagesAndMoreTilesThanATilePartCanNameAreRefusedFromTheirHeader) {
  const bytes j2k = openjpeg_encode({{ramp(64, 256)}}, 8, 8, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K);
  jpeg2000::decoded_image image;
  // The unaltered 8 x 8 stream decodes and sets width 8; each refusal below must leave it so,
  // which the last line checks.
  ASSERT_TRUE(jpeg2000::decode(j2k, jpeg2000::stream_format::codestream, image));
  const auto cs = jpeg2000::stream_format::codestream;
  // 60000 x 60000 is 3.6 billion pixels in one tile; the next, 20000 x 20000 in tiles of 1 x 1,
  // makes 400 million tiles.
  EXPECT_FALSE(jpeg2000::decode(with_size_marker(j2k, 60000, 60000, 60000, 60000), cs, image));
  EXPECT_FALSE(jpeg2000::decode(with_size_marker(j2k, 20000, 20000, 1, 1), cs, image));
  // 300 x 300 tiles: a tile-part names its tile in 16 bits, 65,535 at most.
  EXPECT_FALSE(jpeg2000::decode(with_size_marker(j2k, 300, 300, 1, 1), cs, image));
  // 300 × 300 = 90,000 tiles: decode_peak must give 0, as decode refuses.
  EXPECT_EQ(jpeg2000::decode_peak(with_size_marker(j2k, 300, 300, 1, 1), cs), 0u);
  // A tile width of 0, from which no tile count follows.
  EXPECT_FALSE(jpeg2000::decode(with_size_marker(j2k, 8, 8, 0, 8), cs, image));
  // Cut at 30 bytes: with one component the SIZ segment runs to byte 45 (2 for SOC, 2 for the
  // marker, 41 of Lsiz), so the main header is incomplete.
  EXPECT_FALSE(jpeg2000::decode(bytes(j2k.begin(), j2k.begin() + 30), cs, image));
  EXPECT_EQ(image.width, 8u);
}

TEST(Jpeg2000, TheHeadersDecideBeforeAnythingIsDecoded) {
  using test::jpeg2000_streams::flat_jpeg2000;
  const auto jp2 = jpeg2000::stream_format::jp2;
  // The pixel limit counts pixels: colour and gray alike up to it.
  EXPECT_GT(jpeg2000::decode_peak(flat_jpeg2000(3, 11585, 11585, 11585), jp2), 0u);
  EXPECT_GT(jpeg2000::decode_peak(flat_jpeg2000(1, 11585, 11585, 11585), jp2), 0u);
  EXPECT_EQ(jpeg2000::decode_peak(flat_jpeg2000(1, 11586, 11586, 11586), jp2), 0u);
  // Every component is decoded, those the image ignores too: no more than
  // sixteen.
  using test::jpeg2000_streams::with_components;
  // 16 components pass; 17 are refused by decode and decode_peak alike.
  EXPECT_GT(jpeg2000::decode_peak(with_components(flat_jpeg2000(1, 8, 8, 8), 16), jp2), 0u);
  const bytes many = with_components(flat_jpeg2000(1, 8, 8, 8), 17);
  jpeg2000::decoded_image image;
  EXPECT_FALSE(jpeg2000::decode(many, jp2, image));
  EXPECT_EQ(jpeg2000::decode_peak(many, jp2), 0u);
  // A tile-part shorter than its own SOT marker segment.
  bytes short_part = flat_jpeg2000(1, 8, 8, 8);
  // Sets the lowest byte of Psot in every SOT found: after FF 90 come Lsot and Isot, then Psot in
  // bytes 6 to 9, and i + 10 < size keeps i + 9 in range.
  for (std::size_t i = 0; i + 10 < short_part.size(); ++i)
    if (short_part[i] == 0xFF && short_part[i + 1] == 0x90) short_part[i + 9] = 5;  // Psot
  EXPECT_FALSE(jpeg2000::decode(short_part, jp2, image));
  EXPECT_EQ(jpeg2000::decode_peak(short_part, jp2), 0u);
}

TEST(Jpeg2000, TilesMissingFromTheStreamStayBlack) {
  // 64 x 64 in tiles of 16 x 16, only the first tile in the stream: it is
  // flat mid-gray, the rest black, as OpenJPEG leaves them.
  const bytes jp2 = test::jpeg2000_streams::flat_jpeg2000(1, 64, 64, 16, /*every_tile=*/false);
  jpeg2000::decoded_image image;
  ASSERT_TRUE(jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image));
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 64u);
  ASSERT_EQ(image.channels, 1u);
  // 15 × 64 + 15 is the last pixel of the first 16 x 16 tile, 16 the first of the second tile, 63
  // × 64 + 63 the last of the sixteenth.
  EXPECT_EQ(image.pixels[0], 128);
  EXPECT_EQ(image.pixels[15 * 64 + 15], 128);
  EXPECT_EQ(image.pixels[16], 0);
  EXPECT_EQ(image.pixels[63 * 64 + 63], 0);
}

TEST(Jpeg2000, TiledImagesDecodeInFull) {
  // Tiles of 32 x 32, decoded one at a time: colour as the encoder was given it.
  const int w = 100, h = 70;
  const auto fill = [&](int c, int y, std::uint8_t* row) {
    for (int x = 0; x < w; ++x) row[x] = std::uint8_t(x * 7 + y * 3 + c * 85);
  };
  // fill writes one row of one component; the same function rebuilds below what the encoder was
  // given.
  const bytes rgb = test::jpeg2000_streams::openjpeg_encode_tiles(3, w, h, 32, 0, fill);
  jpeg2000::decoded_image image;
  ASSERT_TRUE(jpeg2000::decode(rgb, jpeg2000::stream_format::jp2, image));
  ASSERT_EQ(image.channels, 3u);
  bytes expected(std::size_t(w) * h * 3), row(w);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y) {
      fill(c, y, row.data());
      // Interleaved: channel c of pixel (x, y) sits at (y × w + x) × 3 + c.
      for (int x = 0; x < w; ++x) expected[(std::size_t(y) * w + x) * 3 + c] = row[x];
    }
  EXPECT_EQ(image.pixels, expected);
  // 12-bit gray in tiles of 16 x 16: samples of two bytes, scaled to 8 bits.
  const auto samples = ramp(37 * 23, 4096);
  const bytes gray = openjpeg_encode({{samples, 12}}, 37, 23, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2, [](opj_cparameters_t& p) {
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = p.cp_tdy = 16;
  });
  ASSERT_TRUE(jpeg2000::decode(gray, jpeg2000::stream_format::jp2, image));
  ASSERT_EQ(image.channels, 1u);
  bytes scaled;
  // Samples of 12 bits scaled by v >> 4: 4095 → 255, 16 → 1.
  for (int v : samples) scaled.push_back(std::uint8_t(v >> 4));
  EXPECT_EQ(image.pixels, scaled);
}

// Blocks of 16 x 16 pixels of one value each, below `modulo`.
std::vector<int> blocks(int width, int height, int modulo, int seed = 0) {
  // Each 16 x 16 block takes one value, shifted by the seed so components differ: block (2, 1)
  // with seed 0 is (14 + 13) % modulo = 27.
  std::vector<int> v(std::size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) v[std::size_t(y) * width + x] = (x / 16 * 7 + y / 16 * 13 + seed) % modulo;
  return v;
}

// Tiles of `tile` x `tile` (0: one tile), with as many resolutions as they
// have room for, up to three.
test::jpeg2000_streams::tweak tiled(int tile) {
  return [tile](opj_cparameters_t& p) {
    // Tile 0 leaves the encoder's parameters untouched: one tile, default resolutions.
    if (tile == 0) return;
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = p.cp_tdy = tile;
    // Tiles under 8 get a single resolution level; 8 and above get three.
    p.numresolution = tile >= 8 ? 3 : 1;
  };
}

TEST(Jpeg2000, EveryTilingDecodesExactlyEachTileOnce) {
  const struct {
    const char* name;
    int width, height, tile, components;
  } cases[] = {
      {"one tile", 70, 50, 0, 3},
      // Taller than the bands of 4 million samples the tiles were once
      // decoded in, each band by a decoder of its own.
      {"gray, 28 tiles of 600 x 600", 8192, 1200, 600, 1},
      {"colour, 6 tiles of 1024 x 1024", 3000, 1500, 1024, 3},
      {"16,900 tiles of 2 x 2", 260, 260, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<component_fixture> comps;
    for (int p = 0; p < c.components; ++p) comps.push_back({blocks(c.width, c.height, 256, 50 * p)});
    const bytes jp2 = openjpeg_encode(comps, c.width, c.height, c.components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB,
                                      OPJ_CODEC_JP2, tiled(c.tile));
    ASSERT_FALSE(jp2.empty());
    jpeg2000::decoded_image image;
    jpeg2000::decode_work work;
    // decode_work, passed by pointer, records what the decode did; its tile count is checked
    // below.
    ASSERT_TRUE(jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image, {}, &work));
    ASSERT_EQ(image.width, std::uint32_t(c.width));
    ASSERT_EQ(image.height, std::uint32_t(c.height));
    ASSERT_EQ(image.channels, std::uint32_t(c.components));
    bytes expected(image.pixels.size());
    // Channel i % components of pixel i / components: with three components, byte 7 is channel 1
    // of pixel 2.
    for (std::size_t i = 0; i < expected.size(); ++i)
      expected[i] = std::uint8_t(comps[i % c.components].samples[i / c.components]);
    // EXPECT_TRUE keeps a failure from printing vectors of millions of bytes.
    EXPECT_TRUE(image.pixels == expected);
    const int tile = c.tile == 0 ? std::max(c.width, c.height) : c.tile;
    // Sides rounded up: 8192 x 1200 in 600 gives 14 × 2 = 28, 3000 x 1500 in 1024 gives 3 × 2 = 6,
    // 260 in 2 gives 130² = 16,900; one tile uses the larger side, 70, giving 1.
    EXPECT_EQ(work.tiles, std::uint64_t((c.width + tile - 1) / tile) * ((c.height + tile - 1) / tile));
  }
}

TEST(Jpeg2000, BytesAfterTheEndOfTheCodeStreamAreNotTheImages) {
  // The last tile-part runs to the end of the data (Psot 0), and a byte
  // follows EOC: the tile-part takes it for its own, as it does in
  // OpenJPEG's conformance data, which end "FF D9 00".
  using test::jpeg2000_streams::with_open_last_tile_part;
  const int w = 40, h = 30, n = w * h;
  const std::vector<component_fixture> gray = {{ramp(n, 256)}};
  const std::vector<component_fixture> rgb = {{ramp(n, 256)}, {ramp(n, 256, 90)}, {ramp(n, 256, 170)}};
  // Tiles of 16 over 40 x 30 give 3 × 2 = 6 tiles; the code stream is shared by both colour cases.
  const auto rgb_code_stream = openjpeg_encode(rgb, w, h, OPJ_CLRSPC_SRGB, OPJ_CODEC_J2K, tiled(16));
  const struct {
    const char* name;
    bytes stream;
    jpeg2000::stream_format format;
    // Refers to gray or rgb above, which outlive the cases.
    const std::vector<component_fixture>& components;
  } cases[] = {
      {"gray code stream, one tile",
       with_open_last_tile_part(openjpeg_encode(gray, w, h, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K), {0}),
       jpeg2000::stream_format::codestream, gray},
      {"colour code stream, six tiles, three bytes after EOC", with_open_last_tile_part(rgb_code_stream, {0, 0, 0}),
       jpeg2000::stream_format::codestream, rgb},
      {"colour JP2, six tiles", jp2_around(with_open_last_tile_part(rgb_code_stream, {0}), w, h, 3, 16),
       jpeg2000::stream_format::jp2, rgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int>> expected;
    for (const auto& comp : c.components) expected.push_back(comp.samples);
    // OpenJPEG decodes them whole.
    ASSERT_EQ(openjpeg_decode(c.stream, c.format == jpeg2000::stream_format::jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K),
              expected);
    jpeg2000::decoded_image image;
    // The bridge must give OpenJPEG's samples exactly, interleaved, the bytes after EOC adding
    // nothing to the pixels.
    ASSERT_TRUE(jpeg2000::decode(c.stream, c.format, image));
    EXPECT_EQ(image.pixels, interleaved(expected));
  }
}

// ---- Broken streams -----------------------------------------------------------------

// A colour code stream of 24 x 16 in six tiles of 8 x 8, each packet header
// closed by an EPH marker.
bytes six_tiles_with_eph() {
  const int w = 24, h = 16, n = w * h;
  return openjpeg_encode({{ramp(n, 256)}, {ramp(n, 256, 90)}, {ramp(n, 256, 170)}}, w, h, OPJ_CLRSPC_SRGB,
                         OPJ_CODEC_J2K, [](opj_cparameters_t& p) {
                           tiles_of_8(p);
                           // Bit 2 of the coding style puts an EPH marker after each packet
                           // header, so the stream holds FF 92 pairs to break.
                           p.csty |= 0x04;  // EPH
                         });
}

// The stream with the EPH marker (FF 92) of its last packet header broken.
bytes without_last_eph(bytes stream) {
  // Starts at size − 2 so i + 1 stays in range and walks back to the last FF 92, clearing only its
  // second byte; a stream with none comes back unchanged.
  for (std::size_t i = stream.size() - 1; i-- > 0;)
    if (stream[i] == 0xFF && stream[i + 1] == 0x92) {
      stream[i + 1] = 0x00;
      break;
    }
  return stream;
}

using test::jpeg2000_streams::with_last_tile_part_naming;
using test::jpeg2000_streams::with_last_tile_part_past_the_data;

// A failure OpenJPEG says nothing of may have come of its aligned memory
// running out, and the stream is decoded once more; one whose fault
// OpenJPEG names fails again whatever the memory, and is decoded once.
TEST(Jpeg2000, AStreamWhoseFaultOpenJpegNamesIsDecodedOnce) {
  const auto cs = jpeg2000::stream_format::codestream;
  const bytes whole = six_tiles_with_eph();
  jpeg2000::decoded_image image;
  jpeg2000::decode_work work;
  // The intact stream decodes in one pass.
  ASSERT_TRUE(jpeg2000::decode(whole, cs, image, {}, &work));
  EXPECT_EQ(work.passes, 1u);
  const struct {
    const char* name;
    bytes stream;
  } cases[] = {
      {"a tile-part naming a tile the image lacks", with_last_tile_part_naming(whole, 99)},
      {"a tile-part running past the data", with_last_tile_part_past_the_data(whole, 1000)},
      {"a packet header without its EPH marker", without_last_eph(whole)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // work is reset so each case counts its own passes; every broken stream must fail after one
    // pass, with no second try.
    work = {};
    EXPECT_FALSE(jpeg2000::decode(c.stream, cs, image, {}, &work));
    EXPECT_EQ(work.passes, 1u);
  }
}

// The size the headers give stands for a decode (a caller sizes by it an
// image it must not decode): it is given for the streams that decode, and
// for none that does not. OpenJPEG reads every tile-part and the marker
// after the last, so a stream cut short anywhere does not decode.
TEST(Jpeg2000, TheHeadersGiveASizeExactlyForTheStreamsThatDecode) {
  using test::jpeg2000_streams::cut_to;
  const auto cs = jpeg2000::stream_format::codestream, jp2 = jpeg2000::stream_format::jp2;
  const bytes six_tiles = six_tiles_with_eph();
  const bytes first_tile_alone = test::jpeg2000_streams::flat_jpeg2000(1, 64, 64, 16, /*every_tile=*/false);
  // Both lambdas take the same bytes: a full decode, and header_size, which answers with a size or
  // none.
  const auto decodes = [](const bytes& stream, jpeg2000::stream_format format) {
    jpeg2000::decoded_image image;
    return jpeg2000::decode(stream, format, image);
  };
  const auto sized = [](const bytes& stream, jpeg2000::stream_format format) {
    return jpeg2000::header_size(stream, format).has_value();
  };
  const struct {
    const char* name;
    bytes stream;
    jpeg2000::stream_format format;
    bool decodes;
  } cases[] = {
      {"six tiles", six_tiles, cs, true},
      {"the first of sixteen tiles alone, the rest black", first_tile_alone, jp2, true},
      {"a tile-part naming a tile the image lacks", with_last_tile_part_naming(six_tiles, 6), cs, false},
      {"a tile-part running past the data", with_last_tile_part_past_the_data(six_tiles), cs, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodes(c.stream, c.format), c.decodes);
    EXPECT_EQ(sized(c.stream, c.format), c.decodes);
    if (!c.decodes) continue;
    std::vector<std::size_t> disagree;
    // Every cut from 0 bytes to one short of the whole: decode and header_size must agree on each.
    for (std::size_t length = 0; length < c.stream.size(); ++length) {
      const bytes cut = cut_to(c.stream, length);
      if (decodes(cut, c.format) != sized(cut, c.format)) disagree.push_back(length);
    }
    // gtest builds this message only on failure, so front() is read only when disagree holds a
    // length.
    EXPECT_TRUE(disagree.empty()) << "the headers and the decode disagree on " << disagree.size()
                                  << " cuts, the first to " << disagree.front() << " bytes";
  }
}

// ---- JP2 palettes and channel definitions ------------------------------------------

using test::jpeg2000_streams::colour;

// Entries of colour, no two alike, none gray.
std::vector<colour> palette_colours(int entries) {
  std::vector<colour> colours;
  // Red i alone tells up to 256 entries apart; red i and green 255 − i never match, so no entry is
  // gray. Blue 3i + 1 wraps in 8 bits from i = 85.
  for (int i = 0; i < entries; ++i)
    colours.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3 + 1)});
  return colours;
}

TEST(Jpeg2000, PaletteImagesDecodeToThePalettesColoursWhateverTheirTiling) {
  const std::vector<colour> colours = palette_colours(200);
  const struct {
    const char* name;
    int width, height, tile;
  } cases[] = {
      {"2048 x 2048 in one tile", 2048, 2048, 0},
      // More samples than a band of 4 million, which once decoded empty.
      {"2049 x 2048 in one tile", 2049, 2048, 0},
      {"37 x 23 in one tile", 37, 23, 0},
      {"100 x 70 in tiles of 32", 100, 70, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Indices below 200 in blocks of 16 x 16; 2048 x 2048 is 4,194,304 samples, 2049 x 2048 is
    // 4,196,352.
    const std::vector<int> indices = blocks(c.width, c.height, int(colours.size()));
    const bytes j2k = openjpeg_encode({{indices}}, c.width, c.height, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K, tiled(c.tile));
    const bytes jp2 =
        jp2_around(j2k, c.width, c.height, 1, 16, test::jpeg2000_streams::palette_boxes(colours));
    bytes expected;
    // Each index expands to its colour's three bytes, interleaved as the decode gives them.
    for (int i : indices) expected.insert(expected.end(), colours[i].begin(), colours[i].end());
    // OpenJPEG applies the palette to a whole image as well.
    const auto reference = openjpeg_decode(jp2, OPJ_CODEC_JP2);
    ASSERT_EQ(reference.size(), 3u);
    // Samples every 997th byte: byte i is component i % 3 of pixel i / 3, e.g. byte 997 is
    // component 1 of pixel 332.
    for (std::size_t i = 0; i < expected.size(); i += 997) ASSERT_EQ(reference[i % 3][i / 3], expected[i]);
    jpeg2000::decoded_image image;
    ASSERT_TRUE(jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image));
    EXPECT_EQ(image.width, std::uint32_t(c.width));
    EXPECT_EQ(image.height, std::uint32_t(c.height));
    ASSERT_EQ(image.channels, 3u);
    EXPECT_TRUE(image.pixels == expected);
    // The peak must be at least the pixel bytes the decode gives.
    EXPECT_GE(jpeg2000::decode_peak(jp2, jpeg2000::stream_format::jp2), image.pixels.size());
  }
}

TEST(Jpeg2000, ChannelDefinitionsChooseAndOrderTheColours) {
  const int w = 20, h = 12, n = w * h;
  const struct {
    const char* name;
    int components;
    std::uint32_t enumerated;
    std::vector<std::array<std::uint16_t, 3>> definitions;
    // Each definition is channel, type and association, in the order of the JP2 cdef box; opacity
    // is type 1, and only colour channels, ordered by association, must remain.
    std::vector<int> chosen;  // the components that make the channels, in order
  } cases[] = {
      {"red, green, blue, opacity", 4, 16, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}}, {0, 1, 2}},
      {"opacity, red, green, blue", 4, 16, {{0, 1, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, {1, 2, 3}},
      {"blue, green, red", 3, 16, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}, {2, 1, 0}},
      {"gray, opacity", 2, 17, {{0, 0, 1}, {1, 1, 0}}, {0}},
      {"opacity, gray", 2, 17, {{0, 1, 0}, {1, 0, 1}}, {1}},
  };
  for (const auto& c : cases)
    for (const int tile : {0, 8}) {
      SCOPED_TRACE(std::string(c.name) + (tile ? ", tiles of 8" : ", one tile"));
      std::vector<component_fixture> comps;
      for (int p = 0; p < c.components; ++p) comps.push_back({ramp(n, 256, 60 * p)});
      const bytes j2k = openjpeg_encode(comps, w, h, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K, tiled(tile));
      const bytes jp2 = jp2_around(j2k, w, h, std::uint16_t(c.components), c.enumerated,
                                   test::jpeg2000_streams::channel_definitions(c.definitions));
      bytes expected;
      for (int i = 0; i < n; ++i)
        for (int p : c.chosen) expected.push_back(std::uint8_t(comps[p].samples[i]));
      jpeg2000::decoded_image image;
      ASSERT_TRUE(jpeg2000::decode(jp2, jpeg2000::stream_format::jp2, image));
      EXPECT_EQ(image.channels, c.chosen.size());
      EXPECT_EQ(image.pixels, expected);
    }
}

TEST(Jpeg2000, ComponentsBesideTheColoursAreDecodedAndDropped) {
  using test::jpeg2000_streams::channel_definitions;
  const int w = 20, h = 12, n = w * h;
  // count components of 8 bits, each seeded 37 × c so no two match.
  const auto eight_bits = [&](int count) {
    std::vector<component_fixture> comps;
    for (int c = 0; c < count; ++c) comps.push_back({ramp(n, 256, 37 * c)});
    return comps;
  };
  const auto colour_transform = [](opj_cparameters_t& p) { p.tcp_mct = 1; };
  const auto in_tiles_with_colour_transform = [](opj_cparameters_t& p) {
    tiled(8)(p);
    p.tcp_mct = 1;
  };
  // Two components the image ignores, of 12 bits and of signed samples one
  // in three across, before red, green and blue.
  std::vector<component_fixture> odd_ones_first = {{ramp(n, 4096), 12}, {ramp(7 * h, 100), 8, true, 3}};
  for (const auto& c : eight_bits(3)) odd_ones_first.push_back(c);
  const struct {
    const char* name;
    bytes jp2;
    std::vector<component_fixture> comps;
    std::vector<int> chosen;  // the components that make the channels, in order
  } cases[] = {
      {"sRGB, five components", openjpeg_encode(eight_bits(5), w, h, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2), eight_bits(5),
       {0, 1, 2}},
      {"sRGB, five components, colour transform",
       openjpeg_encode(eight_bits(5), w, h, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2, colour_transform), eight_bits(5), {0, 1, 2}},
      {"sRGB, five components in tiles, colour transform",
       openjpeg_encode(eight_bits(5), w, h, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2, in_tiles_with_colour_transform),
       eight_bits(5), {0, 1, 2}},
      {"sRGB, sixteen components", openjpeg_encode(eight_bits(16), w, h, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2),
       eight_bits(16), {0, 1, 2}},
      {"greyscale, five components", openjpeg_encode(eight_bits(5), w, h, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2),
       eight_bits(5), {0}},
      {"opacity, unspecified, red, green, blue, premultiplied opacity",
       jp2_around(openjpeg_encode(eight_bits(6), w, h, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K), w, h, 6, 16,
                  channel_definitions({{0, 1, 0}, {1, 65535, 65535}, {2, 0, 1}, {3, 0, 2}, {4, 0, 3}, {5, 2, 0}})),
       eight_bits(6),
       {2, 3, 4}},
      {"12 bits, signed and subsampled, red, green, blue, in tiles",
       jp2_around(openjpeg_encode(odd_ones_first, w, h, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K, tiled(8)), w, h, 5, 16,
                  channel_definitions({{0, 65535, 65535}, {1, 65535, 65535}, {2, 0, 1}, {3, 0, 2}, {4, 0, 3}})),
       odd_ones_first,
       {2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.jp2.empty());
    std::vector<std::vector<int>> expected;
    // Only the chosen components are expected; the others, whatever their precision, sign,
    // subsampling or unspecified (65535) definition, must leave no trace in the pixels.
    for (int p : c.chosen) expected.push_back(c.comps[p].samples);
    jpeg2000::decoded_image image;
    ASSERT_TRUE(jpeg2000::decode(c.jp2, jpeg2000::stream_format::jp2, image));
    EXPECT_EQ(image.channels, c.chosen.size());
    EXPECT_EQ(image.pixels, interleaved(expected));
    // decode_peak must exceed the pixel bytes even with components dropped.
    EXPECT_GT(jpeg2000::decode_peak(c.jp2, jpeg2000::stream_format::jp2), image.pixels.size());
  }
}

TEST(Jpeg2000, ChannelBoxesThatNameWhatIsNotThereAreRefused) {
  using test::jpeg2000_streams::box;
  using test::jpeg2000_streams::channel_definitions;
  const int w = 8, h = 4;
  // ramp modulo 4 gives indices 0 to 3 for the four-entry palette.
  const bytes one = openjpeg_encode({{ramp(w * h, 4)}}, w, h, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K);
  const bytes three = openjpeg_encode({{ramp(w * h, 256)}, {ramp(w * h, 256, 1)}, {ramp(w * h, 256, 2)}}, w, h,
                                      OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K);
  // A palette of four colours, then a component mapping.
  const auto palette = [](const bytes& cmap) {
    // The palette box is the same in every case; only the cmap bytes differ.
    bytes boxes = box("pclr", {0, 4, 3, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const bytes mapping = box("cmap", cmap);
    boxes.insert(boxes.end(), mapping.begin(), mapping.end());
    return boxes;
  };
  const struct {
    const char* name;
    bytes jp2;
  } cases[] = {
      {"a mapping from component 1 of 1", jp2_around(one, w, h, 1, 16, palette({0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2}))},
      {"a mapping to column 3 of 3", jp2_around(one, w, h, 1, 16, palette({0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 3}))},
      {"a definition of channel 3 of 3",
       jp2_around(three, w, h, 3, 16, channel_definitions({{0, 0, 1}, {1, 0, 2}, {3, 0, 3}}))},
      {"an association with colour 4 of 3",
       jp2_around(three, w, h, 3, 16, channel_definitions({{0, 0, 1}, {1, 0, 2}, {2, 0, 4}}))},
      {"channel 2 of 3 left undefined", jp2_around(three, w, h, 3, 16, channel_definitions({{0, 0, 1}, {1, 0, 2}}))},
  };
  // The same boxes, rightly made, decode.
  ASSERT_FALSE(openjpeg_decode(jp2_around(one, w, h, 1, 16, palette({0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2})),
                               OPJ_CODEC_JP2)
                   .empty());
  // One image shared by every refused case: none may write into it, as the last line checks.
  jpeg2000::decoded_image image;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(jpeg2000::decode(c.jp2, jpeg2000::stream_format::jp2, image));
    // Each refusal shows in decode_peak as 0.
    EXPECT_EQ(jpeg2000::decode_peak(c.jp2, jpeg2000::stream_format::jp2), 0u);
  }
  EXPECT_TRUE(image.pixels.empty());
}

// ---- Encoder --------------------------------------------------------------------

TEST(Jpeg2000, EncodeRate) {
  // 50 x 50 gives exactly 1.0; 51 x 51 is compared with the written-out sum within a few units in
  // the last place.
  EXPECT_EQ(jpeg2000::encode_rate(50, 50), 1.0);
  EXPECT_DOUBLE_EQ(jpeg2000::encode_rate(51, 51), 100.0 / 225 + 834.0 / 23409);
}

bytes random_planes(int w, int h, unsigned seed) {
  // Seeded, so every run builds the same planes.
  std::mt19937 rng(seed);
  bytes planes(std::size_t(w) * h * 3);
  // Smooth content, so that lossy coding stays close.
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        planes[(p * h + y) * w + x] = std::uint8_t((x * 3 + y * 2 + p * 60 + rng() % 4) % 256);
  return planes;
}

TEST(Jpeg2000, EncoderRoundTrips) {
  for (const char* format : {"jp2", "jpc"}) {
    // 1 x 1, 50 x 50 and 3 x 17, each within 2500 pixels, must come back byte for byte.
    for (auto [w, h] : {std::pair{1, 1}, {50, 50}, {3, 17}}) {
      SCOPED_TRACE(std::string(format) + " " + std::to_string(w) + "x" + std::to_string(h));
      const bytes planes = random_planes(w, h, 1);
      bytes stream;
      ASSERT_EQ(encode_jpeg2000_image(planes, w, h, stream, format), 0);
      unsigned char* pixels = nullptr;
      int width = 0, height = 0;
      ASSERT_EQ(decode_jpeg2000_image(stream.data(), int(stream.size()), &pixels, &width, &height, format), 0);
      ASSERT_EQ(width, w);
      ASSERT_EQ(height, h);
      EXPECT_EQ(bytes(pixels, pixels + planes.size()), planes);  // lossless up to 2500 pixels
    }
  }
  // Larger images are coded lossily at the computed rate.
  const int w = 120, h = 90;
  const bytes planes = random_planes(w, h, 2);
  bytes stream;
  ASSERT_EQ(encode_jpeg2000_image(planes, w, h, stream, "jp2"), 0);
  // Lossy coding must take under two-thirds of the raw planes: 120 × 90 × 3 = 32,400 bytes, so
  // under 21,600.
  EXPECT_LT(stream.size(), planes.size() * 2 / 3);
  jpeg2000::decoded_image image;
  ASSERT_TRUE(jpeg2000::decode(stream, jpeg2000::stream_format::jp2, image));
  ASSERT_EQ(image.channels, 3u);
  double error = 0;
  const std::size_t plane = std::size_t(w) * h;
  for (std::size_t i = 0; i < planes.size(); ++i)
    error += std::abs(int(image.pixels[i % plane * 3 + i / plane]) - int(planes[i]));
  // Mean absolute error under 3 per byte.
  EXPECT_LT(error / double(planes.size()), 3.0);
}

TEST(Jpeg2000, EncoderRefusesWhatItCannotSetUp) {
  bytes out = {9};
  EXPECT_EQ(encode_jpeg2000_image(bytes(11, 0), 2, 2, out, "jp2"), -1);  // 12 bytes needed
  // An unknown format name.
  EXPECT_EQ(encode_jpeg2000_image(bytes(12, 0), 2, 2, out, "gif"), -1);
  // A width of 0.
  EXPECT_EQ(encode_jpeg2000_image(bytes(12, 0), 0, 2, out, "jp2"), -1);
  // None of the refusals may touch the output.
  EXPECT_EQ(out, bytes{9});
}

}  // namespace
}  // namespace plavex
