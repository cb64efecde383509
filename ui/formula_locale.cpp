/*
 * Turns formulas and cell entries from the stored English form into the Spanish one shown to the
 * user, and turns typed Spanish text back. Showing parses the English text, rewrites names in the
 * tree, prints it and then swaps separators token by token; reading parses in Spanish mode,
 * rewrites names the other way and prints English with a leading "=". Both directions share
 * NameRewriter, which asks a NameScope whether a translated word would collide with a LET or
 * LAMBDA name in scope or with a name of the workbook. Workbook names are condensed into the bits
 * of NameClashes, which also form part of the key of the display cache. A last function finds the
 * cell references in a text being edited and numbers their colours.
 */
#include "ui/formula_locale.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "core/text.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

namespace quorvel::ui {

namespace {

using formula::Expr;
using formula::ExprPtr;
using formula::ParseError;
using formula::Token;
using formula::TokenType;

// The root counts as depth 0, so a node at depth 256 is still accepted and one at 257 is refused.
// Showing and reading share the limit.
constexpr std::size_t MAX_NAME_DEPTH = 256;
// How many ")" a typed formula may lack and still be completed: "=SUMA(SI(A1;1" needs two.
constexpr std::size_t MAX_CLOSING_PARENS = 8;

// The message also serves as the mark of this error: delocalize_formula_input compares it to
// decide whether adding parentheses is pointless, so the wording must stay in one place.
ParseError too_deep() { return ParseError{"formula is nested too deeply", 0}; }

// The words whose clash with a user's name matters: the English names of the table, then the
// Spanish ones, each bit of NameClashes in this order.
constexpr std::array<std::string_view, 20> CLASH_WORDS = {
    "SUM",  "AVERAGE",  "IF", "COUNT",  "SUMIF",    "COUNTIF",   "VLOOKUP", "TODAY", "TRUE",      "FALSE",
    "SUMA", "PROMEDIO", "SI", "CONTAR", "SUMAR.SI", "CONTAR.SI", "BUSCARV", "HOY",   "VERDADERO", "FALSO",
};

// The index found is also the bit number in NameClashes: "sumar.si" gives 14. Reordering the table
// changes the meaning of the bits for name_clashes and NameScope alike, which both go by it.
std::optional<std::size_t> clash_word_index(std::string_view word) {
  for (std::size_t i = 0; i < CLASH_WORDS.size(); ++i)
    if (core::equals_ascii_nocase(word, CLASH_WORDS[i])) return i;
  return std::nullopt;
}

// What decides whether a translated word may replace a name: the LET and LAMBDA names in scope and
// the workbook's names (through their clash bits).
class NameScope {
 public:
  // Keeps a reference to the caller's list, which must outlive the scope. Names already in the
  // list count as bound from the start.
  NameScope(NameClashes clashes, std::vector<std::string>& bound) : clashes_(clashes), bound_(bound) {}

  // True when the word, ignoring ASCII case, is a bound name or one of the clash words whose bit
  // is set. A word outside the table can clash through the bound names alone.
  bool clashes(std::string_view word) const {
    for (auto it = bound_.rbegin(); it != bound_.rend(); ++it)
      if (core::equals_ascii_nocase(*it, word)) return true;
    const auto index = clash_word_index(word);
    // The shift binds tighter than "&", so this tests the single bit of the word: for "SUMA", bit
    // 10.
    return index && (clashes_.bits >> *index & 1U) != 0;
  }
  std::vector<std::string>& bound() { return bound_; }

 private:
  NameClashes clashes_;
  std::vector<std::string>& bound_;
};

// Both directions walk a tree alike and differ in what they do to names, booleans and calls. Nodes
// are immutable: a changed node is rebuilt around its rewritten children, unchanged subtrees stay
// shared. `node` is replaced in place.
class NameRewriter {
 public:
  NameRewriter(NameScope& scope, bool to_spanish) : scope_(scope), to_spanish_(to_spanish) {}

