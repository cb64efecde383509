// Sparklines, pictures, shapes and charts on a printed page.

#include "engine/paper/page_objects.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calc/context.hpp"
#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "chart/sparkline.hpp"
#include "engine/paper/pdf_text_measure.hpp"
#include "engine/paper/picture_raster.hpp"
#include "engine/paper/scene_drawing.hpp"
#include "engine/picture_codec.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "model/sparkline.hpp"
#include "pdf/fonts.hpp"

namespace quorvel::engine {

namespace page_objects {

constexpr std::uint32_t BLACK = 0;
constexpr std::size_t ELLIPSE_POINTS = 72;
constexpr float ARROW_HEAD = 8.0f;       // pixels along the line
constexpr float ARROW_SPREAD = 0.4f;     // radians either side
constexpr float DEFAULT_TEXT_SIZE = 11;  // points at 100 %
constexpr float MAX_TEXT_SIZE = 4000;

// The main block on the page and on the sheet.
struct Frame {
  float x = 0, y = 0, w = 0, h = 0;           // points
  double left = 0, right = 0, top = 0, bottom = 0;  // sheet pixels
  float p = 0.75f;
};

// Pairs the block's rectangle in points with the same area in sheet pixels, which lets place() map
// one to the other. It reads the front and back of xs and ys, so both must hold an entry;
// draw_page_objects checks this first.
Frame frame_of(const PageBlock& block, const model::Sheet& sheet) {
  Frame f;
  f.x = block.xs.front();
  f.y = block.ys.front();
  f.w = block.xs.back() - f.x;
  f.h = block.ys.back() - f.y;
  f.left = model::column_offset(sheet, block.first_col);
  // The offset of the column after the last one is the block's right edge. The bottom edge is
  // found the same way from the rows.
  f.right = model::column_offset(sheet, block.last_col + 1);
  f.top = model::row_offset(sheet, block.first_row);
  f.bottom = model::row_offset(sheet, block.last_row + 1);
  f.p = block.p;
  return f;
}

// An anchored object's rectangle on the page, when it shows in the block.
struct Placed {
  float x = 0, y = 0, w = 0, h = 0;  // points
  float width = 0, height = 0;       // sheet pixels
};

// Returns the object's whole rectangle, which may reach outside the block; the caller's clip cuts
// it. With f.x = 36, f.left = 640 and p = 0.75, an object at pixel 600 and 100 wide gets x = 6 and
// w = 75, and only the part from 36 on shows.
std::optional<Placed> place(const Frame& f, const model::Sheet& sheet, const model::Anchor& anchor) {
  const double width = anchor.width > 0 ? double(anchor.width) : 0.0;  // negative or not a number: 0
  const double height = anchor.height > 0 ? double(anchor.height) : 0.0;
  const double left = model::column_offset(sheet, anchor.cell.col) + double(anchor.dx);
  const double top = model::row_offset(sheet, anchor.cell.row) + double(anchor.dy);
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  // Strict on every side; an offset that is not a number fails every test.
  if (!(left + width > f.left) || !(left < f.right) || !(top + height > f.top) || !(top < f.bottom)) return std::nullopt;
  Placed out;
  // The subtraction is done in double before narrowing, so an object far down a long sheet keeps
  // its exact place within the block.
  out.x = static_cast<float>(f.x + (left - f.left) * f.p);
  out.y = static_cast<float>(f.y + (top - f.top) * f.p);
  out.w = static_cast<float>(width * f.p);
  out.h = static_cast<float>(height * f.p);
  out.width = static_cast<float>(width);
  out.height = static_cast<float>(height);
  // A finite double can still become infinite as a float, so the test is made on the narrowed
  // values.
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.w) || !std::isfinite(out.h)) return std::nullopt;
  return out;
}

chart::Rgba rgba_of(const model::RgbTriple& c) { return chart::Rgba{c.r, c.g, c.b, 255}; }

// ---- Sparklines ----

std::vector<chart::OptionalNumber> sparkline_values(const model::Workbook& workbook, std::size_t sheet_index,
                                                    const model::Sparkline& line) {
  // The source is evaluated as a formula at the sparkline's own cell, so it may yield an array or
  // a single value; a single value makes a list of one.
  const core::Value result =
      calc::evaluate_formula_text(workbook, sheet_index, line.cell.row, line.cell.col, line.source);
  std::vector<chart::OptionalNumber> out;
  auto take = [&](const core::Value& v) {
    if (v.is_number() && std::isfinite(v.as_number())) {
      out.push_back(v.as_number());
    } else {
      // Anything but a finite number becomes a gap that keeps its position: 1, "x", 3 gives 1,
      // none, 3. Skipping it would move the later points to the left.
      out.push_back(std::nullopt);
    }
  };
  if (result.is_array()) {
    const core::Array& array = result.as_array();
    const std::size_t n = std::min(array.data.size(), PRINT_SPARKLINE_VALUES);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) take(array.data[i]);
  } else {
    take(result);
  }
  return out;
}

