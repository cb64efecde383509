/*
 * Turns a table's style text into cell formatting in three steps: the text is read as a family and
 * number, a small set of theme colours is derived from those, and the colours are laid over the
 * cell's own style according to its place in the table. Reading is lenient and falls back to
 * Medium 2, while the check of a built-in name is strict, so a text can yield a look without being
 * a valid name. No state is kept between calls. The workbook overload derives the look again on
 * each call; the other takes one already made.
 */
#include "engine/table_style.hpp"

#include "core/text.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

namespace {

constexpr std::uint8_t LIGHT_1 = 0;
constexpr std::uint8_t DARK_1 = 1;

model::Color theme(std::uint8_t slot, std::int16_t tint = 0) { return model::Color::from_theme(slot, tint); }

// Text that is not a number gives 2, as an absent number does, but a plain zero becomes 1. The
// result is therefore at least 1, which table_style_look relies on when it subtracts one. "+7"
// gives 7, "0" gives 1 and "7a" gives 2.
std::uint32_t parse_style_number(std::string_view rest) {
  if (rest.empty()) return 2;
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return 2;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 2;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value can't wrap however long the run of digits is;
    // 4294967296 already gives 2.
    if (value > UINT32_MAX) return 2;
  }
  return value == 0 ? 1 : static_cast<std::uint32_t>(value);
}

model::Fill solid(const model::Color& color) {
  model::Fill fill;
  fill.pattern = model::PatternType::Solid;
  fill.fg = color;
  return fill;
}

}  // namespace

// Upper and lower case matter in both the prefix and the family word. "TableStyleDark3" loses its
// prefix, matches Dark and leaves "3" for the number; "Light" alone gives (Light, 2).
TableStyleName parse_table_style_name(std::string_view text) {
  constexpr std::string_view PREFIX = "TableStyle";
  if (text.size() > 9 && text.substr(0, PREFIX.size()) == PREFIX) text.remove_prefix(PREFIX.size());
  constexpr std::pair<std::string_view, TableStyleFamily> FAMILIES[] = {
      {"Light", TableStyleFamily::Light}, {"Medium", TableStyleFamily::Medium}, {"Dark", TableStyleFamily::Dark}};
  for (const auto& [word, family] : FAMILIES) {
    if (text.substr(0, word.size()) == word) return TableStyleName{family, parse_style_number(text.substr(word.size()))};
  }
  return TableStyleName{};
}

// Stricter than parse_table_style_name: a sign, a leading zero, a third digit or a number above
// the family's count is refused. "Medium28" passes, while "Medium29", "Medium02" and "Medium+2" do
// not.
bool is_table_style_name(std::string_view text) {
  constexpr std::string_view PREFIX = "TableStyle";
  if (text.substr(0, PREFIX.size()) == PREFIX) text.remove_prefix(PREFIX.size());
  constexpr std::pair<std::string_view, std::uint32_t> FAMILIES[] = {{"Light", 21}, {"Medium", 28}, {"Dark", 11}};
  for (const auto& [word, count] : FAMILIES) {
    if (text.substr(0, word.size()) != word) continue;
    const std::string_view number = text.substr(word.size());
    if (number.empty()) return true;
    if (number.size() > 2 || number.front() == '0') return false;
    std::uint32_t n = 0;
    for (char c : number) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + std::uint32_t(c - '0');
    }
    return n >= 1 && n <= count;
  }
  return false;
}

bool is_known_table_style(const model::Workbook& workbook, std::string_view text) {
  if (is_table_style_name(text)) return true;
  for (const model::SharedSheet& sheet : workbook.sheets) {
    for (const model::Table& table : sheet->tables) {
      if (core::equals_ascii_nocase(table.style, text)) return true;
    }
    for (const model::PivotTable& pivot : sheet->pivots) {
      if (core::equals_ascii_nocase(pivot.style, text)) return true;
    }
  }
  return false;
}

