/*
 * Draws a library icon into a pixel buffer without a window and packs it as a PNG. The icon is
 * first painted into a shape list by the ordinary painter; each shape is then turned into
 * inside-or-outside tests on points, and the canvas counts how many sample points of a pixel pass
 * to get smooth edges. Shapes are laid over one another in list order, a fill before its own
 * stroke. The canvas keeps premultiplied floats until the end, when they become straight 8-bit
 * RGBA.
 */
#include "ui/icons/icon_picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "core/text.hpp"
#include "ui/platform/painter.hpp"
#include "ui/platform/png_encode.hpp"

namespace quorvel::ui::icons {

namespace icon_picture_impl {

using platform::Color;
using platform::Rect;
using platform::Shape;
using platform::StrokeAlign;
using platform::Vec2;

// Samples a pixel a side: 4 (16 a pixel) on small pictures, 2 on large ones, whose edges span few
// of their pixels.
constexpr int SMALL_SAMPLES = 4;
constexpr int LARGE_SAMPLES = 2;
// Compared with the longer side: 256 × 256 still takes 16 samples a pixel, 257 × 10 takes 4.
constexpr std::uint32_t LARGE_SIDE = 256;

// Distance from p to the nearest point of the segment. Clamping t to the ends gives strokes round
// caps; a segment of no length counts as its one point, which also avoids dividing by zero.
float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length2 = dx * dx + dy * dy;
  float t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// Inside the rectangle grown by `grow` on every side (shrunk when negative), its corners rounded by
// the radii grown alike.
bool in_round_rect(Vec2 p, const Rect& r, const platform::CornerRadii& radii, float grow) {
  const float x0 = r.min.x - grow, y0 = r.min.y - grow, x1 = r.max.x + grow, y1 = r.max.y + grow;
  // A rectangle shrunk to nothing holds no point. The left and top edges belong to it and the
  // right and bottom ones do not, so two rectangles sharing an edge never both claim a sample.
  if (x1 <= x0 || y1 <= y0 || p.x < x0 || p.x >= x1 || p.y < y0 || p.y >= y1) return false;
  const auto corner = [&](float radius, float cx, float cy, bool left, bool top) {
    // Radius and edge move by the same `grow`, so the arc's centre stays put and a stroke keeps
    // its width round the corner: radius 4 becomes 5 outside and 3 inside for a centred stroke of
    // 2. A radius shrunk to 0 or less leaves a square corner; a radius of 0 grown outward becomes
    // round.
    const float k = std::max(0.0f, radius + grow);
    if (k <= 0) return true;
    const float ox = left ? cx + k : cx - k, oy = top ? cy + k : cy - k;
    const bool in_corner = (left ? p.x < ox : p.x > ox) && (top ? p.y < oy : p.y > oy);
    if (!in_corner) return true;
    const float dx = p.x - ox, dy = p.y - oy;
    return dx * dx + dy * dy <= k * k;
  };
  return corner(radii.nw, x0, y0, true, true) && corner(radii.ne, x1, y0, false, true) &&
         corner(radii.sw, x0, y1, true, false) && corner(radii.se, x1, y1, false, false);
}

// Non-zero winding.
bool in_polygon(Vec2 p, std::span<const Vec2> pts) {
  // Counts the edges to the right of p, +1 for one direction and -1 for the other. The outline
  // closes itself from the last point to the first. Each edge takes in its lower y but not its
  // higher one, so a corner level with p is not counted twice.
  int winding = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    const float cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y) {
      if (b.y > p.y && cross > 0) ++winding;
    } else if (b.y <= p.y && cross < 0) {
      --winding;
    }
  }
  return winding != 0;
}

// True within `half` of the line, which gives round joins and ends. A single point makes a dot, no
// points nothing. `closed` adds the segment from the last point back to the first.
bool near_polyline(Vec2 p, std::span<const Vec2> pts, bool closed, float half) {
  if (pts.empty()) return false;
  if (pts.size() == 1) return segment_distance(p, pts[0], pts[0]) <= half;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    if (segment_distance(p, pts[i], pts[i + 1]) <= half) return true;
  }
  return closed && segment_distance(p, pts.back(), pts.front()) <= half;
}

// A stroke's band about an edge at signed distance d (negative inside).
bool in_band(float d, float width, StrokeAlign align) {
  switch (align) {
    case StrokeAlign::Inside: return d <= 0 && d >= -width;
    case StrokeAlign::Outside: return d >= 0 && d <= width;
    case StrokeAlign::Centre: break;
  }
  return std::fabs(d) <= width / 2;
}

// What a shape paints, as one or two passes of a colour over a coverage test.
struct Pass {
  Color color;
  Rect bounds;
};

// The picture under construction: four floats a pixel, row by row, colour already multiplied by
// alpha, transparent at the start.
class Canvas {
 public:
  Canvas(std::uint32_t width, std::uint32_t height)
      : width_(width),
        height_(height),
        samples_(std::max(width, height) > LARGE_SIDE ? LARGE_SAMPLES : SMALL_SAMPLES),
        premultiplied_(std::size_t(width) * height * 4, 0.0f) {}

