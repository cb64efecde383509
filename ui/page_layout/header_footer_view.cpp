#include "ui/page_layout/header_footer_view.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <string>
#include <unordered_map>

#include "engine/header_footer_codes.hpp"
#include "engine/paper/paper_layout.hpp"
#include "model/workbook.hpp"
#include "ui/language.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/platform/text_field.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::page_layout {

using platform::Color;
using platform::Rect;
using platform::Vec2;

namespace {

constexpr Color HF_HOVER = Color::rgb(0xB9, 0xB9, 0xB9), HF_HINT = Color::rgb(0x78, 0x78, 0x78);
constexpr Color HF_ACCENT = Color::rgb(0x10, 0x7C, 0x41), HF_IDLE = Color::rgb(0xA0, 0xA0, 0xA0);

float hf_font_px(const PaperScreen& s) { return std::clamp(13.333333f * s.scale, 4.0f, 120.0f); }

std::optional<engine::HeaderFooterHit> hf_hit(const engine::PaperLayout& l, const PaperScreen& s, std::optional<Vec2> shown) {
  if (!shown) return std::nullopt;
  const std::optional<Vec2> p = s.unmirrored(*shown);
  if (!s.cells.contains(*p)) return std::nullopt;
  return engine::hit_test_header_footer(l, double(p->x - s.cells.min.x) / s.scale + s.scroll_x,
                                        double(p->y - s.cells.min.y) / s.scale + s.scroll_y);
}

bool hf_in_data(const engine::PaperLayout& l, std::size_t pr, std::size_t pc) {
  return pr >= l.print_row_bands.first && pr <= l.print_row_bands.second && pc >= l.print_col_bands.first &&
         pc <= l.print_col_bands.second;
}

// One expanded section's lines at its box: left-, centre- or right-aligned; a header grows down from
// the header margin, a footer up from the footer margin.
void hf_paint_piece(platform::Painter& p, const engine::HeaderFooterPiece& piece, const Rect& box, int column, float band_y,
                    bool footer, const PaperScreen& s) {
  platform::TextEngine* text = p.text_engine();
  if (!text || piece.text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  const float pt = std::clamp(piece.size.value_or(10.0f), 1.0f, 72.0f);
  const float px = std::clamp(pt * 96.0f / 72.0f * s.scale, 4.0f, 120.0f);
  const platform::FamilyId family = text->family(piece.bold ? "ui-bold" : "ui").value_or(0);
  std::size_t lines = 1 + std::size_t(std::count(piece.text.begin(), piece.text.end(), '\n'));
  float y = footer ? band_y - float(lines) * 1.2f * px : band_y;
  const platform::Anchor anchor = column == 0 ? platform::Anchor::LeftTop : column == 1 ? platform::Anchor::CenterTop
                                                                                          : platform::Anchor::RightTop;
  const float x = column == 0 ? box.min.x : column == 1 ? box.center().x : box.max.x;
  std::string_view rest = piece.text;
  while (true) {
    const std::size_t nl = rest.find('\n');
    p.text({x, y}, anchor, rest.substr(0, nl), family, px, Color::rgb(0, 0, 0));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
    y += 1.2f * px;
  }
}

}  // namespace

struct HeaderFooterTextCache::Kept {
  std::weak_ptr<const model::Sheet> sheet_ref;
  const model::Sheet* sheet = nullptr;
  const engine::OpenWorkbook* book = nullptr;
  std::string name, path;
  std::uint64_t pages = 0;
  std::int64_t minute = INT64_MIN;
  bool date1904 = false;
  engine::HeaderFooterContext context;
  std::unordered_map<std::uint64_t, engine::ExpandedHeaderFooter> texts;  // by page × 2 + footer
};

namespace {

// The cache made good for this frame's sheet, book and clock: what differs clears the texts.
HeaderFooterTextCache::Kept& hf_kept(HeaderFooterTextCache& cache, const engine::OpenWorkbook& book, const model::Workbook& wb,
                                     const model::SharedSheet& sheet, const engine::PaperLayout& l) {
  if (!cache.kept) cache.kept = std::make_shared<HeaderFooterTextCache::Kept>();
  HeaderFooterTextCache::Kept& k = *cache.kept;
  const std::int64_t minute = std::int64_t(std::time(nullptr)) / 60;
  const std::string_view path = book.path ? std::string_view(book.path->native()) : std::string_view();
  const std::uint64_t pages = header_footer_page_count(l);
  const bool same = k.sheet == sheet.get() && !k.sheet_ref.expired() && k.book == &book && k.name == book.name && k.path == path &&
                    k.pages == pages && k.minute == minute && k.date1904 == wb.date1904();
  if (same) return k;
  k.sheet_ref = sheet;
  k.sheet = sheet.get();
  k.book = &book;
  k.name = book.name;
  k.path = path;
  k.pages = pages;
  k.minute = minute;
  k.date1904 = wb.date1904();
  const engine::HeaderFooterMoment now = engine::header_footer_date_time(wb.date1904());
  k.context.date_text = now.date_text;
  k.context.time_text = now.time_text;
  k.context.sheet_name = sheet->name;
  k.context.file_name = engine::book_display_name(book);
  k.context.path = book.path ? book.path->string() : std::string();
  k.context.pages = pages;
  k.texts.clear();
  return k;
}

const engine::ExpandedHeaderFooter& hf_expanded(HeaderFooterTextCache& cache, HeaderFooterTextCache::Kept& k, std::uint64_t page,
                                                bool footer, const std::string& text) {
  const std::uint64_t key = page * 2 + (footer ? 1 : 0);
  if (const auto it = k.texts.find(key); it != k.texts.end()) return it->second;
  if (k.texts.size() >= 4096) k.texts.clear();  // scrolled over many pages: the far ones go
  k.context.page = std::int64_t(page);
  ++cache.expansions;
  return k.texts.emplace(key, engine::expand_header_footer(text, k.context)).first->second;
}

}  // namespace

std::array<Rect, 3> header_footer_section_rects(const engine::PaperLayout& l, const PaperScreen& s, std::size_t pr,
                                                std::size_t pc, bool footer) {
  const double left = engine::paper_page_left(l, pc), top = engine::paper_page_top(l, pr);
  const double y0 = footer ? top + l.page_height - l.margin_bottom : top;
  const double y1 = footer ? top + l.page_height : top + l.margin_top;
  const double third = std::max(l.page_width - l.margin_left - l.margin_right, 3.0) / 3;
  std::array<Rect, 3> out;
  for (int k = 0; k < 3; ++k) {
    const double x0 = left + l.margin_left + k * third;
    Rect r{s.at(x0, y0), s.at(x0 + third, y1)};
    r.min.y += 3;
    r.max.y = std::max(r.max.y - 3, r.min.y + s.scale);
    out[std::size_t(k)] = r;
  }
  return out;
}

void paint_header_footer_areas(UiApp& app, platform::Context& ctx, platform::Painter& painter,
                               const engine::PaperLayout& l, const PaperScreen& s, const model::Workbook& wb,
                               std::size_t si, HeaderFooterTextCache& cache) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || si >= wb.sheets.size()) return;
  const model::Sheet& sheet = *wb.sheets[si];
  const model::PrintSettings& print = sheet.print;
  const std::optional<engine::HeaderFooterHit> hover = hf_hit(l, s, ctx.input().pointer_pos());
  const bool any_text = !print.header.empty() || !print.footer.empty() || !print.first_header.empty() ||
                        !print.first_footer.empty() || !print.even_header.empty() || !print.even_footer.empty();
  HeaderFooterTextCache::Kept* kept = any_text ? &hf_kept(cache, *book, wb, wb.sheets[si], l) : nullptr;
  platform::Painter clipped = painter.with_clip(s.cells);
  const PageRange pages = visible_pages(l, s);
  if (!pages.any) return;
  const float hint_px = hf_font_px(s);
  const platform::FamilyId ui = painter.text_engine() ? painter.text_engine()->family("ui").value_or(0) : 0;
  std::size_t visited = 0;
  for (std::size_t pc = pages.first_col; pc <= pages.last_col; ++pc) {
    for (std::size_t pr = pages.first_row; pr <= pages.last_row; ++pr) {
      if (visited++ >= 2000) return;
      const std::uint64_t n = header_footer_page_number(l, pr, pc);
      const HeaderFooterVariant variant = header_footer_variant(print, n);
      for (const bool footer : {false, true}) {
        const std::optional<HeaderFooterEdit>& e = app.header_footer_edit;
        if (e && e->sheet == si && e->page_row == pr && e->page_col == pc && e->footer == footer) continue;
        const std::array<Rect, 3> boxes = header_footer_section_rects(l, s, pr, pc, footer);
        const bool hovered = hover && hover->page_row == pr && hover->page_col == pc &&
                             (hover->part == engine::PaperBandPart::Footer) == footer;
        if (hovered)
          for (const Rect& b : boxes) clipped.rect_stroke(b, platform::Stroke{1, HF_HOVER, platform::StrokeAlign::Inside});
        const std::string& text = header_footer_text(print, variant, footer);
        if (kept && hf_in_data(l, pr, pc) && !text.empty()) {
          const engine::ExpandedHeaderFooter& x = hf_expanded(cache, *kept, n, footer, text);
          const double top = engine::paper_page_top(l, pr);
          const float band_y = footer ? s.at(0, top + l.page_height - l.footer_distance).y : s.at(0, top + l.header_distance).y;
          hf_paint_piece(clipped, x.left, boxes[0], 0, band_y, footer, s);
          hf_paint_piece(clipped, x.centre, boxes[1], 1, band_y, footer, s);
          hf_paint_piece(clipped, x.right, boxes[2], 2, band_y, footer, s);
        } else if (hovered && text.empty()) {
          clipped.text(boxes[1].center(), platform::Anchor::Center, tr(app.ui_state.language, footer ? "Add footer" : "Add header"),
                       ui, hint_px, HF_HINT);
        }
      }
    }
  }
}

