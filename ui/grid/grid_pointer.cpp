// The grid's pointer pass.
//
// [SECTION] Hit zones and in-cell buttons
// [SECTION] Selection helpers
// [SECTION] Links and checkboxes
// [SECTION] The pass: hover, double-clicks, press, drag, release, context menus

#include "ui/grid/grid_pointer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/link_target.hpp"
#include "engine/open_workbook.hpp"
#include "formula/printer.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_drags.hpp"
#include "ui/grid/grid_objects.hpp"
#include "ui/grid/selection_moves.hpp"
#include "ui/language.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

using platform::Vec2;

namespace {

// Two presses on the same cell less than 450 ms apart count as a double-click in press_cell, which
// times them itself instead of asking the platform's response.
constexpr double DOUBLE_CLICK_MS = 450;
// The whole sheet is named as a span of rows in A1 text, first row to last, so no column letters
// are needed.
const std::string WHOLE_SHEET = "1:1048576";

// Both edges count as inside, so a point exactly on the border shared by two rectangles lies in
// both, and the order of the callers' tests decides between them.
bool inside(Rect r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// A range dragged upwards or leftwards can have its end before its start. Code that reads start as
// the top left corner goes through here first.
core::RangeRef pointer_normalised(const core::RangeRef& r) { return core::RangeRef::spanning(r.start, r.end); }

// Spans from the top left corner of the first cell to the bottom right corner of the last one, in
// screen units.
Rect pointer_range_rect(const GridLayout& g, const core::RangeRef& raw) {
  const core::RangeRef r = pointer_normalised(raw);
  return Rect{g.cell_rect(r.start.row, r.start.col).min, g.cell_rect(r.end.row, r.end.col).max};
}

// The order of the selection is kept: callers treat the last entry as the current range and
// replace or append at the end.
std::vector<std::string> selection_texts(const engine::OpenWorkbook& book) {
  std::vector<std::string> out;
  // The extra place is for the range that set_selection_range appends.
  out.reserve(book.selection.size() + 1);
  for (const core::RangeRef& r : book.selection) out.push_back(core::range_ref_to_a1(pointer_normalised(r)));
  return out;
}

// Gives the comma list that selection.set takes for several ranges, such as "A1:B2,D4:E5".
std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += ",";
    s += p;
  }
  return s;
}

bool modifier_held(const platform::Modifiers& m) { return m.alt || m.ctrl || m.shift || m.mac_cmd || m.command; }
// Either modifier adds to the selection, whichever the platform reports.
bool command_held(const platform::Modifiers& m) { return m.command || m.ctrl; }

// The position of this frame's primary press on the region, when there is one.
std::optional<Vec2> press_position(platform::Context& ctx, const platform::Response& resp) {
  // The last matching press of the frame wins. The position is as the platform gave it, not
  // mirrored, because it is compared with the region's own rectangle; the caller mirrors it
  // afterwards.
  std::optional<Vec2> out;
  for (const platform::InputEvent& e : ctx.input().events())
    if (e.kind == platform::EventKind::PointerButton && e.pressed && e.button == platform::PointerButton::Primary &&
        resp.rect.contains(e.pos))
      out = e.pos;
  return out;
}

}  // namespace

// [SECTION] Hit zones and in-cell buttons

GridHit grid_hit(const GridLayout& g, const core::RangeRef& current, Vec2 p) {
  // The zones are worked out independently, so several flags can be set for one point: a freeze
  // handle also lies over a header, and a fill handle over a selection border. Which one acts
  // depends on the order in which hover, press and press_cell ask.
  GridHit h;
  const Rect C = g.cells;
  const float wr = g.row_header_width, hc = g.col_header_height;
  h.in_cells = inside(C, p);
  h.col_header = p.y < C.min.y && p.y >= C.min.y - hc && p.x >= C.min.x;
  h.row_header = p.x < C.min.x && p.x >= C.min.x - wr && p.y >= C.min.y;
  h.corner = p.x >= C.min.x - wr && p.x < C.min.x && p.y >= C.min.y - hc && p.y < C.min.y;
  const float fx = C.min.x + g.frozen_width, fy = C.min.y + g.frozen_height;
  // The freeze handle is a strip within 3 units of the frozen edge, in the top 40% of the column
  // header: with a header 20 high, its top 8. Without frozen columns the edge is the left side of
  // the cells, so the strip reaches 3 units into the corner. A hidden header (height 0) has no
  // handle.
  h.freeze_cols = hc > 0 && std::fabs(p.x - fx) <= 3 && p.y >= C.min.y - hc && p.y <= C.min.y - hc + 0.4f * hc;
  h.freeze_rows = wr > 0 && std::fabs(p.y - fy) <= 3 && p.x >= C.min.x - wr && p.x <= C.min.x - wr + 0.4f * wr;
  // Resize edges are looked up only inside the header, so a column line between cells never starts
  // a resize.
  if (h.col_header) h.col_border = g.column_resize_edge_at(p.x);
  if (h.row_header) h.row_border = g.row_resize_edge_at(p.y);
  // Looked up wherever the point lies, since header presses read its row or column. Code that
  // means a real cell must check in_cells as well.
  h.cell = g.cell_at_point(p.x, p.y);
  const core::RangeRef r = pointer_normalised(current);
  const Vec2 corner = g.cell_rect(r.end.row, r.end.col).max;
  // A square of 9 units centred on the bottom right corner of the current range, so it also covers
  // a little of the neighbouring cells.
  const Rect handle{{corner.x - 4.5f, corner.y - 4.5f}, {corner.x + 4.5f, corner.y + 4.5f}};
  h.fill_handle = h.in_cells && fill_handle_hit(handle, g.column_span_segments(core::RangeRef::single(r.end)), p.x, p.y);
  h.selection_border = h.in_cells && selection_border_hit(pointer_range_rect(g, r), g.column_span_segments(r), p.x, p.y);
  return h;
}

