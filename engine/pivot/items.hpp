#pragma once
// The items of a pivot field: the identity, label and order of each distinct source value, with the
// date groups of years, quarters, months and days.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value.hpp"
#include "engine/pivot/flat_index_map.hpp"
#include "model/pivot.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::engine::pivot {

struct PivotCache;

struct PivotItem {
  std::string key;         // identity within one field
  std::string label;       // the text the report shows
  std::string sort_label;  // label in Unicode lower case
  core::Value value;
  double sort_number = 0;
  std::size_t first_row = 0;
  bool is_plain_number = false;
  std::uint8_t kind = 0;  // 0 number or date group, 1 text, 2 boolean, 3 error, 4 blank
};

// Items in first-seen order with a map from key to position.
struct PivotItemTable {
  std::vector<PivotItem> items;
  std::unordered_map<std::string, std::uint32_t> positions;
  // Positions by the address of a text already interned: cells that share one text skip the key work.
  // Only when `texts_outlive` is set: the interned values' texts outlive the table (the cache that holds
  // them does). Ungrouped numbers are found by their bit pattern.
  bool texts_outlive = false;
  FlatIndexMap by_text;
  FlatIndexMap by_number;
};

PivotItem pivot_item_of(const core::Value& value, model::DateGroup group, std::string_view number_format,
                        bool date1904, std::size_t row);
std::uint32_t intern_pivot_item(PivotItemTable& table, bool date1904, const core::Value& value, model::DateGroup group,
                                std::string_view number_format, std::size_t row);
std::string pivot_item_label(const model::Workbook& workbook, const core::Value& value, model::DateGroup group,
                             std::string_view number_format);
// At most `limit` labels of the column's items in item order; gathering stops once more than 100,000
// items are found.
std::vector<std::string> pivot_field_items(const model::Workbook& workbook, const PivotCache& cache, std::size_t column,
                                           model::DateGroup group, std::size_t limit);
// Negative, zero or positive: kind, then the number (IEEE total order), then the lower-cased label.
int compare_pivot_items(const PivotItem& a, const PivotItem& b);

}  // namespace quorvel::engine::pivot
