// The Ask local AI window driven like a user through the headless harness: the status-bar button,
// the Settings pop-up, a model listing and a chat request against the scripted local server, the
// preview and the cited answer; and what the window never shows (the token).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/open_workbook.hpp"
#include "local-ai/tests/support/local_server.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/local_ai/window.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::local_ai {
namespace {

using platform::AccessNode;
using platform::Harness;
using platform::InputEvent;
using platform::Id;
using platform::PointerButton;
using platform::Rect;
using quorvel::local_ai::test_support::ScriptedServer;
using nlohmann::json;

struct WindowFixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<Harness> h;
  std::vector<AccessNode> nodes;
  explicit WindowFixture(bool with_grid = false) {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    if (with_grid) grid::install_grid_view(*app);
    install_local_ai_window(*app);
    h = std::make_unique<Harness>(*app, platform::Vec2{1280, 860});
    for (int i = 0; i < 6; ++i) frame();
  }
  void frame(std::vector<InputEvent> events = {}) {
    auto f = h->frame(std::move(events), 16);
    nodes.assign(f.accessibility.begin(), f.accessibility.end());
  }
  // The last node with the label: the window's own controls are drawn after the frame's.
  const AccessNode* node(std::string_view label) const {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (it->label == label) return &*it;
    return nullptr;
  }
  void click(std::string_view label) {
    const AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    const platform::Vec2 at = n->rect.center();
    frame({InputEvent::moved(at), InputEvent::button_event(at, PointerButton::Primary, true)});
    frame({InputEvent::button_event(at, PointerButton::Primary, false)});
    frame();
  }
  void click_at(platform::Vec2 at) {
    frame({InputEvent::moved(at), InputEvent::button_event(at, PointerButton::Primary, true)});
    frame({InputEvent::button_event(at, PointerButton::Primary, false)});
    frame();
  }
  // Frames until the panel's job has ended and its outcome is applied.
  void settle() {
    for (int i = 0; i < 1000 && !quorvel::local_ai::panel_idle(app->local_ai); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
    frame();
  }
  void set_cell(std::string cell, std::string input) {
    ASSERT_TRUE(run_engine_command(*app, "cell.set", Json{{"cell", std::move(cell)}, {"input", std::move(input)}}));
  }
};

TEST(LocalAiWindow, TurnOnPickAModelPreviewAskAndReadACitedAnswer) {
  WindowFixture f;
  f.set_cell("A1", "Revenue rose 4% in March.");
  f.set_cell("A2", "Costs were flat.");
  ASSERT_TRUE(run_engine_command(*f.app, "selection.set", Json{{"range", "A1:A2"}}));
  f.frame();
  auto& p = f.app->local_ai;
  EXPECT_FALSE(p.open);
  f.click("Ask local AI");
  ASSERT_TRUE(p.open);
  ASSERT_TRUE(f.node("Set up a local model in Settings"));
  EXPECT_TRUE(f.node("Preview the content before sending."));

  ScriptedServer models(
      json::object({{"body", json{{"data", json::array({json{{"id", "qwen-local"}}, json{{"id", "llama-local"}}})}}.dump()}}));
  f.click("Settings");
  ASSERT_TRUE(p.settings_open);
  // Everything but the session switch is off until the session is on.
  EXPECT_FALSE(f.node("List local models") && quorvel::local_ai::panel_idle(p) && p.session_enabled);
  f.click("Enable local AI for this session");
  ASSERT_TRUE(p.session_enabled);
  f.click("On-device model; remote routes disabled");
  ASSERT_TRUE(p.on_device_confirmed);
  quorvel::local_ai::port_changed(p, models.port());
  f.frame();
  f.click("List local models");
  f.settle();
  EXPECT_EQ(p.models, (std::vector<std::string>{"llama-local", "qwen-local"}));
  EXPECT_EQ(p.model, "llama-local");
  EXPECT_FALSE(p.settings_open);
  EXPECT_TRUE(f.node("Dozev \xC2\xB7 llama-local"));
  // The user picks the other model from the combo box of the settings.
  f.click("Settings");
  f.click("llama-local");
  f.click("qwen-local");
  EXPECT_EQ(p.model, "qwen-local");
  f.click("Settings");
  EXPECT_FALSE(p.settings_open);
  EXPECT_TRUE(f.node("Dozev \xC2\xB7 qwen-local"));

  f.click("Preview");
  f.settle();
  ASSERT_TRUE(p.prompt_preview) << p.error_text.value_or("");
  EXPECT_TRUE(f.node("Content to send"));
  EXPECT_TRUE(f.node("[S1] Sheet1!A1"));
  EXPECT_TRUE(f.node("Ready to send. Only this preview will be sent."));

  ScriptedServer chat(json::object({{"body", json{{"choices", json::array({json{{"message", {{"content",
      "## Summary\n\nRevenue rose **4%** [S1].\n\n| Item | Change |\n|---|---|\n| Revenue | +4% |\n\n```\ntotal = 4\n```\n"}}}}})}}.dump()}}));
  // The chat goes to a second scripted server; a port change empties the list, which the test puts
  // back as a listing there would.
  quorvel::local_ai::port_changed(p, chat.port());
  p.models = {"qwen-local"};
  p.model = "qwen-local";
  f.frame();
  f.click("Send to local AI");
  f.settle();
  ASSERT_TRUE(p.checked_answer) << p.error_text.value_or("");
  EXPECT_TRUE(p.show_answer);
  EXPECT_FALSE(p.checked_answer->warning);
  EXPECT_TRUE(f.node("qwen-local \xC2\xB7 Verify important claims against the sources."));
  EXPECT_TRUE(f.node("Answer table"));
  EXPECT_TRUE(f.node("Copy answer"));
  const json sent = json::parse(std::string(chat.records().at(0)["body"]));
  EXPECT_EQ(sent["model"], "qwen-local");
  EXPECT_NE(std::string(sent["messages"][1]["content"]).find("Revenue rose 4% in March."), std::string::npos);

  // The close button closes the window, cancels and empties the question.
  f.click("Close");
  EXPECT_FALSE(p.open);
  EXPECT_EQ(p.question_text, "");
}

TEST(LocalAiWindow, BadSettingsLeaveThePanelUsable) {
  WindowFixture f;
  auto& p = f.app->local_ai;
  f.click("Ask local AI");
  f.click("Settings");
  f.click("Enable local AI for this session");
  f.click("On-device model; remote routes disabled");
  quorvel::local_ai::token_changed(p, "bad\ttoken");
  f.frame();
  f.click("List local models");
  f.settle();
  EXPECT_EQ(p.error_text, std::string("Invalid authentication token."));
  EXPECT_TRUE(f.node("Invalid authentication token."));
  // The token never shows: not in the accessibility tree, with its field open and typed into.
  f.click("API token (optional)");
  const AccessNode* field = nullptr;
  for (const AccessNode& n : f.nodes)
    if (n.kind == "password_field") field = &n;
  ASSERT_TRUE(field);
  f.click_at(field->rect.center());
  f.frame({InputEvent::text_event("Zq7")});
  f.frame();
  EXPECT_EQ(p.api_token.view(), "bad\ttokenZq7");
  for (const AccessNode& n : f.nodes) {
    EXPECT_EQ(n.label.find("bad\ttoken"), std::string::npos) << n.label;
    EXPECT_EQ(n.label.find("Zq7"), std::string::npos) << n.label;
  }
  // Turning the session off wipes the token.
  f.click("Enable local AI for this session");
  EXPECT_TRUE(p.api_token.empty());
  EXPECT_TRUE(f.node("Preview"));
}

// A press on the window's ground, or on the settings pop-up's, which no control takes, keeps what
// is typed next from the grid behind them; a press on the grid gives it the keys again.
TEST(LocalAiWindow, TypingAfterAPressOnItsGroundNeverReachesTheGrid) {
  WindowFixture f(true);
  auto& p = f.app->local_ai;
  f.click("Ask local AI");
  ASSERT_TRUE(p.open);
  const AccessNode* window = f.node("Ask local AI");
  ASSERT_TRUE(window);
  ASSERT_EQ(window->kind, "dialog");
  // Low in the content area, under "Privacy & help".
  const platform::Vec2 ground{window->rect.min.x + 300, window->rect.max.y - 40};
  auto press_and_type = [&](platform::Vec2 at) {
    f.click_at(at);
    f.frame({InputEvent::text_event("7")});
    f.frame();
  };
  press_and_type(ground);
  EXPECT_FALSE(f.app->cell_editor) << "a cell edit began behind the window";
  f.click("Settings");
  ASSERT_TRUE(p.settings_open);
  const AccessNode* heading = f.node("Dozev model");
  ASSERT_TRUE(heading);
  press_and_type(heading->rect.center());
  EXPECT_FALSE(f.app->cell_editor) << "a cell edit began behind the settings";
  f.click("Settings");
  ASSERT_FALSE(p.settings_open);
  const engine::OpenWorkbook* book = f.app->engine.active_book();
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->model->sheets[0]->cells.empty());
  // The grid, pressed, takes the typing again.
  ASSERT_TRUE(f.app->grid_rect);
  f.click_at({f.app->grid_rect->max.x - 80, f.app->grid_rect->min.y + 60});
  f.frame({InputEvent::text_event("7")});
  f.frame();
  EXPECT_TRUE(f.app->cell_editor);
}

