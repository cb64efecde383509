// The drawing operations of a page: each checks its arguments and appends its content-stream text,
// or does nothing.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "pdf/document.hpp"
#include "pdf/encoders.hpp"
#include "pdf/operators.hpp"

namespace quorvel::pdf {

namespace {

constexpr std::size_t DASH_VALUES = 8;
constexpr float CIRCLE_KAPPA = 0.5522848f;
constexpr std::uint32_t MAX_SAVE_DEPTH = 0xFFFFFFFFu;

bool finite(float v) { return std::isfinite(v); }
bool finite_positive(float v) { return std::isfinite(v) && v > 0; }

// The 256 colour components byte / 255 as written, built once.
struct Component {
  char text[PDF_NUMBER_MAX_LENGTH];
  std::uint8_t length;
};
const std::array<Component, 256>& components() {
  static const std::array<Component, 256> table = [] {
    std::array<Component, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b].length = static_cast<std::uint8_t>(format_pdf_number(static_cast<float>(b) / 255.0f, t[b].text));
    }
    return t;
  }();
  return table;
}

void append_number(std::string& out, float value) {
  char buffer[PDF_NUMBER_MAX_LENGTH];
  out.append(buffer, format_pdf_number(value, buffer));
}

// The numbers separated by blanks, each followed by one.
void append_numbers(std::string& out, std::initializer_list<float> values) {
  for (const float v : values) {
    append_number(out, v);
    out.push_back(' ');
  }
}

void append_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

bool all_finite(std::span<const PdfPoint> points) {
  return std::all_of(points.begin(), points.end(), [](const PdfPoint& p) { return finite(p.x) && finite(p.y); });
}

void append_stroke_setup(std::string& out, std::uint32_t color, float width, std::span<const float> dash) {
  append_pdf_color_operator(out, color, true);
  out.push_back('\n');
  append_number(out, pdf_line_width(width));
  out += " w ";
  append_pdf_dash_array(out, dash);
  out += " 0 d";
}

void append_paint(std::string& out, bool filled, bool stroked) {
  out.push_back(filled && stroked ? 'B' : filled ? 'f' : 'S');
  out.push_back('\n');
}

float clamp_page_size(float value, float fallback) {
  return std::isfinite(value) ? std::clamp(value, 3.0f, 14400.0f) : fallback;
}

}  // namespace

void append_pdf_color_operator(std::string& out, std::uint32_t color, bool stroke) {
  const auto& table = components();
  for (int shift = 0; shift < 24; shift += 8) {
    const Component& c = table[(color >> shift) & 0xFF];
    out.append(c.text, c.length);
    out.push_back(' ');
  }
  out += stroke ? "RG" : "rg";
}

std::string pdf_color_operator(std::uint32_t color, bool stroke) {
  std::string out;
  append_pdf_color_operator(out, color, stroke);
  return out;
}

void append_pdf_dash_array(std::string& out, std::span<const float> dash) {
  const std::span<const float> counted = dash.first(std::min(dash.size(), DASH_VALUES));
  bool visible = false;
  for (const float v : counted) {
    if (!finite(v)) {
      visible = false;
      break;
    }
    if (std::round(std::min(v, 10'000'000.0f) * 1000.0f) > 0) visible = true;
  }
  out.push_back('[');
  if (visible) {
    for (std::size_t i = 0; i < counted.size(); ++i) {
      if (i != 0) out.push_back(' ');
      append_number(out, std::max(counted[i], 0.0f));
    }
  }
  out.push_back(']');
}

std::string pdf_dash_array(std::span<const float> dash) {
  std::string out;
  append_pdf_dash_array(out, dash);
  return out;
}

void append_path_points(std::string& out, std::span<const PdfPoint> points, float page_height, bool closed) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    append_numbers(out, {points[i].x, page_height - points[i].y});
    out += i == 0 ? "m " : "l ";
  }
  if (closed) out.push_back('h');
}

float pdf_line_width(float width) { return finite_positive(width) ? width : 0.0f; }

