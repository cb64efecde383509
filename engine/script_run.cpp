#include "engine/script_run.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/undo_merge.hpp"

namespace quorvel::engine {

namespace {

const std::string& run_label() {
  static const std::string label = [] {
    const CommandSpec* def = find_command("automate.runScript");
    return def != nullptr ? undo_label(def->label) : std::string();
  }();
  return label;
}

}  // namespace

std::optional<SteppedScriptRun> start_stepped_script_run(const Engine& engine, std::string name) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return std::nullopt;
  SteppedScriptRun run;
  run.book_id = book->id;
  run.name = std::move(name);
  return run;
}

CommandResult run_script_steps(Engine& engine, SteppedScriptRun& run, std::size_t count) {
  if (run.finished) return Json(nullptr);
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < engine.books.size(); ++i) {
    if (engine.books[i].id == run.book_id) index = i;
  }
  if (!index) {
    run.finished = true;
    return core::Err{EngineError::message("The script's workbook was closed.")};
  }
  // The call runs with the script's workbook active, so that the dispatcher keeps and records that
  // book's history; the workbook the window shows is active again afterwards.
  const std::size_t shown = engine.active;
  engine.active = *index;
  // The step a call records holds the model the call began with.
  const SharedWorkbook began = engine.books[*index].model;
  Json params = Json::object();
  params["name"] = run.name;
  params["from"] = run.next;
  params["count"] = std::max<std::size_t>(count, 1);
  // The run's own undo and redo stacks go on from call to call.
  if (!run.history) run.history = std::make_shared<ScriptHistory>(ScriptHistory{run.book_id, {}, {}});
  engine.script_history = run.history;
  CommandResult result = run_command(engine, "automate.runScript", std::move(params));
  engine.script_history.reset();
  if (const OpenWorkbook* book = engine.find_book(run.book_id); book != nullptr && book->model != began &&
                                                                 !book->undo.empty() && book->undo.back().model == began &&
                                                                 book->undo.back().label == run_label()) {
    // A later call's step joins the first one: one undo takes the whole run back.
    if (run.recorded) merge_last_undo_steps(engine);
    run.recorded = true;
    // A run whose later steps took back all its earlier ones changed nothing: it leaves no step.
    if (OpenWorkbook* now = engine.find_book(run.book_id); now->undo.back().model == now->model) {
      now->undo.pop_back();
      ++now->history_version;
      run.recorded = false;
    }
  }
  if (shown < engine.books.size()) engine.active = shown;
  if (!result.ok()) {
    run.finished = true;
    return result;
  }
  const Json& out = result.value();
  run.ran += out.value("ran", std::size_t{0});
  run.next = out.value("next", run.next);
  run.total = out.value("total", run.total);
  run.finished = run.next >= run.total;
  return result;
}

}  // namespace quorvel::engine
