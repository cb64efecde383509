#pragma once
// The cells a structured reference to a table covers: its rows from the specifiers (data, headers,
// totals, all, this row) and its columns from the column names.

#include <cstdint>
#include <optional>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "formula/expr.hpp"
#include "model/table.hpp"

namespace quorvel::model {

// Why a structured reference names no cells: a part it asks for that the table lacks (no header or
// totals row, no data rows, an unknown column), or a this-row reference from outside the table's rows.
enum class StructuredRefMiss : std::uint8_t { Missing, OutsideThisRow };

// `host_row` is the row of the formula that holds the reference; none for a text that belongs to no
// cell, for which a this-row reference names nothing.
core::Result<core::RangeRef, StructuredRefMiss> structured_ref_area(const Table& table,
                                                                    const formula::StructuredRef& ref,
                                                                    std::optional<std::uint32_t> host_row);

}  // namespace quorvel::model
