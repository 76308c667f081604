// The lenient base64 decoder of payloads, and its encoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base64.h"

namespace plavex {
namespace {

std::string decoded(std::string_view text) {
  std::vector<uint8_t> out;
  DecodeBase64ToStream(out, text);
  return std::string(out.begin(), out.end());
}

// A plain decoder that follows the rules one character at a time.
std::string reference_decode(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int pending = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    if (value == std::string::npos) continue;
    bits = bits << 6 | static_cast<uint32_t>(value);
    if (++pending == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      pending = 0;
    }
  }
  if (pending == 2) out += static_cast<char>(bits >> 4);
  if (pending == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return out;
}

TEST(Base64Decode, LenientRules) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"YWJj", "abc"},                // four characters, no padding
      {"QUI", "AB"},                  // a missing "=" costs nothing
      {"QUI=", "AB"},
      {"QUI\n", "AB"},                // a line break does not make the last group count as complete
      {"QUI\r\n\r\n", "AB"},
      {"QQ", "A"},
      {"QQ==", "A"},
      {"Q", ""},                      // a lone leftover character gives nothing
      {"YWJjQ", "abc"},
      {"QQ==QUI=", "A"},              // the first "=" ends the data
      {"=YWJj", ""},
      {"Y W\tJ\nj", "abc"},           // blanks and line breaks anywhere
      {"Y*W-J_j.", "abc"},            // characters outside the alphabet are skipped
      {"////", "\xFF\xFF\xFF"},
      {"++++", "\xFB\xEF\xBE"},
      {"AAAA", std::string(3, '\0')},
      {"\xC3\xA9YWJj", "abc"},        // bytes above 127 are skipped too
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << "text: " << c.text;
}

TEST(Base64Decode, EmptyTextLeavesTheDestinationUntouched) {
  std::vector<uint8_t> out = {1, 2, 3};
  DecodeBase64ToStream(out, "");
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  DecodeBase64ToStream(out, "QQ==");
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 'A'}));
}

TEST(Base64Decode, WrappedAndUnwrappedTextsGiveTheSameBytes) {
  std::mt19937 random(7);
  for (size_t size = 0; size < 300; size += 1 + size / 8) {
    std::vector<uint8_t> data(size);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    const std::string flat = encode_base64(data);
    const std::string wrapped = encode_base64(data, 76);
    EXPECT_EQ(flat.size(), (size + 2) / 3 * 4);
    for (size_t line = 0; line + 76 < wrapped.size(); line += 77) EXPECT_EQ(wrapped[line + 76], '\n');
    const std::string expected(data.begin(), data.end());
    EXPECT_EQ(decoded(flat), expected) << size;
    EXPECT_EQ(decoded(wrapped), expected) << size;
  }
}

TEST(Base64Decode, AgreesWithAPlainDecoderOnNoisyTexts) {
  // Noise at random places exercises every hand-over between whole groups
  // and single characters.
  std::mt19937 random(11);
  const std::string noise = "\n\r \t*=-";
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> data(random() % 200);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    std::string text = encode_base64(data, random() % 2 ? 64 : 0);
    const int insertions = static_cast<int>(random() % 6);
    for (int i = 0; i < insertions; ++i) {
      char c = noise[random() % noise.size()];
      if (c == '=' && random() % 4 != 0) c = ' ';
      text.insert(text.begin() + static_cast<long>(random() % (text.size() + 1)), c);
    }
    if (random() % 3 == 0) text.erase(text.find_last_not_of("=\n") + 1);  // drop the padding
    EXPECT_EQ(decoded(text), reference_decode(text)) << text;
  }
}

TEST(Base64Encode, KnownTexts) {
  auto encode = [](std::string_view bytes, size_t line = 0) {
    return encode_base64({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, line);
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("A"), "QQ==");
  EXPECT_EQ(encode("AB"), "QUI=");
  EXPECT_EQ(encode("abc"), "YWJj");
  EXPECT_EQ(encode("abcdef", 4), "YWJj\nZGVm");
  EXPECT_EQ(encode("abcd", 4), "YWJj\nZA==");
  // The test vectors of RFC 4648, and runs long enough for whole words.
  EXPECT_EQ(encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(encode("foobarfoobar"), "Zm9vYmFyZm9vYmFy");
  EXPECT_EQ(encode("foobarfoobarf"), "Zm9vYmFyZm9vYmFyZg==");
  EXPECT_EQ(encode(std::string_view("\xFB\xEF\xBE\xFF\xFF\xFF\x00\x00\x00", 9)), "++++////AAAA");
}

// A plain encoder that takes the bits six at a time.
std::string reference_encode(const std::vector<uint8_t>& data) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t bit = 0; bit < data.size() * 8; bit += 6) {
    int value = 0;
    for (size_t k = bit; k < bit + 6; ++k)
      value = value << 1 | (k < data.size() * 8 ? (data[k / 8] >> (7 - k % 8)) & 1 : 0);
    out += alphabet[value];
  }
  while (out.size() % 4 != 0) out += '=';
  return out;
}

TEST(Base64Encode, AgreesWithAPlainEncoderAtEveryLength) {
  std::mt19937 random(3);
  for (size_t size = 0; size < 70; ++size) {
    std::vector<uint8_t> data(size);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    EXPECT_EQ(encode_base64(data), reference_encode(data)) << size;
  }
  std::vector<uint8_t> every_byte(256 * 3);
  for (size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(encode_base64(every_byte), reference_encode(every_byte));
}

}  // namespace
}  // namespace plavex
