// The Draw tab and the Header & Footer tab as a user meets them: what each control sends or does by
// a click and by focus + Enter, the outline of the active ink tool, the contextual tab that comes and
// goes with a header or footer edit, and the Tab walk over both bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/draw_tab.hpp"
#include "ui/ribbon/header_footer_tab.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ui_commands.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon::draw_hf_tabs_test {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Vec2;

// Runs a UiApp on a blank book inside platform::Harness, feeding it input events and reading back
// accessibility nodes, drawn shapes and recorded commands. Window::frame is the one place that
// advances the clock and refreshes the snapshots, so a test that writes app state directly must
// run a frame before looking at the screen. Controls are found by their exact label, line break
// included, and then clicked by position or focused by id. The table tests build a new Window for
// each case, clear sent_commands once the tab stands, act, and compare what was sent with the row.
struct Sent {
  std::string id;
  Json params;
};

struct Window {
  // Declared before h, which is built on *app, so that h is destroyed first.
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  // Milliseconds, moved on only by frame(), so time in a test never depends on how fast it runs.
  double now = 1'000'000;
  // The last frame's nodes. Pointers handed out by node() point into this vector and go stale with
  // the next frame().
  std::vector<platform::AccessNode> nodes;
  std::vector<platform::Shape> shapes;
  explicit Window(bool dark = false) {
    // The book is opened before the engine moves into the app, so the first frame already has an
    // active book to draw.
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    // The lambda holds `this`, so a Window must stay where it was built: after a move the app
    // would still read the old object's clock.
    app->clock = [this] { return now; };
    app->record_commands = true;
    if (dark) app->ui_state.dark = true;
    install_ribbon(*app);
    // The preset menus' bodies live above the ribbon: a row each stands in for them here.
    for (std::string_view m : {HEADER_PRESETS_MENU, FOOTER_PRESETS_MENU})
      install_view_body(*app, ViewKind::Menu, m, [m](UiApp&, widgets::Area& area) {
        (void)widgets::menu_button(area, m);
        return true;
      });
    h = std::make_unique<platform::Harness>(*app, Vec2{2000, 800});
    // Layout needs more than one frame to settle: stack_column, for one, remembers a width its
    // contents outgrew and applies it on the next frame.
    for (int i = 0; i < 4; ++i) frame();
  }
  // Draws until a pass yields accessibility nodes, six passes at most; if none does, nodes is left
  // empty and lookups find nothing. The clock moves on by advance_ms per pass, so one call takes
  // 16 ms as a rule and up to 96 ms.
  void frame(std::vector<InputEvent> events = {}, double advance_ms = 16) {
    for (int i = 0; i < 6; ++i) {
      now += advance_ms;
      // Only the first pass gets the events. Later ones get an empty list, so a repeated pass
      // cannot deliver the same click or key twice.
      const platform::HarnessFrame out = h->frame(i == 0 ? std::move(events) : std::vector<InputEvent>{}, advance_ms);
      // Copied, since the lookups run after `out` has gone out of scope.
      nodes.assign(out.accessibility.begin(), out.accessibility.end());
      shapes.assign(out.shapes.shapes().begin(), out.shapes.shapes().end());
      if (!nodes.empty()) return;
    }
  }
  // Selects the tab by writing the state, which leaves the pointer where it was. The second frame
  // draws with the column widths remembered in the first.
  void tab(std::string_view name) {
    app->ui_state.ribbon_tab = std::string(name);
    frame();
    frame();
  }
  // Returns the first node whose label matches exactly, or null. Use the pointer before the next
  // frame(); click and press take the position or the id out of it first.
  const platform::AccessNode* node(std::string_view label) const {
    for (const auto& n : nodes)
      if (n.label == label) return &n;
    return nullptr;
  }
  void click(std::string_view label) {
    const platform::AccessNode* n = node(label);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its own
    // checks.
    ASSERT_TRUE(n) << "no control " << label;
    const Vec2 p = n->rect.center();
    // An idle second passes first, so that two clicks in a row on one control are at least 1000 ms
    // apart and remain two single clicks.
    frame({}, 1000);
    // The pointer arrives in a frame of its own, so the control is already under it when the
    // button goes down; press and release then share the next frame.
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
  }
  // Focus on the control, then Enter (or Space) as the keyboard delivers it.
  void press(std::string_view label, Key key = Key::Enter) {
    const platform::AccessNode* n = node(label);
    ASSERT_TRUE(n) << "no control " << label;
    // Focus is requested by id and a frame is drawn before the key is sent, so that the key finds
    // the control already focused.
    h->ctx().request_focus(n->id);
    frame();
    frame({InputEvent::key_event(key, true), InputEvent::key_event(key, false)});
    frame();
  }
  std::vector<Sent> sent() const {
    std::vector<Sent> out;
    // Selection and tab-switch records are left out, so that a test can compare the number of
    // commands with exactly what the control should send.
    for (const auto& [id, params] : app->sent_commands)
      if (!id.starts_with("selection.") && id != "ui.ribbonTab") out.push_back({id, params});
    return out;
  }
  // Whether a 2 px accent outline of radius 5 lies on the control's rectangle.
  bool outlined(std::string_view label) const {
    const platform::AccessNode* n = node(label);
    // A control that isn't on screen reads as not outlined.
    if (!n) return false;
    // The accent is written out here for both themes rather than read from the theme, so a new
    // accent colour has to be entered here as well.
    const platform::Color accent = app->ui_state.dark ? platform::Color::rgb(0x5C, 0xC5, 0x87) : platform::Color::rgb(0x10, 0x7C, 0x41);
    return std::any_of(shapes.begin(), shapes.end(), [&](const platform::Shape& s) {
      return s.kind == platform::ShapeKind::Rect && s.stroke.width == 2 && s.stroke.color == accent &&
             s.radii.nw == 5 && s.radii.se == 5 && std::abs(s.rect.min.x - n->rect.min.x) < 0.5f &&
             std::abs(s.rect.max.x - n->rect.max.x) < 0.5f;
    });
  }
  // A header edit of sheet 0's first page, centre section, as a click on its band opens it.
  void edit_header(std::string_view centre = "", bool footer = false) {
    const model::Sheet& sheet = *app->engine.active_book()->model->sheets[0];
    // Starts the edit by a direct call instead of a click on the page. The 1 is the centre
    // section, the same index used for `sections` below.
    ASSERT_TRUE(page_layout::start_header_footer_edit(*app, 0, sheet, 0, 0, 1, footer));
    // The text goes straight into the pending edit, so no command is sent for it. The cursor is a
    // byte offset: after "Page " it stands at 5, the end.
    app->header_footer_edit->sections[1] = std::string(centre);
    app->header_footer_edit->cursor = centre.size();
    frame();
    frame();
  }
};

