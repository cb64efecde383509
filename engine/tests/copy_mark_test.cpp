// The marked copy or cut through the dispatcher: which commands end the mark, what a copy and a cut are
// after it ended, and the record finding its sheet wherever the sheet list has put it.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/copy_mark.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/tests/test_support.hpp"

namespace quorvel::engine {
namespace copy_mark_test {
namespace {

using testing::engine_with_blank_book;
using testing::value_of;

Json copy_mark_params(std::initializer_list<std::pair<const char*, Json>> members) {
  Json p = Json::object();
  for (const auto& [k, v] : members) p[k] = v;
  return p;
}

void copy_mark_run(Engine& engine, std::string_view id, Json params = Json::object()) {
  const CommandResult r = run_command(engine, id, std::move(params));
  ASSERT_TRUE(r.ok()) << id << ": " << r.error().text();
}

// A book of two sheets, Src (B1 = 7) and Aux (B1 = 70), Src active, and an earlier entry to undo.
Engine copy_mark_book() {
  Engine engine = engine_with_blank_book();
  copy_mark_run(engine, "sheet.rename", copy_mark_params({{"sheet", 0}, {"name", "Src"}}));
  copy_mark_run(engine, "home.insertSheet", copy_mark_params({{"name", "Aux"}}));
  copy_mark_run(engine, "cell.set", copy_mark_params({{"cell", "B1"}, {"value", "70"}}));
  copy_mark_run(engine, "sheet.activate", copy_mark_params({{"sheet", "Src"}}));
  copy_mark_run(engine, "cell.set", copy_mark_params({{"cell", "B1"}, {"value", "7"}}));
  copy_mark_run(engine, "cell.set", copy_mark_params({{"cell", "C9"}, {"value", "1"}}));
  return engine;
}

struct CopyMarkCase {
  const char* what;
  std::function<void(Engine&)> then;
  bool keeps;  // the mark stays
};

TEST(CopyMark, EditsEndTheMarkAndTheSheetListsOwnChangesKeepIt) {
  const auto run = [](const char* id, Json p = Json::object()) {
    return [id, p](Engine& e) { copy_mark_run(e, id, p); };
  };
  const std::vector<CopyMarkCase> cases = {
      {"a cell entry", run("cell.set", copy_mark_params({{"cell", "D5"}, {"value", "hello"}})), false},
      {"an entry in another sheet", run("cell.set", copy_mark_params({{"cell", "D5"}, {"value", "1"}, {"sheet", "Aux"}})), false},
      {"Delete", [](Engine& e) {
         copy_mark_run(e, "selection.set", copy_mark_params({{"cell", "C9"}}));
         copy_mark_run(e, "edit.clearContents");
       }, false},
      {"an undo", run("edit.undo"), false},
      {"a fill", run("range.fill", copy_mark_params({{"range", "E1:E3"}, {"input", "2"}})), false},
      {"a new sheet, then an entry there", [](Engine& e) {
         copy_mark_run(e, "file.new");
         copy_mark_run(e, "cell.set", copy_mark_params({{"cell", "A1"}, {"value", "1"}}));
       }, false},
      {"the source sheet deleted", run("home.deleteSheet", copy_mark_params({{"sheet", "Src"}})), false},
      {"the source workbook closed", [](Engine& e) {
         copy_mark_run(e, "file.new");
         copy_mark_run(e, "window.activate", copy_mark_params({{"index", 0}}));
         copy_mark_run(e, "file.close", copy_mark_params({{"force", true}}));
       }, false},
      {"another program's text pasted", run("edit.paste", copy_mark_params({{"text", "x"}, {"at", "F1"}})), false},
      {"a selection", run("selection.set", copy_mark_params({{"cell", "F4"}})), true},
      {"a zoom", run("view.zoom", copy_mark_params({{"percent", 150}})), true},
      {"another sheet shown", run("sheet.activate", copy_mark_params({{"sheet", "Aux"}})), true},
      {"a sheet inserted before", run("home.insertSheet", copy_mark_params({{"name", "New"}, {"before", 0}})), true},
      {"the tab dragged", run("sheet.move", copy_mark_params({{"sheet", "Src"}, {"to", 1}})), true},
      {"a copy of the sheet", run("sheet.move", copy_mark_params({{"sheet", "Src"}, {"to", 0}, {"copy", true}})), true},
      {"the tab dragged and the drag undone", [](Engine& e) {
         copy_mark_run(e, "sheet.move", copy_mark_params({{"sheet", "Src"}, {"to", 1}}));
         copy_mark_run(e, "edit.undo");
       }, true},
  };
  for (const bool cut : {false, true}) {
    for (const CopyMarkCase& c : cases) {
      SCOPED_TRACE(std::string(cut ? "cut, " : "copy, ") + c.what);
      Engine engine = copy_mark_book();
      copy_mark_run(engine, cut ? "edit.cut" : "edit.copy", copy_mark_params({{"range", "B1"}}));
      ASSERT_TRUE(copy_marked(engine));
      c.then(engine);
      EXPECT_EQ(copy_marked(engine), c.keeps);
      // A copy whose mark ended stays to be pasted; a cut whose mark ended is gone.
      EXPECT_EQ(engine.clipboard.has_value(), c.keeps || !cut);
      if (!c.keeps || !engine.has_workbook()) continue;
      // While marked, the record pastes the source sheet's own cells, wherever that sheet stands.
      const CommandResult pasted = run_command(engine, "edit.paste", copy_mark_params({{"at", "H1"}}));
      ASSERT_TRUE(pasted.ok()) << pasted.error().text();
      const model::Workbook& wb = *engine.active_book()->model;
      EXPECT_EQ(value_of(engine, "H1", wb.active_sheet), core::Value::number(7));
      const std::optional<std::size_t> src = model::sheet_index(wb.sheets, "Src");
      ASSERT_TRUE(src);
      EXPECT_EQ(value_of(engine, "B1", *src), cut ? core::Value::empty() : core::Value::number(7));
      const std::optional<std::size_t> aux = model::sheet_index(wb.sheets, "Aux");
      ASSERT_TRUE(aux);
      EXPECT_EQ(value_of(engine, "B1", *aux), core::Value::number(70));
    }
  }
}

TEST(CopyMark, APasteOfTheCopyKeepsItsMarkAndACutThatEndedMovesNothing) {
  Engine engine = copy_mark_book();
  copy_mark_run(engine, "edit.copy", copy_mark_params({{"range", "B1"}}));
  copy_mark_run(engine, "edit.paste", copy_mark_params({{"at", "H1"}}));
  copy_mark_run(engine, "edit.pasteSpecial", copy_mark_params({{"what", "values"}, {"at", "H2"}}));
  EXPECT_TRUE(copy_marked(engine));
  copy_mark_run(engine, "cell.set", copy_mark_params({{"cell", "D5"}, {"value", "hello"}}));
  EXPECT_FALSE(copy_marked(engine));
  copy_mark_run(engine, "edit.paste", copy_mark_params({{"at", "H3"}}));
  EXPECT_EQ(value_of(engine, "H3"), core::Value::number(7));

  copy_mark_run(engine, "edit.cut", copy_mark_params({{"range", "B1"}}));
  copy_mark_run(engine, "cell.set", copy_mark_params({{"cell", "D6"}, {"value", "x"}}));
  const CommandResult pasted = run_command(engine, "edit.paste", copy_mark_params({{"at", "H4"}}));
  ASSERT_FALSE(pasted.ok());
  EXPECT_EQ(pasted.error().text(), "Nothing to paste.");
  EXPECT_EQ(value_of(engine, "B1"), core::Value::number(7));
  EXPECT_EQ(value_of(engine, "H4"), core::Value::empty());
}

// Insert Cut Cells of whole rows after the tab was dragged: the rows taken are the source sheet's.
TEST(CopyMark, InsertCutCellsTakesTheRowsOfItsOwnSheet) {
  Engine engine = copy_mark_book();
  copy_mark_run(engine, "edit.cut", copy_mark_params({{"range", "1:1"}}));
  copy_mark_run(engine, "sheet.move", copy_mark_params({{"sheet", "Src"}, {"to", 1}}));
  copy_mark_run(engine, "sheet.activate", copy_mark_params({{"sheet", "Aux"}}));
  copy_mark_run(engine, "home.insertCopiedCells", copy_mark_params({{"at", "A3"}}));
  EXPECT_EQ(value_of(engine, "B1", 0), core::Value::number(70));
  EXPECT_EQ(value_of(engine, "B3", 0), core::Value::number(7));
  EXPECT_EQ(value_of(engine, "B1", 1), core::Value::empty());
  EXPECT_FALSE(engine.clipboard);
}

// The same formulas pasted into another workbook as one cell and as a block read the same: #REF!
// for what they name of their own book, whatever the target holds of those names.
TEST(CopyMark, AFormulaPastedAsOneCellOrInABlockReadsTheSame) {
  Engine engine = copy_mark_book();
  copy_mark_run(engine, "cell.set", copy_mark_params({{"cell", "A1"}, {"value", "=Aux!$B$1+1"}}));
  copy_mark_run(engine, "file.new");
  copy_mark_run(engine, "sheet.rename", copy_mark_params({{"sheet", 0}, {"name", "Aux"}}));
  copy_mark_run(engine, "cell.set", copy_mark_params({{"cell", "B1"}, {"value", "1000"}}));
  std::vector<core::Value> read;
  for (const char* copied : {"A1", "A1:B1"}) {
    copy_mark_run(engine, "window.activate", copy_mark_params({{"index", 0}}));
    copy_mark_run(engine, "edit.copy", copy_mark_params({{"range", copied}}));
    copy_mark_run(engine, "window.activate", copy_mark_params({{"index", 1}}));
    copy_mark_run(engine, "edit.paste", copy_mark_params({{"at", "D4"}}));
    read.push_back(value_of(engine, "D4"));
  }
  EXPECT_EQ(read[0], core::Value::error(core::ErrorKind::Ref));
  EXPECT_EQ(read[1], read[0]);
  // A second window of the first workbook (New Window) is that workbook: the formula keeps its sheet.
  copy_mark_run(engine, "window.activate", copy_mark_params({{"index", 0}}));
  copy_mark_run(engine, "view.newWindow");
  copy_mark_run(engine, "window.activate", copy_mark_params({{"index", 0}}));
  copy_mark_run(engine, "edit.copy", copy_mark_params({{"range", "A1"}}));
  copy_mark_run(engine, "window.activate", copy_mark_params({{"index", 2}}));
  copy_mark_run(engine, "edit.paste", copy_mark_params({{"at", "D4"}}));
  EXPECT_EQ(value_of(engine, "D4"), core::Value::number(71));
}

// A list rule carried by a pasted cell reads no sheet of the workbook it came from either; within the
// workbook it keeps its source.
TEST(CopyMark, ARulePastedIntoAnotherWorkbookNamesNoneOfItsSheets) {
  Engine engine = copy_mark_book();
  copy_mark_run(engine, "data.validation",
                copy_mark_params({{"range", "B1"}, {"type", "list"}, {"formula1", "=Aux!$B$1:$B$3"}}));
  copy_mark_run(engine, "edit.copy", copy_mark_params({{"range", "B1"}}));
  copy_mark_run(engine, "edit.paste", copy_mark_params({{"at", "B5"}}));
  copy_mark_run(engine, "file.new");
  copy_mark_run(engine, "sheet.rename", copy_mark_params({{"sheet", 0}, {"name", "Aux"}}));
  copy_mark_run(engine, "edit.paste", copy_mark_params({{"at", "B5"}}));
  const auto rule_at = [&](std::size_t book, std::string_view a1) -> std::string {
    const model::Sheet& sheet = *engine.books[book].model->sheets[0];
    const core::CellRef at = testing::cell(a1);
    for (const model::Validation& v : sheet.validations) {
      for (const core::RangeRef& r : v.ranges) {
        if (r.contains(at)) return v.f1;
      }
    }
    return "<none>";
  };
  EXPECT_EQ(rule_at(0, "B5"), "Aux!$B$1:$B$3");
  EXPECT_EQ(rule_at(1, "B5"), "#REF!");
}

}  // namespace
}  // namespace copy_mark_test
}  // namespace quorvel::engine
