#pragma once
// Shapes of a frame, kept as records until the frame ends.
//
// A `Painter` appends shapes to the frame's `ShapeList` on one named layer with one clip rectangle.
// Records stay readable and writable until the frame ends (the grid mirrors its shapes for a
// right-to-left sheet; tests read them), then they are tessellated into Dear ImGui draw lists:
// layers by order (Background, Middle, then ImGui's own windows, Foreground, Tooltip), each layer in
// the order it was first used, shapes in the order they were added.
//
// Strokes of rectangles lie inside, centred on or outside the edge: a 1 px inside outline of the
// rectangle [10, 20) covers the pixels 10 to 19. Dashes run along the whole outline, round corners
// included, starting `offset` into the dash pattern. Polygons may be concave.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/geometry.hpp"
#include "ui/platform/text_engine.hpp"
#include "ui/platform/texture.hpp"

namespace quorvel::ui::platform {

enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };

enum class StrokeAlign : std::uint8_t { Inside, Centre, Outside };

struct Stroke {
  float width = 0;
  Color color;
  StrokeAlign align = StrokeAlign::Centre;
  bool visible() const { return width > 0 && color.a > 0; }
};

struct CornerRadii {
  float nw = 0, ne = 0, sw = 0, se = 0;
  static constexpr CornerRadii same(float r) { return {r, r, r, r}; }
  bool any() const { return nw > 0 || ne > 0 || sw > 0 || se > 0; }
};

struct Dash {
  float dash = 0, gap = 0, offset = 0;
  bool on() const { return dash > 0 && gap > 0; }
};

// Which point of a text's box (or a pop-up's corner) sits at the given position.
enum class Anchor : std::uint8_t { LeftTop, CenterTop, RightTop, LeftCenter, Center, RightCenter, LeftBottom, CenterBottom, RightBottom };

enum class ShapeKind : std::uint8_t { Rect, Line, Path, Circle, Polygon, Bezier, Mesh, Image, Text };

struct MeshVertex {
  Vec2 pos;
  Vec2 uv;
  Color color;
};

struct Shape {
  ShapeKind kind = ShapeKind::Rect;
  std::uint16_t layer = 0;
  Rect clip = Rect::everything();
  Rect rect;             // Rect, Image; Text: the laid-out box before rotation
  CornerRadii radii;     // Rect
  Color fill = Color::transparent();  // Rect, Circle, Polygon, Bezier (closed); Image tint; Text colour (alpha 0: the galley's own)
  Stroke stroke;         // Rect, Line, Path, Circle, Polygon, Bezier
  Dash dash;             // Rect, Line, Path
  Vec2 a, b, c, d;       // Line a→b; Bezier a, b, c, d; Circle centre a; Text anchor point a
  float radius = 0;      // Circle
  float angle = 0;       // Text: radians, clockwise on screen, about the anchor point
  Anchor anchor = Anchor::LeftTop;  // Text
  bool closed = false;   // Path
  std::uint32_t first = 0, count = 0;              // Path/Polygon points, Mesh vertices (in the list's pools)
  std::uint32_t first_index = 0, index_count = 0;  // Mesh indices
  TextureId texture;     // Image, Mesh
  Rect uv{{0, 0}, {1, 1}};
  std::shared_ptr<const Galley> galley;  // Text
};

struct LayerInfo {
  std::string name;        // named layers ("ribbon_keytips"); empty for the layers of areas
  std::uint64_t key = 0;   // the area's id for the layers of areas
  Order order = Order::Middle;
};

class ShapeList {
 public:
  std::span<const Shape> shapes() const { return shapes_; }
  std::span<Shape> shapes_mut() { return shapes_; }
  std::size_t size() const { return shapes_.size(); }
  const Shape& operator[](std::size_t i) const { return shapes_[i]; }
  Shape& at_mut(std::size_t i) { return shapes_[i]; }
  std::span<const Vec2> points(const Shape& s) const { return {points_.data() + s.first, s.count}; }
  std::span<const MeshVertex> vertices(const Shape& s) const { return {vertices_.data() + s.first, s.count}; }
  std::span<const std::uint32_t> indices(const Shape& s) const { return {indices_.data() + s.first_index, s.index_count}; }
  std::span<const LayerInfo> layers() const { return layers_; }
  // The layer's index, registered on first use (layers last for the life of the list).
  std::uint16_t layer(std::string_view name, Order order);
  std::uint16_t layer_of(std::string_view name) const;  // 0xFFFF when unknown
  // The layer of an area, keyed by the area's id.
  std::uint16_t layer_for_key(std::uint64_t key, Order order);

