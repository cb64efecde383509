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

namespace {

// The element index a run starts at, and the most elements it looks at (none: to the end).
struct RunWindow {
  std::size_t from = 0;
  std::optional<std::size_t> count;
};

// A whole number of elements, at most the budget; none when absent or null.
core::Result<std::optional<std::size_t>, EngineError> element_count_param(const Json& params, const char* key) {
  const Json* given = find_param(params, key);
  if (given == nullptr || given->is_null()) return std::optional<std::size_t>();
  if (!given->is_number_unsigned()) {
    return core::Err{invalid_params("automate.runScript", std::string("`") + key + "` must be a whole number")};
  }
  return std::optional<std::size_t>(
      static_cast<std::size_t>(std::min<std::uint64_t>(given->get<std::uint64_t>(), SCRIPT_ELEMENT_BUDGET)));
}

core::Result<RunWindow, EngineError> run_window(const Json& params) {
  auto from = element_count_param(params, "from");
  if (!from.ok()) return core::Err{from.error()};
  auto count = element_count_param(params, "count");
  if (!count.ok()) return core::Err{count.error()};
  return RunWindow{from.value().value_or(0), count.value()};
}

// Why the step at this element is refused before any step runs, if it is: a step that reaches the host
// or another open workbook.
std::optional<EngineError> refused_step(const Json& step) {
  const std::string id = step_command(step);
  if (id.starts_with(SCRIPT_PREFIX)) return std::nullopt;
  const CommandSpec* def = find_command(id);
  if (def == nullptr) return std::nullopt;
  return script_refusal(id, *def, step_params_of(step));
}

// While a script's steps run: the dispatcher confines every command, and a copy or a picked-up format
// that another open workbook left is out of the steps' reach (given back afterwards unless a step made
// its own).
struct ScriptConfinement {
  Engine& engine;
  std::optional<EngineClipboard> clipboard;
  std::optional<PickedFormat> picked_format;
  ScriptConfinement(Engine& e, std::uint64_t book_id) : engine(e) {
    ++engine.scripts_running;
    if (engine.clipboard && engine.clipboard->book_id != book_id) {
      clipboard = std::move(engine.clipboard);
      engine.clipboard.reset();
    }
    if (engine.picked_format) {
      picked_format = std::move(engine.picked_format);
      engine.picked_format.reset();
    }
  }
  ~ScriptConfinement() {
    // A request to stop is answered once: one that came after the last step goes with the run.
    if (--engine.scripts_running == 0) engine.script_cancel.take();
    if (clipboard && !engine.clipboard) engine.clipboard = std::move(clipboard);
    if (picked_format && !engine.picked_format) engine.picked_format = std::move(picked_format);
  }
  ScriptConfinement(const ScriptConfinement&) = delete;
  ScriptConfinement& operator=(const ScriptConfinement&) = delete;
};

// While a script's steps run, the book's undo and redo stacks are the run's own: each step records its
// step there, so an undo in the run takes back the run's last step and never one of the user's, and a
// redo redoes only what the run undid. The user's stacks are set aside and given back however the run
// ends; the dispatcher then records the whole run as one step. A run spread over several calls hands
// its own stacks on to the next call.
class ScriptOwnHistory {
 public:
  ScriptOwnHistory(Engine& engine, OpenWorkbook& book) : engine_(engine), book_id_(book.id) {
    if (engine.script_history && engine.script_history->book_id == book.id) carried_ = engine.script_history;
    // The run's frame keeps the user's stacks, so that a run that fails unexpectedly gives them back.
    keep_history_before_change(engine, book);
    user_undo_ = std::move(book.undo);
    user_redo_ = std::move(book.redo);
    book.undo.clear();
    book.redo.clear();
    if (carried_) {
      book.undo = std::move(carried_->undo);
      book.redo = std::move(carried_->redo);
    }
    depth_was_ = engine.journal.own_steps_depth;
    engine.journal.own_steps_depth = engine.journal.depth + 1;
  }
  ~ScriptOwnHistory() {
    engine_.journal.own_steps_depth = depth_was_;
    OpenWorkbook* book = engine_.find_book(book_id_);
    if (book == nullptr) return;
    if (carried_) {
      carried_->undo = std::move(book->undo);
      carried_->redo = std::move(book->redo);
    }
    book->undo = std::move(user_undo_);
    book->redo = std::move(user_redo_);
  }
  ScriptOwnHistory(const ScriptOwnHistory&) = delete;
  ScriptOwnHistory& operator=(const ScriptOwnHistory&) = delete;

