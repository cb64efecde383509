#pragma once
// The title bar's row: AutoSave, the quick-access buttons, the workbook's title painted on the strip's
// centre, and at the right the command buttons (search, Share, Comments, Dark Mode). Every button
// runs a catalogue command through the road or opens a dialog; the row keeps no state of its own.

#include "ui/platform/geometry.hpp"

namespace quorvel::ui {

class UiApp;
namespace widgets {
class Area;
}
namespace platform {
class Context;
}

// The colours the strip hands to its row.
struct TitleBarColors {
  platform::Color text, icon, disabled, accent;
};
TitleBarColors title_bar_colors(platform::Context& ctx);

// The title bar panel: 38 high across the top, the chrome background, its row inside, and the
// window's drag area behind the row's empty parts. Gives the panel's size.
platform::Vec2 draw_title_bar(UiApp& app, platform::Context& ctx, platform::Rect rest);
void show_title_bar_row(UiApp& app, widgets::Area& row, const TitleBarColors& colors, float button_height, platform::Rect strip);
// Search commands, Share, Comments and Dark Mode, laid out right to left in what the row left.
void title_bar_command_buttons(UiApp& app, widgets::Area& area, platform::Color icon, float button_height);

}  // namespace quorvel::ui
