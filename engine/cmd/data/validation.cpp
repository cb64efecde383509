// The test of a typed entry against a cell's validation rule, the items of list rules, and the moves
// and cuts of rules.

#include "engine/cmd/data/validation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "calc/context.hpp"
#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/transaction.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "model/validation_source.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::data {

namespace validation_impl {

// The first match in list order wins, so where rules overlap the earlier one decides. The result
// points into the sheet's own list and is good only while that list stays unchanged.
const model::Validation* rule_at(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::CellRef cell{row, col};
  for (const model::Validation& rule : sheet.validations) {
    for (const core::RangeRef& r : rule.ranges) {
      if (r.contains(cell)) return &rule;
    }
  }
  return nullptr;
}

// The cell that a rule's relative references are written against: the start of its first range, or
// row 0, column 0 for a rule without ranges.
core::CellRef anchor_of(const model::Validation& rule) {
  return rule.ranges.empty() ? core::CellRef{0, 0} : rule.ranges.front().start;
}

core::Value evaluate_at_cell(const ValidationContext& context, std::string_view text) {
  // The rule's text is written for the anchor and has to be moved before it is evaluated: with the
  // anchor at B2 and an entry in B5, a relative A2 is read as A5.
  const std::string moved =
      shift_formula_text(text, context.anchor.row, context.anchor.col, context.cell.row, context.cell.col);
  return calc::evaluate_formula_text(*context.workbook, context.sheet, context.cell.row, context.cell.col, moved);
}

// The text an item of a list source gives: errors as their literal, other values as text.
std::string item_text(const core::Value& v) {
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  auto text = core::value_to_text(v);
  return text.ok() ? *text : std::string();
}

// ASCII letters without regard to case, every other byte exactly, equal lengths.
bool same_item(std::string_view a, std::string_view b) { return core::equals_ascii_nocase(a, b); }

}  // namespace validation_impl

// A missing first bound fails the test whatever the operator, NotEqual included. The second bound
// matters only to Between and NotBetween, which fail without it.
bool compare_with_bounds(model::CompareOp op, double x, std::optional<double> first, std::optional<double> second) {
  using model::CompareOp;
  if (!first) return false;
  switch (op) {
    case CompareOp::Between:
    case CompareOp::NotBetween: {
      if (!second) return false;
      // The bounds may come in either order: 10 and 1 admit the same numbers as 1 and 10, both
      // ends included.
      const double lo = std::min(*first, *second);
      const double hi = std::max(*first, *second);
      const bool inside = lo <= x && x <= hi;
      // NotBetween has its own comparison instead of negating inside, so an x that is NaN fails
      // both operators.
      return op == CompareOp::Between ? inside : (x < lo || x > hi);
    }
    case CompareOp::Equal: return x == *first;
    case CompareOp::NotEqual: return x != *first;
    case CompareOp::Greater: return x > *first;
    case CompareOp::Less: return x < *first;
    case CompareOp::GreaterOrEqual: return x >= *first;
    case CompareOp::LessOrEqual: return x <= *first;
  }
  return false;
}

// Reduces a formula's result to a number: blank gives 0, TRUE gives 1, and text is read as a typed
// number. Errors and other text give nullopt, which compare_with_bounds treats as a failed test.
std::optional<double> validation_bound(const ValidationContext& context, std::string_view text) {
  core::Value v = validation_impl::evaluate_at_cell(context, text);
  // An array stands for its first element, and the loop repeats in case that element is an array
  // too. An empty array counts as blank, so as 0.
  while (v.is_array()) {
    const core::Array& a = v.as_array();
    if (a.data.empty()) {
      v = core::Value::empty();
      break;
    }
    // The element is taken out into its own variable first, because it belongs to the array held
    // by v, which the next assignment replaces.
    core::Value first = a.data.front();
    v = std::move(first);
  }
  if (v.is_empty()) return 0.0;
  if (v.is_number()) return v.as_number();
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_text()) {
    auto n = core::parse_number_input(core::trim_white_space(v.as_text()), false);
    if (n) return n->value;
  }
  return std::nullopt;
}

core::Value evaluate_validation_formula(const ValidationContext& context, std::string_view text) {
  return validation_impl::evaluate_at_cell(context, text);
}