// The drop-down button stands just outside the cell, on its right, so it covers part of the next
// column. Nothing is returned when no list rule with an in-cell drop-down covers the cell, or when
// the cell is scrolled under the frozen panes.
std::optional<Rect> validation_button_rect(const model::Sheet& sheet, const GridLayout& g, std::uint32_t row,
                                           std::uint32_t col) {
  const core::CellRef cell{row, col};
  bool listed = false;
  for (const model::Validation& v : sheet.validations) {
    if (v.kind != model::ValidationKind::List || !v.in_cell_dropdown) continue;
    for (const core::RangeRef& r : v.ranges) listed = listed || pointer_normalised(r).contains(cell);
    if (listed) break;
  }
  if (!listed) return std::nullopt;
  const Rect L = g.cell_rect(row, col);
  const Rect C = g.cells;
  // An unfrozen column whose right edge does not pass the frozen edge is fully covered. With cells
  // starting at 50 and 100 frozen, a right edge at 150 gives no button and one at 151 does. The
  // row test below works the same way.
  if (col >= g.frozen_cols && g.frozen_cols > 0 && L.max.x <= C.min.x + g.frozen_width) return std::nullopt;
  if (row >= g.frozen_rows && g.frozen_rows > 0 && L.max.y <= C.min.y + g.frozen_height) return std::nullopt;
  // The side follows the row height between 14 and 22 and is measured up from the cell's bottom: a
  // row 10 high gets a button of 14 that rises 4 above the cell, a row 40 high one of 22.
  const float s = std::clamp(L.height(), 14.0f, 22.0f);
  return Rect{{L.max.x + 1, L.max.y - s}, {L.max.x + 1 + s, L.max.y}};
}

// The button sits inside the cell's bottom right corner with a margin of 2 scaled units.
// filter_button_hit uses the same rectangle.
Rect filter_button_rect(const model::Sheet& sheet, const GridLayout& g, std::uint32_t row, std::uint32_t col) {
  const Rect L = g.cell_rect(row, col);
  float s = std::clamp(L.height() - 4, 10.0f, 18.0f);
  // The zoom is limited to 10% to 100% here, so zooming in beyond 100% does not lower the bound
  // through this factor.
  const float k = 16.666666f / std::min(1.0f, std::max(0.1f, float(sheet.zoom) / 100.0f));
  const float b = std::max(0.0f, g.scale * k - 2 * g.scale);
  // At scale 1 and zoom 100 the bound is 14.67, so a row 20 high, which would allow 16, gets a
  // button of 14.67. The bound is never negative, but it can take the side below the 10 of the
  // clamp above.
  s = std::min(s, b);
  const float right = L.max.x - 2 * g.scale, bottom = L.max.y - 2 * g.scale;
  return Rect{{right - s, bottom - s}, {right, bottom}};
}

// The cell under the point is found first and only its own button is tested; this works because
// the button lies inside its cell.
std::optional<core::CellRef> filter_button_hit(const model::Sheet& sheet, const GridLayout& g, float x, float y) {
  const core::CellRef cell = g.cell_at_point(x, y);
  if (!model::is_filter_button_cell(sheet, cell.row, cell.col)) return std::nullopt;
  if (!inside(filter_button_rect(sheet, g, cell.row, cell.col), Vec2{x, y})) return std::nullopt;
  return cell;
}

// [SECTION] Selection helpers

