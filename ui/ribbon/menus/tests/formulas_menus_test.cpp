// The Formulas tab's drop-downs in the whole window: the function lists of the categories, the
// names Use in Formula offers, and the Watch Window's rows, clicked like a user.
#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/function_texts.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus::formulas_menus_test {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Rect;
using platform::Vec2;

// The window, with a body of the test's drawn in a pop-up as a ribbon drop-down is.
class FormulaMenuApp : public UiApp {
 public:
  using UiApp::UiApp;
  // Kept from frame to frame, so the menu is drawn again in each frame until a test sets it to
  // nullptr; while it is empty the plain window is drawn.
  std::function<void(UiApp&, widgets::Area&)> body;
  // A request for one frame: open() raises it and frame_ui lowers it after passing it to
  // menu_popup, so a list that closed after a click is not opened again by the next frame.
  bool open_now = false;
  void frame_ui(platform::Context& ctx) override {
    UiApp::frame_ui(ctx);
    if (!body) return;
    platform::Response anchor;
    // Both corners are the same point, so the pop-up hangs from a spot and not from a real button.
    anchor.rect = Rect{{300, 200}, {300, 200}};
    widgets::menu_popup(ctx, platform::Id::fixed("formula_menus_test.popup"), anchor, open_now, [&](widgets::Area& m) { body(*this, m); });
    open_now = false;
  }
};

// The app is declared before the harness that was built on it, so it is destroyed after it. The
// clock holds this fixture's address, so the fixture must stay where it was constructed.
struct FormulaMenuFixture {
  std::unique_ptr<FormulaMenuApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<platform::AccessNode> nodes;
  FormulaMenuFixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<FormulaMenuApp>(std::move(e), HostServices{});
    editor::install_cell_editor(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1440, 900});
    // Time comes from the harness, so it moves with the frames and not with the machine's clock.
    app->clock = [this] { return h->now_ms(); };
    // A few frames run before recording is switched on, so that the tests start from a window
    // already laid out.
    for (int i = 0; i < 3; ++i) frame();
    app->record_commands = true;
  }
  void frame(std::vector<InputEvent> events = {}) {
    const platform::HarnessFrame out = h->frame(std::move(events), 16);
    // The nodes are replaced here, so a pointer got from node() is good only until the next frame.
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
  }
  // The first frame opens the pop-up and the second draws it with the flag down; nodes then
  // describes the open list. What the body captures by reference must live until the body is
  // replaced or cleared.
  void open(std::function<void(UiApp&, widgets::Area&)> body) {
    app->body = std::move(body);
    app->open_now = true;
    frame();
    frame();
  }
  const platform::AccessNode* node(std::string_view label) const {
    // Searched from the end, so that of two nodes with one label the one added last is found.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (it->label == label) return &*it;
    return nullptr;
  }
  bool click(std::string_view label) {
    const platform::AccessNode* n = node(label);
    if (!n) return false;
    // The centre is copied before the first frame, because that frame replaces nodes and leaves n
    // dangling.
    const Vec2 p = n->rect.center();
    // The pointer arrives in a frame of its own, so the row is under it before the press. The last
    // frame draws what the click changed, such as a closed list.
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
    return true;
  }
  // The labels of the menu rows drawn, top to bottom.
  std::vector<std::string> menu_rows() const {
    std::vector<std::string> out;
    for (const platform::AccessNode& n : nodes)
      if (n.kind == "menu_item") out.push_back(n.label);
    return out;
  }
  bool run(std::string_view id, Json params) { return bool(execute_command(*app, id, std::move(params))); }
};

std::vector<std::string> catalogue_names_of(std::string_view category) {
  std::vector<std::string> out;
  for (const Json& row : function_catalogue_rows())
    if (row.value("category", "") == category) out.push_back(row.value("name", ""));
  return out;
}

TEST(FunctionCategoryMenu, ListsItsCategoryInOrderAndSendsTheEnglishName) {
  FormulaMenuFixture f;
  for (const ribbon::FunctionCategoryButton& b : ribbon::function_category_buttons()) {
    const std::vector<std::string> all = catalogue_names_of(b.category);
    ASSERT_FALSE(all.empty()) << b.category;
    // The body refers to b of this turn of the loop, so it is cleared below before the loop moves
    // on.
    f.open([&](UiApp& a, widgets::Area& m) { function_category_menu(b.category, a, m); });
    const std::vector<std::string> rows = f.menu_rows();
    ASSERT_FALSE(rows.empty()) << b.category;
    // The list is at most 420 high: the rows drawn are the category's first, in catalogue order.
    EXPECT_LE(rows.size(), std::size_t(420 / widgets::MENU_ROW_HEIGHT) + 1) << b.category;
    EXPECT_EQ(rows, std::vector<std::string>(all.begin(), all.begin() + std::ptrdiff_t(rows.size()))) << b.category;
    f.app->body = nullptr;
    f.frame();
  }
  // "More Functions" lists the statistical functions.
  EXPECT_EQ(ribbon::function_category_buttons().back().category, "Statistical");

  f.app->sent_commands.clear();
  f.open([](UiApp& a, widgets::Area& m) { function_category_menu("Logical", a, m); });
  ASSERT_TRUE(f.click("IF"));
  // Exactly one command: a click that sent it twice would fail here.
  ASSERT_EQ(f.app->sent_commands.size(), 1u);
  EXPECT_EQ(f.app->sent_commands[0], (std::pair<std::string, Json>{"formulas.insertFunction", Json{{"name", "IF"}}}));
  EXPECT_FALSE(f.node("IF")) << "the list closes after its command";
}

