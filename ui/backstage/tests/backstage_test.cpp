// The File view driven like a user: rows clicked and keys pressed through the harness, then the
// commands it sent, the page it shows and what it drew.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/printing/page_picture.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::backstage_test {
using namespace backstage;
namespace {

using platform::AccessNode;
using platform::Harness;
using platform::InputEvent;
using platform::Key;
using platform::PointerButton;

// Drives the File view through a headless harness and checks the result on three sides: which page
// is open, which commands were recorded and which accessibility nodes the last frame left. The
// fixture owns the app and a harness over it; its helpers feed input as frames, and frame()
// replaces the node list that the lookups search. A test normally calls open(), which clears the
// recorded commands, then clicks or presses keys, then reads page(), sent() or the app's state.
// The print tests at the end reuse the fixture with a host that hands them the reply end of each
// print job.
struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<Harness> h;
  std::vector<AccessNode> nodes;
  explicit Fixture(HostServices host = {}) {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    // Without this the tests would have no sent_commands to compare.
    app->record_commands = true;
    install_backstage(*app);
    // The harness works on the app by reference, so it is declared after it and destroyed before
    // it.
    h = std::make_unique<Harness>(*app, platform::Vec2{1200, 800});
    for (int i = 0; i < 3; ++i) frame();
  }
  // Runs one frame and copies its accessibility nodes. The assignment overwrites the old list, so
  // a pointer got from node() or any_node() must not be used after the next call.
  void frame(std::vector<InputEvent> events = {}) {
    auto f = h->frame(std::move(events), 16);
    nodes.assign(f.accessibility.begin(), f.accessibility.end());
  }
  void open(std::string_view page) {
    // A failed ASSERT in a helper leaves only the helper; the test itself goes on, with the
    // earlier page still showing.
    ASSERT_TRUE(run_ui_command(*app, "ui.backstage", Json{{"page", std::string(page)}}));
    frame();
    frame();
    // Drops whatever opening the page recorded, so sent() afterwards holds only what the test's
    // own actions caused.
    app->sent_commands.clear();
  }
  // A navigation row (196 wide), else any node with the label.
  const AccessNode* node(std::string_view label) const {
    // The width decides between a navigation row and page content with the same label; content is
    // returned only when no row matches.
    for (const AccessNode& n : nodes)
      if (n.label == label && n.rect.width() == 196) return &n;
    return any_node(label);
  }
  // Returns the first match in the frame's node order, or null when the last frame had no such
  // label.
  const AccessNode* any_node(std::string_view label) const {
    for (const AccessNode& n : nodes)
      if (n.label == label) return &n;
    return nullptr;
  }
  // Presses in one frame and releases in the next, as a real click spans frames; the third frame
  // lets the nodes show the outcome.
  void click(std::string_view label) {
    const AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    // Copied out before the first frame() call, which replaces the nodes that n points into.
    const platform::Vec2 at = n->rect.center();
    frame({InputEvent::moved(at), InputEvent::button_event(at, PointerButton::Primary, true)});
    frame({InputEvent::button_event(at, PointerButton::Primary, false)});
    frame();
  }
  void key(Key k) {
    frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)});
    frame();
  }
  // The command ids in sending order, without their parameters; tests that care about those read
  // sent_commands directly.
  std::vector<std::string> sent() const {
    std::vector<std::string> ids;
    for (const auto& [id, params] : app->sent_commands) ids.push_back(id);
    return ids;
  }
  // An empty app->backstage means the view is closed; otherwise its page is an index into
  // BACKSTAGE_PAGES.
  std::string page() const { return app->backstage ? std::string(BACKSTAGE_PAGES[app->backstage->page]) : "closed"; }
};

TEST(BackstageFrame, NavigationColumnSelectsPagesAndCloses) {
  Fixture f;
  f.open("home");
  ASSERT_EQ(f.page(), "home");
  // Looked up once and read before any further frame, while the pointer is still valid.
  const AccessNode* home = f.node("Home");
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->selected);
  EXPECT_FLOAT_EQ(home->rect.width(), 196);
  EXPECT_FLOAT_EQ(home->rect.height(), 38);
  for (const auto& [label, page] : std::vector<std::pair<std::string, std::string>>{
           {"New", "new"}, {"Open", "open"}, {"Info", "info"}, {"Save As", "saveAs"}, {"Export", "export"}, {"Options", "options"}}) {
    f.click(label);
    EXPECT_EQ(f.page(), page) << label;
    ASSERT_TRUE(f.node(label)) << label;
    EXPECT_TRUE(f.node(label)->selected) << label;
  }
  // The selected row again keeps the page; Back closes.
  f.click("Options");
  EXPECT_EQ(f.page(), "options");
  f.click("Back");
  EXPECT_EQ(f.page(), "closed");
}

