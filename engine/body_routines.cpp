/*
 * Holds the loops behind larger commands: reading rows as text, keys or JSON, building formulas,
 * labels and chart series, and summing numbers. The functions read the workbook through const
 * references and return new values, so nothing here changes a sheet. The walker classes keep their
 * place between calls and give one item at a time until they return nullopt. Functions with begin
 * and end work on a half-open slice, so the results of neighbouring slices join without a gap or
 * an overlap. Inclusive column ranges are mostly counted in 64 bits, so that the counter can pass
 * the last 32-bit value.
 */
#include "engine/body_routines.hpp"

#include <algorithm>
#include <cmath>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "engine/conditional_format_eval.hpp"
#include "engine/display_text.hpp"
#include "engine/text_case.hpp"
#include "model/cf_value.hpp"
#include "model/formula.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

// Corners are inclusive, so sharing one line is enough: rows 1 to 3 meet rows 3 to 5 but not rows
// 4 to 5.
bool meets(const core::RangeRef& a, const core::RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

// Takes 64-bit positions because CellsOutsideRanges passes its counters without narrowing them.
bool contains(const core::RangeRef& r, std::uint64_t row, std::uint64_t col) {
  return row >= r.start.row && row <= r.end.row && col >= r.start.col && col <= r.end.col;
}

// Leaves out the character at end. The caller must keep end within the vector, since no bound is
// checked here.
std::string utf8_of(const std::vector<char32_t>& chars, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) core::append_utf8(out, chars[i]);
  return out;
}

// Turns a colour into one number that can be compared. -1 marks a colour that does not resolve,
// the same value collect_sort_keys gives a cell without a fill.
std::int64_t colour_key(const model::Color& color, const model::Theme& theme) {
  const auto rgb = model::resolve_color(color, theme);
  return rgb ? static_cast<std::int64_t>(model::rgb_value(*rgb)) : -1;
}

}  // namespace

std::vector<std::pair<std::uint32_t, model::Anchor>> list_objects_of_kind(const model::Sheet& sheet,
                                                                          std::string_view kind) {
  std::vector<std::pair<std::uint32_t, model::Anchor>> out;
  if (kind == "chart") {
    for (const model::Chart& c : sheet.charts) out.emplace_back(c.id, c.anchor);
  } else if (kind == "image") {
    for (const model::Image& i : sheet.images) out.emplace_back(i.id, i.anchor);
  } else {
    // Any kind other than chart and image ends up here, an unknown word included.
    for (const model::Shape& s : sheet.shapes) out.emplace_back(s.id, s.anchor);
  }
  return out;
}

// Goes on from pos_ and returns the next run of letters, digits and apostrophes: "don't stop"
// gives "don't", then "stop", then nullopt.
std::optional<std::string_view> WordWalker::next_word() {
  while (pos_ < text_.size()) {
    std::size_t start = pos_;
    std::size_t end = pos_;
    bool in_word = false;
    while (pos_ < text_.size()) {
      std::size_t at = pos_;
      const char32_t c = core::decode_utf8(text_, pos_);
      // An apostrophe counts wherever it stands, so quotes around a word stay part of it and an
      // apostrophe alone is a word.
      if (c == U'\'' || is_alphanumeric(c)) {
        if (!in_word) start = at;
        in_word = true;
        // pos_ is already behind c, so end follows the last word character. The separator that
        // ends the word moves only pos_: after "ab cd" gives "ab", end is 2 and pos_ is 3.
        end = pos_;
      } else if (in_word) {
        break;
      }
    }
    // Without a word the inner loop has used up the text, so the outer loop ends as well.
    if (in_word) return text_.substr(start, end - start);
  }
  return std::nullopt;
}

// Gives one text per column from first to last, both included. In the formula view a cell's own
// formula, with an equals sign in front, takes the place of its value; a cell in a spill range
// keeps its value, and so does a cell without a formula.
std::vector<std::string> row_texts_lower(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                         std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> out;
  for (std::uint64_t col = first; col <= last; ++col) {
    const auto c = static_cast<std::uint32_t>(col);
    const model::Cell* cell = model::get_cell(sheet.cells, row, c);
    std::string text = sheet.show_formulas && cell != nullptr && cell->formula && !in_spill_range(sheet, row, c)
                           ? "=" + cell->formula->text
                           : cell_display_text(workbook, sheet, row, c);
    out.push_back(lower_case(text));
  }
  return out;
}

