// Everyday edits crossed with the structures a sheet holds (a table with its total row, a PivotTable
// report, a spill, a legacy array, a merged area): each edit either keeps what the structure says
// true to what the sheet shows, or is refused and changes nothing; undo gives the book back, and a save
// read again holds what the edit made.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/coerce.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "model/pivot.hpp"
#include "model/table.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::structure_edits_test {

using namespace quorvel::engine::testing;

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on with the selection it had, and the message names the range that was
// refused.
void select(Engine& engine, std::string_view a1) {
  ASSERT_TRUE(run(engine, "selection.set", Json{{"range", std::string(a1)}}.dump()).ok()) << a1;
}

// Table T over A1:C9 (Name, Region, Qty 10 … 80) with =SUM(T[Qty]) on Sheet2!A1; beside it on Sheet1 a
// spill =SORT(H1:H6) in J1, a legacy array {=S1:S5*2} over U1:U5 and a merged area E12:F13.
Engine structures_book() {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> cells = {{"A1", "Name"}, {"B1", "Region"}, {"C1", "Qty"}};
  const char* regions[] = {"East", "West", "East", "North", "West", "East", "North", "West"};
  // Rows 2 to 9, so i = 0 writes item1, East, 10 in row 2 and i = 7 writes item8, West, 80 in row
  // 9. The Qty column adds up to 360, the total the tests look for.
  for (int i = 0; i < 8; ++i) {
    const std::string row = std::to_string(i + 2);
    cells.push_back({"A" + row, "item" + std::to_string(i + 1)});
    cells.push_back({"B" + row, regions[i]});
    cells.push_back({"C" + row, std::to_string((i + 1) * 10)});
  }
  // Six values out of order, so that =SORT(H1:H6) fills J1:J6; the spill cases select that range
  // or parts of it.
  const char* h[] = {"4", "9", "1", "7", "3", "8"};
  for (int i = 0; i < 6; ++i) cells.push_back({"H" + std::to_string(i + 1), h[i]});
  for (int i = 0; i < 5; ++i) cells.push_back({"S" + std::to_string(i + 1), std::to_string(i + 1)});
  cells.push_back({"J1", "=SORT(H1:H6)"});
  // E20 and W1 lie outside the structures: the cases copy E20 onto the merged area and cut W1 into
  // the legacy array.
  cells.push_back({"E20", "5"});
  cells.push_back({"W1", "99"});
  // EXPECT and not ASSERT from here on, because a function that returns an Engine cannot hold the
  // bare return that ASSERT makes.
  EXPECT_TRUE(type_cells(engine, cells).ok());
  EXPECT_TRUE(run(engine, "insert.table", R"({"range": "A1:C9"})").ok());
  // The rename that follows finds the table by this name, so the default name is checked first.
  EXPECT_EQ(model_of(engine).sheets[0]->tables[0].name, "Table1");
  EXPECT_TRUE(run(engine, "table.rename", R"({"table": "Table1", "name": "T"})").ok());
  EXPECT_TRUE(run(engine, "home.insertSheet").ok());
  // The last argument is the sheet's index: 1 is Sheet2, the place structures_text reads the total
  // from. The table must be called T before this formula is typed.
  EXPECT_TRUE(type_cells(engine, {{"A1", "=SUM(T[Qty])"}}, 1).ok());
  // The selections and the merge that follow name no sheet, so Sheet1 has to be the active one
  // again.
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": "Sheet1"})").ok());
  // The command below names U1 alone; the array gets its extent, U1:U5, from this selection.
  select(engine, "U1:U5");
  EXPECT_TRUE(run(engine, "cell.set", R"({"cell": "U1", "input": "=S1:S5*2", "array": true})").ok());
  select(engine, "E12:F13");
  EXPECT_TRUE(run(engine, "home.mergeCells").ok());
  // Steps with an empty selection start from here, not from the merged area selected last.
  select(engine, "A1");
  return engine;
}

