// Whether a sort the window starts asks to expand the selection, and whether a range's first row reads
// as a header, as the window reads them before it sorts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sheet_reads.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::data_sort_extent_test {

using namespace quorvel::engine::testing;

// A list in A1:C5 (texts over numbers in B and C), a table in E1:F4, a lone value in H2.
Engine sort_extent_book() {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, {{"A1", "Name"}, {"B1", "Qty"}, {"C1", "Price"}, {"A2", "a"}, {"B2", "3"}, {"C2", "1.5"},
                                  {"A3", "b"}, {"B3", "1"}, {"C3", "2"}, {"A4", "c"}, {"B4", "2"}, {"C4", "4"},
                                  {"A5", "d"}, {"B5", "5"}, {"C5", "3"}, {"E1", "K"}, {"F1", "V"}, {"E2", "x"},
                                  {"F2", "1"}, {"E3", "y"}, {"F3", "2"}, {"E4", "z"}, {"F4", "3"}, {"H2", "7"},
                                  {"H3", "8"}})
                  .ok());
  EXPECT_TRUE(run(engine, "insert.table", R"({"range": "E1:F4"})").ok());
  return engine;
}

TEST(SortExtent, AsksOnlyForPartOfAList) {
  const Engine engine = sort_extent_book();
  const struct {
    const char* selection;
    bool asks;
    const char* region;
  } cases[] = {
      {"B2:B5", true, "A1:C5"},   // one column of the list
      {"A1:B5", true, "A1:C5"},   // cells beside on the right only
      {"B3:C4", true, "A1:C5"},   // a block inside
      {"A1:C5", false, "A1:C5"},  // the whole list
      {"B2", false, "B2"},        // one cell sorts its region as before
      {"F2:F4", false, "F2:F4"},  // a table's column sorts the table
      {"H2:H3", false, "H2:H3"},  // nothing beside
  };
  for (const auto& c : cases) {
    const SortExtent extent = sort_extent(model_of(engine), 0, range(c.selection));
    EXPECT_EQ(extent.asks, c.asks) << c.selection;
    if (c.asks) {
      EXPECT_EQ(a1(extent.region), c.region) << c.selection;
    }
  }
}

TEST(SortExtent, HeaderRowIsATextOverANumber) {
  const Engine engine = sort_extent_book();
  const struct {
    const char* range;
    bool header;
  } cases[] = {
      {"A1:C5", true},   // texts over numbers
      {"A1:A5", false},  // texts over texts
      {"B2:B5", false},  // numbers over numbers
      {"B1", false},     // one row
      {"F2:F4", true},   // inside a table: the table's header row
  };
  for (const auto& c : cases) EXPECT_EQ(sort_range_has_header(model_of(engine), 0, range(c.range)), c.header) << c.range;
}

}  // namespace quorvel::engine::data_sort_extent_test
