// The format each printed cell prints with: its style or its table's, merged with what the sheet's
// conditional formats give it, and the flat fill colour; which cells of a block are drawn at all;
// the lookups of a sheet's tables and merged areas that the pages make cell by cell.

#include <algorithm>
#include <unordered_set>

#include "display/cell_box.hpp"
#include "display/style_overlay.hpp"
#include "engine/paper/page_renderer.hpp"
#include "engine/table_style.hpp"
#include "model/sheet_access.hpp"
#include "model/sparkline.hpp"

namespace quorvel::engine {

namespace print_cells {

// An explicit colour counts even when the style is None, so such a line is enough to keep an
// otherwise blank cell.
bool line_drawn(const model::BorderLine& line) {
  return line.style != model::BorderStyle::None || !line.color.is_auto();
}

// Both ways answer the same question; the lookups spare a caller that asks for many cells the
// search through the sheet.
const model::Table* table_at(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                             const PrintSheetLookups* lookups) {
  return lookups != nullptr ? lookups->table_at(row, col) : model::table_at(sheet, row, col);
}

// The pre-filter of a candidate on a sheet without conditional formats.
bool worth_formatting(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                      const PrintSheetLookups* lookups) {
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  if (cell != nullptr && !cell->value.is_empty()) return true;
  // A spilled value counts only where the cell has no formula of its own.
  if ((cell == nullptr || !cell->formula) && sheet.spill_values.contains(core::CellRef{row, col})) return true;
  if (model::effective_style_id(sheet, row, col) != 0) return true;
  return table_at(sheet, row, col, lookups) != nullptr;
}

// The row fills the high 32 bits and the column the low 32, so no two cells share a key: row 2,
// column 3 gives 2 * 2^32 + 3.
std::uint64_t cell_key(std::uint32_t row, std::uint32_t col) { return std::uint64_t(row) << 32 | col; }

// keep_print_cell with the test for the top-left cells of merged areas given.
template <class IsAnchor>
bool keep_cell(const PrintCell& cell, IsAnchor is_anchor, const model::Sheet& sheet) {
  // A fill or a conditional format result shows even in an empty cell, so neither needs the value
  // looked up.
  if (cell.fill || cell.cf) return true;
  // The top-left cell of a merged area is kept even when it is blank and has no borders.
  if (is_anchor(cell.row, cell.col)) return true;
  if (!model::value_at(sheet, cell.row, cell.col).is_empty()) return true;
  const model::Borders& b = cell.borders;
  return line_drawn(b.left) || line_drawn(b.right) || line_drawn(b.top) || line_drawn(b.bottom) ||
         line_drawn(b.diag_down) || line_drawn(b.diag_up);
}

}  // namespace print_cells

// Empty when the colour does not resolve against the theme, which leaves the choice of a default
// to the caller.
std::optional<std::uint32_t> print_color(const model::Color& color, const model::Theme& theme) {
  const auto rgb = model::resolve_color(color, theme);
  if (!rgb) return std::nullopt;
  return pack_rgb(rgb->r, rgb->g, rgb->b);
}

// Indexes the sheet's tables, merged areas and sparklines by range, each entry carrying its
// position in the sheet's own list. The sheet is held by pointer and the answers are positions, so
// the sheet must outlive this object and those lists must not change while it is in use.
PrintSheetLookups::PrintSheetLookups(const model::Sheet& sheet) : sheet_(&sheet) {
  std::vector<display::RangeIndex::Entry> entries;
  std::uint32_t i = 0;
  for (const model::Table& t : sheet.tables) entries.push_back({t.range, i++});
  tables_ = display::RangeIndex(std::move(entries));
  // The list was just moved from; clearing it gives it a known empty state before it is filled
  // again.
  entries.clear();
  i = 0;
  for (const core::RangeRef& m : sheet.merges) entries.push_back({m, i++});
  merges_ = display::RangeIndex(std::move(entries));
  entries.clear();
  i = 0;
  for (const model::Sparkline& line : sheet.sparklines) entries.push_back({core::RangeRef::single(line.cell), i++});
  sparklines_ = display::RangeIndex(std::move(entries));
  // The conditional format cache exists only for a sheet that has such formats.
  if (!sheet.cond_formats.empty()) cf_.emplace();
}

// Where ranges overlap, the lowest position wins, which is the table listed first in the sheet.
// The const lookups that fill found_ share it as scratch space, so two threads must not call them
// on one object at the same time.
const model::Table* PrintSheetLookups::table_at(std::uint32_t row, std::uint32_t col) const {
  if (tables_.empty()) return nullptr;
  found_.clear();
  tables_.find(row, col, found_);
  if (found_.empty()) return nullptr;
  return &sheet_->tables[*std::min_element(found_.begin(), found_.end())];
}

bool PrintSheetLookups::in_merge(std::uint32_t row, std::uint32_t col) const {
  if (merges_.empty()) return false;
  found_.clear();
  merges_.find(row, col, found_);
  return !found_.empty();
}

// Sorting the positions returns the areas in the sheet's own order, whatever order the index finds
// them in.
std::vector<core::RangeRef> PrintSheetLookups::merges_over(const core::RangeRef& area) const {
  found_.clear();
  merges_.find_overlapping(area, found_);
  std::sort(found_.begin(), found_.end());
  std::vector<core::RangeRef> out;
  out.reserve(found_.size());
  for (const std::uint32_t i : found_) out.push_back(sheet_->merges[i]);
  return out;
}

// Returns positions in sheet.sparklines, in ascending order, not the sparklines themselves. It
// fills its own list and leaves found_ alone.
std::vector<std::uint32_t> PrintSheetLookups::sparklines_in(const core::RangeRef& area) const {
  std::vector<std::uint32_t> out;
  sparklines_.find_overlapping(area, out);
  std::sort(out.begin(), out.end());
  return out;
}

// Builds the format in layers: the table's format or the cell's own style first, then the style of
// a conditional format, then a colour scale's fill. Without a cache in cf the conditional formats
// are skipped.
PrintCell print_cell_format(const model::Workbook& workbook, std::size_t sheet_index, const model::Sheet& sheet,
                            std::uint32_t row, std::uint32_t col, display::CfStatsCache* cf,
                            const PrintSheetLookups* lookups) {
  PrintCell out;
  out.row = row;
  out.col = col;
  const model::Table* table = print_cells::table_at(sheet, row, col, lookups);
  // The style in force is read in place; a table's look or a rule's format works on a copy.
  std::optional<model::Style> own;
  if (table != nullptr) own = table_cell_format(workbook, sheet_index, *table, row, col);
  if (cf != nullptr) {
    out.cf = display::evaluate_conditional_formats(*cf, workbook, sheet_index, row, col);
    if (out.cf && out.cf->style) {
      // Without a table there is no copy yet, so one is made only when a rule really brings a
      // style to apply. The shared style in the workbook must stay untouched.
      if (!own) own = model::style_by_id(*workbook.styles, model::effective_style_id(sheet, row, col));
      display::apply_differential_style(*own, *out.cf->style);
    }
  }
  const model::Style& style =
      own ? *own : model::style_by_id(*workbook.styles, model::effective_style_id(sheet, row, col));
  out.font = style.font;
  out.align = style.align;
  out.borders = style.borders;
  out.num_fmt = style.num_fmt;
  const model::Theme& theme = *workbook.theme;
  if (const auto rgb = display::fill_rgb(style.fill, theme)) out.fill = pack_rgb(rgb->r, rgb->g, rgb->b);
  // Comes after the style's fill on purpose: a colour scale replaces whatever fill the layers
  // before it gave.
  if (out.cf && out.cf->scale_color) out.fill = pack_rgb(out.cf->scale_color->r, out.cf->scale_color->g, out.cf->scale_color->b);
  return out;
}

// Searches the merged areas one by one, which suits single questions; collect_print_cells uses a
// hash set for the same test.
bool keep_print_cell(const PrintCell& cell, const std::vector<core::RangeRef>& merges, const model::Sheet& sheet) {
  const auto is_anchor = [&](std::uint32_t row, std::uint32_t col) {
    return std::any_of(merges.begin(), merges.end(),
                       [&](const core::RangeRef& m) { return m.start.row == row && m.start.col == col; });
  };
  return print_cells::keep_cell(cell, is_anchor, sheet);
}

// Returns the kept candidates in their given order, followed by the top-left cells of the merged
// areas.
std::vector<PrintCell> collect_print_cells(const std::vector<core::CellRef>& candidates,
                                           const std::vector<core::RangeRef>& merges, const model::Sheet& sheet,
                                           std::size_t sheet_index, const model::Workbook& workbook,
                                           display::CfStatsCache* cf, const PrintSheetLookups* lookups) {
  std::vector<PrintCell> out;
  out.reserve(candidates.size() + merges.size());
  // The top-left cells of the merged areas, looked up once per cell.
  std::unordered_set<std::uint64_t> anchors;
  anchors.reserve(merges.size());
  for (const core::RangeRef& m : merges) anchors.insert(print_cells::cell_key(m.start.row, m.start.col));
  const auto is_anchor = [&](std::uint32_t row, std::uint32_t col) {
    return !anchors.empty() && anchors.contains(print_cells::cell_key(row, col));
  };
  // A conditional format can colour a cell that has no value, style or table, so on a sheet with
  // any of them the pre-filter would drop cells that print.
  const bool every = !sheet.cond_formats.empty();
  for (const core::CellRef& at : candidates) {
    if (!every && !print_cells::worth_formatting(sheet, at.row, at.col, lookups)) continue;
    PrintCell cell = print_cell_format(workbook, sheet_index, sheet, at.row, at.col, cf, lookups);
    if (print_cells::keep_cell(cell, is_anchor, sheet)) out.push_back(std::move(cell));
  }
  // These cells skip the pre-filter and always pass keep_cell, since each is in the anchor set. A
  // cell that is also among the candidates yields two entries.
  for (const core::RangeRef& m : merges) {
    PrintCell cell = print_cell_format(workbook, sheet_index, sheet, m.start.row, m.start.col, cf, lookups);
    if (print_cells::keep_cell(cell, is_anchor, sheet)) out.push_back(std::move(cell));
  }
  return out;
}

}  // namespace quorvel::engine
