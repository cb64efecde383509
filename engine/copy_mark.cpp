#include "engine/copy_mark.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace quorvel::engine {

namespace {

// The commands whose change keeps the mark: the pastes of the record (a paste of a cut that moved its
// cells empties the record itself), the sheet list's own changes, which leave every sheet's cells as
// they were and which the record follows by its sheet's identity, and the view's (zoom, frozen panes,
// gridlines), which change how a sheet is shown and no cell.
bool copy_mark_kept_by(std::string_view id) {
  static constexpr std::string_view kept[] = {"edit.paste", "edit.pasteSpecial", "home.insertCopiedCells",
                                              "home.insertSheet", "sheet.move"};
  return id.starts_with("view.") || std::find(std::begin(kept), std::end(kept), id) != std::end(kept);
}

// Whether going from `before` to `after` changed the sheet list alone: each sheet both hold is the same
// record in both (an undo or redo of a sheet moved, inserted, copied or deleted).
bool copy_mark_sheet_list_only(const model::Workbook& before, const model::Workbook& after) {
  std::unordered_map<std::uint64_t, const model::Sheet*> records;
  records.reserve(before.sheets.size());
  for (const model::SharedSheet& s : before.sheets) records.emplace(s->identity, s.get());
  for (const model::SharedSheet& s : after.sheets) {
    const auto it = records.find(s->identity);
    if (it != records.end() && it->second != s.get()) return false;
  }
  return true;
}

}  // namespace

std::uint64_t next_clipboard_serial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::optional<std::size_t> clipboard_source_sheet(const Engine& engine, const EngineClipboard& clip) {
  for (const OpenWorkbook& book : engine.books) {
    if (book.id == clip.book_id) return model::sheet_with_identity(book.model->sheets, clip.sheet_identity);
  }
  return std::nullopt;
}

bool copy_marked(const Engine& engine) { return engine.clipboard && (engine.clipboard->cut || engine.clipboard->marked); }

void end_copy_mark(Engine& engine) {
  if (!engine.clipboard) return;
  if (engine.clipboard->cut) {
    engine.clipboard.reset();
  } else {
    engine.clipboard->marked = false;
  }
}

namespace {

bool copy_mark_history_step(std::string_view id) { return id == "edit.undo" || id == "edit.redo"; }

}  // namespace

CopyMarkWatch watch_copy_mark(const Engine& engine, std::string_view id) {
  CopyMarkWatch watch;
  if (!copy_marked(engine)) return watch;
  watch.serial = engine.clipboard->serial;
  watch.books.reserve(engine.books.size());
  const bool history_step = copy_mark_history_step(id);
  for (const OpenWorkbook& book : engine.books) {
    watch.books.push_back({book.id, book.history_version, history_step ? book.model : nullptr});
  }
  return watch;
}

void settle_copy_mark(Engine& engine, std::string_view id, const CopyMarkWatch& watch) {
  // A record made by the command itself is marked afresh.
  if (watch.books.empty() || !copy_marked(engine) || engine.clipboard->serial != watch.serial) return;
  const bool history_step = copy_mark_history_step(id);
  bool ends = false;
  for (const CopyMarkWatch::Book& was : watch.books) {
    const OpenWorkbook* book = engine.find_book(was.id);
    if (book == nullptr || book->history_version == was.history_version) continue;
    // The command edited this workbook, or stepped through its history.
    if (history_step ? !copy_mark_sheet_list_only(*was.model, *book->model) : !copy_mark_kept_by(id)) ends = true;
  }
  // The source's workbook closed, or the source sheet went.
  if (!ends && !clipboard_source_sheet(engine, *engine.clipboard)) ends = true;
  if (ends) end_copy_mark(engine);
}

}  // namespace quorvel::engine
