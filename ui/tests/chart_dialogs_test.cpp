// The chart dialogs in the window as a user drives them: Insert Chart's two lists, its choice, its
// OK and its failures; Select Data Source's marks, ranges and what OK sends; Chart Title's form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "ui/dialogs/chart_dialogs.hpp"
#include "ui/dialogs/chart_rows.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::chart_dialogs_test {

using test_support::DialogWindow;

// Assigns one member at a time, so the result is an object whatever the values are: an empty list
// gives {}, a null value stays as a member holding null, and a repeated key keeps its last value.
Json chart_obj(std::initializer_list<std::pair<const std::string, Json>> members) {
  Json j = Json::object();
  for (const auto& [k, v] : members) j[k] = v;
  return j;
}

// Fills row 1 with headings and rows 2 to 5 with data: column A gets the labels I2 to I5, and
// column c the numbers r * (c + 2), so B2 is 2 * 3 = 6 and C5 is 5 * 4 = 20. `series` may be at
// most 3, the number of headings after "Item". A failed ASSERT here leaves only this helper, not
// the test that called it.
void chart_block(DialogWindow& w, int series = 2) {
  const char* heads[] = {"Item", "North", "South", "East"};
  for (int c = 0; c <= series; ++c) {
    // One letter counted up from 'A', which is enough for the four columns at most that are
    // written here.
    const std::string col(1, char('A' + c));
    ASSERT_TRUE(run_ui_command(*w.app, "cell.set", chart_obj({{"cell", col + "1"}, {"input", heads[c]}})));
    for (int r = 2; r <= 5; ++r)
      ASSERT_TRUE(run_ui_command(*w.app, "cell.set",
                                 chart_obj({{"cell", col + std::to_string(r)}, {"input", c == 0 ? "I" + std::to_string(r) : std::to_string(r * (c + 2))}})));
  }
  // The block is left selected because the chart commands and the recommendations work from the
  // selection; two series give A1:C5, three give A1:D5.
  ASSERT_TRUE(run_ui_command(*w.app, "selection.set", chart_obj({{"range", "A1:" + std::string(1, char('A' + series)) + "5"}})));
}

// Needs an open workbook, as the active book is dereferenced unchecked. The tests call it anew
// after a command rather than keep the reference, so they read the sheet that is active by then.
const model::Sheet& chart_sheet(DialogWindow& w) {
  const engine::OpenWorkbook& b = *w.app->engine.active_book();
  return *b.model->sheets[b.model->active_sheet];
}

// ---- Insert Chart ----

TEST(InsertChartDialog, TheTabsListsAndChoiceFollowTheirRules) {
  struct Case {
    Json args;
    std::string tab;
  };
  // The tab's name must match exactly. Another letter case, a missing argument and a number where
  // a text is expected all fall back to Recommended Charts.
  for (const Case& c : {Case{chart_obj({{"tab", "All Charts"}}), "All Charts"}, Case{chart_obj({{"tab", "all charts"}}), "Recommended Charts"},
                        Case{Json::object(), "Recommended Charts"}, Case{chart_obj({{"tab", 3}}), "Recommended Charts"}}) {
    DialogWindow w;
    chart_block(w);
    w.open("recommendedCharts", c.args);
    ASSERT_EQ(w.name(), "recommendedCharts") << c.args.dump() << w.message();
    EXPECT_EQ(w.app->dialog->tab, c.tab) << c.args.dump();
  }
  // All Charts: 20 fixed entries, the first chosen with its empty subtype stored as "".
  DialogWindow w;
  chart_block(w);
  w.open("recommendedCharts", chart_obj({{"tab", "All Charts"}}));
  ASSERT_EQ(all_chart_choices().size(), 20u);
  EXPECT_EQ(chart_choices(*w.app->dialog).size(), 20u);
  EXPECT_EQ(w.values()["type"], "column");
  EXPECT_EQ(w.values()["subtype"], "");
  EXPECT_EQ(w.app->dialog->selected, 0u);
  ASSERT_TRUE(w.click("option", "Pie"));
  EXPECT_EQ(w.values()["type"], "pie");
  // The position in the fixed list counts from 0, so Pie is the tenth entry.
  EXPECT_EQ(w.app->dialog->selected, 9u);
  EXPECT_FALSE(w.was_sent("insert.chart"));  // a single click only chooses
}

