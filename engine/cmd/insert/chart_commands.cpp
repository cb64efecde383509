// Insert Chart, Recommended Charts, the chart recommendations, Chart Properties, Switch Row/Column and
// Delete Chart: each handler finds its chart or builds a new one, and its body changes the sheet's
// chart list inside an edit transaction. No body changes a cell.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

// Requests pass through two stages here. A handler first resolves its arguments against the active
// workbook and reports bad ones, then passes a body to run_edit_transaction, which opens the sheet
// for change and edits its chart list. Charts travel between the stages as a sheet index and a
// position in the list, so most bodies check the position again before using it. Edits to an
// existing chart copy it first and end in settle_kept_chart, which compares the two and decides
// whether the part kept from the file can stay.
constexpr std::uint32_t MAX_CHART_STYLE = 16;

// Shared end of the insert handlers: the finished chart goes to the back of the list, where it
// becomes the default target of a later command that names no chart. The id is read up front
// because the body moves the chart away, and for the same reason the body can run only once.
CommandResult append_chart(Engine& engine, const Json& params, NewChart made) {
  const std::uint32_t id = made.chart.id;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, made.sheet);
    if (!s.ok()) return core::Err{s.error()};
    (*s)->charts.push_back(std::move(made.chart));
    Json result = Json::object();
    result["chart"] = id;
    return result;
  });
}

// A text sets the title, any other value removes it; an absent key leaves it. Either way the title no
// longer comes from a cell.
void chart_title_from(const Json& params, std::string_view key, std::optional<std::string>& title,
                      std::optional<std::string>& title_ref) {
  // The key decides between three outcomes: absent keeps title and cell link, text replaces the
  // title, and a value such as false clears it. The link is dropped in both of the last two cases,
  // so a typed title is not tied to a cell.
  const Json* v = find_param(params, key);
  if (v == nullptr) return;
  title_ref.reset();
  if (v->is_string()) {
    title = v->get<std::string>();
  } else {
    title.reset();
  }
}

// Anchor offsets are kept within what an anchor holds.
float chart_clamp_offset(double v) {
  model::Anchor probe;
  // NaN has to become 0 before the clamp, which would pass it through. Clamping while still a
  // double keeps the narrowing to float in range; the model's own anchor rule then has the last
  // word.
  probe.dx = float(std::clamp(std::isnan(v) ? 0.0 : v, -double(model::MAX_ANCHOR_LENGTH), double(model::MAX_ANCHOR_LENGTH)));
  return model::clamp_anchor(probe).dx;
}

// Applies just the keys that are present, so a request with only `width` leaves all else as it
// was. It has no way to report an error, which is why chart_set checks the type and the cell
// before the transaction begins.
void apply_chart_set(model::Chart& chart, const Json& params, const std::optional<core::CellRef>& at) {
  if (!params.is_object()) return;
  if (const std::optional<std::string_view> type = get_str_param(params, "type")) {
    const model::ChartKind kind = chart_kind_from_names(*type, get_str_param(params, "subtype").value_or(""));
    // Stacking to 100% and a pie's 3-D view belong to the kind read from a file.
    if (kind != chart.kind) {
      chart.percent_stacked = false;
      chart.three_d = false;
      // A kind the user chose is no kind of the file's that the save would change.
      chart.file_losses.clear();
    }
    chart.kind = kind;
  }
  // Any `title` key, even one that removes the title, ends the automatic title; otherwise a
  // removed title would still be marked as automatic.
  if (find_param(params, "title") != nullptr) chart.auto_title = false;
  chart_title_from(params, "title", chart.title, chart.title_ref);
  if (const std::optional<std::string_view> legend = get_str_param(params, "legend")) {
    using L = model::LegendPosition;
    // A text that is none of the four tested here puts the legend at the bottom; it is not an
    // error.
    chart.legend = *legend == "none"    ? L::None
                   : *legend == "top"   ? L::Top
                   : *legend == "left"  ? L::Left
                   : *legend == "right" ? L::Right
                                        : L::Bottom;
  }
  if (const std::optional<bool> on = get_bool_param(params, "dataLabels")) chart.data_labels = *on;
  if (const std::optional<bool> on = get_bool_param(params, "gridlines")) chart.gridlines = *on;
  if (const Json* style = find_param(params, "style"); style != nullptr) {
    // A non-negative whole number can be held as unsigned or as signed JSON, so both forms are
    // read. The result lies in 1 to 16: 0 gives 1 and 40 gives 16. Negative, fractional and
    // non-number values leave the style alone.
    if (style->is_number_unsigned()) {
      const std::uint64_t n = style->get<std::uint64_t>();
      chart.style = n == 0 ? 1 : std::uint32_t(std::min<std::uint64_t>(n, MAX_CHART_STYLE));
    } else if (style->is_number_integer() && style->get<std::int64_t>() >= 0) {
      const std::int64_t n = style->get<std::int64_t>();
      chart.style = n == 0 ? 1 : std::uint32_t(std::min<std::int64_t>(n, MAX_CHART_STYLE));
    }
  }
  chart_title_from(params, "xTitle", chart.x_title, chart.x_title_ref);
  chart_title_from(params, "yTitle", chart.y_title, chart.y_title_ref);
  if (at) chart.anchor.cell = *at;
  if (const std::optional<double> w = get_number_param(params, "width")) chart.anchor.width = clamp_chart_size(*w);
  if (const std::optional<double> h = get_number_param(params, "height")) chart.anchor.height = clamp_chart_size(*h);
  if (const std::optional<double> dx = get_number_param(params, "dx")) chart.anchor.dx = chart_clamp_offset(*dx);
  if (const std::optional<double> dy = get_number_param(params, "dy")) chart.anchor.dy = chart_clamp_offset(*dy);
}