// ---- Draw ----

struct DrawCase {
  // Both are written into the app before the tab is drawn; an empty tool means that none is
  // active.
  std::string_view tool, color;  // the ink state before the click
  std::string_view control;
  std::vector<Sent> sends;
};

// Runs the table twice, by pointer and by keyboard, so both ways in must send the same id and
// parameters. The pen rows also pin the toggle: `on` is false only when the clicked pen is the
// active one.
TEST(DrawTab, EveryControlSendsItsCommandByClickAndByEnterOrSpace) {
  const std::vector<DrawCase> cases = {
      {"", "", "Select\nObjects", {{"draw.lasso", Json::object()}}},
      {"", "", "Pen\nBlue", {{"draw.pen", Json{{"on", true}, {"color", "#1F5FC9"}, {"width", 2}}}}},
      {"", "", "Pen\nBlack", {{"draw.pen", Json{{"on", true}, {"color", "#000000"}, {"width", 2}}}}},
      {"", "", "Pen\nRed", {{"draw.pen", Json{{"on", true}, {"color", "#D13B2F"}, {"width", 2}}}}},
      {"", "", "Highlighter", {{"draw.pen", Json{{"on", true}, {"color", "#F2E33A"}, {"width", 12}}}}},
      // The active pen, its colour written in lower case: a click turns it off.
      {"pen", "#1f5fc9", "Pen\nBlue", {{"draw.pen", Json{{"on", false}, {"color", "#1F5FC9"}, {"width", 2}}}}},
      // Another pen switches to it.
      {"pen", "#1F5FC9", "Pen\nRed", {{"draw.pen", Json{{"on", true}, {"color", "#D13B2F"}, {"width", 2}}}}},
      // A colour no row has: every pen turns on.
      {"pen", "#123456", "Pen\nBlack", {{"draw.pen", Json{{"on", true}, {"color", "#000000"}, {"width", 2}}}}},
      // The eraser sends the same whether it is active or not.
      {"", "", "Eraser", {{"draw.eraser", Json::object()}}},
      {"eraser", "", "Eraser", {{"draw.eraser", Json::object()}}},
      {"", "", "Ink to\nShape", {{"draw.inkToShape", Json::object()}}},
  };
  for (const bool keyboard : {false, true})
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const DrawCase& c = cases[i];
      Window w;
      w.app->drawing_tool = std::string(c.tool);
      w.app->drawing_pen_color = std::string(c.color);
      w.tab("Draw");
      // Whatever was recorded while the window and the tab came up is dropped, so that only the
      // control's own commands are counted.
      w.app->sent_commands.clear();
      // From the keyboard, Enter and Space in turn.
      if (keyboard) w.press(c.control, i % 2 ? Key::Space : Key::Enter);
      else w.click(c.control);
      const std::vector<Sent> sent = w.sent();
      // Asserted rather than expected, because the loop below indexes c.sends by the positions in
      // `sent`.
      ASSERT_EQ(sent.size(), c.sends.size()) << c.control << (keyboard ? " by Enter" : " by click");
      // This index hides the outer one; `c` was bound before it, so the case stays the right one.
      for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].id, c.sends[i].id) << c.control;
        EXPECT_EQ(sent[i].params, c.sends[i].params) << c.control << (keyboard ? " by Enter" : " by click");
      }
    }
}

