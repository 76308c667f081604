/*
 * Converts bilevel images, given as raw packed bits or as Group 4 streams, to 8-bit gray pixels,
 * and gray pixels back to packed bits or Group 4, for Type-6 and Type-8 data. The unpack and
 * decode calls write into buffers of one process-wide bilevel_bridge_state and return pointers
 * into them, which stay valid until the next unpack or decode of the same type releases those
 * buffers. The pack and encode calls fill the caller's vector and record width, height and output
 * size for the getters. Polarity fields in the same state choose the gray value of a set bit. Bad
 * sizes or undecodable data give null or 0; running out of memory throws std::bad_alloc after a
 * line on stderr.
 */
#include "codec/bilevel.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>

#include "codec/group4.h"
#include "platform/image_limits.h"

namespace plavex {
namespace {

void diagnose(std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }

constexpr std::string_view type8_output_buffer_failed =
    "Error: malloc: Type-8 ANSI/EIA-538-1988 facsimile compression algorithm (FAX Group 4 standard) "
    "output_buffer failed.";
constexpr std::string_view type6_output_buffer_failed =
    "Error: malloc: Type-6 ANSI/EIA-536-1966 facsimile compression algorithm (FAX Group 4 standard) "
    "output_buffer failed.";

// Width and height both at least 1 and the image within the limit of
// decoded images, which counts pixels: the padding of raw rows to whole
// bytes is not the image's.
bool size_ok(std::int32_t width, std::int32_t height) { return within_image_limit(width, height); }

// Rounds up to a multiple of 8: width 13 gives (13 + 7) & ~7 = 16.
std::size_t padded_width(std::int32_t width) { return (std::size_t(width) + 7) & ~std::size_t{7}; }

// Swapping with an empty vector frees the capacity too, which clear() would keep.
void release(std::vector<std::uint8_t>& buffer) { std::vector<std::uint8_t>().swap(buffer); }

// Running out of memory is never a result of the data: the line goes to
// stderr and std::bad_alloc to the caller.
[[noreturn]] void out_of_memory(std::string_view failure_line) {
  diagnose(failure_line);
  throw std::bad_alloc();
}

// Sizes `buffer` to `size` zero bytes; raises std::bad_alloc (with the line
// on stderr and `buffer` released) when memory runs out.
void allocate(std::vector<std::uint8_t>& buffer, std::size_t size, std::string_view failure_line) {
  try {
    // On failure the buffer is released before throwing, so no half-sized buffer survives.
    buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    release(buffer);
    out_of_memory(failure_line);
  }
}

std::span<const std::uint8_t> bytes_of(const unsigned char* data, std::int32_t len) {
  // A null pointer or a length below 1 gives an empty span: nothing is expanded and the zeroed
  // buffer stays 0.
  if (!data || len < 1) return {};
  return {data, std::size_t(len)};
}

// Polarity 1 turns a set bit into 0 and a clear bit into 255; any other value does the reverse.
std::uint8_t set_value(std::int32_t polarity) { return polarity == 1 ? 0 : 255; }
std::uint8_t clear_value(std::int32_t polarity) { return polarity == 1 ? 255 : 0; }

// Byte j gives pixels 8j to 8j + 7, the most significant bit first.
void expand_bytes(std::span<const std::uint8_t> bytes, std::uint8_t* out, std::int32_t polarity) {
  const std::uint8_t set = set_value(polarity), clear = clear_value(polarity);
  for (const std::uint8_t b : bytes)
    for (int k = 7; k >= 0; --k) *out++ = (b >> k) & 1 ? set : clear;
}

// Raw rows are padded to whole bytes, so ceil(width / 8) x height bytes
// expand into rows of the padded width with no skew.
std::size_t raw_bytes_used(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height) {
  // Width 13, height 2: rows of 2 bytes give 4 bytes, which expand to 32 pixels, exactly 2 padded
  // rows of 16, even when more data was passed.
  return std::min(data.size(), group4::row_bytes(std::uint32_t(width)) * std::size_t(height));
}

// Packed rows of ceil(width / 8) bytes to rows of width gray pixels.
void expand_rows(const std::vector<std::uint8_t>& packed, std::int32_t width, std::int32_t height,
                 std::int32_t polarity, std::uint8_t* out) {
  const std::size_t stride = group4::row_bytes(std::uint32_t(width));
  const std::uint8_t set = set_value(polarity), clear = clear_value(polarity);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = packed.data() + std::size_t(y) * stride;
    // Byte x >> 3 of the row, bit 7 - (x & 7) of it: pixel 9 is bit 6 of byte 1.
    for (std::int32_t x = 0; x < width; ++x) *out++ = (row[x >> 3] >> (7 - (x & 7))) & 1 ? set : clear;
  }
}

const std::uint8_t* decode_g4_into(std::vector<std::uint8_t>& result, std::span<const std::uint8_t> data,
                                   std::int32_t width, std::int32_t height, std::int32_t polarity,
                                   std::string_view result_failed, std::string_view buffer_failed) {
  if (!size_ok(width, height)) return nullptr;
  // Decode first: a stream that does not decode costs no image buffer.
  std::vector<std::uint8_t> packed;
  const group4::status status = group4::decode(data, width, height, packed);
  // A no_memory status throws; any other failure returns null and allocates no result.
  if (status == group4::status::no_memory) out_of_memory(buffer_failed);
  if (status != group4::status::ok) return nullptr;
  allocate(result, std::size_t(width) * std::size_t(height), result_failed);
  expand_rows(packed, width, height, polarity, result.data());
  return result.data();
}

// Rows of ceil(width / 8) bytes; a pixel above 128 sets its bit.
void pack_rows(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height, bool invert,
               std::vector<std::uint8_t>& out, std::string_view failure_line) {
  const std::size_t stride = group4::row_bytes(std::uint32_t(width));
  allocate(out, stride * std::size_t(height), failure_line);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = pixels.data() + std::size_t(y) * std::size_t(width);
    std::uint8_t* row = out.data() + std::size_t(y) * stride;
    for (std::int32_t x = 0; x < width; ++x)
      if (in[x] > 128) row[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
  }
  if (invert)
    for (std::uint8_t& b : out) b = std::uint8_t(~b);
}

bool pixels_cover(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height) {
  // The size check runs first, so the product is formed only for sizes within the image limit.
  return size_ok(width, height) && pixels.size() >= std::size_t(width) * std::size_t(height);
}

}  // namespace