PdfPage::PdfPage(float width, float height)
    : width_(clamp_page_size(width, 612.0f)), height_(clamp_page_size(height, 792.0f)) {}

bool PdfPage::open() const { return content_.size() <= PDF_PAGE_CONTENT_LIMIT && !(budget_ && budget_->over); }

void PdfPage::commit(std::size_t start) {
  if (!take(content_.size() - start)) content_.resize(start);
}

bool PdfPage::take(std::uint64_t bytes) {
  if (!budget_) return true;
  if (budget_->over || bytes > PDF_DOCUMENT_LIMIT - budget_->held) {
    budget_->over = true;
    return false;
  }
  budget_->held += bytes;
  return true;
}

void PdfPage::save_state() {
  if (!take(2)) return;
  content_ += "q\n";
  if (save_depth_ != MAX_SAVE_DEPTH) ++save_depth_;
}

void PdfPage::restore_state() {
  if (save_depth_ == 0) return;
  // Always written, past any limit: it closes a level that was opened.
  if (budget_) budget_->held += 2;
  content_ += "Q\n";
  --save_depth_;
}

void PdfPage::clip_rect(float x, float y, float w, float h) {
  if (!open()) return;
  const std::size_t start = content_.size();
  append_numbers(content_, {x, height_ - (y + h), w > 0 ? w : 0.0f, h > 0 ? h : 0.0f});
  content_ += "re W n\n";
  commit(start);
}

void PdfPage::fill_rect(float x, float y, float w, float h, std::uint32_t fill) {
  if (!finite(x) || !finite(y) || !finite_positive(w) || !finite_positive(h) || !open()) return;
  const std::size_t start = content_.size();
  append_pdf_color_operator(content_, fill, false);
  content_.push_back('\n');
  append_numbers(content_, {x, height_ - (y + h), w, h});
  content_ += "re f\n";
  commit(start);
}

void PdfPage::stroke_rect(float x, float y, float w, float h, float line_width, std::uint32_t color) {
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || !open()) return;
  const std::size_t start = content_.size();
  append_stroke_setup(content_, color, line_width, {});
  content_.push_back('\n');
  append_numbers(content_, {x, height_ - (y + h), w, h});
  content_ += "re S\n";
  commit(start);
}

void PdfPage::draw_line(float x1, float y1, float x2, float y2, float line_width, std::uint32_t color,
                        std::span<const float> dash) {
  if (!finite(x1) || !finite(y1) || !finite(x2) || !finite(y2) || !open()) return;
  const std::size_t start = content_.size();
  append_stroke_setup(content_, color, line_width, dash);
  content_.push_back('\n');
  append_numbers(content_, {x1, height_ - y1});
  content_ += "m ";
  append_numbers(content_, {x2, height_ - y2});
  content_ += "l S\n";
  commit(start);
}

void PdfPage::draw_polyline(std::span<const PdfPoint> points, float line_width, std::uint32_t color,
                            std::span<const float> dash) {
  if (points.size() < 2 || !all_finite(points) || !open()) return;
  const std::size_t start = content_.size();
  append_stroke_setup(content_, color, line_width, dash);
  content_ += " 1 j\n";
  append_path_points(content_, points, height_, false);
  content_ += " S\n";
  commit(start);
}

void PdfPage::draw_polygon(std::span<const PdfPoint> points, std::optional<std::uint32_t> fill,
                           std::optional<PdfStroke> stroke) {
  if (points.size() < 2 || (!fill && !stroke) || !all_finite(points) || !open()) return;
  const std::size_t start = content_.size();
  if (fill) {
    append_pdf_color_operator(content_, *fill, false);
    content_.push_back('\n');
  }
  if (stroke) {
    append_stroke_setup(content_, stroke->color, stroke->width, {});
    content_ += " 1 j\n";
  }
  append_path_points(content_, points, height_, true);
  content_.push_back(' ');
  append_paint(content_, fill.has_value(), stroke.has_value());
  commit(start);
}

