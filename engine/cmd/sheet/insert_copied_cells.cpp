// Insert Copied Cells: room made for the clipboard's block at a target cell, the block pasted there,
// and for a cut of whole lines from this workbook the old lines deleted, all as one undo step and one
// log entry.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"

namespace quorvel::engine::sheet {

namespace {

std::string cell_text(std::uint32_t row, std::uint32_t col) { return core::cell_ref_to_a1(core::CellRef{row, col}); }

struct Composite {
  Json paste_result;
  core::RangeRef final_range;
};

core::Result<Composite, EngineError> run_composite(Engine& engine, const EngineClipboard& clip, std::size_t s,
                                                   core::CellRef at, const std::string& shift, bool move) {
  const core::RangeRef sel = clip.requested_range;
  const core::RangeRef blk = clip.range;
  const std::uint32_t r = at.row;
  const std::uint32_t c = at.col;
  core::CellRef anchor;
  core::RangeRef inserted;
  std::uint32_t inserted_lines = 0;
  const bool cols = sel.is_whole_columns();
  const bool rows = !cols && sel.is_whole_rows();
  CommandResult step = Json(nullptr);
  if (cols) {
    const std::uint32_t last = std::min<std::uint64_t>(std::uint64_t(c) + sel.end.col - sel.start.col, core::MAX_COL);
    Json p = Json::object();
    p["cols"] = lines_text(true, c, last);
    p["sheet"] = s;
    step = run_command(engine, "home.insertColumns", std::move(p));
    anchor = core::CellRef{blk.start.row, blk.start.col >= sel.start.col ? c + (blk.start.col - sel.start.col) : c};
    inserted = core::RangeRef{{0, c}, {core::MAX_ROW, last}};
    inserted_lines = last - c + 1;
  } else if (rows) {
    const std::uint32_t last = std::min<std::uint64_t>(std::uint64_t(r) + sel.end.row - sel.start.row, core::MAX_ROW);
    Json p = Json::object();
    p["rows"] = lines_text(false, r, last);
    p["sheet"] = s;
    step = run_command(engine, "home.insertRows", std::move(p));
    anchor = core::CellRef{blk.start.row >= sel.start.row ? r + (blk.start.row - sel.start.row) : r, blk.start.col};
    inserted = core::RangeRef{{r, 0}, {last, core::MAX_COL}};
    inserted_lines = last - r + 1;
  } else {
    const std::uint64_t r2 = std::uint64_t(r) + blk.end.row - blk.start.row;
    const std::uint64_t c2 = std::uint64_t(c) + blk.end.col - blk.start.col;
    if (r2 > core::MAX_ROW || c2 > core::MAX_COL) {
      return core::Err{EngineError::message("The copied cells don't fit on the sheet at this position.")};
    }
    inserted = core::RangeRef{{r, c}, {static_cast<std::uint32_t>(r2), static_cast<std::uint32_t>(c2)}};
    Json p = Json::object();
    p["range"] = core::range_ref_to_a1(inserted);
    p["shift"] = shift;
    p["sheet"] = s;
    step = run_command(engine, "home.insertCells", std::move(p));
    anchor = at;
  }
  if (!step.ok()) return core::Err{step.error()};

  // The insertion pushed cut lines at or after it; the paste reads from the workbook as it now stands.
  EngineClipboard adjusted = clip;
  if (move) {
    if (clip.sheet == s && (cols || rows)) {
      const std::uint32_t first_cut = cols ? sel.start.col : sel.start.row;
      const std::uint32_t point = cols ? c : r;
      if (first_cut >= point) {
        auto push = [&](core::RangeRef& range) {
          if (cols) {
            range.start.col = std::min<std::uint64_t>(std::uint64_t(range.start.col) + inserted_lines, core::MAX_COL);
            range.end.col = std::min<std::uint64_t>(std::uint64_t(range.end.col) + inserted_lines, core::MAX_COL);
          } else {
            range.start.row = std::min<std::uint64_t>(std::uint64_t(range.start.row) + inserted_lines, core::MAX_ROW);
            range.end.row = std::min<std::uint64_t>(std::uint64_t(range.end.row) + inserted_lines, core::MAX_ROW);
          }
        };
        push(adjusted.range);
        push(adjusted.requested_range);
      }
    }
    adjusted.workbook = engine.active_book()->model;
  }
  engine.clipboard = adjusted;

  Json paste = Json::object();
  paste["what"] = "all";
  paste["at"] = cell_text(anchor.row, anchor.col);
  paste["sheet"] = s;
  CommandResult pasted = run_command(engine, "edit.pasteSpecial", std::move(paste));
  if (!pasted.ok()) return core::Err{pasted.error()};

  core::RangeRef final_range = inserted;
  if (move) {
    const core::RangeRef cut = adjusted.requested_range;
    Json p = Json::object();
    p[cols ? "cols" : "rows"] = cols ? lines_text(true, cut.start.col, cut.end.col)
                                     : lines_text(false, cut.start.row, cut.end.row);
    p["sheet"] = clip.sheet;
    CommandResult deleted = run_command(engine, cols ? "home.deleteColumns" : "home.deleteRows", std::move(p));
    if (!deleted.ok()) return core::Err{deleted.error()};
    if (clip.sheet == s) {
      const std::uint32_t first = cols ? cut.start.col : cut.start.row;
      const std::uint32_t n = (cols ? cut.end.col : cut.end.row) - first + 1;
      const std::uint32_t ins = cols ? inserted.start.col : inserted.start.row;
      if (first < ins) {
        auto up = [&](std::uint32_t v) { return v >= n ? v - n : 0; };
        if (cols) {
          final_range.start.col = up(final_range.start.col);
          final_range.end.col = up(final_range.end.col);
        } else {
          final_range.start.row = up(final_range.start.row);
          final_range.end.row = up(final_range.end.row);
        }
      }
    }
  }
  return Composite{std::move(*pasted), final_range};
}

}  // namespace

CommandResult insert_copied_cells(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto at_param = resolve_cell_arg(engine, params, "at", *sheet);
  if (!at_param.ok()) return core::Err{at_param.error()};
  ParamReader read(params);
  const std::optional<std::string_view> given = read.text("shift");
  if (read.error()) return core::Err{*read.error()};
  std::string shift = "down";
  if (const auto text = given) {
    if (*text != "down" && *text != "right") {
      return core::Err{invalid_params_owned("home.insertCopiedCells",
                                            "unknown `shift`: " + std::string(*text) + " (down or right)")};
    }
    shift = std::string(*text);
  }
  if (!engine.clipboard) return core::Err{EngineError::not_available("home.insertCopiedCells", "the clipboard is empty")};
  OpenWorkbook& book = *engine.active_book();
  const EngineClipboard clip = *engine.clipboard;
  const core::RangeRef sel = clip.requested_range;
  if (sel.is_whole_columns() && sel.is_whole_rows()) {
    return core::Err{EngineError::message("The copy area is the whole sheet; there is no room to insert it.")};
  }
  core::CellRef at = book.selection.empty() ? book.active_cell : book.selection.back().start;
  if (*at_param) at = **at_param;
  const bool move = clip.cut && clip.book_id == book.id;
  if (move) {
    if (!sel.is_whole_columns() && !sel.is_whole_rows()) {
      return core::Err{EngineError::message(
          "Insert Cut Cells works on whole rows or columns; cut whole rows or columns, or use Paste.")};
    }
    if (clip.sheet == *sheet) {
      const bool cols = sel.is_whole_columns();
      const std::uint32_t target = cols ? at.col : at.row;
      const std::uint32_t first = cols ? sel.start.col : sel.start.row;
      const std::uint32_t last = cols ? sel.end.col : sel.end.row;
      if (target > first && target <= last) {
        return core::Err{EngineError::message("The cut rows or columns can't be inserted inside themselves.")};
      }
    }
  }

  const std::uint64_t book_id = book.id;
  const std::optional<EngineClipboard> kept_clipboard = engine.clipboard;

  // The dispatcher folds the commands run here into this one, and takes the workbook back when it fails.
  auto outcome = run_composite(engine, clip, *sheet, at, shift, move);

  OpenWorkbook* after = engine.find_book(book_id);
  if (!outcome.ok()) {
    engine.clipboard = kept_clipboard;
    return core::Err{outcome.error()};
  }
  if (after != nullptr) {
    after->set_selection(Selection{{outcome->final_range}, outcome->final_range.start, outcome->final_range.start});
    if (engine.clipboard && engine.clipboard->book_id == after->id) engine.clipboard.reset();
  }
  return std::move(outcome->paste_result);
}

}  // namespace quorvel::engine::sheet
