// Find and Replace over the active sheet or the whole workbook.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "display/display_text.hpp"
#include "engine/cell_input.hpp"
#include "engine/cmd/edit/find_replace.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// The whole-workbook scope lists sheets in index order, and find relies on that order when it
// looks for the next match. An active index beyond the sheets gives an empty list, so find then
// reports that nothing was found and replace counts zero.
std::vector<std::size_t> searched_sheets(const model::Workbook& wb, const FindOptions& options) {
  std::vector<std::size_t> out;
  if (options.within_workbook) {
    for (std::size_t i = 0; i < wb.sheets.size(); ++i) out.push_back(i);
  } else if (wb.active_sheet < wb.sheets.size()) {
    out.push_back(static_cast<std::size_t>(wb.active_sheet));
  }
  return out;
}

// The cell a replaced text enters. A text cell stays text whatever the new text would parse as; other
// cells take the new text as typed.
std::optional<model::Cell> replaced_cell(const model::Cell& old, const std::string& text, std::size_t sheet,
                                         std::uint32_t row, std::uint32_t col, model::Workbook& wb) {
  auto parsed = parse_cell_input(text, sheet, row, col, wb);
  // Input the parser refuses is still entered, as plain text, so one such cell does not stop the
  // whole replacement.
  if (!parsed.ok()) return model::Cell{core::text_value(text), nullptr, 0};
  std::optional<model::Cell> cell = std::move(parsed.value());
  const bool was_text = !old.formula && old.value.is_text();
  // Without this check a text cell could change type: removing "A" from the text "A12" leaves
  // "12", which parses as a number but is stored here as the text "12" in the old style. An empty
  // result skips the check and takes whatever the parser made of it.
  if (was_text && cell && (cell->formula || !cell->value.is_text()) && !text.empty()) {
    return model::Cell{core::text_value(text), nullptr, old.style};
  }
  return cell;
}

}  // namespace

// All matches are gathered before one is chosen, because both the reported count and the wrap back
// to the first match need the complete list. Parameters are checked before the workbook, so bad
// options are refused even when no workbook is open.
CommandResult find(Engine& engine, const Json& params) {
  const auto options = read_find_options(params, false);
  if (!options.ok()) return core::Err{options.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  std::vector<FindMatch> matches;
  for (std::size_t si : searched_sheets(wb, *options)) {
    std::vector<FindMatch> sheet_matches;
    FindWalker walker(wb, si, *options);
    while (auto m = walker.next()) sheet_matches.push_back(std::move(*m));
    if (options->by_columns) {
      // The walker yields rows first, so searching by columns needs a reordering. Sorting each
      // sheet's own list, not the joined one, keeps the sheets in index order.
      std::stable_sort(sheet_matches.begin(), sheet_matches.end(), [](const FindMatch& a, const FindMatch& b) {
        return a.col != b.col ? a.col < b.col : a.row < b.row;
      });
    }
    for (FindMatch& m : sheet_matches) matches.push_back(std::move(m));
  }
  if (matches.empty()) {
    return core::Err{EngineError::message("We couldn't find what you were looking for: " + options->what)};
  }
  if (options->all) {
    Json out = Json::object();
    out["count"] = matches.size();
    out["results"] = find_results_to_json(wb, matches);
    return out;
  }
  const std::size_t active_sheet = static_cast<std::size_t>(wb.active_sheet);
  const core::CellRef at = book->active_cell;
  // A match counts as next only if it lies strictly past the active cell in the search direction,
  // so repeating the command moves on instead of staying put. With B2 active and matches in A1, B2
  // and C5, a search by rows picks C5; from C5 nothing follows and the search wraps to A1.
  auto after = [&](const FindMatch& m) {
    if (m.sheet != active_sheet) return m.sheet > active_sheet;
    if (options->by_columns) return m.col > at.col || (m.col == at.col && m.row > at.row);
    return m.row > at.row || (m.row == at.row && m.col > at.col);
  };
  auto it = std::find_if(matches.begin(), matches.end(), after);
  // The list is known to be non-empty here, so falling back to its front is valid.
  const FindMatch chosen = it == matches.end() ? matches.front() : *it;
  // The active sheet and cell were read into locals above, so the choice is settled before the
  // switch. The selection is set after it, to land on the match's sheet.
  switch_active_sheet(*book, chosen.sheet);
  const core::CellRef cell{chosen.row, chosen.col};
  book->set_selection(Selection::at(cell));
  Json out = Json::object();
  out["cell"] = core::cell_ref_to_a1(cell);
  out["count"] = matches.size();
  out["sheet"] = chosen.sheet;
  out["value"] = chosen.text;
  return out;
}

CommandResult replace(Engine& engine, const Json& params) {
  const auto options = read_find_options(params, true);
  if (!options.ok()) return core::Err{options.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // The position is taken before the transaction starts and is the cell considered when `all` is
  // off.
  const core::CellRef active = book->active_cell;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const FindPattern pattern(options->what, options->match_case, options->whole_cell);
    std::uint64_t count = 0;
    for (std::size_t si : searched_sheets(tx.workbook, *options)) {
      struct Change {
        std::uint32_t row, col;
        model::Cell old;
        std::string text;
      };
      // Changes are collected first and written afterwards, because writing through the
      // transaction while iterating the same cell store could upset the iteration. Each change
      // holds its own copy of the old cell, which replaced_cell needs to tell whether it was a
      // text.
      std::vector<Change> changes;
      const model::Sheet& sheet = *tx.workbook.sheets[si];
      auto consider = [&](std::uint32_t row, std::uint32_t col, const model::Cell& cell) {
        // A text as it stands (it stays a text when re-entered); any other cell by the text that
        // typed back gives what it holds, so a date is searched as a date and a time holds no ".".
        const std::string input = !cell.formula && cell.value.is_text() ? cell.value.as_text()
                                                                        : display::cell_entry_text(tx.workbook, cell);
        if (!pattern.matches(input)) return;
        // In whole-cell mode the match covers the entire input, so the replacement stands for all
        // of it, including what a wildcard matched. Otherwise only the occurrences inside the
        // input are exchanged.
        std::string text = options->whole_cell   ? options->with
                           : options->match_case ? replace_exact(input, options->what, options->with)
                                                 : replace_ignoring_case(input, options->what, options->with);
        if (text == input) return;  // nothing to re-enter
        changes.push_back(Change{row, col, cell, std::move(text)});
      };
      if (options->all) {
        for (const model::CellEntry e : model::all_cells(sheet.cells)) consider(e.row, e.col, e.cell);
      } else if (const model::Cell* c = model::get_cell(sheet.cells, active.row, active.col)) {
        consider(active.row, active.col, *c);
      }
      if (changes.empty()) continue;
      for (Change& ch : changes) {
        std::optional<model::Cell> cell = replaced_cell(ch.old, ch.text, si, ch.row, ch.col, tx.workbook);
        auto put = tx.put_entry(si, ch.row, ch.col, std::move(cell));
        if (!put.ok()) return core::Err{put.error()};
        // The count is of cells, not occurrences: replacing "a" in "a-a-a" adds one.
        ++count;
      }
    }
    Json out = Json::object();
    out["replaced"] = count;
    return out;
  });
}

}  // namespace quorvel::engine::edit
