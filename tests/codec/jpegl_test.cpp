// Lossless JPEG decoding: NIST's streams give its reference decoder's
// images, hand-made streams give their known samples, and broken or
// hostile streams are refused without harm.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/jpegl/jpegl.h"
#include "imaging/image_codecs.h"
#include "platform/jpeg_reader.h"
#include "support/lossless_jpeg.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::LosslessComponent;
using test::LosslessImage;
using test::LosslessOptions;

// Copies the helper's file bytes into the vector type that the decoder calls here take.
bytes file_bytes(const std::string& path) {
  const test::Bytes b = test::read_file(path);
  return bytes(b.begin(), b.end());
}

// ---- NIST's reference set -------------------------------------------------

TEST(LosslessJpegReference, EveryStreamDecodesToTheReferenceDecodersImage) {
  // Counts the streams checked, so the final check fails if the reference set has a stream more or
  // fewer than 22.
  int streams = 0;
  for (const std::string& name : test::testdata_files({"jpegl"})) {
    // Only .jpl names are streams; each one's reference image shares its stem, taken below by
    // dropping the 4 characters of the extension.
    if (!name.ends_with(".jpl")) continue;
    SCOPED_TRACE(name);
    const std::string stem = name.substr(0, name.size() - 4);
    test::PnmImage expected = test::read_pnm_file(test::testdata(stem + ".pgm"));
    // A read that gives no pixels means there is no gray reference, so the colour .ppm is tried
    // next; the assertion after it catches a stream with neither.
    if (expected.pixels.empty()) expected = test::read_pnm_file(test::testdata(stem + ".ppm"));
    ASSERT_FALSE(expected.pixels.empty()) << "no reference image";
    const bytes stream = file_bytes(test::testdata(name));
    ASSERT_TRUE(jpegl::is_lossless_jpeg(stream));
    jpegl::decoded_image image;
    ASSERT_TRUE(jpegl::decode(stream, image));
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    EXPECT_EQ(image.channels, expected.channels);
    EXPECT_TRUE(image.pixels == expected.pixels) << "samples differ from the reference decoder's";
    ++streams;
  }
  EXPECT_EQ(streams, 22);
}

// ---- Hand-made streams of known samples -----------------------------------

// Samples that fill the whole range, seeded per component.
std::vector<uint16_t> noise(std::size_t count, int precision, unsigned seed) {
  std::vector<uint16_t> samples(count);
  // The seed is mixed into a fixed nonzero start, and each component's caller passes its own seed,
  // so no two components draw the same noise.
  std::uint32_t state = 2463534242u ^ seed;
  for (auto& s : samples) {
    // One 32-bit xorshift step per sample; masking with (1 << precision) - 1 keeps the low bits,
    // so 8 bits gives 0..255 and 16 bits gives 0..65535.
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    s = static_cast<uint16_t>(state & ((1u << precision) - 1));
  }
  return samples;
}

// A smooth picture with edges, as real images are: small differences
// mostly, large ones at the edges.
std::vector<uint16_t> picture(int width, int height, int precision, int component) {
  std::vector<uint16_t> samples;
  const int top = (1 << precision) - 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // About 3 in 11 samples are edges, lying on diagonals that shift with the component.
      const bool edge = (x + 2 * y + component) % 11 < 3;
      // Edge samples sit in the top quarter of the range: for 8 bits, 255 minus (x*37 + y*11) mod
      // 64, so 192..255; the rest follow a slow ramp in x and y that wraps at top + 1 and is
      // offset by 40 per component.
      const int level = edge ? top - (x * 37 + y * 11) % (top / 4 + 1) : (x * 5 + y * 3 + component * 40) % (top + 1);
      samples.push_back(static_cast<uint16_t>(level));
    }
  return samples;
}

struct component_layout {
  int h = 1, v = 1;
};

