// The ribbon's tab row, the Home tab's controls and the title bar as a user meets them in the frame:
// what a click sends, what a control shows, and the clicks that send nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "model/table.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/language.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/tests/support/stand_in_views.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui::ribbon::ribbon_controls_test {

using platform::InputEvent;
using platform::PointerButton;
using platform::Vec2;

struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  std::vector<platform::AccessNode> nodes;
  std::vector<std::string> texts;
  std::vector<platform::Shape> shapes;
  std::uint16_t keytip_layer = 0xFFFF;
  bool minimized = false, maximize_toggled = false, close_requested = false, close_cancelled = false;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    editor::install_cell_editor(*app);
    app->clock = [this] { return now; };
    app->record_commands = true;
    test_support::draw_every_view(*app, ViewKind::Dialog);
    install_ribbon(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1600, 900});
    for (int i = 0; i < 4; ++i) frame();
    app->sent_commands.clear();
  }
  // One frame with the events; then, while the window waits for the fonts a change of the workbook
  // asked for and draws nothing, a few frames more.
  void frame(std::vector<InputEvent> events = {}, double advance_ms = 16) {
    for (int i = 0; i < 6; ++i) {
      now += advance_ms;
      const platform::HarnessFrame out = h->frame(i == 0 ? std::move(events) : std::vector<InputEvent>{}, advance_ms);
      nodes.assign(out.accessibility.begin(), out.accessibility.end());
      texts.clear();
      shapes.assign(out.shapes.shapes().begin(), out.shapes.shapes().end());
      keytip_layer = out.shapes.layer_of("ribbon_keytips");
      minimized = minimized || out.output.minimize;
      maximize_toggled = maximize_toggled || out.output.toggle_maximize;
      close_requested = close_requested || out.output.request_close;
      close_cancelled = close_cancelled || out.output.cancel_close;
      for (const platform::Shape& s : out.shapes.shapes())
        if (s.kind == platform::ShapeKind::Text && s.galley) texts.push_back(s.galley->text);
      if (!nodes.empty()) return;
    }
  }
  std::optional<platform::AccessNode> node_of_kind(std::string_view kind, std::string_view label) const {
    for (const auto& n : nodes)
      if (n.kind == kind && n.label == label) return n;
    return std::nullopt;
  }
  std::optional<platform::AccessNode> node(std::string_view label) const {
    for (const auto& n : nodes)
      if (n.label == label) return n;
    return std::nullopt;
  }
  bool shown(std::string_view text) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
  }
  void click(std::string_view label, int count = 1) {
    const std::optional<platform::AccessNode> n = node(label);
    ASSERT_TRUE(n) << "no control " << label;
    click_at(n->rect.center(), count);
  }
  // The title bar has a Home button too: tabs are found by their kind.
  void click_tab(std::string_view label, int count = 1) {
    const std::optional<platform::AccessNode> n = node_of_kind("tab", label);
    ASSERT_TRUE(n) << "no tab " << label;
    click_at(n->rect.center(), count);
  }
  // Long enough that the next click is no double click.
  void pause() { frame({}, 1000); }
  void key(platform::Key k, char letter = 0) {
    std::vector<InputEvent> events{InputEvent::key_event(k, true)};
    if (letter) events.push_back(InputEvent::text_event(std::string(1, letter)));
    events.push_back(InputEvent::key_event(k, false));
    frame(std::move(events));
  }
  void click_at(Vec2 p, int count) {
    pause();
    frame({InputEvent::moved(p)});
    std::vector<InputEvent> clicks;
    for (int i = 0; i < count; ++i) {
      clicks.push_back(InputEvent::button_event(p, PointerButton::Primary, true));
      clicks.push_back(InputEvent::button_event(p, PointerButton::Primary, false));
    }
    frame(std::move(clicks));
    frame();
  }
  std::vector<std::pair<std::string, Json>> sent_besides_selection() const {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& c : app->sent_commands)
      if (!c.first.starts_with("selection.")) out.push_back(c);
    return out;
  }
};

