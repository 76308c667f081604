// Fax decoding and Group 4 encoding, ours against libtiff's, in pixels per
// second: the fax-coded TIFF images of the reference files as they are
// (Group 3 in the WVU Types 5 and 6, Group 4 in the Type-8 signature), the
// WVU fingerprints coded again as Group 4, and a fingerprint-like image of
// 2^27 pixels, the limit. libtiff reads and writes in memory, as we do.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/group4.h"
#include "platform/image_limits.h"
#include "plavex.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using plavex::group4::row_bytes;

// One fax-coded image. Width and height are in pixels and size the decode buffers and the pixel
// counts.
struct fax_image {
  int record_type = 0;
  std::uint32_t width = 0, height = 0;
  bytes tiff;  // a TIFF file of fax-coded strips
};

// ---- libtiff on bytes in memory ---------------------------------------------

struct memory_file {
  // Reads come from `in`, unless `out` is set. Then reads and writes both use `out`, so libtiff
  // can read back what it has written.
  const bytes* in = nullptr;
  bytes* out = nullptr;
  // The current offset, moved by reads, writes and seeks.
  std::uint64_t at = 0;
  std::uint64_t size() const { return out ? out->size() : in->size(); }
};

// Copies at most n bytes, clamped to what is left after `at`. A read at or past the end copies 0
// bytes.
tmsize_t file_read(thandle_t h, void* to, tmsize_t n) {
  auto& f = *static_cast<memory_file*>(h);
  const bytes& from = f.out ? *f.out : *f.in;
  const auto count = std::min<std::uint64_t>(std::uint64_t(n), f.at < from.size() ? from.size() - f.at : 0);
  std::memcpy(to, from.data() + f.at, count);
  f.at += count;
  return tmsize_t(count);
}
// Refuses writes on a file opened for reading. Otherwise it grows `out` to cover the write: at 10
// with n 4 on 8 bytes resizes to 14, and bytes 8 and 9 become zero.
tmsize_t file_write(thandle_t h, void* from, tmsize_t n) {
  auto& f = *static_cast<memory_file*>(h);
  if (!f.out) return -1;
  if (f.at + std::uint64_t(n) > f.out->size()) f.out->resize(f.at + std::uint64_t(n));
  std::memcpy(f.out->data() + f.at, from, std::size_t(n));
  f.at += std::uint64_t(n);
  return n;
}
// SEEK_SET counts from 0, SEEK_CUR from `at`, SEEK_END from the current size.
toff_t file_seek(thandle_t h, toff_t offset, int whence) {
  auto& f = *static_cast<memory_file*>(h);
  const std::int64_t base = whence == SEEK_CUR ? std::int64_t(f.at) : whence == SEEK_END ? std::int64_t(f.size()) : 0;
  f.at = std::uint64_t(base + std::int64_t(offset));
  return f.at;
}
// The vectors belong to the caller, so closing frees nothing.
int file_close(thandle_t) { return 0; }
toff_t file_size(thandle_t h) { return static_cast<memory_file*>(h)->size(); }
// Reporting no mapping, together with the "m" in the open modes, keeps libtiff reading through
// file_read.
int file_map(thandle_t, void**, toff_t*) { return 0; }
void file_unmap(thandle_t, void*, toff_t) {}

// `file` is libtiff's handle until TIFFClose, so it must outlive the returned TIFF.
TIFF* open_in_memory(memory_file& file, const char* mode) {
  return TIFFClientOpen("bench", mode, &file, file_read, file_write, file_seek, file_close, file_size, file_map,
                        file_unmap);
}

// libtiff's decode of every strip; false when it fails.
bool libtiff_decode(const bytes& tiff, bytes& rows) {
  // The caller sizes `rows` beforehand, and strips are decoded into it one after another.
  memory_file file{&tiff, nullptr, 0};
  TIFF* t = open_in_memory(file, "rm");
  if (!t) return false;
  // This is the decoded size of a full strip. The last strip may hold fewer rows, hence the clamp
  // to the room left below.
  const std::size_t strip_size = std::size_t(TIFFStripSize(t));
  bool ok = true;
  std::size_t at = 0;
  for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(t); ++s) {
    const tmsize_t n = TIFFReadEncodedStrip(t, s, rows.data() + at, tmsize_t(std::min(strip_size, rows.size() - at)));
    // A read giving 0 or less ends the loop with false.
    ok = n > 0;
    at += std::size_t(n);
  }
  TIFFClose(t);
  return ok;
}

