#pragma once
// The numbers of a chart's source ranges, one at a time, for the chart recommendations.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>
#include "core/cell_ref.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The numbers shown in the ranges, range by range, each row by row.
class NumbersInRanges {
 public:
  NumbersInRanges(const model::Sheet& sheet, std::vector<core::RangeRef> ranges);
  std::optional<double> next();

 private:
  std::optional<double> numbers_in_cells();       // the rest of the current row
  std::optional<double> numbers_in_range_step();  // the remaining rows of the current range
  // A sheet without spilled values shows only its stored cells: those are walked, not every position.
  std::optional<double> next_stored();
  model::CellRangeIterator stored_;
  const model::Sheet& sheet_;
  std::vector<core::RangeRef> ranges_;
  std::size_t range_ = 0;
  std::uint64_t row_ = 0, col_ = 0;
  bool started_ = false;
};

}  // namespace quorvel::engine
