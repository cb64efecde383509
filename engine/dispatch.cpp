#include "engine/dispatch.hpp"

#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/copy_mark.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/release_later.hpp"
#include "engine/scrub.hpp"

namespace quorvel::engine {

namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

// What the dispatcher keeps of the active workbook while a command runs. Its undo and redo stacks
// are kept by the command's frame of the journal, and only once something changes them.
struct Snapshot {
  std::uint64_t book_id = 0;
  SharedWorkbook model;
  Selection selection;
};

// What a change of the history drops: the redo steps a change ends, undo steps past the limit.
struct DroppedSteps {
  std::vector<UndoStep> steps;
};

// Whether every sheet of `a` is a sheet of `b` (the same record), so that letting `a` go frees no
// cells: what it holds alone is the little its command changed outside the sheets.
bool sheets_shared(const model::Workbook& a, const model::Workbook& b) {
  if (model::same_runs(a.sheets, b.sheets)) return true;
  if (a.sheets.size() != b.sheets.size()) return false;
  for (std::size_t i = 0; i < a.sheets.size(); ++i) {
    if (a.sheets[i] != b.sheets[i]) return false;
  }
  return true;
}

// Whether a model that goes may take long to free: it holds sheets no kept version holds. Such models
// are freed beside the next commands; the others at once, which costs less than handing them over.
bool slow_to_free(const SharedWorkbook& gone, const model::Workbook& kept, const model::Workbook* also_kept) {
  if (!gone || gone.use_count() > 1) return false;
  return !sheets_shared(*gone, kept) && (also_kept == nullptr || !sheets_shared(*gone, *also_kept));
}

// Appends the run to the log. `params` is taken (moved) into the entry, made safe to keep in place,
// so the data is not copied again; for a row that keeps its parameters whole, into the entry's
// shared copy, beside a kept copy.
void append_to_log(Engine& engine, const CommandSpec& def, std::string_view id, Json& params) {
  std::vector<CommandRequest>& log = engine.action_log;
  if (log.size() >= ACTION_LOG_LIMIT) {
    const auto cut = log.begin() + static_cast<std::ptrdiff_t>(ACTION_LOG_TRIM);
    // A command that is still running may fail yet and take the log back to where it started.
    if (engine.journal.depth > 1) {
      engine.journal.trimmed.insert(engine.journal.trimmed.end(), std::make_move_iterator(log.begin()),
                                    std::make_move_iterator(cut));
    } else {
      // The entries trimmed away are freed on the release thread, all in one hand-over: each is
      // thousands of commands old, so its dozen or so blocks have left the processor's caches, and
      // freeing them here would cost every command after a trim about a microsecond (one entry a
      // command) that the commands before the log first filled never pay.
      release_later(
          std::vector<CommandRequest>(std::make_move_iterator(log.begin()), std::make_move_iterator(cut)));
    }
    log.erase(log.begin(), cut);
  }
  CommandRequest entry{std::string(id), Json(), nullptr};
  if (def.logs_whole_params) {
    entry.params = drop_password_members(params);
    remove_password_members(params);
    entry.whole_params = std::make_shared<const Json>(std::move(params));
  } else {
    keep_for_log(params);
    entry.params = std::move(params);
  }
  params = Json::object();
  log.push_back(std::move(entry));
}

void record_undo_step(Engine& engine, OpenWorkbook& book, const CommandSpec& def, Snapshot& snap) {
  keep_history_before_change(engine, book);
  std::shared_ptr<calc::GraphSlot> graph;
  if (book.replaced_graph.graph && book.replaced_graph.model == snap.model) graph = std::move(book.replaced_graph.graph);
  UndoStep step{undo_label(def.label), std::move(snap.selection.ranges), snap.selection.active_cell,
                snap.selection.anchor_cell, std::move(snap.model), std::move(graph)};
  // The steps that go may hold the last references to old models and graphs, which take long to
  // free: those are freed beside the next commands.
  DroppedSteps dropped;
  if (book.undo.size() >= MAX_UNDO_STEPS) {
    const auto cut = book.undo.begin() + static_cast<std::ptrdiff_t>(book.undo.size() - MAX_UNDO_STEPS + 1);
    dropped.steps.assign(std::make_move_iterator(book.undo.begin()), std::make_move_iterator(cut));
    book.undo.erase(book.undo.begin(), cut);
  }
  book.undo.push_back(std::move(step));
  for (UndoStep& s : book.redo) dropped.steps.push_back(std::move(s));
  book.redo.clear();
  trim_kept_graphs(book);
  ++book.history_version;
  DroppedSteps later;
  for (UndoStep& s : dropped.steps) {
    if (s.graph || slow_to_free(s.model, *book.model, book.undo.front().model.get())) later.steps.push_back(std::move(s));
  }
  if (!later.steps.empty()) release_later(std::move(later));
}

// Whether the protection of the workbook's structure or of one of its sheets differs between two
// versions. A sheet is matched by its place, else by its name; a sheet only one version has is passed
// over (undoing its insert or delete takes its protection with it).
bool protection_changed(const model::Workbook& before, const model::Workbook& after) {
  if (before.protected_structure != after.protected_structure || before.structure_password != after.structure_password) {
    return true;
  }
  if (model::same_runs(before.sheets, after.sheets)) return false;
  for (std::size_t i = 0; i < after.sheets.size(); ++i) {
    if (i < before.sheets.size() && before.sheets[i] == after.sheets[i]) continue;
    const model::Sheet& sheet = *after.sheets[i];
    const model::Sheet* old = nullptr;
    if (i < before.sheets.size() && before.sheets[i]->name == sheet.name) {
      old = before.sheets[i].get();
    } else if (const std::optional<std::size_t> found = model::sheet_index(before.sheets, sheet.name)) {
      old = before.sheets[*found].get();
    }
    if (old != nullptr && old->protection != sheet.protection) return true;
  }
  return false;
}

// Protecting or unprotecting is no step of the undo history, and the steps before it go: each holds
// the workbook as it was protected before, so undoing one would lift a protection without its
// password (or put back one the user lifted).
void forget_history(Engine& engine, OpenWorkbook& book) {
  if (book.undo.empty() && book.redo.empty()) return;
  keep_history_before_change(engine, book);
  DroppedSteps dropped;
  for (UndoStep& s : book.undo) dropped.steps.push_back(std::move(s));
  for (UndoStep& s : book.redo) dropped.steps.push_back(std::move(s));
  book.undo.clear();
  book.redo.clear();
  trim_kept_graphs(book);
  ++book.history_version;
  release_later(std::move(dropped));
}

// Records the undo step of a run that changed the book, or, when the run changed a protection,
// forgets the history instead.
void record_change(Engine& engine, OpenWorkbook& book, const CommandSpec& def, Snapshot& snap) {
  if (snap.model && book.model && protection_changed(*snap.model, *book.model)) {
    forget_history(engine, book);
  } else if (def.undoable) {
    record_undo_step(engine, book, def, snap);
  }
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

// Puts the active workbook back as the failed command found it; `kept` is the history its frame
// kept, none when nothing changed the history while it ran.
void restore_book(Engine& engine, Snapshot& snap, const detail::DispatchJournal::KeptHistory* kept) {
  OpenWorkbook* book = engine.find_book(snap.book_id);
  if (book == nullptr) return;
  book->model = std::move(snap.model);
  book->set_selection(std::move(snap.selection));
  if (kept != nullptr) {
    book->undo = kept->undo;
    book->redo = kept->redo;
    book->history_version = kept->history_version;
  }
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
  std::size_t index;
  FrameGuard(Engine& e, std::optional<std::uint64_t> book_id) : engine(e), index(e.journal.frames.size()) {
    ++engine.journal.depth;
    engine.journal.frames.push_back(detail::DispatchJournal::Frame{book_id, true, nullptr});
  }
  ~FrameGuard() {
    engine.journal.frames.resize(index);
    if (--engine.journal.depth == 0) engine.journal.trimmed.clear();
  }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

  detail::DispatchJournal::Frame& frame() { return engine.journal.frames[index]; }
  // The handler has returned: from here on the frame takes nothing back of what others change.
  // Gives the history the frame kept, if any.
  std::shared_ptr<const detail::DispatchJournal::KeptHistory> close() {
    frame().may_fail = false;
    return frame().kept;
  }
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

EngineError other_book_refusal(std::string_view id) {
  // The window shows the text after the id, so it names the command by its label.
  const CommandSpec* def = find_command(id);
  const std::string label = def != nullptr ? undo_label(def->label) : std::string(id);
  return EngineError::message("scripts can't run `" + std::string(id) + "`: A script acts only on its own workbook, and " +
                              label + " reaches the other open workbooks or their windows.");
}

std::optional<EngineError> script_refusal(std::string_view id, const CommandSpec& def, const Json& params) {
  if (def.reach.reaches_host(params)) return host_reach_refusal(id);
  if (def.reach.reaches_other_books()) return other_book_refusal(id);
  return std::nullopt;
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
  if (engine.scripts_running > 0) {
    if (std::optional<EngineError> refusal = script_refusal(id, *def, params)) return core::Err{std::move(*refusal)};
  }

  std::optional<Snapshot> snap;
  if (const OpenWorkbook* book = engine.active_book()) {
    snap = Snapshot{book->id, book->model, book->current_selection()};
  }
  if (params.is_null()) params = Json::object();

  FrameGuard frame(engine, snap ? std::optional(snap->book_id) : std::nullopt);
  // An edit ends a marked copy or cut: what the outermost command may end is noted before it runs.
  const CopyMarkWatch mark_watch = engine.journal.depth == 1 ? watch_copy_mark(engine, id) : CopyMarkWatch{};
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
  const std::shared_ptr<const detail::DispatchJournal::KeptHistory> kept = frame.close();
  if (failure) {
    if (snap) restore_book(engine, *snap, kept.get());
    forget_replaced_graphs(engine);
    restore_log(engine, log_length, trimmed_mark);
    return core::Err{EngineError::internal(std::string(id), std::move(*failure))};
  }

  // A command run by another one is part of it: the outer command alone is logged and recorded. A
  // script's steps record their own steps too, on the run's history, for its undo and redo.
  const bool inner = engine.journal.depth > 1;
  const bool records_own = !inner || engine.journal.depth == engine.journal.own_steps_depth;
  if (!result->ok()) {
    // A script or an import that fails part-way keeps the steps it ran (and their log entries); one
    // undo step takes the whole run back.
    if (def->keeps_steps_on_failure && snap) {
      OpenWorkbook* book = engine.find_book(snap->book_id);
      if (book != nullptr && book->model != snap->model) {
        if (records_own) record_change(engine, *book, *def, *snap);
        forget_replaced_graphs(engine);
        if (!inner) settle_copy_mark(engine, id, mark_watch);
        return std::move(*result);
      }
    }
    // Any other command that fails after it changed the workbook (one that ran others, or committed
    // more than one transaction) leaves it as it was.
    if (snap) {
      const OpenWorkbook* book = engine.find_book(snap->book_id);
      if (book != nullptr && book->model != snap->model) restore_book(engine, *snap, kept.get());
    }
    restore_log(engine, log_length, trimmed_mark);
    forget_replaced_graphs(engine);
    return std::move(*result);
  }
  if (!inner && def->changes_state) append_to_log(engine, *def, id, params);
  if (records_own && snap) {
    OpenWorkbook* book = engine.find_book(snap->book_id);
    if (book != nullptr && book->model != snap->model) record_change(engine, *book, *def, *snap);
  }
  forget_replaced_graphs(engine);
  if (!inner) settle_copy_mark(engine, id, mark_watch);
  // The model a step did not take may be the last hold on an old version: freed beside the next
  // commands when that may take long.
  if (snap && snap->model) {
    const OpenWorkbook* book = engine.find_book(snap->book_id);
    if (book == nullptr) {
      release_later(std::move(snap->model));
    } else if (book->model != snap->model && slow_to_free(snap->model, *book->model, nullptr)) {
      release_later(std::move(snap->model));
    }
  }
  return std::move(*result);
}

CommandResult run_as_own_step(Engine& engine, std::string_view id, Json params) {
  std::optional<Snapshot> snap;
  if (const OpenWorkbook* book = engine.active_book()) {
    snap = Snapshot{book->id, book->model, book->current_selection()};
  }
  CommandResult result = run_command(engine, id, std::move(params));
  if (!result.ok() || !snap) return result;
  const CommandSpec* def = find_command(id);
  OpenWorkbook* book = engine.find_book(snap->book_id);
  if (def != nullptr && book != nullptr && book->model != snap->model) record_change(engine, *book, *def, *snap);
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
