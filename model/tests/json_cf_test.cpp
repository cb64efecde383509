// Conditional formats, data validations, autofilter criteria, pivot value fields and further
// variant names in the workbook's JSON text; golden files of the style, theme and rule forms.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "model/autofilter.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/json_records.hpp"
#include "model/pivot.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {
namespace {

// Hands back "" only if the record reads and finish() accepts the end of the text. The && stops at
// a failed read, so the message returned is that read's own. `out` belongs to the caller, whose
// checks on it mean something only after a "" result.
template <class T, class F>
std::string text_error(std::string_view text, T& out, F&& read) {
  JsonReader r(text);
  if (read(r, out) && r.finish()) return "";
  return r.error().message;
}

// The default style as JSON, built once on first use and kept for the whole run, so the reference
// stays valid. The case tables splice it in where a rule needs a `style`, which keeps them
// independent of how a style is spelled.
const std::string& style_text() {
  static const std::string text = [] {
    JsonWriter w;
    write_style_json(w, default_style());
    return w.take();
  }();
  return text;
}

// ---- Golden files ----

// Compares `text` with tests/golden/{name} byte for byte; QUORVEL_UPDATE_GOLDEN=1 rewrites the file.
void expect_golden(const std::string& name, const std::string& text) {
  // The path is relative, so the tests must run from the directory that holds `tests/`.
  const std::string path = "tests/golden/" + name;
  // The variable's value is not looked at: being set is enough to rewrite. In that mode nothing is
  // compared, and the test passes this step whatever the text is.
  if (std::getenv("QUORVEL_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // ASSERT_TRUE leaves this helper alone, not the test that called it, so a missing golden file is
  // reported and the caller's remaining checks still run.
  ASSERT_TRUE(in) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), text) << path;
}

// Builds one format for each alternative of CfRule, at the index of its kind, then gives some of
// them telling contents. The std::get calls below rely on that order: if an alternative moves to
// another place, std::get throws std::bad_variant_access.
std::vector<CondFormat> one_rule_per_kind() {
  Style red = default_style();
  red.font.color = Color::from_rgb(0x9C0006);
  red.fill.pattern = PatternType::Solid;
  red.fill.fg = Color::from_theme(5, 400);
  const RuleStyle style = make_rule_style(red);
  std::vector<CondFormat> out;
  // The bound comes from the variant itself, so an alternative added to CfRule joins the list
  // without a change here. The golden text of the list then changes as well.
  for (std::size_t k = 0; k < std::variant_size_v<CfRule>; ++k) {
    CondFormat cf;
    // Each range is one column wider than the one before: rule 0 covers rows 0 to 9 of column 0,
    // rule 17 the same rows of columns 0 to 17. Formats that changed places would therefore not
    // compare equal.
    cf.ranges = {core::RangeRef::spanning({0, 0}, {9, static_cast<std::uint32_t>(k)})};
    cf.rule = make_cf_rule(static_cast<CfRuleKind>(k));
    // rule_style gives a null pointer for a rule that carries no style. Otherwise it points into
    // cf.rule, so the assignment changes the rule in place and must come before cf is moved into
    // the list.
    if (RuleStyle* s = rule_style(cf.rule)) *s = style;
    cf.priority = static_cast<std::uint32_t>(k + 1);
    // Both values of the flag occur: k = 0 gives priority 1 and false, k = 1 gives priority 2 and
    // true.
    cf.stop_if_true = k % 2 == 1;
    out.push_back(std::move(cf));
  }
  // Between takes two operands, so this rule has both `a` and the optional `b` set; one is a
  // formula, the other plain digits, and both are kept as text.
  std::get<CfCellIs>(out[0].rule).op = CompareOp::Between;
  std::get<CfCellIs>(out[0].rule).a = "=$B$1";
  std::get<CfCellIs>(out[0].rule).b = "10";
  std::get<CfExpression>(out[1].rule).formula = "MOD(ROW(),2)=0";
  // The quotes and the tab have to be escaped in JSON, so the read back also covers escaping.
  std::get<CfContainsText>(out[2].rule).text = "\"quoted\"\ttab";
  // The whole alternative is replaced, which would lose the style set in the loop; that is why
  // `style` is passed again here and for the next rule.
  std::get<CfTop10>(out[12].rule) = CfTop10{true, true, 15, style};
  std::get<CfAboveAverage>(out[13].rule) = CfAboveAverage{true, true, 2, style};
  std::get<CfTimePeriod>(out[14].rule).period = "last7Days";
  // The three stops mix threshold kinds without a value and with one, and use an RGB colour, a
  // theme colour with a negative tint and the automatic colour.
  std::get<CfColorScale>(out[15].rule).stops = {{CfMin{}, Color::from_rgb(0xF8696B)},
                                                {CfPercentile{50}, Color::from_theme(4, -250)},
                                                {CfMax{}, Color::automatic()}};
  std::get<CfDataBar>(out[16].rule) = CfDataBar{CfNumber{5}, CfFormula{"$A$1*2"}, Color::from_rgb(0x638EC6), false,
                                                true};
  // The thresholds cover a whole number, a fraction and a finite number of very large magnitude,
  // which has to survive the text unchanged.
  std::get<CfIconSet>(out[17].rule) =
      CfIconSet{"3Arrows", {CfPercent{0}, CfPercent{33.5}, CfNumber{-1e300}}, true, false};
  return out;
}

// A validation with two ranges, the second a single cell, and with both operands set. The fields
// not assigned here keep the defaults of Validation. The golden text and the comparison after
// reading both come from this one function.
Validation sample_validation() {
  Validation v;
  v.ranges = {core::RangeRef::spanning({1, 1}, {4, 2}), core::RangeRef::spanning({7, 0}, {7, 0})};
  v.kind = ValidationKind::Whole;
  v.op = CompareOp::Between;
  v.f1 = "1";
  v.f2 = "10";
  v.allow_blank = false;
  v.input_title = "Quantity";
  v.input_message = "A whole number from 1 to 10";
  v.error_title = "Out of range";
  v.error_message = "Try again";
  v.error_style = ErrorStyle::Warning;
  return v;
}

// Each part is written, compared with its golden file, read back and compared with the model. The
// second half does not depend on the golden files, so it still checks the readers when these are
// being rewritten.
TEST(JsonGolden, StyleThemeRulesAndValidation) {
  expect_golden("style_default.json", style_text());
  {
    JsonWriter w;
    write_theme_json(w, default_theme());
    expect_golden("theme_default.json", w.take());
    Theme back;
    // The first text went straight into expect_golden, so the theme is written again for reading.
    // The temporary string lives to the end of the full expression, long enough for the
    // string_view that text_error takes.
    JsonWriter again;
    write_theme_json(again, default_theme());
    ASSERT_EQ(text_error(again.take(), back, read_theme_json), "");
    EXPECT_EQ(back, default_theme());
  }
  Style s;
  ASSERT_EQ(text_error(style_text(), s, read_style_json), "");
  EXPECT_EQ(s, default_style());

  const auto rules = one_rule_per_kind();
  JsonWriter w;
  // The list writer emits a member, key included, so it needs an open object around it.
  w.begin_object();
  write_cond_format_list_json(w, "cond_formats", rules);
  w.end_object();
  const std::string text = w.take();
  expect_golden("cond_formats.json", text);
  std::vector<CondFormat> back;
  // The list reader expects just the array. This lambda takes off the surrounding object as a
  // record with the single field `cond_formats`; with one field there is no index to tell apart,
  // so the callback ignores it.
  ASSERT_EQ(text_error(text, back, [](JsonReader& r, std::vector<CondFormat>& out) {
              static constexpr FieldSpec F[] = {{"cond_formats"}};
              return read_record(r, "Sheet", F, [&](std::size_t) { return read_cond_format_list_json(r, out); });
            }),
            "");
  // The sizes must agree before the loop indexes `back`, hence ASSERT and not EXPECT.
  ASSERT_EQ(back.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(back[i], rules[i]) << i;

  JsonWriter vw;
  write_validation_json(vw, sample_validation());
  const std::string vtext = vw.take();
  expect_golden("validation.json", vtext);
  Validation v;
  ASSERT_EQ(text_error(vtext, v, read_validation_json), "");
  EXPECT_EQ(v, sample_validation());
}

// JSON has no spelling for NaN. The writer puts 0.0 in its place, so the threshold stays a number
// and the text can be read again.
TEST(JsonCondFormat, NonFiniteThresholdIsWrittenAsZero) {
  JsonWriter w;
  write_cf_value_kind_json(w, CfNumber{std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(w.take(), "{\n  \"Number\": 0.0\n}");
}

// ---- Conditional formats ----

TEST(JsonCondFormat, EdgeCases) {
  const std::string& st = style_text();
  // The names in the order in which the unknown-variant message lists them. A new kind of rule has
  // to be added here at its place.
  const std::string kinds =
      "`CellIs`, `Expression`, `ContainsText`, `NotContainsText`, `BeginsWith`, `EndsWith`, `Blanks`, `NoBlanks`, "
      "`Errors`, `NoErrors`, `Duplicate`, `Unique`, `Top10`, `AboveAverage`, `TimePeriod`, `ColorScale`, "
      "`DataBar`, `IconSet`";
  // Puts a rule into an otherwise valid object, so an error in such a case comes from the rule
  // itself. The rule stands before `priority` and is read first.
  auto cf = [](const std::string& rule) {
    return R"({"ranges": [], "rule": )" + rule + R"(, "priority": 1, "stop_if_true": false})";
  };
  struct Case {
    std::string json, error;
  };
  // A record may be an object or an array in field order. In an object `b` of CellIs may be left
  // out, but in an array its place must hold null: without it the style lands on `b` and is
  // refused as a map. Surplus elements give `trailing characters`, not a length error. The first
  // error in the text wins, so a rule with a bad `rank` is refused for it although other fields
  // are absent. Period and icon set names are free text: "someday" and "" read.
  const Case cases[] = {
      {cf(R"({"Blanks": {"style": )" + st + "}}"), ""},
      {R"([[], {"Blanks": [)" + st + R"(]}, 1, false])", ""},
      {R"([[], {"Blanks": [)" + st + R"(]}, 1])", "invalid length 3, expected struct CondFormat with 4 elements"},
      {"7", "invalid type: integer `7`, expected struct CondFormat"},
      {R"({"ranges": [], "rule": {"Unique": {"style": )" + st + R"(}}, "priority": 1})",
       "missing field `stop_if_true`"},
      {cf(R"("Blanks")"), "invalid type: unit variant, expected struct variant"},
      {cf(R"("Sparkle")"), "unknown variant `Sparkle`, expected one of " + kinds},
      {cf(R"({"Blanks": {"style": )" + st + R"(}, "Errors": {"style": )" + st + "}}"), "expected value"},
      {cf(R"({"Blanks": 3})"), "invalid type: integer `3`, expected struct variant CfRule::Blanks"},
      {cf(R"({"Blanks": []})"), "invalid length 0, expected struct variant CfRule::Blanks with 1 element"},
      {cf(R"({"ColorScale": []})"), "invalid length 0, expected struct variant CfRule::ColorScale with 1 element"},
      {cf(R"({"Top10": [true]})"), "invalid length 1, expected struct variant CfRule::Top10 with 4 elements"},
      {cf(R"({"Top10": {"bottom": true, "style": )" + st + "}}"), "missing field `percent`"},
      {cf(R"({"Top10": {"rank": 1.5}})"), "invalid type: floating point `1.5`, expected u32"},
      {cf(R"({"AboveAverage": {"below": true, "equal": true, "std_dev": 256}})"),
       "invalid value: integer `256`, expected u8"},
      {R"({"ranges": [], "rule": {"Blanks": {"style": )" + st + R"(}}, "priority": -1, "stop_if_true": false})",
       "invalid value: integer `-1`, expected u32"},
      {cf(R"({"CellIs": {"op": "Greater", "a": "5", "style": )" + st + "}}"), ""},
      {cf(R"({"CellIs": ["Greater", "5", )" + st + "]}"),
       "invalid type: map, expected a string"},
      {cf(R"({"CellIs": ["Greater", "5", null, )" + st + "]}"), ""},
      {cf(R"({"CellIs": {"op": "Bigger", "a": "5", "b": null, "style": )" + st + "}}"),
       "unknown variant `Bigger`, expected one of `Between`, `NotBetween`, `Equal`, `NotEqual`, `Greater`, "
       "`Less`, `GreaterOrEqual`, `LessOrEqual`"},
      {cf(R"({"Expression": {"formula": "A1", "x": {"y": [1, {"z": 2}]}, "style": )" + st + "}}"), ""},
      {cf(R"({"Expression": {"formula": "A1", "formula": "B1"}})"), "duplicate field `formula`"},
      {cf(R"({"ColorScale": {"stops": [["Min", "Auto", "Auto"]]}})"), "trailing characters"},
      {cf(R"({"ColorScale": {"stops": [["Min"]]}})"), "invalid length 1, expected a tuple of size 2"},
      {cf(R"({"ColorScale": {"stops": ["Min"]}})"), "invalid type: string \"Min\", expected a tuple of size 2"},
      {cf(R"({"ColorScale": {"stops": {}}})"), "invalid type: map, expected a sequence"},
      {cf(R"({"ColorScale": {"stops": [["Number", "Auto"]]}})"),
       "invalid type: unit variant, expected newtype variant"},
      {cf(R"({"ColorScale": {"stops": [[{"Min": 1}, "Auto"]]}})"), "invalid type: integer `1`, expected unit"},
      {cf(R"({"ColorScale": {"stops": [["Least", "Auto"]]}})"),
       "unknown variant `Least`, expected one of `Min`, `Max`, `Number`, `Percent`, `Percentile`, `Formula`"},
      {cf(R"({"ColorScale": {"stops": [[{"Number": 5}, "Auto"], [{"Min": null}, "Auto"]]}})"), ""},
      {cf(R"({"ColorScale": {"stops": [[{"Formula": 5}, "Auto"]]}})"),
       "invalid type: integer `5`, expected a string"},
      {cf(R"({"TimePeriod": {"period": "someday", "style": )" + st + "}}"), ""},
      {cf(R"({"IconSet": {"set": "", "thresholds": [], "reverse": false, "show_value": true}})"), ""},
      {cf(R"({"DataBar": {"min": "Min", "max": "Max", "color": "Auto", "gradient": true}})"),
       "missing field `show_value`"},
  };
  for (const Case& c : cases) {
    // A new record for each case, so nothing read by one case can help the next.
    CondFormat out;
    EXPECT_EQ(text_error(c.json, out, read_cond_format_json), c.error) << c.json;
  }
}

// Checks the values behind some of the accepted forms above, then the one form the writer chooses
// for them.
TEST(JsonCondFormat, ReadsWhatItMeansAndWritesItBack) {
  const std::string& st = style_text();
  CondFormat out;
  ASSERT_EQ(text_error(R"({"ranges": [], "rule": {"CellIs": {"op": "Greater", "a": "5", "style": )" + st +
                           R"(}}, "priority": 1, "stop_if_true": false})",
                       out, read_cond_format_json),
            "");
  // A `b` left out of the object reads as no value, not as an empty string.
  EXPECT_FALSE(std::get<CfCellIs>(out.rule).b.has_value());
  JsonWriter w;
  write_cf_rule_json(w, out.rule);
  // The absent operand is written out as null. The comma in the pattern shows that another member
  // follows it.
  EXPECT_NE(w.take().find("\"b\": null,"), std::string::npos);

  ASSERT_EQ(text_error(R"({"ranges": [], "rule": {"ColorScale": {"stops": [[{"Number": 5}, "Auto"],
             [{"Min": null}, "Auto"]]}}, "priority": 1, "stop_if_true": false})",
                       out, read_cond_format_json),
            "");
  const auto& stops = std::get<CfColorScale>(out.rule).stops;
  ASSERT_EQ(stops.size(), 2u);
  // The integer 5 in the text is accepted for a floating-point threshold.
  EXPECT_EQ(stops[0].value, CfValueKind(CfNumber{5}));
  EXPECT_EQ(stops[1].value, CfValueKind(CfMin{}));
  JsonWriter sw;
  write_cf_rule_json(sw, out.rule);
  const std::string text = sw.take();
  // A whole number is written with its fraction, 5.0, though it was read from 5.
  EXPECT_NE(text.find("\"Number\": 5.0"), std::string::npos) << text;
  // The stop was read from {"Min": null}, yet it is written as the bare name: both forms are read,
  // one is written.
  EXPECT_NE(text.find("\"Min\","), std::string::npos) << text;

  // A failing element leaves the list as it was.
  std::vector<CondFormat> list(2);
  // The number 1 is no CondFormat, so the list read fails; the two formats put in beforehand must
  // still be there. Which message it gives is left open.
  EXPECT_NE(text_error("[1]", list, read_cond_format_list_json), "");
  EXPECT_EQ(list.size(), 2u);
}

