// Floating objects on printed pages: arcs flattened for wedges, chart scenes as page operations, the
// placement and clipping of sparklines, pictures, shapes and charts against a page's main block,
// and whole documents of them read back by qpdf and poppler. The files and their pictures stay in
// the build folder to look at.

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#ifdef QUORVEL_PRINT_OUTPUT_DIR
// Checks floating objects on three levels: arc points as plain numbers, the content stream of a
// single page, and whole PDFs read by outside programs. On the middle level a test draws a scene
// or the objects of a `BlockSheet`, `ops_of` turns the stream back into operators, and `only` and
// `texts_of` pick out what is compared. For whole documents `export_book` runs the export command,
// and `page_text` and `page_picture` read single pages back. Tests that need outside programs are
// skipped when these are not installed.
#define QUORVEL_PDF_OUTPUT_DIR QUORVEL_PRINT_OUTPUT_DIR
#else
// A relative folder, taken when the build names none. The definition stands above the project
// headers because a macro is visible only to the text after it.
#define QUORVEL_PDF_OUTPUT_DIR "print_written"
#endif
#include "engine/paper/arc_points.hpp"
#include "engine/paper/page_objects.hpp"
#include "engine/paper/scene_drawing.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sparkline.hpp"
#include "pdf/encoders.hpp"
#include "pdf/operators.hpp"
#include "pdf/fonts.hpp"
#include "pdf/tests/pdf_peers.hpp"
#include "png_support.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace print_objects_test {
namespace {

using pdf::peers::have;
// Letter height in points. PDF measures y from the bottom, so the helpers subtract from this value
// to get y from the top; every page tested through them must have this height.
constexpr float PAGE_H = 792;

// ---- Reading a content stream back ----

// One operator with the numbers before it; for a path-painting operator, the points of its path.
struct Op {
  std::string op;
  // Numbers as written in the stream, so a y among them still counts from the bottom; only `path`
  // and the positions from `texts_of` are turned over.
  std::vector<float> args;
  std::vector<chart::Point> path;  // page coordinates, y from the top
  std::string text;                // the string of a Tj
};

// A small scanner for literal strings, number arrays, names, numbers and operators. In a content
// stream the operands come first, so numbers are gathered until an operator takes them.
std::vector<Op> ops_of(const std::string& content) {
  std::vector<Op> out;
  std::vector<float> nums;
  std::vector<chart::Point> path;
  std::string text;
  std::size_t i = 0;
  while (i < content.size()) {
    const char c = content[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(') {
      std::size_t j = i + 1;
      // Parentheses may nest inside a PDF string, so the string ends where the depth returns to 0
      // and not at the first closing one.
      int depth = 1;
      text.clear();
      while (j < content.size() && depth > 0) {
        if (content[j] == '\\') {
          // The character after a backslash is kept as it is and skips the depth count, so an
          // escaped parenthesis does not end the string.
          text += content[j + 1];
          j += 2;
          continue;
        }
        if (content[j] == '(') ++depth;
        // Leaves the loop with `j` on the closing parenthesis, which is therefore not added to the
        // text; the scan goes on just behind it.
        if (content[j] == ')' && --depth == 0) break;
        text += content[j++];
      }
      i = j + 1;
    } else if (c == '[') {
      const std::size_t j = content.find(']', i);
      std::istringstream in(content.substr(i + 1, j - i - 1));
      // The array's numbers replace what was gathered, and a number after the bracket joins them:
      // a dash array of 6 and 4 with phase 0 reads as 6, 4, 0.
      nums.clear();
      float v;
      while (in >> v) nums.push_back(v);
      i = j + 1;
    } else if (c == '/') {
      while (i < content.size() && !std::isspace(static_cast<unsigned char>(content[i]))) ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
      std::size_t j = i;
      while (j < content.size() && !std::isspace(static_cast<unsigned char>(content[j]))) ++j;
      nums.push_back(std::stof(content.substr(i, j - i)));
      i = j;
    } else {
      std::size_t j = i;
      while (j < content.size() && !std::isspace(static_cast<unsigned char>(content[j]))) ++j;
      Op op{content.substr(i, j - i), nums, {}, {}};
      if (op.op == "m" || op.op == "l") {
        // The last two numbers are the point, turned here to count y from the top.
        if (nums.size() >= 2) path.push_back({nums[nums.size() - 2], PAGE_H - nums.back()});
      } else if (op.op == "f" || op.op == "S" || op.op == "B" || op.op == "n") {
        // A painting operator takes the points gathered since the last one and clears them, so
        // each shape carries only its own outline. `n` must do this too, or the points of an
        // unpainted path would go to the next shape.
        op.path = path;
        path.clear();
      } else if (op.op == "Tj") {
        op.text = text;
      } else if (op.op == "d") {
        // the dash array was read into nums
      }
      // Path building operators are left out because their effect is already in `path`. A
      // rectangle's `re` stays in the list with its four numbers and adds no points.
      if (op.op != "m" && op.op != "l" && op.op != "h") out.push_back(std::move(op));
      // Operands belong to one operator, so none may be left for the next.
      nums.clear();
      i = j;
    }
  }
  return out;
}

std::vector<Op> only(const std::vector<Op>& ops, const std::string& name) {
  std::vector<Op> out;
  for (const Op& op : ops) {
    if (op.op == name) out.push_back(op);
  }
  return out;
}

// The texts drawn with the x and y (from the top) of their matrices.
struct Placed {
  std::string text;
  float x, y;
};
// A text takes the position of the last text matrix before it. Movement by drawn text is not
// followed, so two texts after one matrix would get the same place.
std::vector<Placed> texts_of(const std::vector<Op>& ops) {
  std::vector<Placed> out;
  float x = 0, y = 0;
  for (const Op& op : ops) {
    if (op.op == "Tm" && op.args.size() == 6) {
      // The fifth and sixth numbers of the matrix are its shift, which is where the baseline
      // starts.
      x = op.args[4];
      y = PAGE_H - op.args[5];
    }
    if (op.op == "Tj") out.push_back({op.text, x, y});
  }
  return out;
}

// The expected colour is made by the same function that writes colours, so a search in the stream
// does not depend on how the numbers are formatted.
std::string rgb_op(std::uint32_t rrggbb, bool stroke) {
  return pdf::pdf_color_operator(pack_hex(rrggbb), stroke);
}

// ---- Arc flattening ----

TEST(PrintObjects, ArcPoints) {
  const float half_pi = std::numbers::pi_v<float> / 2;
  std::vector<chart::Point> forward;
  const std::uint32_t n = wedge_steps(0, half_pi);
  // One step covers 5 degrees, so a quarter turn takes 18.
  ASSERT_EQ(n, 18u);
  arc_points(100, 100, 50, 0, half_pi, n, ArcDirection::Forward, forward);
  ASSERT_EQ(forward.size(), 19u);
  // Angle 0 points to twelve o'clock and angles grow clockwise: the quarter arc runs from (100,
  // 50) to (150, 100).
  EXPECT_EQ(forward.front(), (chart::Point{100, 50}));
  EXPECT_NEAR(forward.back().x, 150, 1e-4);
  EXPECT_NEAR(forward.back().y, 100, 1e-4);
  // Each angle is (a1 - a0) * k / n + a0 in single precision.
  for (std::uint32_t k = 0; k <= n; ++k) {
    // The product is taken before the division, as in the formula above, because the next lines
    // compare floats exactly and another order could round differently.
    const float t = half_pi * float(k) / float(n) + 0.0f;
    EXPECT_EQ(forward[k].x, 100 + 50 * std::sin(t)) << k;
    EXPECT_EQ(forward[k].y, 100 - 50 * std::cos(t)) << k;
  }
  std::vector<chart::Point> backward;
  arc_points(100, 100, 50, 0, half_pi, n, ArcDirection::Backward, backward);
  // Backward must give the very same points in reverse, not nearly the same ones.
  EXPECT_EQ(backward, std::vector<chart::Point>(forward.rbegin(), forward.rend()));

  chart::Wedge pie;
  pie.cx = pie.cy = 100;
  pie.outer_radius = 50;
  pie.end_angle = half_pi;
  std::vector<chart::Point> slice;
  wedge_points(pie, slice);
  // A pie slice is the 19 arc points and then the centre.
  ASSERT_EQ(slice.size(), 20u);
  EXPECT_EQ(slice.back(), (chart::Point{100, 100}));
  chart::Wedge ring = pie;
  ring.inner_radius = 25;
  std::vector<chart::Point> band;
  wedge_points(ring, band);
  // A ring segment is 19 points out along the outer arc and 19 back along the inner one. Point 19
  // is thus the inner arc at the end angle, 100 + 25 = 125 across, and the last lies at the start
  // angle.
  ASSERT_EQ(band.size(), 38u);
  EXPECT_NEAR(band[19].x, 125, 1e-4);
  EXPECT_NEAR(band[19].y, 100, 1e-4);
  EXPECT_EQ(band.back(), (chart::Point{100, 75}));

  // Equal angles: two steps, three equal points.
  std::vector<chart::Point> still;
  arc_points(10, 10, 5, 1, 1, wedge_steps(1, 1), ArcDirection::Forward, still);
  ASSERT_EQ(still.size(), 3u);
  EXPECT_EQ(still[0], still[1]);
  EXPECT_EQ(still[1], still[2]);
  std::vector<chart::Point> none;
  // No steps means no points, and no division by the count.
  arc_points(0, 0, 1, 0, 1, 0, ArcDirection::Forward, none);
  EXPECT_TRUE(none.empty());
}

TEST(PrintObjects, WedgeSteps) {
  const float pi = std::numbers::pi_v<float>;
  struct Case {
    float a0, a1;
    std::uint32_t steps;
  };
  // The span is divided by 5 degrees, rounded up and held between 2 and 72. 0.2 radians are about
  // 11.5 degrees and take 3 steps, and a span running backwards counts by its size. Not a number
  // falls to the lower bound, infinity to the upper.
  const Case cases[] = {
      {0, 2 * pi, 72},  {0, pi / 2, 18}, {0, 0.01f, 2},   {0, 0, 2},     {pi, 0, 36},
      {0, 10 * pi, 72}, {0, NAN, 2},     {0, INFINITY, 72}, {-pi, pi, 72}, {0, 0.2f, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(wedge_steps(c.a0, c.a1), c.steps) << c.a0 << " .. " << c.a1;
  // More than a turn: the steps are capped, the angles are not.
  std::vector<chart::Point> over;
  // One and a half turns in 72 steps of 7.5 degrees each, giving 73 points.
  arc_points(0, 0, 10, 0, 3 * pi, wedge_steps(0, 3 * pi), ArcDirection::Forward, over);
  ASSERT_EQ(over.size(), 73u);
  EXPECT_NEAR(over.back().x, 0, 1e-4);
  EXPECT_NEAR(over.back().y, 10, 1e-4);  // 3π lands at six o'clock
}

// ---- Scenes on a page ----

std::vector<Op> drawn(const std::vector<chart::ChartShape>& shapes, ScenePlacement at = {}) {
  // Each call gets a page of its own, so the operators returned come from this scene alone.
  pdf::PdfPage page(612, PAGE_H);
  draw_chart_scene(page, shapes, at);
  return ops_of(page.content());
}

TEST(PrintObjects, ScenePlacementStrokesAndColours) {
  chart::Rect rect;
  rect.x = 10, rect.y = 20, rect.w = 40, rect.h = 30;
  rect.fill = chart::rgb(0x00FF00);
  rect.radius = 6;  // printed square
  const auto placed = only(drawn({rect}, {100, 200, 0.5f}), "re");
  ASSERT_EQ(placed.size(), 1u);
  // The corner (10, 20) at half size moves to (105, 210) from the top. `re` takes the lower left
  // corner, so y is 792 - 210 - 15 = 567, with a size of 20 by 15.
  EXPECT_EQ(placed[0].args, (std::vector<float>{105, PAGE_H - 210 - 15, 20, 15}));

  struct StrokeCase {
    float width, scale, drawn;
  };
  // The drawn width is the line's width times the scale, but at least 0.1: 0.05 is lifted to 0.1,
  // and 2 at a quarter gives 0.5.
  for (const StrokeCase& c : {StrokeCase{0.05f, 1, 0.1f}, StrokeCase{2, 0.25f, 0.5f}, StrokeCase{3, 2, 6}}) {
    chart::Polyline line;
    line.points = {{0, 0}, {10, 10}};
    line.width = c.width;
    const auto widths = only(drawn({line}, {0, 0, c.scale}), "w");
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_FLOAT_EQ(widths[0].args.at(0), c.drawn) << c.width << " at " << c.scale;
  }

  struct BlendCase {
    chart::Rgba color;
    std::uint32_t shown;
  };
  // Transparency is mixed into an opaque colour over white. Red at alpha 128 leaves 127 of 255 in
  // green and blue, hence 7F, and black at alpha 1 is one step below white.
  const BlendCase blends[] = {
      {{255, 0, 0, 128}, 0xFF7F7F}, {{0, 0, 0, 0}, 0xFFFFFF}, {{10, 20, 30, 255}, 0x0A141E}, {{0, 0, 0, 1}, 0xFEFEFE}};
  for (const BlendCase& c : blends) EXPECT_EQ(blend_over_white(c.color), pack_hex(c.shown));
  chart::Polygon faint;
  faint.points = {{0, 0}, {10, 0}, {0, 10}};
  faint.fill = {255, 0, 0, 128};
  pdf::PdfPage page(612, PAGE_H);
  draw_chart_scene(page, std::vector<chart::ChartShape>{faint}, {});
  // The faint red must reach the page as its blended colour in a fill operator.
  EXPECT_NE(page.content().find(rgb_op(0xFF7F7F, false)), std::string::npos) << page.content();

  // Dashes scale with the scene; a solid line resets the pattern.
  chart::Polyline dashed;
  dashed.points = {{0, 0}, {10, 0}};
  dashed.dashed = true;
  const auto dash = only(drawn({dashed}, {0, 0, 2}), "d");
  ASSERT_EQ(dash.size(), 1u);
  // The pattern of 3 on and 2 off is doubled by the scale; the final 0 is its phase.
  EXPECT_EQ(dash[0].args, (std::vector<float>{6, 4, 0}));
  dashed.dashed = false;
  // A solid line writes an empty array, so only the phase is left among the numbers. Without it a
  // line after a dashed one would be dashed too.
  EXPECT_EQ(only(drawn({dashed}, {0, 0, 2}), "d").at(0).args, (std::vector<float>{0}));

  // A circle with neither paint draws nothing.
  chart::Circle bare;
  bare.cx = bare.cy = bare.radius = 5;
  EXPECT_TRUE(drawn({bare}).empty());
}

TEST(PrintObjects, SceneTexts) {
  const float half_pi = std::numbers::pi_v<float> / 2;
  struct Case {
    chart::HAnchor h;
    chart::VAnchor v;
    float angle;
    bool bold;
    float dx, dy;  // the baseline start from the anchor
  };
  // The width is measured with the same font data the drawing uses; half of 13.34 is the 6.67 by
  // which a centred text moves left.
  const float ab = pdf::pdf_text_width(pdf::StandardFont::Helvetica, 10, "AB");
  ASSERT_NEAR(ab, 13.34f, 0.005f);
  const float ab_bold = pdf::pdf_text_width(pdf::StandardFont::HelveticaBold, 10, "AB");
  // The baseline lies below a top anchor by 0.78 of the size, below a middle one by 0.35 and above
  // a bottom one by 0.21. With a quarter turn clockwise the shift of (0, 7.8) becomes (-7.8, 0).
  // An angle that is not a number draws as 0.
  const Case cases[] = {
      {chart::HAnchor::Center, chart::VAnchor::Middle, 0, false, -6.67f, 3.5f},
      {chart::HAnchor::Start, chart::VAnchor::Top, half_pi, false, -7.8f, 0},
      {chart::HAnchor::End, chart::VAnchor::Bottom, 0, false, -ab, -2.1f},
      {chart::HAnchor::Start, chart::VAnchor::Top, 0, true, 0, 7.8f},
      {chart::HAnchor::End, chart::VAnchor::Middle, 0, true, -ab_bold, 3.5f},
      {chart::HAnchor::Start, chart::VAnchor::Top, NAN, false, 0, 7.8f},
  };
  for (const Case& c : cases) {
    chart::Text t;
    t.text = "AB";
    t.x = 200, t.y = 300, t.size = 10;
    t.h_anchor = c.h, t.v_anchor = c.v, t.angle = c.angle, t.bold = c.bold;
    pdf::PdfPage page(612, PAGE_H);
    draw_chart_scene(page, std::vector<chart::ChartShape>{t}, {});
    const auto texts = texts_of(ops_of(page.content()));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].x, 200 + c.dx, 0.01f) << int(c.h) << int(c.v) << c.angle;
    EXPECT_NEAR(texts[0].y, 300 + c.dy, 0.01f) << int(c.h) << int(c.v) << c.angle;
    // Checks both ways: the bold font is marked as used for a bold text and stays unused for a
    // plain one.
    EXPECT_EQ(page.font_used(pdf::StandardFont::HelveticaBold), c.bold);
  }
}

TEST(PrintObjects, SceneWedges) {
  const float pi = std::numbers::pi_v<float>;
  struct Case {
    float a0, a1, inner;
    std::size_t points;
  };
  // A full turn has 73 arc points and the centre, 74 in all, and five turns have no more. The tiny
  // slice has 3 and the centre, and the quarter ring twice 19.
  const Case cases[] = {{0, 2 * pi, 0, 74}, {0, 0.01f, 0, 4}, {0, 10 * pi, 0, 74}, {0, pi / 2, 5, 38}};
  for (const Case& c : cases) {
    chart::Wedge w;
    w.cx = w.cy = 50;
    w.outer_radius = 40;
    w.inner_radius = c.inner;
    w.start_angle = c.a0, w.end_angle = c.a1;
    w.fill = chart::rgb(0x336699);
    w.stroke = chart::Stroke{chart::rgb(0xFFFFFF), 1};
    // Fill and outline come from a single `B`, so the wedge's outline is written once.
    const auto painted = only(drawn({w}, {10, 10, 1}), "B");
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].path.size(), c.points) << c.a0 << " .. " << c.a1;
  }
}

