#include <gtest/gtest.h>

#include <functional>

#include "ui/platform/harness.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/chrome.hpp"
#include "ui/widgets/draft_text.hpp"
#include "ui/widgets/floating_window.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/widgets/messages.hpp"
#include "ui/widgets/palette.hpp"

namespace quorvel::ui::widgets {
namespace {

using platform::HarnessFrame;
using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Shape;
using platform::ShapeKind;

// A harness whose frame runs `ui` with the theme applied.
struct Fixture {
  std::function<void(Context&)> ui;
  bool dark = false;
  platform::LambdaApp app{[this](Context& ctx) {
    if (!applied) {
      theme::apply_visuals(ctx, dark);
      applied = true;
    }
    if (ui) ui(ctx);
  }};
  platform::Harness h{app, {800, 600}};
  bool applied = false;

  HarnessFrame frame(std::vector<InputEvent> events = {}, double ms = 16) { return h.frame(std::move(events), ms); }
  void click(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
  }
};

std::vector<InputEvent> key(Key k) { return {InputEvent::key_event(k, true), InputEvent::key_event(k, false)}; }

const Shape* find_rect(const platform::ShapeList& shapes, Color fill) {
  for (const Shape& s : shapes.shapes())
    if (s.kind == ShapeKind::Rect && s.fill == fill) return &s;
  return nullptr;
}

std::vector<const Shape*> texts(const platform::ShapeList& shapes) {
  std::vector<const Shape*> out;
  for (const Shape& s : shapes.shapes())
    if (s.kind == ShapeKind::Text) out.push_back(&s);
  return out;
}

TEST(RibbonButton, WidthHeightAndLines) {
  struct Case { const char* label; bool menu; int lines; };
  const Case cases[] = {{"Paste", false, 1}, {"Conditional\nFormatting", false, 2}, {"Format\nas Table", true, 2}, {"", false, 0}};
  for (const Case& c : cases) {
    Fixture f;
    Response r;
    float line_w[2] = {};
    f.ui = [&](Context& ctx) {
      for (int i = 0; i < c.lines; ++i) {
        std::string_view text(c.label);
        const std::size_t nl = text.find('\n');
        const std::string_view line = i == 0 ? text.substr(0, nl) : text.substr(nl + 1);
        line_w[i] = text_size(ctx, line, ui_family(ctx), 11.5f).x;
      }
      Area a(ctx, Id::fixed("row"), {{100, 50}, {700, 200}}, Flow::LeftToRight);
      r = ribbon_button(a, IconKind::Paste, c.label, "Paste", c.menu);
    };
    const HarnessFrame out = f.frame();
    const float widest = std::max(line_w[0], line_w[1] + (c.menu ? 14.0f : 0.0f));
    EXPECT_FLOAT_EQ(r.rect.width(), c.lines == 0 ? 44 : std::max(44.0f, (c.lines == 1 && c.menu ? line_w[0] + 14 : widest) + 12)) << c.label;
    EXPECT_FLOAT_EQ(r.rect.height(), 72);
    const auto t = texts(out.shapes);
    ASSERT_EQ(t.size(), std::size_t(c.lines)) << c.label;
    for (int i = 0; i < c.lines; ++i) {
      EXPECT_FLOAT_EQ(t[i]->a.y, 50 + 46 + 13 * float(i)) << c.label;
      // The last line of a menu button shifts 7 left so that it and the chevron centre together.
      const float shift = c.menu && i + 1 == c.lines ? -7.0f : 0.0f;
      EXPECT_NEAR(t[i]->a.x, r.rect.center().x + shift, 0.01) << c.label;
    }
  }
}

TEST(RibbonButton, HoverAndPressFillsFollowTheTheme) {
  for (bool dark : {false, true}) {
    Fixture f;
    f.dark = dark;
    Response r;
    f.ui = [&](Context& ctx) {
      Area a(ctx, Id::fixed("row"), {{0, 0}, {800, 100}}, Flow::LeftToRight);
      r = ribbon_button(a, IconKind::Paste, "Paste", "Paste", false);
    };
    const theme::ThemeColors& c = theme::colors_for(dark);
    EXPECT_FALSE(find_rect(f.frame().shapes, c.hover_bg));
    const HarnessFrame hovered = f.frame({InputEvent::moved({20, 30})});
    ASSERT_TRUE(find_rect(hovered.shapes, c.hover_bg));
    EXPECT_FLOAT_EQ(find_rect(hovered.shapes, c.hover_bg)->radii.nw, 5);
    const HarnessFrame pressed = f.frame({InputEvent::button_event({20, 30}, PointerButton::Primary, true)});
    EXPECT_TRUE(find_rect(pressed.shapes, c.pressed_bg)) << dark;
    EXPECT_FALSE(find_rect(pressed.shapes, c.hover_bg)) << dark;
  }
}

TEST(IconButton, KeepsTheCallersColourInEveryState) {
  Fixture f;
  const Color red = Color::rgb(200, 10, 10);
  f.ui = [&](Context& ctx) {
    Area a(ctx, Id::fixed("row"), {{0, 0}, {800, 100}}, Flow::LeftToRight);
    icon_button(a, IconKind::Close, red, "Dismiss", 20, 20);
  };
  for (const auto& events : {std::vector<InputEvent>{}, std::vector<InputEvent>{InputEvent::moved({10, 10})},
                             std::vector<InputEvent>{InputEvent::button_event({10, 10}, PointerButton::Primary, true)}}) {
    const HarnessFrame out = f.frame(events);
    int icon_paths = 0;
    for (const Shape& s : out.shapes.shapes()) {
      if (s.kind != ShapeKind::Path) continue;
      EXPECT_EQ(s.stroke.color, red);
      ++icon_paths;
    }
    EXPECT_EQ(icon_paths, 2);
  }
}

TEST(SmallButtons, SizesOfSmallSplitAndToggle) {
  struct Case { const char* label; bool arrow; float width; };
  const Case cases[] = {{"", false, 24}, {"", true, 36}};
  for (const Case& c : cases) {
    Fixture f;
    Response r;
    f.ui = [&](Context& ctx) {
      Area a(ctx, Id::fixed("row"), {{0, 0}, {800, 100}}, Flow::LeftToRight);
      r = small_ribbon_button(a, IconKind::AlignLeft, c.label, "Align Left", c.arrow);
    };
    const HarnessFrame out = f.frame();
    EXPECT_FLOAT_EQ(r.rect.width(), c.width);
    EXPECT_FLOAT_EQ(r.rect.height(), 23);
    EXPECT_TRUE(texts(out.shapes).empty());
  }
  Fixture f;
  Response small, toggle;
  SplitResult split;
  float label_w = 0;
  f.ui = [&](Context& ctx) {
    label_w = text_size(ctx, "Sort", ui_family(ctx), 12.5f).x;
    Area a(ctx, Id::fixed("row"), {{0, 0}, {800, 100}}, Flow::LeftToRight);
    small = small_ribbon_button(a, IconKind::SortAscending, "Sort", "Sort", true);
    split = split_button(a, IconKind::FillColor, 0xFFFF00u, "Fill Color");
    toggle = toggle_icon_button(a, IconKind::Bold, true, "Bold");
  };
  const HarnessFrame out = f.frame();
  EXPECT_FLOAT_EQ(small.rect.width(), label_w + 6 + 24 + 12);
  EXPECT_FLOAT_EQ(split.arrow_response.rect.width(), 13);
  EXPECT_FLOAT_EQ(split.arrow_response.rect.height(), 24);
  EXPECT_FLOAT_EQ(toggle.rect.width(), 26);
  const Shape* checked = find_rect(out.shapes, theme::LIGHT_COLORS.pressed_bg);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->stroke.color, theme::LIGHT_COLORS.separator);
  EXPECT_TRUE(find_rect(out.shapes, Color::rgb(0xFF, 0xFF, 0x00)));  // the colour bar
  // A click on the arrow part is not a main click.
  const Vec2 arrow = split.arrow_response.rect.center();
  f.frame({InputEvent::moved(arrow)});
  f.frame({InputEvent::button_event(arrow, PointerButton::Primary, true), InputEvent::button_event(arrow, PointerButton::Primary, false)});
  EXPECT_FALSE(split.main_clicked);
  EXPECT_TRUE(split.arrow_response.clicked);
  const Vec2 main{split.arrow_response.rect.min.x - 10, arrow.y};
  f.frame({InputEvent::moved(main)});
  f.frame({InputEvent::button_event(main, PointerButton::Primary, true), InputEvent::button_event(main, PointerButton::Primary, false)});
  EXPECT_TRUE(split.main_clicked);
  EXPECT_FALSE(split.arrow_response.clicked);
}

TEST(Palette, CursorMoves) {
  struct Case { PaletteCursor from; bool up, down, left, right; PaletteCursor to; };
  const Case cases[] = {
      {std::nullopt, false, false, false, true, std::pair{0, 1}},
      {std::nullopt, false, false, true, false, std::pair{0, 9}},
      {std::nullopt, false, true, false, false, std::pair{0, 0}},
      {std::nullopt, false, false, false, false, std::nullopt},
      {std::pair{3, 9}, false, false, false, true, std::pair{3, 0}},
      {std::pair{3, 0}, false, false, true, false, std::pair{3, 9}},
      {std::pair{6, 4}, false, true, false, false, std::pair{6, 4}},
      {std::pair{0, 4}, true, false, false, false, std::pair{0, 4}},
      {std::pair{2, 4}, true, true, true, true, std::pair{1, 3}},  // Up over Down, Left over Right
  };
  for (const Case& c : cases) EXPECT_EQ(move_palette_cursor(c.from, c.up, c.down, c.left, c.right), c.to);
  const std::uint32_t theme[12] = {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132,
                                   0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E, 0x467886, 0x96607D};
  EXPECT_EQ(palette_pick(theme, 6, 0), "#C00000");
  EXPECT_EQ(palette_pick(theme, 6, 9), "#7030A0");
  EXPECT_EQ(palette_pick(theme, 0, 4), "#156082");
  EXPECT_EQ(palette_pick(theme, 4, 0), "#BFBFBF");  // white darkened by 25 %
  EXPECT_EQ(palette_pick(theme, 1, 1), "#CCCCCC");  // black lightened by 80 %
}

TEST(Palette, KeysPickAndLeaveTheInput) {
  Fixture f;
  const std::uint32_t theme[12] = {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132,
                                   0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E, 0x467886, 0x96607D};
  std::optional<std::string> pick;
  bool keys_left = false;
  f.ui = [&](Context& ctx) {
    Area a(ctx, Id::fixed("menu"), {{10, 10}, {400, 400}}, Flow::TopDown, 4);
    pick = color_palette(a, theme, "No Color");
    keys_left = ctx.input().key_pressed(Key::ArrowDown) || ctx.input().key_pressed(Key::Enter) ||
                ctx.input().key_pressed(Key::ArrowLeft) || ctx.input().key_pressed(Key::ArrowRight);
  };
  f.frame();
  // Enter with no cursor: nothing picked, the press still removed.
  f.frame(key(Key::Enter));
  EXPECT_FALSE(pick);
  EXPECT_FALSE(keys_left);
  for (Key k : {Key::ArrowLeft, Key::ArrowRight, Key::ArrowDown, Key::ArrowDown, Key::ArrowDown, Key::ArrowDown,
                Key::ArrowDown, Key::ArrowDown}) {
    f.frame(key(k));
    EXPECT_FALSE(pick);
    EXPECT_FALSE(keys_left);
  }
  f.frame(key(Key::Enter));
  EXPECT_EQ(pick, "#C00000");
  EXPECT_FALSE(keys_left);
  // The cursor stays in memory after the pick; a click on the first button answers "none".
  f.click({30, 20});
  EXPECT_EQ(pick, "none");
}

TEST(DraftTextEdit, CommitsOnceOnFocusLossAndEscapeDropsIt) {
  Fixture f;
  std::string committed = "Table1";
  std::vector<std::string> results;
  f.ui = [&](Context& ctx) {
    Area a(ctx, Id::fixed("pane"), {{10, 10}, {400, 100}}, Flow::TopDown);
    if (auto r = draft_text_edit(a, Id::fixed("table_name"), committed, 200)) results.push_back(*r);
    Area b(ctx, Id::fixed("other"), {{10, 200}, {400, 300}});
    ctx.interact(b.allocate({100, 30}), Id::fixed("elsewhere"), platform::SenseClick | platform::SenseFocus);
  };
  f.frame();
  f.click({50, 20});
  f.frame({InputEvent::key_event(Key::End, true), InputEvent::text_event("X")});
  EXPECT_TRUE(results.empty());
  f.click({50, 210});
  f.frame();  // the field, drawn before the one that took the focus, sees the loss a frame later
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], "Table1X");
  f.frame();
  f.frame();
  EXPECT_EQ(results.size(), 1u);

  // Typing, then Escape: nothing, and the field shows the committed text again.
  f.click({50, 20});
  f.frame({InputEvent::text_event("Y")});
  f.frame(key(Key::Escape));
  f.frame();
  EXPECT_EQ(results.size(), 1u);
  EXPECT_FALSE(f.h.ctx().memory().get<std::string>(Id::fixed("table_name").with("draft")));
}

