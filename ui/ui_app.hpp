#pragma once
// The UI object: the whole state of the interface and the application object the frame driver
// runs. It owns the engine; every widget reaches the workbooks through the command road below.
//
// A frame: filter_raw_input (synthetic input, dropped files) → frame_logic (update_frame: fonts,
// theme, interface scale, control requests, host files) → frame_ui (show_frame: chrome, grid or
// File view, dialog, message box, toast, AutoSave, window title).

#include <array>
#include <cstdint>
#include <unordered_map>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "local-ai/panel.hpp"
#include "ui/clipboard_bridge.hpp"
#include "ui/closed_books.hpp"
#include "ui/heap_optional.hpp"
#include "ui/host_services.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/messages.hpp"
#include "ui/grid_state.hpp"
#include "ui/keytip_state.hpp"
#include "ui/ui_commands.hpp"
#include "ui/ui_state.hpp"
#include "ui/view_rows.hpp"
#include "ui/view_state.hpp"

namespace quorvel::engine {
struct PaperLayout;
struct SheetPagination;
}
namespace quorvel::ui::printing {
class PagePicture;
}

namespace quorvel::ui {

// The open dialog's state (ui/dialogs/dialog_state.hpp) and the control channel's records
// (ui/control.hpp): the files that read them include their headers.
struct DialogState;
struct ControlChannel;
struct ControlReplySlot;

// The File view's pages, in page-number order.
inline constexpr std::string_view BACKSTAGE_PAGES[] = {"home", "new", "open", "info", "saveAs", "print", "export", "options"};
// When a recent workbook was last modified, as the recent-files worker read it.
struct RecentFileTime {
  bool not_available = false;
  double modified = 0;  // seconds since 1970, with the fraction
};
// The map the recent-files worker writes and the File view reads; `version` grows with each entry.
struct RecentFileTimes {
  std::mutex lock;
  std::unordered_map<std::string, RecentFileTime> times;
  std::uint64_t version = 0;
};
// The state of one open File view; a new one (nothing carried over) each time the view opens.
struct Backstage {
  std::uint8_t page = 0;
  std::string save_as_type = "xlsx";
  // The recent list last handed to a worker, the map it fills and this view's copy of it (taken
  // again only when the worker has changed the map).
  std::vector<std::string> recent_snapshot;
  std::shared_ptr<RecentFileTimes> recent_times = std::make_shared<RecentFileTimes>();
  std::unordered_map<std::string, RecentFileTime> recent_copy;
  std::uint64_t recent_copy_version = 0;
  // The Info page's edit buffers: title, subject, author, company, keywords, description.
  std::array<std::string, 6> properties;
  // The Print page: the scope (false: active sheets), whether the active sheet's page setup fits it
  // on one page (as last drawn), the page shown and the preview computed for {scope, fit, book id,
  // revision}.
  bool print_all = false;
  bool fit_to_page = false;
  std::size_t preview_page = 0;
  struct PreviewKey {
    bool all = false, fit = false;
    std::uint64_t book = 0, revision = 0;
    friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
  };
  std::optional<PreviewKey> preview_key;
  HeapOptional<Json> preview;  // file.printPreview's result (null when it failed); none until asked
  // The pages of the preview's run, and the page shown drawn as it prints, made once per preview
  // and page.
  std::shared_ptr<const std::vector<engine::SheetPagination>> preview_paginations;
  std::shared_ptr<printing::PagePicture> preview_picture;
  std::optional<std::size_t> preview_picture_page;
  platform::Rect preview_rect;  // where the page shown was drawn in the last frame
};
// The page a text names: trimmed, any case; none for no page.
std::optional<std::uint8_t> backstage_page_from_name(std::string_view text);

// The desktop-theme watcher's channel: reports 0 light, 1 dark, 2 no information.
struct ThemeChannel {
  std::mutex lock;
  std::deque<std::uint8_t> reports;
};
// Takes every waiting report and gives the last; 2 when none waits or there is no channel.
std::uint8_t drain_desktop_theme(const std::shared_ptr<ThemeChannel>& channel);

struct ScreenshotRequest {
  std::uint64_t id = 0;
  double due = 0;
  std::uint32_t frames = 0;
};
struct PendingScreenshot {
  std::shared_ptr<ControlReplySlot> reply;
  std::optional<std::string> path;
  std::uint64_t id = 0;
  double deadline = 0;
};

using ThemePreference = theme::ThemePreference;

// The sheet tab whose menu is open (a right click on it): its sheet index among all sheets, its name
// as the tab shows it, and where the menu opens.
struct SheetTabMenuRequest {
  std::size_t sheet = 0;
  std::string name;
  platform::Vec2 at;
};

// The window's close, asked by the window manager or `app.quit`: the window stays while a workbook
// holds unsaved changes, and each such workbook is asked about in turn (ui/save_changes.hpp).
struct WindowClose {
  bool quit_asked = false;              // app.quit asked for it in this frame
  bool running = false;                 // the window closes once no unsaved work is left
  std::optional<std::uint64_t> asking;  // the workbook whose question was opened
};

// Milliseconds since 1970 from the precise system clock (0 before 1970).
double now_ms();

class UiApp : public platform::App {
 public:
  UiApp(engine::Engine engine, HostServices host);
  // Lets go of the frame driver's scheduler that control requests wake: it ends with the window,
  // while the thread that asks may go on.
  ~UiApp() override;

