// ITU-T T.6 (Group 4 fax) bi-level coding, and the fax-coded TIFF files
// that bi-level records also carry (codec/fax/ does the coding).
//
// Pure functions: bytes in, packed rows out, no state kept between calls,
// nothing written to standard error. The only memory they take is their
// output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plavex::group4 {

// Packed rows: one bit per pixel, most significant bit first, each row
// padded to a whole byte (0 bits, as decode leaves them).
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
// code (EOFB), which leaves the rows after them white; after its last row it
// may hold anything but one more whole row. A TIFF file's strips hold all
// their rows. A stream cut short (without EOFB), a bad code word, a row
// whose runs do not end at the width, no row at all or more rows than
// `height` fail. On failure `packed` is left untouched.
status decode(std::span<const std::uint8_t> data, int width, int height, std::vector<std::uint8_t>& packed);

// Encodes height rows of row_bytes(width) bytes (a set bit is black) into a
// bare T.6 stream ended by EOFB. Padding bits of each row are ignored.
// On failure `out` is left untouched.
status encode(std::span<const std::uint8_t> packed, int width, int height, std::vector<std::uint8_t>& out);

}  // namespace plavex::group4