void PdfPage::draw_circle(float cx, float cy, float radius, std::optional<std::uint32_t> fill,
                          std::optional<PdfStroke> stroke) {
  if (!finite(cx) || !finite(cy) || !finite_positive(radius) || (!fill && !stroke) || !open()) return;
  const std::size_t start = content_.size();
  if (fill) {
    append_pdf_color_operator(content_, *fill, false);
    content_.push_back('\n');
  }
  if (stroke) {
    append_stroke_setup(content_, stroke->color, stroke->width, {});
    content_.push_back('\n');
  }
  const float r = radius;
  const float k = CIRCLE_KAPPA * r;
  const float y = height_ - cy;
  append_numbers(content_, {cx + r, y});
  content_ += "m ";
  append_numbers(content_, {cx + r, y + k, cx + k, y + r, cx, y + r});
  content_ += "c ";
  append_numbers(content_, {cx - k, y + r, cx - r, y + k, cx - r, y});
  content_ += "c ";
  append_numbers(content_, {cx - r, y - k, cx - k, y - r, cx, y - r});
  content_ += "c ";
  append_numbers(content_, {cx + k, y - r, cx + r, y - k, cx + r, y});
  content_ += "c h ";
  append_paint(content_, fill.has_value(), stroke.has_value());
  commit(start);
}

void PdfPage::draw_text(float x, float y, float size, StandardFont font, std::uint32_t color, std::string_view text,
                        float angle) {
  if (!finite(x) || !finite(y) || !finite_positive(size) || text.empty()) return;
  const std::size_t index = font_index(font) % STANDARD_FONT_COUNT;
  fonts_used_[index] = true;
  if (!open()) return;
  float c = 1;
  float s = 0;
  if (angle != 0 && finite(angle)) {
    c = std::cos(angle);
    s = std::sin(angle);
  }
  const std::size_t start = content_.size();
  content_ += "BT\n";
  append_pdf_color_operator(content_, color, false);
  content_ += "\n/F";
  append_unsigned(content_, index + 1);
  content_.push_back(' ');
  append_number(content_, std::min(size, 10000.0f));
  content_ += " Tf\n";
  append_numbers(content_, {c, -s, s, c, x, height_ - y});
  content_ += "Tm\n";
  append_pdf_literal_string(content_, text);
  content_ += " Tj\nET\n";
  commit(start);
}

void PdfPage::draw_image(float x, float y, float w, float h, std::span<const std::uint8_t> rgba,
                         std::uint32_t pixel_width, std::uint32_t pixel_height) {
  const std::uint64_t pixels = std::uint64_t{pixel_width} * pixel_height;
  if (!finite(x) || !finite(y) || !finite_positive(w) || !finite_positive(h) || pixel_width == 0 ||
      pixel_height == 0 || pixels > PDF_IMAGE_PIXEL_LIMIT || rgba.size() / 4 < pixels) {
    return;
  }
  const auto count = static_cast<std::size_t>(pixels);
  const std::uint8_t* in = rgba.data();
  bool opaque = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (in[4 * i + 3] != 255) {
      opaque = false;
      break;
    }
  }
  if (!take(PDF_IMAGE_COST + (opaque ? 3 : 4) * pixels)) return;
  PdfImage image;
  image.width = pixel_width;
  image.height = pixel_height;
  image.color.resize(3 * count);
  std::uint8_t* color = image.color.data();
  for (std::size_t i = 0; i < count; ++i, in += 4, color += 3) {
    color[0] = in[0];
    color[1] = in[1];
    color[2] = in[2];
  }
  if (!opaque) {
    std::uint8_t* alpha = image.alpha.emplace(count).data();
    for (std::size_t i = 0; i < count; ++i) alpha[i] = rgba[4 * i + 3];
  }
  images_.push_back(std::move(image));
  if (!open()) return;
  const std::size_t start = content_.size();
  content_ += "q ";
  append_numbers(content_, {w});
  content_ += "0 0 ";
  append_numbers(content_, {h, x, height_ - (y + h)});
  content_ += "cm /Im";
  append_unsigned(content_, images_.size());
  content_ += " Do Q\n";
  commit(start);
}

}  // namespace quorvel::pdf
