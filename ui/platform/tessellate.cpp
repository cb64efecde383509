#include "ui/platform/tessellate.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace quorvel::ui::platform {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(Rect r) { return finite(r.min) && finite(r.max); }

ImTextureID tex(TextureId id) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id.value)); }

void arc(Vec2 c, float r, float a0, float a1, std::vector<Vec2>& out) {
  if (r <= 0) {
    out.push_back(c);
    return;
  }
  const int n = std::clamp(int(std::ceil(r * (a1 - a0) / 2.0f)), 2, 64);
  for (int i = 0; i <= n; ++i) {
    const float a = a0 + (a1 - a0) * float(i) / float(n);
    out.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
  }
}

float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

void rounded_rect_path(Rect r, CornerRadii radii, std::vector<Vec2>& out) {
  out.clear();
  const float lim = std::max(0.0f, std::min(r.width(), r.height()) * 0.5f);
  auto rad = [lim](float v) { return std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, lim); };
  const float nw = rad(radii.nw), ne = rad(radii.ne), se = rad(radii.se), sw = rad(radii.sw);
  arc({r.min.x + nw, r.min.y + nw}, nw, kPi, 1.5f * kPi, out);
  arc({r.max.x - ne, r.min.y + ne}, ne, 1.5f * kPi, 2 * kPi, out);
  arc({r.max.x - se, r.max.y - se}, se, 0, 0.5f * kPi, out);
  arc({r.min.x + sw, r.max.y - sw}, sw, 0.5f * kPi, kPi, out);
}

std::size_t dash_polyline(std::span<const Vec2> points, bool closed, Dash dash, std::vector<std::vector<Vec2>>& out) {
  std::size_t used = 0;
  auto next_dash = [&]() -> std::vector<Vec2>& {
    if (used == out.size()) out.emplace_back();
    out[used].clear();
    return out[used++];
  };
  if (points.size() < 2 || !dash.on()) return 0;
  const float period = dash.dash + dash.gap;
  float phase = std::fmod(dash.offset, period);
  if (!std::isfinite(phase)) phase = 0;
  if (phase < 0) phase += period;
  bool on = phase < dash.dash;
  float left = on ? dash.dash - phase : period - phase;  // length until the pattern switches
  std::vector<Vec2>* cur = nullptr;
  if (on) {
    cur = &next_dash();
    cur->push_back(points[0]);
  }
  const std::size_t n = points.size();
  const std::size_t segs = closed ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i) {
    Vec2 a = points[i];
    const Vec2 b = points[(i + 1) % n];
    float seg = length(b - a);
    while (seg > 0) {
      if (left >= seg) {
        left -= seg;
        if (on) cur->push_back(b);
        seg = 0;
      } else {
        const Vec2 p = a + (b - a) * (left / seg);
        seg -= left;
        a = p;
        if (on) {
          cur->push_back(p);
          on = false;
          left = dash.gap;
        } else {
          on = true;
          left = dash.dash;
          cur = &next_dash();
          cur->push_back(p);
        }
      }
    }
  }
  return used;
}

std::vector<std::uint32_t> triangulate(std::span<const Vec2> pts) {
  std::vector<std::uint32_t> tris, idx;
  triangulate(pts, tris, idx);
  return tris;
}

void triangulate(std::span<const Vec2> pts, std::vector<std::uint32_t>& tris, std::vector<std::uint32_t>& idx) {
  tris.clear();
  const std::size_t n = pts.size();
  if (n < 3) return;
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % n];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  const float sign = area >= 0 ? 1.0f : -1.0f;  // positive: clockwise on screen (y down)
  idx.resize(n);
  for (std::size_t i = 0; i < n; ++i) idx[i] = std::uint32_t(i);
  std::size_t guard = 0;
  while (idx.size() > 3 && guard < n * n) {
    bool clipped = false;
    const std::size_t m = idx.size();
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
      const Vec2 a = pts[ia], b = pts[ib], c = pts[ic];
      if (cross(a, b, c) * sign <= 0) continue;  // reflex or flat corner
      bool inside = false;
      for (std::size_t k = 0; k < m && !inside; ++k) {
        const std::uint32_t ik = idx[k];
        if (ik == ia || ik == ib || ik == ic) continue;
        const Vec2 p = pts[ik];
        const float d1 = cross(a, b, p) * sign, d2 = cross(b, c, p) * sign, d3 = cross(c, a, p) * sign;
        inside = d1 >= 0 && d2 >= 0 && d3 >= 0;
      }
      if (inside) continue;
      tris.insert(tris.end(), {ia, ib, ic});
      idx.erase(idx.begin() + std::ptrdiff_t(i));
      clipped = true;
      break;
    }
    if (!clipped) {
      // Degenerate or self-touching outline: drop the corner and go on.
      idx.erase(idx.begin());
    }
    ++guard;
  }
  if (idx.size() == 3) tris.insert(tris.end(), {idx[0], idx[1], idx[2]});
}

