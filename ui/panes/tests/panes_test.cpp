// The side panels as a user meets them: what each control sends by a click and by the keyboard
// (Tab to it, then Enter), what each pane shows for its edge cases, and that an idle frame runs no
// command.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/panes/pane_cache.hpp"
#include "ui/panes/panes.hpp"
#include "ui/platform/harness.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/language.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::ui::panes::panes_test {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Vec2;

// One recorded command. The defaulted comparison covers both the id and the parameters, so a test
// that compares lists of these checks the order, the number of commands and each parameter at
// once.
struct Sent {
  std::string id;
  Json params;
  friend bool operator==(const Sent&, const Sent&) = default;
};
// GoogleTest finds this operator through the namespace of Sent and prints the commands with it
// when a comparison fails. Without it a failed list would show up as raw bytes.
std::ostream& operator<<(std::ostream& o, const Sent& s) { return o << s.id << " " << s.params.dump(); }

// The reads the panes make when the workbook changes; the tables hold what a user's gesture sends.
bool pane_read(const std::string& id, const Json& params) {
  // The watch command both reads and writes: with an empty object it asks for the list, while with
  // "add" or "remove" it is a user's gesture. That is why its parameters are compared here,
  // whereas the other two ids count as reads whatever they carry.
  return id == "pivot.fields" || id == "arrange.selectionPane" || (id == "formulas.watchWindow" && params == Json::object());
}

// A whole window driven without a screen. It is a plain struct and not a GoogleTest fixture, so
// one test can build several in a loop, with different sizes or a clean state per case. The
// helpers that act on a control find it by its label in the last drawn frame, then run frames that
// refresh that picture.
struct Panes {
  // The harness is built from the app and declared after it, so it is destroyed first. Keep this
  // order of members.
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  // These four lists are a copy of what the last call of frame() drew. They do not change when a
  // command runs, so a test has to draw at least one frame before it looks for the result. A frame
  // asked of the harness directly leaves them as they were.
  std::vector<platform::AccessNode> nodes;
  std::vector<std::string> texts;
  std::vector<platform::Shape> swatches, outside_strokes;
  // The app's time in milliseconds, which moves only in frame(). Time-based behaviour is therefore
  // the same on every run and does not depend on how fast the machine is.
  double now = 1'000'000;

  explicit Panes(Vec2 screen = {1440, 900}, bool with_grid = false) {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    // The lambda keeps the address of this object, so a Panes has to stay where it was built. The
    // tests that hand one around do it through a unique_ptr, which leaves the object itself in
    // place.
    app->clock = [this] { return now; };
    app->record_commands = true;
    // Most tests leave the grid view out. The app's grid_rect is still set then, and the tests use
    // it to tell where the side panes begin.
    if (with_grid) grid::install_grid_view(*app);
    install_panes(*app);
    h = std::make_unique<platform::Harness>(*app, screen);
    // Three idle frames let the layout settle, and they also fill the lists, so a test can look up
    // a control straight after building the window.
    for (int i = 0; i < 3; ++i) frame();
  }
  // Runs a command on the engine directly, as a test's preparation and not as a pane's gesture.
  // Nothing is drawn here, so follow it with frames. A failed command fails the test, but the
  // assertion leaves only this helper and the test's next line still runs.
  void run(std::string_view id, Json params) {
    const auto r = engine::run_command_for_ui(app->engine, id, std::move(params));
    ASSERT_TRUE(r) << id << ": " << r.error();
  }
  // Draws one frame with all the given events in it. Events that must be seen one after the other,
  // such as a hover and then a press, need separate calls.
  void frame(std::vector<InputEvent> events = {}, double advance_ms = 16) {
    // The clock moves before the frame is drawn, by the same amount the harness is told, so the
    // app's time and the harness's step agree during the frame.
    now += advance_ms;
    const platform::HarnessFrame out = h->frame(std::move(events), advance_ms);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
    texts.clear();
    swatches.clear();
    for (const platform::Shape& s : out.shapes.shapes()) {
      if (s.kind == platform::ShapeKind::Text && s.galley) texts.push_back(s.galley->text);
      // Swatches are known by their exact size alone. If a pane draws them at another size, this
      // test has to change with it, or swatch_of() finds none.
      if (s.kind == platform::ShapeKind::Rect && s.rect.width() == 14 && s.rect.height() == 14) swatches.push_back(s);
      // Outlines drawn outside their rectangle are kept because focus rings are drawn that way.
      // The pivot pane's ring test searches this list.
      if (s.kind == platform::ShapeKind::Rect && s.stroke.align == platform::StrokeAlign::Outside && s.stroke.visible())
        outside_strokes.push_back(s);
    }
  }
  // The fill of the 14 x 14 swatch drawn in the row of a label, left of it; none without one.
  std::optional<platform::Color> swatch_of(std::string_view label) const {
    // Uses the first node with this label. A swatch belongs to its row when it ends at or before
    // the label's left edge and its centre lies strictly between the label's top and bottom, so
    // the swatch of the row above or below does not match.
    const std::optional<platform::AccessNode> n = node(label);
    if (!n) return std::nullopt;
    for (const platform::Shape& s : swatches)
      if (s.rect.max.x <= n->rect.min.x && s.rect.center().y > n->rect.min.y && s.rect.center().y < n->rect.max.y)
        return s.fill;
    // The result is empty both when the label is missing and when its row has no swatch. Tests
    // that dereference it assert that it has a value first.
    return std::nullopt;
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) frame();
  }
  // True when a painted text or an accessibility label equals the whole string; a part of a longer
  // text does not count. It says nothing about whether the text belongs to a control, for which
  // node() is the stricter question.
  bool shows(std::string_view text) const {
    for (const std::string& t : texts)
      if (t == text) return true;
    for (const auto& n : nodes)
      if (n.label == text) return true;
    return false;
  }
  // Returns copies in the order of the accessibility list, and that order is what the nth argument
  // of the other helpers counts. The copies outlive the next frame, but their rectangles then
  // describe the earlier one.
  std::vector<platform::AccessNode> all(std::string_view label) const {
    std::vector<platform::AccessNode> out;
    for (const auto& n : nodes)
      if (n.label == label) out.push_back(n);
    return out;
  }
  // Counts from 0, and an nth past the last match gives an empty result. With two "Resolve"
  // buttons, nth 1 is the second and nth 2 is empty.
  std::optional<platform::AccessNode> node(std::string_view label, std::size_t nth = 0) const {
    const auto found = all(label);
    return nth < found.size() ? std::optional(found[nth]) : std::nullopt;
  }
  // The pointer first moves in a frame of its own, so the control is already under it when the
  // press arrives. Press and release then share one frame, and two idle frames let the command's
  // result be drawn: four frames in all.
  void click_at(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frames(2);
  }
  // Clicks the centre of the control as it stood in the last frame. If the label is missing the
  // test fails here without a click, but the calling test goes on to its next line.
  void click(std::string_view label, std::size_t nth = 0) {
    const std::optional<platform::AccessNode> n = node(label, nth);
    ASSERT_TRUE(n) << "no control " << label;
    click_at(n->rect.center());
  }
  // The press and the release go into a single frame with the same modifiers. No idle frame
  // follows, so callers that check the result add their own.
  void key(Key k, platform::Modifiers m = {}) {
    frame({InputEvent::key_event(k, true, m), InputEvent::key_event(k, false, m)});
  }
  // Sends one text event per byte, one frame each. The text must therefore be ASCII, since a
  // longer UTF-8 character would be cut into invalid pieces.
  void type(std::string_view text) {
    for (char c : text) frame({InputEvent::text_event(std::string(1, c))});
  }
  // Tab until the control has the focus; false when the walk comes round without reaching it.
  bool tab_to(std::string_view label, std::size_t nth = 0) {
    // The target's id is taken before the walk and compared by value, so the control may move or
    // change its label on the way and still be recognised.
    const std::optional<platform::AccessNode> target = node(label, nth);
    if (!target) return false;
    // The focus is tested before each Tab, so a control that already has it needs none. With 200
    // rounds the farthest one found is 199 Tabs away, and the limit also ends the walk when the
    // target never takes the focus.
    for (int i = 0; i < 200; ++i) {
      if (h->ctx().focused() == target->id) return true;
      key(Key::Tab);
    }
    return false;
  }
  void enter(std::string_view label, std::size_t nth = 0) {
    ASSERT_TRUE(tab_to(label, nth)) << label << " is not in the Tab order";
    key(Key::Enter);
    frames(2);
  }
  // The gestures sent since the last clear(), in order. Selection commands and the panes' own
  // reads are left out, so an empty list means that no other command was sent. A test about
  // selecting has to look at the app's raw list instead.
  std::vector<Sent> sent() const {
    std::vector<Sent> out;
    for (const auto& [id, params] : app->sent_commands)
      if (!id.starts_with("selection.") && !pane_read(id, params)) out.push_back({id, params});
    return out;
  }
  std::size_t reads() const {
    std::size_t n = 0;
    // Adds a bool, so each read counts as 1 and every other command as 0.
    for (const auto& [id, params] : app->sent_commands) n += pane_read(id, params);
    return n;
  }
  void clear() { app->sent_commands.clear(); }
};

