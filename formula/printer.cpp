// Sections:
//   Names, sheets and references as text
//   Shape analysis
//   The printer proper
//   Printing a formula
//   The shifted printer
//   Names and references printed alone

#include "formula/printer.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "formula/number_text.hpp"
#include "formula/parser.hpp"
#include "formula/token.hpp"
#include "formula/walk.hpp"

// The printer writes no blanks and no parentheses of its own for trees the parser builds: those
// print back as written. Trees built or rewritten elsewhere can hold shapes the parser never makes
// (an operator over a lower-binding operand, a name that reads as a number); for those the printer
// adds parentheses, or picks a function form, so that the text reads back to the same tree.

namespace quorvel::formula {

namespace {

// ---- Names, sheets and references as text ----

constexpr std::uint8_t kAtomic = 255;

bool printer_is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool printer_is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ref_start(char c) { return c == '$' || printer_is_ascii_digit(c) || printer_is_ascii_letter(c); }

std::uint8_t binary_strength(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt: case BinaryOp::Gt: case BinaryOp::Le: case BinaryOp::Ge:
      return 10;
    case BinaryOp::Concat: return 20;
    case BinaryOp::Add: case BinaryOp::Sub: return 30;
    case BinaryOp::Mul: case BinaryOp::Div: return 40;
    case BinaryOp::Pow: return 50;
    case BinaryOp::Union: return 80;
    case BinaryOp::Intersect: return 85;
    case BinaryOp::Range: return 90;
  }
  return 0;
}

const char* trim_text(TrimKind k) {
  switch (k) {
    case TrimKind::Leading: return ".:";
    case TrimKind::Trailing: return ":.";
    case TrimKind::All: return ".:.";
  }
  return ".:";
}

const char* trim_function_tail(TrimKind k) {
  switch (k) {
    case TrimKind::Leading: return ",1,1)";
    case TrimKind::Trailing: return ",2,2)";
    case TrimKind::All: return ",3,3)";
  }
  return ",1,1)";
}

bool is_union(const Expr* e) {
  const auto* b = e ? e->as<Expr::Binary>() : nullptr;
  return b && b->op == BinaryOp::Union;
}

// One to three letters (after any "$"), naming a column up to XFD.
bool is_column_end(std::string_view text) {
  while (!text.empty() && text.front() == '$') text.remove_prefix(1);
  if (text.empty() || text.size() > 3) return false;
  for (char c : text)
    if (!printer_is_ascii_letter(c)) return false;
  return core::parse_column_letters(text).has_value();
}

bool is_whole_cell(std::string_view text) {
  const auto p = core::parse_cell_ref_prefix(text);
  return p && p->rest.empty();
}

bool is_letter_or_digit(char32_t c) {
  if (c == '$' || c == '.' || c == '?' || c == '\\' || c == '_') return false;
  return is_formula_ident_char(c);
}

// Whether a word would not read as a word: empty, or beginning like a number.
bool reads_as_number(std::string_view word) {
  if (word.empty() || printer_is_ascii_digit(word.front())) return true;
  return word.size() >= 2 && word[0] == '.' && printer_is_ascii_digit(word[1]);
}

// A name without a sheet that would not read back as itself gets the "_xleta." prefix, which the
// parser drops again (such names come from that prefix in the first place: "_xleta.1x" is the name
// 1X, which must not print as the number-like text 1X).
bool name_needs_prefix(std::string_view name) {
  if (reads_as_number(name)) return true;
  if (name.size() >= 7 && core::equals_ascii_nocase(name.substr(0, 7), "_xleta.")) return true;
  if (core::equals_ascii_nocase(name, "TRUE") || core::equals_ascii_nocase(name, "FALSE")) return true;
  return is_whole_cell(name);
}

void append_quoted(std::string& out, std::string_view name) {
  out.push_back('\'');
  for (char c : name) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
}

// A sheet prefix right after ":" is always quoted: unquoted, "A1:Sheet2!B2" reads as the 3-D
// prefix A1:Sheet2!.
bool after_colon(const std::string& out) { return !out.empty() && out.back() == ':'; }

void append_sheet_name(std::string& out, std::string_view name, bool force_quotes) {
  if (force_quotes || sheet_name_needs_quoting(name)) {
    append_quoted(out, name);
  } else {
    out.append(name);
  }
}

void append_sheet_prefix(std::string& out, const RefSheet& sheet) {
  switch (sheet.kind) {
    case RefSheet::Kind::Current: return;
    case RefSheet::Kind::One: append_sheet_name(out, sheet.first, after_colon(out)); break;
    case RefSheet::Kind::Span:
      if (after_colon(out) || sheet_name_needs_quoting(sheet.first) || sheet_name_needs_quoting(sheet.last)) {
        append_quoted(out, sheet.first + ":" + sheet.last);
      } else {
        out += sheet.first;
        out += ':';
        out += sheet.last;
      }
      break;
  }
  out.push_back('!');
}

void append_name(std::string& out, const std::string& name) {
  const std::size_t bang = name.rfind('!');
  if (bang != std::string::npos) {
    append_sheet_name(out, std::string_view(name).substr(0, bang), after_colon(out));
    out.append(name, bang, std::string::npos);
    return;
  }
  if (name_needs_prefix(name)) out += "_xleta.";
  out += name;
}

std::string name_text(const std::string& name) {
  std::string s;
  append_name(s, name);
  return s;
}

// A stored call name that the parser would change on reading (it drops one "_xlfn." or "_xlws.")
// keeps itself by printing with one more such prefix.
std::string call_name_text(const std::string& name) {
  // Only a name that begins with "_" can lose a prefix on reading.
  if (!reads_as_number(name) && (name[0] != '_' || normalize_function_name(name) == name)) return name;
  for (const char* prefix : {"_xlfn.", "_xlws."}) {
    std::string candidate = std::string(prefix) + name;
    if (normalize_function_name(candidate) == name) return candidate;
  }
  return name;
}

void append_a1_cell(std::string& out, const CellAddress& c) {
  if (c.col_abs) out.push_back('$');
  out += core::column_letters(c.col);
  if (c.row_abs) out.push_back('$');
  out += std::to_string(static_cast<std::uint64_t>(c.row) + 1);
}

std::string r1c1_part(char letter, std::uint32_t index, bool absolute, std::uint32_t base) {
  std::string s(1, letter);
  if (absolute) return s + std::to_string(static_cast<std::uint64_t>(index) + 1);
  const std::int64_t d = static_cast<std::int64_t>(index) - static_cast<std::int64_t>(base);
  if (d == 0) return s;
  return s + "[" + std::to_string(d) + "]";
}

void append_area(std::string& out, const RefArea& area, std::string_view sep, const RefStyle& style) {
  if (style.kind == RefStyle::Kind::A1) {
    switch (area.kind) {
      case RefArea::Kind::Cell: append_a1_cell(out, area.cell); return;
      case RefArea::Kind::Range:
        append_a1_cell(out, area.cell);
        out += sep;
        append_a1_cell(out, area.cell2);
        return;
      case RefArea::Kind::Rows:
        if (area.first_abs) out.push_back('$');
        out += std::to_string(static_cast<std::uint64_t>(area.first) + 1);
        out += sep;
        if (area.last_abs) out.push_back('$');
        out += std::to_string(static_cast<std::uint64_t>(area.last) + 1);
        return;
      case RefArea::Kind::Cols:
        if (area.first_abs) out.push_back('$');
        out += core::column_letters(area.first);
        out += sep;
        if (area.last_abs) out.push_back('$');
        out += core::column_letters(area.last);
        return;
    }
    return;
  }
  auto cell = [&](const CellAddress& c) {
    out += r1c1_part('R', c.row, c.row_abs, style.base_row);
    out += r1c1_part('C', c.col, c.col_abs, style.base_col);
  };
  auto lines = [&](char letter, std::uint32_t base) {
    const std::string a = r1c1_part(letter, area.first, area.first_abs, base);
    const std::string b = r1c1_part(letter, area.last, area.last_abs, base);
    out += a;
    if (a != b || sep != ":") {
      out += sep;
      out += b;
    }
  };
  switch (area.kind) {
    case RefArea::Kind::Cell: cell(area.cell); return;
    case RefArea::Kind::Range:
      cell(area.cell);
      out += sep;
      cell(area.cell2);
      return;
    case RefArea::Kind::Rows: lines('R', style.base_row); return;
    case RefArea::Kind::Cols: lines('C', style.base_col); return;
  }
}

void append_ref(std::string& out, const FormulaRef& ref, std::string_view sep, const RefStyle& style) {
  append_sheet_prefix(out, ref.sheet);
  append_area(out, ref.area, sep, style);
}

void append_text_literal(std::string& out, const std::string& text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// ---- Shape analysis ----
// How a node's text begins and ends, and how tightly it binds.

enum class Edge : std::uint8_t { Word, NumberInt, Number, Text, Bool, Error, Struct, Sheet, Func, LParen, RParen, RBrace, LBrace, Op, Nothing };

struct EdgeInfo {
  Edge edge = Edge::Nothing;
  const Expr* leaf = nullptr;
};

enum class TrimForm : std::uint8_t { Literal, RefInfix, RangeInfix, Function };

const Expr::Binary* range_operand(const Expr::Unary& u) {
  const auto* b = u.operand ? u.operand->as<Expr::Binary>() : nullptr;
  return b && b->op == BinaryOp::Range ? b : nullptr;
}

bool is_cell_ref(const Expr* e) {
  const auto* r = e ? e->as<Expr::Ref>() : nullptr;
  return r && r->ref.area.kind == RefArea::Kind::Cell;
}

// The shape questions the printer asks about one tree. The form of every trim operator depends on
// the trims below it, so the forms are worked out once per print, bottom-up, and looked up after.
class Shapes {
 public:
  explicit Shapes(const Expr& root) : root_(&root) {}

  TrimForm trim_form(const Expr* node) {
    if (!built_) build();
    const auto it = trims_.find(node);
    return it != trims_.end() ? it->second : compute_trim_form(node);
  }

  // The strength of the loop that forms the node: its binary operator, 70 for "%", 90 for a trim
  // between two ends; kAtomic for nodes that read as one operand.
  std::uint8_t loop_strength(const Expr* e) {
    if (!e) return kAtomic;
    if (const auto* b = e->as<Expr::Binary>()) return binary_strength(b->op);
    if (const auto* u = e->as<Expr::Unary>()) {
      if (u->op == UnaryOp::Percent) return 70;
      if (is_trim(u->op) && trim_form(e) == TrimForm::RangeInfix) return 90;
    }
    return kAtomic;
  }

  bool wrapped_in(const Expr* child, std::uint8_t min_strength, bool union_allowed) {
    return loop_strength(child) < min_strength || (is_union(child) && !union_allowed);
  }

  // The lowest strength of an operator that, written right after the node, would be taken into the
  // node's last operand instead of applying to the whole node.
  std::uint8_t right_open(const Expr* e, bool union_allowed) {
    std::uint8_t open = kAtomic;
    while (e) {
      const Expr* next = nullptr;
      std::uint8_t ctx = kAtomic;
      if (const auto* b = e->as<Expr::Binary>()) {
        ctx = static_cast<std::uint8_t>(binary_strength(b->op) + 1);
        next = b->right.get();
      } else if (const auto* u = e->as<Expr::Unary>()) {
        if (u->op == UnaryOp::Neg || u->op == UnaryOp::Plus) {
          ctx = 60;
          next = u->operand.get();
        } else if (u->op == UnaryOp::ImplicitIntersection) {
          ctx = 95;
          next = u->operand.get();
        } else if (is_trim(u->op) && trim_form(e) == TrimForm::RangeInfix) {
          ctx = 91;
          next = range_operand(*u)->right.get();
        }
      }
      if (!next) break;
      open = std::min(open, ctx);
      if (wrapped_in(next, ctx, union_allowed)) break;
      e = next;
    }
    return open;
  }

  EdgeInfo last_edge(const Expr* e) {
    while (e) {
      switch (e->kind()) {
        case ExprKind::Binary: e = e->as<Expr::Binary>()->right.get(); continue;
        case ExprKind::Unary: {
          const auto& u = *e->as<Expr::Unary>();
          switch (u.op) {
            case UnaryOp::Neg: case UnaryOp::Plus: case UnaryOp::ImplicitIntersection: e = u.operand.get(); continue;
            case UnaryOp::Percent: return {Edge::Op, e};
            case UnaryOp::Spill:
              if (u.operand && u.operand->is<Expr::Error>()) return {Edge::Error, u.operand.get()};
              return {is_cell_ref(u.operand.get()) ? Edge::Op : Edge::RParen, e};
            default:
              switch (trim_form(e)) {
                case TrimForm::Literal: return {Edge::Error, u.operand.get()};
                case TrimForm::RefInfix: e = u.operand.get(); continue;
                case TrimForm::RangeInfix: e = range_operand(u)->right.get(); continue;
                case TrimForm::Function: return {Edge::RParen, e};
              }
          }
          return {Edge::Nothing, e};
        }
        case ExprKind::Paren: case ExprKind::Call: case ExprKind::Invoke: return {Edge::RParen, e};
        case ExprKind::Array: return {Edge::RBrace, e};
        case ExprKind::Ref: {
          const RefArea& a = e->as<Expr::Ref>()->ref.area;
          return {a.kind == RefArea::Kind::Rows && !a.last_abs ? Edge::NumberInt : Edge::Word, e};
        }
        case ExprKind::Name: return {Edge::Word, e};
        case ExprKind::StructRef: return {Edge::Struct, e};
        case ExprKind::Number: {
          const std::string t = formula_number_text(e->as<Expr::Number>()->value);
          const bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return printer_is_ascii_digit(c); });
          return {digits ? Edge::NumberInt : Edge::Number, e};
        }
        case ExprKind::Text: return {Edge::Text, e};
        case ExprKind::Bool: return {Edge::Bool, e};
        case ExprKind::Error: return {Edge::Error, e};
        case ExprKind::Missing: return {Edge::Nothing, e};
      }
    }
    return {};
  }

