// Conditional formats in the worksheet part: the renumbered priorities, the rules of every kind with
// their generated formulas, the thresholds of scales and icon sets, and the extension that carries
// flat-filled data bars.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/conditional_format.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {
namespace {

using testing::between;
using testing::occurrences;
using testing::sheet_of;

// Turns A1 text into a range for the tests below. Text that does not parse is recorded as a
// failure and gives a default range, so the test runs on.
core::RangeRef range(std::string_view a1) {
  const auto r = core::parse_a1(a1);
  EXPECT_TRUE(r.has_value()) << a1;
  return r.value_or(core::RangeRef{});
}

// Wraps a rule in a format with one range. An empty a1 leaves the range list empty, which the
// tests use for formats that apply nowhere.
model::CondFormat format_of(model::CfRule rule, std::string_view a1 = "A1:A5", std::uint32_t priority = 1) {
  model::CondFormat f;
  if (!a1.empty()) f.ranges.push_back(range(a1));
  f.rule = std::move(rule);
  f.priority = priority;
  return f;
}

// A style that differs from the default rule style, so the two get separate entries in the list of
// differential formats.
model::RuleStyle bold_style() {
  model::Style s;
  s.font.bold = true;
  return model::make_rule_style(s);
}

// The cfRule text of one format written alone with priority 1 and a fresh style list.
std::string rule_text(const model::CondFormat& f) {
  // The list starts empty on each call, so a rule with a style gets dxfId 0 whatever was written
  // before.
  std::vector<model::Style> dxfs;
  std::string out;
  write_cf_rule(out, f, 1, dxfs);
  return out;
}

TEST(WriterCondFormats, PrioritiesFollowOrderStably) {
  // Sorting by priority puts the 2 first, then the two 5s in list order, the last of which has no
  // range but still takes a number. Given back in list order that is 2, 1, 3.
  std::vector<model::CondFormat> list{format_of(model::CfDuplicate{}, "A1", 5), format_of(model::CfDuplicate{}, "A1", 2),
                                      format_of(model::CfDuplicate{}, "", 5)};
  EXPECT_EQ(cf_written_priorities(list), (std::vector<std::uint32_t>{2, 1, 3}));
  EXPECT_TRUE(cf_written_priorities({}).empty());
}

TEST(WriterCondFormats, StyledRules) {
  // A rule between two bounds writes two formulas, while the next rule has no second bound and
  // writes one.
  model::CfCellIs between_rule{model::CompareOp::Between, "1", std::string("A2*2"), model::default_rule_style()};
  model::CfCellIs greater{model::CompareOp::Greater, "\"x<y\"", std::nullopt, model::default_rule_style()};
  model::CfTop10 top;
  top.bottom = true;
  top.percent = true;
  top.rank = 5;
  // Both flags differ from their defaults; the table also has the rule with no flag set, where the
  // writer leaves out these attributes.
  model::CfAboveAverage below;
  below.below = true;
  below.equal = true;
  model::CfAboveAverage two_dev;
  two_dev.std_dev = 2;
  struct Case {
    model::CfRule rule;
    std::string_view a1;
    std::string expected;
  };
  // Generated formulas name the top left cell of the range: B2:B9 gives B2 and AA10:AB12 gives
  // AA10. A quote in the search text is doubled inside the formula, but becomes an entity in the
  // text attribute, since only the attribute value is enclosed in quotes.
  const Case cases[] = {
      {between_rule, "A1:A5",
       "<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"between\"><formula>1</formula>"
       "<formula>A2*2</formula></cfRule>"},
      {greater, "A1:A5",
       "<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"greaterThan\"><formula>\"x&lt;y\"</formula>"
       "</cfRule>"},
      {model::CfExpression{"MOD(ROW(),2)=0", model::default_rule_style()}, "A1:A5",
       "<cfRule type=\"expression\" dxfId=\"0\" priority=\"1\"><formula>MOD(ROW(),2)=0</formula></cfRule>"},
      {model::CfContainsText{"a\"b", model::default_rule_style()}, "B2:B9",
       "<cfRule type=\"containsText\" dxfId=\"0\" priority=\"1\" operator=\"containsText\" text=\"a&quot;b\">"
       "<formula>NOT(ISERROR(SEARCH(\"a\"\"b\",B2)))</formula></cfRule>"},
      {model::CfNotContainsText{"x", model::default_rule_style()}, "C4",
       "<cfRule type=\"notContainsText\" dxfId=\"0\" priority=\"1\" operator=\"notContains\" text=\"x\">"
       "<formula>ISERROR(SEARCH(\"x\",C4))</formula></cfRule>"},
      {model::CfBeginsWith{"ab", model::default_rule_style()}, "B2:B9",
       "<cfRule type=\"beginsWith\" dxfId=\"0\" priority=\"1\" operator=\"beginsWith\" text=\"ab\">"
       "<formula>LEFT(B2,LEN(\"ab\"))=\"ab\"</formula></cfRule>"},
      {model::CfEndsWith{"z", model::default_rule_style()}, "AA10:AB12",
       "<cfRule type=\"endsWith\" dxfId=\"0\" priority=\"1\" operator=\"endsWith\" text=\"z\">"
       "<formula>RIGHT(AA10,LEN(\"z\"))=\"z\"</formula></cfRule>"},
      {model::CfBlanks{}, "B2", "<cfRule type=\"containsBlanks\" dxfId=\"0\" priority=\"1\"><formula>LEN(TRIM(B2))=0</formula></cfRule>"},
      {model::CfNoBlanks{}, "B2",
       "<cfRule type=\"notContainsBlanks\" dxfId=\"0\" priority=\"1\"><formula>LEN(TRIM(B2))&gt;0</formula></cfRule>"},
      {model::CfErrors{}, "B2", "<cfRule type=\"containsErrors\" dxfId=\"0\" priority=\"1\"><formula>ISERROR(B2)</formula></cfRule>"},
      {model::CfNoErrors{}, "B2",
       "<cfRule type=\"notContainsErrors\" dxfId=\"0\" priority=\"1\"><formula>NOT(ISERROR(B2))</formula></cfRule>"},
      {model::CfDuplicate{}, "B2", "<cfRule type=\"duplicateValues\" dxfId=\"0\" priority=\"1\"></cfRule>"},
      {model::CfUnique{}, "B2", "<cfRule type=\"uniqueValues\" dxfId=\"0\" priority=\"1\"></cfRule>"},
      {top, "B2", "<cfRule type=\"top10\" dxfId=\"0\" priority=\"1\" percent=\"1\" bottom=\"1\" rank=\"5\"></cfRule>"},
      {model::CfTop10{}, "B2", "<cfRule type=\"top10\" dxfId=\"0\" priority=\"1\" rank=\"10\"></cfRule>"},
      {below, "B2", "<cfRule type=\"aboveAverage\" dxfId=\"0\" priority=\"1\" aboveAverage=\"0\" equalAverage=\"1\"></cfRule>"},
      {model::CfAboveAverage{}, "B2", "<cfRule type=\"aboveAverage\" dxfId=\"0\" priority=\"1\"></cfRule>"},
      {two_dev, "B2", "<cfRule type=\"aboveAverage\" dxfId=\"0\" priority=\"1\" stdDev=\"2\"></cfRule>"},
      // With no range the rule's cell is A1.
      {model::CfErrors{}, "", "<cfRule type=\"containsErrors\" dxfId=\"0\" priority=\"1\"><formula>ISERROR(A1)</formula></cfRule>"},
  };
  for (const Case& c : cases) EXPECT_EQ(rule_text(format_of(c.rule, c.a1)), c.expected) << c.expected;
}

// The month formulas compare month and year of a shifted date, so in January lastMonth finds
// December of the year before and not the one to come.
TEST(WriterCondFormats, TimePeriodFormulas) {
  struct Case {
    std::string period;
    std::string formula;
  };
  // WEEKDAY counts Sunday as 1, so weeks run from Sunday to Saturday. On a Wednesday it is 4:
  // thisWeek takes up to 3 days back and 3 ahead, lastWeek 4 to 10 days back, nextWeek 4 to 10
  // days ahead. last7Days takes today and the 6 days before. A period the writer does not know
  // gets the formula of today.
  const Case cases[] = {
      {"today", "FLOOR(C3,1)=TODAY()"},
      {"yesterday", "FLOOR(C3,1)=TODAY()-1"},
      {"tomorrow", "FLOOR(C3,1)=TODAY()+1"},
      {"last7Days", "AND(TODAY()-FLOOR(C3,1)&lt;=6,FLOOR(C3,1)&lt;=TODAY())"},
      {"thisWeek", "AND(TODAY()-ROUNDDOWN(C3,0)&lt;=WEEKDAY(TODAY())-1,ROUNDDOWN(C3,0)-TODAY()&lt;=7-WEEKDAY(TODAY()))"},
      {"lastWeek",
       "AND(TODAY()-ROUNDDOWN(C3,0)&gt;=(WEEKDAY(TODAY())),TODAY()-ROUNDDOWN(C3,0)&lt;(WEEKDAY(TODAY())+7))"},
      {"nextWeek",
       "AND(ROUNDDOWN(C3,0)-TODAY()&gt;(7-WEEKDAY(TODAY())),ROUNDDOWN(C3,0)-TODAY()&lt;(15-WEEKDAY(TODAY())))"},
      {"thisMonth", "AND(MONTH(C3)=MONTH(TODAY()),YEAR(C3)=YEAR(TODAY()))"},
      {"lastMonth", "AND(MONTH(C3)=MONTH(EDATE(TODAY(),0-1)),YEAR(C3)=YEAR(EDATE(TODAY(),0-1)))"},
      {"nextMonth", "AND(MONTH(C3)=MONTH(EDATE(TODAY(),0+1)),YEAR(C3)=YEAR(EDATE(TODAY(),0+1)))"},
      {"someday<", "FLOOR(C3,1)=TODAY()"},
  };
  for (const Case& c : cases) {
    model::CfTimePeriod rule;
    rule.period = c.period;
    const std::string text = rule_text(format_of(rule, "C3:C20"));
    // The expected formulas hold entities for the comparison signs, because the text is taken from
    // the XML without decoding it.
    EXPECT_EQ(between(text, "<formula>", "</formula>"), c.formula) << c.period;
    // Compares two truth values: the escaped unknown name must be in the text for its own case and
    // absent in the others. The name is kept even though the formula is the one for today.
    EXPECT_EQ(c.period == "someday<", text.find("timePeriod=\"someday&lt;\"") != std::string::npos) << text;
  }
}

TEST(WriterCondFormats, StopIfTrueAndSharedStyles) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  // The priorities 3, 1, 2 have no gaps or ties, so they are written as they stand.
  s.cond_formats.push_back(format_of(model::CfDuplicate{bold_style()}, "A1:A3", 3));
  s.cond_formats.push_back(format_of(model::CfUnique{}, "A1:A3", 1));
  s.cond_formats.push_back(format_of(model::CfBlanks{bold_style()}, "A1:A3", 2));
  s.cond_formats.back().stop_if_true = true;
  std::vector<model::Style> dxfs;
  std::string out;
  // The list grows as rules are written: bold becomes 0, the default style 1, and the third rule
  // finds bold again and reuses 0.
  write_conditional_formats(out, s, cf_written_priorities(s.cond_formats), dxfs);
  // Equal styles share one differential format; each format gets its own element.
  EXPECT_EQ(dxfs.size(), 2u);
  EXPECT_EQ(occurrences(out, "<conditionalFormatting sqref=\"A1:A3\">"), 3u);
  EXPECT_NE(out.find("<cfRule type=\"duplicateValues\" dxfId=\"0\" priority=\"3\">"), std::string::npos) << out;
  EXPECT_NE(out.find("<cfRule type=\"uniqueValues\" dxfId=\"1\" priority=\"1\">"), std::string::npos) << out;
  EXPECT_NE(out.find("<cfRule type=\"containsBlanks\" dxfId=\"0\" priority=\"2\" stopIfTrue=\"1\">"), std::string::npos)
      << out;
}

