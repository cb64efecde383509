// Closing with unsaved changes in the headless harness: the window's close, app.quit and file.close
// ask "Save Changes?" for each workbook with unsaved work, and only the user's answer loses any.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::save_changes_test {
namespace {

namespace fs = std::filesystem;
using platform::InputEvent;
using platform::Key;

struct Frame {
  bool cancel_close = false, close = false;
};

struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  // What the host's save dialog answers (none: cancelled), and how often it was shown.
  std::optional<std::string> save_answer;
  int save_dialogs = 0;
  std::function<void()> while_saving;
  fs::path dir;

  Fixture() {
    dir = fs::temp_directory_path() / ("quorvel-close-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(std::uintptr_t(this)));
    fs::create_directories(dir);
    engine::Engine e;
    engine::open_blank_book(e);
    HostServices host;
    host.pick_save_path = [this](std::string_view) {
      ++save_dialogs;
      if (while_saving) while_saving();
      return save_answer;
    };
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    editor::install_cell_editor(*app);
    app->clock = [this] { return now; };
    app->record_commands = true;
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1440, 900});
    for (int i = 0; i < 4; ++i) frame();
  }
  ~Fixture() { fs::remove_all(dir); }

  Frame frame(std::vector<InputEvent> events = {}) {
    now += 16;
    const auto f = h->frame(std::move(events), 16);
    return {f.output.cancel_close, f.output.close};
  }
  Frame key(Key k, platform::Modifiers m = {}) { return frame({InputEvent::key_event(k, true, m), InputEvent::key_event(k, false, m)}); }
  void edit(std::string cell, std::string input) {
    auto r = run_ui_command(*app, "cell.set", Json{{"cell", cell}, {"input", input}});
    ASSERT_TRUE(r) << r.error();
  }
  const platform::AccessNode* node(std::string_view kind, std::string_view label) {
    for (const platform::AccessNode& n : h->ctx().accessibility())
      if (n.kind == kind && n.label == label) return &n;
    return nullptr;
  }
  // A click on the question's button, as the pointer gives it: moved there, then pressed and let go.
  Frame click(std::string_view label) {
    const platform::AccessNode* b = node("button", label);
    EXPECT_NE(b, nullptr) << label;
    if (!b) return {};
    const platform::Vec2 at = b->rect.center();
    frame({InputEvent::moved(at)});
    return frame({InputEvent::button_event(at, platform::PointerButton::Primary, true),
                  InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  }
  bool asking() const { return app->dialog && app->dialog->name == "saveChanges"; }
  std::size_t sent(std::string_view id) const {
    std::size_t n = 0;
    for (const auto& [command, params] : app->sent_commands) n += command == id;
    return n;
  }
  // What A1 holds, as typed.
  std::string a1() {
    auto r = run_engine_command(*app, "cell.get", Json{{"cell", "A1"}});
    return r ? r.value()["input"].get<std::string>() : r.error();
  }
};

TEST(SaveChanges, WindowCloseWithChangesAsksFirst) {
  Fixture f;
  f.edit("A1", "5");
  const Frame closing = f.frame({InputEvent::close()});
  EXPECT_TRUE(closing.cancel_close);
  EXPECT_FALSE(closing.close);
  ASSERT_TRUE(f.asking());
  EXPECT_EQ(f.app->dialog->title, "Save Changes?");
  ASSERT_NE(f.node("message_box", "Do you want to save the changes you made to Book1?"), nullptr);
  // The three buttons in their order on the row, the default one holding the keyboard focus.
  const platform::AccessNode *dont = f.node("button", "Don't Save"), *cancel = f.node("button", "Cancel"),
                             *save = f.node("button", "Save");
  ASSERT_TRUE(dont && cancel && save);
  EXPECT_LT(dont->rect.min.x, cancel->rect.min.x);
  EXPECT_LT(cancel->rect.min.x, save->rect.min.x);
  EXPECT_TRUE(f.frame().cancel_close);
  EXPECT_TRUE(f.node("button", "Save")->selected);

  // Don't Save closes the workbook unsaved, and then the window.
  const Frame answered = f.click("Don't Save");
  EXPECT_FALSE(f.asking());
  EXPECT_TRUE(answered.cancel_close);
  EXPECT_EQ(f.sent("file.close"), 2u);  // asked, then forced
  EXPECT_TRUE(f.frame().close);
}

TEST(SaveChanges, CancelKeepsTheWindowAndAsksAgainNextTime) {
  Fixture f;
  f.edit("A1", "5");
  f.frame({InputEvent::close()});
  ASSERT_TRUE(f.asking());
  f.key(Key::Escape);
  EXPECT_FALSE(f.asking());
  for (int i = 0; i < 3; ++i) {
    const Frame later = f.frame();
    EXPECT_FALSE(later.close);
    EXPECT_FALSE(later.cancel_close);
  }
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
  EXPECT_EQ(f.a1(), "5");
  // The keyboard is the grid's again: nothing of the question holds the focus.
  EXPECT_FALSE(f.h->ctx().focused().has_value());
  // app.quit takes the same road.
  f.app->control_requests = std::make_shared<ControlChannel>();
  auto slot = std::make_shared<ControlReplySlot>();
  f.app->control_requests->push({slot, "app.quit", Json::object()});
  const Frame quit = f.frame();
  EXPECT_FALSE(quit.close);
  EXPECT_TRUE(f.asking());
  // The keys move along the row: Left twice from Save reaches Don't Save, and Enter presses it.
  f.frame();
  f.key(Key::ArrowLeft);
  f.key(Key::ArrowLeft);
  f.frame();
  EXPECT_TRUE(f.node("button", "Don't Save")->selected);
  f.key(Key::Enter);
  EXPECT_FALSE(f.asking());
  EXPECT_TRUE(f.frame().close);
}

TEST(SaveChanges, TheLetterNAnswersDontSave) {
  // N and Alt+N answer Don't Save and type nothing; Shift+N does not.
  const struct {
    platform::Modifiers mods;
    bool answers;
  } cases[] = {{{}, true}, {{.alt = true}, true}, {{.shift = true}, false}};
  for (const auto& c : cases) {
    Fixture f;
    f.edit("A1", "5");
    f.frame({InputEvent::close()});
    f.frame();
    ASSERT_TRUE(f.asking());
    f.frame({InputEvent::key_event(Key::N, true, c.mods), InputEvent::text_event("n"), InputEvent::key_event(Key::N, false, c.mods)});
    EXPECT_EQ(f.asking(), !c.answers);
    if (c.answers) EXPECT_TRUE(f.frame().close);
    EXPECT_FALSE(f.app->cell_editor) << "the letter was typed";
  }
}

TEST(SaveChanges, SaveTakesTheSaveRoadAndClosesOnlyWhenSaved) {
  Fixture f;
  f.edit("A1", "7");
  f.frame({InputEvent::close()});
  f.frame();
  // A book without a path is saved through the save dialog; cancelling it keeps the window.
  f.save_answer.reset();
  EXPECT_FALSE(f.key(Key::Enter).close);
  EXPECT_EQ(f.save_dialogs, 1);
  EXPECT_FALSE(f.asking());
  EXPECT_FALSE(f.frame().close);
  EXPECT_TRUE(f.app->engine.active_book()->dirty());

  f.frame({InputEvent::close()});
  ASSERT_TRUE(f.asking());
  f.save_answer = (f.dir / "kept").string();  // no extension: saved as .xlsx
  f.click("Save");
  EXPECT_EQ(f.save_dialogs, 2);
  EXPECT_TRUE(fs::exists(f.dir / "kept.xlsx"));
  EXPECT_TRUE(f.frame().close);
}

TEST(SaveChanges, EachChangedWorkbookIsAskedAboutInTurn) {
  Fixture f;
  f.edit("A1", "1");
  ASSERT_TRUE(run_ui_command(*f.app, "file.new", Json::object()));
  ASSERT_TRUE(run_ui_command(*f.app, "file.new", Json::object()));
  f.edit("A1", "3");  // the third book; the second stays clean
  ASSERT_EQ(f.app->engine.books.size(), 3u);
  f.frame({InputEvent::close()});
  // The active book first.
  ASSERT_TRUE(f.asking());
  EXPECT_EQ(f.app->engine.active, 2u);
  f.click("Don't Save");
  EXPECT_TRUE(f.frame().cancel_close);
  ASSERT_TRUE(f.asking());
  EXPECT_EQ(f.app->engine.active, 0u);
  f.save_answer = (f.dir / "first.xlsx").string();
  const Frame saved = f.click("Save");
  EXPECT_TRUE(fs::exists(f.dir / "first.xlsx"));
  EXPECT_TRUE(saved.close || f.frame().close);
}

TEST(SaveChanges, CtrlWCloseAsksForTheActiveBookOnly) {
  Fixture f;
  f.edit("A1", "1");
  invoke_command(*f.app, "file.close", Json::object());
  ASSERT_TRUE(f.asking());
  f.frame();
  f.click("Don't Save");
  EXPECT_FALSE(f.asking());
  // The last book closed: the next frame opens a blank one, and the window stays.
  const Frame after = f.frame();
  EXPECT_FALSE(after.close);
  ASSERT_EQ(f.app->engine.books.size(), 1u);
  EXPECT_FALSE(f.app->engine.active_book()->dirty());
  // A clean book closes without a question.
  invoke_command(*f.app, "file.close", Json::object());
  EXPECT_FALSE(f.asking());
}

TEST(SaveChanges, QuestionOpenedByNameWithoutATitle) {
  Fixture f;
  open_dialog(*f.app, "saveChanges", Json::object());
  ASSERT_TRUE(f.asking());
  f.frame();
  EXPECT_NE(f.node("message_box", "Do you want to save the changes you made to this workbook?"), nullptr);
  // Save takes the save road even for a clean workbook (a blank one asks for a path); cancelling
  // that leaves it clean, so it closes.
  f.click("Save");
  EXPECT_FALSE(f.asking());
  EXPECT_EQ(f.save_dialogs, 1);
  EXPECT_EQ(f.sent("file.close"), 1u);
}

// ---- Bad input: each leaves the window open and the workbook as it was, with a message ----

TEST(SaveChangesBadInput, CloseWhileASaveIsRunning) {
  Fixture f;
  f.edit("A1", "9");
  // The window manager's close arrives while the save dialog of Ctrl+S blocks the frame: it is
  // read in the frame after, once the save has ended (here cancelled).
  bool closed_meanwhile = false;
  f.while_saving = [&] { closed_meanwhile = true; };
  invoke_command(*f.app, "file.save", Json::object());
  ASSERT_TRUE(closed_meanwhile);
  const Frame after = f.frame({InputEvent::close()});
  EXPECT_TRUE(after.cancel_close);
  EXPECT_TRUE(f.asking());
  // And while the question's own Save runs: the second close waits for its end, and the cancelled
  // save keeps the window open; the close asks again.
  f.frame();
  f.key(Key::Enter);
  EXPECT_EQ(f.save_dialogs, 2);
  EXPECT_FALSE(f.asking());
  EXPECT_TRUE(f.frame({InputEvent::close()}).cancel_close);
  EXPECT_TRUE(f.asking());
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
  EXPECT_EQ(f.a1(), "9");
}

TEST(SaveChangesBadInput, TwoCloseRequestsInOneFrameAskOnce) {
  Fixture f;
  f.edit("A1", "2");
  f.app->control_requests = std::make_shared<ControlChannel>();
  f.app->control_requests->push({std::make_shared<ControlReplySlot>(), "app.quit", Json::object()});
  const Frame both = f.frame({InputEvent::close(), InputEvent::close()});
  EXPECT_TRUE(both.cancel_close);
  EXPECT_FALSE(both.close);
  EXPECT_TRUE(f.asking());
  // Another close while the question is open asks nothing more.
  EXPECT_TRUE(f.frame({InputEvent::close()}).cancel_close);
  EXPECT_EQ(f.sent("file.close"), 1u);
  EXPECT_TRUE(f.asking());
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
}

TEST(SaveChangesBadInput, CloseWhileTheEditorHoldsAnInvalidFormula) {
  Fixture f;
  begin_cell_edit(*f.app, std::string("=1+"));
  const Frame closing = f.frame({InputEvent::close()});
  EXPECT_TRUE(closing.cancel_close);
  // The editor's own message comes first, over the question.
  ASSERT_TRUE(f.app->message_box);
  const std::string message = f.app->message_box->text;
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(f.asking());
  ASSERT_TRUE(f.app->cell_editor);
  // Escape closes the message, not the question under it.
  f.key(Key::Escape);
  EXPECT_FALSE(f.app->message_box);
  EXPECT_TRUE(f.asking());
  // Save tries the entry again: refused again, the question stays.
  f.frame();
  f.click("Save");
  EXPECT_TRUE(f.app->message_box);
  EXPECT_TRUE(f.asking());
  EXPECT_EQ(f.save_dialogs, 0);
  f.key(Key::Enter);  // the message's OK
  EXPECT_FALSE(f.app->message_box);
  // Cancel: the window stays with the entry still being typed, the workbook untouched.
  f.frame();
  f.click("Cancel");
  EXPECT_FALSE(f.asking());
  EXPECT_FALSE(f.frame().close);
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=1+");
  EXPECT_FALSE(f.app->engine.active_book()->dirty());
  EXPECT_EQ(f.a1(), "");
}

TEST(SaveChangesBadInput, ReadOnlyTargetOnSave) {
  Fixture f;
  f.edit("A1", "4");
  f.frame({InputEvent::close()});
  f.frame();
  // /sys takes no new file, not even from root.
  f.save_answer = "/sys/quorvel-close-test.xlsx";
  f.click("Save");
  EXPECT_FALSE(fs::exists("/sys/quorvel-close-test.xlsx"));
  ASSERT_TRUE(f.app->message_box);
  EXPECT_NE(f.app->message_box->text.find("quorvel-close-test.xlsx"), std::string::npos) << f.app->message_box->text;
  EXPECT_FALSE(f.asking());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.frame().close);
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
  EXPECT_EQ(f.a1(), "4");
}

