// The one way the library writes a file: the bytes go to a temporary file
// beside the target, which replaces the target only once every byte is
// written, so a failed save never leaves a cut file where a good one was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plavex {

// Writes `size` bytes as the whole content of the file `file_name` names. A
// symbolic link is followed to the file it names, which is replaced (the
// link stays); a file that is replaced keeps its permissions. The directory
// must exist. Reports "Error: file not written. Unable to write file:", the
// name and the system's reason, and returns false, leaving nothing behind
// and the file as it was, when the file cannot be written in full, the name
// stands in a loop of links, or the caller may not write the file.
bool write_file_replacing(const std::string& file_name, const uint8_t* bytes, size_t size);

}  // namespace plavex
