#pragma once
// What the window reads of a workbook between commands, beside its cells and records: the items of a
// list rule and of a filter drop-down, whether a cell breaks its validation rule, the values a slicer lists, the look of a built-in cell style,
// a sheet's conditional-format rules and saved Solver model, the chart a selection would make, and the
// list a sort of the selection meets.
// Nothing here changes a workbook; each answer is the one the commands themselves work from, so the
// window includes no command family's insides for it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "engine/json.hpp"
#include "model/chart.hpp"
#include "model/style.hpp"

namespace quorvel::model {
struct Workbook;
struct Validation;
}  // namespace quorvel::model

namespace quorvel::engine {

struct Engine;

// The items of a list rule, in order, duplicates kept: a literal comma list, or the values of a
// reference or name evaluated at the rule's anchor (every cell of the rule sees the same list).
std::vector<std::string> list_rule_items(const model::Workbook& workbook, std::size_t sheet,
                                         const model::Validation& rule);

// Whether the cell's content breaks the first validation rule covering it, tested as
// `data.circleInvalid` tests it (a formula cell by the value it shows; an empty cell never does).
bool cell_breaks_validation(const model::Workbook& workbook, std::size_t sheet, std::uint32_t row, std::uint32_t col);

// One item of a filter drop-down: a value as the column shows it ("(Blanks)" for empty cells) and
// whether the column's criterion lets it through.
struct FilterItem {
  std::string text;
  bool ticked = true;
  friend bool operator==(const FilterItem&, const FilterItem&) = default;
};
inline constexpr std::uint32_t FILTER_VALUES_ROW_LIMIT = 1'000'000;
// The distinct values of the autofilter's data rows in the column (at most a million rows read):
// numbers, then texts, booleans, errors, and empty cells last; empty when the sheet has no autofilter.
std::vector<FilterItem> autofilter_column_values(const model::Workbook& workbook, std::size_t sheet_index,
                                                 std::uint32_t column);

// The values a slicer on the table column lists: the distinct display texts of its data rows, in order
// of first appearance (texts that differ only in ASCII letter case count as one). Empty when the
// table or the column is missing.
std::vector<std::string> slicer_values(const model::Workbook& workbook, std::size_t sheet_index,
                                       std::string_view table, std::string_view column);

// The look of a built-in cell style ("Good", "Heading 1", "20% - Accent1", ...; exact names) under the
// workbook's theme, as Cell Styles lays it on; none for any other name.
std::optional<model::Style> cell_style_preset(std::string_view name, const model::Theme& theme);

// The sheet's conditional-format rules as Manage Rules lists them: one {ranges, rule} per entry, in
// list order; an empty array for a sheet that does not exist.
Json conditional_format_listing(const model::Workbook& workbook, std::size_t sheet);

// The parameters of the Solver model saved with the sheet, as `data.solver` takes them; none when the
// sheet has no saved objective.
std::optional<Json> saved_solver_parameters(const model::Workbook& workbook, std::size_t sheet);

// The chart `insert.chart` would make with the parameters, not stored: its sheet and record; none when
// it cannot be made (no data selected, a type it does not know).
struct ChartDraft {
  std::size_t sheet = 0;
  model::Chart chart;
};
std::optional<ChartDraft> chart_draft(const Engine& engine, const Json& params);

// How a sort the window starts meets the list around the selection. `asks`: the selection is part of a
// list, so the window asks whether to expand it (the current region around the selection's first cell
// holds a cell beside it in the selection's rows) and is neither one cell, the whole region, nor
// within a table's columns; `region` is that list.
struct SortExtent {
  bool asks = false;
  core::RangeRef region;
};
SortExtent sort_extent(const model::Workbook& workbook, std::size_t sheet, const core::RangeRef& selection);
// Whether the first row of `range` reads as a header row: a table's own flag, else a text over a number
// (a date included) in some column.
bool sort_range_has_header(const model::Workbook& workbook, std::size_t sheet, const core::RangeRef& range);

}  // namespace quorvel::engine
