// The core dialogs in the headless harness, each driven to OK and to Cancel by the keyboard alone:
// Go To and Go To Special, Find and Replace, Search Commands, the start page, Save a Copy, and the
// row, column, cell and sheet forms. What they send is read from the road's record and the journal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "model/drawing.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::core_dialogs_test {
namespace {

namespace fs = std::filesystem;
using platform::Key;
using platform::Modifiers;
using test_support::DialogWindow;

const Modifiers CTRL{.ctrl = true, .command = true};

void set(DialogWindow& w, const std::string& cell, const std::string& input) {
  const auto r = run_ui_command(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}});
  ASSERT_TRUE(r) << r.error();
}
std::string active(DialogWindow& w) { return core::cell_ref_to_a1(w.app->engine.active_book()->active_cell); }

TEST(GoTo, TheReferenceFieldHasTheKeyboardAndEnterGoes) {
  DialogWindow w;
  w.open("goTo");
  EXPECT_EQ(w.values(), (Json{{"reference", ""}}));
  ASSERT_NE(w.focused(), nullptr);
  EXPECT_EQ(w.focused()->kind, "text_field");
  w.type("D4");
  w.app->reveal_active_cell = false;
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.last_params("edit.goTo"), (Json{{"reference", "D4"}}));
  EXPECT_EQ(active(w), "D4");
  EXPECT_TRUE(w.app->reveal_active_cell);
  // Cancel by the keyboard sends nothing.
  w.open("goTo");
  w.type("B2");
  ASSERT_TRUE(w.tab_to("button", " Cancel "));
  w.key(Key::Space);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(active(w), "D4");
}

TEST(GoTo, ARefusedReferenceKeepsTheDialogWithTheEnginesText) {
  DialogWindow w;
  w.open("goTo");
  w.type("ZZ0");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Go To");
  EXPECT_FALSE(w.app->message_box->text.empty());
  EXPECT_EQ(w.values(), (Json{{"reference", "ZZ0"}}));
  w.key(Key::Escape);  // the box first
  EXPECT_FALSE(w.app->message_box);
  EXPECT_TRUE(w.app->dialog);
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
}

TEST(GoTo, ListsVisibleNamesOnlyAndAClickFillsTheReference) {
  DialogWindow w;
  // A name a user sees and a hidden one, as files bring them.
  {
    engine::OpenWorkbook& book = w.app->engine.books[w.app->engine.active];
    auto model = std::make_shared<model::Workbook>(*book.model);
    std::vector<model::DefinedName> names = *model->names;
    names.push_back(model::DefinedName{"Sales", std::nullopt, "Sheet1!$A$1:$A$3", "", false});
    names.push_back(model::DefinedName{"_Hidden", std::nullopt, "Sheet1!$B$1", "", true});
    model->names.mut() = std::move(names);
    book.model = std::move(model);
  }
  w.open("goTo");
  EXPECT_NE(w.node("selectable", "Sales"), nullptr);
  EXPECT_EQ(w.node("selectable", "_Hidden"), nullptr);
  ASSERT_TRUE(w.click("selectable", "Sales"));
  EXPECT_EQ(w.values(), (Json{{"reference", "Sales"}}));
  w.key(Key::Enter);
  EXPECT_EQ(w.last_params("edit.goTo"), (Json{{"reference", "Sales"}}));
}

TEST(GoTo, SpecialOpensGoToSpecialWithBlanksAndItsOkSendsTheKind) {
  DialogWindow w;
  set(w, "A1", "1");
  set(w, "B3", "=1+1");
  w.open("goTo");
  ASSERT_TRUE(w.tab_to("button", "Special\xE2\x80\xA6"));
  w.key(Key::Enter);
  ASSERT_EQ(w.name(), "goToSpecial");
  w.frame();
  // Twelve kinds, "Blanks" chosen.
  std::vector<std::string> kinds;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "radio") kinds.push_back(n.label);
  EXPECT_EQ(kinds.size(), 12u);
  EXPECT_EQ(kinds.front(), "Blanks");
  EXPECT_TRUE(w.node("radio", "Blanks")->selected);
  ASSERT_TRUE(w.tab_to("radio", "Formulas"));
  w.key(Key::Space);
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog) << w.message();
  EXPECT_EQ(w.last_params("edit.goToSpecial"), (Json{{"kind", "formulas"}}));
  EXPECT_EQ(active(w), "B3");
  // No cell of the kind: the box titled Go To Special, and the dialog stays for another kind.
  w.open("goToSpecial");
  ASSERT_TRUE(w.tab_to("radio", "Errors"));
  w.key(Key::Space);
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Go To Special");
  EXPECT_EQ(w.values(), (Json{{"kind", "errors"}}));
}

