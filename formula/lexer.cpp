/*
 * Turns formula text into a list of tokens in one pass from left to right. A loop picks a rule by
 * the next character, each rule moves the shared position past what it read and appends a token,
 * and the first error ends the pass. The rules look at little besides the text ahead: the last
 * token for "#", and the brace depth for separators. Blanks become tokens too, and in the parser's
 * mode the append step removes those that cannot mean intersection. The functions at the end
 * compare tokens and turn them into text, for debugging and for messages.
 */
#include <unicode/uchar.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "formula/number_text.hpp"
#include "formula/lex_internal.hpp"
#include "formula/token.hpp"

namespace quorvel::formula {

namespace {

bool lexer_is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool lexer_is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A text shorter than the prefix is compared as it stands, since substr clamps the length, so the
// end of the formula needs no check here.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return core::equals_ascii_nocase(text.substr(0, prefix.size()), prefix);
}

// The error literals the lexer accepts, in ErrorKind order (#CIRC! is not one of them).
constexpr std::string_view kErrorLiterals[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?",
                                               "#NUM!", "#N/A", "#GETTING_DATA", "#SPILL!", "#CALC!"};

// Works on byte offsets into the text. Every rule looks at ASCII characters, so a position can step
// by one byte over them; characters outside ASCII are decoded where a rule needs their class.
class Lexer {
 public:
  // Clearing keeps the room of the vector handed in, which is what makes reusing it worthwhile.
  // The reserve is a guess at the token count: 12 bytes of text give room for 16 tokens. The text
  // itself is not copied, so it must outlive the lexer.
  Lexer(std::string_view text, bool spanish, bool drop_blanks, std::vector<Token> storage = {})
      : text_(text), n_(text.size()), spanish_(spanish), drop_blanks_(drop_blanks), tokens_(std::move(storage)) {
    decimal_ = spanish ? ',' : '.';
    array_col_ = spanish ? '\\' : ',';
    tokens_.clear();
    tokens_.reserve(n_ * 2 / 3 + 8);
  }

  // Runs once per lexer, as the tokens are moved out at the end. Every branch must either advance
  // i_ or return an error, otherwise the loop would not end.
  core::Result<std::vector<Token>, ParseError> run() {
    while (i_ < n_) {
      const char c = text_[i_];
      const std::size_t start = i_;
      std::optional<ParseError> err;
      // A run of blanks gives one Space token, so push never meets two in a row and needs to look
      // back past one at most.
      if (is_blank(static_cast<unsigned char>(c))) {
        while (i_ < n_ && is_blank(static_cast<unsigned char>(text_[i_]))) ++i_;
        push(TokenType::Space, start);
      } else if (c == '"') {
        err = lex_text();
      } else if (c == '#') {
        err = lex_hash();
      } else if (c == '\'') {
        // This test has to come before lex_other, where "." counts as a word character and would
        // start a word.
        err = lex_quoted_sheet();
      } else if (c == '.' && at(i_ + 1) == ':') {
        // The second dot belongs to the operator only when a reference can follow: "A1.:.B2" gives
        // TrimKind::All, while ".:" before anything else is read as Leading and leaves the rest
        // for the next turn.
        if (at(i_ + 2) == '.' && starts_ref_part(at(i_ + 3))) {
          i_ += 3;
          push(TokenType::Trim, start).trim = TrimKind::All;
        } else {
          i_ += 2;
          push(TokenType::Trim, start).trim = TrimKind::Leading;
        }
      } else if (c == '[') {
        // A decimal mark starts a number only with a digit behind it, so ".5" is a number in
        // English syntax and ",5" in Spanish.
        err = lex_bracket();
      } else if (is_digit(c) || (c == decimal_ && is_digit(at(i_ + 1)))) {
        err = lex_number();
      } else {
        err = lex_other();
      }
      if (err) return core::Err{std::move(*err)};
    }
    // Eof is an empty token at the end of the text. Pushing it also removes a trailing blank when
    // blanks are dropped, since Eof is not a type that keeps one.
    const std::size_t end = i_;
    push(TokenType::Eof, end);
    return std::move(tokens_);
  }

