#pragma once
// The handlers of the insert module's rows, one file per topic; the table in insert_commands.cpp names
// each of them in its row.

#include <cstddef>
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
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/drawing.hpp"
#include "model/sparkline.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
struct EditTransaction;

inline constexpr std::string_view CHECKBOX_FORMAT = "checkbox";
// A cell whose style in force carries the checkbox number format (a style id beyond the table reads
// as style 0) (checkboxes.cpp).
bool is_checkbox_cell(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                      std::uint32_t col);
}

namespace quorvel::engine::insert {

// The block a table or chart command works on: the first range of a given `range` (A1 when it names
// none), else the selection's last range, one cell widened to the current region around the active cell.
core::Result<core::RangeRef, EngineError> resolve_data_region(const Engine& engine, const Json& params);

// The cell a link, note or comment command works on: the sheet (`sheet`, else the prefix of `cell`,
// else the active sheet) and the cell (`cell`, else the active cell) (links.cpp).
struct CommandCell {
  std::size_t sheet = 0;
  core::CellRef cell;
};
core::Result<CommandCell, EngineError> resolve_command_cell(const Engine& engine, const Json& params);

// Tables (table_create.cpp).
bool validate_table_name(std::string_view name);
// "Table" and the smallest n >= 1 that no table of the workbook is named.
std::string default_table_name(const model::Workbook& workbook);
CommandResult insert_table(Engine& engine, const Json& params);

// Table options, style, names and totals (table_commands.cpp).
struct TargetTable {
  std::size_t sheet = 0;
  std::size_t table = 0;
};
core::Result<TargetTable, EngineError> resolve_target_table(const Engine& engine, const Json& params);
// Rewrites the table's total row from its columns' functions and labels; nothing while it has none.
void write_total_row(model::Sheet& sheet, std::size_t table_index);
CommandResult table_total_row(Engine& engine, const Json& params);
CommandResult table_banded_rows(Engine& engine, const Json& params);
CommandResult table_banded_columns(Engine& engine, const Json& params);
CommandResult table_header_row(Engine& engine, const Json& params);
CommandResult table_first_column(Engine& engine, const Json& params);
CommandResult table_last_column(Engine& engine, const Json& params);
CommandResult table_style(Engine& engine, const Json& params);
CommandResult table_rename(Engine& engine, const Json& params);
CommandResult table_total_function(Engine& engine, const Json& params);
// Pictures in a cell or over the cells (pictures.cpp).
CommandResult insert_picture(Engine& engine, const Json& params);

// Shapes, icons and text boxes (shapes.cpp); the draw module's ink strokes are appended by the same body.
CommandResult insert_shape_transaction(EditTransaction& tx, std::size_t sheet_index, const model::Shape& shape);
CommandResult set_shape_text_transaction(EditTransaction& tx, std::size_t sheet_index, std::uint32_t id,
                                         const std::string& text);
CommandResult insert_shape(Engine& engine, const Json& params);
CommandResult insert_text_box(Engine& engine, const Json& params);
CommandResult insert_icons(Engine& engine, const Json& params);
CommandResult shape_set_text(Engine& engine, const Json& params);

// Moving, deleting and re-anchoring floating objects by kind word and id (object_commands.cpp).
CommandResult move_object_transaction(EditTransaction& tx, std::size_t sheet_index, std::string_view kind,
                                      std::uint32_t id, std::optional<core::CellRef> cell, const Json& params);
CommandResult delete_object_transaction(EditTransaction& tx, std::size_t sheet_index, std::string_view kind,
                                        std::uint32_t id);
CommandResult set_anchor_mode_transaction(EditTransaction& tx, std::size_t sheet_index, std::string_view kind,
                                          std::uint32_t id, model::AnchorMode mode);
CommandResult object_move(Engine& engine, const Json& params);
CommandResult object_delete(Engine& engine, const Json& params);
CommandResult object_set_anchor_mode(Engine& engine, const Json& params);

// Hyperlinks (links.cpp).
// Whether following the target leaves the workbook: false for "#...", a defined name seen from the
// sheet, a table name, or an A1 reference after an optional sheet prefix that could name a sheet.
bool is_external_link_target(const model::Workbook& workbook, std::size_t sheet_index, std::string_view target);
CommandResult insert_link_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                      const std::optional<std::string>& text, const std::string& target,
                                      const std::optional<std::string>& tooltip, bool external);
CommandResult remove_link_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell);
CommandResult insert_link(Engine& engine, const Json& params);
CommandResult link_open(Engine& engine, const Json& params);

// Notes, threaded comments and symbols (notes.cpp).
CommandResult new_comment_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                      const std::string& author, const std::string& text, bool threaded);
CommandResult reply_comment_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                        const std::string& author, const std::string& text);
CommandResult resolve_comment_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                          bool resolved);
CommandResult toggle_note_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell);
CommandResult delete_comments_transaction(EditTransaction& tx, std::size_t sheet_index,
                                          const std::vector<core::RangeRef>& ranges);