TEST(InsertChartDialog, RecommendationsAreReadAsGivenAndAnEmptyListSendsNulls) {
  // The state is built by hand, without a window, so that the list can hold entries of the wrong
  // shape: a bare number, and an object whose type is a number.
  DialogState s = new_dialog_state("recommendedCharts", "Insert Chart", Json::object());
  s.tab = "Recommended Charts";
  s.list = Json::array({chart_obj({{"type", "bubble"}, {"subtype", ""}, {"label", "Bubble"}}), Json(5),
                        chart_obj({{"type", 7}, {"label", "Odd"}})});
  const std::vector<ChartChoice> got = chart_choices(s);
  // Malformed entries are kept with empty fields instead of being dropped, so a position among the
  // choices is the same position in the list: three in, three out.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].type, "bubble");
  EXPECT_EQ(got[1].label, "");
  EXPECT_EQ(got[2].type, "");
  EXPECT_EQ(got[2].label, "Odd");
  select_chart_choice(s, 7);  // past the end: nothing
  EXPECT_FALSE(s.values.contains("type"));
  // Choosing an entry with no usable type still stores the key, as "". That differs from the
  // refused position 7, which left the key absent.
  select_chart_choice(s, 2);
  EXPECT_EQ(s.values.get("type"), "");
  EXPECT_EQ(s.selected, 2u);
  // A list that is not an array counts as no choices at all.
  s.list = Json(chart_obj({{"not", "an array"}}));
  EXPECT_TRUE(chart_choices(s).empty());
  struct Glyph {
    std::string_view type;
    icons::IconKind icon;
  };
  // The type is matched with its letter case: "Pie" gets the same general icon as "stock", which
  // has no icon of its own.
  for (const Glyph& g : {Glyph{"bubble", icons::IconKind::Scatter}, Glyph{"doughnut", icons::IconKind::PieChart},
                         Glyph{"radar", icons::IconKind::LineChart}, Glyph{"funnel", icons::IconKind::ColumnChart},
                         Glyph{"stock", icons::IconKind::Chart}, Glyph{"Pie", icons::IconKind::Chart}})
    EXPECT_EQ(chart_kind_icon(g.type), g.icon) << g.type;
  // No recommendation at all: nothing is chosen, and OK sends the nulls.
  DialogWindow w;
  chart_block(w);
  w.open("recommendedCharts");
  ASSERT_EQ(w.name(), "recommendedCharts") << w.message();
  // The block does yield recommendations, so the list is emptied after opening, and the values are
  // cleared with it because opening has already stored the first choice.
  w.app->dialog->list = Json::array();
  w.app->dialog->values.clear();
  w.frame();
  w.key(platform::Key::Enter);
  // Both keys must be there with null in them; an object without the keys would not compare equal.
  EXPECT_EQ(w.last_params("insert.chart"), chart_obj({{"type", nullptr}, {"subtype", nullptr}}));
  // Nothing to recommend for an empty cell: a box, no dialog.
  DialogWindow empty;
  empty.open("recommendedCharts");
  EXPECT_EQ(empty.name(), "");
  ASSERT_TRUE(empty.app->message_box);
  EXPECT_EQ(empty.app->message_box->title, "Insert Chart");
}