// The blank book has never been saved, so Save has no path to write to and turns to the Save As
// page instead.
TEST(BackstageFrame, SaveWithoutPathOpensSaveAsAndCloseRunsFileClose) {
  Fixture f;
  f.open("home");
  f.click("Save");
  EXPECT_EQ(f.page(), "saveAs");
  // Checked before Close is clicked: Save only changed the page and sent no command.
  EXPECT_TRUE(f.sent().empty());
  f.click("Close");
  EXPECT_EQ(f.page(), "closed");
  EXPECT_EQ(f.sent(), (std::vector<std::string>{"file.close"}));
}

TEST(BackstageFrame, KeyboardWalksTheColumnAndEscapeCloses) {
  Fixture f;
  f.open("home");
  // Tab reaches the first row (Back); the arrows walk down; Enter opens the row's page.
  for (int i = 0; i < 40 && f.h->ctx().focused() != std::optional<platform::Id>(f.node("Back")->id); ++i) f.key(Key::Tab);
  // The loop above also ends after 40 Tabs without success; this tells that case from having
  // reached Back.
  ASSERT_EQ(f.h->ctx().focused(), std::optional<platform::Id>(f.node("Back")->id));
  // From Back, two steps down land on New, which Enter then opens.
  f.key(Key::ArrowDown);
  f.key(Key::ArrowDown);
  f.key(Key::Enter);
  EXPECT_EQ(f.page(), "new");
  // A focused control lets go on the first Escape; the second closes the view.
  f.key(Key::Escape);
  EXPECT_EQ(f.page(), "new");
  f.key(Key::Escape);
  EXPECT_EQ(f.page(), "closed");
}

TEST(BackstageFrame, EscapeWaitsForADialogOrMessage) {
  Fixture f;
  f.open("info");
  // Set directly on the app, so the key press meets a message that is already up; Escape must then
  // leave the view underneath alone.
  f.app->message_box = MessageBox{"Ombrisk", "text"};
  f.key(Key::Escape);
  EXPECT_EQ(f.page(), "info");
}

TEST(BackstageRecent, HomeShowsEightAndTheLinkFromNine) {
  for (std::size_t count : {8u, 9u}) {
    Fixture f;
    // Names count from zero, so book7 is the eighth entry and book8 the ninth. The list is filled
    // before the view opens.
    for (std::size_t i = 0; i < count; ++i) f.app->ui_state.recent.push_back("/nowhere/book" + std::to_string(i) + ".xlsx");
    f.open("home");
    EXPECT_TRUE(f.node("book7.xlsx")) << count;
    EXPECT_FALSE(f.node("book8.xlsx")) << count;
    EXPECT_EQ(bool(f.node("More workbooks")), count == 9) << count;
    if (count == 9) {
      f.click("More workbooks");
      EXPECT_EQ(f.page(), "open");
      // The ninth file, left off the home page, is listed on the page the link leads to.
      EXPECT_TRUE(f.node("book8.xlsx"));
    }
  }
}

TEST(BackstageRecent, AgesReadAsTheModifiedColumnSays) {
  // The pairs sit on either side of each change of unit: 60 seconds, an hour, one day, two days,
  // 14 days, 61 days (5270400 s) and 731 days (63158400 s). Counts are cut, not rounded: 1209599 s
  // is just under 14 days and reads 13. A negative age, a time ahead of the clock, reads as now.
  const std::vector<std::pair<double, std::string>> cases = {
      {-5, "Just now"},           {0, "Just now"},           {59.9, "Just now"},        {60, "1 min ago"},
      {3599, "59 min ago"},       {3600, "1 h ago"},         {86399, "23 h ago"},       {86400, "Yesterday"},
      {172799, "Yesterday"},      {172800, "2 days ago"},    {1209599, "13 days ago"},  {1209600, "2 weeks ago"},
      {5270399, "8 weeks ago"},   {5270400, "2 months ago"}, {63158399, "24 months ago"}, {63158400, "2 years ago"},
  };
  for (const auto& [age, text] : cases) EXPECT_EQ(modified_text(Language::English, age), text) << age;
  // Both placeholders are replaced, and 3.9 is cut to 3.
  EXPECT_EQ(relative_count_text(Language::English, "{n} of {n}", 3.9), "3 of 3");
}

