// The icon painter: one drawing per member on a 16 x 16 grid.
//
// Coordinates in the drawings are grid units. Points of a path are mapped into a small array on the
// stack and handed to the painter, which copies them into its frame's point pool, so a warm frame
// allocates nothing here.
//
// Sections:
//   The canvas
//   Shared pieces
//   The drawings, by the groups that show them

#include "ui/icons/icons.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quorvel::ui::icons {

using platform::Color;
using platform::CornerRadii;
using platform::Painter;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;

// Scans the library table in order and compares names exactly, so case and spaces count. The first
// match wins if two entries share a name, and a name with no match, the empty one included unless
// an entry has it, gives `nullopt`.
std::optional<IconKind> icon_from_library_name(std::string_view name) {
  for (const IconLibraryEntry& e : ICON_LIBRARY)
    if (e.name == name) return e.icon;
  return std::nullopt;
}

// Keeps the red, green and blue and lowers only the alpha to 45 percent, so secondary lines follow
// the icon's colour on light and dark backgrounds alike.
Color secondary_tone(Color c) {
  // The added 0.5 turns the cast's truncation into rounding: alpha 255 gives 114.75 + 0.5 =
  // 115.25, stored as 115, and alpha 0 stays 0. The clamp keeps the value in the range of the byte
  // it is cast to.
  const float a = std::clamp(float(c.a) * 0.45f + 0.5f, 0.0f, 255.0f);
  return Color::rgba(c.r, c.g, c.b, std::uint8_t(a));
}

namespace {

// The colours from here to `VIOLET` are fixed accents. They do not follow the colour passed to
// `paint_icon`, so parts drawn in them look the same in every theme and state.
constexpr Color WHITE = Color::rgb(0xFF, 0xFF, 0xFF);
constexpr Color TAN = Color::rgb(0xC8, 0x9B, 0x5C);
constexpr Color GREY = Color::rgb(0x8A, 0x8A, 0x8A);
constexpr Color YELLOW = Color::rgb(0xF2, 0xC3, 0x2E);
constexpr Color BLUE = Color::rgb(0x2B, 0x7C, 0xD3);
constexpr Color RED = Color::rgb(0xD1, 0x3B, 0x2F);
constexpr Color GREEN = Color::rgb(0x10, 0x7C, 0x41);
constexpr Color ORANGE = Color::rgb(0xE8, 0x7D, 0x2B);
constexpr Color LIGHT_BLUE = Color::rgb(0xD6, 0xE6, 0xF7);
constexpr Color LIGHT_GREEN = Color::rgb(0xC6, 0xEF, 0xCE);
constexpr Color LIGHT_RED = Color::rgb(0xFF, 0xC7, 0xCE);
constexpr Color NOTE_YELLOW = Color::rgb(0xFF, 0xF2, 0xA8);
constexpr Color PINK = Color::rgb(0xE9, 0x8A, 0xB8);
constexpr Color PLUM = Color::rgb(0xB6, 0x4E, 0x86);
constexpr Color VIOLET = Color::rgb(0x88, 0x55, 0xC8);
// Stands for "no fill" or "no outline". `rect` tests the alpha of its outline argument, so this
// value leads to an empty stroke there.
constexpr Color NONE = Color::transparent();

using Pts = std::initializer_list<Vec2>;

// ---- The canvas ----


class IconCanvas {
 public:
  // Fits the 16 x 16 grid into the largest centred square of the rectangle, so drawings are not
  // stretched. A 32 x 20 rectangle gives a side of 20, an origin 6 pixels in from the left edge
  // and a scale of 1.25.
  IconCanvas(Painter& p, Rect rect) : p_(p) {
    const float side = std::min(rect.width(), rect.height());
    const Vec2 c = rect.center();
    origin_ = {c.x - side / 2, c.y - side / 2};
    scale_ = side / 16;
    // Line widths grow more slowly than shapes: the factor is 1 up to a side of 16 pixels, 1.5 at
    // 24, and stays at 2 from 32 on. Small icons thus keep their full base width instead of fading
    // to hairlines.
    stroke_k_ = std::clamp(scale_, 1.0f, 2.0f);
  }
  float scale() const { return scale_; }
  // Needed by drawings that call `ring` or `curve`, whose widths are not multiplied by this
  // factor, when the stroke has to match one made by `line` or `polyline`.
  float stroke_factor() const { return stroke_k_; }
  // Grid y grows downwards like the y of the target rectangle. The grid point (8, 8) lands on the
  // rectangle's centre.
  Vec2 at(Vec2 g) const { return {origin_.x + g.x * scale_, origin_.y + g.y * scale_}; }

  // An open polyline of base width 1.15.
  void line(Pts pts, Color c) { polyline(pts, c, 1.15f); }
  // `base` is the width in pixels at a stroke factor of 1; a base of 1.2 in a 24 pixel icon is
  // drawn 1.8 wide. The path stays open, so a drawing that wants a closed outline here repeats its
  // first point.
  void polyline(Pts pts, Color c, float base) { path(pts, c, base, false); }
  void closed(Pts pts, Color c, float base) { path(pts, c, base, true); }
  // Fills without a stroke. A shape that needs an outline too is followed by a `closed` or
  // `polyline` call, in that order, or the fill would cover the inner half of the line.
  void polygon(Pts pts, Color fill) {
    const std::size_t n = map(pts);
    p_.polygon({buf_.data(), n}, fill);
  }
  // Takes points computed at run time, which an initializer list of fixed length cannot hold. They
  // are still in grid units, and points past the buffer's size are dropped.
  void polygon_n(const Vec2* pts, std::size_t count, Color fill) {
    const std::size_t n = std::min(count, buf_.size());
    for (std::size_t i = 0; i < n; ++i) buf_[i] = at(pts[i]);
    p_.polygon({buf_.data(), n}, fill);
  }
  // A rectangle from corner to corner: an optional fill, then an optional 1 px outline inside it.
  void rect(float x0, float y0, float x1, float y1, Color fill, Color outline = NONE) {
    // The first corner must be the top left and the second the bottom right. The corner radius of
    // 1 and the outline width of 1 are passed on as they are, not scaled with the grid.
    const Rect r{at({x0, y0}), at({x1, y1})};
    p_.rect(r, CornerRadii::same(1), fill, outline.a ? Stroke{1, outline, StrokeAlign::Inside} : Stroke{});
  }
  // The point is the centre of the text, not its baseline or left edge. Bold takes precedence when
  // both flags are set.
  void text(float x, float y, std::string_view s, float size, Color c, bool bold = false, bool italic = false) {
    platform::TextEngine* te = p_.text_engine();
    platform::FamilyId family = 0;
    if (te) {
      const std::string_view name = bold ? "cell-bold" : italic ? "cell-italic" : "cell";
      // Falls back from the styled family to the plain "cell" family and then to 0. The "cell"
      // lookup runs even when the first one succeeds, because the argument of `value_or` is
      // evaluated before the call.
      family = te->family(name).value_or(te->family("cell").value_or(0));
    }
    // The size is in grid units, so letters scale with the shapes around them: size 12 in a 24
    // pixel icon is passed on as 18. Without a text engine the call is still made, with family 0.
    p_.text(at({x, y}), platform::Anchor::Center, s, family, size * scale_, c);
  }
  void disc(float x, float y, float r, Color c) { p_.circle(at({x, y}), r * scale_, c); }
  // The radius is in grid units but the width is in pixels and skips the stroke factor. The stroke
  // is centred on the circle, so half of its width lies outside `r`.
  void ring(float x, float y, float r, Color c, float width_px = 1) {
    p_.circle(at({x, y}), r * scale_, NONE, Stroke{width_px, c, StrokeAlign::Centre});
  }
  // `a` and `d` are the ends of the curve, `b` and `c` the points that pull it. As with `ring`,
  // the width is in pixels and goes to the painter without the stroke factor.
  void curve(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col, float width_px) {
    p_.bezier(at(a), at(b), at(c), at(d), Stroke{width_px, col, StrokeAlign::Centre});
  }