// ---- Objects against the main block ----

// A sheet of 64 × 20-pixel cells printed at 100 %: the main block holds rows 10 to 29 and columns 2
// to 9 and starts on the page at (50, 60).
struct BlockSheet {
  model::Workbook wb = model::new_workbook();
  // Refers into `wb`, which must therefore be declared first. A copy of this struct would keep
  // referring to the sheet of the one it was copied from.
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  BlockSheet() {
    // 20 pixels high and 64 wide are 15 and 48 points at 0.75 points per pixel, the same steps the
    // edges in `block` use.
    sheet.default_row_height = 20;
    sheet.default_col_width = 64;
  }
  PageBlock block() const {
    PageBlock b;
    b.sheet = &sheet;
    // Row and column numbers count from 0 and include both ends: 20 rows and 8 columns.
    b.first_row = 10, b.last_row = 29, b.first_col = 2, b.last_col = 9;
    // Edges, not cells: 9 for 8 columns, from 50 to 434, and 21 for 20 rows, from 60 to 360. The
    // numbers of edges must follow the row and column range above.
    for (int c = 0; c <= 8; ++c) b.xs.push_back(50 + 48.0f * c);
    for (int r = 0; r <= 20; ++r) b.ys.push_back(60 + 15.0f * r);
    return b;
  }
  std::vector<Op> draw() const {
    pdf::PdfPage page(612, PAGE_H);
    draw_page_objects(page, block(), sheet, 0, wb);
    return ops_of(page.content());
  }
  // For tests that need the page itself, such as its images, its fonts or the raw stream, and not
  // only the operators.
  pdf::PdfPage draw_page() const {
    pdf::PdfPage page(612, PAGE_H);
    draw_page_objects(page, block(), sheet, 0, wb);
    return page;
  }
};

