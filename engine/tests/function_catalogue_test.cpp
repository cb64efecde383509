/*
 * Checks the JSON array from function_catalogue() against the function registry. The tests that
 * need rows build their own catalogue and read it through text(), which hands out references into
 * that array, so the array has to outlive them. Expected rows have two sources: the registry's
 * records, and fixed rows for names the registry does not define. Between them the tests pin down
 * content, row count, sort order, which source wins for a shared name, and the numbering of
 * categories.
 */
#include "engine/function_catalogue.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "functions/registry.hpp"

namespace quorvel::engine {
namespace {

// Returns a reference into the row, not a copy, so the row must stay alive while the result is
// used. A missing key or a value that is not a string throws, which fails the test.
const std::string& text(const Json& row, const char* key) { return row.at(key).get_ref<const std::string&>(); }

TEST(FunctionCatalogue, HoldsEveryRegistryFunctionWithItsOwnTexts) {
  const Json catalogue = function_catalogue();
  ASSERT_TRUE(catalogue.is_array());
  std::map<std::string, const Json*> by_name;
  // The map holds pointers into the catalogue, which stay valid because the array is const and
  // lives to the end of the test. emplace() reports false for a name already present, and that is
  // how a duplicate row is noticed.
  for (const Json& row : catalogue) {
    ASSERT_TRUE(row.is_object());
    ASSERT_EQ(row.size(), 4u) << row.dump();
    for (const char* key : {"name", "category", "signature", "description"}) ASSERT_TRUE(row.at(key).is_string());
    EXPECT_TRUE(by_name.emplace(text(row, "name"), &row).second) << "repeated " << text(row, "name");
  }
  const auto entries = functions::all_functions();
  ASSERT_FALSE(entries.empty());
  // The address comparison in this loop needs all_functions() and find_function() to refer to the
  // same stored records. If either gave copies, each entry would be skipped and the texts would go
  // unchecked.
  for (const functions::FunctionEntry& entry : entries) {
    const auto found = by_name.find(std::string(entry.name));
    ASSERT_NE(found, by_name.end()) << entry.name;
    const Json& row = *found->second;
    // The registry keeps the first record of a repeated name; so does the catalogue's lookup here.
    if (functions::find_function(entry.name) != &entry) continue;
    EXPECT_EQ(text(row, "signature"), entry.signature) << entry.name;
    EXPECT_EQ(text(row, "description"), entry.description) << entry.name;
    EXPECT_EQ(text(row, "category"), function_category_name(static_cast<unsigned>(entry.category))) << entry.name;
  }
  // Registry functions plus the fixed rows the registry does not carry, nothing else.
  std::size_t extras_missing_from_registry = 0;
  for (const char* extra : {"IF", "IFS", "IFERROR", "IFNA", "CHOOSE", "SWITCH", "ROW", "COLUMN", "ROWS", "COLUMNS",
                            "OFFSET", "INDIRECT", "INDEX", "SUBTOTAL", "AGGREGATE", "TEXT", "LET", "LAMBDA", "MAP",
                            "REDUCE", "SCAN", "BYROW", "BYCOL", "MAKEARRAY", "CELL", "ISREF", "ISFORMULA",
                            "FORMULATEXT", "SHEET", "SHEETS", "AREAS", "TRIMRANGE", "ISOMITTED"}) {
    EXPECT_TRUE(by_name.count(extra)) << extra;
    // Names the registry also defines are counted through registry_names below, so adding them
    // here would count their rows twice.
    if (functions::find_function(extra) == nullptr) ++extras_missing_from_registry;
  }
  // Keyed by name so that a repeated registry name adds one to the expected size, just as it has
  // one row in the catalogue. With records A, A and B the map's size is 2, while entries holds 3.
  std::map<std::string_view, int> registry_names;
  for (const functions::FunctionEntry& entry : entries) registry_names[entry.name]++;
  EXPECT_EQ(catalogue.size(), registry_names.size() + extras_missing_from_registry);
}

TEST(FunctionCatalogue, SortedByNameInByteOrder) {
  const Json catalogue = function_catalogue();
  // Starting at 1 keeps i - 1 in range, and an empty catalogue skips the loop. The strict
  // comparison also rejects two equal neighbours.
  for (std::size_t i = 1; i < catalogue.size(); ++i) {
    EXPECT_LT(text(catalogue[i - 1], "name"), text(catalogue[i], "name"));
  }
  // Byte order: "." (0x2E) before letters, so F.DIST precedes FACT.
  std::size_t f_dist = catalogue.size(), fact = catalogue.size();
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (text(catalogue[i], "name") == "F.DIST") f_dist = i;
    if (text(catalogue[i], "name") == "FACT") fact = i;
  }
  // Both indexes start at catalogue.size(), which means "not found", so these asserts stop the
  // test before two absent names could be compared.
  ASSERT_LT(fact, catalogue.size());
  ASSERT_LT(f_dist, catalogue.size());
  EXPECT_LT(f_dist, fact);
}

TEST(FunctionCatalogue, FixedRowsFillOnlyWhatTheRegistryLacks) {
  const Json catalogue = function_catalogue();
  // Linear search that returns a pointer into the captured catalogue, or null when no row has the
  // name.
  auto row_of = [&](std::string_view name) -> const Json* {
    for (const Json& row : catalogue) {
      if (text(row, "name") == name) return &row;
    }
    return nullptr;
  };
  struct Case {
    const char* name;
    const char* category;
    const char* signature;
    const char* description;
  };
  // Rows the registry does not define come from the fixed table as written there.
  for (const Case& c : {Case{"LET", "Logical", "LET(name1, value1, ..., calculation)", "Names intermediate results."},
                        Case{"ISOMITTED", "Information", "ISOMITTED(argument)",
                             "TRUE when a LAMBDA argument was left out."},
                        Case{"TRIMRANGE", "Lookup", "TRIMRANGE(range, [trim_rows], [trim_cols])",
                             "A range or array without its blank outer rows and columns."}}) {
    // A name the registry defines takes its texts from there, so the fixed wording is compared
    // only while the registry lacks the name.
    if (functions::find_function(c.name) != nullptr) continue;
    const Json* row = row_of(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(text(*row, "category"), c.category);
    EXPECT_EQ(text(*row, "signature"), c.signature);
    EXPECT_EQ(text(*row, "description"), c.description);
  }
  // A registry function of a fixed row's name keeps its own record.
  const functions::FunctionEntry* registry_if = functions::find_function("IF");
  ASSERT_NE(registry_if, nullptr);
  const Json* row = row_of("IF");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(text(*row, "description"), registry_if->description);
  EXPECT_EQ(text(*row, "category"), function_category_name(static_cast<unsigned>(registry_if->category)));
}

TEST(FunctionCatalogue, CategoryNamesFollowTheirNumbers) {
  // The position in this list is the category number: 0 is Financial and 13 is AddIn. The first
  // test casts entry.category to the same numbers, so a reordering has to be made in both places.
  const char* expected[] = {"Financial",   "Logical",     "Text",     "DateTime",      "Lookup",
                            "MathTrig",    "Statistical", "Engineering", "Information", "Database",
                            "Compatibility", "Web",       "Cube",     "AddIn"};
  for (unsigned i = 0; i < 14; ++i) EXPECT_EQ(function_category_name(i), expected[i]);
  EXPECT_EQ(function_category_name(14), "");
}

}  // namespace
}  // namespace quorvel::engine
