/*
 * Every formula is carried through the same loop: its tree goes through a rewrite step built from
 * the formula's own sheet, the changed sheet and the change, and is printed again, and a cell is
 * written only if the text or the array range differs. Cell formulas pass through
 * `rewrite_sheet_formulas` and names through `rewrite_defined_names`; both gather first and write
 * afterwards. `adjust_formula_references` handles cells and then names, while
 * `adjust_formula_cells_for_changes` leaves the names to its caller.
 */
#include "engine/cmd/edit/reference_adjust.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/text.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"

namespace quorvel::engine {

namespace {

bool is_block_move(const ReferenceChange& change) {
  return std::holds_alternative<formula::GridEdit::MoveBlock>(change.edit) ||
         std::holds_alternative<formula::GridEdit::MoveBlockToSheet>(change.edit);
}

// A sheet name no real sheet can have: unqualified references in defined names never match it.
const std::string NO_SHEET(1, '\0');

}  // namespace

// Borrows the reference rewriting by dressing the range up as a relative reference of the same
// shape, then reads the bounds back. The shape matters: whole columns must go in as columns to
// come out as whole columns.
std::optional<core::RangeRef> adjust_range_for_change(const core::RangeRef& range, const ReferenceChange& change) {
  formula::FormulaRef ref;
  if (range.is_whole_columns() && !range.is_whole_rows()) {
    ref.area = formula::RefArea::make_cols(range.start.col, range.end.col, false, false);
  } else if (range.is_whole_rows() && !range.is_whole_columns()) {
    ref.area = formula::RefArea::make_rows(range.start.row, range.end.row, false, false);
  } else {
    // The entire sheet, being both whole rows and whole columns, also lands here as a plain
    // rectangle.
    ref.area = formula::RefArea::make_range(formula::CellAddress{range.start.row, range.start.col, false, false},
                                            formula::CellAddress{range.end.row, range.end.col, false, false});
  }
  const std::optional<formula::FormulaRef> moved = formula::adjust_ref_for_edit(ref, change);
  if (!moved) return std::nullopt;
  return formula::reference_bounds(*moved);
}

model::Sheet* rewrite_sheet_formulas(
    model::Workbook& workbook, std::size_t s,
    const std::function<std::optional<model::SharedFormula>(const model::SharedFormula&)>& rewrite) {
  struct Found {
    std::uint32_t row, col;
    model::SharedFormula formula;
  };
  // Gathered before any write, because the writes below go to the same cells this loop walks. Each
  // entry holds its own handle on the formula, so it stays alive when its cell is overwritten.
  std::vector<Found> found;
  for (const model::CellEntry& e : model::all_cells(workbook.sheets[s]->cells)) {
    if (e.cell.formula) found.push_back(Found{e.row, e.col, e.cell.formula});
  }
  model::Sheet* sheet = nullptr;
  for (const Found& f : found) {
    std::optional<model::SharedFormula> next = rewrite(f.formula);
    if (!next) continue;
    // Fetched for writing only at the first replacement, so a sheet whose formulas all stay is
    // never copied and null is returned.
    if (sheet == nullptr) sheet = model::sheet_mut(workbook, s);
    model::cell_mut(sheet->cells, f.row, f.col, [&](model::Cell& cell) { cell.formula = std::move(*next); });
  }
  return sheet;
}

void rewrite_defined_names(model::Workbook& workbook,
                           const std::function<std::optional<std::string>(const model::DefinedName&)>& rewrite) {
  // Indexes stay valid through the second loop because entries are replaced in place, never added
  // or removed. A rewrite may return the same text; it is dropped here and does not cause a copy.
  std::vector<std::pair<std::size_t, std::string>> changed;
  for (std::size_t i = 0; i < workbook.names->size(); ++i) {
    std::optional<std::string> text = rewrite((*workbook.names)[i]);
    if (text && *text != (*workbook.names)[i].formula) changed.emplace_back(i, std::move(*text));
  }
  if (changed.empty()) return;
  for (auto& [i, text] : changed) {
    model::DefinedName name = workbook.names[i];
    name.formula = std::move(text);
    workbook.names.set(i, std::move(name));
  }
}

void adjust_formula_references(model::Workbook& workbook, std::string_view changed_sheet,
                               const ReferenceChange& change) {
  const bool block_move = is_block_move(change);
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    const std::string sheet_name = workbook.sheets[s]->name;
    // An array range lies on the formula's own sheet, so it shifts only when that sheet is the
    // changed one. Block moves leave it as it is.
    const bool arrays_follow = !block_move && core::equals_ascii_nocase(sheet_name, changed_sheet);
    const formula::RewriteStep step = formula::adjust_references_for_edit(sheet_name, std::string(changed_sheet), change);
    rewrite_sheet_formulas(workbook, s, [&](const model::SharedFormula& formula) -> std::optional<model::SharedFormula> {
      const formula::ExprPtr tree = model::formula_expr(*formula);
      // A formula without a tree cannot be followed and keeps its text.
      if (!tree) return std::nullopt;
      formula::ExprPtr rewritten = formula::rewrite_expr(tree, step);
      std::string text = formula::print_formula_a1(*rewritten);
      std::optional<core::RangeRef> array = formula->array;
      // A change that deletes the range leaves `array` empty, which differs from the stored one,
      // so the cell is rewritten even when its text is the same.
      if (arrays_follow && array) array = adjust_range_for_change(*array, change);
      if (text == formula->text && array == formula->array) return std::nullopt;
      // The printed text of the rewritten tree, as formula_from_expr would print it again.
      return model::share_formula(model::Formula{std::move(text), array, std::move(rewritten)});
    });
  }
  adjust_defined_name_references(workbook, changed_sheet, change);
}

