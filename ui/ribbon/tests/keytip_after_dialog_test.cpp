// Key tips right after a dialog closes: a lone Alt pressed in the very next frame (a quick hand, or a
// slow frame) finds the keyboard back with the grid, not with the field of the dialog just gone, and
// the letter after it reaches the key tips, not the cell under the cursor.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/ui_app.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/keytip_input.hpp"
#include "ui/ribbon/ribbon.hpp"

namespace quorvel::ui::ribbon::keytip_after_dialog_test {

using platform::InputEvent;
using platform::Key;
using platform::Modifiers;
using platform::Vec2;

constexpr std::uint32_t AFTER_DIALOG_LEFT_ALT = 226;

InputEvent after_dialog_alt(bool pressed) {
  Modifiers m;
  m.alt = pressed;
  return InputEvent::key_event(Key::Unknown, pressed, m, false, AFTER_DIALOG_LEFT_ALT);
}

// The real dialogs (no stand-ins) over a blank book, with the ribbon's key-tip step.
struct AfterDialogWindow {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  AfterDialogWindow() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    app->record_commands = true;
    install_ribbon(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1440, 900});
    for (int i = 0; i < 4; ++i) frame();
  }
  void frame(std::vector<InputEvent> events = {}) {
    now += 16;
    h->frame(std::move(events), 16);
  }
  void press(Key k) { frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)}); }
  bool sent(std::string_view id) const {
    for (const auto& [c, p] : app->sent_commands)
      if (c == id) return true;
    return false;
  }
};

TEST(KeyTipsAfterADialog, ALoneAltInTheFrameAfterTheCloseTurnsThemOn) {
  const struct {
    const char* how;
    const char* password;  // typed into the dialog's field before the closing key
    Key close;
    bool lifted;  // the sheet's protection is gone afterwards
  } cases[] = {
      {"the right password and Enter", "pw", Key::Enter, true},
      {"a typed password and Escape", "pw", Key::Escape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    AfterDialogWindow w;
    ASSERT_TRUE(run_ui_command(*w.app, "review.protectSheet", Json{{"password", "pw"}}));
    open_dialog(*w.app, "unprotectSheet", Json::object());
    for (int i = 0; i < 3; ++i) w.frame();
    ASSERT_TRUE(w.app->dialog);
    ASSERT_TRUE(w.h->ctx().focused()) << "the password field takes the keyboard as the dialog opens";
    w.frame({InputEvent::text_event(c.password)});
    w.press(c.close);
    ASSERT_FALSE(w.app->dialog) << w.app->dialog->name;
    EXPECT_EQ(!w.app->engine.active_book()->model->sheets[0]->protection, c.lifted);

    // The next frame: Alt down and up, then R.
    w.frame({after_dialog_alt(true), after_dialog_alt(false)});
    ASSERT_TRUE(w.app->keytips.sequence) << "the Alt went to the closed dialog's field";
    EXPECT_EQ(*w.app->keytips.sequence, "");
    w.frame({InputEvent::key_event(Key::R, true), InputEvent::text_event("r"), InputEvent::key_event(Key::R, false)});
    w.frame();
    EXPECT_EQ(w.app->ui_state.ribbon_tab, "Review");
    EXPECT_FALSE(w.app->cell_editor) << "the R went to the grid";
    EXPECT_FALSE(w.sent("cell.set"));
  }
}

}  // namespace quorvel::ui::ribbon::keytip_after_dialog_test