// Works as row_texts_lower does, but trims each text first, so a padded " Total " and "total" come
// out the same. A change to how formulas are shown belongs in both.
std::vector<std::string> row_texts_trimmed_lower(const model::Workbook& workbook, const model::Sheet& sheet,
                                                 std::uint32_t row, std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> out;
  for (std::uint64_t col = first; col <= last; ++col) {
    const auto c = static_cast<std::uint32_t>(col);
    const model::Cell* cell = model::get_cell(sheet.cells, row, c);
    std::string text = sheet.show_formulas && cell != nullptr && cell->formula && !in_spill_range(sheet, row, c)
                           ? "=" + cell->formula->text
                           : cell_display_text(workbook, sheet, row, c);
    out.push_back(lower_case(core::trim_white_space(text)));
  }
  return out;
}

// Reads the values themselves, so number formats play no part in the result. An error gives its
// literal, such as #DIV/0!, and nullopt marks a value that has no text form, which keeps the
// positions in step with the columns.
std::vector<std::optional<std::string>> row_header_texts(const model::Sheet& sheet, std::uint32_t row,
                                                         std::uint32_t first, std::uint32_t last) {
  std::vector<std::optional<std::string>> out;
  for (std::uint64_t col = first; col <= last; ++col) {
    const core::Value v = model::value_at(sheet, row, static_cast<std::uint32_t>(col));
    if (v.is_error()) {
      out.emplace_back(std::string(core::error_literal(v.as_error())));
      continue;
    }
    auto text = core::value_to_text(v);
    out.push_back(text.ok() ? std::optional<std::string>(std::move(text.value())) : std::nullopt);
  }
  return out;
}

// An array stands for its first element, found by calling this function again, and an empty array
// gives null.
Json cell_value_to_json_scalar(const core::Value& value) {
  switch (value.type()) {
    case core::ValueType::Empty:
      return Json(nullptr);
    case core::ValueType::Number:
      // JSON has no NaN or infinity, so both become null like an empty cell.
      return std::isfinite(value.as_number()) ? Json(value.as_number()) : Json(nullptr);
    case core::ValueType::Text:
      return Json(value.as_text());
    case core::ValueType::Bool:
      return Json(value.as_bool());
    case core::ValueType::Error:
      return Json(std::string(core::error_literal(value.as_error())));
    case core::ValueType::Array: {
      const core::Array& a = value.as_array();
      return a.data.empty() ? Json(nullptr) : cell_value_to_json_scalar(a.data.front());
    }
  }
  return Json(nullptr);
}

// Keeps the order of the cells and gives one value for each, so results can be matched to cells by
// position.
std::vector<Json> scenario_cell_values(const model::Sheet& sheet, const std::vector<core::CellRef>& cells) {
  std::vector<Json> out;
  for (const core::CellRef& c : cells) out.push_back(cell_value_to_json_scalar(model::value_at(sheet, c.row, c.col)));
  return out;
}

// If an array has no text form, the result is an empty string and not null. An array that begins
// with 5 gives the string "5", where the scalar form would give a number.
Json cell_value_for_set_values(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::Value v = model::value_at(sheet, row, col);
  // Unlike the plain scalar form, an array gives the text of its first element.
  if (v.type() == core::ValueType::Array) return Json(core::value_to_text(v).value_or(""));
  return cell_value_to_json_scalar(v);
}

