#pragma once
// Helpers of the tests of the go-to, clear, fill, flash-fill, find and format-painter commands: run
// one of their handlers and read cells back as text.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "display/display_text.hpp"
#include "engine/catalogue.hpp"
#include "test_support.hpp"

namespace quorvel::engine::testing {

inline CommandResult run_edit_more(Engine& engine, std::string_view id, const Json& params) {
  // The row's handler itself, without the dispatcher around it.
  const CommandSpec* row = find_command(id);
  EXPECT_TRUE(row != nullptr && row->handler) << id;
  return row->handler(engine, params);
}

// The value at the cell as plain text: numbers in general form, errors as their literals, "" for Empty.
inline std::string text_at(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::Value v = value_of(engine, a1, sheet);
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  if (v.is_number()) return core::number_to_text(v.as_number());
  return core::value_to_text(v).value_or("");
}

// What the cell shows through its number format.
inline std::string shown_at(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  return display::cell_display_text(model_of(engine), *model_of(engine).sheets[sheet], at.row, at.col);
}

inline const model::Cell* stored_at(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  return model::get_cell(model_of(engine).sheets[sheet]->cells, at.row, at.col);
}

inline std::string error_text(const CommandResult& r) { return r.ok() ? std::string("(ok)") : r.error().text(); }

}  // namespace quorvel::engine::testing