 private:
  // The byte at `i`, or 0 past the end (no rule looks for a zero byte).
  char at(std::size_t i) const { return i < n_ ? text_[i] : '\0'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool starts_ref_part(char c) {
    return c == '$' || is_digit(c) || lexer_is_ascii_letter(static_cast<unsigned char>(c));
  }
  std::string slice(std::size_t from, std::size_t to) const { return std::string(text_.substr(from, to - from)); }

  // The character at byte `i` and the offset after it.
  char32_t char_at(std::size_t i, std::size_t& next) const {
    // The caller must make sure that i is inside the text; unlike at(), this reads the byte
    // unchecked.
    const unsigned char b = static_cast<unsigned char>(text_[i]);
    if (b < 0x80) {
      next = i + 1;
      return b;
    }
    next = i;
    return core::decode_utf8(text_, next);
  }

  // Appends a token from `start` to the current position; the caller fills its payload.
  TokenKind& push(TokenType type, std::size_t start) {
    // Whether a blank stays depends on both neighbours, so it is pushed first and judged when the
    // next token arrives. In "A1 B2" it stands between two words and stays; in "A1 + B2" the "+"
    // takes the slot of the first blank, and the second goes because an operator precedes it. A
    // blank at the very start has no left neighbour and goes too.
    if (drop_blanks_ && !tokens_.empty() && tokens_.back().kind.type == TokenType::Space) {
      const std::size_t n = tokens_.size();
      const bool keep = n >= 2 && keeps_space_before(tokens_[n - 2].kind.type) && keeps_space_after(type);
      if (!keep) {
        // The blank's slot takes the new token.
        Token& t = tokens_.back();
        // Setting the type and offsets is enough, because a Space token has no payload that could
        // be left behind.
        t.kind.type = type;
        t.start_offset = start;
        t.end_offset = i_;
        return t.kind;
      }
    }
    // The end offset is the current position, so rules advance i_ before they push. The reference
    // returned is good only until the next push, which may move the vector's contents.
    Token& t = tokens_.emplace_back();
    t.kind.type = type;
    t.start_offset = start;
    t.end_offset = i_;
    return t.kind;
  }
  void push_text(TokenType type, std::size_t start, std::string_view text) { push(type, start).text.append(text.data(), text.size()); }
  void push_text(TokenType type, std::size_t start, std::string&& text) { push(type, start).text = std::move(text); }

  static bool keeps_space_before(TokenType t) {
    return t == TokenType::Error || t == TokenType::Word || t == TokenType::Struct || t == TokenType::RParen;
  }
  static bool keeps_space_after(TokenType t) {
    return t == TokenType::Error || t == TokenType::Word || t == TokenType::Sheet || t == TokenType::Func ||
           t == TokenType::LParen;
  }

  // Copies the text in pieces between quotes: for "a""b" it appends a, then one quote, then b.
  // Going byte by byte is fine in UTF-8, where a quote byte never occurs inside a longer
  // character. The error points at the opening quote.
  std::optional<ParseError> lex_text() {
    const std::size_t start = i_;
    std::string value;
    std::size_t j = i_ + 1;
    std::size_t piece = j;
    while (true) {
      if (j >= n_) return ParseError{"unterminated text", start};
      if (text_[j] == '"') {
        value.append(text_.substr(piece, j - piece));
        // A closing quote at the very end of the formula reads as a single one here, because at()
        // gives 0 past the end.
        if (at(j + 1) == '"') {
          value.push_back('"');
          j += 2;
          piece = j;
          continue;
        }
        ++j;
        break;
      }
      ++j;
    }
    i_ = j;
    push_text(TokenType::Text, start, std::move(value));
    return std::nullopt;
  }

  // Right after a word "#" is an operator, as in A1#; anywhere else it must begin an error
  // literal. With a blank between, as in "A1 #REF!", the last token is a Space, so the literal is
  // read.
  std::optional<ParseError> lex_hash() {
    const std::size_t start = i_;
    if (!tokens_.empty() && tokens_.back().kind.type == TokenType::Word && tokens_.back().end_offset == i_) {
      ++i_;
      push_text(TokenType::Op, start, std::string_view("#"));
      return std::nullopt;
    }
    const std::string_view rest = text_.substr(i_);
    for (std::size_t k = 0; k < std::size(kErrorLiterals); ++k) {
      if (starts_with_nocase(rest, kErrorLiterals[k])) {
        i_ += kErrorLiterals[k].size();
        // The index in the table becomes the enum value, so "#div/0!" at index 1 gives the second
        // ErrorKind. A literal inserted in the middle without the same change to the enum would
        // shift all those after it.
        push(TokenType::Error, start).error = static_cast<core::ErrorKind>(k);
        return std::nullopt;
      }
    }
    return ParseError{"unknown error literal", start};
  }

  // A doubled apostrophe stands for one, so 'It''s'! names the sheet It's.
  std::optional<ParseError> lex_quoted_sheet() {
    const std::size_t start = i_;
    std::string name;
    std::size_t j = i_ + 1;
    std::size_t piece = j;
    while (true) {
      if (j >= n_) return ParseError{"unterminated sheet name", start};
      if (text_[j] == '\'') {
        name.append(text_.substr(piece, j - piece));
        if (at(j + 1) == '\'') {
          name.push_back('\'');
          j += 2;
          piece = j;
          continue;
        }
        ++j;  // past the closing apostrophe
        break;
      }
      ++j;
    }
    // The "!" must follow at once, without a blank. The error position is where it was expected,
    // which can be the end of the text.
    if (j >= n_ || text_[j] != '!') return ParseError{"expected ! after sheet name", j};
    i_ = j + 1;
    TokenKind& kind = push(TokenType::Sheet, start);
    // The name is split at its first colon: 'Jan:Mar'! gives Jan as text and Mar as last_sheet.
    // Without a colon last_sheet stays unset, which marks a single sheet.
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) {
      kind.text = std::move(name);
    } else {
      kind.text = name.substr(0, colon);
      kind.last_sheet = name.substr(colon + 1);
    }
    return std::nullopt;
  }