  Edge first_edge(const Expr* e) {
    while (e) {
      switch (e->kind()) {
        case ExprKind::Binary: e = e->as<Expr::Binary>()->left.get(); continue;
        case ExprKind::Unary: {
          const auto& u = *e->as<Expr::Unary>();
          switch (u.op) {
            case UnaryOp::Neg: case UnaryOp::Plus: case UnaryOp::ImplicitIntersection: return Edge::Op;
            case UnaryOp::Percent: e = u.operand.get(); continue;
            case UnaryOp::Spill:
              if ((u.operand && u.operand->is<Expr::Error>()) || is_cell_ref(u.operand.get())) {
                e = u.operand.get();
                continue;
              }
              return Edge::Func;
            default:
              switch (trim_form(e)) {
                case TrimForm::Literal: case TrimForm::RefInfix: e = u.operand.get(); continue;
                case TrimForm::RangeInfix: e = range_operand(u)->left.get(); continue;
                case TrimForm::Function: return Edge::Func;
              }
          }
          return Edge::Nothing;
        }
        case ExprKind::Paren: return Edge::LParen;
        case ExprKind::Call: return Edge::Func;
        case ExprKind::Invoke: {
          const Expr* callee = e->as<Expr::Invoke>()->callee.get();
          if (callee && (callee->is<Expr::Call>() || callee->is<Expr::Invoke>())) {
            e = callee;
            continue;
          }
          return Edge::LParen;
        }
        case ExprKind::Array: return Edge::LBrace;
        case ExprKind::Ref: return e->as<Expr::Ref>()->ref.sheet.is_current() ? Edge::Word : Edge::Sheet;
        case ExprKind::Name: return e->as<Expr::Name>()->name.find('!') != std::string::npos ? Edge::Sheet : Edge::Word;
        case ExprKind::StructRef: return e->as<Expr::StructRef>()->ref().table.empty() ? Edge::Struct : Edge::Word;
        case ExprKind::Number: return Edge::Number;
        case ExprKind::Text: return Edge::Text;
        case ExprKind::Bool: return Edge::Bool;
        case ExprKind::Error: return Edge::Error;
        case ExprKind::Missing: return Edge::Nothing;
      }
    }
    return Edge::Nothing;
  }

