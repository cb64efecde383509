// Conditional formats as the worksheet reader takes them from a part: rule kinds, thresholds,
// differential formats and the data-bar settings of the 2010 extension.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/conditional_format.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx {
namespace {

using testing::read_ok;

// Rule XML is wrapped in a worksheet, packed into an in-memory workbook and read back, and the
// resulting model is compared with an expected one. Every test goes through read_rules, directly
// or by way of read_rule. The sheet and the warnings are copied into this struct, so they outlive
// the reader's output, which is local to read_rules.
struct Read {
  model::Sheet sheet;
  ImportWarnings warnings;
};

// The list holds a single differential format, so dxfId 0 is the one index that resolves; 9 in the
// first test lies past the end.
const std::string STYLES = "<styleSheet xmlns=\"" + std::string(testing::NS_MAIN) +
                           "\"><dxfs count=\"1\"><dxf><font><b/><color rgb=\"FF9C0006\"/></font></dxf></dxfs>"
                           "</styleSheet>";

Read read_rules(const std::string& after) {
  testing::PackageSpec def = testing::one_sheet(testing::worksheet("", after));
  def.styles = STYLES;
  auto out = read_ok(testing::build_package(def));
  Read r;
  // A workbook without sheets leaves the default sheet in place, so a test then fails on its rule
  // count instead of on a bad index.
  if (!out.workbook.sheets.empty()) r.sheet = *out.workbook.sheets[0];
  r.warnings = out.warnings;
  return r;
}

Read read_rule(const std::string& rule) {
  return read_rules("<conditionalFormatting sqref=\"A1:A10\">" + rule + "</conditionalFormatting>");
}

// Two blocks hold three rules, and two are expected back. The block whose sqref has no usable
// range is dropped whole, and its unknown rule type raises no warning.
TEST(ReaderCondFormats, RangesPriorityAndStyle) {
  const Read r = read_rules(
      "<conditionalFormatting sqref=\"A1:A10 junk C3\"><cfRule type=\"expression\" dxfId=\"0\" priority=\"5\" "
      "stopIfTrue=\"1\"><formula> _xlfn.ISFORMULA(A1) </formula></cfRule><cfRule type=\"containsBlanks\" "
      "dxfId=\"9\"/></conditionalFormatting>"
      "<conditionalFormatting sqref=\"junk\"><cfRule type=\"bogus\"/></conditionalFormatting>");
  ASSERT_EQ(r.sheet.cond_formats.size(), 2u);
  const model::CondFormat& cf = r.sheet.cond_formats[0];
  // The bad token between the two good ranges is left out without costing its neighbours.
  EXPECT_EQ(cf.ranges, (std::vector<core::RangeRef>{*core::parse_a1("A1:A10"), *core::parse_a1("C3")}));
  EXPECT_EQ(cf.priority, 5u);
  EXPECT_TRUE(cf.stop_if_true);
  const auto* expr = std::get_if<model::CfExpression>(&cf.rule);
  ASSERT_NE(expr, nullptr);
  // The spaces around the formula and the _xlfn. prefix of the file form are both gone in the
  // model.
  EXPECT_EQ(expr->formula, "ISFORMULA(A1)");
  EXPECT_TRUE(expr->style->font.bold);
  // The style sheet says FF9C0006; the leading alpha byte is not part of the model's colour.
  EXPECT_EQ(expr->style->font.color, model::Color::from_rgb(0x9C0006));
  // A dxfId past the list gives the default style; no priority gives 0.
  EXPECT_EQ(r.sheet.cond_formats[1].priority, 0u);
  EXPECT_TRUE(model::same_rule_style(*model::rule_style(r.sheet.cond_formats[1].rule), model::default_rule_style()));
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
}

// Whole rule variants are compared, so a field that a case leaves alone also pins the default the
// reader gives it.
TEST(ReaderCondFormats, RuleKinds) {
  struct Case {
    std::string xml;
    model::CfRule want;
  };
  model::CfCellIs between;
  between.op = model::CompareOp::Between;
  between.a = "1";
  between.b = "$B$1";
  model::CfContainsText contains;
  // The searched text comes from the text attribute: the formula in the XML looks for "zz" and
  // must not win.
  contains.text = "ab";
  model::CfTop10 top;
  model::CfAboveAverage below;
  below.below = true;
  below.equal = true;
  // The XML asks for stdDev 5 and 3 is expected, so larger values are held to 3.
  below.std_dev = 3;
  model::CfTimePeriod today;
  model::CfColorScale scale;
  // Three thresholds meet two colours here. Stops are paired in order, min with F8696B and
  // percentile 50 with FFEB84, and the max threshold left without a colour gives no stop.
  scale.stops = {{model::CfMin{}, model::Color::from_rgb(0xF8696B)},
                 {model::CfPercentile{50}, model::Color::from_rgb(0xFFEB84)}};
  model::CfDataBar bar;
  // The only threshold is a percent without a val, which becomes an empty formula. The absent
  // second threshold falls back to the maximum and the absent colour to the default one.
  bar.min = model::CfFormula{""};
  bar.max = model::CfMax{};
  bar.color = model::Color{};
  model::CfIconSet icons;
  // A num threshold is trimmed and parsed, so " 33 " gives 33. Text that is no number, such as
  // $A$1, is kept as a formula despite its declared type.
  icons.thresholds = {model::CfPercent{0}, model::CfNumber{33}, model::CfFormula{"$A$1"}};
  icons.reverse = true;
  icons.show_value = false;
  const Case cases[] = {
      {"<cfRule type=\"cellIs\" operator=\"between\"><formula>1</formula><formula>$B$1</formula></cfRule>", between},
      {"<cfRule type=\"containsText\" text=\"ab\"><formula>NOT(ISERROR(SEARCH(\"zz\",A1)))</formula></cfRule>",
       contains},
      {"<cfRule type=\"top10\"/>", top},
      {"<cfRule type=\"aboveAverage\" aboveAverage=\"0\" equalAverage=\"1\" stdDev=\"5\"/>", below},
      {"<cfRule type=\"timePeriod\"/>", today},
      {"<cfRule type=\"colorScale\"><colorScale><cfvo type=\"min\"/><cfvo type=\"percentile\" val=\"50\"/>"
       "<cfvo type=\"max\"/><color rgb=\"FFF8696B\"/><color rgb=\"FFFFEB84\"/></colorScale></cfRule>",
       scale},
      {"<cfRule type=\"dataBar\"><dataBar><cfvo type=\"percent\"/></dataBar></cfRule>", bar},
      {"<cfRule type=\"iconSet\"><iconSet reverse=\"1\" showValue=\"0\"><cfvo type=\"percent\" val=\"0\"/>"
       "<cfvo type=\"num\" val=\" 33 \"/><cfvo type=\"num\" val=\"$A$1\"/></iconSet></cfRule>",
       icons},
  };
  for (const Case& c : cases) {
    const Read r = read_rule(c.xml);
    ASSERT_EQ(r.sheet.cond_formats.size(), 1u) << c.xml;
    EXPECT_EQ(r.sheet.cond_formats[0].rule, c.want) << c.xml;
  }
}

TEST(ReaderCondFormats, DroppedRules) {
  struct Case {
    std::string xml;
    std::string notice;  // empty: dropped silently
  };
  // A known type without its child element goes quietly, while an unknown or absent type is named
  // in a notice. The type must match in full: "aboveAverageish" does not pass for aboveAverage.
  const Case cases[] = {
      {"<cfRule type=\"dataBar\"/>", ""},
      {"<cfRule type=\"iconSet\"/>", ""},
      {"<cfRule type=\"colorScale\"/>", ""},
      {"<cfRule type=\"aboveAverageish\"/>", "conditional format type \"aboveAverageish\" is not supported"},
      {"<cfRule/>", "conditional format type \"\" is not supported"},
  };
  for (const Case& c : cases) {
    const Read r = read_rule(c.xml);
    EXPECT_TRUE(r.sheet.cond_formats.empty()) << c.xml;
    if (c.notice.empty()) {
      EXPECT_TRUE(r.warnings.empty()) << c.xml;
    } else {
      EXPECT_TRUE(testing::has_warning(r.warnings, c.notice)) << c.xml;
    }
  }
  // An empty iconSet element is enough to keep the rule, with the default set; only a missing
  // element drops it. If the rule were lost, at(0) would throw and fail the test.
  EXPECT_EQ(std::get<model::CfIconSet>(
                read_rule("<cfRule type=\"iconSet\"><iconSet/></cfRule>").sheet.cond_formats.at(0).rule)
                .set,
            "3TrafficLights1");
}

// A 2007 data bar carries an x14:id, and the extension rule with the same id supplies its
// gradient. An extension with a setting the model does not take is skipped as a whole, leaving
// gradient at true.
TEST(ReaderCondFormats, DataBarExtension) {
  // The first id is padded with spaces and the second sits in an ext without a uri; both must
  // still link to their extension rules.
  const std::string bars =
      "<conditionalFormatting sqref=\"A1:A5\"><cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/>"
      "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar><extLst><ext "
      "uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\">"
      "<x14:id> {00000000-0000-0000-0000-000000000001} </x14:id></ext></extLst></cfRule></conditionalFormatting>"
      "<conditionalFormatting sqref=\"B1:B5\"><cfRule type=\"dataBar\" priority=\"2\"><dataBar><cfvo type=\"min\"/>"
      "<cfvo type=\"max\"/></dataBar><extLst><ext><x14:id>{00000000-0000-0000-0000-000000000002}</x14:id></ext>"
      "</extLst></cfRule></conditionalFormatting>";
  struct Case {
    std::string ext_rules;
    bool first_gradient;
    bool second_gradient;
    bool notice;
  };
  const std::string id1 = "{00000000-0000-0000-0000-000000000001}";
  const std::string id2 = "{00000000-0000-0000-0000-000000000002}";
  // In the third case minLength makes the first extension unusable, so its gradient="0" is ignored
  // and a notice follows, yet the second one still applies.
  const Case cases[] = {
      {"<x14:cfRule type=\"dataBar\" id=\"" + id1 +
           "\"><x14:dataBar gradient=\"0\"><x14:cfvo type=\"min\"/>"
           "</x14:dataBar></x14:cfRule>",
       false, true, false},
      {"<x14:cfRule type=\"dataBar\" id=\"" + id2 + "\"><x14:dataBar/></x14:cfRule>", true, true, false},
      {"<x14:cfRule type=\"dataBar\" id=\"" + id1 +
           "\"><x14:dataBar gradient=\"0\" minLength=\"0\"/></x14:cfRule>"
           "<x14:cfRule type=\"dataBar\" id=\"" +
           id2 + "\"><x14:dataBar gradient=\"0\"/></x14:cfRule>",
       true, false, true},
      {"<x14:cfRule type=\"dataBar\" id=\"" + id1 +
           "\"><x14:dataBar gradient=\"0\"><x14:borderColor rgb=\"FF000000\"/>"
           "</x14:dataBar></x14:cfRule>",
       true, true, true},
      {"<x14:cfRule type=\"iconSet\" id=\"{none}\"><x14:iconSet/></x14:cfRule>", true, true, true},
  };
  for (const Case& c : cases) {
    // All extension rules sit under A1:A5, even the one that changes the bar on B1:B5, so the link
    // is made by id and not by range.
    const Read r = read_rules(bars +
                              "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\">"
                              "<x14:conditionalFormattings><x14:conditionalFormatting>" +
                              c.ext_rules +
                              "<xm:sqref>A1:A5</xm:sqref></x14:conditionalFormatting>"
                              "</x14:conditionalFormattings></ext></extLst>");
    ASSERT_EQ(r.sheet.cond_formats.size(), 2u);
    EXPECT_EQ(std::get<model::CfDataBar>(r.sheet.cond_formats[0].rule).gradient, c.first_gradient) << c.ext_rules;
    EXPECT_EQ(std::get<model::CfDataBar>(r.sheet.cond_formats[1].rule).gradient, c.second_gradient) << c.ext_rules;
    // Comparing with c.notice checks both directions: a notice in a case that expects none fails
    // too.
    EXPECT_EQ(testing::has_warning(r.warnings, "some Excel 2010 conditional format extensions were skipped"), c.notice)
        << c.ext_rules;
  }
}

}  // namespace
}  // namespace quorvel::xlsx
