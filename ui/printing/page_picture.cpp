/*
 * Turns a PDF page's content stream into a flat list of marks and draws that list on screen at a
 * chosen scale. PagePicture::read runs ContentReader once and keeps marks in points, with y
 * already pointing down. prepare lays out the texts and uploads the images for one context and
 * scale, and has to run before paint for these to appear. paint walks the marks in order, with a
 * stack of painters for nested clips. The textures live in the context's widget memory and belong
 * to one picture at a time, so preparing another picture takes them over.
 */
#include "ui/printing/page_picture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string_view>

#include "pdf/encoders.hpp"
#include "pdf/standard_font.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/theme/fonts.hpp"

namespace quorvel::ui::printing {

using platform::Color;
using platform::Rect;
using platform::Vec2;

namespace {

// Line segments that replace each Bézier curve.
constexpr int CURVE_STEPS = 8;

// The character of each WinAnsi byte, the inverse of the writer's encoding.
const std::array<char32_t, 256>& win_ansi_characters() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (std::uint32_t b = 0; b < 256; ++b) t[b] = b < 0x80 ? b : U'?';
    for (char32_t c = 0xA0; c < 0x100; ++c) t[c] = c;
    // Bytes 0x80 to 0x9F have no simple formula, so each character is tried against the encoder.
    // The range reaches the highest ones needed, such as the euro sign U+20AC (0x80) and the trade
    // mark sign U+2122 (0x99). A byte no character maps to stays '?'.
    for (char32_t c = 0x100; c < 0x2200; ++c) {
      const std::uint8_t b = pdf::win_ansi_byte(c);
      if (b >= 0x80 && b < 0xA0 && t[b] == U'?') t[b] = c;
    }
    return t;
  }();
  return table;
}

Color packed_color(std::uint32_t c) { return Color::rgb(std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)); }

// Red goes into the lowest byte, as packed_color expects: 1, 0.5, 0 gives 255, 128, 0 and packs to
// 0x0080FF. A value that is not finite counts as 0.
std::uint32_t pack_components(float r, float g, float b) {
  auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255)); };
  return byte(r) | byte(g) << 8 | byte(b) << 16;
}

// Reads a page's content: numbers, names, literal strings, arrays of numbers and operators.
class ContentReader {
 public:
  ContentReader(const pdf::PdfPage& page, std::vector<PageMark>& marks, std::vector<Vec2>& points,
                std::vector<std::string>& texts)
      : text_(page.content()), height_(page.height()), marks_(marks), points_(points), texts_(texts) {}

