// Resolving value fields, summary functions, show-as division and value number formats.

#include "engine/pivot/aggregate.hpp"

#include <cmath>

#include "core/text.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/calc_fields.hpp"

namespace quorvel::engine::pivot {

core::Value finite_number(double x) {
  if (!std::isfinite(x)) return core::Value::error(core::ErrorKind::Num);
  // Negative zero compares equal to 0, so it is replaced by plain 0 here.
  return core::Value::number(x == 0 ? 0.0 : x);
}

// A source column takes precedence over a calculated field of the same name. A value that matches
// neither is left out, so `fields` can be shorter than `table.values` and positions in the two
// need not agree.
ValueResolution resolve_value_fields(const model::PivotTable& table, const PivotCache& cache, const CalcFieldSet& calc) {
  ValueResolution out;
  for (const model::PivotValue& value : table.values) {
    if (const auto column = find_field(cache.field_names, value.source_col)) {
      out.fields.push_back(ValueField{false, *column, value});
      continue;
    }
    const std::string_view trimmed = core::trim_white_space(value.source_col);
    for (std::size_t i = 0; i < calc.names.size(); ++i) {
      if (core::equals_ascii_nocase(calc.names[i], trimmed)) {
        out.fields.push_back(ValueField{true, i, value});
        break;
      }
    }
  }
  // The source columns behind each calculated value, through the calculated fields it names.
  for (const ValueField& field : out.fields) {
    if (!field.calculated) continue;
    // Marks calculated fields already expanded, so fields that refer to each other, or to
    // themselves, cannot loop forever.
    std::vector<bool> visited(calc.names.size(), false);
    std::vector<std::string> collected;
    std::vector<std::size_t> stack{field.index};
    while (!stack.empty()) {
      const std::size_t k = stack.back();
      stack.pop_back();
      if (visited[k]) continue;
      visited[k] = true;
      const auto* compiled = std::get_if<CompiledFormula>(&calc.compiled[k]);
      // A formula that did not compile has no references to follow and adds no columns.
      if (compiled == nullptr) continue;
      // Visited in reference order: push in reverse so the first reference is taken first.
      std::vector<std::size_t> nested;
      // Here a calculated field takes precedence over a source column of the same name. Plain
      // names are collected at once while nested fields wait on the stack: with A = B + X and B =
      // Y, the order is X, then Y.
      for (const std::string& ref : compiled->refs) {
        const std::string_view name = core::trim_white_space(ref);
        bool is_calc = false;
        for (std::size_t i = 0; i < calc.names.size(); ++i) {
          if (core::equals_ascii_nocase(calc.names[i], name)) {
            nested.push_back(i);
            is_calc = true;
            break;
          }
        }
        if (is_calc) continue;
        bool seen = false;
        for (const std::string& c : collected) seen = seen || core::equals_ascii_nocase(c, name);
        if (!seen) collected.emplace_back(name);
      }
      for (auto it = nested.rbegin(); it != nested.rend(); ++it) stack.push_back(*it);
    }
    for (const std::string& name : collected) {
      // A name that matches no source column is skipped. Columns are compared by index because
      // `calc_columns` is shared by all the value fields, and several may read the same one.
      const auto column = find_field(cache.field_names, name);
      if (!column) continue;
      bool present = false;
      for (std::size_t c : out.calc_columns) present = present || c == *column;
      if (!present) out.calc_columns.push_back(*column);
    }
  }
  return out;
}

// The variances and standard deviations need an accumulator filled with `deviations` on; without
// it `m2` stays 0.
core::Value aggregate_value(const Accumulator& acc, model::PivotFunc func) {
  using F = model::PivotFunc;
  // Both counts are answered before the error check, so they still give a number when the data
  // holds errors; the other functions return the first error.
  if (func == F::Count) return core::Value::number(double(acc.count));
  if (func == F::CountNumbers) return core::Value::number(double(acc.numbers));
  if (acc.first_error) return core::Value::error(*acc.first_error);
  const double n = double(acc.numbers);
  const auto div0 = core::Value::error(core::ErrorKind::Div0);
  switch (func) {
    case F::Sum: return finite_number(acc.sum);
    // Divides by the numbers, not by all non-empty values: 2, 4 and a text give 6 / 2 = 3.
    case F::Average: return acc.numbers == 0 ? div0 : finite_number(acc.sum / n);
    case F::Max: return acc.numbers == 0 ? core::Value::number(0) : finite_number(acc.max);
    case F::Min: return acc.numbers == 0 ? core::Value::number(0) : finite_number(acc.min);
    case F::Product: return acc.numbers == 0 ? core::Value::number(0) : finite_number(acc.product);
    // For 2 and 4, `m2` is 2, so VarP is 2 / 2 = 1 and Var is 2 / 1 = 2. The sample forms need two
    // numbers, as n - 1 would otherwise be 0. The clamp keeps a negative quotient from reaching
    // the square root.
    case F::StdDevP: return acc.numbers == 0 ? div0 : finite_number(std::sqrt(std::max(acc.m2 / n, 0.0)));
    case F::VarP: return acc.numbers == 0 ? div0 : finite_number(std::max(acc.m2 / n, 0.0));
    case F::StdDev: return acc.numbers < 2 ? div0 : finite_number(std::sqrt(std::max(acc.m2 / (n - 1), 0.0)));
    case F::Var: return acc.numbers < 2 ? div0 : finite_number(std::max(acc.m2 / (n - 1), 0.0));
    default: break;
  }
  return core::Value::number(0);
}

core::Value divide_show_as(const core::Value& value, const std::optional<core::Value>& denominator) {
  // The order decides which error shows: the value's own comes before the denominator's. A missing
  // or non-numeric denominator leaves the value undivided, and 30 over 120 gives 0.25.
  if (value.is_error() || !denominator) return value;
  if (denominator->is_error()) return *denominator;
  if (!denominator->is_number() || !value.is_number()) return value;
  if (denominator->as_number() == 0) return core::Value::error(core::ErrorKind::Div0);
  return finite_number(value.as_number() / denominator->as_number());
}

std::optional<std::string> value_number_format(const ValueField& field, const PivotCache& cache) {
  using S = model::ShowAs;
  const model::PivotValue& v = field.value;
  // Tests run from strongest to weakest: an explicit format wins, and the percentage kinds come
  // before the function, so a count shown as a percentage of the total still gets "0.00%".
  if (v.number_format) return v.number_format;
  if (v.show_as == S::PercentOfGrandTotal || v.show_as == S::PercentOfColumnTotal || v.show_as == S::PercentOfRowTotal) {
    return std::string("0.00%");
  }
  if (v.show_as == S::Rank) return std::nullopt;
  if (v.func == model::PivotFunc::Count || v.func == model::PivotFunc::CountNumbers) return std::nullopt;
  // Must precede the lookup below: for a calculated field `index` counts calculated fields, not
  // the cache's columns.
  if (field.calculated) return std::nullopt;
  const std::string& code = cache.number_formats[field.index];
  if (code == "General") return std::nullopt;
  return code;
}

}  // namespace quorvel::engine::pivot
