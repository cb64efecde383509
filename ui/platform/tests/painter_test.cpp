#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

#include "ui/platform/harness.hpp"
#include "ui/platform/tessellate.hpp"

namespace quorvel::ui::platform {
namespace {

double polygon_area(std::span<const Vec2> pts, std::span<const std::uint32_t> tris) {
  double sum = 0;
  for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
    const Vec2 a = pts[tris[i]], b = pts[tris[i + 1]], c = pts[tris[i + 2]];
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  return sum;
}

std::vector<Vec2> star(Vec2 c, float outer, float inner) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 10; ++i) {
    const float r = i % 2 ? inner : outer;
    const float a = -std::numbers::pi_v<float> / 2 + float(i) * std::numbers::pi_v<float> / 5;
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pts;
}

TEST(Painter, ShapesStayRecordsOnNamedLayersWithClips) {
  LambdaApp app([](Context& ctx) {
    Painter p = ctx.painter();
    p.rect_filled({{0, 0}, {10, 10}}, Color::rgb(255, 0, 0));
    Painter clipped = p.with_clip({{5, 5}, {50, 50}}).with_clip({{0, 0}, {20, 20}});
    clipped.circle({10, 10}, 4, Color::rgb(0, 0, 255));
    Painter tips = ctx.layer_painter("ribbon_keytips", Order::Tooltip);
    tips.rect({{30, 30}, {40, 40}}, CornerRadii::same(2), Color::rgb(255, 255, 255),
              Stroke{1, Color::rgb(0x61, 0x61, 0x61), StrokeAlign::Inside});
  });
  Harness h(app);
  auto f = h.frame();
  ASSERT_EQ(f.shapes.size(), 3u);
  EXPECT_EQ(f.shapes[0].kind, ShapeKind::Rect);
  EXPECT_EQ(f.shapes[1].clip, (Rect{{5, 5}, {20, 20}}));
  const auto tips = f.shapes.layer_of("ribbon_keytips");
  ASSERT_NE(tips, 0xFFFF);
  EXPECT_EQ(f.shapes[2].layer, tips);
  EXPECT_EQ(f.shapes.layers()[tips].order, Order::Tooltip);
  EXPECT_EQ(f.shapes[2].stroke.align, StrokeAlign::Inside);
  // The tooltip layer's draw list is painted last.
  ASSERT_GE(f.draw_data->CmdListsCount, 2);
  const ImDrawList* last = f.draw_data->CmdLists[f.draw_data->CmdListsCount - 1];
  EXPECT_GT(last->VtxBuffer.Size, 0);
  float min_x = 1e9f;
  for (const auto& v : last->VtxBuffer) min_x = std::min(min_x, v.pos.x);
  EXPECT_GE(min_x, 29.0f);  // only the key-tip badge is in it
}

TEST(Painter, MirroringRewritesRecordedShapes) {
  std::size_t begin = 0;
  LambdaApp app([&](Context& ctx) {
    Painter p = ctx.painter();
    p.rect_filled({{0, 0}, {100, 100}}, Color::rgb(1, 1, 1));  // before the marker: untouched
    begin = p.next_index();
    p.rect({{10, 0}, {30, 10}}, {1, 2, 3, 4}, Color::rgb(2, 2, 2));
    const Vec2 pts[] = {{10, 0}, {20, 5}};
    p.path(pts, false, Stroke{1, Color::rgb(0, 0, 0)});
    p.text({10, 0}, Anchor::LeftTop, "abc", 0, 12, Color::rgb(0, 0, 0));
    ctx.shapes().mirror_x(begin, ctx.shapes().size(), 200);
  });
  Harness h(app);
  auto f = h.frame();
  EXPECT_EQ(f.shapes[0].rect, (Rect{{0, 0}, {100, 100}}));
  EXPECT_EQ(f.shapes[begin].rect, (Rect{{170, 0}, {190, 10}}));
  EXPECT_EQ(f.shapes[begin].radii.nw, 2);
  EXPECT_EQ(f.shapes[begin].radii.ne, 1);
  const auto pts = f.shapes.points(f.shapes[begin + 1]);
  EXPECT_EQ(pts[0].x, 190);
  EXPECT_EQ(pts[1].x, 180);
  EXPECT_EQ(f.shapes[begin + 2].anchor, Anchor::RightTop);
  EXPECT_EQ(f.shapes[begin + 2].a.x, 190);
}

TEST(Tessellate, InsideOutlineStaysInsideTheRectangle) {
  // A 1 px inside outline of [10, 20) runs along 10.5 and 19.5: it covers the pixels 10 to 19.
  std::vector<Vec2> path;
  rounded_rect_path(Rect{{10, 10}, {20, 20}}.expand(-0.5f), {}, path);
  float lo = 1e9f, hi = -1e9f;
  for (auto p : path) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  EXPECT_FLOAT_EQ(lo, 10.5f);
  EXPECT_FLOAT_EQ(hi, 19.5f);
}

TEST(Tessellate, DashesFollowPatternAndOffsetAroundCorners) {
  std::vector<std::vector<Vec2>> dashes;
  const Vec2 line[] = {{0, 0}, {20, 0}};
  // dash 4, gap 4, offset 2: on [0,2), off [2,6), on [6,10), off [10,14), on [14,18), off [18,20)
  std::size_t n = dash_polyline(line, false, {4, 4, 2}, dashes);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(dashes[0].front().x, 0);
  EXPECT_FLOAT_EQ(dashes[0].back().x, 2);
  EXPECT_FLOAT_EQ(dashes[1].front().x, 6);
  EXPECT_FLOAT_EQ(dashes[1].back().x, 10);
  EXPECT_FLOAT_EQ(dashes[2].front().x, 14);
  // Around a corner the pattern runs on: a dash bends with the path.
  const Vec2 corner[] = {{0, 0}, {3, 0}, {3, 10}};
  n = dash_polyline(corner, false, {4, 4, 0}, dashes);
  ASSERT_GE(n, 1u);
  ASSERT_EQ(dashes[0].size(), 3u);
  EXPECT_EQ(dashes[0][1], (Vec2{3, 0}));
  EXPECT_FLOAT_EQ(dashes[0][2].y, 1);
  // A closed rounded outline: the total dashed length is half the perimeter.
  std::vector<Vec2> path;
  rounded_rect_path({{0, 0}, {40, 20}}, CornerRadii::same(5), path);
  n = dash_polyline(path, true, {3, 3, 0}, dashes);
  double on = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 1; k < dashes[i].size(); ++k) on += length(dashes[i][k] - dashes[i][k - 1]);
  const double perimeter = 2 * (30 + 10) + 2 * std::numbers::pi * 5;
  EXPECT_NEAR(on, perimeter / 2, 1.5);
}

