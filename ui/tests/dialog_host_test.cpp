// The dialog host in the headless harness: opening by name, the window, OK and its parameters, the
// parent chain, and the form fields as a user edits them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::dialog_host_test {
namespace {

using platform::InputEvent;
using platform::Key;
using test_support::DialogWindow;

// The names a request opens a dialog (or its pane, picker or command) by.
const std::vector<std::string> NAMES = {
    "zoom", "find", "goTo", "sort", "about", "start", "watch", "series", "solver", "agents", "macros",
    "comment", "cfQuick", "journal", "openLink", "goalSeek", "subtotal", "spelling", "pickList",
    "saveCopy", "comments", "rowHeight", "moveSheet", "sparkline", "pageSetup", "insertLink",
    "defineName", "selectData", "statistics", "chartTitle", "insertCells", "insertPaste", "deleteCells",
    "columnWidth", "renameSheet", "unhideSheet", "formatCells", "goToSpecial", "nameManager",
    "manageRules", "saveChanges", "formatChart", "defaultWidth", "protectSheet", "openPassword",
    "pasteSpecial", "headerFooter", "textToColumns", "forecastSheet", "solverResults", "commandSearch",
    "accessibility", "insertPicture", "errorChecking", "selectionPane", "unprotectSheet",
    "dataValidation", "insertFunction", "allowEditRanges", "protectWorkbook", "analysisToolPak",
    "evaluateFormula", "removeDuplicates", "unprotectWorkbook", "recommendedCharts",
    "pivotCalculatedField"};

// The chart dialogs open over data: Insert Chart over a block with numbers, Select Data on a chart of
// the sheet. Every other dialog opens as asked.
void open_with_its_data(DialogWindow& w, const std::string& name) {
  if (name != "recommendedCharts" && name != "selectData") return w.open(name);
  for (const char* cell : {"A1", "A2", "B1", "B2"})
    EXPECT_TRUE(run_ui_command(*w.app, "cell.set", Json{{"cell", cell}, {"input", "3"}}));
  EXPECT_TRUE(run_ui_command(*w.app, "selection.set", Json{{"range", "A1:B2"}}));
  if (name == "recommendedCharts") return w.open(name);
  const Outcome made = run_ui_command(*w.app, "insert.chart", Json{{"type", "column"}, {"subtype", ""}});
  EXPECT_TRUE(made);
  w.app->sent_commands.clear();
  w.open(name, made ? Json{{"chart", made.value()["chart"]}} : Json::object());
}

const platform::AccessNode* window_node(DialogWindow& w) {
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "dialog") return &n;
  return nullptr;
}

TEST(DialogHost, EverySixtySixNamesOpensAndOthersOpenNothing) {
  ASSERT_EQ(NAMES.size(), 66u);
  ASSERT_EQ(std::set<std::string>(NAMES.begin(), NAMES.end()).size(), 66u);
  const std::set<std::string> elsewhere = {"watch", "formatChart", "selectionPane", "comments"};
  for (const std::string& name : NAMES) {
    DialogWindow w;
    ASSERT_NE(find_dialog(name), nullptr) << name;
    open_with_its_data(w, name);
    if (elsewhere.count(name)) {
      EXPECT_FALSE(w.app->dialog) << name;
      continue;
    }
    ASSERT_TRUE(w.app->dialog) << name;
    const platform::AccessNode* window = window_node(w);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(window->label, w.app->dialog->title) << name;
    // Escape closes every one of them.
    w.key(Key::Escape);
    EXPECT_FALSE(w.app->dialog) << name;
  }
  // Another case, a length outside 4..20 or a name of 18 or 19 letters: nothing, and the slot is cleared.
  for (const std::string& name : {"Zoom", "zo", "aVeryLongDialogName", "pivotCalculatedFieldX", "noSuchDialogAtAll1", ""}) {
    DialogWindow w;
    w.open("formatCells");
    ASSERT_TRUE(w.app->dialog);
    w.open(name);
    EXPECT_FALSE(w.app->dialog) << name;
    EXPECT_FALSE(w.app->toast) << name;
  }
}

