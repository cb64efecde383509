/*
 * Exercises the translation of formula text between the stored English form and the Spanish form
 * that a user sees and types. Display goes through localize_formula_text and entry through
 * delocalize_formula_input; the round-trip test feeds the result of the first into the second.
 * Both take a workbook, because its defined names and tables decide which words may be translated,
 * and an entry also takes the sheet, row and column of the cell it goes into. The rest covers a
 * cache of displayed texts, which is handed the name clashes with each lookup, and the spans of
 * cell references found in a text. The tests share no state: each builds its own workbooks with
 * the helpers at the top.
 */
#include "ui/formula_locale.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

namespace quorvel::ui {
namespace {

// Names get no scope, so they are visible from every sheet, and they refer to a plain 1 because
// just the word matters here. The lists are taken by value, which lets the loops move the strings
// out without touching the caller's.
model::Workbook workbook_with_names(std::vector<std::string> names, std::vector<std::string> tables = {}) {
  model::Workbook wb = model::new_workbook();
  for (auto& name : names) wb.names.mut().push_back(model::DefinedName{std::move(name), std::nullopt, "1", "", false});
  for (auto& table : tables) {
    model::Table t;
    t.name = std::move(table);
    // Rows and columns count from zero, so this is K11:L13. Every table gets the same range, so
    // pass at most one unless overlapping tables are what you want.
    t.range = core::RangeRef{{10, 10}, {12, 11}};
    model::sheet_mut(wb, 0)->tables.push_back(std::move(t));
  }
  return wb;
}

// The text carries its leading "=". The cell is built afresh, so nothing but the formula is set on
// it.
void put_formula(model::Workbook& wb, std::uint32_t row, std::uint32_t col, std::string_view text) {
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_text(text));
  model::set_cell(*model::sheet_mut(wb, 0), row, col, std::move(cell));
}

// Returns the id of the default style with the number format "@", which marks a cell as text. The
// id belongs to the style table of this workbook, so a test that makes a new workbook must ask
// again.
std::uint32_t text_style(model::Workbook& wb) {
  model::Style style = model::style_by_id(wb.styles, 0);
  style.set_num_fmt("@");
  return model::intern_style(wb.styles.mut(), style);
}

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(FormulaLocale, SpanishDisplay) {
  const model::Workbook wb = model::new_workbook();
  // Decimal points turn into commas, argument commas into semicolons, and array columns are split
  // by a backslash while rows keep the semicolon. A name bound by LET or LAMBDA blocks translation
  // to or from that word: with verdadero bound, TRUE stays TRUE, and with sum bound, sum(1) comes
  // out as SUM(1) and not as SUMA(1).
  const std::vector<TextCase> cases = {
      {"=SUM(1.5,2)", "=SUMA(1,5;2)"},
      {"=IF(TRUE,1,0)", "=SI(VERDADERO;1;0)"},
      {"={1,2;3,4}", "={1\\2;3\\4}"},
      {"={TRUE,FALSE}", "={VERDADERO\\FALSO}"},
      {"=SUM((A1,B1))", "=SUMA((A1;B1))"},
      {"=ABS(2.5)", "=ABS(2,5)"},
      {"=CONCAT(\"a.b\",1.5)", "=CONCAT(\"a.b\";1,5)"},
      {"=VLOOKUP(A1,B1:C9,2,FALSE)", "=BUSCARV(A1;B1:C9;2;FALSO)"},
      {"=SUMIF(A1:A3,\">1\")+COUNTIF(A1:A3,1)", "=SUMAR.SI(A1:A3;\">1\")+CONTAR.SI(A1:A3;1)"},
      {"=AVERAGE(A1)*COUNT(B1)+TODAY()", "=PROMEDIO(A1)*CONTAR(B1)+HOY()"},
      {"=TRUE()", "=VERDADERO()"},
      {"=LET(x,TRUE,x)", "=LET(x;VERDADERO;x)"},
      {"=LET(verdadero,1,TRUE)", "=LET(verdadero;1;TRUE)"},
      {"=LAMBDA(sum,sum(1))(2)", "=LAMBDA(sum;SUM(1))(2)"},
      {"=LAMBDA(x,SUM(x))(2)", "=LAMBDA(x;SUMA(x))(2)"},
      {"=Sheet2!A1+'My sheet'!B2", "=Sheet2!A1+'My sheet'!B2"},
      {"=_xludf.FOO(1.5)", "=FOO(1,5)"},
      // Shown as stored: does not parse, or too deep.
      {"=1+", "=1+"},
      {"=SUM(1", "=SUM(1"},
      // Not a formula.
      {"1.5", "1.5"},
      {"SUM(1,2)", "SUM(1,2)"},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(localize_formula_text(c.input, true, wb, 0), c.expected) << c.input;
}

TEST(FormulaLocale, DeepFormulaShowsAsStored) {
  const model::Workbook wb = model::new_workbook();
  // 300 minus signs nest 300 levels deep. The result must be the input unchanged, down to the
  // point in 1.5, so there is no half-converted text.
  std::string deep = "=";
  for (int i = 0; i < 300; ++i) deep += "-";
  deep += "SUM(1.5)";
  EXPECT_EQ(localize_formula_text(deep, true, wb, 0), deep);
  // No parentheses here, but a chain of additions groups to the left: ((1.5+1)+1)+1 and so on. The
  // tree is therefore about 300 levels deep although the text looks flat.
  std::string chain = "=1.5";
  for (int i = 0; i < 300; ++i) chain += "+1";
  EXPECT_EQ(localize_formula_text(chain, true, wb, 0), chain);
  // Deep but within the limit is converted.
  std::string nested = "=";
  for (int i = 0; i < 100; ++i) nested += "-";
  EXPECT_EQ(localize_formula_text(nested + "SUM(1.5)", true, wb, 0), nested + "SUMA(1,5)");
}

TEST(FormulaLocale, UserNamesKeepTheirWord) {
  // The user's name matches SUMA without regard to case. Showing SUM as SUMA would then read as
  // that name, so the English word stays, while IF in the same workbook is still shown as SI.
  const model::Workbook suma = workbook_with_names({"suma"});
  EXPECT_EQ(localize_formula_text("=SUM(1)", true, suma, 0), "=SUM(1)");
  EXPECT_EQ(localize_formula_text("=IF(1,2)", true, suma, 0), "=SI(1;2)");
  // A name equal to the English word blocks the translation as well, not just one equal to the
  // Spanish word.
  const model::Workbook sum = workbook_with_names({"Sum"});
  EXPECT_EQ(localize_formula_text("=SUM(1)", true, sum, 0), "=SUM(1)");
  // Table names count like defined names. The one clash holds back both the function TRUE() and
  // the constant TRUE; FALSE is still shown as FALSO and the separators still change.
  const model::Workbook table = workbook_with_names({}, {"Verdadero"});
  EXPECT_EQ(localize_formula_text("=TRUE()", true, table, 0), "=TRUE()");
  EXPECT_EQ(localize_formula_text("=IF(TRUE,FALSE)", true, table, 0), "=SI(TRUE;FALSO)");
  // A name scoped to another sheet is not visible.
  model::Workbook scoped = model::new_workbook();
  scoped.names.mut().push_back(model::DefinedName{"SUMA", std::size_t{3}, "1", "", false});
  EXPECT_EQ(localize_formula_text("=SUM(1)", true, scoped, 0), "=SUMA(1)");
  // The scope now equals the sheet index passed to the call, so the same name becomes visible and
  // blocks SUMA.
  scoped.names.mut().front().scope = 0;
  EXPECT_EQ(localize_formula_text("=SUM(1)", true, scoped, 0), "=SUM(1)");
}

TEST(FormulaLocale, EnglishAndXludf) {
  const model::Workbook wb = model::new_workbook();
  // With Spanish off the text is not reprinted: spacing and letter case survive. What goes is the
  // _xludf. prefix, in any case, and just where a call follows; inside a string literal it is
  // ordinary text.
  const std::vector<TextCase> cases = {
      {"=SUM(1.5,2)", "=SUM(1.5,2)"},
      {"=sum( 1.5 , 2)", "=sum( 1.5 , 2)"},  // character for character
      {"=_xludf.FOO(1)", "=FOO(1)"},
      {"=_XLUDF.foo(A1)", "=foo(A1)"},
      {"=CONCAT(\"_xludf.x\",_xludf.BAR(2))", "=CONCAT(\"_xludf.x\",BAR(2))"},
      {"=_xludf.NAME+1", "=_xludf.NAME+1"},  // not called
      {"=\"_xludf.", "=\"_xludf."},           // does not lex
      {"_xludf.FOO(1)", "_xludf.FOO(1)"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(localize_formula_text(c.input, false, wb, 0), c.expected) << c.input;
  // This check is looser than the removal: it accepts the prefix before a name that is not called.
  // The dot is part of the prefix, so a bare _xludf does not count.
  EXPECT_TRUE(contains_xludf_prefix("=a+_XLUDF.b"));
  EXPECT_FALSE(contains_xludf_prefix("=a+_xludf"));
  // The flag selects the Spanish syntax for reading, in which 1,5 is one number. The separators
  // are left as they were.
  EXPECT_EQ(strip_xludf_prefixes("=_xludf.F(1,5;2)", true), "=F(1,5;2)");
}

TEST(FormulaLocale, InitialEditText) {
  const model::Workbook wb = model::new_workbook();
  const model::Workbook suma = workbook_with_names({"SUMA"});
  // "=SUM(" is not a complete formula, so the full conversion would return it as it stands. A text
  // that is just "=", a function name and "(" has its name translated on its own, in any letter
  // case.
  EXPECT_EQ(localize_initial_edit_text("=SUM(", true, wb, 0), "=SUMA(");
  EXPECT_EQ(localize_initial_edit_text("=sum(", true, wb, 0), "=SUMA(");
  EXPECT_EQ(localize_initial_edit_text("=VLOOKUP(", true, wb, 0), "=BUSCARV(");
  EXPECT_EQ(localize_initial_edit_text("=SUM(", true, suma, 0), "=SUM(");
  EXPECT_EQ(localize_initial_edit_text("=SUM(", false, wb, 0), "=SUM(");
  // An unknown function name is kept, dots and underscores included.
  EXPECT_EQ(localize_initial_edit_text("=FOO.BAR_2(", true, wb, 0), "=FOO.BAR_2(");
  // With an argument begun but no closing parenthesis, the text fits neither path: it is not a
  // bare opening and it does not parse. The next case is complete and gets the full conversion.
  EXPECT_EQ(localize_initial_edit_text("=SUM(A1", true, wb, 0), "=SUM(A1");
  EXPECT_EQ(localize_initial_edit_text("=SUM(1.5)", true, wb, 0), "=SUMA(1,5)");
  EXPECT_EQ(localize_initial_edit_text("=(", true, wb, 0), "=(");
}

TEST(FormulaLocale, LocalizeExprNamesLimitsDepth) {
  const model::Workbook wb = model::new_workbook();
  formula::ExprPtr tree = formula::make_bool(true);
  // 257 parentheses around the constant are enough to pass the limit. The tree is built directly,
  // so it is the limit of localize_expr_names that answers here, not one in the parser.
  for (int i = 0; i < 257; ++i) tree = formula::make_paren(tree);
  std::vector<std::string> bound;
  auto result = localize_expr_names(tree, wb, 0, bound, 0);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "formula is nested too deeply");
  formula::ExprPtr shallow = formula::make_paren(formula::make_bool(false));
  ASSERT_TRUE(localize_expr_names(shallow, wb, 0, bound, 0).ok());
  // The names are changed in the tree that was passed in, which is why printing the same pointer
  // shows FALSO.
  EXPECT_EQ(formula::print_formula_a1(*shallow), "(FALSO)");
  // The same list went through the failing call and the successful one, and neither leaves a name
  // behind in it.
  EXPECT_TRUE(bound.empty());
}

// ---- Typed entries ----

TEST(FormulaLocale, SpanishEntries) {
  const model::Workbook wb = model::new_workbook();
  // Parentheses left open are closed, so "=SI(Y(1;2" becomes "=IF(Y(1,2))". A leading sign makes a
  // formula of what is not a plain number: "-A1" gains an "=", "-5" does not. Numbers lose the
  // spaces around them, while other text such as "  hola " keeps them. A numeral too large for a
  // double, such as 1.234E999, is kept as typed.
  const std::vector<TextCase> cases = {
      {"=suma(1,5;2)", "=SUM(1.5,2)"},
      {"=suma(1,5;2", "=SUM(1.5,2)"},
      {"=SI(VERDADERO;1;0)", "=IF(TRUE,1,0)"},
      {"={1\\2;3\\4}", "={1,2;3,4}"},
      {"={verdadero\\falso}", "={TRUE,FALSE}"},
      {"=SUMA(A1;B1", "=SUM(A1,B1)"},
      {"=BUSCARV(A1;B1:C9;2;FALSO)", "=VLOOKUP(A1,B1:C9,2,FALSE)"},
      {"=SUMA((A1;B1))", "=SUM((A1,B1))"},
      {"=SI(Y(1;2", "=IF(Y(1,2))"},
      {"=TRUE", "=TRUE"},
      {"=\"1,5\"&1,5", "=\"1,5\"&1.5"},
      {"-A1", "=-A1"},
      {"+suma(1;2)", "=+SUM(1,2)"},
      {"-(1,5)", "=-(1.5)"},
      {"-5", "-5"},
      {"1,5", "1.5"},
      {"12,5%", "12.5%"},
      {"-", "-"},
      {"+", "+"},
      // "." between groups of three digits separates thousands; the English form swaps the signs.
      {"1.234,5", "1,234.5"},
      {"1.234", "1,234"},
      {"1.234.567", "1,234,567"},
      {"-1.234,5", "-1,234.5"},
      {" 12.345,678 ", "12,345.678"},
      {"1.234,5%", "1,234.5%"},
      {"2.000E1", "2,000E1"},
      {"1.234,", "1,234."},
      {"1.5", "1.5"},
      {"1.23", "1.23"},
      {"1.2345", "1.2345"},
      {"1234.567", "1234.567"},
      {"1.234.5", "1.234.5"},
      {"1.234,5.6", "1.234,5.6"},
      {".234", ".234"},
      {"1.234E999", "1.234E999"},
      {"3,5E2", "3.5E2"},
      {"  3,0 ", "3.0"},
      {"  hola ", "  hola "},
      {"1,5e3", "1.5e3"},
      {"1e999", "1e999"},
      {"12/3/2024", "12/3/2024"},
      {"", ""},
      {"=LET(verdadero;1;verdadero)", "=LET(verdadero,1,verdadero)"},
      {"=LET(x;verdadero;x)", "=LET(x,TRUE,x)"},
      {"=LAMBDA(si;si(1))(2)", "=LAMBDA(si,SI(1))(2)"},
      {"=LAMBDA(x;si(x;1))(2)", "=LAMBDA(x,IF(x,1))(2)"},
  };
  for (const TextCase& c : cases) {
    auto stored = delocalize_formula_input(c.input, true, wb, 0, 0, 0);
    // Stops at the first entry that is refused, because the next line reads the value of the
    // result.
    ASSERT_TRUE(stored.ok()) << c.input << ": " << stored.error().message;
    EXPECT_EQ(stored.value(), c.expected) << c.input;
  }
}

TEST(FormulaLocale, EnglishEntriesAreStoredAsTyped) {
  const model::Workbook wb = model::new_workbook();
  // With Spanish off there is no parsing and no trimming: even "=1+*" is accepted, and " 3,0 "
  // keeps its spaces.
  for (const std::string typed : {"1,5", "=SUMA(1;2)", "=SUM(1", " 3,0 ", "=1+*"}) {
    auto stored = delocalize_formula_input(typed, false, wb, 0, 0, 0);
    ASSERT_TRUE(stored.ok()) << typed;
    EXPECT_EQ(stored.value(), typed);
  }
}

TEST(FormulaLocale, EntryErrors) {
  const model::Workbook wb = model::new_workbook();
  auto failed = delocalize_formula_input("=1+*", true, wb, 0, 0, 0);
  ASSERT_FALSE(failed.ok());
  // The error handed back is the one for the text with a run of closing parentheses added, the
  // same completion that lets "=suma(1,5;2" through. Comparing whole errors fixes that, not just
  // the message.
  const auto expected = formula::parse_formula("=1+*))))))))", true);
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(failed.error(), expected.error());

  // Entry is stricter than display: a chain this deep is shown as stored, but typing it is refused
  // with a message.
  std::string deep = "=1";
  for (int i = 0; i < 300; ++i) deep += "+1";
  auto too_deep = delocalize_formula_input(deep, true, wb, 0, 0, 0);
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().message, "formula is nested too deeply");
}

TEST(FormulaLocale, DefinedNamesKeepSpanishWords) {
  const model::Workbook verdadero = workbook_with_names({"VERDADERO"});
  // The word is the user's own name, so it must not turn into the constant. The next check shows
  // that falso, which nobody defined, still does.
  EXPECT_EQ(delocalize_formula_input("=VERDADERO", true, verdadero, 0, 0, 0).value(), "=VERDADERO");
  EXPECT_EQ(delocalize_formula_input("=falso", true, verdadero, 0, 0, 0).value(), "=FALSE");
  const model::Workbook suma = workbook_with_names({}, {"SUMA"});
  // The function name stays because of the table, yet the semicolon becomes a comma: separators do
  // not depend on clashes.
  EXPECT_EQ(delocalize_formula_input("=SUMA(1;2)", true, suma, 0, 0, 0).value(), "=SUMA(1,2)");
  EXPECT_EQ(delocalize_formula_input("=SI(1;2)", true, suma, 0, 0, 0).value(), "=IF(1,2)");
}

TEST(FormulaLocale, TextFormattedCellsStoreAsTyped) {
  enum class Where { Cell, Row, Column };
  // The text format can sit on the cell, its row or its column. Each round sets one of them in a
  // new workbook, so no other setting can produce the result.
  for (Where where : {Where::Cell, Where::Row, Where::Column}) {
    model::Workbook wb = model::new_workbook();
    const std::uint32_t style = text_style(wb);
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    if (where == Where::Cell) model::set_cell_style(sheet, 2, 3, style);
    if (where == Where::Row) sheet.rows[2].style = style;
    if (where == Where::Column) sheet.cols[3].style = style;
    EXPECT_EQ(delocalize_formula_input("=SUMA(1;2)", true, wb, 0, 2, 3).value(), "=SUMA(1;2)");
    EXPECT_EQ(delocalize_formula_input("1,5", true, wb, 0, 2, 3).value(), "1,5");
    // Cell (5, 5) lies outside row 2 and column 3, so its entry is converted as usual in all three
    // rounds.
    EXPECT_EQ(delocalize_formula_input("=SUMA(1;2)", true, wb, 0, 5, 5).value(), "=SUM(1,2)");
  }
  // A sheet index out of range skips the format check.
  model::Workbook wb = model::new_workbook();
  EXPECT_EQ(delocalize_formula_input("=SUMA(1;2)", true, wb, 7, 0, 0).value(), "=SUM(1,2)");
}

TEST(FormulaLocale, UnchangedXludfEntryKeepsThePrefix) {
  model::Workbook wb = model::new_workbook();
  // Display hides the prefix, so confirming an untouched cell would hand back "=FOO(1)" and lose
  // it. The entry is compared with what the cell shows, and on a match the stored form is kept.
  put_formula(wb, 0, 0, "=_xludf.FOO(1)");
  put_formula(wb, 1, 0, "=_xludf.FOO(1.5)");
  for (bool spanish : {false, true}) {
    EXPECT_EQ(localize_formula_text("=_xludf.FOO(1)", spanish, wb, 0), "=FOO(1)");
    EXPECT_EQ(delocalize_formula_input("=FOO(1)", spanish, wb, 0, 0, 0).value(), "=_xludf.FOO(1)");
    EXPECT_EQ(delocalize_formula_input("=FOO(2)", spanish, wb, 0, 0, 0).value(), "=FOO(2)");
    // Another cell does not take the prefix.
    EXPECT_EQ(delocalize_formula_input("=FOO(1)", spanish, wb, 0, 5, 5).value(), "=FOO(1)");
  }
  // A2 holds FOO(1.5), which Spanish shows as "=FOO(1,5)", so this entry is unchanged and keeps
  // the prefix. In English the same letters are a call with two arguments, while the cell shows
  // "=FOO(1.5)", so the text is stored as typed.
  EXPECT_EQ(delocalize_formula_input("=FOO(1,5)", true, wb, 0, 1, 0).value(), "=_xludf.FOO(1.5)");
  EXPECT_EQ(delocalize_formula_input("=FOO(1,5)", false, wb, 0, 1, 0).value(), "=FOO(1,5)");
  EXPECT_EQ(delocalize_formula_input("=FOO(3;2)", true, wb, 0, 1, 0).value(), "=FOO(3,2)");
}

TEST(FormulaLocale, RoundTripThroughTheDisplay) {
  const model::Workbook wb = model::new_workbook();
  // These are already in the form in which conversion writes formulas, without spare spaces and
  // with names in capitals. Other spellings could come back equal in meaning but different in
  // text.
  for (const std::string stored :
       {"=SUM(1.5,2)", "=IF(TRUE,{1,2;3,4},FALSE)", "=VLOOKUP(A1,Sheet2!B1:C9,2,FALSE)&\"x.y\"",
        "=LET(x,SUM(A1:A3),x*2.25)", "=SUMIF(A:A,\">0\")/COUNT(1:1)"}) {
    const std::string shown = localize_formula_text(stored, true, wb, 0);
    auto back = delocalize_formula_input(shown, true, wb, 0, 0, 0);
    ASSERT_TRUE(back.ok()) << shown;
    EXPECT_EQ(back.value(), stored) << shown;
  }
}

TEST(FormulaLocale, OddTextsNeitherCrashNorLoseText) {
  const model::Workbook wb = workbook_with_names({"SUMA"}, {"Verdadero"});
  // Broken, incomplete or unusual inputs, among them bytes that are not valid UTF-8. The workbook
  // has clashing names as well, so the paths that hold back a translation run too.
  const std::vector<std::string> texts = {
      "={", "=}", "=((((", "=))", "=\xff\xfe(1)", "=SUM(\"", "=[", "=A1:", "=Sheet1!", "='x", "=#REF!+#N/A",
      "=1,5,5", "={1\\2;3}", "=;;", "=\\", "=LET(", "=LET(a;1)", "=LAMBDA()", "=LAMBDA(x)(1)", "=_xludf.(1)",
      "=\xc3\xa9t\xc3\xa9(1)", "=A1 B1", "=A1#", "=@A1:B2", "=T[[#This Row],[a.b]]", "= 1,5 ", "=+-+-1,5",
  };
  for (const std::string& t : texts) {
    for (bool spanish : {false, true}) {
      const std::string shown = localize_formula_text(t, spanish, wb, 0);
      EXPECT_FALSE(shown.empty()) << t;
      auto stored = delocalize_formula_input(t, spanish, wb, 0, 0, 0);
      // An entry may be refused, but one that is accepted must not come out empty, since none of
      // the inputs is.
      if (stored.ok()) EXPECT_FALSE(stored.value().empty()) << t;
    }
    for (const ReferenceSpan& s : formula_text_references(t)) {
      EXPECT_LE(s.start, s.end) << t;
      EXPECT_LE(s.end, t.size()) << t;
    }
  }
}

// ---- The display cache ----

TEST(FormulaLocale, DisplayCacheFollowsTheContext) {
  model::Workbook wb = model::new_workbook();
  FormulaDisplayCache cache;
  // The cache takes the formula without its "=" and returns the text with it.
  EXPECT_EQ(cache.display("SUM(1.5,2)", true, name_clashes(wb, 0)), "=SUMA(1,5;2)");
  EXPECT_EQ(cache.display("SUM(1.5,2)", false, name_clashes(wb, 0)), "=SUM(1.5,2)");
  EXPECT_EQ(cache.display("_xludf.F(1)", false, NameClashes{}), "=F(1)");
  // One entry for each of the three lookups so far: the same formula in the other language needs
  // its own. Asking again for the first adds none.
  EXPECT_EQ(cache.size(), 3U);
  EXPECT_EQ(cache.display("SUM(1.5,2)", true, name_clashes(wb, 0)), "=SUMA(1,5;2)");
  EXPECT_EQ(cache.size(), 3U);
  wb.names.mut().push_back(model::DefinedName{"SUMA", std::nullopt, "1", "", false});
  // No clear is needed after a name is added: the changed clashes lead to a new result. The
  // function keeps its English name, but the separators are still Spanish.
  EXPECT_EQ(cache.display("SUM(1.5,2)", true, name_clashes(wb, 0)), "=SUM(1,5;2)");
  // The clash set matches the uncached conversion.
  EXPECT_EQ(localize_formula_text("=SUM(1.5,2)", true, wb, 0), "=SUM(1,5;2)");
  cache.clear();
  EXPECT_EQ(cache.size(), 0U);
}

TEST(FormulaLocale, NameClashBits) {
  EXPECT_EQ(name_clashes(model::new_workbook(), 0).bits, 0U);
  EXPECT_NE(name_clashes(workbook_with_names({"si"}), 0).bits, 0U);
  // Just whole words clash: SUMAS is not SUMA. Names that clash with nothing leave the value at
  // zero, so adding them does not alter what the cache is asked for.
  EXPECT_EQ(name_clashes(workbook_with_names({"Total", "SUMAS"}, {"Sales"}), 0).bits, 0U);
  // HOY and TODAY name the same function, but a clash with one is told apart from a clash with the
  // other.
  EXPECT_NE(name_clashes(workbook_with_names({}, {"Hoy"}), 0), name_clashes(workbook_with_names({}, {"Today"}), 0));
}

// ---- Reference spans ----

ReferenceSpan span(std::size_t start, std::size_t end, std::uint32_t r1, std::uint32_t c1, std::uint32_t r2,
                   std::uint32_t c2, std::uint8_t colour, std::optional<std::string> sheet = std::nullopt) {
  // The sheet comes first in the struct but last in this helper, so cases without a sheet can
  // leave it out.
  return ReferenceSpan{std::move(sheet), start, end, r1, c1, r2, c2, colour};
}

TEST(FormulaLocale, ReferenceSpans) {
  struct Case {
    std::string text;
    std::vector<ReferenceSpan> expected;
  };
  // Start and end are offsets into the text with the end excluded: in "=A1" the span is 1 to 3.
  // Rows and columns count from zero, and reversed corners are put in order, so C3:B2 gives 1, 1,
  // 2, 2. Colours follow distinct targets: A1, $A$1 and a1 share one, while Sheet2!A1 and A1 get
  // two. Whole columns and rows give no span, nor does XFE1, which is one column past the last,
  // XFD.
  const std::vector<Case> cases = {
      {"=A1+B2:C3", {span(1, 3, 0, 0, 0, 0, 0), span(4, 9, 1, 1, 2, 2, 1)}},
      {"=C3:B2", {span(1, 6, 1, 1, 2, 2, 0)}},
      {"=A1+$A$1+a1", {span(1, 3, 0, 0, 0, 0, 0), span(4, 8, 0, 0, 0, 0, 0), span(9, 11, 0, 0, 0, 0, 0)}},
      {"=Sheet2!A1+A1", {span(1, 10, 0, 0, 0, 0, 0, "Sheet2"), span(11, 13, 0, 0, 0, 0, 1)}},
      {"='My sheet'!B2:C3", {span(1, 17, 1, 1, 2, 2, 0, "My sheet")}},
      {"=Jan:Mar!A1", {span(1, 11, 0, 0, 0, 0, 0, "Jan")}},
      {"=A:B", {}},
      {"=1:2", {}},
      {"=A1:B", {span(1, 3, 0, 0, 0, 0, 0)}},
      {"+A1", {span(1, 3, 0, 0, 0, 0, 0)}},
      {"-A1", {span(1, 3, 0, 0, 0, 0, 0)}},
      {"=\"A1", {}},
      {"=A1 : B2", {span(1, 3, 0, 0, 0, 0, 0), span(6, 8, 1, 1, 1, 1, 1)}},
      {"=A1:'Sheet 2'!B2", {span(1, 3, 0, 0, 0, 0, 0), span(4, 16, 1, 1, 1, 1, 1, "Sheet 2")}},
      {"=A1:Sheet2!B2", {span(1, 13, 1, 1, 1, 1, 0, "A1")}},  // a prefix over the sheets A1 to Sheet2
      {"=Sheet2!Total+B1", {span(14, 16, 0, 1, 0, 1, 0)}},
      {"=A1.:B2", {span(1, 7, 0, 0, 1, 1, 0)}},
      {"=Total+Tbl[Col]+XFD1048576+XFE1", {span(16, 26, 1048575, 16383, 1048575, 16383, 0)}},
      {"=SUM(A1", {span(5, 7, 0, 0, 0, 0, 0)}},
      {"=SUMA(A1;B1)", {span(6, 8, 0, 0, 0, 0, 0), span(9, 11, 0, 1, 0, 1, 1)}},
      {"A1", {span(0, 2, 0, 0, 0, 0, 0)}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(formula_text_references(c.text), c.expected) << c.text;

  const auto nine = formula_text_references("=SUM(A1,B1,C1,D1,E1,F1,G1,H1,I1)");
  ASSERT_EQ(nine.size(), 9U);
  // Eight colours are dealt out in turn, so the ninth distinct reference, I1, starts again at 0.
  for (std::size_t i = 0; i < nine.size(); ++i) EXPECT_EQ(nine[i].colour, i % 8) << i;
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(nine[8].range(), (core::RangeRef{{0, 8}, {0, 8}}));
}

}  // namespace
}  // namespace quorvel::ui
