// The dialogs of review: the comments pane and the accessibility check.

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/inspection_dialogs.hpp"

#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

// The comments pane, through the command that shows it.
void show_comments(UiApp& app, std::string_view, const Json&) {
  app.task_pane.clear();
  invoke_command(app, "review.showComments", Json{{"on", true}});
}

}  // namespace

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> review_dialogs() {
  return {
      {"comments", "Show Comments", show_comments, nullptr, nullptr, {}},
      {"accessibility", "Accessibility", nullptr, build_accessibility, report_view, {}},
  };
}

}  // namespace quorvel::ui
