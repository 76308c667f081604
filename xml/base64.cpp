#include "xml/base64.h"

#include <array>
#include <cstring>

namespace plavex {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 64;
constexpr uint8_t kPad = 65;
// Set in every shifted entry of a character outside the alphabet, so one OR
// over a group of four tells whether the group is plain data.
constexpr uint32_t kNotData = 0x01000000;

struct DecodeTables {
  std::array<uint8_t, 256> value{};
  // The character's six bits already in place for the 1st .. 4th position of a group.
  std::array<std::array<uint32_t, 256>, 4> shifted{};
};

constexpr DecodeTables make_decode_tables() {
  DecodeTables tables;
  for (int c = 0; c < 256; ++c) {
    tables.value[c] = c == '=' ? kPad : kSkip;
    for (auto& position : tables.shifted) position[c] = kNotData;
  }
  for (size_t v = 0; v < kAlphabet.size(); ++v) {
    const auto c = static_cast<unsigned char>(kAlphabet[v]);
    tables.value[c] = static_cast<uint8_t>(v);
    for (int position = 0; position < 4; ++position)
      tables.shifted[position][c] = static_cast<uint32_t>(v) << (18 - 6 * position);
  }
  return tables;
}

constexpr DecodeTables kTables = make_decode_tables();

inline uint32_t group_bits(const unsigned char* p) {
  return kTables.shifted[0][p[0]] | kTables.shifted[1][p[1]] | kTables.shifted[2][p[2]] | kTables.shifted[3][p[3]];
}

// Writes the three bytes of a group; the store is four bytes wide, so the
// output keeps one byte of room after the last group.
inline void store_group(uint8_t* out, uint32_t bits) {
  const uint32_t big_endian = __builtin_bswap32(bits << 8);
  std::memcpy(out, &big_endian, 4);
}

}  // namespace

size_t base64_decode_capacity(size_t length) { return length / 4 * 3 + 4; }

size_t decode_base64(std::string_view text, uint8_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  uint8_t* o = out;
  uint32_t pending_bits = 0;
  int pending = 0;  // alphabet characters of the group in progress
  for (;;) {
    if (pending == 0) {
      // Whole groups of plain data, four at a time, then one at a time; a
      // line break or the end of the data hands over to the loop below.
      while (end - p >= 16) {
        const uint32_t a = group_bits(p), b = group_bits(p + 4), c = group_bits(p + 8), d = group_bits(p + 12);
        if ((a | b | c | d) & kNotData) break;
        store_group(o, a);
        store_group(o + 3, b);
        store_group(o + 6, c);
        store_group(o + 9, d);
        o += 12;
        p += 16;
      }
      while (end - p >= 4) {
        const uint32_t a = group_bits(p);
        if (a & kNotData) break;
        store_group(o, a);
        o += 3;
        p += 4;
      }
    }
    if (p == end) break;
    const uint8_t value = kTables.value[*p++];
    if (value == kPad) break;
    if (value == kSkip) continue;
    pending_bits = pending_bits << 6 | value;
    if (++pending == 4) {
      o[0] = static_cast<uint8_t>(pending_bits >> 16);
      o[1] = static_cast<uint8_t>(pending_bits >> 8);
      o[2] = static_cast<uint8_t>(pending_bits);
      o += 3;
      pending = 0;
      pending_bits = 0;
    }
  }
  if (pending == 2) {
    *o++ = static_cast<uint8_t>(pending_bits >> 4);
  } else if (pending == 3) {
    *o++ = static_cast<uint8_t>(pending_bits >> 10);
    *o++ = static_cast<uint8_t>(pending_bits >> 2);
  }
  return static_cast<size_t>(o - out);
}

void DecodeBase64ToStream(std::vector<uint8_t>& destination, std::string_view text) {
  if (text.empty()) return;
  const size_t start = destination.size();
  destination.resize(start + base64_decode_capacity(text.size()));
  destination.resize(start + decode_base64(text, destination.data() + start));
  // A text of mostly skipped characters must not pin a block sized for data.
  if (destination.capacity() - destination.size() > destination.size() / 8 + 64) destination.shrink_to_fit();
}

std::string encode_base64(std::span<const uint8_t> data, size_t line_length) {
  std::string text;
  const size_t characters = (data.size() + 2) / 3 * 4;
  text.reserve(characters + (line_length > 0 ? characters / line_length : 0));
  size_t on_line = 0;
  auto put = [&](char c) {
    if (line_length > 0 && on_line == line_length) {
      text.push_back('\n');
      on_line = 0;
    }
    text.push_back(c);
    ++on_line;
  };
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t bits = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) put(kAlphabet[(bits >> shift) & 63]);
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    const uint32_t bits = uint32_t{data[i]} << 16 | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
    put(kAlphabet[(bits >> 18) & 63]);
    put(kAlphabet[(bits >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(bits >> 6) & 63] : '=');
    put('=');
  }
  return text;
}

}  // namespace plavex