void set_selection_range(UiApp& app, const core::RangeRef& range, bool additive, std::uint32_t active_row,
                         std::uint32_t active_col) {
  // The book is read only to build the texts; the change itself goes through selection.set, so it
  // follows the same path as other selection changes.
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return;
  const std::string text = core::range_ref_to_a1(pointer_normalised(range));
  std::vector<std::string> list;
  bool kept = true;
  if (additive) {
    list = selection_texts(*book);
    // Adding a range that is already selected takes it out again. Ranges are compared by their
    // normalised A1 text, so only an exact match toggles; a range inside a larger one is appended.
    // The last remaining range is never removed, which keeps the selection from becoming empty.
    const auto it = std::find(list.begin(), list.end(), text);
    if (it == list.end()) {
      list.push_back(text);
    } else if (list.size() > 1) {
      list.erase(it);
      kept = false;
    }
  } else {
    list.push_back(text);
  }
  Json p = Json::object();
  p["range"] = joined(list);
  // After a removal no active cell is named, since the one passed in belongs to the range just
  // taken out.
  if (kept) p["active"] = core::cell_ref_to_a1(core::CellRef{active_row, active_col});
  (void)run_ui_command(app, "selection.set", std::move(p));
}

// Moves the free corner of a range to the cell under the pointer. While an editor holds an
// inserted reference, this rewrites that reference and leaves the selection alone; otherwise it
// replaces the last selected range and keeps the earlier ones.
void extend_selection_to_pointer(UiApp& app, const GridLayout& g, std::string_view sheet_name, std::size_t sheet_index,
                                 float x, float y) {
  const Rect C = g.cells;
  // With less than 2 units the lower bound of the clamp below would exceed the upper one, which
  // std::clamp does not allow.
  if (C.width() < 2 || C.height() < 2) return;
  // A pointer outside the cells is pulled 1 unit inside the nearest edge, so a drag past the
  // window still ends on a cell at that edge.
  const Vec2 q{std::clamp(x, C.min.x + 1, C.max.x - 1), std::clamp(y, C.min.y + 1, C.max.y - 1)};
  const core::CellRef at = g.cell_at_point(q.x, q.y);
  if (app.cell_editor && app.cell_editor->last_insert) {
    // Pointing a range: it replaces the reference inserted last; the pointed cell stays the corner.
    CellEditor& ed = *app.cell_editor;
    // Without a recorded corner there is nothing to span from, and the drag must not fall through
    // to the selection.
    if (!ed.pointer) return;
    std::string text = core::range_ref_to_a1(core::RangeRef::spanning(*ed.pointer, at));
    if (ed.sheet != sheet_index) text = formula::quote_sheet_name(sheet_name) + "!" + text;
    editor::insert_editor_text(ed, text);
    return;
  }
  engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return;
  // Copied before the command runs and written back after it, so that the next step of the drag
  // starts from the same corner.
  const core::CellRef anchor = book->anchor_cell;
  std::vector<std::string> list = selection_texts(*book);
  // The last range is the one being dragged; its new extent takes its place.
  if (!list.empty()) list.pop_back();
  list.push_back(core::range_ref_to_a1(core::RangeRef::spanning(anchor, at)));
  Json p = Json::object();
  p["range"] = joined(list);
  p["active"] = core::cell_ref_to_a1(book->active_cell);
  (void)run_ui_command(app, "selection.set", std::move(p));
  // The book is fetched again because the command ran in between.
  if (engine::OpenWorkbook* after = app.engine.active_book()) after->anchor_cell = anchor;
}

// Returns false when no editor is open or the editor takes no reference at its present place; the
// caller then treats the press as an ordinary one.
bool insert_reference_for_range(UiApp& app, std::size_t sheet_index, std::string_view sheet_name,
                                const core::RangeRef& range) {
  if (!app.cell_editor || !editor::can_insert_reference(*app.cell_editor)) return false;
  // The range's A1, after the quoted sheet name and "!" when the editor belongs to another sheet.
  std::string text = core::range_ref_to_a1(pointer_normalised(range));
  if (app.cell_editor->sheet != sheet_index) text = formula::quote_sheet_name(sheet_name) + "!" + text;
  editor::insert_editor_text(*app.cell_editor, text);
  // The press happened on the grid, so the editor asks for the keyboard back to let typing go on
  // after the reference.
  app.cell_editor->focus_pending = true;
  return true;
}

// [SECTION] Links and checkboxes

void open_hyperlink(UiApp& app, std::string_view target) {
  // The target is sorted into one of three results: a place in the workbook, an outside address,
  // or a refusal whose message is shown.
  const display::LinkTarget t = display::validate_link_target(target);
  if (const auto* internal = std::get_if<display::LinkInternal>(&t)) {
    // Every leading "#" is dropped, so "#Sheet2!B3" is handed to edit.goTo as "Sheet2!B3".
    std::string_view rest = internal->text;
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    Json p = Json::object();
    p["reference"] = std::string(rest);
    (void)run_ui_command(app, "edit.goTo", std::move(p));
    app.reveal_active_cell = true;
    app.reveal_extend = false;
  } else if (const auto* external = std::get_if<display::LinkExternal>(&t)) {
    // The user is asked first; confirming hands the address to link.open, whose effect reaches the
    // host's link opener.
    Json args = Json::object();
    args["url"] = external->text;
    open_dialog(app, "openLink", args);
    // The dialog is filled in only if it really is the one just asked for; otherwise another
    // dialog's values and command would be overwritten.
    if (app.dialog && app.dialog->name == "openLink") {
      (void)app.dialog->values.set_text("url", external->text);
      app.dialog->command = "link.open";
    }
  } else {
    app.message_box = MessageBox{"Hyperlink", std::get<display::LinkRefused>(t).message};
  }
}

