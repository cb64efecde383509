// A chart from a selection of several areas: areas side by side over the same rows (or stacked over
// the same columns) are read as the one block their columns (rows) make in selection order, with the
// first area that holds labels or dates as the categories.

#include <algorithm>

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

bool chart_areas_date_format(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                             std::uint32_t col) {
  const model::Style& style = model::style_by_id(workbook.styles, model::effective_style_id(sheet, row, col));
  const numfmt::SharedNumberFormat format = display::lookup_number_format(style.num_fmt_code());
  if (!format) return false;
  for (const numfmt::FormatSection& section : format->sections) {
    if (section.kind == numfmt::SectionKind::DateTime) return true;
  }
  return false;
}

// The cells of one line of the block (a column of side-by-side areas, a row of stacked ones).
struct AreaGrid {
  std::vector<std::uint32_t> lines;   // columns (rows when stacked), in the order the block reads them
  std::uint32_t first = 0, last = 0;  // the rows (columns when stacked) every line spans
  bool stacked = false;

  core::CellRef at(std::uint32_t line, std::uint32_t pos) const {
    return stacked ? core::CellRef{line, pos} : core::CellRef{pos, line};
  }
  core::RangeRef run(std::uint32_t line, std::uint32_t from, std::uint32_t to) const {
    return core::RangeRef{at(line, from), at(line, to)};
  }
};

// Every cell of the line after its header position is text, empty or a date, and one is not empty.
bool holds_labels(const model::Workbook& workbook, const model::Sheet& sheet, const AreaGrid& grid,
                  std::uint32_t line) {
  bool some = false;
  for (std::uint32_t p = grid.first + 1; p <= grid.last && p > grid.first; ++p) {
    const core::CellRef c = grid.at(line, p);
    const core::Value* v = model::cell_or_spill_value(sheet, c.row, c.col);
    if (v == nullptr || v->is_empty()) continue;
    if (v->is_number() && chart_areas_date_format(workbook, sheet, c.row, c.col)) {
      some = true;
      continue;
    }
    if (!v->is_text()) return false;
    some = true;
  }
  return some;
}

}  // namespace

std::optional<LinedUpAreas> line_up_areas(const std::vector<core::RangeRef>& areas) {
  if (areas.size() < 2) return std::nullopt;
  const core::RangeRef& a = areas.front();
  const bool same_rows = std::all_of(areas.begin(), areas.end(), [&](const core::RangeRef& r) {
    return r.start.row == a.start.row && r.end.row == a.end.row;
  });
  const bool same_cols = std::all_of(areas.begin(), areas.end(), [&](const core::RangeRef& r) {
    return r.start.col == a.start.col && r.end.col == a.end.col;
  });
  if (same_rows == same_cols) return std::nullopt;  // neither, or the same area twice
  // No two areas share a line.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    for (std::size_t j = i + 1; j < areas.size(); ++j) {
      if (areas[i].overlaps(areas[j])) return std::nullopt;
    }
  }
  LinedUpAreas out;
  out.areas = areas;
  out.stacked = same_cols;
  out.bounds = a;
  for (const core::RangeRef& r : areas) {
    out.bounds.start.row = std::min(out.bounds.start.row, r.start.row);
    out.bounds.start.col = std::min(out.bounds.start.col, r.start.col);
    out.bounds.end.row = std::max(out.bounds.end.row, r.end.row);
    out.bounds.end.col = std::max(out.bounds.end.col, r.end.col);
  }
  return out;
}

std::uint64_t lined_up_cells(const LinedUpAreas& lined) {
  std::uint64_t cells = 0;
  for (const core::RangeRef& r : lined.areas) {
    cells += std::uint64_t(r.end.row - r.start.row + 1) * std::uint64_t(r.end.col - r.start.col + 1);
  }
  return cells;
}

