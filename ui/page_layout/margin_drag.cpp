#include "ui/page_layout/margin_drag.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/paper/paper_layout.hpp"
#include "model/workbook.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::page_layout {

using platform::Rect;
using platform::Vec2;

namespace {

constexpr float MARGIN_SAME = 1.1920929e-7f;
constexpr float MARGIN_GRAB = 4;
constexpr std::string_view MARGIN_LABELS[6] = {"Left Margin", "Right Margin", "Top Margin",
                                               "Bottom Margin", "Header Margin", "Footer Margin"};

bool margin_across(std::uint8_t kind) { return kind <= 1; }

float margin_inches(const model::PrintSettings& p, std::uint8_t kind) { return p.margins[kind]; }

struct MarginCandidate {
  std::uint8_t kind = NO_MARGIN;
  std::size_t page = 0;
  float distance = 1e30f;
};

// The margin line nearest the pointer within 4 px, pages in order, within a page left before right
// and top, bottom, header, footer.
MarginCandidate margin_at(const engine::PaperLayout& l, const PaperScreen& s, Vec2 p, bool horizontal, float axis, bool rtl) {
  MarginCandidate best;
  const PageRange pages = visible_pages(l, s);
  if (!pages.any) return best;
  const auto consider = [&](std::uint8_t kind, std::size_t page, float at, float pointer) {
    const float d = std::fabs(at - pointer);
    if (d <= MARGIN_GRAB && d < best.distance) best = {kind, page, d};
  };
  if (horizontal) {
    const float x = rtl ? axis - p.x : p.x;
    for (std::size_t pc = pages.first_col, n = 0; pc <= pages.last_col && n < 201; ++pc, ++n) {
      const double left = engine::paper_page_left(l, pc);
      consider(0, pc, s.at(left + l.margin_left, 0).x, x);
      consider(1, pc, s.at(left + l.page_width - l.margin_right, 0).x, x);
    }
  } else {
    for (std::size_t pr = pages.first_row, n = 0; pr <= pages.last_row && n < 201; ++pr, ++n) {
      const double top = engine::paper_page_top(l, pr);
      consider(2, pr, s.at(0, top + l.margin_top).y, p.y);
      consider(3, pr, s.at(0, top + l.page_height - l.margin_bottom).y, p.y);
      consider(4, pr, s.at(0, top + l.header_distance).y, p.y);
      consider(5, pr, s.at(0, top + l.page_height - l.footer_distance).y, p.y);
    }
  }
  return best;
}

void show_margin_tip(platform::Context& ctx, std::uint8_t kind, float value, bool cm, Language language) {
  const std::optional<Vec2> at = ctx.input().pointer_pos();
  platform::TextEngine* text = ctx.painter().text_engine();
  if (!at || !text) return;
  const std::string tip = margin_tip_text(kind, value, cm, language);
  platform::Painter p = ctx.painter().on_layer("ruler_margin_tip", platform::Order::Tooltip);
  const auto g = text->layout_text(tip, text->family("ui").value_or(0), 12, platform::Color::rgb(0x20, 0x20, 0x20));
  if (!g) return;
  const Rect box{{at->x + 12, at->y + 16}, {at->x + 12 + g->size.x + 12, at->y + 16 + g->size.y + 8}};
  p.rect(box, platform::CornerRadii::same(4), platform::Color::rgb(0xFF, 0xFF, 0xFF),
         platform::Stroke{1, platform::Color::rgb(0xC8, 0xC8, 0xC8), platform::StrokeAlign::Inside});
  p.galley({box.min.x + 6, box.min.y + 4}, platform::Anchor::LeftTop, g);
}

}  // namespace

std::string_view margin_key(std::uint8_t kind) {
  static constexpr std::string_view KEYS[6] = {"left", "right", "top", "bottom", "header", "footer"};
  return kind < 6 ? KEYS[kind] : std::string_view();
}

std::optional<float> margin_from_drag(std::uint8_t kind, double offset, double width, double height,
                                      const std::array<float, 6>& m) {
  if (kind >= 6) return std::nullopt;
  const double size = margin_across(kind) ? width : height;
  static constexpr std::uint8_t PAIRED[6] = {1, 0, 3, 2, 5, 4};
  const float paired = m[PAIRED[kind]];
  if (!std::isfinite(offset) || !(size > 0) || !std::isfinite(size) || !std::isfinite(paired)) return std::nullopt;
  if (kind == 1 || kind == 3 || kind == 5) offset = size - offset;
  const auto stored = [&](std::uint8_t k) { return std::isfinite(m[k]) ? std::max(0.0, double(m[k])) : 0.0; };
  double hi = std::max(0.0, size - std::max(0.0, double(paired)) * 72 - 36);
  if (kind == 4) hi = std::min(hi, stored(2) * 72);
  if (kind == 5) hi = std::min(hi, stored(3) * 72);
  double lo = 0;
  if (kind == 2) lo = stored(4) * 72;
  if (kind == 3) lo = stored(5) * 72;
  lo = std::min(lo, hi);
  const double pt = std::clamp(offset, lo, hi);
  return float(std::round(pt / 72 * 100) / 100);
}

std::string margin_tip_text(std::uint8_t kind, float inches, bool cm, Language language) {
  if (kind >= 6) return {};
  char number[64];
  std::snprintf(number, sizeof number, cm ? "%.2f cm" : "%.2f in", double(cm ? inches * 2.54f : inches));
  std::string out(tr(language, MARGIN_LABELS[kind]));
  out += ": ";
  out += number;
  return out;
}

