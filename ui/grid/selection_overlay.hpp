#pragma once
// The selection drawn over the painted cells of one pane: the tint of the selected cells (the active
// cell left out), the coloured boxes of the references of a formula being typed, the border of the
// current range with the gap for the fill handle, the active-cell outline of a multi-range selection,
// the fill handle, the previews of a fill drag, a cell move or a column move, and the moving dashes
// around copied cells.
//
// It only paints, from the selection, the cell editor, the gesture under way and the engine's
// clipboard. The number of shapes follows the number of ranges and references, never the number of
// cells: a whole-sheet selection is a few rectangles.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "ui/formula_locale.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::model {
struct Sheet;
}
namespace quorvel::ui {
class UiApp;
}
namespace quorvel::ui::theme {
struct ThemeColors;
}

namespace quorvel::ui::grid {

// The rows and columns a pane shows.
struct VisibleWindow {
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  bool shows(const core::RangeRef& range) const;
  bool shows(core::CellRef cell) const { return shows(core::RangeRef::single(cell)); }
};

// The reference boxes of the editor's text, worked out again only when the text changes, so that a
// frame of an unchanged editor allocates nothing.
class ReferenceBoxCache {
 public:
  std::span<const ReferenceSpan> boxes_for(const std::string& text);

 private:
  std::string text_;
  bool valid_ = false;
  std::vector<ReferenceSpan> boxes_;
};

// The grid frame's cache, kept in the toolkit's memory.
ReferenceBoxCache& reference_box_cache(platform::Context& ctx);

// The box of a range on screen: from the top-left of its first cell to the bottom-right of its last.
platform::Rect range_screen_rect(const GridLayout& layout, const core::RangeRef& range);

// A reference colour at 12 % opacity (every premultiplied channel × 0.12).
platform::Color reference_fill(std::uint32_t rgb);

// The boxes of the references of a formula being edited on `editor_sheet`, as they show on the
// painted sheet: only the references naming it (ASCII case ignored; a reference without a sheet
// names the editor's) whose range the pane shows.
void paint_reference_boxes(platform::Painter& painter, const GridLayout& layout, std::string_view painted_sheet,
                           std::string_view editor_sheet, std::span<const ReferenceSpan> references,
                           VisibleWindow window);

// Paints the selection overlay of one pane. `current` is the current range's rectangle as the frame
// draws it (it may be sliding towards a new place). Without `cache` the reference boxes are worked
// out on every call.
void paint_selection_overlay(platform::Painter& painter, const GridLayout& layout, const model::Sheet& sheet,
                             std::span<const core::RangeRef> selection, core::CellRef active, platform::Rect current,
                             const theme::ThemeColors& colors, const UiApp& app, VisibleWindow window,
                             ReferenceBoxCache* cache = nullptr);

}  // namespace quorvel::ui::grid
