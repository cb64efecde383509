// Cutting a block of cells into chart series, naming the chart, ranking the chart types that suit the
// data and assembling a new chart.

#include "engine/cmd/insert/chart_build.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "calc/context.hpp"
#include "core/coerce.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "engine/cmd/insert/chart_numbers.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

using model::ChartKind;

constexpr float DEFAULT_CHART_WIDTH = 480;
constexpr float DEFAULT_CHART_HEIGHT = 288;
// This floor is for the charts create_chart makes. set_new_chart_defaults takes its floor as a
// parameter, while the ceiling below is fixed for all its callers.
constexpr float MIN_CHART_SIZE = 20;
constexpr float MAX_CHART_SIZE = 10'000;
constexpr std::string_view DEFAULT_MANY_SERIES_TITLE = "Chart Title";

// Both ends are inclusive, hence the + 1: rows 2 to 5 are four rows. Each side is widened before
// the multiplication, because 100,000 rows by 100,000 columns would already wrap in 32 bits. The
// end must not lie before the start.
std::uint64_t chart_region_cells(const core::RangeRef& r) {
  return std::uint64_t(r.end.row - r.start.row + 1) * std::uint64_t(r.end.col - r.start.col + 1);
}

// Rows + 1 < columns, in the 32-bit arithmetic of the region's size.
bool reads_by_rows(const core::RangeRef& r) {
  const std::uint32_t rows = r.end.row - r.start.row + 1;
  const std::uint32_t cols = r.end.col - r.start.col + 1;
  // A block needs at least two more columns than rows to be read by rows. With 3 rows and 5
  // columns, 4 < 5 holds and each row is a series; with 3 rows and 4 columns, 4 < 4 fails and the
  // columns are the series.
  return rows + 1 < cols;
}

bool chart_shows_text(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::Value* v = model::cell_or_spill_value(sheet, row, col);
  return v != nullptr && v->is_text();
}

// A cell without a stored value and one holding an empty value count alike, so callers need not
// tell them apart.
bool chart_shows_empty(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::Value* v = model::cell_or_spill_value(sheet, row, col);
  return v == nullptr || v->is_empty();
}

struct ChartRegion {
  // With `lined` set this is only the rectangle around the areas and may take in cells between
  // them that were not selected. Series must then be cut from `lined`, not from this rectangle.
  core::RangeRef region;
  std::size_t sheet = 0;
  std::optional<LinedUpAreas> lined;  // a selection of several areas read as one block
};

// The areas of the `range` parameter, else of the window's selection, when there are several that line
// up.
std::optional<LinedUpAreas> chart_areas(const Engine& engine, const Json& params) {
  if (params.is_object() && params.contains("range")) {
    auto ranges = resolve_ranges_arg(engine, params);
    // The error is dropped here and the selection is not tried instead. chart_region goes on to
    // resolve_data_region with the same parameters, and any error that gives is the one the caller
    // sees.
    if (!ranges.ok()) return std::nullopt;
    return line_up_areas(*ranges);
  }
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return std::nullopt;
  return line_up_areas(book->selection);
}

// Several lined-up areas take precedence; everything else, including a single area, goes through
// resolve_data_region. Both paths apply the cell limit before series are cut, so an oversized
// request is refused before that work starts.
core::Result<ChartRegion, EngineError> chart_region(const Engine& engine, const Json& params) {
  if (std::optional<LinedUpAreas> lined = chart_areas(engine, params)) {
    // The limit is checked against the areas' own count, not against the rectangle around them.
    if (lined_up_cells(*lined) > MAX_CHART_CELLS) return core::Err{invalid_params("insert.chart", CHART_TOO_LARGE_TEXT)};
    // Copied out first, since the bounds live inside the object that the next line moves into the
    // result.
    const core::RangeRef bounds = lined->bounds;
    return ChartRegion{bounds, 0, std::move(lined)};
  }
  auto region = resolve_data_region(engine, params);
  if (!region.ok()) return core::Err{region.error()};
  if (chart_region_cells(*region) > MAX_CHART_CELLS) return core::Err{invalid_params("insert.chart", CHART_TOO_LARGE_TEXT)};
  return ChartRegion{*region, 0, std::nullopt};
}

