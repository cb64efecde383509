#pragma once
// The dialogs, one row each, kept by family in this folder (one file a family): the name a request
// opens it by, the English title a user knows it by, how it opens, what draws it and the command its
// OK button sends. A dialog opens in one of two ways: its `open` step (a system file picker, the
// File view, a task pane), or the dialog slot, which its `draw` step fills once a frame. A row with
// neither is a dialog the build cannot draw yet: asking for it shows the toast "{title} isn't
// available yet".
//
// A dialog's own state (the fields being edited, the tab shown) is a typed record in the widget
// memory under the dialog slot's id (`dialog_memory<T>`), made when the dialog first draws and
// forgotten when it closes; the slot's `DialogState` holds only what requests share (its name, the
// arguments it was opened with, the values an automation client set).

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/json.hpp"
#include "ui/platform/widget_memory.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {

class UiApp;

struct DialogRow {
  // Opens the dialog elsewhere than in the slot (the arguments as the request sent them).
  using Open = void (*)(UiApp&, std::string_view name, const engine::Json& args);
  // Draws the open dialog into the slot's area; false when it closed itself.
  using Draw = bool (*)(UiApp&, widgets::Area&);

  std::string_view name;
  std::string_view title;  // English; translated when shown
  Open open = nullptr;
  Draw draw = nullptr;
  std::optional<std::string_view> ok_command;  // the command OK sends with the dialog's values
};

// The family tables, in the order they are joined.
std::vector<DialogRow> file_dialogs();
std::vector<DialogRow> edit_dialogs();
std::vector<DialogRow> format_dialogs();
std::vector<DialogRow> sheet_dialogs();
std::vector<DialogRow> insert_dialogs();
std::vector<DialogRow> data_dialogs();
std::vector<DialogRow> review_dialogs();
std::vector<DialogRow> app_dialogs();
std::vector<DialogRow> pane_dialogs();

// Every dialog row, the families joined in order, built on the first call.
std::span<const DialogRow> dialog_rows();
const DialogRow* find_dialog(std::string_view name);

// The open dialog's typed state in the widget memory, made from `init` on the first call.
template <typename T>
T& dialog_memory(widgets::Area& area, T init = T{}) {
  return area.ctx().memory().get_or<T>(area.id().with("state"), std::move(init));
}

}  // namespace quorvel::ui
