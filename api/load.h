// Loading: encoding recognition and the two readers behind the loaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plavex {

// True when one of the first five bytes stands where "<?xml" has it.
bool looks_like_xml(const uint8_t* data, int32_t size);
// ".xml" for "A.XML"; "" when the last path component has no full stop.
std::string lower_case_extension(const std::string& path);

int32_t load_from_memory(const uint8_t* data, int32_t size);
int32_t load_traditional(const uint8_t* data, int32_t size);

// Reads a whole file; false after reporting a file that cannot be read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);

// The XML encoding's loaders: 1 when the document was read and walked; 0
// after the report of bytes that are no XML document, with the previous
// transaction left as it was.
int32_t load_xml_from_memory(const uint8_t* data, int32_t size);
int32_t load_xml_from_file(const std::string& path);

}  // namespace plavex
