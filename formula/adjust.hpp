#pragma once
// Rewrite steps that keep formulas pointing at the same cells when sheets are renamed or deleted
// and when rows, columns or cells of a sheet are inserted, deleted or moved. Apply them with
// rewrite_expr (formula/walk.hpp) and print the result again. Sheet names compare ASCII-case-
// insensitively.

#include <cstdint>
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

  using Variant = std::variant<InsertLines, DeleteLines, MoveBlock, InsertCells, DeleteCells, MoveBlockToSheet>;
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
