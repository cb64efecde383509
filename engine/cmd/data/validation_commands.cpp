// Data validation commands: setting or clearing the rule of cells, testing a would-be entry, and
// listing the cells whose content breaks their rule.

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/cmd/data/validation.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::data {

namespace validation_commands_impl {

// Handles a request to set or clear the validation rule of cells, to test one typed entry, and to
// list the cells whose stored content breaks a rule. Edits go through run_edit_transaction, while
// the testing commands read the active workbook directly and leave it unchanged. Both tests end in
// check_cell_validation, which judges by the first rule in the sheet's list that covers the cell,
// so the order of that list matters. Setting a rule therefore cuts its cells out of the older
// rules before appending the new one.
constexpr std::string_view VALIDATION = "data.validation";
// Cells visited per range of a rule, skipped ones included.
constexpr std::uint64_t CIRCLE_INVALID_CELL_LIMIT = 100'000;

// Words are matched exactly, case included: "textLength" is found, "textlength" is refused.
constexpr std::array<std::pair<std::string_view, model::ValidationKind>, 8> KIND_WORDS{{
    {"any", model::ValidationKind::Any},
    {"whole", model::ValidationKind::Whole},
    {"decimal", model::ValidationKind::Decimal},
    {"list", model::ValidationKind::List},
    {"date", model::ValidationKind::Date},
    {"time", model::ValidationKind::Time},
    {"textLength", model::ValidationKind::TextLength},
    {"custom", model::ValidationKind::Custom},
}};

// Short and long spellings lead to the same operator, so "greater" and "greaterThan" store
// identical rules.
constexpr std::array<std::pair<std::string_view, model::CompareOp>, 14> OPERATOR_WORDS{{
    {"between", model::CompareOp::Between},
    {"notBetween", model::CompareOp::NotBetween},
    {"equal", model::CompareOp::Equal},
    {"notEqual", model::CompareOp::NotEqual},
    {"greater", model::CompareOp::Greater},
    {"greaterThan", model::CompareOp::Greater},
    {"less", model::CompareOp::Less},
    {"lessThan", model::CompareOp::Less},
    {"greaterOrEqual", model::CompareOp::GreaterOrEqual},
    {"greaterThanOrEqual", model::CompareOp::GreaterOrEqual},
    {"lessOrEqual", model::CompareOp::LessOrEqual},
    {"lessThanOrEqual", model::CompareOp::LessOrEqual},
}};

// Strips every leading equals sign, so "==A1>0" becomes "A1>0" and a lone "=" becomes empty. Rules
// hold their formulas in this bare form.
std::string without_leading_equals(std::string_view text) {
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return std::string(text);
}

// A missing key and an empty text give the same result, so callers cannot tell them apart.
std::string text_param(const Json& params, std::string_view key) {
  const std::optional<std::string_view> v = get_str_param(params, key);
  return v ? std::string(*v) : std::string();
}

// Stop is returned after the switch so that every path yields a name, and with no default label a
// compiler can warn when a new style is not handled.
constexpr std::string_view style_name(model::ErrorStyle style) {
  switch (style) {
    case model::ErrorStyle::Warning: return "Warning";
    case model::ErrorStyle::Information: return "Information";
    case model::ErrorStyle::Stop: break;
  }
  return "Stop";
}

}  // namespace validation_commands_impl

// Ranges and sheet are resolved before the branches, so a bad reference is reported even when the
// call would only clear rules or open the dialog. Bad words for type or operator are likewise
// refused before a transaction starts.
CommandResult validation(Engine& engine, const Json& params) {
  using namespace validation_commands_impl;
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  const std::size_t sheet_index = *sheet;
  const std::vector<core::RangeRef> cells = std::move(*ranges);

  // Clearing wins over a `type` given in the same call. It cuts cells, not whole rules: clearing
  // A3 under a rule on A1:A10 leaves that rule on the other nine cells.
  if (params.is_object() && !params.empty() && get_bool_param(params, "clear") == true) {
    return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
      auto s = sheet_mut_or_error(tx.workbook, sheet_index);
      if (!s.ok()) return core::Err{s.error()};
      remove_validation_ranges((*s)->validations, cells);
      return Json(nullptr);
    });
  }
  const std::optional<std::string_view> type = get_str_param(params, "type");
  // Without a type there is nothing to store, so the call only queues the dialog and the workbook
  // stays untouched.
  if (!type) {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "dataValidation";
    effect.args = Json::object();
    engine.ui_effects.push_back(std::move(effect));
    return Json(nullptr);
  }

  model::Validation rule;
  rule.ranges = cells;
  bool known_kind = false;
  for (const auto& [word, kind] : KIND_WORDS) {
    if (word == *type) {
      rule.kind = kind;
      known_kind = true;
    }
  }
  if (!known_kind) return core::Err{invalid_params_owned(std::string(VALIDATION), "unknown `type` `" + std::string(*type) + "`")};
  // The operator is optional and its absence keeps the default of model::Validation, but a word
  // outside the table is an error.
  if (const std::optional<std::string_view> op = get_str_param(params, "operator")) {
    bool known_op = false;
    for (const auto& [word, value] : OPERATOR_WORDS) {
      if (word == *op) {
        rule.op = value;
        known_op = true;
      }
    }
    if (!known_op) {
      return core::Err{invalid_params_owned(std::string(VALIDATION), "unknown `operator` `" + std::string(*op) + "`")};
    }
  }
  rule.f1 = without_leading_equals(text_param(params, "formula1"));
  // f2 is assigned only when given, so its absence stays distinct from an empty text; f1 is simply
  // empty when missing.
  if (const std::optional<std::string_view> f2 = get_str_param(params, "formula2")) rule.f2 = without_leading_equals(*f2);
  rule.allow_blank = get_bool_param(params, "ignoreBlank").value_or(true);
  rule.in_cell_dropdown = get_bool_param(params, "dropdown").value_or(true);
  rule.input_title = text_param(params, "inputTitle");
  rule.input_message = text_param(params, "inputMessage");
  rule.error_title = text_param(params, "errorTitle");
  rule.error_message = text_param(params, "errorMessage");
  const std::string style = text_param(params, "errorStyle");
  // Unlike type and operator, an unknown or missing style is no error and falls back to Stop.
  rule.error_style = style == "warning"       ? model::ErrorStyle::Warning
                     : style == "information" ? model::ErrorStyle::Information
                                              : model::ErrorStyle::Stop;
  rule.show_input = true;
  rule.show_error = true;

  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    // The cut must come before the append. Without it an older rule, standing earlier in the list,
    // would go on deciding for these cells; done afterwards, it would cut the new rule too.
    remove_validation_ranges((*s)->validations, cells);
    (*s)->validations.push_back(rule);
    return Json(nullptr);
  });
}