TableStyleLook table_style_look(std::string_view text) {
  const TableStyleName name = parse_table_style_name(text);
  // Colours repeat every seven numbers. Medium 9 gives d = 8 % 7 = 1 and slot 4, the same as
  // Medium 2; numbers 1, 8 and 15 give d = 0 and take DARK_1 instead of an accent slot.
  const std::uint32_t d = (name.number - 1) % 7;
  const std::uint8_t accent = d == 0 ? DARK_1 : static_cast<std::uint8_t>(3 + d);
  const bool first_group = name.number <= 7;
  const model::Color band = d > 0 ? theme(accent, 800) : theme(LIGHT_1, -33);
  TableStyleLook look;
  switch (name.family) {
    case TableStyleFamily::Light:
      if (first_group) look.header_font_color = theme(accent, -250);
      else look.header_font_color = model::Color::automatic();
      look.band_fill = band;
      look.border_color = theme(accent);
      look.total_border_color = theme(accent);
      break;
    case TableStyleFamily::Medium:
      look.header_font_color = theme(LIGHT_1);
      look.header_fill = theme(accent);
      look.band_fill = band;
      if (!first_group) look.border_color = theme(accent, 400);
      look.total_border_color = theme(accent);
      break;
    case TableStyleFamily::Dark:
      look.header_font_color = theme(LIGHT_1);
      look.header_fill = theme(DARK_1);
      look.band_fill = theme(accent, -250);
      // Only this family sets a body fill. In the other two it stays absent, so data cells outside
      // a band keep the fill they had.
      look.body_fill = theme(accent);
      look.total_border_color = theme(LIGHT_1);
      break;
  }
  return look;
}

// A fill or font colour set on the cell itself wins over the look, while bold and the look's
// borders are laid over whatever the cell has.
model::Style table_cell_format(const model::Style& base, const TableStyleLook& look, std::string_view style_text,
                               const model::Table& table, std::uint32_t row, std::uint32_t col) {
  model::Style out = base;
  const core::RangeRef& r = table.range;
  const bool header = table.header_row && row == r.start.row;
  // In a table of one row with both flags set, the header wins.
  const bool total = !header && table.totals_row && row == r.end.row;
  const bool own_fill = base.fill.pattern != model::PatternType::None;
  const bool own_font_color = !base.font.color.is_auto();
  if (header) {
    if (!own_fill && look.header_fill) out.fill = solid(*look.header_fill);
    if (!own_font_color && look.header_font_color) out.font.color = *look.header_font_color;
    out.font.bold = base.font.bold || look.header_bold;
    if (look.border_color) out.borders.bottom = model::BorderLine{model::BorderStyle::Thin, *look.border_color};
  } else if (total) {
    out.font.bold = true;
    if (look.total_border_color) {
      out.borders.top = model::BorderLine{model::BorderStyle::Double, *look.total_border_color};
    }
  } else {
    const std::uint32_t first_data = table.header_row ? r.start.row + 1 : r.start.row;
    // Bands count from the first data row, so with a header in row 0, row 1 has i = 0 and is
    // banded. Header and total rows never get here, which keeps the unsigned subtraction from
    // wrapping.
    const std::uint32_t i = row - first_data;
    const std::uint32_t j = col - r.start.col;
    if (!own_fill) {
      const std::optional<model::Color>* fill = &look.body_fill;
      if (table.banded_rows && i % 2 == 0) fill = &look.band_fill;
      else if (table.banded_cols) fill = j % 2 == 0 ? &look.band_fill : &look.body_fill;
      if (*fill) out.fill = solid(**fill);
    }
    // A totals row takes the branch above, so this line is drawn only when the last row holds
    // data.
    if (look.border_color && row == r.end.row && style_text.find("Light") != std::string_view::npos) {
      out.borders.bottom = model::BorderLine{model::BorderStyle::Thin, *look.border_color};
    }
  }
  // Placed after the row branches so that the first and last columns are bold in header and total
  // rows too.
  if ((table.first_col && col == r.start.col) || (table.last_col && col == r.end.col)) out.font.bold = true;
  // White text goes on the dark fills only: the total row has none, and white there would not show.
  if (!header && !total && !own_font_color && style_text.size() >= 14 && style_text.substr(0, 14) == "TableStyleDark") {
    out.font.color = theme(LIGHT_1);
  }
  return out;
}

model::Style table_cell_format(const model::Workbook& workbook, std::size_t sheet_index, const model::Table& table,
                               std::uint32_t row, std::uint32_t col) {
  // A sheet index past the end falls back to the built-in default style instead of reading outside
  // the list.
  const model::Style& base = sheet_index < workbook.sheets.size()
                                 ? model::style_by_id(*workbook.styles,
                                                      model::effective_style_id(*workbook.sheets[sheet_index], row, col))
                                 : model::builtin_default_style();
  return table_cell_format(base, table_style_look(table.style), table.style, table, row, col);
}

}  // namespace quorvel::engine