// The sheet resolved as chart creation resolves it: no workbook, or an index outside it, is the
// no-workbook error.
core::Result<std::size_t, EngineError> chart_sheet(const Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  const OpenWorkbook* book = engine.active_book();
  // Callers rely on this check: after a success they dereference the active workbook and index its
  // sheets without testing again.
  if (book == nullptr || *sheet >= book->model->sheets.size()) return core::Err{EngineError::no_workbook()};
  return *sheet;
}

// An empty subtype selects the type's first kind when the pair is later passed to
// chart_kind_from_names.
void recommend(std::vector<ChartRecommendation>& out, std::string_view type, std::string_view subtype,
         std::string_view label) {
  out.push_back(ChartRecommendation{std::string(type), std::string(subtype), std::string(label)});
}

}  // namespace

float clamp_chart_size(double size) {
  // Not a number has to be caught before the clamp: its comparisons are all false, so std::clamp
  // would hand it back unchanged.
  if (std::isnan(size)) return MIN_CHART_SIZE;
  // The clamp runs in double and the result is narrowed afterwards, so a value too large for a
  // float is cut to the maximum before the conversion.
  return float(std::clamp(size, double(MIN_CHART_SIZE), double(MAX_CHART_SIZE)));
}

model::ChartKind chart_kind_from_names(std::string_view type, std::string_view subtype) {
  // One table row per type: the kind for a plain or unknown subtype, then up to two named subtypes
  // with their kinds. An empty name marks a slot that is not used.
  struct Row {
    std::string_view type;
    ChartKind first;
    std::string_view sub1;
    ChartKind kind1;
    std::string_view sub2;
    ChartKind kind2;
  };
  static constexpr Row ROWS[] = {
      {"column", ChartKind::ColumnClustered, "stacked", ChartKind::ColumnStacked, "stacked100", ChartKind::ColumnStacked100},
      {"bar", ChartKind::BarClustered, "stacked", ChartKind::BarStacked, "stacked100", ChartKind::BarStacked100},
      {"line", ChartKind::Line, "markers", ChartKind::LineMarkers, "stacked", ChartKind::LineStacked},
      {"area", ChartKind::Area, "stacked", ChartKind::AreaStacked, {}, ChartKind::Area},
      {"scatter", ChartKind::Scatter, "lines", ChartKind::ScatterLines, {}, ChartKind::Scatter},
      {"pie", ChartKind::Pie, {}, ChartKind::Pie, {}, ChartKind::Pie},
      {"doughnut", ChartKind::Doughnut, {}, ChartKind::Doughnut, {}, ChartKind::Doughnut},
      {"bubble", ChartKind::Bubble, {}, ChartKind::Bubble, {}, ChartKind::Bubble},
      {"radar", ChartKind::Radar, {}, ChartKind::Radar, {}, ChartKind::Radar},
      {"histogram", ChartKind::Histogram, {}, ChartKind::Histogram, {}, ChartKind::Histogram},
      {"waterfall", ChartKind::Waterfall, {}, ChartKind::Waterfall, {}, ChartKind::Waterfall},
      {"funnel", ChartKind::Funnel, {}, ChartKind::Funnel, {}, ChartKind::Funnel},
      {"treemap", ChartKind::Treemap, {}, ChartKind::Treemap, {}, ChartKind::Treemap},
      {"sunburst", ChartKind::Sunburst, {}, ChartKind::Sunburst, {}, ChartKind::Sunburst},
      {"boxWhisker", ChartKind::BoxWhisker, {}, ChartKind::BoxWhisker, {}, ChartKind::BoxWhisker},
      {"stock", ChartKind::Stock, {}, ChartKind::Stock, {}, ChartKind::Stock},
      {"combo", ChartKind::Combo, {}, ChartKind::Combo, {}, ChartKind::Combo},
  };
  for (const Row& row : ROWS) {
    if (row.type != type) continue;
    // For "line" with "stacked" the first slot ("markers") fails and the second gives LineStacked;
    // "line" with "stacked100" matches neither and falls through to Line. The search ends at the
    // first row with the type's name.
    if (!row.sub1.empty() && subtype == row.sub1) return row.kind1;
    if (!row.sub2.empty() && subtype == row.sub2) return row.kind2;
    return row.first;
  }
  // unknown_chart_type depends on this fallback to recognise a name that is not in the table.
  return ChartKind::ColumnClustered;
}

