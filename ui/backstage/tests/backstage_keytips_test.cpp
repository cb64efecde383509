// The File view by its key tips, as a user types them: Alt, a page's letter, a control's letter.
// Every row of the File view's table is typed into a window of its own and its effect checked:
// the page it opens, the command it sends through the road, the state it changes.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/ribbon.hpp"

namespace quorvel::ui::backstage_keytips_test {
namespace {

using namespace backstage;
using platform::InputEvent;
using platform::Key;
using platform::Modifiers;

constexpr std::uint32_t LEFT_ALT = 226;

// Builds one Alt press or release. The key goes out as Key::Unknown, so only the modifier flag and
// the LEFT_ALT argument tell the receiver which key it is. A release carries m.alt as false.
InputEvent alt(bool pressed) {
  Modifiers m;
  m.alt = pressed;
  return InputEvent::key_event(Key::Unknown, pressed, m, false, LEFT_ALT);
}
// Relies on Key::A to Key::Z and Key::Num0 to Key::Num9 being consecutive: 'C' gives Key::A + 2,
// '7' gives Key::Num0 + 7. Whatever is not a capital letter is taken for a digit, so pass capitals
// and digits only.
Key key_of(char c) { return c >= 'A' && c <= 'Z' ? Key(int(Key::A) + (c - 'A')) : Key(int(Key::Num0) + (c - '0')); }

// The host the cases need: printers to discover, jobs, choosers that record what they were asked.
struct Host {
  // Counters and lists that the lambdas of services() write and the checks read. The first
  // discovery makes discoveries 1.
  int discoveries = 0, open_asked = 0;
  std::vector<std::string> save_asked;
  std::vector<PrintSettings> jobs;
  // The sending ends are kept here and never used, so a submitted job stays unanswered for as long
  // as the window lives.
  std::vector<plenk::ReplySender<PrintReply>> senders;
  // Each lambda captures this, so the Host must stay at its address and outlive the app that holds
  // the services.
  HostServices services() {
    HostServices h;
    h.discover_printers = [this] {
      ++discoveries;
      auto [sender, receiver] = plenk::make_reply_channel<std::vector<plenk::PrinterInfo>>();
      // The answer is sent before the receiver is handed over, so it is already waiting at the
      // first look. testq alone carries true, and the PP case expects the job to go to it.
      sender.send({{"testq", true}, {"other", false}});
      // The explicit move is needed: a name from a structured binding is not moved implicitly by
      // return.
      return std::move(receiver);
    };
    h.submit_print = [this](std::string, PrintSettings s) {
      jobs.push_back(s);
      auto [sender, receiver] = plenk::make_reply_channel<PrintReply>();
      senders.push_back(std::move(sender));
      return std::move(receiver);
    };
    // Returning nullopt is the user cancelling the chooser, so the case can count the question
    // without a file being opened.
    h.pick_open_path = [this]() -> std::optional<std::string> {
      ++open_asked;
      return std::nullopt;
    };
    // Records the suggested name, then cancels, so no test writes a file. Because this service is
    // set, the Save As page offers Browse rather than Download.
    h.pick_save_path = [this](std::string_view suggested) -> std::optional<std::string> {
      save_asked.emplace_back(suggested);
      return std::nullopt;
    };
    return h;
  }
};

// Member order matters: members are destroyed in reverse, so the harness goes before the app it
// draws and the app before the host its services point into.
struct Window {
  Host host;
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  Window() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), host.services());
    app->record_commands = true;
    // Fills the recent list with book1 to book9, enough for the rows O1 to O9. The files do not
    // exist, so opening one cannot change the workbook.
    for (int i = 0; i < 9; ++i) app->ui_state.recent.push_back("/nowhere/book" + std::to_string(i + 1) + ".xlsx");
    install_backstage(*app);
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1400, 1000});
    // Two pages to print: A1 to A80.
    EXPECT_TRUE(run_ui_command(*app, "cell.set", Json{{"cell", "A1"}, {"input", "head"}}));
    EXPECT_TRUE(run_ui_command(*app, "cell.set", Json{{"cell", "A80"}, {"input", "tail"}}));
    EXPECT_TRUE(run_ui_command(*app, "ui.backstage", Json{{"page", "home"}}));
    for (int i = 0; i < 3; ++i) frame();
    // Drops the commands of the set-up above, so that sent() starts empty for tests that do not
    // clear it themselves.
    app->sent_commands.clear();
  }
  // The recent-files worker wakes this window: it lets go of it before the window goes.
  ~Window() { stop_recent_files_worker(2000); }
  void frame(std::vector<InputEvent> events = {}) { h->frame(std::move(events), 16); }
  // Press and release arrive in one frame. The empty frame after it lets the view draw the result
  // before a check reads it.
  void press(Key k) {
    frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)});
    frame();
  }
  // Alt, then each key as the window system delivers it (the key, the text it typed, the release).
  void tips(std::string_view keys) {
    frame({alt(true), alt(false)});
    frame();
    for (const char c : keys) {
      // Capitals become the small letters a keyboard types: 'P' (80) + 32 is 'p' (112). Digits
      // pass unchanged.
      const char lower = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
      frame({InputEvent::key_event(key_of(c), true), InputEvent::text_event(std::string(1, lower)),
             InputEvent::key_event(key_of(c), false)});
      frame();
    }
  }
  void type(std::string_view text) {
    frame({InputEvent::text_event(std::string(text))});
    frame();
  }
  // Gives the open page's name, or "closed" when there is no File view, so checks need not test
  // the pointer first.
  std::string page() const { return app->backstage ? std::string(BACKSTAGE_PAGES[app->backstage->page]) : "closed"; }
  std::vector<std::pair<std::string, Json>> sent() const { return app->sent_commands; }
  bool popup_open() { return h->ctx().any_popup_open(); }
};

