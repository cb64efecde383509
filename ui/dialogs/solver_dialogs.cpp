// The solver's dialogs: setting up a problem, and the results of a solve.

#include "ui/dialogs/solver_dialogs.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/sheet_reads.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using widgets::Area;
using widgets::Context;
using widgets::Rect;

// A key's text: a text's own, any other value's JSON text ("null" when unset), nothing when absent.
std::string solver_text(const DialogState& state, std::string_view key) {
  // newLhs and newRhs have no starting value in solver_initial_values, so they take this path and
  // read as empty text, where a key that is present but unset reads as "null".
  if (!state.values.contains(key)) return std::string();
  return state.values.kind(key) == DialogValues::Kind::Unset ? std::string("null") : state.values.shown_text(key);
}
// `absent` is returned whenever flag() yields no value, so the caller passes the default its
// control shows: true for nonNegative, false for changed, restore and the report ticks.
bool solver_flag(const DialogState& state, std::string_view key, bool absent) { return state.values.flag(key).value_or(absent); }
// Shrinks a view from both ends and copies once at the end. A text of blanks alone comes back
// empty, which is how Add and Solve recognise a field with nothing in it.
std::string solver_trim(std::string_view s) {
  // The blanks are listed one by one, so the result depends on neither the locale nor the sign of
  // char.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}
// The constraint texts of the frame: each entry's string or JSON text; none unless an array. The
// list lives in `out`, whose strings keep their room from frame to frame.
void solver_constraint_texts(const DialogState& state, std::vector<std::string>& out) {
  const Json* v = state.values.compound("constraints");
  // A missing key and a value of another type both count as zero entries. The resize then empties
  // the list, so rows of an earlier frame don't linger.
  const std::size_t n = v && v->is_array() ? v->size() : 0;
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Json& e = (*v)[i];
    // An entry that isn't a string is shown as JSON, the number 5 as "5". Add and Delete write the
    // whole list back from these texts, so from then on such an entry is stored as a string.
    if (e.is_string()) out[i] = e.get_ref<const std::string&>();
    else out[i] = e.dump();
  }
}
// Replaces the whole stored array with string entries. The list already drawn in this frame is
// untouched; solver_constraint_texts picks up the change at the next draw.
void store_constraints(DialogState& state, const std::vector<std::string>& list) {
  Json array = Json::array();
  for (const std::string& s : list) array.push_back(s);
  (void)state.values.set_compound("constraints", std::move(array));
}
// A text field bound to a key, inside a row drawn left to right.
void solver_field(DialogBody& body, Area& row, std::string_view key, float width) {
  // bound_text_edit draws into the area of the body it is given, so this body differs from the
  // outer one in its area alone. The app, the state and the ok and keep results are passed
  // through.
  DialogBody inner{body.app, body.state, row, body.width, body.ok, body.keep};
  bound_text_edit(inner, key, width);
}

// `value` is what the dialog's state stores and compares, `label` what the user reads after
// translation. Keeping them apart leaves a stored choice valid whatever the language.
struct SolverChoice {
  std::string_view value, label;
};
// A goal's position here is also its index in the radio group, used by both the arrow keys and the
// button ids.
constexpr SolverChoice SOLVER_GOALS[] = {{"max", "Max"}, {"min", "Min"}, {"value", "Value Of:"}};
// The first entry doubles as the face solver_method_row falls back to when the stored method
// matches none of them.
constexpr SolverChoice SOLVER_METHODS[] = {
    {"grg", "GRG Nonlinear"}, {"simplex", "Simplex LP"}, {"evolutionary", "Evolutionary"}};
// These texts are stored, shown untranslated and written into the constraint itself. "int" and
// "bin" stand without a right side, which solver_constraint_editor tests by name.
constexpr std::string_view SOLVER_RELATIONS[] = {"<=", "=", ">=", "int", "bin"};