  // The first characters of the node's text as the right operand of ":" or of a trim operator (a
  // slot where every operator-formed node is parenthesised). A sheet prefix counts as quoted.
  std::string first_text(const Expr* e) {
    while (e) {
      if (wrapped_in(e, 91, true)) return "(";
      switch (e->kind()) {
        case ExprKind::Number: return formula_number_text(e->as<Expr::Number>()->value);
        case ExprKind::Text: return "\"";
        case ExprKind::Bool: return e->as<Expr::Bool>()->value ? "TRUE" : "FALSE";
        case ExprKind::Error: return "#";
        case ExprKind::Array: return "{";
        case ExprKind::Ref: {
          const FormulaRef& r = e->as<Expr::Ref>()->ref;
          if (!r.sheet.is_current()) return "'";
          std::string s;
          append_area(s, r.area, ":", RefStyle::a1());
          return s;
        }
        case ExprKind::Name: {
          const std::string& n = e->as<Expr::Name>()->name;
          if (n.find('!') != std::string::npos) return "'";
          return name_text(n);
        }
        case ExprKind::StructRef: {
          const std::string& t = e->as<Expr::StructRef>()->ref().table;
          return t.empty() ? "[" : t;
        }
        case ExprKind::Unary: {
          const auto& u = *e->as<Expr::Unary>();
          switch (u.op) {
            case UnaryOp::Neg: return "-";
            case UnaryOp::Plus: return "+";
            case UnaryOp::ImplicitIntersection: return "@";
            case UnaryOp::Spill:
              if ((u.operand && u.operand->is<Expr::Error>()) || is_cell_ref(u.operand.get())) {
                e = u.operand.get();
                continue;
              }
              return "ANCHORARRAY(";
            default: {
              const TrimForm f = trim_form(e);
              if (f == TrimForm::Literal || f == TrimForm::RefInfix) {
                e = u.operand.get();
                continue;
              }
              return "TRIMRANGE(";
            }
          }
        }
        case ExprKind::Call: return call_name_text(e->as<Expr::Call>()->name);
        case ExprKind::Invoke: {
          const Expr* callee = e->as<Expr::Invoke>()->callee.get();
          if (callee && callee->is<Expr::Call>()) return call_name_text(callee->as<Expr::Call>()->name);
          return "(";
        }
        case ExprKind::Paren: return "(";
        case ExprKind::Binary: case ExprKind::Missing: return {};
      }
    }
    return {};
  }

