// Group 4 and fax-coded TIFF data: the decoder against libtiff, image for
// image (every fax image of the shared test data, TIFF files that libtiff
// writes in every fax coding, images at the pixel limit), the encoder
// against libtiff's, code for code, and broken or hostile data.
#include "codec/group4.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/bilevel.h"
#include "platform/image_limits.h"
#include "support/fax_images.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;

// ---- Images -----------------------------------------------------------------

// Packed rows, a set bit black, padding clear.
struct image {
  // rows holds height rows of stride() bytes each, with the first pixel in the high bit.
  std::uint32_t width = 0, height = 0;
  bytes rows;
  std::size_t stride() const { return group4::row_bytes(width); }
};

// Sets pixels [from, to) black in three steps: single bits up to a byte boundary, then whole bytes
// by memset, then the remaining bits. For 3 to 21 that is bits 3 to 7, byte 1, then bits 16 to 20.
void fill_black(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
  for (; from < to && from % 8; ++from) row[from / 8] |= std::uint8_t(0x80 >> from % 8);
  if (to - from >= 8) {
    std::memset(row + from / 8, 0xFF, (to - from) / 8);
    from += (to - from) / 8 * 8;
  }
  for (; from < to; ++from) row[from / 8] |= std::uint8_t(0x80 >> from % 8);
}

// Changes (first pixels of runs, from white) to a row.
void fill_row(std::uint8_t* row, const std::vector<std::uint32_t>& changes, std::uint32_t width) {
  // Changes alternate between white-to-black and black-to-white. With an odd count, the last black
  // run reaches the width.
  for (std::size_t i = 0; i < changes.size(); i += 2)
    fill_black(row, changes[i], i + 1 < changes.size() ? changes[i + 1] : width);
}

// Runs of every length a row of this width holds: mostly short, some of
// hundreds and thousands of pixels, a few across the whole row.
std::uint32_t random_run(std::mt19937& rng, std::uint32_t width) {
  const std::uint32_t kind = rng() % 100;
  // Run lengths: 60 percent up to 16 pixels, 30 percent up to 300, 9 percent up to 3000, and 1
  // percent up to the whole width.
  const std::uint32_t longest = kind < 60 ? 16 : kind < 90 ? 300 : kind < 99 ? 3000 : width;
  return 1 + rng() % longest;
}

std::vector<std::uint32_t> random_changes(std::mt19937& rng, std::uint32_t width) {
  std::vector<std::uint32_t> changes;
  // x is 64-bit so that adding runs near the width cannot wrap. A first change at 0 makes the row
  // start black.
  std::uint64_t x = rng() % 5 == 0 ? 0 : random_run(rng, width);  // a fifth start black
  while (x < width) {
    changes.push_back(std::uint32_t(x));
    x += random_run(rng, width);
  }
  return changes;
}

// Each row is the row above with its changes moved by up to 4 pixels, a
// few black runs dropped or added; now and then a new row. That makes every
// mode of two-dimensional coding, and runs of every length.
image evolving_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::mt19937 rng(seed);
  image im{width, height, {}};
  im.rows.assign(im.stride() * height, 0);
  std::vector<std::uint32_t> changes;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The first row, and about 3 rows in 100 after it, get fresh random changes.
    if (y == 0 || rng() % 100 < 3) {
      changes = random_changes(rng, width);
    } else {
      std::vector<std::int64_t> moved;
      // Each black run's two ends move by -4 to +4 (rng() % 9 - 4). About 3 in 100 runs are
      // dropped, and about 3 in 100 gain a new black run of 1 to 40 pixels, placed 1 to 40 pixels
      // after their end.
      for (std::size_t i = 0; i + 1 < changes.size(); i += 2) {
        if (rng() % 100 < 3) continue;
        moved.push_back(std::int64_t(changes[i]) + std::int64_t(rng() % 9) - 4);
        moved.push_back(std::int64_t(changes[i + 1]) + std::int64_t(rng() % 9) - 4);
        if (rng() % 100 < 3) {
          const std::int64_t at = moved.back() + 1 + rng() % 40;
          moved.push_back(at);
          moved.push_back(at + 1 + rng() % 40);
        }
      }
      if (changes.size() % 2) moved.push_back(std::int64_t(changes.back()) + std::int64_t(rng() % 9) - 4);
      std::sort(moved.begin(), moved.end());
      // Two changes at one place cancel; none at or past the width.
      changes.clear();
      // Clamping can pile changes onto 0 or the width. Pushing and popping equal neighbors keeps
      // the parity: 5,5 leaves nothing, and 5,5,5 leaves one 5.
      for (const std::int64_t c : moved) {
        const auto x = std::uint32_t(std::clamp<std::int64_t>(c, 0, width));
        if (!changes.empty() && changes.back() == x)
          changes.pop_back();
        else
          changes.push_back(x);
      }
      while (!changes.empty() && changes.back() >= width) changes.pop_back();
    }
    fill_row(im.rows.data() + y * im.stride(), changes, width);
  }
  return im;
}

