// Criteria: reading a criteria value once, then matching it against many cells.

#include "core/coerce.hpp"
#include "functions/criteria.hpp"

#include <algorithm>
#include <cmath>

#include "core/text.hpp"
#include "functions/args.hpp"

namespace quorvel::functions {

namespace {

// Compiles a criteria value into an operator and a typed operand, then tests cells against it.
// parse_criterion and try_parse_criterion reduce the value to its first cell and differ in how
// they treat text that is too long; parse_criterion_text splits off the operator and classifies
// the rest. criterion_matches then compares by operand type, using numeric_order for numbers and
// compiled wildcard tokens for text equality. The same tokens serve wildcard_match and
// wildcard_search. Pattern and text are lower-cased by the same helpers, one character at a time,
// which is what lets a token be compared with a character directly.
constexpr std::size_t MAX_CRITERION_UNITS = 255;

// The first character of a character's full lower-case mapping.
char32_t lower_first(char32_t c) {
  // ASCII is settled without building a string, which matters because this runs for each character
  // of each pattern.
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  }
  std::string utf8;
  core::append_utf8(utf8, c);
  const std::string folded = core::fold_case(utf8);
  if (folded.empty()) return c;
  std::size_t pos = 0;
  return core::decode_utf8(folded, pos);
}

// Requires pos to be inside the text, since the byte is read unchecked. Moves pos past the
// character, so callers loop while pos is below the size.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  return core::decode_utf8(text, pos);
}

inline char32_t next_lower(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return (byte >= 'A' && byte <= 'Z') ? char32_t(byte + ('a' - 'A')) : char32_t(byte);
  }
  return lower_first(core::decode_utf8(text, pos));
}

// The two failures differ for wildcard_search alone, which stops early on FailedAfterRun;
// match_tokens treats them alike.
enum class MatchOutcome { Matched, FailedBeforeRun, FailedAfterRun };

// One matcher for whole-text matching and for the prefix test of searching. A remembered any-run
// takes one more character each time a later token fails. The outcome tells whether the failure
// came after the first any-run was reached.
MatchOutcome match_tokens_outcome(const std::vector<PatternToken>& tokens, std::string_view text, bool whole) {
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  std::size_t ti = 0;
  std::size_t pos = 0;
  std::size_t run_token = NONE;
  std::size_t run_pos = 0;
  while (true) {
    if (ti == tokens.size()) {
      // A prefix match is done as soon as the tokens are used up. A whole match with text left
      // over falls through to the retry below, so that "*b" can still match "bab" at its last
      // character.
      if (!whole || pos == text.size()) return MatchOutcome::Matched;
    } else if (tokens[ti].kind == PatternToken::Kind::AnyRun) {
      // The run starts by taking no characters. A later run replaces an earlier one, because the
      // tokens between them have already matched at their earliest place, which leaves the most
      // text for the rest.
      run_token = ti;
      run_pos = pos;
      ++ti;
      continue;
    } else if (pos < text.size()) {
      std::size_t next = pos;
      const char32_t c = next_lower(text, next);
      if (tokens[ti].kind == PatternToken::Kind::AnyOne || tokens[ti].ch == c) {
        pos = next;
        ++ti;
        continue;
      }
    }
    if (run_token == NONE) return MatchOutcome::FailedBeforeRun;
    if (run_pos >= text.size()) return MatchOutcome::FailedAfterRun;
    // Gives the run one more character and restarts just behind it. For "a*bc" on "abbc" the run
    // starts at 1, b matches, c fails on the second b; the run grows to 2 and "bc" matches there.
    next_char(text, run_pos);
    pos = run_pos;
    ti = run_token + 1;
  }
}

bool match_tokens(const std::vector<PatternToken>& tokens, std::string_view text, bool whole) {
  return match_tokens_outcome(tokens, text, whole) == MatchOutcome::Matched;
}

bool has_non_ascii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return true;
  }
  return false;
}

// A pattern without wildcards against a text: equal characters after lower-casing.
bool equals_literal(const std::vector<PatternToken>& tokens, std::string_view text) {
  if (text.size() < tokens.size()) return false;  // every character takes at least one byte
  std::size_t pos = 0;
  for (const PatternToken& token : tokens) {
    if (pos >= text.size() || next_lower(text, pos) != token.ch) return false;
  }
  // Leftover text means the text is longer than the pattern, so a mere prefix is not equal.
  return pos == text.size();
}