TEST(MessageBox, EnterOrEscapeClosesAndTheDimDoesNot) {
  struct Case { const char* what; std::vector<InputEvent> events; bool closes; };
  const Case cases[] = {
      {"Enter", key(Key::Enter), true},
      {"Escape", key(Key::Escape), true},
      {"a click on the dim", {InputEvent::button_event({5, 5}, PointerButton::Primary, true), InputEvent::button_event({5, 5}, PointerButton::Primary, false)}, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::optional<MessageBox> box = MessageBox{"Ombrisk", "unknown sample `x`"};
    f.ui = [&](Context& ctx) { show_message_box(ctx, box); };
    f.frame();
    f.frame({InputEvent::moved({5, 5})});
    f.frame(c.events);
    EXPECT_EQ(!box.has_value(), c.closes) << c.what;
  }
}

TEST(MessageBox, LayoutBadgeAndOkAtTheRight) {
  for (const std::string& text : {std::string("short"), std::string(2000, 'w'), std::string("a\x01\x02\x1b[31m\tb\r\nc")}) {
    Fixture f;
    std::optional<MessageBox> box = MessageBox{"Ombrisk", text};
    f.ui = [&](Context& ctx) { show_message_box(ctx, box); };
    f.frame();
    const HarnessFrame out = f.frame();
    const platform::AccessNode* ok = nullptr;
    const platform::AccessNode* frame = nullptr;
    for (const auto& n : out.accessibility) {
      if (n.kind == "button" && n.label == "OK") ok = &n;
      if (n.kind == "message_box") frame = &n;
    }
    ASSERT_TRUE(ok && frame);
    EXPECT_FLOAT_EQ(frame->rect.width(), 380 + 24);
    EXPECT_FLOAT_EQ(ok->rect.max.x, frame->rect.max.x - 12);  // at the right edge of the content
    EXPECT_GE(ok->rect.max.y, frame->rect.min.y);
    EXPECT_LE(ok->rect.max.y, f.h.ctx().screen_rect().max.y);
    bool badge = false;
    for (const Shape& s : out.shapes.shapes())
      badge |= s.kind == ShapeKind::Circle && s.radius == 16 && s.fill == Color::rgb(0xF2, 0xC3, 0x2E);
    EXPECT_TRUE(badge);
    f.click(ok->rect.center());
    EXPECT_FALSE(box);
  }
}

TEST(MessageBox, AMebibyteMessageWrapsAndCloses) {
  Fixture f;
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) text += "word" + std::to_string(i % 97) + (i % 13 ? " " : "\n");
  std::optional<MessageBox> box = MessageBox{"Ombrisk", text};
  f.ui = [&](Context& ctx) { show_message_box(ctx, box); };
  f.frame();
  const HarnessFrame out = f.frame();
  for (const auto& n : out.accessibility)
    if (n.kind == "message_box") EXPECT_LE(n.rect.max.y, 600);
  f.frame(key(Key::Enter));
  EXPECT_FALSE(box);
}

