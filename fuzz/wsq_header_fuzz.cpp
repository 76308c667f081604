// Fuzzes the WSQ bridge's header reader and comment walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <climits>

#include "codec/wsq_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > std::size_t(INT_MAX)) return 0;
  int width = -5, height = -5, ppi = -5;
  char* comment = nullptr;
  const int result = plavex::read_wsq_header(data, int(size), &width, &height, &ppi, &comment);
  if (result == 0xFFA3 && (width < 0 || height < 0 || ppi != -1)) std::abort();
  if (comment) {
    // The comment is a NUL-terminated copy of bytes of the stream.
    const std::size_t n = std::strlen(comment);
    if (n > size) std::abort();
    plavex::release_wsq_buffer(comment);
  }
  return 0;
}
