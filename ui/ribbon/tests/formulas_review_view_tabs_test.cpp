// The Formulas, Automate, Review and View tabs as a user meets them: what each control sends or
// opens by a click, the badges key tips show under them, and the controls that follow the state.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/ui_commands.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::ribbon::tabs_golden_test {

using platform::InputEvent;
using platform::PointerButton;
using platform::Vec2;

// Clicks, types and tabs through four ribbon tabs of a UiApp on a blank book and compares the
// commands sent, the dialog or pane opened and the badges drawn with tables of expected results.
// Fixture owns the app and the harness; its frame() refreshes nodes, texts and shapes together,
// and the lookups read those snapshots. State can also be changed directly, through run_ui_command
// or the app's fields, but it shows on screen only after another frame. Later tests cover controls
// that follow protection, pane and undo state, and a keyboard walk.
struct Sent {
  std::string id;
  Json params;
};

struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  // In milliseconds; frame() adds to it and the app's clock reads it.
  double now = 1'000'000;
  std::vector<platform::AccessNode> nodes;
  // The drawn text runs with their rectangles, in drawing order; badge_under searches them.
  std::vector<std::pair<std::string, platform::Rect>> texts;
  std::vector<platform::Shape> shapes;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    // Captures `this`, so the Fixture has to stay at its address for as long as the app may ask
    // for the time.
    app->clock = [this] { return now; };
    // Without recording, sent_commands would have nothing for sent() to report.
    app->record_commands = true;
    test_support::draw_every_view(*app, ViewKind::Dialog);
    test_support::draw_every_view(*app, ViewKind::TaskPane);
    install_ribbon(*app);
    // The menus' bodies live above the ribbon: a row each stands in for them here.
    std::vector<std::string_view> menus{"use_in_formula", "notes"};
    for (const FunctionCategoryButton& b : function_category_buttons()) menus.push_back(b.id);
    for (std::string_view m : menus)
      install_view_body(*app, ViewKind::Menu, m, [m](UiApp&, widgets::Area& area) {
        (void)widgets::menu_button(area, m);
        return true;
      });
    h = std::make_unique<platform::Harness>(*app, Vec2{2400, 900});
    for (int i = 0; i < 4; ++i) frame();
  }
  // Sends the events with the first pass and repeats with none until nodes appear, up to six
  // passes. The three snapshots are replaced on each pass, so they describe the same frame.
  void frame(std::vector<InputEvent> events = {}, double advance_ms = 16) {
    for (int i = 0; i < 6; ++i) {
      now += advance_ms;
      const platform::HarnessFrame out = h->frame(i == 0 ? std::move(events) : std::vector<InputEvent>{}, advance_ms);
      nodes.assign(out.accessibility.begin(), out.accessibility.end());
      // Emptied on each pass, because the loop below appends; texts of an earlier frame would
      // otherwise pass for badges still on screen.
      texts.clear();
      shapes.assign(out.shapes.shapes().begin(), out.shapes.shapes().end());
      for (const platform::Shape& s : out.shapes.shapes())
        if (s.kind == platform::ShapeKind::Text && s.galley) texts.emplace_back(s.galley->text, s.rect);
      if (!nodes.empty()) return;
    }
  }
  // Alt, then the letters of a key-tip sequence, as the window system delivers them.
  void keys(std::string_view letters) {
    // The same code goes with Alt's press and its release, so that the two events read as one key
    // tapped alone.
    constexpr std::uint32_t left_alt = 226;
    platform::Modifiers down;
    down.alt = true;
    frame({InputEvent::key_event(platform::Key::Unknown, true, down, false, left_alt),
           InputEvent::key_event(platform::Key::Unknown, false, platform::Modifiers{}, false, left_alt)});
    for (char c : letters) {
      // Digits are allowed beside capitals because some badges end in one, such as "A1". The
      // character must be A to Z or 0 to 9: whatever isn't a capital is computed as an offset from
      // Num0.
      const platform::Key k = c >= 'A' && c <= 'Z' ? platform::Key(int(platform::Key::A) + (c - 'A'))
                                                   : platform::Key(int(platform::Key::Num0) + (c - '0'));
      // The text event carries what the key would type: 'R' arrives as "r", '1' as itself.
      frame({InputEvent::key_event(k, true), InputEvent::text_event(std::string(1, char(c >= 'A' && c <= 'Z' ? c + 32 : c))),
             InputEvent::key_event(k, false)});
    }
    // Two frames more, so that a tab or dialog opened by the last letter is drawn before the test
    // looks.
    frame();
    frame();
  }
  void tab(std::string_view name) {
    app->ui_state.ribbon_tab = std::string(name);
    frame();
    frame();
  }
  // Returns a copy, which stays usable after later frames have replaced `nodes`.
  std::optional<platform::AccessNode> node(std::string_view label) const {
    for (const auto& n : nodes)
      if (n.label == label) return n;
    return std::nullopt;
  }
  void click(std::string_view label) {
    const std::optional<platform::AccessNode> n = node(label);
    // Ends this helper only; the test that called it carries on.
    ASSERT_TRUE(n) << "no control " << label;
    const Vec2 p = n->rect.center();
    // A second without input keeps this click from joining an earlier one as a double click.
    frame({}, 1000);
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
  }
  // What reached the road, besides the selection's and the ribbon's own bookkeeping.
  std::vector<Sent> sent() const {
    std::vector<Sent> out;
    for (const auto& [id, params] : app->sent_commands)
      if (!id.starts_with("selection.") && id != "ui.ribbonTab") out.push_back({id, params});
    return out;
  }
  // Closes what a step may have opened, so that the next check can't pass on a dialog left over
  // from the one before. Book state such as protection and the engine's comments_pane_open flag
  // are left as they are; a test that changes those has to put them back itself.
  void reset() {
    app->dialog.reset();
    app->message_box.reset();
    app->toast.reset();
    app->cell_editor.reset();
    app->task_pane.clear();
    // Escape goes out after the fields are cleared and before the command list is, so that
    // whatever it sends is dropped too.
    frame({InputEvent::key_event(platform::Key::Escape, true), InputEvent::key_event(platform::Key::Escape, false)});
    app->sent_commands.clear();
  }
  // The short upper-case text drawn under the centre of the control's bottom edge: its badge.
  std::optional<std::string> badge_under(std::string_view label) const {
    // A missing control and a control without a badge both give nullopt, so a caller that expects
    // no badge must check first that the control is there.
    const std::optional<platform::AccessNode> n = node(label);
    if (!n) return std::nullopt;
    const Vec2 at{n->rect.center().x, n->rect.max.y};
    for (const auto& [text, r] : texts) {
      if (text.empty() || text.size() > 3) continue;
      if (!std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); })) continue;
      // Tied to the middle of the bottom edge, 4 px sideways and 14 px up or down, to tell the
      // badges of neighbouring buttons apart.
      if (std::abs(r.center().x - at.x) < 4 && std::abs(r.center().y - at.y) < 14) return text;
    }
    return std::nullopt;
  }
};

