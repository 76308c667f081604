// The lossless process: each sample is a prediction from its decoded
// neighbours (left a, above b, above left c) plus a Huffman-coded
// difference, modulo 2^16.
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "codec/jpegl/colour.h"
#include "codec/jpegl/entropy.h"
#include "codec/jpegl/jpegl.h"
#include "codec/wsq/wsq.h"
#include "platform/image_limits.h"
#include "platform/jpeg_reader.h"

namespace plavex::jpegl {

namespace {

constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDht = 0xC4, kDri = 0xDD, kSof3 = 0xC3,
                       kCom = 0xFE, kApp14 = 0xEE, kRst0 = 0xD0;

// SOF0 to SOF15 but DHT, JPG and DAC, which share the range.
bool is_frame_marker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != kDht && m != 0xC8 && m != 0xCC; }
bool stands_alone(std::uint8_t m) { return m == kSoi || m == kEoi || m == 0x01 || (m >= kRst0 && m <= kRst0 + 7); }

std::uint32_t be16(std::span<const std::uint8_t> p, std::size_t at) { return std::uint32_t{p[at]} << 8 | p[at + 1]; }

// The stream's segments in order: each marker with the payload of its
// segment (empty for markers that stand alone).
class segment_walker {
 public:
  explicit segment_walker(std::span<const std::uint8_t> data) : data_(data) {}

  bool starts_with_soi() const { return data_.size() >= 2 && data_[0] == 0xFF && data_[1] == kSoi; }

  // False at the end of the data, at bytes that are no marker, or at a
  // segment that runs past the end.
  bool next(std::uint8_t& marker, std::span<const std::uint8_t>& payload) {
    if (pos_ >= data_.size() || data_[pos_] != 0xFF) return false;
    while (pos_ < data_.size() && data_[pos_] == 0xFF) ++pos_;  // fill bytes
    if (pos_ >= data_.size() || data_[pos_] == 0x00) return false;
    marker = data_[pos_++];
    payload = {};
    if (stands_alone(marker)) return true;
    if (data_.size() - pos_ < 2) return false;
    const std::size_t length = be16(data_, pos_);
    if (length < 2 || length > data_.size() - pos_) return false;
    payload = data_.subspan(pos_ + 2, length - 2);
    pos_ += length;
    return true;
  }

