/*
 * Turns a cell's value into the text, number flag and colours that a surface draws, and tells
 * where running text stops. box_text tries its cases in a fixed order: a value hidden by a rule,
 * the formula, an empty or hidden zero, a General number fitted to the room, then the number
 * format. The caller measures the returned text and passes that width to shows_hashes; when it
 * answers true, hash_text supplies the replacement. Nothing is kept between calls, so every width
 * must come in the same unit as the measure.
 */
#include "display/cell_box.hpp"

#include <algorithm>
#include <cmath>

#include "display/display_text.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/general.hpp"
#include "numfmt/render.hpp"

namespace quorvel::display {

namespace {

constexpr int MAX_GENERAL_DIGITS = 11;
constexpr int MAX_HASHES = 255;

// How many characters of `one` a box holds, at least one.
int fitting_count(float available, const TextMeasure& measure, std::string_view one) {
  // The lower bound keeps a measure that reports zero width from causing a division by zero.
  const float w = std::max(measure.text_width(one), 0.1f);
  const float n = std::floor(available / w);
  // Clamping comes before the cast because a float beyond the int range has no defined conversion.
  // Room 50 with a character 7 wide gives 7; an infinite or NaN quotient gives 1.
  return std::isfinite(n) ? int(std::clamp(n, 1.0f, 100'000.0f)) : 1;
}

}  // namespace

std::optional<model::RgbTriple> section_rgb(numfmt::FormatColor color) {
  using numfmt::FormatColor;
  switch (color) {
    case FormatColor::Black:
    case FormatColor::Indexed: return model::RgbTriple{0, 0, 0};
    case FormatColor::Blue: return model::RgbTriple{0, 0, 0xFF};
    case FormatColor::Cyan: return model::RgbTriple{0, 0xFF, 0xFF};
    case FormatColor::Green: return model::RgbTriple{0, 0x80, 0};
    case FormatColor::Magenta: return model::RgbTriple{0xFF, 0, 0xFF};
    case FormatColor::Red: return model::RgbTriple{0xFF, 0, 0};
    case FormatColor::White: return model::RgbTriple{0xFF, 0xFF, 0xFF};
    case FormatColor::Yellow: return model::RgbTriple{0xFF, 0xFF, 0};
    case FormatColor::None: break;
  }
  return std::nullopt;
}

float box_text_room(float width, float unit, int indent) {
  // Width 100 at unit 1 with indent 2 leaves 100 - (4 + 18) = 78; a negative indent counts as 0.
  const float room = width - unit * (4.0f + 9.0f * float(std::max(indent, 0)));
  return room > 0 ? room : 0.0f;
}

bool zero_hidden(const model::Sheet& sheet, const core::Value& value) {
  return !sheet.show_zeros && value.is_number() && value.as_number() == 0;
}

std::string hash_text(float available, const TextMeasure& measure) {
  return std::string(std::size_t(std::min(fitting_count(available, measure, "#"), MAX_HASHES)), '#');
}

std::string general_fit_text(double x, float available, const TextMeasure& measure) {
  const int n = fitting_count(available, measure, "0");
  // The digit cap limits the number only. Room for 30 digits asks for a text of at most 11
  // characters, but if that fails the box is filled with 30 hashes.
  if (std::optional<std::string> fit = numfmt::format_general_fit(x, std::min(n, MAX_GENERAL_DIGITS)))
    return std::move(*fit);
  return std::string(std::size_t(std::min(n, MAX_HASHES)), '#');
}

BoxText box_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                 const core::Value& value, std::string_view code, float available, const TextMeasure& measure,
                 const CfCellFormat* cf, FormulaView view) {
  BoxText out;
  // This comes before anything is set, so a hidden value returns a default BoxText, with
  // formula_view false even on a sheet that shows formulas.
  if (cf != nullptr && cf->hide_value) return out;
  out.formula_view = sheet.show_formulas;
  if (formula_shown(workbook, sheet, row, col)) {
    // The cell and its formula are dereferenced unchecked: formula_shown must be true only for a
    // cell that has a formula.
    out.text = "=" + model::get_cell(sheet.cells, row, col)->formula->text;
    out.formula = true;
    return out;
  }
  if (value.is_empty() || zero_hidden(sheet, value)) return out;
  // In the formula view on paper a General number falls through to the renderer, which is given no
  // width and so cannot shorten it to the box.
  if (code == "General" && value.is_number() && !(out.formula_view && view == FormulaView::Paper)) {
    out.text = general_fit_text(value.as_number(), available, measure);
    out.numeric = true;
    return out;
  }
  numfmt::FormattedText f = numfmt::render_number_format(value, *lookup_number_format(code), workbook.date1904());
  out.text = std::move(f.text);
  out.numeric = f.numeric;
  out.fill = f.fill;
  out.fill_at = f.fill_at;
  // An automatic font colour in the rule does not count as a colour, so the section's colour still
  // applies then.
  const bool rule_colour = cf != nullptr && cf->style && !cf->style->font.color.is_auto();
  if (!rule_colour) {
    out.color = f.color;
    out.color_index = f.color_index;
  }
  return out;
}

void fill_as_one_space(BoxText& shown) {
  if (!shown.fill) return;
  // Only on a character boundary: never inside a multi-byte character.
  const std::size_t at = shown.fill_at;
  // An offset equal to the size appends. Bytes of the form 10xxxxxx continue a UTF-8 character, so
  // offset 1 in a two-byte letter is refused; the fill is dropped even when no space goes in.
  if (at == shown.text.size() || (at < shown.text.size() && (static_cast<unsigned char>(shown.text[at]) & 0xC0) != 0x80))
    shown.text.insert(at, 1, ' ');
  shown.fill.reset();
}

std::optional<model::RgbTriple> fill_rgb(const model::Fill& fill, const model::Theme& theme) {
  switch (fill.pattern) {
    case model::PatternType::None: return std::nullopt;
    case model::PatternType::Solid: return model::resolve_color(fill.fg, theme);
    default: break;
  }
  const model::RgbTriple fg = model::resolve_color(fill.fg, theme).value_or(model::RgbTriple{0, 0, 0});
  const model::RgbTriple bg = model::resolve_color(fill.bg, theme).value_or(model::RgbTriple{255, 255, 255});
  // A black foreground over a white background gives (0 + 3 * 255) / 4 = 191 in each channel.
  const auto mix = [](std::uint8_t f, std::uint8_t b) { return std::uint8_t((unsigned(f) + 3 * unsigned(b)) / 4); };
  return model::RgbTriple{mix(fg.r, bg.r), mix(fg.g, bg.g), mix(fg.b, bg.b)};
}

bool shows_hashes(const BoxText& shown, const core::Value& value, bool wrapped, bool fill_aligned, float text_width,
                  float available, FormulaView view) {
  if (wrapped || fill_aligned) return false;
  if (shown.formula_view && view == FormulaView::Paper) return false;
  if (!value.is_number() && !shown.numeric) return false;
  // The small tolerance absorbs float rounding, so a text measured at 100.005 in a room of 100
  // still counts as fitting.
  return text_width > available + 0.01f;
}

bool ends_run(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  if (cell != nullptr && !cell->value.is_empty()) return true;
  if (cell == nullptr || !cell->formula) {
    if (const core::Value* v = sheet.spill_values.lookup(core::CellRef{row, col}); v != nullptr && !v->is_empty())
      return true;
  }
  return !sheet.merges.empty() && model::merge_at(sheet, row, col).has_value();
}

bool continues_centre_across(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                             std::uint32_t col) {
  if (ends_run(sheet, row, col)) return false;
  return model::style_by_id(*workbook.styles, model::effective_style_id(sheet, row, col)).align.h ==
         model::HAlign::CenterAcross;
}

}  // namespace quorvel::display
