// The field-path tables of the record types, the registry the text insert
// asks, and the one matcher of their rows.
#include "xml/editor/field_paths.h"

#include <string>

#include "xml/editor/path_setter.h"

namespace plavex {

namespace {

#include "xml/editor/tables/type1.inc"
#include "xml/editor/tables/type2.inc"

constexpr const FieldPathTable* kFieldPathTables[] = {
    &kType1FieldPaths,
    &kType2FieldPaths,
};

// True when `mnemonic` is one of the "|"-separated names.
bool names_include(std::string_view names, std::string_view mnemonic) {
  while (true) {
    const size_t bar = names.find('|');
    if (names.substr(0, bar) == mnemonic) return true;
    if (bar == std::string_view::npos) return false;
    names.remove_prefix(bar + 1);
  }
}

bool row_matches(const FieldPathRow& row, int32_t field_number, std::string_view mnemonic) {
  const bool number = field_number != -1 && field_number == row.field_number;
  switch (row.match) {
    case FieldMatch::number_or_mnemonic:
      return number || (!mnemonic.empty() && names_include(row.mnemonics, mnemonic));
    case FieldMatch::number_and_item:
      return number && mnemonic == row.mnemonics;
  }
  return false;
}

}  // namespace

const FieldPathTable* field_path_table(int record_type) {
  for (const FieldPathTable* table : kFieldPathTables)
    if (table->record_type == record_type) return table;
  return nullptr;
}

std::span<const FieldPathTable* const> field_path_tables() { return kFieldPathTables; }

const FieldPathRow* find_field_row(const FieldPathTable& table, int32_t field_number, std::string_view mnemonic) {
  for (const FieldPathRow& row : table.rows)
    if (row_matches(row, field_number, mnemonic)) return &row;
  return nullptr;
}

std::string upper_case_mnemonic(std::string_view mnemonic) {
  std::string upper(mnemonic);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool apply_field_row(const FieldPathTable& table, const FieldPathRow& row, pugi::xml_node record_element,
                     std::string_view value) {
  if (row.procedure != nullptr) {
    row.procedure(record_element, row, value);
    return true;
  }
  if (row.ignored()) return false;
  if (table.base.empty()) {
    SetXMLPathValue(record_element, row.path, value);
  } else {
    SetXMLPathValue(record_element, std::string(table.base) + "/" + std::string(row.path), value);
  }
  return true;
}

}  // namespace plavex
