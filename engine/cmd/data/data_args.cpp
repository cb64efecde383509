// The arguments the data commands share: the block they work on, column parameters, header detection
// and formula texts moved to another cell.

#include <nlohmann/json.hpp>

#include "calc/graph.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::data {

// Turns loose command parameters into positions on the active sheet and carries formula texts to
// new cells. The block is settled by falling through in order: an explicit range, the table under
// the active cell, the region around that cell when at most one cell is selected, and last the
// latest selected range cut to the used cells. Header detection then compares the top two rows of
// a block, and column parameters become zero-based indexes. Nothing is remembered between calls;
// the one thing written is the recalculation flag of a transaction.
core::Result<core::RangeRef, EngineError> resolve_data_range(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const core::CellRef active = book->active_cell;
  // The data commands work on the active sheet: a range or sheet given that names another is refused.
  if (auto refused = refuse_other_sheet(engine, params, book->model->active_sheet, {"range"})) {
    return core::Err{std::move(*refused)};
  }
  if (params.is_object() && params.contains("range")) {
    auto ranges = resolve_ranges_arg(engine, params);
    if (!ranges.ok()) return core::Err{ranges.error()};
    // Only the first of several ranges counts; a parameter that resolves to none falls back to the
    // active cell, not to the table or region below.
    if (!ranges->empty()) return ranges->front();
    return core::RangeRef::single(active);
  }
  if (const model::Table* table = model::table_at(sheet, active.row, active.col)) {
    core::RangeRef r = table->range;
    const std::uint32_t first_data = r.start.row + (table->header_row ? 1 : 0);
    // Leaves the totals row out of the block while the header stays in. A table over rows 0 to 9
    // gives 0 to 8; one with just a header and a totals row keeps both, since 0 is above
    // first_data 1.
    if (table->totals_row && r.end.row > r.start.row && r.end.row - 1 >= first_data) --r.end.row;
    return r;
  }
  if (book->selection.empty() || book->selection.back().cell_count() == 1) {
    return current_region(sheet, active.row, active.col);
  }
  const core::RangeRef selected = book->selection.back();
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (!used) return core::RangeRef::single(active);
  // Cuts a selection of whole columns or rows down to the used cells; one lying wholly outside
  // them is returned as selected.
  if (auto both = selected.intersection(*used)) return *both;
  return selected;
}

// A number is an offset from `base`, while letters name a sheet column whatever the base: with
// base 2, 1 gives 3 but "B" gives 1. Absent and malformed values both give nullopt.
std::optional<std::uint32_t> read_column_param(const Json* value, std::uint32_t base) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0)) {
    const std::uint64_t n = value->is_number_unsigned() ? value->get<std::uint64_t>()
                                                        : static_cast<std::uint64_t>(value->get<std::int64_t>());
    // `n` is bounded first, so the 64-bit sum cannot wrap.
    if (n > UINT32_MAX || std::uint64_t(base) + n > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(base + n);
  }
  if (!value->is_string()) return std::nullopt;
  std::string_view text = value->get_ref<const std::string&>();
  while (!text.empty() && text.front() == '$') text.remove_prefix(1);
  if (text.empty() || text.size() > 3) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    const char up = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (up < 'A' || up > 'Z') return std::nullopt;
    // Letters count from 1, with no zero digit: "AB" runs 1, then 1 * 26 + 2 = 28, returned as 27.
    // Three letters at most keep this far from overflow.
    n = n * 26 + std::uint32_t(up - 'A' + 1);
  }
  if (n < 1 || n > model::COL_LINE_COUNT) return std::nullopt;
  return n - 1;
}

bool detect_header_row(const model::Workbook& workbook, const model::Sheet& sheet, const core::RangeRef& range) {
  // A table's own flag overrides the guess made from the cells.
  if (const model::Table* table = model::table_at(sheet, range.start.row, range.start.col)) return table->header_row;
  if (range.rows() < 2) return false;
  const std::uint32_t r0 = range.start.row;
  std::size_t count = 0;
  for (std::uint32_t c = range.start.col;; ++c) {
    const core::Value top = model::value_at(sheet, r0, c);
    const core::Value next = model::value_at(sheet, r0 + 1, c);
    // Text above a filled non-text cell hints at a header: "Price" over 12 counts, "Name" over
    // "Ann" does not.
    if (top.is_text() && !next.is_empty() && !next.is_text()) ++count;
    const bool bold_top = model::style_by_id(workbook.styles, model::effective_style_id(sheet, r0, c)).font.bold;
    const bool bold_next = model::style_by_id(workbook.styles, model::effective_style_id(sheet, r0 + 1, c)).font.bold;
    if (bold_top != bold_next) ++count;
    if (c == range.end.col) break;
  }
  // One hint in any column is enough.
  return count > 0;
}

std::string shift_formula_text(std::string_view text, std::uint32_t source_row, std::uint32_t source_col,
                               std::uint32_t target_row, std::uint32_t target_col) {
  if (source_row == target_row && source_col == target_col) return std::string(text);
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
  auto parsed = formula::parse_formula(rest);
  // Text that does not parse comes back untouched, leading '=' included.
  if (!parsed.ok()) return std::string(text);
  // Widened to signed before subtracting, so a move from row 7 to row 4 shifts by -3 instead of
  // wrapping.
  const formula::ExprPtr moved =
      formula::shift_references(*parsed, std::int64_t(target_row) - source_row, std::int64_t(target_col) - source_col);
  return formula::print_formula_a1(*moved);
}

void recalculate_all_formulas(EditTransaction& tx) {
  // Without a graph, formulas cannot be ruled out, so everything is recalculated; a graph with no
  // precedents and no volatile cells spares the pass.
  tx.full_recalc = tx.graph == nullptr || !tx.graph->get().precedents.empty() || !tx.graph->get().volatile_cells.empty();
}

}  // namespace quorvel::engine::data
