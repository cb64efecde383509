// Random sequences of drawing operations with arguments read from the input: hostile numbers (NaN,
// infinities, huge and negative sizes), long polylines, empty and odd images, texts of any bytes.
// Whatever is drawn, the file must be whole: its header, every object where the cross-reference
// table says, startxref at the table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "pdf/document.hpp"
#include "pdf/fonts.hpp"

using namespace quorvel::pdf;

namespace {

class Reader {
 public:
  // Long texts and long polylines are allowed a few times an input, so one input cannot take the
  // fuzzer's time limit.
  static constexpr int LONG_ONES = 4;
  int long_ones = 0;

  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t u32() {
    return byte() | std::uint32_t{byte()} << 8 | std::uint32_t{byte()} << 16 | std::uint32_t{byte()} << 24;
  }
  // A number: mostly ordinary page coordinates, sometimes one of the hostile values.
  float number() {
    const std::uint8_t kind = byte();
    switch (kind % 16) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::numeric_limits<float>::infinity();
      case 2:
        return -std::numeric_limits<float>::infinity();
      case 3:
        return static_cast<float>(1e308 * (kind & 16 ? -1 : 1));
      case 4:
        return std::numeric_limits<float>::max() * (kind & 16 ? -1.0f : 1.0f);
      case 5:
        return std::numeric_limits<float>::denorm_min();
      case 6: {
        float f;
        const std::uint32_t bits = u32();
        std::memcpy(&f, &bits, sizeof f);
        return f;
      }
      case 7:
        return -static_cast<float>(byte()) * 3.5f;
      default:
        return static_cast<float>(byte() | (byte() << 8)) / 64.0f;
    }
  }
  std::string text() {
    const std::size_t length = byte();
    std::string out;
    if (length == 255 && long_ones < LONG_ONES) {
      ++long_ones;
      // A long text: a piece repeated up to 64 KiB, past the information dictionary's character cap
      // and the wrap check's length. (A mebibyte reached no more and cost most of each input's time;
      // texts past a page's content limit take seconds each under the instrumentation: the tests draw
      // those.)
      const std::string piece = text().substr(0, 64);
      const std::size_t times = (std::size_t{byte()} << 12) + 1;
      for (std::size_t i = 0; i < times && out.size() < (std::size_t{1} << 16); ++i) out += piece.empty() ? "x" : piece;
      return out;
    }
    for (std::size_t i = 0; i < length && !done(); ++i) out.push_back(static_cast<char>(byte()));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::vector<PdfPoint> points(Reader& in) {
  std::size_t count = in.byte();
  if (count == 255 && in.long_ones < Reader::LONG_ONES) {
    ++in.long_ones;
    count = 10'000;
  }
  std::vector<PdfPoint> out;
  const float x0 = in.number(), y0 = in.number(), step = in.number();
  for (std::size_t i = 0; i < count; ++i) {
    if (i < 8 && !in.done()) {
      out.push_back({in.number(), in.number()});
    } else {
      out.push_back({x0 + step * static_cast<float>(i % 97), y0 + step * static_cast<float>(i % 89)});
    }
  }
  return out;
}

std::vector<float> dashes(Reader& in) {
  std::vector<float> out(in.byte() % 12);
  for (float& v : out) v = in.number();
  return out;
}

std::optional<PdfStroke> stroke(Reader& in) {
  if (in.byte() % 2 == 0) return std::nullopt;
  return PdfStroke{in.u32(), in.number()};
}
std::optional<std::uint32_t> fill(Reader& in) {
  if (in.byte() % 2 == 0) return std::nullopt;
  return in.u32();
}

void check_file(const std::string& file) {
  if (file.compare(0, 15, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") != 0) std::abort();
  const std::size_t at = file.rfind("startxref\n");
  if (at == std::string::npos) std::abort();
  const std::size_t xref = std::strtoull(file.c_str() + at + 10, nullptr, 10);
  if (file.compare(xref, 7, "xref\n0 ") != 0) std::abort();
  const std::size_t size = std::strtoull(file.c_str() + xref + 7, nullptr, 10);
  std::size_t line = file.find('\n', xref + 7) + 1 + 20;
  for (std::size_t n = 1; n < size; ++n, line += 20) {
    if (file[line + 19] != '\n' || file.compare(line + 10, 9, " 00000 n ") != 0) std::abort();
    const std::size_t offset = std::strtoull(file.c_str() + line, nullptr, 10);
    const std::string head = std::to_string(n) + " 0 obj\n";
    if (file.compare(offset, head.size(), head) != 0) std::abort();
  }
  if (file.compare(line, 8, "trailer\n") != 0) std::abort();
}

// Every wrapped line fits, or is a single character that cannot; the lines hold the text's words.
void check_wrap(const std::string& text, StandardFont font, float size, float width) {
  const auto lines = wrap_text_lines(text, font, size, width);
  if (lines.empty()) std::abort();
  if (lines.size() > WRAP_MAX_LINES) return;  // stopped early
  std::size_t characters = 0;
  for (const std::string& line : lines) {
    const std::size_t count = quorvel::core::code_point_count(line);
    characters += count;
    if (count > 1 && !(pdf_text_width(font, size, line) <= width)) std::abort();
  }
  // Breaks and joins only move blanks and line feeds: the other characters all stay.
  std::size_t kept = 0;
  std::size_t breaks = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = quorvel::core::decode_utf8(text, pos);
    ++kept;
    if (c == U' ' || c == U'\n') ++breaks;
  }
  if (characters > kept || characters + breaks < kept) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  PdfDocument document;
  PdfPage* page = nullptr;
  while (!in.done()) {
    const std::uint8_t op = in.byte();
    if (!page || op % 16 == 0) {
      const float w = in.number();
      page = &document.add_page(w, in.number());
      if (op % 16 == 0) continue;
    }
    switch (op % 16) {
      case 1:
        page->save_state();
        break;
      case 2:
        page->restore_state();
        break;
      case 3:
        page->clip_rect(in.number(), in.number(), in.number(), in.number());
        break;
      case 4:
        page->fill_rect(in.number(), in.number(), in.number(), in.number(), in.u32());
        break;
      case 5:
        page->stroke_rect(in.number(), in.number(), in.number(), in.number(), in.number(), in.u32());
        break;
      case 6: {
        const float x1 = in.number(), y1 = in.number(), x2 = in.number(), y2 = in.number(), w = in.number();
        const std::uint32_t color = in.u32();
        page->draw_line(x1, y1, x2, y2, w, color, dashes(in));
        break;
      }
      case 7: {
        const auto p = points(in);
        const float w = in.number();
        const std::uint32_t color = in.u32();
        page->draw_polyline(p, w, color, dashes(in));
        break;
      }
      case 8: {
        const auto p = points(in);
        const auto f = fill(in);
        page->draw_polygon(p, f, stroke(in));
        break;
      }
      case 9: {
        const float cx = in.number(), cy = in.number(), r = in.number();
        const auto f = fill(in);
        page->draw_circle(cx, cy, r, f, stroke(in));
        break;
      }
      case 10:
      case 11: {
        const float x = in.number(), y = in.number(), s = in.number();
        const auto font = static_cast<StandardFont>(in.byte() % STANDARD_FONT_COUNT);
        const std::uint32_t color = in.u32();
        const std::string t = in.text();
        page->draw_text(x, y, s, font, color, t, in.number());
        if (op % 16 == 11 && t.size() <= 4096) check_wrap(t, font, s, in.number());
        break;
      }
      case 12: {
        const float x = in.number(), y = in.number(), w = in.number(), h = in.number();
        const std::uint32_t pw = in.byte() % 64, ph = in.byte() % 64;
        // Sometimes a few samples short, sometimes a few over.
        std::size_t bytes = std::size_t{pw} * ph * 4;
        const std::size_t adjust = in.byte() % 8;
        bytes = adjust < 4 ? bytes - std::min(bytes, adjust) : bytes + adjust;
        std::vector<std::uint8_t> rgba(bytes);
        const std::uint8_t seed = in.byte();
        for (std::size_t i = 0; i < rgba.size(); ++i)
          rgba[i] = static_cast<std::uint8_t>(seed & 1 ? 255 : (i * seed) >> 3);
        // Sometimes a size whose product passes the pixel limit, with too few samples.
        if (seed == 7)
          page->draw_image(x, y, w, h, rgba, 40'000'001, 1);
        else
          page->draw_image(x, y, w, h, rgba, pw, ph);
        break;
      }
      case 13:
        document.title = in.text();
        break;
      case 14:
        document.author = in.text();
        break;
      case 15:
        document.creator = in.text();
        break;
      default:
        break;
    }
  }
  check_file(write_pdf(std::move(document)));
  return 0;
}