TEST(RibbonTabs, ClickSelectsCollapsesAndExpands) {
  Fixture f;
  f.click_tab("Home");  // the active tab of an expanded ribbon
  EXPECT_TRUE(f.app->ui_state.ribbon_collapsed);
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "Home");
  f.click_tab("Home");  // collapsed: the active tab expands it again
  EXPECT_FALSE(f.app->ui_state.ribbon_collapsed);
  f.click_tab("Home");
  f.click_tab("Data");
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "Data");
  EXPECT_FALSE(f.app->ui_state.ribbon_collapsed);
  f.click_tab("Data", 2);  // both clicks in one frame: the double click toggles what the frame began with
  EXPECT_TRUE(f.app->ui_state.ribbon_collapsed);
  f.click_tab("Data");
  EXPECT_FALSE(f.app->ui_state.ribbon_collapsed);
  // A stored tab that names no tab shows the Home body.
  f.app->ui_state.ribbon_tab = "Nope";
  f.frame();
  f.frame();
  EXPECT_TRUE(f.node("Bold (\xE2\x8C\x98" "B)"));
  EXPECT_TRUE(f.sent_besides_selection().empty());
}

TEST(RibbonTabs, TableUnderTheActiveCellAddsTableDesign) {
  Fixture f;
  auto copy = std::make_shared<model::Workbook>(*f.app->engine.active_book()->model);
  auto sheet = std::make_shared<model::Sheet>(*copy->sheets[0]);
  model::Table t;
  t.id = 1;
  t.name = "Table1";
  t.range = core::RangeRef{{1, 1}, {4, 3}};  // B2:D5
  sheet->tables.push_back(t);
  copy->sheets.set(0, sheet);
  f.app->engine.active_book()->model = copy;
  struct Case {
    core::CellRef cell;
    bool listed;
  };
  for (const Case& c : {Case{{1, 1}, true}, Case{{4, 3}, true}, Case{{5, 1}, false}, Case{{1, 4}, false}, Case{{0, 0}, false}}) {
    f.app->engine.active_book()->active_cell = c.cell;
    const TabNames names = contextual_tab_names(*f.app);
    EXPECT_EQ(names.count == 1 && names.items[0] == "Table Design", c.listed) << c.cell.row << "," << c.cell.col;
    // A stored Table Design tab is shown only while the active cell is in the table; else Home.
    f.app->ui_state.ribbon_tab = "Table Design";
    EXPECT_EQ(shown_tab(*f.app, names), c.listed ? "Table Design" : "Home");
  }
}

TEST(HomeTab, SplitButtonsRepeatTheLastChoice) {
  Fixture f;
  f.click("Borders");
  f.click("Fill Color");
  f.click("Font Color");
  const auto sent = f.sent_besides_selection();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].first, "home.borders");
  EXPECT_EQ(sent[0].second, Json({{"preset", "bottom"}}));
  EXPECT_EQ(sent[1].first, "home.fillColor");
  EXPECT_EQ(sent[1].second, Json({{"color", "#FFFF00"}}));
  EXPECT_EQ(sent[2].first, "home.fontColor");
  EXPECT_EQ(sent[2].second, Json({{"color", "#C00000"}}));
}

// The words beside an icon are part of its button: a click on them runs the button's command, and
// the pointer resting on them lights the whole button; the arrow part keeps its menu.
TEST(HomeTab, LabelsBesideIconsAreTheirButtons) {
  Fixture f;
  const auto text_rect = [&](std::string_view text) -> std::optional<platform::Rect> {
    for (const platform::Shape& s : f.shapes)
      if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == text) return s.rect;
    return std::nullopt;
  };
  struct Case {
    std::string_view label, command;
  };
  for (const Case& c : {Case{"Wrap Text", "home.wrapText"}, Case{"Merge & Center", "home.mergeCenter"}}) {
    SCOPED_TRACE(c.label);
    const std::optional<platform::Rect> words = text_rect(c.label);
    ASSERT_TRUE(words);
    f.app->sent_commands.clear();
    f.pause();
    f.frame({InputEvent::moved(words->center())});
    f.frame({}, 16);
    const bool lit = std::any_of(f.shapes.begin(), f.shapes.end(), [&](const platform::Shape& s) {
      return s.kind == platform::ShapeKind::Rect && s.rect.contains(words->center()) && s.rect.min.x < words->min.x - 10 &&
             s.fill == theme::LIGHT_COLORS.hover_bg;
    });
    EXPECT_TRUE(lit) << "the hover fill covers the icon and the words";
    f.click_at(words->center(), 1);
    const auto sent = f.sent_besides_selection();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, c.command);
  }
  // Merge & Center's arrow part follows its words and opens its menu, sending nothing.
  const std::optional<platform::Rect> words = text_rect("Merge & Center");
  ASSERT_TRUE(words);
  f.app->sent_commands.clear();
  f.click_at({words->max.x + 9, words->center().y}, 1);
  EXPECT_TRUE(f.sent_besides_selection().empty()) << "the arrow part opens the menu and runs nothing";
}