// An image of `precision` bits whose components have the given sampling
// factors, each filled by `fill` at its own size.
LosslessImage image_of(int width, int height, int precision, std::vector<component_layout> layout, bool smooth) {
  // Starts with no components; each one is appended with its sampling factors and empty samples,
  // with ids counting up from 7.
  LosslessImage image{width, height, precision, {}};
  for (std::size_t i = 0; i < layout.size(); ++i)
    image.components.push_back({static_cast<int>(i) + 7, layout[i].h, layout[i].v, {}});
  // Sizes are asked of the whole image, so they are taken only after every component and its
  // factors are in place.
  for (std::size_t i = 0; i < layout.size(); ++i) {
    LosslessComponent& c = image.components[i];
    const int w = test::component_width(image, c), h = test::component_height(image, c);
    // smooth picks the edged picture; otherwise it is noise seeded i * 977 + 1, which differs for
    // every component.
    c.samples = smooth ? picture(w, h, precision, static_cast<int>(i))
                       : noise(std::size_t(w) * std::size_t(h), precision, static_cast<unsigned>(i) * 977u + 1);
  }
  return image;
}

// The level the decoder must give a sample: the low bits the point
// transform dropped stay 0, then wider samples keep their high 8 bits and
// narrower ones are scaled to 0..255.
std::uint8_t level_of(std::uint32_t sample, int precision, int point_transform) {
  // The low point_transform bits are cleared first: for 12 bits and a transform of 3, 4095 becomes
  // 4088, which shifted right by 4 gives 255.
  const std::uint32_t v = (sample >> point_transform) << point_transform;
  if (precision >= 8) return static_cast<std::uint8_t>(v >> (precision - 8));
  const std::uint32_t top = (1u << precision) - 1;
  // Rounded to the nearest level: 2 bits with sample 2 gives top 3 and (510 + 1) / 3 = 170, and a
  // sample equal to top always gives 255.
  return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
}

// The pixels the image must decode to: every component's sample repeated
// over the pixels its sampling factors give it.
bytes expected_pixels(const LosslessImage& image, int point_transform) {
  // The largest factors set the pixel grid; each component's sample position is the pixel position
  // scaled by its factor over the largest, rounding down.
  int h_max = 1, v_max = 1;
  for (const auto& c : image.components) h_max = std::max(h_max, c.h), v_max = std::max(v_max, c.v);
  bytes out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (const auto& c : image.components) {
        // With factors 1 x 1 against a largest of 2 x 2, pixel (5, 3) reads sample (2, 1), so each
        // sample covers 2 x 2 pixels.
        const int cx = x * c.h / h_max, cy = y * c.v / v_max;
        // Pixels come out interleaved, one byte per component in component order, which is the
        // layout the decoder's pixels are compared against.
        out.push_back(level_of(c.samples[std::size_t(cy) * test::component_width(image, c) + cx], image.precision,
                               point_transform));
      }
  return out;
}

// The defaults give one scan per component, no restarts, no point transform, no comment, and frame
// marker 0xC3, the lossless Huffman frame.
LosslessOptions options(int predictor, int restart_interval = 0, bool interleaved = false, int point_transform = 0,
                        bool nist_table_class = false, std::string comment = "", std::uint8_t frame_marker = 0xC3) {
  LosslessOptions o;
  o.predictor = predictor;
  o.restart_interval = restart_interval;
  o.interleaved = interleaved;
  o.point_transform = point_transform;
  o.nist_table_class = nist_table_class;
  o.comment = std::move(comment);
  o.frame_marker = frame_marker;
  return o;
}

// One named case: the image to encode and the options to encode it with; the name goes to
// SCOPED_TRACE.
struct hand_made {
  std::string name;
  LosslessImage image;
  LosslessOptions options;
};

