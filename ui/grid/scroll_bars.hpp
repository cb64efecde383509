#pragma once
// The grid's two scroll bars, drawn with painter shapes. Their range reaches ten lines past the
// sheet's used range (at least column 26 and row 100) and always holds the current offset; while the
// thumb is dragged the range stays what it was when the drag began.

#include <cstdint>
#include <optional>

#include "model/workbook.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

struct ScrollBarColors {
  platform::Color track, thumb, thumb_hot;
};
// Track, thumb at rest and thumb while hovered or dragged.
ScrollBarColors scroll_bar_colors(const theme::ThemeColors& colors);

// The thumb of a bar of length `length` over a view of `view` with range `max` at `offset`:
// (start, length) along the bar.
struct Thumb {
  float start = 0, length = 0, track = 0;
};
Thumb scroll_thumb(float length, float view, float max, float offset, bool floor_one);

// The extent line of an axis: the used range's last line + 10, clamped to min_line..last_line.
std::uint32_t scroll_extent_line(std::optional<std::uint32_t> used_last, std::uint32_t min_line, std::uint32_t last_line);

void show_horizontal_scroll_bar(UiApp& app, platform::Context& ctx, platform::Id strip_id, platform::Rect bar,
                                const std::optional<GridLayout>& layout, const ScrollBarColors& colors);
void show_vertical_scroll_bar(UiApp& app, platform::Context& ctx, platform::Painter& painter, platform::Id grid_id,
                              const GridLayout& layout, const model::Sheet& sheet, platform::Rect strip, float limit,
                              const ScrollBarColors& colors);

}  // namespace quorvel::ui::grid
