#pragma once
// Floating objects under the pointer: the steps of the grid's pointer pass that act on charts,
// pictures, shapes and slicers, and on ink with the drawing tools.
//
// The pass (`handle_grid_pointer`) runs them in this order, each only when the one before answered
// `PassStep::Continue`:
//   hover step … object_resize_cursor (part of the hover step)
//   drawing_tool_step       right after the hover step
//   slicer_click_step       next
//   object_press_step       then; before any cell or header press
//   … cells and headers …
//   move_object_drag        in the drag step, every dragged frame of a `DragMoveObject`
// and `object_context_press` in its context step. While an object is selected the key pass gives
// its keys to `selected_object_key` (Backspace and Delete: `delete_selected_object`), and no key
// reaches a cell.
//
// Positions are the grid's drawing positions: in a right-to-left sheet the caller mirrors the
// pointer before it hands it here, as for every hit test of the grid.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/json.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/platform/context.hpp"

namespace quorvel::model {
struct Sheet;
struct Anchor;
struct Workbook;
}
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// The floating object under a point: its kind ("chart", "image", "shape" or "slicer"), its id and
// its rectangle on screen.
struct ObjectHit {
  std::string kind;
  std::uint32_t id = 0;
  Rect rect;
};

// What lies under a point among a sheet's slicers: the clear button of a slicer, or one of its items.
struct SlicerHit {
  enum class Part : std::uint8_t { ClearButton, Item };
  Part part = Part::Item;
  std::uint32_t slicer = 0;
  std::string item;  // the item's text (Item only)
};

// The object layer's answers about points of the grid.
class ObjectLayer {
 public:
  virtual ~ObjectLayer() = default;
  // The topmost object under the point, or none.
  virtual std::optional<ObjectHit> object_at_point(Vec2 point) const = 0;
  // The slicer part under the point, or none.
  virtual std::optional<SlicerHit> slicer_item_rects(Vec2 point) const = 0;
};

// The layer of a sheet as the frame paints it (object_painter.hpp): every object's rectangle from its
// anchor (`object_rect`). Hits are looked for in the reverse of the painting order: slicers, charts
// (their rectangle grown by 4 pixels), pictures, shapes (grown by 3), each kind from its last object
// to its first, so the object hit is the one drawn on top. A slicer's buttons are those of
// `paint::slicer_layout` over its table column's values (none without a workbook).
class SheetObjectLayer final : public ObjectLayer {
 public:
  SheetObjectLayer(const model::Sheet& sheet, const GridLayout& layout, const model::Workbook* workbook = nullptr,
                   std::size_t sheet_index = 0)
      : sheet_(sheet), layout_(layout), workbook_(workbook), sheet_index_(sheet_index) {}
  std::optional<ObjectHit> object_at_point(Vec2 point) const override;
  std::optional<SlicerHit> slicer_item_rects(Vec2 point) const override;
  // The rectangle of an anchor on screen.
  Rect anchor_rect(const model::Anchor& anchor) const;

 private:
  const model::Sheet& sheet_;
  const GridLayout& layout_;
  const model::Workbook* workbook_;
  std::size_t sheet_index_;
};

// What the pass knows of this frame's pointer, for the object steps.
struct ObjectPointer {
  platform::Response grid;           // the cells area's response of this frame
  std::optional<Vec2> pointer;       // the pointer, when known
  std::optional<Vec2> press_origin;  // where the press of a drag that started this frame began
  bool in_cells = false;             // the pointer lies over the cells (not headers, bars)
  bool command_held = false;         // Ctrl (the platform's command key)
};

enum class PassStep : std::uint8_t { Continue, Done };

// Pen and eraser: with a tool active and the pointer in the cells. The pen takes a point per dragged
// frame, previews the stroke and sends `draw.stroke` when the drag stops (two points at least); the
// eraser deletes an `Ink` shape under the pointer. Done while the pen is active, and after an
// eraser's deletion attempt.
PassStep drawing_tool_step(UiApp& app, platform::Context& ctx, const GridLayout& layout, const ObjectLayer& objects,
                           const model::Sheet& sheet, const ObjectPointer& in);

