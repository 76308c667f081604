// The one size limit of decoded images. Every decoder (raw, bi-level, Group 4,
// WSQ, JPEG, JPEG 2000, PNG, the minutiae overlay and the file converter's
// readers) refuses an image above it before it allocates anything for it.
#pragma once

#include <cstdint>

namespace plavex {

// 2^27 pixels (about 11,600 x 11,600). The largest record images in use are
// 1000 ppi palms, about 5,000 x 8,000 (40 million pixels), and source
// documents scanned at 1000 ppi, 8,500 x 11,000 for a letter page (94
// million); a header that claims more is broken or hostile. An image at the
// limit takes 128 MiB in gray, 384 MiB in colour.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 27;

// Both sides positive and width x height within the limit (no overflow for
// any 64-bit sides).
constexpr bool within_image_limit(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  return w <= kMaxImagePixels && h <= kMaxImagePixels / w;
}

}  // namespace plavex
