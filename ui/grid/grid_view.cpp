#include "ui/grid/grid_view.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/sheet_access.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/formula_locale.hpp"
#include "ui/grid/cell_editor_box.hpp"
#include "ui/grid/grid_keys.hpp"
#include "ui/grid/grid_overlays.hpp"
#include "ui/grid/grid_pointer.hpp"
#include "ui/grid/outline_gutter.hpp"
#include "ui/icons/icons.hpp"
#include "ui/grid/scroll_bars.hpp"
#include "ui/grid/selection_overlay.hpp"
#include "ui/grid/text_box_editor.hpp"
#include "ui/grid/zoom_gestures.hpp"
#include "engine/copy_mark.hpp"
#include "engine/paper/paper_layout.hpp"
#include "ui/language.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/page_layout/header_footer_view.hpp"
#include "ui/page_layout/margin_drag.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

using platform::Color;
using platform::Rect;
using platform::Vec2;

GridColors grid_colors(const theme::ThemeColors& t) {
  return GridColors{t.sheet_bg,           t.gridline,           t.header_bg,         t.header_text,
                    t.header_line,        t.header_highlight_bg, t.header_highlight_text, t.header_selected_bg,
                    t.accent};
}

namespace {

constexpr Color FREEZE_GREY = Color::rgb(0x96, 0x96, 0x96);
constexpr std::uint32_t LIMIT_COL = 16'364;
constexpr std::uint32_t LIMIT_ROW = 1'048'536;

bool overlaps(Rect a, Rect b) { return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y; }

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

Rect grid_view_range_rect(const GridLayout& g, const core::RangeRef& r) {
  const std::uint32_t r0 = std::min(r.start.row, r.end.row), r1 = std::max(r.start.row, r.end.row);
  const std::uint32_t c0 = std::min(r.start.col, r.end.col), c1 = std::max(r.start.col, r.end.col);
  return Rect{g.cell_rect(r0, c0).min, g.cell_rect(r1, c1).max};
}

bool in_cols(const core::RangeRef& r, std::uint32_t c) {
  return c >= std::min(r.start.col, r.end.col) && c <= std::max(r.start.col, r.end.col);
}
bool in_rows(const core::RangeRef& r, std::uint32_t row) {
  return row >= std::min(r.start.row, r.end.row) && row <= std::max(r.start.row, r.end.row);
}
bool whole_cols(const core::RangeRef& r) { return std::min(r.start.row, r.end.row) == 0 && std::max(r.start.row, r.end.row) == LAST_ROW; }
bool whole_rows(const core::RangeRef& r) { return std::min(r.start.col, r.end.col) == 0 && std::max(r.start.col, r.end.col) == LAST_COL; }

void paint_headers(platform::Painter& painter, platform::TextEngine& text, const GridLayout& g, const Panes& panes,
                   const std::vector<core::RangeRef>& selection, const GridColors& colors) {
  const Rect C = g.cells, A = g.area;
  const float hw = g.row_header_width, hh = g.col_header_height, fw = g.frozen_width, fh = g.frozen_height;
  const float z = g.zoom();
  const float px = std::min(16.0f, 11.5f * std::max(z, 0.75f));
  const platform::FamilyId family = text.family("ui").value_or(0);
  painter.rect_filled(Rect{{C.min.x, C.min.y - hh}, {A.max.x, C.min.y}}, colors.header_background);
  painter.rect_filled(Rect{{C.min.x - hw, C.min.y}, {C.min.x, A.max.y}}, colors.header_background);
  const float band_mid_y = C.min.y - hh / 2, band_mid_x = C.min.x - hw / 2;

  // Each header cell once per pane edge: panes sharing columns (or rows) and an edge draw them once.
  std::array<std::pair<std::uint32_t, float>, 4> seen_cols{}, seen_rows{};
  std::size_t n_cols = 0, n_rows = 0;
  for (std::size_t i = 0; i < panes.count; ++i) {
    const Pane& pane = panes.panes[i];
    const std::pair<std::uint32_t, float> ck{pane.first_col, pane.clip.min.x};
    if (std::find(seen_cols.begin(), seen_cols.begin() + n_cols, ck) == seen_cols.begin() + n_cols) {
      seen_cols[n_cols++] = ck;
      platform::Painter p = painter.with_clip(Rect{{pane.clip.min.x, A.min.y}, {pane.clip.max.x, A.max.y}});
      for (std::uint32_t c = pane.first_col; c <= pane.last_col; ++c) {
        const double w = g.column_width(c);
        if (!(w > 0)) continue;
        const float x0 = g.column_x(c), x1 = x0 + float(w) * g.scale;
        bool selected = false, full = false;
        for (const core::RangeRef& r : selection) {
          if (!in_cols(r, c)) continue;
          selected = true;
          full = full || whole_cols(r);
        }
        if (selected) {
          p.rect_filled(Rect{{x0, C.min.y - hh}, {x1, C.min.y}}, full ? colors.header_full_selected : colors.header_selected);
          p.line({x0, C.min.y - 1}, {x1, C.min.y - 1}, platform::Stroke{2, colors.accent});
        }
        p.line({x1 - 0.5f, C.min.y - hh + 3}, {x1 - 0.5f, C.min.y}, platform::Stroke{1, colors.header_line});
        const std::string letters = core::column_letters(c);
        p.text({(x0 + x1) / 2, band_mid_y}, platform::Anchor::Center, letters, family, px,
               selected ? colors.header_selected_text : colors.header_text);
      }
    }
    const std::pair<std::uint32_t, float> rk{pane.first_row, pane.clip.min.y};
    if (std::find(seen_rows.begin(), seen_rows.begin() + n_rows, rk) == seen_rows.begin() + n_rows) {
      seen_rows[n_rows++] = rk;
      platform::Painter p = painter.with_clip(Rect{{A.min.x, pane.clip.min.y}, {A.max.x, pane.clip.max.y}});
      for (std::uint32_t r = pane.first_row; r <= pane.last_row; ++r) {
        const double h = g.row_height(r);
        if (!(h > 0)) continue;
        const float y0 = g.row_y(r), y1 = y0 + float(h) * g.scale;
        bool selected = false, full = false;
        for (const core::RangeRef& s : selection) {
          if (!in_rows(s, r)) continue;
          selected = true;
          full = full || whole_rows(s);
        }
        if (selected) {
          p.rect_filled(Rect{{C.min.x - hw, y0}, {C.min.x, y1}}, full ? colors.header_full_selected : colors.header_selected);
          p.line({C.min.x - 1, y0}, {C.min.x - 1, y1}, platform::Stroke{2, colors.accent});
        }
        p.line({C.min.x - hw + 3, y1 - 0.5f}, {C.min.x, y1 - 0.5f}, platform::Stroke{1, colors.header_line});
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, std::uint64_t(r) + 1).ptr;
        p.text({band_mid_x, (y0 + y1) / 2}, platform::Anchor::Center, std::string_view(digits, std::size_t(end - digits)),
               family, px, selected ? colors.header_selected_text : colors.header_text);
      }
    }
  }
  painter.rect_filled(Rect{{C.min.x - hw, C.min.y - hh}, C.min}, colors.header_background);
  const Vec2 tri[] = {{C.min.x - 3, C.min.y - 3}, {C.min.x - 3, C.min.y - hh + 5}, {C.min.x - hw + 7, C.min.y - 3}};
  painter.polygon(tri, Color::rgb(0xBE, 0xBE, 0xBE));
  painter.line({C.min.x - hw, C.min.y - 0.5f}, {A.max.x, C.min.y - 0.5f}, platform::Stroke{1, colors.header_line});
  painter.line({C.min.x - 0.5f, C.min.y - hh}, {C.min.x - 0.5f, A.max.y}, platform::Stroke{1, colors.header_line});
  // Freeze handles.
  const float bar_h = 0.4f * hh, bar_w = 0.4f * hw;
  const float fx = C.min.x + fw, fy = C.min.y + fh;
  painter.rect_filled(Rect{{fx - 1.5f, C.min.y - hh}, {fx + 1.5f, C.min.y - hh + bar_h}}, FREEZE_GREY, platform::CornerRadii::same(1));
  painter.rect_filled(Rect{{C.min.x - hw, fy - 1.5f}, {C.min.x - hw + bar_w, fy + 1.5f}}, FREEZE_GREY, platform::CornerRadii::same(1));
}