TEST(Toast, ShownUntil2500MsAtTheBottomOfTheCells) {
  Fixture f;
  std::optional<Toast> toast = Toast{"`edit.undo` is not available right now", 10000};
  double now = 10000;
  std::optional<Rect> cells = Rect{{0, 100}, {800, 500}};
  f.ui = [&](Context& ctx) { show_toast(ctx, toast, cells, now); };
  now = 12500;
  const HarnessFrame out = f.frame();
  ASSERT_TRUE(toast);
  const platform::AccessNode* node = nullptr;
  for (const auto& n : out.accessibility)
    if (n.kind == "toast") node = &n;
  ASSERT_TRUE(node);
  EXPECT_EQ(node->rect.min, (Vec2{400 - 160, 500 - 48}));
  EXPECT_FLOAT_EQ(node->rect.width(), 320 + 16);
  EXPECT_TRUE(f.h.scheduler().wait_timeout_ms());
  EXPECT_LE(*f.h.scheduler().wait_timeout_ms(), 200);
  now = 12501;
  const HarnessFrame expired = f.frame();
  EXPECT_FALSE(toast);
  for (const auto& n : expired.accessibility) EXPECT_NE(n.kind, "toast");
  // Without the cells' rectangle nothing draws, and the toast still expires.
  toast = Toast{"x", 20000};
  cells.reset();
  now = 21000;
  const HarnessFrame hidden = f.frame();
  EXPECT_TRUE(toast);
  for (const auto& n : hidden.accessibility) EXPECT_NE(n.kind, "toast");
}

