// The inspection dialogs: a report command run at opening, and its result as indented text.

#include "ui/dialogs/inspection_dialogs.hpp"

#include <nlohmann/json.hpp>

#include "ui/error_display.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

using widgets::Area;
using widgets::Rect;

constexpr float INSPECTION_LINE = 16, INSPECTION_PX = 12;

// Runs the report command with no parameters: its result as the report, or (the report absent)
// the display text of its failure, kept in the state's `query`.
DialogState inspection_state(UiApp& app, std::string_view name, std::string_view title, std::string_view command) {
  DialogState s = new_dialog_state(name, title, Json::object());
  Outcome r = run_engine_command(app, command, Json::object());
  if (r) s.list = std::move(r.value());
  else s.query = error_display_text(r.error());
  return s;
}

// The lines of a report, laid out once for the text they were made from.
struct InspectionLines {
  std::optional<Json> source;  // the report and failure they were made from
  std::string failure;
  std::string text;
  // Views into `text`, so they must be cut again whenever `text` is assigned.
  std::vector<std::string_view> lines;
};

}  // namespace

std::string inspection_report_text(const std::optional<Json>& report, std::string_view failure) {
  // With neither a report nor a failure text the result is "null", so the view still has one line
  // to show.
  if (!report) return failure.empty() ? std::string("null") : std::string(failure);
  // Bytes that are not valid UTF-8 become replacement characters; the default handler would throw
  // here, in the middle of drawing.
  return report->dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<DialogState> build_statistics(UiApp& app, const Json&, const DialogPreamble&) {
  return inspection_state(app, "statistics", "Workbook Statistics", "review.workbookStatistics");
}
std::optional<DialogState> build_accessibility(UiApp& app, const Json&, const DialogPreamble&) {
  return inspection_state(app, "accessibility", "Accessibility", "review.checkAccessibility");
}
std::optional<DialogState> build_error_checking(UiApp& app, const Json&, const DialogPreamble&) {
  return inspection_state(app, "errorChecking", "Error Checking", "formulas.errorChecking");
}
std::optional<DialogState> build_evaluate_formula(UiApp& app, const Json&, const DialogPreamble&) {
  return inspection_state(app, "evaluateFormula", "Evaluate Formula", "formulas.evaluateFormula");
}

void report_view(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  InspectionLines& laid = ctx.memory().get_or<InspectionLines>(area.id().with("report_lines"), {});
  const HeapOptional<Json>& list = body.state.list;
  // Both absent, or both present with equal content. The order of the tests keeps an absent report
  // from being dereferenced.
  const bool same_source = laid.source.has_value() == bool(list) && (!list || *laid.source == *list);
  // Even an empty text gives one line, so no lines means a fresh slot. Without that test, a state
  // with no report and an empty `query` would match the fresh slot and draw nothing.
  if (laid.lines.empty() || !same_source || laid.failure != body.state.query) {
    laid.source = list ? std::optional<Json>(*list) : std::nullopt;
    laid.failure = body.state.query;
    laid.text = inspection_report_text(laid.source, body.state.query);
    laid.lines.clear();
    std::string_view rest = laid.text;
    // The last piece has no newline after it: "{\n}" gives "{" at nl = 1, then "}" at npos, where
    // substr takes all that is left and the loop ends.
    while (true) {
      const std::size_t nl = rest.find('\n');
      laid.lines.push_back(rest.substr(0, nl));
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }
  const platform::FamilyId mono = ctx.text().family("mono").value_or(widgets::ui_family(ctx));
  const platform::Color colour = theme::theme_colors(ctx).text;
  widgets::scroll_rows(area, area.id().with("report"), area.rect().width(), 360, laid.lines.size(), INSPECTION_LINE,
                       [&](Area& list, std::size_t i, Rect row) {
                         list.painter().text({row.min.x + 2, row.center().y}, platform::Anchor::LeftCenter, laid.lines[i],
                                             mono, INSPECTION_PX, colour);
                       });
  // The rows are painted as bare text, so the whole report is also given as a single accessible
  // label.
  ctx.accessible(area.id().with("report_text"), "label", laid.text, false, area.rect());
}

}  // namespace quorvel::ui