  // Returns an error, or none on success. Changes are made to local copies and reach `node` last,
  // so after an error the caller's tree is as it was. A null node, such as an omitted argument, is
  // left alone.
  std::optional<ParseError> visit(ExprPtr& node, std::size_t depth) {
    if (depth > MAX_NAME_DEPTH) return too_deep();
    if (!node) return std::nullopt;
    switch (node->kind()) {
      case formula::ExprKind::Bool:
        if (to_spanish_) {
          // The boolean becomes a name node so that it prints as the Spanish word. If the user has
          // a name VERDADERO, the boolean stays, since the word would then be read back as that
          // name.
          const std::string_view word = node->as<Expr::Bool>()->value ? "VERDADERO" : "FALSO";
          if (!scope_.clashes(word)) node = formula::make_name(std::string(word));
        }
        return std::nullopt;
      case formula::ExprKind::Name:
        if (!to_spanish_) {
          // The reverse step: a name that reads as a Spanish boolean becomes a real one, unless
          // the user has given that name a meaning. `name` refers into the node, so it must not be
          // used after the assignment.
          const std::string& name = node->as<Expr::Name>()->name;
          if (const auto value = formula::parse_spanish_bool(name); value && !scope_.clashes(name))
            node = formula::make_bool(*value);
        }
        return std::nullopt;
      case formula::ExprKind::Array: {
        // Booleans inside array constants are read as such by the Spanish parser already.
        if (!to_spanish_) return std::nullopt;
        // Copies the rows of child pointers, not the subtrees below them, because the node itself
        // may be shared and must not be written to.
        Expr::Array array = *node->as<Expr::Array>();
        bool changed = false;
        for (auto& row : array.rows) {
          for (auto& element : row) {
            // Comparing addresses is enough to notice a rewrite: `node` still holds the original
            // child, so a new child cannot be given the same address.
            const Expr* before = element.get();
            if (auto err = visit(element, depth + 1)) return err;
            changed |= element.get() != before;
          }
        }
        if (changed) node = formula::make_expr(std::move(array));
        return std::nullopt;
      }
      case formula::ExprKind::Unary: {
        Expr::Unary unary = *node->as<Expr::Unary>();
        const Expr* before = unary.operand.get();
        if (auto err = visit(unary.operand, depth + 1)) return err;
        if (unary.operand.get() != before) node = formula::make_expr(std::move(unary));
        return std::nullopt;
      }
      case formula::ExprKind::Paren: {
        Expr::Paren paren = *node->as<Expr::Paren>();
        const Expr* before = paren.inner.get();
        if (auto err = visit(paren.inner, depth + 1)) return err;
        if (paren.inner.get() != before) node = formula::make_expr(std::move(paren));
        return std::nullopt;
      }
      case formula::ExprKind::Binary: {
        Expr::Binary binary = *node->as<Expr::Binary>();
        const Expr* left = binary.left.get();
        const Expr* right = binary.right.get();
        if (auto err = visit(binary.left, depth + 1)) return err;
        if (auto err = visit(binary.right, depth + 1)) return err;
        if (binary.left.get() != left || binary.right.get() != right) node = formula::make_expr(std::move(binary));
        return std::nullopt;
      }
      case formula::ExprKind::Call: return visit_call(node, depth);
      case formula::ExprKind::Invoke: {
        // The function called here is itself an expression, so it is visited too. For LAMBDA(x,
        // x)(5), x has left the scope again by the time the 5 is visited.
        Expr::Invoke invoke = *node->as<Expr::Invoke>();
        bool changed = false;
        const Expr* callee = invoke.callee.get();
        if (auto err = visit(invoke.callee, depth + 1)) return err;
        changed |= invoke.callee.get() != callee;
        if (auto err = visit_all(invoke.args, 0, invoke.args.size(), depth, changed)) return err;
        if (changed) node = formula::make_expr(std::move(invoke));
        return std::nullopt;
      }
      default: return std::nullopt;
    }
  }

 private:
  // Visits the arguments from `from` up to but not including `to`. `changed` is set but not
  // cleared, so one flag can gather several calls.
  std::optional<ParseError> visit_all(std::vector<ExprPtr>& args, std::size_t from, std::size_t to,
                                      std::size_t depth, bool& changed) {
    for (std::size_t i = from; i < to; ++i) {
      const Expr* before = args[i].get();
      if (auto err = visit(args[i], depth + 1)) return err;
      changed |= args[i].get() != before;
    }
    return std::nullopt;
  }

