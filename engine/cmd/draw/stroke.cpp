// Ink Stroke: the points of a pen stroke, in sheet units from the sheet's top-left corner, become an
// ink shape anchored at the cell under the stroke's top-left corner, its points kept relative to it.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/draw/handlers.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/kept_numbers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"

namespace quorvel::engine::draw {

namespace {

// Counts accepted points; skipped elements don't use it up.
constexpr std::size_t MAX_STROKE_POINTS = 20'000;
// The pen until Pen sets one: blue, 2 wide.
constexpr std::string_view DEFAULT_PEN_COLOR = "#1F5FC9";
constexpr std::uint32_t DEFAULT_PEN_RGB = 0x1F5FC9;
constexpr double DEFAULT_PEN_WIDTH = 2;
constexpr double MIN_PEN_WIDTH = 0.5;
constexpr double MAX_PEN_WIDTH = 40;

struct Point {
  double x = 0;
  double y = 0;
};

// Elements that are arrays starting with two finite numbers, up to the first MAX_STROKE_POINTS.
std::vector<Point> stroke_points(const Json& params) {
  std::vector<Point> points;
  const Json* list = find_param(params, "points");
  if (list == nullptr || !list->is_array()) return points;
  for (const Json& e : *list) {
    if (points.size() == MAX_STROKE_POINTS) break;
    // A malformed element is dropped on its own and the points around it are joined up, so one bad
    // entry doesn't fail the stroke. Extra numbers after the first two are ignored.
    if (!e.is_array() || e.size() < 2 || !e[0].is_number() || !e[1].is_number()) continue;
    const double x = e[0].get<double>(), y = e[1].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    points.push_back(Point{x, y});
  }
  return points;
}

// "#RRGGBB", or "#AARRGGBB" with the alpha pair ignored; none for any other text.
std::optional<std::uint32_t> hex_color(std::string_view text) {
  if (!text.starts_with('#') || (text.size() != 7 && text.size() != 9)) return std::nullopt;
  const std::string_view digits = text.substr(1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  // Reading the last six digits serves both lengths: "#80FF0000" gives 0xFF0000.
  std::from_chars(digits.data() + digits.size() - 6, digits.data() + digits.size(), value, 16);
  return value;
}

}  // namespace

// Measures the box of the points, builds the whole shape outside the transaction, then inserts it
// in one edit. Arguments are checked before the workbook, so a stroke with too few points reports
// that even when no workbook is open.
CommandResult draw_stroke(Engine& engine, const Json& params) {
  const std::vector<Point> points = stroke_points(params);
  if (points.size() < 2) return core::Err{invalid_params("draw.stroke", "a stroke needs at least two points")};
  const std::string color(get_str_param(params, "color").value_or(DEFAULT_PEN_COLOR));
  const double width = get_number_param(params, "width").value_or(DEFAULT_PEN_WIDTH);

  OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = book->model->active_sheet;
  const model::Sheet& sheet = *book->model->sheets[sheet_index];

  double min_x = points[0].x, min_y = points[0].y, max_x = points[0].x, max_y = points[0].y;
  for (const Point& p : points) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  // The box starts at the sheet's edge at the earliest. A stroke with x from -5 to 20 gets min_x 0
  // and width 20, and its first point keeps the relative x of -5.
  min_x = std::max(0.0, min_x);
  min_y = std::max(0.0, min_y);

  model::Shape shape;
  shape.kind = model::ShapeKind::Ink;
  shape.id = next_object_id(*book);
  const std::uint32_t col =
      model::index_at_offset(min_x, sheet.default_col_width, sheet.cols.get(), model::COL_LINE_COUNT);
  const std::uint32_t row =
      model::index_at_offset(min_y, sheet.default_row_height, sheet.rows.get(), model::ROW_LINE_COUNT);
  shape.anchor.cell = core::CellRef{row, col};
  // The anchor is a cell plus the distance into it: a stroke starting at x 150 in a column that
  // starts at 128 gets dx 22.
  shape.anchor.dx = float(min_x - model::column_offset(sheet, col));
  shape.anchor.dy = float(min_y - model::row_offset(sheet, row));
  // The floor of 1 gives a straight horizontal or vertical stroke a box with some size, and covers
  // a stroke wholly left of or above the sheet, where the difference is negative.
  shape.anchor.width = float(std::max(max_x - min_x, 1.0));
  shape.anchor.height = float(std::max(max_y - min_y, 1.0));
  shape.anchor = model::clamp_anchor(shape.anchor);
  shape.anchor.mode = model::AnchorMode::Absolute;

  std::vector<model::InkPoint> relative;
  relative.reserve(points.size());
  // Relative to the same min_x and min_y the anchor was worked out from, so both must use the
  // values after the cut at zero.
  for (const Point& p : points) relative.push_back(model::InkPoint{float(p.x - min_x), float(p.y - min_y)});
  shape.text = model::ink_points_text(relative);

  // Text that is no hex colour falls back to the default pen and isn't an error.
  shape.line = model::Color::from_rgb(hex_color(color).value_or(DEFAULT_PEN_RGB));
  // The pen's width travels as the fill's red byte, a whole number from 1 to 40.
  const double carried = std::round(std::clamp(width, MIN_PEN_WIDTH, MAX_PEN_WIDTH));
  // Width 2 becomes 0x020000 and width 40 becomes 0x280000. The lower limit of 0.5 rounds up to 1,
  // so the byte isn't 0. ink_to_shape replaces this fill when it converts the stroke.
  shape.fill = model::Color::from_rgb(std::uint32_t(carried) << 16);

  // Held from before the edit, because follow_new_objects is given the earlier workbook along with
  // the changed book.
  const SharedWorkbook before = book->model;
  const std::uint32_t id = shape.id;
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return insert::insert_shape_transaction(tx, sheet_index, shape);
  });
  if (result.ok()) {
    // The active book is fetched again after the transaction; the new shape's id was saved above
    // for this call.
    if (OpenWorkbook* after = engine.active_book()) follow_new_objects(*after, before, std::nullopt, std::pair{id, id});
  }
  return result;
}

}  // namespace quorvel::engine::draw
