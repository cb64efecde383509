/*
 * Turns the active sheet's cells, or the text of one selected object, into titled excerpts for the
 * local AI panel. A job is first filled from the app's state; the worker's callback then enters
 * run_capture with only that job and a cancel flag, so it never reads the app. run_capture picks
 * the object path or the cell path, and both dereference the job's workbook unchecked, relying on
 * its test. Either path refuses a sheet that isn't visible. Reaching the emit limit shortens the
 * content and marks it partial instead of failing.
 */
#include "ui/local_ai/capture.hpp"

#include <cmath>
#include <set>

#include "display/display_text.hpp"
#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "model/workbook.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::local_ai {

using quorvel::local_ai::ExtractedContent;
using quorvel::local_ai::cut_at_boundary;
using quorvel::local_ai::push_excerpt;

CaptureJob local_ai_snapshot(const UiApp& app, std::size_t scope) {
  CaptureJob job;
  job.scope = scope;
  if (app.selected_object) job.selected_object = app.selected_object->id;
  if (const engine::OpenWorkbook* book = app.engine.active_book(); book && book->model) {
    job.has_workbook = true;
    // The job takes a share in the model, so the workbook stays alive for the worker even if the
    // book is closed meanwhile.
    job.workbook = book->model;
    job.selection = book->selection;
  }
  return job;
}

// Book id 7 at history version 12 gives "7:12", so the key changes whenever either number does.
std::optional<std::string> local_ai_workbook_key(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return std::nullopt;
  return std::to_string(book->id) + ":" + std::to_string(book->history_version);
}

namespace {

// Both corners are inclusive, so A1:B2 covers four cells. An empty selection matches nothing.
bool capture_in_selection(const std::vector<core::RangeRef>& ranges, std::uint32_t row, std::uint32_t col) {
  for (const auto& r : ranges)
    if (row >= r.start.row && row <= r.end.row && col >= r.start.col && col <= r.end.col) return true;
  return false;
}

// A line without an entry in the map takes the sheet's default size. Zero, negative, infinite and
// NaN sizes all count as not shown.
bool capture_line_shown(const model::LineMap& lines, std::uint32_t index, double default_size) {
  const auto found = lines.find(index);
  const double size = found == lines.end() ? default_size : model::effective_line_size(found->second, default_size);
  return std::isfinite(size) && size > 0;
}

// Of a merged range only the top-left cell is kept: with A1:C1 merged, A1 passes while B1 and C1
// are dropped. The first merge that contains the cell decides.
bool capture_hidden_by_merge(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  for (const auto& m : sheet.merges)
    if (row >= m.start.row && row <= m.end.row && col >= m.start.col && col <= m.end.col)
      return !(row == m.start.row && col == m.start.col);
  return false;
}

std::string capture_title(std::string_view sheet, std::string_view rest) {
  std::string title = std::string(sheet) + std::string(rest);
  return std::string(cut_at_boundary(title, CAPTURE_TITLE_LIMIT));
}

// An index past the end gives null, which callers turn into an error instead of reading outside
// the list.
const model::Sheet* capture_active_sheet(const model::Workbook& wb) {
  return wb.active_sheet < wb.sheets.size() ? wb.sheets[wb.active_sheet].get() : nullptr;
}

}  // namespace

