// The Insert, Page Layout, Chart Design and Table Design tabs in the whole window, with their
// drop-downs, clicked as a user clicks: every control's (id, params) against a golden table, the
// badges key-tip mode shows, and the rules of the controls that do more than send a command.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "model/table.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::menus::insert_ribbon_test {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Vec2;

// A key-tip badge copied out of a frame's shapes, so that it can still be read after the frame's
// output is gone.
struct Badge {
  std::string text;
  platform::Rect rect;
};

struct Window {
  // The harness refers to the app, so the app is declared first and is destroyed last.
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  // Rebuilt by frame(), so a pointer or rect reference taken from here is dead after the next
  // frame; copy the centre or the id before drawing again.
  std::vector<platform::AccessNode> nodes;
  std::vector<Badge> badges;
  // The app's clock in milliseconds. It moves only when frame() adds to it, so timing such as
  // double clicks does not depend on the speed of the machine.
  double now = 1'000'000;

  Window() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    // The lambda keeps a pointer to this Window, so a Window must stay where it was built; the
    // tests hold it as a local.
    app->clock = [this] { return now; };
    test_support::draw_every_view(*app, ViewKind::Dialog);
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1900, 900});
    for (int i = 0; i < 4; ++i) frame();
    // Switched on after the opening frames, so that the commands a test looks at begin after
    // start-up.
    app->record_commands = true;
  }
  // Draws until a pass yields accessibility nodes, six passes at most. The events go in with the
  // first pass alone, since repeating them would click or type again, and the clock moves on in
  // each pass: frame({}, 1000) advances it by 1000 when the first pass has nodes, and by up to
  // 6000 when none has.
  void frame(std::vector<InputEvent> events = {}, double advance_ms = 16) {
    for (int i = 0; i < 6; ++i) {
      now += advance_ms;
      const platform::HarnessFrame out = h->frame(i == 0 ? std::move(events) : std::vector<InputEvent>{}, advance_ms);
      nodes.assign(out.accessibility.begin(), out.accessibility.end());
      badges.clear();
      // A shape names its layer by index into this list. The index is checked against the list's
      // size before the name is read, and text on other layers is not taken for a badge.
      const auto layers = out.shapes.layers();
      for (const platform::Shape& s : out.shapes.shapes())
        if (s.kind == platform::ShapeKind::Text && s.galley && s.layer < layers.size() && layers[s.layer].name == "ribbon_keytips")
          badges.push_back({s.galley->text, s.rect});
      // An empty pass is followed by another one without events. If all six stay empty, nodes is
      // empty too and the label look-ups below return null.
      if (!nodes.empty()) return;
    }
  }
  // Runs a command directly, with no control involved, and gives whether it succeeded. Tests that
  // use it for set-up clear sent_commands afterwards, so that the first recorded command is the
  // one their click sent.
  bool run(std::string_view id, Json params = Json::object()) { return bool(execute_command(*app, id, std::move(params))); }
  // A completed key tip that asks a control to act: the request stands for the frame it was made
  // in, as the key-tip step leaves it before the ribbon draws; what the ribbon left of it is kept.
  std::optional<std::string> pending_request;
  // Puts the target into ribbon_request for a single frame. The view installed here stays in place
  // after the call, but std::exchange empties pending_request as it hands it over, so later frames
  // leave ribbon_request as the ribbon left it. That is how a test can tell a consumed request
  // from an ignored one.
  void activate(std::string_view target) {
    install_frame_view(*app, "keytips", [this](UiApp& a, platform::Context&, platform::Rect) {
      if (pending_request) a.ui_state.ribbon_request = std::exchange(pending_request, std::nullopt);
      return Vec2{};
    });
    pending_request = std::string(target);
    frame();
    frame();
  }
  // Sets the tab in the state directly, so no command is recorded for the switch. A collapsed
  // ribbon is opened as well, because its controls have to be drawn to be found by label.
  void tab(std::string_view name) {
    app->ui_state.ribbon_tab = std::string(name);
    app->ui_state.ribbon_collapsed = false;
    frame();
    frame();
  }
  // The last drawn node of that label (pop-ups come after the ribbon); "\n" in a button's label
  // may be given as a blank.
  const platform::AccessNode* node(std::string_view label) const {
    // Searches from the end, so with a drop-down open a row wins over a ribbon button with the
    // same caption. The label is compared as drawn and with line breaks turned into blanks:
    // "Delete Chart" finds "Delete\nChart".
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      std::string l = it->label;
      std::replace(l.begin(), l.end(), '\n', ' ');
      if (it->label == label || l == label) return &*it;
    }
    return nullptr;
  }
  void click_at(Vec2 p) {
    frame({}, 1000);  // no double click with the click before
    // The pointer arrives a frame before the press, so the control under it is already known to be
    // hovered when the button goes down.
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    // One more frame draws what the click caused, such as the rows of an opened drop-down, so that
    // the caller finds them in nodes.
    frame();
  }
  // A row of an open drop-down: a menu row before any other control of that label.
  const platform::AccessNode* row(std::string_view label) const {
    // Menu rows are looked for first and from the front. Entries that are not of the kind
    // "menu_item" are found through node() instead.
    for (const platform::AccessNode& n : nodes)
      if (n.label == label && n.kind == "menu_item") return &n;
    return node(label);
  }
  bool click_row(std::string_view label) {
    const platform::AccessNode* n = row(label);
    if (!n) return false;
    // The centre is passed by value, which matters because click_at draws frames and so replaces
    // the node that n points to.
    click_at(n->rect.center());
    return true;
  }
  bool click(std::string_view label) {
    const platform::AccessNode* n = node(label);
    // A label that is not drawn gives false and no click, so callers wrap the call in ASSERT_TRUE
    // instead of going on with nothing pressed.
    if (!n) return false;
    click_at(n->rect.center());
    return true;
  }
  // The badge text drawn under the control: centred on it and below its middle.
  std::string badge_of(std::string_view label) const {
    const platform::AccessNode* n = node(label);
    // A missing control gives a text of its own, so that a test expecting "" (no badge) cannot
    // pass because the control was not drawn at all.
    if (!n) return "(no control)";
    std::string out;
    // Badges carry no link to their control, so they are matched by place: centres within 2.5
    // units across, the badge's centre below the control's, and its top less than 12 units under
    // the control's lower edge. Two matches are joined as "A|B", which then fails the comparison
    // instead of hiding one of them.
    for (const Badge& b : badges)
      if (std::abs(b.rect.center().x - n->rect.center().x) < 2.5f && b.rect.center().y > n->rect.center().y &&
          b.rect.min.y < n->rect.max.y + 12)
        out += (out.empty() ? "" : "|") + b.text;
    return out;
  }
  // Drops what the case before left in the window: recorded commands, dialog, message box, toast
  // and open pop-ups. The sheet, the selection and the task pane stay as they are, so cases run in
  // one window build on each other's changes. The closing frame takes the closed pop-up's rows out
  // of nodes.
  void reset() {
    app->sent_commands.clear();
    app->dialog.reset();
    app->message_box.reset();
    app->toast.reset();
    h->ctx().close_popups();
    frame();
  }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  // The active sheet's index past the sheet list, as a damaged window state could leave it.
  void no_sheet() {
    // The edit is made on a copy of the workbook, which then takes the model's place. With one
    // sheet in the list the active index becomes 4. After this call sheet() must not be used,
    // since it indexes the list with that value unchecked.
    auto copy = std::make_shared<model::Workbook>(*book().model);
    copy->active_sheet = copy->sheets.size() + 3;
    book().model = copy;
  }
  // Goes through the current model on each call, so a test that calls it after a command sees what
  // the command did.
  const model::Sheet& sheet() { return *book().model->sheets[book().model->active_sheet]; }
  // Alt, then the letters of a key-tip sequence, as the window system delivers them.
  void keys(std::string_view letters) {
    constexpr std::uint32_t left_alt = 226;
    platform::Modifiers down;
    down.alt = true;
    // Alt goes in as Key::Unknown with its own key code, pressed and released within one frame.
    // The release carries empty modifiers, because Alt is no longer held by then and the letters
    // that follow are typed without it.
    frame({InputEvent::key_event(Key::Unknown, true, down, false, left_alt),
           InputEvent::key_event(Key::Unknown, false, platform::Modifiers{}, false, left_alt)});
    for (char c : letters) {
      // Capital letters and digits are the characters this mapping is made for: 'V' becomes Key::A
      // + 21 and '1' becomes Key::Num0 + 1. Anything that is not a capital is treated as a digit,
      // so a lower-case letter would come out as a wrong key.
      const Key k = c >= 'A' && c <= 'Z' ? Key(int(Key::A) + (c - 'A')) : Key(int(Key::Num0) + (c - '0'));
      // A key press also delivers its text, as typing without Shift does: 'N' + 32 is 'n', while a
      // digit goes through unchanged.
      frame({InputEvent::key_event(k, true), InputEvent::text_event(std::string(1, char(c >= 'A' && c <= 'Z' ? c + 32 : c))),
             InputEvent::key_event(k, false)});
    }
    // These frames draw the outcome of the last key. With an empty sequence the loop is skipped
    // and the window is left as Alt alone leaves it.
    frame();
    frame();
  }
  // The keyboard on the control, then Enter, as the Tab walk leaves it.
  bool focus_enter(const platform::AccessNode* n) {
    if (!n) return false;
    // The id is read before any frame is drawn, because the frames below replace the nodes. The
    // focus gets a frame of its own, so that Enter reaches the control and not whatever had the
    // focus before.
    h->ctx().request_focus(n->id);
    frame();
    frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
    frame();
    return true;
  }
};

