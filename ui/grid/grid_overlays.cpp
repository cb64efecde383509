/*
 * Draws what lies over the grid's cells and runs its pop-up menus and lists. `paint_grid_overlays`
 * paints hints, notes, link tips, circles, arrows and page breaks from the sheet and the app's
 * state; `show_grid_popups` runs four hosts, which open and close with requests kept on `UiApp`. A
 * host compares its request with the one it saw last frame, kept in `HostState`, to tell an
 * opening from a pop-up already open. Pop-ups and cards are framed by `begin_hosted` and
 * `end_hosted`: the first uses the size the second remembered in the previous frame, so a new or
 * changed body settles one frame later.
 */
#include "ui/grid/grid_overlays.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/grid/filter_dropdown.hpp"
#include "ui/grid/grid_menus.hpp"
#include "ui/grid/overlay_seams.hpp"
#include "ui/grid/popup_bodies.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/validation_circles.hpp"
#include "ui/widgets/buttons.hpp"
#include "core/text.hpp"

namespace quorvel::ui::grid {

using platform::Anchor;
using platform::Color;
using platform::CornerRadii;
using platform::Dash;
using platform::Id;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;

namespace {

// [SECTION] Shared pieces

constexpr float POPUP_MARGIN = 6;
constexpr Color NOTE_CONNECTOR = Color::rgb(0x5A, 0x5A, 0x5A);
constexpr Color TRACE_BLUE = Color::rgb(0x1F, 0x5F, 0xC9);
constexpr Color CIRCLE_RED = Color::rgb(0xE0, 0x10, 0x10);
constexpr Color CIRCLE_RED_DARK = Color::rgb(0xFF, 0x5A, 0x5A);
// Straight pieces that make up the outline of one validation circle.
constexpr std::size_t CIRCLE_POINTS = 48;
constexpr Color PAGE_BLUE = Color::rgb(0x2E, 0x6F, 0xD8);
// Marks a cached list as belonging to no column or cell, so the next comparison with a real one
// fails and the list is built.
constexpr std::uint32_t NO_COLUMN = 0xFFFFFFFF;
// Starts with a colon because it is joined straight onto the link's target.
constexpr std::string_view LINK_TIP_HINT = ":\nClick once to follow. Click and hold to select this cell.";

// What the hosts keep between frames: each request as it was when its host last ran (to tell a new
// request from one already open), the lists worked out at the opening, and the page break pages.
struct HostState {
  // Empty means that the pop-up was closed last frame, which makes the next request count as new
  // even if it equals an earlier one.
  std::optional<FilterMenuRequest> filter_seen;
  std::optional<ValidationListRequest> list_seen;
  HeaderMenuRequest header_seen;
  std::optional<ContextMenuRequest> context_seen;

  // The filter values and list items of the open pop-up, with the workbook version they came from.
  std::uint64_t values_window = 0;
  // Compared with the book's current model every frame the menu is open; once they differ, the
  // values are built again.
  engine::SharedWorkbook values_model;
  std::size_t values_sheet = 0;
  std::uint32_t values_column = NO_COLUMN;
  std::vector<FilterEntry> values;
  std::uint64_t items_window = 0;
  engine::SharedWorkbook items_model;
  core::CellRef items_cell{NO_COLUMN, NO_COLUMN};
  std::vector<std::string> items;