  // Src-over of `color` on the pixels of `bounds`, each by the share of its samples `inside` holds.
  template <class Inside>
  void paint(Color color, Rect bounds, Inside&& inside) {
    if (color.a == 0) return;
    // One pixel of slack on each side, then cut to the picture, so shapes reaching past its edge
    // never index outside the buffer.
    const int x0 = std::max(0, int(std::floor(bounds.min.x)) - 1);
    const int y0 = std::max(0, int(std::floor(bounds.min.y)) - 1);
    const int x1 = std::min(int(width_), int(std::ceil(bounds.max.x)) + 1);
    const int y1 = std::min(int(height_), int(std::ceil(bounds.max.y)) + 1);
    const float alpha = color.a / 255.0f;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < samples_; ++sy) {
          for (int sx = 0; sx < samples_; ++sx) {
            // Samples sit at the centres of a regular grid: with 4 a side, at 0.125, 0.375, 0.625
            // and 0.875 of the pixel.
            const Vec2 p{x + (sx + 0.5f) / samples_, y + (sy + 0.5f) / samples_};
            hits += inside(p) ? 1 : 0;
          }
        }
        if (hits == 0) continue;
        // Coverage scales the opacity: an opaque colour with 8 of 16 samples inside is laid on at
        // 0.5.
        const float a = alpha * float(hits) / float(samples_ * samples_);
        float* px = &premultiplied_[(std::size_t(y) * width_ + std::size_t(x)) * 4];
        px[0] = color.r / 255.0f * a + px[0] * (1 - a);
        px[1] = color.g / 255.0f * a + px[1] * (1 - a);
        px[2] = color.b / 255.0f * a + px[2] * (1 - a);
        px[3] = a + px[3] * (1 - a);
      }
    }
  }

  std::vector<std::uint8_t> rgba() const {
    std::vector<std::uint8_t> out(premultiplied_.size());
    for (std::size_t i = 0; i < premultiplied_.size(); i += 4) {
      const float a = premultiplied_[i + 3];
      const auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      // Divides the alpha back out, so a half-covered pure red pixel, stored as 0.5 red and 0.5
      // alpha, comes out as 255 red with alpha 128 and not as a darker red. A pixel with no alpha
      // becomes zero throughout, which avoids dividing by 0.
      for (int c = 0; c < 3; ++c) out[i + c] = a > 0 ? byte(premultiplied_[i + c] / a) : 0;
      out[i + 3] = byte(a);
    }
    return out;
  }

 private:
  std::uint32_t width_, height_;
  int samples_;
  std::vector<float> premultiplied_;
};

// Starts inside out, so an empty list gives a rectangle whose right lies left of its left, and
// `paint` visits no pixel for it.
Rect bounds_of(std::span<const Vec2> pts, float pad) {
  Rect r{{1e9f, 1e9f}, {-1e9f, -1e9f}};
  for (const Vec2& p : pts) {
    r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
    r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
  }
  return {{r.min.x - pad, r.min.y - pad}, {r.max.x + pad, r.max.y + pad}};
}

// Samples the cubic curve at 33 evenly spaced values of t, both end points included, so fill and
// stroke can use the polygon and polyline tests.
std::vector<Vec2> flatten_bezier(const Shape& s) {
  constexpr int STEPS = 32;
  std::vector<Vec2> pts;
  pts.reserve(STEPS + 1);
  for (int i = 0; i <= STEPS; ++i) {
    const float t = float(i) / STEPS, u = 1 - t;
    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    pts.push_back({w0 * s.a.x + w1 * s.b.x + w2 * s.c.x + w3 * s.d.x, w0 * s.a.y + w1 * s.b.y + w2 * s.c.y + w3 * s.d.y});
  }
  return pts;
}

