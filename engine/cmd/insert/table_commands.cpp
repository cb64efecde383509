// The commands that change an existing table: its option switches and total row, its style, its name
// and its columns' total functions.

#include <limits>
#include <unordered_map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/cmd/insert/insert_texts.hpp"
#include "engine/cmd/insert/table_rename.hpp"
#include "engine/references.hpp"
#include "engine/formula_cells.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/table_style.hpp"
#include "engine/transaction.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

// Carries out the commands that change an existing table. Each command first resolves its target,
// by name or from the active cell, then checks its parameters against the current model, and only
// then edits the transaction's workbook. The six switches share one path that picks a field by
// key; the total row is the special case, since it also changes the table's range and its cells.
// The total row's cells are derived from the column settings, so switching it on, renaming the
// table or choosing a function writes them anew through one function.
enum class OptionKey { Totals, Header, BandedRows, BandedCols, FirstCol, LastCol };
// Flip stands for a command given without `on`; it inverts whatever the table holds when the
// transaction runs.
enum class Switch { Off, On, Flip };

// Returns the address of the flag, so the same mapping serves for reading and writing. The Header
// key selects filter_button.
bool* option_field(model::Table& table, OptionKey key) {
  switch (key) {
    case OptionKey::Totals: return &table.totals_row;
    case OptionKey::Header: return &table.filter_button;
    case OptionKey::BandedRows: return &table.banded_rows;
    case OptionKey::BandedCols: return &table.banded_cols;
    case OptionKey::FirstCol: return &table.first_col;
    case OptionKey::LastCol: return &table.last_col;
  }
  // Reached only by a value outside the enumerators.
  return &table.banded_rows;
}

// The word `sum` is not in the list but still gives Sum, because a missing or unmatched word does.
// `none` has to be given explicitly.
model::TotalsFunction totals_function_of(const Json& params) {
  using F = model::TotalsFunction;
  const std::optional<std::string_view> word = get_str_param(params, "function");
  if (!word) return F::Sum;
  static constexpr std::pair<std::string_view, F> WORDS[] = {
      {"none", F::None}, {"average", F::Average}, {"count", F::Count}, {"countNums", F::CountNums},
      {"max", F::Max},   {"min", F::Min},         {"stdDev", F::StdDev}, {"var", F::Var}};
  for (const auto& [text, function] : WORDS) {
    if (*word == text) return function;
  }
  return F::Sum;
}

// The table at the location of the working copy, or none when the location names no table.
model::Table* table_mut(model::Sheet& sheet, std::size_t table_index) {
  // The pointer goes stale when the table list changes, so callers look the table up again after
  // larger edits.
  return table_index < sheet.tables.size() ? &sheet.tables[table_index] : nullptr;
}

// A cell counts as data when it has a value or a formula; one that carries only a style does not.
bool row_holds_data(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col_a, std::uint32_t col_b) {
  for (const auto& placed : model::cells_in_range(sheet.cells, {{row, col_a}, {row, col_b}})) {
    if (!placed.cell.value.is_empty() || placed.cell.formula) return true;
  }
  return false;
}

// Opens a blank row below the table in its columns when that row holds data, so that the total row
// overwrites nothing: the cells below move down one row as inserting cells there would move them.
EngineStatus make_room_below(EditTransaction& tx, std::size_t sheet_index, std::size_t table_index) {
  model::Sheet* s = model::sheet_mut(tx.workbook, sheet_index);
  // Copied by value, because the structural edit below may change the tables. The caller has
  // already made sure that the table does not end on the last row.
  const core::RangeRef range = s->tables[table_index].range;
  const std::uint32_t below = range.end.row + 1;
  // With nothing to overwrite, no cells move.
  if (!row_holds_data(*s, below, range.start.col, range.end.col)) return core::Unit{};
  // Data in the sheet's last row of these columns would be pushed off the sheet by the shift, so
  // the edit is refused before anything moves.
  if (row_holds_data(*s, core::MAX_ROW, range.start.col, range.end.col)) {
    return core::Err{EngineError::message(std::string(DATA_LOSS_TEXT))};
  }
  // Only the table's own columns move down, so another table lower down must lie wholly inside
  // them or wholly outside. For a table in columns B to D, one below in B to C moves intact and
  // one in F to G stays put, but one in C to F would be torn apart and is refused.
  for (std::size_t t = 0; t < s->tables.size(); ++t) {
    const core::RangeRef& other = s->tables[t].range;
    if (t == table_index || other.end.row < below) continue;
    const bool shares = other.start.col <= range.end.col && range.start.col <= other.end.col;
    const bool inside = other.start.col >= range.start.col && other.end.col <= range.end.col;
    if (shares && !inside) return core::Err{EngineError::message(std::string(TABLE_SHIFT_TEXT))};
  }
  // Inserts a strip one row high and as wide as the table; cells to its left and right stay where
  // they are.
  apply_structural_edit(tx.workbook, sheet_index,
                        formula::GridEdit::InsertCells{below, range.start.col, below, range.end.col, formula::LineAxis::Rows});
  return core::Unit{};
}