TEST(NoticeBar, ColoursByKindAndItsButtons) {
  for (bool dark : {false, true}) {
    Fixture f;
    f.dark = dark;
    std::optional<Notice> notice = Notice{"Macros preserved (not executed)", Notice::Kind::Warning, std::pair{std::string("Details"), std::string("macros")}};
    NoticeClick click = NoticeClick::None;
    float height = 0;
    f.ui = [&](Context& ctx) { std::tie(height, click) = show_notice_bar(ctx, {{0, 100}, {800, 600}}, notice); };
    const HarnessFrame out = f.frame();
    EXPECT_EQ(height, NOTICE_BAR_HEIGHT);
    const theme::ThemeColors& c = theme::colors_for(dark);
    EXPECT_TRUE(find_rect(out.shapes, c.warning_bg));
    bool border = false;
    for (const Shape& s : out.shapes.shapes())
      border |= s.kind == ShapeKind::Rect && s.stroke.color == c.warning_border && s.stroke.align == platform::StrokeAlign::Inside &&
                s.rect == Rect{{0, 100}, {800, 100 + NOTICE_BAR_HEIGHT}};
    EXPECT_TRUE(border);
    if (dark) {
      EXPECT_EQ(c.warning_bg, Color::rgb(0x4A, 0x3F, 0x1E));
      EXPECT_EQ(c.warning_border, Color::rgb(0x7A, 0x67, 0x30));
    }
    Rect dismiss, action;
    for (const auto& n : out.accessibility) {
      if (n.label == "Dismiss") dismiss = n.rect;
      if (n.label == "Details") action = n.rect;
    }
    EXPECT_FLOAT_EQ(dismiss.max.x, 800 - 12);
    EXPECT_LT(action.max.x, dismiss.min.x);
    f.click(action.center());
    EXPECT_EQ(click, NoticeClick::Action);
    f.click(dismiss.center());
    EXPECT_EQ(click, NoticeClick::Dismiss);
  }
  Fixture f;
  std::optional<Notice> none;
  f.ui = [&](Context& ctx) { EXPECT_EQ(show_notice_bar(ctx, {{0, 0}, {800, 600}}, none).first, 0); };
  EXPECT_EQ(f.frame().shapes.size(), 0u);
}