// Writes one formula per column, all of them on target_row. The two row bounds may come in either
// order: SUM with rows 4 and 2 in column 1 gives =SUM(B3:B5), since rows and columns count from 0.
std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> autosum_formulas(
    std::string_view function_name, std::uint32_t target_row, std::uint32_t row_a, std::uint32_t row_b,
    std::uint32_t first_col, std::uint32_t last_col) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> out;
  for (std::uint64_t col = first_col; col <= last_col; ++col) {
    const auto c = static_cast<std::uint32_t>(col);
    const core::RangeRef r{core::CellRef{std::min(row_a, row_b), c}, core::CellRef{std::max(row_a, row_b), c}};
    out.emplace_back(target_row, c, "=" + std::string(function_name) + "(" + core::range_ref_to_a1(r) + ")");
  }
  return out;
}

// Each pair of neighbouring breaks bounds one field, so three breaks give two fields and fewer
// than two give none. With breaks 0, 3 and 8 a line of five characters yields characters 0 to 2
// and 3 to 4, each trimmed.
std::vector<std::string> slice_fixed_width_fields(const std::vector<char32_t>& line,
                                                  const std::vector<std::size_t>& breaks) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    // A break past the end of a shorter line cuts the field at the line's end; a field that starts
    // beyond it is empty.
    const std::size_t start = breaks[i], end = breaks[i + 1];
    // A pair of breaks in the wrong order gives an empty field too, so that the number of fields
    // depends on the breaks alone.
    if (start <= end && start <= line.size()) {
      out.emplace_back(core::trim_white_space(utf8_of(line, start, std::min(end, line.size()))));
    } else {
      out.emplace_back();
    }
  }
  return out;
}

// Cuts the text into pieces of at most chunk characters and puts each in quotes, doubling the
// quotes inside. The limit counts characters before doubling: a"b with a chunk of 2 gives the
// pieces "a""" and "b".
std::vector<std::string> quoted_text_chunks(const std::vector<char32_t>& text, std::size_t chunk) {
  std::vector<std::string> out;
  // A step of zero would never move start forward.
  if (chunk == 0) return out;
  for (std::size_t start = 0; start < text.size(); start += chunk) {
    std::string literal = "\"";
    for (std::size_t i = start; i < std::min(text.size(), start + chunk); ++i) {
      if (text[i] == U'"') literal += '"';
      core::append_utf8(literal, text[i]);
    }
    literal += '"';
    out.push_back(std::move(literal));
  }
  return out;
}

// The iterator reads from the store while walking, so the store must outlive the walker and must
// not change in between.
FormulaCellWalker::FormulaCellWalker(const model::CellStore& store) : it_(model::all_cells(store).begin()) {}

std::optional<FormulaCellRef> FormulaCellWalker::next_formula_cell() {
  // A default-constructed iterator marks the end of the walk.
  const model::CellRangeIterator end;
  while (it_ != end) {
    const model::CellEntry e = *it_;
    // Steps on before returning, so the next call begins behind this cell. The entry was copied
    // out first and is still at hand.
    ++it_;
    if (e.cell.formula) return FormulaCellRef{e.row, e.col, e.cell.formula};
  }
  return std::nullopt;
}

// Any stored cell except the anchor counts, whatever it holds, since neither its value nor its
// formula is looked at. Positions without a stored cell are passed over.
std::optional<core::CellRef> first_other_cell_in_area(const model::Sheet& sheet, const core::RangeRef& area,
                                                      core::CellRef anchor) {
  for (const model::CellEntry e : model::cells_in_range(sheet.cells, area)) {
    if (e.row != anchor.row || e.col != anchor.col) return core::CellRef{e.row, e.col};
  }
  return std::nullopt;
}

// Looks at the area of each array formula in the sheet and stops at the first one the range meets.
// The answer is also true when the range covers the whole array, so a caller that allows this has
// to tell the case apart.
bool range_cuts_array(const model::Sheet& sheet, const core::RangeRef& range) {
  for (const model::CellEntry e : model::all_cells(sheet.cells)) {
    if (!e.cell.formula || !e.cell.formula->array) continue;
    const core::RangeRef& a = *e.cell.formula->array;
    // An array of one cell cannot be split and is passed over.
    if ((a.start.row != a.end.row || a.start.col != a.end.col) && meets(a, range)) return true;
  }
  return false;
}