// Each row lists the full set of outlined controls, and the other names checked must have no
// outline. The last row keeps a pen colour while the eraser is the tool: the colour alone must not
// light up Pen Black.
TEST(DrawTab, TheActiveToolIsOutlinedInTheThemeAccent) {
  struct Case {
    std::string_view tool, color;
    std::vector<std::string_view> outlined;
  };
  const std::vector<Case> cases = {
      {"", "", {}},
      {"pen", "#1f5fc9", {"Pen\nBlue"}},
      {"pen", "#F2E33A", {"Highlighter"}},
      {"pen", "#F2E33A0", {}},  // same start, another length
      {"pen", "#123456", {}},
      {"marker", "#000000", {}},  // a pen colour but not the pen
      {"eraser", "#000000", {"Eraser"}},
  };
  for (const bool dark : {false, true})
    for (const Case& c : cases) {
      Window w(dark);
      w.app->drawing_tool = std::string(c.tool);
      w.app->drawing_pen_color = std::string(c.color);
      w.tab("Draw");
      for (std::string_view control : {"Pen\nBlue", "Pen\nBlack", "Pen\nRed", "Highlighter", "Eraser", "Select\nObjects"}) {
        // Looks the control up in the row's list; absence from the list is an expectation too, not
        // a skipped check.
        const bool want = std::find(c.outlined.begin(), c.outlined.end(), control) != c.outlined.end();
        EXPECT_EQ(w.outlined(control), want) << c.tool << " " << c.color << ": " << control << (dark ? " (dark)" : "");
      }
    }
}

// Here the tool is never written by the test. The click has to go through the command and its
// answer into drawing_tool and drawing_pen_color, and the outline has to follow from those.
TEST(DrawTab, ThePenTheEngineAnswersIsTheOneOutlinedNextFrame) {
  Window w;
  w.tab("Draw");
  w.click("Pen\nRed");
  EXPECT_EQ(w.app->drawing_tool, "pen");
  EXPECT_EQ(w.app->drawing_pen_color, "#D13B2F");
  // One more frame, so that the shapes examined were drawn after the new state was stored.
  w.frame();
  EXPECT_TRUE(w.outlined("Pen\nRed"));
  // A second click turns the pen off: nothing is outlined.
  w.click("Pen\nRed");
  // Turning the pen off empties the tool name, the same state as before a tool was ever picked.
  EXPECT_EQ(w.app->drawing_tool, "");
  w.frame();
  EXPECT_FALSE(w.outlined("Pen\nRed"));
  w.click("Eraser");
  EXPECT_EQ(w.app->drawing_tool, "eraser");
  w.frame();
  EXPECT_TRUE(w.outlined("Eraser"));
}