// An evaluated source is computed at the rule's anchor, not at the cell being edited, so all cells
// of the rule share one list. Any other source is literal text split at commas.
std::vector<std::string> validation_list_items(const model::Workbook& workbook, std::size_t sheet,
                                               const model::Validation& rule) {
  std::vector<std::string> items;
  const std::string_view t = core::trim_white_space(rule.f1);
  const bool source = model::list_source_is_evaluated(workbook, sheet, t);
  if (source) {
    if (sheet >= workbook.sheets.size()) return items;
    const core::CellRef anchor = validation_impl::anchor_of(rule);
    const core::Value v = calc::evaluate_formula_text(workbook, sheet, anchor.row, anchor.col, t);
    if (v.is_array()) {
      // Blank elements are skipped, but an error inside an array becomes an item with its literal.
      // A source that is a single error or blank gives no items.
      for (const core::Value& element : v.as_array().data) {
        if (!element.is_empty()) items.push_back(validation_impl::item_text(element));
      }
    } else if (!v.is_empty() && !v.is_error()) {
      items.push_back(validation_impl::item_text(v));
    }
    return items;
  }
  std::string_view rest = t;
  std::string unquoted;
  if (!rest.empty() && rest.front() == '"') {
    // The file's form: the items as one text in quotes, a quote inside written twice.
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == '"') {
        // A single quote mark ends the text and whatever follows it is dropped; of a doubled one,
        // the second is kept. So "a""b,c" gives the items a"b and c.
        if (i + 1 >= rest.size() || rest[i + 1] != '"') break;
        ++i;
      }
      unquoted += rest[i];
    }
    // rest now views unquoted, so that string has to be declared outside this block and outlive
    // the loop below.
    rest = unquoted;
  }
  // Empty pieces are skipped, so "a, ,b" gives a and b. The piece after the last comma is handled
  // before the loop ends.
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = core::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

const model::Validation* validation_rule_at(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  return validation_impl::rule_at(sheet, row, col);
}

// True only if the verdict follows from the entry without reading any cell, so the kind must be
// one of these three and its bounds plain numbers. An absent second bound does not count against
// the rule.
bool validation_verdict_depends_on_entry_only(const model::Validation& rule) {
  using model::ValidationKind;
  if (rule.kind != ValidationKind::Whole && rule.kind != ValidationKind::Decimal && rule.kind != ValidationKind::TextLength) {
    return false;
  }
  // Judges by characters alone: =10 and 5% count as plain, while A1 does not, nor does 1E3 because
  // of its letter.
  const auto plain_number = [](std::string_view text) {
    while (!text.empty() && text.front() == '=') text.remove_prefix(1);
    text = core::trim_white_space(text);
    return !text.empty() && text.find_first_not_of("0123456789.+-% ") == std::string_view::npos;
  };
  return plain_number(rule.f1) && (!rule.f2 || plain_number(*rule.f2));
}

// Returns nullopt when the entry may stand, which includes a sheet index out of range and a cell
// without a rule.
std::optional<ValidationViolation> check_cell_validation(const model::Workbook& workbook, std::size_t sheet,
                                                         std::uint32_t row, std::uint32_t col, std::string_view entry) {
  using model::ValidationKind;
  if (sheet >= workbook.sheets.size()) return std::nullopt;
  const model::Sheet& the_sheet = *workbook.sheets[sheet];
  const model::Validation* rule = validation_impl::rule_at(the_sheet, row, col);
  if (rule == nullptr) return std::nullopt;
  if (rule->kind == ValidationKind::Any || !rule->show_error) return std::nullopt;
  // Without allow_blank an empty entry goes on to the test of the rule's kind; TextLength, for
  // example, then compares a length of 0.
  if (entry.empty() && rule->allow_blank) return std::nullopt;

  // The number kinds test this parsed value, while TextLength and List below test the entry's own
  // text.
  core::Value candidate = core::parse_input(entry, workbook.date1904()).value;
  // The rule's formulas see the entry in its cell: a scratch copy holds it when it differs from what the
  // cell shows now; nothing else is recalculated there.
  std::optional<model::Workbook> scratch;
  // eval points to the caller's workbook or to the copy inside scratch, so scratch must live as
  // long as context. The caller's workbook is never written.
  const model::Workbook* eval = &workbook;
  if (!(candidate == model::value_at(the_sheet, row, col))) {
    scratch.emplace(snapshot_workbook(workbook));
    if (model::Sheet* writable = model::sheet_mut(*scratch, sheet)) {
      model::set_cell_value(*writable, row, col, candidate);
    }
    eval = &*scratch;
  }
  const ValidationContext context{eval, sheet, core::CellRef{row, col}, validation_impl::anchor_of(*rule)};
  const auto bound = [&](std::string_view text) {
    // The bound is first read as a typed value for the rule's kind; only if that gives nothing is
    // the text evaluated as a formula.
    if (auto typed = model::typed_validation_bound(rule->kind, text, workbook.date1904())) return typed;
    return validation_bound(context, text);
  };
  const auto bounds_hold = [&](double x) {
    const std::optional<double> first = bound(rule->f1);
    const std::optional<double> second = rule->f2 ? bound(*rule->f2) : std::optional<double>();
    return compare_with_bounds(rule->op, x, first, second);
  };

  bool pass = false;
  switch (rule->kind) {
    case ValidationKind::Whole:
    case ValidationKind::Decimal:
    case ValidationKind::Date:
    case ValidationKind::Time:
      if (candidate.is_number()) {
        const double x = candidate.as_number();
        // Whole tests the fraction before the bounds: 3 leaves 0 and goes on, 3.5 leaves 0.5 and
        // fails without the bounds being evaluated.
        pass = (rule->kind != ValidationKind::Whole || x - std::trunc(x) == 0) && bounds_hold(x);
      }
      break;
    case ValidationKind::TextLength:
      // Counts code points, not bytes, so a character that takes three bytes in UTF-8 adds 1.
      pass = bounds_hold(static_cast<double>(core::code_point_count(entry)));
      break;
    case ValidationKind::List:
      // The items come from eval, so a source range that includes the edited cell sees the new
      // entry. An empty list refuses every entry that gets here.
      for (const std::string& item : validation_list_items(*eval, sheet, *rule)) {
        if (validation_impl::same_item(item, entry)) {
          pass = true;
          break;
        }
      }
      break;
    case ValidationKind::Custom: {
      auto truth = core::value_to_bool(evaluate_validation_formula(context, rule->f1));
      // A formula whose result cannot be read as true or false refuses the entry.
      pass = truth.ok() && *truth;
      break;
    }
    case ValidationKind::Any: pass = true; break;
  }
  if (pass) return std::nullopt;
  ValidationViolation violation{*rule, rule->error_message};
  if (violation.message.empty()) violation.message = std::string(VALIDATION_DEFAULT_MESSAGE);
  return violation;
}