// A tooltip names its chord as this platform's keyboard does.
TEST(HomeTab, TooltipsNameTheChordsOfThisPlatform) {
  Fixture f;
  struct Case {
    std::string_view control, shown;
  };
  for (const Case& c : {Case{"Bold (\xE2\x8C\x98" "B)", "Bold (Ctrl+B)"}, Case{"Undo (\xE2\x8C\x98Z)", "Undo (Ctrl+Z)"},
                        Case{"AutoSum (\xE2\x8C\x98\xE2\x87\xA7T)", "AutoSum (Ctrl+Shift+T)"}}) {
    SCOPED_TRACE(c.shown);
    const std::optional<platform::AccessNode> n = f.node(c.control);
    ASSERT_TRUE(n);
    f.pause();
    f.frame({InputEvent::moved(n->rect.center())});
    f.frame({}, 700);
    f.frame({}, 16);
    EXPECT_TRUE(f.shown(c.shown));
    EXPECT_FALSE(f.shown("\xE2\x8C\x98"));
  }
}

TEST(HomeTab, FormatPainterClicks) {
  Fixture f;
  const std::string painter = "Format Painter (double-click to keep it on)";
  f.click(painter);
  auto sent = f.sent_besides_selection();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "edit.formatPainter");
  EXPECT_EQ(sent[0].second, Json::object());
  ASSERT_TRUE(f.app->engine.picked_format);
  // On: a click lets it go and sends nothing.
  f.app->sent_commands.clear();
  f.click(painter);
  EXPECT_TRUE(f.sent_besides_selection().empty());
  EXPECT_FALSE(f.app->engine.picked_format);
  f.click(painter, 2);
  sent = f.sent_besides_selection();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().second, Json({{"sticky", true}}));
}

TEST(HomeTab, FontSizeText) {
  struct Case {
    std::string_view text;
    std::optional<double> size;
  };
  for (const Case& c : {Case{"13", 13}, Case{" 10.5 ", 10.5}, Case{"-3", -3}, Case{"abc", std::nullopt}, Case{"inf", std::nullopt},
                        Case{"nan", std::nullopt}, Case{"", std::nullopt}, Case{"12pt", std::nullopt}})
    EXPECT_EQ(font_size_from_text(c.text), c.size) << c.text;
  EXPECT_EQ(font_size_text(11), "11");
  EXPECT_EQ(font_size_text(10.5f), "10.5");
}

TEST(HomeTab, RefusedFontSizeIsAToast) {
  Fixture f;
  apply_font_size_text(*f.app, "-3");
  ASSERT_TRUE(f.app->toast.has_value());
  EXPECT_EQ(f.app->toast->text, "The number must be between 1 and 409.");
  EXPECT_FALSE(f.app->message_box.has_value());
  apply_font_size_text(*f.app, "13");
  EXPECT_EQ(f.app->sent_commands.back(), (std::pair<std::string, Json>("home.fontSize", Json{{"size", 13.0}})));
}

TEST(HomeTab, CombosShowTheActiveCellAndNumberSamples) {
  Fixture f;
  (void)run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "0.5"}});
  f.frame();
  EXPECT_TRUE(f.node("Calibri"));
  EXPECT_TRUE(f.node("11"));
  EXPECT_TRUE(f.node("General"));
  // A key tip opens the number list: its samples are the active cell's value in each format.
  f.key(platform::Key::F10);
  f.key(platform::Key::H, 'h');
  f.key(platform::Key::N, 'n');
  f.frame();
  EXPECT_TRUE(f.shown("50.00%"));
  EXPECT_TRUE(f.shown("More Number Formats"));
}

