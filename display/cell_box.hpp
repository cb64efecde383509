#pragma once
// What a cell shows inside its box, decided once for every surface that draws cells (the grid, the
// printed page and its preview): the shown text in the formula view or through the number format,
// zeros the sheet hides, a General number fitted to the box or "#" when it cannot fit, the colour a
// conditional format or the format's section gives the text, and where running text stops. Each
// surface measures text in its own fonts and hands the measure in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "display/conditional_format_eval.hpp"
#include "model/workbook.hpp"
#include "numfmt/format_code.hpp"

namespace quorvel::display {

// The width of a text in the cell's font at its drawn size, in the surface's unit (pixels on the
// screen, points on paper).
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual float text_width(std::string_view text) const = 0;
};

// One proportion of a cell's text to its box on every surface that draws cells: a font of `size`
// points is size × SHEET_UNITS_PER_POINT sheet units and a column is its width in sheet units, and a
// surface draws both at one length a sheet unit (pixels at the zoom on the grid, 0.75 point times the
// print scale on paper). With the same measure (the page's fonts, `engine::cell_fit_measure`) a text
// fits a column on screen exactly when it fits it on paper, at every zoom.
inline constexpr float SHEET_UNITS_PER_POINT = 96.0f / 72.0f;

// The room a cell's text has across a box `width` long on a surface that draws `unit` a sheet unit:
// an inset of two sheet units on either side and nine for each level of indent; never below 0.
float box_text_room(float width, float unit, int indent);

// What the formula view does to the cells of a surface. On the grid every value is fitted as
// always and a formula of a number that is wider than its box turns into "#" like the number; on
// paper a cell that shows no formula prints its display text unfitted and nothing turns into "#".
enum class FormulaView : std::uint8_t { Grid, Paper };

// What a cell shows in a box of a given width, before it is laid out.
struct BoxText {
  std::string text;            // empty: nothing is drawn
  bool formula = false;        // the formula view: "=" and the formula text
  bool formula_view = false;   // the sheet shows formulas
  bool numeric = false;        // the value is shown as a number (a number section or General)
  numfmt::FormatColor color = numfmt::FormatColor::None;  // the section's colour, unless a rule's font colour wins
  std::uint8_t color_index = 0;
  std::optional<char32_t> fill;  // the format's repeated character and where its copies go
  std::size_t fill_at = 0;
};

// The colour a format's section names (Indexed draws black); none for None.
std::optional<model::RgbTriple> section_rgb(numfmt::FormatColor color);

// The sheet hides zero values and this is one.
bool zero_hidden(const model::Sheet& sheet, const core::Value& value);

// A General number in a box `available` wide: its General text in as many characters as the box
// holds digits (at most 11), or "#" across the box when it cannot fit.
std::string general_fit_text(double x, float available, const TextMeasure& measure);
// "#" repeated across a box `available` wide (at least one, at most 255).
std::string hash_text(float available, const TextMeasure& measure);

// What the cell at (row, col) shows of `value` through the number format `code` (the one in force
// after tables and conditional formats) in a box `available` wide: nothing when a rule hides the
// value or the sheet hides a zero; "=" and the formula when `formula_shown` says so; a General
// number fitted to the box; else the value through the format. A rule's font colour wins over the
// section's colour. A surface that writes formulas its own way (the grid, in the interface
// language) rewrites `text` when `formula` is set.
BoxText box_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                 const core::Value& value, std::string_view code, float available, const TextMeasure& measure,
                 const CfCellFormat* cf, FormulaView view);

// A surface that does not repeat the format's fill character across the box shows it as one space
// (as `cell_display_text` does); the fill is then gone from `shown`.
void fill_as_one_space(BoxText& shown);

// A number shown on one line that is wider than its box shows "#" across the box instead: true when
// `shown` must be replaced so (the value is a number or shown as one, not wrapped and not repeated to
// fill; in the formula view as the surface's `view` says).
bool shows_hashes(const BoxText& shown, const core::Value& value, bool wrapped, bool fill_aligned, float text_width,
                  float available, FormulaView view);

// The flat colour a cell's fill paints: a solid fill's colour (none when it is automatic), a
// pattern's a quarter of its foreground over three quarters of its background (automatic ones black
// over white); none without a fill.
std::optional<model::RgbTriple> fill_rgb(const model::Fill& fill, const model::Theme& theme);

// Text running over its neighbours (overflow, and Center Across Selection) stops at a cell that
// holds a value that is not empty (its own; or a spilled one, looked at only when the cell has no
// formula of its own) or that lies in a merged area.
bool ends_run(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);
// A Center Across Selection run started left of (row, col) goes on over it: the cell does not end the
// run and its own style centres across too.
bool continues_centre_across(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                             std::uint32_t col);

}  // namespace quorvel::display