  // Mirrors the shapes [begin, end) across the vertical line x = axis_sum / 2 (new x = axis_sum - x);
  // texts keep reading left to right, their horizontal anchor swapped.
  void mirror_x(std::size_t begin, std::size_t end, float axis_sum);

  void clear();
  void reserve(std::size_t shapes, std::size_t points);

  // Appending (used by Painter).
  Shape& push(Shape s);
  Shape& emplace();
  std::uint32_t push_points(std::span<const Vec2> pts);
  std::uint32_t push_vertices(std::span<const MeshVertex> v);
  std::uint32_t push_indices(std::span<const std::uint32_t> i);

 private:
  std::vector<Shape> shapes_;
  std::vector<Vec2> points_;
  std::vector<MeshVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<LayerInfo> layers_;
};

// Appends shapes to one layer with one clip. Cheap to copy.
class Painter {
 public:
  Painter(ShapeList& list, TextEngine* text, std::uint16_t layer, Rect clip)
      : list_(&list), text_(text), layer_(layer), clip_(clip) {}

  Painter with_clip(Rect clip) const { return Painter(*list_, text_, layer_, clip_.intersect(clip)); }
  Painter on_layer(std::string_view name, Order order) const {
    return Painter(*list_, text_, list_->layer(name, order), clip_);
  }
  Rect clip() const { return clip_; }
  std::uint16_t layer() const { return layer_; }
  ShapeList& list() const { return *list_; }
  TextEngine* text_engine() const { return text_; }
  // Index the next shape will get (mark where a run of shapes begins).
  std::size_t next_index() const { return list_->size(); }

  void rect(Rect r, CornerRadii radii, Color fill, Stroke stroke = {}, Dash dash = {});
  void rect_filled(Rect r, Color fill, CornerRadii radii = {}) { rect(r, radii, fill); }
  void rect_stroke(Rect r, Stroke stroke, CornerRadii radii = {}, Dash dash = {}) {
    rect(r, radii, Color::transparent(), stroke, dash);
  }
  void line(Vec2 a, Vec2 b, Stroke stroke, Dash dash = {});
  void path(std::span<const Vec2> points, bool closed, Stroke stroke, Dash dash = {});
  void circle(Vec2 centre, float radius, Color fill, Stroke stroke = {});
  // Any simple polygon, convex or not.
  void polygon(std::span<const Vec2> points, Color fill, Stroke stroke = {});
  void bezier(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Stroke stroke, Color fill = Color::transparent());
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, TextureId texture = {});
  void image(Rect r, TextureId texture, Rect uv = {{0, 0}, {1, 1}}, Color tint = Color::rgb(255, 255, 255));
  // Places a galley with its `anchor` point at `pos`, turned by `angle` radians (clockwise) about it.
  // `color` with alpha 0 keeps the galley's colours. Returns the unrotated box.
  Rect galley(Vec2 pos, Anchor anchor, std::shared_ptr<const Galley> g, Color color = Color::transparent(), float angle = 0);
  // Lays out and places a text in one family and size.
  Rect text(Vec2 pos, Anchor anchor, std::string_view text, FamilyId family, float px, Color color, float angle = 0);

 private:
  Shape& base(ShapeKind kind) const;
  ShapeList* list_;
  TextEngine* text_;
  std::uint16_t layer_;
  Rect clip_;
};

// The box of `size` whose `anchor` point is at `pos`.
Rect anchored_rect(Vec2 pos, Anchor anchor, Vec2 size);

}  // namespace quorvel::ui::platform
