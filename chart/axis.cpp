/*
 * Turns a data extent into a rounded axis scale, the scale into tick values, and values into label
 * texts and plot fractions. A caller first builds the scale and the format; ticks and texts are
 * then derived from those two alone, so the step that spaces the ticks also sets the decimals of
 * General labels. Values that are not finite are replaced on entry, and comparisons with zero are
 * made relative to the step.
 */
#include "chart/axis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/value.hpp"
#include "numfmt/render.hpp"
#include "numfmt/text_format.hpp"

namespace quorvel::chart {

namespace {

constexpr double LIMIT = 1e300;
constexpr double TOLERANCE = 1e-9;
constexpr std::size_t MAX_LABEL_CHARS = 40;

// NaN and infinities become 0, and the bound of 1e300 leaves room for the difference of two values
// and its padding to stay finite.
double sanitise(double v) { return std::isfinite(v) ? std::clamp(v, -LIMIT, LIMIT) : 0.0; }

AxisScale unit_scale() { return AxisScale{0, 1, 0.2}; }

// The cutoff scales with the step, so rounding residue such as 1e-17 at a step of 0.2 becomes 0,
// while real ticks of a very small scale survive. Negative zero becomes plain 0 too.
double snap_zero(double v, double step) { return std::fabs(v) < TOLERANCE * step ? 0.0 : v; }

// The limit counts decoded characters, not bytes, so the cut falls between characters and not
// inside a UTF-8 sequence.
std::string cut_to_chars(std::string text, std::size_t limit) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < limit) {
    core::decode_utf8(text, pos);
    ++count;
  }
  if (pos < text.size()) text.resize(pos);
  return text;
}

std::string render_value(const AxisFormat& format, double x) {
  const numfmt::FormattedText out = numfmt::render_number_format(core::Value::number(x), *format.format, false);
  return cut_to_chars(out.text, MAX_LABEL_CHARS);
}

std::string fixed_text(double x, int decimals) {
  std::array<char, 400> buf{};
  // snprintf returns the length the full text would need, which can exceed the buffer; the copy
  // below is therefore bounded by the buffer size less its terminator.
  const int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, x);
  if (n <= 0) return "0";
  return std::string(buf.data(), std::min<std::size_t>(std::size_t(n), buf.size() - 1));
}

}  // namespace

AxisScale nice_axis_scale(double low, double high, bool include_zero) {
  const double a = sanitise(low);
  const double b = sanitise(high);
  double lo = std::min(a, b);
  double hi = std::max(a, b);
  if (include_zero) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  } else {
    // An extent on one side of zero is stretched to zero unless it is narrow compared with its
    // distance from it: 50..100 starts at 0, since 50 is below 83.3, but 90..100 stays. A single
    // non-zero value is stretched as well, so lo and hi can only be equal below when both are 0.
    if (lo > 0 && (a == b || lo < 5 * hi / 6)) lo = 0;
    if (hi < 0 && (lo == hi || hi > 5 * lo / 6)) hi = 0;
  }
  if (lo == hi) return unit_scale();
  // Five percent of headroom is added only where an end lies beyond zero on its own side; an end
  // at zero stays there, so bars keep their baseline on the axis edge.
  const double pad = 0.05 * (hi - lo);
  const double top = hi > 0 ? hi + pad : hi;
  const double bottom = lo < 0 ? lo - pad : lo;
  const double span = top - bottom;
  if (!std::isfinite(span) || !(span > 0)) return unit_scale();

  // Candidates rise through 1, 2 and 5 times each power of ten, from a decade below span / 8, and
  // the first that needs at most eight intervals wins. For 90..100 the padded top is 100.5: step 1
  // needs 11 intervals, step 2 needs 6, and the axis becomes 90..102.
  const double k = std::floor(std::log10(span / 8));
  double step = span;
  bool found = false;
  for (int e = 0; e < 4 && !found; ++e) {
    const double power = std::pow(10.0, k - 1 + e);
    for (const double s : {power, power + power, power * 5}) {
      if (!(s > 0) || !std::isfinite(s)) continue;
      // The tolerance stops a quotient such as 3.0000000000000004 from being rounded up to a
      // further interval.
      if (std::ceil(top / s - TOLERANCE) - std::floor(bottom / s + TOLERANCE) <= 8) {
        step = s;
        found = true;
        break;
      }
    }
  }
  double min = std::floor(bottom / step + TOLERANCE) * step;
  double max = std::ceil(top / step - TOLERANCE) * step;
  if (std::fabs(min) < TOLERANCE * step) min = 0;
  if (std::fabs(max) < TOLERANCE * step) max = 0;
  if (!std::isfinite(min) || !std::isfinite(max) || min >= max) return AxisScale{bottom, top, span};
  return AxisScale{min, max, step};
}