// ---- The host ----

TEST(TaskPaneHost, TheCommentsFlagFollowsThePaneKindOnTransitionsOnly) {
  Panes p;
  // Setting the pane's kind to "comments" is a request, not a lasting state. In one frame the host
  // turns it into the engine's flag, sends the command and empties the kind again, which the next
  // lines check after a single frame.
  p.app->task_pane = "comments";
  p.frame();
  EXPECT_TRUE(p.app->task_pane.empty());
  EXPECT_TRUE(p.app->engine.comments_pane_open);
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"review.showComments", Json{{"on", true}}}}));
  EXPECT_TRUE(p.shows("Comments")) << "drawn in the same frame";
  p.clear();
  p.frames(5);
  EXPECT_TRUE(p.sent().empty()) << "idle frames send nothing";

  // Another pane while Comments shows turns the flag off once; the Watch Window stays.
  p.app->task_pane = "watch";
  // Four frames, yet exactly one command is expected. A host that compared states on each frame
  // instead of noticing the change would send it four times and fail here.
  p.frames(4);
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"review.showComments", Json{{"on", false}}}}));
  EXPECT_EQ(p.app->task_pane, "watch");
  EXPECT_TRUE(p.shows("Watch Window"));
  // Turning Comments on while another pane is open does not last.
  p.run("review.showComments", Json{{"on", true}});
  // The list is emptied after the engine's flag was set and before a frame is drawn, so what
  // follows is the host's answer alone: the open Watch Window wins and the flag goes back off.
  p.clear();
  p.frames(3);
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"review.showComments", Json{{"on", false}}}}));
  EXPECT_EQ(p.app->task_pane, "watch");
}

TEST(TaskPaneHost, TheCloseButtonClosesEveryPane) {
  struct Case {
    std::string kind;
    std::vector<Sent> sends;
  };
  // Nothing is cleared between opening and closing, so the list for "comments" holds both
  // commands, on and then off. The other kinds send nothing either way. A kind with no pane of its
  // own must still get a Close button, or it could not be dismissed.
  const std::vector<Case> cases = {
      {"comments", {{"review.showComments", Json{{"on", true}}}, {"review.showComments", Json{{"on", false}}}}},
      {"watch", {}},
      {"selection", {}},
      {"formatChart", {}},
      {"somethingElse", {}},
  };
  for (const Case& c : cases) {
    for (bool keyboard : {false, true}) {
      // A fresh window per kind and per way of closing, so the flag or the focus left by one case
      // cannot help the next.
      Panes p;
      p.app->task_pane = c.kind;
      p.frames(2);
      if (keyboard) p.enter("Close");
      else p.click("Close");
      p.frames(2);
      EXPECT_TRUE(p.app->task_pane.empty()) << c.kind;
      EXPECT_FALSE(p.app->engine.comments_pane_open) << c.kind;
      EXPECT_EQ(p.sent(), c.sends) << c.kind << (keyboard ? " by Enter" : " by a click");
      EXPECT_FALSE(p.node("Close")) << c.kind << ": nothing is drawn after the close";
    }
  }
}

// Each row gives the window's width, the drag and the pane width wanted. Half of 560 is 280, but
// the upper bound does not fall below 300, so that pane stays at 300. In a window of 1440 a long
// drag left stops at 720, a long drag right stops at 96, and no drag leaves the starting 300.
TEST(TaskPaneHost, TheWidthStaysWithinItsBoundsAndThePivotPaneTakesTheOuterEdge) {
  // A narrow window keeps the upper bound at 300; a wide one lets the pane grow to half.
  for (const auto& [window, drag, want] : std::vector<std::tuple<float, float, float>>{
           {560, -400, 300}, {1440, -1000, 720}, {1440, 1000, 96}, {1440, 0, 300}}) {
    Panes p({window, 700});
    p.app->task_pane = "watch";
    p.frames(2);
    ASSERT_TRUE(p.app->grid_rect);
    // The grid's right edge is the pane's left edge, and that is where the pointer takes hold. Off
    // that line the press would not start a resize.
    const float edge = p.app->grid_rect->max.x;
    const Vec2 at{edge, 300};
    p.frame({InputEvent::moved(at)});
    p.frame({InputEvent::button_event(at, PointerButton::Primary, true)});
    // In small steps: the movement counts once past the drag threshold.
    for (int i = 1; i <= 20; ++i)
      p.frame({InputEvent::moved(at + Vec2{drag * float(i - 1) / 20, 0}), InputEvent::moved(at + Vec2{drag * float(i) / 20, 0})});
    // The steps before this carry the previous and the new position in one frame, so with a drag
    // of -400 each frame moves 20 px and the first of them passes the threshold without the
    // distance being lost. The release comes at the final position.
    p.frame({InputEvent::button_event(at + Vec2{drag, 0}, PointerButton::Primary, false)});
    p.frames(2);
    // The pane has no rectangle of its own to ask for, so its width is the window's width less the
    // grid's right edge, with 1 px allowed for rounding.
    EXPECT_NEAR(window - p.app->grid_rect->max.x, want, 1) << window << " dragged by " << drag;
  }
}

// The panel's fill is left to the frame's clear where that is the pane's colour (the light theme's
// white, the sheet's colour the program clears with) and painted where it is not (the dark theme).
TEST(TaskPaneHost, ThePanelIsFilledUnlessTheClearPaintsItsColour) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Panes p;
    p.app->ui_state.dark = dark;
    // Following the system's theme is switched off so that the dark flag set above decides the
    // colours on every machine.
    p.app->ui_state.system_theme = false;
    p.app->task_pane = "watch";
    p.frames(2);
    const platform::Color surface = (dark ? theme::DARK_COLORS : theme::LIGHT_COLORS).surface;
    std::size_t fills = 0;
    for (const platform::Shape& s : p.h->frame().shapes.shapes())
      fills += s.kind == platform::ShapeKind::Rect && s.fill == surface && s.rect.width() == 300 && s.rect.max.x == 1440;
    // The rectangle looked for is 300 wide and ends at 1440, which is the pane at its starting
    // width. The exact count also catches a panel painted twice.
    EXPECT_EQ(fills, dark ? 1u : 0u);
  }
}

// The window reports one movement a frame: the edge follows each of them (less the step that passes
// the drag threshold), beside the grid whose scroll bar ends where the pane begins.
TEST(TaskPaneHost, TheEdgeFollowsOneMovementAFrame) {
  for (const float drag : {-100.0f, 100.0f}) {
    // This test installs the real grid view, because its scroll bar lies right beside the edge
    // being dragged and could take the press.
    Panes p({1440, 900}, true);
    p.app->task_pane = "watch";
    p.frames(2);
    const Vec2 at{1440 - 300, 500};
    p.frame({InputEvent::moved(at)});
    p.frame({InputEvent::button_event(at, PointerButton::Primary, true)});
    // One event per frame, 10 px apart: for -100 the positions are -10, -20 and so on to -100.
    for (int i = 1; i <= 10; ++i) p.frame({InputEvent::moved(at + Vec2{drag * float(i) / 10, 0})});
    p.frame({InputEvent::button_event(at + Vec2{drag, 0}, PointerButton::Primary, false)});
    p.frames(2);
    // The pane's title starts 10 in from its left edge.
    const std::optional<platform::AccessNode> title = p.node("Watch Window");
    ASSERT_TRUE(title);
    // The width expected is 300 - drag, so 400 after a drag of -100 and 200 after one of 100. The
    // tolerance of 10 is one step, the one that may be spent on passing the threshold.
    EXPECT_NEAR(1440 - (title->rect.min.x - 10), 300 - drag, 10) << "dragged by " << drag;
  }
}

// ---- Comments ----

