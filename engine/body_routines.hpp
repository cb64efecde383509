#pragma once
// Small routines that the bodies of many commands share: walks over stored cells, formula cells,
// find matches, numbers and uncovered cells; tests of areas; cells turned into texts or JSON values;
// texts cut into fields, words or formula literals; and the JSON listings, sort keys, colour stops,
// fitted values, constraint rows, chart series, pivot labels and field names that command bodies
// build.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/drawing.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// ---- Sheets, cells and texts ----

// The id and anchor of each chart ("chart"), picture ("image") or shape (any other kind), in order.
std::vector<std::pair<std::uint32_t, model::Anchor>> list_objects_of_kind(const model::Sheet& sheet,
                                                                          std::string_view kind);

// The words of a text, one at a time: maximal runs of apostrophes and letters or digits of any script.
class WordWalker {
 public:
  explicit WordWalker(std::string_view text) : text_(text) {}
  std::optional<std::string_view> next_word();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// One lower-cased text per cell of the row from `first` to `last`: the formula ("=" and its text)
// when the sheet shows formulas, else the display text. The trimmed form drops white space first.
std::vector<std::string> row_texts_lower(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                         std::uint32_t first, std::uint32_t last);
std::vector<std::string> row_texts_trimmed_lower(const model::Workbook& workbook, const model::Sheet& sheet,
                                                 std::uint32_t row, std::uint32_t first, std::uint32_t last);
// The text of the value shown at each cell (an error's literal; none when a value has no text).
std::vector<std::optional<std::string>> row_header_texts(const model::Sheet& sheet, std::uint32_t row,
                                                         std::uint32_t first, std::uint32_t last);

// A value as a JSON scalar: null for Empty, a number (null when not finite), a string, a boolean, an
// error's literal, an array's first element.
Json cell_value_to_json_scalar(const core::Value& value);
std::vector<Json> scenario_cell_values(const model::Sheet& sheet, const std::vector<core::CellRef>& cells);
// The value shown at the cell as `range.setValues` takes it.
Json cell_value_for_set_values(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

// "=NAME(B2:B10)" for each column, over the rows from the smaller to the larger of the two.
std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> autosum_formulas(
    std::string_view function_name, std::uint32_t target_row, std::uint32_t row_a, std::uint32_t row_b,
    std::uint32_t first_col, std::uint32_t last_col);

// One trimmed field per pair of adjacent break positions (character positions in the line).
std::vector<std::string> slice_fixed_width_fields(const std::vector<char32_t>& line,
                                                  const std::vector<std::size_t>& breaks);
// The text in chunks of at most `chunk` characters, each a formula string literal.
std::vector<std::string> quoted_text_chunks(const std::vector<char32_t>& text, std::size_t chunk);

struct FormulaCellRef {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::SharedFormula formula;
};
// The formula cells of a store in storage order, one at a time.
class FormulaCellWalker {
 public:
  explicit FormulaCellWalker(const model::CellStore& store);
  std::optional<FormulaCellRef> next_formula_cell();

 private:
  model::CellRangeIterator it_;
};

// The first stored cell of the area other than the anchor, in row order.
std::optional<core::CellRef> first_other_cell_in_area(const model::Sheet& sheet, const core::RangeRef& area,
                                                      core::CellRef anchor);
// Some multi-cell array formula of the sheet meets the range.
bool range_cuts_array(const model::Sheet& sheet, const core::RangeRef& range);

// The cells of the area outside every range, row by row.
class CellsOutsideRanges {
 public:
  CellsOutsideRanges(const core::RangeRef& area, std::vector<core::RangeRef> ranges);
  std::optional<core::CellRef> next();

 private:
  core::RangeRef area_;
  std::vector<core::RangeRef> ranges_;
  std::uint64_t row_, col_;
};

// The numbers shown in the ranges, range by range, each row by row.
class NumbersInRanges {
 public:
  NumbersInRanges(const model::Sheet& sheet, std::vector<core::RangeRef> ranges);
  std::optional<double> next();

 private:
  std::optional<double> numbers_in_cells();       // the rest of the current row
  std::optional<double> numbers_in_range_step();  // the remaining rows of the current range
  const model::Sheet& sheet_;
  std::vector<core::RangeRef> ranges_;
  std::size_t range_ = 0;
  std::uint64_t row_ = 0, col_ = 0;
  bool started_ = false;
};

// A floating object: its anchor cell, the offsets inside it and its size, in points.
struct FloatingPlacement {
  core::CellRef cell;
  float dx = 0, dy = 0, width = 0, height = 0;
};
struct FarCorner {
  core::CellRef cell;
  float dx = 0, dy = 0;
};
std::vector<FarCorner> reanchor_objects(const model::Sheet& sheet, const std::vector<FloatingPlacement>& objects);

// ---- Listings, keys and analysis ----

// One object per edit range: {password, range, title, unlocked}.
Json edit_ranges_to_json(const model::Sheet& sheet, const std::vector<model::EditRange>& ranges,
                         const OpenWorkbook& book);
// One {ranges, rule} per conditional-format entry, in list order: the A1 texts of its ranges and the
// rule's value form.
Json cf_entries_to_json(const std::vector<model::CondFormat>& entries);
// One {id, label} per analysis tool, in their order.
Json analysis_tools_to_json();

struct SortLevel {
  std::uint32_t line = 0;  // the key column (sorting rows) or row (sorting columns)
  std::string sort_on;     // "cellColor", "fontColor", anything else sorts on values
};
struct SortKey {
  core::Value value;
  std::int64_t color = 0;  // 0xRRGGBB, -1 for an automatic colour, 0 when sorting on values
};
// One key list per line of the span [begin, end) of the range.
std::vector<std::vector<SortKey>> collect_sort_keys(const model::Workbook& workbook, const model::Sheet& sheet,
                                                    const core::RangeRef& range, bool top_to_bottom,
                                                    const std::vector<SortLevel>& levels, std::uint32_t begin,
                                                    std::uint32_t end);

// One (value, colour) per threshold of a colour scale over the rule's ranges.
std::vector<std::pair<double, model::RgbTriple>> color_scale_stops(const model::Workbook& workbook,
                                                                   std::size_t sheet_index,
                                                                   const std::vector<core::RangeRef>& ranges,
                                                                   const std::vector<model::CfStop>& stops);

// Fitted values of the observations [begin, end): data held by rows, or by columns with an intercept.
std::vector<double> column_dot_products(const std::vector<std::vector<double>>& rows,
                                        const std::vector<double>& coefficients, std::size_t n, std::size_t begin,
                                        std::size_t end);
std::vector<double> weighted_column_sums(const std::vector<std::vector<double>>& columns,
                                         const std::vector<double>& coefficients, double intercept, std::size_t n,
                                         std::size_t begin, std::size_t end);

struct ConstraintRow {
  std::vector<double> coefficients;
  std::string relation;
  double constant = 0;
};
std::vector<ConstraintRow> negated_constraint_rows(const std::vector<ConstraintRow>& first,
                                                   const std::vector<ConstraintRow>& second, std::size_t begin,
                                                   std::size_t end);

// One series per column [first_col, last_col) of a forecast sheet.
std::vector<model::Series> forecast_chart_series(std::string_view sheet_name, std::uint32_t last_row,
                                                 std::uint32_t first_col, std::uint32_t last_col,
                                                 model::ChartKind chart_kind);

struct PivotReportRow {
  bool has_key = true;
  bool unlabelled = false;
  std::vector<std::uint32_t> items;        // one item index per row field the row shows
  std::optional<std::size_t> value_field;  // the value field the row shows
};
// (position, label) per labelled row; `row_fields` holds each field's item names.
std::vector<std::pair<std::size_t, std::string>> pivot_row_label(
    const std::vector<PivotReportRow>& rows, const std::vector<std::vector<std::string>>& row_fields,
    const std::vector<std::string>& value_fields, std::size_t offset);

std::optional<std::string> resolve_field_name(std::string_view typed, const std::vector<std::string>& first,
                                              const std::vector<std::string>& second);

// ---- Chart recommendations ----

struct ChartRecommendation {
  std::string type;
  std::string subtype;
  std::string label;
};
Json chart_recommendations_to_json(std::vector<ChartRecommendation>&& recommendations);

}  // namespace quorvel::engine
