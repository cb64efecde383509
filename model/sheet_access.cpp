/*
 * Reads and changes the cells of a sheet together with the records kept beside them: pictures,
 * spilled values and the styles of rows and columns. Reads look in the cell store first and turn
 * to spilled values after it, while writes that replace a cell's content also settle its picture.
 * The filter functions combine hidden rows with the data rows of filters that hold criteria;
 * shown_row_bands is the complement of filtered_out_row_runs within a range.
 */
#include "model/sheet_access.hpp"

#include <algorithm>

#include "core/coerce.hpp"
#include "model/formula.hpp"

namespace quorvel::model {

using core::CellRef;
using core::RangeRef;
using core::Value;

// A cell that has only a style lets the spilled value show through. A formula whose value is empty
// does not: it reads as empty.
Value value_at(const Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (const Cell* cell = get_cell(sheet.cells, row, col)) {
    if (!cell->value.is_empty()) return cell->value;
    if (cell->formula) return Value();
  }
  if (const Value* spilled = sheet.spill_values.lookup(CellRef{row, col})) return *spilled;
  return Value();
}

// Follows the same precedence as value_at without copying the value. The result is null when
// neither source has an entry, and it points into the sheet, so do not keep it across a change.
const Value* cell_or_spill_value(const Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (const Cell* cell = get_cell(sheet.cells, row, col)) {
    if (!cell->value.is_empty() || cell->formula) return &cell->value;
  }
  return sheet.spill_values.lookup(CellRef{row, col});
}

void set_cell(Sheet& sheet, std::uint32_t row, std::uint32_t col, Cell cell) {
  sheet.cell_pictures.erase(CellRef{row, col});
  store_set_cell(sheet.cells, row, col, std::move(cell));
}

void set_cell_value(Sheet& sheet, std::uint32_t row, std::uint32_t col, Value value) {
  // A cell not stored yet takes the style of its row or column, so a value entered there keeps the
  // look. The null drops any formula the cell had.
  Cell cell{std::move(value), nullptr, effective_style_id(sheet, row, col)};
  sheet.cell_pictures.erase(CellRef{row, col});
  store_set_cell(sheet.cells, row, col, std::move(cell));
}

void set_cell_style(Sheet& sheet, std::uint32_t row, std::uint32_t col, std::uint32_t style) {
  Cell cell;
  // Value and formula carry over, and the picture is left alone because only the look changes. An
  // address without a cell gets a stored cell that has nothing but the style.
  if (const Cell* existing = get_cell(sheet.cells, row, col)) cell = *existing;
  cell.style = style;
  store_set_cell(sheet.cells, row, col, std::move(cell));
}

void put_cell_picture(Sheet& sheet, std::uint32_t row, std::uint32_t col, SharedCellPicture picture) {
  // Under the picture the cell holds a #VALUE! error, which is what code reading only values sees.
  Cell cell{Value::error(core::ErrorKind::Value), nullptr, effective_style_id(sheet, row, col)};
  store_set_cell(sheet.cells, row, col, std::move(cell));
  // The picture goes in directly after the store call; calling set_cell after this line would
  // erase it again.
  sheet.cell_pictures.insert_or_assign(CellRef{row, col}, std::move(picture));
}

std::optional<Cell> remove_cell(Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  sheet.cell_pictures.erase(CellRef{row, col});
  return store_remove_cell(sheet.cells, row, col);
}

std::vector<PlacedCell> clear_range(Sheet& sheet, const RangeRef& range_in) {
  // The corners may come in any order; the row walk below needs the start to be the upper one.
  const RangeRef range = RangeRef::spanning(range_in.start, range_in.end);
  // Only touch (and so copy) the picture map when a picture lies in the range.
  bool any_picture = false;
  // The walk relies on keys ordered by row first. Columns still need the contains test: for B2:C4
  // a picture in A3 is visited but does not count.
  for (auto it = sheet.cell_pictures.lower_bound(CellRef{range.start.row, 0});
       it != sheet.cell_pictures.end() && it->first.row <= range.end.row; ++it) {
    if (range.contains(it->first)) {
      any_picture = true;
      break;
    }
  }
  if (any_picture) {
    sheet.cell_pictures.erase_if([&](const CellRef& at, const SharedCellPicture&) { return range.contains(at); });
  }
  return take_cells_in_range(sheet.cells, range);
}

// The cell's own style wins, even when it is 0, then the row's, then the column's. A row record
// without a style falls through to the column.
std::uint32_t effective_style_id(const Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (const Cell* cell = get_cell(sheet.cells, row, col)) return cell->style;
  if (const LineInfo* line = sheet.rows.lookup(row); line && line->style) return *line->style;
  if (const LineInfo* line = sheet.cols.lookup(col); line && line->style) return *line->style;
  return 0;
}

std::optional<RangeRef> used_range(const Sheet& sheet) { return widened_by_spills(sheet, cell_store_bounds(sheet.cells)); }

// With no bounds yet, the first area becomes the bounds. Otherwise they only grow: B2:C3 with an
// area C3:D9 gives B2:D9.
std::optional<RangeRef> widened_by_spills(const Sheet& sheet, std::optional<RangeRef> bounds) {
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (!bounds) {
      bounds = area;
      continue;
    }
    bounds->start.row = std::min(bounds->start.row, area.start.row);
    bounds->start.col = std::min(bounds->start.col, area.start.col);
    bounds->end.row = std::max(bounds->end.row, area.end.row);
    bounds->end.col = std::max(bounds->end.col, area.end.col);
  }
  return bounds;
}

