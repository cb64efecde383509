#pragma once
// The floating objects of a sheet painted over its cells each frame: shapes, then pictures, charts
// and slicers, later ones over earlier ones, the selected object marked; and where each object lies
// on screen (shared with the hit tests of grid_objects.hpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/grid/grid_layout.hpp"
#include "ui/paint/object_caches.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::model {
struct Anchor;
struct Sheet;
struct Workbook;
}
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// One painted shape, picture or chart: its entries [first, last] in the frame's shape list (the two
// ends are empty markers) and its rectangle on screen.
struct ObjectSpan {
  std::size_t first = 0, last = 0;
  Rect rect;
};

// What object painting keeps between frames, and its scratch memory.
struct ObjectPaintState {
  paint::PictureTextures pictures;
  paint::ChartScenes charts;
  paint::SlicerItemLists slicers;
  paint::SlicerLayout slicer_layout;
  std::vector<ObjectSpan> spans;
};

// An anchor on screen: x0 = column_x(col) + dx × zoom, y0 = row_y(row) + dy × zoom, the width as stored
// and the height at least 1 (anchor units) times the zoom.
Rect object_rect(const GridLayout& layout, const model::Anchor& anchor);

// Whether an object's rectangle is worth drawing under a clip: finite and overlapping it.
bool object_visible(const Rect& rect, const Rect& clip);

// What the painting takes from the window besides the sheet.
struct ObjectPaintInputs {
  const UiApp* app = nullptr;  // the selected object and the text box being edited; none in tests
  bool dark = false;           // slicer colours
  paint::PictureTextureLoader* loader = nullptr;  // none: pictures draw as their grey box
};

// Paints the sheet's objects with `painter` (clipped by the grid to its cell area) and fills
// `state.spans` with the shapes, pictures and charts drawn.
void paint_sheet_objects(const ObjectPaintInputs& in, platform::Painter& painter, const GridLayout& layout,
                         const std::shared_ptr<const model::Workbook>& workbook, std::size_t sheet_index,
                         const model::Sheet& sheet, ObjectPaintState& state);

// Moves each object's entries as one block to its mirrored place (a right-to-left sheet): the
// object's rectangle is mirrored about x = axis / 2, what is inside it keeps reading left to right.
void mirror_object_spans(platform::ShapeList& shapes, const std::vector<ObjectSpan>& spans, float axis);

}  // namespace quorvel::ui::grid
