#pragma once
// Calculated fields: formulas over a PivotTable's field names, compiled once per build and evaluated
// on each report cell's sums (a ratio of two fields gives the ratio of the totals).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/value.hpp"
#include "engine/pivot/accumulator.hpp"
#include "formula/expr.hpp"

namespace quorvel::model {
struct Workbook;
struct PivotTable;
}  // namespace quorvel::model

namespace quorvel::engine::pivot {

inline constexpr std::size_t MAX_CALC_FIELDS = 256;
inline constexpr std::size_t MAX_CALC_FORMULA_BYTES = 8192;

struct CompiledFormula {
  std::vector<std::string> refs;  // the fields the formula names, as stored, first appearance first
  formula::ExprPtr tree;          // field references written as __pcf0, __pcf1, ...
};

// Either the compiled formula or the message of its failure.
using CompiledCalcField = std::variant<CompiledFormula, std::string>;

struct CalcFieldSet {
  std::vector<std::string> names;
  std::vector<CompiledCalcField> compiled;
};

// The stored name of the field a name stands for, or none (resolve_field_name over the source fields,
// then the calculated fields).
using CalcNameResolver = std::function<std::optional<std::string>(std::string_view)>;

// What one report cell gives a calculated field: its accumulators, of which entry j of `calc_columns`
// (a source column) is at `first_calc_accumulator` + j.
struct CalcValueSource {
  const std::vector<std::string>* field_names = nullptr;
  const std::vector<std::size_t>* calc_columns = nullptr;
  std::span<const Accumulator> accumulators;
  std::size_t first_calc_accumulator = 0;
};

CompiledCalcField compile_calc_field(std::string_view formula_text, const CalcNameResolver& resolve);
CalcFieldSet compile_calc_fields(const model::PivotTable& table, const std::vector<std::string>& field_names);
std::optional<std::size_t> find_calc_field(const CalcFieldSet& set, std::string_view name);
bool calc_field_refers_to_itself(const CalcFieldSet& set, std::size_t index);
core::Value evaluate_calc_field(const CalcFieldSet& set, const model::Workbook& workbook, std::size_t index,
                                const CalcValueSource& source);
core::Value calc_field_name_value(const CalcValueSource& source, std::string_view name);

}  // namespace quorvel::engine::pivot