// Being a checkbox is a matter of number format, not of value: the effective style counts, so a
// cell without a value can be one too.
bool cell_is_checkbox(const model::Sheet& sheet, const model::Workbook& workbook, std::uint32_t row, std::uint32_t col) {
  const std::uint32_t id = model::effective_style_id(sheet, row, col);
  return model::style_by_id(*workbook.styles, id).num_fmt_code() == "checkbox";
}

bool active_cell_is_checkbox(const model::Sheet& sheet, const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return false;
  return cell_is_checkbox(sheet, *book->model, book->active_cell.row, book->active_cell.col);
}

// [SECTION] The pass: hover, double-clicks, press, drag, release, context menus

namespace {

// The state of one call of handle_grid_pointer, held mostly by reference, so it must not be kept
// beyond that call. What has to last from frame to frame, such as the gesture, the press position
// and the last click, lives in the UI object.
struct Pass {
  UiApp& app;
  platform::Context& ctx;
  const platform::Response& resp;
  const GridLayout& g;
  const model::Sheet& sheet;
  const model::Workbook& workbook;
  engine::OpenWorkbook& book;
  std::size_t sheet_index;
  platform::Modifiers mods;
  std::optional<Vec2> pointer;  // mirrored for a right-to-left sheet
  // Set after construction to a layer local to handle_grid_pointer; the methods check it for null
  // before use.
  const ObjectLayer* objects = nullptr;  // the floating objects of the frame

  Vec2 mirrored(Vec2 p) const {
    // Reflects x within the grid's area, so the remaining code can work as if columns ran left to
    // right: in an area from 100 to 900, x 150 becomes 850.
    return g.right_to_left ? Vec2{g.area.min.x + g.area.max.x - p.x, p.y} : p;
  }
  // The current range is the last one selected, or the active cell alone when the selection is
  // empty. The fill handle and the movable border belong to it.
  core::RangeRef current() const {
    return book.selection.empty() ? core::RangeRef::single(book.active_cell) : pointer_normalised(book.selection.back());
  }
  bool gesture() const { return !std::holds_alternative<std::monostate>(app.grid_drag); }

