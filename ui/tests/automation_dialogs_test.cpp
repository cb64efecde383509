// The Macros, Action Journal, Agent Control, Pick From List, New Comment, New Note and Open
// Hyperlink dialogs in the headless harness: what they show is read from the frame's texts and its
// accessibility record, what they send from the road's record, what they did from the workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/catalogue.hpp"
#include "model/sheet_access.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/error_display.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::automation_dialogs_test {
namespace {

using platform::Key;
using test_support::DialogWindow;

void set(DialogWindow& w, const std::string& cell, const std::string& input) {
  const auto r = run_ui_command(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}});
  ASSERT_TRUE(r) << r.error();
}
void select(DialogWindow& w, const std::string& range) {
  const auto r = run_ui_command(*w.app, "edit.goTo", Json{{"reference", range}});
  ASSERT_TRUE(r) << r.error();
}
core::Value cell(DialogWindow& w, const std::string& a1) {
  const model::Workbook& wb = *w.app->engine.active_book()->model;
  const core::CellRef at = core::parse_cell_ref(a1).value_or(core::CellRef{});
  return model::value_at(*wb.sheets[wb.active_sheet], at.row, at.col);
}
// The texts painted in one frame.
std::vector<std::string> painted(DialogWindow& w) {
  std::vector<std::string> out;
  const platform::HarnessFrame f = w.frame();
  for (const platform::Shape& s : f.shapes.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley) out.push_back(s.galley->text);
  return out;
}
bool has(const std::vector<std::string>& texts, std::string_view t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
// The labels of the buttons inside the dialog's window, in drawing order (its title bar's Close aside).
std::vector<std::string> buttons(DialogWindow& w) {
  std::vector<std::string> out;
  std::optional<platform::Rect> window;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "dialog") window = n.rect;
  if (!window) return out;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "button" && n.label != "Close" && window->contains(n.rect.center())) out.push_back(n.label);
  return out;
}
std::vector<std::string> labels_starting(DialogWindow& w, std::string_view prefix) {
  std::vector<std::string> out;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "label" && n.label.starts_with(prefix)) out.push_back(n.label);
  return out;
}
bool click_text_field(DialogWindow& w) {
  for (const platform::AccessNode& n : w.h->ctx().accessibility()) {
    if (n.kind != "text_field") continue;
    const platform::Vec2 at = n.rect.center();
    w.frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
             platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
    return true;
  }
  return false;
}
// Opens the dialog without drawing it, so that a test can set its state before the first frame.
void open_undrawn(DialogWindow& w, const std::string& name, Json args = Json::object()) {
  args["name"] = name;
  ASSERT_TRUE(run_ui_command(*w.app, "ui.dialog", args));
}

TEST(Macros, ListsEachScriptWithItsStepsAndTheVbaProject) {
  DialogWindow w;
  ASSERT_TRUE(run_ui_command(*w.app, "automate.newScript",
                             Json::parse(R"({"name":"Tidy","commands":[{"command":"cell.set","params":{"input":"1"}}]})")));
  ASSERT_TRUE(run_ui_command(*w.app, "automate.newScript", Json{{"name", "Empty"}}));
  w.open("macros");
  EXPECT_EQ(w.app->dialog->list, Json::parse(R"([{"name":"Empty","steps":0},{"name":"Tidy","steps":1}])"));
  std::vector<std::string> texts = painted(w);
  EXPECT_TRUE(has(texts, "- 1 step"));
  EXPECT_TRUE(has(texts, "- 0 steps"));
  EXPECT_TRUE(has(texts, "Tidy"));
  EXPECT_FALSE(has(texts, "This workbook has no scripts or macros."));
  // A row without steps counts 0; the preserved project; a nameless row.
  DialogWindow v;
  open_undrawn(v, "macros");
  v.app->dialog->list = Json::parse(R"js([{"name":"NoSteps"},{"name":"(VBA)","kind":"vba","steps":4},{"steps":2}])js");
  texts = painted(v);
  EXPECT_TRUE(has(texts, "- 0 steps"));
  EXPECT_TRUE(has(texts, "- VBA project (preserved, not run)"));
  EXPECT_FALSE(has(texts, "- 4 steps"));
  EXPECT_TRUE(has(texts, "(unnamed)"));
  EXPECT_TRUE(has(texts, "- 2 steps"));
  EXPECT_TRUE(buttons(v).empty()) << "the rows are for reading only";
}