using Sent = std::vector<std::pair<std::string, Json>>;
Sent one(std::string id, Json params = Json::object()) { return {{std::move(id), std::move(params)}}; }

// The two halves of one row's test: before prepares the window, then the keys are typed, then
// check looks at the result.
struct Case {
  std::function<void(Window&)> before;  // may be empty
  std::function<void(Window&)> check;
};

// Moving between pages must leave the command list empty.
void expect_page(Window& w, std::string_view page) {
  EXPECT_EQ(w.page(), page);
  EXPECT_TRUE(w.sent().empty());
}
Case page_case(std::string page) {
  return {nullptr, [page](Window& w) {
            expect_page(w, page);
            EXPECT_TRUE(w.app->keytips.sequence) << "the page's own key tips show next";
          }};
}
// Compares the whole list, so an extra or repeated command fails too. The default is for commands
// that leave the File view; the option rows pass "options" because that page stays open.
Case sends(Sent expected, std::string page_after = "closed") {
  return {nullptr, [expected, page_after](Window& w) {
            EXPECT_EQ(w.sent(), expected);
            EXPECT_EQ(w.page(), page_after);
          }};
}
Case opens_list() {
  return {nullptr, [](Window& w) {
            EXPECT_TRUE(w.popup_open());
            EXPECT_TRUE(w.sent().empty());
          }};
}
Case opens_dialog(std::string name) {
  return {nullptr, [name](Window& w) {
            // A fatal assertion returns from the lambda, so the name below is never read from a
            // missing dialog.
            ASSERT_TRUE(w.app->dialog);
            EXPECT_EQ(w.app->dialog->name, name);
          }};
}
// A recent row opens its file (which does not exist: the open fails and says so).
Case opens_recent(int n) {
  return {nullptr, [n](Window& w) {
            ASSERT_FALSE(w.sent().empty());
            EXPECT_EQ(w.sent().front().first, "file.open");
            // Searches the serialized parameters for the path, so the check does not depend on the
            // name of the parameter that holds it.
            EXPECT_EQ(w.sent().front().second.dump().find("/nowhere/book" + std::to_string(n) + ".xlsx") != std::string::npos, true)
                << w.sent().front().second.dump();
          }};
}
// A property field takes the keys; leaving it with a new text writes that property.
Case edits_property(std::string key) {
  // The first key tip only puts the cursor in the field. Q is then its whole text, and Tab leaves
  // it, which must send one command with that property and no other.
  return {nullptr, [key](Window& w) {
            w.frame();
            EXPECT_TRUE(backstage_typing(w.h->ctx()));
            w.type("Q");
            w.press(Key::Tab);
            EXPECT_EQ(w.sent(), one("file.properties", Json{{key, "Q"}}));
          }};
}
Case exports(std::string suggested) {
  return {nullptr, [suggested](Window& w) {
            EXPECT_EQ(w.host.save_asked, (std::vector<std::string>{suggested}));
            EXPECT_EQ(w.page(), "export") << "cancelled: the view stays";
          }};
}

