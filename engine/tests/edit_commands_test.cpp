// The edit rows through the dispatcher: what the command scripts cannot set up (protected sheets,
// hidden formulas, merges, validations, other workbooks, the watch list) and the rows themselves.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/scrub.hpp"
#include "engine/tests/test_support.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {
namespace {

using testing::cell;
using testing::engine_with_blank_book;
using testing::model_of;

// A failed command is recorded as a non-fatal failure and the caller carries on with a null Json.
// The error text is read only when the result holds an error, and the value only when it holds a
// value.
Json run_ok(Engine& engine, std::string_view id, Json params) {
  CommandResult r = run_command(engine, id, std::move(params));
  EXPECT_TRUE(r.ok()) << id << ": " << (r.ok() ? "" : r.error().text());
  return r.ok() ? *r : Json();
}

// The mirror of run_ok: if the command unexpectedly succeeds, the empty string comes back.
// Comparing it with an expected message then fails as well, and a plain check for non-empty text
// is enough to show a refusal.
std::string run_error(Engine& engine, std::string_view id, Json params) {
  CommandResult r = run_command(engine, id, std::move(params));
  EXPECT_FALSE(r.ok()) << id;
  return r.ok() ? std::string() : r.error().text();
}

// Changes the active workbook's model directly, as a file read would have left it.
template <class F>
void edit_model(Engine& engine, F&& change) {
  // The current model is copied, changed and put back as a new shared version, so pointers taken
  // to the earlier version still see the old content. This bypasses the dispatcher: the helper
  // itself adds no undo step, and an edit.undo afterwards steps back past the last command, not
  // past this change.
  OpenWorkbook& book = engine.books[engine.active];
  model::Workbook wb = *book.model;
  change(wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  // Recalculation comes after the swap because it takes the new version and the book's own calc
  // state, which must match the changed cells before the next command runs.
  calc::recalculate_all(book.calc, *std::const_pointer_cast<model::Workbook>(book.model));
}

std::string formula_text(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  const model::Cell* c = model::get_cell(model_of(engine).sheets[sheet]->cells, at.row, at.col);
  return c != nullptr && c->formula ? c->formula->text : "<none>";
}

TEST(EditRows, TableOrderFlagsAndLeftOutRows) {
  const std::vector<CommandSpec> rows = edit_commands();
  std::vector<std::string> ids;
  for (const CommandSpec& r : rows) {
    ids.emplace_back(r.id);
    // Selection, copy and find rows carry this flag too, so it is wider than undoable, which is
    // worked out separately below.
    EXPECT_TRUE(r.changes_state) << r.id;
  }
  // Rows whose handlers are not built yet stay out; the rest keep the table's order.
  std::vector<std::string> expected{"cell.set",       "range.setValues", "range.fill",     "selection.set",
                                    "selection.move", "selection.next",  "edit.selectAll", "selection.currentRegion",
                                    "selection.row",  "selection.column"};
  for (const char* id : {"edit.goTo", "edit.goToSpecial"}) expected.emplace_back(id);
  for (const char* id :
       {"edit.undo", "edit.redo", "edit.copy", "edit.cut", "edit.paste", "edit.pasteSpecial", "edit.clearClipboard"}) {
    expected.emplace_back(id);
  }
  for (const char* id :
       {"edit.clearAll", "edit.clearFormats", "edit.clearContents", "edit.clearComments", "edit.clearHyperlinks",
        "edit.fillDown", "edit.fillRight", "edit.fillUp", "edit.fillLeft", "edit.autoFill", "edit.fillSeries",
        "edit.flashFill", "edit.find", "edit.replace", "edit.formatPainter"}) {
    expected.emplace_back(id);
  }
  expected.emplace_back("edit.beginEdit");
  // Comparing the whole lists catches a missing row, an extra row and a changed order at once. A
  // new row has to be added to the expected list at its place in the table.
  EXPECT_EQ(ids, expected);
  for (const CommandSpec& r : rows) {
    // The prefixes cover whole families: "edit.clear" takes in clearAll to clearHyperlinks, with
    // clearClipboard excepted, and "edit.fill" takes in the four directions and fillSeries.
    // autoFill and flashFill don't start with that prefix and are named on their own. edit.cut is
    // not undoable, since the cells stay where they are until the paste moves them.
    const bool undoable = r.id == "cell.set" || r.id == "range.setValues" || r.id == "range.fill" ||
                          r.id == "edit.paste" || r.id == "edit.pasteSpecial" ||
                          (r.id.starts_with("edit.clear") && r.id != "edit.clearClipboard") ||
                          r.id.starts_with("edit.fill") || r.id == "edit.autoFill" || r.id == "edit.flashFill" ||
                          r.id == "edit.replace" || r.id == "edit.formatPainter";
    // Checked in both directions, so a row that wrongly gains the flag fails just as one that
    // loses it.
    EXPECT_EQ(r.undoable, undoable) << r.id;
  }
}

// F2 only asks the user interface to open the editor with the cell's own input; no cell changes.
TEST(EditRows, BeginEditQueuesTheEditorWithoutText) {
  Engine engine = engine_with_blank_book();
  // Holding the pointer lets the later comparison test identity: even an equal copy of the
  // workbook would count as a change.
  const SharedWorkbook before = engine.books[0].model;
  EXPECT_EQ(run_ok(engine, "edit.beginEdit", Json::object()), Json(nullptr));
  // A fatal assertion, because the next lines index the first effect.
  ASSERT_EQ(engine.ui_effects.size(), 1u);
  EXPECT_EQ(engine.ui_effects[0].kind, UiEffect::Kind::BeginEdit);
  EXPECT_FALSE(engine.ui_effects[0].edit_text.has_value());
  EXPECT_EQ(engine.books[0].model, before);
  EXPECT_TRUE(engine.books[0].undo.empty());
}

TEST(EditRows, HiddenFormulasStayHiddenOnAProtectedSheet) {
  Engine engine = engine_with_blank_book();
  run_ok(engine, "cell.set", {{"cell", "A1"}, {"input", "=1+2"}});
  // Two things are needed to hide a formula: the hidden flag in the cell's style and protection on
  // the sheet. The test sets both, then takes away only the protection at the end.
  edit_model(engine, [](model::Workbook& wb) {
    model::Style hidden = model::style_by_id(wb.styles, 0);
    hidden.protection.hidden = true;
    // The changed copy of the default style is interned first, because the cell stores just the
    // id. Changing the default style itself would affect all the cells that use it.
    const std::uint32_t id = model::intern_style(wb.styles.mut(), hidden);
    model::Sheet& s = *model::sheet_mut(wb, 0);
    model::cell_mut(s.cells, 0, 0, [id](model::Cell& c) { c.style = id; });
    s.protection = model::SheetProtection{};
    // Showing formulas is switched on so that the formatted read below would return "=1+2" if
    // protection did not take precedence.
    s.show_formulas = true;
  });
  // Asking for formulas does not fail here. The stored value takes the formula's place, as the
  // number 3 and not as text.
  const Json read = run_ok(engine, "sheet.read", {{"range", "A1"}, {"formulas", true}});
  EXPECT_EQ(read["values"][0][0], 3.0);
  const Json shown = run_ok(engine, "sheet.read", {{"range", "A1"}, {"formatted", true}});
  EXPECT_EQ(shown["values"][0][0], "3");
  // formula is null and input is empty, while text still has the displayed result, so a reader of
  // this reply can show the cell without revealing what computes it.
  const Json got = run_ok(engine, "cell.get", {{"cell", "A1"}});
  EXPECT_TRUE(got["formula"].is_null());
  EXPECT_EQ(got["input"], "");
  EXPECT_EQ(got["text"], "3");
  // The copied text follows the same rule, otherwise the clipboard would give the formula away.
  // The line break ends the single copied row.
  EXPECT_EQ(run_ok(engine, "edit.copy", {{"range", "A1"}})["text"], "3\n");

  // Unprotected, the same cell shows its formula everywhere.
  edit_model(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->protection.reset(); });
  EXPECT_EQ(run_ok(engine, "sheet.read", {{"range", "A1"}, {"formulas", true}})["values"][0][0], "=1+2");
  EXPECT_EQ(run_ok(engine, "cell.get", {{"cell", "A1"}})["input"], "=1+2");
}

TEST(EditRows, EntryRefusalsOnProtectedSheetsAndTables) {
  Engine engine = engine_with_blank_book();
  edit_model(engine, [](model::Workbook& wb) {
    model::Table t;
    t.name = "T";
    // Rows and columns count from 0, so {4, 4} to {6, 5} is E5:F7.
    t.range = core::RangeRef{{4, 4}, {6, 5}};
    model::sheet_mut(wb, 0)->tables.push_back(t);
  });
  // D4:E5 shares just the cell E5 with the table, so a partial overlap is enough for the refusal.
  // No cell is given, so the entry goes to the selection.
  run_ok(engine, "selection.set", {{"range", "D4:E5"}, {"active", "D4"}});
  EXPECT_EQ(run_error(engine, "cell.set", {{"input", "=1"}, {"array", true}}),
            "Multi-cell array formulas aren't allowed in tables.");
  // D4 by itself lies outside E5:F7, and the same array entry is accepted.
  run_ok(engine, "selection.set", {{"range", "D4"}});
  run_ok(engine, "cell.set", {{"input", "=1"}, {"array", true}});

  // Default protection with no style set on B1: cells are locked unless their style says
  // otherwise, so both entry commands must refuse.
  edit_model(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->protection = model::SheetProtection{}; });
  EXPECT_EQ(run_error(engine, "cell.set", {{"cell", "B1"}, {"input", "x"}}),
            "The cell or chart you're trying to change is on a protected sheet.");
  EXPECT_EQ(run_error(engine, "range.setValues", {{"range", "B1"}, {"values", Json::array({1})}}),
            "The cell or chart you're trying to change is on a protected sheet.");
}

