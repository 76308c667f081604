/*
 * Writes a lossless JPEG stream from known samples, and builds those samples from byte buffers or
 * from 8-bit PNM files. encode_lossless_jpeg writes its segments in a fixed order: SOI, an
 * optional COM, the frame, one Huffman table, an optional DRI, then either one scan of every
 * component or one scan per component, and finally EOI. Each scan copies its components into Plane
 * buffers, with the point transform applied and the edges repeated. A ScanWriter then walks the
 * planes in MCU order. For each sample it predicts the value as a decoder would, codes the
 * difference with the fixed canonical table, and inserts restart markers, while its BitWriter
 * packs the bits and stuffs 0xFF bytes.
 */
#include "support/lossless_jpeg.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstddef>
#include <fstream>
#include <iterator>

namespace plavex::test {

namespace {

// Categories 0, 1 and 2 in 2-bit codes, then 3 to 16 in codes of 3 to 16
// bits (1 to 1111111111111110): every category has a code, and the long
// ones go past any look-up a decoder keeps.
constexpr std::array<uint8_t, 16> kCounts = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// kValues lists the categories in code order; canonical_codes and the DHT segment both read these
// two arrays, so the table that is written and the codes that are used come from the same data.
constexpr std::array<uint8_t, 17> kValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// One Huffman code: `length` bits, held right-aligned in `bits`.
struct Code {
  uint32_t bits = 0;
  int length = 0;
};

// Assigns codes the canonical way: within one length the codes count up by one, and each move to
// the next length doubles the running code. With no 1-bit codes, length 2 gives 00, 01 and 10 to
// categories 0 to 2; the left-over 11 shifts to 110 for category 3, then 111 shifts to 1110 for
// category 4. The result is indexed by category.
std::array<Code, 17> canonical_codes() {
  std::array<Code, 17> codes{};
  uint32_t code = 0;
  size_t k = 0;
  for (int length = 1; length <= 16; ++length, code <<= 1)
    for (int i = 0; i < kCounts[length - 1]; ++i, ++code) codes[kValues[k++]] = {code, length};
  return codes;
}

// Packs bits most significant first into `out`, one byte at a time; up to seven bits can be
// pending, so flush must run before any marker byte is pushed straight onto `out`.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(uint32_t bits, int length) {
    for (int i = length - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>(byte_ << 1 | ((bits >> i) & 1));
      if (++count_ == 8) emit();
    }
  }
  // Pads the last byte with 1 bits.
  void flush() {
    while (count_ != 0) put(1, 1);
  }

 private:
  void emit() {
    out_.push_back(byte_);
    // A 0xFF data byte is followed by 0x00 so that a decoder does not read it as a marker.
    if (byte_ == 0xFF) out_.push_back(0x00);
    byte_ = 0;
    count_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t byte_ = 0;
  int count_ = 0;
};

// Writes the low 16 bits of `value`, high byte first.
void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Writes a marker segment: FF, the marker, then a length that counts its own two bytes plus the
// body, so a 17-byte body gets a length of 19.
void segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
  out.push_back(0xFF);
  out.push_back(marker);
  put16(out, static_cast<int>(body.size()) + 2);
  out.insert(out.end(), body.begin(), body.end());
}

// a is the left neighbour, b the one above and c the one above-left; any predictor outside 1 to 6
// takes predictor 7's (a+b)>>1. With `nist` set, predictors 5 and 6 halve their two terms
// separately: for a=0, b=2, c=1, predictor 5 gives 0 normally but 1 in the nist form.
int predict(int predictor, bool nist, int a, int b, int c) {
  switch (predictor) {
    case 1: return a;
    case 2: return b;
    case 3: return c;
    case 4: return a + b - c;
    case 5: return nist ? a + (b >> 1) - (c >> 1) : a + ((b - c) >> 1);
    case 6: return nist ? b + (a >> 1) - (c >> 1) : b + ((a - c) >> 1);
    default: return (a + b) >> 1;
  }
}

// A component's samples after the point transform, in a plane of `width`
// x `height` (whole MCUs for an interleaved scan), edges repeated.
struct Plane {
  std::vector<int> samples;
  int width = 0, height = 0;
  int h = 1, v = 1;          // samples of an MCU
  // The plane row on which the current restart interval began; samples on it are predicted from
  // their left neighbour only.
  int reset_row = 0;
  // True until the first sample after the scan start or after a restart is coded; that sample
  // takes the initial prediction.
  bool fresh = true;
  int at(int x, int y) const { return samples[static_cast<size_t>(y) * width + x]; }
};

// Clamps each coordinate to the component's own size, so columns and rows past its edge repeat the
// last ones: with an own width of 3 in a plane 4 wide, column 3 copies column 2. Every sample is
// shifted right by `shift`.
Plane plane_of(const LosslessImage& image, const LosslessComponent& c, int width, int height, int shift) {
  const int own_width = component_width(image, c), own_height = component_height(image, c);
  Plane plane;
  plane.width = width;
  plane.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      plane.samples.push_back(
          c.samples[static_cast<size_t>(std::min(y, own_height - 1)) * own_width + std::min(x, own_width - 1)] >> shift);
  return plane;
}