// ---- Validation ----

TEST(JsonValidation, EdgeCases) {
  // Builds a Validation object from valid default fields. `drop` leaves one of them out, and a
  // field named in `extra` replaces its default. `f2` is not among the defaults, so it is absent
  // unless a case gives it.
  auto obj = [](const std::string& extra, const std::string& drop = "") {
    std::string fields[][2] = {{"ranges", "[]"},          {"kind", "\"Whole\""},      {"op", "\"Between\""},
                               {"f1", "\"1\""},           {"allow_blank", "true"},   {"in_cell_dropdown", "true"},
                               {"input_title", "\"\""},    {"input_message", "\"\""}, {"show_input", "true"},
                               {"error_title", "\"\""},    {"error_message", "\"\""}, {"error_style", "\"Stop\""},
                               {"show_error", "true"}};
    std::string s = "{";
    for (auto& [k, v] : fields) {
      if (k == drop) continue;
      // The search includes the quotes, so `op` does not match inside a longer name. For the
      // duplicate case `extra` holds "op" twice: the default is skipped, and the clash is between
      // the two given there.
      if (extra.find("\"" + k + "\"") != std::string::npos) continue;
      s += "\"" + k + "\": " + v + ", ";
    }
    // Each default ends in a comma, so `extra` must hold at least one member or the text is not
    // valid JSON.
    return s + extra + "}";
  };
  struct Case {
    std::string json, error;
    // The `f2` expected after a successful read; cases that leave it out expect none.
    std::optional<std::string> f2 = std::nullopt;
  };
  // Unit variants are read as "Whole" or as {"Whole": null}, with exact case. The array form needs
  // all 14 elements: 13 are too few and a fifteenth is trailing. Unknown members such as `comment`
  // are skipped, but a repeated known one is refused.
  const Case cases[] = {
      {obj(R"("comment": "x")"), ""},
      {obj(R"("f2": null)"), ""},
      {obj(R"("f2": "10")"), "", "10"},
      {obj(R"("comment": 1)", "show_error"), "missing field `show_error`"},
      {obj(R"("x": 1)", "ranges").substr(0) , "missing field `ranges`"},
      {obj(R"("kind": {"Whole": null})"), ""},
      {obj(R"("kind": "whole")"),
       "unknown variant `whole`, expected one of `Any`, `Whole`, `Decimal`, `List`, `Date`, `Time`, "
       "`TextLength`, `Custom`"},
      {obj(R"("error_style": "Information")"), ""},
      {obj(R"("error_style": 2)"), "expected value"},
      {obj(R"("error_style": null)"), "expected value"},
      {obj(R"("error_style": "Fatal")"), "unknown variant `Fatal`, expected one of `Stop`, `Warning`, `Information`"},
      {obj(R"("op": "Equal", "op": "Less")"), "duplicate field `op`"},
      {R"([[], "Any", "Between", "", null, true, true, "", "", true, "", "", "Stop"])",
       "invalid length 13, expected struct Validation with 14 elements"},
      {R"([[], "Any", "Between", "", null, true, true, "", "", true, "", "", "Stop", true])", ""},
      {R"([[], "Any", "Between", "", null, true, true, "", "", true, "", "", "Stop", true, 1])",
       "trailing characters"},
      {"\"Any\"", "invalid type: string \"Any\", expected struct Validation"},
  };
  for (const Case& c : cases) {
    Validation v;
    EXPECT_EQ(text_error(c.json, v, read_validation_json), c.error) << c.json;
    // `f2` is compared for texts that read, since a failed read promises nothing about the record.
    // Left out and null both count as no value.
    if (c.error.empty()) EXPECT_EQ(v.f2, c.f2) << c.json;
  }
}

