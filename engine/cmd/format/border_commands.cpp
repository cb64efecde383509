// Borders by preset over the target ranges; "none" also clears the neighbours' facing lines.

#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/color_param.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::format {

namespace {

// More cells than this in one command's ranges are not bordered.
constexpr std::uint64_t BORDER_CELL_LIMIT = 2'000'000;

// An absent or unknown name gives a thin line and no error. Names are case-sensitive, and "none"
// here is a line style, separate from the preset of the same name.
model::BorderStyle border_style_of(const std::optional<std::string_view>& text) {
  using S = model::BorderStyle;
  if (!text) return S::Thin;
  static const std::unordered_map<std::string_view, S> names{
      {"none", S::None},         {"hair", S::Hair},
      {"thick", S::Thick},       {"medium", S::Medium},
      {"dashed", S::Dashed},     {"dotted", S::Dotted},
      {"double", S::Double},     {"dashDot", S::DashDot},
      {"dashDotDot", S::DashDotDot}, {"mediumDashed", S::MediumDashed},
      {"mediumDashDot", S::MediumDashDot}, {"slantDashDot", S::SlantDashDot},
  };
  const auto it = names.find(*text);
  return it == names.end() ? S::Thin : it->second;
}

// row_step and col_step point from the bordered cell to this neighbour: -1, 0 for the cell above
// and 0, 1 for the one to the right.
void clear_facing(model::Workbook& wb, model::Sheet& sheet, std::uint32_t row, std::uint32_t col, int row_step,
                  int col_step) {
  const std::uint32_t old_id = model::effective_style_id(sheet, row, col);
  const std::uint32_t id = restyle_clear_facing_border(wb.styles.mut(), old_id, row_step, col_step);
  // Written only when the id changes, so a neighbour with no facing line is left as it was.
  if (id != old_id) model::set_cell_style(sheet, row, col, id);
}

}  // namespace

// Checks the preset and resolves the target before the transaction starts, then counts the cells
// before changing the first one. An absent preset means "bottom", while an unknown one is an
// error.
CommandResult set_borders(Engine& engine, const Json& params) {
  const std::string preset(get_str_param(params, "preset").value_or("bottom"));
  if (!is_border_preset(preset)) return core::Err{invalid_params_owned("home.borders", "unknown border preset `" + preset + "`")};
  // An absent or unreadable colour becomes automatic; the font and fill colour commands reject it
  // instead.
  const model::Color color = parse_color_param(find_param(params, "color")).value_or(model::Color::automatic());
  const model::BorderStyle style = border_style_of(get_str_param(params, "style"));
  auto target = resolve_format_target(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  // The lambda captures locals by reference, so it has to run before set_borders returns.
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    std::uint64_t total = 0;
    for (const core::RangeRef& r : target->ranges) {
      // The cast makes the product 64 bits wide: 1,048,576 rows by 16,384 columns is 2^34 cells,
      // which would wrap to 0 in 32 bits and pass the limit. Cells in overlapping ranges count
      // once per range.
      total += static_cast<std::uint64_t>(r.end.row - r.start.row + 1) * (r.end.col - r.start.col + 1);
      if (total > BORDER_CELL_LIMIT) return core::Err{invalid_params("home.borders", "selection too large")};
    }
    auto sheet_or = sheet_mut_or_error(tx.workbook, target->sheet);
    if (!sheet_or.ok()) return core::Err{sheet_or.error()};
    model::Sheet& sheet = **sheet_or;
    model::Workbook& wb = tx.workbook;
    // Large selections tend to repeat few styles, so each pair of style and place is derived once
    // and then reused.
    std::unordered_map<std::uint64_t, std::uint32_t> cache;  // (source id, place) -> derived id
    for (const core::RangeRef& r : target->ranges) {
      // Both loops include the end and test for it after the body, so the counter is never stepped
      // past the last row or column. They rely on start not being greater than end.
      for (std::uint32_t row = r.start.row;; ++row) {
        for (std::uint32_t col = r.start.col;; ++col) {
          // Places are relative to the current range, so each range gets its own outline. A
          // single-cell range has all four flags, an inner cell none.
          unsigned place = 0;
          if (row == r.start.row) place |= static_cast<unsigned>(BorderPlace::FirstRow);
          if (row == r.end.row) place |= static_cast<unsigned>(BorderPlace::LastRow);
          if (col == r.start.col) place |= static_cast<unsigned>(BorderPlace::FirstCol);
          if (col == r.end.col) place |= static_cast<unsigned>(BorderPlace::LastCol);
          // Read from the sheet as it now stands, so a cell in two overlapping ranges is restyled
          // on top of the first result.
          const std::uint32_t source = model::effective_style_id(sheet, row, col);
          // The low four bits hold the place and the rest the style id, so source 5 gives 80 plus
          // the place. A further place flag would need a wider shift.
          const std::uint64_t key = (static_cast<std::uint64_t>(source) << 4) | place;
          auto it = cache.find(key);
          if (it == cache.end()) {
            it = cache.emplace(key, restyle_border_preset(wb.styles.mut(), source, preset, color, style, place)).first;
          }
          model::set_cell_style(sheet, row, col, it->second);
          // The line between two cells can be stored on either of them, so clearing only the
          // selection could leave the neighbour's line showing. Just the outer edges need this,
          // and a corner cell clears two neighbours. The bounds tests keep the neighbour on the
          // sheet.
          if (preset == "none") {
            if (row == r.start.row && row > 0) clear_facing(wb, sheet, row - 1, col, -1, 0);
            if (row == r.end.row && row < core::MAX_ROW) clear_facing(wb, sheet, row + 1, col, 1, 0);
            if (col == r.start.col && col > 0) clear_facing(wb, sheet, row, col - 1, 0, -1);
            if (col == r.end.col && col < core::MAX_COL) clear_facing(wb, sheet, row, col + 1, 0, 1);
          }
          if (col == r.end.col) break;
        }
        if (row == r.end.row) break;
      }
    }
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::format