// The far corner of the sheet's used range: the calculation's record of it while that holds this very
// version of the sheet (a sheet of many rows is not read again), else found in the sheet.
std::optional<core::CellRef> used_range_end(const calc::UsedExtents& extents, const model::Workbook& workbook,
                                            std::size_t sheet) {
  // All three lists are checked for length before they are indexed, and the recorded sheet must be
  // the one the workbook holds now. A sheet replaced by an edit fails that test and is measured
  // afresh.
  if (extents.known && sheet < extents.of.size() && sheet < extents.ends.size() && sheet < extents.bare.size() &&
      extents.of[sheet] == workbook.sheets[sheet]) {
    // No corner means there is nothing to clip to, and the caller then keeps its range at full
    // size.
    if (extents.bare[sheet]) return std::nullopt;
    return extents.ends[sheet];
  }
  const std::optional<core::RangeRef> used = model::used_range(*workbook.sheets[sheet]);
  return used ? std::optional<core::CellRef>(used->end) : std::nullopt;
}

// Swaps what the series run along, rebuilding them from cells. Areas that line up are turned as
// areas; any other source is reduced to one block and read the other way. A chart whose data
// cannot be expressed as such a block is left unchanged with a null result.
CommandResult switch_row_column_transaction(EditTransaction& tx, const calc::UsedExtents& extents,
                                            std::size_t sheet_index, std::size_t chart_index) {
  if (sheet_index >= tx.workbook.sheets.size()) return Json(nullptr);
  const model::Sheet& own = *tx.workbook.sheets[sheet_index];
  if (chart_index >= own.charts.size()) return Json(nullptr);
  const model::Chart& chart = own.charts[chart_index];
  // A source of several areas that line up is turned within its areas: each series reads their cells
  // only, and a second switch gives back the series the first began from.
  if (chart.source) {
    if (const auto areas = lined_up_source(tx.workbook, *chart.source)) {
      const auto& [data_index, lined] = *areas;
      if (lined_up_cells(lined) > MAX_CHART_CELLS) {
        return core::Err{invalid_params("chart.switchRowColumn", CHART_TOO_LARGE_TEXT)};
      }
      // The chart counts as switched when by_rows differs from the way the areas are stacked. With
      // stacked false and by_rows false, this switch reads the areas turned and sets by_rows to
      // true; the next finds them different, reads them unturned and sets it back to false.
      const bool switched = chart.by_rows != lined.stacked;
      std::vector<model::Series> series =
          series_from_areas(tx.workbook, *tx.workbook.sheets[data_index], lined, !switched);
      // The new series are complete before the sheet is opened for change, and the read-only
      // references taken above are not used after this call. Keep that order when adding steps.
      auto s = sheet_mut_or_error(tx.workbook, sheet_index);
      if (!s.ok()) return core::Err{s.error()};
      model::Chart& target = (*s)->charts[chart_index];
      const model::Chart before = target;
      target.by_rows = !target.by_rows;
      target.series = std::move(series);
      use_first_series_as_x(target.kind, target.series);
      Json result(nullptr);
      settle_kept_chart(before, target, result);
      return result;
    }
  }
  std::string source;
  bool by_rows = false;
  // A source of several areas (a comma outside quotes) that do not line up makes no one block to
  // turn: the series say where the data is.
  const auto several_areas = [](std::string_view text) {
    // A quote mark doubled inside a sheet name flips the flag twice and so leaves it as it was.
    // 'A,B'!A1:B3 is one area, while S!A1:A3,S!C1:C3 is several.
    bool quoted = false;
    for (const char c : text) {
      if (c == '\'') quoted = !quoted;
      if (c == ',' && !quoted) return true;
    }
    return false;
  };
  if (chart.source && !several_areas(*chart.source)) {
    source = *chart.source;
    by_rows = chart.by_rows;
  } else {
    // With no usable source text, the block and its direction are worked out from the series' own
    // references. If they do not form one block, the chart stays as it is.
    std::optional<std::pair<std::string, bool>> derived = chart_source_of_series(chart.series);
    if (!derived) return Json(nullptr);
    source = std::move(derived->first);
    by_rows = derived->second;
  }
  const SheetPrefix split = split_sheet_prefix(source);
  // A source without a sheet name refers to the sheet the chart stands on.
  std::size_t data_index = sheet_index;
  if (split.sheet) {
    for (std::size_t k = 0; k < tx.workbook.sheets.size(); ++k) {
      if (core::equals_ascii_nocase(tx.workbook.sheets[k]->name, *split.sheet)) {
        data_index = k;
        break;
      }
    }
  }
  std::optional<core::RangeRef> range = core::parse_a1(split.rest);
  if (!range) return Json(nullptr);
  const model::Sheet& data = *tx.workbook.sheets[data_index];
  if (const std::optional<core::CellRef> used = used_range_end(extents, tx.workbook, data_index)) {
    // Whole-column sources would otherwise read huge empty stretches. With a used range ending at
    // D20, A1:C1000 is read as A1:C20. The outer max keeps at least one cell when the source
    // starts past the used range: F30:G40 is read as F30 alone.
    range->end.row = std::max(range->start.row, std::min(range->end.row, used->row));
    range->end.col = std::max(range->start.col, std::min(range->end.col, used->col));
  }
  // The limit is tested on the clipped range, so a whole-column source over little data still
  // passes. The product is taken in 64 bits so that it cannot wrap.
  const std::uint64_t cells =
      std::uint64_t(range->end.row - range->start.row + 1) * std::uint64_t(range->end.col - range->start.col + 1);
  if (cells > MAX_CHART_CELLS) return core::Err{invalid_params("chart.switchRowColumn", CHART_TOO_LARGE_TEXT)};
  std::vector<model::Series> series = series_from_range(data, *range, !by_rows);
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::Chart& target = (*s)->charts[chart_index];
  const model::Chart before = target;
  // The source is stored unclipped, so a later switch can take in rows filled in the meantime. A
  // chart that had no single-block source gains the derived one here.
  target.source = std::move(source);
  target.by_rows = !by_rows;
  target.series = std::move(series);
  use_first_series_as_x(target.kind, target.series);
  Json result(nullptr);
  settle_kept_chart(before, target, result);
  return result;
}

}  // namespace

