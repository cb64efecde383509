#pragma once
// The reference scan: what a parsed formula can read (rectangles on sheets) and whether it must be
// recomputed on every recalculation, found without evaluating anything.

#include <cstdint>
#include <string_view>
#include <utility>

#include "calc/context.hpp"
#include "formula/expr.hpp"

namespace quorvel::model {
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::calc {

struct ScanResult {
  RefList precedents;
  bool is_volatile = false;
};

// The tree is read moved by `shift` (a fill group's tree scanned for one of its cells).
ScanResult scan_volatile(const Expr& tree, std::uint64_t sheet, const model::Workbook& workbook,
                         const TreeShift& shift = {});
// The same into `out`, whose list keeps its room (for scans of many formulas in a row).
void scan_volatile_into(const Expr& tree, std::uint64_t sheet, const model::Workbook& workbook, ScanResult& out,
                        const TreeShift& shift = {});
// Appends one rectangle per sheet that the sheet part names (none for a name no sheet has).
void resolve_ref_sheets(const formula::RefSheet& sheet_part, const core::RangeRef& rect, std::uint64_t sheet,
                        const model::Workbook& workbook, RefList& out);

}  // namespace quorvel::calc
