#pragma once
// The sales workbook and the PivotTable the pivot command tests start from, through the dispatcher.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sheet_support.hpp"

namespace quorvel::engine::pivot_command_testing {

using namespace quorvel::engine::testing;

// Region, Product, Sales, Date, Note over A1:E7 of Sheet1, with A2 selected.
inline Engine engine_with_sales() {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> cells = {
      {"A1", "Region"}, {"B1", "Product"}, {"C1", "Sales"}, {"D1", "Date"},       {"E1", "Note"},
      {"A2", "East"},   {"B2", "Pen"},     {"C2", "10"},    {"D2", "2024-01-05"}, {"E2", "a"},
      {"A3", "West"},   {"B3", "Pen"},     {"C3", "20"},    {"D3", "2024-02-05"}, {"E3", "b"},
      {"A4", "East"},   {"B4", "Ink"},     {"C4", "30"},    {"D4", "2024-03-05"}, {"E4", "c"},
      {"A5", "North"},  {"B5", "Ink"},     {"C5", "40"},    {"D5", "2024-04-05"}, {"E5", "d"},
      {"A6", "West"},   {"B6", "Pad"},     {"C6", "50"},    {"D6", "2024-05-05"}, {"E6", "e"},
      {"A7", "East"},   {"B7", "Pad"},     {"C7", "60"},    {"D7", "2024-06-05"}, {"E7", "f"},
  };
  EXPECT_TRUE(type_cells(engine, cells).ok());
  engine.active_book()->selection = {range("A2")};
  engine.active_book()->active_cell = cell("A2");
  return engine;
}

inline Json ok(const CommandResult& r) {
  EXPECT_TRUE(r.ok()) << outcome(r);
  return r.ok() ? r.value() : Json();
}

// A PivotTable "P" on Sheet1 at H3 (H3:I7) with Region in rows and Sum of Sales.
inline Engine engine_with_pivot() {
  Engine engine = engine_with_sales();
  ok(run(engine, "insert.pivotTable",
         R"({"source": "A1:E7", "destination": "Sheet1!H3", "name": "P", "rows": ["Region"], "values": ["Sales"]})"));
  return engine;
}

inline const model::PivotTable& pivot_of(const Engine& engine, std::size_t sheet = 0, std::size_t index = 0) {
  return model_of(engine).sheets.at(sheet)->pivots.at(index);
}

}  // namespace quorvel::engine::pivot_command_testing
