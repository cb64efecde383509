/*
 * Answers questions about a table from its own fields without changing it: which rows hold data,
 * where a named column stands, and which SUBTOTAL code a totals function has.
 */
#include "model/table.hpp"

#include "core/text.hpp"

namespace quorvel::model {

std::optional<int> subtotal_code(TotalsFunction function) {
  switch (function) {
    case TotalsFunction::Average: return 101;
    case TotalsFunction::Count: return 103;
    case TotalsFunction::CountNums: return 102;
    case TotalsFunction::Max: return 104;
    case TotalsFunction::Min: return 105;
    case TotalsFunction::Sum: return 109;
    case TotalsFunction::StdDev: return 107;
    case TotalsFunction::Var: return 110;
    case TotalsFunction::None:
    case TotalsFunction::Custom: break;
  }
  return std::nullopt;
}

std::optional<core::RangeRef> table_data_rows(const Table& table) {
  const core::RangeRef& r = table.range;
  if (r.end.row < r.start.row) return std::nullopt;
  // Rows 4 to 9 with a header and a totals row give 5 to 8. A header alone on row 4 gives first 5
  // and last 4, hence nothing.
  std::uint64_t first = r.start.row + (table.header_row ? 1u : 0u);
  std::uint64_t last = r.end.row;
  if (table.totals_row) {
    // The row is unsigned, so stepping back from 0 would wrap to a huge number.
    if (last == 0) return std::nullopt;
    --last;
  }
  if (first > last) return std::nullopt;
  return core::RangeRef{{static_cast<std::uint32_t>(first), r.start.col}, {static_cast<std::uint32_t>(last), r.end.col}};
}

std::optional<std::size_t> table_column_index(const Table& table, std::string_view name) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (core::equals_ascii_nocase(table.columns[i].name, name)) return i;
  }
  return std::nullopt;
}

}  // namespace quorvel::model