TEST(InsertChartDialog, OKInsertsAndSelectsTheChartAndAFailureKeepsTheDialog) {
  // A selection too large to chart, made under the dialog: a box titled "Insert Chart", the dialog
  // stays with its choice.
  {
    DialogWindow w;
    chart_block(w);
    w.open("recommendedCharts", chart_obj({{"tab", "All Charts"}}));
    ASSERT_EQ(w.name(), "recommendedCharts");
    ASSERT_TRUE(w.click("option", "Line"));
    // The dialog does not hold the source range: OK charts what is selected at that moment. Ten
    // columns of 200000 rows make 2000000 cells, which the command refuses.
    ASSERT_TRUE(run_ui_command(*w.app, "selection.set", chart_obj({{"range", "A1:J200000"}})));
    ASSERT_TRUE(w.click("button", "   OK   "));
    // The record shows what was sent, not what succeeded, so the refused command is in it too;
    // that no chart came of it is checked on the sheet below.
    EXPECT_TRUE(w.was_sent("insert.chart"));
    ASSERT_TRUE(w.app->message_box);
    EXPECT_EQ(w.app->message_box->title, "Insert Chart");
    EXPECT_FALSE(w.app->message_box->text.empty());
    EXPECT_EQ(w.name(), "recommendedCharts");
    EXPECT_EQ(w.values()["type"], "line");
    EXPECT_TRUE(chart_sheet(w).charts.empty());
  }
  // With data: a double click inserts at once, selects the chart and closes.
  DialogWindow w;
  chart_block(w);
  w.open("recommendedCharts", chart_obj({{"tab", "All Charts"}}));
  const platform::AccessNode* pie = w.node("option", "Pie");
  ASSERT_TRUE(pie);
  // The point is copied out first, and the frames that follow use only this copy, not the node.
  const platform::Vec2 at = pie->rect.center();
  w.frame({platform::InputEvent::moved(at)});
  // Two press and release pairs at one point within a single frame make the double click.
  w.frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
           platform::InputEvent::button_event(at, platform::PointerButton::Primary, false),
           platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
           platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  w.frame();
  EXPECT_EQ(w.last_params("insert.chart"), chart_obj({{"type", "pie"}, {"subtype", ""}}));
  EXPECT_EQ(w.name(), "");
  ASSERT_EQ(chart_sheet(w).charts.size(), 1u);
  EXPECT_EQ(chart_sheet(w).charts[0].kind, model::ChartKind::Pie);
  // The selection holds the kind of object together with the id the sheet gave the new chart, so
  // it is compared with the chart found on the sheet.
  EXPECT_EQ(w.app->selected_object, (UiApp::SelectedObject{"chart", chart_sheet(w).charts[0].id}));
  // Recommendations for the block: the first is chosen, switching to All Charts chooses its first.
  w.open("recommendedCharts");
  ASSERT_FALSE(chart_choices(*w.app->dialog).empty());
  // How many recommendations the block gets is not fixed here. With three or more, the choice is
  // first moved off the start, so that the 0 expected after the change of tab shows a real reset.
  if (chart_choices(*w.app->dialog).size() > 2) {
    select_chart_choice(*w.app->dialog, 2);
    EXPECT_EQ(w.app->dialog->selected, 2u);
  }
  ASSERT_TRUE(w.click("selectable", "All Charts"));
  EXPECT_EQ(w.app->dialog->tab, "All Charts");
  EXPECT_EQ(w.app->dialog->selected, 0u);
  EXPECT_EQ(w.values()["type"], "column");
  EXPECT_EQ(w.values()["subtype"], "");
  // The current tab again changes nothing.
  select_chart_choice(*w.app->dialog, 4);
  // Position 4 would fall back to 0 if a click on the open tab were handled like a change of tab.
  ASSERT_TRUE(w.click("selectable", "All Charts"));
  EXPECT_EQ(w.app->dialog->selected, 4u);
}

// ---- Select Data Source ----

