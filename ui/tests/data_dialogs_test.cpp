// The data dialogs in the headless harness, driven as a user drives them: what each opens with,
// what its OK sends (the road's record against golden parameters), what the sheet holds afterwards,
// and how a refusal keeps the dialog open with what was typed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/data_dialogs.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::data_dialogs_test {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Modifiers;
using test_support::DialogWindow;

// Goes through the command road, not the model. A failed ASSERT ends only this helper, so the
// calling test carries on after the failure is recorded.
void set(DialogWindow& w, const std::string& cell, const std::string& input) {
  const auto r = run_ui_command(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}});
  ASSERT_TRUE(r) << r.error();
}
void select(DialogWindow& w, const std::string& range) {
  const auto r = run_ui_command(*w.app, "selection.set", Json{{"range", range}});
  ASSERT_TRUE(r) << r.error();
}
// Needs an open workbook, since nothing here tests for one. Fetch the sheet again after a change
// instead of keeping the reference: a book's model can be replaced as a whole, as the test that
// plants two validation rules does.
const model::Sheet& sheet(DialogWindow& w) {
  const engine::OpenWorkbook& b = *w.app->engine.active_book();
  return *b.model->sheets[b.model->active_sheet];
}
// Row and column count from zero, so B5 is (4, 1). A value that has no text reads as "", the same
// as an empty cell.
std::string shown(DialogWindow& w, std::uint32_t row, std::uint32_t col) {
  return core::value_to_text(model::value_at(sheet(w), row, col)).value_or("");
}
// Clicks the control that has this label (any kind) when the window draws one.
const platform::AccessNode* labelled(DialogWindow& w, std::string_view label) {
  // The first match in the list's order wins, whatever its kind. The pointer belongs to the list
  // of the frame last drawn, so use it before drawing another.
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.label == label) return &n;
  return nullptr;
}
// Focuses the text field of a label (right of it, or below a long one) and types into it.
void type_into(DialogWindow& w, std::string_view label, const std::string& text) {
  const platform::AccessNode* l = labelled(w, label);
  ASSERT_NE(l, nullptr) << label;
  const platform::AccessNode* field = nullptr;
  // A field counts as beside the label when their centres are less than 8 apart vertically and it
  // starts no further left than the label; the leftmost such field wins. Only when there is none
  // does the second search take the highest field below the label, allowing an overlap of 1.
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "text_field" && std::abs(n.rect.center().y - l->rect.center().y) < 8 && n.rect.min.x >= l->rect.min.x &&
        (!field || n.rect.min.x < field->rect.min.x))
      field = &n;
  // A long label stands above its field.
  if (!field)
    for (const platform::AccessNode& n : w.h->ctx().accessibility())
      if (n.kind == "text_field" && n.rect.min.y >= l->rect.max.y - 1 && (!field || n.rect.min.y < field->rect.min.y)) field = &n;
  ASSERT_NE(field, nullptr) << "no field beside " << label;
  // The position is copied out because the frames below redraw the window and with it the node
  // that `field` points to.
  const platform::Vec2 at = field->rect.center();
  w.frame({InputEvent::button_event(at, platform::PointerButton::Primary, true),
           InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  w.frame();
  // Selecting everything first makes the typed text replace what the field held instead of being
  // added to it.
  w.key(Key::A, Modifiers{.ctrl = true, .command = true});
  w.type(text);
  w.frame();
}
// With no dialog open this gives a null value, so a comparison fails with a readable difference
// instead of reading through an empty dialog.
Json values_of(DialogWindow& w) { return w.app->dialog ? w.app->dialog->values.to_json() : Json(nullptr); }

// [SECTION] Sort

TEST(SortDialog, OpensOnOneLevelAddsBRemovesButTheLastAndSendsTheKeys) {
  DialogWindow w;
  w.open("sort");
  EXPECT_TRUE(w.node("checkbox", "My list has headers"));
  EXPECT_TRUE(w.node("label", "Sort by"));
  EXPECT_TRUE(w.node("combo", "Cell Values"));
  EXPECT_TRUE(w.node("radio", "A to Z"));
  // Each level holds all three keys once drawn.
  EXPECT_EQ(values_of(w)["levels"], (Json::array({{{"by", "values"}, {"column", "A"}, {"order", "asc"}}})));
  // The only level cannot go.
  ASSERT_TRUE(w.click("button", "\xE2\x9C\x95"));
  EXPECT_EQ(values_of(w)["levels"].size(), 1u);
  ASSERT_TRUE(w.click("button", "+ Add Level"));
  ASSERT_TRUE(w.click("button", "+ Add Level"));
  EXPECT_TRUE(w.node("label", "Then by"));
  ASSERT_EQ(values_of(w)["levels"].size(), 3u);
  // A new level starts on the next column letter: the first level has A, so the second gets B.
  EXPECT_EQ(values_of(w)["levels"][1], (Json{{"by", "values"}, {"column", "B"}, {"order", "asc"}}));
  // An order that is not "desc" is sent as "asc"; the third level's column typed in lower case goes
  // as typed; ✕ on the second removes it and the third moves up.
  (*w.app->dialog->values.compound("levels"))[2] = Json{{"column", "c"}, {"order", "down"}};
  w.frame();
  // The three remove buttons share one label, so a click by label could not choose the middle one.
  // They are gathered in list order and the second is pressed by its position.
  std::vector<const platform::AccessNode*> removes;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "button" && n.label == "\xE2\x9C\x95") removes.push_back(&n);
  ASSERT_EQ(removes.size(), 3u);
  const platform::Vec2 at = removes[1]->rect.center();
  w.frame({InputEvent::button_event(at, platform::PointerButton::Primary, true),
           InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  w.frame();
  // The level written by hand had no "by" and an unknown order; drawing it filled in "values" and
  // turned "down" into "asc", while the lower-case "c" was left alone.
  EXPECT_EQ(values_of(w)["levels"], (Json::array({{{"by", "values"}, {"column", "A"}, {"order", "asc"}},
                                                   {{"by", "values"}, {"column", "c"}, {"order", "asc"}}})));
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("button", "   OK   "));
  // An empty sheet's first row reads as no header: the box opened unticked.
  EXPECT_EQ(w.last_params("data.sort"),
            (Json{{"header", false}, {"keys", Json::array({{{"by", "values"}, {"column", "A"}, {"order", "asc"}},
                                                          {{"by", "values"}, {"column", "c"}, {"order", "asc"}}})}}));
  EXPECT_FALSE(w.app->dialog);
  // Cancel sends nothing.
  w.open("sort");
  // Without this the data.sort sent by the OK above would still be in the record, and the last
  // check would fail although Cancel sent nothing.
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("button", " Cancel "));
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.was_sent("data.sort"));
}

