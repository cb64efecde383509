// The Draw tab: the pen and eraser tools (engine state only), freehand strokes stored as ink shapes,
// and Ink to Shape.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/cmd/draw/handlers.hpp"
#include "engine/cmd/draw/ink_shape.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/color.hpp"
#include "model/geometry.hpp"

namespace quorvel::engine::draw {

namespace {

// Keeps the current drawing tool, pen colour and width on the engine, and turns strokes into ink
// shapes that can later become plain shapes. A stroke is reduced to a bounding box anchored to a
// cell, with its points stored as text relative to the box corner. An ink shape has no field of
// its own for the pen width, so its fill colour carries it and its line colour holds the ink
// colour. Conversion reads the points back from the text and must then replace both text and fill.
constexpr std::uint32_t DEFAULT_INK_COLOR = 0x1F5FC9;

// on false: no tool; on true: the tool; no `on`: the tool toggles with none.
void switch_tool(Engine& engine, const Json& params, std::string_view tool) {
  const std::optional<bool> on = get_bool_param(params, "on");
  // With the eraser active and no `on`, a pen call selects the pen, and a second such call leaves
  // no tool.
  const bool active = on ? *on : engine.ink_tool != tool;
  engine.ink_tool = active ? std::string(tool) : std::string();
}

// The range also guarantees that the rounded width stored in an ink shape's fill lies between 1
// and 40 and fits one colour byte.
float limited_width(double width) { return float(std::clamp(width, 0.5, 40.0)); }

// A shape appended at the front of the sheet's stacking order, with the workbook's next object id.
CommandResult append_shape(Engine& engine, const Json& params, std::size_t sheet, model::Shape shape) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The id is taken from the transaction's workbook, at the time of the edit.
    shape.id = model::next_object_id(tx.workbook);
    auto s = sheet_mut_or_error(tx.workbook, sheet);
    if (!s.ok()) return core::Err{s.error()};
    // Copied first because the shape is moved into the list on the next line.
    const std::uint32_t id = shape.id;
    (*s)->shapes.push_back(std::move(shape));
    Json out = Json::object();
    out["shape"] = id;
    return out;
  });
}

}  // namespace

CommandResult pen(Engine& engine, const Json& params) {
  switch_tool(engine, params, "pen");
  // Colour and width are stored even when the call switches the pen off. The colour is kept as raw
  // text and parsed only when a stroke is made.
  if (const std::optional<std::string_view> color = get_str_param(params, "color")) engine.pen_color = std::string(*color);
  if (const std::optional<double> width = get_number_param(params, "width")) engine.pen_width = limited_width(*width);
  Json out = Json::object();
  out["tool"] = engine.ink_tool;
  out["color"] = engine.pen_color;
  out["width"] = double(engine.pen_width);
  return out;
}

CommandResult eraser(Engine& engine, const Json& params) {
  switch_tool(engine, params, "eraser");
  Json out = Json::object();
  out["tool"] = engine.ink_tool;
  return out;
}

CommandResult lasso(Engine& engine, const Json&) {
  engine.ink_tool.clear();
  return Json(nullptr);
}

