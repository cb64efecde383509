// The UI object in the headless harness: its frames, the command road, files and control requests.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/cmd/file/save.hpp"
#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "ui/control.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/platform/harness.hpp"
#include "ui/tests/support/stand_in_views.hpp"
#include "ui/ui_app.hpp"
#include "xlsx/passthrough/store.hpp"
#include "xlsx/tests/chart_part_builder.hpp"

namespace quorvel::ui::ui_app_test {
namespace {

namespace fs = std::filesystem;
using platform::Harness;

// Runs the whole UI object without a window: the fixture opens a blank book, wraps the app in a
// harness, and moves time by hand, so that waits and timeouts are exact. Tests act through UI
// commands, control requests or raw input, run frames, and then read the app's state or the
// frame's output. Much of the work happens inside a frame, so a test that skips frames sees the
// state from before. Four frames get past the font set-up, which is why many tests begin with
// them.
struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<Harness> h;
  // In milliseconds. The start is far from zero, and tests move it through `frame` or directly.
  double now = 1'000'000;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    editor::install_cell_editor(*app);
    // The lambda holds `this`, so the fixture must stay where it was built, and a change to `now`
    // is seen at once by the app.
    app->clock = [this] { return now; };
    // The harness works on the app by reference; declared after `app`, it is destroyed before it.
    h = std::make_unique<Harness>(*app, platform::Vec2{1440, 900});
  }
  // Advances the app's clock and the harness's time step by the same amount so the two agree.
  // Returns how many shapes were drawn, 0 for a blank frame. Tests that need the frame's output
  // call `h->frame` instead.
  std::size_t frame(double advance = 16) {
    now += advance;
    return h->frame({}, advance).shapes.size();
  }
  // Sends a request the way an outside client would and runs frames until it is answered. The
  // reply is null if none comes within 20 frames, or 320 ms of the app's time.
  Json control(std::string method, Json params = Json::object()) {
    auto slot = std::make_shared<ControlReplySlot>();
    // Made on the first request and then kept, so a channel set by the test itself is not
    // replaced.
    if (!app->control_requests) app->control_requests = std::make_shared<ControlChannel>();
    app->control_requests->push({slot, std::move(method), std::move(params)});
    for (int i = 0; i < 20 && slot->replies.empty(); ++i) frame();
    return slot->replies.empty() ? Json(nullptr) : slot->replies.front();
  }
};

// Fonts go in twice, first the base set and then the workbook's, and each time one blank frame
// passes before anything is drawn.
TEST(UiFrame, FontFramesAndTitle) {
  Fixture f;
  EXPECT_EQ(f.frame(), 0u);  // base fonts being installed
  EXPECT_GT(f.frame(), 0u);
  EXPECT_EQ(f.frame(), 0u);  // the workbook's fonts
  EXPECT_GT(f.frame(), 0u);
  EXPECT_EQ(f.app->window_title, "Book1 - Ombrisk Dozev");
  // An idle frame sends the window nothing.
  f.frame();
  // The title is in the output just when it changes.
  EXPECT_FALSE(f.h->ctx().output().title.has_value());
  // The edit makes the book dirty, and the title has taken this up after three more frames.
  auto r = run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "5"}});
  ASSERT_TRUE(r) << r.error();
  f.frame();
  f.frame();
  f.frame();
  EXPECT_EQ(f.app->window_title, "Book1 - Edited - Ombrisk Dozev");
}

TEST(UiFrame, ChromeStripsAndGrid) {
  Fixture f;
  for (int i = 0; i < 4; ++i) f.frame();
  ASSERT_TRUE(f.app->grid_rect);
  // In the 1440 × 900 harness the grid runs from y = 164 to 900 - 26 - 32 = 842.
  EXPECT_EQ(f.app->grid_rect->min.y, 38 + 126);  // title bar, ribbon
  EXPECT_EQ(f.app->grid_rect->max.y, 900 - 26 - 32);
  const auto out = f.h->frame();
  ASSERT_FALSE(out.output.drag_areas.empty());
  EXPECT_EQ(out.output.drag_areas.front().height(), 38);
}

