// Huffman tables: table-driven decoding of coded blocks, and the encoder's
// table construction (JPEG's procedure, with its tie-breaking and the
// reserved symbol that keeps the all-ones code free).
#include <algorithm>
#include <climits>

#include "codec/wsq/wsq_internal.h"

namespace plavex::wsq {

// Builds canonical decoding tables. Codes of length l start at the previous length's next code
// shifted left by one. A code no longer than lookup_bits fills 2^(k - l) consecutive lookup
// entries with symbol | (length << 8); since l ≥ 1, an entry is never 0, so 0 marks a longer code.
bool build_huffman_decoder(const huffman_table& table, huffman_decoder& out) {
  constexpr int k = huffman_decoder::lookup_bits;
  std::size_t count = 0;
  for (int l = 1; l <= 16; ++l) count += table.bits[std::size_t(l)];
  // The per-length counts must match the symbol list exactly, with at most 256 symbols.
  if (count != table.values.size() || count > 256) return false;
  out.values = table.values;
  out.lookup.assign(std::size_t(1) << k, 0);
  std::int32_t code = 0, index = 0;
  for (int l = 1; l <= 16; ++l) {
    const int n = table.bits[std::size_t(l)];
    if (n == 0) {
      // With maxcode -1, no peeked value can match a length that has no codes.
      out.maxcode[std::size_t(l)] = -1;
    } else {
      out.valptr[std::size_t(l)] = index;
      out.mincode[std::size_t(l)] = code;
      if (code + n > (std::int32_t{1} << l)) return false;  // more codes than the length allows
      for (int c = code; c < code + n && l <= k; ++c) {
        const std::uint16_t entry = std::uint16_t(out.values[std::size_t(index + c - code)] | (l << 8));
        const std::size_t first = std::size_t(c) << (k - l), last = std::size_t(c + 1) << (k - l);
        std::fill(out.lookup.begin() + std::ptrdiff_t(first), out.lookup.begin() + std::ptrdiff_t(last), entry);
      }
      code += n, index += n;
      out.maxcode[std::size_t(l)] = code - 1;
    }
    // Canonical step: the first code of the next length is the current next code with a 0
    // appended.
    code <<= 1;
  }
  out.defined = true;
  return true;
}

namespace {

// Reads the coded bits of one block, most significant first, dropping the
// 00 stuffed after each FF data byte. A FF followed by anything else is a
// marker: the bits end there.
class bit_reader {
 public:
  bit_reader(std::span<const std::uint8_t> data, std::size_t pos) : data_(data), pos_(pos) {}

