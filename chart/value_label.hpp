#pragma once
// Texts of cell values for series names and category labels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::chart {

// The sheet and range a list of values was read from, in row-major order.
struct ValueContext {
  std::size_t sheet = 0;
  core::RangeRef range;
};

// The plain display text of a value, without a number format (an array shows its first element).
std::string value_label_text(const core::Value& value);

// One text per value; numbers read from the context's cells are shown in those cells' formats.
std::vector<std::string> format_category_labels(const std::vector<core::Value>& values,
                                                const std::optional<ValueContext>& context,
                                                const model::Workbook& workbook);

}  // namespace quorvel::chart
