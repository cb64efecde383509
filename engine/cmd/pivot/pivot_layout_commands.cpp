// The report-wide options of a PivotTable (layout, subtotals, grand totals, headers, style), the
// refresh of one report or of all of them, and deleting a PivotTable.

#include <iterator>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/pivot/handlers.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/refresh.hpp"
#include "engine/transaction.hpp"
#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

// Errors raised while reading layout options carry this name, also when the request came through
// `pivot_subtotals` or `pivot_grand_totals`, since both forward to `pivot_layout`.
constexpr std::string_view PIVOT_LAYOUT_CMD = "pivot.layout";
// The position of a name is the numeric value of its `model::PivotLayout` enumerator, and the code
// casts in both directions. The order must follow the enum, and a new enumerator needs a name
// here, or the lookup in `pivot_layout` reads past the end.
constexpr std::string_view PIVOT_LAYOUT_NAMES[] = {"compact", "outline", "tabular"};

// What a layout command changes; each none leaves its setting as it is.
struct PivotLayoutRequest {
  std::optional<model::PivotLayout> layout;
  std::optional<bool> subtotals;
  std::optional<bool> subtotals_top;
  std::optional<std::string> style;
  std::optional<bool> grand_totals_rows;
  std::optional<bool> grand_totals_cols;
  std::optional<bool> show_headers;
};

// Reads the options without touching the workbook, so a bad value is refused before anything is
// resolved or edited.
core::Result<PivotLayoutRequest, EngineError> pivot_layout_read(const Json& params) {
  const auto bad = [](std::string message) { return core::Err{EngineError::invalid(std::string(PIVOT_LAYOUT_CMD), std::move(message))}; };
  PivotLayoutRequest request;
  if (const auto text = get_str_param(params, "layout")) {
    const std::string lower = core::ascii_lower(*text);
    for (std::size_t i = 0; i < std::size(PIVOT_LAYOUT_NAMES); ++i) {
      if (lower == PIVOT_LAYOUT_NAMES[i]) request.layout = static_cast<model::PivotLayout>(i);
    }
    if (!request.layout) return bad("unknown layout `" + lower + "` (compact|outline|tabular)");
  }
  // A boolean only switches subtotals on or off and leaves their position alone. Text can do both:
  // "bottom" gives `subtotals` true and `subtotals_top` false, while "none" leaves the position as
  // stored for when subtotals come back.
  if (const auto on = get_bool_param(params, "subtotals")) {
    request.subtotals = *on;
  } else if (const auto text = get_str_param(params, "subtotals")) {
    const std::string lower = core::ascii_lower(*text);
    if (lower == "top" || lower == "bottom") {
      request.subtotals = true;
      request.subtotals_top = lower == "top";
    } else if (lower == "none" || lower == "off") {
      request.subtotals = false;
    } else {
      return bad("unknown subtotals `" + lower + "` (top|bottom|none)");
    }
  }
  if (const auto style = get_str_param(params, "style")) {
    // The limit counts bytes, not characters: 64 bytes pass and 65 are refused, so a name with
    // non-ASCII letters reaches it sooner.
    if (style->size() > 64) return bad("style name too long");
    request.style = std::string(*style);
  }
  request.grand_totals_rows = get_bool_param(params, "grandTotalsRows");
  request.grand_totals_cols = get_bool_param(params, "grandTotalsCols");
  request.show_headers = get_bool_param(params, "showHeaders");
  return request;
}

}  // namespace

// Even a request that sets nothing rebuilds the report, because `run_pivot_edit` refreshes after
// every successful step.
CommandResult pivot_layout(Engine& engine, const Json& params) {
  auto request = pivot_layout_read(params);
  if (!request.ok()) return core::Err{request.error()};
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  const PivotLayoutRequest& r = *request;
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [&](model::PivotTable& table, const pivot::PivotCache&) -> CommandResult {
                          if (r.layout) {
                            table.layout = *r.layout;
                            // Tabular layout moves subtotals to the bottom. This must come before
                            // `subtotals_top` is applied below, so that an explicit position wins:
                            // layout "tabular" with subtotals "top" ends with `subtotals_top`
                            // true. Leaving tabular later does not move them back.
                            if (*r.layout == model::PivotLayout::Tabular) table.subtotals_top = false;
                          }
                          if (r.subtotals) table.subtotals = *r.subtotals;
                          if (r.subtotals_top) table.subtotals_top = *r.subtotals_top;
                          if (r.style) table.style = *r.style;
                          if (r.grand_totals_rows) table.grand_totals_rows = *r.grand_totals_rows;
                          if (r.grand_totals_cols) table.grand_totals_cols = *r.grand_totals_cols;
                          if (r.show_headers) table.show_headers = *r.show_headers;
                          Json out = Json::object();
                          // Taken from the edited table rather than the request, so a call without
                          // `layout` still reports the one in force.
                          out["layout"] = PIVOT_LAYOUT_NAMES[static_cast<std::size_t>(table.layout)];
                          return out;
                        });
}

