#include "engine/function_catalogue.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "functions/registry.hpp"

namespace quorvel::engine {
namespace {

constexpr std::array<std::string_view, 14> CATEGORY_NAMES = {
    "Financial", "Logical",     "Text",          "DateTime", "Lookup", "MathTrig", "Statistical",
    "Engineering", "Information", "Database", "Compatibility", "Web",    "Cube",     "AddIn",
};

struct ExtraRow {
  std::string_view name;
  std::string_view category;
  std::string_view signature;
  std::string_view description;
};

// Functions the help lists whether or not a registry table carries them; a registry record of the
// same name keeps its own texts.
constexpr ExtraRow EXTRA_CATALOGUE_ROWS[] = {
    {"IF", "Logical", "IF(logical_test, [value_if_true], [value_if_false])",
     "Returns one value if a condition is true and another if it's false."},
    {"IFS", "Logical", "IFS(test1, value1, ...)", "Returns the value of the first true condition."},
    {"IFERROR", "Logical", "IFERROR(value, value_if_error)", "Returns a fallback when a value is an error."},
    {"IFNA", "Logical", "IFNA(value, value_if_na)", "Returns a fallback when a value is #N/A."},
    {"CHOOSE", "Lookup", "CHOOSE(index_num, value1, [value2], ...)", "Picks a value from a list by position."},
    {"SWITCH", "Logical", "SWITCH(expression, value1, result1, ..., [default])",
     "Matches a value against a list of cases."},
    {"ROW", "Lookup", "ROW([reference])", "Row number of a reference."},
    {"COLUMN", "Lookup", "COLUMN([reference])", "Column number of a reference."},
    {"ROWS", "Lookup", "ROWS(array)", "Number of rows in a reference or array."},
    {"COLUMNS", "Lookup", "COLUMNS(array)", "Number of columns in a reference or array."},
    {"OFFSET", "Lookup", "OFFSET(reference, rows, cols, [height], [width])", "A reference shifted from a starting point."},
    {"INDIRECT", "Lookup", "INDIRECT(ref_text, [a1])", "The reference named by a text string."},
    {"INDEX", "Lookup", "INDEX(array, row_num, [column_num], [area_num])", "The value or reference at a position."},
    {"SUBTOTAL", "MathTrig", "SUBTOTAL(function_num, ref1, ...)", "A subtotal that can skip hidden rows."},
    {"AGGREGATE", "MathTrig", "AGGREGATE(function_num, options, ref1, ...)",
     "An aggregate that can skip hidden rows and errors."},
    {"TEXT", "Text", "TEXT(value, format_text)", "Formats a number as text."},
    {"LET", "Logical", "LET(name1, value1, ..., calculation)", "Names intermediate results."},
    {"LAMBDA", "Logical", "LAMBDA([parameter1, ...], calculation)", "Creates a reusable custom function."},
    {"MAP", "Logical", "MAP(array1, ..., lambda)", "Applies a LAMBDA to each value."},
    {"REDUCE", "Logical", "REDUCE(initial_value, array, lambda)", "Accumulates an array into one value."},
    {"SCAN", "Logical", "SCAN(initial_value, array, lambda)", "Running accumulation of an array."},
    {"BYROW", "Logical", "BYROW(array, lambda)", "Applies a LAMBDA to each row."},
    {"BYCOL", "Logical", "BYCOL(array, lambda)", "Applies a LAMBDA to each column."},
    {"MAKEARRAY", "Logical", "MAKEARRAY(rows, cols, lambda)", "Builds an array from a LAMBDA."},
    {"CELL", "Information", "CELL(info_type, [reference])", "Information about a cell."},
    {"ISREF", "Information", "ISREF(value)", "TRUE for references."},
    {"ISFORMULA", "Information", "ISFORMULA(reference)", "TRUE when the cell has a formula."},
    {"FORMULATEXT", "Lookup", "FORMULATEXT(reference)", "The formula of a cell as text."},
    {"SHEET", "Information", "SHEET([value])", "Sheet number."},
    {"SHEETS", "Information", "SHEETS([reference])", "Number of sheets."},
    {"AREAS", "Lookup", "AREAS(reference)", "Number of areas in a reference."},
    {"TRIMRANGE", "Lookup", "TRIMRANGE(range, [trim_rows], [trim_cols])",
     "A range or array without its blank outer rows and columns."},
    {"ISOMITTED", "Information", "ISOMITTED(argument)", "TRUE when a LAMBDA argument was left out."},
};

Json catalogue_row(std::string_view name, std::string_view category, std::string_view signature,
                   std::string_view description) {
  Json row = Json::object();
  row["name"] = std::string(name);
  row["category"] = std::string(category);
  row["signature"] = std::string(signature);
  row["description"] = std::string(description);
  return row;
}

}  // namespace

std::string_view function_category_name(unsigned category) {
  return category < CATEGORY_NAMES.size() ? CATEGORY_NAMES[category] : std::string_view();
}

Json function_catalogue() {
  const auto entries = functions::all_functions();
  std::vector<Json> rows;
  rows.reserve(entries.size() + std::size(EXTRA_CATALOGUE_ROWS));
  std::unordered_set<std::string_view> names;
  for (const functions::FunctionEntry& entry : entries) {
    rows.push_back(catalogue_row(entry.name, function_category_name(static_cast<unsigned>(entry.category)),
                                 entry.signature, entry.description));
    names.insert(entry.name);
  }
  for (const ExtraRow& extra : EXTRA_CATALOGUE_ROWS) {
    if (names.insert(extra.name).second) {
      rows.push_back(catalogue_row(extra.name, extra.category, extra.signature, extra.description));
    }
  }
  // Byte order of the UTF-8 names (std::string compares as unsigned char); stable, so two records
  // of one name keep the registry's order.
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  Json result = Json::array();
  for (Json& row : rows) result.push_back(std::move(row));
  return result;
}

}  // namespace quorvel::engine