// A refused entry is a normal result with "ok" false; errors are kept for a missing workbook or an
// unusable sheet or cell reference.
CommandResult validate(Engine& engine, const Json& params) {
  using namespace validation_commands_impl;
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  // The active sheet unless `sheet` (or the cell's own sheet prefix) names another: the cell editor
  // asks about the sheet it edits while pointing shows another one.
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto cell = resolve_cell_arg(engine, params, "cell", *sheet);
  if (!cell.ok()) return core::Err{cell.error()};
  const core::CellRef at = cell->value_or(book->active_cell);
  // A missing `input` is tested as an empty entry.
  const std::string entry = text_param(params, "input");
  const std::optional<ValidationViolation> v = check_cell_validation(*book->model, *sheet, at.row, at.col, entry);
  if (!v) return Json{{"ok", true}};
  return Json{{"ok", false},
              {"message", v->message},
              {"title", v->rule.error_title},
              {"style", std::string(style_name(v->rule.error_style))}};
}

// For a formula cell, a temporary cell with the same value and no formula is passed to
// cell_input_text, so =2+3 is tested as 5.
std::optional<std::string> circle_entry_text(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (sheet.cell_pictures.contains(core::CellRef{row, col})) return std::nullopt;
  const model::Cell* stored = model::get_cell(sheet.cells, row, col);
  if (stored == nullptr) return std::nullopt;
  // A formula cell is tested by the value it shows, not by its "=" text.
  std::string entry = stored->formula ? model::cell_input_text(model::Cell{stored->value, nullptr, 0})
                                      : model::cell_input_text(*stored);
  // Empty content ends here, so a blank cell is not reported even under a rule that disallows
  // blanks.
  if (entry.empty()) return std::nullopt;
  return entry;
}