TEST(DialogHost, TheCommentArmNamesANoteByItsArgument) {
  struct Case {
    Json args;
    std::string name, title, command;
  };
  for (const Case& c : std::vector<Case>{{Json{{"threaded", false}}, "note", "New Note", "review.newNote"},
                                         {Json{{"threaded", true}}, "comment", "New Comment", "review.newComment"},
                                         {Json{{"threaded", "no"}}, "comment", "New Comment", "review.newComment"},
                                         {Json::object(), "comment", "New Comment", "review.newComment"}}) {
    DialogWindow w;
    w.open("comment", c.args);
    ASSERT_TRUE(w.app->dialog);
    EXPECT_EQ(w.name(), c.name);
    EXPECT_EQ(w.app->dialog->title, c.title);
    EXPECT_EQ(w.app->dialog->command, c.command);
  }
}

TEST(DialogHost, WidthsByNameCentredFortyPointsUp) {
  struct Case {
    std::string name;
    float width;
  };
  for (const Case& c : std::vector<Case>{{"about", 660}, {"recommendedCharts", 600}, {"formatCells", 560}, {"journal", 520},
                                         {"commandSearch", 520}, {"nameManager", 520}, {"solver", 460},
                                         {"analysisToolPak", 420}, {"goTo", 380}, {"renameSheet", 380}}) {
    DialogWindow w;
    open_with_its_data(w, c.name);
    const platform::AccessNode* window = window_node(w);
    ASSERT_NE(window, nullptr) << c.name;
    EXPECT_FLOAT_EQ(window->rect.width(), c.width) << c.name;
    EXPECT_FLOAT_EQ(window->rect.center().x, 600) << c.name;
    EXPECT_EQ(dialog_width(c.name), c.width);
  }
  // Reopened, it stands centred 40 points above the middle on the height it had.
  DialogWindow w;
  w.open("renameSheet");
  w.key(Key::Escape);
  w.open("renameSheet");
  EXPECT_NEAR(window_node(w)->rect.center().y, 400 - 40, 0.5);
}

TEST(DialogHost, OkParametersAreTheValuesInByteOrderWithTheNamedAdjustments) {
  struct Case {
    std::string name;
    Json values, sent;
  };
  const std::vector<Case> cases = {
      {"removeDuplicates", Json{{"columnsText", "a, c ,b"}}, Json{{"columns", {"A", "C", "B"}}, {"columnsText", "a, c ,b"}}},
      {"subtotal", Json{{"columns", "a,,c"}}, Json{{"columns", {"A", "", "C"}}}},
      {"removeDuplicates", Json{{"columnsText", "   "}}, Json{{"columnsText", "   "}}},
      {"removeDuplicates", Json{{"columnsText", 3}}, Json{{"columnsText", 3}}},
      {"subtotal", Json{{"columns", "   "}}, Json::object()},
      {"subtotal", Json{{"columns", 3}}, Json{{"columns", 3}}},
      {"zoom", Json{{"preset", "75"}}, Json{{"preset", "75"}, {"percent", 75.0}}},
      {"zoom", Json{{"preset", "fit"}}, Json{{"preset", "fit"}, {"percent", 100.0}}},
      {"zoom", Json{{"preset", "1e999"}}, Json{{"preset", "1e999"}, {"percent", nullptr}}},
      {"series", Json{{"stop", "12"}}, Json{{"stop", 12.0}}},
      {"series", Json{{"stop", " 12 "}}, Json{{"stop", 12.0}}},
      {"series", Json{{"stop", "x"}, {"step", 1}}, Json{{"step", 1}, {"stop", "x"}}},
      {"series", Json{{"stop", true}}, Json::object()},
      {"cfQuick", Json{{"type", "cellIs"}}, Json{{"rule", {{"type", "cellIs"}}}}},
      {"defineName", Json{{"scope", "Workbook"}, {"oldScope", "Sheet1"}}, Json{{"oldScope", "Sheet1"}}},
      {"textToColumns", Json{{"tab", true}, {"comma", false}, {"space", true}},
       Json{{"comma", false}, {"delimiters", {"\t", " "}}, {"space", true}, {"tab", true}}},
      {"allowEditRanges", Json{{"title", " "}, {"password", "pw"}, {"removePassword", true}}, Json{{"password", ""}}},
      {"allowEditRanges", Json{{"title", "R"}, {"password", "pw"}, {"removePassword", false}}, Json{{"title", "R"}, {"password", "pw"}}},
      {"renameSheet", Json{{"z", 1}, {"a", 2}, {"M", 3}}, Json{{"M", 3}, {"a", 2}, {"z", 1}}},
      {"renameSheet", Json::object(), Json::object()},
  };
  for (const Case& c : cases) {
    DialogState s = new_dialog_state(c.name, "T", c.values);
    const Json sent = dialog_ok_params(s);
    EXPECT_EQ(sent, c.sent) << c.name << " " << c.values.dump();
    if (c.name == "renameSheet" && !c.values.empty()) EXPECT_EQ(sent.dump(), R"({"M":3,"a":2,"z":1})");
  }
}

