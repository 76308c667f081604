// Reading integer settings from an INI file; section and key names are
// matched without regard to case.
#pragma once

#include <string>

namespace plavex {

// The integer value of [section] key in the file at `path`, or `fallback`
// when the file, the section or the key is missing or the value is not an
// integer. Raises std::runtime_error when the file exists but cannot be read.
int read_ini_integer(const std::string& path, const std::string& section, const std::string& key, int fallback);

}  // namespace plavex
