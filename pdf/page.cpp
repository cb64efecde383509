// The drawing operations of a page: each checks its arguments and appends its content-stream text,
// or does nothing.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "pdf/document.hpp"
#include "pdf/encoders.hpp"
#include "pdf/operators.hpp"

namespace quorvel::pdf {

namespace {

// Page operations turn top-down page coordinates into content-stream text, where y grows upwards,
// so a y is written as the page height minus y. Most build their text in a stack Piece and pass it
// to append(), which adds it to content_ only if the budget grants the bytes. Polylines and
// polygons have no bounded length, so they write straight to content_ and let commit() cut them
// off again if refused. Text and images take their bytes before they store anything. Fonts and
// images used are recorded on the page beside the content, under the numbers the text refers to.
constexpr std::size_t DASH_VALUES = 8;
// Distance of a curve's control points from its end points, as a fraction of the radius: a radius
// of 100 puts them about 55.23 away.
constexpr float CIRCLE_KAPPA = 0.5522848f;
constexpr std::uint32_t MAX_SAVE_DEPTH = 0xFFFFFFFFu;

bool finite(float v) { return std::isfinite(v); }
bool finite_positive(float v) { return std::isfinite(v) && v > 0; }

// The 256 colour components byte / 255 as written, built once.
struct Component {
  // Only the first `length` characters count; the array has a fixed size so that color() can copy
  // it whole.
  char text[PDF_NUMBER_MAX_LENGTH];
  std::uint8_t length;
};
const std::array<Component, 256>& components() {
  // Built on the first call and shared by all pages afterwards; the language makes this
  // initialization happen once even with several threads.
  static const std::array<Component, 256> table = [] {
    std::array<Component, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b].length = static_cast<std::uint8_t>(format_pdf_number(static_cast<float>(b) / 255.0f, t[b].text));
    }
    return t;
  }();
  return table;
}

// A stack buffer an operation's text (or the fixed part of it) is built in and then appended in one
// step. Room for the longest fixed text: a circle with both paints, about 600 bytes.
class Piece {
 public:
  // Neither put() nor number() checks the room left, so only text of bounded length may go through
  // a Piece. Point lists use a new Piece for each point, and a text's string literal bypasses it.
  void put(std::string_view text) {
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  void put(char c) { data_[size_++] = c; }
  void number(float value) { size_ += format_pdf_number(value, data_ + size_); }
  // Each number followed by one blank.
  void numbers(std::initializer_list<float> values) {
    for (const float v : values) {
      number(v);
      put(' ');
    }
  }
  void count(std::uint64_t value) {
    const auto result = std::to_chars(data_ + size_, data_ + sizeof data_, value);
    size_ = static_cast<std::size_t>(result.ptr - data_);
  }
  // The lowest byte is red, then green, then blue: 0x00FF0000 gives red 0, green 0, blue 1. The
  // top byte is never read.
  void color(std::uint32_t color, bool stroke) {
    const auto& table = components();
    for (int shift = 0; shift < 24; shift += 8) {
      const Component& c = table[(color >> shift) & 0xFF];
      // Copies the full array but advances by the real length, so the next character overwrites
      // the surplus. The buffer therefore needs PDF_NUMBER_MAX_LENGTH free bytes here, even for a
      // short number.
      std::memcpy(data_ + size_, c.text, PDF_NUMBER_MAX_LENGTH);
      size_ += c.length;
      put(' ');
    }
    put(stroke ? "RG" : "rg");
  }
  // Works in two passes, because one value that is not finite makes the whole pattern solid, even
  // after visible ones. A pattern of zeros only is not valid in PDF, so a value must still be
  // above 0 once rounded to three decimals: 0.0004 becomes 0.4, rounds to 0 and does not count,
  // while 0.0006 does. With a visible value present, negatives are written as 0, so {-1, 2} gives
  // "[0 2]".
  void dash_array(std::span<const float> dash) {
    const std::span<const float> counted = dash.first(std::min(dash.size(), DASH_VALUES));
    bool visible = false;
    for (const float v : counted) {
      if (!finite(v)) {
        visible = false;
        break;
      }
      if (std::round(std::min(v, 10'000'000.0f) * 1000.0f) > 0) visible = true;
    }
    put('[');
    if (visible) {
      for (std::size_t i = 0; i < counted.size(); ++i) {
        if (i != 0) put(' ');
        number(std::max(counted[i], 0.0f));
      }
    }
    put(']');
  }
  // "{colour RG}\n{width} w [{dash}] 0 d"
  void stroke_setup(std::uint32_t color_value, float width, std::span<const float> dash) {
    color(color_value, true);
    put('\n');
    number(pdf_line_width(width));
    put(" w ");
    dash_array(dash);
    put(" 0 d");
  }
  // Callers make sure that at least one of the two is set; with neither, this would still write
  // the stroke operator.
  void paint(bool filled, bool stroked) {
    put(filled && stroked ? 'B' : filled ? 'f' : 'S');
    put('\n');
  }
  std::string_view text() const { return {data_, size_}; }

 private:
  char data_[1024];
  std::size_t size_ = 0;
};

void append_point(std::string& out, const PdfPoint& point, float page_height, const char* op) {
  Piece piece;
  piece.numbers({point.x, page_height - point.y});
  piece.put(op);
  out.append(piece.text());
}

bool all_finite(std::span<const PdfPoint> points) {
  return std::all_of(points.begin(), points.end(), [](const PdfPoint& p) { return finite(p.x) && finite(p.y); });
}

// NaN and both infinities take the fallback instead of the nearest bound; finite sizes are
// clamped, so 0 becomes 3.
float clamp_page_size(float value, float fallback) {
  return std::isfinite(value) ? std::clamp(value, 3.0f, 14400.0f) : fallback;
}

}  // namespace

