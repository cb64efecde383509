/*
 * Builds small workbooks in memory and checks what a chart reads from them: series names, values,
 * categories, x values, bubble sizes, colours, kinds and number formats. Most tests fill cells
 * through Book, describe a chart with series() and chart_of(), and compare the resolved ChartData;
 * others call the readers behind it directly. The tests on reading compare the different roads to
 * the same cells, such as plain references, unions, evaluated formulas and columns read together,
 * and pin the limits on how much is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/context.hpp"
#include "chart/chart_data.hpp"
#include "chart/text_fit.hpp"
#include "chart/value_label.hpp"
#include "core/value.hpp"
#include "model/color.hpp"
#include "model/formula.hpp"
#include "model/name_list.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

namespace quorvel::chart::chart_data_test {
namespace {

using core::Value;
using model::ChartKind;

Value num(double x) { return Value::number(x); }
Value txt(const char* s) { return core::text_value(s); }

// A workbook with Sheet1 at index 0 and Sheet2 at index 1; a sheet added by a test starts at index
// 2. Rows and columns count from zero, so set(0, 9, 1, v) writes B10 of Sheet1.
struct Book {
  model::Workbook wb = model::new_workbook();

  Book() { add_sheet("Sheet2"); }
  void add_sheet(const char* name) { wb.sheets.push_back(model::share_sheet(model::new_sheet(name))); }
  // Sheets are held through shared handles, so a writable one is asked for by index at each use
  // instead of being kept.
  model::Sheet& sheet(std::size_t i = 0) { return *model::sheet_mut(wb, i); }
  void set(std::size_t s, std::uint32_t row, std::uint32_t col, Value v) {
    model::set_cell_value(sheet(s), row, col, std::move(v));
  }
  // Writes from row 1 downwards. An empty Value in the list stands for a cell without content and
  // keeps the later values in their rows.
  void column(std::size_t s, std::uint32_t col, const std::vector<Value>& values) {
    for (std::size_t r = 0; r < values.size(); ++r) set(s, std::uint32_t(r), col, values[r]);
  }
  // Returns the index under which the workbook stores the style, which is what cells and row
  // settings refer to.
  std::uint32_t style(const char* code) {
    model::Style st = model::default_style();
    st.set_num_fmt(code);
    return model::intern_style(wb.styles.mut(), st);
  }
  void styled(std::size_t s, std::uint32_t row, std::uint32_t col, Value v, const char* code) {
    model::set_cell(sheet(s), row, col, model::Cell{std::move(v), nullptr, style(code)});
  }
  // The 0 is the sheet the chart stands on, so references without a sheet name mean Sheet1.
  ChartData resolve(const model::Chart& chart) const { return resolve_chart_data(wb, 0, chart); }
};

// The texts are kept as a user would type them, with or without a leading equals sign. A missing
// name differs from an empty one, as does a missing category source.
model::Series series(std::string values, std::optional<std::string> name = std::nullopt,
                     std::optional<std::string> categories = std::nullopt) {
  model::Series s;
  s.values = std::move(values);
  s.name = std::move(name);
  s.categories = std::move(categories);
  return s;
}

model::Chart chart_of(std::vector<model::Series> list, ChartKind kind = ChartKind::ColumnClustered) {
  model::Chart c;
  c.kind = kind;
  c.series = std::move(list);
  return c;
}

// The call's parentheses keep the commas of a braced list from splitting the arguments of a test
// macro.
std::vector<OptionalNumber> numbers(std::initializer_list<OptionalNumber> list) { return list; }

TEST(ChartDataTest, EmptyChart) {
  const Book book;
  const ChartData data = book.resolve(chart_of({}));
  EXPECT_TRUE(data.series.empty());
  EXPECT_TRUE(data.categories.empty());
  EXPECT_TRUE(data.point_colors.empty());
}

TEST(ChartDataTest, Names) {
  Book book;
  book.set(0, 0, 0, txt("North"));
  book.set(0, 0, 2, num(5));
  // Ten cells in row 6, two more than a name joins.
  for (std::uint32_t c = 0; c < 10; ++c) book.set(0, 5, c, txt(("n" + std::to_string(c)).c_str()));
  book.set(0, 9, 1, txt("cell"));
  struct Case {
    std::optional<std::string> name;
    std::size_t position;
    const char* expected;
  };
  // A name that reads as a reference joins the texts of its cells with spaces and skips empty
  // ones: A1:C1 gives "North 5". Text that names an unknown sheet stays as typed, while a broken
  // formula after an equals sign shows its error. A name that comes out blank falls back to the
  // position counted from 1.
  const Case cases[] = {
      {std::nullopt, 0, "Series1"},
      {"   ", 2, "Series3"},
      {"Q1", 0, "Q1"},
      {"=Sheet1!A1:C1", 0, "North 5"},
      {"=A1:C1", 0, "North 5"},
      {"=Sheet1!A6:J6", 0, "n0 n1 n2 n3 n4 n5 n6 n7"},
      {"\"Say \"\"hi\"\"\"", 0, "Say \"hi\""},
      {"Sheet9!B1", 0, "Sheet9!B1"},
      {"Sheet1!B10", 0, "cell"},
      {"'Sheet1'!B10", 0, "cell"},
      {"=1+", 0, "#NAME?"},
      {"=Sheet1!D1", 1, "Series2"},  // an empty cell gives no name
  };
  for (const Case& c : cases) {
    // Filler series put the tested one at its position, so position 2 has to give Series3.
    std::vector<model::Series> list(c.position + 1, series("{1}"));
    list[c.position].name = c.name;
    const ChartData data = book.resolve(chart_of(list));
    EXPECT_EQ(data.series[c.position].name, c.expected) << c.name.value_or("(none)");
  }
}

// A reference that lost its cells draws the values kept beside it; one that reaches cells reads
// them, whatever it keeps. Titles read from cells show what the cells hold now.
TEST(ChartDataTest, KeptValuesAndTitleCells) {
  Book b;
  b.column(0, 0, {txt("Sales"), num(4), num(5)});
  // All three sources of this series are lost, so name, values and categories have to come from
  // the kept points.
  model::Series lost = series("#REF!", "Sheet1!#REF!", "#REF!");
  // Three points are declared but index 1 is absent, so the result is 1, a gap, 3 and not two
  // values moved together.
  lost.values_cache = model::CachedPoints{3, {{0, num(1)}, {2, num(3)}}};
  lost.name_cache = model::CachedPoints{1, {{0, txt("Q1")}}};
  lost.categories_cache = model::CachedPoints{3, {{0, txt("a")}, {1, txt("b")}, {2, txt("c")}}};
  model::Series live = series("Sheet1!A2:A3", "Sheet1!$A$1");
  // The kept nines differ from the 4 and 5 in the cells, so the result shows which of the two was
  // read.
  live.values_cache = model::CachedPoints{2, {{0, num(9)}, {1, num(9)}}};
  model::Chart c = chart_of({lost, live});
  c.title = "Old";
  c.title_ref = "Sheet1!$A$1";
  c.x_title = "Kept";
  c.x_title_ref = "#REF!";
  // An empty title is a choice that the reference must not undo, even though its cell holds
  // "Sales".
  c.y_title = "";
  c.y_title_ref = "Sheet1!$A$1";
  const ChartData d = b.resolve(c);
  ASSERT_EQ(d.series.size(), 2u);
  EXPECT_EQ(d.series[0].name, "Q1");
  EXPECT_EQ(d.series[0].values, (std::vector<OptionalNumber>{1, std::nullopt, 3}));
  EXPECT_EQ(d.categories, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(d.series[1].name, "Sales");
  EXPECT_EQ(d.series[1].values, (std::vector<OptionalNumber>{4, 5}));
  EXPECT_EQ(d.title, std::optional<std::string>("Sales"));
  // A lost title cell keeps the chart's own text; an empty title stays empty.
  EXPECT_FALSE(d.x_title.has_value());
  EXPECT_FALSE(d.y_title.has_value());
}

TEST(ChartDataTest, ValuesAndGaps) {
  Book book;
  // Only numbers are plotted: the text, the boolean and the empty cell become gaps that hold their
  // places.
  book.column(0, 0, {num(1), txt("x"), Value::boolean(true), Value(), num(2)});
  model::LineInfo hidden;
  hidden.hidden = true;
  // Key 1 is row 2, the cell with the text. Its value is a gap either way, so only the length
  // tells whether the row was read: five values against four.
  book.sheet().rows.insert_or_assign(1u, hidden);
  // A chart that plots every cell counts the hidden row like any other.
  model::Chart every = chart_of({series("Sheet1!A1:A5")});
  every.plot_visible_only = false;
  const ChartData data = book.resolve(every);
  EXPECT_EQ(data.series[0].values, numbers({1, std::nullopt, std::nullopt, std::nullopt, 2}));
  EXPECT_EQ(book.resolve(chart_of({series("Sheet1!A1:A5")})).series[0].values,
            numbers({1, std::nullopt, std::nullopt, 2}));
  // A text that is not a formula is a single gap; so is an error.
  EXPECT_EQ(book.resolve(chart_of({series("1+")})).series[0].values, numbers({std::nullopt}));
  EXPECT_EQ(book.resolve(chart_of({series("=1/0")})).series[0].values, numbers({std::nullopt}));
  // An array is read row by row. An empty source, below, gives no values at all, unlike a failed
  // one, which gives one gap.
  EXPECT_EQ(book.resolve(chart_of({series("={1,2;3,4}")})).series[0].values, numbers({1, 2, 3, 4}));
  EXPECT_EQ(book.resolve(chart_of({series("")})).series[0].values, numbers({}));
}

TEST(ChartDataTest, Unions) {
  Book book;
  book.column(0, 0, {num(1), num(2), num(3)});
  book.column(1, 1, {num(4), num(5)});
  // A comma inside a quoted sheet name must not split the union.
  book.add_sheet("Q1,Q2");
  book.set(2, 0, 0, num(7));
  book.set(0, 0, 1, num(8));
  struct Case {
    const char* text;
    std::vector<OptionalNumber> values;
  };
  // Parts are read in the order written, and a part without a sheet name belongs to the chart's
  // sheet, not to that of the part before it: B1 after 'Q1,Q2'!A1 is the 8 on Sheet1.
  const Case cases[] = {
      {"(Sheet1!A1:A3,Sheet2!B1:B2)", {1, 2, 3, 4, 5}},
      {"(Sheet1!A1:A3)", {1, 2, 3}},
      {"('Q1,Q2'!A1,B1)", {7, 8}},
      {"((A1,A2),(A3,(B1,Sheet2!B1)))", {1, 2, 3, 8, 4}},
      {"(A1,A2))", {std::nullopt}},  // unbalanced: evaluated whole, which fails
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart_source_values(book.wb, 0, c.text).size(), c.values.size()) << c.text;
    EXPECT_EQ(book.resolve(chart_of({series(c.text)})).series[0].values, c.values) << c.text;
  }
  // Depths 0 to 3 are split; the union at depth 4 is handed to evaluation whole, where a union of
  // references is one error value.
  const std::vector<Value> deep = chart_source_values(book.wb, 0, "(((((A1,A2),A1),A2),A3),B1)");
  ASSERT_EQ(deep.size(), 5u);
  EXPECT_TRUE(deep[0].is_error());
  EXPECT_EQ(deep[1], num(1));
  EXPECT_EQ(deep[4], num(8));
}

TEST(ChartDataTest, UnionsStopAtTheCap) {
  Book book;
  for (std::uint32_t r = 0; r < 80'000; ++r) {
    book.set(0, r, 0, num(r));
    // The row is converted first, since negating an unsigned number would wrap round to a large
    // positive one.
    book.set(0, r, 1, num(-double(r)));
  }
  const std::vector<Value> values = chart_source_values(book.wb, 0, "(A1:A80000,B1:B80000)");
  // The first part gives 80,000 values and the second only the 20,000 that still fit, so the last
  // one is row index 19,999 of column B.
  ASSERT_EQ(values.size(), 100'000u);
  EXPECT_EQ(values[79'999], num(79'999));
  EXPECT_EQ(values[80'000], num(0));
  EXPECT_EQ(values[99'999], num(-19'999));
}

TEST(ChartDataTest, PlainReferencesReadLikeEvaluation) {
  Book book;
  for (std::uint32_t r = 0; r < 300; ++r) book.set(0, r, 0, num(r));
  book.set(0, 100, 0, txt("t"));
  book.set(0, 10, 1, num(4));
  // The stored 9 is not what B11*2 gives (4 * 2 = 8), so the comparison would show if one road
  // used the stored value and the other recalculated.
  model::set_cell(book.sheet(), 11, 1, model::Cell{num(9), model::share_formula(model::formula_from_text("B11*2")), 0});
  book.set(1, 3, 3, num(6));
  // The list mixes whole columns and rows, blocks reaching past the data, single cells, an empty
  // column and a sheet name in another case, since the ends of the used cells are where two
  // readers could disagree.
  for (const char* text : {"A:A", "Sheet1!A:B", "$A$1:$B$400", "B:B", "Sheet2!A:D", "A1", "Sheet2!D4", "C:C",
                           "1:2", "'Sheet2'!D:D", "sheet2!D4"}) {
    const Value evaluated = calc::evaluate_formula_text(book.wb, 0, 0, 0, text);
    std::vector<Value> expected;
    // An array is compared by its flat data; any other result counts as a list of one.
    if (evaluated.is_array()) {
      expected = evaluated.as_array().data;
    } else {
      expected.push_back(evaluated);
    }
    EXPECT_EQ(chart_source_values(book.wb, 0, text), expected) << text;
  }
}

TEST(ChartDataTest, WholeColumnOfALargeSheetReadsTheFirstCells) {
  Book book;
  for (std::uint32_t r = 0; r < 150'000; ++r) book.set(0, r, 0, num(r));
  // The column holds 150,000 numbers, and the cut keeps the first 100,000, so the last one read is
  // 99,999.
  const std::vector<Value> values = chart_source_values(book.wb, 0, "=Sheet1!A:A");
  ASSERT_EQ(values.size(), 100'000u);
  EXPECT_EQ(values.back(), num(99'999));
}

TEST(ChartDataTest, Colours) {
  Book book;
  // Forty series go past the point where automatic colours repeat.
  std::vector<model::Series> list(40, series("{1}"));
  list[1].color = model::Color::from_rgb(0x123456);
  list[2].color = model::Color::from_theme(14, 0);
  // The tint is given in thousandths: -250 darkens by a quarter. Theme number 14, one line up,
  // comes out as black.
  list[3].color = model::Color::from_theme(5, -250);
  list[4].color = model::Color::automatic();
  const ChartData data = book.resolve(chart_of(list));
  // Uses the model's own tint function, so the test pins which colour and tint are chosen and not
  // the arithmetic of tinting.
  const auto tinted = [](std::uint32_t c, double t) {
    const model::RgbTriple x = model::apply_tint(model::rgb_triple(c), t);
    return Rgba{x.r, x.g, x.b, 255};
  };
  EXPECT_EQ(data.series[0].color, rgb(0x156082));
  EXPECT_EQ(data.series[1].color, rgb(0x123456));
  EXPECT_EQ(data.series[2].color, rgb(0x000000));
  EXPECT_EQ(data.series[3].color, tinted(0xE97132, -0.25));
  // A colour set to automatic counts by position, like no colour at all: this is the fifth
  // automatic one.
  EXPECT_EQ(data.series[4].color, rgb(0xA02B93));
  // Six theme colours repeat with a tint in each round: 6 is the first colour again, lightened by
  // 0.4, 13 = 2 * 6 + 1 is the second one darkened by a quarter, and at 36 the colours start over
  // without a tint.
  EXPECT_EQ(data.series[6].color, tinted(0x156082, 0.4));
  EXPECT_EQ(data.series[13].color, tinted(0xE97132, -0.25));
  EXPECT_EQ(data.series[36].color, data.series[0].color);
  // A changed theme changes the automatic colours.
  book.wb.theme.mut().colors[4] = 0x00FF00;
  EXPECT_EQ(book.resolve(chart_of(list)).series[0].color, rgb(0x00FF00));
}

TEST(ChartDataTest, Kinds) {
  Book book;
  std::vector<model::Series> three(3, series("{1}"));
  const ChartData combo = book.resolve(chart_of(three, ChartKind::Combo));
  // Without kinds of their own, the first series of a combo is drawn as columns and the rest as
  // lines.
  EXPECT_EQ(combo.series[0].kind, ChartKind::ColumnClustered);
  EXPECT_EQ(combo.series[1].kind, ChartKind::Line);
  EXPECT_EQ(combo.series[2].kind, ChartKind::Line);
  three[0].kind = ChartKind::Area;
  // Combo names a mixture and cannot be drawn as one series, so this falls back to the kind for
  // its position.
  three[1].kind = ChartKind::Combo;
  const ChartData own = book.resolve(chart_of(three, ChartKind::Combo));
  EXPECT_EQ(own.series[0].kind, ChartKind::Area);
  EXPECT_EQ(own.series[1].kind, ChartKind::Line);
  three[1].kind = ChartKind::Line;
  // In a chart that is not a combo a series may still have its own kind; the one without takes the
  // chart's.
  const ChartData column = book.resolve(chart_of(three, ChartKind::ColumnClustered));
  EXPECT_EQ(column.series[0].kind, ChartKind::Area);
  EXPECT_EQ(column.series[1].kind, ChartKind::Line);
  EXPECT_EQ(column.series[2].kind, ChartKind::ColumnClustered);
}

TEST(ChartDataTest, XValuesAndLabels) {
  Book book;
  // The text in A1 makes column A unfit as x values, while column B holds numbers only.
  book.column(0, 0, {txt("a"), num(2), num(3)});
  book.column(0, 1, {num(1), num(2), num(3)});
  const ChartData scatter = book.resolve(chart_of({series("B1:B3", {}, "A1:A3")}, ChartKind::Scatter));
  // One text among the x cells drops the x values as a whole, but the same cells still serve as
  // category labels.
  EXPECT_FALSE(scatter.series[0].x_values);
  EXPECT_EQ(scatter.categories, (std::vector<std::string>{"a", "2", "3"}));
  const ChartData numeric = book.resolve(chart_of({series("A1:A3", {}, "B1:B3")}, ChartKind::ScatterLines));
  ASSERT_TRUE(numeric.series[0].x_values);
  EXPECT_EQ(*numeric.series[0].x_values, numbers({1, 2, 3}));
  // A line chart places points by category, so numeric categories do not become x values.
  const ChartData line = book.resolve(chart_of({series("B1:B3", {}, "B1:B3")}, ChartKind::Line));
  EXPECT_FALSE(line.series[0].x_values);
  model::Series bubble = series("B1:B3", {}, "B1:B3");
  bubble.bubble_sizes = "A1:A3";
  const ChartData bubbles = book.resolve(chart_of({bubble}, ChartKind::Bubble));
  ASSERT_TRUE(bubbles.series[0].bubble_sizes);
  // Bubble sizes treat text differently from x values: it leaves a gap and the other sizes stay.
  EXPECT_EQ(*bubbles.series[0].bubble_sizes, numbers({std::nullopt, 2, 3}));
}

TEST(ChartDataTest, CategoryLabelsTakeCellFormats) {
  Book book;
  // 45000 is the serial number of a 15 March. The same kind of number under a general format stays
  // a number, and text ignores the number format of its cell.
  book.styled(0, 0, 3, num(45000), "d-mmm");
  book.styled(0, 1, 3, num(45001), "d-mmm");
  book.styled(0, 2, 3, num(45002), "general");
  book.styled(0, 3, 3, txt("text"), "0.00");
  book.column(0, 1, {num(1), num(2), num(3), num(4)});
  const ChartData data =
      book.resolve(chart_of({series("B1:B4"), series("B1:B4", {}, "D1:D4"), series("B1:B2", {}, "B1:B2")}));
  // The first series has no categories, so the second provides them for the whole chart; those of
  // the third are not used.
  EXPECT_EQ(data.categories, (std::vector<std::string>{"15-Mar", "16-Mar", "45002", "text"}));
  const ChartData plain = book.resolve(chart_of({series("B1:B4")}));
  EXPECT_EQ(plain.categories, (std::vector<std::string>{"1", "2", "3", "4"}));
  // An empty categories source leaves the next series to offer.
  const ChartData next = book.resolve(chart_of({series("B1:B4", {}, ""), series("B1:B2", {}, "D1:D2")}));
  EXPECT_EQ(next.categories, (std::vector<std::string>{"15-Mar", "16-Mar"}));
}

TEST(ChartDataTest, ValueLabelText) {
  core::Array one{1, 1, {num(7)}};
  core::Array none{0, 0, {}};
  // A one-cell array reads like its element and an empty array like an empty cell. The sum 0.1 +
  // 0.2 shows that the label hides binary rounding.
  const std::pair<Value, const char*> cases[] = {
      {Value(), ""},
      {num(0.1 + 0.2), "0.3"},
      {num(1e20), "1E+20"},
      {Value::boolean(true), "TRUE"},
      {Value::error(core::ErrorKind::NA), "#N/A"},
      {core::array_value(one), "7"},
      {Value::array(std::make_shared<const core::Array>(none)), ""},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(value_label_text(v), text);
}

TEST(ChartDataTest, CategoryCellOfATwoColumnRange) {
  Book book;
  const std::vector<Value> values{num(1), num(2), num(3), num(4)};
  book.styled(0, 1, 1, num(4), "0.0");
  // Values run row by row, so index 3 in a range two columns wide is row 1, column 1, which is B2
  // with its format 0.0. Taking the index as a row would miss that cell.
  const auto labels = format_category_labels(values, ValueContext{0, *core::parse_a1("A1:B2")}, book.wb);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4.0"}));
  // Without a source range there is no cell to take a format from.
  EXPECT_EQ(format_category_labels(values, std::nullopt, book.wb)[3], "4");
}

TEST(ChartDataTest, NumberFormats) {
  Book book;
  book.styled(0, 0, 0, num(0.5), "0.0%");
  book.set(0, 1, 0, num(0.25));
  model::LineInfo styled_row;
  // The style is set on row 5 and C5 has no cell, so the format must come from the row.
  styled_row.style = book.style("#,##0");
  book.sheet().rows.insert_or_assign(4u, styled_row);
  struct Case {
    const char* values;
    const char* format;
  };
  // The format is that of the first cell of a single plain reference: A1:A2 takes it from A1, and
  // A2:A3 does not look past A2. A union, a formula or an unknown sheet gives General.
  const Case cases[] = {
      {"A1:A2", "0.0%"}, {"Sheet1!A1", "0.0%"}, {"A2:A3", "General"}, {"(A1:A2,A1)", "General"},
      {"=A1*2", "General"}, {"Nope!A1", "General"}, {"C5:C9", "#,##0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(book.resolve(chart_of({series(c.values)})).series[0].number_format, c.format) << c.values;
  }
}

TEST(ChartDataTest, LimitsAndTrendlines) {
  Book book;
  // 300 series and 17 trendlines lie beyond the limits of 255 and 16; the surplus is dropped and
  // the rest still resolves.
  std::vector<model::Series> many(300, series("{1,2}"));
  for (int t = 0; t < 17; ++t) many[0].trendlines.push_back(model::Trendline{});
  many[0].trendlines[1].color = model::Color::from_rgb(0xFF0000);
  many[0].trendlines[2].color = model::Color::from_theme(20, 0);
  const ChartData data = book.resolve(chart_of(many));
  EXPECT_EQ(data.series.size(), 255u);
  ASSERT_EQ(data.series[0].trendlines.size(), 16u);
  // A trendline without a colour takes that of its series, and a theme number of 20 gives black.
  EXPECT_EQ(data.series[0].trendlines[0].resolved_color, data.series[0].color);
  EXPECT_EQ(data.series[0].trendlines[1].resolved_color, rgb(0xFF0000));
  EXPECT_EQ(data.series[0].trendlines[2].resolved_color, rgb(0));

  for (std::uint32_t r = 0; r < 50; ++r) book.set(1, r, 0, num(r));
  std::vector<model::Series> long_one{series("=Sheet2!A1:A50")};
  const ChartData fifty = book.resolve(chart_of(long_one));
  // Point colours stop at 36, the length after which automatic colours repeat, so there are fewer
  // of them than of the fifty points.
  ASSERT_EQ(fifty.point_colors.size(), 36u);
  EXPECT_EQ(fifty.point_colors[6], default_series_color(6));
  EXPECT_EQ(fifty.categories.size(), 50u);
}

TEST(ChartDataTest, ParseChartReference) {
  Book book;
  book.add_sheet("It's");
  // Spaces and leading equals signs are stripped, and a reference without a sheet name takes the
  // sheet passed in, here index 1.
  const auto a = parse_chart_reference(book.wb, 1, " ==A1:B2 ");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->sheet, 1u);
  // A doubled quote inside a quoted sheet name stands for one, so this finds It's. C3 is row 2,
  // column 2 counted from zero.
  const auto b = parse_chart_reference(book.wb, 0, "'It''s'!$C$3");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->sheet, 2u);
  EXPECT_EQ(b->range, core::RangeRef::single({2, 2}));
  EXPECT_TRUE(parse_chart_reference(book.wb, 0, "SHEET2!B:C"));
  EXPECT_FALSE(parse_chart_reference(book.wb, 0, "Sheet9!A1"));
  // A lone column letter and a function call are no references; the caller gets an empty result
  // instead of a guess.
  EXPECT_FALSE(parse_chart_reference(book.wb, 0, "A"));
  EXPECT_FALSE(parse_chart_reference(book.wb, 0, "SUM(A1)"));
}

}  // namespace
}  // namespace quorvel::chart::chart_data_test

namespace quorvel::chart::chart_data_test {
namespace {

TEST(ChartDataTest, ColumnsReadTogetherEqualColumnsReadAlone) {
  Book book;
  for (std::uint32_t r = 0; r < 40; ++r) {
    for (std::uint32_t c = 0; c < 5; ++c) {
      if ((r + c) % 7 == 0) continue;  // some empty cells
      // Every fifth diagonal holds text, so the columns differ in where their gaps lie and a value
      // taken from the wrong column would show.
      book.set(0, r, c, (r + c) % 5 == 0 ? txt("t") : num(r * 10 + c));
    }
  }
  book.set(1, 2, 1, num(5));
  // Single columns of Sheet1 can share one walk over the rows. Among them stand a repeated column,
  // whole columns, another sheet, a block, a union, an empty column far to the right and a
  // formula, each of which has to keep its own result and place.
  const std::vector<std::string> texts = {"A1:A40", "=Sheet1!$B$1:$B$40", "C1:C40", "A1:A40", "E5:E40", "A:A",
                                          "B:B", "Sheet2!B1:B40", "D1:E40", "(A1:A3,B1:B3)", "CZ1:CZ40", "=A1:A40*2"};
  std::vector<model::Series> list;
  for (const std::string& t : texts) list.push_back(series(t));
  const ChartData data = book.resolve(chart_of(list));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::vector<OptionalNumber> alone;
    // chart_source_values reads one source by itself, so it serves as the reference result for the
    // shared walk.
    for (const Value& v : chart_source_values(book.wb, 0, texts[i])) alone.push_back(optional_number(v));
    EXPECT_EQ(data.series[i].values, alone) << texts[i];
  }
}

// A list of twelve rows filtered to four, beside a hidden column: a chart that plots visible cells
// only (the default) leaves the hidden rows and columns out of its values, categories, x values and
// bubble sizes, on every road of reading (one column, several columns read together, a row, a block,
// a union); one that plots every cell reads them all. Names read their cells, hidden or not.
TEST(ChartDataTest, HiddenRowsAndColumnsLeftOutOfWhatIsPlotted) {
  Book book;
  const char* regions[] = {"East", "West", "North", "East", "South", "West",
                           "East", "North", "South", "West", "East", "North"};
  for (std::uint32_t r = 0; r < 12; ++r) {
    book.set(0, r + 1, 0, txt(regions[r]));
    // Column B holds 1 to 12, C 101 to 112, D 201 to 212 and E 301 to 312, so a value tells both
    // its column and its row.
    for (std::uint32_t c = 1; c <= 4; ++c) book.set(0, r + 1, c, num(r + 1 + 100 * (c - 1)));
  }
  book.set(0, 0, 1, txt("Sales"));
  model::LineInfo hidden;
  hidden.hidden = true;
  for (std::uint32_t r = 0; r < 12; ++r) {
    // Sheet row r + 1 is meant, as row 0 holds the header. The rows left visible are those with r
    // = 0, 3, 6 and 10, which hold 1, 4, 7 and 11 in column B.
    if (std::string(regions[r]) != "East") book.sheet().rows.insert_or_assign(r + 1, hidden);
  }
  book.sheet().rows.insert_or_assign(0u, hidden);  // the header row too: a name still reads it
  book.sheet().cols.insert_or_assign(3u, hidden);  // column D
  const std::vector<OptionalNumber> east = {1, 4, 7, 11};
  struct Case {
    const char* values;
    std::vector<OptionalNumber> visible;
    std::size_t every;  // how many values a chart of every cell reads
  };
  // Blocks lose hidden rows and columns alike: B2:E5 keeps rows 2 and 5 without column D, 6 values
  // of 16. In the union, B2:B4 gives 1 and C8:C9 gives 107. Hidden cells are removed, not turned
  // into gaps.
  const Case cases[] = {
      {"Sheet1!B2:B13", east, 12},
      {"$C$2:$C$13", {101, 104, 107, 111}, 12},
      {"D2:D13", {}, 12},  // a hidden column gives nothing
      {"B2:E2", {1, 101, 301}, 4},
      {"B5:E5", {4, 104, 304}, 4},
      {"B4:E4", {}, 4},  // a hidden row
      {"B2:E5", {1, 101, 301, 4, 104, 304}, 16},
      {"(B2:B4,Sheet1!C8:C9)", {1, 107}, 5},
      {"B:B", east, 13},  // B1:B13, the used rows
  };
  for (const Case& c : cases) {
    // The name cell B1 lies in a hidden row and the categories run over the filtered rows, so each
    // case checks both beside its values.
    model::Chart chart = chart_of({series(c.values, "Sheet1!B1", "A2:A13")});
    const ChartData visible = book.resolve(chart);
    EXPECT_EQ(visible.series[0].values, c.visible) << c.values;
    EXPECT_EQ(visible.series[0].name, "Sales") << c.values;
    EXPECT_EQ(visible.categories, (std::vector<std::string>{"East", "East", "East", "East"})) << c.values;
    chart.plot_visible_only = false;
    const ChartData every = book.resolve(chart);
    EXPECT_EQ(every.series[0].values.size(), c.every) << c.values;
    EXPECT_EQ(every.categories.size(), 12u) << c.values;
    // The direct reader has to leave out the same cells as the chart when asked for visible ones.
    EXPECT_EQ(chart_source_values(book.wb, 0, c.values, 0, SourceCells::Visible).size(), c.visible.size()) << c.values;
  }
  // A defined name standing for the cells (directly, through another name, or scoped to the sheet) is
  // read as those cells.
  book.wb.names.push_back(model::DefinedName{"Amounts", std::nullopt, "Sheet1!$B$2:$B$13", "", false});
  book.wb.names.push_back(model::DefinedName{"Shown", std::nullopt, "Amounts", "", false});
  book.wb.names.push_back(model::DefinedName{"Local", 0, "$C$2:$C$13", "", false});
  const std::pair<const char*, std::vector<OptionalNumber>> named[] = {
      {"Amounts", east}, {"=Sheet1!Shown", east}, {"Local", {101, 104, 107, 111}}};
  for (const auto& [text, visible] : named) {
    model::Chart chart = chart_of({series(text)});
    EXPECT_EQ(book.resolve(chart).series[0].values, visible) << text;
    chart.plot_visible_only = false;
    EXPECT_EQ(book.resolve(chart).series[0].values.size(), 12u) << text;
  }
  // Several columns over the same rows are read in one walk: each still leaves the hidden rows out.
  const ChartData together = book.resolve(chart_of({series("B2:B13"), series("C2:C13"), series("D2:D13"), series("E2:E13")}));
  ASSERT_EQ(together.series.size(), 4u);
  EXPECT_EQ(together.series[0].values, east);
  EXPECT_EQ(together.series[1].values, (std::vector<OptionalNumber>{101, 104, 107, 111}));
  // Column D takes part in the shared walk but is hidden, so it ends up empty without shifting the
  // values of E.
  EXPECT_TRUE(together.series[2].values.empty());
  EXPECT_EQ(together.series[3].values, (std::vector<OptionalNumber>{301, 304, 307, 311}));
  // Scatter x values and bubble sizes follow the values.
  model::Series bubble = series("C2:C13", std::nullopt, "B2:B13");
  bubble.bubble_sizes = "E2:E13";
  const ChartData bubbles = book.resolve(chart_of({bubble}, ChartKind::Bubble));
  // x values, values and sizes are matched by index, so all three must drop the same rows for a
  // bubble to keep its own numbers.
  EXPECT_EQ(bubbles.series[0].x_values, std::optional<std::vector<OptionalNumber>>(east));
  EXPECT_EQ(bubbles.series[0].bubble_sizes, std::optional<std::vector<OptionalNumber>>({301, 304, 307, 311}));
}

// The cap of 100,000 values counts the values read: hidden rows before them take none of it.
TEST(ChartDataTest, HiddenRowsTakeNoneOfTheCap) {
  Book book;
  book.set(0, 10, 0, num(1));
  // Row indexes 10 to 100,009 are exactly 100,000 visible cells, so this value is the last that
  // fits. If the ten hidden rows counted towards the cap, reading would stop before it.
  book.set(0, 100'009, 0, num(2));
  model::LineInfo hidden;
  hidden.hidden = true;
  for (std::uint32_t r = 0; r < 10; ++r) book.sheet().rows.insert_or_assign(r, hidden);
  const ChartData data = book.resolve(chart_of({series("A:A")}));
  ASSERT_EQ(data.series[0].values.size(), MAX_SOURCE_VALUES);
  EXPECT_EQ(data.series[0].values.front(), OptionalNumber(1));
  EXPECT_EQ(data.series[0].values.back(), OptionalNumber(2));
}

}  // namespace
}  // namespace quorvel::chart::chart_data_test
