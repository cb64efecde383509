/*
 * Turns a grid drag into target ranges, line counts and commands. Fill, cell-move, column-move and
 * freeze drags only write their target into the `GridDrag` while the pointer moves, and send
 * commands at the release. Column and row resizes instead send a command on every dragged frame,
 * so the release has no branch for them. Those repeated commands are folded into one undo step
 * through `app.drag_history_version` and `app.drag_undo_steps`, which `begin_gesture_undo` has to
 * set at the press. The fill and move source is not stored in the drag but read from the selection
 * each time, so the selection must stay put until the release.
 */
#include "ui/grid/grid_drags.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/open_workbook.hpp"
#include "engine/undo_merge.hpp"
#include "model/sheet_access.hpp"
#include "ui/error_display.hpp"
#include "ui/grid/selection_moves.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

namespace {

constexpr std::uint32_t FILL_DOWN_LIMIT = 1'000'000;

// A non-finite value prints as "0.00".
std::string two_decimals(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", std::isfinite(v) ? v : 0.0);
  return buf;
}

// A selection range may end above or to the left of its start; the comparisons and subtractions
// below need the corners in order.
core::RangeRef normalised(const core::RangeRef& r) { return core::RangeRef::spanning(r.start, r.end); }

// The comma-joined whole-line ranges of the selection when one of them holds the line, else the line.
std::string resize_lines(const engine::OpenWorkbook& book, std::uint32_t line, bool columns) {
  // Dragging the border of one selected header resizes all the selected whole lines. With B:C and
  // E:E selected, a drag on column index 4 gives "B:C,E:E", while one on index 6 gives just "G:G".
  std::string joined;
  bool holds = false;
  for (const core::RangeRef& raw : book.selection) {
    const core::RangeRef r = normalised(raw);
    const bool whole = columns ? r.is_whole_columns() : r.is_whole_rows();
    if (!whole) continue;
    if (!joined.empty()) joined += ",";
    joined += core::range_ref_to_a1(r);
    holds = holds || (columns ? line >= r.start.col && line <= r.end.col : line >= r.start.row && line <= r.end.row);
  }
  if (holds) return joined;
  if (columns) {
    const std::string letters = core::column_letters(line);
    return letters + ":" + letters;
  }
  const std::string n = std::to_string(std::uint64_t(line) + 1);
  return n + ":" + n;
}

void show_failure(UiApp& app, const Outcome& r) {
  if (!r) show_error_box(app, "Ombrisk", r.error());
}

struct Clamped {
  platform::Vec2 p;
  float dx = 0, dy = 0;
};

// The pointer clamped 1 pixel inside the cells, and the autoscroll speeds from the unclamped one.
Clamped clamp_pointer(const GridLayout& layout, platform::Vec2 pointer) {
  const Rect C = layout.cells;
  Clamped out;
  // `std::clamp` needs its low bound not above its high one, so the cells must be at least 2
  // pixels wide and high; the caller checks this first.
  out.p = {std::clamp(pointer.x, C.min.x + 1, C.max.x - 1), std::clamp(pointer.y, C.min.y + 1, C.max.y - 1)};
  // Scrolling starts inside the cells, 12 pixels from the left or top edge and 24 from the right
  // or bottom. It goes on while the pointer is outside, where the clamped point would no longer
  // tell.
  out.dx = pointer.x < C.min.x + 12 ? -30.0f : pointer.x > C.max.x - 24 ? 30.0f : 0.0f;
  out.dy = pointer.y < C.min.y + 12 ? -20.0f : pointer.y > C.max.y - 24 ? 20.0f : 0.0f;
  return out;
}

}  // namespace

core::RangeRef drag_source_range(const engine::OpenWorkbook& book) {
  return normalised(book.selection.empty() ? core::RangeRef::single(book.active_cell) : book.selection.back());
}

