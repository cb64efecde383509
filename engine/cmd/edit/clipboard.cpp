/*
 * Fills the engine's clipboard from a selection, and turns clipboard text back into cells. A copy
 * or cut resolves its ranges, packs separate or filtered ones into one block inside a copy of the
 * workbook, renders that block as text and, on request, HTML, and stores the result as the
 * clipboard record. In the other direction, text is split into a grid of fields, and each field is
 * parsed as cell input and refined with the matching HTML cell. The field budget is the one
 * setting shared across calls; it limits how much text is split.
 */
#include "engine/cmd/edit/clipboard.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/cell_input.hpp"
#include "engine/copy_mark.hpp"
#include "engine/cmd/edit/paste.hpp"
#include "engine/cmd/file/html_writer.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/restyle.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

// Unlimited until set_clipboard_text_field_budget lowers it.
std::atomic<std::size_t> clipboard_text_fields_allowed{std::numeric_limits<std::size_t>::max()};

// Stops at the largest 32-bit value instead of wrapping to a small position.
std::uint32_t clipboard_saturating_add(std::uint32_t a, std::uint64_t b) {
  const std::uint64_t s = std::uint64_t(a) + b;
  return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(s);
}

// Turns a text cell back into the number the HTML source recorded for it.
void apply_html_number(model::Cell& cell, std::string_view field, const HtmlCell* html, model::Workbook& workbook) {
  const model::StyleTable& styles = workbook.styles;
  if (html == nullptr || !html->is_number) return;
  // Acts only where parsing left plain text; a formula, number or boolean the parser recognised
  // stays.
  if (cell.formula || !cell.value.is_text()) return;
  const std::string& code = model::style_by_id(styles, cell.style).num_fmt_code();
  // A cell formatted as text keeps its digits as text.
  if (code == "@") return;
  // The text and HTML grids are matched by position alone. If the wording differs, they have
  // drifted apart and the number belongs to another cell.
  if (normalize_spaces(html->text) != normalize_spaces(field)) return;
  cell.value = std::isfinite(html->number) ? core::Value::number(html->number == 0 ? 0.0 : html->number)
                                           : core::Value::error(core::ErrorKind::Num);
  // A format is inferred from the field only for a General cell, so a more specific one stays.
  if (code == "General") {
    if (auto inferred = infer_number_format(field, html->number)) {
      cell.style = restyle_number_format_string(workbook.styles.mut(), cell.style, std::move(*inferred));
    }
  }
}

}  // namespace

EngineError multiple_selection_error() {
  return EngineError::message("This action won't work on multiple selections.");
}

// Cuts whole columns or rows down to the part in use; any other range is returned unchanged. With
// A1:D20 in use, column B becomes B1:B20 and row 5 becomes A5:D5. The start cell always stays in,
// so on an empty sheet the result is that one cell.
core::RangeRef clamp_to_used_range(const model::Sheet& sheet, const core::RangeRef& r) {
  const bool columns = r.is_whole_columns();
  const bool rows = !columns && r.is_whole_rows();
  if (!columns && !rows) return r;
  const std::uint32_t c0 = columns ? r.start.col : 0;
  std::uint32_t bottom = r.start.row, right = c0;
  if (const auto used = model::used_range(sheet)) {
    bottom = std::max(used->end.row, r.start.row);
    right = std::max(used->end.col, c0);
  }
  return core::RangeRef{r.start, {std::min(bottom, r.end.row), std::min(right, r.end.col)}};
}