TEST(BackstageRecent, WorkerReadsTimesOffTheUiThreadAndMarksMissingFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvel_backstage_recent";
  std::filesystem::create_directories(dir);
  const std::string present = (dir / "here.xlsx").string();
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // view opens. Its content is no workbook; the test only needs it to exist.
  std::ofstream(present) << "x";
  Fixture f;
  f.app->ui_state.recent = {present, (dir / "gone.xlsx").string()};
  f.open("open");
  // One worker at a time in the process: another test's may still run before this one starts.
  for (int i = 0; i < 400 && (!f.app->backstage || f.app->backstage->recent_copy.size() < 2); ++i) {
    // With 400 rounds of 5 ms the wait gives up after two seconds or a little more, and the
    // assertions below then report the missing entries.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    f.frame();
  }
  EXPECT_TRUE(f.node("here.xlsx"));
  ASSERT_TRUE(f.app->backstage);
  const auto& copy = f.app->backstage->recent_copy;
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_FALSE(copy.at(present).not_available);
  EXPECT_TRUE(copy.at((dir / "gone.xlsx").string()).not_available);
  // A new opening reads every time again, into a new map.
  const auto first_map = f.app->backstage->recent_times;
  // The map was copied out first because Back closes the view and empties app->backstage; the
  // reference `copy` must not be used from here on either.
  f.click("Back");
  f.open("open");
  EXPECT_NE(f.app->backstage->recent_times, first_map);
  // The worker belongs to the process, not to the fixture. It is stopped before the folder is
  // removed, so it neither reads there during the removal nor runs on into the next test.
  stop_recent_files_worker(200);
  EXPECT_FALSE(recent_files_worker_running());
  std::filesystem::remove_all(dir);
}

TEST(BackstagePages, NewTilesCreateWorkbooks) {
  Fixture f;
  f.open("new");
  f.click("Blank workbook");
  EXPECT_EQ(f.page(), "closed");
  // Opening again clears the command the first tile recorded, so the Gradebook's is the only one
  // left to check.
  f.open("new");
  f.click("Gradebook");
  ASSERT_EQ(f.app->sent_commands.size(), 1u);
  EXPECT_EQ(f.app->sent_commands[0].second, (Json{{"sample", "grades"}}));
}

TEST(BackstagePages, ExportProposesTheStemAndCorrectsTheExtension) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvel_backstage_export";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The picker below captures both lists by reference; declared before the fixture, they outlive
  // the app that holds the picker.
  std::vector<std::string> asked;
  std::vector<std::string> answers;
  HostServices host;
  host.pick_save_path = [&](std::string_view suggested) -> std::optional<std::string> {
    asked.emplace_back(suggested);
    // Running out of prepared answers stands for the user cancelling the chooser.
    if (answers.empty()) return std::nullopt;
    std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  Fixture f(std::move(host));
  // Only the last extension is replaced, so the proposed name keeps its inner dot:
  // report.final.pdf.
  f.app->engine.active_book()->name = "report.final.xlsx";
  answers = {(dir / "copy.txt").string()};
  EXPECT_TRUE(export_workbook_copy(*f.app, "pdf"));
  EXPECT_EQ(asked, (std::vector<std::string>{"report.final.pdf"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "copy.pdf"));
  // Corrected onto a file that exists: the chooser is asked again (and confirms the overwrite).
  asked.clear();
  // copy.txt is corrected to copy.pdf, which the first export left behind, so the chooser is asked
  // a second time with that name. The second answer already has the right extension and is taken
  // without a third question, although the file exists.
  answers = {(dir / "copy.txt").string(), (dir / "copy.pdf").string()};
  EXPECT_TRUE(export_workbook_copy(*f.app, "pdf"));
  EXPECT_EQ(asked, (std::vector<std::string>{"report.final.pdf", "copy.pdf"}));
  // Cancelled: nothing written, no message.
  asked.clear();
  // Both answers were used up above, so the picker now returns nothing.
  EXPECT_FALSE(export_workbook_copy(*f.app, "csv"));
  EXPECT_FALSE(f.app->message_box);
  EXPECT_FALSE(export_workbook_copy(*f.app, "docx"));
  std::filesystem::remove_all(dir);
}

// A default HostServices has no pick_save_path; the export ends in a message and the view stays on
// its page.
TEST(BackstagePages, ExportWithoutAPickerSaysSo) {
  Fixture f;
  f.open("export");
  f.click("Create PDF");
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->text, "Exporting needs a file picker, which this window doesn't have.");
  EXPECT_EQ(f.page(), "export");
}