void append_pdf_color_operator(std::string& out, std::uint32_t color, bool stroke) {
  Piece piece;
  piece.color(color, stroke);
  out.append(piece.text());
}

std::string pdf_color_operator(std::uint32_t color, bool stroke) {
  std::string out;
  append_pdf_color_operator(out, color, stroke);
  return out;
}

void append_pdf_dash_array(std::string& out, std::span<const float> dash) {
  Piece piece;
  piece.dash_array(dash);
  out.append(piece.text());
}

std::string pdf_dash_array(std::span<const float> dash) {
  std::string out;
  append_pdf_dash_array(out, dash);
  return out;
}

void append_path_points(std::string& out, std::span<const PdfPoint> points, float page_height, bool closed) {
  for (std::size_t i = 0; i < points.size(); ++i) append_point(out, points[i], page_height, i == 0 ? "m " : "l ");
  if (closed) out.push_back('h');
}

// In PDF a width of 0 is the thinnest line the device can draw, not an invisible one, so a bad
// width still leaves a visible stroke.
float pdf_line_width(float width) { return finite_positive(width) ? width : 0.0f; }

PdfPage::PdfPage(float width, float height)
    : width_(clamp_page_size(width, 612.0f)), height_(clamp_page_size(height, 792.0f)) {}

// Looks at the size already written, not at what the next operation adds, so the content can end
// past the limit by the length of an operation. A page without a budget has only its own limit.
bool PdfPage::open() const { return content_.size() <= PDF_PAGE_CONTENT_LIMIT && !(budget_ && budget_->over); }

// `start` must be the content size before the operation's first byte. On refusal everything after
// it goes, so no half-written path stays behind.
void PdfPage::commit(std::size_t start) {
  if (!take(content_.size() - start)) content_.resize(start);
}

bool PdfPage::take(std::uint64_t bytes) { return !budget_ || budget_->take(bytes); }

// The depth grows only once the "q" is paid for and written, so restore_state() cannot write more
// "Q" than there are "q".
void PdfPage::save_state() {
  if (!take(2)) return;
  content_ += "q\n";
  if (save_depth_ != MAX_SAVE_DEPTH) ++save_depth_;
}

void PdfPage::restore_state() {
  if (save_depth_ == 0) return;
  // Always written, past any limit: it closes a level that was opened (and is counted, which may
  // put the count a few bytes over the limit).
  if (budget_) budget_->held += 2;
  content_ += "Q\n";
  --save_depth_;
}

void PdfPage::append(std::string_view text) {
  if (take(text.size())) content_.append(text);
}

// Negative and NaN sizes become 0 and the clip is still written: an empty clip hides what follows,
// whereas skipping it would let that content show uncut.
void PdfPage::clip_rect(float x, float y, float w, float h) {
  if (!open()) return;
  Piece piece;
  piece.numbers({x, height_ - (y + h), w > 0 ? w : 0.0f, h > 0 ? h : 0.0f});
  piece.put("re W n\n");
  append(piece.text());
}

void PdfPage::fill_rect(float x, float y, float w, float h, std::uint32_t fill) {
  if (!finite(x) || !finite(y) || !finite_positive(w) || !finite_positive(h) || !open()) return;
  Piece piece;
  piece.color(fill, false);
  piece.put('\n');
  // PDF places a rectangle by its lower-left corner, while y here is the top edge. On a page 792
  // high, y 100 and h 50 give 642.
  piece.numbers({x, height_ - (y + h), w, h});
  piece.put("re f\n");
  append(piece.text());
}

