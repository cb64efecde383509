/*
 * Places the pages of one sheet in a grid on a canvas and converts between sheet lines and canvas
 * points. `build_paper_layout` takes the scale and margins from the normal pagination, cuts a
 * range starting at the first cell into bands with them, and turns the page measures into sheet
 * pixels. The other public functions only read the finished `PaperLayout`. Going to the canvas
 * they add page, margin and in-band offsets; coming back they find the page first and then the
 * line within its band.
 */
#include "engine/paper/paper_layout.hpp"

#include <algorithm>
#include <cmath>

#include "model/workbook.hpp"

namespace quorvel::engine {

namespace {

constexpr std::uint32_t PAPER_LAST_ROW = 1'048'575, PAPER_LAST_COL = 16'383;
// There can be no more bands than lines, so with this limit the cutting is not stopped early on
// either axis.
constexpr std::size_t PAPER_BAND_LIMIT = 1'048'576;

// The band a line lies in: the first whose last line is at or after it, else the last band.
std::size_t paper_band_of(const std::vector<PageBand>& bands, std::uint32_t line) {
  if (bands.empty()) return 0;
  const auto it = std::lower_bound(bands.begin(), bands.end(), line,
                                   [](const PageBand& b, std::uint32_t l) { return b.last < l; });
  return it == bands.end() ? bands.size() - 1 : std::size_t(it - bands.begin());
}

// The line whose span holds the offset; an offset on a boundary belongs to the later line.
std::uint32_t paper_line_at(const model::LineLayout& lines, double offset) {
  const auto& e = lines.entries;
  const std::uint32_t count = std::max<std::uint32_t>(lines.line_count, 1);
  // The last entry starting at or before the offset.
  auto it = std::upper_bound(e.begin(), e.end(), offset, [](double o, const model::LineLayoutEntry& x) { return o < x.start; });
  std::uint32_t line = 0;
  if (it == e.begin()) {
    line = lines.default_size > 0 ? std::uint32_t(std::min(std::floor(offset / lines.default_size), double(count - 1))) : 0;
    // Never past the first entry.
    if (!e.empty()) line = std::min(line, e.front().index);
  } else {
    const model::LineLayoutEntry& at = *(it - 1);
    const double end = at.start + at.size;
    if (offset < end) {
      line = at.index;
    } else if (lines.default_size > 0) {
      const double n = std::floor((offset - end) / lines.default_size);
      line = std::uint32_t(std::min(double(at.index) + 1 + n, double(count - 1)));
      // Rounding must not carry the result past the next entry.
      if (it != e.end()) line = std::min(line, it->index);
    } else {
      line = at.index + 1;
    }
    // A hidden line (size 0) never holds an offset: the next line does.
    while (true) {
      const auto next = std::lower_bound(e.begin(), e.end(), line, [](const model::LineLayoutEntry& x, std::uint32_t l) { return x.index < l; });
      // Several hidden lines in a row are stepped over one by one. The walk ends at the last line
      // even if that is hidden, so the index stays in range.
      if (next == e.end() || next->index != line || next->size > 0 || line + 1 >= count) break;
      ++line;
    }
  }
  return std::min(line, count - 1);
}

std::uint32_t paper_line_at_canvas(const std::vector<PageBand>& bands, const model::LineLayout& lines, double pos,
                                   double page, double gap, double margin) {
  if (bands.empty()) return 0;
  // Page k starts at gap + k * (page + gap), and taking off half a gap puts the border between
  // pages mid-gap. With pages of 800 and a gap of 14, page 1 starts at 828 and is chosen from 821
  // on.
  const std::size_t k = std::size_t(std::clamp(std::floor((pos - gap / 2) / (page + gap)), 0.0, double(bands.size() - 1)));
  const PageBand& band = bands[k];
  const double into = pos - (gap + double(k) * (page + gap)) - margin;
  // Positions in the gap or margin before the cells give the band's first line.
  if (!(into > 0)) return band.first;
  // The band's own start is added because `paper_line_at` measures from the start of the sheet.
  // The clamp then keeps positions in the far margin on the band's last line.
  const std::uint32_t line = paper_line_at(lines, into + model::line_offset(lines, band.first));
  return std::clamp(line, band.first, band.last);
}

std::size_t paper_page_at(std::size_t bands, double pos, double page, double gap) {
  if (bands == 0) return 0;
  const double k = std::floor((pos - gap / 2) / (page + gap));
  // Positions outside the grid go to the nearest page, and a quotient that is not finite gives
  // page 0.
  return std::size_t(std::clamp(std::isfinite(k) ? k : 0.0, 0.0, double(bands - 1)));
}

std::pair<std::size_t, std::size_t> paper_print_bands(const std::vector<PageBand>& bands, std::uint32_t first,
                                                      std::uint32_t last) {
  std::size_t a = 0;
  for (std::size_t i = 0; i < bands.size(); ++i)
    if (bands[i].last >= first) {
      a = i;
      break;
    }
  std::size_t b = a;
  for (std::size_t i = bands.size(); i-- > a;)
    if (bands[i].first <= last) {
      b = i;
      break;
    }
  return {a, b};
}

}  // namespace

std::optional<PaperLayout> build_paper_layout(const model::SheetList& sheets, std::size_t index, std::uint32_t min_row,
                                              std::uint32_t min_col) {
  if (index >= sheets.size()) return std::nullopt;
  const std::optional<SheetPagination> first = paginate_sheet(sheets, index, PrintScope{}, std::nullopt);
  if (!first) return std::nullopt;
  const model::Sheet& sheet = *sheets[index];
  // The copy keeps the scale, margins, titles, headings and break setting, so only the range
  // differs from the printed pagination.
  SheetPagination wide = *first;
  // The bands are counted from A1 even when the print range starts further in. The end is the
  // larger of the wanted line and the print range's end, held to the sheet's last line.
  wide.print_range = core::RangeRef{{0, 0},
                                    {std::min(std::max(min_row, first->print_range.end.row), PAPER_LAST_ROW),
                                     std::min(std::max(min_col, first->print_range.end.col), PAPER_LAST_COL)}};
  PageBands bands = break_into_bands(sheet, wide, PAPER_BAND_LIMIT);
  PaperLayout out;
  out.row_bands = std::move(bands.rows);
  out.col_bands = std::move(bands.cols);
  out.print_row_bands = paper_print_bands(out.row_bands, first->print_range.start.row, first->print_range.end.row);
  out.print_col_bands = paper_print_bands(out.col_bands, first->print_range.start.col, first->print_range.end.col);
  out.row_lines = model::line_layout(sheet.rows, sheet.default_row_height, model::ROW_LINE_COUNT);
  out.col_lines = model::line_layout(sheet.cols, sheet.default_col_width, model::COL_LINE_COUNT);
  const double s = std::clamp(double(first->scale), 0.1, 4.0);
  // Lines keep their unscaled pixel sizes, so the page grows instead: 612 points are 816 pixels at
  // scale 1 and 1632 at scale 0.5.
  const auto units = [&](float pt) { return double(pt) / 0.75 / s; };
  out.page_width = units(first->page_width);
  out.page_height = units(first->page_height);
  out.margin_left = units(first->margin_left);
  out.margin_right = units(first->margin_right);
  out.margin_top = units(first->margin_top);
  out.margin_bottom = units(first->margin_bottom);
  out.header_distance = units(first->header_distance);
  out.footer_distance = units(first->footer_distance);
  // Dividing by the scale leaves a gap of 14 once the canvas is drawn at that scale.
  out.page_gap = 14 / s;
  out.paper_width_pt = first->page_width;
  out.paper_height_pt = first->page_height;
  out.scale = first->scale;
  out.rows_reach_end = !out.row_bands.empty() && out.row_bands.back().last >= PAPER_LAST_ROW;
  out.cols_reach_end = !out.col_bands.empty() && out.col_bands.back().last >= PAPER_LAST_COL;
  out.settings = first->settings;
  return out;
}

PaperPosition paper_column_x(const PaperLayout& l, std::uint32_t col) {
  const std::size_t band = paper_band_of(l.col_bands, col);
  const std::uint32_t first = l.col_bands.empty() ? 0 : l.col_bands[band].first;
  // The offset counts only the lines of the band itself, not repeated titles or headings. A column
  // past the last band is measured onwards from the last page.
  const double in_band = model::line_offset(l.col_lines, col) - model::line_offset(l.col_lines, first);
  return {l.page_gap + double(band) * (l.page_width + l.page_gap) + l.margin_left + in_band, in_band, band};
}

PaperPosition paper_row_y(const PaperLayout& l, std::uint32_t row) {
  const std::size_t band = paper_band_of(l.row_bands, row);
  const std::uint32_t first = l.row_bands.empty() ? 0 : l.row_bands[band].first;
  const double in_band = model::line_offset(l.row_lines, row) - model::line_offset(l.row_lines, first);
  return {l.page_gap + double(band) * (l.page_height + l.page_gap) + l.margin_top + in_band, in_band, band};
}

std::uint32_t paper_column_at(const PaperLayout& l, double x) {
  return paper_line_at_canvas(l.col_bands, l.col_lines, x, l.page_width, l.page_gap, l.margin_left);
}

std::uint32_t paper_row_at(const PaperLayout& l, double y) {
  return paper_line_at_canvas(l.row_bands, l.row_lines, y, l.page_height, l.page_gap, l.margin_top);
}

std::size_t paper_page_column_at(const PaperLayout& l, double x) {
  return paper_page_at(l.col_bands.size(), x, l.page_width, l.page_gap);
}
std::size_t paper_page_row_at(const PaperLayout& l, double y) {
  return paper_page_at(l.row_bands.size(), y, l.page_height, l.page_gap);
}
double paper_page_left(const PaperLayout& l, std::size_t c) { return l.page_gap + double(c) * (l.page_width + l.page_gap); }
double paper_page_top(const PaperLayout& l, std::size_t r) { return l.page_gap + double(r) * (l.page_height + l.page_gap); }

bool paper_cell_at(const PaperLayout& l, double x, double y) {
  if (l.col_bands.empty() || l.row_bands.empty()) return false;
  const std::size_t pc = paper_page_column_at(l, x), pr = paper_page_row_at(l, y);
  const double left = paper_page_left(l, pc), top = paper_page_top(l, pr);
  // The page lookup returns the nearest page even for points in a gap or off the grid, so the
  // point must be tested against that page's edges. The negated form also turns away NaN.
  if (!(x >= left && x < left + l.page_width && y >= top && y < top + l.page_height)) return false;
  const PageBand& cb = l.col_bands[pc];
  const PageBand& rb = l.row_bands[pr];
  // The cells end at the margin or after the band's last line, whichever comes first. This cuts
  // off a line wider than the page and leaves out the blank space beside a short band.
  const double right = std::min(left + l.margin_left + std::max(l.page_width - l.margin_left - l.margin_right, 1.0),
                                left + l.margin_left + model::line_offset(l.col_lines, cb.last + 1) -
                                    model::line_offset(l.col_lines, cb.first));
  const double bottom = std::min(top + l.margin_top + std::max(l.page_height - l.margin_top - l.margin_bottom, 1.0),
                                 top + l.margin_top + model::line_offset(l.row_lines, rb.last + 1) -
                                     model::line_offset(l.row_lines, rb.first));
  return x >= left + l.margin_left && x < right && y >= top + l.margin_top && y < bottom;
}

std::optional<HeaderFooterHit> hit_test_header_footer(const PaperLayout& l, double x, double y) {
  const std::size_t pc = paper_page_column_at(l, x), pr = paper_page_row_at(l, y);
  const double left = paper_page_left(l, pc), top = paper_page_top(l, pr);
  if (!(x >= left && x < left + l.page_width && y >= top && y < top + l.page_height)) return std::nullopt;
  HeaderFooterHit hit;
  hit.page_row = pr;
  hit.page_col = pc;
  // Only the top and bottom margins count, and a margin of 0 can never be hit.
  if (y < top + l.margin_top) hit.part = PaperBandPart::Header;
  else if (y >= top + l.page_height - l.margin_bottom) hit.part = PaperBandPart::Footer;
  else return std::nullopt;
  // Each section is at least one unit wide, so the division below is sound even when the side
  // margins fill the page.
  const double third = std::max(l.page_width - l.margin_left - l.margin_right, 3.0) / 3;
  const double k = std::floor((x - left - l.margin_left) / third);
  // With side margins of 96 on a page 816 wide, a third is 208, so a point 400 from the page's
  // left edge gives floor(304 / 208) = 1, the centre. Points in the side margins go to the nearest
  // section.
  hit.section = std::uint8_t(std::clamp(std::isfinite(k) ? k : 0.0, 0.0, 2.0));
  return hit;
}

}  // namespace quorvel::engine