 private:
  // Overwrites the buffer from its start on each call. The mapped points therefore hold only until
  // the next `map` or `polygon_n`, and have to be handed to the painter before another shape
  // begins.
  std::size_t map(Pts pts) {
    std::size_t n = 0;
    for (Vec2 g : pts) {
      // Points past the sixteenth are dropped without a sign, which would leave a cut-off shape
      // rather than write past the array.
      if (n == buf_.size()) break;
      buf_[n++] = at(g);
    }
    return n;
  }
  void path(Pts pts, Color c, float base, bool close) {
    const std::size_t n = map(pts);
    // With `close` set the painter joins the last point back to the first. The stroke factor is
    // applied here, so callers pass unscaled base widths.
    p_.path({buf_.data(), n}, close, Stroke{base * stroke_k_, c, StrokeAlign::Centre});
  }

  // Held by reference, so the canvas must not outlive the painter. `paint_icon` keeps to this by
  // making a local canvas for each call.
  Painter& p_;
  Vec2 origin_;
  float scale_ = 1, stroke_k_ = 1;
  // The longest path drawn here is the 13-point half disc of `DarkMode`. A drawing with more than
  // 16 points needs a larger array.
  std::array<Vec2, 16> buf_{};
};

// ---- Shared pieces ----

// A page with an outline in C.
void page(IconCanvas& k, Color c) { k.rect(3, 1.5f, 13, 14.5f, WHITE, c); }

// Lines at 6 and 10 split the square from 2 to 14 into three by three cells of 4 units. The inner
// lines are drawn after the outline and run right up to it.
void cell_grid(IconCanvas& k, Color lines, Color outline) {
  k.rect(2, 2, 14, 14, NONE, outline);
  k.line({{6, 2}, {6, 14}}, lines);
  k.line({{10, 2}, {10, 14}}, lines);
  k.line({{2, 6}, {14, 6}}, lines);
  k.line({{2, 10}, {14, 10}}, lines);
}

void borders_square_and_cross(IconCanvas& k, Color c) {
  k.rect(2.5f, 2.5f, 13.5f, 13.5f, NONE, c);
  k.line({{8, 2.5f}, {8, 13.5f}}, c);
  k.line({{2.5f, 8}, {13.5f, 8}}, c);
}

// The same cross as in `borders_square_and_cross`, without the square, so that an outline of
// another width can be drawn over its ends.
void inner_cross(IconCanvas& k, Color s) {
  k.line({{8, 2.5f}, {8, 13.5f}}, s);
  k.line({{2.5f, 8}, {13.5f, 8}}, s);
}

// The handle starts where the ring ends on the diagonal: 6.5 + 4.5 x 0.7071 is about 9.68, and the
// line begins at 9.8, so the two strokes touch without the handle entering the lens.
void magnifier(IconCanvas& k, Color c) {
  k.ring(6.5f, 6.5f, 4.5f, c);
  k.polyline({{9.8f, 9.8f}, {14, 14}}, c, 2);
}

// Four lines, long and short alternating, aligned by `align` (0 left, 1 centre, 2 right).
void align_lines(IconCanvas& k, Color c, int align) {
  const float ys[] = {3.5f, 6.5f, 9.5f, 12.5f};
  for (int i = 0; i < 4; ++i) {
    const float len = i % 2 == 0 ? 12.0f : 8.0f;
    // Long lines of 12 run from 2 to 14 whatever the alignment, and only the short ones of 8 move:
    // from 2 to 10 on the left, 4 to 12 in the centre and 6 to 14 on the right.
    const float x0 = align == 0 ? 2 : align == 1 ? 8 - len / 2 : 14 - len;
    k.line({{x0, ys[i]}, {x0 + len, ys[i]}}, c);
  }
}

// `y0` is the height of the first line and the others follow 2.5 units apart, so 5 gives lines at
// 5, 7.5 and 10. The vertical alignment icons differ in this start and in the edge line they add.
void three_lines(IconCanvas& k, Color c, float y0) {
  for (int i = 0; i < 3; ++i) k.line({{4, y0 + 2.5f * float(i)}, {12, y0 + 2.5f * float(i)}}, c);
}

// The two middle lines start at 7, which leaves the left side free for the arrow that both indent
// icons draw there.
void indent_lines(IconCanvas& k, Color c) {
  k.line({{2, 3}, {14, 3}}, c);
  k.line({{7, 6.3f}, {14, 6.3f}}, c);
  k.line({{7, 9.6f}, {14, 9.6f}}, c);
  k.line({{2, 13}, {14, 13}}, c);
}

void small_grid(IconCanvas& k, Color c, Color s, float x0, float y0, float x1, float y1, bool highlight) {
  const float w = (x1 - x0) / 3, h = (y1 - y0) / 3;
  // The highlighted middle cell comes before the grid lines so that they stay visible over its
  // fill. For a grid from 1.5 to 11.5 a cell is 3.33 wide and the highlight runs from about 4.83
  // to 8.17.
  if (highlight) k.rect(x0 + w, y0 + h, x0 + 2 * w, y0 + 2 * h, LIGHT_BLUE, c);
  k.rect(x0, y0, x1, y1, NONE, c);
  k.line({{x0 + w, y0}, {x0 + w, y1}}, s);
  k.line({{x0 + 2 * w, y0}, {x0 + 2 * w, y1}}, s);
  k.line({{x0, y0 + h}, {x1, y0 + h}}, s);
  k.line({{x0, y0 + 2 * h}, {x1, y0 + 2 * h}}, s);
}

void outline_bracket(IconCanvas& k, Color c, Color s, std::string_view sign) {
  k.polyline({{3.5f, 2.5f}, {1.5f, 2.5f}, {1.5f, 13.5f}, {3.5f, 13.5f}}, c, 1.1f);
  k.line({{5, 3.5f}, {14, 3.5f}}, s);
  k.line({{5, 6.5f}, {14, 6.5f}}, s);
  // This line stops at 9.5 while the two above reach 14, to leave room for the sign centred at
  // (12, 12).
  k.line({{5, 9.5f}, {9.5f, 9.5f}}, s);
  k.text(12, 12, sign, 8, BLUE, true);
}

void chain_link(IconCanvas& k, Color c, Vec2 centre) {
  // A slanted rounded box: corners along the diagonal (1, -1) and across it.
  const float l = 3.4f, w = 1.6f, r = 0.7071f;
  // `u` is half the length along the slant and `v` half the width across it; `r` is the cosine of
  // 45 degrees. The two come to about (2.40, -2.40) and (1.13, 1.13).
  const Vec2 u{l * r, -l * r}, v{w * r, w * r};
  // Turns a corner given as plus or minus 1 along each axis into a grid point. For the centre (6,
  // 10), `pt(1, 1)` is about (9.54, 8.73).
  auto pt = [&](float a, float b) { return Vec2{centre.x + u.x * a + v.x * b, centre.y + u.y * a + v.y * b}; };
  // The corners go round the box in order. Swapping two neighbours would make the outline cross
  // itself.
  k.closed({pt(1, 1), pt(1, -1), pt(-1, -1), pt(-1, 1)}, c, 1.3f);
}

void sorted_letters(IconCanvas& k, Color c, std::string_view top, std::string_view bottom) {
  k.text(5, 4.5f, top, 6.5f, c, true);
  k.text(5, 11.5f, bottom, 6.5f, c, true);
  // The shaft runs to 11.5 while the head starts at 11; the overlap keeps a gap from showing
  // between them. Other arrows here overlap their heads in the same way.
  k.polyline({{11, 3}, {11, 11.5f}}, BLUE, 1.2f);
  k.polygon({{9, 11}, {13, 11}, {11, 14.5f}}, BLUE);
}

void page_with_hash(IconCanvas& k, Color c, float x0, float y0) {
  k.rect(x0, y0, x0 + 10, y0 + 13, WHITE, c);
  k.text(x0 + 5, y0 + 6.5f, "#", 9, BLUE, true);
}

// The outline is drawn either way, but without the fill whatever lies behind the icon shows
// through. The last polyline adds the crease of the folded corner, whose ends sit on the outline.
void folded_sheet(IconCanvas& k, Color c, bool filled) {
  if (filled) k.polygon({{3, 1.5f}, {10, 1.5f}, {13, 4.5f}, {13, 14.5f}, {3, 14.5f}}, WHITE);
  k.closed({{3, 1.5f}, {10, 1.5f}, {13, 4.5f}, {13, 14.5f}, {3, 14.5f}}, c, 1.1f);
  k.polyline({{10, 1.5f}, {10, 4.5f}, {13, 4.5f}}, c, 1);
}

// Maps kinds that share a picture to the one that has a drawing. It looks up once and does not
// follow chains, so each target must itself be a drawn kind and not another alias.
IconKind canonical(IconKind icon) {
  switch (icon) {
    case IconKind::Magnifier:
    case IconKind::Search: return IconKind::FindSelect;
    case IconKind::TableGrid:
    case IconKind::PrintTitles: return IconKind::Grid;
    case IconKind::PaperSize: return IconKind::Page;
    case IconKind::ColumnChart: return IconKind::Chart;
    case IconKind::Sparkline: return IconKind::LineChart;
    default: return icon;
  }
}

// ---- The drawings, by the groups that show them ----

// The clipboard and the font group.
void paint_clipboard_font_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::Paste:
      k.rect(3, 2.5f, 12, 14.5f, TAN);
      k.rect(5, 1.5f, 10, 4, GREY);
      // Layers build this picture: the board, the clip over its top edge, then a white sheet whose
      // fill hides the board's lower right part. Drawn earlier, the sheet would be covered.
      k.rect(6.5f, 6, 14, 15, WHITE, C);
      k.line({{8, 8.5f}, {12.5f, 8.5f}}, S);
      k.line({{8, 10.5f}, {12.5f, 10.5f}}, S);
      k.line({{8, 12.5f}, {12.5f, 12.5f}}, S);
      break;
    case IconKind::Cut:
      k.ring(5, 12, 2, C);
      k.ring(11, 12, 2, C);
      // Each blade starts about on the edge of its own ring, roughly 1.91 from a centre with
      // radius 2, and leans to the other side, so the two cross at x = 8.
      k.line({{6.3f, 10.6f}, {11.5f, 2}}, C);
      k.line({{9.7f, 10.6f}, {4.5f, 2}}, C);
      break;
    case IconKind::Copy:
      k.rect(2, 1.5f, 10, 11.5f, WHITE, C);
      // The front sheet is drawn second, and its white fill hides the corner of the sheet behind.
      k.rect(6, 4.5f, 14, 14.5f, WHITE, C);
      break;
    case IconKind::FormatPainter:
      k.rect(2, 2, 12, 6, WHITE, C);
      k.polyline({{12, 4}, {14, 4}, {14, 8}, {8, 8}, {8, 10}}, C, 1.2f);
      k.rect(7, 10, 9, 15, C);
      break;
    case IconKind::Bold: k.text(8, 8.5f, "B", 12, C, true); break;
    case IconKind::Italic: k.text(8, 8.5f, "I", 12, C, false, true); break;
    case IconKind::Underline:
      k.text(8, 7.5f, "U", 11, C);
      k.line({{4, 14}, {12, 14}}, C);
      break;
    case IconKind::Strikethrough:
      k.text(8, 8, "ab", 10, C);
      k.line({{2.5f, 8.5f}, {13.5f, 8.5f}}, C);
      break;
    case IconKind::FillColor:
      k.polygon({{3, 7}, {8, 2}, {13, 7}, {8, 12}}, WHITE);
      k.closed({{3, 7}, {8, 2}, {13, 7}, {8, 12}}, C, 1.1f);
      // A drop made of a triangle and a disc: the triangle's base is 2.2 wide, the same as the
      // diameter of the disc below it, so the sides run into the round part.
      k.polygon({{13.5f, 8.5f}, {12.4f, 10.8f}, {14.6f, 10.8f}}, C);
      k.disc(13.5f, 11.2f, 1.1f, C);
      break;
    case IconKind::FontColor: k.text(8, 7, "A", 11, C); break;
    default: break;
  }
}