  // Whether the left operand of ":" must be parenthesised for the text to read back: a whole
  // number before ":" and a digit reads as a whole-row range (3:5), and a name ending in "." before
  // ":" reads as a trim operator (A.:B).
  // Whether the left operand of ":" must be parenthesised for the text to read back: a whole
  // number before ":" and a digit reads as a whole-row range (3:5); a name ending in "." before
  // ":" reads as a trim operator (A.:B); a name before ":" and a word can read as whole columns or
  // rows (the names g and D written as g:D).
  bool range_left_needs_parens(const Expr* left, const Expr* right) {
    const EdgeInfo last = last_edge(left);
    if (last.edge == Edge::NumberInt) {
      const std::string f = first_text(right);
      std::size_t i = 0;
      if (i < f.size() && f[i] == '.') ++i;
      if (i < f.size() && f[i] == '$') ++i;
      return i < f.size() && printer_is_ascii_digit(f[i]);
    }
    if (last.edge == Edge::Word && last.leaf && last.leaf->is<Expr::Name>()) {
      const std::string t = name_text(last.leaf->as<Expr::Name>()->name);
      const std::size_t bang = t.rfind('!');
      const std::string_view word = bang == std::string::npos ? std::string_view(t) : std::string_view(t).substr(bang + 1);
      if (!word.empty() && word.back() == '.') {
        const std::string_view stem = word.substr(0, word.size() - 1);
        if (stem.empty() || is_cell_or_line_ref(stem)) return true;  // "." alone before ":" is a trim too
      }
      const std::string next = first_word(right);
      if (next.empty()) return false;
      return (is_column_end(word) && is_column_end(next)) || (parse_row_number(word) && parse_row_number(next));
    }
    return false;
  }

  // The word (or whole number, as digits) that the node's text begins with; empty for anything else.
  std::string first_word(const Expr* e) {
    if (e && !wrapped_in(e, 91, true)) {
      if (const auto* n = e->as<Expr::Number>()) {
        const double v = n->value;
        if (v >= 1 && v <= 4294967295.0 && static_cast<double>(static_cast<std::uint64_t>(v)) == v)
          return std::to_string(static_cast<std::uint64_t>(v));
        return {};
      }
    }
    const std::string f = first_text(e);
    std::size_t i = 0;
    while (i < f.size() && (printer_is_ascii_letter(f[i]) || printer_is_ascii_digit(f[i]) || f[i] == '$' || f[i] == '.' ||
                            f[i] == '?' || f[i] == '\\' || f[i] == '_'))
      ++i;
    return f.substr(0, i);
  }

  // A right operand of ":" that begins with "." and a letter, digit or "$" would read as the
  // trailing trim operator ":.".
  bool range_right_needs_parens(const Expr* right) {
    const std::string f = first_text(right);
    return f.size() >= 2 && f[0] == '.' && is_ref_start(f[1]);
  }

  // A spill of a cell right after a cell and ":" (or a trim operator) must be parenthesised: the
  // parser joins the two cells into one range first, and the "#" after it then has no cell
  // ("A1:B1#" does not read, "A1:(B1#)" does). Such trees come from ANCHORARRAY on the right of a
  // range.
  bool spill_right_needs_parens(const Expr* left, const Expr* right) {
    const auto* u = right ? right->as<Expr::Unary>() : nullptr;
    if (!u || u->op != UnaryOp::Spill || !is_cell_ref(u->operand.get())) return false;
    if (!u->operand->as<Expr::Ref>()->ref.sheet.is_current()) return false;
    const EdgeInfo last = last_edge(left);
    return last.edge == Edge::Word && is_cell_ref(last.leaf);
  }

  bool intersect_left_ok(const Expr* left) {
    const Edge e = last_edge(left).edge;
    return e == Edge::Error || e == Edge::Word || e == Edge::Struct || e == Edge::RParen;
  }

  bool intersect_right_ok(const Expr* right) {
    const Edge e = first_edge(right);
    return e == Edge::Error || e == Edge::Word || e == Edge::Sheet || e == Edge::Func || e == Edge::LParen;
  }