  // False when the data ends before a marker does.
  bool refill() {
    // Keeps loading bytes while at least one whole byte still fits in the 64-bit buffer. It stops
    // at a marker without consuming it, so pos_ stays on the marker's FF.
    while (bits_ <= 56 && !at_marker_) {
      if (pos_ >= data_.size()) return false;
      const std::uint8_t b = data_[pos_];
      if (b == 0xFF) {
        // An FF in the last byte cannot be classified, so the data counts as ended.
        if (pos_ + 1 >= data_.size()) return false;
        if (data_[pos_ + 1] != 0x00) {
          at_marker_ = true;
          marker_ = std::uint16_t(0xFF00 | data_[pos_ + 1]);
          break;
        }
        pos_ += 2;
      } else {
        pos_ += 1;
      }
      buffer_ |= std::uint64_t(b) << (56 - bits_);
      bits_ += 8;
    }
    return true;
  }
  // n must be 1 to 32. The bits past the available ones read as zeros.
  std::uint32_t peek(int n) const { return std::uint32_t(buffer_ >> (64 - n)); }
  void skip(int n) {
    buffer_ <<= n;
    bits_ -= n;
  }
  int available() const { return bits_; }
  bool at_marker() const { return at_marker_; }
  std::uint16_t marker() const { return marker_; }
  std::size_t position() const { return pos_; }
  // Drops the padding before a restart marker and continues after it.
  void restart() {
    // Skips the two marker bytes. The bits still buffered are the block's padding and are
    // discarded with it.
    pos_ += 2;
    buffer_ = 0, bits_ = 0, at_marker_ = false;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_;
  std::uint64_t buffer_ = 0;  // unread bits, left-aligned; zeros past the end
  int bits_ = 0;
  bool at_marker_ = false;
  std::uint16_t marker_ = 0;
};

constexpr const char* block_step = "decode_block";

}  // namespace

// Advances to the next row of the current subband, or to the first row of the next subband that is
// coded and nonempty. A negative subband_ means no subband has started yet. Past the last subband,
// at_ and left_ are not updated.
void index_sink::next_row() {
  while (subband_ < subband_count) {
    if (subband_ >= 0 && ++row_ < tree_->subbands[std::size_t(subband_)].h) break;
    row_ = 0;
    do ++subband_;
    while (subband_ < subband_count && (!coded_[std::size_t(subband_)] || tree_->subbands[std::size_t(subband_)].area() == 0));
    if (subband_ < subband_count) break;
  }
  if (subband_ >= subband_count) return;
  const rect& r = tree_->subbands[std::size_t(subband_)];
  at_ = plane_ + std::size_t(r.y + row_) * stride_ + std::size_t(r.x);
  left_ = std::size_t(r.w);
}

// Once every coded subband is full, further zeros are only counted, not stored.
void index_sink::put_zeros(std::size_t n) {
  while (n > 0) {
    if (left_ == 0) next_row();
    if (left_ == 0) {
      count_ += n;
      return;
    }
    const std::size_t m = std::min(n, left_);
    std::fill_n(at_, m, 0.0f);
    at_ += m, left_ -= m, n -= m, count_ += m;
  }
}

// Decodes symbols until a marker other than a restart. Restart markers reset the bit reader and
// decoding continues. On success, pos is left at the terminating marker's FF. `limit` caps the
// total coefficients written to the sink.
int decode_block(std::span<const std::uint8_t> data, std::size_t& pos, const huffman_decoder& table,
                 index_sink& sink, std::size_t limit, bool report_errors) {
  constexpr int k = huffman_decoder::lookup_bits;
  bit_reader in(data, pos);
  auto too_many = [&] {
    return report(report_errors, status_bad_entropy, block_step, "more coefficients than the frame holds");
  };
  for (;;) {
    if (!in.refill())
      return report(report_errors, status_bad_stream, block_step, "data ends inside a coded block");
    int length = 0, symbol = 0;
    // Fast path: one table read resolves any code of up to lookup_bits bits.
    if (const std::uint16_t e = table.lookup[in.peek(k)]; e != 0) {
      length = e >> 8, symbol = e & 0xFF;
    } else {
      // Slow path: compares the peeked l-bit prefix against maxcode for each longer length in
      // turn, as canonical codes allow.
      for (int l = k + 1; l <= 16; ++l) {
        const std::int32_t c = std::int32_t(in.peek(l));
        if (c <= table.maxcode[std::size_t(l)]) {
          length = l;
          symbol = table.values[std::size_t(table.valptr[std::size_t(l)] + c - table.mincode[std::size_t(l)])];
          break;
        }
      }
      // With no match, fewer than 16 bits before a marker are accepted as end padding; anything
      // else is corrupt.
      if (length == 0 && !(in.at_marker() && in.available() < 16))
        return report(report_errors, status_bad_entropy, block_step, "no Huffman code matches");
    }
    // A code that runs into the marker is the 1-bit padding of the last byte.
    if (length == 0 || length > in.available()) {
      const std::uint16_t m = in.marker();
      if (m >= marker_rst0 && m <= marker_rst7) {
        in.restart();
        continue;
      }
      pos = in.position();
      return status_ok;
    }
    in.skip(length);

    std::uint32_t run = 0;
    std::int32_t value = 0;
    int extra = 0;
    bool is_run = false;
    // Symbols 1 to 100 are zero runs and 107 to 254 are values v = symbol - 180. Symbols 0 and 255
    // fall through to the invalid case.
    if (symbol >= 1 && symbol <= 100) {
      run = std::uint32_t(symbol), is_run = true;
    } else if (symbol >= 107 && symbol <= 254) {
      value = symbol - 180;
    } else {
      switch (symbol) {
        case 101: case 102: case 105: extra = 8; break;
        case 103: case 104: case 106: extra = 16; break;
        default: return report(report_errors, status_bad_entropy, block_step, "invalid Huffman symbol");
      }
      if (extra > in.available())
        return report(report_errors, status_bad_entropy, block_step, "marker inside escape bits");
      const std::uint32_t bits = in.peek(extra);
      in.skip(extra);
      switch (symbol) {
        case 101: case 103: value = std::int32_t(bits); break;
        case 102: case 104: value = -std::int32_t(bits); break;
        default: run = bits, is_run = true; break;
      }
    }
    if (is_run) {
      // Written as a subtraction so that run + count cannot overflow; count never exceeds limit
      // because every write is checked first.
      if (run > limit - sink.count()) return too_many();
      sink.put_zeros(run);
    } else {
      if (sink.count() >= limit) return too_many();
      sink.put(float(value));
    }
  }
}

// Merges the two least frequent entries repeatedly. next[] chains the members of each merged group
// so that every member's code size grows by one per merge. Reserved symbol 256 takes part with
// frequency 1, but only symbols below 256 are counted into the per-length totals.
bool build_huffman_table(const std::array<std::uint64_t, 256>& frequencies, huffman_table& out) {
  constexpr int reserved = 256;
  std::array<std::uint64_t, 257> freq{};
  std::copy(frequencies.begin(), frequencies.end(), freq.begin());
  freq[reserved] = 1;
  std::array<int, 257> codesize{};
  std::array<int, 257> next;
  next.fill(-1);
  for (;;) {
    // Smallest non-zero frequency, ties going to the largest symbol.
    int v1 = -1, v2 = -1;
    // `<=` moves v1 to later symbols on equal frequency, so ties go to the largest symbol. v2 is
    // chosen the same way among the others.
    for (int s = 0; s <= reserved; ++s)
      if (freq[std::size_t(s)] > 0 && (v1 < 0 || freq[std::size_t(s)] <= freq[std::size_t(v1)])) v1 = s;
    for (int s = 0; s <= reserved; ++s)
      if (s != v1 && freq[std::size_t(s)] > 0 && (v2 < 0 || freq[std::size_t(s)] <= freq[std::size_t(v2)])) v2 = s;
    // Stops when at most one nonzero frequency remains, that is when all symbols are merged into
    // one tree.
    if (v2 < 0) break;
    freq[std::size_t(v1)] += freq[std::size_t(v2)];
    freq[std::size_t(v2)] = 0;
    ++codesize[std::size_t(v1)];
    // Walks to the end of v1's chain, growing each member's code size, then appends v2's chain,
    // which is grown the same way.
    while (next[std::size_t(v1)] >= 0) {
      v1 = next[std::size_t(v1)];
      ++codesize[std::size_t(v1)];
    }
    next[std::size_t(v1)] = v2;
    ++codesize[std::size_t(v2)];
    while (next[std::size_t(v2)] >= 0) {
      v2 = next[std::size_t(v2)];
      ++codesize[std::size_t(v2)];
    }
  }
  int longest = 0;
  for (int s = 0; s < 256; ++s) longest = std::max(longest, codesize[std::size_t(s)]);
  std::vector<int> bits(std::size_t(std::max(longest, 16) + 1), 0);
  for (int s = 0; s < 256; ++s)
    if (codesize[std::size_t(s)] > 0) ++bits[std::size_t(codesize[std::size_t(s)])];
  if (longest > 16) {
    // Move pairs of over-long codes up, splitting a shorter code for them.
    for (int l = longest; l > 16; --l) {
      while (bits[std::size_t(l)] > 0) {
        int j = l - 2;
        while (j > 0 && bits[std::size_t(j)] == 0) --j;
        // If no shorter code exists to split, the table cannot be built.
        if (j == 0) return false;
        bits[std::size_t(l)] -= 2;
        bits[std::size_t(l - 1)] += 1;
        bits[std::size_t(j + 1)] += 2;
        bits[std::size_t(j)] -= 1;
      }
      bits[std::size_t(l)] = 0;
    }
    int l = 16;
    while (l > 0 && bits[std::size_t(l)] == 0) --l;
    if (l == 0) return false;
    --bits[std::size_t(l)];
  }
  std::size_t total = 0;
  for (int l = 1; l <= 16; ++l) {
    // Each per-length count is stored in one byte.
    if (bits[std::size_t(l)] < 0 || bits[std::size_t(l)] > 255) return false;
    out.bits[std::size_t(l)] = std::uint8_t(bits[std::size_t(l)]);
    total += std::size_t(bits[std::size_t(l)]);
  }
  out.bits[0] = 0;
  out.values.clear();
  // Symbols are listed by code length, and within a length by increasing symbol, which is the
  // order assign_huffman_codes numbers them in.
  for (int l = 1; l <= longest; ++l)
    for (int s = 0; s < 256; ++s)
      if (codesize[std::size_t(s)] == l) out.values.push_back(std::uint8_t(s));
  if (total > out.values.size()) return false;
  out.values.resize(total);
  return true;
}

// Gives codes in canonical order: consecutive within a length, shifted left between lengths.
// Example: lengths 1, 2, 2 give 0, 10, 11, where the last is all ones, so the function returns
// false. Symbols not in the table keep length 0.
bool assign_huffman_codes(const huffman_table& table, std::array<huffman_code, 256>& codes) {
  codes.fill({});
  std::uint32_t code = 0;
  std::size_t index = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < table.bits[std::size_t(l)]; ++i) {
      if (index >= table.values.size()) return false;
      // A code of all ones could be mistaken for the 1-bit padding.
      if (code == (std::uint32_t{1} << l) - 1) return false;
      codes[table.values[index++]] = {std::uint16_t(code), std::uint8_t(l)};
      ++code;
    }
    code <<= 1;
  }
  return true;
}

}  // namespace plavex::wsq