TEST(DrawTab, PenWidthsFollowTheTable) {
  // The widths are those the pen commands carry above: 12 for the highlighter, 2 for the others.
  for (const DrawPen& pen : draw_pens()) EXPECT_EQ(pen.width, pen.label == "Highlighter" ? 12 : 2) << pen.label;
  // Entry 2 is the red pen, so these checks depend on the order of draw_pens(). The colour is
  // compared without regard to case, while the tool name is not: "Pen" doesn't match "pen".
  EXPECT_TRUE(draw_pen_active("pen", "#d13b2f", draw_pens()[2]));
  EXPECT_FALSE(draw_pen_active("pen", "#d13b2f", draw_pens()[0]));
  EXPECT_FALSE(draw_pen_active("Pen", "#D13B2F", draw_pens()[2]));
}

// ---- Header & Footer ----

TEST(HeaderFooterTab, ShowsOnlyWhileAnEditIsOpenAndTheBodyIsEmptyWithout) {
  Window w;
  // Naming the contextual tab in the state isn't enough to show it; without an open edit neither
  // the tab nor its body is drawn.
  w.tab("Header & Footer");
  EXPECT_FALSE(w.node("Header & Footer")) << "no edit: no contextual tab";
  EXPECT_FALSE(w.node("Page\nNumber"));
  // Gives the edit a known tab to come from. Opening it must switch to the contextual tab by
  // itself, and ending it must return to this one.
  w.app->ui_state.ribbon_tab = "Review";
  w.frame();
  w.edit_header();
  EXPECT_EQ(w.app->ui_state.ribbon_tab, "Header & Footer");
  ASSERT_TRUE(w.node("Header & Footer"));
  EXPECT_TRUE(w.node("Page\nNumber"));
  EXPECT_TRUE(w.node("Different First Page"));
  // Escape's way out: the edit dropped, the tab it came from back.
  page_layout::end_header_footer_edit(*w.app);
  w.frame();
  EXPECT_EQ(w.app->ui_state.ribbon_tab, "Review");
  EXPECT_FALSE(w.node("Header & Footer"));
  // Opening an edit and dropping it leaves no trace among the commands.
  EXPECT_TRUE(w.sent().empty());
}

struct FieldCase {
  // The whole centre text after one insertion into "Page ", not just the inserted code.
  std::string_view control, centre_after;
};

// The edit starts with "Page " and the cursor at its end. Two activations in a row show that the
// cursor moves past the inserted code, since otherwise the second code would land in front of the
// first.
TEST(HeaderFooterTab, FieldCodesGoInAtTheCursorEachTimeByClickAndByEnter) {
  const std::vector<FieldCase> cases = {
      {"Page\nNumber", "Page &[Page]"},  {"Number\nof Pages", "Page &[Pages]"}, {"Current\nDate", "Page &[Date]"},
      {"Current\nTime", "Page &[Time]"}, {"File\nPath", "Page &[Path]&[File]"}, {"File\nName", "Page &[File]"},
      {"Sheet\nName", "Page &[Tab]"},
  };
  for (const bool keyboard : {false, true})
    for (const FieldCase& c : cases) {
      Window w;
      w.edit_header("Page ");
      w.app->sent_commands.clear();
      if (keyboard) w.press(c.control);
      else w.click(c.control);
      // Using the ribbon must not close the edit; asserted because the next line reads through it.
      ASSERT_TRUE(w.app->header_footer_edit) << c.control;
      EXPECT_EQ(w.app->header_footer_edit->sections[1], c.centre_after) << c.control;
      // Once more: the code goes in again after the first, never replacing it.
      if (keyboard) w.press(c.control);
      else w.click(c.control);
      // substr(5) cuts off "Page " and leaves the code, so "Page &[Tab]" becomes "Page
      // &[Tab]&[Tab]".
      const std::string twice = std::string(c.centre_after) + std::string(c.centre_after).substr(5);
      EXPECT_EQ(w.app->header_footer_edit->sections[1], twice) << c.control;
      EXPECT_TRUE(w.sent().empty()) << c.control << " sent a command before the edit was applied";
    }
}

