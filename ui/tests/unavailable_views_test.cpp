// Requests for views the build cannot draw yet, and commands it lacks: each is answered with the toast
// "{title} isn't available yet" and leaves nothing open that nobody draws.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/platform/harness.hpp"
#include "ui/tests/support/stand_in_views.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::unavailable_views_test {
namespace {

using platform::Harness;
using platform::InputEvent;
using platform::Key;

struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<Harness> h;
  double now = 1'000'000;
  explicit Fixture(HostServices host = {}) {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    editor::install_cell_editor(*app);
    app->clock = [this] { return now; };
    h = std::make_unique<Harness>(*app, platform::Vec2{1200, 800});
    for (int i = 0; i < 4; ++i) frame();
  }
  void frame(std::vector<InputEvent> events = {}) {
    now += 16;
    h->frame(std::move(events), 16);
  }
  std::string toast() const { return app->toast ? app->toast->text : std::string(); }
};

HostServices printing_host() {
  HostServices host;
  host.submit_print = [](std::string, PrintSettings) { return plenk::make_reply_channel<PrintReply>().second; };
  return host;
}

TEST(UnavailableViews, PageAndPaneRequestsOpenNothingAndSaySo) {
  struct Case {
    std::string name;
    Json args;
    std::string toast;
  };
  const std::vector<Case> cases = {
      {"options", Json::object(), "Options isn't available yet"},
      {"backstage", Json{{"page", "print"}}, "Print isn't available yet"},
      {"backstage", Json{{"page", "nothing"}}, "Home isn't available yet"},
      {"watch", Json::object(), "Watch Window isn't available yet"},
      {"formatChart", Json::object(), "Format Chart Area isn't available yet"},
      {"selectionPane", Json::object(), "Selection isn't available yet"},
      {"comments", Json::object(), ""},  // runs review.showComments; the pane has no body yet
      // A name no dialog has opens nothing, silently.
      {"someNewDialog", Json::object(), ""},
      {"", Json::object(), ""},
      {"Zoom", Json::object(), ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    Json params = c.args;
    params["name"] = c.name;
    const auto r = run_ui_command(*f.app, "ui.dialog", params);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r.value(), (Json{{"dialog", nullptr}})) << c.name;
    EXPECT_FALSE(f.app->dialog) << c.name;
    EXPECT_FALSE(f.app->backstage) << c.name;
    EXPECT_TRUE(f.app->task_pane.empty()) << c.name;
    EXPECT_FALSE(f.app->message_box) << c.name;
    EXPECT_EQ(f.toast(), c.toast) << c.name;
    // The toast goes after its 2,500 ms like any other.
    f.frame();
    f.now += 2600;
    f.frame();
    EXPECT_FALSE(f.app->toast) << c.name;
  }
}

// A dialog whose body the build does not have yet opens its window with the title and Cancel only;
// Escape or Cancel closes it.
TEST(UnavailableViews, DialogsWithoutABodyOpenTheirTitleAndCancel) {
  struct Case {
    std::string name;
    Json args;
    std::string state_name, title;
  };
  const std::vector<Case> cases = {
  };
  for (const Case& c : cases) {
    Fixture f;
    Json params = c.args;
    params["name"] = c.name;
    const auto r = run_ui_command(*f.app, "ui.dialog", params);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r.value(), (Json{{"dialog", c.state_name}})) << c.name;
    EXPECT_EQ(f.app->dialog->title, c.title) << c.name;
    EXPECT_FALSE(f.app->toast) << c.name;
    f.frame();
    std::vector<std::string> buttons;
    for (const platform::AccessNode& n : f.h->ctx().accessibility())
      if (n.kind == "button") buttons.push_back(n.label);
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), " Cancel "), buttons.end()) << c.name;
    EXPECT_EQ(std::find(buttons.begin(), buttons.end(), "   OK   "), buttons.end()) << c.name;
    f.frame({InputEvent::key_event(Key::Enter, true)});
    EXPECT_TRUE(f.app->dialog) << c.name;  // no OK row: Enter confirms nothing
    f.frame({InputEvent::key_event(Key::Escape, true)});
    EXPECT_FALSE(f.app->dialog) << c.name;
  }
}

TEST(UnavailableViews, FileViewRoadsLeaveTheGridAndTheEdit) {
  Fixture f(printing_host());
  // Ctrl+P's road: the File view's Print page, which draws nothing yet.
  begin_cell_edit(*f.app, std::string("12"));
  invoke_command(*f.app, "file.print", Json::object());
  EXPECT_FALSE(f.app->backstage);
  EXPECT_EQ(f.toast(), "Print isn't available yet");
  ASSERT_TRUE(f.app->cell_editor);  // the edit was not committed for a page that does not open
  EXPECT_EQ(f.app->cell_editor->text, "12");
  f.app->cell_editor.reset();
  EXPECT_EQ(run_ui_command(*f.app, "ui.backstage", Json{{"page", "saveAs"}}).value(), (Json{{"page", nullptr}}));
  EXPECT_EQ(f.toast(), "Save As isn't available yet");
  // The engine's own request for the options page.
  invoke_command(*f.app, "file.options", Json::object());
  EXPECT_FALSE(f.app->backstage);
  EXPECT_EQ(f.toast(), "Options isn't available yet");
}

