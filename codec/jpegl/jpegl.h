// Lossless JPEG (the SOF3 frame: Huffman-coded differences from a predicted
// sample) decoded to 8-bit gray or RGB pixels: bytes in, pixels out.
//
// Nothing here keeps state between calls. A stream that does not decode
// answers false (or nothing) and leaves the caller's objects as they were;
// running out of memory raises std::bad_alloc, the caller's objects as they
// were too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plavex::jpegl {

// What the frame header says: the image's size, its samples' precision and
// its components with their sampling factors.
struct frame_header {
  bool lossless = false;  // the frame is SOF3 (Huffman-coded lossless)
  int precision = 0;      // bits a sample, 2 to 16
  int width = 0;
  int height = 0;
  int component_count = 0;
  struct component {
    int id = 0;
    int h = 1, v = 1;  // sampling factors, 1 to 4
  };
  component components[4];
};

// The first frame header of a JPEG stream (whatever its process); nothing
// when the stream does not reach a readable one.
std::optional<frame_header> read_frame_header(std::span<const std::uint8_t> data);

// Whether the stream's frame is SOF3: such a stream is this decoder's, every
// other JPEG stream the lossy reader's.
bool is_lossless_jpeg(std::span<const std::uint8_t> data);

// What decode() takes at its height, its pixels included: 2 bytes a decoded
// sample of every component, and the pixels. 0 when the stream is not
// lossless JPEG, its header does not read, or it claims an image above the
// limit of decoded images (such a stream does not decode).
std::uint64_t decode_peak(std::span<const std::uint8_t> data);

struct decoded_image {
  std::vector<std::uint8_t> pixels;  // rows top to bottom, `channels` bytes a pixel
  int width = 0;
  int height = 0;
  int channels = 0;  // 1: gray; 3: red, green, blue
};

// Decodes a lossless JPEG stream. One component gives gray; three give RGB
// (converted from YCbCr when the stream's NISTCOM says "COLORSPACE YCbCr");
// four are CMYK turned into RGB as the lossy reader turns them; two have no
// colour model and do not decode. Components of smaller sampling factors are
// repeated up to the image's size. Samples of more than 8 bits keep their
// high 8, those of fewer are scaled up to 0..255.
bool decode(std::span<const std::uint8_t> data, decoded_image& out);

}  // namespace plavex::jpegl
