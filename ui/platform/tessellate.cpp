// Sections:
//   Geometry helpers
//   Strokes and fills
//   Clipping
//   The draw state
//   Cutting shapes at the clip
//   Reach and text
//   Tessellating a layer

#include "ui/platform/tessellate.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace quorvel::ui::platform {

namespace {

// ---- Geometry helpers ----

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

// ---- Strokes and fills ----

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

// ---- Clipping ----

// A thin anti-aliased line (ImGui draws any width up to its fringe as a 2 px wide ridge: full colour
// on the centre line, fading to nothing 1 px either side) that is horizontal or vertical with its
// centre line on a row or column of pixel centres covers exactly that row or column of pixels at
// full colour: the same pixels as a 1 px rectangle, which takes half the triangles and half the
// area (gridlines at small zooms are most of what a software renderer rasterises).
// The rectangle of such a line; none leaves the line to ImGui.
std::optional<Rect> thin_line_rect(const ImDrawList& dl, const Shape& s, float pixels_per_point) {
  const float px = pixels_per_point;
  if (s.dash.on() || !s.stroke.visible() || s.stroke.width > dl._FringeScale || dl._FringeScale != 1.0f ||
      !(dl.Flags & ImDrawListFlags_AntiAliasedLines) || (dl.Flags & ImDrawListFlags_AntiAliasedLinesUseTex) ||
      !(px > 0) || !std::isfinite(px))
    return std::nullopt;
  const auto on_centres = [px](float v) {
    const float p = v * px - 0.5f;
    return std::fabs(p) < 1e6f && p == std::floor(p);
  };
  const float half = 0.5f / px;
  if (s.a.y == s.b.y && s.a.x != s.b.x && on_centres(s.a.y))
    return Rect{{std::min(s.a.x, s.b.x), s.a.y - half}, {std::max(s.a.x, s.b.x), s.a.y + half}};
  if (s.a.x == s.b.x && s.a.y != s.b.y && on_centres(s.a.x))
    return Rect{{s.a.x - half, std::min(s.a.y, s.b.y)}, {s.a.x + half, std::max(s.a.y, s.b.y)}};
  return std::nullopt;
}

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
bool holds(Rect outer, Rect inner) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x && inner.max.y <= outer.max.y;
}

// How a shape's axis-aligned quads keep inside its clip when the draw command's scissor does not cut
// them there: each quad that its clip's scissor would cut is cut here instead, at the scissor's pixel
// edges, its texture coordinates cut in step, and one wholly outside is dropped. A pixel's centre is
// inside the cut quad exactly when it is inside the quad and the scissor, so the pixels are the same.
struct QuadCut {
  bool on = false;
  Rect pixels, points;  // the clip's scissor, in framebuffer pixels and in points
  float scale = 1;
  // False when the quad covers no pixel of the clip; else the quad, cut where the clip cuts it.
  bool apply(Vec2& p0, Vec2& p1, Vec2& uv0, Vec2& uv1) const {
    if (!on) return true;
    const Rect box{p0, p1};
    if (within(box, pixels, scale)) return true;
    if (apart(box, pixels, scale)) return false;
    const Rect kept = box.intersect(points);
    if (kept.empty()) return false;
    const Vec2 span = box.size(), duv = uv1 - uv0;
    const Vec2 first = uv0;
    const auto at_x = [&](float x) { return first.x + duv.x * ((x - box.min.x) / span.x); };
    const auto at_y = [&](float y) { return first.y + duv.y * ((y - box.min.y) / span.y); };
    // Only the cut sides move; the others keep their exact positions.
    if (kept.min.x > box.min.x) uv0.x = at_x(kept.min.x), p0.x = kept.min.x;
    if (kept.max.x < box.max.x) uv1.x = at_x(kept.max.x), p1.x = kept.max.x;
    if (kept.min.y > box.min.y) uv0.y = at_y(kept.min.y), p0.y = kept.min.y;
    if (kept.max.y < box.max.y) uv1.y = at_y(kept.max.y), p1.y = kept.max.y;
    return true;
  }
};

// ---- The draw state ----

