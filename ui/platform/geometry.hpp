#pragma once
// Points, rectangles and colours shared by the painter, the input queue and the widgets.
// Coordinates are logical points (the window's pixels divided by pixels_per_point), y grows downwards.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvel::ui::platform {

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
};

inline float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Half-open rectangle [min, max): a rectangle from x 10 to 20 covers the pixels 10 to 19.
struct Rect {
  Vec2 min, max;
  static constexpr Rect from_size(Vec2 pos, Vec2 size) { return {pos, pos + size}; }
  static constexpr Rect everything() { return {{-1e9f, -1e9f}, {1e9f, 1e9f}}; }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return {width(), height()}; }
  constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  constexpr bool empty() const { return !(max.x > min.x && max.y > min.y); }
  constexpr Rect intersect(Rect o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  constexpr Rect expand(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  friend constexpr bool operator==(Rect a, Rect b) = default;
};

// Straight (not premultiplied) 8-bit RGBA.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }
  static constexpr Color transparent() { return {0, 0, 0, 0}; }
  // Packed as Dear ImGui's ImU32 (R in the low byte).
  constexpr std::uint32_t packed() const {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
  }
  friend constexpr bool operator==(Color a, Color b) = default;
};

}  // namespace quorvel::ui::platform
