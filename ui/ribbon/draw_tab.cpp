/*
 * Draws the ink buttons and turns clicks into draw commands, keeping no state of its own. One pen
 * table feeds both the buttons and draw_pens(), and draw_pen_active compares it with the app's
 * tool and colour to choose the button to outline.
 */
#include "ui/ribbon/draw_tab.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Response;
using widgets::Area;

// Pens are told apart by colour alone, so two rows of one colour would both be outlined; width is
// not compared.
constexpr DrawPen DRAW_PENS[] = {
    {"Pen\nBlue", "#1F5FC9", 2},
    {"Pen\nBlack", "#000000", 2},
    {"Pen\nRed", "#D13B2F", 2},
    {"Highlighter", "#F2E33A", 12},
};

char draw_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The active tool's outline, drawn over its button.
void draw_outline(Area& g, const Response& r) {
  g.painter().rect_stroke(r.rect, platform::Stroke{2, theme::theme_colors(g.ctx()).accent, platform::StrokeAlign::Inside},
                          platform::CornerRadii::same(5));
}

}  // namespace

std::span<const DrawPen> draw_pens() { return DRAW_PENS; }

// The lengths must agree first, because std::equal reads as many characters from the pen's colour
// as pen_color has. With the tool "pen", "#1f5fc9" matches "#1F5FC9".
bool draw_pen_active(std::string_view ink_tool, std::string_view pen_color, const DrawPen& pen) {
  if (ink_tool != "pen" || pen_color.size() != pen.color.size()) return false;
  return std::equal(pen_color.begin(), pen_color.end(), pen.color.begin(),
                    [](char a, char b) { return draw_lower(a) == draw_lower(b); });
}

void draw_draw_tab(UiApp& app, Area& g) {
  target_button(app, g, IconKind::Shapes, "Select\nObjects", "Select and move ink and shapes", "draw.lasso");
  widgets::ribbon_group_separator(g);
  for (const DrawPen& pen : DRAW_PENS) {
    const bool active = draw_pen_active(app.drawing_tool, app.drawing_pen_color, pen);
    const Response r = widgets::ribbon_button(g, IconKind::Pen, pen.label, "Draw with ink", false);
    if (active) draw_outline(g, r);
    if (!r.clicked) continue;
    Json p = Json::object();
    // Clicking the active pen switches it off; clicking another one switches that on.
    p["on"] = !active;
    p["color"] = pen.color;
    p["width"] = pen.width;
    invoke_command(app, "draw.pen", std::move(p));
  }
  const Response eraser = widgets::ribbon_button(g, IconKind::Clear, "Eraser", "Erase ink strokes", false);
  if (app.drawing_tool == "eraser") draw_outline(g, eraser);
  if (eraser.clicked) invoke_command(app, "draw.eraser", Json::object());
  widgets::ribbon_group_separator(g);
  target_button(app, g, IconKind::Shapes, "Ink to\nShape", "Convert the last ink stroke to a shape", "draw.inkToShape");
}

}  // namespace quorvel::ui::ribbon
