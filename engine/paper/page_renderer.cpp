// The pages of a print run: the document, each page's geometry and blocks, their layers (gridlines,
// fills and data bars, borders, content, headings), the heading corner and the header and footer.

#include "engine/paper/page_renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "engine/header_footer_codes.hpp"
#include "engine/paper/page_objects.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"
#include "pdf/fonts.hpp"

namespace quorvel::engine {

namespace page_renderer {

// The constants are written as 0xRRGGBB, and pack_hex reorders them so that red is in the low
// byte. A grey comes out unchanged, but 0x102030 would become 0x302010, so a new colour has to go
// through pack_hex too.
constexpr std::uint32_t GRID_COLOR = pack_hex(0xB0B0B0);
constexpr std::uint32_t HEADING_LINE = pack_hex(0xA0A0A0);
constexpr std::uint32_t HEADING_FILL = pack_hex(0xF2F2F2);
constexpr std::uint32_t HEADING_TEXT = pack_hex(0x404040);
constexpr std::uint32_t WHITE = pack_hex(0xFFFFFF);
// From this many cells on, block_candidates lists just the stored and spilled cells of a block. A
// block of 1,000 rows by 60 columns has 60,000 cells and is still listed cell by cell.
constexpr std::uint64_t LARGE_BLOCK_CELLS = 60'001;

// The width follows the print scale between two bounds: 0.35 at scale 1, held at 0.1 below a scale
// of about 0.29 and at 0.5 above about 1.43.
float grid_width(float s) { return std::min(std::max(0.35f * s, 0.1f), 0.5f); }

struct Range {
  std::uint32_t first, last;
};

// The page's line ranges of one axis: the titles above the band first, then the band.
std::vector<Range> page_ranges(const std::optional<LineSpan>& titles, const PageBand& band) {
  std::vector<Range> out;
  // Titles inside or after the band are not repeated, and titles that run into it are cut just
  // before it: titles 0 to 4 with a band from 3 to 40 give 0 to 2, then 3 to 40. The subtraction
  // cannot wrap, since a title line before the band means band.first is at least 1. The band's
  // range stays last, which draw_print_page relies on to find the main block.
  if (titles && titles->first < band.first) out.push_back({titles->first, std::min(band.first - 1, titles->second)});
  out.push_back({band.first, band.last});
  return out;
}

// Adds up the sizes of the lines in the range, unscaled. It walks the sorted map of lines beside
// the counter, so a line without an entry counts with the default size. The range needs first <=
// last.
double line_sum(const model::LineMap& lines, float def, const Range& r) {
  double sum = 0;
  auto it = lines.lower_bound(r.first);
  for (std::uint32_t i = r.first;; ++i) {
    while (it != lines.end() && it->first < i) ++it;
    sum += (it != lines.end() && it->first == i) ? model::effective_line_size(it->second, def) : def;
    // The end is tested after the body because the range includes its last line; a test of i <=
    // r.last would not end for the largest 32-bit value.
    if (i == r.last) break;
  }
  return sum;
}

std::vector<float> boundaries(const model::LineMap& lines, float def, const Range& r, float start, float p) {
  std::vector<float> out;
  out.reserve(std::size_t(r.last - r.first) + 2);
  out.push_back(start);
  // The running position is kept in double and rounded to float for each entry, so rounding does
  // not build up over a long range.
  double at = start;
  auto it = lines.lower_bound(r.first);
  for (std::uint32_t i = r.first;; ++i) {
    while (it != lines.end() && it->first < i) ++it;
    const double size = (it != lines.end() && it->first == i) ? model::effective_line_size(it->second, def) : def;
    at += size * p;
    out.push_back(static_cast<float>(at));
    if (i == r.last) break;
  }
  return out;
}

// The style in force at a cell, without tables or conditional formats.
const model::Style& plain_style(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                std::uint32_t col) {
  return model::style_by_id(*workbook.styles, model::effective_style_id(sheet, row, col));
}

// A cell of the block lies in one of the block's merged areas exactly when it lies in one of the
// sheet's, which `lookups` finds without a look at each.
std::vector<core::CellRef> block_candidates(const PageBlock& block, const PrintSheetLookups& lookups) {
  const model::Sheet& sheet = *block.sheet;
  const core::RangeRef area{{block.first_row, block.first_col}, {block.last_row, block.last_col}};
  std::vector<core::CellRef> out;
  auto in_merge = [&](const core::CellRef& c) { return lookups.in_merge(c.row, c.col); };
  // Both factors are widened before the multiplication: 1,048,576 rows by 16,384 columns is over
  // 17 billion cells, too many for 32 bits.
  const std::uint64_t cells = (std::uint64_t(block.last_row) - block.first_row + 1) *
                              (std::uint64_t(block.last_col) - block.first_col + 1);
  if (cells >= LARGE_BLOCK_CELLS) {
    std::vector<core::CellRef> stored;
    for (const model::CellEntry& e : model::cells_in_range(sheet.cells, area)) stored.push_back({e.row, e.col});
    std::vector<core::CellRef> spilled;
    sheet.spill_values.for_each_in(area, [&](core::CellRef at, const core::Value&) { spilled.push_back(at); });
    // std::merge needs both lists sorted by row, then column, the order the comparison states. The
    // result is sorted too, so a cell that is both stored and spilled lands beside its twin and
    // the next step drops one of them.
    std::merge(stored.begin(), stored.end(), spilled.begin(), spilled.end(), std::back_inserter(out),
               [](const core::CellRef& a, const core::CellRef& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
  } else {
    out.reserve(static_cast<std::size_t>(cells));
    for (std::uint32_t r = block.first_row;; ++r) {
      for (std::uint32_t c = block.first_col;; ++c) {
        out.push_back({r, c});
        if (c == block.last_col) break;
      }
      if (r == block.last_row) break;
    }
  }
  // Cells in merged areas leave the list here; draw_block hands the areas themselves to
  // collect_print_cells through block.merges.
  if (!block.merges.empty()) std::erase_if(out, in_merge);
  return out;
}

// Labels the block's lines from the same boundaries its cells are drawn with, so headings and
// cells line up. It runs after draw_block has restored the page state, because the headings lie
// outside the block's clip.
void draw_block_headings(pdf::PdfPage& page, const PageBlock& block, bool columns, bool rows, float x0, float y0,
                         float heading_w, float heading_h) {
  const float lw = grid_width(block.s);
  const float size = 9.0f * std::max(block.s, 0.1f);
  if (columns) {
    for (std::size_t i = 0; i + 1 < block.xs.size(); ++i) {
      const float x = block.xs[i], w = block.xs[i + 1] - block.xs[i];
      // A column with no width gets no heading, but the index still advances, so the letters after
      // it stay right.
      if (!(w > 0)) continue;
      page.fill_rect(x, y0, w, heading_h, HEADING_FILL);
      page.stroke_rect(x, y0, w, heading_h, lw, HEADING_LINE);
      const std::string text = core::column_letters(block.first_col + std::uint32_t(i));
      const float tw = pdf::pdf_text_width(pdf::StandardFont::Helvetica, size, text);
      // Page positions grow downwards, so the baseline is set a little below the middle to make
      // the text look centred: with a height of 15 and a size of 9 it lies 7.5 + 3.15 = 10.65
      // below the top.
      page.draw_text(x + (w - tw) / 2, y0 + heading_h / 2 + 0.35f * size, size, pdf::StandardFont::Helvetica,
                     HEADING_TEXT, text);
    }
  }
  if (rows) {
    for (std::size_t i = 0; i + 1 < block.ys.size(); ++i) {
      const float y = block.ys[i], h = block.ys[i + 1] - block.ys[i];
      if (!(h > 0)) continue;
      page.fill_rect(x0, y, heading_w, h, HEADING_FILL);
      page.stroke_rect(x0, y, heading_w, h, lw, HEADING_LINE);
      // Rows are counted from 0 and shown from 1, so row 0 reads "1".
      const std::string text = std::to_string(std::uint64_t(block.first_row) + i + 1);
      const float tw = pdf::pdf_text_width(pdf::StandardFont::Helvetica, size, text);
      page.draw_text(x0 + (heading_w - tw) / 2, y + h / 2 + 0.35f * size, size, pdf::StandardFont::Helvetica,
                     HEADING_TEXT, text);
    }
  }
}

// Draws one block in layers: gridlines, then one pass over the records for fills and data bars,
// one for borders and one for content. The passes stay separate because neighbouring cells share
// edges, and a fill drawn later would cover part of a border already there.
void draw_block(pdf::PdfPage& page, const PageBlock& block, const model::Workbook& workbook, std::size_t sheet_index,
                bool gridlines, PrintSheetLookups& lookups) {
  const model::Sheet& sheet = *block.sheet;
  const float left = block.xs.front(), right = block.xs.back(), top = block.ys.front(), bottom = block.ys.back();
  // This return comes before save_state, so each saved state still meets its restore_state.
  if (!(right - left > 0) || !(bottom - top > 0)) return;
  const std::vector<core::CellRef> candidates = block_candidates(block, lookups);
  const std::vector<PrintCell> records =
      collect_print_cells(candidates, block.merges, sheet, sheet_index, workbook, lookups.cf(), &lookups);

  page.save_state();
  // A merged area can reach past the block, and its rectangle then does too; the clip cuts it at
  // the block's edges.
  page.clip_rect(left, top, right - left, bottom - top);
  const float gw = grid_width(block.s);
  if (gridlines) {
    for (const float x : block.xs) page.draw_line(x, top, x, bottom, gw, GRID_COLOR);
    for (const float y : block.ys) page.draw_line(left, y, right, y, gw, GRID_COLOR);
  }
  // Which records are the top-left cells of merged areas, and the area each covers (the first of
  // the block's areas that starts there).
  std::unordered_map<std::uint64_t, const core::RangeRef*> area_at;
  area_at.reserve(block.merges.size());
  // The key holds the row in the upper 32 bits and the column in the lower ones. emplace ignores a
  // second area with the same start, and the pointers stay good because block.merges does not
  // change during the call.
  for (const core::RangeRef& m : block.merges) area_at.emplace(std::uint64_t(m.start.row) << 32 | m.start.col, &m);
  // areas and rects run parallel to records: the same index means the same cell in all three, in
  // each of the passes below.
  std::vector<std::optional<core::RangeRef>> areas(records.size());
  std::vector<PdfRect> rects(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PrintCell& rec = records[i];
    if (!area_at.empty()) {
      const auto it = area_at.find(std::uint64_t(rec.row) << 32 | rec.col);
      if (it != area_at.end()) areas[i] = *it->second;
    }
    rects[i] = block_cell_rect(block, areas[i] ? *areas[i] : core::RangeRef{{rec.row, rec.col}, {rec.row, rec.col}});
  }
  // Cells in lines of size 0 have an empty rectangle and are left out of all three passes.
  auto drawable = [&](std::size_t i) { return rects[i].w > 0 && rects[i].h > 0; };
  const model::Theme& theme = *workbook.theme;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!drawable(i)) continue;
    const PdfRect& r = rects[i];
    const PrintCell& rec = records[i];
    if (rec.fill) {
      page.fill_rect(r.x, r.y, r.w, r.h, *rec.fill);
    } else if (areas[i] && gridlines) {
      // The gridlines were drawn straight across the block, so a merged area without a fill is
      // painted white to hide those inside it. The outline is then stroked again, as the paint
      // also covers the inner half of the lines around it.
      page.fill_rect(r.x, r.y, r.w, r.h, WHITE);
    }
    if (areas[i] && gridlines) page.stroke_rect(r.x, r.y, r.w, r.h, gw, GRID_COLOR);
    if (rec.cf && rec.cf->data_bar) {
      // The bar keeps 1.5 pixels clear on each side and fills its share of what is left. In a cell
      // 60 points wide with p at 0.75, a length of 0.5 gives (60 - 2.25) * 0.5 = 28.875 points. In
      // a cell narrower than the two gaps the width stops at 0 and does not turn negative.
      const float f = std::clamp(rec.cf->data_bar->length, 0.0f, 1.0f);
      const model::RgbTriple c = rec.cf->data_bar->color;
      page.fill_rect(r.x + 1.5f * block.p, r.y + 1.5f * block.p, std::max((r.w - 3 * block.p) * f, 0.0f),
                     std::max(r.h - 3 * block.p, 0.0f), pack_rgb(c.r, c.g, c.b));
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!drawable(i)) continue;
    const PdfRect& r = rects[i];
    model::Borders b = records[i].borders;
    if (areas[i]) {
      // The record carries the borders of the top-left cell, but the far edges of a merged area
      // belong to other cells. For rows 1 to 2 and columns 1 to 3, the right border comes from
      // cell (1, 3) and the bottom one from (2, 1).
      b.right = plain_style(workbook, sheet, areas[i]->start.row, areas[i]->end.col).borders.right;
      b.bottom = plain_style(workbook, sheet, areas[i]->end.row, areas[i]->start.col).borders.bottom;
    }
    draw_cell_border(page, b.top, theme, r.x, r.y, r.x + r.w, r.y, block.p);
    draw_cell_border(page, b.bottom, theme, r.x, r.y + r.h, r.x + r.w, r.y + r.h, block.p);
    draw_cell_border(page, b.left, theme, r.x, r.y, r.x, r.y + r.h, block.p);
    draw_cell_border(page, b.right, theme, r.x + r.w, r.y, r.x + r.w, r.y + r.h, block.p);
    draw_cell_border(page, b.diag_down, theme, r.x, r.y, r.x + r.w, r.y + r.h, block.p);
    draw_cell_border(page, b.diag_up, theme, r.x, r.y + r.h, r.x + r.w, r.y, block.p);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!drawable(i)) continue;
    draw_cell_content(page, block, records[i], rects[i], areas[i].has_value(), sheet, workbook);
  }
  page.restore_state();
}

}  // namespace page_renderer