// The border presets.
void paint_border_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::Borders:
      borders_square_and_cross(k, S);
      // Drawn last and wider than the rest, and half a unit longer at each end, so the bottom edge
      // stands out over the pale square.
      k.polyline({{2, 13.5f}, {14, 13.5f}}, C, 1.6f);
      break;
    case IconKind::AllBorders:
      borders_square_and_cross(k, S);
      borders_square_and_cross(k, C);
      break;
    case IconKind::NoBorder: {
      // Dots 2.2 units apart. The next step would be 13.5, the far corner, which is left out of
      // the list; the loop reaches the other three corners through its fixed coordinates.
      const float ps[] = {2.5f, 4.7f, 6.9f, 9.1f, 11.3f};
      for (float p : ps) {
        k.disc(p, 2.5f, 0.4f, S);
        k.disc(p, 13.5f, 0.4f, S);
        k.disc(2.5f, p, 0.4f, S);
        k.disc(13.5f, p, 0.4f, S);
      }
      // The one corner the loop does not reach, since neither coordinate takes the value 13.5
      // while the other is also 13.5.
      k.disc(13.5f, 13.5f, 0.4f, S);
      break;
    }
    case IconKind::OutsideBorders:
    case IconKind::ThickOutsideBorders:
      inner_cross(k, S);
      // The first point is repeated at the end because `polyline` leaves paths open. The two kinds
      // share this drawing and differ only in the width.
      k.polyline({{2.5f, 2.5f}, {13.5f, 2.5f}, {13.5f, 13.5f}, {2.5f, 13.5f}, {2.5f, 2.5f}}, C,
                 icon == IconKind::OutsideBorders ? 1.2f : 2.2f);
      break;
    default: break;
  }
}

