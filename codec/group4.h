// ITU-T T.6 (Group 4 fax) bi-level coding through libtiff's fax codec.
//
// Pure functions: bytes in, packed rows out, no state kept between calls.
// libtiff runs on an in-memory TIFF with handlers of its own per handle, so
// it never writes to standard error and never touches the process-wide
// libtiff handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plavex::group4 {

// Packed rows: one bit per pixel, most significant bit first, each row
// padded to a whole byte.
constexpr std::size_t row_bytes(std::uint32_t width) { return (std::size_t{width} + 7) / 8; }

enum class status {
  ok,
  failed,     // bad size, malformed or truncated stream, refused TIFF file
  no_memory,  // an allocation failed
};

// Decodes `data` into height rows of row_bytes(width) bytes, a set bit for a
// black pixel. Images above kMaxImagePixels are refused before anything is
// allocated. `data` is either a bare T.6 stream, or a whole TIFF file whose
// image is fax coded (TIFF compression 2, 3 or 4, one bit per pixel) and has
// exactly this width and height; its photometric interpretation decides
// which bit is black.
//
// Data that begins with a TIFF signature ("II*\0" or "MM\0*") is read as a
// TIFF file; NIST bi-level records often carry their fax data that way.
// A bare stream holds `height` rows, or fewer followed by its end-of-block
// code (EOFB), which leaves the rows after them white. A stream cut short
// (without EOFB), a bad code word, no row at all or more rows than `height`
// fail, and so does any other libtiff warning or error while rows are
// decoded. On failure `packed` is left untouched.
status decode(std::span<const std::uint8_t> data, int width, int height, std::vector<std::uint8_t>& packed);

// Encodes height rows of row_bytes(width) bytes (a set bit is black) into a
// bare T.6 stream ended by EOFB. Padding bits of each row are ignored.
// On failure `out` is left untouched.
status encode(std::span<const std::uint8_t> packed, int width, int height, std::vector<std::uint8_t>& out);

}  // namespace plavex::group4
