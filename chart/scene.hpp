#pragma once
// The chart scene: an ordered list of simple drawing shapes in scene units that the chart view and
// the PDF page renderer draw. The origin is the box's top-left corner, x grows to the right and y
// downward; wedge angles are radians clockwise from 12 o'clock. Later shapes are drawn over earlier
// ones. Colours are not premultiplied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel::chart {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// An opaque colour from 0xRRGGBB.
constexpr Rgba rgb(std::uint32_t value) {
  return Rgba{std::uint8_t((value >> 16) & 0xFF), std::uint8_t((value >> 8) & 0xFF), std::uint8_t(value & 0xFF),
              255};
}

struct Stroke {
  Rgba color;
  float width = 1;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// An axis-aligned rectangle of scene units: the plot area, a smoothing bound.
struct PlotRect {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PlotRect&, const PlotRect&) = default;
};

enum class HAnchor : std::uint8_t { Start, Center, End };
enum class VAnchor : std::uint8_t { Top, Middle, Bottom };

struct Rect {
  std::optional<Stroke> stroke;
  float x = 0, y = 0, w = 0, h = 0;
  float radius = 0;
  std::optional<Rgba> fill;
};

struct Polyline {
  std::vector<Point> points;
  Rgba color;
  float width = 1;
  bool dashed = false;
};

// Implicitly closed. A non-convex outline is always a band: one edge out, the other edge back.
struct Polygon {
  std::vector<Point> points;
  std::optional<Stroke> stroke;
  Rgba fill;
};

// A ring sector (a pie slice when inner_radius is 0).
struct Wedge {
  std::optional<Stroke> stroke;
  float cx = 0, cy = 0;
  float outer_radius = 0, inner_radius = 0;
  float start_angle = 0, end_angle = 0;
  Rgba fill;
};

struct Circle {
  std::optional<Stroke> stroke;
  float cx = 0, cy = 0;
  float radius = 0;
  std::optional<Rgba> fill;
};

// One line of text; the anchors say which point of its box lies at (x, y).
struct Text {
  std::string text;
  float x = 0, y = 0;
  float size = 9;
  Rgba color;
  float angle = 0;  // radians about the anchor, clockwise on screen
  bool bold = false;
  HAnchor h_anchor = HAnchor::Start;
  VAnchor v_anchor = VAnchor::Top;
};

// The variant index is the shape's number: Rect 0 ... Text 5.
using ChartShape = std::variant<Rect, Polyline, Polygon, Wedge, Circle, Text>;

struct ChartScene {
  std::vector<ChartShape> shapes;
};

// Text widths in scene units, supplied by the drawer (screen fonts or PDF metrics). A result that is
// not finite, or negative, counts as 0 everywhere in chart layout.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual float text_width(std::string_view text, float size, bool bold) const = 0;
};

// A measure's width made usable: non-finite and negative widths become 0.
float usable_width(float width);

// ---- Clamping into the box 0..W by 0..H ----

void clamp_points(std::vector<Point>& points, float w, float h);
// The shape pulled into the box, or nothing when it cannot be drawn sensibly.
std::optional<ChartShape> clamp_shape(ChartShape shape, float w, float h);
// Every shape of the scene clamped in order; removed shapes are dropped.
void clamp_scene(ChartScene& scene, float w, float h);

}  // namespace quorvel::chart