std::optional<EngineError> unknown_chart_type(std::string_view type) {
  // ColumnClustered for a name other than "column" can only be the fallback, because no other row
  // starts with that kind. A new type whose first kind is ColumnClustered would be refused here.
  if (type == "column" || chart_kind_from_names(type, "") != ChartKind::ColumnClustered) return std::nullopt;
  return invalid_params_owned("type", "unknown chart type `" + std::string(type) + "`");
}

Json with_param(const Json& params, std::string_view key, Json value) {
  // A JSON array or number would throw when indexed by a string key, so anything but an object is
  // replaced by an empty one. A key that is already there is overwritten in the copy; the caller's
  // parameters stay as they were.
  Json out = params.is_object() ? params : Json::object();
  out[std::string(key)] = std::move(value);
  return out;
}

bool is_label_cell(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::Value* v = model::cell_or_spill_value(sheet, row, col);
  // Blank cells pass as labels, so a wholly blank row passes too. That is why series_from_range
  // also asks for some text before it accepts a header row.
  return v == nullptr || v->is_text() || v->is_empty();
}

// From this many row series on, they are built on a few threads, in pieces of SERIES_PIECE_ROWS.
constexpr std::size_t SERIES_THREAD_ROWS = 20'000;
constexpr std::size_t SERIES_PIECE_ROWS = 8'192;
// An upper bound only: fewer threads run when fewer processors are usable.
constexpr unsigned SERIES_MAX_THREADS = 4;

// Decides first whether the top row and the left column are labels, then cuts what remains into
// series. For A1:C5 with headings in row 1 and names in column A, read by columns, the values are
// B2:B5 and C2:C5, the names B1 and C1, and both series share the categories A2:A5.
std::vector<model::Series> series_from_range(const model::Sheet& sheet, const core::RangeRef& region, bool by_rows) {
  const std::uint32_t r0 = region.start.row, r1 = region.end.row;
  const std::uint32_t c0 = region.start.col, c1 = region.end.col;
  bool header = false;
  // A single row cannot be a header, as no data would be left under it.
  if (r1 > r0) {
    bool some_text = false;
    bool labels = true;
    for (std::uint32_t c = c0; c <= c1 && labels; ++c) {
      some_text = some_text || chart_shows_text(sheet, r0, c);
      // The corner cell is exempt, so a number there does not rule out a header. A row of "Year",
      // 2020, 2021 fails at 2020 and is read as data; a blank followed by "North" and "South" is a
      // header.
      if (c != c0 && !is_label_cell(sheet, r0, c)) labels = false;
    }
    header = some_text && labels;
  }
  bool category = false;
  if (c1 > c0) {
    // A blank corner beside headings marks the left column as categories even when it holds
    // numbers, as with years 2020 and 2021 under a blank cell. Without this case the years would
    // be drawn as a series.
    if (header && chart_shows_empty(sheet, r0, c0)) {
      category = true;
    } else {
      category = true;
      // In the remaining cases one number or other non-label below the header is enough to make
      // the left column a series. The test r >= r0 ends the loop should the unsigned row number
      // wrap.
      for (std::uint32_t r = header ? r0 + 1 : r0; r <= r1 && r >= r0; ++r) {
        if (!is_label_cell(sheet, r, c0)) {
          category = false;
          break;
        }
        // Leaves before the increment could step past the sheet's last row.
        if (r == core::MAX_ROW) break;
      }
    }
  }
  const std::uint32_t first_row = header ? r0 + 1 : r0;
  const std::uint32_t first_col = category ? c0 + 1 : c0;
  std::vector<model::Series> out;
  // A header needs a second row and a category column a second column, so a region in proper order
  // still has cells left here. Only one whose end lies before its start gives an empty list.
  if (first_row > r1 || first_col > c1) return out;
  const std::string prefix = sheet_reference_prefix(sheet.name);
  if (by_rows) {
    // Read by rows, the roles swap: the header row supplies the categories shared by the series,
    // and the left column supplies their names.
    const std::optional<std::string> categories =
        header ? std::optional<std::string>(absolute_range_text_after(prefix, {{r0, first_col}, {r0, c1}})) : std::nullopt;
    // One series a row, built in place; a sheet of many rows fills its pieces side by side (each
    // series depends on its row alone, so the list is the same on any number of threads).
    const std::size_t count = std::size_t(r1 - first_row) + 1;
    // All slots exist before the filling starts, so threads write to separate elements and the
    // vector never reallocates under them.
    out.resize(count);
    const auto fill = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t r = first_row + static_cast<std::uint32_t>(i);
        model::Series& s = out[i];
        s.values = absolute_range_text_after(prefix, {{r, first_col}, {r, c1}});
        // Without a category column the name stays unset, which default_chart_title takes as
        // having no title to offer.
        if (category) s.name = absolute_cell_text_after(prefix, {r, c0});
        s.categories = categories;
      }
    };
    const unsigned threads = count >= SERIES_THREAD_ROWS ? std::min(core::usable_processors(), SERIES_MAX_THREADS) : 1;
    if (threads <= 1) {
      fill(0, count);
    } else {
      // Rounds up, so a remainder gets its own piece: 20,000 rows make three pieces of 8,192,
      // 8,192 and 3,616 rows. The std::min below cuts the last one at the row count.
      const std::size_t pieces = (count + SERIES_PIECE_ROWS - 1) / SERIES_PIECE_ROWS;
      core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
        fill(p * SERIES_PIECE_ROWS, std::min(count, (p + 1) * SERIES_PIECE_ROWS));
      });
    }
  } else {
    out.reserve(c1 - first_col + 1);
    const std::optional<std::string> categories =
        category ? std::optional<std::string>(absolute_range_text_after(prefix, {{first_row, c0}, {r1, c0}})) : std::nullopt;
    for (std::uint32_t c = first_col; c <= c1; ++c) {
      model::Series& s = out.emplace_back();
      s.values = absolute_range_text_after(prefix, {{first_row, c}, {r1, c}});
      if (header) s.name = absolute_cell_text_after(prefix, {r0, c});
      s.categories = categories;
      // As with the rows above, the loop ends before the counter could pass the last column.
      if (c == core::MAX_COL) break;
    }
  }
  return out;
}

