// Inserting, deleting, renaming, moving, copying, hiding, colouring and activating sheets.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_records.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

const char* const PROTECTED = "The workbook is protected and cannot be changed.";

// Swaps the sheet list of a blank book for new empty sheets in the given order. The change
// bypasses the dispatcher, so names are not checked and no undo step appears.
Engine book_with_sheets(std::vector<std::string> names) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [&](model::Workbook& wb) {
    wb.sheets.clear();
    for (const std::string& n : names) wb.sheets.push_back(model::share_sheet(model::new_sheet(n)));
  });
  return engine;
}

// Gives the tab order as one string without spaces after the commas, so that order and spelling
// are compared in one go.
std::string sheet_names(const Engine& engine) {
  std::string out;
  for (const auto& s : model_of(engine).sheets) out += (out.empty() ? "" : ",") + s->name;
  return out;
}

// The name Insert Sheet gave, or the failure.
std::string insert_into(Engine& engine, std::string_view params = "{}") {
  const CommandResult r = run(engine, "home.insertSheet", params);
  // A name and a failure message come back as the same kind of string, so a caller can compare
  // either with one expectation.
  return r.ok() ? std::string((*r)["name"]) : outcome(r);
}

// Position, naming and refusals are tested on the same two sheets. A refused insert must leave the
// list as it was.
TEST(SheetList, InsertSheet) {
  struct Case {
    const char* params;
    const char* outcome;
    const char* names;
  };
  // Sheet1 and Sheet2 are taken, so the automatic name is Sheet3. `before` is cut to the number of
  // sheets, so 99 gives index 2, and 0.0 passes as a whole number. Reserved and taken names are
  // matched without regard to case, as HISTORY and sheet1 show. The two long names have 32 and 31
  // characters and mark both sides of the limit.
  const std::vector<Case> cases = {
      {"{}", R"({"index":1,"name":"Sheet3"})", "Sheet1,Sheet3,Sheet2"},
      {R"({"before": 0})", R"({"index":0,"name":"Sheet3"})", "Sheet3,Sheet1,Sheet2"},
      {R"({"before": 99})", R"({"index":2,"name":"Sheet3"})", "Sheet1,Sheet2,Sheet3"},
      {R"({"before": 0.0})", R"({"index":0,"name":"Sheet3"})", "Sheet3,Sheet1,Sheet2"},
      {R"({"before": -1})",
       "invalid parameters for `before`: `before` must be a whole number of at least 0, not `-1`", "Sheet1,Sheet2"},
      {R"({"before": 1.5})",
       "invalid parameters for `before`: `before` must be a whole number of at least 0, not `1.5`", "Sheet1,Sheet2"},
      {R"({"before": "2"})",
       "invalid parameters for `before`: `before` must be a whole number of at least 0, not `\"2\"`", "Sheet1,Sheet2"},
      {R"({"name": 5})", "invalid parameters for `name`: `name` must be a text, not `5`", "Sheet1,Sheet2"},
      {R"({"name": ""})", "A sheet name can't be blank.", "Sheet1,Sheet2"},
      {R"({"name": "HISTORY"})", "\"History\" is a reserved name.", "Sheet1,Sheet2"},
      {R"({"name": "sheet1"})", "That name is already taken. Try a different one.", "Sheet1,Sheet2"},
      {R"({"name": "Q1:Q2"})", "A sheet name can't contain any of these characters: : \\ / ? * [ ]", "Sheet1,Sheet2"},
      {R"({"name": "abcdefghijabcdefghijabcdefghijab"})", "A sheet name can't be longer than 31 characters.",
       "Sheet1,Sheet2"},
      {R"({"name": "abcdefghijabcdefghijabcdefghija"})", R"({"index":1,"name":"abcdefghijabcdefghijabcdefghija"})",
       "Sheet1,abcdefghijabcdefghijabcdefghija,Sheet2"},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_sheets({"Sheet1", "Sheet2"});
    // One name belongs to the whole book and one to Sheet2 through its index, which goes stale if
    // an insert in front of Sheet2 does not adjust it.
    prepare(engine, [](model::Workbook& wb) {
      wb.names.push_back(model::DefinedName{"wide", std::nullopt, "1"});
      wb.names.push_back(model::DefinedName{"local", std::size_t{1}, "2"});
    });
    EXPECT_EQ(outcome(run(engine, "home.insertSheet", c.params)), c.outcome) << c.params;
    EXPECT_EQ(sheet_names(engine), c.names) << c.params;
    const auto& names = *model_of(engine).names;
    EXPECT_EQ(names[0].scope, std::nullopt);
    // The expected scope is looked up after the command: 2 when the new sheet went in before
    // Sheet2, 1 when it went to the end or was refused.
    const std::size_t sheet2 = *model::sheet_index(model_of(engine).sheets, "Sheet2");
    EXPECT_EQ(names[1].scope, sheet2) << c.params;
  }
  Engine engine = book_with_sheets({"Sheet1"});
  prepare(engine, [](model::Workbook& wb) { wb.protected_structure = true; });
  EXPECT_EQ(outcome(run(engine, "home.insertSheet")), PROTECTED);
}

