#pragma once
// The engine clipboard: copying and cutting a block into the engine's own record, and pasting text
// that came from outside (tab-separated, with the clipboard's HTML flavour beside it).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "engine/command_result.hpp"
#include "engine/cmd/edit/html_clipboard.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine {

// "This action won't work on multiple selections."
EngineError multiple_selection_error();

// The shared body of edit.copy (cut false) and edit.cut (cut true).
CommandResult copy_or_cut(Engine& engine, const Json& params, bool cut);

// Whole columns cut to the used rows and whole rows to the used columns.
core::RangeRef clamp_to_used_range(const model::Sheet& sheet, const core::RangeRef& range);

// A private workbook holding the values of several side-by-side or stacked ranges as one block; with
// `keep_formulas`, a formula cell keeps its formula, moved with it.
std::optional<std::pair<model::Workbook, core::RangeRef>> compact_ranges_for_copy(
    const model::Workbook& workbook, std::size_t sheet, const std::vector<core::RangeRef>& ranges,
    bool keep_formulas = false);

// Clipboard text as rows of fields: tabs and line feeds separate, carriage returns outside quotes
// are dropped, a field opened by a double quote may hold anything until its closing quote.
// The grid ends after the field budget's last field (clipboard_text_field_budget: no end, unless a fuzz
// harness set one for its process; engine/clipboard_budgets.hpp).
using TextGrid = std::vector<std::vector<std::string>>;
TextGrid split_clipboard_text(std::string_view text);

// Writes the fields as typed at the anchor, restoring numbers and formats from the HTML grid.
CommandResult paste_text_grid(EditTransaction& tx, const TextGrid& grid, core::CellRef anchor, std::size_t sheet,
                              const HtmlGrid& html);

}  // namespace quorvel::engine