// Turns a range of cells into a page rectangle, for ranges that reach out of the block as well.
// Edges within the block are read from its boundaries, so they match the gridlines exactly; others
// are worked out from the sheet's offsets and can lie before the block's start.
PdfRect block_cell_rect(const PageBlock& block, const core::RangeRef& cells) {
  const model::Sheet& sheet = *block.sheet;
  auto x_of = [&](std::uint32_t c) -> float {
    // One past the last column is accepted because xs has one entry more than the block has
    // columns: in a block of columns 2 to 4, column 5 gives xs[3], the right edge. The sum is made
    // in 64 bits so that it cannot wrap.
    if (c >= block.first_col && std::uint64_t(c) <= std::uint64_t(block.last_col) + 1) return block.xs[c - block.first_col];
    return block.xs.front() +
           float((model::column_offset(sheet, c) - model::column_offset(sheet, block.first_col)) * block.p);
  };
  auto y_of = [&](std::uint32_t r) -> float {
    if (r >= block.first_row && std::uint64_t(r) <= std::uint64_t(block.last_row) + 1) return block.ys[r - block.first_row];
    return block.ys.front() + float((model::row_offset(sheet, r) - model::row_offset(sheet, block.first_row)) * block.p);
  };
  const float x = x_of(cells.start.col), y = y_of(cells.start.row);
  // The far edge of the range is the near edge of the line after it, hence the + 1.
  return PdfRect{x, y, x_of(cells.end.col + 1) - x, y_of(cells.end.row + 1) - y};
}

