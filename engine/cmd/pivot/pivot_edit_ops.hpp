/*
 * Declares the shared editing steps that command handlers combine: look a name up, change the
 * record, then report the stored spelling. Functions that can fail take the command's name for use
 * in their error text. The table is edited through a reference, and the source cache is only read.
 */
#pragma once
// The edits the pivot commands make to a PivotTable record: fields named by text, kept at most once
// on the row and column axes, the place of the "Σ Values" marker kept right, and value captions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_result.hpp"
#include "model/pivot.hpp"

namespace quorvel::engine::pivot {
// A declaration is enough here because the cache is passed by reference; code that reads its
// members must include engine/pivot/cache.hpp.
struct PivotCache;
}

namespace quorvel::engine::pivot_cmd {

// The two escaped bytes are the UTF-8 form of Σ, so the text doesn't depend on how the compiler
// reads the source file.
inline constexpr std::string_view VALUES_MARKER = "\xCE\xA3 Values";

core::Result<std::string, EngineError> canonical_field_name(std::string_view command, const model::PivotTable& table,
                                                            const pivot::PivotCache& cache, std::string_view name);
core::Result<std::string, EngineError> source_field_name(std::string_view command, const pivot::PivotCache& cache,
                                                         std::string_view name);
std::optional<std::size_t> find_source_field(const pivot::PivotCache& cache, std::string_view name);
core::Result<model::PivotField*, EngineError> find_axis_field(std::string_view command, model::PivotTable& table,
                                                             std::string_view name);
// `func` and `caption` matter only for the values area. Without them the function follows the
// column's type and the caption is built from it.
EngineStatus add_pivot_field(std::string_view command, model::PivotTable& table, const pivot::PivotCache& cache,
                             std::string_view name, std::string_view area, std::optional<model::PivotFunc> func,
                             std::optional<std::string> caption, std::optional<std::uint64_t> position);
std::optional<model::PivotField> take_axis_field(model::PivotTable& table, std::string_view name);
// Doesn't look for an existing copy of the field, so call take_axis_field first to keep it unique.
void insert_axis_field(model::PivotTable& table, bool rows, model::PivotField field, std::optional<std::uint64_t> position);
core::Result<std::string, EngineError> remove_pivot_field(std::string_view command, model::PivotTable& table,
                                                          std::string_view name, std::string_view area);
// Test this before an ordinary field lookup, since the marker has no record in any area.
bool is_values_marker_name(const pivot::PivotCache& cache, std::string_view name);
CommandResult move_values_marker(std::string_view command, model::PivotTable& table, std::string_view from,
                                 std::string_view to, std::optional<std::uint64_t> position);
std::string default_value_caption(model::PivotFunc func, std::string_view field);
// `left_out` is an index into table.values.
std::string unique_value_caption(const model::PivotTable& table, std::string_view caption,
                                 std::optional<std::size_t> left_out);
// Removes every value field computed from the field `name`.
void remove_values_of_field(std::vector<model::PivotValue>& values, std::string_view name);
void retain_values_in_source(std::vector<model::PivotValue>& values, const std::vector<std::string>& names,
                             std::vector<std::string>& dropped);
void retain_filters_in_source(std::vector<model::PivotFilter>& filters, const std::vector<std::string>& names,
                              std::vector<std::string>& dropped);

}  // namespace quorvel::engine::pivot_cmd
