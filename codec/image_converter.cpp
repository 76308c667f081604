/*
 * Reads image files into three 8-bit planes of width * height pixels each (red, green, blue) and
 * writes such planes back out, choosing the codec by the path's upper-cased extension when reading
 * and by a numeric format code when writing. Decoded planes are kept in the process-wide
 * converter_state(), one buffer per read kind plus the JPEG 2000 bridge's pointers, so returned
 * pixels belong to that state, not to the caller. The same state carries WSQ bitrate, ppi and
 * comment, BIN dimensions and TIFF settings; the setters must run before the read or write that
 * uses them. Results are integer codes, with 1 for success and failures reported on standard
 * error.
 */
#include "codec/image_converter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "codec/bilevel.h"
#include "codec/image_kit.h"
#include "codec/jpeg2000_bridge.h"
#include "codec/pnm.h"
#include "codec/wsq_bridge.h"
#include "platform/image_limits.h"

namespace plavex {
namespace {

// Files are read whole; nothing this converter reads comes near this.
constexpr std::uint64_t max_file_size = std::uint64_t{1} << 30;

// Closes the file on every early return; the write path releases the handle instead so it can
// check fclose's own result.
struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// One line per failure: "ERROR : step : call : path".
void file_diagnostic(const char* step, const char* call, const std::string& path) {
  std::fprintf(stderr, "ERROR : %s : %s : %s\n", step, call, path.c_str());
}

// 0, or -2 (cannot open), -3 (cannot seek, or no memory), -4 (size unknown
// or fewer bytes read than the file holds).
int read_raw_from_filesize(const std::string& path, std::vector<std::uint8_t>& out) {
  // Finds the size by seeking to the end and calling ftell, then reads the whole file with one
  // fread.
  file_handle f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    file_diagnostic("read_raw_from_filesize", "fopen", path);
    return -2;
  }
  if (std::fseek(f.get(), 0, SEEK_END) != 0) {
    file_diagnostic("read_raw_from_filesize", "fseek", path);
    return -3;
  }
  const long size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) {
    file_diagnostic("read_raw_from_filesize", "ftell", path);
    return -4;
  }
  // Files above max_file_size are reported like an allocation failure, as "malloc" with -3.
  if (std::uint64_t(size) > max_file_size) {
    file_diagnostic("read_raw_from_filesize", "malloc", path);
    return -3;
  }
  try {
    out.assign(std::size_t(size), 0);
  } catch (const std::bad_alloc&) {
    file_diagnostic("read_raw_from_filesize", "malloc", path);
    return -3;
  }
  // A file that shrank between ftell and fread gives a short read and -4.
  if (std::fread(out.data(), 1, out.size(), f.get()) != out.size()) {
    file_diagnostic("read_raw_from_filesize", "fread", path);
    return -4;
  }
  return 0;
}

// 0, or -2 (cannot open) or -3 (short write).
int write_raw_from_memsize(const std::string& path, std::span<const std::uint8_t> bytes) {
  file_handle f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    file_diagnostic("write_raw_from_memsize", "fopen", path);
    return -2;
  }
  // fclose goes through release() so the destructor does not close the file a second time, and a
  // write error that shows only at close also counts as a short write. If fwrite is short, the
  // handle is still owned and the destructor closes it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fclose(f.release()) != 0) {
    file_diagnostic("write_raw_from_memsize", "fwrite", path);
    return -3;
  }
  return 0;
}