// Inserting sheet after sheet keeps a count of the numbers in use; any other change of the book
// (a rename, a delete, an undo, a named insert, a failed insert) is seen by the next insert.
TEST(SheetList, InsertedNamesFollowEveryOtherChange) {
  Engine engine = book_with_sheets({"Sheet1"});
  const auto insert = [&engine](std::string_view params = "{}") {
    const CommandResult r = run(engine, "home.insertSheet", params);
    return r.ok() ? std::string((*r)["name"]) : outcome(r);
  };
  EXPECT_EQ(insert(), "Sheet2");
  EXPECT_EQ(insert(), "Sheet3");
  // Renaming Sheet2 frees its number, so the next insert takes 2 again. The one after must skip 3,
  // which is still in use, and gives Sheet4.
  ASSERT_TRUE(run(engine, "sheet.rename", R"({"sheet": "Sheet2", "name": "Plan"})").ok());
  EXPECT_EQ(insert(), "Sheet2");
  EXPECT_EQ(insert(), "Sheet4");
  // With Sheet1 gone, 1 is the smallest free number. The two undos then remove the new Sheet1 and
  // bring the old one back.
  ASSERT_TRUE(run(engine, "home.deleteSheet", R"({"sheet": "Sheet1"})").ok());
  EXPECT_EQ(insert(), "Sheet1");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // Each automatic insert landed right after the one before it, which is why Sheet2 and Sheet4
  // follow Sheet3.
  EXPECT_EQ(sheet_names(engine), "Sheet1,Plan,Sheet3,Sheet2,Sheet4");
  EXPECT_EQ(insert(), "Sheet5");
  // A name given by hand takes up its number even in lower case, so the next automatic name is
  // Sheet7.
  EXPECT_EQ(insert(R"({"name": "sheet6"})"), "sheet6");
  EXPECT_EQ(insert(), "Sheet7");
  prepare(engine, [](model::Workbook& wb) { wb.protected_structure = true; });
  EXPECT_EQ(insert(), PROTECTED);
  // The first sheet turns from Sheet1 into Sheet8 without any command. Number 1 becomes free and
  // is handed out first; then 2 to 8 are all in use and Sheet9 follows.
  prepare(engine, [](model::Workbook& wb) {
    wb.protected_structure = false;
    model::sheet_mut(wb, 0)->name = "Sheet8";
  });
  EXPECT_EQ(insert(), "Sheet1");
  EXPECT_EQ(insert(), "Sheet9");

  // A number beyond the count of sheets is taken too, when the inserts reach it.
  Engine gap = book_with_sheets({"Sheet1", "Sheet4"});
  const std::vector<std::string> given = {insert_into(gap), insert_into(gap), insert_into(gap)};
  EXPECT_EQ(given, (std::vector<std::string>{"Sheet2", "Sheet3", "Sheet5"}));
}

// Copy after copy of a sheet keeps the copy numbers in use, alongside the inserted sheets' numbers.
TEST(SheetList, CopiedNamesFollowEveryOtherChange) {
  Engine engine = book_with_sheets({"Data", "Sheet1"});
  // Copies go to index 0, so the new sheet can be read from there whatever the order of the
  // others. A failure comes back as its message.
  const auto copy = [&engine](std::string_view sheet = "Data") {
    const std::string params = R"({"sheet": ")" + std::string(sheet) + R"(", "to": 0, "copy": true})";
    const CommandResult r = run(engine, "sheet.move", params);
    return r.ok() ? model_of(engine).sheets[0]->name : outcome(r);
  };
  // Sheet inserts and copies of another sheet are mixed in between. They must not disturb the
  // count for Data, which runs on from 2 to 3 to 4.
  EXPECT_EQ(copy(), "Data (2)");
  EXPECT_EQ(insert_into(engine), "Sheet2");
  EXPECT_EQ(copy(), "Data (3)");
  EXPECT_EQ(copy("Sheet1"), "Sheet1 (2)");
  EXPECT_EQ(copy(), "Data (4)");
  // Numbers 5 and 7 are taken by hand, the 5 in capitals. The next copies must fit into the gap at
  // 6 and then jump to 8.
  ASSERT_TRUE(run(engine, "home.insertSheet", "{\"name\": \"DATA (5)\"}").ok());
  ASSERT_TRUE(run(engine, "home.insertSheet", "{\"name\": \"Data (7)\"}").ok());
  EXPECT_EQ(copy(), "Data (6)");
  EXPECT_EQ(copy(), "Data (8)");
  // A move changes the order but no name, so counting goes on at 9. The target 9 is past the last
  // position.
  ASSERT_TRUE(run(engine, "sheet.move", "{\"sheet\": \"Data (2)\", \"to\": 9}").ok());
  EXPECT_EQ(copy(), "Data (9)");
  // The rename frees number 3, and the next copy takes it although higher numbers are in use.
  ASSERT_TRUE(run(engine, "sheet.rename", "{\"sheet\": \"Data (3)\", \"name\": \"Old\"}").ok());
  EXPECT_EQ(copy(), "Data (3)");
  // The first undo removes that copy and the second gives Data (3) its name back. Numbers 2 to 9
  // are then all taken, so the next copy is 10.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(copy(), "Data (10)");
  EXPECT_EQ(insert_into(engine), "Sheet3");
  EXPECT_EQ(copy(), "Data (11)");
}