bool cell_breaks_validation(const model::Workbook& workbook, std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  if (sheet >= workbook.sheets.size()) return false;
  const std::optional<std::string> entry = circle_entry_text(*workbook.sheets[sheet], row, col);
  // The check runs only when there is an entry; a cell without one breaks nothing.
  return entry && check_cell_validation(workbook, sheet, row, col, *entry).has_value();
}

CommandResult circle_invalid(Engine& engine, const Json&) {
  using namespace validation_commands_impl;
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const model::Workbook& workbook = *book->model;
  const std::size_t sheet_index = workbook.active_sheet;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  Json invalid = Json::array();
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  // Of a rule whose verdict depends on the entry alone, each entry is checked once.
  std::unordered_map<const model::Validation*, std::unordered_map<std::string, bool>> verdicts;
  if (used) {
    for (const model::Validation& rule : sheet.validations) {
      for (const core::RangeRef& range : rule.ranges) {
        // Clipping to the used range keeps whole-column rules cheap: a rule on all of column A in
        // a sheet used over A1:C20 visits 20 cells.
        const std::optional<core::RangeRef> walk = range.intersection(*used);
        if (!walk) continue;
        std::uint64_t visited = 0;
        // Both loops test the count, so reaching the limit in the middle of a row ends the whole
        // range. A walk 50 columns wide stops after 2,000 rows; the next range starts again from
        // zero.
        for (std::uint32_t r = walk->start.row; r <= walk->end.row && visited < CIRCLE_INVALID_CELL_LIMIT; ++r) {
          for (std::uint32_t c = walk->start.col; c <= walk->end.col && visited < CIRCLE_INVALID_CELL_LIMIT; ++c) {
            ++visited;
            const std::optional<std::string> tested = circle_entry_text(sheet, r, c);
            if (!tested) continue;
            const std::string& entry = *tested;
            // The outer loop's rule only brings the walk to this cell. Where rules overlap, an
            // earlier one may cover it, and that one gives the verdict.
            const model::Validation* applied = validation_rule_at(sheet, r, c);
            bool refused = false;
            if (applied != nullptr && validation_verdict_depends_on_entry_only(*applied)) {
              // The rule's address serves as key, which holds because the list of rules is not
              // changed during the walk. A column with 5,000 cells reading 12 under one such rule
              // needs a single check.
              auto& seen = verdicts[applied];
              auto it = seen.find(entry);
              if (it == seen.end()) {
                it = seen.emplace(entry, check_cell_validation(workbook, sheet_index, r, c, entry).has_value()).first;
              }
              refused = it->second;
            } else {
              // Other rules may read cells or functions, so the same entry can pass in one row and
              // fail in the next; each cell is checked on its own.
              refused = check_cell_validation(workbook, sheet_index, r, c, entry).has_value();
            }
            if (refused) invalid.push_back(core::cell_ref_to_a1(core::CellRef{r, c}));
          }
        }
      }
    }
  }
  return Json{{"invalid", std::move(invalid)}};
}

}  // namespace quorvel::engine::data