core::RangeRef fill_target(const core::RangeRef& raw, std::uint32_t row, std::uint32_t col) {
  const core::RangeRef s = normalised(raw);
  const std::int64_t R = row, K = col, r1 = s.start.row, r2 = s.end.row, c1 = s.start.col, c2 = s.end.col;
  // Distances outside the source, zero or negative within its span; signed 64-bit values keep the
  // subtractions from wrapping. For B2:C3 and the pointer at row 5, column 4 (from 0), dv is 3 and
  // dh is 2, so the fill goes down to B2:C6.
  const std::int64_t dv = std::max(R - r2, r1 - R), dh = std::max(K - c2, c1 - K);
  if (dv <= 0 && dh <= 0) return s;
  if (dv < dh) {
    // Here dh is positive, so a column not past the right edge must lie left of the source.
    if (K <= c2) return core::RangeRef{{s.start.row, col}, {s.end.row, s.end.col}};
    return core::RangeRef{{s.start.row, s.start.col}, {s.end.row, col}};
  }
  if (R > r2) return core::RangeRef{{s.start.row, s.start.col}, {row, s.end.col}};
  return core::RangeRef{{row, s.start.col}, {s.end.row, s.end.col}};
}

std::uint32_t freeze_count_at(const GridLayout& g, float x, float y, bool columns_axis) {
  const Rect C = g.cells;
  const float v = columns_axis ? x : y;
  const float lo = columns_axis ? C.min.x : C.min.y, hi = columns_axis ? C.max.x : C.max.y;
  const std::uint32_t last = columns_axis ? LAST_COL : LAST_ROW;
  // Written as a negation so that a NaN coordinate also gives 0.
  if (!(v > lo)) return 0;
  const std::uint32_t e = columns_axis ? g.column_at_x(v) : g.row_at_y(v);
  const float left = columns_axis ? g.column_x(e) : g.row_y(e);
  // The last line has no next line to take an edge from, so its far edge comes from its own size.
  const float right = e >= last ? left + float(columns_axis ? g.column_width(e) : g.row_height(e)) * g.scale
                                : (columns_axis ? g.column_x(e + 1) : g.row_y(e + 1));
  // Snaps to the nearer edge of the line under the pointer: past its middle the line is frozen
  // too, exactly at the middle it is not.
  std::uint32_t candidate = v - left > right - v ? e + 1 : e;
  // Pixels are divided by the scale because line offsets are in sheet units. A view of 40 pixels
  // or less leaves no room, and nothing can be frozen.
  const double room = std::max(0.0, double(hi - lo - 40) / g.scale);
  if (!(room > 0)) return 0;
  candidate = std::min(candidate, line_at_offset(columns_axis ? *g.cols : *g.rows, room));
  return std::min(candidate, last);
}

std::string column_width_toast(double w) {
  const double whole = std::round(w);
  // Both formulas give 1 at a width of 12, so the text does not jump there. A width of 6 shows
  // 0.50.
  const double chars = w <= 12 ? std::round(w / 12 * 100) / 100 : std::floor((w - 5) / 7 * 100 + 0.5) / 100;
  return "Width: " + two_decimals(chars) + " (" + std::to_string(std::int64_t(whole)) + " pixels)";
}

std::string row_height_toast(double h) {
  return "Height: " + two_decimals(0.75 * h) + " (" + std::to_string(std::int64_t(std::round(h))) + " pixels)";
}

void begin_gesture_undo(UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  app.drag_history_version = book ? book->history_version : 0;
  app.drag_undo_steps = 0;
}

void merge_repeated_undo_step(UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return;
  // An unchanged version means that the command recorded nothing, so a frame that repeats the same
  // size adds no step.
  if (book->history_version != app.drag_history_version) {
    // Each command of a drag frame records at most one step.
    ++app.drag_undo_steps;
    app.drag_history_version = book->history_version;
  }
  // Only the steps this drag recorded are joined, never one from before its press.
  if (app.drag_undo_steps < 2 || !engine::merge_last_undo_steps(app.engine)) return;
  // The merged pair counts as one step again: the first frame brings the count to 1, the second to
  // 2 and back to 1. If the merge is refused, the count stays and the next frame tries again.
  --app.drag_undo_steps;
  // Takes the version as it stands after the merge, so that a change made by merging is not
  // counted as a step of the next frame.
  app.drag_history_version = app.engine.active_book()->history_version;
}

