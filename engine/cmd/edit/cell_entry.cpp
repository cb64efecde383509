// The cell entry rows: one input into a cell or an array range, rows of values, one input into every
// cell of a range, and the request to open the cell editor.

#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "engine/cell_input.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// range.fill: the cells of one range that one input is entered into.
constexpr std::uint64_t INPUT_FILL_CELL_LIMIT = 2'000'000;
// cell.set with `array`: the cells after the first one that are emptied.
constexpr std::uint64_t ARRAY_CLEAR_LIMIT = 1'000'000;
// 1,048,576 outer elements; the width of a single row isn't limited here.
constexpr std::size_t MAX_VALUE_ROWS = 0x100000;

}  // namespace

// Resolves the target and does its checks before the transaction, then enters the input in one of
// two ways: as a plain entry through enter_input, or, with `array`, as one formula over a range.
// The answer is read back from the workbook after the edit, so it shows what the cell holds and
// not the text that was sent.
CommandResult cell_set(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto at = resolve_cell_arg(engine, params, "cell", *sheet);
  if (!at.ok()) return core::Err{at.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  core::CellRef cell = at->value_or(book->active_cell);
  // A merged area holds one value, in its top-left cell: an entry given one of its hidden cells goes
  // there, as an entry typed into the area in the window does.
  if (*sheet < book->model->sheets.size()) {
    // With B2:C3 merged, an entry for C3 goes to B2. This comes before the protection check, which
    // must look at the cell that will really be written.
    if (const auto merge = model::merge_at(*book->model->sheets[*sheet], cell.row, cell.col)) cell = merge->start;
  }
  const Json* input = find_param(params, "input");
  // `input` wins when both are given.
  if (input == nullptr) input = find_param(params, "value");
  if (input == nullptr) return core::Err{invalid_params("cell.set", "missing `input` (or `value`)")};
  const std::string text = input_text_from_json(*input);
  ParamReader read(params);
  const bool array = read.boolean("array").value_or(false);
  if (read.error()) return core::Err{*read.error()};

  if (*sheet < book->model->sheets.size()) {
    const model::Sheet& s = *book->model->sheets[*sheet];
    if (s.protection) {
      const std::uint32_t style = model::effective_style_id(s, cell.row, cell.col);
      // An unlocked style lets the entry through at once. Only a locked cell is put to
      // check_cell_editable, which also gets the ranges already unlocked in this book and may
      // still allow it.
      if (model::style_by_id(book->model->styles, style).protection.locked) {
        if (auto refusal = check_cell_editable(s, cell.row, cell.col, book->unlocked_ranges)) {
          return core::Err{EngineError::message(std::move(*refusal))};
        }
      }
    }
  }
  const bool on_active_sheet = *sheet == book->model->active_sheet;
  // Copied now, so that the array range comes from the selection as it stood when the command
  // began.
  const std::vector<core::RangeRef> selection = book->selection;
  const core::CellRef active_cell = book->active_cell;

  const std::size_t sheet_index = *sheet;
  auto result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (!array) {
      auto entered = tx.enter_input(sheet_index, cell.row, cell.col, text);
      if (!entered.ok()) return core::Err{entered.error()};
      return Json(nullptr);
    }
    const core::RangeRef last = selection.empty() ? core::RangeRef::single(active_cell) : selection.back();
    // The array covers the last selected range only if that range holds the target cell on the
    // active sheet. With A1:A3 selected and A2 as the cell, the formula goes into A1 and spans
    // A1:A3; for a cell outside the selection it spans that one cell.
    const core::RangeRef range = on_active_sheet && last.contains(cell) ? last : core::RangeRef::single(cell);
    // A one-cell array is let through inside a table; only a larger one is refused.
    if (range.cell_count() > 1 && sheet_index < tx.workbook.sheets.size()) {
      for (const model::Table& t : tx.workbook.sheets[sheet_index]->tables) {
        const core::RangeRef& tr = t.range;
        if (tr.overlaps(range)) {
          return core::Err{EngineError::message("Multi-cell array formulas aren't allowed in tables.")};
        }
      }
    }
    // Parsed for the top-left cell of the range, which is where the formula is stored, and not for
    // `cell`.
    auto parsed = parse_cell_input(text, sheet_index, range.start.row, range.start.col, tx.workbook);
    if (!parsed.ok()) return core::Err{parsed.error()};
    if (*parsed && (*parsed)->formula) {
      // The parsed formula is held through a shared pointer, so the range is set on a copy that is
      // then shared anew.
      model::Formula f = *(*parsed)->formula;
      f.array = range;
      (*parsed)->formula = model::share_formula(std::move(f));
    }
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target.ok()) return core::Err{target.error()};
    model::Sheet& s = **target;
    // Positions are collected first and emptied afterwards, because emptying cells during the walk
    // would change the store being read.
    std::vector<core::CellRef> to_empty;
    for (const model::CellEntry& e : model::cells_in_range(s.cells, range)) {
      // Positions after the top-left one, row by row; the walk ends after a million of them.
      const std::uint64_t position = std::uint64_t(e.row - range.start.row) * range.cols() + (e.col - range.start.col);
      // Position 0 is the top-left cell, which is written last. In a range three columns wide, the
      // cell one row down and two to the right has position 1 * 3 + 2 = 5.
      if (position == 0) continue;
      if (position > ARRAY_CLEAR_LIMIT) break;
      if (!e.cell.value.is_empty() || e.cell.formula) to_empty.push_back({e.row, e.col});
    }
    for (const core::CellRef& p : to_empty) {
      // Only value and formula go; the cell keeps its style.
      model::cell_mut(s.cells, p.row, p.col, [](model::Cell& c) {
        c.value = core::Value::empty();
        c.formula = nullptr;
      });
    }
    // Input that parses to nothing puts a default cell here.
    auto put = tx.put_cell(sheet_index, range.start.row, range.start.col, *parsed ? std::move(**parsed) : model::Cell{});
    if (!put.ok()) return core::Err{put.error()};
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  const OpenWorkbook* after = engine.active_book();
  core::Value shown;
  if (after != nullptr && sheet_index < after->model->sheets.size()) {
    shown = model::value_at(*after->model->sheets[sheet_index], cell.row, cell.col);
  }
  Json out = Json::object();
  out["cell"] = core::cell_ref_to_a1(cell);
  out["value"] = core::value_to_display_text(shown);
  return out;
}

