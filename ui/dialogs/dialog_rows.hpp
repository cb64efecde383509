#pragma once
// The dialogs, one row each, kept by family in this folder (one file a family): the name a request
// opens it by, the English title a user knows it by, how it opens, what builds its state, what draws
// its body, the command its OK sends and the host's steps around it (`DialogSteps`: its width and
// pages, how its values become the command's parameters, what follows OK). The host asks the row for
// all of these and never decides by a dialog's name. A request opens a dialog in one of three ways:
//   - its `open` step acts elsewhere and opens no dialog (a system file picker, the File view, a task
//     pane, a command);
//   - its `build` arm makes the `DialogState` (fields, initial values, lists); without one the state
//     holds the name, the title, the row's command and a copy of the arguments as its values;
//   - the state goes into the dialog slot, where the window draws it each frame: the row's `draw`
//     body, else the generic form of its fields with OK and Cancel, else (a dialog whose body the
//     build does not have yet) the title and Cancel only.
// A name no row holds opens nothing, and clears the slot.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog_state.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {

class UiApp;

// What every arm may start from, worked out before the name is looked at: the A1 text of the active
// window's selection (or of its active cell) and the active cell's text ("C7"); both empty without a
// workbook window.
struct DialogPreamble {
  std::string selection;
  std::string active_cell;
};

// One frame of a dialog's body, as the window hands it over.
struct DialogBody {
  UiApp& app;
  DialogState& state;
  widgets::Area& area;
  float width;
  bool& ok;    // set when the user confirms
  bool& keep;  // cleared when the dialog closes itself (Cancel, a button that acts and closes)
  // Set by a field that takes Enter as a new line while it has the focus (the 4-line text box).
  bool enter_is_newline = false;
};

// What the host does for a dialog around its body, each with the default most dialogs take; a row
// writes only what differs, by name: `{.width = 520, .after_ok = show_results}`.
struct DialogSteps {
  using Keys = void (*)(platform::Context&, DialogState&);
  using Params = void (*)(Json& params);
  using Refused = bool (*)(DialogState&, const std::string& error);
  using AfterOk = void (*)(UiApp&, const DialogState&, const Json& result);
  using OnEdit = void (*)(DialogState&, std::string_view key, const Json& value);

  float width = 380;  // the window's width
  std::optional<float> height{};  // a fixed body height; none: as tall as the body
  // The pages `tab` names, in the order Ctrl+Tab walks them (Ctrl+Shift+Tab back); none: no pages.
  std::span<const std::string_view> pages{};
  Keys keys = nullptr;  // letters the dialog takes from the frame's input before its body is drawn
  // What an edit of one value also changes, before the value is stored (`set_dialog_field`).
  OnEdit on_edit = nullptr;
  // OK's parameters from (a copy of) the values, where the command's differ from the form's.
  Params params = nullptr;
  // A refusal of OK's command: the dialog's own rule first; true when that answered the user (no
  // message box then).
  Refused refused = nullptr;
  AfterOk after_ok = nullptr;  // what a successful OK hands on (a result dialog, the recent files)
  // Whether the dialog waits behind one it opens (false: the one opened takes its place).
  bool stays_behind = true;
};

struct DialogRow {
  using Open = void (*)(UiApp&, std::string_view name, const Json& args);
  using Build = std::optional<DialogState> (*)(UiApp&, const Json& args, const DialogPreamble&);
  using Draw = void (*)(DialogBody&);

  std::string_view name;
  std::string_view title;  // English; translated when shown
  Open open = nullptr;
  Build build = nullptr;
  Draw draw = nullptr;
  std::optional<std::string_view> command;  // the command OK sends with the dialog's values
  DialogSteps steps = {};
};

// The family tables, in the order they are joined.
std::vector<DialogRow> file_dialogs();
std::vector<DialogRow> edit_dialogs();
std::vector<DialogRow> format_dialogs();
std::vector<DialogRow> sheet_dialogs();
std::vector<DialogRow> insert_dialogs();
std::vector<DialogRow> chart_dialogs();
std::vector<DialogRow> data_dialogs();
std::vector<DialogRow> review_dialogs();
std::vector<DialogRow> app_dialogs();
std::vector<DialogRow> pane_dialogs();
std::vector<DialogRow> protection_dialogs();
std::vector<DialogRow> name_dialogs();
std::vector<DialogRow> spelling_dialogs();
std::vector<DialogRow> automation_dialogs();

// Every dialog row, the families joined in order, built on the first call.
std::span<const DialogRow> dialog_rows();
// The row of a name, compared byte for byte; none for any other name.
const DialogRow* find_dialog(std::string_view name);

// The state of a dialog opened without an arm of its own: name, title, the row's command and a copy
// of the arguments (when an object) as its values.
DialogState plain_dialog_state(const DialogRow& row, const Json& args);

}  // namespace quorvel::ui