// Finds the chart a request means, on the active sheet only. The position it gives is valid for
// the workbook as it stands now, so callers resolve it right before their transaction.
core::Result<TargetChart, EngineError> resolve_chart_arg(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet_index = wb.active_sheet;
  const model::RunList<model::Chart>& charts = wb.sheets[sheet_index]->charts;
  // A `chart` given must be the id of a chart of the sheet; left out, the sheet's last chart.
  const auto given = target_id_param(params, "chart");
  if (!given.ok()) return core::Err{given.error()};
  if (const std::optional<std::uint32_t> id = *given) {
    for (std::size_t k = 0; k < charts.size(); ++k) {
      if (charts[k].id == *id) return TargetChart{sheet_index, k};
    }
    return core::Err{invalid_params("chart", "no such chart")};
  }
  if (charts.empty()) return core::Err{invalid_params("chart", "no such chart")};
  // With three charts and no `chart` key this gives position 2, the one added last.
  return TargetChart{sheet_index, charts.size() - 1};
}

CommandResult insert_chart(Engine& engine, const Json& params) {
  auto made = create_chart(engine, params);
  if (!made.ok()) return core::Err{made.error()};
  return append_chart(engine, params, std::move(*made));
}

CommandResult insert_recommended_charts(Engine& engine, const Json& params) {
  // A request that has a `type` key, whatever its value, is an ordinary insert. Only without the
  // key is the type set to "auto" for create_chart.
  if (params.is_object() && params.contains("type")) return insert_chart(engine, params);
  const Json with_type = with_param(params, "type", "auto");
  auto made = create_chart(engine, with_type);
  if (!made.ok()) return core::Err{made.error()};
  // The transaction receives the caller's own parameters, without the added type.
  return append_chart(engine, params, std::move(*made));
}

