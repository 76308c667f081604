// Names of the standard's codes (compression, finger position, impression
// type) and a digit filter. Pure functions: no library state, no reports.
#pragma once

#include <cstdint>
#include <optional>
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

// The compressions of image data, by their three names: the code a binary
// header carries (GCA 1), the label a tagged record carries (CGA "WSQ20")
// and the extension of a file of such data (".wsq").
//
// The code a text names: a label ("WSQ20", or the older "WSQ") or the
// code's own decimal text ("1"), matched exactly; nullopt for any other.
std::optional<int32_t> compression_code_of_text(std::string_view text);
// The label of a code ("WSQ20" for 1); "" for an unknown code.
std::string_view compression_label(int32_t code);
// The extension of a file of data with the code (".wsq"; ".bin" for data
// without compression); "" for an unknown code.
std::string_view compression_file_extension(int32_t code);
// The code of a file extension (".wsq" gives 1), compared without regard to
// case; any other extension, or none, gives 0 (no compression).
int32_t compression_code_of_extension(std::string_view extension);

}  // namespace plavex
