#pragma once
// With what the grid draws one cell: the style in force (the cell's, its row's, its column's or the
// default), changed by the conditional formats that apply, with the fill and font colours resolved
// to screen colours and the cell's conditional-format visuals.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "display/conditional_format_eval.hpp"
#include "display/style_overlay.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "ui/platform/geometry.hpp"

namespace quorvel::ui::grid {

// A model colour on screen: Rgb as stored, Theme from the workbook theme (black past slot 11) tinted
// by tint / 1000, Auto as `automatic`. Always opaque.
platform::Color screen_color(const model::Color& color, const model::Theme& theme, platform::Color automatic);
inline platform::Color screen_rgb(model::RgbTriple c) { return platform::Color::rgb(c.r, c.g, c.b); }

struct EffectiveFormat {
  // The style in force; `changed` holds the copy when a conditional format changed it.
  const model::Style* base = nullptr;
  std::optional<model::Style> changed;
  std::optional<platform::Color> fill;
  platform::Color font_color = platform::Color::rgb(0, 0, 0);
  std::optional<display::CfCellFormat> cf;

  const model::Style& style() const { return changed ? *changed : *base; }
};

// The fill of a style as one flat colour: none for no pattern or a solid Auto fill; a pattern other
// than solid mixes (fg + 3 × bg) / 4 per channel, Auto fg black and Auto bg white.
std::optional<platform::Color> fill_color(const model::Fill& fill, const model::Theme& theme);

// The differential style of a conditional format laid over the style in force.
using display::apply_differential_style;

// The conditional-format results of the cells drawn, kept while the workbook stays the same record
// and the day does not change; it holds the record. An edit makes a new workbook record: when the
// new one gives every rule of the sheet the same inputs (the same rules, theme, styles and date
// system, the same used range and spilled values, and the same values in every cell of the rules'
// ranges; no rule reads a formula), the results and the record they were computed from are kept,
// and cells not yet known are evaluated on that record, so the rules' statistics are not gathered
// again. Cells outside the rules' ranges have no result on either record.
class CfResultCache {
 public:
  void begin(std::shared_ptr<const model::Workbook> workbook, std::size_t sheet_index, double today);
  bool active() const { return workbook_ != nullptr; }
  // The record the results were computed from.
  const model::Workbook& workbook() const { return *workbook_; }
  const std::optional<display::CfCellFormat>* find(std::uint32_t row, std::uint32_t col) const;
  const std::optional<display::CfCellFormat>& store(std::uint32_t row, std::uint32_t col,
                                                   std::optional<display::CfCellFormat> result);
  std::uint64_t misses() const { return misses_; }

 private:
  std::shared_ptr<const model::Workbook> workbook_;
  std::shared_ptr<const model::Workbook> checked_;  // the last record found to give the same inputs
  std::size_t sheet_ = 0;
  double today_ = 0;
  std::unordered_map<std::uint64_t, std::optional<display::CfCellFormat>> results_;
  std::uint64_t misses_ = 0;
};

// Whether the conditional formats of sheet `sheet_index` give every cell the same result on both
// workbooks, as far as can be told without evaluating: the same rules (none with a formula), theme,
// styles and date system, used range and spilled values, and cell by cell the same values in the
// rules' ranges (bands shared by both sheets are the same cells).
bool same_conditional_format_inputs(const model::Workbook& a, const model::Workbook& b, std::size_t sheet_index);

EffectiveFormat effective_cell_format(const model::Workbook& workbook, std::size_t sheet_index,
                                      const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                      display::CfStatsCache& cf_cache, CfResultCache* results = nullptr);

}  // namespace quorvel::ui::grid