// The row comes before the column, both from 0. Offsets and sizes are in sheet pixels, so 100
// prints as 75 points at full scale.
model::Anchor anchor(std::uint32_t row, std::uint32_t col, float dx, float dy, float w, float h) {
  model::Anchor a;
  a.cell = {row, col};
  a.dx = dx, a.dy = dy, a.width = w, a.height = h;
  return a;
}

// Fill and outline are both set, so a closed shape paints with one `B` unless a test takes one of
// them away.
model::Shape box_shape(model::ShapeKind kind, model::Anchor at) {
  model::Shape s;
  s.kind = kind;
  s.anchor = at;
  s.fill = model::Color::from_rgb(0x4472C4);
  s.line = model::Color::from_rgb(0x203864);
  return s;
}

TEST(PrintObjects, PlacementAgainstTheMainBlock) {
  // The block spans sheet pixels x 128 .. 640 and y 200 .. 600.
  struct Case {
    const char* what;
    model::Anchor at;
    bool drawn;
    float x = 0, y = 0;  // the polygon's first point when drawn
  };
  // In the first case column 3 starts at pixel 192, so x is (202 - 128) × 0.75 = 55.5 points into
  // the block and y is 45 × 0.75 = 33.75. An object that only touches an edge is not drawn: 128
  // pixels from column 0 end just where the block begins. One that reaches over the top edge keeps
  // its true corner, 30 points above the block, and is left to the clip.
  const Case cases[] = {
      {"inside", anchor(12, 3, 10, 5, 100, 50), true, 50 + (192 + 10 - 128) * 0.75f, 60 + (245 - 200) * 0.75f},
      {"across the top edge", anchor(8, 3, 0, 0, 100, 50), true, 50 + 48, 60 - 30},
      {"right edge on the block's left", anchor(0, 0, 0, 300, 128, 50), false},
      {"left edge on the block's right", anchor(12, 10, 0, 0, 100, 50), false},
      {"bottom edge on the block's top", anchor(5, 3, 0, 0, 100, 100), false},
      {"above the block (title rows)", anchor(0, 3, 0, 0, 100, 60), false},
      {"zero width", anchor(12, 3, 0, 0, 0, 50), false},
      {"negative height", anchor(12, 3, 0, 0, 100, -50), false},
      {"width not a number", anchor(12, 3, 0, 0, NAN, 50), false},
      {"offset not a number", anchor(12, 3, NAN, 0, 100, 50), false},
      {"huge size", anchor(12, 3, 0, 0, 1e30f, 1e30f), true, 50 + 48, 60 + 30},
      {"huge offset", anchor(12, 3, 1e30f, 0, 100, 50), false},
      {"far negative offset", anchor(12, 3, -1e30f, 0, 100, 50), false},
  };
  for (const Case& c : cases) {
    BlockSheet b;
    b.sheet.shapes.push_back(box_shape(model::ShapeKind::Rectangle, c.at));
    const auto painted = only(b.draw(), "B");
    // Must stop the test on a mismatch, since the path of the first entry is read next.
    ASSERT_EQ(painted.size(), c.drawn ? 1u : 0u) << c.what;
    if (!c.drawn) continue;
    EXPECT_NEAR(painted[0].path.at(0).x, c.x, 0.01f) << c.what;
    EXPECT_NEAR(painted[0].path.at(0).y, c.y, 0.01f) << c.what;
  }
  // Everything is cut at the block: one clip of its rectangle, inside one saved state.
  BlockSheet b;
  b.sheet.shapes.push_back(box_shape(model::ShapeKind::Rectangle, anchor(12, 3, 0, 0, 10, 10)));
  const auto ops = b.draw();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops.front().op, "q");
  EXPECT_EQ(ops.back().op, "Q");
  // The clip is 8 × 48 = 384 wide and 20 × 15 = 300 high, with its lower edge at 792 - 360 from
  // the bottom.
  EXPECT_EQ(only(ops, "re").at(0).args, (std::vector<float>{50, PAGE_H - 60 - 300, 384, 300}));
  // A sheet without objects draws nothing at all.
  EXPECT_TRUE(BlockSheet().draw().empty());
}