  void hover();
  bool double_click();
  void press(Vec2 p);
  void press_cell(Vec2 p, const GridHit& h);
  void drag();
  void release();
  void context_menu();
};

void Pass::hover() {
  // The cell under the pointer: the overlays (a note's card, a link's tip) are drawn before this
  // pass, so a change is drawn in the frame after it, which is asked for here. A pointer that left
  // the cells (for the ribbon, or out of the window) hovers none.
  const std::optional<core::CellRef> was = app.hover_cell;
  const GridHit h = resp.hovered && pointer ? grid_hit(g, current(), *pointer) : GridHit{};
  if (resp.hovered && pointer && h.in_cells) app.hover_cell = h.cell;
  else app.hover_cell.reset();
  if (app.hover_cell != was) ctx.request_repaint();
  if (!resp.hovered || !pointer) return;
  const auto* freeze = std::get_if<DragFreezePanes>(&app.grid_drag);
  // Tips appear only when no gesture is under way and no modifier is held.
  const bool quiet = !gesture() && !modifier_held(mods);
  if (h.freeze_cols || (freeze && freeze->axis == FreezeAxis::Columns) || h.freeze_rows ||
      (freeze && freeze->axis == FreezeAxis::Rows)) {
    // A freeze drag under way decides the cursor by its own axis, even when the pointer has
    // strayed onto the other handle or off both.
    const bool columns = freeze ? freeze->axis == FreezeAxis::Columns : h.freeze_cols;
    ctx.set_cursor(columns ? platform::CursorKind::ResizeHorizontal : platform::CursorKind::ResizeVertical);
    if (quiet) ctx.tooltip(resp, tr(app.ui_state.language, columns ? "Drag to freeze columns" : "Drag to freeze rows"));
    return;
  }
  // The selected object's resize corner, and a resize under way, show the diagonal cursor.
  if (objects && object_resize_cursor(app, *objects, pointer)) {
    ctx.set_cursor(platform::CursorKind::ResizeNwSe);
    ctx.tooltip(resp, "");
    return;
  }
  if (h.col_border) {
    ctx.set_cursor(platform::CursorKind::ResizeHorizontal);
  } else if (h.row_border) {
    ctx.set_cursor(platform::CursorKind::ResizeVertical);
  } else if (h.fill_handle && !app.cell_editor) {
    ctx.set_cursor(platform::CursorKind::Crosshair);
    if (quiet) {
      ctx.tooltip(resp, "Drag to fill cells. Drag from inside a cell to select a range.");
      return;
    }
  } else if (h.in_cells) {
    // The cell cursor is the platform's ordinary arrow.
    ctx.set_cursor(!app.cell_editor && h.selection_border ? platform::CursorKind::Move : platform::CursorKind::Default);
  } else if (h.col_header) {
    const core::RangeRef r = current();
    // The same conditions under which press starts moving columns, so the cursor announces the
    // move; keep the two in step.
    const bool block = book.selection.size() == 1 && r.is_whole_columns() && h.cell.col >= r.start.col &&
                       h.cell.col <= r.end.col;
    ctx.set_cursor(block ? platform::CursorKind::Move : platform::CursorKind::Default);
  }
  ctx.tooltip(resp, "");
}

// Handles only header borders and the fill handle. It returns false for a double-click elsewhere,
// which then goes on to press as a normal click; editing a cell starts there.
bool Pass::double_click() {
  if (!(resp.clicked && resp.double_clicked && resp.click_count > 0) || !pointer) return false;
  const Vec2 p = *pointer;
  const GridHit h = grid_hit(g, current(), p);
  bool done = false;
  if (h.col_border) {
    // The selection is passed along with the column, so the command can cover more than the one
    // whose border was hit.
    const GridCommand c = autofit_columns_command(book.selection, h.col_border->first);
    invoke_command(app, c.id, Json::parse(c.params));
    done = true;
  } else if (h.row_border) {
    const GridCommand c = autofit_rows_command(book.selection, h.row_border->first);
    invoke_command(app, c.id, Json::parse(c.params));
    done = true;
  } else if (h.fill_handle) {
    (void)fill_down_to_neighbour(app, sheet, current());
    done = true;
  }
  if (!done) return false;
  // The first click of the pair may have recorded a resize or fill gesture; it is dropped so that
  // no later frame continues it.
  app.grid_drag = std::monostate{};
  app.pointer_selecting = false;
  ctx.request_focus(resp.id);
  return true;
}

// Chooses the gesture from the point where the button went down, not from where the pointer is
// now. Most branches only record a gesture in the UI object; drag and release carry it on in later
// frames.
void Pass::press(Vec2 p) {
  const GridHit h = grid_hit(g, current(), p);
  // The outline gutter's buttons are asked first (the gutter's own hit test, with the header menus);
  // a button sends its command by invoke_command and ends the press.
  const Rect C = g.cells;
  // Asked before the corner and the headers, because the handles overlap them.
  if (h.freeze_cols || h.freeze_rows) {
    app.grid_drag = DragFreezePanes{h.freeze_cols ? FreezeAxis::Columns : FreezeAxis::Rows, false, 0};
    return;
  }
  if (h.corner) {
    Json params = Json::object();
    params["range"] = WHOLE_SHEET;
    (void)run_ui_command(app, "selection.set", std::move(params));
    return;
  }
  const bool shift = mods.shift, command = command_held(mods);
  if (h.col_header) {
    if (h.col_border) {
      const std::uint32_t c = h.col_border->first;
      begin_gesture_undo(app);
      // Keeps the press position and the starting width without the scale: a right edge at 230, a
      // left edge at 150 and scale 2 give 40.
      app.grid_drag = DragResizeColumn{c, p.x, double(h.col_border->second - g.column_x(c)) / g.scale};
      return;
    }
    const std::uint32_t c = h.cell.col;
    // A formula being typed takes the whole column as a reference, and the selection stays as it
    // is.
    if (insert_reference_for_range(app, sheet_index, sheet.name, core::RangeRef{{0, c}, {LAST_ROW, c}})) return;
    const core::RangeRef r = current();
    // Only a plain drag that begins within the one selected block of columns moves it. A click
    // there falls through and selects the single column.
    if (resp.drag_started && !modifier_held(mods) && book.selection.size() == 1 && r.is_whole_columns() &&
        c >= r.start.col && c <= r.end.col) {
      app.grid_drag = DragMoveColumns{r.start.col, r.end.col, false, 0};
      return;
    }
    // With Shift the range runs from the anchor column; the smaller index goes first, so anchor 5
    // and a press on 2 select columns 2 to 5.
    const std::uint32_t anchor = shift ? book.anchor_cell.col : c;
    // The active cell goes to the row at the top edge of the cells, in the pressed column.
    set_selection_range(app, core::RangeRef{{0, std::min(anchor, c)}, {LAST_ROW, std::max(anchor, c)}}, command,
                        g.row_at_y(C.min.y + 1), c);
    app.grid_drag = DragSelectColumns{anchor};
    return;
  }
  if (h.row_header) {
    if (h.row_border) {
      const std::uint32_t r = h.row_border->first;
      begin_gesture_undo(app);
      app.grid_drag = DragResizeRow{r, p.y, double(h.row_border->second - g.row_y(r)) / g.scale};
      return;
    }
    const std::uint32_t r = h.cell.row;
    if (insert_reference_for_range(app, sheet_index, sheet.name, core::RangeRef{{r, 0}, {r, LAST_COL}})) return;
    const std::uint32_t anchor = shift ? book.anchor_cell.row : r;
    set_selection_range(app, core::RangeRef{{std::min(anchor, r), 0}, {std::max(anchor, r), LAST_COL}}, command, r,
                        g.column_at_x(C.min.x + 1));
    app.grid_drag = DragSelectRows{anchor};
    return;
  }
  if (h.in_cells) press_cell(p, h);
}

void Pass::press_cell(Vec2 p, const GridHit& h) {
  const std::uint32_t r = h.cell.row, c = h.cell.col;
  // The button of the active cell lies over the cell to its right, so it is asked before the press
  // counts as one on that neighbour.
  if (auto button = validation_button_rect(sheet, g, book.active_cell.row, book.active_cell.col);
      button && inside(*button, p)) {
    app.validation_list_request = ValidationListRequest{book.active_cell.row, book.active_cell.col};
    return;
  }
  if (auto cell = filter_button_hit(sheet, g, p.x, p.y)) {
    app.filter_menu_request = FilterMenuRequest{cell->col, cell->row, p.x, p.y};
    return;
  }
  if (app.cell_editor) {
    if (insert_reference_for_range(app, sheet_index, sheet.name, core::RangeRef::single({r, c}))) {
      // The pressed cell becomes the fixed corner that extend_selection_to_pointer spans from
      // while the drag goes on.
      app.cell_editor->pointer = core::CellRef{r, c};
      app.grid_drag = DragSelectCells{};
      app.pointer_selecting = true;
      if (resp.drag_started && pointer) extend_selection_to_pointer(app, g, sheet.name, sheet_index, pointer->x, pointer->y);
      return;
    }
    // An edit that takes no reference here is committed first; a refused entry stops the press.
    if (!commit_cell_edit(app, MoveAfterEntry::None)) return;
  }
  // Asked before the selection border, which passes through the same corner.
  if (h.fill_handle) {
    app.grid_drag = DragFillHandle{false, current()};
    return;
  }
  // Only a drag moves cells; a click on the border goes on and selects the cell.
  if (resp.drag_started && h.selection_border) {
    app.grid_drag = DragMoveCells{r, c, false, 0, 0};
    return;
  }
  const double now = app.clock();
  const bool shift = mods.shift;
  if (app.last_cell_click && app.last_cell_click->row == r && app.last_cell_click->col == c &&
      now - app.last_cell_click->ms < DOUBLE_CLICK_MS && !shift) {
    // Forgotten once used, so a third quick click counts as a first one and does not start editing
    // again.
    app.last_cell_click.reset();
    begin_cell_edit(app, std::nullopt);
  } else {
    app.last_cell_click = LastCellClick{r, c, now};
    const std::string a1 = core::cell_ref_to_a1(core::CellRef{r, c});
    if (!shift && command_held(mods)) {
      set_selection_range(app, core::RangeRef::single({r, c}), true, r, c);
    } else if (!shift) {
      Json params = Json::object();
      params["cell"] = a1;
      (void)run_ui_command(app, "selection.set", std::move(params));
      // This branch also runs when a drag starts. Only a completed click may toggle a checkbox or
      // follow a link, so that dragging a selection out of such a cell does neither.
      const bool click = resp.clicked && !resp.drag_started;
      if (click && cell_is_checkbox(sheet, workbook, r, c)) {
        Json t = Json::object();
        t["cell"] = a1;
        (void)execute_command(app, "cell.toggleCheckbox", std::move(t));
      }
      const model::Hyperlink* link = sheet.hyperlinks.lookup(core::CellRef{r, c});
      if (link && click && !mods.alt && !mods.ctrl && !mods.mac_cmd) {
        const Rect L = g.cell_rect(r, c);
        // Only the left 80% of the cell follows the link, which leaves a part that just selects:
        // in a cell from 200 to 300, x 279 opens it and 280 does not.
        if (p.x < L.min.x + 0.8f * L.width()) open_hyperlink(app, link->target);
      }
    } else if (engine::OpenWorkbook* b = app.engine.active_book()) {
      // Shift selects one range from the anchor to the pressed cell, replacing the former list.
      // The active cell stays, and the anchor is put back so that further Shift clicks pivot on
      // the same cell.
      const core::CellRef anchor = b->anchor_cell;
      Json params = Json::object();
      params["range"] = core::range_ref_to_a1(core::RangeRef::spanning(anchor, {r, c}));
      params["active"] = core::cell_ref_to_a1(b->active_cell);
      (void)run_ui_command(app, "selection.set", std::move(params));
      if (engine::OpenWorkbook* after = app.engine.active_book()) after->anchor_cell = anchor;
    }
  }
  app.grid_drag = DragSelectCells{};
  app.pointer_selecting = true;
  // When the drag is recognised the pointer has already left the press position, so the range is
  // stretched to it in this same frame.
  if (resp.drag_started && pointer) extend_selection_to_pointer(app, g, sheet.name, sheet_index, pointer->x, pointer->y);
}

void Pass::drag() {
  if (!resp.dragged || !pointer || !gesture()) return;
  const Vec2 p = *pointer;
  const Rect C = g.cells;
  if (C.width() < 2 || C.height() < 2) return;
  // Scrolling starts near the edges: 12 units inside the left or top, 24 inside the right or
  // bottom. With cells from 50 to 850, x below 62 scrolls by -30 and x above 826 by 30; the
  // vertical step is 20.
  const float dx = p.x < C.min.x + 12 ? -30.0f : p.x > C.max.x - 24 ? 30.0f : 0.0f;
  const float dy = p.y < C.min.y + 12 ? -20.0f : p.y > C.max.y - 24 ? 20.0f : 0.0f;
  if (std::holds_alternative<DragSelectCells>(app.grid_drag)) {
    extend_selection_to_pointer(app, g, sheet.name, sheet_index, p.x, p.y);
    autoscroll(app, dx, dy);
  } else if (const auto* rows = std::get_if<DragSelectRows>(&app.grid_drag)) {
    const std::uint32_t at = g.row_at_y(p.y), anchor = rows->anchor_row;
    Json params = Json::object();
    params["range"] = core::range_ref_to_a1(core::RangeRef{{std::min(anchor, at), 0}, {std::max(anchor, at), LAST_COL}});
    params["active"] = core::cell_ref_to_a1(book.active_cell);
    (void)run_ui_command(app, "selection.set", std::move(params));
    // Row selections scroll only vertically, and column selections only horizontally, since the
    // other direction is selected in full anyway.
    autoscroll(app, 0, dy);
  } else if (const auto* cols = std::get_if<DragSelectColumns>(&app.grid_drag)) {
    const std::uint32_t at = g.column_at_x(p.x), anchor = cols->anchor_col;
    Json params = Json::object();
    params["range"] = core::range_ref_to_a1(core::RangeRef{{0, std::min(anchor, at)}, {LAST_ROW, std::max(anchor, at)}});
    params["active"] = core::cell_ref_to_a1(book.active_cell);
    (void)run_ui_command(app, "selection.set", std::move(params));
    autoscroll(app, dx, 0);
  } else if (std::holds_alternative<DragMoveObject>(app.grid_drag)) {
    (void)move_object_drag(app, g, sheet, p);
  } else {
    drag_reshaping_gesture(app, app.grid_drag, g, sheet, p);
  }
}

void Pass::release() {
  const bool stopped = resp.drag_stopped;
  // A click records a gesture in press and that frame ends there, so no drag stop follows. The
  // next frame without a drag ends it here, unless a modifier is still held.
  if (!stopped && !(gesture() && !resp.dragged && !modifier_held(mods))) return;
  GridDrag taken = std::move(app.grid_drag);
  // Moving from a std::variant leaves the old alternative in place, so the gesture has to be
  // cleared explicitly.
  app.grid_drag = std::monostate{};
  if (std::holds_alternative<DragSelectCells>(taken)) {
    if (stopped && pointer) extend_selection_to_pointer(app, g, sheet.name, sheet_index, pointer->x, pointer->y);
  } else {
    // Whatever is not a cell selection goes here, including header selections, and an empty
    // gesture when a drag stops with none recorded.
    release_reshaping_gesture(app, taken, g, command_held(mods));
  }
  app.pointer_selecting = false;
}

// A long touch works like a secondary click. The selection is adjusted first, so that the menu
// opens on what was pressed.
void Pass::context_menu() {
  if (!(resp.long_touched || resp.secondary_clicked) || !pointer) return;
  const Vec2 p = *pointer;
  // A floating object under the pointer takes the menu first.
  if (objects && object_context_press(app, *objects, p, p)) return;
  app.selected_object.reset();
  const GridHit h = grid_hit(g, current(), p);
  if (h.in_cells) {
    bool selected = false;
    // A press inside any selected range keeps the whole selection, so the menu can act on it; a
    // press outside selects the single cell.
    for (const core::RangeRef& r : book.selection) selected = selected || pointer_normalised(r).contains(h.cell);
    if (book.selection.empty()) selected = book.active_cell == h.cell;
    if (!selected) {
      Json params = Json::object();
      params["cell"] = core::cell_ref_to_a1(h.cell);
      (void)run_ui_command(app, "selection.set", std::move(params));
    }
  }
  if (h.row_header || h.col_header) {
    const core::RangeRef line = h.row_header ? core::RangeRef{{h.cell.row, 0}, {h.cell.row, LAST_COL}}
                                             : core::RangeRef{{0, h.cell.col}, {LAST_ROW, h.cell.col}};
    bool whole = false;
    // The line must lie wholly within one selected range; a few selected cells in that row or
    // column are not enough, and then the full line is selected.
    for (const core::RangeRef& r : book.selection) whole = whole || pointer_normalised(r).contains(line);
    if (!whole) {
      Json params = Json::object();
      params["range"] = core::range_ref_to_a1(line);
      (void)run_ui_command(app, "selection.set", std::move(params));
    }
    app.header_menu_request = HeaderMenuRequest{h.row_header ? HeaderMenuKind::Rows : HeaderMenuKind::Columns, p.x, p.y};
  } else {
    // Reached for anything that is not a row or column header, the corner included.
    open_context_menu(app, p.x, p.y);
  }
}

}  // namespace

