// Packed rows as fax coding sees them: one bit per pixel, the most
// significant bit first, a set bit black. Coding goes from one changing
// element (the first pixel of a run) to the next, so changes are found a
// 64-bit word at a time and runs are filled a byte at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plavex::fax {

// Eight bytes from `at` as a big-endian word; bytes past `size` are zero.
inline std::uint64_t load_big_endian(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
  std::uint64_t word = 0;
  if (at + 8 <= size) {
    std::memcpy(&word, bytes + at, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  for (std::size_t i = at; i < at + 8; ++i) word = (word << 8) | (i < size ? bytes[i] : 0u);
  return word;
}

struct packed_row {
  const std::uint8_t* bits = nullptr;  // null: a white row (above the first)
  std::size_t bytes = 0;
  std::uint32_t width = 0;

  bool black_at(std::uint32_t x) const { return bits && ((bits[x >> 3] >> (7 - (x & 7))) & 1u); }

  // The first pixel at or after `from` of the colour; width when none.
  std::uint32_t find(std::uint32_t from, bool black) const {
    if (from >= width) return width;
    if (!bits) return black ? width : from;
    // Looking for white is looking for set bits in the inverted row; the
    // zero bytes past the row then read as white, past the width.
    const std::uint64_t flip = black ? 0 : ~std::uint64_t{0};
    std::uint64_t start = from & ~std::uint64_t{7};
    std::uint64_t word = (load_big_endian(bits, bytes, start >> 3) ^ flip) << (from & 7);
    if (word) return static_cast<std::uint32_t>(std::min<std::uint64_t>(from + std::countl_zero(word), width));
    for (start += 64; start < width; start += 64) {
      word = load_big_endian(bits, bytes, start >> 3) ^ flip;
      if (word) return static_cast<std::uint32_t>(std::min<std::uint64_t>(start + std::countl_zero(word), width));
    }
    return width;
  }

  // b1 of two-dimensional coding: the first changing element of this
  // (reference) row right of a0 whose colour is the opposite of a0's. At
  // the start of a row a0 stands on an imaginary white pixel before the
  // first one.
  std::uint32_t b1(std::uint32_t a0, bool at_start, bool a0_black) const {
    if (!bits) return width;
    // Bits set where the pixel has the other colour; b1 is where such a
    // run begins. The word holds pixels a0 to a0 + 56 at least.
    const std::uint64_t flip = a0_black ? ~std::uint64_t{0} : 0;
    const std::uint64_t other = (load_big_endian(bits, bytes, a0 >> 3) ^ flip) << (a0 & 7);
    std::uint64_t begins = other & ~(other >> 1);
    if (!at_start) begins &= ~(std::uint64_t{1} << 63);  // right of a0, not at it
    if (begins) return static_cast<std::uint32_t>(std::min<std::uint64_t>(a0 + std::countl_zero(begins), width));
    // Not in this word: past the run of a0's colour, then past the other's.
    std::uint32_t from = 0;
    if (!at_start) from = black_at(a0) == a0_black ? a0 + 1 : find(a0 + 1, a0_black);
    return find(from, !a0_black);
  }

  // b2: the next changing element after b1.
  std::uint32_t b2(std::uint32_t b1, bool a0_black) const { return find(b1, a0_black); }
};

// Sets pixels from .. to - 1 of a row black.
inline void fill_black(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
  if (from >= to) return;
  std::uint32_t first = from >> 3;
  const std::uint32_t last = (to - 1) >> 3;
  const auto head = static_cast<std::uint8_t>(0xFFu >> (from & 7));
  const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first++] |= head;
  // Most runs are short: a call to memset costs more than they do.
  if (last - first > 16)
    std::memset(row + first, 0xFF, last - first);
  else
    for (; first < last; ++first) row[first] = 0xFF;
  row[last] |= tail;
}

}  // namespace plavex::fax