  // ---- The application object's hooks ----
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override;
  void frame_logic(platform::Context& ctx) override;
  void frame_ui(platform::Context& ctx) override;
  void save_on_exit() override;
  // The sheet's colour: the clear paints what the grid's background would, and a window without a
  // grid view draws no full-window fill of its own.
  platform::Color clear_colour() const override { return (effective_dark ? theme::DARK_COLORS : theme::LIGHT_COLORS).sheet_bg; }

  // ---- State (read and written by the road, the chrome and the control requests) ----
  engine::Engine engine;
  HostServices host;
  std::optional<CellEditor> cell_editor;
  HeapOptional<DialogState> dialog;
  std::optional<Backstage> backstage;
  bool file_view_enabled = true;
  bool custom_title_bar = true;
  std::optional<MessageBox> message_box;
  std::optional<Toast> toast;
  std::optional<Notice> notice;
  UiState ui_state;
  std::shared_ptr<ThemeChannel> theme_watcher;
  std::uint8_t system_dark = 2;
  bool effective_dark = false;
  ThemePreference theme_preference = ThemePreference::System;
  // The window system's own theme, when the toolkit knows it (SDL2 does not).
  std::optional<bool> toolkit_system_dark;
  bool toolkit_fallback_dark = false;
  bool fonts_ready = false, base_fonts_installed = false, workbook_fonts_installed = false;
  std::optional<bool> fonts_for_non_japanese;
  std::vector<std::string> workbook_fonts;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> font_source;
  // What the last frame showed of the books (how many, the active one's id and history): a frame
  // that changed it is followed by one that draws it.
  std::array<std::uint64_t, 3> shown_books{};
  std::shared_ptr<ControlChannel> control_requests;
  std::deque<std::vector<platform::InputEvent>> synthetic_input;
  std::vector<ScreenshotRequest> screenshot_requests;
  std::vector<PendingScreenshot> pending_screenshots;
  std::uint64_t screenshot_counter = 0;
  // Once the control request "ui.clippedTexts" asked for them: the texts of the last frame that their
  // clip cuts on the left or right (collected at the end of every frame from then on).
  struct ClippedText {
    std::string text;
    platform::Rect box, clip;
    bool in_grid = false;
  };
  std::optional<std::vector<ClippedText>> clipped_texts;
  std::optional<std::string> window_title;
  bool autosave = false;
  double last_autosave_ms = 0;
  // The object selected on the grid: its kind ("chart", "image", "shape" or "slicer") and its id.
  struct SelectedObject {
    std::string kind;
    std::uint32_t id = 0;
    bool operator==(const SelectedObject&) const = default;
  };
  std::optional<SelectedObject> selected_object;
  // Raised by the Insert tab's Header & Footer: the page layout view starts editing the page header.
  bool header_footer_edit_request = false;
  std::optional<platform::Rect> grid_rect;
  // The grid's widget id: the grid holds the keyboard focus while no field or control takes it.
  static platform::Id grid_focus_id() { return platform::Id::fixed("quorvel.grid"); }
  // The grid view's records (its geometry and slide state live with the grid itself).
  ScrollOffsets scroll_offsets;
  bool reveal_active_cell = false;
  bool reveal_extend = false;
  std::optional<platform::Rect> cells_rect;
  float marquee_phase = 0;
  bool touch_seen = false;
  // The status bar's mode and the grid's pointer state.
  EditMode edit_mode = EditMode::Ready;
  GridDrag grid_drag;
  bool pointer_selecting = false;
  std::optional<LastCellClick> last_cell_click;
  std::optional<core::CellRef> hover_cell;
  // Pop-up requests, hosted by the grid frame.
  std::optional<FilterMenuRequest> filter_menu_request;
  std::optional<ValidationListRequest> validation_list_request;
  HeaderMenuRequest header_menu_request;
  std::optional<ContextMenuRequest> context_menu_request;
  // The trace arrows the Formula Auditing group stores (an array of {sheet?, range|cell}).
  HeapOptional<Json> trace_arrows;
  // What Circle Invalid Data found, one record a sheet of a window (ui/validation_circles.hpp).
  struct ValidationCircles {
    std::uint64_t window = 0;  // the OpenWorkbook's id: a book opened again is another window
    std::uint64_t sheet_identity = 0;  // found again wherever the sheet list puts it
    std::vector<core::CellRef> cells;  // circled; none: the sheet holds no invalid data
    std::shared_ptr<const model::Workbook> checked;  // the record the cells were last tested in
  };
  std::vector<ValidationCircles> validation_circles;
  // Floating objects: the drawing tool ("pen", "eraser" or empty) with the pen's colour as the last
  // `draw.pen` answered it, the ink stroke being drawn (sheet units from the sheet's top-left corner)
  // and the text box being edited.
  std::string drawing_tool;
  std::string drawing_pen_color;
  std::vector<std::pair<float, float>> ink_stroke;
  std::optional<TextBoxEdit> text_box_edit;
  std::optional<ZoomGestureState> zoom_gesture;
  std::optional<HeaderFooterEdit> header_footer_edit;
  bool header_footer_pending_start = false;  // open the editor at the next frame of the page layout view
  // The pages the page layout view showed last, and for which sheet.
  std::shared_ptr<const engine::PaperLayout> view_paper_layout;
  std::size_t view_paper_sheet = 0;
  MarginDrag margin_drag;
  // Grid pointer and drags: where the gesture's press began (mirrored for right to left), and the
  // undo steps a resize drag has recorded since its press (only those are merged into one).
  std::optional<platform::Vec2> grid_press_pos;
  std::uint64_t drag_history_version = 0;
  std::uint32_t drag_undo_steps = 0;
  // Clipboard bridge: what was put on the system clipboard by our own copies.
  ClipboardMemo clipboard_memo;
  // The status bar's figures of the selection (empty texts are not shown), worked out again only when
  // the workbook record, its active sheet or the selection changes; it holds the record it came from.
  struct SelectionFigures {
    std::shared_ptr<const model::Workbook> model;
    std::size_t sheet = 0;
    std::vector<core::RangeRef> selection;
    std::string sum, count, average;
  };
  SelectionFigures selection_figures;
  double frame_ms = 0, grid_ms = 0, fps = 0, last_frame_end_ms = 0;
  double started_ms = 0;
  bool print_pending = false;  // also refuses the close (tests); a running submission always does
  // The printers, the chosen settings and where discovery and the last job stand.
  printing::PrintDialogState print;
  WindowClose window_close;
  // Run first in save_on_exit: waits for the print submissions still running.
  std::function<void()> join_print_submissions;
  // Run last in save_on_exit, once the settings are written, by a program whose process ends with
  // the window: ends it there, leaving the books' memory to the system rather than freeing it.
  std::function<void()> end_of_process;
  // The records of the books closed lately, freed beside the frames once the caches let go.
  ClosedBooks closed_books;
  // Installs the font set for the language with these workbook fonts (the ribbon's fonts replace it).
  std::function<void(platform::Context&, Language, const std::vector<std::string>&)> install_fonts;
  // Replaced by tests: the clock of AutoSave, toasts and screenshots.
  std::function<double()> clock = now_ms;
  // ---- Cell editor and the cell-edit bridge ----
  // The AutoComplete suggestion for an edit begun by typing (ui/editor installs it).
  std::function<std::optional<std::string>(const UiApp&, const CellEditor&)> edit_suggestion;
  // The bodies of begin_cell_edit and commit_cell_edit (ui/editor installs them).
  std::function<void(UiApp&, std::optional<std::string> text, bool in_formula_bar)> cell_edit_begin;
  std::function<bool(UiApp&, int dr, int dc, bool array, bool fill)> cell_edit_commit;
  // A selection is being dragged: the name box shows its size.
  bool name_box_selecting = false;
  // The command road's record (sheet tabs, objects; read by tests): with `record_commands` on, every
  // command that run_ui_command or run_engine_command sends, with its parameters, in order.
  bool record_commands = false;
  std::vector<std::pair<std::string, Json>> sent_commands;
  // Work that may take long, asked in a frame of the window (run_when_drawn): run at the start of the
  // next frame, once the frame that asked for it is drawn. Only a window's frame driver waits so
  // (`draws_before_long_work`, set by the program); elsewhere the work runs at once.
  bool draws_before_long_work = false;
  std::function<void(UiApp&)> work_after_drawing;
  // The text being typed into the name box (none while it is not edited).
  std::optional<std::string> name_box_input;
  // The open task pane's name ("formatChart": Format Chart), empty when none is open.
  std::string task_pane;
  // The sheet tab being renamed in place (its sheet index) and the text of that edit.
  std::optional<std::size_t> sheet_tab_rename;
  std::string sheet_tab_rename_text;
  std::optional<SheetTabMenuRequest> sheet_tab_menu;
  // The text box editor's commit (installed with the grid view), which the road runs before the
  // commands that change what is shown.
  std::function<std::optional<std::string>(UiApp&)> text_box_commit;
  // The local AI panel (its window is drawn by ui/local_ai once installed; none of it is saved).
  quorvel::local_ai::LocalAiPanel local_ai = quorvel::local_ai::new_local_ai_panel();
  std::function<void(UiApp&, platform::Context&)> show_local_ai_window;
  // Clicks of the window's buttons asked for by `ui.localAi` ("listModels", "preview", "send",
  // "sources", "answer"), run by the window in its next frame as if clicked.
  std::vector<std::string> local_ai_clicks;
  // The views requests can open and the bodies installed for them (ui/view_rows.hpp).
  std::vector<ViewRow> views = builtin_view_rows();
  // The frame's views in drawing order (the grid, bars, ribbon and title bar; ui/view_rows.hpp).
  std::vector<FrameViewRow> frame_views = builtin_frame_views();
  // ---- Ribbon and title bar ----
  KeyTipState keytips;
  // The last choice of the Borders, Fill Color and Font Color split buttons.
  std::string last_borders = "bottom", last_fill_color = "#FFFF00", last_font_color = "#C00000";
  bool hide_ruler = false;

