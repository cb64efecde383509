// Every control of the Home tab in the whole window on the headless harness, against one table of
// what it must send: clicked with the pointer, activated from the keyboard (focus and Enter), and,
// with no workbook open, drawn grey and sending nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::menus {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Vec2;

struct HomeWindow {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<platform::AccessNode> nodes;
  std::vector<platform::Color> text_colours;  // of the group area's texts in the last frame

  HomeWindow() {
    engine::Engine e;
    engine::open_blank_book(e);
    HostServices host;
    host.read_clipboard_text = [] { return std::optional<std::string>("7"); };
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    test_support::draw_every_view(*app, ViewKind::Dialog);
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1440, 900});
    app->clock = [this] { return h->now_ms(); };
    for (int i = 0; i < 4; ++i) frame();
    app->record_commands = true;
  }
  void frame(std::vector<InputEvent> events = {}, double advance_ms = 16) {
    const platform::HarnessFrame out = h->frame(std::move(events), advance_ms);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
    text_colours.clear();
    for (const platform::Shape& s : out.shapes.shapes())
      if (s.kind == platform::ShapeKind::Text && s.rect.min.y > 66 && s.rect.max.y < 160 && s.galley && !s.galley->glyphs.empty())
        text_colours.push_back(s.fill.a ? s.fill : s.galley->glyphs.front().color);
  }
  // The last drawn of that label (pop-ups come after the ribbon).
  const platform::AccessNode* node(std::string_view label) const {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (it->label == label) return &*it;
    return nullptr;
  }
  // A control of the group area (below the tab row, above the formula bar) of that label.
  const platform::AccessNode* control(std::string_view label) const {
    for (const platform::AccessNode& n : nodes)
      if (n.label == label && n.rect.min.y > 64 && n.rect.max.y < 160) return &n;
    return nullptr;
  }
  // A row of an open menu or list: its label, or a label that begins with it (a number format's
  // row carries its sample).
  const platform::AccessNode* row(std::string_view label) const {
    if (const platform::AccessNode* n = node(label)) return n;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (it->label.starts_with(label) && it->rect.min.y > 100) return &*it;
    return nullptr;
  }
  // A split button's arrow part: the "More options" part right beside the control of that label.
  const platform::AccessNode* arrow_of(std::string_view label) const {
    const platform::AccessNode* main = control(label);
    if (!main) return nullptr;
    for (const platform::AccessNode& n : nodes)
      if (n.label == "More options" && std::abs(n.rect.min.x - main->rect.max.x) < 3 && std::abs(n.rect.center().y - main->rect.center().y) < 3)
        return &n;
    return nullptr;
  }
  void click_at(Vec2 p) {
    frame({}, 1000);  // no double click with the last one
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
    frame();
  }
  void key(Key k) {
    frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)});
    frame();
  }
  void reset() {
    app->sent_commands.clear();
    app->dialog.reset();
    app->message_box.reset();
    app->toast.reset();
    app->engine.picked_format.reset();
    h->ctx().close_popups();
    frame();
  }
};

// One Home control: `label` is its face, tooltip or caption; `row` a row of the menu it opens (the
// arrow part's for a split button, `split`); what must leave: a command and its parameters, or the
// dialog `dialog` with them as its arguments.
struct HomeControl {
  std::string_view label;
  std::string_view row;
  bool split;
  std::string_view command;
  Json params;
  std::string_view dialog = {};
};