// Clip and texture of the draw list, changed only when a shape needs another one (each change
// starts a new draw command, and a software renderer pays for each draw command and each change of
// texture).
//
// Solid shapes sample a white texel. ImGui's font atlas has one; so does every page of the text
// atlas (`on_pages`, ImGui's shared data with the pages' white texel): while a page is bound, solid
// shapes stay on it, and cells' fills and texts alternate without changing textures.
//
// With the framebuffer known (the screen in points and the pixels per point), a shape does not
// always take its own clip: one whose pixels the scissor of the command at hand passes whole (its
// quads cut to its clip here, or a box round all it covers inside its clip) is drawn under that
// command's clip, and otherwise, when the same holds of the whole screen, under the screen's, so
// that the commands after it can share it too. The pixels are the same; the draw list changes its
// clip only where a shape needs its clip to cut what cannot be cut here (an anti-aliased edge that
// crosses it, a turned text).
class DrawState {
 public:
  DrawState(ImDrawList& dl, const ImDrawListSharedData* on_pages, Rect screen, float pixels_per_point)
      : dl_(dl), base_tex_(dl._CmdHeader.TextureId), cur_tex_(base_tex_), shared_(dl._Data), on_pages_(on_pages),
        screen_(screen), scale_(pixels_per_point) {
    known_ = scale_ > 0 && std::isfinite(scale_) && finite(screen_) && screen_.min.x == 0 && screen_.min.y == 0 &&
             !screen_.empty() && screen_.max.x * scale_ < 1e6f && screen_.max.y * scale_ < 1e6f;
    if (known_) screen_px_ = scissor_pixels(screen_, screen_, scale_);
    known_ = known_ && !screen_px_.empty();
  }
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
  void clip(Rect r) {
    if (clip_pushed_ && r == cur_clip_) return;
    if (clip_pushed_) dl_.PopClipRect();
    dl_.PushClipRect(iv(r.min), iv(r.max), true);
    clip_pushed_ = true;
    cur_clip_ = r;
  }
  // Whether the framebuffer is known, and its pixels per point.
  bool known() const { return known_; }
  float scale() const { return scale_; }

  // Sets the command's clip for a shape of clip `clip` whose axis-aligned quads go through the cut
  // returned. `reach`, when known, holds every quad. `shows` is false when the clip passes no pixel.
  QuadCut place_quads(Rect clip, const Rect* reach, bool& shows) {
    shows = true;
    if (!known_ || (clip_pushed_ && clip == cur_clip_)) {
      this->clip(clip);
      return {};
    }
    const Rect own = scissor_pixels(clip, screen_, scale_);
    if (own.empty()) {
      shows = false;
      return {};
    }
    const QuadCut cut{true, own, Rect{own.min * (1.0f / scale_), own.max * (1.0f / scale_)}, scale_};
    const Rect now = scissor_pixels(clip_pushed_ ? cur_clip_ : screen_, screen_, scale_);
    if (holds(now, own) || (reach && within(reach->intersect(cut.points), now, scale_))) return cut;
    if (holds(screen_px_, own)) {
      this->clip(screen_);
      return cut;
    }
    this->clip(clip);
    return {};
  }
  // What becomes of a shape drawn by ImGui.
  enum class Placed { Hidden, Drawn, Cut };
  // The same for a shape drawn as it is: `reach`, when known, holds every pixel it covers. `Cut`:
  // the shape crosses its clip's scissor and the command's clip passes more, so its triangles are to
  // be cut to `cut` here.
  Placed place(Rect clip, const Rect* reach, QuadCut& cut) {
    if (!known_ || (clip_pushed_ && clip == cur_clip_)) {
      this->clip(clip);
      return Placed::Drawn;
    }
    const Rect own = scissor_pixels(clip, screen_, scale_);
    if (own.empty() || (reach && finite(*reach) && apart(*reach, own, scale_))) return Placed::Hidden;
    const Rect now = scissor_pixels(clip_pushed_ ? cur_clip_ : screen_, screen_, scale_);
    if (reach && finite(*reach) && within(*reach, own, scale_)) {
      if (within(*reach, now, scale_)) return Placed::Drawn;
      if (within(*reach, screen_px_, scale_)) {
        this->clip(screen_);
        return Placed::Drawn;
      }
    }
    if (!holds(now, own)) {
      if (!holds(screen_px_, own)) {
        this->clip(clip);
        return Placed::Drawn;
      }
      this->clip(screen_);
    }
    cut = QuadCut{true, own, Rect{own.min * (1.0f / scale_), own.max * (1.0f / scale_)}, scale_};
    return Placed::Cut;
  }
  // Back to the shape's own clip (a cut that would not fit).
  void own_clip(Rect clip) { this->clip(clip); }

