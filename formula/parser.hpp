#pragma once
// The formula parser: formula text (with or without its leading "=") to an expression tree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "formula/expr.hpp"
#include "formula/token.hpp"

namespace quorvel::formula {

inline constexpr std::size_t MAX_FORMULA_CHARS = 8192;
inline constexpr std::size_t MAX_PARSE_DEPTH = 256;
inline constexpr std::size_t MAX_CALL_ARGUMENTS = 255;

// Parses a formula. One leading "=" is dropped; positions in errors count from after it.
core::Result<ExprPtr, ParseError> parse_formula(std::string_view text, bool spanish_syntax = false);

// ASCII upper case with one "_xlfn.", "_xlws." or "_xlfn._xlws." prefix removed; "_xludf." kept in
// lower case before the upper-cased rest.
std::string normalize_function_name(std::string_view name);

// A range node; two single cells (the right one without a sheet) merge into one range reference.
ExprPtr make_binary(BinaryOp op, ExprPtr left, ExprPtr right);

struct RowNumber {
  std::uint32_t row = 0;  // 0-based
  bool absolute = false;
};
// "$5" or "5" (1 to 1,048,576) as a 0-based row.
std::optional<RowNumber> parse_row_number(std::string_view text);

// Structured references: the table name (possibly empty) and the text between the outer brackets.
// Errors are messages; the parser attaches the position.
core::Result<ExprPtr, std::string> parse_structured_ref(std::string_view table, std::string_view bracket_text);
std::optional<TableSpecifier> parse_table_specifier(std::string_view text);
core::Result<std::string, std::string> unescape_column_name(std::string_view text);

}  // namespace quorvel::formula