TEST(Find, EnterFindsNextAndNothingFoundSaysSo) {
  DialogWindow w;
  set(w, "A1", "apple");
  set(w, "C2", "Apple pie");
  w.open("find");
  EXPECT_EQ(w.app->dialog->tab, "Find");
  EXPECT_EQ(w.values(), (Json{{"what", ""}, {"with", ""}, {"within", "sheet"}}));
  w.type("apple");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.last_params("edit.find"), (Json{{"matchCase", false}, {"what", "apple"}, {"wholeCell", false}, {"within", "sheet"}}));
  EXPECT_EQ(active(w), "C2");
  EXPECT_FALSE(w.app->message_box);
  // Nothing found.
  w.key(Key::A, CTRL);
  w.type("pear");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Find and Replace");
  EXPECT_EQ(w.app->message_box->text, "We couldn't find what you were looking for: pear");
  w.key(Key::Enter);  // the box's OK
  EXPECT_FALSE(w.app->message_box);
  ASSERT_TRUE(w.app->dialog);
  // Only these four keys; Within workbook unticked sends "sheet".
  ASSERT_TRUE(w.tab_to("checkbox", "Match case"));
  w.key(Key::Space);
  EXPECT_EQ(w.values().value("matchCase", false), true);
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
}

TEST(Find, FindAllListsTheCellsAndReplaceAllSaysHowMany) {
  DialogWindow w;
  for (const char* cell : {"A1", "B2", "C3"}) set(w, cell, "cat");
  w.open("find", Json{{"replace", true}});
  EXPECT_EQ(w.app->dialog->tab, "Replace");
  w.type("cat");
  ASSERT_TRUE(w.click("button", "Find All"));
  EXPECT_NE(w.node("label", "3 cell(s) found"), nullptr);
  const platform::AccessNode* row = w.node("selectable", "Sheet1  $B$2  cat");
  if (!row) row = w.node("selectable", "Sheet1  B2  cat");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(w.click("selectable", row->label));
  EXPECT_EQ(active(w), "B2");
  // The replacement text, then Replace All by the keyboard.
  ASSERT_TRUE(w.tab_to("text_field", ""));
  w.type("dog");
  ASSERT_TRUE(w.tab_to("button", "Replace All"));
  w.key(Key::Space);
  ASSERT_TRUE(w.app->toast);
  EXPECT_EQ(w.app->toast->text, "All done. We made 3 replacements.");
  ASSERT_TRUE(w.app->dialog);
  const Json journal = w.journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back()["command"], "edit.replace");
  // Switching tabs keeps the replacement.
  ASSERT_TRUE(w.click("selectable", "Find"));
  ASSERT_TRUE(w.click("selectable", "Replace"));
  EXPECT_EQ(w.values()["with"], "dog");
}