// Alignment, indents, wrapping and merging, and the number formats.
void paint_alignment_number_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::AlignTop:
      k.line({{2, 2.5f}, {14, 2.5f}}, S);
      three_lines(k, C, 5);
      break;
    case IconKind::AlignMiddle: three_lines(k, C, 5.5f); break;
    case IconKind::AlignBottom:
      three_lines(k, C, 6);
      k.line({{2, 13.5f}, {14, 13.5f}}, S);
      break;
    case IconKind::AlignLeft: align_lines(k, C, 0); break;
    case IconKind::AlignCenter: align_lines(k, C, 1); break;
    case IconKind::AlignRight: align_lines(k, C, 2); break;
    case IconKind::Orientation:
      k.text(6, 10, "ab", 8, C);
      k.polyline({{9, 12.5f}, {13.3f, 4}}, BLUE, 1.2f);
      k.polygon({{14.2f, 2}, {11.6f, 4}, {14.4f, 5}}, BLUE);
      break;
    case IconKind::DecreaseIndent:
      indent_lines(k, C);
      // The tip is at the left, at 1.5; `IncreaseIndent` swaps the x values so that its tip is at
      // 5. Both arrows stay in the space that `indent_lines` leaves free.
      k.polygon({{1.5f, 8}, {5, 5.8f}, {5, 10.2f}}, BLUE);
      break;
    case IconKind::IncreaseIndent:
      indent_lines(k, C);
      k.polygon({{5, 8}, {1.5f, 5.8f}, {1.5f, 10.2f}}, BLUE);
      break;
    case IconKind::WrapText:
      k.line({{2, 3.5f}, {14, 3.5f}}, C);
      k.polyline({{2, 8}, {11, 8}}, BLUE, 1.2f);
      // Starts where the straight line ends, at (11, 8), and comes back to (11, 12.5), inside the
      // arrow head that follows.
      k.curve({11, 8}, {14.5f, 8}, {14.5f, 12.5f}, {11, 12.5f}, BLUE, 1.2f);
      k.polygon({{8, 12.5f}, {10.5f, 10.8f}, {10.5f, 14.2f}}, BLUE);
      k.line({{2, 12.5f}, {6, 12.5f}}, C);
      break;
    case IconKind::MergeCenter:
      k.rect(1.5f, 3.5f, 14.5f, 12.5f, NONE, C);
      k.polyline({{4.5f, 8}, {11.5f, 8}}, BLUE, 1.2f);
      k.polygon({{3, 8}, {5, 6.5f}, {5, 9.5f}}, BLUE);
      k.polygon({{13, 8}, {11, 6.5f}, {11, 9.5f}}, BLUE);
      break;
    case IconKind::Accounting: k.text(8, 8, "$", 12, C); break;
    case IconKind::Percent: k.text(8, 8, "%", 11, C); break;
    case IconKind::Comma: k.text(8, 6, ",", 14, C, true); break;
    case IconKind::IncreaseDecimal:
      k.text(5, 5, ".0", 6.5f, C);
      k.text(10, 11, ".00", 6.5f, C);
      k.line({{2, 12}, {5, 12}}, BLUE);
      k.polygon({{1, 12}, {2.8f, 10.6f}, {2.8f, 13.4f}}, BLUE);
      break;
    case IconKind::DecreaseDecimal:
      k.text(6, 5, ".00", 6.5f, C);
      k.text(11, 11, ".0", 6.5f, C);
      k.line({{2, 12}, {5.5f, 12}}, BLUE);
      k.polygon({{7, 12}, {5.2f, 10.6f}, {5.2f, 13.4f}}, BLUE);
      break;
    default: break;
  }
}

// Styles, cells and editing.
void paint_styles_cells_editing_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::ConditionalFormatting:
      k.rect(2, 2, 14, 14, WHITE, C);
      k.rect(4, 4, 8, 6, RED);
      k.rect(4, 7, 10, 9, YELLOW);
      k.rect(4, 10, 12, 12, BLUE);
      break;
    case IconKind::FormatAsTable:
      k.rect(2, 2.5f, 14, 13.5f, WHITE, C);
      // The header band has no outline and goes over the sheet's top edge, so it must come after
      // the white sheet.
      k.rect(2, 2.5f, 14, 5.5f, BLUE);
      k.rect(2, 8.5f, 14, 11, LIGHT_BLUE);
      k.line({{8, 5.5f}, {8, 13.5f}}, S);
      break;
    case IconKind::CellStyles:
      k.rect(2, 2.5f, 14, 7, LIGHT_GREEN, C);
      k.line({{4, 4.75f}, {10, 4.75f}}, C);
      k.rect(2, 9, 14, 13.5f, LIGHT_RED, C);
      k.line({{4, 11.25f}, {10, 11.25f}}, C);
      break;
    case IconKind::InsertCells:
      // The grid ends at 11.5 instead of 14 to make room for the plus in the lower right corner.
      // `DeleteCells` uses the same grid, without the highlight, beside its cross.
      small_grid(k, C, S, 1.5f, 1.5f, 11.5f, 11.5f, true);
      k.polyline({{12.5f, 9.5f}, {12.5f, 15.5f}}, GREEN, 1.5f);
      k.polyline({{9.5f, 12.5f}, {15.5f, 12.5f}}, GREEN, 1.5f);
      break;
    case IconKind::DeleteCells:
      small_grid(k, C, S, 1.5f, 1.5f, 11.5f, 11.5f, false);
      k.polyline({{10.5f, 10.5f}, {14.5f, 14.5f}}, RED, 1.5f);
      k.polyline({{14.5f, 10.5f}, {10.5f, 14.5f}}, RED, 1.5f);
      break;
    case IconKind::FormatCells: small_grid(k, C, S, 2, 2, 14, 14, true); break;
    case IconKind::Sum: k.text(8, 8, "Σ", 13, C); break;
    case IconKind::FillDown:
      k.rect(3, 1.5f, 13, 14.5f, WHITE, C);
      k.polyline({{8, 4}, {8, 10}}, BLUE, 1.4f);
      k.polygon({{5, 9.5f}, {11, 9.5f}, {8, 13}}, BLUE);
      break;
    case IconKind::Clear:
      k.polygon({{3, 11}, {7, 7}, {10, 10}, {6, 14}}, PINK);
      // Shares the edge from (7, 7) to (10, 10) with the polygon before it, so the two colours
      // meet as one slanted block. Move those points in both or in neither.
      k.polygon({{7, 7}, {11, 3}, {14, 6}, {10, 10}}, PLUM);
      k.line({{6, 14.5f}, {14, 14.5f}}, C);
      break;
    case IconKind::SortFilter:
      k.text(4.5f, 4.5f, "A", 6.5f, C, true);
      k.text(4.5f, 11.5f, "Z", 6.5f, C, true);
      k.polyline({{9, 3}, {9, 11.5f}}, BLUE, 1.2f);
      k.polygon({{7.5f, 11}, {10.5f, 11}, {9, 14}}, BLUE);
      k.polygon({{11, 3}, {15, 3}, {13.5f, 6}, {13.5f, 9}, {12.5f, 8.5f}, {12.5f, 6}}, S);
      break;
    case IconKind::FindSelect: magnifier(k, C); break;
    default: break;
  }
}

