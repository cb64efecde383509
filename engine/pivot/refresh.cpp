// Placing, checking, styling and writing a pivot report, and keeping its PivotCharts pointed at it.

#include "engine/pivot/refresh.hpp"

#include <charconv>
#include <map>
#include <unordered_map>

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "display/text_width.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/chart_series.hpp"
#include "engine/pivot/source_text.hpp"
#include "model/chart.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot {

namespace {

core::Err<std::string> refresh_fail(std::string_view message) { return core::Err{std::string(message)}; }

// Both ends are inclusive: rows 1 to 3 and 3 to 5 overlap, rows 1 to 3 and 4 to 6 do not.
bool refresh_overlap(const core::RangeRef& a, const core::RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

model::Fill refresh_solid(model::Color color) {
  model::Fill fill;
  fill.pattern = model::PatternType::Solid;
  fill.fg = color;
  return fill;
}

}  // namespace

// Splits a style name into family and number, then derives the accent from the number.
// "PivotStyleMedium9" is Medium with 9: (9 - 1) % 7 = 1, so the accent is 3 + 1 = 4. Number 1
// gives accent 1 and number 7 gives accent 9, and the cycle repeats every seven numbers. A name of
// no known family gets the Light colors with accent 4.
PivotStylePalette pivot_style_palette(std::string_view name) {
  if (name.size() >= 10 && name.starts_with("PivotStyle")) name.remove_prefix(10);
  enum class Family { Light, Medium, Dark } family = Family::Light;
  bool known = true;
  std::string_view rest;
  if (name.starts_with("Light")) {
    rest = name.substr(5);
  } else if (name.starts_with("Medium")) {
    family = Family::Medium;
    rest = name.substr(6);
  } else if (name.starts_with("Dark")) {
    family = Family::Dark;
    rest = name.substr(4);
  } else {
    known = false;
  }
  std::uint8_t accent = 4;
  if (known) {
    std::string_view digits = rest;
    // from_chars reads no leading plus sign, so it is removed first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::uint32_t n = 0;
    bool number = !digits.empty();
    for (char c : digits) number = number && c >= '0' && c <= '9';
    if (number) {
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // A number too large for 32 bits fails here and leaves the default accent, just as missing
      // or non-digit text does.
      number = ec == std::errc() && end == digits.data() + digits.size();
    }
    if (number) {
      // Zero is handled apart because n - 1 would wrap around in unsigned arithmetic.
      const std::uint32_t k = n == 0 ? 0 : (n - 1) % 7;
      accent = static_cast<std::uint8_t>(k == 0 ? 1 : 3 + k);
    }
  }
  const model::Color a0 = model::Color::from_theme(accent, 0);
  const model::Color white = model::Color::from_theme(0, 0);
  switch (family) {
    case Family::Medium:
      return PivotStylePalette{a0, white, a0, model::Color::from_theme(accent, 800)};
    case Family::Dark:
      return PivotStylePalette{model::Color::from_theme(1, 0), white, a0, model::Color::from_theme(accent, 600)};
    case Family::Light: break;
  }
  return PivotStylePalette{model::Color::from_theme(accent, 800), model::Color::automatic(),
                           model::Color::from_theme(accent, 400), model::Color::from_theme(accent, 800)};
}

// Compares both halves of a Sheet!Name link without regard to ASCII case; a link that can't be
// split matches nothing.
bool chart_links_pivot(std::string_view link, std::string_view sheet_name, std::string_view pivot_name) {
  const auto split = split_qualified_ref(link);
  return split && core::equals_ascii_nocase(split->first, sheet_name) &&
         core::equals_ascii_nocase(split->second, pivot_name);
}

// Works in two passes. The first only reads and collects the sheets with a linked chart; the
// second asks for write access to those sheets alone, so the others are not touched.
void update_pivot_charts(model::Workbook& workbook, std::string_view sheet_name, std::string_view pivot_name,
                         std::uint32_t top_row, std::uint32_t left_col, const PivotReport& report) {
  std::vector<std::size_t> linked;
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    for (const model::Chart& chart : workbook.sheets[s]->charts) {
      if (chart.pivot && chart_links_pivot(*chart.pivot, sheet_name, pivot_name)) {
        linked.push_back(s);
        // One match is enough to list the sheet, and stopping here keeps its index from being
        // listed twice.
        break;
      }
    }
  }
  if (linked.empty()) return;
  // The series are built once and copied to each linked chart, which may lie on a different sheet
  // from the report.
  const std::vector<model::Series> series = build_pivot_chart_series(sheet_name, top_row, left_col, report);
  for (const std::size_t s : linked) {
    model::Sheet* sheet = model::sheet_mut(workbook, s);
    sheet->charts.for_each_mut([&](model::Chart& chart) {
      // The first pass chose whole sheets, so each chart is tested again; others on the same sheet
      // keep their series.
      if (!chart.pivot || !chart_links_pivot(*chart.pivot, sheet_name, pivot_name)) return;
      // A chart part kept as read names the series it was read with: new series are written by the record.
      if (chart.kept != nullptr && chart.series != series) model::drop_kept_part(chart);
      // This must follow the comparison above, which would otherwise find the series equal and
      // keep the old part.
      chart.series = series;
    });
  }
}

