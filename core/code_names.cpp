/*
 * Maps the standard's numeric and text codes to display names through constant tables searched in
 * order, and ties each compression code to its label and file extension. The two name_of overloads
 * do the lookups: number tables give "Unknown" for a missing code and text tables give an empty
 * string. In kCompressions the first row of a code holds its main label and extension, which
 * compression_label and compression_file_extension read through first_row_of. The lookups by text
 * or by extension scan every row and take the first match.
 */
#include "core/code_names.h"

#include <cctype>
#include <span>

namespace plavex {

namespace {

struct NumberName {
  int32_t code;
  std::string_view name;
};

// Text codes are compared exactly, so "01" or " 1" finds no finger position.
struct TextName {
  std::string_view code;
  std::string_view name;
};

constexpr NumberName kCompressionAlgorithms[] = {
    {0, "Uncompressed"},
    {1, "WSQ"},
    {2, "JPEG ISO/IEC 10918 (Lossy)"},
    {3, "JPEG ISO/IEC 10918 (Lossless)"},
    {4, "JPEG 2000 ISO/IEC 15444-1 (Lossy)"},
    {5, "JPEG 2000 ISO/IEC 15444-1 (Lossless)"},
    {6, "Portable Network Graphics"},
};

constexpr NumberName kBinaryCompressions[] = {
    {0, "Binary uncompressed"},
    {1, "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)"},
};

constexpr TextName kFingerPositions[] = {
    {"0", "Unknown"},
    {"1", "Right thumb"},
    {"2", "Right index finger"},
    {"3", "Right middle finger"},
    {"4", "Right ring finger"},
    {"5", "Right little finger"},
    {"6", "Left thumb"},
    {"7", "Left index finger"},
    {"8", "Left middle finger"},
    {"9", "Left ring finger"},
    {"10", "Left little finger"},
    {"11", "Plain right thumb"},
    {"12", "Plain left thumb"},
    {"13", "Plain right four fingers"},
    {"14", "Plain left four fingers"},
    {"19", "EJI or tip"},
    {"255", "Empty"},
};

constexpr TextName kImpressionTypes[] = {
    {"0", "Live-scan plain"},
    {"1", "Live-scan rolled"},
    {"2", "Nonlive-scan plain"},
    {"3", "Nonlive-scan rolled"},
    {"4", "Latent impression"},
    {"5", "Latent tracing"},
    {"6", "Latent photo"},
    {"7", "Latent lift"},
    {"8", "Live-scan vertical swipe"},
    {"10", "Live-scan palm"},
    {"11", "Nonlive-scan palm"},
    {"12", "Latent palm impression"},
    {"13", "Latent palm tracing"},
    {"14", "Latent palm photo"},
    {"15", "Latent palm lift"},
    {"20", "Live-scan optical contact plain"},
    {"21", "Live-scan optical contact rolled"},
    {"22", "Live-scan non-optical contact plain"},
    {"23", "Live-scan non-optical contact rolled"},
    {"24", "Live-scan optical contactless plain"},
    {"25", "Live-scan optical contactless rolled"},
    {"26", "Live-scan non-optical contactless plain"},
    {"27", "Live-scan non-optical contactless rolled"},
    {"28", "Other"},
    {"29", "Unknown"},
};

struct Compression {
  int32_t code;
  std::string_view label;      // "" when the row only adds an extension
  std::string_view extension;  // "" when the row only adds a label
};

// The first row of a code gives its label and extension; later rows of the
// same code add another label or extension that also names it.
constexpr Compression kCompressions[] = {
    {0, "NONE", ".bin"}, {1, "WSQ20", ".wsq"}, {1, "WSQ", ""},    {2, "JPEGB", ".jpg"}, {2, "", ".jpeg"},
    {3, "JPEGL", ".jpg"}, {4, "JP2", ".jp2"},  {5, "JP2L", ".jp2"}, {6, "PNG", ".png"},
};

// Only the first row counts: code 2 gives "JPEGB" and ".jpg", never ".jpeg".
const Compression* first_row_of(int32_t code) {
  for (const Compression& row : kCompressions)
    if (row.code == code) return &row;
  return nullptr;
}

// Lengths are compared first. Each byte goes through unsigned char because tolower needs a value
// representable as one, or EOF.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A code missing from the table gives "Unknown", unlike the text overload below, which gives an
// empty string.
std::string name_of(std::span<const NumberName> table, int32_t code) {
  for (const auto& entry : table)
    if (entry.code == code) return std::string(entry.name);
  return "Unknown";
}

std::string name_of(std::span<const TextName> table, std::string_view code) {
  for (const auto& entry : table)
    if (entry.code == code) return std::string(entry.name);
  return {};
}

}  // namespace

// Only the ASCII digits are kept, whatever the locale.
std::string DigitsOnly(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string CompressionAlgorithmName(int32_t code) { return name_of(kCompressionAlgorithms, code); }
std::string BinaryCompressionName(int32_t code) { return name_of(kBinaryCompressions, code); }
std::string FingerPositionName(std::string_view code) { return name_of(kFingerPositions, code); }
std::string ImpressionTypeName(std::string_view code) { return name_of(kImpressionTypes, code); }

// Empty labels are skipped, so an empty text cannot match the row that only adds ".jpeg". "WSQ"
// finds the second row of code 1, "2" matches code 2 by its decimal text, and "" matches nothing.
std::optional<int32_t> compression_code_of_text(std::string_view text) {
  for (const Compression& row : kCompressions)
    if ((!row.label.empty() && row.label == text) || std::to_string(row.code) == text) return row.code;
  return std::nullopt;
}

std::string_view compression_label(int32_t code) {
  const Compression* row = first_row_of(code);
  return row ? row->label : std::string_view();
}

std::string_view compression_file_extension(int32_t code) {
  const Compression* row = first_row_of(code);
  return row ? row->extension : std::string_view();
}

// The first row with the extension wins, so ".jpg" gives 2 even though code 3 shares it, ".JP2"
// gives 4, and ".jpeg" reaches the row that only adds it. An unknown extension returns 0, the same
// as ".bin".
int32_t compression_code_of_extension(std::string_view extension) {
  for (const Compression& row : kCompressions)
    if (!row.extension.empty() && equal_ignoring_case(row.extension, extension)) return row.code;
  return 0;
}

}  // namespace plavex