  // Page break preview: the window, change counter and sheet the pages were built for.
  bool pages_built = false;
  // The version is the book's `history_version`, so the pages are laid out again after a change
  // that moves it and not on every frame.
  std::uint64_t pages_window = 0, pages_version = 0;
  std::size_t pages_sheet = 0;
  std::vector<PreviewPage> pages;
};

// Made on the first call and kept in the context's memory. The state sits behind a shared pointer,
// so the reference leads to the state itself and not to the memory's entry.
HostState& host_state(platform::Context& ctx) {
  auto& held = ctx.memory().get_or<std::shared_ptr<HostState>>(Id::fixed("quorvel.grid_overlays"), nullptr);
  if (!held) held = std::make_shared<HostState>();
  return *held;
}

// The hosts read this before their body runs, and close on any count above zero.
std::size_t escape_presses(const platform::Context& ctx) {
  std::size_t n = 0;
  for (const platform::InputEvent& e : ctx.input().events())
    n += e.kind == platform::EventKind::Key && e.pressed && e.key == platform::Key::Escape;
  return n;
}

bool enter_pressed(const platform::Context& ctx) {
  for (const platform::InputEvent& e : ctx.input().events())
    if (e.kind == platform::EventKind::Key && e.pressed && e.key == platform::Key::Enter) return true;
  return false;
}

// Tests where the button went down, not where the pointer is now, so a quick press and move within
// one frame is judged correctly.
bool pressed_outside(const platform::Context& ctx, Rect r) {
  for (const platform::InputEvent& e : ctx.input().events())
    if (e.kind == platform::EventKind::PointerButton && e.pressed && !r.contains(e.pos)) return true;
  return false;
}

// Spans from the first cell's top-left to the last cell's bottom-right, so `start` has to be the
// upper left end of the range.
Rect range_rect(const GridLayout& g, const core::RangeRef& r) {
  return Rect{g.cell_rect(r.start.row, r.start.col).min, g.cell_rect(r.end.row, r.end.col).max};
}

// Where a pop-up beside a cell is anchored: a right-to-left sheet mirrors the x inside the grid area
// and anchors the pop-up by its top-right corner instead.
struct Placement {
  Vec2 at;
  Anchor corner = Anchor::LeftTop;
};
// The sum of the area's edges: a mirrored x is this sum less x. No value means a left-to-right
// sheet, where nothing is mirrored.
std::optional<float> mirror_axis(const GridLayout& g) {
  return g.right_to_left ? std::optional<float>(g.area.min.x + g.area.max.x) : std::nullopt;
}
// With an area from 40 to 1040, a cell edge at x = 100 becomes 1080 - 100 = 980, and the pop-up
// hangs from its right corner there, growing leftwards.
Placement placement(const GridLayout& g, Vec2 at) {
  if (!g.right_to_left) return {at, Anchor::LeftTop};
  return {{g.area.min.x + g.area.max.x - at.x, at.y}, Anchor::RightTop};
}

// The edges change places so that min stays below max: with axis 1000, 100..160 becomes 840..900.
// Mirroring twice gives the first rectangle back.
Rect overlays_mirrored(Rect r, float axis) { return Rect{{axis - r.max.x, r.min.y}, {axis - r.min.x, r.max.y}}; }

// A pop-up frame on a layer of its own: its size is what its body used in the last frame (at least
// `min_size`); the body lays itself out from the top of `content`. Shown over a right-to-left sheet
// before the frame's mirror pass (`mirror_axis`), it is drawn where the pass will mirror it from, and
// takes the pointer where it will show.
struct Hosted {
  Id id;
  Rect rect;  // where it shows
  widgets::Area content;
};
// Must be paired with `end_hosted`, which closes the area opened here and records the size for the
// next frame.
Hosted begin_hosted(platform::Context& ctx, Id id, Placement where, Vec2 min_size, platform::Order order,
                    std::optional<float> mirror_axis = std::nullopt) {
  // In the first frame nothing is remembered and the minimum size stands in.
  const std::optional<Vec2> remembered = ctx.memory().get<Vec2>(id.with("size"));
  Vec2 size = remembered.value_or(min_size);
  size = {std::max(size.x, min_size.x), std::max(size.y, min_size.y)};
  const Rect drawn = platform::place_in(where.at, where.corner, size, ctx.screen_rect());
  // Two rectangles for one pop-up: painting and layout use `drawn`, which the mirror pass will
  // flip, while the input area uses `shown`. Without an axis they are the same.
  const Rect shown = mirror_axis ? overlays_mirrored(drawn, *mirror_axis) : drawn;
  ctx.begin_area(id, shown, order);
  // The cell menu asks for a minimum of zero, so its first frame paints no shadow or background;
  // that frame only measures the body.
  if (size.x > 0 && size.y > 0) {
    const theme::ThemeColors c = theme::theme_colors(ctx);
    platform::Painter p = ctx.painter();
    const theme::Visuals& v = theme::current_style(ctx).visuals;
    theme::paint_shadow(p, drawn, v.menu_radius, v.popup_shadow);
    p.rect(drawn, CornerRadii::same(v.menu_radius), c.window_bg, Stroke{1, c.border, StrokeAlign::Inside});
  }
  const float inner_w = std::max(size.x - 2 * POPUP_MARGIN, 0.0f);
  // The body gets at least the screen's height to lay itself out in, so it can outgrow last
  // frame's size and be measured in full. The clip below hides what sticks out until the frame has
  // caught up.
  const Rect inner = Rect::from_size({drawn.min.x + POPUP_MARGIN, drawn.min.y + POPUP_MARGIN},
                                     {inner_w, std::max(ctx.screen_rect().height(), size.y)});
  widgets::Area content(ctx, id.with("content"), inner, widgets::Flow::TopDown);
  content.set_clip(drawn);
  return Hosted{id, shown, content};
}
// Measures from the content's origin to the far edge of what was used and adds both margins: a
// body of 200 by 80 gives 212 by 92. A body that used nothing is remembered as zero, not as bare
// margins.
void end_hosted(platform::Context& ctx, Hosted& h) {
  const Rect used = h.content.used();
  const Vec2 size = used.width() > 0 || used.height() > 0
                        ? Vec2{used.max.x - h.content.rect().min.x + 2 * POPUP_MARGIN, used.max.y - h.content.rect().min.y + 2 * POPUP_MARGIN}
                        : Vec2{0, 0};
  // Asks for another frame only when the size has changed; an unconditional request would keep the
  // grid repainting for as long as a pop-up is open.
  if (ctx.memory().remember_changed(h.id.with("size"), size)) ctx.request_repaint();
  ctx.end_area();
}
// Called on closing, so the next opening starts from its minimum size and not from that of another
// column or cell.
void forget_hosted(platform::Context& ctx, Id id) { ctx.memory().remove(id.with("size")); }

// Where rules overlap, the earliest in the sheet's list wins, for the input hint and the drop-down
// list alike.
const model::Validation* first_validation_at(const model::Sheet& sheet, core::CellRef cell) {
  for (const model::Validation& v : sheet.validations)
    for (const core::RangeRef& r : v.ranges)
      if (r.contains(cell)) return &v;
  return nullptr;
}

// The position counts as well: the same column asked for at another point is a new opening.
bool same_request(const FilterMenuRequest& a, const FilterMenuRequest& b) {
  return a.column == b.column && a.row == b.row && a.x == b.x && a.y == b.y;
}

// The active book with its sheet index, when the sheet is the one painted.
struct BookSheet {
  engine::OpenWorkbook* book = nullptr;
  std::size_t sheet = 0;
};
// An active index past the last sheet gives an empty result. `sheet` is then 0, which looks like a
// real index, so callers must test `book` first.
BookSheet active_book_sheet(UiApp& app) {
  engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || book->model->active_sheet >= book->model->sheets.size()) return {};
  return {book, std::size_t(book->model->active_sheet)};
}

}  // namespace