std::shared_ptr<const engine::PaperLayout> paper_layout_of_copy(UiApp& app, const std::shared_ptr<const model::Workbook>& wb,
                                                                std::size_t si,
                                                                std::shared_ptr<const engine::PaperLayout> layout) {
  MarginDrag& d = app.margin_drag;
  if (d.kind == NO_MARGIN || d.sheet != si || !wb || si >= wb->sheets.size() || !layout) return layout;
  if (d.preview && std::fabs(d.current - d.preview_value) < MARGIN_SAME) return d.preview;
  // Only the dragged sheet is copied; the others stay shared.
  model::SheetList sheets = wb->sheets;
  model::Sheet copy = *sheets[si];
  copy.print.margins[d.kind] = d.current;
  sheets.mut(si) = std::make_shared<const model::Sheet>(std::move(copy));
  const std::uint32_t rows = layout->row_bands.empty() ? 0 : layout->row_bands.back().last;
  const std::uint32_t cols = layout->col_bands.empty() ? 0 : layout->col_bands.back().last;
  std::optional<engine::PaperLayout> built = engine::build_paper_layout(sheets, si, rows, cols);
  if (!built) return layout;
  d.preview = std::make_shared<const engine::PaperLayout>(std::move(*built));
  d.preview_value = d.current;
  return d.preview;
}

RulerResponses ruler_drag_areas(platform::Context& ctx, Rect outer, Rect cells, bool rtl) {
  RulerResponses out;
  const Rect h_area{{cells.min.x, outer.min.y}, {cells.max.x, outer.min.y + 18}};
  const Rect v_area = rtl ? Rect{{outer.max.x - 18, cells.min.y}, {outer.max.x, cells.max.y}}
                          : Rect{{outer.min.x, cells.min.y}, {outer.min.x + 18, cells.max.y}};
  out.horizontal = ctx.interact(h_area, platform::Id::fixed("ruler_margin_h"), platform::SenseDrag);
  out.vertical = ctx.interact(v_area, platform::Id::fixed("ruler_margin_v"), platform::SenseDrag);
  out.present = true;
  return out;
}

bool margin_ruler_interact(UiApp& app, platform::Context& ctx, Rect outer, bool rulers, const RulerResponses& areas,
                           const engine::PaperLayout& l,
                           const PaperScreen& s, std::size_t si, bool rtl) {
  MarginDrag& d = app.margin_drag;
  if (d.kind != NO_MARGIN && d.sheet != si) d = MarginDrag{};
  if (!rulers || s.cells.min.y - outer.min.y < 17.5f) {
    d = MarginDrag{};
    return false;
  }
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || si >= book->model->sheets.size()) return false;
  const model::PrintSettings& print = book->model->sheets[si]->print;
  const bool cm = app.ui_state.language != Language::English;
  const float axis = s.cells.min.x + s.cells.max.x;
  if (!areas.present) return false;
  const platform::Response& hr = areas.horizontal;
  const platform::Response& vr = areas.vertical;
  if (d.kind == NO_MARGIN) {
    for (const bool horizontal : {true, false}) {
      const platform::Response& r = horizontal ? hr : vr;
      std::optional<Vec2> p = r.drag_started && r.interact_pos ? r.interact_pos : ctx.input().pointer_pos();
      if (!p || !(r.hovered || r.drag_started)) continue;
      const MarginCandidate c = margin_at(l, s, *p, horizontal, axis, rtl);
      if (c.kind == NO_MARGIN) continue;
      ctx.set_cursor(horizontal ? platform::CursorKind::ResizeHorizontal : platform::CursorKind::ResizeVertical);
      if (r.drag_started) {
        d = MarginDrag{};
        d.sheet = si;
        d.page = c.page;
        d.kind = c.kind;
        d.start = d.current = margin_inches(print, c.kind);
        break;
      }
      show_margin_tip(ctx, c.kind, margin_inches(print, c.kind), cm, app.ui_state.language);
      return false;
    }
    if (d.kind == NO_MARGIN) return false;
  }
  // A drag under way.
  if (ctx.input().consume_key(platform::Key::Escape)) {
    d = MarginDrag{};
    return true;
  }
  const bool across = margin_across(d.kind);
  ctx.set_cursor(across ? platform::CursorKind::ResizeHorizontal : platform::CursorKind::ResizeVertical);
  if (const std::optional<Vec2> p = ctx.input().pointer_pos()) {
    const double ux = (double(rtl ? axis - p->x : p->x) - s.cells.min.x) / s.scale + s.scroll_x;
    const double uy = (double(p->y) - s.cells.min.y) / s.scale + s.scroll_y;
    const double offset = across ? ux - engine::paper_page_left(l, d.page) : uy - engine::paper_page_top(l, d.page);
    const double per_unit = double(l.paper_width_pt) / l.page_width;
    if (std::isfinite(per_unit) && per_unit > 0)
      if (const std::optional<float> v =
              margin_from_drag(d.kind, offset * per_unit, l.paper_width_pt, l.paper_height_pt, print.margins))
        d.current = *v;
  }
  const platform::Response& r = across ? hr : vr;
  if (!r.drag_stopped && (r.dragged || ctx.input().button_down(platform::PointerButton::Primary))) {
    show_margin_tip(ctx, d.kind, d.current, cm, app.ui_state.language);
    ctx.request_repaint();
    return true;
  }
  const MarginDrag done = d;
  d = MarginDrag{};
  if (std::fabs(done.current - done.start) > MARGIN_SAME) {
    engine::Json margins = engine::Json::object();
    margins[std::string(margin_key(done.kind))] = std::isfinite(done.current) ? engine::Json(double(done.current)) : engine::Json();
    engine::Json params = engine::Json::object();
    params["sheet"] = si;
    params["margins"] = std::move(margins);
    invoke_command(app, "pageLayout.pageSetup", std::move(params));
  }
  return true;
}

}  // namespace quorvel::ui::page_layout
