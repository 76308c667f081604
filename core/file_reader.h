// The one way the library reads a whole file: a load of a transaction and
// an insert of binary data from a file alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plavex {

// What a load answers when the block for the transaction cannot be had.
inline constexpr std::string_view kBufferAllocationFailedMessage = "Error: malloc for buffer failed";

// Reads a regular file whole into the block `make_block(size)` gives for
// its size (null when it cannot be had); the count of bytes read, fewer when
// the file shrank since it was measured. Nullopt after the report when there
// is no such file ("Error: file not found. Unable to read file:" and the
// name), the name stands for anything else (a named pipe, a device, a
// folder), the file cannot be read or is too large for one transaction
// ("Error: file not accessible. ..."), or its block cannot be had
// (kBufferAllocationFailedMessage). What `make_block` raises goes through.
std::optional<size_t> read_whole_file_into(const std::string& path, const std::function<uint8_t*(size_t)>& make_block);

}  // namespace plavex
