// The code words of fax coding (ITU-T T.4 and T.6), as their tables write
// them: the run lengths of each colour, the make-up codes both colours
// share, the end-of-line code and the modes of two-dimensional rows. The
// decoder builds its lookup tables from these, the encoder picks from them.
#pragma once

#include <cstdint>

namespace plavex::fax {

// `length` bits, the first of them the most significant of `bits`.
struct code_word {
  std::uint16_t bits = 0;
  std::uint8_t length = 0;
};

constexpr code_word code(const char* text) {
  code_word c;
  for (; *text; ++text) {
    c.bits = static_cast<std::uint16_t>((c.bits << 1) | (*text == '1'));
    ++c.length;
  }
  return c;
}

// Terminating codes: the run of length i is entry i.
inline constexpr code_word white_terminating[64] = {
    code("00110101"), code("000111"),   code("0111"),     code("1000"),     code("1011"),     code("1100"),
    code("1110"),     code("1111"),     code("10011"),    code("10100"),    code("00111"),    code("01000"),
    code("001000"),   code("000011"),   code("110100"),   code("110101"),   code("101010"),   code("101011"),
    code("0100111"),  code("0001100"),  code("0001000"),  code("0010111"),  code("0000011"),  code("0000100"),
    code("0101000"),  code("0101011"),  code("0010011"),  code("0100100"),  code("0011000"),  code("00000010"),
    code("00000011"), code("00011010"), code("00011011"), code("00010010"), code("00010011"), code("00010100"),
    code("00010101"), code("00010110"), code("00010111"), code("00101000"), code("00101001"), code("00101010"),
    code("00101011"), code("00101100"), code("00101101"), code("00000100"), code("00000101"), code("00001010"),
    code("00001011"), code("01010010"), code("01010011"), code("01010100"), code("01010101"), code("00100100"),
    code("00100101"), code("01011000"), code("01011001"), code("01011010"), code("01011011"), code("01001010"),
    code("01001011"), code("00110010"), code("00110011"), code("00110100"),
};

inline constexpr code_word black_terminating[64] = {
    code("0000110111"),   code("010"),          code("11"),           code("10"),
    code("011"),          code("0011"),         code("0010"),         code("00011"),
    code("000101"),       code("000100"),       code("0000100"),      code("0000101"),
    code("0000111"),      code("00000100"),     code("00000111"),     code("000011000"),
    code("0000010111"),   code("0000011000"),   code("0000001000"),   code("00001100111"),
    code("00001101000"),  code("00001101100"),  code("00000110111"),  code("00000101000"),
    code("00000010111"),  code("00000011000"),  code("000011001010"), code("000011001011"),
    code("000011001100"), code("000011001101"), code("000001101000"), code("000001101001"),
    code("000001101010"), code("000001101011"), code("000011010010"), code("000011010011"),
    code("000011010100"), code("000011010101"), code("000011010110"), code("000011010111"),
    code("000001101100"), code("000001101101"), code("000011011010"), code("000011011011"),
    code("000001010100"), code("000001010101"), code("000001010110"), code("000001010111"),
    code("000001100100"), code("000001100101"), code("000001010010"), code("000001010011"),
    code("000000100100"), code("000000110111"), code("000000111000"), code("000000100111"),
    code("000000101000"), code("000001011000"), code("000001011001"), code("000000101011"),
    code("000000101100"), code("000001011010"), code("000001100110"), code("000001100111"),
};

// Make-up codes of one colour: the run of 64 (i + 1) is entry i, 64 to 1728.
inline constexpr int colour_makeup_count = 27;
inline constexpr code_word white_makeup[colour_makeup_count] = {
    code("11011"),     code("10010"),     code("010111"),    code("0110111"),   code("00110110"),
    code("00110111"),  code("01100100"),  code("01100101"),  code("01101000"),  code("01100111"),
    code("011001100"), code("011001101"), code("011010010"), code("011010011"), code("011010100"),
    code("011010101"), code("011010110"), code("011010111"), code("011011000"), code("011011001"),
    code("011011010"), code("011011011"), code("010011000"), code("010011001"), code("010011010"),
    code("011000"),    code("010011011"),
};

inline constexpr code_word black_makeup[colour_makeup_count] = {
    code("0000001111"),    code("000011001000"),  code("000011001001"),  code("000001011011"),
    code("000000110011"),  code("000000110100"),  code("000000110101"),  code("0000001101100"),
    code("0000001101101"), code("0000001001010"), code("0000001001011"), code("0000001001100"),
    code("0000001001101"), code("0000001110010"), code("0000001110011"), code("0000001110100"),
    code("0000001110101"), code("0000001110110"), code("0000001110111"), code("0000001010010"),
    code("0000001010011"), code("0000001010100"), code("0000001010101"), code("0000001011010"),
    code("0000001011011"), code("0000001100100"), code("0000001100101"),
};

// Make-up codes of both colours: the run of 1792 + 64 i is entry i, up to
// 2560; a longer run repeats the code of 2560.
inline constexpr int shared_makeup_count = 13;
inline constexpr std::uint32_t longest_makeup = 2560;
inline constexpr code_word shared_makeup[shared_makeup_count] = {
    code("00000001000"),  code("00000001100"),  code("00000001101"),  code("000000010010"), code("000000010011"),
    code("000000010100"), code("000000010101"), code("000000010110"), code("000000010111"), code("000000011100"),
    code("000000011101"), code("000000011110"), code("000000011111"),
};

// Ends a row in Group 3 coding; twice in a row, the end of a Group 4 block.
inline constexpr code_word end_of_line = code("000000000001");

// Modes of a two-dimensional row.
inline constexpr code_word pass_code = code("0001");
inline constexpr code_word horizontal_code = code("001");
// a1 is b1 - 3 ... b1 + 3: entry offset + 3.
inline constexpr code_word vertical_codes[7] = {
    code("0000010"), code("000010"), code("010"), code("1"), code("011"), code("000011"), code("0000011"),
};
// The way into uncompressed mode, followed by three bits.
inline constexpr code_word extension_code = code("0000001");

}  // namespace plavex::fax
