// Compiling calculated-field formulas over field names and evaluating them on a report cell's sums.

#include "engine/pivot/calc_fields.hpp"

#include <cmath>

#include "calc/context.hpp"
#include "core/text.hpp"
#include "display/text_case.hpp"
#include "engine/pivot/labels.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"
#include "model/pivot.hpp"

namespace quorvel::engine::pivot {

namespace {

// Rewrites the field names in a formula to numbered placeholder names, parses the result and
// rejects trees that refer to cells, tables or unknown names. The names found are kept in refs,
// where position i belongs to placeholder i. Evaluation finds the value of each entry, from
// another calculated field by recursion or from a source column's sum, and binds it to its
// placeholder with a LET call around the tree. Compilation therefore happens once per field and
// evaluation once per report cell.
constexpr std::string_view CALC_REF_PREFIX = "__pcf";
// The deepest chain of calculated fields followed before the result becomes a reference error.
constexpr int CALC_MAX_DEPTH = 64;

bool calc_names_equal(std::string_view a, std::string_view b) {
  return core::equals_ascii_nocase(core::trim_white_space(a), core::trim_white_space(b));
}

bool calc_is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool calc_is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool calc_starts_identifier(char32_t c) { return calc_is_ascii_letter(c) || c == '_' || (c >= 0x80 && display::is_letter(c)); }
// Digits and dots may continue a name but not begin one, so "Q1.net" is one name while "2024" is
// read as a number.
bool calc_continues_identifier(char32_t c) {
  return calc_is_ascii_letter(c) || calc_is_digit(c) || c == '_' || c == '.' ||
         (c >= 0x80 && display::is_alphanumeric(c));
}

// The reference name of a resolved field, appending it to `refs` when new.
std::string calc_ref_name(std::vector<std::string>& refs, const std::string& stored) {
  // A field used twice keeps one entry: "Sales-Cost/Sales" becomes "__pcf0-__pcf1/__pcf0" with two
  // refs.
  std::size_t i = 0;
  while (i < refs.size() && !core::equals_ascii_nocase(refs[i], stored)) ++i;
  if (i == refs.size()) refs.push_back(stored);
  return std::string(CALC_REF_PREFIX) + std::to_string(i);
}

// The calculated field an entry of `refs` names, or none.
std::optional<std::size_t> calc_ref_field(const CalcFieldSet& set, std::string_view ref) {
  for (std::size_t i = 0; i < set.names.size(); ++i) {
    if (calc_names_equal(set.names[i], ref)) return i;
  }
  return std::nullopt;
}

// Makes a value into an expression that can be bound in LET. An array gives its first element, and
// empty values and empty arrays give 0, so the formula sees one scalar per field.
formula::ExprPtr calc_literal(const core::Value& value) {
  const core::Value v = value.is_array() ? (value.as_array().data.empty() ? core::Value::number(0)
                                                                         : core::value_to_scalar(value))
                                         : value;
  switch (v.type()) {
    case core::ValueType::Number: return formula::make_number(v.as_number());
    case core::ValueType::Text: return formula::make_text(v.as_text());
    case core::ValueType::Bool: return formula::make_bool(v.as_bool());
    case core::ValueType::Error: return formula::make_error(v.as_error());
    default: return formula::make_number(0);
  }
}

// The state of one evaluation for one report cell. The memo lets a field used by several others be
// computed once, and in_progress marks the fields on the current chain, so that a circular
// reference ends in an error and not in endless recursion.
struct CalcEvaluation {
  const CalcFieldSet& set;
  const model::Workbook& workbook;
  const CalcValueSource& source;
  std::vector<std::optional<core::Value>> memo;
  std::vector<bool> in_progress;

