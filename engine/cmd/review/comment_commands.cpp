// The Comments and Notes groups: stepping to the previous or next threaded comment, the Comments pane
// and Show All Notes switches, and turning every note into a threaded comment.

#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/cmd/review/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/selection_ops.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine::review {

namespace comment_commands_cpp {

using CommentPosition = std::tuple<std::size_t, std::uint32_t, std::uint32_t>;  // sheet, row, column

// Threaded comments of the visible sheets, by sheet, row and column.
std::vector<CommentPosition> comment_positions(const model::Workbook& wb) {
  // Filled in ascending order of sheet, row and column, which the binary searches in
  // step_to_comment depend on.
  std::vector<CommentPosition> out;
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    const model::Sheet& sheet = *wb.sheets[s];
    // Stepping must not land on a sheet the user can't see.
    if (sheet.visibility != model::SheetVisibility::Visible) continue;
    for (const auto& [at, comment] : sheet.comments) {
      if (comment.threaded) out.emplace_back(s, at.row, at.col);
    }
  }
  return out;  // the map is ordered by row, then column
}

// Selects the nearest threaded comment after or before the active cell, wrapping round at either
// end. With comments at (0,2,1), (0,5,0) and (2,0,3) and the active cell at (0,2,1), forward goes
// to (0,5,0) and backward wraps to (2,0,3).
CommandResult step_to_comment(Engine& engine, bool forward) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::vector<CommentPosition> positions = comment_positions(*book->model);
  if (positions.empty()) return core::Err{EngineError::message("There are no comments in this workbook.")};
  // The active cell need not hold a comment; its position is just a point in the same ordering.
  const CommentPosition here{book->model->active_sheet, book->active_cell.row, book->active_cell.col};
  CommentPosition target;
  if (forward) {
    // upper_bound finds the first position strictly after the active cell, so a comment on that
    // cell is not chosen again while another exists.
    auto it = std::upper_bound(positions.begin(), positions.end(), here);
    target = it == positions.end() ? positions.front() : *it;
  } else {
    // lower_bound finds the first position not before the active cell, so the element ahead of it
    // is strictly earlier.
    auto it = std::lower_bound(positions.begin(), positions.end(), here);
    target = it == positions.begin() ? positions.back() : *std::prev(it);
  }
  const auto [sheet_index, row, col] = target;
  if (sheet_index != book->model->active_sheet) switch_active_sheet(*book, sheet_index);
  const model::Sheet& sheet = *book->model->sheets[sheet_index];
  const core::CellRef cell{row, col};
  std::vector<core::RangeRef> ranges = {core::RangeRef::single(cell)};
  // In a merged area the selection grows to the whole area, while the active cell stays the one
  // that holds the comment.
  expand_to_merges(ranges, sheet);
  book->set_selection(Selection{std::move(ranges), cell, cell});
  Json out = Json::object();
  out["sheet"] = sheet.name;
  out["cell"] = core::cell_ref_to_a1(cell);
  return out;
}

// Sets the flag to `on` when given and flips it otherwise, then reports the resulting state.
Json switched(bool& flag, const Json& params) {
  flag = get_bool_param(params, "on").value_or(!flag);
  Json out = Json::object();
  out["on"] = flag;
  return out;
}

}  // namespace comment_commands_cpp

using namespace comment_commands_cpp;

CommandResult previous_comment(Engine& engine, const Json&) { return step_to_comment(engine, false); }
CommandResult next_comment(Engine& engine, const Json&) { return step_to_comment(engine, true); }

// Both switches live on the engine and not in a workbook, so neither needs an open workbook or a
// transaction here.
CommandResult show_comments(Engine& engine, const Json& params) { return switched(engine.comments_pane_open, params); }
CommandResult show_all_notes(Engine& engine, const Json& params) { return switched(engine.show_all_notes, params); }

CommandResult convert_to_comments(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // Sheets with notes are collected first, so that a workbook without any returns 0 and starts no
  // transaction. Hidden sheets are included, unlike in stepping.
  std::vector<std::size_t> with_notes;
  for (std::size_t s = 0; s < book->model->sheets.size(); ++s) {
    for (const auto& entry : book->model->sheets[s]->comments) {
      if (!entry.second.threaded) {
        with_notes.push_back(s);
        // One note is enough to list the sheet, and stopping here keeps each index in the list
        // once.
        break;
      }
    }
  }
  if (with_notes.empty()) return Json{{"converted", 0}};
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    std::uint64_t converted = 0;
    for (std::size_t s : with_notes) {
      auto sheet = sheet_mut_or_error(tx.workbook, s);
      if (!sheet.ok()) return core::Err{sheet.error()};
      model::Sheet& target = **sheet;
      for (std::size_t i = 0; i < target.comments.size(); ++i) {
        // The iterator is taken afresh on each pass and the key is copied before lookup_mut, so
        // nothing obtained earlier is used after the map is opened for writing. Counting by index
        // works because converting a note leaves its key unchanged.
        const auto entry = target.comments.begin() + std::ptrdiff_t(i);
        if (entry->second.threaded) continue;
        const core::CellRef cell = entry->first;
        model::Comment* changed = target.comments.lookup_mut(cell);
        changed->threaded = true;
        changed->visible = false;
        ++converted;
      }
    }
    return Json{{"converted", converted}};
  });
}

}  // namespace quorvel::engine::review
