/*
 * Prints expression trees as formula text and checks both the exact text and that it survives
 * being parsed again. Trees come from the parser or are built by hand, since builders can make
 * shapes that need parentheses or prefixes the parser's own trees do not. Further tests cover
 * sheet name quoting, R1C1 style and structured references. The last two compare ShiftedPrinter,
 * built once for a tree, with print_formula_shifted and then check its in-place matching against
 * its own output.
 */
#include <gtest/gtest.h>

#include <string>

#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/tests/tree_dump.hpp"

namespace quorvel::formula {
namespace {

// Parses the text and prints the tree in A1 style. A parse failure comes back as a string too,
// without its position, so a failing comparison shows the message instead of dereferencing a
// missing tree.
std::string reprint(std::string_view text) {
  auto r = parse_formula(text);
  if (!r) return "error: " + r.error().message;
  return print_formula_a1(**r);
}

// Indexes count from 0 with the row first, so cell(0, 1) is B1. The absolute flags follow the same
// order.
ExprPtr cell(std::uint32_t row, std::uint32_t col, bool row_abs = false, bool col_abs = false) {
  return make_ref(FormulaRef{RefSheet::current(), RefArea::make_cell(CellAddress{row, col, row_abs, col_abs})});
}

struct PrintCase {
  const char* text;
  const char* printed;
};

// Typed parentheses are kept, even doubled ones, while spaces, letter case and number spelling are
// normalised. Quotes go when a sheet name does not need them, except after a range colon: an
// unquoted pair such as Jan:Mar!B2 reads as a span of sheets.
TEST(Printer, ParsedFormulasPrintInNormalForm) {
  const PrintCase cases[] = {
      {"=sum(a1:b2)", "SUM(A1:B2)"},
      {"A1 + B1", "A1+B1"},
      {"SUM( A1 , B1 )", "SUM(A1,B1)"},
      {"IF(A1,,2)", "IF(A1,,2)"},
      {"NOW()", "NOW()"},
      {"(A1,B2)", "(A1,B2)"},
      {"A1:B5 B2:C3", "A1:B5 B2:C3"},
      {"SUM (A1)", "SUM (A1)"},
      {"-2^2", "-2^2"},
      {"((1+2))*3", "((1+2))*3"},
      {"1.50+1E+3+.5", "1.5+1000+0.5"},
      {"\"a\"\"b\"", "\"a\"\"b\""},
      {"{1,-2;\"a\",TRUE}", "{1,-2;\"a\",TRUE}"},
      {"#n/a", "#N/A"},
      {"true", "TRUE"},
      {"'Sheet1'!A1", "Sheet1!A1"},
      {"'My Sheet'!A1", "'My Sheet'!A1"},
      {"'O''Brien'!$A$1", "'O''Brien'!$A$1"},
      {"'Jan:Mar'!B2", "Jan:Mar!B2"},
      {"'Jan 1:Mar'!A1", "'Jan 1:Mar'!A1"},
      {"'Jan:Feb 2'!B2", "'Jan:Feb 2'!B2"},
      {"A1:'Sheet2'!B2", "A1:'Sheet2'!B2"},
      {"Sheet1!Rate", "Sheet1!Rate"},
      {"'My Sheet'!Rate", "'My Sheet'!Rate"},
      {"$a$1:b2", "$A$1:B2"},
      {"b:d+3:5+$1:$3", "B:D+3:5+$1:$3"},
      {"A1.:B9+$A:.$C+1:.5+A1.:.B9", "A1.:B9+$A:.$C+1:.5+A1.:.B9"},
      {"A1.:INDEX(B:B,5)", "A1.:INDEX(B:B,5)"},
      {"_xlfn._TRO_LEADING(A1)", "TRIMRANGE(A1,1,1)"},
      {"_xlfn._TRO_ALL(data)", "TRIMRANGE(data,3,3)"},
      {"_xlfn._TRO_TRAILING(#REF!)", "#REF!"},
      {"_xlfn.ANCHORARRAY(#REF!)", "ANCHORARRAY(#REF!)"},
      {"_xlfn.SINGLE(A1)", "@A1"},
      {"_xlfn.ANCHORARRAY(A1)+Sheet2!B1#", "A1#+Sheet2!B1#"},
      {"_xlfn.xlookup(1,A:A,B:B)", "XLOOKUP(1,A:A,B:B)"},
      {"_xludf.myFn(1)", "_xludf.MYFN(1)"},
      {"LAMBDA(x,y,x+y)(1,2)", "LAMBDA(x,y,x+y)(1,2)"},
      {"_xlfn.LET(_xlpm.a,1,_xlpm.a*2)", "LET(_xlpm.a,1,_xlpm.a*2)"},
      {"table1[qty]", "table1[qty]"},
      {"Table1[[#This Row],[Unit Price]]", "Table1[@[Unit Price]]"},
      {"Table1 [@Qty]", "Table1[@Qty]"},
      {"[@[Qty]]", "[@Qty]"},
      {"Table1[[#Headers],[#Data]]", "Table1[[#Headers],[#Data]]"},
      {"Table1[[Qty],[Price]]", "Table1[[Qty]:[Price]]"},
      {"Table1[[#All],[Qty]:[Price]]", "Table1[[#All],[Qty]:[Price]]"},
      {"Table1[#totals]", "Table1[#Totals]"},
      {"Table1[]", "Table1[]"},
      {"Table1[@]", "Table1[@]"},
      {"Table1[a']b]", "Table1[a']b]"},
      {"Table1[[ Sales ]]", "Table1[[ Sales ]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(reprint(c.text), c.printed) << c.text;
}

TEST(Printer, BuiltTrees) {
  EXPECT_EQ(print_formula_a1(*make_text("a\"b")), "\"a\"\"b\"");
  // A #REF! operand swallows the operator, as "#" or a trim around it would have no reference to
  // act on.
  EXPECT_EQ(print_formula_a1(*make_unary(UnaryOp::Spill, make_error(core::ErrorKind::Ref))), "#REF!");
  EXPECT_EQ(print_formula_a1(*make_unary(UnaryOp::TrimAll, make_error(core::ErrorKind::Ref))), "#REF!");
  // A single cell has no colon to carry the dot, so the trim becomes a call. Its two numbers trim
  // rows and columns alike: 1 for leading, 2 for trailing and 3 for both.
  EXPECT_EQ(print_formula_a1(*make_unary(UnaryOp::TrimLeading, cell(0, 0))), "TRIMRANGE(A1,1,1)");
  EXPECT_EQ(print_formula_a1(*make_unary(UnaryOp::TrimAll, make_name("data"))), "TRIMRANGE(data,3,3)");
  EXPECT_EQ(print_formula_a1(*make_name("My Sheet!Total")), "'My Sheet'!Total");
  // The name is split at its last "!", so everything before that is the sheet.
  EXPECT_EQ(print_formula_a1(*make_name("a b!c!Total")), "'a b!c'!Total");
  // Equal corners do not collapse: a range of one cell stays distinct from a cell.
  EXPECT_EQ(print_formula_a1(*make_ref(FormulaRef{RefSheet::current(), RefArea::make_range({0, 0}, {0, 0})})), "A1:A1");
  EXPECT_EQ(print_formula_a1(*make_call("IF", {cell(0, 0), make_missing(), make_number(2)})), "IF(A1,,2)");
}

// Trees that rewriting or other callers build can have shapes the parser never produces; they
// print so that the text reads back with the same meaning.
TEST(Printer, BuiltShapesReadBackWithTheirMeaning) {
  // Two of the trees below use this node. It is const and so copied, not moved, which leaves it
  // intact for the second use.
  const auto add = make_binary_node(BinaryOp::Add, make_number(1), make_number(2));
  // Right operands of left-grouping operators need parentheses: 1-(2-3) is 2, but 1-2-3 is -4.
  // Names that would read as a number, a boolean or nothing get _xleta. in front, and _XLFN.X gets
  // one more _xlfn. because the parser strips one. The last number has 16 digits and prints
  // rounded.
  const std::pair<ExprPtr, const char*> cases[] = {
      {make_unary(UnaryOp::Neg, add), "-(1+2)"},
      {make_unary(UnaryOp::ImplicitIntersection, make_binary_node(BinaryOp::Add, cell(0, 0), cell(0, 1))), "@(A1+B1)"},
      {make_binary_node(BinaryOp::Mul, add, make_number(3)), "(1+2)*3"},
      {make_binary_node(BinaryOp::Sub, make_number(1), make_binary_node(BinaryOp::Sub, make_number(2), make_number(3))), "1-(2-3)"},
      {make_binary_node(BinaryOp::Pow, make_number(2), make_binary_node(BinaryOp::Pow, make_number(3), make_number(2))), "2^(3^2)"},
      {make_unary(UnaryOp::Percent, make_unary(UnaryOp::Neg, make_number(1))), "(-1)%"},
      {make_binary_node(BinaryOp::Range, make_unary(UnaryOp::Neg, cell(0, 0)), cell(0, 1)), "(-A1):B1"},
      {make_binary_node(BinaryOp::Union, cell(0, 0), cell(0, 1)), "(A1,B1)"},
      {make_call("SUM", {make_binary_node(BinaryOp::Union, cell(0, 0), cell(0, 1))}), "SUM((A1,B1))"},
      {make_binary_node(BinaryOp::Intersect, make_number(1), cell(0, 0)), "(1) A1"},
      {make_expr(Expr::Invoke{make_name("f"), {make_number(1)}}), "(f)(1)"},
      {make_unary(UnaryOp::Spill, make_ref(FormulaRef{RefSheet::current(), RefArea::make_range({0, 0}, {1, 1})})),
       "ANCHORARRAY(A1:B2)"},
      {make_binary_node(BinaryOp::Range, cell(0, 0), make_ref(FormulaRef{RefSheet::one("Sheet2"), RefArea::make_cell({1, 1})})),
       "A1:'Sheet2'!B2"},
      {make_binary_node(BinaryOp::Range, make_number(3), make_number(5)), "(3):5"},
      {make_name("1X"), "_xleta.1X"},
      {make_name("TRUE"), "_xleta.TRUE"},
      {make_name(""), "_xleta."},
      {make_call("_XLFN.X", {make_number(1)}), "_xlfn._XLFN.X(1)"},
      {make_call("", {}), "_xlfn.()"},
      {make_number(999999999999999.9), "1E+15"},
  };
  for (const auto& [tree, text] : cases) {
    const std::string printed = print_formula_a1(*tree);
    EXPECT_EQ(printed, text);
    // Texts are compared and not trees, because the added parentheses come back as nodes of their
    // own that the built tree lacks.
    EXPECT_EQ(reprint(printed), printed) << printed;
  }
}

// Parsed shapes whose plain text would read as something else.
TEST(Printer, ParsedShapesThatNeedParentheses) {
  const PrintCase cases[] = {
      {"3 :5", "(3):5"},             // a number before ":" and a digit reads as whole rows
      {". :A", "(.):A"},             // "." before ":" reads as a trim operator
      {"g:_xleta.D", "(g):D"},       // g:D reads as whole columns
      {"_:\r.S", "_:(.S)"},          // ":." reads as a trim operator
      {"1 .:A1", "TRIMRANGE(1:A1,1,1)"},
      {"_xleta.1e5", "_xleta.1E5"},  // the name 1E5, not the number
      {"_xlfn.SINGLE(A1:A9+1)", "@(A1:A9+1)"},
      {"_xlfn._TRO_LEADING(1:X)", "TRIMRANGE(1:X,1,1)"},
      {"_xlfn._TRO_ALL(A1:F(1))", "A1.:.F(1)"},
      {"_xlfn._TRO_TRAILING(A1:'S 2'!B1)", "TRIMRANGE(A1:'S 2'!B1,2,2)"},
      // A1:B1# reads as the range A1:B1 and then a "#" with no cell.
      {"SUM(A1:_xlfn.ANCHORARRAY(B1))", "SUM(A1:(B1#))"},
      {"$A$1:_xlfn.ANCHORARRAY($B$1)", "$A$1:($B$1#)"},
      {"Sheet1!A1:_xlfn.ANCHORARRAY(B1)", "Sheet1!A1:(B1#)"},
      {"A2+A1:_xlfn.ANCHORARRAY(B1)", "A2+A1:(B1#)"},
      {"_xlfn._TRO_LEADING(A1:_xlfn.ANCHORARRAY(B1))", "A1.:(B1#)"},
      {"_xlfn._TRO_ALL(A1:_xlfn.ANCHORARRAY(B1))", "TRIMRANGE(A1:(B1#),3,3)"},
      // Where the parser forms no range first, the spill needs nothing.
      {"A1:B1:_xlfn.ANCHORARRAY(C1)", "A1:B1:C1#"},
      {"A1:_xlfn.ANCHORARRAY(Sheet2!B1)", "A1:'Sheet2'!B1#"},
      {"INDEX(A:A,1):_xlfn.ANCHORARRAY(B1)", "INDEX(A:A,1):B1#"},
      {"_xlfn.ANCHORARRAY(A1):B1", "A1#:B1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reprint(c.text), c.printed) << c.text;
    // Reading the expected text again shows that parentheses added once do not pile up: (3):5 must
    // not become ((3)):5.
    EXPECT_EQ(reprint(c.printed), c.printed) << c.printed;
  }
}

TEST(Printer, SheetNameQuoting) {
  // These would read as something else or break the syntax if left bare: numbers, cells, booleans
  // in either case, an empty name and names holding signs the grammar uses.
  for (const char* name : {"2024", "A1", "true", "FALSE", "Q1 Plan", "", "a-b", "x!", "XFD1048576", ".5", "a$b", "it's"})
    EXPECT_TRUE(sheet_name_needs_quoting(name)) << name;
  // ABCD1 needs no quotes because column ABCD lies past XFD, the last column.
  for (const char* name : {"Data_2024", "Summary", "\xc3\x9c" "bersicht", "Q1.Plan", "ABCD1", "A1.", "true1", "_x"})
    EXPECT_FALSE(sheet_name_needs_quoting(name)) << name;
  EXPECT_EQ(quote_sheet_name("O'Brien"), "'O''Brien'");
  EXPECT_EQ(quote_sheet_name("Q1 '24"), "'Q1 ''24'");
  EXPECT_EQ(quote_sheet_name("Summary"), "Summary");
}

// Relative parts print as the distance from the base and absolute ones as numbers counted from 1.
// With the base at row 1, column 1, cell(4, 0) gives 4 - 1 = 3 and 0 - 1 = -1, hence R[3]C[-1].
TEST(Printer, R1C1RelativeToTheBaseCell) {
  const RefStyle base = RefStyle::r1c1(1, 1);  // B2
  auto r1c1 = [&](const ExprPtr& e) {
    std::string s;
    print_formula(*e, s, base);
    return s;
  };
  EXPECT_EQ(r1c1(cell(1, 1)), "RC");
  EXPECT_EQ(r1c1(cell(0, 1)), "R[-1]C");
  EXPECT_EQ(r1c1(cell(2, 1, true, true)), "R3C2");
  EXPECT_EQ(r1c1(cell(4, 0)), "R[3]C[-1]");
  // A single whole row prints one part instead of repeating it on both sides of a colon.
  EXPECT_EQ(r1c1(make_ref(FormulaRef{RefSheet::current(), RefArea::make_rows(2, 2, false, false)})), "R[1]");
  EXPECT_EQ(r1c1(make_ref(FormulaRef{RefSheet::current(), RefArea::make_rows(4, 4, true, true)})), "R5");
  EXPECT_EQ(r1c1(make_ref(FormulaRef{RefSheet::current(), RefArea::make_rows(0, 2, true, true)})), "R1:R3");
  EXPECT_EQ(r1c1(make_ref(FormulaRef{RefSheet::one("S 1"), RefArea::make_cols(1, 3, false, true)})), "'S 1'!C:C4");
  EXPECT_EQ(r1c1(make_ref(FormulaRef{RefSheet::current(), RefArea::make_range({1, 1}, {3, 2, true, false})})), "RC:R4C[1]");
  // The trim operator needs a colon to hold its dot, so here the single row is written out twice.
  EXPECT_EQ(r1c1(make_unary(UnaryOp::TrimLeading, make_ref(FormulaRef{RefSheet::current(), RefArea::make_rows(1, 1, false, false)}))),
            "R.:R");
}

// The last argument of print_structured_ref chooses between "@" and the long [#This Row] form. It
// changes nothing for the other specifiers.
TEST(Printer, StructuredReferences) {
  auto sref = [](std::string table, std::vector<TableSpecifier> specs, std::optional<std::string> first,
                 std::optional<std::string> last = std::nullopt) {
    return StructuredRef{std::move(table), std::move(specs), std::move(first), std::move(last)};
  };
  using TS = TableSpecifier;
  EXPECT_EQ(print_structured_ref(sref("Table1", {}, "a]b"), true), "Table1[a']b]");
  EXPECT_EQ(print_structured_ref(sref("Table1", {}, "#x'y"), true), "Table1['#x''y]");
  EXPECT_EQ(print_structured_ref(sref("Table1", {TS::ThisRow}, "Unit Price"), true), "Table1[@[Unit Price]]");
  EXPECT_EQ(print_structured_ref(sref("Table1", {TS::ThisRow}, "Unit Price"), false), "Table1[[#This Row],[Unit Price]]");
  EXPECT_EQ(print_structured_ref(sref("", {TS::ThisRow}, "Qty"), true), "[@Qty]");
  EXPECT_EQ(print_structured_ref(sref("T", {TS::ThisRow}, std::nullopt), false), "T[#This Row]");
  EXPECT_EQ(print_structured_ref(sref("T", {TS::Headers, TS::Headers}, std::nullopt), true), "T[[#Headers],[#Headers]]");
  EXPECT_EQ(print_structured_ref(sref("T", {TS::Totals}, "Qty"), true), "T[[#Totals],[Qty]]");
  // Names that would read back differently keep the long form.
  EXPECT_EQ(print_structured_ref(sref("T", {}, "@x"), true), "T[[@x]]");
  // An empty column name needs its own brackets, since T[] is the form that names no column.
  EXPECT_EQ(print_structured_ref(sref("T", {}, ""), true), "T[[]]");
  EXPECT_EQ(print_structured_ref(sref("T", {TS::ThisRow}, ""), true), "T[[#This Row],[]]");
  EXPECT_EQ(print_structured_ref(sref("T", {TS::ThisRow}, "\tx"), true), "T[@[\tx]]");
  // Each of the four special characters gets its own quote in front, so a'[#] grows from 5 to 9
  // characters.
  EXPECT_EQ(escape_column_name("a'[#]"), "a'''['#']");
}

// print(parse(print(parse(x)))) == print(parse(x)).
TEST(Printer, PrintingIsAFixedPoint) {
  const char* const corpus[] = {
      "SUM(A1:B2)*2-'My Sheet'!$C$3/Sheet2!D4^2",
      "'2024'!A1+'A1'!B2+'TRUE'!C3+'O''Brien'!D4+''!E5+'.5'!F6",
      "'Jan 1:Mar'!A1+Jan:Mar!B2:C3+'x y'!1:3+Data!B:D",
      "Table1[[#Headers],[Qty]:[Price]]+Table1[@Qty]+[@[Unit Price]]+Table1[#All]+T[[ a ]]+T[[@x]]",
      "{1,-2.5;\"a\"\"b\",TRUE;#N/A,FALSE}",
      "#REF!+#DIV/0!+#NULL!+#VALUE!+#NAME?+#NUM!+#GETTING_DATA+#SPILL!+#CALC!",
      "LAMBDA(x,y,x*y)(2,3)+_xlfn.LAMBDA(_xlpm.a,_xlpm.a+1)(1)",
      "_xlfn.XLOOKUP(A1,B:B,C:C)+_xlfn._xlws.SORT(A1:A9)+_xludf.f(1)+_xlfn._xlfn.G(2)",
      "_xlfn.SINGLE(A1:A9)+_xlfn.ANCHORARRAY(B1)+_xlfn._TRO_ALL(A1:C9)+_xlfn._TRO_LEADING(F(1))",
      "A1.:B9+A:.C+1.:.5+A1.:INDEX(B:B,5)+(A1,B1:C2) D4",
      "IF(A1>0,\"pos\",IF(A1<0,\"neg\",\"zero\"))&TEXT(NOW(),\"yyyy\")",
      "-2^2+2^-2+-5%+5%%+@A1:B2+A1#",
      "999999999999999.9+9.9999999999999999e-10+1e15+1.5e-10+123456789012345678",
      "_xleta.SUM+_xleta.1x+_xleta.true+_xleta.A1+_xleta._xleta.X",
      "SUM (A1) (B1) C1 #REF!",
  };
  for (const char* text : corpus) {
    const std::string once = reprint(text);
    // The search is anchored at offset 0, so only a leading "error" counts. Without this check a
    // formula that fails to parse could pass, if its error text failed with the same message.
    ASSERT_NE(once.rfind("error", 0), 0u) << text << " -> " << once;
    EXPECT_EQ(reprint(once), once) << text;
  }
}

// A tree printed once with gaps for its references prints, moved by any shift, what printing the
// tree moved prints, and is off the grid exactly when that is: references of every kind and sheet,
// the range and trim operators, spills, unions and intersections, absolute parts, and moves past the
// grid's edges.
TEST(Printer, ShiftedPrinterPrintsWhatTheMovedTreePrints) {
  const char* const formulas[] = {
      "A1*B1",
      "SUM($A$2:A2)",
      "IF(E2>50000,\"high\",IF(E2>5000,\"mid\",\"low\"))",
      "VLOOKUP(C2,$K$2:$M$1001,2,FALSE)",
      "SUMIFS($M$2:$M$1001,$N$2:$N$1001,D2)",
      "Sheet2!A1+'My Sheet'!$B3+Sheet2:Sheet4!C$4",
      "SUM(A:A,2:3,$C:D,$5:6)",
      "A1:.B9+SUM(A1.:.C3)+A1:INDEX(B1:B10,3)",
      "A1#+SUM(B2:B3 B3:C4,(A1,B2))",
      "-A1^2%&\"x\"",
      "{1,2;3,4}",
      "XFD1048576+A1",
      "LET(x,A1,x*2)",
      "1+2",
  };
  // Each pair is rows, then columns. On a grid of 1048576 rows and 16384 columns, {1048575, 0}
  // takes row 1 to the last row and pushes row 2 off. Formulas without relative references stay on
  // the grid whatever the shift.
  const std::int64_t shifts[][2] = {{0, 0},  {1, 0},  {-1, 0}, {0, 1}, {0, -1},          {5, 3},
                                    {-5, -3}, {1048575, 0}, {0, 16383}, {-1048576, -16384}, {3, -2}};
  for (const char* text : formulas) {
    auto tree = parse_formula(text);
    ASSERT_TRUE(tree.ok()) << text;
    // One printer serves all the shifts, so anything left over from one print would show up in the
    // next.
    const ShiftedPrinter printer(**tree);
    for (const auto& shift : shifts) {
      // The prefix proves that both printers append to the string and do not replace what it
      // holds.
      std::string want = "kept ";
      std::string got = "kept ";
      const bool want_on = print_formula_shifted(**tree, want, shift[0], shift[1]);
      const bool got_on = printer.print(got, shift[0], shift[1]);
      EXPECT_EQ(got_on, want_on) << text << " moved by " << shift[0] << "," << shift[1];
      // Off the grid only the return values must agree, and the text left behind is not compared.
      if (want_on) EXPECT_EQ(got, want) << text << " moved by " << shift[0] << "," << shift[1];
    }
  }
}

// Comparing a text in place with the moved tree answers what printing it and comparing would: the
// moved text itself, the text one row or column off, cut short, run on, with a "$" more or less, a
// leading zero, and a digit changed.
TEST(Printer, ShiftedPrinterMatchesExactlyWhatItPrints) {
  // ZZ99 changes width under a small move: one column right gives AAA99 and one row down gives
  // ZZ100. Matching therefore cannot rely on the length of the unmoved text.
  const char* const formulas[] = {
      "A1*B1",
      "SUM($A$2:A2)",
      "SUMIFS($M$2:$M$1001,$N$2:$N$1001,D2)",
      "IF(E9>50000,\"high\",\"low\")",
      "SUM(A:A,2:3,$C:D,$5:6)",
      "Sheet2!A1+B1",
      "SUM('My Sheet'!A1:$B2,Sheet1:Sheet3!C$4,(A1:'Sheet2'!B2))",
      "ZZ99+AAA7+$XFD$1048576",
      "1+2",
  };
  // The shifts of 2^40 go beyond 32 bits. Cut down to 32 bits they would become 0, and a reference
  // far off the grid would seem not to have moved.
  const std::int64_t shifts[][2] = {{0, 0},       {1, 0},    {-1, 0}, {0, 1}, {7, 26}, {-1048576, 0}, {999, -1},
                                    {1LL << 40, 0}, {0, -(1LL << 40)}};
  for (const char* text : formulas) {
    auto tree = parse_formula(text);
    ASSERT_TRUE(tree.ok()) << text;
    const ShiftedPrinter printer(**tree);
    for (const auto& shift : shifts) {
      std::string moved;
      const bool on_grid = printer.print(moved, shift[0], shift[1]);
      // The result is ignored here and for one_right: even text from a move off the grid serves as
      // a candidate, because the expected answer is worked out below.
      std::string one_down;
      printer.print(one_down, shift[0] + 1, shift[1]);
      std::string one_right;
      printer.print(one_right, shift[0], shift[1] + 1);
      // If moved is empty, size() - 1 wraps to the largest value and substr still returns an empty
      // string.
      std::vector<std::string> cases = {moved, one_down, one_right, moved + "1", moved.substr(0, moved.size() - 1), ""};
      if (const std::size_t dollar = moved.find('$'); dollar != std::string::npos) {
        cases.push_back(std::string(moved).erase(dollar, 1));
      }
      if (const std::size_t digit = moved.find_first_of("0123456789"); digit != std::string::npos) {
        cases.push_back(std::string(moved).insert(digit, "$"));
        // A row read as a number: the same number with a leading zero is another text.
        cases.push_back(std::string(moved).insert(digit, "0"));
      }
      // Changing the last digit leaves everything before it right, so A1*B1 becomes A1*B2 and a
      // match that stops early is caught.
      if (const std::size_t digit = moved.find_last_of("0123456789"); digit != std::string::npos) {
        std::string bumped = moved;
        ++bumped[digit];  // '9' becomes ':', not a digit
        cases.push_back(bumped);
      }
      for (const std::string& candidate : cases) {
        // The answer is computed and not fixed to false, because a variant can equal the moved
        // text: 1+2 prints the same one row down. Off the grid nothing may match, not even the
        // text the printer left in moved.
        EXPECT_EQ(printer.matches(candidate, shift[0], shift[1]), on_grid && candidate == moved)
            << text << " moved by " << shift[0] << "," << shift[1] << " against " << candidate;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::formula