void drag_reshaping_gesture(UiApp& app, GridDrag& drag, const GridLayout& g, const model::Sheet& sheet,
                            platform::Vec2 pointer) {
  (void)sheet;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return;
  const Rect C = g.cells;
  if (C.width() < 2 || C.height() < 2) return;  // no room to clamp into: the drag waits
  const Clamped c = clamp_pointer(g, pointer);
  const core::CellRef at = g.cell_at_point(c.p.x, c.p.y);
  if (auto* fill = std::get_if<DragFillHandle>(&drag)) {
    fill->moved = true;
    fill->target = fill_target(drag_source_range(*book), at.row, at.col);
    autoscroll(app, c.dx, c.dy);
  } else if (auto* move = std::get_if<DragMoveCells>(&drag)) {
    const core::RangeRef src = drag_source_range(*book);
    move->moved = true;
    // Keeps the grabbed cell under the pointer: with the source starting at row 1, grabbed at row
    // 3 and the pointer on row 7, the destination starts at row 5. The sum is signed so that going
    // above row 0 clamps instead of wrapping.
    move->dest_row = std::uint32_t(std::clamp<std::int64_t>(std::int64_t(src.start.row) + at.row - move->grab_row, 0, LAST_ROW));
    move->dest_col = std::uint32_t(std::clamp<std::int64_t>(std::int64_t(src.start.col) + at.col - move->grab_col, 0, LAST_COL));
    autoscroll(app, c.dx, c.dy);
  } else if (auto* cols = std::get_if<DragMoveColumns>(&drag)) {
    std::uint32_t t = at.col;
    // The target is the column to insert before, so past the middle of a column it is the next
    // one.
    if (pointer.x >= g.column_x(at.col) + float(g.column_width(at.col)) * g.scale * 0.5f) ++t;
    t = std::min(t, LAST_COL);
    cols->target_col = t;
    // Inserting before any column from the first moved one to the one just after the last changes
    // nothing. For C:D (2 to 3), targets 2, 3 and 4 are invalid.
    cols->target_valid = t < cols->first_col || t > cols->last_col + 1;
    autoscroll(app, c.dx, 0);
  } else if (auto* freeze = std::get_if<DragFreezePanes>(&drag)) {
    freeze->moved = true;
    freeze->count = freeze_count_at(g, pointer.x, pointer.y, freeze->axis == FreezeAxis::Columns);
  } else if (auto* rc = std::get_if<DragResizeColumn>(&drag)) {
    // Measured from the press, not from the previous frame, so rounding does not add up. At scale
    // 2, 40 pixels to the right turn a width of 64 into 84.
    const double w = std::max(0.0, double(pointer.x - rc->start_x) / g.scale + rc->start_width);
    Json p = Json::object();
    p["cols"] = resize_lines(*book, rc->col, true);
    p["width"] = std::int64_t(std::round(w));
    (void)run_ui_command(app, "home.columnWidth", std::move(p));
    merge_repeated_undo_step(app);
    app.toast = Toast{column_width_toast(w), app.clock()};
  } else if (auto* rr = std::get_if<DragResizeRow>(&drag)) {
    const double h = std::max(0.0, double(pointer.y - rr->start_y) / g.scale + rr->start_height);
    Json p = Json::object();
    p["rows"] = resize_lines(*book, rr->row, false);
    p["height"] = std::int64_t(std::round(h));
    (void)run_ui_command(app, "home.rowHeight", std::move(p));
    merge_repeated_undo_step(app);
    app.toast = Toast{row_height_toast(h), app.clock()};
  }
}