  std::size_t position() const { return pos_; }
  void resume_at(std::size_t pos) { pos_ = pos; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 2;
};

// The first frame marker and its payload.
bool find_frame(std::span<const std::uint8_t> data, std::uint8_t& marker, std::span<const std::uint8_t>& payload) {
  segment_walker walker(data);
  if (!walker.starts_with_soi()) return false;
  while (walker.next(marker, payload)) {
    if (is_frame_marker(marker)) return true;
    if (marker == kEoi || marker == kSos) return false;
  }
  return false;
}

// A SOF3 header this decoder takes: 2 to 16 bits, a known height (no DNL),
// 1 to 4 components of distinct ids and sampling factors 1 to 4.
bool parse_lossless_frame(std::span<const std::uint8_t> p, frame_header& frame) {
  if (p.size() < 6) return false;
  frame.lossless = true;
  frame.precision = p[0];
  frame.height = static_cast<int>(be16(p, 1));
  frame.width = static_cast<int>(be16(p, 3));
  frame.component_count = p[5];
  if (frame.precision < 2 || frame.precision > 16 || frame.width == 0 || frame.height == 0 ||
      frame.component_count < 1 || frame.component_count > 4 ||
      p.size() != 6 + 3 * static_cast<std::size_t>(frame.component_count))
    return false;
  for (int i = 0; i < frame.component_count; ++i) {
    auto& c = frame.components[i];
    c.id = p[6 + 3 * i];
    c.h = p[7 + 3 * i] >> 4;
    c.v = p[7 + 3 * i] & 0x0F;
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
    for (int j = 0; j < i; ++j)
      if (frame.components[j].id == c.id) return false;
  }
  return true;
}

int ceil_div(std::int64_t a, std::int64_t b) { return static_cast<int>((a + b - 1) / b); }

// Where a component's samples live: a plane laid out for an interleaved
// scan (whole MCUs), which also holds the component's own size.
struct plane_geometry {
  int width = 0, height = 0;     // the component's samples
  int stride = 0, rows = 0;      // the plane's
};

struct frame_geometry {
  int h_max = 1, v_max = 1;
  int mcus_across = 0, mcus_down = 0;  // of an interleaved scan
  plane_geometry planes[4];
};

frame_geometry geometry_of(const frame_header& frame) {
  frame_geometry g;
  for (int i = 0; i < frame.component_count; ++i) {
    g.h_max = std::max(g.h_max, frame.components[i].h);
    g.v_max = std::max(g.v_max, frame.components[i].v);
  }
  g.mcus_across = ceil_div(frame.width, g.h_max);
  g.mcus_down = ceil_div(frame.height, g.v_max);
  for (int i = 0; i < frame.component_count; ++i) {
    const auto& c = frame.components[i];
    g.planes[i] = {ceil_div(std::int64_t{frame.width} * c.h, g.h_max), ceil_div(std::int64_t{frame.height} * c.v, g.v_max),
                   g.mcus_across * c.h, g.mcus_down * c.v};
  }
  return g;
}

// Bytes a pixel of the decoded image: 0 for a component count without a
// colour model.
int channels_of(const frame_header& frame) {
  switch (frame.component_count) {
    case 1:
      return 1;
    case 3:
    case 4:
      return 3;
    default:
      return 0;
  }
}

std::uint64_t peak_of(const frame_header& frame) {
  if (!within_image_limit(frame.width, frame.height) || channels_of(frame) == 0) return 0;
  const frame_geometry g = geometry_of(frame);
  std::uint64_t bytes = std::uint64_t(frame.width) * std::uint64_t(frame.height) * std::uint64_t(channels_of(frame));
  for (int i = 0; i < frame.component_count; ++i)
    bytes += 2 * std::uint64_t(g.planes[i].stride) * std::uint64_t(g.planes[i].rows);
  return bytes;
}

// Predictors 1 to 7, and 8 and 9: 5 and 6 as NIST's coder computes them,
// halving each neighbour apart (a + b/2 - c/2), whose streams decode
// sample for sample only so.
constexpr int kPredictorCount = 9;

template <int kPredictor>
int predict(int a, int b, int c) {
  if constexpr (kPredictor == 1) return a;
  if constexpr (kPredictor == 2) return b;
  if constexpr (kPredictor == 3) return c;
  if constexpr (kPredictor == 4) return a + b - c;
  if constexpr (kPredictor == 5) return a + ((b - c) >> 1);
  if constexpr (kPredictor == 6) return b + ((a - c) >> 1);
  if constexpr (kPredictor == 7) return (a + b) >> 1;
  if constexpr (kPredictor == 8) return a + (b >> 1) - (c >> 1);
  if constexpr (kPredictor == 9) return b + (a >> 1) - (c >> 1);
  return 0;
}

int predict(int predictor, int a, int b, int c) {
  switch (predictor) {
    case 1: return predict<1>(a, b, c);
    case 2: return predict<2>(a, b, c);
    case 3: return predict<3>(a, b, c);
    case 4: return predict<4>(a, b, c);
    case 5: return predict<5>(a, b, c);
    case 6: return predict<6>(a, b, c);
    case 7: return predict<7>(a, b, c);
    case 8: return predict<8>(a, b, c);
    default: return predict<9>(a, b, c);
  }
}

// One component of a scan as it is decoded.
struct scan_component {
  int index = 0;                      // in the frame
  const huffman_table* table = nullptr;
  int h = 1, v = 1;                   // samples of an MCU
  std::uint16_t* plane = nullptr;
  int stride = 0;
  int reset_row = 0;                  // the first line of the restart interval
  bool fresh = true;                  // the next sample starts an interval
};

struct scan_parameters {
  int predictor = 1;
  std::uint32_t mask = 0;     // the samples' bits after the point transform
  std::uint32_t initial = 0;  // the prediction of an interval's first sample
};

class stream_decoder {
 public:
  explicit stream_decoder(std::span<const std::uint8_t> data) : data_(data), walker_(data) {}

