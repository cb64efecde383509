/*
 * Keeps anchor lengths within bounds, compares pictures by content and converts ink strokes
 * between points and text. Writing rounds coordinates to one decimal, so a stroke read back may
 * differ slightly from the one written.
 */
#include "model/drawing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorvel::model {

namespace {

void append_one_decimal(std::string& out, float value) {
  // Round to one decimal first so that -0.04 does not print as "-0.0".
  double v = std::round(static_cast<double>(value) * 10.0) / 10.0;
  // Negative zero equals 0, so this replaces it with plain zero and drops the sign.
  if (v == 0) v = 0;
  // The largest float has 39 digits before the point, so sign, point and decimal still fit.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  if (ec == std::errc()) out.append(buf, end);
}

std::optional<float> read_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // from_chars accepts neither leading spaces nor a plus sign, so both are removed beforehand.
  if (text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up: "1.5x" is refused, not read as 1.5.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return std::nullopt;  // also NaN
  return static_cast<float>(v);
}

}  // namespace

Anchor clamp_anchor(Anchor anchor) {
  // NaN is tested first because clamp would let it through; an infinite length becomes the bound
  // of its sign.
  for (float* v : {&anchor.dx, &anchor.dy, &anchor.width, &anchor.height}) {
    *v = std::isnan(*v) ? 0.0f : std::clamp(*v, -MAX_ANCHOR_LENGTH, MAX_ANCHOR_LENGTH);
  }
  return anchor;
}

ImageData make_image_data(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

bool operator==(const Image& a, const Image& b) {
  if (a.id != b.id || !(a.anchor == b.anchor) || a.mime != b.mime || a.alt != b.alt) return false;
  if (a.data == b.data) return true;
  if (a.data_size() != b.data_size()) return false;
  // The size test comes first because either pointer may be null here: null and an empty vector
  // count as equal.
  return a.data_size() == 0 || *a.data == *b.data;
}

std::string ink_points_text(const std::vector<InkPoint>& points) {
  std::string out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ';';
    append_one_decimal(out, points[i].x);
    out += ',';
    append_one_decimal(out, points[i].y);
  }
  return out;
}

std::vector<InkPoint> parse_ink_points(std::string_view text) {
  std::vector<InkPoint> points;
  while (!text.empty()) {
    const std::size_t semi = text.find(';');
    const std::string_view part = text.substr(0, semi);
    // The last part has no semicolon; npos + 1 would wrap to 0 and the loop would never end.
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    const std::size_t comma = part.find(',');
    if (comma == std::string_view::npos) continue;
    auto x = read_number(part.substr(0, comma));
    auto y = read_number(part.substr(comma + 1));
    if (x && y) points.push_back(InkPoint{*x, *y});
  }
  return points;
}

float ink_pen_width(const Shape& shape) {
  if (shape.fill.kind != ColorKind::Rgb) return 2;
  return std::max(1.0f, float((shape.fill.rgb >> 16) & 0xFF));
}

}  // namespace quorvel::model
