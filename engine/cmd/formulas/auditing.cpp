// Formula auditing: a cell's direct precedents and dependents from the dependency graph, the sheet's
// Show Formulas switch, and the cells holding errors with the circular references.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/graph.hpp"
#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "engine/cmd/formulas/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"

namespace quorvel::engine::formulas {

namespace auditing_cpp {

// Limits the error list over all sheets together; the circular list has no such limit.
constexpr std::size_t MAX_ERROR_ENTRIES = 10'000;

// A sheet index past the end gives JSON null instead of an out-of-range access.
Json sheet_name_json(const model::Workbook& wb, std::uint64_t sheet) {
  if (sheet >= wb.sheets.size()) return nullptr;
  return wb.sheets[sheet]->name;
}

// Turns the `cell` parameter, or the active cell when it is absent, into a graph key on the active
// sheet. Success also means that a workbook is active, which both trace commands rely on.
core::Result<calc::CellKey, EngineError> traced_cell(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto cell = resolve_cell_on_active_sheet(engine, params, "cell");
  if (!cell.ok()) return core::Err{cell.error()};
  const core::CellRef at = cell.value().value_or(book->active_cell);
  return calc::CellKey{book->model->active_sheet, at.row, at.col};
}

}  // namespace auditing_cpp

using namespace auditing_cpp;

CommandResult trace_precedents(Engine& engine, const Json& params) {
  auto key = traced_cell(engine, params);
  if (!key.ok()) return core::Err{key.error()};
  // The pointer needs no null test: traced_cell has already failed if there is no active workbook.
  const OpenWorkbook& book = *engine.active_book();
  Json out = Json::array();
  // Precedents are reported as ranges, one entry for each the graph returns, in its order and
  // without merging.
  for (const calc::SheetRange& r : calc::direct_precedents(book.calc.graph.get(), *key)) {
    Json row = Json::object();
    row["sheet"] = sheet_name_json(*book.model, r.sheet);
    row["range"] = core::range_ref_to_a1(core::RangeRef{{r.top, r.left}, {r.bottom, r.right}});
    out.push_back(std::move(row));
  }
  return out;
}

CommandResult trace_dependents(Engine& engine, const Json& params) {
  auto key = traced_cell(engine, params);
  if (!key.ok()) return core::Err{key.error()};
  const OpenWorkbook& book = *engine.active_book();
  std::vector<calc::CellKey> found;
  calc::direct_dependents(book.calc.graph.get(), key->sheet, key->row, key->col, found);
  // unique drops only equal neighbours, so the keys must be sorted first. This lists a dependent
  // once even if the graph reports it several times, and gives the output a fixed order.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  Json out = Json::array();
  for (const calc::CellKey& k : found) {
    Json row = Json::object();
    row["sheet"] = sheet_name_json(*book.model, k.sheet);
    row["cell"] = core::cell_ref_to_a1(core::CellRef{k.row, k.col});
    out.push_back(std::move(row));
  }
  return out;
}

// Changes nothing and reports success with null.
CommandResult remove_arrows(Engine&, const Json&) { return Json(nullptr); }

CommandResult show_formulas(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  // The bounds test comes first so that the sheet is not touched when the index is out of range.
  const bool current = wb.active_sheet < wb.sheets.size() && wb.sheets[wb.active_sheet]->show_formulas;
  // Without `on` the switch is flipped. If there is no valid active sheet the value falls back to
  // true, and the sheet lookup inside the transaction decides whether the command fails.
  const bool on = get_bool_param(params, "on").value_or(!(wb.active_sheet < wb.sheets.size()) || !current);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, tx.workbook.active_sheet);
    if (!sheet.ok()) return core::Err{sheet.error()};
    (*sheet)->show_formulas = on;
    Json out = Json::object();
    out["on"] = on;
    return out;
  });
}

// Only reads: it opens no transaction and reports the values as stored, without recalculating.
// Errors come out in sheet order, and the circular cells are those the calculation state already
// holds.
CommandResult error_checking(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  Json errors = Json::array();
  std::size_t count = 0;
  // The limit is tested here as well because the `break` below leaves only the inner loop; without
  // it the later sheets would still be scanned.
  for (std::size_t s = 0; s < wb.sheets.size() && count < MAX_ERROR_ENTRIES; ++s) {
    const model::Sheet& sheet = *wb.sheets[s];
    for (const model::CellEntry entry : model::all_cells(sheet.cells)) {
      if (!entry.cell.value.is_error()) continue;
      Json row = Json::object();
      row["sheet"] = sheet.name;
      row["cell"] = core::cell_ref_to_a1(core::CellRef{entry.row, entry.col});
      row["error"] = std::string(core::error_literal(entry.cell.value.as_error()));
      // Formula text is stored without its "=", so that is added back. An error value with no
      // formula behind it reports null.
      if (entry.cell.formula) {
        row["formula"] = "=" + entry.cell.formula->text;
      } else {
        row["formula"] = nullptr;
      }
      errors.push_back(std::move(row));
      if (++count == MAX_ERROR_ENTRIES) break;
    }
  }
  Json circular = Json::array();
  // Entries read like "Sheet1!B2"; a sheet index past the end leaves the name part empty.
  for (const calc::CellKey& k : book->calc.circular_cells) {
    const std::string sheet = k.sheet < wb.sheets.size() ? wb.sheets[k.sheet]->name : std::string();
    circular.push_back(sheet + "!" + core::cell_ref_to_a1(core::CellRef{k.row, k.col}));
  }
  Json out = Json::object();
  out["errors"] = std::move(errors);
  out["circular"] = std::move(circular);
  return out;
}

}  // namespace quorvel::engine::formulas
