// The clipboard rows: copy, cut, paste of the engine's block or of foreign text, paste special and
// Cancel Copy.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/cmd/edit/clipboard.hpp"
#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/cmd/edit/html_clipboard.hpp"
#include "engine/cmd/edit/paste.hpp"
#include "engine/copy_mark.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/selection_ops.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// A target of more cells than this takes the block once, not as repeats.
constexpr std::uint64_t TILE_CELL_LIMIT = 4'000'000;

std::string_view without_trailing_newlines(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

core::CellRef first_of_last_range(const OpenWorkbook& book) {
  return book.selection.empty() ? book.active_cell : book.selection.back().start;
}

// The cells, notes and links of a cut's source bands, taken off their sheet.
void clear_cut_bands(EditTransaction& tx, std::size_t sheet, const std::vector<core::RangeRef>& bands) {
  model::Sheet* target = model::sheet_mut(tx.workbook, sheet);
  if (target == nullptr) return;
  for (const core::RangeRef& band : bands) {
    for (const model::PlacedCell& c : model::clear_range(*target, band)) tx.mark_changed(sheet, c.row, c.col);
    target->comments.erase_if([&](const core::CellRef& at, const model::Comment&) { return band.contains(at); });
    target->hyperlinks.erase_if([&](const core::CellRef& at, const auto&) { return band.contains(at); });
  }
}

}  // namespace

CommandResult copy(Engine& engine, const Json& params) { return copy_or_cut(engine, params, false); }
CommandResult cut(Engine& engine, const Json& params) { return copy_or_cut(engine, params, true); }

// Cancel Copy also drops what the format painter picked up.
CommandResult clear_clipboard(Engine& engine, const Json&) {
  engine.clipboard.reset();
  engine.picked_format.reset();
  return Json(nullptr);
}

namespace {

constexpr std::string_view FILTERED_BLOCK_PASTE_TEXT =
    "The pasted rows would land on rows a filter hides. Paste them where no row is hidden, or clear the filter "
    "first.";

}  // namespace

CommandResult paste_special(Engine& engine, const Json& params) {
  if (!engine.clipboard) return core::Err{EngineError::message("Nothing to paste.")};
  const EngineClipboard record = *engine.clipboard;
  ParamReader read(params);
  PasteWhat what = PasteWhat::all;
  if (const auto w = read.text("what")) {
    const auto parsed = paste_what_from_text(*w);
    if (!parsed) {
      return core::Err{invalid_params_owned("edit.pasteSpecial", "unknown `what`: " + std::string(*w))};
    }
    what = *parsed;
  }
  const std::string operation(
      read.choice("operation", {"none", "add", "subtract", "multiply", "divide"}).value_or("none"));
  const bool skip_blanks = read.boolean("skipBlanks").value_or(false);
  const bool transpose = read.boolean("transpose").value_or(false);
  const bool link = read.boolean("link").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  if (link && !record.source_ranges.empty()) return core::Err{multiple_selection_error()};

  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const core::RangeRef s = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  auto at = resolve_cell_arg(engine, params, "at", *sheet);
  if (!at.ok()) return core::Err{at.error()};

  PasteRequest request;
  request.anchor = at->value_or(s.start);
  const std::uint32_t rows = std::uint32_t(record.range.rows());
  const std::uint32_t cols = std::uint32_t(record.range.cols());
  request.block_rows = transpose ? cols : rows;
  request.block_cols = transpose ? rows : cols;
  if (s.rows() % request.block_rows == 0 && s.cols() % request.block_cols == 0 && s.cell_count() > 1 && !*at &&
      !s.is_whole_columns() && !s.is_whole_rows() && s.cell_count() <= TILE_CELL_LIMIT) {
    request.row_tiles = std::uint32_t(s.rows() / request.block_rows);
    request.col_tiles = std::uint32_t(s.cols() / request.block_cols);
  }
  request.same_book = record.book_id == book->id;
  const std::optional<std::size_t> here = model::sheet_with_identity(book->model->sheets, record.sheet_identity);
  // Another workbook, not a window of the same one (New Window's book holds the source's very sheets).
  request.leaves_book = !request.same_book && !record.outside_text && !here;
  // The source sheet where the sheet list has put it since the copy: a cut moves the cells of that
  // sheet, whatever its place now, and a cut whose sheet went has ended.
  const std::optional<std::size_t> live_sheet = request.same_book ? here : std::nullopt;
  if (record.cut && request.same_book && !live_sheet) {
    engine.clipboard.reset();
    return core::Err{EngineError::message("Nothing to paste.")};
  }
  // A cut of a filtered list's shown rows is pasted as a copy, and those rows are cleared with it.
  const bool shown_rows_cut = record.cut && !record.source_ranges.empty();
  request.move_cells = request.same_book && record.cut && what == PasteWhat::all && !shown_rows_cut;
  if (record.sheet >= record.workbook->sheets.size()) {
    return core::Err{EngineError::message("The copied sheet no longer exists.")};
  }
  request.source_workbook = record.workbook;
  request.source_sheet = record.sheet;
  request.source_range = record.range;
  request.transpose = transpose;
  request.skip_blanks = skip_blanks;
  request.target_sheet = *sheet;
  request.source_sheet_name = record.workbook->sheets[record.sheet]->name;
  // A move and a link name the source sheet of the workbook as it stands.
  if (live_sheet && (request.move_cells || link)) {
    request.source_workbook = book->model;
    request.source_sheet = *live_sheet;
    request.source_sheet_name = book->model->sheets[*live_sheet]->name;
  }
  request.link = link;
  request.what = what;
  request.operation = operation;
  if (!request.move_cells && *sheet < book->model->sheets.size()) {
    const std::uint64_t last_row = std::min<std::uint64_t>(
        std::uint64_t(request.anchor.row) + std::uint64_t(request.row_tiles) * request.block_rows - 1, core::MAX_ROW);
    const std::uint64_t last_col = std::min<std::uint64_t>(
        std::uint64_t(request.anchor.col) + std::uint64_t(request.col_tiles) * request.block_cols - 1, core::MAX_COL);
    request.filtered_rows = model::filtered_out_row_runs(
        *book->model->sheets[*sheet], core::RangeRef{request.anchor, {std::uint32_t(last_row), std::uint32_t(last_col)}});
    // A block of several rows would lose the rows that land on hidden ones: it is not pasted so.
    if (!request.filtered_rows.empty() && request.block_rows > 1) {
      return core::Err{EngineError::message(std::string(FILTERED_BLOCK_PASTE_TEXT))};
    }
  } else if (request.move_cells && *sheet < book->model->sheets.size() &&
             !(live_sheet == *sheet && request.anchor.row == record.range.start.row)) {
    // Moved cells land on every row below the anchor, as many as the cut holds: no more over rows a
    // filter hides than a copied block (a drag of cells by their border comes this way). Cells moved
    // along their own rows keep them, hidden or not.
    const core::CellRef end{
        std::uint32_t(std::min<std::uint64_t>(std::uint64_t(request.anchor.row) + request.block_rows - 1, core::MAX_ROW)),
        std::uint32_t(std::min<std::uint64_t>(std::uint64_t(request.anchor.col) + request.block_cols - 1, core::MAX_COL))};
    if (!model::filtered_out_row_runs(*book->model->sheets[*sheet], core::RangeRef{request.anchor, end}).empty()) {
      return core::Err{EngineError::message(std::string(FILTERED_BLOCK_PASTE_TEXT))};
    }
  }
  const bool clear_cut_rows = shown_rows_cut && request.same_book && what == PasteWhat::all;
  // The shown rows of a filtered table cut with its header would leave the rows its filter hides
  // behind, as records under a header moved away.
  if (clear_cut_rows && cut_holds_filtered_table_header(*book->model->sheets[*live_sheet], record.requested_range)) {
    return core::Err{EngineError::message(std::string(FILTERED_TABLE_HEADER_CUT_TEXT))};
  }

  auto result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (clear_cut_rows) clear_cut_bands(tx, *live_sheet, record.source_ranges);
    auto status = paste_into_range(request, tx);
    if (!status.ok()) return core::Err{status.error()};
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  if (request.move_cells || clear_cut_rows) engine.clipboard.reset();
  Json out = Json::object();
  const OpenWorkbook* after = engine.active_book();
  out["pasted"] = after != nullptr ? format_range_list(after->selection) : std::string();
  return out;
}

