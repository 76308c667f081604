#include "core/tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/state.h"

namespace plavex {

namespace {

// The first of `first` and `last` in the `limit` bytes at `begin`, or `limit`:
// memchr scans long values (Type-9 minutiae, long texts) many bytes a step.
int64_t delimiter_offset(const char* begin, int64_t limit, char first, char last) {
  const auto size = static_cast<size_t>(limit);
  const void* found = std::memchr(begin, first, size);
  size_t n = found ? static_cast<size_t>(static_cast<const char*>(found) - begin) : size;
  if (last != first && n > 0) {
    found = std::memchr(begin, last, n);
    if (found) n = static_cast<size_t>(static_cast<const char*>(found) - begin);
  }
  return static_cast<int64_t>(n);
}

// parse_int32 of `count` bytes, digits alone (every tag in practice) read
// without the general conversion.
int32_t tag_number(const char* text, int64_t count) {
  if (count < 1 || count > 9) return parse_int32(std::string_view(text, static_cast<size_t>(count)), -1);
  int32_t value = 0;
  for (int64_t i = 0; i < count; ++i) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
    if (digit > 9) return parse_int32(std::string_view(text, static_cast<size_t>(count)), -1);
    value = value * 10 + static_cast<int32_t>(digit);
  }
  return value;
}

}  // namespace

std::string_view nextWord(std::string_view delimiters, int32_t max_length) {
  auto& s = state();
  auto& t = s.transaction;
  s.field_start_position = t.position_in_buffer;
  if (delimiters.empty() || max_length <= 0 || t.position_in_buffer < 0 || t.position_in_buffer >= t.buffer_length)
    return {};
  const char* begin = reinterpret_cast<const char*>(t.data()) + t.position_in_buffer;
  const int64_t available = static_cast<int64_t>(t.buffer_length) - t.position_in_buffer;
  const int64_t limit = max_length < available ? max_length : available;
  const int64_t n = delimiter_offset(begin, limit, delimiters.front(), delimiters.back());
  t.position_in_buffer += static_cast<int32_t>(n);
  return {begin, static_cast<size_t>(n)};
}

void getTagInfo() {
  // nextWord(".", 2), the full stop, nextWord(":", 10) and the colon, read
  // in place: every field of every record passes here.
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
  s.tag_record_type = tag_number(bytes + position, n);
  position += n;
  if (s.tag_record_type == -1) {
    t.position_in_buffer = static_cast<int32_t>(position);
    return;
  }
  ++position;  // the full stop, unchecked; still inside the data
  s.field_start_position = static_cast<int32_t>(position);
  n = 0;
  if (position < length) n = delimiter_offset(bytes + position, std::min<int64_t>(10, length - position), ':', ':');
  s.tag_tf = tag_number(bytes + position, n);
  position += n;
  t.position_in_buffer = static_cast<int32_t>(std::min(position + 1, length));  // the colon, unchecked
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