// Empty fields are expectations as well: no sends means that no command may go out, an empty
// dialog that none may open, and an empty pane that task_pane stays empty.
struct ClickCase {
  std::string_view tab, control;
  std::vector<Sent> sends;       // in order
  std::string_view dialog = {};  // opened, when any
  Json dialog_args = Json::object();
  std::string_view pane = {};
};

// Commands, dialog, its opening arguments and the pane are checked for each row, so a button that
// does more than it should fails as surely as one that does nothing.
TEST(TabsGolden, EveryButtonSendsItsCommandOrOpensItsDialog) {
  // Rows are filled by position, which is why Watch Window spells out an empty dialog and empty
  // arguments to reach the pane. A row with both a command and a dialog stands for a button whose
  // dialog runs its report at once.
  const std::vector<ClickCase> cases = {
      {"Review", "Spelling", {{"review.spelling", Json::object()}}, "spelling"},
      // The inspection dialogs run their report once as they open.
      {"Review", "Workbook\nStatistics", {{"review.workbookStatistics", Json::object()}}, "statistics"},
      {"Review", "Check\nAccessibility", {{"review.checkAccessibility", Json::object()}}, "accessibility"},
      {"Review", "New\nComment", {}, "comment", Json{{"threaded", true}}},
      {"Review", "Delete", {{"review.deleteComment", Json::object()}}},
      {"Review", "Previous", {{"review.previousComment", Json::object()}}},
      {"Review", "Next", {{"review.nextComment", Json::object()}}},
      {"Review", "Show\nComments", {{"review.showComments", Json{{"on", true}}}}},
      {"Review", "Protect\nSheet", {}, "protectSheet"},
      {"Review", "Protect\nWorkbook", {}, "protectWorkbook"},
      {"Review", "Allow Edit\nRanges", {{"review.allowEditRanges", Json::object()}}, "allowEditRanges"},
      {"Formulas", "Insert\nFunction", {}, "insertFunction"},
      {"Formulas", "AutoSum", {{"formulas.autoSum", Json::object()}}},
      {"Formulas", "Name\nManager", {{"formulas.nameManager", Json::object()}}, "nameManager"},
      {"Formulas", "Define Name", {}, "defineName"},
      {"Formulas", "Create from Selection", {{"formulas.createFromSelection", Json::object()}}},
      {"Formulas", "Trace Precedents", {{"formulas.tracePrecedents", Json::object()}}},
      {"Formulas", "Trace Dependents", {{"formulas.traceDependents", Json::object()}}},
      {"Formulas", "Show Formulas", {{"formulas.showFormulas", Json::object()}}},
      {"Formulas", "Error Checking", {{"formulas.errorChecking", Json::object()}}, "errorChecking"},
      {"Formulas", "Evaluate Formula", {{"formulas.evaluateFormula", Json::object()}}, "evaluateFormula"},
      {"Formulas", "Watch\nWindow", {}, {}, Json::object(), "watch"},
      {"Formulas", "Calculate Now", {{"formulas.calculateNow", Json::object()}}},
      {"Formulas", "Calculate Sheet", {{"formulas.calculateSheet", Json::object()}}},
      // Macros lists the scripts once as it opens.
      {"Automate", "Macros", {{"view.macros", Json::object()}}, "macros"},
      {"Automate", "Command\nPalette", {}, "commandSearch"},
      {"Automate", "Agent\nControl", {}, "agents"},
      {"Automate", "Action\nJournal", {}, "journal"},
      {"Automate", "About\nOmbrisk", {}, "about"},
      {"View", "Normal", {{"view.normal", Json::object()}}},
      {"View", "Page Break\nPreview", {{"view.pageBreakPreview", Json::object()}}},
      {"View", "Page\nLayout", {{"view.pageLayout", Json::object()}}},
      {"View", "Zoom", {}, "zoom"},
      {"View", "100%", {{"view.zoom", Json{{"percent", 100}}}}},
  };
  for (const ClickCase& c : cases) {
    Fixture f;
    f.tab(c.tab);
    f.app->sent_commands.clear();
    f.click(c.control);
    const std::vector<Sent> sent = f.sent();
    // Asserted before the loop, which uses the positions in `sent` to index c.sends.
    ASSERT_EQ(sent.size(), c.sends.size()) << c.control << ": " << (sent.empty() ? "" : sent[0].id);
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].id, c.sends[i].id) << c.control;
      EXPECT_EQ(sent[i].params, c.sends[i].params) << c.control;
    }
    if (c.dialog.empty()) {
      EXPECT_FALSE(f.app->dialog) << c.control << " opened " << (f.app->dialog ? f.app->dialog->name : "");
    } else {
      ASSERT_TRUE(f.app->dialog) << c.control;
      EXPECT_EQ(f.app->dialog->name, c.dialog) << c.control;
      // Most rows expect an empty object; New Comment opens its dialog with {"threaded": true}.
      EXPECT_EQ(opening_args(*f.app->dialog), c.dialog_args) << c.control;
    }
    EXPECT_EQ(f.app->task_pane, c.pane) << c.control;
  }
}