  // Translates the function name where allowed and visits the arguments with the right names in
  // scope. Names bound by this call are appended to the shared list and cut off again at the end,
  // so nested calls see the outer names and siblings do not see each other's.
  std::optional<ParseError> visit_call(ExprPtr& node, std::size_t depth) {
    Expr::Call call = *node->as<Expr::Call>();
    std::vector<std::string>& bound = scope_.bound();
    const std::size_t bound_before = bound.size();
    bool changed = false;
    std::optional<ParseError> err;
    const std::size_t n = call.args.size();
    if (call.name == "LAMBDA" && n > 0) {
      // The parameters are names, not values: they are bound, not visited.
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (const auto* name = call.args[i] ? call.args[i]->as<Expr::Name>() : nullptr) bound.push_back(name->name);
      err = visit_all(call.args, n - 1, n, depth, changed);
    } else if (call.name == "LET" && n >= 3 && n % 2 == 1) {
      for (std::size_t i = 0; i + 1 < n && !err; i += 2) {
        // Each value is visited before its own name is bound, so the name is in scope for later
        // values but not for its own. In LET(a, 1, b, a, a+b), the value of b sees a, and the
        // calculation sees both.
        err = visit_all(call.args, i + 1, i + 2, depth, changed);
        if (const auto* name = call.args[i] ? call.args[i]->as<Expr::Name>() : nullptr) bound.push_back(name->name);
      }
      if (!err) err = visit_all(call.args, n - 1, n, depth, changed);
    } else {
      if (to_spanish_) {
        // A name outside the table maps to itself: nothing to decide.
        std::string spanish = formula::localize_function_name(true, call.name);
        // Both words must be free. If SUM is the user's own name, this is not the built-in
        // function; if SUMA is, the shown text would be read back as the user's name. In either
        // case the English name stays.
        if (spanish != call.name && !scope_.clashes(call.name) && !scope_.clashes(spanish)) {
          call.name = std::move(spanish);
          changed = true;
        }
      } else {
        std::string english = formula::delocalize_function_name(true, call.name);
        // Reading tests just the typed word, since that is the one which could mean the user's
        // name.
        if (english != call.name && !scope_.clashes(call.name)) {
          call.name = std::move(english);
          changed = true;
        }
      }
      err = visit_all(call.args, 0, n, depth, changed);
    }
    // Runs before the error is returned as well, so the caller's list has its old length whatever
    // happened.
    bound.resize(bound_before);
    if (err) return err;
    if (changed) node = formula::make_expr(std::move(call));
    return std::nullopt;
  }

