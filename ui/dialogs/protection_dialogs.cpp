// The protection dialogs: protecting and unprotecting the active sheet and the workbook's
// structure, and the ranges that stay editable on a protected sheet. All are forms; OK sends the
// values (the edit ranges' blank texts dropped: their row's parameter step).

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/dialog_form.hpp"

#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

// No starting values are passed, so the form presets neither a password nor a permission.
std::optional<DialogState> build_protect_sheet(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("protectSheet", "Protect Sheet", "review.protectSheet",
                               {FormField::password("password", "Password (optional):"),
                                FormField::note("Allow all users of this sheet to:"),
                                FormField::check("formatCells", "Format cells"), FormField::check("formatColumns", "Format columns"),
                                FormField::check("formatRows", "Format rows"), FormField::check("insertRows", "Insert rows"),
                                FormField::check("deleteRows", "Delete rows"), FormField::check("sort", "Sort"),
                                FormField::check("autofilter", "Use AutoFilter")},
                               Json::object());
}

std::optional<DialogState> build_unprotect_sheet(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("unprotectSheet", "Unprotect Sheet", "review.unprotectSheet",
                               {FormField::password("password", "Password:")}, Json::object());
}

// Shares its command with the unprotect dialog. The "on" value has no field on the form and tells
// the two apart: true here, false there.
std::optional<DialogState> build_protect_workbook(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state(
      "protectWorkbook", "Protect Structure and Windows", "review.protectWorkbook",
      {FormField::password("password", "Password (optional):"),
       FormField::note("Protect workbook for: Structure (sheets can't be added, moved, renamed, hidden or deleted).")},
      Json{{"on", true}});
}

std::optional<DialogState> build_unprotect_workbook(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("unprotectWorkbook", "Unprotect Workbook", "review.protectWorkbook",
                               {FormField::password("password", "Password:")}, Json{{"on", false}});
}

// A missing or wrongly typed member becomes empty text, so one malformed entry doesn't stop the
// list.
std::string edit_range_text(const Json& member) { return member.is_string() ? member.get<std::string>() : std::string(); }

}  // namespace

// Gives one line per range. An entry titled "A" with range "B2:C3" and password true reads "A:
// B2:C3 (password)"; with unlocked also true it ends "(password, unlocked)".
std::string edit_range_lines(const Json& ranges) {
  // Null is not an array either, so a failed listing command ends here too.
  if (!ranges.is_array() || ranges.empty()) return "No ranges yet.";
  std::string out;
  for (const Json& r : ranges) {
    // Each entry adds at least ": ", so the text is empty only before the first one, and the
    // newline goes between entries, not in front.
    if (!out.empty()) out += '\n';
    // Stands in for absent members. The const operator[] must not be given a missing key, hence
    // the contains() test before each lookup; the references bind to this null or to the entry
    // itself, without copying.
    const Json none;
    const Json& title = r.is_object() && r.contains("title") ? r["title"] : none;
    const Json& range = r.is_object() && r.contains("range") ? r["range"] : none;
    out += edit_range_text(title) + ": " + edit_range_text(range);
    const Json& password = r.is_object() && r.contains("password") ? r["password"] : none;
    const Json& unlocked = r.is_object() && r.contains("unlocked") ? r["unlocked"] : none;
    // Only a JSON boolean true counts; a string or a number here compares unequal. An unlocked
    // flag without a password shows nothing.
    if (password == true) out += unlocked == true ? " (password, unlocked)" : " (password)";
  }
  return out;
}

namespace {

// Runs the command once with empty arguments to get the current ranges for the note, then again
// from OK with the form's values. The range field starts with the current selection and the action
// with "add".
std::optional<DialogState> build_allow_edit_ranges(UiApp& app, const Json&, const DialogPreamble& p) {
  Outcome listed = run_engine_command(app, "review.allowEditRanges", Json::object());
  const std::string lines = edit_range_lines(listed ? listed.value() : Json());
  return new_form_dialog_state(
      "allowEditRanges", "Allow Edit Ranges", "review.allowEditRanges",
      {FormField::note("Ranges that stay editable when the sheet is protected:\n" + lines),
       FormField::choice("action", "Action", {{"add", "New"}, {"modify", "Modify"}, {"delete", "Delete"}, {"unlock", "Unlock with password"}}),
       FormField::text("title", "Title:"), FormField::text("range", "Refers to cells:"),
       FormField::password("password", "Range password:"), FormField::text("newTitle", "New title (Modify):"),
       FormField::check("removePassword", "Remove the password (Modify)")},
      Json{{"action", "add"}, {"range", p.selection}});
}

}  // namespace

// Chooses by the active workbook's state: protected without a password is lifted at once,
// protected with one asks for it, and everything else, including no open workbook, opens the
// protect dialog.
void toggle_workbook_protection(UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (book && book->model && book->model->protected_structure) {
    if (!book->model->structure_password) invoke_command(app, "review.protectWorkbook", Json{{"on", false}});
    else open_dialog(app, "unprotectWorkbook", Json::object());
    return;
  }
  open_dialog(app, "protectWorkbook", Json::object());
}

namespace {

// A blank field sends nothing; Remove password sends the empty password that lifts it.
void allow_edit_ranges_params(Json& params) {
  // Blanks go first, because the empty password set below is meant to be sent and would otherwise
  // be dropped with them. With action "modify", title "A", a blank password and the box ticked,
  // what remains is action, title and password "".
  drop_blank_texts(params);
  if (const auto it = params.find("removePassword"); it != params.end()) {
    // Read the flag before erasing, which invalidates the iterator. The key is removed even when
    // false, and a ticked box overrides a password typed in the same form.
    const bool remove = *it == true;
    params.erase(it);
    if (remove) params["password"] = "";
  }
}

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> protection_dialogs() {
  // The OK command in each row is the same one its builder puts in the dialog state. Only the edit
  // ranges have a step that reshapes the values before they are sent.
  return {
      {"protectSheet", "Protect Sheet", nullptr, build_protect_sheet, nullptr, "review.protectSheet"},
      {"unprotectSheet", "Unprotect Sheet", nullptr, build_unprotect_sheet, nullptr, "review.unprotectSheet"},
      {"protectWorkbook", "Protect Structure and Windows", nullptr, build_protect_workbook, nullptr, "review.protectWorkbook"},
      {"unprotectWorkbook", "Unprotect Workbook", nullptr, build_unprotect_workbook, nullptr, "review.protectWorkbook"},
      {"allowEditRanges", "Allow Edit Ranges", nullptr, build_allow_edit_ranges, nullptr, "review.allowEditRanges",
       {.params = allow_edit_ranges_params}},
  };
}

}  // namespace quorvel::ui
