/*
 * Rewrites references after a structural edit of one sheet, by parsing each text, applying an
 * adjusting step to its tree and printing it again. Ranges and single cells go through the same
 * range adjustment instead, with an empty result when the edit destroys them. Two entry points
 * cover a whole workbook: one includes the formula cells, the other only the defined names, and
 * both end in the same pass over scenarios and the sheets' own texts. The edit must be applied
 * once per text, since a second pass would shift the references again.
 */
#include "engine/cmd/sheet/reference_shift.hpp"
#include "engine/cmd/whatif/scenario_follow.hpp"

#include <string>
#include <utility>

#include "engine/cmd/edit/reference_adjust.hpp"
#include "engine/cmd/sheet/rule_formulas.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/chart.hpp"
#include "model/pivot.hpp"
#include "model/sparkline.hpp"

namespace quorvel::engine::sheet {

std::optional<core::RangeRef> shift_range(const core::RangeRef& range, const SheetShift& shift) {
  return adjust_range_for_change(range, shift);
}

// The cell is treated as a range of one cell, so it follows the same rules as stored ranges, and
// the start of the result is its new place.
std::optional<core::CellRef> shift_cell(core::CellRef cell, const SheetShift& shift) {
  const auto moved = shift_range(core::RangeRef::single(cell), shift);
  if (!moved) return std::nullopt;
  return moved->start;
}

// A text that parses is printed afresh even if no reference moved, so its spelling can change and
// its "=" is gone. One that does not parse comes back whole, "=" included.
std::string shift_formula_text(std::string_view text, std::string_view host_sheet, std::string_view shifted_sheet,
                               const SheetShift& shift) {
  std::string_view body = text;
  if (!body.empty() && body.front() == '=') body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return std::string(text);
  const formula::RewriteStep step =
      formula::adjust_references_for_edit(std::string(host_sheet), std::string(shifted_sheet), shift);
  return formula::print_formula_a1(*formula::rewrite_expr(*parsed, step));
}

// The "=" is set aside for the parser and put back only on a rewritten text; the early returns
// hand back the original, which still has it.
std::string shift_reference_text(std::string_view text, std::string_view host_sheet, std::string_view shifted_sheet,
                                 const SheetShift& shift) {
  std::string_view body = text;
  const bool equals = !body.empty() && body.front() == '=';
  if (equals) body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return std::string(text);
  const formula::RewriteStep step =
      formula::adjust_references_for_edit(std::string(host_sheet), std::string(shifted_sheet), shift);
  std::string out = formula::print_formula_a1(*formula::rewrite_expr(*parsed, step));
  // A text that the shift leaves alone keeps its own spelling.
  if (out == body) return std::string(text);
  return equals ? "=" + out : out;
}


void shift_workbook_references(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift) {
  adjust_formula_references(workbook, shifted_sheet, shift);
  shift_position_texts(workbook, shifted_sheet, shift);
}

// Defined names are adjusted on their own here, because the pass over formula cells that otherwise
// covers them is left out.
void shift_reference_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift) {
  adjust_defined_name_references(workbook, shifted_sheet, shift);
  shift_position_texts(workbook, shifted_sheet, shift);
}

// Scenario cells are shifted once for the workbook, before the loop over the sheets. Every sheet
// is visited, not just the shifted one, since a chart or rule elsewhere can refer to it.
void shift_position_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift) {
  shift_scenario_cells(workbook, shifted_sheet, shift);
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    // Tested on the read-only sheet, so sheet_mut is called only where there is something to
    // visit. The test also guards the link pass below: a sheet turned down here keeps its link
    // targets as they are.
    if (!has_position_texts(*workbook.sheets[s])) continue;
    model::Sheet* sheet = model::sheet_mut(workbook, s);
    // The sheet on which a reference without a sheet name stands, as opposed to `shifted_sheet`,
    // where the edit took place.
    const std::string host = sheet->name;
    // The false leaves out series names that are plain text, so a name that merely looks like a
    // cell address is not shifted.
    for_each_position_text(*sheet, false, [&](std::string& text) {
      std::string next = shift_reference_text(text, host, shifted_sheet, shift);
      if (next != text) text = std::move(next);
    });
    rewrite_link_targets(*sheet, [&](const std::string& target) {
      return shift_reference_text(target, host, shifted_sheet, shift);
    });
  }
}

}  // namespace quorvel::engine::sheet
