// Scenarios: named sets of values for up to 32 changing cells of a sheet, kept in the workbook's
// scenario store; listed, added or replaced, shown (entered as typed) and deleted.

#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/whatif/handlers.hpp"
#include "engine/references.hpp"
#include "engine/cmd/whatif/scenario_values.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/scenario_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::whatif {

namespace {

// Applies when a scenario is added and again when its stored cell list is resolved for showing.
constexpr std::size_t SCENARIO_MAX_CELLS = 32;
// Counts the scenarios of the whole workbook, not of one sheet. Replacing a scenario is still
// possible at the limit because the list does not grow.
constexpr std::size_t SCENARIO_MAX_COUNT = 1'000;
constexpr std::size_t SCENARIO_MAX_NAME = 255;

// Values are stored as JSON texts and parsed back here, so the reply holds numbers, booleans and
// strings in their own types.
Json scenario_to_json(const model::Scenario& s) {
  Json values = Json::array();
  for (const std::string& v : s.values) values.push_back(Json::parse(v, nullptr, false));
  Json out = Json::object();
  out["name"] = s.name;
  out["sheet"] = s.sheet;
  out["changing"] = s.changing;
  out["values"] = std::move(values);
  out["comment"] = s.comment;
  return out;
}

// Name and sheet together identify a scenario, so two sheets can each have a "Best". Letter case
// is ignored for ASCII letters: "best" finds "Best".
std::optional<std::size_t> find_scenario_on_sheet(const std::vector<model::Scenario>& list, std::string_view name,
                                                  std::string_view sheet) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (core::equals_ascii_nocase(list[i].name, name) && core::equals_ascii_nocase(list[i].sheet, sheet)) return i;
  return std::nullopt;
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. An "é"
// stored as C3 A9 counts once: C3 is a lead byte and A9 is skipped.
std::size_t scenario_chars(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Carries the full list along with the position, so a caller can change the list and store it
// again without a second load.
struct FoundScenario {
  std::vector<model::Scenario> list;
  std::size_t index;
};

// The active sheet has precedence when several sheets use the same name. Otherwise the first match
// in stored order wins, so a scenario of another sheet can be reached without naming that sheet.
core::Result<FoundScenario, EngineError> find_scenario_param(const Json& params, const model::Workbook& workbook,
                                                             std::string_view command) {
  const std::optional<std::string_view> name = get_str_param(params, "name");
  if (!name) return core::Err{invalid_params(command, "missing `name`")};
  FoundScenario found{model::load_scenarios(*workbook.names), 0};
  const std::string& active = workbook.sheets[static_cast<std::size_t>(workbook.active_sheet)]->name;
  if (auto i = find_scenario_on_sheet(found.list, *name, active)) {
    found.index = *i;
    return found;
  }
  for (std::size_t i = 0; i < found.list.size(); ++i) {
    if (core::equals_ascii_nocase(found.list[i].name, *name)) {
      found.index = i;
      return found;
    }
  }
  return core::Err{invalid_params(command, "no scenario named `" + std::string(*name) + "`")};
}

// Hands over the list as the new contents of the store, so callers load the complete list, change
// it and pass all of it, including the scenarios of other sheets. Going through the edit
// transaction makes this an edit of the workbook like the others.
CommandResult scenario_store_transaction(Engine& engine, const Json& params, const std::vector<model::Scenario>& list) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::store_scenarios(tx.workbook, list);
    return Json(nullptr);
  });
}

}  // namespace

CommandResult scenario_manager_command(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& workbook = *book->model;
  // Without a `sheet` parameter the list covers the active sheet; "*" selects the scenarios of all
  // sheets.
  std::string filter;
  if (const auto sheet = get_str_param(params, "sheet")) {
    filter = std::string(*sheet);
  } else {
    filter = workbook.sheets[static_cast<std::size_t>(workbook.active_sheet)]->name;
  }
  Json scenarios = Json::array();
  for (const model::Scenario& s : model::load_scenarios(*workbook.names))
    if (filter == "*" || core::equals_ascii_nocase(s.sheet, filter)) scenarios.push_back(scenario_to_json(s));
  Json out = Json::object();
  out["scenarios"] = std::move(scenarios);
  return out;
}

