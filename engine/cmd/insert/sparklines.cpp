// Insert Sparkline: one sparkline in one cell of the active sheet, replacing the one the cell held.

#include <nlohmann/json.hpp>

#include "engine/cmd/insert/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sparkline.hpp"

namespace quorvel::engine::insert {

namespace {

// The sparkline colour: the theme's first accent, untinted.
constexpr std::uint8_t SPARKLINE_THEME_SLOT = 4;

}  // namespace

// Removes each sparkline anchored at the cell, in two passes: the matching indexes are gathered
// first and erased afterwards, so the list does not change while it is being walked.
void remove_sparklines_at(model::RunList<model::Sparkline>& sparklines, const core::CellRef& cell) {
  // Only the runs whose cells' bound holds the cell are read.
  std::vector<std::size_t> found;
  sparklines.for_each_key_meeting(core::RangeRef{cell, cell}, [&](std::size_t i, const core::CellRef& at) {
    // The walk may also hand over neighbours from a run whose bound covers the cell, so the exact
    // cell is compared.
    if (at == cell) found.push_back(i);
  });
  // Erasing from the back keeps the remaining indexes valid. With 2 and 5 found, 5 goes first;
  // removing 2 first would shift the other to 4. This relies on the indexes having been gathered
  // in ascending order.
  for (auto at = found.rbegin(); at != found.rend(); ++at) sparklines.erase(sparklines.begin() + std::ptrdiff_t(*at));
}

CommandResult insert_sparkline(Engine& engine, const Json& params) {
  const std::optional<std::string_view> range = get_str_param(params, "range");
  if (!range) return core::Err{invalid_params("insert.sparkline", "missing `range`")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet_index = book->model->active_sheet;
  auto location = resolve_cell_arg(engine, params, "location", sheet_index);
  if (!location.ok()) return core::Err{location.error()};
  // A sparkline needs an explicit cell; there is no fallback to the active cell.
  if (!*location) return core::Err{invalid_params("insert.sparkline", "missing `location`")};
  model::Sparkline sparkline;
  sparkline.cell = **location;
  sparkline.source = std::string(*range);
  const std::optional<std::string_view> type = get_str_param(params, "type");
  // An absent type equals neither word, so it gives Line, as an unknown word does.
  sparkline.kind = type == "column"    ? model::SparklineKind::Column
                   : type == "winLoss" ? model::SparklineKind::WinLoss
                                       : model::SparklineKind::Line;
  sparkline.markers = get_bool_param(params, "markers").value_or(false);
  sparkline.color = model::Color::from_theme(SPARKLINE_THEME_SLOT, 0);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    // Must precede the append, or the new sparkline would be removed with the old.
    remove_sparklines_at((*s)->sparklines, sparkline.cell);
    (*s)->sparklines.push_back(sparkline);
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::insert