void paint_shape(Canvas& canvas, const platform::ShapeList& list, const Shape& s) {
  using platform::ShapeKind;
  const float w = s.stroke.width;
  switch (s.kind) {
    case ShapeKind::Rect: {
      canvas.paint(s.fill, s.rect, [&](Vec2 p) { return in_round_rect(p, s.rect, s.radii, 0); });
      if (!s.stroke.visible()) break;
      // How far the stroke reaches beyond the rectangle; its inner edge lies `w` further in. For a
      // width of 2 the two edges are at 0 and -2 (inside), 1 and -1 (centre), 2 and 0 (outside).
      const float outer = s.stroke.align == StrokeAlign::Inside ? 0 : s.stroke.align == StrokeAlign::Centre ? w / 2 : w;
      const Rect grown{{s.rect.min.x - outer, s.rect.min.y - outer}, {s.rect.max.x + outer, s.rect.max.y + outer}};
      canvas.paint(s.stroke.color, grown, [&](Vec2 p) {
        // The ring between the two edges. When the inner rectangle shrinks to nothing, as with an
        // inside stroke of 2 on a box 4 wide, the stroke fills the whole box.
        return in_round_rect(p, s.rect, s.radii, outer) && !in_round_rect(p, s.rect, s.radii, outer - w);
      });
      break;
    }
    case ShapeKind::Line: {
      if (!s.stroke.visible()) break;
      const std::array<Vec2, 2> pts{s.a, s.b};
      canvas.paint(s.stroke.color, bounds_of(pts, w), [&](Vec2 p) { return segment_distance(p, s.a, s.b) <= w / 2; });
      break;
    }
    case ShapeKind::Path: {
      const std::span<const Vec2> pts = list.points(s);
      if (!s.stroke.visible()) break;
      canvas.paint(s.stroke.color, bounds_of(pts, w), [&](Vec2 p) { return near_polyline(p, pts, s.closed, w / 2); });
      break;
    }
    case ShapeKind::Circle: {
      // Padded by the full width, enough for a stroke lying wholly outside the radius; the fill
      // shares the box.
      const Rect box{{s.a.x - s.radius - w, s.a.y - s.radius - w}, {s.a.x + s.radius + w, s.a.y + s.radius + w}};
      const auto distance = [&](Vec2 p) { return std::hypot(p.x - s.a.x, p.y - s.a.y); };
      canvas.paint(s.fill, box, [&](Vec2 p) { return distance(p) <= s.radius; });
      if (s.stroke.visible()) {
        canvas.paint(s.stroke.color, box, [&](Vec2 p) { return in_band(distance(p) - s.radius, w, s.stroke.align); });
      }
      break;
    }
    case ShapeKind::Polygon: {
      const std::span<const Vec2> pts = list.points(s);
      // Fewer than three points enclose no area; the stroke is left out too.
      if (pts.size() < 3) break;
      canvas.paint(s.fill, bounds_of(pts, 0), [&](Vec2 p) { return in_polygon(p, pts); });
      if (s.stroke.visible()) {
        canvas.paint(s.stroke.color, bounds_of(pts, w), [&](Vec2 p) { return near_polyline(p, pts, true, w / 2); });
      }
      break;
    }
    case ShapeKind::Bezier: {
      const std::vector<Vec2> pts = flatten_bezier(s);
      // The fill closes the curve with a straight line between its ends, while the stroke below
      // leaves that side open.
      if (s.fill.a > 0) canvas.paint(s.fill, bounds_of(pts, 0), [&](Vec2 p) { return in_polygon(p, pts); });
      if (s.stroke.visible()) {
        canvas.paint(s.stroke.color, bounds_of(pts, w), [&](Vec2 p) { return near_polyline(p, pts, false, w / 2); });
      }
      break;
    }
    case ShapeKind::Mesh:
    case ShapeKind::Image:
    case ShapeKind::Text: break;  // an icon draws neither; its letters need the window's fonts
  }
}

}  // namespace icon_picture_impl

// Returns width × height × 4 bytes, rows from the top. Sides are forced into 1 to the maximum, so
// the buffer's size follows the clamped sides, not the arguments.
std::vector<std::uint8_t> icon_picture_pixels(IconKind icon, platform::Color colour, std::uint32_t width,
                                              std::uint32_t height) {
  width = std::clamp<std::uint32_t>(width, 1, ICON_PICTURE_MAX_SIDE);
  height = std::clamp<std::uint32_t>(height, 1, ICON_PICTURE_MAX_SIDE);
  platform::ShapeList list;
  platform::Painter painter(list, nullptr, 0, platform::Rect::everything());
  paint_icon(painter, platform::Rect{{0, 0}, {float(width), float(height)}}, icon, colour);
  icon_picture_impl::Canvas canvas(width, height);
  for (const platform::Shape& s : list.shapes()) icon_picture_impl::paint_shape(canvas, list, s);
  return canvas.rgba();
}

std::optional<std::string> icon_picture_png(std::string_view name, std::uint32_t rgb, std::uint32_t width,
                                            std::uint32_t height) {
  // As a drawn icon object finds its icon: the library's names, ASCII letters in either case.
  std::optional<IconKind> icon;
  // The search does not stop at a match, so the last entry with an equal name decides.
  for (const IconLibraryEntry& e : ICON_LIBRARY) {
    if (core::equals_ascii_nocase(e.name, name)) icon = e.icon;
  }
  // A zero side is refused here, before the pixel function would raise it to 1; a side too large
  // is only cut down, each on its own, so the proportions may change.
  if (!icon || width == 0 || height == 0) return std::nullopt;
  width = std::min(width, ICON_PICTURE_MAX_SIDE);
  height = std::min(height, ICON_PICTURE_MAX_SIDE);
  // `rgb` is 0xRRGGBB: 0x2E6FD8 gives red 0x2E, green 0x6F and blue 0xD8, the casts dropping the
  // higher bits.
  const platform::Color colour =
      platform::Color::rgb(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
  const std::vector<std::uint8_t> pixels = icon_picture_pixels(*icon, colour, width, height);
  std::string error;
  const std::vector<std::uint8_t> png = platform::encode_png(pixels.data(), int(width), int(height), error);
  // An empty result counts as failure; the encoder's error text is not passed on.
  if (png.empty()) return std::nullopt;
  return std::string(png.begin(), png.end());
}

}  // namespace quorvel::ui::icons