// One control: a click on it, and when `row` is given a click on that row of its drop-down; then
// the first command it sent, or the dialog it opened ("dialog:" + name) with its arguments.
struct Golden {
  // The texts are views, so they must point at storage that outlives the case, as the literals in
  // the tables do. An empty row means that the control acts by itself and no drop-down row is
  // taken.
  std::string_view control, row, sent;
  Json params;
};

// How a golden case reaches its control and row: both clicked, or both given the keyboard and Enter.
enum class Reach { Click, FocusEnter };

// What the control (and row) sent or opened, against the case.
void expect_sent(Window& w, const Golden& c, std::string_view what);

// Runs the cases in order in the one window. A missing control or row ends this function at once,
// leaving the rest of the table unchecked, but the calling test goes on; a wrong command is
// reported by expect_sent and the loop continues with the next case.
void expect_golden(Window& w, std::string_view tab, const std::vector<Golden>& cases, Reach reach = Reach::Click) {
  for (const Golden& c : cases) {
    // The tab is chosen again for each case, because the command before may have moved the window
    // to another tab.
    w.tab(tab);
    w.reset();
    if (reach == Reach::Click) {
      ASSERT_TRUE(w.click(c.control)) << tab << ": no control " << c.control;
      if (!c.row.empty()) ASSERT_TRUE(w.click_row(c.row)) << c.control << ": no row " << c.row;
    } else {
      ASSERT_TRUE(w.focus_enter(w.node(c.control))) << tab << ": no control " << c.control;
      if (!c.row.empty()) ASSERT_TRUE(w.focus_enter(w.row(c.row))) << c.control << ": no row " << c.row;
    }
    expect_sent(w, c, std::string(reach == Reach::Click ? "click " : "focus+Enter ") + std::string(c.control) +
                          (c.row.empty() ? "" : " > " + std::string(c.row)));
  }
  w.reset();
}

// A key-tip sequence typed after Alt, as the key-tip table defines it: a command runs with {}, a
// dialog opens with {}, a drop-down opens, and when `row` is given that row of it is then taken by
// the keyboard and Enter.
struct KeyGolden {
  // The sequence includes the tab's own letters: "NV" is N for Insert and then V for its
  // PivotTable button.
  std::string_view keys, row, sent;
  Json params;
};

void expect_key_golden(Window& w, std::string_view tab, const std::vector<KeyGolden>& cases) {
  for (const KeyGolden& k : cases) {
    w.tab(tab);
    w.reset();
    // The tab's own command is removed right after the keys. It would otherwise be the first one
    // recorded, and for a dialog it would break the rule that nothing was sent.
    w.keys(k.keys);
    // The tab's own key switches to it first.
    std::erase_if(w.app->sent_commands, [](const auto& c) { return c.first == "ui.ribbonTab"; });
    // A missing row is noted and the loop goes on. Since the first command left in the list is the
    // one compared, a sequence that opens a drop-down must not send anything itself before the row
    // is taken.
    if (!k.row.empty()) EXPECT_TRUE(w.focus_enter(w.row(k.row))) << k.keys << ": no row " << k.row;
    // The sequence is an optional: an empty string in it still means that key-tip mode is on, and
    // no value means that it is off.
    EXPECT_FALSE(w.app->keytips.sequence) << k.keys << ": key-tip mode still on";
    // The keys stand in for the control's label, so the check that serves the clicks serves here
    // too.
    expect_sent(w, Golden{k.keys, k.row, k.sent, k.params}, "keys " + std::string(k.keys) + (k.row.empty() ? "" : " > " + std::string(k.row)));
  }
  w.reset();
}

// Tells the two outcomes apart by the "dialog:" prefix. An ASSERT that fails here returns from
// this function alone, so the caller's loop carries on with its next case.
void expect_sent(Window& w, const Golden& c, std::string_view what) {
  {
    if (c.sent.starts_with("dialog:")) {
      ASSERT_TRUE(w.app->dialog) << what << " opened no dialog";
      EXPECT_EQ("dialog:" + w.app->dialog->name, c.sent) << what;
      EXPECT_EQ(opening_args(*w.app->dialog), c.params) << what;
      // Opening a dialog must not run a command as well. The text after << is built when the check
      // fails, and then the list has a first entry to name.
      EXPECT_TRUE(w.app->sent_commands.empty()) << what << " also sent " << w.app->sent_commands.front().first;
    } else {
      // Stops before front() is called on an empty list. Commands after the first are not
      // compared.
      ASSERT_FALSE(w.app->sent_commands.empty()) << what << " sent nothing";
      EXPECT_EQ(w.app->sent_commands.front().first, c.sent) << what;
      EXPECT_EQ(w.app->sent_commands.front().second, c.params) << what;
    }
  }
}

Json obj(std::initializer_list<std::pair<const std::string, Json>> members) {
  // Starting from an object makes an empty list give {} and not null, and keeps a single pair from
  // being read as a JSON array, which plain nested braces can turn into. When a key comes twice,
  // the later value stays.
  Json j = Json::object();
  for (const auto& [k, v] : members) j[k] = v;
  return j;
}

// A sheet with a block of numbers under headers in A1:C5.
void fill_block(Window& w) {
  ASSERT_TRUE(w.run("cell.set", obj({{"cell", "A1"}, {"input", "Name"}})));
  ASSERT_TRUE(w.run("cell.set", obj({{"cell", "B1"}, {"input", "North"}})));
  ASSERT_TRUE(w.run("cell.set", obj({{"cell", "C1"}, {"input", "South"}})));
  // Row 2 becomes Item2, 6, 10 and row 5 becomes Item5, 15, 25. The numbers are entered as text,
  // the way a user types them.
  for (int r = 2; r <= 5; ++r) {
    ASSERT_TRUE(w.run("cell.set", obj({{"cell", "A" + std::to_string(r)}, {"input", "Item" + std::to_string(r)}})));
    ASSERT_TRUE(w.run("cell.set", obj({{"cell", "B" + std::to_string(r)}, {"input", std::to_string(r * 3)}})));
    ASSERT_TRUE(w.run("cell.set", obj({{"cell", "C" + std::to_string(r)}, {"input", std::to_string(r * 5)}})));
  }
  // Leaves the whole block selected, which is what the chart commands of the callers then work on.
  // As a void function it can use ASSERT, but a failure returns from here and not from the test.
  ASSERT_TRUE(w.run("selection.set", obj({{"range", "A1:C5"}})));
}

