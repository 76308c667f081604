#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace plavex {
namespace {

TEST(StringTable, CellsOutsideTheTableRaiseTheTablesOwnText) {
  StringTable table(5);
  struct Case { int col, row; const char* text; };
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
  auto shared = std::make_shared<SharedColumns>();
  shared->code = {"Code", "LEN", "IDC"};
  shared->description = {"Description", "Logical record length", "Image designation character"};
  StringTable a(999, shared), b(999, shared);
  a.set_cell(0, 1, "RCC");
  EXPECT_EQ(a.cell(0, 1), "RCC");
  EXPECT_EQ(b.cell(0, 1), "LEN");
  EXPECT_EQ(a.cell(2, 2), "Image designation character");
  EXPECT_EQ(a.cell(0, 500), "");  // beyond the shared rows: empty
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
  EXPECT_EQ(table.cell(1, 2), "");
  EXPECT_EQ(table.cell(1, 16383), "far");
  EXPECT_EQ(table.cell(1, 6), "");
  std::vector<int> rows;
  for (const auto& [row, text] : table.written_values()) rows.push_back(row);
  EXPECT_EQ(rows, (std::vector<int>{2, 5, 7, 16383}));
  // A cell's own text written back into the table.
  table.set_cell(1, 1, table.cell(1, 5));
  EXPECT_EQ(table.cell(1, 1), "last");
  // ... and into a column that must grow to take it, which moves the cell viewed.
  StringTable full(8);
  full.reserve_values(1);
  full.set_cell(1, 1, "short");
  full.set_cell(1, 2, full.cell(1, 1));
  EXPECT_EQ(full.cell(1, 2), "short");
}

}  // namespace
}  // namespace plavex
