#pragma once
// Reading command parameters: typed getters, the sheet, cell and ranges a command works on, the anchor
// mode of drawing objects, and the text that typing a JSON value would enter.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "model/drawing.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct Engine;

// ---- Typed getters: none when params is not an object, the key is absent or of another type ----

std::optional<bool> get_bool_param(const Json& params, std::string_view key);
std::optional<double> get_number_param(const Json& params, std::string_view key);
std::optional<std::string_view> get_str_param(const Json& params, std::string_view key);
// The member itself, of any type; null when params is not an object or has no such key.
const Json* find_param(const Json& params, std::string_view key);

// ---- References ----

struct SheetPrefix {
  std::optional<std::string> sheet;  // unquoted: outer apostrophes removed, doubled ones halved
  std::string_view rest;
};
// Splits at the first "!".
SheetPrefix split_sheet_prefix(std::string_view text);

core::Result<std::size_t, EngineError> resolve_sheet_arg(const Engine& engine, const Json& params);
core::Result<std::optional<core::CellRef>, EngineError> resolve_cell_arg(const Engine& engine, const Json& params,
                                                                         std::string_view key,
                                                                         std::size_t sheet_index);
core::Result<std::optional<core::CellRef>, EngineError> resolve_cell_on_active_sheet(const Engine& engine,
                                                                                     const Json& params,
                                                                                     std::string_view key);
core::Result<std::vector<core::RangeRef>, EngineError> resolve_ranges_arg(const Engine& engine, const Json& params);

std::optional<model::AnchorMode> parse_anchor_mode_param(const Json& params);

// The sheet for writing, or the message "no such sheet".
core::Result<model::Sheet*, EngineError> sheet_mut_or_error(model::Workbook& workbook, std::size_t sheet_index);

// ---- Typed input from JSON ----

// The text that typing the value would enter: null "", booleans "TRUE"/"FALSE", numbers as the JSON
// writer prints them, strings themselves, arrays and objects as compact JSON.
std::string input_text_from_json(const Json& value);

}  // namespace quorvel::engine