// Writes a block of values starting at the first range's top-left cell. The size of that range
// plays no part: the values alone decide how far the block reaches, and further ranges are
// ignored.
CommandResult range_set_values(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const core::CellRef origin = ranges->empty() ? core::CellRef{} : ranges->front().start;
  const Json* values = find_param(params, "values");
  if (values == nullptr || !values->is_array()) {
    return core::Err{invalid_params("range.setValues", "missing `values` (array of rows)")};
  }
  if (values->size() > MAX_VALUE_ROWS) return core::Err{invalid_params("range.setValues", "too many rows")};
  const std::size_t sheet_index = *sheet;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target.ok()) return core::Err{target.error()};
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < values->size(); ++i) {
      const Json& row = (*values)[i];
      // An element that isn't an array is a row of one cell. At B2, [1, [2, 3]] puts 1 in B2, 2 in
      // B3 and 3 in C3.
      const std::size_t width = row.is_array() ? row.size() : 1;
      for (std::size_t j = 0; j < width; ++j) {
        const Json& v = row.is_array() ? row[j] : row;
        // Summed in 64 bits so that a position past the sheet's edge can't wrap round to a valid
        // one. Such values are skipped and left out of the count.
        const std::uint64_t r = std::uint64_t(origin.row) + i;
        const std::uint64_t c = std::uint64_t(origin.col) + j;
        if (r > core::MAX_ROW || c > core::MAX_COL) continue;
        const std::uint32_t rr = std::uint32_t(r), cc = std::uint32_t(c);
        // Looked up again for each cell, so the style id is read from the sheet as the entries
        // before it left it.
        const model::Sheet& s = *model::sheet_mut(tx.workbook, sheet_index);
        EngineStatus status = core::Unit{};
        // JSON booleans and numbers are stored directly with the cell's present style, without
        // going through text. Anything else is entered like typed input.
        if (v.is_boolean()) {
          status = tx.put_cell(sheet_index, rr, cc,
                               model::Cell{core::Value::boolean(v.get<bool>()), nullptr,
                                           model::effective_style_id(s, rr, cc)});
        } else if (v.is_number()) {
          // The zero test turns -0.0 into plain 0; a value that isn't finite becomes a Num error.
          const double x = v.get<double>();
          status = tx.put_cell(
              sheet_index, rr, cc,
              model::Cell{std::isfinite(x) ? core::Value::number(x == 0 ? 0.0 : x)
                                           : core::Value::error(core::ErrorKind::Num),
                          nullptr, model::effective_style_id(s, rr, cc)});
        } else {
          status = tx.enter_input(sheet_index, rr, cc, input_text_from_json(v));
        }
        if (!status.ok()) return core::Err{status.error()};
        ++count;
      }
    }
    Json out = Json::object();
    out["cells"] = count;
    return out;
  });
}