namespace {

void stroke_points(ImDrawList& dl, std::span<const Vec2> pts, bool closed, const Stroke& stroke, Dash dash,
                   TessellateScratch& scratch) {
  if (!stroke.visible() || pts.size() < 2) return;
  const ImU32 col = stroke.color.packed();
  if (!dash.on()) {
    dl.AddPolyline(reinterpret_cast<const ImVec2*>(pts.data()), int(pts.size()), col, closed ? ImDrawFlags_Closed : 0,
                   stroke.width);
    return;
  }
  const std::size_t count = dash_polyline(pts, closed, dash, scratch.dashes);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& d = scratch.dashes[i];
    if (d.size() >= 2) dl.AddPolyline(reinterpret_cast<const ImVec2*>(d.data()), int(d.size()), col, 0, stroke.width);
  }
}

void fill_polygon(ImDrawList& dl, std::span<const Vec2> pts, Color fill, TessellateScratch& scratch) {
  if (fill.a == 0 || pts.size() < 3) return;
  // Convex outlines take ImGui's anti-aliased fill; others are ear-clipped.
  bool convex = true;
  float s = 0;
  for (std::size_t i = 0; i < pts.size() && convex; ++i) {
    const float c = cross(pts[i], pts[(i + 1) % pts.size()], pts[(i + 2) % pts.size()]);
    if (c != 0) {
      if (s == 0) s = c;
      else if ((c > 0) != (s > 0)) convex = false;
    }
  }
  if (convex || pts.size() >= 0xFFFF) {
    if (!convex) return;
    dl.AddConvexPolyFilled(reinterpret_cast<const ImVec2*>(pts.data()), int(pts.size()), fill.packed());
    return;
  }
  triangulate(pts, scratch.triangles, scratch.corners);
  const ImVec2 uv = dl._Data->TexUvWhitePixel;
  const ImU32 col = fill.packed();
  dl.PrimReserve(int(scratch.triangles.size()), int(pts.size()));
  const ImDrawIdx base = ImDrawIdx(dl._VtxCurrentIdx);
  for (const Vec2& p : pts) dl.PrimWriteVtx(iv(p), uv, col);
  for (auto i : scratch.triangles) dl.PrimWriteIdx(ImDrawIdx(base + i));
  // Triangles have hard edges: a thin anti-aliased line along the outline softens them, as ImGui's
  // own convex fill does.
  if (dl.Flags & ImDrawListFlags_AntiAliasedLines)
    dl.AddPolyline(reinterpret_cast<const ImVec2*>(pts.data()), int(pts.size()), col, ImDrawFlags_Closed, 1.0f);
}

// A thin anti-aliased line (ImGui draws any width up to its fringe as a 2 px wide ridge: full colour
// on the centre line, fading to nothing 1 px either side) that is horizontal or vertical with its
// centre line on a row or column of pixel centres covers exactly that row or column of pixels at
// full colour: the same pixels as a 1 px rectangle, which takes half the triangles and half the
// area (gridlines at small zooms are most of what a software renderer rasterises). Appends the
// rectangle and returns true for such a line; false leaves the line to ImGui.
bool thin_line_as_rect(ImDrawList& dl, const Shape& s, float pixels_per_point) {
  const float px = pixels_per_point;
  if (s.dash.on() || !s.stroke.visible() || s.stroke.width > dl._FringeScale || dl._FringeScale != 1.0f ||
      !(dl.Flags & ImDrawListFlags_AntiAliasedLines) || (dl.Flags & ImDrawListFlags_AntiAliasedLinesUseTex) ||
      !(px > 0) || !std::isfinite(px))
    return false;
  const auto on_centres = [px](float v) {
    const float p = v * px - 0.5f;
    return std::fabs(p) < 1e6f && p == std::floor(p);
  };
  const float half = 0.5f / px;
  Rect r;
  if (s.a.y == s.b.y && s.a.x != s.b.x && on_centres(s.a.y)) {
    r = Rect{{std::min(s.a.x, s.b.x), s.a.y - half}, {std::max(s.a.x, s.b.x), s.a.y + half}};
  } else if (s.a.x == s.b.x && s.a.y != s.b.y && on_centres(s.a.x)) {
    r = Rect{{s.a.x - half, std::min(s.a.y, s.b.y)}, {s.a.x + half, std::max(s.a.y, s.b.y)}};
  } else {
    return false;
  }
  dl.PrimReserve(6, 4);
  dl.PrimRect(iv(r.min), iv(r.max), s.stroke.color.packed());
  return true;
}