// A copy's objects take ids after the largest of the book, as kept from copy to copy and found
// again after any other change; past the largest possible id, the smallest free ones.
TEST(SheetList, CopiesTakeFreshObjectIds) {
  Engine engine = book_with_sheets({"Data"});
  // Images and charts share one range of ids: the largest is the chart's 9, so the first copy
  // starts at 10 for both kinds.
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    sheet.images.emplace_back().id = 5;
    sheet.charts.emplace_back().id = 9;
  });
  // Lists the ids of the copy at index 0, charts first, then images, then shapes, the order in
  // which the expected values rise. A failed copy gives an empty list, which matches no
  // expectation.
  const auto copy_ids = [&engine] {
    const CommandResult r = run(engine, "sheet.move", R"({"sheet": "Data", "to": 0, "copy": true})");
    if (!r.ok()) return std::vector<std::uint32_t>{};
    std::vector<std::uint32_t> ids;
    const model::Sheet& twin = *model_of(engine).sheets[0];
    for (const model::Chart& c : twin.charts) ids.push_back(c.id);
    for (const model::Image& i : twin.images) ids.push_back(i.id);
    for (const model::Shape& s : twin.shapes) ids.push_back(s.id);
    return ids;
  };
  using Ids = std::vector<std::uint32_t>;
  EXPECT_EQ(copy_ids(), (Ids{10, 11}));
  EXPECT_EQ(copy_ids(), (Ids{12, 13}));
  // An inserted sheet has no objects, so the ids simply go on at 14.
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  EXPECT_EQ(copy_ids(), (Ids{14, 15}));
  // Id 40 is planted on Data (3), which is at index 1 as the next check confirms. The largest id
  // is now 40 instead of 15, and it was changed without a command.
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 1)->shapes.emplace_back().id = 40; });
  EXPECT_EQ(sheet_names(engine), "Data (4),Data (3),Sheet1,Data (2),Data");
  ASSERT_TRUE(run(engine, "sheet.move", R"x({"sheet": "Data (3)", "to": 0, "copy": true})x").ok());
  EXPECT_EQ(model_of(engine).sheets[0]->name, "Data (3) (2)");
  // Data (3) holds a chart, an image and the planted shape. They receive 41, 42 and 43 in that
  // order, so the shape has the last one.
  EXPECT_EQ(model_of(engine).sheets[0]->shapes.front().id, 43u);
  EXPECT_EQ(copy_ids(), (Ids{44, 45}));

  Engine full = book_with_sheets({"Data"});
  // No 32-bit id is larger than this one, so counting on from the largest is impossible. The
  // copies take 1 and then 2, the smallest ids not in use.
  prepare(full, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->images.emplace_back().id = UINT32_MAX; });
  for (const std::uint32_t expected : {1u, 2u}) {
    ASSERT_TRUE(run(full, "sheet.move", R"({"sheet": "Data", "to": 0, "copy": true})").ok());
    EXPECT_EQ(model_of(full).sheets[0]->images.front().id, expected);
  }
}

