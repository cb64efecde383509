#include "formula/parser.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "formula/lex_internal.hpp"
#include "formula/localise.hpp"

namespace quorvel::formula {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The cell a word names as a whole, or nothing.
std::optional<CellAddress> whole_cell(std::string_view word) {
  const auto prefix = core::parse_cell_ref_prefix(word);
  if (!prefix || !prefix->rest.empty()) return std::nullopt;
  return CellAddress{prefix->row, prefix->col, prefix->row_absolute, prefix->col_absolute};
}

struct LineEnd {
  std::uint32_t index = 0;
  bool absolute = false;
};

std::optional<LineEnd> column_end(std::string_view text) {
  const bool absolute = !text.empty() && text.front() == '$';
  while (!text.empty() && text.front() == '$') text.remove_prefix(1);
  if (text.empty() || text.size() > 3) return std::nullopt;
  for (char c : text)
    if (!is_ascii_letter(c)) return std::nullopt;
  const auto col = core::parse_column_letters(text);
  if (!col) return std::nullopt;
  return LineEnd{*col, absolute};
}

// Binding strength of a binary operator token, or 0 when the token is none.
struct BinaryInfo {
  BinaryOp op = BinaryOp::Add;
  std::uint8_t strength = 0;
};

BinaryInfo binary_info(const Token& t, bool union_allowed) {
  switch (t.kind.type) {
    case TokenType::Op: {
      const std::string& s = t.kind.text;
      const char second = s.size() > 1 ? s[1] : '\0';
      switch (s[0]) {
        case '=': return {BinaryOp::Eq, 10};
        case '<': return second == '>' ? BinaryInfo{BinaryOp::Ne, 10}
                       : second == '=' ? BinaryInfo{BinaryOp::Le, 10}
                                       : BinaryInfo{BinaryOp::Lt, 10};
        case '>': return second == '=' ? BinaryInfo{BinaryOp::Ge, 10} : BinaryInfo{BinaryOp::Gt, 10};
        case '&': return {BinaryOp::Concat, 20};
        case '+': return {BinaryOp::Add, 30};
        case '-': return {BinaryOp::Sub, 30};
        case '*': return {BinaryOp::Mul, 40};
        case '/': return {BinaryOp::Div, 40};
        case '^': return {BinaryOp::Pow, 50};
        default: return {};
      }
    }
    case TokenType::Comma:
      if (union_allowed) return {BinaryOp::Union, 80};
      return {};
    case TokenType::Space: return {BinaryOp::Intersect, 85};
    case TokenType::Colon: return {BinaryOp::Range, 90};
    default: return {};
  }
}

bool is_op(const Token& t, char op) {
  return t.kind.type == TokenType::Op && t.kind.text.size() == 1 && t.kind.text[0] == op;
}

// Recursive descent with precedence climbing. The parse functions return null after an error,
// which they record in `error_`; the first error ends the parse.
class Parser {
 public:
  Parser(std::vector<Token> tokens, bool spanish) : tokens_(std::move(tokens)), spanish_(spanish) {
    eof_.kind.type = TokenType::Eof;
  }

  core::Result<ExprPtr, ParseError> parse_top() {
    ExprPtr tree = parse_expr(0, false);
    if (tree && cur().kind.type != TokenType::Eof) fail("unexpected " + token_description(cur().kind));
    if (error_) return core::Err{std::move(*error_)};
    return tree;
  }
  // The token list, for its room to serve the next parse.
  std::vector<Token> release_tokens() { return std::move(tokens_); }

 private:
  const Token& cur() const { return pos_ < tokens_.size() ? tokens_[pos_] : eof_; }
  const Token& ahead(std::size_t k) const { return pos_ + k < tokens_.size() ? tokens_[pos_ + k] : eof_; }
  const Token& take() {
    const Token& t = cur();
    if (pos_ < tokens_.size()) ++pos_;
    return t;
  }
  // Records the error at the current token's start; returns null for the caller to pass on.
  ExprPtr fail(std::string message) {
    if (!error_) error_ = ParseError{std::move(message), cur().start_offset};
    return nullptr;
  }
  ExprPtr fail_at(std::string message, std::size_t position) {
    if (!error_) error_ = ParseError{std::move(message), position};
    return nullptr;
  }