// What the structures say: the total, the table's place, flags and columns, the reports' places and
// fields, the spill's anchor, the array's first cell and the merged area's stored cells.
std::string structures_text(const model::Workbook& wb) {
  std::string out;
  // Needs a book with at least two sheets; the total is the first cell of the second. A cell that
  // is not stored gives "none", which keeps it apart from an error such as #REF!.
  const model::Cell* total = model::get_cell(wb.sheets[1]->cells, 0, 0);
  out += "total " + (total != nullptr ? core::value_to_display_text(total->value) : std::string("none")) + ";";
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    for (const model::Table& t : wb.sheets[s]->tables) {
      // A table with both flags reads "table T Sheet2!D3:F12 h t [Name,Region,Qty,];". Without a
      // total row the " t" is gone, so an expected text with " h [" also says that the total row
      // is off.
      out += " table " + t.name + " " + wb.sheets[s]->name + "!" + a1(t.range) + (t.header_row ? " h" : "") +
             (t.totals_row ? " t" : "") + " [";
      for (const model::TableColumn& c : t.columns) out += c.name + ",";
      out += "];";
    }
    for (const model::PivotTable& p : wb.sheets[s]->pivots) {
      // A report without a last_range shows "-" as its place.
      out += " report " + p.name + " " + (p.last_range ? a1(*p.last_range) : std::string("-")) + " rows";
      for (const model::PivotField& f : p.rows) out += " " + f.source_col;
      out += " values " + std::to_string(p.values.size()) + ";";
    }
  }
  // A loop of its own, so the filters of all sheets come after the tables and reports of all
  // sheets. Only the number of criteria is printed, not what they select.
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    if (const auto& f = wb.sheets[s]->autofilter) {
      out += " filter " + wb.sheets[s]->name + "!" + a1(f->range) + " " + std::to_string(f->criteria.size()) + ";";
    }
  }
  out += " J1 " + formula_of(wb, "J1") + "; U1 " + formula_of(wb, "U1") + "; U3 " + formula_of(wb, "U3") + ";";
  out += " merged";
  // E12 first, then the three cells the merged area hides, each after one space and empty when
  // nothing is stored. With 5 in E12 alone the text ends in "merged 5" and three spaces; a value
  // left in F12 would stand between them.
  for (const char* at : {"E12", "F12", "E13", "F13"}) out += " " + formula_of(wb, at);
  return out;
}

// A filter without criteria over a table is the table's own buttons, which a file does not hold as
// the sheet's filter: left out where the text is compared with the file's.
std::string without_empty_filters(std::string text) {
  // After an erase the search resumes at the same place, where the following text has moved up;
  // after a filter that stays it resumes at that filter's semicolon.
  for (std::size_t at = text.find(" filter "); at != std::string::npos; at = text.find(" filter ", at)) {
    const std::size_t end = text.find(';', at);
    // The two characters before the semicolon have to be a space and a zero. The space matters: a
    // filter with 10 criteria ends in "10", not " 0", and stays.
    if (end != std::string::npos && text.compare(end - 2, 2, " 0") == 0) {
      // Takes the leading space and the semicolon too, so "]; filter Sheet1!AA1:AC9 0; J1" becomes
      // "]; J1", just as if no filter had been printed.
      text.erase(at, end + 1 - at);
    } else {
      at = end;
    }
  }
  return text;
}

// Writes the book to a temporary file, opens it in another engine and gives the structures' text
// found there. The process id and the name keep test processes running side by side, and the cases
// of one process, from sharing a file.
std::string saved_and_read(Engine& engine, const std::string& name) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("quorvel_structures_" + std::to_string(::getpid()) + name + ".xlsx")).string();
  EXPECT_TRUE(run(engine, "file.saveAs", Json{{"path", path}}.dump()).ok());
  // A new engine, so the text can come only from the file and not from anything the first engine
  // still holds.
  Engine reopened;
  EXPECT_TRUE(run(reopened, "file.open", Json{{"path", path}}.dump()).ok());
  std::string text = structures_text(model_of(reopened));
  std::filesystem::remove(path);
  return text;
}