// The window's own controls: history, saving, navigation, marks and settings.
void paint_chrome_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::Undo:
      k.curve({4, 7}, {9, 3}, {15, 6}, {12, 12.5f}, C, 1.2f);
      k.polygon({{2.5f, 7.5f}, {6.5f, 4.5f}, {6.5f, 9.5f}}, C);
      break;
    case IconKind::Redo:
      // The mirror image of `Undo`: each x is 16 minus the one used there, such as 4 to 12 and 9
      // to 7. A change to one icon needs the same change in the other.
      k.curve({12, 7}, {7, 3}, {1, 6}, {4, 12.5f}, C, 1.2f);
      k.polygon({{13.5f, 7.5f}, {9.5f, 4.5f}, {9.5f, 9.5f}}, C);
      break;
    case IconKind::Save:
      k.closed({{2, 2}, {12, 2}, {14, 4}, {14, 14}, {2, 14}}, C, 1.1f);
      k.rect(5, 2, 11, 6, NONE, C);
      k.rect(4.5f, 9, 11.5f, 14, NONE, C);
      break;
    case IconKind::Home:
      k.polyline({{2, 8}, {8, 2.5f}, {14, 8}}, C, 1.2f);
      k.polyline({{4, 6.5f}, {4, 14}, {12, 14}, {12, 6.5f}}, C, 1.1f);
      k.rect(6.75f, 10, 9.25f, 14, NONE, C);
      break;
    case IconKind::More:
      k.disc(3.5f, 8, 1.2f, C);
      k.disc(8, 8, 1.2f, C);
      k.disc(12.5f, 8, 1.2f, C);
      break;
    case IconKind::ChevronDown: k.polyline({{4.5f, 6.5f}, {8, 10}, {11.5f, 6.5f}}, C, 1.2f); break;
    case IconKind::ChevronUp: k.polyline({{4.5f, 10}, {8, 6.5f}, {11.5f, 10}}, C, 1.2f); break;
    case IconKind::ChevronLeft: k.polyline({{10, 4}, {6, 8}, {10, 12}}, C, 1.2f); break;
    case IconKind::ChevronRight: k.polyline({{6, 4}, {10, 8}, {6, 12}}, C, 1.2f); break;
    case IconKind::Close:
      k.polyline({{4, 4}, {12, 12}}, C, 1.3f);
      k.polyline({{12, 4}, {4, 12}}, C, 1.3f);
      break;
    case IconKind::Check: k.polyline({{3, 8.5f}, {6.5f, 12}, {13, 4.5f}}, C, 1.3f); break;
    case IconKind::Plus:
      k.polyline({{8, 3}, {8, 13}}, C, 1.3f);
      k.polyline({{3, 8}, {13, 8}}, C, 1.3f);
      break;
    case IconKind::Minus: k.polyline({{3, 8}, {13, 8}}, C, 1.3f); break;
    case IconKind::Fx: k.text(8, 8, "fx", 10.5f, C, false, true); break;
    case IconKind::InsertFunction: k.text(8, 8, "fx", 11, C, false, true); break;
    case IconKind::Share:
      k.polyline({{5, 6.5f}, {2.5f, 6.5f}, {2.5f, 14}, {13.5f, 14}, {13.5f, 6.5f}, {11, 6.5f}}, C, 1.1f);
      k.polyline({{8, 11}, {8, 2.5f}}, C, 1.2f);
      k.polyline({{5, 5}, {8, 2}, {11, 5}}, C, 1.2f);
      break;
    case IconKind::Settings:
      k.ring(8, 8, 5, C);
      k.disc(8, 8, 2, C);
      break;
    case IconKind::DarkMode: {
      k.ring(8, 8, 5.5f, C);
      Vec2 half[13];
      for (int i = 0; i <= 12; ++i) {
        // Runs from -90 to +90 degrees in 12 steps of 15. With y growing downwards, point 0 is the
        // top (8, 2.5), point 6 the right side (13.5, 8) and point 12 the bottom (8, 13.5).
        const float a = (float(i) / 12.0f - 0.5f) * 3.14159265f;
        half[i] = {8 + 5.5f * std::cos(a), 8 + 5.5f * std::sin(a)};
      }
      // The polygon's closing edge is the vertical diameter, so the right half of the ring is
      // filled and the left half stays open.
      k.polygon_n(half, 13, C);
      break;
    }
    default: break;
  }
}

