// Conditional-format rules added, cleared and managed through the dispatcher.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/insert/handlers.hpp"
#include "model/cf_value.hpp"
#include "model/json_records.hpp"
#include "model/json_writer.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::insert_rules_test {

using namespace quorvel::engine::testing;

// Drives the conditional-format commands through the dispatcher and compares the rule list they
// leave on the first sheet. A test builds an engine, sends a command id with JSON text, then reads
// the model back through the small helpers here; saved_priorities takes the longer way, through
// the sheet's written JSON. A new rule enters at index 0 with priority 1, so list order and
// priority order agree in the expected values. Some starting states, such as priorities with gaps,
// are written straight into the model in a transaction.
const model::CondFormatList& rules_of(const Engine& engine, std::size_t sheet = 0) {
  return model_of(engine).sheets[sheet]->cond_formats;
}

// Asks the list for the priority at each index instead of reading the rule's own priority field,
// so the numbers are the ones in force after rules were put in front.
std::vector<std::uint32_t> priorities(const Engine& engine) {
  std::vector<std::uint32_t> out;
  const model::CondFormatList& rules = rules_of(engine);
  for (std::size_t i = 0; i < rules.size(); ++i) out.push_back(rules.priority(i));
  return out;
}

// Gives one string per rule, in list order, with the rule's ranges in their stored order. Tests
// use these strings to tell which rule sits where.
std::vector<std::string> ranges_of(const Engine& engine) {
  std::vector<std::string> out;
  for (const model::CondFormat& f : rules_of(engine)) {
    std::string text;
    // The comma goes in only once text holds something, so a rule with one range reads "A1:A10"
    // and one with two reads "E1:E3,B2".
    for (const core::RangeRef& r : f.ranges) text += (text.empty() ? "" : ",") + a1(r);
    out.push_back(text);
  }
  return out;
}

// Rules read from a file: priorities 5 and 9 on A1:A10 and C1:C10.
Engine engine_with_rules() {
  Engine engine = engine_with_blank_book();
  // The gap between 5 and 9 is what lets a test tell raising by one (6 and 10) from renumbering by
  // place (1 and 2).
  EXPECT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                model::Sheet* s = model::sheet_mut(tx.workbook, 0);
                model::CondFormat a;
                a.ranges = {range("A1:A10")};
                a.priority = 5;
                model::CondFormat b;
                b.ranges = {range("C1:C10")};
                b.priority = 9;
                s->cond_formats = {a, b};
                return Json(nullptr);
              }).ok());
  return engine;
}

// Adding raises the old priorities by one and keeps their gap: 5 and 9 become 6 and 10 behind the
// new 1. Closing the gap is left to home.manageRules.
TEST(InsertRules, NewRuleGoesFirstAndShiftsTheOthers) {
  Engine engine = engine_with_rules();
  // The reply counts the rules after the insert: two from the fixture plus this one.
  EXPECT_EQ(outcome(run(engine, "home.conditionalFormat",
                        R"({"range": "A1:A10", "rule": {"type": "cellIs", "operator": "between", "value": 1, "value2": 5}})")),
            R"({"rules":3})");
  EXPECT_EQ(priorities(engine), (std::vector<std::uint32_t>{1, 6, 10}));
  // std::get throws if the rule holds another kind, so a wrong kind ends the test here.
  const auto& cell_is = std::get<model::CfCellIs>(rules_of(engine)[0].rule);
  EXPECT_EQ(cell_is.op, model::CompareOp::Between);
  // Operands are kept as formula text, so the JSON number 1 is stored as "1" without quotes.
  EXPECT_EQ(cell_is.a, "1");
  EXPECT_EQ(cell_is.b, "5");
  // The command named no style and no preset, so these colours are the defaults a bare rule
  // receives.
  EXPECT_EQ(cell_is.style->fill.pattern, model::PatternType::Solid);
  EXPECT_EQ(cell_is.style->fill.fg, model::Color::from_rgb(0xFFC7CE));
  EXPECT_EQ(cell_is.style->font.color, model::Color::from_rgb(0x9C0006));
  EXPECT_FALSE(rules_of(engine)[0].stop_if_true);
  // Any manage action renumbers 1..n.
  EXPECT_EQ(outcome(run(engine, "home.manageRules", R"({"moveUp": 0})")), "null");
  // moveUp on index 0 has nowhere to go and leaves the order alone, yet 1, 6, 10 still become 1,
  // 2, 3.
  EXPECT_EQ(priorities(engine), (std::vector<std::uint32_t>{1, 2, 3}));
  // Several ranges in the resolver's order.
  ASSERT_TRUE(run(engine, "home.conditionalFormat", R"({"range": "E1:E3,B2", "rule": {"type": "blanks"}})").ok());
  // The ranges stay as typed: B2 is not sorted ahead of E1:E3.
  EXPECT_EQ(ranges_of(engine)[0], "E1:E3,B2");
  // Undo takes the rule away.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // The blanks rule had made four, and one undo step removes it alone.
  EXPECT_EQ(rules_of(engine).size(), 3u);
}