// Packs several ranges into one block without gaps, starting at the first one's corner, in a copy
// of the workbook: A1:A3 with C1:C3 gives A1:B3. The ranges must share their rows or their
// columns, must not overlap and must fit on the sheet when joined; otherwise the result is none.
// The caller's workbook isn't changed.
std::optional<std::pair<model::Workbook, core::RangeRef>> compact_ranges_for_copy(
    const model::Workbook& workbook, std::size_t s, const std::vector<core::RangeRef>& ranges, bool keep_formulas) {
  if (ranges.empty()) return std::nullopt;
  const core::RangeRef& first = ranges.front();
  // A single range passes both tests and is then treated as horizontal.
  bool horizontal = true, vertical = true;
  for (const core::RangeRef& r : ranges) {
    horizontal = horizontal && r.start.row == first.start.row && r.end.row == first.end.row;
    vertical = vertical && r.start.col == first.start.col && r.end.col == first.end.col;
  }
  if (!horizontal && !vertical) return std::nullopt;
  std::vector<core::RangeRef> sorted = ranges;
  std::stable_sort(sorted.begin(), sorted.end(), [horizontal](const core::RangeRef& a, const core::RangeRef& b) {
    return horizontal ? a.start.col < b.start.col : a.start.row < b.start.row;
  });
  // After sorting, ranges that overlap at all include a pair of neighbours that do, so comparing
  // neighbours is enough.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1].overlaps(sorted[i])) return std::nullopt;
  }
  std::uint64_t length = 0;
  for (const core::RangeRef& r : sorted) length += horizontal ? r.cols() : r.rows();
  const core::CellRef top_left = sorted.front().start;
  std::uint64_t last_row = 0, last_col = 0;
  if (horizontal) {
    last_row = top_left.row + sorted.front().rows() - 1;
    last_col = top_left.col + length - 1;
  } else {
    last_row = top_left.row + length - 1;
    last_col = top_left.col + sorted.front().cols() - 1;
  }
  if (last_row > core::MAX_ROW || last_col > core::MAX_COL || s >= workbook.sheets.size()) return std::nullopt;
  const core::RangeRef block{top_left, {std::uint32_t(last_row), std::uint32_t(last_col)}};

  // Cells are read from the original and written to the copy. The packed block can cover source
  // cells that haven't been moved yet, and in a single sheet they would be overwritten first.
  model::Workbook copy = workbook;
  const model::Sheet& from = *workbook.sheets[s];
  model::Sheet& to = *model::sheet_mut(copy, s);
  // Everything the copy holds in the block has to go, spilled values and comments too, or
  // leftovers from between the ranges would show among the packed cells.
  model::clear_range(to, block);
  {
    to.spill_values.erase(block);
    auto& areas = to.spill_areas.edit();
    for (auto it = areas.begin(); it != areas.end();) it = block.contains(it->first) ? areas.erase(it) : std::next(it);
    to.comments.erase_if([&](const core::CellRef& cell, const model::Comment&) { return block.contains(cell); });
  }
  std::erase_if(to.merges, [&](const core::RangeRef& m) { return m.overlaps(block); });
  // Only the packed direction loses its line sizes. The other direction is the same for all ranges
  // and keeps its own.
  for (std::uint64_t i = 0; i < length; ++i) {
    if (horizontal)
      to.cols.erase(std::uint32_t(block.start.col + i));
    else
      to.rows.erase(std::uint32_t(block.start.row + i));
  }
  // The next free column or row in the block.
  std::uint32_t p = horizontal ? block.start.col : block.start.row;
  for (const core::RangeRef& r : sorted) {
    // For C1:C3 packed behind A1:A3, p is 1 and the start column 2, so dc is -1.
    const std::int64_t dr = horizontal ? 0 : std::int64_t(p) - r.start.row;
    const std::int64_t dc = horizontal ? std::int64_t(p) - r.start.col : 0;
    auto moved = [&](core::CellRef at) -> std::optional<core::CellRef> {
      const std::int64_t row = at.row + dr, col = at.col + dc;
      if (row < 0 || col < 0 || row > core::MAX_ROW || col > core::MAX_COL) return std::nullopt;
      return core::CellRef{std::uint32_t(row), std::uint32_t(col)};
    };
    std::vector<core::CellRef> positions;
    for (const model::CellEntry& e : model::cells_in_range(from.cells, r)) positions.push_back({e.row, e.col});
    // Spilled values are kept apart from the cells, so positions come from both stores; sorting
    // and removing repeats makes each one handled once.
    from.spill_values.for_each_in(r, [&](core::CellRef at, const core::Value&) { positions.push_back(at); });
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const core::CellRef at : positions) {
      const auto dest = moved(at);
      if (!dest) continue;
      const model::Cell* cell = model::get_cell(from.cells, at.row, at.col);
      // Without keep_formulas, or when a formula can't be moved, the cell falls through to the
      // code below and carries only its value.
      if (keep_formulas && cell != nullptr && cell->formula) {
        if (std::optional<model::Formula> moved = model::formula_moved(*cell->formula, dr, dc)) {
          model::set_cell(to, dest->row, dest->col,
                          model::Cell{cell->value, model::share_formula(std::move(*moved)), cell->style});
          continue;
        }
      }
      // value_at is used and not the cell's own value, so that a spilled position without a cell
      // still gives its result, with style 0.
      model::set_cell(to, dest->row, dest->col,
                      model::Cell{model::value_at(from, at.row, at.col), nullptr, cell != nullptr ? cell->style : 0});
    }
    for (const auto& [at, pic] : from.cell_pictures) {
      if (!r.contains(at)) continue;
      if (const auto dest = moved(at)) model::put_cell_picture(to, dest->row, dest->col, pic);
    }
    for (const auto& [at, note] : from.comments) {
      if (!r.contains(at)) continue;
      if (const auto dest = moved(at)) to.comments.insert_or_assign(*dest, note);
    }
    for (const core::RangeRef& m : from.merges) {
      // A merge that reaches out of the range is dropped, since its other part isn't in the block.
      if (!(r.contains(m.start) && r.contains(m.end))) continue;
      const auto a = moved(m.start);
      const auto b = moved(m.end);
      if (a && b) to.merges.push_back(core::RangeRef{*a, *b});
    }
    const std::uint64_t span = horizontal ? r.cols() : r.rows();
    for (std::uint64_t i = 0; i < span; ++i) {
      if (horizontal) {
        const std::uint32_t c = std::uint32_t(r.start.col + i);
        // Lines without stored settings are passed over; they were erased above and so have the
        // default size.
        if (const model::LineInfo* info = from.cols.lookup(c)) {
          if (const auto d = moved({r.start.row, c})) to.cols.insert_or_assign(d->col, *info);
        }
      } else {
        const std::uint32_t row = std::uint32_t(r.start.row + i);
        if (const model::LineInfo* info = from.rows.lookup(row)) {
          if (const auto d = moved({row, r.start.col})) to.rows.insert_or_assign(d->row, *info);
        }
      }
    }
    p = clipboard_saturating_add(p, span);
  }
  return std::make_pair(std::move(copy), block);
}

