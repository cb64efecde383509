#pragma once
// Reading command parameters: typed getters, the sheet, cell and ranges a command works on, the anchor
// mode of drawing objects, and the text that typing a JSON value would enter.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// ---- Typed readers ----
//
// What commands read their parameters through. A key that is absent or null gives none; a key that is
// present with another JSON type, or with a value outside what the parameter allows, is the
// invalid-parameters error naming the key. The reader keeps the first such error; a handler reads all
// its parameters and returns `error()` before it changes anything. A `params` that is not an object
// has no keys.
class ParamReader {
 public:
  explicit ParamReader(const Json& params) : params_(params) {}
  explicit ParamReader(Json&&) = delete;  // the reader keeps a reference

  std::optional<bool> boolean(std::string_view key);
  // A finite JSON number.
  std::optional<double> number(std::string_view key);
  // A JSON number with no fraction part (2 and 2.0 alike), from `min` to `max`. Values beyond the
  // 64-bit range saturate before the range check.
  std::optional<std::int64_t> whole(std::string_view key, std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX);
  std::optional<std::string_view> text(std::string_view key);
  // A text that is one of `allowed`, compared exactly.
  std::optional<std::string_view> choice(std::string_view key, std::initializer_list<std::string_view> allowed);
  // A JSON array.
  const Json* array(std::string_view key);
  // The member of any type, null counting as absent.
  const Json* any(std::string_view key);

  // Records a refusal found by the caller itself (the first one is kept).
  void refuse(std::string_view key, std::string message);
  const std::optional<EngineError>& error() const { return error_; }

 private:
  const Json* present(std::string_view key);
  void refuse_type(std::string_view key, std::string_view expected, const Json& got);

  const Json& params_;
  std::optional<EngineError> error_;
};

// ---- Lenient getters: none when params is not an object, the key is absent or of another type ----

std::optional<bool> get_bool_param(const Json& params, std::string_view key);
std::optional<double> get_number_param(const Json& params, std::string_view key);
std::optional<std::string_view> get_str_param(const Json& params, std::string_view key);
// The member itself, of any type; null when params is not an object or has no such key.
const Json* find_param(const Json& params, std::string_view key);
// An id or index: a JSON non-negative integer (or integral number), values from 4294967295 up taken
// as 4294967295; none otherwise.
std::optional<std::uint32_t> id_param(const Json& params, std::string_view key);
std::optional<std::uint32_t> id_value(const Json& value);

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

// ---- Targets ----
//
// What a command that acts on a sheet or an object it is told of reads the target through: a target
// left out takes the default, and one given must name what the command acts on; never another one.

// The sheet a command acts on when it may act on any: `resolve_sheet_arg`, with a `sheet` of null
// refused as any other value that is no sheet name or index.
core::Result<std::size_t, EngineError> resolve_target_sheet(const Engine& engine, const Json& params);
// For a command that acts on the sheet `sheet_index` alone: the error when `sheet`, or the sheet
// prefix of one of the text parameters `keys`, names another sheet or none (`sheet` of another JSON
// kind, null included, as well); none when each target given names that sheet.
std::optional<EngineError> refuse_other_sheet(const Engine& engine, const Json& params, std::size_t sheet_index,
                                              std::initializer_list<std::string_view> keys);
// An object id given as `key`: none when absent; given, a whole number of at least 0 (values from
// 4294967295 up taken as 4294967295), else the error that names the key and the value.
core::Result<std::optional<std::uint32_t>, EngineError> target_id_param(const Json& params, std::string_view key);

// The sheet for writing, or the message "no such sheet".
core::Result<model::Sheet*, EngineError> sheet_mut_or_error(model::Workbook& workbook, std::size_t sheet_index);

// ---- Typed input from JSON ----

// The text that typing the value would enter: null "", booleans "TRUE"/"FALSE", numbers as the JSON
// writer prints them, strings themselves, arrays and objects as compact JSON.
std::string input_text_from_json(const Json& value);

}  // namespace quorvel::engine
