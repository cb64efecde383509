#pragma once
// The formula printer: an expression tree back to formula text (without the leading "=").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula/expr.hpp"

namespace quorvel::formula {

// How references print: A1, or R1C1 relative to a base cell (0-based).
struct RefStyle {
  enum class Kind : std::uint8_t { A1, R1C1 };
  Kind kind = Kind::A1;
  std::uint32_t base_row = 0;
  std::uint32_t base_col = 0;

  static RefStyle a1() { return RefStyle{}; }
  static RefStyle r1c1(std::uint32_t base_row, std::uint32_t base_col) {
    return RefStyle{Kind::R1C1, base_row, base_col};
  }
};

// Appends the text of the expression to `out`.
void print_formula(const Expr& expr, std::string& out, RefStyle style = RefStyle::a1());
std::string print_formula_a1(const Expr& expr);
// Appends the A1 text the tree has once shift_references(expr, rows, cols) moves it, without building
// the moved tree; false when a reference would leave the grid (the text appended is then not that
// tree's).
bool print_formula_shifted(const Expr& expr, std::string& out, std::int64_t rows, std::int64_t cols);

// A tree printed once with gaps where its references go, for printing it moved again and again (a
// column of formulas tested against the formula above them): `print` appends what
// print_formula_shifted appends and answers the same. The tree must outlive it.
class ShiftedPrinter {
 public:
  explicit ShiftedPrinter(const Expr& expr);
  bool print(std::string& out, std::int64_t rows, std::int64_t cols) const;
  // Whether `print` would answer true and append exactly `text`, compared in place: nothing
  // printed, nothing allocated.
  bool matches(std::string_view text, std::int64_t rows, std::int64_t cols) const;

  struct Gap {
    std::size_t at;          // in the fixed text
    const FormulaRef* ref;   // in the tree
    std::string_view sep;    // between the ends of an area (a static text)
  };

 private:
  std::string fixed_;
  std::vector<Gap> gaps_;
  // What `matches` compares: the text of every move with a gap for each relative row or column of
  // a reference, all else (sheet prefixes, absolute coordinates, separators) in `match_fixed_`.
  struct Coordinate {
    std::size_t at;         // in match_fixed_
    std::uint32_t index;    // the row or column, 0-based
    bool row;               // a row (digits) rather than a column (letters)
  };
  std::string match_fixed_;
  std::vector<Coordinate> coordinates_;
};

// The sheet name as written before "!": quoted (apostrophes doubled) when it needs it.
std::string quote_sheet_name(std::string_view name);
// The name between a quoted sheet name's apostrophes, each doubled apostrophe made single.
std::string unquote_sheet_name(std::string_view quoted);
bool sheet_name_needs_quoting(std::string_view name);

// One structured reference. With `shorthand` a this-row reference prints as [@Col]; without, the
// long [[#This Row],[Col]] form that workbook files carry.
std::string print_structured_ref(const StructuredRef& ref, bool shorthand);
// Apostrophes doubled, then "[", "]" and "#" escaped with an apostrophe.
std::string escape_column_name(std::string_view name);

// The text of one reference (sheet prefix and area) with ":" between its ends.
std::string print_reference(const FormulaRef& ref, RefStyle style = RefStyle::a1());

}  // namespace quorvel::formula
