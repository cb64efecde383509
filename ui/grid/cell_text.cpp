/*
 * Draws the text of one cell: its value becomes display text, which is then laid out wrapped, on a
 * single line or turned. Whether it fits is judged with the page's font measure, while positions
 * come from the screen's text engine, so two widths of the same text are in play. Display texts
 * can be kept between frames in a cache, which has to be tied to the current sheet before anything
 * is stored in it. Single-line text that is too wide may run over neighbouring columns, and the
 * background is repainted under it first.
 */
#include "ui/grid/cell_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "display/cell_box.hpp"
#include "display/display_text.hpp"
#include "engine/paper/pdf_text_measure.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/formula_locale.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/theme/fonts.hpp"

namespace quorvel::ui::grid {

using model::HAlign;
using model::VAlign;
using platform::Color;
using platform::Rect;
using platform::Vec2;

void DisplayTextCache::begin(const model::SharedSheet& sheet, const model::Workbook& workbook, float scale, bool spanish,
                             std::uint32_t name_clash_bits) {
  // Styles are compared by storage, not content, which is cheap; an equal copy stored elsewhere
  // just empties the cache.
  bool same = sheet_ && sheet && styles_ && styles_->shares_storage_with(workbook.styles) &&
              dates_ == workbook.date_system && scale_ == scale && spanish_ == spanish && clash_bits_ == name_clash_bits;
  // Another version of the sheet: its cells are checked band by band as they are looked up; what
  // the sheet as a whole decides must be the same.
  if (same && sheet_ != sheet)
    same = sheet_->show_formulas == sheet->show_formulas && sheet_->show_zeros == sheet->show_zeros &&
           sheet_->spill_values.shares_storage_with(sheet->spill_values) &&
           (!sheet->show_formulas || (sheet_->protection.has_value() == sheet->protection.has_value() &&
                                      sheet_->spill_areas.shares_storage_with(sheet->spill_areas)));
  // The size is checked only here, so a frame may pass 250,000 entries; the next call then empties
  // everything, even if nothing else changed.
  if (same && entries_.size() < 250'000) {
    // The new record is taken over even when entries stay, because lookups compare each entry's
    // band with the bands of this sheet.
    sheet_ = sheet;
    return;
  }
  entries_.clear();
  sheet_ = sheet;
  styles_ = workbook.styles;
  dates_ = workbook.date_system;
  scale_ = scale;
  spanish_ = spanish;
  clash_bits_ = name_clash_bits;
}

// Needs a sheet to have been named. Null means the sheet stores no band for that row.
const model::SharedBand* DisplayTextCache::band_of(std::uint32_t row) const {
  const model::BandMap& bands = sheet_->cells.bands();
  const auto it = bands.find(model::band_of_row(row));
  return it == bands.end() ? nullptr : &it->second;
}

const DisplayText* DisplayTextCache::find(std::uint32_t row, std::uint32_t col, float available, float digit,
                                          std::string_view number_format) const {
  if (!sheet_) return nullptr;
  // The row fills the upper 32 bits and the column the lower: row 2, column 3 gives
  // 0x0000000200000003. The row is widened before the shift, or its bits would be lost.
  const auto it = entries_.find((std::uint64_t(row) << 32) | col);
  if (it == entries_.end()) return nullptr;
  const Entry& e = it->second;
  // Exact float comparison is intended: the same inputs give the same numbers each frame, and any
  // change of width must miss.
  if (e.available != available || e.digit != digit || e.number_format != number_format) return nullptr;
  const model::SharedBand* band = band_of(row);
  // Comparing addresses is enough, since the entry holds its own reference to the band and the
  // address cannot be reused meanwhile. An edit that gives the row another band thus misses.
  if ((band ? band->get() : nullptr) != e.band.get()) return nullptr;
  return &e.text;
}

// Replaces whatever the cell had before. Unlike the lookup, this does not test for a sheet, so one
// must have been named.
const DisplayText& DisplayTextCache::store(std::uint32_t row, std::uint32_t col, float available, float digit,
                                           std::string_view number_format, DisplayText text) {
  ++misses_;
  Entry& e = entries_[(std::uint64_t(row) << 32) | col];
  e.available = available;
  e.digit = digit;
  const model::SharedBand* band = band_of(row);
  e.band = band ? *band : nullptr;
  e.number_format.assign(number_format);
  e.text = std::move(text);
  return e.text;
}

float font_pixels(float points, float s) {
  // NaN and infinite sizes become 11 points. At scale 1, 11 points give 11 × 96 / 72 = 14.67
  // pixels.
  const float pt = std::isfinite(points) ? std::clamp(points, 1.0f, 409.0f) : 11.0f;
  return s * pt * 96.0f / 72.0f;
}

int usable_rotation(int rotation) {
  // 255 lies outside the degree range but passes as a special value, which the painting code
  // places like upright text. Anything else, such as 120, becomes 0.
  if (rotation == 255 || (rotation >= -90 && rotation <= 90)) return rotation;
  return 0;
}

platform::FamilyId cell_font_family(platform::TextEngine& text, std::string_view name, bool bold, bool italic) {
  // Runs for every painted cell: the name is built in a string that keeps its capacity.
  thread_local std::string family;
  theme::font_family_for_name(name, bold, italic, family);
  // The first family the engine knows wins; id 0 is the last resort, so the caller gets an id in
  // any case.
  if (auto f = text.family(family)) return *f;
  if (auto f = text.family("cell")) return *f;
  if (auto f = text.family("ui")) return *f;
  return 0;
}

float filter_button_reserve(float s, std::uint16_t zoom) {
  // From 100 % zoom upwards this is 16.67 × s; at 50 % it is 33.33 × s. The floor of 0.1 keeps a
  // zoom of 0 from dividing by zero.
  return s * 16.666666f / std::min(1.0f, std::max(0.1f, float(zoom) / 100.0f));
}

namespace {

// The value a cell shows: an array shows its first element.
const core::Value& shown_value(const core::Value& v) {
  // Returns a reference into the value passed in, which must therefore stay alive. An empty array
  // is returned as it is.
  if (v.is_array() && !v.as_array().data.empty()) return v.as_array().data.front();
  return v;
}

DisplayText display_text(const PaintedCell& cell, const core::Value& value, float available,
                         const display::TextMeasure& measure, const CellTextContext& ctx) {
  const std::string& code = cell.format.style().num_fmt_code();
  DisplayText out;
  // A check box is drawn in place of its value.
  if (code == "checkbox" && (value.is_bool() || value.is_empty()) &&
      !display::formula_shown(*ctx.workbook, *ctx.sheet, cell.row, cell.col))
    return out;
  // Only the base part is assigned, leaving the screen colour to be set below.
  static_cast<display::BoxText&>(out) = display::box_text(*ctx.workbook, *ctx.sheet, cell.row, cell.col, value, code,
                                                          available, measure, cell.format.cf ? &*cell.format.cf : nullptr,
                                                          display::FormulaView::Grid);
  if (out.formula) out.text = localize_formula_text(out.text, ctx.spanish, NameClashes{ctx.name_clash_bits});
  if (const auto rgb = display::section_rgb(out.color)) out.screen_color = Color::rgb(rgb->r, rgb->g, rgb->b);
  return out;
}

struct Turned {
  float minx, maxx, miny, maxy;
};
// Turns the four corners about the top left one and takes their extremes. A 100 × 20 box at -90
// degrees spans x 0 to 20 and y -100 to 0.
Turned turned_box(Vec2 size, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Turned t{1e30f, -1e30f, 1e30f, -1e30f};
  for (const Vec2 p : {Vec2{0, 0}, Vec2{size.x, 0}, Vec2{0, size.y}, Vec2{size.x, size.y}}) {
    const float x = p.x * c - p.y * s, y = p.x * s + p.y * c;
    t.minx = std::min(t.minx, x);
    t.maxx = std::max(t.maxx, x);
    t.miny = std::min(t.miny, y);
    t.maxy = std::max(t.maxy, y);
  }
  return t;
}

}  // namespace

void paint_cell_text(platform::Painter& painter, const PaintedCell& cell, const core::Value& raw_value,
                     float text_start_x, const CellTextContext& ctx) {
  platform::TextEngine* text_engine = painter.text_engine();
  if (!text_engine) return;
  const core::Value& value = shown_value(raw_value);
  // A styled empty cell shows nothing, unless the formula view shows its formula: nothing to measure.
  if (value.is_empty() && !display::formula_shown(*ctx.workbook, *ctx.sheet, cell.row, cell.col)) return;

  const model::Sheet& sheet = *ctx.sheet;
  const model::Style& style = cell.format.style();
  const model::Alignment& al = style.align;
  const float s = ctx.scale;
  const float x0 = cell.rect.min.x, y0 = cell.rect.min.y, x1 = cell.rect.max.x, y1 = cell.rect.max.y;
  const float p = 2.5f * s;
  const float indent_w = s * float(al.indent) * 9;
  const int rotation = usable_rotation(al.rotation);

  const platform::FamilyId family = cell_font_family(*text_engine, style.font.name, style.font.bold, style.font.italic);
  float px = font_pixels(style.font.size, s);

  // Nonzero only in a cell with a filter button, which also bars the text from spilling further
  // down.
  const float b = model::is_filter_button_cell(sheet, cell.row, cell.col) ? filter_button_reserve(s, sheet.zoom) : 0;
  const float R = std::max(x0, x1 - b);
  // Can be negative when the button takes up the whole cell, hence the lower bounds on the shrink
  // width and the repeat count below.
  const float A = R - text_start_x;
  // What fits is decided as on paper: in the page's fonts, at the room the page gives a text.
  const float pt = std::isfinite(style.font.size) ? std::clamp(style.font.size, 1.0f, 409.0f) : 11.0f;
  const engine::PdfTextMeasure fit = engine::cell_fit_measure(style.font.name, style.font.bold, style.font.italic, pt, s);
  const float room = display::box_text_room(A, s, al.indent);
  // Together with the room this is kept beside the cached text, so a font change that alters the
  // digit width misses.
  const float digit = fit.text_width("0");

  DisplayTextCache* texts = ctx.texts && ctx.texts->active() ? ctx.texts : nullptr;
  const std::string& number_format = style.num_fmt_code();
  const DisplayText* cached = texts ? texts->find(cell.row, cell.col, room, digit, number_format) : nullptr;
  if (!cached && texts)
    cached = &texts->store(cell.row, cell.col, room, digit, number_format, display_text(cell, value, room, fit, ctx));
  // Declared out here because the pointer may refer to it until the function ends.
  DisplayText fresh;
  if (!cached) {
    fresh = display_text(cell, value, room, fit, ctx);
    cached = &fresh;
  }
  const DisplayText& shown = *cached;
  if (shown.text.empty()) return;
  // A colour from the number format wins over the cell's font colour.
  const Color colour = shown.screen_color.value_or(cell.format.font_color);
  const bool number_like = value.is_number() || shown.numeric;

  // Two alignments are kept: H has General resolved by value type and places upright text, while
  // h_style is only mirrored for right-to-left sheets and places turned text.
  HAlign H = al.h;
  HAlign h_style = al.h;
  if (sheet.right_to_left) {
    if (h_style == HAlign::Left) h_style = HAlign::Right;
    else if (h_style == HAlign::Right) h_style = HAlign::Left;
  }
  if (al.h == HAlign::General) {
    if (value.is_number()) H = HAlign::Right;
    else if (value.is_bool() || value.is_error()) H = HAlign::Center;
    else H = shown.numeric ? HAlign::Right : HAlign::Left;
  } else {
    H = h_style;
  }

  const bool wrapped = (al.wrap || al.h == HAlign::Justify) && (rotation == 0 || rotation == 255);
  if (wrapped) {
    // A cell 100 wide at scale 1 without indent wraps at 95. The floor of 4 keeps a very narrow
    // cell from asking for a zero or negative width.
    const float wrap = std::max(R - x0 - 2 * p - indent_w, 4.0f);
    auto block = text_engine->layout_text(shown.text, family, px, colour, wrap);
    const float ht = block->size.y;
    const float top = y0 + 1.5f * s;
    // A block taller than the cell starts at the top and is clipped below: with 30 of text in a
    // cell from 0 to 20, the bottom position of -11.5 is raised to 1.5.
    const float bottom = std::max(top, y1 - ht - 1.5f * s);
    const float block_top = al.v == VAlign::Top ? top : al.v == VAlign::Bottom ? bottom : (top + bottom) / 2;
    platform::Painter clipped = painter.with_clip(Rect{{x0, y0}, {R, y1}});
    const bool centred = H == HAlign::Center || H == HAlign::CenterAcross;
    if (!centred && H != HAlign::Right) {
      clipped.galley({text_start_x + p + indent_w, block_top}, platform::Anchor::LeftTop, block, colour);
      return;
    }
    const float anchor = centred ? (x0 + R) / 2 : R - p;
    // Each line aligned on its own: laid out again from the block's line breaks.
    for (const platform::GalleyRow& row : block->rows) {
      // Rows count characters while the text is UTF-8, where one character can take several bytes.
      const std::size_t from = platform::byte_offset_of(block->text, row.first_char);
      const std::size_t to = platform::byte_offset_of(block->text, row.first_char + row.char_count);
      std::string_view line = std::string_view(block->text).substr(from, to - from);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
      // Trailing blanks are gone by now, so they cannot push a centred or right-aligned line
      // sideways.
      auto g = text_engine->layout_text(line, family, px, colour);
      const float left = centred ? anchor - g->size.x / 2 : anchor - g->size.x;
      clipped.galley({left, block_top + row.top}, platform::Anchor::LeftTop, g, colour);
    }
    return;
  }

  // Single line: up to the first line break. The text is copied only when it must change.
  std::string_view line = shown.text;
  if (const std::size_t nl = line.find('\n'); nl != std::string_view::npos) {
    line = line.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  std::string changed;
  // The format's repeated character, while the text keeps it.
  bool fills = shown.fill.has_value();
  const char32_t fill_char = shown.fill.value_or(U' ');
  const std::size_t fill_at = shown.fill_at;
  auto g = text_engine->layout_text(line, family, px, colour);
  float w = g->size.x;
  bool shrunk = false;
  if (al.shrink && al.h != HAlign::Fill && !fills && rotation == 0) {
    const float m = std::max(A - 2 * p - indent_w, 1.0f);
    if (w > m) {
      // Scaled by the ratio of room to width, less 3 % of slack: 10 points at width 200 with room
      // for 100 become 4.85.
      px = font_pixels(std::max(pt * m / w * 0.97f, 1.0f), s);
      g = text_engine->layout_text(line, family, px, colour);
      w = g->size.x;
      shrunk = true;
    }
  }
  if (!shrunk && display::shows_hashes(shown, value, false, al.h == HAlign::Fill, fit.text_width(line), room,
                                        display::FormulaView::Grid)) {
    // The line is only a view, so the hashes need a string that outlives it. The repeated
    // character is dropped with the text it belonged to.
    changed = display::hash_text(room, fit);
    line = changed;
    fills = false;
    g = text_engine->layout_text(line, family, px, colour);
    w = g->size.x;
  }
  // Cutting at a line break can leave the insertion point beyond the end of the line.
  if (fills && fill_at <= line.size()) {
    std::string one;
    platform::append_code_point(one, fill_char);
    const float cw = std::max(text_engine->layout_text(one, family, px, colour)->size.x, 1.0f);
    // With A = 100, padding 2.5, text 35 wide and a character 6 wide, (100 - 5 - 35) / 6 gives 10
    // copies.
    const int k = std::max(int(std::floor((A - 2 * p - w) / cw)), 0);
    if (k > 0) {
      std::string copies;
      copies.reserve(one.size() * std::size_t(k));
      for (int i = 0; i < k; ++i) copies += one;
      changed = std::string(line);
      changed.insert(fill_at, copies);
      line = changed;
      g = text_engine->layout_text(line, family, px, colour);
      w = g->size.x;
    }
  }
  const float ht = g->size.y;

  // Spill extents.
  float L = x0, Rx = R;
  const GridLayout& layout = *ctx.layout;
  // Merged cells and cells with a filter button keep their text inside their own box.
  if (b == 0 && !cell.merged) {
    const std::uint32_t c = cell.col, r = cell.row;
    if (H == HAlign::CenterAcross && rotation == 0) {
      // The search ends 20 columns past ctx.last_col, so a long run of cells cannot make painting
      // one text slow.
      const std::uint32_t stop = std::min(std::max(c, ctx.last_col + 20), LAST_COL);
      std::uint32_t last = c;
      for (std::uint32_t k = c + 1; k <= stop; ++k) {
        if (!display::continues_centre_across(*ctx.workbook, sheet, r, k)) break;
        last = k;
      }
      if (last != c) Rx = layout.column_x(last) + float(layout.column_width(last)) * s;
    }
    // Numbers never spill. Neither does text turned by exactly 90 degrees either way, whose length
    // runs along the cell's height.
    if (!number_like && std::abs(rotation) != 90 && w > R - x0 - 2 * p) {
      const float need = w + 2 * p;
      if (H == HAlign::Left || H == HAlign::Center || H == HAlign::Justify) {
        // Takes one column at a time until the text fits, a cell blocks it or the 20-column limit
        // is reached. With a cell and neighbours 60 wide and a need of 150, the edge goes from 60
        // to 120 to 180 and stops.
        for (std::uint32_t k = c + 1; k <= LAST_COL; ++k) {
          if (need <= Rx - x0) break;
          if (display::ends_run(sheet, r, k)) break;
          if (k > ctx.last_col + 20) break;
          Rx = layout.column_x(k) + float(layout.column_width(k)) * s;
        }
      }
      if (H == HAlign::Center || H == HAlign::Right) {
        // The index is signed so that the loop can pass below column 0 and end. Centred text tests
        // each side against its full width, not half of it.
        for (std::int64_t k = std::int64_t(c) - 1; k >= 0; --k) {
          if (need <= R - L) break;
          const auto kc = std::uint32_t(k);
          if (display::ends_run(sheet, r, kc)) break;
          if (k < std::int64_t(ctx.first_col) - 20) break;
          L = layout.column_x(kc);
        }
      }
    }
  }
  // Covers what was drawn in the columns the text crosses, staying off the top and bottom edges.
  // Without a spill both spans are empty, and a cell with its own fill skips this.
  if (!cell.format.fill) {
    if (L + 1 < x0 + 1) painter.rect_filled(Rect{{L + 1, y0 + 0.5f}, {x0 + 1, y1 - 1}}, ctx.background);
    if (R - 1 < Rx - 1) painter.rect_filled(Rect{{R - 1, y0 + 0.5f}, {Rx - 1, y1 - 1}}, ctx.background);
  }

  platform::Painter clipped = painter.with_clip(Rect{{L, y0}, {Rx, y1}});
  if (rotation != 0 && rotation != 255) {
    // Positive rotations turn the text upwards, and since y grows downwards here the sign is
    // reversed.
    const float angle = -float(rotation) * std::numbers::pi_v<float> / 180.0f;
    // At 90 degrees the lines run along the cell's height, so that height less padding is the wrap
    // width.
    if (std::abs(rotation) == 90 && al.wrap) g = text_engine->layout_text(shown.text, family, px, colour, std::max(y1 - y0 - 2 * p, 4.0f));
    const Turned t = turned_box(g->size, angle);
    const float bw = t.maxx - t.minx, bh = t.maxy - t.miny;
    float left;
    if (h_style == HAlign::Center || h_style == HAlign::CenterAcross || h_style == HAlign::Distributed)
      left = (x0 + R) / 2 - bw / 2;
    else if (h_style == HAlign::Right) left = R - p - indent_w - bw;
    else left = x0 + p + indent_w;
    // With bottom alignment, text turned upwards rests on the lower padding, while text turned
    // downwards starts at the upper one.
    float top;
    if (al.v == VAlign::Top) top = y0 + p;
    else if (al.v == VAlign::Bottom) top = rotation > 0 ? y1 - p - bh : y0 + p;
    else top = (y0 + y1) / 2 - bh / 2;
    // The text turns about its own top left corner, so the offsets move its turned bounds to the
    // wanted spot. For a 100 × 20 text at rotation 90 the corner lies 100 below top.
    clipped.galley({left - t.minx, top - t.miny}, platform::Anchor::LeftTop, g, colour, angle);
  } else {
    float left;
    // Plain centring uses the cell's own width even when the text spills, while centring across
    // uses the whole run of columns. The default starts at text_start_x, which the caller may have
    // moved past the cell's edge.
    switch (H) {
      case HAlign::Center:
      case HAlign::Distributed: left = (x0 + R) / 2 - w / 2; break;
      case HAlign::Right: left = R - p - w - indent_w; break;
      case HAlign::CenterAcross: left = (L + Rx) / 2 - w / 2; break;
      default: left = text_start_x + p + indent_w; break;
    }
    const float top_edge = y0 - s;
    // Text too tall for the cell keeps its top edge. For a cell from 0 to 20 at scale 1 and text
    // 15 high, top is -1, bottom 4.5 and centre 1.75.
    const float bottom_edge = std::max(top_edge, y1 - ht - 0.5f * s);
    const float top = al.v == VAlign::Top ? top_edge : al.v == VAlign::Bottom ? bottom_edge : (top_edge + bottom_edge) / 2;
    clipped.galley({left, top}, platform::Anchor::LeftTop, g, colour);
    // Lines are placed by share of the text height: at height 20 from top 0, the underline is at
    // 17.4, a second one at 19.4 and the strike at 11. Accounting underlines are drawn like the
    // plain ones, over the text's width only.
    const float u = top + 0.82f * ht;
    const platform::Stroke stroke{1, colour};
    switch (style.font.underline) {
      case model::Underline::Single:
      case model::Underline::SingleAccounting: clipped.line({left, u + 1}, {left + w, u + 1}, stroke); break;
      case model::Underline::Double:
      case model::Underline::DoubleAccounting:
        clipped.line({left, u + 1}, {left + w, u + 1}, stroke);
        clipped.line({left, u + 3}, {left + w, u + 3}, stroke);
        break;
      case model::Underline::None: break;
    }
    if (style.font.strike) clipped.line({left, top + 0.55f * ht}, {left + w, top + 0.55f * ht}, stroke);
  }
}

}  // namespace quorvel::ui::grid
