#include "engine/sheet_reads.hpp"

#include <nlohmann/json.hpp>

#include "engine/cmd/data/validation.hpp"
#include "engine/cmd/format/cell_styles.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/insert/rule_listing.hpp"
#include "engine/cmd/slicer/slicer.hpp"
#include "engine/cmd/solver/saved_model.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

std::vector<std::string> list_rule_items(const model::Workbook& workbook, std::size_t sheet,
                                         const model::Validation& rule) {
  return data::validation_list_items(workbook, sheet, rule);
}

std::vector<std::string> slicer_values(const model::Workbook& workbook, std::size_t sheet_index,
                                       std::string_view table, std::string_view column) {
  return slicer::table_column_values(workbook, sheet_index, table, column);
}

std::optional<model::Style> cell_style_preset(std::string_view name, const model::Theme& theme) {
  return format::cell_style_presets(name, theme);
}

Json conditional_format_listing(const model::Workbook& workbook, std::size_t sheet) {
  return sheet < workbook.sheets.size() ? cf_entries_to_json(workbook.sheets[sheet]->cond_formats) : Json::array();
}

std::optional<Json> saved_solver_parameters(const model::Workbook& workbook, std::size_t sheet) {
  std::optional<solver::SavedModel> saved = solver::read_solver_model(workbook, sheet);
  if (!saved) return std::nullopt;
  return std::move(saved->params);
}

std::optional<ChartDraft> chart_draft(const Engine& engine, const Json& params) {
  core::Result<insert::NewChart, EngineError> made = insert::create_chart(engine, params);
  if (!made.ok()) return std::nullopt;
  return ChartDraft{made.value().sheet, std::move(made.value().chart)};
}

}  // namespace quorvel::engine