TEST(CommentsPane, CardsByRowThenColumnAndTheirActions) {
  Panes p;
  p.app->task_pane = "comments";
  p.frames(2);
  EXPECT_TRUE(p.shows("No comments on this sheet yet. Select a cell and choose New Comment."));
  p.run("review.newComment", Json{{"cell", "B2"}, {"text", "second"}, {"author", "Ann"}});
  p.run("review.newComment", Json{{"cell", "A3"}, {"text", "third"}, {"author", "Bo"}});
  p.run("review.newNote", Json{{"cell", "C1"}, {"text", "first, a note"}, {"author", "Cy"}});
  p.run("review.replyComment", Json{{"cell", "B2"}, {"text", "agreed"}, {"author", "Bo"}});
  p.run("review.resolveComment", Json{{"cell", "A3"}, {"resolved", true}});
  p.frames(2);
  std::vector<std::string> links;
  for (const auto& n : p.nodes)
    if (n.kind == "link") links.push_back(n.label);
  // B2 was commented first, then A3, then C1, so this order can come neither from the time of
  // writing nor from the column. The rows 1, 2 and 3 decide.
  EXPECT_EQ(links, (std::vector<std::string>{"C1", "B2", "A3"}));
  EXPECT_TRUE(p.shows("\xE2\x86\xB3 Bo: agreed"));
  EXPECT_TRUE(p.shows("Resolved"));
  EXPECT_EQ(p.all("Reopen").size(), 1u);
  // The note on C1 and the open comment on B2 each have the button. Labels are compared whole, so
  // the "Resolved" text on A3 is not counted.
  EXPECT_EQ(p.all("Resolve").size(), 2u);

  struct Case {
    std::string label;
    std::size_t nth;
    Sent sends;
  };
  // The indices follow the cards' order C1, B2, A3: the first Delete is the note's on C1, the
  // second Resolve is on B2, and the single Reopen is on A3.
  const std::vector<Case> cases = {
      {"Delete", 0, {"review.deleteComment", Json{{"cell", "C1"}}}},
      {"Resolve", 1, {"review.resolveComment", Json{{"cell", "B2"}, {"resolved", true}}}},
      {"Reopen", 0, {"review.resolveComment", Json{{"cell", "A3"}, {"resolved", false}}}},
  };
  for (const Case& c : cases) {
    for (bool keyboard : {false, true}) {
      // All six runs share one window, so each starts with an empty list and relies on the undo
      // below to bring back the same three cards. Without that undo the indices would point at
      // other cards.
      p.clear();
      if (keyboard) p.enter(c.label, c.nth);
      else p.click(c.label, c.nth);
      EXPECT_EQ(p.sent(), std::vector<Sent>{c.sends}) << c.label << (keyboard ? " by Enter" : "");
      // Put the sheet back as it was for the next case.
      (void)engine::run_command_for_ui(p.app->engine, "edit.undo", Json::object());
      p.frames(2);
    }
  }
}

// A card cut by the bottom of the scrolled list keeps its reply field inside the list, as its
// buttons are: nothing of the field is painted below the list, and no press there reaches it.
TEST(CommentsPane, ACardCutByTheListsEdgeKeepsItsReplyFieldInside) {
  std::size_t cut = 0;
  // Where the list cuts the cards depends on the window's height, so eleven heights from 900 down
  // to 700 are tried instead of one that was measured by hand.
  for (float height = 900; height >= 700; height -= 20) {
    Panes p({1440, height});
    for (int r = 1; r <= 12; ++r)
      p.run("review.newComment", Json{{"cell", "B" + std::to_string(r)}, {"text", "a comment long enough to wrap onto a second line of its card"}});
    p.app->task_pane = "comments";
    p.frames(3);
    const float bottom = height - 10;  // the list ends 10 px above the window's edge
    const platform::HarnessFrame out = p.h->frame({}, 16);
    for (const platform::Shape& s : out.shapes.shapes()) {
      // The placeholder text stands for the reply field: a field that is still empty paints it, so
      // each card drawn has one to check.
      if (s.kind != platform::ShapeKind::Text || !s.galley || s.galley->text != "Reply\xE2\x80\xA6") continue;
      EXPECT_LE(s.clip.max.y, bottom + 0.5f) << "a reply field painted below the list, window " << height;
      // Counts the fields that reach below the list and so had to be clipped. If no height cut
      // one, the check above would pass without proving anything, and the count after the loop
      // makes that a failure.
      cut += s.rect.max.y > bottom;
    }
  }
  EXPECT_GT(cut, 0u);  // some window cut a card's reply row
}

TEST(CommentsPane, ARepliesIsSentByEnterOrSendAndKeptOnAClickElsewhere) {
  Panes p;
  p.run("review.newComment", Json{{"cell", "B2"}, {"text", "on the first sheet"}});
  p.run("home.insertSheet", Json::object());
  p.run("review.newComment", Json{{"cell", "B2"}, {"text", "on the second sheet"}});
  // Both sheets now have a comment at B2. Going back to the first one sets up the last part of the
  // test, where the same cell on two sheets must keep separate drafts.
  p.run("sheet.activate", Json{{"sheet", 0}});
  p.app->task_pane = "comments";
  p.frames(2);
  p.clear();

  // Typed, then a click elsewhere: kept, nothing sent.
  p.click("Reply\xE2\x80\xA6");
  p.type("thanks");
  // This point lies in the grid area, far left of the pane, so the click only takes the focus away
  // from the field.
  p.click_at({20, 400});
  EXPECT_TRUE(p.sent().empty());
  // A text field's label is its content, or the placeholder when it is empty. That is why the
  // field is found as "thanks" here and as the placeholder again once the reply is sent.
  EXPECT_TRUE(p.node("thanks")) << "the typed reply stays";
  // Enter sends it and empties the field.
  p.click("thanks");
  p.key(Key::Enter);
  p.frames(2);
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"review.replyComment", Json{{"cell", "B2"}, {"text", "thanks"}}}}));
  EXPECT_TRUE(p.node("Reply\xE2\x80\xA6"));
  // Send with an empty field sends nothing; with a text it sends it.
  p.clear();
  p.click("Send");
  // The comparison is on a list emptied just before, so the reply sent earlier by Enter cannot
  // hide a blank one sent by the button.
  EXPECT_TRUE(p.sent().empty());
  p.click("Reply\xE2\x80\xA6");
  p.type("ok");
  p.click("Send");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"review.replyComment", Json{{"cell", "B2"}, {"text", "ok"}}}}));

  // A pending reply stays with its own sheet's comment.
  p.click("Reply\xE2\x80\xA6");
  p.type("draft");
  p.click_at({20, 400});
  p.run("sheet.activate", Json{{"sheet", 1}});
  p.frames(2);
  EXPECT_TRUE(p.shows("on the second sheet"));
  EXPECT_FALSE(p.node("draft")) << "another sheet's comment at the same cell has its own reply";
  p.run("sheet.activate", Json{{"sheet", 0}});
  p.frames(2);
  EXPECT_TRUE(p.node("draft"));
}

TEST(CommentsPane, TheCellLinkSelectsTheCellAndScrollsItIntoView) {
  Panes p;
  p.run("review.newComment", Json{{"cell", "Z900"}, {"text", "far away"}});
  p.app->task_pane = "comments";
  p.frames(2);
  p.clear();
  p.click("Z900");
  // Read from the app directly, because sent() drops the selection commands and would be empty
  // here.
  const auto& cmds = p.app->sent_commands;
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.front(), (std::pair<std::string, Json>{"selection.set", Json{{"cell", "Z900"}}}));
  // The command has to have taken effect too: the engine's active cell is turned back into text
  // and compared, so recording the command alone would not pass.
  EXPECT_EQ(core::cell_ref_to_a1(p.app->engine.active_book()->active_cell), "Z900");
}

// ---- Watch Window and Selection ----

