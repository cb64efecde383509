// The dialogs of cells and sheets: inserting and deleting cells, moving, renaming and unhiding sheets.

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_rows.hpp"

#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

using Choices = std::vector<std::pair<std::string, std::string>>;

// Built on first use and kept for the life of the program, so the returned reference stays valid.
const Choices& insert_choices() {
  static const Choices c = {{"right", "Shift cells right"}, {"down", "Shift cells down"}, {"row", "Entire row"}, {"column", "Entire column"}};
  return c;
}

// The preset must be the first half of one of the choice pairs; "down" selects "Shift cells down".
std::optional<DialogState> build_insert_cells(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("insertCells", "Insert", "home.insertCells", {FormField::choice("shift", "Insert", insert_choices())},
                               Json{{"shift", "down"}});
}

// Offers only the two shifts, so it has its own list instead of the shared one with entire rows
// and columns.
std::optional<DialogState> build_insert_paste(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("insertPaste", "Insert Paste", "home.insertCopiedCells",
                               {FormField::choice("shift", "Insert", {{"right", "Shift cells right"}, {"down", "Shift cells down"}})},
                               Json{{"shift", "down"}});
}

std::optional<DialogState> build_delete_cells(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state(
      "deleteCells", "Delete", "home.deleteCells",
      {FormField::choice("shift", "Delete", {{"left", "Shift cells left"}, {"up", "Shift cells up"}, {"row", "Entire row"}, {"column", "Entire column"}})},
      Json{{"shift", "up"}});
}

// Null when no workbook is active or it has no model, so callers test the result. The pointer is
// borrowed; the open workbook keeps ownership.
const model::Workbook* active_model(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  return book ? book->model.get() : nullptr;
}

// The name stays null without a workbook or when the active index is out of range. The bounds test
// also covers a workbook with no sheets, where 0 < 0 fails.
std::optional<DialogState> build_rename_sheet(UiApp& app, const Json&, const DialogPreamble&) {
  Json name = nullptr;
  if (const model::Workbook* wb = active_model(app); wb && wb->active_sheet < wb->sheets.size())
    name = wb->sheets[wb->active_sheet]->name;
  return new_form_dialog_state("renameSheet", "Rename Sheet", "sheet.rename", {FormField::text("name", "Name:")}, Json{{"name", name}});
}

// Puts the separator before every name but the first: "A" and "B" give "A, B", and an empty list
// gives empty text.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i > 0 ? ", " : "") + names[i];
  return out;
}

// The hidden names come from the caller's "sheets" argument, not from the workbook. Anything but
// an array counts as none, and entries that aren't strings are skipped: "S2", 5, "S3" gives the
// note "Hidden: S2, S3" and presets "S2". With no names the field starts empty.
std::optional<DialogState> build_unhide_sheet(UiApp&, const Json& args, const DialogPreamble&) {
  std::vector<std::string> hidden;
  if (const Json sheets = dialog_arg(args, "sheets"); sheets.is_array())
    for (const Json& s : sheets)
      if (s.is_string()) hidden.push_back(s.get<std::string>());
  return new_form_dialog_state("unhideSheet", "Unhide", "sheet.unhide",
                               {FormField::text("sheet", "Unhide sheet:"), FormField::note("Hidden: " + joined(hidden))},
                               Json{{"sheet", hidden.empty() ? std::string() : hidden.front()}});
}

// Lists the sheets in workbook order so the user can count out a position: with A, B and C, 1
// means before B. Without an active workbook the list is empty, but the dialog still opens.
std::optional<DialogState> build_move_sheet(UiApp& app, const Json& args, const DialogPreamble&) {
  std::vector<std::string> names;
  if (const model::Workbook* wb = active_model(app))
    for (const model::SharedSheet& s : wb->sheets) names.push_back(s->name);
  Json values{{"to", 0}, {"copy", false}};
  // The sheet to move has no field on the form; it rides along in the values when the caller named
  // one and is otherwise left out, not sent as null.
  if (args.is_object() && args.contains("sheet")) values["sheet"] = args["sheet"];
  return new_form_dialog_state("moveSheet", "Move or Copy", "sheet.move",
                               {FormField::number("to", "Before sheet (position, 0 = first):"), FormField::check("copy", "Create a copy"),
                                FormField::note("Sheets: " + joined(names))},
                               std::move(values));
}

}  // namespace

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> sheet_dialogs() {
  // Each row's OK command repeats the one its builder stores in the dialog state. The open and
  // draw columns are null, so these dialogs rely on their builders alone.
  return {
      {"insertCells", "Insert", nullptr, build_insert_cells, nullptr, "home.insertCells"},
      {"insertPaste", "Insert Paste", nullptr, build_insert_paste, nullptr, "home.insertCopiedCells"},
      {"deleteCells", "Delete", nullptr, build_delete_cells, nullptr, "home.deleteCells"},
      {"moveSheet", "Move or Copy", nullptr, build_move_sheet, nullptr, "sheet.move"},
      {"renameSheet", "Rename Sheet", nullptr, build_rename_sheet, nullptr, "sheet.rename"},
      {"unhideSheet", "Unhide", nullptr, build_unhide_sheet, nullptr, "sheet.unhide"},
  };
}

}  // namespace quorvel::ui