// Ranks suggestions and hands them back as JSON; it runs no edit transaction and adds no chart.
CommandResult insert_chart_recommendations(Engine& engine, const Json& params) {
  auto ranked = chart_recommendations(engine, params);
  if (!ranked.ok()) return core::Err{ranked.error()};
  return chart_recommendations_to_json(std::move(*ranked));
}

// Call this last, when all changes to the chart are done. Moving or resizing alone keeps the part
// from the file; any other difference drops it and puts a warning about what is lost into the
// result.
void settle_kept_chart(const model::Chart& before, model::Chart& after, Json& result) {
  if (after.kept == nullptr) return;
  model::Chart placed = before;
  // Giving the old copy the new anchor takes position and size out of the comparison, so what
  // still differs is a change of content.
  placed.anchor = after.anchor;
  if (placed == after) return;
  // The warning is built from the kept part, so it must be made before that part is dropped.
  const std::string text = model::kept_chart_losses_text(*after.kept);
  model::drop_kept_part(after);
  // Callers may pass a null result, which turns into an object only when there is a warning to
  // carry.
  if (!result.is_object()) result = Json::object();
  result["warnings"] = Json::array({text});
}

CommandResult chart_set(Engine& engine, const Json& params) {
  auto target = resolve_chart_arg(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  // The cell is resolved against the chart's own sheet, and an unknown type is refused just below,
  // all before the transaction opens.
  auto at = resolve_cell_arg(engine, params, "at", target->sheet);
  if (!at.ok()) return core::Err{at.error()};
  if (const std::optional<std::string_view> type = get_str_param(params, "type")) {
    if (auto unknown = unknown_chart_type(*type)) return core::Err{std::move(*unknown)};
  }
  const TargetChart t = *target;
  const std::optional<core::CellRef> cell = *at;
  return run_edit_transaction(engine, params, [&](const Json& p, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, t.sheet);
    if (!s.ok()) return core::Err{s.error()};
    Json result(nullptr);
    if (t.chart < (*s)->charts.size()) {
      model::Chart& chart = (*s)->charts[t.chart];
      // A full copy, not a reference: the changes are made in place, and settle_kept_chart needs
      // the earlier state to compare with.
      const model::Chart before = chart;
      apply_chart_set(chart, p, cell);
      settle_kept_chart(before, chart, result);
    }
    return result;
  });
}

CommandResult chart_switch_row_column(Engine& engine, const Json& params) {
  auto target = resolve_chart_arg(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const TargetChart t = *target;
  // A successful resolve_chart_arg has already shown that there is an active book. The extents are
  // passed by reference and read inside the transaction, where used_range_end checks that they
  // still match the sheet.
  const calc::UsedExtents& extents = engine.active_book()->calc.used_extents;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return switch_row_column_transaction(tx, extents, t.sheet, t.chart);
  });
}

CommandResult chart_delete(Engine& engine, const Json& params) {
  auto target = resolve_chart_arg(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  const TargetChart t = *target;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, t.sheet);
    if (!s.ok()) return core::Err{s.error()};
    model::RunList<model::Chart>& charts = (*s)->charts;
    // A position past the end deletes nothing and still counts as success.
    if (t.chart < charts.size()) charts.erase(charts.cbegin() + std::ptrdiff_t(t.chart));
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::insert