// The (up to) three characters after the last full stop, in upper case.
std::string extension_of(std::string_view path) {
  // Only the last dot counts: "scan.jpeg" gives "JPE", and "scan." gives an empty extension.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(path.substr(dot + 1, 3));
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// The state's plane buffers are indexed by the read kind's numeric value.
std::vector<std::uint8_t>& planes_of(converter_read_kind kind) { return converter_state().planes[std::size_t(kind)]; }


// Gray pixels into all three planes of `kind`.
const unsigned char* gray_to_planes(const std::uint8_t* gray, int width, int height, converter_read_kind kind) {
  // Gray is copied into all three planes so callers always get the same layout: a 2 x 2 gray image
  // becomes 12 bytes, each plane equal to the gray.
  const std::size_t plane = std::size_t(width) * std::size_t(height);
  auto& planes = planes_of(kind);
  planes.assign(plane * 3, 0);
  for (int p = 0; p < 3; ++p) std::copy(gray, gray + plane, planes.begin() + std::ptrdiff_t(p * plane));
  return planes.data();
}

// code is 1 on success or a negative failure; pixels points into converter_state and is not owned.
struct read_outcome {
  int code = -1;
  int width = 0;
  int height = 0;
  const unsigned char* pixels = nullptr;
};

read_outcome image(int width, int height, const unsigned char* pixels) { return {1, width, height, pixels}; }
// Success with no pixels and zero size, for files this converter leaves unread.
read_outcome empty_image() { return {1, 0, 0, nullptr}; }
read_outcome failure(int code) { return {code}; }

read_outcome read_wsq(std::span<const std::uint8_t> file) {
  unsigned char* gray = nullptr;
  char* comment = nullptr;
  int width = 0, height = 0, ppi = -1;
  // The bridge takes the size as an int; read_by_extension has already refused files too large for
  // one.
  const int status = decode_wsq_image(file.data(), int(file.size()), &gray, &width, &height, &ppi, &comment);
  // The bridge's buffers go back to it whatever happens here.
  struct give_back {
    unsigned char*& gray;
    char*& comment;
    ~give_back() {
      release_wsq_buffer(gray);
      release_wsq_buffer(comment);
    }
  } guard{gray, comment};
  // A status other than 1 that is not negative becomes -1, so only 1 ever reads as success.
  if (status != 1) return failure(status < 0 ? status : -1);
  if (!gray || !within_image_limit(width, height)) return failure(-1);
  auto& s = converter_state();
  // The file's ppi and comment are kept in the state, so a later WSQ write reuses them.
  s.converter_ppi = ppi;
  if (comment) s.converter_comment = std::string(comment);
  return image(width, height, gray_to_planes(gray, width, height, converter_read_kind::wsq));
}

read_outcome read_jpeg2000(std::span<const std::uint8_t> file, bool codestream) {
  auto& s = converter_state();
  // A reference to the state's pointer, so the bridge writes its output buffer straight into the
  // state; jp2 and jpc results are kept apart.
  unsigned char*& planes = codestream ? s.jpc_planes : s.jp2_planes;
  int width = 0, height = 0;
  if (decode_jpeg2000_image(file.data(), int(file.size()), &planes, &width, &height, codestream ? "jpc" : "jp2") != 0)
    return failure(-1);
  return image(width, height, planes);
}

read_outcome read_pnm(std::span<const std::uint8_t> file, converter_read_kind kind) {
  // pbm and pgm pick their own readers; every other kind goes to read_ppm.
  auto* reader = kind == converter_read_kind::pbm ? read_pbm : kind == converter_read_kind::pgm ? read_pgm : read_ppm;
  int width = 0, height = 0;
  if (reader(file, planes_of(kind), width, height) != 1) return failure(-1);
  return image(width, height, planes_of(kind).data());
}

// BIN files carry no header: width, height and kind come from set_bin_read_parameters. Kind 0 goes
// to unpack_type8_bits and kind 1 to decode_type8_g4; any other kind leaves gray null and fails.
read_outcome read_bin(std::span<const std::uint8_t> file) {
  const auto& s = converter_state();
  const std::uint8_t* gray = nullptr;
  if (s.bin_kind == 0)
    gray = unpack_type8_bits(file.data(), int(file.size()), s.bin_width, s.bin_height);
  else if (s.bin_kind == 1)
    gray = decode_type8_g4(file.data(), int(file.size()), s.bin_width, s.bin_height);
  if (!gray) return failure(-1);
  return image(s.bin_width, s.bin_height, gray_to_planes(gray, s.bin_width, s.bin_height, converter_read_kind::bin));
}

read_outcome read_with_kit(const std::string& extension, std::span<const std::uint8_t> file) {
  kit::bitmap bitmap;
  // An extension the kit does not know gives success with no pixels, not a failure.
  switch (kit::read_image(extension, file, bitmap)) {
    case kit::read_result::unknown_format:
      return empty_image();
    case kit::read_result::failed:
      return failure(-1);
    case kit::read_result::ok:
      break;
  }
  // Only 24-bit bitmaps are converted; an 8-bit one fails without a message, other depths print
  // one.
  if (bitmap.bits_per_pixel != 24) {
    if (bitmap.bits_per_pixel != 8)
      std::fprintf(stderr, "ERROR: image depth = %d not 8 or 24\n", bitmap.bits_per_pixel);
    return failure(-1);
  }
  const int width = bitmap.width, height = bitmap.height;
  const std::size_t plane = std::size_t(width) * std::size_t(height);
  auto& planes = planes_of(converter_read_kind::kit);
  planes.assign(plane * 3, 0);
  // Kit rows hold blue, green, red per pixel; they are split into red, green and blue planes, so
  // pixel bytes (10, 20, 30) put 30 in plane 0, 20 in plane 1 and 10 in plane 2.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bitmap.top_row(y);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
      planes[i] = row[std::size_t(x) * 3 + 2];
      planes[plane + i] = row[std::size_t(x) * 3 + 1];
      planes[2 * plane + i] = row[std::size_t(x) * 3];
    }
  }
  return image(width, height, planes.data());
}

