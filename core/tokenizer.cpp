#include "core/tokenizer.h"

#include <charconv>

#include "core/state.h"

namespace plavex {

std::string_view nextWord(std::string_view delimiters, int32_t max_length) {
  auto& s = state();
  auto& t = s.transaction;
  s.field_start_position = t.position_in_buffer;
  if (delimiters.empty() || max_length <= 0 || t.position_in_buffer < 0 || t.position_in_buffer >= t.buffer_length)
    return {};
  const char first = delimiters.front();
  const char last = delimiters.back();
  const char* begin = reinterpret_cast<const char*>(t.data()) + t.position_in_buffer;
  const int64_t available = static_cast<int64_t>(t.buffer_length) - t.position_in_buffer;
  const int64_t limit = max_length < available ? max_length : available;
  int64_t n = 0;
  while (n < limit && begin[n] != first && begin[n] != last) ++n;
  t.position_in_buffer += static_cast<int32_t>(n);
  return {begin, static_cast<size_t>(n)};
}

void getTagInfo() {
  auto& s = state();
  auto& t = s.transaction;
  if (static_cast<int64_t>(t.position_in_buffer) + 2 >= t.buffer_length) {
    s.tag_record_type = -1;
    s.tag_tf = -1;
    return;
  }
  s.tag_record_type = parse_int32(nextWord(".", 2), -1);
  if (s.tag_record_type == -1) return;
  t.advance();  // the full stop, unchecked
  s.tag_tf = parse_int32(nextWord(":", 10), -1);
  t.advance();  // the colon, unchecked
}

std::string HexToDecimalString(std::string_view hex) {
  uint32_t value = 0;
  uint32_t weight = 1;
  for (auto it = hex.rbegin(); it != hex.rend(); ++it) {
    unsigned char c = static_cast<unsigned char>(*it);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    const uint32_t digit = c <= '9' ? c - 48u : c - 87u;
    value += digit * weight;
    weight *= 16;
  }
  return std::to_string(static_cast<int32_t>(value));
}

int32_t parse_int32(std::string_view text, int32_t fallback) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  if (begin == end) return fallback;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return fallback;
  return value;
}

std::string big_endian_decimal(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return std::to_string(static_cast<int32_t>(value));
}

}  // namespace plavex
