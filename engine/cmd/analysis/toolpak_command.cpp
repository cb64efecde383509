// The Analysis ToolPak command: choosing the tool, running its body, and placing and writing the
// report it built, on a new sheet or at an output cell, in one edit transaction.

#include <algorithm>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/analysis_tools.hpp"
#include "engine/cmd/analysis/analysis_report.hpp"
#include "engine/cmd/analysis/handlers.hpp"
#include "engine/cmd/analysis/tool_list.hpp"
#include "engine/cmd/sheet/sheet_insert.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::analysis {

namespace {

using ToolBody = ToolResult (*)(const Engine&, const Json&);

// Pairs a tool's id with the function that builds its report. The id serves the compile-time check
// below; at run time the body is picked by index.
struct ToolRow {
  std::string_view id;
  ToolBody body;
};
// Each tool's body, in the order of the tool list.
constexpr ToolRow BODIES[] = {
    {"anovaSingle", anova_single_report},
    {"correlation", correlation_report},
    {"covariance", covariance_report},
    {"descriptive", descriptive_report},
    {"exponentialSmoothing", exponential_smoothing_report},
    {"fTest", f_test_report},
    {"histogram", histogram_report},
    {"movingAverage", moving_average_report},
    {"rankPercentile", rank_percentile_report},
    {"regression", regression_report},
    {"tTestPaired", t_test_paired_report},
    {"tTestEqual", t_test_equal_report},
    {"tTestUnequal", t_test_unequal_report},
};
// The command finds a tool's index in ANALYSIS_TOOLS and calls the body at that index in BODIES,
// so both must agree entry by entry. The sizes are compared first, which keeps the loop within
// both arrays.
constexpr bool bodies_follow_the_tool_list() {
  if (std::size(BODIES) != ANALYSIS_TOOLS.size()) return false;
  for (std::size_t i = 0; i < ANALYSIS_TOOLS.size(); ++i)
    if (BODIES[i].id != ANALYSIS_TOOLS[i].id) return false;
  return true;
}
// Adding, removing or moving a tool in one list alone stops the build here instead of running
// another tool's body.
static_assert(bodies_follow_the_tool_list());

// Zero-based, so a sheet has 1,048,576 rows and 16,384 columns.
constexpr std::uint32_t LAST_ROW = 1'048'575;
constexpr std::uint32_t LAST_COL = 16'383;

// The first of `output`, `outputRange` that holds a text.
std::optional<std::string_view> output_text(const Json& params) {
  // A value that isn't text is passed over, but a blank `output` still counts and hides
  // `outputRange`. The view points into `params` and must not outlive it.
  for (std::string_view key : {"output", "outputRange"}) {
    const auto it = params.find(key);
    if (it != params.end() && it->is_string()) return std::string_view(it->get_ref<const std::string&>());
  }
  return std::nullopt;
}

// For a new sheet `row` and `col` stay 0, so the report starts at its first cell.
struct Target {
  bool new_sheet = false;
  std::string sheet_name;       // a new sheet's name
  std::size_t sheet = 0;        // the target sheet's index (for a new sheet: where it will be)
  std::uint32_t row = 0, col = 0;
};

// Decides where the report goes without changing the workbook. `outputTo` is matched in lower
// case: "range" demands an output cell, "newsheet" ignores one, and with anything else a non-blank
// output text selects the range and its absence a new sheet.
core::Result<Target, EngineError> choose_target(const model::Workbook& wb, const Json& params) {
  Target t;
  std::optional<std::string_view> range_text;
  bool to_range = false;
  const auto to = params.find("outputTo");
  const std::string mode = to != params.end() && to->is_string() ? core::ascii_lower(to->get_ref<const std::string&>()) : "";
  const std::optional<std::string_view> out = output_text(params);
  if (mode == "range") {
    if (!out || core::trim_white_space(*out).empty()) return core::Err{toolpak_invalid("missing `output` (the output range)")};
    to_range = true;
    range_text = out;
  } else if (mode != "newsheet") {
    if (out && !core::trim_white_space(*out).empty()) {
      to_range = true;
      range_text = out;
    }
  }
  if (!to_range) {
    // Structure protection matters only on this path, as a report at an output cell adds no sheet.
    if (wb.protected_structure) return core::Err{EngineError::message("The workbook is protected and cannot be changed.")};
    const auto name = params.find("newSheet");
    if (name != params.end() && name->is_string() && !core::trim_white_space(name->get_ref<const std::string&>()).empty()) {
      t.sheet_name = std::string(core::trim_white_space(name->get_ref<const std::string&>()));
    } else {
      t.sheet_name = model::next_free_sheet_name(wb.sheets);
    }
    // Applies to a requested name and a generated one alike, and runs before any edit starts.
    if (auto refused = model::validate_sheet_name(wb.sheets, t.sheet_name, std::nullopt))
      return core::Err{EngineError::message(std::move(*refused))};
    t.new_sheet = true;
    // One past the last sheet, because the new one is appended.
    t.sheet = wb.sheets.size();
    return t;
  }
  // Only the top left corner of the range is used: B2 and B2:D9 put the report in the same place,
  // and its size comes from the report alone.
  auto resolved = resolve_range_text(wb, core::trim_white_space(*range_text), TOOLPAK_ID);
  if (!resolved) return core::Err{resolved.error()};
  t.sheet = resolved->sheet;
  t.row = resolved->range.start.row;
  t.col = resolved->range.start.col;
  return t;
}

// Two rectangles overlap unless one ends before the other begins in rows or in columns; each
// `continue` drops an area that is clear of `rect` in one direction.
bool spill_in_rect(const model::Sheet& sheet, const core::RangeRef& rect) {
  for (const auto& [anchor, area] : sheet.spill_areas.get()) {
    if (area.end.row < rect.start.row || area.start.row > rect.end.row) continue;
    if (area.end.col < rect.start.col || area.start.col > rect.end.col) continue;
    return true;
  }
  return false;
}

// The "0.00%" style of each listed target cell, derived from its style in force, by position.
std::vector<std::pair<Position, std::uint32_t>> percent_styles(model::StyleTable& styles, const model::Sheet& sheet,
                                                               std::vector<Position> cells, std::uint32_t r,
                                                               std::uint32_t c) {
  // The caller walks the result with a forward-only cursor, so it must be ascending and free of
  // duplicates. Adding the same offset to each position below keeps that order.
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  std::vector<std::pair<Position, std::uint32_t>> out;
  out.reserve(cells.size());
  const model::FormatText percent = model::make_format_text("0.00%");
  // Report cells often share a base style, so each one is derived once and then reused.
  std::map<std::uint32_t, std::uint32_t> derived;  // base style -> percent style
  for (const Position& p : cells) {
    const Position at{r + p.first, c + p.second};
    const std::uint32_t base = model::effective_style_id(sheet, at.first, at.second);
    auto it = derived.find(base);
    if (it == derived.end()) it = derived.emplace(base, restyle_number_format_shared(styles, base, percent)).first;
    out.emplace_back(at, it->second);
  }
  return out;
}

}  // namespace

