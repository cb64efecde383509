#pragma once
// The lexer as the parser uses it: blanks that are not the intersection operator are dropped
// while lexing (a blank stays only between an operand end - error, word, bracketed part or ")" -
// and an operand start - error, word, sheet prefix, function or "(").

#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "formula/token.hpp"

namespace quorvel::formula {

// `storage`: a vector whose room the tokens may reuse (its contents are dropped).
core::Result<std::vector<Token>, ParseError> lex_significant_tokens(std::string_view text, bool spanish_syntax,
                                                                    std::vector<Token> storage = {});

}  // namespace quorvel::formula