// Pointing at the next sub-menu row closes the sub-menu of the row left: only one stands open, so
// none covers the rows of another.
TEST(MenuFrame, OneSubMenuOpenAtATime) {
  Fixture f;
  Response button;
  bool first_open = false, second_open = false;
  const Id popup = Id::fixed("menu");
  f.ui = [&](Context& ctx) {
    Area bar(ctx, Id::fixed("bar"), {{0, 0}, {800, 40}}, Flow::LeftToRight);
    button = small_ribbon_button(bar, IconKind::Borders, "Borders", "Borders", true);
    first_open = second_open = false;
    menu_popup(ctx, popup, button, false, [&](Area& menu) {
      sub_menu(menu, "Top/Bottom Rules", [&](Area& sub) {
        first_open = true;
        for (const char* r : {"Top 10 Items", "Top 10%", "Bottom 10 Items", "Bottom 10%", "Above Average", "Below Average"})
          menu_button(sub, r);
      });
      sub_menu(menu, "Data Bars", [&](Area& sub) {
        second_open = true;
        menu_button(sub, "Blue");
      });
    });
  };
  f.frame();
  f.click(button.rect.center());
  f.frame();
  const Vec2 first_row{button.rect.min.x + 40, button.rect.max.y + 4 + 11};
  f.frame({InputEvent::moved(first_row)});
  f.frame();
  EXPECT_TRUE(first_open);
  f.frame({InputEvent::moved({first_row.x, first_row.y + 22})});
  f.frame();
  f.frame();
  EXPECT_TRUE(second_open);
  EXPECT_FALSE(first_open) << "the sub-menu left behind closed";
  EXPECT_TRUE(f.h.ctx().is_popup_open(popup));
}

TEST(MenuFrame, AClickOnARowClosesASubMenuRowDoesNot) {
  Fixture f;
  int clicks = 0, rows_after = 0;
  Response button;
  bool sub_open = false;
  const Id popup = Id::fixed("menu");
  f.ui = [&](Context& ctx) {
    Area bar(ctx, Id::fixed("bar"), {{0, 0}, {800, 40}}, Flow::LeftToRight);
    button = small_ribbon_button(bar, IconKind::Borders, "Borders", "Borders", true);
    sub_open = false;
    menu_popup(ctx, popup, button, false, [&](Area& menu) {
      if (menu_button(menu, "All Borders").clicked) ++clicks;
      menu_separator(menu);
      sub_menu(menu, "More", [&](Area& sub) {
        sub_open = true;
        if (menu_button(sub, "Thick Box Border").clicked) ++clicks;
      });
      menu_button(menu, "Last");
      ++rows_after;
    });
  };
  f.frame();
  f.click(button.rect.center());
  EXPECT_TRUE(f.h.ctx().is_popup_open(popup));
  f.frame();
  // The first row, 4 points into the pop-up below the button.
  const Vec2 row{button.rect.min.x + 40, button.rect.max.y + 4 + 11};
  rows_after = 0;
  f.click(row);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(rows_after, 2);  // the rows after the clicked one still drew in the frame of the click
  f.frame();
  EXPECT_FALSE(f.h.ctx().is_popup_open(popup));
  // Open again, point at the sub-menu row, click it: the menu stays, the sub-menu shows.
  f.click(button.rect.center());
  f.frame();
  const Vec2 sub_row{row.x, row.y + 22 + 7};
  f.click(sub_row);
  f.frame();
  EXPECT_TRUE(f.h.ctx().is_popup_open(popup));
  EXPECT_TRUE(sub_open);
  EXPECT_EQ(format_category_name(3), "Accounting");
  EXPECT_EQ(format_category_name(11), "Custom");
  EXPECT_EQ(format_category_name(12), "");
}