// A whole-column read stops at its sheet's used range: when the range grows after sheets were
// inserted, copied, deleted or moved around the sheet, the reading formulas follow.
TEST(SheetList, ClippedReadsFollowTheUsedRangeAcrossSheetChanges) {
  Engine engine = book_with_sheets({"Data", "Calc"});
  ASSERT_TRUE(type_cells(engine, {{"A3", "1"}}, 0).ok());
  // The product with 1 turns the column into an array as long as the part that was read, so ROWS
  // returns the last used row of Data, 3 at this point.
  ASSERT_TRUE(type_cells(engine, {{"A1", "=ROWS(Data!B:B*1)"}}, 1).ok());
  EXPECT_EQ(number_of(engine, "A1", 1), 3);
  // Types a 1 at the given cell of Data and expects the formula in A1 of each reader to return
  // that row. Data is found by name because its index changes between calls; readers are given by
  // their index at the time of the call. Rows count from 0, hence the added 1: C9 must give 9.
  const auto grow = [&engine](const char* at, std::vector<std::size_t> readers) {
    const std::size_t data = *model::sheet_index(model_of(engine).sheets, "Data");
    ASSERT_TRUE(type_cells(engine, {{at, "1"}}, data).ok());
    for (const std::size_t r : readers) EXPECT_EQ(number_of(engine, "A1", r), cell(at).row + 1) << at << " " << r;
  };
  ASSERT_TRUE(run(engine, "home.insertSheet", R"({"before": 0})").ok());
  // The copied Calc brings its own formula reading Data, so from here on two sheets must follow
  // the growth.
  ASSERT_TRUE(run(engine, "sheet.move", R"({"sheet": "Calc", "to": 0, "copy": true})").ok());
  EXPECT_EQ(sheet_names(engine), "Calc (2),Sheet1,Data,Calc");
  // Column C is not the column being read, yet the answer becomes 9, because the limit is the used
  // range of the whole sheet.
  grow("C9", {0, 3});
  // Everything after the deleted sheet moves down one index: Data from 2 to 1 and Calc from 3 to
  // 2. The link between reader and source has to move along.
  ASSERT_TRUE(run(engine, "home.deleteSheet", R"({"sheet": "Sheet1"})").ok());
  grow("A20", {0, 2});
  ASSERT_TRUE(run(engine, "sheet.move", R"({"sheet": "Data", "to": 2})").ok());
  EXPECT_EQ(sheet_names(engine), "Calc (2),Calc,Data");
  grow("A30", {0, 1});
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  grow("B40", {0, 3});
}

// The formula sits on S1, which no case deletes, so what changes is its text alone.
TEST(SheetList, DeleteSheetRewritesReferences) {
  struct Case {
    const char* deleted;
    const char* formula;
    const char* after;
  };
  // A direct reference to the deleted sheet becomes #REF!. A span loses one end and closes in on
  // its neighbour: S2:S4 turns into S2:S3 or S3:S4, and the reversed S4:S2 keeps its direction as
  // S3:S2. A span of just the deleted sheet has nothing left and becomes #REF!. A span with an
  // unknown end is left as typed.
  const std::vector<Case> cases = {
      {"S2", "=S2!A1+1", "=#REF!+1"},
      {"S2", "=A1", "=A1"},
      // Sheet names that read like cells print in quotes.
      {"S4", "=SUM(S2:S4!A1)", "=SUM('S2:S3'!A1)"},
      {"S2", "=SUM(S2:S4!A1)", "=SUM('S3:S4'!A1)"},
      {"S4", "=SUM(S4:S2!A1)", "=SUM('S3:S2'!A1)"},
      {"S2", "=SUM(S2:S2!A1)", "=SUM(#REF!)"},
      {"S2", "=SUM(S2:Nope!A1)", "=SUM('S2:Nope'!A1)"},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_sheets({"S1", "S2", "S3", "S4"});
    ASSERT_TRUE(type_cells(engine, {{"B1", c.formula}}).ok());
    ASSERT_EQ(outcome(run(engine, "home.deleteSheet", std::string(R"({"sheet": ")") + c.deleted + "\"}")), "null");
    EXPECT_EQ(formula_at(engine, "B1"), c.after) << c.formula;
  }
  // When a span shrinks to one sheet, it is written as a plain sheet reference and not as S1:S1.
  // The sheet is given by its index here instead of its name.
  Engine two = book_with_sheets({"S1", "S2"});
  ASSERT_TRUE(type_cells(two, {{"B1", "=SUM(S1:S2!A1)"}}).ok());
  ASSERT_TRUE(run(two, "home.deleteSheet", R"({"sheet": 1})").ok());
  EXPECT_EQ(formula_at(two, "B1"), "=SUM('S1'!A1)");
}

TEST(SheetList, DeleteSheetNamesActiveSheetAndRefusals) {
  Engine engine = book_with_sheets({"Sheet1", "Sheet2", "Sheet3"});
  // Sheet3 is active at index 2, and there is one name for each outcome: local to the deleted
  // sheet, global but pointing at it, and local to a sheet behind it.
  prepare(engine, [](model::Workbook& wb) {
    wb.active_sheet = 2;
    wb.names.mut() = {model::DefinedName{"gone", std::size_t{1}, "1"},
                      model::DefinedName{"wide", std::nullopt, "Sheet2!$A$1"},
                      model::DefinedName{"later", std::size_t{2}, "Sheet3!$A$1"}};
  });
  ASSERT_TRUE(run(engine, "home.deleteSheet", R"({"sheet": "Sheet2"})").ok());
  const auto& names = *model_of(engine).names;
  // The name local to Sheet2 went with the sheet. The global one stays but its formula breaks, and
  // the scope of the last drops from 2 to 1 along with Sheet3.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].formula, "#REF!");
  EXPECT_EQ(names[1].scope, std::size_t{1});
  EXPECT_EQ(model_of(engine).active_sheet, 1u);  // Sheet3 stays active
  ASSERT_TRUE(run(engine, "home.deleteSheet").ok());  // the active Sheet3 goes: Sheet1 is left
  EXPECT_EQ(model_of(engine).active_sheet, 0u);
  // Sheet1 is the last sheet left, so the delete is refused. The undo that follows therefore
  // reverses the delete of Sheet3.
  EXPECT_EQ(outcome(run(engine, "home.deleteSheet")), "A workbook must contain at least one visible worksheet.");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(sheet_names(engine), "Sheet1,Sheet3");
  // An index outside the list is an error here; it is not cut to the last sheet as `before` and
  // `to` are.
  EXPECT_EQ(outcome(run(engine, "home.deleteSheet", R"({"sheet": 7})")), "invalid parameters for `sheet`: no such sheet");

  Engine hidden = book_with_sheets({"A", "B"});
  prepare(hidden, [](model::Workbook& wb) { model::sheet_mut(wb, 1)->visibility = model::SheetVisibility::Hidden; });
  EXPECT_EQ(outcome(run(hidden, "home.deleteSheet", R"({"sheet": "B"})")),
            "A workbook must contain at least one visible worksheet.");
}

