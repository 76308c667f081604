// Hostile files against the limits of decoded images: a size limit that every
// decoder applies before it allocates, and a budget for all the images of one
// transaction. Each case runs in a child process, whose peak memory tells a
// capped decode from one that takes gigabytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codec/jpeg2000_bridge.h"
#include "core/state.h"
#include "imaging/codec_images.h"
#include "imaging/decoders.h"
#include "imaging/image_budget.h"
#include "imaging/image_codecs.h"
#include "platform/image_limits.h"
#include "plavex.h"
#include "support/child_process.h"
#include "support/exports.h"
#include "support/jpeg2000_streams.h"
#include "support/nist_builder.h"
#include "support/sanitizers.h"
#include "support/wsq_streams.h"

namespace plavex {
namespace {

using test::Bytes;

constexpr long kMiB = 1024;  // in KiB, the unit of getrusage

using test::kAddressSanitizer;

#if PLAVEX_ADDRESS_SANITIZER
// Peaks measured here are the library's, not the sanitizer's: its default
// quarantine keeps up to 256 MiB of freed blocks resident, and a decoder that
// works a strip at a time frees and allocates again and again.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
#endif

// A peak of `kib` as the process shows it: under the address sanitizer its
// shadow adds an eighth of what is touched, and its allocator keeps some of
// what was freed.
constexpr long as_built(long kib) { return kAddressSanitizer ? kib + kib / 8 + 64 * kMiB : kib; }

// ---- Peak memory of a child ---------------------------------------------------

// The peak resident size of this process so far, in KiB.
long peak_kib() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

struct ChildReport {
  long growth_kib = -1;  // peak resident memory over the start of `work`
  std::string outcome;
};

// Runs `work` in a child process and reports how far its resident memory
// peaked above what it started with, and what `work` returned.
ChildReport in_child(const std::function<std::string()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // Start the peak afresh: what the parent reached is not the child's.
    const int clear = open("/proc/self/clear_refs", O_WRONLY);
    if (clear < 0 || write(clear, "5", 1) != 1) _exit(2);
    close(clear);
    const long before = peak_kib();
    const std::string outcome = work();
    const std::string report = std::to_string(peak_kib() - before) + " " + outcome;
    if (write(channel[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(3);
    _exit(0);
  }
  close(channel[1]);
  std::string text;
  char chunk[512];
  for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildReport report;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report.outcome = "child ended with status " + std::to_string(status);
    return report;
  }
  std::istringstream in(text);
  in >> report.growth_kib;
  std::getline(in >> std::ws, report.outcome);
  return report;
}

// Data that only need to exist: a mapping of untouched pages, which costs no
// memory until it is read, stands in for the data of a record that claims
// a large image (raw pixels come in the size of the image).
class StandInData {
 public:
  explicit StandInData(size_t size)
      : size_(size), data_(mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~StandInData() {
    if (data_ != MAP_FAILED) munmap(data_, size_);
  }
  StandInData(const StandInData&) = delete;
  StandInData& operator=(const StandInData&) = delete;
  // Makes them the data of the first record of the type.
  void give_to(int type) const {
    RecordObject& record = record_at(type, 0);
    record.binary_data = data_ == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(data_);
    record.binary_data_size = static_cast<int32_t>(size_);
  }

 private:
  size_t size_;
  void* data_;
};

// Stand-in data of `size` bytes for the first record of `type`.
struct StandIn {
  int type = 0;
  size_t size = 0;
};

// Loads the transaction, gives a record its stand-in data (if any) and asks
// for one record's image: "<result> <W>x<H> <last error message>".
std::string load_and_export(const Bytes& transaction, int type, int idc, StandIn stand_in = {}) {
  SetPlavexErrorReportMode(0);
  if (ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(transaction.data()),
                         static_cast<int32_t>(transaction.size())) != 1)
    return "load failed";
  const StandInData data(stand_in.size);
  if (stand_in.size > 0) data.give_to(stand_in.type);
  int32_t width = -1, height = -1;
  uint8_t* pixels = nullptr;
  const int32_t result = CreateImageFromRecordBinaryField(type, idc, &width, &height, &pixels);
  return std::to_string(result) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
         ReadPlavexLastErrorMessage();
}

// ---- Records -------------------------------------------------------------------

const uint8_t kFingerPosition[6] = {1, 255, 255, 255, 255, 255};

Bytes tagged_image(int type, int idc, int width, int height, const std::string& cga, const Bytes& data) {
  return test::tagged_record(type, {{2, std::to_string(idc)},
                                    {3, "0"},
                                    {6, std::to_string(width)},
                                    {7, std::to_string(height)},
                                    {8, "1"},
                                    {9, "500"},
                                    {10, "500"},
                                    {11, cga},
                                    {999, data}});
}

Bytes signature(int idc, int width, int height, const Bytes& data) {
  Bytes header;
  header.push_back(static_cast<char>(idc));
  header += Bytes(3, '\0');  // SIG, SRT 0 (raw bits), ISR
  header += test::be(width, 2) + test::be(height, 2);
  return test::binary_record(header, data);
}

Bytes bytes_of(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

void put_be(Bytes& b, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) b[at + i] = static_cast<char>(value >> (8 * (count - 1 - i)));
}

size_t find(const Bytes& b, const Bytes& what) { return b.find(what); }

// A small JPEG whose frame header claims width x height.
Bytes jpeg_claiming(int width, int height) {
  Bytes jpeg = test::encode_jpeg(test::RgbImage{8, 8, std::vector<uint8_t>(8 * 8 * 3, 90)}, true);
  const size_t sof = find(jpeg, "\xFF\xC0");
  put_be(jpeg, sof + 5, height, 2);
  put_be(jpeg, sof + 7, width, 2);
  return jpeg;
}

// A small PNG whose header claims width x height, its CRC made to match.
Bytes png_claiming(int width, int height) {
  Bytes png = test::encode_png(test::RgbImage{8, 8, std::vector<uint8_t>(8 * 8 * 3, 90)});
  put_be(png, 16, width, 4);
  put_be(png, 20, height, 4);
  put_be(png, 29, crc32(0, reinterpret_cast<const Bytef*>(&png[12]), 17), 4);
  return png;
}

// A progressive CMYK JPEG of 8 x 8 pixels whose frame header claims width x
// height: libjpeg keeps the coefficients of every component of a progressive
// image at once, two bytes a sample.
Bytes progressive_cmyk_jpeg_claiming(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(8 * 4, 60);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes jpeg(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  const size_t sof = find(jpeg, "\xFF\xC2");
  put_be(jpeg, sof + 5, height, 2);
  put_be(jpeg, sof + 7, width, 2);
  return jpeg;
}

// A small JP2 file whose code stream claims width x height in one tile.
Bytes jpeg2000_claiming(int width, int height) {
  std::vector<uint8_t> jp2;
  EXPECT_EQ(encode_jpeg2000_image(std::vector<uint8_t>(8 * 8 * 3, 90), 8, 8, jp2, "jp2"), 0);
  Bytes bytes = bytes_of(jp2);
  const size_t siz = find(bytes, "\xFF\x51");
  for (size_t at : {siz + 6, siz + 22}) put_be(bytes, at, width, 4);       // Xsiz, XTsiz
  for (size_t at : {siz + 10, siz + 26}) put_be(bytes, at, height, 4);     // Ysiz, YTsiz
  return bytes;
}

// ---- The size limit -------------------------------------------------------------

// The smallest square above the limit: 11586 x 11586 pixels.
constexpr int kOverLimitSide = 11586;
static_assert(uint64_t{kOverLimitSide} * kOverLimitSide > kMaxImagePixels);
static_assert(uint64_t{kOverLimitSide - 1} * (kOverLimitSide - 1) <= kMaxImagePixels);

TEST(ImageLimits, AFlatWsqFrameDecodesToItsSize) {
  // The hostile stream below is a valid one: at a modest size it decodes.
  const auto stream = test::wsq_streams::flat_frame(1000, 700);
  const Bytes t = test::transaction({{14, 1, tagged_image(14, 1, 1, 1, "WSQ20", bytes_of(stream))}});
  EXPECT_EQ(load_and_export(t, 14, 1), "1 1000x700 OK. No error");
}

TEST(ImageLimits, EveryDecoderRefusesAnImageAboveTheLimitBeforeItAllocates) {
  const int side = kOverLimitSide;
  // Every row of a Group 4 image that is white like the row above is one bit.
  const Bytes white_rows = Bytes(16384 / 8, '\xFF') + Bytes("\x00\x10\x01", 3);
  struct Case {
    const char* name;
    int type;
    Bytes record;
    size_t stand_in = 0;  // the size of the data, when the record does not hold them
  };
  const Case cases[] = {
      {"8 bytes of Type-5 bits for 16384 x 16384", 5,
       test::fixed_header_record(1, 0, kFingerPosition, 0, 16384, 16384, 0, Bytes(8, '\x55'))},
      {"2 KB of Group 4 rows for 16384 x 16384", 6,
       test::fixed_header_record(1, 0, kFingerPosition, 0, 16384, 16384, 1, white_rows)},
      {"Type-8 bits for 16384 x 16384", 8, signature(1, 16384, 16384, "x"), size_t{16384} / 8 * 16384},
      {"a WSQ stream of a few hundred bytes", 14,
       tagged_image(14, 1, 1, 1, "WSQ20", bytes_of(test::wsq_streams::flat_frame(side, side)))},
      {"raw gray pixels", 14, tagged_image(14, 1, side, side, "NONE", "x"), size_t{side} * side},
      {"a JPEG header", 14, tagged_image(14, 1, 1, 1, "JPEGB", jpeg_claiming(side, side))},
      {"a PNG header", 14, tagged_image(14, 1, 1, 1, "PNG", png_claiming(side, side))},
      {"a JPEG 2000 code stream", 14, tagged_image(14, 1, 1, 1, "JP2", jpeg2000_claiming(side, side))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes transaction = test::transaction({{c.type, 1, c.record}});
    const ChildReport report = in_child([&] { return load_and_export(transaction, c.type, 1, {c.type, c.stand_in}); });
    EXPECT_EQ(report.outcome, "1 0x0 OK. No error") << "an empty image, as for data that do not decode";
    // Anything near an image of that size (hundreds of MiB in colour) would
    // show far above this.
    EXPECT_GE(report.growth_kib, 0);
    EXPECT_LT(report.growth_kib, 64 * kMiB);
  }
}

// Blocks of 256 x 256 pixels of one colour each, another in every channel.
void fill_blocks(int c, int y, uint8_t* row, int width) {
  for (int x = 0; x < width; x += 256)
    std::memset(row + x, ((x >> 8) * 37 + (y >> 8) * 91 + c * 80) & 0xFF, std::min(256, width - x));
}

// The image of the only Type-14 record as its export hands it out, in a
// child: "<W>x<H>", then what `check` says of its planes.
std::string exported_image(const Bytes& transaction,
                           const std::function<std::string(const uint8_t* planes, int width, int height)>& check) {
  return test::run_in_child([&] {
    SetPlavexErrorReportMode(0);
    if (ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(transaction.data()),
                           static_cast<int32_t>(transaction.size())) != 1)
      return std::string("load failed");
    int32_t width = 0, height = 0;
    uint8_t* planes = nullptr;
    if (CreateImageFromRecordBinaryField(14, 1, &width, &height, &planes) != 1) return std::string("no image");
    return std::to_string(width) + "x" + std::to_string(height) + " " + check(planes, width, height);
  });
}

// Colour counts pixels against the limit as gray does.
TEST(ImageLimits, AColourJpeg2000ImageAboveAThirdOfTheLimitDecodesInFull) {
  // 6700 x 6700 lossless: 45 million pixels, 135 million samples.
  const int width = 6700, height = 6700;
  const auto fill = [&](int c, int y, uint8_t* row) { fill_blocks(c, y, row, width); };
  const Bytes jp2 = bytes_of(test::jpeg2000_streams::openjpeg_encode_tiles(3, width, height, 2048, 0, fill));
  const Bytes transaction = test::transaction({{14, 1, tagged_image(14, 1, 1, 1, "JP2", jp2)}});
  // Every pixel as the encoder was given it.
  const auto as_encoded = [&](const uint8_t* planes, int w, int h) {
    std::vector<uint8_t> expected(static_cast<size_t>(w));
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < h; ++y) {
        fill(c, y, expected.data());
        if (std::memcmp(planes + (size_t(c) * h + y) * w, expected.data(), expected.size()) != 0)
          return "row " + std::to_string(y) + " of channel " + std::to_string(c) + " differs";
      }
    return std::string("as encoded");
  };
  EXPECT_EQ(exported_image(transaction, as_encoded), "6700x6700 as encoded");
}

// ---- The budget of one transaction ----------------------------------------------

Bytes minutiae_record(int idc) { return test::tagged_record(9, {{2, std::to_string(idc)}, {3, "0"}, {4, "S"}}); }

TEST(ImageLimits, TheImagesOfOneTransactionStayWithinTheirBudget) {
  // One 64 MiB gray image, and 24 minutiae records that each keep their own
  // copy of it in colour (192 MiB each): 4.6 GiB, were it not for the budget.
  constexpr int kSide = 8192, kMinutiaeRecords = 24;
  std::vector<test::Record> records = {{14, 1, tagged_image(14, 1, kSide, kSide, "NONE", "x")}};
  for (int i = 0; i < kMinutiaeRecords; ++i) records.push_back({9, 1, minutiae_record(1)});
  const Bytes transaction = test::transaction(records);
  const Bytes small = test::transaction({{14, 1, tagged_image(14, 1, 2, 2, "NONE", "abcd")}, {9, 1, minutiae_record(1)}});

  const ChildReport report = in_child([&] {
    std::string outcome = load_and_export(transaction, 9, 1, {14, size_t{kSide} * kSide});
    int drawn = 0, refused = 0;
    for (const auto& record : state().of_type(9).record_object_list) {
      drawn += !record->bitmap().empty();
      refused += record->image_over_budget();
    }
    outcome += " | decoded " + std::to_string(state().of_type(9).images_decoded) + ", " + std::to_string(drawn) +
               " drawn, " + std::to_string(refused) + " over the budget";
    // A new load releases the images, and the budget with them.
    outcome += " | " + load_and_export(small, 9, 1);
    return outcome;
  });
  EXPECT_EQ(report.outcome, "1 8192x8192 OK. No error | decoded 1, 10 drawn, 14 over the budget | 1 2x2 OK. No error")
      << "the images that fit beside the others are drawn, the rest refused once";
  EXPECT_LT(report.growth_kib, static_cast<long>(kDecodedImageBudget / 1024) + 512 * kMiB);
}

TEST(ImageLimits, TheBudgetCountsTheImagesTheRecordsHold) {
  SetPlavexErrorReportMode(0);
  const Bytes transaction = test::transaction({{14, 1, tagged_image(14, 1, 30, 20, "NONE", Bytes(600, '\x11'))},
                                               {14, 2, tagged_image(14, 2, 10, 10, "NONE", Bytes(100, '\x22'))},
                                               {9, 1, minutiae_record(1)}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(transaction.data()),
                               static_cast<int32_t>(transaction.size())),
            1);
  EXPECT_EQ(DecodedImageBudget().bytes_in_use(), 0u);
  BuildType9MinutiaeImages();
  // Gray images one byte per pixel; the minutiae image is drawn in colour.
  EXPECT_EQ(DecodedImageBudget().bytes_in_use(), 600u + 100u + 3u * 600u);
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(transaction.data()),
                               static_cast<int32_t>(transaction.size())),
            1);
  EXPECT_EQ(DecodedImageBudget().bytes_in_use(), 0u) << "a new load leaves nothing counted";
}

// ---- What one image costs --------------------------------------------------------

// The largest square within the limit.
constexpr int kLimitSide = 11585;
static_assert(uint64_t{kLimitSide} * kLimitSide <= kMaxImagePixels);

Bytes flat_jpeg2000(int components, int width, int height, int tile, int block = 64, int tile_block = 0) {
  return bytes_of(test::jpeg2000_streams::flat_jpeg2000(components, width, height, tile, true, block, tile_block));
}

TEST(ImageLimits, OneImageAtTheLimitTakesNoMoreMemoryThanItsDecoderIsCountedFor) {
  constexpr uint64_t gray = uint64_t{kLimitSide} * kLimitSide;
  const Bytes record =
      tagged_image(14, 1, 1, 1, "WSQ20", bytes_of(test::wsq_streams::flat_frame(kLimitSide, kLimitSide)));
  const ChildReport report = in_child([&] { return load_and_export(test::transaction({{14, 1, record}}), 14, 1); });
  std::printf("[ peak ] a WSQ stream of a few hundred bytes: %ld MiB\n", report.growth_kib / kMiB);
  EXPECT_EQ(report.outcome, "1 11585x11585 OK. No error");
  EXPECT_GE(report.growth_kib, 0);
  // One plane of floats, and the pixels.
  EXPECT_LT(report.growth_kib, as_built(static_cast<long>((5 * gray + kDecoderAllowance) / 1024)));
}

void load(const Bytes& transaction) {
  SetPlavexErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(transaction.data()),
                               static_cast<int32_t>(transaction.size())),
            1);
}