TEST(BackstagePages, InfoShowsTheBookAndWritesAChangedPropertyOnFocusLoss) {
  Fixture f;
  f.open("info");
  const AccessNode* field = nullptr;
  // The field is found by kind, as the first in node order; the checks below show it is the title.
  for (const AccessNode& n : f.nodes)
    if (n.kind == "text_field" && !field) field = &n;
  ASSERT_TRUE(field);
  // Kept as a position because it serves two clicks, with frames in between that replace the
  // nodes.
  const platform::Vec2 at = field->rect.center();
  f.frame({InputEvent::moved(at), InputEvent::button_event(at, PointerButton::Primary, true)});
  f.frame({InputEvent::button_event(at, PointerButton::Primary, false)});
  // Leaving without a change sends nothing.
  f.key(Key::Tab);
  EXPECT_TRUE(f.sent().empty());
  f.frame({InputEvent::moved(at), InputEvent::button_event(at, PointerButton::Primary, true)});
  f.frame({InputEvent::button_event(at, PointerButton::Primary, false)});
  f.frame({InputEvent::text_event("Plan")});
  ASSERT_TRUE(f.app->backstage);
  // Typing changes only the view's own copy of the property; the command goes out when the field
  // loses focus.
  EXPECT_EQ(f.app->backstage->properties[0], "Plan");
  f.key(Key::Tab);
  ASSERT_EQ(f.sent(), (std::vector<std::string>{"file.properties"}));
  // Only the changed property is sent, not the whole set.
  EXPECT_EQ(f.app->sent_commands[0].second, (Json{{"title", "Plan"}}));
  EXPECT_EQ(f.app->engine.active_book()->model->props.title, "Plan");
}

TEST(BackstagePages, OptionsRowsSendTheirCommands) {
  Fixture f;
  f.open("options");
  EXPECT_TRUE(f.node("Manual"));
  f.click("Light");  // the theme drop-down's face
  // The choice is a node only once the previous click has opened the list, so the order of the two
  // clicks matters.
  f.click("Dark");
  f.click("Show formula bar");
  f.click("Enable AutoComplete for cell values");
  f.click("Manual");
  f.click("Save .xlsx workbooks automatically after every change");
  // Last: from the next frame on the page is German.
  f.click("English");
  f.click("Deutsch");
  // Autosave is switched on the app without a command, which is why six changed settings leave
  // five ids below.
  EXPECT_TRUE(f.app->autosave);
  std::vector<std::string> sent = f.sent();
  EXPECT_EQ(sent, (std::vector<std::string>{"view.theme", "view.formulaBar", "options.autoComplete",
                                            "formulas.calculationOptions", "app.language.set"}));
  EXPECT_EQ(f.app->sent_commands[0].second, (Json{{"mode", "dark"}}));
  EXPECT_EQ(f.app->sent_commands[4].second, (Json{{"language", "de"}}));
  EXPECT_TRUE(f.node("Speichern"));  // "Save" in German
}

}  // namespace
}  // namespace quorvel::ui::backstage_test

