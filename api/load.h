// Loading: encoding recognition and the two readers behind the loaders.
#pragma once

#include <cstdint>
#include <functional>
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

// Reads a regular file whole, straight into a block that can become the
// transaction buffer; nullopt after the report when there is no such file
// ("not found"), the name stands for anything else (a named pipe, a device,
// a folder), the file cannot be read or is too large ("not accessible"), or
// its block cannot be allocated.
std::optional<TransactionBuffer> read_whole_file(const std::string& path);
// The same into the block `make_block(size)` gives for the file's size (null
// when it cannot be had); the count of bytes read.
std::optional<size_t> read_whole_file_into(const std::string& path, const std::function<uint8_t*(size_t)>& make_block);

// The XML encoding's loaders: 1 when the document was read and walked; 0
// after the report of bytes that are no XML document, with the previous
// transaction left as it was.
int32_t load_xml_from_memory(const uint8_t* data, int32_t size);
int32_t load_xml_from_file(const std::string& path);

}  // namespace plavex