 private:
  // How a trim operator prints: between the ends of a range only where the text reads back as
  // the same operator; otherwise as the TRIMRANGE function, which means the same.
  TrimForm compute_trim_form(const Expr* node) {
    const auto& u = *node->as<Expr::Unary>();
    const Expr* operand = u.operand.get();
    if (!operand) return TrimForm::Function;
    if (operand->is<Expr::Error>()) return TrimForm::Literal;
    if (const auto* r = operand->as<Expr::Ref>())
      return r->ref.area.kind == RefArea::Kind::Cell ? TrimForm::Function : TrimForm::RefInfix;
    const auto* range = range_operand(u);
    if (!range || !range->left || !range->right) return TrimForm::Function;
    const EdgeInfo last = last_edge(range->left.get());
    bool left_ok = false;
    switch (last.edge) {
      case Edge::Error: case Edge::RParen: case Edge::RBrace: case Edge::Text: case Edge::Struct: case Edge::Op:
        left_ok = true;
        break;
      case Edge::Word: left_ok = last.leaf && last.leaf->is<Expr::Ref>(); break;
      default: break;
    }
    if (!left_ok) return TrimForm::Function;
    const std::string f = first_text(range->right.get());
    if (f.empty()) return TrimForm::Function;
    // A spill that must be parenthesised there reads back only after ".:" (":." and ".:." need a
    // reference character after them).
    if (spill_right_needs_parens(range->left.get(), range->right.get()))
      return trim_kind(u.op) == TrimKind::Leading ? TrimForm::RangeInfix : TrimForm::Function;
    if (trim_kind(u.op) == TrimKind::Leading) return f[0] == '.' ? TrimForm::Function : TrimForm::RangeInfix;
    return is_ref_start(f[0]) ? TrimForm::RangeInfix : TrimForm::Function;
  }

  // Post-order over the whole tree: every trim is decided after the trims inside it.
  void build() {
    built_ = true;
    struct Item {
      const Expr* node;
      bool expanded;
    };
    std::vector<Item> work{{root_, false}};
    std::vector<const Expr*> kids;
    while (!work.empty()) {
      const Item it = work.back();
      work.pop_back();
      if (!it.node) continue;
      if (it.expanded) {
        const auto* u = it.node->as<Expr::Unary>();
        if (u && is_trim(u->op)) trims_.emplace(it.node, compute_trim_form(it.node));
        continue;
      }
      work.push_back({it.node, true});
      kids.clear();
      switch (it.node->kind()) {
        case ExprKind::Array:
          for (const auto& row : it.node->as<Expr::Array>()->rows)
            for (const auto& e : row) kids.push_back(e.get());
          break;
        case ExprKind::Unary: kids.push_back(it.node->as<Expr::Unary>()->operand.get()); break;
        case ExprKind::Binary:
          kids.push_back(it.node->as<Expr::Binary>()->left.get());
          kids.push_back(it.node->as<Expr::Binary>()->right.get());
          break;
        case ExprKind::Call:
          for (const auto& e : it.node->as<Expr::Call>()->args) kids.push_back(e.get());
          break;
        case ExprKind::Invoke:
          kids.push_back(it.node->as<Expr::Invoke>()->callee.get());
          for (const auto& e : it.node->as<Expr::Invoke>()->args) kids.push_back(e.get());
          break;
        case ExprKind::Paren: kids.push_back(it.node->as<Expr::Paren>()->inner.get()); break;
        default: break;
      }
      for (const Expr* k : kids) work.push_back({k, false});
    }
  }

  const Expr* root_;
  bool built_ = false;
  std::unordered_map<const Expr*, TrimForm> trims_;
};

// ---- The printer proper ----
// An explicit stack of pieces still to write.

class Printer {
 public:
  Printer(std::string& out, RefStyle style, const Expr& root)
      : out_(out), style_(style), shapes_(root), root_(root), stack_(take_stack()) {}
  // Prints the references moved as shift_references moves them (the shapes of the text do not
  // change with a move that stays on the grid).
  Printer(std::string& out, const Expr& root, std::int64_t rows, std::int64_t cols)
      : out_(out), style_(RefStyle::a1()), shapes_(root), root_(root), stack_(take_stack()), shift_rows_(rows),
        shift_cols_(cols) {}
  // Prints no reference: notes where each would go into `gaps`.
  Printer(std::string& out, const Expr& root, std::vector<ShiftedPrinter::Gap>& gaps)
      : out_(out), style_(RefStyle::a1()), shapes_(root), root_(root), stack_(take_stack()), gaps_(&gaps) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() { --stacks_in_use; }

  // Whether a moved reference left the grid (the text then stands for no tree).
  bool off_grid() const { return off_grid_; }

  void run() {
    stack_.reserve(32);
    child(&root_, 0, false, 0, false);
    while (!stack_.empty()) {
      const Task t = stack_.back();
      stack_.pop_back();
      if (!t.node) {
        out_ += t.text;
      } else {
        print_node(*t.node, t.min_strength, t.union_allowed);
      }
    }
  }

 private:
  struct Task {
    const Expr* node;  // a node to print, or null for a piece of text
    std::string_view text;
    std::uint8_t min_strength;
    bool union_allowed;
  };

  // The stacks of this thread's printers, kept from print to print so that printing the formulas of
  // a whole sheet allocates no stack for each; a printer made while another runs takes the next.
  inline static thread_local std::deque<std::vector<Task>> stacks;
  inline static thread_local std::size_t stacks_in_use = 0;
  static std::vector<Task>& take_stack() {
    if (stacks.size() == stacks_in_use) stacks.emplace_back();
    std::vector<Task>& stack = stacks[stacks_in_use++];
    stack.clear();
    return stack;
  }

  void text(std::string_view s) { stack_.push_back(Task{nullptr, s, 0, false}); }

  // Schedules a child (tasks are pushed in reverse order of writing).
  void child(const Expr* c, std::uint8_t min_strength, bool union_allowed, std::uint8_t follow, bool force_parens) {
    if (!c) return;
    const bool wrap = force_parens || shapes_.wrapped_in(c, min_strength, union_allowed) ||
                      (follow != 0 && shapes_.right_open(c, union_allowed) <= follow);
    if (wrap) {
      text(")");
      stack_.push_back(Task{c, {}, 0, true});
      text("(");
    } else {
      stack_.push_back(Task{c, {}, min_strength, union_allowed});
    }
  }

