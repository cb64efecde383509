#pragma once
// The BIFF8 formula decoder: a stored token list (reverse Polish, with its extra data for array
// constants) becomes a formula tree, or one short reason text saying why it cannot be taken over.
// References, names and 3-D references resolve through the workbook's link tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "formula/expr.hpp"
#include "xlsx/xls/globals.hpp"

namespace quorvel::xlsx {

enum class BiffFormulaKind : std::uint8_t { CellFormula = 0, SharedFormula = 1, NameFormula = 2 };

inline constexpr std::size_t BIFF_MAX_RGCE = 16'384;
inline constexpr std::uint64_t BIFF_MAX_DEPTH = 256;
inline constexpr std::size_t BIFF_MAX_STACK = 16'384;

struct BiffFunction {
  std::uint16_t number;
  const char* name;
  std::uint8_t fixed_args;  // 255: the count varies
};

// The tree, or the reason it cannot be decoded (a fixed text).
using BiffDecoded = std::variant<formula::ExprPtr, std::string_view>;

BiffDecoded decode_biff_formula(std::string_view rgce, std::string_view extra, std::uint32_t base_row,
                                std::uint32_t base_col, BiffFormulaKind kind, const BiffNameContext& context);

// Sheet of a 3-D reference: the sheets, Ref (an error value) or a reason.
struct BiffSheetRef {
  enum Kind : std::uint8_t { Sheet, RefError, Failure } kind = Sheet;
  formula::RefSheet sheet;
  std::string_view reason;
};
BiffSheetRef resolve_externsheet(const BiffNameContext& context, std::uint16_t xti);

const BiffFunction* find_biff_function(std::uint16_t number);
// "_xlfn." / "_xlws." dropped, ASCII letters upper-cased.
std::string user_function_name(std::string_view text);

}  // namespace quorvel::xlsx