// The order of a number cell against the operand: exact, then the 1e-13 relative tolerance
// resolved by 15-digit rounding.
int numeric_order(double v, double n) {
  // Settles equal infinities too, whose difference below would be NaN.
  if (v == n) return 0;
  const double scale = std::max(std::fabs(v), std::fabs(n));
  if (std::fabs(v - n) > scale * 1e-13) return v < n ? -1 : 1;
  // Closeness alone does not make two numbers equal. 0.1+0.2 and 0.3 both round to 0.3 and compare
  // equal, while 1.00000000000005 and 1 lie within the tolerance but differ in the 15th digit, so
  // the result is 1.
  const double rv = core::round_to_15_digits(v);
  const double rn = core::round_to_15_digits(n);
  if (rv == rn) return 0;
  return rv < rn ? -1 : 1;
}

int ordering_to_int(std::weak_ordering o) {
  if (o < 0) return -1;
  if (o > 0) return 1;
  return 0;
}

const Value& first_cell(const Value& value) {
  static const Value empty;
  const Value* v = &value;
  while (v->is_array()) {
    const auto& arr = v->as_array();
    if (arr.data.empty()) return empty;
    v = &arr.data.front();
  }
  return *v;
}

bool equals_ascii_word(std::string_view text, std::string_view lower_word) {
  return core::equals_ascii_nocase(text, lower_word);
}

// The byte length of the first `limit` UTF-16 code units of the text (never splitting a character).
std::size_t prefix_bytes_for_units(std::string_view text, std::size_t limit) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const char32_t c = core::decode_utf8(text, next);
    const std::size_t width = c >= 0x10000 ? 2 : 1;
    // With 254 units taken and a limit of 255, a character above U+FFFF needs two units and stays
    // out whole.
    if (units + width > limit) break;
    units += width;
    pos = next;
  }
  return pos;
}

bool is_too_long(std::string_view text) {
  // UTF-8 never uses fewer bytes than UTF-16 uses units, so a text of at most 255 bytes needs no
  // count. A text of 255 two-byte letters has 510 bytes but 255 units and is accepted.
  return text.size() > MAX_CRITERION_UNITS && core::utf16_length(text) > MAX_CRITERION_UNITS;
}

}  // namespace

WildcardPattern compile_wildcard_pattern(std::string_view pattern) {
  WildcardPattern out;
  out.tokens.reserve(pattern.size());
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char32_t c = next_char(pattern, pos);
    // A tilde makes the next character literal, whatever it is; at the very end it stands for
    // itself. So "a~*b*" becomes the literals a, * and b followed by an any-run.
    if (c == '~' && pos < pattern.size()) {
      out.tokens.push_back({PatternToken::Kind::Literal, lower_first(next_char(pattern, pos))});
    } else if (c == '*') {
      out.tokens.push_back({PatternToken::Kind::AnyRun, 0});
      out.has_wildcard_tokens = true;
    } else if (c == '?') {
      out.tokens.push_back({PatternToken::Kind::AnyOne, 0});
      out.has_wildcard_tokens = true;
    } else {
      out.tokens.push_back({PatternToken::Kind::Literal, lower_first(c)});
    }
  }
  // A pattern made of ASCII literals alone also keeps its lower-cased text for the byte comparison
  // in criterion_matches. Wildcard tokens carry 0 as their character, so the copy built in the
  // loop is usable for literals only and is cleared otherwise.
  out.ascii_literal = !out.has_wildcard_tokens;
  for (const PatternToken& token : out.tokens) {
    if (token.ch >= 0x80) {
      out.ascii_literal = false;
      break;
    }
    out.ascii_text.push_back(static_cast<char>(token.ch));
  }
  if (!out.ascii_literal) out.ascii_text.clear();
  return out;
}

bool wildcard_match(const WildcardPattern& pattern, std::string_view text) {
  return match_tokens(pattern.tokens, text, true);
}

// Compiles the pattern on each call; for many texts, compile once and use the other overload.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  return wildcard_match(compile_wildcard_pattern(pattern), text);
}

std::optional<std::size_t> wildcard_search(std::string_view pattern, std::string_view text, std::size_t start) {
  const WildcardPattern compiled = compile_wildcard_pattern(pattern);
  // Walk to the byte offset of character `start`.
  std::size_t pos = 0;
  // Positions are counted in characters from 0, both in start and in the result, while pos follows
  // in bytes. Searching "b?" in "abc" from 0 fails at a, then matches "bc" and returns 1.
  std::size_t index = 0;
  while (index < start && pos < text.size()) {
    next_char(text, pos);
    ++index;
  }
  if (index < start) return std::nullopt;  // start lies beyond the text
  if (compiled.tokens.empty()) return start;
  while (true) {
    const MatchOutcome outcome = match_tokens_outcome(compiled.tokens, text.substr(pos), false);
    if (outcome == MatchOutcome::Matched) return index;
    // Past the first any-run, a later start can only offer the rest of the pattern fewer places
    // to match, so it fails too.
    if (outcome == MatchOutcome::FailedAfterRun) return std::nullopt;
    // Checked after the attempt, because a pattern such as "*" matches even the empty rest at the
    // end of the text.
    if (pos >= text.size()) return std::nullopt;
    next_char(text, pos);
    ++index;
  }
}