TEST(SelectDataDialog, WithoutTheChartNoDialogOpensAndABoxSaysSo) {
  // The ids are in turn missing, negative, fractional, a text, and a well-formed number that no
  // chart has. They all end in the same message.
  for (const Json& id : {Json(nullptr), Json(-1), Json(2.5), Json("1"), Json(987654)}) {
    DialogWindow w;
    Json args = Json::object();
    // Null stands for the case without the argument: the key is left out rather than sent as null.
    if (!id.is_null()) args["chart"] = id;
    w.open("selectData", args);
    EXPECT_EQ(w.name(), "") << id.dump();
    ASSERT_TRUE(w.app->message_box) << id.dump();
    EXPECT_EQ(w.app->message_box->title, "Select Data");
    EXPECT_EQ(w.app->message_box->text, "Select a chart first.");
  }
}

TEST(SelectDataDialog, MarksKeepOneSeriesAndAChangedRangeWinsOverThemWithItsOwnLabels) {
  DialogWindow w;
  // Three series are needed here: two can be marked for removal while one has to stay.
  chart_block(w, 3);
  ASSERT_TRUE(run_ui_command(*w.app, "insert.chart", chart_obj({{"type", "column"}, {"subtype", ""}})));
  const std::uint32_t id = chart_sheet(w).charts.at(0).id;
  w.open("selectData", chart_obj({{"chart", id}}));
  ASSERT_EQ(w.name(), "selectData") << w.message();
  // "range0" keeps the range as it was when the dialog opened, and "range" is the one the user
  // edits. OK compares the two to tell whether the range was changed.
  const std::string range0 = w.values()["range0"].get<std::string>();
  EXPECT_EQ(w.values()["range"], range0);
  EXPECT_EQ(range0.front(), '=');
  ASSERT_EQ(w.values()["names"].size(), 3u);
  // Two of three marked: the last Remove is disabled; Keep enables it again.
  ASSERT_TRUE(w.click("button", "Remove"));  // series 0
  ASSERT_TRUE(w.click("button", "Remove"));  // series 1 (the first Remove left)
  EXPECT_EQ(w.values()["remove"], Json::array({0, 1}));
  EXPECT_FALSE(w.node("button", "Remove"));
  EXPECT_TRUE(w.node("button_disabled", "Remove"));
  // Series 0 and 1 both show Keep now, and the click takes the first one drawn, so 0 leaves the
  // marks and 1 stays.
  ASSERT_TRUE(w.click("button", "Keep"));  // series 0 back
  EXPECT_EQ(w.values()["remove"], Json::array({1}));
  // OK with the mark alone sends it.
  w.app->sent_commands.clear();
  w.key(platform::Key::Enter);
  // Positions count from 0, so 1 is South. The range is not sent because it is still equal to
  // "range0".
  EXPECT_EQ(w.last_params("chart.selectData"), chart_obj({{"chart", id}, {"removeSeries", Json::array({1})}}));
  EXPECT_EQ(w.name(), "") << w.message();
  ASSERT_EQ(chart_sheet(w).charts.at(0).series.size(), 2u);
  // A changed range wins: the marks go, and the category labels left as they were follow the new
  // range (its first column, I2:I3), not the old one (I2:I5).
  w.open("selectData", chart_obj({{"chart", id}}));
  // This mark is made only to be overruled: the command expected below has no "removeSeries".
  ASSERT_TRUE(w.click("button", "Remove"));
  (void)w.app->dialog->values.set("range", "=Sheet1!$A$1:$B$3");
  // Makes sure that the label box still names the old range down to row 5, although the new range
  // ends at row 3. Without this the checks on the stored labels would prove nothing.
  ASSERT_NE(w.values()["categories"].get<std::string>().find("$A$5"), std::string::npos);
  w.app->sent_commands.clear();
  w.key(platform::Key::Enter);
  // Labels that were not edited are left out of the command, so the chart takes them from the new
  // range: A2:A3 in place of A2:A5.
  EXPECT_EQ(w.last_params("chart.selectData"), chart_obj({{"chart", id}, {"range", "=Sheet1!$A$1:$B$3"}}));
  const std::optional<std::string> labels = chart_sheet(w).charts.at(0).series.at(0).categories;
  ASSERT_TRUE(labels);
  EXPECT_NE(labels->find("$A$3"), std::string::npos) << *labels;
  EXPECT_EQ(labels->find("$A$5"), std::string::npos) << *labels;
  // Labels typed in go with the new range.
  w.open("selectData", chart_obj({{"chart", id}}));
  (void)w.app->dialog->values.set("range", "=Sheet1!$A$1:$B$5");
  (void)w.app->dialog->values.set("categories", "=Sheet1!$C$2:$C$5");
  w.key(platform::Key::Enter);
  EXPECT_EQ(w.last_params("chart.selectData"),
            chart_obj({{"chart", id}, {"range", "=Sheet1!$A$1:$B$5"}, {"categories", "=Sheet1!$C$2:$C$5"}}));
  // No change at all: the dialog closes and nothing runs.
  w.open("selectData", chart_obj({{"chart", id}}));
  (void)w.app->dialog->values.set("range", w.values()["range0"]);
  // Cleared because the same command was sent earlier in this test and would still be found in the
  // record.
  w.app->sent_commands.clear();
  w.key(platform::Key::Enter);
  EXPECT_FALSE(w.was_sent("chart.selectData"));
  EXPECT_EQ(w.name(), "");
}

