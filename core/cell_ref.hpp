#pragma once
// Cell and range references and their A1 text (no sheet names; those belong to formulas).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::core {

inline constexpr std::uint32_t MAX_ROW = 1'048'575;  // 0-based last row
inline constexpr std::uint32_t MAX_COL = 16'383;     // 0-based last column (XFD)
inline constexpr std::uint32_t ROW_COUNT = MAX_ROW + 1;
inline constexpr std::uint32_t COL_COUNT = MAX_COL + 1;

struct CellRef {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const CellRef&, const CellRef&) = default;
  // Row-major order.
  friend auto operator<=>(const CellRef&, const CellRef&) = default;
};

struct RangeRef {
  CellRef start;
  CellRef end;
  friend bool operator==(const RangeRef&, const RangeRef&) = default;

  static RangeRef single(CellRef c) { return RangeRef{c, c}; }
  // The normalised rectangle spanned by two corners.
  static RangeRef spanning(CellRef a, CellRef b);
  bool contains(CellRef c) const {
    return c.row >= start.row && c.row <= end.row && c.col >= start.col && c.col <= end.col;
  }
  // Every cell of the other rectangle lies in this one.
  bool contains(const RangeRef& other) const {
    return other.start.row >= start.row && other.end.row <= end.row && other.start.col >= start.col &&
           other.end.col <= end.col;
  }
  // The rectangles share at least one cell.
  bool overlaps(const RangeRef& other) const {
    return start.row <= other.end.row && other.start.row <= end.row && start.col <= other.end.col &&
           other.start.col <= end.col;
  }
  // The cells both rectangles hold; none when they do not overlap.
  std::optional<RangeRef> intersection(const RangeRef& other) const;
  // The smallest rectangle that holds both.
  RangeRef bounding(const RangeRef& other) const;
  std::uint64_t rows() const { return std::uint64_t(end.row) - start.row + 1; }
  std::uint64_t cols() const { return std::uint64_t(end.col) - start.col + 1; }
  std::uint64_t cell_count() const { return rows() * cols(); }
  bool is_whole_columns() const { return start.row == 0 && end.row == MAX_ROW; }
  bool is_whole_rows() const { return start.col == 0 && end.col == MAX_COL; }
};

struct CellRefPrefix {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  bool col_absolute = false;
  bool row_absolute = false;
  std::string_view rest;  // the text after the row digits
};

std::string column_letters(std::uint32_t col);
// The 0-based column of 1-3 letters (either case), or nothing beyond XFD.
std::optional<std::uint32_t> parse_column_letters(std::string_view letters);
std::optional<CellRefPrefix> parse_cell_ref_prefix(std::string_view text);
std::optional<CellRef> parse_cell_ref(std::string_view text);
std::string cell_ref_to_a1(CellRef cell);
std::string range_ref_to_a1(const RangeRef& range);
std::optional<RangeRef> parse_a1(std::string_view text);

}  // namespace quorvel::core