// A combo box: the face and, while open, one row per entry (the current one ticked); the entry
// chosen in this frame.
std::optional<std::size_t> solver_combo(Area& area, Id id, std::string_view face, std::span<const std::string_view> entries,
                                        std::string_view current, float width) {
  const platform::Response r = widgets::drop_down_face(area, id, face, width);
  // Stays empty in a frame without a click on an entry, so callers write to the state only when
  // something was picked.
  std::optional<std::size_t> chosen;
  widgets::menu_popup(area.ctx(), id.with("list"), r, false, [&](Area& menu) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string_view mark = entries[i] == current ? "\xE2\x9C\x93" : "";
      if (widgets::menu_row(menu, entries[i], std::nullopt, mark, width).clicked) chosen = i;
    }
  });
  return chosen;
}

// A button that takes no press: its outline and its caption in the faint text colour.
void solver_dimmed_button(Area& area, std::string_view caption) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = widgets::ui_family(ctx);
  // The centred caption gets 12 units of room on either side: one that measures 40 makes a box 64
  // wide.
  const Rect rect = area.allocate({widgets::text_size(ctx, caption, family, widgets::LABEL_PX).x + 24, widgets::CONTROL_HEIGHT});
  widgets::Painter p = area.painter();
  p.rect(rect, platform::CornerRadii::same(4), c.window_bg, platform::Stroke{1, c.input_border, platform::StrokeAlign::Inside});
  p.text(rect.center(), platform::Anchor::Center, caption, family, widgets::LABEL_PX, c.text_faint);
}

}  // namespace

// [SECTION] Solver Parameters

Json solver_initial_values(const UiApp& app, const DialogPreamble& preamble) {
  // Written in three layers, the later winning: the defaults, the model saved for the active
  // sheet, then the relation for a new constraint.
  Json values = Json::object();
  values["objective"] = preamble.active_cell;
  values["goal"] = "max";
  values["value"] = "0";
  values["variables"] = "";
  values["constraints"] = Json::array();
  values["nonNegative"] = true;
  values["method"] = "grg";
  if (const engine::OpenWorkbook* book = app.engine.active_book()) {
    const std::optional<Json> saved = engine::saved_solver_parameters(*book->model, book->model->active_sheet);
    // A saved key replaces its default or is added beside them, and a default the saved model
    // lacks stays. The target is turned into JSON text because "value" is edited as a text field:
    // the number 12.5 becomes "12.5".
    if (saved && saved->is_object())
      for (const auto& [key, v] : saved->items()) values[key] = key == "value" ? Json(v.dump()) : v;
  }
  // Set after the saved model is merged, so a saved "newOp" can't change the relation the dialog
  // opens with.
  values["newOp"] = "<=";
  return values;
}

std::optional<DialogState> build_solver(UiApp& app, const Json&, const DialogPreamble& preamble) {
  DialogState s = new_dialog_state("solver", "Solver Parameters", solver_initial_values(app, preamble));
  using K = DialogValues::FieldKind;
  // The keys and kinds have to agree with what the rows read and write. newLhs and newRhs are
  // declared here although they have no starting value.
  declare_dialog_values(s, {{"objective", K::Text}, {"goal", K::Text}, {"value", K::Text}, {"variables", K::Text},
                            {"constraints", K::List}, {"nonNegative", K::Flag}, {"method", K::Text}, {"newOp", K::Text},
                            {"newLhs", K::Text}, {"newRhs", K::Text}});
  // The rows don't run this command themselves: solver_buttons reports a solve by setting body.ok.
  s.command = "data.solver";
  return s;
}

void solver_objective_row(DialogBody& body) {
  widgets::control_row(body.area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
    widgets::form_label(row, widgets::tr(row.ctx(), "Set Objective:"));
    solver_field(body, row, "objective", 200);
  });
}