CommandResult set_table_option_transaction(EditTransaction& tx, std::size_t sheet_index, std::size_t table_index,
                                           OptionKey key, Switch mode) {
  auto sheet_or = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!sheet_or.ok()) return core::Err{sheet_or.error()};
  model::Table* table = table_mut(**sheet_or, table_index);
  // A table index that no longer exists is treated as nothing to do, not as an error.
  if (table == nullptr) return Json(nullptr);
  bool* field = option_field(*table, key);
  const bool value = mode == Switch::Flip ? !*field : mode == Switch::On;
  if (key != OptionKey::Totals) {
    *field = value;
    // Without its buttons the table keeps no filter criteria either.
    if (key == OptionKey::Header && !value) table->filter.clear();
    return Json(nullptr);
  }
  // Without this exit, asking for a total row that is already there would extend the range a
  // second time.
  if (value == table->totals_row) return Json(nullptr);
  if (value) {
    // Tested before make_room_below, which computes the row after the table's end.
    if (table->range.end.row >= core::MAX_ROW) return core::Err{EngineError::message(std::string(TOTAL_ROW_NO_ROOM_TEXT))};
    EngineStatus room = make_room_below(tx, sheet_index, table_index);
    if (!room.ok()) return core::Err{room.error()};
    // Sheet and table are fetched again because make_room_below may have restructured the workbook
    // since the first lookup.
    model::Sheet* s = model::sheet_mut(tx.workbook, sheet_index);
    table = &s->tables[table_index];
    table->totals_row = true;
    // The range includes the total row: a table ending on row 5 now ends on row 6.
    ++table->range.end.row;
    if (!table->columns.empty()) {
      table->columns.front().totals_label = "Total";
      // A function already chosen for the last column is kept. In a one-column table, the only
      // column gets the label and no Sum is added.
      if (table->columns.size() >= 2 && table->columns.back().totals == model::TotalsFunction::None) {
        table->columns.back().totals = model::TotalsFunction::Sum;
      }
    }
    // Comes last because it reads the flag, the range's end row and the column settings made
    // above.
    write_total_row(*s, table_index);
  } else {
    model::Sheet* s = model::sheet_mut(tx.workbook, sheet_index);
    table = &s->tables[table_index];
    // The old range is kept because its last row is the total row to be emptied, and the next
    // lines shrink the table's own range.
    const core::RangeRef old = table->range;
    table->totals_row = false;
    if (table->range.end.row > 0) --table->range.end.row;
    for (std::uint32_t c = old.start.col; c <= old.end.col; ++c) {
      // The cells are emptied, but the rows below do not move back up. The columns keep their
      // functions and labels, so switching the row on again restores them.
      model::remove_cell(*s, old.end.row, c);
      tx.mark_changed(sheet_index, old.end.row, c);
    }
  }
  tx.full_recalc = true;
  return Json(nullptr);
}

CommandResult option_command(Engine& engine, const Json& params, OptionKey key) {
  auto target = resolve_target_table(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const std::optional<bool> on = get_bool_param(params, "on");
  const Switch mode = on ? (*on ? Switch::On : Switch::Off) : Switch::Flip;
  // A switch already in the asked position changes nothing and leaves no undo step.
  const model::Table& table = engine.active_book()->model->sheets[target->sheet]->tables[target->table];
  // The const_cast only lets option_field be reused for reading; nothing is written through it. A
  // Header request while filter criteria are set still goes to the transaction, where Off clears
  // them.
  if (mode != Switch::Flip && *option_field(const_cast<model::Table&>(table), key) == (mode == Switch::On) &&
      (key != OptionKey::Header || table.filter.empty())) {
    return Json(nullptr);
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return set_table_option_transaction(tx, target->sheet, target->table, key, mode);
  });
}

}  // namespace

core::Result<TargetTable, EngineError> resolve_target_table(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  // A given name is searched for in the whole workbook, and an unknown one is an error; it never
  // falls back to the table under the active cell.
  if (const std::optional<std::string_view> name = get_str_param(params, "table")) {
    if (const std::optional<model::TableLocation> found = model::find_table(wb, *name)) {
      return TargetTable{found->sheet, found->table};
    }
    return core::Err{invalid_params_owned("table", "no table named `" + std::string(*name) + "`")};
  }
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  for (std::size_t t = 0; t < sheet.tables.size(); ++t) {
    if (sheet.tables[t].range.contains(book->active_cell)) return TargetTable{wb.active_sheet, t};
  }
  return core::Err{EngineError::not_available("table", "select a cell in a table")};
}

