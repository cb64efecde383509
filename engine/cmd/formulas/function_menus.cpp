// The Formulas tab's Function Library: one command per category listing its functions, the functions
// the recent cell entries called, and Use in Formula, which starts a formula in the active cell.

#include <nlohmann/json.hpp>

#include "engine/cmd/formulas/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"

namespace quorvel::engine::formulas {

namespace {

// Category commands hand a request to `formulas.functions` through the dispatcher, so the listing
// is made in one place. The recent list is stored nowhere: each call rebuilds it from the
// `cell.set` entries of the action log. Use in Formula touches no cell; it queues a UI effect that
// carries the text to edit.
constexpr std::size_t RECENT_FUNCTION_COUNT = 10;

CommandResult list_function_category(Engine& engine, std::string_view category) {
  Json request = Json::object();
  request["category"] = category;
  return run_command(engine, "formulas.functions", std::move(request));
}

}  // namespace

CommandResult formulas_financial(Engine& engine, const Json&) { return list_function_category(engine, "Financial"); }
CommandResult formulas_logical(Engine& engine, const Json&) { return list_function_category(engine, "Logical"); }
CommandResult formulas_text(Engine& engine, const Json&) { return list_function_category(engine, "Text"); }
CommandResult formulas_date_time(Engine& engine, const Json&) { return list_function_category(engine, "DateTime"); }
CommandResult formulas_lookup_reference(Engine& engine, const Json&) { return list_function_category(engine, "Lookup"); }
CommandResult formulas_math_trig(Engine& engine, const Json&) { return list_function_category(engine, "MathTrig"); }

CommandResult formulas_more_functions(Engine& engine, const Json& params) {
  // Without a `category` the statistical functions are listed; a given one is passed on as it
  // stands.
  return list_function_category(engine, get_str_param(params, "category").value_or("Statistical"));
}

CommandResult formulas_recently_used(Engine& engine, const Json&) {
  std::vector<std::string> names;
  // Newest entry first, so names come out by latest use and a repeated name keeps its first place.
  for (auto it = engine.action_log.rbegin(); it != engine.action_log.rend(); ++it) {
    if (it->command != "cell.set") continue;
    std::string_view input = get_str_param(it->params, "input").value_or("");
    while (!input.empty() && input.front() == '=') input.remove_prefix(1);
    // Leading equals signs are gone by now: "=SUM(A1)" is parsed as "SUM(A1)". Input that does not
    // parse adds no names.
    auto tree = formula::parse_formula(input);
    if (tree.ok() && *tree) {
      for (std::string& name : formula::collect_function_names(**tree)) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
      }
    }
    // Tested after a whole entry, so ten ends the search but does not cut the list: nine names and
    // a formula with three new ones give twelve.
    if (names.size() >= RECENT_FUNCTION_COUNT) break;
  }
  Json out = Json::array();
  for (std::string& name : names) out.push_back(std::move(name));
  return out;
}

CommandResult formulas_use_in_formula(Engine& engine, const Json& params) {
  const std::optional<std::string_view> name = get_str_param(params, "name");
  if (!name) return core::Err{invalid_params("formulas.useInFormula", "missing `name`")};
  UiEffect effect;
  effect.kind = UiEffect::Kind::BeginEdit;
  // The name SUM gives the edit text "=SUM", with no bracket added.
  effect.edit_text = "=" + std::string(*name);
  engine.ui_effects.push_back(std::move(effect));
  return Json(nullptr);
}

}  // namespace quorvel::engine::formulas
