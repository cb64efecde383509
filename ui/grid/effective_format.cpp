/*
 * Works out the look of one cell by layering: its own style, then the look of a table that covers
 * it, then the conditional formats, and last the colours resolved for the screen.
 * Conditional-format results can be kept between frames in a cache keyed by row and column. The
 * cache's begin must run for the sheet before cells are looked up, and it compares the old and new
 * workbook records to decide whether the kept results still hold. That comparison may answer
 * "different" for equal inputs, which costs only a new evaluation.
 */
#include "ui/grid/effective_format.hpp"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <variant>

#include "display/cell_box.hpp"
#include "engine/table_style.hpp"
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
  // The caller's fallback may be translucent, so its alpha is forced to opaque.
  automatic.a = 255;
  return automatic;
}

std::optional<platform::Color> fill_color(const model::Fill& fill, const model::Theme& theme) {
  if (const auto rgb = display::fill_rgb(fill, theme)) return screen_rgb(*rgb);
  return std::nullopt;
}

namespace {

// A rule whose result depends only on the cell's value and the statistics of its ranges.
bool reads_values_only(const model::CfRule& rule) {
  // A threshold is plain when it is not a formula, since a formula could read cells outside the
  // rule's ranges.
  const auto plain = [](const model::CfValueKind& k) { return !std::holds_alternative<model::CfFormula>(k); };
  return std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, model::CfCellIs> || std::is_same_v<T, model::CfExpression>) {
          return false;
        } else if constexpr (std::is_same_v<T, model::CfColorScale>) {
          return std::all_of(r.stops.begin(), r.stops.end(), [&](const model::CfStop& s) { return plain(s.value); });
        } else if constexpr (std::is_same_v<T, model::CfDataBar>) {
          return plain(r.min) && plain(r.max);
        } else if constexpr (std::is_same_v<T, model::CfIconSet>) {
          return std::all_of(r.thresholds.begin(), r.thresholds.end(), plain);
        } else {
          // Every rule type not named above lands here, so a new type that can hold a formula
          // needs a branch of its own, or stale results would be kept.
          return true;
        }
      },
      rule);
}

// The same value, a number to the bit (so that -0 and 0 differ).
bool same_value(const core::Value& x, const core::Value& y) {
  // Comparing bits also makes a NaN equal to itself when its bits match, which == would deny.
  if (x.is_number() && y.is_number()) return std::bit_cast<std::uint64_t>(x.as_number()) == std::bit_cast<std::uint64_t>(y.as_number());
  return x == y;
}

// The stored values of the row between the columns are the same in both stores.
bool same_row_values(const model::CellStore& a, const model::CellStore& b, std::uint32_t row, std::uint32_t c0,
                     std::uint32_t c1) {
  const model::RowCellsView x = model::row_cells(a, row, c0, c1), y = model::row_cells(b, row, c0, c1);
  auto i = x.begin(), j = y.begin();
  // Both views are walked in step, so a cell stored in only one of them shows up as a differing
  // key or as a leftover at the end.
  for (; i != x.end() && j != y.end(); ++i, ++j)
    if (i->first != j->first || !same_value(i->second.value, j->second.value)) return false;
  return i == x.end() && j == y.end();
}

}  // namespace

bool same_conditional_format_inputs(const model::Workbook& a, const model::Workbook& b, std::size_t sheet_index) {
  if (sheet_index >= a.sheets.size() || sheet_index >= b.sheets.size()) return false;
  if (!a.theme.shares_storage_with(b.theme) || !a.styles.shares_storage_with(b.styles) || a.date_system != b.date_system)
    return false;
  const model::Sheet& x = *a.sheets[sheet_index];
  const model::Sheet& y = *b.sheets[sheet_index];
  // One shared sheet record settles the question only after the checks above, because theme,
  // styles and date system belong to the workbook and not to the sheet.
  if (&x == &y) return true;
  if (!(x.cond_formats == y.cond_formats) || !x.spill_values.shares_storage_with(y.spill_values)) return false;
  for (const model::CondFormat& cf : x.cond_formats)
    if (!reads_values_only(cf.rule)) return false;
  // The ranges below are cut to x's used range for both sheets, which is valid only because the
  // two used ranges are equal.
  const std::optional<core::RangeRef> used = model::used_range(x);
  if (used != model::used_range(y)) return false;
  if (!used) return true;
  for (const model::CondFormat& cf : x.cond_formats) {
    for (const core::RangeRef& r : cf.ranges) {
      // The corners of a range may come in any order, hence the inner min and max. Cutting to the
      // used range keeps a whole-column rule cheap: with rows 0 to 99 in use, only those 100 are
      // compared.
      const std::uint32_t top = std::max(std::min(r.start.row, r.end.row), used->start.row);
      const std::uint32_t bottom = std::min(std::max(r.start.row, r.end.row), used->end.row);
      const std::uint32_t left = std::max(std::min(r.start.col, r.end.col), used->start.col);
      const std::uint32_t right = std::min(std::max(r.start.col, r.end.col), used->end.col);
      if (top > bottom || left > right) continue;
      for (std::uint32_t band = model::band_of_row(top); band <= model::band_of_row(bottom); ++band) {
        if (x.cells.shares_band_with(y.cells, band)) continue;
        // Limits the band to the rows of the range. With 64-row bands, rows 100 to 140 are
        // compared as 100 to 127 in band 1 and 128 to 140 in band 2.
        const std::uint32_t r0 = std::max(top, band * model::BAND_ROWS);
        const std::uint32_t r1 = std::min(bottom, band * model::BAND_ROWS + (model::BAND_ROWS - 1));
        for (std::uint32_t row = r0; row <= r1; ++row)
          if (!same_row_values(x.cells, y.cells, row, left, right)) return false;
      }
    }
  }
  return true;
}

