#pragma once
// The text measure chart layout gets when a chart or sparkline is laid out for a PDF page: the
// widths of the standard fonts the page draws its text in.

#include <string_view>

#include "chart/scene.hpp"

namespace quorvel::engine {

class PdfTextMeasure final : public chart::TextMeasure {
 public:
  // The width in Helvetica, or Helvetica-Bold when `bold`.
  float text_width(std::string_view text, float size, bool bold) const override;
};

}  // namespace quorvel::engine