std::vector<hand_made> hand_made_streams() {
  std::vector<hand_made> cases;
  // The common gray case is 17 x 9 at 8 bits, with one component of factors 1 x 1.
  const auto gray8 = [](bool smooth) { return image_of(17, 9, 8, {{}}, smooth); };
  // Each of the seven predictors runs on both smooth samples and full-range noise.
  for (int predictor = 1; predictor <= 7; ++predictor) {
    cases.push_back({"predictor " + std::to_string(predictor), gray8(true), options(predictor)});
    cases.push_back({"predictor " + std::to_string(predictor) + ", samples of noise", gray8(false),
                     options(predictor)});
  }
  for (int predictor : {5, 6})
    cases.push_back({"predictor " + std::to_string(predictor) + " in NIST's table class", gray8(false),
                     options(predictor, 0, false, 0, true)});
  // Intervals count MCUs, one sample each for a single component: 17 is one line of this 17-wide
  // image, 51 is three lines, and 5 ends intervals partway through lines.
  cases.push_back({"a restart every line", gray8(true), options(4, 17)});
  cases.push_back({"a restart every 3 lines", gray8(false), options(7, 51)});
  cases.push_back({"a restart every 5 samples, within lines", gray8(false), options(6, 5)});
  // 4 x 20 with an interval of 8 gives 80 / 8 = 10 intervals and so 9 markers: RST0 to RST7, then
  // RST0 again.
  cases.push_back({"a restart interval past the eighth (RST0 again)", image_of(4, 20, 8, {{}}, false),
                   options(2, 8)});
  const auto rgb8 = [](bool smooth) { return image_of(13, 7, 8, {{}, {}, {}}, smooth); };
  cases.push_back({"three components, a scan each", rgb8(true), options(1)});
  cases.push_back({"three components in one interleaved scan", rgb8(true), options(4, 0, true)});
  // Here 13 is one line of MCUs in the 13-wide interleaved image, while 4 splits lines.
  cases.push_back({"interleaved noise, a restart every line", rgb8(false),
                   options(5, 13, true)});
  cases.push_back({"interleaved, a restart within lines", rgb8(false),
                   options(3, 4, true)});
  cases.push_back({"12 bits", image_of(23, 11, 12, {{}}, true), options(6)});
  cases.push_back({"12 bits of noise, point transform 3", image_of(23, 11, 12, {{}}, false),
                   options(4, 0, false, 3)});
  cases.push_back({"16 bits", image_of(19, 8, 16, {{}}, true), options(7)});
  cases.push_back({"16 bits of noise, restarts", image_of(19, 8, 16, {{}}, false),
                   options(4, 19)});
  {
    // Differences of 32768 (category 16, no extra bits): 0 after the
    // first prediction of 32768, and swings between the extremes.
    LosslessImage extremes{6, 3, 16, {{1, 1, 1, {0, 65535, 0, 32768, 65535, 1, 65535, 0, 65535, 0, 32767, 32768,
                                                 0, 0, 65535, 65535, 0, 32768}}}};
    // The same samples go under two predictors: 1 predicts from the left, while 4 predicts left +
    // above - upper left, which can leave the 16-bit range and must wrap.
    cases.push_back({"16 bits, differences of 32768", extremes, options(1)});
    cases.push_back({"16 bits, predictor 4 wrapping", extremes, options(4)});
  }
  // 9 x 6 with an interval of 9 puts a restart after every line of MCUs.
  cases.push_back({"16 bits in three interleaved components", image_of(9, 6, 16, {{}, {}, {}}, false),
                   options(7, 9, true)});
  cases.push_back({"8 bits, point transform 2", gray8(false), options(1, 0, false, 2)});
  // Precisions below 8 go through the scaling to 0..255 in level_of.
  cases.push_back({"2 bits", image_of(11, 5, 2, {{}}, false), options(2)});
  cases.push_back({"5 bits", image_of(11, 5, 5, {{}}, false), options(7)});
  cases.push_back({"one pixel", image_of(1, 1, 8, {{}}, false), options(4)});
  cases.push_back({"one column", image_of(1, 9, 8, {{}}, false), options(5)});
  cases.push_back({"one line", image_of(9, 1, 8, {{}, {}, {}}, false), options(6, 0, true)});
  // The first component is at full size, the second is halved both ways, and the third is halved
  // across only.
  const std::vector<component_layout> subsampled = {{2, 2}, {1, 1}, {1, 2}};
  cases.push_back({"a subsampled component, a scan each", image_of(7, 5, 8, subsampled, false), options(4)});
  cases.push_back({"subsampled components interleaved, restarts", image_of(7, 5, 8, subsampled, false),
                   options(6, 2, true)});
  cases.push_back({"a gray component at half size", image_of(9, 7, 8, {{1, 2}}, true), options(2)});
  return cases;
}

TEST(LosslessJpegHandMade, EachStreamDecodesToItsSamples) {
  for (const hand_made& c : hand_made_streams()) {
    SCOPED_TRACE(c.name);
    // Each case is encoded fresh by the test encoder, and is_lossless_jpeg must accept it before
    // decode is tried.
    const bytes stream = test::encode_lossless_jpeg(c.image, c.options);
    ASSERT_TRUE(jpegl::is_lossless_jpeg(stream));
    jpegl::decoded_image image;
    ASSERT_TRUE(jpegl::decode(stream, image));
    EXPECT_EQ(image.width, c.image.width);
    EXPECT_EQ(image.height, c.image.height);
    EXPECT_EQ(image.channels, static_cast<int>(c.image.components.size()));
    // The expected pixels use the point transform the encoder was given, so the dropped low bits
    // read as 0.
    EXPECT_TRUE(image.pixels == expected_pixels(c.image, c.options.point_transform));
  }
}

