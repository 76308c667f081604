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
//      most nine names; a name "a[n]" is the n-th element named a, as in
//      the reader's paths. A field whose items several types write alike
//      takes the rows of a shared item table (tables/items.inc) below an
//      element of the type: items_below(n, kCaptureLocationItems, "a/b");
//      field_rows() makes one flat table of such rows and single rows.
//   2. Register it: include the file and add its table to kFieldPathTables in
//      field_paths.cpp. InsertRecordTxtField then sets the type's fields in
//      an XML transaction.
//   A row whose value an earlier version wrote elsewhere (where the schemas
//   have no place for it) names that place: moved_from(row, "old/path").
//   A row that is a procedure rather than a path names a FieldProcedure; a
//   way of matching that is not one of FieldMatch's becomes a new
//   FieldMatch. A type that finds its records otherwise than by type and
//   IDC gives its table a RecordResolver.
//   tests/xml checks each table's row count and that the reader reads back
//   every row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace plavex {

enum class FieldMatch : uint8_t {
  number_or_mnemonic,  // the field number, or one of the (upper-cased) mnemonics
  number_and_item,     // the field number and the (upper-cased) item mnemonic
  exact_mnemonic,      // the mnemonic exactly as the caller passed it; no number
};

class PackageEdit;
struct FieldPathRow;
// Places `value` for a row that is not a plain path, below the record element.
using FieldProcedure = void (*)(PackageEdit& edit, pugi::xml_node record_element, const FieldPathRow& row,
                                std::string_view value);

struct FieldPathRow {
  int field_number = 0;
  FieldMatch match = FieldMatch::number_or_mnemonic;
  std::string_view mnemonics;  // "MNE", or "MNE|ALIAS" for further mnemonics
  std::string_view path;       // "" for a row that matches and changes nothing
  FieldProcedure procedure = nullptr;
  // A row of a shared item table: the element of the type that its path
  // starts below ("" for the record element).
  std::string_view below = {};
  // Where earlier versions wrote the value, below the table's base ("" for
  // none). A value written at `path` replaces the one there: the element
  // goes, or its text when it holds the new element (a value written as the
  // text of an element that holds it in a child); a procedure row says what
  // it does with it.
  std::string_view moved_from = {};

  bool ignored() const { return path.empty() && procedure == nullptr; }
};

// Finds the record element of an IDC of 0 or more for a type whose records
// are not simply found by type and IDC; it may make the record, and then
// sets `created`. A null node, after its own report, when there is none.
using RecordResolver = pugi::xml_node (*)(PackageEdit& edit, int32_t idc, bool& created);

struct FieldPathTable {
  int record_type;
  std::string_view base;  // the path every row's path starts below ("" for the record element)
  std::span<const FieldPathRow> rows;
  RecordResolver resolve_record = nullptr;  // null: FindRecordElementByIDC
};

// Shorthands for the tables.
constexpr FieldPathRow either(int field_number, std::string_view mnemonics, std::string_view path) {
  return {field_number, FieldMatch::number_or_mnemonic, mnemonics, path};
}
constexpr FieldPathRow item(int field_number, std::string_view item_mnemonic, std::string_view path) {
  return {field_number, FieldMatch::number_and_item, item_mnemonic, path};
}
// An item whose value `procedure` places, `path` being where it goes by default.
constexpr FieldPathRow item(int field_number, std::string_view item_mnemonic, std::string_view path,
                            FieldProcedure procedure) {
  return {field_number, FieldMatch::number_and_item, item_mnemonic, path, procedure};
}
// A row whose value `procedure` places, `path` being where it goes by default.
constexpr FieldPathRow either(int field_number, std::string_view mnemonics, std::string_view path,
                              FieldProcedure procedure) {
  return {field_number, FieldMatch::number_or_mnemonic, mnemonics, path, procedure};
}
constexpr FieldPathRow ignored(int field_number, std::string_view mnemonics) {
  return {field_number, FieldMatch::number_or_mnemonic, mnemonics, {}};
}
constexpr FieldPathRow ignored_item(int field_number, std::string_view item_mnemonic) {
  return {field_number, FieldMatch::number_and_item, item_mnemonic, {}};
}
// A row matched by nothing but the mnemonic exactly as passed, whose value
// `procedure` places; `field_number` is the field the value belongs to.
constexpr FieldPathRow exact(int field_number, std::string_view mnemonic, std::string_view path,
                             FieldProcedure procedure) {
  return {field_number, FieldMatch::exact_mnemonic, mnemonic, path, procedure};
}

// The row, whose value earlier versions wrote at `path` (see
// FieldPathRow::moved_from).
constexpr FieldPathRow moved_from(FieldPathRow row, std::string_view path) {
  row.moved_from = path;
  return row;
}

// A row of a shared item table: its field number and the element its path
// starts below are those of the type that uses it (items_below).
constexpr FieldPathRow table_item(std::string_view item_mnemonic, std::string_view path) {
  return item(0, item_mnemonic, path);
}

// The rows of a shared item table as rows of field `field_number`, below the
// element `below` ("" for the record element itself).
template <size_t N>
constexpr std::array<FieldPathRow, N> items_below(int field_number, const FieldPathRow (&items)[N],
                                                  std::string_view below) {
  std::array<FieldPathRow, N> rows{};
  for (size_t i = 0; i < N; ++i) {
    rows[i] = items[i];
    rows[i].field_number = field_number;
    rows[i].below = below;
  }
  return rows;
}

namespace field_rows_detail {
template <typename Part>
inline constexpr size_t count = 1;
template <size_t N>
inline constexpr size_t count<std::array<FieldPathRow, N>> = N;
}  // namespace field_rows_detail

// One table of rows, in the order given, from single rows and the arrays of
// items_below.
template <typename... Parts>
constexpr auto field_rows(const Parts&... parts) {
  std::array<FieldPathRow, (field_rows_detail::count<Parts> + ...)> rows{};
  size_t next = 0;
  const auto append = [&](const auto& part) {
    if constexpr (std::is_same_v<std::decay_t<decltype(part)>, FieldPathRow>) {
      rows[next++] = part;
    } else {
      for (const FieldPathRow& row : part) rows[next++] = row;
    }
  };
  (append(parts), ...);
  return rows;
}

// The table of a record type, or null when none is registered.
const FieldPathTable* field_path_table(int record_type);
// Every registered table.
std::span<const FieldPathTable* const> field_path_tables();

// The first row, in the table's order, that the field number or the
// mnemonic matches; null when none does. `mnemonic` is the caller's: its
// ASCII letters are upper-cased for every row but an exact_mnemonic one. A
// field number of -1 matches no row.
const FieldPathRow* find_field_row(const FieldPathTable& table, int32_t field_number, std::string_view mnemonic);

// The element path of a row below the record element: the table's base, the
// element a shared item lies below, and the row's own path.
std::string field_row_path(const FieldPathTable& table, const FieldPathRow& row);

// Places `value` as the row says, below `record_element` (the base of the
// table included), and takes out the element the row's value was moved
// from. An ignored row changes nothing and returns false.
bool apply_field_row(PackageEdit& edit, const FieldPathTable& table, const FieldPathRow& row,
                     pugi::xml_node record_element, std::string_view value);

}  // namespace plavex
