#pragma once
// The dialog host: opening a dialog by name, and the modal window that draws the open dialog each
// frame and turns its OK into a command.
//
// One frame (`show_dialog`): the state is taken out of the slot; the window (its row's width,
// centred 40 points above the middle, fixed size, the translated title and a close button) draws
// the body; Escape or the close button closes it; OK with a command sends the values (keys in byte
// order, through the row's parameter step) through `execute_command`: a failure keeps the dialog
// with its values and shows a box titled with the dialog's English title. At the end the state goes
// back, or its parent comes back, or it waits behind a dialog opened in the frame (unless its row
// gives its place away). Everything that differs by dialog is a step of its row (`DialogSteps`).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

namespace platform {
class Context;
}

// The state a name opens (none: no dialog, which also clears the slot); an arm may act instead.
std::optional<DialogState> build_dialog_state(UiApp& app, std::string_view name, const Json& args);
// The preamble of the active workbook window.
DialogPreamble dialog_preamble(const UiApp& app);

// The window's width for a dialog name: its row's (380 for a name no row holds).
float dialog_width(std::string_view name);
// The parameters OK sends: the values, through the row's parameter step when it has one.
Json dialog_ok_params(const DialogState& state);
// Runs the state's command with its OK parameters: on failure the row's own rule (the password
// emptied, the overwrite question) and, unless that answered, the message box titled with its
// title; the command's result.
core::Result<Json, std::string> run_dialog_command(UiApp& app, DialogState& state);
// A refusal of a form's command in the form's words: the reason as the window shows it, with every
// parameter the form has a field for named by that field's label (its colon dropped); "missing
// `range`" alone reads ""Table range" is required.".
std::string form_refusal_text(std::span<const FormField> fields, std::string_view error);
// After a successful OK: what the row hands on (the recent file, the solver's results).
void after_dialog_command(UiApp& app, const DialogState& state, const Json& result);

// Paste Special's letters (F, V, T, C: what to paste; E: transpose), taken from the frame's input
// before the window is drawn while no control has the keyboard (its row's `keys` step).
void paste_special_accelerators(platform::Context& ctx, DialogState& state);

// The frame's dialog step, after the rest of the screen.
void show_dialog(UiApp& app, platform::Context& ctx);

}  // namespace quorvel::ui
