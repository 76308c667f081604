// WSQ gray-scale fingerprint codec: bytes in, pixels out.
//
// Everything here is reentrant: no function keeps state between calls, so
// the codec can be run from several threads, tested, fuzzed and benchmarked
// on its own. Failures return a negative status and, unless silenced, print
// one "ERROR : <step> : <detail>" line on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image_limits.h"

namespace plavex::wsq {

// Storage for large arrays of plain values. Big arrays are mapped so that
// the system can back them with huge pages: on virtual machines the first
// touch of each fresh 4 KiB page otherwise costs more than decoding itself.
class buffer_storage {
 public:
  buffer_storage() = default;
  explicit buffer_storage(std::size_t bytes);
  buffer_storage(buffer_storage&& other) noexcept { swap(other); }
  buffer_storage& operator=(buffer_storage&& other) noexcept {
    buffer_storage(std::move(other)).swap(*this);
    return *this;
  }
  buffer_storage(const buffer_storage&) = delete;
  buffer_storage& operator=(const buffer_storage&) = delete;
  ~buffer_storage();

  void* data() const { return data_; }
  void swap(buffer_storage& other) noexcept;

 private:
  void* data_ = nullptr;
  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  std::unique_ptr<std::byte[]> heap_;
};

// A fixed-size array of trivially copyable values; contents start
// unspecified.
template <class T>
class owned_array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  owned_array() = default;
  explicit owned_array(std::size_t n) : storage_(checked_bytes(n)), size_(n) {}
  T* data() { return static_cast<T*>(storage_.data()); }
  const T* data() const { return static_cast<const T*>(storage_.data()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

 private:
  static std::size_t checked_bytes(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return n * sizeof(T);
  }

  buffer_storage storage_;
  std::size_t size_ = 0;
};

// Status codes. Success is 0; every failure is negative.
enum status : int {
  status_ok = 0,
  status_bad_stream = -1,      // markers, segment lengths, truncated data
  status_nistcom_no_ppi = -2,  // a NISTCOM comment without a PPI entry
  status_bad_nistcom = -3,     // a NISTCOM comment that does not parse
  status_bad_frame = -4,       // image size 0, too large, or unusable filters
  status_bad_tables = -5,      // a missing or malformed DTT, DQT or DHT
  status_bad_entropy = -6,     // corrupt coded data or wrong coefficient count
  status_no_memory = -7,
  status_bad_argument = -8,    // encoder input that cannot be coded
};

// Decoding refuses frames above this many pixels: the library's limit of
// decoded images (the frame header allows 65535 x 65535).
inline constexpr std::uint64_t default_max_pixels = kMaxImagePixels;

struct decode_options {
  std::uint64_t max_pixels = default_max_pixels;
  bool report_errors = true;       // write "ERROR : ..." lines to stderr
  bool portable_kernels = false;   // skip the SIMD kernels (same results, slower)
};

struct encode_options {
  bool report_errors = true;
  bool portable_kernels = false;
};

// A decoded image and the frame facts that come with it.
struct decoded_image {
  owned_array<std::uint8_t> pixels;  // width * height bytes, rows top to bottom
  int width = 0;
  int height = 0;
  int depth = 8;
  int ppi = -1;            // from the stream's NISTCOM comment, -1 when unknown
  int lossy = 1;
  int encoder_number = 0;  // P of the frame header
  int software_number = 0; // S of the frame header
  // The first NISTCOM comment before the first block, verbatim.
  std::optional<std::string> nistcom;
};

// What decoding a frame of width x height takes at its height, its pixels
// included: one plane of floats, which holds the bin indices and then the
// transform, and the pixels (buffers of a few lines besides).
constexpr std::uint64_t decode_peak_bytes(int width, int height) {
  return 5 * std::uint64_t(width > 0 ? width : 0) * std::uint64_t(height > 0 ? height : 0);
}

// Decodes a complete WSQ stream. On failure `out` is left untouched.
int wsq_decode_mem(decoded_image& out, std::span<const std::uint8_t> data,
                   const decode_options& options = {});

// Encodes 8-bit gray pixels (width * height bytes) at `bitrate` bits per
// pixel. The stream starts with a NISTCOM comment describing the image; a
// `comment` that is not itself a NISTCOM follows verbatim in a second COM
// segment, and a NISTCOM `comment` is merged into the first. On failure
// `out` is left untouched.
int wsq_encode_mem(std::vector<std::uint8_t>& out, float bitrate,
                   std::span<const std::uint8_t> pixels, int width, int height,
                   int depth, int ppi, const char* comment,
                   const encode_options& options = {});

// ---- readers for callers that walk a stream's segments themselves --------
// Each reads a big-endian value at `pos` and advances past it. When the data
// ends first it prints an "ERROR : <step> : <detail>" line and returns
// status_bad_stream without moving `pos`.
int read_stream_marker(std::span<const std::uint8_t> data, std::size_t& pos, std::uint16_t& marker);
int read_stream_u16(std::span<const std::uint8_t> data, std::size_t& pos, std::uint16_t& value);
// Prints "ERROR : <step> : <detail>" on standard error and returns `status`.
int report_stream_error(int status, const char* step, const char* detail);

// ---- NISTCOM comments -----------------------------------------------------
// A NISTCOM is "NAME VALUE" lines joined by line feeds, the first line
// being "NIST_COM <number of lines>".

inline constexpr std::string_view nistcom_header = "NIST_COM";

struct nistcom_entry {
  std::string name;
  std::optional<std::string> value;  // empty values are kept as "no value"
};
using nistcom_list = std::vector<nistcom_entry>;

bool is_nistcom(std::string_view text);

// Parses a comment text (up to its first NUL). A name seen twice keeps its
// first place and takes the later value. Returns false on an empty name.
bool parse_nistcom(std::string_view text, nistcom_list& out);

// Gives `name` a value, in place when present, appended otherwise.
void set_nistcom_value(nistcom_list& list, std::string_view name, std::string value);
void remove_nistcom_entry(nistcom_list& list, std::string_view name);
const nistcom_entry* find_nistcom_entry(const nistcom_list& list, std::string_view name);

// Lines joined by line feeds, no line feed after the last.
std::string format_nistcom(const nistcom_list& list);

// The resolution a NISTCOM gives: status_ok with `ppi` set (-1 for a PPI
// entry without value), or status_nistcom_no_ppi / status_bad_nistcom.
int nistcom_ppi(std::string_view text, int& ppi);

// The NISTCOM text the encoder writes first, and whether the caller's
// comment must follow in a second COM segment. Returns status_ok or
// status_bad_nistcom for a caller NISTCOM that does not parse.
int encoder_nistcom(int width, int height, int depth, int ppi, float bitrate,
                    const char* comment, std::string& text, bool& caller_comment_follows);

// The sidecar text of a decoded image: its NISTCOM (or a new one) with the
// image's facts, without the compression entries, every line ended by a
// line feed.
std::string decoded_nistcom_sidecar(const decoded_image& image);

}  // namespace plavex::wsq
