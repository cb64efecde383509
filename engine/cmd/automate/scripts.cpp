// Automate's scripts: named lists of command requests kept in the workbook's script store, made by
// hand or from the recorded action log, listed, run step by step through the dispatcher and deleted.

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/cmd/automate/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine::automate {

namespace {

constexpr std::string_view SCRIPT_PREFIX = "automate.";

NamedStoreValue script_store_object(const model::NameList& names) {
  NamedStoreValue store = read_named_store(names, SCRIPTS_STORE);
  return store.is_object() ? store : NamedStoreValue{};
}

std::optional<std::string> script_name_param(const Json& params) {
  const std::optional<std::string_view> name = get_str_param(params, "name");
  if (!name) return std::nullopt;
  return std::string(*name);
}

// A step's command id: its `command` when that is a text, else the empty id.
std::string step_command(const Json& step) {
  if (!step.is_object()) return {};
  const auto command = step.find("command");
  return command != step.end() && command->is_string() ? command->get<std::string>() : std::string();
}

const Json& step_params_of(const Json& step) {
  static const Json none;
  if (!step.is_object()) return none;
  const auto given = step.find("params");
  return given != step.end() ? *given : none;
}

}  // namespace

CommandResult automate_new_script(Engine& engine, const Json& params) {
  const std::optional<std::string> name = script_name_param(params);
  if (!name) return core::Err{invalid_params("automate.newScript", "missing `name`")};
  const Json* commands = find_param(params, "commands");
  if (commands != nullptr && !commands->is_array()) {
    return core::Err{invalid_params("automate.newScript", "`commands` must be an array")};
  }
  Json steps = commands != nullptr ? *commands : Json::array();
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    NamedStoreValue store = script_store_object(tx.workbook.names);
    store.members.set(*name, std::move(steps));
    write_named_store(tx.workbook, SCRIPTS_STORE, std::move(store));
    Json out = Json::object();
    out["name"] = *name;
    return out;
  });
}

CommandResult automate_all_scripts(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json out = Json::array();
  const NamedStoreValue store = read_named_store(book->model->names, SCRIPTS_STORE);
  store.members.for_each([&](const std::string& name, const Json& steps) {
    Json summary = Json::object();
    summary["name"] = name;
    summary["steps"] = steps.is_array() ? steps.size() : 0;
    out.push_back(std::move(summary));
  });
  if (book->model->vba_project) {
    Json project = Json::object();
    project["name"] = "(VBA)";
    project["steps"] = 0;
    project["kind"] = "vba";
    project["size"] = book->model->vba_project->size();
    project["executed"] = false;
    out.push_back(std::move(project));
  }
  return out;
}

CommandResult automate_run_script(Engine& engine, const Json& params) {
  const std::optional<std::string> name = script_name_param(params);
  if (!name) return core::Err{invalid_params("automate.runScript", "missing `name`")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json steps;
  {
    const NamedStoreValue store = read_named_store(book->model->names, SCRIPTS_STORE);
    const Json* found = store.members.find(*name);
    if (found == nullptr || !found->is_array()) {
      return core::Err{invalid_params("automate.runScript", "no such script")};
    }
    steps = *found;  // a step that rewrites the store leaves this run alone
  }
  // A script stays inside its workbook: a step that would reach the host (a file, a link, a program, a
  // server, a host dialog) refuses the whole run before any step runs, and while the steps run the
  // dispatcher refuses such a command wherever it comes from.
  {
    std::size_t looked_at = 0;
    for (const Json& step : steps) {
      if (looked_at++ >= SCRIPT_ELEMENT_BUDGET) break;
      const std::string id = step_command(step);
      if (id.starts_with(SCRIPT_PREFIX)) continue;
      const CommandSpec* def = find_command(id);
      if (def != nullptr && def->reach.reaches_host(step_params_of(step))) return core::Err{host_reach_refusal(id)};
    }
  }
  struct Confined {
    Engine& engine;
    explicit Confined(Engine& e) : engine(e) { ++engine.scripts_running; }
    ~Confined() { --engine.scripts_running; }
    Confined(const Confined&) = delete;
    Confined& operator=(const Confined&) = delete;
  } confined(engine);
  std::size_t ran = 0;
  std::size_t looked_at = 0;
  for (Json& step : steps) {
    if (looked_at++ >= SCRIPT_ELEMENT_BUDGET) break;
    const std::string id = step_command(step);
    if (id.starts_with(SCRIPT_PREFIX)) continue;
    Json step_params;
    if (step.is_object()) {
      if (const auto given = step.find("params"); given != step.end()) step_params = std::move(*given);
    }
    CommandResult result = run_logged_step(engine, id, std::move(step_params));
    if (!result.ok()) return core::Err{std::move(result).error()};
    ++ran;
  }
  Json out = Json::object();
  out["ran"] = ran;
  return out;
}

CommandResult automate_delete_script(Engine& engine, const Json& params) {
  const std::optional<std::string> name = script_name_param(params);
  if (!name) return core::Err{invalid_params("automate.deleteScript", "missing `name`")};
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    NamedStoreValue store = script_store_object(tx.workbook.names);
    store.members.erase(*name);
    write_named_store(tx.workbook, SCRIPTS_STORE, std::move(store));
    return Json(nullptr);
  });
}

CommandResult automate_record_actions(Engine& engine, const Json& params) {
  const bool stop = get_bool_param(params, "stop").value_or(false);
  if (!engine.recording_start && !stop) {
    engine.recording_start = engine.action_log.size();
    Json out = Json::object();
    out["recording"] = true;
    return out;
  }
  const std::optional<std::size_t> start = engine.recording_start;
  engine.recording_start.reset();
  Json out = Json::object();
  out["recording"] = false;
  if (!start) return out;
  Json steps = Json::array();
  for (std::size_t i = std::min(*start, engine.action_log.size()); i < engine.action_log.size(); ++i) {
    const CommandRequest& entry = engine.action_log[i];
    if (entry.command.starts_with(SCRIPT_PREFIX)) continue;
    // An open, a save, an export or an import from a file is no step: a script would refuse it, and the
    // recording keeps no path of the user's files.
    if (const CommandSpec* def = find_command(entry.command);
        def != nullptr && def->reach.reaches_host(entry.replay_params())) {
      continue;
    }
    Json step = Json::object();
    step["command"] = entry.command;
    step["params"] = entry.replay_params();
    steps.push_back(std::move(step));
  }
  const std::size_t count = steps.size();
  std::string name;
  if (const std::optional<std::string> given = script_name_param(params)) {
    name = *given;
  } else {
    name = "Script " + std::to_string(*start);
  }
  Json save = Json::object();
  save["name"] = name;
  save["commands"] = std::move(steps);
  // The saving is undone on its own: the recording itself is no change to take back.
  CommandResult saved = run_as_own_step(engine, "automate.newScript", std::move(save));
  if (!saved.ok()) return saved;
  out["saved"] = name;
  out["steps"] = count;
  return out;
}

}  // namespace quorvel::engine::automate
