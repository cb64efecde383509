/*
 * Turns a request for a file path into one zenity run and reads the path it prints back. The pick
 * functions choose the filters and, for a save, a start path; run_dialog has them made into
 * arguments, waits for the child and reduces its output to a path or nothing. Callers can't tell a
 * cancelled dialog from a failed one, since both give an empty optional. Names, folders and
 * arguments are worked out without starting a process.
 */
#include "apps/quorvel/file_dialogs.hpp"

#include <atomic>
#include <cstdlib>

#include "core/log.hpp"
#include "core/text.hpp"
#include "plenk-libs/ui/child_process.hpp"
#include "core/text.hpp"

namespace quorvel::app {

namespace {

bool valid_utf8(std::string_view text) { return core::is_valid_utf8(text); }

std::optional<std::string> run_dialog(DialogKind kind, const std::vector<DialogFilter>& filters,
                                      std::string_view default_name) {
  plenk::ChildRun run;
  run.argv.push_back(detail::zenity_program());
  for (std::string& a : zenity_arguments(kind, filters, default_name)) run.argv.push_back(std::move(a));
  run.capture_stderr = false;  // GTK's own warnings are of no use to the user
  const plenk::ChildResult result = plenk::run_child(run);
  if (!result.started) {
    // One flag serves the open, save and picture dialogs, and exchange lets a single caller log
    // even when two fail at the same moment.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
      QUORVEL_LOG_WARN("quorvel", "file dialogs are not available: " + detail::zenity_program() + ": " + result.failure);
    }
    return std::nullopt;
  }
  if (result.exit_status != 0) return std::nullopt;  // cancelled or closed
  std::string path = result.out;
  // Just one line feed goes, so a file name that itself ends in one keeps it: "/tmp/a\n\n" gives
  // "/tmp/a\n".
  if (path.ends_with('\n')) path.pop_back();
  if (path.empty() || !valid_utf8(path)) return std::nullopt;
  return path;
}

}  // namespace

namespace detail {
// The reference can be assigned to; run_dialog reads it anew for each dialog, so a change counts
// from the next one.
std::string& zenity_program() {
  static std::string program = "/usr/bin/zenity";
  return program;
}
}  // namespace detail

const std::vector<DialogFilter>& open_dialog_filters() {
  // tsv, txt and json stand in the first row alone: without them there, no filter would show such
  // files.
  static const std::vector<DialogFilter> filters = {
      {"Spreadsheets", {"xlsx", "xlsm", "xls", "xlsb", "ods", "csv", "tsv", "txt", "json"}},
      {"Excel Workbook", {"xlsx", "xlsm"}},
      {"Excel 97-2003 Workbook (import)", {"xls"}},
      {"Excel Binary Workbook (data import)", {"xlsb"}},
      {"OpenDocument Spreadsheet (data import)", {"ods"}},
      {"CSV", {"csv"}},
  };
  return filters;
}

const std::vector<DialogFilter>& picture_dialog_filters() {
  static const std::vector<DialogFilter> filters = {{"Pictures (PNG, JPEG)", {"png", "jpg", "jpeg"}}};
  return filters;
}

// A "/" is added where the folder lacks one: "/home/u" gives "/home/u/Book1.xlsx", and "/data/"
// gives "/data/Book1.xlsx".
std::string SaveChoice::start_path() const {
  if (folder.empty()) return default_name;
  return folder.back() == '/' ? folder + default_name : folder + "/" + default_name;
}

// For "/data/Q1.Report.CSV" the component is cut at its last dot into the stem "Q1.Report" and the
// extension "csv", and the folder is "/data/".
SaveChoice save_dialog_choice(std::string_view suggested, std::string_view home) {
  // The last path component; none when the name ends in a separator or is empty.
  const std::size_t slash = suggested.find_last_of('/');
  std::string_view component = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string stem = "Book1";
  std::string extension;
  if (!component.empty() && valid_utf8(component)) {
    // Without this case the cut at the last dot would leave the stem "." and an empty extension.
    if (component == "..") {
      stem = "..";
    } else {
      const std::size_t dot = component.rfind('.');
      // A leading dot begins a name, not an extension: ".profile" becomes ".profile.xlsx".
      if (dot == std::string_view::npos || dot == 0) {
        stem = std::string(component);
      } else {
        stem = std::string(component.substr(0, dot));
        extension = core::ascii_lower(component.substr(dot + 1));
      }
    }
  }
  if (extension != "csv" && extension != "pdf" && extension != "xlsx" && extension != "html") extension = "xlsx";

  static const std::vector<DialogFilter> table = {
      {"Excel Workbook (.xlsx)", {"xlsx"}},
      {"CSV UTF-8 (.csv)", {"csv"}},
      {"Web Page (.html)", {"html"}},
      {"PDF (.pdf)", {"pdf"}},
  };
  SaveChoice choice;
  choice.default_name = stem + "." + extension;
  // The slash test comes first because it also rules out an empty name, on which front() is
  // undefined.
  if (slash != std::string_view::npos && suggested.front() == '/' && valid_utf8(suggested))
    choice.folder = std::string(suggested.substr(0, slash + 1));
  else if (!home.empty() && home.front() == '/' && valid_utf8(home))
    choice.folder = std::string(home);
  // Two passes keep the table's order behind the preferred row: csv gives csv, xlsx, html, pdf.
  for (const DialogFilter& f : table) {
    if (f.extensions[0] == extension) choice.filters.push_back(f);
  }
  for (const DialogFilter& f : table) {
    if (f.extensions[0] != extension) choice.filters.push_back(f);
  }
  return choice;
}

std::vector<std::string> zenity_arguments(DialogKind kind, const std::vector<DialogFilter>& filters,
                                          std::string_view default_name) {
  // zenity titles its window "zenity" unless told: the title names what the chooser does.
  std::vector<std::string> args = {"--file-selection", kind == DialogKind::Save ? "--title=Save As" : "--title=Open"};
  if (kind == DialogKind::Save) {
    args.emplace_back("--save");
    args.push_back("--filename=" + std::string(default_name));
  }
  for (const DialogFilter& f : filters) {
    std::string filter = "--file-filter=" + f.name + " |";
    // Patterns are matched with case on Linux: a file saved as REPORT.XLSX is offered too.
    for (const std::string& e : f.extensions) filter += " *." + e + " *." + core::ascii_upper(e);
    args.push_back(std::move(filter));
  }
  return args;
}

std::optional<std::string> pick_open_path() { return run_dialog(DialogKind::Open, open_dialog_filters(), {}); }

std::optional<std::string> pick_save_path(std::string_view suggested_name) {
  const char* home = std::getenv("HOME");
  // HOME may be unset, and a string_view must not be built from a null pointer.
  const SaveChoice choice = save_dialog_choice(suggested_name, home ? std::string_view(home) : std::string_view());
  return run_dialog(DialogKind::Save, choice.filters, choice.start_path());
}

std::optional<std::string> pick_picture_path() {
  return run_dialog(DialogKind::Open, picture_dialog_filters(), {});
}

}  // namespace quorvel::app