// Rewrites the total row from the column settings. The row must already be part of the table's
// range, since it is taken as the range's last row; without a total row the function does nothing.
void write_total_row(model::Sheet& sheet, std::size_t table_index) {
  if (table_index >= sheet.tables.size()) return;
  const model::Table& table = sheet.tables[table_index];
  if (!table.totals_row) return;
  const std::uint32_t row = table.range.end.row;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const model::TableColumn& column = table.columns[i];
    // Columns map to cells by position: in a table starting at column index 1, the column at index
    // 2 lands in column 3.
    const std::uint32_t col = table.range.start.col + static_cast<std::uint32_t>(i);
    if (col > table.range.end.col) break;
    const std::optional<int> code = model::subtotal_code(column.totals);
    // A function takes precedence over a label. A column with neither has its cell removed, which
    // also clears the result of a function since set to none.
    if (!code) {
      if (column.totals_label) {
        model::set_cell_value(sheet, row, col, core::text_value(*column.totals_label));
      } else {
        model::remove_cell(sheet, row, col);
      }
      continue;
    }
    // For a table Sales and a column Amount, the text ends in `,Sales[Amount])`. Since the table's
    // name is part of it, a rename has to write the row again.
    const std::string text = "=SUBTOTAL(" + std::to_string(*code) + "," + table.name + "[" + column.name + "])";
    model::Cell cell;
    cell.formula = model::share_formula(model::formula_from_text(text));
    // Read before the cell is replaced, so the new formula cell keeps the look that was there.
    cell.style = model::effective_style_id(sheet, row, col);
    model::set_cell(sheet, row, col, std::move(cell));
  }
}

CommandResult table_total_row(Engine& engine, const Json& params) { return option_command(engine, params, OptionKey::Totals); }
CommandResult table_banded_rows(Engine& engine, const Json& params) {
  return option_command(engine, params, OptionKey::BandedRows);
}
CommandResult table_banded_columns(Engine& engine, const Json& params) {
  return option_command(engine, params, OptionKey::BandedCols);
}
CommandResult table_header_row(Engine& engine, const Json& params) { return option_command(engine, params, OptionKey::Header); }
CommandResult table_first_column(Engine& engine, const Json& params) {
  return option_command(engine, params, OptionKey::FirstCol);
}
CommandResult table_last_column(Engine& engine, const Json& params) {
  return option_command(engine, params, OptionKey::LastCol);
}

CommandResult table_style(Engine& engine, const Json& params) {
  auto target = resolve_target_table(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const std::optional<std::string_view> given = get_str_param(params, "style");
  // An empty style is a table drawn without one; a built-in name, or one the workbook holds, is known.
  if (given && !given->empty() && !is_known_table_style(*engine.active_book()->model, *given)) {
    return core::Err{invalid_params_owned("style", "unknown table style `" + std::string(*given) + "`")};
  }
  // A missing `style` means the default style, whereas an empty one is stored as empty.
  const std::string style = given ? std::string(*given) : std::string(model::DEFAULT_TABLE_STYLE);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet_or = sheet_mut_or_error(tx.workbook, target->sheet);
    if (!sheet_or.ok()) return core::Err{sheet_or.error()};
    if (model::Table* table = table_mut(**sheet_or, target->table)) table->style = style;
    return Json(nullptr);
  });
}

CommandResult table_rename(Engine& engine, const Json& params) {
  auto target = resolve_target_table(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const std::optional<std::string_view> given = get_str_param(params, "name");
  if (!given) return core::Err{invalid_params("table.rename", "missing `name`")};
  const std::string name(*given);
  if (!validate_table_name(name)) return core::Err{EngineError::message(std::string(TABLE_NAME_INVALID_TEXT))};
  const std::optional<model::TableLocation> found = model::find_table(*engine.active_book()->model, name);
  // Finding the target itself is no clash, so a table may be given the name it already has.
  if (found && !(found->sheet == target->sheet && found->table == target->table)) {
    return core::Err{EngineError::message(std::string(TABLE_NAME_TAKEN_TEXT))};
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet_or = sheet_mut_or_error(tx.workbook, target->sheet);
    if (!sheet_or.ok()) return core::Err{sheet_or.error()};
    model::Table* table = table_mut(**sheet_or, target->table);
    if (table == nullptr) return Json(nullptr);
    // Copied before the field is overwritten, because the formula rewrite needs both names.
    const std::string old_name = table->name;
    table->name = name;
    rename_tables_in_formulas(tx.workbook, {{old_name, name}});
    // The sheet is fetched again, since the rename in formulas works on the whole workbook.
    model::Sheet* s = model::sheet_mut(tx.workbook, target->sheet);
    write_total_row(*s, target->table);
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

CommandResult table_total_function(Engine& engine, const Json& params) {
  auto target = resolve_target_table(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const std::optional<std::string_view> column = get_str_param(params, "column");
  if (!column) return core::Err{invalid_params("table.totalFunction", "missing `column`")};
  const model::TotalsFunction function = totals_function_of(params);
  const std::string column_name(*column);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet_or = sheet_mut_or_error(tx.workbook, target->sheet);
    if (!sheet_or.ok()) return core::Err{sheet_or.error()};
    model::Table* table = table_mut(**sheet_or, target->table);
    if (table == nullptr) return Json(nullptr);
    // A name that matches no column leaves the functions as they are, and the command still
    // succeeds.
    if (const std::optional<std::size_t> k = model::table_column_index(*table, column_name)) {
      table->columns[*k].totals = function;
    }
    // With the total row off this writes nothing; the chosen function stays on the column and is
    // used once the row is switched on.
    write_total_row(**sheet_or, target->table);
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::insert
