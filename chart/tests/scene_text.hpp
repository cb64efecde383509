/*
 * Turns a chart scene into strings that a person or a test can compare. Each shape goes through
 * std::visit into one of two function objects, one writing a readable line and the other an SVG
 * element. Both rely on the same helpers for numbers, colours and point lists, so a change of
 * format there alters both outputs. The text dump has a line for every shape, while the drawing
 * leaves out shapes that yield an empty element.
 */
#pragma once
// Test-only views of a scene: a text dump with one shape per line, and an SVG drawing that follows the
// drawers' rules (dashes 4/3, anchors by the text box, baselines 0.78 / 0.35 / -0.21 of the size).

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "chart/scene.hpp"

namespace quorvel::chart::testing {

inline std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  if (s == "-0.00") s = "0.00";
  return s;
}

// Writes red, green, blue and alpha in that order, so an opaque 0x156082 becomes #156082FF.
// paint() relies on these positions.
inline std::string hex(Rgba c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}

inline std::string stroke_text(const std::optional<Stroke>& s) {
  return s ? hex(s->color) + "/" + num(s->width) : std::string("none");
}

// Pairs are joined by a comma and separated by spaces, the form the SVG points attribute expects,
// so the dump and the drawing can share it.
inline std::string points_text(const std::vector<Point>& points) {
  std::string out;
  for (const Point& p : points) {
    if (!out.empty()) out += ' ';
    out += num(p.x) + "," + num(p.y);
  }
  return out;
}

// These words are for the dump. SVG calls the horizontal centre "middle", which is why SvgShape
// maps the anchors itself.
inline const char* anchor_name(HAnchor h) { return h == HAnchor::Start ? "start" : h == HAnchor::Center ? "center" : "end"; }
inline const char* anchor_name(VAnchor v) { return v == VAnchor::Top ? "top" : v == VAnchor::Middle ? "middle" : "bottom"; }

// Has one overload for each alternative of the variant. Adding a shape type without an overload
// here and in SvgShape stops std::visit from compiling.
struct DumpLine {
  std::string operator()(const Rect& r) const {
    return "Rect " + num(r.x) + " " + num(r.y) + " " + num(r.w) + " " + num(r.h) + " radius " + num(r.radius) +
           " fill " + (r.fill ? hex(*r.fill) : std::string("none")) + " stroke " + stroke_text(r.stroke);
  }
  std::string operator()(const Polyline& p) const {
    return "Polyline " + hex(p.color) + " width " + num(p.width) + (p.dashed ? " dashed" : " solid") + " " +
           std::to_string(p.points.size()) + " points " + points_text(p.points);
  }
  std::string operator()(const Polygon& p) const {
    return "Polygon fill " + hex(p.fill) + " stroke " + stroke_text(p.stroke) + " " + std::to_string(p.points.size()) +
           " points " + points_text(p.points);
  }
  std::string operator()(const Wedge& w) const {
    return "Wedge " + num(w.cx) + " " + num(w.cy) + " radii " + num(w.outer_radius) + " " + num(w.inner_radius) +
           " angles " + num(w.start_angle) + " " + num(w.end_angle) + " fill " + hex(w.fill) + " stroke " +
           stroke_text(w.stroke);
  }
  std::string operator()(const Circle& c) const {
    return "Circle " + num(c.cx) + " " + num(c.cy) + " radius " + num(c.radius) + " fill " +
           (c.fill ? hex(*c.fill) : std::string("none")) + " stroke " + stroke_text(c.stroke);
  }
  std::string operator()(const Text& t) const {
    return "Text \"" + t.text + "\" " + num(t.x) + " " + num(t.y) + " size " + num(t.size) + " " + hex(t.color) +
           " angle " + num(t.angle) + (t.bold ? " bold " : " regular ") + anchor_name(t.h_anchor) + "/" +
           anchor_name(t.v_anchor);
  }
};

inline std::string dump_scene(const ChartScene& scene) {
  std::string out;
  for (const ChartShape& s : scene.shapes) out += std::visit(DumpLine{}, s) + "\n";
  return out;
}

// Reads the input once and writes to a separate string, so the ampersands it adds are not escaped
// again. Bytes of multi-byte UTF-8 characters never equal these four characters and pass through
// unchanged.
inline std::string xml_escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Cuts the six colour digits out of the hex text and gives alpha as a separate opacity from 0 to
// 1; alpha 128 becomes 0.50.
inline std::string paint(const char* what, Rgba c) {
  return std::string(what) + "=\"#" + hex(c).substr(1, 6) + "\" " + what + "-opacity=\"" + num(c.a / 255.0) + "\"";
}

inline std::string stroke_attrs(const std::optional<Stroke>& s) {
  if (!s) return "stroke=\"none\"";
  return paint("stroke", s->color) + " stroke-width=\"" + num(s->width) + "\"";
}