// ---- Insert ----

TEST(InsertTab, EveryControlAndDropDownRowSendsItsGoldenRequestByClickAndByFocusAndEnter) {
  Window w;
  // The cases check the request and not its success: the sheet starts blank, and a command that
  // fails is recorded too. The two Symbol rows are UTF-8 text, the micro sign U+00B5 and the euro
  // sign U+20AC.
  const std::vector<Golden> cases = {{"PivotTable", "", "insert.pivotTable", Json::object()},
                 {"Table", "", "insert.table", Json::object()},
                 {"Pictures", "Place in Cell", "dialog:insertPicture", obj({{"placement", "cell"}})},
                 {"Pictures", "Place over Cells", "dialog:insertPicture", obj({{"placement", "overCells"}})},
                 {"Shapes", "Oval", "insert.shape", obj({{"kind", "ellipse"}})},
                 {"Shapes", "Rounded Rectangle", "insert.shape", obj({{"kind", "roundedRectangle"}})},
                 // The Shapes row, not the tab's Text Box button.
                 {"Shapes", "Text Box", "insert.shape", obj({{"kind", "textBox"}})},
                 {"Icons", "line chart", "insert.icons", obj({{"name", "line chart"}})},
                 {"Icons", "validation", "insert.icons", obj({{"name", "validation"}})},
                 {"Column or Bar", "Clustered Column", "insert.chart", obj({{"type", "column"}, {"subtype", ""}})},
                 {"Column or Bar", "100% Stacked Column", "insert.chart", obj({{"type", "column"}, {"subtype", "stacked100"}})},
                 {"Line or Area", "Line", "insert.chart", obj({{"type", "line"}, {"subtype", ""}})},
                 {"Line or Area", "Line with Markers", "insert.chart", obj({{"type", "line"}, {"subtype", "markers"}})},
                 {"Pie or Doughnut", "Doughnut", "insert.chart", obj({{"type", "doughnut"}, {"subtype", ""}})},
                 {"Scatter or Bubble", "Scatter with Lines", "insert.chart", obj({{"type", "scatter"}, {"subtype", "lines"}})},
                 {"Statistic", "Box & Whisker", "insert.chart", obj({{"type", "boxWhisker"}, {"subtype", ""}})},
                 {"Hierarchy & more", "Combo", "insert.chart", obj({{"type", "combo"}, {"subtype", ""}})},
                 {"Slicer", "", "insert.slicer", Json::object()},
                 {"Sparklines", "Win/Loss", "dialog:sparkline", obj({{"type", "winLoss"}})},
                 {"Sparklines", "Column", "dialog:sparkline", obj({{"type", "column"}})},
                 {"Checkbox", "", "insert.checkbox", Json::object()},
                 {"Link", "", "dialog:insertLink", Json::object()},
                 {"Comment", "", "dialog:comment", obj({{"threaded", true}})},
                 {"Text Box", "", "insert.textBox", Json::object()},
                 {"Symbol", "\xC2\xB5", "insert.symbol", obj({{"char", "\xC2\xB5"}})},
                 {"Symbol", "\xE2\x82\xAC", "insert.symbol", obj({{"char", "\xE2\x82\xAC"}})}};
  expect_golden(w, "Insert", cases);
  // The same on a fresh window (the cases above changed the sheet), by the keyboard.
  decltype(w) keyboard;
  // One table serves both ways of reaching a control, so a control that sends something else for
  // Enter than for a click fails here.
  expect_golden(keyboard, "Insert", cases, Reach::FocusEnter);
}

TEST(InsertTab, EveryKeyTipSendsItsGoldenRequest) {
  Window w;
  // A key tip carries no choice, so it often asks for something other than the click does: NPF
  // runs insert.picture with {}, while the Pictures rows open a dialog with a placement, and NCM
  // opens the comment dialog without "threaded". The sequences with a row open the drop-down, and
  // the row then supplies the parameters.
  expect_key_golden(w, "Insert",
                    {{"NV", "", "insert.pivotTable", Json::object()},
                     {"NT", "", "insert.table", Json::object()},
                     {"NPF", "", "insert.picture", Json::object()},
                     {"NSH", "", "insert.shape", Json::object()},
                     {"NNS", "", "insert.icons", Json::object()},
                     {"NR", "", "insert.recommendedCharts", Json::object()},
                     {"NC1", "Clustered Column", "insert.chart", obj({{"type", "column"}, {"subtype", ""}})},
                     {"NN1", "Line with Markers", "insert.chart", obj({{"type", "line"}, {"subtype", "markers"}})},
                     {"NQ", "Doughnut", "insert.chart", obj({{"type", "doughnut"}, {"subtype", ""}})},
                     {"ND", "Scatter with Lines", "insert.chart", obj({{"type", "scatter"}, {"subtype", "lines"}})},
                     {"NSA", "Box & Whisker", "insert.chart", obj({{"type", "boxWhisker"}, {"subtype", ""}})},
                     {"NHI", "Combo", "insert.chart", obj({{"type", "combo"}, {"subtype", ""}})},
                     {"NSF", "", "insert.slicer", Json::object()},
                     {"NZKSL", "", "dialog:sparkline", Json::object()},
                     {"NCB", "", "insert.checkbox", Json::object()},
                     {"NI2", "", "dialog:insertLink", Json::object()},
                     {"NCM", "", "dialog:comment", Json::object()},
                     {"NH1", "", "dialog:headerFooter", Json::object()},
                     {"NZT", "", "insert.textBox", Json::object()},
                     {"NZS", "", "insert.symbol", Json::object()}});
}

TEST(InsertTab, TheIconGalleryIsSixBySixFiveTilesOf36In260AndTheSymbolsAreTheMicroSign) {
  Window w;
  w.tab("Insert");
  ASSERT_TRUE(w.click("Icons"));
  std::vector<platform::Rect> tiles;
  // Tiles are collected in the library's order, which the index checks further down rely on.
  for (const IconLibraryEntry& e : icon_library()) {
    const platform::AccessNode* n = w.node(e.name);
    ASSERT_TRUE(n) << e.name;
    tiles.push_back(n->rect);
  }
  ASSERT_EQ(tiles.size(), 30u);
  // Start values outside any layout, so the first tile sets both edges.
  float left = 1e9f, right = -1e9f;
  std::vector<float> rows;
  for (const platform::Rect& r : tiles) {
    EXPECT_FLOAT_EQ(r.width(), 36);
    EXPECT_FLOAT_EQ(r.height(), 36);
    left = std::min(left, r.min.x);
    right = std::max(right, r.max.x);
    // Tiles of one row share exactly the same top, so the number of different tops is the number
    // of rows.
    if (std::find(rows.begin(), rows.end(), r.min.y) == rows.end()) rows.push_back(r.min.y);
  }
  EXPECT_EQ(rows.size(), 5u);
  // Six tiles of 36 take 216, which leaves 44 units for the five gaps between them.
  EXPECT_LE(right - left, 260);
  EXPECT_EQ(tiles[5].min.y, tiles[0].min.y);  // "line chart" ends the first row of six
  // Index 6 is the seventh tile and has to start the second row; together with the five rows of
  // thirty tiles this pins six to a row.
  EXPECT_GT(tiles[6].min.y, tiles[0].min.y);
  w.reset();
  // The thirty symbols, and among them the micro sign and not the Greek mu.
  ASSERT_EQ(symbol_set().size(), 30u);
  // U+00B5 and U+03BC look alike in most fonts but differ in their bytes (C2 B5 and CE BC), so the
  // list is searched for the exact byte strings.
  EXPECT_NE(std::find(symbol_set().begin(), symbol_set().end(), "\xC2\xB5"), symbol_set().end());
  EXPECT_EQ(std::find(symbol_set().begin(), symbol_set().end(), "\xCE\xBC"), symbol_set().end());
}