// Clip and texture of the draw list, changed only when a shape needs another one (each change
// starts a new draw command, and a software renderer pays for each change of texture).
//
// Solid shapes sample a white texel. ImGui's font atlas has one; so does every page of the text
// atlas (`on_pages`, ImGui's shared data with the pages' white texel): while a page is bound, solid
// shapes stay on it, and cells' fills and texts alternate without changing textures.
class DrawState {
 public:
  DrawState(ImDrawList& dl, const ImDrawListSharedData* on_pages)
      : dl_(dl), base_tex_(dl._CmdHeader.TextureId), cur_tex_(base_tex_), shared_(dl._Data), on_pages_(on_pages) {}
  ~DrawState() {
    if (tex_pushed_) dl_.PopTextureID();
    if (clip_pushed_) dl_.PopClipRect();
    dl_._Data = shared_;
  }
  // `page`: a page of the text atlas.
  void texture(ImTextureID t, bool page = false) {
    if (t == cur_tex_) return;
    if (tex_pushed_) dl_.PopTextureID();
    tex_pushed_ = t != base_tex_;
    if (tex_pushed_) dl_.PushTextureID(t);
    cur_tex_ = t;
    on_page_ = page && on_pages_ && t;
    dl_._Data = on_page_ ? on_pages_ : shared_;
  }
  // A texture with a white texel where `dl._Data` says.
  void white() {
    if (!on_page_) texture(base_tex_);
  }
  // The clip of the draw command being filled, if one was set.
  const Rect* current_clip() const { return clip_pushed_ ? &cur_clip_ : nullptr; }
  void clip(Rect r) {
    if (clip_pushed_ && r == cur_clip_) return;
    if (clip_pushed_) dl_.PopClipRect();
    dl_.PushClipRect(iv(r.min), iv(r.max), true);
    clip_pushed_ = true;
    cur_clip_ = r;
  }

 private:
  ImDrawList& dl_;
  ImTextureID base_tex_, cur_tex_;
  const ImDrawListSharedData* shared_;
  const ImDrawListSharedData* on_pages_;
  bool tex_pushed_ = false, clip_pushed_ = false, on_page_ = false;
  Rect cur_clip_;
};

// The pixels (top-down, in whole pixels of the framebuffer) that the OpenGL backend's scissor of a
// draw command with this clip passes: the clip cut to the screen as the draw list's clip stack cuts
// it, scaled, and truncated as the backend truncates it.
Rect scissor_pixels(Rect clip, Rect screen, float scale) {
  const float x0 = std::max(clip.min.x, screen.min.x), y0 = std::max(clip.min.y, screen.min.y);
  const float x1 = std::max(x0, std::min(clip.max.x, screen.max.x)), y1 = std::max(y0, std::min(clip.max.y, screen.max.y));
  const Vec2 cmin{x0 * scale, y0 * scale}, cmax{x1 * scale, y1 * scale};
  if (cmax.x <= cmin.x || cmax.y <= cmin.y) return Rect{};
  const int fb_height = int(screen.max.y * scale);
  const float left = float(int(cmin.x)), width = float(int(cmax.x - cmin.x));
  const float bottom_up = float(int(float(fb_height) - cmax.y)), height = float(int(cmax.y - cmin.y));
  const float top = float(fb_height) - bottom_up - height;
  return Rect{{left, top}, {left + width, top + height}};
}
// Whether a box of points covers only pixel centres inside the scissor, or none inside it (with a
// margin for the rasteriser's snapping).
constexpr float SNAP = 1.0f / 64;
bool within(Rect box, Rect px, float scale) {
  return box.min.x * scale >= px.min.x + SNAP && box.min.y * scale >= px.min.y + SNAP &&
         box.max.x * scale <= px.max.x - SNAP && box.max.y * scale <= px.max.y - SNAP;
}
bool apart(Rect box, Rect px, float scale) {
  return box.max.x * scale <= px.min.x - SNAP || box.min.x * scale >= px.max.x + SNAP ||
         box.max.y * scale <= px.min.y - SNAP || box.min.y * scale >= px.max.y + SNAP;
}