// A PNG of w × h pixels, grey, or RGBA when `alpha` (the right half half transparent). With
// `header_only` it ends after the header chunk.
std::vector<std::uint8_t> make_png(std::uint32_t w, std::uint32_t h, bool alpha, bool header_only = false) {
  const std::size_t channels = alpha ? 4 : 1;
  std::vector<std::uint8_t> raw;
  // With only the header wanted, no pixels are made; 10,000 × 7,000 would otherwise fill 70 MB.
  if (!header_only) {
    raw.reserve((w * channels + 1) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
      // Each row of PNG data starts with its filter type, 0 for none, which is the extra byte per
      // row in the reserved size.
      raw.push_back(0);
      for (std::uint32_t x = 0; x < w; ++x) {
        // A ramp from 0 to 255 across the width. The lower bound of 1 keeps a picture one pixel
        // wide from dividing by zero.
        raw.push_back(std::uint8_t(x * 255 / std::max(w - 1, 1u)));
        if (!alpha) continue;
        raw.push_back(std::uint8_t(y * 255 / std::max(h - 1, 1u)));
        raw.push_back(0x80);
        raw.push_back(x < w / 2 ? 255 : 128);
      }
    }
  }
  // 6 and 0 are PNG's colour types for RGBA and grey and must agree with the channels written
  // above.
  return stored_png(w, h, std::uint8_t(alpha ? 6 : 0), raw, header_only);
}

model::Image picture(std::vector<std::uint8_t> bytes, model::Anchor at) {
  model::Image image;
  image.anchor = at;
  image.data = model::make_image_data(std::move(bytes));
  // The type always claims PNG, even for bytes that are none, so a refusal must come from reading
  // the bytes.
  image.mime = "image/png";
  return image;
}

TEST(PrintObjects, Pictures) {
  // The target equals 150 pixels per inch, rounded up and held between 1 and 4,000 a side: 150
  // points are 312.5 and become 313, and 56.25 points are 117.2 and become 118.
  EXPECT_EQ(print_picture_target(150, 150), (PixelSize{313, 313}));
  EXPECT_EQ(print_picture_target(75, 56.25f), (PixelSize{157, 118}));
  EXPECT_EQ(print_picture_target(0.001f, 1e9f), (PixelSize{1, 4000}));
  EXPECT_EQ(print_picture_target(NAN, -5), (PixelSize{1, 1}));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    model::Anchor at;
    std::uint32_t w, h;  // the raster placed; 0 when skipped
    float shown_w = 0, shown_h = 0;
    bool mask = false;
  };
  std::vector<std::uint8_t> cut = make_png(300, 300, false);
  // Half the bytes of a valid file: the header is still there but the picture data breaks off.
  cut.resize(cut.size() / 2);
  // A picture is reduced to its target but not enlarged. 100 × 100 pixels over 150 points stay as
  // they are and are stretched on the page, while 4,000 × 3,000 in 75 × 56.25 points shrink to 157
  // × 118. Pictures that cannot be read, or whose header declares too many pixels, are skipped
  // without failing the page.
  const Case cases[] = {
      {"small, not enlarged", make_png(100, 100, false), anchor(12, 3, 0, 0, 200, 200), 100, 100, 150, 150},
      {"large, reduced keeping 4:3", make_png(4000, 3000, false), anchor(12, 3, 0, 0, 100, 75), 157, 118, 75, 56.25f},
      {"stretched over its box", make_png(40, 10, false), anchor(12, 3, 0, 0, 100, 100), 40, 10, 75, 75},
      {"alpha as a soft mask", make_png(20, 20, true), anchor(12, 3, 0, 0, 40, 40), 20, 20, 30, 30, true},
      {"no bytes", {}, anchor(12, 3, 0, 0, 100, 100), 0, 0},
      {"truncated", cut, anchor(12, 3, 0, 0, 100, 100), 0, 0},
      {"70,000,000 pixels by its header", make_png(10000, 7000, false, true), anchor(12, 3, 0, 0, 100, 100), 0, 0},
      {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, anchor(12, 3, 0, 0, 100, 100), 0, 0},
      {"outside the block", make_png(10, 10, false), anchor(0, 0, 0, 0, 20, 20), 0, 0},
  };
  for (const Case& c : cases) {
    BlockSheet b;
    b.sheet.images.push_back(picture(c.bytes, c.at));
    const pdf::PdfPage page = b.draw_page();
    ASSERT_EQ(page.images().size(), c.w ? 1u : 0u) << c.what;
    if (!c.w) continue;
    EXPECT_EQ(page.images()[0].width, c.w) << c.what;
    EXPECT_EQ(page.images()[0].height, c.h) << c.what;
    EXPECT_EQ(page.images()[0].alpha.has_value(), c.mask) << c.what;
    // PDF draws an image into a unit square, so the first and fourth numbers of this matrix are
    // the printed width and height.
    const auto placed = only(ops_of(page.content()), "cm");
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_FLOAT_EQ(placed[0].args[0], c.shown_w) << c.what;
    EXPECT_FLOAT_EQ(placed[0].args[3], c.shown_h) << c.what;
  }
}

