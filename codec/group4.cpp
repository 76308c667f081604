/*
 * Decodes Group 4 bi-level data, either a bare T.6 stream or a TIFF file whose strips are fax
 * coded, into packed rows, and encodes packed rows back to a bare stream through
 * fax::encode_group4. The TIFF signature alone decides which decoder runs. Both decoders fill a
 * zeroed buffer of row_bytes(width) per row with fax::row_decoder, decoding each row against the
 * row above it (none for the first row). decode and encode check the size with within_image_limit
 * before anything is allocated, turn std::bad_alloc into status::no_memory, and write the caller's
 * vector only once the whole result is built.
 */
#include "codec/group4.h"

#include <algorithm>
#include <new>

#include "codec/fax/decoder.h"
#include "codec/fax/encoder.h"
#include "codec/fax/tiff_file.h"
#include "platform/image_limits.h"

namespace plavex::group4 {
namespace {

// Rows after an early end-of-block code stay white; a stream may hold
// anything after its last row but one more whole row.
bool decode_bare_stream(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t>& packed) {
  // Empty input fails here, before the row buffer is allocated.
  if (data.empty()) return false;
  const std::size_t stride = row_bytes(width);
  // Zero-filled, so rows left undecoded after an early end-of-block code read as white and padding
  // bits stay clear.
  std::vector<std::uint8_t> rows(stride * height, 0);
  fax::row_decoder in(data, fax::coding::group4, width);
  const std::uint8_t* above = nullptr;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows.data() + stride * y;
    const fax::row_status status = in.next(row, above);
    if (status == fax::row_status::end_of_block) {
      packed = std::move(rows);
      return true;
    }
    if (status == fax::row_status::failed) return false;
    above = row;
  }
  // A probe for one more row with no output row: only a full extra row (ok) fails, while end of
  // block, a decode failure or running out of data after the last row is accepted.
  if (in.next(nullptr, above) == fax::row_status::ok) return false;
  packed = std::move(rows);
  return true;
}

// Every strip holds its rows in full, each strip coded on its own; what
// follows a strip's last row is not read.
bool decode_tiff_file(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t>& packed) {
  const auto image = fax::read_tiff_fax_image(data);
  // The TIFF's own width and height must equal the caller's; a mismatch fails rather than cropping
  // or padding.
  if (!image || image->width != width || image->height != height) return false;
  const std::size_t stride = row_bytes(width);
  std::vector<std::uint8_t> rows(stride * height, 0);
  for (std::uint32_t strip = 0; strip < image->strips; ++strip) {
    const auto bytes = fax::tiff_strip(data, *image, strip);
    if (!bytes) return false;
    // A fresh decoder per strip with that strip's coding and bit order, and above reset to null,
    // so each strip starts against a white reference row.
    fax::row_decoder in(*bytes, image->how, width, image->lsb_first);
    const std::uint32_t first = strip * image->rows_per_strip;
    // The last strip may be short: height 10 and rows_per_strip 4 give rows 0 to 3, 4 to 7, then 8
    // to 9 (min(10, 12)).
    const std::uint32_t last = std::min(height, first + image->rows_per_strip);
    const std::uint8_t* above = nullptr;
    for (std::uint32_t y = first; y < last; ++y) {
      std::uint8_t* row = rows.data() + stride * y;
      // Unlike the bare stream, anything but a decoded row fails here, including an end-of-block
      // code before the strip's last row.
      if (in.next(row, above) != fax::row_status::ok) return false;
      above = row;
    }
  }
  // Min-is-black: the coded "black" runs are the white pixels. Padding
  // bits stay clear.
  if (image->min_is_black) {
    // Mask of the padding bits in a row's last byte: width 10 gives ((9 & 7) + 1) = 2 and 0xFF >>
    // 2 = 0x3F, six padding bits; width 8 gives 0xFF >> 8 = 0, none.
    const auto padding = static_cast<std::uint8_t>(0xFFu >> (((width - 1) & 7) + 1));
    for (std::uint8_t* row = rows.data(); row != rows.data() + rows.size(); row += stride) {
      for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
      row[stride - 1] &= static_cast<std::uint8_t>(~padding);
    }
  }
  packed = std::move(rows);
  return true;
}

}  // namespace

// Width and height go through within_image_limit before they are cast to unsigned and before any
// allocation.
status decode(std::span<const std::uint8_t> data, int width, int height, std::vector<std::uint8_t>& packed) {
  if (!within_image_limit(width, height)) return status::failed;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  try {
    const bool ok = fax::has_tiff_signature(data) ? decode_tiff_file(data, w, h, packed)
                                                   : decode_bare_stream(data, w, h, packed);
    return ok ? status::ok : status::failed;
  } catch (const std::bad_alloc&) {
    return status::no_memory;
  }
}

status encode(std::span<const std::uint8_t> packed, int width, int height, std::vector<std::uint8_t>& out) {
  if (!within_image_limit(width, height)) return status::failed;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  // The input must cover all height rows of row_bytes(w) bytes; bytes past them are ignored.
  if (packed.size() < row_bytes(w) * h) return status::failed;
  try {
    // The encoded stream is assigned to out only after encode_group4 returns, so an allocation
    // failure leaves out as it was.
    out = fax::encode_group4(packed, w, h);
    return status::ok;
  } catch (const std::bad_alloc&) {
    return status::no_memory;
  }
}

}  // namespace plavex::group4
