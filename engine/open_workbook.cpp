#include "engine/open_workbook.hpp"

#include <algorithm>
#include <atomic>

#include "engine/engine_records.hpp"
#include "engine/release_later.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine {

namespace {

constexpr std::uint64_t MAX_NEW_SHEETS = 255;

std::uint64_t next_workbook_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Prefs default_prefs() { return Prefs{}; }

Engine::Engine() = default;
Engine::Engine(const Engine&) = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(const Engine&) = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

void trim_kept_graphs(OpenWorkbook& book) {
  // The steps nearest the present are the ends of both stacks: take them in turn.
  std::size_t kept = 0;
  const std::size_t n = std::max(book.undo.size(), book.redo.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::vector<UndoStep>* stack : {&book.undo, &book.redo}) {
      if (i >= stack->size()) continue;
      UndoStep& step = (*stack)[stack->size() - 1 - i];
      if (step.graph && ++kept > KEPT_UNDO_GRAPHS) step.graph.reset();
    }
  }
}

void keep_history_before_change(Engine& engine, const OpenWorkbook& book) {
  std::shared_ptr<const detail::DispatchJournal::KeptHistory> kept;
  for (detail::DispatchJournal::Frame& frame : engine.journal.frames) {
    if (!frame.may_fail || frame.kept || frame.book_id != book.id) continue;
    // No change since any such command began: the stacks now are the ones each of them found.
    if (!kept) {
      kept = std::make_shared<const detail::DispatchJournal::KeptHistory>(
          detail::DispatchJournal::KeptHistory{book.undo, book.redo, book.history_version});
    }
    frame.kept = kept;
  }
}

calc::GraphSlot take_kept_graph(std::shared_ptr<calc::GraphSlot> graph) {
  if (graph.use_count() == 1) return std::move(*graph);
  return *graph;
}

void build_graphs_in_background(Engine& engine) {
  for (OpenWorkbook& book : engine.books) book.calc.graph.build_in_background();
}

OpenWorkbook* Engine::find_book(std::uint64_t id) {
  for (OpenWorkbook& book : books) {
    if (book.id == id) return &book;
  }
  return nullptr;
}

OpenWorkbook new_open_workbook(model::Workbook model, std::optional<std::filesystem::path> path, std::string name) {
  OpenWorkbook book;
  // What follows an open may never read the graph (a conversion saves at once): it is built when
  // first read, from the model as the recalculation leaves it.
  const bool graph_later = calc::recalculate_all_graph_later(book.calc, model);
  const core::CellRef active =
      model.active_sheet < model.sheets.size() ? model.sheets[model.active_sheet]->view_active : core::CellRef{};
  book.model = std::make_shared<const model::Workbook>(std::move(model));
  if (graph_later) book.calc.graph.build_later_from(book.model);
  book.saved_model = book.model;
  book.selection = {core::RangeRef::single(active)};
  book.active_cell = active;
  book.anchor_cell = active;
  book.name = std::move(name);
  book.path = std::move(path);
  book.history_version = 1;
  book.id = next_workbook_id();
  return book;
}

OpenWorkbook linked_open_workbook(const OpenWorkbook& source, std::string name) {
  OpenWorkbook book;
  book.calc = source.calc;
  book.model = std::make_shared<const model::Workbook>(snapshot_workbook(*source.model));
  book.saved_model = book.model;
  book.selection = source.selection;
  book.active_cell = source.active_cell;
  book.anchor_cell = source.anchor_cell;
  book.name = std::move(name);
  book.path = source.path;
  book.save_format = source.save_format;
  book.file = source.file;
  book.history_version = 1;
  book.id = next_workbook_id();
  return book;
}

