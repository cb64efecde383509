// Renaming a sheet, and the rewrite of what names it that renaming, copying and deleting share.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/edit/reference_adjust.hpp"
#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/whatif/scenario_follow.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/cmd/sheet/rule_formulas.hpp"
#include "engine/cmd/sheet/sheet_rewrite.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/source_text.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "formula/adjust.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "model/chart.hpp"
#include "model/formula.hpp"

namespace quorvel::engine::sheet {

namespace {

using ::quorvel::engine::pivot::quote_formula_name;
using ::quorvel::engine::pivot::split_qualified_ref;

std::string rename_name_text(const std::string& text, const std::string& old_name, const std::string& new_name) {
  return rewrite_text(text, formula::rename_sheet_references(old_name, new_name));
}

}  // namespace

// Decides by comparing trees, not printed text, so a formula the step does not touch keeps its own
// spacing and spelling. Only a changed one is printed anew, with its "=" put back. A text that
// does not parse is returned as it is.
std::string rewrite_text(const std::string& text, const formula::RewriteStep& step) {
  std::string_view body = text;
  const bool equals = !body.empty() && body.front() == '=';
  if (equals) body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return text;
  formula::ExprPtr rewritten = formula::rewrite_expr(*parsed, step);
  if (formula::expr_equal(rewritten, *parsed)) return text;
  std::string out = formula::print_formula_a1(*rewritten);
  return equals ? "=" + out : out;
}

// Takes each sheet's formula cells, position texts and link targets in turn, then the defined
// names once for the workbook. The step is applied to all of them, so it must not depend on which
// sheet the text stands on.
void rewrite_workbook_texts(model::Workbook& workbook, const formula::RewriteStep& step, bool literal_names) {
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    model::Sheet* sheet =
        rewrite_sheet_formulas(workbook, s, [&](const model::SharedFormula& formula) -> std::optional<model::SharedFormula> {
          const model::SharedExpr tree = model::formula_expr(*formula);
          // An empty result means there is nothing to replace, both for a formula without a tree
          // and for one the step leaves equal.
          if (!tree) return std::nullopt;
          formula::ExprPtr rewritten = formula::rewrite_expr(tree, step);
          if (formula::expr_equal(rewritten, tree)) return std::nullopt;
          model::Formula next = model::formula_from_expr(std::move(rewritten));
          // The new formula is built from the tree alone, so the array part has to be carried over
          // by hand; without this line an array formula would lose it on a rewrite.
          next.array = formula->array;
          return model::share_formula(std::move(next));
        });
    if (!has_position_texts(*workbook.sheets[s])) continue;
    // The formula pass may have handed back no sheet to write to; one is fetched only now that the
    // sheet is known to hold texts.
    if (sheet == nullptr) sheet = model::sheet_mut(workbook, s);
    for_each_position_text(*sheet, literal_names, [&](std::string& text) {
      std::string next = rewrite_text(text, step);
      if (next != text) text = std::move(next);
    });
    rewrite_link_targets(*sheet, [&](const std::string& target) { return rewrite_text(target, step); });
  }
  rewrite_defined_names(workbook, [&](const model::DefinedName& name) { return rewrite_text(name.formula, step); });
}

// Builds the copies of the names scoped to one sheet and leaves adding them to the caller. With
// source Data at index 0 and copy Data2 at index 1, a name of scope 0 that refers to Data!B1 gives
// a twin of scope 1 that refers to Data2!B1. A name with any other scope is skipped.
std::vector<model::DefinedName> copy_sheet_scoped_names(const model::NameList& names,
                                                        std::size_t source_index, std::string_view source_name,
                                                        std::string_view copy_name, std::size_t copy_index) {
  std::vector<model::DefinedName> out;
  for (const model::DefinedName& name : names) {
    if (name.scope != source_index) continue;
    model::DefinedName twin = name;
    twin.scope = copy_index;
    twin.formula = rename_name_text(name.formula, std::string(source_name), std::string(copy_name));
    out.push_back(std::move(twin));
  }
  return out;
}

// Refuses a protected structure, a missing name or an unacceptable one before any transaction
// starts. Inside it the sheet is renamed first, and then the formulas, texts, scenarios and pivot
// chart links that carry the old name are brought into line.
CommandResult rename_sheet(Engine& engine, const Json& params) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  if (wb.protected_structure) return core::Err{EngineError::message(std::string(STRUCTURE_PROTECTED))};
  const auto given = get_str_param(params, "name");
  if (!given) return core::Err{invalid_params("sheet.rename", "missing `name`")};
  // Trimmed before validation, so the name that is checked is exactly the name that is stored.
  const std::string name(core::trim_white_space(*given));
  if (auto refused = model::validate_sheet_name(wb.sheets, name, *index)) {
    return core::Err{EngineError::message(std::move(*refused))};
  }
  const std::size_t target = *index;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, target);
    if (!sheet.ok()) return core::Err{sheet.error()};
    // A copy, not a reference: the next line overwrites the sheet's name, and every rewrite after
    // it still searches for the old one.
    const std::string old_name = (*sheet)->name;
    (*sheet)->name = name;
    // The true takes in the literal names that the shift after a structural edit leaves out.
    rewrite_workbook_texts(tx.workbook, formula::rename_sheet_references(old_name, name), true);
    rename_scenario_sheet(tx.workbook, old_name, name);
    // A pivot chart's link names its sheet in front of the pivot.
    for (std::size_t s = 0; s < tx.workbook.sheets.size(); ++s) {
      // The charts are first scanned read-only, so a sheet without a pivot chart is not fetched
      // for writing.
      bool has_link = false;
      for (const model::Chart& chart : tx.workbook.sheets[s]->charts) has_link = has_link || chart.pivot.has_value();
      if (!has_link) continue;
      model::sheet_mut(tx.workbook, s)->charts.for_each_mut([&](model::Chart& chart) {
        if (!chart.pivot) return;
        auto split = split_qualified_ref(*chart.pivot);
        // Letter case is ignored for ASCII letters, so a link written as data!P1 still matches the
        // sheet Data. Renamed to Sales, it becomes Sales!P1, with the part after the sheet name
        // kept. A link that does not split or names another sheet stays as it is.
        if (split && core::equals_ascii_nocase(split->first, old_name)) {
          chart.pivot = quote_formula_name(name) + "!" + split->second;
        }
      });
    }
    // Set even though the references still mean the same cells, because a formula's result can
    // depend on a sheet's name as text.
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::sheet
