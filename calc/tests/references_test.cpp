// Names and structured references: bindings, defined names with their scopes and relative
// references, table names, and every table specifier.

#include <gtest/gtest.h>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

// Sheet1 holds the table Sales over B2:C6: a header row, three data rows and a totals row.
TestBook names_book() {
  TestBook book;
  book.add_sheet("Sheet2").add_sheet("My Sheet");
  book.set("B1", 100).set("D5", 45).set("Sheet2!A1", 7).set("My Sheet!A1", 8);
  model::Table sales;
  sales.name = "Sales";
  // Corners are zero-based row and column pairs: {1, 1} is B2 and {5, 2} is C6.
  sales.range = core::RangeRef{{1, 1}, {5, 2}};
  sales.header_row = true;
  sales.totals_row = true;
  sales.columns.resize(2);
  sales.columns[0].name = "Item";
  sales.columns[1].name = "Amount";
  book.sheet().tables.push_back(sales);
  model::Table bare;
  bare.name = "Empty";
  // The range is A11:B11, a header row with nothing below it, so this table has no data rows for a
  // bare name or #Data to return.
  bare.range = core::RangeRef{{10, 0}, {10, 1}};
  bare.header_row = true;
  bare.totals_row = false;
  bare.columns.resize(2);
  bare.columns[0].name = "x";
  bare.columns[1].name = "y";
  book.sheet().tables.push_back(bare);
  book.set("B2", txt("Item")).set("C2", txt("Amount"));
  book.set("C3", 1).set("C4", 2).set("C5", 3);
  // The second field is the scope: 1 is the zero-based index of Sheet2, and nullopt is the whole
  // workbook. The two Tax entries differ only in scope and content: 7*2 is 14 on Sheet2, and 0.5
  // applies elsewhere.
  book.wb.names.mut().push_back(model::DefinedName{"Tax", 1, "Sheet2!$A$1*2", "", false});
  book.wb.names.mut().push_back(model::DefinedName{"Tax", std::nullopt, "0.5", "", false});
  // A relative reference in a name is written as seen from A1 and moves with the cell using it.
  // From C5, four rows down and two columns right, B1 becomes D5, which holds 45; the dollar signs
  // in Fixed keep it at B1.
  book.wb.names.mut().push_back(model::DefinedName{"Near", std::nullopt, "B1", "", false});
  book.wb.names.mut().push_back(model::DefinedName{"Fixed", std::nullopt, "$B$1", "", false});
  book.wb.names.mut().push_back(model::DefinedName{"Broken", std::nullopt, "1+(", "", false});
  book.wb.names.mut().push_back(model::DefinedName{"Here", 1, "A1", "", false});
  book.wb.names.mut().push_back(model::DefinedName{"Block", std::nullopt, "Sheet1!$C$3:$C$5", "", false});
  book.wb.names.mut().push_back(model::DefinedName{"Self", std::nullopt, "Self+1", "", false});
  return book;
}

// The sheet in at matters as well as the cell, since it decides which scope a bare name is looked
// up in first.
struct NameCase {
  const char* formula;
  const char* at;
  const char* expected;
};

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, Evaluate) {
  const TestBook book = names_book();
  EXPECT_EQ(book.show_result(GetParam().formula, GetParam().at), GetParam().expected)
      << GetParam().formula << " at " << GetParam().at;
}

// A sheet prefix selects that sheet's scope and falls back to the workbook's: My Sheet has no Tax
// of its own, so it gets 0.5. Here exists only on Sheet2 and is #NAME? from Sheet1 without the
// prefix. Near alone stays a reference and prints D5, while Near+0 reads its value. Self ends in
// #CALC! instead of recursing without end.
INSTANTIATE_TEST_SUITE_P(
    DefinedNames, Names,
    ::testing::Values(
        NameCase{"Tax", "Sheet2!B1", "14"}, NameCase{"Tax", "A1", "0.5"}, NameCase{"TAX", "A1", "0.5"},
        NameCase{"Sheet2!Tax", "A1", "14"}, NameCase{"'My Sheet'!Tax", "A1", "0.5"}, NameCase{"Nope!Tax", "A1", "#NAME?"},
        NameCase{"Near", "C5", "D5"}, NameCase{"Near+0", "C5", "45"}, NameCase{"Fixed", "C5", "B1"},
        NameCase{"Broken", "A1", "#NAME?"}, NameCase{"Undefined", "A1", "#NAME?"}, NameCase{"SUM(Block)", "A1", "6"},
        NameCase{"Sheet2!Here", "A1", "s1!A1"}, NameCase{"Here", "A1", "#NAME?"}, NameCase{"Self", "A1", "#CALC!"}));

