/*
 * Answers questions about a workbook, mostly by passing them on to the command families' own
 * functions and handing back the result, at times in a simpler type. The two sort functions at the
 * end do their own work on the sheet's cells and tables. No state is kept between calls. Where a
 * function here checks the sheet index itself, an index past the last sheet gives a neutral answer
 * (an empty array, no question, no header).
 */
#include "engine/sheet_reads.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/cmd/data/validation.hpp"
#include "engine/cmd/format/cell_styles.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/insert/rule_listing.hpp"
#include "engine/cmd/slicer/slicer.hpp"
#include "engine/cmd/solver/saved_model.hpp"
#include "engine/range_text.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

std::vector<std::string> list_rule_items(const model::Workbook& workbook, std::size_t sheet,
                                         const model::Validation& rule) {
  return data::validation_list_items(workbook, sheet, rule);
}

bool cell_breaks_validation(const model::Workbook& workbook, std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  return data::cell_breaks_validation(workbook, sheet, row, col);
}

std::vector<std::string> slicer_values(const model::Workbook& workbook, std::size_t sheet_index,
                                       std::string_view table, std::string_view column) {
  return slicer::table_column_values(workbook, sheet_index, table, column);
}

std::optional<model::Style> cell_style_preset(std::string_view name, const model::Theme& theme) {
  return format::cell_style_presets(name, theme);
}

Json conditional_format_listing(const model::Workbook& workbook, std::size_t sheet) {
  return sheet < workbook.sheets.size() ? cf_entries_to_json(workbook.sheets[sheet]->cond_formats) : Json::array();
}

std::optional<Json> saved_solver_parameters(const model::Workbook& workbook, std::size_t sheet) {
  std::optional<solver::SavedModel> saved = solver::read_solver_model(workbook, sheet);
  if (!saved) return std::nullopt;
  return std::move(saved->params);
}

std::optional<ChartDraft> chart_draft(const Engine& engine, const Json& params) {
  core::Result<insert::NewChart, EngineError> made = insert::create_chart(engine, params);
  // The error is dropped here: a caller learns only that there is no chart, not why.
  if (!made.ok()) return std::nullopt;
  return ChartDraft{made.value().sheet, std::move(made.value().chart)};
}

SortExtent sort_extent(const model::Workbook& workbook, std::size_t sheet_index, const core::RangeRef& selection) {
  SortExtent out{false, selection};
  if (sheet_index >= workbook.sheets.size() || selection.cell_count() <= 1) return out;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  // Only the selection's first cell is looked up, and only columns are compared, so a selection
  // running below the table's last row still returns without asking.
  if (const model::Table* table = model::table_at(sheet, selection.start.row, selection.start.col);
      table != nullptr && table->range.start.col <= selection.start.col && selection.end.col <= table->range.end.col) {
    return out;
  }
  const core::RangeRef region = current_region(sheet, selection.start.row, selection.start.col);
  // The region may end before the selection does, so both are joined. For a region A1:C8 and a
  // selection B2:B10 this gives A1:C10, while the rows searched below are only 2 to 8.
  out.region = region.bounding(selection);
  const std::uint32_t top = std::max(region.start.row, selection.start.row);
  const std::uint32_t bottom = std::min(region.end.row, selection.end.row);
  if (top > bottom) return out;
  const auto holds_cell = [&](std::uint32_t c0, std::uint32_t c1) {
    if (c0 > c1) return false;
    const core::RangeRef side{{top, c0}, {bottom, c1}};
    for (const model::CellEntry e : model::cells_in_range(sheet.cells, side)) {
      // A formula counts even when its value is empty.
      if (!model::value_at(sheet, e.row, e.col).is_empty() || e.cell.formula) return true;
    }
    return false;
  };
  // The column comparison must come first: columns are unsigned, so subtracting 1 from column 0
  // would wrap round.
  const bool left = region.start.col < selection.start.col && holds_cell(region.start.col, selection.start.col - 1);
  const bool right = region.end.col > selection.end.col && holds_cell(selection.end.col + 1, region.end.col);
  out.asks = left || right;
  return out;
}

bool sort_range_has_header(const model::Workbook& workbook, std::size_t sheet_index, const core::RangeRef& range) {
  if (sheet_index >= workbook.sheets.size()) return false;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  // The table's flag settles it either way; a table without a header row is not tested by its
  // contents.
  if (const model::Table* table = model::table_at(sheet, range.start.row, range.start.col)) return table->header_row;
  if (range.rows() < 2) return false;
  for (std::uint32_t col = range.start.col;; ++col) {
    // With "Year" over 2020 in the second column, the answer is true even if the first column
    // holds text over text.
    if (model::value_at(sheet, range.start.row, col).is_text() &&
        model::value_at(sheet, range.start.row + 1, col).is_number()) {
      return true;
    }
    if (col == range.end.col) break;
  }
  return false;
}

}  // namespace quorvel::engine
