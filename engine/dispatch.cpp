#include "engine/dispatch.hpp"

#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/release_later.hpp"
#include "engine/scrub.hpp"

namespace quorvel::engine {

namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

// What the dispatcher keeps of the active workbook while a command runs.
struct Snapshot {
  std::uint64_t book_id = 0;
  SharedWorkbook model;
  Selection selection;
  // Kept so that a failed command can take back what the commands it ran recorded.
  std::vector<UndoStep> undo;
  std::vector<UndoStep> redo;
  std::uint64_t history_version = 0;
};

// Appends the run to the log; for a row that keeps its parameters whole, `params` is taken (moved)
// into the entry's shared copy, so the data is not copied again.
void append_to_log(Engine& engine, const CommandSpec& def, std::string_view id, Json& params) {
  std::vector<CommandRequest>& log = engine.action_log;
  if (log.size() >= ACTION_LOG_LIMIT) {
    const auto cut = log.begin() + static_cast<std::ptrdiff_t>(ACTION_LOG_TRIM);
    // A command that is still running may fail yet and take the log back to where it started.
    if (engine.journal.depth > 1) {
      engine.journal.trimmed.insert(engine.journal.trimmed.end(), std::make_move_iterator(log.begin()),
                                    std::make_move_iterator(cut));
    }
    log.erase(log.begin(), cut);
  }
  CommandRequest entry{std::string(id), drop_password_members(params), nullptr};
  if (def.logs_whole_params) {
    remove_password_members(params);
    entry.whole_params = std::make_shared<const Json>(std::move(params));
    params = Json::object();
  }
  log.push_back(std::move(entry));
}

void record_undo_step(OpenWorkbook& book, const CommandSpec& def, Snapshot& snap) {
  std::shared_ptr<calc::GraphSlot> graph;
  if (book.replaced_graph.graph && book.replaced_graph.model == snap.model) graph = std::move(book.replaced_graph.graph);
  UndoStep step{undo_label(def.label), std::move(snap.selection.ranges), snap.selection.active_cell,
                snap.selection.anchor_cell, std::move(snap.model), std::move(graph)};
  if (book.undo.size() >= MAX_UNDO_STEPS) {
    book.undo.erase(book.undo.begin(), book.undo.begin() + static_cast<std::ptrdiff_t>(book.undo.size() - MAX_UNDO_STEPS + 1));
  }
  book.undo.push_back(std::move(step));
  book.redo.clear();
  trim_kept_graphs(book);
  ++book.history_version;
}

// Puts the log back to the `length` entries it held when the failed command started.
void restore_log(Engine& engine, std::size_t length, std::size_t trimmed_mark) {
  std::vector<CommandRequest>& trimmed = engine.journal.trimmed;
  if (trimmed.size() > trimmed_mark) {
    std::vector<CommandRequest> full(std::make_move_iterator(trimmed.begin() + static_cast<std::ptrdiff_t>(trimmed_mark)),
                                     std::make_move_iterator(trimmed.end()));
    trimmed.resize(trimmed_mark);
    for (CommandRequest& r : engine.action_log) full.push_back(std::move(r));
    engine.action_log = std::move(full);
  }
  if (engine.action_log.size() > length) engine.action_log.resize(length);
}

void restore_book(Engine& engine, Snapshot& snap) {
  OpenWorkbook* book = engine.find_book(snap.book_id);
  if (book == nullptr) return;
  book->model = std::move(snap.model);
  book->set_selection(std::move(snap.selection));
  book->undo = std::move(snap.undo);
  book->redo = std::move(snap.redo);
  book->history_version = snap.history_version;
  if (book->replaced_graph.graph && book->replaced_graph.model == book->model) {
    book->calc.graph = take_kept_graph(std::move(book->replaced_graph.graph));
  } else {
    calc::rebuild_dependency_graph(book->calc, *book->model);
  }
  calc::record_used_extents(book->calc, *book->model);
  book->replaced_graph = {};
}

// A graph replaced by a command is kept only for that command's own undo step.
void forget_replaced_graphs(Engine& engine) {
  if (engine.journal.depth != 1) return;
  for (OpenWorkbook& book : engine.books) book.replaced_graph = {};
}

// Leaves the journal as it was found when the frame ends, however it ends.
struct FrameGuard {
  Engine& engine;
  explicit FrameGuard(Engine& e) : engine(e) { ++engine.journal.depth; }
  ~FrameGuard() {
    if (--engine.journal.depth == 0) engine.journal.trimmed.clear();
  }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;
};

}  // namespace

std::string EngineError::text() const {
  struct Visitor {
    std::string operator()(const UnknownCommand& e) const { return "unknown command `" + e.id + "`"; }
    std::string operator()(const NotAvailable& e) const {
      return "command `" + e.id + "` is not available right now: " + e.reason;
    }
    std::string operator()(const InvalidParams& e) const {
      return "invalid parameters for `" + e.command + "`: " + e.message;
    }
    std::string operator()(const NoWorkbook&) const { return "no workbook open"; }
    std::string operator()(const Message& e) const { return e.text; }
    std::string operator()(const Internal& e) const {
      return "internal error in `" + e.id + "` (the workbook was kept as it was): " + e.message;
    }
  };
  return std::visit(Visitor{}, error);
}