// Builds a complete clipboard record in one of three ways: the shown rows of a filtered range
// packed together, a single range taken as it is, or several ranges packed together. Text and HTML
// are then made from the record's own workbook, so they agree with the packed block. The workbook
// itself isn't changed, for a cut either; the record only notes it.
CommandResult copy_or_cut(Engine& engine, const Json& params, bool cut) {
  ParamReader read(params);
  const bool with_html = read.boolean("html").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  // Several ranges can be copied but not cut.
  if (cut && ranges->size() >= 2) return core::Err{multiple_selection_error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr || *sheet >= book->model->sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& source = *book->model->sheets[*sheet];

  EngineClipboard record;
  record.requested_range = ranges->empty() ? core::RangeRef{} : ranges->front();
  record.sheet = *sheet;
  // A range over a filtered list gives the rows the filter shows, as a block of their own. Whole
  // columns cut move whole, each cell along its own row, the hidden ones too.
  std::vector<core::RangeRef> shown;
  if (ranges->size() == 1 && !(cut && record.requested_range.is_whole_columns())) {
    shown = model::shown_row_bands(source, clamp_to_used_range(source, record.requested_range));
    // A single band equal to the range means no row is hidden. Emptying the list sends it down the
    // plain path, which needs no copy of the workbook.
    if (shown.size() == 1 && shown.front() == clamp_to_used_range(source, record.requested_range)) shown.clear();
  }
  if (!shown.empty()) {
    record.source_ranges = shown;
    // Formulas are kept here, moved along with their rows.
    auto compact = compact_ranges_for_copy(*book->model, *sheet, record.source_ranges, true);
    if (!compact) return core::Err{multiple_selection_error()};
    record.workbook = std::make_shared<const model::Workbook>(std::move(compact->first));
    record.range = compact->second;
  } else if (ranges->size() <= 1) {
    record.range = clamp_to_used_range(source, record.requested_range);
    // The record shares the book's present model instead of copying it.
    record.workbook = book->model;
  } else {
    // Each range is cut to the used part first; whole columns side by side then end at the same
    // row, unless they start below it.
    for (const core::RangeRef& r : *ranges) record.source_ranges.push_back(clamp_to_used_range(source, r));
    auto compact = compact_ranges_for_copy(*book->model, *sheet, record.source_ranges);
    if (!compact) return core::Err{multiple_selection_error()};
    record.workbook = std::make_shared<const model::Workbook>(std::move(compact->first));
    record.range = compact->second;
  }
  record.text = range_to_tsv(*record.workbook, record.sheet, record.range);
  std::optional<std::string> html;
  if (with_html) {
    html = range_to_html_table(*record.workbook, record.sheet, record.range, record.text.size());
  }
  record.book_id = book->id;
  record.cut = cut;
  record.sheet_identity = source.identity;
  record.serial = next_clipboard_serial();
  Json out = Json::object();
  out["range"] = core::range_ref_to_a1(record.range);
  out["text"] = record.text;
  if (html) out["html"] = std::move(*html);
  // Stored last, so a copy that fails on the way leaves the earlier clipboard in place.
  engine.clipboard = std::move(record);
  return out;
}

// Relaxed order is enough, as the number stands alone and no other data depends on it.
std::size_t clipboard_text_field_budget() { return clipboard_text_fields_allowed.load(std::memory_order_relaxed); }

void set_clipboard_text_field_budget(std::size_t fields) {
  // At least 1, because split_clipboard_text lowers the count before testing for zero; starting
  // from 0 it would wrap to a huge number.
  clipboard_text_fields_allowed.store(std::max<std::size_t>(fields, 1), std::memory_order_relaxed);
}

// Splits tab-separated text into rows of fields, with quotes around fields that hold tabs, line
// breaks or quotes. The text a, tab, "b, line break, c", line break, d gives two rows: one with a
// and the two-line field, one with d. Rows may differ in length.
TextGrid split_clipboard_text(std::string_view text) {
  TextGrid grid;
  std::vector<std::string> row;
  std::string field;
  bool field_started = false;  // the field has any character (a quote counts)
  std::size_t i = 0;
  const std::size_t n = text.size();
  std::size_t fields_left = clipboard_text_field_budget();
  while (i < n) {
    const char c = text[i];
    // A quote opens a quoted part only at the start of a field, so 5" keeps its quote. Text after
    // the closing quote is added to the same field, and a quoted part left open runs to the end of
    // the text.
    if (c == '"' && !field_started) {
      field_started = true;
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // Two quotes inside a quoted part stand for one.
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      continue;
    }
    ++i;
    // Dropped outside quotes, so CR LF ends a row just as LF does; inside quotes it is kept.
    if (c == '\r') continue;
    if (c == '\t') {
      row.push_back(std::move(field));
      field.clear();
      field_started = false;
      // When the budget runs out, the fields read so far are returned and the rest is dropped
      // without an error. A budget of 3 turns a, b, c, d on one line into a row of a, b, c.
      if (--fields_left == 0) {
        grid.push_back(std::move(row));
        return grid;
      }
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      field_started = false;
      grid.push_back(std::move(row));
      row.clear();
      if (--fields_left == 0) return grid;
    } else {
      field += c;
      field_started = true;
    }
  }
  // Adds the last row when the text has no final line break. With one, both are empty here and no
  // blank row appears; after a final tab, the row isn't empty and gets a last empty field.
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    grid.push_back(std::move(row));
  }
  return grid;
}

