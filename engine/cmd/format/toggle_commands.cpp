// Bold, italic and the other on/off formats, and underline: without `on` they toggle the state shown
// at the active cell.

#include <nlohmann/json.hpp>

#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/params.hpp"

namespace quorvel::engine::format {

// Each of these pairs a reader with a writer for one property. run_style_toggle uses the reader to
// find the state to flip and hands the pair on for the writing.
const StyleToggle BOLD{[](const model::Style& s) { return s.font.bold; },
                       [](model::Style& s, bool on) { s.font.bold = on; }};
const StyleToggle ITALIC{[](const model::Style& s) { return s.font.italic; },
                         [](model::Style& s, bool on) { s.font.italic = on; }};
const StyleToggle STRIKE{[](const model::Style& s) { return s.font.strike; },
                         [](model::Style& s, bool on) { s.font.strike = on; }};
// Superscript and subscript share `font.vert`, so turning one on replaces the other, and turning
// either off returns to the baseline whichever was set.
const StyleToggle SUPERSCRIPT{
    [](const model::Style& s) { return s.font.vert == model::VertAlign::Superscript; },
    [](model::Style& s, bool on) { s.font.vert = on ? model::VertAlign::Superscript : model::VertAlign::Baseline; }};
const StyleToggle SUBSCRIPT{
    [](const model::Style& s) { return s.font.vert == model::VertAlign::Subscript; },
    [](model::Style& s, bool on) { s.font.vert = on ? model::VertAlign::Subscript : model::VertAlign::Baseline; }};
const StyleToggle WRAP{[](const model::Style& s) { return s.align.wrap; },
                       [](model::Style& s, bool on) { s.align.wrap = on; }};
const StyleToggle SHRINK{[](const model::Style& s) { return s.align.shrink; },
                         [](model::Style& s, bool on) { s.align.shrink = on; }};
const StyleToggle LOCKED{[](const model::Style& s) { return s.protection.locked; },
                         [](model::Style& s, bool on) { s.protection.locked = on; }};

// The new state is settled once, from `on` or by inverting the active cell, and then applied to
// the whole target. A mixed selection so ends uniform: if the active cell is bold, all become not
// bold. The result reports the state applied.
CommandResult run_style_toggle(Engine& engine, const Json& params, StyleToggle toggle) {
  bool state = false;
  if (const auto on = get_bool_param(params, "on")) {
    state = *on;
  } else {
    auto style = active_cell_style(engine);
    if (!style.ok()) return core::Err{style.error()};
    state = !toggle.get(*style);
  }
  auto result = run_restyle(engine, params, [toggle, state](model::StyleTable& t, std::uint32_t id) {
    return restyle_with_setter(t, id, toggle, state);
  });
  if (!result.ok()) return result;
  return Json{{"on", state}};
}

namespace {

// A missing or unknown `style` counts as a single underline.
model::Underline underline_kind(const Json& params) {
  const auto text = get_str_param(params, "style");
  if (!text) return model::Underline::Single;
  if (*text == "none") return model::Underline::None;
  if (*text == "double") return model::Underline::Double;
  if (*text == "singleAccounting") return model::Underline::SingleAccounting;
  if (*text == "doubleAccounting") return model::Underline::DoubleAccounting;
  return model::Underline::Single;
}

}  // namespace

CommandResult underline(Engine& engine, const Json& params) {
  const model::Underline requested = underline_kind(params);
  // Read even when `on` is given, so a failure here ends the command in both cases.
  auto style = active_cell_style(engine);
  if (!style.ok()) return core::Err{style.error()};
  // Without `on`, asking for a kind other than the present one switches to it, and asking for the
  // same one removes it. On a single underline, "double" gives double; a second "double" gives
  // none.
  const bool state = get_bool_param(params, "on").value_or(requested != style->font.underline);
  const model::Underline kind = state ? requested : model::Underline::None;
  auto result = run_restyle(engine, params,
                            [kind](model::StyleTable& t, std::uint32_t id) { return restyle_underline(t, id, kind); });
  if (!result.ok()) return result;
  return Json{{"on", state}};
}

CommandResult double_underline(Engine& engine, const Json& params) {
  // The caller's parameters are const, so a copy is changed. Anything but an object is replaced by
  // an empty one, because a string key cannot be set on an array or a number. A `style` already
  // given is overwritten.
  Json copy = params.is_object() ? params : Json::object();
  copy["style"] = "double";
  return underline(engine, copy);
}

}  // namespace quorvel::engine::format
