// Undo and redo: stepping through the open workbook's history, with the watch window's list kept out
// of it.

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/graph.hpp"
#include "calc/recalc.hpp"
#include "calc/scan.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"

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

// The watch window's list is not part of the history: the model keeps the list it had before.
// Answers whether the model was replaced.
bool carry_watch_list(const model::Workbook& before, SharedWorkbook& slot) {
  const std::optional<std::size_t> was = find_named_store(before.names, WATCH_STORE);
  const std::optional<std::size_t> now = find_named_store(slot->names, WATCH_STORE);
  if (same_named_store(before.names, was, slot->names, now)) return false;
  model::Workbook copy = *slot;
  replace_named_store(copy.names, WATCH_STORE, before.names, was);
  slot = std::make_shared<const model::Workbook>(std::move(copy));
  return true;
}

// What a formula registers in the graph depends on the formula, its sheet's place and the sheets'
// names only: with the same sheets by name, the graph of one model serves another once the formula
// cells that differ are registered again.
bool graph_can_follow(const model::Workbook& from, const model::Workbook& to) {
  if (from.sheets.size() != to.sheets.size()) return false;
  for (std::size_t s = 0; s < from.sheets.size(); ++s) {
    if (from.sheets[s] != to.sheets[s] && from.sheets[s]->name != to.sheets[s]->name) return false;
  }
  return true;
}

// More differing cells than this and the graph is rebuilt instead: registering a large share of the
// formulas one by one costs more than registering them all at once.
constexpr std::size_t FOLLOW_CELLS_LIMIT = 50'000;

// Brings the graph of `from` to `to` (graph_can_follow holds) by the formula cells that differ; the
// bands both models share are not visited. False, and the graph untouched, when too many differ.
bool follow_formula_cells(calc::DependencyGraph& graph, const model::Workbook& from, const model::Workbook& to) {
  std::vector<std::pair<std::size_t, std::vector<core::CellRef>>> differing;
  std::size_t count = 0;
  for (std::size_t s = 0; s < from.sheets.size(); ++s) {
    if (from.sheets[s] == to.sheets[s]) continue;
    differing.emplace_back(s, diff_cell_stores(from.sheets[s]->cells, to.sheets[s]->cells));
    count += differing.back().second.size();
    if (count > FOLLOW_CELLS_LIMIT) return false;
  }
  for (const auto& [s, positions] : differing) {
    const model::CellStore& was = from.sheets[s]->cells;
    const model::CellStore& now = to.sheets[s]->cells;
    for (const core::CellRef& pos : positions) {
      const model::Cell* before = model::get_cell(was, pos.row, pos.col);
      const model::Cell* after = model::get_cell(now, pos.row, pos.col);
      const model::Formula* had = before != nullptr ? before->formula.get() : nullptr;
      const model::Formula* has = after != nullptr ? after->formula.get() : nullptr;
      if (had == has) continue;
      const calc::CellKey key{s, pos.row, pos.col};
      if (has != nullptr) {
        // A stored tree is scanned where it stands, moved for a cell of a fill group.
        const model::SharedExpr tree = has->tree ? has->tree : model::formula_expr(*has);
        if (tree) {
          calc::ScanResult scan = calc::scan_volatile(*tree, s, to, has->tree ? calc::shift_of(*has) : calc::TreeShift{});
          calc::set_precedents(graph, key, std::move(scan.precedents), scan.is_volatile);
          continue;
        }
      }
      calc::remove_precedents(graph, key);
    }
  }
  calc::compact_indexes(graph);
  return true;
}

CommandResult step_history(Engine& engine, const Json& params, bool undo) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const auto steps_read = steps_param(params);
  if (!steps_read.ok()) return core::Err{steps_read.error()};
  const std::uint64_t steps = *steps_read;
  keep_history_before_change(engine, *book);
  const SharedWorkbook entry = book->model;
  std::vector<UndoStep>& from = undo ? book->undo : book->redo;
  std::vector<UndoStep>& to = undo ? book->redo : book->undo;
  std::string label;
  // The graph of the model being left goes with its step; the step stepped to may bring its own.
  bool graph_live = true;  // book->calc.graph still describes book->model
  std::shared_ptr<calc::GraphSlot> graph;  // else the graph of book->model, when known
  for (std::uint64_t i = 0; i < steps && !from.empty(); ++i) {
    UndoStep step = std::move(from.back());
    from.pop_back();
    // A step without a graph of its own, between models of the same sheets: the live graph follows
    // the cells that differ instead of being rebuilt, and the step left behind needs none either.
    const bool follow = graph_live && !step.graph && graph_can_follow(*book->model, *step.model) &&
                        follow_formula_cells(book->calc.graph.get(), *book->model, *step.model);
    std::shared_ptr<calc::GraphSlot> leaving;
    if (follow) {
      // The graph stays live.
    } else if (graph_live) {
      leaving = std::make_shared<calc::GraphSlot>(std::move(book->calc.graph));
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
  // The model stepped to holds values computed with its own used ranges.
  calc::record_used_extents(book->calc, *book->model);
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