// Enters one input into every shown cell of the ranges. The formula is taken as written for the
// active cell, and each other cell gets it moved by its distance from there.
CommandResult range_fill(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  ParamReader read(params);
  // A missing input counts as empty text and isn't refused.
  const std::string text(read.text("input").value_or(""));
  if (read.error()) return core::Err{*read.error()};
  const core::CellRef anchor = book->active_cell;
  const std::size_t sheet_index = *sheet;
  // Over a filtered list the input goes to the rows the filter shows, as every other fill does.
  std::vector<core::RangeRef> list;
  for (const core::RangeRef& range : *ranges) {
    // The limit is per range, not for the sum of them, and hidden rows count too because it is
    // tested before the filter is applied.
    if (range.cell_count() > INPUT_FILL_CELL_LIMIT) return core::Err{invalid_params("range.fill", "range too large")};
    if (sheet_index >= book->model->sheets.size()) {
      list.push_back(range);
      continue;
    }
    for (const core::RangeRef& band : model::shown_row_bands(*book->model->sheets[sheet_index], range)) list.push_back(band);
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The text is parsed once for each effective style met, since the parse happens at a cell and
    // may depend on its format; ten thousand cells in two styles take two parses. An empty
    // optional is cached as well, so blank input isn't parsed again.
    std::unordered_map<std::uint32_t, std::optional<model::Cell>> cache;
    for (const core::RangeRef& range : list) {
      if (sheet_index >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
      // The end test stands after the work, so the last row and column are included and the
      // counter doesn't step past them.
      for (std::uint32_t r = range.start.row;; ++r) {
        for (std::uint32_t c = range.start.col;; ++c) {
          const std::uint32_t style = model::effective_style_id(*tx.workbook.sheets[sheet_index], r, c);
          auto it = cache.find(style);
          if (it == cache.end()) {
            auto parsed = parse_cell_input(text, sheet_index, r, c, tx.workbook);
            if (!parsed.ok()) return core::Err{parsed.error()};
            it = cache.emplace(style, std::move(*parsed)).first;
          }
          // Works on a copy: the cached cell must stay unmoved, because every move is measured
          // from the active cell.
          std::optional<model::Cell> cell = it->second;
          if (cell && cell->formula && (r != anchor.row || c != anchor.col)) {
            // With A1 active, "=B1" moves by two rows for A3 and becomes "=B3". The differences
            // are signed because the range may lie above or left of the active cell. A formula
            // that can't be moved is entered as it stands.
            std::optional<model::Formula> moved =
                model::formula_moved(*cell->formula, std::int64_t(r) - anchor.row, std::int64_t(c) - anchor.col);
            if (moved) cell->formula = model::share_formula(std::move(*moved));
          }
          auto put = tx.put_cell(sheet_index, r, c, cell ? std::move(*cell) : model::Cell{});
          if (!put.ok()) return core::Err{put.error()};
          if (c == range.end.col) break;
        }
        if (r == range.end.row) break;
      }
    }
    return Json(nullptr);
  });
}

// Asks the user interface to open the cell editor on the active cell, with the cell's own input.
CommandResult begin_edit(Engine& engine, const Json&) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  UiEffect effect;
  effect.kind = UiEffect::Kind::BeginEdit;
  // Nothing is edited here; the request waits in the queue for the user interface.
  engine.ui_effects.push_back(std::move(effect));
  return Json(nullptr);
}
}  // namespace quorvel::engine::edit
