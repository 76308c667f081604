// A three-column table of texts (Code, Value, Description), the in-memory
// grid every record's fields live in.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/compact_text.h"
#include "platform/sparse_array.h"

namespace plavex {

// Raised by a cell access outside the table; the text is the table's own.
class IndexOutOfRange : public std::runtime_error {
 public:
  IndexOutOfRange(int col, int row);
};

// Code and Description columns shared by many tables: a record type's
// catalogue is built once and every record of the type refers to it.
// The views point at texts that live as long as the program.
struct SharedColumns {
  std::vector<std::string_view> code;         // index = row
  std::vector<std::string_view> description;  // index = row
};

class StringTable {
 public:
  static constexpr int kColumns = 3;
  static constexpr int kColumnWidths[kColumns] = {40, 100, 300};

  explicit StringTable(int rows = 0, std::shared_ptr<const SharedColumns> shared = nullptr);
  StringTable(const StringTable& other);
  StringTable& operator=(const StringTable& other);
  StringTable(StringTable&&) noexcept = default;
  StringTable& operator=(StringTable&&) noexcept = default;

  int row_count() const { return rows_; }
  int col_count() const { return kColumns; }
  int column_width(int col) const;

  // Both raise IndexOutOfRange for a cell outside col < 3, row < row_count().
  std::string_view cell(int col, int row) const;
  void set_cell(int col, int row, std::string_view text) {
    // A Value cell with room kept for it, the step of every field of a load,
    // is written in place; the rest (and every check that fails) below.
    if (col == 1 && row >= 0 && row < rows_ && !values_.full()) return values_.slot(row).assign(text);
    write_cell(col, row, text);
  }

  // Code and Description come from `shared` unless a cell was written.
  void set_shared_columns(std::shared_ptr<const SharedColumns> shared);
  const std::shared_ptr<const SharedColumns>& shared_columns() const { return shared_; }

  // The Value cells that were written, by row: a walk over every row reads
  // them in step instead of looking each one up.
  const std::vector<std::pair<int, CompactText>>& written_values() const { return values_.entries(); }
  // Whether a Value cell was written at `row`, or at any row.
  bool holds_value(int row) const { return values_.find(row) != nullptr; }
  bool holds_values() const { return !values_.empty(); }
  // Writes the Value cells in `written`, in the order written, over those the
  // table holds: the last text written to a row wins, and a row whose last
  // text is empty holds none. `written` is left empty (its room kept for the
  // next table). Rows outside the table are dropped.
  void take_written_values(std::vector<std::pair<int, CompactText>>& written);
  // Empties column 1 (the Value column), its header included.
  void clear_values();
  // A copy with column 1 empty, made without copying its values.
  StringTable without_values() const;
  // Gives back the room kept for values still to come.
  void shrink_to_fit() { values_.shrink_to_fit(); }
  // Room for `count` more Value cells, for a writer that knows how many follow.
  void reserve_values(size_t count) { values_.reserve_more(count); }

  // First row from 0 down whose Code equals `code` exactly, or -1.
  int find_code(std::string_view code) const;

 private:
  void check(int col, int row) const;
  void write_cell(int col, int row, std::string_view text);

  int rows_ = 0;
  std::shared_ptr<const SharedColumns> shared_;
  SparseArray<CompactText> values_;  // only the rows written
  // Code/Description cells written directly: few tables have any (headers,
  // overrides), so the many record tables pay one pointer for them.
  using WrittenColumn = std::vector<std::pair<int, std::string>>;
  std::unique_ptr<std::array<WrittenColumn, 2>> written_;
};

}  // namespace plavex
