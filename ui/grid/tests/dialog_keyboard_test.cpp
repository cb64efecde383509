// Every dialog over the sheet as a user reaches it from the keyboard: the grid holds the keys, the
// dialog opens (by its row's name, or by its chord), and what is typed next goes into the dialog's
// first field with its text replaced, never into the cell under the dialog. Then Tab walks on, Ctrl+Tab
// turns the pages of a dialog with pages, the arrows move in every list and group of radio buttons, and
// the letter a label shows in brackets ("Values (V)") does what the label says.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Modifiers;

std::uint32_t us_position(Key k) {
  for (std::uint32_t code = 1; code < 256; ++code)
    if (platform::key_at_position(code) == k) return code;
  return 0;
}

// The whole window (grid, dialogs) on a book with a few values, the grid holding the keyboard.
struct SheetWindow {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  SheetWindow() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    install_grid_view(*app);
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1440, 900});
    for (const char* cell : {"A1", "A2", "A3"})
      (void)run_engine_command(*app, "cell.set", Json{{"cell", cell}, {"input", std::string("1") + cell}});
    (void)run_engine_command(*app, "selection.set", Json{{"cell", "C6"}});
    for (int i = 0; i < 4; ++i) frame();
  }
  platform::HarnessFrame frame(std::vector<InputEvent> events = {}) {
    now += 16;
    return h->frame(std::move(events), 16);
  }
  void key(Key k, Modifiers m = {}) {
    frame({InputEvent::key_event(k, true, m, false, us_position(k)), InputEvent::key_event(k, false, m, false, us_position(k))});
  }
  const platform::AccessNode* focused() {
    const std::optional<platform::Id> f = h->ctx().focused();
    if (!f) return nullptr;
    for (const platform::AccessNode& n : h->ctx().accessibility())
      if (n.id == *f) return &n;
    return nullptr;
  }
  std::string c6() {
    const engine::OpenWorkbook& b = *app->engine.active_book();
    return model::value_at(*b.model->sheets[b.model->active_sheet], 5, 2).is_empty() ? "" : "written";
  }
};

bool is_entry(const platform::AccessNode* n) {
  return n && (n->kind == "text_field" || n->kind == "password_field" || n->kind == "number");
}

TEST(DialogKeyboard, EveryDialogTakesWhatIsTypedAsItOpens) {
  std::size_t walked = 0, typed_into = 0;
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;  // a file chooser, a task pane or the File view: no window of its own
    SCOPED_TRACE(std::string(row.name));
    SheetWindow w;
    ASSERT_EQ(w.h->ctx().focused(), std::optional<platform::Id>(UiApp::grid_focus_id()));
    open_dialog(*w.app, row.name, Json::object());
    w.frame();
    w.frame();
    if (!w.app->dialog || w.app->dialog->name != row.name || w.app->message_box) continue;  // needs what a blank sheet lacks
    ++walked;
    const platform::AccessNode* f = w.focused();
    if (!f) {
      // Only a dialog with nothing to focus (a report, an empty list) leaves the focus empty; what
      // is typed over it still reaches nothing behind it.
      w.frame({InputEvent::text_event("7")});
      EXPECT_FALSE(w.app->cell_editor) << "the grid took the text";
      w.key(Key::Tab);
      EXPECT_EQ(w.focused(), nullptr) << "Tab finds a control the dialog did not open on";
      continue;
    }
    EXPECT_NE(f->id, UiApp::grid_focus_id());
    if (!is_entry(f)) continue;
    ++typed_into;
    const Json before = w.app->dialog->values.to_json();
    w.frame({InputEvent::text_event("7")});
    w.frame();
    ASSERT_TRUE(w.app->dialog);
    const platform::AccessNode* now = w.focused();
    const bool shown = now && now->label.find('7') != std::string::npos;
    EXPECT_TRUE(shown || w.app->dialog->values.to_json() != before) << "typed text went nowhere: " << (now ? now->label : "");
    EXPECT_FALSE(w.app->cell_editor) << "the grid took the text";
    EXPECT_EQ(w.c6(), "");
  }
  EXPECT_GE(walked, 50u);
  EXPECT_GE(typed_into, 30u);
}