// [SECTION] Over the cells

bool hidden_under_frozen_panes(const GridLayout& g, core::CellRef cell) {
  // A scrolled cell slides under the frozen panes while its rectangle still exists. With the cells
  // starting at x = 40 and 120 pixels frozen, a scrollable cell whose right edge is at 160 or less
  // is hidden; one that still shows a strip is not. Frozen cells themselves are not tested on
  // their own axis.
  const Rect r = g.cell_rect(cell.row, cell.col);
  if (g.frozen_cols > 0 && cell.col >= g.frozen_cols && r.max.x <= g.cells.min.x + g.frozen_width) return true;
  if (g.frozen_rows > 0 && cell.row >= g.frozen_rows && r.max.y <= g.cells.min.y + g.frozen_height) return true;
  return false;
}

// The hint gives way to the cell editor and to the validation list open on the same cell, which
// would take up the same place below it.
void paint_validation_input(UiApp& app, platform::Context& ctx, const GridLayout& g, const model::Sheet& sheet,
                            core::CellRef active) {
  if (app.cell_editor) return;
  if (app.validation_list_request && app.validation_list_request->row == active.row &&
      app.validation_list_request->column == active.col)
    return;
  const model::Validation* rule = first_validation_at(sheet, active);
  // Either a title or a message is enough to show the hint.
  if (!rule || !rule->show_input || (rule->input_title.empty() && rule->input_message.empty())) return;
  if (hidden_under_frozen_panes(g, active)) return;
  const Rect r = g.cell_rect(active.row, active.col);
  // Placed in drawing coordinates and left to the mirror pass, hence the plain left corner
  // together with `mirror_axis`.
  Hosted h = begin_hosted(ctx, Id::fixed("dv_input"), Placement{{r.min.x + 8, r.max.y + 6}},
                          {VALIDATION_INPUT_WIDTH + 2 * POPUP_MARGIN, 0}, platform::Order::Foreground, mirror_axis(g));
  validation_input_body(h.content, *rule);
  end_hosted(ctx, h);
}

void paint_notes(UiApp& app, platform::Context& ctx, const GridLayout& g, const model::Sheet& sheet, core::CellRef) {
  if (sheet.comments.empty()) return;
  const bool all = show_all_notes(app.engine);
  // A drag holds back notes that would appear by hovering, so cards do not pop up along its way;
  // notes that are shown anyway stay.
  const bool gesture = !std::holds_alternative<std::monostate>(app.grid_drag);
  platform::Painter p = ctx.painter().with_clip(g.cells);
  for (const auto& [cell, comment] : sheet.comments) {
    const bool hovered = app.hover_cell && *app.hover_cell == cell;
    // Showing all notes leaves out threaded comments; those appear by their own visible flag or
    // under the pointer.
    if (!(comment.visible || (all && !comment.threaded) || (hovered && !gesture))) continue;
    const Rect r = g.cell_rect(cell.row, cell.col);
    // Tested before the card is opened, because the card lies on a layer of its own that the clip
    // to the cells does not cut.
    if (r.intersect(g.cells).empty() || hidden_under_frozen_panes(g, cell)) continue;
    p.line({r.max.x, r.min.y}, {r.max.x + 10, r.min.y + 6}, Stroke{1, NOTE_CONNECTOR});
    // Row and column are part of the id, so several open cards keep separate sizes.
    Hosted h = begin_hosted(ctx, Id::fixed("note").with(std::uint64_t(cell.row)).with(std::uint64_t(cell.col)),
                            Placement{{r.max.x + 10, r.min.y}}, {NOTE_CARD_WIDTH + 2 * POPUP_MARGIN, 0},
                            platform::Order::Foreground, mirror_axis(g));
    note_card_body(h.content, comment);
    end_hosted(ctx, h);
  }
}