// The peak: the pixels, and 2 bytes a sample of each component's plane, of
// whole MCUs (with no subsampling, the image's size).
TEST(LosslessJpegHandMade, ThePeakCountsPixelsAndPlanes) {
  const LosslessImage gray = image_of(17, 9, 8, {{}}, true);
  // Gray: 153 pixel bytes plus 2 x 153 plane bytes is 459. RGB: 91 pixels x 9 bytes is 819.
  // Subsampled: 105 + 2 x 84 = 273.
  EXPECT_EQ(jpegl::decode_peak(test::encode_lossless_jpeg(gray)), 17u * 9 * 3);
  const LosslessImage rgb = image_of(13, 7, 8, {{}, {}, {}}, true);
  EXPECT_EQ(jpegl::decode_peak(test::encode_lossless_jpeg(rgb)), 13u * 7 * (3 + 3 * 2));
  // 7 x 5 with 2 x 2 factors: MCUs of 4 x 3, planes of 8 x 6, 4 x 3 and 4 x 6.
  const LosslessImage subsampled = image_of(7, 5, 8, {{2, 2}, {1, 1}, {1, 2}}, false);
  EXPECT_EQ(jpegl::decode_peak(test::encode_lossless_jpeg(subsampled)), 7u * 5 * 3 + 2 * (48 + 12 + 24));
}

TEST(LosslessJpegHandMade, FourComponentsAreCmykTurnedIntoRgb) {
  const LosslessImage cmyk = image_of(6, 4, 8, {{}, {}, {}, {}}, false);
  // These are four bytes a pixel, the samples before any colour step; cmyk_to_rgb turns them into
  // the three bytes a pixel the decoder must give.
  const bytes samples = expected_pixels(cmyk, 0);
  for (const bool adobe : {false, true}) {
    SCOPED_TRACE(adobe ? "with an Adobe marker" : "plain ink amounts");
    bytes stream = test::encode_lossless_jpeg(cmyk, options(2));
    if (adobe) {
      const bytes app14 = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
      // The segment goes right after the two SOI bytes, ahead of the frame; the expectation then
      // comes from cmyk_to_rgb with its flag set.
      stream.insert(stream.begin() + 2, app14.begin(), app14.end());
    }
    bytes expected(6 * 4 * 3);
    cmyk_to_rgb(samples.data(), expected.data(), 6 * 4, adobe);
    jpegl::decoded_image image;
    ASSERT_TRUE(jpegl::decode(stream, image));
    EXPECT_EQ(image.channels, 3);
    EXPECT_TRUE(image.pixels == expected);
  }
}

// With two components there is no colour model, so decode fails and decode_peak reports 0 rather
// than a size.
TEST(LosslessJpegHandMade, TwoComponentsHaveNoColourModelAndDoNotDecode) {
  const bytes stream = test::encode_lossless_jpeg(image_of(6, 4, 8, {{}, {}}, false));
  jpegl::decoded_image image;
  EXPECT_FALSE(jpegl::decode(stream, image));
  EXPECT_EQ(jpegl::decode_peak(stream), 0u);
}

TEST(LosslessJpegHandMade, ArithmeticCodingIsNotThisDecodersStream) {
  const LosslessImage gray = image_of(8, 8, 8, {{}}, true);
  // Only the frame marker differs from the default stream, so each of the three entry points must
  // refuse it by that marker alone.
  const bytes sof11 = test::encode_lossless_jpeg(gray, options(1, 0, false, 0, false, "", 0xCB));
  EXPECT_FALSE(jpegl::is_lossless_jpeg(sof11));
  jpegl::decoded_image image;
  EXPECT_FALSE(jpegl::decode(sof11, image));
  EXPECT_EQ(jpegl::decode_peak(sof11), 0u);
  // The frame header still reads, for the size probe of other processes.
  const auto frame = jpegl::read_frame_header(sof11);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->lossless);
  EXPECT_EQ(frame->width, 8);
}