// Codes one scan. Use one writer per scan, and call start before the first before_mcu so that the
// first interval opens without a marker.
class ScanWriter {
 public:
  ScanWriter(std::vector<uint8_t>& out, const LosslessImage& image, const LosslessOptions& options)
      : out_(out), bits_(out), options_(options), codes_(canonical_codes()),
        initial_(1 << (image.precision - options.point_transform - 1)) {}

  // The sample at (x, y) of the plane, its prediction made as a decoder does.
  void code_sample(Plane& p, int x, int y) {
    int prediction;
    // The first sample after the scan start or a restart, and column 0 of the interval's first
    // row, take the initial value. The rest of that row uses the left neighbour, column 0 of later
    // rows uses the sample above, and every other sample uses the chosen predictor.
    if (p.fresh || (y == p.reset_row && x == 0))
      prediction = initial_;
    else if (y == p.reset_row)
      prediction = p.at(x - 1, y);
    else if (x == 0)
      prediction = p.at(0, y - 1);
    else
      prediction = predict(options_.predictor, options_.nist_table_class, p.at(x - 1, y), p.at(x, y - 1),
                           p.at(x - 1, y - 1));
    p.fresh = false;
    // Taken modulo 2^16 and then read as signed, so the difference falls in -32768..32767; for
    // example 0 - 65535 wraps to 1.
    int difference = static_cast<int>((static_cast<uint32_t>(p.at(x, y) - prediction)) & 0xFFFF);
    if (difference >= 0x8000) difference -= 0x10000;
    // Category 16 stands for a difference of 32768 and carries no extra bits; after the wrap
    // above, +32768 arrives as -0x8000.
    if (difference == -0x8000) {
      bits_.put(codes_[16].bits, codes_[16].length);
      return;
    }
    // The category is the bit count of |difference|: 5 gives 3, and -1 gives 1.
    const int category = difference == 0 ? 0 : std::bit_width(static_cast<unsigned>(std::abs(difference)));
    bits_.put(codes_[category].bits, codes_[category].length);
    if (category != 0) {
      // A positive difference is sent as it is; a negative one is sent as difference + 2^category
      // - 1. So -3 in category 2 is sent as 00, and 5 in category 3 as 101.
      const int extra = difference > 0 ? difference : difference + (1 << category) - 1;
      bits_.put(static_cast<uint32_t>(extra), category);
    }
  }

  // Before each MCU: a restart marker when the interval is done.
  void before_mcu(std::vector<Plane*>& planes, int mcu_row) {
    if (options_.restart_interval == 0) return;
    // left_ counts the MCUs still to go in the current interval, so it reaches 0 only after a
    // whole interval has been coded.
    if (left_ == 0) {
      // Pads the scan data to a byte boundary before the marker is written.
      bits_.flush();
      out_.push_back(0xFF);
      out_.push_back(static_cast<uint8_t>(0xD0 + next_restart_));
      // RST markers cycle from D0 to D7, and D0 follows D7.
      next_restart_ = (next_restart_ + 1) & 7;
      left_ = options_.restart_interval;
      for (Plane* p : planes) {
        p->fresh = true;
        // In an interleaved scan this is the MCU row times the plane's v. In a per-component scan
        // each sample is one MCU and v stays 1, so it is the sample row itself.
        p->reset_row = mcu_row * p->v;
      }
    }
    --left_;
  }

  void finish() { bits_.flush(); }
  void start() { left_ = options_.restart_interval; }

 private:
  std::vector<uint8_t>& out_;
  BitWriter bits_;
  const LosslessOptions& options_;
  std::array<Code, 17> codes_;
  // The initial prediction, 2^(precision - point transform - 1): precision 8 with point transform
  // 2 gives 1 << 5 = 32.
  int initial_;
  int left_ = 0;
  int next_restart_ = 0;
};

}  // namespace

// Rounds up: image width 5 with h 1 and a largest h of 2 gives 3. h_max starts at 1, so an image
// with no components divides by 1.
int component_width(const LosslessImage& image, const LosslessComponent& component) {
  int h_max = 1;
  for (const auto& c : image.components) h_max = std::max(h_max, c.h);
  return (image.width * component.h + h_max - 1) / h_max;
}

int component_height(const LosslessImage& image, const LosslessComponent& component) {
  int v_max = 1;
  for (const auto& c : image.components) v_max = std::max(v_max, c.v);
  return (image.height * component.v + v_max - 1) / v_max;
}

