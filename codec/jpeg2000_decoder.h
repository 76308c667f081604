// JPEG 2000 decoding through OpenJPEG: JP2 files and bare code streams
// decoded from memory into gray or RGB pixels, what a decode takes at its
// height, and the size an image's headers give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/image_limits.h"

namespace plavex::jpeg2000 {

enum class stream_format { jp2, codestream };

// "jp2" (JP2 file) or "jpc" (bare code stream); anything else has no format.
std::optional<stream_format> format_by_name(std::string_view name);

// Bounds checked on the code stream's headers before OpenJPEG allocates
// anything: the image's pixels (gray or colour alike) and its components.
// Every component is decoded, those the image ignores too: OpenJPEG 2.5
// leaves components out of a tile it hands out only by reading their
// samples through a null pointer, and out of a whole image only through
// allocations it does not check. So a few may come beside the colours
// (opacity, auxiliary channels), not thousands.
struct decode_limits {
  std::uint64_t max_pixels = kMaxImagePixels;
  std::uint32_t max_components = 16;
};

// What a decode did: the tiles it decoded, and its passes over the stream
// with OpenJPEG: one, or two when the first failed where a failed aligned
// allocation may have been why.
struct decode_work {
  std::uint64_t tiles = 0;
  std::uint32_t passes = 0;
};

// Rows of width x channels bytes, top to bottom: one channel for gray,
// three (red, green, blue) for colour.
struct decoded_image {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
};

// Bytes kept from one use to the next: grown when a use needs more, the
// old bytes released first, and never cleared (each use writes every byte
// it reads).
class kept_bytes {
 public:
  std::span<std::uint8_t> take(std::size_t size);
  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), size_}; }
  // A block of the same capacity made anew, the old one released after;
  // its bytes are not kept.
  void renew();

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0, size_ = 0;
};

// Memory a caller keeps for the pixels of its decodes: working memory, whose
// bytes are written over by every decode. An image decoded whole makes its
// pixels here straight from OpenJPEG's samples; OpenJPEG's image is then
// released whole, as its own decode releases it, and the pixels copied out.
// A run of images of one size so finds its memory where the last left it,
// instead of the allocator handing it back to the system and faulting it in
// again. It holds the pixels of one image of at most max_bytes; a larger
// image is decoded as without it.
class pixel_room {
 public:
  static constexpr std::size_t max_bytes = std::size_t{128} << 20;
  // Room for `size` bytes of pixels made from OpenJPEG's samples at
  // `samples`.
  std::span<std::uint8_t> take(std::size_t size, const void* samples);
  std::span<const std::uint8_t> bytes() const { return pixels.bytes(); }

 private:
  kept_bytes pixels;
  const void* samples_at = nullptr;
};

// Decodes a whole stream. Gray images (enumerated, or a restricted ICC
// profile of gray) give one channel; sRGB images (or a restricted ICC
// profile of RGB) give their three colour components, or one channel when
// the three are equal everywhere; an image whose colour space is not given
// (a code stream, or a JP2 file without a colour specification) is gray with
// one colour component and RGB with three. The colour components are chosen
// by the channel definitions, else they are the first one or three; the
// other components (opacity, auxiliary channels) are decoded and dropped. A
// JP2 palette gives the colours of its entries. Any other colour space
// (YCbCr, CIELab, CMYK...), too few colour components, and colour
// components of another size or offset, subsampled or signed are refused,
// most from the headers before anything is decoded. Samples of another
// precision are scaled to 8 bits. An image of one tile as large as the
// image is decoded whole, and its pixels are made in the place of
// OpenJPEG's samples, so the two are never held side by side (or in the
// caller's pixel_room); the tiles of
// any other are decoded one at a time, each once and whole, so OpenJPEG
// holds little more than a tile beside the pixels; tiles missing from the
// stream stay black, and what follows the last tile is not read. OpenJPEG
// says nothing. On failure `out` is untouched: false is returned for a
// stream that does not decode, std::bad_alloc thrown when memory runs out.
// `work`, when given, counts what was done, whether the stream decodes or
// not. `room`, when given, is where an image decoded whole makes its pixels
// (see pixel_room); its bytes are scratch after any call. Without it they
// are made in the place of OpenJPEG's samples.
bool decode(std::span<const std::uint8_t> data, stream_format format, decoded_image& out,
            const decode_limits& limits = {}, decode_work* work = nullptr, pixel_room* room = nullptr);

// An upper bound of what decode takes at its height for the stream, its
// pixels included: the pixels, a tile of OpenJPEG's samples of every
// component and of those it hands out, its records of the code blocks and
// precincts of one tile of every component as the coding styles of the
// headers make them, its parameters of every tile and component, and the
// stream. 0 when the headers do not read or claim what decode
// refuses; std::bad_alloc when memory runs out.
std::uint64_t decode_peak(std::span<const std::uint8_t> data, stream_format format, const decode_limits& limits = {});

// The image's width and height as the code stream's size marker gives them,
// which is what decode gives when the stream decodes: for a caller that
// needs the size of an image it must not decode. Nothing when the code
// stream's headers do not read or claim what decode refuses from them, or
// its tile-parts are not all there to decode: it has none, one runs past
// the end of the data or names a tile the image lacks, or the last is not
// followed by EOC (the stream was cut after it). A last tile-part that runs
// to the end of the data (Psot 0) cannot show that it was cut short.
// std::bad_alloc when memory runs out.
struct image_size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<image_size> header_size(std::span<const std::uint8_t> data, stream_format format,
                                      const decode_limits& limits = {});

}  // namespace plavex::jpeg2000
