// The object steps of the grid's pointer pass, and the sheet's object layer in its least form: the
// rectangles of the anchors and a plain slicer layout.

#include "ui/grid/grid_objects.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/geometry.hpp"
#include "model/workbook.hpp"
#include "engine/sheet_reads.hpp"
#include "ui/grid/grid_drags.hpp"
#include "ui/grid/object_painter.hpp"
#include "ui/paint/slicer_panel.hpp"
#include "ui/grid/text_box_editor.hpp"
#include "ui/keymap/keymap.hpp"
#include "ui/ui_app.hpp"
#include "core/text.hpp"

namespace quorvel::ui::grid {

using engine::Json;

namespace {

// The stroke of the pen's preview.
constexpr platform::Color INK_PREVIEW = platform::Color::rgb(0x1F, 0x5F, 0xC9);
// How close to an object's bottom-right corner a press resizes instead of moving (pixels).
constexpr float RESIZE_ZONE = 10;
// The smallest size a resize gives, in sheet units.
constexpr double MIN_OBJECT_SIZE = 20;

// Inside a rectangle, edges included (rectangles of width 0 still hold their edge).
bool objects_inside(const Rect& r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// The distance is measured as a circle around the corner, so points a little outside the rectangle
// count too, and exactly 10 pixels does not. With the corner at (200, 100), a press at (194, 92)
// is hypot(6, 8) = 10 away and moves; one at (195, 92) is about 9.4 away and resizes.
bool near_corner(const Rect& r, Vec2 p) { return std::hypot(r.max.x - p.x, r.max.y - p.y) < RESIZE_ZONE; }

// Scans from the front, so the first item with the id wins. The pointer leads into the list itself
// and is good only until that list changes.
template <typename List>
const typename List::value_type* find_by_id(const List& list, std::uint32_t id) {
  for (const auto& item : list)
    if (item.id == id) return &item;
  return nullptr;
}

// Null covers both an unknown kind and an id the sheet does not have, which lets callers use this
// as a test of existence. Ids are looked up within their kind, so the kind must travel with the
// id.
const model::Anchor* anchor_of(const model::Sheet& sheet, std::string_view kind, std::uint32_t id) {
  if (kind == "chart") {
    if (const auto* o = find_by_id(sheet.charts, id)) return &o->anchor;
  } else if (kind == "image") {
    if (const auto* o = find_by_id(sheet.images, id)) return &o->anchor;
  } else if (kind == "shape") {
    if (const auto* o = find_by_id(sheet.shapes, id)) return &o->anchor;
  } else if (kind == "slicer") {
    if (const auto* o = find_by_id(sheet.slicers, id)) return &o->anchor;
  }
  return nullptr;
}

// A missing shape answers false as well, so callers need no check of their own before asking.
bool shape_is(const model::Sheet& sheet, std::uint32_t id, model::ShapeKind kind) {
  const model::Shape* s = find_by_id(sheet.shapes, id);
  return s && s->kind == kind;
}

// The two parameters that name an object in `object.move` and `object.delete`; slicer commands
// take a `slicer` id instead.
Json object_id_params(std::string_view kind, std::uint32_t id) {
  Json p = Json::object();
  p["kind"] = std::string(kind);
  p["id"] = id;
  return p;
}

// The anchor cell and offsets of a top-left corner at (x, y) sheet units from the sheet's top-left
// (kept on the sheet), into the parameters of `object.move`.
void objects_place_at(Json& params, const model::Sheet& sheet, double x, double y) {
  // Clamping comes before the cell lookup, so an object dragged past the top or left edge stops at
  // the edge instead of getting a negative offset. With columns 64 units wide and rows 20 high,
  // (150, 45) gives C3 with dx = 150 - 128 = 22 and dy = 45 - 40 = 5.
  x = std::max(0.0, x);
  y = std::max(0.0, y);
  const std::uint32_t col = model::index_at_offset(x, sheet.default_col_width, sheet.cols.get(), model::COL_LINE_COUNT);
  const std::uint32_t row = model::index_at_offset(y, sheet.default_row_height, sheet.rows.get(), model::ROW_LINE_COUNT);
  params["at"] = core::cell_ref_to_a1(core::CellRef{row, col});
  params["dx"] = x - model::column_offset(sheet, col);
  params["dy"] = y - model::row_offset(sheet, row);
}

// Undoes the conversion in `drawing_tool_step`: a point kept in sheet units is found again from
// its column and row, so a stroke under way stays on its cells when the view scrolls or zooms. If
// the column starts at offset 128 and is drawn at x = 300 with scale 2, sheet x = 150 lands at 300
// + 22 * 2 = 344.
Vec2 sheet_point_to_screen(const GridLayout& layout, float x, float y) {
  const std::uint32_t c = line_at_offset(*layout.cols, x);
  const std::uint32_t r = line_at_offset(*layout.rows, y);
  return {layout.column_x(c) + (x - float(layout.column_offset(c))) * layout.scale,
          layout.row_y(r) + (y - float(layout.row_offset(r))) * layout.scale};
}

}  // namespace

// ---- The sheet's object layer ----

Rect SheetObjectLayer::anchor_rect(const model::Anchor& anchor) const { return object_rect(layout_, anchor); }

// The chain of `||` below sets the priority between kinds: the first list with a hit ends the
// search, and the later lists are not looked at.
std::optional<ObjectHit> SheetObjectLayer::object_at_point(Vec2 point) const {
  if (!layout_.cells.contains(point)) return std::nullopt;
  std::optional<ObjectHit> hit;
  // Fills `hit` and answers true at the first match; `grow` widens only the tested rectangle, not
  // the reported one.
  auto test = [&](const auto& list, std::string_view kind, float grow) {
    // Counts an unsigned index down without wrapping: three objects are tried as 2, 1, 0, and an
    // empty list is skipped.
    for (std::size_t i = list.size(); i-- > 0;) {
      const auto& o = list[i];
      const Rect r = anchor_rect(o.anchor);
      // The hit carries the plain rectangle `r`, so `near_corner` later measures from the object's
      // real corner even when the point lay in the grown margin, say 3 pixels to the right of a
      // chart.
      if (objects_inside(r.expand(grow), point)) return hit.emplace(ObjectHit{std::string(kind), o.id, r}), true;
    }
    return false;
  };
  if (test(sheet_.slicers, "slicer", 0) || test(sheet_.charts, "chart", 4) || test(sheet_.images, "image", 0) ||
      test(sheet_.shapes, "shape", 3))
    return hit;
  return std::nullopt;
}

// Finds the slicer first and its part second, using the same layout function for the buttons as
// the panel, so clicks and drawing agree on where they are.
std::optional<SlicerHit> SheetObjectLayer::slicer_item_rects(Vec2 point) const {
  if (!layout_.cells.contains(point)) return std::nullopt;
  for (std::size_t i = sheet_.slicers.size(); i-- > 0;) {
    const model::Slicer* it = &sheet_.slicers[i];
    const Rect r = anchor_rect(it->anchor);
    if (!objects_inside(r, point)) continue;
    // The topmost slicer under the point decides.
    std::vector<std::string> values;
    // The values are read anew on each call. Without a workbook the list stays empty, and then the
    // clear button is the one part that can be hit.
    if (workbook_) values = engine::slicer_values(*workbook_, sheet_index_, it->table, it->column);
    const paint::SlicerLayout lay = paint::slicer_layout(r, layout_.scale, values.size(), it->columns);
    if (objects_inside(lay.clear, point)) return SlicerHit{SlicerHit::Part::ClearButton, it->id, {}};
    // `k` indexes both the values and the rectangles, so the shorter of the two bounds the walk.
    const std::size_t n = std::min(values.size(), lay.items.size());
    for (std::size_t k = 0; k < n; ++k) {
      const Rect& b = lay.items[k];
      // A button that `slicer_button_shown` turns down takes no click, even where its rectangle
      // holds the point.
      if (paint::slicer_button_shown(r, b) && objects_inside(b, point))
        return SlicerHit{SlicerHit::Part::Item, it->id, values[k]};
    }
    // Ends the search instead of going on: a point on this slicer's heading or between its buttons
    // must not reach a slicer lying beneath it.
    return std::nullopt;
  }
  return std::nullopt;
}

// ---- Drawing tools ----

PassStep drawing_tool_step(UiApp& app, platform::Context& ctx, const GridLayout& layout, const ObjectLayer& objects,
                           const model::Sheet& sheet, const ObjectPointer& in) {
  // Any tool name other than these two leaves the pointer to the later steps.
  const bool pen = app.drawing_tool == "pen", eraser = app.drawing_tool == "eraser";
  if (!pen && !eraser) return PassStep::Continue;
  // A pen stroke that leaves the cells still ends with its drag.
  if (!in.in_cells && !(pen && !app.ink_stroke.empty())) return PassStep::Continue;
  if (in.in_cells) ctx.set_cursor(platform::CursorKind::Crosshair);

  if (eraser) {
    // A hovering eraser does not use up the pass; from a click or drag on, the step answers Done
    // whether or not anything was erased, so erasing does not select cells along the way.
    if (!in.grid.dragged && !in.grid.clicked) return PassStep::Continue;
    if (in.pointer) {
      // Only the topmost object is asked for, so ink covered by a chart or picture stays.
      const std::optional<ObjectHit> hit = objects.object_at_point(*in.pointer);
      if (hit && hit->kind == "shape" && shape_is(sheet, hit->id, model::ShapeKind::Ink))
        (void)execute_command(app, "object.delete", object_id_params("shape", hit->id));
    }
    return PassStep::Done;
  }

  // Points are taken only over the cells, but the stroke collected so far is kept while the
  // pointer is outside them, and goes on when it returns.
  if (in.grid.dragged && in.pointer && in.in_cells) {
    // The pointer's distance from its cell is divided by the scale and added to the cell's
    // unscaled offset, which makes the stored point independent of scroll and zoom.
    const core::CellRef cell = layout.cell_at_point(in.pointer->x, in.pointer->y);
    const float x = (in.pointer->x - layout.column_x(cell.col)) / layout.scale + float(layout.column_offset(cell.col));
    const float y = (in.pointer->y - layout.row_y(cell.row)) / layout.scale + float(layout.row_offset(cell.row));
    app.ink_stroke.emplace_back(x, y);
  }
  // The frame that ends the drag draws no preview, because the stroke is handed over as a command
  // below.
  if (!app.ink_stroke.empty() && !in.grid.drag_stopped) {
    std::vector<Vec2> screen;
    screen.reserve(app.ink_stroke.size());
    for (const auto& [x, y] : app.ink_stroke) screen.push_back(sheet_point_to_screen(layout, x, y));
    platform::Painter p = ctx.painter().with_clip(layout.cells);
    // A line needs two points, so a single one is shown as a dot whose diameter equals the
    // stroke's width, 2 * scale.
    if (screen.size() == 1)
      p.circle(screen.front(), layout.scale, INK_PREVIEW);
    else
      p.path(screen, false, platform::Stroke{2 * layout.scale, INK_PREVIEW});
  }
  if (in.grid.drag_stopped) {
    std::vector<std::pair<float, float>> points;
    // The swap empties the app's stroke before the length is checked, so a stroke too short to
    // send is dropped too and the next drag begins with no old points.
    points.swap(app.ink_stroke);
    if (points.size() >= 2) {
      Json list = Json::array();
      for (const auto& [x, y] : points) list.push_back(Json::array({x, y}));
      Json params = Json::object();
      params["points"] = std::move(list);
      (void)execute_command(app, "draw.stroke", std::move(params));
    }
  }
  return PassStep::Done;
}

// ---- Slicer clicks ----

PassStep slicer_click_step(UiApp& app, const ObjectLayer& objects, const ObjectPointer& in) {
  // A drag start is left to `object_press_step`, which is what lets a slicer be dragged by its
  // buttons.
  if (!in.grid.clicked || in.grid.drag_started || !in.pointer) return PassStep::Continue;
  const std::optional<SlicerHit> hit = objects.slicer_item_rects(*in.pointer);
  // The rest of a slicer, such as its heading, also answers Continue; `object_press_step` then
  // selects it as an object.
  if (!hit) return PassStep::Continue;
  app.selected_object = UiApp::SelectedObject{"slicer", hit->slicer};
  Json params = Json::object();
  params["slicer"] = hit->slicer;
  if (hit->part == SlicerHit::Part::ClearButton) {
    (void)execute_command(app, "slicer.clear", std::move(params));
  } else {
    // The item is sent by its text, and holding the command key asks for `multi`. The clear branch
    // sends the slicer id alone.
    params["value"] = hit->item;
    params["multi"] = in.command_held;
    (void)execute_command(app, "slicer.toggle", std::move(params));
  }
  return PassStep::Done;
}

// ---- Object presses ----

PassStep object_press_step(UiApp& app, const ObjectLayer& objects, const model::Sheet& sheet, const ObjectPointer& in) {
  if (!in.grid.clicked && !in.grid.drag_started) return PassStep::Continue;
  // By the time a drag is recognised the pointer has moved away from where it went down. The press
  // origin therefore decides which object is taken and whether its corner was gripped; the pointer
  // stands in when no origin is known.
  const std::optional<Vec2> point = in.grid.drag_started ? (in.press_origin ? in.press_origin : in.pointer) : in.pointer;
  const std::optional<ObjectHit> hit = point ? objects.object_at_point(*point) : std::nullopt;
  if (!hit) {
    // A press on no object drops the selection here and still goes on to the cells and headers.
    app.selected_object.reset();
    return PassStep::Continue;
  }
  app.selected_object = UiApp::SelectedObject{hit->kind, hit->id};
  // Returns before the drag part below, while a double click on a chart opens its pane and falls
  // through to the common end.
  if (in.grid.double_clicked && hit->kind == "shape" && shape_is(sheet, hit->id, model::ShapeKind::TextBox)) {
    (void)begin_text_box_edit(app, hit->id);
    return PassStep::Done;
  }
  if (in.grid.double_clicked && hit->kind == "chart") open_object_editing(app, sheet, hit->kind, hit->id);
  if (in.grid.drag_started) {
    if (const model::Anchor* a = anchor_of(sheet, hit->kind, hit->id)) {
      DragMoveObject d;
      // Decided once, at the press: the gesture stays a move or a resize wherever the pointer goes
      // afterwards.
      d.resize = near_corner(hit->rect, *point);
      d.id = hit->id;
      d.press = *point;
      // The drag keeps the anchor as it was at the press. `object_move_params` works out each
      // frame from these values and the total distance, so rounding does not pile up from frame to
      // frame.
      d.row = a->cell.row;
      d.col = a->cell.col;
      d.dx = a->dx;
      d.dy = a->dy;
      d.width = a->width;
      d.height = a->height;
      d.kind = hit->kind;
      app.grid_drag = std::move(d);
      // Must come before the first `object.move` of the drag, since the merging in
      // `move_object_drag` relies on it to keep gestures apart.
      begin_gesture_undo(app);
    }
  }
  return PassStep::Done;
}

// ---- Moving and resizing ----

std::optional<Json> object_move_params(const UiApp& app, const GridLayout& layout, const model::Sheet& sheet,
                                       Vec2 pointer) {
  const auto* d = std::get_if<DragMoveObject>(&app.grid_drag);
  if (!d) return std::nullopt;
  // A scale of zero or less is taken as 1, which keeps the division below defined.
  const double s = layout.scale > 0 ? layout.scale : 1;
  // Screen pixels become sheet units: at scale 2, a pointer 60 pixels right of the press gives ddx
  // = 30.
  const double ddx = (double(pointer.x) - d->press.x) / s, ddy = (double(pointer.y) - d->press.y) / s;
  Json params = object_id_params(d->kind, d->id);
  if (d->resize) {
    // Each side is held at the minimum on its own: a width of 40 pulled in by 30 gives 20, not 10.
    // Position is not sent, so the top-left corner stays put.
    params["width"] = std::max(MIN_OBJECT_SIZE, double(d->width) + ddx);
    params["height"] = std::max(MIN_OBJECT_SIZE, double(d->height) + ddy);
    return params;
  }
  // The old corner is put back together from its cell and offset, shifted, and split again by
  // `objects_place_at`, so a long move can end in another cell.
  objects_place_at(params, sheet, model::column_offset(sheet, d->col) + d->dx + ddx,
                   model::row_offset(sheet, d->row) + d->dy + ddy);
  return params;
}

bool move_object_drag(UiApp& app, const GridLayout& layout, const model::Sheet& sheet, Vec2 pointer) {
  std::optional<Json> params = object_move_params(app, layout, sheet, pointer);
  if (!params) return false;
  (void)run_engine_command(app, "object.move", std::move(*params));
  // The whole drag is one undo step; an earlier drag's steps stay their own.
  merge_repeated_undo_step(app);
  return true;
}

bool object_resize_cursor(const UiApp& app, const ObjectLayer& objects, std::optional<Vec2> pointer) {
  // While an object is being dragged the drag's own flag answers, since the pointer may have left
  // the corner.
  if (const auto* d = std::get_if<DragMoveObject>(&app.grid_drag)) return d->resize;
  if (!std::holds_alternative<std::monostate>(app.grid_drag) || !app.selected_object || !pointer) return false;
  const std::optional<ObjectHit> hit = objects.object_at_point(*pointer);
  // Both id and kind must match, and the hit is the topmost object, so a selected object covered
  // at its corner by another shows no resize cursor.
  return hit && hit->id == app.selected_object->id && hit->kind == app.selected_object->kind &&
         near_corner(hit->rect, *pointer);
}

bool object_context_press(UiApp& app, const ObjectLayer& objects, Vec2 pointer, Vec2 menu_at) {
  const std::optional<ObjectHit> hit = objects.object_at_point(pointer);
  if (!hit) return false;
  // The object is selected before the menu is requested, so the menu opens with that object as the
  // selection.
  app.selected_object = UiApp::SelectedObject{hit->kind, hit->id};
  open_context_menu(app, menu_at.x, menu_at.y);
  return true;
}

namespace {

// The commands of the workbook and the window, by family or by id: their chords run with an object
// selected.
constexpr std::string_view OBJECT_CHORD_FAMILIES[] = {"file.", "view.", "window.", "sheet.", "help."};
// Named one by one, because the other `edit.` and `formulas.` commands are to be held back.
constexpr std::string_view OBJECT_CHORD_COMMANDS[] = {"edit.undo", "edit.redo", "formulas.calculateNow",
                                                      "formulas.calculateSheet"};

// A list of what may run: a target that matches no case here counts as held back, so a new command
// has to be added to the lists above to work with an object selected.
bool objects_chord_runs(const keymap::ChordTarget& t) {
  using Kind = keymap::ChordTarget::Kind;
  switch (t.kind) {
    case Kind::Command:
      return std::any_of(std::begin(OBJECT_CHORD_FAMILIES), std::end(OBJECT_CHORD_FAMILIES),
                         [&](std::string_view f) { return t.name.starts_with(f); }) ||
             std::find(std::begin(OBJECT_CHORD_COMMANDS), std::end(OBJECT_CHORD_COMMANDS), t.name) !=
                 std::end(OBJECT_CHORD_COMMANDS);
    case Kind::Dialog:
      // Find, not Replace: a replace writes the cells.
      return t.name == "find" && t.params.find("replace") == std::string_view::npos;
    case Kind::Own: return t.own == keymap::KeyActionKind::Zoom;
  }
  return false;
}

}  // namespace

bool chord_held_by_object(platform::Key logical, std::optional<platform::Key> physical, platform::Modifiers mods) {
  // Plain keys and those with Shift alone are not chords here; `selected_object_key` deals with
  // them.
  if (!(mods.ctrl || mods.command || mods.alt)) return false;
  const std::optional<keymap::ChordTarget> t = keymap::chord_target(logical, physical, mods);
  return t && !objects_chord_runs(*t);
}

bool selected_object_on_sheet(const UiApp& app, const model::Sheet& sheet) {
  return app.selected_object && anchor_of(sheet, app.selected_object->kind, app.selected_object->id);
}

void open_object_editing(UiApp& app, const model::Sheet& sheet, const std::string& kind, std::uint32_t id) {
  if (kind == "shape" && shape_is(sheet, id, model::ShapeKind::TextBox)) (void)begin_text_box_edit(app, id);
  else if (kind == "chart") open_task_pane(app, "formatChart");
}

bool selected_object_key(UiApp& app, const GridLayout& layout, const model::Sheet& sheet, platform::Key key,
                         platform::Modifiers mods) {
  using platform::Key;
  // Shift passes this guard because Shift+F10 and Shift+F2 are told apart below. The sheet check
  // also makes the dereference of `anchor_of` two lines down valid.
  if (mods.ctrl || mods.command || mods.alt || !selected_object_on_sheet(app, sheet)) return false;
  // A copy, so that the kind and id survive the branches that clear the app's selection.
  const UiApp::SelectedObject object = *app.selected_object;
  const model::Anchor& anchor = *anchor_of(sheet, object.kind, object.id);
  // Like a drag, a nudge rebuilds the corner from cell and offset. In a right-to-left sheet
  // columns grow leftwards, so ArrowLeft becomes dx = +1 and the object still moves left on
  // screen.
  const auto nudge = [&](double dx, double dy) {
    if (sheet.right_to_left) dx = -dx;
    Json params = object_id_params(object.kind, object.id);
    objects_place_at(params, sheet, model::column_offset(sheet, anchor.cell.col) + anchor.dx + dx,
                     model::row_offset(sheet, anchor.cell.row) + anchor.dy + dy);
    invoke_command(app, "object.move", std::move(params));
  };
  switch (key) {
    case Key::Delete:
    case Key::Backspace:
      // The two deletions share no kinds: the first takes slicers alone, the second the other
      // three. The key counts as used either way.
      if (!delete_selected_slicer(app, sheet)) (void)delete_selected_object(app, sheet);
      break;
    case Key::Escape: app.selected_object.reset(); break;
    case Key::ArrowLeft: nudge(-1, 0); break;
    case Key::ArrowRight: nudge(1, 0); break;
    case Key::ArrowUp: nudge(0, -1); break;
    case Key::ArrowDown: nudge(0, 1); break;
    case Key::Enter:
      open_object_editing(app, sheet, object.kind, object.id);
      break;
    case Key::F2:
      if (mods.shift) return false;  // the note of the active cell, a dialog of its own
      open_object_editing(app, sheet, object.kind, object.id);
      break;
    case Key::F10: {
      if (!mods.shift) return false;
      const Rect r = object_rect(layout, anchor);
      const float x = r.center().x;
      // `object_rect` gives a drawing position, while the menu wants the place on screen. In a
      // right-to-left area from 0 to 1000, a centre at x = 300 opens the menu at 700.
      open_context_menu(app, layout.right_to_left ? layout.area.min.x + layout.area.max.x - x : x, r.center().y);
      break;
    }
    // What would move the cell cursor or change the active cell goes nowhere.
    case Key::Tab:
    case Key::Home:
    case Key::End:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Space: break;
    default: return false;  // the function keys open their dialogs as ever
  }
  return true;
}

bool delete_selected_slicer(UiApp& app, const model::Sheet& sheet) {
  if (!app.selected_object || app.selected_object->kind != "slicer" ||
      !anchor_of(sheet, "slicer", app.selected_object->id))
    return false;
  // The id is copied into the parameters before the selection is cleared, and the selection is
  // gone by the time the command runs.
  Json params = Json::object();
  params["slicer"] = app.selected_object->id;
  app.selected_object.reset();
  invoke_command(app, "slicer.delete", std::move(params));
  return true;
}

bool delete_selected_object(UiApp& app, const model::Sheet& sheet) {
  if (!app.selected_object) return false;
  const std::uint32_t id = app.selected_object->id;
  // A reference into the selection, which is why the reset below has to wait until the parameters
  // have copied the kind.
  const std::string& kind = app.selected_object->kind;
  const bool found = (kind == "chart" && find_by_id(sheet.charts, id)) || (kind == "image" && find_by_id(sheet.images, id)) ||
                     (kind == "shape" && find_by_id(sheet.shapes, id));
  if (!found) return false;
  invoke_command(app, "object.delete", object_id_params(kind, id));
  app.selected_object.reset();
  return true;
}

}  // namespace quorvel::ui::grid