const std::vector<HomeControl>& home_controls() {
  static const std::vector<HomeControl> table = {
      // Clipboard
      {"Paste", "", false, "edit.paste", Json{{"text", "7"}}},  // the clipboard's text
      {"Cut (\xE2\x8C\x98X)", "", false, "edit.cut", Json{{"html", false}}},
      {"Copy (\xE2\x8C\x98" "C)", "", false, "edit.copy", Json{{"html", false}}},
      {"Format Painter (double-click to keep it on)", "", false, "edit.formatPainter", Json::object()},
      // Font
      {"Calibri", "Arial", false, "home.fontName", Json{{"name", "Arial"}}},
      {"11", "14", false, "home.fontSize", Json{{"size", 14.0}}},
      {"Increase Font Size", "", false, "home.increaseFontSize", Json::object()},
      {"Decrease Font Size", "", false, "home.decreaseFontSize", Json::object()},
      {"Bold (\xE2\x8C\x98" "B)", "", false, "home.bold", Json::object()},
      {"Italic (\xE2\x8C\x98I)", "", false, "home.italic", Json::object()},
      {"Underline (\xE2\x8C\x98U)", "", false, "home.underline", Json::object()},
      {"Underline (\xE2\x8C\x98U)", "Double Underline", true, "home.underline", Json{{"style", "double"}}},
      {"Strikethrough", "", false, "home.strikethrough", Json::object()},
      {"Borders", "", false, "home.borders", Json{{"preset", "bottom"}}},
      {"Borders", "All Borders", true, "home.borders", Json{{"preset", "all"}}},
      {"Fill Color", "", false, "home.fillColor", Json{{"color", "#FFFF00"}}},
      {"Fill Color", "No Fill", true, "home.fillColor", Json{{"color", "none"}}},
      {"Font Color", "", false, "home.fontColor", Json{{"color", "#C00000"}}},
      {"Font Color", "Automatic", true, "home.fontColor", Json{{"color", "auto"}}},
      // Alignment
      {"Top Align", "", false, "home.alignTop", Json::object()},
      {"Middle Align", "", false, "home.alignMiddle", Json::object()},
      {"Bottom Align", "", false, "home.alignBottom", Json::object()},
      {"Orientation", "Angle Counterclockwise", false, "home.orientation", Json{{"angle", "counterclockwise"}}},
      {"Wrap Text", "", false, "home.wrapText", Json::object()},
      {"Align Left", "", false, "home.alignLeft", Json::object()},
      {"Center", "", false, "home.alignCenter", Json::object()},
      {"Align Right", "", false, "home.alignRight", Json::object()},
      {"Decrease Indent", "", false, "home.decreaseIndent", Json::object()},
      {"Increase Indent", "", false, "home.increaseIndent", Json::object()},
      {"Merge & Center", "", false, "home.mergeCenter", Json::object()},
      {"Merge & Center", "Merge Across", true, "home.mergeAcross", Json::object()},
      // Number
      {"General", "More Number Formats\xE2\x80\xA6", false, "", Json{{"tab", "Number"}}, "formatCells"},
      {"General", "Percentage", false, "home.numberFormat", Json{{"format", "Percentage"}}},
      {"Accounting Number Format", "", false, "home.accounting", Json::object()},
      {"Percent Style", "", false, "home.percent", Json::object()},
      {"Comma Style", "", false, "home.comma", Json::object()},
      {"Increase Decimal", "", false, "home.increaseDecimal", Json::object()},
      {"Decrease Decimal", "", false, "home.decreaseDecimal", Json::object()},
      // Styles
      {"Conditional\nFormatting", "Manage Rules\xE2\x80\xA6", false, "", Json::object(), "manageRules"},
      {"Format\nas Table", "TableStyleMedium2", false, "home.formatAsTable", Json{{"style", "TableStyleMedium2"}}},
      {"Cell\nStyles", "Good", false, "home.cellStyle", Json{{"name", "Good"}}},
      // Cells
      {"Insert", "Insert Sheet Rows", false, "home.insertRows", Json::object()},
      {"Delete", "Delete Sheet Columns", false, "home.deleteColumns", Json::object()},
      {"Format", "AutoFit Column Width", false, "home.autofitColumnWidth", Json::object()},
      // Editing
      {"AutoSum (\xE2\x8C\x98\xE2\x87\xA7T)", "", false, "formulas.autoSum", Json::object()},
      {"AutoSum (\xE2\x8C\x98\xE2\x87\xA7T)", "AVERAGE", true, "formulas.autoSum", Json{{"function", "AVERAGE"}}},
      {"Fill", "Down", false, "edit.fillDown", Json::object()},
      {"Clear", "Clear Formats", false, "edit.clearFormats", Json::object()},
      {"Sort &\nFilter", "Sort A to Z", false, "data.sortAscending", Json::object()},
      {"Find &\nSelect", "Go To\xE2\x80\xA6", false, "", Json::object(), "goTo"},
  };
  return table;
}