// `button` is the face that opens the list, `row` the caption clicked in it.
struct MenuCase {
  std::string_view tab, button, row;
  Sent sends;
};

TEST(TabsGolden, DropDownRowsSendTheirParameters) {
  const std::vector<MenuCase> cases = {
      {"Formulas", "Calculation\nOptions", "Automatic", {"formulas.calculationOptions", Json{{"mode", "automatic"}}}},
      {"Formulas", "Calculation\nOptions", "Automatic Except for Data Tables",
       {"formulas.calculationOptions", Json{{"mode", "automaticExceptTables"}}}},
      {"Formulas", "Calculation\nOptions", "Manual", {"formulas.calculationOptions", Json{{"mode", "manual"}}}},
      {"View", "Freeze\nPanes", "Freeze Panes", {"view.freezePanes", Json::object()}},
      {"View", "Freeze\nPanes", "Freeze Top Row", {"view.freezeTopRow", Json::object()}},
      {"View", "Freeze\nPanes", "Freeze First Column", {"view.freezeFirstColumn", Json::object()}},
      {"View", "Freeze\nPanes", "Unfreeze Panes", {"view.unfreezePanes", Json::object()}},
  };
  for (const MenuCase& c : cases) {
    Fixture f;
    f.tab(c.tab);
    f.click(c.button);
    // Cleared after the list is open, so that only the row's own command is counted.
    f.app->sent_commands.clear();
    // Labels are matched exactly, so the row "Freeze Panes" isn't confused with its button, whose
    // label has a line break in place of the space.
    f.click(c.row);
    const std::vector<Sent> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u) << c.row;
    EXPECT_EQ(sent[0].id, c.sends.id) << c.row;
    EXPECT_EQ(sent[0].params, c.sends.params) << c.row;
    EXPECT_FALSE(f.node(c.row)) << c.row << ": the menu closes after its row";
  }
  // The Notes drop-down is the notes menu's body, tested with the menus.
}