TEST(TitleBar, TitleUndoAndItsList) {
  Fixture f;
  EXPECT_TRUE(f.shown("Book1"));
  EXPECT_FALSE(f.shown("Book1 \xE2\x80\xA2"));
  // Undo on an empty stack runs nothing; its list says so.
  f.click("Undo (\xE2\x8C\x98Z)");
  EXPECT_TRUE(f.sent_besides_selection().empty());
  f.click("Undo list");
  EXPECT_TRUE(f.shown("Can't Undo"));
  f.frame({InputEvent::key_event(platform::Key::Escape, true), InputEvent::key_event(platform::Key::Escape, false)});
  (void)run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "5"}});
  f.frame();
  EXPECT_TRUE(f.shown("Book1 \xE2\x80\xA2"));
  f.app->sent_commands.clear();
  f.click("Undo (\xE2\x8C\x98Z)");
  const auto sent = f.sent_besides_selection();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "edit.undo");
  // AutoSave is off at start and flips with each click.
  EXPECT_FALSE(f.app->autosave);
  f.click("AutoSave");
  EXPECT_TRUE(f.app->autosave);
  f.click("AutoSave");
  EXPECT_FALSE(f.app->autosave);
}

TEST(ViewTab, RulerIsDimmedOutsidePageLayout) {
  Fixture f;
  f.app->ui_state.ribbon_tab = "View";
  f.frame();
  f.click("Ruler");
  EXPECT_TRUE(f.sent_besides_selection().empty());
  f.click("Gridlines");
  const auto sent = f.sent_besides_selection();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "view.gridlines");
  EXPECT_EQ(sent[0].second, Json({{"on", false}}));
}

// With a second book open the first stays reachable: Switch Windows lists both, the active one
// marked, and a pick makes it the active window, the window's title following. The command itself
// (Search Commands, key tips) opens the same list.
TEST(ViewTab, SwitchWindowsListsTheOpenBooksAndActivatesThePick) {
  Fixture f;
  (void)run_ui_command(*f.app, "file.new", Json::object());
  f.app->ui_state.ribbon_tab = "View";
  f.frame();
  ASSERT_EQ(f.app->engine.books.size(), 2u);
  ASSERT_EQ(f.app->engine.active, 1u);
  f.click("Switch\nWindows");
  const std::optional<platform::AccessNode> first = f.node_of_kind("menu_item", "Book1");
  const std::optional<platform::AccessNode> second = f.node_of_kind("menu_item", "Book2");
  ASSERT_TRUE(first && second) << "both books are listed";
  EXPECT_FALSE(first->selected);
  EXPECT_TRUE(second->selected);
  f.app->sent_commands.clear();
  f.click_at(first->rect.center(), 1);
  EXPECT_EQ(f.app->engine.active, 0u);
  ASSERT_FALSE(f.sent_besides_selection().empty());
  EXPECT_EQ(f.sent_besides_selection()[0], (std::pair<std::string, Json>("window.activate", Json{{"index", 0}})));
  f.frame();
  EXPECT_FALSE(f.node_of_kind("menu_item", "Book2")) << "the list closes on a pick";
  ASSERT_TRUE(f.app->window_title);
  EXPECT_NE(f.app->window_title->find("Book1"), std::string::npos);
  // The command from elsewhere shows the View tab with the list open.
  f.app->ui_state.ribbon_tab = "Home";
  invoke_command(*f.app, "view.switchWindows", Json::object());
  f.frame();
  f.frame();
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "View");
  EXPECT_TRUE(f.node_of_kind("menu_item", "Book2"));
  // The list takes the keys: Down walks its rows from the first, Enter picks the one reached.
  f.key(platform::Key::ArrowDown);
  f.key(platform::Key::ArrowDown);
  f.frame();
  ASSERT_TRUE(f.node_of_kind("menu_item", "Book2"));
  f.key(platform::Key::Enter);
  f.frame();
  EXPECT_EQ(f.app->engine.active, 1u);
  EXPECT_FALSE(f.node_of_kind("menu_item", "Book2")) << "the list closes on a pick";
}

