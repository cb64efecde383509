// The Review tab: proofing, comments and notes, protection. Show Comments is drawn checked while
// the Comments pane is open; the sheet button reads Protect or Unprotect by the active sheet.

#include <nlohmann/json.hpp>

#include "model/workbook.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Response;
using widgets::Area;

// Command ids behind the Notes drop-down's single badge. badge_for_group gets the whole list, so
// the badge follows whichever key tips lead to these four.
constexpr std::string_view REVIEW_NOTES_TARGETS[] = {"review.newNote", "review.showNote", "review.showAllNotes",
                                                     "review.convertToComments"};

// False when there is no workbook, no model or no valid active sheet, so the button then reads
// Protect. The index test runs before the lookup: with an empty sheet list, 0 >= 0 already
// returns.
bool active_sheet_protected(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return false;
  // A protection record counts by being there at all; what it allows or forbids is not looked at.
  return book->model->sheets[book->model->active_sheet]->protection.has_value();
}

void show_comments_button(UiApp& app, Area& g) {
  // Read once, before the command can change it, so the outline and the value sent below agree: an
  // open pane is outlined and sends on = false.
  const bool open = app.engine.comments_pane_open;
  const Response r = widgets::ribbon_button(g, IconKind::Comment, "Show\nComments", "Comments pane", false);
  badge_for_target(app, g, r.rect, "review.showComments");
  if (open)
    g.painter().rect_stroke(r.rect, platform::Stroke{2, theme::theme_colors(g.ctx()).accent, platform::StrokeAlign::Inside},
                            platform::CornerRadii::same(5));
  if (!r.clicked) return;
  invoke_command(app, "review.showComments", Json{{"on", !open}});
  // The flag is read afresh, since the command may have flipped it: the task pane is cleared only
  // if the comments pane is open now, and closing the comments leaves the task pane alone.
  if (app.engine.comments_pane_open) app.task_pane.clear();
}

}  // namespace

void review_tab_body(UiApp& app, Area& g) {
  target_button(app, g, IconKind::Spelling, "Spelling", "Spelling (F7)", "dialog:spelling");
  target_button(app, g, IconKind::Calculator, "Workbook\nStatistics", "Workbook Statistics", "dialog:statistics");
  target_button(app, g, IconKind::Validation, "Check\nAccessibility", "Check Accessibility", "dialog:accessibility");
  widgets::ribbon_group_separator(g);

  // Not a target_button, because the click passes threaded = true to the dialog; the badge still
  // goes by the dialog's target id.
  const Response comment = widgets::ribbon_button(g, IconKind::Comment, "New\nComment", "New Comment", false);
  badge_for_target(app, g, comment.rect, "dialog:comment");
  if (comment.clicked) open_dialog(app, "comment", Json{{"threaded", true}});
  target_button(app, g, IconKind::DeleteCells, "Delete", "Delete Comment", "review.deleteComment");
  stack_column(g, 84, [&](Area& col) {
    stack_button(app, col, IconKind::ChevronLeft, "Previous", "Previous Comment", "review.previousComment", "review.previousComment");
    stack_button(app, col, IconKind::ChevronRight, "Next", "Next Comment", "review.nextComment", "review.nextComment");
  });
  show_comments_button(app, g);
  const Response notes = widgets::ribbon_button(g, IconKind::Note, "Notes", "Notes", true);
  badge_for_group(app, g, notes.rect, REVIEW_NOTES_TARGETS);
  // The drop-down is the notes menu's own body.
  menu_below(app, g, notes, "notes", {});
  widgets::ribbon_group_separator(g);

  // Label and dialog both follow this one reading, so a button labelled Unprotect opens
  // unprotectSheet. The badge target and the tooltip stay the same in both states.
  const bool locked = active_sheet_protected(app);
  const Response sheet = widgets::ribbon_button(g, IconKind::Lock, locked ? "Unprotect\nSheet" : "Protect\nSheet", "Protect Sheet", false);
  badge_for_target(app, g, sheet.rect, "dialog:protectSheet");
  if (sheet.clicked) open_dialog(app, locked ? "unprotectSheet" : "protectSheet", Json::object());
  const Response book = widgets::ribbon_button(g, IconKind::Book, "Protect\nWorkbook", "Protect Workbook structure", false);
  badge_for_target(app, g, book.rect, "review.protectWorkbook");
  if (book.clicked) toggle_workbook_protection(app);
  const Response ranges = widgets::ribbon_button(g, IconKind::Validation, "Allow Edit\nRanges", "Allow Edit Ranges", false);
  if (ranges.clicked) open_dialog(app, "allowEditRanges", Json::object());
}

}  // namespace quorvel::ui::ribbon