TEST(WriterCondFormats, ColorScaleAndThresholds) {
  model::CfColorScale scale;
  // Each stop pairs a threshold with a colour, but the XML lists all thresholds first and then all
  // colours in the same order. A colour scale has no differential format, so no dxfId is written.
  scale.stops = {{model::CfMin{}, model::Color::from_rgb(0xF8696B)},
                 {model::CfPercentile{50.5}, model::Color::from_theme(4, 400)},
                 {model::CfFormula{"$A$1&\"<\""}, model::Color::from_rgb(0x63BE7B)}};
  model::CondFormat f = format_of(scale);
  f.stop_if_true = true;
  EXPECT_EQ(rule_text(f),
            "<cfRule type=\"colorScale\" priority=\"1\" stopIfTrue=\"1\"><colorScale><cfvo type=\"min\"/>"
            "<cfvo type=\"percentile\" val=\"50.5\"/><cfvo type=\"formula\" val=\"$A$1&amp;&quot;&lt;&quot;\"/>"
            "<color rgb=\"FFF8696B\"/><color theme=\"4\" tint=\"0.4\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>");

  // The same threshold in its two written forms: the plain element holds the value in an
  // attribute, the extension in a child element. A maximum has no value in either.
  struct Case {
    model::CfValueKind value;
    std::string plain;
    std::string x14;
  };
  const Case cases[] = {
      {model::CfMax{}, "<cfvo type=\"max\"/>", "<x14:cfvo type=\"max\"/>"},
      {model::CfNumber{-2.5}, "<cfvo type=\"num\" val=\"-2.5\"/>", "<x14:cfvo type=\"num\"><xm:f>-2.5</xm:f></x14:cfvo>"},
      {model::CfPercent{10}, "<cfvo type=\"percent\" val=\"10\"/>",
       "<x14:cfvo type=\"percent\"><xm:f>10</xm:f></x14:cfvo>"},
      {model::CfFormula{"A1<2"}, "<cfvo type=\"formula\" val=\"A1&lt;2\"/>",
       "<x14:cfvo type=\"formula\"><xm:f>A1&lt;2</xm:f></x14:cfvo>"},
  };
  for (const Case& c : cases) {
    std::string plain, x14;
    write_cfvo(plain, c.value);
    write_x14_cfvo(x14, c.value);
    EXPECT_EQ(plain, c.plain);
    EXPECT_EQ(x14, c.x14);
  }
}