TEST(SaveChanges, PrintPendingRefusesTheCloseBeforeAsking) {
  Fixture f;
  f.edit("A1", "1");
  f.app->print_pending = true;
  EXPECT_TRUE(f.frame({InputEvent::close()}).cancel_close);
  EXPECT_FALSE(f.asking());
  f.app->print_pending = false;
  // Nothing unsaved: the window closes at once, as before.
  ASSERT_TRUE(run_ui_command(*f.app, "file.close", Json{{"force", true}}));
  f.frame();
  const Frame clean = f.frame({InputEvent::close()});
  EXPECT_FALSE(clean.cancel_close);
}

// A book read from a text file is written as text again when the close is answered Save, and the
// close goes on: the text holds one sheet's values, so the book itself never counts as saved.
TEST(SaveChanges, SaveAtTheCloseOfATextBookWritesItAndCloses) {
  Fixture f;
  const fs::path csv = f.dir / "data.csv";
  { std::ofstream(csv) << "a,b\n1,2\n"; }
  ASSERT_TRUE(run_ui_command(*f.app, "file.open", Json{{"path", csv.string()}}));
  f.edit("A2", "5");
  f.frame({InputEvent::close()});
  f.frame();
  ASSERT_TRUE(f.asking());
  f.click("Save");
  EXPECT_FALSE(f.asking());
  EXPECT_FALSE(f.app->message_box);
  EXPECT_TRUE(f.app->engine.books.empty());
  std::ifstream in(csv, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a,b\r\n5,2\r\n");
  EXPECT_TRUE(f.frame().close);
  EXPECT_EQ(f.save_dialogs, 0);
}

// A text book that has a second sheet is written (its file keeps its own rows) but not closed by
// Save: the other sheet is in no file, and the notice bar names it.
TEST(SaveChanges, SaveAtTheCloseOfATextBookOfTwoSheetsKeepsTheWindow) {
  Fixture f;
  const fs::path csv = f.dir / "m.csv";
  { std::ofstream(csv) << "Name,Amount\nAnn,10\nBob,20\n"; }
  ASSERT_TRUE(run_ui_command(*f.app, "file.open", Json{{"path", csv.string()}}));
  ASSERT_TRUE(run_ui_command(*f.app, "home.insertSheet", Json{{"name", "Notes"}}));
  f.edit("A1", "a note");
  f.frame({InputEvent::close()});
  f.frame();
  ASSERT_TRUE(f.asking());
  f.click("Save");
  EXPECT_FALSE(f.asking());
  ASSERT_EQ(f.app->engine.books.size(), 1u);
  EXPECT_TRUE(f.app->engine.active_book()->dirty());
  ASSERT_TRUE(f.app->notice);
  EXPECT_NE(f.app->notice->text.find("the sheet 'Notes' is not in the file"), std::string::npos) << f.app->notice->text;
  std::ifstream in(csv, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Name,Amount\r\nAnn,10\r\nBob,20\r\n");
  EXPECT_FALSE(f.frame().close);
}

// A save in place over a file another program changed asks first; the answers replace it, save
// under another name or leave both as they are. A read-only file offers Save As only.
TEST(SaveChanges, ASaveOverAChangedOrReadOnlyFileAsks) {
  const std::string theirs = "their bytes";
  struct Case {
    std::string answer;  // the button pressed
    bool read_only;
    bool replaced;       // the file holds the book afterwards
    int save_dialogs;
  } cases[] = {
      {"Overwrite", false, true, 0},
      {"Save As\xE2\x80\xA6", false, false, 1},
      {"Cancel", false, false, 0},
      {"Save As\xE2\x80\xA6", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + (c.read_only ? " read-only" : " changed"));
    Fixture f;
    const fs::path file = f.dir / "book.xlsx";
    ASSERT_TRUE(run_ui_command(*f.app, "file.saveAs", Json{{"path", file.string()}}));
    f.edit("A1", "5");
    if (c.read_only) {
      fs::permissions(file, fs::perms::owner_read);
    } else {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs;
    }
    invoke_command(*f.app, "file.save", Json::object());
    f.frame();
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->name, "saveConflict");
    EXPECT_FALSE(f.app->message_box);
    EXPECT_NE(f.node("message_box", c.read_only ? "'book.xlsx' is read-only. Do you want to save your changes under another name?"
                                                : "'book.xlsx' was changed by another program after you opened it. Do you "
                                                  "want to replace it with your version, and lose the other program's changes?"),
              nullptr);
    EXPECT_EQ(f.node("button", "Overwrite") != nullptr, !c.read_only);
    f.frame();
    EXPECT_TRUE(f.node("button", "Save As\xE2\x80\xA6")->selected) << "the answer that loses nothing has the keyboard";
    f.save_answer.reset();
    f.click(c.answer);
    f.frame();
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.save_dialogs, c.save_dialogs);
    std::ifstream in(file, std::ios::binary);
    const std::string held(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(held.starts_with("PK"), c.replaced || c.read_only);
    EXPECT_EQ(held == theirs, !c.replaced && !c.read_only);
    EXPECT_EQ(f.app->engine.active_book()->dirty(), !c.replaced);
    fs::permissions(file, fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace quorvel::ui::save_changes_test
