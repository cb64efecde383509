#pragma once
// The arguments the what-if commands and the analysis tools share: a cell or range parameter, a range
// text within a workbook, a sheet name and a list of cells, and a cell value as plain JSON.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct Engine;

struct ResolvedCell {
  std::size_t sheet = 0;
  core::CellRef cell;
};
struct ResolvedRange {
  std::size_t sheet = 0;
  core::RangeRef range;
};
struct ResolvedCellList {
  std::size_t sheet = 0;
  std::vector<core::CellRef> cells;  // distinct, in order of first mention
};

// A required single-cell parameter of the active workbook ("missing `key`", "`key` is not a cell: ...").
core::Result<ResolvedCell, EngineError> resolve_cell_param(const Engine& engine, const Json& params,
                                                           std::string_view key, std::string_view command);
// A required range parameter of the active workbook.
core::Result<ResolvedRange, EngineError> resolve_range_param(const Engine& engine, const Json& params,
                                                             std::string_view key, std::string_view command);
// A range text within the workbook; whole rows and columns are clipped to the used range.
core::Result<ResolvedRange, EngineError> resolve_range_text(const model::Workbook& workbook, std::string_view text,
                                                            std::string_view command);
// The first sheet of that name (ASCII case ignored), or the default when no name is given.
core::Result<std::size_t, EngineError> resolve_sheet_name(const model::SheetList& sheets,
                                                          const std::optional<std::string>& name,
                                                          std::size_t default_sheet, std::string_view command);
// Comma-separated ranges on one sheet, at most `maximum` distinct cells.
core::Result<ResolvedCellList, EngineError> resolve_cell_list(const model::Workbook& workbook, std::string_view text,
                                                              std::string_view command, std::size_t maximum);
// Null for Empty and non-finite numbers, an error as its text, an array as its first element.
Json cell_value_plain_json(const core::Value& value);
// A computed value as a command writes it: -0 as 0, an infinite or NaN number as #NUM!.
core::Value written_result_value(core::Value value);

}  // namespace quorvel::engine