void release_reshaping_gesture(UiApp& app, const GridDrag& taken, const GridLayout& g, bool command_held) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return;
  const core::RangeRef src = drag_source_range(*book);
  if (const auto* fill = std::get_if<DragFillHandle>(&taken)) {
    // A drag that came back into the source has the source itself as target and sends nothing.
    if (!fill->moved || normalised(fill->target) == src) return;
    Json p = Json::object();
    p["source"] = core::range_ref_to_a1(src);
    p["target"] = core::range_ref_to_a1(normalised(fill->target));
    p["mode"] = command_held ? "alternate" : "series";
    show_failure(app, execute_command(app, "edit.autoFill", std::move(p)));
  } else if (const auto* cols = std::get_if<DragMoveColumns>(&taken)) {
    if (!cols->target_valid) return;
    Json p = Json::object();
    p["cols"] = core::range_ref_to_a1(core::RangeRef{{0, cols->first_col}, {LAST_ROW, cols->last_col}});
    p["before"] = cols->target_col;
    show_failure(app, execute_command(app, "sheet.moveColumns", std::move(p)));
  } else if (const auto* freeze = std::get_if<DragFreezePanes>(&taken)) {
    if (!freeze->moved) return;
    const bool rows_axis = freeze->axis == FreezeAxis::Rows;
    // The command sets both axes at once, so the axis not dragged keeps its present count.
    const std::uint32_t rows = rows_axis ? freeze->count : g.frozen_rows;
    const std::uint32_t cols_n = rows_axis ? g.frozen_cols : freeze->count;
    if (rows == g.frozen_rows && cols_n == g.frozen_cols) return;
    Json p = Json::object();
    // The cell named is the first one that stays unfrozen: 2 rows and 1 column give B3.
    p["cell"] = core::cell_ref_to_a1(core::CellRef{std::min(rows, LAST_ROW), std::min(cols_n, LAST_COL)});
    invoke_command(app, "view.freezePanes", std::move(p));
  } else if (const auto* move = std::get_if<DragMoveCells>(&taken)) {
    // Dropping the cells where they started must not cut them.
    if (!move->moved || (move->dest_row == src.start.row && move->dest_col == src.start.col)) return;
    Json cut = Json::object();
    cut["range"] = core::range_ref_to_a1(src);
    (void)run_ui_command(app, "edit.cut", std::move(cut));
    Json paste = Json::object();
    paste["at"] = core::cell_ref_to_a1(core::CellRef{move->dest_row, move->dest_col});
    // A move the engine refuses (onto rows a filter hides, part of an array or of a report) says why.
    show_failure(app, execute_command(app, "edit.paste", std::move(paste)));
  }
}

std::uint32_t fill_down_end(const model::Sheet& sheet, const core::RangeRef& raw) {
  const core::RangeRef s = normalised(raw);
  // The column on the left decides how far to fill; only a source starting in the first column
  // looks to its right.
  const std::uint32_t neighbour = s.start.col > 0 ? s.start.col - 1 : std::min(s.end.col + 1, LAST_COL);
  std::uint32_t e = s.end.row;
  std::uint32_t passed = 0;
  for (std::uint64_t i = std::uint64_t(s.end.row) + 1; i <= LAST_ROW && passed < FILL_DOWN_LIMIT; ++i, ++passed) {
    const std::uint32_t row = std::uint32_t(i);
    bool go_on = false;
    const model::Cell* cell = model::get_cell(sheet.cells, row, neighbour);
    if (cell && !cell->value.is_empty()) {
      go_on = true;
    } else if (cell && cell->formula) {
      // A formula with an empty result ends the data; spilled values are looked up only where the
      // neighbour has neither a value nor a formula.
      go_on = false;
    } else {
      const core::Value* spilled = sheet.spill_values.lookup(core::CellRef{row, neighbour});
      go_on = spilled && !spilled->is_empty();
    }
    if (!go_on) break;
    e = row;
  }
  return e;
}

bool fill_down_to_neighbour(UiApp& app, const model::Sheet& sheet, const core::RangeRef& raw) {
  const core::RangeRef s = normalised(raw);
  const std::uint32_t e = fill_down_end(sheet, s);
  if (e <= s.end.row) return false;
  Json p = Json::object();
  p["source"] = core::range_ref_to_a1(s);
  // The target includes the source rows: B2 beside data down to A10 gives B2:B10.
  p["target"] = core::range_ref_to_a1(core::RangeRef{{s.start.row, s.start.col}, {e, s.end.col}});
  (void)execute_command(app, "edit.autoFill", std::move(p));
  return true;
}

}  // namespace quorvel::ui::grid