TEST(DialogHost, SetDialogFieldReadsTheZoomPreset) {
  DialogState zoom = new_dialog_state("zoom", "Zoom", Json{{"percent", 90}});
  set_dialog_field(zoom, "preset", "75");
  EXPECT_EQ(zoom.values.to_json(), (Json{{"percent", 75.0}, {"preset", "75"}}));
  set_dialog_field(zoom, "preset", "fit");
  EXPECT_EQ(zoom.values.to_json(), (Json{{"percent", 75.0}, {"preset", "fit"}}));
  DialogState other = new_dialog_state("series", "Series", Json::object());
  set_dialog_field(other, "preset", "75");
  EXPECT_EQ(other.values.to_json(), (Json{{"preset", "75"}}));
  EXPECT_EQ(dialog_arg(Json::array({1}), "x"), Json(nullptr));
  EXPECT_EQ(dialog_arg(Json{{"x", {1, 2}}}, "x"), Json({1, 2}));
}

TEST(DialogHost, AFailingCommandKeepsTheDialogAndShowsItsTitle) {
  DialogWindow w;
  w.open("renameSheet");
  ASSERT_EQ(w.values(), (Json{{"name", "Sheet1"}}));
  // Keyboard alone: the name field, select all, type, Enter.
  ASSERT_TRUE(w.tab_to("text_field", "Sheet1"));
  w.key(Key::A, platform::Modifiers{.ctrl = true, .command = true});
  w.type("a/b");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog) << w.message();
  EXPECT_EQ(w.values(), (Json{{"name", "a/b"}}));
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Rename Sheet");
  EXPECT_FALSE(w.app->message_box->text.empty());
  // The box takes Enter, and the dialog's field gets the keyboard back.
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->message_box);
  ASSERT_TRUE(w.app->dialog);
  w.frame();
  ASSERT_NE(w.focused(), nullptr);
  EXPECT_EQ(w.focused()->kind, "text_field");
  for (int i = 0; i < 3; ++i) w.key(Key::Backspace);
  w.type("Data");
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog) << w.message() << w.name() << (w.app->toast ? w.app->toast->text : "");
  EXPECT_EQ(w.app->engine.active_book()->model->sheets[0]->name, "Data");
  const Json journal = w.journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back()["command"], "sheet.rename");
  EXPECT_EQ(journal.back()["params"], (Json{{"name", "Data"}}));
}

TEST(DialogHost, EscapeClosesWithoutACommandAndCancelToo) {
  DialogWindow w;
  w.open("insertCells");
  ASSERT_TRUE(w.app->dialog);
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
  w.open("insertCells");
  ASSERT_TRUE(w.tab_to("button", " Cancel "));
  w.key(Key::Enter);  // Enter on Cancel is Cancel, not OK
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.was_sent("home.insertCells"));
  // The title bar's close button.
  w.open("insertCells");
  ASSERT_TRUE(w.click("button", "Close"));
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.was_sent("home.insertCells"));
}