// `to` is the index the sheet has once the move is done.
TEST(SheetList, MoveSheets) {
  struct Case {
    const char* params;
    const char* names;
    std::size_t active;
  };
  // Moving A to 1 in A,B,C gives B,A,C, and 9 is cut to the last place. The moved sheet is the
  // active one afterwards, whether it was active before, like A, or not, like C.
  const std::vector<Case> cases = {
      {R"({"sheet": "A", "to": 2})", "B,C,A", 2}, {R"({"sheet": "A", "to": 1})", "B,A,C", 1},
      {R"({"sheet": "A", "to": 9})", "B,C,A", 2}, {R"({"sheet": "C", "to": 0})", "C,A,B", 0},
      {R"({"sheet": "A", "to": 0, "copy": false})", "A,B,C", 0},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_sheets({"A", "B", "C"});
    ASSERT_EQ(outcome(run(engine, "sheet.move", c.params)), "null") << c.params;
    EXPECT_EQ(sheet_names(engine), c.names) << c.params;
    EXPECT_EQ(model_of(engine).active_sheet, c.active) << c.params;
  }
  // A negative or fractional `to` is treated as if it were absent, so all three inputs give the
  // same message. The insert command instead quotes the bad `before`.
  for (const char* bad : {R"({"to": -1})", R"({"to": 1.5})", "{}"}) {
    Engine engine = book_with_sheets({"A", "B"});
    EXPECT_EQ(outcome(run(engine, "sheet.move", bad)), "invalid parameters for `sheet.move`: missing `to`");
  }
  // Scopes follow: a name local to B has scope 0 after A moves to the end, 2 after B itself does.
  for (const auto& [params, scope] : std::vector<std::pair<const char*, std::size_t>>{
           {R"({"sheet": "A", "to": 2})", 0}, {R"({"sheet": "B", "to": 2})", 2}}) {
    Engine engine = book_with_sheets({"A", "B", "C"});
    // The name is local to B, which starts at index 1, so both directions of a shift can be seen.
    prepare(engine, [](model::Workbook& wb) { wb.names.push_back(model::DefinedName{"n", std::size_t{1}, "1"}); });
    ASSERT_TRUE(run(engine, "sheet.move", params).ok());
    EXPECT_EQ((*model_of(engine).names)[0].scope, scope) << params;
  }
  // The moved sheet takes its saved selection along.
  Engine engine = book_with_sheets({"A", "B", "C"});
  // D4 is selected on A and is saved for that sheet when B is activated.
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "D4"})").ok());
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": "B"})").ok());
  // C goes to the front, so A slides from index 0 to 1. The saved selections must be reordered in
  // step with the sheets, or D4 would turn up under C.
  ASSERT_TRUE(run(engine, "sheet.move", R"({"sheet": "C", "to": 0})").ok());
  // Guards the indexing on the next line: the list must be long enough for three sheets before an
  // entry is read.
  ASSERT_GE(engine.books[0].sheet_selections.size(), 3u);
  EXPECT_EQ(engine.books[0].sheet_selections[1].active_cell, cell("D4"));
}