TEST(EditRows, PasteModesOnStylesMergesAndValidations) {
  Engine engine = engine_with_blank_book();
  // A1 is 5, B1 is text, A2 is blank and B2 is a date. Each cell is a different kind of content
  // for the paste modes to keep or drop.
  run_ok(engine, "range.setValues", {{"range", "A1"}, {"values", Json::parse(R"([[5, "t"], [null, "2020-01-31"]])")}});
  // Written straight into the model, the merge A1:B1 leaves the text in B1, and the rule over
  // A1:B2 keeps its formula relative to A1.
  edit_model(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    s.merges.push_back(core::RangeRef{{0, 0}, {0, 1}});
    model::Validation v;
    v.ranges = {core::RangeRef{{0, 0}, {1, 1}}};
    v.kind = model::ValidationKind::Custom;
    v.f1 = "A1>0";
    s.validations.push_back(v);
    model::Comment note;
    note.text = "hi";
    s.comments.insert_or_assign(core::CellRef{0, 0}, note);
  });
  run_ok(engine, "cell.set", {{"cell", "E2"}, {"input", "keep"}});
  run_ok(engine, "edit.copy", {{"range", "A1:B2"}});
  // From A1 to D1 is three columns right, so B1 lands on E1, A2 on D2 and B2 on E2. The blank A2
  // is skipped. E2 is overwritten although it holds "keep", because skipBlanks looks at the source
  // cell and not at the target.
  run_ok(engine, "edit.pasteSpecial", {{"at", "D1"}, {"skipBlanks", true}});
  const model::Sheet& s = *model_of(engine).sheets[0];
  EXPECT_EQ(model::value_at(s, 1, 3).is_empty(), true);
  EXPECT_EQ(model::value_at(s, 1, 4).is_number(), true);  // the date under E2
  EXPECT_NE(std::find(s.merges.begin(), s.merges.end(), core::RangeRef{{0, 3}, {0, 4}}), s.merges.end());
  EXPECT_TRUE(s.comments.contains(core::CellRef{0, 3}));
  // Counts the rules whose range is exactly E2. The formula is written for A1, and E2 is one row
  // down and four columns right of it, so A1>0 has to become E2>0. Adding just the paste offset of
  // three columns to the stored text would give D1>0, which would test the wrong cell.
  std::size_t own = 0;
  for (const model::Validation& v : s.validations) {
    if (v.ranges.size() == 1 && v.ranges[0] == core::RangeRef::single(core::CellRef{1, 4})) {
      ++own;
      EXPECT_EQ(v.f1, "E2>0");  // moved from the rule's own top-left, A1
    }
  }
  EXPECT_EQ(own, 1u);

  // Numbers and dates apart; text empties the target; transposed pastes carry no merges.
  run_ok(engine, "edit.pasteSpecial", {{"at", "H1"}, {"what", "numbersOnly"}});
  // Transposing swaps the offsets inside the block: B1 goes to K2, A2 to L1 and B2 to L2. K1 stays
  // empty because 5 is not a date, and L1 because A2 is blank.
  run_ok(engine, "edit.pasteSpecial", {{"at", "K1"}, {"what", "datesOnly"}, {"transpose", true}});
  // Fetched again because every paste puts a new model version in place; the earlier reference
  // belongs to the version before these two pastes.
  const model::Sheet& t = *model_of(engine).sheets[0];
  EXPECT_EQ(model::value_at(t, 0, 7).as_number(), 5);
  EXPECT_TRUE(model::value_at(t, 1, 8).is_empty());
  EXPECT_TRUE(model::value_at(t, 0, 10).is_empty());
  EXPECT_TRUE(model::value_at(t, 0, 11).is_empty());
  EXPECT_TRUE(model::value_at(t, 1, 11).is_number());  // B2 transposed to L2
  // A merge in the transposed block would start in K, column index 10.
  for (const core::RangeRef& m : t.merges) EXPECT_NE(m.start.col, 10u);
}