struct BadgeCase {
  std::string_view control;
  // nullopt means that the control must be shown without a badge, not that it is left unchecked.
  std::optional<std::string_view> badge;
};

// A badge shows the letters still to be typed. Protect Sheet reads "PS" after R and "S" after RP,
// while Protect Workbook has no badge after R and reads "W" after RP.
TEST(TabsGolden, KeyTipBadgesAfterTheTabLetter) {
  struct TabBadges {
    std::string_view tab, typed;
    std::vector<BadgeCase> badges;
  };
  const std::vector<TabBadges> tabs = {
      {"Review", "R",
       {{"Spelling", "S"}, {"Workbook\nStatistics", std::nullopt}, {"Check\nAccessibility", "A1"}, {"New\nComment", "C"},
        {"Delete", "D"}, {"Previous", "V"}, {"Next", "N"}, {"Show\nComments", "A2"}, {"Protect\nSheet", "PS"},
        {"Protect\nWorkbook", std::nullopt}, {"Allow Edit\nRanges", std::nullopt}, {"Notes", "T"}}},
      {"Review", "RP", {{"Protect\nWorkbook", "W"}, {"Protect\nSheet", "S"}}},
      {"Formulas", "M",
       {{"Insert\nFunction", "F"}, {"AutoSum", "U"}, {"Financial", "I1"}, {"Logical", "L"}, {"Text", "T"}, {"Date &\nTime", "E"},
        {"Lookup &\nReference", "O"}, {"Math &\nTrig", "G"}, {"More\nFunctions", std::nullopt}, {"Name\nManager", "N"},
        {"Calculation\nOptions", "X"}, {"Watch\nWindow", std::nullopt}}},
      {"Formulas", "MQ", {}},
      {"View", "W",
       {{"Normal", "L"}, {"Page Break\nPreview", "I"}, {"Page\nLayout", "P"}, {"Zoom", "Q"}, {"100%", "J"},
        {"Zoom to\nSelection", "G"}, {"Freeze\nPanes", "F"}}},
      {"Automate", "A",
       {{"Macros", std::nullopt}, {"Command\nPalette", std::nullopt}, {"Agent\nControl", std::nullopt},
        {"Action\nJournal", std::nullopt}, {"About\nOmbrisk", std::nullopt}}},
  };
  for (const TabBadges& t : tabs) {
    Fixture f;
    f.tab(t.tab);
    // Sets the sequence directly, which leaves the test independent of how Alt and the letters are
    // handled; keys() covers that elsewhere.
    f.app->keytips.sequence = std::string(t.typed);
    f.frame();
    f.frame();
    for (const BadgeCase& b : t.badges) {
      // badge_under answers nullopt for a missing control too, so without this check the rows that
      // expect no badge would pass on a misspelt label.
      ASSERT_TRUE(f.node(b.control)) << b.control;
      const std::optional<std::string> shown = f.badge_under(b.control);
      if (b.badge) EXPECT_EQ(shown, std::string(*b.badge)) << t.typed << " " << b.control;
      else EXPECT_FALSE(shown) << t.typed << " " << b.control << " shows " << *shown;
    }
  }
}