std::size_t open_blank_book(Engine& engine) {
  // "Book" + the smallest n >= 1 that no unsaved book is named: from the kept numbers when the
  // books are the ones they were kept for, else found in one pass over the books.
  BookNumbers& numbers = engine.book_numbers;
  const std::size_t count = engine.books.size();
  if (!numbers.known || numbers.count != count || (count > 0 && numbers.last_id != engine.books.back().id)) {
    numbers.taken.clear();
    for (const OpenWorkbook& b : engine.books) {
      if (b.path || !b.name.starts_with("Book")) continue;
      if (const auto n = model::numbered_name(b.name, "Book", "")) numbers.taken.insert(*n);
    }
    numbers.first_free = 1;
    numbers.known = true;
  }
  while (numbers.taken.contains(numbers.first_free)) ++numbers.first_free;
  const std::uint64_t number = numbers.first_free;
  std::string name = "Book" + std::to_string(number);
  model::Workbook model = model::new_workbook();
  const std::uint64_t wanted = std::min(engine.prefs.sheets_in_new_workbook, MAX_NEW_SHEETS);
  while (model.sheets.size() < wanted) {
    model.sheets.push_back(model::share_sheet(new_sheet(model::next_free_sheet_name(model.sheets))));
  }
  engine.books.push_back(new_open_workbook(std::move(model), std::nullopt, std::move(name)));
  numbers.taken.insert(number);
  numbers.count = engine.books.size();
  numbers.last_id = engine.books.back().id;
  engine.active = engine.books.size() - 1;
  return engine.active;
}

void close_book(Engine& engine, std::size_t index) {
  if (index >= engine.books.size()) return;
  // The closed book is freed on the release thread, records, history and calculation state alike: the
  // cells of a large book, the versions its undo steps keep and its dependency graph take tens of
  // milliseconds to free, which the window closing it need not wait for.
  release_later(std::move(engine.books[index]));
  engine.books.erase(engine.books.begin() + static_cast<std::ptrdiff_t>(index));
  // The hidden windows keep naming the same windows: the closed one leaves the list, later ones move up.
  std::erase(engine.hidden_windows, index);
  for (std::size_t& hidden : engine.hidden_windows) {
    if (hidden > index) --hidden;
  }
  if (engine.active >= engine.books.size()) engine.active = engine.books.empty() ? 0 : engine.books.size() - 1;
}

std::string book_display_name(const OpenWorkbook& book) {
  if (book.path && book.path->has_filename()) return book.path->filename().string();
  return book.name;
}

void store_view_state(OpenWorkbook& book, const std::vector<SheetView>& views) {
  const model::Workbook& current = *book.model;
  auto differs = [&](const SheetView& v) {
    return v.sheet < current.sheets.size() && current.sheets[v.sheet]->view_top_left != v.top_left;
  };
  const bool active_differs = current.active_sheet < current.sheets.size() &&
                              current.sheets[current.active_sheet]->view_active != book.active_cell;
  if (!active_differs && std::none_of(views.begin(), views.end(), differs)) return;

  model::Workbook next = current;
  for (const SheetView& v : views) {
    if (differs(v)) model::sheet_mut(next, v.sheet)->view_top_left = v.top_left;
  }
  if (active_differs) model::sheet_mut(next, next.active_sheet)->view_active = book.active_cell;
  const bool was_clean = book.model == book.saved_model;
  book.model = std::make_shared<const model::Workbook>(std::move(next));
  if (was_clean) book.saved_model = book.model;
}

void switch_active_sheet(OpenWorkbook& book, std::size_t index) {
  const model::Workbook& current = *book.model;
  if (index >= current.sheets.size() || index == current.active_sheet) return;
  if (book.sheet_selections.size() < current.sheets.size()) {
    book.sheet_selections.resize(current.sheets.size(), Selection::at(core::CellRef{}));
  }
  if (current.active_sheet < book.sheet_selections.size()) {
    book.sheet_selections[current.active_sheet] = book.current_selection();
  }
  model::Workbook next = current;
  next.active_sheet = index;
  const bool was_clean = book.model == book.saved_model;
  book.model = std::make_shared<const model::Workbook>(std::move(next));
  if (was_clean) book.saved_model = book.model;
  book.set_selection(book.sheet_selections[index]);
}

model::Sheet new_sheet(std::string_view name) { return model::new_sheet(name); }

std::optional<std::size_t> OpenWorkbook::text_file_sheet() const {
  if (!file || !model || file->sheet_identity == 0) return std::nullopt;
  return model::sheet_with_identity(model->sheets, file->sheet_identity);
}

}  // namespace quorvel::engine
