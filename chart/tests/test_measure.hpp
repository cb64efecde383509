#pragma once
// The fixed measure of the chart tests: every character is 0.6 of the font size wide.

#include <string_view>

#include "chart/scene.hpp"
#include "core/text.hpp"

namespace quorvel::chart::testing {

class FixedMeasure : public TextMeasure {
 public:
  float text_width(std::string_view text, float size, bool /*bold*/) const override {
    return 0.6f * size * float(core::code_point_count(text));
  }
};

// A measure that answers one fixed width, whatever the text (NaN, negative, huge).
class ConstantMeasure : public TextMeasure {
 public:
  explicit ConstantMeasure(float width) : width_(width) {}
  float text_width(std::string_view, float, bool) const override { return width_; }

 private:
  float width_;
};

}  // namespace quorvel::chart::testing