// The page layout view's headings: each page with visible cells gets its column letters above its
// printable area and its row numbers beside it, in the margins, as a printed page with headings
// shows them. A page scrolled past its top (or left) edge shows no strip there.
// A heading label's galley from the kept ones, laid out on first use. So many labels show at small
// zooms that they are kept apart from the text engine's own cache (no text to hash and compare).
const std::shared_ptr<const platform::Galley>& page_heading_label(
    PageHeadingLabels& labels, std::unordered_map<std::uint32_t, std::shared_ptr<const platform::Galley>>& kept,
    platform::TextEngine& text, std::uint32_t index, bool column, platform::Color color) {
  if (const auto it = kept.find(index); it != kept.end()) return it->second;
  char digits[12];
  const std::string letters = column ? core::column_letters(index) : std::string();
  const std::string_view label =
      column ? std::string_view(letters)
             : std::string_view(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, std::uint64_t(index) + 1).ptr - digits));
  ++labels.layouts;
  return kept.emplace(index, text.layout_text(label, labels.family, labels.px, color)).first->second;
}

void paint_page_headings(platform::Painter& painter, platform::TextEngine& text, const GridLayout& g,
                         std::span<const page_layout::PagePaintArea> areas, const std::vector<core::RangeRef>& selection,
                         const GridColors& colors, const model::SharedSheet& sheet, PageHeadingLabels& labels) {
  const float z = g.zoom();
  const float px = std::min(16.0f, 11.5f * std::max(z, 0.5f));
  const float hh = std::round(px * 1.6f), hw = std::round(px * 3.2f);
  const platform::FamilyId family = text.family("ui").value_or(0);
  // Scrolled far, the kept labels are dropped before they grow without bound.
  if (labels.sheet != sheet || labels.px != px || labels.family != family || labels.rows.size() + labels.cols.size() > 8192) {
    labels.sheet = sheet;
    labels.px = px;
    labels.family = family;
    labels.cols.clear();
    labels.rows.clear();
  }
  platform::Painter p = painter.with_clip(g.cells);
  for (const page_layout::PagePaintArea& a : areas) {
    const Rect r = a.rect;
    if (r.min.y > g.cells.min.y + 0.5f) {
      const Rect strip{{r.min.x, r.min.y - hh}, {r.max.x, r.min.y}};
      p.rect_filled(strip, colors.header_background);
      for (std::uint32_t c = a.first_col; c <= a.last_col; ++c) {
        const double w = g.column_width(c);
        if (!(w > 0)) continue;
        const float x0 = std::max(g.column_x(c), r.min.x), x1 = std::min(g.column_x(c) + float(w) * g.scale, r.max.x);
        if (x1 <= x0) continue;
        const bool selected = std::any_of(selection.begin(), selection.end(), [&](const core::RangeRef& s) { return in_cols(s, c); });
        if (selected) p.rect_filled(Rect{{x0, strip.min.y}, {x1, strip.max.y}}, colors.header_selected);
        p.line({x1 - 0.5f, strip.min.y + 3}, {x1 - 0.5f, strip.max.y}, platform::Stroke{1, colors.header_line});
        p.with_clip(Rect{{x0, strip.min.y}, {x1, strip.max.y}})
            .galley({(x0 + x1) / 2, strip.center().y}, platform::Anchor::Center,
                    page_heading_label(labels, labels.cols, text, c, true, colors.header_text),
                    selected ? colors.header_selected_text : colors.header_text);
      }
      p.line({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f}, platform::Stroke{1, colors.header_line});
    }
    if (r.min.x > g.cells.min.x + 0.5f) {
      const Rect strip{{r.min.x - hw, r.min.y}, {r.min.x, r.max.y}};
      p.rect_filled(strip, colors.header_background);
      for (std::uint32_t row = a.first_row; row <= a.last_row; ++row) {
        const double h = g.row_height(row);
        if (!(h > 0)) continue;
        const float y0 = std::max(g.row_y(row), r.min.y), y1 = std::min(g.row_y(row) + float(h) * g.scale, r.max.y);
        if (y1 <= y0) continue;
        const bool selected = std::any_of(selection.begin(), selection.end(), [&](const core::RangeRef& s) { return in_rows(s, row); });
        if (selected) p.rect_filled(Rect{{strip.min.x, y0}, {strip.max.x, y1}}, colors.header_selected);
        p.line({strip.min.x + 3, y1 - 0.5f}, {strip.max.x, y1 - 0.5f}, platform::Stroke{1, colors.header_line});
        p.with_clip(Rect{{strip.min.x, y0}, {strip.max.x, y1}})
            .galley({strip.center().x, (y0 + y1) / 2}, platform::Anchor::Center,
                    page_heading_label(labels, labels.rows, text, row, false, colors.header_text),
                    selected ? colors.header_selected_text : colors.header_text);
      }
      p.line({strip.max.x - 0.5f, strip.min.y}, {strip.max.x - 0.5f, strip.max.y}, platform::Stroke{1, colors.header_line});
    }
  }
}

}  // namespace