// A tooltip of the link's own takes the place of both target and hint. Without one, the target is
// followed by the colon and the hint on the next line.
std::string link_tip_text(const std::string& target, const std::optional<std::string>& tooltip) {
  if (tooltip) return *tooltip;
  return target + std::string(LINK_TIP_HINT);
}

void show_link_tip(UiApp& app, platform::Context& ctx, const GridLayout& g, const model::Sheet& sheet, core::CellRef) {
  if (!app.hover_cell || app.cell_editor) return;
  // The tip's layer lies above the modal one: under a dialog or a message box the cell last
  // hovered is not the pointer's any more.
  if (app.dialog || app.message_box) return;
  const model::Hyperlink* link = sheet.hyperlinks.lookup(*app.hover_cell);
  if (!link) return;
  const std::optional<Vec2> pointer = ctx.input().pointer_pos();
  if (!pointer) return;
  // A key pressed hides the tip until the pointer moves again: keyboard work is not looking at links.
  const Id hidden_at = Id::fixed("link_tip").with("hidden_at");
  for (const platform::InputEvent& e : ctx.input().events())
    if (e.kind == platform::EventKind::Key && e.pressed) {
      // Remembers where the pointer was when the key went down. With a key pressed at (300, 200),
      // the tip stays away for as long as the pointer reports exactly that position, and the first
      // other position removes the mark.
      if (ctx.memory().remember_changed(hidden_at, *pointer)) ctx.request_repaint();
      break;
    }
  if (const std::optional<Vec2> at = ctx.memory().get<Vec2>(hidden_at)) {
    if (*at == *pointer) return;
    ctx.memory().remove(hidden_at);
  }
  const theme::ThemeColors c = theme::theme_colors(ctx);
  thread_local std::string text;  // kept, so that a tip shown frame after frame allocates nothing
  // Builds the same text as `link_tip_text`, but into the kept buffer; a change to the wording's
  // order has to be made in both.
  if (link->tooltip) text.assign(*link->tooltip);
  else text.assign(link->target).append(LINK_TIP_HINT);
  const auto galley = ctx.text().layout_text(text, widgets::ui_family(ctx), 12.5f, c.text, 360);
  const Vec2 size{galley->size.x + 2 * POPUP_MARGIN, galley->size.y + 2 * POPUP_MARGIN};
  // Set off to the right and below, so that the tip does not start under the pointer.
  const Rect rect = platform::place_in({pointer->x + 14, pointer->y + 18}, Anchor::LeftTop, size, ctx.screen_rect());
  // Beside the pointer on screen: over a right-to-left sheet it is drawn where the mirror pass
  // brings it back from.
  const std::optional<float> axis = mirror_axis(g);
  const Rect drawn = axis ? overlays_mirrored(rect, *axis) : rect;
  // A tip takes no input: it lies on a layer of its own above everything, so a click beside the
  // pointer still reaches the cell under it.
  const Id id = Id::fixed("link_tip");
  platform::Painter tp = ctx.layer_painter("link_tip", platform::Order::Tooltip);
  tp.rect(drawn, CornerRadii::same(3), c.window_bg, Stroke{1, c.border, StrokeAlign::Inside});
  tp.galley({drawn.min.x + POPUP_MARGIN, drawn.min.y + POPUP_MARGIN}, Anchor::LeftTop, galley);
  // Reports `rect`, where the tip shows, and not the mirrored rectangle it was painted in.
  ctx.accessible(id, "tooltip", text, false, rect);
}

