// JPEG 2000 through OpenJPEG: JP2 files and bare code streams decoded from
// memory into gray or RGB pixels (codec/jpeg2000_decoder.h), or planar RGB
// for the bridge's callers, and planar RGB encoded into either.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/jpeg2000_decoder.h"

namespace plavex {

namespace jpeg2000 {

// The encoder's target rate for an image: 1 (lossless) up to 2500 pixels,
// else 100 / 225 + 834 / (9 x width x height).
double encode_rate(std::int32_t width, std::int32_t height);

// Encodes three planes of width x height bytes with one quality layer at
// encode_rate (compression ratio 1 / rate; rate 1 is lossless). Returns 0,
// -1 when the input cannot be set up (out untouched), or -2 when the
// encoder fails (out holds what the encoder wrote); throws std::bad_alloc,
// out untouched, when memory runs out. OpenJPEG 2.5's encoder leaves a few
// of its allocations unchecked (a precinct's tag trees, its tier-1 coder,
// the growth of its list of procedures): when one of those fails, the
// process ends inside OpenJPEG.
int encode(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height, stream_format format,
           std::vector<std::uint8_t>& out);

}  // namespace jpeg2000

// Decodes the `len` bytes at `data`, named by `format` ("jp2" or "jpc"),
// into three planes (red, green, blue; gray fills all three) that belong to
// the bridge, for the image converter.
// On success returns 0, releases the planes *pixels held (when the bridge
// made them) and sets *pixels, *width and *height. On failure changes
// nothing (*width and *height keep what the caller preset): returns -1 for
// data that do not decode, throws std::bad_alloc when memory runs out.
int decode_jpeg2000_image(const unsigned char* data, int len, unsigned char** pixels, int* width, int* height,
                          const char* format);

// Releases planes that decode_jpeg2000_image handed out; other pointers are
// ignored.
void release_jpeg2000_planes(const void* planes);

// Encodes planar RGB into a new stream that belongs to the caller. Returns
// 0, -1 (set-up failure: unknown format, bad size or planes that do not
// cover the image; out untouched) or -2 (the encoder failed; out holds
// whatever it wrote); throws std::bad_alloc, out untouched, when memory
// runs out.
int encode_jpeg2000_image(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out,
                          const char* format);

}  // namespace plavex