TEST(Macros, NoScriptsAndNoBook) {
  DialogWindow w;
  w.open("macros");
  EXPECT_EQ(w.app->dialog->list, Json::array());
  EXPECT_NE(w.node("label", "This workbook has no scripts or macros."), nullptr);
  EXPECT_NE(w.node("label", "Automation in this workbook. Ombrisk runs its own scripts; a file's VBA project is preserved "
                            "but not executed."),
            nullptr);
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
  // Without a workbook the listing fails: the list stays absent.
  ASSERT_TRUE(run_ui_command(*w.app, "file.close", Json::object()));
  w.open("macros");
  EXPECT_FALSE(w.app->dialog->list);
  EXPECT_NE(w.node("label", "This workbook has no scripts or macros."), nullptr);
}

// A script of `steps` cell.set steps writing 1, 2, ... into A1, A2, ... of the active workbook.
void long_script(DialogWindow& w, int steps) {
  Json commands = Json::array();
  for (int i = 1; i <= steps; ++i)
    commands.push_back(Json{{"command", "cell.set"}, {"params", {{"cell", "A" + std::to_string(i)}, {"input", std::to_string(i)}}}});
  ASSERT_TRUE(run_ui_command(*w.app, "automate.newScript", Json{{"name", "Long"}, {"commands", std::move(commands)}}));
}

// Run in Macros hands the script to Running Script, which runs it a few steps a frame, shows the step it
// is at, and stops on Escape before another step: the steps run stay, a toast says where it stopped and
// one undo takes the run back.
TEST(RunningScript, ShowsTheStepAndEscapeStopsItAfterTheStepThatRan) {
  DialogWindow w;
  long_script(w, 300);
  w.open("macros");
  ASSERT_TRUE(w.click("button", "Run"));
  EXPECT_EQ(w.name(), "scriptRun");
  w.frame();
  EXPECT_NE(w.node("label", "Step 1 of 300"), nullptr);
  EXPECT_NE(w.node("progress", "Step 1 of 300"), nullptr);
  EXPECT_TRUE(w.app->dialog);
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
  ASSERT_TRUE(w.app->toast);
  int stopped = 0;
  ASSERT_EQ(std::sscanf(w.app->toast->text.c_str(), "The script was stopped after step %d of 300.", &stopped), 1)
      << w.app->toast->text;
  EXPECT_GT(stopped, 1);
  EXPECT_LT(stopped, 300);
  EXPECT_EQ(cell(w, "A" + std::to_string(stopped)).as_number(), stopped);
  EXPECT_TRUE(cell(w, "A" + std::to_string(stopped + 1)).is_empty());
  for (int i = 0; i < 5; ++i) w.frame();
  EXPECT_TRUE(cell(w, "A" + std::to_string(stopped + 1)).is_empty());  // nothing runs on
  ASSERT_TRUE(run_ui_command(*w.app, "edit.undo", Json::object()));
  EXPECT_TRUE(cell(w, "A1").is_empty());

  // Cancel does the same; a run left alone goes to its end and closes.
  DialogWindow c;
  long_script(c, 300);
  c.open("scriptRun", Json{{"script", "Long"}});
  ASSERT_TRUE(c.click("button", " Cancel "));
  EXPECT_FALSE(c.app->dialog);
  EXPECT_TRUE(cell(c, "A300").is_empty());
  c.open("scriptRun", Json{{"script", "Long"}});
  for (int i = 0; i < 400 && c.app->dialog; ++i) c.frame();
  EXPECT_FALSE(c.app->dialog);
  EXPECT_EQ(cell(c, "A300").as_number(), 300);
}

// While it runs, the script acts on its own workbook, whichever the window shows; a script that reaches
// another workbook is refused whole in the box titled "Macros".
TEST(RunningScript, ActsOnItsOwnWorkbookWhenAnotherIsShown) {
  DialogWindow w;
  ASSERT_TRUE(run_ui_command(*w.app, "file.new", Json::object()));
  long_script(w, 300);
  w.open("scriptRun", Json{{"script", "Long"}});
  ASSERT_TRUE(run_ui_command(*w.app, "window.activate", Json{{"index", 0}}));
  for (int i = 0; i < 400 && w.app->dialog; ++i) w.frame();
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.app->engine.active, 0u);
  EXPECT_TRUE(cell(w, "A1").is_empty());
  ASSERT_TRUE(run_ui_command(*w.app, "window.activate", Json{{"index", 1}}));
  EXPECT_EQ(cell(w, "A300").as_number(), 300);

  ASSERT_TRUE(run_ui_command(*w.app, "automate.newScript", Json::parse(R"({"name": "Out", "commands": [
      {"command": "cell.set", "params": {"cell": "B1", "input": "x"}},
      {"command": "window.activate", "params": {"index": 0}}]})")));
  w.open("scriptRun", Json{{"script", "Out"}});
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.message(), "Macros: " + error_display_text(engine::other_book_refusal("window.activate").text()));
  EXPECT_TRUE(cell(w, "B1").is_empty());
}