// Maps each key sequence, spelled as in the table, to its check. A new table row needs an entry
// here or the test below fails.
std::map<std::string, Case> cases() {
  std::map<std::string, Case> c;
  c["B"] = {nullptr, [](Window& w) { EXPECT_EQ(w.page(), "closed"); }};
  for (const auto& [keys, page] : std::vector<std::pair<std::string, std::string>>{
           {"H", "home"}, {"N", "new"}, {"O", "open"}, {"I", "info"}, {"A", "saveAs"}, {"P", "print"}, {"E", "export"}, {"T", "options"}})
    c[keys] = page_case(page);
  c["S"] = {nullptr, [](Window& w) { expect_page(w, "saveAs"); }};  // no path yet: Save As
  c["C"] = sends(one("file.close"));
  // Both pages offer the same new-workbook rows, so this makes eight cases: HL, HU, HD, HG and the
  // same with N.
  for (const std::string p : {"H", "N"}) {
    c[p + "L"] = sends(one("file.new"));
    c[p + "U"] = sends(one("file.new", Json{{"sample", "budget"}}));
    c[p + "D"] = sends(one("file.new", Json{{"sample", "sales"}}));
    c[p + "G"] = sends(one("file.new", Json{{"sample", "grades"}}));
  }
  // The home page has eight numbered recent rows and the open page nine, hence the different
  // limits.
  for (int n = 1; n <= 8; ++n) c["H" + std::to_string(n)] = opens_recent(n);
  for (int n = 1; n <= 9; ++n) c["O" + std::to_string(n)] = opens_recent(n);
  c["HM"] = {nullptr, [](Window& w) { expect_page(w, "open"); }};
  c["OB"] = {nullptr, [](Window& w) { EXPECT_EQ(w.host.open_asked, 1); }};
  c["IP"] = opens_dialog("protectWorkbook");
  for (const auto& [keys, key] : std::vector<std::pair<std::string, std::string>>{{"IT", "title"},
                                                                                 {"IS", "subject"},
                                                                                 {"IA", "author"},
                                                                                 {"IC", "company"},
                                                                                 {"IK", "keywords"},
                                                                                 {"ID", "description"}})
    c[keys] = edits_property(key);
  c["AY"] = opens_list();
  // Browse with the default type opens the saveAs dialog, which must ask the host for a path
  // exactly once. The suggested name is not checked.
  c["AB"] = {nullptr, [](Window& w) { EXPECT_EQ(w.host.save_asked.size(), 1u); }};
  c["PP"] = {nullptr, [](Window& w) {
               ASSERT_EQ(w.host.jobs.size(), 1u);
               EXPECT_EQ(w.host.jobs[0].printer, "testq");
             }};
  c["PI"] = opens_list();
  c["PD"] = opens_list();
  c["PS"] = opens_list();
  // Two in all: reaching the print page asks for the printers, and R asks again.
  c["PR"] = {nullptr, [](Window& w) { EXPECT_EQ(w.host.discoveries, 2); }};
  c["PC"] = {nullptr, [](Window& w) {
               for (int i = 0; i < 3; ++i) w.frame();
               EXPECT_TRUE(backstage_typing(w.h->ctx()));
             }};
  c["PG"] = {nullptr, [](Window& w) { EXPECT_TRUE(w.app->print.grayscale); }};
  c["PF"] = {nullptr, [](Window& w) { EXPECT_TRUE(w.app->backstage && w.app->backstage->fit_to_page); }};
  c["PU"] = opens_dialog("pageSetup");
  // The index counts from 0, so 1 is the second page. It exists because the window's sheet is
  // filled from A1 to A80.
  c["PN"] = {nullptr, [](Window& w) { EXPECT_EQ(w.app->backstage->preview_page, 1u); }};
  // Starts on the second page, since a check for 0 would pass without any key from the first. The
  // P typed next selects the print page again and must not spoil the step back from 1 to 0.
  c["PV"] = {[](Window& w) {
               ASSERT_TRUE(run_ui_command(*w.app, "ui.backstage", Json{{"page", "print"}}));
               w.frame();
               w.app->backstage->preview_page = 1;
               w.frame();
             },
             [](Window& w) { EXPECT_EQ(w.app->backstage->preview_page, 0u); }};
  // The suggestion is the unsaved book's name with the extension of the chosen format.
  c["EP"] = exports("Book1.pdf");
  c["EC"] = exports("Book1.csv");
  c["EH"] = exports("Book1.html");
  c["TT"] = opens_list();
  c["TL"] = opens_list();
  c["TF"] = sends(one("view.formulaBar", Json{{"on", false}}), "options");
  c["TA"] = {nullptr, [](Window& w) {
               ASSERT_EQ(w.sent().size(), 1u);
               EXPECT_EQ(w.sent()[0].first, "options.autoComplete");
             }};
  // Autosave is state of the app, not of the workbook, so it must switch on without any command.
  c["TS"] = {nullptr, [](Window& w) {
               EXPECT_TRUE(w.app->autosave);
               EXPECT_TRUE(w.sent().empty());
             }};
  c["TU"] = sends({}, "options");  // already automatic: nothing to send
  c["TE"] = sends(one("formulas.calculationOptions", Json{{"mode", "automaticExceptTables"}}), "options");
  c["TM"] = sends(one("formulas.calculationOptions", Json{{"mode", "manual"}}), "options");
  c["TI"] = sends(one("formulas.calculationOptions", Json{{"iterative", true}}), "options");
  return c;
}