// The path test compares the ending with its dot and its case: ".xlsx" alone passes, while "xlsx"
// and "a.XLSX" do not.
TEST(UiFrame, AutoSaveOnlyForXlsxPaths) {
  EXPECT_TRUE(autosave_path("/a/b.xlsx"));
  EXPECT_TRUE(autosave_path("a.xlsx"));
  EXPECT_TRUE(autosave_path(".xlsx"));
  EXPECT_FALSE(autosave_path("xlsx"));
  EXPECT_FALSE(autosave_path("a.XLSX"));
  EXPECT_FALSE(autosave_path("a.json"));
  EXPECT_FALSE(autosave_path("a.csv"));

  Fixture f;
  // The process number keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("quorvel-autosave-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "book.xlsx").string();
  // Gives the book an .xlsx path, without which autosave would have nowhere to write.
  ASSERT_TRUE(run_ui_command(*f.app, "file.save", Json{{"path", path}}));
  for (int i = 0; i < 4; ++i) f.frame();
  f.app->autosave = true;
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "1"}}));
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
  // A step of 2,500 ms is past the 2,000 ms interval, so this one frame saves.
  f.frame(2500);
  EXPECT_FALSE(f.app->engine.active_book()->dirty());
  // Not again within 2,000 ms, and never while a cell is being edited.
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "A1"}, {"input", "2"}}));
  f.frame(500);
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
  begin_cell_edit(*f.app, std::string("3"));
  // By now 3,500 ms have passed since the last save, so it is the open editor alone that holds the
  // next one back.
  f.frame(3000);
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
  // Drops the edit without entering it, which lets autosave run again.
  f.app->cell_editor.reset();
  // What the file cannot carry (a table named as a cell, renamed in the file) is said in the notice bar.
  ASSERT_TRUE(run_ui_command(*f.app, "range.setValues", Json{{"range", "C1:C2"}, {"values", {{"K"}, {"a"}}}}));
  ASSERT_TRUE(run_ui_command(*f.app, "insert.table", Json{{"range", "C1:C2"}}));
  {
    // A name that another program's file may give (the program's own commands refuse it).
    engine::OpenWorkbook& book = *f.app->engine.active_book();
    // The book's model is shared and const: a change is made on a copy, which then replaces the
    // pointer.
    model::Workbook named = *book.model;
    model::sheet_mut(named, 0)->tables.mut(0).name = "Tab1";
    book.model = std::make_shared<const model::Workbook>(std::move(named));
  }
  // Cleared so that the notice checked below can come from nothing but this autosave.
  f.app->notice.reset();
  f.frame(2500);
  EXPECT_FALSE(f.app->engine.active_book()->dirty());
  ASSERT_TRUE(f.app->notice);
  // "Tab1" reads as column TAB, row 1, so it cannot stay a table name; "Table1" has too many
  // letters for a column.
  EXPECT_TRUE(f.app->notice->text.starts_with("The table 'Tab1' is saved as 'Table1'")) << f.app->notice->text;
  fs::remove_all(dir);
}

// The messages are compared whole, so their wording is part of what callers can rely on.
TEST(UiRoad, UiOnlyCommandErrors) {
  Fixture f;
  struct Case {
    std::string id;
    Json params;
    std::string error;
  };
  // The theme mode and the word "close" must be spelt exactly, unlike "AUTO" and "Print " in
  // UiOnlyCommandResults, which are accepted despite case and blanks.
  const std::vector<Case> cases = {
      {"view.theme", Json{{"mode", "System"}}, "theme mode must be system, light, or dark"},
      {"view.theme", Json::object(), "theme mode must be system, light, or dark"},
      {"view.interfaceScale", Json{{"percent", "big"}}, "missing `percent` (75\u2013200, or \"auto\")"},
      {"view.interfaceScale", Json::object(), "missing `percent` (75\u2013200, or \"auto\")"},
      {"ui.backstage", Json{{"page", "Close"}},
       "unknown File page \"Close\" (use home, new, open, info, saveAs, print, export, options or close)"},
  };
  for (const Case& c : cases) {
    auto r = run_ui_command(*f.app, c.id, c.params);
    // Stops the test on an unexpected success, since there would be no error to read.
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error(), c.error) << c.id;
  }
  // A number is not a language name: it is reported as an empty one, and the valid "code" beside
  // it does not stand in.
  auto lang = run_ui_command(*f.app, "app.language.set", Json{{"language", 3}, {"code", "ja"}});
  ASSERT_FALSE(lang);
  EXPECT_TRUE(lang.error().starts_with("unknown language \"\" (use ")) << lang.error();
}

