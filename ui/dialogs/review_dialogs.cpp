// The dialogs of review: comments, notes and the accessibility check.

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

// A threaded comment, or with {"threaded": false} a note: the one arm whose state is named otherwise.
std::optional<DialogState> build_comment(UiApp&, const Json& args, const DialogPreamble&) {
  const bool note = dialog_arg(args, "threaded") == false;
  DialogState s = note ? new_dialog_state("note", "New Note", args) : new_dialog_state("comment", "New Comment", args);
  s.command = note ? "review.newNote" : "review.newComment";
  return s;
}

}  // namespace

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> review_dialogs() {
  return {
      {"comment", "New Comment", nullptr, build_comment, nullptr, "review.newComment"},
      {"comments", "Show Comments", show_comments, nullptr, nullptr, {}},
      {"accessibility", "Accessibility", nullptr, build_accessibility, report_view, {}},
  };
}

}  // namespace quorvel::ui