TEST(ViewTab, DisplayGroupsShowTheSettingsAndSendTheirCommands) {
  Fixture f;
  f.app->ui_state.ribbon_tab = "View";
  f.frame();
  // The faces: the theme's caption, the language's own name, "Auto" at 100 %.
  ASSERT_TRUE(f.node_of_kind("combo", "Light"));
  EXPECT_FLOAT_EQ(f.node_of_kind("combo", "Light")->rect.width(), 88);
  ASSERT_TRUE(f.node_of_kind("combo", "English"));
  EXPECT_FLOAT_EQ(f.node_of_kind("combo", "English")->rect.width(), 120);
  ASSERT_TRUE(f.node_of_kind("combo", "Auto"));
  f.click("Light");
  f.click("Dark");
  f.click("Auto");
  f.click("150%");
  f.click("Animations");
  // Last: from the next frame on the labels are German.
  f.click("English");
  f.click("Deutsch");
  const auto sent = f.sent_besides_selection();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], (std::pair<std::string, Json>{"view.theme", Json{{"mode", "dark"}}}));
  EXPECT_EQ(sent[1], (std::pair<std::string, Json>{"view.interfaceScale", Json{{"percent", 150}}}));
  EXPECT_EQ(sent[2].first, "view.animations");
  EXPECT_EQ(sent[3], (std::pair<std::string, Json>{"app.language.set", Json{{"language", "de"}}}));
  // Following the desktop wins over the dark flag; a scale of 125 shows as a percentage.
  f.app->ui_state.system_theme = true;
  f.app->ui_state.dark = true;
  f.app->ui_state.interface_scale = 125;
  f.frame();
  EXPECT_TRUE(f.node_of_kind("combo", "System"));
  EXPECT_TRUE(f.node_of_kind("combo", "125%"));
  EXPECT_TRUE(f.node_of_kind("combo", "Deutsch")) << "a language is shown by its own name";
}

// A tab wider than the window scrolls: no label runs into the next or is cut at the group area's
// edge, and the arrow at the side that has more brings the rest into view. German is the longest.
TEST(RibbonFrame, WideTabsScrollAndNoLabelIsCut) {
  struct Case {
    Language language;
    std::string_view tab;
    float width;
  };
  for (const Case& c : {Case{Language::German, "Home", 1440}, Case{Language::German, "View", 1440},
                        Case{Language::English, "Formulas", 1440}, Case{Language::English, "Home", 1000}}) {
    SCOPED_TRACE(std::string(c.tab) + " " + std::to_string(int(c.width)));
    Fixture f;
    f.app->ui_state.language = c.language;
    f.app->ui_state.ribbon_tab = std::string(c.tab);
    f.h->set_screen({c.width, 900});
    for (int i = 0; i < 4; ++i) f.frame();
    // The group area's box is the clip of its labels; what lies inside the ribbon's band is whole.
    const auto labels_in_view = [&] {
      std::vector<const platform::Shape*> out;
      for (const platform::Shape& s : f.shapes)
        if (s.kind == platform::ShapeKind::Text && s.galley && s.rect.min.y > 70 && s.rect.max.y < 160 && s.clip.width() < c.width &&
            s.clip.width() > 500)
          out.push_back(&s);
      return out;
    };
    float right_most = 0;
    std::size_t scrolls = 0;
    for (;;) {
      const std::vector<const platform::Shape*> labels = labels_in_view();
      ASSERT_FALSE(labels.empty());
      for (const platform::Shape* a : labels) {
        // Wholly inside or wholly outside the view: a label the edge cuts waits for the arrow.
        const bool inside = a->rect.min.x >= a->clip.min.x - 0.5f && a->rect.max.x <= a->clip.max.x + 0.5f;
        if (inside) right_most = std::max(right_most, a->rect.max.x);
        for (const platform::Shape* b : labels)
          if (a != b && std::abs(a->rect.center().y - b->rect.center().y) < 4 && a->rect.min.x < b->rect.min.x)
            EXPECT_LE(a->rect.max.x, b->rect.min.x + 0.5f) << a->galley->text << " runs into " << b->galley->text;
      }
      const std::optional<platform::AccessNode> more = f.node("Scroll ribbon right");
      if (!more) break;
      ASSERT_LT(++scrolls, 8u);
      f.click_at(more->rect.center(), 1);
      for (int i = 0; i < 3; ++i) f.frame();
    }
    if (c.language == Language::English && c.tab == "Formulas") EXPECT_TRUE(f.shown("Calculate Now"));
    if (c.language == Language::German) {
      EXPECT_TRUE(f.shown("Lokale KI fragen")) << "the status bar's button speaks the interface's language";
      EXPECT_FALSE(f.shown("Ask local AI"));
    }
    if (c.width < 1100) EXPECT_GT(scrolls, 0u) << "the Home tab does not fit in 1000 points";
    if (scrolls > 0) EXPECT_TRUE(f.node("Scroll ribbon left")) << "the way back";
  }
}