std::string describe(const HomeControl& c) {
  return std::string(c.label) + (c.row.empty() ? "" : " > " + std::string(c.row));
}

// What the control sent or opened, checked against its row; the selection moves are not the control's.
void expect_sent(const HomeWindow& w, const HomeControl& c, std::string_view how) {
  std::vector<std::pair<std::string, Json>> sent;
  for (const auto& s : w.app->sent_commands)
    if (!s.first.starts_with("selection.")) sent.push_back(s);
  if (!c.dialog.empty()) {
    ASSERT_TRUE(w.app->dialog) << describe(c) << " " << how << " opened no dialog";
    EXPECT_EQ(w.app->dialog->name, c.dialog) << describe(c) << " " << how;
    EXPECT_EQ(opening_args(*w.app->dialog), c.params) << describe(c) << " " << how;
    EXPECT_TRUE(sent.empty()) << describe(c) << " " << how << " also sent " << sent.front().first;
    return;
  }
  ASSERT_EQ(sent.size(), 1u) << describe(c) << " " << how << " sent " << sent.size() << " commands"
                             << (sent.empty() ? "" : ", first " + sent.front().first);
  EXPECT_EQ(sent[0].first, c.command) << describe(c) << " " << how;
  EXPECT_EQ(sent[0].second, c.params) << describe(c) << " " << how;
  // The command took what was sent: no box and no toast tell of a refusal.
  EXPECT_FALSE(w.app->message_box) << describe(c) << " " << how << ": " << w.app->message_box->text;
  EXPECT_FALSE(w.app->toast) << describe(c) << " " << how << ": " << w.app->toast->text;
}

TEST(HomeControls, EachClickSendsItsRowOfTheTable) {
  HomeWindow w;
  // The three combo boxes' faces: font 150 x 24, size 52 x 24, number format 150 x 24.
  for (auto [face, width] : {std::pair{"Calibri", 150.0f}, std::pair{"11", 52.0f}, std::pair{"General", 150.0f}}) {
    ASSERT_TRUE(w.control(face)) << face;
    EXPECT_FLOAT_EQ(w.control(face)->rect.width(), width) << face;
    EXPECT_FLOAT_EQ(w.control(face)->rect.height(), 24) << face;
  }
  for (const HomeControl& c : home_controls()) {
    w.reset();
    const platform::AccessNode* opener = c.split ? w.arrow_of(c.label) : w.control(c.label);
    ASSERT_TRUE(opener) << describe(c) << " is not drawn";
    w.click_at(opener->rect.center());
    if (!c.row.empty()) {
      const platform::AccessNode* row = w.row(c.row);
      ASSERT_TRUE(row) << describe(c) << ": the row is not drawn";
      w.click_at(row->rect.center());
    }
    expect_sent(w, c, "clicked");
  }
}

// The keyboard's way: the control takes the focus and Enter activates it; a menu opened so takes
// the arrows, and Enter runs its first row.
TEST(HomeControls, FocusAndEnterSendWhatAClickSends) {
  HomeWindow w;
  for (const HomeControl& c : home_controls()) {
    if (!c.row.empty()) continue;
    w.reset();
    const platform::AccessNode* n = w.control(c.label);
    ASSERT_TRUE(n) << describe(c) << " is not drawn";
    w.h->ctx().request_focus(n->id);
    w.frame();
    ASSERT_TRUE(w.h->ctx().has_focus(n->id)) << describe(c) << " takes no focus";
    w.key(Key::Enter);
    expect_sent(w, c, "by Enter");
  }
  w.reset();
  const platform::AccessNode* insert = w.control("Insert");
  ASSERT_TRUE(insert);
  w.h->ctx().request_focus(insert->id);
  w.frame();
  w.key(Key::Enter);
  ASSERT_TRUE(w.row("Insert Sheet Rows")) << "Enter opens the Insert menu";
  w.key(Key::ArrowDown);
  w.key(Key::ArrowDown);
  w.key(Key::Enter);
  expect_sent(w, {"Insert", "Insert Sheet Rows", false, "home.insertRows", Json::object()}, "by the arrows");
}