std::vector<double> axis_tick_values(const AxisScale& scale) {
  const double range = scale.max - scale.min;
  if (!(std::isfinite(range) && range > 0 && std::isfinite(scale.step) && scale.step > 0)) return {scale.min};
  double n = std::round(range / scale.step);
  if (!(n >= 1)) n = 1;
  n = std::min(n, 50.0);
  std::vector<double> ticks;
  ticks.reserve(std::size_t(n) + 1);
  for (int i = 0; i <= int(n); ++i) {
    // Each tick is computed from its index and rounded to a whole multiple of the step, so errors
    // do not add up along the axis.
    const double v = std::round((i * scale.step + scale.min) / scale.step) * scale.step;
    ticks.push_back(snap_zero(v, scale.step));
  }
  return ticks;
}

SharedAxisFormat axis_format(std::string_view code) {
  const std::string_view trimmed = core::trim_white_space(code);
  auto format = std::make_shared<AxisFormat>();
  if (trimmed.empty() || core::equals_ascii_nocase(trimmed, "General")) {
    format->format = numfmt::cached_number_format("General");
    format->is_general = true;
  } else {
    format->format = numfmt::cached_number_format(trimmed);
    format->is_general = false;
  }
  return format;
}

// A tick within rounding error of zero is written as zero in either kind of format. General ticks
// share the decimals of the step, while data labels and very small or large magnitudes use the
// general number text.
std::string axis_label_text(const AxisFormat& format, double x, bool with_step, double step) {
  x = sanitise(x);
  if (with_step && step > 0 && std::fabs(x / step) < TOLERANCE) {
    return format.is_general ? std::string("0") : render_value(format, 0.0);
  }
  if (!format.is_general) return render_value(format, x);
  if (x == 0) return "0";
  const double magnitude = std::fabs(x);
  if (with_step && step > 0 && std::isfinite(step) && magnitude >= TOLERANCE && magnitude < 1e11) {
    // A step of 0.2 has a logarithm of about -0.7, whose floor is -1, giving one decimal; steps of
    // 1 or more give none.
    const int decimals = std::clamp(-int(std::floor(std::log10(step))), 0, 10);
    std::string text = fixed_text(x, decimals);
    const std::size_t digits = text.find_first_not_of('-');
    // Rounding can leave only zeros behind a minus sign, as in -0.0, which must read 0.
    if (text.find_first_not_of("0.", digits == std::string::npos ? text.size() : digits) == std::string::npos)
      return "0";
    // Trailing fraction zeros are dropped as in every General text: a 0.2 step reads 0.8, 1, 1.2.
    return core::trim_fraction_zeros(std::move(text));
  }
  return core::number_to_text(x);
}

std::vector<TickLabel> axis_tick_labels(const ValueAxis& axis) {
  std::vector<TickLabel> labels;
  for (const double v : axis_tick_values(axis.scale)) {
    labels.push_back(TickLabel{v, axis_label_text(*axis.format, v, true, axis.scale.step)});
  }
  return labels;
}

std::vector<std::string> numeric_tick_texts(const std::vector<double>& ticks, const ValueAxis& axis) {
  std::vector<std::string> texts;
  texts.reserve(ticks.size());
  for (const double v : ticks) texts.push_back(axis_label_text(*axis.format, v, true, axis.scale.step));
  return texts;
}

// The overshoot of half a range on either side lets marks run past the plot edge while their
// coordinates stay bounded: 30 on 0..10 gives 1.5, not 3.
double axis_fraction(double v, double min, double max) {
  const double range = max - min;
  if (!std::isfinite(v) || !std::isfinite(range) || !(range > 0)) return 0;
  return std::clamp((v - min) / range, -0.5, 1.5);
}

}  // namespace quorvel::chart
