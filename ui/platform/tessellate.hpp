#pragma once
// Turns shape records into Dear ImGui draw lists at the end of a frame, and the geometry that needs:
// rounded-rectangle outlines, dash patterns and ear-clipping triangulation.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ui/platform/painter.hpp"

struct ImDrawList;

namespace quorvel::ui::platform {

// Outline of a rectangle with round corners, clockwise from the top-left, as points (arcs included).
void rounded_rect_path(Rect r, CornerRadii radii, std::vector<Vec2>& out);
// The stretches of the polyline that the dash pattern covers, each as its own polyline in out[0, n)
// (n returned; later entries are stale and kept for their memory); the pattern starts `offset` into
// itself at the first point and continues around corners.
std::size_t dash_polyline(std::span<const Vec2> points, bool closed, Dash dash, std::vector<std::vector<Vec2>>& out);
// Triangles (index triples) of a simple polygon, convex or concave, of either winding.
std::vector<std::uint32_t> triangulate(std::span<const Vec2> points);
// The same into `triangles`, with `corners` as working memory; both keep their capacity.
void triangulate(std::span<const Vec2> points, std::vector<std::uint32_t>& triangles, std::vector<std::uint32_t>& corners);

// Scratch memory reused from frame to frame so that a steady frame allocates nothing.
struct TessellateScratch {
  std::shared_ptr<ImDrawList> cut_list;  // a shape drawn here first, to be cut to its clip
  std::vector<int> remap;                // its vertices' places in the frame's list
  std::vector<std::uint8_t> fates;       // its triangles' fates at the cut
  std::vector<Vec2> path;
  std::vector<std::vector<Vec2>> dashes;
  std::vector<std::uint32_t> triangles;
  std::vector<std::uint32_t> corners;
};

// Appends the shapes of one layer to its draw list, whose clip stack starts at `screen`. With the
// framebuffer's pixels per point known (> 0), a shape's clip starts a draw command only where it has
// to cut what the processor cannot (a turned text): rectangles, images, thin straight lines and
// unturned glyphs are cut to their clip's scissor here, shapes whose pixels lie inside their clip are
// drawn as they are, and the triangles of other shapes are cut where they cross it (those whose
// anti-aliased fringe ends with no alpha on the pixel centres past it are kept whole), all under the
// clip of the command at hand (or the screen's), with the same pixels and far fewer commands.
void tessellate_layer(const ShapeList& list, std::uint16_t layer, TextEngine& text, ImDrawList& dl,
                      TessellateScratch& scratch, Rect screen = Rect::everything(), float pixels_per_point = 0);

}  // namespace quorvel::ui::platform
