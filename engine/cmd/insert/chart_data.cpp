// Select Data, Change Chart Type and Move Chart: what a chart shows and where it stands. Select Data
// reads and checks every parameter before it looks for the chart.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

// Select Data works in two steps: the request is turned into finished series, source text,
// categories and a sorted removal list, and only then is a chart found and changed in one
// transaction. The reading step works on the active workbook and changes nothing, so a bad range
// or sheet name fails with the chart untouched. Changing the type is passed on to another command,
// while moving takes the chart out of one sheet's list and adds it to the end of another's, or of
// the same one.
constexpr std::string_view SELECT_DATA = "chart.selectData";

// Strips every leading sign, so "=A1:B3" and "==A1:B3" both become "A1:B3", the form the range
// parser is given.
std::string_view without_leading_equals(std::string_view text) {
  while (text.starts_with('=')) text.remove_prefix(1);
  return text;
}

// The sheet a reference names (its name compared with ASCII letters folded), or the active sheet.
core::Result<std::size_t, EngineError> reference_sheet(const model::Workbook& wb, const SheetPrefix& split,
                                                       std::string_view subject) {
  // The active index is passed on without a bounds check, so callers compare it with the number of
  // sheets before they index.
  if (!split.sheet) return wb.active_sheet;
  for (std::size_t k = 0; k < wb.sheets.size(); ++k) {
    if (core::equals_ascii_nocase(wb.sheets[k]->name, *split.sheet)) return k;
  }
  return core::Err{invalid_params(subject, "no such sheet")};
}

// Replacement data for a chart. The three fields describe the same cells and are set together,
// because Switch Row/Column later reads the source and by_rows to decide how to turn the series.
struct NewData {
  std::vector<model::Series> series;
  std::string source;
  bool by_rows = false;
};

// A checked request. An empty `data` or an empty outer `categories` means that part of the chart
// is left alone.
struct SelectData {
  std::optional<NewData> data;
  std::optional<std::optional<std::string>> categories;  // set: a text, or none to clear
  std::vector<std::uint32_t> remove;                      // ascending, no repeats
};