// Returns the text as it was spelled unless the move really changes the formula.
std::string shift_validation_formula(std::string_view text, std::uint32_t source_row, std::uint32_t source_col,
                                     std::uint32_t target_row, std::uint32_t target_col) {
  if (source_row == target_row && source_col == target_col) return std::string(text);
  const std::string shifted = shift_formula_text(text, source_row, source_col, target_row, target_col);
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
  auto parsed = formula::parse_formula(rest);
  // The shifted text is compared with the parsed original printed the same way, since printing
  // alone can change the spelling. Text that does not parse is returned untouched.
  if (!parsed.ok() || formula::print_formula_a1(**parsed) == shifted) return std::string(text);
  // Leading equals signs were stripped for parsing, so one is put back if the source had any.
  return (!text.empty() && text.front() == '=') ? "=" + shifted : shifted;
}

void remove_validation_ranges(model::RunList<model::Validation>& rules, const std::vector<core::RangeRef>& cuts) {
  // Only the rules whose ranges' bound meets a cut can change (a rule without ranges, bound by the
  // whole sheet, meets every cut and goes).
  std::vector<std::size_t> met;
  for (const core::RangeRef& cut : cuts) {
    rules.for_each_key_meeting(cut, [&](std::size_t i, const core::RangeRef& bound) {
      if (bound.overlaps(cut)) met.push_back(i);
    });
  }
  // A rule that meets several cuts is listed once for each. Repeats must go, or after an erase the
  // same index would name the rule that followed.
  std::sort(met.begin(), met.end());
  met.erase(std::unique(met.begin(), met.end()), met.end());
  // From the back, so that a rule that goes leaves the places of those before it.
  for (auto at = met.rbegin(); at != met.rend(); ++at) {
    const std::size_t i = *at;
    std::vector<core::RangeRef> ranges = std::as_const(rules)[i].ranges;
    // Each cut works on what the earlier ones left: A1:A10 without A3 and then without A5 still
    // covers A1:A2, A4 and A6:A10.
    for (const core::RangeRef& cut : cuts) {
      std::vector<core::RangeRef> pieces;
      for (const core::RangeRef& r : ranges) {
        for (const core::RangeRef& piece : subtract_range(r, cut)) pieces.push_back(piece);
      }
      ranges = std::move(pieces);
    }
    if (ranges.empty()) {
      rules.erase(rules.begin() + std::ptrdiff_t(i));
    } else if (!(ranges == std::as_const(rules)[i].ranges)) {
      // Mutable access is taken only for a rule whose ranges did change; the reads above go
      // through as_const.
      rules.mut(i).ranges = std::move(ranges);
    }
  }
}

void remove_validation_ranges(std::vector<model::Validation>& rules, const std::vector<core::RangeRef>& cuts) {
  // The rules are moved into a RunList so that both overloads share one algorithm, and what
  // remains is then written back to the caller's vector.
  model::RunList<model::Validation> list(std::move(rules));
  remove_validation_ranges(list, cuts);
  rules = list.to_vector();
}

}  // namespace quorvel::engine::data