TEST(SelectDataDialog, AnUnnamedSeriesShowsItsNumberWithoutASpace) {
  DialogWindow w;
  chart_block(w);
  ASSERT_TRUE(run_ui_command(*w.app, "insert.chart", chart_obj({{"type", "column"}, {"subtype", ""}})));
  const std::uint32_t id = chart_sheet(w).charts.at(0).id;
  w.open("selectData", chart_obj({{"chart", id}}));
  ASSERT_EQ(w.name(), "selectData");
  (void)w.app->dialog->values.set("names", Json::array({"North", "", "East"}));
  w.frame();
  w.frame();
  bool seen = false;
  for (const platform::Shape& s : w.frame().shapes.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == "Series2") seen = true;
  EXPECT_TRUE(seen);
}

// ---- Chart Title ----

TEST(ChartTitleDialog, OnlyTheBoxesTypedInAreSent) {
  DialogWindow w;
  chart_block(w);
  ASSERT_TRUE(run_ui_command(*w.app, "insert.chart", chart_obj({{"type", "column"}, {"subtype", ""}})));
  const std::uint32_t id = chart_sheet(w).charts.at(0).id;
  w.open("chartTitle", chart_obj({{"chart", id}}));
  ASSERT_EQ(w.name(), "chartTitle");
  // The first box, then the second: the horizontal axis title.
  ASSERT_TRUE(w.tab_to("text_field", ""));
  w.tab();
  w.type("Quarter");
  w.key(platform::Key::Enter);
  // The first box had the focus but nothing was typed in it, so the chart title is missing from
  // the command instead of being sent as an empty text.
  EXPECT_EQ(w.last_params("chart.set"), chart_obj({{"chart", id}, {"xTitle", "Quarter"}})) << w.message();
}

}  // namespace quorvel::ui::chart_dialogs_test