read_outcome read_by_extension(const std::string& path, const std::string& extension) {
  // These four extensions are not read here at all: success with no pixels, before the file is
  // even opened.
  if (extension == "TIF" || extension == "PNG" || extension == "JPG" || extension == "BMP") return empty_image();
  std::vector<std::uint8_t> file;
  if (const int status = read_raw_from_filesize(path, file); status != 0) return failure(status);
  // The decoders below take the size as an int, so a larger file fails.
  if (file.size() > std::size_t(std::numeric_limits<int>::max())) return failure(-1);
  if (extension == "WSQ") return read_wsq(file);
  if (extension == "JP2") return read_jpeg2000(file, false);
  if (extension == "JPC") return read_jpeg2000(file, true);
  if (extension == "PBM") return read_pnm(file, converter_read_kind::pbm);
  if (extension == "PGM") return read_pnm(file, converter_read_kind::pgm);
  if (extension == "PPM") return read_pnm(file, converter_read_kind::ppm);
  if (extension == "BIN") return read_bin(file);
  return read_with_kit(extension, file);
}

// ---- Writing -------------------------------------------------------------------

struct write_format {
  // The format code, the extension that shows the path already names this format, and the suffix
  // appended otherwise.
  int code;
  std::string_view extension;  // as the path's extension reads, upper case
  std::string_view appended;
};
// Twelve codes are listed, but encode_for has an encoder only for some of them; the others fail
// there with -1.
constexpr write_format write_formats[] = {
    {1, "WSQ", ".wsq"}, {2, "BMP", ".bmp"},  {3, "TIF", ".tif"},  {4, "PNG", ".png"},
    {5, "JPG", ".jpg"}, {6, "RGB", ".rgb"},  {7, "TGA", ".tga"},  {8, "JP2", ".jp2"},
    {9, "JPC", ".jpc"}, {10, "PBM", ".pbm"}, {11, "PGM", ".pgm"}, {12, "PPM", ".ppm"},
};

