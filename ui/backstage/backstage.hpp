#pragma once
// The File view: a navigation column on the left and the page of the chosen row on the right, in
// place of the ribbon, the grid and the bars while `UiApp::backstage` holds a state. Every page is
// a row of the window's views (ui/view_rows.hpp); `install_backstage` gives them their bodies. The
// pages only gather a choice and send catalogue commands through the road.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/icons/icons.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::backstage {

using widgets::Area;
using platform::Color;
using platform::Response;

inline constexpr float NAV_WIDTH = 196, NAV_ROW_HEIGHT = 38, PAGE_MAX_WIDTH = 760;
inline constexpr std::uint8_t NO_PAGE = 8;

// What the navigation column and the page ask of the frame, cleared at the start of each frame.
struct FrameRequests {
  bool close = false;
  std::uint8_t new_page = NO_PAGE;
};

// The colours of the File view in the current theme.
struct BackstageColors {
  Color page_bg, text, secondary, faint, accent, pale_accent, hover, tile_border, paper, paper_grid;
  Color nav_fill, nav_text, nav_overlay;
};
BackstageColors backstage_colors(platform::Context& ctx);

// Gives every File-view page its body (the frame below); the program calls it once at start.
void install_backstage(UiApp& app);
// One frame of the File view; false when it closed itself.
bool show_backstage(UiApp& app, Area& view);

// ---- Shared page widgets ----
void backstage_section_heading(Area& area, std::string_view english);
void backstage_note(Area& area, std::string_view text);
// 96 x 88: an icon over a label; clicked by the pointer or Enter/Space while focused.
Response backstage_tile_button(Area& area, icons::IconKind icon, std::string_view label, bool enabled = true);
// A row up to 760 wide and 56 high: icon, bold title, description.
Response export_option_row(Area& area, icons::IconKind icon, std::string_view title, std::string_view description);
// A drop-down `width` wide showing `face`; while open, `rows(menu)` draws its rows (each a
// `backstage_choice`). The id names it in tests and screenshots.
template <typename Rows>
void backstage_drop_down(Area& area, std::string_view id, std::string_view face, float width, Rows&& rows);
Response backstage_drop_down_face(Area& area, std::string_view id, std::string_view face, float width);
std::optional<Area> begin_backstage_drop_down(Area& area, const Response& face);
void end_backstage_drop_down(Area& area, Area& menu);
// One row of an open drop-down; true when chosen.
bool backstage_choice(Area& menu, std::string_view label, bool current);

template <typename Rows>
void backstage_drop_down(Area& area, std::string_view id, std::string_view face, float width, Rows&& rows) {
  const Response r = backstage_drop_down_face(area, id, face, width);
  if (std::optional<Area> menu = begin_backstage_drop_down(area, r)) {
    rows(*menu);
    end_backstage_drop_down(area, *menu);
  }
}

// ---- Key tips ----
// The File view's own key-tip table: one letter a navigation row, then a letter a control of the
// page ("P" opens Print, "PP" prints).
std::span<const keytips::KeyTipEntry> backstage_keytip_table();
// The keys of the row naming `target` that are one key longer than what was typed.
std::optional<std::string_view> backstage_keytip_keys(std::string_view typed, std::string_view target);
// The frame's key-tip step, before anything is drawn: the keys typed, and the page or control they
// reach (the page goes to `out`; the control acts when it is drawn).
void run_backstage_keytips(UiApp& app, platform::Context& ctx, platform::Rect view, FrameRequests& out);
// Whether a field of the page took typed text in the last frame (its keys are not key tips'), and
// its record at the end of a frame.
bool backstage_typing(platform::Context& ctx);
void remember_backstage_typing(platform::Context& ctx);
void end_backstage_keytips();
// The badge of the control that `target` names, just left of `control` (centred at `at`), while the
// keys typed lead to it; true once when a key tip asked that control to act in this frame.
bool backstage_keytip(Area& area, platform::Rect control, std::string_view target);
bool backstage_keytip_at(platform::Context& ctx, platform::Vec2 at, std::string_view target);
// The control a key tip asks to act in this frame, still untaken (empty when none).
std::string_view backstage_keytip_request();

// ---- Pages (one file each) ----
void show_home_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out);
void show_new_tiles(UiApp& app, Area& page, FrameRequests& out);
void show_new_page(UiApp& app, Area& page, FrameRequests& out);
void show_open_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out);
void show_recent_workbooks(UiApp& app, Area& page, Backstage& state, FrameRequests& out, std::size_t limit);
void show_info_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out);
void show_save_as_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out);
void show_export_page(UiApp& app, Area& page, FrameRequests& out);
void show_options_page(UiApp& app, Area& page);
void show_print_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out);

// ---- Pieces of the pages ----
// 150 x 140: a sheet-like preview (bars of a template's rows when `with_preview`) over the label.
Response template_tile(Area& row, std::string_view label, bool with_preview, int k);
// The Info page's "backstage_props" rows: Location, Sheets and the six document properties.
void document_properties_rows(UiApp& app, Area& grid, const engine::OpenWorkbook& book, Backstage& state);
// The Options page's theme and language rows (their lists: ui/option_lists.hpp).
void display_options_rows(UiApp& app, Area& grid);
// The Save As page's "Save as type" row and its list (a choice sets the type, runs nothing).
void save_type_row(Area& page, Backstage& state);
void save_type_options(Area& menu, std::string& type);

// ---- What the pages do ----
// "{n} min ago" and the like: the template translated, then every "{n}" replaced by ⌊n⌋.
std::string relative_count_text(Language language, std::string_view english, double n);
// The Modified column's text for an age in seconds ("Just now", "Yesterday", "{n} days ago", ...).
std::string modified_text(Language language, double age_seconds);
// Reads the modification times of `paths` into `times`, waking the window after each file; run on
// the "quorvel-recent-files" thread.
void recent_files_worker(std::vector<std::string> paths, std::shared_ptr<RecentFileTimes> times);
// Waits up to `ms` for a running recent-files worker and stops it from waking the window; the
// program's exit runs it.
void stop_recent_files_worker(double ms);
// Whether a recent-files worker runs now (tests).
bool recent_files_worker_running();
// Writes a copy of the active workbook as "pdf", "csv" or "html" where the user chooses; true when
// it was written.
bool export_workbook_copy(UiApp& app, std::string_view type);
// The file name a download is given: the command's name when it has one, else stem.type.
std::string download_file_name(const std::optional<std::string>& name, std::string_view stem, std::string_view type);
// The stem a copy proposes: the display name without its last extension, "Book1" when none.
std::string export_stem(const UiApp& app);

}  // namespace quorvel::ui::backstage