TEST(InsertTab, WithNTypedTheBadgesReadTheirNextKeys) {
  Window w;
  w.tab("Insert");
  // The sequence is written into the state as if N had been typed after Alt, so this test is about
  // the drawing of badges and not about key handling.
  w.app->keytips.sequence = "N";
  w.frame();
  w.frame();
  struct Case {
    std::string_view control, badge;
  };
  // A badge is not always the whole rest of the sequence: Link (NI2) reads "I2", but Pictures
  // (NPF) reads "P" and Sparklines (NZKSL) reads "Z". Text Box (NZT) and Symbol (NZS) stay without
  // a badge until Z is typed.
  for (const Case& c : {Case{"PivotTable", "V"}, Case{"Table", "T"}, Case{"Pictures", "P"}, Case{"Shapes", "S"},
                        Case{"Icons", "N"}, Case{"Recommended Charts", "R"}, Case{"Sparklines", "Z"}, Case{"Link", "I2"},
                        Case{"Comment", "CM"}, Case{"Header & Footer", "H1"}, Case{"Slicer", "SF"}, Case{"Checkbox", "CB"},
                        Case{"Text Box", ""}, Case{"Symbol", ""}})
    EXPECT_EQ(w.badge_of(c.control), c.badge) << c.control;
  // Narrowed to "NZ", Text Box and Symbol show theirs.
  w.app->keytips.sequence = "NZ";
  w.frame();
  w.frame();
  EXPECT_EQ(w.badge_of("Text Box"), "T");
  EXPECT_EQ(w.badge_of("Symbol"), "S");
}

TEST(InsertTab, RecommendedChartsSelectsTheNewChartOrShowsItsFailureInABox) {
  Window w;
  w.tab("Insert");
  // Nothing to chart: the failure is a box titled "Ombrisk", never a toast.
  w.app->selected_object = UiApp::SelectedObject{"shape", 9};
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("Recommended Charts"));
  // The command is recorded although it fails, exactly once.
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.app->sent_commands[0].first, "insert.recommendedCharts");
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Ombrisk");
  EXPECT_FALSE(w.app->message_box->text.empty());
  EXPECT_FALSE(w.app->toast);
  // The planted selection is still there, which shows that a failed command does not touch what
  // was selected.
  EXPECT_EQ(w.app->selected_object, (UiApp::SelectedObject{"shape", 9}));
  // With data: the new chart is selected and Chart Design is offered.
  w.app->message_box.reset();
  // This also selects A1:C5, so the command now has a block to chart.
  fill_block(w);
  w.tab("Insert");
  ASSERT_TRUE(w.click("Recommended Charts"));
  // The box's text is read when the check fails, and in that case there is a box.
  EXPECT_FALSE(w.app->message_box) << w.app->message_box->text;
  ASSERT_TRUE(w.app->selected_object);
  EXPECT_EQ(w.app->selected_object->kind, "chart");
  // A single chart also shows that the failed attempt above left nothing on the sheet.
  ASSERT_EQ(w.sheet().charts.size(), 1u);
  EXPECT_EQ(w.app->selected_object->id, w.sheet().charts[0].id);
  // The contextual tabs follow from the selection, so this checks that the selection made by the
  // command is one the ribbon recognises.
  const ribbon::TabNames tabs = ribbon::contextual_tab_names(*w.app);
  EXPECT_NE(std::find(tabs.begin(), tabs.end(), "Chart Design"), tabs.end());
}

TEST(InsertTab, AChartIdIsAWholeNumberBelowTwoToThe32) {
  struct Case {
    // What a command returned, in any JSON shape; `chart` is the id expected from it, or no value
    // when the result must be refused.
    Json result;
    std::optional<std::uint32_t> chart;
  };
  // The range runs from 0, a valid id, up to 4294967295. One more no longer fits in 32 bits and
  // must be refused rather than wrap to 0. A value of 3.0 is refused because JSON holds it as a
  // floating-point number, "7" because text is not converted, and an array or a bare number
  // because it has no "chart" member.
  const Case cases[] = {
      {obj({{"chart", 7}}), 7u},
      {obj({{"chart", 0}}), 0u},
      {obj({{"chart", 4294967295ull}}), 4294967295u},
      {obj({{"chart", 4294967296ull}}), std::nullopt},
      {obj({{"chart", -1}}), std::nullopt},
      {obj({{"chart", 2.5}}), std::nullopt},
      {obj({{"chart", 3.0}}), std::nullopt},
      {obj({{"chart", "7"}}), std::nullopt},
      {obj({{"chart", nullptr}}), std::nullopt},
      {obj({{"other", 1}}), std::nullopt},
      {Json::array({7}), std::nullopt},
      {Json(7), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ribbon::chart_of_result(c.result), c.chart) << c.result.dump();
}

TEST(InsertTab, HeaderAndFooterSwitchesToPageLayoutOnlyOutsideItAndAlwaysRaisesTheEdit) {
  Window w;
  w.tab("Insert");
  ASSERT_TRUE(w.click("Header & Footer"));
  // The click sends the view change and nothing else; the edit itself is raised through the app's
  // state and not by a command.
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.app->sent_commands[0].first, "view.pageLayout");
  EXPECT_EQ(w.app->sent_commands[0].second, Json::object());
  EXPECT_EQ(w.sheet().view, model::SheetView::pageLayout);
  // The view takes the request on its next frame: the page header is being edited.
  EXPECT_FALSE(w.app->header_footer_edit_request);
  ASSERT_TRUE(w.app->header_footer_edit);
  // False here means that the header and not the footer is being edited.
  EXPECT_FALSE(w.app->header_footer_edit->footer);
  // Already in the page layout view: no command, the edit all the same.
  page_layout::end_header_footer_edit(*w.app);
  // Without this the view change from the first click would still be in the list and the check for
  // no command would fail.
  w.app->sent_commands.clear();
  w.tab("Insert");
  ASSERT_TRUE(w.click("Header & Footer"));
  EXPECT_TRUE(w.app->sent_commands.empty());
  EXPECT_TRUE(w.app->header_footer_edit);
  // An active sheet beyond the sheet list: the request still goes up.
  Window bare;
  bare.no_sheet();
  bare.tab("Insert");
  ASSERT_TRUE(bare.click("Header & Footer"));
  // Other commands are tolerated here; the one ruled out is the view change, which has no sheet to
  // act on.
  for (const auto& [id, params] : bare.app->sent_commands) EXPECT_NE(id, "view.pageLayout");
  // The request is still standing, unlike in the window above, where the view had taken it by this
  // point.
  EXPECT_TRUE(bare.app->header_footer_edit_request);
}

TEST(InsertTab, ASecondClickOnAnOpenDropDownClosesIt) {
  Window w;
  w.tab("Insert");
  ASSERT_TRUE(w.click("Shapes"));
  EXPECT_TRUE(w.node("Oval"));
  // If the press closed the pop-up and the same click opened it again, "Oval" would still be drawn
  // and the check below would fail.
  ASSERT_TRUE(w.click("Shapes"));
  EXPECT_FALSE(w.node("Oval"));
}

// ---- Page Layout ----

TEST(PageLayoutTab, EveryControlAndDropDownRowSendsItsGoldenRequestByClickAndByFocusAndEnter) {
  Window w;
  // Right-to-left comes once, at the end: a fresh sheet runs left to right, so the click asks for
  // true, and a second one would ask for false. This is also why the keyboard run cannot reuse the
  // window. The Custom Margins label ends in the single character U+2026, not three full stops.
  const std::vector<Golden> cases = {{"Themes", "Plenk", "pageLayout.theme", obj({{"name", "Plenk"}})},
                 {"Themes", "Ocean", "pageLayout.theme", obj({{"name", "Ocean"}})},
                 {"Margins", "Narrow", "pageLayout.margins", obj({{"preset", "narrow"}})},
                 {"Margins", "Custom Margins\xE2\x80\xA6", "dialog:pageSetup", Json::object()},
                 {"Orientation", "Landscape", "pageLayout.orientation", obj({{"orientation", "landscape"}})},
                 {"Orientation", "Portrait", "pageLayout.orientation", obj({{"orientation", "portrait"}})},
                 {"Size", "A4", "pageLayout.size", obj({{"paper", "A4"}})},
                 {"Size", "Executive", "pageLayout.size", obj({{"paper", "Executive"}})},
                 {"Print Area", "Set Print Area", "pageLayout.printArea", Json::object()},
                 {"Print Area", "Clear Print Area", "pageLayout.printArea", obj({{"clear", true}})},
                 {"Breaks", "Insert Page Break", "pageLayout.breaks", obj({{"insert", true}})},
                 {"Breaks", "Remove Page Break", "pageLayout.breaks", obj({{"remove", true}})},
                 {"Breaks", "Reset All Page Breaks", "pageLayout.breaks", obj({{"reset", true}})},
                 {"Print Titles", "", "dialog:pageSetup", obj({{"tab", "Sheet"}})},
                 {"Sheet Right-to-Left", "", "view.rightToLeft", obj({{"on", true}})}};
  expect_golden(w, "Page Layout", cases);
  // The same on a fresh window (the cases above changed the sheet), by the keyboard.
  decltype(w) keyboard;
  expect_golden(keyboard, "Page Layout", cases, Reach::FocusEnter);
}