 private:
  ImDrawList& dl_;
  ImTextureID base_tex_, cur_tex_;
  const ImDrawListSharedData* shared_;
  const ImDrawListSharedData* on_pages_;
  bool tex_pushed_ = false, clip_pushed_ = false, on_page_ = false;
  Rect cur_clip_;
  Rect screen_, screen_px_;
  float scale_ = 0;
  bool known_ = false;
};

// ---- Cutting shapes at the clip ----

// One solid or textured axis-aligned quad through a cut.
void cut_quad(ImDrawList& dl, const QuadCut& cut, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, ImU32 col) {
  if (!cut.apply(p0, p1, uv0, uv1)) return;
  dl.PrimReserve(6, 4);
  dl.PrimRectUV(iv(p0), iv(p1), iv(uv0), iv(uv1), col);
}

// The most triangles of one shape that are cut along its clip rather than drawn under the clip.
constexpr std::size_t CUT_TRIANGLES_MAX = 16;
// How far (in pixels) a corner of no alpha may lie past the first pixel centres beyond a clip for its
// triangle to count as ending there: well above the rounding of the points ImGui computes, and under
// half a step of a rasteriser's sub-pixel grid (1/256), which snaps such a corner onto the centres. And the most alpha (in steps of
// 1/255) that a triangle so ending may give a pixel centre past its clip: it rounds to none, and a
// write of no alpha leaves the pixel as it was.
constexpr float FRINGE_TOLERANCE = 1.0f / 1024, FRINGE_ALPHA_MAX = 0.3f;

// A shape drawn aside, appended as it is; false (nothing appended) when it has more vertices than
// one draw command's indices reach.
bool append_whole(ImDrawList& dl, const ImDrawList& from) {
  std::size_t indices = 0;
  for (const ImDrawCmd& cmd : from.CmdBuffer) indices += cmd.ElemCount;
  const std::size_t vertices = std::size_t(from.VtxBuffer.Size);
  if (vertices >= 0xFFFF) return false;
  dl.PrimReserve(int(indices), int(vertices));
  const ImDrawIdx base = ImDrawIdx(dl._VtxCurrentIdx);
  for (int i = 0; i < from.VtxBuffer.Size; ++i) *dl._VtxWritePtr++ = from.VtxBuffer[i];
  dl._VtxCurrentIdx += unsigned(vertices);
  for (const ImDrawCmd& cmd : from.CmdBuffer)
    for (unsigned i = 0; i < cmd.ElemCount; ++i) *dl._IdxWritePtr++ = ImDrawIdx(base + cmd.VtxOffset + from.IdxBuffer[int(cmd.IdxOffset + i)]);
  return true;
}

// A vertex whose attributes a cut interpolates.
struct CutVertex {
  float x, y, u, v, c[4];
};

CutVertex cut_vertex(const ImDrawVert& d) {
  return {d.pos.x, d.pos.y, d.uv.x, d.uv.y, {float(d.col & 0xFF), float((d.col >> 8) & 0xFF), float((d.col >> 16) & 0xFF), float(d.col >> 24)}};
}

