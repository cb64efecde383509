// The clear rows: everything, formats, contents, comments and notes, or hyperlinks of the ranges.

#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/cmd/edit/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// A checkbox is an ordinary cell whose number format code is "checkbox"; its tick is the cell's
// boolean value.
bool is_checkbox(const model::Workbook& wb, std::uint32_t style) {
  return model::style_by_id(wb.styles, style).num_fmt_code() == "checkbox";
}

// True at the first ticked box. Ranges are cut to the used range first, so whole columns don't
// cost a walk over blank rows.
bool range_has_checked_checkbox(const std::vector<core::RangeRef>& ranges, const model::Workbook& wb,
                                std::size_t sheet_index) {
  if (sheet_index >= wb.sheets.size()) return false;
  const model::Sheet& sheet = *wb.sheets[sheet_index];
  const auto used = model::used_range(sheet);
  if (!used) return false;
  for (const core::RangeRef& r : ranges) {
    const auto part = r.intersection(*used);
    if (!part) continue;
    for (const model::CellEntry e : model::cells_in_range(sheet.cells, *part)) {
      if (e.cell.value.is_bool() && e.cell.value.as_bool() && is_checkbox(wb, e.cell.style)) return true;
    }
  }
  return false;
}

// Only merges lying wholly inside go: clearing B2:C3 leaves a merge of C3:D4 alone. Tells whether
// any went.
bool remove_merges_inside(std::vector<core::RangeRef>& merges, const core::RangeRef& area) {
  const std::size_t before = merges.size();
  std::erase_if(merges, [&](const core::RangeRef& m) { return area.contains(m); });
  return merges.size() != before;
}

template <class Map>
void erase_cells_in(Map& map, const core::RangeRef& area) {
  // Looks for a match before asking for a writable map, so a map with nothing in the area isn't
  // touched.
  if (map.empty()) return;
  bool any = false;
  for (const auto& [at, _] : map) {
    if (area.contains(at)) {
      any = true;
      break;
    }
  }
  if (!any) return;
  // Chosen at compile time, as the maps passed in come in two kinds: those edited through edit()
  // and those with an erase_if of their own.
  if constexpr (requires { map.edit(); }) {
    std::erase_if(map.edit(), [&](const auto& entry) { return area.contains(entry.first); });
  } else {
    map.erase_if([&](const core::CellRef& at, const auto&) { return area.contains(at); });
  }
}

// Shared by all the clear commands; `kind` picks which parts of a cell go. The ranges are narrowed
// to shown rows, arrays are checked, and only then does the transaction start, so a refusal leaves
// the workbook as it was.
CommandResult run_clear_command(Engine& engine, const Json& params, std::string_view kind) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const std::size_t si = sheet_index.value();
  // Over a filtered list only the rows the filter shows are cleared.
  std::vector<core::RangeRef> list;
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& current = *book->model;
  for (const core::RangeRef& r : ranges.value()) {
    if (si >= current.sheets.size()) {
      list.push_back(r);
      continue;
    }
    for (const core::RangeRef& band : model::shown_row_bands(*current.sheets[si], r)) list.push_back(band);
  }
  // A legacy array is cleared whole or not at all: clearing part of it would leave a result that no
  // longer shows its formula's values, so the whole clear is refused as typing there is.
  if ((kind == "contents" || kind == "all") && si < current.sheets.size()) {
    // Only the kinds that remove formulas need this check. It covers every range before anything
    // is cleared.
    for (const core::RangeRef& r : list) {
      if (auto message = array_split_by_range(*current.sheets[si], r, true)) {
        return core::Err{EngineError::message(std::move(*message))};
      }
    }
  }
  // Clearing contents works on checkboxes in two steps, decided once over all ranges. With A1
  // ticked and A2 not, the first clear sets both to false and keeps the boxes; the second finds
  // none ticked, empties both and takes the checkbox format away. It must be worked out before the
  // transaction changes any value.
  const bool any_checked = kind == "contents" && range_has_checked_checkbox(list, *engine.active_book()->model, si);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    for (const core::RangeRef& range : list) {
      if (si >= tx.workbook.sheets.size()) continue;
      // Taken afresh for each range, since clearing an earlier one may have shrunk the used range.
      const auto used = model::used_range(*tx.workbook.sheets[si]);
      if (!used) continue;
      const auto part = range.intersection(*used);
      if (!part) continue;
      // Copies of the cells, because the loops below write to the store these come from.
      std::vector<model::PlacedCell> cells;
      for (const model::CellEntry e : model::cells_in_range(tx.workbook.sheets[si]->cells, *part)) {
        cells.push_back(model::PlacedCell{e.row, e.col, e.cell});
      }
      // Marked while the cells still hold their old content.
      for (const model::PlacedCell& c : cells) tx.mark_changed(si, c.row, c.col);
      if (kind == "contents") {
        for (model::PlacedCell& c : cells) {
          c.cell.formula = nullptr;
          const bool checkbox = is_checkbox(tx.workbook, c.cell.style);
          if (checkbox && any_checked) {
            c.cell.value = core::Value::boolean(false);
          } else {
            c.cell.value = core::Value();
            // The restyled cell keeps the rest of its style; only the number format goes back to
            // General.
            if (checkbox) c.cell.style = restyle_general_format(tx.workbook.styles.mut(), c.cell.style);
          }
        }
      }
      auto writable = sheet_mut_or_error(tx.workbook, si);
      if (!writable.ok()) return core::Err{writable.error()};
      model::Sheet& sheet = *writable.value();
      for (model::PlacedCell& c : cells) {
        if (kind == "all") {
          model::remove_cell(sheet, c.row, c.col);
        } else if (kind == "formats") {
          // Style 0 is the default style; value and formula are put back unchanged.
          c.cell.style = 0;
          model::store_set_cell(sheet.cells, c.row, c.col, std::move(c.cell));
        } else if (kind == "contents") {
          model::set_cell(sheet, c.row, c.col, std::move(c.cell));
        }
      }
      if (kind == "comments" || kind == "all") erase_cells_in(sheet.comments, *part);
      if (kind == "hyperlinks" || kind == "all") erase_cells_in(sheet.hyperlinks, *part);
      // Once a merge is gone, every stored cell from A1 to the end of the part is marked, not only
      // those cleared: for B2:C3 that is A1:C3.
      if ((kind == "formats" || kind == "all") && remove_merges_inside(sheet.merges, *part)) {
        const core::RangeRef upto{core::CellRef{0, 0}, part->end};
        for (const model::CellEntry e : model::cells_in_range(sheet.cells, upto)) tx.mark_changed(si, e.row, e.col);
      }
    }
    return Json(nullptr);
  });
}

}  // namespace

// The word passed on must match the comparisons in run_clear_command exactly; an unknown one would
// run a transaction that clears nothing.
CommandResult clear_all(Engine& engine, const Json& params) { return run_clear_command(engine, params, "all"); }
CommandResult clear_formats(Engine& engine, const Json& params) { return run_clear_command(engine, params, "formats"); }
CommandResult clear_contents(Engine& engine, const Json& params) {
  return run_clear_command(engine, params, "contents");
}
CommandResult clear_comments(Engine& engine, const Json& params) {
  return run_clear_command(engine, params, "comments");
}
CommandResult clear_hyperlinks(Engine& engine, const Json& params) {
  return run_clear_command(engine, params, "hyperlinks");
}

}  // namespace quorvel::engine::edit