void draw_sparkline(pdf::PdfPage& page, const PageBlock& block, const model::Sparkline& line, std::size_t sheet_index,
                    const model::Workbook& workbook) {
  const PdfRect r = block_cell_rect(block, core::RangeRef::single(line.cell));
  if (!(r.w > 0) || !(r.h > 0)) return;
  const auto rgb = model::resolve_color(line.color, *workbook.theme);
  const chart::Rgba color = rgb ? rgba_of(*rgb) : chart::rgb(SPARKLINE_AUTO_COLOR);
  // The scene is built in sheet pixels and scaled back by block.p when drawn. A cell 48 points
  // wide at p = 0.75 gives a scene 64 wide.
  const chart::ChartScene scene = chart::build_sparkline_scene(
      line.kind, sparkline_values(workbook, sheet_index, line), color, line.markers, r.w / block.p, r.h / block.p);
  draw_chart_scene(page, scene.shapes, {r.x, r.y, block.p});
}

// The sparklines whose cells lie in the block, in the sheet's order.
void draw_sparklines(pdf::PdfPage& page, const PageBlock& block, const model::Sheet& sheet, std::size_t sheet_index,
                     const model::Workbook& workbook, const PrintSheetLookups* lookups) {
  // The lookup returns indices into sheet.sparklines, so it must belong to this sheet and its
  // present list. The scan below is the fallback and tests the same inclusive rows and columns.
  if (lookups != nullptr) {
    const core::RangeRef area{{block.first_row, block.first_col}, {block.last_row, block.last_col}};
    for (const std::uint32_t i : lookups->sparklines_in(area)) {
      draw_sparkline(page, block, sheet.sparklines[i], sheet_index, workbook);
    }
    return;
  }
  for (const model::Sparkline& line : sheet.sparklines) {
    const core::CellRef at = line.cell;
    if (at.row < block.first_row || at.row > block.last_row || at.col < block.first_col || at.col > block.last_col) {
      continue;
    }
    draw_sparkline(page, block, line, sheet_index, workbook);
  }
}

// ---- Pictures ----

void draw_picture(pdf::PdfPage& page, const Placed& at, const model::Image& image) {
  if (!image.data) return;
  const std::span<const std::uint8_t> bytes(image.data->data(), image.data->size());
  // The size in the header is enough to turn away an oversized picture before any pixels are
  // decoded.
  const auto size = image_size(bytes);
  if (!size || size->width == 0 || size->height == 0 ||
      std::uint64_t(size->width) * size->height > PRINT_PICTURE_MAX_PIXELS) {
    return;
  }
  // The decoders' own limits hold as well: a picture they refuse is not printed.
  if (!check_picture(bytes)) return;
  // The target follows the whole object, not just the part visible on this page, so a picture
  // split over two pages is reduced alike on both.
  const PixelSize target = print_picture_target(at.w, at.h);
  // The decoder may hand a large JPEG over already reduced, though never below the target.
  const auto decoded = decode_picture_at_least(bytes, target);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return;
  std::uint32_t w = 0, h = 0;
  const std::vector<std::uint8_t> rgba = reduce_picture_raster(*decoded, target.width, target.height, w, h);
  // The raster is stretched to the anchor's rectangle, even where its proportions differ from the
  // picture's own.
  page.draw_image(at.x, at.y, at.w, at.h, rgba, w, h);
}

// ---- Shapes ----

