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
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "formula/adjust.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "model/chart.hpp"
#include "model/formula.hpp"

namespace quorvel::engine::sheet {

namespace {

// A sheet name as formulas write it: bare when only letters, digits, "." and "_" and not led by a
// digit, else quoted with inner quotes doubled.
std::string quote_formula_name(std::string_view name) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; };
  bool bare = !name.empty() && !digit(name.front());
  for (char c : name) {
    if (!(letter(c) || digit(c) || c == '.' || c == '_')) bare = false;
  }
  if (bare) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  out.push_back('\'');
  return out;
}

// (sheet, rest) of a sheet-qualified text split at its last "!"; none without a sheet part.
std::optional<std::pair<std::string, std::string>> split_qualified_ref(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    text.remove_prefix(close + 1);
  }
  const std::size_t bang = text.rfind('!');
  if (bang == std::string_view::npos) return std::nullopt;
  std::string_view sheet = core::trim_white_space(text.substr(0, bang));
  const std::string_view rest = core::trim_white_space(text.substr(bang + 1));
  std::string name;
  if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
    sheet = sheet.substr(1, sheet.size() - 2);
    for (std::size_t i = 0; i < sheet.size(); ++i) {
      name.push_back(sheet[i]);
      if (sheet[i] == '\'' && i + 1 < sheet.size() && sheet[i + 1] == '\'') ++i;
    }
  } else {
    name = std::string(sheet);
  }
  name = std::string(core::trim_white_space(name));
  if (name.empty() || rest.empty()) return std::nullopt;
  return std::pair{std::move(name), std::string(rest)};
}

std::string rename_name_text(const std::string& text, const std::string& old_name, const std::string& new_name) {
  return rewrite_text(text, formula::rename_sheet_references(old_name, new_name));
}

}  // namespace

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

void rewrite_workbook_texts(model::Workbook& workbook, const formula::RewriteStep& step, bool literal_names) {
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    model::Sheet* sheet =
        rewrite_sheet_formulas(workbook, s, [&](const model::SharedFormula& formula) -> std::optional<model::SharedFormula> {
          const model::SharedExpr tree = model::formula_expr(*formula);
          if (!tree) return std::nullopt;
          formula::ExprPtr rewritten = formula::rewrite_expr(tree, step);
          if (formula::expr_equal(rewritten, tree)) return std::nullopt;
          model::Formula next = model::formula_from_expr(std::move(rewritten));
          next.array = formula->array;
          return model::share_formula(std::move(next));
        });
    if (!has_position_texts(*workbook.sheets[s])) continue;
    if (sheet == nullptr) sheet = model::sheet_mut(workbook, s);
    for_each_position_text(*sheet, literal_names, [&](std::string& text) {
      std::string next = rewrite_text(text, step);
      if (next != text) text = std::move(next);
    });
    rewrite_link_targets(*sheet, [&](const std::string& target) { return rewrite_text(target, step); });
  }
  rewrite_defined_names(workbook, [&](const model::DefinedName& name) { return rewrite_text(name.formula, step); });
}

std::vector<model::DefinedName> copy_sheet_scoped_names(const std::vector<model::DefinedName>& names,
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

CommandResult rename_sheet(Engine& engine, const Json& params) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  if (wb.protected_structure) return core::Err{EngineError::message(std::string(STRUCTURE_PROTECTED))};
  const auto given = get_str_param(params, "name");
  if (!given) return core::Err{invalid_params("sheet.rename", "missing `name`")};
  const std::string name(core::trim_white_space(*given));
  if (auto refused = model::validate_sheet_name(wb.sheets, name, *index)) {
    return core::Err{EngineError::message(std::move(*refused))};
  }
  const std::size_t target = *index;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, target);
    if (!sheet.ok()) return core::Err{sheet.error()};
    const std::string old_name = (*sheet)->name;
    (*sheet)->name = name;
    rewrite_workbook_texts(tx.workbook, formula::rename_sheet_references(old_name, name), true);
    rename_scenario_sheet(tx.workbook, old_name, name);
    // A pivot chart's link names its sheet in front of the pivot.
    for (std::size_t s = 0; s < tx.workbook.sheets.size(); ++s) {
      bool has_link = false;
      for (const model::Chart& chart : tx.workbook.sheets[s]->charts) has_link = has_link || chart.pivot.has_value();
      if (!has_link) continue;
      for (model::Chart& chart : model::sheet_mut(tx.workbook, s)->charts) {
        if (!chart.pivot) continue;
        auto split = split_qualified_ref(*chart.pivot);
        if (split && core::equals_ascii_nocase(split->first, old_name)) {
          chart.pivot = quote_formula_name(name) + "!" + split->second;
        }
      }
    }
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::sheet
