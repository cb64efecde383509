// Writing pivot reports into sheets: placement, refusals, styles, widths and linked charts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pivot/refresh.hpp"
#include "model/chart.hpp"
#include "pivot_support.hpp"

namespace quorvel::engine::pivot_refresh_test {

using namespace quorvel::engine::pivot;
using namespace quorvel::engine::pivot_testing;

// Region/Sales source in A1:B4 of "My Data" and a PivotTable anchored at `anchor`.
Book refresh_book(std::string_view anchor) {
  // C1 gives the third column a header but no data under it, so When is a field with only blank
  // values, which the filter test later places above the report.
  Book book;
  book.cells("My Data", {{"A1", "Region"}, {"B1", "Sales"}, {"C1", "When"}, {"A2", "East"}, {"B2", "1234567.891"},
                         {"A3", "West"}, {"B3", "2"}, {"A4", "East"}, {"B4", "3"}});
  // The format sits on one source cell; the pivot value has none of its own, so the style test can
  // tell that the format seen in the report came from the source.
  book.format(0, "B2", "#,##0.00");
  model::PivotTable t;
  t.name = "PT";
  t.source = "A1:C4";
  // The parse result is dereferenced unchecked, so the anchor passed in must be a valid A1
  // reference.
  t.anchor = *core::parse_cell_ref(anchor);
  t.rows = {{"Region"}};
  t.values = {{"Sales", model::PivotFunc::Sum, "Sum of Sales"}};
  book.sheet(0).pivots.push_back(t);
  return book;
}

// Numbers come back through std::to_string with six decimals, so 2 reads as "2.000000". Blanks,
// booleans and errors all give "", so an empty result doesn't tell them apart.
std::string text_at(const Book& book, std::string_view a1) {
  const core::CellRef at = *core::parse_cell_ref(a1);
  const core::Value v = model::value_at(*book.wb.sheets[0], at.row, at.col);
  if (v.is_text()) return v.as_text();
  if (v.is_number()) return std::to_string(v.as_number());
  return "";
}

// The result refers into the workbook's style table, so read it before the book is changed or goes
// out of scope.
const model::Style& style_at(const Book& book, std::string_view a1) {
  const core::CellRef at = *core::parse_cell_ref(a1);
  return model::style_by_id(*book.wb.styles, model::effective_style_id(*book.wb.sheets[0], at.row, at.col));
}

TEST(PivotRefresh, PlacesWritesStylesAndWidens) {
  Book book = refresh_book("E3");
  // Columns count from 0 here: E is 4 and F is 5.
  book.sheet(0).cols[5].size = 200.0f;  // F is already wide
  const auto r = refresh_pivot_table(book.wb, 0, 0, false);
  ASSERT_TRUE(r) << r.error();
  // Four lines (header, East, West, Grand Total) by two columns (label, sum) from E3 reach F6.
  EXPECT_EQ(core::range_ref_to_a1(*r), "E3:F6");
  // The written range is kept on the pivot itself; clearing the output later empties it again.
  EXPECT_EQ(book.wb.sheets[0]->pivots[0].last_range, *r);
  EXPECT_EQ(text_at(book, "E3"), "Row Labels");
  EXPECT_EQ(text_at(book, "E6"), "Grand Total");
  EXPECT_TRUE(style_at(book, "E3").font.bold);
  EXPECT_EQ(style_at(book, "E3").fill.fg, model::Color::from_theme(4, 800));
  EXPECT_EQ(style_at(book, "F3").borders.bottom.style, model::BorderStyle::Thin);
  EXPECT_EQ(style_at(book, "E6").borders.top.style, model::BorderStyle::Thin);
  // F4 is East's sum, 1234567.891 + 3.
  EXPECT_EQ(style_at(book, "F4").num_fmt_code(), "#,##0.00");
  EXPECT_EQ(style_at(book, "E4").align.h, model::HAlign::Left);
  EXPECT_EQ(*book.wb.sheets[0]->cols.lookup(5)->size, 200.0f);  // never narrowed
  // E had no width set by this test, so the refresh must have made the entry; the null check has
  // to stop the test before the width is read.
  const model::LineInfo* e = book.wb.sheets[0]->cols.lookup(4);
  ASSERT_NE(e, nullptr);
  EXPECT_GT(*e->size, 64.0f);
  EXPECT_LE(*e->size, 320.0f);

  // Refreshing in place passes the data test; so does a cell that holds only a fill.
  book.format(0, "E10", "0.0");
  EXPECT_TRUE(refresh_pivot_table(book.wb, 0, 0, false));
}

// The cases run from a fresh book each, and the expected text also fixes which refusal wins when
// two apply. An empty expected text means the refresh must succeed.
TEST(PivotRefresh, RefusalsInOrder) {
  struct Case {
    std::string anchor;
    std::function<void(Book&)> setup;
    std::string expected;
  };
  // A second value makes the report three columns wide. From XFC that needs XFC, XFD and one more,
  // past the last column XFD; from XFB it ends exactly on XFD and is accepted.
  const std::vector<Case> cases{
      {"XFC1", [](Book& b) { b.sheet(0).pivots[0].values.push_back({"Sales", model::PivotFunc::Count, "n"}); },
       "The PivotTable report will not fit on the sheet. Choose a different location."},
      {"XFB1", [](Book& b) { b.sheet(0).pivots[0].values.push_back({"Sales", model::PivotFunc::Count, "n"}); }, ""},
      {"E3", [](Book& b) {
         model::PivotTable other = b.sheet(0).pivots[0];
         other.name = "Other";
         // The report would take E3:F6, so it meets this range in F5:F6.
         other.last_range = *core::parse_a1("F5:G9");
         b.sheet(0).pivots.push_back(other);
         // The sheet is protected as well, so getting the overlap message shows that the overlap
         // test comes before the protection test.
         b.sheet(0).protection = model::SheetProtection{};
       }, "A PivotTable report cannot overlap another PivotTable report."},
      {"E3", [](Book& b) { b.sheet(0).protection = model::SheetProtection{}; },
       "The cell or chart you're trying to change is on a protected sheet."},
      {"B3", [](Book& b) { b.add_table(0, "T", "Z1:Z2", true, false); },
       "The PivotTable report can't overlap its source data. Choose a different location."},
      {"E3", [](Book& b) { b.add_table(0, "T", "F6:G9", true, false); }, "A PivotTable report cannot overlap a table."},
      {"E3", [](Book& b) { b.cells("My Data", {{"F5", "x"}}); },
       "There's already data in 'My Data'!F5. Do you want to replace it? (Run again with replace: true to overwrite.)"},
  };
  for (const Case& c : cases) {
    Book book = refresh_book(c.anchor);
    if (c.setup) c.setup(book);
    // Copying the workbook shares its sheet and style records until one is written to, so equal
    // pointers afterwards show that no write took place. The copy has to follow the setup, which
    // writes too.
    const model::Workbook before = book.wb;
    const auto r = refresh_pivot_table(book.wb, 0, 0, false);
    EXPECT_EQ(r ? std::string() : r.error(), c.expected) << c.anchor;
    if (!r) {
      // Refused before anything was written: the sheet record was never made private, no style added.
      EXPECT_EQ(book.wb.sheets[0].get(), before.sheets[0].get()) << c.anchor;
      EXPECT_EQ(book.wb.styles->styles.size(), before.styles->styles.size()) << c.anchor;
    }
  }
  Book book = refresh_book("E3");
  book.cells("My Data", {{"F5", "x"}});
  ASSERT_TRUE(refresh_pivot_table(book.wb, 0, 0, true));
  // F5 is West's sum, so the text "x" has given way to 2.
  EXPECT_EQ(text_at(book, "F5"), std::to_string(2.0));
  // The sheet has one pivot, so index 5 must come back as an error instead of being read.
  EXPECT_FALSE(refresh_pivot_table(book.wb, 0, 5, false));
}

TEST(PivotRefresh, FiltersAboveTheAnchorAndLinkedCharts) {
  Book book = refresh_book("A8");
  model::PivotTable& t = book.sheet(0).pivots[0];
  t.source = "'My Data'!A1:C4";
  // Two filters take two lines and a blank line follows, so the output starts three rows above the
  // anchor. The anchor marks the body's first line: with E4, the filters are in E1 and E2.
  t.filters = {{"Sales"}, {"When"}};
  t.anchor = *core::parse_cell_ref("E4");
  model::Chart linked;
  // The link differs from the sheet and pivot names in case alone and must still match.
  linked.pivot = "'my data'!pt";
  model::Chart other;
  other.pivot = "'My Data'!Other";
  book.sheet(0).charts = {linked, other};
  // A chart on another sheet must be found too, so the refresh has to look through the whole
  // workbook for links.
  const std::size_t second = book.add_sheet("Charts");
  book.sheet(second).charts = {linked};
  const auto r = refresh_pivot_table(book.wb, 0, 0, false);
  ASSERT_TRUE(r) << r.error();
  // Filters in rows 1 and 2, a blank row 3, then header, East, West and Grand Total in rows 4 to
  // 7.
  EXPECT_EQ(core::range_ref_to_a1(*r), "E1:F7");
  EXPECT_EQ(text_at(book, "E1"), "Sales");
  EXPECT_EQ(text_at(book, "F1"), "(All)");
  EXPECT_EQ(text_at(book, "E4"), "Row Labels");
  ASSERT_EQ(book.wb.sheets[0]->charts[0].series.size(), 1u);
  // The series covers the two item rows; the header in row 4 and the total in row 7 stay out of
  // the chart.
  EXPECT_EQ(book.wb.sheets[0]->charts[0].series[0].values, "'My Data'!$F$5:$F$6");
  EXPECT_EQ(book.wb.sheets[0]->charts[0].series[0].categories, "'My Data'!$E$5:$E$6");
  // This chart links to a pivot name that doesn't exist here, so it must be left as it was.
  EXPECT_TRUE(book.wb.sheets[0]->charts[1].series.empty());
  EXPECT_EQ(book.wb.sheets[second]->charts[0].series, book.wb.sheets[0]->charts[0].series);

  clear_pivot_output(book.wb, 0, 0);
  EXPECT_FALSE(book.wb.sheets[0]->pivots[0].last_range);
  EXPECT_EQ(text_at(book, "E4"), "");
  clear_pivot_output(book.wb, 0, 0);  // never written: nothing happens
}

TEST(PivotRefresh, StylePalettes) {
  struct Case {
    std::string name;
    int family;  // 0 light, 1 medium, 2 dark
    std::uint8_t accent;
  };
  // The numbers from 1 up fit a cycle of seven: the remainder of n - 1 by 7 gives accent 1 for 0
  // and remainder + 3 otherwise. Medium10 leaves 2, so accent 5; Light8 leaves 0, so accent 1. A
  // number that can't be read or overflows keeps its family with accent 4, while a name with no
  // known family, or in the wrong case, falls back to light with accent 4.
  for (const Case& c : std::vector<Case>{{"PivotStyleMedium10", 1, 5}, {"PivotStyleMedium9", 1, 4},
                                         {"PivotStyleLight16", 0, 4}, {"PivotStyleLight1", 0, 1},
                                         {"PivotStyleLight8", 0, 1}, {"PivotStyleDark1", 2, 1}, {"Light", 0, 4},
                                         {"PivotStyleLight", 0, 4}, {"PivotStyleLightX", 0, 4},
                                         {"pivotstylemedium3", 0, 4}, {"PivotStyleMedium+2", 1, 4},
                                         {"PivotStyleMedium0", 1, 1}, {"PivotStyleDark99999999999", 2, 4}}) {
    const PivotStylePalette p = pivot_style_palette(c.name);
    const model::Color a = model::Color::from_theme(c.accent, 0);
    if (c.family == 0) {
      EXPECT_EQ(p.header_fill, model::Color::from_theme(c.accent, 800)) << c.name;
      EXPECT_EQ(p.header_font, model::Color::automatic()) << c.name;
    } else if (c.family == 1) {
      EXPECT_EQ(p.header_fill, a) << c.name;
      EXPECT_EQ(p.header_font, model::Color::from_theme(0, 0)) << c.name;
    } else {
      // In the dark family the header fill doesn't depend on the accent, which shows in the border
      // instead.
      EXPECT_EQ(p.header_fill, model::Color::from_theme(1, 0)) << c.name;
      EXPECT_EQ(p.border, a) << c.name;
    }
  }
}

}  // namespace quorvel::engine::pivot_refresh_test
