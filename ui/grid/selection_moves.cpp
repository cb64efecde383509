/*
 * Turns grid gestures into commands, scroll offsets and hit-test answers. The autofit functions
 * only build a command's id and JSON text for the caller, while the move and send functions pass
 * their parameters on at once to one of the app's command runners. Automatic scrolling bypasses
 * commands and writes the active sheet's offset directly.
 */
#include "ui/grid/selection_moves.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "ui/grid/outline_gutter.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

namespace {

bool selection_moves_inside(platform::Rect r, float x, float y) { return x >= r.min.x && x <= r.max.x && y >= r.min.y && y <= r.max.y; }

bool in_any_pane(const PaneRects& panes, float x, float y) {
  for (const platform::Rect& r : panes)
    if (selection_moves_inside(r, x, y)) return true;
  return false;
}

}  // namespace

GridCommand autofit_rows_command(std::span<const core::RangeRef> selection, std::uint32_t row) {
  for (const core::RangeRef& r : selection) {
    // A range's corners may come in either order, so both axes are sorted before the test. Empty
    // parameters are returned for a row inside a whole-row range; otherwise the row is named
    // explicitly.
    const bool whole_rows = std::min(r.start.col, r.end.col) == 0 && std::max(r.start.col, r.end.col) == LAST_COL;
    if (whole_rows && row >= std::min(r.start.row, r.end.row) && row <= std::max(r.start.row, r.end.row))
      return {"home.autofitRowHeight", "{}"};
  }
  nlohmann::json p = nlohmann::json::object();
  // Rows count from 0 here and from 1 in the command text: row 4 becomes "5:5".
  p["rows"] = std::to_string(row + 1) + ":" + std::to_string(row + 1);
  return {"home.autofitRowHeight", p.dump()};
}

GridCommand autofit_columns_command(std::span<const core::RangeRef> selection, std::uint32_t col) {
  for (const core::RangeRef& r : selection) {
    const bool whole_cols = std::min(r.start.row, r.end.row) == 0 && std::max(r.start.row, r.end.row) == LAST_ROW;
    if (whole_cols && col >= std::min(r.start.col, r.end.col) && col <= std::max(r.start.col, r.end.col))
      return {"home.autofitColumnWidth", "{}"};
  }
  nlohmann::json p = nlohmann::json::object();
  const std::string letters = core::column_letters(col);
  p["cols"] = letters + ":" + letters;
  return {"home.autofitColumnWidth", p.dump()};
}

void move_selection(bool extend, bool jump, UiApp& app, std::int64_t dr, std::int64_t dc) {
  Json p = Json::object();
  p["dr"] = dr;
  p["dc"] = dc;
  p["extend"] = extend;
  p["jump"] = jump;
  (void)run_ui_command(app, "selection.move", std::move(p));
  // The command's result is dropped, so the reveal is requested whether or not the selection
  // moved.
  app.reveal_active_cell = true;
  app.reveal_extend = extend;
}

void send_cell_input(UiApp& app, core::CellRef cell, std::string_view input) {
  Json params = Json::object();
  params["cell"] = core::cell_ref_to_a1(cell);
  params["input"] = input;
  invoke_command(app, "cell.set", std::move(params));
}

void send_zoom_percent(UiApp& app, std::uint16_t percent) {
  engine::Json params = engine::Json::object();
  params["percent"] = percent;
  (void)run_engine_command(app, "view.zoom", std::move(params));
}

engine::Json outline_command_params(const OutlineCommand& c) {
  engine::Json p = engine::Json::object();
  // The axis name itself is the JSON key. Showing levels sends one value under it; other outline
  // commands send the range there and the level beside it.
  if (c.id == "data.showLevels") {
    p[c.axis] = c.show_levels;
  } else {
    p[c.axis] = c.range;
    p["level"] = c.level;
  }
  return p;
}

void send_outline_command(UiApp& app, const OutlineCommand& c) { invoke_command(app, c.id, outline_command_params(c)); }

void autoscroll(UiApp& app, float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  ScrollOffset* o = sheet_scroll_offset_mut(app);
  if (!o) return;
  const float x = std::max(0.0f, o->x + dx), y = std::max(0.0f, o->y + dy);
  o->x = std::isnan(x) ? 0 : x;
  o->y = std::isnan(y) ? 0 : y;
}

bool fill_handle_hit(platform::Rect handle, const PaneRects& panes, float x, float y) {
  // The pane test rejects a handle that has scrolled out of the panes, where its rectangle still
  // has coordinates but is not on show.
  return panes.count > 0 && selection_moves_inside(handle, x, y) && in_any_pane(panes, x, y);
}

bool selection_border_hit(platform::Rect r, const PaneRects& panes, float x, float y) {
  // The border reaches 3 pixels to either side of each edge: for x from 100 to 200, the bands are
  // 97 to 103 and 197 to 203. A range narrower or lower than 6 pixels has no inner part, so all of
  // it counts as border.
  const bool outer = x >= r.min.x - 3 && x <= r.max.x + 3 && y >= r.min.y - 3 && y <= r.max.y + 3;
  const bool inner = x >= r.min.x + 3 && x <= r.max.x - 3 && y >= r.min.y + 3 && y <= r.max.y - 3;
  return outer && !inner && in_any_pane(panes, x, y);
}

}  // namespace quorvel::ui::grid