TEST(CommandSearch, MatchesByLabelThenIdAndEnterRunsTheHighlightedOne) {
  DialogWindow w;
  w.open("commandSearch");
  EXPECT_NE(w.node("text_field", "Type a command, e.g. freeze, chart, bold\xE2\x80\xA6"), nullptr);
  std::size_t rows = 0;
  for (const platform::AccessNode& n : w.h->ctx().accessibility()) rows += n.kind == "selectable";
  EXPECT_GT(rows, 0u);
  EXPECT_LE(rows, 40u);
  w.type("BOLD");
  bool bold = false;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "selectable" && n.label.rfind("Bold    ", 0) == 0) bold = true;
  EXPECT_TRUE(bold);
  const std::string id_query = "home.bol";
  w.key(Key::A, CTRL);
  w.type(id_query);
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_TRUE(w.was_sent("home.bold"));
  EXPECT_EQ(w.last_params("home.bold"), Json::object());
  // Nothing matches: no rows, and Enter closes running nothing.
  w.open("commandSearch");
  w.type("zzzz");
  std::size_t none = 0;
  for (const platform::AccessNode& n : w.h->ctx().accessibility()) none += n.kind == "selectable";
  EXPECT_EQ(none, 0u);
  const std::size_t before = w.sent().size();
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.sent().size(), before);
  // Down and Up stay inside the list.
  w.open("commandSearch");
  for (int i = 0; i < 50; ++i) w.key(Key::ArrowDown);
  EXPECT_LT(w.app->dialog->selected, 40u);
  for (int i = 0; i < 60; ++i) w.key(Key::ArrowUp);
  EXPECT_EQ(w.app->dialog->selected, 0u);
}

TEST(StartAndFiles, TheStartPageAndSaveACopy) {
  fs::path dir = fs::temp_directory_path() / ("quorvel-dialogs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  HostServices host;
  std::optional<std::string> chosen;
  std::string suggested;
  host.pick_save_path = [&](std::string_view name) {
    suggested = std::string(name);
    return chosen;
  };
  DialogWindow w(host);
  w.open("start");
  EXPECT_NE(w.node("label", "Start a new workbook"), nullptr);
  EXPECT_NE(w.node("label", "Recent"), nullptr);
  ASSERT_TRUE(w.tab_to("button", "Household Budget"));
  w.key(Key::Space);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.last_params("file.new"), (Json{{"sample", "budget"}}));
  // The sample opens as a new workbook without a message, and the page has closed.
  EXPECT_EQ(w.message(), "");
  ASSERT_TRUE(w.app->engine.has_workbook());
  EXPECT_EQ(engine::book_display_name(*w.app->engine.active_book()), "Household Budget");
  w.app->message_box.reset();

  // Save a Copy: the label follows the format; a typed path is used as typed.
  w.open("saveCopy", Json{{"format", "csv"}});
  EXPECT_NE(w.node("label", "Save a copy as .csv"), nullptr);
  const std::string path = (dir / "copy.txt").string();
  w.type(path);
  w.key(Key::Enter);

  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.last_params("file.exportCsv"), (Json{{"path", path}}));
  // Without a path the host's chooser is asked for Copy.{format}; cancelled, nothing is saved.
  w.open("saveCopy");
  EXPECT_NE(w.node("label", "Save a copy as .xlsx"), nullptr);
  w.key(Key::Enter);
  EXPECT_EQ(suggested, "Copy.xlsx");
  EXPECT_FALSE(w.was_sent("file.saveAs"));
  EXPECT_FALSE(w.app->dialog);
  fs::remove_all(dir);
}