void CfResultCache::begin(std::shared_ptr<const model::Workbook> workbook, std::size_t sheet_index, double today) {
  // Reaching 250,000 results makes the next begin empty the cache, which bounds its growth while
  // one workbook is scrolled.
  const bool settled = workbook_ && sheet_ == sheet_index && today_ == today && results_.size() < 250'000;
  if (settled && (workbook_ == workbook || checked_ == workbook)) return;
  // The comparison is made with the record the results came from, not with the last one checked.
  // Remembering the new record in checked_ spares later frames the same comparison.
  if (settled && workbook && same_conditional_format_inputs(*workbook_, *workbook, sheet_index)) {
    checked_ = std::move(workbook);
    return;
  }
  results_.clear();
  workbook_ = std::move(workbook);
  checked_.reset();
  sheet_ = sheet_index;
  today_ = today;
}

// A null pointer means the cell is not evaluated yet; a pointer to an empty optional means it was
// evaluated and has no format. The row fills the key's upper 32 bits and the column the lower.
const std::optional<display::CfCellFormat>* CfResultCache::find(std::uint32_t row, std::uint32_t col) const {
  if (!workbook_) return nullptr;
  const auto it = results_.find((std::uint64_t(row) << 32) | col);
  return it == results_.end() ? nullptr : &it->second;
}

// The returned reference survives later insertions, as unordered_map does not move its elements,
// but not the clearing in begin.
const std::optional<display::CfCellFormat>& CfResultCache::store(std::uint32_t row, std::uint32_t col,
                                                                std::optional<display::CfCellFormat> result) {
  ++misses_;
  auto& slot = results_[(std::uint64_t(row) << 32) | col];
  slot = std::move(result);
  return slot;
}

EffectiveFormat effective_cell_format(const model::Workbook& workbook, std::size_t sheet_index,
                                      const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                      display::CfStatsCache& cf_cache, CfResultCache* results) {
  EffectiveFormat out;
  // This is a pointer and not a copy, so the workbook must outlive the returned format.
  out.base = &model::style_by_id(*workbook.styles, model::effective_style_id(sheet, row, col));
  // A table's cells draw with the table's look over their own style.
  if (const model::Table* table = sheet.tables.empty() ? nullptr : model::table_at(sheet, row, col)) {
    out.changed = engine::table_cell_format(*out.base, engine::table_style_look(table->style), table->style, *table,
                                            row, col);
  }
  if (!sheet.cond_formats.empty()) {
    if (results && results->active()) {
      const std::optional<display::CfCellFormat>* known = results->find(row, col);
      out.cf = known ? *known
                     : results->store(row, col, display::evaluate_conditional_formats(cf_cache, results->workbook(),
                                                                                     sheet_index, row, col));
    } else {
      out.cf = display::evaluate_conditional_formats(cf_cache, workbook, sheet_index, row, col);
    }
    if (out.cf && out.cf->style) {
      // The base is copied only if the table made no changed style; otherwise the conditional
      // style goes over the table's look.
      if (!out.changed) out.changed = *out.base;
      apply_differential_style(*out.changed, *out.cf->style);
    }
  }
  const model::Theme& theme = *workbook.theme;
  // Read after both overlays, because style() switches from base to changed once a copy exists.
  const model::Style& style = out.style();
  out.fill = fill_color(style.fill, theme);
  // A colour scale's colour replaces any fill, including one set by another conditional format's
  // style.
  if (out.cf && out.cf->scale_color) out.fill = screen_rgb(*out.cf->scale_color);
  out.font_color = screen_color(style.font.color, theme, platform::Color::rgb(0, 0, 0));
  return out;
}

}  // namespace quorvel::ui::grid
