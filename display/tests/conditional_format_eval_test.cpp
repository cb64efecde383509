/*
 * Evaluates conditional formats on small workbooks built in memory and compares the result cell by
 * cell. A test fills the sheet with sheet_with, builds rules with rule and puts them in with
 * set_rules, which replaces the whole list; eval and styled then ask about one cell with a new
 * cache, so rules swapped between two checks cannot meet statistics kept from before. The last two
 * tests hold a cache over many calls instead, to count how often statistics are computed and to
 * compare the indexed lookup with a plain scan. Nearly all expected values follow from the few
 * numbers in the sheet.
 */
#include "display/conditional_format_eval.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cell_ref.hpp"
#include "core/dates.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::display {
namespace {

using model::CondFormat;

// Takes a plain function pointer, so a lambda passed here must not capture anything. The change is
// made to a default style, and whatever it leaves alone counts as unset when rules are merged.
model::RuleStyle rule_style(void (*change)(model::Style&)) {
  model::Style s = model::default_style();
  change(s);
  return model::make_rule_style(std::move(s));
}

// A workbook whose first sheet holds the values, column by column from A1 down.
model::Workbook sheet_with(std::vector<std::vector<core::Value>> columns) {
  model::Workbook wb = model::new_workbook();
  model::Sheet* s = model::sheet_mut(wb, 0);
  // The columns may differ in length. An empty Value in the list is still stored as a cell, with
  // style 0 and no formula.
  for (std::uint32_t c = 0; c < columns.size(); ++c) {
    for (std::uint32_t r = 0; r < columns[c].size(); ++r)
      model::set_cell(*s, r, c, model::Cell{columns[c][r], nullptr, 0});
  }
  return wb;
}

core::Value num(double x) { return core::Value::number(x); }
core::Value txt(const char* t) { return core::text_value(t); }

// `ranges` is a list of A1 references split at commas, with no spaces, and every piece must parse.
// "B2:C3,D5" gives two ranges, B2:C3 first; that order matters to expression rules, which are
// anchored at the first one.
CondFormat rule(const char* ranges, model::CfRule r, std::uint32_t priority = 1, bool stop = false) {
  CondFormat cf;
  std::string_view rest = ranges;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    // At the last piece `comma` is npos, and substr then takes all that is left.
    cf.ranges.push_back(*core::parse_a1(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  cf.rule = std::move(r);
  cf.priority = priority;
  cf.stop_if_true = stop;
  return cf;
}

// The cache lives for this call alone, so tests that look at reuse must call
// evaluate_conditional_formats themselves. Only the first sheet is asked.
std::optional<CfCellFormat> eval(const model::Workbook& wb, const char* a1) {
  CfStatsCache cache;
  const core::CellRef at = core::parse_cell_ref(a1).value();
  return evaluate_conditional_formats(cache, wb, 0, at.row, at.col);
}

// True only when a rule gave a style; a scale colour, bar or icon without a style counts as false.
bool styled(const model::Workbook& wb, const char* a1) {
  const auto f = eval(wb, a1);
  return f && f->style;
}

void set_rules(model::Workbook& wb, std::vector<CondFormat> rules) {
  model::sheet_mut(wb, 0)->cond_formats = std::move(rules);
}

// RED sets the font colour and nothing else, and BOLD_YELLOW sets bold and the fill but no colour,
// so the two merge without a clash. BLUE_ARIAL competes with RED for the colour and also carries a
// font name, which shows which rule came first.
const model::RuleStyle RED = rule_style([](model::Style& s) { s.font.color = model::Color::from_rgb(0xFF0000); });
const model::RuleStyle BLUE_ARIAL = rule_style([](model::Style& s) {
  s.font.color = model::Color::from_rgb(0x0000FF);
  s.font.name = "Arial";
});
const model::RuleStyle BOLD_YELLOW = rule_style([](model::Style& s) {
  s.font.bold = true;
  s.fill.pattern = model::PatternType::Solid;
  s.fill.fg = model::Color::from_rgb(0xFFFF00);
});

// The bounds are formula texts, not numbers, which lets a case pass "1/0". `b` serves the two
// operators that take a pair.
model::CfCellIs cell_is(model::CompareOp op, const char* a, std::optional<std::string> b = std::nullopt,
                        model::RuleStyle style = RED) {
  return model::CfCellIs{op, a, std::move(b), std::move(style)};
}

TEST(ConditionalFormats, NothingAppliesOutsideTheRules) {
  model::Workbook wb = sheet_with({{num(1)}});
  EXPECT_FALSE(eval(wb, "A1"));
  set_rules(wb, {rule("B1:B5", cell_is(model::CompareOp::Greater, "0"))});
  EXPECT_FALSE(eval(wb, "A1"));
  CfStatsCache cache;
  // Sheet index 3 is asked for while the rules sit on sheet 0; the answer is no format.
  EXPECT_FALSE(evaluate_conditional_formats(cache, wb, 3, 0, 0));
}

TEST(ConditionalFormats, StylesMergeInPriorityOrderAndStopAfterAMatch) {
  model::Workbook wb = sheet_with({{num(5)}});
  // Both rules match 5 and share priority 1. RED is first in the list and holds the colour; bold
  // and the yellow fill come from the second because RED leaves them unset.
  set_rules(wb, {rule("A1", cell_is(model::CompareOp::Greater, "1")),
                 rule("A1", cell_is(model::CompareOp::Greater, "1", std::nullopt, BOLD_YELLOW))});
  auto merged = eval(wb, "A1");
  ASSERT_TRUE(merged && merged->style);
  EXPECT_EQ(merged->style->font.color, model::Color::from_rgb(0xFF0000));
  EXPECT_TRUE(merged->style->font.bold);
  EXPECT_EQ(merged->style->fill, BOLD_YELLOW->fill);

  model::sheet_mut(wb, 0)->cond_formats[0].stop_if_true = true;
  auto first_only = eval(wb, "A1");
  ASSERT_TRUE(first_only && first_only->style);
  // The whole style is compared, so not even the bold of the second rule may have slipped in.
  EXPECT_EQ(*first_only->style, *RED);

  // A rule that does not match does not stop the walk.
  set_rules(wb, {rule("A1", cell_is(model::CompareOp::Less, "1"), 1, true),
                 rule("A1", cell_is(model::CompareOp::Greater, "1", std::nullopt, BOLD_YELLOW))});
  // 5 is not less than 1, so the stop flag of the first rule has no effect and the second rule's
  // style stands alone.
  EXPECT_EQ(*eval(wb, "A1")->style, *BOLD_YELLOW);

  // Priorities 2 then 1 in list order: priority 1 goes first (its font name holds); equal priorities
  // keep list order.
  set_rules(wb, {rule("A1", cell_is(model::CompareOp::Greater, "1"), 2),
                 rule("A1", cell_is(model::CompareOp::Greater, "1", std::nullopt, BLUE_ARIAL), 1)});
  // The font name is not among the merged parts and stays that of the rule applied first, which
  // makes it a marker for the order.
  EXPECT_EQ(eval(wb, "A1")->style->font.name, "Arial");
  model::sheet_mut(wb, 0)->cond_formats[1].priority = 2;
  // With both at priority 2 the list order decides, RED goes first and the default font name
  // shows.
  EXPECT_EQ(eval(wb, "A1")->style->font.name, "Calibri");
}

TEST(ConditionalFormats, CellValueComparisons) {
  model::Workbook wb = sheet_with({{num(4), num(5), num(10), num(11), core::Value::error(core::ErrorKind::NA)}});
  struct Case {
    model::CompareOp op;
    const char* a;
    std::optional<std::string> b;
    std::vector<bool> matches;  // A1:A5
  };
  // In the first row the bounds are given as 10 and 5 and still match 5 and 10, so their order
  // does not matter and both ends are included. The #N/A in A5 matches in no row, not even for
  // NotEqual and NotBetween.
  const std::vector<Case> cases = {
      {model::CompareOp::Between, "10", "5", {false, true, true, false, false}},
      {model::CompareOp::NotBetween, "5", "10", {true, false, false, true, false}},
      {model::CompareOp::NotEqual, "5", std::nullopt, {true, false, true, true, false}},
      {model::CompareOp::GreaterOrEqual, "10", std::nullopt, {false, false, true, true, false}},
      {model::CompareOp::Less, "1/0", std::nullopt, {true, true, true, true, false}},  // numbers sort before errors
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    set_rules(wb, {rule("A1:A5", cell_is(c.op, c.a, c.b))});
    for (std::size_t i = 0; i < c.matches.size(); ++i) {
      EXPECT_EQ(styled(wb, ("A" + std::to_string(i + 1)).c_str()), c.matches[i]) << i;
    }
  }
}

TEST(ConditionalFormats, ExpressionsShiftFromTheFirstRangesTopLeft) {
  model::Workbook wb = sheet_with({{num(2), num(9), num(3), num(7)}, {num(1), num(8)}});
  // The formula is written for the range's top-left cell and moves with the cell asked about: for
  // A2 it reads A2, which is 9, and for A3 it reads A3, which is 3.
  set_rules(wb, {rule("A1:A10", model::CfExpression{"A1>5", RED})});
  EXPECT_FALSE(styled(wb, "A1"));
  EXPECT_TRUE(styled(wb, "A2"));
  EXPECT_FALSE(styled(wb, "A3"));
  EXPECT_TRUE(styled(wb, "A4"));
  // The absolute reference does not move, so A3 matches through the 9 in A2 although its own value
  // is 3.
  set_rules(wb, {rule("A1:A10", model::CfExpression{"$A$2>5", RED})});
  EXPECT_TRUE(styled(wb, "A3"));
  // Anchored at B2 (the first range's top-left) for every cell, D5 included.
  set_rules(wb, {rule("B2:C3,D5", model::CfExpression{"=A1>1", RED})});
  EXPECT_TRUE(styled(wb, "B2"));   // A1
  EXPECT_TRUE(styled(wb, "C3"));   // B2
  EXPECT_FALSE(styled(wb, "D5"));  // C4, empty
  // The arguments are the anchor's row and column, then the cell's, all counted from 0. From B2 to
  // D5 is three rows and two columns, which takes A1 to C4.
  EXPECT_EQ(shift_cf_formula("A1>5", 1, 1, 4, 3), "C4>5");
  EXPECT_EQ(shift_cf_formula("=A1>5", 1, 1, 1, 1), "=A1>5");
  // A text that does not parse as a formula comes back unchanged instead of failing.
  EXPECT_EQ(shift_cf_formula("A1>", 1, 1, 2, 2), "A1>");
  // The formula yields a text that is no truth value, which counts as no match.
  set_rules(wb, {rule("A1:A4", model::CfExpression{"\"maybe\"", RED})});
  EXPECT_FALSE(styled(wb, "A1"));
}

TEST(ConditionalFormats, TextAndBlankRules) {
  model::Workbook wb =
      sheet_with({{txt("Apple"), txt("apple"), txt("pear"), core::Value(), txt("  "), num(1), txt("1")}});
  struct Case {
    const char* name;
    model::CfRule rule;
    std::vector<bool> matches;  // A1:A7
  };
  // Comparison ignores case, so "Apple" and "apple" are duplicates, and the number 1 equals the
  // text "1". The empty A4 is neither duplicate nor unique, whereas the two spaces in A5 are
  // unique and also count as blank. An empty search text is found in every cell, even the empty
  // one. The top 10 looks at numbers alone, so the text "1" in A7 has no rank.
  const std::vector<Case> cases = {
      {"duplicate", model::CfDuplicate{RED}, {true, true, false, false, false, true, true}},
      {"unique", model::CfUnique{RED}, {false, false, true, false, true, false, false}},
      {"blanks", model::CfBlanks{RED}, {false, false, false, true, true, false, false}},
      {"no blanks", model::CfNoBlanks{RED}, {true, true, true, false, false, true, true}},
      {"contains", model::CfContainsText{"PP", RED}, {true, true, false, false, false, false, false}},
      {"contains nothing", model::CfContainsText{"", RED}, {true, true, true, true, true, true, true}},
      {"begins", model::CfBeginsWith{"ap", RED}, {true, true, false, false, false, false, false}},
      {"ends", model::CfEndsWith{"AR", RED}, {false, false, true, false, false, false, false}},
      {"top 10 on text", model::CfTop10{false, false, 10, RED}, {false, false, false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_rules(wb, {rule("A1:A7", c.rule)});
    for (std::size_t i = 0; i < c.matches.size(); ++i) {
      EXPECT_EQ(styled(wb, ("A" + std::to_string(i + 1)).c_str()), c.matches[i]) << i;
    }
  }
}

TEST(ConditionalFormats, RankAndAverageRules) {
  struct Case {
    const char* name;
    std::vector<core::Value> values;
    model::CfRule rule;
    std::vector<bool> matches;
  };
  // Ten percent of five values is half a value, yet one cell is still marked. Ties at the boundary
  // are all marked, so a count of 1 gives two cells holding 5. For 1, 2, 3 the average is 2, and
  // two deviations above it lie beyond 3, so nothing matches.
  const std::vector<Case> cases = {
      {"top 10 percent of five",
       {num(1), num(2), num(3), num(4), num(5)},
       model::CfTop10{false, true, 10, RED},
       {false, false, false, false, true}},
      {"ties at the boundary",
       {num(1), num(5), num(3), num(5), num(2)},
       model::CfTop10{false, false, 1, RED},
       {false, true, false, true, false}},
      {"bottom two",
       {num(1), num(5), num(3), num(5), num(2)},
       model::CfTop10{true, false, 2, RED},
       {true, false, false, false, true}},
      {"above average", {num(1), num(2), num(3)}, model::CfAboveAverage{false, false, 0, RED}, {false, false, true}},
      {"at or below", {num(1), num(2), num(3)}, model::CfAboveAverage{true, true, 0, RED}, {true, true, false}},
      {"two deviations", {num(1), num(2), num(3)}, model::CfAboveAverage{false, false, 2, RED}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Workbook wb = sheet_with({c.values});
    // The range reaches past the values on purpose: the empty cells must not count. Were they
    // zeros, the average of 1, 2, 3 over ten cells would be 0.6 and the 1 would match too.
    set_rules(wb, {rule("A1:A10", c.rule)});
    for (std::size_t i = 0; i < c.matches.size(); ++i) {
      EXPECT_EQ(styled(wb, ("A" + std::to_string(i + 1)).c_str()), c.matches[i]) << i;
    }
  }
}

TEST(ConditionalFormats, ColourScales) {
  model::Workbook wb = sheet_with({{num(0), num(10), num(5), num(-3), num(12), txt("x")}});
  model::CfColorScale two{{{model::CfNumber{0}, model::Color::from_rgb(0x000000)},
                           {model::CfNumber{10}, model::Color::from_rgb(0xFFFFFF)}}};
  set_rules(wb, {rule("A1:A6", two)});
  // 5 lies halfway between the stops, and 127.5 is rounded up to 128. The -3 and the 12 lie
  // outside the stops and take the nearer end colour, and the text in A6 gets no format at all.
  EXPECT_EQ(eval(wb, "A3")->scale_color, (model::RgbTriple{128, 128, 128}));
  EXPECT_EQ(eval(wb, "A4")->scale_color, (model::RgbTriple{0, 0, 0}));
  EXPECT_EQ(eval(wb, "A5")->scale_color, (model::RgbTriple{255, 255, 255}));
  EXPECT_FALSE(eval(wb, "A6"));

  model::CfColorScale three{{{model::CfMin{}, model::Color::from_rgb(0xFF0000)},
                             {model::CfPercentile{50}, model::Color::automatic()},
                             {model::CfMax{}, model::Color::from_rgb(0x0000FF)}}};
  set_rules(wb, {rule("A1:A5", three)});
  EXPECT_EQ(eval(wb, "A3")->scale_color, (model::RgbTriple{255, 255, 255}));  // the median, an automatic stop
  // A4 holds -3, the smallest of the five values, so it takes the first stop's colour unmixed.
  EXPECT_EQ(eval(wb, "A4")->scale_color, (model::RgbTriple{255, 0, 0}));

  model::CfColorScale one{{{model::CfMin{}, model::Color::from_rgb(0x123456)}}};
  set_rules(wb, {rule("A1:A5", one)});
  // A scale with a single stop does not use that stop's colour; the cell comes out white.
  EXPECT_EQ(eval(wb, "A1")->scale_color, (model::RgbTriple{255, 255, 255}));

  model::Workbook flat = sheet_with({{num(4), num(4)}});
  model::CfColorScale minmax{
      {{model::CfMin{}, model::Color::from_rgb(0x102030)}, {model::CfMax{}, model::Color::from_rgb(0xFFFFFF)}}};
  set_rules(flat, {rule("A1:A2", minmax)});
  // Both values are 4, so minimum and maximum coincide and there is no span to divide by. The
  // first stop's colour is used.
  EXPECT_EQ(eval(flat, "A1")->scale_color, (model::RgbTriple{0x10, 0x20, 0x30}));
}

TEST(ConditionalFormats, DataBarsAndIcons) {
  model::Workbook wb = sheet_with({{num(5), num(10), num(0), num(-2)}});
  model::CfDataBar bar;
  bar.show_value = false;
  set_rules(wb, {rule("A1:A4", bar)});
  // The span runs from -2 to 10, so 5 sits at 7/12 of it. The bar takes a tenth of the box plus
  // that share of the other nine tenths, 0.625 in all.
  EXPECT_FLOAT_EQ(eval(wb, "A1")->data_bar->length, 0.1f + 0.9f * (7.0f / 12.0f));  // lo is min(0, -2)
  EXPECT_FLOAT_EQ(eval(wb, "A2")->data_bar->length, 1.0f);
  // A4 holds the low end itself and gets no bar, not the tenth that the formula would give.
  EXPECT_FLOAT_EQ(eval(wb, "A4")->data_bar->length, 0.0f);
  EXPECT_EQ(eval(wb, "A1")->data_bar->color, (model::RgbTriple{99, 142, 198}));
  EXPECT_TRUE(eval(wb, "A1")->hide_value);

  model::Workbook positive = sheet_with({{num(5), num(10)}});
  set_rules(positive, {rule("A1:A2", model::CfDataBar{})});
  // With no negative value the low end is 0 and not the smallest value, so 5 of 10 gives 0.1 +
  // 0.45.
  EXPECT_FLOAT_EQ(eval(positive, "A1")->data_bar->length, 0.55f);

  std::vector<core::Value> hundred;
  // Cell A(n+1) holds n, and over 0 to 100 a percent threshold equals the value at that point.
  for (int i = 0; i <= 100; ++i) hundred.push_back(num(i));
  model::Workbook icons = sheet_with({hundred});
  struct Case {
    std::vector<model::CfValueKind> thresholds;
    bool reverse;
    std::vector<std::pair<const char*, std::uint32_t>> want;
  };
  const std::vector<model::CfValueKind> three = {model::CfPercent{0}, model::CfPercent{33}, model::CfPercent{67}};
  // A threshold is reached when the value equals it: A68 holds 67 and gets the last icon.
  // Reversing counts from the other end, so index 2 becomes 0. Two thresholds are enough for three
  // icons, since the first icon then covers what lies below 10. Five do not suit three icons: 50
  // passes all of them yet gets index 1, and 67 gets 2, the same as with the three percentages.
  const std::vector<Case> cases = {
      {three, false, {{"A51", 1}, {"A68", 2}, {"A21", 0}}},
      {three, true, {{"A68", 0}, {"A21", 2}}},
      {{model::CfNumber{10}, model::CfNumber{90}}, false, {{"A51", 1}, {"A91", 2}}},
      {{model::CfNumber{1}, model::CfNumber{2}, model::CfNumber{3}, model::CfNumber{4}, model::CfNumber{5}},
       false,
       {{"A51", 1}, {"A68", 2}}},
  };
  for (const Case& c : cases) {
    set_rules(icons, {rule("A1:A101", model::CfIconSet{"3Arrows", c.thresholds, c.reverse, true})});
    for (const auto& [at, index] : c.want) {
      const auto f = eval(icons, at);
      ASSERT_TRUE(f && f->icon) << at;
      EXPECT_EQ(*f->icon, (CfIcon{"3Arrows", index})) << at;
    }
  }
}

TEST(ConditionalFormats, TimePeriods) {
  // A fixed Wednesday in January stands in for today, so the results do not depend on the clock
  // and the month before falls in another year. `sunday` is the first day of its week.
  const double wednesday = *core::date_to_serial(false, 2024, 1, 10);
  const double sunday = wednesday - 3;
  struct Case {
    const char* period;
    double day;
    bool matches;
  };
  // The time of day is ignored on both sides, since today's cell carries 0.7 and the current
  // moment 0.25. Weeks run from Sunday to Saturday: sunday + 6 is still this week and sunday + 7
  // is not. The last seven days include today, so the earliest is six days back. Period names are
  // matched with their exact case, which is why "ThisMonth" fails.
  const std::vector<Case> cases = {
      {"today", wednesday + 0.7, true},
      {"yesterday", wednesday - 1, true},
      {"tomorrow", wednesday, false},
      {"thisWeek", sunday, true},
      {"thisWeek", sunday + 6, true},
      {"thisWeek", sunday + 7, false},
      {"lastWeek", sunday - 7, true},
      {"nextWeek", sunday + 13, true},
      {"last7Days", wednesday - 7, false},
      {"last7Days", wednesday - 6, true},
      {"lastMonth", *core::date_to_serial(false, 2023, 12, 31), true},
      {"nextMonth", *core::date_to_serial(false, 2024, 2, 1), true},
      {"ThisMonth", wednesday, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_period_matches(c.period, c.day, wednesday + 0.25, false), c.matches) << c.period << " " << c.day;
  }
  // Offset -1 from January 2024 must give December 2023, so the year has to be carried. A missing
  // date lies in no month.
  EXPECT_TRUE(in_month_offset(2024, 1, std::make_pair(2023, 12), -1));
  EXPECT_FALSE(in_month_offset(2024, 1, std::nullopt, 0));
}

TEST(ConditionalFormats, StatisticsAreKeptPerSheetVersion) {
  model::Workbook wb = sheet_with({{num(1), num(2), num(3)}});
  set_rules(wb, {rule("A1:A3", model::CfAboveAverage{false, false, 0, RED}), rule("A1:A3", model::CfUnique{RED})});
  CfStatsCache cache;
  for (int pass = 0; pass < 3; ++pass) {
    for (std::uint32_t r = 0; r < 3; ++r) evaluate_conditional_formats(cache, wb, 0, r, 0);
  }
  // Nine calls were made, but the average and the duplicate counts are worked out once each.
  EXPECT_EQ(cache.computed(), 2u);
  // A new version of the sheet starts afresh.
  model::set_cell(*model::sheet_mut(wb, 0), 3, 0, model::Cell{num(100), nullptr, 0});
  model::Workbook next = wb;
  model::sheet_mut(next, 0)->cond_formats = {rule("A1:A4", model::CfAboveAverage{false, false, 0, RED})};
  // The average of 1, 2, 3 and 100 is 26.5, so the 3 no longer matches. An average kept from the
  // old version would be 2 and would still mark it.
  EXPECT_FALSE(evaluate_conditional_formats(cache, next, 0, 2, 0));
  EXPECT_TRUE(evaluate_conditional_formats(cache, next, 0, 3, 0));
  // The counter runs over the cache's whole life: two from the first version and one more for the
  // new rule.
  EXPECT_EQ(cache.computed(), 3u);
}

// The rules over a cell found through the cache's index give the same formats as a look at every
// rule: overlapping ranges, rules of several ranges, equal and reversed priorities, stops after a
// match, colour scales, bars and icons over the same cells, and a crowd of one-cell rules.
TEST(ConditionalFormats, IndexedLookupGivesThePlainFormats) {
  // About one cell in seven is a text and the others repeat values from 0 to 16, so duplicates,
  // ranks and comparisons all find both matches and misses.
  std::vector<std::vector<core::Value>> columns(6);
  for (std::uint32_t c = 0; c < columns.size(); ++c) {
    for (std::uint32_t r = 0; r < 40; ++r) {
      columns[c].push_back((r + c) % 7 == 3 ? txt("apple") : num(double((r * 5 + c * 3) % 17)));
    }
  }
  model::Workbook wb = sheet_with(columns);
  model::CfIconSet icons;
  icons.set = "3Arrows";
  // The position in this list is the rule's number in rules_at, so the whole-column rule in fourth
  // place is number 3, as the last checks expect. A20 lies in both ranges of the fifth rule, and
  // such a rule must still be listed once.
  std::vector<CondFormat> rules = {
      rule("A1:F40", cell_is(model::CompareOp::Greater, "8"), 3),
      rule("B2:D30,C10:F12", cell_is(model::CompareOp::Less, "5", std::nullopt, BOLD_YELLOW), 2, true),
      rule("A5:C25", model::CfExpression{"MOD(ROW(),3)=0", BLUE_ARIAL}, 2),
      rule("C1:C1048576", model::CfDuplicate{RED}, 1),
      rule("A20:F20,A1:A40", model::CfAboveAverage{false, false, 0, BOLD_YELLOW}, 4, true),
      rule("D1:F40", model::CfColorScale{{{model::CfMin{}, model::Color::from_rgb(0x000000)},
                                          {model::CfMax{}, model::Color::from_rgb(0xFFFFFF)}}},
           5),
      rule("E5:F35", model::CfColorScale{{{model::CfNumber{0}, model::Color::from_rgb(0xFF0000)},
                                          {model::CfNumber{20}, model::Color::from_rgb(0x00FF00)}}},
           5),
      rule("A30:F40", model::CfDataBar{}, 6),
      rule("B30:B40,E1:E9", icons, 6),
      rule("B1:E1", model::CfContainsText{"apple", RED}, 7, true),
  };
  // A range whose start lies after its end holds no cell.
  CondFormat backwards = rule("B2", model::CfBlanks{RED}, 1);
  backwards.ranges = {core::RangeRef{{2, 5}, {1, 1}}};
  rules.push_back(backwards);
  // One-cell rules down column B and along row 15, enough for several levels of the index.
  for (std::uint32_t r = 1; r <= 300; ++r) {
    // Priorities run from 0 to 4 and mix with those of the rules above, so the order in which
    // rules are found differs from the order in which they apply.
    rules.push_back(rule(("B" + std::to_string(r)).c_str(),
                         model::CfExpression{"$A$" + std::to_string(r % 40 + 1) + ">9", BLUE_ARIAL}, r % 5));
  }
  for (std::uint32_t c = 0; c < 200; ++c) {
    const std::string cell = core::column_letters(c) + "15";
    // Every second one stops after a match; with priority 8 they come after all the others.
    rules.push_back(rule(cell.c_str(), cell_is(model::CompareOp::NotEqual, "4", std::nullopt, RED), 8, c % 2 == 0));
  }
  set_rules(wb, std::move(rules));

  // The two caches differ in the lookup alone, and both are kept for the whole walk.
  CfStatsCache indexed;
  CfStatsCache plain(CfStatsCache::Lookup::Scan);
  std::size_t formatted = 0;
  for (std::uint32_t row = 0; row < 45; ++row) {
    // The walk takes each of the first eight columns and then every seventh, which meets both
    // stopping and other rules on row 15. It goes past the last rule's column and the last filled
    // row.
    for (std::uint32_t col = 0; col < 210; col += (col < 8 ? 1 : 7)) {
      SCOPED_TRACE(core::column_letters(col) + std::to_string(row + 1));
      // The vectors are compared with their order. The index hands out ids in no particular order
      // and may repeat one, so this also checks that rules_at sorts that out.
      EXPECT_EQ(indexed.rules_at(wb, 0, row, col), plain.rules_at(wb, 0, row, col));
      const auto a = evaluate_conditional_formats(indexed, wb, 0, row, col);
      const auto b = evaluate_conditional_formats(plain, wb, 0, row, col);
      ASSERT_EQ(a.has_value(), b.has_value());
      if (!a) continue;
      ++formatted;
      EXPECT_EQ(a->style, b->style);
      EXPECT_EQ(a->icon, b->icon);
      EXPECT_EQ(a->data_bar, b->data_bar);
      EXPECT_EQ(a->scale_color, b->scale_color);
      EXPECT_EQ(a->hide_value, b->hide_value);
    }
  }
  // Guards against a walk in which both lookups find nothing and agree about it.
  EXPECT_GT(formatted, 200u);
  // Far from every rule but the whole-column one.
  EXPECT_EQ(indexed.rules_at(wb, 0, 1'000'000, 2), std::vector<std::uint32_t>{3});
  EXPECT_TRUE(indexed.rules_at(wb, 0, 1'000'000, 3).empty());
}

}  // namespace
}  // namespace quorvel::display
