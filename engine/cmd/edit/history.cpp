// Undo and redo: stepping through the open workbook's history, with the watch window's list kept out
// of it.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"

namespace quorvel::engine::edit {

namespace {

// `steps`: a whole number of at least 0, absent meaning 1; 0 counts as 1 and anything above
// 4,294,967,295 as that.
core::Result<std::uint64_t, EngineError> steps_param(const Json& params) {
  ParamReader read(params);
  const std::int64_t n = read.whole("steps", 0).value_or(1);
  if (read.error()) return core::Err{*read.error()};
  return std::clamp<std::uint64_t>(std::uint64_t(n), 1, 4'294'967'295ull);
}

constexpr std::string_view WATCH_NAME = "_sc_watch";

// The watch window's list is not part of the history: the model keeps the list it had before.
// Answers whether the model was replaced.
bool carry_watch_list(const model::Workbook& before, SharedWorkbook& slot) {
  auto find = [](const model::Workbook& wb) -> const model::DefinedName* {
    for (const model::DefinedName& n : wb.names) {
      if (n.name == WATCH_NAME) return &n;
    }
    return nullptr;
  };
  const model::DefinedName* was = find(before);
  const model::DefinedName* now = find(*slot);
  if ((was == nullptr && now == nullptr) || (was != nullptr && now != nullptr && *was == *now)) return false;
  model::Workbook copy = *slot;
  const std::optional<model::DefinedName> kept = was != nullptr ? std::optional(*was) : std::nullopt;
  std::vector<model::DefinedName>& names = copy.names.mut();
  std::erase_if(names, [](const model::DefinedName& n) { return n.name == WATCH_NAME; });
  if (kept) names.push_back(*kept);
  slot = std::make_shared<const model::Workbook>(std::move(copy));
  return true;
}

CommandResult step_history(Engine& engine, const Json& params, bool undo) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const auto steps_read = steps_param(params);
  if (!steps_read.ok()) return core::Err{steps_read.error()};
  const std::uint64_t steps = *steps_read;
  const SharedWorkbook entry = book->model;
  std::vector<UndoStep>& from = undo ? book->undo : book->redo;
  std::vector<UndoStep>& to = undo ? book->redo : book->undo;
  std::string label;
  // The graph of the model being left goes with its step; the step stepped to may bring its own.
  bool graph_live = true;  // book->calc.graph still describes book->model
  std::shared_ptr<calc::DependencyGraph> graph;  // else the graph of book->model, when known
  for (std::uint64_t i = 0; i < steps && !from.empty(); ++i) {
    UndoStep step = std::move(from.back());
    from.pop_back();
    std::shared_ptr<calc::DependencyGraph> leaving;
    if (graph_live) {
      leaving = std::make_shared<calc::DependencyGraph>(std::move(book->calc.graph));
      book->calc.graph = calc::DependencyGraph{};
      graph_live = false;
    } else {
      leaving = std::move(graph);
    }
    if (undo) {
      to.push_back(UndoStep{step.label, step.selection, step.active_cell, step.anchor_cell, book->model, std::move(leaving)});
    } else {
      to.push_back(UndoStep{step.label, book->selection, book->active_cell, book->anchor_cell, book->model, std::move(leaving)});
    }
    book->model = std::move(step.model);
    book->selection = std::move(step.selection);
    book->active_cell = step.active_cell;
    book->anchor_cell = step.anchor_cell;
    label = std::move(step.label);
    graph = std::move(step.graph);
  }
  const bool replaced = carry_watch_list(*entry, book->model);
  if (!graph_live) {
    if (graph && !replaced) {
      book->calc.graph = take_kept_graph(std::move(graph));
    } else {
      calc::rebuild_dependency_graph(book->calc, *book->model);
    }
  } else if (replaced) {
    calc::rebuild_dependency_graph(book->calc, *book->model);
  }
  trim_kept_graphs(*book);
  ++book->history_version;
  Json out = Json::object();
  out[undo ? "undone" : "redone"] = label;
  return out;
}

}  // namespace

CommandResult undo(Engine& engine, const Json& params) { return step_history(engine, params, true); }
CommandResult redo(Engine& engine, const Json& params) { return step_history(engine, params, false); }

}  // namespace quorvel::engine::edit
