// Horizontal and vertical alignment, indent steps and text rotation.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/params.hpp"

namespace quorvel::engine::format {

// Turns alignment commands into restyle functions that run_restyle applies over the target given
// in params. Each handler first settles one value, then passes a lambda that maps a source style
// id to a new one. Horizontal alignment is the one that looks at the active cell, and the choice
// made there holds for the whole target, so a mixed selection ends up uniform. Indent is relative
// to each source style, while rotation is parsed once from a number or a word.
CommandResult set_horizontal_alignment(Engine& engine, const Json& params, model::HAlign h) {
  auto style = active_cell_style(engine);
  if (!style.ok()) return core::Err{style.error()};
  model::HAlign value = h;
  // Pressing the alignment the active cell already has goes back to General, unless `on` is given.
  if (style->align.h == h && find_param(params, "on") == nullptr) value = model::HAlign::General;
  return run_restyle(engine, params, [value](model::StyleTable& t, std::uint32_t id) {
    return restyle_horizontal_alignment(t, id, value);
  });
}

// Sets v as given. Unlike horizontal alignment, repeating the command does not switch it back.
CommandResult set_vertical_alignment(Engine& engine, const Json& params, model::VAlign v) {
  return run_restyle(engine, params,
                     [v](model::StyleTable& t, std::uint32_t id) { return restyle_vertical_alignment(t, id, v); });
}

// The command table passes 1 or -1, and the step is applied to each style's own indent, so cells
// with different indents are not made equal.
CommandResult step_indent(Engine& engine, const Json& params, int step) {
  return run_restyle(engine, params,
                     [step](model::StyleTable& t, std::uint32_t id) { return restyle_indent_step(t, id, step); });
}

namespace {

// Falls back to 0 for an absent angle, a wrong type or an unknown word, so bad input clears the
// rotation and raises no error.
std::int16_t rotation_of(const Json* angle) {
  if (angle == nullptr) return 0;
  if (angle->is_number()) {
    const double a = angle->get<double>();
    // std::clamp would let NaN through, and converting NaN to an integer is undefined behaviour.
    if (std::isnan(a)) return 0;
    // Clamping comes before the narrowing cast, so the value fits in 16 bits: 120 becomes 90, and
    // -45.9 becomes -45 because trunc drops the fraction towards zero.
    return static_cast<std::int16_t>(std::trunc(std::clamp(a, -90.0, 90.0)));
  }
  if (!angle->is_string()) return 0;
  const auto& text = angle->get_ref<const std::string&>();
  if (text == "up") return 90;
  if (text == "down") return -90;
  if (text == "counterclockwise") return 45;
  if (text == "clockwise") return -45;
  // Lies outside -90 to 90, so it cannot be confused with an angle. A numeric 255 is clamped to
  // 90, which leaves the word as the only way to get it.
  if (text == "vertical") return 255;
  return 0;
}

}  // namespace

CommandResult set_orientation(Engine& engine, const Json& params) {
  const std::int16_t rotation = rotation_of(find_param(params, "angle"));
  return run_restyle(engine, params,
                     [rotation](model::StyleTable& t, std::uint32_t id) { return restyle_rotation(t, id, rotation); });
}

}  // namespace quorvel::engine::format
