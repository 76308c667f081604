// The routines every traditional-encoding parser shares. nextWord and
// getTagInfo read `buffer` at `position_in_buffer` and advance it; every
// field of every record passes through them, so they are inline.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/state.h"

namespace plavex {

// Hexadecimal text to signed decimal text, 32-bit wrap-around ("FFFFFFFF" -> "-1").
std::string HexToDecimalString(std::string_view hex);

namespace tokenizer_detail {
int32_t parse_int32_in_full(std::string_view text, int32_t fallback);
}  // namespace tokenizer_detail

// Decimal text to int32; `fallback` when it is not a whole decimal number
// (an optional sign, then digits, nothing else) or does not fit.
// Nearly every text read is a few digits alone (a tag, a LEN, an IDC): those
// are read in line, without the general conversion.
inline int32_t parse_int32(std::string_view text, int32_t fallback) {
  if (text.empty() || text.size() > 9) return tokenizer_detail::parse_int32_in_full(text, fallback);
  int32_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
    if (digit > 9) return tokenizer_detail::parse_int32_in_full(text, fallback);
    value = value * 10 + static_cast<int32_t>(digit);
  }
  return value;
}

// The value of n big-endian bytes as decimal text (what the binary record
// parsers store for their multi-byte header fields).
std::string big_endian_decimal(const uint8_t* bytes, int count);

namespace tokenizer_detail {

// delimiter_offset past the first bytes of a long value.
int64_t long_delimiter_offset(const char* begin, int64_t limit, char first, char last);

// Eight bytes of a word whose value is `c`, flagged by their top bit: the
// lowest flag is exact (a false one can only follow a true one).
constexpr uint64_t bytes_equal(uint64_t word, unsigned char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & (kOnes << 7);
}

// The first of `first` and `last` in the `limit` bytes at `begin`, or `limit`.
// Most values are short: their first bytes are looked at a word a step, and
// memchr scans the rest of a long one (Type-9 minutiae, long texts) many
// bytes a step.
inline int64_t delimiter_offset(const char* begin, int64_t limit, char first, char last) {
  constexpr int64_t kWordBytes = 8, kWordScan = 64;
  int64_t i = 0;
  for (; i + kWordBytes <= limit && i < kWordScan; i += kWordBytes) {
    uint64_t word;
    std::memcpy(&word, begin + i, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const uint64_t found = bytes_equal(word, static_cast<unsigned char>(first)) |
                           bytes_equal(word, static_cast<unsigned char>(last));
    if (found) return i + std::countr_zero(found) / 8;
  }
  if (i == kWordScan) return i + long_delimiter_offset(begin + i, limit - i, first, last);
  for (; i < limit; ++i)
    if (begin[i] == first || begin[i] == last) return i;
  return limit;
}

}  // namespace tokenizer_detail

// Reads bytes up to (not including) the first or last character of
// `delimiters`, at most `max_length` bytes, never past buffer_length. Sets
// field_start_position to where the token began. The view stays valid until
// `buffer` changes.
inline std::string_view nextWord(std::string_view delimiters, int32_t max_length) {
  auto& s = state();
  auto& t = s.transaction;
  s.field_start_position = t.position_in_buffer;
  if (delimiters.empty() || max_length <= 0 || t.position_in_buffer < 0 || t.position_in_buffer >= t.buffer_length)
    return {};
  const char* begin = reinterpret_cast<const char*>(t.data()) + t.position_in_buffer;
  const int64_t available = static_cast<int64_t>(t.buffer_length) - t.position_in_buffer;
  const int64_t limit = max_length < available ? max_length : available;
  const int64_t n = tokenizer_detail::delimiter_offset(begin, limit, delimiters.front(), delimiters.back());
  t.position_in_buffer += static_cast<int32_t>(n);
  return {begin, static_cast<size_t>(n)};
}

// Reads a tag "T.F:" into tag_record_type and tag_tf (-1 for a part that is
// not a number; both -1 and nothing consumed when fewer than 3 bytes remain).
inline void getTagInfo() {
  // nextWord(".", 2), the full stop, nextWord(":", 10) and the colon, read
  // in place.
  auto& s = state();
  auto& t = s.transaction;
  int64_t position = t.position_in_buffer;
  const int64_t length = t.buffer_length;
  if (position + 2 >= length) {
    s.tag_record_type = -1;
    s.tag_tf = -1;
    return;
  }
  s.field_start_position = static_cast<int32_t>(position);
  if (position < 0) {
    s.tag_record_type = -1;
    return;
  }
  const char* bytes = reinterpret_cast<const char*>(t.data());
  // At least three bytes remain, so the type's two are there.
  int64_t n = bytes[position] == '.' ? 0 : bytes[position + 1] == '.' ? 1 : 2;
  s.tag_record_type = parse_int32(std::string_view(bytes + position, static_cast<size_t>(n)), -1);
  position += n;
  if (s.tag_record_type == -1) {
    t.position_in_buffer = static_cast<int32_t>(position);
    return;
  }
  ++position;  // the full stop, unchecked; still inside the data
  s.field_start_position = static_cast<int32_t>(position);
  // The field number ends at the colon, within ten bytes.
  const int64_t window = position < length ? std::min<int64_t>(10, length - position) : 0;
  n = 0;
  while (n < window && bytes[position + n] != ':') ++n;
  s.tag_tf = parse_int32(std::string_view(bytes + position, static_cast<size_t>(n)), -1);
  position += n;
  t.position_in_buffer = static_cast<int32_t>(std::min(position + 1, length));  // the colon, unchecked
}

}  // namespace plavex