void use_first_series_as_x(model::ChartKind kind, std::vector<model::Series>& series) {
  if (kind != ChartKind::Scatter && kind != ChartKind::ScatterLines) return;
  // A lone series would leave nothing to plot against the x values, and a first series with
  // categories already has them.
  if (series.size() < 2 || series.front().categories) return;
  // The text is moved out before erase destroys its series. Columns A and B without categories
  // thus become one series with the values of B and the x values of A; the first series' own name
  // is dropped with it.
  const std::string x = std::move(series.front().values);
  series.erase(series.begin());
  for (model::Series& s : series) s.categories = x;
}

std::optional<std::string> default_chart_title(const Json* title, const std::vector<model::Series>& series,
                                               const model::Workbook& workbook, std::size_t sheet,
                                               const core::CellRef& at) {
  // An empty string counts as given and is returned as it is; a title of another JSON type is
  // ignored and the default applies.
  if (title != nullptr && title->is_string()) return title->get<std::string>();
  if (series.size() > 1) return std::string(DEFAULT_MANY_SERIES_TITLE);
  if (series.size() != 1 || !series.front().name) return std::nullopt;
  // The series name is a reference text such as Sheet1!$B$1, so it is evaluated as a formula
  // placed at `at`. A numeric heading becomes a title through the text conversion below.
  const core::Value v = calc::evaluate_formula_text(workbook, sheet, at.row, at.col, *series.front().name);
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  auto text = core::value_to_text(v);
  if (!text.ok()) return std::string(core::error_literal(text.error()));
  return std::move(*text);
}