TEST(SheetList, CopySheets) {
  Engine engine = book_with_sheets({"Data", "Calc"});
  // Data gets a local name that refers to its own sheet and a table over A1:B3, two things a copy
  // cannot take over unchanged.
  prepare(engine, [](model::Workbook& wb) {
    wb.names.push_back(model::DefinedName{"rate", std::size_t{0}, "Data!$B$1"});
    model::Table t;
    t.name = "T";
    t.range = range("A1:B3");
    t.columns = {model::TableColumn{"x"}, model::TableColumn{"y"}};
    model::sheet_mut(wb, 0)->tables.push_back(t);
  });
  ASSERT_TRUE(type_cells(engine, {{"A1", "x"}, {"B1", "y"}}).ok());
  ASSERT_TRUE(run(engine, "sheet.move", R"({"sheet": "Data", "to": 1, "copy": true})").ok());
  EXPECT_EQ(sheet_names(engine), "Data,Data (2),Calc");
  EXPECT_EQ(model_of(engine).active_sheet, 1u);
  // The table stays with the original and is not duplicated, while the cells under it are copied,
  // as the header y in B1 shows.
  EXPECT_TRUE(model_of(engine).sheets[1]->tables.empty());
  EXPECT_EQ(model_of(engine).sheets[0]->tables.size(), 1u);
  EXPECT_EQ(formula_at(engine, "B1", 1), "y");
  const auto& names = *model_of(engine).names;
  ASSERT_EQ(names.size(), 2u);
  // The local name now exists twice. The original still points at Data, while the second has the
  // scope of the copy and refers to the copy's own B1.
  EXPECT_EQ(names[0].formula, "Data!$B$1");
  EXPECT_EQ(names[1].formula, "'Data (2)'!$B$1");
  EXPECT_EQ(names[1].scope, std::size_t{1});

  // A copy placed in front pushes Data from index 0 to 1, so the scope of its name has to rise
  // with it. The suffix is 3 because 2 is taken.
  ASSERT_TRUE(run(engine, "sheet.move", R"({"sheet": "Data", "to": 0, "copy": true})").ok());
  EXPECT_EQ(sheet_names(engine), "Data (3),Data,Data (2),Calc");
  EXPECT_EQ((*model_of(engine).names)[0].scope, std::size_t{1});

  // A long name is cut to leave room for the suffix, without trailing spaces.
  Engine longer = book_with_sheets({"abcdefghijabcdefghijabcdef hijk"});
  ASSERT_TRUE(run(longer, "sheet.move", R"({"to": 1, "copy": true})").ok());
  EXPECT_EQ(model_of(longer).sheets[1]->name, "abcdefghijabcdefghijabcdef (2)");
}

// Commands that change which sheets exist, their order, names or visibility are refused under
// structure protection.
TEST(SheetList, StructureProtection) {
  Engine engine = book_with_sheets({"A", "B", "C"});
  // B is hidden beforehand so that the unhide command has a real target and is stopped by the
  // protection alone.
  prepare(engine, [](model::Workbook& wb) {
    wb.protected_structure = true;
    model::sheet_mut(wb, 1)->visibility = model::SheetVisibility::Hidden;
  });
  for (const auto& [id, params] : std::vector<std::pair<const char*, const char*>>{
           {"sheet.move", R"({"to": 1})"},
           {"sheet.move", R"({"to": 1, "copy": true})"},
           {"sheet.hide", "{}"},
           {"sheet.unhide", R"({"sheet": "B"})"},
           {"sheet.rename", R"({"name": "Z"})"},
           {"home.deleteSheet", "{}"}}) {
    EXPECT_EQ(outcome(run(engine, id, params)), PROTECTED) << id;
  }
  // Colouring a tab and switching sheets leave the structure alone and still work. The lower-case
  // c finds C, and the answer carries the sheet's own spelling and its index.
  EXPECT_EQ(outcome(run(engine, "sheet.tabColor", R"({"color": "#00B050"})")), "null");
  EXPECT_EQ(outcome(run(engine, "sheet.activate", R"({"sheet": "c"})")), R"({"name":"C","sheet":2})");
}

// The colours in the tables are pieces of JSON, so texts bring their own quotes, and null and
// objects can be tried as well.
TEST(SheetList, TabColours) {
  struct Case {
    const char* color;
    bool set;
  };
  for (const Case& c : std::vector<Case>{{R"("#00B050")", true}, {R"("none")", false}, {R"("AUTO")", false},
                                         {"null", false}, {R"({"theme": 4})", true}}) {
    Engine engine = book_with_sheets({"A"});
    // The tab starts with a colour, since otherwise clearing it could not be told from doing
    // nothing.
    prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->tab_color = model::Color::from_rgb(1); });
    ASSERT_TRUE(run(engine, "sheet.tabColor", std::string(R"({"color": )") + c.color + "}").ok());
    EXPECT_EQ(model_of(engine).sheets[0]->tab_color.has_value(), c.set) << c.color;
  }
  // A colour that does not read is refused; the tab keeps its colour.
  for (const char* color : {R"("red")", "12", R"("#GGG")"}) {
    Engine engine = book_with_sheets({"A"});
    prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->tab_color = model::Color::from_rgb(1); });
    EXPECT_EQ(outcome(run(engine, "sheet.tabColor", std::string(R"({"color": )") + color + "}")),
              "invalid parameters for `sheet.tabColor`: invalid `color`")
        << color;
    EXPECT_EQ(model_of(engine).sheets[0]->tab_color, model::Color::from_rgb(1)) << color;
  }
  Engine engine = book_with_sheets({"A"});
  ASSERT_TRUE(run(engine, "sheet.tabColor", R"({"color": "#00B050"})").ok());
  EXPECT_EQ(model_of(engine).sheets[0]->tab_color, model::Color::from_rgb(0x00B050));
}

TEST(SheetList, HideAndUnhide) {
  Engine engine = book_with_sheets({"A", "B", "C"});
  // No sheet is named, so the active A is hidden, and the next visible sheet, B, has to become
  // active.
  ASSERT_TRUE(run(engine, "sheet.hide").ok());
  EXPECT_EQ(model_of(engine).active_sheet, 1u);
  EXPECT_EQ(engine.books[0].undo.back().label, "Hide Sheet");
  ASSERT_TRUE(run(engine, "sheet.hide", R"({"sheet": "C"})").ok());
  // A and C are hidden already, so hiding B would leave nothing to show.
  EXPECT_EQ(outcome(run(engine, "sheet.hide", R"({"sheet": "B"})")),
            "A workbook must contain at least one visible worksheet.");
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 2)->visibility = model::SheetVisibility::VeryHidden; });
  // Earlier effects are cleared so that the count below covers the next command alone.
  engine.ui_effects.clear();
  // Without a sheet to unhide, the command succeeds but changes no visibility itself. It hands the
  // choice to the user interface through an effect that carries the sheet names.
  ASSERT_EQ(outcome(run(engine, "sheet.unhide")), "null");
  ASSERT_EQ(engine.ui_effects.size(), 1u);
  EXPECT_EQ(engine.ui_effects[0].name, "unhideSheet");
  EXPECT_EQ(engine.ui_effects[0].args.dump(), R"({"sheets":["A","C"]})");
  // With a name given, the sheet is shown at once, even from very hidden, and becomes the active
  // one.
  ASSERT_TRUE(run(engine, "sheet.unhide", R"({"sheet": "C"})").ok());
  EXPECT_EQ(model_of(engine).sheets[2]->visibility, model::SheetVisibility::Visible);
  EXPECT_EQ(model_of(engine).active_sheet, 2u);
  EXPECT_EQ(engine.books[0].undo.back().label, "Unhide Sheet");

  Engine none = book_with_sheets({"A", "B"});
  EXPECT_EQ(outcome(run(none, "sheet.unhide")), "No sheets are hidden.");
  // Hiding a very hidden sheet makes it merely hidden.
  prepare(none, [](model::Workbook& wb) { model::sheet_mut(wb, 1)->visibility = model::SheetVisibility::VeryHidden; });
  // The new C is visible, so A is not the only visible sheet when the command runs on B.
  prepare(none, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("C"))); });
  ASSERT_TRUE(run(none, "sheet.hide", R"({"sheet": "B"})").ok());
  EXPECT_EQ(model_of(none).sheets[1]->visibility, model::SheetVisibility::Hidden);
}

