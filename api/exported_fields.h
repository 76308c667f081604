// The exported field list: a record's table as text.
#pragma once

#include <string>

#include "platform/string_table.h"

namespace plavex {

// Appends one "Code,Value" line per field row (rows 1 and up) of the table.
void append_exported_field_lines(const StringTable& table, std::string& text);

}  // namespace plavex
