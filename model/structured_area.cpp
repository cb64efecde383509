/*
 * Turns a table reference into one rectangle by settling the rows first and the columns after,
 * each against the table's own range. The specifiers are tried in a fixed order: data only, this
 * row, all, then a union of headers, data and totals. A part the table lacks ends the search with
 * a miss rather than a smaller area, except for absent data rows in a union, which are passed
 * over.
 */
#include "model/structured_area.hpp"

#include <algorithm>

namespace quorvel::model {

core::Result<core::RangeRef, StructuredRefMiss> structured_ref_area(const Table& table,
                                                                    const formula::StructuredRef& ref,
                                                                    std::optional<std::uint32_t> host_row) {
  using formula::TableSpecifier;
  using Miss = core::Err<StructuredRefMiss>;
  const Miss missing{StructuredRefMiss::Missing};
  const std::uint32_t top = table.range.start.row;
  const std::uint32_t bottom = table.range.end.row;
  const std::optional<core::RangeRef> body = table_data_rows(table);
  const auto& specs = ref.specifiers;
  auto has = [&](TableSpecifier s) { return std::find(specs.begin(), specs.end(), s) != specs.end(); };
  std::uint32_t first_row = 0;
  std::uint32_t last_row = 0;
  // An empty list passes all_of too, so a reference without specifiers covers the data rows.
  if (std::all_of(specs.begin(), specs.end(), [](TableSpecifier s) { return s == TableSpecifier::Data; })) {
    if (!body) return missing;
    first_row = body->start.row;
    last_row = body->end.row;
  } else if (has(TableSpecifier::ThisRow)) {
    if (!host_row || *host_row < top || *host_row > bottom) return Miss{StructuredRefMiss::OutsideThisRow};
    first_row = last_row = *host_row;
  } else if (has(TableSpecifier::All)) {
    first_row = top;
    last_row = bottom;
  } else {
    bool any = false;
    // Widens to one span, gaps included: with top 4 and bottom 9, headers plus totals give rows 4
    // to 9, data rows too.
    auto add = [&](std::uint32_t a, std::uint32_t b) {
      first_row = any ? std::min(first_row, a) : a;
      last_row = any ? std::max(last_row, b) : b;
      any = true;
    };
    if (has(TableSpecifier::Headers)) {
      if (!table.header_row) return missing;
      add(top, top);
    }
    if (has(TableSpecifier::Data) && body) add(body->start.row, body->end.row);
    if (has(TableSpecifier::Totals)) {
      if (!table.totals_row) return missing;
      add(bottom, bottom);
    }
    if (!any) return missing;
  }
  std::uint32_t first_col = table.range.start.col;
  std::uint32_t last_col = table.range.end.col;
  if (ref.first_column) {
    const std::optional<std::size_t> a = table_column_index(table, *ref.first_column);
    if (!a) return missing;
    std::size_t b = *a;
    if (ref.last_column) {
      const std::optional<std::size_t> l = table_column_index(table, *ref.last_column);
      if (!l) return missing;
      b = *l;
    }
    // Columns may be named in either order: positions 3 and 1 in a table starting at column 2 give
    // columns 3 to 5.
    first_col = table.range.start.col + static_cast<std::uint32_t>(std::min(*a, b));
    last_col = table.range.start.col + static_cast<std::uint32_t>(std::max(*a, b));
  }
  return core::RangeRef{{first_row, first_col}, {last_row, last_col}};
}

}  // namespace quorvel::model