TEST(LocalAiWindow, TheQuestionHasTheKeysAndEscapeCloses) {
  WindowFixture f(true);
  auto& p = f.app->local_ai;
  ASSERT_TRUE(run_engine_command(*f.app, "selection.set", Json{{"cell", "C6"}}));
  f.click("Ask local AI");
  ASSERT_TRUE(p.open);
  // Typed at once, the question replaces the suggestion; nothing reaches the cell under the window.
  f.frame({InputEvent::text_event("xyz")});
  f.frame();
  EXPECT_EQ(p.question_text, "xyz");
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_TRUE(f.app->engine.active_book()->model->sheets[0]->cells.empty());
  // Escape closes the window (the question stays for its next opening); the grid has the keys again.
  f.frame({InputEvent::key_event(platform::Key::Escape, true), InputEvent::key_event(platform::Key::Escape, false)});
  f.frame();
  EXPECT_FALSE(p.open);
  EXPECT_EQ(p.question_text, "xyz");
  f.frame({InputEvent::text_event("7")});
  f.frame();
  EXPECT_TRUE(f.app->cell_editor);
}

// A table wider than the answer area keeps every cell of its rows and scrolls sideways in its view.
TEST(LocalAiWindow, WideTablesScrollSideways) {
  WindowFixture f;
  auto& p = f.app->local_ai;
  p.open = true;
  std::string header = "|", rule = "|";
  for (int i = 0; i < 70; ++i) {
    header += " c" + std::to_string(i) + " |";
    rule += "---|";
  }
  quorvel::local_ai::CheckedAnswer a;
  a.answer = header + "\n" + rule + "\n" + header + "\n";
  a.blocks = quorvel::local_ai::parse_answer_markdown(a.answer);
  p.checked_answer = std::move(a);
  p.show_answer = true;
  f.frame();
  f.frame();
  const AccessNode* table = f.node("Answer table");
  ASSERT_TRUE(table);
  EXPECT_LE(table->rect.width(), 620.0f);
  const platform::Vec2 at = table->rect.center();
  const float& offset = f.h->ctx().memory().get_or<float>(Id::fixed("ai-answer-table").with(std::uint64_t(0)), 0.0f);
  f.frame({InputEvent::moved(at), InputEvent::wheel({-120, 0})});
  f.frame();
  EXPECT_GT(offset, 0.0f);
}