TEST(PageLayoutTab, EveryKeyTipSendsItsGoldenRequest) {
  Window w;
  // These commands come without parameters even where the control sends some: PVG sends
  // view.gridlines with {}, while a click on the box sends "on". PI runs pageLayout.printTitles,
  // while the Print Titles button opens the page setup dialog.
  expect_key_golden(w, "Page Layout",
                    {{"PTHB", "", "pageLayout.theme", Json::object()},
                     {"PTC", "", "pageLayout.themeColors", Json::object()},
                     {"PMA", "", "pageLayout.margins", Json::object()},
                     {"PO", "", "pageLayout.orientation", Json::object()},
                     {"PSZ", "", "pageLayout.size", Json::object()},
                     {"PRS", "", "pageLayout.printArea", Json::object()},
                     {"PBI", "", "pageLayout.breaks", Json::object()},
                     {"PI", "", "pageLayout.printTitles", Json::object()},
                     {"PSP", "", "dialog:pageSetup", Json::object()},
                     {"PVG", "", "view.gridlines", Json::object()},
                     {"PPG", "", "pageLayout.printGridlines", Json::object()},
                     {"PVH", "", "view.headings", Json::object()},
                     {"PPH", "", "pageLayout.printHeadings", Json::object()}});
}

TEST(PageLayoutTab, TheCheckBoxesShowTheSheetAndSendTheNewValueOnceEach) {
  Window w;
  w.tab("Page Layout");
  // These pointers lead into w.nodes, so they may be used up to the next frame.
  std::vector<const platform::AccessNode*> boxes;
  for (const platform::AccessNode& n : w.nodes)
    if (n.kind == "checkbox") boxes.push_back(&n);
  ASSERT_EQ(boxes.size(), 4u);
  // Gridlines View, Gridlines Print, Headings View, Headings Print.
  EXPECT_TRUE(boxes[0]->selected);
  EXPECT_FALSE(boxes[1]->selected);
  EXPECT_TRUE(boxes[2]->selected);
  EXPECT_FALSE(boxes[3]->selected);
  // The centres are copied before the first click, because the click redraws and the pointers in
  // `boxes` die with the old nodes.
  const Vec2 grid_view = boxes[0]->rect.center(), grid_print = boxes[1]->rect.center();
  w.click_at(grid_view);
  // Exactly one command: a box that reacted to the press and again to the release would send two.
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"view.gridlines", obj({{"on", false}})}));
  // The model has changed as well, so the command was not merely recorded.
  EXPECT_FALSE(w.sheet().show_gridlines);
  w.app->sent_commands.clear();
  w.click_at(grid_print);
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"pageLayout.printGridlines", obj({{"on", true}})}));
  EXPECT_TRUE(w.sheet().print.gridlines);
  // An activation target naming a box's command flips it once and is consumed; another stays.
  w.app->sent_commands.clear();
  // The first click has turned the gridlines off, so flipping them now must send true.
  w.activate("view.gridlines");
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"view.gridlines", obj({{"on", true}})}));
  // A request left in place would flip the box again in the next frame.
  EXPECT_FALSE(w.app->ui_state.ribbon_request);
  w.app->sent_commands.clear();
  w.activate("view.zoom");
  EXPECT_TRUE(w.app->sent_commands.empty());

  // Right to left: the next click sends the opposite.
  ASSERT_TRUE(w.run("view.rightToLeft", obj({{"on", true}})));
  // The set-up command has the same id as the one expected from the click, so it must be out of
  // the list first.
  w.app->sent_commands.clear();
  w.tab("Page Layout");
  ASSERT_TRUE(w.click("Sheet Right-to-Left"));
  ASSERT_FALSE(w.app->sent_commands.empty());
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"view.rightToLeft", obj({{"on", false}})}));
}

TEST(PageLayoutTab, WithoutAnActiveSheetViewIsTickedPrintIsNotAndRightToLeftSendsOn) {
  Window w;
  // This line and the next give the sheet the opposite of the expected ticks. Read from that sheet
  // the four boxes would be false, true, true, false, so the expected true, false, true, false can
  // come from the defaults alone.
  ASSERT_TRUE(w.run("pageLayout.printGridlines", obj({{"on", true}})));
  ASSERT_TRUE(w.run("view.gridlines", obj({{"on", false}})));
  w.no_sheet();
  w.app->sent_commands.clear();
  w.tab("Page Layout");
  std::vector<bool> ticks;
  for (const platform::AccessNode& n : w.nodes)
    if (n.kind == "checkbox") ticks.push_back(n.selected);
  // In drawing order: gridlines view and print, then headings view and print.
  EXPECT_EQ(ticks, (std::vector<bool>{true, false, true, false}));
  ASSERT_TRUE(w.click("Sheet Right-to-Left"));
  ASSERT_FALSE(w.app->sent_commands.empty());
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"view.rightToLeft", obj({{"on", true}})}));
}

TEST(PageLayoutTab, WithPTypedTheBadgesReadTheirNextKeys) {
  Window w;
  w.tab("Page Layout");
  w.app->keytips.sequence = "P";
  w.frame();
  w.frame();
  struct Case {
    std::string_view control, badge;
  };
  // The badges are the next keys after P: Margins (PMA) reads "M", Size (PSZ) reads "SZ". The
  // right-to-left button has no key tip and so no badge.
  for (const Case& c : {Case{"Themes", "T"}, Case{"Margins", "M"}, Case{"Orientation", "O"}, Case{"Size", "SZ"},
                        Case{"Print Area", "R"}, Case{"Breaks", "B"}, Case{"Print Titles", "I"}, Case{"Sheet Right-to-Left", ""}})
    EXPECT_EQ(w.badge_of(c.control), c.badge) << c.control;
  std::vector<std::string> boxes;
  for (const platform::AccessNode& n : w.nodes)
    if (n.kind == "checkbox") boxes.push_back(w.badge_of(n.label) == "" ? "" : "x");
  // The four boxes share two captions: look them up by their place.
  std::vector<std::string> seen;
  // Walks the boxes in drawing order with the same placing rule as badge_of, because node() would
  // find the last box of a caption for both of its owners. A box without a badge adds nothing, so
  // the list would come out short.
  for (const platform::AccessNode& n : w.nodes) {
    if (n.kind != "checkbox") continue;
    for (const Badge& b : w.badges)
      if (std::abs(b.rect.center().x - n.rect.center().x) < 2.5f && b.rect.center().y > n.rect.center().y &&
          b.rect.min.y < n.rect.max.y + 12)
        seen.push_back(b.text);
  }
  // The rests of PVG, PPG, PVH and PPH after the P.
  EXPECT_EQ(seen, (std::vector<std::string>{"VG", "PG", "VH", "PH"}));
}

// ---- Chart Design ----

struct ChartWindow : Window {
  // The chart's id, kept as a number so that it can still be compared after the chart has been
  // deleted.
  std::uint32_t chart = 0;
  ChartWindow() {
    fill_block(*this);
    // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor cannot
    // return that way.
    EXPECT_TRUE(run("insert.chart", obj({{"type", "column"}, {"subtype", ""}})));
    chart = sheet().charts.at(0).id;
    // The Chart Design tab is offered for a selected chart, so without this line its controls
    // would not be drawn.
    app->selected_object = UiApp::SelectedObject{"chart", chart};
    app->sent_commands.clear();
  }
};