// A Group 4 TIFF file of the rows, in one strip, as libtiff writes it.
bytes libtiff_encode(const bytes& rows, std::uint32_t width, std::uint32_t height) {
  bytes out;
  memory_file file{nullptr, &out, 0};
  TIFF* t = open_in_memory(file, "wm");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  // CCITT Group 4 with a minimum-is-white photometric: a 0 bit is white and a 1 bit is black, as
  // rings_at_the_limit draws.
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // All rows go in one strip, so strip 0 is the only one written.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  const auto size = tmsize_t(rows.size());
  // libtiff takes a non-const buffer. Success means it accepted every byte of the rows.
  const bool ok = TIFFWriteEncodedStrip(t, 0, const_cast<std::uint8_t*>(rows.data()), size) == size;
  TIFFClose(t);
  // On failure the result is empty.
  return ok ? out : bytes{};
}

// ---- The images -------------------------------------------------------------

std::string field(int type, int idc, int number) {
  const char* text = ReadRecordTxtField(type, idc, number, nullptr);
  // A missing field reads as an empty string.
  return text ? text : "";
}

// The records of Types 5, 6 and 8 of the reference files whose data is a
// TIFF file.
std::vector<fax_image> reference_fax_images() {
  std::vector<fax_image> found;
  // A file that does not load is skipped. Types 5, 6 and 8 are each looked for in every file.
  for (const char* file : {"nbis/type_5_wvu.an2", "nbis/type_6_wvu.an2", "ansi/type-8-sig-fax.an2"}) {
    if (ReadNISTFromFile((std::string(PLAVEX_TESTDATA) + "/" + file).c_str()) != 1) continue;
    for (const int type : {5, 6, 8}) {
      for (int index = 1; index <= ReadNumberOfRecords(type); ++index) {
        const int idc = ReadIDCofRecord(type, index);
        const std::uint8_t* data = ReadRecordBinaryField(type, idc);
        const int size = ReadSizeOfRecordBinaryField(type, idc);
        // Only data opening with the little-endian TIFF header is kept. Other data, big-endian
        // TIFF included, is skipped.
        if (!data || size < 4 || std::memcmp(data, "II*\0", 4) != 0) continue;
        // Width is field 6 and height is field 7 of the same record.
        found.push_back({type, std::uint32_t(std::stoul(field(type, idc, 6))),
                         std::uint32_t(std::stoul(field(type, idc, 7))), bytes(data, data + size)});
      }
    }
  }
  return found;
}

fax_image as_group4(int record_type, std::uint32_t width, std::uint32_t height, const bytes& rows) {
  // The TIFF is empty if libtiff's encode failed.
  return {record_type, width, height, libtiff_encode(rows, width, height)};
}

std::vector<fax_image> group4_fingerprints(const std::vector<fax_image>& reference) {
  std::vector<fax_image> found;
  for (const fax_image& image : reference) {
    // A fresh buffer for each image that is kept.
    bytes rows;
    if (image.record_type == 8) continue;  // the signature
    // An image that our decoder rejects is left out of the set.
    if (plavex::group4::decode(image.tiff, int(image.width), int(image.height), rows) == plavex::group4::status::ok)
      found.push_back(as_group4(image.record_type, image.width, image.height, rows));
  }
  return found;
}

// Rings 9 pixels apart, as the ridges of a 500 ppi fingerprint, on a
// white page.
fax_image rings_at_the_limit() {
  // For a limit of 2^27 pixels, 2^27 / 16384 gives 8192 rows.
  const std::uint32_t width = 16384, height = std::uint32_t(plavex::kMaxImagePixels / width);
  // Zero-filled rows are a white page.
  bytes rows(row_bytes(width) * height, 0);
  // The rings reach 0.45 of the height from the centre.
  const double cx = width / 2.0, cy = height / 2.0, radius = height * 0.45;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Scaling the vertical distance by 1.3 squeezes the circles into ellipses. Every 9 units of
      // distance, the first 4 are black, so each ring is about 4 pixels thick with 5 pixel gaps.
      const double d = std::hypot(x - cx, (y - cy) * 1.3);
      // Pixel x is bit x % 8 of byte x / 8, counted from the top bit: x = 10 sets mask 0x20 in
      // byte 1.
      if (d < radius && std::fmod(d, 9.0) < 4.0) rows[y * row_bytes(width) + x / 8] |= std::uint8_t(0x80 >> x % 8);
    }
  return as_group4(6, width, height, rows);
}

// ---- Benchmarks -------------------------------------------------------------