TEST(HeaderFooterTab, InsertsAtTheCursorInsideTheText) {
  Window w;
  w.edit_header("Page  of ");
  // Between the two spaces of "Page  of ". The seven characters of &[Page] go in there, which
  // moves the cursor from 5 to 12.
  w.app->header_footer_edit->cursor = 5;
  w.click("Page\nNumber");
  EXPECT_EQ(w.app->header_footer_edit->sections[1], "Page &[Page] of ");
  EXPECT_EQ(w.app->header_footer_edit->cursor, 12u);
  w.app->header_footer_edit->cursor = 99;  // beyond the end: the end
  w.click("Number\nof Pages");
  EXPECT_EQ(w.app->header_footer_edit->sections[1], "Page &[Page] of &[Pages]");
  // Applying is what sends the command. The bracketed fields turn into their short codes, &[Page]
  // into &P and &[Pages] into &N, and &C marks the centre section.
  page_layout::apply_header_footer_edit(*w.app);
  const std::vector<Sent> sent = w.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, "pageLayout.headerFooter");
  EXPECT_EQ(sent[0].params, (Json{{"sheet", 0}, {"header", "&CPage &P of &N"}}));
}

// Moving to the other part first applies the pending text, which sends one command, and then opens
// the other part. Pressing the button of the part already being edited sends nothing and keeps the
// text.
TEST(HeaderFooterTab, GoToHeaderAndFooterMoveTheEditOnlyTowardsTheOtherPart) {
  struct Case {
    bool footer;             // the part edited before
    std::string_view control;
    bool footer_after;
    std::vector<Sent> sends;
  };
  const std::vector<Case> cases = {
      // Already in the header: nothing changes, the text stays pending.
      {false, "Go to\nHeader", false, {}},
      {false, "Go to\nFooter", true, {{"pageLayout.headerFooter", Json{{"sheet", 0}, {"header", "&CPage &P"}}}}},
      {true, "Go to\nFooter", true, {}},
      {true, "Go to\nHeader", false, {{"pageLayout.headerFooter", Json{{"sheet", 0}, {"footer", "&CPage &P"}}}}},
  };
  for (const bool keyboard : {false, true})
    for (const Case& c : cases) {
      Window w;
      w.edit_header("Page &[Page]", c.footer);
      w.app->sent_commands.clear();
      if (keyboard) w.press(c.control);
      else w.click(c.control);
      ASSERT_TRUE(w.app->header_footer_edit) << c.control;
      EXPECT_EQ(w.app->header_footer_edit->footer, c.footer_after) << c.control;
      EXPECT_EQ(w.app->header_footer_edit->section, 1) << c.control;
      // After a move the centre is empty, because the part just opened holds no text on this
      // sheet; without a move the pending text is still there.
      EXPECT_EQ(w.app->header_footer_edit->sections[1], c.sends.empty() ? "Page &[Page]" : "") << c.control;
      const std::vector<Sent> sent = w.sent();
      ASSERT_EQ(sent.size(), c.sends.size()) << c.control;
      for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].id, c.sends[i].id);
        EXPECT_EQ(sent[i].params, c.sends[i].params) << c.control;
      }
      // The contextual tab must survive the switch, although one edit ends and another begins.
      EXPECT_EQ(w.app->ui_state.ribbon_tab, "Header & Footer") << c.control;
    }
}