TEST(UiRoad, UiOnlyCommandResults) {
  Fixture f;
  // Without a body the File page's request would not be stored, and `backstage` below would stay
  // empty.
  test_support::draw_every_view(*f.app, ViewKind::FileViewPage);
  // Out-of-range values are brought to the nearest limit, not refused: 250 gives 200 and 74.5
  // gives 75. The reply holds the value in effect.
  EXPECT_EQ(run_ui_command(*f.app, "view.interfaceScale", Json{{"percent", 250}}).value(), (Json{{"percent", 200}}));
  EXPECT_EQ(run_ui_command(*f.app, "view.interfaceScale", Json{{"percent", 74.5}}).value(), (Json{{"percent", 75}}));
  EXPECT_EQ(run_ui_command(*f.app, "view.interfaceScale", Json{{"percent", "AUTO"}}).value(), (Json{{"percent", 100}}));
  EXPECT_EQ(run_ui_command(*f.app, "ui.backstage", Json{{"page", "Print "}}).value(), (Json{{"page", "print"}}));
  EXPECT_EQ(run_ui_command(*f.app, "ui.backstage", Json{{"page", "close"}}).value(), (Json{{"page", nullptr}}));
  f.app->ui_state.dark = true;
  // Following the system leaves the stored dark choice as it was.
  EXPECT_EQ(run_ui_command(*f.app, "view.theme", Json{{"mode", "system"}}).value(), (Json{{"mode", "system"}}));
  EXPECT_TRUE(f.app->ui_state.dark);
  // The toggle starts from a dark screen, so it answers off, and an explicit choice ends following
  // the system.
  f.app->effective_dark = true;
  EXPECT_EQ(run_ui_command(*f.app, "view.darkMode", Json::object()).value(), (Json{{"on", false}}));
  EXPECT_FALSE(f.app->ui_state.system_theme);
  (void)run_ui_command(*f.app, "ui.dialog", Json{{"name", "backstage"}, {"page", "Export"}});
  ASSERT_TRUE(f.app->backstage);
  // Pages count from 0 in the order the error text lists them: home, new, open, info, saveAs,
  // print, export.
  EXPECT_EQ(f.app->backstage->page, 6);
  (void)run_ui_command(*f.app, "ui.dialog", Json{{"name", "backstage"}, {"page", "nothing"}});
  // By this road an unknown page falls back to home, where `ui.backstage` reports an error.
  EXPECT_EQ(f.app->backstage->page, 0);
}

// A command that is merely unavailable gets a passing toast with the full text. Bad parameters get
// a message box, and the part naming the command is cut from the text.
TEST(UiRoad, ErrorsAsToastOrBox) {
  Fixture f;
  show_command_error(*f.app, "`edit.undo` is not available right now: nothing to undo");
  ASSERT_TRUE(f.app->toast);
  EXPECT_EQ(f.app->toast->text, "`edit.undo` is not available right now: nothing to undo");
  EXPECT_FALSE(f.app->message_box);
  show_command_error(*f.app, "invalid parameters for `file.new`: unknown sample `x`");
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Ombrisk");
  EXPECT_EQ(f.app->message_box->text, "unknown sample `x`");
  // The toast goes after 2,500 ms.
  for (int i = 0; i < 4; ++i) f.frame();
  f.frame(2600);
  EXPECT_FALSE(f.app->toast);
}