bool header_footer_interact(UiApp& app, platform::Context& ctx, const platform::Response& grid,
                            const engine::PaperLayout& l, const PaperScreen& s, std::size_t si) {
  engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || si >= book->model->sheets.size()) return false;
  const model::Sheet& sheet = *book->model->sheets[si];
  if (app.header_footer_edit && app.header_footer_edit->sheet != si) apply_header_footer_edit(app);
  // The Insert tab's Header & Footer raises its own request: it starts the edit like the pending start.
  if (app.header_footer_edit_request) {
    app.header_footer_edit_request = false;
    app.header_footer_pending_start = true;
  }
  if (app.header_footer_pending_start) {
    app.header_footer_pending_start = false;
    (void)start_header_footer_edit(app, si, sheet, l.print_row_bands.first, l.print_col_bands.first, 1, false);
  }
  bool taken = false;
  // A click on the open editor's boxes belongs to them.
  std::optional<std::array<Rect, 3>> editing;
  if (app.header_footer_edit) {
    editing = header_footer_section_rects(l, s, app.header_footer_edit->page_row, app.header_footer_edit->page_col,
                                          app.header_footer_edit->footer);
    for (Rect& r : *editing) r = s.shown(r);
  }
  const std::optional<Vec2> at = ctx.input().pointer_pos();
  const bool on_editor = editing && at && std::any_of(editing->begin(), editing->end(), [&](const Rect& r) { return r.contains(*at); });
  if (grid.clicked && at && !on_editor) {
    if (const std::optional<engine::HeaderFooterHit> hit = hf_hit(l, s, at)) {
      (void)start_header_footer_edit(app, si, sheet, hit->page_row, hit->page_col, hit->section,
                                     hit->part == engine::PaperBandPart::Footer);
      taken = true;
    } else if (app.header_footer_edit) {
      apply_header_footer_edit(app);
    }
  }
  if (!app.header_footer_edit) return taken;
  if (ctx.input().consume_key(platform::Key::Escape)) {
    end_header_footer_edit(app);
    return true;
  }
  HeaderFooterEdit& e = *app.header_footer_edit;
  // The editor is drawn after the grid has mirrored its frame: its boxes stand where the band shows,
  // and on a right-to-left sheet the sections run from the right (the left section in the right box).
  std::array<Rect, 3> boxes = header_footer_section_rects(l, s, e.page_row, e.page_col, e.footer);
  for (Rect& r : boxes) r = s.shown(r);
  platform::Painter p = ctx.painter().with_clip(s.shown(s.cells));
  const float px = hf_font_px(s);
  const platform::FamilyId ui = p.text_engine() ? p.text_engine()->family("ui").value_or(0) : 0;
  for (std::uint8_t k = 0; k < 3; ++k) {
    const Rect& b = boxes[k];
    if (b.intersect(s.shown(s.cells)).empty()) continue;
    const bool active = k == e.section;
    p.rect(b, {}, Color::rgb(0xFF, 0xFF, 0xFF),
           platform::Stroke{active ? 1.5f : 1.0f, active ? HF_ACCENT : HF_IDLE, platform::StrokeAlign::Inside});
    if (!active) {
      const int side = s.right_to_left ? 2 - k : k;  // where the text leans within its box
      const platform::Anchor anchor = side == 0 ? platform::Anchor::LeftTop : side == 1 ? platform::Anchor::CenterTop
                                                                                        : platform::Anchor::RightTop;
      const float x = side == 0 ? b.min.x + 3 : side == 1 ? b.center().x : b.max.x - 3;
      if (!e.sections[k].empty()) p.text({x, b.min.y + 2}, anchor, e.sections[k], ui, px, Color::rgb(0, 0, 0));
      const platform::Response r =
          ctx.interact(b, platform::Id::fixed("hf_section").with(std::uint64_t(k)), platform::SenseClick);
      if (r.clicked) {
        e.section = k;
        e.pending_cursor = std::size_t(std::count_if(e.sections[k].begin(), e.sections[k].end(),
                                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        e.focus_requested = true;
        taken = true;
      }
    }
  }
  const platform::Id editor = platform::Id::fixed("quorvel.header_footer_editor");
  const Rect box = boxes[std::min<std::uint8_t>(e.section, 2)];
  const Rect field{{box.min.x + 3, box.min.y + 2}, {box.max.x - 3, box.max.y - 2}};
  // The active section is edited where it stands: left, centred or right in its box.
  platform::TextFieldOptions options;
  options.px = px;
  options.family = ui;
  const int side = std::min<int>(e.section, 2);
  options.align = float(s.right_to_left ? 2 - side : side) * 0.5f;
  if (e.pending_cursor) {
    platform::set_text_field_caret(ctx, editor, *e.pending_cursor);
    e.pending_cursor.reset();
  }
  if (e.focus_requested) {
    ctx.request_focus(editor);
    e.focus_requested = false;
  }
  (void)platform::text_field(ctx, editor, field, e.sections[e.section], options);
  if (const std::optional<platform::TextEditState> st = platform::text_field_state(ctx, editor)) e.cursor = st->caret;
  return taken || on_editor;
}

}  // namespace quorvel::ui::page_layout