// The triangles of `from` (one shape, drawn under the whole screen), appended to `dl` cut to the
// scissor `cut`: a triangle wholly inside it, or one that writes nothing past it, as it is, one wholly
// outside dropped, one across its edges cut along them (Sutherland–Hodgman), colours and texture
// points interpolated along the cut edges. A pixel's centre is inside the cut triangles exactly when it is inside the triangle and the
// scissor. False (nothing appended) when the cut pieces would not fit the draw command's indices.
bool append_cut(ImDrawList& dl, const ImDrawList& from, const QuadCut& cut, std::vector<int>& remap,
                std::vector<std::uint8_t>& fates) {
  const Rect px = cut.pixels, pt = cut.points;
  const float s = cut.scale;
  const auto inside = [&](const ImDrawVert& v) {
    return v.pos.x * s >= px.min.x + SNAP && v.pos.y * s >= px.min.y + SNAP && v.pos.x * s <= px.max.x - SNAP && v.pos.y * s <= px.max.y - SNAP;
  };
  // Whether a triangle across the scissor writes nothing beyond it, so that it may be drawn whole: the
  // first pixel centres past each side it reaches lie on (within `FRINGE_TOLERANCE` of) its corners of
  // no alpha, its other corners far enough inside that what is interpolated there rounds to no alpha.
  // An anti-aliased fringe that ends on the pixel centres just past its clip is such a triangle.
  const auto clean = [&](const ImDrawVert* t[3]) {
    // Per side: each corner's distance, in pixels, inward from the first pixel centres past the side.
    const auto side = [&](auto inward) {
      float reach = 0, inked = 0;  // the nearest inked corner's distance, the most alpha of one
      bool near = false;           // a corner within reach of the pixel centres past the side
      for (int k = 0; k < 3; ++k) {
        const float d = inward(*t[k]);
        const float alpha = float(t[k]->col >> 24);
        near = near || d <= FRINGE_TOLERANCE;
        if (alpha == 0) {
          if (d < -FRINGE_TOLERANCE) return false;
          continue;
        }
        reach = inked == 0 ? d : std::min(reach, d);
        inked = std::max(inked, alpha);
      }
      if (!near || inked == 0) return true;
      // A point past the side weighs the inked corners at most tolerance / (reach + tolerance).
      return reach > FRINGE_TOLERANCE && inked * FRINGE_TOLERANCE / (reach + FRINGE_TOLERANCE) <= FRINGE_ALPHA_MAX;
    };
    return side([&](const ImDrawVert& v) { return v.pos.x * s - (px.min.x - 0.5f); }) &&
           side([&](const ImDrawVert& v) { return (px.max.x + 0.5f) - v.pos.x * s; }) &&
           side([&](const ImDrawVert& v) { return v.pos.y * s - (px.min.y - 0.5f); }) &&
           side([&](const ImDrawVert& v) { return (px.max.y + 0.5f) - v.pos.y * s; });
  };
  // A side of the scissor that all three corners lie beyond.
  const auto beyond = [&](const ImDrawVert* t[3]) {
    const auto all = [&](auto out) { return out(*t[0]) && out(*t[1]) && out(*t[2]); };
    return all([&](const ImDrawVert& v) { return v.pos.x * s <= px.min.x - SNAP; }) ||
           all([&](const ImDrawVert& v) { return v.pos.x * s >= px.max.x + SNAP; }) ||
           all([&](const ImDrawVert& v) { return v.pos.y * s <= px.min.y - SNAP; }) ||
           all([&](const ImDrawVert& v) { return v.pos.y * s >= px.max.y + SNAP; });
  };
  // First each triangle's fate, and the room: every vertex, every index, and for each crossing
  // triangle up to 7 corners.
  enum : std::uint8_t { KEEP, DROP, CUT };
  std::size_t vertices = std::size_t(from.VtxBuffer.Size), indices = 0, crossing = 0;
  fates.clear();
  for (const ImDrawCmd& cmd : from.CmdBuffer) {
    indices += cmd.ElemCount;
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      const ImDrawVert* t[3];
      for (unsigned k = 0; k < 3; ++k) t[k] = &from.VtxBuffer[int(cmd.VtxOffset + from.IdxBuffer[int(cmd.IdxOffset + i + k)])];
      const std::uint8_t fate = (inside(*t[0]) && inside(*t[1]) && inside(*t[2])) ? KEEP : beyond(t) ? DROP : clean(t) ? KEEP : CUT;
      crossing += fate == CUT;
      fates.push_back(fate);
    }
  }
  // Each cut triangle brings up to 7 corners of its own, and a software renderer's work grows with
  // the vertices: a shape that many of its triangles cross (an anti-aliased edge along the clip)
  // costs less as a draw command of its own.
  if (crossing > CUT_TRIANGLES_MAX || vertices + 7 * crossing >= 0xFFFF || indices + 15 * crossing >= 0x7FFFFFFF) return false;
  const int reserve_v = int(vertices + 7 * crossing), reserve_i = int(indices + 15 * crossing);
  dl.PrimReserve(reserve_i, reserve_v);
  // The vertices of the triangles kept whole, each once, in the order first used.
  remap.assign(vertices, -1);
  int written_v = 0, written_i = 0;
  const auto kept = [&](unsigned at) {
    if (remap[at] < 0) {
      remap[at] = int(dl._VtxCurrentIdx);
      *dl._VtxWritePtr++ = from.VtxBuffer[int(at)];
      ++dl._VtxCurrentIdx;
      ++written_v;
    }
    return ImDrawIdx(remap[at]);
  };
  CutVertex a[9], b[9];
  std::size_t triangle = 0;
  for (const ImDrawCmd& cmd : from.CmdBuffer) {
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      const std::uint8_t fate = fates[triangle++];
      if (fate == DROP) continue;
      unsigned at[3];
      const ImDrawVert* t[3];
      for (unsigned k = 0; k < 3; ++k) {
        at[k] = cmd.VtxOffset + from.IdxBuffer[int(cmd.IdxOffset + i + k)];
        t[k] = &from.VtxBuffer[int(at[k])];
      }
      if (fate == KEEP) {
        for (unsigned k = 0; k < 3; ++k) *dl._IdxWritePtr++ = kept(at[k]);
        written_i += 3;
        continue;
      }
      int n = 3;
      for (int k = 0; k < 3; ++k) a[k] = cut_vertex(*t[k]);
      // Against each side in turn: keep the corners inside, and where an edge crosses the side, the
      // point where it does.
      const auto clip_side = [&](auto dist, auto on_side) {
        int m = 0;
        for (int k = 0; k < n; ++k) {
          const CutVertex& p = a[k];
          const CutVertex& q = a[(k + 1) % n];
          const float dp = dist(p), dq = dist(q);
          if (dp >= 0) b[m++] = p;
          if ((dp >= 0) != (dq >= 0)) {
            const float f = dp / (dp - dq);
            CutVertex r;
            r.x = p.x + (q.x - p.x) * f, r.y = p.y + (q.y - p.y) * f;
            r.u = p.u + (q.u - p.u) * f, r.v = p.v + (q.v - p.v) * f;
            for (int c = 0; c < 4; ++c) r.c[c] = p.c[c] + (q.c[c] - p.c[c]) * f;
            on_side(r);  // exactly on the side
            b[m++] = r;
          }
        }
        n = m;
        for (int k = 0; k < n; ++k) a[k] = b[k];
      };
      clip_side([&](const CutVertex& p) { return p.x - pt.min.x; }, [&](CutVertex& p) { p.x = pt.min.x; });
      if (n >= 3) clip_side([&](const CutVertex& p) { return pt.max.x - p.x; }, [&](CutVertex& p) { p.x = pt.max.x; });
      if (n >= 3) clip_side([&](const CutVertex& p) { return p.y - pt.min.y; }, [&](CutVertex& p) { p.y = pt.min.y; });
      if (n >= 3) clip_side([&](const CutVertex& p) { return pt.max.y - p.y; }, [&](CutVertex& p) { p.y = pt.max.y; });
      if (n < 3) continue;
      const ImDrawIdx first = ImDrawIdx(dl._VtxCurrentIdx);
      for (int k = 0; k < n; ++k) {
        ImU32 col = 0;
        for (int c = 0; c < 4; ++c) col |= ImU32(std::clamp(std::lround(a[k].c[c]), 0L, 255L)) << (8 * c);
        *dl._VtxWritePtr++ = ImDrawVert{{a[k].x, a[k].y}, {a[k].u, a[k].v}, col};
        ++dl._VtxCurrentIdx;
      }
      written_v += n;
      for (int k = 1; k + 1 < n; ++k) {
        *dl._IdxWritePtr++ = first;
        *dl._IdxWritePtr++ = ImDrawIdx(first + k);
        *dl._IdxWritePtr++ = ImDrawIdx(first + k + 1);
        written_i += 3;
      }
    }
  }
  dl.PrimUnreserve(reserve_i - written_i, reserve_v - written_v);
  return true;
}