void draw_cell_border(pdf::PdfPage& page, const model::BorderLine& line, const model::Theme& theme, float x1, float y1,
                      float x2, float y2, float p) {
  using model::BorderStyle;
  if (line.style == BorderStyle::None) return;
  // An automatic colour resolves to none and is drawn black.
  const std::uint32_t color = print_color(line.color, theme).value_or(0);
  if (line.style == BorderStyle::Double) {
    const float w = std::max(0.75f * p, 0.2f);
    // The two lines of a double border lie p to each side of the true edge, above and below a
    // horizontal one. Vertical and diagonal lines take the other branch and are shifted sideways.
    if (std::fabs(y1 - y2) < 0.001f) {
      page.draw_line(x1, y1 - p, x2, y2 - p, w, color);
      page.draw_line(x1, y1 + p, x2, y2 + p, w, color);
    } else {
      page.draw_line(x1 - p, y1, x2 - p, y2, w, color);
      page.draw_line(x1 + p, y1, x2 + p, y2, w, color);
    }
    return;
  }
  // The dash lengths scale with p, but the unit stops at 0.2 so that patterns do not shrink to
  // nothing at small print scales.
  const float d = std::max(p, 0.2f);
  float factor = 1;
  std::vector<float> dash;
  // A pattern lists drawn and blank lengths in turn, and an empty one gives a solid line. The
  // medium styles use the patterns of their thin counterparts at twice the width.
  switch (line.style) {
    case BorderStyle::Thin: break;
    case BorderStyle::Medium: factor = 2; break;
    case BorderStyle::Thick: factor = 3; break;
    case BorderStyle::Dashed: dash = {4 * d, 2 * d}; break;
    case BorderStyle::Dotted: dash = {d, d}; break;
    case BorderStyle::Hair: dash = {0.75f * d, 0.75f * d}; break;
    case BorderStyle::MediumDashed: factor = 2; dash = {4 * d, 2 * d}; break;
    case BorderStyle::DashDot: dash = {4 * d, 1.5f * d, d, 1.5f * d}; break;
    case BorderStyle::MediumDashDot: factor = 2; dash = {4 * d, 1.5f * d, d, 1.5f * d}; break;
    case BorderStyle::DashDotDot: dash = {4 * d, 1.5f * d, d, 1.5f * d, d, 1.5f * d}; break;
    case BorderStyle::MediumDashDotDot: factor = 2; dash = {4 * d, 1.5f * d, d, 1.5f * d, d, 1.5f * d}; break;
    case BorderStyle::SlantDashDot: factor = 2; dash = {4 * d, 1.5f * d, d, 1.5f * d}; break;
    default: break;
  }
  // With p at 0.75 a thick line is 2.25 wide; with p at 0.1 a thin one is raised from 0.1 to 0.25.
  const float width = std::clamp(factor * p, 0.25f, 6.0f);
  page.draw_line(x1, y1, x2, y2, width, color, dash);
}

