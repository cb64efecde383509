#pragma once
// The formula bar: the strip between the ribbon and the grid with the name box and its drop list,
// the Cancel, Enter and Insert Function buttons, the content box (the active cell's formula, value
// or picture, or the open cell edit) and the button that expands or collapses the bar.

#include <string>

#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::formula_bar {

inline constexpr float BAR_HEIGHT = 30, EXPANDED_BAR_HEIGHT = 72;
inline constexpr std::string_view NAME_BOX_ID = "quorvel.name_box";
inline constexpr std::string_view CONTENT_ID = "quorvel.formula_bar";

// What the content box shows for the active cell while no edit is open: a picture's alternative
// text, the formula in the interface's language (an array formula in braces, nothing when protection
// hides it), the shown value, or the formula of the array that spills over the cell.
std::string formula_bar_content_text(const UiApp& app);

// The bar in the top `area` of the window: answers the height it took.
float show_formula_bar(UiApp& app, platform::Context& ctx, platform::Rect area);
// The bar's row of items inside the panel's margins.
void show_formula_bar_row(UiApp& app, platform::Context& ctx, const theme::ThemeColors& colours, platform::Rect row,
                          float height, bool expanded);

// Installs the bar, the function help pop-up and the cell editor on the UI object.
void install_formula_bar(UiApp& app);

}  // namespace quorvel::ui::formula_bar
