/*
 * Exercises StringTable. Cells outside the table raise IndexOutOfRange with a fixed text. A table
 * can read columns 0 and 2 from a SharedColumns held with other tables until it writes a cell of
 * its own. Column 1 values are stored per row. Values may also be borrowed as slices of a byte
 * block, and their byte ranges can be looked up by row.
 */
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace plavex {
namespace {

TEST(StringTable, CellsOutsideTheTableRaiseTheTablesOwnText) {
  StringTable table(5);
  struct Case { int col, row; const char* text; };
  // A table of 5 rows has columns 0 to 2 and rows 0 to 4, so column 3, row 5 and any negative
  // index are all outside it.
  for (const Case& c : {Case{3, 0, "Index Out of range Cell[Col=3 Row=0]"},
                        Case{0, 5, "Index Out of range Cell[Col=0 Row=5]"},
                        Case{-1, 2, "Index Out of range Cell[Col=-1 Row=2]"},
                        Case{1, -7, "Index Out of range Cell[Col=1 Row=-7]"}}) {
    try {
      table.set_cell(c.col, c.row, "x");
      ADD_FAILURE() << "no failure for " << c.text;
    } catch (const IndexOutOfRange& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_THROW(table.cell(c.col, c.row), IndexOutOfRange);
  }
}

TEST(StringTable, SharedColumnsAreReadUntilACellIsWritten) {
  SharedColumns shared;
  shared.code = {"Code", "LEN", "IDC"};
  shared.description = {"Description", "Logical record length", "Image designation character"};
  // Both tables read the same SharedColumns, so writing through a leaves b reading the shared
  // "LEN".
  StringTable a(999, &shared), b(999, &shared);
  a.set_cell(0, 1, "RCC");
  EXPECT_EQ(a.cell(0, 1), "RCC");
  EXPECT_EQ(b.cell(0, 1), "LEN");
  EXPECT_EQ(a.cell(2, 2), "Image designation character");
  EXPECT_EQ(a.cell(0, 500), "");  // beyond the shared rows: empty
  // find_code searches column 0 as this table reads it, and matches case by case. RCC written at
  // row 1 is found, LEN is hidden behind it, and "idc" misses.
  EXPECT_EQ(a.find_code("IDC"), 2);
  EXPECT_EQ(a.find_code("RCC"), 1);
  EXPECT_EQ(a.find_code("LEN"), -1);
  EXPECT_EQ(a.find_code("idc"), -1);
}

TEST(StringTable, ValuesAreKeptPerRowAndClearedTogether) {
  StringTable table(16384);
  table.set_cell(1, 16383, std::string("a\x1E" "b", 3));
  table.set_cell(1, 0, "Value");
  EXPECT_EQ(table.cell(1, 16383), std::string("a\x1E" "b", 3));
  EXPECT_EQ(table.cell(1, 20), "");
  table.clear_values();
  EXPECT_EQ(table.cell(1, 0), "");
  EXPECT_EQ(table.cell(1, 16383), "");
  // The column widths are fixed and survive clear_values.
  EXPECT_EQ(table.column_width(0), 40);
  EXPECT_EQ(table.column_width(1), 100);
  EXPECT_EQ(table.column_width(2), 300);
}

TEST(StringTable, ValuesWrittenInAnyOrderReadBackByRowTheLastWriteWinning) {
  StringTable table(16384);
  for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
           {5, "a"}, {2, "x"}, {16383, "far"}, {5, "b"}, {2, ""}, {7, "c"}, {5, "last"}})
    table.set_cell(1, row, text);
  EXPECT_EQ(table.cell(1, 5), "last");
  // Row 2 was last written with "" and reads empty, yet written_values still lists it below.
  EXPECT_EQ(table.cell(1, 2), "");
  EXPECT_EQ(table.cell(1, 16383), "far");
  EXPECT_EQ(table.cell(1, 6), "");
  std::vector<int> rows;
  for (const auto& [row, text] : table.written_values()) rows.push_back(row);
  EXPECT_EQ(rows, (std::vector<int>{2, 5, 7, 16383}));
  // A cell's own text written back into the table.
  table.set_cell(1, 1, table.cell(1, 5));
  EXPECT_EQ(table.cell(1, 1), "last");
  // ... and into a table whose cells move as it takes it.
  StringTable full(8);
  full.set_cell(1, 1, "short");
  full.set_cell(1, 2, full.cell(1, 1));
  EXPECT_EQ(full.cell(1, 2), "short");
}

// Values borrowed from a block of bytes read from it and keep their places;
// a copy written over one shows instead and leaves its place, a borrowed value
// written after a copy shows again. Every write in any order, short cells
// and long ones, reads back alike.
TEST(StringTable, BorrowedValuesShowTheirBytesAndKeepTheirPlaces) {
  const std::string bytes = std::string("AB\x1D" "CDE\x1D" "F");
  const auto at = [&](size_t start, size_t size) { return std::string_view(bytes).substr(start, size); };
  using Write = StringTable::ValueWrite;
  // Each borrowed range runs one byte past the text, over the 0x1D separator: "AB" covers 0 to 3.
  // The range for row 16383 stops at 8, the end of the block. Row 5 borrows "CDE" and then gets a
  // copy.
  const Write writes[] = {
      {.row = 5, .start = 3, .end = 7, .borrowed = true, .text = at(3, 3)},
      {.row = 2, .start = 0, .end = 3, .borrowed = true, .text = at(0, 2)},
      {.row = 5, .text = "copy"},
      {.row = 16383, .start = 7, .end = 8, .borrowed = true, .text = at(7, 1)},  // ends with the bytes
      {.row = 9, .text = "x"},
      {.row = 9, .start = 0, .end = 3, .borrowed = true, .text = at(0, 2)},
  };
  using Place = std::tuple<int, int32_t, int32_t>;
  const auto place = [](const StringTable& table, int row) {
    // Gives the nearest borrowed row at or below the one asked for. Row 4 finds row 2, row 9000
    // finds row 9, and row 1 finds none.
    const auto held = table.borrowed_at_or_before(row);
    return held ? Place{held->row, held->start, held->end} : Place{-1, -1, -1};
  };
  const auto values = [](const StringTable& table) {
    std::vector<std::pair<int, std::string>> cells;
    for (const auto& [row, text] : table.written_values()) cells.emplace_back(row, std::string(text));
    return cells;
  };
  using Cells = std::vector<std::pair<int, std::string>>;
  StringTable table(16384);
  // Puts "Value" in row 0 of column 1, which is the first entry expected below.
  table.show_value_header();
  table.write_values(writes, bytes.data());
  const std::string long_text(70000, 'w');
  // The second pass repeats every check after row 3 holds 70000 characters, so a long cell must
  // not disturb the borrowed rows.
  for (const std::string& third : {std::string(), long_text}) {
    SCOPED_TRACE(third.empty() ? "short cells" : "with a long cell");
    Cells expected{{0, "Value"}, {2, "AB"}, {5, "copy"}, {9, "AB"}, {16383, "F"}};
    if (!third.empty()) expected.insert(expected.begin() + 2, {3, third});
    EXPECT_EQ(values(table), expected);
    EXPECT_EQ(table.cell(1, 5), "copy");
    EXPECT_EQ(table.cell(1, 9), "AB");
    EXPECT_EQ(place(table, 5), (Place{5, 3, 7}));
    EXPECT_EQ(place(table, 4), (Place{2, 0, 3}));
    EXPECT_EQ(place(table, 1), (Place{-1, -1, -1}));
    EXPECT_EQ(place(table, 9000), (Place{9, 0, 3}));
    EXPECT_EQ(place(table, 16383), (Place{16383, 7, 8}));
    table.set_cell(1, 3, long_text);
  }
  // Drops rows 2, 9 and 16383, which were borrowed last, along with their ranges. Rows 0, 3 and 5
  // hold copies and remain. Row 9's earlier "x" stays gone.
  table.clear_borrowed_values();
  EXPECT_EQ(values(table), (Cells{{0, "Value"}, {3, long_text}, {5, "copy"}}));
  EXPECT_EQ(place(table, 16383), (Place{-1, -1, -1}));
  // Clears the header row too.
  table.clear_values();
  EXPECT_TRUE(values(table).empty());
  EXPECT_EQ(table.cell(1, 0), "");
}

}  // namespace
}  // namespace plavex