// One command with the selection it starts from. The pointers refer to string literals; params is
// the JSON text handed to run as it stands.
struct Step {
  const char* selection;  // "" keeps the selection
  const char* command;
  const char* params;
};

struct Case {
  const char* name;
  // Never empty, since the test takes the last step with back(). The steps before it set the scene
  // and have to succeed.
  std::vector<Step> steps;  // the last one is the edit looked at; an error text refuses it
  // Compared with the whole outcome text, so a refusal for another reason fails the case.
  const char* error;        // "" when the edit is accepted
  // Part of what the structures say after the edit (a refused edit says what it said before).
  std::vector<std::string> after;
};

// Each case gets its own book, runs its preparing steps, notes the text and then makes the edit. A
// refusal must give the exact error and leave the model alone; an accepted edit must show the
// expected parts, survive a save and go away with a single undo.
TEST(StructureEdits, EachEditKeepsTheStructuresTrueOrIsRefused) {
  // Checks the starting book once, so that a mistake in the setup shows here and not as a puzzling
  // failure in many cases.
  const std::string base = structures_text(model_of(structures_book()));
  ASSERT_NE(base.find("total 360; table T Sheet1!A1:C9 h [Name,Region,Qty,];"), std::string::npos) << base;
  ASSERT_NE(base.find("J1 =SORT(H1:H6); U1 =S1:S5*2"), std::string::npos) << base;
  // Some expected texts follow from positions. Ten rows cut from A1:C10 and pasted at D3 end at
  // row 12. Deleting rows 1:9 takes J1 along, hence "J1 ;". Splitting "1,2,3" at D12 puts 2 in
  // E12, while the 3 meant for the hidden F12 is not stored. SEQUENCE(2,2) in X20 covers X20:Y21,
  // so moving column Y would tear it apart. Its literal uses the delimiter x because the formula's
  // closing bracket and quote would end a plain raw string.
  const std::vector<Case> cases = {
      {"total row's sheet row deleted",
       {{"", "table.totalRow", R"({"table": "T", "on": true})"}, {"", "home.deleteRows", R"({"rows": "10:10"})"}},
       "",
       {"total 360; table T Sheet1!A1:C9 h [Name,Region,Qty,];"}},
      {"header's sheet row deleted",
       {{"", "home.deleteRows", R"({"rows": "1:1"})"}},
       "This operation isn't allowed: it would delete the header row of the table T. Delete the whole table, or "
       "convert it to a range first.",
       {}},
      {"header cells deleted upwards",
       {{"A1:C1", "home.deleteCells", R"({"shift": "up"})"}},
       "This operation isn't allowed: it would shift cells in a table on your worksheet.",
       {}},
      {"whole table's rows deleted", {{"", "home.deleteRows", R"({"rows": "1:9"})"}}, "", {"total #REF!; J1 ;"}},
      {"whole table cut and pasted", {{"A1:C9", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "AA1"})"}}, "",
       {"total 360; table T Sheet1!AA1:AC9 h [Name,Region,Qty,];"}},
      {"whole table cut with its filter",
       {{"A1", "data.filterBy", R"({"column": "B", "values": ["East"]})"},
        {"A1", "data.filterBy", R"({"column": "B", "clear": true})"},
        {"A1:C9", "edit.cut", "{}"},
        {"", "edit.paste", R"({"at": "AA1"})"}},
       "",
       {"total 360; table T Sheet1!AA1:AC9 h [Name,Region,Qty,]; filter Sheet1!AA1:AC9 0;"}},
      {"whole table with its total row cut to another sheet",
       {{"", "table.totalRow", R"({"table": "T", "on": true})"},
        {"A1:C10", "edit.cut", "{}"},
        {"", "sheet.activate", R"({"sheet": "Sheet2"})"},
        {"", "edit.paste", R"({"at": "D3"})"}},
       "",
       {"total 360; table T Sheet2!D3:F12 h t [Name,Region,Qty,];"}},
      {"sorted spill", {{"J1:J6", "data.sortDescending", "{}"}}, "You can't change part of an array.", {}},
      {"spill's anchor cut with part of its range",
       {{"J1:J3", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "AD1"})"}},
       "You can't change part of an array.",
       {}},
      {"part of a spill cut without its anchor", {{"J2:J3", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "AD1"})"}},
       "You can't change part of an array.",
       {}},
      {"duplicates removed over a spill", {{"J1:J6", "data.removeDuplicates", "{}"}}, "You can't change part of an array.",
       {}},
      {"a column of a spill moved",
       {{"", "cell.set", R"x({"cell": "X20", "input": "=SEQUENCE(2,2)"})x"},
        {"", "sheet.moveColumns", R"({"cols": "Y:Y", "before": 30})"}},
       "You can't change part of an array.",
       {}},
      {"whole spill cut", {{"J1:J6", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "AD1"})"}}, "",
       {"J1 ; U1 =S1:S5*2"}},
      {"cell cut into a legacy array", {{"W1", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "U3"})"}},
       "You can't change part of an array.",
       {}},
      {"legacy array cell cleared", {{"U3", "edit.clearContents", "{}"}}, "You can't change part of an array.", {}},
      {"legacy array's first cell cleared", {{"U1", "edit.clearContents", "{}"}}, "You can't change part of an array.", {}},
      {"whole legacy array cleared", {{"U1:U5", "edit.clearContents", "{}"}}, "", {"U1 ; U3 ;"}},
      {"one cell pasted on a merged area", {{"E20", "edit.copy", "{}"}, {"E12:F13", "edit.paste", "{}"}}, "",
       {"merged 5   "}},
      {"fill down over a merged area",
       {{"", "cell.set", R"({"cell": "E12", "input": "22"})"}, {"E12:F13", "edit.fillDown", "{}"}},
       "",
       {"merged 22   "}},
      {"entry into a merged area's hidden cell", {{"", "cell.set", R"({"cell": "F13", "input": "7"})"}}, "",
       {"merged 7   "}},
      {"text to columns into a merged area",
       {{"", "cell.set", R"({"cell": "D12", "input": "1,2,3"})"},
        {"D12", "data.textToColumns", R"({"delimiters": [","]})"}},
       "",
       {"merged 2   "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = structures_book();
    // Stops before the last step; writing i + 1 < size avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) {
      if (*c.steps[i].selection != 0) select(engine, c.steps[i].selection);
      // The message is evaluated only on failure, and then runs the command a second time to get
      // its error text.
      ASSERT_TRUE(run(engine, c.steps[i].command, c.steps[i].params).ok())
          << c.steps[i].command << ": " << outcome(run(engine, c.steps[i].command, c.steps[i].params));
    }
    // Taken after the preparing steps, because the one undo below goes back to this state and not
    // to the book as first built.
    const std::string before = structures_text(model_of(engine));
    const Step& edit = c.steps.back();
    if (*edit.selection != 0) select(engine, edit.selection);
    // Kept to compare the book's model itself after a refusal, so that check does not depend on
    // what structures_text happens to print.
    const auto version = engine.books[engine.active].model;
    const CommandResult done = run(engine, edit.command, edit.params);
    if (*c.error != 0) {
      EXPECT_EQ(outcome(done), c.error);
      EXPECT_EQ(engine.books[engine.active].model, version) << "a refusal changes nothing";
      // The expected parts, the save and the undo concern accepted edits only.
      continue;
    }
    ASSERT_TRUE(done.ok()) << outcome(done);
    const std::string after = structures_text(model_of(engine));
    for (const std::string& part : c.after) EXPECT_NE(after.find(part), std::string::npos) << after;
    // Compares the whole text, not just the expected parts, and comes before the undo so that the
    // file holds the edit. The case's index in the vector makes the file name distinct.
    EXPECT_EQ(saved_and_read(engine, std::to_string(&c - cases.data())), without_empty_filters(after))
        << "read again from its file";
    ASSERT_TRUE(run(engine, "edit.undo").ok());
    EXPECT_EQ(structures_text(model_of(engine)), before) << "undone";
  }
}

// ---- A PivotTable report takes no change of part of its cells ----

constexpr const char* REPORT_REFUSAL = "You can't change this part of a PivotTable report.";

// The structures book with a report of T (rows Region, values Qty) on Sheet2 at B3; Sheet2 active.
Engine report_book() {
  Engine engine = structures_book();
  // B3 leaves the total in Sheet2!A1 outside the report, where the test can still read it after an
  // edit.
  const CommandResult made = run(engine, "insert.pivotTable",
                                 R"({"source": "T", "destination": "Sheet2!B3", "rows": ["Region"], "values": ["Qty"]})");
  EXPECT_TRUE(made.ok()) << outcome(made);
  // The edits in the cases name cells without a sheet, so they act on Sheet2 only while it is
  // active.
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": "Sheet2"})").ok());
  return engine;
}

