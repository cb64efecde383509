// Key tips as a user types them, through the frame: Alt, then every sequence of the key-tip table
// reaches its row's target; the keys never reach the grid; Escape, Ctrl and clicks leave the mode.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/keytip_input.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::ribbon::keytip_sequences_test {

using keytips::KeyTipEntry;
using keytips::KeyTipKind;
using platform::InputEvent;
using platform::Key;
using platform::Modifiers;
using platform::Vec2;

constexpr std::uint32_t LEFT_ALT = 226;

InputEvent alt(bool pressed) {
  Modifiers m;
  m.alt = pressed;
  return InputEvent::key_event(Key::Unknown, pressed, m, false, LEFT_ALT);
}
Key key_of(char c) { return c >= 'A' && c <= 'Z' ? Key(int(Key::A) + (c - 'A')) : Key(int(Key::Num0) + (c - '0')); }
// A letter as the window system delivers it: the key, the text it typed, the release.
std::vector<InputEvent> typed(char c) {
  return {InputEvent::key_event(key_of(c), true), InputEvent::text_event(std::string(1, char(c >= 'A' && c <= 'Z' ? c + 32 : c))),
          InputEvent::key_event(key_of(c), false)};
}

struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  // The ribbon request a completed sequence left, seen right after the key-tip step.
  std::optional<std::string> request;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    app->record_commands = true;
    test_support::draw_every_view(*app, ViewKind::Dialog);
    install_ribbon(*app);
    install_frame_view(*app, "keytips", [this](UiApp& a, platform::Context& ctx, platform::Rect) {
      run_keytip_step(a, ctx);
      if (a.ui_state.ribbon_request) request = a.ui_state.ribbon_request;
      return Vec2{};
    });
    h = std::make_unique<platform::Harness>(*app, Vec2{1440, 900});
    for (int i = 0; i < 4; ++i) frame();
  }
  void frame(std::vector<InputEvent> events = {}) {
    now += 16;
    h->frame(std::move(events), 16);
  }
  void tips_on() { frame({alt(true), alt(false)}); }
  // Back to a quiet window between sequences.
  void settle() {
    app->dialog.reset();
    app->message_box.reset();
    app->toast.reset();
    app->cell_editor.reset();
    app->backstage.reset();
    // Escape walks out of the mode as a user would; the menus it held open close with it.
    // A drop-down a sequence opened (its filter field holding the keys) closes with one more:
    // pressed while a pop-up or a field is still open.
    for (int i = 0; i < 8 && app->keytips.sequence; ++i)
      frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
    for (int i = 0; i < 2 && (h->ctx().any_popup_open() || h->ctx().focused()); ++i)
      frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
    app->keytips = KeyTipState{};
    app->sent_commands.clear();
    app->ui_state.ribbon_tab = "Home";
    request.reset();
    frame();
  }
  // Nothing was sent but the tab switches of the sequence's first letter.
  bool only_tab_switches() const {
    for (const auto& [c, p] : app->sent_commands)
      if (c != "ui.ribbonTab") return false;
    return true;
  }
  bool sent(std::string_view id) const {
    for (const auto& [c, p] : app->sent_commands)
      if (c == id) return true;
    return false;
  }
};

TEST(KeyTipSequences, EveryRowReachesItsTarget) {
  Fixture f;
  int checked = 0;
  for (const KeyTipEntry& row : keytips::keytip_table()) {
    f.settle();
    f.tips_on();
    ASSERT_TRUE(f.app->keytips.sequence) << row.keys;
    SCOPED_TRACE(std::string(row.keys) + " → " + std::string(row.target));
    // F is the File button's: it opens the File view, whose own key tips take the next letters
    // (the backstage tests); without the File view, as here, its rows run as commands.
    for (char c : row.keys) f.frame(typed(c));
    switch (row.kind) {
      case KeyTipKind::Command:
        // Sent through the road; one the build lacks says so by its label; one sent without the
        // cells it acts on opens its form.
        if (const std::optional<std::string_view> form = asked_form_of(row.target)) {
          ASSERT_TRUE(f.app->dialog);
          EXPECT_EQ(f.app->dialog->name, *form);
        } else {
          EXPECT_TRUE(f.sent(row.target) || (f.app->toast && f.app->toast->text.find("isn't available yet") != std::string::npos));
        }
        EXPECT_FALSE(f.app->keytips.sequence);
        break;
      case KeyTipKind::Dialog:
        ASSERT_TRUE(f.app->dialog);
        EXPECT_EQ(f.app->dialog->name, row.target);
        EXPECT_FALSE(f.app->keytips.sequence);
        break;
      case KeyTipKind::Unavailable:
        EXPECT_EQ(engine::find_command(row.target), nullptr);
        EXPECT_TRUE(f.only_tab_switches());
        EXPECT_FALSE(f.app->keytips.sequence);
        break;
      case KeyTipKind::Activate:
        EXPECT_EQ(f.request, std::string(row.target));
        EXPECT_FALSE(f.app->keytips.sequence);
        break;
      case KeyTipKind::Tab:
        EXPECT_EQ(f.app->ui_state.ribbon_tab, row.target);
        EXPECT_EQ(f.app->keytips.sequence.has_value(), keytips::keytip_prefix_exists(row.keys));
        break;
      case KeyTipKind::Submenu:
        ASSERT_TRUE(f.app->keytips.sequence);
        EXPECT_EQ(*f.app->keytips.sequence, row.keys);
        EXPECT_TRUE(f.only_tab_switches());
        break;
    }
    // None of the letters reached the grid as an edit.
    // (AutoSum next to no numbers starts the cell editor with =SUM() by design.)
    if (row.target != std::string_view("formulas.autoSum")) EXPECT_FALSE(f.app->cell_editor);
    ++checked;
  }
  EXPECT_EQ(checked, 364);
}

