// The three routines every traditional-encoding parser shares. They read
// `buffer` at `position_in_buffer` and advance it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plavex {

// Reads bytes up to (not including) the first or last character of
// `delimiters`, at most `max_length` bytes, never past buffer_length. Sets
// field_start_position to where the token began. The view stays valid until
// `buffer` changes.
std::string_view nextWord(std::string_view delimiters, int32_t max_length);

// Reads a tag "T.F:" into tag_record_type and tag_tf (-1 for a part that is
// not a number; both -1 and nothing consumed when fewer than 3 bytes remain).
void getTagInfo();

// Hexadecimal text to signed decimal text, 32-bit wrap-around ("FFFFFFFF" -> "-1").
std::string HexToDecimalString(std::string_view hex);

// Decimal text to int32; `fallback` when it is not a whole decimal number
// (an optional sign, then digits, nothing else) or does not fit.
int32_t parse_int32(std::string_view text, int32_t fallback);

// The value of n big-endian bytes as decimal text (what the binary record
// parsers store for their multi-byte header fields).
std::string big_endian_decimal(const uint8_t* bytes, int count);

}  // namespace plavex