// Gray is the truncated mean of the three planes: (10 + 20 + 31) / 3 = 20. The sum is done in int,
// at most 765.
std::vector<std::uint8_t> gray_of(std::span<const std::uint8_t> planes, std::size_t plane) {
  std::vector<std::uint8_t> gray(plane);
  for (std::size_t i = 0; i < plane; ++i)
    gray[i] = std::uint8_t((planes[i] + planes[plane + i] + planes[2 * plane + i]) / 3);
  return gray;
}

// The encoded file, or the encoder's negative code.
int encode_wsq(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out) {
  auto& s = converter_state();
  const std::vector<std::uint8_t> gray = gray_of(planes, std::size_t(width) * std::size_t(height));
  // An unset comment becomes an empty string, and stays set in the state for later calls.
  if (!s.converter_comment) s.converter_comment = std::string();
  unsigned char* stream = nullptr;
  int length = 0;
  const int status = encode_wsq_image(gray.data(), width, height, s.converter_wsq_bitrate, s.converter_ppi,
                                      s.converter_comment->c_str(), &stream, &length);
  // The bridge's buffer is given back on failure too; status 1 with no stream or a negative length
  // becomes -1.
  if (status != 1 || !stream || length < 0) {
    release_wsq_buffer(stream);
    return status < 0 ? status : -1;
  }
  out.assign(stream, stream + length);
  release_wsq_buffer(stream);
  return 0;
}

int encode_with_kit(std::span<const std::uint8_t> planes, int width, int height, bool tga,
                    std::vector<std::uint8_t>& out) {
  // Both headers hold 16-bit sizes.
  kit::bitmap bitmap;
  if (width > 65535 || height > 65535 || !kit::make_bitmap(bitmap, width, height)) return -1;
  const std::size_t plane = std::size_t(width) * std::size_t(height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.top_row(y);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
      // The inverse of read_with_kit: each pixel gets blue (plane 2), green, then red (plane 0).
      row[std::size_t(x) * 3] = planes[2 * plane + i];
      row[std::size_t(x) * 3 + 1] = planes[plane + i];
      row[std::size_t(x) * 3 + 2] = planes[i];
    }
  }
  // Code 6 (RGB) writes through write_sgi, code 7 through write_tga.
  out = tga ? kit::write_tga(bitmap) : kit::write_sgi(bitmap);
  return 0;
}

// 0 on success or a negative code; the PNM writers' 1 for success is turned into 0.
int encode_for(int code, std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out) {
  switch (code) {
    case 1:
      return encode_wsq(planes, width, height, out);
    case 6:
      return encode_with_kit(planes, width, height, false, out);
    case 7:
      return encode_with_kit(planes, width, height, true, out);
    case 8:
      return encode_jpeg2000_image(planes, width, height, out, "jp2");
    case 9:
      return encode_jpeg2000_image(planes, width, height, out, "jpc");
    case 10:
      return write_pbm(planes, width, height, out) == 1 ? 0 : -1;
    case 11:
      return write_pgm(planes, width, height, out) == 1 ? 0 : -1;
    case 12:
      return write_ppm(planes, width, height, out) == 1 ? 0 : -1;
    default:
      return -1;  // BMP, TIFF, PNG and JPEG have no writer here
  }
}

}  // namespace

// Built on first use and shared by every read, write and setter in the process.
image_converter_state& converter_state() {
  static image_converter_state state;
  return state;
}

int read_image_file(std::string_view path, int& width, int& height, const unsigned char*& pixels) {
  // Checked before anything else: a path with no dot anywhere returns 8 and leaves width, height
  // and pixels untouched.
  if (path.find('.') == std::string_view::npos) return 8;
  read_outcome r;
  try {
    // Any std::bad_alloc thrown while reading or decoding becomes -3.
    r = read_by_extension(std::string(path), extension_of(path));
  } catch (const std::bad_alloc&) {
    r = failure(-3);
  }
  // On failure width, height and pixels are zeroed, so callers never get a partial image.
  if (r.code != 1) r = {r.code, 0, 0, nullptr};
  width = r.width;
  height = r.height;
  pixels = r.pixels;
  return r.code;
}