TEST(PrintObjects, Shapes) {
  using model::ShapeKind;
  const model::Anchor at = anchor(12, 3, 0, 0, 200, 100);  // 150 × 75 points at (98, 90)
  const float x = 98, y = 90, w = 150, h = 75;
  // The outline, the fill and the points of each kind.
  struct Case {
    ShapeKind kind;
    std::string paint;
    std::size_t points;
  };
  // Rounded corners and icons print as plain four-cornered boxes. The ellipse has one point per 5
  // degrees and does not repeat the first.
  const Case kinds[] = {
      {ShapeKind::Rectangle, "B", 4}, {ShapeKind::RoundedRectangle, "B", 4}, {ShapeKind::Ellipse, "B", 72},
      {ShapeKind::Triangle, "B", 3},  {ShapeKind::TextBox, "B", 4},          {ShapeKind::Icon, "B", 4},
  };
  for (const Case& c : kinds) {
    BlockSheet b;
    b.sheet.shapes.push_back(box_shape(c.kind, at));
    const auto ops = b.draw();
    const auto painted = only(ops, c.paint);
    ASSERT_EQ(painted.size(), 1u) << int(c.kind);
    EXPECT_EQ(painted[0].path.size(), c.points) << int(c.kind);
    EXPECT_NEAR(only(ops, "w").at(0).args.at(0), 0.5625f, 0.001f) << int(c.kind);  // 0.75 × p, to 3 places
  }
  {
    BlockSheet b;
    b.sheet.shapes.push_back(box_shape(ShapeKind::Ellipse, at));
    const auto path = only(b.draw(), "B").at(0).path;
    // The ellipse starts at three o'clock and goes clockwise, so point 18, a quarter further, is
    // the lowest.
    EXPECT_NEAR(path[0].x, x + w, 0.01f);
    EXPECT_NEAR(path[0].y, y + h / 2, 0.01f);
    EXPECT_NEAR(path[18].x, x + w / 2, 0.01f);
    EXPECT_NEAR(path[18].y, y + h, 0.01f);
  }
  {
    BlockSheet b;
    b.sheet.shapes.push_back(box_shape(ShapeKind::Triangle, at));
    EXPECT_EQ(only(b.draw(), "B").at(0).path,
              (std::vector<chart::Point>{{x + w / 2, y}, {x + w, y + h}, {x, y + h}}));
  }

  // Ink: its stroke through the points of its text (sheet units from the corner), as wide as the red
  // byte of its fill, in its line colour; the points are not printed as a text. Fewer than two
  // points draw nothing.
  {
    BlockSheet b;
    model::Shape ink = box_shape(ShapeKind::Ink, at);
    // The red byte is 3, so the stroke is 3 × 0.75 = 2.25 points wide.
    ink.fill = model::Color::from_rgb(0x030000);
    ink.text = "0,0;100,50;200,100";
    b.sheet.shapes.push_back(ink);
    pdf::PdfPage page = b.draw_page();
    const auto ops = ops_of(page.content());
    const auto strokes = only(ops, "S");
    ASSERT_EQ(strokes.size(), 1u);
    // Points are sheet pixels from the shape's corner: (100, 50) becomes (75, 37.5) points from
    // it.
    EXPECT_EQ(strokes[0].path, (std::vector<chart::Point>{{x, y}, {x + 75, y + 37.5f}, {x + w, y + h}}));
    EXPECT_FLOAT_EQ(only(ops, "w").at(0).args.at(0), 2.25f);
    EXPECT_NE(page.content().find(rgb_op(0x203864, true)), std::string::npos);
    EXPECT_TRUE(only(ops, "B").empty());
    EXPECT_TRUE(texts_of(ops).empty());
    BlockSheet lone;
    ink.text = "5,5";
    lone.sheet.shapes.push_back(ink);
    const auto lone_ops = lone.draw();
    EXPECT_TRUE(only(lone_ops, "S").empty());
    EXPECT_TRUE(texts_of(lone_ops).empty());
  }

  // Lines and arrows: the colour of the outline, else of the fill, else black.
  struct LineCase {
    ShapeKind kind;
    model::Color fill, line;
    bool no_line;
    std::uint32_t color;
  };
  const model::Color none = model::Color::automatic();
  // The second line has an outline colour that is switched off, so it takes the fill's; the third
  // has no fill to fall back on and turns black, not green.
  const LineCase lines[] = {
      {ShapeKind::Line, model::Color::from_rgb(0xFF0000), model::Color::from_rgb(0x00FF00), false, 0x00FF00},
      {ShapeKind::Line, model::Color::from_rgb(0xFF0000), model::Color::from_rgb(0x00FF00), true, 0xFF0000},
      {ShapeKind::Line, none, model::Color::from_rgb(0x00FF00), true, 0x000000},
      {ShapeKind::Arrow, none, none, false, 0x000000},
      {ShapeKind::Arrow, none, model::Color::from_rgb(0x0000FF), false, 0x0000FF},
  };
  for (const LineCase& c : lines) {
    BlockSheet b;
    model::Shape s = box_shape(c.kind, at);
    s.fill = c.fill, s.line = c.line, s.format.no_line = c.no_line;
    b.sheet.shapes.push_back(s);
    pdf::PdfPage page = b.draw_page();
    const auto ops = ops_of(page.content());
    const auto strokes = only(ops, "S");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].path, (std::vector<chart::Point>{{x, y}, {x + w, y + h}}));
    EXPECT_FLOAT_EQ(only(ops, "w").at(0).args.at(0), 0.75f);  // max(p, 0.3)
    EXPECT_NE(page.content().find(rgb_op(c.color, true)), std::string::npos) << page.content();
    const auto heads = only(ops, "f");
    // The arrow's head is a separate filled triangle, the only fill on the page; a plain line has
    // none.
    ASSERT_EQ(heads.size(), c.kind == ShapeKind::Arrow ? 1u : 0u);
    if (c.kind != ShapeKind::Arrow) continue;
    EXPECT_NE(page.content().find(rgb_op(c.color, false)), std::string::npos);
    // The head's sides are 8 pixels or 6 points long and open 0.4 radians to either side of the
    // line. With the line falling at about 0.464 radians, the first back corner lies near (244.1,
    // 160.4) and the tip at (248, 165).
    const float a = std::atan2(h, w), len = 8 * 0.75f;
    ASSERT_EQ(heads[0].path.size(), 3u);
    EXPECT_EQ(heads[0].path[0], (chart::Point{x + w, y + h}));
    EXPECT_NEAR(heads[0].path[1].x, x + w - len * std::cos(a + 0.4f), 0.01f);
    EXPECT_NEAR(heads[0].path[1].y, y + h - len * std::sin(a + 0.4f), 0.01f);
    EXPECT_NEAR(heads[0].path[2].x, x + w - len * std::cos(a - 0.4f), 0.01f);
    EXPECT_NEAR(heads[0].path[2].y, y + h - len * std::sin(a - 0.4f), 0.01f);
  }

  // Automatic fill and no line: only the text.
  BlockSheet plain;
  model::Shape bare = box_shape(ShapeKind::Rectangle, at);
  bare.fill = none;
  bare.format.no_line = true;
  bare.text = "Only text";
  plain.sheet.shapes.push_back(bare);
  const auto plain_ops = plain.draw();
  EXPECT_TRUE(only(plain_ops, "B").empty());
  EXPECT_TRUE(only(plain_ops, "f").empty());
  EXPECT_EQ(texts_of(plain_ops).size(), 1u);
}