// The priorities of the sheet's saved form, in list order.
std::vector<std::uint32_t> saved_priorities(const Engine& engine) {
  // Goes through the writer and a parser so that the check covers the numbers a save would carry,
  // which may be computed apart from the in-memory reader.
  model::JsonWriter w;
  model::write_sheet_json(w, *model_of(engine).sheets[0]);
  const Json sheet = Json::parse(w.take());
  std::vector<std::uint32_t> out;
  // at() throws when a key is absent, so a rule written without its priority cannot pass
  // unnoticed.
  for (const Json& rule : sheet.at("cond_formats")) out.push_back(rule.at("priority").get<std::uint32_t>());
  return out;
}

// Many rules put in front one by one: each version (through undo and redo) and its saved form carry
// the priorities the rules had in it, and the rules of a file keep theirs raised by one per new rule.
TEST(InsertRules, ManyRulesInFrontKeepTheirPrioritiesThroughUndo) {
  Engine engine = engine_with_rules();
  constexpr std::uint32_t COUNT = 300;
  for (std::uint32_t k = 0; k < COUNT; ++k) {
    // k runs from 0, so the ranges are B1 to B300, and the rule added last, B300, ends up at the
    // front.
    const std::string params = R"({"range": "B)" + std::to_string(k + 1) + R"(", "rule": {"type": "noBlanks"}})";
    ASSERT_TRUE(run(engine, "home.conditionalFormat", params).ok());
  }
  // Builds 1 to 300 for the new rules, then 305 and 309: the file's 5 and 9, each raised once per
  // insert.
  std::vector<std::uint32_t> want;
  for (std::uint32_t p = 1; p <= COUNT; ++p) want.push_back(p);
  want.push_back(COUNT + 5);
  want.push_back(COUNT + 9);
  EXPECT_EQ(priorities(engine), want);
  EXPECT_EQ(saved_priorities(engine), want);
  EXPECT_EQ(ranges_of(engine).front(), "B" + std::to_string(COUNT));
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // Two undos leave 298 new rules. Cutting four entries from want removes 299, 300, 305 and 309;
  // the file's rules then stand at 298 + 5 = 303 and 298 + 9 = 307.
  std::vector<std::uint32_t> earlier(want.begin(), want.end() - 4);
  earlier.push_back(COUNT + 3);
  earlier.push_back(COUNT + 7);
  EXPECT_EQ(priorities(engine), earlier);
  EXPECT_EQ(saved_priorities(engine), earlier);
  ASSERT_TRUE(run(engine, "edit.redo").ok());
  ASSERT_TRUE(run(engine, "edit.redo").ok());
  EXPECT_EQ(saved_priorities(engine), want);
  // A rule moved down swaps places; every priority is then its place.
  ASSERT_TRUE(run(engine, "home.manageRules", R"({"moveDown": 0})").ok());
  // B300 went from index 0 to 1, changing places with B299.
  EXPECT_EQ(ranges_of(engine)[1], "B" + std::to_string(COUNT));
  // The move renumbers the whole list, so the last two rules lose their gap: 305 and 309 become
  // 301 and 302, the length of the list.
  want.pop_back();
  want.pop_back();
  want.push_back(COUNT + 1);
  want.push_back(COUNT + 2);
  EXPECT_EQ(saved_priorities(engine), want);
}

