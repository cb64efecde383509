#pragma once
// Helpers of the sheet command tests: run a command through the dispatcher from a JSON text, and read
// formulas back as text.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace quorvel::engine::testing {

inline CommandResult run(Engine& engine, std::string_view id, std::string_view params = "{}") {
  return run_command(engine, id, Json::parse(params));
}

inline std::string outcome(const CommandResult& r) { return r.ok() ? r.value().dump() : r.error().text(); }

// The formula text of a model cell ("=" and the text), its value's text for a plain cell, "" for none.
inline std::string formula_of(const model::Workbook& wb, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  const model::Cell* c = model::get_cell(wb.sheets[sheet]->cells, at.row, at.col);
  if (c == nullptr) return "";
  if (c->formula) return "=" + c->formula->text;
  return model::cell_input_text(*c);
}

inline std::string formula_at(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  return formula_of(model_of(engine), a1, sheet);
}

inline core::RangeRef range(std::string_view a1) {
  const auto r = core::parse_a1(a1);
  EXPECT_TRUE(r.has_value()) << a1;
  return r.value_or(core::RangeRef{});
}

inline std::string a1(const core::RangeRef& r) { return core::range_ref_to_a1(r); }

}  // namespace quorvel::engine::testing