TEST(UiFiles, OpenFailuresAndNotices) {
  Fixture f;
  open_workbook_file(*f.app, "/nonexistent/quorvel/book.xlsx");
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Ombrisk");
  // A file that failed to open is not remembered.
  EXPECT_TRUE(f.app->ui_state.recent.empty());

  // Entries that are not strings are skipped, so the 5 is not counted: three items, not four.
  show_open_notice(*f.app, Json{{"warnings", Json::array({"one", 5, "two", "three"})}});
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->text, "3 items in this file were handled differently. First: one");
  show_open_notice(*f.app, Json{{"warnings", Json::array({"only"})}});
  EXPECT_EQ(f.app->notice->text, "only");
  // A warning about the VBA project changes the notice's kind and adds a button, even though it is
  // not first in the list.
  show_open_notice(*f.app, Json{{"warnings", Json::array({"a", "the VBA project"})}});
  EXPECT_EQ(f.app->notice->kind, Notice::Kind::Warning);
  ASSERT_TRUE(f.app->notice->action);
  EXPECT_EQ(f.app->notice->action->second, "macros");
  // A file without warnings takes away the notice left by the one before.
  show_open_notice(*f.app, Json::object());
  EXPECT_FALSE(f.app->notice);
}

// A chart kept as read from its file: the first chart command that changes it says in the notice bar
// what it loses; a command that changes nothing of it, and one on a chart with nothing kept, say nothing.
TEST(UiFiles, AnEditedChartKeptFromItsFileSaysWhatItLoses) {
  namespace build = xlsx::testing::chart_part_builder;
  Fixture f;
  // Two plot groups in one chart, a doughnut and a pie, which the editable form cannot keep.
  const std::string part = build::chart_part(build::doughnut(build::ser(0, 'B')) + build::pie(build::ser(1, 'C')));
  ASSERT_TRUE(run_ui_command(*f.app, "file.open",
                             Json{{"base64", engine::encode_base64(build::package_with_chart(part))}, {"name", "k.xlsx"}}));
  // Opening may have put up a notice of its own; it must not be taken for the chart command's.
  f.app->notice.reset();
  // Moving the chart leaves its kept content alone.
  ASSERT_TRUE(run_ui_command(*f.app, "chart.set", Json{{"at", "J3"}}));
  EXPECT_FALSE(f.app->notice);
  ASSERT_TRUE(run_ui_command(*f.app, "chart.set", Json{{"title", "Shares"}}));
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->text,
            "This chart now holds only what the program can edit; it loses the chart types of its plot groups.");
  f.app->notice.reset();
  // The first title change already gave up the kept content, so there is nothing left to warn
  // about.
  ASSERT_TRUE(run_ui_command(*f.app, "chart.set", Json{{"title", "Again"}}));
  EXPECT_FALSE(f.app->notice);
}

// A save whose form cannot carry what the workbook kept from its file says so in the notice bar: the
// first thing left out, and how many others.
TEST(UiFiles, ASaveSaysWhatItLeavesOut) {
  Fixture f;
  engine::OpenWorkbook& book = f.app->engine.books[f.app->engine.active];
  model::Workbook wb = *book.model;
  auto store = std::make_shared<xlsx::PassthroughStore>();
  // Two sheets, so that the notice names the first and counts the other as "(1 more)".
  store->chart_sheets = {xlsx::KeptChartSheet{"Plot", "rId9", 1, 0}, xlsx::KeptChartSheet{"Totals", "rId10", 1, 0}};
  wb.passthrough = std::move(store);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  std::string pattern = (fs::temp_directory_path() / "quorvel-savenotice-XXXXXX").string();
  // `mkdtemp` writes the final name over the X's, so it needs a writable string. `canonical`
  // resolves links in the temporary path, so that later comparisons of paths hold.
  const fs::path dir = fs::canonical(::mkdtemp(pattern.data()));
  ASSERT_TRUE(run_ui_command(*f.app, "file.saveAs", Json{{"path", (dir / "kept.json").string()}}));
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->text, "Chart sheet \"Plot\" was not saved: the .json form does not hold chart sheets. (1 more)");
  f.app->notice.reset();
  // The .csv form gives no such notice for the same book.
  ASSERT_TRUE(run_ui_command(*f.app, "file.saveAs", Json{{"path", (dir / "plain.csv").string()}}));
  EXPECT_FALSE(f.app->notice);
  fs::remove_all(dir);
}