  // Takes everything up to the matching bracket as one token, so "[[a],[b]]" gives the text
  // "[a],[b]". Only the outer pair is removed; inner brackets and escaping apostrophes stay in the
  // text for whoever reads it.
  std::optional<ParseError> lex_bracket() {
    const std::size_t start = i_;
    std::size_t depth = 0;
    std::size_t j = i_;
    while (j < n_) {
      const char c = text_[j];
      if (c == '\'') {
        // An escaped character is never counted, whatever its length.
        std::size_t next = j + 1;
        // Decoding steps over the whole escaped character, so the scan resumes on a character
        // boundary. An apostrophe at the end of the text just ends the loop, and the bracket is
        // reported as unbalanced.
        if (next < n_) char_at(next, next);
        j = next;
        continue;
      }
      if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (depth == 1) {
          i_ = j + 1;
          push_text(TokenType::Struct, start, text_.substr(start + 1, j - start - 1));
          return std::nullopt;
        }
        if (depth > 0) --depth;
      }
      ++j;
    }
    return ParseError{"unbalanced [", start};
  }

  std::optional<ParseError> lex_number() {
    const std::size_t start = i_;
    std::size_t j = i_;
    while (j < n_ && is_digit(text_[j])) ++j;
    // A number that starts with its decimal mark has no digits before it and cannot be a row.
    if (j > start) {
      // A row number in front of a whole-row range (1:3, 1.:3, 1:.3, 1:$3) is a word.
      std::size_t q = j;
      bool colon = false;
      if (at(q) == ':') {
        colon = true;
      } else if (at(q) == '.' && at(q + 1) == ':') {
        ++q;
        colon = true;
      }
      if (colon) {
        std::size_t k = q + 1;
        if (at(k) == '.') ++k;
        if (at(k) == '$') ++k;
        if (is_digit(at(k))) {
          // The word ends after the digits, even when a dot follows: in "1.:3" the word is "1",
          // and the main loop then finds ".:" as a trim operator. Without this look ahead the dot
          // would be taken as a decimal mark in English syntax.
          i_ = j;
          push_text(TokenType::Word, start, text_.substr(start, j - start));
          return std::nullopt;
        }
      }
    }
    // The number is rebuilt with "." as its decimal mark, whatever the syntax, because
    // read_decimal_number expects that form: "1,5" in Spanish becomes "1.5".
    std::string digits = slice(start, j);
    if (at(j) == decimal_) {
      digits.push_back('.');
      ++j;
      const std::size_t frac = j;
      while (j < n_ && is_digit(text_[j])) ++j;
      digits.append(text_.substr(frac, j - frac));
    }
    if (at(j) == 'e' || at(j) == 'E') {
      // An "e" belongs to the number only if a digit follows it, after an optional sign. Otherwise
      // j stays put, and "2e" gives the number 2 and then the word "e".
      std::size_t k = j + 1;
      if (at(k) == '+' || at(k) == '-') ++k;
      if (is_digit(at(k))) {
        while (k < n_ && is_digit(text_[k])) ++k;
        digits.append(text_.substr(j, k - j));
        j = k;
      }
    }
    i_ = j;
    // Up to 15 plain digits are a whole number that a double holds exactly.
    if (digits.size() <= 15 && digits.find_first_not_of("0123456789") == std::string::npos) {
      // The largest value here, 999999999999999, is below 2^53, so neither the sum nor the
      // conversion loses anything.
      std::int64_t v = 0;
      for (char d : digits) v = v * 10 + (d - '0');
      push(TokenType::Number, start).number = static_cast<double>(v);
      return std::nullopt;
    }
    // Fractions, exponents and longer digit runs come here. A value too large for a double, such
    // as 1e999, is an error, but one too small, such as 1e-999, reads as 0.
    const NumberReading reading = read_decimal_number(digits);
    if (reading.status == NumberReading::TooLarge) return ParseError{"number is too large", start};
    if (reading.status == NumberReading::Bad) return ParseError{"bad number `" + slice(start, j) + "`", start};
    push(TokenType::Number, start).number = reading.value;
    return std::nullopt;
  }