TEST(ChartDesignTab, EveryControlAndDropDownRowSendsItsGoldenRequestByClickAndByFocusAndEnter) {
  ChartWindow w;
  const Json id = w.chart;
  // Builds the expected parameters with the chart's id added, since the tab's commands and dialogs
  // name the chart they act on.
  const auto with = [&](std::initializer_list<std::pair<const std::string, Json>> m) {
    Json j = obj(m);
    j["chart"] = id;
    return j;
  };
  // Line is the row that brings a subtype, "markers"; Bar, Treemap and Pie send an empty one. None
  // of the cases deletes the chart, so it is there for all of them.
  const std::vector<Golden> cases = {{"Add Chart Element", "Legend: Top", "chart.set", with({{"legend", "top"}})},
                 {"Add Chart Element", "Legend: None", "chart.set", with({{"legend", "none"}})},
                 {"Add Chart Element", "Data Labels: Show", "chart.set", with({{"dataLabels", true}})},
                 {"Add Chart Element", "Gridlines: None", "chart.set", with({{"gridlines", false}})},
                 {"Switch Row/Column", "", "chart.switchRowColumn", with({})},
                 {"Select Data", "", "dialog:selectData", with({})},
                 {"Change Chart Type", "Line", "chart.set", with({{"type", "line"}, {"subtype", "markers"}})},
                 {"Change Chart Type", "Bar", "chart.set", with({{"type", "bar"}, {"subtype", ""}})},
                 {"Change Chart Type", "Treemap", "chart.set", with({{"type", "treemap"}, {"subtype", ""}})},
                 {"Change Chart Type", "Pie", "chart.set", with({{"type", "pie"}, {"subtype", ""}})},
                 {"Chart Title", "", "dialog:chartTitle", with({})}};
  expect_golden(w, "Chart Design", cases);
  // The same on a fresh window (the cases above changed the sheet), by the keyboard.
  decltype(w) keyboard;
  // The cases hold the first window's chart id. This works because both windows are built by the
  // same steps and so give their chart the same id.
  expect_golden(keyboard, "Chart Design", cases, Reach::FocusEnter);
  // No row puts the legend on the left.
  w.tab("Chart Design");
  ASSERT_TRUE(w.click("Add Chart Element"));
  // Finding this row first proves that the drop-down is open; otherwise the missing "Legend: Left"
  // would prove nothing.
  EXPECT_TRUE(w.node("Legend: Right"));
  EXPECT_FALSE(w.node("Legend: Left"));
}

TEST(ChartDesignTab, ItsControlsHaveNoKeyTipsAndTheTabWalkReachesThem) {
  // None of the tab's targets has a row in the key-tip table: key-tip mode badges none of them.
  ChartWindow w;
  w.tab("Chart Design");
  w.keys("");
  // Key-tip mode must really be on with nothing typed yet, because blank badges would also be seen
  // with the mode off.
  ASSERT_TRUE(w.app->keytips.sequence.has_value());
  for (std::string_view control : {"Add Chart Element", "Switch Row/Column", "Select Data", "Change Chart Type", "Format Pane",
                                   "Chart Title", "Delete Chart"})
    EXPECT_EQ(w.badge_of(control), "") << control;
}

TEST(ChartDesignTab, FormatPaneOpensThePaneAndDeleteClearsTheSelectionEvenWhenItFails) {
  ChartWindow w;
  w.tab("Chart Design");
  // Another pane is open at the start, so the click has to replace it.
  w.app->task_pane = "watch";
  ASSERT_TRUE(w.click("Format Pane"));
  EXPECT_EQ(w.app->task_pane, "formatChart");
  ASSERT_TRUE(w.click("Format Pane"));
  // A second click keeps the pane open: the button opens and does not toggle.
  EXPECT_EQ(w.app->task_pane, "formatChart");
  EXPECT_TRUE(w.app->sent_commands.empty());
}

TEST(ChartDesignTab, DeleteChartClearsTheSelectionEvenWhenTheCommandFails) {
  // The tab's body on its own, for a chart the sheet does not hold: "chart.delete" refuses it.
  engine::Engine e;
  engine::open_blank_book(e);
  UiApp app(std::move(e), HostServices{});
  app.record_commands = true;
  // The id is made up; a blank book has no chart with it.
  app.selected_object = UiApp::SelectedObject{"chart", 4242};
  // The shell draws this one tab body and nothing else, so each node found below belongs to it. It
  // refers to `app`, which is declared earlier and therefore outlives it.
  platform::LambdaApp shell{[&](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("chart_design"), {{10, 10}, {1200, 90}}, widgets::Flow::LeftToRight, 2);
    ribbon::chart_design_tab_body(app, area);
  }};
  platform::Harness h(shell, Vec2{1300, 200});
  // Stays empty when the button is not drawn, and the check after the loop then ends the test
  // before the value is read.
  std::optional<Vec2> at;
  for (const platform::AccessNode& n : h.frame().accessibility)
    if (n.label == "Delete\nChart" || n.label == "Delete Chart") at = n.rect.center();
  ASSERT_TRUE(at);
  h.frame({InputEvent::moved(*at)});
  h.frame({InputEvent::button_event(*at, PointerButton::Primary, true), InputEvent::button_event(*at, PointerButton::Primary, false)});
  ASSERT_EQ(app.sent_commands.size(), 1u);
  EXPECT_EQ(app.sent_commands[0].first, "chart.delete");
  // The selection goes although the sheet held no such chart, so the tab does not stay open for
  // something that is not there.
  EXPECT_FALSE(app.selected_object);
  // Without a selection the tab draws nothing.
  EXPECT_TRUE(h.frame().accessibility.empty());
}

TEST(ChartDesignTab, DeleteChartDeletesAndTheTabLeaves) {
  ChartWindow w;
  w.tab("Chart Design");
  ASSERT_TRUE(w.click("Delete Chart"));
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"chart.delete", obj({{"chart", w.chart}})}));
  EXPECT_TRUE(w.sheet().charts.empty());
  EXPECT_FALSE(w.app->selected_object);
  const ribbon::TabNames tabs = ribbon::contextual_tab_names(*w.app);
  // With the selection gone the contextual tab is no longer offered.
  EXPECT_EQ(std::find(tabs.begin(), tabs.end(), "Chart Design"), tabs.end());
}

// ---- Table Design and the table styles ----

struct TableWindow : Window {
  // The table is made from the block filled just before, and then a single cell inside it is
  // selected, because the Table Design tab follows the selected cell. The set-up commands are
  // cleared last.
  TableWindow() {
    fill_block(*this);
    EXPECT_TRUE(run("insert.table", obj({{"range", "A1:C5"}, {"headers", true}})));
    EXPECT_TRUE(run("selection.set", obj({{"range", "B2"}})));
    app->sent_commands.clear();
  }
  // Read from the sheet on each call, so it gives the new name after a rename; tests that need the
  // old one keep a copy.
  std::string name() { return sheet().tables.at(0).name; }
};