TEST(PrintObjects, ShapeTexts) {
  using model::ShapeKind;
  const model::Anchor at = anchor(12, 3, 0, 0, 200, 100);  // 150 × 75 points at (98, 90)
  const float x = 98, y = 90, w = 150, h = 75, p = 0.75f;
  const float tw = pdf::pdf_text_width(pdf::StandardFont::Helvetica, 11, "AB");
  struct Case {
    ShapeKind kind;
    std::optional<model::TextAlign> align;
    std::optional<model::TextAnchor> anchor;
    float tx, ty;  // the first baseline's start
  };
  // One line is 1.2 × 11 = 13.2 points high and its baseline lies 8.8 below its top, so the middle
  // is 90 + 30.9 + 8.8 = 129.7.
  const float middle = y + (h - 1.2f * 11) / 2 + 0.8f * 11;
  // Without settings a rectangle centres its text both ways and a text box starts at the top left,
  // 2 pixels or 1.5 points in, with its baseline at 100.3. Settings of the shape itself win over
  // these, whatever its kind.
  const Case cases[] = {
      {ShapeKind::Rectangle, {}, {}, x + (w - tw) / 2, middle},
      {ShapeKind::TextBox, {}, {}, x + 2 * p, y + 2 * p + 0.8f * 11},
      {ShapeKind::Ellipse, model::TextAlign::Right, model::TextAnchor::Bottom, x + w - 2 * p - tw,
       y + h - 2 * p - 1.2f * 11 + 0.8f * 11},
      {ShapeKind::TextBox, model::TextAlign::Center, model::TextAnchor::Middle, x + (w - tw) / 2, middle},
  };
  for (const Case& c : cases) {
    BlockSheet b;
    model::Shape s = box_shape(c.kind, at);
    s.text = "AB";
    s.format.align = c.align;
    s.format.anchor = c.anchor;
    b.sheet.shapes.push_back(s);
    const auto texts = texts_of(b.draw());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].x, c.tx, 0.01f) << int(c.kind);
    EXPECT_NEAR(texts[0].y, c.ty, 0.01f) << int(c.kind);
  }

  // Size 11 by default times the print scale; fonts by family and style; lines 1.2 × size apart.
  BlockSheet b;
  model::Shape s = box_shape(ShapeKind::TextBox, at);
  s.text = "one\ntwo";
  s.format.font = "Courier New";
  s.format.bold = true;
  s.format.text_color = model::Color::from_rgb(0xC00000);
  b.sheet.shapes.push_back(s);
  PageBlock half = b.block();
  // Only the scale changes here and not the block's edges, so the halved size 5.5 and line step
  // 6.6 come from the scale alone.
  half.s = 0.5f;
  pdf::PdfPage page(612, PAGE_H);
  draw_page_objects(page, half, b.sheet, 0, b.wb);
  const auto ops = ops_of(page.content());
  const auto texts = texts_of(ops);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_FLOAT_EQ(only(ops, "Tf").at(0).args.at(0), 5.5f);
  EXPECT_NEAR(texts[1].y - texts[0].y, 1.2f * 5.5f, 0.01f);
  EXPECT_TRUE(page.font_used(pdf::StandardFont::CourierBold));
  EXPECT_NE(page.content().find(rgb_op(0xC00000, false)), std::string::npos);

  // At most 500 lines of a long text.
  BlockSheet many;
  model::Shape tall = box_shape(ShapeKind::TextBox, at);
  for (int i = 0; i < 700; ++i) tall.text += "line " + std::to_string(i) + "\n";
  many.sheet.shapes.push_back(tall);
  // The box has room for about 5 lines of 13.2 points, yet 500 are written: the limit is on the
  // number of lines, and the height does not reduce it.
  EXPECT_EQ(texts_of(many.draw()).size(), 500u);
}

TEST(PrintObjects, Sparklines) {
  auto spark = [](std::uint32_t row, std::uint32_t col, std::string source, model::Color color) {
    model::Sparkline s;
    s.cell = {row, col};
    s.source = std::move(source);
    s.color = color;
    return s;
  };
  struct Case {
    const char* what;
    model::Sparkline line;
    std::size_t strokes;
    std::uint32_t color = 0;
  };
  // The last three cases draw nothing for different reasons: row 2 lies outside the block's rows
  // 10 to 29, the source is no range, and column B holds only texts.
  const Case cases[] = {
      {"automatic colour", spark(12, 3, "A1:A5", model::Color::automatic()), 1, 0x156082},
      {"its own colour", spark(12, 3, "A1:A5", model::Color::from_rgb(0xC00000)), 1, 0xC00000},
      {"theme colour", spark(12, 3, "A1:A5", model::Color::from_theme(5, 0)), 1, 0xE97132},
      {"a title row", spark(2, 3, "A1:A5", model::Color::automatic()), 0},
      {"not a range", spark(12, 3, "not a range", model::Color::automatic()), 0},
      {"no numbers", spark(12, 3, "B1:B5", model::Color::automatic()), 0},
  };
  for (const Case& c : cases) {
    BlockSheet b;
    for (std::uint32_t r = 0; r < 5; ++r) {
      // Squares from 0 to 16, so the line has a real height to keep within its cell.
      model::set_cell_value(b.sheet, r, 0, core::Value::number(double(r * r)));
      model::set_cell_value(b.sheet, r, 1, core::text_value("x"));
    }
    b.sheet.sparklines.push_back(c.line);
    pdf::PdfPage page = b.draw_page();
    const auto ops = ops_of(page.content());
    ASSERT_EQ(only(ops, "S").size(), c.strokes) << c.what << "\n" << page.content();
    if (!c.strokes) continue;
    EXPECT_NE(page.content().find(rgb_op(c.color, true)), std::string::npos) << c.what;
    // The line stays in its cell, D13: x 98 .. 146, y 90 .. 105.
    const std::vector<chart::Point> path = only(ops, "S")[0].path;
    // Loops over a copy of the path, because the list it came from is a temporary that is gone
    // after its statement.
    for (const chart::Point& pt : path) {
      EXPECT_GE(pt.x, 98 - 0.01f);
      EXPECT_LE(pt.x, 146 + 0.01f);
      EXPECT_GE(pt.y, 90 - 0.01f);
      EXPECT_LE(pt.y, 105 + 0.01f);
    }
  }
  // Non-numbers are gaps: a text in the middle splits the line in two.
  BlockSheet gap;
  for (std::uint32_t r = 0; r < 5; ++r) {
    model::set_cell_value(gap.sheet, r, 0, r == 2 ? core::text_value("n/a") : core::Value::number(double(r)));
  }
  gap.sheet.sparklines.push_back(spark(12, 3, "A1:A5", model::Color::automatic()));
  // The values at 0 and 1 make one stroke and those at 3 and 4 the other.
  EXPECT_EQ(only(gap.draw(), "S").size(), 2u);

  // Only the first 10,000 values count: the 10,001st, far below the others, does not flatten them.
  BlockSheet many;
  // The values switch between 1 and 2 every 1,000 rows, so the line has two levels within the
  // limit.
  for (std::uint32_t r = 0; r < 10'000; ++r) model::set_cell_value(many.sheet, r, 0, core::Value::number(1.0 + (r / 1000) % 2));
  model::set_cell_value(many.sheet, 10'000, 0, core::Value::number(-1e6));
  many.sheet.sparklines.push_back(spark(12, 3, "A1:A10001", model::Color::automatic()));
  const auto lines = only(many.draw(), "S");
  ASSERT_FALSE(lines.empty());
  // Both start at the far end so that the first point replaces them. y grows downwards here, so
  // the top is the smallest value.
  float top = 1e9f, bottom = -1e9f;
  for (const chart::Point& pt : lines[0].path) {
    top = std::min(top, pt.y);
    bottom = std::max(bottom, pt.y);
  }
  // If the value of -1,000,000 were counted, 1 and 2 would fall together; 5 of the cell's 15
  // points is enough to tell.
  EXPECT_GT(bottom - top, 5.0f) << "the values 1 and 2 span the cell's height";
}


// ---- Whole documents ----

// A picture of one page as poppler draws it at 72 dpi (binary PPM), with a PNG beside it to look at.
struct PagePicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // At 72 dpi one pixel is one point, so page positions serve as pixel positions after dropping
  // the fraction. Rows follow each other from the top with 3 bytes per pixel. The position must
  // lie inside the picture.
  std::array<int, 3> at(float x, float y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x));
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};
// Draws the page twice: the PPM is read back here and must succeed, while the PNG is only for
// looking at and its status is ignored. `-singlefile` keeps the page number out of the file name,
// so the name opened below is known.
PagePicture page_picture(const std::filesystem::path& pdf, int page) {
  const std::string base = (pdf.parent_path() / (pdf.stem().string() + "-" + std::to_string(page))).string();
  const std::string range = " -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile ";
  EXPECT_EQ(pdf::peers::run("pdftoppm -r 72" + range + pdf::peers::quoted(pdf) + " " + pdf::peers::quoted(base)).status, 0);
  pdf::peers::run("pdftoppm -r 72 -png" + range + pdf::peers::quoted(pdf) + " " + pdf::peers::quoted(base));
  PagePicture p;
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  // Skips the single white space after the header; left in, it would shift every colour by one
  // byte.
  in.get();
  // If no picture could be read the size stays 0 by 0, which is why the tests check the width
  // before asking for a pixel.
  p.rgb.resize(std::size_t(3) * p.width * p.height);
  in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  return p;
}

