// A chart bound to a PivotTable's report: its series read the report's data rows, and every refresh
// of the PivotTable points them at the new report.

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/pivot/handlers.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/chart_series.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

// Adds a chart that reads the report a PivotTable last wrote. The `pivot` text is first tried as a
// cell inside a report; text that doesn't read as one, or no text, goes to the common PivotTable
// lookup. The chart is then built completely from the workbook as it stands: series from the
// report's placed range, then type, anchor, title and defaults. The edit transaction comes last
// and just appends the finished chart to the PivotTable's sheet, so a refusal up to that point
// happens before any edit starts.
constexpr std::string_view PIVOT_CHART_CMD = "insert.pivotChart";

// The sheet and cell a `pivot` text names when it reads as one cell ("Q1", "Sheet2!$B$5",
// "'My ''Data'!B5"); none for any other text.
std::optional<std::pair<std::size_t, core::CellRef>> pivot_chart_cell(const model::Workbook& wb, std::string_view text) {
  // Text without a sheet prefix is read on the active sheet.
  std::size_t sheet = wb.active_sheet;
  std::string_view cell_part = text;
  if (const std::size_t bang = text.find('!'); bang != std::string_view::npos) {
    std::string_view name = core::trim_white_space(text.substr(0, bang));
    std::string unquoted(name);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() > 1 && name.front() == '\'' && name.back() == '\'') {
      unquoted.clear();
      const std::string_view inner = name.substr(1, name.size() - 2);
      for (std::size_t i = 0; i < inner.size(); ++i) {
        unquoted += inner[i];
        // A doubled quote inside a quoted name stands for one: the inner text "My ''Data" gives
        // "My 'Data", because the first quote is kept and the second is stepped over.
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
      }
    }
    const auto index = model::sheet_index(wb.sheets, unquoted);
    // An unknown sheet gives none instead of an error, so the caller goes on to the common lookup
    // with the same params.
    if (!index) return std::nullopt;
    sheet = *index;
    cell_part = text.substr(bang + 1);
  }
  std::string bare;
  // Dropping the dollar signs makes absolute and relative references read alike: "$B$5" becomes
  // "B5".
  for (const char c : core::trim_white_space(cell_part)) {
    if (c != '$') bare += c;
  }
  const auto prefix = core::parse_cell_ref_prefix(bare);
  // Text left over after the cell, as in "B5:C9", means that this isn't a single cell. The sheet
  // test matters for the active sheet's index, which hasn't been checked against the list yet.
  if (!prefix || !prefix->rest.empty() || sheet >= wb.sheets.size()) return std::nullopt;
  return std::make_pair(sheet, core::CellRef{prefix->row, prefix->col});
}

core::Result<PivotAddress, EngineError> pivot_chart_target(const Engine& engine, const Json& params) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *engine.active_book()->model;
  if (const auto text = get_str_param(params, "pivot")) {
    if (const auto at = pivot_chart_cell(wb, *text)) {
      const auto& pivots = wb.sheets[at->first]->pivots;
      for (std::size_t p = 0; p < pivots.size(); ++p) {
        // The anchor is compared as well, so a PivotTable that has no placed report yet can still
        // be named by its cell. The first match in the sheet's order wins.
        if ((pivots[p].last_range && pivots[p].last_range->contains(at->second)) || pivots[p].anchor == at->second) {
          return PivotAddress{at->first, p};
        }
      }
      // Text that reads as a cell ends here when no report covers it; it isn't tried again as a
      // name or id.
      return core::Err{EngineError::invalid(std::string(PIVOT_CHART_CMD), std::string(*text) + " is not in a PivotTable")};
    }
  }
  return resolve_pivot(engine, params);
}

}  // namespace

CommandResult insert_pivot_chart(Engine& engine, const Json& params) {
  auto address = pivot_chart_target(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  // Both indexes are checked before the references below are taken, since indexing past the end of
  // either list would be undefined.
  if (address->sheet >= wb.sheets.size() || address->pivot >= wb.sheets[address->sheet]->pivots.size()) {
    return core::Err{EngineError::message("There's no such PivotTable.")};
  }
  const model::Sheet& sheet = *wb.sheets[address->sheet];
  const model::PivotTable& table = sheet.pivots[address->pivot];
  // The series are laid out from the report's placed position, so there is nothing to point them
  // at until a refresh has recorded a range.
  if (!table.last_range) return core::Err{EngineError::message("Refresh the PivotTable before adding a PivotChart.")};
  auto report = pivot::pivot_chart_report(wb, table, address->sheet);
  if (!report.ok()) return core::Err{EngineError::message(report.error())};
  // A chart needs at least one data row and one series; a layout that lacks either is refused here
  // instead of producing an empty chart.
  if (report->data_rows.empty() || report->series.empty()) {
    return core::Err{EngineError::message(
        "Add a field to the Values area and one to Rows or Columns before creating a PivotChart.")};
  }
  const core::RangeRef placed = *table.last_range;
  model::Chart chart;
  // The report's top-left cell is handed over with its structure, so that the series can refer to
  // the sheet cells where the report now stands.
  chart.series = pivot::build_pivot_chart_series(sheet.name, placed.start.row, placed.start.col, *report);
  chart.kind = insert::chart_kind_from_names(get_str_param(params, "type").value_or("column"),
                                             get_str_param(params, "subtype").value_or(""));
  auto at = resolve_cell_on_active_sheet(engine, params, "at");
  if (!at.ok()) return core::Err{at.error()};
  // Without `at`, the chart leaves one free column beside the report: a report ending in column E
  // (index 4) puts it in G (index 6). Near the sheet's right edge the column is held at the last
  // one.
  chart.anchor.cell = at->value_or(
      core::CellRef{placed.start.row, std::min<std::uint32_t>(placed.end.col + 2, core::MAX_COL)});
  // A string title is taken as it is, even when empty, and an explicit null leaves the new chart's
  // title untouched. A missing title, or one of another type, gets the default: "Total" for a
  // single series, "Chart Title" for several.
  if (const Json* title = find_param(params, "title"); title != nullptr && title->is_string()) {
    chart.title = title->get<std::string>();
  } else if (title == nullptr || !title->is_null()) {
    chart.title = chart.series.size() == 1 ? "Total" : "Chart Title";
  }
  chart.id = model::next_object_id(wb);
  // The tie to the PivotTable is kept as text made from the sheet's and the table's names, not as
  // an index or pointer.
  chart.pivot = pivot::pivot_link_text(sheet.name, table.name);
  insert::set_new_chart_defaults(chart, params, insert::MIN_PIVOT_CHART_SIZE);
  // Set after the defaults, so that it holds whatever they chose.
  chart.by_rows = false;
  // What the edit and its answer need is copied out first. The chart is moved into the sheet
  // before the answer is written, so its series count can't be read from it by then.
  const std::size_t sheet_index = address->sheet;
  const std::string pivot_name = table.name;
  const std::size_t series = chart.series.size();
  const std::uint32_t id = chart.id;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The writable sheet is fetched from the transaction's workbook; the references taken above
    // are const and belong to the lookup phase.
    model::Sheet* target = model::sheet_mut(tx.workbook, sheet_index);
    if (target == nullptr) return core::Err{EngineError::message("no such sheet")};
    target->charts.push_back(std::move(chart));
    Json out = Json::object();
    out["chart"] = id;
    out["pivot"] = pivot_name;
    out["series"] = series;
    return out;
  });
}

}  // namespace quorvel::engine::pivot_cmd
