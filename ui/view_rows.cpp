#include "ui/view_rows.hpp"

#include <iterator>

#include "engine/catalogue.hpp"
#include "engine/pending_commands.hpp"
#include "ui/error_display.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {

namespace {

struct TitleRow {
  ViewKind kind;
  std::string_view name, title;
};

using K = ViewKind;

// [SECTION] Titles of every view, whether the build draws it yet or not
constexpr TitleRow TITLES[] = {
    // The dialogs, by the names they are opened with.
    {K::Dialog, "zoom", "Zoom"},
    {K::Dialog, "find", "Find and Replace"},
    {K::Dialog, "goTo", "Go To"},
    {K::Dialog, "sort", "Sort"},
    {K::Dialog, "about", "About Ombrisk"},
    {K::Dialog, "start", "Ombrisk"},
    {K::Dialog, "series", "Series"},
    {K::Dialog, "solver", "Solver Parameters"},
    {K::Dialog, "agents", "Agent Control"},
    {K::Dialog, "macros", "Macros"},
    {K::Dialog, "comment", "New Comment"},
    {K::Dialog, "note", "New Note"},
    {K::Dialog, "cfQuick", "Conditional Formatting"},
    {K::Dialog, "journal", "Action Journal"},
    {K::Dialog, "openLink", "Open Hyperlink"},
    {K::Dialog, "goalSeek", "Goal Seek"},
    {K::Dialog, "subtotal", "Subtotal"},
    {K::Dialog, "spelling", "Spelling"},
    {K::Dialog, "pickList", "Pick From List"},
    {K::Dialog, "saveCopy", "Save a Copy"},
    {K::Dialog, "rowHeight", "Row Height"},
    {K::Dialog, "moveSheet", "Move or Copy"},
    {K::Dialog, "sparkline", "Create Sparklines"},
    {K::Dialog, "pageSetup", "Page Setup"},
    {K::Dialog, "insertLink", "Insert Hyperlink"},
    {K::Dialog, "defineName", "New Name"},
    {K::Dialog, "selectData", "Select Data Source"},
    {K::Dialog, "statistics", "Workbook Statistics"},
    {K::Dialog, "chartTitle", "Chart Title"},
    {K::Dialog, "insertCells", "Insert"},
    {K::Dialog, "insertPaste", "Insert Paste"},
    {K::Dialog, "deleteCells", "Delete"},
    {K::Dialog, "columnWidth", "Column Width"},
    {K::Dialog, "renameSheet", "Rename Sheet"},
    {K::Dialog, "unhideSheet", "Unhide"},
    {K::Dialog, "formatCells", "Format Cells"},
    {K::Dialog, "goToSpecial", "Go To Special"},
    {K::Dialog, "nameManager", "Name Manager"},
    {K::Dialog, "manageRules", "Conditional Formatting Rules Manager"},
    {K::Dialog, "saveChanges", "Save Changes?"},
    {K::Dialog, "defaultWidth", "Standard Width"},
    {K::Dialog, "protectSheet", "Protect Sheet"},
    {K::Dialog, "openPassword", "Password"},
    {K::Dialog, "pasteSpecial", "Paste Special"},
    {K::Dialog, "headerFooter", "Header & Footer"},
    {K::Dialog, "textToColumns", "Convert Text to Columns"},
    {K::Dialog, "forecastSheet", "Create Forecast Worksheet"},
    {K::Dialog, "solverResults", "Solver Results"},
    {K::Dialog, "commandSearch", "Search Commands"},
    {K::Dialog, "accessibility", "Accessibility"},
    {K::Dialog, "insertPicture", "Place Picture over Cells"},
    {K::Dialog, "errorChecking", "Error Checking"},
    {K::Dialog, "unprotectSheet", "Unprotect Sheet"},
    {K::Dialog, "dataValidation", "Data Validation"},
    {K::Dialog, "insertFunction", "Formula Builder"},
    {K::Dialog, "allowEditRanges", "Allow Edit Ranges"},
    {K::Dialog, "protectWorkbook", "Protect Structure and Windows"},
    {K::Dialog, "analysisToolPak", "Data Analysis"},
    {K::Dialog, "evaluateFormula", "Evaluate Formula"},
    {K::Dialog, "removeDuplicates", "Remove Duplicates"},
    {K::Dialog, "unprotectWorkbook", "Unprotect Workbook"},
    {K::Dialog, "recommendedCharts", "Insert Chart"},
    {K::Dialog, "pivotCalculatedField", "Insert Calculated Field"},
    // The File view's pages, in page-number order (BACKSTAGE_PAGES).
    {K::FileViewPage, "home", "Home"},
    {K::FileViewPage, "new", "New"},
    {K::FileViewPage, "open", "Open"},
    {K::FileViewPage, "info", "Info"},
    {K::FileViewPage, "saveAs", "Save As"},
    {K::FileViewPage, "print", "Print"},
    {K::FileViewPage, "export", "Export"},
    {K::FileViewPage, "options", "Options"},
    // The task panes, by kind.
    {K::TaskPane, "watch", "Watch Window"},
    {K::TaskPane, "selection", "Selection"},
    {K::TaskPane, "formatChart", "Format Chart Area"},
    // The menus the grid holds open itself.
    {K::Menu, CELL_MENU, "The shortcut menu"},
};

// The dialog names that open a task pane instead.
constexpr std::pair<std::string_view, std::string_view> PANE_DIALOGS[] = {
    {"watch", "watch"}, {"formatChart", "formatChart"}, {"selectionPane", "selection"}};

}  // namespace

