/*
 * Keeps the registry of drawable views and decides what happens when one is asked for. The
 * built-in rows start with a title and no body; install_view_body fills them in later, and the
 * openers look a row up by kind and name before touching any state. A row without a body leads to
 * a toast naming the view, so the window never waits on something it cannot draw. Errors about
 * unknown commands end in the same toast. Frame views form a second, simpler registry, looked up
 * by name alone.
 */
#include "ui/view_rows.hpp"

#include <iterator>

#include "engine/catalogue.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/error_display.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {

namespace {

// The title is what the user reads when the view has no body yet; the name is the key that
// find_view matches together with the kind.
struct TitleRow {
  ViewKind kind;
  std::string_view name, title;
};

using K = ViewKind;

// [SECTION] Titles of every view besides the dialogs (ui/dialogs), whether the build draws it yet or not
constexpr TitleRow TITLES[] = {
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
    {K::Menu, SHEET_TAB_MENU, "The sheet tab menu"},
    {K::Menu, QUICK_COMMANDS_MENU, "More commands"},
    {K::Menu, SHARE_MENU, "Share"},
    {K::Menu, DISPLAY_THEME_MENU, "Display theme"},
};

}  // namespace

// Copies the table in order, each row with an empty body, which marks the view as known but not
// drawable.
std::vector<ViewRow> builtin_view_rows() {
  std::vector<ViewRow> rows;
  rows.reserve(std::size(TITLES));
  for (const TitleRow& t : TITLES) rows.push_back(ViewRow{t.kind, std::string(t.name), std::string(t.title), {}});
  return rows;
}

// The pointer leads into app.views, so do not keep it across install_view_body, which may add a
// row.
const ViewRow* find_view(const UiApp& app, ViewKind kind, std::string_view name) {
  for (const ViewRow& row : app.views)
    if (row.kind == kind && row.name == name) return &row;
  return nullptr;
}

bool can_draw_view(const UiApp& app, ViewKind kind, std::string_view name) {
  // Every state the dialog slot holds has a window: its body, its form, or its title and Cancel; a
  // name whose row opens elsewhere is no view of its own.
  if (kind == ViewKind::Dialog) {
    // A name without a row counts as drawable; only a row with its own open function does not.
    const DialogRow* dialog = find_dialog(name);
    return !dialog || !dialog->open;
  }
  const ViewRow* row = find_view(app, kind, name);
  return row && row->body;
}

// An existing row keeps its title and gets the new body. A pair not seen before is appended with
// its name doubling as title, so no duplicate rows arise.
void install_view_body(UiApp& app, ViewKind kind, std::string_view name, ViewBody body) {
  for (ViewRow& row : app.views) {
    if (row.kind == kind && row.name == name) {
      row.body = std::move(body);
      return;
    }
  }
  app.views.push_back(ViewRow{kind, std::string(name), std::string(name), std::move(body)});
}

// Sentence and title are translated separately, then joined: in English, "Watch Window" gives
// "Watch Window isn't available yet".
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

// Makes words out of the part of an id after its last dot: "view.collapseRibbon" becomes "Collapse
// ribbon". Only ASCII letters are changed, and an id that ends in a dot leaves nothing, hence the
// fallback text.
std::string readable_name(std::string_view id) {
  if (const std::size_t dot = id.rfind('.'); dot != std::string_view::npos) id.remove_prefix(dot + 1);
  std::string out;
  for (char c : id) {
    const bool upper = c >= 'A' && c <= 'Z';
    // An upper-case letter starts a new word and is lowered, except at the very beginning, where
    // no space is wanted. Every capital splits, so "exportPDF" gives "Export p d f".
    if (upper && !out.empty()) out.push_back(' ');
    out.push_back(upper && !out.empty() ? char(c + 32) : c);
  }
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() = char(out.front() - 32);
  return out.empty() ? std::string("This command") : out;
}

// Prefers the label in the engine's catalogue and falls back to words made from the id.
std::string command_label(std::string_view id) {
  std::string label;
  if (const engine::CommandSpec* command = engine::find_command(id)) label = std::string(command->label);
  // The first form is the UTF-8 ellipsis character, three bytes long; either form is cut so that
  // the label reads well inside a sentence.
  for (std::string_view ellipsis : {std::string_view("\xE2\x80\xA6"), std::string_view("...")})
    if (label.ends_with(ellipsis)) label.resize(label.size() - ellipsis.size());
  return label.empty() ? readable_name(id) : label;
}

