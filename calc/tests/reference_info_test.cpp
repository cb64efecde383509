// The reference information forms and INDIRECT: references in, facts about them out.

#include <gtest/gtest.h>

#include "calc/detail.hpp"
#include "calc/tests/reference_info_book.hpp"
#include "model/style.hpp"

namespace quorvel::calc::testing {
namespace {

// The formula is evaluated as if it stood in the cell at where, which may carry a sheet name, as
// Sheet3!A1 does. The expected text keeps kinds of result apart: a text is in quotes, an array is
// in braces with semicolons between rows and commas between columns, and a reference prints as its
// address rather than its value, with a zero-based sheet prefix (s1! is Sheet2).
struct InfoCase {
  const char* formula;
  const char* where;
  const char* expected;  // show_result text
};

class InfoForms : public ::testing::TestWithParam<InfoCase> {};

// Each case builds its own book and evaluates its formula against it without storing the formula
// in a cell, so cases cannot affect each other.
TEST_P(InfoForms, Evaluate) {
  const TestBook book = reference_info_book();
  EXPECT_EQ(book.show_result(GetParam().formula, GetParam().where), GetParam().expected) << GetParam().formula;
}

// ROW(A:A) gives an array of only ten rows, and a single 1 on Sheet3, while ROWS(A:A) still counts
// all 1048576. The doubled parentheses matter: ROWS((A1,B1)) has one argument that is a union and
// gives #REF!, whereas ROWS(A1,B1) has one argument too many and gives #VALUE!.
INSTANTIATE_TEST_SUITE_P(
    RowColumn, InfoForms,
    ::testing::Values(InfoCase{"ROW()", "C5", "5"}, InfoCase{"COLUMN()", "C5", "3"},
                      InfoCase{"ROW(B2:B4)", "C5", "{2;3;4}"}, InfoCase{"COLUMN(B2:D2)", "C5", "{2,3,4}"},
                      InfoCase{"ROW(A7)", "C5", "7"}, InfoCase{"ROW(A:A)", "Z1", "{1;2;3;4;5;6;7;8;9;10}"},
                      InfoCase{"ROW(Sheet3!A:A)", "Z1", "1"}, InfoCase{"ROWS(A:A)", "Z1", "1048576"},
                      InfoCase{"COLUMNS(1:1)", "Z1", "16384"}, InfoCase{"ROWS({1,2;3,4})", "Z1", "2"},
                      InfoCase{"COLUMNS({1,2;3,4})", "Z1", "2"}, InfoCase{"ROWS(5)", "Z1", "1"},
                      InfoCase{"ROWS((A1,B1))", "Z1", "#REF!"}, InfoCase{"ROW(5)", "Z1", "#VALUE!"},
                      InfoCase{"ROW(1/0)", "Z1", "#DIV/0!"}, InfoCase{"ROWS(A1,B1)", "Z1", "#VALUE!"}));

// ISREF turns an error argument into FALSE, unlike ROW above, which passes #DIV/0! on. SHEET
// counts from 1 and, without an argument, takes the sheet of the formula's own cell, hence 3 in
// Sheet3!A1.
INSTANTIATE_TEST_SUITE_P(
    AreasSheets, InfoForms,
    ::testing::Values(InfoCase{"AREAS((A1,B1:C2,D4))", "Z1", "3"}, InfoCase{"AREAS(5)", "Z1", "#VALUE!"},
                      InfoCase{"ISREF(A1)", "Z1", "TRUE"}, InfoCase{"ISREF(1)", "Z1", "FALSE"},
                      InfoCase{"ISREF(1/0)", "Z1", "FALSE"}, InfoCase{"ISREF()", "Z1", "FALSE"},
                      InfoCase{"SHEET(\"Sheet2\")", "Z1", "2"}, InfoCase{"SHEET(\"nope\")", "Z1", "#N/A"},
                      InfoCase{"SHEET(5)", "Z1", "#N/A"}, InfoCase{"SHEET()", "Sheet3!A1", "3"},
                      InfoCase{"SHEETS(Sheet1:Sheet3!A1)", "Z1", "3"}, InfoCase{"SHEETS()", "Z1", "3"},
                      InfoCase{"FORMULATEXT(D1)", "Z1", "\"=SUM(B1:B3)\""}, InfoCase{"FORMULATEXT(D2)", "Z1", "#N/A"},
                      InfoCase{"ISFORMULA(D2)", "Z1", "FALSE"}, InfoCase{"ISFORMULA(D1)", "Z1", "TRUE"},
                      InfoCase{"FORMULATEXT(5)", "Z1", "#N/A"}));

// The info type is matched without regard to case, and a missing reference means the formula's own
// cell, so CELL("ROW") in C5 is 5. An argument left empty after the comma is not a missing one and
// gives #VALUE!.
INSTANTIATE_TEST_SUITE_P(
    Cell, InfoForms,
    ::testing::Values(InfoCase{"CELL(\"address\",B3)", "Z1", "\"$B$3\""}, InfoCase{"CELL(\"ROW\")", "C5", "5"},
                      InfoCase{"CELL(\"col\",C9)", "Z1", "3"}, InfoCase{"CELL(\"type\",B1)", "Z1", "\"b\""},
                      InfoCase{"CELL(\"type\",A1)", "Z1", "\"v\""}, InfoCase{"CELL(\"contents\",A3)", "Z1", "3"},
                      InfoCase{"CELL(\"bogus\")", "Z1", "#VALUE!"}, InfoCase{"CELL(\"row\",5)", "Z1", "#VALUE!"},
                      InfoCase{"CELL(\"row\",)", "Z1", "#VALUE!"}, InfoCase{"CELL(1/0,A1)", "Z1", "#DIV/0!"},
                      InfoCase{"CELL(\"width\",A1)", "Z1", "8"}, InfoCase{"CELL(\"format\",A1)", "Z1", "\"G\""},
                      InfoCase{"CELL(\"sheetname\",Sheet2!A1)", "Z1", "\"Sheet2\""},
                      InfoCase{"CELL(\"protect\",A1)", "Z1", "1"}, InfoCase{"CELL(\"filename\")", "Z1", "\"\""},
                      InfoCase{"CELL(\"color\",A1)", "Z1", "0"}));

// R1C1 offsets count from the formula's cell: R[1]C[1] in B2 is row 2+1 and column 2+1, so C3. A
// leading equals sign is accepted, but operators, unions, intersections and parentheses give
// #REF!, even where the expression would yield a reference. An error as the text is passed on,
// whereas an error as the style argument leaves A1 style in force.
INSTANTIATE_TEST_SUITE_P(
    Indirect, InfoForms,
    ::testing::Values(
        InfoCase{"INDIRECT(\"B2\")", "Z1", "B2"}, InfoCase{"INDIRECT(\"Sheet2!A1:B3\")", "Z1", "s1!A1:B3"},
        InfoCase{"INDIRECT(\"=A1\")", "Z1", "A1"}, InfoCase{"INDIRECT(\"A1\",FALSE)", "Z1", "#REF!"},
        InfoCase{"INDIRECT(\"R1C1\",FALSE)", "Z1", "A1"}, InfoCase{"INDIRECT(\"R[1]C[1]\",FALSE)", "B2", "C3"},
        InfoCase{"INDIRECT(\"RC\",FALSE)", "D4", "D4"}, InfoCase{"INDIRECT(\"R0C1\",FALSE)", "Z1", "#REF!"},
        InfoCase{"INDIRECT(\"R[-1]C\",FALSE)", "A1", "#REF!"},
        InfoCase{"INDIRECT(\"Sheet2!R2C3:R4C4\",FALSE)", "Z1", "s1!C2:D4"},
        InfoCase{"INDIRECT(\"rc[2]\",FALSE)", "A1", "C1"}, InfoCase{"INDIRECT(\"Sales\")", "Z1", "A1:A5"},
        InfoCase{"INDIRECT(\"Sales\",FALSE)", "Z1", "A1:A5"},
        InfoCase{"INDIRECT(\"1+1\")", "Z1", "#REF!"}, InfoCase{"INDIRECT(\"A1,B1\")", "Z1", "#REF!"},
        InfoCase{"INDIRECT(\"\")", "Z1", "#REF!"}, InfoCase{"INDIRECT(1/0)", "Z1", "#DIV/0!"},
        InfoCase{"INDIRECT()", "Z1", "#VALUE!"}, InfoCase{"INDIRECT(\"A1\",1/0)", "Z1", "A1"},
        InfoCase{"SUM(INDIRECT(\"A1:A4\"))", "Z1", "10"}, InfoCase{"INDIRECT(\"Nothing\")", "Z1", "#REF!"},
        InfoCase{"INDIRECT(\"R1048577C1\",FALSE)", "Z1", "#REF!"},
        InfoCase{"INDIRECT(\"R[99999999999999999999]C\",FALSE)", "Z1", "#REF!"},
        InfoCase{"INDIRECT(REPT(\"A\",9000))", "Z1", "#REF!"},
        InfoCase{"INDIRECT(\"Sheet2!\"&REPT(\" \",8190)&\"A1\")", "Z1", "#REF!"},
        InfoCase{"INDIRECT(\"(A1)\")", "Z1", "#REF!"}, InfoCase{"INDIRECT(\"A1:B2 B2\")", "Z1", "#REF!"}));

// A name bound in scope (by LET or a lambda parameter) is found by INDIRECT in both styles.
TEST(ReferenceInfo, IndirectSeesBindings) {
  // The name is bound by hand in an EvalContext and the tree goes straight to eval_expr, so
  // neither LET nor a lambda takes part in the result.
  const TestBook book = reference_info_book();
  static const CellMap<formula::ExprPtr> none;
  std::uint64_t random = ONE_SHOT_RANDOM_SEED;
  RecalcContext source(book.wb, none, random, 45000, false);
  // In R1C1 style a bare r can also mean the current row, so 6 from the FALSE form shows that the
  // binding wins. The capital R in the last formula shows that case does not matter.
  for (const char* text : {"SUM(INDIRECT(\"r\"))", "SUM(INDIRECT(\"r\",FALSE))", "ROWS(INDIRECT(\"R\"))"}) {
    EvalContext ctx;
    ctx.source = &source;
    ctx.row = 25;
    ctx.depth = 1;
    // The bound range is A1:A3 on the first sheet, holding 1, 2 and 3: the sum is 6 and the row
    // count 3.
    ctx.bindings.push_back(Binding{"r", EvalResult::ref(SheetRange{0, 0, 2, 0, 0})});
    auto tree = formula::parse_formula(text);
    ASSERT_TRUE(tree.ok()) << text;
    const EvalResult r = eval_expr(ctx, **tree);
    EXPECT_EQ(TestBook::describe(r), std::string_view(text).starts_with("ROWS") ? "3" : "6") << text;
  }
}

TEST(ReferenceInfo, FormatCodes) {
  struct Row {
    const char* format;
    const char* code;
  };
  // The digit is the number of decimals, so 0.00% gives P2. In 0.0#0 neither the # nor the zero
  // after it counts, which leaves F1. An empty format is F0, not the G of General.
  for (const Row& r : {Row{"0.00%", "P2"}, Row{"0.00E+00", "S2"}, Row{"$#,##0.00", "C2"}, Row{"d-mmm-yy", "D1"},
                       Row{"h:mm", "D9"}, Row{"#,##0", ",0"}, Row{"0.0", "F1"}, Row{"General", "G"}, Row{"", "F0"},
                       Row{"0.0#0", "F1"}})
    EXPECT_EQ(detail::cell_format_code(r.format), r.code) << r.format;
}

TEST(ReferenceInfo, ColumnWidthsAndCellFormat) {
  TestBook book;
  model::Sheet& sheet = book.sheet();
  // Column indexes are zero-based, so these entries are B, C and D; column A gets none and shows
  // the default.
  sheet.cols[1].hidden = true;
  sheet.cols[2].size = 40.0f;
  sheet.cols[3].size = 6.0f;
  // A column without an entry and a null sheet both give 8.43, and a hidden column gives 0. Sizes
  // do not scale by one factor: 40 gives 5 characters, 8 units each, while 6 gives 0.5, 12 units
  // each.
  EXPECT_DOUBLE_EQ(detail::column_width_chars(&sheet, 0), 8.43);
  EXPECT_DOUBLE_EQ(detail::column_width_chars(&sheet, 1), 0);
  EXPECT_DOUBLE_EQ(detail::column_width_chars(&sheet, 2), 5);
  EXPECT_DOUBLE_EQ(detail::column_width_chars(&sheet, 3), 0.5);
  EXPECT_DOUBLE_EQ(detail::column_width_chars(nullptr, 0), 8.43);
  EXPECT_EQ(book.show_result("CELL(\"width\",B1)", "Z1"), "0");
  EXPECT_EQ(book.show_result("CELL(\"width\",C1)", "Z1"), "5");

  model::Style percent;
  percent.set_num_fmt("0.00%");
  percent.protection.locked = false;
  // Interning returns the id under which the book's style table holds the style; the cell is then
  // given that id, not the style itself.
  const std::uint32_t id = model::intern_style(book.wb.styles.mut(), percent);
  book.set("A1", 0.5);
  model::set_cell_style(book.sheet(), 0, 0, id);
  EXPECT_EQ(book.show_result("CELL(\"format\",A1)", "Z1"), "\"P2\"");
  EXPECT_EQ(book.show_result("CELL(\"protect\",A1)", "Z1"), "0");
}

TEST(ReferenceInfo, R1C1Parts) {
  using detail::R1C1State;
  // The text counts from 1 as in a formula, while current and index count from 0.
  struct Row {
    const char* text;
    std::uint64_t current;
    std::uint64_t index;
    R1C1State state;
  };
  // An empty part is an offset of zero, so it stays at 4. From 4, [-4] reaches 0, the first index,
  // and [-5] would reach -1, which is out of range. An absolute 3 becomes index 2. A plus sign is
  // allowed without brackets, but a minus sign there makes the part no number, as does a value as
  // long as 99999999999.
  for (const Row& r : {Row{"", 4, 4, R1C1State::Relative}, Row{"[2]", 4, 6, R1C1State::Relative},
                       Row{"[-4]", 4, 0, R1C1State::Relative}, Row{"[-5]", 4, 0, R1C1State::OutOfRange},
                       Row{"[+1]", 0, 1, R1C1State::Relative}, Row{"[]", 0, 0, R1C1State::NotANumber},
                       Row{"[-]", 0, 0, R1C1State::NotANumber}, Row{"[1x]", 0, 0, R1C1State::NotANumber},
                       Row{"3", 0, 2, R1C1State::Absolute}, Row{"+3", 0, 2, R1C1State::Absolute},
                       Row{"0", 0, 0, R1C1State::OutOfRange}, Row{"-3", 0, 0, R1C1State::NotANumber},
                       Row{"16384", 0, 16383, R1C1State::Absolute}, Row{"16385", 0, 0, R1C1State::OutOfRange},
                       Row{"99999999999", 0, 0, R1C1State::NotANumber}}) {
    // The last argument is the number of positions, so 16384 is the highest absolute part accepted
    // and gives index 16383.
    const auto part = detail::parse_r1c1_part(r.text, r.current, 16384);
    EXPECT_EQ(part.state, r.state) << r.text;
    // The index means something only for these two states; the zeros in the other rows of the
    // table are placeholders and are not compared.
    if (part.state == R1C1State::Relative || part.state == R1C1State::Absolute) EXPECT_EQ(part.index, r.index) << r.text;
  }
  // Absolute parts come out with dollar signs and relative ones without: from row 0 and column 0,
  // R[1]C[2] is row index 1 and column index 2, so C2. A quoted sheet prefix is carried over
  // unchanged.
  EXPECT_EQ(detail::r1c1_to_a1("R2C3", 0, 0).text, "$C$2");
  EXPECT_EQ(detail::r1c1_to_a1("R[1]C[2]", 0, 0).text, "C2");
  EXPECT_EQ(detail::r1c1_to_a1("'My Sheet'!R1C1:R2C2", 0, 0).text, "'My Sheet'!$A$1:$B$2");
  // None marks text that is not in R1C1 form at all, which is what a name such as Sales looks
  // like. In the next check the row 0 of the first half settles the outcome as Ref, although Sales
  // alone would give None.
  EXPECT_EQ(detail::r1c1_to_a1("Sales", 0, 0).outcome, detail::R1C1Outcome::None);
  EXPECT_EQ(detail::r1c1_to_a1("R0C1:Sales", 0, 0).outcome, detail::R1C1Outcome::Ref);
}

}  // namespace
}  // namespace quorvel::calc::testing
