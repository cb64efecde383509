#pragma once
// The page layout view: the sheet as printed pages on a grey desk, with rulers along the top and
// the side. The layout of the pages (engine/paper/paper_layout.hpp) is cached per workbook record and
// sheet record and grown in large steps as the view scrolls; the pages are painted here and their
// cells through the grid's own cell painting, handed in as a callback.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <memory>
#include <optional>
#include <vector>

#include "ui/platform/painter.hpp"

namespace quorvel::engine {
struct PaperLayout;
}
namespace quorvel::model {
struct Sheet;
struct Workbook;
}

namespace quorvel::ui::page_layout {

// One layout and what it was built from: any difference makes it unusable.
struct PaperLayoutCache {
  std::shared_ptr<const engine::PaperLayout> layout;
  std::uint64_t book = 0;
  std::weak_ptr<const model::Workbook> workbook;
  const model::Workbook* workbook_key = nullptr;
  std::size_t sheet = 0;
  const model::Sheet* sheet_key = nullptr;
  std::uint64_t builds = 0;
};

// The layout for the view's cell area (width × height pixels) scrolled to (scroll x, y) layout units:
// the cached one when it reaches far enough, else one built for rows up to a multiple of 512 and
// columns up to a multiple of 32 past what is visible. None when it cannot be built.
std::shared_ptr<const engine::PaperLayout> paper_layout_for_view(PaperLayoutCache& cache, std::uint64_t book,
                                                                 const std::shared_ptr<const model::Workbook>& workbook,
                                                                 std::size_t sheet_index, float view_width,
                                                                 float view_height, float scroll_x, float scroll_y);
// Makes the cache reach the cell (row + 64, column + 8 when it must grow; it never shrinks).
void paper_layout_covering(PaperLayoutCache& cache, std::uint64_t book,
                           const std::shared_ptr<const model::Workbook>& workbook, std::size_t sheet_index,
                           std::uint32_t row, std::uint32_t col);

// Layout units to the screen: screen = cells.min + (unit − scroll) × scale.
// On a right-to-left sheet the grid mirrors what it painted about `axis` (the layout area's left plus
// right edge) once the frame is drawn: what is painted after that, and the pointer, go through
// `shown` and `unmirrored`.
struct PaperScreen {
  platform::Rect cells;  // the cell area, where pages are drawn
  double scroll_x = 0, scroll_y = 0;
  float scale = 1;
  bool right_to_left = false;
  float axis = 0;
  platform::Vec2 at(double x, double y) const {
    return {cells.min.x + float((x - scroll_x) * scale), cells.min.y + float((y - scroll_y) * scale)};
  }
  // A point on the screen as the unmirrored layout has it.
  platform::Vec2 unmirrored(platform::Vec2 p) const { return right_to_left ? platform::Vec2{axis - p.x, p.y} : p; }
  // A rectangle of the unmirrored layout where the screen shows it.
  platform::Rect shown(platform::Rect r) const {
    return right_to_left ? platform::Rect{{axis - r.max.x, r.min.y}, {axis - r.min.x, r.max.y}} : r;
  }
};

struct PageRange {
  std::size_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  bool any = false;
};
// The page rows and columns the cell area shows.
PageRange visible_pages(const engine::PaperLayout& layout, const PaperScreen& screen);

// What of a page's shadow (the page's rectangle moved right and down) the page leaves uncovered:
// the strip along its right edge and the one along its bottom edge, which do not overlap.
std::array<platform::Rect, 2> paper_shadow_strips(platform::Rect page, platform::Rect shadow);

// The visible cells of one page and the screen rectangle of its visible printable area.
struct PagePaintArea {
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  platform::Rect rect;
};

struct PaperColors {
  platform::Color desk, page, shadow, ruler, ruler_page, ruler_printable, ruler_text, ruler_border;
};
PaperColors paper_colors(bool dark);

// What the grid paints into a page: its cells (`selection` false, clipped to the printable area), then
// over the veil its selection (`selection` true, clipped to the area grown by 3 px within the page).
class PageCellPainter {
 public:
  virtual ~PageCellPainter() = default;
  virtual void paint(platform::Painter& painter, const PagePaintArea& area, bool selection) = 0;
};

// Desk, page shadows and pages, cells into at most 96 pages, the veil and "Click to add data" on pages
// outside the printed data; at most 2,000 pages are visited. `add_data` is the text in the window's
// language. `out` (its memory reused) receives the pages with visible cells. Every pixel of the cell
// area is painted: the desk only where no page covers it, each shadow only where its page does not,
// so that a software renderer fills each pixel about once.
void paint_paper_pages(platform::Painter& painter, const engine::PaperLayout& layout, const PaperScreen& screen,
                       const PaperColors& colors, std::string_view add_data, bool dark, PageCellPainter* cells,
                       std::vector<PagePaintArea>& out);

// The rulers: an 18 px band along the top of `outer` and down its left side (its right side when
// right to left), a segment per visible page with the printable part lighter, ticks and labels in
// inches (`inches`) or centimetres from the left (top) margin, triangles at the header and footer.
void paint_rulers(platform::Painter& painter, platform::Rect outer, const engine::PaperLayout& layout,
                  const PaperScreen& screen, const PaperColors& colors, bool inches, bool right_to_left);

// The tick marks of one ruler segment from `start` to `end` (screen positions), `unit` pixels per
// unit and `divisions` per unit: k, position and length (0 for a label), for tests and painting.
struct RulerMark {
  int k = 0;
  float at = 0, length = 0;
  bool label = false;
};
void ruler_marks(float start, float end, float unit, int divisions, bool inches, std::vector<RulerMark>& out);

}  // namespace quorvel::ui::page_layout