// ---- Reach and text ----

// A box round every pixel a shape drawn by ImGui covers: its points, and as far again as its
// stroke's half width and the anti-aliased fringe (`fringe` points) reach, further at a join by one
// over the cosine of half its turn (ImGui stretches a join's normal up to ten times).
std::optional<Rect> shape_reach(const ShapeList& list, const Shape& s, float fringe) {
  const auto bounds = [](std::span<const Vec2> pts) -> std::optional<Rect> {
    if (pts.empty()) return std::nullopt;
    Rect b{pts[0], pts[0]};
    for (const Vec2 p : pts) b = Rect{{std::min(b.min.x, p.x), std::min(b.min.y, p.y)}, {std::max(b.max.x, p.x), std::max(b.max.y, p.y)}};
    return b;
  };
  const float w = s.stroke.visible() ? s.stroke.width : 0;
  const float edge = s.stroke.visible() ? std::max(w * 0.5f + fringe * 0.5f, fringe) : 0;  // a stroke's reach from its line
  std::optional<Rect> b;
  float spread = 10 * std::max(edge, fringe);  // any join
  switch (s.kind) {
    case ShapeKind::Rect: {
      // Rounded corners and dashes turn by a right angle at most: √2 at a join.
      const float inset = s.stroke.align == StrokeAlign::Inside ? w * 0.5f : s.stroke.align == StrokeAlign::Outside ? -w * 0.5f : 0.0f;
      b = s.rect;
      spread = std::max(s.fill.a ? 0.75f * fringe : 0.0f, s.stroke.visible() ? 1.42f * edge - inset : 0.0f);
      break;
    }
    case ShapeKind::Line: { const Vec2 pts[2] = {s.a, s.b}; b = bounds(pts); spread = 1.01f * edge; break; }
    case ShapeKind::Path:
    case ShapeKind::Polygon: b = bounds(list.points(s)); break;
    case ShapeKind::Circle: b = Rect{s.a, s.a}; spread = s.radius + 1.1f * std::max(edge, fringe); break;
    case ShapeKind::Bezier: { const Vec2 pts[4] = {s.a, s.b, s.c, s.d}; b = bounds(pts); break; }  // inside its hull
    case ShapeKind::Mesh: {
      const auto v = list.vertices(s);
      if (v.empty()) return std::nullopt;
      Rect m{v[0].pos, v[0].pos};
      for (const MeshVertex& p : v) m = Rect{{std::min(m.min.x, p.pos.x), std::min(m.min.y, p.pos.y)}, {std::max(m.max.x, p.pos.x), std::max(m.max.y, p.pos.y)}};
      b = m;
      spread = 0;
      break;
    }
    default: return std::nullopt;
  }
  if (!b || !finite(*b) || !std::isfinite(spread) || !(fringe >= 0) || !std::isfinite(fringe)) return std::nullopt;
  return b->expand(std::max(spread, 0.0f));
}

