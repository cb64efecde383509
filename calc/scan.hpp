#pragma once
// The reference scan: what a parsed formula can read (rectangles on sheets) and whether it must be
// recomputed on every recalculation, found without evaluating anything.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
// Scans of many formulas, where the cells of one fill group share a tree: the second time a tree is
// met, what its scan finds whatever the shift (its references in walk order, its volatile calls, its
// implied sum ranges) is kept, and its later scans only move those references. Gives exactly what
// scan_volatile_into gives. Trees are told apart by address: they must outlive the object.
class RepeatedScans {
 public:
  RepeatedScans();
  ~RepeatedScans();
  RepeatedScans(const RepeatedScans&) = delete;
  RepeatedScans& operator=(const RepeatedScans&) = delete;

  void scan_into(const Expr& tree, std::uint64_t sheet, const model::Workbook& workbook, ScanResult& out,
                 const TreeShift& shift = {});

  struct Plan;

 private:
  std::unordered_map<const Expr*, std::unique_ptr<Plan>> plans_;  // null: met once
};

// Appends one rectangle per sheet that the sheet part names (none for a name no sheet has).
void resolve_ref_sheets(const formula::RefSheet& sheet_part, const core::RangeRef& rect, std::uint64_t sheet,
                        const model::Workbook& workbook, RefList& out);

}  // namespace quorvel::calc
