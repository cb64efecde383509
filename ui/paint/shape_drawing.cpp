/*
 * Turns a floating shape of the model into painter calls: first the body by kind, then its text,
 * then the selection handles, each over the one before. Colours are resolved against the theme,
 * and text is laid out, aligned and clipped to the shape's rectangle. Point lists and the font
 * family name are built in scratch memory that the next shape overwrites. Zoom scales the font,
 * corner radius, ink and text outline, while borders, arrow heads, text margins and handles keep
 * fixed pixel sizes.
 */
#include "ui/paint/shape_drawing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "ui/theme/fonts.hpp"

namespace quorvel::ui::paint {

using platform::Color;
using platform::Rect;
using platform::Vec2;

namespace {

constexpr Color SHAPE_AUTO_LINE = Color::rgb(0x60, 0x60, 0x60);
constexpr Color HANDLE_FRAME = Color::rgb(0x78, 0x78, 0x78);
constexpr Color HANDLE_RING = Color::rgb(0x64, 0x64, 0x64);
// One point every 5.625 degrees.
constexpr int SHAPE_ELLIPSE_POINTS = 64;

// Working memory kept from shape to shape and frame to frame.
struct ShapeScratch {
  std::vector<Vec2> points;
  std::string family;
};
// One per thread, so painters on different threads never share these buffers and need no lock.
thread_local ShapeScratch shape_scratch;

Color opaque(model::RgbTriple c) { return Color::rgb(c.r, c.g, c.b); }

// An icon keeps its library name in shape.text and ink its point list, so neither may be drawn as
// words.
bool shape_has_text(model::ShapeKind kind) {
  return kind != model::ShapeKind::Icon && kind != model::ShapeKind::Ink;
}

// The ink text's points mapped to the screen into `out`: pieces that are not two numbers separated by
// "," are passed over.
void ink_screen_points(std::string_view text, Vec2 origin, float zoom, std::vector<Vec2>& out) {
  out.clear();
  const auto number = [](std::string_view s, float& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, v);
    // from_chars stops at the first character it cannot use, so ptr == end is what refuses "12px".
    // It also accepts "inf" and "nan", which isfinite turns away.
    return ec == std::errc() && ptr == end && std::isfinite(v);
  };
  while (!text.empty()) {
    const std::size_t semi = text.find(';');
    const std::string_view piece = text.substr(0, semi);
    // The rest is cut off before the checks below, so a continue on a bad piece still moves
    // forward and the loop ends.
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    const std::size_t comma = piece.find(',');
    if (comma == std::string_view::npos) continue;
    float x = 0, y = 0;
    if (!number(piece.substr(0, comma), x) || !number(piece.substr(comma + 1), y)) continue;
    // Points are relative to the shape's top left corner: with origin 100,50 and zoom 2, "10,5"
    // becomes 120,60.
    out.push_back({origin.x + zoom * x, origin.y + zoom * y});
  }
}

// The byte offset of a code point index of a text (its end beyond the text).
std::size_t shape_byte_of(std::string_view text, std::size_t chars) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) start no code point: in "aéb" index 2 gives byte 3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (n++ == chars) return i;
  }
  return text.size();
}