TEST(SortDialog, TwoLevelsThroughTheDialogEqualTheCommandRunDirectly) {
  // The regions repeat, so the second key decides the order inside each: Region ascending and then
  // Sales descending gives East 7, East 1, West 9, West 5, West 3 under the header.
  const std::vector<std::array<std::string, 3>> rows = {
      {"Region", "Rep", "Sales"}, {"West", "Bo", "5"}, {"East", "Al", "7"}, {"West", "Al", "3"}, {"East", "Cy", "1"}, {"West", "Cy", "9"}};
  auto fill = [&](DialogWindow& w) {
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < 3; ++c) set(w, std::string(1, char('A' + c)) + std::to_string(r + 1), rows[r][c]);
    select(w, "A1:C6");
  };
  DialogWindow direct, dialog;
  fill(direct);
  fill(dialog);
  // The direct command is told that there is a header, but the dialog has to tick its box by
  // itself from this data. Were it unticked, "Region" would be sorted in among the rows and the
  // comparison would fail.
  const Json keys = Json::array({{{"column", "A"}, {"by", "values"}, {"order", "asc"}}, {{"column", "C"}, {"by", "values"}, {"order", "desc"}}});
  ASSERT_TRUE(run_ui_command(*direct.app, "data.sort", Json{{"header", true}, {"keys", keys}}));
  dialog.open("sort");
  ASSERT_TRUE(dialog.click("button", "+ Add Level"));
  // The added level opens on column B, so C has to be typed; the first level already stands on A,
  // ascending.
  type_into(dialog, "Then by", "C");
  // Every level draws its own pair of order buttons, so the second "Z to A" is the one that
  // belongs to the Sales level.
  std::vector<const platform::AccessNode*> z_to_a;
  for (const platform::AccessNode& n : dialog.h->ctx().accessibility())
    if (n.kind == "radio" && n.label == "Z to A") z_to_a.push_back(&n);
  ASSERT_EQ(z_to_a.size(), 2u);
  const platform::Vec2 at = z_to_a[1]->rect.center();
  dialog.frame({InputEvent::button_event(at, platform::PointerButton::Primary, true),
                InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  dialog.frame();
  dialog.key(Key::Enter);
  EXPECT_FALSE(dialog.app->dialog);
  for (std::uint32_t r = 0; r < 6; ++r)
    for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(shown(dialog, r, c), shown(direct, r, c)) << r << "," << c;
  // Comparing the two windows would also pass if neither had sorted, so two cells are checked
  // against fixed values: the first data row must be East with 7.
  EXPECT_EQ(shown(dialog, 1, 0), "East");
  EXPECT_EQ(shown(dialog, 1, 2), "7");
}

TEST(SortDialog, ARefusalOrAColumnThatNamesNoneKeepsTheLevels) {
  DialogWindow w;
  set(w, "A1", "b");
  set(w, "A2", "a");
  select(w, "A1:A2");
  w.open("sort");
  // The sort answers a level naming no column by asking for its dialog: the levels typed stay, and
  // the box says why nothing was sorted.
  type_into(w, "Sort by", "??");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  // The sort's request for its dialog leaves the one already open in place, not a second one
  // stacked on it as a child.
  EXPECT_FALSE(w.app->dialog->parent);
  EXPECT_EQ(w.message(), "Sort: \"??\" does not name a column to sort by.");
  EXPECT_EQ(values_of(w)["levels"][0]["column"], "??");
  EXPECT_EQ(shown(w, 0, 0), "b");
  // Cleared so that the check after the next Enter speaks of that attempt alone.
  w.app->message_box.reset();
  // One readable level among unreadable ones sorts by it (the others are dropped by the sort).
  w.app->dialog->values.compound("levels")->push_back(Json{{"column", "A"}, {"order", "asc"}});
  (void)w.app->dialog->values.set("header", false);
  w.frame();
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->message_box);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(shown(w, 0, 0), "a");
  set(w, "A1", "b");
  w.open("sort");
  // 65 levels are refused with the sort's text, and the dialog keeps them.
  (*w.app->dialog->values.compound("levels"))[0]["column"] = "A";
  // The dialog opens with one level, so 64 more make 65, just one over the limit.
  for (int i = 0; i < 64; ++i) w.app->dialog->values.compound("levels")->push_back(Json{{"column", "A"}, {"order", "asc"}});
  w.frame();
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.message(), "Sort: too many sort levels (64 max)");
  EXPECT_EQ(values_of(w)["levels"].size(), 65u);
  EXPECT_EQ(shown(w, 0, 0), "b");
}