// Returns an empty string for a shape with nothing to draw, such as a polyline of one point, and
// scene_svg then skips it.
struct SvgShape {
  std::string operator()(const Rect& r) const {
    return "<rect x=\"" + num(r.x) + "\" y=\"" + num(r.y) + "\" width=\"" + num(r.w) + "\" height=\"" + num(r.h) +
           "\" rx=\"" + num(r.radius) + "\" " + (r.fill ? paint("fill", *r.fill) : std::string("fill=\"none\"")) + " " +
           stroke_attrs(r.stroke) + "/>";
  }
  std::string operator()(const Polyline& p) const {
    if (p.points.size() < 2) return {};
    return "<polyline points=\"" + points_text(p.points) + "\" fill=\"none\" " + paint("stroke", p.color) +
           " stroke-width=\"" + num(p.width) + "\"" + (p.dashed ? " stroke-dasharray=\"4 3\"" : "") +
           " stroke-linejoin=\"round\"/>";
  }
  std::string operator()(const Polygon& p) const {
    if (p.points.size() < 3) return {};
    return "<polygon points=\"" + points_text(p.points) + "\" " + paint("fill", p.fill) + " " + stroke_attrs(p.stroke) +
           "/>";
  }
  std::string operator()(const Wedge& w) const {
    // The sector as a polygon in steps of 0.05 radians, as the screen drawer tessellates it.
    const double sweep = w.end_angle - w.start_angle;
    // A sweep of 3.14 gives 62.8 steps, rounded up to 63. The lower limit keeps a very small
    // sector a real outline, and the upper one bounds the number of points.
    const int segments = std::clamp(int(std::ceil(std::fabs(sweep) / 0.05)), 2, 400);
    std::vector<Point> outline;
    for (int i = 0; i <= segments; ++i) {
      const double a = w.start_angle + sweep * i / segments;
      // Angle 0 points up and angles grow clockwise, because y runs downwards: sine moves x, and
      // cosine is subtracted from y.
      outline.push_back({float(w.cx + w.outer_radius * std::sin(a)), float(w.cy - w.outer_radius * std::cos(a))});
    }
    // The inner arc runs backwards, so that the outline closes without crossing itself. With an
    // inner radius of 0 these points all fall on the centre and the result is a pie slice.
    for (int i = segments; i >= 0; --i) {
      const double a = w.start_angle + sweep * i / segments;
      outline.push_back({float(w.cx + w.inner_radius * std::sin(a)), float(w.cy - w.inner_radius * std::cos(a))});
    }
    return "<polygon points=\"" + points_text(outline) + "\" " + paint("fill", w.fill) + " " + stroke_attrs(w.stroke) +
           "/>";
  }
  std::string operator()(const Circle& c) const {
    return "<circle cx=\"" + num(c.cx) + "\" cy=\"" + num(c.cy) + "\" r=\"" + num(c.radius) + "\" " +
           (c.fill ? paint("fill", *c.fill) : std::string("fill=\"none\"")) + " " + stroke_attrs(c.stroke) + "/>";
  }
  std::string operator()(const Text& t) const {
    if (t.text.empty()) return {};
    const char* anchor = t.h_anchor == HAnchor::Start ? "start" : t.h_anchor == HAnchor::Center ? "middle" : "end";
    // SVG places text by its baseline, so the vertical anchor becomes a shift in font sizes. At
    // size 10 a top anchor puts the baseline 7.8 below y, and a bottom anchor puts it 2.1 above.
    const double shift = t.v_anchor == VAnchor::Top ? 0.78 : t.v_anchor == VAnchor::Middle ? 0.35 : -0.21;
    const double degrees = t.angle * 180.0 / 3.14159265358979323846;
    // The rotation turns about the original x and y, not about the shifted baseline, so the anchor
    // point stays in place at every angle.
    return "<text x=\"" + num(t.x) + "\" y=\"" + num(t.y + shift * t.size) + "\" font-family=\"DejaVu Sans\" font-size=\"" +
           num(t.size) + "\"" + (t.bold ? " font-weight=\"bold\"" : "") + " text-anchor=\"" + anchor + "\" " +
           paint("fill", t.color) + " transform=\"rotate(" + num(degrees) + " " + num(t.x) + " " + num(t.y) + ")\">" +
           xml_escape(t.text) + "</text>";
  }
};

// Zoom enlarges the outer size alone; the viewBox keeps scene units, so the coordinates of the
// shapes need no scaling. A scene 300 wide is shown 600 wide at the default zoom.
inline std::string scene_svg(const ChartScene& scene, float w, float h, float zoom = 2) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(w * zoom) + "\" height=\"" +
                    num(h * zoom) + "\" viewBox=\"0 0 " + num(w) + " " + num(h) + "\">\n";
  // Drawn first, because SVG paints in document order and the white background must lie beneath
  // the shapes.
  out += "<rect x=\"0\" y=\"0\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" fill=\"#FFFFFF\"/>\n";
  for (const ChartShape& s : scene.shapes) {
    const std::string element = std::visit(SvgShape{}, s);
    if (!element.empty()) out += element + "\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace quorvel::chart::testing
