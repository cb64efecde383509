#pragma once
// What the grid's overlays and pop-ups read of the engine, in the grid's terms: a list rule's items
// and an autofilter column's values (engine/sheet_reads.hpp), and the show-all-notes switch, which
// answers off for now.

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
