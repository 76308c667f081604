/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: a decoder reads one code point
 * and leaves the index on the last unit it used, and an encoder writes that code point out in the
 * other form. Each conversion loop only sums the output length when given no buffer, and writes
 * into the buffer when it has one. Callers can therefore measure with a null buffer and then
 * convert, which is what utf8_to_utf16_copy does. Malformed input becomes replacement_character
 * instead of an error.
 */
#include "codec/utf.h"

#include <cstring>
#include <new>
#include <vector>

namespace plavex {
namespace {

// Indexed by sequence length: a byte leads a sequence of length n when
// (byte & mask) == lead.
struct lead_form {
  std::uint8_t mask, lead;
};
// Entry 0 is unused. Entry 2 matches 110xxxxx, entry 3 matches 1110xxxx and entry 4 matches
// 11110xxx.
constexpr lead_form lead_forms[5] = {{0, 0}, {0x80, 0x00}, {0xE0, 0xC0}, {0xF0, 0xE0}, {0xF8, 0xF0}};

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char32_t utf16_next_code_point(const char16_t* units, std::size_t count, std::size_t& index) {
  if (index >= count) return replacement_character;
  const char16_t u = units[index];
  if (!is_surrogate(u)) return u;
  if (u <= 0xDBFF && index + 1 < count) {
    const char16_t next = units[index + 1];
    if (next >= 0xDC00 && next <= 0xDFFF) {
      ++index;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = 0x1F600.
      return 0x10000 + ((char32_t(u & 0x3FF) << 10) | (next & 0x3FF));
    }
  }
  // index is left on the bad unit, so the caller's next step starts at the unit after it.
  return replacement_character;
}

std::size_t utf8_sequence_length(char32_t code_point) {
  if (code_point < 0x80) return 1;
  if (code_point < 0x800) return 2;
  if (code_point > 0xFFFF) return 4;
  return 3;
}

std::size_t utf8_encode_code_point(char32_t code_point, std::uint8_t* buffer, std::size_t capacity,
                                   std::size_t position) {
  const std::size_t n = utf8_sequence_length(code_point);
  if (!buffer || position > capacity || capacity - position < n) return 0;
  for (std::size_t i = n - 1; i > 0; --i) {
    buffer[position + i] = std::uint8_t(0x80 | (code_point & 0x3F));
    code_point >>= 6;
  }
  // Continuation bytes are filled from the end, 6 bits each, and the bits left over go into the
  // lead byte. For example, U+20AC gives E2 82 AC.
  buffer[position] = std::uint8_t((code_point & ~char32_t(lead_forms[n].mask)) | lead_forms[n].lead);
  return n;
}

std::size_t utf16_to_utf8(const char16_t* units, std::size_t count, std::uint8_t* buffer, std::size_t capacity) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t c = utf16_next_code_point(units, count, i);
    // A code point that does not fit adds 0, so total stays the count of bytes actually written
    // and later code points go right after them.
    total += buffer ? utf8_encode_code_point(c, buffer, capacity, total) : utf8_sequence_length(c);
  }
  return total;
}

char32_t utf8_next_code_point(const std::uint8_t* bytes, std::size_t length, std::size_t& position) {
  if (position >= length) return replacement_character;
  const std::uint8_t b = bytes[position];
  std::size_t n = 1;
  while (n <= 4 && (b & lead_forms[n].mask) != lead_forms[n].lead) ++n;
  if (n > 4) return replacement_character;
  char32_t value = b & ~lead_forms[n].mask;
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t next = position + 1;
    // position stays on the last byte taken, so the caller's ++ lands on the byte that broke the
    // sequence and reads it afresh.
    if (next >= length) return replacement_character;
    if (bytes[next] < 0x80 || bytes[next] > 0xBF) return replacement_character;
    position = next;
    value = (value << 6) | (bytes[next] & 0x3F);
  }
  // Comparing against the shortest length catches overlong forms. For example, C0 80 decodes to 0,
  // whose length is 1, not 2.
  if (utf8_sequence_length(value) != n || is_surrogate(value) || value >= 0x110000) return replacement_character;
  return value;
}

std::size_t utf16_unit_count(char32_t code_point) { return code_point > 0xFFFF ? 2 : 1; }

std::size_t utf16_encode_code_point(char32_t code_point, char16_t* units, std::size_t count, std::size_t index) {
  if (!units || index >= count) return 0;
  if (code_point <= 0xFFFF) {
    units[index] = char16_t(code_point);
    return 1;
  }
  if (index + 1 >= count) return 0;
  units[index] = char16_t(0xD800 | (((code_point - 0x10000) >> 10) & 0x3FF));
  units[index + 1] = char16_t(0xDC00 | (code_point & 0x3FF));
  return 2;
}

std::size_t utf8_to_utf16(const std::uint8_t* bytes, std::size_t length, char16_t* units, std::size_t count) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char32_t c = utf8_next_code_point(bytes, length, i);
    total += units ? utf16_encode_code_point(c, units, count, total) : utf16_unit_count(c);
  }
  return total;
}

const char16_t* utf8_to_utf16_copy(const char* text) {
  static std::vector<char16_t> copy;
  if (!text) return nullptr;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  // The +1 takes in the NUL, so the copy ends with a 0 unit.
  const std::size_t length = std::strlen(text) + 1;
  const std::size_t n = utf8_to_utf16(bytes, length, nullptr, 0);
  // Swapping with an empty vector frees the previous copy before the new one is allocated.
  std::vector<char16_t>().swap(copy);
  try {
    copy.resize(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  utf8_to_utf16(bytes, length, copy.data(), n);
  return copy.data();
}

}  // namespace plavex
