// Font name, size and colour, and the fill colour.

#include <array>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/color_param.hpp"
#include "engine/params.hpp"

namespace quorvel::engine::format {

namespace {

// Validates font and fill parameters and hands run_restyle a lambda that changes one property of
// each source style. Parameter errors are returned before any restyling starts. The grow and
// shrink commands read the active cell's size, move it along a fixed ladder and give the result to
// the whole target.
constexpr std::array<float, 16> SIZE_LADDER{8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72, 96, 409};

}  // namespace

// Moves to the next ladder entry strictly beyond size, so a size between entries snaps to one: 13
// goes up to 14 or down to 12. Past the ends it goes from 96 to 409, and from 8 to 1.
float font_size_step(float size, bool up) {
  if (up) {
    if (size >= 96) return 409;
    for (const float step : SIZE_LADDER) {
      if (step > size) return step;
    }
    return 409;
  }
  // 1 is not on the ladder, so sizes of 8 and below are handled before the search.
  if (size <= 8) return 1;
  for (auto it = SIZE_LADDER.rbegin(); it != SIZE_LADDER.rend(); ++it) {
    if (*it < size) return *it;
  }
  return 1;
}

CommandResult font_name(Engine& engine, const Json& params) {
  const auto name = get_str_param(params, "name");
  if (!name) return core::Err{invalid_params("home.fontName", "missing `name`")};
  // Copied into a string that the lambda then owns, so the restyle does not depend on a view into
  // params.
  std::string text(*name);
  return run_restyle(engine, params,
                     [text](model::StyleTable& t, std::uint32_t id) { return restyle_font_name(t, id, text); });
}

CommandResult font_size(Engine& engine, const Json& params) {
  const auto size = get_number_param(params, "size");
  if (!size) return core::Err{invalid_params("home.fontSize", "missing `size`")};
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (!(*size >= 1 && *size <= 409)) {
    return core::Err{EngineError::message("The number must be between 1 and 409.")};
  }
  // Rounds to the nearest half point: 10.3 becomes 10.5 and 10.2 becomes 10. Both limits are whole
  // numbers, so rounding cannot leave the range 1 to 409.
  const float points = static_cast<float>(std::round(*size * 2) / 2);  // halves away from zero
  return run_restyle(engine, params,
                     [points](model::StyleTable& t, std::uint32_t id) { return restyle_font_size(t, id, points); });
}

CommandResult step_font_size(Engine& engine, const Json& params, bool up) {
  auto style = active_cell_style(engine);
  if (!style.ok()) return core::Err{style.error()};
  // Worked out once from the active cell, so a selection of mixed sizes ends up at one size.
  const float next = font_size_step(style->font.size, up);
  auto result = run_restyle(engine, params,
                            [next](model::StyleTable& t, std::uint32_t id) { return restyle_font_size(t, id, next); });
  if (!result.ok()) return result;
  // On success the restyle's own result is replaced by the new size, which lets the caller show it
  // without reading the cell again.
  return Json{{"size", next}};
}

// An absent and an unreadable colour give the same error; there is no default colour here.
CommandResult font_color(Engine& engine, const Json& params) {
  const auto color = parse_color_param(find_param(params, "color"));
  if (!color) return core::Err{invalid_params("home.fontColor", "missing or invalid `color`")};
  const model::Color c = *color;
  return run_restyle(engine, params,
                     [c](model::StyleTable& t, std::uint32_t id) { return restyle_font_color(t, id, c); });
}

// Works as font_color does, but changes the fill.
CommandResult fill_color(Engine& engine, const Json& params) {
  const auto color = parse_color_param(find_param(params, "color"));
  if (!color) return core::Err{invalid_params("home.fillColor", "missing or invalid `color`")};
  const model::Color c = *color;
  return run_restyle(engine, params,
                     [c](model::StyleTable& t, std::uint32_t id) { return restyle_fill_color(t, id, c); });
}

}  // namespace quorvel::engine::format