// Works in two passes: gather candidate positions from stored cells and spilled values, then
// filter, format and emit them. Scope 1 takes the whole sheet; any other value takes the
// selection, and 2 adds formulas.
CaptureResult capture_cells(const CaptureJob& job, std::size_t scope, const std::atomic<bool>& cancel) {
  const model::Workbook& wb = *job.workbook;
  const model::Sheet* sheet = capture_active_sheet(wb);
  if (!sheet) return core::Err{std::string("No active sheet.")};
  if (sheet->visibility != model::SheetVisibility::Visible)
    return core::Err{std::string("Hidden sheets are excluded. Choose a visible sheet.")};
  const bool whole = scope == 1;
  ExtractedContent content{capture_title(sheet->name, std::string(" / ") + (whole ? "visible sheet" : "selected cells") +
                                                          " snapshot; hidden rows and columns excluded"),
                           {}};
  const auto wanted = [&](std::uint32_t row, std::uint32_t col) {
    return whole || capture_in_selection(job.selection, row, col);
  };
  // Relaxed order is enough because the flag only asks the loops to stop; no other data is handed
  // over through it.
  const auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
  const std::string_view cancel_text = "Preview cancelled.";

  // The set drops a position found both as a stored cell and as a spilled value, and orders the
  // output by row, then column.
  std::set<std::pair<std::uint32_t, std::uint32_t>> positions;
  std::size_t stored = 0;
  for (const model::CellEntry entry : model::all_cells(sheet->cells)) {
    if (cancelled()) return core::Err{std::string(cancel_text)};
    if (!wanted(entry.row, entry.col)) continue;
    positions.emplace(entry.row, entry.col);
    // Only wanted cells count here, so cells outside the selection don't use up the limit.
    if (++stored >= CAPTURE_STORED_LIMIT) break;
  }
  std::size_t spilled = 0;
  bool stop = false;
  for (auto it = sheet->spill_values.begin(); it != sheet->spill_values.end() && !stop; ++it) {
    if (cancelled()) return core::Err{std::string(cancel_text)};
    const core::CellRef at = (*it).first;
    // Unlike the stored count, this one includes spilled values outside the selection, which
    // bounds the walk itself.
    if (++spilled > CAPTURE_SPILLED_LIMIT) break;
    if (wanted(at.row, at.col)) positions.emplace(at.row, at.col);
  }
  // The stored limit is one above the emit limit, so a full gathering shows that there was more
  // than can be emitted: 25,000 stored cells stop at 20,001 positions and mark the content
  // partial.
  if (positions.size() >= CAPTURE_STORED_LIMIT) content.partial = true;

  std::size_t emitted = 0;
  for (const auto& [row, col] : positions) {
    if (cancelled()) return core::Err{std::string(cancel_text)};
    if (!wanted(row, col)) continue;
    if (!capture_line_shown(sheet->rows, row, sheet->default_row_height) ||
        !capture_line_shown(sheet->cols, col, sheet->default_col_width))
      continue;
    if (capture_hidden_by_merge(*sheet, row, col)) continue;
    // Hidden and merged-away cells were skipped above and don't count. The 20,001st remaining cell
    // ends the loop without being added.
    if (++emitted > CAPTURE_EMIT_LIMIT) {
      content.partial = true;
      break;
    }
    std::string text = display::cell_display_text(wb, *sheet, row, col);
    if (scope == 2 && !display::in_spill_range(*sheet, row, col)) {
      const model::Cell* cell = model::get_cell(sheet->cells, row, col);
      // A formula a protected sheet hides stays out of the prompt.
      if (cell && cell->formula && !display::formula_hidden(wb, *sheet, row, col)) {
        std::string formula = display::cell_edit_text(wb, *sheet, row, col);
        // The label below supplies its own equals sign, so one at the front of the edit text is
        // removed to avoid "==".
        if (!formula.empty() && formula.front() == '=') formula.erase(0, 1);
        text += "\nFormula: =";
        text += formula;
      }
    }
    // Rows and columns are zero-based in the model: row 1, column 1 on "My Data" becomes "My
    // Data!B2".
    const std::string location = sheet->name + "!" + core::column_letters(col) + std::to_string(row + 1);
    if (!push_excerpt(content, location, text)) break;
  }
  return content;
}

// Requires job.selected_object to be set, which run_capture checks. Shapes, charts and images are
// searched in that order and the first matching id ends the search.
CaptureResult capture_selected_object(const CaptureJob& job) {
  const model::Workbook& wb = *job.workbook;
  const model::Sheet* sheet = capture_active_sheet(wb);
  if (!sheet) return core::Err{std::string("No active sheet.")};
  if (sheet->visibility != model::SheetVisibility::Visible) return core::Err{std::string("Hidden sheets are excluded.")};
  ExtractedContent content{capture_title(sheet->name, " / selected object text; no linked cells or pixels"), {}};
  const std::uint32_t id = *job.selected_object;
  for (const model::Shape& shape : sheet->shapes) {
    if (shape.id != id) continue;
    // Icon and ink shapes are still found, but their text is left out, so the result is a success
    // without excerpts.
    if (shape.kind != model::ShapeKind::Icon && shape.kind != model::ShapeKind::Ink)
      push_excerpt(content, "Selected shape", shape.text);
    return content;
  }
  for (const model::Chart& chart : sheet->charts) {
    if (chart.id != id) continue;
    if (chart.title) push_excerpt(content, "Chart title", *chart.title);
    if (chart.x_title) push_excerpt(content, "X axis", *chart.x_title);
    if (chart.y_title) push_excerpt(content, "Y axis", *chart.y_title);
    return content;
  }
  for (const model::Image& image : sheet->images) {
    if (image.id != id) continue;
    push_excerpt(content, "Selected image description (not pixels)", image.alt);
    return content;
  }
  // An id that matches no object also gives a success with no excerpts, not an error.
  return content;
}

CaptureResult run_capture(const CaptureJob& job, const std::atomic<bool>& cancel) {
  if (!job.has_workbook || !job.workbook) return core::Err{std::string("Open a workbook first.")};
  // A selected object matters for scope 0 only; scopes 1 and 2 capture cells even while one is
  // selected.
  if (job.scope == 0 && job.selected_object) return capture_selected_object(job);
  return capture_cells(job, job.scope, cancel);
}

void start_local_ai_worker(UiApp& app, CaptureJob job) {
  // The job is moved into the callback, so the worker owns everything it reads.
  quorvel::local_ai::start_local_ai_worker(
      app.local_ai, [job = std::move(job)](const std::atomic<bool>& cancel) { return run_capture(job, cancel); });
}

void begin_local_ai_capture(UiApp& app) {
  // Snapshot and key are taken in the same call, before the capture is handed over, so both
  // describe the same state of the book.
  CaptureJob job = local_ai_snapshot(app, 0);
  quorvel::local_ai::begin_local_ai_capture(
      app.local_ai, local_ai_workbook_key(app),
      [job = std::move(job)](const std::atomic<bool>& cancel) { return run_capture(job, cancel); });
}

bool ask_local_ai(UiApp& app, widgets::Area& menu) {
  // Drawing the entry and testing it are one call, so the capture begins only on the pass that
  // reports the click.
  if (!widgets::menu_button(menu, widgets::tr(menu.ctx(), "Ask local AI")).clicked) return false;
  begin_local_ai_capture(app);
  return true;
}

}  // namespace quorvel::ui::local_ai
