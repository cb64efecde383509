/*
 * Turns parsed expressions, references and structured references into short strings that tests
 * compare with expected text. dump switches on the node kind and recurses through the children,
 * handing references, structured references and child lists to helpers; parse_dump parses first
 * and then dumps the tree or the error. The name tables are indexed by enum value, so their order
 * must match the enums.
 */
#pragma once
// A compact, printer-independent text of a tree for assertions:
//   (Add 1 (Mul 2 3))   Ref(Sheet1!$A$1:B2)   Name(Rate)   SUM(Ref(A1),_,2)   {1,-2;"a",TRUE}

#include <string>

#include "core/cell_ref.hpp"
#include "formula/expr.hpp"
#include "formula/number_text.hpp"
#include "formula/parser.hpp"

namespace quorvel::formula::testing {

// Rows and columns are stored from zero: row 0, column 0 with both flags set prints as $A$1.
inline std::string dump_cell(const CellAddress& c) {
  std::string s;
  if (c.col_abs) s += '$';
  s += core::column_letters(c.col);
  if (c.row_abs) s += '$';
  s += std::to_string(c.row + 1);
  return s;
}

// The sheet name is written without quotes, and the corners appear in stored order, not sorted.
inline std::string dump_ref(const FormulaRef& r) {
  std::string s;
  if (r.sheet.kind == RefSheet::Kind::One) s += r.sheet.first + "!";
  if (r.sheet.kind == RefSheet::Kind::Span) s += r.sheet.first + ":" + r.sheet.last + "!";
  const RefArea& a = r.area;
  switch (a.kind) {
    case RefArea::Kind::Cell: s += dump_cell(a.cell); break;
    case RefArea::Kind::Range: s += dump_cell(a.cell) + ":" + dump_cell(a.cell2); break;
    case RefArea::Kind::Rows:
    case RefArea::Kind::Cols: {
      // Whole rows and whole columns share first and last, and only the text of the numbers
      // differs: 2 to 6 prints as 3:7 for rows, and 1 to 3 as B:D for columns.
      const bool rows = a.kind == RefArea::Kind::Rows;
      if (a.first_abs) s.push_back('$');
      s.append(rows ? std::to_string(a.first + 1) : core::column_letters(a.first));
      s.push_back(':');
      if (a.last_abs) s.push_back('$');
      s.append(rows ? std::to_string(a.last + 1) : core::column_letters(a.last));
      break;
    }
  }
  return s;
}

inline std::string dump_struct(const StructuredRef& r) {
  // Looked up by the numeric value of the specifier, so the entries must keep the order of the
  // enum.
  static const char* const specs[] = {"All", "Data", "Headers", "Totals", "ThisRow"};
  std::string s = "Struct(" + r.table + "|";
  for (std::size_t i = 0; i < r.specifiers.size(); ++i) {
    if (i) s += ",";
    s += specs[static_cast<int>(r.specifiers[i])];
  }
  if (r.specifiers.empty()) s += "-";
  s += "|" + (r.first_column ? *r.first_column : std::string("-"));
  s += "|" + (r.last_column ? *r.last_column : std::string("-")) + ")";
  return s;
}

// Declared ahead because dump_list and dump call each other.
inline std::string dump(const ExprPtr& e);

// An empty list gives an empty string, so a call without arguments prints as F().
inline std::string dump_list(const std::vector<ExprPtr>& items) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) s += ",";
    s += dump(items[i]);
  }
  return s;
}

inline std::string dump(const ExprPtr& e) {
  // A null pointer prints differently from an omitted argument, which is a real node and prints as
  // "_".
  if (!e) return "null";
  // An operator added to its enum needs its name at the same position here; otherwise the lookup
  // picks a wrong name or runs past the end.
  static const char* const unary[] = {"TrimLeading", "TrimTrailing", "TrimAll", "Neg", "Plus", "Percent", "At", "Spill"};
  static const char* const binary[] = {"Add", "Sub", "Mul", "Div", "Pow", "Concat", "Eq", "Ne",
                                       "Lt", "Gt", "Le", "Ge", "Range", "Union", "Intersect"};
  switch (e->kind()) {
    case ExprKind::Number: return formula_number_text(e->as<Expr::Number>()->value);
    // The text is not escaped, so a quote inside it appears as it is.
    case ExprKind::Text: return "\"" + *e->as<Expr::Text>()->value + "\"";
    case ExprKind::Bool: return e->as<Expr::Bool>()->value ? "TRUE" : "FALSE";
    case ExprKind::Error: return std::string(core::error_literal(e->as<Expr::Error>()->value));
    case ExprKind::Array: {
      std::string s = "{";
      const auto& rows = e->as<Expr::Array>()->rows;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) s += ";";
        s += dump_list(rows[r]);
      }
      return s + "}";
    }
    case ExprKind::Ref: return "Ref(" + dump_ref(e->as<Expr::Ref>()->ref) + ")";
    case ExprKind::Name: return "Name(" + e->as<Expr::Name>()->name + ")";
    case ExprKind::StructRef: return dump_struct(e->as<Expr::StructRef>()->ref());
    case ExprKind::Unary: {
      const auto& u = *e->as<Expr::Unary>();
      return std::string("(") + unary[static_cast<int>(u.op)] + " " + dump(u.operand) + ")";
    }
    case ExprKind::Binary: {
      const auto& b = *e->as<Expr::Binary>();
      return std::string("(") + binary[static_cast<int>(b.op)] + " " + dump(b.left) + " " + dump(b.right) + ")";
    }
    case ExprKind::Call: return e->as<Expr::Call>()->name + "(" + dump_list(e->as<Expr::Call>()->args) + ")";
    case ExprKind::Invoke:
      return "Invoke(" + dump(e->as<Expr::Invoke>()->callee) + ";" + dump_list(e->as<Expr::Invoke>()->args) + ")";
    case ExprKind::Missing: return "_";
    case ExprKind::Paren: return "(Paren " + dump(e->as<Expr::Paren>()->inner) + ")";
  }
  // Reached only by a kind that has no case above.
  return "?";
}

// The dump of the parsed text, or "error: <message> @<position>".
inline std::string parse_dump(std::string_view text, bool spanish = false) {
  auto r = parse_formula(text, spanish);
  if (!r) return "error: " + r.error().message + " @" + std::to_string(r.error().position);
  return dump(*r);
}

}  // namespace quorvel::formula::testing
