/*
 * Collects what a sort compares: for each row or column in the span, one key per level in the
 * order of the levels, so a key's position tells which level it belongs to. Each key holds the
 * cell's value, and on colour levels also a number resolved from the cell's effective style and
 * the workbook's theme. The workbook is only read.
 */
#include "engine/cmd/data/sort_keys.hpp"

#include "model/color.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

std::int64_t colour_key(const model::Color& color, const model::Theme& theme) {
  const auto rgb = model::resolve_color(color, theme);
  return rgb ? static_cast<std::int64_t>(model::rgb_value(*rgb)) : -1;
}

}  // namespace

std::vector<std::vector<SortKey>> collect_sort_keys(const model::Workbook& workbook, const model::Sheet& sheet,
                                                    const core::RangeRef& range, bool top_to_bottom,
                                                    const std::vector<SortLevel>& levels, std::uint32_t begin,
                                                    std::uint32_t end) {
  (void)range;
  std::vector<bool> by_colour;
  for (const SortLevel& level : levels) by_colour.push_back(level.sort_on == "cellColor" || level.sort_on == "fontColor");
  std::vector<std::vector<SortKey>> out;
  // An empty or reversed span reserves nothing; the unsigned difference would wrap, so begin 5 and
  // end 3 would ask for over four billion entries.
  out.reserve(end > begin ? end - begin : 0);
  for (std::uint64_t line = begin; line < end; ++line) {
    std::vector<SortKey> keys;
    keys.reserve(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
      const SortLevel& level = levels[k];
      const std::uint32_t row = top_to_bottom ? static_cast<std::uint32_t>(line) : level.line;
      const std::uint32_t col = top_to_bottom ? level.line : static_cast<std::uint32_t>(line);
      SortKey key{model::value_at(sheet, row, col), 0};
      if (by_colour[k]) {
        const model::Style& style = model::style_by_id(workbook.styles, model::effective_style_id(sheet, row, col));
        const bool no_fill = style.fill.pattern == model::PatternType::None;
        // A foreground colour stored in a style without a fill pattern is ignored.
        key.color = level.sort_on == "fontColor" ? colour_key(style.font.color, workbook.theme)
                    : no_fill                    ? -1
                                                 : colour_key(style.fill.fg, workbook.theme);
      }
      keys.push_back(std::move(key));
    }
    out.push_back(std::move(keys));
  }
  return out;
}

}  // namespace quorvel::engine