TEST(LosslessJpegColour, NistcomYcbcrIsConvertedAsTheLossyReaderConvertsIt) {
  constexpr int width = 64, height = 64;
  const LosslessImage source = image_of(width, height, 8, {{}, {}, {}}, false);
  const bytes pixels = expected_pixels(source, 0);
  // libjpeg's decode of a 4:4:4 stream of them, once as its YCbCr samples
  // and once as RGB: the pairs its colour conversion makes.
  const std::string baseline = test::encode_jpeg({width, height, pixels}, false, 60, true);
  const std::span<const std::uint8_t> baseline_bytes(reinterpret_cast<const std::uint8_t*>(baseline.data()),
                                                     baseline.size());
  test::RgbImage ycbcr_image, rgb_image;
  ASSERT_TRUE(test::decode_jpeg(baseline_bytes, ycbcr_image, JCS_YCbCr));
  ASSERT_TRUE(test::decode_jpeg(baseline_bytes, rgb_image, JCS_RGB));
  const bytes& ycbcr = ycbcr_image.rgb;
  const bytes& converted = rgb_image.rgb;
  // libjpeg's YCbCr output becomes the lossless samples, so each expectation is either exactly
  // those samples or libjpeg's own RGB of them.
  const LosslessImage samples = test::lossless_image_of(ycbcr, width, height, 3);

  // expected refers to one of the two vectors above, which outlive the loop.
  struct colour_case {
    const char* name;
    std::string comment;
    const bytes& expected;
  } cases[] = {
      {"NISTCOM YCbCr", "NIST_COM 3\nPIX_WIDTH 64\nCOLORSPACE YCbCr", converted},
      {"NISTCOM RGB", "NIST_COM 2\nCOLORSPACE RGB", ycbcr},
      {"no comment: the samples as they are", "", ycbcr},
      {"a comment that is no NISTCOM", "COLORSPACE YCbCr", ycbcr},
  };
  // Only the NIST_COM comment that declares YCbCr turns on conversion, even with other lines in
  // between. A NIST_COM naming RGB, no comment at all, or the colour line without NIST_COM leaves
  // the samples as decoded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jpegl::decoded_image image;
    // Predictor 1 with no point transform keeps the samples exact, so any difference comes from
    // the colour step.
    ASSERT_TRUE(jpegl::decode(test::encode_lossless_jpeg(samples, options(1, 0, false, 0, false, c.comment)), image));
    EXPECT_TRUE(image.pixels == c.expected);
  }
}

// ---- Broken and hostile streams -------------------------------------------

// A stream of NIST's layout (a scan a component), with restarts.
bytes small_stream() {
  // 16 x 8 with three components in separate scans, predictor 4, and a restart every 16 samples,
  // which is one line of each component.
  return test::encode_lossless_jpeg(image_of(16, 8, 8, {{}, {}, {}}, false), options(4, 16));
}

// Returns b.size() when the pattern is absent; from must not pass b.size().
std::size_t find(const bytes& b, std::initializer_list<std::uint8_t> pattern, std::size_t from = 0) {
  return std::search(b.begin() + from, b.end(), pattern.begin(), pattern.end()) - b.begin();
}

// Overwrites bytes in a copy; at plus the pattern's length must stay within b.
bytes replaced(bytes b, std::size_t at, std::initializer_list<std::uint8_t> with) {
  std::copy(with.begin(), with.end(), b.begin() + at);
  return b;
}