  // Operands come before their operator: "1 0 0 rg" stores three numbers and then applies rg to
  // them. Numbers are cleared after each operator, while the last name, string and array stay
  // until new ones replace them.
  void run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        ++pos_;
      } else if (c == '(') {
        read_string();
      } else if (c == '[') {
        ++pos_;
        in_array_ = true;
        array_.clear();
      } else if (c == ']') {
        ++pos_;
        in_array_ = false;
      } else if (c == '/') {
        const std::size_t start = ++pos_;
        while (pos_ < text_.size() && !delimiter(text_[pos_])) ++pos_;
        name_ = text_.substr(start, pos_ - start);
      } else if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
        read_number();
      } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !delimiter(text_[pos_])) ++pos_;
        // A stray ')' is a delimiter that no branch above takes; stepping over it keeps the loop
        // from standing still.
        if (pos_ == start) ++pos_;
        apply(text_.substr(start, pos_ - start));
        numbers_.clear();
      }
    }
  }

 private:
  struct State {
    std::uint32_t fill = 0, stroke = 0;
    float width = 1, dash = 0, gap = 0;
    float m[6] = {1, 0, 0, 1, 0, 0};
    // Clips set since the last q, so that Q knows how many Restore marks to add.
    int clips = 0;
  };

  static bool delimiter(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '(' || c == ')' || c == '[' || c == ']' || c == '/';
  }

  void read_number() {
    const std::size_t start = pos_;
    ++pos_;
    while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.')) ++pos_;
    float v = 0;
    const char* first = text_.data() + start;
    // std::from_chars takes a minus sign but no plus. If nothing can be read, v stays 0.
    if (*first == '+') ++first;
    std::from_chars(first, text_.data() + pos_, v);
    (in_array_ ? array_ : numbers_).push_back(v);
  }

  void read_string() {
    string_.clear();
    ++pos_;
    // Balanced parentheses belong to the text: "(a(b)c)" reads as a(b)c. Escaped ones are handled
    // in the branch above the count and do not change it.
    int depth = 1;
    const auto& chars = win_ansi_characters();
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '\\' && pos_ < text_.size()) {
        c = text_[pos_++];
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          // An octal escape has up to three digits: \351 is 3*64 + 5*8 + 1 = 233, byte 0xE9, which
          // becomes U+00E9.
          for (int k = 0; k < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++k)
            v = v * 8 + (text_[pos_++] - '0');
          platform::append_code_point(string_, chars[std::uint8_t(v)]);
          continue;
        }
        switch (c) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          // Other escaped characters, such as a parenthesis or a backslash, stand for themselves.
          default: break;
        }
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        break;
      }
      platform::append_code_point(string_, chars[std::uint8_t(c)]);
    }
  }

  // A missing operand reads as 0, so a short operand list cannot run past the vector.
  float num(std::size_t i) const { return i < numbers_.size() ? numbers_[i] : 0.0f; }
  // PDF measures y upwards from the bottom: on a page 800 high, y 700 becomes 100.
  Vec2 point(float x, float y) const { return {x, height_ - y}; }

  // starts_ and closed_ run in parallel, one entry per subpath; starts_ holds where each begins in
  // path_.
  void start_subpath(Vec2 p) {
    starts_.push_back(std::uint32_t(path_.size()));
    closed_.push_back(false);
    path_.push_back(p);
  }

  void paint(bool fill, bool stroke) {
    // A lone rectangle keeps its own mark, which paint can draw as a rectangle; any other path
    // becomes one mark per subpath.
    const bool only_rect = rect_ && starts_.size() == 1;
    if (only_rect) {
      PageMark m = mark(PageMark::Kind::Rect, fill, stroke);
      m.x = rect_box_.min.x;
      m.y = rect_box_.min.y;
      m.w = rect_box_.width();
      m.h = rect_box_.height();
      marks_.push_back(m);
    } else {
      for (std::size_t i = 0; i < starts_.size(); ++i) {
        const std::uint32_t from = starts_[i];
        // With starts 0 and 4 and seven points, the subpaths are points 0 to 3 and 4 to 6.
        const std::uint32_t to = i + 1 < starts_.size() ? starts_[i + 1] : std::uint32_t(path_.size());
        // A single point has no line or area to draw.
        if (to - from < 2) continue;
        PageMark m = mark(PageMark::Kind::Path, fill, stroke);
        m.closed = closed_[i] || fill;
        // Marks refer to the shared point list by position and count, so points_ may grow without
        // upsetting earlier marks.
        m.first = std::uint32_t(points_.size());
        m.count = to - from;
        points_.insert(points_.end(), path_.begin() + from, path_.begin() + to);
        marks_.push_back(m);
      }
    }
    // Painting ends the path, so the next operator starts from an empty one.
    clear_path();
  }

  PageMark mark(PageMark::Kind kind, bool fill, bool stroke) const {
    PageMark m;
    m.kind = kind;
    m.filled = fill;
    m.stroked = stroke;
    m.fill = state_.fill;
    m.stroke = state_.stroke;
    m.width = state_.width;
    m.dash = state_.dash;
    m.gap = state_.gap;
    return m;
  }

  void clear_path() {
    path_.clear();
    starts_.clear();
    closed_.clear();
    rect_ = false;
  }

  void apply(std::string_view op) {
    if (op == "q") {
      saved_.push_back(state_);
      // The outer count is kept in saved_; starting from 0 makes the matching Q undo only the
      // clips of its own level.
      state_.clips = 0;
    } else if (op == "Q") {
      // Must come before the saved state is put back, as that overwrites the count.
      for (int i = 0; i < state_.clips; ++i) marks_.push_back(PageMark{PageMark::Kind::Restore});
      if (!saved_.empty()) {
        state_ = saved_.back();
        saved_.pop_back();
      }
    } else if (op == "rg" || op == "RG") {
      (op == "rg" ? state_.fill : state_.stroke) = pack_components(num(0), num(1), num(2));
    } else if (op == "w") {
      state_.width = num(0);
    } else if (op == "d") {
      state_.dash = array_.size() >= 1 ? array_[0] : 0;
      // A single number is used for both dash and gap: [3] means 3 on, 3 off. An empty array sets
      // both to 0.
      state_.gap = array_.size() >= 2 ? array_[1] : state_.dash;
    } else if (op == "re") {
      // The operands give the bottom-left corner, while the box needs the top-left. On a page 800
      // high, "10 700 100 50 re" gives a = (10, 50) and a box ending at (110, 100).
      const Vec2 a = point(num(0), num(1) + num(3));
      const Rect box{a, {a.x + num(2), a.y + num(3)}};
      // A second rectangle in the same path clears this, and both are then drawn as paths.
      rect_ = path_.empty();
      rect_box_ = box;
      start_subpath(box.min);
      path_.push_back({box.max.x, box.min.y});
      path_.push_back(box.max);
      path_.push_back({box.min.x, box.max.y});
      closed_.back() = true;
    } else if (op == "m") {
      start_subpath(point(num(0), num(1)));
      rect_ = false;
    } else if (op == "l") {
      if (starts_.empty()) start_subpath(point(num(0), num(1)));
      else path_.push_back(point(num(0), num(1)));
    } else if (op == "c") {
      if (starts_.empty()) return;
      const Vec2 p0 = path_.back(), p1 = point(num(0), num(1)), p2 = point(num(2), num(3)), p3 = point(num(4), num(5));
      // Starts at 1 because p0 is already the last point of the path; at i = 8, t is 1 and the
      // point is p3 itself.
      for (int i = 1; i <= CURVE_STEPS; ++i) {
        const float t = float(i) / CURVE_STEPS, u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        path_.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
      }
    } else if (op == "h") {
      if (!closed_.empty()) closed_.back() = true;
    } else if (op == "f" || op == "f*") {
      paint(true, false);
    } else if (op == "S") {
      paint(false, true);
    } else if (op == "B" || op == "B*") {
      paint(true, true);
    } else if (op == "W" || op == "W*") {
      // Only noted here; the clip mark is made when n ends the path.
      clip_ = true;
    } else if (op == "n") {
      if (clip_ && !path_.empty()) {
        // The clip is the bounding box of the whole path, whatever its shape.
        Rect box{path_.front(), path_.front()};
        for (const Vec2 p : path_) {
          box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
          box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
        }
        PageMark m{PageMark::Kind::Clip};
        m.x = box.min.x;
        m.y = box.min.y;
        m.w = box.width();
        m.h = box.height();
        marks_.push_back(m);
        ++state_.clips;
      }
      clip_ = false;
      clear_path();
    } else if (op == "cm") {
      for (int i = 0; i < 6; ++i) state_.m[i] = num(std::size_t(i));
    } else if (op == "Do") {
      if (name_.size() < 3 || name_.substr(0, 2) != "Im") return;
      long index = 0;
      std::from_chars(name_.data() + 2, name_.data() + name_.size(), index);
      if (index < 1) return;
      // The matrix carries size and place: with a page 800 high and 100 0 0 50 20 700, the image
      // is 100 by 50 at x 20, y 800 - 700 - 50 = 50.
      PageMark m{PageMark::Kind::Image};
      m.x = state_.m[4];
      m.w = state_.m[0];
      m.h = state_.m[3];
      m.y = height_ - state_.m[5] - m.h;
      // Names count from 1 and the image list from 0, so "Im1" is entry 0. paint checks the upper
      // bound.
      m.first = std::uint32_t(index - 1);
      marks_.push_back(m);
    } else if (op == "Tf") {
      int font = 1;
      if (name_.size() >= 2 && name_[0] == 'F') std::from_chars(name_.data() + 1, name_.data() + name_.size(), font);
      // "F1" is font 0; numbers outside the standard set are moved to its nearest end.
      font_ = std::uint8_t(std::clamp(font - 1, 0, int(pdf::STANDARD_FONT_COUNT) - 1));
      size_ = num(0);
    } else if (op == "Tm") {
      for (int i = 0; i < 6; ++i) text_m_[i] = num(std::size_t(i));
    } else if (op == "Tj") {
      PageMark m = mark(PageMark::Kind::Text, true, false);
      m.font = font_;
      m.size = size_;
      m.x = text_m_[4];
      m.y = height_ - text_m_[5];
      // The sign of the sine is turned because y points down here: a quarter turn anticlockwise, 0
      // 1 -1 0, gives minus pi/2.
      m.angle = std::atan2(-text_m_[1], text_m_[0]);
      m.first = std::uint32_t(texts_.size());
      texts_.push_back(string_);
      marks_.push_back(m);
    }
  }

  std::string_view text_;
  float height_;
  std::vector<PageMark>& marks_;
  std::vector<Vec2>& points_;
  std::vector<std::string>& texts_;
  std::size_t pos_ = 0;
  std::vector<float> numbers_, array_;
  bool in_array_ = false;
  std::string_view name_;
  std::string string_;
  State state_;
  std::vector<State> saved_;
  std::vector<Vec2> path_;
  std::vector<std::uint32_t> starts_;
  std::vector<bool> closed_;
  bool rect_ = false, clip_ = false;
  Rect rect_box_;
  std::uint8_t font_ = 0;
  float size_ = 10;
  float text_m_[6] = {1, 0, 0, 1, 0, 0};
};