TEST(DialogKeyboard, ChordsOpenDialogsWithTheirFieldReady) {
  const Modifiers CTRL{.ctrl = true, .command = true};
  const struct {
    Key key;
    const char* dialog;
    const char* typed;
    const char* key_of_value;  // where the typed text lands in the dialog's values
  } cases[] = {
      {Key::G, "goTo", "C5", "reference"},
      {Key::F, "find", "abc", "what"},
      {Key::H, "find", "abc", "what"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    SheetWindow w;
    w.key(c.key, CTRL);
    w.frame();
    ASSERT_TRUE(w.app->dialog);
    EXPECT_EQ(w.app->dialog->name, c.dialog);
    w.frame({InputEvent::text_event(c.typed)});
    w.frame();
    ASSERT_TRUE(w.app->dialog);
    EXPECT_EQ(w.app->dialog->values.to_json().value(c.key_of_value, Json()), c.typed)
        << w.app->dialog->values.to_json().dump();
    EXPECT_FALSE(w.app->cell_editor);
  }
  // Go To: Enter goes there.
  SheetWindow w;
  w.key(Key::G, CTRL);
  w.frame();
  w.frame({InputEvent::text_event("C5")});
  w.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.app->message_box) << w.app->message_box->text;
  EXPECT_EQ(core::cell_ref_to_a1(w.app->engine.active_book()->active_cell), "C5");
}

TEST(DialogKeyboard, ColumnWidthTypedReplacesTheWidth) {
  SheetWindow w;
  open_dialog(*w.app, "columnWidth", Json::object());
  w.frame();
  // Its label shows whole, clear of the box.
  const platform::AccessNode* box = w.focused();
  ASSERT_NE(box, nullptr);
  const platform::AccessNode* label = nullptr;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.label == "Column width (characters):") label = &n;
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->rect.max.x <= box->rect.min.x || label->rect.max.y <= box->rect.min.y);
  w.frame({InputEvent::text_event("1"), InputEvent::text_event("2")});
  w.frame();
  w.key(Key::Enter);
  w.frame();
  ASSERT_FALSE(w.app->dialog) << w.app->dialog->values.to_json().dump();
  EXPECT_FALSE(w.app->message_box);
  const engine::OpenWorkbook& b = *w.app->engine.active_book();
  const model::Sheet& sheet = *b.model->sheets[b.model->active_sheet];
  EXPECT_NEAR(model::column_width(sheet, 2), 12 * 7 + 5, 1.5) << "12 characters";
}

TEST(DialogKeyboard, CtrlTabTurnsThePagesAndTabWalksThem) {
  const Modifiers CTRL{.ctrl = true, .command = true}, CTRL_SHIFT{.ctrl = true, .shift = true, .command = true};
  SheetWindow w;
  w.key(Key::Num1, CTRL);
  w.frame();
  ASSERT_TRUE(w.app->dialog);
  ASSERT_EQ(w.app->dialog->name, "formatCells");
  EXPECT_EQ(w.app->dialog->tab, "Number");
  w.key(Key::Tab, CTRL);
  EXPECT_EQ(w.app->dialog->tab, "Alignment");
  w.key(Key::Tab, CTRL);
  EXPECT_EQ(w.app->dialog->tab, "Font");
  w.key(Key::Tab, CTRL_SHIFT);
  w.key(Key::Tab, CTRL_SHIFT);
  w.key(Key::Tab, CTRL_SHIFT);
  EXPECT_EQ(w.app->dialog->tab, "Protection") << "Ctrl+Shift+Tab wraps round to the last page";
  // Tab walks the controls: each step a different one, all of the dialog.
  std::vector<platform::Id> seen;
  for (int i = 0; i < 4; ++i) {
    w.key(Key::Tab);
    const platform::AccessNode* f = w.focused();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), f->id), 0);
    seen.push_back(f->id);
  }
}

TEST(DialogKeyboard, ArrowsMoveInARadioGroup) {
  SheetWindow w;
  open_dialog(*w.app, "deleteCells", Json::object());
  w.frame();
  w.frame();
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.app->dialog->values.to_json().value("shift", ""), "up") << w.app->dialog->values.to_json().dump();
  const platform::AccessNode* f = w.focused();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->kind, "radio");
  w.key(Key::ArrowDown);
  EXPECT_EQ(w.app->dialog->values.to_json().value("shift", ""), "row");
  w.key(Key::ArrowUp);
  EXPECT_EQ(w.app->dialog->values.to_json().value("shift", ""), "up");
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
}

// What a key can change in an open dialog: its values, its page, where the keyboard is, and which
// rows its lists and groups show chosen.
std::string dialog_seen(SheetWindow& w) {
  if (!w.app->dialog) return "closed";
  std::string s = w.app->dialog->values.to_json().dump() + " " + w.app->dialog->tab + " " +
                  std::to_string(w.app->dialog->selected);
  if (const platform::AccessNode* f = w.focused()) s += " @" + f->label;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.selected) s += " [" + n.label + "]";
  return s;
}

