// Marker and length readers shared with the stream walks of the bridge.
#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {

int report_stream_error(int status, const char* step, const char* detail) { return report(true, status, step, detail); }

int read_stream_marker(std::span<const std::uint8_t> data, std::size_t& pos, std::uint16_t& marker) {
  // Checking pos > size first keeps the subtraction from wrapping; on failure, pos and marker are
  // left unchanged.
  if (pos > data.size() || data.size() - pos < 2)
    return report(true, status_bad_stream, "read_marker", "data ends where a marker is expected");
  // Big-endian: the bytes FF A0 give 0xFFA0.
  marker = std::uint16_t(data[pos] << 8 | data[pos + 1]);
  pos += 2;
  return status_ok;
}

// Same bounds rule and byte order as the marker reader, with its own message.
int read_stream_u16(std::span<const std::uint8_t> data, std::size_t& pos, std::uint16_t& value) {
  if (pos > data.size() || data.size() - pos < 2)
    return report(true, status_bad_stream, "read_ushort", "data ends inside a 16-bit field");
  value = std::uint16_t(data[pos] << 8 | data[pos + 1]);
  pos += 2;
  return status_ok;
}

}  // namespace plavex::wsq