CommandResult paste(Engine& engine, const Json& params) {
  ParamReader read(params);
  const std::optional<std::string_view> text = read.text("text");
  const std::optional<std::string_view> html_text = read.text("html");
  if (read.error()) return core::Err{*read.error()};
  const bool foreign = text && !(engine.clipboard && without_trailing_newlines(engine.clipboard->text) ==
                                                         without_trailing_newlines(*text));
  if (!foreign) {
    if (!engine.clipboard) return core::Err{EngineError::message("Nothing to paste.")};
    Json inner = Json::object();
    inner["what"] = "all";
    const Json* at = find_param(params, "at");
    inner["at"] = at != nullptr ? *at : Json(nullptr);
    return paste_special(engine, inner);
  }
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto at = resolve_cell_arg(engine, params, "at", *sheet);
  if (!at.ok()) return core::Err{at.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const core::CellRef anchor = at->value_or(first_of_last_range(*book));
  const TextGrid grid = split_clipboard_text(*text);
  HtmlGrid html;
  if (html_text) html = parse_html_clipboard(*html_text);
  const std::size_t sheet_index = *sheet;
  if (grid.empty()) {
    // Nothing to write: the workbook stays as it is, with no undo step.
    Json out = Json::object();
    out["cols"] = 0;
    out["rows"] = 0;
    return out;
  }
  // Text of several rows from another program is no more pasted over rows a filter hides than a block
  // of the program's own.
  if (grid.size() > 1 && sheet_index < book->model->sheets.size()) {
    std::size_t cols = 1;
    for (const std::vector<std::string>& row : grid) cols = std::max(cols, row.size());
    const core::CellRef end{std::uint32_t(std::min<std::uint64_t>(anchor.row + grid.size() - 1, core::MAX_ROW)),
                            std::uint32_t(std::min<std::uint64_t>(anchor.col + cols - 1, core::MAX_COL))};
    if (!model::filtered_out_row_runs(*book->model->sheets[sheet_index], core::RangeRef{anchor, end}).empty()) {
      return core::Err{EngineError::message(std::string(FILTERED_BLOCK_PASTE_TEXT))};
    }
  }
  CommandResult pasted = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    return paste_text_grid(tx, grid, anchor, sheet_index, html);
  });
  // Another program's text pasted over cells is an edit like any other: the marked copy ends.
  if (pasted.ok()) end_copy_mark(engine);
  return pasted;
}
}  // namespace quorvel::engine::edit