// The cell menu's entry, drawn into a menu of the test's own: choosing it opens the window on the
// selection, captured at once and previewed with the current question.
TEST(LocalAiWindow, AskLocalAiFromTheCellMenu) {
  WindowFixture f;
  f.set_cell("B2", "Quarterly revenue rose.");
  ASSERT_TRUE(run_engine_command(*f.app, "selection.set", Json{{"range", "B2"}}));
  bool chosen = false;
  platform::LambdaApp menu([&](platform::Context& ctx) {
    widgets::Area area(ctx, Id::fixed("test.menu"), Rect{{0, 0}, {300, 100}});
    chosen = ask_local_ai(*f.app, area) || chosen;
  });
  Harness h(menu);
  h.frame();
  const auto at = platform::Vec2{20, 10};
  h.frame({InputEvent::moved(at), InputEvent::button_event(at, PointerButton::Primary, true)});
  h.frame({InputEvent::button_event(at, PointerButton::Primary, false)});
  ASSERT_TRUE(chosen);
  auto& p = f.app->local_ai;
  EXPECT_TRUE(p.open);
  EXPECT_TRUE(p.from_context_menu);
  f.settle();
  ASSERT_TRUE(p.prompt_preview) << p.error_text.value_or("");
  EXPECT_EQ(p.prompt_preview->excerpts.at(0).location, "Sheet1!B2");
  EXPECT_TRUE(p.kept_content);
  EXPECT_TRUE(f.node("Selection captured from the right-click menu."));
}

}  // namespace
}  // namespace quorvel::ui::local_ai