// Checks the name, the cells and the values before the store is loaded, and builds the full
// scenario before the one write at the end. A refused request therefore leaves the stored list as
// it was.
CommandResult scenario_add_command(Engine& engine, const Json& params) {
  constexpr std::string_view id = "data.scenarioAdd";
  const std::optional<std::string_view> raw_name = get_str_param(params, "name");
  const std::string name(raw_name ? core::trim_white_space(*raw_name) : std::string_view());
  if (name.empty()) return core::Err{invalid_params(id, "missing `name`")};
  if (scenario_chars(name) > SCENARIO_MAX_NAME) return core::Err{invalid_params(id, "the name is too long (255 characters max)")};
  const std::optional<std::string_view> changing = get_str_param(params, "changing");
  if (!changing) return core::Err{invalid_params(id, "missing `changing`")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& workbook = *book->model;
  auto cells = resolve_cell_list(workbook, *changing, id, SCENARIO_MAX_CELLS);
  if (!cells) return core::Err{cells.error()};
  if (cells->cells.empty()) return core::Err{invalid_params(id, "no changing cells")};
  // The scenario belongs to the sheet its changing cells resolve to, and takes that sheet's own
  // spelling of the name.
  const model::Sheet& sheet = *workbook.sheets[cells->sheet];

  model::Scenario scenario;
  scenario.name = name;
  scenario.sheet = sheet.name;
  if (const Json* values = find_param(params, "values"); values != nullptr && values->is_array()) {
    // Values are matched to cells by position, so a count that differs would leave a cell without
    // a value or a value without a cell.
    if (values->size() != cells->cells.size())
      return core::Err{invalid_params(id, std::to_string(values->size()) + " values for " + std::to_string(cells->cells.size()) +
                                    " changing cells")};
    // Dumping to JSON keeps the type: the number 5 is stored as 5 and the text "5" with its
    // quotes.
    for (const Json& v : *values) scenario.values.push_back(v.dump());
  } else {
    // Without a `values` array the scenario records what the cells hold now.
    for (const Json& v : scenario_cell_values(sheet, cells->cells)) scenario.values.push_back(v.dump());
  }
  // The address list is rebuilt from the resolved cells instead of keeping the caller's text, so
  // the n-th address belongs to the n-th value. Cells A1 and B2 give "A1,B2".
  for (const core::CellRef& cell : cells->cells) {
    if (!scenario.changing.empty()) scenario.changing += ',';
    scenario.changing += core::cell_ref_to_a1(cell);
  }
  if (const auto comment = get_str_param(params, "comment")) scenario.comment = std::string(*comment);
  const bool replace = get_bool_param(params, "replace").value_or(false);

  std::vector<model::Scenario> list = model::load_scenarios(*workbook.names);
  if (const auto found = find_scenario_on_sheet(list, scenario.name, scenario.sheet)) {
    if (!replace) return core::Err{EngineError::message("A scenario named '" + name + "' already exists on this sheet.")};
    // Overwrites in place, so a replaced scenario keeps its position in the list. The new one
    // takes over entirely, comment included: leaving out the comment clears the old one.
    list[*found] = scenario;
  } else {
    if (list.size() >= SCENARIO_MAX_COUNT) return core::Err{invalid_params(id, "too many scenarios")};
    list.push_back(scenario);
  }
  auto written = scenario_store_transaction(engine, params, list);
  if (!written) return core::Err{written.error()};
  return scenario_to_json(scenario);
}

// Enters the stored values into the scenario's own sheet, which need not be the active one. The
// sheet and all addresses are checked first, then the cells are entered within a single
// transaction.
CommandResult scenario_show_command(Engine& engine, const Json& params) {
  constexpr std::string_view id = "data.scenarioShow";
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& workbook = *book->model;
  auto found = find_scenario_param(params, workbook, id);
  if (!found) return core::Err{found.error()};
  const model::Scenario scenario = found->list[found->index];
  std::optional<std::size_t> target;
  // The sheet is stored by name, so its index is looked up at the time of showing and moving
  // sheets around does no harm.
  for (std::size_t i = 0; i < workbook.sheets.size() && !target; ++i)
    if (core::equals_ascii_nocase(workbook.sheets[i]->name, scenario.sheet)) target = i;
  if (!target) return core::Err{invalid_params(id, "the scenario's sheet `" + scenario.sheet + "` no longer exists")};
  // One deleted cell refuses the whole scenario, so the remaining values are not entered without
  // it.
  if (scenario.changing.find(SCENARIO_DELETED_CELL) != std::string::npos)
    return core::Err{EngineError::message("A changing cell of scenario '" + scenario.name + "' was deleted.")};
  auto cells = resolve_cell_list(workbook, scenario.changing, id, SCENARIO_MAX_CELLS);
  if (!cells) return core::Err{cells.error()};
  // Stored addresses carry no sheet name, so just the row and column are used from the resolved
  // list; the sheet comes from the lookup by name above.
  const std::vector<core::CellRef> positions = cells->cells;
  const std::size_t sheet_index = *target;
  auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // Stops at the shorter list, so a stored scenario with fewer values than cells leaves the
    // extra cells untouched.
    const std::size_t n = std::min(positions.size(), scenario.values.size());
    for (std::size_t i = 0; i < n; ++i) {
      const Json value = Json::parse(scenario.values[i], nullptr, false);
      auto entered = tx.enter_input(sheet_index, positions[i].row, positions[i].col, input_text_from_json(value));
      // The first cell that refuses its input ends the loop, and its error becomes the error of
      // the command.
      if (!entered) return core::Err{entered.error()};
    }
    return Json(nullptr);
  });
  if (!written) return core::Err{written.error()};
  return scenario_to_json(scenario);
}

CommandResult scenario_delete_command(Engine& engine, const Json& params) {
  constexpr std::string_view id = "data.scenarioDelete";
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto found = find_scenario_param(params, *book->model, id);
  if (!found) return core::Err{found.error()};
  // Moving the list out leaves the index usable, as it is a separate number that refers to the
  // same order.
  std::vector<model::Scenario> list = std::move(found->list);
  // The name is copied before the erase, which shifts later scenarios into this position. The
  // reply thus shows the stored spelling, even if the request used other letter case.
  const std::string removed = list[found->index].name;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(found->index));
  auto written = scenario_store_transaction(engine, params, list);
  if (!written) return core::Err{written.error()};
  Json out = Json::object();
  out["deleted"] = removed;
  return out;
}

}  // namespace quorvel::engine::whatif
