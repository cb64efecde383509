#pragma once
// The window with a dialog open in the headless harness, driven as a user drives it: keys, typed
// text and clicks on what the accessibility record shows, with the road's record of commands.

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::test_support {

struct DialogWindow {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;

  explicit DialogWindow(HostServices host = {}, bool dark = false) {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    editor::install_cell_editor(*app);
    app->clock = [this] { return now; };
    app->record_commands = true;
    app->ui_state.dark = dark;
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1200, 800});
    for (int i = 0; i < 3; ++i) frame();
  }
  platform::HarnessFrame frame(std::vector<platform::InputEvent> events = {}) {
    now += 16;
    return h->frame(std::move(events), 16);
  }
  void key(platform::Key k, platform::Modifiers m = {}) {
    frame({platform::InputEvent::key_event(k, true, m), platform::InputEvent::key_event(k, false, m)});
  }
  void type(const std::string& text) { frame({platform::InputEvent::text_event(text)}); }
  void tab(int times = 1, bool back = false) {
    platform::Modifiers m;
    m.shift = back;
    for (int i = 0; i < times; ++i) key(platform::Key::Tab, m);
  }
  // Opens a dialog as `ui.dialog` does and draws it.
  void open(const std::string& name, Json args = Json::object()) {
    args["name"] = name;
    const auto r = run_ui_command(*app, "ui.dialog", args);
    EXPECT_TRUE(r) << name;
    // Two frames drawn (a frame that installs a workbook's fonts draws nothing).
    for (int drawn = 0, i = 0; drawn < 2 && i < 6; ++i)
      if (!frame().accessibility.empty()) ++drawn;
  }
  std::string name() const { return app->dialog ? app->dialog->name : std::string(); }
  Json values() const { return app->dialog->values.to_json(); }
  const platform::AccessNode* node(std::string_view kind, std::string_view label) {
    for (const platform::AccessNode& n : h->ctx().accessibility())
      if (n.kind == kind && n.label == label) return &n;
    return nullptr;
  }
  const platform::AccessNode* focused() {
    const std::optional<platform::Id> f = h->ctx().focused();
    if (!f) return nullptr;
    for (const platform::AccessNode& n : h->ctx().accessibility())
      if (n.id == *f) return &n;
    return nullptr;
  }
  bool click(std::string_view kind, std::string_view label) {
    const platform::AccessNode* b = node(kind, label);
    EXPECT_NE(b, nullptr) << kind << " " << label;
    if (!b) return false;
    const platform::Vec2 at = b->rect.center();
    frame({platform::InputEvent::moved(at)});
    frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
           platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
    frame();
    return true;
  }
  // Tabs until a control of that kind and label has the keyboard (at most 40 steps).
  bool tab_to(std::string_view kind, std::string_view label) {
    for (int i = 0; i < 40; ++i) {
      const platform::AccessNode* f = focused();
      if (f && f->kind == kind && f->label == label) return true;
      tab();
    }
    ADD_FAILURE() << "no " << kind << " " << label << " in the tab order";
    return false;
  }
  // What the road sent, in order: (command, parameters).
  std::vector<std::pair<std::string, Json>> sent() const { return app->sent_commands; }
  bool was_sent(std::string_view id) const {
    return std::any_of(app->sent_commands.begin(), app->sent_commands.end(), [&](const auto& c) { return c.first == id; });
  }
  Json last_params(std::string_view id) const {
    for (auto it = app->sent_commands.rbegin(); it != app->sent_commands.rend(); ++it)
      if (it->first == id) return it->second;
    return nullptr;
  }
  // The engine's journal as `engine.journal` answers it.
  Json journal() {
    const ControlResult r = run_control_request(*app, h->ctx(), "engine.journal", Json::object());
    const Json* reply = std::get_if<Json>(&r);
    return reply && reply->contains("result") ? (*reply)["result"] : Json::array();
  }
  std::string message() const { return app->message_box ? app->message_box->title + ": " + app->message_box->text : ""; }
};

}  // namespace quorvel::ui::test_support
