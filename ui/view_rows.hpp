#pragma once
// The views a request can open besides the dialogs (ui/dialogs holds those): the File view's pages,
// the task panes and the shortcut menu, with the English title a user knows each by and the body
// that draws it. A row without a body is a view the build cannot draw yet: asking for it opens
// nothing and shows the toast "{title} isn't available yet", so that no request leaves the keyboard
// to a view nobody draws. A view that lands installs its body into its row (`install_view_body`); a
// body installed for a dialog's name draws that dialog's window in place of its own (tests).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/language.hpp"
#include "ui/platform/geometry.hpp"

namespace quorvel::ui {

class UiApp;
namespace widgets {
class Area;
}
namespace platform {
class Context;
}

enum class ViewKind : std::uint8_t { Dialog, FileViewPage, TaskPane, Menu };

// Draws the open view (the dialog slot, the File view's page, the open pane, the menu request) into
// the area, once a frame; false when the view closed itself.
using ViewBody = std::function<bool(UiApp&, widgets::Area&)>;

struct ViewRow {
  ViewKind kind = ViewKind::Dialog;
  std::string name;   // dialog name, page name, pane kind or menu name
  std::string title;  // English; translated when shown
  ViewBody body;           // none while the build cannot draw the view
};

// The File view's pages, the task panes and the menus, none with a body.
std::vector<ViewRow> builtin_view_rows();

const ViewRow* find_view(const UiApp& app, ViewKind kind, std::string_view name);
// Whether the view's row has a body (a dialog: whether the slot can hold it).
bool can_draw_view(const UiApp& app, ViewKind kind, std::string_view name);
// Gives the view its body, adding its row when it has none (the title then being the name).
void install_view_body(UiApp& app, ViewKind kind, std::string_view name, ViewBody body);

// ---- The frame's views: the title bar, ribbon, bars, sheet tabs and grid, one row each ----
// `show_frame` runs the rows in order by their area: Input rows first (they take keys before any view
// reads them), then Title (drawn over the File view too), Top (stacked downwards under it), Bottom
// (stacked upwards), Right (side panels docked at the right edge, outermost first), Centre (the rest: the grid, or the File view in its place). Inner rows are drawn
// by another view when it asks (`draw_frame_view`). A row gives the size it took; a row without a
// draw is skipped. The library that draws a view installs it (`install_frame_view`).
enum class FrameArea : std::uint8_t { Input, Title, Top, Bottom, Centre, Inner, Right };
using FrameDraw = std::function<platform::Vec2(UiApp&, platform::Context&, platform::Rect)>;
struct FrameViewRow {
  std::string_view name;
  FrameArea area = FrameArea::Centre;
  FrameDraw draw;
};
// The frame's rows in drawing order: the text box editor's and the key tips' input, the title bar,
// the ribbon, the notice bar, the formula bar, the status bar, the sheet tabs, the PivotTable Fields
// pane and the task pane, the grid, then the
// inner horizontal scroll bar and function help.
std::vector<FrameViewRow> builtin_frame_views();
void install_frame_view(UiApp& app, std::string_view name, FrameDraw draw);
bool has_frame_view(const UiApp& app, std::string_view name);
// Draws an inner (or any) row by name; a zero size when it has no draw.
platform::Vec2 draw_frame_view(UiApp& app, platform::Context& ctx, std::string_view name, platform::Rect rect);

// The shortcut menu over cells and objects.
inline constexpr std::string_view CELL_MENU = "cell";
// The menu of one sheet tab (the tab strip holds which tab in `UiApp::sheet_tab_menu`).
inline constexpr std::string_view SHEET_TAB_MENU = "sheetTab";
// The title bar's menus: More commands, Share, and the display theme (a right click on Dark Mode).
inline constexpr std::string_view QUICK_COMMANDS_MENU = "quickCommands", SHARE_MENU = "share",
                                  DISPLAY_THEME_MENU = "displayTheme";

// "{title} isn't available yet" in the language, the title translated too.
std::string unavailable_text(Language language, std::string_view title);
// Shows that text as the toast for 2,500 ms; nothing else changes.
void show_unavailable(UiApp& app, std::string_view title);

// A readable name for an id that has no title anywhere: its last dot-separated part with its words
// split at capitals, the first one capitalised ("data.sortAscending" → "Sort ascending").
std::string readable_name(std::string_view id);
// The name a command is shown by: its catalogue label, else the label kept for the modules still to
// come, else its readable name; without a closing ellipsis.
std::string command_label(std::string_view id);

// An engine error text for a command the build lacks: the toast names the command by its label and
// the answer is true; false, with nothing shown, for any other text.
bool show_if_unknown_command(UiApp& app, std::string_view error);
// An error shown in a message box with this title (its display text), unless it is a command the
// build lacks, which gets the toast instead.
void show_error_box(UiApp& app, std::string title, std::string_view error);

// The frame's steps for the dialog slot (ui/dialogs/dialog_host.hpp) and the File view: the page draws
// through its row's body; a page without a body is closed with the toast; Escape that nothing else
// took closes the File view.
void show_open_dialog(UiApp& app, platform::Context& ctx, platform::Rect screen);
void show_file_view(UiApp& app, platform::Context& ctx, platform::Rect view);

// Opens the view through its row, or shows that it is not available yet.
void open_task_pane(UiApp& app, std::string_view kind);
void open_context_menu(UiApp& app, float x, float y);

}  // namespace quorvel::ui