// Two separate states are at play: the engine's comments_pane_open flag and the app's task_pane
// name. Showing comments clears the name, hiding them leaves it, and opening the Watch Window sets
// the name without touching the flag.
TEST(ReviewTab, ShowCommentsIsOutlinedWhileThePaneIsOpenAndClosesOtherPanes) {
  Fixture f;
  f.tab("Review");
  auto outlined = [&] {
    // Dereferenced unchecked, so the lambda may be called only while the Review tab is drawn.
    const platform::AccessNode n = *f.node("Show\nComments");
    return std::any_of(f.shapes.begin(), f.shapes.end(), [&](const platform::Shape& s) {
      return s.kind == platform::ShapeKind::Rect && s.stroke.width == 2 && s.rect == n.rect;
    });
  };
  EXPECT_FALSE(outlined());
  f.app->task_pane = "watch";
  f.click("Show\nComments");
  EXPECT_TRUE(f.app->engine.comments_pane_open);
  EXPECT_EQ(f.app->task_pane, "") << "showing the Comments pane closes the Watch Window";
  f.frame();
  EXPECT_TRUE(outlined());
  // Hiding it sends {"on": false} and leaves a named pane alone.
  f.app->task_pane = "watch";
  f.app->sent_commands.clear();
  f.click("Show\nComments");
  ASSERT_EQ(f.sent().size(), 1u);
  // The button sends the opposite of the present state: {"on": true} while hidden, {"on": false}
  // while shown.
  EXPECT_EQ(f.sent()[0].params, Json({{"on", false}}));
  EXPECT_EQ(f.app->task_pane, "watch");
  EXPECT_FALSE(outlined());
  // Watch Window while the Comments pane is shown: the pane becomes "watch", the Comments flag stays.
  f.app->engine.comments_pane_open = true;
  f.tab("Formulas");
  f.click("Watch\nWindow");
  EXPECT_EQ(f.app->task_pane, "watch");
  EXPECT_TRUE(f.app->engine.comments_pane_open);
}

// The sheet's button changes its label and always asks through a dialog, with or without a
// password. The workbook's button keeps its label, and asks only when a password was set.
TEST(ReviewTab, SheetAndWorkbookProtectionFollowTheState) {
  Fixture f;
  f.tab("Review");
  // One round without a password and one with "pw". The same parameters serve to unprotect, so the
  // password matches.
  for (const Json& params : {Json::object(), Json{{"password", "pw"}}}) {
    ASSERT_TRUE(run_ui_command(*f.app, "review.protectSheet", params)) << params.dump();
    f.frame();
    EXPECT_FALSE(f.node("Protect\nSheet"));
    f.click("Unprotect\nSheet");
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->name, "unprotectSheet");
    // Closes the dialog; otherwise the assertion after the key tips would be met by this one.
    f.reset();
    // The button's key tip does what its click does, on the Home tab's row too.
    for (std::string_view keys : {"RPS", "HOP"}) {
      f.keys(keys);
      ASSERT_TRUE(f.app->dialog) << keys;
      EXPECT_EQ(f.app->dialog->name, "unprotectSheet") << keys;
      f.reset();
    }
    f.tab("Review");
    ASSERT_TRUE(run_ui_command(*f.app, "review.unprotectSheet", params));
    f.frame();
    EXPECT_TRUE(f.node("Protect\nSheet")) << "the next frame reads Protect again";
    // The same keys as before now open the other dialog, which shows that the key tip follows the
    // state just as the label does.
    f.keys("RPS");
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->name, "protectSheet");
    f.reset();
    f.tab("Review");
  }
  // A structure locked without a password opens with one click and no dialog; with one, it asks.
  ASSERT_TRUE(run_ui_command(*f.app, "review.protectWorkbook", Json{{"on", true}}));
  // Drops the record of the protecting command, so that the one counted below comes from the
  // click.
  f.app->sent_commands.clear();
  f.click("Protect\nWorkbook");
  EXPECT_FALSE(f.app->dialog);
  ASSERT_EQ(f.sent().size(), 1u);
  EXPECT_EQ(f.sent()[0].id, "review.protectWorkbook");
  EXPECT_EQ(f.sent()[0].params, Json({{"on", false}}));
  EXPECT_FALSE(f.app->engine.active_book()->model->protected_structure);
  // Protected again, now with a password: the same click has to open the dialog instead of sending
  // the command straight away.
  ASSERT_TRUE(run_ui_command(*f.app, "review.protectWorkbook", Json{{"on", true}, {"password", "pw"}}));
  f.click("Protect\nWorkbook");
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "unprotectWorkbook");
}

