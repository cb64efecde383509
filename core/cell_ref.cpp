/*
 * Converts between A1 text and cell or range positions, which are held as 0-based numbers while
 * the text counts rows from 1. Reading is layered: the column and row parsers refuse what lies off
 * the sheet, parse_cell_ref_prefix joins them and hands back the text it did not use,
 * parse_cell_ref insists that nothing is left, and parse_a1 tries cells, then columns, then rows.
 * Nothing is shared between calls, and text that does not parse gives an empty optional.
 */
#include "core/cell_ref.hpp"

#include "core/absolute_cell.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quorvel::core {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view drop_dollar(std::string_view s) {
  if (!s.empty() && s[0] == '$') s.remove_prefix(1);
  return s;
}

// One or more ASCII digits whose value fits in 32 bits and names a row 1..1,048,576: the 0-based row.
std::optional<std::uint32_t> parse_row_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    // Without the overflow checks 4294967297 would wrap round to 1 and pass as the first row.
    if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, std::uint32_t(c - '0'), &v)) {
      return std::nullopt;
    }
  }
  if (v < 1 || v > ROW_COUNT) return std::nullopt;
  return v - 1;
}

}  // namespace

RangeRef RangeRef::spanning(CellRef a, CellRef b) {
  return RangeRef{{std::min(a.row, b.row), std::min(a.col, b.col)},
                  {std::max(a.row, b.row), std::max(a.col, b.col)}};
}

std::optional<RangeRef> RangeRef::intersection(const RangeRef& other) const {
  // The test must come first: for rectangles that are apart, the maximum of the starts lies beyond
  // the minimum of the ends.
  if (!overlaps(other)) return std::nullopt;
  return RangeRef{{std::max(start.row, other.start.row), std::max(start.col, other.start.col)},
                  {std::min(end.row, other.end.row), std::min(end.col, other.end.col)}};
}

RangeRef RangeRef::bounding(const RangeRef& other) const {
  return RangeRef{{std::min(start.row, other.start.row), std::min(start.col, other.start.col)},
                  {std::max(end.row, other.end.row), std::max(end.col, other.end.col)}};
}

std::string column_letters(std::uint32_t col) {
  char buf[8];
  std::size_t len = 0;
  // These digits run from 1 to 26 with no zero, hence the n - 1 in both steps. Column 27 starts as
  // n = 28: 27 % 26 gives "B", n becomes 1 and gives "A", and the reversal makes "AB". The 64-bit
  // n keeps col + 1 from wrapping, and a 32-bit column needs at most seven letters, so buf is
  // large enough.
  std::uint64_t n = std::uint64_t(col) + 1;
  while (n > 0) {
    buf[len++] = char('A' + (n - 1) % 26);
    n = (n - 1) / 26;
  }
  std::reverse(buf, buf + len);
  return std::string(buf, len);
}

std::optional<std::uint32_t> parse_column_letters(std::string_view letters) {
  // Three letters reach at most 18,278 (ZZZ), so n cannot overflow before the range test below.
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : letters) {
    if (!is_letter(c)) return std::nullopt;
    // Setting bit 0x20 lowers an ASCII letter, so both cases count alike: "AB" gives 1, then 1 *
    // 26 + 2 = 28, returned as column 27.
    n = n * 26 + std::uint32_t((c | 0x20) - 'a' + 1);
  }
  if (n < 1 || n > COL_COUNT) return std::nullopt;
  return n - 1;
}

std::optional<CellRefPrefix> parse_cell_ref_prefix(std::string_view text) {
  CellRefPrefix out;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') {
    out.col_absolute = true;
    ++i;
  }
  const std::size_t letters_start = i;
  while (i < text.size() && is_letter(text[i])) ++i;
  const auto col = parse_column_letters(text.substr(letters_start, i - letters_start));
  if (!col) return std::nullopt;
  if (i < text.size() && text[i] == '$') {
    out.row_absolute = true;
    ++i;
  }
  const std::size_t digits_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::size_t digits = i - digits_start;
  // The last row, 1,048,576, has seven digits. Leading zeros count towards the limit, so
  // "A00000001" is refused.
  if (digits < 1 || digits > 7) return std::nullopt;
  const auto row = parse_row_number(text.substr(digits_start, digits));
  if (!row) return std::nullopt;
  out.col = *col;
  out.row = *row;
  // rest points into the caller's characters and is valid only as long as they are. "$B7+1" gives
  // column 1, row 6, col_absolute set and "+1" as the rest.
  out.rest = text.substr(i);
  return out;
}

std::optional<CellRef> parse_cell_ref(std::string_view text) {
  const auto p = parse_cell_ref_prefix(text);
  if (!p || !p->rest.empty()) return std::nullopt;
  return CellRef{p->row, p->col};
}

std::string cell_ref_to_a1(CellRef cell) {
  return column_letters(cell.col) + std::to_string(std::uint64_t(cell.row) + 1);
}

void append_absolute_cell_text(std::string& out, CellRef cell) {
  out += '$';
  out += column_letters(cell.col);
  out += '$';
  out += std::to_string(std::uint64_t(cell.row) + 1);
}

std::string absolute_cell_text(CellRef cell) {
  std::string out;
  append_absolute_cell_text(out, cell);
  return out;
}

std::string range_ref_to_a1(const RangeRef& range) {
  // A range that spans the whole sheet in one direction is written without that direction: "B:C"
  // for columns 1 to 2, "5:5" for row 4. The whole sheet spans both and falls through to the last
  // line as "A1:XFD1048576".
  const bool whole_columns = range.start.row == 0 && range.end.row == MAX_ROW;
  const bool full_width = range.start.col == 0 && range.end.col == MAX_COL;
  if (!full_width) {
    if (whole_columns) return column_letters(range.start.col) + ":" + column_letters(range.end.col);
    if (range.start == range.end) return cell_ref_to_a1(range.start);
  } else if (!whole_columns) {
    return std::to_string(std::uint64_t(range.start.row) + 1) + ":" +
           std::to_string(std::uint64_t(range.end.row) + 1);
  }
  return cell_ref_to_a1(range.start) + ":" + cell_ref_to_a1(range.end);
}

std::optional<RangeRef> parse_a1(std::string_view input) {
  const std::string_view text = trim_white_space(input);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto cell = parse_cell_ref(text);
    if (!cell) return std::nullopt;
    return RangeRef::single(*cell);
  }
  const std::string_view left = text.substr(0, colon);
  const std::string_view right = text.substr(colon + 1);
  {
    // Both sides must have the same form, so "A1:B" matches none of the three blocks. Corners may
    // come in either order: "C3:A1" gives the same range as "A1:C3".
    const auto a = parse_cell_ref(left);
    const auto b = parse_cell_ref(right);
    if (a && b) return RangeRef::spanning(*a, *b);
  }
  {
    const auto a = parse_column_letters(drop_dollar(left));
    const auto b = parse_column_letters(drop_dollar(right));
    if (a && b) return RangeRef{{0, std::min(*a, *b)}, {MAX_ROW, std::max(*a, *b)}};
  }
  {
    const auto a = parse_row_number(drop_dollar(left));
    const auto b = parse_row_number(drop_dollar(right));
    if (a && b) return RangeRef{{std::min(*a, *b), 0}, {std::max(*a, *b), MAX_COL}};
  }
  return std::nullopt;
}

}  // namespace quorvel::core
