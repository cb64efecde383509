// The Spelling dialog: the check runs once when it opens; the dialog then walks its issues one at a
// time (the cell, the word, the suggestions) and Ignore Once, Add to Dictionary, Change and Change
// All each move to the next. A suggestion picked belongs to its issue only, and the later issues of
// a word Change All replaced are passed over.

#include "ui/dialogs/dialog_rows.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_form.hpp"
#include "ui/error_display.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using widgets::Area;

std::string_view spelling_text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

const Json& spelling_issues(const DialogState& state) {
  static const Json none = Json::array();
  if (!state.list || !state.list->is_object()) return none;
  const auto it = state.list->find("issues");
  return it != state.list->end() && it->is_array() ? *it : none;
}

bool word_changed_everywhere(const DialogState& state, std::string_view word) {
  if (!state.list || !state.list->is_object()) return false;
  const auto it = state.list->find("changedAll");
  if (it == state.list->end() || !it->is_array()) return false;
  return std::any_of(it->begin(), it->end(), [&](const Json& w) { return w.is_string() && w.get_ref<const std::string&>() == word; });
}

// Moves to the next issue that still stands: the suggestion picked goes with the issue it was for.
void next_spelling_issue(DialogState& state) {
  const Json& issues = spelling_issues(state);
  ++state.selected;
  while (state.selected < issues.size() && word_changed_everywhere(state, spelling_text(issues[state.selected], "word"))) ++state.selected;
  state.values.erase("pick");
}

std::optional<DialogState> build_spelling(UiApp& app, const Json&, const DialogPreamble&) {
  DialogState s = new_dialog_state("spelling", "Spelling", Json::object());
  declare_dialog_values(s, {{"pick", DialogValues::FieldKind::Text}});
  Outcome checked = run_engine_command(app, "review.spelling", Json::object());
  s.list = checked ? std::move(checked.value()) : Json{{"error", checked.error()}};
  return s;
}

// The issue whose cell the grid was last pointed at, kept with the window.
struct SpellingShown {
  std::size_t issue = SIZE_MAX;
};

void spelling_buttons(DialogBody& body, std::string_view word, std::string_view pick, std::string_view cell) {
  UiApp& app = body.app;
  DialogState& state = body.state;
  bool moved = false;
  widgets::control_row(body.area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (widgets::push_button(row, row.id().with("ignore"), widgets::tr(row.ctx(), "Ignore Once")).clicked) {
      next_spelling_issue(state);
      moved = true;
      return;
    }
    if (widgets::push_button(row, row.id().with("add"), widgets::tr(row.ctx(), "Add to Dictionary")).clicked) {
      (void)run_engine_command(app, "review.addToDictionary", Json{{"word", word}});
      next_spelling_issue(state);
      moved = true;
    }
  });
  if (pick.empty() || moved) return;
  // The changes on a row of their own: the four buttons are wider than the window.
  body.area.space(6);
  widgets::control_row(body.area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (widgets::push_button(row, row.id().with("change"), widgets::tr(row.ctx(), "Change")).clicked) {
      invoke_command(app, "review.changeSpelling", Json{{"cell", cell}, {"word", word}, {"to", pick}});
      next_spelling_issue(state);
      return;
    }
    if (widgets::push_button(row, row.id().with("changeAll"), widgets::tr(row.ctx(), "Change All")).clicked) {
      const std::string changed(word);
      invoke_command(app, "review.changeSpelling", Json{{"word", changed}, {"to", pick}, {"all", true}});
      if (state.list && state.list->is_object()) (*state.list)["changedAll"].push_back(changed);
      next_spelling_issue(state);
    }
  });
}

void draw_spelling(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  DialogState& state = body.state;
  if (state.list && state.list->is_object())
    if (const auto it = state.list->find("error"); it != state.list->end() && it->is_string()) {
      widgets::wrapped_label(area, error_display_text(it->get_ref<const std::string&>()));
      return;
    }
  const Json& issues = spelling_issues(state);
  if (state.selected >= issues.size()) {
    widgets::form_label(area, widgets::tr(area.ctx(), "The spelling check is complete for the entire sheet."));
    area.space(8);
    // OK is the default button: Enter takes it as it does any dialog's OK.
    const bool enter = !body.app.message_box && ctx.input().consume_key(platform::Key::Enter);
    if (widgets::push_button(area, area.id().with("done"), widgets::tr(area.ctx(), "OK"), widgets::ButtonLook::Accent).clicked || enter)
      body.keep = false;
    return;
  }
  // The texts of the frame's start: a button below acts on them even as it moves the dialog on.
  const Json& issue = issues[state.selected];
  const std::string_view cell = spelling_text(issue, "cell"), word = spelling_text(issue, "word");
  const std::string_view pick = state.values.text("pick");

  SpellingShown& shown = ctx.memory().get_or<SpellingShown>(area.id().with("shown"), {});
  if (shown.issue != state.selected) {
    shown.issue = state.selected;
    (void)run_engine_command(body.app, "selection.set", Json{{"cell", cell}});
  }

  // One buffer for the heading: a steady frame allocates nothing.
  std::string& heading = ctx.memory().get_or<std::string>(area.id().with("heading"), {});
  heading.assign("Not in Dictionary (");
  heading += cell;
  heading += "):";
  widgets::form_label(area, heading);
  {
    const platform::FamilyId bold = widgets::ui_family(ctx, true);
    const platform::Rect r = area.allocate(widgets::text_size(ctx, word, bold, widgets::LABEL_PX));
    area.painter().text(r.min, platform::Anchor::LeftTop, word, bold, widgets::LABEL_PX, platform::Color::rgb(196, 43, 28));
    ctx.accessible(area.id().with("word"), "label", word, false, r);
  }
  widgets::form_label(area, widgets::tr(area.ctx(), "Suggestions:"));
  bool any = false;
  std::optional<std::string> chosen;
  if (const auto it = issue.find("suggestions"); it != issue.end() && it->is_array()) {
    std::size_t i = 0;
    for (const Json& s : *it) {
      if (!s.is_string()) continue;
      any = true;
      const std::string& text = s.get_ref<const std::string&>();
      if (widgets::selectable(area, area.id().with("suggestion").with(i++), text, text == pick)) chosen = text;
    }
  }
  if (!any) widgets::wrapped_label(area, "(No suggestions)", widgets::LABEL_PX, true);
  area.space(8);
  // The buttons act on the frame's start: the pick of this frame, the issue's word and cell.
  const std::string picked(pick);
  const std::size_t issue_shown = state.selected;
  spelling_buttons(body, word, picked, cell);
  if (chosen && state.selected == issue_shown) (void)state.values.set_text("pick", *chosen);
}

}  // namespace

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> spelling_dialogs() {
  return {
      {"spelling", "Spelling", nullptr, build_spelling, draw_spelling, {}},
  };
}

}  // namespace quorvel::ui