  bool run(decoded_image& out);

 private:
  bool take_frame(std::span<const std::uint8_t> p);
  bool take_tables(std::span<const std::uint8_t> p);
  bool take_restart_interval(std::span<const std::uint8_t> p);
  void take_comment(std::span<const std::uint8_t> p);
  bool nistcom_says_ycbcr() const;
  bool decode_scan(std::span<const std::uint8_t> p);
  bool decode_single(scan_component& s, const scan_parameters& q, bit_reader& in);
  bool decode_interleaved(std::span<scan_component> scan, const scan_parameters& q, bit_reader& in);
  bool restart(bit_reader& in);
  bool make_pixels(decoded_image& out) const;

  std::span<const std::uint8_t> data_;
  segment_walker walker_;
  bool have_frame_ = false;
  frame_header frame_;
  frame_geometry geometry_;
  std::array<huffman_table, 4> tables_;
  std::array<bool, 4> table_defined_{};
  // The table came in the AC class, as only NIST's encoder writes it.
  std::array<bool, 4> table_from_nist_coder_{};
  int restart_interval_ = 0;
  int next_restart_ = 0;
  std::string_view nistcom_;
  bool adobe_ = false;
  std::array<std::unique_ptr<std::uint16_t[]>, 4> planes_;
  std::array<int, 4> point_transform_{};
};

bool stream_decoder::run(decoded_image& out) {
  if (!walker_.starts_with_soi()) return false;
  std::uint8_t marker = 0;
  std::span<const std::uint8_t> p;
  while (walker_.next(marker, p) && marker != kEoi) {
    bool ok = true;
    if (is_frame_marker(marker))
      ok = marker == kSof3 && !have_frame_ && take_frame(p);
    else if (marker == kDht)
      ok = take_tables(p);
    else if (marker == kDri)
      ok = take_restart_interval(p);
    else if (marker == kCom)
      take_comment(p);
    else if (marker == kApp14)
      adobe_ = adobe_ || std::string_view(reinterpret_cast<const char*>(p.data()), p.size()).starts_with("Adobe");
    else if (marker == kSos)
      ok = have_frame_ && decode_scan(p);
    // APPn, DQT, DNL and the rest are read past.
    if (!ok) return false;
  }
  // Every component decoded; the EOI marker itself may be missing.
  for (int i = 0; i < frame_.component_count; ++i)
    if (!planes_[i]) return false;
  return have_frame_ && make_pixels(out);
}

bool stream_decoder::take_frame(std::span<const std::uint8_t> p) {
  if (!parse_lossless_frame(p, frame_) || peak_of(frame_) == 0) return false;
  geometry_ = geometry_of(frame_);
  have_frame_ = true;
  return true;
}

// One DHT segment holds any number of tables. Lossless scans have one kind
// of table; NIST's encoder writes it in the AC class, where no other does,
// so both classes define the table of their id, and the class tells whose
// arithmetic predictors 5 and 6 follow.
bool stream_decoder::take_tables(std::span<const std::uint8_t> p) {
  std::size_t at = 0;
  while (at < p.size()) {
    if (p.size() - at < 17) return false;
    const int table_class = p[at] >> 4, id = p[at] & 0x0F;
    if (table_class > 1 || id > 3) return false;
    const auto counts = p.subspan(at + 1).first<16>();
    std::size_t count = 0;
    for (const std::uint8_t n : counts) count += n;
    if (p.size() - at - 17 < count) return false;
    const auto values = p.subspan(at + 17, count);
    if (!tables_[id].build(counts, values)) return false;
    table_defined_[id] = true;
    table_from_nist_coder_[id] = table_class == 1;
    at += 17 + count;
  }
  return true;
}

// MCUs between restart markers, 0 for none; it holds for the scans after it.
bool stream_decoder::take_restart_interval(std::span<const std::uint8_t> p) {
  if (p.size() != 2) return false;
  restart_interval_ = static_cast<int>(be16(p, 0));
  return true;
}

// The first NISTCOM, read once the image needs its colour space.
void stream_decoder::take_comment(std::span<const std::uint8_t> p) {
  const std::string_view text(reinterpret_cast<const char*>(p.data()), p.size());
  if (nistcom_.empty() && wsq::is_nistcom(text)) nistcom_ = text;
}

// Three components are YCbCr only where the NISTCOM says so.
bool stream_decoder::nistcom_says_ycbcr() const {
  wsq::nistcom_list entries;
  if (nistcom_.empty() || !wsq::parse_nistcom(nistcom_, entries)) return false;
  const wsq::nistcom_entry* colours = wsq::find_nistcom_entry(entries, "COLORSPACE");
  return colours != nullptr && colours->value == "YCbCr";
}

bool stream_decoder::decode_scan(std::span<const std::uint8_t> p) {
  if (p.empty()) return false;
  const int count = p[0];
  if (count < 1 || count > 4 || p.size() != 4 + 2 * static_cast<std::size_t>(count)) return false;
  std::array<scan_component, 4> scan;
  for (int k = 0; k < count; ++k) {
    const int id = p[1 + 2 * k], table = p[2 + 2 * k] >> 4;
    int index = 0;
    while (index < frame_.component_count && frame_.components[index].id != id) ++index;
    if (index == frame_.component_count || planes_[index] || table > 3 || !table_defined_[table]) return false;
    for (int j = 0; j < k; ++j)
      if (scan[j].index == index) return false;
    const plane_geometry& g = geometry_.planes[index];
    scan[k].index = index;
    scan[k].table = &tables_[table];
    scan[k].stride = g.stride;
    if (count > 1) {
      scan[k].h = frame_.components[index].h;
      scan[k].v = frame_.components[index].v;
    }
  }
  scan_parameters q;
  q.predictor = p[1 + 2 * count];
  const int point_transform = p[3 + 2 * count] & 0x0F;
  if (q.predictor < 1 || q.predictor > 7 || point_transform >= frame_.precision) return false;
  if ((q.predictor == 5 || q.predictor == 6) && table_from_nist_coder_[p[2] >> 4]) q.predictor += 3;
  const int bits = frame_.precision - point_transform;
  q.mask = (std::uint32_t{1} << bits) - 1;
  q.initial = std::uint32_t{1} << (bits - 1);

  // Every sample takes a bit at least: data too short for the scan is
  // refused before its planes are allocated.
  std::uint64_t samples = 0;
  for (int k = 0; k < count; ++k) {
    const plane_geometry& g = geometry_.planes[scan[k].index];
    samples += count == 1 ? std::uint64_t(g.width) * std::uint64_t(g.height) : std::uint64_t(g.stride) * std::uint64_t(g.rows);
  }
  if (samples > 8 * std::uint64_t(data_.size() - walker_.position())) return false;

  // The planes are allocated for the scan and written whole by it.
  std::array<std::unique_ptr<std::uint16_t[]>, 4> planes;
  for (int k = 0; k < count; ++k) {
    const plane_geometry& g = geometry_.planes[scan[k].index];
    planes[k] = std::make_unique_for_overwrite<std::uint16_t[]>(std::size_t(g.stride) * std::size_t(g.rows));
    scan[k].plane = planes[k].get();
  }
  bit_reader in(data_, walker_.position());
  next_restart_ = 0;
  const bool decoded = count == 1 ? decode_single(scan[0], q, in) : decode_interleaved({scan.data(), std::size_t(count)}, q, in);
  if (!decoded) return false;
  for (int k = 0; k < count; ++k) {
    planes_[scan[k].index] = std::move(planes[k]);
    point_transform_[scan[k].index] = point_transform;
  }
  walker_.resume_at(in.marker_position());
  return true;
}

// Ends a restart interval: the RSTn marker due next must follow.
bool stream_decoder::restart(bit_reader& in) {
  std::size_t at = in.marker_position();
  while (at + 1 < data_.size() && data_[at + 1] == 0xFF) ++at;
  if (at + 1 >= data_.size() || data_[at + 1] != kRst0 + next_restart_) return false;
  in.restart_after(at + 2);
  next_restart_ = (next_restart_ + 1) & 7;
  return true;
}

// The samples x0 .. x1 - 1 of one line of a component whose scan holds it
// alone, the predictor chosen once for the run.
template <int kPredictor>
void decode_run(std::uint16_t* row, const std::uint16_t* above, int x, int end, std::uint32_t mask,
                const huffman_table& table, bit_reader& in, bool& bad) {
  for (; x < end; ++x) {
    in.fill();
    const std::uint32_t difference = table.decode(in, bad);
    int prediction = row[x - 1];  // the first line has no line above
    if constexpr (kPredictor != 1) prediction = predict<kPredictor>(prediction, above[x], above[x - 1]);
    row[x] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(prediction) + difference) & mask);
  }
}