// A primary click (no drag) on a slicer's clear button or item: selects the slicer and sends
// `slicer.clear` or `slicer.toggle`. Done on a hit.
PassStep slicer_click_step(UiApp& app, const ObjectLayer& objects, const ObjectPointer& in);

// A click or drag start on an object: selects it; a double click opens the text box editor (a text
// box) or the Format Chart pane (a chart); a drag start begins `DragMoveObject`, a resize when the
// press lies less than 10 pixels from the object's bottom-right corner. Done on an object; a press
// elsewhere clears the selected object and answers Continue.
PassStep object_press_step(UiApp& app, const ObjectLayer& objects, const model::Sheet& sheet, const ObjectPointer& in);

// One dragged frame of `DragMoveObject` (in `app.grid_drag`): sends `object.move` with the new size
// (resize) or the new anchor cell and offsets (move), then merges the undo step into the gesture's.
// False when no such drag is under way.
bool move_object_drag(UiApp& app, const GridLayout& layout, const model::Sheet& sheet, Vec2 pointer);

// The object parameters `move_object_drag` sends for the pointer at `pointer` (none without a
// `DragMoveObject`).
std::optional<engine::Json> object_move_params(const UiApp& app, const GridLayout& layout, const model::Sheet& sheet,
                                               Vec2 pointer);

// Whether the hover step shows the diagonal resize cursor: the pointer over the selected object and
// less than 10 pixels from its bottom-right corner with no gesture under way, or a resizing
// `DragMoveObject` under way.
bool object_resize_cursor(const UiApp& app, const ObjectLayer& objects, std::optional<Vec2> pointer);

// A secondary click or long touch: when an object lies under `pointer` it becomes the selected
// object and the context menu request is set at `menu_at` (the pointer, mirrored in a right-to-left
// sheet); true then.
bool object_context_press(UiApp& app, const ObjectLayer& objects, Vec2 pointer, Vec2 menu_at);

// Deletes the selected object when it is a chart, picture or shape the sheet still has, through
// `object.delete`, and clears the selection of it. False, sending nothing, when nothing is selected,
// a slicer is, or the sheet no longer has the object.
bool delete_selected_object(UiApp& app, const model::Sheet& sheet);

// Deletes the selected object when it is a slicer of the sheet (`slicer.delete`), and lets go of it:
// whether it was one.
bool delete_selected_slicer(UiApp& app, const model::Sheet& sheet);

// Whether the selected object is one of the sheet's (not one of another sheet, nor one deleted).
bool selected_object_on_sheet(const UiApp& app, const model::Sheet& sheet);

// The object's own editing, as a double click opens it: a text box's editor, a chart's Format Chart
// pane; nothing for the other kinds.
void open_object_editing(UiApp& app, const model::Sheet& sheet, const std::string& kind, std::uint32_t id);

// A key press while an object is selected, for the grid's key pass: true when the key is the
// object's, and no cell sees it. Delete and Backspace delete the object (a slicer too), Escape lets
// go of it, the arrows move it by one unit, Enter and F2 open its own editing, Shift+F10 its menu,
// and Tab, Home, End, Page Up, Page Down and Space go nowhere. A chord with Ctrl, the command key or
// Alt, and the function keys' dialogs, are not the object's (false): the key map takes them as ever.
bool selected_object_key(UiApp& app, const GridLayout& layout, const model::Sheet& sheet, platform::Key key,
                         platform::Modifiers mods);

// Whether a chord (Ctrl, the command key or Alt held) that the key map would run is held back
// while an object is selected. Those of the workbook and the window (save, open, close, new, print,
// undo, redo, find, the sheets, the windows, the zoom, the ribbon, recalculation) run as ever, and
// so does a chord the map has no row for (false). Every other acts on the cells behind the object
// and goes nowhere (true): fill, formats, clear, copy, cut and paste of cells, today's date, the
// selection's moves, inserts from the selection.
bool chord_held_by_object(platform::Key logical, std::optional<platform::Key> physical, platform::Modifiers mods);

}  // namespace quorvel::ui::grid