void draw_shape_text(platform::Painter& painter, const model::Shape& shape, Rect rect, float zoom,
                     const model::Theme& theme) {
  platform::TextEngine* engine = painter.text_engine();
  if (engine == nullptr || shape.text.empty()) return;
  const model::ShapeFormat& f = shape.format;
  theme::font_family_for_name(f.font.value_or(std::string()), f.bold, f.italic, shape_scratch.family);
  // An unknown font falls back to "ui", and failing that to family 0.
  const platform::FamilyId family = engine->family(shape_scratch.family).value_or(engine->family("ui").value_or(0));
  const float px = shape_text_px(shape, zoom);
  // Leaves the 4 px margin used below on both sides; a rectangle under 9 px wide still wraps at 1
  // px.
  const float wrap = std::max(rect.width() - 8, 1.0f);
  const Color colour = shape_text_color(shape, theme);
  const bool box = shape.kind == model::ShapeKind::TextBox;
  const model::TextAlign align = f.align.value_or(box ? model::TextAlign::Left : model::TextAlign::Center);
  const model::TextAnchor anchor = f.anchor.value_or(box ? model::TextAnchor::Top : model::TextAnchor::Middle);
  const std::shared_ptr<const platform::Galley> g = engine->layout_text(shape.text, family, px, colour, wrap);
  if (!g) return;
  float x = rect.min.x + 4;
  platform::Anchor h = platform::Anchor::LeftTop;
  if (align == model::TextAlign::Center) {
    x = (rect.min.x + rect.max.x) / 2;
    h = platform::Anchor::CenterTop;
  } else if (align == model::TextAlign::Right) {
    x = rect.max.x - 4;
    h = platform::Anchor::RightTop;
  }
  const float text_h = g->size.y;
  // For a rectangle from y 100 to 200 and text 30 high: top 104, middle 135, bottom 166. Text
  // taller than the shape may start above it, and the clip cuts it.
  const float y = anchor == model::TextAnchor::Top      ? rect.min.y + 4
                  : anchor == model::TextAnchor::Middle ? (rect.min.y + rect.max.y) / 2 - text_h / 2
                                                        : rect.max.y - 4 - text_h;
  platform::Painter clipped = painter.with_clip(rect);
  // Each wrapped line is aligned on its own: a text of several lines is placed line by line.
  const auto place = [&](float dx, float dy, Color c) {
    // A single row needs no splitting, and left-aligned rows already share their left edge, so the
    // galley at hand is drawn whole.
    if (g->rows.size() < 2 || align == model::TextAlign::Left) {
      clipped.galley({x + dx, y + dy}, h, g, c);
      return;
    }
    const std::string_view all = g->text;
    for (const platform::GalleyRow& row : g->rows) {
      // Rows count code points while substr counts bytes.
      const std::size_t from = shape_byte_of(all, row.first_char), to = shape_byte_of(all, row.first_char + row.char_count);
      // Trailing blanks and the line break are cut so that they cannot widen the row and shift it
      // when centred or right-aligned.
      std::string_view line = all.substr(from, to - from);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.remove_suffix(1);
      if (line.empty()) continue;
      // Laid out without a wrap width, so a row that was already broken is not broken again;
      // row.top keeps the spacing of the first layout.
      const std::shared_ptr<const platform::Galley> one = engine->layout_text(line, family, px, colour);
      if (one) clipped.galley({x + dx, y + dy + row.top}, h, one, c);
    }
  };
  if (f.text_outline) {
    if (const std::optional<Color> outline = shape_color(f.text_outline->color, theme)) {
      const float d = text_outline_offset(f.text_outline->width, zoom);
      static constexpr int OFFSETS[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
      // Eight shifted copies, to each side and corner, form the outline; the text itself must come
      // after them to lie on top.
      for (const auto& o : OFFSETS) place(d * float(o[0]), d * float(o[1]), *outline);
    }
  }
  place(0, 0, colour);
}

}  // namespace

std::optional<Color> shape_color(const model::Color& color, const model::Theme& theme) {
  const std::optional<model::RgbTriple> c = model::resolve_color(color, theme);
  if (!c) return std::nullopt;
  return opaque(*c);
}

std::optional<Color> shape_line_color(const model::Shape& shape, const model::Theme& theme) {
  // Tested first, so no_line hides the line even when a colour is set.
  if (shape.format.no_line) return std::nullopt;
  if (shape.line.is_auto()) return SHAPE_AUTO_LINE;
  return shape_color(shape.line, theme);
}

Color shape_text_color(const model::Shape& shape, const model::Theme& theme) {
  // A colour that does not resolve falls through to the default for the kind.
  if (shape.format.text_color)
    if (const std::optional<Color> c = shape_color(*shape.format.text_color, theme)) return *c;
  return shape.kind == model::ShapeKind::TextBox ? Color::rgb(0, 0, 0) : Color::rgb(0xFF, 0xFF, 0xFF);
}

float shape_text_px(const model::Shape& shape, float zoom) {
  const std::optional<float>& pt = shape.format.font_size;
  // Points become pixels at 96 to the inch: 12 pt is 16 px, or 24 px at zoom 1.5. The limits below
  // apply before zoom.
  float px = pt && std::isfinite(*pt) ? *pt * 96.0f / 72.0f : 14.0f;
  px = std::clamp(px, 1.0f, 2000.0f);
  return px * zoom;
}

std::optional<icons::IconKind> shape_icon(std::string_view name) {
  for (const icons::IconLibraryEntry& e : icons::ICON_LIBRARY)
    if (core::equals_ascii_nocase(e.name, name)) return e.icon;
  return std::nullopt;
}

float text_outline_offset(float width_pt, float zoom) {
  // Half the width, because the copies spread to both sides of a glyph: 3 pt at zoom 1 is 4 px,
  // giving 2.
  const float d = width_pt * 96.0f / 72.0f * zoom * 0.5f;
  // Clamp would let NaN through. Positive infinity gives 20, NaN and negative infinity 0.5.
  if (!std::isfinite(d)) return d > 0 ? 20.0f : 0.5f;
  return std::clamp(d, 0.5f, 20.0f);
}