using run_decoder = void (*)(std::uint16_t*, const std::uint16_t*, int, int, std::uint32_t, const huffman_table&,
                             bit_reader&, bool&);
constexpr run_decoder kRunDecoders[kPredictorCount] = {decode_run<1>, decode_run<2>, decode_run<3>,
                                                       decode_run<4>, decode_run<5>, decode_run<6>,
                                                       decode_run<7>, decode_run<8>, decode_run<9>};

bool stream_decoder::decode_single(scan_component& s, const scan_parameters& q, bit_reader& in) {
  const plane_geometry& g = geometry_.planes[s.index];
  const run_decoder selected = kRunDecoders[q.predictor - 1];
  const huffman_table& table = *s.table;
  bool bad = false;
  std::int64_t left = restart_interval_;  // samples before the next restart
  for (int y = 0; y < g.height; ++y) {
    std::uint16_t* row = s.plane + std::size_t(y) * std::size_t(s.stride);
    const std::uint16_t* above = y > 0 ? row - s.stride : row;
    for (int x = 0; x < g.width;) {
      if (restart_interval_ != 0 && left == 0) {
        if (!restart(in)) return false;
        left = restart_interval_;
        s.reset_row = y;
        s.fresh = true;
      }
      const int end = restart_interval_ != 0 ? static_cast<int>(std::min<std::int64_t>(g.width, x + left)) : g.width;
      if (restart_interval_ != 0) left -= end - x;
      if (s.fresh) {
        in.fill();
        row[x] = static_cast<std::uint16_t>((q.initial + table.decode(in, bad)) & q.mask);
        ++x;
        s.fresh = false;
      }
      if (y == s.reset_row) {
        decode_run<1>(row, above, x, end, q.mask, table, in, bad);  // the left neighbour only
      } else {
        if (x == 0) {
          in.fill();
          row[0] = static_cast<std::uint16_t>((above[0] + table.decode(in, bad)) & q.mask);
          ++x;
        }
        selected(row, above, x, end, q.mask, table, in, bad);
      }
      x = end;
    }
    if (bad || in.overrun()) return false;
  }
  return true;
}

