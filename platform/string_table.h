// A three-column table of texts (Code, Value, Description), the in-memory
// grid every record's fields live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/compact_text.h"

namespace plavex {

// Raised by a cell access outside the table; the text is the table's own.
class IndexOutOfRange : public std::runtime_error {
 public:
  IndexOutOfRange(int col, int row);
};

// Code and Description columns shared by many tables: a record type's
// catalogue is built once and every record of the type refers to it.
// The views point at texts that live as long as the program, and so must
// the columns a table is given.
struct SharedColumns {
  std::vector<std::string_view> code;         // index = row
  std::vector<std::string_view> description;  // index = row
};

// The one block of a table's written cells, its memory recycled (a
// transaction holds one a record).
struct ReleaseTableCells {
  void operator()(std::byte* cells) const noexcept;
};
using TableCells = std::unique_ptr<std::byte[], ReleaseTableCells>;

class StringTable {
 public:
  static constexpr int kColumns = 3;
  static constexpr int kColumnWidths[kColumns] = {40, 100, 300};
  // The Value column's header, at row 0 once show_value_header() is called.
  static constexpr std::string_view kValueHeader = "Value";

  // A Value cell for write_values(): a copy of `text`; or, when `borrowed`,
  // `text` where it lies in the bytes the table borrows: from offset `start`
  // to `end`, the offset after the one separator byte that follows it (or
  // after its last byte, when the bytes end there).
  struct ValueWrite {
    int32_t row = 0;
    int32_t start = 0;
    int32_t end = 0;
    bool borrowed = false;
    std::string_view text;
  };
  // Where a borrowed Value cell lies in the bytes: its first byte, and the
  // byte after its separator.
  struct BorrowedPlace {
    int row = 0;
    int32_t start = 0;
    int32_t end = 0;
  };
  // A Value cell as written_values() walks them.
  struct ValueCell {
    int row = 0;
    std::string_view text;
  };
  class ValueCells;

  explicit StringTable(int rows = 0, const SharedColumns* shared = nullptr);
  StringTable(const StringTable& other);
  StringTable& operator=(const StringTable& other);
  StringTable(StringTable&&) noexcept = default;
  StringTable& operator=(StringTable&&) noexcept = default;
  ~StringTable();

  int row_count() const { return rows_; }
  int col_count() const { return kColumns; }
  int column_width(int col) const;

  // Both raise IndexOutOfRange for a cell outside col < 3, row < row_count().
  std::string_view cell(int col, int row) const;
  void set_cell(int col, int row, std::string_view text);

  // Code and Description come from `shared` unless a cell was written.
  void set_shared_columns(const SharedColumns* shared) { shared_ = shared; }
  const SharedColumns* shared_columns() const { return shared_; }
  // Row 0 of the Value column reads kValueHeader until that cell is written
  // or the column cleared: the header every record table shows costs no cell.
  void show_value_header() { value_header_ = true; }

  // The Value cells that were written (the header too), by rising row, each
  // once: a walk over every row reads them in step instead of looking each
  // one up.
  ValueCells written_values() const;
  // Writes Value cells together, in the order given: the last text written
  // to a row wins. A borrowed cell is read from `bytes`, which must stay as
  // they are while the table shows it; it also keeps its place (see
  // borrowed_at_or_before), which a copy written over it later leaves alone.
  // Raises IndexOutOfRange, with nothing written, for a row outside the table.
  void write_values(std::span<const ValueWrite> writes, const char* bytes);
  // Writes the Value cells in `written`, in the order written, over those the
  // table holds: the last text written to a row wins, and a row whose last
  // text is empty holds none. `written` is left empty (its room kept for the
  // next table). Rows outside the table are dropped.
  void take_written_values(std::vector<std::pair<int, CompactText>>& written);
  // Empties column 1 (the Value column), its header included.
  void clear_values();
  // Forgets the borrowed Value cells, and their places.
  void clear_borrowed_values();
  // The borrowed cell with the largest row up to `row`.
  std::optional<BorrowedPlace> borrowed_at_or_before(int row) const;
  // A copy with column 1 empty, made without copying its values.
  StringTable without_values() const;

  // First row from 0 down whose Code equals `code` exactly, or -1.
  int find_code(std::string_view code) const;

 private:
  void check(int col, int row) const;

  int32_t rows_ = 0;
  bool value_header_ = false;
  const SharedColumns* shared_ = nullptr;
  // Every cell written (Code and Description overrides, Values) in one block
  // of exactly their size, made anew by each write (see string_table.cpp);
  // none while nothing is written. A table of many cells is written in one
  // go (write_values, take_written_values), so a block is made once.
  TableCells cells_;
};

// The written Value cells of a table, walked by rising row.
class StringTable::ValueCells {
 public:
  class iterator {
   public:
    using value_type = ValueCell;
    using difference_type = std::ptrdiff_t;
    const ValueCell& operator*() const { return current_; }
    const ValueCell* operator->() const { return &current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    bool operator==(const iterator& other) const {
      return at_end_ == other.at_end_ &&
             (at_end_ || (copied_ == other.copied_ && borrowed_ == other.borrowed_ && header_ == other.header_));
    }

   private:
    friend class ValueCells;
    iterator(const StringTable* table, bool at_end);
    void advance();

    const StringTable* table_ = nullptr;
    size_t copied_ = 0;    // the next copied cell to look at
    size_t borrowed_ = 0;  // the next borrowed cell to look at
    bool header_ = false;  // the header is still to come
    bool at_end_ = true;
    ValueCell current_;
  };

  iterator begin() const { return iterator(table_, false); }
  iterator end() const { return iterator(table_, true); }

 private:
  friend class StringTable;
  explicit ValueCells(const StringTable* table) : table_(table) {}
  const StringTable* table_;
};

}  // namespace plavex