void draw_shape_text(pdf::PdfPage& page, const Placed& at, const model::Shape& shape, const model::Theme& theme,
                     float p, float s) {
  const model::ShapeFormat& f = shape.format;
  float points = f.font_size.value_or(DEFAULT_TEXT_SIZE);
  // A size that is not finite falls back to 11 before the clamp, since min and max would let one
  // that is not a number through.
  if (!std::isfinite(points)) points = DEFAULT_TEXT_SIZE;
  const float size = std::min(std::max(points, 1.0f), MAX_TEXT_SIZE) * s;
  const pdf::StandardFont font =
      pdf::standard_font(pdf::pdf_font_family(f.font.value_or(std::string())), f.italic, f.bold);
  std::uint32_t color = BLACK;
  if (f.text_color) color = print_color(*f.text_color, theme).value_or(BLACK);
  std::vector<std::string> lines = pdf::wrap_text_lines(shape.text, font, size, std::max(size, at.w - 4 * p));
  // The cut comes before block_h is computed, so middle and bottom anchoring place only the lines
  // that are kept.
  if (lines.size() > PRINT_SHAPE_LINES) lines.resize(PRINT_SHAPE_LINES);
  const bool box = shape.kind == model::ShapeKind::TextBox;
  // Without settings of its own, a text box starts at the top left, while text in other shapes is
  // centred both ways.
  const model::TextAlign align = f.align.value_or(box ? model::TextAlign::Left : model::TextAlign::Center);
  const model::TextAnchor anchor = f.anchor.value_or(box ? model::TextAnchor::Top : model::TextAnchor::Middle);
  // Three lines of size 10 make a block of 36. In a box 100 high with middle anchoring it starts
  // 32 below the top, and the first baseline lies at 40. Text taller than the box runs past its
  // edges, as only the block's clip applies.
  const float block_h = float(lines.size()) * 1.2f * size;
  const float top = anchor == model::TextAnchor::Top      ? at.y + 2 * p
                    : anchor == model::TextAnchor::Middle ? at.y + (at.h - block_h) / 2
                                                          : at.y + at.h - 2 * p - block_h;
  float baseline = top + 0.8f * size;
  for (const std::string& line : lines) {
    const float t = pdf::pdf_text_width(font, size, line);
    const float x = align == model::TextAlign::Left     ? at.x + 2 * p
                    : align == model::TextAlign::Center ? at.x + (at.w - t) / 2
                                                        : at.x + at.w - 2 * p - t;
    // An empty line draws nothing, but the baseline still moves on, which keeps blank lines in the
    // text visible as space.
    if (!line.empty()) page.draw_text(x, baseline, size, font, color, line);
    baseline += 1.2f * size;
  }
}

// Draws the body first and the text last, so the text lies on top. A colour that print_color
// cannot give leaves out the fill or the outline.
void draw_shape(pdf::PdfPage& page, const Placed& at, const model::Shape& shape, const model::Theme& theme, float p,
                float s) {
  using model::ShapeKind;
  const std::optional<std::uint32_t> fill = print_color(shape.fill, theme);
  const std::optional<std::uint32_t> line = print_color(shape.line, theme);
  std::optional<pdf::PdfStroke> outline;
  if (line && !shape.format.no_line) outline = pdf::PdfStroke{*line, std::max(0.75f * p, 0.25f)};
  const float x = at.x, y = at.y, w = at.w, h = at.h;
  switch (shape.kind) {
    case ShapeKind::Line:
    case ShapeKind::Arrow: {
      // Without an outline the line takes the fill's colour, then black, so a line shape is drawn
      // in any case. It runs from the box's top left to its bottom right.
      const std::uint32_t color = outline ? outline->color : fill.value_or(BLACK);
      page.draw_line(x, y, x + w, y + h, std::max(p, 0.3f), color);
      if (shape.kind == ShapeKind::Arrow) {
        // The angle of the line turns the head with it. At p = 0.75 each wing reaches 6 points
        // back from the tip, 0.4 radians to either side, which makes the head's base about 4.7
        // points wide.
        const float a = std::atan2(h, w), len = ARROW_HEAD * p;
        const pdf::PdfPoint tip{x + w, y + h};
        const std::array<pdf::PdfPoint, 3> head = {
            tip,
            pdf::PdfPoint{tip.x - len * std::cos(a + ARROW_SPREAD), tip.y - len * std::sin(a + ARROW_SPREAD)},
            pdf::PdfPoint{tip.x - len * std::cos(a - ARROW_SPREAD), tip.y - len * std::sin(a - ARROW_SPREAD)},
        };
        page.draw_polygon(head, color, std::nullopt);
      }
      break;
    }
    case ShapeKind::Ellipse: {
      std::array<pdf::PdfPoint, ELLIPSE_POINTS> points;
      for (std::size_t i = 0; i < ELLIPSE_POINTS; ++i) {
        // 72 points lie 5 degrees apart; the last is at 355 degrees and the first is not repeated.
        // Separate half-width and half-height factors fit the ellipse to the box.
        const float t = 2 * std::numbers::pi_v<float> * float(i) / float(ELLIPSE_POINTS);
        points[i] = {x + w / 2 + w / 2 * std::cos(t), y + h / 2 + h / 2 * std::sin(t)};
      }
      page.draw_polygon(points, fill, outline);
      break;
    }
    case ShapeKind::Triangle: {
      const std::array<pdf::PdfPoint, 3> points = {pdf::PdfPoint{x + w / 2, y}, pdf::PdfPoint{x + w, y + h},
                                                   pdf::PdfPoint{x, y + h}};
      page.draw_polygon(points, fill, outline);
      break;
    }
    case ShapeKind::Ink: {
      // The stroke through its points (sheet units from the box's corner) as wide as its pen; the
      // text of an ink shape is that list of points, not a text to print.
      const std::vector<model::InkPoint> ink = model::parse_ink_points(shape.text);
      // Ink tests the line colour itself, so no_line does not hide it. These exits return instead
      // of breaking, because the code after the switch would print the point list as text.
      if (!line || ink.size() < 2 || !(at.width > 0) || !(at.height > 0)) return;
      // Points per sheet unit on each axis: a box 100 wide printed 75 points wide gives 0.75, so
      // an ink point at 40 lands 30 points from the left edge. The pen's width follows the
      // horizontal scale.
      const float sx = w / at.width, sy = h / at.height;
      std::vector<pdf::PdfPoint> points;
      points.reserve(ink.size());
      for (const model::InkPoint& q : ink) points.push_back({x + q.x * sx, y + q.y * sy});
      page.draw_polyline(points, std::max(model::ink_pen_width(shape) * sx, 0.25f), *line);
      return;
    }
    default: {
      // Rounded corners are not drawn; icons print as their boxes.
      const std::array<pdf::PdfPoint, 4> points = {pdf::PdfPoint{x, y}, pdf::PdfPoint{x + w, y},
                                                   pdf::PdfPoint{x + w, y + h}, pdf::PdfPoint{x, y + h}};
      page.draw_polygon(points, fill, outline);
      break;
    }
  }
  if (!shape.text.empty()) draw_shape_text(page, at, shape, theme, p, s);
}

}  // namespace page_objects