bool has_wildcards(std::string_view text) {
  if (compile_wildcard_pattern(text).has_wildcard_tokens) return true;
  // A text such as "a~*" has no wildcard tokens, yet its literal meaning "a*" differs from its
  // spelling, so a plain comparison of the raw text would be wrong.
  return text.find('~') != std::string_view::npos;
}

Criterion parse_criterion_text(std::string_view text) {
  Criterion c;
  // The empty criterion accepts Empty cells and empty texts alike, whereas "=" accepts Empty cells
  // only.
  if (text.empty()) {
    c.operand.kind = CriterionOperand::Kind::Blank;
    c.matches_empty = true;
    return c;
  }
  std::string_view rest = text;
  // Two-character operators are tried first; otherwise ">=5" would be read as > with the operand
  // "=5".
  if (rest.size() >= 2 && rest.substr(0, 2) == ">=") {
    c.op = CriterionOp::Ge;
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest.substr(0, 2) == "<=") {
    c.op = CriterionOp::Le;
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest.substr(0, 2) == "<>") {
    c.op = CriterionOp::Ne;
    rest.remove_prefix(2);
  } else if (rest[0] == '<') {
    c.op = CriterionOp::Lt;
    rest.remove_prefix(1);
  } else if (rest[0] == '=') {
    c.op = CriterionOp::Eq;
    rest.remove_prefix(1);
  } else if (rest[0] == '>') {
    c.op = CriterionOp::Gt;
    rest.remove_prefix(1);
  }
  if (rest.empty()) {
    c.operand.kind = CriterionOperand::Kind::Blank;
    return c;
  }
  // Typed readings come before text, so "=5" compares as a number and "<>true" as a truth value.
  // What none of them accepts becomes a text pattern.
  if (const auto number = core::parse_number(rest)) {
    c.operand.kind = CriterionOperand::Kind::Number;
    c.operand.number = *number;
    return c;
  }
  if (equals_ascii_word(rest, "true") || equals_ascii_word(rest, "false")) {
    c.operand.kind = CriterionOperand::Kind::Bool;
    // Only the two words get here, so a length of 4 means true.
    c.operand.boolean = rest.size() == 4;
    return c;
  }
  if (const auto error = core::parse_error_literal(rest)) {
    c.operand.kind = CriterionOperand::Kind::Error;
    c.operand.error = *error;
    return c;
  }
  c.operand.kind = CriterionOperand::Kind::Text;
  // Both forms are needed: equality and inequality use the compiled pattern, while the ordering
  // operators compare the raw text, where * and ? are ordinary characters.
  c.operand.text = std::string(rest);
  c.operand.pattern = compile_wildcard_pattern(rest);
  return c;
}

// Sets the operand and leaves op as Criterion initialises it. The number cases leave the kind at
// its initial value as well.
Criterion criterion_of_scalar(const Value& v) {
  Criterion c;
  switch (v.type()) {
    case core::ValueType::Number:
      c.operand.number = v.as_number();
      break;
    case core::ValueType::Bool:
      c.operand.kind = CriterionOperand::Kind::Bool;
      c.operand.boolean = v.as_bool();
      break;
    case core::ValueType::Error:
      c.operand.kind = CriterionOperand::Kind::Error;
      c.operand.error = v.as_error();
      break;
    default:  // Empty (an empty criteria cell means zero); arrays were entered by the caller
      c.operand.number = 0;
      break;
  }
  return c;
}

core::Result<Criterion, ErrorKind> try_parse_criterion(const Value& value) {
  const Value& v = first_cell(value);
  if (!v.is_text()) return criterion_of_scalar(v);
  const std::string& text = v.as_text();
  // Text over the limit is an error here, while parse_criterion cuts it to the first 255 units and
  // goes on.
  if (is_too_long(text)) return core::Err{ErrorKind::Value};
  return parse_criterion_text(text);
}

Criterion parse_criterion(const Value& value) {
  const Value& v = first_cell(value);
  if (!v.is_text()) return criterion_of_scalar(v);
  std::string_view text = v.as_text();
  if (is_too_long(text)) text = text.substr(0, prefix_bytes_for_units(text, MAX_CRITERION_UNITS));
  return parse_criterion_text(text);
}