  // The nesting budget counts the levels that operators, calls and their operands open; a
  // parenthesised group and the arguments of TRIMRANGE open none. Those are the two forms the
  // printer may write around a part of a tree that the parser never built that way (an operand in
  // parentheses, a trim operator in its function form), so the text printed from any tree that is
  // within the budget reads back. A run of "(" is read without a call for each (see parse_group),
  // and every level in progress is counted against a bound that no text within the length limit
  // reaches, which guards the stack.
  ExprPtr parse_expr(std::uint8_t min_strength, bool union_allowed) {
    if (++depth_ > MAX_PARSE_DEPTH || ++levels_ > MAX_LEVELS) return fail("formula is nested too deeply");
    ExprPtr left = parse_prefix(union_allowed);
    if (!left) return nullptr;
    left = continue_expr(std::move(left), min_strength, union_allowed);
    if (!left) return nullptr;
    --depth_;
    --levels_;
    return left;
  }

  // The operators after a left operand already read, at the current level.
  ExprPtr continue_expr(ExprPtr left, std::uint8_t min_strength, bool union_allowed) {
    std::size_t wraps = 0;
    while (true) {
      const Token& t = cur();
      if (is_op(t, '%')) {
        if (min_strength > 70) break;
        if (depth_ + wraps + 1 > MAX_PARSE_DEPTH) return fail("formula is nested too deeply");
        ++wraps;
        take();
        left = make_unary(UnaryOp::Percent, std::move(left));
        continue;
      }
      if (t.kind.type == TokenType::LParen) {
        const ExprKind k = left->kind();
        if (k != ExprKind::Name && k != ExprKind::Call && k != ExprKind::Invoke && k != ExprKind::Paren) break;
        if (depth_ + wraps + 1 > MAX_PARSE_DEPTH) return fail("formula is nested too deeply");
        ++wraps;
        take();
        std::vector<ExprPtr> args;
        if (!parse_arguments(args)) return nullptr;
        left = make_expr(Expr::Invoke{std::move(left), std::move(args)});
        continue;
      }
      if (t.kind.type == TokenType::Trim) {
        if (min_strength > 90) break;
        const TrimKind kind = t.kind.trim;
        take();
        ExprPtr right = parse_expr(91, union_allowed);
        if (!right) return nullptr;
        left = make_unary(trim_op(kind), make_binary(BinaryOp::Range, std::move(left), std::move(right)));
        continue;
      }
      const BinaryInfo info = binary_info(t, union_allowed);
      if (info.strength == 0 || info.strength < min_strength) break;
      take();
      ExprPtr right = parse_expr(static_cast<std::uint8_t>(info.strength + 1), union_allowed);
      if (!right) return nullptr;
      left = make_binary(info.op, std::move(left), std::move(right));
    }
    return left;
  }

  // A parenthesised group whose "(" has been taken, with the "(" right after it: the innermost group
  // of the run is read first, then each enclosing one goes on after its inner group's ")" as if it
  // had been read at its own level. The same tree as reading each group by a call of its own.
  ExprPtr parse_group() {
    std::size_t open = 1;
    while (cur().kind.type == TokenType::LParen) {
      take();
      ++open;
    }
    const FreeLevel free(depth_);
    ExprPtr inner = parse_expr(0, true);
    while (inner) {
      if (cur().kind.type != TokenType::RParen)
        return fail("expected " + token_description(TokenKind::of(TokenType::RParen)) + ", found " +
                    token_description(cur().kind));
      take();
      inner = make_paren(std::move(inner));
      if (--open == 0) return inner;
      ++depth_;
      inner = continue_expr(std::move(inner), 0, true);
      --depth_;
    }
    return nullptr;
  }

