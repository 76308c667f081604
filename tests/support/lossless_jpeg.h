// A small lossless JPEG encoder (SOF3, Huffman), for streams of known
// samples that NIST's encoder does not write: restart intervals, one
// interleaved scan, any precision, sampling factors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plavex::test {

struct LosslessComponent {
  int id = 0;
  int h = 1, v = 1;  // sampling factors
  // Samples of `precision` bits at the component's own size: ceil(width *
  // h / h_max) x ceil(height * v / v_max), rows top to bottom.
  std::vector<uint16_t> samples;
};

struct LosslessImage {
  int width = 0, height = 0;
  int precision = 8;
  std::vector<LosslessComponent> components;
};

struct LosslessOptions {
  int predictor = 1;        // 1 to 7
  int point_transform = 0;  // the low bits dropped from every sample
  bool interleaved = false; // one scan of every component, else one scan each
  int restart_interval = 0; // MCUs; 0: none
  // The table in the AC class, as NIST's encoder writes it; predictors 5
  // and 6 then take its arithmetic (each neighbour halved apart).
  bool nist_table_class = false;
  std::string comment;      // a COM segment before the frame, when set
  uint8_t frame_marker = 0xC3;
};

// The component's size within the image.
int component_width(const LosslessImage& image, const LosslessComponent& component);
int component_height(const LosslessImage& image, const LosslessComponent& component);

std::vector<uint8_t> encode_lossless_jpeg(const LosslessImage& image, const LosslessOptions& options = {});

// A gray or RGB image (1 or 3 components, 8 bits, no subsampling) from
// `channels` bytes a pixel, rows top to bottom.
LosslessImage lossless_image_of(const std::vector<uint8_t>& pixels, int width, int height, int channels);

// A binary PGM or PPM file of 8-bit samples (no comments in its header):
// 1 or 3 bytes a pixel; empty when it does not read.
struct PnmImage {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};
PnmImage read_pnm_file(const std::string& path);

}  // namespace plavex::test
