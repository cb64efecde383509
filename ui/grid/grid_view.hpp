#pragma once
// The sheet area of the main window, once per frame: the cells of the active sheet with headers,
// frozen panes and freeze lines, the vertical scroll bar in its strip, wheel and touch scrolling,
// revealing the active cell, the sliding selection rectangle and the right-to-left mirror pass.
//
// What lasts between frames lives in the window's `GridViewState` (kept in the toolkit's memory): the
// last layout (read by the horizontal scroll bar, drawn before the grid), the selection slide, and
// the caches keyed by the shared records they came from.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "display/conditional_format_eval.hpp"
#include "ui/grid/cell_painter.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/grid/object_painter.hpp"
#include "ui/page_layout/header_footer_view.hpp"
#include "ui/page_layout/paper_view.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// The UI colours the frame uses, by role, light or dark.
struct GridColors {
  platform::Color grid_background, gridline, header_background, header_text, header_line, header_selected,
      header_selected_text, header_full_selected, accent;
};
GridColors grid_colors(const theme::ThemeColors& colors);

struct SelectionSlide {
  bool present = false;
  std::uint64_t window = 0, sheet = 0;
  core::RangeRef range;
  platform::Rect drawn;
  std::array<float, 4> offset{};  // min.x, min.y, max.x, max.y
  double start = 0;
  std::uint64_t frame = 0;
  bool animating = false;
};

struct SlideInputs {
  std::uint64_t window = 0, sheet = 0;
  core::RangeRef range;
  platform::Rect target;
  platform::Rect cells;
  double now = 0;
  std::uint64_t frame = 0;
  bool animations = false;
};

// The rectangle the selection is drawn at this frame.
platform::Rect selection_slide(SelectionSlide& state, const SlideInputs& in);

// The page layout view's heading labels (column letters and row numbers), laid out once and kept
// while the sheet record, the size and the family they were laid out for stay; a label is painted
// in the colour of its state over its galley.
struct PageHeadingLabels {
  model::SharedSheet sheet;
  float px = 0;
  platform::FamilyId family = 0;
  std::unordered_map<std::uint32_t, std::shared_ptr<const platform::Galley>> cols, rows;
  std::uint64_t layouts = 0;  // labels laid out, for tests
};

struct GridViewState {
  std::optional<GridLayout> frame_layout;
  SelectionSlide slide;
  GridCaches caches;
  display::CfStatsCache cf;
  CellPaintScratch scratch;
  ObjectPaintState objects;
  page_layout::PaperLayoutCache paper;  // the page layout view's pages
  std::vector<page_layout::PagePaintArea> page_areas;
  PageHeadingLabels page_headings;
  page_layout::HeaderFooterTextCache header_footer_texts;
  std::vector<std::uint64_t> touches;  // touch points down now
};
GridViewState& grid_view_state(platform::Context& ctx);

// One pane of the normal view: its rows, columns and clip rectangle.
struct Pane {
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  platform::Rect clip;
};
struct Panes {
  std::array<Pane, 4> panes{};
  std::size_t count = 0;
};
// The panes in paint order: main, top (frozen rows), left (frozen columns), corner.
Panes grid_panes(const GridLayout& layout);

// The largest offsets the normal view allows: x up to column 16,364, y up to row 1,048,536.
platform::Vec2 scroll_limits(const GridLayout& layout);
// The offset after revealing `target` (a cell wider than the view is shown from its left edge; a
// frozen line never scrolls its axis).
platform::Vec2 reveal_offset(const GridLayout& layout, core::CellRef target, platform::Vec2 offset);

// Mirrors the shapes [begin, end) about x = axis / 2: shapes are flipped, text and pictures moved.
void mirror_grid_shapes(platform::ShapeList& shapes, std::size_t begin, std::size_t end, float axis);

void show_grid(UiApp& app, platform::Context& ctx, platform::Rect panel);
// Runs the horizontal bar in the sheet-tab strip from the layout of the last grid frame.
void show_grid_horizontal_scroll_bar(UiApp& app, platform::Context& ctx, platform::Rect bar);

// Installs the grid view and its horizontal scroll bar on the UI object.
void install_grid_view(UiApp& app);

}  // namespace quorvel::ui::grid