void draw_header_footer(pdf::PdfPage& page, const SheetPagination& pg, std::size_t index_in_sheet,
                        const HeaderFooterContext& context) {
  const model::PrintSettings& s = pg.settings;
  const std::string* header = &s.header;
  const std::string* footer = &s.footer;
  // The first-page texts win over the odd and even ones. "First" means first in the sheet, while
  // odd or even goes by context.page, which draw_print_page sets to the number in the run: a sheet
  // that starts on page 4 uses its even header there unless it has a first-page one.
  if (index_in_sheet == 0 && s.different_first) {
    header = &s.first_header;
    footer = &s.first_footer;
  } else if (s.different_odd_even && context.page % 2 == 0) {
    header = &s.even_header;
    footer = &s.even_footer;
  }
  for (int part = 0; part < 2; ++part) {
    const std::string& text = part == 0 ? *header : *footer;
    if (text.empty()) continue;
    const ExpandedHeaderFooter sections = expand_header_footer(text, context);
    const HeaderFooterPiece* pieces[3] = {&sections.left, &sections.centre, &sections.right};
    for (int which = 0; which < 3; ++which) {
      const HeaderFooterPiece& piece = *pieces[which];
      // A section of nothing but white space is skipped before any font or size is worked out.
      if (core::trim_white_space(piece.text).empty()) continue;
      const float size = std::clamp(piece.size.value_or(10.0f), 1.0f, 72.0f);
      const pdf::StandardFont font = pdf::standard_font(0, piece.italic, piece.bold);
      std::vector<std::string_view> lines;
      std::string_view rest = piece.text;
      // Splits at line breaks and keeps empty lines. They draw nothing but still count in n, so a
      // break at the end of a footer lifts its text by one line.
      while (true) {
        const std::size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
      }
      const std::size_t n = lines.size();
      for (std::size_t i = 0; i < n; ++i) {
        if (lines[i].empty()) continue;
        const float w = pdf::pdf_text_width(font, size, lines[i]);
        // The centre section is centred on the whole page, not between the margins, so unequal
        // margins do not move it.
        const float x = which == 0 ? pg.margin_left : which == 1 ? (pg.page_width - w) / 2 : pg.page_width - pg.margin_right - w;
        // A header grows down from its distance and a footer grows up from its own, so the
        // footer's last line stays put. For two footer lines of size 10 on a page 792 high with a
        // distance of 36, the baselines are 741.8 and 753.8.
        const float y = part == 0 ? pg.header_distance + 0.8f * size + float(i) * 1.2f * size
                                  : pg.page_height - pg.footer_distance - 0.22f * size - float(n - 1 - i) * 1.2f * size;
        page.draw_text(x, y, size, font, 0, lines[i]);
      }
    }
  }
}