TEST(UiFiles, SaveAsStartsInTheBooksFolderAndRecentPathsAreAbsolute) {
  Fixture f;
  std::vector<std::string> suggested;
  // Records the suggested name and answers as if the user had cancelled, so no file is written by
  // the dialog.
  f.app->host.pick_save_path = [&](std::string_view name) -> std::optional<std::string> {
    suggested.emplace_back(name);
    return std::nullopt;
  };
  open_dialog(*f.app, "saveAs", Json::object());
  // A new book has no folder: the name alone (the dialog starts in the home folder).
  ASSERT_EQ(suggested.size(), 1u);
  EXPECT_EQ(suggested[0], "Book1");

  std::string pattern = (fs::temp_directory_path() / "quorvel-saveas-XXXXXX").string();
  const fs::path dir = fs::canonical(::mkdtemp(pattern.data()));
  ASSERT_TRUE(run_ui_command(*f.app, "file.save", Json{{"path", (dir / "q.xlsx").string()}}));
  open_dialog(*f.app, "saveAs", Json::object());
  ASSERT_EQ(suggested.size(), 2u);
  // Once saved, the book suggests its whole path, folder included.
  EXPECT_EQ(suggested[1], (dir / "q.xlsx").string());

  // Opened by a path relative to the working folder, the file is remembered by its whole path.
  fs::copy_file(dir / "q.xlsx", dir / "r.xlsx");
  const fs::path relative = fs::relative(dir / "r.xlsx");
  // Makes sure the next step really starts from a relative path; with an absolute one the check
  // would prove nothing.
  ASSERT_TRUE(relative.is_relative());
  open_workbook_file(*f.app, relative.string());
  EXPECT_FALSE(f.app->message_box);
  ASSERT_FALSE(f.app->ui_state.recent.empty());
  EXPECT_EQ(f.app->ui_state.recent.front(), (dir / "r.xlsx").string());
  open_dialog(*f.app, "saveAs", Json::object());
  ASSERT_EQ(suggested.size(), 3u);
  EXPECT_EQ(suggested[2], (dir / "r.xlsx").string());
  fs::remove_all(dir);
}

// The missing file brings up the same message box as a failed open, which shows that the drop was
// acted on.
TEST(UiFiles, DroppedFilesOpenLikeTheOpenDialog) {
  Fixture f;
  for (int i = 0; i < 4; ++i) f.frame();
  f.h->raw().dropped_files = {"/nonexistent/a.xlsx"};
  f.frame();
  ASSERT_TRUE(f.app->message_box);
  // The list is emptied by the frame, or the next one would open the files again.
  EXPECT_TRUE(f.h->raw().dropped_files.empty());
}

TEST(UiFrame, PrintPendingRefusesTheClose) {
  Fixture f;
  for (int i = 0; i < 4; ++i) f.frame();
  f.app->print_pending = true;
  // The refusal lasts just as long as the print is pending; the same close event passes once the
  // flag is down.
  EXPECT_TRUE(f.h->frame({platform::InputEvent::close()}).output.cancel_close);
  f.app->print_pending = false;
  EXPECT_FALSE(f.h->frame({platform::InputEvent::close()}).output.cancel_close);
}

