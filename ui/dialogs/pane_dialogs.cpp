// The dialog names that open a task pane instead of a dialog.

#include "ui/dialogs/dialog_rows.hpp"

#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

template <const std::string_view& Pane>
void open_pane(UiApp& app, std::string_view, const Json&) {
  open_task_pane(app, Pane);
}
constexpr std::string_view WATCH = "watch", FORMAT_CHART = "formatChart", SELECTION = "selection";

}  // namespace

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> pane_dialogs() {
  return {
      {"watch", "Watch Window", open_pane<WATCH>, nullptr, nullptr, {}},
      {"formatChart", "Format Chart Area", open_pane<FORMAT_CHART>, nullptr, nullptr, {}},
      {"selectionPane", "Selection", open_pane<SELECTION>, nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