  // The per-frame pre-pass and the frame's drawing.
  void update_frame(platform::Context& ctx);
  void show_frame(platform::Context& ctx);
};

// ---- The command road ----
// What a control's target runs: a ribbon button, a menu row, a key tip and a header menu row alike.
// "dialog:" + a name opens that dialog with the arguments; a command whose `ROAD_STEPS` row has a
// control step runs it (Cut and Copy through the system clipboard, Paste from it); any other id goes
// to invoke_command with the arguments.
void run_target(UiApp& app, std::string_view target, const Json& args);
void run_target(UiApp& app, std::string_view target);  // with no arguments
void invoke_command(UiApp& app, std::string_view id, Json params);
Outcome execute_command(UiApp& app, std::string_view id, Json params);
// `file.save` as the window sends it (Ctrl+S, the Save Changes? question): a save over a file another
// program changed asks whether to replace it ("saveConflict"), one over a read-only file offers
// Save As, any other failure shows as commands' do, and what the save says of the file it wrote
// shows in the notice bar. The answer is the engine's.
Outcome save_from_window(UiApp& app, Json params);

// Whether the command may take long on the active workbook as it stands: a paste of a large block or
// text, a clear of a large selection, a save or export of a large book, a PivotTable of a large sheet.
bool may_take_long(const UiApp& app, std::string_view id, const Json& params);
// Runs the work after the frame that asks for it is drawn (see `work_after_drawing`); work asked
// while earlier work waits runs after it.
void run_when_drawn(UiApp& app, std::function<void(UiApp&)> work);
// invoke_command, after the frame is drawn when the command may take long.
void invoke_when_drawn(UiApp& app, std::string_view id, Json params);
// The waiting work, run now (at the start of a frame).
void run_work_after_drawing(UiApp& app);
// The dialog invoke_command opens for a command a control sends without the cells it acts on (Data
// Table, Advanced Filter, New Cell Style, the Scenario Manager); none for any other command.
std::optional<std::string_view> asked_form_of(std::string_view id);
Outcome run_ui_command(UiApp& app, std::string_view id, Json params);
// A command sent straight to the engine (`run_command_for_ui`), without the UI road's effects, as
// some gestures send theirs; recorded like the road's.
Outcome run_engine_command(UiApp& app, std::string_view id, Json params);
void apply_ui_effects(UiApp& app);
// Commits an open text box edit through the installed editor: none on success or without an edit,
// else the error text (the edit stays open).
std::optional<std::string> commit_open_text_box(UiApp& app);
void show_command_error(UiApp& app, std::string text);
// Takes the print workers' replies and tells the user once about each job's outcome: a toast when
// it was submitted, a message box when it failed. Run once a frame.
void poll_print_status(UiApp& app, platform::Context& ctx);

// ---- Dialogs and files ----
void open_dialog(UiApp& app, std::string_view name, const Json& args);
// Protect Workbook: the protectWorkbook dialog while the structure is open (or no workbook is);
// a structure locked without a password opens at once, one locked with a password asks for it.
void toggle_workbook_protection(UiApp& app);
// The Paste action (ui/clipboard_bridge.hpp).
void paste_clipboard(UiApp& app);
void open_workbook_file(UiApp& app, std::string_view path);
// open_workbook_file in two halves, for a file opened while the window is still being made:
// ui/engine_open.hpp.
void show_open_notice(UiApp& app, const Json& result);
// The notice of a command's `warnings`: what an edited chart kept from its file loses, what a save
// could not carry into its file. The first is shown, with the count of the others.
void show_warnings_notice(UiApp& app, const Json& result);
void remember_recent_file(UiApp& app, std::string_view path, const Json& result);
// Commits the pending cell edit, then opens the File view on the page (or switches to it).
void open_backstage(UiApp& app, std::uint8_t page);
// The raw-input pre-pass: the oldest synthetic batch joins the frame's events.
void next_synthetic_input(UiApp& app, platform::RawInput& raw);

// ---- The cell-edit bridge ----
// Both run what the editor's library installs (`cell_edit_begin`, `cell_edit_commit`).
// Opens the cell editor on the active cell (the top-left cell of its merged area) with the given
// text, or with the cell's content when none is given.
void begin_cell_edit(UiApp& app, std::optional<std::string> text, bool in_formula_bar = false);
// Stores the entry: AutoComplete's value, the formula read from the UI language's form, the
// validation, then cell.set (or range.fill with `fill`) on the edited sheet, made active first;
// then the selection moves by (dr, dc). False, with the editor kept in Edit mode and a message,
// when the entry is refused; true when the editor is closed (or there was none).
bool commit_cell_edit(UiApp& app, int dr, int dc, bool array, bool fill);
enum class MoveAfterEntry : std::uint8_t { Down, Up, Left, Right, None };
bool commit_cell_edit(UiApp& app, MoveAfterEntry move = MoveAfterEntry::Down);
// The selection move after an entry: selection.move in a one-cell selection, else selection.next.
void move_after_entry(UiApp& app, int dr, int dc);
// The name box's text: a defined name of the selection, the size of a dragged range, or the cell.
std::string name_box_text(const UiApp& app);

// The title the window should carry: "{name}[ - Edited] - Ombrisk Dozev"; none without a workbook.
std::optional<std::string> window_title_for(const engine::Engine& engine);
// Whether AutoSave may save to this path: at least five characters ending exactly in ".xlsx".
bool autosave_path(std::string_view path);

// The theme resolution of a frame (from systemTheme, dark, the watcher's last report and the
// toolkit's system theme).
ThemePreference resolve_theme(bool system_theme, bool dark, std::uint8_t system_dark, std::optional<bool> toolkit_dark);

}  // namespace quorvel::ui
