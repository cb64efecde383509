/*
 * Records a frame's shapes for later drawing. Painter's methods each append one Shape carrying the
 * painter's layer and clip, while the points, vertices and indices of variable length go into
 * pools that the shape refers to by offset and count. ShapeList owns the shapes, the pools and the
 * layer table, and can still mirror a run of shapes after they were recorded.
 */
#include "ui/platform/painter.hpp"

#include <utility>

namespace quorvel::ui::platform {

// Area layers are passed over by their non-zero key. A name already registered keeps its first
// order, and the `order` given now is ignored.
std::uint16_t ShapeList::layer(std::string_view name, Order order) {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].key == 0 && layers_[i].name == name) return std::uint16_t(i);
  }
  layers_.push_back({std::string(name), 0, order});
  return std::uint16_t(layers_.size() - 1);
}

// The key must not be 0, which marks the named layers. Unlike a named layer, an area takes the new
// order on each call while its index stays, so shapes already recorded on it move along.
std::uint16_t ShapeList::layer_for_key(std::uint64_t key, Order order) {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].key == key) {
      layers_[i].order = order;
      return std::uint16_t(i);
    }
  }
  layers_.push_back({std::string(), key, order});
  return std::uint16_t(layers_.size() - 1);
}

std::uint16_t ShapeList::layer_of(std::string_view name) const {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].name == name) return std::uint16_t(i);
  }
  return 0xFFFF;
}

// layers_ is kept on purpose: indices that painters and earlier callers hold stay valid, and so
// does the order of first use.
void ShapeList::clear() {
  shapes_.clear();
  points_.clear();
  vertices_.clear();
  indices_.clear();
}

void ShapeList::reserve(std::size_t shapes, std::size_t points) {
  shapes_.reserve(shapes);
  points_.reserve(points);
}

// The reference holds only until the next shape is appended, which may move the whole vector.
Shape& ShapeList::emplace() { return shapes_.emplace_back(); }

Shape& ShapeList::push(Shape s) {
  shapes_.push_back(std::move(s));
  return shapes_.back();
}

// Returns an offset, since a pointer would dangle once the pool grows. The span must not point
// into this pool itself, as one from points() does.
std::uint32_t ShapeList::push_points(std::span<const Vec2> pts) {
  const auto first = std::uint32_t(points_.size());
  points_.insert(points_.end(), pts.begin(), pts.end());
  return first;
}

std::uint32_t ShapeList::push_vertices(std::span<const MeshVertex> v) {
  const auto first = std::uint32_t(vertices_.size());
  vertices_.insert(vertices_.end(), v.begin(), v.end());
  return first;
}

std::uint32_t ShapeList::push_indices(std::span<const std::uint32_t> i) {
  const auto first = std::uint32_t(indices_.size());
  indices_.insert(indices_.end(), i.begin(), i.end());
  return first;
}

namespace {

Anchor mirror_anchor(Anchor a) {
  switch (a) {
    case Anchor::LeftTop: return Anchor::RightTop;
    case Anchor::RightTop: return Anchor::LeftTop;
    case Anchor::LeftCenter: return Anchor::RightCenter;
    case Anchor::RightCenter: return Anchor::LeftCenter;
    case Anchor::LeftBottom: return Anchor::RightBottom;
    case Anchor::RightBottom: return Anchor::LeftBottom;
    default: return a;
  }
}

}  // namespace

// A mirrored rectangle's old right edge becomes its left one: with axis_sum 100, x from 10 to 30
// becomes 70 to 90. Mirroring the same run twice brings it back, apart from rounding.
void ShapeList::mirror_x(std::size_t begin, std::size_t end, float axis_sum) {
  auto mx = [axis_sum](float x) { return axis_sum - x; };
  auto mrect = [&](Rect& r) {
    // Left untouched so that an unclipped shape still compares equal to Rect::everything().
    if (r == Rect::everything()) return;
    const float a = mx(r.max.x), b = mx(r.min.x);
    r.min.x = a;
    r.max.x = b;
  };
  // An `end` past the list is cut back, and an empty or reversed range does nothing.
  end = std::min(end, shapes_.size());
  for (std::size_t i = begin; i < end; ++i) {
    Shape& s = shapes_[i];
    mrect(s.clip);
    mrect(s.rect);
    std::swap(s.radii.nw, s.radii.ne);
    std::swap(s.radii.sw, s.radii.se);
    // Done for every kind without a test: a kind that does not use these points does not read
    // them.
    for (Vec2* p : {&s.a, &s.b, &s.c, &s.d}) p->x = mx(p->x);
    if (s.kind == ShapeKind::Path || s.kind == ShapeKind::Polygon) {
      // The pool is changed in place, which works because each path or polygon drawn by a Painter
      // has its own range. The order of points stays, so a polygon's winding is reversed.
      for (std::uint32_t k = 0; k < s.count; ++k) points_[s.first + k].x = mx(points_[s.first + k].x);
    } else if (s.kind == ShapeKind::Mesh) {
      for (std::uint32_t k = 0; k < s.count; ++k) vertices_[s.first + k].pos.x = mx(vertices_[s.first + k].pos.x);
    } else if (s.kind == ShapeKind::Image) {
      std::swap(s.uv.min.x, s.uv.max.x);
    } else if (s.kind == ShapeKind::Text) {
      // The anchor swaps sides to match the box mirrored above: a LeftTop text at x 10, 20 wide,
      // becomes with axis_sum 100 a RightTop one at x 90, covering 70 to 90.
      s.anchor = mirror_anchor(s.anchor);
      s.angle = -s.angle;
    }
  }
}

