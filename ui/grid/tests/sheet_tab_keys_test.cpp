// The whole window with its grid: a click on Sheet2's tab shows it, Ctrl+Page Up on the grid goes back
// to Sheet1, and the All sheets list offers only the visible sheets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace {

using engine::Json;
using platform::InputEvent;
using platform::Key;
using platform::PointerButton;

TEST(SheetTabWindow, TabClickCtrlPageUpAndTheListOfVisibleSheets) {
  engine::Engine e;
  engine::open_blank_book(e);
  UiApp app(std::move(e), HostServices{});
  install_grid_view(app);
  platform::Harness h(app, {1440, 900});
  for (const char* name : {"Sheet2", "Sheet3"}) ASSERT_TRUE(run_ui_command(app, "home.insertSheet", Json{{"name", name}}));
  ASSERT_TRUE(run_ui_command(app, "sheet.hide", Json{{"sheet", 2}}));
  ASSERT_TRUE(run_ui_command(app, "sheet.activate", Json{{"sheet", 0}}));
  for (int i = 0; i < 5; ++i) h.frame();
  auto rect_of = [&](std::string_view kind, std::string_view label) -> std::optional<platform::Rect> {
    for (const auto& n : h.ctx().accessibility())
      if (n.kind == kind && n.label == label) return n.rect;
    return std::nullopt;
  };
  auto click = [&](platform::Vec2 p) {
    h.frame({InputEvent::moved(p)});
    h.frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    h.frame();
  };
  auto active = [&] { return app.engine.active_book()->model->active_sheet; };

  const auto tab2 = rect_of("tab", "Sheet2");
  ASSERT_TRUE(tab2);
  EXPECT_FALSE(rect_of("tab", "Sheet3"));
  click(tab2->center());
  EXPECT_EQ(active(), 1u);
  // The grid takes the keys again once a cell is clicked; Ctrl+Page Up shows the sheet before.
  ASSERT_TRUE(app.grid_rect);
  click({app.grid_rect->min.x + 200, app.grid_rect->min.y + 100});
  platform::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  h.frame({InputEvent::key_event(Key::PageUp, true, ctrl), InputEvent::key_event(Key::PageUp, false, ctrl)});
  h.frame();
  EXPECT_EQ(active(), 0u);

  const auto all = rect_of("button", "All sheets");
  ASSERT_TRUE(all);
  click(all->center());
  std::vector<std::string> rows;
  for (const auto& n : h.ctx().accessibility())
    if (n.kind == "selectable") rows.push_back(n.label);
  EXPECT_EQ(rows, (std::vector<std::string>{"Sheet1", "Sheet2"}));
}

}  // namespace
}  // namespace quorvel::ui::grid