TEST(JsonValidation, EmptyListsAreWrittenAsEmptyArrays) {
  Sheet empty;
  empty.name = "Sheet1";
  JsonWriter w;
  write_sheet_json(w, empty);
  const std::string text = w.take();
  EXPECT_NE(text.find("\"cond_formats\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"validations\": [],"), std::string::npos);
  // A sheet with rules writes and reads them back.
  Sheet s = empty;
  s.validations = {sample_validation()};
  s.cond_formats = one_rule_per_kind();
  // Takes off the last rule, so the sheet carries one format fewer than there are kinds.
  s.cond_formats.pop_back();
  JsonWriter sw;
  write_sheet_json(sw, s);
  Sheet back;
  // The lists are compared after a trip through the whole sheet, which also checks that the
  // sheet's reader and writer agree on the two keys.
  ASSERT_EQ(text_error(sw.take(), back, read_sheet_json), "");
  EXPECT_EQ(back.validations, s.validations);
  EXPECT_EQ(back.cond_formats, s.cond_formats);
}

// ---- Autofilter criteria ----

TEST(JsonFilterCriterion, EdgeCases) {
  struct Case {
    std::string json, error;
  };
  // The criterion is an object with exactly one key: an empty object, null or a second key gives
  // `expected value`. An absent optional (`b`, or the icon's `id`) may be left out of an object,
  // but in an array it must be spelled as null, so ["3Arrows", null] reads and ["3Arrows"] is too
  // short. A Custom condition is a pair, so one part is too few and three are trailing.
  const Case cases[] = {
      {R"({"Values": {"values": ["East"], "blanks": false}})", ""},
      {R"({"Custom": {"a": [">", "10"], "b": null, "and": true}})", ""},
      {R"({"Top10": {"bottom": false, "percent": false, "count": 10}})", ""},
      {R"({"AboveAverage": false})", ""},
      {R"({"FillColor": "Auto"})", ""},
      {R"({"FontColor": {"Rgb": 16711680}})", ""},
      {R"({"Icon": {"set": "3Arrows", "id": 2}})", ""},
      {R"("Values")", "invalid type: unit variant, expected struct variant"},
      {R"("AboveAverage")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Custom": {"a": [">", "10"], "and": false}})", ""},
      {R"({"Custom": {"a": [">"], "and": true}})", "invalid length 1, expected a tuple of size 2"},
      {R"({"Custom": {"a": [">", "1", "2"], "and": true}})", "trailing characters"},
      {R"({"Custom": {"a": ">", "and": true}})", "invalid type: string \">\", expected a tuple of size 2"},
      {R"({"Custom": {"a": [">", 1], "and": true}})", "invalid type: integer `1`, expected a string"},
      {R"({"Top10": {"bottom": false, "percent": true}})", "missing field `count`"},
      {R"({"Top10": {"bottom": false, "percent": true, "count": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"Top10": 5})", "invalid type: integer `5`, expected struct variant FilterCriterion::Top10"},
      {R"({"Top10": [true]})", "invalid length 1, expected struct variant FilterCriterion::Top10 with 3 elements"},
      {R"({"Icon": ["3Arrows", null]})", ""},
      {R"({"Icon": ["3Arrows"]})", "invalid length 1, expected struct variant FilterCriterion::Icon with 2 elements"},
      {R"({"Values": ["x"]})", "invalid type: string \"x\", expected a sequence"},
      {R"({"values": {}})",
       "unknown variant `values`, expected one of `Values`, `Custom`, `Top10`, `AboveAverage`, `FillColor`, "
       "`FontColor`, `Icon`"},
      {R"({"FillColor": "Auto", "FontColor": "Auto"})", "expected value"},
      {R"({})", "expected value"},
      {R"(null)", "expected value"},
      {R"({"AboveAverage": 1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    FilterCriterion f;
    EXPECT_EQ(text_error(c.json, f, read_filter_criterion_json), c.error) << c.json;
  }
  // The same variable takes several reads in a row; each successful one has to replace the
  // alternative the last one left.
  FilterCriterion f;
  ASSERT_EQ(text_error(R"({"AboveAverage": false})", f, read_filter_criterion_json), "");
  EXPECT_FALSE(std::get<FilterAboveAverage>(f).above);
  ASSERT_EQ(text_error(R"({"Custom": {"a": [">", "10"], "and": false}})", f, read_filter_criterion_json), "");
  EXPECT_EQ(std::get<FilterCustom>(f).a, (FilterCondition{">", "10"}));
  EXPECT_FALSE(std::get<FilterCustom>(f).b.has_value());
  ASSERT_EQ(text_error(R"({"Icon": ["3Arrows", null]})", f, read_filter_criterion_json), "");
  EXPECT_FALSE(std::get<FilterIcon>(f).id.has_value());
}