  ExprPtr parse_prefix(bool union_allowed) {
    const Token& t = take();
    switch (t.kind.type) {
      case TokenType::Number: return make_number(t.kind.number);
      case TokenType::Bool: return make_bool(t.kind.boolean);
      case TokenType::Error: return make_error(t.kind.error);
      case TokenType::Text: return make_text(t.kind.text);
      case TokenType::Word: {
        // A word that reads as a cell is a table's name too when the bracket follows it at once: a
        // file of another writer may name a table T1, and a cell followed by "[" means nothing else.
        if (cur().kind.type == TokenType::Struct &&
            (!whole_cell(t.kind.text) || cur().start_offset == t.start_offset + t.kind.text.size())) {
          const Token& s = take();
          auto r = parse_structured_ref(t.kind.text, s.kind.text);
          if (!r) return fail_at(std::move(r.error()), s.start_offset);
          return std::move(r).value();
        }
        return parse_reference_or_name(RefSheet::current(), t.kind.text);
      }
      case TokenType::Sheet: {
        RefSheet sheet = t.kind.last_sheet ? RefSheet::span(t.kind.text, *t.kind.last_sheet) : RefSheet::one(t.kind.text);
        const Token& next = take();
        if (next.kind.type == TokenType::Error && next.kind.error == core::ErrorKind::Ref)
          return make_error(core::ErrorKind::Ref);
        if (next.kind.type == TokenType::Word) return parse_reference_or_name(std::move(sheet), next.kind.text);
        return fail("expected a reference after the sheet name, found " + token_description(next.kind));
      }
      case TokenType::Func: return parse_call(t.kind.text);
      case TokenType::Struct: {
        auto r = parse_structured_ref("", t.kind.text);
        if (!r) return fail(std::move(r.error()));
        return std::move(r).value();
      }
      case TokenType::Op: {
        const std::string& op = t.kind.text;
        const char c = op.size() == 1 ? op[0] : '\0';
        if (c == '+' || c == '-' || c == '@') {
          ExprPtr operand = parse_expr(c == '@' ? 95 : 60, union_allowed);
          if (!operand) return nullptr;
          const UnaryOp u = c == '+' ? UnaryOp::Plus : c == '-' ? UnaryOp::Neg : UnaryOp::ImplicitIntersection;
          return make_unary(u, std::move(operand));
        }
        return fail("unexpected " + token_description(t.kind));
      }
      case TokenType::LParen: return parse_group();
      case TokenType::LBrace: return parse_array();
      default: return fail("unexpected " + token_description(t.kind));
    }
  }

  ExprPtr parse_call(const std::string& raw_name) {
    std::string name = normalize_function_name(raw_name);
    std::vector<ExprPtr> args;
    // TRIMRANGE's arguments do not count as a level of their own.
    const bool frees_level = name == "TRIMRANGE";
    if (frees_level) --depth_;
    const bool parsed = parse_arguments(args);
    if (frees_level) ++depth_;
    if (!parsed) return nullptr;
    if (args.size() == 1) {
      if (name == "SINGLE") return make_unary(UnaryOp::ImplicitIntersection, std::move(args[0]));
      if (name == "_TRO_LEADING") return make_unary(UnaryOp::TrimLeading, std::move(args[0]));
      if (name == "_TRO_TRAILING") return make_unary(UnaryOp::TrimTrailing, std::move(args[0]));
      if (name == "_TRO_ALL") return make_unary(UnaryOp::TrimAll, std::move(args[0]));
      if (name == "ANCHORARRAY") {
        const auto* ref = args[0]->as<Expr::Ref>();
        if (ref && ref->ref.area.kind == RefArea::Kind::Cell) return make_unary(UnaryOp::Spill, std::move(args[0]));
      }
    }
    return make_call(std::move(name), std::move(args));
  }

  // The arguments after a "(" that has been taken, up to and including the ")".
  bool parse_arguments(std::vector<ExprPtr>& args) {
    if (cur().kind.type == TokenType::RParen) {
      take();
      return true;
    }
    while (true) {
      const TokenType type = cur().kind.type;
      if (type == TokenType::RParen || type == TokenType::Comma) {
        args.push_back(make_missing());
      } else {
        ExprPtr arg = parse_expr(0, false);
        if (!arg) return false;
        args.push_back(std::move(arg));
      }
      const Token& sep = take();
      if (sep.kind.type == TokenType::Comma) continue;
      if (sep.kind.type == TokenType::RParen) {
        if (args.size() > MAX_CALL_ARGUMENTS) {
          fail("too many arguments");
          return false;
        }
        return true;
      }
      fail("expected `,` or `)`, found " + token_description(sep.kind));
      return false;
    }
  }