TEST(SheetList, ActivateNextPrevious) {
  Engine engine = book_with_sheets({"A", "B", "C"});
  // The hidden B sits between the two visible sheets, so stepping has to pass over it in both
  // directions.
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 1)->visibility = model::SheetVisibility::Hidden; });
  // Makes the current model count as saved, so that `dirty()` at the end shows whether switching
  // sheets is taken for a change.
  engine.books[0].saved_model = engine.books[0].model;
  const std::size_t log = engine.action_log.size();
  ASSERT_TRUE(run(engine, "sheet.next").ok());
  EXPECT_EQ(model_of(engine).active_sheet, 2u);
  // There is no visible sheet after C: the command still succeeds and stays where it is, without
  // wrapping round to A.
  ASSERT_TRUE(run(engine, "sheet.next").ok());
  EXPECT_EQ(model_of(engine).active_sheet, 2u);
  ASSERT_TRUE(run(engine, "sheet.previous").ok());
  EXPECT_EQ(model_of(engine).active_sheet, 0u);
  ASSERT_TRUE(run(engine, "sheet.previous").ok());
  EXPECT_EQ(model_of(engine).active_sheet, 0u);
  // Unlike stepping, activating by name reaches a hidden sheet.
  EXPECT_EQ(outcome(run(engine, "sheet.activate", R"({"sheet": "b"})")), R"({"name":"B","sheet":1})");
  EXPECT_EQ(outcome(run(engine, "sheet.activate", R"({"sheet": 7})")), "invalid parameters for `sheet`: no such sheet");
  // The four steps and the one successful activation are logged, including the two steps that
  // moved nowhere. The activation with index 7 failed and is not.
  EXPECT_EQ(engine.action_log.size(), log + 5);
  EXPECT_TRUE(engine.books[0].undo.empty());
  EXPECT_FALSE(engine.books[0].dirty());

  Engine two = book_with_sheets({"A", "B"});
  prepare(two, [](model::Workbook& wb) { model::sheet_mut(wb, 1)->visibility = model::SheetVisibility::Hidden; });
  ASSERT_TRUE(run(two, "sheet.next").ok());
  EXPECT_EQ(model_of(two).active_sheet, 1u);
}