// Grids, tables, charts and the objects and texts a sheet holds.
void paint_insert_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::Grid: cell_grid(k, C, C); break;
    case IconKind::Table:
      k.rect(2, 2.5f, 14, 13.5f, WHITE, C);
      k.rect(2, 2.5f, 14, 5.5f, BLUE);
      k.line({{6, 2.5f}, {6, 13.5f}}, S);
      k.line({{2, 9.5f}, {14, 9.5f}}, S);
      break;
    case IconKind::PivotTable:
      k.rect(2, 2.5f, 14, 13.5f, WHITE, C);
      k.rect(2, 2.5f, 14, 5.5f, GREEN);
      k.line({{6, 5.5f}, {6, 13.5f}}, S);
      k.line({{2, 9.5f}, {14, 9.5f}}, S);
      k.polygon({{14, 9.5f}, {14, 13.5f}, {10, 13.5f}}, ORANGE);
      break;
    case IconKind::Chart:
      k.line({{2, 14}, {14, 14}}, C);
      // The three bars share the bottom edge 14, which is the axis line; only their tops differ.
      k.rect(3, 8, 5.5f, 14, BLUE);
      k.rect(6.8f, 4, 9.3f, 14, GREEN);
      k.rect(10.6f, 6, 13.1f, 14, ORANGE);
      break;
    case IconKind::LineChart:
      k.line({{2, 14}, {14, 14}}, S);
      k.polyline({{2, 12}, {5.5f, 7}, {9, 10}, {14, 3}}, BLUE, 1.4f);
      break;
    case IconKind::PieChart:
      k.disc(8, 8, 6, BLUE);
      // A quarter slice from the top to the right, with arc points every 22.5 degrees on the
      // disc's radius of 6. The first is 8 + 6 x sin 22.5 = 10.296 and 8 - 6 x cos 22.5 = 2.457.
      k.polygon({{8, 8}, {8, 2}, {10.296f, 2.457f}, {12.243f, 3.757f}, {13.543f, 5.704f}, {14, 8}}, ORANGE);
      break;
    case IconKind::Scatter:
      k.polyline({{2, 2}, {2, 14}, {14, 14}}, C, 1.1f);
      k.disc(5, 10, 1, BLUE);
      k.disc(7, 6, 1, BLUE);
      k.disc(9, 9, 1, BLUE);
      k.disc(11, 4.5f, 1, BLUE);
      k.disc(13, 7, 1, BLUE);
      break;
    case IconKind::Picture:
      k.rect(2, 3, 14, 13, LIGHT_BLUE, C);
      k.polygon({{3, 12}, {7, 7}, {10, 10}, {11.5f, 8.5f}, {13, 12}}, GREEN);
      k.disc(11, 5.5f, 1.2f, YELLOW);
      break;
    case IconKind::Shapes:
      k.disc(6, 6, 4, BLUE);
      k.rect(7, 7, 14, 14, ORANGE);
      break;
    case IconKind::Link:
      chain_link(k, C, {6, 10});
      // The centres are about 5.66 apart along the slant and each link is 6.8 long, so the two
      // overlap by a little over 1 unit and look joined.
      chain_link(k, C, {10, 6});
      break;
    case IconKind::Comment:
    case IconKind::Note:
      // Only the box is filled, yellow for a note and white for a comment. The outline drawn next
      // adds the tail at the lower left, which has no fill.
      k.polygon({{2, 3}, {14, 3}, {14, 11}, {2, 11}}, icon == IconKind::Note ? NOTE_YELLOW : WHITE);
      k.polyline({{2, 3}, {14, 3}, {14, 11}, {7, 11}, {4, 14}, {4, 11}, {2, 11}, {2, 3}}, C, 1.1f);
      break;
    case IconKind::Text:
      k.rect(2, 2, 14, 14, NONE, C);
      k.text(8, 8.5f, "A", 10, C);
      break;
    case IconKind::Symbol: k.text(8, 8.5f, "Ω", 12, C); break;
    case IconKind::Checkbox:
      k.rect(2.5f, 2.5f, 13.5f, 13.5f, NONE, C);
      k.polyline({{4.5f, 8}, {7, 10.5f}, {11.5f, 5.5f}}, C, 1.3f);
      break;
    case IconKind::Pen:
      k.polygon({{4, 10}, {11, 3}, {13, 5}, {6, 12}}, BLUE);
      // Shares the edge from (4, 10) to (6, 12) with the blue barrel, so the nib joins it without
      // a gap.
      k.polygon({{4, 10}, {6, 12}, {2.5f, 13.5f}}, C);
      break;
    default: break;
  }
}

// Names, auditing and calculation; sorting, filtering and the data tools; outline, protection,
// spelling and the console.
void paint_formulas_data_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::Name:
      k.rect(1.5f, 4, 14.5f, 12, NONE, C);
      k.text(8, 7.8f, "ab", 8, C);
      break;
    case IconKind::Trace:
      k.disc(3.5f, 12.5f, 1.5f, BLUE);
      k.disc(12.5f, 3.5f, 1.5f, BLUE);
      k.polyline({{5, 11}, {10, 6}}, BLUE, 1.2f);
      // The tip lies about 1.56 from the centre of the upper disc, whose radius is 1.5, so the
      // arrow just reaches the dot without covering it.
      k.polygon({{11.4f, 4.6f}, {8.6f, 5.6f}, {10.4f, 7.4f}}, BLUE);
      break;
    case IconKind::Calculator:
      k.rect(3, 1.5f, 13, 14.5f, WHITE, C);
      k.rect(4.5f, 3, 11.5f, 6, LIGHT_BLUE, C);
      // The keys stand in two rows of three, each 2 units square with steps of 2.5 across and 3
      // down. The first and last columns line up with the edges of the display above.
      k.rect(4.5f, 8, 6.5f, 10, C);
      k.rect(7, 8, 9, 10, C);
      k.rect(9.5f, 8, 11.5f, 10, C);
      k.rect(4.5f, 11, 6.5f, 13, C);
      k.rect(7, 11, 9, 13, C);
      k.rect(9.5f, 11, 11.5f, 13, C);
      break;
    case IconKind::Filter: k.polygon({{2, 3}, {14, 3}, {9.5f, 8.5f}, {9.5f, 13.5f}, {6.5f, 12}, {6.5f, 8.5f}}, C); break;
    case IconKind::SortAscending: sorted_letters(k, C, "A", "Z"); break;
    // Only the letters change places; the arrow in `sorted_letters` points down for both orders.
    case IconKind::SortDescending: sorted_letters(k, C, "Z", "A"); break;
    case IconKind::RemoveDuplicates:
      k.rect(2, 3, 11, 6.5f, WHITE, C);
      k.rect(2, 8, 11, 11.5f, WHITE, C);
      k.polyline({{11, 10}, {15, 14}}, RED, 1.4f);
      k.polyline({{15, 10}, {11, 14}}, RED, 1.4f);
      break;
    case IconKind::TextToColumns:
      k.rect(1.5f, 2, 6, 14, NONE, C);
      k.rect(10, 2, 14.5f, 14, NONE, C);
      k.polyline({{6.5f, 8}, {8.6f, 8}}, BLUE, 1.2f);
      k.polygon({{9.8f, 8}, {8.2f, 6.4f}, {8.2f, 9.6f}}, BLUE);
      break;
    case IconKind::Validation:
      k.rect(2, 2, 14, 14, NONE, C);
      k.polyline({{4.5f, 8.5f}, {7, 11}, {12, 5}}, GREEN, 1.5f);
      break;
    case IconKind::Group: outline_bracket(k, C, S, "+"); break;
    // The sign is the minus character, not a hyphen, so the font in use has to hold it.
    case IconKind::Ungroup: outline_bracket(k, C, S, "−"); break;
    case IconKind::Subtotal: outline_bracket(k, C, S, "Σ"); break;
    case IconKind::Lock:
      k.rect(3.5f, 7, 12.5f, 14, YELLOW, C);
      // Both ends of the shackle stop at y = 7, the top edge of the body, so it seems to go into
      // the lock.
      k.polyline({{5.5f, 7}, {5.5f, 4.5f}, {8, 2.5f}, {10.5f, 4.5f}, {10.5f, 7}}, C, 1.2f);
      break;
    case IconKind::Spelling:
      k.text(7, 5.5f, "abc", 7.5f, C);
      k.polyline({{5, 10.5f}, {8, 13.5f}, {14, 8}}, GREEN, 1.5f);
      break;
    case IconKind::Console:
      k.rect(1.5f, 2.5f, 14.5f, 13.5f, NONE, C);
      k.polyline({{4, 6}, {6.5f, 8}, {4, 10}}, GREEN, 1.3f);
      k.line({{8, 10.5f}, {12, 10.5f}}, C);
      break;
    default: break;
  }
}

