/*
 * Pins down the observable behaviour of the workbook's record types: names, default values,
 * equality and the small helper functions beside them. A shared template walks a whole
 * enumeration, checking that text, enumerator and position agree, and the later tests rely on that
 * agreement when they cast a loop index to an enumerator. The other tests build records by hand,
 * call one helper and compare with literal results, so a changed default or a reordered list fails
 * here first. Each test makes its own objects, but within a test one object is often altered step
 * by step, so the order of its lines matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/autofilter.hpp"
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/drawing.hpp"
#include "model/hyperlink.hpp"
#include "model/pivot.hpp"
#include "model/print_settings.hpp"
#include "model/scenario.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"
#include "model/style.hpp"
#include "model/table.hpp"
#include "model/validation.hpp"

namespace quorvel::model {
namespace {

// Every name reads back to its own enumerator, and names are matched exactly.
template <class E>
void expect_names_round_trip(std::size_t count, std::string_view first, std::string_view last) {
  // The list is in enumerator order: position i must be the name of the enumerator with value i. A
  // wrong count ends this helper before front() and back() can touch an empty list, but the
  // calling test goes on to its next enumeration.
  const auto names = variant_names<E>();
  ASSERT_EQ(names.size(), count);
  EXPECT_EQ(names.front(), first);
  EXPECT_EQ(names.back(), last);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto e = enum_from_name<E>(names[i]);
    ASSERT_TRUE(e.has_value()) << names[i];
    EXPECT_EQ(static_cast<std::size_t>(*e), i);
    EXPECT_EQ(name_of(*e), names[i]);
    std::string lower(names[i]);
    // Shifts an ASCII capital to lower case, so "Auto" becomes "auto". This works only while each
    // name starts with a letter from A to Z.
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    EXPECT_FALSE(enum_from_name<E>(lower).has_value()) << lower;
    std::string padded(names[i]);
    padded += ' ';
    EXPECT_FALSE(enum_from_name<E>(padded).has_value());
  }
  // The first value past the last enumerator must give empty text, not read beyond the list of
  // names.
  EXPECT_EQ(name_of(static_cast<E>(count)), "");
}

// Count, first name and last name are written out, so adding an enumerator means changing its line
// here. Names in between are checked by position alone.
TEST(VariantNames, Enumerations) {
  expect_names_round_trip<ColorKind>(3, "Auto", "Theme");
  expect_names_round_trip<HAlign>(8, "General", "Distributed");
  expect_names_round_trip<VAlign>(5, "Top", "Distributed");
  expect_names_round_trip<Underline>(5, "None", "DoubleAccounting");
  expect_names_round_trip<VertAlign>(3, "Baseline", "Subscript");
  expect_names_round_trip<BorderStyle>(14, "None", "SlantDashDot");
  expect_names_round_trip<PatternType>(19, "None", "LightTrellis");
  expect_names_round_trip<ValidationKind>(8, "Any", "Custom");
  expect_names_round_trip<CompareOp>(8, "Between", "LessOrEqual");
  expect_names_round_trip<ErrorStyle>(3, "Stop", "Information");
  expect_names_round_trip<CfRuleKind>(18, "CellIs", "IconSet");
  expect_names_round_trip<TotalsFunction>(10, "None", "Custom");
  expect_names_round_trip<ChartKind>(25, "ColumnClustered", "Combo");
  expect_names_round_trip<LegendPosition>(5, "None", "Right");
  expect_names_round_trip<LineDash>(11, "Solid", "SysDashDotDot");
  expect_names_round_trip<ShapeKind>(9, "Rectangle", "Ink");
  expect_names_round_trip<TextAlign>(3, "Left", "Right");
  expect_names_round_trip<TextAnchor>(3, "Top", "Bottom");
  expect_names_round_trip<AnchorMode>(3, "MoveAndSize", "Absolute");
  expect_names_round_trip<SparklineKind>(3, "Line", "WinLoss");
  expect_names_round_trip<PivotSort>(3, "Asc", "None");
  expect_names_round_trip<DateGroup>(5, "None", "Days");
  expect_names_round_trip<PivotLayout>(3, "Compact", "Tabular");
  expect_names_round_trip<PivotFunc>(11, "Sum", "VarP");
  expect_names_round_trip<ShowAs>(6, "Normal", "Rank");
  expect_names_round_trip<Orientation>(2, "Portrait", "Landscape");
}

TEST(VariantNames, EachEnumerationIsMatchedOnItsOwn) {
  EXPECT_EQ(enum_from_name<ChartKind>("Line"), ChartKind::Line);
  EXPECT_EQ(static_cast<int>(ChartKind::Line), 6);
  // The same text has different numbers in different enumerations: "Line" is 6 among chart kinds
  // but 4 among shape kinds. A lookup shared between enumerations could not satisfy both.
  EXPECT_EQ(static_cast<int>(*enum_from_name<ShapeKind>("Line")), 4);
  EXPECT_EQ(static_cast<int>(*enum_from_name<TotalsFunction>("CountNums")), 3);
  // Two near-identical spellings belong to different enumerations: "CountNums" to the totals
  // functions and "CountNumbers" to the pivot functions. Neither list may accept the other's
  // spelling as an alias.
  EXPECT_FALSE(enum_from_name<TotalsFunction>("CountNumbers").has_value());
  EXPECT_EQ(static_cast<int>(*enum_from_name<PivotFunc>("CountNumbers")), 6);
  EXPECT_EQ(static_cast<int>(*enum_from_name<LineDash>("SysDashDotDot")), 10);
  EXPECT_FALSE(enum_from_name<ChartKind>("Column Clustered").has_value());
  EXPECT_FALSE(enum_from_name<ChartKind>("Pie ").has_value());
}

TEST(VariantNames, VariantsWithContent) {
  EXPECT_EQ(variant_names<CfValueKind>().size(), 6u);
  EXPECT_EQ(name_of(CfValueKind{CfPercentile{50}}), "Percentile");
  EXPECT_EQ(name_of(CfValueKind{CfFormula{"A1"}}), "Formula");
  // Comparing with the variant's own size makes this fail when an alternative is added without a
  // name.
  EXPECT_EQ(variant_names<CfRule>().size(), std::variant_size_v<CfRule>);
  EXPECT_EQ(name_of(CfRule{CfEndsWith{}}), "EndsWith");
  EXPECT_EQ(name_of(CfRule{CfAboveAverage{}}), "AboveAverage");
  EXPECT_EQ(variant_names<FilterCriterion>().size(), std::variant_size_v<FilterCriterion>);
  EXPECT_EQ(name_of(FilterCriterion{FilterFontColor{}}), "FontColor");
  EXPECT_EQ(name_of(FilterCriterion{FilterIcon{}}), "Icon");
  EXPECT_EQ(variant_names<TrendlineKind>().size(), std::variant_size_v<TrendlineKind>);
  EXPECT_EQ(name_of(TrendlineKind{TrendMovingAverage{5}}), "MovingAverage");
  EXPECT_EQ(name_of(TrendlineKind{TrendPower{}}), "Power");
}

TEST(CfRule, EveryKindMakesItsOwnAlternative) {
  // Casting the index is valid because names stand in enumerator order. Each kind goes to a rule
  // and back through kind_of, so a factory case that builds the wrong alternative shows up at
  // once.
  for (std::size_t k = 0; k < variant_names<CfRuleKind>().size(); ++k) {
    const auto kind = static_cast<CfRuleKind>(k);
    CfRule rule = make_cf_rule(kind);
    EXPECT_EQ(kind_of(rule), kind);
    EXPECT_EQ(name_of(rule), name_of(kind));
    // Colour scales, data bars and icon sets carry no style, and rule_style answers null for them.
    // The other kinds must give a pointer.
    const bool has_style = kind != CfRuleKind::ColorScale && kind != CfRuleKind::DataBar &&
                           kind != CfRuleKind::IconSet;
    const RuleStyle* style = rule_style(rule);
    ASSERT_EQ(style != nullptr, has_style) << name_of(kind);
    if (style) {
      // There are two levels to check: the outer pointer says that the rule has a place for a
      // style, and the handle found there must be set before the double dereference below.
      ASSERT_TRUE(*style);
      EXPECT_EQ(**style, default_style());
    }
  }
}

TEST(CfRule, StylesCompareByContent) {
  CfCellIs a;
  a.op = CompareOp::Between;
  a.a = "1";
  a.b = "10";
  CfCellIs b = a;
  Style red = default_style();
  red.font.color = Color::from_rgb(0xFF0000);
  a.style = make_rule_style(red);
  // A second call with the same content: the rules must compare equal whether or not the two
  // handles point to the same object.
  b.style = make_rule_style(red);
  EXPECT_EQ(CfRule{a}, CfRule{b});
  // Only the style changes here, so the inequality that follows can come from nothing else.
  b.style = default_rule_style();
  EXPECT_NE(CfRule{a}, CfRule{b});

  // Assigning through the pointer from rule_style swaps this rule's handle and does not write into
  // the style it referred to. Writing into it would change every rule that shares the default.
  CfRule rule = CfBlanks{};
  *rule_style(rule) = make_rule_style(red);
  EXPECT_EQ(**rule_style(rule), red);
  EXPECT_EQ(*default_rule_style(), default_style());  // the shared default was not touched
}

TEST(DefaultIconThresholds, ByLeadingDigit) {
  // The leading digit gives the number of icons, held between 3 and 5, and no digit means 3.
  // Thresholds are multiples of 100 divided by that number, rounded to whole percents: three icons
  // give 0, 33, 67, and "9Things" is treated as five, giving 0, 20, 40, 60, 80.
  const std::pair<const char*, std::vector<double>> cases[] = {
      {"3Arrows", {0, 33, 67}},         {"", {0, 33, 67}},     {"Arrows", {0, 33, 67}},
      {"0Flags", {0, 33, 67}},          {"4Rating", {0, 25, 50, 75}}, {"5Quarters", {0, 20, 40, 60, 80}},
      {"9Things", {0, 20, 40, 60, 80}}, {"３Arrows", {0, 33, 67}},  // a full-width digit is no digit
  };
  for (const auto& [name, expected] : cases) {
    const auto thresholds = default_icon_thresholds(name);
    // A fatal check, because the loop below indexes thresholds by the expected length.
    ASSERT_EQ(thresholds.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto* p = std::get_if<CfPercent>(&thresholds[i]);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->value, expected[i]) << name << " #" << i;
    }
  }
}

TEST(PivotTable, Defaults) {
  const PivotTable p = default_pivot_table();
  EXPECT_EQ(p.id, 0u);
  EXPECT_EQ(p.name, "PivotTable1");
  EXPECT_TRUE(p.source.empty());
  EXPECT_EQ(p.anchor, (core::CellRef{0, 0}));
  EXPECT_TRUE(p.rows.empty() && p.columns.empty() && p.values.empty() && p.filters.empty() &&
              p.calculated_fields.empty());
  EXPECT_EQ(p.layout, PivotLayout::Compact);
  EXPECT_TRUE(p.grand_totals_rows && p.grand_totals_cols && p.subtotals && p.subtotals_top && p.show_headers);
  EXPECT_EQ(p.style, "PivotStyleLight16");
  EXPECT_FALSE(p.last_range.has_value());
  EXPECT_FALSE(p.values_on_rows);
  EXPECT_FALSE(p.values_position.has_value());

  // These records are made without default_pivot_table, so the values come from their own
  // initialisers. A field added by hand starts from these.
  const PivotValue v;
  EXPECT_EQ(v.func, PivotFunc::Sum);
  EXPECT_EQ(v.show_as, ShowAs::Normal);
  EXPECT_FALSE(v.number_format.has_value());
  const PivotField f;
  EXPECT_EQ(f.sort, PivotSort::Asc);  // not None
  EXPECT_EQ(f.date_group, DateGroup::None);
  EXPECT_FALSE(PivotFilter{}.selected.has_value());
}

TEST(PrintSettings, Defaults) {
  const PrintSettings p = default_print_settings();
  EXPECT_EQ(p.orientation, Orientation::Portrait);
  EXPECT_EQ(p.paper, "Letter");
  // The comparison is by position: two margins of 0.7, two of 0.75, then two of 0.3. The named
  // lookups below check that Top and Footer land in the right pair.
  const std::array<float, 6> margins{0.7f, 0.7f, 0.75f, 0.75f, 0.3f, 0.3f};
  EXPECT_EQ(p.margins, margins);
  EXPECT_EQ(p.margin(Margin::Top), 0.75f);
  // The f suffix matters, since the float nearest 0.3 is not equal to the double 0.3.
  EXPECT_EQ(p.margin(Margin::Footer), 0.3f);
  EXPECT_FALSE(p.print_area || p.title_rows || p.title_cols || p.fit_to);
  EXPECT_EQ(p.scale, 100);
  EXPECT_FALSE(p.gridlines || p.headings || p.center_h || p.center_v || p.different_first || p.different_odd_even);
  EXPECT_TRUE(p.hf_scale_with_doc && p.hf_align_with_margins);
  EXPECT_TRUE(p.header.empty() && p.footer.empty() && p.first_header.empty() && p.first_footer.empty() &&
              p.even_header.empty() && p.even_footer.empty());
  EXPECT_TRUE(p.row_breaks.empty() && p.col_breaks.empty());
  EXPECT_TRUE(margins_are_finite(p));
  PrintSettings bad = p;
  // One bad margin among six is enough to fail the check. Infinity and NaN are tried separately
  // because NaN makes ordinary comparisons false and can slip through a plain limit test.
  bad.margins[3] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(margins_are_finite(bad));
  bad.margins[3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(margins_are_finite(bad));
}

TEST(Table, DataRows) {
  Table t;
  // Both corners are inclusive. With a header, rows 4 to 10 leave 5 to 10, and a totals row then
  // takes the last one, leaving 5 to 9.
  t.range = core::RangeRef{{4, 1}, {10, 8}};
  t.header_row = true;
  t.totals_row = false;
  EXPECT_EQ(table_data_rows(t), (core::RangeRef{{5, 1}, {10, 8}}));
  t.totals_row = true;
  EXPECT_EQ(table_data_rows(t), (core::RangeRef{{5, 1}, {9, 8}}));
  t.header_row = false;
  EXPECT_EQ(table_data_rows(t), (core::RangeRef{{4, 1}, {9, 8}}));
  t.header_row = true;
  // The header takes row 4 and the totals take row 5, so the first data row would be 5 and the
  // last 4. The answer is no range rather than an inverted one.
  t.range = core::RangeRef{{4, 1}, {5, 8}};  // header and totals, nothing between
  EXPECT_FALSE(table_data_rows(t).has_value());
  // totals_row is still true from above. Taking one row off the end at row 0 would go below zero,
  // which in an unsigned row number wraps to a huge value and would look like a large valid range.
  t.range = core::RangeRef{{0, 0}, {0, 0}};  // a totals row on a one-row range at the top
  t.header_row = false;
  EXPECT_FALSE(table_data_rows(t).has_value());
}

TEST(Table, ColumnIndexIgnoresAsciiCaseOnly) {
  Table t;
  // "Sales" and "sales" differ only in ASCII case, so they are duplicates to the lookup and
  // position 1 wins over 3. The non-ASCII first letter of the third name must match exactly.
  for (const char* n : {"Region", "Sales", "Ärger", "sales"}) {
    TableColumn c;
    c.name = n;
    t.columns.push_back(c);
  }
  EXPECT_EQ(table_column_index(t, "SALES"), 1u);  // the first match
  EXPECT_EQ(table_column_index(t, "region"), 0u);
  EXPECT_EQ(table_column_index(t, "Ärger"), 2u);
  EXPECT_FALSE(table_column_index(t, "äRGER").has_value());
  EXPECT_FALSE(table_column_index(t, "Sale").has_value());
}

TEST(Table, SubtotalCodes) {
  // Codes do not follow enumerator order: CountNums has value 3 but code 102, while Count has 103.
  // They cannot be computed from the enumerator, so each of the ten functions is listed.
  const std::pair<TotalsFunction, std::optional<int>> cases[] = {
      {TotalsFunction::None, std::nullopt}, {TotalsFunction::Average, 101}, {TotalsFunction::Count, 103},
      {TotalsFunction::CountNums, 102},     {TotalsFunction::Max, 104},     {TotalsFunction::Min, 105},
      {TotalsFunction::Sum, 109},           {TotalsFunction::StdDev, 107},  {TotalsFunction::Var, 110},
      {TotalsFunction::Custom, std::nullopt},
  };
  for (const auto& [f, code] : cases) EXPECT_EQ(subtotal_code(f), code) << name_of(f);
}

TEST(AutoFilter, FindEntry) {
  // Entries are neither sorted nor unique by column: column 2 appears twice, and the first one
  // must be found.
  std::vector<FilterEntry> entries{{2, FilterAboveAverage{false}}, {0, FilterValues{{"East"}, true}},
                                   {2, FilterTop10{}}};
  ASSERT_NE(find_filter_entry(entries, 2), nullptr);
  // Compares addresses, so the result points into the vector and lasts only until the vector is
  // changed or reallocated.
  EXPECT_EQ(find_filter_entry(entries, 2), &entries[0]);
  EXPECT_EQ(find_filter_entry(entries, 0)->criterion, (FilterCriterion{FilterValues{{"East"}, true}}));
  EXPECT_EQ(find_filter_entry(entries, 1), nullptr);
}

TEST(Image, BytesAreSharedAndComparedByContent) {
  Image a;
  a.data = make_image_data({0x89, 'P', 'N', 'G'});
  Image b = a;
  EXPECT_EQ(a.data.get(), b.data.get());
  b.data = make_image_data({0x89, 'P', 'N', 'G'});
  EXPECT_EQ(a, b);
  b.data = make_image_data({0x89, 'P', 'N', 'X'});
  EXPECT_NE(a, b);
  // A missing byte buffer and a present but empty one count as the same image, and the size can be
  // asked for without a buffer.
  Image none;
  Image empty;
  empty.data = make_image_data({});
  EXPECT_EQ(none, empty);  // no bytes either way
  EXPECT_EQ(none.data_size(), 0u);
}

TEST(Ink, PointsText) {
  // Each coordinate is written with one decimal. The value 12.25 is exact in binary and must round
  // up to 12.3, where rounding half to even would give 12.2, and -0.04 must become 0.0 without a
  // minus sign.
  const std::vector<InkPoint> points{{0, 0}, {12.25f, 3.5f}, {100, 0.04f}, {-0.04f, 7}};
  EXPECT_EQ(ink_points_text(points), "0.0,0.0;12.3,3.5;100.0,0.0;0.0,7.0");
  EXPECT_EQ(ink_points_text({}), "");
  // Bad pieces are dropped one by one without ending the read, so three of nine survive. 1e999
  // overflows even a double, 3.5e38 fits a double but exceeds the largest float, and nan is a
  // number to many parsers yet not finite.
  const auto read = parse_ink_points("1.5,2.0;bad;3,4;5,;,6;7.5,8.5;1e999,1;3.5e38,1;nan,2");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], (InkPoint{1.5f, 2.0f}));
  EXPECT_EQ(read[1], (InkPoint{3, 4}));
  EXPECT_EQ(read[2], (InkPoint{7.5f, 8.5f}));
  EXPECT_TRUE(parse_ink_points("").empty());
}

TEST(Records, NewObjectsStartFromTheirDefaults) {
  const Anchor anchor;
  EXPECT_EQ(anchor.mode, AnchorMode::MoveAndSize);
  // The ten values are matched to fields by declaration order, so reordering the fields of
  // ShapeFormat changes what this line checks.
  EXPECT_EQ(ShapeFormat{}, (ShapeFormat{false, std::nullopt, false, false, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt, false}));
  EXPECT_FALSE(Hyperlink{}.tooltip.has_value());
  EXPECT_FALSE(Hyperlink{}.external);
  EXPECT_FALSE(Slicer{}.selected.has_value());
  EXPECT_TRUE(Sparkline{}.color.is_auto());
  EXPECT_EQ(Trendline{}.kind, TrendlineKind{TrendLinear{}});
  EXPECT_FALSE(Series{}.kind.has_value());
  EXPECT_TRUE(Scenario{}.values.empty());
  EXPECT_FALSE(Validation{}.f2.has_value());
  // NotBetween needs both ends of a range, whereas GreaterOrEqual compares with a single operand.
  EXPECT_TRUE(uses_second_operand(CompareOp::NotBetween));
  EXPECT_FALSE(uses_second_operand(CompareOp::GreaterOrEqual));
}

}  // namespace
}  // namespace quorvel::model