TEST(ViewTab, TypingTheZoomKeyTipZoomsTo100Once) {
  Fixture f;
  // Starts on another tab, so that W has to switch to View before J can find its button.
  f.tab("Home");
  f.app->sent_commands.clear();
  f.keys("WJ");
  const std::vector<Sent> sent = f.sent();
  // The tab switch isn't counted, as sent() leaves out ui.ribbonTab; a key tip that acted on both
  // key down and text would give two.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, "view.zoom");
  EXPECT_EQ(sent[0].params, Json({{"percent", 100}}));
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "View");
}

TEST(ViewTab, ZoomToSelectionSendsTheSizeOfTheAreaTheGridWasDrawnIn) {
  Fixture f;
  f.tab("View");
  f.app->sent_commands.clear();
  f.click("Zoom to\nSelection");
  // Asserted because the expected numbers below are read from it; it is empty until a grid has
  // been laid out.
  ASSERT_TRUE(f.app->grid_rect);
  ASSERT_EQ(f.sent().size(), 1u);
  EXPECT_EQ(f.sent()[0].id, "view.zoomToSelection");
  // The sizes are widened to double, the form in which the command's JSON numbers are compared.
  EXPECT_EQ(f.sent()[0].params,
            Json({{"viewWidth", double(f.app->grid_rect->width())}, {"viewHeight", double(f.app->grid_rect->height())}}));
  EXPECT_NE(f.sent()[0].params["viewWidth"], 1200.0) << "the window's grid, not the stand-in size";
}

TEST(UndoList, TheTwentyNewestStepsAndWhatEachUndoes) {
  Fixture f;
  // One edit per cell from A1 to A25 makes 25 undo steps, five more than the list shows.
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "A" + std::to_string(i)}, {"input", "1"}}));
  // The newest step is at the back of the undo stack, yet it must come first in the list.
  const std::string label = f.app->engine.active_book()->undo.back().label;
  f.frame();
  f.click("Undo list");
  std::vector<std::string> rows;
  for (const auto& n : f.nodes)
    if (n.kind == "menu_item") rows.push_back(n.label);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows.front(), "Undo " + label);
  f.app->sent_commands.clear();
  // Keeps overwriting `out`, so it ends with the last row, the oldest step listed. It is a copy,
  // because the frames that follow replace f.nodes.
  const platform::AccessNode last = [&] {
    platform::AccessNode out;
    for (const auto& n : f.nodes)
      if (n.kind == "menu_item") out = n;
    return out;
  }();
  // Clicked by position, since a lookup by label would stop at the first row with that label.
  f.frame({InputEvent::moved(last.rect.center())});
  f.frame({InputEvent::button_event(last.rect.center(), PointerButton::Primary, true),
           InputEvent::button_event(last.rect.center(), PointerButton::Primary, false)});
  f.frame();
  ASSERT_FALSE(f.sent().empty());
  EXPECT_EQ(f.sent()[0].id, "edit.undo");
  // Row n undoes n steps at once: the twentieth sends 20, which leaves 25 - 20 = 5 on the stack.
  EXPECT_EQ(f.sent()[0].params, Json({{"steps", 20}}));
  EXPECT_EQ(f.app->engine.active_book()->undo.size(), 5u);
  // One step left, undone: the list says it cannot undo.
  Fixture g;
  // A step made and then undone leaves the undo stack empty, the case in which the list has a
  // single notice to show.
  ASSERT_TRUE(run_ui_command(*g.app, "cell.set", Json{{"cell", "A1"}, {"input", "1"}}));
  ASSERT_TRUE(run_ui_command(*g.app, "edit.undo", Json::object()));
  g.frame();
  g.click("Undo list");
  EXPECT_TRUE(g.node("Can't Undo"));
}

