// The field-path tables of the record types, the registry the text insert
// asks, and the one matcher of their rows.
#include "xml/editor/field_paths.h"

#include <string>

#include "xml/editor/field_procedures.h"
#include "xml/editor/path_setter.h"

namespace plavex {

namespace {

#include "xml/editor/tables/type1.inc"
#include "xml/editor/tables/type2.inc"
#include "xml/editor/tables/items.inc"
#include "xml/editor/tables/type3_to_6.inc"
#include "xml/editor/tables/type7.inc"
#include "xml/editor/tables/type8.inc"
#include "xml/editor/tables/type9.inc"
#include "xml/editor/tables/type10.inc"
#include "xml/editor/tables/type11.inc"
#include "xml/editor/tables/type12.inc"
#include "xml/editor/tables/type13.inc"
#include "xml/editor/tables/type14.inc"
#include "xml/editor/tables/type15.inc"
#include "xml/editor/tables/type16.inc"
#include "xml/editor/tables/type17.inc"
#include "xml/editor/tables/type18.inc"
#include "xml/editor/tables/type19.inc"
#include "xml/editor/tables/type20.inc"
#include "xml/editor/tables/type21.inc"
#include "xml/editor/tables/type22.inc"
#include "xml/editor/tables/type98.inc"
#include "xml/editor/tables/type99.inc"

// The registry in lookup order: field_path_table returns the first table whose record_type
// matches, so a type listed twice resolves to its earlier entry.
constexpr const FieldPathTable* kFieldPathTables[] = {
    &kType1FieldPaths,
    &kType2FieldPaths,
    &kType3FieldPaths,
    &kType4FieldPaths,
    &kType5FieldPaths,
    &kType6FieldPaths,
    &kType7FieldPaths,
    &kType8FieldPaths,
    &kType9FieldPaths,
    &kType10FieldPaths,
    &kType11FieldPaths,
    &kType12FieldPaths,
    &kType13FieldPaths,
    &kType14FieldPaths,
    &kType15FieldPaths,
    &kType16FieldPaths,
    &kType17FieldPaths,
    &kType18FieldPaths,
    &kType19FieldPaths,
    &kType20FieldPaths,
    &kType21FieldPaths,
    &kType22FieldPaths,
    &kType98FieldPaths,
    &kType99FieldPaths,
};

// Starts from the parent, so a node is never its own ancestor; apply_field_row uses this to tell
// whether the new element lies inside the former one.
bool is_ancestor(pugi::xml_node ancestor, pugi::xml_node node) {
  for (node = node.parent(); node; node = node.parent())
    if (node == ancestor) return true;
  return false;
}

// True when `mnemonic` is one of the "|"-separated names.
bool names_include(std::string_view names, std::string_view mnemonic) {
  // Example: names "SLC|HPS", mnemonic "HPS": the first pass compares "SLC" and drops "SLC|"; the
  // second finds no bar, so substr(0, npos) is "HPS" and matches.
  while (true) {
    const size_t bar = names.find('|');
    if (names.substr(0, bar) == mnemonic) return true;
    if (bar == std::string_view::npos) return false;
    names.remove_prefix(bar + 1);
  }
}

// The mnemonic as most rows compare it: ASCII letters upper-cased.
std::string upper_case_mnemonic(std::string_view mnemonic) {
  // Only a to z change; every other byte, non-ASCII included, is copied as it is, so the
  // comparison stays byte by byte.
  std::string upper(mnemonic);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool row_matches(const FieldPathRow& row, int32_t field_number, std::string_view upper, std::string_view as_given) {
  // A field number of -1 never counts as a number match, not even against a row whose own field
  // number is -1.
  const bool number = field_number != -1 && field_number == row.field_number;
  switch (row.match) {
    case FieldMatch::number_or_mnemonic:
      // The empty check keeps a missing mnemonic from matching a row through an empty segment of
      // its names.
      return number || (!upper.empty() && names_include(row.mnemonics, upper));
    case FieldMatch::number_and_item:
      // Both must hold, and the item mnemonic is compared whole, so "|" gives these rows no
      // further names.
      return number && upper == row.mnemonics;
    case FieldMatch::exact_mnemonic:
      // The caller's mnemonic before upper-casing; the field number plays no part.
      return as_given == row.mnemonics;
  }
  // Reached only when row.match holds a value outside the enum.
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
  // Upper-cased once per lookup, not once per row; rows are tried in table order and the first
  // match wins, so an earlier row shadows a later one that the same input matches.
  const std::string upper = upper_case_mnemonic(mnemonic);
  for (const FieldPathRow& row : table.rows)
    if (row_matches(row, field_number, upper, mnemonic)) return &row;
  return nullptr;
}

std::string field_row_path(const FieldPathTable& table, const FieldPathRow& row) {
  std::string path;
  // Empty parts are skipped, so no leading or doubled "/" appears: base "biom:A", below "", path
  // "b/c" gives "biom:A/b/c".
  for (const std::string_view part : {table.base, row.below, row.path}) {
    if (part.empty()) continue;
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

bool apply_field_row(PackageEdit& edit, const FieldPathTable& table, const FieldPathRow& row,
                     pugi::xml_node record_element, std::string_view value) {
  // A procedure row reports a change whatever it does, and is checked before ignored() because its
  // path may be empty.
  if (row.procedure != nullptr) {
    row.procedure(edit, record_element, row, value);
    return true;
  }
  if (row.ignored()) return false;
  const std::string path = field_row_path(table, row);
  SetXMLPathValue(edit, record_element, path, value);
  // The former element is looked up after the write, so the ancestor test compares it with what
  // now stands at the new path.
  if (!row.moved_from.empty()) {
    const pugi::xml_node written = existing_path_element(record_element, path);
    const std::string former =
        table.base.empty() ? std::string(row.moved_from) : std::string(table.base) + "/" + std::string(row.moved_from);
    // A value written as the text of an element that holds it in a child now
    // loses that text; one written elsewhere loses its element.
    if (const pugi::xml_node element = existing_path_element(record_element, former)) {
      if (is_ancestor(element, written)) remove_text_beside_children(edit, element);
      else remove_element(edit, element, record_element);
    }
  }
  return true;
}

}  // namespace plavex
