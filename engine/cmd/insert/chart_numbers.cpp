/*
 * Hands out the numeric cells of a list of ranges one per call, keeping its place in members
 * between calls. With no spilled values on the sheet, next() walks the stored cells; otherwise it
 * looks up every position. Both walks share range_ and started_, and started_ is cleared on
 * leaving a range so that the next one sets up its own start. The sheet is held by reference and
 * must outlive the object.
 */
#include "engine/cmd/insert/chart_numbers.hpp"

#include "model/sheet_access.hpp"

namespace quorvel::engine {

NumbersInRanges::NumbersInRanges(const model::Sheet& sheet, std::vector<core::RangeRef> ranges)
    : sheet_(sheet), ranges_(std::move(ranges)) {}

std::optional<double> NumbersInRanges::numbers_in_cells() {
  const core::RangeRef& r = ranges_[range_];
  while (col_ <= r.end.col) {
    const core::Value* v =
        model::cell_or_spill_value(sheet_, static_cast<std::uint32_t>(row_), static_cast<std::uint32_t>(col_));
    // Stepping before the return makes the next call resume one column further instead of yielding
    // the same number again.
    ++col_;
    if (v != nullptr && v->is_number()) return v->as_number();
  }
  return std::nullopt;
}

std::optional<double> NumbersInRanges::numbers_in_range_step() {
  const core::RangeRef& r = ranges_[range_];
  while (row_ <= r.end.row) {
    if (auto x = numbers_in_cells()) return x;
    ++row_;
    // The finished row left col_ past the end column.
    col_ = r.start.col;
  }
  return std::nullopt;
}

std::optional<double> NumbersInRanges::next_stored() {
  while (range_ < ranges_.size()) {
    if (!started_) {
      stored_ = model::cells_in_range(sheet_.cells, ranges_[range_]).begin();
      started_ = true;
    }
    // A default-constructed iterator marks the end of the range.
    while (stored_ != model::CellRangeIterator()) {
      const core::Value& v = (*stored_).cell.value;
      ++stored_;
      if (v.is_number()) return v.as_number();
    }
    ++range_;
    started_ = false;
  }
  return std::nullopt;
}

std::optional<double> NumbersInRanges::next() {
  if (sheet_.spill_values.empty()) return next_stored();
  while (range_ < ranges_.size()) {
    if (!started_) {
      row_ = ranges_[range_].start.row;
      col_ = ranges_[range_].start.col;
      started_ = true;
    }
    if (auto x = numbers_in_range_step()) return x;
    ++range_;
    started_ = false;
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
