#include "ui/grid/effective_format.hpp"

#include "model/sheet_access.hpp"

namespace quorvel::ui::grid {

platform::Color screen_color(const model::Color& color, const model::Theme& theme, platform::Color automatic) {
  switch (color.kind) {
    case model::ColorKind::Rgb: return screen_rgb(model::rgb_triple(color.rgb));
    case model::ColorKind::Theme: {
      const model::RgbTriple base =
          color.theme < model::THEME_COLOR_COUNT ? model::rgb_triple(theme.colors[color.theme]) : model::RgbTriple{};
      return screen_rgb(model::apply_tint(base, double(color.tint) / 1000.0));
    }
    case model::ColorKind::Auto: break;
  }
  automatic.a = 255;
  return automatic;
}

std::optional<platform::Color> fill_color(const model::Fill& fill, const model::Theme& theme) {
  using model::PatternType;
  if (fill.pattern == PatternType::None) return std::nullopt;
  if (fill.pattern == PatternType::Solid) {
    if (fill.fg.is_auto()) return std::nullopt;
    return screen_color(fill.fg, theme, platform::Color::rgb(0, 0, 0));
  }
  const platform::Color fg = screen_color(fill.fg, theme, platform::Color::rgb(0, 0, 0));
  const platform::Color bg = screen_color(fill.bg, theme, platform::Color::rgb(255, 255, 255));
  const auto mix = [](std::uint8_t f, std::uint8_t b) { return std::uint8_t((int(f) + 3 * int(b)) / 4); };
  return platform::Color::rgb(mix(fg.r, bg.r), mix(fg.g, bg.g), mix(fg.b, bg.b));
}

void apply_differential_style(model::Style& style, const model::Style& dxf) {
  if (dxf.fill.pattern != model::PatternType::None) style.fill = dxf.fill;
  if (!dxf.font.color.is_auto()) style.font.color = dxf.font.color;
  style.font.bold = style.font.bold || dxf.font.bold;
  style.font.italic = style.font.italic || dxf.font.italic;
  style.font.strike = style.font.strike || dxf.font.strike;
  if (dxf.font.underline != model::Underline::None) style.font.underline = dxf.font.underline;
  if (dxf.num_fmt_code() != "General") style.num_fmt = dxf.num_fmt;
  const auto side = [](model::BorderLine& mine, const model::BorderLine& theirs) {
    if (theirs.style != model::BorderStyle::None) mine = theirs;
  };
  side(style.borders.left, dxf.borders.left);
  side(style.borders.right, dxf.borders.right);
  side(style.borders.top, dxf.borders.top);
  side(style.borders.bottom, dxf.borders.bottom);
}

void CfResultCache::begin(std::shared_ptr<const model::Workbook> workbook, std::size_t sheet_index, double today) {
  if (workbook_ == workbook && sheet_ == sheet_index && today_ == today && results_.size() < 250'000) return;
  results_.clear();
  workbook_ = std::move(workbook);
  sheet_ = sheet_index;
  today_ = today;
}

const std::optional<engine::CfCellFormat>* CfResultCache::find(std::uint32_t row, std::uint32_t col) const {
  if (!workbook_) return nullptr;
  const auto it = results_.find((std::uint64_t(row) << 32) | col);
  return it == results_.end() ? nullptr : &it->second;
}

const std::optional<engine::CfCellFormat>& CfResultCache::store(std::uint32_t row, std::uint32_t col,
                                                                std::optional<engine::CfCellFormat> result) {
  ++misses_;
  auto& slot = results_[(std::uint64_t(row) << 32) | col];
  slot = std::move(result);
  return slot;
}

EffectiveFormat effective_cell_format(const model::Workbook& workbook, std::size_t sheet_index,
                                      const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                      engine::CfStatsCache& cf_cache, CfResultCache* results) {
  EffectiveFormat out;
  out.base = &model::style_by_id(*workbook.styles, model::effective_style_id(sheet, row, col));
  // Tables draw with the cell's own style until table styles are drawn.
  if (!sheet.cond_formats.empty()) {
    if (results && results->active()) {
      const std::optional<engine::CfCellFormat>* known = results->find(row, col);
      out.cf = known ? *known
                     : results->store(row, col, engine::evaluate_conditional_formats(cf_cache, workbook, sheet_index, row, col));
    } else {
      out.cf = engine::evaluate_conditional_formats(cf_cache, workbook, sheet_index, row, col);
    }
    if (out.cf && out.cf->style) {
      out.changed = *out.base;
      apply_differential_style(*out.changed, *out.cf->style);
    }
  }
  const model::Theme& theme = *workbook.theme;
  const model::Style& style = out.style();
  out.fill = fill_color(style.fill, theme);
  if (out.cf && out.cf->scale_color) out.fill = screen_rgb(*out.cf->scale_color);
  out.font_color = screen_color(style.font.color, theme, platform::Color::rgb(0, 0, 0));
  return out;
}

}  // namespace quorvel::ui::grid