// Works in four steps: find the tool, build its report in memory, check size and target, then
// write. Refusals in the first three steps come before the edit transaction opens, and the body
// receives the engine as const.
CommandResult analysis_tool_pak_command(Engine& engine, const Json& params) {
  // 1. The tool.
  std::optional<std::string_view> given;
  if (params.is_object()) {
    const auto it = params.find("tool");
    if (it != params.end() && it->is_string()) given = it->get_ref<const std::string&>();
  }
  // Naming no tool is a success, not an error: it queues the dialog for the interface and returns
  // the list of tools to choose from.
  if (!given || core::trim_white_space(*given).empty()) {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "analysisToolPak";
    engine.ui_effects.push_back(std::move(effect));
    Json out = Json::object();
    out["tools"] = analysis_tools_to_json();
    return out;
  }
  const std::string_view trimmed = core::trim_white_space(*given);
  const std::string key = tool_key(trimmed);
  // The size of the list stands for "not found", since no tool has that index.
  std::size_t tool = ANALYSIS_TOOLS.size();
  for (std::size_t i = 0; i < ANALYSIS_TOOLS.size(); ++i) {
    // Either the id or the label names a tool, with both sides put through `tool_key` before they
    // are compared.
    if (key == tool_key(ANALYSIS_TOOLS[i].id) || key == tool_key(ANALYSIS_TOOLS[i].label)) {
      tool = i;
      break;
    }
  }
  if (tool == ANALYSIS_TOOLS.size()) return core::Err{toolpak_invalid("unknown tool `" + std::string(trimmed) + "`")};

  // 2. Its body.
  ToolResult built = BODIES[tool].body(engine, params);
  if (!built) return core::Err{built.error()};
  AnalysisReport report = std::move(*built);
  // Must come before the size is read and before the entries are walked, as the writing step
  // relies on them being in position order.
  report.settle();

  // 3. Size, target and occupied cells.
  const std::uint32_t h = report.height(), w = report.width();
  // Widened to 64 bits before multiplying, because a 32-bit product could wrap: 65,536 by 65,536
  // would give 0 and pass the limit.
  if (std::uint64_t(h) * w > REPORT_CELL_LIMIT) return core::Err{toolpak_invalid("the report is too large")};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  auto chosen = choose_target(wb, params);
  if (!chosen) return core::Err{chosen.error()};
  const Target target = *chosen;
  // Compares the last zero-based row and column used: from row 1,048,570 a report of 6 rows just
  // fits and one of 7 is refused. The 64-bit sum can't wrap.
  if (std::uint64_t(target.row) + h - 1 > LAST_ROW || std::uint64_t(target.col) + w - 1 > LAST_COL)
    return core::Err{EngineError::message("The report doesn't fit on the sheet below and right of the output cell.")};
  const core::RangeRef rect{{target.row, target.col}, {target.row + h - 1, target.col + w - 1}};
  // Cells with a value or a formula. A blank cell that only carries formatting isn't listed and
  // doesn't block the report.
  std::vector<core::CellRef> occupied;
  if (!target.new_sheet) {
    const model::Sheet& sheet = *wb.sheets[target.sheet];
    for (std::uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      for (const auto& [col, cell] : model::row_cells(sheet.cells, r, rect.start.col, rect.end.col))
        if (!cell.value.is_empty() || cell.formula) occupied.push_back({r, col});
    }
    // A spill area can cross the rectangle although the scan found no cell there. Listing the top
    // left corner makes the list non-empty, so the same overwrite rule applies.
    if (occupied.empty() && spill_in_rect(sheet, rect)) occupied.push_back(rect.start);
    if (!occupied.empty() && !bool_param(params, "overwrite"))
      return core::Err{EngineError::message("The output range " + core::range_ref_to_a1(rect) +
                                            " already holds data; pass overwrite: true to replace it.")};
  }

  // 4. The transaction.
  std::size_t sheet_index = target.sheet;
  // The callback moves values and percent cells out of `report`, so its body can do its work only
  // once. Inside it `w` is the workbook and hides the report's width of the same name, which is in
  // force again for the result at the end.
  auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    if (target.new_sheet) {
      sheet_index = sheet::insert_sheet_at(w, w.sheets.size(), model::new_sheet(target.sheet_name));
      // The new-sheet path marks no single cell as changed and asks for a full recalculation
      // instead.
      tx.full_recalc = true;
      tx.skip_table_update = true;
    }
    auto sheet = sheet_mut_or_error(w, sheet_index);
    if (!sheet) return core::Err{sheet.error()};
    model::Sheet& s = **sheet;
    // Needs the sheet to exist already, since each percent style is built on the style in force at
    // the target cell.
    const std::vector<std::pair<Position, std::uint32_t>> percent =
        percent_styles(w.styles.mut(), s, std::move(report.percent_cells), target.row, target.col);
    // Clears old content also where the report leaves a gap, so no stale value stays between its
    // cells. The style in force is put back, so the formatting survives.
    for (const core::CellRef& at : occupied) {
      model::Cell cleared;
      cleared.style = model::effective_style_id(s, at.row, at.col);
      model::set_cell(s, at.row, at.col, std::move(cleared));
      tx.mark_changed(sheet_index, at.row, at.col);
    }
    // The report's cells come in position order, and so do the percent cells: one cursor serves.
    std::size_t next_percent = 0;
    // Must be called with ascending positions. The cursor doesn't go back, so an earlier cell
    // asked for later would lose its percent style and get the plain one.
    const auto style_at = [&](std::uint32_t r, std::uint32_t c) {
      const Position at{r, c};
      while (next_percent < percent.size() && percent[next_percent].first < at) ++next_percent;
      if (next_percent < percent.size() && percent[next_percent].first == at) return percent[next_percent].second;
      return model::effective_style_id(s, r, c);
    };
    if (target.new_sheet) {
      // A fresh sheet holds nothing to replace: its rows are filled a row at a time.
      std::vector<model::RowCells::Slot> row_cells;
      // The outer loop has no step of its own: the inner one advances `i` through the entries of
      // one row and stops at the next. Report positions are used without an offset because a new
      // sheet's target is row 0, column 0.
      for (std::size_t i = 0; i < report.entries.size();) {
        const std::uint32_t r = report.entries[i].first.first;
        for (; i < report.entries.size() && report.entries[i].first.first == r; ++i) {
          const std::uint32_t c = report.entries[i].first.second;
          row_cells.emplace_back(c, model::Cell{std::move(report.entries[i].second), nullptr, style_at(r, c)});
        }
        model::store_set_row_cells(s.cells, r, row_cells);
      }
    } else {
      // Here the target's offset is added, and each written cell is marked as changed.
      for (auto& [pos, value] : report.entries) {
        const std::uint32_t r = target.row + pos.first, c = target.col + pos.second;
        model::set_cell(s, r, c, model::Cell{std::move(value), nullptr, style_at(r, c)});
        tx.mark_changed(sheet_index, r, c);
      }
    }
    return Json(nullptr);
  });
  if (!written) return core::Err{written.error()};
  // Fetched again after the transaction, so that the lines below work with the workbook as the
  // edit left it.
  OpenWorkbook& after = *engine.active_book();
  // A report on a new sheet becomes the active one, while a report at an output cell leaves the
  // active sheet as it was.
  if (target.new_sheet) {
    sheet::insert_saved_selection(after, sheet_index);
    switch_active_sheet(after, sheet_index);
  }
  Json out = Json::object();
  out["tool"] = ANALYSIS_TOOLS[tool].id;
  // The name is read back through the index, so it is right for a new sheet and an existing one.
  // For a report of 5 rows and 2 columns at B2 the range reads B2:C6.
  out["sheet"] = after.model->sheets[sheet_index]->name;
  out["range"] = core::range_ref_to_a1(rect);
  out["rows"] = h;
  out["cols"] = w;
  return out;
}

}  // namespace quorvel::engine::analysis

namespace quorvel::engine {

Json analysis_tools_to_json() {
  Json out = Json::array();
  for (const AnalysisToolName& tool : ANALYSIS_TOOLS) out.push_back(Json{{"id", tool.id}, {"label", tool.label}});
  return out;
}

}  // namespace quorvel::engine
