/*
 * Turns the text of command parameters into sheet indexes and zero-based cell references, or into
 * an invalid-parameters error that quotes the offending text. The parameter resolvers need an
 * active workbook and a text under the key, checked in that order. Range parameters and the pieces
 * of a cell list all pass through the same range resolver, so sheet prefixes and whole-row or
 * whole-column clipping behave alike in both. A separate helper normalises a computed value before
 * it is written to a cell.
 */
#include "engine/cmd/whatif/whatif_args.hpp"

#include <algorithm>
#include <cmath>
#include <string>


#include "core/text.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

// Zero-based indexes of the last row and column; a range from 0 to one of them spans that whole
// axis.
constexpr std::uint32_t WHATIF_ARGS_LAST_ROW = 1'048'575;
constexpr std::uint32_t WHATIF_ARGS_LAST_COL = 16'383;

std::string whatif_args_backticked(std::string_view text) { return core::concat("`", text, "`"); }

}  // namespace

core::Result<std::size_t, EngineError> resolve_sheet_name(const model::SheetList& sheets,
                                                          const std::optional<std::string>& name,
                                                          std::size_t default_sheet, std::string_view command) {
  // The default is returned without a bounds check, so a caller that indexes the list with it must
  // check it first.
  if (!name) return default_sheet;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (core::equals_ascii_nocase(sheets[i]->name, *name)) return i;
  }
  return core::Err{invalid_params(command, "no sheet named " + whatif_args_backticked(*name))};
}

core::Result<ResolvedRange, EngineError> resolve_range_text(const model::Workbook& workbook, std::string_view text,
                                                            std::string_view command) {
  const SheetPrefix prefix = split_sheet_prefix(text);
  auto sheet = resolve_sheet_name(workbook.sheets, prefix.sheet, static_cast<std::size_t>(workbook.active_sheet),
                                  command);
  if (!sheet) return core::Err{sheet.error()};
  const std::optional<core::RangeRef> parsed = core::parse_a1(core::trim_white_space(prefix.rest));
  // The bounds check covers an active sheet index used as the default, and it must come before the
  // sheet is dereferenced for its used range.
  if (!parsed || *sheet >= workbook.sheets.size())
    return core::Err{invalid_params(command, "not a range: " + whatif_args_backticked(text))};
  core::RangeRef range = *parsed;
  const bool all_rows = range.start.row == 0 && range.end.row == WHATIF_ARGS_LAST_ROW;
  const bool all_cols = range.start.col == 0 && range.end.col == WHATIF_ARGS_LAST_COL;
  // Both ends are clipped even if only one axis is whole: with a used range of A1:D10, C:F becomes
  // C1:D10. An ordinary range such as A1:Z99 keeps its size.
  if (all_rows || all_cols) {
    const std::optional<core::RangeRef> used = model::used_range(*workbook.sheets[*sheet]);
    if (used && range.start.row <= used->end.row && range.start.col <= used->end.col) {
      range.end.row = std::min(range.end.row, used->end.row);
      range.end.col = std::min(range.end.col, used->end.col);
    } else {
      // Nothing used lies at or beyond the start, so the range shrinks to its first cell rather
      // than becoming empty or inverted; F:F over A1:D10 gives F1.
      range.end = range.start;
    }
  }
  return ResolvedRange{*sheet, range};
}

core::Result<ResolvedCell, EngineError> resolve_cell_param(const Engine& engine, const Json& params,
                                                           std::string_view key, std::string_view command) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::optional<std::string_view> text = get_str_param(params, key);
  if (!text) return core::Err{invalid_params(command, "missing " + whatif_args_backticked(key))};
  const model::Workbook& workbook = *book->model;
  const SheetPrefix prefix = split_sheet_prefix(*text);
  auto sheet = resolve_sheet_name(workbook.sheets, prefix.sheet, static_cast<std::size_t>(workbook.active_sheet),
                                  command);
  if (!sheet) return core::Err{sheet.error()};
  const std::optional<core::CellRefPrefix> cell = core::parse_cell_ref_prefix(core::trim_white_space(prefix.rest));
  // Text left over after the reference is refused, so a longer entry isn't silently cut down to
  // its first cell.
  if (!cell || !cell->rest.empty())
    return core::Err{invalid_params(command, whatif_args_backticked(key) + " is not a cell: " + whatif_args_backticked(*text))};
  return ResolvedCell{*sheet, core::CellRef{cell->row, cell->col}};
}

core::Result<ResolvedRange, EngineError> resolve_range_param(const Engine& engine, const Json& params,
                                                             std::string_view key, std::string_view command) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::optional<std::string_view> text = get_str_param(params, key);
  if (!text) return core::Err{invalid_params(command, "missing " + whatif_args_backticked(key))};
  return resolve_range_text(*book->model, *text, command);
}

// Splits the text at commas, resolves each piece as a range and gathers its cells row by row. A
// text with no pieces succeeds with an empty list on the active sheet, so a caller that needs a
// cell must check for that.
core::Result<ResolvedCellList, EngineError> resolve_cell_list(const model::Workbook& workbook, std::string_view text,
                                                              std::string_view command, std::size_t maximum) {
  ResolvedCellList out{static_cast<std::size_t>(workbook.active_sheet), {}};
  bool first = true;
  const std::string too_many = "too many cells (at most " + std::to_string(maximum) + ")";
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view piece = core::trim_white_space(text.substr(start, comma - start));
    // After the last piece this becomes size + 1, which ends the loop. A trailing comma leaves
    // start equal to the size, giving one empty piece that is skipped.
    start = comma + 1;
    if (piece.empty()) continue;
    auto resolved = resolve_range_text(workbook, piece, command);
    if (!resolved) return core::Err{resolved.error()};
    // The first piece fixes the sheet. A later piece without a prefix still means the active
    // sheet, so "Sheet2!A1,B1" fails unless Sheet2 is active.
    if (first) {
      out.sheet = resolved->sheet;
      first = false;
    } else if (resolved->sheet != out.sheet) {
      return core::Err{invalid_params(command, "all cells must be on one sheet")};
    }
    const core::RangeRef& r = resolved->range;
    // Multiplied in 64 bits because a full sheet has 1,048,576 × 16,384 cells, which overflows 32
    // bits. Testing the count before expanding keeps a huge range out of the loops below.
    const std::uint64_t count = std::uint64_t(r.end.row - r.start.row + 1) * std::uint64_t(r.end.col - r.start.col + 1);
    if (count > maximum) return core::Err{invalid_params(command, too_many)};
    for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
      for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
        const core::CellRef cell{row, col};
        // The linear search keeps the order of first mention and is affordable only while
        // `maximum` is small.
        if (std::find(out.cells.begin(), out.cells.end(), cell) == out.cells.end()) out.cells.push_back(cell);
      }
    }
    // Checked after duplicates are dropped: with a maximum of 32, "A1:A32,A1" passes and
    // "A1:A32,B1" fails.
    if (out.cells.size() > maximum) return core::Err{invalid_params(command, too_many)};
  }
  return out;
}

core::Value written_result_value(core::Value value) {
  if (!value.is_number()) return value;
  const double x = value.as_number();
  if (!std::isfinite(x)) return core::Value::error(core::ErrorKind::Num);
  // -0.0 compares equal to 0, so both zeros leave as positive zero.
  return x == 0 ? core::Value::number(0.0) : value;
}

}  // namespace quorvel::engine