CommandResult stroke(Engine& engine, const Json& params) {
  std::vector<model::InkPoint> points;
  if (const Json* list = find_param(params, "points"); list != nullptr && list->is_array()) {
    for (const Json& item : *list) {
      // The limit counts accepted points, so skipped entries do not use it up; points beyond it
      // are dropped and the stroke is still made.
      if (points.size() == MAX_STROKE_POINTS) break;
      if (!item.is_array() || item.size() < 2 || !item[0].is_number() || !item[1].is_number()) continue;
      const double x = item[0].get<double>(), y = item[1].get<double>();
      // A NaN or infinite coordinate would spoil the bounding box, so the point is left out and
      // the others are kept.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      points.push_back({float(x), float(y)});
    }
  }
  // Counted after filtering, which also covers a missing list. The box below reads points[0] and
  // relies on this.
  if (points.size() < 2) return core::Err{invalid_params("draw.stroke", "a stroke needs at least two points")};
  float min_x = points[0].x, min_y = points[0].y, max_x = points[0].x, max_y = points[0].y;
  for (const model::InkPoint& p : points) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  // The corner is held at the sheet's edge, since no row or column starts before offset zero.
  min_x = std::max(min_x, 0.0f);
  min_y = std::max(min_y, 0.0f);
  // The stroke's own colour comes first, then the pen's, then the default. A text that does not
  // parse ends up as DEFAULT_INK_COLOR below, which is the same colour.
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
  // The anchor is the cell under the corner plus the remainder: if the column starts at 64 and the
  // corner is at 70, dx is 6.
  shape.anchor.dx = float(min_x - model::column_offset(sheet, col));
  shape.anchor.dy = float(min_y - model::row_offset(sheet, row));
  // A straight vertical or horizontal stroke has no extent on one side, so each side is at least
  // 1.
  shape.anchor.width = std::max(max_x - min_x, 1.0f);
  shape.anchor.height = std::max(max_y - min_y, 1.0f);
  shape.anchor.mode = model::AnchorMode::Absolute;
  // Points (10,20) and (30,50) are stored as (0,0) and (20,30) in a box 20 wide and 30 high.
  for (model::InkPoint& p : points) p = {p.x - min_x, p.y - min_y};
  shape.text = model::ink_points_text(points);
  // The rounded width goes into bits 16 to 23 of the fill: a width of 2.6 becomes 3 and the fill
  // 0x030000.
  const auto code = std::uint32_t(std::round(limited_width(width)));
  shape.fill = model::Color::from_rgb(code << 16);
  shape.line = model::Color::from_rgb(model::parse_hex_color(color).value_or(DEFAULT_INK_COLOR));
  return append_shape(engine, params, sheet_index, std::move(shape));
}

CommandResult ink_to_shape(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet_index = book->model->active_sheet;
  std::optional<std::uint32_t> id;
  if (const Json* given = find_param(params, "id")) {
    // Large ids are capped, not cast directly, because 4294967297 would wrap to 1 and pick another
    // shape.
    if (given->is_number_unsigned()) id = std::uint32_t(std::min<std::uint64_t>(given->get<std::uint64_t>(), UINT32_MAX));
    else if (given->is_number_integer() && given->get<std::int64_t>() >= 0)
      id = std::uint32_t(std::min<std::int64_t>(given->get<std::int64_t>(), UINT32_MAX));
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    std::vector<model::Shape>& shapes = (*s)->shapes;
    const auto is_ink = [](const model::Shape& x) { return x.kind == model::ShapeKind::Ink; };
    model::Shape* target = nullptr;
    if (id) {
      // The id must belong to an ink shape; that of any other kind counts as not found.
      const auto it = std::find_if(shapes.begin(), shapes.end(), [&](const model::Shape& x) { return x.id == *id && is_ink(x); });
      if (it != shapes.end()) target = &*it;
    } else {
      // New shapes are appended at the end, so searching backwards finds the frontmost ink stroke.
      const auto it = std::find_if(shapes.rbegin(), shapes.rend(), is_ink);
      if (it != shapes.rend()) target = &*it;
    }
    if (target == nullptr) return core::Err{invalid_params("draw.inkToShape", "no ink stroke to convert")};
    const float w = std::max(target->anchor.width, 1.0f), h = std::max(target->anchor.height, 1.0f);
    // Recognition needs the stored points, so it must run before the text is cleared.
    const model::ShapeKind kind = recognize_ink_shape(model::parse_ink_points(target->text), w, h);
    target->kind = kind;
    target->text.clear();
    // The fill still holds the width code and would show as a near-black colour, so it is
    // replaced: a line takes its ink colour, other kinds the automatic one.
    target->fill = kind == model::ShapeKind::Line ? target->line : model::Color::automatic();
    Json out = Json::object();
    out["kind"] = model::name_of(kind);
    return out;
  });
}

}  // namespace quorvel::engine::draw
