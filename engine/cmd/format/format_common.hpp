#pragma once
// What the formatting handlers share: the style at the active cell, the target of a command (sheet and
// ranges, refused on a sheet protected against formatting), and the cell-by-cell formatter that applies
// one style change to every cell of a list of ranges.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "model/style.hpp"

namespace quorvel::engine {
struct Engine;
struct EditTransaction;
}  // namespace quorvel::engine

namespace quorvel::engine::format {

inline constexpr std::string_view PROTECTED_SHEET =
    "The cell or chart you're trying to change is on a protected sheet.";
// More cells than this in the blocks of one command are not formatted one by one.
inline constexpr std::uint64_t RESTYLE_CELL_LIMIT = 4'000'000;
// Blocks of at most this many rows have their rows refitted.
inline constexpr std::uint32_t RESTYLE_REFIT_ROWS = 100'000;

// Derives the new style id from a source id (one restyle member with its argument bound).
using RestyleFn = std::function<std::uint32_t(model::StyleTable&, std::uint32_t)>;

// A copy of the style in force at the active cell of the active sheet.
core::Result<model::Style, EngineError> active_cell_style(const Engine& engine);

struct FormatTarget {
  std::size_t sheet = 0;
  std::vector<core::RangeRef> ranges;
};

// The sheet, the ranges, an open workbook and the protection guard, in that order.
core::Result<FormatTarget, EngineError> resolve_format_target(const Engine& engine, const Json& params);

// The cap of cell-by-cell formatting over the block ranges of one command: the error when they hold
// more than RESTYLE_CELL_LIMIT cells together.
EngineStatus check_restyle_size(const std::vector<core::RangeRef>& ranges);

// The body: every cell of the ranges restyled through a cache of derived ids; whole rows and columns
// through their line records and stored cells.
EngineStatus restyle_ranges(EditTransaction& tx, std::size_t sheet,
                                               const std::vector<core::RangeRef>& ranges, const RestyleFn& restyle);

// The common checks, then one edit transaction running the formatter; JSON null on success.
CommandResult run_restyle(Engine& engine, const Json& params, const RestyleFn& restyle);

}  // namespace quorvel::engine::format
