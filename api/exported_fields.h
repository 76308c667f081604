// The exported field list: a record's table as text.
#pragma once

#include <string>

#include "platform/string_table.h"

namespace plavex {

// One "Code,Value" line per field row (rows 1 and up) of the table.
std::string exported_field_lines(const StringTable& table);

}  // namespace plavex