// The option changes which variant the page uses, so the pending text has to be sent first, while
// it still belongs to the old one. The order of the two commands is part of the check.
TEST(HeaderFooterTab, OptionBoxesApplyTheEditSendTheOptionAndReopenOnTheNewVariant) {
  struct Case {
    std::string_view control;
    std::vector<Sent> sends;
    // The variant open afterwards on page 1: First once the first page differs, Default when only
    // odd and even pages do.
    HeaderFooterVariant variant_after;
  };
  const std::vector<Case> cases = {
      {"Different First Page",
       {{"pageLayout.headerFooter", Json{{"sheet", 0}, {"header", "&CDraft"}}},
        {"pageLayout.headerFooter", Json{{"sheet", 0}, {"differentFirst", true}}}},
       HeaderFooterVariant::First},
      {"Different Odd & Even Pages",
       {{"pageLayout.headerFooter", Json{{"sheet", 0}, {"header", "&CDraft"}}},
        {"pageLayout.headerFooter", Json{{"sheet", 0}, {"differentOddEven", true}}}},
       HeaderFooterVariant::Default},  // page 1 is odd
  };
  for (const bool keyboard : {false, true})
    for (const Case& c : cases) {
      Window w;
      w.edit_header("Draft");
      w.app->sent_commands.clear();
      if (keyboard) w.press(c.control, Key::Space);
      else w.click(c.control);
      const std::vector<Sent> sent = w.sent();
      ASSERT_EQ(sent.size(), c.sends.size()) << c.control;
      for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].params, c.sends[i].params) << c.control;
      ASSERT_TRUE(w.app->header_footer_edit) << c.control;
      EXPECT_EQ(w.app->header_footer_edit->variant, c.variant_after) << c.control;
      // The reopened edit shows what the sheet now holds for that variant.
      EXPECT_EQ(w.app->header_footer_edit->sections[1], c.variant_after == HeaderFooterVariant::First ? "" : "Draft") << c.control;
      w.frame();
      // Looked up after the frame above, because a pointer taken earlier would refer to replaced
      // nodes.
      const platform::AccessNode* box = w.node(c.control);
      ASSERT_TRUE(box);
      EXPECT_TRUE(box->selected) << c.control << " is not ticked after the change";
    }
}

// Only Select Objects and Ink to Shape have a key-tip badge on the Draw tab, and the table has no
// row for either; the Header & Footer tab never shows one.
TEST(DrawHeaderFooterTabs, NoControlShowsAKeyTipBadge) {
  struct Case {
    std::string_view tab, typed;
    bool edit;
  };
  for (const Case& c : {Case{"Draw", "JI", false}, Case{"Draw", "", false}, Case{"Header & Footer", "", true},
                        Case{"Header & Footer", "JH", true}}) {
    Window w;
    // edit_header brings up its tab by itself; c.tab is then used only to find that tab's node.
    if (c.edit) w.edit_header();
    else w.tab(c.tab);
    // Written into the state instead of typed, so that the check covers the drawing of badges
    // alone.
    w.app->keytips.sequence = std::string(c.typed);
    w.frame();
    w.frame();
    float top = 0;
    for (const auto& n : w.nodes)
      if (n.kind == "tab" && n.label == c.tab) top = n.rect.max.y;
    // `top` stays 0 when the tab isn't found, and the band searched below would then lie in the
    // wrong place.
    ASSERT_GT(top, 0) << c.tab;
    // A badge is taken to be one to three capitals or digits drawn between 50 and 130 px below the
    // tab. With the tab's edge at 60 that is from 110 to 190. Button captions contain lower-case
    // letters and so don't count.
    for (const platform::Shape& s : w.shapes)
      if (s.kind == platform::ShapeKind::Text && s.galley && s.rect.min.y > top + 50 && s.rect.max.y < top + 130 &&
          !s.galley->text.empty() && s.galley->text.size() <= 3 &&
          std::all_of(s.galley->text.begin(), s.galley->text.end(), [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); }))
        ADD_FAILURE() << c.tab << " after \"" << c.typed << "\": a badge " << s.galley->text;
  }
}

// ---- The page layout view's own controls on the View tab: their key tips ----