TEST(WatchWindow, AddsTheActiveCellWithItsSheetAndRemovesARow) {
  Panes p;
  // The space in the name makes the sheet part of the reference need quotes, so the command must
  // carry 'My Data'!B5 and not just B5. The removal further down has to send the same text.
  p.run("sheet.rename", Json{{"name", "My Data"}});
  p.run("cell.set", Json{{"cell", "B5"}, {"input", "=1+1"}});
  p.run("selection.set", Json{{"cell", "B5"}});
  p.app->task_pane = "watch";
  p.frames(2);
  EXPECT_TRUE(p.shows("Cell") && p.shows("Value") && p.shows("Formula"));
  // The list is still empty, so no row has a remove button.
  EXPECT_FALSE(p.node("\xE2\x9C\x95"));
  p.clear();
  p.click("Add Watch (active cell)");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"formulas.watchWindow", Json{{"add", "'My Data'!B5"}}}}));
  p.frames(2);
  EXPECT_TRUE(p.shows("2"));
  // The value follows the cell; the list is asked again only when the workbook changed.
  p.clear();
  p.frames(6);
  EXPECT_EQ(p.reads(), 0u) << "idle frames ask nothing";
  p.run("cell.set", Json{{"cell", "B5"}, {"input", "=40+2"}});
  p.frames(3);
  // Three frames after a change ask the engine once: the first finds the workbook changed, the
  // other two reuse the answer. The check before it shows that with no change the count stays at
  // 0.
  EXPECT_EQ(p.reads(), 1u);
  EXPECT_TRUE(p.shows("42"));
  // Adding again leaves one row; ✕ sends exactly its cell text.
  p.enter("Add Watch (active cell)");
  p.frames(2);
  EXPECT_EQ(p.all("\xE2\x9C\x95").size(), 1u);
  p.clear();
  p.click("\xE2\x9C\x95");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"formulas.watchWindow", Json{{"remove", "'My Data'!B5"}}}}));
}

TEST(SelectionPane, ObjectsInReverseOrderWithTheirButtons) {
  Panes p;
  p.app->task_pane = "selection";
  p.frames(2);
  EXPECT_TRUE(p.shows("There are no shapes, pictures or charts on this sheet."));
  p.run("insert.shape", Json{{"kind", "rectangle"}, {"at", "B2"}});
  p.run("insert.shape", Json{{"kind", "ellipse"}, {"at", "D2"}});
  p.run("insert.shape", Json{{"kind", "triangle"}, {"at", "F2"}});
  p.frames(2);
  // The engine's own list gives the names and ids to expect, so the test does not depend on how
  // new shapes are named or numbered. The pane shows this list from its last entry to its first.
  const Json objects = *engine::run_command_for_ui(p.app->engine, "arrange.selectionPane", Json::object());
  ASSERT_EQ(objects.size(), 3u);
  std::vector<std::string> names;
  // Picks the name buttons by place and length: right of the grid, within its height, and not the
  // title's Close. The arrows and the cross are three bytes long in UTF-8, so the limit of more
  // than 4 leaves them out.
  for (const auto& n : p.nodes)
    if (n.kind == "button" && n.label.size() > 4 && n.label != "Close" && n.rect.min.x >= p.app->grid_rect->max.x &&
        n.rect.min.y >= p.app->grid_rect->min.y && n.rect.max.y <= p.app->grid_rect->max.y)
      names.push_back(n.label);
  ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], objects[2]["name"]);
  EXPECT_EQ(names[2], objects[0]["name"]);

  // A name selects the object and sends nothing.
  p.clear();
  p.click(objects[1]["name"].get<std::string>());
  EXPECT_TRUE(p.sent().empty());
  ASSERT_TRUE(p.app->selected_object);
  EXPECT_EQ(p.app->selected_object->id, objects[1]["id"].get<std::uint32_t>());
  EXPECT_TRUE(p.node(objects[1]["name"].get<std::string>())->selected);

  // The last object's row is drawn first: its buttons are the first of each kind.
  const Json top{{"kind", objects[2]["kind"]}, {"id", objects[2]["id"]}};
  struct Case {
    std::string label;
    std::string command;
  };
  for (const Case& c : std::vector<Case>{{"\xE2\x96\xB2", "arrange.bringForward"},
                                          {"\xE2\x96\xBC", "arrange.sendBackward"},
                                          {"\xE2\x9C\x95", "object.delete"}}) {
    for (bool keyboard : {false, true}) {
      p.clear();
      if (keyboard) p.enter(c.label);
      else p.click(c.label);
      // This one stops the test at a mismatch, because the cases share a window and a wrong
      // command would leave the objects in another order for the next case.
      ASSERT_EQ(p.sent(), (std::vector<Sent>{{c.command, top}})) << c.command << (keyboard ? " by Enter" : "");
      (void)engine::run_command_for_ui(p.app->engine, "edit.undo", Json::object());
      p.frames(2);
    }
  }
}

TEST(SelectionPane, TheListFollowsTheActiveSheet) {
  Panes p;
  p.run("insert.shape", Json{{"kind", "rectangle"}, {"at", "B2"}});
  p.app->task_pane = "selection";
  p.frames(2);
  EXPECT_EQ(p.all("\xE2\x96\xB2").size(), 1u);
  // The new sheet becomes the active one: it has no objects.
  p.run("home.insertSheet", Json::object());
  p.frames(2);
  EXPECT_TRUE(p.shows("There are no shapes, pictures or charts on this sheet."));
  // The sheet is named here, while other tests pass its index; the command takes both.
  p.run("sheet.activate", Json{{"sheet", "Sheet1"}});
  p.frames(2);
  EXPECT_FALSE(p.shows("There are no shapes, pictures or charts on this sheet."));
  EXPECT_EQ(p.all("\xE2\x96\xB2").size(), 1u);
}

TEST(SelectionPane, ARowWithoutAUsableIdHasItsButtonsDimmed) {
  Panes p;
  p.app->task_pane = "selection";
  p.frames(2);
  // The engine's answer stands in for one with bad ids: the pane's cache for this workbook record.
  PaneCache& cache = pane_cache(p.h->ctx(), platform::Id::fixed("selection_pane").with("cache"));
  // The key is the one the pane works out for the present state, so the pane takes the planted
  // answer as current. With any other key it would ask the engine and replace it. Nothing may
  // change the workbook after this line.
  cache.key = pane_cache_key(*p.app, false);
  cache.ok = true;
  // Three ids that do not fit an unsigned 32-bit number: a negative one, a text, and 4294967296,
  // which is one more than the largest value 4294967295. Cut to 32 bits, the last would become 0
  // and could pass for a real id.
  cache.result = Json::parse(R"([{"kind":"shape","id":-1,"name":"Minus"},{"kind":"shape","id":"x","name":"Text"},
                                {"kind":"shape","id":4294967296,"name":"Wide"}])");
  p.frames(2);
  p.clear();
  // After each name all three rows' buttons are clicked, so a name that wrongly became selected
  // would have a chance to make some button act.
  for (std::string_view label : {"Minus", "Text", "Wide"}) {
    p.click(label);
    for (std::size_t i = 0; i < 3; ++i) {
      p.click("\xE2\x96\xB2", i);
      p.click("\xE2\x96\xBC", i);
      p.click("\xE2\x9C\x95", i);
    }
  }
  EXPECT_TRUE(p.sent().empty());
  EXPECT_FALSE(p.app->selected_object) << "no object 0 is selected";
}

// ---- Format Chart Area ----

struct ChartPane : Panes {
  std::uint32_t chart = 0;
  // Builds a table of two rows by two columns of values with headers, which gives two series, and
  // a chart over it. The chart is then selected and the pane opened, since without a selected
  // chart the pane shows only a message.
  ChartPane() {
    for (const auto& [cell, v] : std::vector<std::pair<std::string, std::string>>{
             {"A1", ""}, {"B1", "Q1"}, {"C1", "Q2"}, {"A2", "North"}, {"B2", "3"}, {"C2", "4"}, {"A3", "South"}, {"B3", "5"}, {"C3", "6"}})
      run("cell.set", Json{{"cell", cell}, {"input", v}});
    // Called on the engine without run(), because the answer is needed: it holds the new chart's
    // id, which the tests expect in the commands.
    const auto r = engine::run_command_for_ui(app->engine, "insert.chart", Json{{"range", "A1:C3"}});
    chart = (*r)["chart"].get<std::uint32_t>();
    app->selected_object = UiApp::SelectedObject{"chart", chart};
    app->task_pane = "formatChart";
    frames(2);
  }
  // Clicks a section's heading. The extra frame makes sure the controls inside it are in the node
  // list, as a closed section's are not.
  void open(std::string_view section) {
    click(section);
    frames(1);
  }
};