  void list(const std::vector<ExprPtr>& items, std::string_view sep) {
    for (std::size_t i = items.size(); i-- > 0;) {
      child(items[i].get(), 0, false, 0, false);
      if (i > 0) text(sep);
    }
  }

  void print_node(const Expr& e, std::uint8_t m, bool u) {
    switch (e.kind()) {
      case ExprKind::Number: out_ += formula_number_text(e.as<Expr::Number>()->value); return;
      case ExprKind::Text: {
        const auto& t = e.as<Expr::Text>()->value;
        append_text_literal(out_, t ? *t : std::string());
        return;
      }
      case ExprKind::Bool: out_ += e.as<Expr::Bool>()->value ? "TRUE" : "FALSE"; return;
      case ExprKind::Error: out_ += core::error_literal(e.as<Expr::Error>()->value); return;
      case ExprKind::Array: {
        const auto& rows = e.as<Expr::Array>()->rows;
        text("}");
        for (std::size_t r = rows.size(); r-- > 0;) {
          list(rows[r], ",");
          if (r > 0) text(";");
        }
        text("{");
        return;
      }
      case ExprKind::Ref: ref(e.as<Expr::Ref>()->ref, ":"); return;
      case ExprKind::Name: append_name(out_, e.as<Expr::Name>()->name); return;
      case ExprKind::StructRef: out_ += print_structured_ref(e.as<Expr::StructRef>()->ref(), true); return;
      case ExprKind::Unary: print_unary(e, m, u); return;
      case ExprKind::Binary: {
        const auto& b = *e.as<Expr::Binary>();
        const std::uint8_t s = binary_strength(b.op);
        bool left_parens = false;
        bool right_parens = false;
        if (b.op == BinaryOp::Intersect) {
          left_parens = !shapes_.intersect_left_ok(b.left.get());
          right_parens = !shapes_.intersect_right_ok(b.right.get());
        } else if (b.op == BinaryOp::Range) {
          left_parens = shapes_.range_left_needs_parens(b.left.get(), b.right.get());
          right_parens = shapes_.range_right_needs_parens(b.right.get()) ||
                         shapes_.spill_right_needs_parens(b.left.get(), b.right.get());
        }
        child(b.right.get(), static_cast<std::uint8_t>(s + 1), u, 0, right_parens);
        text(binary_op_text(b.op));
        child(b.left.get(), m, u, s, left_parens);
        return;
      }
      case ExprKind::Call: {
        const auto& c = *e.as<Expr::Call>();
        out_ += call_name_text(c.name);
        out_ += '(';
        text(")");
        list(c.args, ",");
        return;
      }
      case ExprKind::Invoke: {
        const auto& v = *e.as<Expr::Invoke>();
        text(")");
        list(v.args, ",");
        text("(");
        const Expr* callee = v.callee.get();
        const bool plain = callee && (callee->is<Expr::Call>() || callee->is<Expr::Invoke>() || callee->is<Expr::Paren>());
        child(callee, 0, false, 0, !plain);
        return;
      }
      case ExprKind::Missing: return;
      case ExprKind::Paren:
        out_ += '(';
        text(")");
        child(e.as<Expr::Paren>()->inner.get(), 0, true, 0, false);
        return;
    }
  }

  void print_unary(const Expr& node, std::uint8_t m, bool u) {
    const Expr::Unary& un = *node.as<Expr::Unary>();
    const Expr* operand = un.operand.get();
    switch (un.op) {
      case UnaryOp::Neg:
      case UnaryOp::Plus:
      case UnaryOp::ImplicitIntersection: {
        out_ += un.op == UnaryOp::Neg ? '-' : un.op == UnaryOp::Plus ? '+' : '@';
        child(operand, un.op == UnaryOp::ImplicitIntersection ? 95 : 60, u, 0, false);
        return;
      }
      case UnaryOp::Percent:
        text("%");
        child(operand, m, u, 70, false);
        return;
      case UnaryOp::Spill: {
        if (operand && operand->is<Expr::Error>()) {
          out_ += core::error_literal(operand->as<Expr::Error>()->value);
          return;
        }
        const auto* r = operand ? operand->as<Expr::Ref>() : nullptr;
        if (r && r->ref.area.kind == RefArea::Kind::Cell) {
          ref(r->ref, ":");
          out_ += '#';
          return;
        }
        // Only a single cell reads back with "#"; anything else keeps its meaning as the function.
        out_ += "ANCHORARRAY(";
        text(")");
        child(operand, 0, false, 0, false);
        return;
      }
      default: break;
    }
    const TrimKind kind = trim_kind(un.op);
    switch (shapes_.trim_form(&node)) {
      case TrimForm::Literal: out_ += core::error_literal(operand->as<Expr::Error>()->value); return;
      case TrimForm::RefInfix: ref(operand->as<Expr::Ref>()->ref, trim_text(kind)); return;
      case TrimForm::RangeInfix: {
        const auto& range = *range_operand(un);
        child(range.right.get(), 91, u, 0, shapes_.spill_right_needs_parens(range.left.get(), range.right.get()));
        text(trim_text(kind));
        child(range.left.get(), m, u, 90, false);
        return;
      }
      case TrimForm::Function:
        out_ += "TRIMRANGE(";
        text(trim_function_tail(kind));
        child(operand, 0, false, 0, false);
        return;
    }
  }

