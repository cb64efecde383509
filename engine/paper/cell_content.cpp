// What a printed cell says and where it stands: its picture, or its shown value formatted, coloured,
// sized, marked "#" when a number does not fit, aligned, wrapped or rotated, run over empty
// neighbours, clipped, underlined and struck through.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/text.hpp"
#include "display/cell_box.hpp"
#include "display/display_text.hpp"
#include "engine/paper/page_renderer.hpp"
#include "engine/paper/pdf_text_measure.hpp"
#include "engine/paper/picture_raster.hpp"
#include "model/formula.hpp"
#include "engine/picture_codec.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/render.hpp"
#include "pdf/fonts.hpp"

namespace quorvel::engine {

namespace cell_content {

// A side of 72 points is reduced to 150 pixels, and the 4,000 pixel cap is reached at 1,920
// points.
constexpr std::uint32_t PICTURE_PPI = 150;
constexpr std::uint32_t PICTURE_MAX_TARGET = 4000;

// Draws the picture centred in the cell, inset by 2 * p on each side and scaled to keep its
// proportions. The header's size is tested before anything is decoded, so a picture with an
// oversized header costs no pixel memory. Any failed step leaves the cell blank.
void draw_picture(pdf::PdfPage& page, const model::CellPicture& picture, const PdfRect& r, float p) {
  const float bw = r.w - 4 * p, bh = r.h - 4 * p;
  if (!(bw > 0) || !(bh > 0)) return;
  const std::span<const std::uint8_t> bytes(picture.data.data(), picture.data.size());
  if (bytes.size() > PICTURE_MAX_BYTES) return;
  const auto size = image_size(bytes);
  // The product is taken in 64 bits, because two 32-bit sides could wrap round to a small count
  // and pass the limit.
  if (!size || size->width < 1 || size->height < 1 || size->width > PICTURE_MAX_SIDE ||
      size->height > PICTURE_MAX_SIDE || std::uint64_t(size->width) * size->height > PICTURE_MAX_PIXELS) {
    return;
  }
  if (!check_picture(bytes)) return;
  const auto decoded = decode_picture(bytes);
  if (!decoded) return;
  auto target = [](float points) {
    const double px = std::ceil(double(points) / 72.0 * PICTURE_PPI);
    return static_cast<std::uint32_t>(std::clamp(px, 1.0, double(PICTURE_MAX_TARGET)));
  };
  std::uint32_t w = 0, h = 0;
  const std::vector<std::uint8_t> rgba = reduce_picture_raster(*decoded, target(bw), target(bh), w, h);
  // The smaller ratio wins: a 200 x 100 picture in a 100 x 100 box gets k = 0.5, prints 100 x 50
  // and starts 25 below the box's top. The sides come from the header, while w and h only describe
  // the reduced raster.
  const float k = std::min(bw / float(size->width), bh / float(size->height));
  const float dw = float(size->width) * k, dh = float(size->height) * k;
  page.draw_image(r.x + 2 * p + (bw - dw) / 2, r.y + 2 * p + (bh - dh) / 2, dw, dh, rgba, w, h);
}

// Lines at line feeds, a carriage return before a feed dropped, no empty line after a final feed.
std::vector<std::string> split_feeds(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // Without a further feed nl is npos, and substr then takes the whole rest. "a\r\n\nb" gives
    // "a", "" and "b"; "a\n" gives only "a", because nothing is left when the loop tests again.
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// The first `count` characters of a UTF-8 text, one text each.
std::vector<std::string> characters(std::string_view text, std::size_t count) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size() && out.size() < count) {
    const std::size_t start = pos;
    // decode_utf8 moves pos past one character, and the bytes between the old and new pos are
    // copied as they stand. The loop depends on that step forward.
    core::decode_utf8(text, pos);
    out.emplace_back(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace cell_content

// Settles the text and its size first, then the lines, the clip and the drawing. The width t
// decides shrinking, hashes and overflow, so it has to be measured again after each change of text
// or size. block.p turns sheet pixels into points and block.s scales the font size.
void draw_cell_content(pdf::PdfPage& page, const PageBlock& block, const PrintCell& cell, const PdfRect& rect,
                       bool anchor, const model::Sheet& sheet, const model::Workbook& workbook) {
  using model::HAlign;
  const float p = block.p, s = block.s;
  const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;
  const core::CellRef at{cell.row, cell.col};
  // A picture entry ends the cell's drawing even when its pointer is null, so the value beneath is
  // not printed in either case.
  if (const model::SharedCellPicture* picture = sheet.cell_pictures.lookup(at)) {
    if (*picture) cell_content::draw_picture(page, **picture, rect, p);
    return;
  }
  const core::Value value = model::value_at(sheet, cell.row, cell.col);

  const float indent = float(cell.align.indent) * 9.0f * p;
  const float avail = display::box_text_room(w, p, cell.align.indent);
  float size = std::min(std::max(cell.font.size, 1.0f), 409.0f) * s;
  // An infinite font size was already cut to 409, but one that is not a number passes through both
  // min and max, and would spoil every position computed below.
  if (!std::isfinite(size)) return;
  const pdf::StandardFont font =
      pdf::standard_font(cell_font_family(cell.font.name), cell.font.italic, cell.font.bold);
  display::BoxText shown = display::box_text(workbook, sheet, cell.row, cell.col, value, *cell.num_fmt, avail,
                                             PdfTextMeasure(font, size), cell.cf ? &*cell.cf : nullptr,
                                             display::FormulaView::Paper);
  // The format's fill character prints as one space where there is room for it, and as nothing
  // where there is none: what fits is decided without it, as on the grid.
  if (shown.fill) {
    // The copy is taken before fill_as_one_space changes the text. It is used only when the added
    // space alone makes the text too wide; the 0.01 point allowance absorbs rounding in the
    // widths.
    std::string bare = shown.text;
    display::fill_as_one_space(shown);
    if (!cell.align.wrap && pdf::pdf_text_width(font, size, shown.text) > avail + 0.01f &&
        pdf::pdf_text_width(font, size, bare) <= avail + 0.01f)
      shown.text = std::move(bare);
  }
  std::string text = std::move(shown.text);
  if (text.empty()) return;

  // Colour: the section's (a rule's font colour wins over it), else the font's.
  std::uint32_t color = print_color(cell.font.color, *workbook.theme).value_or(0);
  if (const auto c = display::section_rgb(shown.color)) color = pack_rgb(c->r, c->g, c->b);

  const bool wrap = cell.align.wrap;
  if (!wrap) {
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
  }
  float t = pdf::pdf_text_width(font, size, text);
  // With t = 80, avail = 60 and size 10 the new size is 7.5. The floor of 1 point can leave the
  // text wider than the room, so t is measured rather than assumed equal to avail.
  if (cell.align.shrink && !wrap && t > 0 && t > avail) {
    size = std::max(size * avail / t, 1.0f);
    t = pdf::pdf_text_width(font, size, text);
  }
  // This comes after shrinking, so that the test sees the width the text will really have. The
  // hashes replace the text, which makes t stale once more.
  if (display::shows_hashes(shown, value, wrap, false, t, avail, display::FormulaView::Paper)) {
    text = display::hash_text(avail, PdfTextMeasure(font, size));
    t = pdf::pdf_text_width(font, size, text);
  }
  const float line_h = 1.2f * size;

  enum class H { Left, Center, Right } halign = H::Left;
  switch (cell.align.h) {
    case HAlign::Left:
    case HAlign::Fill:
    case HAlign::Justify: halign = H::Left; break;
    case HAlign::Center:
    case HAlign::CenterAcross:
    case HAlign::Distributed: halign = H::Center; break;
    case HAlign::Right: halign = H::Right; break;
    case HAlign::General:
      halign = value.is_number() ? H::Right : (value.is_bool() || value.is_error()) ? H::Center : H::Left;
      break;
  }

  const int rotation = cell.align.rotation;
  std::vector<std::string> lines;
  if (!wrap) {
    lines.push_back(std::move(text));
  } else if (rotation == 0 || rotation == 255) {
    // The wrapping width is at least one em, which keeps it positive in a cell narrower than its
    // padding. Text turned by 90 degrees runs along the cell's height, so the next branch wraps to
    // h instead.
    lines = pdf::wrap_text_lines(text, font, size, std::max(size, avail));
  } else if (rotation == 90 || rotation == -90) {
    lines = pdf::wrap_text_lines(text, font, size, std::max(size, h - 4 * p));
  } else {
    lines = cell_content::split_feeds(text);
  }
  const float n = float(std::max<std::size_t>(lines.size(), 1));

  // First baseline of unrotated text; the turned layouts below set their own. With h = 30, size
  // 10, p = 0.75 and one line it lies 9.5 below the cell's top for Top, 18.3 for Center and 26.3
  // for Bottom.
  float b0 = 0;
  switch (cell.align.v) {
    case model::VAlign::Top: b0 = y + 2 * p + 0.8f * size; break;
    case model::VAlign::Center:
    case model::VAlign::Justify:
    case model::VAlign::Distributed: b0 = y + (h - n * line_h) / 2 + line_h / 2 + 0.33f * size; break;
    case model::VAlign::Bottom: b0 = y + h - 2 * p - 0.22f * size - (n - 1) * line_h; break;
  }

  // Centre across the following cells that ask for it too.
  double extra = 0;
  // extra adds up the widths of the following columns in sheet pixels, and stops at the first cell
  // that does not continue the run, at the last column or once 20,000 is reached.
  if (cell.align.h == HAlign::CenterAcross && rotation == 0 && !anchor && !wrap) {
    for (std::uint32_t c = cell.col + 1; c <= core::MAX_COL; ++c) {
      if (!display::continues_centre_across(workbook, sheet, cell.row, c)) break;
      extra += model::column_width(sheet, c);
      if (!(extra < 20'000) || c == core::MAX_COL) break;
    }
  }
  const float extra_pt = float(extra * p);

  // Overflow over empty neighbours.
  float left_total = 0, right_total = 0;
  const float needed = t + 4 * p + indent;
  if (!value.is_number() && !anchor && !wrap && rotation != 90 && rotation != -90 && extra == 0 && needed > w) {
    const float excess = needed - w;
    // Adds whole columns until the wanted width is covered or a cell ends the run. An excess of 53
    // points over columns of 36 takes two and returns 72. The signed 64-bit counter lets a step
    // left of column 0 become -1 and end the loop instead of wrapping.
    auto run = [&](int step, float want) {
      float total = 0;
      float remaining = want;
      for (std::int64_t c = std::int64_t(cell.col) + step; c >= 0 && c <= core::MAX_COL; c += step) {
        const std::uint32_t col = static_cast<std::uint32_t>(c);
        if (display::ends_run(sheet, cell.row, col)) break;
        const float cw = model::column_width(sheet, col) * p;
        total += cw;
        remaining -= cw;
        if (total > 20'000 || !(remaining > 0)) break;
      }
      return total;
    };
    if (halign == H::Right) {
      left_total = run(-1, excess);
    } else if (halign == H::Center) {
      left_total = run(-1, excess / 2);
      right_total = run(1, excess / 2);
    } else {
      right_total = run(1, excess);
    }
  }
  const float block_left = block.xs.front(), block_right = block.xs.back();
  // Overflow widens the clip, but not past the block's edges, so the text cannot run into the page
  // margin or repeated title columns.
  const float clip_l = std::max(x - left_total, block_left);
  const float clip_r = std::min(x + w + extra_pt + right_total, block_right);

  // Horizontal lines: where each starts and how wide it is.
  struct Placed {
    float x, width;
  };
  std::vector<Placed> placed;
  bool inside = rotation == 0;
  if (rotation == 0) {
    placed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const float ti = lines.size() == 1 ? t : pdf::pdf_text_width(font, size, lines[i]);
      float xi = x + 2 * p + indent;
      // The indent moves text in from the right here and from the left by default; centred text
      // ignores it and uses the widened span instead.
      if (halign == H::Right) xi = x + w - 2 * p - ti - indent;
      if (halign == H::Center) xi = x + (w + extra_pt - ti) / 2;
      placed.push_back({xi, ti});
      const float base = b0 + float(i) * line_h;
      // A whole em above the baseline and 0.3 em below it (descenders, underlines) hold every glyph.
      inside = inside && xi >= clip_l && xi + ti <= clip_r && base - size >= y && base + 0.3f * size <= y + h;
    }
  }
  // A text that lies wholly inside its clip draws the same without it, at a fraction of the bytes.
  if (!inside) {
    // Opened only when inside is false and closed under the same test at the end. A return added
    // in between would leave the page's saved states unbalanced.
    page.save_state();
    page.clip_rect(clip_l, y, std::max(clip_r - clip_l, 0.0f), h);
  }
  if (rotation == 0) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const float xi = placed[i].x, ti = placed[i].width;
      const float base = b0 + float(i) * line_h;
      if (y - line_h > base || base - size > y + h) continue;
      page.draw_text(xi, base, size, font, color, lines[i]);
      const float lw = std::max(0.06f * size, 0.2f);
      if (cell.font.underline != model::Underline::None) {
        page.draw_line(xi, base + 0.12f * size, xi + ti, base + 0.12f * size, lw, color);
        if (cell.font.underline == model::Underline::Double || cell.font.underline == model::Underline::DoubleAccounting) {
          page.draw_line(xi, base + 0.24f * size, xi + ti, base + 0.24f * size, lw, color);
        }
      }
      if (cell.font.strike) page.draw_line(xi, base - 0.3f * size, xi + ti, base - 0.3f * size, lw, color);
    }
  } else if (rotation == 255) {
    // Stacked text puts one character on each line from the top of the cell, whatever the vertical
    // alignment. Wrapped lines are joined without a break, and at most 500 characters are drawn.
    std::string joined;
    for (const std::string& l : lines) joined += l;
    float base = y + 2 * p + 0.8f * size;
    for (const std::string& ch : cell_content::characters(joined, 500)) {
      if (base > y + h + line_h) break;
      const float cw = pdf::pdf_text_width(font, size, ch);
      page.draw_text(x + (w - cw) / 2, base, size, font, color, ch);
      base += line_h;
    }
  } else {
    const float theta = float(std::clamp(rotation, -90, 90));
    const float rad = theta * std::numbers::pi_v<float> / 180.0f;
    // Text with a positive angle starts at the cell's bottom and other turned text at its top. The
    // sine term shifts the first line right by up to 0.8 em, the full amount at 90 degrees.
    const float base = theta > 0 ? y + h - 2 * p : y + 2 * p + 0.8f * size;
    float lx = x + 2 * p + (theta > 0 ? std::sin(rad) * 0.8f * size : 0.0f);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Lines are placed from left to right. For negative angles the order is reversed, so of
      // three lines the last stands leftmost and the first rightmost.
      const std::size_t i = theta > 0 ? k : lines.size() - 1 - k;
      page.draw_text(lx, base, size, font, color, lines[i], -rad);
      lx += line_h;
    }
  }
  if (!inside) page.restore_state();
}

}  // namespace quorvel::engine