// A text's glyphs in their own clip. When `screen` and `pixels_per_point` are known, the leading
// glyphs that the text's clip would not cut (wholly inside it, or wholly outside and so dropped) and
// that the clip of the current draw command passes whole are drawn under that command's clip: the
// pixels are the same, and texts that fit their cells share one draw command instead of one each.
// When the text's scissor lies wholly inside the current command's, a glyph that its clip cuts is
// cut here instead, at the scissor's pixel edges (its texture coordinates cut in step): a pixel's
// centre is inside the cut quad exactly when it is inside the glyph and the text's scissor, so the
// pixels are again the same, and texts that overflow their cells (all of them at small zooms) share
// the command too.
void draw_text(ImDrawList& dl, DrawState& state, const Shape& s, Rect clip, TextEngine& text, Rect screen,
               float pixels_per_point) {
  const Galley& g = *s.galley;
  const std::span<const GlyphQuad> quads = text.glyph_quads(g);
  if (quads.empty()) return;
  const Vec2 origin = s.rect.min;
  const bool turned = s.angle != 0;
  const ImU32 override = s.fill.packed();
  const float ca = std::cos(s.angle), sa = std::sin(s.angle);
  // Galley point to screen: offset from the anchor, turned about it.
  auto place = [&](float x, float y) -> ImVec2 {
    if (!turned) return {origin.x + x, origin.y + y};
    const float dx = origin.x + x - s.a.x, dy = origin.y + y - s.a.y;
    return {s.a.x + dx * ca - dy * sa, s.a.y + dx * sa + dy * ca};
  };
  // Huge sizes can overflow to infinity: then each quad is checked on its own.
  const bool checked = !(finite(origin + g.size) && g.size.x < 1e6f && g.size.y < 1e6f);

  // The leading glyphs drawn without the text's own clip.
  std::size_t shared = 0;
  const Rect* current = state.current_clip();
  Rect own;
  const auto box_of = [&](const GlyphQuad& q) {
    return Rect{{origin.x + q.p0.x, origin.y + q.p0.y}, {origin.x + q.p1.x, origin.y + q.p1.y}};
  };
  const float px = pixels_per_point;
  bool cut = false;  // glyphs that the text's clip cuts are cut here
  if (!turned && !checked && px > 0 && std::isfinite(px) && current && finite(screen) && screen.max.x * px < 1e6f &&
      screen.max.y * px < 1e6f) {
    own = scissor_pixels(clip, screen, px);
    const Rect now = scissor_pixels(*current, screen, px);
    cut = !own.empty() && own.min.x >= now.min.x && own.min.y >= now.min.y && own.max.x <= now.max.x && own.max.y <= now.max.y;
    if (cut) shared = quads.size();
    for (; shared < quads.size(); ++shared) {
      const Rect box = box_of(quads[shared]);
      if (!(within(box, own, px) && within(box, now, px)) && !apart(box, own, px)) break;
    }
  }
  // The text's scissor in points.
  const Rect own_points = cut ? Rect{own.min * (1.0f / px), own.max * (1.0f / px)} : Rect{};
  std::size_t i = 0;
  while (i < quads.size()) {
    if (i == shared) state.clip(clip);  // from here on the text's own clip
    const bool under_own = i >= shared;
    // A run of quads on one page shares one texture and one reservation.
    std::size_t end = i;
    while (end < quads.size() && quads[end].page == quads[i].page && end - i < 16000 && (under_own || end < shared)) ++end;  // 16-bit indices
    state.texture(tex(text.page_texture(quads[i].page)), true);
    const int n = int(end - i);
    if (!checked) dl.PrimReserve(6 * n, 4 * n);
    int dropped = 0;
    for (; i < end; ++i) {
      const GlyphQuad& q = quads[i];
      Vec2 p0 = q.p0, p1 = q.p1, uv0 = q.uv0, uv1 = q.uv1;
      if (!under_own && !within(box_of(q), own, px)) {
        if (!cut || apart(box_of(q), own, px)) {  // wholly outside its clip: no pixel
          ++dropped;
          continue;
        }
        // Cut to the text's scissor, the texture coordinates moved in proportion.
        const Rect box = box_of(q);
        const Rect kept = box.intersect(own_points);
        if (kept.empty()) {
          ++dropped;
          continue;
        }
        const Vec2 span = box.size(), duv = q.uv1 - q.uv0;
        const auto at_x = [&](float x) { return q.uv0.x + duv.x * ((x - box.min.x) / span.x); };
        const auto at_y = [&](float y) { return q.uv0.y + duv.y * ((y - box.min.y) / span.y); };
        // Only the cut sides move; the others keep their exact positions.
        if (kept.min.x > box.min.x) uv0.x = at_x(kept.min.x), p0.x = kept.min.x - origin.x;
        if (kept.max.x < box.max.x) uv1.x = at_x(kept.max.x), p1.x = kept.max.x - origin.x;
        if (kept.min.y > box.min.y) uv0.y = at_y(kept.min.y), p0.y = kept.min.y - origin.y;
        if (kept.max.y < box.max.y) uv1.y = at_y(kept.max.y), p1.y = kept.max.y - origin.y;
      }
      const ImVec2 a = place(p0.x, p0.y), b = place(p1.x, p0.y), c = place(p1.x, p1.y), d = place(p0.x, p1.y);
      if (checked) {
        if (!std::isfinite(a.x + a.y + b.x + b.y + c.x + c.y + d.x + d.y)) continue;
        dl.PrimReserve(6, 4);
      }
      const ImU32 packed = !s.fill.a ? q.packed : q.color ? Color::rgba(255, 255, 255, s.fill.a).packed() : override;
      const ImDrawIdx idx = ImDrawIdx(dl._VtxCurrentIdx);
      dl._IdxWritePtr[0] = idx;
      dl._IdxWritePtr[1] = ImDrawIdx(idx + 1);
      dl._IdxWritePtr[2] = ImDrawIdx(idx + 2);
      dl._IdxWritePtr[3] = idx;
      dl._IdxWritePtr[4] = ImDrawIdx(idx + 2);
      dl._IdxWritePtr[5] = ImDrawIdx(idx + 3);
      dl._IdxWritePtr += 6;
      ImDrawVert* v = dl._VtxWritePtr;
      v[0] = {a, {uv0.x, uv0.y}, packed};
      v[1] = {b, {uv1.x, uv0.y}, packed};
      v[2] = {c, {uv1.x, uv1.y}, packed};
      v[3] = {d, {uv0.x, uv1.y}, packed};
      dl._VtxWritePtr += 4;
      dl._VtxCurrentIdx += 4;
    }
    if (dropped > 0) dl.PrimUnreserve(6 * dropped, 4 * dropped);
  }
}

}  // namespace