// Pages, page setup, headers and footers, and the view.
void paint_page_view_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::Page:
      page(k, C);
      k.line({{5, 5}, {11, 5}}, S);
      k.line({{5, 8}, {11, 8}}, S);
      k.line({{5, 11}, {11, 11}}, S);
      break;
    case IconKind::PageBreak:
      page(k, C);
      k.line({{5, 4.5f}, {11, 4.5f}}, S);
      // Runs from 1 to 15, past both edges of the sheet at 3 and 13, which sets the break apart
      // from the text lines.
      k.polyline({{1, 8}, {15, 8}}, BLUE, 1.3f);
      k.line({{5, 11.5f}, {11, 11.5f}}, S);
      break;
    case IconKind::FreezePanes:
      k.rect(2, 2, 14, 5.5f, LIGHT_BLUE);
      // Starts at 5.5, where the band across the top ends, so the two fills meet without
      // overlapping. The outline and the lines come later to stay visible on top of them.
      k.rect(2, 5.5f, 5.5f, 14, LIGHT_BLUE);
      k.rect(2, 2, 14, 14, NONE, C);
      k.line({{9.75f, 2}, {9.75f, 14}}, S);
      k.line({{2, 9.75f}, {14, 9.75f}}, S);
      k.polyline({{5.5f, 2}, {5.5f, 14}}, BLUE, 1.3f);
      k.polyline({{2, 5.5f}, {14, 5.5f}}, BLUE, 1.3f);
      break;
    case IconKind::Theme:
      k.rect(2, 2, 7.5f, 7.5f, BLUE);
      k.rect(8.5f, 2, 14, 7.5f, ORANGE);
      k.rect(2, 8.5f, 7.5f, 14, GREEN);
      k.rect(8.5f, 8.5f, 14, 14, VIOLET);
      break;
    case IconKind::Margins:
      page(k, C);
      k.rect(5, 4, 11, 12, NONE, BLUE);
      break;
    case IconKind::PageOrientation:
      k.rect(2, 1.5f, 9, 12, WHITE, C);
      k.rect(5, 7, 14.5f, 14, WHITE, C);
      break;
    case IconKind::RightToLeft:
      k.rect(2, 2, 14, 6, NONE, C);
      k.line({{6, 2}, {6, 6}}, C);
      k.line({{10, 2}, {10, 6}}, C);
      k.polyline({{13, 11}, {4.5f, 11}}, BLUE, 1.3f);
      k.polygon({{2, 11}, {5, 9}, {5, 13}}, BLUE);
      break;
    case IconKind::PrintArea:
      k.rect(1.5f, 1.5f, 14.5f, 14.5f, NONE, S);
      k.rect(4, 4, 12, 11, LIGHT_BLUE, BLUE);
      break;
    case IconKind::PageHeader:
      page(k, C);
      // Covers the top 3 units of the sheet, outline included, so it has to follow `page`. The
      // footer does the same at the lower end.
      k.rect(3, 1.5f, 13, 4.5f, BLUE);
      break;
    case IconKind::PageFooter:
      page(k, C);
      k.rect(3, 11.5f, 13, 14.5f, BLUE);
      break;
    // This corner gives the same box as `page`, from (3, 1.5) to (13, 14.5).
    case IconKind::PageNumber: page_with_hash(k, C, 3, 1.5f); break;
    case IconKind::PageCount:
      k.rect(5, 0.5f, 15, 13.5f, NONE, S);
      // Drawn second so that its white fill hides the overlapped part of the outline behind, which
      // makes the two look like a stack.
      page_with_hash(k, C, 1.5f, 2.5f);
      break;
    default: break;
  }
}

// The file pages: lists, books, folders, dates and documents, and printing.
void paint_file_icon(IconCanvas& k, IconKind icon, Color C, Color S) {
  switch (icon) {
    case IconKind::List:
      k.rect(2, 3, 4, 5, C);
      k.rect(2, 7, 4, 9, C);
      k.rect(2, 11, 4, 13, C);
      k.line({{6, 4}, {14, 4}}, C);
      k.line({{6, 8}, {14, 8}}, C);
      k.line({{6, 12}, {14, 12}}, C);
      break;
    case IconKind::Book:
      k.rect(2, 2, 14, 14, GREEN);
      k.rect(4, 4, 12, 12, WHITE);
      k.line({{8, 4}, {8, 12}}, GREEN);
      k.line({{4, 8}, {12, 8}}, GREEN);
      break;
    case IconKind::Folder:
      k.polygon({{1.5f, 4}, {6, 4}, {7.5f, 5.5f}, {14.5f, 5.5f}, {14.5f, 13.5f}, {1.5f, 13.5f}}, YELLOW);
      // Repeats the points of the fill above; both lists must change together or the outline
      // leaves the coloured shape.
      k.closed({{1.5f, 4}, {6, 4}, {7.5f, 5.5f}, {14.5f, 5.5f}, {14.5f, 13.5f}, {1.5f, 13.5f}}, C, 1.1f);
      break;
    case IconKind::Calendar:
      k.rect(2, 2.5f, 14, 14, WHITE, C);
      k.rect(2, 2.5f, 14, 5.5f, BLUE);
      k.rect(4, 7, 6, 9, C);
      k.rect(7, 7, 9, 9, C);
      k.rect(10, 7, 12, 9, C);
      k.rect(4, 10.5f, 6, 12.5f, C);
      k.rect(7, 10.5f, 9, 12.5f, C);
      break;
    case IconKind::Clock:
      // `ring` does not apply the stroke factor, so it is multiplied in here to match the hands,
      // which `line` draws with base width 1.15. In a 32 pixel icon both come to 2.3.
      k.ring(8, 8, 6, C, 1.15f * k.stroke_factor());
      k.line({{8, 4.5f}, {8, 8}, {10.8f, 9.6f}}, BLUE);
      break;
    case IconKind::Document:
      folded_sheet(k, C, true);
      k.line({{5, 8}, {11, 8}}, BLUE);
      k.line({{5, 11}, {11, 11}}, S);
      break;
    case IconKind::Back:
      k.ring(8, 8, 6.5f, C);
      k.polyline({{11.5f, 8}, {4.8f, 8}}, C, 1.2f);
      k.polyline({{7.5f, 5.3f}, {4.8f, 8}, {7.5f, 10.7f}}, C, 1.2f);
      break;
    case IconKind::NewDocument: folded_sheet(k, C, false); break;
    case IconKind::OpenFolder:
      k.polyline({{1.5f, 13.5f}, {1.5f, 3}, {6, 3}, {7.5f, 4.5f}, {13, 4.5f}, {13, 7}}, C, 1.1f);
      // The front flap is a closed slanted shape that starts from the lower left corner of the
      // open path before it. Neither has a fill, so the background shows through.
      k.closed({{1.5f, 13.5f}, {4, 7}, {15, 7}, {12.5f, 13.5f}}, C, 1.1f);
      break;
    case IconKind::Info:
      k.ring(8, 8, 6.5f, C);
      k.polyline({{8, 7}, {8, 11.8f}}, C, 1.3f);
      k.disc(8, 4.8f, 0.8f, C);
      break;
    case IconKind::Print:
      k.polyline({{4.5f, 5.5f}, {4.5f, 1.5f}, {11.5f, 1.5f}, {11.5f, 5.5f}}, C, 1.1f);
      k.polyline({{4, 11.5f}, {1.5f, 11.5f}, {1.5f, 5.5f}, {14.5f, 5.5f}, {14.5f, 11.5f}, {12, 11.5f}}, C, 1.1f);
      // Closed by repeating its first point. The path before it stops at x = 4 and 12 along the
      // bottom, which leaves an opening for this sheet to come out of.
      k.polyline({{4.5f, 9}, {4.5f, 14.5f}, {11.5f, 14.5f}, {11.5f, 9}, {4.5f, 9}}, C, 1.1f);
      k.disc(12.3f, 7.6f, 0.6f, C);
      break;
    default: break;
  }
}

}  // namespace

