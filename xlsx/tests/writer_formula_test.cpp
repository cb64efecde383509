// Formula text at the file boundary, and the test that decides which formulas are stored as
// dynamic arrays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/expr.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/dynamic_array.hpp"
#include "xlsx/ooxml_formula.hpp"

namespace quorvel::xlsx {
namespace {

// Runs tables of formulas through the conversions between engine text and file text, then through
// the test for dynamic arrays and the marking of legacy formulas with "@". The cases are written
// as text and mostly parsed into a model::Formula, whose tree or text is handed on. The
// dynamic-array tests also need a workbook, since sheets, defined names and tables decide how many
// cells a reference covers. The marking is checked against the dynamic-array test and by storing
// the marked formula again, which has to give back the text it started from. The last test holds
// legacy_formula_needs_marks to the answer of shifting a tree and marking it.
TEST(WriterFormulaText, EngineToFile) {
  struct Case {
    const char* engine;
    const char* file;
  };
  // The parameter prefix follows scope. In LET(x,x+1,x) the name is not yet bound inside its own
  // value, so x+1 stays bare, while in LET(x,1,y,x+1,x*y) the value of y already sees x. A
  // parameter keeps its spelling as a value (X and x) but is put in upper case when called, so
  // f(3) gives _xlpm.F(3). A leading "=" is dropped even where the rest does not parse, as with
  // "=1+".
  const Case cases[] = {
      {"XLOOKUP(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
      {"=xlookup(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
      {"FILTER(A1:A9,B1:B9)", "_xlfn._xlws.FILTER(A1:A9,B1:B9)"},
      {"SORT(A1:A3)", "_xlfn._xlws.SORT(A1:A3)"},
      {"SUM(A1:A3)", "SUM(A1:A3)"},
      {"LAMBDA(x,x+1)(2)", "_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)(2)"},
      {"LET(x,1,y,x+1,x*y)", "_xlfn.LET(_xlpm.x,1,_xlpm.y,_xlpm.x+1,_xlpm.x*_xlpm.y)"},
      {"LET(x,x+1,x)", "_xlfn.LET(_xlpm.x,x+1,_xlpm.x)"},
      {"LAMBDA(X,x)", "_xlfn.LAMBDA(_xlpm.X,_xlpm.x)"},
      {"LET(f,LAMBDA(v,v*2),f(3))", "_xlfn.LET(_xlpm.f,_xlfn.LAMBDA(_xlpm.v,_xlpm.v*2),_xlpm.F(3))"},
      {"@A1:A3", "_xlfn.SINGLE(A1:A3)"},
      {"A1#", "_xlfn.ANCHORARRAY(A1)"},
      {"A1:.B10", "_xlfn.TRIMRANGE(A1:B10,2,2)"},
      {"SUM(", "SUM("},  // refused by the parser: kept as it is
      {"=1+", "1+"},
  };
  for (const Case& c : cases) EXPECT_EQ(formula_to_ooxml(c.engine), c.file) << c.engine;

  // The spill operator on an error (which the parser does not produce from text) leaves the error.
  const model::Formula spilled_error = model::formula_from_expr(
      formula::make_unary(formula::UnaryOp::Spill, formula::make_error(core::ErrorKind::Ref)));
  EXPECT_EQ(write_ooxml_formula_text(spilled_error), "#REF!");
}

TEST(WriterFormulaText, FileToEngine) {
  struct Case {
    const char* file;
    const char* engine;
  };
  // Prefixes are recognised in either case. SINGLE and ANCHORARRAY turn back into the operators
  // "@" and "#", but TRIMRANGE stays a call, so A1:.B10 written to a file returns as
  // TRIMRANGE(A1:B10,2,2). Text that does not parse loses only its "=".
  const Case cases[] = {
      {"_xlfn._xlws.SORT(A1:A3)", "SORT(A1:A3)"},
      {"_xlfn.LAMBDA(_xlpm.a,_xlpm.a*2)", "LAMBDA(a,a*2)"},
      {"_XLFN.LAMBDA(_XLPM.a,_XLPM.a*2)", "LAMBDA(a,a*2)"},
      {"_xlfn.SINGLE(A1:A3)", "@A1:A3"},
      {"_xlfn.ANCHORARRAY(A1)", "A1#"},
      {"_xlfn.TRIMRANGE(A1:B10,2,2)", "TRIMRANGE(A1:B10,2,2)"},
      {"=SUM(", "SUM("},
  };
  for (const Case& c : cases) EXPECT_EQ(formula_from_ooxml(c.file), c.engine) << c.file;
}

TEST(WriterFormulaText, CellFormulaUsesItsTreeAndAgreesWithTheText) {
  // "SUM(" is in the list because the parser refuses it: the writer has to agree with the plain
  // text conversion there too, not only for formulas that parse.
  for (const char* text : {"XLOOKUP(A1,B:B,C:C)", "LET(x,1,x)", "Table1[[#This Row],[Sales]]*2", "SUM("}) {
    const model::Formula f = model::formula_from_text(text);
    EXPECT_EQ(write_ooxml_formula_text(f), formula_to_ooxml(f.text)) << text;
  }
}

bool needs(const model::Workbook& wb, const char* text) {
  // The asking cell is fixed at row 20, column 20 of the first sheet, which lies outside the
  // ranges used by the cases that call this.
  return formula_needs_dynamic_array(wb, 0, 20, 20, model::formula_from_text(text));
}

TEST(WriterDynamicArray, Formulas) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet3")));
  wb.names.mut().push_back(model::DefinedName{"Rates", std::nullopt, "Sheet1!$A$1:$A$9", "", false});
  wb.names.mut().push_back(model::DefinedName{"Rate", std::nullopt, "Sheet1!$A$1", "", false});
  // Loop refers to itself and the text of Bad does not parse, so neither can be followed to a
  // range. Both are expected to count as dynamic, whereas a cell whose own text is "SUM(" is not.
  wb.names.mut().push_back(model::DefinedName{"Loop", std::nullopt, "Loop", "", false});
  wb.names.mut().push_back(model::DefinedName{"Bad", std::nullopt, "SUM(", "", false});
  struct Case {
    const char* formula;
    bool dynamic;
  };
  // The answer turns on how many values reach the cell. Row 5 of A1:C10 is three cells, so
  // INDEX(A1:C10,5) is dynamic; adding column 2 leaves one cell, and row 0 with column 2 means the
  // whole column of ten. OFFSET with height 2 gives two cells, and XLOOKUP returning from C1:D9
  // gives a row of two. SUM(A1:A3*B1:B3) is dynamic although its result is one value, because the
  // product inside works on arrays, which SUMPRODUCT does without it.
  const Case cases[] = {
      {"SUM(A1:A10)", false},
      {"A1:A10", true},
      {"A1+1", false},
      {"ABS(A1:A10)", true},
      {"SUMPRODUCT(A1:A3*B1:B3)", false},
      {"SUM(A1:A3*B1:B3)", true},
      {"@A1:A10", true},
      {"INDEX(A:A,5)", false},
      {"INDEX(A1:C10,5)", true},
      {"INDEX(A1:C10,5,2)", false},
      {"INDEX(A1:C10,0,2)", true},
      {"VLOOKUP(A1,B:C,2,0)", false},
      {"VLOOKUP(A1:A3,B:C,2,0)", true},
      {"XLOOKUP(A1,B1:B9,C1:C9)", false},
      {"XLOOKUP(A1,B1:B9,C1:D9)", true},
      {"LET(x,A1:A3,SUM(x))", false},
      {"LET(x,A1:A3,x)", true},
      {"Sheet1:Sheet3!A1", true},
      {"Sheet2!A1", false},
      {"OFFSET(A1,1,1,1,1)", false},
      {"OFFSET(A1,1,1,2,1)", true},
      {"Rates", true},
      {"SUM(Rates)", false},
      {"Rate*2", false},
      {"Loop", true},
      {"Bad", true},
      {"SEQUENCE(3)", true},
      {"IF(A1,B1:B3,0)", true},
      {"ROW(A1:A3)", true},
      {"ROW(A1)", false},
      {"INDIRECT(\"A1:B2\")", true},
      {"INDIRECT(\"A1\")", false},
      {"{1,2,3}", true},
      {"{1}", false},
      {"SUM(", false},
  };
  for (const Case& c : cases) EXPECT_EQ(needs(wb, c.formula), c.dynamic) << c.formula;
}

TEST(WriterDynamicArray, StructuredReferences) {
  model::Workbook wb = model::new_workbook();
  model::Table table;
  table.name = "Sales";
  // Corners are row then column, from 0: ten rows by two columns. One column is therefore several
  // cells, this row of one column a single cell, and this row of Region to Amount two cells.
  table.range = core::RangeRef{{0, 0}, {9, 1}};
  table.columns = {testing::column("Region"), testing::column("Amount")};
  testing::sheet_of(wb).tables.push_back(table);
  EXPECT_TRUE(needs(wb, "Sales[Amount]"));
  EXPECT_FALSE(needs(wb, "Sales[[#This Row],[Amount]]"));
  EXPECT_TRUE(needs(wb, "Sales[[#This Row],[Region]:[Amount]]"));
  EXPECT_FALSE(needs(wb, "SUM(Sales[Amount])"));
  EXPECT_TRUE(needs(wb, "Sales"));
}


// A formula stored for implicit intersection, read into dynamic-array terms: "@" goes exactly where
// the dynamic-array test finds a multi-valued value in a one-value place, so the two agree.
TEST(WriterDynamicArray, LegacyFormulasGetTheirIntersections) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet3")));
  wb.names.mut().push_back(model::DefinedName{"Rates", std::nullopt, "Sheet1!$A$1:$A$9", "", false});
  wb.names.mut().push_back(model::DefinedName{"Loop", std::nullopt, "Loop", "", false});
  struct Case {
    const char* formula;
    const char* legacy;  // "" when nothing changes
  };
  // The mark goes to the innermost one-value place, so ABS(A1:A10) becomes ABS(@A1:A10), while a
  // function that itself returns several values is marked outside, as @INDEX(A1:C10,5). Result
  // branches of IF, IFS, SWITCH and CHOOSE hand a range on to SUM unmarked, but their conditions
  // and match values take one value: SWITCH(A1,B1:B3,1,2) gets its mark on B1:B3. "@" binds
  // tighter than "+", hence the parentheses in @({1,2}+1).
  const Case cases[] = {
      {"SUM(A1:A10)", ""},
      {"A1:A10", "@A1:A10"},
      {"A1+1", ""},
      {"ABS(A1:A10)", "ABS(@A1:A10)"},
      {"-A1:A3", "-@A1:A3"},
      {"(A1:A3)*2", "@(A1:A3)*2"},
      {"SUMPRODUCT(A1:A3*B1:B3)", ""},
      {"SUM(A1:A3*B1:B3)", "SUM(@A1:A3*@B1:B3)"},
      {"INDEX(A:A,5)", ""},
      {"INDEX(A1:C10,5)", "@INDEX(A1:C10,5)"},
      {"INDEX(A:A,0)", "@INDEX(A:A,0)"},
      {"VLOOKUP(A1:A3,B:C,2,0)", "VLOOKUP(@A1:A3,B:C,2,0)"},
      {"XLOOKUP(A1,B1:B9,C1:D9)", "@XLOOKUP(A1,B1:B9,C1:D9)"},
      {"LET(x,A1:A3,x+1)", "LET(x,A1:A3,@x+1)"},
      {"LET(x,A1:A3,SUM(x))", ""},
      {"Sheet1:Sheet3!A1", "@Sheet1:Sheet3!A1"},
      {"OFFSET(A1,1,1,2,1)", "@OFFSET(A1,1,1,2,1)"},
      {"Rates", "@Rates"},
      {"SUM(Rates)", ""},
      {"MMULT(A1:B2,A1:B2)", "@MMULT(A1:B2,A1:B2)"},
      {"IF(A1:A3>1,B1:B3,0)", "@IF(@A1:A3>1,B1:B3,0)"},
      {"IF(A1:A3,1,2)", "IF(@A1:A3,1,2)"},
      {"SUM(IF(A1>1,B1:B3,0))", ""},
      {"SUM(IFERROR(B1:B3,0))", ""},
      {"SUM(CHOOSE(2,A1,B1:B3))", ""},
      {"SUM(IFS(A1,B1:B3,TRUE,C1:C3))", ""},
      {"SUM(IFS(A1:A3,B1,TRUE,C1))", "SUM(IFS(@A1:A3,B1,TRUE,C1))"},
      {"SUM(SWITCH(A1,1,B1:B3,C1:C3))", ""},
      {"SUM(SWITCH(A1,B1:B3,1,2))", "SUM(SWITCH(A1,@B1:B3,1,2))"},
      {"CONCATENATE(A1:A3)", "CONCATENATE(@A1:A3)"},
      {"DSUM(A1:C9,2,E1:E2)", ""},
      {"NETWORKDAYS(A1,A2,B1:B9)", ""},
      {"NETWORKDAYS(A1:A3,A2,B1:B9)", "NETWORKDAYS(@A1:A3,A2,B1:B9)"},
      {"SERIESSUM(2,1,1,A1:A3)", ""},
      {"STDEVA(A1:A3)", ""},
      {"ROW(A1:A3)", "@ROW(A1:A3)"},
      {"SUM(ROW(A1:A3))", "SUM(@ROW(A1:A3))"},
      {"SUMPRODUCT(ROW(A1:A3))", ""},
      {"{1,2,3}", "@{1,2,3}"},
      // Array constants are kept whole; only the cell takes the first value of a result of several.
      {"ERROR.TYPE({1,2,3})", "@ERROR.TYPE({1,2,3})"},
      {"TYPE({1,2,3})", "@TYPE({1,2,3})"},
      {"ABS({-4,-6})", "@ABS({-4,-6})"},
      {"SUM(ABS({-1,-2}))", ""},
      {"{1,2}+1", "@({1,2}+1)"},
      {"TYPE(A1:A3+{1,2,3})", "@TYPE(@A1:A3+{1,2,3})"},
      {"{1,2}+A1:A3", "@({1,2}+@A1:A3)"},
      {"IF(A1,{1,2},3)", "@IF(A1,{1,2},3)"},
      {"LET(x,{1,2},TYPE(x))", "@LET(x,{1,2},TYPE(x))"},
      {"@A1:A3", ""},
      {"SUM(", ""},
      {"Loop", ""},  // past the analysis limits: left as it is
  };
  // A call of more arguments than the analysis takes (built as a tree: the parser refuses its text).
  std::vector<formula::ExprPtr> many{model::formula_expr(model::formula_from_text("A1:A3*2"))};
  many.resize(300, formula::make_number(1));
  // In a short call the product A1:A3*2 would be marked, as SUM(A1:A3*B1:B3) is below, so the
  // empty result here comes from the 300 arguments.
  EXPECT_FALSE(intersect_legacy_formula(wb, 0, 20, 20, formula::make_call("SUM", std::move(many))));
  for (const Case& c : cases) {
    const model::Formula f = model::formula_from_text(c.formula);
    const auto marked = intersect_legacy_formula(wb, 0, 20, 20, model::formula_expr(f));
    // An empty optional means the formula is unchanged and is compared as "". The first star opens
    // the optional, the second the tree pointer inside it.
    EXPECT_EQ(marked ? formula::print_formula_a1(**marked) : std::string(), c.legacy) << c.formula;
    // Two kinds of formula are left out of the comparison because the answers differ by design of
    // the cases: "@A1:A3" needs dynamic storage but gains no new mark, and Loop counts as dynamic
    // yet is left unmarked.
    if (f.text.find('@') == std::string::npos && std::string_view(c.formula) != "Loop") {
      EXPECT_EQ(marked.has_value(), needs(wb, c.formula)) << c.formula;
    }
    if (!marked) continue;
    // The marked formula is stored as an ordinary one again, as it was in its file.
    const model::Formula read = model::formula_from_expr(*marked);
    const StoredFormulaForm form = stored_formula_form(wb, 0, 20, 20, read);
    EXPECT_FALSE(form.dynamic) << c.formula;
    // ASSERT leaves the test here, so the dereference of form.plain below is not reached when it
    // is empty.
    ASSERT_TRUE(form.plain) << c.formula;
    EXPECT_EQ(formula::print_formula_a1(*form.plain), f.text) << c.formula;
  }
}

// A fill group's tree looked at as if moved gives the answer of marking the moved tree, ranges with
// one corner fixed and a defined name's references (which do not move) included; no move takes a
// reference off the grid, as none does in a fill group.
TEST(WriterDynamicArray, MarksOfAMovedTreeAreFoundWithoutMovingIt) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
  wb.names.mut().push_back(model::DefinedName{"Rates", std::nullopt, "Sheet1!$A$1:$A$9", "", false});
  wb.names.mut().push_back(model::DefinedName{"Here", std::nullopt, "Sheet1!A$5:A5", "", false});
  // A$5:A5 is one cell where it stands but becomes A$5:A6, two cells, when moved down by one, so
  // the need for a mark depends on the move. $A5:A5 does the same for columns.
  const char* const formulas[] = {
      "A$5:A5",          "SUM(A$5:A5)",       "A5:A$5*2",       "$A5:A5",        "A5:A6",
      "ABS(A$5:A5)",     "A$5:A5+A5:B5",      "IF(A$5:A5>1,1,0)", "Here",        "Here+A$5:A5",
      "SUM(Rates)",      "Rates",             "INDEX(A$5:C5,1)", "ROW(A$5:A5)", "Sheet1:Sheet2!A5",
      "LET(x,A$5:A5,x+1)", "VLOOKUP(A5,$B$1:$C$9,2,0)", "A5*B5",
  };
  // The move of -4 takes row 5 to row 1, the furthest up these references can go, and no move goes
  // left because column A is in use.
  const std::pair<std::int64_t, std::int64_t> moves[] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {3, 2}, {-4, 0}, {10, 0}};
  for (const char* text : formulas) {
    const model::SharedExpr tree = model::formula_expr(model::formula_from_text(text));
    ASSERT_TRUE(tree) << text;
    for (const auto& [rows, cols] : moves) {
      // The expected answer comes from a tree that really is shifted, asked about from a cell
      // shifted by the same amount. The function under test gets the unshifted tree together with
      // the move, but the cell already moved; passing the old cell would compare two different
      // questions.
      const model::SharedExpr moved = formula::shift_references(tree, rows, cols);
      const std::uint32_t row = static_cast<std::uint32_t>(20 + rows);
      const std::uint32_t col = static_cast<std::uint32_t>(20 + cols);
      EXPECT_EQ(legacy_formula_needs_marks(wb, 0, row, col, tree, rows, cols),
                intersect_legacy_formula(wb, 0, row, col, moved).has_value())
          << text << " moved " << rows << "," << cols;
    }
  }
}

}  // namespace
}  // namespace quorvel::xlsx