// The window opens a blank book before each frame's drawing when none is left, so the tab meets no
// workbook only in a frame whose command closed the last one before the ribbon drew, or drawn on
// its own as here: then its controls are drawn in two fifths of their ink and send nothing, neither
// clicked nor by focus and Enter, and open no menu.
struct BareHomeTab {
  UiApp app;
  platform::LambdaApp shell;
  platform::Harness h;
  std::vector<platform::AccessNode> nodes;
  std::vector<platform::Color> text_colours;
  explicit BareHomeTab(bool with_book)
      : app(with_book ? book_engine() : engine::Engine{}, HostServices{}),
        shell([this](platform::Context& ctx) {
          widgets::Area groups(ctx, platform::Id::fixed("bare_home_tab"), {{10, 70}, {1430, 146}}, widgets::Flow::LeftToRight, 2);
          groups.centre_cross = true;
          ribbon::home_tab_body(app, groups);
        }),
        h(shell, Vec2{1440, 900}) {
    install_menus(app);
    app.record_commands = true;
    frame();
    frame();
  }
  static engine::Engine book_engine() {
    engine::Engine e;
    engine::open_blank_book(e);
    return e;
  }
  void frame(std::vector<InputEvent> events = {}) {
    const platform::HarnessFrame out = h.frame(std::move(events), 300);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
    text_colours.clear();
    for (const platform::Shape& s : out.shapes.shapes())
      if (s.kind == platform::ShapeKind::Text && s.galley && !s.galley->glyphs.empty())
        text_colours.push_back(s.fill.a ? s.fill : s.galley->glyphs.front().color);
  }
  std::optional<platform::AccessNode> node(std::string_view label) const {
    for (const platform::AccessNode& n : nodes)
      if (n.label == label) return n;
    return std::nullopt;
  }
};

TEST(HomeControls, WithoutAWorkbookTheyAreGreyAndSendNothing) {
  BareHomeTab live(true);
  ASSERT_FALSE(live.text_colours.empty());
  EXPECT_TRUE(std::any_of(live.text_colours.begin(), live.text_colours.end(), [](platform::Color c) { return c.a == 255; }));
  BareHomeTab grey(false);
  ASSERT_EQ(grey.text_colours.size(), live.text_colours.size());
  for (platform::Color c : grey.text_colours) EXPECT_LE(c.a, 102) << "a text at full ink";
  for (const HomeControl& c : home_controls()) {
    if (c.split) continue;  // the arrow parts are tried by the clicks on every control below
    const std::optional<platform::AccessNode> n = grey.node(c.label);
    ASSERT_TRUE(n) << describe(c) << " is not drawn";
    grey.frame({InputEvent::moved(n->rect.center())});
    grey.frame({InputEvent::button_event(n->rect.center(), PointerButton::Primary, true),
                InputEvent::button_event(n->rect.center(), PointerButton::Primary, false)});
    grey.frame();
    if (!c.row.empty()) EXPECT_FALSE(grey.node(c.row)) << describe(c) << ": its menu opened";
    grey.h.ctx().request_focus(n->id);
    grey.frame();
    grey.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
  }
  const std::vector<platform::AccessNode> drawn = grey.nodes;
  for (const platform::AccessNode& n : drawn)
    if (n.label == "More options") {
      grey.frame({InputEvent::button_event(n.rect.center(), PointerButton::Primary, true),
                  InputEvent::button_event(n.rect.center(), PointerButton::Primary, false)});
      grey.frame();
    }
  EXPECT_TRUE(grey.app.sent_commands.empty()) << grey.app.sent_commands.front().first;
  EXPECT_FALSE(grey.app.dialog);
  EXPECT_FALSE(grey.h.ctx().any_popup_open());
}

}  // namespace
}  // namespace quorvel::ui::menus
