// Insert Copied Cells: room made for the clipboard's block at a target cell, the block pasted there,
// and for a cut of whole lines from this workbook the old lines deleted, all as one undo step and one
// log entry.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/hidden_rows.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::sheet {

namespace {

std::string cell_text(std::uint32_t row, std::uint32_t col) { return core::cell_ref_to_a1(core::CellRef{row, col}); }

// The rows of `range` that no filter hides.
std::uint64_t shown_row_count(const model::Sheet& sheet, const core::RangeRef& range) {
  std::uint64_t n = 0;
  for (const core::RangeRef& band : model::shown_row_bands(sheet, range)) n += band.rows();
  return n;
}

struct Composite {
  Json paste_result;
  core::RangeRef final_range;
};

// A filter whose header row is among the shown rows cut: it goes with them, and the rows it hid, which
// stay where they were, are shown.
struct FilterMovedWithRows {
  model::AutoFilter filter;
  std::uint64_t header_index = 0;        // the header's place among the moved rows
  std::uint64_t data_rows = 0;           // its data rows among them
  std::vector<std::uint32_t> hidden;     // the rows it hid, where they will be once the cut is gone
};

// Whether the shown rows of `sel` (whole rows of `source`) may move without the rows a filter hides
// among them, and what becomes of the sheet's filter when its header goes with them (nothing when
// it stays). `at` is the first row the rows are inserted before, on the same sheet when `same_sheet`.
core::Result<std::optional<FilterMovedWithRows>, EngineError> filter_moved_with_rows(const model::Sheet& source,
                                                                                    const core::RangeRef& sel,
                                                                                    std::uint32_t at, bool same_sheet,
                                                                                    std::uint64_t moved) {
  const auto header_cut = [&](std::uint32_t row) { return sel.start.row <= row && row <= sel.end.row; };
  if (cut_holds_filtered_table_header(source, sel)) {
    return core::Err{EngineError::message(std::string(FILTERED_TABLE_HEADER_CUT_TEXT))};
  }
  const auto& af = source.autofilter;
  if (!af || af->criteria.empty() || !header_cut(af->range.start.row)) return std::optional<FilterMovedWithRows>{};
  if (!same_sheet) return core::Err{EngineError::message(std::string(FILTERED_TABLE_HEADER_CUT_TEXT))};
  FilterMovedWithRows out;
  out.filter = *af;
  const std::uint32_t h = af->range.start.row;
  out.header_index = h > sel.start.row ? shown_row_count(source, core::RangeRef{sel.start, {h - 1, sel.end.col}}) : 0;
  const std::uint32_t data_end = std::min(af->range.end.row, sel.end.row);
  out.data_rows = data_end > h ? shown_row_count(source, core::RangeRef{{h + 1, sel.start.col}, {data_end, sel.end.col}}) : 0;
  // Each hidden row moves down by the rows inserted above it and up by the cut rows above it, which
  // are deleted: both walked once, top to bottom.
  const std::vector<core::RangeRef> cut_bands = model::shown_row_bands(source, sel);
  std::size_t band = 0;
  std::uint64_t deleted_above = 0;
  for (const model::RowRun& run : model::filtered_out_row_runs(source, af->range)) {
    for (std::uint64_t p = run.first; p <= run.last; ++p) {
      while (band < cut_bands.size() && cut_bands[band].end.row < p) deleted_above += cut_bands[band++].rows();
      const std::uint64_t now = p + (at <= p ? moved : 0) - deleted_above;
      if (now <= core::MAX_ROW) out.hidden.push_back(std::uint32_t(now));
    }
  }
  return std::optional<FilterMovedWithRows>{std::move(out)};
}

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
  bool shown_rows_moved = false;
  std::optional<FilterMovedWithRows> moved_filter;
  if (cols) {
    const std::uint32_t last = std::min<std::uint64_t>(std::uint64_t(c) + sel.end.col - sel.start.col, core::MAX_COL);
    Json p = Json::object();
    p["cols"] = lines_text(true, c, last);
    p["sheet"] = s;
    step = run_command(engine, "home.insertColumns", std::move(p));
    anchor = core::CellRef{blk.start.row, blk.start.col >= sel.start.col ? c + (blk.start.col - sel.start.col) : c};
    inserted = core::RangeRef{{0, c}, {core::MAX_ROW, last}};
    inserted_lines = last - c + 1;
  } else if (rows && move && !clip.source_ranges.empty()) {
    // Rows cut from a filtered list: the rows it showed move, as one block; those it hides stay.
    const model::Sheet& source = *engine.active_book()->model->sheets[clip.sheet];
    const std::uint64_t shown = shown_row_count(source, sel);
    if (shown == 0) return core::Err{EngineError::message("Every cut row is hidden by a filter; nothing to insert.")};
    const std::uint64_t before_block =
        clip.source_ranges.front().start.row > sel.start.row
            ? shown_row_count(source, core::RangeRef{sel.start, {clip.source_ranges.front().start.row - 1, sel.end.col}})
            : 0;
    auto carried = filter_moved_with_rows(source, sel, r, clip.sheet == s, shown);
    if (!carried.ok()) return core::Err{carried.error()};
    moved_filter = std::move(*carried);
    const std::uint32_t last = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(r) + shown - 1, core::MAX_ROW));
    Json p = Json::object();
    p["rows"] = lines_text(false, r, last);
    p["sheet"] = s;
    step = run_command(engine, "home.insertRows", std::move(p));
    anchor = core::CellRef{std::uint32_t(std::min<std::uint64_t>(r + before_block, core::MAX_ROW)), blk.start.col};
    inserted = core::RangeRef{{r, 0}, {last, core::MAX_COL}};
    inserted_lines = last - r + 1;
    shown_rows_moved = true;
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
        if (!shown_rows_moved) push(adjusted.range);
        push(adjusted.requested_range);
      }
    }
    if (shown_rows_moved) {
      // The block is the shown rows' own copy; pasted as a copy, the deletion below takes them away.
      adjusted.cut = false;
    } else {
      adjusted.workbook = engine.active_book()->model;
    }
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
      // Only the shown rows of a filtered cut were deleted.
      const std::uint32_t n = shown_rows_moved ? inserted_lines : (cols ? cut.end.col : cut.end.row) - first + 1;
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
  if (moved_filter) {
    // The filter stands over its header and data rows where they went; the rows it hid come back.
    const FilterMovedWithRows& f = *moved_filter;
    CommandResult refiltered = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
      auto sheet = sheet_mut_or_error(tx.workbook, s);
      if (!sheet.ok()) return core::Err{sheet.error()};
      for (std::uint32_t row : f.hidden) model::set_rows_hidden(**sheet, row, row, false);
      const std::uint64_t header = std::uint64_t(final_range.start.row) + f.header_index;
      const std::uint64_t end = std::min<std::uint64_t>(header + f.data_rows, core::MAX_ROW);
      if (header <= core::MAX_ROW) {
        model::AutoFilter moved = f.filter;
        moved.range = core::RangeRef{{std::uint32_t(header), f.filter.range.start.col}, {std::uint32_t(end), f.filter.range.end.col}};
        (*sheet)->autofilter = std::move(moved);
        apply_autofilter(tx.workbook, s);
      }
      return Json(nullptr);
    });
    if (!refiltered.ok()) return core::Err{refiltered.error()};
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
  EngineClipboard clip = *engine.clipboard;
  const core::RangeRef sel = clip.requested_range;
  if (sel.is_whole_columns() && sel.is_whole_rows()) {
    return core::Err{EngineError::message("The copy area is the whole sheet; there is no room to insert it.")};
  }
  core::CellRef at = book.selection.empty() ? book.active_cell : book.selection.back().start;
  if (*at_param) at = **at_param;
  const bool move = clip.cut && clip.book_id == book.id;
  if (move) {
    // The cut lines are those of the source sheet wherever it stands now; a cut whose sheet went has ended.
    const std::optional<std::size_t> live = model::sheet_with_identity(book.model->sheets, clip.sheet_identity);
    if (!live) {
      engine.clipboard.reset();
      return core::Err{EngineError::message("Nothing to paste.")};
    }
    clip.sheet = *live;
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
