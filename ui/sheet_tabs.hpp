#pragma once
// The sheet-tab row between the grid and the status bar: the navigator (Previous sheet, Next sheet,
// All sheets), the scrolling strip of tabs of the visible sheets, the New sheet button and the grid's
// horizontal scroll bar. Tabs activate, rename (double click), and move (drag) sheets; every change
// is a command.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::ui {

class UiApp;

// One tab: a visible sheet, with its index among all sheets (hidden ones counted).
struct TabItem {
  std::string name;
  std::size_t index = 0;
  bool has_colour = false;
  std::uint32_t colour = 0;  // 0xRRGGBB
  bool active = false;
};
std::vector<TabItem> sheet_tab_items(const model::Workbook& workbook);

// A tab is max(text width + 32, 72) wide and 30 high.
inline constexpr float TAB_HEIGHT = 30, TAB_MIN_WIDTH = 72, TAB_TEXT_PADDING = 32;
inline float sheet_tab_width(float text_width) { return text_width + TAB_TEXT_PADDING > TAB_MIN_WIDTH ? text_width + TAB_TEXT_PADDING : TAB_MIN_WIDTH; }
// The places a tab dragged to `pointer_x` moves: (x − centre) / width, rounded half away from zero.
std::int64_t tab_drag_shift(float pointer_x, float centre, float width);
// The target of a move by `shift` places: never before the first sheet.
std::size_t tab_move_target(std::size_t index, std::int64_t shift);

// Makes the sheet active. While the cell editor accepts a pointed reference the sheet changes under
// the open edit (the answer is not shown); otherwise an open edit is committed first.
void activate_sheet_tab(UiApp& app, std::size_t index);

// Opens the tab's menu at `at` (the sheet index and name kept in `UiApp::sheet_tab_menu`), or shows
// that the menu is not available when no body is installed for it.
void open_sheet_tab_menu(UiApp& app, platform::Context& ctx, const TabItem& tab, platform::Vec2 at);

// The "sheet_tabs" panel (32 high, filled with the chrome background) and its row.
void draw_sheet_tabs(UiApp& app, platform::Context& ctx, platform::Rect panel);
// The row's contents, left to right.
void show_sheet_navigator(UiApp& app, widgets::Area& row, const theme::ThemeColors& colors);

}  // namespace quorvel::ui