TEST(MenuFrame, AButtonBelowAnOpenMenuShowsNoTooltip) {
  // A tip shows after half a second of hovering, but not over the button's own open menu; a row
  // inside the menu may still show its own.
  Fixture f;
  Response button;
  const Id popup = Id::fixed("tip_menu");
  f.ui = [&](Context& ctx) {
    Area bar(ctx, Id::fixed("bar"), {{0, 0}, {800, 80}}, Flow::LeftToRight);
    button = ribbon_button(bar, IconKind::Borders, "Borders", "All the borders", true);
    menu_popup(ctx, popup, button, false, [&](Area& menu) { (void)menu_button(menu, "All Borders"); });
  };
  auto tip_shown = [&](const HarnessFrame& out) {
    for (const Shape* s : texts(out.shapes))
      if (s->galley && s->galley->text == "All the borders") return true;
    return false;
  };
  f.frame();
  f.frame({InputEvent::moved(button.rect.center())});
  EXPECT_TRUE(tip_shown(f.frame({}, 600))) << "the tip of a hovered button";
  f.click(button.rect.center());
  ASSERT_TRUE(f.h.ctx().is_popup_open(popup));
  f.frame({}, 600);
  EXPECT_FALSE(tip_shown(f.frame({}, 600))) << "the tip covered the open menu";
}

TEST(MenuFrame, ListRowsWalkByTheArrowsAndEnterPicksWithoutReachingBehind) {
  // A drop-down list of choices: Down twice reaches the second, Enter picks it and closes the list,
  // and nothing drawn after the list (a dialog's OK) sees the Enter.
  Fixture f;
  Response face;
  std::string picked;
  bool enter_behind = false, took = false;
  const Id popup = Id::fixed("choices");
  f.ui = [&](Context& ctx) {
    Area bar(ctx, Id::fixed("bar"), {{0, 0}, {800, 40}}, Flow::LeftToRight);
    face = drop_down_face(bar, Id::fixed("face"), "List", 200);
    menu_popup(ctx, popup, face, false, [&](Area& menu) {
      for (const char* choice : {"Any value", "Whole number", "List"})
        if (selectable(menu, menu.id().with(choice), choice, false, {200, 22})) {
          picked = choice;
          request_menu_close(ctx);
        }
    });
    took = menu_took_enter(ctx);
    enter_behind = ctx.input().consume_key(Key::Enter);
  };
  f.frame();
  f.click(face.rect.center());
  ASSERT_TRUE(f.h.ctx().is_popup_open(popup));
  f.frame(key(Key::ArrowDown));
  f.frame(key(Key::ArrowDown));
  f.frame(key(Key::Enter));
  EXPECT_EQ(picked, "Whole number");
  EXPECT_TRUE(took);
  EXPECT_FALSE(enter_behind);
  f.frame();
  EXPECT_FALSE(f.h.ctx().is_popup_open(popup));
  EXPECT_FALSE(took);
  // Closed, Enter is the window's again.
  f.frame(key(Key::Enter));
  EXPECT_TRUE(enter_behind);
}

TEST(MenuFrame, TheRowTheArrowsReachedIsFilledAsAHoveredOne) {
  Fixture f;
  Response button;
  const Id popup = Id::fixed("rows");
  f.ui = [&](Context& ctx) {
    Area bar(ctx, Id::fixed("bar"), {{0, 0}, {800, 40}}, Flow::LeftToRight);
    button = small_ribbon_button(bar, IconKind::Borders, "Borders", "Borders", true);
    menu_popup(ctx, popup, button, false, [&](Area& menu) {
      (void)menu_button(menu, "Automatic");
      (void)menu_button(menu, "Manual");
    });
  };
  f.frame();
  f.click(button.rect.center());
  f.frame({InputEvent::moved({700, 500})});  // the pointer away from the rows
  const Color hover = theme::theme_colors(f.h.ctx()).hover_bg;
  EXPECT_EQ(find_rect(f.frame().shapes, hover), nullptr);
  f.frame(key(Key::ArrowDown));
  EXPECT_NE(find_rect(f.frame().shapes, hover), nullptr) << "the focused row shows no mark";
}

TEST(Area, AvailableWidthLeavesTheSpacingOfTheNextWidget) {
  Fixture f;
  f.ui = [&](Context& ctx) {
    Area row(ctx, Id::fixed("row"), {{0, 0}, {100, 20}}, Flow::LeftToRight, 8);
    EXPECT_EQ(row.available_width(), 100);
    (void)row.allocate({30, 20});
    EXPECT_EQ(row.available_width(), 62);
    EXPECT_EQ(row.allocate({row.available_width(), 20}).max.x, 100);  // the last widget ends at the edge
    EXPECT_EQ(row.available_width(), 0);
  };
  f.frame();
}