TEST(EditRows, EachPasteModeTakesItsParts) {
  // Source A1: =B1*2 in bold with the format "0.00"; target D1: 7 with a thin top border and a note-free
  // cell. Column A is 80 pixels wide.
  struct Expect {
    const char* what;
    const char* formula;  // "<none>" for a plain value
    double value;         // when there is no formula
    bool bold;
    bool top_border;
    const char* format;
    bool width;
  };
  // A1 to D1 is three columns right, so B1*2 becomes E1*2. With B1 at 3, the value modes give 6,
  // and modes that leave the content alone keep the target's 7. "all" replaces the whole style, so
  // the target's top border goes; "allExceptBorders" takes the bold and the format but leaves that
  // border. The width of column A travels with "columnWidths" alone.
  const std::vector<Expect> cases = {
      {"all", "E1*2", 0, true, false, "0.00", false},
      {"formulas", "E1*2", 0, false, true, "General", false},
      {"values", "<none>", 6, false, true, "General", false},
      {"formats", "<none>", 7, true, false, "0.00", false},
      {"allExceptBorders", "E1*2", 0, true, true, "0.00", false},
      {"columnWidths", "<none>", 7, false, true, "General", true},
      {"formulasAndNumberFormats", "E1*2", 0, false, true, "0.00", false},
      {"valuesAndNumberFormats", "<none>", 6, false, true, "0.00", false},
      {"formulasOnly", "E1*2", 0, false, true, "General", false},
  };
  for (const Expect& e : cases) {
    // A fresh engine for each mode, so D1 starts again with 7, its border and no width of its own,
    // and no mode sees what an earlier one pasted.
    Engine engine = engine_with_blank_book();
    run_ok(engine, "cell.set", {{"cell", "B1"}, {"input", "3"}});
    run_ok(engine, "cell.set", {{"cell", "A1"}, {"input", "=B1*2"}});
    run_ok(engine, "cell.set", {{"cell", "D1"}, {"input", "7"}});
    // Runs after the entries, so the cells already exist, and cell_mut changes their style id
    // while the formula and values stay. Bold and border go to different cells, which shows from
    // which side each part of the pasted style came.
    edit_model(engine, [](model::Workbook& wb) {
      model::Sheet& s = *model::sheet_mut(wb, 0);
      model::Style bold = model::style_by_id(wb.styles, 0);
      bold.font.bold = true;
      bold.set_num_fmt("0.00");
      const std::uint32_t b = model::intern_style(wb.styles.mut(), bold);
      model::Style boxed = model::style_by_id(wb.styles, 0);
      boxed.borders.top.style = model::BorderStyle::Thin;
      const std::uint32_t t = model::intern_style(wb.styles.mut(), boxed);
      model::cell_mut(s.cells, 0, 0, [b](model::Cell& c) { c.style = b; });
      model::cell_mut(s.cells, 0, 3, [t](model::Cell& c) { c.style = t; });
      s.cols.insert_or_assign(0, model::LineInfo{80.0f});
    });
    run_ok(engine, "edit.copy", {{"range", "A1"}});
    run_ok(engine, "edit.pasteSpecial", {{"what", e.what}, {"at", "D1"}});
    const model::Workbook& wb = model_of(engine);
    const model::Sheet& s = *wb.sheets[0];
    const model::Cell* c = model::get_cell(s.cells, 0, 3);
    ASSERT_NE(c, nullptr) << e.what;
    EXPECT_EQ(c->formula ? c->formula->text : "<none>", e.formula) << e.what;
    // Skipped when a formula is expected; the 0 in those rows of the table is a filler and not a
    // result to check.
    if (!c->formula) EXPECT_EQ(c->value.as_number(), e.value) << e.what;
    const model::Style& st = model::style_by_id(wb.styles, c->style);
    EXPECT_EQ(st.font.bold, e.bold) << e.what;
    EXPECT_EQ(st.borders.top.style == model::BorderStyle::Thin, e.top_border) << e.what;
    EXPECT_EQ(st.num_fmt_code(), e.format) << e.what;
    // Column index 3 is D. An entry exists there only after a width was pasted, so its presence is
    // what counts, not its size.
    EXPECT_EQ(s.cols.lookup(3) != nullptr, e.width) << e.what;
  }
}