std::vector<uint8_t> encode_lossless_jpeg(const LosslessImage& image, const LosslessOptions& options) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  if (!options.comment.empty()) segment(out, 0xFE, {options.comment.begin(), options.comment.end()});
  std::vector<uint8_t> frame = {static_cast<uint8_t>(image.precision)};
  put16(frame, image.height);
  put16(frame, image.width);
  frame.push_back(static_cast<uint8_t>(image.components.size()));
  int h_max = 1, v_max = 1;
  for (const auto& c : image.components) {
    frame.push_back(static_cast<uint8_t>(c.id));
    // H goes in the high nibble and V in the low nibble; the quantisation table selector that
    // follows is written as 0.
    frame.push_back(static_cast<uint8_t>(c.h << 4 | c.v));
    frame.push_back(0);
    h_max = std::max(h_max, c.h);
    v_max = std::max(v_max, c.v);
  }
  segment(out, options.frame_marker, frame);
  // The table class goes in the high nibble, 1 (AC) when nist_table_class is set and 0 otherwise;
  // the table id is 0 either way, matching the selectors in each scan header.
  std::vector<uint8_t> table = {static_cast<uint8_t>(options.nist_table_class ? 0x10 : 0x00)};
  table.insert(table.end(), kCounts.begin(), kCounts.end());
  table.insert(table.end(), kValues.begin(), kValues.end());
  segment(out, 0xC4, table);
  if (options.restart_interval != 0) {
    std::vector<uint8_t> dri;
    put16(dri, options.restart_interval);
    segment(out, 0xDD, dri);
  }

  const auto scan_header = [&](const std::vector<const LosslessComponent*>& components) {
    std::vector<uint8_t> body = {static_cast<uint8_t>(components.size())};
    for (const LosslessComponent* c : components) {
      body.push_back(static_cast<uint8_t>(c->id));
      body.push_back(0x00);
    }
    // Ss carries the predictor, Se is 0, and the low nibble of the Ah/Al byte carries the point
    // transform.
    body.push_back(static_cast<uint8_t>(options.predictor));
    body.push_back(0);
    body.push_back(static_cast<uint8_t>(options.point_transform));
    segment(out, 0xDA, body);
  };

  if (options.interleaved) {
    std::vector<const LosslessComponent*> all;
    for (const auto& c : image.components) all.push_back(&c);
    scan_header(all);
    // MCU counts across and down, rounded up: width 5 with h_max 2 gives 3. Each plane is padded
    // to across*h x down*v, so every MCU is whole.
    const int across = (image.width + h_max - 1) / h_max, down = (image.height + v_max - 1) / v_max;
    std::vector<Plane> planes;
    for (const auto& c : image.components) {
      planes.push_back(plane_of(image, c, across * c.h, down * c.v, options.point_transform));
      planes.back().h = c.h;
      planes.back().v = c.v;
    }
    std::vector<Plane*> pointers;
    // The pointers are taken only after `planes` is fully built, so no later push_back can move
    // what they point at.
    for (Plane& p : planes) pointers.push_back(&p);
    ScanWriter writer(out, image, options);
    writer.start();
    // Within each MCU, every component's h x v block is coded row by row, in frame order.
    for (int my = 0; my < down; ++my)
      for (int mx = 0; mx < across; ++mx) {
        writer.before_mcu(pointers, my);
        for (Plane& p : planes)
          for (int v = 0; v < p.v; ++v)
            for (int h = 0; h < p.h; ++h) writer.code_sample(p, mx * p.h + h, my * p.v + v);
      }
    writer.finish();
  } else {
    // Each component gets its own scan and its own writer, so restart numbering starts again at D0
    // and each scan opens with the initial prediction.
    for (const auto& c : image.components) {
      scan_header({&c});
      Plane plane = plane_of(image, c, component_width(image, c), component_height(image, c), options.point_transform);
      std::vector<Plane*> pointers = {&plane};
      ScanWriter writer(out, image, options);
      writer.start();
      for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) {
          // Here each sample is one MCU, so the restart interval counts samples and the row passed
          // in is y.
          writer.before_mcu(pointers, y);
          writer.code_sample(plane, x, y);
        }
      writer.finish();
    }
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

// Channel k takes bytes k, k+channels and so on. The components get ids 1 to channels, precision 8
// and sampling factors 1.
LosslessImage lossless_image_of(const std::vector<uint8_t>& pixels, int width, int height, int channels) {
  LosslessImage image{width, height, 8, {}};
  for (int k = 0; k < channels; ++k) {
    LosslessComponent c;
    c.id = k + 1;
    for (size_t i = k; i < pixels.size(); i += channels) c.samples.push_back(pixels[i]);
    image.components.push_back(std::move(c));
  }
  return image;
}

PnmImage read_pnm_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, top = 0;
  // An unreadable header, another magic number, or a maximum value other than 255 returns an empty
  // image.
  if (!(in >> magic >> width >> height >> top) || (magic != "P5" && magic != "P6") || top != 255) return {};
  in.get();  // the one blank after the header
  PnmImage image{width, height, magic == "P5" ? 1 : 3, {}};
  image.pixels.assign(std::istreambuf_iterator<char>(in), {});
  // The rest of the file must hold exactly width*height*channels bytes; extra trailing bytes are
  // also rejected.
  if (image.pixels.size() != static_cast<size_t>(width) * height * image.channels) return {};
  return image;
}

}  // namespace plavex::test