// ---- Pivot value fields ----

TEST(JsonPivotValue, EveryFieldDefaulted) {
  struct Case {
    std::string json, error;
  };
  // Objects and arrays may stop anywhere, even at {} or []. Leaving a field out is not the same as
  // null: `func` and `source_col` refuse null, whereas `number_format` takes it as no format. More
  // elements than fields are still refused.
  const Case cases[] = {
      {"{}", ""},
      {"[]", ""},
      {R"({"source_col": "Sales"})", ""},
      {R"(["Sales"])", ""},
      {R"({"func": "Average", "func": "Sum"})", "duplicate field `func`"},
      {R"({"func": null})", "expected value"},
      {R"([null])", "invalid type: null, expected a string"},
      {R"(["", null])", "expected value"},
      {R"({"func": "Avg"})",
       "unknown variant `Avg`, expected one of `Sum`, `Count`, `Average`, `Max`, `Min`, `Product`, "
       "`CountNumbers`, `StdDev`, `StdDevP`, `Var`, `VarP`"},
      {R"({"show_as": "Percent"})",
       "unknown variant `Percent`, expected one of `Normal`, `PercentOfGrandTotal`, `PercentOfColumnTotal`, "
       "`PercentOfRowTotal`, `RunningTotal`, `Rank`"},
      {R"(["Sales", "Sum", "Total", "Normal", "#,##0", 1])", "trailing characters"},
      {R"(["Sales", "Sum", "Total", "Normal", null])", ""},
      {R"("Sales")", "invalid type: string \"Sales\", expected struct PivotValue"},
  };
  for (const Case& c : cases) {
    PivotValue v;
    // A value planted before the read. If it is gone afterwards, the reader has reset fields that
    // the text does not mention.
    v.name = "before";
    EXPECT_EQ(text_error(c.json, v, read_pivot_value_json), c.error) << c.json;
    if (c.error.empty()) {
      // The texts in the table that read all leave the function and the display at their defaults,
      // so one set of checks serves them.
      EXPECT_EQ(v.func, PivotFunc::Sum) << c.json;
      EXPECT_EQ(v.show_as, ShowAs::Normal) << c.json;
      EXPECT_FALSE(v.number_format.has_value()) << c.json;
      // One accepted case sets the name to "Total", so the check is that the planted name is gone,
      // not that the name is empty.
      EXPECT_NE(v.name, "before") << c.json;
    }
  }
  PivotValue v;
  ASSERT_EQ(text_error(R"(["Sales"])", v, read_pivot_value_json), "");
  EXPECT_EQ(v.source_col, "Sales");
  EXPECT_EQ(v.name, "");
  // This second read goes into the same record. It also shows the map form of a plain variant
  // name, {"Average": null}.
  ASSERT_EQ(text_error(R"({"func": {"Average": null}, "number_format": "0%"})", v, read_pivot_value_json), "");
  EXPECT_EQ(v.func, PivotFunc::Average);
  EXPECT_EQ(v.number_format, "0%");
}

// ---- Variant names of sheet-object enumerations ----

TEST(JsonVariantNames, MatchedExactlyPerEnumeration) {
  // The match functions take the name as an argument, so the reader needs no text; it serves to
  // hold the error.
  JsonReader r("");
  ChartKind chart{};
  ShapeKind shape{};
  TotalsFunction totals{};
  LineDash dash{};
  ASSERT_TRUE(match_chart_kind_variant(r, "Line", chart));
  // The numbers tie each name to its place in its enumeration. "Line" is 6 among the charts and 4
  // among the shapes, so a table used for the wrong enumeration shows up.
  EXPECT_EQ(static_cast<int>(chart), 6);
  ASSERT_TRUE(match_shape_kind_variant(r, "Line", shape));
  EXPECT_EQ(static_cast<int>(shape), 4);
  ASSERT_TRUE(match_totals_function_variant(r, "CountNums", totals));
  EXPECT_EQ(static_cast<int>(totals), 3);
  ASSERT_TRUE(match_line_dash_variant(r, "SysDashDotDot", dash));
  EXPECT_EQ(static_cast<int>(dash), 10);
  // The sizes of the name tables. A variant added to an enumeration has to be added to its table
  // and counted here.
  EXPECT_EQ(variant_names<ChartKind>().size(), 25u);
  EXPECT_EQ(variant_names<ShapeKind>().size(), 9u);
  EXPECT_EQ(variant_names<TotalsFunction>().size(), 10u);
  EXPECT_EQ(variant_names<LineDash>().size(), 11u);
  EXPECT_EQ(variant_names<ChartKind>()[24], "Combo");
  EXPECT_EQ(variant_names<ChartKind>()[17], "Histogram");

  const std::string charts =
      "`ColumnClustered`, `ColumnStacked`, `ColumnStacked100`, `BarClustered`, `BarStacked`, `BarStacked100`, "
      "`Line`, `LineMarkers`, `LineStacked`, `Pie`, `Doughnut`, `Area`, `AreaStacked`, `Scatter`, `ScatterLines`, "
      "`Bubble`, `Radar`, `Histogram`, `Waterfall`, `Funnel`, `Treemap`, `Sunburst`, `BoxWhisker`, `Stock`, `Combo`";
  // Wrong case, an inner space and a leading space: names are neither folded nor trimmed before
  // matching.
  for (std::string_view bad : {"columnClustered", "Column Clustered", " Pie"}) {
    // A new reader for each name, so the message checked belongs to that name.
    JsonReader b("");
    EXPECT_FALSE(match_chart_kind_variant(b, bad, chart));
    EXPECT_EQ(b.error().message, "unknown variant `" + std::string(bad) + "`, expected one of " + charts);
  }
  JsonReader t("");
  // `CountNumbers` is a function of pivot values; the totals row spells it `CountNums`, and
  // neither list takes the other's name.
  EXPECT_FALSE(match_totals_function_variant(t, "CountNumbers", totals));
  EXPECT_EQ(t.error().message,
            "unknown variant `CountNumbers`, expected one of `None`, `Average`, `Count`, `CountNums`, `Max`, `Min`, "
            "`Sum`, `StdDev`, `Var`, `Custom`");
  JsonReader d(R"({"Dot": null})");
  ASSERT_TRUE(read_enum(d, variant_names<LineDash>(), dash));
  EXPECT_EQ(dash, LineDash::Dot);
}

}  // namespace
}  // namespace quorvel::model