void draw_shape(platform::Painter& painter, const model::Shape& shape, Rect rect, float zoom, const model::Theme& theme,
                const ShapeSelection& selection) {
  using K = model::ShapeKind;
  const Color fill = shape_color(shape.fill, theme).value_or(Color::transparent());
  const std::optional<Color> line = shape_line_color(shape, theme);
  // The inside stroke keeps the border of rectangles within rect.
  const platform::Stroke outline = line ? platform::Stroke{1, *line, platform::StrokeAlign::Inside} : platform::Stroke{};
  std::vector<Vec2>& pts = shape_scratch.points;
  switch (shape.kind) {
    case K::Rectangle:
    case K::TextBox:
      painter.rect(rect, {}, fill, outline);
      break;
    case K::RoundedRectangle: {
      const float r = std::clamp(std::round(10 * zoom), 0.0f, 255.0f);
      // Clamp has already made an infinite radius 255, but NaN passes through it and becomes 0
      // here.
      painter.rect(rect, platform::CornerRadii::same(std::isfinite(r) ? r : 0), fill, outline);
      break;
    }
    case K::Ellipse: {
      pts.clear();
      const Vec2 c = rect.center();
      const float rx = rect.width() / 2, ry = rect.height() / 2;
      // Starts at the right-hand end and stops before k = 64, which would repeat the first point.
      for (int k = 0; k < SHAPE_ELLIPSE_POINTS; ++k) {
        const float a = 2 * float(M_PI) * float(k) / float(SHAPE_ELLIPSE_POINTS);
        pts.push_back({c.x + std::cos(a) * rx, c.y + std::sin(a) * ry});
      }
      painter.polygon(pts, fill, line ? platform::Stroke{1, *line} : platform::Stroke{});
      break;
    }
    case K::Triangle: {
      const Vec2 tri[] = {{(rect.min.x + rect.max.x) / 2, rect.min.y}, rect.max, {rect.min.x, rect.max.y}};
      painter.polygon(tri, fill, line ? platform::Stroke{1, *line} : platform::Stroke{});
      break;
    }
    case K::Line:
    case K::Arrow: {
      const Color ink = line.value_or(Color::transparent());
      painter.line(rect.min, rect.max, platform::Stroke{2, ink});
      if (shape.kind == K::Arrow) {
        Vec2 d{rect.max.x - rect.min.x, rect.max.y - rect.min.y};
        const float len = std::hypot(d.x, d.y);
        // A zero length is not divided: d stays zero and the head shrinks to the tip instead of
        // turning into NaN.
        if (len > 0 && std::isfinite(len)) d = Vec2{d.x / len, d.y / len};
        const Vec2 tip = rect.max;
        const Vec2 base{tip.x - 10 * d.x, tip.y - 10 * d.y};
        const Vec2 n{-d.y, d.x};
        // A horizontal arrow ending at 100,50 has its base at 90,50 and the head's corners at
        // 90,55 and 90,45.
        const Vec2 head[] = {tip, {base.x + 5 * n.x, base.y + 5 * n.y}, {base.x - 5 * n.x, base.y - 5 * n.y}};
        painter.polygon(head, ink);
      }
      break;
    }
    case K::Icon:
      if (const std::optional<icons::IconKind> icon = shape_icon(shape.text))
        icons::paint_icon(painter, rect, *icon, shape.fill.is_auto() ? Color::rgb(0, 0, 0) : fill);
      break;
    case K::Ink: {
      ink_screen_points(shape.text, rect.min, zoom, pts);
      // This break leaves only the switch, so ink without a line colour or with fewer than two
      // points can still show its handles.
      if (pts.size() < 2 || !line) break;
      const float width = ink_pen_width(shape) * zoom;
      Color ink = *line;
      // A wide stroke is a highlighter: 45 % of its strength.
      if (width > 8) ink.a = std::uint8_t(std::lround(float(ink.a) * 0.45f));
      painter.path(pts, false, platform::Stroke{width, ink});
      break;
    }
  }
  // The shape whose text is being edited is drawn without that text, but keeps its body and
  // handles.
  const bool editing = selection.editing && *selection.editing == shape.id;
  if (shape_has_text(shape.kind) && !editing) draw_shape_text(painter, shape, rect, zoom, theme);
  if (selection.selected && *selection.selected == shape.id) draw_selection_handles(painter, rect);
}

void draw_selection_handles(platform::Painter& painter, Rect r) {
  // Drawn outside the rectangle, so the frame does not cover a border stroked inside it.
  painter.rect_stroke(r, platform::Stroke{1, HANDLE_FRAME, platform::StrokeAlign::Outside});
  const float cx = (r.min.x + r.max.x) / 2, cy = (r.min.y + r.max.y) / 2;
  const Vec2 at[] = {{r.min.x, r.min.y}, {cx, r.min.y}, {r.max.x, r.min.y}, {r.min.x, cy},
                     {r.max.x, cy},      {r.min.x, r.max.y}, {cx, r.max.y}, {r.max.x, r.max.y}};
  // Circles are centred on the corners and edge middles, so they reach 4 px beyond the rectangle;
  // painted after the frame, their white fill covers it.
  for (const Vec2& p : at) painter.circle(p, 4, Color::rgb(0xFF, 0xFF, 0xFF), platform::Stroke{1, HANDLE_RING});
}

}  // namespace quorvel::ui::paint
