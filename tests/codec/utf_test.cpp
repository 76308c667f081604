/*
 * Checks the UTF-16 and UTF-8 converters, each called first with a null buffer to learn the output
 * length, then with a buffer of that length; both calls must agree. Malformed input becomes
 * U+FFFD, and the walk resumes at the next unit or byte. Output that does not fit is left out
 * whole, and the copy helper returns a terminated UTF-16 buffer.
 */
#include "codec/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;
using units = std::u16string;

bytes to_utf8(const units& u) {
  bytes out(utf16_to_utf8(u.data(), u.size(), nullptr, 0));
  EXPECT_EQ(utf16_to_utf8(u.data(), u.size(), out.data(), out.size()), out.size());
  return out;
}

units to_utf16(const bytes& b) {
  units out(utf8_to_utf16(b.data(), b.size(), nullptr, 0), u'\0');
  EXPECT_EQ(utf8_to_utf16(b.data(), b.size(), out.data(), out.size()), out.size());
  return out;
}

TEST(Utf, Utf16ToUtf8) {
  const struct {
    const char* name;
    units in;
    bytes out;
  } cases[] = {
      {"ascii and a pair", {0x0041, 0xD83D, 0xDE00}, {0x41, 0xF0, 0x9F, 0x98, 0x80}},
      {"lone low surrogate", {0xDC00}, {0xEF, 0xBF, 0xBD}},
      {"high surrogate at the end", {0x41, 0xD800}, {0x41, 0xEF, 0xBF, 0xBD}},
      {"high surrogate before a letter", {0xD800, 0x42}, {0xEF, 0xBF, 0xBD, 0x42}},
      {"two and three bytes", {0x00E9, 0x20AC}, {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
  };
  // EF BF BD is U+FFFD in UTF-8: each lone surrogate becomes one, and the unit after a high
  // surrogate that is not a low one is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_utf8(c.in), c.out);
  }
}

TEST(Utf, Utf8ToUtf16) {
  const struct {
    const char* name;
    bytes in;
    units out;
  } cases[] = {
      {"four-byte sequence", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
      {"overlong form", {0xC0, 0x80}, {0xFFFD}},
      {"broken sequence keeps the next byte", {0xC3, 0x41}, {0xFFFD, 0x41}},
      {"encoded surrogate", {0xED, 0xA0, 0x80}, {0xFFFD}},
      {"past U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xFFFD}},
      {"cut at the end", {0x41, 0xE2, 0x82}, {0x41, 0xFFFD}},
      {"stray continuation", {0x80, 0x41}, {0xFFFD, 0x41}},
      {"five-byte lead", {0xF8, 0x41}, {0xFFFD, 0x41}},
  };
  // Each rejected sequence gives one U+FFFD, and the byte that breaks a sequence is read again as
  // a start, as 0x41 after 0xC3 shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_utf16(c.in), c.out);
  }
}

TEST(Utf, RoundTripOfEveryScalarValueKind) {
  // The values sit at each boundary of the 1-, 2-, 3- and 4-byte UTF-8 forms and on both sides of
  // the surrogate range.
  const units text = {0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xE000, 0xFFFF, 0xD800, 0xDC00,  // U+10000
                      0xDBFF, 0xDFFF,                                                                  // U+10FFFF
                      0x0041};
  EXPECT_EQ(to_utf16(to_utf8(text)), text);
}

TEST(Utf, WhatDoesNotFitIsLeftOutAndTheWalkGoesOn) {
  // 4 bytes of room: "é" (2) fits, "€" (3) does not, "A" (1) still does.
  const units text = {0x00E9, 0x20AC, 0x41};
  bytes out(4, 0);
  EXPECT_EQ(utf16_to_utf8(text.data(), text.size(), out.data(), out.size()), 3u);
  EXPECT_EQ(out, (bytes{0xC3, 0xA9, 0x41, 0}));

  std::uint8_t buffer[4] = {1, 2, 3, 4};
  // Writing at offset 2 of a 4-byte buffer leaves 2 bytes, too few for U+20AC's 3, so 0 is
  // returned and the buffer keeps its byte.
  EXPECT_EQ(utf8_encode_code_point(0x20AC, buffer, 4, 2), 0u);
  EXPECT_EQ(buffer[2], 3);
  char16_t unit[1] = {7};
  // U+1F600 needs a surrogate pair of 2 units, but only 1 is free.
  EXPECT_EQ(utf16_encode_code_point(0x1F600, unit, 1, 0), 0u);
  EXPECT_EQ(unit[0], 7);
}

TEST(Utf, CopyIncludesTheTerminator) {
  // Even an empty string gives a buffer that holds the terminating 0 unit.
  const char16_t* empty = utf8_to_utf16_copy("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  const char16_t* copy = utf8_to_utf16_copy("h\xC3\xA9\xF0\x9F\x98\x80");
  ASSERT_NE(copy, nullptr);
  // h, é and the pair for U+1F600 make 4 units, and the 5th unit read is the terminator.
  EXPECT_EQ(units(copy, copy + 5), (units{u'h', 0xE9, 0xD83D, 0xDE00, 0}));
  EXPECT_EQ(utf8_to_utf16_copy(nullptr), nullptr);
}

}  // namespace
}  // namespace plavex