TEST(EditRows, CutAndPasteMovesCellsAndReferences) {
  Engine engine = engine_with_blank_book();
  edit_model(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Other"))); });
  // A1 is 1, B1 is =A1*2 and A2 is 2; B2 stays empty but belongs to the cut block.
  run_ok(engine, "range.setValues", {{"range", "A1"}, {"values", Json::parse(R"([[1, "=A1*2"], [2, null]])")}});
  run_ok(engine, "cell.set", {{"cell", "D1"}, {"input", "=SUM(A1:B2)"}});
  run_ok(engine, "edit.cut", {{"range", "A1:B2"}});
  // The block moves four rows down and one column right: A1 to B5 and B1 to C5. C5 therefore reads
  // B5*2, and the SUM in D1, which was not cut, follows the cells to B5:C6.
  run_ok(engine, "edit.paste", {{"at", "B5"}});
  EXPECT_EQ(formula_text(engine, "C5"), "B5*2");
  EXPECT_EQ(formula_text(engine, "D1"), "SUM(B5:C6)");
  EXPECT_TRUE(testing::value_of(engine, "A1").is_empty());
  // A cut can be pasted once. The paste uses up the clipboard record, so a second paste has
  // nothing to work with.
  EXPECT_FALSE(engine.clipboard.has_value());
  EXPECT_EQ(run_error(engine, "edit.paste", Json::object()), "Nothing to paste.");

  // To another sheet: references without a sheet keep pointing at the source sheet, and follow the
  // cells that moved with them.
  run_ok(engine, "cell.set", {{"cell", "C6"}, {"input", "=F9+B5"}});
  run_ok(engine, "edit.cut", {{"range", "B5:C6"}});
  // B5 goes to A1, C5 to B1 and C6 to B2 on the other sheet. The moved references carry the sheet
  // name even inside Other, and D1 on the first sheet now sums a range over there.
  run_ok(engine, "edit.pasteSpecial", {{"sheet", "Other"}, {"at", "A1"}});
  EXPECT_EQ(formula_text(engine, "B1", 1), "Other!A1*2");
  EXPECT_EQ(formula_text(engine, "B2", 1), "Sheet1!F9+Other!A1");
  EXPECT_EQ(formula_text(engine, "D1"), "SUM(Other!A1:B2)");
}

// A paste, a move or a format paint whose area would run past the last row or column is refused whole:
// nothing lands, the selection stays, and no undo step is recorded. Areas that end on the edge fit.
TEST(EditRows, PastesPastTheGridEdgeAreRefusedWhole) {
  const std::string refusal =
      "The paste area doesn't fit on the sheet: it would run past the last row (1048576) or the last column "
      "(XFD). Nothing was pasted; choose a cell further up or to the left.";
  Engine engine = engine_with_blank_book();
  run_ok(engine, "range.setValues", {{"range", "A1"}, {"values", Json::parse(R"([[1, 2, 3, 4]])")}});
  struct Case {
    const char* what;
    const char* id;
    Json params;
    const char* copy;  // copied first (none: the text is foreign)
    bool cut;
  };
  // Each paste overshoots by a little: four rows from 1048575 would end at 1048578, four columns
  // from XFB would need one past XFD, and A1:D1 transposed at row 1048574 would end at 1048577.
  // The move has to stay last, because the paste at XFA5 after the loop uses the cut it leaves on
  // the clipboard.
  const Case refused[] = {
      {"four text rows at A1048575", "edit.paste", {{"text", "1\n2\n3\n4"}, {"at", "A1048575"}}, nullptr, false},
      {"four text columns at XFC1", "edit.paste", {{"text", "1\t2\t3\t4"}, {"at", "XFC1"}}, nullptr, false},
      {"A1:D1 pasted at XFB5", "edit.paste", {{"at", "XFB5"}}, "A1:D1", false},
      {"A1:D1 pasted as values at XFB5", "edit.pasteSpecial", {{"at", "XFB5"}, {"what", "values"}}, "A1:D1", false},
      {"A1:D1 transposed at A1048574", "edit.pasteSpecial", {{"at", "A1048574"}, {"transpose", true}}, "A1:D1",
       false},
      {"A1:D1 moved to XFB5", "edit.paste", {{"at", "XFB5"}}, "A1:D1", true},
  };
  for (const Case& c : refused) {
    if (c.copy != nullptr) run_ok(engine, c.cut ? "edit.cut" : "edit.copy", {{"range", c.copy}});
    // The state is recorded after the copy or cut, so the comparisons measure the refused paste
    // alone.
    const SharedWorkbook before = engine.books[0].model;
    const std::vector<core::RangeRef> selection = engine.books[0].selection;
    const std::size_t undo = engine.books[0].undo.size();
    EXPECT_EQ(run_error(engine, c.id, c.params), refusal) << c.what;
    EXPECT_EQ(engine.books[0].model, before) << c.what;
    EXPECT_EQ(engine.books[0].selection, selection) << c.what;
    EXPECT_EQ(engine.books[0].undo.size(), undo) << c.what;
  }
  // The refused move left the cut block where it was, still on the clipboard.
  EXPECT_EQ(testing::number_of(engine, "D1"), 4);
  ASSERT_TRUE(engine.clipboard.has_value());

  // Up to the edge is fine: A1:D1 at XFA5 ends in XFD5, three rows at A1048574 end in the last row.
  run_ok(engine, "edit.paste", {{"at", "XFA5"}});
  EXPECT_EQ(testing::number_of(engine, "XFD5"), 4);
  EXPECT_TRUE(testing::value_of(engine, "D1").is_empty());  // the move went through
  run_ok(engine, "edit.paste", {{"text", "7\n8\n9"}, {"at", "B1048574"}});
  EXPECT_EQ(testing::number_of(engine, "B1048576"), 9);

  // The format painter takes its picked-up block to a single target cell only when it fits.
  run_ok(engine, "selection.set", {{"range", "XFA5:XFD5"}});
  // Without apply, the command picks up the format of the selection, here a block one row high and
  // four columns wide.
  run_ok(engine, "edit.formatPainter", Json::object());
  const SharedWorkbook before = engine.books[0].model;
  // One target cell stands for the top left of the whole block, so XFB9 would reach one column
  // past XFD. The picked-up format survives the refusal, and the same block then fits at XFA9.
  EXPECT_EQ(run_error(engine, "edit.formatPainter", {{"apply", "XFB9"}}), refusal);
  EXPECT_EQ(engine.books[0].model, before);
  EXPECT_TRUE(engine.picked_format.has_value());
  run_ok(engine, "edit.formatPainter", {{"apply", "XFA9"}});

  // Fills work inside the ranges they are given and reach the edge whole.
  run_ok(engine, "cell.set", {{"cell", "C1048570"}, {"input", "5"}});
  run_ok(engine, "edit.fillDown", {{"range", "C1048570:C1048576"}});
  EXPECT_EQ(testing::number_of(engine, "C1048576"), 5);
  run_ok(engine, "cell.set", {{"cell", "XFD1048570"}, {"input", "4"}});
  // The copy mode repeats the 4 down to the last row instead of counting on from it.
  run_ok(engine, "edit.autoFill", {{"source", "XFD1048570"}, {"target", "XFD1048570:XFD1048576"}, {"mode", "copy"}});
  EXPECT_EQ(testing::number_of(engine, "XFD1048576"), 4);
  // XFE is no column of the grid, so the range already fails to parse, and the message is about
  // the parameter instead of the paste area.
  EXPECT_EQ(run_error(engine, "edit.autoFill", {{"source", "XFD5"}, {"target", "XFD5:XFE9"}}),
            "invalid parameters for `target`: not a range: `XFD5:XFE9`");
}

TEST(EditRows, PasteFromAnotherWorkbookMapsStyles) {
  Engine engine = engine_with_blank_book();
  edit_model(engine, [](model::Workbook& wb) {
    model::Style bold = model::style_by_id(wb.styles, 0);
    bold.font.bold = true;
    // The id has a meaning only in this workbook's style table.
    const std::uint32_t id = model::intern_style(wb.styles.mut(), bold);
    model::set_cell(*model::sheet_mut(wb, 0), 0, 0, model::Cell{core::Value::number(1), nullptr, id});
  });
  run_ok(engine, "edit.copy", {{"range", "A1"}});
  open_blank_book(engine);
  // The paste has to carry the style itself over and intern it in the target. The bare id could
  // name a different style there, or none, which is why the check below looks it up in the active
  // workbook's table.
  run_ok(engine, "edit.paste", {{"at", "C3"}});
  const model::Workbook& wb = model_of(engine);
  const model::Cell* pasted = model::get_cell(wb.sheets[0]->cells, 2, 2);
  ASSERT_NE(pasted, nullptr);
  EXPECT_TRUE(model::style_by_id(wb.styles, pasted->style).font.bold);
}

TEST(EditRows, UndoAndRedoReinstateStoredValuesWithoutRecalculating) {
  Engine engine = engine_with_blank_book();
  run_ok(engine, "cell.set", {{"cell", "A1"}, {"input", "=RAND()"}});
  const double first = testing::number_of(engine, "A1");
  // RAND is volatile, so an entry in B1, which A1 doesn't refer to, still gives A1 a new number.
  run_ok(engine, "cell.set", {{"cell", "B1"}, {"input", "1"}});
  const double second = testing::number_of(engine, "A1");
  // The first number can only come back from the stored version; recalculating on undo would draw
  // another one. The redo below makes the same check for the second number.
  run_ok(engine, "edit.undo", Json::object());
  EXPECT_EQ(testing::number_of(engine, "A1"), first);
  run_ok(engine, "edit.redo", Json::object());
  EXPECT_EQ(testing::number_of(engine, "A1"), second);
  // The graph follows the reinstated version: an edit after undo recalculates as usual.
  run_ok(engine, "edit.undo", {{"steps", 2}});
  EXPECT_TRUE(testing::value_of(engine, "A1").is_empty());
  // D1 is still empty, so C1 starts as 1. It reaches 5 only if the new formula was registered as
  // depending on D1 after the undo.
  run_ok(engine, "cell.set", {{"cell", "C1"}, {"input", "=D1+1"}});
  run_ok(engine, "cell.set", {{"cell", "D1"}, {"input", "4"}});
  EXPECT_EQ(testing::number_of(engine, "C1"), 5);
}

// A parameter of the wrong type, or out of its range, is refused naming it, and nothing runs: the
// model, the selection, the history and the action log stay as they were.
TEST(EditRows, ParametersOfTheWrongTypeAreRefusedAndNothingRuns) {
  Engine engine = engine_with_blank_book();
  run_ok(engine, "cell.set", {{"cell", "A1"}, {"input", "1"}});
  run_ok(engine, "cell.set", {{"cell", "A2"}, {"input", "2"}});
  run_ok(engine, "cell.set", {{"cell", "A3"}, {"input", "3"}});
  // The clipboard is filled so that the paste cases are refused for their parameter and not
  // because there is nothing to paste.
  run_ok(engine, "edit.copy", {{"range", "A1:A2"}});
  run_ok(engine, "selection.set", {{"range", "B2"}});
  struct Case {
    const char* id;
    const char* params;
    const char* error;
  };
  // The params are JSON text, so that 1.5, true and "2" reach the command with exactly the type
  // written. The message repeats the refused value as JSON, which is why texts appear in quotes.
  // Names such as "Growth" must match in case as well.
  const Case cases[] = {
      {"edit.undo", R"({"steps": "many"})",
       "invalid parameters for `steps`: `steps` must be a whole number of at least 0, not `\"many\"`"},
      {"edit.undo", R"({"steps": -1})",
       "invalid parameters for `steps`: `steps` must be a whole number of at least 0, not `-1`"},
      {"edit.undo", R"({"steps": 1.5})",
       "invalid parameters for `steps`: `steps` must be a whole number of at least 0, not `1.5`"},
      {"selection.move", R"({"dr": "x"})", "invalid parameters for `dr`: `dr` must be a whole number, not `\"x\"`"},
      {"selection.move", R"({"dr": 1, "dc": 0.5})",
       "invalid parameters for `dc`: `dc` must be a whole number, not `0.5`"},
      {"selection.move", R"({"dr": 1, "extend": 1})",
       "invalid parameters for `extend`: `extend` must be true or false, not `1`"},
      {"selection.next", R"({"forward": "no"})",
       "invalid parameters for `forward`: `forward` must be true or false, not `\"no\"`"},
      {"selection.set", R"({"range": 5})", "invalid parameters for `range`: `range` must be a text, not `5`"},
      {"cell.set", R"({"cell": "C1", "input": "=1", "array": "yes"})",
       "invalid parameters for `array`: `array` must be true or false, not `\"yes\"`"},
      {"range.fill", R"({"range": "A1:A3", "input": 7})",
       "invalid parameters for `input`: `input` must be a text, not `7`"},
      {"edit.clearContents", R"({"range": ["A1"]})",
       "invalid parameters for `range`: `range` must be A1 text, not `[\"A1\"]`"},
      {"edit.fillDown", R"({"range": "A1:A3", "sheet": -1})",
       "invalid parameters for `sheet`: `sheet` must be a sheet name or index, not `-1`"},
      {"edit.autoFill", R"({"source": "A1:A2", "target": "A1:A9", "mode": "serie"})",
       "invalid parameters for `mode`: `mode` must be one of series, alternate, copy, formats, values; not "
       "`\"serie\"`"},
      {"edit.autoFill", R"({"source": "A1:", "target": "A1:A9"})",
       "invalid parameters for `source`: not a range: `A1:`"},
      {"edit.fillSeries", R"({"range": "A1:A5", "step": "2"})",
       "invalid parameters for `step`: `step` must be a number, not `\"2\"`"},
      {"edit.fillSeries", R"({"range": "A1:A5", "type": "Growth"})",
       "invalid parameters for `type`: `type` must be one of linear, growth, date, autofill; not `\"Growth\"`"},
      {"edit.pasteSpecial", R"({"at": "C1", "transpose": "yes"})",
       "invalid parameters for `transpose`: `transpose` must be true or false, not `\"yes\"`"},
      {"edit.pasteSpecial", R"({"at": "C1", "operation": "plus"})",
       "invalid parameters for `operation`: `operation` must be one of none, add, subtract, multiply, divide; not "
       "`\"plus\"`"},
      {"edit.paste", R"({"text": 12, "at": "C1"})", "invalid parameters for `text`: `text` must be a text, not `12`"},
      {"edit.goTo", R"({"reference": 5})", "invalid parameters for `reference`: `reference` must be a text, not `5`"},
      {"edit.goToSpecial", R"({"kind": true})", "invalid parameters for `kind`: `kind` must be a text, not `true`"},
      {"sheet.read", R"({"range": "A1:A3", "formulas": "yes"})",
       "invalid parameters for `formulas`: `formulas` must be true or false, not `\"yes\"`"},
  };
  for (const Case& c : cases) {
    const OpenWorkbook& book = engine.books[0];
    // Taken again for every case, so a case that does change something is reported under its own
    // name.
    const SharedWorkbook model = book.model;
    const std::vector<core::RangeRef> selection = book.selection;
    const core::CellRef active = book.active_cell;
    const std::size_t undo = book.undo.size(), redo = book.redo.size(), logged = engine.action_log.size();
    EXPECT_EQ(run_error(engine, c.id, Json::parse(c.params)), c.error) << c.id << " " << c.params;
    EXPECT_EQ(book.model, model) << c.id << " " << c.params;
    EXPECT_EQ(book.selection, selection) << c.id << " " << c.params;
    EXPECT_EQ(book.active_cell, active) << c.id << " " << c.params;
    EXPECT_EQ(book.undo.size(), undo) << c.id << " " << c.params;
    EXPECT_EQ(book.redo.size(), redo) << c.id << " " << c.params;
    EXPECT_EQ(engine.action_log.size(), logged) << c.id << " " << c.params;
  }
  // What the undo rules count as one step still is one: 0, and 2.0 as the whole number it is.
  run_ok(engine, "edit.undo", {{"steps", 0}});
  EXPECT_TRUE(testing::value_of(engine, "A3").is_empty());
  run_ok(engine, "edit.undo", {{"steps", 2.0}});
  EXPECT_TRUE(testing::value_of(engine, "A1").is_empty());
  run_ok(engine, "edit.redo", {{"steps", nullptr}});
  EXPECT_EQ(testing::number_of(engine, "A1"), 1);
  EXPECT_TRUE(testing::value_of(engine, "A2").is_empty());
}

TEST(EditRows, UndoKeepsTheWatchListAndRebuildsNothingElse) {
  Engine engine = engine_with_blank_book();
  run_ok(engine, "cell.set", {{"cell", "A1"}, {"input", "1"}});
  // Added after the entry in A1, so the version that undo goes back to doesn't have this name. It
  // survives only if undo carries it over from the current version, while the cells still go back.
  edit_model(engine, [](model::Workbook& wb) {
    wb.names.push_back(model::DefinedName{"_sc_watch", std::nullopt, "Sheet1!$A$1", "", true});
  });
  run_ok(engine, "edit.undo", Json::object());
  const model::Workbook& wb = model_of(engine);
  ASSERT_EQ(wb.names->size(), 1u);
  EXPECT_EQ((*wb.names)[0].formula, "Sheet1!$A$1");
  EXPECT_TRUE(testing::value_of(engine, "A1").is_empty());
}

TEST(EditRows, CopyOffersHtmlOnlyWhenAskedAndSmallEnough) {
  Engine engine = engine_with_blank_book();
  run_ok(engine, "range.setValues", {{"range", "A1"}, {"values", Json::parse(R"([[1.5, "a&b"]])")}});
  const Json small = run_ok(engine, "edit.copy", {{"range", "A1:B1"}, {"html", true}});
  ASSERT_TRUE(small.contains("html"));
  // The ampersand has to be escaped, or the cell's text would be read as markup.
  EXPECT_NE(small["html"].get<std::string>().find("a&amp;b"), std::string::npos);
  // False and null both mean no HTML, whereas 1 and "true" in the next loop are refused and not
  // converted.
  for (const Json& flag : {Json(false), Json(nullptr)}) {
    EXPECT_FALSE(run_ok(engine, "edit.copy", {{"range", "A1:B1"}, {"html", flag}}).contains("html")) << flag;
  }
  for (const Json& flag : {Json(1), Json("true")}) {
    EXPECT_EQ(run_error(engine, "edit.copy", {{"range", "A1:B1"}, {"html", flag}}),
              "invalid parameters for `html`: `html` must be true or false, not `" + flag.dump() + "`");
  }
  // 20 columns by 1000 rows are 20,000 cells. The copy still succeeds, just without the html key,
  // so a caller must check that the key is there.
  const Json large = run_ok(engine, "edit.copy", {{"range", "A1:T1000"}, {"html", true}});
  EXPECT_FALSE(large.contains("html"));
  EXPECT_EQ(large["range"], "A1:T1000");
  // A failing copy keeps the record it would have replaced.
  EXPECT_EQ(run_error(engine, "edit.cut", {{"range", "A1,C1"}}), "This action won't work on multiple selections.");
  EXPECT_EQ(engine.clipboard->range, (core::RangeRef{{0, 0}, {999, 19}}));
}

TEST(EditRows, MovesSkipHiddenRowsAndSelectWholeMerges) {
  Engine engine = engine_with_blank_book();
  edit_model(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // Indexes from 0, so these are rows 7 to 9: no size of their own, but hidden.
    for (std::uint32_t r : {6u, 7u, 8u}) s.rows.insert_or_assign(r, model::LineInfo{std::nullopt, true});
    s.merges.push_back(core::RangeRef{{1, 4}, {3, 5}});  // E2:F4
  });
  struct Step {
    const char* from;
    Json move;
    const char* selection;
    const char* active;
  };
  // From D3 one column right is E3, inside the merge, so the whole area is selected and its top
  // left E2 becomes active. Leaving the merge counts from its edge: down goes from row 4 to E5,
  // right from column F to G2. Extending from D2 touches the merge and grows to D2:F4, with D2
  // still active.
  const std::vector<Step> steps = {
      {"A6", {{"dr", 1}}, "A10", "A10"},                                      // over three hidden rows
      {"A10", {{"dr", -1}}, "A6", "A6"}, {"D3", {{"dc", 1}}, "E2:F4", "E2"},  // onto a merged area
      {"E2", {{"dr", 1}}, "E5", "E5"},                                        // out of it from its far edge
      {"E2", {{"dc", 1}}, "G2", "G2"},   {"D2", {{"dc", 1}, {"extend", true}}, "D2:F4", "D2"},
  };
  for (const Step& step : steps) {
    run_ok(engine, "selection.set", {{"range", step.from}});
    const Json moved = run_ok(engine, "selection.move", step.move);
    EXPECT_EQ(moved["selection"], step.selection) << step.from << " " << step.move;
    EXPECT_EQ(moved["active"], step.active) << step.from << " " << step.move;
  }
  // Setting a range grows it in the same way: E3 lies in the merge, which stretches D3:E3 to rows
  // 2 to 4 and columns D to F.
  EXPECT_EQ(run_ok(engine, "selection.set", {{"range", "D3:E3"}})["selection"], "D2:F4");
}