TEST(UnavailableViews, EscapeClosesTheFileView) {
  Fixture f(printing_host());
  test_support::draw_every_view(*f.app, ViewKind::FileViewPage);
  invoke_command(*f.app, "file.print", Json::object());
  ASSERT_TRUE(f.app->backstage);
  EXPECT_EQ(f.app->backstage->page, 5);
  f.frame();
  ASSERT_TRUE(f.app->backstage);
  // A message box over the File view takes the first Escape.
  f.app->message_box = MessageBox{"Ombrisk", "text"};
  f.frame({InputEvent::key_event(Key::Escape, true)});
  EXPECT_FALSE(f.app->message_box);
  EXPECT_TRUE(f.app->backstage);
  f.frame({InputEvent::key_event(Key::Escape, true)});
  EXPECT_FALSE(f.app->backstage);
  f.frame();
  EXPECT_TRUE(f.app->grid_rect);
}

TEST(UnavailableViews, AnyStateInTheSlotIsDrawnAndClosesWithEscape) {
  Fixture f;
  DialogState d;
  d.name = "brandNew";
  d.title = "Brand New";
  f.app->dialog = d;
  f.app->backstage = Backstage{};
  f.frame();
  // The page the build cannot draw goes with the toast; the dialog stays with a window of its own.
  ASSERT_TRUE(f.app->dialog);
  EXPECT_FALSE(f.app->backstage);
  EXPECT_EQ(f.toast(), "Home isn't available yet");
  f.frame({InputEvent::key_event(Key::Escape, true)});
  EXPECT_FALSE(f.app->dialog);
}

TEST(UnavailableViews, ARowWithABodyOpensAndDrawsItsView) {
  Fixture f;
  int drawn = 0;
  bool stay = true;
  install_view_body(*f.app, ViewKind::Dialog, "openLink", [&](UiApp& app, widgets::Area&) {
    ++drawn;
    EXPECT_FALSE(app.dialog);  // the state is the frame's while it is drawn
    return stay;
  });
  open_dialog(*f.app, "openLink", Json{{"url", "https://example.com/"}});
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "openLink");
  EXPECT_EQ(f.app->dialog->title, "Open Hyperlink");
  EXPECT_EQ(f.app->dialog->values.to_json(), (Json{{"url", "https://example.com/"}}));
  EXPECT_EQ(f.app->dialog->command, "link.open");
  f.frame();
  f.frame();
  EXPECT_EQ(drawn, 2);
  stay = false;
  f.frame();
  EXPECT_FALSE(f.app->dialog);
  EXPECT_EQ(drawn, 3);
  // A name in another case opens nothing and clears the slot.
  open_dialog(*f.app, "zoom", Json::object());
  ASSERT_TRUE(f.app->dialog);
  open_dialog(*f.app, "Zoom", Json::object());
  EXPECT_FALSE(f.app->dialog);
}

TEST(UnavailableViews, CommandsTheBuildLacksAreNamedByTheirLabels) {
  struct Case {
    std::string id;
    std::string toast;
  };
  const std::vector<Case> cases = {
      // Without a label of its own, an id is named by its words.
      {"automate.playScript", "Play script isn't available yet"},
      {"no.suchCommand", "Such command isn't available yet"},
  };
  for (const Case& c : cases) {
    Fixture f;
    invoke_command(*f.app, c.id, Json::object());
    EXPECT_FALSE(f.app->message_box) << c.id;
    EXPECT_EQ(f.toast(), c.toast) << c.id;
  }
  // Real command errors keep their road: a refused command in a message box with its reason, a
  // disabled one as the engine's toast.
  Fixture f;
  invoke_command(*f.app, "file.new", Json{{"sample", "nothing"}});
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->text.find("unknown command"), std::string::npos);
  EXPECT_FALSE(f.app->toast);
  f.app->message_box.reset();
  invoke_command(*f.app, "edit.undo", Json::object());
  EXPECT_FALSE(f.app->message_box);
  EXPECT_NE(f.toast().find("is not available right now"), std::string::npos) << f.toast();
  // The control road still answers developers with the engine's own text.
  const auto r = run_ui_command(*f.app, "automate.playScript", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown command `automate.playScript`");
}

TEST(UnavailableViews, Names) {
  EXPECT_EQ(readable_name("data.sortAscending"), "Sort ascending");
  EXPECT_EQ(readable_name("x"), "X");
  EXPECT_EQ(readable_name("a."), "This command");
  EXPECT_EQ(command_label("file.saveAs"), "Save As");
  EXPECT_EQ(command_label("data.sortDescending"), "Sort Z to A");
  EXPECT_EQ(unavailable_text(Language::Spanish, "Go To"), "Ir a isn't available yet");  // the title translated
}

}  // namespace
}  // namespace quorvel::ui::unavailable_views_test