// Every dialog over a blank sheet, walked by Tab: on each control of a list or a radio group (a
// kind drawn more than once in the window), Down or else Up changes what the dialog shows.
TEST(DialogKeyboard, ArrowsMoveInEveryListAndRadioGroup) {
  std::string refused;
  std::size_t groups = 0;
  std::set<std::string> dialogs;
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;
    // Each page of a dialog with pages.
    const std::vector<std::string_view> pages =
        row.steps.pages.empty() ? std::vector<std::string_view>{""} : std::vector<std::string_view>(row.steps.pages.begin(), row.steps.pages.end());
    for (const std::string_view page : pages) {
    SheetWindow w;
    open_dialog(*w.app, row.name, Json::object());
    w.frame();
    w.frame();
    if (!w.app->dialog || w.app->dialog->name != row.name || w.app->message_box) continue;
    if (!page.empty()) {
      w.app->dialog->tab = std::string(page);
      w.frame();
      w.frame();
    }
    std::set<std::string> tried;  // kind and label: a group's control once
    std::set<std::uint64_t> seen;
    for (int step = 0; step < 80 && w.app->dialog && w.app->dialog->name == row.name; ++step) {
      const platform::AccessNode* f = w.focused();
      if (!f || !seen.insert(f->id.value()).second) break;
      const std::string kind = f->kind, label = f->label;
      std::size_t alike = 0;
      for (const platform::AccessNode& n : w.h->ctx().accessibility()) alike += n.kind == kind;
      const bool grouped = (kind == "radio" || kind == "selectable" || kind == "option") && alike >= 2;
      if (grouped && tried.insert(kind + " " + label).second) {
        ++groups;
        dialogs.insert(std::string(row.name));
        const std::string before = dialog_seen(w);
        w.key(Key::ArrowDown);
        w.frame();
        if (dialog_seen(w) == before) {
          w.key(Key::ArrowUp);
          w.frame();
        }
        if (dialog_seen(w) == before) refused += std::string(row.name) + " " + std::string(page) + ": " + kind + " \"" + label + "\"; ";
        if (!w.app->dialog) break;
      }
      w.key(Key::Tab);
      w.frame();
    }
    EXPECT_EQ(w.c6(), "") << row.name;
    EXPECT_FALSE(w.app->cell_editor) << row.name << ": an arrow reached the sheet";
    }
  }
  EXPECT_EQ(refused, "") << "arrows that did nothing";
  for (const char* name : {"formatCells", "pasteSpecial", "sort", "insertFunction", "deleteCells"})
    EXPECT_TRUE(dialogs.contains(name)) << name << " has no list or group the walk reached";
  EXPECT_GE(groups, 20u);
}

// The letter a label shows in brackets at its end, pressed (as the window delivers it, the key and
// the text it types) with the dialog just open, changes the dialog's values.
TEST(DialogKeyboard, TheLetterALabelShowsDoesWhatItSays) {
  std::size_t letters = 0;
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;
    std::vector<std::string> labels;
    {
      SheetWindow w;
      open_dialog(*w.app, row.name, Json::object());
      w.frame();
      w.frame();
      if (!w.app->dialog || w.app->dialog->name != row.name || w.app->message_box) continue;
      for (const platform::AccessNode& n : w.h->ctx().accessibility()) {
        const std::string& l = n.label;
        if (l.size() >= 4 && l.ends_with(")") && l[l.size() - 4] == ' ' && l[l.size() - 3] == '(' && l[l.size() - 2] >= 'A' &&
            l[l.size() - 2] <= 'Z')
          labels.push_back(l);
      }
    }
    for (const std::string& label : labels) {
      SCOPED_TRACE(std::string(row.name) + ": " + label);
      ++letters;
      SheetWindow w;
      open_dialog(*w.app, row.name, Json::object());
      w.frame();
      w.frame();
      const char letter = label[label.size() - 2];
      const Key k = Key(int(Key::A) + (letter - 'A'));
      const Json before = w.app->dialog->values.to_json();
      w.frame({InputEvent::key_event(k, true, {}, false, us_position(k)), InputEvent::text_event(std::string(1, char(letter - 'A' + 'a'))),
               InputEvent::key_event(k, false, {}, false, us_position(k))});
      w.frame();
      ASSERT_TRUE(w.app->dialog);
      EXPECT_NE(w.app->dialog->values.to_json(), before) << "the letter did nothing";
      EXPECT_FALSE(w.app->cell_editor);
    }
  }
  EXPECT_GE(letters, 5u) << "Paste Special's letters";
}

}  // namespace
}  // namespace quorvel::ui::grid
