// The whole window with its grid: a click on Sheet2's tab shows it, Ctrl+Page Up on the grid goes back
// to Sheet1, and the All sheets list offers only the visible sheets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "display/grid_cell_display.hpp"
#include "model/cell_store.hpp"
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

// The whole window on a blank book, driven like a user: clicks land with the pointer's arrival in
// the same frame (as a quick hand or xdotool gives them), keys one frame each.
struct Window {
  UiApp app;
  platform::Harness h;
  Window() : app(blank_engine(), HostServices{}), h(app, {1440, 900}) {
    install_grid_view(app);
    for (int i = 0; i < 5; ++i) h.frame();
  }
  static engine::Engine blank_engine() {
    engine::Engine e;
    engine::open_blank_book(e);
    return e;
  }
  std::optional<platform::Rect> rect_of(std::string_view kind, std::string_view label) {
    for (const auto& n : h.ctx().accessibility())
      if (n.kind == kind && n.label == label) return n.rect;
    return std::nullopt;
  }
  void click(platform::Vec2 p) {
    h.frame({InputEvent::moved(p), InputEvent::button_event(p, PointerButton::Primary, true),
             InputEvent::button_event(p, PointerButton::Primary, false)});
    h.frame();
  }
  void key(Key k) {
    h.frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)});
    h.frame();
  }
  void type(std::string text) {
    h.frame({InputEvent::text_event(std::move(text))});
    h.frame();
  }
  const model::Workbook& book() { return *app.engine.active_book()->model; }
  std::string text_at(std::size_t sheet, std::uint32_t row, std::uint32_t col) {
    const model::Cell* c = model::get_cell(book().sheets[sheet]->cells, row, col);
    return c ? display::grid_cell_display(book(), *book().sheets[sheet], row, col).text : std::string();
  }
};

TEST(FocusAfterChrome, NewSheetButtonLeavesTheKeysToTheGrid) {
  Window w;
  const auto plus = w.rect_of("button", "New sheet (⇧F11)");
  ASSERT_TRUE(plus);
  w.click(plus->center());
  ASSERT_EQ(w.book().sheets.size(), 2u);
  EXPECT_EQ(w.book().active_sheet, 1u);
  // Typing lands in the new sheet's cell, and Enter commits it: no further sheet comes.
  w.type("x");
  w.key(Key::Enter);
  w.key(Key::Enter);
  EXPECT_EQ(w.book().sheets.size(), 2u);
  EXPECT_EQ(w.text_at(1, 0, 0), "x");
  EXPECT_EQ(w.app.engine.active_book()->active_cell, (core::CellRef{2, 0}));
  // The same after the navigator's arrows.
  w.click(w.rect_of("button", "Previous sheet")->center());
  EXPECT_EQ(w.book().active_sheet, 0u);
  w.type("y");
  w.key(Key::Enter);
  EXPECT_EQ(w.text_at(0, 0, 0), "y");
}

TEST(FocusAfterChrome, FormulaErrorBoxGivesTheKeysBackToTheEditor) {
  Window w;
  w.type("=1+");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app.message_box);
  ASSERT_TRUE(w.app.cell_editor);
  // While the box shows, its keys are its own: Escape closes it and leaves the entry open.
  w.key(Key::Escape);
  EXPECT_FALSE(w.app.message_box);
  ASSERT_TRUE(w.app.cell_editor);
  EXPECT_EQ(w.app.cell_editor->text, "=1+");
  // OK clicked in the first frame the pointer is over it; then Escape cancels the entry.
  w.key(Key::Enter);
  ASSERT_TRUE(w.app.message_box);
  const auto ok = w.rect_of("button", "OK");
  ASSERT_TRUE(ok);
  w.click(ok->center());
  EXPECT_FALSE(w.app.message_box);
  ASSERT_TRUE(w.app.cell_editor);
  w.key(Key::Escape);
  EXPECT_FALSE(w.app.cell_editor);
  EXPECT_EQ(w.text_at(0, 0, 0), "");
  // And the grid has the keys again.
  w.key(Key::ArrowDown);
  EXPECT_EQ(w.app.engine.active_book()->active_cell, (core::CellRef{1, 0}));
}

}  // namespace
}  // namespace quorvel::ui::grid