core::Result<std::vector<ChartRecommendation>, EngineError> chart_recommendations(const Engine& engine,
                                                                                  const Json& params) {
  auto region = chart_region(engine, params);
  if (!region.ok()) return core::Err{region.error()};
  auto sheet_index = chart_sheet(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  // Relies on chart_sheet having succeeded, which proves that a workbook is active and the index
  // is in range.
  const model::Sheet& sheet = *engine.active_book()->model->sheets[*sheet_index];
  const core::RangeRef r = region->region;
  const bool by_rows = region->lined ? region->lined->stacked : reads_by_rows(r);
  const std::vector<model::Series> series = region->lined
                                                ? series_from_areas(*engine.active_book()->model, sheet, *region->lined)
                                                : series_from_range(sheet, r, by_rows);
  if (series.empty()) return core::Err{EngineError::message(std::string(CHART_NO_DATA_TEXT))};
  std::vector<core::RangeRef> ranges;
  ranges.reserve(series.size());
  for (const model::Series& s : series) {
    // A values text that does not parse as an A1 range once its sheet prefix is removed is left
    // out of the number scan, though its series still counts in the choice of types.
    const std::optional<core::RangeRef> values = core::parse_a1(split_sheet_prefix(s.values).rest);
    if (values) ranges.push_back(*values);
  }
  // The length of the first parsed series stands for all of them; it separates short data (up to
  // 12 points) from long data below.
  const std::uint64_t points = ranges.empty() ? 0 : chart_region_cells(ranges.front());
  bool any_number = false;
  bool all_non_negative = true;
  // The series' ranges tile one block (one per row or column, side by side): walked as that block,
  // row by row, a sheet of many series is read in one pass.
  if (ranges.size() > 1) {
    core::RangeRef box = ranges.front();
    std::uint64_t cells = 0;
    for (const core::RangeRef& x : ranges) {
      box.start.row = std::min(box.start.row, x.start.row);
      box.start.col = std::min(box.start.col, x.start.col);
      box.end.row = std::max(box.end.row, x.end.row);
      box.end.col = std::max(box.end.col, x.end.col);
      cells += chart_region_cells(x);
    }
    // Equal cell counts mean the ranges fill their rectangle, provided they do not overlap. B2:B5
    // and C2:C5 have 4 + 4 = 8 cells, as has B2:C5, and are merged; B2:B5 and D2:D5 have 8 against
    // 12 and stay apart, so column C is not read.
    if (cells == chart_region_cells(box)) ranges.assign(1, box);
  }
  NumbersInRanges numbers(sheet, ranges);
  while (const std::optional<double> x = numbers.next()) {
    any_number = true;
    // The first negative number settles both questions, so the rest need not be read. The flag for
    // having found a number is set before this exit.
    if (*x < 0) {
      all_non_negative = false;
      break;
    }
  }
  if (!any_number) return core::Err{EngineError::message(std::string(CHART_NO_DATA_TEXT))};
  std::vector<ChartRecommendation> out;
  // Two columns without categories look like x and y pairs, so scatter leads. This test must come
  // before the general ones, which would otherwise take every pair of series.
  if (!by_rows && series.size() == 2 && !series.front().categories) {
    recommend(out, "scatter", "", "Scatter");
    recommend(out, "line", "markers", "Line with Markers");
    recommend(out, "column", "", "Clustered Column");
  } else if (series.size() == 1 && points <= 12) {
    recommend(out, "column", "", "Clustered Column");
    recommend(out, "bar", "", "Clustered Bar");
    // Pie and doughnut show parts of a whole: one point would fill the circle and a negative value
    // has no slice.
    if (points > 1 && all_non_negative) {
      recommend(out, "pie", "", "Pie");
      recommend(out, "doughnut", "", "Doughnut");
    }
    recommend(out, "line", "markers", "Line with Markers");
  } else if (series.size() == 1) {
    // From 13 points on, the line comes first and without markers, and the circular charts are no
    // longer offered.
    recommend(out, "line", "", "Line");
    recommend(out, "column", "", "Clustered Column");
    recommend(out, "area", "", "Area");
  } else if (points <= 12) {
    recommend(out, "column", "", "Clustered Column");
    recommend(out, "bar", "", "Clustered Bar");
    // Stacking needs more than one series, so it is offered only in this branch and the next.
    recommend(out, "column", "stacked", "Stacked Column");
    recommend(out, "line", "markers", "Line with Markers");
    recommend(out, "bar", "stacked", "Stacked Bar");
  } else {
    recommend(out, "line", "", "Line");
    recommend(out, "column", "", "Clustered Column");
    recommend(out, "area", "", "Area");
    recommend(out, "column", "stacked", "Stacked Column");
  }
  return out;
}

// Resolves the region, the type and the sheet in turn, then fills a chart from them. The first
// failure is returned and the result is only handed back, so the caller has to store it.
core::Result<NewChart, EngineError> create_chart(const Engine& engine, const Json& params) {
  auto region = chart_region(engine, params);
  if (!region.ok()) return core::Err{region.error()};
  const core::RangeRef r = region->region;
  std::string type(get_str_param(params, "type").value_or("column"));
  std::string subtype(get_str_param(params, "subtype").value_or(""));
  // "auto" replaces both type and subtype with the top recommendation, ignoring a subtype that was
  // given. front() is valid because a successful ranking holds at least three entries.
  if (type == "auto") {
    auto ranked = chart_recommendations(engine, params);
    if (!ranked.ok()) return core::Err{ranked.error()};
    type = std::move(ranked->front().type);
    subtype = std::move(ranked->front().subtype);
  } else if (auto unknown = unknown_chart_type(type)) {
    return core::Err{std::move(*unknown)};
  }
  auto sheet_index = chart_sheet(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  const model::Sheet& sheet = *wb.sheets[*sheet_index];
  const bool by_rows = region->lined ? region->lined->stacked : reads_by_rows(r);
  NewChart out;
  out.sheet = *sheet_index;
  model::Chart& chart = out.chart;
  chart.kind = chart_kind_from_names(type, subtype);
  chart.series = region->lined ? series_from_areas(wb, sheet, *region->lined) : series_from_range(sheet, r, by_rows);
  if (chart.series.empty()) return core::Err{EngineError::message(std::string(CHART_NO_DATA_TEXT))};
  // Needs the kind and the series set above, and must precede the title: a scatter chart of two
  // series may be down to one here and then takes its title from that series' name instead of the
  // general one.
  use_first_series_as_x(chart.kind, chart.series);
  chart.id = model::next_object_id(wb);
  auto at = resolve_cell_arg(engine, params, "at", *sheet_index);
  if (!at.ok()) return core::Err{at.error()};
  // Leaves one free column beside the block: data ending in column C (index 2) puts the chart at
  // index 4, column E. The sum is made in 64 bits and capped at the last column, so a block at the
  // sheet's edge cannot push the chart off it.
  const std::uint32_t default_col = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(r.end.col) + 2, core::MAX_COL));
  chart.anchor.cell = at->value_or(core::CellRef{r.start.row, default_col});
  // Comes after the anchor cell is set, as the name formula is evaluated at that cell.
  chart.title = default_chart_title(find_param(params, "title"), chart.series, wb, *sheet_index, chart.anchor.cell);
  set_new_chart_defaults(chart, params, MIN_CHART_SIZE);
  // Done once cell, size and mode are all set, so the adjustment sees the complete anchor.
  chart.anchor = model::clamp_anchor(chart.anchor);
  // Several areas are kept as the list of them that Select Data shows.
  chart.source = region->lined ? areas_source_text(sheet.name, *region->lined)
                               : formula::quote_sheet_name(sheet.name) + "!" + core::range_ref_to_a1(r);
  chart.by_rows = by_rows;
  return out;
}

