#pragma once
// The outline gutters: a band left of the row headers for row groups and one above the column
// headers for column groups, with a numbered button per level (and one for all detail), a bar with a
// collapse button for every visible group and a tick where a group begins. Recomputed from the
// layout and the sheet every frame; nothing is kept. Positions are unmirrored: for a right-to-left
// sheet the frame mirrors the painted gutter and the pointer's x before asking.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/platform/painter.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui {
class UiApp;
}
namespace quorvel::ui::platform {
class Context;
struct Response;
}

namespace quorvel::ui::grid {

// A numbered level button, or the collapse / expand button of one group.
struct OutlineButton {
  enum class Kind : std::uint8_t { Level, Toggle };
  Rect rect;
  Kind kind = Kind::Level;
  bool rows = true;
  std::uint8_t level = 1;            // Level: 1..deepest + 1; Toggle: the group's level
  std::uint32_t first = 0, last = 0;  // Toggle: the group's lines
  bool collapsed = false;            // Toggle
  friend bool operator==(const OutlineButton&, const OutlineButton&) = default;
};

// A 1-px segment along the axis, with the optional tick across it where the group begins.
struct OutlineBar {
  Vec2 a, b;
  bool has_tick = false;
  Vec2 tick_a, tick_b;
};

struct OutlineGutter {
  std::vector<OutlineButton> buttons;  // row levels, row toggles, column levels, column toggles
  std::vector<OutlineBar> bars;
};

// The geometry constants at a zoom: level pitch M = round(15 × max(z, 0.75)), button side
// max(M − 4, 7), label size min(max(z, 0.75) × 10, 14).
struct OutlineMetrics {
  float pitch = 0, side = 0, label_px = 0;
};
OutlineMetrics outline_metrics(float zoom);

// One axis as the layout sees it.
struct OutlineAxis {
  const GridLayout* layout = nullptr;
  bool rows = true;
  float cells_start = 0, cells_end = 0;  // along the axis
  float frozen_edge = 0;
  std::uint32_t frozen_count = 0;
  float depth_start = 0;  // across the axis
  float level_line = 0;   // the level buttons' centre line (along the other axis)
};
OutlineAxis outline_axis(const GridLayout& layout, bool rows);

// Whether a line shows along the axis, and its visible start and end.
struct LineSpan {
  bool visible = false;
  float lo = 0, hi = 0;
};
LineSpan outline_line_span(const OutlineAxis& axis, std::uint32_t index);

OutlineGutter outline_gutter_layout(const GridLayout& layout, const model::Sheet& sheet);
void paint_outline_gutter(platform::Painter& painter, platform::TextEngine& text, const GridLayout& layout,
                          const model::Sheet& sheet, const theme::ThemeColors& colors);
std::optional<OutlineButton> outline_button_at(const GridLayout& layout, const model::Sheet& sheet, float x, float y);

// `data.showLevels` {"rows"|"cols": P}; `data.hideDetail` / `data.showDetail` {"rows": "4:8" |
// "cols": "B:D", "level": n}.
struct OutlineCommand {
  std::string id;
  std::string axis;   // "rows" or "cols"
  std::uint8_t show_levels = 0;  // data.showLevels: P
  std::string range;  // the detail commands: "4:8" or "B:D"
  std::uint8_t level = 0;
  friend bool operator==(const OutlineCommand&, const OutlineCommand&) = default;
};
OutlineCommand outline_button_command(const OutlineButton& button);
// Its JSON parameters (made in selection_moves.cpp, beside the other commands of the grid's gestures).
engine::Json outline_command_params(const OutlineCommand& command);
// "1", "2", …; "+" for a collapsed group, "−" (U+2212) for an open one.
std::string outline_button_label(const OutlineButton& button);

// The gutter's part of the grid's pointer pass: a primary click or a drag start on a gutter button
// sends its command. `grid` is the grid region's response of this frame. True when a button was hit.
bool outline_gutter_pointer(UiApp& app, platform::Context& ctx, const platform::Response& grid,
                            const GridLayout& layout, const model::Sheet& sheet);

}  // namespace quorvel::ui::grid