// Reads `range`, `categories` and `removeSeries` in turn and stops at the first error. The series
// are built here from the cells, so the transaction only has to move them into place.
core::Result<SelectData, EngineError> read_select_data(const model::Workbook& wb, const Json& params) {
  SelectData out;
  if (const std::optional<std::string_view> range_text = get_str_param(params, "range");
      range_text && range_text->find(',') != std::string_view::npos) {
    // Several areas of one sheet, as a chart from a selection of several keeps its source.
    std::vector<core::RangeRef> areas;
    std::optional<std::size_t> data_sheet;
    std::string_view rest = without_leading_equals(core::trim_white_space(*range_text));
    while (true) {
      const std::size_t comma = rest.find(',');
      // Each area is split and parsed by itself, and one without a sheet name means the active
      // sheet. "Data!A1:A5,C1:C5" therefore passes only while Data is active, as all areas must
      // lie on one sheet.
      const SheetPrefix split = split_sheet_prefix(core::trim_white_space(rest.substr(0, comma)));
      auto sheet = reference_sheet(wb, split, SELECT_DATA);
      if (!sheet.ok()) return core::Err{sheet.error()};
      const std::optional<core::RangeRef> range = core::parse_a1(split.rest);
      if (!range || (data_sheet && *data_sheet != *sheet)) return core::Err{invalid_params(SELECT_DATA, "not a range")};
      data_sheet = *sheet;
      areas.push_back(*range);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    const std::optional<insert::LinedUpAreas> lined = insert::line_up_areas(areas);
    if (!lined) return core::Err{invalid_params(SELECT_DATA, "not a range")};
    // Checked before series_from_areas reads any cell, so an oversized request costs little.
    if (insert::lined_up_cells(*lined) > insert::MAX_CHART_CELLS)
      return core::Err{invalid_params(SELECT_DATA, insert::CHART_TOO_LARGE_TEXT)};
    if (*data_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
    const model::Sheet& data = *wb.sheets[*data_sheet];
    NewData made;
    // Equal values mean "not switched" to Switch Row/Column, so a chart made here starts unturned.
    // `byRows` is not read for several areas.
    made.by_rows = lined->stacked;
    made.series = insert::series_from_areas(wb, data, *lined);
    made.source = insert::areas_source_text(data.name, *lined);
    out.data = std::move(made);
  } else if (range_text) {
    const SheetPrefix split = split_sheet_prefix(without_leading_equals(*range_text));
    auto sheet = reference_sheet(wb, split, SELECT_DATA);
    if (!sheet.ok()) return core::Err{sheet.error()};
    const std::optional<core::RangeRef> range = core::parse_a1(split.rest);
    if (!range) return core::Err{invalid_params(SELECT_DATA, "not a range")};
    // Widened to 64 bits before the subtraction, so the product below cannot wrap even for a whole
    // sheet.
    const std::uint64_t rows = std::uint64_t(range->end.row) - range->start.row + 1;
    const std::uint64_t cols = std::uint64_t(range->end.col) - range->start.col + 1;
    if (rows * cols > insert::MAX_CHART_CELLS) return core::Err{invalid_params(SELECT_DATA, insert::CHART_TOO_LARGE_TEXT)};
    if (*sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
    const model::Sheet& data = *wb.sheets[*sheet];
    NewData made;
    // Without `byRows`, series run along rows only when the range is wider than its height plus
    // one. A1:F3 has 6 columns and 3 rows, 6 > 4, so rows; A1:D3 gives 4 > 4, which is false, so
    // columns.
    made.by_rows = get_bool_param(params, "byRows").value_or(cols > rows + 1);
    made.series = insert::series_from_range(data, *range, made.by_rows);
    // The sheet name is written out even when the request left it off, so the source does not
    // depend on which sheet is active later.
    made.source = sheet_reference_prefix(data.name) + core::range_ref_to_a1(*range);
    out.data = std::move(made);
  }
  if (const std::optional<std::string_view> given = get_str_param(params, "categories")) {
    const std::string_view text = without_leading_equals(core::trim_white_space(*given));
    // Blank text, or just "=", is a request to clear the categories, unlike a missing key, which
    // keeps them.
    if (text.empty()) {
      out.categories = std::optional<std::string>();
    } else {
      const SheetPrefix split = split_sheet_prefix(text);
      auto sheet = reference_sheet(wb, split, SELECT_DATA);
      if (!sheet.ok()) return core::Err{sheet.error()};
      const std::optional<core::RangeRef> range = core::parse_a1(split.rest);
      if (!range) return core::Err{invalid_params(SELECT_DATA, "`categories` is not a range")};
      if (*sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
      // The sheet's stored name is used, so the case typed in the request does not reach the
      // chart.
      out.categories = absolute_range_text(wb.sheets[*sheet]->name, *range);
    }
  }
  if (const Json* list = find_param(params, "removeSeries"); list != nullptr && list->is_array()) {
    for (const Json& item : *list) {
      // Entries that are not readable as an index are skipped without an error; if nothing usable
      // remains and no other key was given, the check at the end refuses the request.
      if (const std::optional<std::uint32_t> index = id_value(item)) out.remove.push_back(*index);
    }
    // Sorting and dropping repeats turns [3, 1, 3] into [1, 3]. The removal loop depends on this:
    // a repeated index would take out a second, unrelated series.
    std::sort(out.remove.begin(), out.remove.end());
    out.remove.erase(std::unique(out.remove.begin(), out.remove.end()), out.remove.end());
  }
  if (!out.data && !out.categories && out.remove.empty())
    return core::Err{invalid_params(SELECT_DATA, "missing `range`, `categories` or `removeSeries`")};
  return out;
}

}  // namespace

// The order inside the body matters: new data first, then removals, then categories. Indexes in
// `removeSeries` therefore count in the new series list, and the categories reach every series
// that is left.
CommandResult chart_select_data(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto request = read_select_data(*book->model, params);
  if (!request.ok()) return core::Err{request.error()};
  auto target = find_target_chart(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  SelectData& change = *request;
  const TargetChart t = *target;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, t.sheet);
    if (!s.ok()) return core::Err{s.error()};
    if (t.chart >= (*s)->charts.size()) return core::Err{EngineError::message("no such chart")};
    model::Chart& chart = (*s)->charts.mut(t.chart);
    const model::Chart before = chart;
    if (change.data) {
      // The series are moved out of the request, so the body can run only once.
      chart.series = std::move(change.data->series);
      insert::use_first_series_as_x(chart.kind, chart.series);
      chart.source = std::move(change.data->source);
      chart.by_rows = change.data->by_rows;
    }
    // Going from the highest index down keeps the lower ones valid: for [1, 3], series 3 goes
    // first and 1 still means the same series. The last remaining series is kept, so [0, 1] on two
    // series removes only series 1.
    for (auto it = change.remove.rbegin(); it != change.remove.rend(); ++it) {
      if (*it < chart.series.size() && chart.series.size() > 1)
        chart.series.erase(chart.series.begin() + std::ptrdiff_t(*it));
    }
    if (change.categories) {
      // An empty inner value clears each series' categories; a text is copied into all of them.
      for (model::Series& series : chart.series) series.categories = *change.categories;
    }
    Json result = Json::object();
    result["chart"] = chart.id;
    settle_kept_chart(before, chart, result);
    return result;
  });
}

// Has no logic of its own: the same parameters are run as the "chart.set" command, so both share
// one set of checks.
CommandResult chart_change_type(Engine& engine, const Json& params) { return run_command(engine, "chart.set", params); }

// Moves a chart to another sheet, to another cell, or both. Without `sheet` the chart stays on its
// sheet but goes to the end of the list, which makes it the default target afterwards.
CommandResult chart_move(Engine& engine, const Json& params) {
  auto target = find_target_chart(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  std::size_t destination = target->sheet;
  if (const std::optional<std::string_view> name = get_str_param(params, "sheet")) {
    const auto found = std::find_if(wb.sheets.begin(), wb.sheets.end(),
                                    [&](const auto& sheet) { return core::equals_ascii_nocase(sheet->name, *name); });
    if (found == wb.sheets.end()) return core::Err{invalid_params("chart.move", "no such sheet")};
    destination = std::size_t(found - wb.sheets.begin());
  }
  // `at` is resolved against the destination, so the sheet has to be settled first.
  auto at = resolve_cell_arg(engine, params, "at", destination);
  if (!at.ok()) return core::Err{at.error()};
  const TargetChart t = *target;
  const std::optional<core::CellRef> cell = *at;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto from = sheet_mut_or_error(tx.workbook, t.sheet);
    if (!from.ok()) return core::Err{from.error()};
    if (t.chart >= (*from)->charts.size()) return core::Err{EngineError::message("no such chart")};
    // Copied out before the erase, which would leave a reference pointing at another chart or past
    // the end.
    model::Chart chart = (*from)->charts[t.chart];
    (*from)->charts.erase((*from)->charts.begin() + std::ptrdiff_t(t.chart));
    // The destination is opened only after the chart has been taken out, and `from` is not used
    // again; both may be the same sheet.
    auto to = sheet_mut_or_error(tx.workbook, destination);
    if (!to.ok()) return core::Err{to.error()};
    if (cell) chart.anchor.cell = *cell;
    (*to)->charts.push_back(std::move(chart));
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::insert