Rect selection_slide(SelectionSlide& st, const SlideInputs& in) {
  const bool same_place = st.present && st.window == in.window && st.sheet == in.sheet;
  if (!(same_place && st.range == in.range)) {
    const Rect grown = in.cells.expand(48);
    if (same_place && st.frame + 1 >= in.frame && overlaps(st.drawn, grown) && overlaps(in.target, grown)) {
      const float w = in.cells.width(), h = in.cells.height();
      const auto lim = [](float v, float m) { return std::isfinite(v) ? std::clamp(v, -m, m) : 0.0f; };
      st.offset = {lim(st.drawn.min.x - in.target.min.x, w), lim(st.drawn.min.y - in.target.min.y, h),
                   lim(st.drawn.max.x - in.target.max.x, w), lim(st.drawn.max.y - in.target.max.y, h)};
      st.start = in.now;
    } else {
      st.offset = {};
    }
    st.present = true;
    st.window = in.window;
    st.sheet = in.sheet;
    st.range = in.range;
  }
  st.frame = in.frame;
  const bool still = st.offset == std::array<float, 4>{};
  if (!in.animations || still) {
    st.animating = false;
    st.drawn = in.target;
    return st.drawn;
  }
  const double t = (in.now - st.start) / 0.12;
  st.animating = t >= 0 && t < 1;
  if (st.animating) {
    const float k = float(std::pow(1 - std::min(t, 1.0), 3));
    st.drawn = Rect{{in.target.min.x + st.offset[0] * k, in.target.min.y + st.offset[1] * k},
                    {in.target.max.x + st.offset[2] * k, in.target.max.y + st.offset[3] * k}};
  } else {
    st.drawn = in.target;
  }
  return st.drawn;
}

GridViewState& grid_view_state(platform::Context& ctx) {
  auto& held = ctx.memory().get_or<std::shared_ptr<GridViewState>>(platform::Id::fixed("quorvel.grid_view"), nullptr);
  if (!held) held = std::make_shared<GridViewState>();
  return *held;
}

Panes grid_panes(const GridLayout& g) {
  const Rect C = g.cells;
  const float s = g.scale, fw = g.frozen_width, fh = g.frozen_height;
  const double row_base = g.row_offset(g.frozen_rows) + g.scroll_y;
  const double col_base = g.column_offset(g.frozen_cols) + g.scroll_x;
  const std::uint32_t first_row = line_at_offset(*g.rows, row_base);
  const std::uint32_t last_row = std::min(line_at_offset(*g.rows, row_base + double(C.height() - fh) / s), LAST_ROW);
  const std::uint32_t first_col = line_at_offset(*g.cols, col_base);
  const std::uint32_t last_col = std::min(line_at_offset(*g.cols, col_base + double(C.width() - fw) / s), LAST_COL);
  Panes out;
  const auto add = [&](std::uint32_t r0, std::int64_t r1, std::uint32_t c0, std::int64_t c1, Rect clip) {
    if (r1 < std::int64_t(r0) || c1 < std::int64_t(c0)) return;
    out.panes[out.count++] = Pane{r0, std::uint32_t(r1), c0, std::uint32_t(c1), clip};
  };
  add(first_row, last_row, first_col, last_col, Rect{{C.min.x + fw, C.min.y + fh}, C.max});
  if (g.frozen_rows > 0)
    add(0, std::int64_t(g.frozen_rows) - 1, first_col, last_col, Rect{{C.min.x + fw, C.min.y}, {C.max.x, C.min.y + fh}});
  if (g.frozen_cols > 0)
    add(first_row, last_row, 0, std::int64_t(g.frozen_cols) - 1, Rect{{C.min.x, C.min.y + fh}, {C.min.x + fw, C.max.y}});
  if (g.frozen_rows > 0 && g.frozen_cols > 0)
    add(0, std::int64_t(g.frozen_rows) - 1, 0, std::int64_t(g.frozen_cols) - 1, Rect{C.min, {C.min.x + fw, C.min.y + fh}});
  return out;
}