  // The position moves on before the push, so that the token covers its one character.
  std::optional<ParseError> single(TokenType type) {
    const std::size_t start = i_++;
    push(type, start);
    return std::nullopt;
  }

  // Separators are tested before words because the backslash, the column separator of Spanish
  // arrays, is also a word character.
  std::optional<ParseError> lex_other() {
    const std::size_t start = i_;
    const char c = text_[i_];
    switch (c) {
      case '(': return single(TokenType::LParen);
      case ')': return single(TokenType::RParen);
      case '{': ++brace_depth_; return single(TokenType::LBrace);
      case '}':
        // A stray "}" leaves the depth at 0; the unsigned count would otherwise wrap and every
        // later separator would be read as if inside an array.
        if (brace_depth_ > 0) --brace_depth_;
        return single(TokenType::RBrace);
      default: break;
    }
    // Both syntaxes give the same tokens, so the parser needs no separate rules: "{1,2;3,4}" in
    // English and "{1\2;3\4}" in Spanish both use Comma between columns and Semicolon between
    // rows. Outside braces the Spanish ";" separates arguments and so becomes Comma.
    if (brace_depth_ > 0) {
      if (c == array_col_) return single(TokenType::Comma);
      if (c == ';') return single(TokenType::Semicolon);
    } else if (!spanish_) {
      if (c == ',') return single(TokenType::Comma);
      if (c == ';') return single(TokenType::Semicolon);
    } else if (c == ';') {
      return single(TokenType::Comma);
    }
    switch (c) {
      case '%': case '&': case '*': case '+': case '-': case '/': case '=': case '@': case '^':
        ++i_;
        push_text(TokenType::Op, start, text_.substr(start, 1));
        return std::nullopt;
      case '<': {
        ++i_;
        // The longer operator is tried first, so "<=" is not split into "<" and "=". At the end of
        // the text at() gives 0 and the single sign is taken.
        const bool two = at(i_) == '=' || at(i_) == '>';
        i_ += two;
        push_text(TokenType::Op, start, std::string_view(text_.data() + start, two ? 2 : 1));
        return std::nullopt;
      }
      case '>': {
        ++i_;
        const bool two = at(i_) == '=';
        i_ += two;
        push_text(TokenType::Op, start, std::string_view(text_.data() + start, two ? 2 : 1));
        return std::nullopt;
      }
      case ':':
        // As with the leading dot, the trailing one counts only before a possible reference:
        // "A1:.B2" has a trim operator, other colons are plain.
        if (at(i_ + 1) == '.' && starts_ref_part(at(i_ + 2))) {
          i_ += 2;
          push(TokenType::Trim, start).trim = TrimKind::Trailing;
        } else {
          ++i_;
          push(TokenType::Colon, start);
        }
        return std::nullopt;
      default:
        break;
    }
    // The whole character is decoded before it is judged, so a message shows it complete and not
    // just its first byte.
    std::size_t next = 0;
    const char32_t ch = char_at(i_, next);
    if (is_formula_ident_char(ch)) return lex_word();
    std::string shown;
    core::append_utf8(shown, ch);
    return ParseError{"unexpected character `" + shown + "`", start};
  }

