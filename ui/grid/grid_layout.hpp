#pragma once
// The geometry of one sheet on screen for one frame: outline gutters, headers, frozen panes, the
// cells rectangle, and the conversions between line indices and screen positions. Every conversion
// is a binary search over the line lists, which hold one entry per line that has a record.
//
// The line lists and outline groups are shared records; a `GridCaches` kept by the view reuses them
// while the sheet's line maps stay the same shared maps (each entry holds a reference to the map it
// was built from, so a freed map's address can never alias it).

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "display/outline_levels.hpp"
#include "model/geometry.hpp"
#include "ui/platform/geometry.hpp"

namespace quorvel::model {
struct Sheet;
}

namespace quorvel::engine {
struct PaperLayout;
}

namespace quorvel::ui::grid {

using platform::Rect;
using platform::Vec2;

inline constexpr std::uint32_t LAST_ROW = model::ROW_LINE_COUNT - 1;
inline constexpr std::uint32_t LAST_COL = model::COL_LINE_COUNT - 1;

// The page layout view's pixels per layout unit per unit of zoom and print scale.
inline constexpr float TEXT_SCALE_PER_ZOOM = 0.8f;

struct OutlineInfo {
  std::vector<display::OutlineGroup> groups;
  std::uint8_t deepest = 0;
};

// A line list of one axis whose sizes are usable by binary searches: a negative or non-finite size
// (the line's own or the default) counts as 0, so starts never fall.
model::LineLayout grid_line_layout(const model::LineInfoMap& lines, float default_size, std::uint32_t line_count);
// The line at an offset in sheet units (never a hidden line, except through the clamp to the last).
std::uint32_t line_at_offset(const model::LineLayout& lines, double offset);
// The size of a line in sheet units, 0 when hidden.
double line_size(const model::LineLayout& lines, std::uint32_t index);

// Shared records of the last layouts, reused while the sheet's maps are the same allocations.
class GridCaches {
 public:
  std::shared_ptr<const model::LineLayout> lines(const model::LineMap& map, float default_size, std::uint32_t count);
  std::shared_ptr<const OutlineInfo> outline(const model::LineMap& map);
  std::uint64_t builds() const { return builds_; }

 private:
  struct LineEntry {
    model::LineMap source;  // holds the map it was built from
    float default_size = 0;
    std::uint32_t count = 0;
    std::shared_ptr<const model::LineLayout> layout;
  };
  struct OutlineEntry {
    model::LineMap source;
    std::shared_ptr<const OutlineInfo> info;
  };
  std::array<std::optional<LineEntry>, 2> lines_;      // rows, columns (by count)
  std::array<std::optional<OutlineEntry>, 4> outlines_;  // the last few maps asked about
  std::size_t next_outline_ = 0;
  std::uint64_t builds_ = 0;
};

// Up to four pane rectangles, in the order top-left, top-right, bottom-left, bottom-right.
struct PaneRects {
  std::array<Rect, 4> rects{};
  std::size_t count = 0;
  const Rect* begin() const { return rects.data(); }
  const Rect* end() const { return rects.data() + count; }
};

struct GridLayout {
  std::shared_ptr<const OutlineInfo> row_outline, col_outline;
  // The page layout variant's pages (none in the normal view): positions come from the paper layout,
  // scrolled in its units, and there are no frozen panes.
  std::shared_ptr<const engine::PaperLayout> paper;
  std::shared_ptr<const model::LineLayout> rows, cols;
  Rect area;
  Rect cells;
  float scroll_x = 0, scroll_y = 0;
  // Pixels per sheet unit, for the cells and their text alike (a font of `size` points is scale ×
  // size × 96 / 72 pixels high), so a column holds as much text as it does on paper: in the normal
  // view a sheet unit is a pixel at 100 % zoom (a default column 64 pixels wide, a default row 20
  // high, an 11-point font 14.67 pixels); the page layout view draws at the scale of its pages.
  float scale = 1.0f;
  // The zoom the scale came from (0.1..4; in the page layout view times the print scale).
  float zoom_level = 1.0f;
  float row_header_width = 0, col_header_height = 0;
  float row_gutter_width = 0, col_gutter_height = 0;
  std::uint32_t frozen_rows = 0, frozen_cols = 0;
  float frozen_width = 0, frozen_height = 0;
  bool right_to_left = false;

  float zoom() const { return zoom_level; }
  double row_offset(std::uint32_t row) const { return model::line_offset(*rows, row); }
  double column_offset(std::uint32_t col) const { return model::line_offset(*cols, col); }
  double row_height(std::uint32_t row) const { return line_size(*rows, row); }
  double column_width(std::uint32_t col) const { return line_size(*cols, col); }

  float column_x(std::uint32_t col) const;
  float row_y(std::uint32_t row) const;
  std::uint32_t column_at_x(float x) const;
  std::uint32_t row_at_y(float y) const;
  core::CellRef cell_at_point(float x, float y) const { return core::CellRef{row_at_y(y), column_at_x(x)}; }
  Rect cell_rect(std::uint32_t row, std::uint32_t col) const;
  PaneRects column_span_segments(const core::RangeRef& range) const;
  std::optional<std::pair<std::uint32_t, float>> column_resize_edge_at(float x) const;
  std::optional<std::pair<std::uint32_t, float>> row_resize_edge_at(float y) const;
};

// The normal layout of the sheet in `area`, scrolled by (scroll_x, scroll_y) sheet units.
GridLayout build_grid_layout(const model::Sheet& sheet, Rect area, float scroll_x, float scroll_y,
                             GridCaches* caches = nullptr);

// The page layout variant: the normal layout's headers and cells origin, the scale of the pages
// (print scale × zoom × 0.8, for positions and text alike), no frozen panes, positions from `paper`.
GridLayout build_page_grid_layout(const model::Sheet& sheet, Rect area, float scroll_x, float scroll_y,
                                  std::shared_ptr<const engine::PaperLayout> paper, GridCaches* caches = nullptr);

// Rounds to the nearest integer, halves away from zero.
inline float round_half_away(float v) { return std::round(v); }

}  // namespace quorvel::ui::grid