// Writes a split grid at the anchor and selects what it covers. The width is that of the longest
// row; cells to the right of a shorter row are selected but not written.
CommandResult paste_text_grid(EditTransaction& tx, const TextGrid& grid, core::CellRef anchor, std::size_t sheet,
                              const HtmlGrid& html) {
  if (sheet >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  std::size_t cols = 0;
  for (const auto& row : grid) cols = std::max(cols, row.size());
  // Refused before the first cell is written.
  if (!area_fits_on_sheet(anchor, grid.size(), cols)) return core::Err{paste_off_sheet_error()};
  for (std::size_t r = 0; r < grid.size(); ++r) {
    for (std::size_t c = 0; c < grid[r].size(); ++c) {
      const std::uint64_t row = std::uint64_t(anchor.row) + r;
      const std::uint64_t col = std::uint64_t(anchor.col) + c;
      if (row > core::MAX_ROW || col > core::MAX_COL) continue;
      const std::string& field = grid[r][c];
      auto parsed = parse_cell_input(field, sheet, std::uint32_t(row), std::uint32_t(col), tx.workbook);
      std::optional<model::Cell> cell;
      if (parsed.ok()) {
        cell = std::move(*parsed);
      } else {
        // A field the parser rejects is kept as plain text, so one bad formula doesn't stop the
        // paste.
        cell = model::Cell{core::Value::text(std::make_shared<const std::string>(field)), nullptr, 0};
      }
      if (cell) {
        // The HTML grid may be smaller than the text grid or empty; such cells go in as parsed.
        const HtmlCell* h = r < html.size() && c < html[r].size() ? &html[r][c] : nullptr;
        // The number comes first, as it depends on the format the parsed cell has before the HTML
        // style is applied.
        apply_html_number(*cell, field, h, tx.workbook);
        if (h != nullptr && !h->style.empty()) apply_html_cell_style(*h, field, *cell, tx.workbook.styles.mut());
      }
      auto put = tx.put_entry(sheet, std::uint32_t(row), std::uint32_t(col), std::move(cell));
      if (!put.ok()) return core::Err{put.error()};
    }
  }
  Json out = Json::object();
  // Returns early, as size() - 1 below would wrap for an empty grid; the selection stays as it
  // was.
  if (grid.empty() || cols == 0) {
    out["cols"] = 0;
    out["rows"] = 0;
    return out;
  }
  const core::CellRef end{std::uint32_t(std::min<std::uint64_t>(anchor.row + grid.size() - 1, core::MAX_ROW)),
                          std::uint32_t(std::min<std::uint64_t>(anchor.col + cols - 1, core::MAX_COL))};
  tx.selection.ranges = {core::RangeRef{anchor, end}};
  tx.selection.active_cell = anchor;
  out["cols"] = cols;
  out["rows"] = grid.size();
  return out;
}

}  // namespace quorvel::engine
