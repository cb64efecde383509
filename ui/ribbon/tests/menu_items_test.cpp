// Menu rows in the UI object's frame, and the frame's message box and palette as a user meets them.
#include <nlohmann/json.hpp>

#include "engine/engine_records.hpp"
#include "ui/clipboard_bridge.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/ribbon/menu_items.hpp"

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "ui/platform/harness.hpp"
#include "ui/tests/support/stand_in_views.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/widgets/palette.hpp"

namespace quorvel::ui::ribbon {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Vec2;

// The UI object with extra drawing after its own frame (a menu, a palette).
class TestApp : public UiApp {
 public:
  using UiApp::UiApp;
  // Starts empty, so the frames the fixture runs while it is being built draw nothing extra; a
  // test assigns it afterwards and it then runs in each later frame.
  std::function<void(platform::Context&)> extra;
  void frame_ui(platform::Context& ctx) override {
    UiApp::frame_ui(ctx);
    if (extra) extra(ctx);
  }
};

// The callbacks set up here capture `this`, so a fixture has to stay where it was built. `h` is
// made from `*app` and declared after it, which means it is destroyed first.
struct Fixture {
  std::unique_ptr<TestApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  std::string clipboard = "x\r\ny";
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    HostServices host;
    // Reads the member at call time, so a test can change `clipboard` after construction and the
    // next paste sees the new text.
    host.read_clipboard_text = [this] { return std::optional<std::string>(clipboard); };
    app = std::make_unique<TestApp>(std::move(e), std::move(host));
    app->clock = [this] { return now; };
    h = std::make_unique<platform::Harness>(*app, Vec2{1440, 900});
    for (int i = 0; i < 4; ++i) frame();
  }
  platform::HarnessFrame frame(std::vector<InputEvent> events = {}) {
    // The app's clock and the harness advance by the same 16 ms; after the four opening frames
    // `now` is 1,000,064.
    now += 16;
    return h->frame(std::move(events), 16);
  }
  // The pointer gets a frame of its own first, so the target has been drawn under it before the
  // press and release arrive together in the next one.
  void click(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
  }
  std::size_t logged() const { return app->engine.action_log.size(); }
};

std::vector<InputEvent> key(Key k) { return {InputEvent::key_event(k, true), InputEvent::key_event(k, false)}; }

// Covers the forms a row can take: a command, a separator, a dialog prefix with a name, the bare
// word "dialog", and a label that only resembles a separator.
TEST(MenuItems, EachRowRunsOneServiceOnce) {
  const std::vector<MenuItem> items{
      {"Paste", "edit.paste", Json{{"ignored", true}}},
      {"-", "edit.copy", Json::object()},
      {"Go To...", "dialog:goTo", Json{{"reference", "B2"}}},
      {"Bad", "dialog", Json::object()},
      {"--", "cell.set", Json{{"cell", "C3"}, {"input", "7"}}},
  };
  Fixture f;
  test_support::draw_every_view(*f.app);
  // Runs inside the frames of `click` too, so the menu is redrawn at the same fixed place and the
  // rectangles saved below stay valid for the later clicks. `items` is declared before `f` and
  // outlives it.
  f.app->extra = [&](platform::Context& ctx) {
    widgets::Area menu(ctx, platform::Id::fixed("menu"), {{100, 300}, {400, 600}}, widgets::Flow::TopDown);
    show_menu_items(*f.app, menu, items);
  };
  const platform::HarnessFrame out = f.frame();
  // Indices here skip the separator: rows[1] is items[2], and rows[3] is items[4].
  std::vector<platform::AccessNode> rows;
  for (const auto& n : out.accessibility)
    if (n.kind == "menu_item") rows.push_back(n);
  ASSERT_EQ(rows.size(), 4u);  // the "-" row is a separator
  // Only the exact label "-" separates; "--" is an ordinary row that runs its command.
  EXPECT_EQ(rows[3].label, "--");
  EXPECT_GE(rows[0].rect.width(), 220);
  EXPECT_GE(rows[0].rect.height(), 22);

  // "edit.paste" pastes the clipboard's text (CR LF as LF) whatever the argument.
  std::size_t before = f.logged();
  f.click(rows[0].rect.center());
  ASSERT_EQ(f.logged(), before + 1);
  EXPECT_EQ(f.app->engine.action_log.back().command, "edit.paste");
  EXPECT_EQ(f.app->engine.action_log.back().params.value("text", ""), "x\ny");
  EXPECT_FALSE(f.app->engine.action_log.back().params.contains("ignored"));

  // "dialog:goTo" opens that dialog with a copy of the argument; nothing is logged.
  before = f.logged();
  f.click(rows[1].rect.center());
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "goTo");
  EXPECT_EQ(opening_args(*f.app->dialog), (Json{{"reference", "B2"}}));
  EXPECT_EQ(items[2].argument, (Json{{"reference", "B2"}}));
  EXPECT_EQ(f.logged(), before);
  // Clears the dialog so that the next row is clicked without one open.
  f.app->dialog.reset();

  // "dialog" alone is a command id the engine does not have: the toast says it isn't there yet.
  f.click(rows[2].rect.center());
  EXPECT_FALSE(f.app->message_box);
  ASSERT_TRUE(f.app->toast);
  EXPECT_EQ(f.app->toast->text, "Dialog isn't available yet");
  f.frame();

  before = f.logged();
  f.click(rows[3].rect.center());
  ASSERT_EQ(f.logged(), before + 1);
  EXPECT_EQ(f.app->engine.action_log.back().command, "cell.set");
  // Running the row leaves the caller's argument as it was.
  EXPECT_EQ(items[4].argument, (Json{{"cell", "C3"}, {"input", "7"}}));
}