bytes with_frame(std::initializer_list<std::uint8_t> frame) {
  // The length field counts its own two bytes, hence size + 2; the bytes after the frame stay
  // fixed, so the cases differ only in their frame headers.
  bytes b = {0xFF, 0xD8, 0xFF, 0xC3, 0, static_cast<std::uint8_t>(frame.size() + 2)};
  b.insert(b.end(), frame.begin(), frame.end());
  const bytes rest = {0xFF, 0xC4, 0, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0xFF, 0xDA, 0, 8, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xD9};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

TEST(LosslessJpegHostile, BrokenStreamsAreRefused) {
  const bytes good = small_stream();
  jpegl::decoded_image check;
  ASSERT_TRUE(jpegl::decode(good, check));
  // Each offset points at a marker's 0xFF, so fields sit at fixed distances after it: 2 marker
  // bytes, 2 length bytes, then the segment's contents.
  const std::size_t sof = find(good, {0xFF, 0xC3}), dht = find(good, {0xFF, 0xC4});
  const std::size_t dri = find(good, {0xFF, 0xDD}), sos = find(good, {0xFF, 0xDA});
  // second_sos is searched from past the first scan's marker so that it finds the next scan; rst0
  // is searched from the first scan on, so it is found in that scan's data.
  const std::size_t second_sos = find(good, {0xFF, 0xDA}, sos + 2), rst0 = find(good, {0xFF, 0xD0}, sos);
  // Marker 2, length 2, component count 1, component and table 2, then predictor, end and
  // transform 3: 10 bytes.
  const std::size_t data = sos + 10;  // after a scan header of one component
  bytes all_ones_data = good;
  // 0xFF 0x00 is a stuffed 0xFF, so the first scan's data reads as nothing but 1 bits; the loop
  // stops before the next scan's marker.
  for (std::size_t i = data; i + 1 < second_sos; i += 2) all_ones_data[i] = 0xFF, all_ones_data[i + 1] = 0x00;
  bytes two_frames = good;
  // Copies the frame segment, which runs from sof up to dht, in front of the table.
  two_frames.insert(two_frames.begin() + static_cast<long>(dht), good.begin() + static_cast<long>(sof),
                    good.begin() + static_cast<long>(dht));
  bytes scan_first = {0xFF, 0xD8};
  // SOI, then the first scan's header and data, with no frame before them.
  scan_first.insert(scan_first.end(), good.begin() + static_cast<long>(sos), good.begin() + static_cast<long>(second_sos));
  bytes scan_twice = good;
  // The first scan again, just before the closing EOI bytes, so its component is scanned twice.
  scan_twice.insert(scan_twice.end() - 2, good.begin() + static_cast<long>(sos), good.begin() + static_cast<long>(second_sos));

  // The single-byte edits use offsets from the marker. In the frame: precision at +4, height at
  // +5, width at +7. In the scan: component count +4, component id +5, table selector +6,
  // predictor +7, point transform +9. In the table: class and id at +4, the 16 length counts from
  // +5, so +5 + 16 + 3 is the fourth table value.
  const struct {
    const char* name;
    bytes stream;
  } cases[] = {
      {"nothing", {}},
      {"SOI alone", {0xFF, 0xD8}},
      {"no SOI", bytes(good.begin() + 2, good.end())},
      {"cut in the frame header", bytes(good.begin(), good.begin() + static_cast<long>(sof) + 7)},
      {"cut in the table", bytes(good.begin(), good.begin() + static_cast<long>(dht) + 12)},
      {"cut in the first scan's data", bytes(good.begin(), good.begin() + static_cast<long>(data) + 20)},
      {"the last scan short of its last bytes, no EOI", bytes(good.begin(), good.end() - 4)},
      {"a scan before the frame", scan_first},
      {"a second frame", two_frames},
      {"a component in two scans", scan_twice},
      {"a code the table does not hold (sixteen 1 bits)", all_ones_data},
      {"RST1 where RST0 is due", replaced(good, rst0 + 1, {0xD1})},
      {"a restart marker gone", replaced(good, rst0, {0x12, 0x34})},
      {"a restart interval that ends no interval", replaced(good, dri + 4, {0x00, 0x03})},
      {"a DRI segment of 3 bytes", replaced(good, dri + 2, {0x00, 0x05})},
      {"a scan naming a component the frame lacks", replaced(good, sos + 5, {0x42})},
      {"a scan naming a table never defined", replaced(good, sos + 6, {0x20})},
      {"a scan naming table 5", replaced(good, sos + 6, {0x50})},
      {"a scan of no component", replaced(good, sos + 4, {0x00})},
      {"a scan of five components", replaced(good, sos + 4, {0x05})},
      {"predictor 0", replaced(good, sos + 7, {0x00})},
      {"predictor 8", replaced(good, sos + 7, {0x08})},
      {"a point transform of the whole precision", replaced(good, sos + 9, {0x08})},
      {"a table of category 17", replaced(good, dht + 5 + 16 + 3, {17})},
      {"a table of more codes than its lengths hold", replaced(good, dht + 5, {3, 0})},
      {"a table of class 2", replaced(good, dht + 4, {0x20})},
      {"a table of id 4", replaced(good, dht + 4, {0x04})},
      {"a table longer than its segment", replaced(good, dht + 2, {0x00, 0x10})},
      {"a segment longer than the stream", replaced(good, dht + 2, {0xFF, 0xF0})},
      {"a segment length of 1", replaced(good, dht + 2, {0x00, 0x01})},
      {"precision 1", replaced(good, sof + 4, {1})},
      {"precision 17", replaced(good, sof + 4, {17})},
      {"height 0 (set by a DNL segment)", replaced(good, sof + 5, {0, 0})},
      {"width 0", replaced(good, sof + 7, {0, 0})},
      {"60000 x 60000 x 3", replaced(good, sof + 5, {0xEA, 0x60, 0xEA, 0x60})},
      {"11586 x 11586 x 3, one pixel over the limit", replaced(good, sof + 5, {0x2D, 0x42, 0x2D, 0x42})},
      {"11585 x 11585 x 3, far more samples than bits of data", replaced(good, sof + 5, {0x2D, 0x41, 0x2D, 0x41})},
      {"no component", with_frame({8, 0, 4, 0, 4, 0})},
      {"five components", with_frame({8, 0, 4, 0, 4, 5, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0, 5, 0x11, 0})},
      {"a sampling factor of 0", with_frame({8, 0, 4, 0, 4, 1, 1, 0x10, 0})},
      {"a sampling factor of 5", with_frame({8, 0, 4, 0, 4, 1, 1, 0x51, 0})},
      {"two components of one id", with_frame({8, 0, 4, 0, 4, 3, 1, 0x11, 0, 1, 0x11, 0, 2, 0x11, 0})},
      {"a frame header of the wrong length", with_frame({8, 0, 4, 0, 4, 1, 1, 0x11, 0, 0})},
  };
  // A refused decode must leave image untouched: the width set to 77 beforehand and the empty
  // pixel vector must both survive.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jpegl::decoded_image image;
    image.width = 77;
    EXPECT_FALSE(jpegl::decode(c.stream, image));
    EXPECT_EQ(image.width, 77) << "the output is left as it was";
    EXPECT_TRUE(image.pixels.empty());
  }
}