// A text's glyphs. Unturned, with the framebuffer known, they are cut to the text's clip here and
// drawn under the clip of the command at hand (or the screen's), so that texts share draw commands
// whether or not they fit their cells; else under the text's own clip.
void draw_text(ImDrawList& dl, DrawState& state, const Shape& s, Rect clip, TextEngine& text) {
  const Galley& g = *s.galley;
  const std::span<const GlyphQuad> quads = text.glyph_quads(g);
  if (quads.empty()) return;
  const Vec2 origin = s.rect.min;
  const bool turned = s.angle != 0;
  const ImU32 override = s.fill.packed();
  const float ca = std::cos(s.angle), sa = std::sin(s.angle);
  // Galley point to screen: offset from the anchor, turned about it.
  auto place = [&](float x, float y) -> ImVec2 {
    const float dx = origin.x + x - s.a.x, dy = origin.y + y - s.a.y;
    return {s.a.x + dx * ca - dy * sa, s.a.y + dx * sa + dy * ca};
  };
  // Huge sizes can overflow to infinity: then each quad is checked on its own.
  const bool checked = !(finite(origin + g.size) && g.size.x < 1e6f && g.size.y < 1e6f);

  QuadCut cut;
  if (!turned && !checked && state.known()) {
    Rect reach{origin + quads[0].p0, origin + quads[0].p1};
    for (const GlyphQuad& q : quads)
      reach = Rect{{std::min(reach.min.x, origin.x + q.p0.x), std::min(reach.min.y, origin.y + q.p0.y)},
                   {std::max(reach.max.x, origin.x + q.p1.x), std::max(reach.max.y, origin.y + q.p1.y)}};
    bool shows = true;
    cut = state.place_quads(clip, &reach, shows);
    if (!shows) return;
  } else {
    state.clip(clip);
  }
  std::size_t i = 0;
  while (i < quads.size()) {
    // A run of quads on one page shares one texture and one reservation.
    std::size_t end = i;
    while (end < quads.size() && quads[end].page == quads[i].page && end - i < 16000) ++end;  // 16-bit indices
    state.texture(tex(text.page_texture(quads[i].page)), true);
    const int n = int(end - i);
    if (!checked) dl.PrimReserve(6 * n, 4 * n);
    int dropped = 0;
    for (; i < end; ++i) {
      const GlyphQuad& q = quads[i];
      Vec2 p0 = origin + q.p0, p1 = origin + q.p1, uv0 = q.uv0, uv1 = q.uv1;
      if (!cut.apply(p0, p1, uv0, uv1)) {
        ++dropped;
        continue;
      }
      // A turned text is never cut: its corners turn about the anchor.
      const ImVec2 a = turned ? place(q.p0.x, q.p0.y) : iv(p0), b = turned ? place(q.p1.x, q.p0.y) : ImVec2{p1.x, p0.y};
      const ImVec2 c = turned ? place(q.p1.x, q.p1.y) : iv(p1), d = turned ? place(q.p0.x, q.p1.y) : ImVec2{p0.x, p1.y};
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

// ---- Tessellating a layer ----

void tessellate_layer(const ShapeList& list, std::uint16_t layer, TextEngine& text, ImDrawList& dl,
                      TessellateScratch& scratch, Rect screen, float pixels_per_point) {
  std::optional<ImDrawListSharedData> on_pages;
  if (const std::optional<Vec2> page_white = text.white_uv()) {
    on_pages.emplace(*dl._Data);
    on_pages->TexUvWhitePixel = iv(*page_white);
  }
  DrawState state(dl, on_pages ? &*on_pages : nullptr, screen, pixels_per_point);
  for (const Shape& s : list.shapes()) {
    if (s.layer != layer) continue;
    const Rect clip = s.clip.intersect(Rect::everything());
    if (clip.empty()) continue;
    if (s.kind != ShapeKind::Text && s.kind != ShapeKind::Image && !(s.kind == ShapeKind::Mesh && s.texture.valid())) state.white();
    // Shapes of axis-aligned quads go through a cut; others take a clip that passes all they cover.
    const auto quads = [&](Rect reach, bool& shows) { return state.place_quads(clip, &reach, shows); };
    // A shape ImGui draws: under a clip that passes all it covers, or drawn aside and cut to its clip.
    const auto drawn = [&](auto&& body) {
      const std::optional<Rect> reach = shape_reach(list, s, dl._FringeScale);
      QuadCut cut;
      const DrawState::Placed placed = state.place(clip, reach ? &*reach : nullptr, cut);
      if (placed == DrawState::Placed::Hidden) return;
      if (placed == DrawState::Placed::Drawn) {
        body(dl);
        return;
      }
      if (!scratch.cut_list) scratch.cut_list = std::make_shared<ImDrawList>(dl._Data);
      ImDrawList& aside = *scratch.cut_list;
      aside._Data = dl._Data;
      aside._ResetForNewFrame();
      aside.Flags = dl.Flags;
      aside._FringeScale = dl._FringeScale;
      aside.PushTextureID(dl._CmdHeader.TextureId);
      aside.PushClipRect({-1e9f, -1e9f}, {1e9f, 1e9f}, false);
      body(aside);
      if (append_cut(dl, aside, cut, scratch.remap, scratch.fates)) return;
      state.own_clip(clip);
      if (!append_whole(dl, aside)) body(dl);
    };
    const ImVec2 white = dl._Data->TexUvWhitePixel;
    switch (s.kind) {
      case ShapeKind::Rect: {
        if (!finite(s.rect) || s.rect.empty()) break;
        const float w = s.stroke.visible() ? s.stroke.width : 0.0f;
        if (!s.fill.a && w == 0) break;
        const float inset = s.stroke.align == StrokeAlign::Inside ? w * 0.5f : s.stroke.align == StrokeAlign::Outside ? -w * 0.5f : 0.0f;
        const Rect r = s.rect.expand(-inset);
        const bool square = !s.radii.any() && !s.dash.on();
        if (!square) {
          drawn([&](ImDrawList& out) {
            if (s.fill.a && s.radii.any()) {
              rounded_rect_path(s.rect, s.radii, scratch.path);
              out.AddConvexPolyFilled(reinterpret_cast<const ImVec2*>(scratch.path.data()), int(scratch.path.size()),
                                      s.fill.packed());
            } else if (s.fill.a) {
              out.PrimReserve(6, 4);
              out.PrimRect(iv(s.rect.min), iv(s.rect.max), s.fill.packed());
            }
            if (w > 0) {
              CornerRadii radii = s.radii;
              for (float* v : {&radii.nw, &radii.ne, &radii.sw, &radii.se}) *v = *v > 0 ? std::max(0.0f, *v - inset) : 0.0f;
              rounded_rect_path(r, radii, scratch.path);
              stroke_points(out, scratch.path, true, s.stroke, s.dash, scratch);
            }
          });
          break;
        }
        {
          // Square corners, solid: the fill and four bands of the stroke, exact to the pixel and cheap.
          bool shows = true;
          const QuadCut cut = quads(s.rect.expand(std::max(0.0f, w * 0.5f - inset)), shows);
          if (!shows) break;
          if (s.fill.a) cut_quad(dl, cut, s.rect.min, s.rect.max, {white.x, white.y}, {white.x, white.y}, s.fill.packed());
          if (w > 0) {
            const float h = w * 0.5f;
            const Rect o = r.expand(h), in = r.expand(-h);
            const ImU32 col = s.stroke.color.packed();
            const Vec2 uv{white.x, white.y};
            cut_quad(dl, cut, o.min, {o.max.x, in.min.y}, uv, uv, col);
            cut_quad(dl, cut, {o.min.x, in.max.y}, o.max, uv, uv, col);
            cut_quad(dl, cut, {o.min.x, in.min.y}, {in.min.x, in.max.y}, uv, uv, col);
            cut_quad(dl, cut, {in.max.x, in.min.y}, {o.max.x, in.max.y}, uv, uv, col);
          }
        }
        break;
      }
      case ShapeKind::Line: {
        if (!finite(s.a) || !finite(s.b)) break;
        if (const std::optional<Rect> thin = thin_line_rect(dl, s, pixels_per_point)) {
          bool shows = true;
          const QuadCut cut = quads(*thin, shows);
          if (shows) cut_quad(dl, cut, thin->min, thin->max, {white.x, white.y}, {white.x, white.y}, s.stroke.color.packed());
          break;
        }
        const Vec2 pts[2] = {s.a, s.b};
        drawn([&](ImDrawList& out) { stroke_points(out, pts, false, s.stroke, s.dash, scratch); });
        break;
      }
      case ShapeKind::Path: {
        const auto pts = list.points(s);
        bool ok = true;
        for (auto p : pts) ok = ok && finite(p);
        if (ok) drawn([&](ImDrawList& out) { stroke_points(out, pts, s.closed, s.stroke, s.dash, scratch); });
        break;
      }
      case ShapeKind::Circle:
        if (!finite(s.a) || !std::isfinite(s.radius) || s.radius <= 0) break;
        drawn([&](ImDrawList& out) {
          if (s.fill.a) out.AddCircleFilled(iv(s.a), s.radius, s.fill.packed(), 0);
          if (s.stroke.visible()) out.AddCircle(iv(s.a), s.radius, s.stroke.color.packed(), 0, s.stroke.width);
        });
        break;
      case ShapeKind::Polygon: {
        const auto pts = list.points(s);
        bool ok = true;
        for (auto p : pts) ok = ok && finite(p);
        if (!ok) break;
        drawn([&](ImDrawList& out) {
          fill_polygon(out, pts, s.fill, scratch);
          stroke_points(out, pts, true, s.stroke, {}, scratch);
        });
        break;
      }
      case ShapeKind::Bezier:
        if (!finite(s.a) || !finite(s.b) || !finite(s.c) || !finite(s.d)) break;
        drawn([&](ImDrawList& out) {
          if (s.fill.a) {
            out.PathLineTo(iv(s.a));
            out.PathBezierCubicCurveTo(iv(s.b), iv(s.c), iv(s.d));
            out.PathFillConvex(s.fill.packed());
          }
          if (s.stroke.visible()) out.AddBezierCubic(iv(s.a), iv(s.b), iv(s.c), iv(s.d), s.stroke.color.packed(), s.stroke.width);
        });
        break;
      case ShapeKind::Mesh: {
        const auto v = list.vertices(s);
        const auto idx = list.indices(s);
        if (v.empty() || v.size() >= 0xFFFF || idx.empty()) break;
        bool ok = true;
        for (auto i : idx) ok = ok && i < v.size();
        if (!ok) break;
        if (s.texture.valid()) state.texture(tex(s.texture));
        drawn([&](ImDrawList& out) {
          out.PrimReserve(int(idx.size()), int(v.size()));
          const ImDrawIdx base = ImDrawIdx(out._VtxCurrentIdx);
          const ImVec2 mesh_white = out._Data->TexUvWhitePixel;
          for (const auto& mv : v) out.PrimWriteVtx(iv(mv.pos), s.texture.valid() ? iv(mv.uv) : mesh_white, mv.color.packed());
          for (auto i : idx) out.PrimWriteIdx(ImDrawIdx(base + i));
        });
        break;
      }
      case ShapeKind::Image: {
        if (!finite(s.rect) || s.rect.empty() || !s.texture.valid()) break;
        state.texture(tex(s.texture));
        bool shows = true;
        const QuadCut cut = quads(s.rect, shows);
        if (shows) cut_quad(dl, cut, s.rect.min, s.rect.max, s.uv.min, s.uv.max, s.fill.packed());
        break;
      }
      case ShapeKind::Text:
        if (s.galley && finite(s.a) && std::isfinite(s.angle)) draw_text(dl, state, s, clip, text);
        break;
    }
  }
}

}  // namespace quorvel::ui::platform