  core::Value value(std::size_t k, int depth) {
    if (k < memo.size() && memo[k]) return *memo[k];
    // The index test must come first, as it guards the in_progress lookup. This error isn't
    // memoised: the field may still be in the middle of its own computation further up the chain.
    if (k >= set.names.size() || depth > CALC_MAX_DEPTH || in_progress[k]) return core::Value::error(core::ErrorKind::Ref);
    const auto* compiled = std::get_if<CompiledFormula>(&set.compiled[k]);
    // A field whose formula didn't compile gives a name error, which reaches the fields that use
    // it as an ordinary value.
    if (compiled == nullptr) return core::Value::error(core::ErrorKind::Name);
    in_progress[k] = true;
    std::vector<core::Value> values;
    values.reserve(compiled->refs.size());
    // Values are added in the order of refs, which is what ties value i to placeholder i. A
    // calculated field is looked for before a source column.
    for (const std::string& ref : compiled->refs) {
      if (const auto field = calc_ref_field(set, ref)) {
        values.push_back(value(*field, depth + 1));
      } else {
        values.push_back(calc_field_name_value(source, ref));
      }
    }
    formula::ExprPtr expr = compiled->tree;
    // With Sales 200 and Cost 50, "Sales-Cost" runs as LET(__pcf0, 200, __pcf1, 50, __pcf0-__pcf1)
    // and gives 150. A formula without fields runs as it is, since LET needs at least one name.
    if (!values.empty()) {
      std::vector<formula::ExprPtr> args;
      args.reserve(values.size() * 2 + 1);
      for (std::size_t i = 0; i < values.size(); ++i) {
        args.push_back(formula::make_name(std::string(CALC_REF_PREFIX) + std::to_string(i)));
        args.push_back(calc_literal(values[i]));
      }
      args.push_back(compiled->tree);
      expr = formula::make_call("LET", std::move(args));
    }
    core::Value result = calc::evaluate_expr_at(workbook, 0, 0, 0, *expr);
    // A report cell takes a single value, so an empty result becomes 0 and an array is cut to its
    // first element.
    if (result.is_empty()) {
      result = core::Value::number(0);
    } else if (result.is_array()) {
      result = core::value_to_scalar(result);
      if (result.is_empty()) result = core::Value::number(0);
    }
    in_progress[k] = false;
    memo[k] = result;
    return result;
  }
};

}  // namespace

// Gives either the compiled formula or a message for the user. The text is scanned piece by piece
// and copied to a second string in which only field names are replaced.
CompiledCalcField compile_calc_field(std::string_view formula_text, const CalcNameResolver& resolve) {
  std::string_view text = core::trim_white_space(formula_text);
  if (!text.empty() && text.front() == '=') text = core::trim_white_space(text.substr(1));
  if (text.empty()) return std::string("The formula is empty.");
  if (text.size() > MAX_CALC_FORMULA_BYTES) return std::string("The formula is too long.");

  CompiledFormula out;
  std::string rewritten;
  rewritten.reserve(text.size() + 16);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = core::decode_utf8(text, pos);
    if (c == '"') {
      bool closed = false;
      // A doubled quote stays inside the text value. The whole literal is copied unchanged, so a
      // field name within it isn't replaced.
      while (pos < text.size()) {
        if (text[pos] == '"') {
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        ++pos;
      }
      if (!closed) return std::string("The formula has an unterminated text value.");
      rewritten.append(text.substr(start, pos - start));
    } else if (c == '\'') {
      std::string name;
      bool closed = false;
      while (pos < text.size()) {
        // Quotes allow names with spaces or signs, and a doubled one stands for itself: 'Unit''s
        // cost' is the field Unit's cost.
        if (text[pos] == '\'') {
          if (pos + 1 < text.size() && text[pos + 1] == '\'') {
            name.push_back('\'');
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        name.push_back(text[pos++]);
      }
      if (!closed) return std::string("The formula has an unterminated field name.");
      const std::optional<std::string> stored = resolve(name);
      // A quoted name can only be a field, so failing to resolve it is an error at once, unlike a
      // bare identifier, which may be a function.
      if (!stored) return "There's no field named '" + name + "'.";
      rewritten += calc_ref_name(out.refs, *stored);
    } else if (calc_is_digit(c) || (c == '.' && pos < text.size() && calc_is_digit(char32_t(text[pos])))) {
      while (pos < text.size() && (calc_is_digit(char32_t(text[pos])) || text[pos] == '.')) ++pos;
      // The exponent is taken only when a digit follows: "2e3" is one number, but in "2east" the
      // number ends at 2 and "east" is read next as a name.
      if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exp = pos + 1;
        if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
        if (exp < text.size() && calc_is_digit(char32_t(text[exp]))) {
          pos = exp;
          while (pos < text.size() && calc_is_digit(char32_t(text[pos]))) ++pos;
        }
      }
      rewritten.append(text.substr(start, pos - start));
    } else if (calc_starts_identifier(c)) {
      while (pos < text.size()) {
        std::size_t next = pos;
        const char32_t d = core::decode_utf8(text, next);
        if (!calc_continues_identifier(d)) break;
        pos = next;
      }
      const std::string_view identifier = text.substr(start, pos - start);
      // Looks past white space for a "(". An identifier that is called isn't resolved as a field,
      // so a field named Sum doesn't get in the way of SUM(...).
      std::size_t look = pos;
      while (look < text.size()) {
        std::size_t next = look;
        if (!core::is_unicode_white_space(core::decode_utf8(text, next))) break;
        look = next;
      }
      const bool is_call = look < text.size() && text[look] == '(';
      std::optional<std::string> stored;
      if (!is_call) stored = resolve(identifier);
      if (stored) {
        rewritten += calc_ref_name(out.refs, *stored);
      } else {
        // Not known as a field, so it is left for the parser; if it comes out as a plain name, the
        // check of the tree reports it.
        rewritten.append(identifier);
        if (is_call) pos = look;  // the call's name written against its "("
      }
    } else {
      // Operators, brackets, white space and other characters are copied with all their bytes.
      rewritten.append(text.substr(start, pos - start));
    }
  }

  auto parsed = formula::parse_formula(rewritten);
  if (!parsed) return std::string("The formula contains an error.");
  std::optional<std::string> failure;
  // Cells and tables can be told reliably only in the parsed tree. The first failure is kept, and
  // later nodes don't replace it.
  formula::visit_expr(**parsed, [&](const formula::Expr& node) {
    if (failure) return;
    if (node.is<formula::Expr::Ref>() || node.is<formula::Expr::StructRef>()) {
      failure = "A calculated field can't refer to cells or tables; use field names.";
    } else if (const auto* name = node.as<formula::Expr::Name>()) {
      // Resolved fields carry the prefix by now, so a name without it is one the resolver didn't
      // know.
      if (!name->name.starts_with(CALC_REF_PREFIX)) failure = "There's no field named '" + name->name + "'.";
    }
  });
  if (failure) return *failure;
  out.tree = std::move(*parsed);
  return out;
}

CalcFieldSet compile_calc_fields(const model::PivotTable& table, const std::vector<std::string>& field_names) {
  CalcFieldSet set;
  const std::size_t n = std::min(table.calculated_fields.size(), MAX_CALC_FIELDS);
  set.names.reserve(n);
  // All names are gathered before the first formula is compiled, so a formula may use a field
  // defined after it. Names and compiled formulas share their indexes.
  for (std::size_t i = 0; i < n; ++i) set.names.push_back(table.calculated_fields[i].name);
  const CalcNameResolver resolve = [&](std::string_view name) {
    return resolve_field_name(name, field_names, set.names);
  };
  set.compiled.reserve(n);
  for (std::size_t i = 0; i < n; ++i) set.compiled.push_back(compile_calc_field(table.calculated_fields[i].formula, resolve));
  return set;
}

std::optional<std::size_t> find_calc_field(const CalcFieldSet& set, std::string_view name) {
  const std::string_view wanted = core::trim_white_space(name);
  for (std::size_t i = 0; i < set.names.size(); ++i) {
    if (core::equals_ascii_nocase(set.names[i], wanted)) return i;
  }
  return std::nullopt;
}

// Walks the references depth first from the given field and reports whether they lead back to it:
// true when Margin uses Profit and Profit uses Margin. A formula that didn't compile has no
// references to follow.
bool calc_field_refers_to_itself(const CalcFieldSet& set, std::size_t index) {
  if (index >= set.compiled.size()) return false;
  const auto* first = std::get_if<CompiledFormula>(&set.compiled[index]);
  if (first == nullptr) return false;
  std::vector<std::size_t> stack;
  std::vector<bool> visited(set.names.size(), false);
  auto push_refs = [&](const CompiledFormula& f) {
    for (const std::string& ref : f.refs) {
      if (const auto field = calc_ref_field(set, ref)) stack.push_back(*field);
    }
  };
  push_refs(*first);
  while (!stack.empty()) {
    const std::size_t k = stack.back();
    stack.pop_back();
    if (k == index) return true;
    // Stops circles that don't include the wanted field. If A uses B, and B and C use each other,
    // the walk from A ends with false.
    if (visited[k]) continue;
    visited[k] = true;
    if (const auto* f = std::get_if<CompiledFormula>(&set.compiled[k])) push_refs(*f);
  }
  return false;
}

core::Value evaluate_calc_field(const CalcFieldSet& set, const model::Workbook& workbook, std::size_t index,
                                const CalcValueSource& source) {
  // The memo starts empty on each call, since its values hold only for the sums of the one source
  // passed in.
  CalcEvaluation evaluation{set, workbook, source, std::vector<std::optional<core::Value>>(set.names.size()),
                            std::vector<bool>(set.names.size(), false)};
  return evaluation.value(index, 0);
}

// Goes from the name to its column, from the column to its place in calc_columns, and from there
// to an accumulator. With calc_columns {4, 2} and first_calc_accumulator 3, column 2 is at place 1
// and reads accumulator 4. A step that finds nothing gives 0.
core::Value calc_field_name_value(const CalcValueSource& source, std::string_view name) {
  if (source.field_names == nullptr || source.calc_columns == nullptr) return core::Value::number(0);
  std::optional<std::size_t> column;
  for (std::size_t i = 0; i < source.field_names->size(); ++i) {
    if (core::equals_ascii_nocase((*source.field_names)[i], name)) {
      column = i;
      break;
    }
  }
  if (!column) return core::Value::number(0);
  std::optional<std::size_t> j;
  for (std::size_t i = 0; i < source.calc_columns->size(); ++i) {
    if ((*source.calc_columns)[i] == *column) {
      j = i;
      break;
    }
  }
  if (!j) return core::Value::number(0);
  const std::size_t at = source.first_calc_accumulator + *j;
  if (at >= source.accumulators.size()) return core::Value::number(0);
  const Accumulator& acc = source.accumulators[at];
  // An error met while summing takes precedence over the sum, and a sum that is infinite or not a
  // number becomes a number error.
  if (acc.first_error) return core::Value::error(*acc.first_error);
  if (!std::isfinite(acc.sum)) return core::Value::error(core::ErrorKind::Num);
  // Negative zero equals 0, so this turns it into plain 0 and keeps its sign out of later
  // calculations.
  return core::Value::number(acc.sum == 0 ? 0.0 : acc.sum);
}

}  // namespace quorvel::engine::pivot