// [SECTION] Goal Seek

TEST(GoalSeekDialog, SeeksFromTheActiveCellAndSaysWhatItFound) {
  DialogWindow w;
  set(w, "A1", "1");
  set(w, "B5", "=A1*2-8");
  select(w, "B5");
  w.open("goalSeek");
  // The formula cell comes from the active cell and the target starts as the text "0"; it is
  // turned into a number only when OK builds the parameters.
  EXPECT_EQ(values_of(w), (Json{{"changing", ""}, {"set", "B5"}, {"to", "0"}}));
  type_into(w, "By changing cell:", "A1");
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.last_params("data.goalSeek"), (Json{{"changing", "A1"}, {"set", "B5"}, {"to", 0.0}}));
  ASSERT_TRUE(w.app->toast);
  // A1*2-8 is 0 when A1 is 4. The message writes the solution as 4.0, while the cell shows it as
  // 4.
  EXPECT_EQ(w.app->toast->text, "Goal Seeking found a solution: 4.0");
  EXPECT_EQ(shown(w, 0, 0), "4");
}

TEST(GoalSeekDialog, TargetsAreTrimmedAndWhatDoesNotReadIsRefusedByTheSeek) {
  struct Case {
    std::string typed;
    Json sent;
    bool refused;
  };
  // A target that reads as a finite number is sent as a number, after trimming: " 12 " goes as
  // 12.0 and "1e1" as 10.0. Other text goes as typed, and "inf" becomes null because JSON has no
  // infinity. The dialog itself refuses nothing; `refused` is the command's answer.
  const Case cases[] = {
      {" 12 ", 12.0, false}, {"+3", 3.0, false}, {"1e1", 10.0, false},
      {"abc", "abc", true},  {"inf", nullptr, true}, {"", "", true},
      // Sent as typed, which the seek reads as a thousand.
      {"1,000", "1,000", false},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    set(w, "A1", "1");
    set(w, "B5", "=A1*2-8");
    select(w, "B5");
    w.open("goalSeek");
    (void)w.app->dialog->values.set("to", c.typed);
    (void)w.app->dialog->values.set("changing", "A1");
    w.frame();
    w.key(Key::Enter);
    // The parameters are in the record even when the command refuses them, so both outcomes can be
    // checked the same way.
    EXPECT_EQ(w.last_params("data.goalSeek")["to"], c.sent) << c.typed;
    // A refusal keeps the dialog with the texts as typed.
    EXPECT_EQ(bool(w.app->dialog), c.refused) << c.typed;
    if (c.refused) {
      EXPECT_EQ(w.message(), "Goal Seek: \"To value\" must be a number") << c.typed;
      EXPECT_EQ(values_of(w)["to"], c.typed);
      // A refused seek must leave the changing cell at its starting value.
      EXPECT_EQ(shown(w, 0, 0), "1");
    }
  }
}

TEST(GoalSeekDialog, ASetCellHoldingAValueSaysItMustBeAFormula) {
  DialogWindow w;
  set(w, "A1", "1");
  set(w, "B5", "7");
  select(w, "B5");
  w.open("goalSeek");
  type_into(w, "By changing cell:", "A1");
  w.key(Key::Enter);
  EXPECT_EQ(w.message(), "Goal Seek: Cell must contain a formula.");
  ASSERT_TRUE(w.app->dialog);
  // The typed cell survives the refusal, so only the formula cell needs correcting before another
  // try.
  EXPECT_EQ(values_of(w)["changing"], "A1");
  EXPECT_EQ(shown(w, 0, 0), "1");
  EXPECT_EQ(shown(w, 4, 1), "7");
}

// [SECTION] Series, Subtotal and Forecast

TEST(SeriesDialog, DefaultsAndTheStopValue) {
  // Two different absences are kept apart: an empty `stop` leaves the dialog's value unset, and an
  // empty `sent` means that the key must be missing. A null in `sent` means that the key is there
  // and holds null, as for "inf".
  struct Case {
    std::optional<std::string> stop;
    std::optional<Json> sent;  // none: no `stop`
  };
  const Case cases[] = {{std::nullopt, std::nullopt}, {"100", 100.0}, {" 100", 100.0}, {"inf", nullptr}, {"ten", "ten"}};
  for (const Case& c : cases) {
    DialogWindow w;
    set(w, "A1", "1");
    select(w, "A1:A4");
    w.open("series");
    if (c.stop) (void)w.app->dialog->values.set("stop", *c.stop);
    w.frame();
    w.key(Key::Enter);
    // These four are the values the dialog sends when nothing is edited; each case may add `stop`
    // and nothing else, since the whole object is compared.
    Json expected{{"dateUnit", "day"}, {"direction", "columns"}, {"step", 1}, {"type", "linear"}};
    if (c.sent) expected["stop"] = *c.sent;
    EXPECT_EQ(w.last_params("edit.fillSeries"), expected) << c.stop.value_or("(none)");
  }
  // A stop that does not read is refused by the fill, which changes nothing.
  DialogWindow w;
  set(w, "A1", "1");
  select(w, "A1:A4");
  w.open("series");
  (void)w.app->dialog->values.set("stop", "ten");
  w.frame();
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  // Without a message box the title reads as "" and the check fails, instead of reading through an
  // empty box.
  EXPECT_EQ(w.app->message_box ? w.app->message_box->title : "", "Series");
  // A4 is the last cell of the selection; still empty, it shows that the fill did not reach it.
  EXPECT_EQ(shown(w, 3, 0), "");
}