// The cases keep the parts of a command that are fixed. Two of them show choices hidden behind a
// label: "Stacked" is the column type with a subtype, and "Line" sends the subtype "markers".
TEST(FormatChartPane, EveryButtonSendsItsChartCommand) {
  struct Case {
    std::string section, control;
    Json params;  // besides "chart"
    std::string command = "chart.set";
  };
  const std::vector<Case> cases = {
      {"Chart Type", "Column", {{"type", "column"}, {"subtype", ""}}},
      {"Chart Type", "Stacked", {{"type", "column"}, {"subtype", "stacked"}}},
      {"Chart Type", "Bar", {{"type", "bar"}, {"subtype", ""}}},
      {"Chart Type", "Line", {{"type", "line"}, {"subtype", "markers"}}},
      {"Chart Type", "Radar", {{"type", "radar"}, {"subtype", ""}}},
      {"Legend", "None", {{"legend", "none"}}},
      {"Legend", "Right", {{"legend", "right"}}},
      {"Elements", "Data Labels", {{"dataLabels", true}}},
      {"Elements", "Gridlines", {{"gridlines", false}}},
      {"Colors & Layout", "monochrome", {{"palette", "monochrome"}}, "chart.changeColors"},
      {"Colors & Layout", "accent6", {{"palette", "accent6"}}, "chart.changeColors"},
      {"Colors & Layout", "Layout 3", {{"layout", 3}}, "chart.quickLayout"},
      {"Colors & Layout", "Layout 6", {{"layout", 6}}, "chart.quickLayout"},
  };
  for (const Case& c : cases) {
    for (bool keyboard : {false, true}) {
      ChartPane p;
      p.open(c.section);
      // Emptied after the section was opened, so the comparison covers the control alone.
      p.clear();
      if (keyboard) {
        p.enter(c.control);
      } else {
        p.click(c.control);
      }
      // The chart's id is known only once the window exists, so it is added to the case's
      // parameters here.
      Json want = c.params;
      want["chart"] = p.chart;
      EXPECT_EQ(p.sent(), (std::vector<Sent>{{c.command, want}})) << c.control << (keyboard ? " by key" : "");
    }
  }
}

TEST(FormatChartPane, AutomaticInASeriesFillMenuSendsANullColour) {
  ChartPane p;
  p.open("Series");
  EXPECT_EQ(p.all("Fill\xE2\x80\xA6").size(), 2u) << "a row per series";
  // The button ends inside the pane's body, left of its scroll bar (under the title's close button).
  const std::optional<platform::AccessNode> close = p.node("Close");
  ASSERT_TRUE(close);
  for (const platform::AccessNode& fill : p.all("Fill\xE2\x80\xA6")) EXPECT_LE(fill.rect.max.x, close->rect.max.x - 8);
  // The index 1 is the second row, and the command names that series as 1 too: series are counted
  // from 0 in the command.
  p.click("Fill\xE2\x80\xA6", 1);
  p.clear();
  p.click("Automatic");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"chart.formatSelection", Json{{"chart", p.chart}, {"series", 1}, {"color", nullptr}}}}));
  // The menu's rows are controls of their own while it is open, so their absence shows that it
  // closed.
  EXPECT_FALSE(p.node("Automatic")) << "the menu closes";
}

// Past the 255 series the chart's data resolves, a row keeps its place with the grey swatch and the
// name by its position; the rows before keep their resolved names and colours.
TEST(FormatChartPane, ASeriesTheDataDoesNotResolveShowsGreyWithItsPositionalName) {
  ChartPane p;
  // 258 columns read by columns: the first gives the categories, the other 257 a series each.
  p.run("chart.selectData", Json{{"chart", p.chart}, {"range", "A1:IX3"}, {"byRows", false}});
  p.frames(2);
  p.open("Series");
  // Column IX is number 9 * 26 + 24 = 258. Less the column of categories that leaves 257 series,
  // two more than the 255 that resolve, and the pane must still show a row for each.
  ASSERT_EQ(p.all("Fill\xE2\x80\xA6").size(), 257u) << "a row per series";
  const platform::Color grey = platform::Color::rgb(0xA0, 0xA0, 0xA0);
  // The positional names count from 1, so the two rows past the limit are "Series 256" and "Series
  // 257", with a space that the names from the data do not have.
  for (std::string_view missing : {"Series 256", "Series 257"}) {
    EXPECT_TRUE(p.node(missing)) << missing;
    EXPECT_EQ(p.swatch_of(missing), std::optional(grey)) << missing;
  }
  // The second series resolves: its header's name, a colour of its own.
  ASSERT_TRUE(p.node("Q2"));
  ASSERT_TRUE(p.swatch_of("Q2"));
  EXPECT_NE(*p.swatch_of("Q2"), grey);
  // The last series resolved is named by the data ("Series" and its number, no space) in its colour.
  ASSERT_TRUE(p.swatch_of("Series255"));
  EXPECT_NE(*p.swatch_of("Series255"), grey);
}

TEST(FormatChartPane, SectionsStartCollapsedAndTheLegendShowsTheChartsPosition) {
  ChartPane p;
  for (std::string_view s : {"Chart Title", "Chart Type", "Legend", "Elements", "Series", "Colors & Layout", "Size"})
    EXPECT_TRUE(p.node(s)) << s;
  // A collapsed section's controls are not drawn at all, so they cannot be found, clicked or
  // reached by Tab.
  EXPECT_FALSE(p.node("Column"));
  EXPECT_FALSE(p.node("Layout 1"));
  // The position is set through the engine and the section opened afterwards, so the marked button
  // has to come from the chart and not from a click in the pane.
  p.run("chart.set", Json{{"chart", p.chart}, {"legend", "right"}});
  p.open("Legend");
  ASSERT_TRUE(p.node("Right"));
  EXPECT_TRUE(p.node("Right")->selected);
  EXPECT_FALSE(p.node("Bottom")->selected);
}

TEST(FormatChartPane, TitleFieldsCommitOnEnterAndEscapeSendsNothing) {
  ChartPane p;
  p.run("chart.set", Json{{"chart", p.chart}, {"title", "Sales"}, {"xTitle", "Quarter"}});
  p.open("Chart Title");
  // The axis titles are in this section, so both are opened before the list is cleared.
  p.open("Elements");
  p.clear();
  // Escape: nothing, and the field shows the chart's title again.
  p.click("Sales");
  // Ctrl+A selects the old text, so what is typed replaces it. Without it the field would hold
  // both texts.
  p.key(Key::A, platform::Modifiers{.ctrl = true});
  p.type("Other");
  p.key(Key::Escape);
  p.frames(2);
  EXPECT_TRUE(p.sent().empty());
  // The field is found by its content, so this also shows that Escape brought the old title back.
  // The next click needs that too.
  EXPECT_TRUE(p.node("Sales"));
  // Cleared and Enter: the title is the empty text, an axis title null.
  p.click("Sales");
  p.key(Key::A, platform::Modifiers{.ctrl = true});
  p.key(Key::Backspace);
  p.key(Key::Enter);
  p.frames(2);
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"chart.set", Json{{"chart", p.chart}, {"title", ""}}}}));
  p.clear();
  p.click("Quarter");
  p.key(Key::A, platform::Modifiers{.ctrl = true});
  p.key(Key::Backspace);
  p.key(Key::Enter);
  p.frames(2);
  // An emptied axis title is sent as null, whereas the chart's own title was sent as an empty text
  // above. The two are different values in the command, so do not merge their handling.
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"chart.set", Json{{"chart", p.chart}, {"xTitle", nullptr}}}}));
}

TEST(FormatChartPane, ASizeDragSendsOneCommandWithBothSides) {
  ChartPane p;
  const auto& anchor = p.app->engine.active_book()->model->sheets[0]->charts.begin()->anchor;
  // Both sides are copied before the drag, because the chart they are read from is about to
  // change.
  const float height = anchor.height;
  const double width = anchor.width;
  p.open("Size");
  p.clear();
  std::optional<platform::AccessNode> field;
  // The first number field in the list is the width's, as the check on the command's "width" below
  // confirms.
  for (const auto& n : p.nodes)
    if (n.kind == "number" && !field) field = n;
  ASSERT_TRUE(field);
  const Vec2 at = field->rect.center();
  p.frame({InputEvent::moved(at)});
  p.frame({InputEvent::button_event(at, PointerButton::Primary, true)});
  // The first 5 px only pass the drag threshold. The steps after it run from 5 to 55, so the
  // pointer travels 55 px while the width grows by 50, which is the figure checked below.
  p.frame({InputEvent::moved(at + Vec2{4, 0}), InputEvent::moved(at + Vec2{5, 0})});
  for (int i = 2; i <= 11; ++i) p.frame({InputEvent::moved(at + Vec2{float(i - 1) * 5, 0}), InputEvent::moved(at + Vec2{float(i) * 5, 0})});
  EXPECT_TRUE(p.sent().empty()) << "nothing while dragging";
  p.frame({InputEvent::button_event(at + Vec2{55, 0}, PointerButton::Primary, false)});
  p.frames(3);
  const std::vector<Sent> sent = p.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, "chart.set");
  EXPECT_NEAR(sent[0].params["width"].get<double>(), width + 50, 1);
  // The height was not dragged, yet it is sent along unchanged. It is compared exactly, since
  // turning a float into a double loses nothing.
  EXPECT_EQ(sent[0].params["height"].get<double>(), double(height));
  // Leaving the field afterwards commits the size the chart now has: nothing more is sent.
  p.click_at({20, 400});
  p.frames(2);
  // The field loses the focus here, which also commits. It must notice that the value equals the
  // chart's present width, or every drag would end in a second command and a second undo step.
  EXPECT_EQ(p.sent().size(), 1u);
}

