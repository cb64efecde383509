/*
 * Parses formula text and compares a compact dump of the tree, or the error and its position, with
 * an expected string. Tables of cases cover operators, function names, references, Spanish
 * separators and errors, and further tests probe the limits on length, arguments and nesting from
 * both sides. The last tests call single helpers directly, without going through the dump of a
 * parsed text. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "formula/parser.hpp"
#include "formula/tests/tree_dump.hpp"

namespace quorvel::formula {
namespace {

using testing::parse_dump;

// The expected side is either a dumped tree or "error: ", the message, " @" and a position, so
// good and bad input fit the same table.
struct ParseCase {
  const char* text;
  const char* tree;
};

// Signs bind tighter than "^", which groups to the left, so 2^3^2 is (2^3)^2 = 64 and not 512. A
// space is an intersection only between two operands, which is why "SUM (A1)" is a name
// intersected with a group and not a call. A comma separates arguments inside a call, but forms a
// union inside plain parentheses.
TEST(Parser, OperatorsBindAndGroupAsSpecified) {
  const ParseCase cases[] = {
      {"1+2*3", "(Add 1 (Mul 2 3))"},
      {"1+2*3-4", "(Sub (Add 1 (Mul 2 3)) 4)"},
      {"1-2-3", "(Sub (Sub 1 2) 3)"},
      {"2^3^2", "(Pow (Pow 2 3) 2)"},
      {"-2^2", "(Pow (Neg 2) 2)"},
      {"2^-2", "(Pow 2 (Neg 2))"},
      {"-5%", "(Neg (Percent 5))"},
      {"5%%", "(Percent (Percent 5))"},
      {"+A1", "(Plus Ref(A1))"},
      {"1<2=TRUE", "(Eq (Lt 1 2) TRUE)"},
      {"\"a\"&1+2", "(Concat \"a\" (Add 1 2))"},
      {"1<>2", "(Ne 1 2)"},
      {"1>=2", "(Ge 1 2)"},
      {"A1 B1", "(Intersect Ref(A1) Ref(B1))"},
      {"A1 + B1", "(Add Ref(A1) Ref(B1))"},
      {"SUM( A1 )", "SUM(Ref(A1))"},
      {"SUM (A1)", "(Intersect Name(SUM) (Paren Ref(A1)))"},
      {"A1:B2 B2:C3", "(Intersect Ref(A1:B2) Ref(B2:C3))"},
      {"-A1 B1", "(Neg (Intersect Ref(A1) Ref(B1)))"},
      {"@A1 B1", "(Intersect (At Ref(A1)) Ref(B1))"},
      {"(A1,B1)", "(Paren (Union Ref(A1) Ref(B1)))"},
      {"(A1,B1 C1)", "(Paren (Union Ref(A1) (Intersect Ref(B1) Ref(C1))))"},
      {"SUM(A1,B1)", "SUM(Ref(A1),Ref(B1))"},
      {"SUM((A1,B1))", "SUM((Paren (Union Ref(A1) Ref(B1))))"},
      {"SUM(A1,,2)", "SUM(Ref(A1),_,2)"},
      {"F(,)", "F(_,_)"},
      {"F(1,)", "F(1,_)"},
      {"NOW()", "NOW()"},
      {"F(1)(2)", "Invoke(F(1);2)"},
      {"(x)(2)", "Invoke((Paren Name(x));2)"},
      {"LAMBDA(x,x+1)(2)", "Invoke(LAMBDA(Name(x),(Add Name(x) 1));2)"},
      {"=A1", "Ref(A1)"},
      {"{1,-2;\"a\",TRUE}", "{1,-2;\"a\",TRUE}"},
      {"{-1,+2}", "{-1,2}"},
      {"{#N/A}", "{#N/A}"},
      {"\"a\"\"b\"", "\"a\"b\""},
      {"#DIV/0!", "#DIV/0!"},
      {"Sheet1!#REF!", "#REF!"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dump(c.text), c.tree) << c.text;
}

// The prefix _xlfn. is dropped, while _xludf. stays in lower case before the upper-cased name. A
// call turns into an operator node only when its arguments suit the operator: SINGLE with two
// arguments and ANCHORARRAY of a range stay calls.
TEST(Parser, FunctionNamesAndTheirOperatorForms) {
  const ParseCase cases[] = {
      {"sum(1)", "SUM(1)"},
      {"_xlfn.xlookup(1,A:A,B:B)", "XLOOKUP(1,Ref(A:A),Ref(B:B))"},
      {"_XLUDF.myfn(1)", "_xludf.MYFN(1)"},
      {"_xludf.MyFn(1)", "_xludf.MYFN(1)"},
      {"_xlfn.SINGLE(A1)", "(At Ref(A1))"},
      {"@A1", "(At Ref(A1))"},
      {"@A1:B2", "(At Ref(A1:B2))"},
      {"SINGLE(1,2)", "SINGLE(1,2)"},
      {"_xlfn.ANCHORARRAY(A1)", "(Spill Ref(A1))"},
      {"ANCHORARRAY(A1:B2)", "ANCHORARRAY(Ref(A1:B2))"},
      {"_xlfn._TRO_ALL(A1:B9)", "(TrimAll Ref(A1:B9))"},
      {"_TRO_LEADING(x)", "(TrimLeading Name(x))"},
      {"_xlfn._TRO_TRAILING(A:C)", "(TrimTrailing Ref(A:C))"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dump(c.text), c.tree) << c.text;
}

// Text past the grid falls back to names: XFD is the last column and 1048576 the last row, so XFE1
// and A1048577 are names. Corners keep the order they were typed in, as B2:A1 shows. Before "["
// even a1 is taken as a table name, but not once a space stands between them.
TEST(Parser, ReferencesAndNames) {
  const ParseCase cases[] = {
      {"A1:B2", "Ref(A1:B2)"},
      {"$A$1:B$2", "Ref($A$1:B$2)"},
      {"B2:A1", "Ref(B2:A1)"},
      {"Sheet1!$A$1:B2", "Ref(Sheet1!$A$1:B2)"},
      {"'Jan:Mar'!B2", "Ref(Jan:Mar!B2)"},
      {"Jan:Mar!B2", "Ref(Jan:Mar!B2)"},
      {"A1:'Sheet2'!B2", "(Range Ref(A1) Ref(Sheet2!B2))"},
      {"A1:B2:C3", "(Range Ref(A1:B2) Ref(C3))"},
      {"3:5", "Ref(3:5)"},
      {"$1:$3", "Ref($1:$3)"},
      {"5:3", "Ref(5:3)"},
      {"Sheet1!1:3", "Ref(Sheet1!1:3)"},
      {"1:1048576", "Ref(1:1048576)"},
      {"A:C", "Ref(A:C)"},
      {"$B:D", "Ref($B:D)"},
      {"a:c", "Ref(A:C)"},
      {"$A:$C", "Ref($A:$C)"},
      {"C:A", "Ref(C:A)"},
      {"XFD:XFD", "Ref(XFD:XFD)"},
      {"XFE:XFE", "(Range Name(XFE) Name(XFE))"},
      {"ABCD:ABCE", "(Range Name(ABCD) Name(ABCE))"},
      {"1:A", "(Range 1 Name(A))"},
      {"A1#", "(Spill Ref(A1))"},
      {"Sheet2!C3#", "(Spill Ref(Sheet2!C3))"},
      {"A1.:B9", "(TrimLeading Ref(A1:B9))"},
      {"A:.C", "(TrimTrailing Ref(A:C))"},
      {"1.:.5", "(TrimAll Ref(1:5))"},
      {"A1.:INDEX(B:B,5)", "(TrimLeading (Range Ref(A1) INDEX(Ref(B:B),5)))"},
      {"Rate", "Name(Rate)"},
      {"Sheet1!Rate", "Name(Sheet1!Rate)"},
      {"'My Sheet'!Rate", "Name(My Sheet!Rate)"},
      {"_xleta.sum", "Name(SUM)"},
      {"_xleta.", "Name()"},
      {"A0", "Name(A0)"},
      {"A1048577", "Name(A1048577)"},
      {"XFE1", "Name(XFE1)"},
      {"A1B", "Name(A1B)"},
      {"Table1[[#Headers],[Qty]:[Price]]", "Struct(Table1|Headers|Qty|Price)"},
      {"Table1 [Qty]", "Struct(Table1|-|Qty|-)"},
      {"[@Qty]*2", "(Mul Struct(|ThisRow|Qty|-) 2)"},
      {"T1[V]", "Struct(T1|-|V|-)"},
      {"a1[[#Totals],[x]]", "Struct(a1|Totals|x|-)"},
      {"A1 [x]", "error: unexpected `[x]` @3"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dump(c.text), c.tree) << c.text;
}

// The true flag makes "," the decimal mark, ";" the argument or array row separator and "\" the
// array column separator. The dump still uses the English signs, and SUMA is left untranslated.
TEST(Parser, SpanishSeparators) {
  EXPECT_EQ(parse_dump("SUMA(1,5;2)", true), "SUMA(1.5,2)");
  EXPECT_EQ(parse_dump("{VERDADERO\\FALSO;1\\2}", true), "{TRUE,FALSE;1,2}");
  EXPECT_EQ(parse_dump("{VERDADERO}", false), "error: array constants may only contain constants, found `VERDADERO` @10");
  EXPECT_EQ(parse_dump("{SI}", true), "error: array constants may only contain constants, found `SI` @3");
}

// Positions count from zero after a leading "=", so "=2*1E999" reports 2. Some errors point at the
// start of the offending token ("A1,B1" gives 2, the comma) and others just past it ("Sheet1!1"
// gives 8). A missing operand at the end reports 0, but a missing ")" reports the text's length.
TEST(Parser, ErrorMessagesAndPositions) {
  const ParseCase cases[] = {
      {"==A1", "error: unexpected `=` @1"},
      {"A1,B1", "error: unexpected `,` @2"},
      {"1(2)", "error: unexpected `(` @1"},
      {"(1", "error: expected `)`, found end of formula @2"},
      {"(1 2", "error: expected `)`, found `2` @3"},
      {"1+", "error: unexpected end of formula @0"},
      {")", "error: unexpected `)` @1"},
      {"", "error: unexpected end of formula @0"},
      {"Sheet1!1", "error: expected a reference after the sheet name, found `1` @8"},
      {"Sheet1!#N/A", "error: expected a reference after the sheet name, found `#N/A` @11"},
      {"{1,2;3}", "error: array rows must have the same length @7"},
      {"{1,A1}", "error: array constants may only contain constants, found `A1` @5"},
      {"{1,-A}", "error: expected a number in array, found `A` @5"},
      {"{}", "error: array constants may only contain constants, found `}` @2"},
      {"{1;}", "error: array constants may only contain constants, found `}` @4"},
      {"{1 2}", "error: expected `,`, `;` or `}`, found `2` @4"},
      {"{(1)}", "error: array constants may only contain constants, found `(` @2"},
      {"F(1 2)", "error: expected `,` or `)`, found `2` @5"},
      {"SUM(1;2)", "error: expected `,` or `)`, found `;` @6"},
      {"A1:B2#", "error: unexpected `#` @5"},
      {"0:5", "error: unexpected `0` @1"},
      {"1:1048577", "error: unexpected `1` @1"},
      {"Jan:Mar!Rate", "error: invalid 3-D reference @12"},
      {"Table1[[A],[B],[C]]", "error: a structured reference names at most two columns @6"},
      {"[[A],[B],[C]]+1", "error: a structured reference names at most two columns @13"},
      {"x+\"abc", "error: unterminated text @2"},
      {"=1E999", "error: number is too large @0"},
      {"=2*1E999", "error: number is too large @2"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dump(c.text), c.tree) << c.text;
}

TEST(Parser, LengthLimitCountsCharactersAfterTheEqualsSign) {
  // The size starts at 1 and grows by 2, so it stays odd: 8189 + 2 is still below 8192 and grows
  // to 8191, where the loop stops.
  std::string max = "1";
  while (max.size() + 2 < MAX_FORMULA_CHARS) max += "+1";
  ASSERT_EQ(max.size(), 8191u);
  max += "1";  // 8192 characters
  EXPECT_TRUE(parse_formula(max).ok());
  // This text is 8193 characters long in all, because the "=" is not counted.
  EXPECT_TRUE(parse_formula("=" + max).ok());
  const auto over = parse_formula(max + "1");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), (ParseError{"formula is longer than 8192 characters", 0}));

  // Letters outside ASCII: more than 8192 bytes, but no more than 8192 characters.
  std::string wide = "\"";
  // Each letter takes two bytes, so with its quotes the text has 8192 characters in 16382 bytes.
  for (int i = 0; i < 8190; ++i) wide += "\xc3\xa9";
  wide += "\"";
  EXPECT_TRUE(parse_formula(wide).ok());
  EXPECT_FALSE(parse_formula(wide + "&1").ok());
}

TEST(Parser, ArgumentAndNestingLimits) {
  auto call = [](int n) {
    std::string s = "F(";
    for (int i = 0; i < n; ++i) s += i ? ",1" : "1";
    return s + ")";
  };
  const auto ok = parse_formula(call(255));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ((*ok)->as<Expr::Call>()->args.size(), 255u);
  // The length is 2 + 1 + 255 * 2 + 1 = 514, and the error is reported there, at the end of the
  // text.
  const std::string over = call(256);
  EXPECT_EQ(parse_dump(over), "error: too many arguments @" + std::to_string(over.size()));

  auto nest = [](std::size_t n, std::string inner) { return std::string(n, '(') + inner + std::string(n, ')'); };
  const std::string minus_255 = std::string(255, '-');
  EXPECT_TRUE(parse_formula(minus_255 + "1").ok());
  // The 256th sign stands at offset 255 and the error is placed just after it.
  EXPECT_EQ(parse_dump(std::string(256, '-') + "1"), "error: formula is nested too deeply @256");
  // A postfix "%" counts as one more level.
  EXPECT_TRUE(parse_formula(std::string(254, '-') + "1%").ok());
  EXPECT_EQ(parse_dump(minus_255 + "1%"), "error: formula is nested too deeply @256");
  // Parentheses and the arguments of TRIMRANGE open no level: as many as the length limit allows.
  EXPECT_TRUE(parse_formula(nest(MAX_FORMULA_CHARS / 2 - 1, "1")).ok());
  EXPECT_TRUE(parse_formula(nest(300, minus_255 + "1")).ok());
  EXPECT_TRUE(parse_formula("TRIMRANGE(" + minus_255 + "1,3,3)").ok());
  // Unlike TRIMRANGE, an ordinary call opens a level for its argument, so the 255 signs inside it
  // are one too many. Position 257 is the two characters of "F(" plus those signs.
  EXPECT_EQ(parse_dump("F(" + minus_255 + "1)"), "error: formula is nested too deeply @257");
  // A run of groups: each goes on after its inner group's ")".
  EXPECT_EQ(parse_dump("((1)+2)*3"), "(Mul (Paren (Add (Paren 1) 2)) 3)");
  EXPECT_EQ(parse_dump("(((x)(2))%,A1)"), "(Paren (Union (Percent (Paren Invoke((Paren Name(x));2))) Ref(A1)))");
  EXPECT_EQ(parse_dump("((1)"), "error: expected `)`, found end of formula @4");
  EXPECT_EQ(parse_dump("((1)2)"), "error: expected `)`, found `2` @4");
}

TEST(Parser, NormalizeFunctionName) {
  // One _xlfn. is removed, not a run of them, so the second survives as part of the name. Only
  // ASCII letters are upper-cased. The last literals are split after \xbc because "b" and "e" are
  // hex digits and would otherwise extend the escape.
  const std::pair<const char*, const char*> cases[] = {
      {"sum", "SUM"},
      {"_xlfn.xlookup", "XLOOKUP"},
      {"_xlfn._xlws.sort", "SORT"},
      {"_xlws.filter", "FILTER"},
      {"_xlfn._xlfn.X", "_XLFN.X"},
      {"_xludf.MyFn", "_xludf.MYFN"},
      {"_xludf.", "_xludf."},
      {"_xlfn.", ""},
      {"\xc3\xbc" "ber", "\xc3\xbc" "BER"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_function_name(in), out) << in;
}

// Rows are written from 1 but stored from 0, so "1048576" gives 1048575, the last valid index.
TEST(Parser, RowNumbers) {
  EXPECT_EQ(parse_row_number("1")->row, 0u);
  EXPECT_FALSE(parse_row_number("1")->absolute);
  EXPECT_TRUE(parse_row_number("$5")->absolute);
  EXPECT_EQ(parse_row_number("$$5")->row, 4u);
  EXPECT_EQ(parse_row_number("1048576")->row, 1048575u);
  for (const char* s : {"", "$", "0", "1048577", "99999999999", "1a", "-1"}) EXPECT_FALSE(parse_row_number(s)) << s;
}

// A sheet on the first cell covers the whole merged range. A sheet on the second cell alone blocks
// the merge, since the two corners would no longer share one prefix.
TEST(Parser, MakeBinaryMergesTwoCellsIntoOneRange) {
  auto cell = [](RefSheet sheet, std::uint32_t row, std::uint32_t col) {
    return make_ref(FormulaRef{std::move(sheet), RefArea::make_cell(CellAddress{row, col, false, false})});
  };
  EXPECT_EQ(testing::dump(make_binary(BinaryOp::Range, cell(RefSheet::one("S"), 0, 0), cell(RefSheet::current(), 1, 1))),
            "Ref(S!A1:B2)");
  EXPECT_EQ(testing::dump(make_binary(BinaryOp::Range, cell(RefSheet::current(), 0, 0), cell(RefSheet::one("S"), 1, 1))),
            "(Range Ref(A1) Ref(S!B2))");
  EXPECT_EQ(testing::dump(make_binary(BinaryOp::Union, cell(RefSheet::current(), 0, 0), cell(RefSheet::current(), 1, 1))),
            "(Union Ref(A1) Ref(B2))");
}

TEST(Parser, TreesCompareStructurally) {
  auto a = parse_formula("SUM(A1:B2,\"x\",{1,2})+Table1[@Qty]");
  auto b = parse_formula("sum(a1:b2,\"x\",{1,2})+Table1[@Qty]");
  auto c = parse_formula("SUM(A1:B2,\"y\",{1,2})+Table1[@Qty]");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  // Case differences are already gone here, because the parser upper-cases function names and
  // column letters.
  EXPECT_TRUE(expr_equal(*a, *b));
  EXPECT_FALSE(expr_equal(*a, *c));
  EXPECT_FALSE(expr_equal(*a, nullptr));
}

}  // namespace
}  // namespace quorvel::formula