TEST(KeyTipSequences, ModeOnOffAndKeysThatDoNothing) {
  Fixture f;
  f.tips_on();
  ASSERT_TRUE(f.app->keytips.sequence);
  EXPECT_EQ(*f.app->keytips.sequence, "");
  f.tips_on();  // Alt again hides them
  EXPECT_FALSE(f.app->keytips.sequence);
  f.frame({InputEvent::key_event(Key::F10, true), InputEvent::key_event(Key::F10, false)});
  ASSERT_TRUE(f.app->keytips.sequence);
  // "HZZ": the Z's extend no row, the sequence stays "H", nothing is sent but the tab switch.
  for (char c : std::string("HZZ")) f.frame(typed(c));
  ASSERT_TRUE(f.app->keytips.sequence);
  EXPECT_EQ(*f.app->keytips.sequence, "H");
  ASSERT_EQ(f.app->sent_commands.size(), 1u);
  EXPECT_EQ(f.app->sent_commands[0].first, "ui.ribbonTab");
  EXPECT_FALSE(f.app->cell_editor);
  // Escape drops one letter, then leaves the mode.
  f.frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
  ASSERT_TRUE(f.app->keytips.sequence);
  EXPECT_EQ(*f.app->keytips.sequence, "");
  f.frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
  EXPECT_FALSE(f.app->keytips.sequence);
}

TEST(KeyTipSequences, AltChordCtrlAndClicksReset) {
  Fixture f;
  // Alt held, H typed, Alt let go: H acts as the key tip and the release does not toggle.
  Modifiers m;
  m.alt = true;
  f.frame({alt(true), InputEvent::key_event(Key::H, true, m), InputEvent::key_event(Key::H, false, m)});
  ASSERT_TRUE(f.app->keytips.sequence);
  EXPECT_EQ(*f.app->keytips.sequence, "H");
  f.frame({alt(false)});
  ASSERT_TRUE(f.app->keytips.sequence);
  EXPECT_EQ(*f.app->keytips.sequence, "H");
  // A Ctrl chord leaves the mode and works as a shortcut.
  Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  f.frame({InputEvent::key_event(Key::B, true, ctrl), InputEvent::key_event(Key::B, false, ctrl)});
  EXPECT_FALSE(f.app->keytips.sequence);
  f.tips_on();
  ASSERT_TRUE(f.app->keytips.sequence);
  f.frame({InputEvent::moved({700, 600}), InputEvent::button_event({700, 600}, platform::PointerButton::Primary, true),
           InputEvent::button_event({700, 600}, platform::PointerButton::Primary, false)});
  EXPECT_FALSE(f.app->keytips.sequence);
  // A message box makes the frame busy: the mode resets.
  f.tips_on();
  f.app->message_box = MessageBox{"Ombrisk", "x"};
  f.frame();
  EXPECT_FALSE(f.app->keytips.sequence);
}

TEST(KeyTipSequences, TabsSwitchAndUncollapse) {
  Fixture f;
  f.app->ui_state.ribbon_collapsed = true;
  f.tips_on();
  f.frame(typed('A'));
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "Data");
  EXPECT_FALSE(f.app->ui_state.ribbon_collapsed);
  // E and O switch to Home and stay typed: E, S opens Paste Special.
  f.settle();
  f.app->ui_state.ribbon_tab = "View";
  f.tips_on();
  f.frame(typed('E'));
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "Home");
  ASSERT_TRUE(f.app->keytips.sequence);
  f.frame(typed('S'));
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "pasteSpecial");
}

}  // namespace quorvel::ui::ribbon::keytip_sequences_test
