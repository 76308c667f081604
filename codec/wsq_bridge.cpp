// WSQ bridge: wraps the codec and owns the buffers it hands out.
#include "codec/wsq_bridge.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "codec/wsq/wsq.h"

namespace plavex {
namespace {

// The bridge's library-wide state. Buffers are kept by address, so that
// releasing one given back by a caller needs no trust in that pointer:
// anything the bridge did not hand out is left alone.
using owned_bytes = std::variant<std::vector<unsigned char>, wsq::owned_array<std::uint8_t>>;

// Shared by every call of the bridge. The two flags record whether a decode or an encode has
// succeeded yet, and `buffers` owns each handed-out buffer under the address of its first byte.
struct wsq_bridge_state {
  int wsq_software_number = 0;
  bool wsq_decoded_once = false;
  bool wsq_encoded_once = false;
  std::unordered_map<const void*, owned_bytes> buffers;
};

// A function-local static, so the single state is built on first use and shared by all entry
// points.
wsq_bridge_state& bridge() {
  static wsq_bridge_state state;
  return state;
}

// Takes the address before the move: moving a vector or an owned_array carries its storage over,
// so `p` still points at the kept bytes. insert_or_assign replaces any entry already kept at that
// address.
template <class Bytes>
unsigned char* keep(Bytes&& bytes) {
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  bridge().buffers.insert_or_assign(p, owned_bytes(std::move(bytes)));
  return p;
}

// Repeats the values of wsq_internal.h, which this file does not include.
constexpr std::uint16_t marker_soi = 0xFFA0, marker_sof = 0xFFA2, marker_sob = 0xFFA3, marker_dtt = 0xFFA4,
                        marker_dqt = 0xFFA5, marker_dht = 0xFFA6, marker_com = 0xFFA8;

// Null data is accepted only with length 0, which as_span turns into an empty span. A negative
// length is refused, since as_span would turn it into a huge size.
bool valid_input(const unsigned char* data, int len) { return len >= 0 && (data != nullptr || len == 0); }

std::span<const std::uint8_t> as_span(const unsigned char* data, int len) {
  return {reinterpret_cast<const std::uint8_t*>(data), std::size_t(len)};
}

// The next marker of a walk: any of SOI .. COM.
int walk_marker(std::span<const std::uint8_t> s, std::size_t& pos, std::uint16_t& marker) {
  // Read failures are already reported by the reader. The range then stops the walk at EOI,
  // restart markers or any other value.
  if (int r = wsq::read_stream_marker(s, pos, marker)) return r;
  if (marker < 0xFFA0 || marker > 0xFFA8)
    return wsq::report_stream_error(wsq::status_bad_stream, "read_marker", "not a WSQ marker");
  return wsq::status_ok;
}

}  // namespace

// Erasing destroys the kept bytes, so the pointer must not be used afterwards. Addresses the
// bridge never kept are simply not found.
void release_wsq_buffer(const void* buffer) {
  if (buffer) bridge().buffers.erase(buffer);
}

int wsq_comment_walk(const unsigned char* data, int len, char** comment) {
  constexpr const char* step = "comment_walk";
  if (!valid_input(data, len)) return wsq::report_stream_error(wsq::status_bad_argument, step, "no data");
  const auto s = as_span(data, len);
  std::size_t pos = 0;
  std::uint16_t marker;
  // The first marker is compared to SOI exactly; only later markers go through walk_marker's range
  // check.
  if (int r = wsq::read_stream_marker(s, pos, marker)) return r;
  if (marker != marker_soi) return wsq::report_stream_error(wsq::status_bad_stream, step, "no SOI marker");
  if (int r = walk_marker(s, pos, marker)) return r;
  while (marker != marker_sob) {
    std::uint16_t length;
    if (marker == marker_com) {
      if (comment) {
        // The previous text is released before this segment is checked, so a COM segment that then
        // fails leaves *comment null. With two COM segments, the first copy is freed when the
        // second is met.
        release_wsq_buffer(*comment);
        *comment = nullptr;
      }
      if (int r = wsq::read_stream_u16(s, pos, length)) return r;
      // The length counts its own two bytes: 2 means an empty body, whose copy is a lone NUL.
      if (length < 2) return wsq::report_stream_error(wsq::status_bad_stream, step, "comment length below 2");
      const std::size_t n = std::size_t(length) - 2;
      // No underflow: the reader only advances within the data. A comment may end exactly at the
      // end of the data, and the next walk_marker then fails.
      if (s.size() - pos < n) return wsq::report_stream_error(wsq::status_bad_stream, step, "comment runs past the data");
      if (comment) {
        std::vector<unsigned char> text(s.begin() + std::ptrdiff_t(pos), s.begin() + std::ptrdiff_t(pos + n));
        text.push_back(0);
        *comment = reinterpret_cast<char*>(keep(std::move(text)));
      }
      pos += n;
    } else {
      if (int r = wsq::read_stream_u16(s, pos, length)) return r;
      if (length < 2) return wsq::report_stream_error(wsq::status_bad_stream, step, "segment length below 2");
      const std::size_t n = std::size_t(length) - 2;
      // Something must follow the segment: at least the next marker.
      if (s.size() - pos <= n) return wsq::report_stream_error(wsq::status_bad_stream, step, "segment runs to the end of the data");
      pos += n;
    }
    if (int r = walk_marker(s, pos, marker)) return r;
  }
  // The SOB marker value, positive as an int.
  return marker_sob;
}

int read_wsq_header(const unsigned char* data, int len, int* width, int* height, int* ppi, char** comment) {
  constexpr const char* step = "read_wsq_header";
  if (!valid_input(data, len) || !width || !height || !ppi)
    return wsq::report_stream_error(wsq::status_bad_argument, step, "missing data or output");
  const auto s = as_span(data, len);
  std::size_t pos = 0;
  std::uint16_t marker;
  if (int r = wsq::read_stream_marker(s, pos, marker)) return r;
  if (marker != marker_soi) return wsq::report_stream_error(wsq::status_bad_stream, step, "no SOI marker");
  // Skip the tables by their lengths: their bodies may hold FF A2 bytes.
  for (;;) {
    if (int r = wsq::read_stream_marker(s, pos, marker)) return r;
    if (marker == marker_sof) break;
    if (marker != marker_dtt && marker != marker_dqt && marker != marker_dht && marker != marker_com)
      return wsq::report_stream_error(wsq::status_bad_stream, step, "unexpected marker before the frame header");
    std::uint16_t length;
    if (int r = wsq::read_stream_u16(s, pos, length)) return r;
    // Tests length < 2 first, so that length - 2 cannot wrap.
    if (length < 2 || s.size() - pos < std::size_t(length) - 2)
      return wsq::report_stream_error(wsq::status_bad_stream, step, "segment runs past the data");
    pos += std::size_t(length) - 2;
  }
  // Length, A, B, Y, X, Em, M, Er, R, P, S.
  constexpr std::size_t frame_header_bytes = 17;
  // From the length field: the length (2 bytes) and A and B (1 byte each) come before Y, hence Y
  // at pos + 4 and X at pos + 6. The bytes 01 F4 at Y give a height of 500.
  if (s.size() - pos < frame_header_bytes)
    return wsq::report_stream_error(wsq::status_bad_stream, step, "frame header cut short");
  const std::size_t y = pos + 4, x = pos + 6;
  *height = s[y] << 8 | s[y + 1];
  *width = s[x] << 8 | s[x + 1];
  *ppi = -1;
  // Walks again from SOI. Width and height are already set even when this walk fails.
  return wsq_comment_walk(data, len, comment);
}

int decode_wsq_image(const unsigned char* data, int len, unsigned char** pixels, int* width, int* height,
                     int* ppi, char** comment) {
  auto& state = bridge();
  // Cleared first, so a failed decode reports 0.
  state.wsq_software_number = 0;
  if (!pixels || !width || !height || !ppi)
    return wsq::report_stream_error(wsq::status_bad_argument, "decode_wsq_image", "missing output");
  // Until a decode has succeeded, the caller's *pixels is neither looked up nor cleared.
  if (state.wsq_decoded_once && *pixels) {
    release_wsq_buffer(*pixels);
    *pixels = nullptr;
  }
  wsq::decoded_image image;
  // Default options: the library's pixel limit and error lines on stderr.
  const int result = valid_input(data, len)
                         ? wsq::wsq_decode_mem(image, as_span(data, len))
                         : wsq::report_stream_error(wsq::status_bad_argument, "decode_wsq_image", "no data");
  if (result < 0) {
    *pixels = nullptr;
    *width = 0, *height = 0, *ppi = -1;
    return result;
  }
  *pixels = keep(std::move(image.pixels));
  *width = image.width, *height = image.height, *ppi = image.ppi;
  state.wsq_software_number = image.software_number;
  // Its result is not checked, and the decode still returns 1.
  wsq_comment_walk(data, len, comment);
  state.wsq_decoded_once = true;
  return 1;
}

int get_wsq_software_id() { return bridge().wsq_software_number; }

int encode_wsq_image(const unsigned char* pixels, int width, int height, double bitrate, int ppi,
                     const char* comment, unsigned char** out, int* outlen) {
  constexpr const char* step = "encode_wsq_image";
  if (!out || !outlen) return wsq::report_stream_error(wsq::status_bad_argument, step, "missing output");
  auto& state = bridge();
  if (state.wsq_encoded_once && *out) {
    release_wsq_buffer(*out);
    *out = nullptr;
  }
  int result;
  std::vector<std::uint8_t> stream;
  // Null pixels and sizes below 1 are refused before the product is formed.
  if (!pixels || width < 1 || height < 1) {
    result = wsq::report_stream_error(wsq::status_bad_argument, step, "no image");
  } else {
    const std::size_t n = std::size_t(width) * std::size_t(height);
    // The span claims width * height bytes from `pixels`. The bitrate is narrowed to float, and
    // the depth is always 8.
    result = wsq::wsq_encode_mem(stream, float(bitrate), {reinterpret_cast<const std::uint8_t*>(pixels), n}, width,
                                 height, 8, ppi, comment);
    // *outlen is an int, so a stream of 2^31 bytes or more cannot be reported.
    if (result == wsq::status_ok && stream.size() > std::size_t(INT_MAX))
      result = wsq::report_stream_error(wsq::status_bad_argument, step, "stream longer than 2 GB");
  }
  if (result < 0) {
    *out = nullptr;
    *outlen = 0;
    return result;
  }
  *outlen = int(stream.size());
  *out = keep(std::move(stream));
  state.wsq_encoded_once = true;
  return 1;
}

}  // namespace plavex
