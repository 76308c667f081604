/*
 * Out-of-line tokenizer helpers: the delimiter scan for long values, and conversions of
 * hexadecimal text, decimal text and big-endian bytes into int32 values or decimal text.
 */
#include "core/tokenizer.h"

#include <charconv>
#include <cstring>

namespace plavex {

int64_t tokenizer_detail::long_delimiter_offset(const char* begin, int64_t limit, char first, char last) {
  const auto size = static_cast<size_t>(limit);
  const void* found = std::memchr(begin, first, size);
  size_t n = found ? static_cast<size_t>(static_cast<const char*>(found) - begin) : size;
  // last is searched only before the first `first`, so the earlier of the two wins. When `first`
  // sits at offset 0, the second scan is skipped.
  if (last != first && n > 0) {
    found = std::memchr(begin, last, n);
    if (found) n = static_cast<size_t>(static_cast<const char*>(found) - begin);
  }
  return static_cast<int64_t>(n);
}

std::string HexToDecimalString(std::string_view hex) {
  uint32_t value = 0;
  uint32_t weight = 1;
  for (auto it = hex.rbegin(); it != hex.rend(); ++it) {
    unsigned char c = static_cast<unsigned char>(*it);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    // Letters map from 10 upward, so 'f' (102) gives 15.
    const uint32_t digit = c <= '9' ? c - 48u : c - 87u;
    value += digit * weight;
    weight *= 16;
  }
  return std::to_string(static_cast<int32_t>(value));
}

int32_t tokenizer_detail::parse_int32_in_full(std::string_view text, int32_t fallback) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // A leading plus is skipped because from_chars rejects it. An empty remainder gives fallback.
  if (begin != end && *begin == '+') ++begin;
  if (begin == end) return fallback;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Trailing bytes or an out-of-range value give fallback.
  if (ec != std::errc() || ptr != end) return fallback;
  return value;
}

std::string big_endian_decimal(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  // Bytes enter most significant first, so {0x01,0x02} gives 258. With more than four bytes, the
  // earliest ones shift out.
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return std::to_string(static_cast<int32_t>(value));
}

}  // namespace plavex