TEST(DialogHost, EveryDialogClosesByEscapeSendingNothingAndEveryFormSendsItsCommandByEnter) {
  std::size_t windows = 0, forms = 0;
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;  // a picker, pane or command: no window of its own
    const std::string name(row.name);
    DialogWindow w;
    open_with_its_data(w, name);
    ASSERT_TRUE(w.app->dialog) << name;
    const bool form = !row.draw && !w.app->dialog->fields.empty();
    const std::size_t before = w.sent().size();
    w.key(Key::Escape);
    EXPECT_FALSE(w.app->dialog) << name;
    EXPECT_EQ(w.sent().size(), before) << name;
    ++windows;
    if (!form || !row.command) continue;
    ++forms;
    // A form's OK from the keyboard: Enter with its first values sends the row's command; one the
    // engine refuses keeps the dialog under a box that names it.
    w.open(name);
    // In a four-line box (a Text field keyed "text", first in the form) Enter is a new line and
    // Ctrl+Enter is OK.
    const bool four_lines = !w.app->dialog->fields.empty() && w.app->dialog->fields.front().key == "text" &&
                            w.app->dialog->fields.front().kind == FormField::Kind::Text;
    platform::Modifiers ctrl;
    ctrl.ctrl = four_lines;
    w.key(Key::Enter, ctrl);
    EXPECT_TRUE(w.was_sent(*row.command)) << name;
    if (w.app->message_box) {
      EXPECT_TRUE(w.app->dialog) << name;
      w.key(Key::Escape);
    }
    if (w.app->dialog) w.key(Key::Escape);
    EXPECT_FALSE(w.app->dialog) << name;
  }
  EXPECT_GE(windows, 60u);
  EXPECT_GE(forms, 10u);
}

// Whether the keyboard is on a control drawn outside the dialog's window (the ribbon, the title
// bar, the sheet tabs behind it).
bool focus_behind_dialog(DialogWindow& w, const platform::Rect& window) {
  const std::optional<platform::Id> f = w.h->ctx().focused();
  if (!f) return false;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.id == *f) return !window.contains(n.rect.center());
  return false;
}

std::string focused_label(DialogWindow& w) {
  const platform::AccessNode* f = w.focused();
  return f ? f->kind + " " + f->label : "(none)";
}

TEST(DialogHost, TabAndShiftTabStayInsideEveryDialog) {
  std::size_t windows = 0, with_controls = 0;
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;
    const std::string name(row.name);
    for (const bool back : {false, true}) {
      SCOPED_TRACE(name + (back ? " Shift+Tab" : " Tab"));
      DialogWindow w;
      open_with_its_data(w, name);
      ASSERT_TRUE(w.app->dialog);
      const platform::AccessNode* node = window_node(w);
      ASSERT_NE(node, nullptr);
      const platform::Rect window = node->rect;
      const std::string active = w.app->engine.active_book() ? std::to_string(w.app->engine.active_book()->active_cell.row) + ":" +
                                                                   std::to_string(w.app->engine.active_book()->active_cell.col)
                                                             : "";
      bool focused_inside = false;
      for (int i = 0; i < 24 && w.app->dialog && !w.app->message_box; ++i) {
        w.tab(1, back);
        ASSERT_FALSE(focus_behind_dialog(w, window)) << "after " << i + 1 << " presses: " << focused_label(w);
        focused_inside = focused_inside || w.h->ctx().focused().has_value();
      }
      ASSERT_TRUE(w.app->dialog) << "Tab closed it";
      EXPECT_EQ(w.app->dialog->name, name);
      const engine::OpenWorkbook* book = w.app->engine.active_book();
      EXPECT_EQ(std::to_string(book->active_cell.row) + ":" + std::to_string(book->active_cell.col), active)
          << "Tab moved the active cell behind the dialog";
      w.key(Key::Escape);
      if (w.app->message_box) w.key(Key::Escape);
      if (w.app->dialog && w.app->dialog->name != name) w.key(Key::Escape);
      EXPECT_FALSE(w.app->dialog);
      if (!back) {
        ++windows;
        with_controls += focused_inside;
      }
    }
  }
  EXPECT_GE(windows, 60u);
  EXPECT_GE(with_controls, 50u);  // the reports and lists without a control of their own take no focus
}