// As a rule, a cell whose type differs from the operand's satisfies "<>" and fails the other
// operators; the number, blank and matches_empty branches make exceptions.
bool criterion_matches(const Criterion& criterion, const Value& cell) {
  const Value& v = cell.is_array() ? first_cell(cell) : cell;
  if (criterion.matches_empty) return v.is_empty() || (v.is_text() && v.as_text().empty());
  const CriterionOp op = criterion.op;
  const CriterionOperand& operand = criterion.operand;
  switch (operand.kind) {
    case CriterionOperand::Kind::Number:
      if (v.is_number()) return apply_op(op, numeric_order(v.as_number(), operand.number));
      // Text that reads as a number takes part in equality but not in ordering: a cell with the
      // text "5" matches "=5" but not ">4".
      if (v.is_text() && (op == CriterionOp::Eq || op == CriterionOp::Ne)) {
        const auto number = core::parse_number(v.as_text());
        if (!number) return op == CriterionOp::Ne;
        return apply_op(op, numeric_order(*number, operand.number));
      }
      return op == CriterionOp::Ne;
    case CriterionOperand::Kind::Bool:
      if (v.is_bool()) return apply_op(op, int(v.as_bool()) - int(operand.boolean));
      return op == CriterionOp::Ne;
    case CriterionOperand::Kind::Error:
      if (v.is_error()) return apply_op(op, core::error_code(v.as_error()) - core::error_code(operand.error));
      return op == CriterionOp::Ne;
    case CriterionOperand::Kind::Text:
      if (op == CriterionOp::Eq || op == CriterionOp::Ne) {
        if (!v.is_text()) return op == CriterionOp::Ne;
        const WildcardPattern& pattern = operand.pattern;
        if (pattern.ascii_literal) {
          // Plain ASCII texts compare byte by byte; anything else takes the general way.
          const std::string& t = v.as_text();
          // Same length: bytes are compared until one differs or a non-ASCII byte leaves the
          // question open. A shorter text cannot match, as each token needs at least one byte. A
          // longer one is ruled out only if it is all ASCII, since a multi-byte character such as
          // the Kelvin sign can lower-case to one ASCII letter.
          bool decided = false;
          bool equal = false;
          if (t.size() == pattern.ascii_text.size()) {
            decided = true;
            equal = true;
            for (std::size_t i = 0; i < t.size() && equal; ++i) {
              const auto byte = static_cast<unsigned char>(t[i]);
              if (byte >= 0x80) {
                decided = false;
                break;
              }
              equal = char((byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte) == pattern.ascii_text[i];
            }
          } else if (t.size() < pattern.ascii_text.size() || !has_non_ascii(t)) {
            decided = true;
          }
          if (decided) return op == CriterionOp::Eq ? equal : !equal;
        }
        const bool matched = operand.pattern.has_wildcard_tokens
                                 ? match_tokens(operand.pattern.tokens, v.as_text(), true)
                                 : equals_literal(operand.pattern.tokens, v.as_text());
        return op == CriterionOp::Eq ? matched : !matched;
      }
      if (!v.is_text()) return false;
      return apply_op(op, ordering_to_int(core::compare_text_nocase(v.as_text(), operand.text)));
    case CriterionOperand::Kind::Blank:
      // An empty text is not an Empty cell, so it fails "=" and satisfies "<>".
      if (op == CriterionOp::Eq) return v.is_empty();
      if (op == CriterionOp::Ne) return !v.is_empty();
      // A non-empty text is always greater than the empty text.
      if (v.is_text() && !v.as_text().empty()) return op == CriterionOp::Gt || op == CriterionOp::Ge;
      return false;
  }
  return false;
}

bool values_match(const Value& a, const Value& b, bool wildcards) {
  // No conversion takes place: 1 and the text "1" differ, and so do Empty and 0. With wildcards
  // set, a is the pattern and b the text, so the arguments cannot be swapped.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case core::ValueType::Empty:
      return true;
    case core::ValueType::Number:
      return numeric_order(a.as_number(), b.as_number()) == 0;
    case core::ValueType::Text:
      if (wildcards) return wildcard_match(a.as_text(), b.as_text());
      return core::compare_text_nocase(a.as_text(), b.as_text()) == 0;
    case core::ValueType::Bool:
      return a.as_bool() == b.as_bool();
    case core::ValueType::Error:
      return a.as_error() == b.as_error();
    case core::ValueType::Array:
      return false;
  }
  return false;
}

std::u32string criterion_text_key(std::string_view text) {
  std::u32string key;
  // The byte count is an upper bound for the number of characters. Each one is folded as the
  // pattern literals are, so two texts have equal keys exactly when their lower-cased characters
  // agree one by one.
  key.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) key.push_back(next_lower(text, pos));
  return key;
}

}  // namespace quorvel::functions