TEST(FunctionCategoryMenu, SpanishLabelsGiveWayToANameOfTheWorkbook) {
  FormulaMenuFixture f;
  // Switched after start-up, so the rows have to take their language when they are drawn.
  f.app->ui_state.language = Language::Spanish;
  auto logical = [](UiApp& a, widgets::Area& m) { function_category_menu("Logical", a, m); };
  f.open(logical);
  EXPECT_TRUE(f.node("SI"));
  EXPECT_FALSE(f.node("IF"));
  f.app->body = nullptr;
  f.frame();
  // A defined name SI: the row reads IF again, and a click still sends the English name.
  ASSERT_TRUE(f.run("formulas.defineName", Json{{"name", "SI"}, {"refersTo", "=1"}}));
  f.open(logical);
  EXPECT_FALSE(f.node("SI"));
  f.app->sent_commands.clear();
  ASSERT_TRUE(f.click("IF"));
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands[0].second, Json({{"name", "IF"}}));
}

TEST(UseInFormulaMenu, AppendsAVisibleNameToTheEditOrStartsOne) {
  FormulaMenuFixture f;
  auto body = [](UiApp& a, widgets::Area& m) { use_in_formula_menu(a, m); };
  f.open(body);
  EXPECT_TRUE(f.menu_rows().empty()) << "a workbook without names shows an empty menu";
  f.app->body = nullptr;
  f.frame();
  ASSERT_TRUE(f.run("formulas.defineName", Json{{"name", "Rate"}, {"refersTo", "=0.05"}}));
  ASSERT_TRUE(f.run("formulas.defineName", Json{{"name", "Local"}, {"refersTo", "=1"}, {"scope", "Sheet1"}}));
  // A hidden name (as the solver keeps its model) is not offered.
  {
    engine::OpenWorkbook& book = *f.app->engine.active_book();
    // The model is held by shared pointer, so the change is made on a copy that then takes its
    // place; whoever still holds the old model sees it unchanged.
    auto copy = std::make_shared<model::Workbook>(*book.model);
    std::vector<model::DefinedName> names = copy->names.get();
    names.push_back(model::DefinedName{"solver_opt", std::nullopt, "Sheet1!$A$1", "", true});
    copy->names = std::move(names);
    book.model = copy;
  }
  f.open(body);
  // Both visible names come in the order they were defined, the one scoped to Sheet1 included.
  EXPECT_EQ(f.menu_rows(), (std::vector<std::string>{"Rate", "Local"}));
  ASSERT_TRUE(f.click("Rate"));
  ASSERT_TRUE(f.app->cell_editor);
  // No edit was open, so the click starts one and puts the equals sign before the name.
  EXPECT_EQ(f.app->cell_editor->text, "=Rate");
  // With =SUM( in the editor the name goes at the end.
  f.app->cell_editor->text = "=SUM(";
  // The cursor stands right after the equals sign: inserting there would give =LocalSUM( and not
  // the expected =SUM(Local.
  f.app->cell_editor->cursor = 1;
  f.open(body);
  ASSERT_TRUE(f.click("Local"));
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=SUM(Local");
}

TEST(WatchWindowRows, HeaderCellsAndTheRemoveButtonOfEachRow) {
  FormulaMenuFixture f;
  // The second watch lacks a cell and a formula and has a number for its value, so the rows must
  // cope with missing keys and with values that are not text.
  const Json watches = Json::array({Json{{"cell", "Sheet1!A1"}, {"value", "5"}, {"formula", "=2+3"}}, Json{{"value", 7}}});
  std::vector<std::string> labels;
  f.open([&](UiApp& a, widgets::Area& m) { watch_window_rows(watches, a, m); });
  for (const char* text : {"Cell", "Value", "Formula", "Sheet1!A1", "5", "=2+3"}) EXPECT_TRUE(f.node(text)) << text;
  f.app->sent_commands.clear();
  // The second row has no cell: its remove sends the empty text. Rows are clicked last first.
  std::vector<const platform::AccessNode*> removes;
  for (const platform::AccessNode& n : f.nodes)
    if (n.label == "\xE2\x9C\x95") removes.push_back(&n);
  ASSERT_EQ(removes.size(), 2u);
  // Both points are taken before the list is opened again, since that replaces nodes. They stay
  // right because the same watches are drawn each time.
  const Vec2 second = removes[1]->rect.center(), first = removes[0]->rect.center();
  for (Vec2 p : {second, first}) {
    f.open([&](UiApp& a, widgets::Area& m) { watch_window_rows(watches, a, m); });
    f.frame({InputEvent::moved(p)});
    f.frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
  }
  std::vector<Json> removed;
  // Commands with other ids are passed over; the order of the rest shows which click sent which.
  for (const auto& [id, params] : f.app->sent_commands)
    if (id == "formulas.watchWindow") removed.push_back(params);
  EXPECT_EQ(removed, (std::vector<Json>{Json{{"remove", ""}}, Json{{"remove", "Sheet1!A1"}}}));
}

}  // namespace quorvel::ui::menus::formulas_menus_test