// The forms' field labels and radio choices, the Sort levels' labels and the start page's captions
// show in the interface language where the catalogue holds them; a level too wide for the window
// keeps every control inside it.
TEST(DialogHost, FormLabelsChoicesAndCaptionsInTheInterfaceLanguage) {
  struct Shown {
    std::string dialog, language, kind, english;
  };
  const Shown cases[] = {
      {"pageSetup", "pt", "label", "Left margin (in):"},
      {"pasteSpecial", "ja", "label", "Paste"},
      {"subtotal", "pt", "radio", "Sum"},
      {"sort", "pt", "label", "Sort by"},
      {"start", "pt", "button", "Blank workbook"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.dialog + " " + c.language + " " + c.english);
    DialogWindow w;
    ASSERT_TRUE(run_ui_command(*w.app, "app.language.set", Json{{"language", c.language}}));
    w.open(c.dialog);
    ASSERT_EQ(w.name(), c.dialog);
    const std::string text(tr(w.app->ui_state.language, c.english));
    ASSERT_NE(text, c.english) << "no key";
    EXPECT_NE(w.node(c.kind, text), nullptr);
    EXPECT_EQ(w.node(c.kind, c.english), nullptr) << "shown in English";
    const platform::AccessNode* window = window_node(w);
    ASSERT_NE(window, nullptr);
    for (const platform::AccessNode& n : w.h->ctx().accessibility())
      if (n.kind != "dialog" && window->rect.contains(n.rect.center()))
        EXPECT_LE(n.rect.max.x, window->rect.max.x + 0.5f) << n.kind << " " << n.label << " runs out of the window";
  }
}

TEST(DialogHost, ParentsStackAndGoToNeverComesBack) {
  DialogWindow w;
  // A dialog that opens another while it stays waits behind it.
  bool opened = false;
  install_view_body(*w.app, ViewKind::Dialog, "nameManager", [&](UiApp& app, widgets::Area&) {
    if (!opened) {
      opened = true;
      open_dialog(app, "defineName", Json::object());
    }
    return true;
  });
  w.open("nameManager");
  ASSERT_EQ(w.name(), "defineName");
  ASSERT_TRUE(w.app->dialog->parent);
  EXPECT_EQ(w.app->dialog->parent->name, "nameManager");
  w.key(Key::Escape);
  EXPECT_EQ(w.name(), "nameManager");
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);

  // Go To's Special… closes Go To: Cancel there leaves nothing.
  w.open("goTo");
  ASSERT_TRUE(w.tab_to("button", "Special\xE2\x80\xA6"));
  w.key(Key::Space);
  ASSERT_EQ(w.name(), "goToSpecial");
  EXPECT_FALSE(w.app->dialog->parent);
  EXPECT_EQ(w.values(), (Json{{"kind", "blanks"}}));
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
  // Opening while another is open (not from its frame) drops the other.
  w.open("formatCells");
  w.open("goTo");
  EXPECT_EQ(w.name(), "goTo");
  EXPECT_FALSE(w.app->dialog->parent);
}

TEST(DialogHost, ControlRequestsSetConfirmAndCancel) {
  DialogWindow w;
  auto request = [&](std::string_view method, Json params) {
    const ControlResult r = run_control_request(*w.app, w.h->ctx(), method, params);
    return std::get<Json>(r);
  };
  w.open("columnWidth");
  EXPECT_EQ(w.values(), (Json{{"chars", 8.43}}));
  EXPECT_TRUE(request("ui.dialog.set", Json{{"field", "chars"}, {"value", 10}})["ok"].get<bool>());
  const Json confirmed = request("ui.dialog.confirm", Json::object());
  EXPECT_TRUE(confirmed["ok"].get<bool>()) << confirmed.dump();
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.last_params("home.columnWidth"), (Json{{"chars", 10}}));
  // A dialog without an OK command stays open, with its values, and says so.
  w.open("goTo");
  request("ui.dialog.set", Json{{"field", "reference"}, {"value", "C3"}});
  const Json refused = request("ui.dialog.confirm", Json::object());
  EXPECT_FALSE(refused["ok"].get<bool>());
  EXPECT_EQ(refused["error"], "this dialog has no OK command; drive it with its own commands");
  w.frame();
  EXPECT_EQ(w.name(), "goTo");
  EXPECT_EQ(w.values(), (Json{{"reference", "C3"}}));
  EXPECT_FALSE(w.was_sent("edit.goTo"));
  w.key(Key::Enter);  // its own OK
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(core::cell_ref_to_a1(w.app->engine.active_book()->active_cell), "C3");
  w.open("find");
  request("ui.dialog.cancel", Json::object());
  EXPECT_FALSE(w.app->dialog);
}

