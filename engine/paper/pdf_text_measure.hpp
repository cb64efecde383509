#pragma once
// The text measure of the printed page: the widths of the standard fonts the page draws its text in,
// for chart and sparkline layout (Helvetica, bold or not, at any size) and for what a printed cell
// shows in its box (the cell's own font at its printed size).

#include <string_view>

#include "chart/scene.hpp"
#include "display/cell_box.hpp"
#include "pdf/standard_font.hpp"

namespace quorvel::engine {

class PdfTextMeasure final : public chart::TextMeasure, public display::TextMeasure {
 public:
  PdfTextMeasure() = default;
  PdfTextMeasure(pdf::StandardFont font, float size) : font_(font), size_(size) {}
  // The width in Helvetica, or Helvetica-Bold when `bold`.
  float text_width(std::string_view text, float size, bool bold) const override;
  // The width in the measure's own font and size.
  float text_width(std::string_view text) const override;

 private:
  pdf::StandardFont font_ = pdf::StandardFont::Helvetica;
  float size_ = 11;
};

// The standard font family (`pdf::pdf_font_family`) of a cell's font name, the last one asked for
// on this thread remembered.
int cell_font_family(std::string_view font_name);

// The measure with which every surface decides what a cell's text fits in its box (how many digits
// of a General number, "#" for a number too wide): the page's standard font for the cell's font name,
// bold and italic, at `size` points on a surface that draws `unit` a sheet unit, so in that surface's
// own length. The grid draws in its screen fonts but decides with this one, and so does the page:
// what fits a column on screen fits it on paper and the other way round.
PdfTextMeasure cell_fit_measure(std::string_view font_name, bool bold, bool italic, float size, float unit);

}  // namespace quorvel::engine
