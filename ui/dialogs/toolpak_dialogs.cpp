// The Data Analysis dialog: the picker of its thirteen tools, a tool's form and the overwrite prompt.

#include "ui/dialogs/toolpak_dialogs.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using widgets::Area;
using widgets::Rect;

// The result points into ANALYSIS_TOOLS itself: it stays valid when the dialog's values are
// replaced, and draw_analysis_tool_pak turns it into an index. Null means no tool has that id, and
// the dialog then shows its picker.
const AnalysisTool* toolpak_find(std::string_view key) {
  for (const AnalysisTool& t : ANALYSIS_TOOLS)
    if (t.id == key) return &t;
  return nullptr;
}
// The view refers to the state's own text, so it mustn't be used once that key is set or the
// values are replaced.
std::string_view toolpak_text(const DialogState& state, std::string_view key) {
  return state.values.text(key);
}

// These four fields recur across the forms; sharing them keeps their keys in line with the ones
// initial_tool_values fills.
FormField toolpak_labels() { return FormField::check("labels", "Labels in first row"); }
FormField toolpak_alpha() { return FormField::text("alpha", "Alpha:"); }
FormField toolpak_grouped() { return FormField::choice("groupedBy", "Grouped By:", {{"columns", "Columns"}, {"rows", "Rows"}}); }
FormField toolpak_range() { return FormField::text("range", "Input Range:"); }

// The form of one tool, in drawing order. Each key needs a matching start value in
// initial_tool_values where the field shouldn't open unset.
std::vector<FormField> toolpak_fields(std::string_view tool) {
  using F = FormField;
  if (tool == "anovaSingle") return {toolpak_range(), toolpak_grouped(), toolpak_labels(), toolpak_alpha()};
  if (tool == "correlation" || tool == "covariance" || tool == "rankPercentile")
    return {toolpak_range(), toolpak_grouped(), toolpak_labels()};
  if (tool == "descriptive")
    return {toolpak_range(),
            toolpak_grouped(),
            toolpak_labels(),
            F::check("summary", "Summary statistics"),
            F::text("confidence", "Confidence Level for Mean (%), blank for none:"),
            F::text("kthLargest", "Kth Largest (blank for none):"),
            F::text("kthSmallest", "Kth Smallest (blank for none):")};
  if (tool == "exponentialSmoothing")
    return {toolpak_range(), toolpak_labels(), F::text("damping", "Damping factor:"), F::check("standardErrors", "Standard Errors")};
  if (tool == "fTest")
    return {F::text("range1", "Variable 1 Range:"), F::text("range2", "Variable 2 Range:"), toolpak_labels(), toolpak_alpha()};
  if (tool == "histogram")
    return {toolpak_range(), F::text("bins", "Bin Range (blank for automatic bins):"), toolpak_labels(),
            F::check("pareto", "Pareto (sorted histogram)"), F::check("cumulative", "Cumulative Percentage")};
  if (tool == "movingAverage")
    return {toolpak_range(), toolpak_labels(), F::text("interval", "Interval:"), F::check("standardErrors", "Standard Errors")};
  if (tool == "regression")
    return {F::text("inputY", "Input Y Range:"),
            F::text("inputX", "Input X Range:"),
            toolpak_labels(),
            F::check("constantZero", "Constant is Zero"),
            F::text("confidence", "Confidence Level (%):"),
            F::check("residuals", "Residuals"),
            F::check("standardizedResiduals", "Standardized Residuals"),
            F::check("normalProbability", "Normal Probability")};
  // Any id not matched above gets this form of two ranges and a mean difference, so a new tool
  // needs a branch of its own unless this one fits.
  return {F::text("range1", "Variable 1 Range:"), F::text("range2", "Variable 2 Range:"),
          F::text("hypothesizedDifference", "Hypothesized Mean Difference:"), toolpak_labels(), toolpak_alpha()};
}

// The keys the tool pages draw beside their forms' fields.
void declare_toolpak_values(DialogState& state) {
  using K = DialogValues::FieldKind;
  // "newSheet" is both a key, holding the sheet's name, and one of the values of "outputTo".
  declare_dialog_values(state, {{"tool", K::Text}, {"pick", K::Text}, {"outputTo", K::Text}, {"output", K::Text},
                                {"newSheet", K::Text}, {"overwrite", K::Flag}, {"askOverwrite", K::Flag}});
}

// The pick, when it names a tool: the page of that tool, from fresh values.
void toolpak_apply_pick(DialogBody& body) {
  const AnalysisTool* tool = toolpak_find(toolpak_text(body.state, "pick"));
  if (!tool) return;
  // All values are replaced, the pick included, so the declarations are made again afterwards.
  // `tool` points into the table and outlasts the exchange.
  body.state.values = DialogValues::from_json(initial_tool_values(tool->id, dialog_preamble(body.app).selection));
  declare_form_fields(body.state);
  declare_toolpak_values(body.state);
  body.state.title = std::string(tool->label);
}