void set_new_chart_defaults(model::Chart& chart, const Json& params, float smallest) {
  const auto size = [&](std::string_view key, float fallback) {
    // The fallback passes through the same limits as a given size, so a `smallest` above it would
    // win.
    const double given = get_number_param(params, key).value_or(fallback);
    if (std::isnan(given)) return smallest;
    return float(std::clamp(given, double(smallest), double(MAX_CHART_SIZE)));
  };
  chart.anchor.width = size("width", DEFAULT_CHART_WIDTH);
  chart.anchor.height = size("height", DEFAULT_CHART_HEIGHT);
  chart.anchor.mode = parse_anchor_mode_param(params).value_or(model::AnchorMode::MoveAndSize);
  // Must be read after chart.kind is set; on a chart whose kind is still the default, legend and
  // gridlines would follow the wrong kind.
  const bool round = chart.kind == ChartKind::Pie || chart.kind == ChartKind::Doughnut;
  chart.legend = round ? model::LegendPosition::Right : model::LegendPosition::Bottom;
  chart.data_labels = false;
  // These kinds have no value axis for gridlines to mark.
  chart.gridlines = !(round || chart.kind == ChartKind::Funnel || chart.kind == ChartKind::Treemap ||
                      chart.kind == ChartKind::Sunburst);
  chart.style = 1;
}