void solver_goal_row(DialogBody& body) {
  // A copy from before the row is drawn: a goal stored by an arrow key or a click below shows as
  // ticked from the next frame.
  const std::string goal = solver_text(body.state, "goal");
  // A goal of another kind leaves all three buttons unticked.
  const bool goal_is_text = body.state.values.kind("goal") == DialogValues::Kind::Text;
  widgets::control_row(body.area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
    widgets::form_label(row, widgets::tr(row.ctx(), "To:"));
    // One radio group: the arrows move through it and choose.
    const Id group = row.id().with("goal");
    // The step is an index into SOLVER_GOALS. The buttons below take their ids from the same group
    // and the same index, which is what ties the keyboard to them.
    if (const std::optional<std::size_t> to = widgets::arrow_step(row.ctx(), group, std::size(SOLVER_GOALS)))
      (void)body.state.values.set_text("goal", std::string(SOLVER_GOALS[*to].value));
    for (std::size_t i = 0; i < std::size(SOLVER_GOALS); ++i) {
      const SolverChoice& c = SOLVER_GOALS[i];
      if (widgets::radio_button(row, group.with(i), widgets::tr(row.ctx(), c.label), goal_is_text && goal == c.value))
        (void)body.state.values.set_text("goal", std::string(c.value));
    }
    // Drawn under every goal, so the target text stays in view and is kept while Max or Min is
    // chosen.
    solver_field(body, row, "value", 80);
  });
}

// Draws the constraints as selectable rows and records the chosen index in state.selected, which
// Delete in solver_constraint_editor reads.
void solver_constraint_list(DialogBody& body, const std::vector<std::string>& constraints) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  constexpr float row_height = 22, margin = 6;
  const float width = std::max(420.0f, area.available_width());
  // Two rows need 44 and get 64, four get 88, six need 132 and are held to 110. With the margins
  // added and the minimum of 90 applied, the frame is 90, 100 and 122 high.
  const float rows = std::clamp(float(constraints.size()) * row_height, 64.0f, 110.0f);
  // The group frame, at least 420 by 90, round the scrolled rows.
  const Rect box = area.allocate({width, std::max(90.0f, rows + 2 * margin)});
  const theme::ThemeColors c = theme::theme_colors(ctx);
  area.painter().rect(box, platform::CornerRadii::same(4), platform::Color::rgba(0, 0, 0, 0),
                      platform::Stroke{1, c.border, platform::StrokeAlign::Inside});
  // Expanding by a negative margin shrinks the box, which keeps the rows off the frame's outline.
  Area inner = area.child(box.expand(-margin), widgets::Flow::TopDown);
  // The 110 repeats the upper bound of the clamp above, so the two change together.
  widgets::scroll_rows(inner, area.id().with("constraints"), width - 2 * margin, 110, constraints.size(), row_height,
                       [&](Area& list, std::size_t i, Rect row) {
                         Area cell = list.child(row, widgets::Flow::TopDown);
                         // Both the id and the selection go by index, so two constraints with the
                         // same text remain separate rows.
                         if (widgets::selectable(cell, list.id().with(i), constraints[i], body.state.selected == i,
                                                 {row.width(), row.height()}))
                           body.state.selected = i;
                       });
}

void solver_constraint_editor(DialogBody& body, const std::vector<std::string>& constraints) {
  DialogState& state = body.state;
  // Taken once for the frame: a relation picked in the combo changes the row's layout, and what
  // Add writes, from the next frame on.
  const std::string op = solver_text(state, "newOp");
  const bool no_right = op == "int" || op == "bin";
  widgets::control_row(body.area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
    // The sides narrow enough that Add and Delete stay inside the window in every language.
    solver_field(body, row, "newLhs", 88);
    if (const std::optional<std::size_t> i = solver_combo(row, row.id().with("solverOp"), op, SOLVER_RELATIONS, op, 60))
      (void)state.values.set_text("newOp", std::string(SOLVER_RELATIONS[*i]));
    // For "int" and "bin" the field is left out but its text stays in the state, and it shows
    // again when a comparing relation is chosen.
    if (!no_right) solver_field(body, row, "newRhs", 88);
    if (widgets::push_button(row, row.id().with("add"), widgets::tr(row.ctx(), "Add")).clicked) {
      // With an empty left side the press does nothing and the fields keep what was typed.
      const std::string lhs = solver_trim(solver_text(state, "newLhs"));
      if (!lhs.empty()) {
        // The parts are joined with single spaces: B2, "<=" and 10 give "B2 <= 10", while B2 with
        // "int" gives "B2 int".
        const std::string right = no_right ? std::string() : " " + solver_trim(solver_text(state, "newRhs"));
        // Edited as a copy, since `constraints` is the frame's shared list and is refilled from
        // the state at the next draw.
        std::vector<std::string> list = constraints;
        list.push_back(lhs + " " + op + right);
        store_constraints(state, list);
        (void)state.values.set_text("newLhs", "");
        (void)state.values.set_text("newRhs", "");
      }
    }
    // Covers an empty list and a selection past the end, and so keeps the erase below in range.
    // Deleting the last of three rows leaves index 2 with two entries, and the button is dimmed
    // until another row is picked.
    if (state.selected >= constraints.size()) {
      solver_dimmed_button(row, widgets::tr(row.ctx(), "Delete"));
    } else if (widgets::push_button(row, row.id().with("delete"), widgets::tr(row.ctx(), "Delete")).clicked) {
      std::vector<std::string> list = constraints;
      // state.selected isn't moved, so after a delete in the middle the constraint that followed
      // becomes the selected one.
      list.erase(list.begin() + std::ptrdiff_t(state.selected));
      store_constraints(state, list);
    }
  });
}