// The last click in the tool list. The defaults match no row and lie far in the past, so a first
// click never counts as the second of a pair.
struct ToolpakLastClick {
  std::size_t row = SIZE_MAX;
  double time = -1e9;
};

}  // namespace

// One set of values serves every tool, whether or not its form shows them all. Numbers are given
// as text because their fields are text boxes.
Json initial_tool_values(std::string_view tool, std::string_view selection) {
  Json v = Json::object();
  v["tool"] = std::string(tool);
  v["range"] = std::string(selection);
  v["range1"] = std::string(selection);
  for (const char* key : {"range2", "inputY", "inputX", "bins", "confidence", "kthLargest", "kthSmallest", "output", "newSheet"})
    v[key] = "";
  v["groupedBy"] = "columns";
  v["labels"] = false;
  v["summary"] = true;
  v["interval"] = "3";
  v["damping"] = "0.3";
  v["alpha"] = "0.05";
  v["hypothesizedDifference"] = "0";
  v["outputTo"] = "newSheet";
  // Regression has no "range" field, so the selection goes to its Y range instead, and its
  // confidence level starts at 95 where other tools start with a blank.
  if (tool == "regression") {
    v["confidence"] = "95";
    v["inputY"] = std::string(selection);
  }
  return v;
}

std::optional<DialogState> build_analysis_tool_pak(UiApp&, const Json& args, const DialogPreamble& preamble) {
  const Json tool = dialog_arg(args, "tool");
  // A "tool" argument that isn't a string is treated as none given.
  const std::string key = tool.is_string() ? tool.get<std::string>() : std::string();
  DialogState s = new_dialog_state("analysisToolPak", "Data Analysis", Json{{"tool", ""}, {"pick", key}});
  // A known tool skips the picker and opens on its form. An unknown key leaves the picker up, with
  // that key as the pick.
  if (const AnalysisTool* t = toolpak_find(key)) {
    s.values = DialogValues::from_json(initial_tool_values(key, preamble.selection));
    s.title = std::string(t->label);
  }
  // Comes after the values may have been exchanged, so it applies to the set the dialog keeps.
  declare_toolpak_values(s);
  s.command = "data.analysisToolPak";
  return s;
}

void analysis_tool_list(DialogBody& body) {
  Area& area = body.area;
  // A view of the stored pick: it follows the table's own key once a click replaces the stored text.
  std::string_view pick = toolpak_text(body.state, "pick");
  // Up and Down choose the tool above or below, the keyboard going with the choice: the rows of the
  // list's last frame are the group (the list is drawn after this).
  const Id rows_memory = area.id().with("tool_rows");
  // Nothing is remembered until the list has been drawn once, so the arrows have no effect in the
  // first frame.
  if (const std::optional<platform::Id> rows = area.ctx().memory().get<platform::Id>(rows_memory))
    if (const std::optional<std::size_t> to = widgets::arrow_step(area.ctx(), *rows, ANALYSIS_TOOLS.size())) {
      (void)body.state.values.set_text("pick", std::string(ANALYSIS_TOOLS[*to].id));
      // Setting the text replaced what the old view referred to, so it is pointed at the table's
      // key before the rows are drawn.
      pick = ANALYSIS_TOOLS[*to].id;
    }
  widgets::scroll_rows(area, area.id().with("tools"), area.rect().width(), 260, ANALYSIS_TOOLS.size(), 22,
                       [&](Area& list, std::size_t i, Rect row) {
                         (void)list.ctx().memory().remember_changed(rows_memory, list.id());
                         const AnalysisTool& tool = ANALYSIS_TOOLS[i];
                         Area cell = list.child(row, widgets::Flow::TopDown);
                         // Built from the list's id and the table index, the same pair arrow_step
                         // works with.
                         const Id id = list.id().with(i);
                         if (widgets::selectable(cell, id, widgets::tr(list.ctx(), tool.label), pick == tool.id, {row.width(), row.height()})) {
                           // A second click on the same row within half a second opens its page.
                           ToolpakLastClick& last = list.ctx().memory().get_or<ToolpakLastClick>(area.id().with("last_click"), {});
                           const double now = list.ctx().time();
                           // Clicks on one row at 10.0 and 10.4 seconds open its page; at 10.0 and
                           // 10.6 the second only starts a new pair.
                           const bool twice = last.row == i && now - last.time < 0.5;
                           last = {i, now};
                           (void)body.state.values.set_text("pick", std::string(tool.id));
                           // Done before the page is opened: the rows still to be drawn in this
                           // frame compare against `pick`, and toolpak_apply_pick discards the
                           // stored text.
                           pick = tool.id;
                           if (twice) toolpak_apply_pick(body);
                         }
                       });
}

