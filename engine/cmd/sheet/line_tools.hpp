#pragma once
// What the sheet module's line and cell commands share: the block of lines a command names, the
// protection and data-loss checks, and dropping a clipboard whose positions no longer hold.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
struct EditTransaction;
}

namespace quorvel::engine::sheet {

inline constexpr std::string_view PROTECTED_SHEET = "The cell or chart you're trying to change is on a protected sheet.";
inline constexpr std::string_view DATA_LOSS =
    "To prevent possible loss of data, nonblank cells cannot be shifted off of the worksheet.";
inline constexpr std::string_view STRUCTURE_PROTECTED = "The workbook is protected and cannot be changed.";

struct LineBlock {
  std::uint32_t start = 0;
  std::uint32_t count = 1;
};

// A member that is a whole number of at least 0 (2.0 counts as 2); absent or null gives none, any
// other value the invalid-parameters error naming the key.
core::Result<std::optional<std::uint64_t>, EngineError> whole_number_param(const Json& params, std::string_view key);
// A member that must be a JSON integer of at least 0 (a number written with a point does not count):
// anything else, absent included, is the invalid-parameters error "missing `key`" named after the
// command.
core::Result<std::uint64_t, EngineError> required_index_param(const Json& params, std::string_view key,
                                                              std::string_view command);
// The A1 text of the axis key, else of `range`; none when both are absent or null, the
// invalid-parameters error when either is present and not a text.
core::Result<std::optional<std::string_view>, EngineError> line_text_param(const Json& params, bool columns);
// The axis key of a line command: "cols" or "rows".
inline std::string_view axis_key(bool columns) { return columns ? "cols" : "rows"; }

// The lines of the axis key's text (else `range`'s), else the last selected range, else the active
// cell's line; `count` replaces the number of lines.
core::Result<LineBlock, EngineError> resolve_line_block(const Engine& engine, const Json& params, bool columns);
// A protected sheet's permission for the axis; for deletion also no locked line style or cell.
EngineStatus check_lines_editable(const Engine& engine, const Json& params, bool columns, std::uint32_t start,
                                  std::uint32_t count, bool insert);
// Some line first..last has a locked style (a line without a style reads style 0).
bool find_line_with_style_flag(std::uint32_t first, std::uint32_t last, const model::StyleTable& styles,
                               const model::LineMap& lines);
// Empties the engine's clipboard when it was taken from the active workbook.
void drop_clipboard_of_active_workbook(Engine& engine);

// The last line of the axis on which something that moves with the cells stands: stored cells and
// spill areas, cell pictures, notes, links, sparkline cells and the anchor cells of objects that move
// with their cells; none when there is nothing.
std::optional<std::uint32_t> last_moving_line(const model::Sheet& sheet, bool columns);
// Whether inserting `count` lines at `start` would push any of that past the last line.
bool insertion_loses_data(const model::Sheet& sheet, bool columns, std::uint32_t start, std::uint32_t count);

// Inserts `count` lines before `start` on the working copy's sheet, as the insert commands do: the
// cells, the sheet's own records, the new lines' look (that of the line before them) and every
// reference; asks for full recalculation and applies no protection rule (the caller checked them).
EngineStatus insert_lines_in(EditTransaction& tx, std::size_t sheet_index, bool columns, std::uint32_t start,
                             std::uint32_t count);

// One row inserted before each of the rows `before` (positions before any insertion, ascending,
// repeats allowed): the outcome of insert_lines_in for each of them from the last one up, with the
// cells moved and the formula cells rewritten once.
EngineStatus insert_rows_before_each(EditTransaction& tx, std::size_t sheet_index, const std::vector<std::uint32_t>& before);

// The 1-based row numbers or column letters of a block joined by ":" ("3:5", "B:C").
std::string lines_text(bool columns, std::uint32_t first, std::uint32_t last);

}  // namespace quorvel::engine::sheet
