#pragma once
// The keys that sorting compares: values, or fill and font colours.

#include <cstdint>
#include <string>
#include <vector>
#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct SortLevel {
  std::uint32_t line = 0;  // the key column (sorting rows) or row (sorting columns)
  std::string sort_on;     // "cellColor", "fontColor", anything else sorts on values
};
struct SortKey {
  core::Value value;
  std::int64_t color = 0;  // 0xRRGGBB, -1 for an automatic colour, 0 when sorting on values
};
// One key list per line of the span [begin, end) of the range.
std::vector<std::vector<SortKey>> collect_sort_keys(const model::Workbook& workbook, const model::Sheet& sheet,
                                                    const core::RangeRef& range, bool top_to_bottom,
                                                    const std::vector<SortLevel>& levels, std::uint32_t begin,
                                                    std::uint32_t end);

}  // namespace quorvel::engine