CommandResult review_new_note(Engine& engine, const Json& params);
CommandResult review_new_comment(Engine& engine, const Json& params);
CommandResult review_reply_comment(Engine& engine, const Json& params);
CommandResult review_resolve_comment(Engine& engine, const Json& params);
CommandResult review_delete_comment(Engine& engine, const Json& params);
CommandResult review_show_note(Engine& engine, const Json& params);
CommandResult insert_symbol(Engine& engine, const Json& params);

// Convert to Range (table_convert.cpp).
CommandResult table_convert_to_range(Engine& engine, const Json& params);

// Charts (chart_commands.cpp; building them: chart_build.hpp).
struct TargetChart {
  std::size_t sheet = 0;
  std::size_t chart = 0;
};
// The chart of the active sheet whose id is a non-negative integer `chart` (ids from 2^32 - 1 up
// compare as 2^32 - 1), else the sheet's last chart; "no such chart" when there is none.
core::Result<TargetChart, EngineError> resolve_chart_arg(const Engine& engine, const Json& params);
CommandResult insert_chart(Engine& engine, const Json& params);
CommandResult insert_recommended_charts(Engine& engine, const Json& params);
CommandResult insert_chart_recommendations(Engine& engine, const Json& params);
CommandResult chart_set(Engine& engine, const Json& params);
// After a chart command's change of `after` (which was `before`): when the chart was kept as read
// from a file and the change touched more than its place, the kept part goes, so that a save writes
// what the chart holds now, and the answer (made an object when it was null) gets `warnings` with
// the sentence that says what the chart loses.
void settle_kept_chart(const model::Chart& before, model::Chart& after, Json& result);
CommandResult chart_switch_row_column(Engine& engine, const Json& params);
CommandResult chart_delete(Engine& engine, const Json& params);

// Sparklines (sparklines.cpp).
void remove_sparklines_at(model::RunList<model::Sparkline>& sparklines, const core::CellRef& cell);
CommandResult insert_sparkline(Engine& engine, const Json& params);

// Conditional-format rules (rule_commands.cpp).
// The operand formula of a typed value: a number or a text beginning with "=" as a formula (leading
// "=" removed), anything else as a quoted text literal.
std::string cf_operand_formula(std::string_view text);
// A threshold {type, value}; anything but an object gives the fallback.
model::CfValueKind read_cf_threshold_param(const Json* value, model::CfValueKind fallback);
CommandResult add_cond_format_transaction(EditTransaction& tx, std::size_t sheet_index,
                                          std::vector<core::RangeRef> ranges, model::CfRule rule);
CommandResult manage_cond_formats_transaction(EditTransaction& tx, std::size_t sheet_index, const Json& params);
CommandResult home_conditional_format(Engine& engine, const Json& params);
CommandResult home_clear_rules(Engine& engine, const Json& params);
CommandResult home_manage_rules(Engine& engine, const Json& params);

// Chart design and format (chart_design.cpp; the target chart as the chart commands name it).
// The chart a chart command works on: on the active sheet, the first chart with the id `chart`, or the
// last chart without one; "no chart on this sheet" (subject `chart`).
core::Result<TargetChart, EngineError> find_target_chart(const Engine& engine, const Json& params);
// A new trend line from `type`, `order`, `period`, `forward`, `backward`, `displayEquation` and
// `displayRSquared`.
core::Result<model::Trendline, EngineError> trendline_from_params(const Json& params);

CommandResult chart_add_element(Engine& engine, const Json& params);
CommandResult chart_quick_layout(Engine& engine, const Json& params);
CommandResult chart_change_colors(Engine& engine, const Json& params);
CommandResult chart_format_selection(Engine& engine, const Json& params);
CommandResult chart_shape_fill(Engine& engine, const Json& params);
CommandResult chart_shape_outline(Engine& engine, const Json& params);

// Chart data, type and place (chart_data.cpp).
CommandResult chart_select_data(Engine& engine, const Json& params);
CommandResult chart_change_type(Engine& engine, const Json& params);
CommandResult chart_move(Engine& engine, const Json& params);

// Arrange (arrange.cpp).
CommandResult arrange_bring_forward(Engine& engine, const Json& params);
CommandResult arrange_send_backward(Engine& engine, const Json& params);
CommandResult arrange_selection_pane(Engine& engine, const Json& params);
CommandResult arrange_align(Engine& engine, const Json& params);
CommandResult arrange_group(Engine& engine, const Json& params);
CommandResult arrange_rotate(Engine& engine, const Json& params);
// The shape a shape command works on: the one with the id `id`, else the last (topmost); null when
// there is none.
model::Shape* shape_by_id_or_last(model::RunList<model::Shape>& shapes, std::optional<std::uint32_t> id);

// Table tools (table_tools.cpp).
CommandResult table_resize(Engine& engine, const Json& params);
CommandResult table_remove_duplicates(Engine& engine, const Json& params);

// Checkboxes (checkboxes.cpp).
// The cells one range of Insert Checkbox may hold, and the cells of each selected range a toggle
// looks at.
inline constexpr std::uint64_t CHECKBOX_CELL_LIMIT = 100'000;
CommandResult insert_checkbox(Engine& engine, const Json& params);
CommandResult cell_toggle_checkbox(Engine& engine, const Json& params);

}  // namespace quorvel::engine::insert