  // The end of the run of identifier characters from `j` (inside braces the run stops at the
  // array column separator).
  std::size_t word_end(std::size_t j) const {
    // The break at the separator matters in Spanish, where "{a\b}" would otherwise give one word.
    // The ASCII list repeats the one in is_formula_ident_char to save decoding, so the two have to
    // change together.
    while (j < n_) {
      const unsigned char b = static_cast<unsigned char>(text_[j]);
      if (brace_depth_ > 0 && text_[j] == array_col_) break;
      if (b < 0x80) {
        if (!lexer_is_ascii_letter(b) && !lexer_is_ascii_digit(b) && b != '$' && b != '.' && b != '?' && b != '\\' && b != '_') break;
        ++j;
        continue;
      }
      std::size_t next = 0;
      if (!is_formula_ident_char(char_at(j, next))) break;
      j = next;
    }
    return j;
  }

  // What follows the run decides its type, and the order of the tests counts. "Jan:Mar!" is tried
  // first, as its "!" comes only after a second run; "A1:B2" has none there and falls through to a
  // plain word.
  std::optional<ParseError> lex_word() {
    const std::size_t start = i_;
    const std::size_t j = word_end(i_);
    const char next = at(j);
    if (next == ':') {
      const std::size_t k = word_end(j + 1);
      if (k > j + 1 && at(k) == '!') {
        i_ = k + 1;
        TokenKind& kind = push(TokenType::Sheet, start);
        kind.text = slice(start, j);
        kind.last_sheet = slice(j + 1, k);
        return std::nullopt;
      }
    }
    if (next == '!') {
      i_ = j + 1;
      push_text(TokenType::Sheet, start, text_.substr(start, j - start));
      return std::nullopt;
    }
    // The Func token includes the "(", so no LParen follows it. As this comes before the test for
    // booleans, "TRUE(" is a function.
    if (next == '(') {
      i_ = j + 1;
      push_text(TokenType::Func, start, text_.substr(start, j - start));
      return std::nullopt;
    }
    const std::string_view run = text_.substr(start, j - start);
    // Before "[" the word is kept as a name. Only the English words are known here in either
    // syntax; VERDADERO comes out as a Word.
    if ((run.size() == 4 || run.size() == 5) && next != '[' &&
        (core::equals_ascii_nocase(run, "true") || core::equals_ascii_nocase(run, "false"))) {
      i_ = j;
      push(TokenType::Bool, start).boolean = run.size() == 4;
      return std::nullopt;
    }
    // In "A1.:B2" the run is "A1." and the dot is given back, leaving the word "A1". In "rate.:B2"
    // the part before the dot has no reference shape, so the dot stays in the name. The run is
    // never empty here, so back() is valid.
    if (next == ':' && run.back() == '.' && is_cell_or_line_ref(run.substr(0, run.size() - 1))) {
      i_ = j - 1;  // the "." starts a trim operator
      push_text(TokenType::Word, start, run.substr(0, run.size() - 1));
      return std::nullopt;
    }
    i_ = j;
    push_text(TokenType::Word, start, run);
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t n_;
  bool spanish_;
  bool drop_blanks_;
  char decimal_;
  char array_col_;
  std::vector<Token> tokens_;
  // Offset of the first byte not yet read.
  std::size_t i_ = 0;
  // Count of open braces; above 0 the array separators apply.
  std::size_t brace_depth_ = 0;
};

// Indexed by the enum value, so the names must stand in the order of TokenType.
const char* type_name(TokenType t) {
  static const char* const names[] = {"Number", "Text",      "Bool",  "Error",  "Word",   "Sheet", "Func",
                                      "Struct", "Op",        "LParen", "RParen", "LBrace", "RBrace", "Comma",
                                      "Semicolon", "Colon", "Trim",  "Space",  "Eof"};
  return names[static_cast<std::uint8_t>(t)];
}

void append_debug_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t from = pos;
    const char32_t c = core::decode_utf8(s, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else if (c == 0xFFFD) {
          core::append_utf8(out, c);  // an invalid byte shows as the replacement character
        } else {
          out.append(s.substr(from, pos - from));
        }
    }
  }
  out.push_back('"');
}