void PdfPage::stroke_rect(float x, float y, float w, float h, float line_width, std::uint32_t color) {
  // Unlike fill_rect, zero and negative sizes are accepted, since the outline of a flat rectangle
  // is still a line.
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || !open()) return;
  Piece piece;
  piece.stroke_setup(color, line_width, {});
  piece.put('\n');
  piece.numbers({x, height_ - (y + h), w, h});
  piece.put("re S\n");
  append(piece.text());
}

void PdfPage::draw_line(float x1, float y1, float x2, float y2, float line_width, std::uint32_t color,
                        std::span<const float> dash) {
  if (!finite(x1) || !finite(y1) || !finite(x2) || !finite(y2) || !open()) return;
  Piece piece;
  piece.stroke_setup(color, line_width, dash);
  piece.put('\n');
  piece.numbers({x1, height_ - y1});
  piece.put("m ");
  piece.numbers({x2, height_ - y2});
  piece.put("l S\n");
  append(piece.text());
}

void PdfPage::draw_polyline(std::span<const PdfPoint> points, float line_width, std::uint32_t color,
                            std::span<const float> dash) {
  if (points.size() < 2 || !all_finite(points) || !open()) return;
  // The path's length has no bound, so it is written at the end of the content and taken back
  // whole when the document has no room for it.
  const std::size_t start = content_.size();
  Piece head;
  head.stroke_setup(color, line_width, dash);
  // Round joins, for the corners between segments; draw_line has a single segment and needs none.
  head.put(" 1 j\n");
  content_.append(head.text());
  append_path_points(content_, points, height_, false);
  content_ += " S\n";
  commit(start);
}

void PdfPage::draw_polygon(std::span<const PdfPoint> points, std::optional<std::uint32_t> fill,
                           std::optional<PdfStroke> stroke) {
  if (points.size() < 2 || (!fill && !stroke) || !all_finite(points) || !open()) return;
  const std::size_t start = content_.size();
  // Colours, width and dash have to come before the path, as PDF allows no such operators between
  // a path's construction and its painting.
  Piece head;
  if (fill) {
    head.color(*fill, false);
    head.put('\n');
  }
  if (stroke) {
    head.stroke_setup(stroke->color, stroke->width, {});
    head.put(" 1 j\n");
  }
  content_.append(head.text());
  append_path_points(content_, points, height_, true);
  Piece tail;
  tail.put(' ');
  tail.paint(fill.has_value(), stroke.has_value());
  content_.append(tail.text());
  commit(start);
}

void PdfPage::draw_circle(float cx, float cy, float radius, std::optional<std::uint32_t> fill,
                          std::optional<PdfStroke> stroke) {
  if (!finite(cx) || !finite(cy) || !finite_positive(radius) || (!fill && !stroke) || !open()) return;
  Piece piece;
  if (fill) {
    piece.color(*fill, false);
    piece.put('\n');
  }
  if (stroke) {
    piece.stroke_setup(stroke->color, stroke->width, {});
    piece.put('\n');
  }
  const float r = radius;
  const float k = CIRCLE_KAPPA * r;
  const float y = height_ - cy;
  // Four Bézier curves, starting at the rightmost point and passing the top, the left and the
  // bottom back to the start. Each starts where the last ended, so only two control points and an
  // end point are written per curve.
  piece.numbers({cx + r, y});
  piece.put("m ");
  piece.numbers({cx + r, y + k, cx + k, y + r, cx, y + r});
  piece.put("c ");
  piece.numbers({cx - k, y + r, cx - r, y + k, cx - r, y});
  piece.put("c ");
  piece.numbers({cx - r, y - k, cx - k, y - r, cx, y - r});
  piece.put("c ");
  piece.numbers({cx + k, y - r, cx + r, y - k, cx + r, y});
  piece.put("c h ");
  piece.paint(fill.has_value(), stroke.has_value());
  append(piece.text());
}