// Each case adds one rule to a blank book and looks for a fragment in the compact dump of its
// stored value. A fragment with several keys matches only if those keys stand next to each other
// in the dump, so changing the key order breaks cases whose rule is still right.
TEST(InsertRules, RuleKindsAndFields) {
  struct Case {
    // JSON text of the rule object, spliced unparsed into the command's parameters.
    const char* rule;
    std::string value;  // the rule's value form, compact
  };
  // Unusable optional fields fall back instead of failing: rank -1 gives 10, gradient "no" gives
  // true, and an unknown preset gives the default fill (16762830 is 0xFFC7CE). Rank 4294967301 is
  // 2^32 + 5 and keeps its low 32 bits, 5. In a colour scale "bad" is dropped, so three entries
  // become two stops, Min and Max; a single colour keeps three stops, the other two Auto.
  const std::vector<Case> cases = {
      {R"({})", R"("a":"\"\"","b":null,"op":"Greater")"},
      {R"({"value": "abc"})", R"("a":"\"abc\"")"},
      {R"({"value": "say \"hi\""})", R"("a":"\"say \"\"hi\"\"\"")"},
      {R"({"value": " 5 "})", R"("a":" 5 ")"},
      {R"({"value": "=A1*2"})", R"("a":"A1*2")"},
      {R"({"value": true})", R"("a":"\"TRUE\"")"},
      {R"({"operator": "lessThanOrEqual", "value": 3})", R"("op":"LessOrEqual")"},
      {R"({"type": "expression", "formula": "==A1>0"})", R"("formula":"A1>0")"},
      {R"({"type": "containsText", "text": "x", "preset": "purple"})", R"("fg":{"Rgb":16762830})"},
      {R"({"type": "beginsWith", "text": "x", "preset": "redBorder"})", R"("bottom":{"color":{"Rgb":12582912},"style":"Thin"})"},
      {R"({"type": "top10", "rank": 4294967301, "bottom": true})", R"("bottom":true,"percent":false,"rank":5)"},
      {R"({"type": "top10", "rank": -1})", R"("rank":10)"},
      {R"({"type": "aboveAverage", "below": true})", R"("below":true,"equal":false,"std_dev":0)"},
      {R"({"type": "timePeriod"})", R"("period":"today")"},
      {R"({"type": "colorScale", "colors": ["#FF0000", "bad", "#00FF00"]})",
       R"({"ColorScale":{"stops":[["Min",{"Rgb":16711680}],["Max",{"Rgb":65280}]]}})"},
      {R"({"type": "colorScale"})",
       R"({"ColorScale":{"stops":[["Min",{"Rgb":16279915}],[{"Percentile":50.0},{"Rgb":16771972}],["Max",{"Rgb":6536827}]]}})"},
      {R"({"type": "colorScale", "colors": ["#FF0000"]})",
       R"({"ColorScale":{"stops":[["Min",{"Rgb":16711680}],[{"Percentile":50.0},"Auto"],["Max","Auto"]]}})"},
      {R"({"type": "dataBar", "min": {"type": "percentile", "value": 10}})",
       R"({"DataBar":{"color":{"Rgb":6524614},"gradient":true,"max":"Max","min":{"Percentile":10.0},"show_value":true}})"},
      {R"({"type": "dataBar", "max": {"type": "formula", "value": "$A$1"}, "min": {"value": 3}, "gradient": "no"})",
       R"("gradient":true,"max":{"Formula":"$A$1"},"min":{"Number":3.0})"},
      {R"({"type": "iconSet", "reverse": true})", R"("reverse":true,"set":"3TrafficLights1","show_value":true,"thresholds":[])"},
      {R"({"style": {"font": {"bold": true}}})", R"("bold":true)"},
  };
  for (const Case& c : cases) {
    // A new engine per case keeps the rule under test alone at index 0.
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "home.conditionalFormat", std::string(R"({"range": "A1:A3", "rule": )") + c.rule + "}").ok())
        << c.rule;
    const std::string value = model::cf_rule_to_value(rules_of(engine).at(0).rule).dump();
    EXPECT_NE(value.find(c.value), std::string::npos) << c.rule << "\n" << value;
  }
  // The operand formula alone.
  EXPECT_EQ(insert::cf_operand_formula("abc"), "\"abc\"");
  // Text that reads as a number stays bare, where "abc" above is quoted as a string literal.
  EXPECT_EQ(insert::cf_operand_formula("5"), "5");
  // A leading equals sign marks a formula: the sign is dropped and the rest is not quoted.
  EXPECT_EQ(insert::cf_operand_formula("=A1*2"), "A1*2");
  EXPECT_EQ(insert::cf_operand_formula(""), "\"\"");
}