  void ref(const FormulaRef& r, std::string_view sep) {
    if (gaps_ != nullptr) {
      gaps_->push_back(ShiftedPrinter::Gap{out_.size(), &r, sep});
      return;
    }
    if (shift_rows_ == 0 && shift_cols_ == 0) {
      append_ref(out_, r, sep, style_);
      return;
    }
    RefArea area = r.area;
    if (!shift_area(area, shift_rows_, shift_cols_)) off_grid_ = true;
    append_sheet_prefix(out_, r.sheet);
    append_area(out_, area, sep, style_);
  }

  std::string& out_;
  RefStyle style_;
  Shapes shapes_;
  const Expr& root_;
  std::vector<Task>& stack_;
  std::int64_t shift_rows_ = 0;
  std::int64_t shift_cols_ = 0;
  bool off_grid_ = false;
  std::vector<ShiftedPrinter::Gap>* gaps_ = nullptr;
};

// ---- Printing a formula ----

bool has_edge_white_space(std::string_view name) {
  if (name.empty()) return false;
  return core::trim_white_space(name).size() != name.size();
}

}  // namespace

void print_formula(const Expr& expr, std::string& out, RefStyle style) { Printer(out, style, expr).run(); }

bool print_formula_shifted(const Expr& expr, std::string& out, std::int64_t rows, std::int64_t cols) {
  Printer printer(out, expr, rows, cols);
  printer.run();
  return !printer.off_grid();
}

// ---- The shifted printer ----

ShiftedPrinter::ShiftedPrinter(const Expr& expr) {
  Printer(fixed_, expr, gaps_).run();
  // The unmoved print, followed along: a sheet prefix's quoting looks at the text before it, which
  // is the same for every move (a reference's text never ends in ":").
  std::string shown;
  std::size_t from = 0;
  const auto coordinate = [this](std::uint32_t index, bool absolute, bool row) {
    if (absolute) {
      match_fixed_.push_back('$');
      if (row) {
        match_fixed_ += std::to_string(std::uint64_t(index) + 1);
      } else {
        match_fixed_ += core::column_letters(index);
      }
      return;
    }
    coordinates_.push_back(Coordinate{match_fixed_.size(), index, row});
  };
  const auto cell = [&coordinate](const CellAddress& c) {
    coordinate(c.col, c.col_abs, false);
    coordinate(c.row, c.row_abs, true);
  };
  for (const Gap& gap : gaps_) {
    const std::string_view piece(fixed_.data() + from, gap.at - from);
    match_fixed_ += piece;
    shown += piece;
    from = gap.at;
    const std::size_t before = shown.size();
    append_sheet_prefix(shown, gap.ref->sheet);
    match_fixed_.append(shown, before, std::string::npos);
    const RefArea& area = gap.ref->area;
    switch (area.kind) {
      case RefArea::Kind::Cell: cell(area.cell); break;
      case RefArea::Kind::Range:
        cell(area.cell);
        match_fixed_ += gap.sep;
        cell(area.cell2);
        break;
      case RefArea::Kind::Rows:
      case RefArea::Kind::Cols: {
        const bool row = area.kind == RefArea::Kind::Rows;
        coordinate(area.first, area.first_abs, row);
        match_fixed_ += gap.sep;
        coordinate(area.last, area.last_abs, row);
        break;
      }
    }
    append_area(shown, area, gap.sep, RefStyle::a1());
  }
  match_fixed_.append(fixed_, from, std::string::npos);
}

bool ShiftedPrinter::print(std::string& out, std::int64_t rows, std::int64_t cols) const {
  const bool moves = rows != 0 || cols != 0;
  bool on_grid = true;
  std::size_t from = 0;
  for (const Gap& gap : gaps_) {
    out.append(fixed_, from, gap.at - from);
    from = gap.at;
    RefArea area = gap.ref->area;
    if (moves && !shift_area(area, rows, cols)) on_grid = false;
    append_sheet_prefix(out, gap.ref->sheet);
    append_area(out, area, gap.sep, RefStyle::a1());
  }
  out.append(fixed_, from, std::string::npos);
  return on_grid;
}

namespace {

// A relative coordinate of a reference moved as shift_area moves it; false when it leaves the grid.
inline bool matched_coordinate_moved(std::uint32_t& v, std::int64_t d, std::uint32_t max) {
  const std::int64_t lim = std::int64_t(max) + 1;
  const std::int64_t moved = std::int64_t(v) + std::clamp<std::int64_t>(d, -lim, lim);
  if (moved < 0 || moved > std::int64_t(max)) return false;
  v = std::uint32_t(moved);
  return true;
}

// Whether the n bytes at a and b are the same. The pieces of a formula are mostly a few characters
// long: up to 16 are compared as two words that overlap (or three bytes), not through a call.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    std::uint64_t x, y, u, v;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    std::memcpy(&u, a + n - 8, 8);
    std::memcpy(&v, b + n - 8, 8);
    return ((x ^ y) | (u ^ v)) == 0;
  }
  if (n >= 4) {
    std::uint32_t x, y, u, v;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    std::memcpy(&u, a + n - 4, 4);
    std::memcpy(&v, b + n - 4, 4);
    return ((x ^ y) | (u ^ v)) == 0;
  }
  if (n == 0) return true;
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

// Whether `text` from `at` starts with `piece`; `at` moves past it when it does.
inline bool text_continues(std::string_view text, std::size_t& at, std::string_view piece) {
  const std::size_t n = piece.size();
  if (text.size() - at < n || !same_bytes(text.data() + at, piece.data(), n)) return false;
  at += n;
  return true;
}

// Whether `text` from `at` holds the A1 text of a relative column (0-based); `at` moves past it when
// it does. Read in place rather than printed and compared.
inline bool text_continues_col(std::string_view text, std::size_t& at, std::uint32_t col) {
  const std::size_t i = at;
  // The letters are the column's number in bijective base 26: at most three within the grid.
  std::uint64_t n = std::uint64_t(col) + 1;
  char letters[8];
  std::size_t count = 0;
  while (n > 0) {
    letters[count++] = char('A' + (n - 1) % 26);
    n = (n - 1) / 26;
  }
  if (text.size() - i < count) return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (text[i + k] != letters[count - 1 - k]) return false;
  }
  at = i + count;
  return true;
}

