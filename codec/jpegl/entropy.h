// The entropy-coded data of a scan: a bit reader over its bytes and the
// Huffman tables that turn its codes into sample differences.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace plavex::jpegl {

// Reads the bits of one interval of entropy-coded data, most significant
// first, with the 0x00 stuffed after every 0xFF removed. It stops at the
// first marker (or the end of the data) and reads zeros from there on,
// counting them, so that a decoder never reads outside the data and can tell
// afterwards whether it ran past the end.
class bit_reader {
 public:
  bit_reader(std::span<const std::uint8_t> data, std::size_t start) : data_(data), pos_(start) {}

  // At least 32 bits held.
  void fill() {
    if (held_ < 32) refill();
  }
  // The next `n` bits (1 to 32) without taking them; fill() first.
  std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(bits_ >> (64 - n)); }
  void skip(int n) {
    bits_ <<= n;
    held_ -= n;
  }
  // Some bit taken lay past the end of the interval.
  bool overrun() const { return held_ < padding_; }

  // Leaves the interval: the place of the marker that ends it (the end of
  // the data when none does), skipping bytes the decoder did not read.
  std::size_t marker_position();
  // Starts reading the bytes after the marker at `marker_position()`.
  void restart_after(std::size_t marker_end);

 private:
  void refill();

  std::span<const std::uint8_t> data_;
  std::size_t pos_;          // the next byte not yet in bits_
  std::uint64_t bits_ = 0;   // held_ bits, from the most significant
  int held_ = 0;
  std::int64_t padding_ = 0; // zero bits added past the end, the last of bits_
  bool at_marker_ = false;   // pos_ stands on a marker (or the end)
};

// A Huffman table of the differences' categories (SSSS, 0 to 16), decoded
// through one look-up of the next kLookupBits bits. The entry of a short
// code and its extra bits gives the difference itself; longer codes take
// the slow path, code length by code length.
class huffman_table {
 public:
  // From the 16 counts of codes per length and the values in code order;
  // false for a table whose codes do not fit their lengths or whose values
  // are not categories.
  bool build(std::span<const std::uint8_t, 16> counts, std::span<const std::uint8_t> values);

  // The next difference, modulo 2^16; sets `bad` (and gives 0) for a code
  // the table does not hold. Takes at most 32 bits: fill() first.
  std::uint32_t decode(bit_reader& in, bool& bad) const {
    const std::uint32_t entry = lookup_[in.peek(kLookupBits)];
    if ((entry & 0xFF00) == 0 && (entry & 0xFF) != 0) {
      in.skip(static_cast<int>(entry & 0xFF));
      return entry >> 16;
    }
    return decode_slowly(in, entry, bad);
  }

 private:
  static constexpr int kLookupBits = 10;

  std::uint32_t decode_slowly(bit_reader& in, std::uint32_t entry, bool& bad) const;
  void fill_lookup(std::uint32_t code, int length, std::uint32_t category);

  // The difference that a category (1 to 15) and its extra bits stand for,
  // modulo 2^16: extra bits whose first is 0 give a negative one.
  static std::uint32_t difference(std::uint32_t extra, std::uint32_t category) {
    const std::uint32_t value = extra < (1u << (category - 1)) ? extra - ((1u << category) - 1) : extra;
    return value & 0xFFFF;
  }

  // Bits 0-7: the bits the entry takes (0: a code longer than kLookupBits);
  // bits 8-15: the category when its extra bits are still to read; bits
  // 16-31: the difference when they are not.
  std::array<std::uint32_t, 1u << kLookupBits> lookup_{};
  // Codes of each length, as in the canonical construction: the largest
  // code (-1 when none) and where its values start.
  std::array<std::int32_t, 17> max_code_{};
  std::array<std::int32_t, 17> value_offset_{};
  std::array<std::uint8_t, 256> values_{};
  std::int32_t value_count_ = 0;
};

}  // namespace plavex::jpegl