TEST(FormatChartPane, WithoutAChartOnlyAMessageShows) {
  ChartPane p;
  p.app->selected_object.reset();
  p.frames(2);
  EXPECT_TRUE(p.shows("Select a chart to format it."));
  EXPECT_FALSE(p.node("Chart Title"));
  p.run("insert.shape", Json{{"kind", "rectangle"}, {"at", "H2"}});
  const Json objects = *engine::run_command_for_ui(p.app->engine, "arrange.selectionPane", Json::object());
  // Selects the shape just inserted instead of the chart. A selected object that is not a chart
  // gives a different message from having nothing selected.
  for (const Json& o : objects)
    if (o["kind"] != "chart") p.app->selected_object = UiApp::SelectedObject{o["kind"], o["id"].get<std::uint32_t>()};
  p.frames(2);
  EXPECT_TRUE(p.shows("The chart no longer exists."));
  EXPECT_FALSE(p.node("Chart Title"));
}

// ---- PivotTable Fields ----

struct PivotPane : Panes {
  // Fills A1:D5 with two columns of text and two of numbers, so that a tick can be tested for both
  // kinds of field. The pivot table is called "P", the name the expected commands carry.
  PivotPane() {
    const char* rows[][4] = {{"Region", "Product", "Sales", "Units"}, {"North", "Pen", "10", "1"},
                             {"South", "Ink", "20", "2"},            {"North", "Ink", "30", "3"},
                             {"East", "Pen", "40", "4"}};
    // Row and column become a cell's name: r = 1 and c = 2 give "C2", which gets the value "10".
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 4; ++c)
        run("cell.set", Json{{"cell", std::string(1, char('A' + c)) + std::to_string(r + 1)}, {"input", rows[r][c]}});
    run("insert.pivotTable", Json{{"source", "A1:D5"}, {"destination", "Sheet1!H3"}, {"name", "P"}});
    run("sheet.activate", Json{{"sheet", 0}});
    // The pane shows while the active cell is on the pivot table, so its top left cell is
    // selected. Tests move to A1 to make the pane go away.
    run("selection.set", Json{{"cell", "H3"}});
    frames(3);
  }
};

TEST(PivotFieldsPane, ShowsOnThePivotAndTicksSendTheirArea) {
  PivotPane p;
  ASSERT_TRUE(p.shows("PivotTable Fields"));
  for (std::string_view f : {"Region", "Product", "Sales", "Units"}) EXPECT_TRUE(p.node(f)) << f;
  p.clear();
  p.click("Sales");
  // A tick chooses the area by the field's content: the numbers of Sales go to the values, while
  // the texts of Region and Product go to the rows.
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.addField", Json{{"pivot", "P"}, {"field", "Sales"}, {"area", "values"}}}}));
  p.clear();
  p.enter("Region");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.addField", Json{{"pivot", "P"}, {"field", "Region"}, {"area", "rows"}}}}));
  p.clear();
  p.tab_to("Product");
  p.key(Key::Space);
  p.frames(2);
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.addField", Json{{"pivot", "P"}, {"field", "Product"}, {"area", "rows"}}}}));
  // A field placed in an area appears there under its name with a small arrow, and that is what
  // tells this entry from the plain "Region" in the field list.
  EXPECT_TRUE(p.node("Region \xE2\x96\xBE"));
  p.clear();
  p.click("Sales");
  // Unticking names the field without an area. The Remove Field row of an entry's menu, tested
  // further down, does name one.
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.removeField", Json{{"pivot", "P"}, {"field", "Sales"}}}}));
  // Off the pivot: no pane; idle frames ask nothing.
  p.run("selection.set", Json{{"cell", "A1"}});
  p.frames(2);
  EXPECT_FALSE(p.shows("PivotTable Fields"));
  p.clear();
  p.frames(5);
  EXPECT_EQ(p.reads(), 0u);
}

// A field dragged from the list onto an area's box joins that area: Region to Columns is added
// there (not to Rows, where a tick puts it), and dragged on to Filters it moves; a drag that ends
// off the boxes, or a click's wobble, sends nothing a tick would not.
TEST(PivotFieldsPane, AFieldDraggedToAnAreaGoesThere) {
  PivotPane p;
  // Drags from the centre of a field in the list to a point inside an area's box: 20 px right of
  // the area label's left edge and 20 px below its bottom. Several moves in between make it a drag
  // and not a click.
  const auto drag = [&](std::string_view field, std::string_view area) {
    const std::optional<platform::AccessNode> from = p.node(field), label = p.node(area);
    ASSERT_TRUE(from && label) << field << " " << area;
    const Vec2 a = from->rect.center(), b{label->rect.min.x + 20, label->rect.max.y + 20};
    p.frame({InputEvent::moved(a)});
    p.frame({InputEvent::button_event(a, PointerButton::Primary, true)});
    for (int i = 1; i <= 4; ++i) p.frame({InputEvent::moved({a.x + (b.x - a.x) * float(i) / 4, a.y + (b.y - a.y) * float(i) / 4})});
    p.frame({InputEvent::button_event(b, PointerButton::Primary, false)});
    p.frames(2);
  };
  p.clear();
  drag("Region", "Columns");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.addField", Json{{"pivot", "P"}, {"field", "Region"}, {"area", "columns"}}}}));
  ASSERT_TRUE(p.node("Region \xE2\x96\xBE"));
  p.clear();
  // The same field is dragged from the list again, but now it already stands in Columns. The pane
  // has to send a move that names both areas instead of a second add.
  drag("Region", "Filters");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.moveField",
                                          Json{{"pivot", "P"}, {"field", "Region"}, {"from", "columns"}, {"to", "filters"}}}}));
  p.clear();
  drag("Product", "PivotTable Fields");  // let go over no area
  EXPECT_TRUE(p.sent().empty());
}

// The focused field's ring is drawn whole: its clip leaves room for the stroke on every side, the
// first field's at the list's top and left edge included.
TEST(PivotFieldsPane, TheFocusedFieldsRingIsNotClipped) {
  PivotPane p;
  for (std::string_view f : {"Region", "Units"}) {
    ASSERT_TRUE(p.tab_to(f)) << f;
    // The focus changed during the last key press, so another frame is drawn to get the ring for
    // it.
    p.frame();
    const std::optional<platform::AccessNode> box = p.node(f);
    ASSERT_TRUE(box);
    // Points into the list that frame() refills, so no frame may be drawn while it is in use.
    const platform::Shape* ring = nullptr;
    for (const platform::Shape& s : p.outside_strokes)
      if (s.rect.contains(box->rect.center()) && s.rect.width() <= box->rect.width() + 4) ring = &s;
    ASSERT_TRUE(ring) << f << " shows no focus ring";
    // The stroke lies outside its rectangle, so the painted ring is the rectangle grown by the
    // stroke's width on all sides. The clip has to contain that larger rectangle.
    const platform::Rect outer = ring->rect.expand(ring->stroke.width);
    EXPECT_LE(ring->clip.min.x, outer.min.x) << f;
    EXPECT_LE(ring->clip.min.y, outer.min.y) << f;
    EXPECT_GE(ring->clip.max.x, outer.max.x) << f;
    EXPECT_GE(ring->clip.max.y, outer.max.y) << f;
  }
}