TEST(ColumnList, OneRuleForSubtotalAndRemoveDuplicates) {
  struct Case {
    std::string text;
    std::optional<Json> columns;
  };
  // Only a comma separates. Each piece is trimmed, also of Unicode spaces, and its ASCII letters
  // are upper-cased, so "ä" stays as it is. Empty pieces are kept: "A,,C," gives four entries. A
  // text that is blank as a whole gives no list at all, which differs from a list with an empty
  // entry.
  const Case cases[] = {
      {" a, c ", Json::array({"A", "C"})},
      {"A,,C,", Json::array({"A", "", "C", ""})},
      {",A", Json::array({"", "A"})},
      {"a;c", Json::array({"A;C"})},
      {"a c", Json::array({"A C"})},
      {"ab,\xC3\xA4", Json::array({"AB", "\xC3\xA4"})},
      {"\xC2\xA0" "b\xE3\x80\x80", Json::array({"B"})},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\xE2\x80\xA8", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(columns_from_text(c.text), c.columns) << c.text;

  // Subtotal converts its own `columns`; a blank text sends none.
  for (const Case& c : cases) {
    // The temporary window lives only until the end of this statement; the state is copied out
    // before that, so `s` can be used after the window is gone.
    DialogState s = *build_dialog_state(*DialogWindow().app, "subtotal", Json::object());
    (void)s.values.set("columns", c.text);
    const Json p = dialog_ok_params(s);
    // A missing key is turned into an empty optional, so a blank text must send no `columns` at
    // all, not an empty list.
    EXPECT_EQ(p.contains("columns") ? std::optional<Json>(p["columns"]) : std::nullopt, c.columns) << c.text;
    EXPECT_EQ(p["groupBy"], "A");
    EXPECT_EQ(p["function"], "sum");
  }
  // Remove Duplicates keeps the text and adds `columns`, replacing any there.
  DialogWindow w;
  DialogState s = *build_dialog_state(*w.app, "removeDuplicates", Json::object());
  EXPECT_EQ(dialog_ok_params(s), (Json{{"header", true}}));
  (void)s.values.set("columnsText", " a, c ");
  (void)s.values.set("columns", "old");
  // The stored "old" gives way to the list read from the text, and the text itself is sent beside
  // it unchanged.
  EXPECT_EQ(dialog_ok_params(s), (Json{{"columns", {"A", "C"}}, {"columnsText", " a, c "}, {"header", true}}));
  // Taken out so that the blank text is judged alone: any `columns` in the result would have to
  // come from it.
  s.values.erase("columns");
  (void)s.values.set("columnsText", "  ");
  EXPECT_EQ(dialog_ok_params(s), (Json{{"columnsText", "  "}, {"header", true}}));
}

TEST(RemoveDuplicatesDialog, UntickedHeaderAndTheColumnsReachTheSheet) {
  DialogWindow w;
  // Compared by the first column alone, the rows are x, x, x, y, so two remain. With both columns
  // compared, the row x, 2 would stay as well.
  const std::vector<std::pair<std::string, std::string>> rows = {{"x", "1"}, {"x", "2"}, {"x", "1"}, {"y", "1"}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    set(w, "A" + std::to_string(r + 1), rows[r].first);
    set(w, "B" + std::to_string(r + 1), rows[r].second);
  }
  select(w, "A1:B4");
  w.open("removeDuplicates");
  ASSERT_TRUE(w.click("checkbox", "My data has headers"));
  type_into(w, "Columns (blank = all, e.g. A,C):", " a ");
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.last_params("data.removeDuplicates"), (Json{{"columns", {"A"}}, {"columnsText", " a "}, {"header", false}}));
  EXPECT_EQ(shown(w, 0, 0), "x");
  // This also proves that the header box was heeded: had the first row been kept apart as a
  // header, the first "x" below it would have stayed in A2.
  EXPECT_EQ(shown(w, 1, 0), "y");
  EXPECT_EQ(shown(w, 2, 0), "");
}

