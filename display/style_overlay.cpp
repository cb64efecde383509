/*
 * Both public functions are a single call to lay_style, which walks one list of parts and decides
 * for each whose value stays. They differ in the layer and in whether the diagonals take part, so
 * a part added to the list reaches both. The style is changed in place, and what the list does not
 * name stays as it was.
 */
#include "display/style_overlay.hpp"

namespace quorvel::display {

namespace {

enum class Layer { Over, Under };

// Lays the set parts of `other` on `style`: over it, they replace the style's own; under it, they
// fill what the style leaves unset. `diagonals`: the two diagonal lines take part.
void lay_style(model::Style& style, const model::Style& other, Layer layer, bool diagonals) {
  // With a red font in `mine` and a blue one in `theirs`, Over gives blue and Under keeps red.
  const auto take = [layer](auto& mine, const auto& theirs, auto is_set) {
    if (layer == Layer::Over ? is_set(theirs) : !is_set(mine)) mine = theirs;
  };
  const auto colour_set = [](const model::Color& c) { return !c.is_auto(); };
  const auto underline_set = [](model::Underline u) { return u != model::Underline::None; };
  const auto line_set = [](const model::BorderLine& l) { return l.style != model::BorderStyle::None; };
  const auto fill_set = [](const model::Fill& f) { return f.pattern != model::PatternType::None; };
  const auto format_set = [](const model::FormatText& code) { return *code != "General"; };

  take(style.font.color, other.font.color, colour_set);
  // A false flag cannot be told from an unset one, so both layers simply join them.
  style.font.bold = style.font.bold || other.font.bold;
  style.font.italic = style.font.italic || other.font.italic;
  style.font.strike = style.font.strike || other.font.strike;
  take(style.font.underline, other.font.underline, underline_set);
  take(style.borders.left, other.borders.left, line_set);
  take(style.borders.right, other.borders.right, line_set);
  take(style.borders.top, other.borders.top, line_set);
  take(style.borders.bottom, other.borders.bottom, line_set);
  if (diagonals) {
    take(style.borders.diag_down, other.borders.diag_down, line_set);
    take(style.borders.diag_up, other.borders.diag_up, line_set);
  }
  // The pattern alone decides, and the colours move with it.
  take(style.fill, other.fill, fill_set);
  take(style.num_fmt, other.num_fmt, format_set);
}

}  // namespace

void apply_differential_style(model::Style& style, const model::Style& dxf) {
  lay_style(style, dxf, Layer::Over, false);
}

void merge_differential_style(model::Style& held, const model::Style& next) {
  lay_style(held, next, Layer::Under, true);
}

}  // namespace quorvel::display
