// JPEG 2000 through OpenJPEG: JP2 files and bare code streams decoded from
// memory into planar RGB, and planar RGB encoded into either.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/image_limits.h"

namespace plavex {

namespace jpeg2000 {

enum class stream_format { jp2, codestream };

// "jp2" (JP2 file) or "jpc" (bare code stream); anything else has no format.
std::optional<stream_format> format_by_name(std::string_view name);

// Resource bounds checked on the code stream's size marker before OpenJPEG
// allocates anything: the image's pixels, samples over all components
// (OpenJPEG keeps four bytes for each: as many as a gray image at the pixel
// limit has, so colour images may have a third of that), tiles, and tile
// components (OpenJPEG keeps a record for each).
struct decode_limits {
  std::uint64_t max_pixels = kMaxImagePixels;
  std::uint64_t max_samples = kMaxImagePixels;
  std::uint64_t max_tiles = 16384;
  std::uint64_t max_tile_components = 65536;
};

// Three planes of width x height bytes: red, then green, then blue.
struct planar_image {
  std::vector<std::uint8_t> planes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Decodes a whole stream. Gray images fill all three planes with the same
// samples; sRGB images give their three colour components; an image whose
// colour space is not given is gray with one colour component and RGB with
// three. YCC, CMYK, other component counts, components of another size or
// offset, subsampled or signed components are refused. Samples of another
// precision are scaled to 8 bits. OpenJPEG says nothing. On failure `out`
// is untouched and false is returned.
bool decode(std::span<const std::uint8_t> data, stream_format format, planar_image& out,
            const decode_limits& limits = {});

// What decode takes at its height for the stream, its planes included: for
// a single tile, decoded a strip of rows at a time, the three planes, a
// strip and OpenJPEG's records of the code blocks; for more tiles, 4 bytes a
// sample of every component (OpenJPEG's) and the planes. 0 when the size
// marker does not read or claims more than the limits (such a stream does
// not decode).
std::uint64_t decode_peak(std::span<const std::uint8_t> data, stream_format format, const decode_limits& limits = {});

// The encoder's target rate for an image: 1 (lossless) up to 2500 pixels,
// else 100 / 225 + 834 / (9 x width x height).
double encode_rate(std::int32_t width, std::int32_t height);

// Encodes three planes of width x height bytes with one quality layer at
// encode_rate (compression ratio 1 / rate; rate 1 is lossless). Returns 0,
// -1 when the input or a work object cannot be set up (out untouched), or
// -2 when the encoder fails (out holds what the encoder wrote).
int encode(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height, stream_format format,
           std::vector<std::uint8_t>& out);

}  // namespace jpeg2000

// Decodes the `len` bytes at `data`, named by `format` ("jp2" or "jpc"),
// into planes that belong to the bridge, for the members of codec_output.
// On success returns 0, releases the planes *pixels held (when the bridge
// made them) and sets *pixels, *width and *height. On failure returns -1
// and changes nothing: *width and *height keep what the caller preset.
int decode_jpeg2000_image(const unsigned char* data, int len, unsigned char** pixels, int* width, int* height,
                          const char* format);

// Releases planes that decode_jpeg2000_image handed out; other pointers are
// ignored.
void release_jpeg2000_planes(const void* planes);

// Encodes planar RGB into a new stream that belongs to the caller. Returns
// 0, -1 (set-up failure: unknown format, bad size or planes that do not
// cover the image; out untouched) or -2 (the encoder failed; out holds
// whatever it wrote).
int encode_jpeg2000_image(std::span<const std::uint8_t> planes, int width, int height, std::vector<std::uint8_t>& out,
                          const char* format);

}  // namespace plavex
