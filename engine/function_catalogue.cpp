#include "engine/function_catalogue.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "calc/special_forms.hpp"
#include "functions/registry.hpp"

namespace quorvel::engine {
namespace {

constexpr std::array<std::string_view, 14> CATEGORY_NAMES = {
    "Financial", "Logical",     "Text",          "DateTime", "Lookup", "MathTrig", "Statistical",
    "Engineering", "Information", "Database", "Compatibility", "Web",    "Cube",     "AddIn",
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
  rows.reserve(entries.size() + std::size(calc::SPECIAL_FORMS));
  std::unordered_set<std::string_view> names;
  for (const functions::FunctionEntry& entry : entries) {
    rows.push_back(catalogue_row(entry.name, function_category_name(static_cast<unsigned>(entry.category)),
                                 entry.signature, entry.description));
    names.insert(entry.name);
  }
  // The forms the evaluator handles itself are listed whether or not a registry table carries them;
  // a registry record of the same name keeps its own texts.
  for (const calc::SpecialForm& form : calc::SPECIAL_FORMS) {
    if (!form.signature.empty() && names.insert(form.name).second) {
      rows.push_back(catalogue_row(form.name, form.category, form.signature, form.help));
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
