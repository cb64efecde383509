// The validation list of a cell from the keyboard, through the grid view frame: Alt+Down opens it,
// Down and Up move in it (never the cell cursor under it), Enter enters the marked item, Escape
// closes it, and it closes once the active cell moves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "display/display_text.hpp"
#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace validation_list_keys_test {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Modifiers;

std::uint32_t position_of(Key k) {
  for (std::uint32_t code = 1; code < 256; ++code)
    if (platform::key_at_position(code) == k) return code;
  return 0;
}

// B2 holds a list rule of three items with its drop-down on; B2 is the active cell.
struct ListFixture {
  std::unique_ptr<UiApp> app;
  platform::Rect panel{{0, 40}, {1000, 640}};
  platform::LambdaApp shell{[this](platform::Context& ctx) { show_grid(*app, ctx, panel); }};
  std::unique_ptr<platform::Harness> h;
  ListFixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    h = std::make_unique<platform::Harness>(shell, platform::Vec2{1000, 700});
    run("data.validation", Json{{"range", "B2"}, {"type", "list"}, {"formula1", "Red,Green,Blue"}, {"dropdown", true}});
    run("selection.set", Json{{"cell", "B2"}});
    h->frame();
  }
  void run(std::string_view id, Json params) {
    auto r = engine::run_command_for_ui(app->engine, id, std::move(params));
    ASSERT_TRUE(r) << id << ": " << r.error();
  }
  void key(Key k, Modifiers m = {}) {
    h->frame({InputEvent::key_event(k, true, m, false, position_of(k)), InputEvent::key_event(k, false, m, false, position_of(k))});
    h->frame();
  }
  void open() {
    key(Key::ArrowDown, Modifiers{.alt = true});
    ASSERT_TRUE(app->validation_list_request);
  }
  std::string active() { return core::cell_ref_to_a1(app->engine.active_book()->active_cell); }
  std::string b2() {
    const engine::OpenWorkbook& b = *app->engine.active_book();
    return display::shown_text(*b.model, *b.model->sheets[b.model->active_sheet], 1, 1);
  }
  // The item the list marks, "" for none.
  std::string marked() {
    for (const platform::AccessNode& n : h->ctx().accessibility())
      if (n.kind == "button" && n.selected) return n.label;
    return "";
  }
};

TEST(ValidationListKeys, ArrowsMoveInTheListAndEnterPicks) {
  const struct {
    std::vector<Key> keys;  // after Alt+Down
    const char* marked;     // the item marked before Enter
  } cases[] = {
      {{Key::ArrowDown}, "Red"},
      {{Key::ArrowDown, Key::ArrowDown}, "Green"},
      {{Key::ArrowDown, Key::ArrowDown, Key::ArrowDown, Key::ArrowDown}, "Blue"},  // stops at the last
      {{Key::ArrowDown, Key::ArrowDown, Key::ArrowUp}, "Red"},
      {{Key::ArrowUp}, "Red"},
      {{Key::End}, "Blue"},
      {{Key::End, Key::Home}, "Red"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marked);
    ListFixture f;
    f.open();
    for (Key k : c.keys) f.key(k);
    EXPECT_EQ(f.active(), "B2") << "an arrow moved the cell cursor under the list";
    EXPECT_TRUE(f.app->validation_list_request);
    EXPECT_EQ(f.marked(), c.marked);
    f.key(Key::Enter);
    EXPECT_FALSE(f.app->validation_list_request);
    EXPECT_EQ(f.b2(), c.marked);
    EXPECT_EQ(f.active(), "B2") << "the Enter that picked also moved the cell";
    // The grid has its keys back.
    f.key(Key::ArrowDown);
    EXPECT_EQ(f.active(), "B3");
  }
}

TEST(ValidationListKeys, EscapeAndEnterWithNothingMarkedCloseWithoutEntering) {
  for (Key k : {Key::Escape, Key::Enter}) {
    ListFixture f;
    f.open();
    EXPECT_EQ(f.marked(), "");
    f.key(k);
    EXPECT_FALSE(f.app->validation_list_request);
    EXPECT_EQ(f.b2(), "");
    EXPECT_EQ(f.active(), "B2");
  }
  ListFixture f;
  f.open();
  f.key(Key::ArrowUp, Modifiers{.alt = true});
  EXPECT_FALSE(f.app->validation_list_request) << "Alt+Up closes the list";
}

TEST(ValidationListKeys, TheListClosesWhenTheActiveCellMoves) {
  ListFixture f;
  f.open();
  f.key(Key::ArrowDown);
  f.run("selection.set", Json{{"cell", "D5"}});
  f.h->frame();
  EXPECT_FALSE(f.app->validation_list_request);
  f.h->frame();
  EXPECT_EQ(f.marked(), "") << "the closed list is still drawn";
  // Opened again, it starts unmarked.
  f.run("selection.set", Json{{"cell", "B2"}});
  f.open();
  EXPECT_EQ(f.marked(), "");
}

}  // namespace
}  // namespace validation_list_keys_test
}  // namespace quorvel::ui::grid