// Sets up the canvas and the paler second tone, resolves aliases and hands the icon to the painter
// of its group. Nothing is kept between calls.
void paint_icon(Painter& painter, Rect rect, IconKind icon, Color colour) {
  IconCanvas k(painter, rect);
  const Color C = colour;
  const Color S = secondary_tone(colour);
  // Must come before the switch: the alias cases at its end draw nothing, so an alias that was not
  // replaced here would leave an empty icon.
  icon = canonical(icon);
  // A new kind needs a case here and a drawing in the group function it is sent to. Those
  // functions end in an empty `default`, so a kind sent to the wrong group, or to one without its
  // drawing, shows up only as a blank icon.
  switch (icon) {
    case IconKind::Paste: case IconKind::Cut: case IconKind::Copy: case IconKind::FormatPainter:
    case IconKind::Bold: case IconKind::Italic: case IconKind::Underline: case IconKind::Strikethrough:
    case IconKind::FillColor: case IconKind::FontColor:
      paint_clipboard_font_icon(k, icon, C, S);
      break;
    case IconKind::Borders: case IconKind::AllBorders: case IconKind::NoBorder: case IconKind::OutsideBorders:
    case IconKind::ThickOutsideBorders:
      paint_border_icon(k, icon, C, S);
      break;
    case IconKind::AlignTop: case IconKind::AlignMiddle: case IconKind::AlignBottom: case IconKind::AlignLeft:
    case IconKind::AlignCenter: case IconKind::AlignRight: case IconKind::Orientation:
    case IconKind::DecreaseIndent: case IconKind::IncreaseIndent: case IconKind::WrapText:
    case IconKind::MergeCenter: case IconKind::Accounting: case IconKind::Percent: case IconKind::Comma:
    case IconKind::IncreaseDecimal: case IconKind::DecreaseDecimal:
      paint_alignment_number_icon(k, icon, C, S);
      break;
    case IconKind::ConditionalFormatting: case IconKind::FormatAsTable: case IconKind::CellStyles:
    case IconKind::InsertCells: case IconKind::DeleteCells: case IconKind::FormatCells: case IconKind::Sum:
    case IconKind::FillDown: case IconKind::Clear: case IconKind::SortFilter: case IconKind::FindSelect:
      paint_styles_cells_editing_icon(k, icon, C, S);
      break;
    case IconKind::Undo: case IconKind::Redo: case IconKind::Save: case IconKind::Home: case IconKind::More:
    case IconKind::ChevronDown: case IconKind::ChevronUp: case IconKind::ChevronLeft:
    case IconKind::ChevronRight: case IconKind::Close: case IconKind::Check: case IconKind::Plus:
    case IconKind::Minus: case IconKind::Fx: case IconKind::InsertFunction: case IconKind::Share:
    case IconKind::Settings: case IconKind::DarkMode:
      paint_chrome_icon(k, icon, C, S);
      break;
    case IconKind::Grid: case IconKind::Table: case IconKind::PivotTable: case IconKind::Chart:
    case IconKind::LineChart: case IconKind::PieChart: case IconKind::Scatter: case IconKind::Picture:
    case IconKind::Shapes: case IconKind::Link: case IconKind::Comment: case IconKind::Note:
    case IconKind::Text: case IconKind::Symbol: case IconKind::Checkbox: case IconKind::Pen:
      paint_insert_icon(k, icon, C, S);
      break;
    case IconKind::Name: case IconKind::Trace: case IconKind::Calculator: case IconKind::Filter:
    case IconKind::SortAscending: case IconKind::SortDescending: case IconKind::RemoveDuplicates:
    case IconKind::TextToColumns: case IconKind::Validation: case IconKind::Group: case IconKind::Ungroup:
    case IconKind::Subtotal: case IconKind::Lock: case IconKind::Spelling: case IconKind::Console:
      paint_formulas_data_icon(k, icon, C, S);
      break;
    case IconKind::Page: case IconKind::PageBreak: case IconKind::FreezePanes: case IconKind::Theme:
    case IconKind::Margins: case IconKind::PageOrientation: case IconKind::RightToLeft:
    case IconKind::PrintArea: case IconKind::PageHeader: case IconKind::PageFooter: case IconKind::PageNumber:
    case IconKind::PageCount:
      paint_page_view_icon(k, icon, C, S);
      break;
    case IconKind::List: case IconKind::Book: case IconKind::Folder: case IconKind::Calendar:
    case IconKind::Clock: case IconKind::Document: case IconKind::Back: case IconKind::NewDocument:
    case IconKind::OpenFolder: case IconKind::Info: case IconKind::Print:
      paint_file_icon(k, icon, C, S);
      break;
    // Aliases never reach here (canonical); listed so that the switch covers every member.
    case IconKind::Magnifier:
    case IconKind::Search:
    case IconKind::TableGrid:
    case IconKind::PrintTitles:
    case IconKind::PaperSize:
    case IconKind::ColumnChart:
    case IconKind::Sparkline: break;
  }
}

}  // namespace quorvel::ui::icons