// Starts at the top left cell; next goes along each row from left to right and then to the row
// below. In A1:B2 with A1:A2 covered it gives B1 and then B2.
CellsOutsideRanges::CellsOutsideRanges(const core::RangeRef& area, std::vector<core::RangeRef> ranges)
    : area_(area), ranges_(std::move(ranges)), row_(area.start.row), col_(area.start.col) {}

std::optional<core::CellRef> CellsOutsideRanges::next() {
  while (row_ <= area_.end.row) {
    const std::uint64_t row = row_, col = col_;
    // The place moves on before the cell is tested, so the next call starts at the following cell
    // whether or not this one is returned. Past the last column it wraps to the start of the next
    // row.
    if (++col_ > area_.end.col) {
      col_ = area_.start.col;
      ++row_;
    }
    const bool covered =
        std::any_of(ranges_.begin(), ranges_.end(), [&](const core::RangeRef& r) { return contains(r, row, col); });
    if (!covered) return core::CellRef{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)};
  }
  return std::nullopt;
}

// The three methods form one nested loop that can pause at any number: next chooses the range,
// numbers_in_range_step the row and numbers_in_cells the column. They share range_, row_ and col_,
// which keep the place between calls.
NumbersInRanges::NumbersInRanges(const model::Sheet& sheet, std::vector<core::RangeRef> ranges)
    : sheet_(sheet), ranges_(std::move(ranges)) {}

std::optional<double> NumbersInRanges::numbers_in_cells() {
  const core::RangeRef& r = ranges_[range_];
  while (col_ <= r.end.col) {
    const core::Value* v =
        model::cell_or_spill_value(sheet_, static_cast<std::uint32_t>(row_), static_cast<std::uint32_t>(col_));
    // Has to come before the return, or the next call would give the same number again.
    ++col_;
    // Empty cells, text, booleans and errors are passed over.
    if (v != nullptr && v->is_number()) return v->as_number();
  }
  return std::nullopt;
}

std::optional<double> NumbersInRanges::numbers_in_range_step() {
  const core::RangeRef& r = ranges_[range_];
  while (row_ <= r.end.row) {
    // The row stays the same as long as it yields numbers; only a used-up row moves row_ on and
    // puts col_ back to the first column.
    if (auto x = numbers_in_cells()) return x;
    ++row_;
    col_ = r.start.col;
  }
  return std::nullopt;
}

// Ranges are read in the order given, and a cell that lies in two of them gives its number twice.
std::optional<double> NumbersInRanges::next() {
  while (range_ < ranges_.size()) {
    // Sets the place once per range. Without the flag, each call would go back to the first cell
    // of the range.
    if (!started_) {
      row_ = ranges_[range_].start.row;
      col_ = ranges_[range_].start.col;
      started_ = true;
    }
    if (auto x = numbers_in_range_step()) return x;
    ++range_;
    started_ = false;
  }
  return std::nullopt;
}

// Finds the cell under the bottom right corner of each object and the distance into it, by turning
// the anchor into a sheet position and that position back into a cell. With columns 64 wide, an
// object in column 1 with dx 10 and width 100 ends at 174, which is column 2 and 46 beyond its
// left edge.
std::vector<FarCorner> reanchor_objects(const model::Sheet& sheet, const std::vector<FloatingPlacement>& objects) {
  std::vector<FarCorner> out;
  for (const FloatingPlacement& o : objects) {
    // A negative width counts as zero, so the far corner cannot fall to the left of the near one;
    // the height below is treated alike.
    const double x = model::column_offset(sheet, o.cell.col) + o.dx + std::max(0.0f, o.width);
    const double y = model::row_offset(sheet, o.cell.row) + o.dy + std::max(0.0f, o.height);
    const std::uint32_t col =
        model::index_at_offset(x, sheet.default_col_width, sheet.cols.get(), model::COL_LINE_COUNT);
    const std::uint32_t row =
        model::index_at_offset(y, sheet.default_row_height, sheet.rows.get(), model::ROW_LINE_COUNT);
    out.push_back(FarCorner{core::CellRef{row, col}, static_cast<float>(x - model::column_offset(sheet, col)),
                            static_cast<float>(y - model::row_offset(sheet, row))});
  }
  return out;
}