// One name longer than the table of literals: Circ has a name here although the lexer does not
// read it.
const char* error_kind_name(core::ErrorKind k) {
  static const char* const names[] = {"Null", "Div0", "Value", "Ref", "Name", "Num",
                                      "NA",   "GettingData", "Spill", "Calc", "Circ"};
  return names[static_cast<std::uint8_t>(k)];
}

const char* trim_kind_name(TrimKind k) {
  static const char* const names[] = {"Leading", "Trailing", "All"};
  return names[static_cast<std::uint8_t>(k)];
}

}  // namespace

// Compares only the payload that the type uses. Types without one, such as parentheses, are equal
// when their types are.
bool operator==(const TokenKind& a, const TokenKind& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case TokenType::Number: return a.number == b.number;
    case TokenType::Text:
    case TokenType::Word:
    case TokenType::Func:
    case TokenType::Struct:
    case TokenType::Op: return a.text == b.text;
    case TokenType::Sheet: return a.text == b.text && a.last_sheet == b.last_sheet;
    case TokenType::Bool: return a.boolean == b.boolean;
    case TokenType::Error: return a.error == b.error;
    case TokenType::Trim: return a.trim == b.trim;
    default: return true;
  }
}

core::Result<std::vector<Token>, ParseError> lex_formula(std::string_view text, bool spanish_syntax) {
  return Lexer(text, spanish_syntax, false).run();
}

// The storage is used up even when lexing fails, since the error result carries no vector back.
core::Result<std::vector<Token>, ParseError> lex_significant_tokens(std::string_view text, bool spanish_syntax,
                                                                    std::vector<Token> storage) {
  return Lexer(text, spanish_syntax, true, std::move(storage)).run();
}

