/*
 * Tests the tokenizer's readers of the shared transaction buffer. getTagInfo parses a
 * "type.field:" tag into state().tag_record_type and tag_tf, and nextWord returns the bytes up to
 * a separator or a length limit; both move state().transaction.position_in_buffer. Neither takes
 * the buffer as an argument, so every test loads its bytes through set_buffer first.
 * HexToDecimalString and parse_int32 are tested on their own.
 */
#include "core/tokenizer.h"

#include <gtest/gtest.h>

#include "core/state.h"

namespace plavex {
namespace {

// A comma inside a value is kept, so in these tests only 0x1D and 0x1C end a value.
const std::string kValueDelimiters = {'\x1D', ',', '\x1C'};

void set_buffer(const std::string& bytes, int32_t position = 0) {
  state().transaction.assign(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  state().transaction.position_in_buffer = position;
}

TEST(Tokenizer, ReadsATagThenItsValueUpToTheSeparator) {
  set_buffer("1.001:97\x1D");
  getTagInfo();
  EXPECT_EQ(state().tag_record_type, 1);
  EXPECT_EQ(state().tag_tf, 1);
  // Position 6 is just past the colon, where the value starts; nextWord then stops at 8, on the
  // separator, without consuming it.
  EXPECT_EQ(state().transaction.position_in_buffer, 6);
  EXPECT_EQ(nextWord(kValueDelimiters, 100), "97");
  EXPECT_EQ(state().field_start_position, 6);
  EXPECT_EQ(state().transaction.position_in_buffer, 8);
}

TEST(Tokenizer, TagForms) {
  struct Case { std::string bytes; int type, field; int32_t position_after; };
  // A type takes two digits at most, so "123.001:" gives 12 and field -1. The eleven-digit field
  // 99999999999 gives -1. A non-digit type gives -1, moves one byte and leaves tag_tf as it was,
  // which the -7 sentinel shows.
  for (const Case& c : {Case{"14.999:x", 14, 999, 7}, Case{"2.01:x", 2, 1, 5}, Case{"123.001:x", 12, -1, 8},
                        Case{"1.0000000001:x", 1, 1, 13}, Case{"1.99999999999:x", 1, -1, 13}, Case{"1.1234567890:x", 1, 1234567890, 13},
                        Case{"x.001:", -1, -7, 1}}) {
    set_buffer(c.bytes);
    state().tag_tf = -7;
    getTagInfo();
    EXPECT_EQ(state().tag_record_type, c.type) << c.bytes;
    EXPECT_EQ(state().tag_tf, c.field) << c.bytes;
    EXPECT_EQ(state().transaction.position_in_buffer, c.position_after) << c.bytes;
  }
}

TEST(Tokenizer, TooFewBytesForATagConsumeNothing) {
  // From position 8 only "ab" is left, too short for a tag, so both parts are -1 and the position
  // stays put.
  set_buffer("1.001:5\x1C" "ab", 8);
  getTagInfo();
  EXPECT_EQ(state().tag_record_type, -1);
  EXPECT_EQ(state().tag_tf, -1);
  EXPECT_EQ(state().transaction.position_in_buffer, 8);
}

TEST(Tokenizer, ValuesKeepSubfieldSeparatorsAndStopAtTheEnd) {
  set_buffer("a\x1E" "b\x1F" "c,d\x1C");
  EXPECT_EQ(nextWord(kValueDelimiters, 100), "a\x1E" "b\x1F" "c,d");
  set_buffer("abcdef");
  // The limit leaves the position at 4, so the next call reads the remaining "ef".
  EXPECT_EQ(nextWord(kValueDelimiters, 4), "abcd");
  EXPECT_EQ(nextWord(kValueDelimiters, 100), "ef");
  EXPECT_EQ(state().transaction.position_in_buffer, 6);
  EXPECT_EQ(nextWord(kValueDelimiters, 100), "");
  EXPECT_EQ(nextWord(kValueDelimiters, 0), "");
}

TEST(Tokenizer, AValueEndsAtItsFirstSeparatorWhateverItsLength) {
  // Lengths about the steps the search takes; filler bytes next to the
  // separators' values (0x01 after a separator, the same values with the top
  // bit set, the other separators).
  const std::string filler = "\x01\x9D\x9C\x1E\x1F,\x1B\xFFz";
  for (const char separator : {'\x1D', '\x1C'})
    for (const size_t length : {0, 1, 6, 7, 8, 9, 15, 16, 17, 55, 56, 57, 63, 64, 65, 71, 72, 73, 200}) {
      std::string value;
      for (size_t i = 0; i < length; ++i) value += filler[i % filler.size()];
      const std::string other(1, separator == '\x1D' ? '\x1C' : '\x1D');
      set_buffer(value + separator + "\x01" + other + "tail");
      EXPECT_EQ(nextWord(kValueDelimiters, 1000), value) << length;
      EXPECT_EQ(state().transaction.position_in_buffer, static_cast<int32_t>(length)) << length;
      // A limit short of the separator cuts the value there.
      set_buffer(value + separator);
      // For length 9 the limit is 4, so only the first four bytes come back.
      const int32_t limit = static_cast<int32_t>(length / 2);
      EXPECT_EQ(nextWord(kValueDelimiters, limit), value.substr(0, length / 2)) << length;
    }
}

TEST(Tokenizer, HexToDecimal) {
  struct Case { const char* hex; const char* decimal; };
  // Results are signed 32-bit: FFFFFFFF is -1, the extra leading digit of 1FFFFFFFF is dropped,
  // and an empty string gives 0.
  for (const Case& c : {Case{"0000000D", "13"}, Case{"1A2B", "6699"}, Case{"FFFFFFFF", "-1"}, Case{"", "0"},
                        Case{"80000000", "-2147483648"}, Case{"1FFFFFFFF", "-1"}, Case{"ff", "255"}})
    EXPECT_EQ(HexToDecimalString(c.hex), c.decimal) << c.hex;
}

TEST(Tokenizer, IntegerTexts) {
  // The second argument comes back for text that is empty, not numeric or outside int32.
  EXPECT_EQ(parse_int32("01", 1), 1);
  EXPECT_EQ(parse_int32("-1", 0), -1);
  EXPECT_EQ(parse_int32("", 7), 7);
  EXPECT_EQ(parse_int32("12a", 7), 7);
  EXPECT_EQ(parse_int32("99999999999", 7), 7);
}

}  // namespace
}  // namespace plavex