TEST(RowsAndSheets, InitialValuesAndOkByKeyboard) {
  DialogWindow w;
  ASSERT_TRUE(run_ui_command(*w.app, "home.columnWidth", Json{{"chars", 0.83}}));  // column A: 10 pixels
  w.open("columnWidth");
  EXPECT_EQ(w.values(), (Json{{"chars", 0.83}}));
  w.key(Key::Enter);
  EXPECT_EQ(w.last_params("home.columnWidth"), (Json{{"chars", 0.83}}));
  ASSERT_TRUE(run_ui_command(*w.app, "selection.set", Json{{"cell", "B1"}}));
  w.open("columnWidth");
  EXPECT_EQ(w.values(), (Json{{"chars", 8.43}}));
  w.key(Key::Escape);
  w.open("rowHeight");
  EXPECT_EQ(w.values(), (Json{{"height", 20.0}}));
  w.key(Key::Escape);
  w.open("defaultWidth");
  EXPECT_EQ(w.values(), (Json{{"width", 64}}));
  w.key(Key::Escape);
  for (const auto& [name, shift] : std::vector<std::pair<std::string, std::string>>{
           {"insertCells", "down"}, {"insertPaste", "down"}, {"deleteCells", "up"}}) {
    w.open(name);
    EXPECT_EQ(w.values(), (Json{{"shift", shift}})) << name;
    w.key(Key::Escape);
  }
  w.open("unhideSheet", Json{{"sheets", {"Data", 3, "Notes"}}});
  EXPECT_EQ(w.values(), (Json{{"sheet", "Data"}}));
  EXPECT_NE(w.node("label", "Hidden: Data, Notes"), nullptr);
  w.key(Key::Escape);
  w.open("unhideSheet");
  EXPECT_EQ(w.values(), (Json{{"sheet", ""}}));
  EXPECT_NE(w.node("label", "Hidden: "), nullptr);
  w.key(Key::Escape);
  // Insert by the keyboard: Tab to "Entire row", Space, Enter.
  set(w, "A1", "x");
  w.open("insertCells");
  ASSERT_TRUE(w.tab_to("radio", "Entire row"));
  w.key(Key::Space);
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog) << w.message();
  const Json journal = w.journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back()["command"], "home.insertCells");
  EXPECT_EQ(journal.back()["params"], (Json{{"shift", "row"}}));
}

// [SECTION] Insert Picture