  ExprPtr parse_array() {
    std::vector<std::vector<ExprPtr>> rows(1);
    while (true) {
      const Token& t = take();
      ExprPtr element;
      switch (t.kind.type) {
        case TokenType::Number: element = make_number(t.kind.number); break;
        case TokenType::Text: element = make_text(t.kind.text); break;
        case TokenType::Bool: element = make_bool(t.kind.boolean); break;
        case TokenType::Error: element = make_error(t.kind.error); break;
        case TokenType::Word:
          if (spanish_) {
            if (auto b = parse_spanish_bool(t.kind.text)) {
              element = make_bool(*b);
              break;
            }
          }
          return fail("array constants may only contain constants, found " + token_description(t.kind));
        case TokenType::Op:
          if (t.kind.text == "+" || t.kind.text == "-") {
            const bool negate = t.kind.text == "-";
            const Token& n = take();
            if (n.kind.type != TokenType::Number)
              return fail("expected a number in array, found " + token_description(n.kind));
            element = make_number(negate ? -n.kind.number : n.kind.number);
            break;
          }
          return fail("array constants may only contain constants, found " + token_description(t.kind));
        default:
          return fail("array constants may only contain constants, found " + token_description(t.kind));
      }
      rows.back().push_back(std::move(element));
      const Token& sep = take();
      if (sep.kind.type == TokenType::Comma) continue;
      if (sep.kind.type == TokenType::Semicolon) {
        rows.emplace_back();
        continue;
      }
      if (sep.kind.type == TokenType::RBrace) {
        for (const auto& row : rows)
          if (row.size() != rows.front().size()) return fail("array rows must have the same length");
        return make_expr(Expr::Array{std::move(rows)});
      }
      return fail("expected `,`, `;` or `}`, found " + token_description(sep.kind));
    }
  }

  ExprPtr parse_reference_or_name(RefSheet sheet, const std::string& word) {
    const Token& t = cur();
    const Token& t2 = ahead(1);
    std::optional<TrimKind> trim;
    bool joiner = false;
    if (t.kind.type == TokenType::Trim) {
      joiner = true;
      trim = t.kind.trim;
    } else if (t.kind.type == TokenType::Colon) {
      joiner = true;
    }
    auto finish = [&](RefArea area) -> ExprPtr {
      take();
      take();
      ExprPtr ref = make_ref(FormulaRef{std::move(sheet), area});
      if (trim) return make_unary(trim_op(*trim), std::move(ref));
      return ref;
    };

    if (const auto cell = whole_cell(word)) {
      if (joiner && t2.kind.type == TokenType::Word) {
        if (const auto other = whole_cell(t2.kind.text)) return finish(RefArea::make_range(*cell, *other));
      }
      ExprPtr ref = make_ref(FormulaRef{std::move(sheet), RefArea::make_cell(*cell)});
      if (is_op(t, '#')) {
        take();
        return make_unary(UnaryOp::Spill, std::move(ref));
      }
      return ref;
    }

    if (joiner) {
      std::optional<std::string> right;
      if (t2.kind.type == TokenType::Word) {
        right = t2.kind.text;
      } else if (t2.kind.type == TokenType::Number) {
        const double v = t2.kind.number;
        if (v >= 1 && std::floor(v) == v)
          right = v <= 4294967295.0 ? std::to_string(static_cast<std::uint64_t>(v)) : std::string("4294967296");
      }
      if (right) {
        const auto c1 = column_end(word);
        const auto c2 = c1 ? column_end(*right) : std::nullopt;
        if (c1 && c2) return finish(RefArea::make_cols(c1->index, c2->index, c1->absolute, c2->absolute));
        const auto r1 = parse_row_number(word);
        const auto r2 = r1 ? parse_row_number(*right) : std::nullopt;
        if (r1 && r2) return finish(RefArea::make_rows(r1->row, r2->row, r1->absolute, r2->absolute));
      }
    }

    switch (sheet.kind) {
      case RefSheet::Kind::One: return make_name(sheet.first + "!" + word);
      case RefSheet::Kind::Span: return fail("invalid 3-D reference");
      case RefSheet::Kind::Current: break;
    }
    if (!word.empty() && is_ascii_digit(word.front())) return fail("unexpected `" + word + "`");
    if (word.size() >= 7 && core::equals_ascii_nocase(std::string_view(word).substr(0, 7), "_xleta."))
      return make_name(core::ascii_upper(std::string_view(word).substr(7)));
    return make_name(word);
  }

