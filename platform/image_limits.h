// The one size limit of decoded images, and what decoding one image costs.
// Every decoder (raw, bi-level, Group 4, WSQ, JPEG, lossless JPEG, JPEG
// 2000, PNG, the minutiae overlay and the file converter's readers) refuses
// an image above the limit before it allocates anything for it.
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
//   bi-level and Group 4    2 B: the bridge's gray bytes (raw rows padded to
//                           whole bytes), then the bitmap
//   PNG                     B and a few rows
//   JPEG                    B and kDecoderAllowance, and for a stream of
//                           more than one scan (progressive, or a scan per
//                           component) libjpeg's coefficients of the whole
//                           image, read before the bitmap is made: 2 bytes a
//                           sample of every component (2 N gray, 4 N for
//                           4:2:2, 6 N for 4:4:4, 8 N for CMYK); CMYK is
//                           turned into RGB a few rows at a time
//   lossless JPEG           B and 2 bytes a sample of every component (its
//                           plane, in whole MCUs); a scan whose data has
//                           fewer bits than samples is refused before its
//                           planes are allocated
//   WSQ                     5 N: one plane of floats and the pixels (an
//                           image at the limit: 640 MiB)
//   JPEG 2000               B, decoded into it a tile at a time, each tile
//                           once and whole: OpenJPEG's 4 bytes a sample of
//                           the tile and the 1 to 4 it hands out, of every
//                           component (up to 16, those the image ignores
//                           too), its records of the code blocks and
//                           precincts of that tile
//                           (about 500 bytes a block: under a byte a sample
//                           for blocks of 64 x 64), its parameters of every
//                           tile and the stream; colour whose three channels
//                           agree becomes gray, a copy of N. An image in one
//                           tile takes about 5 bytes a sample beside its
//                           bitmap, so one in colour above about 108 million
//                           pixels does not fit the budget
//   minutiae overlay        3 N of its own size
// The transaction's decoded-image budget (imaging/image_budget.h) counts
// these before the decoder starts.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 27;

// The fixed part of a decoder's working memory: libjpeg's allowance beyond
// the coefficients, and what any decoder may take besides the figures above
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