// Does nothing for an index out of range or a table that has not been placed. The range is
// forgotten after clearing, so a second call has no effect.
void clear_pivot_output(model::Workbook& workbook, std::size_t sheet_index, std::size_t pivot) {
  if (sheet_index >= workbook.sheets.size() || pivot >= workbook.sheets[sheet_index]->pivots.size()) return;
  if (!workbook.sheets[sheet_index]->pivots[pivot].last_range) return;
  model::Sheet* sheet = model::sheet_mut(workbook, sheet_index);
  model::clear_range(*sheet, *sheet->pivots[pivot].last_range);
  sheet->pivots[pivot].last_range.reset();
}

// Builds the report, finds its place, checks that place, prepares styles and only then writes. The
// placement checks come before the first clear_range, so a report refused by them has not
// overwritten any cell here. The order of the checks also decides which message is given when
// several apply.
core::Result<core::RangeRef, std::string> refresh_pivot_table(model::Workbook& workbook, std::size_t sheet_index,
                                                              std::size_t pivot, bool replace, PivotCache* rows_from) {
  if (sheet_index >= workbook.sheets.size() || pivot >= workbook.sheets[sheet_index]->pivots.size()) {
    return refresh_fail("There's no such PivotTable.");
  }
  // A copy, since its anchor, name and former range are needed to the end, after the sheet has
  // been opened for writing.
  const model::PivotTable record = workbook.sheets[sheet_index]->pivots[pivot];
  auto built = build_pivot_report(workbook, record, sheet_index, rows_from);
  if (!built) return core::Err{built.error()};
  const PivotReport& report = *built;

  // Placement.
  const std::uint64_t height = std::max<std::size_t>(report.report_rows.size(), 1);
  // An empty report still takes one cell, which keeps the `- 1` in the range below from wrapping.
  const std::uint64_t width = std::max<std::uint32_t>(report.width, 1);
  // The anchor marks the report body, and the body_top rows go above it: anchor row 5 with
  // body_top 2 starts at row 3. With too little room above, as for anchor row 1, the report starts
  // at the anchor itself.
  const std::uint32_t top = record.anchor.row >= report.body_top ? record.anchor.row - report.body_top : record.anchor.row;
  // These are the sheet's limits in columns and rows; the 64-bit sums can't wrap before the
  // comparison.
  if (record.anchor.col + width > 16'384 || top + height > 1'048'576) {
    return refresh_fail("The PivotTable report will not fit on the sheet. Choose a different location.");
  }
  const core::RangeRef placed{{top, record.anchor.col},
                              {static_cast<std::uint32_t>(top + height - 1),
                               static_cast<std::uint32_t>(record.anchor.col + width - 1)}};
  if (sheet_index >= workbook.sheets.size()) return refresh_fail("There's no such sheet.");
  const model::Sheet& sheet = *workbook.sheets[sheet_index];

  // Places a report may not take.
  for (std::size_t i = 0; i < sheet.pivots.size(); ++i) {
    // The table's own former range is left out, as a refresh normally lands on it.
    if (i != pivot && sheet.pivots[i].last_range && refresh_overlap(*sheet.pivots[i].last_range, placed)) {
      return refresh_fail("A PivotTable report cannot overlap another PivotTable report.");
    }
  }
  if (sheet.protection) return refresh_fail("The cell or chart you're trying to change is on a protected sheet.");
  if (const auto source = resolve_pivot_source(workbook, record.source, sheet_index)) {
    if (source->sheet == sheet_index && refresh_overlap(source->range, placed)) {
      return refresh_fail("The PivotTable report can't overlap its source data. Choose a different location.");
    }
  }
  for (const model::Table& table : sheet.tables) {
    if (refresh_overlap(core::RangeRef::spanning(table.range.start, table.range.end), placed)) {
      return refresh_fail("A PivotTable report cannot overlap a table.");
    }
  }
  // `replace` lifts only the check for existing data; the overlap and protection checks above hold
  // either way.
  if (!replace) {
    // Cells of the former report may be overwritten without asking, because they are cleared
    // before writing.
    auto own = [&](core::CellRef c) { return record.last_range && record.last_range->contains(c); };
    auto occupied = [&](core::CellRef c) {
      return "There's already data in " + quote_formula_name(sheet.name) + "!" + core::cell_ref_to_a1(c) +
             ". Do you want to replace it? (Run again with replace: true to overwrite.)";
    };
    for (const model::CellEntry entry : model::cells_in_range(sheet.cells, placed)) {
      // A formula counts as data even when its value is empty.
      if ((entry.cell.value.is_empty() && !entry.cell.formula) || own({entry.row, entry.col})) continue;
      return core::Err{occupied({entry.row, entry.col})};
    }
    // Spilled values are looked at through value_at, cell by cell within the common part of both
    // ranges. The anchor is skipped because it is a stored cell, which the loop above has already
    // seen.
    for (const auto& [anchor, area] : sheet.spill_areas) {
      if (!refresh_overlap(area, placed)) continue;
      for (std::uint32_t r = std::max(area.start.row, placed.start.row); r <= std::min(area.end.row, placed.end.row); ++r) {
        for (std::uint32_t c = std::max(area.start.col, placed.start.col); c <= std::min(area.end.col, placed.end.col); ++c) {
          if (own({r, c}) || (core::CellRef{r, c} == anchor)) continue;
          if (!model::value_at(sheet, r, c).is_empty()) return core::Err{occupied({r, c})};
        }
      }
    }
  }

  // Styles and the cells to write.
  const PivotStylePalette palette = pivot_style_palette(record.style);
  // The row count stands for no header row, since no row index can equal it.
  std::size_t last_header = report.row_kinds.size();
  for (std::size_t r = 0; r < report.row_kinds.size(); ++r) {
    if (report.row_kinds[r] == ReportRowKind::HeaderRow) last_header = r;
  }
  struct Listed {
    core::CellRef at;
    // Points into the report, which therefore has to stay alive and unchanged until the writing
    // loop ends.
    const core::Value* value;
    std::uint32_t style;
  };
  std::vector<Listed> listed;
  // Many cells share a few styles; this local map asks the workbook's table only once for each
  // distinct one.
  std::unordered_map<model::Style, std::uint32_t, model::StyleHash> interned;
  model::StyleTable* styles = nullptr;
  auto intern = [&](model::Style style) -> std::uint32_t {
    auto found = interned.find(style);
    if (found != interned.end()) return found->second;
    // The shared table is opened for change on first use only, so a report without cells to style
    // leaves it alone.
    if (styles == nullptr) styles = &workbook.styles.mut();
    const std::uint32_t id = model::intern_style(*styles, style);
    interned.emplace(std::move(style), id);
    return id;
  };
  for (std::size_t r = 0; r < report.report_rows.size(); ++r) {
    const ReportRowKind kind = report.row_kinds[r];
    if (kind == ReportRowKind::FilterGap) continue;
    for (std::size_t c = 0; c < report.report_rows[r].size(); ++c) {
      const ReportCell& cell = report.report_rows[r][c];
      const bool only_filled = kind == ReportRowKind::FilterRow || kind == ReportRowKind::PlaceholderRow;
      // Filter and placeholder rows are styled only where they hold a value; in the other rows
      // empty cells are styled as well, so fills and borders run across the full width.
      if (only_filled && cell.value.is_empty()) continue;
      model::Style style;
      switch (kind) {
        case ReportRowKind::FilterRow:
          style.fill = refresh_solid(palette.filter_fill);
          style.font.bold = c == 0;
          break;
        case ReportRowKind::HeaderRow:
          style.font.bold = true;
          style.fill = refresh_solid(palette.header_fill);
          style.font.color = palette.header_font;
          // With several header rows, only the lowest draws the line that separates them from the
          // data.
          if (r == last_header) style.borders.bottom = model::BorderLine{model::BorderStyle::Thin, palette.border};
          break;
        case ReportRowKind::GroupRow:
        case ReportRowKind::SubtotalRow: style.font.bold = true; break;
        case ReportRowKind::GrandTotalRow:
          style.font.bold = true;
          style.borders.top = model::BorderLine{model::BorderStyle::Thin, palette.border};
          break;
        case ReportRowKind::PlaceholderRow:
          style.font.italic = true;
          style.font.color = model::Color::from_theme(1, 500);
          break;
        default: break;
      }
      if (cell.kind == ReportCellKind::RowItemLabel || cell.kind == ReportCellKind::ColumnItemLabel) {
        style.align.h = model::HAlign::Left;
      } else if ((cell.kind == ReportCellKind::SubtotalCell || cell.kind == ReportCellKind::GrandTotalCell) &&
                 !cell.value.is_number()) {
        // Total cells without a number, such as their captions, go left like the item labels.
        style.align.h = model::HAlign::Left;
      }
      style.align.indent = std::min<std::uint8_t>(cell.indent, 15);
      if (cell.number_format) style.set_num_fmt(*cell.number_format);
      const std::uint32_t id = intern(std::move(style));
      // Nothing is lost by leaving out an empty cell with style 0, as the placed range is cleared
      // before writing.
      if (cell.value.is_empty() && id == 0) continue;
      listed.push_back(Listed{{static_cast<std::uint32_t>(top + r), static_cast<std::uint32_t>(record.anchor.col + c)},
                              &cell.value, id});
    }
  }

  // Writing.
  model::Sheet* target = model::sheet_mut(workbook, sheet_index);
  if (target == nullptr) return refresh_fail("There's no such sheet.");
  // The former range is cleared too, because the new report may be smaller: going from 10 rows to
  // 6 would leave 4 old rows behind.
  if (record.last_range) model::clear_range(*target, *record.last_range);
  model::clear_range(*target, placed);
  std::map<std::uint32_t, float> needed;
  // Read only after all styles have been interned, so each listed id can be looked up in it.
  const model::StyleTable& table = *workbook.styles;
  for (const Listed& l : listed) {
    model::set_cell(*target, l.at.row, l.at.col, model::Cell{*l.value, nullptr, l.style});
    if (l.value->is_empty()) continue;
    const model::Style& style = model::style_by_id(table, l.style);
    const numfmt::SharedNumberFormat format = display::lookup_number_format(style.num_fmt_code());
    const std::string text = format ? display::format_number_with(*l.value, *format, workbook.date1904()) : std::string();
    // Adds 9 for each indent step and 14 as margin, up to 320: a text 100 wide with indent 2 needs
    // 100 + 18 + 14 = 132.
    const float w = std::min(320.0f, display::estimate_text_width(text, style.font.size, style.font.bold) +
                                         9.0f * style.align.indent + 14.0f);
    // A new entry starts at 0, and the widest cell of the column remains.
    float& slot = needed[l.at.col];
    slot = std::max(slot, w);
  }
  for (const auto& [col, w] : needed) {
    const model::LineInfo* line = target->cols.lookup(col);
    // A hidden column keeps its stored width for when it is shown again.
    if (line != nullptr && line->hidden) continue;
    const float current = line != nullptr && line->size ? *line->size : target->default_col_width;
    // Columns are only widened, so a width set larger by the user survives a refresh.
    if (w > current) target->cols[col].size = w;
  }

  // Recorded for the next refresh, which clears this range and treats its cells as the table's
  // own.
  target->pivots[pivot].last_range = placed;
  // The charts get the placed top row rather than the anchor's, since the row offsets count from
  // the report's first row, filter rows included.
  update_pivot_charts(workbook, target->name, record.name, placed.start.row, placed.start.col, report);
  return placed;
}

}  // namespace quorvel::engine::pivot
