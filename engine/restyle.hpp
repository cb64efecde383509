#pragma once
// Style derivation: a new style from a source style id with one attribute changed, interned in the
// workbook's style table. Styles in the table are never changed in place.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/json.hpp"
#include "model/shared_value.hpp"
#include "model/style.hpp"

namespace quorvel::engine {

// Copies the source style (an id beyond the table reads as entry 0, an empty table as the built-in
// default), lets `change` edit the copy and interns it.
template <class F>
std::uint32_t derive_style(model::StyleTable& table, std::uint32_t source, F&& change) {
  model::Style copy = model::style_by_id(table, source);
  std::forward<F>(change)(copy);
  return model::intern_style(table, std::move(copy));
}

// The same for a table its workbook may share with other versions: the table is copied (made private
// to this holder) only when the derived style is not in it yet. A command that gives many cells one
// derived style, one at a time, copies the table once, not on every run.
template <class F>
std::uint32_t derive_shared_style(model::SharedValue<model::StyleTable>& table, std::uint32_t source, F&& change) {
  model::Style copy = model::style_by_id(table, source);
  std::forward<F>(change)(copy);
  if (auto id = model::find_interned_style(table, copy)) return *id;
  return model::intern_style(table.mut(), std::move(copy));
}

// ---- The members the formatting commands run through the cell-by-cell formatter ----

// A style toggle: whether a style has the attribute on, and how to write it on or off.
struct StyleToggle {
  bool (*get)(const model::Style&);
  void (*set)(model::Style&, bool on);
};

enum class BorderPlace : std::uint8_t { FirstRow = 1, LastRow = 2, FirstCol = 4, LastCol = 8 };

// What each member changes; every other field of the source style stays.
std::uint32_t restyle_with_setter(model::StyleTable& table, std::uint32_t source, StyleToggle toggle, bool on);
std::uint32_t restyle_underline(model::StyleTable& table, std::uint32_t source, model::Underline kind);
std::uint32_t restyle_font_name(model::StyleTable& table, std::uint32_t source, std::string_view name);
std::uint32_t restyle_font_size(model::StyleTable& table, std::uint32_t source, float size);
std::uint32_t restyle_font_color(model::StyleTable& table, std::uint32_t source, model::Color color);
// Auto removes the fill; any other colour gives a solid fill of it.
std::uint32_t restyle_fill_color(model::StyleTable& table, std::uint32_t source, model::Color color);
std::uint32_t restyle_horizontal_alignment(model::StyleTable& table, std::uint32_t source, model::HAlign h);
std::uint32_t restyle_vertical_alignment(model::StyleTable& table, std::uint32_t source, model::VAlign v);
// Indent stepped within 0..250; a positive indent turns General, Center, Fill, Justify and CenterAcross
// into Left.
std::uint32_t restyle_indent_step(model::StyleTable& table, std::uint32_t source, int step);
std::uint32_t restyle_rotation(model::StyleTable& table, std::uint32_t source, std::int16_t rotation);
std::uint32_t restyle_center_horizontally(model::StyleTable& table, std::uint32_t source);
// Whether `preset` is a border preset's name (compared exactly).
bool is_border_preset(std::string_view preset);
// One cell of a bordered range; `place` holds BorderPlace bits. An unknown preset changes nothing.
std::uint32_t restyle_border_preset(model::StyleTable& table, std::uint32_t source, std::string_view preset,
                                    model::Color color, model::BorderStyle style, unsigned place);
// The line of a neighbour that faces the range, the step leading from the range to it.
std::uint32_t restyle_clear_facing_border(model::StyleTable& table, std::uint32_t source, int row_step,
                                          int col_step);
std::uint32_t restyle_number_format_code(model::StyleTable& table, std::uint32_t source,
                                         const model::FormatText& code);
// The partial style JSON laid over the style; a result that does not read back leaves it as it was.
std::uint32_t restyle_style_patch(model::StyleTable& table, std::uint32_t source, const Json& patch);
std::uint32_t restyle_bold(model::StyleTable& table, std::uint32_t source);
std::uint32_t restyle_checkbox(model::StyleTable& table, std::uint32_t source);
std::uint32_t restyle_hyperlink(model::SharedValue<model::StyleTable>& table, std::uint32_t source);

// The number format set to a new shared text copied from the code (typed cell input).
std::uint32_t restyle_number_format(model::StyleTable& table, std::uint32_t source, std::string_view code);
// The same from an owned text (the edit commands).
std::uint32_t restyle_number_format_string(model::StyleTable& table, std::uint32_t source, std::string code);
// The number format replaced by the given shared text, taken over (paste).
std::uint32_t restyle_number_format_owned(model::StyleTable& table, std::uint32_t source, model::FormatText code);
// The number format set to the given shared text, shared (report sheets).
std::uint32_t restyle_number_format_shared(model::StyleTable& table, std::uint32_t source,
                                           const model::FormatText& code);
// The number format set to "General" (the clear commands).
std::uint32_t restyle_general_format(model::StyleTable& table, std::uint32_t source);
// Wrapping turned on (typed cell input with a line break).
std::uint32_t restyle_wrap_text(model::StyleTable& table, std::uint32_t source);
// All six border lines replaced (paste that keeps the destination's borders).
std::uint32_t restyle_borders(model::StyleTable& table, std::uint32_t source, const model::Borders& borders);

}  // namespace quorvel::engine
