// The field paths of the XML encoding's editor: for every record type, the
// rows that say where each field, or each item of a field, is written below
// the record element. One matcher and one path setter serve every type.
//
// Adding the field paths of a record type:
//   1. Write its rows as tables/typeN.inc, in the order in which they are
//      tried: either(n, "MNE", path), item(n, "ITEM", path), ignored(n, "MNE"),
//      ignored_item(n, "ITEM"). Further mnemonics of an either() row are
//      joined with "|" ("SLC|HPS"). Paths are element names joined by "/",
//      below the record element (below `base` when the table has one), at
//      most nine names.
//   2. Register it: include the file and add its table to kFieldPathTables in
//      field_paths.cpp. InsertRecordTxtField then sets the type's fields in
//      an XML transaction.
//   A row that is a procedure rather than a path (repeated elements that a
//   path cannot reach beyond the first) names a FieldProcedure; a way of
//   matching that is not one of FieldMatch's becomes a new FieldMatch.
//   tests/xml checks each table's row count and that the reader reads back
//   every row.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>

namespace plavex {

enum class FieldMatch : uint8_t {
  number_or_mnemonic,  // the field number, or one of the (upper-cased) mnemonics
  number_and_item,     // the field number and the (upper-cased) item mnemonic
};

struct FieldPathRow;
// Places `value` for a row that is not a plain path, below the record element.
using FieldProcedure = void (*)(pugi::xml_node record_element, const FieldPathRow& row, std::string_view value);

struct FieldPathRow {
  int field_number = 0;
  FieldMatch match = FieldMatch::number_or_mnemonic;
  std::string_view mnemonics;  // "MNE", or "MNE|ALIAS" for further mnemonics
  std::string_view path;       // "" for a row that matches and changes nothing
  FieldProcedure procedure = nullptr;

  bool ignored() const { return path.empty() && procedure == nullptr; }
};

struct FieldPathTable {
  int record_type;
  std::string_view base;  // the path every row's path starts below ("" for the record element)
  std::span<const FieldPathRow> rows;
};

// Shorthands for the tables.
constexpr FieldPathRow either(int field_number, std::string_view mnemonics, std::string_view path) {
  return {field_number, FieldMatch::number_or_mnemonic, mnemonics, path};
}
constexpr FieldPathRow item(int field_number, std::string_view item_mnemonic, std::string_view path) {
  return {field_number, FieldMatch::number_and_item, item_mnemonic, path};
}
constexpr FieldPathRow ignored(int field_number, std::string_view mnemonics) {
  return {field_number, FieldMatch::number_or_mnemonic, mnemonics, {}};
}
constexpr FieldPathRow ignored_item(int field_number, std::string_view item_mnemonic) {
  return {field_number, FieldMatch::number_and_item, item_mnemonic, {}};
}

// The table of a record type, or null when none is registered.
const FieldPathTable* field_path_table(int record_type);
// Every registered table.
std::span<const FieldPathTable* const> field_path_tables();

// The first row, in the table's order, that the field number or the
// mnemonic matches; null when none does. `mnemonic` is compared as given:
// callers upper-case it first (upper_case_mnemonic). A field number of -1
// matches no row.
const FieldPathRow* find_field_row(const FieldPathTable& table, int32_t field_number, std::string_view mnemonic);

// The mnemonic as the rows compare it: ASCII letters upper-cased.
std::string upper_case_mnemonic(std::string_view mnemonic);

// Places `value` as the row says, below `record_element` (the base of the
// table included). An ignored row changes nothing and returns false.
bool apply_field_row(const FieldPathTable& table, const FieldPathRow& row, pugi::xml_node record_element,
                     std::string_view value);

}  // namespace plavex
