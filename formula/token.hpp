#pragma once
// Formula tokens and the lexer. Positions are byte offsets into the UTF-8 text, which carries no
// leading "=".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/value.hpp"
#include "formula/expr.hpp"

namespace quorvel::formula {

// The error of the lexer and the parser; shown to users as its message alone.
struct ParseError {
  std::string message;
  std::size_t position = 0;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Variant numbers 0 to 18.
enum class TokenType : std::uint8_t {
  Number, Text, Bool, Error, Word, Sheet, Func, Struct, Op, LParen, RParen, LBrace, RBrace, Comma,
  Semicolon, Colon, Trim, Space, Eof,
};

// A token's variant and payload. Only the fields of the variant are meaningful:
// Number: number; Text, Word, Func, Struct, Op: text; Sheet: text (first name) and last_sheet;
// Bool: boolean; Error: error; Trim: trim.
struct TokenKind {
  TokenType type = TokenType::Eof;
  double number = 0;
  std::string text;
  std::optional<std::string> last_sheet;
  bool boolean = false;
  core::ErrorKind error = core::ErrorKind::Null;
  TrimKind trim = TrimKind::Leading;

  static TokenKind of(TokenType type) {
    TokenKind k;
    k.type = type;
    return k;
  }
  static TokenKind with_text(TokenType type, std::string text) {
    TokenKind k;
    k.type = type;
    k.text = std::move(text);
    return k;
  }
  // Variant and payload equal; offsets play no part.
  friend bool operator==(const TokenKind& a, const TokenKind& b);
};

struct Token {
  TokenKind kind;
  std::size_t start_offset = 0;
  std::size_t end_offset = 0;
};

// Splits the text into tokens ending with exactly one Eof. `spanish_syntax` reads "," as the decimal
// separator, ";" as the argument separator and "\" as the array column separator.
core::Result<std::vector<Token>, ParseError> lex_formula(std::string_view text, bool spanish_syntax);

// The token as written, in backticks ("`)`", "`#`", "`SUM(`", "`2`"); "end of formula" for Eof.
std::string token_description(const TokenKind& kind);
// Word("Total"), LParen, Number(1.0), Sheet("Jan", Some("Mar")), Error(Ref), Trim(Leading), ...
std::string token_debug_form(const TokenKind& kind);

// Letters and digits in the Unicode sense, and "$", ".", "?", "\", "_".
bool is_formula_ident_char(char32_t c);
// A1, $A$1, A, $AB, 12, $7 (no range check).
bool is_cell_or_line_ref(std::string_view text);

}  // namespace quorvel::formula