TEST(DialogHost, PasswordsAreMaskedInInspectAndWipedWhenDropped) {
  DialogWindow w;
  w.open("openPassword", Json{{"path", "/tmp/Budget.xlsx"}});
  ASSERT_EQ(w.name(), "openPassword");
  EXPECT_NE(w.node("label", "'Budget.xlsx' is protected."), nullptr);
  ASSERT_TRUE(w.tab_to("password_field", ""));
  w.type("s3cret");
  EXPECT_EQ(w.values()["password"], "s3cret");
  EXPECT_NE(w.node("password_field", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"), nullptr);
  const ControlResult r = run_control_request(*w.app, w.h->ctx(), "ui.inspect", Json::object());
  const Json inspect = std::get<Json>(r);
  EXPECT_EQ(inspect["result"]["dialog"]["values"]["password"], "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2") << inspect.dump();
  EXPECT_EQ(inspect.dump().find("s3cret"), std::string::npos);
  // "Show password" shows it, for every password field of the dialog.
  ASSERT_TRUE(w.tab_to("checkbox", "Show password"));
  w.key(Key::Space);
  EXPECT_TRUE(w.app->dialog->show_password);
  w.frame();
  EXPECT_NE(w.node("text_field", "s3cret"), nullptr);
  // Dropped: the text is overwritten where it was.
  DialogState copy = *w.app->dialog;
  wipe_dialog_passwords(copy);
  EXPECT_EQ(copy.values.get("password"), "");
  EXPECT_EQ(copy.values.get("path"), "/tmp/Budget.xlsx");
}

TEST(DialogHost, AWrongPasswordEmptiesTheFieldAndSaysSo) {
  DialogWindow w;
  w.open("openPassword", Json{{"path", "/nonexistent/Budget.xlsx"}});
  ASSERT_TRUE(w.tab_to("password_field", ""));
  w.type("wrong");
  w.key(Key::Enter);
  // The file is read on a thread of its own, which finds no key to work out: the open runs then.
  for (int i = 0; i < 3000 && w.app->dialog && w.app->dialog->password_work; ++i) {
    w.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(w.app->dialog);
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Password");
  EXPECT_EQ(w.values()["password"], "");
  EXPECT_EQ(w.last_params("file.open"), (Json{{"password", "wrong"}, {"path", "/nonexistent/Budget.xlsx"}}));
  // The names the note is made from.
  for (const auto& [args, note] : std::vector<std::pair<Json, std::string>>{
           {Json::object(), "'This workbook' is protected."},
           {Json{{"name", "dir/Plan.xlsx"}}, "'Plan.xlsx' is protected."},
           {Json{{"path", "/a/\xFF.xlsx"}}, "'This workbook' is protected."}}) {
    DialogWindow v;
    open_dialog(*v.app, "openPassword", args);
    v.frame();
    EXPECT_NE(v.node("label", note), nullptr) << note;
    EXPECT_EQ(v.values().contains("name"), args.contains("name"));
  }
}

// ---- Form fields ----

TEST(FormFields, TextNumberChoiceAndCheckAsAUserEditsThem) {
  DialogWindow w;
  ASSERT_TRUE(run_ui_command(*w.app, "home.insertSheet", Json::object()));
  ASSERT_TRUE(run_ui_command(*w.app, "home.insertSheet", Json::object()));
  w.open("moveSheet", Json{{"sheet", 2}});
  EXPECT_EQ(w.values(), (Json{{"copy", false}, {"sheet", 2}, {"to", 0}}));
  const model::SheetList sheets = w.app->engine.active_book()->model->sheets;
  EXPECT_NE(w.node("label", "Sheets: " + sheets[0]->name + ", " + sheets[1]->name + ", " + sheets[2]->name), nullptr);
  // The number: Tab opens it for typing; a text that is no number leaves it; inf is stored as null.
  ASSERT_TRUE(w.tab_to("number", "0"));
  w.frame();
  w.key(Key::A, platform::Modifiers{.ctrl = true, .command = true});
  w.type("3");
  EXPECT_EQ(w.values()["to"], 3);
  w.type("x");
  EXPECT_EQ(w.values()["to"], 3);
  w.key(Key::A, platform::Modifiers{.ctrl = true, .command = true});
  w.type("1e999");
  EXPECT_EQ(w.values()["to"], nullptr);
  w.key(Key::A, platform::Modifiers{.ctrl = true, .command = true});
  w.type("1");
  ASSERT_TRUE(w.tab_to("checkbox", "Create a copy"));
  w.key(Key::Enter);  // Enter confirms; it does not tick
  EXPECT_FALSE(w.app->dialog) << w.message() << w.name() << (w.app->toast ? w.app->toast->text : "");
  EXPECT_EQ(w.last_params("sheet.move"), (Json{{"copy", false}, {"sheet", 2}, {"to", 1}}));
  EXPECT_EQ(w.app->engine.active_book()->model->sheets[1]->name, sheets[2]->name);

  // A text field holds text only: a number given for it is refused, and the text of a number shows
  // as typed and grows as typed in; a number field holds a number only, and without one shows 0.
  DialogWindow t;
  t.open("renameSheet");
  EXPECT_FALSE(t.app->dialog->values.set("name", 12));
  (void)t.app->dialog->values.set_text("name", "12");
  t.frame();
  EXPECT_NE(t.node("text_field", "12"), nullptr);
  ASSERT_TRUE(t.tab_to("text_field", "12"));
  t.key(Key::End);
  t.type("3");
  EXPECT_EQ(t.values()["name"], "123");
  DialogWindow n;
  open_dialog(*n.app, "rowHeight", Json::object());
  EXPECT_FALSE(n.app->dialog->values.set("height", "12"));
  (void)n.app->dialog->values.set_unset("height");
  n.frame();
  n.frame();
  // The box has the keyboard as the form appears: it shows the 0 it would send, open for typing.
  EXPECT_TRUE(n.node("number", "0") || n.node("text_field", "0"));
}

TEST(FormFields, TheFirstTextOrPasswordBoxHasTheKeyboardWhenTheFormAppears) {
  DialogWindow w;
  w.open("renameSheet");
  const platform::AccessNode* f = w.focused();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, "text_field");
  EXPECT_EQ(f->label, "Sheet1");
  w.key(Key::End);
  w.type("x");
  EXPECT_EQ(w.values()["name"], "Sheet1x");
  w.key(Key::Escape);
  w.open("openPassword", Json{{"path", "/tmp/Budget.xlsx"}});
  f = w.focused();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, "password_field");
  // A form whose first field is a number box gives it the keyboard, its text selected: what is
  // typed replaces the number.
  w.key(Key::Escape);
  w.open("rowHeight");
  w.frame();
  f = w.focused();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, "text_field");
  w.type("31");
  EXPECT_EQ(w.values()["height"], 31);
}