TEST(Tessellate, EarClippingFillsConcavePolygons) {
  const auto s = star({0, 0}, 40, 16);
  const auto tris = triangulate(s);
  EXPECT_EQ(tris.size(), (s.size() - 2) * 3);
  double shoelace = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Vec2 a = s[i], b = s[(i + 1) % s.size()];
    shoelace += double(a.x) * b.y - double(b.x) * a.y;
  }
  EXPECT_NEAR(polygon_area(s, tris), std::fabs(shoelace) / 2, 0.5);
  // Counter-clockwise input and an L shape.
  std::vector<Vec2> l = {{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 0}};
  EXPECT_NEAR(polygon_area(l, triangulate(l)), 300, 0.01);
  std::reverse(l.begin(), l.end());
  EXPECT_NEAR(polygon_area(l, triangulate(l)), 300, 0.01);
}

TEST(Tessellate, NonFiniteShapesDrawNothing) {
  LambdaApp app([](Context& ctx) {
    Painter p = ctx.painter();
    p.rect_filled({{0, 0}, {NAN, 10}}, Color::rgb(255, 0, 0));
    p.circle({INFINITY, 0}, 5, Color::rgb(255, 0, 0));
    p.text({10, 10}, Anchor::LeftTop, "x", 0, 1e38f, Color::rgb(0, 0, 0));
  });
  Harness h(app);
  auto f = h.frame();
  EXPECT_EQ(f.shapes.size(), 3u);
  for (int i = 0; i < f.draw_data->CmdListsCount; ++i) {
    for (const auto& v : f.draw_data->CmdLists[i]->VtxBuffer) {
      EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    }
  }
}