TEST(PivotFieldsPane, TheFieldMenusOfferWhatTheirAreaAllows) {
  PivotPane p;
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Region"}, {"area", "rows"}});
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Sales"}, {"area", "values"}});
  // A second value field is needed for the last part of this test, as the marker for the values
  // appears only with two or more.
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Units"}, {"area", "values"}});
  p.frames(3);
  // The rows field.
  p.click("Region \xE2\x96\xBE");
  for (std::string_view row : {"Move to Column Labels", "Move to Report Filter", "Move to Values", "Sort A to Z", "Sort Z to A",
                               "Group by Years", "Group by Quarters", "Group by Months", "Ungroup", "Remove Field"})
    EXPECT_TRUE(p.node(row)) << row;
  // A menu does not offer the area its field is already in, and the summaries belong to value
  // fields alone.
  EXPECT_FALSE(p.node("Move to Row Labels"));
  EXPECT_FALSE(p.node("Summarize by Sum"));
  p.clear();
  p.click("Ungroup");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.group", Json{{"pivot", "P"}, {"field", "Region"}, {"by", "none"}}}}));
  p.frames(2);
  EXPECT_FALSE(p.node("Ungroup")) << "the menu closes after its row";

  // A value field.
  const std::string sum_entry = p.node("Sum of Sales \xE2\x96\xBE") ? "Sum of Sales" : "Sales";
  // The entry may be labelled with or without "Sum of", so the test takes whichever is on screen.
  // The commands below must name the field by that same text.
  p.click(sum_entry + " \xE2\x96\xBE");
  for (std::string_view row : {"Move to Row Labels", "Move to Column Labels", "Move to Report Filter", "Summarize by Sum",
                               "Summarize by Count", "Summarize by Average", "Summarize by Max", "Summarize by Min",
                               "Show as No Calculation", "Show as % of Grand Total", "Show as Running Total", "Show as Rank",
                               "Remove Field"})
    EXPECT_TRUE(p.node(row)) << row;
  EXPECT_FALSE(p.node("Sort A to Z"));
  EXPECT_FALSE(p.node("Move to Values"));
  p.clear();
  p.enter("Show as % of Grand Total");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.valueSettings",
                                          Json{{"pivot", "P"}, {"field", sum_entry}, {"showAs", "percentOfGrandTotal"}}}}));
  // The settings command changed the pivot table, so the entry is drawn again before its menu is
  // opened a second time.
  p.frames(2);
  p.click(sum_entry + " \xE2\x96\xBE");
  p.clear();
  p.click("Remove Field");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.removeField", Json{{"pivot", "P"}, {"field", sum_entry}, {"area", "values"}}}}));
  (void)engine::run_command_for_ui(p.app->engine, "edit.undo", Json::object());
  p.frames(3);

  // Two value fields: the marker in Columns, whose menu holds one row.
  ASSERT_TRUE(p.node("\xCE\xA3 Values \xE2\x96\xBE"));
  p.click("\xCE\xA3 Values \xE2\x96\xBE");
  EXPECT_TRUE(p.node("Move to Row Labels"));
  // The marker stands for the value fields as a group. It can change between columns and rows but
  // cannot be removed, filtered or sorted.
  for (std::string_view row : {"Move to Column Labels", "Move to Report Filter", "Move to Values", "Remove Field", "Sort A to Z"})
    EXPECT_FALSE(p.node(row)) << row;
  p.clear();
  p.click("Move to Row Labels");
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.moveField",
                                          Json{{"pivot", "P"}, {"field", "\xCE\xA3 Values"}, {"from", "columns"}, {"to", "rows"}}}}));
}

TEST(PivotFieldsPane, TakesTheOuterEdgeWithATaskPaneToItsLeft) {
  PivotPane p;
  ASSERT_TRUE(p.app->grid_rect);
  EXPECT_NEAR(1440 - p.app->grid_rect->max.x, 280, 1) << "the pane alone";
  p.app->task_pane = "watch";
  p.frames(3);
  // The two panes stand side by side, 280 for the fields and 300 for the Watch Window, so the grid
  // gives up 580 px.
  EXPECT_NEAR(1440 - p.app->grid_rect->max.x, 280 + 300, 1);
  const auto title = p.node("Watch Window");
  const auto pivot_title = p.node("PivotTable Fields");
  ASSERT_TRUE(title && pivot_title);
  EXPECT_LT(title->rect.max.x, pivot_title->rect.min.x) << "the task pane sits to the left";
  // Off the pivot table the task pane moves to the edge.
  p.run("selection.set", Json{{"cell", "A1"}});
  p.frames(2);
  EXPECT_NEAR(1440 - p.app->grid_rect->max.x, 300, 1);
  EXPECT_FALSE(p.node("PivotTable Fields"));
}

TEST(PivotFieldsPane, AnotherLanguageTranslatesTheLabelsAndKeepsTheKeys) {
  PivotPane p;
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Region"}, {"area", "rows"}});
  p.app->ui_state.language = Language::Spanish;
  p.frames(3);
  EXPECT_TRUE(p.shows(std::string(tr(Language::Spanish, "PivotTable Fields"))));
  // Guards the test itself: if the translation were the same as the English text, the check that
  // the English row is missing could not hold.
  EXPECT_NE(tr(Language::Spanish, "Move to Column Labels"), "Move to Column Labels");
  p.click("Region \xE2\x96\xBE");
  EXPECT_FALSE(p.node("Move to Column Labels"));
  p.clear();
  p.click(std::string(tr(Language::Spanish, "Move to Column Labels")));
  // Only the labels are translated. The command keeps the field's own name and the engine's words
  // for the areas.
  EXPECT_EQ(p.sent(), (std::vector<Sent>{{"pivot.moveField",
                                          Json{{"pivot", "P"}, {"field", "Region"}, {"from", "rows"}, {"to", "columns"}}}}));
}

TEST(PivotFieldsPane, TheValuesMarkerStandsAtItsPositionOrLast) {
  PivotPane p;
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Region"}, {"area", "rows"}});
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Product"}, {"area", "rows"}});
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Sales"}, {"area", "values"}});
  p.frames(2);
  EXPECT_FALSE(p.node("\xCE\xA3 Values \xE2\x96\xBE")) << "one value field: no marker";
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Units"}, {"area", "values"}});
  // The marker on the rows at position 0: first in the Rows box, above Region.
  p.run("pivot.moveField", Json{{"pivot", "P"}, {"field", "\xCE\xA3 Values"}, {"from", "columns"}, {"to", "rows"}, {"position", 0}});
  p.frames(2);
  const auto fields = *engine::run_command_for_ui(p.app->engine, "pivot.fields", Json{{"pivot", "P"}});
  const auto marker = p.node("\xCE\xA3 Values \xE2\x96\xBE");
  const auto region = p.node("Region \xE2\x96\xBE");
  ASSERT_TRUE(marker && region);
  ASSERT_EQ(fields["valuesOnRows"], true);
  // The engine's answer confirms the position first, so a failure after this point lies in how the
  // pane draws it.
  ASSERT_EQ(fields["valuesPosition"], 0);
  EXPECT_LT(marker->rect.min.y, region->rect.min.y);
  EXPECT_NEAR(marker->rect.min.x, region->rect.min.x, 1) << "in the same box";
  // Beyond the end: last.
  p.run("pivot.moveField", Json{{"pivot", "P"}, {"field", "\xCE\xA3 Values"}, {"from", "rows"}, {"to", "rows"}, {"position", 9}});
  p.frames(2);
  const auto product = p.node("Product \xE2\x96\xBE");
  const auto last = p.node("\xCE\xA3 Values \xE2\x96\xBE");
  ASSERT_TRUE(product && last);
  // Position 9 is far past the two fields in Rows. The marker is then drawn after the last of them
  // instead of being dropped.
  EXPECT_GT(last->rect.min.y, product->rect.min.y);
  EXPECT_NEAR(last->rect.min.x, product->rect.min.x, 1) << "in the same box";
}

TEST(PivotFieldsPane, AFailingTickShowsTheMessageBoxAndTheBoxFollowsTheEngine) {
  PivotPane p;
  // The sheet is protected: the engine refuses the change.
  p.run("review.protectSheet", Json::object());
  p.frames(2);
  p.clear();
  p.click("Region");
  ASSERT_TRUE(p.app->message_box);
  EXPECT_EQ(p.app->message_box->title, "PivotTable");
  // The message is dismissed before the next frames, which leaves the pane's own state as the
  // thing to check.
  p.app->message_box.reset();
  p.frames(2);
  // The box shows what the engine says, not what was clicked: the refused change leaves the field
  // unticked.
  EXPECT_FALSE(p.node("Region")->selected) << "unticked again";
}