// True means the error has been dealt with as a toast, and the caller should show nothing more.
bool show_if_unknown_command(UiApp& app, std::string_view error) {
  const std::optional<std::string_view> id = unknown_command_id(error);
  if (!id) return false;
  show_unavailable(app, command_label(*id));
  return true;
}

// Replaces any message box already up, except for an unknown command, which leaves it alone.
void show_error_box(UiApp& app, std::string title, std::string_view error) {
  if (show_if_unknown_command(app, error)) return;
  app.message_box = MessageBox{std::move(title), error_display_text(error)};
}

// The rectangle goes unused; it is there so the function has the same parameters as
// show_file_view.
void show_open_dialog(UiApp& app, platform::Context& ctx, platform::Rect) { show_dialog(app, ctx); }

void show_file_view(UiApp& app, platform::Context& ctx, platform::Rect view) {
  if (!app.backstage) return;
  const std::size_t page = app.backstage->page;
  // The page number is checked against the table before it is used as an index; one out of range
  // is handled like a missing row.
  const ViewRow* row = page < std::size(BACKSTAGE_PAGES) ? find_view(app, ViewKind::FileViewPage, BACKSTAGE_PAGES[page]) : nullptr;
  if (!row || !row->body) {
    // The File view is closed before the toast is set, or the next frame would come here again;
    // the repaint shows the window without it.
    app.backstage.reset();
    show_unavailable(app, row ? row->title : std::string("The File view"));
    ctx.request_repaint();
    return;
  }
  widgets::Area area(ctx, platform::Id::fixed("quorvel.file_view"), view);
  // The body answers whether the view stays open. It may also have closed it itself, so
  // app.backstage is tested again below.
  if (!row->body(app, area)) app.backstage.reset();
  // The page had the first look at Escape; a dialog or message box over the File view takes it next.
  if (app.backstage && !app.dialog && !app.message_box && ctx.input().consume_key(platform::Key::Escape)) {
    app.backstage.reset();
    ctx.request_repaint();
  }
}

// Only records which pane is wanted. When the kind cannot be drawn, the pane already open stays.
void open_task_pane(UiApp& app, std::string_view kind) {
  const ViewRow* row = find_view(app, ViewKind::TaskPane, kind);
  if (!row || !row->body) {
    show_unavailable(app, row ? row->title : readable_name(kind));
    return;
  }
  app.task_pane = std::string(kind);
}

// Leaves a request with the position instead of drawing the menu here.
void open_context_menu(UiApp& app, float x, float y) {
  const ViewRow* row = find_view(app, ViewKind::Menu, CELL_MENU);
  if (!row || !row->body) {
    show_unavailable(app, row ? row->title : std::string("The shortcut menu"));
    return;
  }
  app.context_menu_request = ContextMenuRequest{x, y};
}

}  // namespace quorvel::ui

namespace quorvel::ui {

// A name not yet present is added in the inner area; an existing row keeps its area and only its
// drawing changes.
void install_frame_view(UiApp& app, std::string_view name, FrameDraw draw) {
  for (FrameViewRow& row : app.frame_views) {
    if (row.name == name) {
      row.draw = std::move(draw);
      return;
    }
  }
  app.frame_views.push_back(FrameViewRow{name, FrameArea::Inner, std::move(draw)});
}

// A row whose draw function is empty counts as absent.
bool has_frame_view(const UiApp& app, std::string_view name) {
  for (const FrameViewRow& row : app.frame_views)
    if (row.name == name) return bool(row.draw);
  return false;
}

// Returns the size the view reports, or zero by zero when nothing is installed under the name.
platform::Vec2 draw_frame_view(UiApp& app, platform::Context& ctx, std::string_view name, platform::Rect rect) {
  for (const FrameViewRow& row : app.frame_views)
    if (row.name == name) return row.draw ? row.draw(app, ctx, rect) : platform::Vec2{};
  return {};
}

}  // namespace quorvel::ui
