// WSQ decoder: markers and tables, entropy-coded blocks, dequantization,
// inverse transform and conversion to 8-bit pixels.
//
// Every length is checked against the data before it is used, sizes are
// computed in 64 bits, and every loop either consumes input or is bounded,
// so hostile streams fail with a status instead of reading out of bounds,
// hanging or allocating without limit.
#include <vector>
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {
namespace {

// Reads big-endian 16-bit values from the whole stream. u16 fails without moving when fewer than 2
// bytes remain.
class byte_reader {
 public:
  explicit byte_reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool u16(std::uint16_t& v) {
    if (remaining() < 2) return false;
    v = std::uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }
  // seek does no checking of its own. segment moves it only by lengths it has already checked
  // against remaining().
  void seek(std::size_t pos) { pos_ = pos; }
  std::span<const std::uint8_t> data() const { return data_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Fields of one segment body whose size has been checked against its
// layout; reading past the body gives zeros.
class field_reader {
 public:
  explicit field_reader(std::span<const std::uint8_t> body) : body_(body) {}
  // Past the body, u8 gives 0 instead of failing, so callers check remaining() or the body size
  // first wherever a short body matters.
  std::uint8_t u8() { return pos_ < body_.size() ? body_[pos_++] : 0; }
  std::uint16_t u16() { return std::uint16_t(u8() << 8 | u8()); }
  std::uint32_t u32() {
    const std::uint32_t hi = u16();
    return hi << 16 | u16();
  }
  std::size_t remaining() const { return body_.size() - pos_; }
  // Takes at most what is left, never going past the body.
  std::span<const std::uint8_t> take(std::size_t n) {
    const auto s = body_.subspan(pos_, std::min(n, remaining()));
    pos_ += s.size();
    return s;
  }

 private:
  std::span<const std::uint8_t> body_;
  std::size_t pos_ = 0;
};

// Holds the values of the last quantization table read. For each subband, reconstruct subtracts c
// from a nonzero bin index, scales by q, and then adds or subtracts half of z.
struct quantization {
  float c = 0.0f;
  std::array<float, subband_count> q{};
  std::array<float, subband_count> z{};
};

class decoder {
 public:
  // options_ is a reference, so the options must outlive the decoder.
  decoder(std::span<const std::uint8_t> data, const decode_options& options) : in_(data), options_(options) {}

  int run(decoded_image& out);

 private:
  // Callers treat any nonzero return as a failure and pass it straight up, so the first error ends
  // the decode.
  int fail(int status, const char* step, const char* detail) {
    return report(options_.report_errors, status, step, detail);
  }
  int read_marker(std::uint16_t& marker, const char* step) {
    if (!in_.u16(marker)) return fail(status_bad_stream, step, "data ends where a marker is expected");
    return status_ok;
  }
  // Reads a segment length, checks that the segment lies in the data and
  // moves past it; `body` holds the bytes after the length field.
  int segment(std::span<const std::uint8_t>& body, const char* step) {
    std::uint16_t length = 0;
    if (!in_.u16(length)) return fail(status_bad_stream, step, "data ends inside a segment length");
    if (length < 2) return fail(status_bad_stream, step, "segment length below 2");
    // The length counts its own two bytes, so a frame header of length 17 has a 15-byte body.
    const std::size_t n = std::size_t(length) - 2;
    if (in_.remaining() < n) return fail(status_bad_stream, step, "segment runs past the data");
    body = in_.data().subspan(in_.position(), n);
    in_.seek(in_.position() + n);
    return status_ok;
  }
  int table_or_comment(std::uint16_t marker);
  int read_transform_table();
  int read_quantization_table();
  int read_huffman_tables();
  int read_comment();
  int read_restart_interval();
  int read_frame_header();
  int resolve_ppi();
  int reconstruct(decoded_image& out);
  // A subband counts as coded when its q is nonzero. Subbands from coded_subband_count on are
  // never coded.
  coded_subbands coded() const {
    coded_subbands coded{};
    for (int k = 0; k < coded_subband_count; ++k) coded[std::size_t(k)] = quant_.q[std::size_t(k)] != 0.0f;
    return coded;
  }
  // The number of bin indices the blocks must supply: the summed areas of the coded subbands.
  std::uint64_t coded_count() const {
    std::uint64_t count = 0;
    for (int k = 0; k < coded_subband_count; ++k)
      if (quant_.q[std::size_t(k)] != 0.0f) count += tree_.subbands[std::size_t(k)].area();
    return count;
  }

  byte_reader in_;
  const decode_options& options_;
  bool have_dtt_ = false, have_dqt_ = false, seen_block_ = false;
  synthesis_bank bank_;
  quantization quant_;
  std::array<huffman_decoder, huffman_table_slots> tables_;
  std::optional<std::string> nistcom_;
  // ppi_ stays -1 unless a NISTCOM comment supplies it.
  int width_ = 0, height_ = 0, encoder_number_ = 0, software_number_ = 0, ppi_ = -1;
  float shift_ = 0.0f, scale_ = 0.0f;
  decomposition tree_;
  // One plane of width x height floats: the bin indices go straight to their
  // places in it, are dequantized there and transformed in place.
  owned_array<float> plane_;
  // The coded pattern in force when the plane was laid out; reconstruct checks it again.
  coded_subbands coded_at_first_block_{};
  index_sink indices_;
};

int decoder::table_or_comment(std::uint16_t marker) {
  switch (marker) {
    case marker_dtt: return read_transform_table();
    case marker_dqt: return read_quantization_table();
    case marker_dht: return read_huffman_tables();
    case marker_com: return read_comment();
    case marker_drt: return read_restart_interval();
    // This also rejects markers that fall inside the accepted range but are none of these five.
    default: return fail(status_bad_stream, "read_table", "unexpected marker");
  }
}

int decoder::read_transform_table() {
  constexpr const char* step = "read_transform_table";
  std::span<const std::uint8_t> body;
  if (int s = segment(body, step)) return s;
  field_reader f(body);
  if (f.remaining() < 2) return fail(status_bad_tables, step, "segment too short");
  const int l0 = f.u8(), l1 = f.u8();
  // Both lengths must lie between 2 and max_filter_length and must share their parity.
  if (l0 < 2 || l1 < 2 || l0 > max_filter_length || l1 > max_filter_length || l0 % 2 != l1 % 2)
    return fail(status_bad_tables, step, "unsupported filter lengths");
  // Each filter stores (length + 1) / 2 taps, so lengths 9 and 7 store 5 and 4.
  const int na = (l0 + 1) / 2, nb = (l1 + 1) / 2;
  // Each tap takes 6 bytes: a sign byte, a scale byte and a 32-bit value. So lengths 9 and 7 need
  // 54 bytes.
  if (f.remaining() != std::size_t(6 * (na + nb))) return fail(status_bad_tables, step, "length does not match the filters");
  std::vector<float> taps(std::size_t(na + nb));
  for (float& tap : taps) {
    const std::uint8_t sign = f.u8(), scale = f.u8();
    tap = read_scaled(f.u32(), scale);
    if (sign != 0) tap = -tap;
  }
  bank_ = make_synthesis_bank(l0, l1, std::span(taps).first(std::size_t(na)),
                              std::span(taps).subspan(std::size_t(na)));
  have_dtt_ = true;
  return status_ok;
}

int decoder::read_quantization_table() {
  constexpr const char* step = "read_quantization_table";
  std::span<const std::uint8_t> body;
  if (int s = segment(body, step)) return s;
  // Rejected before reading, since field_reader would silently turn a short body into zeros.
  if (body.size() != 3 + 6 * subband_count) return fail(status_bad_tables, step, "length is not 389");
  field_reader f(body);
  auto scaled = [&f] {
    const std::uint8_t scale = f.u8();
    return read_scaled(f.u16(), scale);
  };
  // First comes the single c value, then q and z for each subband, each stored as a scale byte and
  // a 16-bit value.
  quant_.c = scaled();
  for (int k = 0; k < subband_count; ++k) {
    quant_.q[std::size_t(k)] = scaled();
    quant_.z[std::size_t(k)] = scaled();
  }
  // A later table replaces every value, and reconstruct rejects one that codes different subbands.
  have_dqt_ = true;
  return status_ok;
}

int decoder::read_huffman_tables() {
  constexpr const char* step = "read_huffman_table";
  std::span<const std::uint8_t> body;
  if (int s = segment(body, step)) return s;
  field_reader f(body);
  // One segment may hold several tables. Each is an id, 16 code counts for lengths 1 to 16, and
  // then its values.
  while (f.remaining() > 0) {
    huffman_table table;
    const std::uint8_t id = f.u8();
    if (id >= huffman_table_slots) return fail(status_bad_tables, step, "table id above 7");
    if (f.remaining() < 16) return fail(status_bad_tables, step, "code counts run past the segment");
    std::size_t count = 0;
    for (int l = 1; l <= 16; ++l) {
      table.bits[std::size_t(l)] = f.u8();
      count += table.bits[std::size_t(l)];
    }
    if (count > 256) return fail(status_bad_tables, step, "more than 256 codes");
    if (f.remaining() < count) return fail(status_bad_tables, step, "values run past the segment");
    const auto values = f.take(count);
    table.values.assign(values.begin(), values.end());
    // A later table with the same id replaces the slot.
    if (!build_huffman_decoder(table, tables_[id]))
      return fail(status_bad_tables, step, "code lengths over-subscribe the code space");
  }
  return status_ok;
}

int decoder::read_comment() {
  std::span<const std::uint8_t> body;
  if (int s = segment(body, "read_comment")) return s;
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  // Only the first NISTCOM before the first block describes the image.
  if (!seen_block_ && !nistcom_ && is_nistcom(text)) nistcom_.emplace(text);
  return status_ok;
}

// Restart markers are recognised wherever they occur in coded data, so the
// interval itself is not needed.
int decoder::read_restart_interval() {
  constexpr const char* step = "read_restart_interval";
  std::span<const std::uint8_t> body;
  if (int s = segment(body, step)) return s;
  if (body.size() != 2) return fail(status_bad_stream, step, "length is not 4");
  return status_ok;
}

int decoder::read_frame_header() {
  constexpr const char* step = "read_frame_header";
  std::span<const std::uint8_t> body;
  if (int s = segment(body, step)) return s;
  if (body.size() != 15) return fail(status_bad_stream, step, "length is not 17");
  field_reader f(body);
  // These are read only to move past them, and the comma operator reads them in order.
  f.u8(), f.u8();  // black and white levels
  // The frame header stores height before width.
  const std::uint16_t y = f.u16(), x = f.u16();
  const std::uint8_t em = f.u8();
  const std::uint16_t m = f.u16();
  const std::uint8_t er = f.u8();
  const std::uint16_t r = f.u16();
  const std::uint8_t p = f.u8();
  const std::uint16_t s = f.u16();
  if (x == 0 || y == 0) return fail(status_bad_frame, step, "image width or height is 0");
  // With 16-bit sides, the 64-bit product is exact. max_pixels bounds the plane that is allocated
  // at the first block.
  if (std::uint64_t(x) * std::uint64_t(y) > options_.max_pixels)
    return fail(status_bad_frame, step, "image larger than the decoder accepts");
  width_ = x, height_ = y;
  shift_ = read_scaled(m, em);
  scale_ = read_scaled(r, er);
  encoder_number_ = p, software_number_ = s;
  return status_ok;
}

int decoder::resolve_ppi() {
  if (!nistcom_) return status_ok;
  const int s = nistcom_ppi(*nistcom_, ppi_);
  // A NISTCOM comment without a PPI entry and one that does not parse fail with different
  // statuses.
  if (s == status_nistcom_no_ppi) return fail(s, "read_ppi", "NISTCOM comment without PPI entry");
  if (s != status_ok) return fail(s, "read_ppi", "NISTCOM comment does not parse");
  return status_ok;
}

int decoder::run(decoded_image& out) {
  std::uint16_t marker = 0;
  if (int s = read_marker(marker, "read_marker")) return s;
  if (marker != marker_soi) return fail(status_bad_stream, "read_marker", "stream does not start with SOI");
  for (;;) {
    if (int s = read_marker(marker, "read_marker")) return s;
    if (marker == marker_sof) break;
    // Before the frame header, only markers in the table-and-comment range are allowed.
    if (marker < marker_dtt || marker > marker_com)
      return fail(status_bad_stream, "read_marker", "unexpected marker before the frame header");
    if (int s = table_or_comment(marker)) return s;
  }
  if (int s = read_frame_header()) return s;
  // Subband rectangles for this size, used both for placing indices and for the inverse transform.
  tree_ = build_decomposition(width_, height_);

  const std::uint64_t pixels = std::uint64_t(width_) * std::uint64_t(height_);
  if (int s = read_marker(marker, "read_marker")) return s;
  for (int blocks = 0;; ) {
    if (marker == marker_eoi) {
      if (blocks == 0) return fail(status_bad_stream, "read_marker", "end of image before any block");
      break;
    }
    if (marker == marker_sob) {
      constexpr const char* step = "read_block_header";
      // PPI is resolved once, at the first block, because comments after that point are ignored.
      if (!seen_block_) {
        if (int s = resolve_ppi()) return s;
        seen_block_ = true;
      }
      std::span<const std::uint8_t> body;
      if (int s = segment(body, step)) return s;
      if (body.size() != 1) return fail(status_bad_stream, step, "length is not 3");
      const std::uint8_t id = body[0];
      if (id >= huffman_table_slots || !tables_[id].defined)
        return fail(status_bad_tables, step, "block uses an undefined Huffman table");
      // The plane is laid out once, by the quantization table in force at the first block, and
      // later blocks fill the same sink.
      if (plane_.empty()) {
        // Where each index goes follows from the subbands the table codes.
        plane_ = owned_array<float>(std::size_t(pixels));
        coded_at_first_block_ = coded();
        indices_ = index_sink(plane_.data(), std::size_t(width_), tree_, coded_at_first_block_);
      }
      // decode_block moves pos past the block's coded data, and the reader then resumes there at
      // the next marker.
      std::size_t pos = in_.position();
      if (int s = decode_block(in_.data(), pos, tables_[id], indices_, std::size_t(pixels), options_.report_errors))
        return s;
      in_.seek(pos);
      ++blocks;
    } else if (marker >= marker_dtt && marker <= marker_com) {
      if (int s = table_or_comment(marker)) return s;
    } else {
      return fail(status_bad_stream, "read_marker", "unexpected marker after the frame header");
    }
    if (int s = read_marker(marker, "read_marker")) return s;
  }
  // Tables may arrive after the frame header, even between blocks, but both must exist by EOI.
  if (!have_dtt_) return fail(status_bad_tables, "reconstruct", "no transform table");
  if (!have_dqt_) return fail(status_bad_tables, "reconstruct", "no quantization table");
  return reconstruct(out);
}

int decoder::reconstruct(decoded_image& out) {
  const decomposition& tree = tree_;
  // Too few or too many indices across all blocks means the stream does not fit the frame.
  if (indices_.count() != coded_count())
    return fail(status_bad_entropy, "reconstruct", "coefficient count does not match the frame");
  // The indices were put where the table before the first block said.
  if (coded() != coded_at_first_block_)
    return fail(status_bad_tables, "reconstruct", "a later quantization table codes other subbands");

  const std::size_t n = std::size_t(width_) * std::size_t(height_);
  // The subbands tile the image: uncoded ones are zero, coded ones are
  // dequantized in place. Bin centres are Q * (p -+ C) in single precision,
  // then the half zero bin is added in double precision and the sum rounded
  // once.
  float* coefficients = plane_.data();
  for (int k = 0; k < subband_count; ++k) {
    const rect& r = tree.subbands[std::size_t(k)];
    // Subbands from coded_subband_count on take q = 0 and so end up zero.
    const float q = k < coded_subband_count ? quant_.q[std::size_t(k)] : 0.0f;
    const double half_zero = double(quant_.z[std::size_t(k)]) / 2.0;
    const float c = quant_.c;
    for (int y = 0; y < r.h; ++y) {
      float* row = coefficients + std::size_t(r.y + y) * std::size_t(width_) + std::size_t(r.x);
      // Uncoded subbands receive no indices, so their area is zeroed here.
      if (q == 0.0f) {
        std::fill_n(row, r.w, 0.0f);
        continue;
      }
      for (int x = 0; x < r.w; ++x) {
        const float p = row[x];
        // For example, with q = 2, c = 0.44, z = 3 and p = 5: 2 * 4.56 = 9.12, plus 1.5 gives
        // 10.62. p = -5 gives -10.62.
        if (p > 0.0f)
          row[x] = float(double(q * (p - c)) + half_zero);
        else if (p < 0.0f)
          row[x] = float(double(q * (p + c)) - half_zero);
        else
          row[x] = 0.0f;
      }
    }
  }

  owned_array<std::uint8_t> pixels(n);
  inverse_transform(tree, bank_, coefficients, width_, height_, pixels.data(), {scale_, shift_},
                    select_kernels(options_.portable_kernels));
  // The float plane is released as soon as the pixels exist.
  plane_ = owned_array<float>();

  out.pixels = std::move(pixels);
  out.width = width_;
  out.height = height_;
  out.depth = 8;
  out.ppi = ppi_;
  // The decoder always marks its output as lossy.
  out.lossy = 1;
  out.encoder_number = encoder_number_;
  out.software_number = software_number_;
  out.nistcom = std::move(nistcom_);
  return status_ok;
}

}  // namespace

int wsq_decode_mem(decoded_image& out, std::span<const std::uint8_t> data, const decode_options& options) {
  try {
    // A stream whose last byte is a lone FF lost the second byte of its EOI
    // (a record one byte shorter than its data, as some writers make them):
    // an FF in coded data is always followed by 00, so only EOI can stand there.
    std::vector<std::uint8_t> completed;
    // Appends the low byte of marker_eoi after the final FF.
    if (!data.empty() && data.back() == 0xFF) {
      completed.reserve(data.size() + 1);
      completed.assign(data.begin(), data.end());
      completed.push_back(std::uint8_t(marker_eoi & 0xFF));
      // data now views completed, which lives until run returns.
      data = completed;
    }
    decoder d(data, options);
    return d.run(out);
  } catch (const std::bad_alloc&) {
    return report(options.report_errors, status_no_memory, "wsq_decode_mem", "out of memory");
  } catch (const std::length_error&) {
    return report(options.report_errors, status_no_memory, "wsq_decode_mem", "out of memory");
  }
}

}  // namespace plavex::wsq