// The frame as drawn: the group area (88 high, corner radius 10, its fill and outline), the group
// separators (13 x 72, a line 6 in from each end), the tabs, the File button, the title bar's AutoSave switch
// and title, and a key-tip badge (its text's
// size plus 7 x 3, corner radius 2, white with a #616161 outline, its text at 10.5).
TEST(RibbonFrame, GroupAreaSeparatorsFileButtonAndBadgesAsDrawn) {
  Fixture f;
  auto group_areas = [&] {
    std::vector<platform::Rect> out;
    for (const platform::Shape& s : f.shapes)
      if (s.kind == platform::ShapeKind::Rect && s.radii.nw == 10 && s.fill == platform::Color::rgb(0xFF, 0xFF, 0xFF) &&
          s.stroke.color == platform::Color::rgb(0xE3, 0xE3, 0xE3) && s.stroke.width == 1)
        out.push_back(s.rect);
    return out;
  };
  ASSERT_EQ(group_areas().size(), 1u);
  EXPECT_FLOAT_EQ(group_areas()[0].height(), 88);
  // The Home tab's six separators: vertical lines of 60 in the separator colour.
  std::size_t separators = 0;
  for (const platform::Shape& s : f.shapes)
    separators += s.kind == platform::ShapeKind::Line && s.a.x == s.b.x && std::abs(std::abs(s.b.y - s.a.y) - 60) < 0.01f &&
                  s.stroke.color == platform::Color::rgb(0xE0, 0xE0, 0xE0);
  EXPECT_EQ(separators, 6u);
  const std::optional<platform::AccessNode> file = f.node_of_kind("button", "File");
  ASSERT_TRUE(file);
  EXPECT_GE(file->rect.width(), 46);
  EXPECT_FLOAT_EQ(file->rect.height(), 30);
  // Its caption in the accent colour.
  for (const platform::Shape& s : f.shapes)
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == "File" && file->rect.contains(s.rect.center()))
      EXPECT_EQ(s.fill.a ? s.fill : s.galley->glyphs.front().color, platform::Color::rgb(0x10, 0x7C, 0x41));
  // The active tab: 30 high, its caption's width plus 22, underlined 3 high under the caption,
  // between 20 and 40 wide.
  const std::optional<platform::AccessNode> home = f.node_of_kind("tab", "Home");
  ASSERT_TRUE(home);
  EXPECT_FLOAT_EQ(home->rect.height(), 30);
  std::size_t underlines = 0;
  for (const platform::Shape& s : f.shapes) {
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == "Home" && home->rect.contains(s.rect.center()))
      EXPECT_NEAR(home->rect.width(), s.galley->size.x + 22, 0.01);
    if (s.kind == platform::ShapeKind::Rect && std::abs(s.rect.height() - 3) < 0.01f && home->rect.contains(s.rect.center())) {
      ++underlines;
      EXPECT_GE(s.rect.width(), 20);
      EXPECT_LE(s.rect.width(), 40);
      EXPECT_EQ(s.fill, platform::Color::rgb(0x10, 0x7C, 0x41));
    }
  }
  EXPECT_EQ(underlines, 1u);
  // The title bar: AutoSave 30 x 16; the title centred on the 38-high strip of the 1600-wide window.
  const std::optional<platform::AccessNode> autosave = f.node_of_kind("switch", "AutoSave");
  ASSERT_TRUE(autosave);
  EXPECT_FLOAT_EQ(autosave->rect.width(), 30);
  EXPECT_FLOAT_EQ(autosave->rect.height(), 16);
  bool title = false;
  for (const platform::Shape& s : f.shapes)
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == "Book1") {
      title = true;
      EXPECT_NEAR(s.rect.center().x, 800, 0.5);
      EXPECT_NEAR(s.rect.center().y, 19, 0.5);
    }
  EXPECT_TRUE(title);
  // Collapsed: no group area.
  f.click_tab("Home");
  ASSERT_TRUE(f.app->ui_state.ribbon_collapsed);
  EXPECT_TRUE(group_areas().empty());
  f.click_tab("Home");
  // Key tips on: the tabs' badges.
  f.key(platform::Key::F10);
  std::size_t badges = 0;
  for (std::size_t i = 0; i < f.shapes.size(); ++i) {
    const platform::Shape& s = f.shapes[i];
    if (s.layer != f.keytip_layer || s.kind != platform::ShapeKind::Rect) continue;
    ++badges;
    EXPECT_EQ(s.fill, platform::Color::rgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(s.stroke.color, platform::Color::rgb(0x61, 0x61, 0x61));
    EXPECT_FLOAT_EQ(s.radii.nw, 2);
    ASSERT_LT(i + 1, f.shapes.size());
    const platform::Shape& text = f.shapes[i + 1];
    ASSERT_EQ(text.kind, platform::ShapeKind::Text);
    ASSERT_TRUE(text.galley && !text.galley->glyphs.empty());
    EXPECT_FLOAT_EQ(text.galley->glyphs.front().px, 10.5f);
    EXPECT_NEAR(s.rect.width(), text.galley->size.x + 7, 0.01);
    EXPECT_NEAR(s.rect.height(), text.galley->size.y + 3, 0.01);
    EXPECT_NEAR(text.rect.min.x, s.rect.min.x + 3.5f, 0.01);
  }
  EXPECT_EQ(badges, 9u) << "a badge for each tab the table gives a key (Automate has none), and F on the File button";
}

