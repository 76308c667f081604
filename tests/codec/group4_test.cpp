#include "codec/group4.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codec/bilevel.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;

// ---- Reading bi-level records straight from a traditional file ------------

struct bilevel_record {
  int width = 0;
  int height = 0;
  int compression = 0;
  bytes data;
};

std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}
int be16(const std::string& s, std::size_t at) { return (std::uint8_t(s[at]) << 8) | std::uint8_t(s[at + 1]); }

// Tagged records ("1.001:LEN<GS>...") come first and give their length in
// their first field; binary records follow, each led by a 4-byte length.
// Types 5 and 6 have an 18-byte header (W at 13, H at 15, BCA at 17),
// Type-8 a 12-byte one (SRT at 6, W at 8, H at 10).
std::vector<bilevel_record> read_bilevel_records(const std::string& file, int type) {
  std::vector<bilevel_record> out;
  std::size_t pos = 0;
  while (pos < file.size() && std::isdigit(std::uint8_t(file[pos]))) {
    const std::size_t colon = file.find(':', pos);
    const std::size_t len = std::stoul(file.substr(colon + 1, 12));
    pos += len;
  }
  while (pos + 4 <= file.size()) {
    const std::uint32_t len = be32(file, pos);
    if (len < 12 || pos + len > file.size()) break;
    bilevel_record r;
    const std::size_t header = type == 8 ? 12 : 18;
    if (type == 8) {
      r.compression = std::uint8_t(file[pos + 6]);
      r.width = be16(file, pos + 8);
      r.height = be16(file, pos + 10);
    } else {
      r.width = be16(file, pos + 13);
      r.height = be16(file, pos + 15);
      r.compression = std::uint8_t(file[pos + 17]);
    }
    r.data.assign(file.begin() + std::ptrdiff_t(pos + header), file.begin() + std::ptrdiff_t(pos + len));
    out.push_back(std::move(r));
    pos += len;
  }
  return out;
}

// libtiff's own reading of a fax-coded TIFF file, its rows normalised so
// that a set bit is black.
bytes libtiff_reference(const bytes& tiff_file) {
  char path[] = "/tmp/plavex_g4_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, tiff_file.data(), tiff_file.size()), ssize_t(tiff_file.size()));
  close(fd);
  bytes rows;
  if (TIFF* t = TIFFOpen(path, "r")) {
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
      bytes strip(std::size_t(TIFFStripSize(t)));
      const tmsize_t n = TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size()));
      if (n > 0) rows.insert(rows.end(), strip.begin(), strip.begin() + n);
    }
    if (photometric == PHOTOMETRIC_MINISBLACK)
      for (auto& b : rows) b = std::uint8_t(~b);
    TIFFClose(t);
  }
  unlink(path);
  return rows;
}

TEST(Group4, Type6RecordsOfTheWvuFileDecodeToTheirHeaderSize) {
  const auto records = read_bilevel_records(test::read_file(test::testdata("nbis/type_6_wvu.an2")), 6);
  ASSERT_EQ(records.size(), 14u);
  for (const auto& r : records) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
    EXPECT_EQ(r.compression, 1);
    bytes packed;
    ASSERT_EQ(group4::decode(r.data, r.width, r.height, packed), group4::status::ok);
    EXPECT_EQ(packed, libtiff_reference(r.data));
    const std::uint8_t* gray = decode_type8_g4(r.data.data(), int(r.data.size()), r.width, r.height);
    ASSERT_NE(gray, nullptr);
    const std::size_t pixels = std::size_t(r.width) * r.height;
    std::size_t black = 0;
    for (std::size_t i = 0; i < pixels; ++i) black += gray[i] == 0;
    // A fingerprint: ridges, but mostly background.
    EXPECT_GT(black, pixels / 50);
    EXPECT_LT(black, pixels / 2);
  }
}

TEST(Group4, Type8SignatureDecodesWithInkBlack) {
  const auto records = read_bilevel_records(test::read_file(test::testdata("ansi/type-8-sig-fax.an2")), 8);
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r.compression, 1);
  EXPECT_EQ(r.width, 200);
  EXPECT_EQ(r.height, 60);
  bytes packed;
  ASSERT_EQ(group4::decode(r.data, r.width, r.height, packed), group4::status::ok);
  EXPECT_EQ(packed, libtiff_reference(r.data));
  const std::uint8_t* gray = decode_type8_g4(r.data.data(), int(r.data.size()), r.width, r.height);
  ASSERT_NE(gray, nullptr);
  std::size_t white = 0;
  for (int i = 0; i < 200 * 60; ++i) white += gray[i] == 255;
  // The file codes its paper as "black" runs under min-is-black.
  EXPECT_GT(white, 200u * 60 * 9 / 10);
  EXPECT_LT(white, 200u * 60);
}

TEST(Group4, TiffPayloadOfAnotherSizeIsRefused) {
  const auto r = read_bilevel_records(test::read_file(test::testdata("ansi/type-8-sig-fax.an2")), 8).at(0);
  bytes packed;
  EXPECT_EQ(group4::decode(r.data, 201, 60, packed), group4::status::failed);
  EXPECT_EQ(group4::decode(r.data, 200, 59, packed), group4::status::failed);
  EXPECT_TRUE(packed.empty());
}

// ---- Round trips and broken streams ----------------------------------------

bytes random_rows(std::mt19937& rng, int width, int height, int density_percent) {
  const std::size_t stride = group4::row_bytes(width);
  bytes rows(stride * height, 0);
  std::uniform_int_distribution<int> pct(0, 99);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pct(rng) < density_percent) rows[y * stride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
  return rows;
}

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
  flipped[1] ^= 0xFF;
  EXPECT_EQ(group4::decode(flipped, width_, height_, packed), group4::status::failed);
  EXPECT_TRUE(packed.empty());
  EXPECT_EQ(decode_type8_g4(flipped.data(), int(flipped.size()), width_, height_), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(BrokenStream, MoreRowsThanTheHeightFail) {
  bytes packed;
  EXPECT_EQ(group4::decode(stream_, width_, height_ - 1, packed), group4::status::failed);
  // An extra row that is all white is still an extra row.
  bytes taller = rows_;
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
  EXPECT_EQ(packed, bytes(group4::row_bytes(width_) * height_, 0));
  const std::uint8_t* gray = decode_type8_g4(end_of_block_only.data(), 3, width_, height_);
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(bytes(gray, gray + width_ * height_), bytes(width_ * height_, 255));
  // Without its end-of-block code a stream that stops early is cut short.
  testing::internal::CaptureStderr();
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
  const bytes bare = {0xC0};
  ASSERT_EQ(group4::decode(bare, 16, 2, packed), group4::status::ok);
  EXPECT_EQ(packed, rows);
}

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
  EXPECT_EQ(decode_type8_g4(one.data(), int(one.size()), 0, 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  bytes out;
  EXPECT_EQ(group4::encode(one, 9, 1, out), group4::status::failed);  // 9 pixels need 2 bytes
}

}  // namespace
}  // namespace plavex
