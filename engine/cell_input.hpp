#pragma once
// What a typed entry becomes: a constant with the format its shape implies, a formula, or nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "formula/expr.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The cell to store at the position for the entry; none when the position is to be emptied; a
// message error for a formula that cannot be entered. Derived styles are interned in the workbook's
// style table; the cell itself is not stored.
core::Result<std::optional<model::Cell>, EngineError> parse_cell_input(std::string_view text, std::size_t sheet_index,
                                                                       std::uint32_t row, std::uint32_t col,
                                                                       model::Workbook& workbook);

// The message for the outermost, leftmost call with a wrong number of arguments, or none.
std::optional<std::string> check_call_arity(const formula::Expr& tree);

}  // namespace quorvel::engine