// A sheet range shows as Sheet("Jan", Some("Mar")) and a single sheet as Sheet("Jan", None).
std::string token_debug_form(const TokenKind& kind) {
  std::string out = type_name(kind.type);
  switch (kind.type) {
    case TokenType::Number:
      out += '(';
      out += debug_number_text(kind.number);
      out += ')';
      break;
    case TokenType::Text:
    case TokenType::Word:
    case TokenType::Func:
    case TokenType::Struct:
    case TokenType::Op:
      out += '(';
      append_debug_string(out, kind.text);
      out += ')';
      break;
    case TokenType::Bool:
      out += kind.boolean ? "(true)" : "(false)";
      break;
    case TokenType::Error:
      out += '(';
      out += error_kind_name(kind.error);
      out += ')';
      break;
    case TokenType::Trim:
      out += '(';
      out += trim_kind_name(kind.trim);
      out += ')';
      break;
    case TokenType::Sheet:
      out += '(';
      append_debug_string(out, kind.text);
      out += ", ";
      if (kind.last_sheet) {
        out += "Some(";
        append_debug_string(out, *kind.last_sheet);
        out += ')';
      } else {
        out += "None";
      }
      out += ')';
      break;
    default:
      break;
  }
  return out;
}

// A parse message shows the token as the user wrote it, in backticks: "`#`", "`(`", "`Total`",
// "`2`", never the lexer's own names for its tokens.
std::string token_description(const TokenKind& kind) {
  std::string out = "`";
  switch (kind.type) {
    // Returned without the opening backtick, because the end of the formula is not text that could
    // be quoted.
    case TokenType::Eof: return "end of formula";
    case TokenType::Number: out += formula_number_text(kind.number); break;
    case TokenType::Text:
      out += '"';
      // Quotes inside the text are doubled again, undoing what lex_text did.
      for (char c : kind.text) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
      break;
    case TokenType::Bool: out += kind.boolean ? "TRUE" : "FALSE"; break;
    case TokenType::Error: out += core::error_literal(kind.error); break;
    case TokenType::Word: case TokenType::Op: out += kind.text; break;
    case TokenType::Sheet:
      out += kind.text;
      if (kind.last_sheet) {
        out += ':';
        out += *kind.last_sheet;
      }
      out += '!';
      break;
    case TokenType::Func: out += kind.text + "("; break;
    case TokenType::Struct: out += "[" + kind.text + "]"; break;
    case TokenType::LParen: out += '('; break;
    case TokenType::RParen: out += ')'; break;
    case TokenType::LBrace: out += '{'; break;
    case TokenType::RBrace: out += '}'; break;
    case TokenType::Comma: out += ','; break;
    case TokenType::Semicolon: out += ';'; break;
    case TokenType::Colon: out += ':'; break;
    case TokenType::Trim:
      out += kind.trim == TrimKind::Leading ? ".:" : kind.trim == TrimKind::Trailing ? ":." : ".:.";
      break;
    case TokenType::Space: out += ' '; break;
  }
  out += '`';
  return out;
}

bool is_formula_ident_char(char32_t c) {
  if (c < 0x80) {
    return lexer_is_ascii_letter(c) || lexer_is_ascii_digit(c) || c == '$' || c == '.' || c == '?' || c == '\\' || c == '_';
  }
  // Beyond ASCII, letters are accepted by their Unicode class, and so are digits and other number
  // characters such as "²".
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Checks the shape only, not whether the cell exists: "$A$1", "XFD", "$7" and "ZZZ99" pass, while
// "A$", "$" and empty text do not.
bool is_cell_or_line_ref(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  const std::size_t letters = i;
  while (i < text.size() && lexer_is_ascii_letter(static_cast<unsigned char>(text[i]))) ++i;
  const std::size_t letter_count = i - letters;
  if (letter_count == 0) {
    // "$7" or "12": digits only.
    const std::size_t digits = i;
    while (i < text.size() && lexer_is_ascii_digit(static_cast<unsigned char>(text[i]))) ++i;
    return i > digits && i == text.size();
  }
  // Column names have at most three letters, so a longer run is an ordinary name.
  if (letter_count > 3) return false;
  if (i == text.size()) return true;
  if (text[i] == '$') ++i;
  const std::size_t digits = i;
  while (i < text.size() && lexer_is_ascii_digit(static_cast<unsigned char>(text[i]))) ++i;
  return i > digits && i == text.size();
}

}  // namespace quorvel::formula