  NameScope& scope_;
  bool to_spanish_;
};

// The depth of the deepest node, counted without recursion; stops once past `limit`.
bool deeper_than(const Expr& root, std::size_t limit) {
  // Nodes still to look at, with their depths. The pointers stay valid because `root` keeps the
  // tree alive, and the order of the walk does not matter, since one node past the limit settles
  // the answer.
  std::vector<std::pair<const Expr*, std::size_t>> stack;
  stack.emplace_back(&root, 0);
  const auto push = [&](const ExprPtr& child, std::size_t depth) {
    if (child) stack.emplace_back(child.get(), depth);
  };
  while (!stack.empty()) {
    // Taken by value on purpose: a reference into the stack would dangle after pop_back.
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > limit) return true;
    const std::size_t d = depth + 1;
    switch (node->kind()) {
      case formula::ExprKind::Array:
        for (const auto& row : node->as<Expr::Array>()->rows)
          for (const auto& element : row) push(element, d);
        break;
      case formula::ExprKind::Unary: push(node->as<Expr::Unary>()->operand, d); break;
      case formula::ExprKind::Paren: push(node->as<Expr::Paren>()->inner, d); break;
      case formula::ExprKind::Binary:
        push(node->as<Expr::Binary>()->left, d);
        push(node->as<Expr::Binary>()->right, d);
        break;
      case formula::ExprKind::Call:
        for (const auto& arg : node->as<Expr::Call>()->args) push(arg, d);
        break;
      case formula::ExprKind::Invoke:
        push(node->as<Expr::Invoke>()->callee, d);
        for (const auto& arg : node->as<Expr::Invoke>()->args) push(arg, d);
        break;
      default: break;
    }
  }
  return false;
}

// Shared entry for both directions. `depth` is where the tree sits within a larger one, so that a
// caller already deep inside a formula keeps to the same limit.
core::Result<core::Unit, ParseError> rewrite_names(ExprPtr& tree, NameClashes clashes,
                                                   std::vector<std::string>& bound, std::size_t depth,
                                                   bool to_spanish) {
  NameScope scope(clashes, bound);
  NameRewriter rewriter(scope, to_spanish);
  if (auto err = rewriter.visit(tree, depth)) return core::Err{std::move(*err)};
  return core::Unit{};
}

bool starts_with_xludf(std::string_view text) {
  return text.size() >= 7 && core::equals_ascii_nocase(text.substr(0, 7), "_xludf.");
}

// The token must come from lexing this very text, as its offsets are positions in it, the end
// exclusive. The result is a view into `text`.
std::string_view token_text(std::string_view text, const Token& token) {
  return text.substr(token.start_offset, token.end_offset - token.start_offset);
}

// The Spanish form of a formula, or none when it cannot be shown so.
std::optional<std::string> spanish_formula_text(std::string_view text, NameClashes clashes) {
  // The caller has checked for the leading "=", which is dropped here; the text is parsed in its
  // English form.
  auto parsed = formula::parse_formula(text.substr(1), false);
  if (!parsed) return std::nullopt;
  ExprPtr tree = std::move(parsed.value());
  // Checked before the tree is rewritten and printed, so that a very deep one is turned away
  // without recursing into it.
  if (!tree || deeper_than(*tree, MAX_NAME_DEPTH)) return std::nullopt;
  std::vector<std::string> bound;
  if (!rewrite_names(tree, clashes, bound, 0, true)) return std::nullopt;
  std::string printed;
  formula::print_formula(*tree, printed, formula::RefStyle::a1());
  // The printed text is lexed again so that signs are swapped by the kind of token they belong to.
  // A comma inside a quoted text is no Comma token and stays as it is.
  auto tokens = formula::lex_formula(printed, false);
  if (!tokens) return std::nullopt;
  std::string out = "=";
  out.reserve(printed.size() + 1);
  // Tells the two uses of the comma apart: outside braces it becomes ";", between the columns of
  // an array constant it becomes a backslash. "SUMA({1.5,2},3)" turns into "SUMA({1,5\2};3)".
  std::size_t brace_depth = 0;
  for (const Token& token : tokens.value()) {
    const std::string_view piece = token_text(printed, token);
    switch (token.kind.type) {
      case TokenType::Number:
        for (char c : piece) out.push_back(c == '.' ? ',' : c);
        break;
      case TokenType::LBrace:
        ++brace_depth;
        out.append(piece);
        break;
      case TokenType::RBrace:
        // The test keeps the unsigned counter from wrapping round at a brace without a partner.
        if (brace_depth > 0) --brace_depth;
        out.append(piece);
        break;
      case TokenType::Comma: out.push_back(brace_depth == 0 ? ';' : '\\'); break;
      default: out.append(piece); break;
    }
  }
  // By now the text is in the Spanish form, so it has to be lexed as such.
  return strip_xludf_prefixes(out, true);
}

bool is_text_formatted(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                       std::uint32_t col) {
  const std::uint32_t style = model::effective_style_id(sheet, row, col);
  // "@" is the number format code for text.
  return model::style_by_id(workbook.styles, style).num_fmt_code() == "@";
}

// Optional sign, digits with at most one decimal point, optional exponent; at least one digit.
bool is_plain_decimal(std::string_view s) {
  // Walks the text by hand because strtod would also take "inf", "nan", hexadecimal and leading
  // spaces. "5." and ".5" pass; ".", "1e" and "1.2.3" do not.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == exponent_start) return false;
  }
  return i == s.size();
}

// A plain decimal of is_plain_decimal, with an optional "%" after it, whose value is finite.
bool is_finite_plain_number(std::string_view s) {
  // One "%" is removed at most, so "5%%" fails on the one that is left, and "%" alone fails for
  // want of a digit.
  if (!s.empty() && s.back() == '%') s.remove_suffix(1);
  if (!is_plain_decimal(s)) return false;
  // A form that is fine can still overflow: "1e999" becomes infinity and is refused. The copy
  // provides the terminating zero that strtod needs.
  return std::isfinite(std::strtod(std::string(s).c_str(), nullptr));
}

