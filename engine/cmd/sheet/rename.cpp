// Renaming a sheet.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/source_text.hpp"
#include "engine/references.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "formula/adjust.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "model/chart.hpp"
#include "model/formula.hpp"

namespace quorvel::engine::sheet {

namespace {

using ::quorvel::engine::pivot::quote_formula_name;
using ::quorvel::engine::pivot::split_qualified_ref;

}  // namespace

CommandResult rename_sheet(Engine& engine, const Json& params) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  if (wb.protected_structure) return core::Err{EngineError::message(std::string(STRUCTURE_PROTECTED))};
  const auto given = get_str_param(params, "name");
  if (!given) return core::Err{invalid_params("sheet.rename", "missing `name`")};
  const std::string name(core::trim_white_space(*given));
  if (auto refused = model::validate_sheet_name(wb.sheets, name, *index)) {
    return core::Err{EngineError::message(std::move(*refused))};
  }
  const std::size_t target = *index;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, target);
    if (!sheet.ok()) return core::Err{sheet.error()};
    const std::string old_name = (*sheet)->name;
    (*sheet)->name = name;
    follow_sheet_rename(tx.workbook, old_name, name);
    // A pivot chart's link names its sheet in front of the pivot.
    for (std::size_t s = 0; s < tx.workbook.sheets.size(); ++s) {
      bool has_link = false;
      for (const model::Chart& chart : tx.workbook.sheets[s]->charts) has_link = has_link || chart.pivot.has_value();
      if (!has_link) continue;
      model::sheet_mut(tx.workbook, s)->charts.for_each_mut([&](model::Chart& chart) {
        if (!chart.pivot) return;
        auto split = split_qualified_ref(*chart.pivot);
        if (split && core::equals_ascii_nocase(split->first, old_name)) {
          chart.pivot = quote_formula_name(name) + "!" + split->second;
        }
      });
    }
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::sheet