// A black and a white run of every terminating length (0 to 63), of every
// make-up length with a terminating part (64 k + k % 64 up to 2623), and
// runs that take several make-up codes of 2560.
image every_run_length(std::uint32_t width) {
  std::vector<std::uint32_t> runs;
  // Runs are pushed in white and black pairs of equal length, so even indices are white.
  for (std::uint32_t n = 1; n < 64; ++n) runs.insert(runs.end(), {n, n});
  for (std::uint32_t k = 1; k <= 40; ++k) runs.insert(runs.end(), {64 * k + k % 64, 64 * k + k % 64});
  for (std::uint32_t n : {2560u, 2623u, 2624u, 2700u, 5183u, 5184u, 5300u}) runs.insert(runs.end(), {n, n});
  std::uint64_t total = 0;
  for (const std::uint32_t r : runs) total += r;
  // The runs form one long line cut into rows, so the height is the total divided by the width,
  // rounded up. Pixels after the last run stay white.
  image im{width, std::uint32_t((total + width - 1) / width), {}};
  im.rows.assign(im.stride() * im.height, 0);
  std::uint64_t x = 0;
  // After ++i, x advances by runs[i - 1], the run just visited. White runs only move x.
  for (std::size_t i = 0; i < runs.size(); ++i, x += runs[i - 1]) {
    if (i % 2 == 0) continue;  // white
    // A black run that crosses a row's end is split. With width 6000, a run of 20 at x 5990 fills
    // 5990 to 6000 in row 0 and 0 to 10 in row 1.
    for (std::uint64_t from = x, to = x + runs[i]; from < to;) {
      const std::uint64_t y = from / width, row_end = (y + 1) * width;
      const std::uint64_t stop = std::min(to, row_end);
      fill_black(im.rows.data() + y * im.stride(), std::uint32_t(from - y * width), std::uint32_t(stop - y * width));
      from = stop;
    }
  }
  return im;
}

// The image's rows with every bit of pixels flipped, padding left clear.
bytes inverted(const image& im) {
  bytes rows = im.rows;
  for (std::uint32_t y = 0; y < im.height; ++y) {
    std::uint8_t* row = rows.data() + y * im.stride();
    for (std::size_t i = 0; i < im.stride(); ++i) row[i] = std::uint8_t(~row[i]);
    // Clears the padding bits again. For width 13, 13 % 8 = 5 and 0xFF << 3 = 0xF8, which keeps
    // the 5 pixel bits of the last byte.
    if (im.width % 8) row[im.stride() - 1] &= std::uint8_t(0xFF << (8 - im.width % 8));
  }
  return rows;
}

// ---- libtiff, the independent coder -----------------------------------------

class temp_file {
 public:
  // mkstemp creates the file and fills in the XXXXXX. The descriptor is closed because libtiff and
  // the helpers reopen the file by path, and the destructor unlinks it.
  temp_file() {
    const int fd = mkstemp(path_);
    if (fd >= 0) close(fd);
  }
  ~temp_file() { unlink(path_); }
  const char* path() const { return path_; }

 private:
  char path_[32] = "/tmp/plavex_g4_XXXXXX";
};

bytes file_bytes(const char* path) {
  const std::string text = test::read_file(path);
  return bytes(text.begin(), text.end());
}

// How libtiff is to write a fax-coded file.
struct tiff_writing {
  const char* name;
  std::uint16_t compression;
  std::uint32_t group3_options;  // 1: two-dimensional rows, 4: fill bits before end-of-line codes
  std::uint16_t fill_order;
  std::uint16_t photometric;
  std::uint32_t rows_per_strip;  // 0: one strip
  bool big_endian;
};

// Group 4, first pixel in the high bit, min-is-white, one strip, little-endian. This matches the
// image layout (a set bit is black), so rows go in unchanged.
constexpr tiff_writing kGroup4{"Group4", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE, 0, false};