void paint_validation_circles(UiApp& app, platform::Context& ctx, const GridLayout& g, const model::Sheet&,
                              core::CellRef) {
  const UiApp::ValidationCircles* found = active_validation_circles(app);
  if (found == nullptr || found->cells.empty()) return;
  const bool dark = theme::theme_colors(ctx).is_dark;
  // The line grows with the zoom but does not get thinner than one pixel: 1.5 at scale 1, 3 at
  // scale 2, and 1 instead of 0.75 at scale 0.5.
  const Stroke stroke{std::max(1.0f, 1.5f * g.scale), dark ? CIRCLE_RED_DARK : CIRCLE_RED};
  platform::Painter p = ctx.painter().with_clip(g.cells);
  for (const core::CellRef at : found->cells) {
    const Rect r = g.cell_rect(at.row, at.col);
    // Cells without width or height, as in hidden columns and rows, get no circle.
    if (r.width() <= 0 || r.height() <= 0 || hidden_under_frozen_panes(g, at)) continue;
    // An ellipse a little wider and taller than the cell, so its text stays readable inside it.
    const Vec2 c = r.center();
    // A cell of 64 by 20 at scale 1 gives radii of 36 and 13, so the ellipse reaches 4 pixels past
    // the sides and 3 past the top and bottom.
    const float rx = r.width() / 2 + 4 * g.scale, ry = r.height() / 2 + 3 * g.scale;
    // Leaves out ellipses wholly outside the cells before their points are computed, which matters
    // when many cells are marked.
    if (c.x + rx < g.cells.min.x || c.x - rx > g.cells.max.x || c.y + ry < g.cells.min.y || c.y - ry > g.cells.max.y)
      continue;
    std::array<Vec2, CIRCLE_POINTS> points;
    // Steps of 7.5 degrees. The loop stops short of the full turn because the path is drawn
    // closed, and a last point at 360 degrees would repeat the first.
    for (std::size_t i = 0; i < CIRCLE_POINTS; ++i) {
      const float a = 2 * 3.14159265f * float(i) / float(CIRCLE_POINTS);
      points[i] = Vec2{c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
    }
    p.path(points, true, stroke);
  }
}

// Reads its arrows from JSON and skips an element it cannot use, so one bad entry does not hide
// the others.
void paint_trace_arrows(UiApp& app, platform::Context& ctx, const GridLayout& g, const model::Sheet& sheet,
                        core::CellRef active) {
  if (!app.trace_arrows || !app.trace_arrows->is_array()) return;
  platform::Painter p = ctx.painter().with_clip(g.cells);
  const Vec2 a = g.cell_rect(active.row, active.col).center();
  const Stroke line{1.5f, TRACE_BLUE};
  for (const Json& element : *app.trace_arrows) {
    if (!element.is_object()) continue;
    // An element without a sheet name is taken to belong to this sheet; one with a name must match
    // it, upper and lower case of ASCII letters aside.
    if (const auto it = element.find("sheet"); it != element.end() && it->is_string() &&
                                               !core::equals_ascii_nocase(it->get_ref<const std::string&>(), sheet.name))
      continue;
    const auto range_it = element.find("range");
    const bool has_range = range_it != element.end() && range_it->is_string();
    const auto cell_it = element.find("cell");
    // A `range` takes precedence when an element has both fields, and that choice also sets the
    // arrow's direction below.
    const Json* ref = has_range ? &*range_it : (cell_it != element.end() && cell_it->is_string() ? &*cell_it : nullptr);
    if (!ref) continue;
    const std::optional<core::RangeRef> range = core::parse_a1(ref->get_ref<const std::string&>());
    if (!range) continue;
    const Rect box = range_rect(g, *range);
    const Vec2 b = box.center();
    // Ranges of several cells get an outline, drawn once per pane segment. Cutting the box to
    // slightly more than the pane keeps coordinates small for very long ranges, while the cut
    // edges fall outside the clip and do not show as borders.
    if (range->cell_count() > 1)
      for (const Rect& pane : g.column_span_segments(*range)) p.with_clip(pane).rect_stroke(box.intersect(pane.expand(4)), line);
    // An element given as a range points from that range to the active cell; one given as a cell
    // points from the active cell to it.
    const Vec2 from = has_range ? b : a, to = has_range ? a : b;
    p.line(from, to, line);
    p.circle(from, 3, TRACE_BLUE);
    const Vec2 d = to - from;
    const float len = platform::length(d);
    // An element that refers to the active cell itself has length 0 and would divide by zero; it
    // keeps its dot and gets no head.
    if (len > 0 && std::isfinite(len)) {
      // `u` points along the arrow and `n` across it. An arrow arriving at (100, 50) from the left
      // has its base at (91, 50) and the head's corners at (91, 54) and (91, 46).
      const Vec2 u{d.x / len, d.y / len}, n{-u.y, u.x};
      const Vec2 base = to - u * 9;
      const Vec2 head[] = {to, base + n * 4, base - n * 4};
      p.polygon(head, TRACE_BLUE);
    }
  }
}

// Turns the print preview's answer into cell ranges for one sheet. An answer of another form gives
// an empty list, and an entry that lacks a field or does not parse is left out alone.
std::vector<PreviewPage> preview_pages(const Json& result, const std::string& sheet_name) {
  std::vector<PreviewPage> out;
  if (!result.is_object()) return out;
  const auto list = result.find("pageList");
  if (list == result.end() || !list->is_array()) return out;
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    const auto s = e.find("sheet"), r = e.find("range"), n = e.find("page");
    // The name must match exactly here, unlike in the trace arrows.
    if (s == e.end() || !s->is_string() || s->get_ref<const std::string&>() != sheet_name) continue;
    if (r == e.end() || !r->is_string() || n == e.end() || !(n->is_number_unsigned() || n->is_number_integer())) continue;
    // nlohmann's `is_number_integer` holds for unsigned numbers too, so this line sees them as
    // well and keeps negatives from turning into huge page numbers in the unsigned read below.
    if (n->is_number_integer() && n->get<std::int64_t>() < 0) continue;
    const std::optional<core::RangeRef> range = core::parse_a1(r->get_ref<const std::string&>());
    if (!range) continue;
    const std::uint64_t page = n->get<std::uint64_t>();
    // Page numbers beyond 32 bits are held at the largest value instead of wrapping: 5000000000
    // becomes 4294967295.
    out.push_back(PreviewPage{range->start.row, range->start.col, range->end.row, range->end.col,
                              std::uint32_t(std::min<std::uint64_t>(page, 0xFFFFFFFFu))});
  }
  return out;
}