TEST(Chrome, RibbonFrameGroupAreaAndCollapsed) {
  for (bool dark : {false, true}) {
    for (bool collapsed : {false, true}) {
      Fixture f;
      f.dark = dark;
      Rect body;
      bool body_drawn = false;
      f.ui = [&](Context& ctx) {
        body_drawn = false;
        ribbon_frame(ctx, Id::fixed("ribbon"), {{10, 38}, {790, 158}}, collapsed, [](Area&) {},
                     [&](Area& a) { body = a.rect(); body_drawn = true; });
      };
      const HarnessFrame out = f.frame();
      const theme::ThemeColors& c = theme::colors_for(dark);
      const Shape* group = find_rect(out.shapes, c.surface);
      EXPECT_EQ(body_drawn, !collapsed);
      if (collapsed) {
        EXPECT_FALSE(group);
        continue;
      }
      ASSERT_TRUE(group);
      EXPECT_EQ(group->rect, (Rect{{10, 38 + 32}, {790, 38 + 32 + 88}}));
      EXPECT_EQ(group->stroke.color, c.border);
      EXPECT_FLOAT_EQ(group->radii.se, 10);
      EXPECT_EQ(body, (Rect{{20, 38 + 32 + 6}, {780, 38 + 32 + 88 - 6}}));
      if (dark) {
        EXPECT_EQ(group->fill, Color::rgb(0x33, 0x33, 0x33));
        EXPECT_EQ(group->stroke.color, Color::rgb(0x40, 0x40, 0x40));
      }
    }
  }
}

TEST(Chrome, TitleBarDragAreaLeavesButtonsAloneAndDoubleClickMaximises) {
  Fixture f;
  Response button;
  int presses = 0;
  f.ui = [&](Context& ctx) {
    title_bar_drag_area(ctx, Id::fixed("title_bar"), {{0, 0}, {800, 38}}, [&](Area& row) {
      button = icon_button(row, IconKind::Save, theme::theme_colors(ctx).text, "Save", 26, 26);
      if (button.clicked) ++presses;
    });
  };
  const HarnessFrame out = f.frame();
  ASSERT_EQ(out.output.drag_areas.size(), 1u);
  EXPECT_EQ(out.output.drag_areas[0], (Rect{{0, 0}, {800, 38}}));
  ASSERT_EQ(out.output.no_drag_areas.size(), 1u);
  EXPECT_EQ(out.output.no_drag_areas[0], button.rect);
  // A double click on the button is two clicks of the button, not a maximise.
  const Vec2 b = button.rect.center();
  auto twice = [](Vec2 p) {
    std::vector<InputEvent> e;
    for (int i = 0; i < 2; ++i) {
      e.push_back(InputEvent::button_event(p, PointerButton::Primary, true));
      e.push_back(InputEvent::button_event(p, PointerButton::Primary, false));
    }
    return e;
  };
  f.frame({InputEvent::moved(b)});
  EXPECT_FALSE(f.frame(twice(b)).output.toggle_maximize);
  EXPECT_GE(presses, 1);
  f.frame({InputEvent::moved({400, 20})});
  EXPECT_TRUE(f.frame(twice({400, 20})).output.toggle_maximize);
}

// [SECTION] Floating windows

struct FloatingFixture : Fixture {
  bool open = true;
  bool closed = false;
  Rect frame_rect, close_rect;
  FloatingWindowOptions options;
  FloatingFixture() {
    options.modal = false;
    options.movable = true;
    options.resizable = true;
    options.width = 420;
    options.min_width = 300;
    options.height = 200;
    options.position = Vec2{70, 60};
    ui = [this](Context& ctx) {
      if (!open) return;
      const Id id = Id::fixed("floating_test");
      Area body = begin_floating_window(ctx, id, "Window", options);
      (void)body.allocate({100, 20});
      closed = end_floating_window(ctx, id, body);
      if (closed) {
        open = false;
        forget_floating_window(ctx, id);
      }
      for (const platform::AccessNode& n : ctx.accessibility()) {
        if (n.kind == "dialog" && n.label == "Window") frame_rect = n.rect;
        if (n.kind == "button" && n.label == "Close") close_rect = n.rect;
      }
    };
    frame();
    frame();
  }
  void drag(Vec2 from, Vec2 to) {
    frame({InputEvent::moved(from)});
    frame({InputEvent::button_event(from, PointerButton::Primary, true)});
    for (int i = 1; i <= 4; ++i) frame({InputEvent::moved(from + (to - from) * (float(i) / 4))});
    frame({InputEvent::button_event(to, PointerButton::Primary, false)});
    frame();
  }
  // The press and the first moves in one frame, as a fast hand delivers them.
  void quick_drag(Vec2 from, Vec2 to) {
    frame({InputEvent::moved(from)});
    frame({InputEvent::button_event(from, PointerButton::Primary, true), InputEvent::moved(from + (to - from) * 0.5f),
           InputEvent::moved(to)});
    frame({InputEvent::button_event(to, PointerButton::Primary, false)});
    frame();
  }
};