TEST(FormFields, ChoicesAreRadiosChosenWithSpace) {
  DialogWindow w;
  w.open("deleteCells");
  EXPECT_EQ(w.values(), (Json{{"shift", "up"}}));
  const platform::AccessNode* up = w.node("radio", "Shift cells up");
  ASSERT_NE(up, nullptr);
  EXPECT_TRUE(up->selected);
  ASSERT_TRUE(w.tab_to("radio", "Entire row"));
  w.key(Key::Space);
  EXPECT_EQ(w.values(), (Json{{"shift", "row"}}));
  w.key(Key::Enter);
  EXPECT_EQ(w.last_params("home.deleteCells"), (Json{{"shift", "row"}}));
  // A value that matches no choice selects nothing and is sent unchanged.
  DialogWindow v;
  v.open("insertPaste");
  (void)v.app->dialog->values.set("shift", "sideways");
  v.frame();
  for (const char* label : {"Shift cells right", "Shift cells down"}) EXPECT_FALSE(v.node("radio", label)->selected);
  EXPECT_EQ(v.node("radio", "Entire row"), nullptr);
  v.key(Key::Enter);
  EXPECT_EQ(v.last_params("home.insertCopiedCells"), (Json{{"shift", "sideways"}}));
}

TEST(FormFields, AFourLineTextBoxTakesEnterAsALineAndCtrlEnterConfirms) {
  DialogWindow w;
  // A form of one 4-line field, for a dialog whose row has a command.
  w.open("renameSheet");
  w.app->dialog->fields = {FormField::text("text", "Text:")};
  w.app->dialog->values = DialogValues::from_json(Json{{"text", ""}});
  declare_form_fields(*w.app->dialog);
  w.frame();
  ASSERT_TRUE(w.tab_to("text_field", ""));
  w.type("first");
  w.key(Key::Enter);
  w.type("second");
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.values()["text"], "first\nsecond");
  w.key(Key::Enter, platform::Modifiers{.ctrl = true, .command = true});
  // Sent as typed (the rename refuses a text without a name, so the dialog stays with the box).
  EXPECT_EQ(w.last_params("sheet.rename"), (Json{{"text", "first\nsecond"}}));
  EXPECT_TRUE(w.app->message_box);
}