// `-layout` keeps texts placed as on the page, and the closing dash sends them to standard output,
// where the result is taken from.
std::string page_text(const std::filesystem::path& pdf, int page) {
  return pdf::peers::run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                         pdf::peers::quoted(pdf) + " -")
      .output;
}

// Sets up an engine holding just this book and exports it through the real command. The checks
// inside do not stop the test, so the path comes back even after a failure. The qpdf check is made
// only where qpdf is installed.
std::filesystem::path export_book(model::Workbook wb, const std::string& name) {
  Engine engine;
  engine.books.push_back(new_open_workbook(std::move(wb), std::nullopt, "Objects"));
  engine.active = 0;
  const std::filesystem::path path = pdf::peers::output_dir() / name;
  Json p = Json::object();
  p["path"] = path.string();
  const CommandResult r = run(engine, "file.exportPdf", p.dump());
  EXPECT_TRUE(r.ok()) << outcome(r);
  if (have("qpdf")) EXPECT_TRUE(pdf::peers::qpdf_clean(path));
  return path;
}

model::Chart chart_of(model::ChartKind kind, std::string title, model::Anchor at, std::vector<std::string> values) {
  model::Chart c;
  c.kind = kind;
  c.title = std::move(title);
  c.anchor = at;
  for (std::size_t i = 0; i < values.size(); ++i) {
    model::Series s;
    // Series take their names from row 1 by position, the first from B1 and the second from C1,
    // and all share the labels in A2:A5. The sheet must therefore be called Objects.
    s.name = "Objects!$" + std::string(1, char('B' + i)) + "$1";
    s.categories = "Objects!$A$2:$A$5";
    s.values = values[i];
    c.series.push_back(std::move(s));
  }
  return c;
}

// Two pages of rows 1 to 20 and 21 to 40 with row 1 repeated: a column chart across the break, a pie,
// a doughnut, shapes with texts, arrows, sparklines and both pictures.
model::Workbook objects_book() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  sheet.name = "Objects";
  const char* regions[] = {"North", "South", "East", "West"};
  model::set_cell_value(sheet, 0, 0, core::text_value("Region"));
  model::set_cell_value(sheet, 0, 1, core::text_value("Q1"));
  model::set_cell_value(sheet, 0, 2, core::text_value("Q2"));
  for (std::uint32_t r = 1; r <= 4; ++r) {
    model::set_cell_value(sheet, r, 0, core::text_value(regions[r - 1]));
    // Q1 rises from 15 to 45 and Q2 falls from 43 to 22, so the two series are easy to tell apart
    // in the charts.
    model::set_cell_value(sheet, r, 1, core::Value::number(10.0 * r + 5));
    model::set_cell_value(sheet, r, 2, core::Value::number(50.0 - 7 * r));
  }
  // J40 stretches the used area to 40 rows and 10 columns, which gives the second page its rows.
  model::set_cell_value(sheet, 39, 9, core::text_value("end"));
  // Counted from 0, so the second page begins with row 21.
  sheet.print.row_breaks = {20};
  sheet.print.title_rows = std::pair<std::uint32_t, std::uint32_t>{0, 0};
  sheet.print.gridlines = true;
  // Sparklines in D2:D5 and one in the title row, which prints on the first page only.
  for (std::uint32_t r = 0; r <= 4; ++r) {
    model::Sparkline line;
    line.cell = {r, 3};
    // The title row's sparkline reads the column B2:B5, the others their own row, such as B2:C2 in
    // D2.
    line.source = r == 0 ? "B2:B5" : "B" + std::to_string(r + 1) + ":C" + std::to_string(r + 1);
    line.kind = r % 2 ? model::SparklineKind::Line : model::SparklineKind::Column;
    line.markers = true;
    sheet.sparklines.push_back(line);
  }
  model::Sparkline broken;
  broken.cell = {5, 3};
  broken.source = "not a range";
  sheet.sparklines.push_back(broken);
  // Starts in row 15 and is 200 pixels or ten rows high, so it reaches past the break after row
  // 20.
  sheet.charts.push_back(chart_of(model::ChartKind::ColumnClustered, "Quarterly Revenue", anchor(14, 0, 10, 0, 300, 200),
                                  {"Objects!$B$2:$B$5", "Objects!$C$2:$C$5"}));
  sheet.charts.push_back(chart_of(model::ChartKind::Pie, "Share Q1", anchor(24, 0, 0, 0, 240, 180), {"Objects!$B$2:$B$5"}));
  sheet.charts.push_back(
      chart_of(model::ChartKind::Doughnut, "Share Q2", anchor(24, 4, 0, 0, 240, 180), {"Objects!$C$2:$C$5"}));
  // Its source names a sheet the book does not have; the chart's title is still expected on the
  // page.
  sheet.charts.push_back(chart_of(model::ChartKind::Line, "Nobody's", anchor(33, 0, 0, 0, 200, 100), {"Nowhere!$A$1:$A$4"}));
  model::Shape box = box_shape(model::ShapeKind::TextBox, anchor(1, 5, 0, 0, 160, 60));
  box.text = "A text box, top left";
  box.fill = model::Color::from_rgb(0xFFF2CC);
  sheet.shapes.push_back(box);
  model::Shape oval = box_shape(model::ShapeKind::Ellipse, anchor(5, 5, 0, 0, 160, 80));
  oval.text = "Centred ellipse";
  oval.format.text_color = model::Color::from_rgb(0xFFFFFF);
  sheet.shapes.push_back(oval);
  sheet.shapes.push_back(box_shape(model::ShapeKind::Arrow, anchor(1, 8, 0, 0, 100, 80)));
  model::Shape back = box_shape(model::ShapeKind::Arrow, anchor(7, 8, 100, 0, -100, 60));  // no size: skipped
  sheet.shapes.push_back(back);
  sheet.shapes.push_back(box_shape(model::ShapeKind::Triangle, anchor(10, 8, 0, 0, 80, 60)));
  sheet.images.push_back(picture(make_png(100, 100, true), anchor(10, 5, 0, 0, 200, 200)));
  sheet.images.push_back(picture(make_png(4000, 3000, false), anchor(34, 5, 0, 0, 100, 75)));
  // A picture without bytes, which must leave no image in the file.
  sheet.images.push_back(picture({}, anchor(30, 8, 0, 0, 100, 75)));
  return wb;
}