TEST(FloatingWindow, TheCloseButtonKeepsItsClickOnAMovableTitleBar) {
  FloatingFixture f;
  EXPECT_EQ(f.frame_rect.min, (Vec2{70, 60}));
  EXPECT_FLOAT_EQ(f.frame_rect.width(), 420);
  ASSERT_GT(f.close_rect.width(), 0);
  f.click(f.close_rect.center());
  EXPECT_TRUE(f.closed) << "the drag region took the close button's press";
  EXPECT_FALSE(f.open);
}

TEST(FloatingWindow, MovedByItsTitleResizedByItsGripAndKeptOnReopening) {
  FloatingFixture f;
  // The title bar moves it.
  f.drag(f.frame_rect.min + Vec2{60, 16}, f.frame_rect.min + Vec2{160, 56});
  EXPECT_EQ(f.frame_rect.min, (Vec2{170, 100}));
  EXPECT_FALSE(f.closed);
  // The grip at the bottom-right corner sizes it; never narrower than its least width.
  const float h = f.frame_rect.height();
  f.drag(f.frame_rect.max - Vec2{5, 5}, f.frame_rect.max + Vec2{75, 45});
  EXPECT_FLOAT_EQ(f.frame_rect.width(), 500);
  EXPECT_FLOAT_EQ(f.frame_rect.height(), h + 50);
  EXPECT_EQ(f.frame_rect.min, (Vec2{170, 100})) << "a resize leaves the corner where it is";
  f.drag(f.frame_rect.max - Vec2{5, 5}, f.frame_rect.max - Vec2{405, 5});
  EXPECT_FLOAT_EQ(f.frame_rect.width(), 300);
  // Pressed and moved in one frame: the drag counts from where it pressed.
  f.quick_drag(f.frame_rect.max - Vec2{5, 5}, f.frame_rect.max + Vec2{35, -5});
  EXPECT_FLOAT_EQ(f.frame_rect.width(), 340);
  f.quick_drag(f.frame_rect.min + Vec2{60, 16}, f.frame_rect.min + Vec2{60, 26});
  EXPECT_EQ(f.frame_rect.min, (Vec2{170, 110}));
  f.quick_drag(f.frame_rect.min + Vec2{60, 16}, f.frame_rect.min + Vec2{60, 6});
  f.quick_drag(f.frame_rect.max - Vec2{5, 5}, f.frame_rect.max + Vec2{-45, -5});
  EXPECT_FLOAT_EQ(f.frame_rect.width(), 300);
  // Closed and opened again: the place and the size it was given stay.
  f.click(f.close_rect.center());
  ASSERT_TRUE(f.closed);
  f.open = true;
  f.frame();
  f.frame();
  EXPECT_EQ(f.frame_rect.min, (Vec2{170, 100}));
  EXPECT_FLOAT_EQ(f.frame_rect.width(), 300);
  EXPECT_FLOAT_EQ(f.frame_rect.height(), h + 50);
}

TEST(FloatingWindow, AnAnchoredWindowNeitherMovesNorResizes) {
  FloatingFixture f;
  f.options.movable = false;
  f.options.resizable = false;
  f.frame();
  const Rect was = f.frame_rect;
  f.drag(was.min + Vec2{60, 16}, was.min + Vec2{160, 56});
  f.drag(f.frame_rect.max - Vec2{5, 5}, f.frame_rect.max + Vec2{75, 45});
  EXPECT_EQ(f.frame_rect, was);
}

TEST(Chrome, SheetTabsRowTopLine) {
  Fixture f;
  Rect row;
  f.ui = [&](Context& ctx) {
    sheet_tabs_row(ctx, Id::fixed("sheet_tabs"), {{0, 542}, {800, 574}}, theme::theme_colors(ctx), [&](Area& a) { row = a.rect(); });
  };
  const HarnessFrame out = f.frame();
  ASSERT_GE(out.shapes.size(), 1u);
  EXPECT_EQ(out.shapes[0].kind, ShapeKind::Line);
  EXPECT_EQ(out.shapes[0].stroke.color, theme::LIGHT_COLORS.border);
  EXPECT_FLOAT_EQ(row.height(), 22);
  EXPECT_FLOAT_EQ(row.center().y, 558);
}

}  // namespace
}  // namespace quorvel::ui::widgets