// A refused command must leave the book's model equal to the one held before it. Rule type names
// are matched by case: CellIs is refused, while a rule without a type is taken as cellIs.
TEST(InsertRules, BadInputChangesNothing) {
  struct Case {
    const char* params;
    std::string error;  // a prefix of the error text
  };
  const std::vector<Case> cases = {
      {R"({"rule": {"type": "CellIs"}})", "invalid parameters for `home.conditionalFormat`: unknown rule type `CellIs`"},
      {R"({"rule": {"type": ""}})", "invalid parameters for `home.conditionalFormat`: unknown rule type ``"},
      {R"({"rule": {"operator": ">"}})", "invalid parameters for `home.conditionalFormat`: unknown operator `>`"},
      {R"({"rule": {"style": {"font": {"size": "big"}}}})", "invalid parameters for `home.conditionalFormat`: invalid type: string \"big\""},
      {R"({"rule": {"style": {"fill": {"pattern": "Spots"}}}})", "invalid parameters for `home.conditionalFormat`: unknown variant `Spots`"},
      {R"({"range": 5, "rule": {}})", "invalid parameters for `range`"},
      {R"({"range": "nowhere", "rule": {}})", "invalid parameters for `range`"},
      {R"({"sheet": "Nope", "rule": {}})", "invalid parameters for `sheet`"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_rules();
    const SharedWorkbook before = engine.active_book()->model;
    const CommandResult r = run(engine, "home.conditionalFormat", c.params);
    ASSERT_FALSE(r.ok()) << c.params;
    // Compares only as many characters as the expected prefix has, so the rest of the message may
    // vary; a shorter message fails.
    EXPECT_EQ(r.error().text().substr(0, c.error.size()), c.error) << c.params << "\n" << r.error().text();
    EXPECT_EQ(engine.active_book()->model, before) << c.params;
  }
  // The style reader's error tells where it stopped.
  Engine engine = engine_with_blank_book();
  const CommandResult r = run(engine, "home.conditionalFormat", R"({"rule": {"style": {"font": {"size": "big"}}}})");
  ASSERT_FALSE(r.ok());
  // The column number is left open, since it depends on how the style text is laid out.
  EXPECT_NE(r.error().text().find(" at line 1 column "), std::string::npos) << r.error().text();
  // Without `rule` the dialog opens and nothing else happens.
  engine.ui_effects.clear();
  const SharedWorkbook before = engine.active_book()->model;
  EXPECT_EQ(outcome(run(engine, "home.conditionalFormat", R"({"range": "A1:A10"})")), "null");
  ASSERT_EQ(engine.ui_effects.size(), 1u);
  EXPECT_EQ(engine.ui_effects[0].kind, UiEffect::Kind::OpenDialog);
  EXPECT_EQ(engine.ui_effects[0].name, "newFormattingRule");
  // The range in the parameters is not handed on to the dialog.
  EXPECT_EQ(engine.ui_effects[0].args, Json::object());
  EXPECT_EQ(engine.active_book()->model, before);
}

// Clearing removes whole ranges that meet the target, without splitting them, and drops a rule
// that has no range left.
TEST(InsertRules, ClearRules) {
  struct Case {
    const char* params;
    std::vector<std::string> left;
  };
  // The start, newest first, is "A1:A10,C1:C10", "A1:A10,E1:E2", "A1:A10". Clearing A5 takes
  // A1:A10 out of all three, leaving "C1:C10" and "E1:E2". With sheet true the range is ignored;
  // with sheet false it counts again.
  const std::vector<Case> cases = {
      {R"({"range": "A5"})", {"C1:C10", "E1:E2"}},
      {R"({"range": "C10"})", {"A1:A10", "A1:A10,E1:E2", "A1:A10"}},
      {R"({"range": "Z1"})", {"A1:A10,C1:C10", "A1:A10,E1:E2", "A1:A10"}},
      {R"({"sheet": true})", {}},
      {R"({"sheet": true, "range": "Z1"})", {}},
      {R"({"sheet": false, "range": "A1"})", {"C1:C10", "E1:E2"}},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "home.conditionalFormat", R"({"range": "A1:A10", "rule": {}})").ok());
    ASSERT_TRUE(run(engine, "home.conditionalFormat", R"({"range": "A1:A10,E1:E2", "rule": {}})").ok());
    ASSERT_TRUE(run(engine, "home.conditionalFormat", R"({"range": "A1:A10,C1:C10", "rule": {}})").ok());
    EXPECT_EQ(outcome(run(engine, "home.clearRules", c.params)), "null") << c.params;
    EXPECT_EQ(ranges_of(engine), c.left) << c.params;
  }
  // No renumbering after a clear; the selection is the default range.
  Engine engine = engine_with_rules();
  // A3 lies inside A1:A10, so the rule with priority 5 goes and the other keeps 9.
  engine.active_book()->selection = {range("A3")};
  ASSERT_TRUE(run(engine, "home.clearRules").ok());
  EXPECT_EQ(priorities(engine), (std::vector<std::uint32_t>{9}));
}

