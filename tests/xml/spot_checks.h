// Rows of a reading table checked against the format's own path text.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "xml/reader/record_reader.h"

namespace plavex::test {

// Checks a record type's reading table row by row. expect_spots looks up the type's RecordReader,
// then finds the ReadStep for each Spot's row and compares its scope, anchor and parts with the
// Spot's values. A missing reader or step ends the check at once, and every failure names its row.
struct Spot {
  int row;
  int scope;
  std::string_view anchor;
  std::string_view parts;
};

inline void expect_spots(int record_type, std::span<const Spot> spots) {
  const RecordReader* reader = record_reader(record_type);
  ASSERT_NE(reader, nullptr);
  for (const Spot& spot : spots) {
    const ReadStep* step = step_for_row(*reader, spot.row);
    ASSERT_NE(step, nullptr) << "row " << spot.row;
    EXPECT_EQ(step->scope, spot.scope) << "row " << spot.row;
    EXPECT_EQ(step->anchor, spot.anchor) << "row " << spot.row;
    EXPECT_EQ(step->parts, spot.parts) << "row " << spot.row;
  }
}

}  // namespace plavex::test
