// The dialogs of files: opening, saving, passwords, page setup and the workbook's statistics.

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/inspection_dialogs.hpp"
#include "ui/dialogs/password_work.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "model/print_settings.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/platform/context.hpp"
#include "ui/save_changes.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

namespace {

using widgets::Area;
using widgets::Context;
using widgets::Painter;
using widgets::Rect;
using widgets::Vec2;

// The system's picker, on its own thread when the host has one; the chosen file is opened.
// With {"import": true} the file chosen is imported as text into the active workbook instead.
void open_file_picker(UiApp& app, std::string_view, const Json& args) {
  if (dialog_arg(args, "import") == true) {
    if (!app.host.pick_open_path) return;
    if (std::optional<std::string> path = app.host.pick_open_path()) {
      Json params = Json::object();
      params["path"] = *path;
      invoke_command(app, "data.fromTextCsv", std::move(params));
    }
    return;
  }
  if (app.host.start_open_picker) {
    app.host.start_open_picker();
  } else if (app.host.pick_open_path) {
    if (std::optional<std::string> path = app.host.pick_open_path()) open_workbook_file(app, *path);
  }
}

// The system's save picker, starting at the book's name (its whole path when it has a file); the
// chosen path, given .xlsx when it has no extension, is saved to.
void save_as_picker(UiApp& app, std::string_view, const Json&) {
  std::string suggested = "Book1";
  if (const engine::OpenWorkbook* book = app.engine.active_book()) {
    suggested = engine::book_display_name(*book);
    // A book with a file suggests its whole path: the dialog starts in the book's folder.
    if (book->path) {
      std::error_code ec;
      const std::filesystem::path full = std::filesystem::absolute(*book->path, ec);
      if (!ec && full.filename() == suggested) suggested = full.lexically_normal().string();
    }
  }
  if (app.host.pick_save_path) {
    std::optional<std::string> chosen = app.host.pick_save_path(suggested);
    if (!chosen) return;
    std::string path = *chosen;
    if (!std::filesystem::path(path).has_extension()) path += ".xlsx";
    Json params = Json::object();
    params["path"] = path;
    invoke_when_drawn(app, "file.save", std::move(params));
  }
}

void open_options_page(UiApp& app, std::string_view, const Json&) { open_backstage(app, 7); }

// The File view on the page named by `page` (its home page without one, or for a name it lacks).
void open_file_view(UiApp& app, std::string_view, const Json& args) {
  std::uint8_t page = 0;
  if (args.is_object())
    if (auto it = args.find("page"); it != args.end() && it->is_string())
      if (auto n = backstage_page_from_name(it->get<std::string>())) page = *n;
  open_backstage(app, page);
}

// [SECTION] The start page

constexpr std::pair<std::string_view, std::string_view> SAMPLES[] = {
    {"budget", "Household Budget"}, {"sales", "Quarterly Sales Dashboard"}, {"grades", "Gradebook"}};

void draw_start(DialogBody& body) {
  Area& area = body.area;
  UiApp& app = body.app;
  AccessKeys keys(body);
  widgets::form_label(area, widgets::tr(area.ctx(), "Start a new workbook"), true, 15);
  std::optional<std::string> sample;
  bool blank = false;
  // One button a line: the four captions side by side run past the window's edge.
  blank = keys.push_button(area, area.id().with("blank"), "Blank workbook");
  for (const auto& [value, caption] : SAMPLES)
    if (keys.push_button(area, area.id().with(value), caption)) sample = std::string(value);
  widgets::separator(area);
  widgets::form_label(area, widgets::tr(area.ctx(), "Recent"), true);
  std::optional<std::string> recent;
  const theme::ThemeColors c = theme::theme_colors(area.ctx());
  for (std::size_t i = 0; i < app.ui_state.recent.size(); ++i) {
    const std::string& path = app.ui_state.recent[i];
    const Vec2 size = widgets::text_size(area.ctx(), path, widgets::ui_family(area.ctx()), 13);
    const Rect link = area.allocate({std::min(size.x, area.rect().width()), 18});
    const platform::Response lr = area.ctx().interact(link, area.id().with("recent").with(i),
                                                       platform::SenseClick | platform::SenseFocus);
    Painter p = area.painter();
    p.text({link.min.x, link.center().y}, platform::Anchor::LeftCenter, path, widgets::ui_family(area.ctx()), 13, c.accent_text);
    if (lr.hovered || lr.has_focus) p.line({link.min.x, link.max.y - 1}, {link.max.x, link.max.y - 1}, platform::Stroke{1, c.accent_text});
    area.ctx().accessible(lr.id, "link", path, lr.has_focus, link);
    if (lr.clicked) recent = path;
  }
  // The first recent book is reached by the key of "Recent".
  if (!app.ui_state.recent.empty()) keys.focuses("Recent", area.id().with("recent").with(std::size_t(0)), area.id().with("recent").with(std::size_t(0)));
  const bool open = keys.push_button(area, area.id().with("open"), "Open\xE2\x80\xA6");
  if (blank || sample || recent || open) body.keep = false;
  if (blank) invoke_command(app, "file.new", Json::object());
  if (sample) invoke_command(app, "file.new", Json{{"sample", *sample}});
  if (recent) open_workbook_file(app, *recent);
  if (open) open_dialog(app, "open", Json::object());
}

std::optional<DialogState> build_start(UiApp&, const Json&, const DialogPreamble&) {
  return new_dialog_state("start", "Ombrisk", Json::object());
}

// [SECTION] Save Changes?, Save a Copy and the password of a protected file

std::optional<DialogState> build_save_changes(UiApp&, const Json& args, const DialogPreamble&) {
  return new_dialog_state("saveChanges", "Save Changes?", args);
}

std::optional<DialogState> build_save_conflict(UiApp&, const Json& args, const DialogPreamble&) {
  return new_dialog_state("saveConflict", "Ombrisk", args);
}

std::optional<DialogState> build_save_copy(UiApp&, const Json& args, const DialogPreamble&) {
  DialogState s = new_dialog_state("saveCopy", "Save a Copy", Json{{"format", dialog_arg(args, "format")}});
  declare_dialog_values(s, {{"path", DialogValues::FieldKind::Text}});
  return s;
}

void draw_save_copy(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  DialogState& state = body.state;
  const std::string_view format = state.values.text("format", "xlsx");
  std::string& label = ctx.memory().get_or<std::string>(area.id().with("label"), {});
  label.assign("Save a copy as .");
  label.append(format);
  widgets::form_label(area, label);
  bound_text_edit(body, "path", 340);
  if (!ctx.focused() && !body.app.message_box) ctx.request_focus(area.id().with("field").with("path"));
  ok_cancel_row(body);
  if (!body.ok) return;
  std::optional<std::string> path;
  if (!state.values.text("path").empty())
    path = std::string(state.values.text("path"));
  else
    path = ask_copy_path(body.app, format);
  if (!path) return;
  const std::string_view command = format == "html" ? "file.exportHtml" : format == "csv" ? "file.exportCsv" : "file.saveAs";
  invoke_when_drawn(body.app, command, Json{{"path", *path}});
}

std::optional<DialogState> build_open_password(UiApp&, const Json& args, const DialogPreamble&) {
  const Json path = dialog_arg(args, "path"), name = dialog_arg(args, "name");
  const std::string text = path.is_string() ? path.get<std::string>() : name.is_string() ? name.get<std::string>() : std::string();
  const std::string shown = file_name_of(text).value_or("This workbook");
  Json values = args.is_object() ? args : Json::object();
  values["password"] = "";
  return new_form_dialog_state("openPassword", "Password", "file.open",
                               {FormField::note("'" + shown + "' is protected."), FormField::password("password", "Password:")},
                               std::move(values));
}

}  // namespace