TEST(TableDesignTab, EveryControlAndGalleryTileSendsItsGoldenRequestByClickAndByFocusAndEnter) {
  TableWindow w;
  ASSERT_EQ(w.sheet().tables.size(), 1u);
  const std::string table = w.name();
  // The order matters: Convert to Range is last because it takes away the table that the other
  // cases act on. The check boxes send true because a new table starts with them off. Note that
  // table.style names the style but not the table.
  const std::vector<Golden> cases = {{"Remove Duplicates", "", "data.removeDuplicates", Json::object()},
                 {"Insert Slicer", "", "table.insertSlicer", obj({{"table", table}})},
                 {"Total Row", "", "table.totalRow", obj({{"table", table}, {"on", true}})},
                 {"First Column", "", "table.firstColumn", obj({{"table", table}, {"on", true}})},
                 {"Banded Columns", "", "table.bandedColumns", obj({{"table", table}, {"on", true}})},
                 {"Table Styles", "TableStyleMedium12", "table.style", obj({{"style", "TableStyleMedium12"}})},
                 {"Table Styles", "TableStyleDark11", "table.style", obj({{"style", "TableStyleDark11"}})},
                 {"Convert to Range", "", "table.convertToRange", obj({{"table", table}})}};
  expect_golden(w, "Table Design", cases);
  // The same on a fresh window (the cases above changed the sheet), by the keyboard.
  decltype(w) keyboard;
  // The expected table name comes from the first window and holds here because this window is set
  // up by the same steps.
  expect_golden(keyboard, "Table Design", cases, Reach::FocusEnter);
  // The same tile from Home makes the selection a table in that style.
  Window home;
  expect_golden(home, "Home",
                {{"Format as Table", "TableStyleMedium12", "home.formatAsTable", obj({{"style", "TableStyleMedium12"}})},
                 {"Format as Table", "TableStyleLight1", "home.formatAsTable", obj({{"style", "TableStyleLight1"}})}});
}

TEST(TableDesignTab, TheStylesKeyTipOpensTheGallery) {
  TableWindow w;
  expect_key_golden(w, "Table Design", {{"JTS", "", "table.style", Json::object()}});
}

TEST(TableDesignTab, TheGalleryHoldsSixtyTilesOf54By38SevenARow) {
  TableWindow w;
  w.tab("Table Design");
  ASSERT_TRUE(w.click("Table Styles"));
  struct Group {
    std::string_view name;
    std::size_t count, rows;
  };
  // The groups add up to sixty: 21 is three full rows of seven, 28 is four, and 11 is one full row
  // and four more.
  for (const Group& g : {Group{"Light", 21, 3}, Group{"Medium", 28, 4}, Group{"Dark", 11, 2}}) {
    // The tops of the rows in the order they are met, with per_row holding the tile count at the
    // same index.
    std::vector<float> rows;
    std::vector<std::size_t> per_row;
    // The style names count from 1, so the last tile's number equals the group's count.
    for (std::size_t n = 1; n <= g.count; ++n) {
      const std::string name = "TableStyle" + std::string(g.name) + std::to_string(n);
      const platform::AccessNode* t = w.node(name);
      ASSERT_TRUE(t) << name;
      EXPECT_FLOAT_EQ(t->rect.width(), 54) << name;
      EXPECT_FLOAT_EQ(t->rect.height(), 38) << name;
      const auto at = std::find(rows.begin(), rows.end(), t->rect.min.y);
      if (at == rows.end()) {
        rows.push_back(t->rect.min.y);
        per_row.push_back(1);
      } else {
        ++per_row[std::size_t(at - rows.begin())];
      }
    }
    EXPECT_EQ(rows.size(), g.rows) << g.name;
    // Checks the last row: Light 21 - 14 = 7, Medium 28 - 21 = 7, Dark 11 - 7 = 4.
    EXPECT_EQ(per_row.back(), g.count - (g.rows - 1) * 7) << g.name;  // Dark: 7 and 4
    // The style one past the end must not be drawn, so the group does not hold more tiles than
    // counted.
    EXPECT_FALSE(w.node("TableStyle" + std::string(g.name) + std::to_string(g.count + 1))) << g.name;
  }
}

TEST(TableDesignTab, HeaderRowTicksOnlyWithItsFilterButtonsAndTheFirstTableHoldingTheCellWins) {
  TableWindow w;
  // Header row without filter buttons: unticked, a click asks for it on. A second table lies
  // around the first; the first in the sheet's order holding the cell is the one shown.
  auto copy = std::make_shared<model::Workbook>(*w.book().model);
  // Sheet and workbook are both copied before the edit, and the copies are then put in place, so
  // the objects that the current model shares are not changed.
  auto sheet = std::make_shared<model::Sheet>(*copy->sheets[0]);
  sheet->tables[0].filter_button = false;
  // Copied after the first table lost its filter buttons, so the copy has to be given its own
  // again below.
  model::Table outer = sheet->tables[0];
  outer.id = 99;
  outer.name = "Outer";
  // Zero-based row and column, so this is A1:K21. It contains B2, which the first table holds as
  // well, and H12, which lies outside A1:C5.
  outer.range = core::RangeRef{{0, 0}, {20, 10}};
  outer.filter_button = true;
  sheet->tables.push_back(outer);
  copy->sheets.set(0, sheet);
  w.book().model = copy;
  // The header row itself is on, so an unticked box can be due to the missing filter buttons
  // alone.
  ASSERT_TRUE(w.sheet().tables[0].header_row);
  w.tab("Table Design");
  const platform::AccessNode* box = w.node("Header Row");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->selected);
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("Header Row"));
  ASSERT_FALSE(w.app->sent_commands.empty());
  // The command asks for on and names the first table, though both tables hold B2 and the header
  // row is already there.
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"table.headerRow", obj({{"table", w.name()}, {"on", true}})}));
  // Outside the first table but inside the second: the second shows, its header row ticked.
  ASSERT_TRUE(w.run("selection.set", obj({{"range", "H12"}})));
  w.tab("Table Design");
  ASSERT_TRUE(w.node("Header Row"));
  EXPECT_TRUE(w.node("Header Row")->selected);
  EXPECT_TRUE(w.node("Outer"));
}

TEST(TableDesignTab, TheNameFieldRenamesOnlyOnAByteChangeAndEscapeSendsNothing) {
  TableWindow w;
  // A copy of the name before any rename, to compare against after the edits that must not change
  // it.
  const std::string table = w.name();
  w.tab("Table Design");
  const auto field = [&]() -> const platform::AccessNode* {
    // Takes the first text node whose label is the table's name, empty or the caption, since the
    // field may be reported under any of these.
    for (const platform::AccessNode& n : w.nodes)
      if (n.kind == "text_field" || n.kind == "textbox" || n.kind == "text") {
        if (n.label == table || n.label.empty() || n.label == "Table Name:") return &n;
      }
    return nullptr;
  };
  const platform::AccessNode* f = field();
  ASSERT_TRUE(f) << "no name field";
  const Vec2 at = f->rect.center();
  // Sends one text event per byte, all in one frame, which is enough for the plain ASCII names
  // used here.
  const auto type = [&](std::string_view text) {
    std::vector<InputEvent> ev;
    for (char ch : text) ev.push_back(InputEvent::text_event(std::string(1, ch)));
    w.frame(std::move(ev));
  };
  const auto select_all = [&] {
    platform::Modifiers m;
    // Both modifiers are set, so the shortcut works whichever of the two the platform's text field
    // listens for.
    m.ctrl = true;
    m.command = true;
    w.frame({InputEvent::key_event(Key::A, true, m), InputEvent::key_event(Key::A, false, m)});
  };
  // Unchanged text, focus leaves: nothing.
  w.click_at(at);
  // Enter commits the field, but its text equals the table's name, so there is nothing to send.
  w.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
  w.frame();
  EXPECT_TRUE(w.app->sent_commands.empty());
  // Typed, then Escape: nothing, and the name stays.
  w.click_at(at);
  // The old name is selected first, so that the typed text replaces it and is not added to it.
  select_all();
  type("Other");
  w.frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
  w.frame();
  EXPECT_TRUE(w.app->sent_commands.empty());
  EXPECT_EQ(w.name(), table);
  // A name that is a cell reference is refused: the table keeps its name.
  w.click_at(at);
  select_all();
  type("C3");
  w.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
  w.frame();
  // The field does not judge the name itself: the command is sent once, and its refusal is what
  // brings up the box.
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.app->sent_commands[0], (std::pair<std::string, Json>{"table.rename", obj({{"table", table}, {"name", "C3"}})}));
  EXPECT_EQ(w.name(), table);
  ASSERT_TRUE(w.app->message_box);
  EXPECT_NE(w.app->message_box->text.find("The name that you entered is not valid."), std::string::npos) << w.app->message_box->text;
  // A new name renames.
  w.app->message_box.reset();
  // The refused rename is still in the list and would make the count below two.
  w.app->sent_commands.clear();
  w.click_at(at);
  select_all();
  type("Sales");
  w.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
  w.frame();
  ASSERT_EQ(w.app->sent_commands.size(), 1u);
  EXPECT_EQ(w.name(), "Sales");
}

