// Items, calculated fields, values and the report grid of the pivot engine, on sources built in code.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_text.hpp"
#include "engine/pivot/labels.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/calc_fields.hpp"
#include "engine/pivot/chart_series.hpp"
#include "engine/pivot/items.hpp"
#include "pivot_support.hpp"

namespace quorvel::engine::pivot_report_test {

using namespace quorvel::engine::pivot;
using namespace quorvel::engine::pivot_testing;
using model::DateGroup;
using model::PivotFunc;
using model::ShowAs;

// A cell as text: values through their number format, "" for blank.
std::string shown(const ReportCell& c) {
  // Error values take the last path with the numbers, so they appear as text such as "#N/A". A
  // number without its own format is shown as General, and the new workbook keeps the result
  // independent of the book under test.
  if (c.value.is_empty()) return "";
  if (c.value.is_text()) return c.value.as_text();
  return display::format_number_with_code(model::new_workbook(), c.value, c.number_format.value_or("General"));
}

// Only the text is kept. Indents and row kinds are lost here, so tests that care about them look
// at the report itself.
std::vector<std::string> grid_row(const PivotReport& r, std::size_t row) {
  std::vector<std::string> out;
  for (const ReportCell& c : r.report_rows[row]) out.push_back(shown(c));
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

Rows grid(const PivotReport& r) {
  Rows out;
  for (std::size_t i = 0; i < r.report_rows.size(); ++i) out.push_back(grid_row(r, i));
  return out;
}

// Region / Product / Sales / Quarter: East A 10 Q1, East B 20 Q2, West A 5 Q1, East A 1 Q2.
Book sales_book() {
  // The totals to expect: East 31, West 5, together 36; Q1 15 and Q2 21. West has no Q2 row, which
  // gives the tests an empty crossing.
  Book book;
  book.cells("Sheet1", {{"A1", "Region"}, {"B1", "Product"}, {"C1", "Sales"}, {"D1", "Quarter"},
                        {"A2", "East"}, {"B2", "A"}, {"C2", "10"}, {"D2", "Q1"},
                        {"A3", "East"}, {"B3", "B"}, {"C3", "20"}, {"D3", "Q2"},
                        {"A4", "West"}, {"B4", "A"}, {"C4", "5"}, {"D4", "Q1"},
                        {"A5", "East"}, {"B5", "A"}, {"C5", "1"}, {"D5", "Q2"}});
  return book;
}

model::PivotTable sales_pivot(model::PivotLayout layout) {
  model::PivotTable t;
  // The source names no sheet, so it is read on the sheet whose index goes to the build, 0 in
  // these tests.
  t.source = "A1:D5";
  t.layout = layout;
  t.rows = {{"Region"}, {"Product"}};
  t.values = {{"Sales", PivotFunc::Sum, "Sum of Sales"}};
  return t;
}

// A failed build is recorded and an empty report returned, because ASSERT can't be used in a
// function that returns a value. Callers that index into the rows must be ready for none.
PivotReport built(const Book& book, const model::PivotTable& t) {
  auto r = build_pivot_report(book.wb, t, 0);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *r : PivotReport{};
}

// Compact puts both row fields in one label column and the subtotal on the group's own line, so
// East shows 11 + 20 = 31 above its products.
TEST(PivotReport, GoldenCompact) {
  const Book book = sales_book();
  const PivotReport r = built(book, sales_pivot(model::PivotLayout::Compact));
  EXPECT_EQ(r.width, 2u);
  EXPECT_EQ(grid(r), (Rows{{"Row Labels", "Sum of Sales"}, {"East", "31"}, {"A", "11"}, {"B", "20"}, {"West", "5"},
                           {"A", "5"}, {"Grand Total", "36"}}));
  // Indexes into the report's lines, counted from 0 with the header. Group and grand total lines
  // are left out, so a chart drawn from these rows doesn't count East's 31 on top of its 11 and
  // 20.
  EXPECT_EQ(r.data_rows, (std::vector<std::uint32_t>{2, 3, 5}));
  EXPECT_EQ(r.label_column, 0u);
  using K = ReportRowKind;
  EXPECT_EQ(r.row_kinds, (std::vector<K>{K::HeaderRow, K::GroupRow, K::ItemRow, K::ItemRow, K::GroupRow, K::ItemRow,
                                         K::GrandTotalRow}));
  // With a single label column, the indent is what tells a product from a region.
  EXPECT_EQ(r.report_rows[2][0].indent, 1);
  EXPECT_EQ(r.report_rows[1][0].indent, 0);
}

// Both layouts give each row field its own column. Outline keeps the subtotal on the group line
// above its items; Tabular starts the items on the group's first line and adds a total line below
// them.
TEST(PivotReport, GoldenOutlineAndTabular) {
  const Book book = sales_book();
  const PivotReport outline = built(book, sales_pivot(model::PivotLayout::Outline));
  EXPECT_EQ(grid(outline), (Rows{{"Region", "Product", "Sum of Sales"}, {"East", "", "31"}, {"", "A", "11"},
                                 {"", "B", "20"}, {"West", "", "5"}, {"", "A", "5"}, {"Grand Total", "", "36"}}));
  const PivotReport tabular = built(book, sales_pivot(model::PivotLayout::Tabular));
  EXPECT_EQ(tabular.width, 3u);
  EXPECT_EQ(grid(tabular), (Rows{{"Region", "Product", "Sum of Sales"}, {"East", "A", "11"}, {"", "B", "20"},
                                 {"East Total", "", "31"}, {"West", "A", "5"}, {"West Total", "", "5"},
                                 {"Grand Total", "", "36"}}));
  EXPECT_EQ(tabular.data_rows, (std::vector<std::uint32_t>{1, 2, 4}));
  // The labels for a chart come from the innermost row field, here Product in the second column.
  EXPECT_EQ(tabular.label_column, 1u);
}

// With a column field and two values, the header takes three lines: the field caption, the
// quarters with the totals, and the value names.
TEST(PivotReport, GoldenTwoValuesByQuarter) {
  const Book book = sales_book();
  model::PivotTable t = sales_pivot(model::PivotLayout::Compact);
  t.rows = {{"Region"}};
  t.columns = {{"Quarter"}};
  t.values = {{"Sales", PivotFunc::Sum, "Sum of Sales"}, {"Sales", PivotFunc::Count, "Count of Sales"}};
  const PivotReport r = built(book, t);
  // One label column, two quarters by two values, and two total columns: 1 + 4 + 2 = 7.
  EXPECT_EQ(r.width, 7u);
  // West in Q2 has no source rows, so both its sum and its count are blank, not 0.
  EXPECT_EQ(grid(r), (Rows{{"", "Column Labels", "", "", "", "", ""},
                           {"", "Q1", "", "Q2", "", "Total Sum of Sales", "Total Count of Sales"},
                           {"Row Labels", "Sum of Sales", "Count of Sales", "Sum of Sales", "Count of Sales", "", ""},
                           {"East", "10", "1", "21", "2", "31", "3"},
                           {"West", "5", "1", "", "", "5", "1"},
                           {"Grand Total", "15", "2", "21", "2", "36", "4"}}));
  // The two total columns make no series, so 2 quarters by 2 values leave 4.
  ASSERT_EQ(r.series.size(), 4u);
  EXPECT_EQ(r.series[0].name, "Q1 - Sum of Sales");
  // Columns count from 0 with the label column first, so the last series, the count for Q2, is in
  // column 4.
  EXPECT_EQ(r.series[3].column, 4u);
}

TEST(PivotReport, EdgeLayouts) {
  const Book book = sales_book();
  model::PivotTable none;
  none.source = "A1:D5";
  none.name = "Mine";
  // The source has no such field, so it is dropped; with no row, column or value field left, the
  // report is a placeholder carrying the pivot's name.
  none.rows = {{"Nope"}};
  // A list that is present but empty still counts as a selection, so the filter shows "(Multiple
  // Items)" and not "(All)".
  none.filters = {{"Region", std::vector<std::string>{}}};
  const PivotReport placeholder = built(book, none);
  EXPECT_EQ(grid(placeholder), (Rows{{"Region", "(Multiple Items)"}, {"", ""}, {"Mine - choose fields", ""}}));
  // One filter line and the blank line under it come before the body.
  EXPECT_EQ(placeholder.body_top, 2u);

  model::PivotTable only_values;
  only_values.source = "A1:D5";
  only_values.values = {{"Sales", PivotFunc::Sum, "Sum of Sales"}, {"Sales", PivotFunc::Max, "Max of Sales"}};
  // Without row fields there is no label column: the report is a header and one line over the
  // whole source, with sum 36 and largest value 20.
  EXPECT_EQ(grid(built(book, only_values)), (Rows{{"Sum of Sales", "Max of Sales"}, {"36", "20"}}));

  model::PivotTable only_rows;
  only_rows.source = "A1:D5";
  only_rows.rows = {{"Region"}};
  const PivotReport rows = built(book, only_rows);
  EXPECT_EQ(grid(rows), (Rows{{"Row Labels"}, {"East"}, {"West"}, {"Grand Total"}}));
  // Without values there are no numbers to plot, so the item lines don't count as data lines.
  EXPECT_TRUE(rows.data_rows.empty());
  EXPECT_TRUE(rows.series.empty());

  // A filter on East only, also a row field: filters without a filters area; subtotals below.
  model::PivotTable filtered = sales_pivot(model::PivotLayout::Compact);
  // Field and item names match without regard to case. West's 5 is filtered out before totals are
  // made, so the grand total is 31, not 36.
  filtered.filters = {{"region", std::vector<std::string>{"east"}}};
  // The group line then keeps its label but loses its number, and a separate "East Total" line
  // follows the items.
  filtered.subtotals_top = false;
  EXPECT_EQ(grid(built(book, filtered)), (Rows{{"Row Labels", "Sum of Sales"}, {"East", ""}, {"A", "11"},
                                               {"B", "20"}, {"East Total", "31"}, {"Grand Total", "31"}}));

  // Collapsing the outer item makes it one data line with its subtotal.
  model::PivotTable collapsed = sales_pivot(model::PivotLayout::Compact);
  // Collapsed items match without regard to case too.
  collapsed.rows[0].collapsed_items = {"EAST"};
  const PivotReport c = built(book, collapsed);
  EXPECT_EQ(grid(c), (Rows{{"Row Labels", "Sum of Sales"}, {"East", "31"}, {"West", "5"}, {"A", "5"},
                           {"Grand Total", "36"}}));
  EXPECT_EQ(c.data_rows, (std::vector<std::uint32_t>{1, 3}));

  // Values on rows after the Region level, Descending regions.
  model::PivotTable on_rows = sales_pivot(model::PivotLayout::Compact);
  on_rows.rows = {{"Region", model::PivotSort::Desc}};
  on_rows.values = {{"Sales", PivotFunc::Sum, "S"}, {"Sales", PivotFunc::Count, "C"}};
  // Each value becomes a line under its region, so the region line has no number, the single
  // number column is headed "Total", and there is one grand total line per value.
  on_rows.values_on_rows = true;
  EXPECT_EQ(grid(built(book, on_rows)), (Rows{{"Row Labels", "Total"}, {"West", ""}, {"S", "5"}, {"C", "1"},
                                              {"East", ""}, {"S", "31"}, {"C", "3"}, {"Total S", "36"},
                                              {"Total C", "4"}}));
}

TEST(PivotReport, LimitsFailBeforeAnyRowIsRead) {
  const Book book = sales_book();
  model::PivotTable many = sales_pivot(model::PivotLayout::Compact);
  // Repeated fields count separately, so one name 33 times is one more than the limit.
  many.rows.assign(33, model::PivotField{"Region"});
  auto r = build_pivot_report(book.wb, many, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "A PivotTable can have at most 32 row and column fields.");
  model::PivotTable values = sales_pivot(model::PivotLayout::Compact);
  // Also one past its limit, again with a single field repeated.
  values.values.assign(257, model::PivotValue{"Sales"});
  r = build_pivot_report(book.wb, values, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "A PivotTable can have at most 256 value fields.");
}

TEST(PivotReport, TooManyValueColumnsAndGridRows) {
  Book book;
  book.cells("Sheet1", {{"A1", "K"}, {"B1", "V"}});
  // Each K is different, so the field has 17,000 items, and V stays blank.
  for (int i = 0; i < 17000; ++i) book.set(0, "A" + std::to_string(i + 2), core::Value::number(i));
  model::PivotTable wide;
  wide.source = "A1:B17001";
  // One column per item needs more than the 16,384 columns of a sheet.
  wide.columns = {{"K"}};
  auto r = build_pivot_report(book.wb, wide, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The PivotTable report will not fit on the sheet.");
  model::PivotTable tall;
  tall.source = "A1:B17001";
  tall.rows = {{"K"}};
  // The 17,000 item lines and 121 columns would each fit on a sheet, but together they make over
  // two million cells, so this is refused for its size and with another message than the wide
  // report.
  tall.values.assign(120, model::PivotValue{"V"});
  r = build_pivot_report(book.wb, tall, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The PivotTable report is too large.");
}

// Sources of so many rows over so many fields that their entries could pass the limit: 16 row
// fields F0..F15 and 15 column fields F16..F30 over `rows` rows, and V.
struct PivotReportDeepSource {
  Book book;
  model::PivotTable table;
  PivotReportDeepSource(int rows, const std::function<double(int row, int field)>& value, double v) {
    model::Sheet& sheet = book.sheet(book.sheet_named("Sheet1"));
    // Fields 0 to 30 are named F0 to F30 and the last column, 31, is V.
    for (int f = 0; f <= 31; ++f) {
      model::set_cell_value(sheet, 0, f, core::text_value(f == 31 ? "V" : "F" + std::to_string(f)));
    }
    for (int r = 0; r < rows; ++r) {
      // Sheet row 0 holds the headers, so source row r goes to sheet row r + 1, while the callback
      // gets r counted from 0.
      for (int f = 0; f < 31; ++f) model::set_cell_value(sheet, r + 1, f, core::Value::number(value(r, f)));
      model::set_cell_value(sheet, r + 1, 31, core::Value::number(v));
    }
    // AF is the 32nd column, and the header adds one row: 250 rows give A1:AF251.
    table.source = "A1:AF" + std::to_string(rows + 1);
    // Together 31 row and column fields, which stays within the limit of 32, so the build isn't
    // refused for its field count.
    for (int f = 0; f < 31; ++f) (f < 16 ? table.rows : table.columns).push_back(model::PivotField{"F" + std::to_string(f)});
    table.values = {{"V", PivotFunc::Sum, "Sum of V"}};
  }
};

// The entry limit lowered for one test and put back after it, so that sources of a few hundred rows
// reach it by the same paths as sources of tens of thousands reach 5,000,000.
struct PivotReportEntryLimit {
  // The limit is shared by all builds, so a destructor puts it back, even when an ASSERT leaves
  // the test early. It restores the fixed maximum and not the value found, so these guards are not
  // for nesting.
  explicit PivotReportEntryLimit(std::size_t entries) { set_aggregation_entry_limit(entries); }
  ~PivotReportEntryLimit() { set_aggregation_entry_limit(MAX_AGGREGATION_ENTRIES); }
};

TEST(PivotReport, SourcesWhoseEntriesCouldPassTheLimit) {
  EXPECT_EQ(aggregation_entry_limit(), 5'000'000u);
  // The guard needs a name: a temporary would be destroyed at the end of the statement and the
  // limit would be back before the builds run.
  const PivotReportEntryLimit lowered(50'000);
  EXPECT_EQ(aggregation_entry_limit(), 50'000u);
  // Every row its own path through the 16 row fields, the column fields the same on every row:
  // 256 entries more with each row, past 50,000 before the end.
  PivotReportDeepSource distinct(250, [](int r, int f) { return f < 16 ? double(r * 16 + f) : 0.0; }, 1);
  // A new row path adds 16 row levels, each crossed with 15 column levels and the row total: 16 *
  // 16 = 256. At that rate 50,000 is passed in the 196th of the 250 rows.
  auto r = build_pivot_report(distinct.book.wb, distinct.table, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The PivotTable report is too large.");

  // Paths of two kinds only, every field 0 or every field 1: a few hundred entries, and each line
  // of either kind sums half the rows.
  PivotReportDeepSource repeated(1'900, [](int r, int f) { return f < 16 ? double(r % 2) : 0.0; }, 1);
  r = build_pivot_report(repeated.book.wb, repeated.table, 0);
  // Two paths of 16 levels and the grand total make 33 row entries, times 16 for the columns is
  // 528, far below the lowered limit although there are 1,900 source rows. The limit goes by
  // distinct entries, not by rows read.
  ASSERT_TRUE(r) << r.error();
  const Rows rows = grid(*r);
  std::size_t item_lines = 0;
  for (const auto& line : rows) {
    // Header lines start with a blank or a caption and the last line with "Grand Total", so this
    // leaves the item lines.
    if (line.front() != "0" && line.front() != "1") continue;
    ++item_lines;
    EXPECT_EQ(line.back(), "950");
  }
  // Two kinds of path with one line at each of the 16 levels.
  EXPECT_EQ(item_lines, 32u);
  EXPECT_EQ(rows.back().front(), "Grand Total");
  EXPECT_EQ(rows.back().back(), "1900");
}

TEST(PivotItems, KeysLabelsAndOrder) {
  PivotItemTable table;
  // The lambda keeps adding to one table, so whether two calls return the same index shows whether
  // their values share an item.
  const auto intern = [&](core::Value v, std::string_view format = "General", DateGroup g = DateGroup::None) {
    return intern_pivot_item(table, false, v, g, format, table.items.size());
  };
  // Interned one after the other: the first spelling names the item.
  const auto apple = intern(core::text_value("Apple"));
  // Case is ignored in the key, but a trailing space is not, so "Apple " below becomes an item of
  // its own.
  EXPECT_EQ(apple, intern(core::text_value("apple")));
  EXPECT_EQ(table.items[0].label, "Apple");
  EXPECT_NE(intern(core::text_value("Apple ")), 0u);
  PivotItemTable numbers;
  const auto a = intern_pivot_item(numbers, false, core::Value::number(1.001), DateGroup::None, "0.00", 0);
  const auto b = intern_pivot_item(numbers, false, core::Value::number(1.002), DateGroup::None, "0.00", 1);
  // The key comes from the full value and not from the formatted label: 1.001 and 1.002 both read
  // "1.00" and still stay apart, ordered by their numbers.
  EXPECT_NE(a, b);
  EXPECT_EQ(numbers.items[a].label, "1.00");
  EXPECT_EQ(numbers.items[b].label, "1.00");
  EXPECT_LT(compare_pivot_items(numbers.items[a], numbers.items[b]), 0);
  const auto z = intern_pivot_item(numbers, false, core::Value::number(0.0), DateGroup::None, "General", 2);
  const auto nz = intern_pivot_item(numbers, false, core::Value::number(-0.0), DateGroup::None, "General", 3);
  // Zero and negative zero compare equal as doubles, yet they are separate items with the same
  // label. The order puts negative zero first, so the comparison must look beyond plain number
  // order.
  EXPECT_NE(z, nz);
  EXPECT_EQ(numbers.items[nz].label, "0");
  EXPECT_LT(compare_pivot_items(numbers.items[nz], numbers.items[z]), 0);

  // 2023-01-15 and 2024-01-03 are one month; days order by month then day.
  PivotItem jan1 = pivot_item_of(core::Value::number(44941), DateGroup::Months, "General", false, 0);
  PivotItem jan2 = pivot_item_of(core::Value::number(45294), DateGroup::Months, "General", false, 0);
  // The key for a month leaves out the year, so dates from different years fall into one item.
  EXPECT_EQ(jan1.key, jan2.key);
  EXPECT_EQ(jan1.label, "Jan");
  PivotItem d5 = pivot_item_of(core::Value::number(44931), DateGroup::Days, "General", false, 0);  // 2023-01-05
  PivotItem d10 = pivot_item_of(core::Value::number(44936), DateGroup::Days, "General", false, 0);
  PivotItem d31 = pivot_item_of(core::Value::number(45291), DateGroup::Days, "General", false, 0);  // 2023-12-31
  EXPECT_EQ(d5.label, "5-Jan");
  // Month * 100 + day: 5 January is 105 and 31 December is 1231. Ordering by the label would put
  // "10-Jan" before "5-Jan".
  EXPECT_EQ(d5.sort_number, 105);
  EXPECT_EQ(d31.sort_number, 1231);
  EXPECT_LT(compare_pivot_items(d5, d10), 0);
  EXPECT_LT(compare_pivot_items(d10, d31), 0);
  EXPECT_EQ(pivot_item_of(core::Value::number(44941), DateGroup::Quarters, "General", false, 0).label, "Qtr1");
  // A negative number is no date, so it isn't grouped; it stays a plain number and sorts before
  // the years.
  PivotItem negative = pivot_item_of(core::Value::number(-5), DateGroup::Years, "General", false, 0);
  EXPECT_TRUE(negative.is_plain_number);
  EXPECT_LT(compare_pivot_items(negative, pivot_item_of(core::Value::number(44941), DateGroup::Years, "General", false, 0)), 0);
}

TEST(PivotItems, FieldItemsInOrderWithCap) {
  Book book;
  book.cells("Sheet1", {{"A1", "F"}, {"A2", "x"}, {"A3", "TRUE"}, {"A4", "#N/A"}, {"A6", "5"}, {"B6", "keep"}, {"B1", "G"},
                        {"A7", "Banana"}, {"A8", "apple"}, {"B5", "blank row kept"}});
  // A5 is blank but its row has text in B5, so the row stays in the cache and the field gets a
  // "(blank)" item.
  const auto cache = build_pivot_cache(book.wb, "A1:B8", 0);
  ASSERT_TRUE(cache);
  // The order goes by kind first: numbers, text without regard to case, booleans, errors, and
  // blanks last.
  EXPECT_EQ(pivot_field_items(book.wb, *cache, 0, DateGroup::None, 10),
            (std::vector<std::string>{"5", "apple", "Banana", "x", "TRUE", "#N/A", "(blank)"}));
  // The cap is applied after sorting; the first two values met in the sheet would have been x and
  // TRUE.
  EXPECT_EQ(pivot_field_items(book.wb, *cache, 0, DateGroup::None, 2), (std::vector<std::string>{"5", "apple"}));
  // Field index 9 is past the two columns and gives an empty list, not a failure.
  EXPECT_TRUE(pivot_field_items(book.wb, *cache, 9, DateGroup::None, 5).empty());

  Book big;
  big.cells("Sheet1", {{"A1", "N"}});
  // The values run downwards so that the smallest come last. Reading stops at 100,001 different
  // items, before sorting, so the smallest one seen is 150,000 - 100,000 = 50,000 and not 1.
  for (int i = 0; i < 150'000; ++i) big.set(0, "A" + std::to_string(i + 2), core::Value::number(150'000 - i));
  const auto many = build_pivot_cache(big.wb, "A1:A150001", 0);
  ASSERT_TRUE(many);
  // The first 100,001 values met are 150,000 down to 50,000.
  EXPECT_EQ(pivot_field_items(big.wb, *many, 0, DateGroup::None, 1), (std::vector<std::string>{"50000"}));
}

// Values over one column; each case names the function, the column's texts and the expected text.
TEST(PivotValues, FunctionsOverColumns) {
  // There is no row field, so all cells fall into a single total and the case tests the function
  // alone.
  struct Case {
    PivotFunc func;
    std::vector<std::string> cells;
    std::string expected;
  };
  // Sum passes an error on, while Count counts it like any filled cell and CountNumbers skips it
  // along with text. Without numbers, Average has nothing to divide by and gives #DIV/0!, but Max,
  // Min and Product give 0. Sample StdDev and Var need two numbers; the population forms accept
  // one and give 0. A sum too large for a double becomes #NUM!.
  const std::vector<Case> cases{
      {PivotFunc::Sum, {"1", "#N/A", "2"}, "#N/A"},
      {PivotFunc::Count, {"1", "#N/A", "2", "x"}, "4"},
      {PivotFunc::CountNumbers, {"1", "#N/A", "2", "x"}, "2"},
      {PivotFunc::Average, {"x", "y"}, "#DIV/0!"},
      {PivotFunc::Max, {"x"}, "0"},
      {PivotFunc::Min, {"x"}, "0"},
      {PivotFunc::Product, {"x"}, "0"},
      {PivotFunc::Product, {"2", "3"}, "6"},
      {PivotFunc::StdDev, {"4"}, "#DIV/0!"},
      {PivotFunc::Var, {"4"}, "#DIV/0!"},
      {PivotFunc::StdDevP, {"4"}, "0"},
      {PivotFunc::VarP, {"4"}, "0"},
      {PivotFunc::Var, {"1", "2", "3", "4"}, "1.666666667"},
      {PivotFunc::StdDevP, {"2", "4", "4", "4", "5", "5", "7", "9"}, "2"},
      {PivotFunc::Sum, {"1E308", "1E308"}, "#NUM!"},
      {PivotFunc::Min, {"3", "-2", "7"}, "-2"},
  };
  for (const Case& c : cases) {
    Book book;
    book.cells("Sheet1", {{"A1", "K"}, {"B1", "V"}});
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      book.set(0, "A" + std::to_string(i + 2), core::text_value("k"));
      // The text is turned into a typed value first, so "#N/A" is stored as an error and "2" as a
      // number, while the keys above are plain text.
      book.set(0, "B" + std::to_string(i + 2), typed_value(c.cells[i]));
    }
    model::PivotTable t;
    t.source = "A1:B" + std::to_string(c.cells.size() + 1);
    t.values = {{"V", c.func, "v"}};
    const PivotReport r = built(book, t);
    ASSERT_EQ(r.report_rows.size(), 2u);
    // For 1, 2, 3, 4 the squared distances from 2.5 add up to 5, and 5 / 3 is shown by General as
    // 1.666666667. For the eight numbers of StdDevP the mean is 5, the squares add up to 32, and
    // the root of 32 / 8 is 2.
    EXPECT_EQ(shown(r.report_rows[1][0]), c.expected) << int(c.func) << " " << c.cells.size();
  }
}

TEST(PivotValues, ShowAsAndFormats) {
  Book book;
  book.cells("Sheet1", {{"A1", "K"}, {"B1", "V"}, {"A2", "a"}, {"B2", "5"}, {"A3", "b"}, {"B3", "7"}, {"A4", "c"},
                        {"B4", "7"}});
  // Formatting one source cell is enough for the whole value column: sums and running totals take
  // "0.0" from it.
  book.format(0, "B2", "0.0");
  model::PivotTable t;
  t.source = "A1:B4";
  t.rows = {{"K"}};
  // The values are 5, 7 and 7. Rank counts from the largest, so b and c share 1 and a is 3, with
  // no rank on the total line. The share of a is 5 / 19 = 26.32%. A format given on the value wins
  // over the percent format, which turns the same share into 0.3.
  t.values = {{"V", PivotFunc::Sum, "r", ShowAs::Rank},
              {"V", PivotFunc::Sum, "g", ShowAs::PercentOfGrandTotal},
              {"V", PivotFunc::Sum, "t", ShowAs::RunningTotal},
              {"V", PivotFunc::Sum, "f", ShowAs::PercentOfGrandTotal, "0.0"},
              {"V", PivotFunc::Count, "n"},
              {"V", PivotFunc::Sum, "s"}};
  const PivotReport r = built(book, t);
  EXPECT_EQ(grid(r), (Rows{{"Row Labels", "r", "g", "t", "f", "n", "s"},
                           {"a", "3", "26.32%", "5.0", "0.3", "1", "5.0"},
                           {"b", "1", "36.84%", "12.0", "0.4", "1", "7.0"},
                           {"c", "1", "36.84%", "19.0", "0.4", "1", "7.0"},
                           {"Grand Total", "", "100.00%", "19.0", "1.0", "3", "19.0"}}));
  EXPECT_FALSE(r.report_rows[1][5].number_format);  // Count takes no format
}

TEST(PivotCalcFields, CompileMessagesAndRefs) {
  // The names are chosen to clash with formula syntax: a space, a cell address, the exponent
  // letter, a function name and an apostrophe.
  const std::vector<std::string> fields{"Unit Price", "Qty", "Q1", "E", "SUM", "It's"};
  const std::vector<std::string> calc{"Margin"};
  // The resolver gives back the field's own spelling, so the refs read "Qty" however the formula
  // writes it.
  const CalcNameResolver resolve = [&](std::string_view n) { return resolve_field_name(n, fields, calc); };
  struct Case {
    std::string formula;
    std::string expected;  // refs joined by "," or the message
  };
  // A name followed by "(" is a function, even after a space; without it, sum is the field. Q1 is
  // a field before it is a cell, while A1 matches no field and is refused. The E in 1E5 belongs to
  // the number. A field used twice is listed once. The long sum has 2 + 2 * 4095 = 8192
  // characters, the most that is accepted, since 8193 is too long.
  const std::vector<Case> cases{
      {"'unit price'*qty", "Unit Price,Qty"},
      {" = Qty + QTY ", "Qty"},
      {"'It''s'", "It's"},
      {"SUM (Qty)", "Qty"},
      {"sum*2", "SUM"},
      {"Q1*2", "Q1"},
      {"1E5+2.5e-3*E", "E"},
      {"\"it's\"&Qty", "Qty"},
      {"TRUE", ""},
      {"Margin*2", "Margin"},
      {"=", "The formula is empty."},
      {"   ", "The formula is empty."},
      {"'Sales", "The formula has an unterminated field name."},
      {"\"abc", "The formula has an unterminated text value."},
      {"'Nope'", "There's no field named 'Nope'."},
      {"Profit*2", "There's no field named 'Profit'."},
      {"A1*2", "A calculated field can't refer to cells or tables; use field names."},
      {"Table1[Col]", "A calculated field can't refer to cells or tables; use field names."},
      {"Qty*(", "The formula contains an error."},
      {"11" + [] { std::string s; for (int i = 0; i < 4095; ++i) s += "+1"; return s; }(), ""},
      {std::string(8193, '1'), "The formula is too long."},
  };
  for (const Case& c : cases) {
    const CompiledCalcField compiled = compile_calc_field(c.formula, resolve);
    std::string got;
    // The result holds either the compiled formula or the message, so the other type is read when
    // this one isn't there.
    if (const auto* f = std::get_if<CompiledFormula>(&compiled)) {
      for (const std::string& ref : f->refs) got += (got.empty() ? "" : ",") + ref;
    } else {
      got = std::get<std::string>(compiled);
    }
    // The formula is cut to 40 characters because two of the cases run to thousands.
    EXPECT_EQ(got, c.expected) << c.formula.substr(0, 40);
  }
}

TEST(PivotCalcFields, EvaluatedOnSumsWithCyclesAndDepth) {
  Book book;
  book.cells("Sheet1", {{"A1", "K"}, {"B1", "Amount"}, {"C1", "Qty"}, {"A2", "a"}, {"B2", "10"}, {"C2", "1"},
                        {"A3", "a"}, {"B3", "30"}, {"C3", "3"}, {"A4", "b"}, {"B4", "9"}, {"C4", "#N/A"}});
  model::PivotTable t;
  t.source = "A1:C4";
  t.rows = {{"K"}};
  // Formulas work on the sums of each line, not on source rows: for a, Ratio is (10 + 30) / (1 +
  // 3) = 10. A and B need each other and can't be worked out, which gives #REF!.
  t.calculated_fields = {{"Ratio", "Amount/Qty"}, {"A", "B+1"}, {"B", "A+1"}, {"Safe", "IFERROR(qty,0)+IFERROR(Ratio,0)*0"}};
  for (int i = 0; i < 70; ++i) {
    // D69 is 1 and each field before it adds 1, so Di would be 70 - i. D6 needs a chain of 64
    // fields and gives 64; the chain of 70 from D0 is too deep and gives #REF!.
    t.calculated_fields.push_back({"D" + std::to_string(i), i == 69 ? "1" : "D" + std::to_string(i + 1) + "+1"});
  }
  // Count has no effect on a calculated field: Ratio still shows 10. The name " a " finds A, as
  // outer spaces and case are ignored.
  t.values = {{"Ratio", PivotFunc::Count, "ratio"}, {" a ", PivotFunc::Sum, "cycle"}, {"Safe", PivotFunc::Sum, "safe"},
              {"D0", PivotFunc::Sum, "deep"}, {"D6", PivotFunc::Sum, "shallow"}};
  const PivotReport r = built(book, t);
  // The #N/A in b's Qty spreads to the sum of b and to the grand total. Safe turns both errors
  // into 0 there, and for a it is 4 + 10 * 0 = 4.
  EXPECT_EQ(grid(r), (Rows{{"Row Labels", "ratio", "cycle", "safe", "deep", "shallow"},
                           {"a", "10", "#REF!", "4", "#REF!", "64"},
                           {"b", "#N/A", "#REF!", "0", "#REF!", "64"},
                           {"Grand Total", "#N/A", "#REF!", "0", "#REF!", "64"}}));
  const CalcFieldSet set = compile_calc_fields(t, {"K", "Amount", "Qty"});
  // Indexes follow the order of definition: Ratio is 0, A is 1 and B is 2.
  EXPECT_TRUE(calc_field_refers_to_itself(set, 1));
  EXPECT_TRUE(calc_field_refers_to_itself(set, 2));
  EXPECT_FALSE(calc_field_refers_to_itself(set, 0));
  EXPECT_EQ(find_calc_field(set, " ratio "), 0u);

  model::PivotTable lots;
  for (int i = 0; i < 300; ++i) lots.calculated_fields.push_back({"X_" + std::to_string(i), "1"});
  // Fields past the 256th are dropped, so X_299 is unknown when the first formula is compiled. The
  // underscore keeps the name from looking like a cell address, which would give a different
  // message.
  lots.calculated_fields[0].formula = "X_299";
  const CalcFieldSet capped = compile_calc_fields(lots, {});
  EXPECT_EQ(capped.names.size(), 256u);
  EXPECT_EQ(std::get<std::string>(capped.compiled[0]), "There's no field named 'X_299'.");
}

TEST(PivotChartSeries, ReferencesOverRuns) {
  EXPECT_EQ(rows_reference_text("Sales Report", 4, 2, 1, {2, 3, 4, 7}),
            "('Sales Report'!$D$7:$D$9,'Sales Report'!$D$12)");
  EXPECT_EQ(rows_reference_text("S", 0, 0, 0, {2, 3, 4, 5, 6, 7, 8, 9}), "S!$A$3:$A$10");
  // With no rows there is nothing to refer to, so the result is empty and not a blank text.
  EXPECT_FALSE(rows_reference_text("S", 0, 0, 0, {}));
  EXPECT_EQ(pivot_link_text("My Sheet", "PivotTable1"), "'My Sheet'!PivotTable1");
  PivotReport report;
  // Taking every second line makes 12,000 runs of one cell that can't be joined.
  for (std::uint32_t i = 0; i < 12'000; ++i) report.data_rows.push_back(i * 2);
  report.series = {{1, "Sum \"x\""}};
  const auto series = build_pivot_chart_series("S", 0, 0, report);
  ASSERT_EQ(series.size(), 1u);
  // The name is written as a text literal in a formula, so its own quotes are doubled.
  EXPECT_EQ(series[0].name, "\"Sum \"\"x\"\"\"");
  // The report was given no label column, so the series has no categories.
  EXPECT_FALSE(series[0].categories);
  EXPECT_TRUE(series[0].values.ends_with("S!$B$19999)"));
}

// The chart's part of a report, from the report kept since the last build or from a new one: the
// same as a build of the workbook as it is now.
TEST(PivotChartSeries, ChartReportFollowsTheWorkbook) {
  // This goes through the path that may reuse a kept report, while the other lambda builds afresh.
  // Both use the same origin, row 6 and column 0, so any difference comes from the report.
  const auto chart_rows = [](const Book& book, const model::PivotTable& t) {
    auto r = pivot_chart_report(book.wb, t, 0);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? build_pivot_chart_series("Sheet1", 6, 0, *r) : std::vector<model::Series>{};
  };
  const auto fresh_rows = [](const Book& book, const model::PivotTable& t) {
    return build_pivot_chart_series("Sheet1", 6, 0, built(book, t));
  };
  Book book = sales_book();
  model::PivotTable t = sales_pivot(model::PivotLayout::Tabular);
  t.source = "A1:D9";  // empty rows are left out
  const auto before = fresh_rows(book, t);
  // Seven lines by three columns from row 6, the size of the tabular report for this source.
  t.last_range = core::RangeRef{{6, 0}, {12, 2}};  // as a refresh leaves it
  EXPECT_EQ(chart_rows(book, t), before);

  // A new item in the source, a changed definition, another style table: each is seen.
  book.cells("Sheet1", {{"A6", "North"}, {"B6", "C"}, {"C6", "3"}, {"D6", "Q3"}});
  // The new row lies inside the source range, so the pivot's definition is unchanged and the
  // change has to be noticed from the cells.
  const auto grown = chart_rows(book, t);
  EXPECT_NE(grown, before);
  EXPECT_EQ(grown, fresh_rows(book, t));
  model::PivotTable by_quarter = t;
  by_quarter.rows = {{"Quarter"}};
  EXPECT_EQ(chart_rows(book, by_quarter), fresh_rows(book, by_quarter));
  // Without this, the equality above could also hold if the quarter report happened to match the
  // region report.
  EXPECT_NE(chart_rows(book, by_quarter), grown);
  (void)built(book, t);
  // This asks for write access to the styles without changing any, after a build of the same
  // pivot; the chart references must come out the same.
  book.wb.styles.mut();
  EXPECT_EQ(chart_rows(book, t), grown);
}

}  // namespace quorvel::engine::pivot_report_test