TEST(Tessellate, ManyShapesSplitPastSixteenBitIndices) {
  LambdaApp app([](Context& ctx) {
    Painter p = ctx.painter();
    for (int i = 0; i < 20000; ++i) p.rect_filled({{float(i % 100), float(i / 100)}, {float(i % 100) + 1, float(i / 100) + 1}}, Color::rgb(1, 2, 3));
  });
  Harness h(app);
  auto f = h.frame();
  int cmds = 0;
  for (int i = 0; i < f.draw_data->CmdListsCount; ++i) {
    for (const auto& cmd : f.draw_data->CmdLists[i]->CmdBuffer) cmds += cmd.VtxOffset > 0 ? 1 : 0;
  }
  EXPECT_GT(cmds, 0);  // 80,000 vertices: later commands start at a vertex offset
}

// Cells whose fills and overflowing texts alternate: the texts' glyphs are cut at their cells'
// edges instead of each text taking a clip of its own, and the fills sample the text page's white
// block, so everything after the first text goes into one draw command, and nothing is drawn
// outside a text's cell.
TEST(Tessellate, AlternatingFillsAndCutTextsShareOneDrawCommand) {
  LambdaApp app([](Context& ctx) {
    Painter pane = ctx.painter().with_clip({{0, 0}, {400, 300}});
    const FamilyId sans = *ctx.text().family("sans");
    for (int row = 0; row < 6; ++row) {
      const float y = 20 * float(row);
      pane.rect_filled({{50, y}, {100, y + 20}}, Color::rgb(200, 220, 240));
      pane.with_clip({{10, y}, {40, y + 15}}).text({10, y}, Anchor::LeftTop, "overflowing", sans, 16, Color::rgb(0, 0, 0));
    }
  });
  Harness h(app);
  (void)h.frame();
  auto f = h.frame();
  const ImDrawList* list = nullptr;
  for (int i = 0; i < f.draw_data->CmdListsCount; ++i)
    if (f.draw_data->CmdLists[i]->VtxBuffer.Size > 0) list = f.draw_data->CmdLists[i];
  ASSERT_NE(list, nullptr);
  int commands = 0;
  for (const ImDrawCmd& cmd : list->CmdBuffer) commands += cmd.ElemCount > 0;
  EXPECT_EQ(commands, 2);  // the first fill, on ImGui's atlas; then the rest on the text page
  int glyph_vertices = 0;
  for (const ImDrawVert& v : list->VtxBuffer) {
    const bool in_fill = v.pos.x >= 50 && v.pos.x <= 100;
    const bool in_cell = v.pos.x >= 10 && v.pos.x <= 40 && std::fmod(v.pos.y, 20.0f) <= 15;
    EXPECT_TRUE(in_fill || in_cell) << v.pos.x << " " << v.pos.y;
    glyph_vertices += in_cell;
  }
  EXPECT_GT(glyph_vertices, 6 * 8);  // a few glyphs of each text, the one at the edge cut
}

// Thin straight lines with their centre on pixel centres become 1 px rectangles (4 vertices);
// others keep ImGui's anti-aliased ridge.
TEST(Tessellate, ThinLinesOnPixelCentresBecomeRectangles) {
  struct Case {
    Vec2 a, b;
    float width;
    Dash dash;
    bool rect;
  };
  const Case cases[] = {
      {{10, 20.5f}, {90, 20.5f}, 1, {}, true},     // horizontal, on a row of centres
      {{30.5f, 90}, {30.5f, 10}, 1, {}, true},     // vertical, drawn upwards
      {{10, 20.5f}, {90, 20.5f}, 0.5f, {}, true},  // thinner: ImGui draws the same ridge
      {{10, 20}, {90, 20}, 1, {}, false},          // between rows: two half-covered rows
      {{10, 20.5f}, {90, 20.5f}, 2, {}, false},    // thick
      {{10, 20.5f}, {90, 20.5f}, 1, {2, 2, 0}, false},
      {{10, 20.5f}, {90, 40.5f}, 1, {}, false},    // slanted
  };
  for (const Case& c : cases) {
    LambdaApp app([&](Context& ctx) { ctx.painter().line(c.a, c.b, Stroke{c.width, Color::rgb(0, 0, 0)}, c.dash); });
    Harness h(app);
    auto f = h.frame();
    int vertices = 0;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (int i = 0; i < f.draw_data->CmdListsCount; ++i) {
      for (const ImDrawVert& v : f.draw_data->CmdLists[i]->VtxBuffer) {
        ++vertices;
        x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x), y0 = std::min(y0, v.pos.y), y1 = std::max(y1, v.pos.y);
      }
    }
    EXPECT_EQ(vertices == 4, c.rect) << c.a.x << "," << c.a.y << " " << c.width;
    if (c.rect) {
      const bool horizontal = c.a.y == c.b.y;
      EXPECT_EQ(horizontal ? y1 - y0 : x1 - x0, 1.0f);
      EXPECT_EQ(horizontal ? x0 : y0, horizontal ? std::min(c.a.x, c.b.x) : std::min(c.a.y, c.b.y));
      EXPECT_EQ(horizontal ? x1 : y1, horizontal ? std::max(c.a.x, c.b.x) : std::max(c.a.y, c.b.y));
    }
  }
}