// Delete runs before the moves: deleting index 0 of A1, B1, C1 leaves B1, C1, and moveDown 0 then
// gives C1, B1. An index that is out of range, negative, fractional or a string moves nothing but
// still renumbers. A null delete counts as absent, so moveUp beside it still runs.
TEST(InsertRules, ManageRules) {
  struct Case {
    const char* params;
    std::vector<std::string> order;
  };
  // Rules on A1, B1, C1, first to last.
  const std::vector<Case> cases = {
      {R"({"delete": 0})", {"B1", "C1"}},
      {R"({"delete": 0, "moveDown": 0})", {"C1", "B1"}},
      {R"({"moveUp": 2})", {"A1", "C1", "B1"}},
      {R"({"moveDown": 0})", {"B1", "A1", "C1"}},
      {R"({"moveUp": 0})", {"A1", "B1", "C1"}},
      {R"({"moveDown": 2})", {"A1", "B1", "C1"}},
      {R"({"delete": 7})", {"A1", "B1", "C1"}},
      {R"({"delete": -1})", {"A1", "B1", "C1"}},
      {R"({"delete": 1.5})", {"A1", "B1", "C1"}},
      {R"({"delete": "0"})", {"A1", "B1", "C1"}},
      {R"({"delete": null, "moveUp": 1})", {"B1", "A1", "C1"}},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // Added last to first, because each new rule goes in front; A1 ends at index 0.
    for (const char* at : {"C1", "B1", "A1"}) {
      ASSERT_TRUE(run(engine, "home.conditionalFormat", std::string(R"({"rule": {}, "range": ")") + at + "\"}").ok());
    }
    ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                  model::CondFormatList& rules = model::sheet_mut(tx.workbook, 0)->cond_formats;
                  // Lifts the priorities from 1, 2, 3 to 11, 12, 13. Without this, the cases that
                  // keep the order would pass even if nothing were renumbered.
                  for (std::size_t i = 0; i < rules.size(); ++i) rules.set_priority(i, rules.priority(i) + 10);
                  return Json(nullptr);
                }).ok());
    EXPECT_EQ(outcome(run(engine, "home.manageRules", c.params)), "null") << c.params;
    EXPECT_EQ(ranges_of(engine), c.order) << c.params;
    std::vector<std::uint32_t> expected;
    for (std::size_t i = 0; i < c.order.size(); ++i) expected.push_back(std::uint32_t(i + 1));
    EXPECT_EQ(priorities(engine), expected) << c.params;
  }
  // Without an action: the listing, which changes nothing.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.conditionalFormat", R"({"range": "A1:A2,C3", "rule": {"type": "blanks"}})").ok());
  const SharedWorkbook before = engine.active_book()->model;
  const CommandResult listed = run(engine, "home.manageRules");
  ASSERT_TRUE(listed.ok());
  // The listing gives ranges as separate strings, not as the joined text the command took.
  EXPECT_EQ(listed.value()["rules"][0]["ranges"], Json::parse(R"(["A1:A2", "C3"])"));
  EXPECT_TRUE(listed.value()["rules"][0]["rule"].contains("Blanks"));
  EXPECT_EQ(engine.active_book()->model, before);
}

}  // namespace quorvel::engine::insert_rules_test