TEST(ForecastDialog, SendsTheHeldValuesOnlyAndAnUntickedBoxAsFalse) {
  DialogWindow w;
  w.open("forecastSheet");
  DialogState s = *w.app->dialog;
  // The statistics box is not among these values because it holds none until it is first clicked;
  // the confidence level is held as text.
  EXPECT_EQ(dialog_ok_params(s), (Json{{"aggregate", "average"}, {"chart", "line"}, {"confidence", "95"}, {"confidenceInterval", true},
                                       {"fillMissing", "interpolate"}, {"seasonality", "auto"}}));
  // Two clicks take the box from no value to true and then to false, so an unticked box ends up
  // differing from an untouched one. The confidence interval opens as true and needs one click
  // only.
  ASSERT_TRUE(w.click("checkbox", "Include forecast statistics"));
  ASSERT_TRUE(w.click("checkbox", "Include forecast statistics"));
  ASSERT_TRUE(w.click("checkbox", "Confidence interval"));
  EXPECT_EQ(values_of(w)["statistics"], false);
  EXPECT_EQ(values_of(w)["confidenceInterval"], false);
  ASSERT_TRUE(w.click("radio", "Column chart"));
  EXPECT_EQ(values_of(w)["chart"], "column");
}

// [SECTION] Sparklines and the calculated field

TEST(SparklineAndCalculatedField, OpenWithTheSelectionOrTheArgumentsAndSendThemUnedited) {
  DialogWindow w;
  select(w, "B2:E9");
  w.open("sparkline", Json{{"type", "column"}});
  // The location is the selection's first cell and the range is the whole selection; the type
  // comes from the argument given on opening.
  EXPECT_EQ(dialog_ok_params(*w.app->dialog), (Json{{"location", "B2"}, {"range", "B2:E9"}, {"type", "column"}}));
  ASSERT_TRUE(w.click("checkbox", "Markers"));
  ASSERT_TRUE(w.click("checkbox", "Markers"));
  EXPECT_EQ(dialog_ok_params(*w.app->dialog)["markers"], false);
  w.open("sparkline");
  // The column type of the earlier opening must not carry over. Indexing a missing key in this
  // JSON gives null, so this also holds when no type is sent.
  EXPECT_EQ(dialog_ok_params(*w.app->dialog)["type"], nullptr);

  // As the command's queued effect opens it.
  open_dialog(*w.app, "pivotCalculatedField", Json{{"pivot", "PivotTable1"}, {"name", "Field1"}, {"formula", "= 0"}, {"other", 1}});
  w.frame();
  w.frame();
  EXPECT_TRUE(w.node("label", "Name:"));
  w.app->sent_commands.clear();
  w.key(Key::Enter);
  // The pivot table's name is passed on from the opening arguments, while `other`, which the
  // dialog does not know, is left out.
  EXPECT_EQ(w.last_params("pivot.calculatedField"), (Json{{"formula", "= 0"}, {"name", "Field1"}, {"pivot", "PivotTable1"}}));
  // Without a pivot table the command refuses and the dialog stays.
  EXPECT_TRUE(w.app->dialog);
  EXPECT_EQ(w.app->message_box ? w.app->message_box->title : "", "Insert Calculated Field");
}

// [SECTION] Paste Special and Text to Columns

TEST(PasteSpecialDialog, LettersPickWhatToPasteWhereverTheKeyboardIsInTheDialog) {
  DialogWindow w;
  w.open("pasteSpecial");
  // Focus is given up first so that the letters are tried with no control holding the keyboard;
  // the end of the test tries them with one focused.
  if (const std::optional<platform::Id> f = w.h->ctx().focused()) w.h->ctx().surrender_focus(*f);
  w.frame();
  EXPECT_EQ(dialog_ok_params(*w.app->dialog), (Json{{"operation", "none"}, {"what", "all"}}));
  // Sends the key, its text and its release in a single frame, as a keystroke arrives. Only the
  // press carries the repeat flag.
  auto press = [&](Key k, char c, Modifiers m = {}, bool repeat = false) {
    w.frame({InputEvent::key_event(k, true, m, repeat), InputEvent::text_event(std::string(1, c)), InputEvent::key_event(k, false, m)});
  };
  press(Key::V, 'v');
  EXPECT_EQ(values_of(w)["what"], "values");
  // Shift does not stop an accelerator, so a capital letter picks just like a small one.
  press(Key::F, 'F', Modifiers{.shift = true});
  EXPECT_EQ(values_of(w)["what"], "formulas");
  // A held key repeats: nothing more happens.
  press(Key::T, 't', {}, true);
  EXPECT_EQ(values_of(w)["what"], "formulas");
  // E switches transpose on and off, unlike the letters that pick one choice of what to paste, so
  // a second press has to undo the first.
  press(Key::E, 'e');
  EXPECT_EQ(values_of(w)["transpose"], true);
  press(Key::E, 'e');
  EXPECT_EQ(values_of(w)["transpose"], false);
  // Ctrl+V is no accelerator.
  press(Key::C, 'c', Modifiers{.ctrl = true, .command = true});
  EXPECT_EQ(values_of(w)["what"], "formulas");
  // The same key without a modifier does pick, so it was the modifier that held it back just
  // before.
  press(Key::C, 'c');
  EXPECT_EQ(values_of(w)["what"], "comments");
  // With a radio button or a check box holding the keyboard the letters work all the same: none of
  // the dialog's controls types them.
  w.tab();
  ASSERT_TRUE(w.h->ctx().focused());
  press(Key::V, 'v');
  EXPECT_EQ(values_of(w)["what"], "values");
  w.tab(3);
  press(Key::E, 'e');
  // Transpose was last switched off, so true here means that the letter acted exactly once and not
  // twice.
  EXPECT_EQ(values_of(w)["transpose"], true);
}