// The sparklines of a block found through the sheet's lookups draw as those a look at each finds:
// the same ones, in the sheet's order, the block's edges and cells outside it included.
TEST(PrintObjects, SparklinesOfABlockAsAScanFindsThem) {
  BlockSheet b;
  for (std::uint32_t r = 0; r < 5; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) model::set_cell_value(b.sheet, r, c, core::Value::number(double((r * 5 + c) % 7)));
  }
  std::size_t inside = 0;
  for (std::uint32_t i = 0; i < 400; ++i) {
    model::Sparkline line;
    // Rows run over 0 to 44 and columns over 0 to 13. 45 and 14 share no factor, so the pair
    // repeats only after 630 steps and all 400 sparklines have cells of their own, inside the
    // block and around it.
    line.cell = {(i * 37) % 45, (i * 11) % 14};
    line.source = std::string(i % 3 == 0 ? "A1:A5" : i % 3 == 1 ? "B1:B5" : "A1:C1");
    line.markers = i % 2 == 0;
    // The low part of the colour is the number itself, so no two are alike and a swapped order
    // would change the stream.
    line.color = model::Color::from_rgb(0x100000 * (i % 15) + i);
    b.sheet.sparklines.push_back(line);
    const bool in_block = line.cell.row >= 10 && line.cell.row <= 29 && line.cell.col >= 2 && line.cell.col <= 9;
    inside += in_block ? 1 : 0;
  }
  // Guards against an empty comparison, in which two blank pages would count as equal.
  ASSERT_GT(inside, 50u);
  // Built once all sparklines are on the sheet, so that the lookups cover every one of them.
  const PrintSheetLookups lookups(b.sheet);
  pdf::PdfPage scanned(612, PAGE_H), looked_up(612, PAGE_H);
  draw_page_objects(scanned, b.block(), b.sheet, 0, b.wb);
  draw_page_objects(looked_up, b.block(), b.sheet, 0, b.wb, &lookups);
  // Comparing the whole stream also checks the order of drawing and not only which sparklines were
  // found.
  EXPECT_EQ(looked_up.content(), scanned.content());
  // At least one stroke for each sparkline in the block, since all their sources hold numbers.
  EXPECT_GE(only(ops_of(scanned.content()), "S").size(), inside);
}

TEST(PrintObjects, DocumentThroughPoppler) {
  if (!have("pdftotext") || !have("pdftoppm") || !have("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf is missing";
  const std::filesystem::path path = export_book(objects_book(), "print_objects.pdf");
  const std::string first = page_text(path, 1), second = page_text(path, 2);
  for (const char* label : {"Quarterly Revenue", "North", "A text box, top left", "Centred ellipse"}) {
    EXPECT_NE(first.find(label), std::string::npos) << label << "\n" << first;
  }
  // The column chart crosses the break: its title on the first page, its axis labels on the second.
  EXPECT_EQ(second.find("Quarterly Revenue"), std::string::npos) << second;
  for (const char* label : {"Share Q1", "Share Q2", "Nobody's"}) EXPECT_NE(second.find(label), std::string::npos) << label;

  // Both pictures as images of their own size: 100 × 100 with its mask, 4,000 × 3,000 reduced to 157 × 118.
  const auto json = pdf::peers::run("qpdf --json " + pdf::peers::quoted(path)).output;
  // Counts a text in qpdf's JSON form of the file, so the searched texts must match the spacing of
  // that form.
  auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\"/Subtype\": \"/Image\""), 3u) << "two pictures and one soft mask";
  EXPECT_EQ(count("\"/Width\": 100"), 2u);  // the picture and its soft mask
  EXPECT_EQ(count("\"/Width\": 157"), 1u);
  EXPECT_EQ(count("\"/Height\": 118"), 1u);
  EXPECT_EQ(count("\"/SMask\""), 1u);

  const PagePicture one = page_picture(path, 1);
  const PagePicture two = page_picture(path, 2);
  ASSERT_GT(one.width, 0);
  ASSERT_GT(two.width, 0);
  // Letter with 0.7-inch and 0.75-inch margins: cells start at (50.4, 54), 48 × 15 points each. The
  // text box's fill shows below its text; the repeated title row on page 2 shows no sparkline.
  const auto box = one.at(50.4f + 5 * 48 + 110, 54 + 15 + 35);
  // The text box is 120 × 45 points and the pixel lies 110 across and 35 down in it, clear of the
  // text at its top left. The tolerance of 3 allows for rounding of colours.
  EXPECT_NEAR(box[0], 0xFF, 3);
  EXPECT_NEAR(box[1], 0xF2, 3);
  EXPECT_NEAR(box[2], 0xCC, 3);
  // The centre of D1 as repeated on the second page, at (218.4, 61). The cell has no text, so
  // anything but white would be a sparkline.
  const auto title_spark = two.at(50.4f + 3 * 48 + 24, 54 + 7);
  EXPECT_EQ(title_spark, (std::array<int, 3>{255, 255, 255}));
}

// A chart anchored over the repeated title rows prints only on the page whose band holds those rows.
TEST(PrintObjects, ChartOverTitleRowsPrintsOnce) {
  if (!have("pdftotext") || !have("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf is missing";
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  sheet.name = "Objects";
  for (std::uint32_t r = 0; r < 20; ++r) model::set_cell_value(sheet, r, 0, core::Value::number(r + 1.0));
  model::set_cell_value(sheet, 0, 1, core::text_value("Q1"));
  sheet.print.title_rows = std::pair<std::uint32_t, std::uint32_t>{0, 4};
  sheet.print.row_breaks = {10};
  // 95 pixels high from row 1, so the chart ends within the five title rows of 100 pixels and
  // never reaches the second page's own rows 11 to 20.
  sheet.charts.push_back(chart_of(model::ChartKind::ColumnClustered, "Header chart", anchor(0, 2, 0, 0, 300, 95),
                                  {"Objects!$A$2:$A$5"}));
  const std::filesystem::path path = export_book(std::move(wb), "print_objects_title_rows.pdf");
  EXPECT_NE(page_text(path, 1).find("Header chart"), std::string::npos) << page_text(path, 1);
  EXPECT_EQ(page_text(path, 2).find("Header chart"), std::string::npos) << page_text(path, 2);
  // 11 is the first value of that band. Finding it shows that the page was read, without which the
  // missing title would prove nothing.
  EXPECT_NE(page_text(path, 2).find("11"), std::string::npos) << "the second page's band";
}

TEST(PrintObjects, HostileObjectsPrintClean) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is missing";
  model::Workbook wb = objects_book();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  const float odd[] = {NAN, -5, 1e30f, -1e30f, INFINITY};
  // Each odd value goes in turn into offsets, sizes and a font size, on top of the normal book.
  // What is asked is that the export succeeds and the file passes qpdf, not how such objects look.
  for (const float v : odd) {
    sheet.shapes.push_back(box_shape(model::ShapeKind::Ellipse, anchor(2, 2, v, v, v, v)));
    sheet.shapes.push_back(box_shape(model::ShapeKind::Arrow, anchor(2, 2, 0, 0, v, 50)));
    sheet.images.push_back(picture(make_png(10, 10, false), anchor(3, 3, 0, 0, v, v)));
    sheet.charts.push_back(chart_of(model::ChartKind::Pie, "odd", anchor(4, 4, v, 0, 100, v), {"Objects!$B$2:$B$5"}));
    model::Shape text = box_shape(model::ShapeKind::TextBox, anchor(2, 2, 0, 0, 100, 40));
    text.text = "size";
    text.format.font_size = v;
    sheet.shapes.push_back(text);
  }
  // The header declares 70,000,000 pixels and no pixel data follows.
  sheet.images.push_back(picture(make_png(10000, 7000, false, true), anchor(2, 2, 0, 0, 100, 100)));
  // Whole-sheet and whole-column sources read only the used cells.
  for (const char* source : {"A1:XFD1048576", "A:A", "Nowhere!A1:A4", "=1/0", ""}) {
    model::Sparkline wide;
    wide.cell = {6, 3};
    wide.source = source;
    // The first source names the whole grid of more than 17 billion cells, so visiting each of
    // them would never finish in a test.
    sheet.sparklines.push_back(wide);
  }
  export_book(std::move(wb), "print_objects_hostile.pdf");
}

}  // namespace
}  // namespace print_objects_test
}  // namespace quorvel::engine::testing

#undef QUORVEL_PDF_OUTPUT_DIR
