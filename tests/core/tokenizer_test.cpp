#include "core/tokenizer.h"

#include <gtest/gtest.h>

#include "core/state.h"

namespace plavex {
namespace {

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
  EXPECT_EQ(state().transaction.position_in_buffer, 6);
  EXPECT_EQ(nextWord(kValueDelimiters, 100), "97");
  EXPECT_EQ(state().field_start_position, 6);
  EXPECT_EQ(state().transaction.position_in_buffer, 8);
}

TEST(Tokenizer, TagForms) {
  struct Case { std::string bytes; int type, field; int32_t position_after; };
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
  EXPECT_EQ(nextWord(kValueDelimiters, 4), "abcd");
  EXPECT_EQ(nextWord(kValueDelimiters, 100), "ef");
  EXPECT_EQ(state().transaction.position_in_buffer, 6);
  EXPECT_EQ(nextWord(kValueDelimiters, 100), "");
  EXPECT_EQ(nextWord(kValueDelimiters, 0), "");
}

TEST(Tokenizer, HexToDecimal) {
  struct Case { const char* hex; const char* decimal; };
  for (const Case& c : {Case{"0000000D", "13"}, Case{"1A2B", "6699"}, Case{"FFFFFFFF", "-1"}, Case{"", "0"},
                        Case{"80000000", "-2147483648"}, Case{"1FFFFFFFF", "-1"}, Case{"ff", "255"}})
    EXPECT_EQ(HexToDecimalString(c.hex), c.decimal) << c.hex;
}

TEST(Tokenizer, IntegerTexts) {
  EXPECT_EQ(parse_int32("01", 1), 1);
  EXPECT_EQ(parse_int32("-1", 0), -1);
  EXPECT_EQ(parse_int32("", 7), 7);
  EXPECT_EQ(parse_int32("12a", 7), 7);
  EXPECT_EQ(parse_int32("99999999999", 7), 7);
}

}  // namespace
}  // namespace plavex