TEST(ImageLimits, TheBudgetIsAskedForNoLessThanADecodeTakes) {
  struct Case {
    const char* name;
    std::string cga;
    Bytes data;
    int width, height;
  };
  const Case cases[] = {
      // Gray decodes into one plane, a band of rows at a time.
      {"JPEG 2000, gray in one tile", "JP2", flat_jpeg2000(1, 4096, 4096, 4096), 4096, 4096},
      {"JPEG 2000, gray in 4,096 tiles", "JP2", flat_jpeg2000(1, 4096, 4096, 64), 4096, 4096},
      // OpenJPEG keeps records of every code block of the tile it decodes.
      {"JPEG 2000, code blocks of 4 x 4", "JP2", flat_jpeg2000(1, 2048, 2048, 2048, 4), 2048, 2048},
      {"JPEG 2000, code blocks of 4 x 4 set in the tile", "JP2", flat_jpeg2000(1, 2048, 2048, 2048, 64, 4), 2048,
       2048},
      // Every component is decoded, those the image ignores too.
      {"JPEG 2000, colour and thirteen components beside", "JP2", flat_jpeg2000(16, 2048, 1024, 2048), 2048, 1024},
      // libjpeg keeps 2 bytes a sample of every component of a progressive
      // image at once.
      {"a progressive CMYK JPEG of a few hundred bytes", "JPEGB", progressive_cmyk_jpeg_claiming(4200, 3300), 4200,
       3300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
    const uint64_t counted = c.cga == "JP2" ? jpeg2000_image_peak(data) : jpeg_image_peak(data);
    load(test::transaction({{14, 1, tagged_image(14, 1, 1, 1, c.cga, c.data)}}));
    const long peak = test::peak_heap_growth_bytes([&] {
      decode_images_of_type(14);
      const Bitmap& image = state().of_type(14).record_object_list.front()->bitmap();
      if (image.width() != c.width || image.height() != c.height) std::abort();
    });
    std::printf("[ peak ] %s: %ld MiB, counted %llu MiB\n", c.name, peak >> 20,
                static_cast<unsigned long long>(counted >> 20));
    EXPECT_GT(peak, 0) << "the image decodes in full";
    EXPECT_LE(static_cast<uint64_t>(peak), counted);
  }
}

TEST(ImageLimits, AJpeg2000ImageInThousandsOfTilesTakesLittleBesideItsImageAndTheExport) {
  // 8192 x 8192 gray in 16,384 tiles: beside the image (64 MiB) and the
  // export's planar block (192 MiB), the decoder holds a band of rows and
  // the parameters of the tiles, not the whole image in OpenJPEG's samples
  // and in three planes.
  constexpr int kSide = 8192;
  const Bytes transaction =
      test::transaction({{14, 1, tagged_image(14, 1, 1, 1, "JP2", flat_jpeg2000(1, kSide, kSide, 64))}});
  const ChildReport report = in_child([&] { return load_and_export(transaction, 14, 1); });
  std::printf("[ peak ] gray 8192 x 8192 in 16,384 tiles: %ld MiB\n", report.growth_kib / kMiB);
  EXPECT_EQ(report.outcome, "1 8192x8192 OK. No error");
  const long image = long{kSide} * kSide / 1024;
  EXPECT_LT(report.growth_kib, as_built(image + 3 * image + 128 * kMiB));
}

TEST(ImageLimits, AJpeg2000StreamOfThousandsOfComponentsIsRefusedFromItsHeader) {
  // 50 KB claiming 16,383 components of 64 x 64.
  const Bytes data = bytes_of(test::jpeg2000_streams::with_components(
      test::jpeg2000_streams::flat_jpeg2000(1, 64, 64, 64), 16383));
  const Bytes transaction = test::transaction({{14, 1, tagged_image(14, 1, 1, 1, "JP2", data)}});
  // Refused before OpenJPEG sets up a component: the memory it would take
  // for them is the measure of the work.
  const ChildReport report = in_child([&] { return load_and_export(transaction, 14, 1); });
  EXPECT_EQ(report.outcome, "1 0x0 OK. No error");
  EXPECT_GE(report.growth_kib, 0);
  EXPECT_LT(report.growth_kib, as_built(8 * kMiB));
}

constexpr std::string_view kBudgetSpent = "Error: out of memory: the decoded-image budget of this transaction is spent";

TEST(ImageLimits, ARecordOverTheBudgetIsRememberedAndTheRecordsWithinItDecode) {
  // 24 records of the same WSQ stream at the limit: 3 GiB of gray images.
  constexpr int kRecords = 24;
  const Bytes stream = bytes_of(test::wsq_streams::flat_frame(kLimitSide, kLimitSide));
  std::vector<test::Record> records;
  for (int idc = 1; idc <= kRecords; ++idc) records.push_back({14, idc, tagged_image(14, idc, 1, 1, "WSQ20", stream)});
  const Bytes transaction = test::transaction(records);

  const ChildReport report = in_child([&] {
    std::string outcome = load_and_export(transaction, 14, 1);
    // The pixels of each image: a decode made again would replace them by
    // pixels allocated while these were still held.
    std::vector<const uint8_t*> images;
    for (const auto& record : state().of_type(14).record_object_list)
      if (!record->bitmap().empty()) images.push_back(record->bitmap().data().data());
    outcome += " | " + std::to_string(images.size()) + " decoded, type marked " +
               std::to_string(state().of_type(14).images_decoded);
    int32_t width = -1, height = -1;
    uint8_t* pixels = nullptr;
    const int32_t last = CreateImageFromRecordBinaryField(14, kRecords, &width, &height, &pixels);
    outcome += " | " + std::to_string(last) + " " + ReadPlavexLastErrorMessage();
    const int32_t first = CreateImageFromRecordBinaryField(14, 1, &width, &height, &pixels);
    outcome += " | " + std::to_string(first) + " " + std::to_string(width) + "x" + std::to_string(height);
    std::vector<const uint8_t*> images_after;
    for (const auto& record : state().of_type(14).record_object_list)
      if (!record->bitmap().empty()) images_after.push_back(record->bitmap().data().data());
    if (images_after != images) outcome += " | a later request decoded again";
    return outcome;
  });
  std::printf("[ peak ] 24 WSQ records at the limit: %ld MiB\n", report.growth_kib / kMiB);
  // Each decode counts its float plane against the budget: images of 12
  // records fit, the last one beside its decoder's plane.
  EXPECT_EQ(report.outcome, "1 11585x11585 OK. No error | 12 decoded, type marked 1 | 0 " + std::string(kBudgetSpent) +
                                " | 1 11585x11585");
  // The budget bounds the images and the decoder's work together; beside
  // them the export holds one planar RGB block of the image it hands out.
  const long export_block = 3 * long{kLimitSide} * kLimitSide / 1024;
  EXPECT_LT(report.growth_kib, as_built(static_cast<long>(kDecodedImageBudget / 1024) + export_block + 64 * kMiB));
}

// ---- The size probe of a binary insert -------------------------------------------

// A few hundred bytes claiming one tile of 10,430 x 10,430 colour pixels:
// with code blocks of 64 x 64 its decode takes a few MB less than the
// budget, with blocks of 32 x 32 (four times OpenJPEG's records of them)
// more.
Bytes colour_tile(int block) { return flat_jpeg2000(3, 10430, 10430, 10430, block); }

// The JP2 file with its code stream cut where its first tile-part starts:
// OpenJPEG misses the rest of the main header and fails before it sets up
// a tile, so the decode fails, and cheaply.
Bytes cut_after_main_header(Bytes jp2) {
  jp2.resize(find(jp2, "\xFF\x90"));
  const size_t jp2c = find(jp2, "jp2c") - 4;
  put_be(jp2, jp2c, static_cast<uint32_t>(jp2.size() - jp2c), 4);
  return jp2;
}

// colour_tile with its one tile-part cut short (its last packet byte and
// EOC gone), or naming a tile the image lacks: the decode fails at that
// tile-part's header, before it sets up the tile.
Bytes colour_tile_cut_short(int block) {
  const auto jp2 = test::jpeg2000_streams::flat_jpeg2000(3, 10430, 10430, 10430, true, block);
  return bytes_of(test::jpeg2000_streams::cut_to(jp2, jp2.size() - 3));
}
Bytes colour_tile_of_a_tile_it_lacks(int block) {
  return bytes_of(test::jpeg2000_streams::with_last_tile_part_naming(
      test::jpeg2000_streams::flat_jpeg2000(3, 10430, 10430, 10430, true, block), 1));
}

uint64_t jp2_peak(const Bytes& jp2) {
  return jpeg2000::decode_peak({reinterpret_cast<const uint8_t*>(jp2.data()), jp2.size()},
                               jpeg2000::stream_format::jp2);
}

// Raw gray rows of kHeldWidth pixels, more than the budget leaves beside a
// decode of `peak` bytes once they are decoded.
constexpr int kHeldWidth = 1000;
Bytes gray_leaving_no_room_for(uint64_t peak) {
  return Bytes(((kDecodedImageBudget - peak) / kHeldWidth + 1) * kHeldWidth, '\x40');
}
int rows_of(const Bytes& gray) { return static_cast<int>(gray.size() / kHeldWidth); }

// The probe decodes a JPEG 2000 stream within the budget of the images held,
// as an image request would; a stream whose decode does not fit gives the
// size its headers claim when its tile-parts are all there to decode, and
// 0 x 0 when the decode would fail on them.
TEST(ImageLimits, TheSizeProbeDecodesOnlyWhatFitsTheBudget) {
  const Bytes fits_cut = cut_after_main_header(colour_tile(64));
  const uint64_t near_peak = jp2_peak(fits_cut);
  ASSERT_GT(near_peak, 0u);
  ASSERT_LE(near_peak, kDecodedImageBudget);
  ASSERT_GT(jp2_peak(colour_tile(32)), kDecodedImageBudget);
  struct Case {
    const char* name;
    Bytes jp2;
    bool held;  // an image that leaves no room for a decode of near_peak
    std::string size;
  };
  const Case cases[] = {
      {"a small image decodes", flat_jpeg2000(3, 64, 48, 64), false, "64x48"},
      {"a stream that fits is decoded, and gives 0 x 0 when it does not decode", fits_cut, false, "0x0"},
      {"the same stream beside a held image, with no tile-part, gives 0 x 0 too", fits_cut, true, "0x0"},
      {"a whole stream beside a held image is sized by its headers", colour_tile(64), true, "10430x10430"},
      {"a stream cut inside its tile-part that fits is decoded, and gives 0 x 0", colour_tile_cut_short(64), false,
       "0x0"},
      {"the same stream beside a held image gives 0 x 0 too", colour_tile_cut_short(64), true, "0x0"},
      {"an image whose decode does not fit is sized by its headers", colour_tile(32), false, "10430x10430"},
      {"the same image cut inside its tile-part gives 0 x 0", colour_tile_cut_short(32), false, "0x0"},
      {"the same image whose tile-part names a tile it lacks gives 0 x 0", colour_tile_of_a_tile_it_lacks(32), false,
       "0x0"},
  };
  for (const int encoding : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (encoding == 1 ? ", XML" : ", traditional"));
      SetPlavexErrorReportMode(0);
      SetAnsiNistItlVersion(2011, encoding);
      ASSERT_EQ(CreateNewNISTFile(), 1);
      if (c.held) {
        const Bytes gray = gray_leaving_no_room_for(near_peak);
        InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t*>(gray.data()),
                                          static_cast<int32_t>(gray.size()), "NONE", -1, kHeldWidth, rows_of(gray));
        ASSERT_TRUE(decode_images_of_type(14));
        ASSERT_GT(DecodedImageBudget().bytes_in_use() + near_peak, kDecodedImageBudget);
      }
      // The insert runs in a child, which starts from this transaction.
      const long peak = test::peak_heap_growth_bytes([&] {
        const int32_t idc = InsertRecordBinaryFieldFromMemory(10, -1, reinterpret_cast<const uint8_t*>(c.jp2.data()),
                                                              static_cast<int32_t>(c.jp2.size()), "JP2", -1, 0, 0);
        const std::string size = test::field_text(10, idc, 6) + "x" + test::field_text(10, idc, 7);
        if (size != c.size) {
          std::fprintf(stderr, "probed %s, not %s\n", size.c_str(), c.size.c_str());
          std::abort();
        }
      });
      EXPECT_GE(peak, 0) << "the probe gives the size";
      EXPECT_LT(peak, 64L << 20) << "no decode of a colour image of 108 million pixels";
    }
  }
  SetAnsiNistItlVersion(2011, 0);
}

TEST(ImageLimits, ARefusedImageSaysWhetherItNeedsMoreThanTheBudget) {
  const Bytes near = cut_after_main_header(colour_tile(64));
  const Bytes over = colour_tile(32);
  const Bytes gray = gray_leaving_no_room_for(jp2_peak(near));
  load(test::transaction({{14, 1, tagged_image(14, 1, kHeldWidth, rows_of(gray), "NONE", gray)},
                          {14, 2, tagged_image(14, 2, 1, 1, "JP2", near)},
                          {14, 3, tagged_image(14, 3, 1, 1, "JP2", over)}}));
  struct Case {
    int idc;
    std::string message;
  };
  const Case cases[] = {
      {2, std::string(kBudgetSpent)},
      {3, "Error: out of memory: the image needs " + std::to_string(jp2_peak(over)) +
              " bytes, more than the decoded-image budget of 2147483648 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idc);
    int32_t width = -1, height = -1;
    uint8_t* pixels = nullptr;
    EXPECT_EQ(CreateImageFromRecordBinaryField(14, c.idc, &width, &height, &pixels), 0);
    EXPECT_EQ(ReadPlavexLastErrorMessage(), c.message);
  }
}

}  // namespace
}  // namespace plavex
