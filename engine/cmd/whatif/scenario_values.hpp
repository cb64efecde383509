#pragma once
// The changing cells' values of a scenario and the literals its store writes them in.

#include <cstddef>
#include <string>
#include <vector>
#include "core/cell_ref.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

std::vector<Json> scenario_cell_values(const model::Sheet& sheet, const std::vector<core::CellRef>& cells);

// The text in chunks of at most `chunk` characters, each a formula string literal.
std::vector<std::string> quoted_text_chunks(const std::vector<char32_t>& text, std::size_t chunk);

}  // namespace quorvel::engine