std::optional<RangeRef> merge_at(const Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  for (const RangeRef& merge : sheet.merges) {
    if (merge.contains(CellRef{row, col})) return merge;
  }
  return std::nullopt;
}

const Table* table_at(const Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  for (const Table& table : sheet.tables) {
    if (table.range.contains(CellRef{row, col})) return &table;
  }
  return nullptr;
}

// A hidden row counts only among the data rows of a filter with criteria; hidden rows elsewhere
// are not filtered out.
bool row_filtered_out(const Sheet& sheet, std::uint32_t row) {
  if (!row_hidden(sheet, row)) return false;
  if (const auto& filter = sheet.autofilter; filter && !filter->criteria.empty()) {
    if (filter->range.start.row < row && row <= filter->range.end.row) return true;
  }
  for (const Table& table : sheet.tables) {
    if (table.filter.empty()) continue;
    // Signed 64-bit arithmetic lets a totals row at row 0 give -1, an empty span, where unsigned
    // would wrap. A table on rows 4 to 10 with header and totals has data rows 5 to 9.
    const std::int64_t first = std::int64_t(table.range.start.row) + (table.header_row ? 1 : 0);
    const std::int64_t last = std::int64_t(table.range.end.row) - (table.totals_row ? 1 : 0);
    if (last >= first && first <= row && row <= last) return true;
  }
  return false;
}

std::vector<RowRun> filtered_out_row_runs(const Sheet& sheet, const RangeRef& range) {
  const std::uint32_t first = range.start.row, last = range.end.row;
  // The data rows of every filter that holds criteria, merged. A row a filter hides is hidden across
  // the sheet: the range's columns need not meet the filter's.
  std::vector<RowRun> spans;
  // A filter range of one row is all header; without this test it would give a span that ends
  // before it starts.
  if (const auto& filter = sheet.autofilter; filter && !filter->criteria.empty() &&
                                             filter->range.end.row > filter->range.start.row) {
    spans.push_back(RowRun{filter->range.start.row + 1, filter->range.end.row});
  }
  for (const Table& table : sheet.tables) {
    if (table.filter.empty()) continue;
    const std::int64_t top = std::int64_t(table.range.start.row) + (table.header_row ? 1 : 0);
    const std::int64_t bottom = std::int64_t(table.range.end.row) - (table.totals_row ? 1 : 0);
    if (bottom >= top) spans.push_back(RowRun{std::uint32_t(top), std::uint32_t(bottom)});
  }
  std::vector<RowRun> out;
  if (spans.empty() || first > last) return out;
  // The merge compares each span only with the last merged one, so the spans must come in order of
  // their first row.
  std::sort(spans.begin(), spans.end(), [](const RowRun& a, const RowRun& b) { return a.first < b.first; });
  std::vector<RowRun> merged;
  for (const RowRun& s : spans) {
    // Adding 1 also joins spans that merely touch: 5-9, 8-12 and 13-20 become 5-20. The sum is
    // 64-bit so that the highest row cannot wrap.
    if (!merged.empty() && std::uint64_t(s.first) <= std::uint64_t(merged.back().last) + 1) {
      merged.back().last = std::max(merged.back().last, s.last);
    } else {
      merged.push_back(s);
    }
  }
  for (const RowRun& span : merged) {
    // Each span is clipped to the rows asked for: rows 1 to 10 against span 5-20 leave 5 to 10.
    const std::uint32_t a = std::max(first, span.first), b = std::min(last, span.last);
    if (a > b) continue;
    for (const RowRun& run : hidden_row_runs(sheet, a, b)) {
      if (!out.empty() && std::uint64_t(out.back().last) + 1 == run.first) {
        out.back().last = run.last;
      } else {
        out.push_back(run);
      }
    }
  }
  return out;
}

std::vector<RangeRef> shown_row_bands(const Sheet& sheet, const RangeRef& range) {
  const std::vector<RowRun> hidden = filtered_out_row_runs(sheet, range);
  if (hidden.empty()) return {range};
  std::vector<RangeRef> out;
  // Holds the first row not yet dealt with. For rows 0 to 9 with 3 to 5 hidden, the loop emits 0-2
  // and moves this to 6, and the last step emits 6-9. If every row is hidden, the result is empty.
  std::uint64_t next = range.start.row;
  for (const RowRun& run : hidden) {
    if (run.first > next) {
      out.push_back(RangeRef{CellRef{std::uint32_t(next), range.start.col}, CellRef{run.first - 1, range.end.col}});
    }
    next = std::uint64_t(run.last) + 1;
  }
  if (next <= range.end.row) out.push_back(RangeRef{CellRef{std::uint32_t(next), range.start.col}, range.end});
  return out;
}

// The sheet's filter needs no criteria to count here, while a table must have both its button flag
// and a header row.
bool is_filter_button_cell(const Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  auto in_header = [&](const RangeRef& r) { return row == r.start.row && r.start.col <= col && col <= r.end.col; };
  if (sheet.autofilter && in_header(sheet.autofilter->range)) return true;
  for (const Table& table : sheet.tables) {
    if (table.filter_button && table.header_row && in_header(table.range)) return true;
  }
  return false;
}

std::string cell_input_text(const Cell& cell) {
  // A formula cell gives its source, not its result.
  if (cell.formula) return "=" + cell.formula->text;
  const Value& v = cell.value;
  if (v.is_text()) return v.as_text();
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  auto text = core::value_to_text(v);
  return text.ok() ? std::move(text).value() : std::string();
}

}  // namespace quorvel::model
