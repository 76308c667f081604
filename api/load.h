// Loading: encoding recognition and the two readers behind the loaders.
#pragma once

#include <cstdint>
#include <string>

namespace plavex {

// True when one of the first five bytes stands where "<?xml" has it.
bool looks_like_xml(const uint8_t* data, int32_t size);
// ".xml" for "A.XML"; "" when the last path component has no full stop.
std::string lower_case_extension(const std::string& path);

int32_t load_from_memory(const uint8_t* data, int32_t size);
int32_t load_traditional(const uint8_t* data, int32_t size);

// The XML encoding's loaders; until the XML reader exists they refuse the data.
int32_t load_xml_from_memory(const uint8_t* data, int32_t size);
int32_t load_xml_from_file(const std::string& path);

}  // namespace plavex