namespace page_renderer {

// The moment, names and numbering the header and footer of the pages of one run show.
struct RunContext {
  // Views of the caller's strings, which have to outlive the drawing of the run; each page copies
  // them into its own context.
  std::string_view title, path;
  HeaderFooterMoment moment;
  std::uint64_t total = 0;
};

// Page `index` of a sheet's pagination, the run's page `page_number`, drawn on `page`.
void draw_print_page(pdf::PdfPage& page, const model::Workbook& workbook, const SheetPagination& pg,
                     std::size_t index, std::int64_t page_number, const RunContext& run, PrintSheetLookups& lookups) {
  // The position is not checked here: render_run and render_pdf_page both leave out a sheet
  // position past the workbook's end before they come this far.
  const model::Sheet& sheet = *workbook.sheets[pg.sheet_position];
  // Sheet sizes are in pixels, and p turns them into points at the print scale: a column of 64
  // pixels at scale 0.5 takes 64 * 0.375 = 24 points.
  const float s = pg.scale, p = s * 0.75f;
  const float hw = pg.heading_width * p, hh = pg.heading_height * p;
  const auto [rb, cb] = pg.pages[index];
  if (rb >= pg.row_bands.size() || cb >= pg.col_bands.size()) return;
  const auto row_ranges = page_ranges(pg.title_rows, pg.row_bands[rb]);
  const auto col_ranges = page_ranges(pg.title_cols, pg.col_bands[cb]);
  // The sums cover titles and band together, in pixels, because centring has to place the page's
  // whole content.
  double content_w = 0, content_h = 0;
  for (const auto& r : col_ranges) content_w += line_sum(sheet.cols, sheet.default_col_width, r);
  for (const auto& r : row_ranges) content_h += line_sum(sheet.rows, sheet.default_row_height, r);
  const float printable_w = std::max(pg.page_width - pg.margin_left - pg.margin_right, 36.0f);
  const float printable_h = std::max(pg.page_height - pg.margin_top - pg.margin_bottom, 36.0f);
  // The headings count as part of the centred width. With 500 points to print on and 400 pixels of
  // content at p 0.75, the offset is (500 - 300) / 2 = 100. Content wider than the space gives 0,
  // so it starts at the margin and not to its left.
  const float off_x =
      pg.settings.center_h ? std::max((printable_w - float((pg.heading_width + content_w) * p)) / 2, 0.0f) : 0.0f;
  const float off_y =
      pg.settings.center_v ? std::max((printable_h - float((pg.heading_height + content_h) * p)) / 2, 0.0f) : 0.0f;
  const float x0 = pg.margin_left + off_x, y0 = pg.margin_top + off_y;
  float y_start = y0 + hh;
  PageBlock main_block;
  for (std::size_t ri = 0; ri < row_ranges.size(); ++ri) {
    float x_start = x0 + hw;
    // The blocks beside each other share one set of row boundaries, so their rows meet without a
    // gap.
    std::vector<float> ys = boundaries(sheet.rows, sheet.default_row_height, row_ranges[ri], y_start, p);
    for (std::size_t ci = 0; ci < col_ranges.size(); ++ci) {
      PageBlock block;
      block.first_row = row_ranges[ri].first;
      block.last_row = row_ranges[ri].last;
      block.first_col = col_ranges[ci].first;
      block.last_col = col_ranges[ci].last;
      block.xs = boundaries(sheet.cols, sheet.default_col_width, col_ranges[ci], x_start, p);
      block.ys = ys;
      block.p = p;
      block.s = s;
      block.sheet = &sheet;
      block.merges = lookups.merges_over({{block.first_row, block.first_col}, {block.last_row, block.last_col}});
      draw_block(page, block, workbook, pg.sheet_position, pg.settings.gridlines, lookups);
      // Column headings go with the top row of blocks and row headings with the leftmost ones, so
      // repeated titles do not bring a second set.
      if (pg.settings.headings) draw_block_headings(page, block, ri == 0, ci == 0, x0, y0, hw, hh);
      // The next block starts where this one ends. This has to be read before the block may be
      // moved into main_block below.
      x_start = block.xs.back();
      // The band's own block (the titles come first) is the last one: the objects are placed on it.
      if (ri + 1 == row_ranges.size() && ci + 1 == col_ranges.size()) main_block = std::move(block);
    }
    y_start = ys.back();
  }
  // Objects come after all the blocks and so lie on top of the cells, those of the title blocks
  // included.
  draw_page_objects(page, main_block, sheet, pg.sheet_position, workbook, &lookups);
  if (pg.settings.headings) {
    page.fill_rect(x0, y0, hw, hh, HEADING_FILL);
    page.stroke_rect(x0, y0, hw, hh, 0.3f, HEADING_LINE);
  }
  HeaderFooterContext context;
  context.sheet_name = sheet.name;
  context.file_name = std::string(run.title);
  context.path = std::string(run.path);
  context.date_text = run.moment.date_text;
  context.time_text = run.moment.time_text;
  context.page = page_number;
  context.pages = run.total;
  draw_header_footer(page, pg, index, context);
}

RunContext run_context(const model::Workbook& workbook, const std::vector<SheetPagination>& paginations,
                       std::string_view title, std::string_view path, std::optional<double> now_seconds) {
  // The moment is settled once for the run, so its pages show the same date and time even when
  // drawing takes a while.
  RunContext run{title, path,
                 now_seconds ? header_footer_date_time_at(*now_seconds, workbook.date1904())
                             : header_footer_date_time(workbook.date1904()),
                 0};
  // The total has to be known before the first page is drawn, since a header there may already
  // show the page count.
  for (const SheetPagination& p : paginations) run.total += p.pages.size();
  return run;
}

}  // namespace page_renderer