// The pixels a draw list's triangles write, in order, as the OpenGL backend's scissor and a
// rasteriser sampling pixel centres give them: per pixel, each write's colour and texture point.
struct PixelWrites {
  int width = 0, height = 0;
  std::vector<std::vector<std::tuple<ImU32, float, float, ImTextureID>>> at;
  int commands = 0;
};

PixelWrites rasterise(const ImDrawList& dl, int width, int height) {
  PixelWrites out{width, height, std::vector<std::vector<std::tuple<ImU32, float, float, ImTextureID>>>(std::size_t(width * height)), 0};
  for (const ImDrawCmd& cmd : dl.CmdBuffer) {
    if (cmd.ElemCount == 0) continue;
    const float cx0 = std::max(cmd.ClipRect.x, 0.0f), cy0 = std::max(cmd.ClipRect.y, 0.0f);
    const float cx1 = std::min(cmd.ClipRect.z, float(width)), cy1 = std::min(cmd.ClipRect.w, float(height));
    if (cx1 <= cx0 || cy1 <= cy0) continue;
    ++out.commands;
    const int sx = int(cx0), sw = int(cx1 - cx0), sb = int(float(height) - cy1), sh = int(cy1 - cy0);
    const int sy = height - sb - sh;
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      const ImDrawVert* v[3];
      for (unsigned k = 0; k < 3; ++k) v[k] = &dl.VtxBuffer[int(cmd.VtxOffset + dl.IdxBuffer[int(cmd.IdxOffset + i + k)])];
      const auto edge = [](const ImVec2& a, const ImVec2& b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
      float area = edge(v[0]->pos, v[1]->pos, v[2]->pos.x, v[2]->pos.y);
      if (area == 0) continue;
      if (area < 0) std::swap(v[1], v[2]), area = -area;
      // A centre on an edge belongs to one of the two triangles that share it, as a rasteriser's
      // fill rule gives it: the edge's direction decides.
      const auto in = [&](const ImVec2& a, const ImVec2& b, float e) {
        return e > 0 || (e == 0 && (b.y - a.y < 0 || (b.y == a.y && b.x - a.x > 0)));
      };
      const int x0 = std::max(sx, int(std::floor(std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
      const int x1 = std::min(sx + sw - 1, int(std::ceil(std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
      const int y0 = std::max(sy, int(std::floor(std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
      const int y1 = std::min(sy + sh - 1, int(std::ceil(std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f;
          const float e0 = edge(v[1]->pos, v[2]->pos, px, py), e1 = edge(v[2]->pos, v[0]->pos, px, py);
          const float e2 = edge(v[0]->pos, v[1]->pos, px, py);
          if (!in(v[1]->pos, v[2]->pos, e0) || !in(v[2]->pos, v[0]->pos, e1) || !in(v[0]->pos, v[1]->pos, e2)) continue;
          const float w0 = e0 / area, w1 = e1 / area, w2 = 1 - w0 - w1;
          const float u = w0 * v[0]->uv.x + w1 * v[1]->uv.x + w2 * v[2]->uv.x;
          const float t = w0 * v[0]->uv.y + w1 * v[1]->uv.y + w2 * v[2]->uv.y;
          ImU32 col = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            const auto channel = [&](const ImDrawVert* p) { return float((p->col >> shift) & 0xFF); };
            col |= ImU32(std::lround(w0 * channel(v[0]) + w1 * channel(v[1]) + w2 * channel(v[2]))) << shift;
          }
          if ((col >> 24) == 0) continue;  // blended, a write of no alpha leaves the pixel as it was
          out.at[std::size_t(y * width + x)].emplace_back(col, u, t, cmd.GetTexID());
        }
      }
    }
  }
  return out;
}

// The pixels whose writes differ between two drawings (reported, the first few), where a triangle
// cut along its clip's edge may get its colour at the cut interpolated within one step.
int differing_pixels(const PixelWrites& a, const PixelWrites& b) {
  int differing = 0;
  for (std::size_t i = 0; i < a.at.size(); ++i) {
    bool same = a.at[i].size() == b.at[i].size();
    for (std::size_t k = 0; same && k < a.at[i].size(); ++k) {
      const auto& [ca, ua, va, ta] = a.at[i][k];
      const auto& [cb, ub, vb, tb] = b.at[i][k];
      bool near = true;
      for (int shift = 0; shift < 32; shift += 8) near = near && std::abs(int((ca >> shift) & 0xFF) - int((cb >> shift) & 0xFF)) <= 1;
      same = near && ta == tb && std::fabs(ua - ub) < 1e-4f && std::fabs(va - vb) < 1e-4f;
    }
    if (!same && ++differing <= 5)
      ADD_FAILURE() << "pixel " << int(i) % a.width << "," << int(i) / a.width << ": " << a.at[i].size() << " writes, now " << b.at[i].size();
  }
  return differing;
}

// A page of cells at a fractional zoom: the page's clip and each cell's are truncated to whole
// pixels by the scissor, so a cell's scissor can reach a pixel past the page's. Drawn with the
// framebuffer known, the cells' fills, texts, gridlines and a picture cut to their clips, and an
// anti-aliased shape whose triangles are cut where a few cross its clip, share a few draw commands
// and write exactly the pixels (colours within a step, texture points) that each shape under its
// own clip writes; a turned text and shapes that many triangles cross keep their own clips.
TEST(Tessellate, ShapesCutToTheirClipsShareCommandsWithTheSamePixels) {
  constexpr int W = 220, H = 140;
  // The texts drawn once in a frame: their glyphs are on uploaded pages of the text atlas.
  LambdaApp app([](Context& ctx) {
    const FamilyId sans = *ctx.text().family("sans");
    for (const char* t : {"item 12", "4.5", "turned"}) ctx.painter().text({0, 0}, Anchor::LeftTop, t, sans, t[0] == 't' ? 12 : 9, Color::rgb(0, 0, 0));
  });
  Harness h(app, {float(W), float(H)});
  (void)h.frame();
  TextEngine& te = h.text();
  const FamilyId sans = *te.family("sans");
  ShapeList shapes;
  Painter base(shapes, &te, shapes.layer("main", Order::Middle), Rect::everything());
  Painter page = base.with_clip({{10.5f, 9.3f}, {200.1f, 131.7f}});
  for (int row = 0; row < 14; ++row) {
    for (int col = 0; col < 7; ++col) {
      const Rect cell{{10.5f + 25.6f * float(col), 9.3f + 8.0f * float(row)}, {10.5f + 25.6f * float(col + 1), 9.3f + 8.0f * float(row + 1)}};
      if ((row + col) % 3 == 0) page.with_clip(cell).rect_filled(cell.expand(2), Color::rgb(230, 240, 250));
      page.with_clip(cell).text({cell.min.x + 1, cell.min.y - 1}, Anchor::LeftTop, col % 2 ? "item 12" : "4.5", sans, 9, Color::rgb(0, 0, 0));
    }
    page.line({10.5f, 9.3f + 8.0f * float(row) + 0.2f}, {200.1f, 9.3f + 8.0f * float(row) + 0.2f}, Stroke{1, Color::rgb(200, 200, 200)});
  }
  page.line({40.5f, 5}, {40.5f, 135}, Stroke{1, Color::rgb(200, 0, 0)});                  // a thin line the page cuts
  page.with_clip({{60.2f, 20.7f}, {90.9f, 50.1f}}).image({{50, 10}, {100, 60}}, TextureId{7}, {{0, 0}, {1, 1}});
  page.with_clip({{60.2f, 20.7f}, {90.9f, 50.1f}}).rect_stroke({{55, 15}, {95, 45}}, Stroke{3, Color::rgb(0, 90, 0), StrokeAlign::Inside});
  page.with_clip({{100, 60}, {140, 100}}).circle({120, 80}, 25, Color::rgb(0, 0, 200));  // crosses its clip
  page.with_clip({{100, 60}, {140, 100}}).circle({120, 80}, 8, Color::rgb(200, 0, 200));  // inside it
  page.with_clip({{100, 60}, {140, 100}}).line({105, 93}, {135, 104}, Stroke{2, Color::rgb(0, 150, 200)});  // a few cut
  page.with_clip({{150, 60}, {190, 100}}).rect({{150, 60}, {190, 100}}, CornerRadii::same(6), Color::rgb(90, 90, 0));
  page.text({60, 110}, Anchor::LeftTop, "turned", sans, 12, Color::rgb(0, 0, 0), 0.3f);

  TessellateScratch scratch;
  const auto draw = [&](ImDrawList& dl, float pixels_per_point) {
    dl._ResetForNewFrame();
    dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
    dl.PushClipRect({0, 0}, {float(W), float(H)});
    tessellate_layer(shapes, 0, te, dl, scratch, Rect{{0, 0}, {float(W), float(H)}}, pixels_per_point);
  };
  ImDrawList own(ImGui::GetDrawListSharedData()), shared(ImGui::GetDrawListSharedData());
  draw(own, 0);  // the framebuffer unknown: each shape under its own clip
  draw(shared, 1);
  const PixelWrites a = rasterise(own, W, H), b = rasterise(shared, W, H);
  EXPECT_GT(a.commands, 100);
  EXPECT_LE(b.commands, 8);
  int written = 0;
  for (const auto& at : a.at) written += !at.empty();
  EXPECT_EQ(differing_pixels(a, b), 0);
  EXPECT_GT(written, W * H / 2);
}

// The buttons of a side pane: rounded rectangles filled and outlined inside, in rows whose clips end
// at their edges. Where the clip lies on whole pixels along the button's edges, the anti-aliased
// fringe past it ends on the pixel centres beyond the clip with no alpha: the button is drawn whole
// in the command at hand. Elsewhere it is cut or keeps its clip. The pixels are the same.
TEST(Tessellate, FringesEndingPastTheirClipAreDrawnInTheCommandAtHand) {
  constexpr int W = 200, H = 60;
  LambdaApp app([](Context&) {});
  Harness h(app, {float(W), float(H)});
  (void)h.frame();
  struct Case {
    Rect button, clip;
    float radius;
    bool shared;  // drawn in the command at hand
  } cases[] = {
      {{{20, 10}, {80, 34}}, {{20, 10}, {80, 34}}, 3, true},     // the clip is the button
      {{{20, 10}, {80, 34}}, {{4, 10}, {196, 34}}, 3, true},     // the clip is the row
      {{{20, 10}, {80, 34}}, {{4, 10}, {196, 34}}, 8, true},     // rounder corners
      {{{20, 10}, {80, 34}}, {{4, 12}, {196, 34}}, 3, false},    // the row cuts the button
      {{{20.3f, 10.6f}, {80.3f, 34.6f}}, {{20.3f, 10.6f}, {80.3f, 34.6f}}, 3, false},  // between pixels
      {{{20, 10}, {80, 34}}, {{20.5f, 10}, {80, 34}}, 3, false},  // a clip off the pixel grid
  };
  TessellateScratch scratch;
  for (const Case& c : cases) {
    ShapeList shapes;
    Painter base(shapes, nullptr, shapes.layer("main", Order::Middle), Rect::everything());
    base.rect_filled({{0, 0}, {float(W), float(H)}}, Color::rgb(240, 240, 240));
    base.with_clip(c.clip).rect(c.button, CornerRadii::same(c.radius), Color::rgb(255, 255, 255),
                                Stroke{1, Color::rgb(120, 120, 120), StrokeAlign::Inside});
    base.rect_filled({{100, 40}, {120, 50}}, Color::rgb(0, 90, 200));
    const auto draw = [&](ImDrawList& dl, float pixels_per_point) {
      dl._ResetForNewFrame();
      dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
      dl.PushClipRect({0, 0}, {float(W), float(H)});
      tessellate_layer(shapes, 0, h.text(), dl, scratch, Rect{{0, 0}, {float(W), float(H)}}, pixels_per_point);
    };
    ImDrawList own(ImGui::GetDrawListSharedData()), shared(ImGui::GetDrawListSharedData());
    draw(own, 0);
    draw(shared, 1);
    const PixelWrites a = rasterise(own, W, H), b = rasterise(shared, W, H);
    EXPECT_EQ(a.commands, 3);
    EXPECT_EQ(b.commands == 1, c.shared) << c.clip.min.x << "," << c.clip.min.y << " " << b.commands << " commands";
    EXPECT_EQ(differing_pixels(a, b), 0) << c.clip.min.x << "," << c.clip.min.y;
  }
}

}  // namespace
}  // namespace quorvel::ui::platform