TEST(WriterCondFormats, IconSetThresholds) {
  // The space at the end of the search text keeps the count to opening tags that carry attributes.
  const auto cfvo_count = [](const model::CfIconSet& icons) { return occurrences(rule_text(format_of(icons)), "<cfvo "); };
  // One threshold short of the five icons: the writer puts 0 percent in front and keeps the four
  // given values after it.
  model::CfIconSet four_of_five;
  four_of_five.set = "5Arrows";
  four_of_five.thresholds = {model::CfNumber{1}, model::CfNumber{2}, model::CfNumber{3}, model::CfNumber{4}};
  four_of_five.reverse = true;
  four_of_five.show_value = false;
  const std::string text = rule_text(format_of(four_of_five));
  EXPECT_EQ(text,
            "<cfRule type=\"iconSet\" priority=\"1\"><iconSet iconSet=\"5Arrows\" reverse=\"1\" showValue=\"0\">"
            "<cfvo type=\"percent\" val=\"0\"/><cfvo type=\"num\" val=\"1\"/><cfvo type=\"num\" val=\"2\"/>"
            "<cfvo type=\"num\" val=\"3\"/><cfvo type=\"num\" val=\"4\"/></iconSet></cfRule>");

  // With more than one missing the given values are not kept: five thresholds are written and the
  // 7 is not among them.
  model::CfIconSet two_of_five;
  two_of_five.set = "5Quarters";
  two_of_five.thresholds = {model::CfNumber{7}, model::CfNumber{8}};
  EXPECT_EQ(cfvo_count(two_of_five), 5u);
  EXPECT_EQ(rule_text(format_of(two_of_five)).find("val=\"7\""), std::string::npos);

  // Four thresholds for a set of four stay as they are, with the minimum in first place.
  model::CfIconSet exact;
  exact.set = "4Rating";
  exact.thresholds = {model::CfMin{}, model::CfNumber{1}, model::CfNumber{2}, model::CfNumber{3}};
  EXPECT_NE(rule_text(format_of(exact)).find("<cfvo type=\"min\"/><cfvo type=\"num\" val=\"1\"/>"), std::string::npos);

  // The number of icons is read from the digit at the start of the name; a name without one counts
  // as a set of three.
  model::CfIconSet named;
  named.set = "Arrows";
  EXPECT_EQ(cfvo_count(named), 3u);
  named.set = "";
  EXPECT_EQ(cfvo_count(named), 3u);
}

