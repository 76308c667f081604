// Names of the standard's codes (compression, finger position, impression
// type) and a digit filter. Pure functions: no library state, no reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plavex {

// The characters "0" to "9" of the text, in order; everything else dropped.
std::string DigitsOnly(std::string_view text);
// Name of a grayscale compression code (GCA); "Unknown" for any other number.
std::string CompressionAlgorithmName(int32_t code);
// Name of a binary compression code (BCA); "Unknown" for any other number.
std::string BinaryCompressionName(int32_t code);
// Name of a finger position code, matched exactly as text; "" when none.
std::string FingerPositionName(std::string_view code);
// Name of an impression type code, matched exactly as text; "" when none.
std::string ImpressionTypeName(std::string_view code);

}  // namespace plavex
