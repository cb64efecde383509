// The Export page and the copy every export and non-workbook Save As writes.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/command_params.hpp"
#include "ui/error_display.hpp"
#include "ui/platform/toolkit.hpp"

namespace quorvel::ui::backstage {

namespace {

struct ExportKind {
  std::string_view type, command;
};
// `type` is at once the lookup key, the file extension and the format name passed to
// "file.saveBytes"; `command` writes to a chosen path.
constexpr ExportKind EXPORT_KINDS[] = {{"pdf", "file.exportPdf"}, {"csv", "file.exportCsv"}, {"html", "file.exportHtml"}};

void export_failed(UiApp& app, std::string_view error) { app.message_box = MessageBox{"Ombrisk", error_display_text(error)}; }

// The chosen path with the type as its extension. A corrected name that lands on a file that
// exists is offered to the chooser again, so that the chooser confirms the overwrite.
std::optional<std::filesystem::path> export_page_chosen_path(UiApp& app, std::string suggested, std::string_view type) {
  // The loop ends once the user accepts a name that already has the right extension, or the
  // corrected name is free. If "a.txt" is chosen and "a.pdf" exists, the chooser opens again with
  // "a.pdf"; accepting that returns it. Eight rounds without a result count as a cancel.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::optional<std::string> chosen = app.host.pick_save_path(suggested);
    if (!chosen) return std::nullopt;
    std::filesystem::path path(*chosen);
    // Only the last extension is replaced, and a missing one is added: "report.txt" and "report"
    // both become "report.pdf".
    path.replace_extension(std::string(type));
    std::error_code ec;
    // An unchanged path was already put to the chooser under exactly that name, so it needs no
    // second round. The error_code overload reports a failed lookup without throwing.
    if (path == std::filesystem::path(*chosen) || !std::filesystem::exists(path, ec)) return path;
    suggested = path.filename().string();
  }
  return std::nullopt;
}

}  // namespace

// `name` is a view into `base` and is only narrowed until the final copy, so `base` must outlive
// it.
std::string export_stem(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  const std::string base = book ? engine::book_display_name(*book) : std::string("Book1");
  std::string_view name(base);
  if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Only the last extension goes, so "Q1.v2.xlsx" gives "Q1.v2". A dot in first place is kept, as
  // cutting there would leave nothing.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  // A name that is empty, or that sanitizing would change because it is not valid UTF-8, falls
  // back to the default.
  if (name.empty() || platform::sanitize_utf8(name) != name) return "Book1";
  return std::string(name);
}

// An empty name counts as none: stem "Book1" and type "csv" then give "Book1.csv".
std::string download_file_name(const std::optional<std::string>& name, std::string_view stem, std::string_view type) {
  if (name && !name->empty()) return *name;
  return std::string(stem) + "." + std::string(type);
}

// A file chooser is preferred, then a host that accepts bytes. A cancelled chooser returns false
// silently, while a failed command also shows its error.
bool export_workbook_copy(UiApp& app, std::string_view type) {
  // Comes before the export so that a cell still being edited is either entered or stops the copy.
  if (!commit_cell_edit(app, MoveAfterEntry::None)) return false;
  const ExportKind* kind = nullptr;
  for (const ExportKind& k : EXPORT_KINDS)
    if (k.type == type) kind = &k;
  // An unknown type ends here, before any chooser opens.
  if (!kind) return false;
  const std::string stem = export_stem(app);
  if (app.host.pick_save_path) {
    const std::optional<std::filesystem::path> path = export_page_chosen_path(app, stem + "." + std::string(type), type);
    if (!path) return false;
    Json params = Json::object();
    params["path"] = path->string();
    Outcome r = execute_command(app, kind->command, std::move(params));
    if (!r) {
      export_failed(app, r.error());
      return false;
    }
    return true;
  }
  if (app.host.save_bytes) {
    // Without a path the bytes come back in the command's result as base64. PDF uses its own
    // export command for this; the other types share "file.saveBytes" and name their format.
    if (type == "pdf") {
      Outcome r = execute_command(app, "file.exportPdf", Json::object());
      if (!r) {
        export_failed(app, r.error());
        return false;
      }
      const std::optional<std::string> text = text_param(r.value(), "base64");
      std::optional<std::string> bytes = text ? core::base64_decode(*text) : std::nullopt;
      // Missing or undecodable base64 leaves no bytes, so nothing is handed to the host.
      if (!bytes) return false;
      app.host.save_bytes(stem + ".pdf", std::move(*bytes));
      return true;
    }
    Json params = Json::object();
    params["format"] = std::string(type);
    Outcome r = execute_command(app, "file.saveBytes", std::move(params));
    if (!r) {
      export_failed(app, r.error());
      return false;
    }
    const std::optional<std::string> text = text_param(r.value(), "base64");
    std::optional<std::string> bytes = text ? core::base64_decode(*text) : std::nullopt;
    if (!bytes) return false;
    app.host.save_bytes(download_file_name(text_param(r.value(), "name"), stem, type), std::move(*bytes));
    return true;
  }
  app.message_box = MessageBox{"Ombrisk", std::string(tr(app.ui_state.language,
                                                          "Exporting needs a file picker, which this window doesn't have."))};
  return false;
}

void show_export_page(UiApp& app, Area& page, FrameRequests& out) {
  platform::Context& ctx = page.ctx();
  auto option = [&](icons::IconKind icon, std::string_view title, std::string_view description, std::string_view type,
                    std::string_view keytip) {
    const Response r = export_option_row(page, icon, widgets::tr(ctx, title), widgets::tr(ctx, description));
    // Kept in a variable so that the badge is drawn whether or not the row was clicked.
    const bool tip = backstage_keytip(page, r.rect, keytip);
    // The view closes only after a copy was written; a cancel or an error leaves the user on this
    // page.
    if ((tip || r.clicked) && export_workbook_copy(app, type)) out.close = true;
  };
  option(icons::IconKind::Document, "Create PDF", "Save the sheet as a PDF document that keeps its page layout.", "pdf", "export.pdf");
  page.space(14);
  backstage_section_heading(page, "Change File Type");
  option(icons::IconKind::TableGrid, "CSV (Comma delimited)", "Save the active sheet as comma-separated text.", "csv", "export.csv");
  option(icons::IconKind::Link, "Web Page (.html)", "Save the workbook as a web page.", "html", "export.html");
}

}  // namespace quorvel::ui::backstage