std::vector<model::Series> series_from_areas(const model::Workbook& workbook, const model::Sheet& sheet,
                                             const LinedUpAreas& lined, bool switched) {
  AreaGrid grid;
  grid.stacked = lined.stacked;
  const core::RangeRef& a = lined.areas.front();
  grid.first = lined.stacked ? a.start.col : a.start.row;
  grid.last = lined.stacked ? a.end.col : a.end.row;
  // The first area whose first line holds labels or dates goes first: its line is the categories.
  std::vector<core::RangeRef> areas = lined.areas;
  std::optional<std::size_t> labels;
  for (std::size_t i = 0; i < areas.size() && !labels; ++i) {
    const std::uint32_t line = lined.stacked ? areas[i].start.row : areas[i].start.col;
    if (holds_labels(workbook, sheet, grid, line)) labels = i;
  }
  if (labels && *labels != 0)
    std::rotate(areas.begin(), areas.begin() + std::ptrdiff_t(*labels), areas.begin() + std::ptrdiff_t(*labels) + 1);
  for (const core::RangeRef& r : areas) {
    const std::uint32_t from = lined.stacked ? r.start.row : r.start.col;
    const std::uint32_t to = lined.stacked ? r.end.row : r.end.col;
    for (std::uint32_t l = from; l <= to && l >= from; ++l) grid.lines.push_back(l);
  }
  // The one-block rules over the lines: a header position when its cells are labels with some text
  // (the first line's aside), a category line when it holds labels.
  bool header = false;
  if (grid.last > grid.first) {
    bool some_text = false;
    bool all_labels = true;
    for (std::size_t i = 0; i < grid.lines.size() && all_labels; ++i) {
      const core::CellRef c = grid.at(grid.lines[i], grid.first);
      const core::Value* v = model::cell_or_spill_value(sheet, c.row, c.col);
      some_text = some_text || (v != nullptr && v->is_text());
      if (i != 0 && !is_label_cell(sheet, c.row, c.col)) all_labels = false;
    }
    header = some_text && all_labels;
  }
  bool category = grid.lines.size() > 1 && labels.has_value();
  if (grid.lines.size() > 1 && !category) {
    const core::CellRef corner = grid.at(grid.lines[0], grid.first);
    const core::Value* v = model::cell_or_spill_value(sheet, corner.row, corner.col);
    category = header && (v == nullptr || v->is_empty());
  }
  const std::uint32_t first_pos = header ? grid.first + 1 : grid.first;
  const std::size_t first_line = category ? 1 : 0;
  std::vector<model::Series> out;
  if (first_pos > grid.last || first_line >= grid.lines.size()) return out;
  const std::string prefix = sheet_reference_prefix(sheet.name);
  if (switched) {
    // One series a position: its values the cells of the value lines there, in runs of lines next to
    // each other, named by the category line's cell and categorised by the header cells.
    const auto across = [&](std::uint32_t pos) {
      std::vector<core::RangeRef> runs;
      for (std::size_t i = first_line; i < grid.lines.size(); ++i) {
        const std::uint32_t l = grid.lines[i];
        if (!runs.empty()) {
          core::CellRef& end = runs.back().end;
          const std::uint32_t last = grid.stacked ? end.row : end.col;
          if (l == last + 1) {
            end = grid.at(l, pos);
            continue;
          }
        }
        runs.push_back(core::RangeRef::single(grid.at(l, pos)));
      }
      std::string text;
      for (const core::RangeRef& r : runs) {
        if (!text.empty()) text += ',';
        text += r.start == r.end ? absolute_cell_text_after(prefix, r.start) : absolute_range_text_after(prefix, r);
      }
      return runs.size() > 1 ? "(" + text + ")" : text;
    };
    std::optional<std::string> categories;
    if (header) categories = across(grid.first);
    for (std::uint32_t p = first_pos; p <= grid.last && p >= first_pos; ++p) {
      model::Series& s = out.emplace_back();
      s.values = across(p);
      if (category) s.name = absolute_cell_text_after(prefix, grid.at(grid.lines[0], p));
      s.categories = categories;
    }
    return out;
  }
  std::optional<std::string> categories;
  if (category) categories = absolute_range_text_after(prefix, grid.run(grid.lines[0], first_pos, grid.last));
  for (std::size_t i = first_line; i < grid.lines.size(); ++i) {
    model::Series& s = out.emplace_back();
    s.values = absolute_range_text_after(prefix, grid.run(grid.lines[i], first_pos, grid.last));
    if (header) s.name = absolute_cell_text_after(prefix, grid.at(grid.lines[i], grid.first));
    s.categories = categories;
  }
  return out;
}

std::optional<std::pair<std::size_t, LinedUpAreas>> lined_up_source(const model::Workbook& workbook,
                                                                     std::string_view text) {
  std::vector<core::RangeRef> areas;
  std::optional<std::size_t> data_sheet;
  std::string_view rest = core::trim_white_space(text);
  while (rest.starts_with('=')) rest.remove_prefix(1);
  for (;;) {
    const std::size_t comma = rest.find(',');
    const SheetPrefix split = split_sheet_prefix(core::trim_white_space(rest.substr(0, comma)));
    std::optional<std::size_t> sheet = workbook.active_sheet;
    if (split.sheet) sheet = model::sheet_index(workbook.sheets, *split.sheet);
    if (!sheet || *sheet >= workbook.sheets.size() || (data_sheet && *data_sheet != *sheet)) return std::nullopt;
    const std::optional<core::RangeRef> range = core::parse_a1(split.rest);
    if (!range) return std::nullopt;
    data_sheet = *sheet;
    areas.push_back(*range);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::optional<LinedUpAreas> lined = line_up_areas(areas);
  if (!lined || !data_sheet) return std::nullopt;
  return std::pair<std::size_t, LinedUpAreas>{*data_sheet, std::move(*lined)};
}

std::string areas_source_text(std::string_view sheet_name, const LinedUpAreas& lined) {
  const std::string prefix = sheet_reference_prefix(sheet_name);
  std::string out;
  for (const core::RangeRef& r : lined.areas) {
    if (!out.empty()) out += ',';
    out += absolute_range_text_after(prefix, r);
  }
  return out;
}

}  // namespace quorvel::engine::insert