TEST(ViewTabKeyTips, ThePageLayoutViewsControlsShowTheirBadgesAndActOnTheirKeys) {
  Window w;
  // The Ruler box is dimmed outside the page layout view, so the view is switched before the tab
  // is drawn.
  ASSERT_TRUE(execute_command(*w.app, "view.pageLayout", Json::object()));
  w.tab("View");
  struct Case {
    // `badge` holds only what is still to be typed after `typed`: with "WV" entered, Ruler shows
    // "R".
    std::string_view typed, control, badge;
  };
  // The sheet's view buttons after W; the Ruler and the other display boxes after W V, the prefix
  // their sequences share with the Page Layout tab's.
  for (const Case& c : {Case{"W", "Page\nLayout", "P"}, Case{"W", "Normal", "L"}, Case{"W", "Page Break\nPreview", "I"},
                        Case{"WV", "Ruler", "R"}, Case{"WV", "Gridlines", "G"}, Case{"WV", "Headings", "H"},
                        Case{"WV", "Formula Bar", "F"}}) {
    w.app->keytips.sequence = std::string(c.typed);
    w.frame();
    w.frame();
    const platform::AccessNode* n = w.node(c.control);
    ASSERT_TRUE(n) << c.control;
    // The badge has to be centred on the control to within 4 px and lie within 14 px of its bottom
    // edge, so a neighbour's badge with the same letter isn't mistaken for it.
    bool shown = false;
    for (const platform::Shape& s : w.shapes)
      if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == c.badge &&
          std::abs(s.rect.center().x - n->rect.center().x) < 4 && std::abs(s.rect.center().y - n->rect.max.y) < 14)
        shown = true;
    EXPECT_TRUE(shown) << c.typed << ": " << c.control << " shows no badge " << c.badge;
  }
  // Alt, W, R: the rulers go, and come back with the same keys.
  constexpr std::uint32_t left_alt = 226;
  // Types a key-tip sequence through real events: Alt down and up in one frame, then a frame per
  // letter with key down, text and key up. Takes capitals A to Z only, since the key is computed
  // as an offset from Key::A and ch + 32 gives the lower-case text.
  const auto keys = [&](std::string_view letters) {
    platform::Modifiers down;
    down.alt = true;
    w.frame({InputEvent::key_event(Key::Unknown, true, down, false, left_alt),
             InputEvent::key_event(Key::Unknown, false, platform::Modifiers{}, false, left_alt)});
    for (char ch : letters) {
      const Key k = Key(int(Key::A) + (ch - 'A'));
      w.frame({InputEvent::key_event(k, true), InputEvent::text_event(std::string(1, char(ch + 32))), InputEvent::key_event(k, false)});
    }
    w.frame();
  };
  // Ends the sequence left by the loop above, so that Alt starts a new one.
  w.app->keytips.sequence.reset();
  w.frame();
  w.app->sent_commands.clear();
  keys("WR");
  EXPECT_TRUE(w.app->hide_ruler);
  keys("WR");
  EXPECT_FALSE(w.app->hide_ruler);
  std::size_t rulers = 0;
  // Adds 1 for each match; two key sequences must give exactly two commands, which rules out a
  // toggle that fires twice.
  for (const Sent& s : w.sent()) rulers += s.id == "view.ruler";
  EXPECT_EQ(rulers, 2u);
  // Leaves the page layout view first, so that WP below has something to change.
  keys("WL");
  EXPECT_EQ(w.app->engine.active_book()->model->sheets[0]->view, model::SheetView::normal);
  keys("WP");
  EXPECT_EQ(w.app->engine.active_book()->model->sheets[0]->view, model::SheetView::pageLayout);
}

// ---- The Tab walk over both bodies ----