TEST(PasteSpecialDialog, AnEmptyClipboardGivesThePastesMessageAndChangesNothing) {
  // Both clipboard readers are replaced, so the outcome does not depend on what the machine's
  // clipboard holds; each of them reports that there is nothing.
  HostServices host;
  host.read_clipboard_text = [] { return std::optional<std::string>(); };
  host.read_clipboard_html = [] { return std::optional<std::string>(); };
  DialogWindow w(std::move(host));
  set(w, "A1", "5");
  w.open("pasteSpecial");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Paste Special");
  EXPECT_FALSE(w.app->message_box->text.empty());
  EXPECT_EQ(shown(w, 0, 0), "5");
}

TEST(TextToColumnsDialog, TheCheckedBoxesBecomeDelimiterCharacters) {
  DialogWindow w;
  set(w, "A1", "a,b;c d");
  select(w, "A1");
  w.open("textToColumns");
  // The ticked boxes are sent under their own names as well as in `delimiters`, which lists their
  // characters with tab first.
  EXPECT_EQ(dialog_ok_params(*w.app->dialog),
            (Json{{"comma", true}, {"delimiters", {"\t", ","}}, {"destination", "A1"}, {"tab", true}}));
  ASSERT_TRUE(w.click("checkbox", "Tab"));
  ASSERT_TRUE(w.click("checkbox", "Comma"));
  // With no box ticked the list is sent empty, not left out.
  EXPECT_EQ(dialog_ok_params(*w.app->dialog)["delimiters"], Json::array());
  ASSERT_TRUE(w.click("checkbox", "Space"));
  (void)w.app->dialog->values.set("other", ";");
  w.frame();
  EXPECT_EQ(dialog_ok_params(*w.app->dialog)["delimiters"], Json::array({" "}));
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  // The semicolon from `other` is not in `delimiters`, yet the command splits there too. "a,b;c d"
  // is cut at the semicolon and the space into three cells, and the comma stays in the first
  // because its box is unticked.
  EXPECT_EQ(shown(w, 0, 0), "a,b");
  EXPECT_EQ(shown(w, 0, 1), "c");
  EXPECT_EQ(shown(w, 0, 2), "d");
}

// [SECTION] Data Validation