// The file libtiff writes of the image; empty when it refuses to.
bytes libtiff_file(const image& im, const tiff_writing& how) {
  // A null warning handler keeps libtiff's warnings out of the test output.
  TIFFSetWarningHandler(nullptr);
  temp_file file;
  TIFF* t = TIFFOpen(file.path(), how.big_endian ? "wb" : "wl");
  if (!t) return {};
  // rows_per_strip of 0 in tiff_writing means one strip of every row.
  const std::uint32_t rows_per_strip = how.rows_per_strip ? how.rows_per_strip : im.height;
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, im.width) && TIFFSetField(t, TIFFTAG_IMAGELENGTH, im.height) &&
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, how.compression) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, how.photometric) &&
            TIFFSetField(t, TIFFTAG_FILLORDER, how.fill_order) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  // Group3Options is written only for Group 3 files.
  if (ok && how.compression == COMPRESSION_CCITTFAX3) ok = TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, how.group3_options);
  // Min-is-black files hold white as set bits.
  const bytes rows = how.photometric == PHOTOMETRIC_MINISBLACK ? inverted(im) : im.rows;
  // The last strip may be short: height 20 in strips of 7 writes 7, 7 and 6 rows.
  for (std::uint32_t first = 0, strip = 0; ok && first < im.height; first += rows_per_strip, ++strip) {
    const std::uint32_t count = std::min(rows_per_strip, im.height - first);
    const auto size = tmsize_t(count * im.stride());
    // libtiff takes a non-const buffer. A strip counts as written only if all of its bytes were
    // accepted.
    ok = TIFFWriteEncodedStrip(t, strip, const_cast<std::uint8_t*>(rows.data()) + first * im.stride(), size) == size;
  }
  TIFFClose(t);
  return ok ? file_bytes(file.path()) : bytes{};
}

// The rows libtiff reads from a fax-coded TIFF file, a set bit black and
// padding clear; empty when it fails.
bytes libtiff_rows(const bytes& tiff) {
  TIFFSetWarningHandler(nullptr);
  temp_file file;
  test::write_file(file.path(), std::string(tiff.begin(), tiff.end()));
  TIFF* t = TIFFOpen(file.path(), "r");
  if (!t) return {};
  image im;
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &im.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &im.height);
  // The photometric tag defaults to min-is-white when the file has none, since TIFFGetField leaves
  // the variable unchanged.
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  bool ok = true;
  for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(t); ++s) {
    // TIFFStripSize is the size of a full strip. Only the n bytes actually read from a short last
    // strip are appended.
    bytes strip(std::size_t(TIFFStripSize(t)));
    const tmsize_t n = TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size()));
    ok = n > 0;
    if (ok) im.rows.insert(im.rows.end(), strip.begin(), strip.begin() + n);
  }
  TIFFClose(t);
  // Anything other than exactly height rows counts as a failure and gives an empty result.
  if (!ok || im.rows.size() != im.stride() * im.height) return {};
  return photometric == PHOTOMETRIC_MINISBLACK ? inverted(im) : im.rows;
}

// The coded bytes of the only strip of a file libtiff wrote.
bytes libtiff_strip(const bytes& tiff) {
  temp_file file;
  test::write_file(file.path(), std::string(tiff.begin(), tiff.end()));
  TIFF* t = TIFFOpen(file.path(), "r");
  if (!t) return {};
  bytes raw;
  // Only a file of a single strip yields raw bytes; any other file gives an empty result.
  if (TIFFNumberOfStrips(t) == 1) {
    raw.resize(std::size_t(TIFFRawStripSize(t, 0)));
    if (TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size())) != tmsize_t(raw.size())) raw.clear();
  }
  TIFFClose(t);
  return raw;
}

// On failure this gives an empty result, so a comparison with real rows fails instead of passing
// on stale output.
bytes decoded(const bytes& data, std::uint32_t width, std::uint32_t height) {
  bytes packed;
  return group4::decode(data, int(width), int(height), packed) == group4::status::ok ? packed : bytes{};
}

bytes encoded(const image& im) {
  bytes stream;
  return group4::encode(im.rows, int(im.width), int(im.height), stream) == group4::status::ok ? stream : bytes{};
}

// ---- The shared test data ---------------------------------------------------

TEST(Group4, EveryFaxImageOfTheTestDataDecodesAsLibtiffReadsIt) {
  const auto images = test::all_fax_images();
  // Types 5 and 6 of the WVU file (Group 3 TIFF files), Type-8 of the fax
  // signature (a Group 4 TIFF file).
  ASSERT_EQ(images.size(), 29u);
  // Counts the images actually compared, so an image list that shrank would show.
  int compared = 0;
  for (const auto& fax : images) {
    SCOPED_TRACE(fax.name);
    const bytes reference = libtiff_rows(fax.data);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(decoded(fax.data, fax.width, fax.height), reference);
    ++compared;
  }
  EXPECT_EQ(compared, 29);
}

TEST(Group4, Type6RecordsOfTheWvuFileAreFingerprints) {
  const auto images = test::fax_images("nbis/type_6_wvu.an2");
  ASSERT_EQ(images.size(), 14u);
  for (const auto& r : images) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.compression, 1);
    // Type-6 gray output: 0 is black.
    const std::uint8_t* gray = decode_type6_g4(r.data.data(), int(r.data.size()), r.width, r.height);
    ASSERT_NE(gray, nullptr);
    const std::size_t pixels = std::size_t(r.width) * r.height;
    // Fingerprint ridges: more than 2 percent but less than half of the pixels are black.
    const auto black = std::size_t(std::count(gray, gray + pixels, 0));
    // Ridges, but mostly background.
    EXPECT_GT(black, pixels / 50);
    EXPECT_LT(black, pixels / 2);
  }
}

