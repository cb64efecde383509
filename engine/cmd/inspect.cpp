// The read-only inspection commands. The overview of the workbook, the one-cell report and the
// selection statistics join this table with the JSON form of styles and the selection statistics.

#include <algorithm>

#include "core/cell_ref.hpp"
#include "engine/catalogue.hpp"
#include "engine/display_text.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/value_json.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

// Compared with the cell count after whole columns or rows have been clipped. The test is strictly
// greater, so 1,000 rows by 1,000 columns still passes.
constexpr std::uint64_t MAX_READ_CELLS = 1'000'000;

// Walks the vector from its back, so steps stored as A, B, C come out as C, B, A. An empty history
// gives an empty array, not null.
Json labels_newest_first(const std::vector<UndoStep>& steps) {
  Json out = Json::array();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out.push_back(it->label);
  return out;
}

CommandResult history_list(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json out = Json::object();
  out["undo"] = labels_newest_first(book->undo);
  out["redo"] = labels_newest_first(book->redo);
  return out;
}

// Takes the later start and the earlier end on each axis: A1:D10 with C5:F20 gives C5:D10. Ends
// are inclusive, so ranges that share one cell still meet; nullopt means they are apart on at
// least one axis.
std::optional<core::RangeRef> intersect(const core::RangeRef& a, const core::RangeRef& b) {
  const core::CellRef start{std::max(a.start.row, b.start.row), std::max(a.start.col, b.start.col)};
  const core::CellRef end{std::min(a.end.row, b.end.row), std::min(a.end.col, b.end.col)};
  if (start.row > end.row || start.col > end.col) return std::nullopt;
  return core::RangeRef{start, end};
}

// The range comes from the `range` parameter, else from the used range; a sheet with neither
// answers with a null range and no rows.
CommandResult sheet_read(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  if (*sheet_index >= wb.sheets.size()) return core::Err{invalid_params("sheet", "no such sheet")};
  const model::Sheet& sheet = *wb.sheets[*sheet_index];

  const std::optional<core::RangeRef> used = model::used_range(sheet);
  core::RangeRef range;
  if (get_str_param(params, "range")) {
    auto ranges = resolve_ranges_arg(engine, params);
    if (!ranges.ok()) return core::Err{ranges.error()};
    range = ranges->front();
  } else if (used) {
    range = *used;
  } else {
    Json out = Json::object();
    out["range"] = nullptr;
    out["values"] = Json::array();
    return out;
  }
  // Whole columns or rows are cut to the used range before the size check, or a request for a
  // mostly blank column would be counted at its full height. With A1:D10 in use, C:C becomes
  // C1:C10, while F:F misses it and shrinks to the single cell F1.
  if ((range.is_whole_columns() || range.is_whole_rows()) && used) {
    range = intersect(range, *used).value_or(core::RangeRef::single(range.start));
  }
  if (range.cell_count() > MAX_READ_CELLS) {
    return core::Err{invalid_params("sheet.read", "range larger than 1,000,000 cells; read it in parts")};
  }
  const bool formulas = get_bool_param(params, "formulas").value_or(false);
  const bool formatted = get_bool_param(params, "formatted").value_or(false);

  Json values = Json::array();
  for (std::uint32_t r = range.start.row; r <= range.end.row; ++r) {
    Json row = Json::array();
    for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
      const model::Cell* cell = model::get_cell(sheet.cells, r, c);
      // A formula wins over `formatted` when both options are set. Cells without a formula fall
      // through to the two forms below, and a missing cell still adds an element, so the rows keep
      // equal length.
      if (formulas && cell != nullptr && cell->formula) {
        row.push_back("=" + cell->formula->text);
      } else if (!formatted) {
        row.push_back(cell_value_to_json(model::value_at(sheet, r, c)));
      } else {
        row.push_back(cell_display_or_formula(wb, sheet, r, c));
      }
    }
    values.push_back(std::move(row));
  }
  Json out = Json::object();
  out["range"] = core::range_ref_to_a1(range);
  out["sheet"] = sheet.name;
  out["values"] = std::move(values);
  return out;
}

}  // namespace

// The two closing flags of each row mark the command as neither changing state nor undoable.
// Listing the commands is the one entry that is enabled without an open workbook.
std::vector<CommandSpec> inspect_commands() {
  std::vector<CommandSpec> rows;
  rows.push_back(CommandSpec{std::nullopt, "sheet.read", "Read Range", {},
                             "{range?: \"A1:D10\" (default: used range), sheet?, formulas?: bool, formatted?: bool} "
                             "\xE2\x86\x92 rows of values",
                             requires_open_workbook, sheet_read, false, false});
  rows.push_back(CommandSpec{std::nullopt, "history.list", "Undo History", {}, "{} \xE2\x86\x92 undo/redo labels",
                             requires_open_workbook, history_list, false, false});
  rows.push_back(CommandSpec{std::nullopt, "app.commands", "List Commands", {},
                             "{search?} \xE2\x86\x92 ids, labels, params", always_enabled, list_commands, false, false});
  return rows;
}

}  // namespace quorvel::engine