TEST(DrawHeaderFooterTabs, TheTabWalkReachesEveryControlAndEnterActs) {
  // Walks the tab's body with the Tab key, noting each control and how many presses reach it.
  // Then, for each one, it opens a new window, repeats that number of presses and sends Enter, so
  // one control's effect can't disturb the next.
  struct Case {
    std::string_view tab;
    bool edit;
  };
  for (const Case& c : {Case{"Draw", false}, Case{"Header & Footer", true}}) {
    Window w;
    if (c.edit) w.edit_header("x");
    else w.tab(c.tab);
    float body_top = 0;
    for (const auto& n : w.nodes)
      if (n.kind == "tab" && n.label == c.tab) body_top = n.rect.max.y;
    ASSERT_GT(body_top, 0) << c.tab;
    // The body is taken as the 110 px under the tab's bottom edge; focus stops outside it are
    // passed over.
    auto in_body = [&](const platform::AccessNode& n) { return n.rect.min.y >= body_top && n.rect.max.y <= body_top + 110; };
    std::vector<std::string> controls;
    for (const auto& n : w.nodes)
      if (in_body(n) && (n.kind == "button" || n.kind == "checkbox")) controls.push_back(n.label);
    // Exact counts: a control added to or removed from either tab must be entered here.
    EXPECT_EQ(controls.size(), c.edit ? 13u : 7u) << c.tab;
    std::vector<std::string> reached;
    // Runs parallel to `reached`: steps_to[i] is the number of Tab presses that leads to
    // reached[i].
    std::vector<int> steps_to;
    // Once the focus is back on the first control it took, after others, the walk has come round.
    std::optional<platform::Id> first;
    // Without this flag, a focus that stays on the first control for two steps would end the walk
    // at once.
    bool moved_on = false;
    // The bound ends the walk even when the focus never comes back to where it began.
    for (int step = 1; step <= 80; ++step) {
      w.frame({InputEvent::key_event(Key::Tab, true), InputEvent::key_event(Key::Tab, false)});
      const std::optional<platform::Id> focus = w.h->ctx().focused();
      if (!focus) continue;
      if (!first) first = focus;
      else if (*focus != *first) moved_on = true;
      else if (moved_on) break;
      for (const auto& n : w.nodes)
        if (n.id == *focus && in_body(n) && std::find(reached.begin(), reached.end(), n.label) == reached.end()) {
          reached.push_back(n.label);
          steps_to.push_back(step);
        }
    }
    for (const std::string& control : controls)
      EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end()) << c.tab << ": the Tab walk misses " << control;
    // Enter on each, in a window of its own: a catalogue command, a menu, or a change of the edit.
    for (std::size_t i = 0; i < reached.size(); ++i) {
      Window g;
      if (c.edit) g.edit_header("x");
      else g.tab(c.tab);
      // The new window starts in the same state, so the same number of presses ends on the same
      // control.
      for (int s = 0; s < steps_to[i]; ++s) g.frame({InputEvent::key_event(Key::Tab, true), InputEvent::key_event(Key::Tab, false)});
      // Kept from before Enter, to tell afterwards whether the model changed.
      const auto before = g.app->engine.active_book()->model;
      const std::optional<HeaderFooterEdit> edit_before = g.app->header_footer_edit;
      const std::string tool_before = g.app->drawing_tool;
      const std::size_t nodes_before = g.nodes.size();
      g.app->sent_commands.clear();
      g.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
      g.frame();
      const std::vector<Sent> sent = g.sent();
      for (const Sent& s : sent)
        EXPECT_TRUE(engine::find_command(s.id) || find_ui_command(s.id)) << reached[i] << " sent " << s.id << ", no catalogue id";
      const bool menu = g.nodes.size() > nodes_before;
      // On the Draw tab c.edit is false and cuts the expression short, which matters because
      // edit_before is empty there.
      const bool edit_changed = c.edit && (!g.app->header_footer_edit || g.app->header_footer_edit->sections != edit_before->sections ||
                                           g.app->header_footer_edit->footer != edit_before->footer);
      // Go to Header in the header does nothing, as it should.
      const bool idle_by_rule = reached[i] == "Go to\nHeader";
      EXPECT_TRUE(!sent.empty() || menu || edit_changed || idle_by_rule) << c.tab << ": Enter on " << reached[i] << " did nothing";
      if (sent.empty()) EXPECT_EQ(g.app->engine.active_book()->model, before) << reached[i] << " changed the model without a command";
      (void)tool_before;
    }
  }
}

}  // namespace quorvel::ui::ribbon::draw_hf_tabs_test