TEST(Group4, Type8SignatureDecodesWithInkBlack) {
  const auto images = test::fax_images("ansi/type-8-sig-fax.an2");
  ASSERT_EQ(images.size(), 1u);
  const auto& r = images[0];
  EXPECT_EQ(r.compression, 1);
  EXPECT_EQ(r.width, 200);
  EXPECT_EQ(r.height, 60);
  const std::uint8_t* gray = decode_type8_g4(r.data.data(), int(r.data.size()), r.width, r.height);
  ASSERT_NE(gray, nullptr);
  // Paper dominates: more than 90 percent white, yet some ink.
  const auto white = std::size_t(std::count(gray, gray + 200 * 60, 255));
  // The file codes its paper as "black" runs under min-is-black.
  EXPECT_GT(white, 200u * 60 * 9 / 10);
  EXPECT_LT(white, 200u * 60);
}

TEST(Group4, TiffPayloadOfAnotherSizeIsRefused) {
  const auto r = test::fax_images("ansi/type-8-sig-fax.an2").at(0);
  bytes packed;
  // The TIFF file says 200 x 60, so any other size is refused, and the output stays empty.
  EXPECT_EQ(group4::decode(r.data, 201, 60, packed), group4::status::failed);
  EXPECT_EQ(group4::decode(r.data, 200, 59, packed), group4::status::failed);
  EXPECT_TRUE(packed.empty());
}

// ---- Files libtiff writes, in every fax coding ------------------------------

constexpr tiff_writing kTiffWritings[] = {
    kGroup4,
    {"Group4MinIsBlackStripsOf7BigEndian", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISBLACK, 7, true},
    {"Group4LeastSignificantBitFirst", COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB, PHOTOMETRIC_MINISWHITE, 0, false},
    {"Group3OneDimensional", COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE, 0, false},
    {"Group3TwoDimensional", COMPRESSION_CCITTFAX3, 1, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE, 0, false},
    {"Group3TwoDimensionalFillBitsStripsOf16", COMPRESSION_CCITTFAX3, 5, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISBLACK, 16,
     false},
    {"Group3FillBitsLeastSignificantBitFirst", COMPRESSION_CCITTFAX3, 4, FILLORDER_LSB2MSB, PHOTOMETRIC_MINISWHITE, 0,
     true},
    {"ModifiedHuffman", COMPRESSION_CCITTRLE, 0, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE, 0, false},
    {"ModifiedHuffmanMinIsBlackStripsOf5", COMPRESSION_CCITTRLE, 0, FILLORDER_LSB2MSB, PHOTOMETRIC_MINISBLACK, 5,
     false},
};

class LibtiffFile : public ::testing::TestWithParam<tiff_writing> {};

TEST_P(LibtiffFile, DecodesAsLibtiffReadsIt) {
  // Every run length at width 6000, plus evolving images of width 1000, 13 (no multiple of 8) and
  // 3001.
  const image images[] = {every_run_length(6000), evolving_image(1000, 300, 1), evolving_image(13, 40, 2),
                          evolving_image(3001, 20, 3)};
  for (const image& im : images) {
    SCOPED_TRACE(std::to_string(im.width) + "x" + std::to_string(im.height));
    const bytes file = libtiff_file(im, GetParam());
    ASSERT_FALSE(file.empty());
    // libtiff must first read its own file back. A later mismatch then points at our decoder, not
    // at the writing.
    ASSERT_EQ(libtiff_rows(file), im.rows);
    EXPECT_EQ(decoded(file, im.width, im.height), im.rows);
  }
}

