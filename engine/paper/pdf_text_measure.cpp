#include "engine/paper/pdf_text_measure.hpp"

#include "pdf/fonts.hpp"

namespace quorvel::engine {

float PdfTextMeasure::text_width(std::string_view text, float size, bool bold) const {
  return pdf::pdf_text_width(bold ? pdf::StandardFont::HelveticaBold : pdf::StandardFont::Helvetica, size, text);
}

float PdfTextMeasure::text_width(std::string_view text) const { return pdf::pdf_text_width(font_, size_, text); }

PdfTextMeasure cell_fit_measure(std::string_view font_name, bool bold, bool italic, float size, float unit) {
  return PdfTextMeasure(pdf::standard_font(pdf::pdf_font_family(font_name), italic, bold),
                        size * display::SHEET_UNITS_PER_POINT * unit);
}

}  // namespace quorvel::engine