namespace quorvel::ui::backstage_print_test {
namespace {

using namespace backstage;
using backstage_test::Fixture;

// A host whose print jobs the test answers.
struct PrintHost {
  // One sender per submitted job, in order. Sending on it answers the job; destroying it
  // unanswered is how the tests play a worker that died.
  std::vector<plenk::ReplySender<PrintReply>> senders;
  std::vector<PrintSettings> asked;
  HostServices host() {
    HostServices h;
    // The callback captures this, so the PrintHost has to outlive the app; the tests declare it
    // before their Fixture.
    h.submit_print = [this](std::string pdf, PrintSettings s) {
      EXPECT_TRUE(pdf.starts_with("%PDF-"));
      asked.push_back(s);
      auto [sender, receiver] = plenk::make_reply_channel<PrintReply>();
      senders.push_back(std::move(sender));
      return std::move(receiver);
    };
    return h;
  }
};

TEST(PrintFromTheUi, SubmissionsAreAnnouncedOnce) {
  PrintHost ph;
  Fixture f(ph.host());
  auto r = run_ui_command(*f.app, "ui.printSubmit", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Select an available printer in File > Print before submitting.");
  // Filled in by hand in place of printer discovery.
  f.app->print.printers = {{"testq", true}};
  f.app->print.printer = "testq";
  f.app->print.copies = 2;
  // The same receipt twice shows that a second job is announced even when its text is no
  // different; the blank one shows that a receipt of spaces is left out of the message.
  for (const std::string receipt : {"request id is testq-1", "request id is testq-1", "   "}) {
    auto ok = run_ui_command(*f.app, "ui.printSubmit", Json::object());
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok.value()["pending"], true);
    // While a job awaits its answer, another submission is refused with the same words as a
    // missing printer.
    auto busy = run_ui_command(*f.app, "ui.printSubmit", Json::object());
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), "Select an available printer in File > Print before submitting.");
    // Clears any toast from before the answer, so the one checked below can only come from the
    // reply.
    f.app->toast.reset();
    ph.senders.back().send({true, receipt});
    f.frame();
    ASSERT_TRUE(f.app->toast) << receipt;
    EXPECT_EQ(f.app->toast->text, receipt == "   " ? "Print job submitted." : "Print job submitted: " + receipt);
    f.app->toast.reset();
    f.frame();
    EXPECT_FALSE(f.app->toast) << "told once";
  }
  EXPECT_EQ(ph.asked.back().copies, 2u);
  ASSERT_TRUE(run_ui_command(*f.app, "ui.printSubmit", Json::object()));
  // A refused job is reported in a message box rather than a toast.
  ph.senders.back().send({false, "the printer is not available: testq"});
  f.frame();
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->text, "Print failed: the printer is not available: testq");
  f.app->message_box.reset();
  // That this submission is accepted shows the failed job no longer counts as pending.
  ASSERT_TRUE(run_ui_command(*f.app, "ui.printSubmit", Json::object()));
  // Destroys the sender without a reply, which the next frame must report instead of waiting
  // forever.
  ph.senders.clear();
  f.frame();
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->text, "Print failed: the printing worker stopped.");
}

TEST(PrintFromTheUi, WithoutAPrintServiceSaysSo) {
  Fixture f;
  auto r = run_ui_command(*f.app, "ui.printSubmit", Json::object());
  ASSERT_FALSE(r);
  // No printer is chosen here either, so this text also shows that the missing service is reported
  // ahead of the missing printer.
  EXPECT_EQ(r.error(), "Printing is unavailable here; export a PDF instead.");
}

TEST(PrintPage, PreviewFollowsTheWorkbookAndPages) {
  PrintHost ph;
  Fixture f(ph.host());
  f.open("print");
  // An empty sheet prints nothing; the Print button waits for a printer.
  EXPECT_TRUE(f.app->backstage);
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "42"}}));
  // Row 80 lies beyond the first page, which gives the pager a second one. Both cells are set
  // while the view is open, so the preview has to pick up the change.
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "A80"}, {"input", "tail"}}));
  f.frame();
  f.frame();
  EXPECT_TRUE(f.node("Page 1 of 2"));
  ASSERT_TRUE(f.app->backstage);
  // The page shown is the page that prints.
  ASSERT_TRUE(f.app->backstage->preview_picture);
  // A reference into the current picture, used before the next click can replace it.
  const std::vector<std::string>& texts = f.app->backstage->preview_picture->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "42"), texts.end());
  f.click("\xE2\x96\xB6");
  EXPECT_TRUE(f.node("Page 2 of 2"));
  // Pressed again on the last page, the pager must stay at 2 of 2.
  f.click("\xE2\x96\xB6");
  EXPECT_TRUE(f.node("Page 2 of 2")) << "never past the last";
  // The scope returns the pager to the first page.
  f.click("Print Active Sheets");
  // Chosen while page 2 is showing, so the return to page 1 below is a real change.
  f.click("Print Entire Workbook");
  EXPECT_TRUE(f.node("Page 1 of 2"));
  EXPECT_TRUE(f.app->backstage->print_all);
  // The Print button is dimmed until a discovered printer is chosen.
  f.click("Print");
  EXPECT_TRUE(ph.asked.empty());
  EXPECT_EQ(f.page(), "print");
}

}  // namespace
}  // namespace quorvel::ui::backstage_print_test
