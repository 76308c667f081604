#include "platform/base64.h"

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

namespace {

// Every 12-bit value as its two characters, so three bytes are two look-ups.
struct EncodeTable {
  std::array<std::array<char, 2>, 4096> pair{};
};

constexpr EncodeTable make_encode_table() {
  EncodeTable table;
  for (size_t v = 0; v < 4096; ++v) table.pair[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return table;
}

constexpr EncodeTable kEncodeTable = make_encode_table();

// Encodes `size` bytes into (size + 2) / 3 * 4 characters at `out`.
void encode_flat(const uint8_t* data, size_t size, char* out) {
  const uint8_t* const end = data + size;
  // Six bytes at a time from one 8-byte load while 8 bytes remain to read.
  while (end - data >= 8) {
    uint64_t word;
    std::memcpy(&word, data, 8);
    word = __builtin_bswap64(word);
    std::memcpy(out, kEncodeTable.pair[(word >> 52) & 0xFFF].data(), 2);
    std::memcpy(out + 2, kEncodeTable.pair[(word >> 40) & 0xFFF].data(), 2);
    std::memcpy(out + 4, kEncodeTable.pair[(word >> 28) & 0xFFF].data(), 2);
    std::memcpy(out + 6, kEncodeTable.pair[(word >> 16) & 0xFFF].data(), 2);
    data += 6;
    out += 8;
  }
  while (end - data >= 3) {
    const uint32_t bits = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
    std::memcpy(out, kEncodeTable.pair[bits >> 12].data(), 2);
    std::memcpy(out + 2, kEncodeTable.pair[bits & 0xFFF].data(), 2);
    data += 3;
    out += 4;
  }
  const size_t rest = static_cast<size_t>(end - data);
  if (rest == 0) return;
  const uint32_t bits = uint32_t{data[0]} << 16 | (rest == 2 ? uint32_t{data[1]} << 8 : 0);
  out[0] = kAlphabet[bits >> 18];
  out[1] = kAlphabet[(bits >> 12) & 63];
  out[2] = rest == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
  out[3] = '=';
}

}  // namespace

std::string encode_base64(std::span<const uint8_t> data, size_t line_length) {
  const size_t characters = (data.size() + 2) / 3 * 4;
  std::string text(characters, '\0');
  encode_flat(data.data(), data.size(), text.data());
  if (line_length == 0 || characters <= line_length) return text;
  // Wrapped: the flat text again, a line feed after every full line but the last.
  std::string wrapped;
  wrapped.reserve(characters + characters / line_length);
  for (size_t at = 0; at < characters; at += line_length) {
    if (at > 0) wrapped.push_back('\n');
    wrapped.append(text, at, line_length);
  }
  return wrapped;
}

}  // namespace plavex