// The report's place and every cell it shows, as text.
std::string report_text(const model::Workbook& wb) {
  const model::Sheet& sheet = *wb.sheets[1];
  if (sheet.pivots.empty()) return "no report";
  const model::PivotTable& p = sheet.pivots[0];
  if (!p.last_range) return "report not written";
  // The test splits the text at this arrow, to compare the place and the contents separately.
  std::string out = a1(*p.last_range) + " =>";
  // Both ends of the range belong to it: B3:C7 gives five rows of two cells, read row by row.
  for (std::uint32_t r = p.last_range->start.row; r <= p.last_range->end.row; ++r) {
    for (std::uint32_t c = p.last_range->start.col; c <= p.last_range->end.col; ++c) {
      out += " " + core::value_to_display_text(model::value_at(sheet, r, c));
    }
  }
  return out;
}

TEST(StructureEdits, APartOfAReportIsRefusedBesideItAndTheWholeReportMoves) {
  {
    Engine engine = report_book();
    // East is 10 + 30 + 60, North 40 + 70 and West 20 + 50 + 80. A heading, three regions and the
    // grand total make the five rows of B3:C7.
    ASSERT_EQ(report_text(model_of(engine)), "B3:C7 => Row Labels Sum of Qty East 100 North 110 West 150 Grand Total 360");
  }
  // B3:C7 is the report; C5 one of its cells, E5 a cell beside it; row 2 lies above it, row 10 below.
  struct Case {
    const char* name;
    std::vector<Step> steps;   // the last one is the edit looked at
    // No error text is needed here: each refusal in this test must read REPORT_REFUSAL.
    const char* place;         // the report's place after, or "" when the edit is refused
  };
  // Covering the whole report is not enough to be let through: pasting over B3:C7 or clearing it
  // is refused, while cutting all of it moves it. A row inserted at 2 pushes it down to B4:C8, and
  // pasted at H10 its five rows and two columns end at I14.
  const std::vector<Case> cases = {
      {"entry in a report cell", {{"", "cell.set", R"({"cell": "C5", "input": "7"})"}}, ""},
      {"entry beside it", {{"", "cell.set", R"({"cell": "E5", "input": "7"})"}}, "B3:C7"},
      {"paste on a report cell", {{"A1", "edit.copy", "{}"}, {"C5", "edit.paste", "{}"}}, ""},
      {"paste beside it", {{"A1", "edit.copy", "{}"}, {"E5", "edit.paste", "{}"}}, "B3:C7"},
      {"paste over the whole report", {{"A1", "edit.copy", "{}"}, {"B3:C7", "edit.paste", "{}"}}, ""},
      {"fill down in the report", {{"C4:C6", "edit.fillDown", "{}"}}, ""},
      {"fill down beside it", {{"", "cell.set", R"({"cell": "E4", "input": "1"})"}, {"E4:E6", "edit.fillDown", "{}"}}, "B3:C7"},
      {"clear a report cell", {{"C5", "edit.clearContents", "{}"}}, ""},
      {"clear the whole report", {{"B3:C7", "edit.clearContents", "{}"}}, ""},
      {"clear beside it", {{"", "cell.set", R"({"cell": "E5", "input": "7"})"}, {"E5", "edit.clearContents", "{}"}}, "B3:C7"},
      {"row inserted through the report", {{"", "home.insertRows", R"({"rows": "5:5"})"}}, ""},
      {"row inserted above it", {{"", "home.insertRows", R"({"rows": "2:2"})"}}, "B4:C8"},
      {"row deleted through the report", {{"", "home.deleteRows", R"({"rows": "5:5"})"}}, ""},
      {"row deleted below it", {{"", "home.deleteRows", R"({"rows": "10:10"})"}}, "B3:C7"},
      {"column inserted through the report", {{"", "home.insertColumns", R"({"cols": "C:C"})"}}, ""},
      {"column deleted beside it", {{"", "home.deleteColumns", R"({"cols": "E:E"})"}}, "B3:C7"},
      {"cells inserted in the report", {{"C5", "home.insertCells", R"({"shift": "down"})"}}, ""},
      {"cells deleted in the report", {{"C5", "home.deleteCells", R"({"shift": "up"})"}}, ""},
      {"cells deleted beside it", {{"E5", "home.deleteCells", R"({"shift": "up"})"}}, "B3:C7"},
      {"sort of the report's rows", {{"B4:C6", "data.sortDescending", "{}"}}, ""},
      {"part of the report cut", {{"B4:C5", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "H4"})"}}, ""},
      {"a cell cut into the report", {{"E5", "cell.set", R"({"cell": "E5", "input": "7"})"},
                                      {"E5", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "C5"})"}}, ""},
      {"the whole report cut", {{"B3:C7", "edit.cut", "{}"}, {"", "edit.paste", R"({"at": "H10"})"}}, "H10:I14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = report_book();
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) {
      if (*c.steps[i].selection != 0) select(engine, c.steps[i].selection);
      ASSERT_TRUE(run(engine, c.steps[i].command, c.steps[i].params).ok()) << c.steps[i].command;
    }
    // Noted after the preparing steps, for the comparison of contents and for the state both undos
    // lead back to.
    const std::string before = report_text(model_of(engine));
    const Step& edit = c.steps.back();
    if (*edit.selection != 0) select(engine, edit.selection);
    const auto version = engine.books[engine.active].model;
    const CommandResult done = run(engine, edit.command, edit.params);
    if (*c.place == 0) {
      EXPECT_EQ(outcome(done), REPORT_REFUSAL);
      EXPECT_EQ(engine.books[engine.active].model, version) << "a refusal changes nothing";
      continue;
    }
    ASSERT_TRUE(done.ok()) << outcome(done);
    const std::string after = report_text(model_of(engine));
    // The part before the arrow is the place, which may change; the part from the arrow on is the
    // contents, which may not.
    EXPECT_EQ(after.substr(0, after.find(" =>")), c.place);
    EXPECT_EQ(after.substr(after.find(" =>")), before.substr(before.find(" =>"))) << "the report shows what it showed";
    // A refresh writes the report where it is now, over nothing the user typed.
    ASSERT_TRUE(run(engine, "pivot.refresh", R"({"pivot": "PivotTable1"})").ok());
    // Place and contents must both be the same after the refresh, so a report that moved is not
    // written back at B3.
    EXPECT_EQ(report_text(model_of(engine)), after);
    // The formula in Sheet2!A1 lies above and left of each edit here and must still add up the
    // table.
    EXPECT_EQ(number_of(engine, "A1", 1), 360.0);
    // Two undos, the first for the refresh and the second for the edit itself.
    ASSERT_TRUE(run(engine, "edit.undo").ok());
    ASSERT_TRUE(run(engine, "edit.undo").ok());
    EXPECT_EQ(report_text(model_of(engine)), before) << "undone";
  }
}

// A merged area whose hidden cells hold values (another program wrote them there) keeps them when it
// moves with its cells: by lines inserted or deleted before it, or cut and pasted whole. Only what an
// edit writes into an area standing where it stood is emptied.
TEST(StructureEdits, AMergedAreaMovedWithItsCellsKeepsWhatItsHiddenCellsHold) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;  // selection (or ""), command
    // Given to the last step alone; the steps before it run with "{}".
    std::string params;
    const char* area;  // where B2:C3 is now
  };
  // The paste names no target, so it goes to the selected F10, and an area of two rows and two
  // columns ends at G11.
  const std::vector<Case> cases = {
      {"a row inserted above", {{"", "home.insertRows"}}, R"({"rows": "1:1"})", "B3:C4"},
      {"a column inserted before", {{"", "home.insertColumns"}}, R"({"columns": "A:A"})", "C2:D3"},
      {"a row deleted above", {{"", "home.deleteRows"}}, R"({"rows": "1:1"})", "B1:C2"},
      {"cut whole and pasted", {{"B2:C3", "edit.cut"}, {"F10", "edit.paste"}}, "{}", "F10:G11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = engine_with_blank_book();
    // Writes straight into the model, because an entry typed into a hidden cell goes to the area's
    // first cell, as the F13 case above shows, and would not leave four values in place.
    prepare(engine, [](model::Workbook& wb) {
      model::Sheet& sheet = *model::sheet_mut(wb, 0);
      // Numbered row by row, the order in which the cells are read back below.
      for (const auto& [place, n] : std::vector<std::pair<const char*, double>>{{"B2", 1}, {"C2", 2}, {"B3", 3}, {"C3", 4}}) {
        const core::CellRef at = cell(place);
        model::Cell held;
        held.value = core::Value::number(n);
        model::set_cell(sheet, at.row, at.col, std::move(held));
      }
      sheet.merges.push_back(range("B2:C3"));
    });
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      if (!c.steps[i].first.empty()) select(engine, c.steps[i].first);
      const std::string params = i + 1 == c.steps.size() ? c.params : "{}";
      ASSERT_TRUE(run(engine, c.steps[i].second, params).ok()) << c.steps[i].second;
    }
    // Fetched after the last command, so that it refers to the sheet as the edit left it.
    const model::Sheet& sheet = *model_of(engine).sheets[0];
    const core::RangeRef area = range(c.area);
    // The merged area must be listed at exactly its new place; values that moved without it would
    // not be enough.
    EXPECT_NE(std::find(sheet.merges.begin(), sheet.merges.end(), area), sheet.merges.end()) << c.area;
    std::vector<double> held;
    for (std::uint32_t r = area.start.row; r <= area.end.row; ++r) {
      for (std::uint32_t col = area.start.col; col <= area.end.col; ++col) {
        const core::Value v = model::value_at(sheet, r, col);
        // A cell without a number counts as 0, a value none of the four holds, so an area with
        // emptied hidden cells would read 1, 0, 0, 0.
        held.push_back(v.is_number() ? v.as_number() : 0.0);
      }
    }
    // The extra parentheses keep the macro from taking the commas in the braces as separators
    // between its arguments.
    EXPECT_EQ(held, (std::vector<double>{1, 2, 3, 4}));
  }
}

}  // namespace quorvel::engine::structure_edits_test
