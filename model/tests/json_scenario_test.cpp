// The scenario store in its hidden name, the function-list filter and the solver's sign step.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "model/function_filter.hpp"
#include "model/linear_constraint.hpp"
#include "model/scenario_store.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {
namespace {

// Follows scenario data from JSON text to a parsed list, then into a hidden workbook name as a
// quoted string formula, and back to an equal list. The list parsed at the top of the first test
// is the one stored and loaded later, so a failed parse stops that test at once. The other two
// tests share nothing with it: one filters function rows by category and search text, the other
// makes negative right-hand sides of linear constraints positive.
TEST(JsonScenarios, ListFormsAndStore) {
  auto list = read_scenario_list_json(
      R"([{"name": "Best", "sheet": "S", "changing": "B2,B3", "values": [7, 5.0, "x", null, [1, {"a": true}]]},
          ["Worst", "S", "B2", [1], "c"]] )");
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].comment, "");
  // Values are kept as compact JSON text rather than as parsed values, so 5.0 keeps its decimal, a
  // string keeps its quotes, and nested arrays lose their spaces.
  EXPECT_EQ((*list)[0].values, (std::vector<std::string>{"7", "5.0", "\"x\"", "null", "[1,{\"a\":true}]"}));
  EXPECT_EQ(write_scenario_list_json(*list),
            R"([{"name":"Best","sheet":"S","changing":"B2,B3","values":[7,5.0,"x",null,[1,{"a":true}]],"comment":""},)"
            R"({"name":"Worst","sheet":"S","changing":"B2","values":[1],"comment":"c"}])");
  // The positional form needs its values item as well: three items are refused, while the
  // five-item form above reads.
  EXPECT_FALSE(read_scenario_list_json(R"([["a", "S", "B2"]])").ok());
  EXPECT_FALSE(read_scenario_list_json(R"([{"name": "a", "sheet": "S", "values": []}])").ok());
  EXPECT_FALSE(read_scenario_list_json("[] x").ok());

  // Pieces of 250 characters, counted as characters, cut before the quotes are doubled.
  const std::string exact(250, 'a');
  EXPECT_EQ(encode_scenario_store(exact), "\"" + exact + "\"");
  // One character past 250 starts a second string literal, joined to the first with &.
  EXPECT_EQ(encode_scenario_store(exact + "b"), "\"" + exact + "\"&\"b\"");
  const std::string quote_last = std::string(249, 'a') + "\"" + "tail";
  // The quote is character 250, so it stays in the first piece; doubling it afterwards makes that
  // literal's body 251 characters long. Doubling before the cut could split the pair across two
  // literals.
  EXPECT_EQ(encode_scenario_store(quote_last), "\"" + std::string(249, 'a') + "\"\"\"&\"tail\"");
  std::string wide;
  for (int i = 0; i < 251; ++i) wide += "\xC3\xA9";
  // Each é takes two bytes, so the first 250 characters fill 500 bytes; with the opening and
  // closing quotes, the & stands at byte offset 502.
  EXPECT_EQ(encode_scenario_store(wide).find("&"), 2 + 500u);
  for (const std::string& text : {exact, quote_last, wide, std::string(600, '"')}) {
    EXPECT_EQ(decode_scenario_store(encode_scenario_store(text)), text);
  }

  Workbook wb = new_workbook();
  wb.names.push_back(DefinedName{"_SC_SCENARIOS", std::nullopt, "\"[]\"", "", true});
  wb.names.push_back(DefinedName{"_sc_scenarios", 0, "\"x\"", "", true});
  wb.names.push_back(DefinedName{"Other", std::nullopt, "1", "", false});
  store_scenarios(wb, *list);
  // Three names remain because the workbook-level name is matched without regard to case and
  // replaced by one at the end; the sheet-level name and Other are kept.
  ASSERT_EQ(wb.names->size(), 3u);
  EXPECT_EQ(wb.names->at(0).scope, std::optional<std::size_t>(0));  // a sheet-level name is not the store
  EXPECT_EQ(wb.names->back().name, "_sc_scenarios");
  EXPECT_EQ(wb.names->back().comment, "Quorvel Scenario Manager data");
  EXPECT_TRUE(wb.names->back().hidden);
  EXPECT_EQ(load_scenarios(wb.names), *list);
  // Storing an empty list removes the name instead of writing an empty store, which leaves the two
  // unrelated names.
  store_scenarios(wb, {});
  EXPECT_EQ(wb.names->size(), 2u);
  EXPECT_TRUE(load_scenarios(wb.names).empty());
  // A store that does not read gives no scenarios.
  wb.names.push_back(DefinedName{"_sc_scenarios", std::nullopt, "\"[{\"\"name\"\"\"", "", true});
  EXPECT_TRUE(load_scenarios(wb.names).empty());
}