namespace quorvel::ui::chart_dialogs_test {

// The Format Chart pane's rows and the chart choice list, each drawn on its own in a bare window.
struct ChartRowsWindow {
  // Made in the constructor's body, after the harness below. The tests set `body` later still, so
  // what it draws can rely on the app being there.
  std::unique_ptr<UiApp> app;
  // Called in each frame once it is set. The tests' lambdas capture local variables by reference,
  // so those must live as long as frames are drawn.
  std::function<void(widgets::Area&)> body;
  // The lambda holds `this`, so the window must stay where it was constructed and not be copied or
  // moved.
  platform::LambdaApp shell{[this](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("chart_rows"), {{10, 10}, {1100, 500}}, widgets::Flow::LeftToRight, 4);
    if (body) body(area);
  }};
  // Members are initialised in the order they are declared, so `shell` has to stay above the
  // harness that is built from it.
  platform::Harness h{shell, platform::Vec2{1200, 600}};
  std::vector<platform::AccessNode> nodes;
  ChartRowsWindow() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    // Without this the tests would have no `sent_commands` to read.
    app->record_commands = true;
  }
  void frame(std::vector<platform::InputEvent> events = {}) {
    const platform::HarnessFrame out = h.frame(std::move(events), 16);
    // Copied, so the nodes outlast the frame's own result. The next frame replaces them, which
    // ends any pointer that node() has returned.
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
  }
  // Gives the first node with this label, whatever its kind, or null when the last frame drew
  // none.
  const platform::AccessNode* node(std::string_view label) const {
    for (const platform::AccessNode& n : nodes)
      if (n.label == label) return &n;
    return nullptr;
  }
  // Draws once so that the positions are current, moves the pointer there, sends the clicks
  // together in one frame, and draws again so that `nodes` shows the result. With `clicks` 2 the
  // events are down, up, down, up: a double click.
  void click(std::string_view label, int clicks = 1) {
    frame();
    const platform::AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    // Taken before the next call of frame(), which replaces the nodes `n` points into.
    const platform::Vec2 at = n->rect.center();
    frame({platform::InputEvent::moved(at)});
    std::vector<platform::InputEvent> press;
    for (int i = 0; i < clicks; ++i) {
      press.push_back(platform::InputEvent::button_event(at, platform::PointerButton::Primary, true));
      press.push_back(platform::InputEvent::button_event(at, platform::PointerButton::Primary, false));
    }
    frame(std::move(press));
    frame();
  }
};

TEST(ChartFormatRows, PaletteAndLayoutButtonsSendTheirCommandsWithTheChart) {
  ChartRowsWindow w;
  w.body = [&](widgets::Area& a) {
    widgets::Area palettes = a.child(platform::Rect{{10, 10}, {1100, 40}}, widgets::Flow::LeftToRight, 4);
    // The rows take the chart's id as a plain number. The blank workbook has no chart 7, and the
    // test checks only what is sent, not what the command does.
    chart_palette_row(*w.app, palettes, 7);
    widgets::Area layouts = a.child(platform::Rect{{10, 50}, {1100, 80}}, widgets::Flow::LeftToRight, 4);
    chart_layout_row(*w.app, layouts, 7);
  };
  w.frame();
  struct Case {
    std::string label, command;
    Json params;
  };
  const std::vector<Case> cases = {
      {"colorful", "chart.changeColors", chart_obj({{"chart", 7}, {"palette", "colorful"}})},
      {"accent3", "chart.changeColors", chart_obj({{"chart", 7}, {"palette", "accent3"}})},
      {"accent6", "chart.changeColors", chart_obj({{"chart", 7}, {"palette", "accent6"}})},
      {"Layout 1", "chart.quickLayout", chart_obj({{"chart", 7}, {"layout", 1}})},
      {"Layout 6", "chart.quickLayout", chart_obj({{"chart", 7}, {"layout", 6}})},
  };
  for (const Case& c : cases) {
    w.app->sent_commands.clear();
    w.click(c.label);
    ASSERT_EQ(w.app->sent_commands.size(), 1u) << c.label;
    EXPECT_EQ(w.app->sent_commands[0].first, c.command) << c.label;
    EXPECT_EQ(w.app->sent_commands[0].second, c.params) << c.label;
    // Json compares numbers by value, so a signed 7 would pass the comparison above; the unsigned
    // type has to be checked separately.
    EXPECT_TRUE(w.app->sent_commands[0].second["chart"].is_number_unsigned()) << c.label;
  }
  // Eight palettes in their order, six layouts and no seventh.
  std::vector<std::string> buttons;
  for (const platform::AccessNode& n : w.nodes)
    if (n.kind == "button") buttons.push_back(n.label);
  EXPECT_EQ(buttons, (std::vector<std::string>{"colorful", "monochrome", "accent1", "accent2", "accent3", "accent4", "accent5",
                                               "accent6", "Layout 1", "Layout 2", "Layout 3", "Layout 4", "Layout 5", "Layout 6"}));
}