void paint_page_break_preview(UiApp& app, platform::Context& ctx, const GridLayout& g, const model::Sheet& sheet,
                              core::CellRef) {
  if (sheet.view != model::SheetView::pageBreakPreview) return;
  const BookSheet bs = active_book_sheet(app);
  if (!bs.book) return;
  HostState& st = host_state(ctx);
  // Laying out the pages runs a whole command, so the result is reused until the book, its history
  // version or the active sheet changes.
  if (!st.pages_built || st.pages_window != bs.book->id || st.pages_version != bs.book->history_version ||
      st.pages_sheet != bs.sheet) {
    // The key is stored before the command runs, so a failed preview is remembered as having no
    // pages and is not tried again every frame.
    st.pages_built = true;
    st.pages_window = bs.book->id;
    st.pages_version = bs.book->history_version;
    st.pages_sheet = bs.sheet;
    const std::string name = sheet.name;
    const Outcome result = engine::run_command_for_ui(app.engine, "file.printPreview", Json::object());
    st.pages = result.ok() ? preview_pages(result.value(), name) : std::vector<PreviewPage>{};
  }
  if (st.pages.empty()) return;
  // Starts from the opposite extremes, so the first page sets all four bounds. There is at least
  // one page here, because an empty list has returned already.
  std::uint32_t r0 = 0xFFFFFFFF, c0 = 0xFFFFFFFF, r1 = 0, c1 = 0;
  for (const PreviewPage& pg : st.pages) {
    r0 = std::min(r0, pg.first_row);
    c0 = std::min(c0, pg.first_col);
    r1 = std::max(r1, pg.last_row);
    c1 = std::max(c1, pg.last_col);
  }
  const Rect P{g.cell_rect(r0, c0).min, g.cell_rect(r1, c1).max};
  const Rect V = g.cells;
  platform::Painter p = ctx.painter().with_clip(V);
  const Color shade = Color::rgba(0, 0, 0, 70);
  const auto shade_rect = [&](Rect r) {
    r = r.intersect(V);
    if (!r.empty()) p.rect_filled(r, shade);
  };
  // Four bands darken what lies outside the pages. The upper and lower ones take the full width
  // and the side ones only the height between them, so the translucent shade does not fall twice
  // on the corners. With a view of 1000 by 600 and pages over x 100..500 and y 50..400, the bands
  // are y 0..50, y 400..600, x 0..100 and x 500..1000.
  shade_rect(Rect{V.min, {V.max.x, std::min(P.min.y, V.max.y)}});
  shade_rect(Rect{{V.min.x, std::max(P.max.y, V.min.y)}, V.max});
  const float top = std::max(P.min.y, V.min.y), bottom = std::min(P.max.y, V.max.y);
  shade_rect(Rect{{V.min.x, top}, {std::min(P.min.x, V.max.x), bottom}});
  shade_rect(Rect{{std::max(P.max.x, V.min.x), top}, {V.max.x, bottom}});
  const platform::FamilyId bold = widgets::ui_family(ctx, true);
  char label[24];
  for (const PreviewPage& pg : st.pages) {
    const Rect r{g.cell_rect(pg.first_row, pg.first_col).min, g.cell_rect(pg.last_row, pg.last_col).max};
    if (r.intersect(V).empty()) continue;
    // Cut to a little more than the view: dashes are not laid along edges far off screen, and the
    // cut sides lie outside the clip.
    const Rect near = r.intersect(V.expand(8));
    const Vec2 pts[] = {near.min, {near.max.x, near.min.y}, near.max, {near.min.x, near.max.y}};
    p.path(pts, true, Stroke{2, PAGE_BLUE}, Dash{6, 3, 0});
    // A sixth of the shorter side, held between 14 and 72: a page shown at 600 by 300 gets a label
    // of 50.
    const float px = std::min(72.0f, std::max(14.0f, std::min(r.width(), r.height()) / 6));
    const int n = std::snprintf(label, sizeof label, "Page %u", unsigned(pg.page));
    // `snprintf` answers a negative count on failure, which would become a huge length. The
    // largest number gives 15 characters, well within the buffer.
    p.text(r.center(), Anchor::Center, std::string_view(label, std::size_t(std::max(n, 0))), bold, px, Color::rgba(0, 0, 0, 45));
  }
  // Drawn after the pages, so the solid outer border covers their dashes along the edge.
  p.rect_stroke(P.intersect(V.expand(8)), Stroke{3, PAGE_BLUE});
}

// The circles, arrows and page breaks share the cells' painter, so the later ones lie over the
// earlier; hints, notes and tips have layers of their own.
void paint_grid_overlays(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                         core::CellRef active) {
  paint_validation_input(app, ctx, layout, sheet, active);
  paint_notes(app, ctx, layout, sheet, active);
  show_link_tip(app, ctx, layout, sheet, active);
  paint_validation_circles(app, ctx, layout, sheet, active);
  paint_trace_arrows(app, ctx, layout, sheet, active);
  paint_page_break_preview(app, ctx, layout, sheet, active);
}

