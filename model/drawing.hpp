#pragma once
// Floating objects over the grid: their anchors, pictures and drawn shapes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/color.hpp"
#include "model/enum_names.hpp"

namespace quorvel::model {

// How an object follows inserted and deleted rows and columns.
enum class AnchorMode : std::uint8_t {
  MoveAndSize,  // both corners follow their cells
  MoveOnly,     // the anchor cell moves; offsets and size stay
  Absolute,     // nothing changes
};

template <>
struct VariantNames<AnchorMode> {
  static constexpr std::array<std::string_view, 3> names{"MoveAndSize", "MoveOnly", "Absolute"};
};

// Lengths are sheet units (1/96 inch): the object's top-left corner lies dx across and dy down from
// the top-left corner of `cell`, and it covers width x height from there. A negative width or
// height counts as 0 for the geometry.
struct Anchor {
  core::CellRef cell;
  float dx = 0;
  float dy = 0;
  float width = 0;
  float height = 0;
  AnchorMode mode = AnchorMode::MoveAndSize;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// The largest length, either way, that an anchor holds, in sheet units (as a drawing part is read).
inline constexpr float MAX_ANCHOR_LENGTH = 10'000'000.0f;

// The anchor with its four lengths brought into -MAX_ANCHOR_LENGTH ... MAX_ANCHOR_LENGTH; a length
// that is not a number becomes 0. Every road that gives an anchor its lengths from outside (the
// workbook's JSON text, command parameters) passes them through here.
Anchor clamp_anchor(Anchor anchor);

// The bytes of a picture file; immutable and shared by the copies of the sheets that hold it.
using ImageData = std::shared_ptr<const std::vector<std::uint8_t>>;
ImageData make_image_data(std::vector<std::uint8_t> bytes);

struct Image {
  std::uint32_t id = 0;
  Anchor anchor;
  ImageData data;    // null holds no bytes
  std::string mime;  // "image/png", "image/jpeg", ...
  std::string alt;

  std::size_t data_size() const { return data ? data->size() : 0; }
  friend bool operator==(const Image& a, const Image& b);  // data compared by content
};

enum class ShapeKind : std::uint8_t { Rectangle, RoundedRectangle, Ellipse, Triangle, Line, Arrow, TextBox, Icon, Ink };
enum class TextAlign : std::uint8_t { Left, Center, Right };
enum class TextAnchor : std::uint8_t { Top, Middle, Bottom };

template <>
struct VariantNames<ShapeKind> {
  static constexpr std::array<std::string_view, 9> names{"Rectangle", "RoundedRectangle", "Ellipse",
                                                         "Triangle",  "Line",             "Arrow",
                                                         "TextBox",   "Icon",             "Ink"};
};
template <>
struct VariantNames<TextAlign> {
  static constexpr std::array<std::string_view, 3> names{"Left", "Center", "Right"};
};
template <>
struct VariantNames<TextAnchor> {
  static constexpr std::array<std::string_view, 3> names{"Top", "Middle", "Bottom"};
};

// The outline of the text letters: colour and width in points.
struct TextOutline {
  Color color;
  float width = 0;
  friend bool operator==(const TextOutline&, const TextOutline&) = default;
};

// Text and outline format of a shape; none means the drawing's default.
struct ShapeFormat {
  bool no_line = false;
  std::optional<float> font_size;  // points
  bool bold = false;
  bool italic = false;
  std::optional<std::string> font;
  std::optional<Color> text_color;
  std::optional<TextOutline> text_outline;
  std::optional<TextAlign> align;
  std::optional<TextAnchor> anchor;
  bool rtl = false;
  friend bool operator==(const ShapeFormat&, const ShapeFormat&) = default;
};

inline constexpr std::string_view DEFAULT_ICON_NAME = "check";

struct Shape {
  std::uint32_t id = 0;
  ShapeKind kind = ShapeKind::Rectangle;
  Anchor anchor;
  Color fill;
  Color line;
  // The shape's text. For Icon: the icon's name. For Ink: the stroke's points "x,y;x,y;..." with one
  // decimal, in sheet units from the shape's top-left corner.
  std::string text;
  ShapeFormat format;
  friend bool operator==(const Shape&, const Shape&) = default;
};

struct InkPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const InkPoint&, const InkPoint&) = default;
};

// The text of an ink stroke: each point as x and y with one decimal, joined by ",", points by ";".
std::string ink_points_text(const std::vector<InkPoint>& points);
// The points of an ink stroke's text; pairs that do not read as two numbers are skipped.
std::vector<InkPoint> parse_ink_points(std::string_view text);
// The pen width of an ink stroke in sheet units: the red byte of an RGB fill (at least 1), else 2.
float ink_pen_width(const Shape& shape);

}  // namespace quorvel::model