Vec2 scroll_limits(const GridLayout& g) {
  return Vec2{float(g.column_offset(LIMIT_COL)), float(g.row_offset(LIMIT_ROW))};
}

Vec2 reveal_offset(const GridLayout& g, core::CellRef target, Vec2 o) {
  const Rect R = g.cell_rect(target.row, target.col), C = g.cells;
  const float s = g.scale, fh = g.frozen_height, fw = g.frozen_width;
  if (target.row >= g.frozen_rows) {
    if (C.min.y + fh > R.min.y) o.y -= (C.min.y + fh - R.min.y) / s;
    else if (R.max.y > C.max.y - 2) o.y += (R.max.y - C.max.y + 2) / s;
  }
  if (target.col >= g.frozen_cols) {
    if (C.min.x + fw > R.min.x) o.x -= (C.min.x + fw - R.min.x) / s;
    else if (R.max.x > C.max.x - 2) o.x += std::min((R.min.x - (C.min.x + fw)) / s, (R.max.x - C.max.x + 2) / s);
  }
  o.x = std::max(finite_or_zero(o.x), 0.0f);
  o.y = std::max(finite_or_zero(o.y), 0.0f);
  return o;
}

void mirror_grid_shapes(platform::ShapeList& shapes, std::size_t begin, std::size_t end, float axis) {
  end = std::min(end, shapes.size());
  for (std::size_t i = begin; i < end; ++i) {
    const platform::Shape before = shapes[i];
    if (before.kind != platform::ShapeKind::Text && before.kind != platform::ShapeKind::Image) {
      shapes.mirror_x(i, i + 1, axis);
      continue;
    }
    // Text and pictures keep their orientation: moved to the mirrored place, not flipped.
    const Rect b = before.rect;
    if (!(std::isfinite(b.min.x) && std::isfinite(b.max.x))) continue;
    const float shift = axis - b.min.x - b.max.x;
    shapes.mirror_x(i, i + 1, axis);  // mirrors the clip
    platform::Shape& s = shapes.at_mut(i);
    const Rect clip = s.clip;
    s = before;
    s.clip = clip;
    s.rect.min.x += shift;
    s.rect.max.x += shift;
    s.a.x += shift;
  }
}