TEST(BackstageKeyTips, EveryRowReachesItsControl) {
  const std::map<std::string, Case> all = cases();
  for (const keytips::KeyTipEntry& row : backstage_keytip_table()) {
    SCOPED_TRACE(std::string(row.keys));
    const auto it = all.find(std::string(row.keys));
    ASSERT_NE(it, all.end()) << "no case for the row";
    // A fresh window for each row keeps pages, counters and commands of one row out of the next.
    Window w;
    if (it->second.before) it->second.before(w);
    // Cleared after before has run, so check sees only what the keys caused.
    w.app->sent_commands.clear();
    w.tips(row.keys);
    it->second.check(w);
  }
  // Every row has found its case by now, so with unique keys a larger map means a leftover case.
  // The next test checks that uniqueness.
  EXPECT_EQ(all.size(), backstage_keytip_table().size()) << "a case for a row the table lacks";
}

TEST(BackstageKeyTips, TheTableIsUnambiguous) {
  // No sequence is another's prefix unless that one is a page (whose controls follow it).
  const auto table = backstage_keytip_table();
  for (const keytips::KeyTipEntry& a : table)
    for (const keytips::KeyTipEntry& b : table) {
      if (&a == &b) continue;
      EXPECT_NE(a.keys, b.keys);
      // "P" may begin "PP" because P is a page. Were a plain control a prefix, it would act at
      // once and the longer sequence could never be typed.
      if (b.keys.size() > a.keys.size() && b.keys.starts_with(a.keys)) EXPECT_EQ(a.kind, keytips::KeyTipKind::Tab) << a.keys;
    }
}

TEST(BackstageKeyTips, EscapeStepsBackBeforeTheViewCloses) {
  Window w;
  w.tips("P");
  EXPECT_EQ(w.page(), "print");
  ASSERT_TRUE(w.app->keytips.sequence);
  // The sequence has three states: "P" inside a page's tips, "" at the top level, and no value
  // when tips are hidden. Each Escape goes one state back, and only the last closes the view.
  EXPECT_EQ(*w.app->keytips.sequence, "P");
  w.press(Key::Escape);
  ASSERT_TRUE(w.app->keytips.sequence);
  EXPECT_EQ(*w.app->keytips.sequence, "");
  w.press(Key::Escape);
  EXPECT_FALSE(w.app->keytips.sequence);
  EXPECT_EQ(w.page(), "print");
  w.press(Key::Escape);
  EXPECT_EQ(w.page(), "closed");
}

TEST(BackstageKeyTips, AFieldBeingTypedInKeepsItsKeys) {
  Window w;
  w.tips("IA");
  w.frame();
  ASSERT_TRUE(backstage_typing(w.h->ctx()));
  // Alt and letters now type into the field: no page changes.
  w.frame({alt(true), alt(false)});
  // T is also the letter of the options page, so a leak from the field to the key tips would show
  // as a page change.
  w.type("T");
  EXPECT_EQ(w.page(), "info");
  EXPECT_FALSE(w.app->keytips.sequence);
  // Index 2 is the author, the field that IA reached.
  EXPECT_EQ(w.app->backstage->properties[2], "T");
}