TEST(WriterCondFormats, DataBarsAndTheirExtension) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  // No colour is set, so the expected text holds the default bar colour. Only this flat bar needs
  // the extension; the shaded one is complete in its plain rule.
  model::CfDataBar flat;
  flat.gradient = false;
  flat.min = model::CfNumber{0};
  flat.max = model::CfPercent{90};
  model::CfDataBar shaded;
  shaded.color = model::Color::from_rgb(0x123456);
  shaded.show_value = false;
  s.cond_formats.push_back(format_of(shaded, "B1:B4", 1));
  // Priority 4 becomes 2 when written, and the written number is what the id in the extension is
  // made from.
  s.cond_formats.push_back(format_of(flat, "A1:A9", 4));
  s.cond_formats.back().ranges.push_back(range("C1"));

  // Both writers must get the same list: the rule and its entry in the extension find each other
  // by an id built from the written priority.
  const std::vector<std::uint32_t> p = cf_written_priorities(s.cond_formats);
  std::vector<model::Style> dxfs;
  std::string out;
  write_conditional_formats(out, s, p, dxfs);
  // Data bars have no differential format, so nothing is added to the list.
  EXPECT_TRUE(dxfs.empty());
  EXPECT_NE(out.find("<conditionalFormatting sqref=\"B1:B4\"><cfRule type=\"dataBar\" priority=\"1\"><dataBar "
                     "showValue=\"0\"><cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FF123456\"/></dataBar>"
                     "</cfRule></conditionalFormatting>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<conditionalFormatting sqref=\"A1:A9 C1\"><cfRule type=\"dataBar\" priority=\"2\"><dataBar>"
                     "<cfvo type=\"num\" val=\"0\"/><cfvo type=\"percent\" val=\"90\"/><color rgb=\"FF638EC6\"/>"
                     "</dataBar><extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\" "
                     "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:id>"
                     "{00000000-0000-0000-0000-000000000002}</x14:id></ext></extLst></cfRule>"),
            std::string::npos)
      << out;

  std::string ext;
  write_cf_extension(ext, s, p);
  // Just one entry, for the flat bar. It repeats the thresholds in the extension's form, and its
  // id is the one in the plain rule.
  EXPECT_EQ(ext,
            "<ext uri=\"{78C0D931-6437-407d-A8A1-0F90B4350D7D}\" "
            "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
            "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:conditionalFormattings>"
            "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{00000000-0000-0000-0000-000000000002}\">"
            "<x14:dataBar gradient=\"0\"><x14:cfvo type=\"num\"><xm:f>0</xm:f></x14:cfvo><x14:cfvo type=\"percent\">"
            "<xm:f>90</xm:f></x14:cfvo></x14:dataBar></x14:cfRule><xm:sqref>A1:A9 C1</xm:sqref>"
            "</x14:conditionalFormatting></x14:conditionalFormattings></ext>");
  // The number goes into the last group as decimal digits, padded with zeros to twelve. The
  // largest 32-bit value has ten digits, so it fits.
  EXPECT_EQ(x14_rule_guid(4294967295u), "{00000000-0000-0000-0000-004294967295}");
}