TEST(EditRows, SelectingOnAnotherSheetSwitchesWithoutChangingTheBook) {
  Engine engine = engine_with_blank_book();
  edit_model(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  OpenWorkbook& book = engine.books[engine.active];
  // Marks the present version as saved, so that a dirty book further down could only come from the
  // selection commands.
  book.saved_model = book.model;
  run_ok(engine, "selection.set", {{"range", "B2"}});
  const Json moved = run_ok(engine, "selection.set", {{"range", "Sheet2!C3"}});
  EXPECT_EQ(moved["selection"], "C3");
  // The active sheet is part of the model, so this is a change to it, yet it must count neither as
  // an unsaved edit nor as an undo step.
  EXPECT_EQ(model_of(engine).active_sheet, 1u);
  EXPECT_FALSE(engine.books[engine.active].dirty());
  EXPECT_TRUE(engine.books[engine.active].undo.empty());
  // Back on the first sheet, its selection is the one it had.
  EXPECT_EQ(run_ok(engine, "selection.set", {{"sheet", 0}, {"active", "B2"}})["selection"], "B2");
  // The range means the sheet now active, the first one, while the active cell is on another, so
  // the two can't go together. Any error text will do here.
  EXPECT_NE(run_error(engine, "selection.set", {{"range", "B2"}, {"active", "Sheet2!A1"}}), "");
}

TEST(EditRows, SeveralRangesCopyAsOneBlockOfValues) {
  Engine engine = engine_with_blank_book();
  run_ok(engine, "range.setValues",
         {{"range", "A1"}, {"values", Json::parse(R"([[1, null, 10], [2, null, "=A2*100"], [3, null, 30]])")}});
  // Column C is named first, but the block follows the order on the sheet: A, then C, closed up to
  // two columns. The formula in C2 is copied as its result, 200.
  const Json side = run_ok(engine, "edit.copy", {{"range", "C1:C3,A1:A3"}});
  EXPECT_EQ(side["range"], "A1:B3");
  EXPECT_EQ(side["text"], "1\t10\n2\t200\n3\t30\n");
  run_ok(engine, "edit.paste", {{"at", "E1"}});
  EXPECT_EQ(testing::number_of(engine, "F2"), 200);
  EXPECT_EQ(formula_text(engine, "F2"), "<none>");
  // Ranges with the same columns are stacked: two and two rows make A1:A4. The bad pairs below
  // either overlap in A2:A3 or share neither their rows nor their columns.
  const Json stacked = run_ok(engine, "edit.copy", {{"range", "A1:A2,A5:A6"}});
  EXPECT_EQ(stacked["range"], "A1:A4");
  for (const char* bad : {"A1:A3,A2:A5", "A1:B2,D4"}) {
    EXPECT_EQ(run_error(engine, "edit.copy", {{"range", bad}}), "This action won't work on multiple selections.");
  }
  // The clipboard still holds the stacked copy. Its closed-up block doesn't match any one range in
  // the source, so there is nothing a link could point at.
  EXPECT_EQ(run_error(engine, "edit.pasteSpecial", {{"link", true}}), "This action won't work on multiple selections.");
  // The source book is untouched by the compaction.
  EXPECT_EQ(formula_text(engine, "C2"), "A2*100");
}

TEST(EditRows, TheActionLogKeepsLongTextsInPart) {
  Engine engine = engine_with_blank_book();
  const std::string big(1'000'000, 'x');
  run_ok(engine, "edit.paste", {{"text", big}, {"html", big}, {"at", "A1"}});
  const Json& logged = engine.action_log.back().params;
  for (const char* key : {"text", "html"}) {
    const std::string& kept = logged[key].get_ref<const std::string&>();
    // The 32 bytes leave room for what follows the kept part: a three-byte ellipsis and "[1000000
    // bytes]", which is 15 bytes and gives the full length.
    EXPECT_LT(kept.size(), LOGGED_TEXT_LIMIT + 32) << key;
    EXPECT_TRUE(kept.ends_with("[1000000 bytes]")) << key;
  }
  EXPECT_EQ(logged["at"], "A1");
  // Cut at a character boundary, never inside a UTF-8 sequence.
  const std::string accents = std::string(LOGGED_TEXT_LIMIT - 1, 'a') + "\xC3\xA9\xC3\xA9";
  EXPECT_EQ(capped_log_text(accents).substr(0, LOGGED_TEXT_LIMIT - 1), std::string(LOGGED_TEXT_LIMIT - 1, 'a'));
  EXPECT_EQ(capped_log_text(accents).substr(LOGGED_TEXT_LIMIT - 1, 3), "\xE2\x80\xA6");
  EXPECT_EQ(capped_log_text("short"), "short");
}

}  // namespace
}  // namespace quorvel::engine
