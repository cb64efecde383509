// Ink Stroke: the points of a pen stroke, in sheet units from the sheet's top-left corner, become an
// ink shape anchored at the cell under the stroke's top-left corner, its points kept relative to it,
// its colour and width those given, else the pen's, else blue and 2.

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/draw/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/color.hpp"
#include "model/geometry.hpp"

namespace quorvel::engine::draw {

namespace {

constexpr std::uint32_t DEFAULT_INK_COLOR = 0x1F5FC9;

// A shape appended at the front of the sheet's stacking order, with the workbook's next object id.
CommandResult append_shape(Engine& engine, const Json& params, std::size_t sheet, model::Shape shape) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    shape.id = model::next_object_id(tx.workbook);
    auto s = sheet_mut_or_error(tx.workbook, sheet);
    if (!s.ok()) return core::Err{s.error()};
    const std::uint32_t id = shape.id;
    (*s)->shapes.push_back(std::move(shape));
    Json out = Json::object();
    out["shape"] = id;
    return out;
  });
}

}  // namespace

CommandResult draw_stroke(Engine& engine, const Json& params) {
  struct Point {
    double x = 0, y = 0;
  };
  std::vector<Point> points;
  if (const Json* list = find_param(params, "points"); list != nullptr && list->is_array()) {
    for (const Json& item : *list) {
      if (points.size() == MAX_STROKE_POINTS) break;
      if (!item.is_array() || item.size() < 2 || !item[0].is_number() || !item[1].is_number()) continue;
      const double x = item[0].get<double>(), y = item[1].get<double>();
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      points.push_back({x, y});
    }
  }
  if (points.size() < 2) return core::Err{invalid_params("draw.stroke", "a stroke needs at least two points")};
  double min_x = points[0].x, min_y = points[0].y, max_x = points[0].x, max_y = points[0].y;
  for (const Point& p : points) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  min_x = std::max(min_x, 0.0);
  min_y = std::max(min_y, 0.0);
  const std::string color(get_str_param(params, "color").value_or(
      engine.pen_color.empty() ? std::string_view("#1F5FC9") : std::string_view(engine.pen_color)));
  const double width = get_number_param(params, "width").value_or(engine.pen_width > 0 ? engine.pen_width : 2.0);

  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size())
    return core::Err{EngineError::no_workbook()};
  const std::size_t sheet_index = book->model->active_sheet;
  const model::Sheet& sheet = *book->model->sheets[sheet_index];

  model::Shape shape;
  shape.kind = model::ShapeKind::Ink;
  const std::uint32_t row = model::index_at_offset(min_y, sheet.default_row_height, sheet.rows.get(), model::ROW_LINE_COUNT);
  const std::uint32_t col = model::index_at_offset(min_x, sheet.default_col_width, sheet.cols.get(), model::COL_LINE_COUNT);
  shape.anchor.cell = core::CellRef{row, col};
  shape.anchor.dx = float(min_x - model::column_offset(sheet, col));
  shape.anchor.dy = float(min_y - model::row_offset(sheet, row));
  shape.anchor.width = float(std::max(max_x - min_x, 1.0));
  shape.anchor.height = float(std::max(max_y - min_y, 1.0));
  shape.anchor = model::clamp_anchor(shape.anchor);  // a far point makes no infinite size
  shape.anchor.mode = model::AnchorMode::Absolute;
  std::vector<model::InkPoint> relative;
  relative.reserve(points.size());
  for (const Point& p : points) relative.push_back({float(p.x - min_x), float(p.y - min_y)});
  shape.text = model::ink_points_text(relative);
  // The width travels as the fill's red byte, a whole number from 1 to 40.
  const auto code = std::uint32_t(std::round(limited_pen_width(width)));
  shape.fill = model::Color::from_rgb(code << 16);
  shape.line = model::Color::from_rgb(model::parse_hex_color(color).value_or(DEFAULT_INK_COLOR));
  return append_shape(engine, params, sheet_index, std::move(shape));
}

}  // namespace quorvel::engine::draw