bilevel_bridge_state& bilevel_state() {
  // One state for all calls in the process; the returned pointers of the unpack and decode calls
  // point into it.
  static bilevel_bridge_state state;
  return state;
}

void init_bilevel_state() {
  auto& s = bilevel_state();
  // Only the first call resets the state, so later calls keep any polarity already set.
  if (s.initialized) return;
  s = bilevel_bridge_state{};
  s.initialized = true;
}

// The third argument is ignored; the Type-6 polarities keep their defaults.
void set_bilevel_polarity(std::int32_t a, std::int32_t b, std::int32_t, std::int32_t d) {
  // Initialise first, so that a setting made before the first decode sticks.
  init_bilevel_state();
  auto& s = bilevel_state();
  s.type8_unpack_polarity = a;
  s.type8_pack_polarity = b;
  s.type8_g4_polarity = d;
}

const std::uint8_t* unpack_type6_bits(const unsigned char* data, std::int32_t len, std::int32_t width,
                                      std::int32_t height) {
  const auto input = bytes_of(data, len);
  init_bilevel_state();
  auto& s = bilevel_state();
  // Both Type-6 buffers go before the size check, so a failing call leaves no earlier result
  // behind.
  release(s.type6_output_image);
  release(s.type6_output_image_padded);
  if (!size_ok(width, height)) return nullptr;
  allocate(s.type6_output_image_padded, padded_width(width) * std::size_t(height),
           "Error: malloc for type6_output_image_padded failed");
  expand_bytes(input.first(raw_bytes_used(input, width, height)), s.type6_output_image_padded.data(),
               s.type6_unpack_polarity);
  // The returned rows are padded_width pixels wide, not width: width 13 gives rows of 16 pixels.
  return s.type6_output_image_padded.data();
}