// The screen family of a standard font.
platform::FamilyId screen_family(platform::TextEngine& text, std::uint8_t index, std::string& name) {
  const int family = index / 4;
  const bool italic = (index & 2) != 0, bold = (index & 1) != 0;
  theme::font_family_for_name(family == 1 ? "Times New Roman" : family == 2 ? "Courier New" : "Arial", bold, italic, name);
  if (auto f = text.family(name)) return *f;
  if (auto f = text.family("cell")) return *f;
  if (auto f = text.family("ui")) return *f;
  return 0;
}

}  // namespace

// The textures of the page the window prepared last, and the picture they belong to.
struct PreviewTextures {
  // 0 means no picture, since serials start at 1.
  std::uint64_t owner = 0;
  std::vector<platform::TextureId> ids;
};

std::unique_ptr<PagePicture> PagePicture::read(const pdf::PdfPage& page) {
  static std::atomic<std::uint64_t> serials{0};
  auto out = std::make_unique<PagePicture>();
  // Unlike an address, a serial is not used again for a later picture, so it can tell whose
  // textures are loaded.
  out->serial_ = ++serials;
  out->width_ = page.width();
  out->height_ = page.height();
  ContentReader(page, out->marks_, out->points_, out->texts_).run();
  out->images_ = page.images();
  return out;
}