// Each formula is printed and stored at most once, however many changes there are. `steps[k]` and
// `changes[k]` belong together, so both must keep the caller's order.
void adjust_formula_cells_for_changes(model::Workbook& workbook, std::string_view changed_sheet,
                                      const std::vector<ReferenceChange>& changes) {
  if (changes.empty()) return;
  const bool block_move = std::any_of(changes.begin(), changes.end(), is_block_move);
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    const std::string sheet_name = workbook.sheets[s]->name;
    const bool arrays_follow = !block_move && core::equals_ascii_nocase(sheet_name, changed_sheet);
    std::vector<formula::RewriteStep> steps;
    steps.reserve(changes.size());
    for (const ReferenceChange& change : changes) {
      steps.push_back(formula::adjust_references_for_edit(sheet_name, std::string(changed_sheet), change));
    }
    rewrite_sheet_formulas(workbook, s, [&](const model::SharedFormula& formula) -> std::optional<model::SharedFormula> {
      formula::ExprPtr tree = model::formula_expr(*formula);
      if (!tree) return std::nullopt;
      std::optional<core::RangeRef> array = formula->array;
      // Each step works on the tree the previous one left, so positions in a later change are read
      // after the earlier ones. Once the array range is deleted, later changes skip it.
      for (std::size_t k = 0; k < steps.size(); ++k) {
        tree = formula::rewrite_expr(tree, steps[k]);
        if (arrays_follow && array) array = adjust_range_for_change(*array, changes[k]);
      }
      std::string text = formula::print_formula_a1(*tree);
      // Compared only after the last step, so changes that cancel out, such as inserting a row and
      // deleting it again, leave the cell untouched.
      if (text == formula->text && array == formula->array) return std::nullopt;
      return model::share_formula(model::Formula{std::move(text), array, std::move(tree)});
    });
  }
}

void adjust_defined_name_references(model::Workbook& workbook, std::string_view changed_sheet,
                                    const ReferenceChange& change) {
  // A defined name sits on no sheet, so only references that name the changed sheet are to follow
  // the change.
  const formula::RewriteStep name_step =
      formula::adjust_references_for_edit(NO_SHEET, std::string(changed_sheet), change);
  // Every name that parses is stored as printed.
  rewrite_defined_names(workbook, [&](const model::DefinedName& name) -> std::optional<std::string> {
    // Text that does not parse is kept as it is.
    auto parsed = formula::parse_formula(name.formula);
    if (!parsed.ok()) return std::nullopt;
    return formula::print_formula_a1(*formula::rewrite_expr(*parsed, name_step));
  });
}

}  // namespace quorvel::engine
