#pragma once
// Widths of the standard fonts for laying out text on a PDF page: the family a workbook font name
// maps to, a text's advance width, and the wrapping of cell text into lines.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/standard_font.hpp"

namespace quorvel::pdf {

// The family of a font name: 2 Courier for monospaced names, 1 Times for serif names without
// "sans", else 0 Helvetica.
int pdf_font_family(std::string_view name);

// The advance width of a UTF-8 text in points: the sum of its characters' widths in 1/1000 em
// times the size. Oblique and italic fonts measure as their upright family.
float pdf_text_width(StandardFont font, float size, std::string_view text);
// The sum itself, in 1/1000 em, and its conversion to points as pdf_text_width does it.
std::uint64_t pdf_text_units(StandardFont font, std::string_view text);
float pdf_units_to_points(float size, std::uint64_t units);
// One character's width in 1/1000 em.
std::uint16_t pdf_char_width(StandardFont font, char32_t c);

// The printable ASCII character a character outside printable ASCII measures as, or 0 when it has
// none ("é" as "e", "€" as "0").
char width_fallback_char(char32_t c);

// The table of 95 widths (U+0020 to U+007E) a font measures with: Helvetica, Helvetica-Bold,
// Times-Roman or Times-Bold; empty for the Courier fonts, which are 600 throughout.
std::span<const std::uint16_t> pdf_width_table(StandardFont font);

// The lines a text is drawn in at most `max_width` points wide: paragraphs at line feeds, words at
// single blanks, a word too wide for a line broken between characters. Stops once more than
// WRAP_MAX_LINES lines are finished.
std::vector<std::string> wrap_text_lines(std::string_view text, StandardFont font, float size, float max_width);
inline constexpr std::size_t WRAP_MAX_LINES = 2000;

}  // namespace quorvel::pdf