void PagePicture::prepare(platform::Context& ctx, float px_per_point) {
  PreviewTextures& kept = ctx.memory().get_or<PreviewTextures>(platform::Id::fixed("quorvel.print_preview_textures"), {});
  // All three must still hold; if another picture was prepared in between, the owner differs and
  // the work is done again.
  if (ctx_ == &ctx && scale_ == px_per_point && kept.owner == serial_) return;
  galleys_.clear();
  baselines_.clear();
  ctx_ = &ctx;
  scale_ = px_per_point;
  platform::TextEngine* engine = &ctx.text();
  std::string family_name;
  // Clips start at 1 for the caller's painter. Counting every Clip mark gives an upper bound for
  // the nesting depth.
  std::size_t clips = 1, longest = 0;
  for (const PageMark& m : marks_) {
    if (m.kind == PageMark::Kind::Clip) ++clips;
    if (m.kind == PageMark::Kind::Path) longest = std::max<std::size_t>(longest, m.count);
    if (m.kind != PageMark::Kind::Text) continue;
    std::shared_ptr<const platform::Galley> g;
    float baseline = 0;
    if (engine != nullptr && m.first < texts_.size()) {
      const float px = std::clamp(m.size * px_per_point, 1.0f, 2000.0f);
      g = engine->layout_text(texts_[m.first], screen_family(*engine, m.font, family_name), px, packed_color(m.fill));
      if (g && !g->rows.empty()) baseline = g->rows.front().baseline;
    }
    // One entry per text mark, null ones included, because paint finds its galley by counting text
    // marks.
    galleys_.push_back(std::move(g));
    baselines_.push_back(baseline);
  }
  // A change of scale alone keeps the textures, as they hold the images at their own pixel size.
  if (kept.owner != serial_) {
    for (const platform::TextureId id : kept.ids) ctx.free_texture(id);
    kept.ids.clear();
    kept.owner = serial_;
    for (const pdf::PdfImage& image : images_) {
      const std::size_t n = std::size_t(image.width) * image.height;
      std::vector<std::uint8_t> rgba(4 * n);
      // Widens RGB to RGBA: pixel 2 goes from bytes 6 to 8 to bytes 8 to 10, with its alpha in 11.
      // Pixels beyond the end of short colour data stay 0, which is transparent.
      for (std::size_t i = 0; i < n && 3 * i + 2 < image.color.size(); ++i) {
        rgba[4 * i] = image.color[3 * i];
        rgba[4 * i + 1] = image.color[3 * i + 1];
        rgba[4 * i + 2] = image.color[3 * i + 2];
        rgba[4 * i + 3] = image.alpha && i < image.alpha->size() ? (*image.alpha)[i] : 255;
      }
      kept.ids.push_back(ctx.load_texture(rgba.data(), int(image.width), int(image.height)));
    }
  }
  textures_ = kept.ids;
  // Reserved here so that paint, which may run every frame, need not grow these buffers.
  scratch_.reserve(longest);
  clips_.reserve(clips);
}

