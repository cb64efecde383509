#pragma once
// The handlers of the data module's rows and the argument routines they share; the table in
// data_commands.cpp names each handler in its row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
struct EditTransaction;
}

namespace quorvel::engine::data {

// ---- Shared arguments (data_args.cpp) ----

// The block a data command works on: the first range of a given `range`, else the table around the
// active cell (without its totals row), else the current region around a single selected cell, else the
// selection's last range clipped to the used cells.
core::Result<core::RangeRef, EngineError> resolve_data_range(const Engine& engine, const Json& params);
// A column named by letters ("B", "$B", "b": the absolute sheet column) or by a non-negative integer
// (base + n); none for anything else.
std::optional<std::uint32_t> read_column_param(const Json* value, std::uint32_t base);
// Whether the range starts with a header row: a table's own flag, else text over a non-text value or a
// change of bold between the first two rows.
bool detect_header_row(const model::Workbook& workbook, const model::Sheet& sheet, const core::RangeRef& range);
// The formula text moved from one cell to another as copying moves it, without its leading "="; a text
// that does not parse comes back as given.
std::string shift_formula_text(std::string_view text, std::uint32_t source_row, std::uint32_t source_col,
                               std::uint32_t target_row, std::uint32_t target_col);

// Asks the commit to recalculate the whole book after rows were hidden or shown or cells moved; a book
// without a single formula has nothing such a change could alter, and nothing is recalculated.
void recalculate_all_formulas(EditTransaction& tx);

// ---- Sort (sort.cpp) ----

// Whether every stored cell of the range's rows lies in its columns and none holds a formula: then
// moving the rows moves whole rows, and no cell needs adjusting.
bool rows_move_whole(const model::CellStore& cells, const core::RangeRef& r);

CommandResult sort_ascending(Engine& engine, const Json& params);
CommandResult sort_descending(Engine& engine, const Json& params);
CommandResult sort(Engine& engine, const Json& params);

// ---- Remove duplicates, text to columns, flash fill (data_tools.cpp) ----

CommandResult remove_duplicates(Engine& engine, const Json& params);
CommandResult text_to_columns(Engine& engine, const Json& params);
CommandResult flash_fill(Engine& engine, const Json& params);
// The fields of a line split at the delimiters outside qualified sections; a doubled qualifier inside
// one stands for itself; with `merge`, delimiters that follow a break add no empty field.
std::vector<std::string> split_delimited_text(std::string_view text, const std::vector<char32_t>& delimiters,
                                              bool merge, char32_t qualifier);

// ---- Validation commands (validation_commands.cpp) ----

CommandResult validation(Engine& engine, const Json& params);
CommandResult validate(Engine& engine, const Json& params);
CommandResult circle_invalid(Engine& engine, const Json& params);

// ---- Outline (outline_commands.cpp) ----

CommandResult group(Engine& engine, const Json& params);
CommandResult ungroup(Engine& engine, const Json& params);
CommandResult hide_detail(Engine& engine, const Json& params);
CommandResult show_detail(Engine& engine, const Json& params);
CommandResult show_levels(Engine& engine, const Json& params);

// ---- Subtotals (subtotal.cpp) ----

CommandResult subtotal(Engine& engine, const Json& params);

// ---- Filter commands (filter_commands.cpp) ----

CommandResult filter(Engine& engine, const Json& params);
CommandResult filter_by(Engine& engine, const Json& params);
CommandResult clear_filter(Engine& engine, const Json& params);
CommandResult reapply(Engine& engine, const Json& params);
// The rows of the sheet whose records are hidden.
std::uint64_t count_hidden_rows(const model::Sheet& sheet);
// The rectangle A less the rectangle B: the bands above and below B, then the parts left and right of it.
std::vector<core::RangeRef> subtract_range(const core::RangeRef& a, const core::RangeRef& b);

// ---- Get & Transform (data_import.cpp) ----

// From Text/CSV and Get Data: delimited text or a JSON array of objects into a new sheet's table.
CommandResult import_text_data(Engine& engine, const Json& params);
CommandResult data_from_table_range(Engine& engine, const Json& params);
CommandResult data_queries_connections(Engine& engine, const Json& params);

}  // namespace quorvel::engine::data
