#pragma once
// The pieces of content-stream text the page operations are made of.

#include <cstdint>
#include <span>
#include <string>

#include "pdf/document.hpp"

namespace quorvel::pdf {

// "{r} {g} {b} rg" for filling and text, "{r} {g} {b} RG" for stroking; alpha is ignored.
std::string pdf_color_operator(std::uint32_t color, bool stroke);
void append_pdf_color_operator(std::string& out, std::uint32_t color, bool stroke);

// A dash pattern as its array ("[3 2]"): the first 8 values, negative ones as 0; "[]" (solid) when
// one is not finite or none is above 0 at three decimals.
std::string pdf_dash_array(std::span<const float> dash);
void append_pdf_dash_array(std::string& out, std::span<const float> dash);

// "{x} {H-y} m " for the first point and "{x} {H-y} l " for the others; a closed path ends "h".
void append_path_points(std::string& out, std::span<const PdfPoint> points, float page_height, bool closed);

// A line width as written: not finite or not above 0 is 0.
float pdf_line_width(float width);

}  // namespace quorvel::pdf