// Each instance is named after its tiff_writing.
INSTANTIATE_TEST_SUITE_P(Codings, LibtiffFile, ::testing::ValuesIn(kTiffWritings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Bare streams, and the encoder ------------------------------------------

TEST(Group4, BareStreamsOfLibtiffDecodeAndOurStreamsAreLibtiffsCodeForCode) {
  const image images[] = {every_run_length(6000), evolving_image(1000, 300, 4), evolving_image(1, 50, 5),
                          evolving_image(9, 9, 6), evolving_image(2561, 30, 7)};
  for (const image& im : images) {
    SCOPED_TRACE(std::to_string(im.width) + "x" + std::to_string(im.height));
    // The bare stream is the strip of a one-strip Group 4 file, with no TIFF around it. Our
    // decoder must read it, and our encoder must produce exactly those bytes.
    const bytes stream = libtiff_strip(libtiff_file(im, kGroup4));
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(decoded(stream, im.width, im.height), im.rows);
    EXPECT_EQ(encoded(im), stream);
  }
}

// At the pixel limit: a width of whole bytes, and a width of no multiple of
// 8 whose padding bits lie inside every row.
TEST(Group4, ImagesAtThePixelLimitDecodeAsLibtiffReadsThemAndEncodeAsItWrites) {
  // Two shapes at the pixel limit: a width of 16384 (whole bytes) and a square of side 11585,
  // whose width is no multiple of 8. The assertions check that each is within the limit and that
  // one more row is not.
  const image images[] = {evolving_image(16384, std::uint32_t(kMaxImagePixels / 16384), 8),
                          evolving_image(11585, 11585, 9)};
  for (const image& im : images) {
    SCOPED_TRACE(std::to_string(im.width) + "x" + std::to_string(im.height));
    ASSERT_TRUE(within_image_limit(im.width, im.height));
    ASSERT_FALSE(within_image_limit(im.width, im.height + 1));
    const bytes file = libtiff_file(im, kGroup4);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(libtiff_rows(file), im.rows);
    EXPECT_EQ(decoded(file, im.width, im.height), im.rows);
    const bytes stream = libtiff_strip(file);
    EXPECT_EQ(decoded(stream, im.width, im.height), im.rows);
    EXPECT_EQ(encoded(im), stream);
  }
}

// ---- Round trips and broken streams ----------------------------------------

bytes random_rows(std::mt19937& rng, int width, int height, int density_percent) {
  // Each pixel is black with a chance of density_percent in 100; padding bits stay clear.
  const std::size_t stride = group4::row_bytes(width);
  bytes rows(stride * height, 0);
  std::uniform_int_distribution<int> pct(0, 99);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pct(rng) < density_percent) rows[y * stride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
  return rows;
}

// Widths 1 to 17 cross byte boundaries, and densities run from all white to all black.
TEST(Group4, RoundTripsEverySmallSize) {
  std::mt19937 rng(6);
  for (int width = 1; width <= 17; ++width)
    for (int height = 1; height <= 9; ++height)
      for (int density : {0, 10, 50, 100}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(density));
        const bytes rows = random_rows(rng, width, height, density);
        bytes stream, back;
        ASSERT_EQ(group4::encode(rows, width, height, stream), group4::status::ok);
        ASSERT_EQ(group4::decode(stream, width, height, back), group4::status::ok);
        EXPECT_EQ(back, rows);
      }
}

// Gray pixels go in as 0 and 255. The getters must report the last encode's width, height and
// stream size, and decoding must give the same gray back.
TEST(Group4, GrayRoundTripThroughTheBridge) {
  std::mt19937 rng(8);
  for (int width : {1, 7, 8, 13, 64}) {
    const int height = 5;
    bytes gray(std::size_t(width) * height);
    for (auto& p : gray) p = rng() % 2 ? 255 : 0;
    bytes stream;
    ASSERT_EQ(encode_type8_g4(gray, width, height, stream), 1);
    EXPECT_EQ(get_type8_width(), width);
    EXPECT_EQ(get_type8_height(), height);
    EXPECT_EQ(get_type8_output_size(), std::int32_t(stream.size()));
    const std::uint8_t* back = decode_type8_g4(stream.data(), int(stream.size()), width, height);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytes(back, back + gray.size()), gray);
  }
}

class BrokenStream : public ::testing::Test {
 protected:
  // Fixture: a 37 x 11 image, 30 percent black, and its encoded stream. Width 37 leaves padding in
  // every row.
  void SetUp() override {
    std::mt19937 rng(4);
    rows_ = random_rows(rng, width_, height_, 30);
    ASSERT_EQ(group4::encode(rows_, width_, height_, stream_), group4::status::ok);
  }
  static constexpr int width_ = 37, height_ = 11;
  bytes rows_, stream_;
};