// [SECTION] Pop-up hosts

void show_filter_menu(UiApp& app, platform::Context& ctx, const GridLayout&, const model::Sheet& sheet, core::CellRef) {
  // An opening may first turn on a table's filter, then gathers the column's values; the following
  // frames draw the menu from what was gathered.
  HostState& st = host_state(ctx);
  const Id id = Id::fixed("filter_menu");
  if (!app.filter_menu_request) {
    st.filter_seen.reset();
    return;
  }
  // A copy, so that closing the menu below, which clears the app's request, does not pull it away
  // while it is in use.
  const FilterMenuRequest req = *app.filter_menu_request;
  const bool is_new = !st.filter_seen || !same_request(*st.filter_seen, req);
  BookSheet bs = active_book_sheet(app);
  if (!bs.book) return;
  const FilterMemoryIds ids = filter_memory_ids(req.column);
  if (is_new) {
    // A table header turns on the table's autofilter, through the engine alone: one request, and
    // the model is never written here, so a refusal leaves it as it was.
    if (!sheet.autofilter) {
      // Takes the first table whose header row holds the cell. A sheet with an autofilter of its
      // own skips this.
      for (const model::Table& t : sheet.tables) {
        if (!(t.header_row && req.row == t.range.start.row && req.column >= t.range.start.col && req.column <= t.range.end.col))
          continue;
        Json params = Json::object();
        params["range"] = core::range_ref_to_a1(t.range);
        params["on"] = true;
        (void)engine::run_command_for_ui(app.engine, "data.filter", std::move(params));
        // The command may have changed the active book or sheet, so both are read again before the
        // values are taken.
        bs = active_book_sheet(app);
        if (!bs.book) return;
        break;
      }
    }
  }
  // The column's values, once per opening and again after the workbook changed.
  if (is_new || st.values_window != bs.book->id || st.values_model != bs.book->model || st.values_sheet != bs.sheet ||
      st.values_column != req.column) {
    // The key is set together with the values; changing one without the other would leave the menu
    // showing another column's entries.
    st.values_window = bs.book->id;
    st.values_model = bs.book->model;
    st.values_sheet = bs.sheet;
    st.values_column = req.column;
    st.values = autofilter_column_values(*bs.book->model, bs.sheet, req.column);
  }
  // Read before the body runs. When one of the menu's buttons has the focus, Enter belongs to that
  // button and is not passed on as the menu's own.
  const bool enter = enter_pressed(ctx) && !filter_buttons_have_focus(ctx, ids);
  const std::size_t escapes = escape_presses(ctx);
  // Opens to the left of and below the requested point, which is used as given: no mirroring takes
  // place here.
  Hosted h = begin_hosted(ctx, id, Placement{{req.x - 180, req.y + 10}, Anchor::LeftTop},
                          {FILTER_DROPDOWN_WIDTH + 2 * POPUP_MARGIN, 0}, platform::Order::Foreground);
  const Rect shown = h.rect;
  bool done = false;
  filter_dropdown(app, h.content, req.column, done, st.values, ids, !is_new, enter);
  end_hosted(ctx, h);
  st.filter_seen = req;
  // The press that opened the menu lies outside it and may still be among this frame's events, so
  // outside presses count only from the second frame on.
  if (done || escapes > 0 || (!is_new && pressed_outside(ctx, shown))) {
    // Closing drops the fields' memory, the size and the cached values together, so that nothing
    // of this column shows at the next opening; resetting the model also lets go of the workbook.
    clear_filter_memory(ctx, ids);
    forget_hosted(ctx, id);
    app.filter_menu_request.reset();
    st.filter_seen.reset();
    st.values.clear();
    st.values_model.reset();
    st.values_column = NO_COLUMN;
  }
}

