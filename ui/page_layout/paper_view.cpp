/*
 * Builds and caches the page layout of a sheet, works out which pages are in view and paints the
 * desk, the pages and the rulers. The painting functions take a finished layout and a PaperScreen,
 * whose mapping places what they draw. Pages and rulers both get their range from visible_pages,
 * so ruler segments line up with the pages. The layouts in the cache are constant and replaced
 * whole, so a caller can go on using one it holds after the cache has moved to another.
 */
#include "ui/page_layout/paper_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/paper/paper_layout.hpp"
#include "model/geometry.hpp"
#include "model/workbook.hpp"

namespace quorvel::ui::page_layout {

using platform::Color;
using platform::Rect;
using platform::Vec2;

namespace {

// The visit limit counts pages walked through in one paint, the cell limit those that get cells,
// and the ruler limit the segments on each ruler, so a far zoomed-out view stays bounded.
constexpr std::size_t PAPER_VISIT_LIMIT = 2000, PAPER_CELL_PAGES = 96, PAPER_RULER_PAGES = 201;
constexpr float PAPER_RULER = 18;
// Zero-based indices of the last row and column of a sheet with 1,048,576 rows and 16,384 columns.
constexpr std::uint32_t PAPER_LAST_ROW = 1'048'575, PAPER_LAST_COL = 16'383;

// Needs a non-null `wb`. The address alone is not enough, since a new workbook can be allocated
// where a freed one was; locking the weak pointer rules that out. The index is checked before the
// sheet record is read, and that record is compared too because a sheet can be replaced at the
// same index.
bool paper_key_matches(const PaperLayoutCache& c, std::uint64_t book, const std::shared_ptr<const model::Workbook>& wb,
                       std::size_t sheet) {
  return c.layout && c.book == book && c.workbook_key == wb.get() && c.workbook.lock() == wb && c.sheet == sheet &&
         sheet < wb->sheets.size() && c.sheet_key == wb->sheets[sheet].get();
}

// `sheet` must be a valid index of `wb`. Layout and keys are written together, since a layout
// under stale keys would be taken for another sheet's. The workbook is held weakly, so the cache
// does not keep it alive.
void paper_store(PaperLayoutCache& c, std::uint64_t book, const std::shared_ptr<const model::Workbook>& wb,
                 std::size_t sheet, engine::PaperLayout layout) {
  c.layout = std::make_shared<const engine::PaperLayout>(std::move(layout));
  c.book = book;
  c.workbook = wb;
  c.workbook_key = wb.get();
  c.sheet = sheet;
  c.sheet_key = wb->sheets[sheet].get();
  ++c.builds;
}

// A layout that runs to the end of an axis covers any index on it; otherwise its last band
// decides, and an axis without bands reaches nothing.
bool paper_reaches(const engine::PaperLayout& l, std::uint32_t row, std::uint32_t col) {
  return (l.rows_reach_end || (!l.row_bands.empty() && l.row_bands.back().last >= row)) &&
         (l.cols_reach_end || (!l.col_bands.empty() && l.col_bands.back().last >= col));
}

// With a step of 512, 513 gives 1024 while 512 stays 512. The sum is done in 64 bits so that
// values near the 32-bit limit do not wrap, and the cap keeps the last step inside the sheet: row
// 1,048,300 would round to 1,048,576 and becomes 1,048,575.
std::uint32_t paper_round_up(std::uint64_t v, std::uint64_t step, std::uint32_t cap) {
  return std::uint32_t(std::min<std::uint64_t>((v + step - 1) / step * step, cap));
}

// The rectangles of the desk that no visible page covers (each page is opaque and painted over
// it): the gaps between the page columns, full height, and within each page column the gaps between
// its pages. The edges are the pages' own, so desk and pages meet without a gap or an overlap. When
// more pages show than are visited, the whole cell area.
void paper_desk(platform::Painter& painter, const engine::PaperLayout& l, const PaperScreen& s, const PageRange& pages,
                Color desk) {
  const Rect c = s.cells;
  // 50 page columns by 41 page rows make 2,050 pages, above the limit. The page loop stops early
  // in that case, so the gaps between pages cannot be relied on to leave nothing unpainted.
  if (!pages.any || (pages.last_col - pages.first_col + 1) * (pages.last_row - pages.first_row + 1) > PAPER_VISIT_LIMIT) {
    painter.rect_filled(c, desk);
    return;
  }
  // Holds the right edge of the last page column handled: each pass fills from there to the next
  // page, and the fill after the loop takes what remains on the right. `y` does the same downwards
  // within a column.
  float x = c.min.x;
  for (std::size_t pc = pages.first_col; pc <= pages.last_col; ++pc) {
    const double x0 = engine::paper_page_left(l, pc);
    const float left = s.at(x0, 0).x, right = s.at(x0 + l.page_width, 0).x;
    painter.rect_filled(Rect{{x, c.min.y}, {left, c.max.y}}, desk);
    float y = c.min.y;
    for (std::size_t pr = pages.first_row; pr <= pages.last_row; ++pr) {
      const double y0 = engine::paper_page_top(l, pr);
      painter.rect_filled(Rect{{left, y}, {right, s.at(0, y0).y}}, desk);
      y = s.at(0, y0 + l.page_height).y;
    }
    painter.rect_filled(Rect{{left, y}, {right, c.max.y}}, desk);
    x = right;
  }
  painter.rect_filled(Rect{{x, c.min.y}, {c.max.x, c.max.y}}, desk);
}

// A colour at a share of its strength (the toolkit blends straight alpha).
Color paper_faded(Color c, float share) { return Color::rgba(c.r, c.g, c.b, std::uint8_t(std::lround(c.a * share))); }

}  // namespace

// Works in up to two builds: one without any wanted reach, which supplies the print scale needed
// to convert pixels to layout units, and a second if the visible corner lies beyond it. Returns
// null for a missing workbook, a bad index or a failed build; when the second build fails the
// cache keeps its previous layout.
std::shared_ptr<const engine::PaperLayout> paper_layout_for_view(PaperLayoutCache& cache, std::uint64_t book,
                                                                 const std::shared_ptr<const model::Workbook>& wb,
                                                                 std::size_t sheet_index, float view_width,
                                                                 float view_height, float scroll_x, float scroll_y) {
  if (!wb || sheet_index >= wb->sheets.size()) return nullptr;
  const model::Sheet& sheet = *wb->sheets[sheet_index];
  if (!paper_key_matches(cache, book, wb, sheet_index)) {
    std::optional<engine::PaperLayout> first = engine::build_paper_layout(wb->sheets, sheet_index, 0, 0);
    if (!first) return nullptr;
    paper_store(cache, book, wb, sheet_index, std::move(*first));
  }
  // Refers into the cached object, so it must not be read after paper_store below has replaced
  // that object.
  const engine::PaperLayout& l = *cache.layout;
  // Pixels per layout unit. Zoom 100 at print scale 1 gives 0.8, so a view 1,200 px wide spans
  // 1,500 units. The clamps keep the product at about 0.008 or more, so the divisions below do not
  // meet zero.
  const double g = std::max(0.001, double(std::clamp(float(sheet.zoom) / 100.0f, 0.1f, 4.0f)) * 0.8 *
                                       double(std::clamp(l.scale, 0.1f, 4.0f)));
  // Offsets that are negative or not finite count as the sheet's start.
  const auto finite = [](double v) { return std::isfinite(v) ? std::max(v, 0.0) : 0.0; };
  // The lookup is given row heights alone, without page margins or gaps. One row is added beyond
  // the one found, and the result is held to the last row.
  const std::uint32_t row = std::min<std::uint32_t>(
      model::index_at_offset(finite(scroll_y + view_height / g), sheet.default_row_height, sheet.rows, model::ROW_LINE_COUNT) + 1,
      PAPER_LAST_ROW);
  const std::uint32_t col = std::min<std::uint32_t>(
      model::index_at_offset(finite(scroll_x + view_width / g), sheet.default_col_width, sheet.cols, model::COL_LINE_COUNT) + 1,
      PAPER_LAST_COL);
  if (paper_reaches(l, row, col)) return cache.layout;
  // A view that needs row 700 and column 40 asks for 1024 and 64, so scrolling on within that
  // reach finds the cached layout sufficient and builds nothing.
  std::optional<engine::PaperLayout> grown = engine::build_paper_layout(
      wb->sheets, sheet_index, paper_round_up(row, 512, PAPER_LAST_ROW), paper_round_up(col, 32, PAPER_LAST_COL));
  if (!grown) return nullptr;
  paper_store(cache, book, wb, sheet_index, std::move(*grown));
  return cache.layout;
}

// Reports nothing to the caller: with a missing workbook, a bad index or a failed build the cache
// stays as it was.
void paper_layout_covering(PaperLayoutCache& cache, std::uint64_t book, const std::shared_ptr<const model::Workbook>& wb,
                           std::size_t sheet_index, std::uint32_t row, std::uint32_t col) {
  if (!wb || sheet_index >= wb->sheets.size()) return;
  const bool same = paper_key_matches(cache, book, wb, sheet_index);
  if (same && paper_reaches(*cache.layout, row, col)) return;
  // A request further along one axis must not lose what is already reached on the other. If the
  // cached rows end at 600 and row 100 is asked for with a distant column, the build goes to row
  // 664.
  if (cache.layout && same) {
    if (!cache.layout->row_bands.empty()) row = std::max(row, cache.layout->row_bands.back().last);
    if (!cache.layout->col_bands.empty()) col = std::max(col, cache.layout->col_bands.back().last);
  }
  // Near the 32-bit limit the extra rows would wrap round to a small number, so the sum is pinned
  // to the maximum instead.
  const std::uint32_t r = row > UINT32_MAX - 64 ? UINT32_MAX : row + 64;
  const std::uint32_t c = col > UINT32_MAX - 8 ? UINT32_MAX : col + 8;
  std::optional<engine::PaperLayout> grown = engine::build_paper_layout(wb->sheets, sheet_index, r, c);
  if (grown) paper_store(cache, book, wb, sheet_index, std::move(*grown));
}

// For a page from (0, 0) to (100, 100) and its shadow from (1.5, 2) to (101.5, 102), the right
// strip spans x 100 to 101.5 and the bottom one x 1.5 to 100. The corner belongs to the right
// strip alone; painted twice, the translucent shadow would be darker there.
std::array<Rect, 2> paper_shadow_strips(Rect page, Rect shadow) {
  return {Rect{{std::max(page.max.x, shadow.min.x), shadow.min.y}, shadow.max},
          Rect{{shadow.min.x, std::max(page.max.y, shadow.min.y)}, {std::min(page.max.x, shadow.max.x), shadow.max.y}}};
}

PageRange visible_pages(const engine::PaperLayout& l, const PaperScreen& s) {
  PageRange out;
  // Written as a negated comparison so that a scale that is not a number is refused along with
  // zero and negative ones. The check for empty bands also keeps `n - 1` below from wrapping.
  if (l.row_bands.empty() || l.col_bands.empty() || !(s.scale > 0)) return out;
  const double left = s.scroll_x, top = s.scroll_y;
  const double right = left + s.cells.width() / s.scale, bottom = top + s.cells.height() / s.scale;
  const auto page = [&](double v, double size, std::size_t n) {
    // The index steps up half a gap past each multiple of gap plus page size: with a gap of 20 and
    // pages of 800, 829 gives page 0 and 830 page 1. Clamping comes before the conversion to an
    // unsigned type, so a view beyond the last page still yields that page.
    const double k = std::floor((v - l.page_gap / 2) / (l.page_gap + size));
    return std::size_t(std::clamp(std::isfinite(k) ? k : 0.0, 0.0, double(n - 1)));
  };
  out.first_row = page(top, l.page_height, l.row_bands.size());
  out.last_row = page(bottom, l.page_height, l.row_bands.size());
  out.first_col = page(left, l.page_width, l.col_bands.size());
  out.last_col = page(right, l.page_width, l.col_bands.size());
  out.any = true;
  return out;
}

// The values are listed in the field order of PaperColors; as all fields have one type, a swapped
// pair would still compile. The page is white in both schemes, and the dark one has the stronger
// shadow.
PaperColors paper_colors(bool dark) {
  if (dark)
    return {Color::rgb(0x3A, 0x3A, 0x3A), Color::rgb(0xFF, 0xFF, 0xFF), Color::rgba(0, 0, 0, 90),
            Color::rgb(0x29, 0x29, 0x29), Color::rgb(0x45, 0x45, 0x45), Color::rgb(0x30, 0x30, 0x30),
            Color::rgb(0xCC, 0xCC, 0xCC), Color::rgb(0x45, 0x45, 0x45)};
  return {Color::rgb(0xDE, 0xDE, 0xDE), Color::rgb(0xFF, 0xFF, 0xFF), Color::rgba(0, 0, 0, 40),
          Color::rgb(0xF3, 0xF3, 0xF3), Color::rgb(0xE1, 0xE1, 0xE1), Color::rgb(0xF8, 0xF8, 0xF8),
          Color::rgb(0x42, 0x42, 0x42), Color::rgb(0xD6, 0xD6, 0xD6)};
}

// Paints each page from the bottom up: shadow, sheet of paper, cells, veil and prompt, then the
// selection, which so stays unveiled. `out` is emptied first, so it holds no areas of an earlier
// frame even when no page is visible.
void paint_paper_pages(platform::Painter& painter, const engine::PaperLayout& l, const PaperScreen& s,
                       const PaperColors& colors, std::string_view add_data, bool /*dark*/, PageCellPainter* cells,
                       std::vector<PagePaintArea>& out) {
  out.clear();
  // Nothing of the pages reaches past the cell area.
  platform::Painter desk = painter.with_clip(s.cells);
  platform::Painter& painter_in = desk;
  const PageRange pages = visible_pages(l, s);
  paper_desk(painter_in, l, s, pages, colors.desk);
  if (!pages.any) return;
  std::size_t visited = 0, painted = 0;
  for (std::size_t pc = pages.first_col; pc <= pages.last_col; ++pc) {
    for (std::size_t pr = pages.first_row; pr <= pages.last_row; ++pr) {
      if (visited++ >= PAPER_VISIT_LIMIT) return;
      const double x0 = engine::paper_page_left(l, pc), y0 = engine::paper_page_top(l, pr);
      const Rect page{s.at(x0, y0), s.at(x0 + l.page_width, y0 + l.page_height)};
      if (page.intersect(s.cells).empty()) continue;
      // The shadow shows only where the page does not cover it: the strips along its right and
      // bottom edges.
      const Rect shadow{{page.min.x + 1.5f, page.min.y + 2}, {page.max.x + 1.5f, page.max.y + 2}};
      for (const Rect& part : paper_shadow_strips(page, shadow)) painter_in.rect_filled(part, colors.shadow);
      painter_in.rect_filled(page, colors.page);
      // Margins wider than the page would turn the printable rectangle inside out, so at least one
      // unit is kept each way.
      const double pw = std::max(l.page_width - l.margin_left - l.margin_right, 1.0);
      const double ph = std::max(l.page_height - l.margin_top - l.margin_bottom, 1.0);
      const Rect printable{s.at(x0 + l.margin_left, y0 + l.margin_top), s.at(x0 + l.margin_left + pw, y0 + l.margin_top + ph)};
      const Rect clipped = printable.intersect(s.cells).intersect(painter_in.clip());
      // A page of which just the margins show is already painted but has no cells to report.
      if (clipped.empty()) continue;
      const engine::PageBand& rb = l.row_bands[pr];
      const engine::PageBand& cb = l.col_bands[pc];
      // The inverse of PaperScreen::at: with the cells starting at y 100, scale 0.8 and scroll 50,
      // y 180 is 80 / 0.8 + 50 = 150 units.
      const auto row_at = [&](float y) { return engine::paper_row_at(l, double(y - s.cells.min.y) / s.scale + s.scroll_y); };
      const auto col_at = [&](float x) { return engine::paper_column_at(l, double(x - s.cells.min.x) / s.scale + s.scroll_x); };
      PagePaintArea area;
      area.first_row = std::max(rb.first, row_at(clipped.min.y));
      // The lower edge is exclusive; half a pixel inside it, a row that begins exactly there is
      // not counted. The band limits keep the range on this page.
      area.last_row = std::min(rb.last, row_at(clipped.max.y - 0.5f));
      area.first_col = std::max(cb.first, col_at(clipped.min.x));
      area.last_col = std::min(cb.last, col_at(clipped.max.x - 0.5f));
      area.rect = clipped;
      if (area.first_row > area.last_row || area.first_col > area.last_col) continue;
      // Recorded before the cell limit is tested, so pages past that limit are still in `out`
      // though they get no cells, veil or prompt.
      out.push_back(area);
      if (painted >= PAPER_CELL_PAGES) continue;
      platform::Painter inside = painter_in.with_clip(clipped);
      const Rect around = printable.expand(3).intersect(page).intersect(s.cells);
      platform::Painter selection = painter_in.with_clip(around);
      // Both ends of the print bands are inclusive.
      const bool data = pr >= l.print_row_bands.first && pr <= l.print_row_bands.second &&
                        pc >= l.print_col_bands.first && pc <= l.print_col_bands.second;
      if (cells) cells->paint(inside, area, false);
      if (!data) {
        inside.rect_filled(clipped, paper_faded(colors.page, 0.75f));
        if (platform::TextEngine* text = painter_in.text_engine())
          inside.text(printable.center(), platform::Anchor::Center, add_data, text->family("ui").value_or(0),
                      std::clamp(17.5f * s.scale, 8.0f, 22.0f), Color::rgb(0x96, 0x96, 0x96));
      }
      if (cells) cells->paint(selection, area, true);
      ++painted;
    }
  }
}

// `start` is the zero point. With 76.8 px per inch in 4 divisions the marks are 19.2 px apart: k 0
// is a long tick, k 2 a middle one, and k 4 the label for 1.
void ruler_marks(float start, float end, float unit, int d, bool inches, std::vector<RulerMark>& out) {
  out.clear();
  if (!(unit >= 2) || !std::isfinite(start) || !std::isfinite(end)) return;
  // Keeps labels at least 22 px apart: at 10 px per unit the step is 3, so 3, 6 and 9 are labelled
  // and the other whole units get long ticks.
  const int step = std::max(1, int(std::ceil(22 / unit)));
  const float sub = unit / float(d);
  const int n = int(std::min(std::ceil(double(end - start) / unit * d), 4000.0));
  for (int k = 0; k <= n; ++k) {
    const float x = start + float(k) * sub;
    if (x > end + 0.5f) break;
    const bool whole = k % d == 0;
    if (whole && k >= d && (k / d) % step == 0) {
      out.push_back({k, x, 0, true});
      continue;
    }
    // Divisions closer than 3.5 px are dropped, leaving whole units alone.
    if (!whole && sub < 3.5f) continue;
    const float length = whole ? 6.0f : (k % 2 == 1 || !inches) ? 2.5f : 4.0f;
    out.push_back({k, x, length, false});
  }
}

void paint_rulers(platform::Painter& painter, Rect outer, const engine::PaperLayout& l, const PaperScreen& s,
                  const PaperColors& colors, bool inches, bool rtl) {
  // Without room for the band above the cells no ruler is drawn at all.
  if (s.cells.min.y - outer.min.y < 17.5f) return;
  const float print_scale = std::clamp(l.scale, 0.1f, 4.0f);
  // Pixels per inch or centimetre of paper. Printing at half size puts twice as many layout units
  // on an inch: 96 / 0.5 at a screen scale of 0.4 is 76.8 px, or about 30.2 px per centimetre.
  const float unit = 96.0f / print_scale * s.scale / (inches ? 1.0f : 2.54f);
  const int d = inches ? 4 : 2;
  const Rect top{outer.min, {outer.max.x, outer.min.y + PAPER_RULER}};
  const Rect side = rtl ? Rect{{outer.max.x - PAPER_RULER, outer.min.y}, outer.max}
                        : Rect{outer.min, {outer.min.x + PAPER_RULER, outer.max.y}};
  painter.rect_filled(top, colors.ruler);
  painter.rect_filled(side, colors.ruler);
  const PageRange pages = visible_pages(l, s);
  thread_local std::vector<RulerMark> marks;
  const platform::FamilyId ui = painter.text_engine() ? painter.text_engine()->family("ui").value_or(0) : 0;
  const Color tick = paper_faded(colors.ruler_text, 0.6f);
  const float axis = s.cells.min.x + s.cells.max.x;
  thread_local std::string label;
  if (pages.any) {
    // Across the top.
    platform::Painter hp = painter.with_clip(Rect{{s.cells.min.x, top.min.y}, {s.cells.max.x, top.max.y}});
    for (std::size_t pc = pages.first_col, n = 0; pc <= pages.last_col && n < PAPER_RULER_PAGES; ++pc, ++n) {
      const double x0 = engine::paper_page_left(l, pc);
      float a = s.at(x0, 0).x, b = s.at(x0 + l.page_width, 0).x;
      float pa = s.at(x0 + l.margin_left, 0).x, pb = s.at(x0 + l.page_width - l.margin_right, 0).x;
      // Reflecting reverses the order of the edges, so they are swapped back to keep each
      // rectangle's left below its right. Afterwards `pb` is the margin where the sheet starts.
      if (rtl) {
        a = axis - a, b = axis - b, pa = axis - pa, pb = axis - pb;
        std::swap(a, b);
        std::swap(pa, pb);
      }
      hp.rect_filled(Rect{{a, top.min.y + 2}, {b, top.max.y - 2}}, colors.ruler_page);
      hp.rect_filled(Rect{{pa, top.min.y + 2}, {pb, top.max.y - 2}}, colors.ruler_printable);
      // ruler_marks counts upwards only, so for right to left it runs over an equally long stretch
      // beyond `pb` and each mark is reflected back: with `pb` at 700, a mark at 776.8 lands at
      // 623.2.
      ruler_marks(rtl ? pb : pa, rtl ? pb + (pb - pa) : pb, unit, d, inches, marks);
      for (const RulerMark& m : marks) {
        const float x = rtl ? pb - (m.at - pb) : m.at;
        if (m.label) {
          label = std::to_string(m.k / d);
          hp.text({x, (top.min.y + top.max.y) / 2}, platform::Anchor::Center, label, ui, 9.5f, colors.ruler_text);
        } else {
          hp.line({x + 0.5f, top.max.y - 2}, {x + 0.5f, top.max.y - 2 - m.length}, platform::Stroke{1, tick});
        }
      }
    }
    // Down the side.
    platform::Painter vp = painter.with_clip(Rect{{side.min.x, s.cells.min.y}, {side.max.x, s.cells.max.y}});
    // Vertical positions are the same in both directions; just the edge the ticks grow from and
    // their direction change.
    const float inner = rtl ? side.min.x : side.max.x;
    const float dir = rtl ? 1.0f : -1.0f;  // from the inner edge towards the outer
    for (std::size_t pr = pages.first_row, n = 0; pr <= pages.last_row && n < PAPER_RULER_PAGES; ++pr, ++n) {
      const double y0 = engine::paper_page_top(l, pr);
      const float a = s.at(0, y0).y, b = s.at(0, y0 + l.page_height).y;
      const float pa = s.at(0, y0 + l.margin_top).y, pb = s.at(0, y0 + l.page_height - l.margin_bottom).y;
      vp.rect_filled(Rect{{side.min.x + 2, a}, {side.max.x - 2, b}}, colors.ruler_page);
      vp.rect_filled(Rect{{side.min.x + 2, pa}, {side.max.x - 2, pb}}, colors.ruler_printable);
      ruler_marks(pa, pb, unit, d, inches, marks);
      for (const RulerMark& m : marks) {
        if (m.label) {
          label = std::to_string(m.k / d);
          vp.text({(side.min.x + side.max.x) / 2, m.at}, platform::Anchor::Center, label, ui, 9.5f, colors.ruler_text);
        } else {
          const float x = inner + dir * 2;
          vp.line({x, m.at + 0.5f}, {x + dir * m.length, m.at + 0.5f}, platform::Stroke{1, tick});
        }
      }
      const float outer_edge = rtl ? side.max.x : side.min.x;
      const float v = rtl ? outer_edge - 2 : outer_edge + 2, tip = rtl ? v - 6 : v + 6;
      // The header distance is measured down from the page's top, the footer distance up from its
      // bottom.
      for (const float y : {float(s.at(0, y0 + l.header_distance).y), float(s.at(0, y0 + l.page_height - l.footer_distance).y)}) {
        const Vec2 tri[] = {{v, y - 3.5f}, {v, y + 3.5f}, {tip, y}};
        vp.polygon(tri, colors.ruler_text);
      }
    }
  }
  // Drawn last, over both bands, with the half pixel centring the line on the band's last pixel.
  painter.line({outer.min.x, outer.min.y + PAPER_RULER - 0.5f}, {outer.max.x, outer.min.y + PAPER_RULER - 0.5f},
               platform::Stroke{1, colors.ruler_border});
  const float vx = rtl ? outer.max.x - PAPER_RULER + 0.5f : outer.min.x + PAPER_RULER - 0.5f;
  painter.line({vx, outer.min.y}, {vx, outer.max.y}, platform::Stroke{1, colors.ruler_border});
}

}  // namespace quorvel::ui::page_layout
