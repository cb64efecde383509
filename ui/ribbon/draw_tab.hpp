#pragma once
// The Draw tab: the ink tools the grid draws with (a lasso, three pens, a highlighter and an eraser)
// and Ink to Shape. The tab only sends the draw commands; the grid follows the engine's ink tool.

#include <span>
#include <string_view>

#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::ribbon {

// One pen of the tab: its label, the colour it sends and its width.
struct DrawPen {
  std::string_view label, color;
  double width;
};
std::span<const DrawPen> draw_pens();

// Whether a pen is the active tool: the ink tool is "pen" and the colours agree, ignoring the case
// of ASCII letters.
bool draw_pen_active(std::string_view ink_tool, std::string_view pen_color, const DrawPen& pen);

void draw_draw_tab(UiApp& app, widgets::Area& area);

}  // namespace quorvel::ui::ribbon
