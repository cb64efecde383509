// The Draw tab's tools: the pen with its colour and width, the eraser, and Lasso Select back to plain
// object selection. They change only the engine's ink state.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/cmd/draw/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"

namespace quorvel::engine::draw {

namespace {

// on false: no tool; on true: the tool; no `on`: the tool toggles with none.
void switch_tool(Engine& engine, const Json& params, std::string_view tool) {
  const std::optional<bool> on = get_bool_param(params, "on");
  const bool active = on ? *on : engine.ink_tool != tool;
  engine.ink_tool = active ? std::string(tool) : std::string();
}

}  // namespace

float limited_pen_width(double width) { return float(std::clamp(width, 0.5, 40.0)); }

CommandResult pen(Engine& engine, const Json& params) {
  switch_tool(engine, params, "pen");
  if (const std::optional<std::string_view> color = get_str_param(params, "color")) engine.pen_color = std::string(*color);
  if (const std::optional<double> width = get_number_param(params, "width")) engine.pen_width = limited_pen_width(*width);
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

}  // namespace quorvel::engine::draw
