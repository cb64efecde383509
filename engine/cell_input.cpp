/*
 * Turns typed text into the cell to store at a position, starting from the style already in force
 * there. An empty entry, a cell in the text format, a constant and a formula each take their own
 * path, tested in that order. Constants go through the typed-input parser, formulas through parse,
 * name matching and arity check. Either path may derive a new style id from the old one, which
 * changes the workbook's style table even though the cell is only returned.
 */
#include "engine/cell_input.hpp"

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "engine/restyle.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"
#include "functions/registry.hpp"
#include "model/formula.hpp"
#include "model/lambda_names.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

constexpr std::size_t REPAIR_PARENS = 8;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_general(const model::Style& style) { return style.num_fmt_code() == "General"; }

// The formula text when the entry is a formula.
std::optional<std::string_view> formula_text_of(std::string_view text) {
  // The equals sign is dropped here, so the text handed to the parser begins with the expression
  // itself.
  if (!text.empty() && text.front() == '=') return text.substr(1);
  // A leading sign starts a formula only before a letter or an opening parenthesis, and only if
  // the entry is no number: "-A1" and "+(2)" qualify, while "-2+3" goes on as a constant because a
  // digit follows the sign.
  if (text.size() > 1 && (text.front() == '-' || text.front() == '+') &&
      !core::parse_number_input(core::trim_white_space(text), false) && (text[1] == '(' || is_ascii_letter(text[1]))) {
    return text;
  }
  return std::nullopt;
}

// A formula that starts with one of these calls shows a date or time in a General cell.
std::optional<std::string_view> implied_formula_format(const std::string& formula_text) {
  // The opening parenthesis is part of each prefix, so "date(2024,1,1)" matches DATE( while
  // DATEVALUE( does not.
  const std::string upper = core::ascii_upper(formula_text);
  auto starts = [&](std::string_view prefix) { return upper.compare(0, prefix.size(), prefix) == 0; };
  for (std::string_view p : {"TODAY(", "DATE(", "EDATE(", "EOMONTH(", "WORKDAY("}) {
    if (starts(p)) return std::string_view("m/d/yyyy");
  }
  if (starts("NOW(")) return std::string_view("m/d/yyyy h:mm");
  if (starts("TIME(")) return std::string_view("h:mm AM/PM");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_call_arity(const formula::Expr& tree) {
  std::optional<std::string> message;
  formula::visit_expr(tree, [&](const formula::Expr& node) {
    // The visit has no early stop, so later nodes are passed over once a message is set; this
    // keeps the first wrong call.
    if (message) return;
    const auto* call = node.as<formula::Expr::Call>();
    if (call == nullptr) return;
    const functions::FunctionEntry* def = functions::find_function(call->name);
    // An unknown function name is not an arity error and passes through.
    if (def == nullptr) return;
    const std::uint64_t n = call->args.size();
    const bool unlimited = def->max_args == functions::UNLIMITED_ARGS;
    const bool too_few = n < def->min_args;
    // The overall argument cap applies even to functions marked as unlimited.
    if (n > functions::MAX_FUNCTION_ARGS || too_few || (!unlimited && n > def->max_args)) {
      message = std::string(def->name) + " has too " + (too_few ? "few" : "many") + " arguments. Use " +
                std::string(def->signature);
    }
  });
  return message;
}

core::Result<std::optional<model::Cell>, EngineError> parse_cell_input(std::string_view text, std::size_t sheet_index,
                                                                       std::uint32_t row, std::uint32_t col,
                                                                       model::Workbook& workbook) {
  using Out = std::optional<model::Cell>;
  const std::uint32_t style_id = sheet_index < workbook.sheets.size()
                                     ? model::effective_style_id(*workbook.sheets[sheet_index], row, col)
                                     : 0;
  const model::Style& style = model::style_by_id(workbook.styles, style_id);

  if (text.empty()) {
    // With the default style nothing is left to keep, so the position is emptied; any other style
    // stays behind in a blank cell.
    if (style_id == 0) return Out();
    return Out(model::Cell{core::Value(), nullptr, style_id});
  }
  // This test must come before formula detection: in a text-formatted cell "=A1" is stored as
  // those three characters.
  if (style.num_fmt_code() == "@") {
    return Out(model::Cell{core::text_value(text), nullptr, style_id});
  }

  const std::optional<std::string_view> formula_text = formula_text_of(text);
  if (!formula_text) {
    core::ParsedInput parsed = core::parse_input(text, workbook.date1904());
    std::uint32_t id = style_id;
    // The implied format fills in for General only; a number format already chosen for the cell is
    // kept.
    if (parsed.implied_format && is_general(style)) {
      id = restyle_number_format(workbook.styles.mut(), id, *parsed.implied_format);
    }
    // The style is looked up again by id, since the number format step may just have replaced it.
    if (text.find('\n') != std::string_view::npos && !model::style_by_id(workbook.styles, id).align.wrap) {
      id = restyle_wrap_text(workbook.styles.mut(), id);
    }
    return Out(model::Cell{std::move(parsed.value), nullptr, id});
  }

  // Parse, closing up to eight parentheses that the entry left open.
  std::string attempt(*formula_text);
  auto parsed = formula::parse_formula(attempt);
  // "SUM(A1:A3" succeeds after one added parenthesis. If all eight attempts fail, the error shown
  // below is the one from the last attempt.
  for (std::size_t added = 0; !parsed.ok() && added < REPAIR_PARENS; ++added) {
    attempt.push_back(')');
    parsed = formula::parse_formula(attempt);
  }
  if (!parsed.ok()) {
    return core::Err{EngineError::message("There's a problem with this formula: " + parsed.error().message)};
  }
  const model::SharedExpr tree = model::match_defined_name_case(workbook, parsed.value());
  if (auto message = check_call_arity(*tree)) return core::Err{EngineError::message(std::move(*message))};

  model::SharedFormula formula = model::share_formula(model::formula_from_expr(tree));
  std::uint32_t id = style_id;
  // As with constants, an explicit number format wins over the one the formula suggests.
  if (is_general(style)) {
    if (auto code = implied_formula_format(formula->text)) id = restyle_number_format(workbook.styles.mut(), id, *code);
  }
  return Out(model::Cell{core::Value(), std::move(formula), id});
}

}  // namespace quorvel::engine