void show_validation_list(UiApp& app, platform::Context& ctx, const GridLayout& g, const model::Sheet& sheet,
                          core::CellRef active) {
  HostState& st = host_state(ctx);
  const Id id = Id::fixed("dv_list");
  if (!app.validation_list_request) {
    st.list_seen.reset();
    return;
  }
  const ValidationListRequest req = *app.validation_list_request;
  const core::CellRef cell{req.row, req.column};
  // Only the cell identifies this request, so asking again for the same cell while its list is
  // open does not restart it.
  const bool is_new = !st.list_seen || st.list_seen->row != req.row || st.list_seen->column != req.column;
  const model::Validation* rule = first_validation_at(sheet, cell);
  const BookSheet bs = active_book_sheet(app);
  // The list belongs to its cell: once the active cell moves (a click, a command), it closes.
  if (!rule || !bs.book || !(active == cell)) {
    forget_hosted(ctx, id);
    // No frame has been opened at this point, so the body's id is spelled out the way
    // `begin_hosted` makes it; the normal closing below can ask `h.content` instead.
    ctx.memory().remove(id.with("content").with("scroll"));
    ctx.memory().remove(id.with("content").with("pick"));
    app.validation_list_request.reset();
    st.list_seen.reset();
    return;
  }
  // The items are worked out from the rule once per opening and again after the model changed,
  // since a list can depend on other cells.
  if (is_new || st.items_window != bs.book->id || st.items_model != bs.book->model || !(st.items_cell == cell)) {
    st.items_window = bs.book->id;
    st.items_model = bs.book->model;
    st.items_cell = cell;
    st.items = validation_list_items(*bs.book->model, bs.sheet, *rule, cell);
  }
  const std::size_t escapes = escape_presses(ctx);
  const Rect r = g.cell_rect(req.row, req.column);
  // `placement` mirrors the point itself and no axis is passed on, so unlike the input hint this
  // list is drawn where it shows. It hangs from the cell's lower edge and is at least as wide as
  // the cell.
  Hosted h = begin_hosted(ctx, id, placement(g, {r.min.x, r.max.y}),
                          {std::max(r.width(), VALIDATION_LIST_MIN_WIDTH) + 2 * POPUP_MARGIN, 0}, platform::Order::Foreground);
  const Rect shown = h.rect;
  bool done = false;
  validation_list_body(h.content, st.items, r, req.row, req.column, app, done);
  end_hosted(ctx, h);
  st.list_seen = req;
  if (done || escapes > 0 || (!is_new && pressed_outside(ctx, shown))) {
    forget_hosted(ctx, id);
    ctx.memory().remove(h.content.id().with("scroll"));
    ctx.memory().remove(h.content.id().with("pick"));
    app.validation_list_request.reset();
    st.list_seen.reset();
    st.items.clear();
    st.items_model.reset();
  }
}

void show_header_menu(UiApp& app, platform::Context& ctx, const GridLayout&, const model::Sheet&, core::CellRef) {
  HostState& st = host_state(ctx);
  const Id id = Id::fixed("header_menu");
  const HeaderMenuRequest req = app.header_menu_request;
  // This request is a plain value and not an optional: the kind `None` stands for closed, and a
  // default request is what closes the menu below.
  if (req.kind == HeaderMenuKind::None) {
    st.header_seen = HeaderMenuRequest{};
    return;
  }
  // A request with another kind or position counts as an opening, so pressing a second header
  // while the menu is open does not close it by that same press.
  const bool is_new = st.header_seen.kind != req.kind || st.header_seen.x != req.x || st.header_seen.y != req.y;
  const std::size_t escapes = escape_presses(ctx);
  Hosted h = begin_hosted(ctx, id, Placement{{req.x, req.y}, Anchor::LeftTop}, {HEADER_MENU_WIDTH + 2 * POPUP_MARGIN, 0},
                          platform::Order::Foreground);
  const Rect shown = h.rect;
  bool done = false;
  // One body serves both headers; the flag tells it whether rows or columns are meant.
  header_context_menu(app, h.content, req.kind == HeaderMenuKind::Rows, done);
  end_hosted(ctx, h);
  st.header_seen = req;
  if (done || escapes > 0 || (!is_new && pressed_outside(ctx, shown))) {
    forget_hosted(ctx, id);
    app.header_menu_request = HeaderMenuRequest{};
    st.header_seen = HeaderMenuRequest{};
  }
}

void show_cell_context_menu(UiApp& app, platform::Context& ctx, const GridLayout&, const model::Sheet&, core::CellRef) {
  HostState& st = host_state(ctx);
  const Id id = Id::fixed("cell_context");
  if (!app.context_menu_request) {
    st.context_seen.reset();
    return;
  }
  const ContextMenuRequest req = *app.context_menu_request;
  const bool is_new = !st.context_seen || st.context_seen->x != req.x || st.context_seen->y != req.y;
  const std::size_t escapes = escape_presses(ctx);
  // The menu has no fixed width: with a minimum of zero, its size comes entirely from what the
  // body used in the frame before.
  Hosted h = begin_hosted(ctx, id, Placement{{req.x, req.y}, Anchor::LeftTop}, {0, 0}, platform::Order::Foreground);
  const Rect shown = h.rect;
  bool done = false;
  // The body answers whether the menu stays open, the reverse of `done`. Without a registered body
  // the menu closes at once instead of leaving an empty frame, and `end_hosted` still runs to
  // close the area.
  if (const ViewRow* row = find_view(app, ViewKind::Menu, CELL_MENU); row && row->body) done = !row->body(app, h.content);
  else done = true;
  end_hosted(ctx, h);
  st.context_seen = req;
  if (done || escapes > 0 || (!is_new && pressed_outside(ctx, shown))) {
    forget_hosted(ctx, id);
    app.context_menu_request.reset();
    st.context_seen.reset();
  }
}

// Has to run in frames without a request too, since that is when a host forgets the request it
// last saw and becomes ready for a new opening.
void show_grid_popups(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                      core::CellRef active) {
  show_filter_menu(app, ctx, layout, sheet, active);
  show_validation_list(app, ctx, layout, sheet, active);
  show_header_menu(app, ctx, layout, sheet, active);
  show_cell_context_menu(app, ctx, layout, sheet, active);
}

}  // namespace quorvel::ui::grid