// Joins the areas of each edit range with commas. The password itself is not written out, only
// whether there is one.
Json edit_ranges_to_json(const model::Sheet& sheet, const std::vector<model::EditRange>& ranges,
                         const OpenWorkbook& book) {
  Json out = Json::array();
  for (const model::EditRange& r : ranges) {
    std::string text;
    for (std::size_t i = 0; i < r.ranges.size(); ++i) {
      if (i > 0) text += ",";
      text += core::range_ref_to_a1(r.ranges[i]);
    }
    // A range without a password counts as unlocked. Otherwise the open workbook must list it, and
    // sheet name and title both have to match, since two sheets can use the same title.
    const bool unlocked = !r.password || std::find(book.unlocked_ranges.begin(), book.unlocked_ranges.end(),
                                                   UnlockedRange{sheet.name, r.title}) != book.unlocked_ranges.end();
    out.push_back(
        Json{{"password", r.password.has_value()}, {"range", text}, {"title", r.title}, {"unlocked", unlocked}});
  }
  return out;
}

// Keeps the entries in order and gives the ranges as a list of strings, where edit_ranges_to_json
// joins them into one text.
Json cf_entries_to_json(const std::vector<model::CondFormat>& entries) {
  Json out = Json::array();
  for (const model::CondFormat& entry : entries) {
    Json ranges = Json::array();
    for (const core::RangeRef& range : entry.ranges) ranges.push_back(core::range_ref_to_a1(range));
    out.push_back(Json{{"ranges", std::move(ranges)}, {"rule", model::cf_rule_to_value(entry.rule)}});
  }
  return out;
}

// The table repeats the ids, labels and order of ANALYSIS_TOOLS in engine/analysis_tools.hpp, so a
// change to one needs the same change in the other.
Json analysis_tools_to_json() {
  static constexpr std::pair<std::string_view, std::string_view> TOOLS[] = {
      {"anovaSingle", "Anova: Single Factor"},
      {"correlation", "Correlation"},
      {"covariance", "Covariance"},
      {"descriptive", "Descriptive Statistics"},
      {"exponentialSmoothing", "Exponential Smoothing"},
      {"fTest", "F-Test Two-Sample for Variances"},
      {"histogram", "Histogram"},
      {"movingAverage", "Moving Average"},
      {"rankPercentile", "Rank and Percentile"},
      {"regression", "Regression"},
      {"tTestPaired", "t-Test: Paired Two Sample for Means"},
      {"tTestEqual", "t-Test: Two-Sample Assuming Equal Variances"},
      {"tTestUnequal", "t-Test: Two-Sample Assuming Unequal Variances"},
  };
  Json out = Json::array();
  for (const auto& [id, label] : TOOLS) out.push_back(Json{{"id", id}, {"label", label}});
  return out;
}

// Gives one list of keys per line, with one key per level in the order of the levels. A line is a
// row when sorting from top to bottom and a column otherwise, and level.line then names the column
// or row that crosses it.
std::vector<std::vector<SortKey>> collect_sort_keys(const model::Workbook& workbook, const model::Sheet& sheet,
                                                    const core::RangeRef& range, bool top_to_bottom,
                                                    const std::vector<SortLevel>& levels, std::uint32_t begin,
                                                    std::uint32_t end) {
  (void)range;
  std::vector<std::vector<SortKey>> out;
  for (std::uint64_t line = begin; line < end; ++line) {
    std::vector<SortKey> keys;
    for (const SortLevel& level : levels) {
      const std::uint32_t row = top_to_bottom ? static_cast<std::uint32_t>(line) : level.line;
      const std::uint32_t col = top_to_bottom ? level.line : static_cast<std::uint32_t>(line);
      // The value is stored even for a level that sorts by colour. For a level that sorts by value
      // the colour stays 0 on each line and so makes no difference.
      SortKey key{model::value_at(sheet, row, col), 0};
      if (level.sort_on == "cellColor" || level.sort_on == "fontColor") {
        const model::Style& style = model::style_by_id(workbook.styles, model::effective_style_id(sheet, row, col));
        // A fill without a pattern paints nothing but may still carry a foreground colour, so the
        // pattern is tested before that colour is used.
        const bool no_fill = style.fill.pattern == model::PatternType::None;
        key.color = level.sort_on == "fontColor" ? colour_key(style.font.color, workbook.theme)
                    : no_fill                    ? -1
                                                 : colour_key(style.fill.fg, workbook.theme);
      }
      keys.push_back(std::move(key));
    }
    out.push_back(std::move(keys));
  }
  return out;
}

