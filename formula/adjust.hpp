#pragma once
// Rewrite steps that keep formulas pointing at the same cells when sheets are renamed or deleted
// and when rows, columns or cells of a sheet are inserted, deleted or moved. Apply them with
// rewrite_expr (formula/walk.hpp) and print the result again. Sheet names compare ASCII-case-
// insensitively.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "formula/expr.hpp"
#include "formula/walk.hpp"

namespace quorvel::formula {

enum class LineAxis : std::uint8_t { Rows, Columns };

// Rows first ... last, inclusive.
struct LineRun {
  std::uint32_t first, last;
  friend bool operator==(const LineRun&, const LineRun&) = default;
};

// Runs of rows deleted together, ascending, with a row that stays between any two (runs given
// touching or overlapping are merged), and the count of deleted rows before each.
class RowRunSet {
 public:
  explicit RowRunSet(std::vector<LineRun> runs);
  const std::vector<LineRun>& runs() const { return runs_; }
  // The deleted rows above `row`.
  std::uint64_t deleted_before(std::uint32_t row) const;
  // The run that deletes `row`, or null.
  const LineRun* holding(std::uint32_t row) const;
  // Where a row that stays lands (`row` less the deleted rows above it); none for a deleted row.
  std::optional<std::uint32_t> row_after(std::uint32_t row) const;
  // Where the row now at `row` stood before the deletion (the inverse of row_after).
  std::uint32_t row_before(std::uint32_t row) const;
  // Where a deleted row's record that stays in place is, as the runs deleted one by one leave it: at
  // its row, less the rows of the runs above its run; a row that stays lands as row_after says.
  std::uint32_t row_kept(std::uint32_t row) const;

 private:
  std::vector<LineRun> runs_;
  std::vector<std::uint64_t> before_;
};

// One structural edit of one sheet; 0-based coordinates, inclusive blocks.
struct GridEdit {
  // Insert `count` rows (columns) before index `at`.
  struct InsertLines { std::uint32_t at; std::uint32_t count; LineAxis axis; };
  // Delete `count` rows (columns) starting at `at`.
  struct DeleteLines { std::uint32_t at; std::uint32_t count; LineAxis axis; };
  // Cut the block and paste it with its top-left at (to_row, to_col) on the same sheet.
  struct MoveBlock {
    std::uint32_t top, left, bottom, right, to_row, to_col;
  };
  // Insert blank cells over the block: Rows shifts cells down, Columns right.
  struct InsertCells { std::uint32_t top, left, bottom, right; LineAxis axis; };
  // Delete the block: Rows shifts cells up, Columns left.
  struct DeleteCells { std::uint32_t top, left, bottom, right; LineAxis axis; };
  // Cut the block and paste it on another sheet.
  struct MoveBlockToSheet {
    std::string destination;
    std::uint32_t top, left, bottom, right, to_row, to_col;
  };

  // Several runs of rows deleted in one edit, as deleting each of them from the last one up would:
  // whole rows, or with `cells` only the cells of columns left ... right, those below moving up.
  struct DeleteRowRuns {
    std::shared_ptr<const RowRunSet> runs;
    bool cells = false;
    std::uint32_t left = 0, right = 0;
  };

  using Variant =
      std::variant<InsertLines, DeleteLines, MoveBlock, InsertCells, DeleteCells, MoveBlockToSheet, DeleteRowRuns>;
  Variant edit;

  GridEdit(Variant v) : edit(std::move(v)) {}  // NOLINT(google-explicit-constructor)
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, GridEdit> && !std::is_same_v<std::decay_t<T>, Variant> &&
             std::is_constructible_v<Variant, T>)
  GridEdit(T v) : edit(std::move(v)) {}  // NOLINT(google-explicit-constructor)
};

RewriteStep rename_sheet_references(std::string old_name, std::string new_name);
// `sheet_order`: the sheet names in workbook order before the deletion.
RewriteStep delete_sheet_references(std::string deleted_name, std::vector<std::string> sheet_order);
// For a formula that lives on `host_sheet` after an edit of `edited_sheet`.
RewriteStep adjust_references_for_edit(std::string host_sheet, std::string edited_sheet, GridEdit edit);

// The reference after the edit; none when its cells no longer exist.
std::optional<FormulaRef> adjust_ref_for_edit(const FormulaRef& ref, const GridEdit& edit);

}  // namespace quorvel::formula