// The last two rows are malformed on purpose, a numeric name and a bare number, to show which
// filters let them through.
TEST(FunctionFilter, CategoryAndSearch) {
  const JsonValue rows = JsonValue::parse(R"([
      {"name": "SUM", "category": "MathTrig", "signature": "", "description": "Adds numbers."},
      {"name": "ROW", "category": "Lookup", "signature": "", "description": "The row number."},
      {"name": "ROWS", "category": "Lookup", "signature": "", "description": "Counts rows."},
      {"name": "DSUM", "category": "Database", "signature": "", "description": "Database total."},
      {"name": "IF", "category": "Logical", "signature": "", "description": "Sum up or not: SUM?"},
      {"name": "X\u00c9", "category": "Text", "signature": "", "description": "\u00c9t\u00e9"},
      {"name": 5, "category": "Text"},
      7])");
  auto names = [&](std::optional<std::string> category, std::optional<std::string> search) {
    std::vector<JsonValue> in(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (const JsonValue& row : filter_function_rows(std::move(in), category, search)) {
      // The object check has to come first, because looking up a key in the bare 7 would throw.
      // Rows without a text name are shown as their JSON text, so they still count.
      out.push_back(row.is_object() && row["name"].is_string() ? row["name"].get<std::string>() : row.dump());
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(std::nullopt, std::nullopt).size(), 8u);
  EXPECT_EQ(names("mathtrig", std::nullopt), V{"SUM"});
  // A category has to match in full, ignoring case; part of one finds nothing.
  EXPECT_EQ(names("math", std::nullopt), V{});
  EXPECT_EQ(names("", std::nullopt), V{});
  // IF is found through its description, the other two through their names; the result keeps the
  // order of the rows.
  EXPECT_EQ(names(std::nullopt, "sum"), (V{"SUM", "DSUM", "IF"}));
  EXPECT_EQ(names("lookup", "row"), (V{"ROW", "ROWS"}));
  EXPECT_EQ(names(std::nullopt, "").size(), 6u);  // rows with a text name or description
  // The x folds to match X, but é and É stay different, so the whole search fails.
  EXPECT_EQ(names(std::nullopt, "x\u00e9"), V{});  // only A to Z are folded
  EXPECT_EQ(names(std::nullopt, "x\u00c9"), V{"X\u00c9"});
}

// A negative right-hand side negates the row and swaps relations 0 and 1, while 2 stays. The first
// row, {1, -2} with 0 and -3, becomes {-1, 2} with 1 and 3.
TEST(ConstraintSigns, FlipsNegativeRightHandSides) {
  const double nan = std::nan("");
  std::vector<LinearConstraint> rows = {{{1, -2}, 0, -3}, {{2, 0}, 1, -4}, {{1}, 2, -1},
                                        {{1}, 0, 0},      {{1}, 1, -0.0}, {{1}, 0, nan},
                                        {{}, 0, -1},      {{-5}, 1, 2}};
  const auto out = normalize_constraint_signs(rows);
  ASSERT_EQ(out.size(), rows.size());
  EXPECT_EQ(out[0].coefficients, (std::vector<double>{-1, 2}));
  EXPECT_EQ(out[0].relation, 1);
  EXPECT_EQ(out[0].rhs, 3);
  EXPECT_EQ(out[1].relation, 0);
  // Negating the zero coefficient gives -0.0, which compares equal to 0, so the sign bit has to be
  // tested.
  EXPECT_TRUE(std::signbit(out[1].coefficients[1]));
  EXPECT_EQ(out[2].relation, 2);
  EXPECT_EQ(out[2].rhs, 1);
  EXPECT_EQ(out[3].relation, 0);
  // Neither -0.0 nor NaN is less than zero, so rows 4 and 5 pass through unchanged.
  EXPECT_TRUE(std::signbit(out[4].rhs));
  EXPECT_EQ(out[4].relation, 1);
  EXPECT_TRUE(std::isnan(out[5].rhs));
  EXPECT_TRUE(out[6].coefficients.empty());
  EXPECT_EQ(out[6].relation, 1);
  EXPECT_EQ(out[7].coefficients, std::vector<double>{-5});
}

}  // namespace
}  // namespace quorvel::model