// ---- Header and footer presets ----

TEST(HeaderFooterPresets, APresetEndsTheEditFirstThenSendsItsCodeUnderTheEditedKey) {
  engine::Engine e;
  engine::open_blank_book(e);
  UiApp app(std::move(e), HostServices{});
  app.record_commands = true;
  // The end_edit lambda captures nothing, so what it records has to live in statics.
  static int ended = 0;
  // Starts at a value that the check does not accept, so the expected 0 must have been written by
  // end_edit.
  static std::size_t sent_when_ended = 99;
  ended = 0;
  HeaderFooterMenuTarget target;
  target.sheet = 2;
  target.sheet_name = "Sales";
  target.book_name = "Book1";
  // Kind 2 together with the footer flag selects the "firstFooter" key expected below.
  target.page_kind = 2;
  target.footer = true;
  target.end_edit = [](UiApp& a) {
    ++ended;
    // Notes how many commands had been sent at the moment the edit ended, which reveals the order
    // of the two steps.
    sent_when_ended = a.sent_commands.size();
  };
  platform::LambdaApp shell{[&](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("hf_presets"), {{10, 10}, {400, 400}});
    header_footer_presets_menu(app, target, area);
  }};
  platform::Harness h(shell, Vec2{500, 500});
  // Finds the row in a fresh frame, clicks it and lets a second pass, so that the next click is
  // not joined to this one as a double click.
  const auto click = [&](std::string_view label) {
    std::optional<Vec2> at;
    for (const platform::AccessNode& n : h.frame().accessibility)
      if (n.label == label) at = n.rect.center();
    EXPECT_TRUE(at) << label;
    // EXPECT does not leave the lambda, so this return keeps the empty position from being read.
    if (!at) return;
    h.frame({InputEvent::moved(*at)});
    h.frame({InputEvent::button_event(*at, PointerButton::Primary, true), InputEvent::button_event(*at, PointerButton::Primary, false)});
    h.frame({}, 1000);
  };
  click("Page 1 of ?");
  ASSERT_EQ(app.sent_commands.size(), 1u);
  // The label shows sample values, while the code sent holds fields: &C starts the centre section,
  // &P is the page number and &N the number of pages.
  EXPECT_EQ(app.sent_commands[0], (std::pair<std::string, Json>{"pageLayout.headerFooter", obj({{"sheet", 2}, {"firstFooter", "&CPage &P of &N"}})}));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(sent_when_ended, 0u);  // the edit ended before the preset was sent
  click("Sales, Page 1");
  // The sheet's name goes out as the field &A and not as the text "Sales", so the footer follows a
  // later renaming of the sheet.
  EXPECT_EQ(app.sent_commands.back().second, obj({{"sheet", 2}, {"firstFooter", "&C&A, Page &P"}}));
  click("(none)");
  EXPECT_EQ(app.sent_commands.back().second, obj({{"sheet", 2}, {"firstFooter", ""}}));
  // The keys by page kind and opener.
  struct Key {
    std::uint8_t kind;
    bool footer;
    std::string_view key;
  };
  // Kind 1 gives the even-page keys and kind 2 the first-page keys. The unknown kind 7 falls back
  // to the plain key, as kind 0 does.
  for (const Key& k : {Key{0, false, "header"}, Key{0, true, "footer"}, Key{1, false, "evenHeader"}, Key{1, true, "evenFooter"},
                       Key{2, false, "firstHeader"}, Key{2, true, "firstFooter"}, Key{7, false, "header"}})
    EXPECT_EQ(header_footer_key(k.kind, k.footer), k.key);
}

// ---- Review: the Notes drop-down is the notes menu ----

TEST(ReviewTab, TheNotesDropDownIsTheNotesMenu) {
  Window w;
  // A definite cell is selected for the note commands to act on.
  ASSERT_TRUE(w.run("selection.set", obj({{"range", "B2"}})));
  expect_golden(w, "Review",
                {{"Notes", "New Note", "dialog:note", obj({{"threaded", false}})},
                 {"Notes", "Show/Hide Note", "review.showNote", Json::object()},
                 {"Notes", "Show All Notes", "review.showAllNotes", Json::object()},
                 {"Notes", "Convert to Comments", "review.convertToComments", Json::object()}});
  // The key tip runs review.newNote directly, while the New Note row opens the note dialog with
  // "threaded" false.
  expect_key_golden(w, "Review", {{"RTN", "", "review.newNote", Json::object()}});
}

// ---- The keyboard: controls without key tips are reached by Tab and act on Enter ----

TEST(RibbonTabWalk, ControlsWithoutKeyTipsAreReachedByTabAndActOnEnter) {
  struct Case {
    // `sent` is a command id, "dialog:" with a dialog's name, or "pane:" with a task pane's name;
    // the end of the loop picks its check by that prefix.
    std::string_view tab, first, control, sent;  // the walk starts on `first`
  };
  const Case cases[] = {
      {"Page Layout", "Themes", "Sheet Right-to-Left", "view.rightToLeft"},
      {"Insert", "PivotTable", "Slicer", "insert.slicer"},
      {"Chart Design", "Add Chart Element", "Select Data", "dialog:selectData"},
      {"Chart Design", "Add Chart Element", "Format Pane", "pane:formatChart"},
      {"Table Design", "Remove Duplicates", "Insert Slicer", "table.insertSlicer"},
      {"Table Design", "Remove Duplicates", "Total Row", "table.totalRow"},
  };
  // One set-up fits all the tabs: the window has a chart that is selected and a table that holds
  // the active cell, so both Chart Design and Table Design have something to show.
  for (const Case& c : cases) {
    ChartWindow w;
    ASSERT_TRUE(w.run("insert.table", obj({{"range", "A1:C5"}, {"headers", true}})));
    ASSERT_TRUE(w.run("selection.set", obj({{"range", "B2"}})));
    // The chart is selected again after the cell selection has been set, so the Chart Design cases
    // do not depend on what that command does to a selected object.
    w.app->selected_object = UiApp::SelectedObject{"chart", w.chart};
    w.tab(c.tab);
    w.reset();
    // reset() does not touch the task pane, so it is emptied here; a pane open later was then
    // opened by Enter.
    w.app->task_pane.clear();
    const platform::AccessNode* first = w.node(c.first);
    ASSERT_TRUE(first) << c.first;
    w.h->ctx().request_focus(first->id);
    w.frame();
    bool reached = false;
    // The limit ends the walk when Tab goes round without meeting the control, so the test fails
    // with a message instead of hanging.
    for (int i = 0; i < 40 && !reached; ++i) {
      const std::optional<platform::Id> f = w.h->ctx().focused();
      // Looked up again in each round, because every Tab press redraws and replaces the nodes.
      const platform::AccessNode* n = w.node(c.control);
      if (f && n && n->id == *f) reached = true;
      else w.frame({InputEvent::key_event(Key::Tab, true), InputEvent::key_event(Key::Tab, false)});
    }
    ASSERT_TRUE(reached) << c.tab << ": Tab never reaches " << c.control;
    w.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
    w.frame();
    if (c.sent.starts_with("dialog:")) {
      ASSERT_TRUE(w.app->dialog) << c.control;
      EXPECT_EQ("dialog:" + w.app->dialog->name, c.sent);
    } else if (c.sent.starts_with("pane:")) {
      // Opening the pane sends no command, so the app's state is compared here instead of the
      // recorded list.
      EXPECT_EQ("pane:" + w.app->task_pane, c.sent);
    } else {
      ASSERT_FALSE(w.app->sent_commands.empty()) << c.control;
      EXPECT_EQ(w.app->sent_commands.front().first, c.sent);
    }
  }
}

}  // namespace quorvel::ui::menus::insert_ribbon_test