// The same for a relative row (0-based, printed 1-based): exactly its digits, read as a number and
// compared with it.
inline bool text_continues_row(std::string_view text, std::size_t& at, std::uint32_t row) {
  const std::size_t i = at;
  const std::uint64_t want = std::uint64_t(row) + 1;
  std::size_t digits = 1;
  for (std::uint64_t p = 10; p <= want && digits < 20; p *= 10) ++digits;
  if (text.size() - i < digits) return false;
  std::uint64_t got = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const unsigned d = unsigned(static_cast<unsigned char>(text[i + k])) - unsigned('0');
    if (d > 9) return false;
    got = got * 10 + d;
  }
  if (got != want) return false;
  at = i + digits;
  return true;
}

}  // namespace

bool ShiftedPrinter::matches(std::string_view text, std::int64_t rows, std::int64_t cols) const {
  // Moved only when the move is not none, as print moves them (shift_area), each coordinate to a
  // place on the grid; off it, print answers false.
  const bool moves = rows != 0 || cols != 0;
  std::size_t from = 0;
  std::size_t at = 0;
  for (const Coordinate& c : coordinates_) {
    if (!text_continues(text, at, std::string_view(match_fixed_.data() + from, c.at - from))) return false;
    from = c.at;
    std::uint32_t index = c.index;
    if (c.row) {
      if ((moves && !matched_coordinate_moved(index, rows, core::MAX_ROW)) || !text_continues_row(text, at, index)) {
        return false;
      }
    } else if ((moves && !matched_coordinate_moved(index, cols, core::MAX_COL)) ||
               !text_continues_col(text, at, index)) {
      return false;
    }
  }
  return text_continues(text, at, std::string_view(match_fixed_.data() + from, match_fixed_.size() - from)) &&
         at == text.size();
}

// ---- Names and references printed alone ----

std::string print_formula_a1(const Expr& expr) {
  std::string out;
  print_formula(expr, out, RefStyle::a1());
  return out;
}

std::string print_reference(const FormulaRef& ref, RefStyle style) {
  std::string out;
  append_ref(out, ref, ":", style);
  return out;
}

bool sheet_name_needs_quoting(std::string_view name) {
  if (name.empty()) return true;
  if (printer_is_ascii_digit(name.front())) return true;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const unsigned char b = static_cast<unsigned char>(name[pos]);
    if (b < 0x80) {
      if (!printer_is_ascii_letter(static_cast<char>(b)) && !printer_is_ascii_digit(static_cast<char>(b)) && b != '.' && b != '_') return true;
      ++pos;
      continue;
    }
    const char32_t c = core::decode_utf8(name, pos);
    if (c == '.' || c == '_') continue;
    if (!is_letter_or_digit(c)) return true;
  }
  if (is_whole_cell(name)) return true;
  if (core::equals_ascii_nocase(name, "TRUE") || core::equals_ascii_nocase(name, "FALSE")) return true;
  // ".5" would read as the number 0.5.
  if (name.size() >= 2 && name[0] == '.' && printer_is_ascii_digit(name[1])) return true;
  return false;
}

std::string quote_sheet_name(std::string_view name) {
  std::string out;
  append_sheet_name(out, name, false);
  return out;
}

std::string unquote_sheet_name(std::string_view quoted) {
  std::string out;
  out.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    out.push_back(quoted[i]);
    if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
  }
  return out;
}

std::string escape_column_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  for (char c : name) {
    if (c == '\'') {
      out += "''";
    } else if (c == '[' || c == ']' || c == '#') {
      out.push_back('\'');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string print_structured_ref(const StructuredRef& ref, bool shorthand) {
  static const char* const specifier_texts[] = {"#All", "#Data", "#Headers", "#Totals", "#This Row"};
  std::string out = ref.table;
  const bool this_row_only = ref.specifiers.size() == 1 && ref.specifiers[0] == TableSpecifier::ThisRow;
  const bool shorthand_case = shorthand && this_row_only;
  const bool single = ref.first_column && !ref.last_column;
  if (!ref.first_column) {
    if (ref.specifiers.empty()) return out + "[]";
    if (shorthand_case) return out + "[@]";
    if (ref.specifiers.size() == 1)
      return out + "[" + specifier_texts[static_cast<std::uint8_t>(ref.specifiers[0])] + "]";
  } else if (single && ref.specifiers.empty()) {
    const std::string& raw = *ref.first_column;
    // Double brackets keep blanks at the ends, an empty name and a leading "@" (which would read
    // as this-row shorthand).
    if (raw.empty() || has_edge_white_space(raw) || raw.front() == '@')
      return out + "[[" + escape_column_name(raw) + "]]";
    return out + "[" + escape_column_name(raw) + "]";
  } else if (single && shorthand_case && !ref.first_column->empty()) {
    const std::string& raw = *ref.first_column;
    const bool bracket = raw.find_first_of(" #',:[]") != std::string::npos || has_edge_white_space(raw);
    if (bracket) return out + "[@[" + escape_column_name(raw) + "]]";
    return out + "[@" + escape_column_name(raw) + "]";
  }
  std::string parts;
  for (TableSpecifier s : ref.specifiers) {
    if (!parts.empty()) parts += ',';
    parts += '[';
    parts += specifier_texts[static_cast<std::uint8_t>(s)];
    parts += ']';
  }
  if (ref.first_column) {
    if (!parts.empty()) parts += ',';
    parts += '[' + escape_column_name(*ref.first_column) + ']';
    if (ref.last_column) parts += ":[" + escape_column_name(*ref.last_column) + ']';
  }
  return out + "[" + parts + "]";
}

}  // namespace quorvel::formula