TEST(BackstageKeyTips, TheDropDownsChooseByArrowsAndEnter) {
  Window w;
  w.tips("TT");
  ASSERT_TRUE(w.popup_open());
  // System, Light, Dark: down to Dark.
  for (int i = 0; i < 3; ++i) w.press(Key::ArrowDown);
  w.press(Key::Enter);
  // Stops here on an empty list, as back() on it would be undefined.
  ASSERT_FALSE(w.sent().empty());
  EXPECT_EQ(w.sent().back().first, "view.theme");
}

}  // namespace
}  // namespace quorvel::ui::backstage_keytips_test

namespace quorvel::ui::backstage_keytips_test {
namespace {

// From the sheet: Alt shows F on the File button, F opens the File view with its own letters
// (S, A, P ... on its rows), and A then opens Save As.
TEST(BackstageKeyTips, FFromTheRibbonOpensTheFileViewWithItsLetters) {
  Window w;
  ribbon::install_ribbon(*w.app);
  // The window opens with the File view showing. Closing it puts the sheet and ribbon in front,
  // where this Alt must start.
  w.app->backstage.reset();
  w.frame();
  w.frame({alt(true), alt(false)});
  w.frame();
  // Collects the letters from the shapes drawn in the last frame, so it must be called again after
  // each change. The File view's badges are looked for on the same layer as the ribbon's.
  auto badge_texts = [&] {
    std::vector<std::string> out;
    const auto layer = w.h->ctx().shapes().layer_of("ribbon_keytips");
    for (const platform::Shape& s : w.h->ctx().shapes().shapes())
      if (s.layer == layer && s.kind == platform::ShapeKind::Text && s.galley) out.push_back(s.galley->text);
    return out;
  };
  std::vector<std::string> badges = badge_texts();
  EXPECT_NE(std::find(badges.begin(), badges.end(), "F"), badges.end()) << "the File button shows its letter";
  // Sent by hand because tips() would tap Alt again, and the key tips are already showing.
  w.frame({InputEvent::key_event(Key::F, true), InputEvent::text_event("f"), InputEvent::key_event(Key::F, false)});
  w.frame();
  EXPECT_EQ(w.page(), "home");
  ASSERT_TRUE(w.app->keytips.sequence);
  // The F is used up by opening the view: the sequence starts again at the top level, so a single
  // A is enough below.
  EXPECT_EQ(*w.app->keytips.sequence, "");
  badges = badge_texts();
  for (const char* letter : {"A", "S", "P"}) EXPECT_NE(std::find(badges.begin(), badges.end(), letter), badges.end()) << letter;
  w.frame({InputEvent::key_event(Key::A, true), InputEvent::text_event("a"), InputEvent::key_event(Key::A, false)});
  w.frame();
  EXPECT_EQ(w.page(), "saveAs");
}

// The print view's pages turn by the keys: Page Down, Right and Down to the next (never past the
// last), Page Up, Left and Up back (never before the first).
TEST(BackstageKeyTips, TheKeysTurnThePrintPreviewsPages) {
  const struct {
    Key key;
    // Page indexes from 0, with two pages in all. The cases 1 to 1 and 0 to 0 are the stops at
    // either end; as the values are unsigned, a step below 0 would show as a huge number.
    std::size_t from, to;
  } cases[] = {
      {Key::PageDown, 0, 1}, {Key::ArrowRight, 0, 1}, {Key::ArrowDown, 0, 1}, {Key::PageDown, 1, 1},
      {Key::PageUp, 1, 0},   {Key::ArrowLeft, 1, 0},  {Key::ArrowUp, 1, 0},   {Key::PageUp, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key));
    Window w;
    ASSERT_TRUE(run_ui_command(*w.app, "ui.backstage", Json{{"page", "print"}}));
    w.frame();
    // Set only after a frame has drawn the print page, then drawn once more, so that the key acts
    // on the starting page.
    w.app->backstage->preview_page = c.from;
    w.frame();
    w.press(c.key);
    ASSERT_TRUE(w.app->backstage);
    EXPECT_EQ(w.app->backstage->preview_page, c.to);
  }
}

}  // namespace
}  // namespace quorvel::ui::backstage_keytips_test
