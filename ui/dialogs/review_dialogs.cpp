// The dialogs of review: comments, notes and the accessibility check.

#include "ui/dialogs/dialog_rows.hpp"

#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

using engine::Json;

// The comments pane, through the command that shows it.
void show_comments(UiApp& app, std::string_view, const Json&) {
  app.task_pane.clear();
  invoke_command(app, "review.showComments", Json{{"on", true}});
}

}  // namespace

// Rows: name, title, open, draw, OK command.
std::vector<DialogRow> review_dialogs() {
  return {
      {"comment", "New Comment", nullptr, nullptr, {}},
      {"note", "New Note", nullptr, nullptr, {}},
      {"comments", "Show Comments", show_comments, nullptr, {}},
      {"accessibility", "Accessibility", nullptr, nullptr, {}},
  };
}

}  // namespace quorvel::ui