TEST(UiControl, RequestsAndReplies) {
  Fixture f;
  EXPECT_EQ(f.control("foo"), (Json{{"ok", false}, {"error", "unknown method `foo`"}}));
  // Key names are matched whatever their case.
  EXPECT_EQ(f.control("ui.key", Json{{"key", "ESCAPE"}}), (Json{{"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(f.control("ui.key", Json{{"key", "nokey"}})["error"], "unknown or missing `key`");
  // Asked this early there is no grid to click; after four frames, as in ChromeStripsAndGrid, it
  // has its rectangle.
  EXPECT_EQ(f.control("ui.cell.click", Json{{"cell", "B2"}})["error"], "no grid yet");
  // Nothing has been done in the new book, so there is nothing to undo.
  EXPECT_EQ(f.control("command", Json{{"id", "edit.undo"}})["ok"], false);
  EXPECT_EQ(f.control("command", Json::array())["error"], "missing `command`");
  // The search ignores case: "DARK" finds `view.darkMode`.
  const Json listing = f.control("engine.commands", Json{{"search", "DARK"}});
  ASSERT_TRUE(listing["ok"].get<bool>());
  bool dark = false;
  for (const Json& row : listing["result"]) dark = dark || row["id"] == "view.darkMode";
  EXPECT_TRUE(dark);
  // A search without a match gives an empty list, not an error.
  EXPECT_TRUE(f.control("engine.commands", Json{{"search", "notice"}})["result"].empty());
  const Json snapshot = f.control("ui.inspect");
  EXPECT_EQ(snapshot["result"]["documents"], Json::array({Json{{"dirty", false}, {"title", "Book1"}}}));
  EXPECT_EQ(snapshot["result"]["dialog"], nullptr);
}

TEST(UiControl, DragBatchesAndResize) {
  Fixture f;
  queue_synthetic_drag(*f.app, 0, 0, 10, 10, 0, {});
  // Five steps give 8 batches, three more than the steps; the 4 batches here are what one step
  // would give, so 0 does not make an empty drag.
  EXPECT_EQ(f.app->synthetic_input.size(), 4u);
  f.app->synthetic_input.clear();
  queue_synthetic_drag(*f.app, 0, 0, 10, 10, 5, {});
  EXPECT_EQ(f.app->synthetic_input.size(), 8u);
  f.app->synthetic_input.clear();
  // A count of 0 still queues input: two batches, the second with two events.
  queue_synthetic_clicks(*f.app, 1, 1, platform::PointerButton::Primary, 0, {});
  ASSERT_EQ(f.app->synthetic_input.size(), 2u);
  EXPECT_EQ(f.app->synthetic_input.back().size(), 2u);
  f.app->synthetic_input.clear();

  auto slot = std::make_shared<ControlReplySlot>();
  f.app->control_requests = std::make_shared<ControlChannel>();
  // Pushed by hand because `control` drops each frame's output, where the new size is found. The
  // width of 300 is raised to 400, and the height, not given, becomes 300.
  f.app->control_requests->push({slot, "ui.resize", Json{{"width", 300}}});
  const auto out = f.h->frame();
  ASSERT_TRUE(out.output.inner_size);
  EXPECT_EQ(out.output.inner_size->x, 400);
  EXPECT_EQ(out.output.inner_size->y, 300);
}

TEST(UiControl, ScreenshotsWaitThreeFramesAndTimeOut) {
  Fixture f;
  for (int i = 0; i < 4; ++i) f.frame();
  auto slot = std::make_shared<ControlReplySlot>();
  f.app->control_requests = std::make_shared<ControlChannel>();
  f.app->control_requests->push({slot, "ui.screenshot", Json::object()});
  std::vector<std::size_t> asked;
  for (int i = 0; i < 6; ++i) {
    // Moves the clock itself, as `Fixture::frame` does, because the loop needs the output of each
    // frame.
    f.now += 40;
    const auto out = f.h->frame({}, 40);
    asked.push_back(out.output.screenshots.size());
  }
  // The request arrives in the first frame; the third comes only 80 ms later, so the command goes
  // out with the fourth (120 ms), once.
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 0, 0, 1, 0, 0}));
  // No picture has come back, so after this jump the request is given up with an error instead of
  // waiting on.
  f.now += 8000;
  f.frame();
  // Exactly one reply: a request is not answered again after its timeout.
  ASSERT_EQ(slot->replies.size(), 1u);
  EXPECT_EQ(slot->replies[0]["error"], std::string(SCREENSHOT_TIMEOUT_TEXT));
}

TEST(UiControl, SavedScreenshots) {
  platform::ScreenshotImage img;
  img.width = 2;
  img.height = 1;
  // Four bytes a pixel, so 2 × 1 pixels need 8.
  img.rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  const Json b64 = save_screenshot(img, std::nullopt);
  ASSERT_TRUE(b64["ok"].get<bool>());
  EXPECT_TRUE(b64["result"]["base64"].get<std::string>().starts_with("iVBORw0KGgo"));
  // Four bytes are half of what the stated size needs, and the picture is refused before it is
  // encoded.
  img.rgba.resize(4);
  EXPECT_EQ(save_screenshot(img, std::nullopt)["error"], "bad image");
}

}  // namespace
}  // namespace quorvel::ui::ui_app_test