TEST(ValidationDialog, FieldsAndLabelsFollowKindAndOperator) {
  struct Case {
    std::string kind, op;
    std::vector<std::string> labels;
  };
  const std::vector<std::string> tail = {"Input message:", "Error style", "Error message:"};
  // Every kind begins with "Allow" and ends with the same three message rows, so the table below
  // lists only what lies between them.
  auto with_tail = [&](std::vector<std::string> v) {
    v.insert(v.begin(), "Allow");
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // "between" and "notBetween" need two bounds. The "less" operators leave only the maximum or
  // end, and the "greater" ones only the minimum or start. "equal" and an unknown operator share a
  // single value row. An unknown kind is drawn like "any", and the rows for a list or a custom
  // formula ignore the operator.
  const Case cases[] = {
      {"list", "between", with_tail({"Source:", "Ignore blank", "In-cell dropdown"})},
      {"custom", "less", with_tail({"Formula:", "Ignore blank"})},
      {"any", "between", with_tail({})},
      {"nonsense", "between", with_tail({})},
      {"whole", "between", with_tail({"Data", "Minimum:", "Maximum:", "Ignore blank"})},
      {"decimal", "notBetween", with_tail({"Data", "Minimum:", "Maximum:", "Ignore blank"})},
      {"whole", "less", with_tail({"Data", "Maximum:", "Ignore blank"})},
      {"textLength", "greater", with_tail({"Data", "Minimum:", "Ignore blank"})},
      {"whole", "equal", with_tail({"Data", "Value:", "Ignore blank"})},
      {"date", "greaterOrEqual", with_tail({"Data", "Start date:", "Ignore blank"})},
      {"date", "between", with_tail({"Data", "Start date:", "End date:", "Ignore blank"})},
      {"date", "lessOrEqual", with_tail({"Data", "End date:", "Ignore blank"})},
      {"time", "equal", with_tail({"Data", "Time:", "Ignore blank"})},
      {"time", "odd", with_tail({"Data", "Time:", "Ignore blank"})},
      {"time", "notBetween", with_tail({"Data", "Start time:", "End time:", "Ignore blank"})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const FormField& f : validation_form_fields(c.kind, c.op)) labels.push_back(f.label);
    EXPECT_EQ(labels, c.labels) << c.kind << " " << c.op;
  }
  EXPECT_EQ(lower_first_letter(Json("TextLength")), "textLength");
  // The first letter may take more than one byte: the capital É is lowered as a whole, and the
  // rest is left alone. Anything that is not text gives an empty string.
  EXPECT_EQ(lower_first_letter(Json("\xC3\x89t\xC3\xA9")), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(lower_first_letter(Json("")), "");
  EXPECT_EQ(lower_first_letter(Json(3)), "");
}

TEST(ValidationDialog, OkDropsWhatTheKindDoesNotUse) {
  struct Case {
    Json values, sent;
  };
  const Json all{{"type", "whole"}, {"operator", "between"}, {"formula1", "1"}, {"formula2", "9"}, {"dropdown", true},
                 {"ignoreBlank", true}, {"errorStyle", "stop"}, {"inputTitle", "In"}, {"errorTitle", "Err"}};
  // Lays the changes over the full set of values and removes the dropped names from a copy, so
  // each case states only how it differs. The expected parameters still hold every other value,
  // titles included.
  auto with = [&](Json changes, std::vector<std::string> dropped) {
    Json v = all;
    for (auto it = changes.begin(); it != changes.end(); ++it) v[it.key()] = it.value();
    Json sent = v;
    for (const std::string& k : dropped) sent.erase(k);
    return Case{v, sent};
  };
  // The second bound goes unless the operator takes two, and an unknown operator counts as taking
  // one. The drop-down flag stays only for a list, and a type that is not text is treated like
  // "any".
  const Case cases[] = {
      with({}, {"dropdown"}),
      with({{"operator", "less"}}, {"formula2", "dropdown"}),
      with({{"operator", "odd"}}, {"formula2", "dropdown"}),
      with({{"type", "list"}}, {"formula2", "operator"}),
      with({{"type", "custom"}}, {"formula2", "operator", "dropdown"}),
      with({{"type", "any"}}, {"formula2", "operator", "formula1", "dropdown"}),
      with({{"type", 5}}, {"formula2", "operator", "formula1", "dropdown"}),
  };
  DialogWindow w;
  for (const Case& c : cases) {
    DialogState s = *build_dialog_state(*w.app, "dataValidation", Json::object());
    // The values are replaced as a whole, so none of the defaults set on building the state can
    // show up in the result.
    s.values = DialogValues::from_json(c.values);
    EXPECT_EQ(dialog_ok_params(s), c.sent) << c.values.dump();
  }
}

TEST(ValidationDialog, OpensFromTheFirstCoveringRuleAndKeepsItsTitles) {
  DialogWindow w;
  // Two rules cover C3: the one stored first supplies the values.
  model::Validation first;
  first.ranges = {core::RangeRef{{1, 1}, {3, 3}}};  // B2:D4
  first.kind = model::ValidationKind::TextLength;
  first.op = model::CompareOp::NotBetween;
  first.f1 = "2";
  first.f2 = "5";
  first.input_title = "Heads";
  first.input_message = "up";
  first.error_title = "No";
  first.error_message = "bad";
  first.error_style = model::ErrorStyle::Warning;
  first.allow_blank = false;
  model::Validation second;
  // Ranges hold zero-based rows and columns, so {2, 2} is C3. This rule names that very cell and
  // still loses to the wider one stored before it.
  second.ranges = {core::RangeRef{{5, 5}, {5, 5}}, core::RangeRef{{2, 2}, {2, 2}}};  // F6, C3
  second.kind = model::ValidationKind::List;
  second.f1 = "a,b";
  engine::OpenWorkbook& book = *w.app->engine.active_book();
  // The workbook and its first sheet are both copied, changed and only then put in place, so the
  // model that the book held before is not edited.
  auto copy = std::make_shared<model::Workbook>(*book.model);
  auto planted = std::make_shared<model::Sheet>(*copy->sheets[0]);
  planted->validations = {first, second};
  copy->sheets.set(0, planted);
  book.model = copy;
  select(w, "C3");
  w.open("dataValidation");
  const Json v = values_of(w);
  EXPECT_EQ(v["type"], "textLength");
  EXPECT_EQ(v["operator"], "notBetween");
  EXPECT_EQ(v["formula1"], "2");
  EXPECT_EQ(v["formula2"], "5");
  EXPECT_EQ(v["errorStyle"], "warning");
  EXPECT_EQ(v["ignoreBlank"], false);
  EXPECT_EQ(v["inputTitle"], "Heads");
  EXPECT_EQ(v["errorTitle"], "No");
  EXPECT_TRUE(w.node("combo", "Text length"));
  EXPECT_TRUE(w.node("combo", "not between"));
  EXPECT_TRUE(w.node("label", "Minimum:"));
  EXPECT_TRUE(w.node("label", "Maximum:"));
  // The operator's drop-down: "less than" leaves one bound, labelled as the maximum.
  ASSERT_TRUE(w.click("combo", "not between"));
  ASSERT_TRUE(w.click("selectable", "less than"));
  EXPECT_EQ(values_of(w)["operator"], "less");
  EXPECT_TRUE(w.node("label", "Maximum:"));
  EXPECT_FALSE(w.node("label", "Minimum:"));
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("button", "   OK   "));
  const Json sent = w.last_params("data.validation");
  // The form has no row for either title, so they reach the command only because the dialog's
  // values carry them from the stored rule.
  EXPECT_EQ(sent["inputTitle"], "Heads");
  EXPECT_EQ(sent["errorTitle"], "No");
  // The dialog opened with a second bound of "5"; "less" uses one bound only, so OK leaves the
  // other out.
  EXPECT_FALSE(sent.contains("formula2"));
  EXPECT_FALSE(sent.contains("dropdown"));
  // Without a rule on the cell: a list that ignores blanks and stops.
  select(w, "H8");
  w.open("dataValidation");
  // The whole object is compared, so no bound or title of the rule shown before may be left in the
  // values.
  EXPECT_EQ(values_of(w), (Json{{"dropdown", true}, {"errorStyle", "stop"}, {"ignoreBlank", true}, {"operator", "between"}, {"type", "list"}}));
  EXPECT_TRUE(w.node("label", "Source:"));
}

TEST(ValidationDialog, OpenedAgainItShowsTheListRowsEveryTime) {
  DialogWindow w;
  select(w, "B2");
  w.open("dataValidation");
  type_into(w, "Source:", "Yes,No");
  w.key(Key::Enter);
  ASSERT_FALSE(w.app->dialog);
  ASSERT_EQ(sheet(w).validations.size(), 1u);
  // On the rule's cell, then on a cell without one, then after a Cancel: a list shows its rows.
  for (const char* cell : {"B2", "B2", "D4", "B2"}) {
    SCOPED_TRACE(cell);
    select(w, cell);
    w.open("dataValidation");
    ASSERT_EQ(w.name(), "dataValidation");
    EXPECT_TRUE(w.node("combo", "List"));
    EXPECT_TRUE(w.node("label", "Source:"));
    EXPECT_TRUE(w.node("checkbox", "Ignore blank"));
    EXPECT_TRUE(w.node("checkbox", "In-cell dropdown"));
    EXPECT_EQ(values_of(w).value("formula1", ""), std::string(cell) == "B2" ? "Yes,No" : "");
    w.key(Key::Escape);
    ASSERT_FALSE(w.app->dialog);
  }
}

TEST(ValidationDialog, AWholeRuleMadeInTheDialogAndAnOperatorTheCommandRefuses) {
  DialogWindow w;
  select(w, "B2");
  w.open("dataValidation");
  ASSERT_TRUE(w.click("combo", "List"));
  ASSERT_TRUE(w.click("selectable", "Whole number"));
  EXPECT_TRUE(w.node("label", "Minimum:"));
  type_into(w, "Minimum:", "1");
  type_into(w, "Maximum:", "10");
  // An operator set by another road is sent as it is, and the command's refusal keeps the dialog.
  (void)w.app->dialog->values.set("operator", "odd");
  w.frame();
  // An operator the form does not know gets the single value row, in line with its treatment when
  // OK picks the parameters.
  EXPECT_TRUE(w.node("label", "Value:"));
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.message(), "Data Validation: unknown \"Data\" `odd`");
  EXPECT_TRUE(sheet(w).validations.empty());
  w.app->message_box.reset();
  (void)w.app->dialog->values.set("operator", "between");
  w.frame();
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  ASSERT_EQ(sheet(w).validations.size(), 1u);
  const model::Validation& rule = sheet(w).validations[0];
  EXPECT_EQ(rule.kind, model::ValidationKind::Whole);
  EXPECT_EQ(rule.op, model::CompareOp::Between);
  EXPECT_EQ(rule.f1, "1");
  // The maximum typed before the refusal is still there. OK left it out of what it sent for the
  // unknown operator, but not out of the dialog's own values.
  EXPECT_EQ(rule.f2, std::optional<std::string>("10"));
  EXPECT_EQ(rule.error_style, model::ErrorStyle::Stop);
}