void PdfPage::draw_text(float x, float y, float size, StandardFont font, std::uint32_t color, std::string_view text,
                        float angle) {
  if (!finite(x) || !finite(y) || !finite_positive(size) || text.empty()) return;
  const std::size_t index = font_index(font) % STANDARD_FONT_COUNT;
  // Recorded before open() is asked, so a font counts as used even when the page takes no more
  // text.
  fonts_used_[index] = true;
  if (!open()) return;
  float c = 1;
  float s = 0;
  // An angle that is not finite draws the text upright instead of dropping it.
  if (angle != 0 && finite(angle)) {
    c = std::cos(angle);
    s = std::sin(angle);
  }
  Piece head;
  head.put("BT\n");
  head.color(color, false);
  head.put("\n/F");
  // Resource names count from 1: CourierBold has index 9 and is written as "/F10".
  head.count(index + 1);
  head.put(' ');
  head.number(std::min(size, 10000.0f));
  head.put(" Tf\n");
  // The sine signs are swapped against the usual counter-clockwise matrix, so a positive angle, in
  // radians, turns the text clockwise on the page.
  head.numbers({c, -s, s, c, x, height_ - y});
  head.put("Tm\n");
  // Measured before anything is written, so a text the document has no room for takes none.
  constexpr std::string_view tail = " Tj\nET\n";
  const std::size_t literal = pdf_literal_string_length(text);
  if (!take(head.text().size() + literal + tail.size())) return;
  content_.append(head.text());
  append_pdf_literal_string(content_, text, literal);
  content_.append(tail);
}

void PdfPage::draw_image(float x, float y, float w, float h, std::span<const std::uint8_t> rgba,
                         std::uint32_t pixel_width, std::uint32_t pixel_height) {
  // Multiplied in 64 bits, because 65536 × 65536 would wrap to 0 in 32 and pass the checks below.
  // The samples are compared by division; surplus ones are allowed and ignored.
  const std::uint64_t pixels = std::uint64_t{pixel_width} * pixel_height;
  if (!finite(x) || !finite(y) || !finite_positive(w) || !finite_positive(h) || pixel_width == 0 || pixel_height == 0 ||
      pixels > PDF_IMAGE_PIXEL_LIMIT || rgba.size() / 4 < pixels) {
    return;
  }
  const auto count = static_cast<std::size_t>(pixels);
  const std::uint8_t* in = rgba.data();
  // Alpha is the high byte of each little-endian pixel word; two pixels are looked at a time.
  static_assert(std::endian::native == std::endian::little);
  bool opaque = true;
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    std::uint64_t pair;
    std::memcpy(&pair, in + 4 * i, sizeof pair);
    // Leaves `i` at the pair that failed, without deciding anything: the loop below looks at that
    // pair again, finds the pixel and clears `opaque`. It also covers the last pixel of an odd
    // count.
    if ((pair & 0xFF000000FF000000ull) != 0xFF000000FF000000ull) break;
  }
  for (; i < count; ++i) {
    if (in[4 * i + 3] != 255) {
      opaque = false;
      break;
    }
  }
  // Paid for before the buffers are allocated: three bytes a pixel for colour and one more if
  // alpha is kept. A 10 × 10 image with transparency costs 400 plus PDF_IMAGE_COST.
  if (!take(PDF_IMAGE_COST + (opaque ? 3 : 4) * pixels)) return;
  PdfImage image;
  image.width = pixel_width;
  image.height = pixel_height;
  image.color.resize(3 * count);
  // Each pixel's four bytes are copied and the next pixel's colour overwrites the alpha; the last
  // pixel takes its three.
  std::uint8_t* color = image.color.data();
  for (std::size_t p = 0; p + 1 < count; ++p, in += 4, color += 3) std::memcpy(color, in, 4);
  // A four-byte copy here would write one byte past the end of the colour buffer. At least one
  // pixel exists, since zero sizes were turned away above.
  std::memcpy(color, in, 3);
  if (!opaque) {
    std::uint8_t* alpha = image.alpha.emplace(count).data();
    // Reads from `rgba` because `in` has moved on to the last pixel. Opaque images leave `alpha`
    // unset.
    for (std::size_t i = 0; i < count; ++i) alpha[i] = rgba[4 * i + 3];
  }
  // Stored before its drawing text is built, so images_.size() is already this image's number,
  // counting from 1: the first is "/Im1".
  images_.push_back(std::move(image));
  if (!open()) return;
  Piece piece;
  // An image fills the unit square, so the matrix scales it to w by h and moves its lower-left
  // corner into place. The "q" and "Q" around it keep that matrix from later operations and do not
  // touch save_depth_.
  piece.put("q ");
  piece.numbers({w});
  piece.put("0 0 ");
  piece.numbers({h, x, height_ - (y + h)});
  piece.put("cm /Im");
  piece.count(images_.size());
  piece.put(" Do Q\n");
  append(piece.text());
}

}  // namespace quorvel::pdf