namespace {

// One page of a print run to draw: its sheet's pagination, its place there and in the run.
struct PageJob {
  // Points into the caller's list of paginations; draw_pages_in_order also compares it to tell
  // when a thread moves on to another sheet.
  const SheetPagination* pagination;
  std::size_t index;
  std::int64_t number;
};

// Pages drawn and not yet taken into the document, at most: a document that passes its limit stops
// within as many.
constexpr std::size_t PAGES_AHEAD = 256;
// An upper bound: 16 usable processors give 8 drawing threads, and 2 give 2.
constexpr unsigned PAGE_THREADS = 8;
// A file written while its pages are drawn has its head numbered by the fonts and pictures of this
// many first pages, the rest taken to use no other fonts and no pictures; when one does, the file is
// written again once all are drawn.
constexpr std::size_t PAGES_BEFORE_HEAD = 64;

// Draws the pages of `jobs` side by side, each on a page of its own, and hands them to `take` in
// order on this thread, so that the document's bytes are the same whatever the number of threads.
// `take` gives false to stop the drawing.
template <class Take>
void draw_pages_in_order(const model::Workbook& workbook, const std::vector<PageJob>& jobs,
                         const page_renderer::RunContext& run, Take&& take) {
  // A thread's lookups (conditional formats, tables, merged areas), for the sheet it drew last.
  struct Worker {
    std::optional<PrintSheetLookups> lookups;
    const SheetPagination* for_sheet = nullptr;
  };
  const auto draw = [&](Worker& w, const PageJob& job) {
    const SheetPagination& pg = *job.pagination;
    // Jobs are listed sheet by sheet, so a thread mostly meets the pagination it had before and
    // keeps its lookups. They are built anew when it changes.
    if (w.for_sheet != job.pagination) {
      w.for_sheet = job.pagination;
      w.lookups.emplace(*workbook.sheets[pg.sheet_position]);
    }
    pdf::PdfLoosePage loose(pg.page_width, pg.page_height);
    page_renderer::draw_print_page(loose.page(), workbook, pg, job.index, job.number, run, *w.lookups);
    return loose;
  };
  const std::size_t count = jobs.size();
  // With fewer than 4 pages, or one usable processor, the calling thread draws everything itself
  // and no lock is needed.
  const unsigned threads = count < 4 ? 1u : std::min(core::usable_processors(), PAGE_THREADS);
  if (threads <= 1) {
    Worker w;
    for (const PageJob& job : jobs) {
      if (!take(draw(w, job))) return;
    }
    return;
  }

  // Guards next, taken, stop, failure and the slots in pages while the drawing threads run. The
  // workbook and the jobs are shared without it because they are just read.
  std::mutex mutex;
  std::condition_variable drawn_cv;  // for this thread: a page drawn, a failure
  std::condition_variable room_cv;   // for the drawing threads: a page taken, the end
  // One slot per job: threads finish in any order, and the slot's index puts the pages back in
  // sequence. The vector keeps its size, so slots do not move.
  std::vector<std::optional<pdf::PdfLoosePage>> pages(count);
  std::size_t next = 0;   // the next page to draw
  std::size_t taken = 0;  // pages handed to `take`
  bool stop = false;
  std::exception_ptr failure;
  const auto work = [&] {
    Worker w;
    std::unique_lock lock(mutex);
    for (;;) {
      // A thread waits once drawing is PAGES_AHEAD pages in front of what was taken: with 10 pages
      // taken, the last one it may start has index 265.
      room_cv.wait(lock, [&] { return stop || next >= count || next < taken + PAGES_AHEAD; });
      if (stop || next >= count) return;
      // The page is claimed under the lock, so no two threads draw the same one; the drawing
      // itself then runs unlocked.
      const std::size_t k = next++;
      lock.unlock();
      try {
        pdf::PdfLoosePage page = draw(w, jobs[k]);
        lock.lock();
        pages[k].emplace(std::move(page));
      } catch (...) {
        // The exception may come from the drawing, with the lock released, or from storing the
        // page, with it held. Locking a held unique_lock would throw again, hence the test.
        if (!lock.owns_lock()) lock.lock();
        if (!failure) failure = std::current_exception();
        stop = true;
        room_cv.notify_all();
      }
      // Reached after a failure as well, so the calling thread wakes in both cases. It is the one
      // thread that waits on this condition.
      drawn_cv.notify_one();
    }
  };
  // Declared after the mutex, the conditions and the slots, so it is destroyed before them and no
  // thread outlives what it uses.
  std::vector<std::jthread> workers;
  const auto finish = [&] {
    {
      // stop is set under the mutex so that a thread between testing its condition and going to
      // sleep cannot miss the wake-up. Clearing the vector then joins the threads, each of which
      // first finishes the page in hand.
      const std::lock_guard hold(mutex);
      stop = true;
    }
    room_cv.notify_all();
    workers.clear();
  };
  try {
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
    // Not one thread could be started, so the pages are drawn here one after the other.
    if (workers.empty()) {
      Worker w;
      for (const PageJob& job : jobs) {
        if (!take(draw(w, job))) return;
      }
      return;
    }
    for (std::size_t k = 0; k < count; ++k) {
      std::optional<pdf::PdfLoosePage> page;
      {
        std::unique_lock lock(mutex);
        // Waits for page k itself, even when later pages are ready, which is what keeps the order.
        // A failure ends the wait too and is looked at first.
        drawn_cv.wait(lock, [&] { return failure != nullptr || pages[k].has_value(); });
        if (failure) break;
        page = std::move(pages[k]);
        // Moving out of an optional leaves it holding an emptied page, so the slot is reset to let
        // that go.
        pages[k].reset();
        taken = k + 1;
      }
      room_cv.notify_all();
      // take runs without the lock, so threads go on drawing while a page is added or written.
      if (!take(std::move(*page))) break;
    }
  } catch (...) {
    // Without this, threads waiting for room would not be told to stop, and joining them would
    // hang.
    finish();
    throw;
  }
  finish();
  // The threads are joined by now, so failure can be read without the lock and no thread is still
  // using the workbook when the exception leaves.
  if (failure) std::rethrow_exception(failure);
}

// The fonts and the objects of the pictures of one page, as a file's plan counts them.
void plan_page(const pdf::PdfPage& page, pdf::PdfFilePlan& plan) {
  // Fonts add up over the pages: once set, a flag stays set.
  for (std::size_t f = 0; f < pdf::STANDARD_FONT_COUNT; ++f) {
    plan.fonts[f] = plan.fonts[f] || page.font_used(static_cast<pdf::StandardFont>(f));
  }
  std::uint32_t objects = 0;
  // A picture with alpha takes two objects and another takes one, so a page with one of each
  // counts 3. The counts are appended, so pages have to be planned in document order.
  for (const pdf::PdfImage& image : page.images()) objects += image.alpha ? 2 : 1;
  plan.image_objects.push_back(objects);
}

RenderedPdf render_run(const model::Workbook& workbook, const std::vector<SheetPagination>& paginations,
                       std::string_view title, std::string_view path, std::optional<double> now_seconds,
                       const PdfOutput* output) {
  pdf::PdfDocument doc;
  doc.title = workbook.props.title.empty() ? std::string(title) : workbook.props.title;
  doc.author = workbook.props.author;
  const page_renderer::RunContext run = page_renderer::run_context(workbook, paginations, title, path, now_seconds);
  std::vector<PageJob> jobs;
  std::int64_t page_number = 0;
  for (const SheetPagination& pg : paginations) {
    if (pg.sheet_position >= workbook.sheets.size()) continue;
    for (std::size_t index = 0; index < pg.pages.size(); ++index) {
      // The number goes up before the bands are checked, so a page left out for its bands still
      // uses one and the pages after it keep theirs.
      ++page_number;
      const auto [rb, cb] = pg.pages[index];
      if (rb >= pg.row_bands.size() || cb >= pg.col_bands.size()) continue;
      jobs.push_back(PageJob{&pg, index, page_number});
    }
  }
  // With an output, the file is written as the pages come: its head once the first pages are in,
  // then each page. The pages keep what they drew until the end, in case the head proves wrong.
  std::optional<pdf::PdfFileWriter> file;
  pdf::PdfFilePlan taken;  // of the pages in the document
  bool head_holds = true;  // the pages written after the head agree with it
  // This runs on the calling thread, page by page in order, so the document, the plan and the file
  // writer need no lock.
  draw_pages_in_order(workbook, jobs, run, [&](pdf::PdfLoosePage page) {
    if (!doc.add_loose_page(std::move(page))) return false;
    if (output == nullptr) return true;
    const std::size_t k = doc.page_count() - 1;
    plan_page(doc.page(k), taken);
    if (!file) {
      // With 200 jobs the head waits for 64 pages; with 10 it waits for all 10.
      if (doc.page_count() < std::min(jobs.size(), PAGES_BEFORE_HEAD)) return true;
      pdf::PdfFilePlan ahead = taken;
      // The pages still to come are planned with no picture objects: of 200 entries, the first 64
      // are real counts and 136 are zeros.
      ahead.image_objects.resize(jobs.size(), 0);
      file.emplace(std::move(ahead), doc, output->write);
      for (std::size_t i = 0; i < doc.page_count(); ++i) file->write_page(doc.page(i), false);
      return true;
    }
    // Once the head is wrong no more is written, but pages are still added and counted, as the
    // file written anew at the end needs them all.
    if (!head_holds) return true;
    // A later page breaks the head when it has a picture or uses a font that none of the first
    // pages did. taken already includes page k at this point.
    head_holds = taken.image_objects[k] == 0 && taken.fonts == file->plan().fonts;
    if (head_holds) file->write_page(doc.page(k), false);
    return true;
  });
  RenderedPdf out;
  out.pages = doc.page_count();
  out.over_limit = doc.over_limit();
  // Checked before the file is finished or begun again, so what the output has by then stays
  // incomplete.
  if (out.over_limit) return out;
  // Without pages the file writer was not created, so the output has had nothing yet and takes the
  // whole document in one call.
  if (output == nullptr || doc.page_count() == 0) {
    std::string bytes = pdf::write_pdf(std::move(doc));
    out.size = bytes.size();
    if (output == nullptr) {
      out.bytes = std::move(bytes);
    } else {
      output->write(bytes);
    }
    return out;
  }
  // The plan has an entry for each job, so this comparison also fails when fewer pages reached the
  // document than there were jobs.
  if (file && head_holds && file->plan() == taken) {
    out.size = file->finish();
    return out;
  }
  // restart is called just when bytes of the first attempt went out; the second attempt then uses
  // the real counts of all the pages.
  if (file) output->restart();
  pdf::PdfFileWriter whole(std::move(taken), doc, output->write);
  for (std::size_t i = 0; i < doc.page_count(); ++i) whole.write_page(doc.page(i));
  out.size = whole.finish();
  return out;
}

}  // namespace