TEST(MenuItems, ThePasteOfTheProgramsOwnCopyIsTheInternalPaste) {
  Fixture f;
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "5"}}));
  ASSERT_TRUE(run_ui_command(*f.app, "edit.copy", Json::object()));
  ASSERT_TRUE(f.app->engine.clipboard);
  // Makes the host's clipboard equal to the engine's copied text. With text from elsewhere, as in
  // the test above, the paste carries a "text" parameter; here it must not.
  f.clipboard = f.app->engine.clipboard->text;
  remember_own_copy(*f.app, "edit.copy");  // what the copy does once the clipboard holds its text
  const MenuItem paste{"Paste", "edit.paste", nullptr};
  run_menu_item(*f.app, paste);
  EXPECT_EQ(f.app->engine.action_log.back().command, "edit.paste");
  EXPECT_FALSE(f.app->engine.action_log.back().params.contains("text"));
}

TEST(UiFrame, AFailedCommandShowsTheBoxAndEnterClosesIt) {
  Fixture f;
  // The call itself sets the message box, before a frame has run; the next frame draws it, and its
  // text is looked up among the accessibility nodes.
  invoke_command(*f.app, "file.new", Json{{"sample", "x"}});
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Ombrisk");
  const platform::HarnessFrame out = f.frame();
  bool shown = false;
  for (const auto& n : out.accessibility) shown |= n.kind == "message_box" && n.label == f.app->message_box->text;
  EXPECT_TRUE(shown);
  f.frame(key(Key::Enter));
  EXPECT_FALSE(f.app->message_box);
}

TEST(UiFrame, PaletteKeysPickAndTheActiveCellStays) {
  Fixture f;
  const engine::OpenWorkbook* book = f.app->engine.active_book();
  ASSERT_TRUE(book);
  // A copy of the cell, not a reference, so it keeps the starting position to compare with at the
  // end.
  const auto active_before = book->active_cell;
  std::optional<std::string> pick;
  bool arrows_reached_the_rest = false;
  const platform::Id popup = platform::Id::fixed("font_color_menu");
  f.app->extra = [&](platform::Context& ctx) {
    ctx.open_popup(popup);
    if (auto r = ctx.begin_popup(popup, {200, 300}, platform::Anchor::LeftTop, ctx.screen_rect(), {240, 220})) {
      widgets::Area area(ctx, popup, *r, widgets::Flow::TopDown, 2);
      const std::uint32_t theme[12] = {0xFFFFFF, 0, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132, 0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E, 0x467886, 0x96607D};
      // Assigned only when the palette returns a colour, so a later frame without a choice does
      // not erase the pick.
      if (auto p = widgets::color_palette(area, theme, "Automatic")) pick = p;
      ctx.end_popup();
    }
    // Asked after the popup has had its turn in the same frame: a key the palette used must no
    // longer read as pressed. The |= keeps a single leak from any frame.
    for (Key k : {Key::ArrowLeft, Key::ArrowRight, Key::ArrowDown, Key::Enter}) arrows_reached_the_rest |= ctx.input().key_pressed(k);
  };
  // Opens the popup before the first key is sent.
  f.frame();
  // One key per frame: left and right, six steps down, then Enter. The expected #C00000 is not one
  // of the twelve theme values passed in.
  for (Key k : {Key::ArrowLeft, Key::ArrowRight, Key::ArrowDown, Key::ArrowDown, Key::ArrowDown, Key::ArrowDown,
                Key::ArrowDown, Key::ArrowDown, Key::Enter})
    f.frame(key(k));
  EXPECT_EQ(pick, "#C00000");
  EXPECT_FALSE(arrows_reached_the_rest);
  EXPECT_EQ(f.app->engine.active_book()->active_cell, active_before);
}

}  // namespace
}  // namespace quorvel::ui::ribbon