TEST(SheetList, Rename) {
  struct Case {
    const char* name;
    const char* outcome;
    const char* sheet;  // the first sheet's name afterwards
  };
  // Spaces at both ends are cut before the checks, so a name of spaces is blank. A sheet may
  // change the case of its own name, as sheet1 does, but not take another's. A number is reported
  // as a missing name. The row of é takes more than 31 bytes in UTF-8 and still passes, so the
  // limit counts characters.
  const std::vector<Case> cases = {
      {R"("  Plan ")", "null", "Plan"},
      {R"("   ")", "A sheet name can't be blank.", "Sheet1"},
      {R"("sheet1")", "null", "sheet1"},
      {R"("Sheet2")", "That name is already taken. Try a different one.", "Sheet1"},
      {R"("history")", "\"History\" is a reserved name.", "Sheet1"},
      {R"("a/b")", "A sheet name can't contain any of these characters: : \\ / ? * [ ]", "Sheet1"},
      {R"("'ab")", "A sheet name can't begin or end with an apostrophe.", "Sheet1"},
      {"5", "invalid parameters for `sheet.rename`: missing `name`", "Sheet1"},
      {R"("ééééééééééééééééééééééééééééééé")", "null", "ééééééééééééééééééééééééééééééé"},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_sheets({"Sheet1", "Sheet2"});
    EXPECT_EQ(outcome(run(engine, "sheet.rename", std::string(R"({"sheet": 0, "name": )") + c.name + "}")), c.outcome)
        << c.name;
    EXPECT_EQ(model_of(engine).sheets[0]->name, c.sheet) << c.name;
  }
}

// The references are spread over cells, a defined name, a chart and a link on different sheets,
// since a rename has to reach them all.
TEST(SheetList, RenameRewritesEveryReference) {
  Engine engine = book_with_sheets({"Sheet1", "Sheet2", "Sheet3"});
  // The capitals in SHEET2 check that references are matched without regard to case. The bare B1
  // names no sheet and must come out untouched.
  ASSERT_TRUE(type_cells(engine, {{"A1", "=SHEET2!B1+1"}, {"A2", "=SUM(Sheet1:Sheet2!B1)"}, {"A4", "=B1"}})
                  .ok());
  prepare(engine, [](model::Workbook& wb) {
    wb.names.push_back(model::DefinedName{"n", std::size_t{2}, "Sheet2!$A$1"});
    model::Chart chart;
    model::Series s;
    // Values and categories are plain references, the series name is a formula with an equals
    // sign, and the pivot is a sheet name followed by an object name. Each form must keep its
    // shape around the new sheet name.
    s.values = "Sheet2!$B$1:$B$4";
    s.categories = "Sheet2!$A$1:$A$4";
    s.name = "=Sheet2!$B$1";
    chart.series.push_back(s);
    chart.pivot = "Sheet2!Pivot1";
    model::sheet_mut(wb, 2)->charts.push_back(chart);
    model::sheet_mut(wb, 2)->hyperlinks.insert_or_assign(core::CellRef{0, 0}, model::Hyperlink{"#Sheet2!B1"});
  });
  ASSERT_TRUE(run(engine, "sheet.rename", R"({"sheet": "sheet2", "name": "My Plan"})").ok());
  // The space in My Plan forces quotes that Sheet2 did not need. In a span the quotes enclose both
  // sheet names together.
  EXPECT_EQ(formula_at(engine, "A1"), "='My Plan'!B1+1");
  EXPECT_EQ(formula_at(engine, "A2"), "=SUM('Sheet1:My Plan'!B1)");
  EXPECT_EQ(formula_at(engine, "A4"), "=B1");
  EXPECT_EQ((*model_of(engine).names)[0].formula, "'My Plan'!$A$1");
  const model::Chart& chart = model_of(engine).sheets[2]->charts[0];
  EXPECT_EQ(chart.series[0].values, "'My Plan'!$B$1:$B$4");
  EXPECT_EQ(chart.series[0].categories, "'My Plan'!$A$1:$A$4");
  EXPECT_EQ(chart.series[0].name, "='My Plan'!$B$1");
  EXPECT_EQ(chart.pivot, "'My Plan'!Pivot1");
  // The # that marks a place inside the workbook stays in front of the quoted name.
  EXPECT_EQ(model_of(engine).sheets[2]->hyperlinks.lookup(core::CellRef{0, 0})->target, "#'My Plan'!B1");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(model_of(engine).sheets[1]->name, "Sheet2");
  // Undo brings back the formula as it was typed, with SHEET2 in capitals, and not a version
  // rebuilt from the sheet's own spelling.
  EXPECT_EQ(formula_at(engine, "A1"), "=SHEET2!B1+1");
}

}  // namespace
}  // namespace quorvel::engine::testing