// Digits grouped in threes by ".", the Spanish thousands separator, then an optional decimal comma
// and digits and an optional exponent: "1.234", "-1.234.567", "1.234,5", "2.000E1". The English form
// of it, the two signs swapped ("1,234.5"), which typed input reads with its thousands separators;
// none for any other text, and for a value that is not finite.
std::optional<std::string> spanish_grouped_number(std::string_view s) {
  std::size_t i = 0;
  // Answers false past the end, which lets the group check below look up to four places ahead
  // without testing the length.
  const auto digit = [&](std::size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t lead = i;
  while (digit(i)) ++i;
  // The first group has one to three digits, so "1234.567" is not a grouped number.
  if (i == lead || i - lead > 3) return std::nullopt;
  std::size_t groups = 0;
  while (i < s.size() && s[i] == '.') {
    // Exactly three digits must follow each point: "1.23" and "1.2345" are refused. The step of
    // four then skips the point and its digits.
    if (!digit(i + 1) || !digit(i + 2) || !digit(i + 3) || digit(i + 4)) return std::nullopt;
    i += 4;
    ++groups;
  }
  // Without a single group there is nothing particular to this form, and "2,5" is left to the
  // plain reading in spanish_number_text.
  if (groups == 0) return std::nullopt;
  if (i < s.size() && s[i] == ',') {
    ++i;
    while (digit(i)) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (digit(i)) ++i;
    if (i == exponent) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string english(s);
  // `english` keeps the group separators for the result, while `plain` leaves them out so that
  // strtod can read the whole value. "1.234,5" gives "1,234.5" and "1234.5".
  std::string plain;
  for (char& c : english) {
    if (c == '.') {
      c = ',';
    } else if (c == ',') {
      c = '.';
      plain.push_back(c);
    } else {
      plain.push_back(c);
    }
  }
  if (!std::isfinite(std::strtod(plain.c_str(), nullptr))) return std::nullopt;
  return english;
}

// Reads typed text as a number in the Spanish form and returns the English text of it, or none.
// Surrounding white space is dropped and a single "%" at the end is kept.
std::optional<std::string> spanish_number_text(std::string_view typed) {
  std::string text(core::trim_white_space(typed));
  std::string_view number = text;
  const bool percent = !number.empty() && number.back() == '%';
  if (percent) number.remove_suffix(1);
  // Must come before the plain reading, which would accept "1.234" as one and a fraction instead
  // of one thousand two hundred and thirty-four. `number` is a view into `text`, so it also has to
  // be used before the commas are replaced below.
  if (std::optional<std::string> grouped = spanish_grouped_number(number)) {
    if (percent) grouped->push_back('%');
    return grouped;
  }
  for (char& c : text)
    if (c == ',') c = '.';
  // Replacing each comma can give more than one point: "1,2,3" becomes "1.2.3" and is refused
  // here.
  if (!is_finite_plain_number(text)) return std::nullopt;
  return text;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Names are looked up as seen from the given sheet; tables are looked up in the whole workbook.
bool is_defined_or_table_name(const model::Workbook& workbook, std::size_t sheet_index, std::string_view word) {
  return model::find_defined_name(workbook.names, word, sheet_index) != nullptr ||
         model::find_table(workbook, word).has_value();
}

}  // namespace

// Sets bit i when word i of CLASH_WORDS is a defined name or a table. The result is a snapshot: it
// has to be taken again once the workbook's names or tables change.
NameClashes name_clashes(const model::Workbook& workbook, std::size_t sheet_index) {
  NameClashes clashes;
  for (std::size_t i = 0; i < CLASH_WORDS.size(); ++i)
    if (is_defined_or_table_name(workbook, sheet_index, CLASH_WORDS[i])) clashes.bits |= 1U << i;
  return clashes;
}

// ---- Showing formulas ----

std::string localize_formula_text(std::string_view text, bool spanish, NameClashes clashes) {
  if (!spanish) return strip_xludf_prefixes(text, false);
  if (text.empty() || text.front() != '=') return std::string(text);
  // A formula that does not parse, is too deep or cannot be lexed again is not an error for
  // display: it falls back to its stored English text without the hidden prefix.
  if (auto shown = spanish_formula_text(text, clashes)) return std::move(*shown);
  return strip_xludf_prefixes(text, true);
}

std::string localize_formula_text(std::string_view text, bool spanish, const model::Workbook& workbook,
                                  std::size_t sheet_index) {
  // Without Spanish or without a formula the clash bits play no part, so the forty or so lookups
  // of name_clashes are saved.
  if (!spanish || text.empty() || text.front() != '=') return localize_formula_text(text, spanish, NameClashes{});
  return localize_formula_text(text, true, name_clashes(workbook, sheet_index));
}

std::string localize_initial_edit_text(std::string_view text, bool spanish, const model::Workbook& workbook,
                                       std::size_t sheet_index) {
  // An edit that starts with a function just chosen, such as "=SUM(", is unfinished and would not
  // parse, so its one name is translated directly and gives "=SUMA(". Other text takes the usual
  // way below.
  if (text.size() >= 3 && text.front() == '=' && text.back() == '(') {
    const std::string_view name = text.substr(1, text.size() - 2);
    bool plain = true;
    // decode_utf8 moves `pos` on by one character, which is why the loop has no step of its own.
    for (std::size_t pos = 0; pos < name.size() && plain;) {
      const char32_t c = core::decode_utf8(name, pos);
      // Letters and digits of any script, "_" and ".".
      plain = c != '$' && c != '?' && c != '\\' && formula::is_formula_ident_char(c);
    }
    if (plain) {
      std::string chosen = localize_function_name(spanish, name);
      // If the Spanish word is already a name or table of the workbook, the given name is kept, in
      // line with what NameRewriter does for whole formulas.
      if (chosen != name && is_defined_or_table_name(workbook, sheet_index, chosen)) chosen = std::string(name);
      return "=" + chosen + "(";
    }
  }
  return localize_formula_text(text, spanish, workbook, sheet_index);
}

std::string localize_entry_text(std::string entry, bool spanish, const model::Workbook& workbook,
                                const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  // Text behind an apostrophe and entries of cells formatted as text are taken literally, so a
  // change of sign here would change the content.
  if (!spanish || entry.empty() || entry.front() == '\'' || is_text_formatted(workbook, sheet, row, col)) return entry;
  // A number's entry form: digits with a decimal point, shown with a decimal comma, which the Spanish
  // reading gives back. (A text of that form has an apostrophe: typed, it would be a number.)
  if (entry.find(',') == std::string::npos && is_finite_plain_number(entry)) {
    // "1234.567" is shown as "1234,567". With four leading digits or no point left, the grouped
    // reading does not match it, so typing it back yields the same number.
    for (char& c : entry)
      if (c == '.') c = ',';
    return entry;
  }
  // A text that the Spanish reading of typed numbers would take for a number ("2,5", "1.234,5").
  if (spanish_number_text(entry)) return "'" + entry;
  return entry;
}

// For callers holding a tree rather than text. `bound` carries the LET and LAMBDA names around the
// tree and comes back with its old length.
core::Result<core::Unit, ParseError> localize_expr_names(ExprPtr& tree, const model::Workbook& workbook,
                                                         std::size_t sheet_index, std::vector<std::string>& bound,
                                                         std::size_t depth) {
  return rewrite_names(tree, name_clashes(workbook, sheet_index), bound, depth, true);
}

// A quick test on the raw characters, which also matches inside a quoted text. That does no harm
// to strip_xludf_prefixes, which uses it to avoid lexing and then cuts by token.
bool contains_xludf_prefix(std::string_view text) {
  constexpr std::string_view prefix = "_xludf.";
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i + prefix.size() <= text.size(); ++i) {
    if (text[i] == '_' && core::equals_ascii_nocase(text.substr(i, prefix.size()), prefix)) return true;
  }
  return false;
}

std::string strip_xludf_prefixes(std::string_view text, bool localized_lexing) {
  if (text.empty() || text.front() != '=') return std::string(text);
  const std::string_view body = text.substr(1);
  if (!contains_xludf_prefix(body)) return std::string(text);
  // `localized_lexing` must fit the form the text is in. Text that cannot be lexed is returned
  // unchanged.
  auto tokens = formula::lex_formula(body, localized_lexing);
  if (!tokens) return std::string(text);
  std::string out = "=";
  out.reserve(text.size());
  // Start of the part of `body` not copied yet. With "_xludf.FOO(1)+_xludf.BAR(2)" it goes from 0
  // to 7, then "FOO(1)+" is copied and it goes to 21, and the rest after the loop is "BAR(2)".
  std::size_t cut = 0;
  for (const Token& token : tokens.value()) {
    if (token.kind.type != TokenType::Func || !starts_with_xludf(token.kind.text)) continue;
    out.append(body.substr(cut, token.start_offset - cut));
    cut = token.start_offset + 7;
  }
  out.append(body.substr(cut));
  return out;
}

// ---- The display cache ----

std::size_t FormulaDisplayCache::Hash::operator()(std::string_view s) const noexcept {
  // Hashing a view lets display look up a text without building a std::string for it.
  return std::hash<std::string_view>{}(s);
}

namespace {
// Entries of one context before it starts again, and contexts kept at once (one sheet shown, the
// formula bar's sheet, a second window).
constexpr std::size_t MAX_CACHED_TEXTS = 100'000;
// Beyond this the context created first is dropped, even if it was used recently.
constexpr std::size_t MAX_CACHED_CONTEXTS = 4;
}  // namespace

// Takes the formula without its "=" and returns the shown text with it. The view points into the
// cache, so use it before the next call of display or clear, which may drop the entry behind it.
std::string_view FormulaDisplayCache::display(std::string_view formula_text, bool spanish, NameClashes clashes) {
  // Resetting the bits gives all English lookups one context, whatever names their sheets have.
  if (!spanish) clashes = NameClashes{};  // the English form reads no names
  Context* context = nullptr;
  for (Context& c : contexts_) {
    if (c.spanish == spanish && c.clashes == clashes) {
      context = &c;
      break;
    }
  }
  if (context == nullptr) {
    if (contexts_.size() >= MAX_CACHED_CONTEXTS) contexts_.erase(contexts_.begin());
    context = &contexts_.emplace_back();
    context->spanish = spanish;
    context->clashes = clashes;
  }
  if (const auto it = context->texts.find(formula_text); it != context->texts.end()) return it->second;
  // Reached on a miss only, so a full table goes on serving the texts it holds until a new one
  // arrives.
  if (context->texts.size() >= MAX_CACHED_TEXTS) context->texts.clear();
  // A member is reused as the buffer, so its memory is not requested again for each formula.
  scratch_.clear();
  scratch_.push_back('=');
  scratch_.append(formula_text);
  std::string shown = localize_formula_text(scratch_, spanish, clashes);
  return context->texts.emplace(std::string(formula_text), std::move(shown)).first->second;
}

void FormulaDisplayCache::clear() { contexts_.clear(); }

std::size_t FormulaDisplayCache::size() const {
  std::size_t n = 0;
  for (const Context& c : contexts_) n += c.texts.size();
  return n;
}

// ---- Typed entries ----

core::Result<std::string, ParseError> delocalize_formula_input(std::string_view typed, bool spanish,
                                                               const model::Workbook& workbook,
                                                               std::size_t sheet_index, std::uint32_t row,
                                                               std::uint32_t col) {
  // Null for an index past the last sheet; the checks that need a cell are then skipped, and the
  // typed text is still translated.
  const model::Sheet* sheet = sheet_index < workbook.sheets.size() ? workbook.sheets[sheet_index].get() : nullptr;
  // An unchanged confirm of a formula whose prefix the display hides keeps the stored text.
  if (sheet != nullptr) {
    if (const model::Cell* cell = model::get_cell(sheet->cells, row, col); cell != nullptr && cell->formula) {
      // The comparison shows the stored text exactly as the editor did, with the same language and
      // names. Without this step, confirming an untouched formula would store it without its
      // prefix.
      std::string stored = model::cell_input_text(*cell);
      if (contains_xludf_prefix(stored) && typed == localize_formula_text(stored, spanish, workbook, sheet_index))
        return stored;
    }
  }
  if (!spanish) return std::string(typed);
  // In a cell formatted as text even "=SUMA(1)" is content, not a formula, and is kept letter for
  // letter.
  if (sheet != nullptr && is_text_formatted(workbook, *sheet, row, col)) return std::string(typed);

  bool formula_path = false;
  if (!typed.empty()) {
    const char first = typed.front();
    if (first == '=') {
      formula_path = true;
    } else if ((first == '+' || first == '-') && typed.size() > 1) {
      // A sign opens a formula when a letter or "(" follows, as in "+A1" or "-(2+3)". "-2,5" goes
      // to the number reading instead.
      formula_path = is_ascii_letter(typed[1]) || typed[1] == '(';
    }
  }
  if (!formula_path) {
    if (auto number = spanish_number_text(typed)) return std::move(*number);
    return std::string(typed);
  }

  std::string buffer(typed);
  auto parsed = parse_localized_formula(buffer, workbook, sheet_index);
  // Closing parentheses cannot make a tree shallower: a too deep formula says so at once rather than
  // with the error of the text with eight ")" added.
  const auto too_deep_error = [&] { return !parsed && parsed.error().message == too_deep().message; };
  // Adds one ")" at a time and parses the whole text again, until it parses or eight have been
  // added. If none helps, the error handed back is that of the last attempt, not of the text as
  // typed.
  for (std::size_t added = 0; !parsed && !too_deep_error() && added < MAX_CLOSING_PARENS; ++added) {
    buffer.push_back(')');
    parsed = parse_localized_formula(buffer, workbook, sheet_index);
  }
  if (!parsed) return core::Err{parsed.error()};
  std::string out = "=";
  formula::print_formula(*parsed.value(), out, formula::RefStyle::a1());
  return out;
}

// Parses the Spanish form and then turns its names into English ones, starting with no bound
// names. An error from either step is passed on.
core::Result<ExprPtr, ParseError> parse_localized_formula(std::string_view text, const model::Workbook& workbook,
                                                          std::size_t sheet_index) {
  auto parsed = formula::parse_formula(text, true);
  if (!parsed) return core::Err{parsed.error()};
  ExprPtr tree = std::move(parsed.value());
  std::vector<std::string> bound;
  if (auto done = delocalize_expr_names(tree, workbook, sheet_index, bound, 0); !done) return core::Err{done.error()};
  return tree;
}

// The counterpart of localize_expr_names, with the same rules for `bound` and `depth`.
core::Result<core::Unit, ParseError> delocalize_expr_names(ExprPtr& tree, const model::Workbook& workbook,
                                                           std::size_t sheet_index, std::vector<std::string>& bound,
                                                           std::size_t depth) {
  return rewrite_names(tree, name_clashes(workbook, sheet_index), bound, depth, false);
}

// ---- References of a formula being edited ----

namespace {

// The address must fill the whole word: if anything is left after it, the word is some other name.
std::optional<core::CellRefPrefix> whole_cell_address(const Token& token) {
  if (token.kind.type != TokenType::Word) return std::nullopt;
  auto cell = core::parse_cell_ref_prefix(token.kind.text);
  if (!cell || !cell->rest.empty()) return std::nullopt;
  return cell;
}

}  // namespace

// Offsets in the result are byte positions in `text`, with the end exclusive. Text that cannot be
// lexed, such as one half typed, gives no spans.
std::vector<ReferenceSpan> formula_text_references(std::string_view text) {
  std::vector<ReferenceSpan> spans;
  std::size_t shift = 0;
  if (!text.empty() && (text.front() == '=' || text.front() == '+')) shift = 1;
  const std::string_view body = text.substr(shift);
  auto lexed = formula::lex_formula(body, false);
  if (!lexed) return spans;
  const std::vector<Token>& tokens = lexed.value();
  const std::size_t count = tokens.empty() ? 0 : tokens.size() - 1;  // the final Eof is no token of the text
  std::unordered_map<std::string, std::size_t> numbers;  // a reference's text, $ dropped and upper-cased
  std::string key;
  std::size_t i = 0;
  while (i < count) {
    std::optional<std::string> sheet;
    std::size_t j = i;
    // A sheet prefix counts only together with an address right after it; the span then starts at
    // the prefix.
    if (tokens[i].kind.type == TokenType::Sheet) {
      sheet = tokens[i].kind.text;
      j = i + 1;
    }
    const auto first = j < count ? whole_cell_address(tokens[j]) : std::nullopt;
    if (!first) {
      ++i;
      continue;
    }
    ReferenceSpan span;
    span.sheet = std::move(sheet);
    span.start = tokens[i].start_offset;
    std::optional<core::CellRefPrefix> second;
    if (j + 2 < count &&
        (tokens[j + 1].kind.type == TokenType::Colon || tokens[j + 1].kind.type == TokenType::Trim))
      second = whole_cell_address(tokens[j + 2]);
    if (second) {
      // The corners may be typed in any order: "B3:A1" gives rows and columns from the smaller to
      // the larger.
      span.first_row = std::min(first->row, second->row);
      span.last_row = std::max(first->row, second->row);
      span.first_col = std::min(first->col, second->col);
      span.last_col = std::max(first->col, second->col);
      span.end = tokens[j + 2].end_offset;
      i = j + 3;
    } else {
      span.first_row = span.last_row = first->row;
      span.first_col = span.last_col = first->col;
      span.end = tokens[j].end_offset;
      i = j + 1;
    }
    // Colours go by the text, not by the cells meant: "$a$1" and "A1" share one, while "A1:B2" and
    // "B2:A1" get two.
    key.clear();
    for (char c : body.substr(span.start, span.end - span.start))
      if (c != '$') key.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    // numbers.size() is evaluated before the insertion, so new references are numbered 0, 1, 2 and
    // so on, and a repeated one keeps its first number.
    const std::size_t number = numbers.try_emplace(key, numbers.size()).first->second;
    // There are eight colour numbers, so the ninth different reference starts again at 0.
    span.colour = static_cast<std::uint8_t>(number % 8);
    // Done last because the key above is cut from `body`, whose offsets do not count the leading
    // sign.
    span.start += shift;
    span.end += shift;
    spans.push_back(std::move(span));
  }
  return spans;
}

}  // namespace quorvel::ui