// A 1 × 1 PNG, written where the dialog's path field can name it.
std::string insert_picture_png(const fs::path& dir) {
  static constexpr unsigned char PNG[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xFC, 0xCF, 0xC0, 0x50, 0x0F, 0x00, 0x04, 0x85, 0x01, 0x80,
      0x84, 0xA9, 0x8C, 0x21, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  const fs::path file = dir / "dot.png";
  FILE* f = std::fopen(file.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    std::fwrite(PNG, 1, sizeof PNG, f);
    std::fclose(f);
  }
  return file.string();
}

TEST(InsertPicture, PlacementTitleValuesAndOkThroughThePathField) {
  const fs::path dir = fs::temp_directory_path() / ("insert_picture_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string png = insert_picture_png(dir);
  struct Case {
    Json args;
    std::string title, placement;
    bool hint;
  };
  const Case cases[] = {
      {Json{{"placement", "cell"}}, "Place Picture in Cell", "cell", true},
      {Json::object(), "Place Picture over Cells", "overCells", false},
      {Json{{"placement", "overCells"}}, "Place Picture over Cells", "overCells", false},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    ASSERT_TRUE(run_ui_command(*w.app, "edit.goTo", Json{{"reference", "C3"}}));
    w.open("insertPicture", c.args);
    ASSERT_EQ(w.name(), "insertPicture");
    EXPECT_EQ(w.app->dialog->title, c.title);
    EXPECT_EQ(w.values(), (Json{{"at", "C3"}, {"path", ""}, {"placement", c.placement}}));
    EXPECT_EQ(w.node("label", "Fits inside the selected cell and moves with its content.") != nullptr, c.hint) << c.title;
    // The path typed by the keyboard, then Enter: the command gets the values as they stand.
    ASSERT_TRUE(w.tab_to("text_field", ""));
    w.type(png);
    w.key(Key::Enter);
    EXPECT_FALSE(w.app->dialog) << c.title;
    EXPECT_EQ(w.last_params("insert.picture"), (Json{{"at", "C3"}, {"path", png}, {"placement", c.placement}}));
    const model::Sheet& sheet = *w.app->engine.active_book()->model->sheets[0];
    if (c.placement == "cell") EXPECT_TRUE(sheet.cell_pictures.contains(core::CellRef{2, 2}));
    else EXPECT_EQ(sheet.images.size(), 1u);
  }
  fs::remove_all(dir);
}

TEST(InsertPicture, BadPlacementAnotherSheetAndTheChooser) {
  // A placement of another spelling is sent as it is; the command's refusal keeps the dialog.
  {
    DialogWindow w;
    w.open("insertPicture", Json{{"placement", "Cell"}});
    EXPECT_EQ(w.app->dialog->title, "Place Picture over Cells");
    w.key(Key::Enter);
    ASSERT_TRUE(w.app->dialog);
    ASSERT_TRUE(w.app->message_box);
    EXPECT_EQ(w.app->message_box->text, "placement must be cell or overCells");
  }
  // OK on another sheet than the one it opened on inserts nothing; back on it, OK goes through.
  {
    HostServices host;
    host.pick_picture_path = [] { return std::optional<std::string>("/pictures/holiday.png"); };
    DialogWindow w(std::move(host));
    ASSERT_TRUE(run_ui_command(*w.app, "home.insertSheet", Json::object()));
    ASSERT_TRUE(run_ui_command(*w.app, "sheet.activate", Json{{"sheet", 0}}));
    w.open("insertPicture");
    ASSERT_TRUE(w.click("button", "Browse\xE2\x80\xA6"));
    EXPECT_EQ(w.values()["path"], "/pictures/holiday.png");
    EXPECT_EQ(w.values()["alt"], "holiday.png");
    ASSERT_TRUE(run_ui_command(*w.app, "sheet.activate", Json{{"sheet", 1}}));
    w.app->sent_commands.clear();
    w.key(Key::Enter);
    ASSERT_TRUE(w.app->message_box);
    EXPECT_EQ(w.app->message_box->title, "Place Picture over Cells");
    EXPECT_EQ(w.app->message_box->text,
              "Return to the original worksheet to insert this picture, or cancel and choose another cell.");
    EXPECT_FALSE(w.was_sent("insert.picture"));
    ASSERT_TRUE(w.app->dialog);
    w.key(Key::Escape);
    ASSERT_TRUE(run_ui_command(*w.app, "sheet.activate", Json{{"sheet", 0}}));
    w.frame();
    w.key(Key::Enter);
    EXPECT_TRUE(w.was_sent("insert.picture"));
    // The chooser's file does not exist: the command's text in a box, the dialog kept.
    EXPECT_TRUE(w.app->dialog);
    EXPECT_TRUE(w.app->message_box);
  }
}

// [SECTION] Access keys of form fields

// The keys the badges show in a frame, in drawing order.
std::string access_badges(const platform::HarnessFrame& f) {
  const std::uint16_t layer = f.shapes.layer_of("ribbon_keytips");
  std::string out;
  for (const platform::Shape& s : f.shapes.shapes())
    if (s.layer == layer && s.kind == platform::ShapeKind::Text && s.galley) out += s.galley->text;
  return out;
}

TEST(FormAccessKeys, AltShowsEachFieldsKeyAndAltWithItReachesTheField) {
  DialogWindow w;
  ASSERT_TRUE(run_ui_command(*w.app, "home.insertSheet", Json::object()));
  w.open("moveSheet");
  ASSERT_EQ(w.name(), "moveSheet");
  // "Before sheet (position, 0 = first):" takes B, "Create a copy" C; the note has none.
  const Modifiers ALT{.alt = true};
  EXPECT_EQ(access_badges(w.frame()), "");
  const platform::HarnessFrame held = w.frame({platform::InputEvent::key_event(Key::C, true, ALT)});
  EXPECT_EQ(access_badges(held), "BC");
  w.frame({platform::InputEvent::key_event(Key::C, false, ALT)});
  EXPECT_EQ(w.values()["copy"], true);
  w.key(Key::C, ALT);
  EXPECT_EQ(w.values()["copy"], false);
  // Alt+B: the number field has the keyboard; a letter no field has does nothing.
  w.key(Key::B, ALT);
  w.frame();  // the focus asked for lands in the next frame
  ASSERT_NE(w.focused(), nullptr);
  EXPECT_EQ(w.focused()->kind, "number");
  const Json before = w.values();
  w.key(Key::Z, ALT);
  w.frame();
  EXPECT_EQ(w.values(), before);
  EXPECT_EQ(w.name(), "moveSheet");
  // A choice: its chosen button takes the keyboard.
  w.key(Key::Escape);
  w.open("insertCells");
  w.key(Key::I, ALT);
  w.frame();
  ASSERT_NE(w.focused(), nullptr);
  EXPECT_EQ(w.focused()->kind, "radio");
}

// The dialogs whose bodies are their own give their controls keys as the form does: the badges
// shown while Alt is held, in drawing order, and what Alt with one of them does.
TEST(BodyAccessKeys, EachControlHasAKeyAndTheKeyReachesIt) {
  const Modifiers ALT{.alt = true};
  struct Case {
    std::string dialog;
    Json args;
    std::string badges;
    Key key;
    std::function<void(DialogWindow&)> check;
  };
  auto focused_kind = [](std::string kind) {
    return [kind](DialogWindow& w) {
      w.frame();  // the focus asked for lands in the next frame
      ASSERT_NE(w.focused(), nullptr);
      EXPECT_EQ(w.focused()->kind, kind);
    };
  };
  const std::vector<Case> cases = {
      // Find, Replace, Find what, Match case, mAtch entire, Within, fiNd All, finD Next.
      {"find", Json::object(), "FRIMAWND", Key::M, [](DialogWindow& w) { EXPECT_EQ(w.values()["matchCase"], true); }},
      {"find", Json::object(), "FRIMAWND", Key::W, [](DialogWindow& w) { EXPECT_EQ(w.values()["within"], "workbook"); }},
      {"find", Json::object(), "FRIMAWND", Key::R, [](DialogWindow& w) { EXPECT_EQ(w.app->dialog->tab, "Replace"); }},
      {"find", Json::object(), "FRIMAWND", Key::I, focused_kind("text_field")},
      // The Replace page adds rEplace with, rePlace all and repLace.
      {"find", Json{{"replace", true}}, "FRIEMAWPLND", Key::E, focused_kind("text_field")},
      {"goTo", Json::object(), "RS", Key::S, [](DialogWindow& w) { EXPECT_EQ(w.name(), "goToSpecial"); }},
      {"commandSearch", Json::object(), "T", Key::T, focused_kind("text_field")},
      // The six pages, then Category and Type on the Number page.
      {"formatCells", Json::object(), "NAFBIPCT", Key::A, [](DialogWindow& w) { EXPECT_EQ(w.app->dialog->tab, "Alignment"); }},
      {"formatCells", Json::object(), "NAFBIPCT", Key::T, focused_kind("text_field")},
      // Horizontal, Vertical, inDent, Orientation, Wrap text, Shrink to fit.
      {"formatCells", Json{{"tab", "Alignment"}}, "NAFBIPHVDOWS", Key::W,
       [](DialogWindow& w) { EXPECT_EQ(w.values()["style"]["align"]["wrap"], true) << w.values().dump(); }},
      {"formatCells", Json{{"tab", "Alignment"}}, "NAFBIPHVDOWS", Key::V, focused_kind("radio")},
      {"formatCells", Json{{"tab", "Protection"}}, "NAFBIPLH", Key::L,
       [](DialogWindow& w) { EXPECT_EQ(w.values()["style"]["protection"]["locked"], false) << w.values().dump(); }},
      // Blank, Household Budget, Quarterly Sales, Gradebook, Open.
      {"start", Json::object(), "BHQGO", Key::B, [](DialogWindow& w) {
         EXPECT_FALSE(w.app->dialog);
         EXPECT_EQ(w.last_params("file.new"), Json::object());
       }},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    w.open(c.dialog, c.args);
    ASSERT_EQ(w.name(), c.dialog);
    EXPECT_EQ(access_badges(w.frame()), "") << c.dialog << ": badges without Alt";
    EXPECT_EQ(access_badges(w.frame({platform::InputEvent::key_event(Key::Z, true, ALT)})), c.badges) << c.dialog << " " << c.args.dump();
    w.frame({platform::InputEvent::key_event(Key::Z, false, ALT)});
    w.key(c.key, ALT);
    SCOPED_TRACE(c.dialog + " " + c.args.dump() + " Alt+" + char('A' + (int(c.key) - int(Key::A))));
    c.check(w);
  }
}

}  // namespace
}  // namespace quorvel::ui::core_dialogs_test