// A bare table name means the data rows only, B3:C5. Headers with totals cover everything between
// them, so C2:C6 includes the data. The @ form takes the row of the formula's cell: D4 gives C4,
// while D9 is below the table and gives #VALUE!. Without a table name the cell must lie inside a
// table, so Z1 gives #REF!.
INSTANTIATE_TEST_SUITE_P(
    Tables, Names,
    ::testing::Values(
        NameCase{"Sales", "Z1", "B3:C5"}, NameCase{"sales", "Z1", "B3:C5"}, NameCase{"Empty", "Z1", "#NAME?"},
        NameCase{"Sales[Amount]", "Z1", "C3:C5"}, NameCase{"Sales[#All]", "Z1", "B2:C6"},
        NameCase{"Sales[[#Headers],[Amount]]", "Z1", "C2"}, NameCase{"Sales[[#Totals],[Item]]", "Z1", "B6"},
        NameCase{"Sales[[#Headers],[#Totals],[Amount]]", "Z1", "C2:C6"},
        NameCase{"Sales[[#Headers],[#Data]]", "Z1", "B2:C5"}, NameCase{"Sales[[Amount]:[Item]]", "Z1", "B3:C5"},
        NameCase{"Sales[Nope]", "Z1", "#REF!"}, NameCase{"Nope[Amount]", "Z1", "#REF!"},
        NameCase{"Empty[#Totals]", "Z1", "#REF!"}, NameCase{"Empty[#Data]", "Z1", "#REF!"},
        NameCase{"Empty[#Headers]", "Z1", "A11:B11"}, NameCase{"Sales[@Amount]", "D4", "C4"},
        NameCase{"Sales[@Amount]", "D9", "#VALUE!"}, NameCase{"[@Amount]", "C4", "C4"}, NameCase{"[@Amount]", "Z1", "#REF!"},
        NameCase{"SUM(Sales[Amount])", "Z1", "6"}));

}  // namespace
}  // namespace quorvel::calc::testing

namespace quorvel::calc::testing {
namespace {

// Names built from other names twice over are evaluated once each per formula evaluation, so a
// crafted chain does not take exponential time.
TEST(NamesMemo, DoublingChainsEvaluateQuickly) {
  TestBook book;
  book.set("A1", 1);
  // Each name adds the next one to itself and Twice_60 is A1, so Twice_k is 2 to the power 60-k:
  // Twice_50 is 1024 and Twice_1 is 2^59. Evaluating every mention anew would read A1 2^59 times
  // for Twice_1.
  for (int i = 1; i < 60; ++i) {
    std::string next = cell("Twice_", i + 1);
    book.wb.names.mut().push_back(model::DefinedName{cell("Twice_", i), std::nullopt, next + "+" + next, "", false});
  }
  book.wb.names.mut().push_back(model::DefinedName{"Twice_60", std::nullopt, "$A$1", "", false});
  EXPECT_EQ(book.show_eval("Twice_50"), "1024");
  EXPECT_EQ(book.show_eval("Twice_1"), "5.76460752303423E+17");
  // Relative names still follow the cell that uses them.
  book.wb.names.mut().push_back(model::DefinedName{"Left", std::nullopt, "A1", "", false});
  book.set("B2", 5);
  // Seen from B2, Left means B2 itself, so the sum is 5+5. A value kept without regard to the
  // using cell could give A1's 1 twice, which is 2.
  EXPECT_EQ(book.show_eval("Left+Left", "B2"), "10");
}

}  // namespace
}  // namespace quorvel::calc::testing