RenderedPdf render_pdf_pages(const model::Workbook& workbook, const std::vector<SheetPagination>& paginations,
                             std::string_view title, std::string_view path, std::optional<double> now_seconds) {
  // No output: the file comes back in the result's bytes.
  return render_run(workbook, paginations, title, path, now_seconds, nullptr);
}

RenderedPdf render_pdf_pages_to(const model::Workbook& workbook, const std::vector<SheetPagination>& paginations,
                                std::string_view title, std::string_view path, const PdfOutput& output,
                                std::optional<double> now_seconds) {
  // The result's bytes stay empty here; it reports the page count, the size and whether the limit
  // was passed.
  return render_run(workbook, paginations, title, path, now_seconds, &output);
}

// Finds the pagination that holds the page by taking off the page counts before it. With
// paginations of 3 and 5 pages, page 4 is index 1 of the second and is numbered 3 + 1 + 1 = 5.
std::optional<pdf::PdfPage> render_pdf_page(const model::Workbook& workbook,
                                            const std::vector<SheetPagination>& paginations, std::size_t page,
                                            std::string_view title, std::string_view path,
                                            std::optional<double> now_seconds) {
  // Built from all the paginations, not just the one drawn, so a page count in the header shows
  // the run's total.
  const page_renderer::RunContext run = page_renderer::run_context(workbook, paginations, title, path, now_seconds);
  std::int64_t page_number = 0;
  std::size_t skip = page;
  for (const SheetPagination& pg : paginations) {
    if (skip >= pg.pages.size()) {
      skip -= pg.pages.size();
      page_number += std::int64_t(pg.pages.size());
      continue;
    }
    if (pg.sheet_position >= workbook.sheets.size()) return std::nullopt;
    PrintSheetLookups lookups(*workbook.sheets[pg.sheet_position]);
    pdf::PdfPage out(pg.page_width, pg.page_height);
    page_renderer::draw_print_page(out, workbook, pg, skip, page_number + std::int64_t(skip) + 1, run, lookups);
    return out;
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
