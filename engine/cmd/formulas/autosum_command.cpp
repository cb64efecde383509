// AutoSum: a total over the run of numbers above or left of one cell, or a totals row under a block.

#include <string>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/cmd/formulas/autosum.hpp"
#include "engine/cmd/formulas/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::formulas {

namespace autosum_command_cpp {

constexpr std::string_view AUTOSUM_ID = "formulas.autoSum";

bool holds_number(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  return model::value_at(sheet, row, col).is_number();
}
bool is_empty_at(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  return model::value_at(sheet, row, col).is_empty();
}

// [A-Za-z_][A-Za-z0-9._]*: what may stand between "=" and "(" without changing the formula's meaning.
bool is_function_name(std::string_view name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '.'; });
}

// Queues a request to open the cell editor with this text; the cell itself is not written.
void begin_edit(Engine& engine, std::string text) {
  UiEffect effect;
  effect.kind = UiEffect::Kind::BeginEdit;
  effect.edit_text = std::move(text);
  engine.ui_effects.push_back(std::move(effect));
}

// The run of numbers ending next to the cell: upward (one empty cell bridged), else leftward.
std::optional<core::RangeRef> number_run(const model::Sheet& sheet, core::CellRef at) {
  const std::uint32_t r = at.row, c = at.col;
  // The column above wins over the row to the left, but only if the cell directly above holds a
  // number; a gap right there is not bridged.
  if (r > 0 && holds_number(sheet, r - 1, c)) {
    std::uint32_t top = r - 1;
    while (top > 0) {
      if (holds_number(sheet, top - 1, c)) {
        --top;
      } else if (is_empty_at(sheet, top - 1, c) && top >= 2 && holds_number(sheet, top - 2, c)) {
        --top;
      } else {
        break;
      }
    }
    return core::RangeRef{{top, c}, {r - 1, c}};
  }
  // Leftward no gap is bridged: the first cell without a number ends the run.
  if (c > 0 && holds_number(sheet, r, c - 1)) {
    std::uint32_t left = c - 1;
    while (left > 0 && holds_number(sheet, r, left - 1)) --left;
    return core::RangeRef{{r, left}, {r, c - 1}};
  }
  return std::nullopt;
}

}  // namespace autosum_command_cpp

using namespace autosum_command_cpp;

// One target cell gets a total of the run beside it, while a larger block gets a row of totals,
// one per column. The name is checked before it goes into formula text, and the formulas are built
// from the present sheet before the transaction that enters them.
CommandResult autosum(Engine& engine, const Json& params) {
  std::string function = "SUM";
  if (const auto given = get_str_param(params, "function")) {
    if (!is_function_name(*given)) return core::Err{invalid_params(AUTOSUM_ID, "`function` is not a function name")};
    function.clear();
    // Upper-cases ASCII letters only, independent of locale: "average" becomes "AVERAGE".
    for (char c : *given) function += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const OpenWorkbook* book = engine.active_book();
  // The index test also covers the sheet access below.
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const model::Workbook& wb = *book->model;
  const std::size_t sheet_index = wb.active_sheet;
  const model::Sheet& sheet = *wb.sheets[sheet_index];
  core::RangeRef target;
  if (get_str_param(params, "range")) {
    auto ranges = resolve_ranges_arg(engine, params);
    if (!ranges.ok()) return core::Err{ranges.error()};
    // Only one range is used: the first of those given in `range`, but the last one of the
    // selection. The active cell stands in when either list is empty.
    target = ranges->empty() ? core::RangeRef::single(book->active_cell) : ranges->front();
  } else {
    target = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  }

  if (target.start == target.end) {
    const core::CellRef at = target.start;
    const std::optional<core::RangeRef> run = number_run(sheet, at);
    // With no numbers alongside, the editor opens on an empty call such as "=SUM()" and the result
    // is null.
    if (!run) {
      begin_edit(engine, "=" + function + "()");
      return Json(nullptr);
    }
    const std::string text = "=" + function + "(" + core::range_ref_to_a1(*run) + ")";
    Json out = Json::object();
    out["formula"] = text;
    // Only an explicit boolean false leaves the formula in the editor for the user to confirm; a
    // missing or non-boolean `enter` writes it at once.
    if (const Json* enter = find_param(params, "enter"); enter != nullptr && enter->is_boolean() && !enter->get<bool>()) {
      begin_edit(engine, text);
      return out;
    }
    // Entered in this command's own transaction: one log entry and one undo step.
    auto done = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
      if (auto status = tx.enter_input(sheet_index, at.row, at.col, text); !status.ok()) return core::Err{status.error()};
      return Json(nullptr);
    });
    if (!done.ok()) return done;
    return out;
  }

  const std::optional<core::RangeRef> bounds = model::cell_store_bounds(sheet.cells);
  // A sheet with no stored cells has nothing to total.
  if (!bounds) return Json(nullptr);
  const std::uint32_t r0 = target.start.row, r1 = target.end.row, c0 = target.start.col;
  // Cut to the last used column, so that selecting whole rows does not write totals far beyond the
  // data.
  const std::uint32_t last_col = std::min(target.end.col, bounds->end.col);
  bool row_empty = true;
  for (std::uint64_t k = c0; k <= last_col && row_empty; ++k) row_empty = is_empty_at(sheet, r1, static_cast<std::uint32_t>(k));
  // An empty last row receives the totals, otherwise the row below does. For B2:D10 with row 10
  // empty, they go in row 10 and sum rows 2 to 9; with row 10 filled, they go in row 11 and sum
  // rows 2 to 10. The 64-bit sum lets the comparison with MAX_ROW work without wrapping.
  const std::uint64_t totals_row = row_empty ? r1 : std::uint64_t(r1) + 1;
  if (totals_row > core::MAX_ROW) return core::Err{EngineError::message("There's no room below the selection for the totals.")};
  // A one-row block whose row is empty has nothing above its totals inside it: nothing is written.
  if (c0 > last_col || (row_empty && r1 == r0)) return Json(nullptr);
  // The subtraction cannot go below `r0`, because a one-row block with an empty row has already
  // returned.
  const std::uint32_t last_summed = row_empty ? r1 - 1 : r1;
  const auto formulas = autosum_formulas(function, static_cast<std::uint32_t>(totals_row), r0, last_summed, c0, last_col);
  // All totals are entered in one transaction, and the first input that fails ends the loop with
  // its error.
  auto done = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    for (const auto& [row, col, text] : formulas) {
      if (auto status = tx.enter_input(sheet_index, row, col, text); !status.ok()) return core::Err{status.error()};
    }
    return Json(nullptr);
  });
  if (!done.ok()) return done;
  return Json(nullptr);
}

}  // namespace quorvel::engine::formulas