namespace {

// What the phases of one grid frame share: the places on screen, the sheet shown, the input's
// response, the painter of the grid's area and the layout as it settles.
struct GridFrame {
  Rect area, strip, grid, page_area;
  engine::OpenWorkbook* book = nullptr;
  engine::SharedWorkbook held;  // this frame's workbook, kept alive
  std::uint64_t book_id = 0;
  std::size_t si = 0;
  const model::Sheet* sheet = nullptr;
  bool rtl = false, page_view = false, rulers = false;
  platform::Id grid_id;
  page_layout::RulerResponses ruler_responses;
  platform::Response resp;
  theme::ThemeColors theme_set;
  GridColors colors;
  ScrollOffset offset;  // the stored scroll offset at the frame's start
  Vec2 o;               // the scroll offset the frame settles on
  Vec2 limit;
  std::optional<platform::Painter> painter;
  GridLayout layout;
  float axis = 0;  // the vertical line a right-to-left sheet is mirrored about
};

// Places: the scroll strip, the grid beside it, the page layout view's rulers, and the grid's
// region with its response.
bool frame_places(UiApp& app, platform::Context& ctx, Rect panel, GridFrame& f) {
  const auto snap = [](float v) { return std::round(v * 32) / 32; };
  f.area = Rect{{snap(panel.min.x), snap(panel.min.y)}, {snap(panel.max.x), snap(panel.max.y)}};
  f.book = app.engine.active_book();
  f.held = f.book ? f.book->model : nullptr;
  f.book_id = f.book ? f.book->id : 0;
  f.si = f.held ? std::size_t(f.held->active_sheet) : 0;
  f.sheet = f.held && f.si < f.held->sheets.size() ? f.held->sheets[f.si].get() : nullptr;
  f.rtl = f.sheet && f.sheet->right_to_left;
  const Rect& area = f.area;
  const float sw = std::min(14.0f, std::max(area.width(), 0.0f));
  f.strip = f.rtl ? Rect{area.min, {area.min.x + sw, area.max.y}} : Rect{{area.max.x - sw, area.min.y}, area.max};
  f.grid = f.rtl ? Rect{{f.strip.max.x, area.min.y}, area.max} : Rect{area.min, {f.strip.min.x, area.max.y}};
  f.grid_id = UiApp::grid_focus_id();
  // The page layout view's rulers lie inside the grid and take their presses before it.
  f.page_view = f.sheet && f.sheet->view == model::SheetView::pageLayout;
  f.rulers = f.page_view && !app.engine.rulers_hidden;
  const Rect& grid = f.grid;
  f.page_area = f.rulers ? (f.rtl ? Rect{{grid.min.x, grid.min.y + 18}, {grid.max.x - 18, grid.max.y}}
                                  : Rect{{grid.min.x + 18, grid.min.y + 18}, grid.max})
                         : grid;
  f.ruler_responses = f.rulers ? page_layout::ruler_drag_areas(ctx, grid, f.page_area, f.rtl) : page_layout::RulerResponses{};
  f.resp = ctx.interact(grid, f.grid_id, platform::SenseClick | platform::SenseDrag | platform::SenseFocus);
  app.grid_rect = grid;
  f.theme_set = theme::theme_colors(ctx);
  f.colors = grid_colors(f.theme_set);
  f.painter.emplace(ctx.painter());
  if (!f.sheet) {
    f.painter->rect_filled(grid, f.colors.grid_background);
    grid_view_state(ctx).frame_layout.reset();
    app.cells_rect.reset();
    return false;
  }
  return true;
}

// Scrolling input: the wheel, touch panning and the zoom gestures move the offset the frame starts from.
void frame_scroll_input(UiApp& app, platform::Context& ctx, GridViewState& st, GridFrame& f) {
  const model::Sheet& sheet = *f.sheet;
  f.offset = sheet_scroll_offset(app);
  f.o = Vec2{f.offset.x, f.offset.y};
  Vec2& o = f.o;
  // Pixels per sheet unit of a wheel or touch scroll (the page layout view keeps its pages' 0.8).
  const float zoom_scale = (f.page_view ? TEXT_SCALE_PER_ZOOM : 1.0f) * std::clamp(float(sheet.zoom) / 100.0f, 0.1f, 4.0f);

  // Touch points down now.
  for (const platform::InputEvent& e : ctx.input().events()) {
    if (e.kind != platform::EventKind::Touch) continue;
    auto it = std::find(st.touches.begin(), st.touches.end(), e.touch_id);
    if (e.pressed && it == st.touches.end()) st.touches.push_back(e.touch_id);
    if (!e.pressed && it != st.touches.end()) st.touches.erase(it);
  }
  const bool touch_active = !st.touches.empty();

  // Wheel and touch.
  if (f.resp.hovered && !pointer_over_text_box(app, ctx)) {
    const float zoom_factor = ctx.input().zoom_factor();
    Vec2 d = ctx.input().smooth_scroll_delta();
    if (zoom_factor != 1.0f)
      zoom_gesture(app, sheet.zoom, zoom_factor, ctx.input().zoom_scale(), ctx.input().time());
    if (zoom_factor == 1.0f && (d.x != 0 || d.y != 0)) {
      if (f.rtl) d.x = -d.x;
      if (d.x == 0 && ctx.input().modifiers().shift) d = Vec2{d.y, 0};
      o.x -= d.x / zoom_scale;
      o.y -= d.y / zoom_scale;
    }
  }
  // The zoom animation: a step toward a gesture's preset, the sheet's zoom following from the next frame.
  if (zoom_animation_step(app, sheet.zoom, ctx.input().time(), ctx.input().predicted_dt(),
                          app.ui_state.animations && ctx.animation_time() > 0)
          .sent)
    ctx.request_repaint();
  if (f.resp.drag_started && touch_active) app.touch_seen = true;
  if (app.touch_seen && f.resp.dragged && touch_active) {
    o.x -= (f.rtl ? -f.resp.drag_delta.x : f.resp.drag_delta.x) / zoom_scale;
    o.y -= f.resp.drag_delta.y / zoom_scale;
  }
}

// The page layout view's layout at a scroll offset: pages from its own layout, below and beside the
// rulers, without headings; none when there are no pages to show.
std::optional<GridLayout> frame_page_layout_at(UiApp& app, GridViewState& st, const GridFrame& f, Vec2 at) {
  std::shared_ptr<const engine::PaperLayout> paper = page_layout::paper_layout_for_view(
      st.paper, f.book_id, f.held, f.si, f.page_area.width(), f.page_area.height(), at.x, at.y);
  if (!paper) return std::nullopt;
  paper = page_layout::paper_layout_of_copy(app, f.held, f.si, std::move(paper));
  GridLayout g = build_page_grid_layout(*f.sheet, f.page_area, at.x, at.y, std::move(paper), &st.caches);
  g.row_header_width = g.col_header_height = g.row_gutter_width = g.col_gutter_height = 0;
  g.cells = f.page_area;
  return g;
}

// Limits: the offset held inside the sheet (or the pages), and the layout built at it.
void frame_layout(UiApp& app, GridViewState& st, GridFrame& f) {
  const model::Sheet& sheet = *f.sheet;
  Vec2& o = f.o;
  f.layout = build_grid_layout(sheet, f.grid, o.x, o.y, &st.caches);
  f.limit = scroll_limits(f.layout);
  if (f.page_view) {
    if (std::optional<GridLayout> g = frame_page_layout_at(app, st, f, o)) {
      const engine::PaperLayout& p = *g->paper;
      const double wide = p.page_gap + double(p.col_bands.size()) * (p.page_width + p.page_gap);
      const double tall = p.page_gap + double(p.row_bands.size()) * (p.page_height + p.page_gap);
      f.limit = Vec2{float(std::max(0.0, wide - f.page_area.width() / g->scale)),
                     float(std::max(0.0, tall - f.page_area.height() / g->scale))};
    }
  }
  o.x = std::max(finite_or_zero(std::min(o.x, f.limit.x)), 0.0f);
  o.y = std::max(finite_or_zero(std::min(o.y, f.limit.y)), 0.0f);
  f.layout = build_grid_layout(sheet, f.grid, o.x, o.y, &st.caches);
  if (f.page_view)
    if (std::optional<GridLayout> g = frame_page_layout_at(app, st, f, o)) f.layout = std::move(*g);
}

// Reveal: a request to show the active cell (or the far corner of an extended selection) scrolls to it.
void frame_reveal(UiApp& app, GridViewState& st, GridFrame& f) {
  if (!app.reveal_active_cell) return;
  app.reveal_active_cell = false;
  const engine::OpenWorkbook& book = *f.book;
  Vec2& o = f.o;
  core::CellRef target = book.active_cell;
  if (app.reveal_extend && !book.selection.empty()) {
    const core::RangeRef& last = book.selection.back();
    const std::uint32_t r0 = std::min(last.start.row, last.end.row), r1 = std::max(last.start.row, last.end.row);
    const std::uint32_t c0 = std::min(last.start.col, last.end.col), c1 = std::max(last.start.col, last.end.col);
    target.row = book.anchor_cell.row == r0 ? r1 : r0;
    target.col = book.anchor_cell.col == c0 ? c1 : c0;
  }
  if (f.layout.paper) {
    page_layout::paper_layout_covering(st.paper, f.book_id, f.held, f.si, target.row, target.col);
    if (std::optional<GridLayout> g = frame_page_layout_at(app, st, f, o)) {
      // The cell's rectangle brought inside the pages' view, in layout units.
      const Rect r = g->cell_rect(target.row, target.col);
      const Rect c = g->cells;
      if (r.min.x < c.min.x) o.x -= (c.min.x - r.min.x) / g->scale + 8;
      else if (r.max.x > c.max.x) o.x += (r.max.x - c.max.x) / g->scale + 8;
      if (r.min.y < c.min.y) o.y -= (c.min.y - r.min.y) / g->scale + 8;
      else if (r.max.y > c.max.y) o.y += (r.max.y - c.max.y) / g->scale + 8;
      o.x = std::max(finite_or_zero(o.x), 0.0f);
      o.y = std::max(finite_or_zero(o.y), 0.0f);
      if (std::optional<GridLayout> moved = frame_page_layout_at(app, st, f, o)) f.layout = std::move(*moved);
    }
  } else {
    o = reveal_offset(f.layout, target, o);
    f.layout = build_grid_layout(*f.sheet, f.grid, o.x, o.y, &st.caches);
  }
}

// Records: the settled offset, the cells rectangle on screen, the selection's glide and the
// frame's layout for the horizontal scroll bar.
void frame_records(UiApp& app, platform::Context& ctx, GridViewState& st, GridFrame& f) {
  const GridLayout& layout = f.layout;
  const engine::OpenWorkbook& book = *f.book;
  if (f.o.x != f.offset.x || f.o.y != f.offset.y) {
    if (ScrollOffset* stored = sheet_scroll_offset_mut(app)) *stored = ScrollOffset{f.o.x, f.o.y};
  }
  Rect cells = layout.cells;
  f.axis = layout.area.min.x + layout.area.max.x;
  if (f.rtl) cells = Rect{{f.axis - layout.cells.max.x, cells.min.y}, {f.axis - layout.cells.min.x, cells.max.y}};
  app.cells_rect = cells;
  core::RangeRef last_range = book.selection.empty() ? core::RangeRef::single(book.active_cell) : book.selection.back();
  SlideInputs slide;
  slide.window = book.id;
  slide.sheet = f.si;
  slide.range = last_range;
  slide.target = grid_view_range_rect(layout, last_range);
  slide.cells = layout.cells;
  slide.now = ctx.time();
  slide.frame = ctx.frame_number();
  slide.animations = app.ui_state.animations && ctx.animation_time() > 0;
  (void)selection_slide(st.slide, slide);
  if (st.slide.animating) ctx.request_repaint();
  st.frame_layout = layout;
}

// Painting, bottom to top: the background, the cells (or the pages) with the selection, the
// floating objects, the header and footer bands, the freeze lines, the list validation's button,
// the overlays, the headings, the outline gutters, the right-to-left mirror and the rulers.
void frame_paint(UiApp& app, platform::Context& ctx, GridViewState& st, GridFrame& f) {
  const GridLayout& layout = f.layout;
  const model::Sheet& sheet = *f.sheet;
  const engine::OpenWorkbook& book = *f.book;
  const model::Workbook& wb = *f.held;
  const std::size_t si = f.si;
  const theme::ThemeColors& theme_set = f.theme_set;
  const GridColors& colors = f.colors;
  const bool rtl = f.rtl;
  platform::Painter& painter = *f.painter;

  // Background. The page layout view paints every pixel of the grid itself (desk and pages below
  // and beside the rulers, which are opaque), so the background would only be painted over; and the
  // frame's clear (`clear_colour`) paints it already where it is the sheet's colour, which a quad the
  // size of the grid would cover a second time.
  if (!layout.paper && colors.grid_background != ctx.clear_colour()) painter.rect_filled(f.grid, colors.grid_background);
  const std::size_t marker = painter.next_index();

  // Cells, pane by pane.
  const Panes panes = grid_panes(layout);
  const std::shared_ptr<CellPictureCache> pictures = cell_picture_cache(ctx);
  ContextTextureLoader loader(ctx);
  const PictureServices picture_services{pictures.get(), &loader, ctx.frame_number()};
  const CellColors cell_colors{colors.grid_background, colors.gridline};
  const bool spanish = app.ui_state.language == Language::Spanish;
  st.scratch.texts.begin(f.held->sheets[si], wb, layout.scale, spanish,
                         sheet.show_formulas && spanish ? name_clashes(wb, si).bits : 0);
  st.scratch.cf_results.begin(f.held, si, sheet.cond_formats.empty() ? 0 : std::floor(display::cf_today_serial(wb.date1904())));
  st.scratch.sparklines.begin(f.held, si);
  const page_layout::PaperScreen paper_screen{layout.cells, layout.scroll_x, layout.scroll_y, layout.scale, rtl, f.axis};
  if (layout.paper) {
    struct PageCells final : page_layout::PageCellPainter {
      UiApp& app;
      platform::Context& ctx;
      const GridLayout& layout;
      const model::Workbook& wb;
      std::size_t si;
      const model::Sheet& sheet;
      GridViewState& st;
      const CellColors& colors;
      const PictureServices& pictures;
      const theme::ThemeColors& theme_set;
      const engine::OpenWorkbook& book;
      PageCells(UiApp& a, platform::Context& c, const GridLayout& g, const model::Workbook& w, std::size_t i,
                const model::Sheet& s, GridViewState& v, const CellColors& cc, const PictureServices& p,
                const theme::ThemeColors& t, const engine::OpenWorkbook& b)
          : app(a), ctx(c), layout(g), wb(w), si(i), sheet(s), st(v), colors(cc), pictures(p), theme_set(t), book(b) {}
      void paint(platform::Painter& p, const page_layout::PagePaintArea& a, bool selection) override {
        if (!selection) {
          paint_cells(p, layout, wb, si, sheet, CellBlock{a.first_row, a.last_row, a.first_col, a.last_col}, st.cf, colors,
                      pictures, st.scratch);
          return;
        }
        paint_selection_overlay(p, layout, sheet, book.selection, book.active_cell, st.slide.drawn, theme_set, app,
                                VisibleWindow{a.first_row, a.last_row, a.first_col, a.last_col}, &reference_box_cache(ctx));
      }
    } page_cells(app, ctx, layout, wb, si, sheet, st, cell_colors, picture_services, theme_set, book);
    page_layout::paint_paper_pages(painter, *layout.paper, paper_screen, page_layout::paper_colors(theme_set.is_dark),
                                   tr(app.ui_state.language, "Click to add data"), theme_set.is_dark, &page_cells,
                                   st.page_areas);
  }
  for (std::size_t i = 0; i < panes.count && !layout.paper; ++i) {
    const Pane& pane = panes.panes[i];
    platform::Painter clipped = painter.with_clip(pane.clip);
    paint_cells(clipped, layout, wb, si, sheet, CellBlock{pane.first_row, pane.last_row, pane.first_col, pane.last_col},
                st.cf, cell_colors, picture_services, st.scratch);
    paint_selection_overlay(clipped, layout, sheet, book.selection, book.active_cell, st.slide.drawn, theme_set, app,
                            VisibleWindow{pane.first_row, pane.last_row, pane.first_col, pane.last_col},
                            &reference_box_cache(ctx));
  }
  // Floating objects over the cells, unsplit by frozen panes.
  {
    platform::Painter over_cells = painter.with_clip(layout.cells);
    const ObjectPaintInputs object_inputs{&app, theme_set.is_dark, &loader};
    paint_sheet_objects(object_inputs, over_cells, layout, f.held, si, sheet, st.objects);
  }
  if (layout.paper) page_layout::paint_header_footer_areas(app, ctx, painter, *layout.paper, paper_screen, wb, si,
                                                          st.header_footer_texts);
  app.view_paper_layout = layout.paper;
  app.view_paper_sheet = si;
  const Rect C = layout.cells;
  if (layout.frozen_rows > 0)
    painter.line({C.min.x, C.min.y + layout.frozen_height}, {C.max.x, C.min.y + layout.frozen_height}, platform::Stroke{1, FREEZE_GREY});
  if (layout.frozen_cols > 0)
    painter.line({C.min.x + layout.frozen_width, C.min.y}, {C.min.x + layout.frozen_width, C.max.y}, platform::Stroke{1, FREEZE_GREY});

  // The list validation's drop-down button beside the active cell.
  if (!app.cell_editor) {
    if (const auto button = validation_button_rect(sheet, layout, book.active_cell.row, book.active_cell.col)) {
      painter.rect(*button, platform::CornerRadii::same(2), Color::rgb(0xF5, 0xF5, 0xF5),
                   platform::Stroke{1, Color::rgb(0xA0, 0xA0, 0xA0), platform::StrokeAlign::Inside});
      icons::paint_icon(painter, button->expand(-3), icons::IconKind::ChevronDown, Color::rgb(0x3C, 0x3C, 0x3C));
    }
  }

  // Overlays: the validation input message, notes, the link tip, trace arrows, page break preview.
  paint_grid_overlays(app, ctx, layout, sheet, book.active_cell);

  // Headers.
  if (sheet.show_headings && !layout.paper) paint_headers(painter, ctx.text(), layout, panes, book.selection, colors);
  // The pages are paper-white in both themes: their headings keep the light colours.
  if (sheet.show_headings && layout.paper)
    paint_page_headings(painter, ctx.text(), layout, st.page_areas, book.selection, grid_colors(theme::LIGHT_COLORS),
                        f.held->sheets[si], st.page_headings);
  else if (st.page_headings.sheet)
    st.page_headings = PageHeadingLabels{};  // the labels keep no sheet record alive outside the view

  // Outline gutters.
  paint_outline_gutter(painter, ctx.text(), layout, sheet, theme_set);

  // Right to left: mirrored about the grid area's centre line.
  if (rtl) {
    // Objects move as blocks; everything between them is mirrored shape by shape.
    std::size_t from = marker;
    for (const ObjectSpan& span : st.objects.spans) {
      mirror_grid_shapes(ctx.shapes(), from, span.first, f.axis);
      from = span.last + 1;
    }
    mirror_grid_shapes(ctx.shapes(), from, ctx.shapes().size(), f.axis);
    mirror_object_spans(ctx.shapes(), st.objects.spans, f.axis);
  }
  // The rulers stand where a right-to-left sheet has them already (the vertical one at the right,
  // the page marks mirrored): they are painted after the mirror.
  if (layout.paper && f.rulers)
    page_layout::paint_rulers(painter, f.grid, *layout.paper, paper_screen, page_layout::paper_colors(theme_set.is_dark),
                              app.ui_state.language == Language::English, rtl);
}

// Interaction: the header and footer bands and the rulers of the page layout view, the pointer
// pass, the outline gutter's buttons and the keyboard. False when a key moved to another workbook:
// the rest of the grid is drawn from the next frame.
bool frame_interaction(UiApp& app, platform::Context& ctx, GridFrame& f) {
  const GridLayout& layout = f.layout;
  const platform::Response& resp = f.resp;
  const page_layout::PaperScreen paper_screen{layout.cells, layout.scroll_x, layout.scroll_y, layout.scale, f.rtl, f.axis};
  const bool panning = app.touch_seen && (resp.dragged || resp.drag_stopped);
  // Interaction: a touch drag pans (above) instead.
  // The page layout view's header and footer bands take their clicks first.
  bool band_click = false;
  if (layout.paper &&
      page_layout::margin_ruler_interact(app, ctx, f.grid, f.rulers, f.ruler_responses, *layout.paper, paper_screen, f.si, f.rtl))
    band_click = true;
  else if (layout.paper)
    band_click = page_layout::header_footer_interact(app, ctx, resp, *layout.paper, paper_screen, f.si);
  else if (app.header_footer_edit) page_layout::apply_header_footer_edit(app);
  if (!panning && !band_click) handle_grid_pointer(app, ctx, resp, layout, *f.sheet, *f.held);

  if (app.touch_seen && (resp.drag_stopped || !(resp.dragged || resp.drag_started))) app.touch_seen = false;

  // The outline gutter's buttons.
  if (!panning && !app.text_box_edit) (void)outline_gutter_pointer(app, ctx, resp, layout, *f.sheet);
  // The keyboard, the last step of the pointer pass (in the frames that the pass does not end early).
  handle_grid_keys(app, ctx, f.grid_id, layout, *f.sheet);
  // A key may have opened, closed or switched workbooks, which moves the engine's records: the rest
  // of the grid is drawn from the next frame, for the workbook then active.
  f.book = app.engine.active_book();
  if (!f.book || f.book->id != f.book_id) {
    ctx.request_repaint();
    return false;
  }
  return true;
}

// Hosted after the pointer pass: the text box editor, the in-cell editor box and the grid's
// pop-ups (filter drop-down, validation list, header menu, cell context menu).
void frame_editors_and_popups(UiApp& app, platform::Context& ctx, GridFrame& f) {
  show_text_box_editor(app, ctx, f.layout, *f.sheet);
  show_cell_editor_box(app, ctx, f.layout, *f.held, f.si, *f.sheet);
  show_grid_popups(app, ctx, f.layout, *f.sheet, f.book->active_cell);
}

// The scroll strip beside the column headers (and the frozen rows), where the bar does not reach,
// the vertical scroll bar, and the copy marquee's pace.
void frame_scroll_strip(UiApp& app, platform::Context& ctx, GridFrame& f) {
  const GridLayout& layout = f.layout;
  const Rect& strip = f.strip;
  platform::Painter& painter = *f.painter;
  if (strip.width() > 0) {
    const float header_bottom = std::min(layout.cells.min.y, strip.max.y);
    if (header_bottom > strip.min.y)
      painter.rect_filled(Rect{strip.min, {strip.max.x, header_bottom}},
                          f.sheet->show_headings ? f.colors.header_background : f.colors.grid_background);
    const float bar_top = std::min(layout.cells.min.y + layout.frozen_height, strip.max.y);
    if (bar_top > header_bottom)
      painter.rect_filled(Rect{{strip.min.x, header_bottom}, {strip.max.x, bar_top}}, f.colors.grid_background);
  }
  show_vertical_scroll_bar(app, ctx, painter, f.grid_id, layout, *f.sheet, strip, f.limit.y, scroll_bar_colors(f.theme_set));

  if (engine::copy_marked(app.engine)) {
    const double phase = std::fmod(ctx.time() / 0.12, 8.0);
    app.marquee_phase = std::isfinite(phase) ? float(phase < 0 ? phase + 8 : phase) : 0.0f;
    ctx.request_repaint_after(60);
  }
}

}  // namespace