TEST(ValidationDialog, AMinimumThatIsAWordIsANameTheRuleReadsWhenItIsDefined) {
  // The dialog checks nothing and the command keeps a bound as a formula: "x" is the name x, which
  // the sheet may define after the rule. Until then the bound is no number and every entry fails.
  DialogWindow w;
  select(w, "B2");
  w.open("dataValidation");
  ASSERT_TRUE(w.click("combo", "List"));
  ASSERT_TRUE(w.click("selectable", "Whole number"));
  type_into(w, "Minimum:", "x");
  type_into(w, "Maximum:", "10");
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.app->message_box);
  ASSERT_EQ(sheet(w).validations.size(), 1u);
  EXPECT_EQ(sheet(w).validations[0].f1, "x");
  // Asks the command whether B2 would accept an entry. EXPECT is used because the lambda returns a
  // value, which an ASSERT does not allow; a failed command is recorded and also reads as not
  // accepted.
  auto check = [&](const char* input) {
    const auto r = run_ui_command(*w.app, "data.validate", Json{{"cell", "B2"}, {"input", input}});
    EXPECT_TRUE(r) << r.error();
    return r ? r.value().value("ok", false) : false;
  };
  EXPECT_FALSE(check("5"));
  ASSERT_TRUE(run_ui_command(*w.app, "formulas.defineName", Json{{"name", "x"}, {"refersTo", "=3"}}));
  // With x defined as 3 the allowed range is 3 to 10, so 5 passes and 2 does not. The rule was not
  // edited in between; defining the name was enough.
  EXPECT_TRUE(check("5"));
  EXPECT_FALSE(check("2"));
}

// [SECTION] Get Data

TEST(GetData, OpenWithImportHandsThePickedFileToTheTextImport) {
  HostServices host;
  // The picker is replaced by one that answers at once with a path, so no system file dialog is
  // involved.
  host.pick_open_path = [] { return std::optional<std::string>("/tmp/sales.csv"); };
  DialogWindow w(std::move(host));
  open_dialog(*w.app, "open", Json{{"import", true}});
  w.frame();
  EXPECT_EQ(w.last_params("data.fromTextCsv"), (Json{{"path", "/tmp/sales.csv"}}));
  // The import argument turns the picked path over to the text import instead of opening it as a
  // workbook.
  EXPECT_FALSE(w.was_sent("file.open"));
}

}  // namespace
}  // namespace quorvel::ui::data_dialogs_test
