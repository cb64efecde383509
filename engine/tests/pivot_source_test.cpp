// The pivot source: resolving source texts, the snapshot's names, formats, kinds and rows, and the
// reference-text routines sheet renaming shares.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pivot/cache.hpp"
#include "engine/pivot/source_text.hpp"
#include "formula/printer.hpp"
#include "pivot_support.hpp"

namespace quorvel::engine::pivot_source_test {

using namespace quorvel::engine::pivot;
using namespace quorvel::engine::pivot_testing;

// A name may stand bare with letters, non-ASCII bytes, dots or even the shape of a cell address
// (A1). A space, a leading digit, an apostrophe or an empty name calls for quotes, and an
// apostrophe inside is doubled.
TEST(PivotSourceText, QuotingAndSplitting) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  for (const Case& c : std::vector<Case>{{"Sheet1", "Sheet1"},
                                         {"Donn\xC3\xA9" "es", "Donn\xC3\xA9" "es"},
                                         {"Q1.Sales", "Q1.Sales"},
                                         {"A1", "A1"},
                                         {"My Sheet", "'My Sheet'"},
                                         {"2024", "'2024'"},
                                         {"O'Brien", "'O''Brien'"},
                                         {"", "''"}}) {
    EXPECT_EQ(quote_formula_name(c.name), c.quoted) << c.name;
  }
  // Row and column indexes count from zero, so {1, 1} is B2. A single cell is still written with
  // both corners.
  EXPECT_EQ(absolute_source_text("Sheet1", core::RangeRef::single({1, 1})), "Sheet1!$B$2:$B$2");
  EXPECT_EQ(absolute_source_text("My Data", *core::parse_a1("A1:D20")), "'My Data'!$A$1:$D$20");
  EXPECT_EQ(split_qualified_ref("'My Sheet'!B2:C3"), (std::pair<std::string, std::string>{"My Sheet", "B2:C3"}));
  // The bracketed workbook prefix is dropped; only the sheet name and the range come back.
  EXPECT_EQ(split_qualified_ref("[Book1.xlsx]Sheet1!A1"), (std::pair<std::string, std::string>{"Sheet1", "A1"}));
  EXPECT_EQ(split_qualified_ref("'It''s'!A1"), (std::pair<std::string, std::string>{"It's", "A1"}));
  // There is no result when the sheet part is absent or empty, or when nothing follows the
  // exclamation mark.
  for (const char* none : {"A1", "!A1", "Sheet1!"}) EXPECT_FALSE(split_qualified_ref(none)) << none;
  EXPECT_EQ(formula::unquote_sheet_name("''''"), "''");
}

TEST(PivotSource, ResolvesTablesReferencesAndNames) {
  Book book;
  // These two cells are the corners of the used range, B2:F50, against which the whole-column
  // sources below are clipped. Data also takes sheet index 0, so O'Brien, added next, is 1.
  book.cells("Data", {{"B2", "x"}, {"F50", "1"}});
  book.add_sheet("O'Brien");
  book.add_table(0, "Sales", "H1:K21", true, true);
  book.add_table(0, "Headless", "M1:N5", false, false);
  book.add_table(0, "Tiny", "P1:Q2", true, true);
  book.add_name("Src", "Data!$A$1:$C$9");
  book.add_name("SrcTwo", "=Src");
  book.add_name("Loop", "Loop");
  book.add_name("Nam_a", "Nam_b");
  book.add_name("Nam_b", "Nam_c");
  book.add_name("Nam_c", "Nam_d");
  book.add_name("Nam_d", "Data!A1:B2");
  book.add_name("Nam_z", "Nam_a");
  book.add_sheet("Empty");
  struct Case {
    std::string source;
    std::string expected;  // sheet index and A1, or the message
  };
  // A totals row is left out of a table's source: Sales covers H1:K21 and gives H1:K20, and Tiny
  // keeps just its header. Whole columns are cut to the used range, so A:C becomes B2:C50 and Z:Z,
  // wholly outside it, is refused. Bounded references such as A1:Z99 are not cut. Nam_a reaches
  // its reference through four names, while Nam_z needs a fifth and fails. Src2 is no defined name
  // here but a valid cell address, which is why the second name is spelled SrcTwo.
  const std::vector<Case> cases{
      {"Sales", "0 H1:K20"},
      {"sales", "0 H1:K20"},
      {"Tiny", "0 P1:Q1"},
      {"Headless", "The table needs a header row to be used as a PivotTable source."},
      {" == Data!A:C", "0 B2:C50"},
      {"data!a1:b5", "0 A1:B5"},
      {"'O''Brien'!A1:B2", "1 A1:B2"},
      {"Empty!A:C", "The reference isn't valid."},
      {"Data!E:G", "0 E2:F50"},
      {"Data!Z:Z", "The reference isn't valid."},
      {"Src", "0 A1:C9"},
      {"SrcTwo", "0 A1:C9"}, {"Src2", "0 SRC2"},
      {"Loop", "The reference isn't valid."},
      {"Nam_a", "0 A1:B2"},  // four names deep
      {"Nam_z", "The reference isn't valid."},
      {"Data!Src", "The reference isn't valid."},
      {"Nowhere!A1", "The reference isn't valid."},
      {"", "The reference isn't valid."},
      {"A1:Z99", "0 A1:Z99"},
  };
  for (const Case& c : cases) {
    const auto r = resolve_pivot_source(book.wb, c.source, 0);
    const std::string got = r ? std::to_string(r->sheet) + " " + core::range_ref_to_a1(r->range) : r.error();
    EXPECT_EQ(got, c.expected) << c.source;
  }
}