bool stream_decoder::decode_interleaved(std::span<scan_component> scan, const scan_parameters& q, bit_reader& in) {
  bool bad = false;
  std::int64_t left = restart_interval_;  // MCUs before the next restart
  for (int my = 0; my < geometry_.mcus_down; ++my) {
    for (int mx = 0; mx < geometry_.mcus_across; ++mx) {
      if (restart_interval_ != 0 && left-- == 0) {
        if (!restart(in)) return false;
        left = restart_interval_ - 1;
        for (scan_component& s : scan) {
          s.reset_row = my * s.v;
          s.fresh = true;
        }
      }
      for (scan_component& s : scan) {
        for (int v = 0; v < s.v; ++v) {
          const int y = my * s.v + v;
          std::uint16_t* row = s.plane + std::size_t(y) * std::size_t(s.stride);
          const std::uint16_t* above = y > 0 ? row - s.stride : row;
          for (int h = 0; h < s.h; ++h) {
            const int x = mx * s.h + h;
            in.fill();
            const std::uint32_t difference = s.table->decode(in, bad);
            std::uint32_t prediction;
            if (s.fresh || (y == s.reset_row && x == 0))
              prediction = q.initial;
            else if (y == s.reset_row)
              prediction = row[x - 1];
            else if (x == 0)
              prediction = above[0];
            else
              prediction = static_cast<std::uint32_t>(predict(q.predictor, row[x - 1], above[x], above[x - 1]));
            s.fresh = false;
            row[x] = static_cast<std::uint16_t>((prediction + difference) & q.mask);
          }
        }
      }
    }
    if (bad || in.overrun()) return false;
  }
  return true;
}