void solver_method_row(DialogBody& body) {
  const std::string method = solver_text(body.state, "method");
  // A stored method that matches no entry shows the first label on the face, and no row of the
  // menu is ticked.
  std::string_view face = SOLVER_METHODS[0].label;
  for (const SolverChoice& c : SOLVER_METHODS)
    if (method == c.value) face = c.label;
  widgets::control_row(body.area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
    widgets::form_label(row, widgets::tr(row.ctx(), "Select a Solving Method:"));
    const Id id = row.id().with("solverMethod");
    // Unlike solver_combo, which shows and compares the same strings, this list shows translated
    // labels and compares and stores the values behind them.
    const platform::Response r = widgets::drop_down_face(row, id, widgets::tr(row.ctx(), face), 160);
    widgets::menu_popup(row.ctx(), id.with("list"), r, false, [&](Area& menu) {
      for (const SolverChoice& c : SOLVER_METHODS) {
        const std::string_view mark = method == c.value ? "\xE2\x9C\x93" : "";
        if (widgets::menu_row(menu, widgets::tr(menu.ctx(), c.label), std::nullopt, mark, 160).clicked)
          (void)body.state.values.set_text("method", std::string(c.value));
      }
    });
  });
}

void solver_buttons(DialogBody& body) {
  widgets::control_row(body.area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    // Storage handed to tr_padded for the captions. It is declared ahead of both buttons so that
    // it outlives their calls.
    char solve[64], close[64];
    // The button comes first in the condition because the call also draws it; with the objective
    // tested first, the button would vanish while that field is blank. A press with a blank
    // objective does nothing.
    if (widgets::push_button(row, row.id().with("solve"), widgets::tr_padded(row.ctx(), "  Solve  ", solve), widgets::ButtonLook::Accent)
            .clicked &&
        !solver_trim(solver_text(body.state, "objective")).empty())
      body.ok = true;
    if (widgets::push_button(row, row.id().with("close"), widgets::tr_padded(row.ctx(), " Close ", close)).clicked) body.keep = false;
  });
}

void draw_solver(DialogBody& body) {
  Area& area = body.area;
  DialogState& state = body.state;
  // Copied before solver_method_row runs, so the explanation follows a newly picked method one
  // frame later.
  const std::string method = solver_text(state, "method");
  solver_objective_row(body);
  solver_goal_row(body);
  widgets::form_label(area, widgets::tr(area.ctx(), "By Changing Variable Cells:"));
  bound_text_edit(body, "variables", 420);
  widgets::form_label(area, widgets::tr(area.ctx(), "Subject to the Constraints:"));
  // Kept in the context's memory, so the vector and its strings outlive the frame.
  std::vector<std::string>& constraints = area.ctx().memory().get_or<std::vector<std::string>>(area.id().with("constraint_texts"), {});
  // Has to run before the two calls below, which draw from and index into this same list.
  solver_constraint_texts(state, constraints);
  solver_constraint_list(body, constraints);
  solver_constraint_editor(body, constraints);
  // The check box works on this local copy, which is written to the state only when the box
  // reports a change.
  bool non_negative = solver_flag(state, "nonNegative", true);
  if (widgets::check_box(area, area.id().with("nonNegative"), widgets::tr(area.ctx(), "Make Unconstrained Variables Non-Negative"), non_negative))
    (void)state.values.set_flag("nonNegative", non_negative);
  solver_method_row(body);
  // Any other method gets the GRG text, in step with the face solver_method_row falls back to.
  const char* explanation = method == "evolutionary"
                                ? "Evolutionary: a genetic search for models that aren't smooth; every variable cell needs bounds."
                            : method == "simplex" ? "Simplex LP: for linear models; integer and binary constraints by branch and bound."
                                                  : "GRG Nonlinear: a local optimum of a smooth model, from the current values.";
  widgets::wrapped_label(area, explanation, 11.5f, true);
  area.space(8);
  solver_buttons(body);
}

