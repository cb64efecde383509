/*
 * Fixes the JSON form of styles, conditional-format rules, comments and hyperlinks. Each test
 * builds a model value, passes it through its *_to_value function and compares either the dumped
 * text, which also pins key order and number format, or single members. Rules embed the same style
 * object that style_to_value gives, and colours share one encoding throughout, so a change to
 * either shows up in several tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/cf_value.hpp"
#include "model/comment_value.hpp"
#include "model/style_value.hpp"

namespace quorvel::model {
namespace {

// Returns the keys in iteration order, so comparing the result with a list checks the order as
// well as which keys are present.
std::vector<std::string> keys_of(const JsonValue& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(StyleValue, DefaultStyleHasEveryKeyInByteOrder) {
  const JsonValue v = style_to_value(default_style());
  EXPECT_EQ(keys_of(v), (std::vector<std::string>{"align", "borders", "fill", "font", "num_fmt", "protection"}));
  // The size must be stored as a floating-point number: an integer 11 would dump as 11, not 11.0.
  EXPECT_EQ(v["font"].dump(),
            R"({"bold":false,"color":"Auto","italic":false,"name":"Calibri","size":11.0,"strike":false,)"
            R"("underline":"None","vert":"Baseline"})");
  EXPECT_EQ(v["align"].dump(), R"({"h":"General","indent":0,"rotation":0,"shrink":false,"v":"Bottom","wrap":false})");
  EXPECT_EQ(v["fill"].dump(), R"({"bg":"Auto","fg":"Auto","pattern":"None"})");
  EXPECT_EQ(keys_of(v["borders"]),
            (std::vector<std::string>{"bottom", "diag_down", "diag_up", "left", "right", "top"}));
  // The four sides and both diagonals share one form, so a single expected text serves all six;
  // the key is printed to show which one failed.
  for (const auto& [side, line] : v["borders"].items()) {
    EXPECT_EQ(line.dump(), R"({"color":"Auto","style":"None"})") << side;
  }
  EXPECT_EQ(v["num_fmt"], "General");
  EXPECT_EQ(v["protection"].dump(), R"({"hidden":false,"locked":true})");
}

TEST(StyleValue, ColoursAndScalars) {
  struct Case {
    Color color;
    const char* text;
  };
  // A colour without payload is a bare string; the others are objects with one member named after
  // the kind. Rgb is written in decimal, so 0xFF0000 becomes 16711680, and Theme is a pair of slot
  // and tint in thousandths. Slot 12 is written as given, although resolving it falls back to
  // black.
  const Case cases[] = {
      {Color::automatic(), R"("Auto")"},
      {Color::from_rgb(0xFF0000), R"({"Rgb":16711680})"},
      {Color::from_theme(4, -250), R"({"Theme":[4,-250]})"},
      {Color::from_theme(12, 0), R"({"Theme":[12,0]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_to_value(c.color).dump(), c.text);

  Style s = default_style();
  // 10.1 has no exact binary form, so widening the float to double exposes the extra digits
  // expected below. 10.5, used at the end, is exact and dumps short.
  s.font.size = 10.1f;
  s.font.color = Color::from_theme(1, 400);
  s.align.rotation = -90;
  s.align.indent = 255;
  s.align.h = HAlign::CenterAcross;
  s.borders.diag_up = BorderLine{BorderStyle::MediumDashDotDot, Color::from_rgb(0x123456)};
  s.fill.pattern = PatternType::LightTrellis;
  // The quotes are part of the format text. They are compared unescaped below because the member
  // is read as a string, not dumped.
  s.set_num_fmt("0.00\"x\"");
  const JsonValue v = style_to_value(s);
  EXPECT_EQ(v["font"]["size"].dump(), "10.100000381469727");  // the single-precision value, widened
  EXPECT_EQ(v["font"]["color"].dump(), R"({"Theme":[1,400]})");
  EXPECT_EQ(v["align"]["rotation"], -90);
  EXPECT_EQ(v["align"]["indent"], 255);
  EXPECT_EQ(v["align"]["h"], "CenterAcross");
  EXPECT_EQ(v["borders"]["diag_up"].dump(), R"({"color":{"Rgb":1193046},"style":"MediumDashDotDot"})");
  EXPECT_EQ(v["fill"]["pattern"], "LightTrellis");
  EXPECT_EQ(v["num_fmt"], "0.00\"x\"");

  for (float size : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    s.font.size = size;
    // Never null, which no reader takes: the default size stands in.
    EXPECT_EQ(style_to_value(s)["font"]["size"].dump(), "11.0");
  }
  s.font.size = 10.5f;
  EXPECT_EQ(style_to_value(s)["font"]["size"].dump(), "10.5");
}

// Every kind lists its name as the only member and every one of its fields.
TEST(CfRuleValue, EveryKindHasItsFields) {
  // Row k describes the rule kind with value k, and keys within a row are in byte order. A new
  // kind needs its row at the matching position.
  const std::vector<std::vector<std::string>> fields = {
      {"a", "b", "op", "style"},                         // CellIs
      {"formula", "style"},                              // Expression
      {"style", "text"}, {"style", "text"}, {"style", "text"}, {"style", "text"},
      {"style"}, {"style"}, {"style"}, {"style"}, {"style"}, {"style"},
      {"bottom", "percent", "rank", "style"},            // Top10
      {"below", "equal", "std_dev", "style"},            // AboveAverage
      {"period", "style"},                               // TimePeriod
      {"stops"},                                         // ColorScale
      {"color", "gradient", "max", "min", "show_value"}, // DataBar
      {"reverse", "set", "show_value", "thresholds"},    // IconSet
  };
  // Must stop the test on a mismatch, because the loop uses k to index both lists and would read
  // past the end of the shorter one.
  ASSERT_EQ(fields.size(), variant_names<CfRule>().size());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const JsonValue v = cf_rule_to_value(make_cf_rule(static_cast<CfRuleKind>(k)));
    const std::string name(variant_names<CfRule>()[k]);
    // Also fatal: v is const, and operator[] on a const JSON object requires the key to exist.
    ASSERT_EQ(keys_of(v), std::vector<std::string>{name});
    EXPECT_EQ(keys_of(v[name]), fields[k]) << name;
    // ColorScale, DataBar and IconSet carry no style, hence the check before reading it. For the
    // rest, a freshly made rule must write out the complete default style.
    if (v[name].contains("style")) EXPECT_EQ(v[name]["style"], style_to_value(default_style())) << name;
  }
}

TEST(CfRuleValue, FieldValues) {
  CfCellIs cell_is;
  cell_is.op = CompareOp::GreaterOrEqual;
  cell_is.a = "=$A$1";
  Style bold = default_style();
  bold.font.bold = true;
  cell_is.style = make_rule_style(bold);
  JsonValue v = cf_rule_to_value(cell_is);
  // An unset second operand keeps its key with a null value. Once set, it is written as the string
  // "10", not as a number.
  EXPECT_TRUE(v["CellIs"]["b"].is_null());
  EXPECT_EQ(v["CellIs"]["op"], "GreaterOrEqual");
  EXPECT_EQ(v["CellIs"]["a"], "=$A$1");
  EXPECT_EQ(v["CellIs"]["style"]["font"]["bold"], true);
  cell_is.b = "10";
  EXPECT_EQ(cf_rule_to_value(cell_is)["CellIs"]["b"], "10");

  CfColorScale scale;
  // Each stop becomes a pair of threshold and colour. A threshold without a value, such as CfMin,
  // is a bare string; one with a value is a one-member object, and the 50 comes out as 50.0.
  scale.stops = {CfStop{CfMin{}, Color::automatic()}, CfStop{CfPercentile{50}, Color::from_rgb(255)},
                 CfStop{CfFormula{"=B1"}, Color::from_theme(5, 0)}};
  EXPECT_EQ(cf_rule_to_value(scale).dump(),
            R"({"ColorScale":{"stops":[["Min","Auto"],[{"Percentile":50.0},{"Rgb":255}],)"
            R"([{"Formula":"=B1"},{"Theme":[5,0]}]]}})");

  CfDataBar bar;
  bar.min = CfNumber{5};
  bar.max = CfPercent{std::numeric_limits<double>::infinity()};  // given as 0.0: no reader takes null
  bar.gradient = false;
  EXPECT_EQ(cf_rule_to_value(bar).dump(),
            R"({"DataBar":{"color":"Auto","gradient":false,"max":{"Percent":0.0},"min":{"Number":5.0},)"
            R"("show_value":true}})");

  CfIconSet icons;
  icons.set = "";
  // Thresholds stand alone here, without the colour that pairs with them in a colour scale.
  icons.thresholds = {CfMax{}, CfNumber{-1.5}};
  icons.reverse = true;
  EXPECT_EQ(cf_rule_to_value(icons).dump(),
            R"({"IconSet":{"reverse":true,"set":"","show_value":true,"thresholds":["Max",{"Number":-1.5}]}})");

  CfTop10 top;
  // The largest 32-bit unsigned value: passing through a signed 32-bit integer would write -1.
  top.rank = 4294967295u;
  top.percent = true;
  EXPECT_EQ(cf_rule_to_value(top)["Top10"]["rank"].dump(), "4294967295");
  CfAboveAverage above;
  above.std_dev = 255;
  above.below = true;
  EXPECT_EQ(cf_rule_to_value(above)["AboveAverage"]["std_dev"], 255);
  CfTimePeriod period;
  period.period = "fortnight";  // kept as written
  EXPECT_EQ(cf_rule_to_value(period)["TimePeriod"]["period"], "fortnight");
}

TEST(CommentValue, RepliesArePairsAndEmptyDatesAreLeftOut) {
  // The members are given by position, so reordering the struct changes what these lines mean.
  // Empty replies still appear as [], while empty dates drop their key altogether.
  Comment note{"Ann", "Check this", {}, false, false, true, {}};
  EXPECT_EQ(comment_to_value(note).dump(),
            R"({"author":"Ann","replies":[],"resolved":false,"text":"Check this","threaded":false,"visible":true})");
  Comment thread{"Ann", "Why?", {{"Bo", "Because"}}, true, true, false, {"2026-01-02T10:00:00", "2026-01-03T09:00:00"}};
  const nlohmann::json v = comment_to_value(thread);
  // A reply is a two-element array, author first and text second, not an object with named
  // members.
  EXPECT_EQ(v["replies"].dump(), R"([["Bo","Because"]])");
  EXPECT_EQ(v["dates"].size(), 2u);
  // Unlike empty dates, an absent tooltip keeps its key and is written as null.
  EXPECT_EQ(hyperlink_to_value(Hyperlink{"https://example.org", std::nullopt, true}).dump(),
            R"({"external":true,"target":"https://example.org","tooltip":null})");
  EXPECT_EQ(hyperlink_to_value(Hyperlink{"Sheet2!A1", "Totals", false})["tooltip"], "Totals");
}

}  // namespace
}  // namespace quorvel::model