Rect anchored_rect(Vec2 pos, Anchor anchor, Vec2 size) {
  // Relies on the order of Anchor, three columns to a row. RightCenter is 5, so h is 2 and v is 1:
  // at (100, 50) a size of 40 by 20 gives the box from (60, 40) to (100, 60).
  const int h = int(anchor) % 3, v = int(anchor) / 3;
  const Vec2 min{pos.x - size.x * 0.5f * float(h), pos.y - size.y * 0.5f * float(v)};
  return {min, min + size};
}

Shape& Painter::base(ShapeKind kind) const {
  Shape& s = list_->emplace();
  s.kind = kind;
  s.layer = layer_;
  s.clip = clip_;
  return s;
}

void Painter::rect(Rect r, CornerRadii radii, Color fill, Stroke stroke, Dash dash) {
  Shape& s = base(ShapeKind::Rect);
  s.rect = r;
  s.radii = radii;
  s.fill = fill;
  s.stroke = stroke;
  s.dash = dash;
}

void Painter::line(Vec2 a, Vec2 b, Stroke stroke, Dash dash) {
  Shape& s = base(ShapeKind::Line);
  s.a = a;
  s.b = b;
  s.stroke = stroke;
  s.dash = dash;
}

void Painter::path(std::span<const Vec2> points, bool closed, Stroke stroke, Dash dash) {
  Shape& s = base(ShapeKind::Path);
  // Only the point pool can move here, not the shapes, so `s` stays valid.
  s.first = list_->push_points(points);
  s.count = std::uint32_t(points.size());
  s.closed = closed;
  s.stroke = stroke;
  s.dash = dash;
}

void Painter::circle(Vec2 centre, float radius, Color fill, Stroke stroke) {
  Shape& s = base(ShapeKind::Circle);
  s.a = centre;
  s.radius = radius;
  s.fill = fill;
  s.stroke = stroke;
}

void Painter::polygon(std::span<const Vec2> points, Color fill, Stroke stroke) {
  Shape& s = base(ShapeKind::Polygon);
  s.first = list_->push_points(points);
  s.count = std::uint32_t(points.size());
  s.fill = fill;
  s.stroke = stroke;
}

void Painter::bezier(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Stroke stroke, Color fill) {
  Shape& s = base(ShapeKind::Bezier);
  s.a = a;
  s.b = b;
  s.c = c;
  s.d = d;
  s.stroke = stroke;
  s.fill = fill;
}

void Painter::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, TextureId texture) {
  Shape& s = base(ShapeKind::Mesh);
  s.first = list_->push_vertices(vertices);
  s.count = std::uint32_t(vertices.size());
  // Indices are stored as given, without s.first added, so they do not refer to places in the
  // shared vertex pool.
  s.first_index = list_->push_indices(indices);
  s.index_count = std::uint32_t(indices.size());
  s.texture = texture;
}

void Painter::image(Rect r, TextureId texture, Rect uv, Color tint) {
  Shape& s = base(ShapeKind::Image);
  s.rect = r;
  s.texture = texture;
  s.uv = uv;
  s.fill = tint;
}

Rect Painter::galley(Vec2 pos, Anchor anchor, std::shared_ptr<const Galley> g, Color color, float angle) {
  // Without a galley no shape is added, and the caller gets an empty box at `pos`.
  if (!g) return {pos, pos};
  Shape& s = base(ShapeKind::Text);
  s.a = pos;
  s.anchor = anchor;
  s.rect = anchored_rect(pos, anchor, g->size);
  s.fill = color;
  s.angle = angle;
  s.galley = std::move(g);
  return s.rect;
}

Rect Painter::text(Vec2 pos, Anchor anchor, std::string_view text, FamilyId family, float px, Color color, float angle) {
  if (!text_) return {pos, pos};
  // The colour goes into the layout itself; the transparent one passed on tells the shape to keep
  // the galley's colours.
  return galley(pos, anchor, text_->layout_text(text, family, px, color), Color::transparent(), angle);
}

}  // namespace quorvel::ui::platform