void handle_grid_pointer(UiApp& app, platform::Context& ctx, const platform::Response& resp, const GridLayout& layout,
                         const model::Sheet& sheet, const model::Workbook& workbook) {
  // While a text box is being edited, the grid takes no pointer input, and hover is not updated
  // either.
  if (app.text_box_edit) return;
  engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return;
  Pass pass{app, ctx, resp, layout, sheet, workbook, *book, std::size_t(workbook.active_sheet), ctx.input().modifiers(),
            std::nullopt};
  if (auto p = ctx.input().pointer_pos()) pass.pointer = pass.mirrored(*p);
  const SheetObjectLayer objects(sheet, layout, &workbook, std::size_t(workbook.active_sheet));
  pass.objects = &objects;
  if (resp.pressed) {
    // Only a primary press starts a gesture; a drag with another button selects nothing.
    const std::optional<Vec2> at = press_position(ctx, resp);
    // Kept across frames, because a drag is recognised only after the press. A press with another
    // button clears it, so the drag_started test further down cannot begin a gesture from an older
    // position.
    app.grid_press_pos = at ? std::optional<Vec2>(pass.mirrored(*at)) : std::nullopt;
  }

  // 1. Hover: cursor, tips and the hover cell.
  pass.hover();

  // 2. Floating objects, slicers and ink take the pointer here when it is theirs and end the pass;
  //    a press elsewhere lets go of the selected object.
  ObjectPointer op;
  op.grid = resp;
  op.pointer = pass.pointer;
  // Given only in the frame in which the drag starts; in other frames the steps below see no
  // origin.
  op.press_origin = resp.drag_started ? app.grid_press_pos : std::nullopt;
  op.in_cells = pass.pointer && grid_hit(layout, pass.current(), *pass.pointer).in_cells;
  op.command_held = command_held(pass.mods);
  // The order sets who gets the pointer first: drawing tools, then slicers, then objects. When one
  // of them is done the cells below see nothing of the press.
  if (drawing_tool_step(app, ctx, layout, objects, sheet, op) == PassStep::Done) return;
  if (slicer_click_step(app, objects, op) == PassStep::Done) return;
  if (object_press_step(app, objects, sheet, op) == PassStep::Done) return;

  // 3. Double-clicks on a header border or the fill handle.
  if (pass.double_click()) return;

  // 4. A press: the start of a gesture. A click arrives when the button is let go; a gesture still
  //    recorded then (a modifier click held it over) is over, so that clicks with Shift or Ctrl held
  //    follow one another.
  const bool click = resp.clicked && resp.click_count > 0 && !resp.dragged;
  if (click && pass.gesture()) {
    app.grid_drag = std::monostate{};
    app.pointer_selecting = false;
  }
  // A drag needs a recorded primary press, while a click may fall back on the present pointer
  // position.
  if ((resp.drag_started && app.grid_press_pos) || click) {
    const std::optional<Vec2> at = app.grid_press_pos ? app.grid_press_pos : pass.pointer;
    if (at) pass.press(*at);
    if (click) ctx.request_focus(resp.id);
    return;
  }

  // 5. Drag, 6. release.
  pass.drag();
  pass.release();

  // 7. Context menus.
  pass.context_menu();
  if (resp.clicked) ctx.request_focus(resp.id);

  // The grid's keyboard and clipboard events (grid_keys.hpp) follow here, in frames without a press.
}

}  // namespace quorvel::ui::grid