TEST(Journal, NewestFirstAtMostFiveHundredAndLiveWhileOpen) {
  DialogWindow w;
  for (int i = 1; i <= 505; ++i) set(w, "A" + std::to_string(i), std::to_string(i));
  w.open("journal");
  const std::vector<std::string> lines = labels_starting(w, "cell.set ");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], R"(cell.set {"cell":"A505","input":"505"})");
  EXPECT_EQ(lines[1], R"(cell.set {"cell":"A504","input":"504"})");
  // Scrolled to the end, the last line is the 500th newest.
  const platform::Vec2 at = w.node("label", lines[0])->rect.center();
  w.frame({platform::InputEvent::moved(at)});
  for (int i = 0; i < 200; ++i) w.frame({platform::InputEvent::wheel({0, -2000})});
  const std::vector<std::string> end = labels_starting(w, "cell.set ");
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), R"(cell.set {"cell":"A6","input":"6"})");
  // A command run while the journal is open shows at once, at the top.
  for (int i = 0; i < 200; ++i) w.frame({platform::InputEvent::wheel({0, 2000})});
  ASSERT_TRUE(run_ui_command(*w.app, "home.bold", Json::object()));
  w.frame();  // the frame that installs the bold face draws nothing
  w.frame();
  EXPECT_EQ(w.name(), "journal");
  EXPECT_EQ(labels_starting(w, "home.bold").size(), 1u);
}

TEST(Agents, SaysListenersAreOffCountsTheCommandsAndLeadsToTheSearch) {
  DialogWindow w;
  w.open("agents");
  EXPECT_NE(w.node("label", "Automation listeners are disabled in Ombrisk Dozev."), nullptr);
  const std::string count = std::to_string(engine::command_registry().size()) + " engine commands are available.";
  EXPECT_NE(w.node("label", count), nullptr) << count;
  const std::vector<std::string> texts = painted(w);
  for (const std::string& t : texts) EXPECT_EQ(t.find("--control"), std::string::npos) << t;
  ASSERT_TRUE(w.click("button", " Search Commands "));
  EXPECT_EQ(w.name(), "commandSearch");
}

TEST(PickList, OffersTheDistinctTextsAboveInByteOrderAndEntersTextsAsTexts) {
  struct Case {
    std::string chosen;
    core::Value entered;
    std::string input;  // as sent
  };
  const Case cases[] = {
      {"a", core::text_value("a"), "'a"},
      {"10", core::Value::number(10), "10"},
      {"TRUE", core::Value::boolean(true), "TRUE"},
      {"=1+1", core::text_value("=1+1"), "'=1+1"},
      {"001", core::text_value("001"), "'001"},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    for (const auto& [a1, input] : std::vector<std::pair<std::string, std::string>>{
             {"A1", "'001"}, {"A2", "'=1+1"}, {"A3", "10"}, {"A4", "TRUE"}, {"A5", "b"}, {"A6", "a"}, {"A7", "a"}})
      set(w, a1, input);
    select(w, "A8");
    w.open("pickList");
    w.app->sent_commands.clear();
    EXPECT_EQ(buttons(w), (std::vector<std::string>{"001", "10", "=1+1", "TRUE", "a", "b"}));
    ASSERT_TRUE(w.click("button", c.chosen));
    EXPECT_FALSE(w.app->dialog) << c.chosen;
    ASSERT_EQ(w.sent().size(), 1u) << c.chosen;
    EXPECT_EQ(w.sent()[0], (std::pair<std::string, Json>("cell.set", Json{{"input", c.input}}))) << c.chosen;
    EXPECT_EQ(cell(w, "A8"), c.entered) << c.chosen;
  }
}