TEST(ChartFormatRows, TheSeriesRowDrawsItsSwatchAndOpensItsFillMenu) {
  ChartRowsWindow w;
  // Overwritten in each frame, so after a click it holds the result of the last frame drawn.
  ChartSeriesRowResult last;
  int menu_drawn = 0;
  w.body = [&](widgets::Area& a) {
    last = chart_series_row(a, platform::Color::rgb(0xA0, 0xA0, 0xA0), "Series 2", "=Sheet1!$C$2:$C$5", [&](widgets::Area& m) {
      ++menu_drawn;
      (void)widgets::menu_button(m, "No Fill");
    });
  };
  w.frame();
  ASSERT_TRUE(w.node("Fill\xE2\x80\xA6"));
  EXPECT_FALSE(last.open);
  EXPECT_EQ(menu_drawn, 0);
  w.click("Fill\xE2\x80\xA6");
  EXPECT_TRUE(last.open);
  // The menu's content is drawn anew in each frame while it is open, so the count depends on the
  // number of frames and only has to be above 0.
  EXPECT_GT(menu_drawn, 0);
  EXPECT_TRUE(w.node("No Fill"));
}

TEST(ChartChoiceList, AClickSelectsADoubleClickAlsoAcceptsAndALongListScrolls) {
  ChartRowsWindow w;
  DialogState state = new_dialog_state("recommendedCharts", "Insert Chart", Json::object());
  state.tab = "All Charts";
  select_chart_choice(state, 0);
  bool accept = false;
  int accepted = 0;
  w.body = [&](widgets::Area& a) {
    chart_choice_list(a, state, accept);
    if (accept) ++accepted;
    // The list raises the flag and does not own it. Clearing it after each frame makes one double
    // click count once; left set, it would be counted again in every later frame.
    accept = false;
  };
  w.frame();
  w.click("Stacked Column");
  EXPECT_EQ(state.selected, 1u);
  EXPECT_EQ(state.values.get("subtype"), "stacked");
  EXPECT_EQ(accepted, 0);
  // The double click lands on an entry that is not selected yet, so it has to choose the entry as
  // well as accept it.
  w.click("100% Stacked Column", 2);
  EXPECT_EQ(state.selected, 2u);
  EXPECT_EQ(state.values.get("type"), "column");
  EXPECT_EQ(state.values.get("subtype"), "stacked100");
  EXPECT_EQ(accepted, 1);
  // 20 entries do not fit in 300: the last ones are not drawn until the list scrolls; at most one
  // entry is drawn selected; the list is 190 wide.
  std::size_t drawn = 0, selected = 0;
  for (const platform::AccessNode& n : w.nodes) {
    if (n.kind != "option") continue;
    ++drawn;
    selected += n.selected ? 1 : 0;
    // 190 - 22 - 4 = 164, with half a unit allowed for rounding.
    EXPECT_LE(n.rect.width(), 190 - 22 - 4 + 0.5f) << n.label;  // the column less the icon cell
  }
  EXPECT_LT(drawn, 20u);
  EXPECT_EQ(selected, 1u);
  EXPECT_FALSE(w.node("Combo"));
  // An empty list draws no entry.
  DialogState empty = new_dialog_state("recommendedCharts", "Insert Chart", Json::object());
  empty.list = Json::array();
  // Replaces the earlier body, so from here on only the list without entries is drawn.
  w.body = [&](widgets::Area& a) { chart_choice_list(a, empty, accept); };
  w.frame();
  for (const platform::AccessNode& n : w.nodes) EXPECT_NE(n.kind, "option") << n.label;
}

}  // namespace quorvel::ui::chart_dialogs_test