TEST(PivotFieldsPane, TheButtonsRowAndTheReportLayouts) {
  struct Case {
    std::string control, row;
    Sent sends;
  };
  const std::vector<Case> cases = {
      {"Refresh", "", {"pivot.refresh", Json{{"pivot", "P"}}}},
      {"Calculated Field\xE2\x80\xA6", "", {"pivot.calculatedField", Json{{"pivot", "P"}}}},
      {"Report Layout", "Compact", {"pivot.layout", Json{{"pivot", "P"}, {"layout", "compact"}}}},
      {"Report Layout", "Outline", {"pivot.layout", Json{{"pivot", "P"}, {"layout", "outline"}}}},
      {"Report Layout", "Tabular", {"pivot.layout", Json{{"pivot", "P"}, {"layout", "tabular"}}}},
  };
  for (const Case& c : cases) {
    for (bool keyboard : {false, true}) {
      PivotPane p;
      p.clear();
      if (keyboard) p.enter(c.control);
      else p.click(c.control);
      if (!c.row.empty()) {
        if (keyboard) p.enter(c.row);
        else p.click(c.row);
      }
      // Only the first command is compared. The list is checked for being empty beforehand, since
      // taking the front of an empty vector is undefined.
      const std::vector<Sent> sent = p.sent();
      ASSERT_FALSE(sent.empty()) << c.control << " " << c.row;
      EXPECT_EQ(sent.front(), c.sends) << c.control << " " << c.row << (keyboard ? " by Enter" : "");
    }
  }
}

// ---- The keyboard reaches every control ----

TEST(PaneKeys, TheTabWalkReachesEveryPaneControl) {
  struct Setup {
    std::string kind;
    std::vector<std::string> sections;  // Format Chart's sections opened first
  };
  // One window serves all four kinds. The chart stays selected, which the last of them needs in
  // order to show its sections.
  ChartPane p;
  p.run("review.newComment", Json{{"cell", "E1"}, {"text", "note"}});
  for (const Setup& s : std::vector<Setup>{{"comments", {}}, {"watch", {}}, {"selection", {}},
                                           {"formatChart", {"Chart Title", "Chart Type", "Legend", "Elements", "Series",
                                                            "Colors & Layout", "Size"}}}) {
    p.app->task_pane = s.kind;
    p.frames(3);
    for (const std::string& section : s.sections) p.open(section);
    p.frames(2);
    std::set<std::uint64_t> focusable;
    // Collects what Tab should reach: everything but plain labels that lies right of the grid and
    // wholly within its height. A control scrolled out or cut at the bottom is not demanded.
    for (const auto& n : p.nodes)
      if (n.kind != "label" && n.rect.min.x >= p.app->grid_rect->max.x && n.rect.min.y >= p.app->grid_rect->min.y &&
          n.rect.max.y <= p.app->grid_rect->max.y)
        focusable.insert(n.id.value());
    std::set<std::uint64_t> reached;
    // The walk ends as soon as all are found, or after 300 Tabs. It does not care about the order
    // or about stops outside the pane, whose ids are ignored.
    for (int i = 0; i < 300 && reached.size() < focusable.size(); ++i) {
      if (const auto f = p.h->ctx().focused(); f && focusable.count(f->value())) reached.insert(f->value());
      p.key(Key::Tab);
    }
    for (const auto& n : p.nodes)
      if (focusable.count(n.id.value())) EXPECT_TRUE(reached.count(n.id.value())) << s.kind << ": " << n.label << " unreachable";
  }
}

TEST(PaneKeys, TheTabWalkReachesEveryPivotPaneControl) {
  PivotPane p;
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Region"}, {"area", "rows"}});
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Sales"}, {"area", "values"}});
  p.run("pivot.addField", Json{{"pivot", "P"}, {"field", "Units"}, {"area", "values"}});
  p.frames(3);
  std::set<std::uint64_t> focusable;
  for (const auto& n : p.nodes)
    if (n.kind != "label" && n.rect.min.x >= p.app->grid_rect->max.x && n.rect.min.y >= p.app->grid_rect->min.y &&
        n.rect.max.y <= p.app->grid_rect->max.y)
      focusable.insert(n.id.value());
  // 4 + 3 + 1 + 3 = 11. The number is fixed so that a control missing from the pane fails here and
  // does not simply shorten the list to be reached.
  EXPECT_EQ(focusable.size(), 11u) << "4 fields, 3 entries and the marker, Refresh, Calculated Field, Report Layout";
  std::set<std::uint64_t> reached;
  for (int i = 0; i < 300 && reached.size() < focusable.size(); ++i) {
    if (const auto f = p.h->ctx().focused(); f && focusable.count(f->value())) reached.insert(f->value());
    p.key(Key::Tab);
  }
  for (const auto& n : p.nodes)
    if (focusable.count(n.id.value())) EXPECT_TRUE(reached.count(n.id.value())) << n.label << " unreachable";
}

// Every control of every pane, clicked on a fresh window: what it sends is a catalogue command or a
// window command, and without a command the workbook stays the record it was.
TEST(PaneKeys, EveryControlSendsACatalogueCommandOrChangesOnlyTheWindow) {
  // A setup holds a function and not a window, because a new window is built for each control that
  // is clicked.
  struct Setup {
    std::string name;
    std::function<std::unique_ptr<Panes>()> make;
  };
  const std::vector<Setup> setups = {
      {"comments",
       [] {
         auto p = std::make_unique<Panes>();
         p->run("review.newComment", Json{{"cell", "B2"}, {"text", "one"}});
         p->run("review.newComment", Json{{"cell", "C3"}, {"text", "two"}});
         p->run("review.resolveComment", Json{{"cell", "C3"}, {"resolved", true}});
         p->app->task_pane = "comments";
         p->frames(2);
         return p;
       }},
      {"watch",
       [] {
         auto p = std::make_unique<Panes>();
         p->run("formulas.watchWindow", Json{{"add", "Sheet1!A1"}});
         p->app->task_pane = "watch";
         p->frames(2);
         return p;
       }},
      {"selection",
       [] {
         auto p = std::make_unique<Panes>();
         p->run("insert.shape", Json{{"kind", "rectangle"}, {"at", "B2"}});
         p->run("insert.shape", Json{{"kind", "ellipse"}, {"at", "D2"}});
         p->app->task_pane = "selection";
         p->frames(2);
         return p;
       }},
      {"formatChart",
       [] {
         auto p = std::make_unique<ChartPane>();
         // The sections are opened by writing their stored state directly. Clicking seven headings
         // for each fresh window would be slower and would move the later ones out of place.
         for (std::string_view s : {"Chart Title", "Chart Type", "Legend", "Elements", "Series", "Colors & Layout", "Size"})
           p->h->ctx().memory().set(platform::Id::fixed("format_chart").with("section").with(s).with("open"), true);
         p->frames(2);
         return std::unique_ptr<Panes>(std::move(p));
       }},
      {"pivot",
       [] {
         auto p = std::make_unique<PivotPane>();
         p->run("pivot.addField", Json{{"pivot", "P"}, {"field", "Region"}, {"area", "rows"}});
         p->run("pivot.addField", Json{{"pivot", "P"}, {"field", "Sales"}, {"area", "values"}});
         p->frames(2);
         return std::unique_ptr<Panes>(std::move(p));
       }},
  };
  for (const Setup& s : setups) {
    // One window is built only to count the controls. Then each control gets its own, so a click
    // cannot disturb the pane for the next one.
    std::size_t count = 0;
    {
      const auto p = s.make();
      for (const auto& n : p->nodes)
        count += n.kind != "label" && n.rect.min.x >= p->app->grid_rect->max.x && n.rect.min.y >= p->app->grid_rect->min.y;
    }
    ASSERT_GT(count, 0u) << s.name;
    for (std::size_t i = 0; i < count; ++i) {
      const auto p = s.make();
      std::vector<platform::AccessNode> controls;
      for (const auto& n : p->nodes)
        if (n.kind != "label" && n.rect.min.x >= p->app->grid_rect->max.x && n.rect.min.y >= p->app->grid_rect->min.y)
          controls.push_back(n);
      // A fresh window has to show the same controls as the counted one, otherwise the index would
      // point at something else or past the end.
      ASSERT_EQ(controls.size(), count) << s.name;
      const platform::AccessNode control = controls[i];
      // Taken before the click, to be compared with the book's record afterwards when the click
      // sent no command.
      const auto before = p->app->engine.active_book()->model;
      p->clear();
      p->click_at(control.rect.center());
      bool any = false;
      for (const auto& [id, params] : p->app->sent_commands) {
        // Reads do not count as a command here, so a control that caused nothing but a read must
        // leave the workbook untouched too.
        any = any || !pane_read(id, params);
        // Each id must be known to the engine's catalogue or to the window's own commands. This
        // catches a misspelt id, which would otherwise show up only when a user pressed the
        // control.
        EXPECT_TRUE(engine::find_command(id) || find_ui_command(id)) << s.name << ": " << control.label << " sends " << id;
      }
      if (!any) EXPECT_EQ(p->app->engine.active_book()->model, before) << s.name << ": " << control.label << " wrote the workbook";
    }
  }
}

}  // namespace quorvel::ui::panes::panes_test