const std::uint8_t* unpack_type8_bits(const unsigned char* data, std::int32_t len, std::int32_t width,
                                      std::int32_t height) {
  const auto input = bytes_of(data, len);
  init_bilevel_state();
  auto& s = bilevel_state();
  release(s.type8_output_image);
  if (!size_ok(width, height)) return nullptr;
  // The scratch rows first: the result is then the last thing that can fail.
  std::vector<std::uint8_t> type8_output_image_padded;
  const std::size_t pw = padded_width(width);
  allocate(type8_output_image_padded, pw * std::size_t(height), "Error: malloc for type8_output_image_padded failed");
  allocate(s.type8_output_image, std::size_t(width) * std::size_t(height),
           "Error: malloc for type8_output_image failed");
  expand_bytes(input.first(raw_bytes_used(input, width, height)), type8_output_image_padded.data(),
               s.type8_unpack_polarity);
  // Copies the first width pixels of each padded row, dropping the padding columns.
  for (std::int32_t y = 0; y < height; ++y)
    std::copy_n(type8_output_image_padded.data() + std::size_t(y) * pw, width,
                s.type8_output_image.data() + std::size_t(y) * std::size_t(width));
  return s.type8_output_image.data();
}

const std::uint8_t* decode_type8_g4(const unsigned char* data, std::int32_t len, std::int32_t width,
                                    std::int32_t height) {
  const auto input = bytes_of(data, len);
  init_bilevel_state();
  auto& s = bilevel_state();
  release(s.type8_output_image);
  return decode_g4_into(s.type8_output_image, input, width, height, s.type8_g4_polarity,
                        "Error: malloc for type8_output_image failed", type8_output_buffer_failed);
}

const std::uint8_t* decode_type6_g4(const unsigned char* data, std::int32_t len, std::int32_t width,
                                    std::int32_t height) {
  const auto input = bytes_of(data, len);
  init_bilevel_state();
  auto& s = bilevel_state();
  release(s.type6_output_image);
  release(s.type6_output_image_padded);
  return decode_g4_into(s.type6_output_image, input, width, height, s.type6_g4_polarity,
                        "Error: malloc for type6_output_image failed", type6_output_buffer_failed);
}

int pack_type8_bits(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                    std::vector<std::uint8_t>& out) {
  init_bilevel_state();
  auto& s = bilevel_state();
  // The size is recorded even when the call fails; the output size stays 0 until it succeeds.
  s.last_width = width;
  s.last_height = height;
  s.last_output_size = 0;
  release(out);
  // Returns 0 for a size outside the limit or pixels fewer than width times height.
  if (!pixels_cover(pixels, width, height)) return 0;
  pack_rows(pixels, width, height, s.type8_pack_polarity == 1, out, "Error: malloc for output_type8_bytes failed");
  s.last_output_size = std::int32_t(out.size());
  return 1;
}

int encode_type8_g4(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                    std::vector<std::uint8_t>& out) {
  init_bilevel_state();
  auto& s = bilevel_state();
  s.last_width = width;
  s.last_height = height;
  s.last_output_size = 0;
  release(out);
  if (!pixels_cover(pixels, width, height)) return 0;
  std::vector<std::uint8_t> type8_uncompressed_bytes;
  pack_rows(pixels, width, height, s.type8_g4_polarity == 1, type8_uncompressed_bytes,
            "Error: malloc for type8_uncompressed_bytes failed");
  // The packed rows, inverted when the Group 4 polarity is 1, are encoded; on failure out is
  // released, and a no_memory status throws.
  const group4::status status = group4::encode(type8_uncompressed_bytes, width, height, out);
  if (status != group4::status::ok) {
    release(out);
    if (status == group4::status::no_memory) out_of_memory(type8_output_buffer_failed);
    return 0;
  }
  s.last_output_size = std::int32_t(out.size());
  return 1;
}

// The getters report the last pack_type8_bits or encode_type8_g4 call, including one that failed.
std::int32_t get_type8_width() { return bilevel_state().last_width; }
std::int32_t get_type8_height() { return bilevel_state().last_height; }
std::int32_t get_type8_output_size() { return bilevel_state().last_output_size; }

}  // namespace plavex