// The statistics are taken over all the ranges together, so the stops relate to the rule's whole
// area and not to one part of it. A sheet index out of range gives no stops.
std::vector<std::pair<double, model::RgbTriple>> color_scale_stops(const model::Workbook& workbook,
                                                                   std::size_t sheet_index,
                                                                   const std::vector<core::RangeRef>& ranges,
                                                                   const std::vector<model::CfStop>& stops) {
  if (sheet_index >= workbook.sheets.size()) return {};
  const CfRuleStats stats = compute_rule_stats(*workbook.sheets[sheet_index], ranges);
  // The top left cell of the first range goes along as the position the stops are worked out for;
  // with no range a default CellRef takes its place.
  const core::CellRef at = ranges.empty() ? core::CellRef{} : ranges.front().start;
  return color_scale_stop_points(stops, workbook, sheet_index, at.row, at.col, stats.numbers);
}

// Multiplies the first n entries of each row by the coefficients and adds them up: a row of 1 and
// 2 with coefficients 3 and 4 gives 11. Missing entries, coefficients and whole rows count as 0,
// so the result has one number for each index from begin to end.
std::vector<double> column_dot_products(const std::vector<std::vector<double>>& rows,
                                        const std::vector<double>& coefficients, std::size_t n, std::size_t begin,
                                        std::size_t end) {
  std::vector<double> out;
  for (std::size_t i = begin; i < end; ++i) {
    double sum = 0;
    if (i < rows.size()) {
      for (std::size_t k = 0; k < n; ++k) {
        const double x = k < rows[i].size() ? rows[i][k] : 0;
        const double b = k < coefficients.size() ? coefficients[k] : 0;
        sum += x * b;
      }
    }
    out.push_back(sum);
  }
  return out;
}

// Here the data lies in columns, so the value for line i is columns[k][i], the reverse of
// column_dot_products. Each sum starts at the intercept: with 1, column values 2 and 3 and
// coefficients 4 and 5 the result is 1 + 8 + 15 = 24. Missing numbers count as 0.
std::vector<double> weighted_column_sums(const std::vector<std::vector<double>>& columns,
                                         const std::vector<double>& coefficients, double intercept, std::size_t n,
                                         std::size_t begin, std::size_t end) {
  std::vector<double> out;
  for (std::size_t i = begin; i < end; ++i) {
    double sum = intercept;
    for (std::size_t k = 0; k < n; ++k) {
      const double b = k < coefficients.size() ? coefficients[k] : 0;
      const double x = k < columns.size() && i < columns[k].size() ? columns[k][i] : 0;
      sum += b * x;
    }
    out.push_back(sum);
  }
  return out;
}

// Pairs the two lists by index: coefficients and constant come from first, the relation from
// second, and only the constant changes sign. It stops at the end of the shorter list, so the
// result can be shorter than the slice asked for.
std::vector<ConstraintRow> negated_constraint_rows(const std::vector<ConstraintRow>& first,
                                                   const std::vector<ConstraintRow>& second, std::size_t begin,
                                                   std::size_t end) {
  std::vector<ConstraintRow> out;
  for (std::size_t i = begin; i < end && i < first.size() && i < second.size(); ++i) {
    out.push_back(ConstraintRow{first[i].coefficients, second[i].relation, -first[i].constant});
  }
  return out;
}

