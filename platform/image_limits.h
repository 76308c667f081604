// The one size limit of decoded images, and what decoding one image costs.
// Every decoder (raw, bi-level, Group 4, WSQ, JPEG, JPEG 2000, PNG, the
// minutiae overlay and the file converter's readers) refuses an image above
// the limit before it allocates anything for it.
#pragma once

#include <cstdint>

namespace plavex {

// 2^27 pixels (about 11,600 x 11,600). The largest record images in use are
// 1000 ppi palms, about 5,000 x 8,000 (40 million pixels), and source
// documents scanned at 1000 ppi, 8,500 x 11,000 for a letter page (94
// million); a header that claims more is broken or hostile. The bitmap of an
// image at the limit takes 128 MiB in gray, 384 MiB in colour.
//
// Decoding takes more than the bitmap while it runs. At its height, for an
// image of N pixels whose bitmap takes B bytes (N gray, 3 N colour):
//   raw data                B
//   bi-level and Group 4    2 B: the bridge's gray bytes, then the bitmap
//   PNG                     B and a few rows
//   JPEG                    at most 2 B + kDecoderAllowance: libjpeg's own
//                           memory is held to B + kDecoderAllowance (a
//                           progressive or multi-scan image keeps 2 bytes of
//                           coefficients a sample; one that needs more does
//                           not decode), and CMYK is turned into RGB a few
//                           rows at a time
//   WSQ                     5 N: one plane of floats and the pixels (an
//                           image at the limit: 640 MiB)
//   JPEG 2000, one tile     three planes of N, and while a strip of rows
//                           decodes, OpenJPEG's 4 bytes a sample of it (16
//                           MiB) and its records of the tile's code blocks
//                           (under a byte a sample); then the planes and the
//                           bitmap: 6 N at most in colour, 4 N in gray
//   JPEG 2000, more tiles   4 bytes a sample of every component at once
//                           (OpenJPEG's) and the three planes
//   minutiae overlay        3 N of its own size
// The transaction's decoded-image budget (imaging/image_budget.h) counts
// these before the decoder starts.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 27;

// The fixed part of a decoder's working memory: libjpeg's allowance beyond
// the bitmap's size, and what any decoder may take besides the figures above
// (tables, row buffers).
inline constexpr std::uint64_t kDecoderAllowance = std::uint64_t{64} << 20;

// Both sides positive and width x height within the limit (no overflow for
// any 64-bit sides).
constexpr bool within_image_limit(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  return w <= kMaxImagePixels && h <= kMaxImagePixels / w;
}

}  // namespace plavex
