/*
 * Turns a conditional format's data bar or icon into painter shapes inside a cell's rectangle. The
 * bar follows the length and colour it is given, while the icon's shape comes from words in the
 * set's name and its colour from the class index and count. Nothing is kept between calls.
 */
#include "ui/grid/cf_visuals.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quorvel::ui::grid {

using platform::Color;
using platform::Rect;
using platform::Vec2;

void paint_data_bar(platform::Painter& painter, Rect rect, const display::CfDataBar& bar) {
  // A length that is not finite counts as 0 before the clamp, which would let NaN through. At 0.5,
  // a 104 px wide cell gets a (104 - 4) × 0.5 = 50 px bar.
  const float fraction = std::clamp(std::isfinite(bar.length) ? bar.length : 0.0f, 0.0f, 1.0f);
  const Rect r = Rect::from_size({rect.min.x + 2, rect.min.y + 2},
                                 {(rect.width() - 4) * fraction, rect.height() - 4});
  const Color c = Color::rgb(bar.color.r, bar.color.g, bar.color.b);
  if (!bar.gradient) {
    painter.rect_filled(r, c);
    return;
  }
  // Mixes one part colour with three parts white (765 is 3 × 255): 0 becomes 191 and 255 stays
  // 255.
  const auto pale = [](std::uint8_t v) { return std::uint8_t((int(v) + 765) / 4); };
  const Color light = Color::rgb(pale(c.r), pale(c.g), pale(c.b));
  const std::array<platform::MeshVertex, 4> v = {{
      {r.min, {}, c},
      {{r.max.x, r.min.y}, {}, light},
      {r.max, {}, light},
      {{r.min.x, r.max.y}, {}, c},
  }};
  const std::array<std::uint32_t, 6> tris = {0, 1, 2, 0, 2, 3};
  painter.mesh(v, tris);
  painter.rect_stroke(r, platform::Stroke{1, c, platform::StrokeAlign::Inside});
}

int icon_class_count(std::string_view set) {
  if (!set.empty() && set[0] >= '0' && set[0] <= '9') return std::clamp(set[0] - '0', 3, 5);
  return 3;
}

Color icon_color(int n, std::uint32_t index) {
  if (n == 3) {
    static constexpr Color three[] = {Color::rgb(0xD1, 0x3B, 0x2F), Color::rgb(0xF2, 0xB8, 0x2E), Color::rgb(0x2E, 0x9E, 0x4F)};
    return index < 3 ? three[index] : Color::rgb(0xA0, 0xA0, 0xA0);
  }
  // Needs n above 1, which icon_class_count ensures. With n = 5, index 2 gives t = 0.5 and the
  // colour (127, 108, 63); an index past the last class takes t above 1, so ch clamps before
  // narrowing.
  const double t = double(index) / double(n - 1);
  const auto ch = [t](double a, double b) {
    return static_cast<std::uint8_t>(std::clamp(a * (1 - t) + b * t, 0.0, 255.0));
  };
  return Color::rgb(ch(209, 46), ch(59, 158), ch(47, 79));
}

void paint_cf_icon(platform::Painter& painter, Rect rect, std::string_view set, std::uint32_t index, float s) {
  const float side = 12 * s, k = 6 * s;
  const Rect box = Rect::from_size({rect.min.x + 2, (rect.min.y + rect.max.y) / 2 - 6 * s}, {side, side});
  const Vec2 c = box.center();
  const int n = icon_class_count(set);
  std::string lower(set);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  const Color colour = icon_color(n, index);
  if (lower.find("arrow") != std::string::npos) {
    std::array<Vec2, 3> tri;
    // The classes between the first and the last share the right-pointing arrow and differ by
    // colour alone.
    if (index == std::uint32_t(n - 1)) tri = {{{c.x, c.y - k}, {c.x + k, c.y + 0.1f * k}, {c.x - k, c.y + 0.1f * k}}};
    else if (index == 0) tri = {{{c.x, c.y + k}, {c.x - k, c.y - 0.1f * k}, {c.x + k, c.y - 0.1f * k}}};
    else tri = {{{c.x + k, c.y}, {c.x - 0.1f * k, c.y - k}, {c.x - 0.1f * k, c.y + k}}};
    painter.polygon(tri, colour);
  } else if (lower.find("rating") != std::string::npos || lower.find("quarter") != std::string::npos) {
    painter.circle(c, k - 0.5f, Color::transparent(), platform::Stroke{1, Color::rgb(0xA0, 0xA0, 0xA0)});
    // At s = 1 with five classes, index 2 fills 8 × 2 / 4 = 4 px from the bottom.
    const float h = (side - 4) * float(std::min<std::uint32_t>(index, std::uint32_t(n - 1))) / float(n - 1);
    const Rect level{{box.min.x + 2, box.max.y - 2 - h}, {box.max.x - 2, box.max.y - 2}};
    painter.rect_filled(level, Color::rgb(0x2B, 0x7C, 0xD3), platform::CornerRadii::same(1));
  } else {
    painter.circle(c, k - 0.5f, colour);
  }
}

}  // namespace quorvel::ui::grid
