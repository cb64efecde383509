#pragma once
// Value axes: the range and step of a nice scale, its tick values, and the texts of ticks and data
// labels under the axis's number format. Pure computation; nothing is drawn here.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "numfmt/format_code.hpp"

namespace quorvel::chart {

// First tick, last tick and the distance between neighbouring ticks.
struct AxisScale {
  double min = 0;
  double max = 1;
  double step = 0.2;
  friend bool operator==(const AxisScale&, const AxisScale&) = default;
};

struct AxisFormat {
  numfmt::SharedNumberFormat format;
  bool is_general = true;
};
using SharedAxisFormat = std::shared_ptr<const AxisFormat>;

struct ValueAxis {
  SharedAxisFormat format;
  AxisScale scale;
};

struct TickLabel {
  double value = 0;
  std::string text;
};

// A scale over the data extent low..high (either order) with at most eight intervals of 1, 2 or 5
// times a power of ten; include_zero makes it reach 0.
AxisScale nice_axis_scale(double low, double high, bool include_zero);
// Ascending tick values: at most 51, a single tick at min for a degenerate scale.
std::vector<double> axis_tick_values(const AxisScale& scale);
// General for an empty code or the word General (any case, blanks around); else the parsed code.
SharedAxisFormat axis_format(std::string_view code);
// The text of a tick (with_step, step = the axis step) or a data label (step ignored).
std::string axis_label_text(const AxisFormat& format, double x, bool with_step, double step);
std::vector<TickLabel> axis_tick_labels(const ValueAxis& axis);
std::vector<std::string> numeric_tick_texts(const std::vector<double>& ticks, const ValueAxis& axis);

// Where v sits on min..max as a fraction, clamped to -0.5..1.5; 0 for a value that is not finite or an
// unusable range.
double axis_fraction(double v, double min, double max);

}  // namespace quorvel::chart