TEST(LosslessJpegHostile, AHugeFrameHasNoPeakAndTheSizeStillReads) {
  const bytes good = small_stream();
  // Only the size fields change, so the stream still identifies as lossless and its header reads,
  // yet decode_peak must give 0 rather than a size this large.
  const bytes huge = replaced(good, find(good, {0xFF, 0xC3}) + 5, {0xEA, 0x60, 0xEA, 0x60});
  EXPECT_TRUE(jpegl::is_lossless_jpeg(huge));
  EXPECT_EQ(jpegl::decode_peak(huge), 0u);
  const auto frame = jpegl::read_frame_header(huge);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 60000);
  EXPECT_EQ(frame->height, 60000);
}

// Every cut and every changed byte of a stream, each from its own copy of
// exactly its length (the sanitizers see any read past it): a decode that
// succeeds gives a whole image.
TEST(LosslessJpegHostile, EveryCutAndChangedByteDecodesSafely) {
  // Two streams: the three-scan stream with restarts, and a 12-bit interleaved one with
  // subsampling and a restart every 2 MCUs.
  for (const bytes& good : {small_stream(), test::encode_lossless_jpeg(image_of(7, 5, 12, {{2, 2}, {1, 1}, {1, 2}}, false),
                                                                      options(6, 2, true))}) {
    int decoded = 0;
    // A failed ASSERT_EQ returns only from this lambda, so the walk over edits goes on after a
    // wrong size.
    const auto check = [&](const bytes& stream) {
      jpegl::decoded_image image;
      if (!jpegl::decode(stream, image)) return;
      ++decoded;
      ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels));
    };
    // Every prefix shorter than the whole stream, starting from empty.
    for (std::size_t n = 0; n < good.size(); ++n) check(bytes(good.begin(), good.begin() + static_cast<long>(n)));
    // At each position: the low bit flipped, the high bit flipped, and the byte set to 0xFF or to
    // 0x00.
    for (std::size_t i = 0; i < good.size(); ++i)
      for (const std::uint8_t value : {std::uint8_t(good[i] ^ 0x01), std::uint8_t(good[i] ^ 0x80), std::uint8_t(0xFF),
                                       std::uint8_t(0x00)}) {
        bytes changed = good;
        changed[i] = value;
        check(changed);
      }
    // Some edits must still decode, so the size check above runs at least once per stream.
    EXPECT_GT(decoded, 0);
  }
}

}  // namespace
}  // namespace plavex