TEST(PickList, NothingToOfferInTheFirstRowBelowAnEmptyCellOrWithoutABook) {
  DialogWindow w;
  set(w, "B1", "x");
  set(w, "B3", "y");
  for (const char* at : {"B1", "B5"}) {
    select(w, at);
    w.open("pickList");
    EXPECT_TRUE(buttons(w).empty()) << at;
    w.key(Key::Escape);
    EXPECT_FALSE(w.app->dialog) << at;
  }
  // The list is read afresh: a value entered above while the dialog is open shows.
  select(w, "B5");
  w.open("pickList");
  ASSERT_TRUE(engine::run_command_for_ui(w.app->engine, "cell.set", Json{{"cell", "B4"}, {"input", "z"}}));
  w.frame();  // a frame after a change of the workbook may only check its fonts
  w.frame();
  EXPECT_EQ(buttons(w), (std::vector<std::string>{"y", "z"}));
  w.key(Key::Escape);
  ASSERT_TRUE(run_ui_command(*w.app, "file.close", Json{{"force", true}}));
  ASSERT_TRUE(w.app->engine.books.empty());
  w.open("pickList");
  EXPECT_EQ(w.name(), "pickList");
  EXPECT_TRUE(buttons(w).empty());
}

TEST(CommentAndNote, ThreadedUnlessFalseSeededWithTheCellsTextAndSentOnOk) {
  struct Case {
    Json args;
    std::string state, title, label, command;
  };
  const Case cases[] = {
      {Json::object(), "comment", "New Comment", "Start a conversation:", "review.newComment"},
      {Json{{"threaded", "no"}}, "comment", "New Comment", "Start a conversation:", "review.newComment"},
      {Json{{"threaded", true}}, "comment", "New Comment", "Start a conversation:", "review.newComment"},
      {Json{{"threaded", false}}, "note", "New Note", "Note:", "review.newNote"},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    select(w, "C3");
    w.open("comment", c.args);
    ASSERT_EQ(w.name(), c.state) << c.args;
    EXPECT_EQ(w.app->dialog->title, c.title);
    EXPECT_EQ(w.values(), (Json{{"text", ""}})) << c.args;
    EXPECT_TRUE(has(painted(w), c.label)) << c.label;
    ASSERT_TRUE(click_text_field(w));
    w.type("Check the total");
    w.frame();
    ASSERT_TRUE(w.click("button", "   OK   "));
    EXPECT_FALSE(w.app->dialog) << w.message();
    EXPECT_EQ(w.last_params(c.command), (Json{{"text", "Check the total"}})) << c.command;
  }
  // A cell that already holds a note starts with its text.
  DialogWindow w;
  select(w, "D4");
  ASSERT_TRUE(run_ui_command(*w.app, "review.newNote", Json{{"text", "Ask Sam"}}));
  for (const Json& args : {Json{{"threaded", false}}, Json::object()}) {
    w.open("comment", args);
    EXPECT_EQ(w.values(), (Json{{"text", "Ask Sam"}})) << args;
    w.key(Key::Escape);
  }
}

TEST(OpenLink, WarnsAndOpensOnlyWebAndMailAddresses) {
  const std::string warning =
      "This workbook asks to open the address below. Links can lead to harmful sites or start other programs: open it "
      "only if you trust the workbook.";
  struct Case {
    Json args;
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {Json{{"url", "https://example.com/a"}}, "https://example.com/a", true},
      {Json{{"url", "mailto:sam@example.com"}}, "mailto:sam@example.com", true},
      {Json{{"url", "file:///etc/passwd"}}, "file:///etc/passwd", false},
      {Json{{"url", 5}}, "", false},
      {Json::object(), "", false},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    w.open("openLink", c.args);
    EXPECT_EQ(w.values(), (Json{{"url", c.url}})) << c.args;
    EXPECT_NE(w.node("label", warning + "\n\n" + c.url), nullptr) << c.args;
    ASSERT_TRUE(w.click("button", "   OK   "));
    EXPECT_EQ(w.last_params("link.open"), (Json{{"url", c.url}})) << c.args;
    if (c.opens) {
      EXPECT_FALSE(w.app->dialog) << c.url;
    } else {
      EXPECT_EQ(w.name(), "openLink") << c.url;
      ASSERT_TRUE(w.app->message_box) << c.url;
      EXPECT_EQ(w.app->message_box->title, "Open Hyperlink");
    }
  }
  // Cancel opens nothing.
  DialogWindow w;
  w.open("openLink", Json{{"url", "https://example.com/"}});
  ASSERT_TRUE(w.click("button", " Cancel "));
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.was_sent("link.open"));
}

}  // namespace
}  // namespace quorvel::ui::automation_dialogs_test