int write_image_file(std::string_view path, int code, int width, int height, std::span<const std::uint8_t> planes) {
  const auto* format = std::find_if(std::begin(write_formats), std::end(write_formats),
                                    [&](const write_format& f) { return f.code == code; });
  // An unknown code returns 0 and writes nothing.
  if (format == std::end(write_formats)) return 0;
  std::string target(path);
  // "out.WSQ" with code 1 is kept as it is, while "out.png" with code 1 becomes "out.png.wsq".
  if (extension_of(path) != format->extension) target += format->appended;
  // The limit applies to the final path, suffix included, and fails with -2 before anything is
  // encoded.
  if (target.size() >= converter_path_capacity) return -2;
  // Dividing the size by 3 rather than multiplying the pixel count by 3 keeps the check from
  // overflowing.
  if (!within_image_limit(width, height) || planes.size() / 3 < std::size_t(width) * std::size_t(height)) return -1;
  try {
    std::vector<std::uint8_t> bytes;
    // The file is opened only after encoding succeeded, so a failed encode leaves no file behind.
    if (const int status = encode_for(code, planes, width, height, bytes); status != 0) return status;
    if (const int status = write_raw_from_memsize(target, bytes); status != 0) return status;
    return 1;
  } catch (const std::bad_alloc&) {
    // An allocation failure while writing gives -1, unlike -3 when reading.
    return -1;
  }
}

// Used by the next .BIN read; nothing checks the values here.
void set_bin_read_parameters(std::int32_t width, std::int32_t height, std::int32_t kind) {
  auto& s = converter_state();
  s.bin_width = width;
  s.bin_height = height;
  s.bin_kind = kind;
}

void set_wsq_bitrate(double bitrate) { converter_state().converter_wsq_bitrate = bitrate; }
double get_wsq_bitrate() { return converter_state().converter_wsq_bitrate; }
// Also overwritten by each WSQ read, which stores the file's ppi.
void set_wsq_ppi(std::int32_t ppi) { converter_state().converter_ppi = ppi; }
std::int32_t get_wsq_ppi() { return converter_state().converter_ppi; }

// A null comment clears it; encode_wsq then writes an empty comment.
void set_wsq_comment(const char* comment) {
  auto& s = converter_state();
  if (comment)
    s.converter_comment = std::string(comment);
  else
    s.converter_comment.reset();
}

// The pointer points into the state and stays valid only until the comment next changes, including
// by a WSQ read.
const char* get_wsq_comment() {
  const auto& c = converter_state().converter_comment;
  return c ? c->c_str() : nullptr;
}

std::int32_t get_tiff_compression_code() { return converter_state().tiff_compression; }
void set_tiff_compression_code(std::int32_t code) { converter_state().tiff_compression = code; }

// Kind 1 sets compression 13 and predictor 2; kind 2 sets 9 and any other kind 0, both leaving the
// predictor as it was.
void set_tiff_compression_kind(std::int32_t kind) {
  auto& s = converter_state();
  if (kind == 1) {
    s.tiff_compression = 13;
    s.tiff_predictor = 2;
  } else {
    s.tiff_compression = kind == 2 ? 9 : 0;
  }
}

// Any stored code other than 13 or 9, including one set through set_tiff_compression_code, reads
// back as kind 0.
std::int32_t get_tiff_compression_kind() {
  const std::int32_t c = converter_state().tiff_compression;
  return c == 13 ? 1 : c == 9 ? 2 : 0;
}

std::uint16_t get_tiff_predictor() { return converter_state().tiff_predictor; }
// The predictor is stored in 16 bits, so larger values are cut to their low 16 bits.
void set_tiff_predictor(std::int32_t predictor) { converter_state().tiff_predictor = std::uint16_t(predictor); }

void set_converter_option(std::int32_t option) { converter_state().converter_option = option; }
std::int32_t converter_present() { return 1; }
void converter_noop() {}

}  // namespace plavex