void show_grid(UiApp& app, platform::Context& ctx, Rect panel) {
  GridViewState& st = grid_view_state(ctx);
  GridFrame f;
  if (!frame_places(app, ctx, panel, f)) return;
  frame_scroll_input(app, ctx, st, f);
  frame_layout(app, st, f);
  frame_reveal(app, st, f);
  frame_records(app, ctx, st, f);
  frame_paint(app, ctx, st, f);
  if (!frame_interaction(app, ctx, f)) return;
  frame_editors_and_popups(app, ctx, f);
  frame_scroll_strip(app, ctx, f);
}

void show_grid_horizontal_scroll_bar(UiApp& app, platform::Context& ctx, Rect bar) {
  GridViewState& st = grid_view_state(ctx);
  show_horizontal_scroll_bar(app, ctx, platform::Id::fixed("quorvel.sheet_tabs"), bar, st.frame_layout,
                             scroll_bar_colors(theme::theme_colors(ctx)));
}

void install_grid_view(UiApp& app) {
  editor::install_cell_editor(app);
  install_frame_view(app, "grid", [](UiApp& a, platform::Context& ctx, Rect rest) {
    show_grid(a, ctx, rest);
    return rest.size();
  });
  install_frame_view(app, "horizontal_scroll_bar", [](UiApp& a, platform::Context& ctx, Rect bar) {
    show_grid_horizontal_scroll_bar(a, ctx, bar);
    return bar.size();
  });
  install_text_box_editor(app);
}

}  // namespace quorvel::ui::grid