void PagePicture::paint(const platform::Painter& painter, Vec2 origin) const {
  const float k = scale_ > 0 ? scale_ : 1;
  auto at = [&](float x, float y) { return Vec2{origin.x + x * k, origin.y + y * k}; };
  // Lines as thin as a pixel or thinner draw one pixel wide, as a page rendered to pixels shows them.
  auto stroke_of = [&](const PageMark& m) { return platform::Stroke{std::max(m.width * k, 1.0f), packed_color(m.stroke)}; };
  auto dash_of = [&](const PageMark& m) { return platform::Dash{m.dash * k, m.gap * k, 0}; };
  clips_.clear();
  // The caller's painter is the bottom of the stack, and marks draw with the painter on top.
  clips_.push_back(painter);
  std::size_t text = 0;
  for (const PageMark& m : marks_) {
    platform::Painter& p = clips_.back();
    switch (m.kind) {
      case PageMark::Kind::Rect: {
        const Rect r{at(m.x, m.y), at(m.x + m.w, m.y + m.h)};
        if (m.filled) p.rect_filled(r, packed_color(m.fill));
        if (m.stroked) p.rect_stroke(r, stroke_of(m), {}, dash_of(m));
        break;
      }
      case PageMark::Kind::Path: {
        scratch_.clear();
        for (std::uint32_t i = 0; i < m.count; ++i) {
          const Vec2 q = points_[m.first + i];
          scratch_.push_back(at(q.x, q.y));
        }
        if (m.filled) p.polygon(scratch_, packed_color(m.fill), m.stroked ? stroke_of(m) : platform::Stroke{});
        else if (m.count == 2) p.line(scratch_[0], scratch_[1], stroke_of(m), dash_of(m));
        else p.path(scratch_, m.closed, stroke_of(m), dash_of(m));
        break;
      }
      case PageMark::Kind::Text: {
        // Counted before any early exit, so a text without a galley does not shift the ones after
        // it.
        const std::size_t i = text++;
        if (i >= galleys_.size() || !galleys_[i]) break;
        const float b = baselines_[i];
        // The galley turns about its top-left corner; the page turns the text about its baseline start.
        const Vec2 base = at(m.x, m.y);
        // Steps back from the baseline start to the corner: at angle 0 the corner is b above it,
        // at minus pi/2 it is b to the left.
        const Vec2 top{base.x + b * std::sin(m.angle), base.y - b * std::cos(m.angle)};
        p.galley(top, platform::Anchor::LeftTop, galleys_[i], Color::transparent(), m.angle);
        break;
      }
      case PageMark::Kind::Image:
        if (m.first < textures_.size()) p.image(Rect{at(m.x, m.y), at(m.x + m.w, m.y + m.h)}, textures_[m.first]);
        break;
      case PageMark::Kind::Clip:
        // After prepare, the reserved capacity covers every Clip mark of the page.
        if (clips_.size() < clips_.capacity()) clips_.push_back(p.with_clip(Rect{at(m.x, m.y), at(m.x + m.w, m.y + m.h)}));
        break;
      case PageMark::Kind::Restore:
        // The caller's painter is never popped, so clips_.back() always has an element.
        if (clips_.size() > 1) clips_.pop_back();
        break;
    }
  }
}

}  // namespace quorvel::ui::printing