 private:
  Engine& engine_;
  std::uint64_t book_id_;
  std::shared_ptr<ScriptHistory> carried_;
  std::vector<UndoStep> user_undo_;
  std::vector<UndoStep> user_redo_;
  std::size_t depth_was_ = 0;
};

// Makes the book that holds the running script the active one again, wherever it now stands; false
// when it is no longer open.
bool pin_script_book(Engine& engine, std::uint64_t book_id) {
  if (engine.has_workbook() && engine.books[engine.active].id == book_id) return true;
  for (std::size_t i = 0; i < engine.books.size(); ++i) {
    if (engine.books[i].id == book_id) {
      engine.active = i;
      return true;
    }
  }
  return false;
}

// The steps of the book's script `name` (null when there is none or it is no list), read from the
// store once for as long as the store's text stays the same.
std::shared_ptr<const Json> script_steps(Engine& engine, const OpenWorkbook& book, const std::string& name) {
  const model::NameList& names = book.model->names;
  const std::optional<std::size_t> at = find_named_store(names, SCRIPTS_STORE);
  const std::string_view formula = at ? std::string_view(names[*at].formula) : std::string_view();
  Engine::ScriptStepsRead& read = engine.script_steps_read;
  if (read.steps && read.book_id == book.id && read.name == name && read.store_formula == formula) return read.steps;
  const NamedStoreValue store = read_named_store(names, SCRIPTS_STORE);
  const Json* found = store.members.find(name);
  if (found == nullptr || !found->is_array()) return nullptr;
  read = {book.id, name, std::string(formula), std::make_shared<const Json>(*found), false};
  const std::size_t total = std::min(found->size(), SCRIPT_ELEMENT_BUDGET);
  for (std::size_t i = 0; i < total && !read.steps_history; ++i) {
    const std::string id = step_command((*found)[i]);
    read.steps_history = id == "edit.undo" || id == "edit.redo";
  }
  return read.steps;
}

}  // namespace

CommandResult automate_run_script(Engine& engine, const Json& params) {
  const std::optional<std::string> name = script_name_param(params);
  if (!name) return core::Err{invalid_params("automate.runScript", "missing `name`")};
  auto window = run_window(params);
  if (!window.ok()) return core::Err{window.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::uint64_t book_id = book->id;
  // A step that rewrites the store leaves this run alone.
  const std::shared_ptr<const Json> held = script_steps(engine, *book, *name);
  if (!held) return core::Err{invalid_params("automate.runScript", "no such script")};
  const Json& steps = *held;
  const std::size_t total = std::min(steps.size(), SCRIPT_ELEMENT_BUDGET);
  const std::size_t from = std::min(window->from, total);
  const std::size_t end = window->count ? std::min(total, from + *window->count) : total;
  // A script stays inside its workbook: a step that would reach the host (a file, a link, a program, a
  // server, a host dialog) or another open workbook refuses the whole run before any step runs (a run
  // from its start looks at every element; one that goes on, at those it will run), and while the
  // steps run the dispatcher refuses such a command wherever it comes from.
  for (std::size_t i = from; i < (from == 0 ? total : end); ++i) {
    if (std::optional<EngineError> refusal = refused_step(steps[i])) return core::Err{std::move(*refusal)};
  }
  // The steps read stay for the next call only while the run goes on.
  struct ForgetSteps {
    Engine& engine;
    bool keep = false;
    ~ForgetSteps() {
      if (!keep) engine.script_steps_read = {};
    }
  } forget{engine};
  ScriptConfinement confined(engine, book_id);
  // The run keeps a history of its own only when a step will step through it: without an undo or a
  // redo among the steps, no step reads the history, and the run leaves its one step as before.
  std::optional<ScriptOwnHistory> own_history;
  if (engine.script_steps_read.steps_history) own_history.emplace(engine, *engine.active_book());
  std::size_t ran = 0;
  for (std::size_t i = from; i < end; ++i) {
    if (i > from && engine.script_cancel.take()) {
      return core::Err{EngineError::message("The script was stopped after step " + std::to_string(i) + " of " +
                                            std::to_string(total) + ".")};
    }
    const Json& step = steps[i];
    const std::string id = step_command(step);
    if (id.starts_with(SCRIPT_PREFIX)) continue;
    // Every step acts on the book that holds the script, whichever book the window shows.
    if (!pin_script_book(engine, book_id)) return core::Err{EngineError::message("The script's workbook was closed.")};
    CommandResult result = run_logged_step(engine, id, step_params_of(step));
    if (!result.ok()) return core::Err{std::move(result).error()};
    ++ran;
  }
  Json out = Json::object();
  out["ran"] = ran;
  if (window->count) {
    out["next"] = end;
    out["total"] = total;
  }
  forget.keep = end < total;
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
    // recording keeps no path of the user's files. Nor is a change of window: a script acts on its own
    // workbook only.
    if (const CommandSpec* def = find_command(entry.command);
        def != nullptr && (def->reach.reaches_host(entry.replay_params()) || def->reach.reaches_other_books())) {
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
