// UTF-8 and UTF-16 conversions. Malformed input never fails: it yields the
// replacement character U+FFFD. UTF-16 units are in the machine's order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plavex {

inline constexpr char32_t replacement_character = 0xFFFD;

// The code point at units[index]; a surrogate pair advances index to its
// second unit. A lone or unpaired surrogate gives U+FFFD.
char32_t utf16_next_code_point(const char16_t* units, std::size_t count, std::size_t& index);

// 1 below 0x80, 2 below 0x800, 4 above 0xFFFF, else 3.
std::size_t utf8_sequence_length(char32_t code_point);

// Writes the code point's UTF-8 bytes at buffer[position] and returns their
// count, or returns 0 and writes nothing when they do not fit in capacity.
std::size_t utf8_encode_code_point(char32_t code_point, std::uint8_t* buffer, std::size_t capacity,
                                   std::size_t position);

// The UTF-8 byte count of the units. With a buffer, writes the bytes that
// fit; a code point that does not fit is left out and the walk goes on.
std::size_t utf16_to_utf8(const char16_t* units, std::size_t count, std::uint8_t* buffer, std::size_t capacity);

// The code point at bytes[position]; position moves to the last byte the
// sequence consumed. A broken sequence gives U+FFFD and leaves a byte that
// cannot continue it unconsumed; overlong forms, surrogates and values from
// 0x110000 give U+FFFD.
char32_t utf8_next_code_point(const std::uint8_t* bytes, std::size_t length, std::size_t& position);

// 2 above 0xFFFF, else 1.
std::size_t utf16_unit_count(char32_t code_point);

// Writes the code point's units at units[index]: 1, 2, or 0 when they do not fit.
std::size_t utf16_encode_code_point(char32_t code_point, char16_t* units, std::size_t count, std::size_t index);

// The UTF-16 unit count of the bytes; with a buffer, as utf16_to_utf8.
std::size_t utf8_to_utf16(const std::uint8_t* bytes, std::size_t length, char16_t* units, std::size_t count);

// A UTF-16 copy of the NUL-terminated text, its NUL included, valid until
// the next call; null for a null text or when memory runs out.
const char16_t* utf8_to_utf16_copy(const char* text);

}  // namespace plavex
