// The code name tables and the digit filter.
#include "core/code_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace plavex {
namespace {

// DigitsOnly must drop every non-digit byte and keep the digits in their original order. That
// covers control bytes and an embedded NUL. Empty input and input with no digits both give an
// empty string.
TEST(CodeNames, DigitsOnlyKeepsEveryDigitInOrder) {
  struct Case {
    std::string in, out;
  };
  // The last case passes an explicit length of 3, so the NUL stays inside the string; built from
  // the bare literal, the string would stop at the NUL and hold only "4".
  const Case cases[] = {
      {"12", "12"},
      {"1\x1E" "2\x1F" "3", "123"},
      {"", ""},
      {"abc", ""},
      {" 0a9-8.7", "0987"},
      {std::string("4\0" "5", 3), "45"},
  };
  for (const Case& c : cases) EXPECT_EQ(DigitsOnly(c.in), c.out) << c.in;
}

// Both name functions are checked for each code from 0 to 6 and for out-of-range codes. Only codes
// 0 and 1 have a binary compression name, and 7, -1 and INT32_MIN all give "Unknown".
TEST(CodeNames, CompressionNamesByNumber) {
  struct Case {
    int32_t code;
    const char* algorithm;
    const char* binary;
  };
  const Case cases[] = {
      {0, "Uncompressed", "Binary uncompressed"},
      {1, "WSQ", "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)"},
      {2, "JPEG ISO/IEC 10918 (Lossy)", "Unknown"},
      {3, "JPEG ISO/IEC 10918 (Lossless)", "Unknown"},
      {4, "JPEG 2000 ISO/IEC 15444-1 (Lossy)", "Unknown"},
      {5, "JPEG 2000 ISO/IEC 15444-1 (Lossless)", "Unknown"},
      {6, "Portable Network Graphics", "Unknown"},
      {7, "Unknown", "Unknown"},
      {-1, "Unknown", "Unknown"},
      {INT32_MIN, "Unknown", "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompressionAlgorithmName(c.code), c.algorithm) << c.code;
    EXPECT_EQ(BinaryCompressionName(c.code), c.binary) << c.code;
  }
}

// Finger positions are looked up by exact text. Leading zeros, spaces, the empty string and codes
// 15, 18 and 20 give an empty string rather than "Unknown", which is the name of code "0".
TEST(CodeNames, FingerPositionsMatchTheTextExactly) {
  struct Case {
    const char* code;
    const char* name;
  };
  const Case cases[] = {
      {"0", "Unknown"},  {"1", "Right thumb"},       {"5", "Right little finger"}, {"6", "Left thumb"},
      {"10", "Left little finger"}, {"13", "Plain right four fingers"}, {"14", "Plain left four fingers"},
      {"19", "EJI or tip"}, {"255", "Empty"},
      {"01", ""}, {"15", ""}, {" 1", ""}, {"1 ", ""}, {"", ""}, {"18", ""}, {"20", ""},
  };
  // The code is quoted in the failure message so that empty and space-padded cases stay visible.
  for (const Case& c : cases) EXPECT_EQ(FingerPositionName(c.code), c.name) << '"' << c.code << '"';
}

// Impression types follow the same exact-text rule: "9", "16", "19" and "30" give an empty string,
// and "00" is refused though "0" is known.
TEST(CodeNames, ImpressionTypesMatchTheTextExactly) {
  struct Case {
    const char* code;
    const char* name;
  };
  const Case cases[] = {
      {"0", "Live-scan plain"}, {"4", "Latent impression"}, {"8", "Live-scan vertical swipe"},
      {"10", "Live-scan palm"}, {"15", "Latent palm lift"}, {"20", "Live-scan optical contact plain"},
      {"27", "Live-scan non-optical contactless rolled"}, {"28", "Other"}, {"29", "Unknown"},
      {"9", ""}, {"16", ""}, {"19", ""}, {"30", ""}, {"00", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ImpressionTypeName(c.code), c.name) << '"' << c.code << '"';
}

// compression_code_of_text accepts the upper-case label, "WSQ" as well as "WSQ20", or the decimal
// code. Lower case, leading zeros, spaces, code 7 and the bare "JPEG" give no value.
TEST(CodeNames, CompressionsByCodeLabelAndExtension) {
  struct Case {
    std::string text;
    std::optional<int32_t> code;
  };
  const Case texts[] = {
      {"NONE", 0}, {"0", 0},   {"WSQ20", 1}, {"WSQ", 1},          {"1", 1},          {"JPEGB", 2},     {"JPEGL", 3},
      {"JP2", 4},  {"JP2L", 5}, {"PNG", 6},  {"6", 6},            {"wsq20", std::nullopt}, {"01", std::nullopt},
      {"", std::nullopt}, {"7", std::nullopt}, {" 1", std::nullopt}, {"JPEG", std::nullopt},
  };
  for (const Case& c : texts) EXPECT_EQ(compression_code_of_text(c.text), c.code) << c.text;

  struct CodeCase {
    int32_t code;
    std::string label, extension;
  };
  // Codes 2 and 3 share ".jpg" and codes 4 and 5 share ".jp2". Codes 7 and -1 give an empty label
  // and an empty extension.
  const CodeCase codes[] = {
      {0, "NONE", ".bin"}, {1, "WSQ20", ".wsq"}, {2, "JPEGB", ".jpg"}, {3, "JPEGL", ".jpg"},
      {4, "JP2", ".jp2"},  {5, "JP2L", ".jp2"},  {6, "PNG", ".png"},   {7, "", ""},   {-1, "", ""},
  };
  for (const CodeCase& c : codes) {
    EXPECT_EQ(compression_label(c.code), c.label) << c.code;
    EXPECT_EQ(compression_file_extension(c.code), c.extension) << c.code;
  }

  struct ExtensionCase {
    std::string extension;
    int32_t code;
  };
  // Extension lookup ignores case but needs the leading dot. A shared extension maps to the lower
  // code of its pair (".jpg" to 2, ".jp2" to 4), and anything unmatched gives 0, the same code
  // ".bin" gives.
  const ExtensionCase extensions[] = {
      {".wsq", 1}, {".WSQ", 1}, {".jpg", 2}, {".Jpeg", 2}, {".jp2", 4}, {".PNG", 6},
      {".bin", 0}, {".j2k", 0}, {".jpgx", 0}, {"", 0},    {"wsq", 0},
  };
  for (const ExtensionCase& c : extensions) EXPECT_EQ(compression_code_of_extension(c.extension), c.code) << c.extension;
}

}  // namespace
}  // namespace plavex