// Builds one series for each column from first_col up to but not including last_col, with its name
// in row 1 and its categories in column A. Columns count from 0 but last_row is written as it
// stands: column 1 with last_row 10 gives the values $B$2:$B$10. The sheet name also goes in as
// given, so quotes it needs must already be there.
std::vector<model::Series> forecast_chart_series(std::string_view sheet_name, std::uint32_t last_row,
                                                 std::uint32_t first_col, std::uint32_t last_col,
                                                 model::ChartKind chart_kind) {
  std::vector<model::Series> out;
  const std::string sheet(sheet_name);
  const std::string last = std::to_string(last_row);
  const bool column_chart = chart_kind == model::ChartKind::ColumnClustered ||
                            chart_kind == model::ChartKind::ColumnStacked ||
                            chart_kind == model::ChartKind::ColumnStacked100;
  for (std::uint32_t c = first_col; c < last_col; ++c) {
    const std::string letters = core::column_letters(c);
    model::Series s;
    s.name = sheet + "!$" + letters + "$1";
    s.categories = sheet + "!$A$2:$A$" + last;
    s.values = sheet + "!$" + letters + "$2:$" + letters + "$" + last;
    // In a column chart the series from column D on are drawn as lines, while the ones before it
    // keep the chart's own kind.
    if (column_chart && c > 2) s.kind = model::ChartKind::Line;
    out.push_back(std::move(s));
  }
  return out;
}

// Pairs each label, such as "North - 2023", with the row's index in the report plus offset. Rows
// without a key and rows marked unlabelled give no entry but still count in the index, so the
// numbers can have gaps.
std::vector<std::pair<std::size_t, std::string>> pivot_row_label(
    const std::vector<PivotReportRow>& rows, const std::vector<std::vector<std::string>>& row_fields,
    const std::vector<std::string>& value_fields, std::size_t offset) {
  std::vector<std::pair<std::size_t, std::string>> out;
  if (value_fields.empty()) return out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PivotReportRow& row = rows[i];
    if (!row.has_key || row.unlabelled) continue;
    std::vector<std::string> parts;
    for (std::size_t f = 0; f < row.items.size() && f < row_fields.size(); ++f) {
      const std::uint32_t item = row.items[f];
      // An item number beyond its field's list gives an empty part, so the later parts keep their
      // position in the label.
      parts.push_back(item < row_fields[f].size() ? row_fields[f][item] : std::string());
    }
    if (row.value_field) {
      // The value field is named only if there are several to tell apart, or if the row has no
      // items and its label would be empty. With one value field, a row for North reads just
      // "North".
      if ((value_fields.size() > 1 || row.items.empty()) && *row.value_field < value_fields.size()) {
        parts.push_back(value_fields[*row.value_field]);
      }
    } else if (row.items.empty()) {
      parts.emplace_back("Total");
    }
    std::string label;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (p > 0) label += " - ";
      label += parts[p];
    }
    out.emplace_back(i + offset, std::move(label));
  }
  return out;
}

// Searches first before second and ignores ASCII case and outer white space. The result is the
// entry as the list spells it: typing " sales" finds and returns "Sales".
std::optional<std::string> resolve_field_name(std::string_view typed, const std::vector<std::string>& first,
                                              const std::vector<std::string>& second) {
  const std::string_view name = core::trim_white_space(typed);
  for (const auto* list : {&first, &second}) {
    for (const std::string& entry : *list) {
      if (core::equals_ascii_nocase(core::trim_white_space(entry), name)) return entry;
    }
  }
  return std::nullopt;
}

Json chart_recommendations_to_json(std::vector<ChartRecommendation>&& recommendations) {
  Json out = Json::array();
  for (ChartRecommendation& r : recommendations) {
    Json item = Json::object();
    // The strings are moved and not copied, which empties them in the source list.
    item["label"] = std::move(r.label);
    item["subtype"] = std::move(r.subtype);
    item["type"] = std::move(r.type);
    out.push_back(std::move(item));
  }
  // Clears what the moves left behind, so the caller ends up with an empty list and not with
  // entries that have lost their text.
  recommendations.clear();
  return out;
}

}  // namespace quorvel::engine