TEST_F(BrokenStream, EveryCutGivesTheImageOrAFailure) {
  testing::internal::CaptureStderr();
  // Tries every prefix shorter than the whole stream.
  for (std::size_t keep = 0; keep < stream_.size(); ++keep) {
    SCOPED_TRACE(keep);
    bytes cut(stream_.begin(), stream_.begin() + std::ptrdiff_t(keep)), packed;
    const auto status = group4::decode(cut, width_, height_, packed);
    // Only the end-of-block code may go missing without harm.
    if (keep < stream_.size() - 3) {
      EXPECT_EQ(status, group4::status::failed);
    }
    if (status == group4::status::ok) {
      EXPECT_EQ(packed, rows_);
    }
    // The gray bridge must agree with the packed decoder: non-null exactly when the decode
    // succeeds.
    EXPECT_EQ(decode_type8_g4(cut.data(), int(cut.size()), width_, height_) != nullptr, status == group4::status::ok);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(BrokenStream, BadCodeWordsFail) {
  testing::internal::CaptureStderr();
  const bytes cases[] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // nothing but zero bits
      {0x02, 0x00, 0x00, 0x00},              // an extension code
      {0x00, 0x10, 0x00, 0x10},              // end-of-line codes in place of rows
  };
  bytes packed;
  for (const auto& c : cases) EXPECT_EQ(group4::decode(c, width_, height_, packed), group4::status::failed);
  bytes flipped = stream_;
  // Inverting every bit of the second byte breaks the code. The failed decode leaves packed empty,
  // and the bridge returns null.
  flipped[1] ^= 0xFF;
  EXPECT_EQ(group4::decode(flipped, width_, height_, packed), group4::status::failed);
  EXPECT_TRUE(packed.empty());
  EXPECT_EQ(decode_type8_g4(flipped.data(), int(flipped.size()), width_, height_), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(BrokenStream, MoreRowsThanTheHeightFail) {
  bytes packed;
  // A stream of 11 rows read at height 10 has one row too many.
  EXPECT_EQ(group4::decode(stream_, width_, height_ - 1, packed), group4::status::failed);
  // An extra row that is all white is still an extra row.
  bytes taller = rows_;
  // One all-white row is appended, and the taller image is encoded with height 12.
  taller.resize(rows_.size() + group4::row_bytes(width_), 0);
  bytes stream;
  ASSERT_EQ(group4::encode(taller, width_, height_ + 1, stream), group4::status::ok);
  EXPECT_EQ(group4::decode(stream, width_, height_, packed), group4::status::failed);
  ASSERT_EQ(group4::decode(stream, width_, height_ + 1, packed), group4::status::ok);
  EXPECT_EQ(packed, taller);
}

TEST_F(BrokenStream, FewerRowsEndedByTheEndOfBlockCodeLeaveTheRestWhite) {
  for (int extra : {1, 5, 200}) {
    SCOPED_TRACE(extra);
    bytes packed;
    // A stream ended by end-of-block after 11 rows also decodes at a greater height. The missing
    // rows are 0 bits in packed output and 255 in gray.
    ASSERT_EQ(group4::decode(stream_, width_, height_ + extra, packed), group4::status::ok);
    bytes expected = rows_;
    expected.resize(group4::row_bytes(width_) * (height_ + extra), 0);
    EXPECT_EQ(packed, expected);
    const std::uint8_t* gray = decode_type8_g4(stream_.data(), int(stream_.size()), width_, height_ + extra);
    ASSERT_NE(gray, nullptr);
    const std::size_t decoded = std::size_t(width_) * height_, all = std::size_t(width_) * (height_ + extra);
    EXPECT_EQ(bytes(gray + decoded, gray + all), bytes(all - decoded, 255)) << "the missing rows are white";
  }
  // A stream that ends before its first row: every row is white.
  const bytes end_of_block_only = {0x00, 0x10, 0x01};
  bytes packed;
  ASSERT_EQ(group4::decode(end_of_block_only, width_, height_, packed), group4::status::ok);
  // Every packed byte is 0, which is white in packed rows.
  EXPECT_EQ(packed, bytes(group4::row_bytes(width_) * height_, 0));
  const std::uint8_t* gray = decode_type8_g4(end_of_block_only.data(), 3, width_, height_);
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(bytes(gray, gray + width_ * height_), bytes(width_ * height_, 255));
  // Without its end-of-block code a stream that stops early is cut short.
  testing::internal::CaptureStderr();
  // Without the end-of-block code, any prefix read at height + 3 must fail; only that code lets a
  // stream give fewer rows.
  for (std::size_t keep = 0; keep + 3 < stream_.size(); ++keep) {
    bytes cut(stream_.begin(), stream_.begin() + std::ptrdiff_t(keep)), packed;
    EXPECT_EQ(group4::decode(cut, width_, height_ + 3, packed), group4::status::failed) << keep;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(BrokenStream, StreamWithoutEndOfBlockDecodes) {
  // Some writers stop after the last row and pad to a byte.
  bytes rows(group4::row_bytes(16) * 2, 0), stream, packed;
  ASSERT_EQ(group4::encode(rows, 16, 2, stream), group4::status::ok);
  // Two white rows are two V0 codes ("1" "1"); the rest is end-of-block.
  ASSERT_EQ(stream[0] & 0xC0, 0xC0);
  // 0xC0 holds the two V0 codes, then six 0 bits of padding.
  const bytes bare = {0xC0};
  ASSERT_EQ(group4::decode(bare, 16, 2, packed), group4::status::ok);
  EXPECT_EQ(packed, rows);
}

// ---- Hostile data -------------------------------------------------------------

// Code words written as text ("001 0111 11"), then 0 bits to a whole byte.
bytes stream_of(const std::string& codes) {
  // Bits go in high bit first, and a new byte starts every 8 bits. For example, "001 0111 11"
  // becomes 0x27 0xC0.
  bytes out;
  int n = 0;
  for (const char c : codes) {
    if (c == ' ') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= std::uint8_t(0x80 >> n % 8);
    ++n;
  }
  return out;
}

// Rows of 16 pixels: H, white 2, black 2, then V0 to the end; the second row
// the same by three V0 codes (b1 at 2, at 4, then the end).
const std::string kFirstRow = "001 0111 11 1";
const std::string kTwoRows = kFirstRow + " 111";
const std::string kEndOfBlock = " 000000000001 000000000001";
// Pixels 2 and 3 black in each 16-pixel row: 0011 0000 = 0x30, then a white byte.
const bytes kTwoRowsImage = {0x30, 0x00, 0x30, 0x00};

struct hostile_stream {
  const char* name;
  std::string codes;
  int width;
  int height;
};

TEST(Group4, HostileStreamsFailCleanly) {
  // Checks the fixture first, so that the code strings mean what the comment above them says.
  ASSERT_EQ(decoded(stream_of(kTwoRows + kEndOfBlock), 16, 2), kTwoRowsImage) << "the fixture";
  const hostile_stream cases[] = {
      {"horizontal runs past the width", "001 101010 11", 16, 1},
      {"a make-up run past the width", "001 11011 00110101 11", 16, 1},
      {"a vertical change past the width", "011", 16, 1},
      {"a change before the start of the row", kFirstRow + " 0000010", 16, 2},
      {"a change before a0", kFirstRow + " 001 000111 0000110111 000010 1 1", 16, 2},
      {"an end-of-line code inside a row", "001 0111 11 000000000001 000000000001", 16, 1},
      {"one end-of-line code where the end of block should be", "000000000001 1", 16, 1},
      {"an end-of-line code at a later row without its second", kFirstRow + " 000000000001 1", 16, 2},
      {"the extension into uncompressed mode", "0000001 111", 16, 1},
      {"seven 0 bits that begin no end-of-line code", "00000001 1", 16, 1},
      {"a horizontal run with no terminating code", "001 11011", 100, 1},
      {"a last code that needs bits past the end", "001 0111 1", 5, 1},
      {"a row whose last run is missing", "001 0111 11", 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts with a sentinel byte. A decoder that writes before it fails changes it and
    // shows up here.
    bytes packed = {0xA5};
    EXPECT_EQ(group4::decode(stream_of(c.codes), c.width, c.height, packed), group4::status::failed);
    EXPECT_EQ(packed, bytes{0xA5});
  }
}

// A little-endian TIFF file: its header, one directory right after it, then
// the strip. A StripOffsets entry whose value is 0 is given the strip's
// offset.
struct tiff_entry {
  std::uint16_t tag, type;
  std::uint32_t count, value;
};

bytes tiff_of(const std::vector<tiff_entry>& entries, const bytes& strip) {
  // "II" marks little-endian, 42 follows, and the first directory sits at offset 8, right after
  // the header.
  bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file.push_back(std::uint8_t(v >> 8 * i));
  };
  // The strip follows the directory: 8 header bytes, a 2-byte count, 12 bytes per entry and a
  // 4-byte next offset. Nine entries put it at 122.
  const auto strip_at = std::uint32_t(8 + 2 + 12 * entries.size() + 4);
  put(std::uint32_t(entries.size()), 2);
  for (const tiff_entry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(e.count, 4);
    put(e.tag == 273 && e.value == 0 ? strip_at : e.value, 4);
  }
  // A next-directory offset of 0 ends the chain after this one directory.
  put(0, 4);
  file.insert(file.end(), strip.begin(), strip.end());
  return file;
}

// TIFF field types SHORT, LONG and RATIONAL.
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;

// 16 x 2, Group 4, min-is-white, one strip.
std::vector<tiff_entry> two_row_entries(std::uint32_t strip_size) {
  // Entries are in ascending tag order, which with() keeps.
  return {{256, kShort, 1, 16}, {257, kShort, 1, 2}, {258, kShort, 1, 1},          {259, kShort, 1, 4},
          {262, kShort, 1, 0},  {273, kLong, 1, 0},  {277, kShort, 1, 1},          {278, kLong, 1, 2},
          {279, kLong, 1, strip_size}};
}

std::vector<tiff_entry> with(std::vector<tiff_entry> entries, std::uint16_t tag, std::uint16_t type,
                             std::uint32_t count, std::uint32_t value) {
  // Replaces the entry with this tag, or inserts the new one before the first larger tag, so the
  // order stays ascending.
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const tiff_entry& e) { return e.tag >= tag; });
  if (it != entries.end() && it->tag == tag)
    *it = {tag, type, count, value};
  else
    entries.insert(it, {tag, type, count, value});
  return entries;
}

std::vector<tiff_entry> without(std::vector<tiff_entry> entries, std::uint16_t tag) {
  std::erase_if(entries, [&](const tiff_entry& e) { return e.tag == tag; });
  return entries;
}

bytes tiff_with_strip(const bytes& strip) { return tiff_of(two_row_entries(std::uint32_t(strip.size())), strip); }

struct hostile_tiff {
  const char* name;
  bytes file;
};

TEST(Group4, HostileTiffFilesFailCleanly) {
  const bytes strip = stream_of(kTwoRows);
  const auto size = std::uint32_t(strip.size());
  const auto entries = two_row_entries(size);
  // A strip inside a TIFF file decodes both with and without the end-of-block code.
  ASSERT_EQ(decoded(tiff_of(entries, strip), 16, 2), kTwoRowsImage) << "the fixture";
  ASSERT_EQ(decoded(tiff_with_strip(stream_of(kTwoRows + kEndOfBlock)), 16, 2), kTwoRowsImage) << "the fixture";

  const bytes whole = tiff_of(entries, strip);
  bytes far_directory = whole, many_entries = whole, cut = whole;
  // Bytes 4 to 6 set to 0xFF push the directory offset far past the end of the file.
  far_directory[4] = far_directory[5] = far_directory[6] = 0xFF;
  // Bytes 8 and 9 are the entry count, now 65535.
  many_entries[8] = many_entries[9] = 0xFF;
  // Dropping the file's last byte cuts its strip short.
  cut.resize(cut.size() - 1);
  const hostile_tiff cases[] = {
      {"no width", tiff_of(without(entries, 256), strip)},
      {"no height", tiff_of(without(entries, 257), strip)},
      {"no strip offsets", tiff_of(without(entries, 273), strip)},
      {"no strip byte counts", tiff_of(without(entries, 279), strip)},
      {"8 bits per sample", tiff_of(with(entries, 258, kShort, 1, 8), strip)},
      {"3 samples per pixel", tiff_of(with(entries, 277, kShort, 1, 3), strip)},
      {"no compression", tiff_of(with(entries, 259, kShort, 1, 1), strip)},
      {"LZW", tiff_of(with(entries, 259, kShort, 1, 5), strip)},
      {"RGB", tiff_of(with(entries, 262, kShort, 1, 2), strip)},
      {"fill order 3", tiff_of(with(entries, 266, kShort, 1, 3), strip)},
      {"tiles", tiff_of(with(entries, 322, kShort, 1, 16), strip)},
      {"a width given as a fraction", tiff_of(with(entries, 256, kRational, 1, 8), strip)},
      {"a width whose values lie past the end", tiff_of(with(entries, 256, kLong, 2, 0xFFFFFFF0), strip)},
      {"strip offsets past the end", tiff_of(with(entries, 273, kLong, 1, 0xFFFFFFF0), strip)},
      {"a strip that runs past the end", tiff_of(with(entries, 279, kLong, 1, size + 1), strip)},
      {"a file cut in its strip", cut},
      {"a directory past the end", far_directory},
      {"more entries than the file holds", many_entries},
      {"two strips and one offset", tiff_of(with(entries, 278, kLong, 1, 1), strip)},
      {"a strip that ends its block before its last row", tiff_with_strip(stream_of(kFirstRow + kEndOfBlock))},
      {"a strip that stops before its last row", tiff_with_strip(stream_of(kFirstRow))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes packed = {0xA5};
    EXPECT_EQ(group4::decode(c.file, 16, 2, packed), group4::status::failed);
    EXPECT_EQ(packed, bytes{0xA5});
  }
}

// Zero sides and 65535 x 65535 are refused before any decoding starts.
TEST(Group4, SizesAreCheckedBeforeAnyWork) {
  bytes packed;
  const bytes one = {0x80};
  EXPECT_EQ(group4::decode(one, 0, 1, packed), group4::status::failed);
  EXPECT_EQ(group4::decode(one, 1, 0, packed), group4::status::failed);
  EXPECT_EQ(group4::decode(one, 65535, 65535, packed), group4::status::failed);
  // More rows than the stream has bits cannot be there.
  EXPECT_EQ(group4::decode(one, 8, 9, packed), group4::status::failed);
  EXPECT_EQ(group4::decode({}, 8, 1, packed), group4::status::failed);
  testing::internal::CaptureStderr();
  // The bridge refuses a zero size without writing anything to stderr.
  EXPECT_EQ(decode_type8_g4(one.data(), int(one.size()), 0, 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  bytes out;
  EXPECT_EQ(group4::encode(one, 9, 1, out), group4::status::failed);  // 9 pixels need 2 bytes
}

}  // namespace
}  // namespace plavex