// Works from the series back to one rectangle around all their references. Values in B2:B5, a name
// in B1 and categories in A2:A5 give A1:B5. Cells between the series are taken in as well, so
// columns A and C yield A to C.
std::optional<std::pair<std::string, bool>> chart_source_of_series(const std::vector<model::Series>& series) {
  std::optional<std::string> sheet_name;
  std::optional<core::RangeRef> bounds;
  // Reads one reference and, on success, also widens `bounds` and fixes the sheet name for the
  // references that follow. The calls below therefore matter even where the returned rectangle is
  // only tested.
  auto take = [&](const std::string& text) -> std::optional<core::RangeRef> {
    auto parsed = formula::parse_formula(text);
    if (!parsed.ok() || !*parsed) return std::nullopt;
    const auto* ref = (*parsed)->as<formula::Expr::Ref>();
    if (ref == nullptr || ref->ref.sheet.kind != formula::RefSheet::Kind::One) return std::nullopt;
    // The comparison ignores ASCII case, and the first spelling met is the one kept for the
    // result.
    if (sheet_name && !core::equals_ascii_nocase(*sheet_name, ref->ref.sheet.first)) return std::nullopt;
    if (!sheet_name) sheet_name = ref->ref.sheet.first;
    const formula::RefArea& a = ref->ref.area;
    core::RangeRef rect;
    switch (a.kind) {
      case formula::RefArea::Kind::Cell:
        rect = core::RangeRef::single({a.cell.row, a.cell.col});
        break;
      case formula::RefArea::Kind::Range:
        // A reference may name its corners in any order, as in B5:A1, so they are sorted into top
        // left and bottom right.
        rect = core::RangeRef{{std::min(a.cell.row, a.cell2.row), std::min(a.cell.col, a.cell2.col)},
                              {std::max(a.cell.row, a.cell2.row), std::max(a.cell.col, a.cell2.col)}};
        break;
      case formula::RefArea::Kind::Rows:
        // Whole rows span every column, and whole columns below span every row, so one such
        // reference stretches the result across the sheet.
        rect = core::RangeRef{{std::min(a.first, a.last), 0}, {std::max(a.first, a.last), core::MAX_COL}};
        break;
      case formula::RefArea::Kind::Cols:
        rect = core::RangeRef{{0, std::min(a.first, a.last)}, {core::MAX_ROW, std::max(a.first, a.last)}};
        break;
    }
    if (!bounds) {
      bounds = rect;
    } else {
      bounds->start.row = std::min(bounds->start.row, rect.start.row);
      bounds->start.col = std::min(bounds->start.col, rect.start.col);
      bounds->end.row = std::max(bounds->end.row, rect.end.row);
      bounds->end.col = std::max(bounds->end.col, rect.end.col);
    }
    return rect;
  };
  bool all_by_row = !series.empty();
  for (const model::Series& s : series) {
    const std::optional<core::RangeRef> values = take(s.values);
    if (!values) return std::nullopt;
    // By rows holds only if each series is one row high and more than one column wide. B2:E2
    // passes; the single cell B2 does not show a direction and makes the answer by columns.
    if (values->start.row != values->end.row || values->end.col == values->start.col) all_by_row = false;
    if (s.categories && !take(*s.categories)) return std::nullopt;
    if (s.name && !take(*s.name)) return std::nullopt;
  }
  // Reached with nothing set when the series list is empty.
  if (!bounds || !sheet_name) return std::nullopt;
  return std::pair<std::string, bool>(formula::quote_sheet_name(*sheet_name) + "!" + core::range_ref_to_a1(*bounds),
                                      all_by_row);
}

}  // namespace quorvel::engine::insert