TEST(WriterCondFormats, FormatWithoutRangeIsSkippedButCounted) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  model::CfDataBar flat;
  flat.gradient = false;
  // The flat bar has no range, so neither writer puts it out, but it keeps priority 1 and the rule
  // on D4 is still written with 2.
  s.cond_formats.push_back(format_of(flat, "", 1));
  s.cond_formats.push_back(format_of(model::CfUnique{}, "D4", 2));
  const std::vector<std::uint32_t> p = cf_written_priorities(s.cond_formats);
  std::vector<model::Style> dxfs;
  std::string out, ext;
  write_conditional_formats(out, s, p, dxfs);
  write_cf_extension(ext, s, p);
  EXPECT_EQ(out, "<conditionalFormatting sqref=\"D4\"><cfRule type=\"uniqueValues\" dxfId=\"0\" priority=\"2\"></cfRule>"
                 "</conditionalFormatting>");
  // The one flat bar is skipped, and the writer then leaves out the enclosing element too instead
  // of writing an empty one.
  EXPECT_EQ(ext, "");
}

// The worksheet schema fixes the order of its elements: merged cells, then conditional formats,
// then validations. The sheet here has one of each, so their positions in the text can be
// compared.
TEST(WriterCondFormats, PlacedBetweenMergesAndValidations) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  s.merges.push_back(range("A1:B1"));
  s.cond_formats.push_back(format_of(model::CfDuplicate{bold_style()}, "A1:A5"));
  model::Validation v;
  v.ranges.push_back(range("C1"));
  s.validations.push_back(v);
  PackageParts parts;
  const std::string text = write_worksheet(wb, 0, true, parts).text;
  const std::size_t merge = text.find("<mergeCells");
  const std::size_t cf = text.find("<conditionalFormatting");
  const std::size_t dv = text.find("<dataValidations");
  // Checked first, because the comparisons below mean nothing if the element is not there at all.
  ASSERT_NE(cf, std::string::npos);
  EXPECT_LT(merge, cf);
  EXPECT_LT(cf, dv);
  // The style of the rule has to reach the parts shared by the package, since dxfId refers to a
  // list kept outside the worksheet.
  EXPECT_EQ(parts.dxfs.size(), 1u);
}

}  // namespace
}  // namespace quorvel::xlsx
