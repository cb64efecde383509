#pragma once
// Value fields of a pivot report: which source column or calculated field each stands for, the cell
// value of an accumulator under its summary function, the show-as division and the number format.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "engine/pivot/accumulator.hpp"
#include "model/pivot.hpp"

namespace quorvel::engine::pivot {

struct PivotCache;
struct CalcFieldSet;

struct ValueField {
  bool calculated = false;
  std::size_t index = 0;  // the source column, or the calculated field
  model::PivotValue value;
};

struct ValueResolution {
  std::vector<ValueField> fields;
  std::vector<std::size_t> calc_columns;  // source columns whose sums calculated values read
};

ValueResolution resolve_value_fields(const model::PivotTable& table, const PivotCache& cache, const CalcFieldSet& calc);
// The value of a source value field's accumulator.
core::Value aggregate_value(const Accumulator& acc, model::PivotFunc func);
// The value over a denominator for the percentage kinds of show-as.
core::Value divide_show_as(const core::Value& value, const std::optional<core::Value>& denominator);
// The number-format code of the field's cells; none for General and for counts, ranks and
// calculated fields.
std::optional<std::string> value_number_format(const ValueField& field, const PivotCache& cache);
// A number that is infinite or NaN becomes #NUM!, a negative zero 0.
core::Value finite_number(double x);

}  // namespace quorvel::engine::pivot