std::vector<ViewRow> builtin_view_rows() {
  std::vector<ViewRow> rows;
  rows.reserve(std::size(TITLES));
  for (const TitleRow& t : TITLES) rows.push_back(ViewRow{t.kind, std::string(t.name), std::string(t.title), {}});
  return rows;
}

const ViewRow* find_view(const UiApp& app, ViewKind kind, std::string_view name) {
  for (const ViewRow& row : app.views)
    if (row.kind == kind && row.name == name) return &row;
  return nullptr;
}

bool can_draw_view(const UiApp& app, ViewKind kind, std::string_view name) {
  const ViewRow* row = find_view(app, kind, name);
  return row && row->body;
}

void install_view_body(UiApp& app, ViewKind kind, std::string_view name, ViewBody body) {
  for (ViewRow& row : app.views) {
    if (row.kind == kind && row.name == name) {
      row.body = std::move(body);
      return;
    }
  }
  app.views.push_back(ViewRow{kind, std::string(name), std::string(name), std::move(body)});
}

std::optional<std::string_view> task_pane_for_dialog(std::string_view dialog_name) {
  for (const auto& [dialog, pane] : PANE_DIALOGS)
    if (dialog == dialog_name) return pane;
  return std::nullopt;
}

std::string unavailable_text(Language language, std::string_view title) {
  constexpr std::string_view placeholder = "{title}";
  std::string text(tr(language, "{title} isn't available yet"));
  if (const std::size_t at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), tr(language, title));
  return text;
}

void show_unavailable(UiApp& app, std::string_view title) {
  app.toast = Toast{unavailable_text(app.ui_state.language, title), app.clock()};
}

std::string readable_name(std::string_view id) {
  if (const std::size_t dot = id.rfind('.'); dot != std::string_view::npos) id.remove_prefix(dot + 1);
  std::string out;
  for (char c : id) {
    const bool upper = c >= 'A' && c <= 'Z';
    if (upper && !out.empty()) out.push_back(' ');
    out.push_back(upper && !out.empty() ? char(c + 32) : c);
  }
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() = char(out.front() - 32);
  return out.empty() ? std::string("This command") : out;
}

std::string command_label(std::string_view id) {
  std::string label;
  if (const engine::CommandSpec* spec = engine::find_command(id)) label = std::string(spec->label);
  else if (std::optional<std::string_view> pending = engine::pending_command_label(id)) label = std::string(*pending);
  for (std::string_view ellipsis : {std::string_view("\xE2\x80\xA6"), std::string_view("...")})
    if (label.ends_with(ellipsis)) label.resize(label.size() - ellipsis.size());
  return label.empty() ? readable_name(id) : label;
}

bool show_if_unknown_command(UiApp& app, std::string_view error) {
  const std::optional<std::string_view> id = unknown_command_id(error);
  if (!id) return false;
  show_unavailable(app, command_label(*id));
  return true;
}

void show_error_box(UiApp& app, std::string title, std::string_view error) {
  if (show_if_unknown_command(app, error)) return;
  app.message_box = MessageBox{std::move(title), error_display_text(error)};
}

void show_open_dialog(UiApp& app, platform::Context& ctx, platform::Rect screen) {
  if (!app.dialog) return;
  const ViewRow* row = find_view(app, ViewKind::Dialog, app.dialog->name);
  if (!row || !row->body) {
    const std::string title = row ? row->title : app.dialog->title.empty() ? readable_name(app.dialog->name) : app.dialog->title;
    app.dialog.reset();
    show_unavailable(app, title);
    ctx.request_repaint();
    return;
  }
  widgets::Area area(ctx, platform::Id::fixed("quorvel.dialog"), screen);
  if (!row->body(app, area)) app.dialog.reset();
}

void show_file_view(UiApp& app, platform::Context& ctx, platform::Rect view) {
  if (!app.backstage) return;
  const std::size_t page = app.backstage->page;
  const ViewRow* row = page < std::size(BACKSTAGE_PAGES) ? find_view(app, ViewKind::FileViewPage, BACKSTAGE_PAGES[page]) : nullptr;
  if (!row || !row->body) {
    app.backstage.reset();
    show_unavailable(app, row ? row->title : std::string("The File view"));
    ctx.request_repaint();
    return;
  }
  widgets::Area area(ctx, platform::Id::fixed("quorvel.file_view"), view);
  if (!row->body(app, area)) app.backstage.reset();
  // The page had the first look at Escape; a dialog or message box over the File view takes it next.
  if (app.backstage && !app.dialog && !app.message_box && ctx.input().consume_key(platform::Key::Escape)) {
    app.backstage.reset();
    ctx.request_repaint();
  }
}

void open_task_pane(UiApp& app, std::string_view kind) {
  const ViewRow* row = find_view(app, ViewKind::TaskPane, kind);
  if (!row || !row->body) {
    show_unavailable(app, row ? row->title : readable_name(kind));
    return;
  }
  app.task_pane = std::string(kind);
}

void open_context_menu(UiApp& app, float x, float y) {
  const ViewRow* row = find_view(app, ViewKind::Menu, CELL_MENU);
  if (!row || !row->body) {
    show_unavailable(app, row ? row->title : std::string("The shortcut menu"));
    return;
  }
  app.context_menu_request = ContextMenuRequest{x, y};
}

}  // namespace quorvel::ui
