// The filterable combo box: matching, the keys with wrap-around, typed choices, picking by click,
// and the opener's reset when the pop-up opens.
#include "ui/widgets/filter_combo.hpp"

#include <gtest/gtest.h>

#include "ui/platform/harness.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;

const std::vector<ComboItem> FONTS = {{"Aptos", "Aptos"}, {"Arial", "Arial"}, {"Calibri", "Calibri"},
                                      {"Georgia", "Georgia"}, {"Times", "Times New Roman"}};

TEST(FilterCombo, MatchesLowerCasedLabels) {
  struct Case {
    const char* filter;
    std::vector<std::size_t> matches;
  };
  for (const Case& c : {Case{"", {0, 1, 2, 3, 4}}, Case{"CAL", {2}}, Case{"cal", {2}}, Case{"ia", {1, 3}},
                        Case{"new r", {4}}, Case{"Times", {4}}, Case{"zz", {}}}) {
    EXPECT_EQ(filter_combo_matches(c.filter, FONTS), c.matches) << c.filter;
  }
  // The label is matched, not the value; full Unicode lower-casing.
  const std::vector<ComboItem> formats = {{"0.00%", "Percentage"}, {"x", "ÄRGER"}};
  EXPECT_EQ(filter_combo_matches("percent", formats), (std::vector<std::size_t>{0}));
  EXPECT_TRUE(filter_combo_matches("0.00", formats).empty());
  EXPECT_EQ(filter_combo_matches("ärg", formats), (std::vector<std::size_t>{1}));
}

// A combo button at (20, 20) and its pop-up.
struct ComboFixture {
  std::string current = "Calibri";
  std::vector<ComboItem> items = FONTS;
  ComboPick last;
  std::vector<ComboPick> picks;
  Response button;
  bool open_now = false;
  platform::LambdaApp app{[this](Context& ctx) {
    if (!applied) {
      theme::apply_visuals(ctx, false);
      applied = true;
    }
    Area row(ctx, Id::fixed("row"), Rect{{20, 20}, {600, 44}}, Flow::LeftToRight);
    button = icon_button(row, IconKind::List, Color::rgb(0, 0, 0), "All", 24, 24);
    last = ribbon_combo_state(ctx, button, "font", current, items, open_now);
    if (!last.none()) picks.push_back(last);
  }};
  platform::Harness h{app, {800, 600}};
  bool applied = false;

  void frame(std::vector<InputEvent> events = {}) { h.frame(std::move(events)); }
  void click(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
  }
  void key(Key k) { frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)}); }
  void type(std::string text) { frame({InputEvent::text_event(std::move(text))}); }
  ComboState state() {
    const ComboState* s = h.ctx().memory().find<ComboState>(button.id.with("font").with("__combo_state"));
    return s ? *s : ComboState{};
  }
  bool open() { return h.ctx().is_popup_open(button.id.with("popup")); }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& n : h.ctx().accessibility())
      if (n.kind == "selectable") out.push_back(n.label);
    return out;
  }
  void open_popup() {
    frame();
    click(button.rect.center());
    frame();
    frame();
  }
};

TEST(FilterCombo, OpensOnTheCurrentValueAndWrapsTheHighlight) {
  ComboFixture f;
  f.open_popup();
  ASSERT_TRUE(f.open());
  EXPECT_EQ(f.state().highlighted, 2);  // Calibri
  EXPECT_EQ(f.rows().size(), 5u);
  f.key(Key::ArrowDown);
  f.key(Key::ArrowDown);
  EXPECT_EQ(f.state().highlighted, 4);
  f.key(Key::ArrowDown);  // past the last match: the first
  EXPECT_EQ(f.state().highlighted, 0);
  f.key(Key::ArrowUp);  // before the first: the last
  EXPECT_EQ(f.state().highlighted, 4);
  // Down and Up in one frame leave the highlight where it was.
  f.frame({InputEvent::key_event(Key::ArrowDown, true), InputEvent::key_event(Key::ArrowUp, true)});
  EXPECT_EQ(f.state().highlighted, 4);
  f.key(Key::Enter);
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0].kind, ComboPick::Kind::Picked);
  EXPECT_EQ(f.picks[0].text, "Times");
  f.frame();
  EXPECT_FALSE(f.open());
}

TEST(FilterCombo, FilterNarrowsAndEnterChoosesTheLastMatchOrTheTypedText) {
  ComboFixture f;
  f.current = "Times";  // highlight 4
  f.open_popup();
  f.type("ia");
  EXPECT_EQ(f.state().filter, "ia");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"Arial", "Georgia"}));
  // The highlight lies past the matches: Enter takes the last match.
  f.key(Key::Enter);
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0].text, "Georgia");

  ComboFixture g;
  g.open_popup();
  g.type("  Fira Code  ");
  g.key(Key::Enter);
  ASSERT_EQ(g.picks.size(), 1u);
  EXPECT_EQ(g.picks[0].kind, ComboPick::Kind::Typed);
  EXPECT_EQ(g.picks[0].text, "Fira Code");
  // Enter put nothing into the field.
  EXPECT_EQ(g.state().filter, "  Fira Code  ");

  ComboFixture s;
  s.open_popup();
  s.type("   ");
  s.key(Key::Enter);
  EXPECT_TRUE(s.picks.empty());
  EXPECT_TRUE(s.open());
}

TEST(FilterCombo, PointingAndClickingRows) {
  ComboFixture f;
  f.open_popup();
  f.type("a");  // Aptos, Arial, Calibri, Georgia, Times New Roman
  std::optional<Rect> third;
  int k = 0;
  for (const auto& n : f.h.ctx().accessibility())
    if (n.kind == "selectable" && k++ == 2) third = n.rect;
  ASSERT_TRUE(third);
  f.frame({InputEvent::moved(third->center())});
  f.frame();
  EXPECT_EQ(f.state().highlighted, 2);
  f.key(Key::Enter);
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0].text, "Calibri");
  // Opened again: the filter is empty, the highlight on the current value.
  f.picks.clear();
  f.current = "Arial";
  f.open_popup();
  EXPECT_EQ(f.state().filter, "");
  EXPECT_EQ(f.state().highlighted, 1);
  std::optional<Rect> first;
  for (const auto& n : f.h.ctx().accessibility())
    if (n.kind == "selectable" && !first) first = n.rect;
  ASSERT_TRUE(first);
  f.click(first->center());
  ASSERT_EQ(f.picks.size(), 1u);
  EXPECT_EQ(f.picks[0].text, "Aptos");
}

TEST(FilterCombo, CurrentValueInNoItemHighlightsRowZeroAndKeyTipOpenKeepsState) {
  ComboFixture f;
  f.current = "Wingdings";
  f.open_popup();
  EXPECT_EQ(f.state().highlighted, 0);
  f.key(Key::ArrowDown);
  // Asked to open while open: it stays open and its state is not reset.
  f.open_now = true;
  f.frame();
  f.frame();
  EXPECT_TRUE(f.open());
  EXPECT_EQ(f.state().highlighted, 1);
}

}  // namespace
}  // namespace quorvel::ui::widgets