TEST(FormFields, SharedHelpers) {
  // Margins to 4 decimals from their single-precision values.
  const std::array<double, 6> m = round_page_margins({0.7f, 0.3f, 2.54f, 1.23456f, 1.00005f, 0.00005f});
  EXPECT_EQ(m, (std::array<double, 6>{0.7, 0.3, 2.54, 1.2346, 1.0, 0.0}));
  // Column widths in characters, the inverse of home.columnWidth's rule.
  EXPECT_EQ(column_width_chars(64), 8.43);
  EXPECT_EQ(column_width_chars(10), 0.83);
  EXPECT_EQ(column_width_chars(0), 0.0);
  EXPECT_EQ(column_width_chars(12), 1.0);
  EXPECT_EQ(column_width_chars(75), 10.0);
  // Credits: the share of max(148, total), halves to even.
  EXPECT_EQ(credit_share(0, 58), "0%");
  EXPECT_EQ(credit_share(148, 58), "100%");
  EXPECT_EQ(credit_share(74, 58), "50%");
  EXPECT_EQ(credit_share(1, 200), "0%");
  EXPECT_EQ(credit_share(3, 200), "2%");  // 1.5 → 2
  EXPECT_EQ(credit_share(5, 200), "2%");  // 2.5 → 2
  EXPECT_TRUE(credited_models().empty());
  EXPECT_EQ(format_grouped_count(1234567), "1,234,567");
  EXPECT_EQ(format_grouped_count(999), "999");
  EXPECT_EQ(value_as_text(Json(12)), "12");
  EXPECT_EQ(value_as_text(Json("x")), "x");
  EXPECT_EQ(value_as_text(Json(nullptr)), "null");
}

TEST(FormFields, PickListValuesWalkUpToTheFirstEmptyCell) {
  DialogWindow w;
  for (const auto& [cell, input] : std::vector<std::pair<std::string, std::string>>{
           {"A1", "top"}, {"A3", "3"}, {"A4", "b"}, {"A5", "3"}, {"A6", "=NA()"}}) {
    ASSERT_TRUE(run_ui_command(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}}));
  }
  ASSERT_TRUE(run_ui_command(*w.app, "selection.set", Json{{"cell", "A7"}}));
  EXPECT_EQ(pick_list_values(*w.app), (std::vector<std::string>{"#N/A", "3", "b"}));
  ASSERT_TRUE(run_ui_command(*w.app, "selection.set", Json{{"cell", "A1"}}));
  EXPECT_EQ(pick_list_values(*w.app), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel::ui::dialog_host_test
