// Loading: encoding recognition and the two readers behind the loaders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/state.h"

namespace plavex {

// True when, after a UTF-8 byte order mark and white space, one of the next
// five bytes stands where "<?xml" has it.
bool looks_like_xml(const uint8_t* data, int32_t size);
// ".xml" for "A.XML"; "" when the last path component has no full stop.
std::string lower_case_extension(const std::string& path);

// The two loaders behind ReadNISTFromMemory and ReadNISTFromFile.
int32_t load_from_memory(const uint8_t* data, int32_t size);
int32_t load_from_file(const std::string& path);
// Makes `bytes` the transaction and parses it; the previous transaction
// comes back when the parse raises.
int32_t load_traditional(TransactionBuffer&& bytes);

// Reads a regular file whole (core/file_reader.h), straight into a block
// that can become the transaction buffer.
std::optional<TransactionBuffer> read_whole_file(const std::string& path);

// The XML encoding's loaders: 1 when the document was read and walked; 0
// after the report of bytes that are no XML document, with the previous
// transaction left as it was.
int32_t load_xml_from_memory(const uint8_t* data, int32_t size);
int32_t load_xml_from_file(const std::string& path);

}  // namespace plavex
