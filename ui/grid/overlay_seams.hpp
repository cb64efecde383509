#pragma once
// Services the grid's overlays and pop-ups call whose real forms come with later work: each gives
// the least answer until then (no list items, no filter values, no show-all-notes switch). The hosts
// call them at the places the real ones take.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "ui/grid/filter_dropdown.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::model {
struct Workbook;
struct Validation;
}  // namespace quorvel::model
namespace quorvel::engine {
struct Engine;
}
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// The allowed items of a list validation for a cell: every cell of a rule sees the same list.
std::vector<std::string> validation_list_items(const model::Workbook& workbook, std::size_t sheet_index,
                                               const model::Validation& rule, core::CellRef cell);

// The distinct values of an autofilter column as filter entries, as the engine lists them.
std::vector<FilterEntry> autofilter_column_values(const model::Workbook& workbook, std::size_t sheet_index,
                                                  std::uint32_t column);

// The engine's "show all notes" switch; off until the review commands keep it.
bool show_all_notes(const engine::Engine& engine);

}  // namespace quorvel::ui::grid