std::int64_t pixels_of(const std::vector<fax_image>& images) {
  // 64-bit, since the pixels of several large images can pass 32 bits.
  std::int64_t pixels = 0;
  for (const fax_image& image : images) pixels += std::int64_t(image.width) * image.height;
  return pixels;
}

void ours_decode(benchmark::State& run, const std::vector<fax_image>* images) {
  // One buffer is reused across all images and iterations.
  bytes rows;
  for (auto _ : run)
    for (const fax_image& image : *images) {
      if (plavex::group4::decode(image.tiff, int(image.width), int(image.height), rows) != plavex::group4::status::ok)
        run.SkipWithError("a decode failed");
      benchmark::DoNotOptimize(rows.data());
    }
  // Items are pixels, so the reported rate is pixels per second.
  run.SetItemsProcessed(run.iterations() * pixels_of(*images));
}

// A new buffer for each image, as ours makes.
void libtiff_decode_all(benchmark::State& run, const std::vector<fax_image>* images) {
  for (auto _ : run)
    for (const fax_image& image : *images) {
      // Allocating and zeroing happen inside the timed loop, to match our decode, which fills its
      // own buffer.
      bytes rows(row_bytes(image.width) * image.height, 0);
      if (!libtiff_decode(image.tiff, rows)) run.SkipWithError("a decode failed");
      benchmark::DoNotOptimize(rows.data());
    }
  run.SetItemsProcessed(run.iterations() * pixels_of(*images));
}

// The images' rows, decoded once.
std::vector<bytes> rows_of(const std::vector<fax_image>& images) {
  std::vector<bytes> all(images.size());
  for (std::size_t i = 0; i < images.size(); ++i)
    plavex::group4::decode(images[i].tiff, int(images[i].width), int(images[i].height), all[i]);
  return all;
}

void ours_encode(benchmark::State& run, const std::vector<fax_image>* images) {
  // Rows are decoded before timing starts, so only encoding is measured.
  const auto rows = rows_of(*images);
  bytes stream;
  for (auto _ : run)
    for (std::size_t i = 0; i < images->size(); ++i) {
      const fax_image& image = (*images)[i];
      plavex::group4::encode(rows[i], int(image.width), int(image.height), stream);
      benchmark::DoNotOptimize(stream.data());
    }
  run.SetItemsProcessed(run.iterations() * pixels_of(*images));
}

void libtiff_encode_all(benchmark::State& run, const std::vector<fax_image>* images) {
  const auto rows = rows_of(*images);
  for (auto _ : run)
    for (std::size_t i = 0; i < images->size(); ++i) {
      // Each call also builds a whole TIFF file in a fresh buffer.
      const bytes tiff = libtiff_encode(rows[i], (*images)[i].width, (*images)[i].height);
      benchmark::DoNotOptimize(tiff.data());
    }
  run.SetItemsProcessed(run.iterations() * pixels_of(*images));
}

}  // namespace

int main(int argc, char** argv) {
  SetPlavexErrorReportMode(0);
  // A null handler silences libtiff's warnings.
  TIFFSetWarningHandler(nullptr);
  // All sets are built before option parsing, whatever filter is given. Each benchmark holds a
  // pointer to its set until the runs end.
  static const auto reference = reference_fax_images();
  static const auto fingerprints = group4_fingerprints(reference);
  static const std::vector<fax_image> at_the_limit = {rings_at_the_limit()};
  const struct {
    const char* name;
    const std::vector<fax_image>* images;
  } sets[] = {{"ReferenceFiles", &reference}, {"Group4Fingerprints", &fingerprints}, {"Group4AtTheLimit", &at_the_limit}};
  for (const auto& set : sets) {
    // For example, a set of 3 reference images is named "/ReferenceFiles/3_images".
    const std::string images = "/" + std::string(set.name) + "/" + std::to_string(set.images->size()) + "_images";
    benchmark::RegisterBenchmark(("Decode/ours" + images).c_str(), ours_decode, set.images)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Decode/libtiff" + images).c_str(), libtiff_decode_all, set.images)
        ->Unit(benchmark::kMillisecond);
    // The reference images are decoded only. Encoding is compared on the sets that were re-coded
    // as Group 4.
    if (set.images == &reference) continue;
    benchmark::RegisterBenchmark(("Encode/ours" + images).c_str(), ours_encode, set.images)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Encode/libtiff" + images).c_str(), libtiff_encode_all, set.images)
        ->Unit(benchmark::kMillisecond);
  }
  // Benchmarks registered before Initialize still obey its filter flags.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
