/*
 * Checks how defined names holding a LAMBDA are recognised, and how calls to them are respelled to
 * match the name's own case. Formulas go in as text, are normalized over the whole workbook, and
 * are then read back as text. The tests also compare sheet pointers and cell bands between
 * workbook copies, since a rewrite may copy only what it changes.
 */
#include "model/lambda_names.hpp"

#include <gtest/gtest.h>

#include "formula/printer.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {
namespace {

DefinedName name(const char* n, const char* formula, std::optional<std::size_t> scope = std::nullopt) {
  return DefinedName{n, scope, formula, "", false};
}

// Parses the text first and sets the array area afterwards, so the stored formula carries a tree
// as well as text. The cell's value is a plain 0; nothing here is calculated.
void put_formula(Sheet& sheet, std::uint32_t row, std::uint32_t col, const char* text,
                 std::optional<core::RangeRef> array = std::nullopt) {
  Formula f = formula_from_text(text);
  f.array = array;
  set_cell(sheet, row, col, Cell{core::Value::number(0), share_formula(std::move(f)), 0});
}

// The cell must exist and hold a formula, as neither is checked. The reference points into that
// stored formula, so it must not be kept past a change to the cell.
const std::string& formula_at(const Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  return get_cell(sheet.cells, row, col)->formula->text;
}

// Leading equals signs and spaces are skipped and case is ignored, but LAMBDA must be the whole
// function name, which rules out LAMBDAX. A name scoped to a sheet counts too, and the result
// keeps the order of the list.
TEST(LambdaNames, WhichNamesCount) {
  Workbook wb = new_workbook();
  wb.names = {
      name("MyFunc", "=  LAMBDA(x, x+1)"),
      name("NotOne", "=LAMBDAX(1)"),
      name("Plain", "lambda(y,y)"),
      name("Twice", "==Lambda(z,z)"),
      name("Local", "LAMBDA(a,a)", 0),
      name("Rate", "0.1"),
  };
  EXPECT_EQ(lambda_names(wb), (std::vector<std::string>{"MyFunc", "Plain", "Twice", "Local"}));
}

TEST(LambdaNames, MatchDefinedNameCaseRespellsCallsOnly) {
  Workbook wb = new_workbook();
  const SharedExpr tree = formula_from_text("myfunc(1)+MYFUNC(2)+SUM(myfunc)+other(3)").tree;
  ASSERT_TRUE(tree);
  EXPECT_EQ(match_defined_name_case(wb, tree), tree);  // no LAMBDA names: the same tree

  wb.names = {name("MyFunc", "LAMBDA(x,x)"), name("myFUNC", "LAMBDA(x,x*2)")};
  const SharedExpr out = match_defined_name_case(wb, tree);
  // The first name wins; the bare name passed to SUM is not a call and stays as written.
  const std::string printed = formula::print_formula_a1(*out);
  EXPECT_NE(printed.find("MyFunc(1)+MyFunc(2)"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("myFUNC"), std::string::npos) << printed;
  // The input tree may be shared with other formulas, so respelling must build a new one and leave
  // this one printing as before.
  EXPECT_EQ(formula::print_formula_a1(*tree), formula_from_text("myfunc(1)+MYFUNC(2)+SUM(myfunc)+other(3)").text);
}

TEST(LambdaNames, NormalizeAllFormulasCopiesOnlyWhatChanges) {
  Workbook v1 = new_workbook();
  v1.sheets.push_back(share_sheet(new_sheet("Other")));
  const core::RangeRef area{{0, 0}, {1, 0}};
  put_formula(*sheet_mut(v1, 0), 0, 0, "=myfunc(2)", area);
  // Row 500 lies in a different band from row 0, so the test can tell a copied band from one still
  // shared.
  put_formula(*sheet_mut(v1, 0), 500, 3, "=SUM(1,2)");
  put_formula(*sheet_mut(v1, 1), 0, 0, "=SUM(3)");
  v1.names = {name("MyFunc", "=LAMBDA(x, x+1)"), name("Uses", "myfunc(3)+1"), name("Broken", "myfunc(("),
              name("Same", "SUM( 1 )")};

  // The copy shares its sheets with v1, so any write made in place would show up in v1 as well.
  Workbook v2 = v1;
  normalize_all_formulas(v2);

  const Sheet& changed = *v2.sheets[0];
  EXPECT_EQ(formula_at(changed, 0, 0), "MyFunc(2)");
  EXPECT_EQ(get_cell(changed.cells, 0, 0)->formula->array, area);  // the array area is carried over
  EXPECT_EQ(formula_at(*v1.sheets[0], 0, 0), formula_from_text("myfunc(2)").text);  // the old version keeps its own
  EXPECT_NE(v2.sheets[0], v1.sheets[0]);
  EXPECT_TRUE(changed.cells.shares_band_with(v1.sheets[0]->cells, band_of_row(500)));  // untouched band still shared
  EXPECT_FALSE(changed.cells.shares_band_with(v1.sheets[0]->cells, 0));
  EXPECT_EQ(v2.sheets[1], v1.sheets[1]);  // a sheet without such calls is not copied

  EXPECT_EQ((*v2.names)[1].formula, "MyFunc(3)+1");
  EXPECT_EQ((*v2.names)[2].formula, "myfunc((");  // does not parse: kept exactly
  EXPECT_EQ((*v2.names)[3].formula, "SUM( 1 )");  // unchanged by respelling: kept exactly, not reprinted
}

// A name that matches the call is not enough: its formula is A1+1, not a LAMBDA, so sheets and
// names must stay as they were.
TEST(LambdaNames, NothingHappensWithoutLambdaNames) {
  Workbook v1 = new_workbook();
  put_formula(*sheet_mut(v1, 0), 0, 0, "=myfunc(2)");
  v1.names = {name("myfunc", "A1+1")};
  Workbook v2 = v1;
  normalize_all_formulas(v2);
  EXPECT_EQ(v2.sheets[0], v1.sheets[0]);
  EXPECT_EQ(v2.names, v1.names);
}

TEST(LambdaNames, FormulasReadWithoutTreesAreParsed) {
  Workbook wb = new_workbook();
  wb.names = {name("MyFunc", "LAMBDA(x,x)")};
  // As the JSON reader leaves it: text only, exactly as read.
  set_cell(*sheet_mut(wb, 0), 2, 2,
           Cell{core::Value(), share_formula(Formula{"myfunc(7)", std::nullopt, nullptr}), 0});
  set_cell(*sheet_mut(wb, 0), 3, 2,
           Cell{core::Value(), share_formula(Formula{"myfunc(", std::nullopt, nullptr}), 0});
  // With no tree stored, the text has to be parsed here before calls can be found. The second
  // formula does not parse, so its text must survive unchanged.
  normalize_all_formulas(wb);
  EXPECT_EQ(formula_at(*wb.sheets[0], 2, 2), "MyFunc(7)");
  EXPECT_EQ(formula_at(*wb.sheets[0], 3, 2), "myfunc(");
}

}  // namespace
}  // namespace quorvel::model