// The Tab walk over a tab's body: every control of the body is reached, and Enter on each sends a
// catalogue command, opens a dialog, a pane or a drop-down; the model changes only through a command.
TEST(TabsGolden, TheTabWalkReachesEveryControlAndEnterActs) {
  // For each tab, a first walk records the controls and the presses needed to reach them; a new
  // Fixture per control then repeats the presses and sends Enter.
  for (const std::string_view tab : {"Formulas", "Review", "View", "Automate"}) {
    Fixture f;
    f.tab(tab);
    float body_top = 0;
    for (const auto& n : f.nodes)
      if (n.kind == "tab" && n.label == tab) body_top = n.rect.max.y;
    // Only nodes within 110 px below the tab's edge belong to the body, so stops on the tab strip
    // or the grid aren't recorded.
    auto in_body = [&](const platform::AccessNode& n) { return n.rect.min.y >= body_top && n.rect.max.y <= body_top + 110; };
    std::vector<std::string> controls;
    for (const auto& n : f.nodes)
      if (in_body(n) && (n.kind == "button" || n.kind == "checkbox")) controls.push_back(n.label);
    // Guards against a walk that would pass because there was nothing to reach.
    ASSERT_FALSE(controls.empty()) << tab;
    // Walk with Tab until the focus comes round; note the body's controls it passes.
    std::vector<std::string> reached;
    // Filled together with `reached`, so that equal indexes belong together.
    std::vector<int> steps_to;
    // Once the focus is back on the first control it took, after others, the walk has come round.
    std::optional<platform::Id> first;
    bool moved_on = false;
    // An upper limit for a focus that never returns to its starting point; steps without focus
    // count as well, since the replay has to press Tab for them too.
    for (int step = 1; step <= 160; ++step) {
      f.frame({InputEvent::key_event(platform::Key::Tab, true), InputEvent::key_event(platform::Key::Tab, false)});
      const std::optional<platform::Id> focus = f.h->ctx().focused();
      if (!focus) continue;
      // The walk ends on the second visit to the first focused control, and only if the focus has
      // been elsewhere in between.
      if (!first) first = focus;
      else if (*focus != *first) moved_on = true;
      else if (moved_on) break;
      for (const auto& n : f.nodes)
        if (n.id == *focus && in_body(n) && std::find(reached.begin(), reached.end(), n.label) == reached.end()) {
          reached.push_back(n.label);
          steps_to.push_back(step);
        }
    }
    for (const std::string& c : controls)
      if (c != "Ruler")  // dimmed outside the page layout view: it takes no focus
        EXPECT_NE(std::find(reached.begin(), reached.end(), c), reached.end()) << tab << ": the Tab walk misses " << c;
    // Enter on each, in a window of its own.
    for (std::size_t i = 0; i < reached.size(); ++i) {
      Fixture g;
      g.tab(tab);
      // Replays the walk from the same starting state, which puts the focus on the control
      // recorded for this index.
      for (int s = 0; s < steps_to[i]; ++s)
        g.frame({InputEvent::key_event(platform::Key::Tab, true), InputEvent::key_event(platform::Key::Tab, false)});
      const auto before = g.app->engine.active_book()->model;
      const std::size_t nodes_before = g.nodes.size();
      // Arrows of an earlier trace, for Remove Arrows to clear.
      g.app->trace_arrows = Json::array();
      g.app->sent_commands.clear();
      g.frame({InputEvent::key_event(platform::Key::Enter, true), InputEvent::key_event(platform::Key::Enter, false)});
      g.frame();
      const std::vector<Sent> sent = g.sent();
      for (const Sent& c : sent)
        EXPECT_TRUE(engine::find_command(c.id) || find_ui_command(c.id)) << reached[i] << " sent " << c.id << ", no catalogue id";
      // A larger node count alone could come from a dialog, so a menu row has to be present too.
      const bool menu = g.nodes.size() > nodes_before &&
                        std::any_of(g.nodes.begin(), g.nodes.end(), [](const platform::AccessNode& n) { return n.kind == "menu_item"; });
      // One visible effect is enough. Clearing the arrows is listed because that control may have
      // neither a command nor a window to show for it.
      const bool acted = !sent.empty() || g.app->dialog || !g.app->task_pane.empty() || menu || g.app->toast || !g.app->trace_arrows;
      EXPECT_TRUE(acted) << tab << ": Enter on " << reached[i] << " did nothing";
      // A control that sent nothing must leave the model as it was, so that changes to the book go
      // through commands.
      if (sent.empty()) EXPECT_EQ(g.app->engine.active_book()->model, before) << reached[i] << " changed the model without a command";
    }
  }
}

}  // namespace quorvel::ui::ribbon::tabs_golden_test