// Translates its own parameters into the `grandTotalsRows` and `grandTotalsCols` keys and lets
// `pivot_layout` do the work. When `mode` is text, `rows` and `cols` are not read.
CommandResult pivot_grand_totals(Engine& engine, const Json& params) {
  std::optional<bool> rows;
  std::optional<bool> cols;
  if (const auto mode = get_str_param(params, "mode")) {
    const std::string lower = core::ascii_lower(*mode);
    if (lower == "on" || lower == "off") {
      rows = cols = lower == "on";
    } else if (lower == "rows") {
      // A mode sets both sides, so "rows" also turns the column totals off. Passing `rows` true
      // without a mode leaves the column setting unchanged.
      rows = true;
      cols = false;
    } else if (lower == "cols" || lower == "columns") {
      rows = false;
      cols = true;
    } else {
      return core::Err{EngineError::invalid("pivot.grandTotals", "unknown mode `" + lower + "` (off|on|rows|columns)")};
    }
  } else {
    rows = get_bool_param(params, "rows");
    cols = get_bool_param(params, "cols");
  }
  // The copy keeps `pivot`, `replace` and whatever else the caller sent. Params that are not an
  // object become an empty one, because assigning by key to a JSON array, string or number throws.
  Json forwarded = params.is_object() ? params : Json::object();
  if (rows) forwarded["grandTotalsRows"] = *rows;
  if (cols) forwarded["grandTotalsCols"] = *cols;
  return pivot_layout(engine, forwarded);
}

// The mode is passed on as the text form of `subtotals`, so `pivot_layout_read` checks it. Without
// a mode, subtotals are switched on and placed at the top.
CommandResult pivot_subtotals(Engine& engine, const Json& params) {
  const std::string mode(get_str_param(params, "mode").value_or("top"));
  return pivot_layout(engine, insert::with_param(params, "subtotals", mode));
}

// The step changes no setting. Reading the source again and rewriting the report are what
// `run_pivot_edit` does around any step, and the step only adds the row count of the fresh cache
// to the result.
CommandResult pivot_refresh(Engine& engine, const Json& params) {
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [](model::PivotTable&, const pivot::PivotCache& cache) -> CommandResult {
                          Json out = Json::object();
                          out["records"] = cache.row_count();
                          return out;
                        });
}

// One PivotTable that can't be refreshed doesn't stop the others. The command succeeds even if all
// of them fail, so a caller has to look at `errors`: with three tables and one failure it gets
// `refreshed` 2 and one entry.
CommandResult refresh_all_pivots(Engine& engine, const Json& params) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const bool replace = replace_param(params);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    std::size_t refreshed = 0;
    Json errors = Json::array();
    for (std::size_t s = 0; s < w.sheets.size(); ++s) {
      for (std::size_t p = 0; p < w.sheets[s]->pivots.size(); ++p) {
        // Copied before the refresh, which may change the workbook, so the error entry doesn't
        // depend on a reference into it.
        const std::string name = w.sheets[s]->pivots[p].name;
        // A refresh checks every place it may not take before it writes anything, so one that fails
        // leaves nothing of itself behind.
        auto range = pivot::refresh_pivot_table(w, s, p, replace);
        if (range.ok()) {
          ++refreshed;
          continue;
        }
        Json entry = Json::object();
        entry["error"] = range.error();
        entry["pivot"] = name;
        errors.push_back(std::move(entry));
      }
    }
    // With no report rewritten there are no new cells to follow, so the transaction's
    // recalculation flags stay as they were.
    if (refreshed > 0) recalculate_after_report(tx);
    Json out = Json::object();
    out["errors"] = std::move(errors);
    out["refreshed"] = refreshed;
    return out;
  });
}

// Works in a fixed order: unlink the charts, clear the report's cells, then erase the entry. The
// first two steps need the name and index that the last one takes away.
CommandResult pivot_delete(Engine& engine, const Json& params) {
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  const PivotAddress at = *address;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    // The address was found before the transaction began, so both indexes are checked again
    // against the workbook being edited.
    if (at.sheet >= w.sheets.size() || at.pivot >= w.sheets[at.sheet]->pivots.size()) {
      return core::Err{EngineError::message("There's no such PivotTable.")};
    }
    // Both names are copied because charts on any sheet are matched against them while sheets are
    // being modified.
    const std::string sheet_name = w.sheets[at.sheet]->name;
    const std::string pivot_name = w.sheets[at.sheet]->pivots[at.pivot].name;
    for (std::size_t s = 0; s < w.sheets.size(); ++s) {
      // A read-only pass first, so `sheet_mut` is asked only for sheets that hold a linked chart.
      bool bound = false;
      for (const model::Chart& chart : w.sheets[s]->charts) {
        bound = bound || (chart.pivot && pivot::chart_links_pivot(*chart.pivot, sheet_name, pivot_name));
      }
      if (!bound) continue;
      model::Sheet* sheet = model::sheet_mut(w, s);
      if (sheet == nullptr) return core::Err{EngineError::message("no such sheet")};
      for (std::size_t i = 0; i < sheet->charts.size(); ++i) {
        // Read through a const view, so `mut` is called just for the charts that really change.
        const model::Chart& chart = std::as_const(sheet->charts)[i];
        if (!chart.pivot || !pivot::chart_links_pivot(*chart.pivot, sheet_name, pivot_name)) continue;
        // A part kept as read would still name the report.
        model::Chart& unlinked = sheet->charts.mut(i);
        unlinked.pivot.reset();
        model::drop_kept_part(unlinked);
      }
    }
    // Has to run before the erase, since it finds the report by index. With three PivotTables,
    // erasing index 1 moves the third into its place, and clearing afterwards would hit that one.
    pivot::clear_pivot_output(w, at.sheet, at.pivot);
    model::Sheet* sheet = model::sheet_mut(w, at.sheet);
    if (sheet == nullptr) return core::Err{EngineError::message("no such sheet")};
    // Later PivotTables on this sheet move down by one, so a `PivotAddress` taken earlier for any
    // of them no longer fits.
    sheet->pivots.erase(sheet->pivots.begin() + static_cast<std::ptrdiff_t>(at.pivot));
    recalculate_after_report(tx);
    return Json::object();
  });
}

}  // namespace quorvel::engine::pivot_cmd