  // Takes one level off the budget while a group that opens none is read (its own parse_expr adds
  // it back).
  struct FreeLevel {
    std::size_t& depth;
    explicit FreeLevel(std::size_t& d) : depth(d) { --depth; }
    ~FreeLevel() { ++depth; }
    FreeLevel(const FreeLevel&) = delete;
    FreeLevel& operator=(const FreeLevel&) = delete;
  };
  // Every level a text within the length limit can open: the counted ones, and one per "(" (each
  // needs its ")").
  static constexpr std::size_t MAX_LEVELS = MAX_FORMULA_CHARS / 2 + MAX_PARSE_DEPTH + 1;

  std::vector<Token> tokens_;
  bool spanish_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t levels_ = 0;  // every parse_expr entered, free ones included
  Token eof_;
  std::optional<ParseError> error_;
};

}  // namespace

core::Result<ExprPtr, ParseError> parse_formula(std::string_view text, bool spanish_syntax) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  if (text.size() > MAX_FORMULA_CHARS && core::code_point_count(text) > MAX_FORMULA_CHARS)
    return core::Err{ParseError{"formula is longer than 8192 characters", 0}};
  // Parses come by the hundred thousand when a workbook loads: each reuses the token list of the last
  // one on its thread instead of asking the heap for a fresh one. The list is taken out while it is
  // in use, so a parse that starts another on the same thread only goes without it.
  thread_local std::vector<Token> spare;
  constexpr std::size_t KEPT_TOKENS = 4096;
  auto lexed = lex_significant_tokens(text, spanish_syntax, std::move(spare));
  if (!lexed) return core::Err{std::move(lexed.error())};
  Parser parser(std::move(lexed).value(), spanish_syntax);
  auto result = parser.parse_top();
  std::vector<Token> used = parser.release_tokens();
  if (used.capacity() <= KEPT_TOKENS) {
    used.clear();
    spare = std::move(used);
  }
  return result;
}

std::string normalize_function_name(std::string_view name) {
  std::string upper = core::ascii_upper(name);
  if (upper.size() >= 12 && upper.compare(0, 12, "_XLFN._XLWS.") == 0) return upper.substr(12);
  if (upper.size() >= 6 && (upper.compare(0, 6, "_XLFN.") == 0 || upper.compare(0, 6, "_XLWS.") == 0))
    return upper.substr(6);
  if (upper.size() >= 7 && upper.compare(0, 7, "_XLUDF.") == 0) return "_xludf." + upper.substr(7);
  return upper;
}

ExprPtr make_binary(BinaryOp op, ExprPtr left, ExprPtr right) {
  if (op == BinaryOp::Range && left && right) {
    const auto* l = left->as<Expr::Ref>();
    const auto* r = right->as<Expr::Ref>();
    if (l && r && l->ref.area.kind == RefArea::Kind::Cell && r->ref.area.kind == RefArea::Kind::Cell &&
        r->ref.sheet.is_current()) {
      return make_ref(FormulaRef{l->ref.sheet, RefArea::make_range(l->ref.area.cell, r->ref.area.cell)});
    }
  }
  return make_binary_node(op, std::move(left), std::move(right));
}

std::optional<RowNumber> parse_row_number(std::string_view text) {
  const bool absolute = !text.empty() && text.front() == '$';
  while (!text.empty() && text.front() == '$') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  if (n < 1 || n > core::ROW_COUNT) return std::nullopt;
  return RowNumber{static_cast<std::uint32_t>(n - 1), absolute};
}

}  // namespace quorvel::formula