// The title bar's buttons on the right: Search opens the command search, Comments the comments,
// Dark Mode flips the theme and its secondary click opens the theme menu.
TEST(TitleBar, RightHandButtons) {
  Fixture f;
  f.click("Search commands (\xE2\x8C\x98\xE2\x87\xA7Space)");
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "commandSearch");
  f.app->dialog.reset();
  f.frame();
  f.app->sent_commands.clear();
  f.click("Dark Mode");
  ASSERT_FALSE(f.sent_besides_selection().empty());
  EXPECT_EQ(f.sent_besides_selection().back(), (std::pair<std::string, Json>("view.darkMode", Json::object())));
  f.app->sent_commands.clear();
  const Vec2 dark = f.node("Dark Mode")->rect.center();
  f.pause();
  f.frame({InputEvent::moved(dark)});
  f.frame({InputEvent::button_event(dark, PointerButton::Secondary, true), InputEvent::button_event(dark, PointerButton::Secondary, false)});
  f.frame();
  EXPECT_TRUE(f.sent_besides_selection().empty()) << "a secondary click only opens the menu";
  // The menus' rows are the menu library's (its title menu tests).
}

// The caption buttons at the strip's right end (the window is undecorated on Linux): close, then
// maximise (restore while maximised), then minimise, each asking the window manager; close with
// unsaved work asks about it first, as the window manager's close does.
TEST(TitleBar, CaptionButtonsAskTheWindowManager) {
  if (!platform::draws_caption_buttons()) GTEST_SKIP() << "the system draws the caption buttons here";
  Fixture f;
  const auto close = f.node("Close window"), maximize = f.node("Maximize window"), minimize = f.node("Minimize window");
  ASSERT_TRUE(close && maximize && minimize);
  EXPECT_FLOAT_EQ(close->rect.max.x, 1600) << "at the strip's right end";
  EXPECT_LT(maximize->rect.max.x, close->rect.min.x + 0.5f);
  EXPECT_LT(minimize->rect.max.x, maximize->rect.min.x + 0.5f);
  f.click_at(minimize->rect.center(), 1);
  EXPECT_TRUE(f.minimized);
  f.click_at(maximize->rect.center(), 1);
  EXPECT_TRUE(f.maximize_toggled);
  f.h->set_maximized(true);
  f.frame();
  EXPECT_TRUE(f.node("Restore window"));
  EXPECT_FALSE(f.node("Maximize window"));
  // Unsaved work: the close asks and the window stays.
  (void)run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "5"}});
  f.frame();
  f.click_at(close->rect.center(), 1);
  EXPECT_TRUE(f.close_requested);
  f.frame();
  EXPECT_TRUE(f.close_cancelled);
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "saveChanges");
}