// One destination: a radio button and its text box. `value` is what "outputTo" holds when it is
// chosen, `key` where the box's text is stored.
void output_option_row(DialogBody& body, std::string_view label, std::string_view value, std::string_view key) {
  DialogState& state = body.state;
  const std::string_view output_to = state.values.text("outputTo", "newSheet");
  widgets::control_row(body.area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
    const Id id = row.id().with("output").with(value);
    // The second test ignores a click on the option already chosen, which would otherwise drop a
    // consent to overwrite for no change.
    if (widgets::radio_button(row, id, widgets::tr(row.ctx(), label), output_to == value) && output_to != value) {
      (void)state.values.set_text("outputTo", std::string(value));
      state.values.erase("overwrite");
    }
    std::string& buffer = row.ctx().memory().get_or<std::string>(id.with("buffer"), {});
    // The state leads: the buffer is refreshed whenever the two differ, as after the values were
    // replaced for another tool. Typing goes the other way, below, and also chooses this
    // destination.
    if (const std::string_view shown = toolpak_text(state, key); buffer != shown) buffer = shown;
    if (widgets::text_box(row, id.with("box"), buffer, 160).changed) {
      (void)state.values.set_text(key, buffer);
      (void)state.values.set_text("outputTo", std::string(value));
      // A changed destination asks again before replacing what lies there.
      state.values.erase("overwrite");
    }
  });
}

void overwrite_prompt_buttons(DialogBody& body) {
  widgets::control_row(body.area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (widgets::push_button(row, row.id().with("replace"), widgets::tr(row.ctx(), "Replace")).clicked) {
      // Clearing the question brings the form back, and setting ok asks for the command again,
      // this time with "overwrite" in the values.
      body.state.values.erase("askOverwrite");
      (void)body.state.values.set_flag("overwrite", true);
      body.ok = true;
    }
    // Returns to the form with its entries intact and "overwrite" not set.
    if (widgets::push_button(row, row.id().with("cancel"), widgets::tr(row.ctx(), "Cancel")).clicked) body.state.values.erase("askOverwrite");
  });
}

void draw_analysis_tool_pak(DialogBody& body) {
  DialogState& state = body.state;
  Area& area = body.area;
  // While the question stands it takes the place of the whole form. A missing flag compares
  // unequal to true, so it counts as no question.
  if (state.values.flag("askOverwrite") == true) {
    widgets::wrapped_label(area, "The output range already holds data. Replace it with the report?");
    overwrite_prompt_buttons(body);
    return;
  }
  const AnalysisTool* tool = toolpak_find(toolpak_text(state, "tool"));
  if (!tool) {
    // Assigned only when different, since this runs in every frame.
    if (state.title != "Data Analysis") state.title = "Data Analysis";
    widgets::form_label(area, widgets::tr(area.ctx(), "Analysis Tools"), true);
    analysis_tool_list(body);
    ok_cancel_row(body);
    if (body.ok) {
      // In the picker OK means opening the chosen tool, so it is taken back here and doesn't count
      // as a request to run the analysis. Without a valid pick the picker simply stays.
      body.ok = false;
      toolpak_apply_pick(body);
    }
    return;
  }
  if (state.title != tool->label) state.title = std::string(tool->label);
  // The tool's fields, made once a tool; the state takes a copy when it holds another list.
  static const std::array<std::vector<FormField>, 13> made = [] {
    std::array<std::vector<FormField>, 13> all;
    // Filled in the table's order, so a tool's index finds its fields. The 13 slots have to cover
    // ANALYSIS_TOOLS.
    for (std::size_t i = 0; i < ANALYSIS_TOOLS.size(); ++i) all[i] = toolpak_fields(ANALYSIS_TOOLS[i].id);
    return all;
  }();
  // The pointer's distance from the start of the table is the tool's index.
  const std::vector<FormField>& fields = made[std::size_t(tool - ANALYSIS_TOOLS.data())];
  // Compares keys and labels only. Going from anovaSingle to correlation, four fields against
  // three, replaces the list; correlation and covariance have equal lists, so it stays.
  const bool same = state.fields.size() == fields.size() &&
                    std::equal(fields.begin(), fields.end(), state.fields.begin(),
                               [](const FormField& a, const FormField& b) { return a.key == b.key && a.label == b.label; });
  if (!same) {
    // The declarations are derived from the state's fields, so the new list has to be in place
    // first.
    state.fields = fields;
    declare_form_fields(state);
  }
  draw_form_fields(body);
  widgets::separator(area);
  widgets::form_label(area, widgets::tr(area.ctx(), "Output options"), true);
  output_option_row(body, "Output Range:", "range", "output");
  output_option_row(body, "New Worksheet Ply:", "newSheet", "newSheet");
  // Here, unlike in the picker, ok is left as the row sets it.
  ok_cancel_row(body);
}

}  // namespace quorvel::ui
