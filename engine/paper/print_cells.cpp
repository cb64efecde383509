// The format each printed cell prints with: its style or its table's, merged with what the sheet's
// conditional formats give it, and the flat fill colour; which cells of a block are drawn at all.

#include <algorithm>

#include "display/cell_box.hpp"
#include "display/style_overlay.hpp"
#include "engine/paper/page_renderer.hpp"
#include "engine/table_style.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace print_cells {

bool line_drawn(const model::BorderLine& line) {
  return line.style != model::BorderStyle::None || !line.color.is_auto();
}

bool in_table(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  return std::any_of(sheet.tables.begin(), sheet.tables.end(),
                     [&](const model::Table& t) { return t.range.contains(core::CellRef{row, col}); });
}

// The pre-filter of a candidate on a sheet without conditional formats.
bool worth_formatting(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  if (cell != nullptr && !cell->value.is_empty()) return true;
  if ((cell == nullptr || !cell->formula) && sheet.spill_values.contains(core::CellRef{row, col})) return true;
  if (model::effective_style_id(sheet, row, col) != 0) return true;
  return in_table(sheet, row, col);
}

}  // namespace print_cells

std::optional<std::uint32_t> print_color(const model::Color& color, const model::Theme& theme) {
  const auto rgb = model::resolve_color(color, theme);
  if (!rgb) return std::nullopt;
  return pack_rgb(rgb->r, rgb->g, rgb->b);
}

PrintCell print_cell_format(const model::Workbook& workbook, std::size_t sheet_index, const model::Sheet& sheet,
                            std::uint32_t row, std::uint32_t col, display::CfStatsCache* cf) {
  PrintCell out;
  out.row = row;
  out.col = col;
  const model::Table* table = nullptr;
  for (const model::Table& t : sheet.tables) {
    if (t.range.contains(core::CellRef{row, col})) {
      table = &t;
      break;
    }
  }
  // The style in force is read in place; a table's look or a rule's format works on a copy.
  std::optional<model::Style> own;
  if (table != nullptr) own = table_cell_format(workbook, sheet_index, *table, row, col);
  if (cf != nullptr) {
    out.cf = display::evaluate_conditional_formats(*cf, workbook, sheet_index, row, col);
    if (out.cf && out.cf->style) {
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
  if (out.cf && out.cf->scale_color) out.fill = pack_rgb(out.cf->scale_color->r, out.cf->scale_color->g, out.cf->scale_color->b);
  return out;
}

bool keep_print_cell(const PrintCell& cell, const std::vector<core::RangeRef>& merges, const model::Sheet& sheet) {
  if (cell.fill || cell.cf) return true;
  for (const core::RangeRef& m : merges) {
    if (m.start.row == cell.row && m.start.col == cell.col) return true;
  }
  if (!model::value_at(sheet, cell.row, cell.col).is_empty()) return true;
  const model::Borders& b = cell.borders;
  return print_cells::line_drawn(b.left) || print_cells::line_drawn(b.right) || print_cells::line_drawn(b.top) ||
         print_cells::line_drawn(b.bottom) || print_cells::line_drawn(b.diag_down) || print_cells::line_drawn(b.diag_up);
}

std::vector<PrintCell> collect_print_cells(const std::vector<core::CellRef>& candidates,
                                           const std::vector<core::RangeRef>& merges, const model::Sheet& sheet,
                                           std::size_t sheet_index, const model::Workbook& workbook,
                                           display::CfStatsCache* cf) {
  std::vector<PrintCell> out;
  out.reserve(candidates.size() + merges.size());
  const bool every = !sheet.cond_formats.empty();
  for (const core::CellRef& at : candidates) {
    if (!every && !print_cells::worth_formatting(sheet, at.row, at.col)) continue;
    PrintCell cell = print_cell_format(workbook, sheet_index, sheet, at.row, at.col, cf);
    if (keep_print_cell(cell, merges, sheet)) out.push_back(std::move(cell));
  }
  for (const core::RangeRef& m : merges) {
    PrintCell cell = print_cell_format(workbook, sheet_index, sheet, m.start.row, m.start.col, cf);
    if (keep_print_cell(cell, merges, sheet)) out.push_back(std::move(cell));
  }
  return out;
}

}  // namespace quorvel::engine
