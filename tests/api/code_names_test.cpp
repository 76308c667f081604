// The code name tables and the digit filter.
#include "api/code_names.h"

#include <gtest/gtest.h>

#include <string>

namespace plavex {
namespace {

TEST(CodeNames, DigitsOnlyKeepsEveryDigitInOrder) {
  struct Case {
    std::string in, out;
  };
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
  for (const Case& c : cases) EXPECT_EQ(FingerPositionName(c.code), c.name) << '"' << c.code << '"';
}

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

}  // namespace
}  // namespace plavex