// File commits the cell entry before the File view opens; an entry the engine refuses keeps the
// grid, the editor and its text.
TEST(TitleBar, FileCommitsTheEntryFirstAndStaysOnAFailure) {
  Fixture f;
  test_support::draw_every_view(*f.app, ViewKind::FileViewPage);
  begin_cell_edit(*f.app, std::string("=1+"));
  f.frame();
  f.click_at(f.node_of_kind("button", "File")->rect.center(), 1);
  EXPECT_FALSE(f.app->backstage);
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_TRUE(f.app->message_box);
  f.app->message_box.reset();
  f.app->cell_editor.reset();
  f.frame();
  begin_cell_edit(*f.app, std::string("5"));
  f.frame();
  f.click_at(f.node_of_kind("button", "File")->rect.center(), 1);
  EXPECT_TRUE(f.app->backstage);
  EXPECT_FALSE(f.app->cell_editor);
  const engine::OpenWorkbook& book = *f.app->engine.active_book();
  EXPECT_EQ(model::value_at(*book.model->sheets[0], 0, 0), core::Value::number(5));
}

// The trace buttons run their commands and keep the result for the grid to draw; each trace
// replaces the last, Remove Arrows clears them and sends nothing.
TEST(FormulasTab, TracesReplaceTheArrowsAndRemoveArrowsClearsThem) {
  Fixture f;
  f.app->ui_state.ribbon_tab = "Formulas";
  (void)run_ui_command(*f.app, "cell.set", Json{{"cell", "B1"}, {"input", "=A1"}});
  (void)run_ui_command(*f.app, "selection.set", Json{{"cell", "B1"}});
  f.frame();
  f.app->sent_commands.clear();
  f.click("Trace Precedents");
  ASSERT_TRUE(f.app->trace_arrows);
  EXPECT_EQ(*f.app->trace_arrows, (Json::array({Json{{"range", "A1"}, {"sheet", "Sheet1"}}})));
  (void)run_ui_command(*f.app, "selection.set", Json{{"cell", "H9"}});
  f.frame();
  f.click("Trace Dependents");
  ASSERT_TRUE(f.app->trace_arrows);
  EXPECT_EQ(*f.app->trace_arrows, Json::array());
  EXPECT_FALSE(f.app->message_box);
  f.click("Remove Arrows");
  EXPECT_FALSE(f.app->trace_arrows);
  const auto sent = f.sent_besides_selection();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, "formulas.tracePrecedents");
  EXPECT_EQ(sent[1].first, "formulas.traceDependents");
}

// The table name field sends a rename only for a name that differs.
TEST(TableDesignTab, AnUnchangedNameSendsNoRename) {
  Fixture f;
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "h"}}));
  ASSERT_TRUE(run_ui_command(*f.app, "selection.set", Json{{"range", "A1:B3"}}));
  ASSERT_TRUE(run_ui_command(*f.app, "insert.table", Json::object()));
  const std::string name = model::table_at(*f.app->engine.active_book()->model->sheets[0], 0, 0)->name;
  f.app->ui_state.ribbon_tab = "Table Design";
  f.frame();
  f.app->sent_commands.clear();
  auto field = [&] {
    for (const auto& n : f.nodes)
      if (n.kind == "text_field" && n.rect.min.y > 60 && n.rect.max.y < 160) return n.rect.center();
    ADD_FAILURE() << "no table name field";
    return Vec2{};
  };
  f.click_at(field(), 1);
  f.key(platform::Key::Enter);
  EXPECT_TRUE(f.sent_besides_selection().empty()) << f.sent_besides_selection().front().first;
  f.click_at(field(), 1);
  f.key(platform::Key::End);
  f.frame({InputEvent::text_event("X")});
  f.key(platform::Key::Enter);
  const auto sent = f.sent_besides_selection();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::pair<std::string, Json>("table.rename", Json{{"table", name}, {"name", name + "X"}})));
}

}  // namespace quorvel::ui::ribbon::ribbon_controls_test