void tessellate_layer(const ShapeList& list, std::uint16_t layer, TextEngine& text, ImDrawList& dl,
                      TessellateScratch& scratch, Rect screen, float pixels_per_point) {
  std::optional<ImDrawListSharedData> on_pages;
  if (const std::optional<Vec2> page_white = text.white_uv()) {
    on_pages.emplace(*dl._Data);
    on_pages->TexUvWhitePixel = iv(*page_white);
  }
  DrawState state(dl, on_pages ? &*on_pages : nullptr);
  for (const Shape& s : list.shapes()) {
    if (s.layer != layer) continue;
    const Rect clip = s.clip.intersect(Rect::everything());
    if (clip.empty()) continue;
    if (s.kind != ShapeKind::Text) state.clip(clip);  // a text sets its clip itself
    if (s.kind != ShapeKind::Text && s.kind != ShapeKind::Image && !(s.kind == ShapeKind::Mesh && s.texture.valid())) state.white();
    switch (s.kind) {
      case ShapeKind::Rect: {
        if (!finite(s.rect) || s.rect.empty()) break;
        if (s.fill.a) {
          if (s.radii.any()) {
            rounded_rect_path(s.rect, s.radii, scratch.path);
            dl.AddConvexPolyFilled(reinterpret_cast<const ImVec2*>(scratch.path.data()), int(scratch.path.size()),
                                   s.fill.packed());
          } else {
            dl.PrimReserve(6, 4);
            dl.PrimRect(iv(s.rect.min), iv(s.rect.max), s.fill.packed());
          }
        }
        if (s.stroke.visible()) {
          const float w = s.stroke.width;
          const float inset = s.stroke.align == StrokeAlign::Inside ? w * 0.5f
                              : s.stroke.align == StrokeAlign::Outside ? -w * 0.5f : 0.0f;
          const Rect r = s.rect.expand(-inset);
          CornerRadii radii = s.radii;
          for (float* v : {&radii.nw, &radii.ne, &radii.sw, &radii.se}) *v = *v > 0 ? std::max(0.0f, *v - inset) : 0.0f;
          if (!radii.any() && !s.dash.on()) {
            // Square corners, solid: four bands, exact to the pixel and cheap.
            const float h = w * 0.5f;
            const Rect o = r.expand(h), in = r.expand(-h);
            const ImU32 col = s.stroke.color.packed();
            dl.PrimReserve(24, 16);
            dl.PrimRect(iv(o.min), {o.max.x, in.min.y}, col);
            dl.PrimRect({o.min.x, in.max.y}, iv(o.max), col);
            dl.PrimRect({o.min.x, in.min.y}, {in.min.x, in.max.y}, col);
            dl.PrimRect({in.max.x, in.min.y}, {o.max.x, in.max.y}, col);
          } else {
            rounded_rect_path(r, radii, scratch.path);
            stroke_points(dl, scratch.path, true, s.stroke, s.dash, scratch);
          }
        }
        break;
      }
      case ShapeKind::Line: {
        if (!finite(s.a) || !finite(s.b)) break;
        if (thin_line_as_rect(dl, s, pixels_per_point)) break;
        const Vec2 pts[2] = {s.a, s.b};
        stroke_points(dl, pts, false, s.stroke, s.dash, scratch);
        break;
      }
      case ShapeKind::Path: {
        const auto pts = list.points(s);
        bool ok = true;
        for (auto p : pts) ok = ok && finite(p);
        if (ok) stroke_points(dl, pts, s.closed, s.stroke, s.dash, scratch);
        break;
      }
      case ShapeKind::Circle:
        if (!finite(s.a) || !std::isfinite(s.radius) || s.radius <= 0) break;
        if (s.fill.a) dl.AddCircleFilled(iv(s.a), s.radius, s.fill.packed(), 0);
        if (s.stroke.visible()) dl.AddCircle(iv(s.a), s.radius, s.stroke.color.packed(), 0, s.stroke.width);
        break;
      case ShapeKind::Polygon: {
        const auto pts = list.points(s);
        bool ok = true;
        for (auto p : pts) ok = ok && finite(p);
        if (!ok) break;
        fill_polygon(dl, pts, s.fill, scratch);
        stroke_points(dl, pts, true, s.stroke, {}, scratch);
        break;
      }
      case ShapeKind::Bezier:
        if (!finite(s.a) || !finite(s.b) || !finite(s.c) || !finite(s.d)) break;
        if (s.fill.a) {
          dl.PathLineTo(iv(s.a));
          dl.PathBezierCubicCurveTo(iv(s.b), iv(s.c), iv(s.d));
          dl.PathFillConvex(s.fill.packed());
        }
        if (s.stroke.visible()) dl.AddBezierCubic(iv(s.a), iv(s.b), iv(s.c), iv(s.d), s.stroke.color.packed(), s.stroke.width);
        break;
      case ShapeKind::Mesh: {
        const auto v = list.vertices(s);
        const auto idx = list.indices(s);
        if (v.empty() || v.size() >= 0xFFFF || idx.empty()) break;
        bool ok = true;
        for (auto i : idx) ok = ok && i < v.size();
        if (!ok) break;
        if (s.texture.valid()) state.texture(tex(s.texture));
        dl.PrimReserve(int(idx.size()), int(v.size()));
        const ImDrawIdx base = ImDrawIdx(dl._VtxCurrentIdx);
        const ImVec2 white = dl._Data->TexUvWhitePixel;
        for (const auto& mv : v) dl.PrimWriteVtx(iv(mv.pos), s.texture.valid() ? iv(mv.uv) : white, mv.color.packed());
        for (auto i : idx) dl.PrimWriteIdx(ImDrawIdx(base + i));
        break;
      }
      case ShapeKind::Image:
        if (!finite(s.rect) || s.rect.empty() || !s.texture.valid()) break;
        state.texture(tex(s.texture));
        dl.PrimReserve(6, 4);
        dl.PrimRectUV(iv(s.rect.min), iv(s.rect.max), iv(s.uv.min), iv(s.uv.max), s.fill.packed());
        break;
      case ShapeKind::Text:
        if (s.galley && finite(s.a) && std::isfinite(s.angle)) draw_text(dl, state, s, clip, text, screen, pixels_per_point);
        break;
    }
  }
}

}  // namespace quorvel::ui::platform