TEST(PivotSource, SizeLimitIsTestedBeforeAnyCellIsRead) {
  Book book;
  book.cells("Sheet1", {{"A1", "h"}});
  // Ten columns by 1,000,000 rows are 10,000,000 cells, which must not be refused for size; any
  // other outcome is accepted here. One more row makes 10,000,010, and that must give the size
  // message.
  EXPECT_TRUE(build_pivot_cache(book.wb, "A1:J1000000", 0).ok() ||
              build_pivot_cache(book.wb, "A1:J1000000", 0).error() != "The source range is too large for a PivotTable.");
  const auto over = build_pivot_cache(book.wb, "A1:J1000001", 0);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "The source range is too large for a PivotTable.");
}

TEST(PivotSource, FieldNamesFormatsKindsAndRows) {
  Book book;
  // Headers that repeat, ignoring case, get the first free number and keep their own spelling:
  // region becomes region2 and the next Region becomes Region3. The second Amount skips to Amount3
  // because E1 already holds Amount2. G1 is stored as a number, yet its field name is the text
  // 2024.
  book.cells("Sheet1", {{"A1", "Region"}, {"B1", "region"}, {"C1", "Region"}, {"D1", "Amount"}, {"E1", "Amount2"},
                        {"F1", "Amount"}, {"G1", "2024"}, {"H1", "When"},
                        {"A2", "East"}, {"B2", "5"}, {"D2", "5"}, {"H2", "45000"},
                        {"A4", "West"}, {"B4", "7"}, {"D4", "7"}, {"H4", "45001"}});
  // The cells helper would turn an empty string into an Empty value, so set_text is needed to
  // store a real empty text. Without it row 3 would be blank and the row count would be 2.
  book.set_text(0, "D3", "");
  book.format(0, "H2", "yyyy-mm-dd");
  book.format(0, "D2", "#,##0.00");
  const auto cache = build_pivot_cache(book.wb, "A1:H4", 0);
  ASSERT_TRUE(cache) << cache.error();
  EXPECT_EQ(cache->field_names,
            (std::vector<std::string>{"Region", "region2", "Region3", "Amount", "Amount2", "Amount3", "2024", "When"}));
  // D2 alone carries this format; D4 has none, and the column still reports it.
  EXPECT_EQ(cache->number_formats[3], "#,##0.00");
  EXPECT_EQ(cache->number_formats[0], "General");
  EXPECT_EQ(cache->row_count(), 3u);  // row 3 holds only an empty text, which is not Empty
  // B3 is Empty between 5 and 7, and an Empty cell does not stop a column from being numeric.
  EXPECT_TRUE(cache->is_numeric[1]);
  EXPECT_FALSE(cache->is_numeric[3]);  // 5, an empty text, 7
  // Only H2 is formatted as a date. The empty H3 and the unformatted 45001 in H4 do not undo that.
  EXPECT_TRUE(cache->is_date[7]);
  EXPECT_FALSE(cache->is_numeric[2]);  // no values at all

  const auto header_only = build_pivot_cache(book.wb, "A1:D1", 0);
  ASSERT_TRUE(header_only);
  EXPECT_EQ(header_only->row_count(), 0u);
  // D2 lies outside A1:D1, so its format must not leak in: with no data rows each column falls
  // back to General and not numeric.
  EXPECT_EQ(header_only->number_formats, std::vector<std::string>(4, "General"));
  EXPECT_EQ(header_only->is_numeric, std::vector<bool>(4, false));
}

TEST(PivotSource, AnArrayCellGivesItsFirstElement) {
  Book book;
  book.cells("Sheet1", {{"A1", "K"}});
  // The one cell holds the array {4, 5}. The cache must store the plain number 4, and the numeric
  // check must see that number rather than an array.
  book.set(0, "A2", core::array_value(core::row_array({core::Value::number(4), core::Value::number(5)})));
  const auto cache = build_pivot_cache(book.wb, "A1:A2", 0);
  ASSERT_TRUE(cache);
  ASSERT_EQ(cache->row_count(), 1u);
  EXPECT_EQ(cache->at(0, 0), core::Value::number(4));
  EXPECT_TRUE(cache->is_numeric[0]);
}

TEST(PivotSource, BlankRowsAreLeftOutAndBadHeadersFail) {
  Book book;
  // Row 3 is wholly Empty, so the three rows under the header give two records. C1 holds only
  // spaces: it stays outside A1:B4, and widening the source to column C brings it in as a header
  // that is refused.
  book.cells("Sheet1", {{"A1", "K"}, {"B1", "V"}, {"A2", "a"}, {"B2", "1"}, {"A4", "b"}, {"B4", "2"}, {"C1", "   "}});
  const auto cache = build_pivot_cache(book.wb, "A1:B4", 0);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->row_count(), 2u);
  const auto bad = build_pivot_cache(book.wb, "A1:C4", 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "The PivotTable field name is not valid. To create a PivotTable, you must use data that is organized as a "
            "list with labeled columns.");
}

}  // namespace quorvel::engine::pivot_source_test