// [SECTION] Solver Results

std::optional<DialogState> build_solver_results(UiApp&, const Json& args, const DialogPreamble&) {
  // Arguments that aren't an object count as empty. Otherwise they become the dialog's values as
  // they are, and the message, the changed flag and the solved values are read from there.
  Json values = args.is_object() ? args : Json::object();
  values.erase("name");  // the request's own key, when opened by `ui.dialog`
  DialogState s = new_dialog_state("solverResults", "Solver Results", std::move(values));
  using K = DialogValues::FieldKind;
  // Only the three switches the user can set are declared; the remaining keys arrive with the
  // arguments.
  declare_dialog_values(s, {{"restore", K::Flag}, {"answerReport", K::Flag}, {"limitsReport", K::Flag}});
  return s;
}

void solver_results_body(DialogBody& body) {
  Area& area = body.area;
  DialogState& state = body.state;
  widgets::wrapped_label(area, state.values.text("message"));
  const bool changed = solver_flag(state, "changed", false);
  const bool restore = solver_flag(state, "restore", false);
  // Without changed cells there is nothing to keep or restore, so the choice isn't offered. Both
  // buttons stand for the one "restore" flag, which is why one of them is always ticked.
  if (changed) {
    area.space(4);
    if (widgets::radio_button(area, area.id().with("keep"), widgets::tr(area.ctx(), "Keep Solver Solution"), !restore)) (void)state.values.set_flag("restore", false);
    if (widgets::radio_button(area, area.id().with("restore"), widgets::tr(area.ctx(), "Restore Original Values"), restore))
      (void)state.values.set_flag("restore", true);
  }
  const Json* values = state.values.compound("values");
  // Reports are offered only when there are solved values to list; a missing, empty or differently
  // typed "values" hides the ticks.
  const bool reports = values && values->is_object() && !values->empty();
  if (reports) {
    area.space(4);
    widgets::form_label(area, widgets::tr(area.ctx(), "Reports:"));
    for (const auto& [key, label] : {std::pair{"answerReport", "Answer"}, std::pair{"limitsReport", "Limits"}}) {
      bool ticked = solver_flag(state, key, false);
      if (widgets::check_box(area, area.id().with(key), widgets::tr(area.ctx(), label), ticked)) (void)state.values.set_flag(key, ticked);
    }
  }
  // OK is caught in a local flag and handled below, so body.ok stays as it was; keep is passed
  // through to the buttons.
  bool confirmed = false;
  DialogBody row{body.app, state, area, body.width, confirmed, body.keep};
  ok_cancel_row(row);
  if (!confirmed) return;
  // The undo comes ahead of the report command, so it acts on the solve and not on anything the
  // report adds. It also needs `changed`: after a solve that altered nothing, it would take back
  // some earlier edit.
  if (changed && restore) invoke_command(body.app, "edit.undo", Json::object());
  Json list = Json::array();
  // Read again after the check boxes were drawn, so a tick made in this same frame counts.
  if (solver_flag(state, "answerReport", false)) list.push_back("answer");
  if (solver_flag(state, "limitsReport", false)) list.push_back("limits");
  if (reports && !list.empty()) {
    Json params = Json::object();
    params["reports"] = std::move(list);
    // The report is given the data the dialog was opened with and doesn't depend on the cells,
    // which may just have been restored.
    for (const char* key : {"model", "values", "original", "message"}) {
      params[key] = state.values.get(key);
    }
    invoke_command(body.app, "data.solverReport", std::move(params));
  }
  // OK closes the dialog whether or not a report was asked for.
  body.keep = false;
}

}  // namespace quorvel::ui