// Each side is worked out alone: 144 points give 300 pixels, and 2,000 points would give 4,167 and
// are cut to 4,000.
PixelSize print_picture_target(float w, float h) {
  auto side = [](float points) {
    const double px = std::ceil(double(points) / 72.0 * PRINT_PICTURE_PPI);
    // Written so that a value that is not a number fails the test too and gives 1; converting it
    // to an integer would be undefined.
    if (!(px >= 1)) return std::uint32_t{1};
    return static_cast<std::uint32_t>(std::min(px, double(PRINT_PICTURE_MAX_SIDE)));
  };
  return {side(w), side(h)};
}

// Each kind is drawn over the ones before it, and within a kind later objects cover earlier ones.
// The early returns all come before save_state, so the single restore_state at the end matches it.
void draw_page_objects(pdf::PdfPage& page, const PageBlock& block, const model::Sheet& sheet,
                       std::size_t sheet_index, const model::Workbook& workbook, const PrintSheetLookups* lookups) {
  namespace o = page_objects;
  if (sheet.sparklines.empty() && sheet.images.empty() && sheet.shapes.empty() && sheet.charts.empty()) return;
  // Objects are placed by the offsets of this sheet's rows and columns, which mean nothing for a
  // block cut from another sheet.
  if (block.xs.empty() || block.ys.empty() || block.sheet != &sheet) return;
  const o::Frame f = o::frame_of(block, sheet);
  if (!(f.w > 0) || !(f.h > 0)) return;
  const model::Theme& theme = *workbook.theme;
  page.save_state();
  page.clip_rect(f.x, f.y, f.w, f.h);
  o::draw_sparklines(page, block, sheet, sheet_index, workbook, lookups);
  for (const model::Image& image : sheet.images) {
    if (const auto at = o::place(f, sheet, image.anchor)) o::draw_picture(page, *at, image);
  }
  for (const model::Shape& shape : sheet.shapes) {
    if (const auto at = o::place(f, sheet, shape.anchor)) o::draw_shape(page, *at, shape, theme, block.p, block.s);
  }
  const PdfTextMeasure measure{};
  for (const model::Chart& object : sheet.charts) {
    const auto at = o::place(f, sheet, object.anchor);
    // Charts outside the block are skipped before their data is resolved, so a page pays only for
    // the charts it shows.
    if (!at) continue;
    const chart::ChartData data = chart::resolve_chart_data(workbook, sheet_index, object);
    // The chart is laid out at its size in sheet pixels and scaled only when drawn, so its layout
    // does not change with the print scale. A chart 400 wide is built at 400 and prints 300 points
    // wide at p = 0.75.
    const chart::ChartScene scene = chart::build_chart_scene(object, data, at->width, at->height, measure);
    draw_chart_scene(page, scene.shapes, {at->x, at->y, block.p});
  }
  page.restore_state();
}

}  // namespace quorvel::engine