EngineError invalid_params(std::string_view subject, std::string_view message) {
  return EngineError::invalid(std::string(subject), std::string(message));
}

EngineError invalid_params_owned(std::string subject, std::string message) {
  return EngineError::invalid(std::move(subject), std::move(message));
}

EngineError host_reach_refusal(std::string_view id) {
  return EngineError::message("scripts can't run `" + std::string(id) +
                              "`: it reaches outside the workbook (files, links, programs, servers or system dialogs)");
}

std::string undo_label(std::string_view label) {
  while (label.size() >= ELLIPSIS.size() && label.substr(label.size() - ELLIPSIS.size()) == ELLIPSIS) {
    label.remove_suffix(ELLIPSIS.size());
  }
  return std::string(label);
}

CommandResult run_command(Engine& engine, std::string_view id, Json params) {
  // The parameters die with this call; a password among them is overwritten first.
  struct WipeOnExit {
    Json& params;
    ~WipeOnExit() { wipe_password_members(params); }
  } wipe{params};
  const CommandSpec* def = find_command(id);
  if (def == nullptr) return core::Err{EngineError::unknown_command(std::string(id))};
  if (def->enable_check != nullptr) {
    if (auto reason = def->enable_check(engine)) {
      return core::Err{EngineError::not_available(std::string(id), std::move(*reason))};
    }
  }
  if (engine.scripts_running > 0 && def->reach.reaches_host(params)) return core::Err{host_reach_refusal(id)};

  std::optional<Snapshot> snap;
  if (const OpenWorkbook* book = engine.active_book()) {
    snap = Snapshot{book->id, book->model, book->current_selection(), book->undo, book->redo, book->history_version};
  }
  if (params.is_null()) params = Json::object();

  const FrameGuard frame(engine);
  const std::size_t log_length = engine.action_log.size();
  const std::size_t trimmed_mark = engine.journal.trimmed.size();

  std::optional<CommandResult> result;
  std::optional<std::string> failure;
  try {
    result.emplace(def->handler(engine, params));
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "panic";
  }
  if (failure) {
    if (snap) restore_book(engine, *snap);
    forget_replaced_graphs(engine);
    restore_log(engine, log_length, trimmed_mark);
    return core::Err{EngineError::internal(std::string(id), std::move(*failure))};
  }

  // A command run by another one is part of it: the outer command alone is logged and recorded.
  const bool inner = engine.journal.depth > 1;
  if (!result->ok()) {
    // A script or an import that fails part-way keeps the steps it ran (and their log entries); one
    // undo step takes the whole run back.
    if (def->keeps_steps_on_failure && snap) {
      OpenWorkbook* book = engine.find_book(snap->book_id);
      if (book != nullptr && book->model != snap->model) {
        if (!inner && def->undoable) record_undo_step(*book, *def, *snap);
        forget_replaced_graphs(engine);
        return std::move(*result);
      }
    }
    // Any other command that fails after it changed the workbook (one that ran others, or committed
    // more than one transaction) leaves it as it was.
    if (snap) {
      const OpenWorkbook* book = engine.find_book(snap->book_id);
      if (book != nullptr && book->model != snap->model) restore_book(engine, *snap);
    }
    restore_log(engine, log_length, trimmed_mark);
    forget_replaced_graphs(engine);
    return std::move(*result);
  }
  if (!inner && def->changes_state) append_to_log(engine, *def, id, params);
  if (!inner && snap && def->undoable) {
    OpenWorkbook* book = engine.find_book(snap->book_id);
    if (book != nullptr && book->model != snap->model) record_undo_step(*book, *def, *snap);
  }
  forget_replaced_graphs(engine);
  // What the snapshot still holds is what the command dropped, if anything: the redo steps a change
  // ends, undo steps past the limit, the model a step did not take. Freed beside the next commands.
  if (snap) release_later(std::move(*snap));
  return std::move(*result);
}

CommandResult run_as_own_step(Engine& engine, std::string_view id, Json params) {
  std::optional<Snapshot> snap;
  if (const OpenWorkbook* book = engine.active_book()) {
    snap = Snapshot{book->id, book->model, book->current_selection(), {}, {}, 0};
  }
  CommandResult result = run_command(engine, id, std::move(params));
  if (!result.ok() || !snap) return result;
  const CommandSpec* def = find_command(id);
  OpenWorkbook* book = engine.find_book(snap->book_id);
  if (def != nullptr && def->undoable && book != nullptr && book->model != snap->model) {
    record_undo_step(*book, *def, *snap);
  }
  return result;
}

CommandResult run_logged_step(Engine& engine, std::string_view id, Json params) {
  Json logged = params.is_null() ? Json::object() : params;
  CommandResult result = run_command(engine, id, std::move(params));
  if (!result.ok()) return result;
  const CommandSpec* def = find_command(id);
  if (def != nullptr && def->changes_state) append_to_log(engine, *def, id, logged);
  wipe_password_members(logged);
  return result;
}

core::Result<Json, std::string> run_command_for_ui(Engine& engine, std::string_view id, Json params) {
  CommandResult result = run_command(engine, id, std::move(params));
  if (!result.ok()) return core::Err{result.error().text()};
  return std::move(result).value();
}

}  // namespace quorvel::engine