// The components' samples as 8-bit levels at the image's size, each
// sample repeated over the pixels its sampling factors give it.
bool stream_decoder::make_pixels(decoded_image& out) const {
  const int channels = channels_of(frame_);
  const int width = frame_.width, height = frame_.height;
  std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * std::size_t(channels));
  const int count = frame_.component_count;
  std::vector<std::uint8_t> levels[4];
  std::vector<int> columns[4];  // the plane column of each image column
  for (int i = 0; i < count; ++i) {
    const int bits = frame_.precision - point_transform_[i];
    levels[i].resize(std::size_t{1} << bits);
    for (std::uint32_t v = 0; v < levels[i].size(); ++v)
      levels[i][v] = to_8_bits(v << point_transform_[i], frame_.precision);
    columns[i].resize(std::size_t(width));
    for (int x = 0; x < width; ++x)
      columns[i][x] = static_cast<int>(std::int64_t{x} * frame_.components[i].h / geometry_.h_max);
  }
  std::vector<std::uint8_t> cmyk(count == 4 ? std::size_t(width) * 4 : 0);
  const bool ycbcr = count == 3 && nistcom_says_ycbcr();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* target = count == 4 ? cmyk.data() : pixels.data() + std::size_t(y) * std::size_t(width) * channels;
    for (int i = 0; i < count; ++i) {
      const int plane_row = static_cast<int>(std::int64_t{y} * frame_.components[i].v / geometry_.v_max);
      const std::uint16_t* row = planes_[i].get() + std::size_t(plane_row) * std::size_t(geometry_.planes[i].stride);
      const std::uint8_t* level = levels[i].data();
      const int* column = columns[i].data();
      for (int x = 0; x < width; ++x) target[std::size_t(x) * count + i] = level[row[column[x]]];
    }
    std::uint8_t* rgb = pixels.data() + std::size_t(y) * std::size_t(width) * channels;
    if (count == 4) cmyk_to_rgb(cmyk.data(), rgb, std::size_t(width), adobe_);
    if (ycbcr) ycbcr_to_rgb(rgb, std::size_t(width));
  }
  out.pixels = std::move(pixels);
  out.width = width;
  out.height = height;
  out.channels = channels;
  return true;
}

}  // namespace

std::optional<frame_header> read_frame_header(std::span<const std::uint8_t> data) {
  std::uint8_t marker = 0;
  std::span<const std::uint8_t> payload;
  if (!find_frame(data, marker, payload)) return std::nullopt;
  frame_header frame;
  if (marker == kSof3) {
    if (!parse_lossless_frame(payload, frame)) return std::nullopt;
    return frame;
  }
  if (payload.size() < 6) return std::nullopt;
  frame.precision = payload[0];
  frame.height = static_cast<int>(be16(payload, 1));
  frame.width = static_cast<int>(be16(payload, 3));
  frame.component_count = payload[5];
  return frame;
}

bool is_lossless_jpeg(std::span<const std::uint8_t> data) {
  std::uint8_t marker = 0;
  std::span<const std::uint8_t> payload;
  return find_frame(data, marker, payload) && marker == kSof3;
}

std::uint64_t decode_peak(std::span<const std::uint8_t> data) {
  const std::optional<frame_header> frame = read_frame_header(data);
  return frame && frame->lossless ? peak_of(*frame) : 0;
}

bool decode(std::span<const std::uint8_t> data, decoded_image& out) {
  stream_decoder decoder(data);
  decoded_image image;
  if (!decoder.run(image)) return false;
  out = std::move(image);
  return true;
}

}  // namespace plavex::jpegl
