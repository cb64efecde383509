#include "engine/paper/pdf_text_measure.hpp"

#include <string>

#include "pdf/fonts.hpp"

namespace quorvel::engine {

float PdfTextMeasure::text_width(std::string_view text, float size, bool bold) const {
  return pdf::pdf_text_width(bold ? pdf::StandardFont::HelveticaBold : pdf::StandardFont::Helvetica, size, text);
}

float PdfTextMeasure::text_width(std::string_view text) const { return pdf::pdf_text_width(font_, size_, text); }

int cell_font_family(std::string_view font_name) {
  // Asked for every cell the grid paints and the page prints, which mostly share one font: the last
  // name asked for is remembered (in a text that keeps its capacity, so an idle frame allocates nothing).
  thread_local std::string last_name;
  thread_local int last_family = -1;
  if (last_family < 0 || font_name != last_name) {
    last_name.assign(font_name);
    last_family = pdf::pdf_font_family(font_name);
  }
  return last_family;
}

PdfTextMeasure cell_fit_measure(std::string_view font_name, bool bold, bool italic, float size, float unit) {
  return PdfTextMeasure(pdf::standard_font(cell_font_family(font_name), italic, bold),
                        size * display::SHEET_UNITS_PER_POINT * unit);
}

}  // namespace quorvel::engine