std::optional<std::string> file_name_of(const std::string& text) {
  const std::string name = std::filesystem::path(text).filename().string();
  if (name.empty()) return std::nullopt;
  // Valid UTF-8 only.
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > name.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return std::nullopt;
    i += n;
  }
  return name;
}

namespace {

// [SECTION] Page Setup and Header & Footer

const model::Sheet* page_dialog_sheet(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[book->model->active_sheet].get();
}

// The six margins of the active sheet in inches, to four decimals (the defaults without a sheet).
std::optional<DialogState> build_page_setup(UiApp& app, const Json&, const DialogPreamble&) {
  const model::Sheet* sheet = page_dialog_sheet(app);
  const std::array<double, 6> margins = round_page_margins(sheet ? sheet->print.margins : model::PrintSettings{}.margins);
  constexpr const char* KEYS[] = {"left", "right", "top", "bottom", "header", "footer"};
  Json values = Json::object();
  for (std::size_t i = 0; i < 6; ++i) values[KEYS[i]] = std::isfinite(margins[i]) ? Json(margins[i]) : Json(nullptr);
  return new_form_dialog_state("pageSetup", "Page Setup", "pageLayout.margins",
                               {FormField::number("left", "Left margin (in):"), FormField::number("right", "Right margin (in):"),
                                FormField::number("top", "Top margin (in):"), FormField::number("bottom", "Bottom margin (in):"),
                                FormField::number("header", "Header (in):"), FormField::number("footer", "Footer (in):")},
                               std::move(values));
}

// The sheet's own page header and footer (every page's), so that OK keeps what the user did not
// touch; the page-number footer is offered only to a sheet that has neither.
std::optional<DialogState> build_header_footer(UiApp& app, const Json&, const DialogPreamble&) {
  const model::Sheet* sheet = page_dialog_sheet(app);
  std::string header = sheet ? sheet->print.header : std::string(), footer = sheet ? sheet->print.footer : std::string();
  if (header.empty() && footer.empty()) footer = "&CPage &P of &N";
  return new_form_dialog_state(
      "headerFooter", "Header & Footer", "pageLayout.headerFooter",
      {FormField::text("header", "Header (&L left, &C center, &R right; &P page, &N pages, &D date, &A sheet):"),
       FormField::text("footer", "Footer:")},
      Json{{"header", std::move(header)}, {"footer", std::move(footer)}});
}

// A wrong password is asked for again: the one typed goes, wiped.
bool forget_refused_password(DialogState& state, const std::string&) {
  wipe_dialog_passwords(state);
  (void)state.values.set_text("password", "");
  return false;
}

// The book opened joins the recent files.
void remember_opened_book(UiApp& app, const DialogState& state, const Json& result) {
  if (state.values.kind("path") == DialogValues::Kind::Text) remember_recent_file(app, std::string(state.values.text("path")), result);
}

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> file_dialogs() {
  return {
      {"open", "Open", open_file_picker, nullptr, nullptr, {}},
      {"saveAs", "Save As", save_as_picker, nullptr, nullptr, {}},
      {"options", "Options", open_options_page, nullptr, nullptr, {}},
      {"backstage", "File", open_file_view, nullptr, nullptr, {}},
      {"start", "Ombrisk", nullptr, build_start, draw_start, {}},
      {"saveCopy", "Save a Copy", nullptr, build_save_copy, draw_save_copy, {}},
      {"openPassword", "Password", nullptr, build_open_password, draw_open_password, "file.open",
       {.refused = forget_refused_password, .after_ok = remember_opened_book}},
      {"saveChanges", "Save Changes?", nullptr, build_save_changes, save_changes_body, {}},
      {"saveConflict", "Ombrisk", nullptr, build_save_conflict, save_conflict_body, {}},
      {"pageSetup", "Page Setup", nullptr, build_page_setup, nullptr, "pageLayout.margins"},
      {"headerFooter", "Header & Footer", nullptr, build_header_footer, nullptr, "pageLayout.headerFooter"},
      {"statistics", "Workbook Statistics", nullptr, build_statistics, report_view, {}},
  };
}

}  // namespace quorvel::ui
