// The dialogs of files: opening, saving, passwords, page setup and the workbook's statistics.

#include "ui/dialogs/dialog_rows.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "ui/save_changes.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

using engine::Json;

// The system's picker, on its own thread when the host has one; the chosen file is opened.
void open_file_picker(UiApp& app, std::string_view, const Json&) {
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
    invoke_command(app, "file.save", std::move(params));
  }
}

// The question before a changed workbook closes (Save, Don't Save, Cancel), drawn in the dialog slot
// until it is answered.
bool draw_save_changes(UiApp& app, widgets::Area& area) {
  show_save_changes(app, area.ctx());
  return app.dialog.has_value();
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

}  // namespace

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> file_dialogs() {
  return {
      {"open", "Open", open_file_picker, nullptr, {}},
      {"saveAs", "Save As", save_as_picker, nullptr, {}},
      {"options", "Options", open_options_page, nullptr, {}},
      {"backstage", "File", open_file_view, nullptr, {}},
      {"saveCopy", "Save a Copy", nullptr, nullptr, {}},
      {"openPassword", "Password", nullptr, nullptr, {}},
      {"saveChanges", "Save Changes?", nullptr, draw_save_changes, {}},
      {"pageSetup", "Page Setup", nullptr, nullptr, {}},
      {"headerFooter", "Header & Footer", nullptr, nullptr, {}},
      {"statistics", "Workbook Statistics", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
