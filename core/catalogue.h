// The fixed mnemonic (Code) and Description of every field of every record
// type. Each catalogue is built once per record type and encoding and shared
// by every table of that type, so a record never holds a copy of it.
#pragma once

#include <memory>
#include <string_view>

#include "platform/string_table.h"

namespace plavex {

// The encoding a table is filled for; it only changes row 1 (and Type-1 rows
// 3 and 15). The value mirrors `transaction_encoding` (0 or 1), so a caller
// may cast that setting directly: any other value gives Type-2 the default
// row 1 ("1", "User-defined field") and the other types the traditional rows.
enum class Encoding { traditional = 0, xml = 1 };

// Row count of a catalogued table of the type: 9, 9, 9, 9, 10 and 8 for
// Types 3 to 8, 999 for Types 9 to 22, 98 and 99, 16384 for Type-2, 19 for
// Type-1 (its default; the Type-1 table's real size is a setting), 0 for a
// type that does not exist.
int catalogue_row_count(int record_type);

// The Code and Description columns of a record type: row 0 holds "Code" and
// "Description", row n field n. Built on first use, immutable afterwards;
// null for a type that does not exist. Type-2 gives the profile-1 template.
// They live as long as the program.
const SharedColumns* record_catalogue(int record_type, Encoding encoding);

// Writes row 0's headers and attaches the type's catalogue to `table`; the
// Value column of rows 1 and up is left alone. A table smaller than the
// catalogue (a Type-1 table under 19 rows) keeps what fits and then raises
// IndexOutOfRange for column 0 of its first missing row.
void FillRecordFieldCatalogue(int record_type, StringTable& table, Encoding encoding);

// Points the Type-2 template's Code and Description columns at a profile:
// 0 (record fields only), 1 (INT-I, the one in use) or 2 (FBI EBTS); any
// other profile gives every row its number and "User-defined field".
void FillType2FieldTemplate(StringTable& type2_field_template, int profile, Encoding encoding);

// The decimal text of 0 to 16384 ("0", "35", "16383"), valid for the whole
// program; empty outside that range.
std::string_view field_number_text(int number);

}  // namespace plavex
