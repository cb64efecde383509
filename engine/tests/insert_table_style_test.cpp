// Table style names, the looks they give, and the format of each cell of a table.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/table_style.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::insert_table_style_test {

using model::Color;
using F = TableStyleFamily;

// Checks table styles in three steps: a style name read as family and number, the look that a name
// gives, and the format of a cell once that look is laid over its own style. The functions under
// test take plain values, so no engine or dispatcher is involved. Expected colours are built by
// this helper from a theme slot and a tint, and the cell tests share one fixed table whose style
// and options they vary.
Color theme(std::uint8_t slot, std::int16_t tint = 0) { return Color::from_theme(slot, tint); }

// The "TableStyle" prefix may be left out, but the family name is matched by case:
// "tablestylemedium9" is unknown and reads as Medium 2, like "Blue".
TEST(TableStyles, NamesReadAsFamilyAndNumber) {
  struct Case {
    const char* text;
    TableStyleName name;
  };
  // A number that cannot be read becomes 2, and 0 becomes 1. A plus sign is accepted and a minus
  // is not: "Dark+3" is 3, "Light-1" is 2. 4294967295 is the largest 32-bit value and is kept; one
  // more does not fit and gives 2. Trailing text spoils the number, so "Medium7x" is 2.
  const std::vector<Case> cases = {
      {"TableStyleMedium2", {F::Medium, 2}}, {"Medium2", {F::Medium, 2}},   {"Medium", {F::Medium, 2}},
      {"TableStyleLight0", {F::Light, 1}},   {"TableStyleDark+3", {F::Dark, 3}}, {"tablestylemedium9", {F::Medium, 2}},
      {"Blue", {F::Medium, 2}},              {"", {F::Medium, 2}},          {"TableStyleLight9", {F::Light, 9}},
      {"Dark3", {F::Dark, 3}},               {"Light-1", {F::Light, 2}},    {"Light+", {F::Light, 2}},
      {"Light4294967295", {F::Light, 4294967295u}}, {"Light4294967296", {F::Light, 2}}, {"Medium7x", {F::Medium, 2}},
      {"TableStyle", {F::Medium, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_table_style_name(c.text), c.name) << c.text;
}

TEST(TableStyles, Looks) {
  struct Case {
    const char* text;
    TableStyleLook look;
  };
  // The looks are filled by position, so reordering the struct's members would change what these
  // rows mean. The third entry is the fill of even bands, as the cell formats further down show
  // with theme(4, 800).
  const std::vector<Case> cases = {
      {"TableStyleMedium2", {theme(0), theme(4), theme(4, 800), std::nullopt, std::nullopt, theme(4), true}},
      {"TableStyleMedium9", {theme(0), theme(4), theme(4, 800), std::nullopt, theme(4, 400), theme(4), true}},
      {"TableStyleMedium8", {theme(0), theme(1), theme(0, -33), std::nullopt, theme(1, 400), theme(1), true}},
      {"TableStyleLight1", {theme(1, -250), std::nullopt, theme(0, -33), std::nullopt, theme(1), theme(1), true}},
      {"TableStyleLight8", {Color::automatic(), std::nullopt, theme(0, -33), std::nullopt, theme(1), theme(1), true}},
      {"TableStyleLight15", {Color::automatic(), std::nullopt, theme(0, -33), std::nullopt, theme(1), theme(1), true}},
      {"TableStyleLight9", {Color::automatic(), std::nullopt, theme(4, 800), std::nullopt, theme(4), theme(4), true}},
      {"TableStyleDark1", {theme(0), theme(1), theme(1, -250), theme(1), std::nullopt, theme(0), true}},
      {"TableStyleDark7", {theme(0), theme(1), theme(9, -250), theme(9), std::nullopt, theme(0), true}},
  };
  for (const Case& c : cases) EXPECT_EQ(table_style_look(c.text), c.look) << c.text;
  EXPECT_EQ(table_style_look("Blue"), table_style_look("TableStyleMedium2"));
}

// A table over B2:D6 (header row 2, data rows 3 to 6) on the first sheet.
model::Table table(std::string style) {
  model::Table t;
  t.name = "T";
  // Rows and columns count from zero, so {1, 1} is B2 and {5, 3} is D6.
  t.range = {{1, 1}, {5, 3}};
  t.columns.resize(3);
  t.style = std::move(style);
  return t;
}

// The cell's own fill and font colour win over the look, while bold is added on top: red header
// text stays red and still turns bold.
TEST(TableStyles, CellFormatsByPosition) {
  const model::Style plain = model::default_style();
  model::Style yellow = plain;
  yellow.fill = model::Fill{model::PatternType::Solid, Color::from_rgb(0xFFFF00), Color::automatic()};
  model::Style red_text = plain;
  red_text.font.color = Color::from_rgb(0xFF0000);
  struct Case {
    const char* label;
    std::string style;
    const model::Style* base;
    // Sheet coordinates, not offsets in the table: row 1 is the header, row 2 the first data row,
    // row 5 the last.
    std::uint32_t row, col;
    bool banded_cols;
    bool totals;
    std::optional<Color> fill;  // none: no fill pattern
    Color font;
    bool bold;
    model::BorderStyle top, bottom;
  };
  using B = model::BorderStyle;
  // Bands count from the first data row and first column. Row 2 is even and row 3 odd; an odd row
  // takes column bands when they are on, so on row 3 column 1 gets the even fill theme(1, -250)
  // and column 2 the odd fill theme(1). A light style draws a thin line under its last row, unless
  // a total row follows; that row has a double line on top.
  const std::vector<Case> cases = {
      {"medium header", "TableStyleMedium2", &plain, 1, 1, false, false, theme(4), theme(0), true, B::None, B::None},
      {"medium even band", "TableStyleMedium2", &plain, 2, 2, false, false, theme(4, 800), Color{}, false, B::None, B::None},
      {"medium odd row", "TableStyleMedium2", &plain, 3, 2, false, false, std::nullopt, Color{}, false, B::None, B::None},
      {"own fill wins", "TableStyleMedium2", &yellow, 2, 2, false, false, Color::from_rgb(0xFFFF00), Color{}, false,
       B::None, B::None},
      {"own font colour wins, still bold", "TableStyleMedium2", &red_text, 1, 1, false, false, theme(4),
       Color::from_rgb(0xFF0000), true, B::None, B::None},
      {"odd row takes column bands", "TableStyleDark1", &plain, 3, 2, true, false, theme(1), theme(0), false, B::None,
       B::None},
      {"odd row even column", "TableStyleDark1", &plain, 3, 1, true, false, theme(1, -250), theme(0), false, B::None,
       B::None},
      {"dark without prefix keeps text", "Dark3", &plain, 3, 2, false, false, theme(5), Color{}, false, B::None, B::None},
      {"light header line", "TableStyleLight9", &plain, 1, 2, false, false, std::nullopt, Color{}, true, B::None, B::Thin},
      {"light last row line", "TableStyleLight9", &plain, 5, 2, false, false, std::nullopt, Color{}, false, B::None,
       B::Thin},
      {"total row double line", "TableStyleLight9", &plain, 5, 2, false, true, std::nullopt, Color{}, true, B::Double,
       B::None},
      {"dark total row keeps dark text", "TableStyleDark1", &plain, 5, 2, false, true, std::nullopt, Color{}, true,
       B::Double, B::None},
      {"row above total has no line", "TableStyleLight9", &plain, 4, 2, false, true, theme(4, 800), Color{}, false,
       B::None, B::None},
  };
  for (const Case& c : cases) {
    model::Table t = table(c.style);
    t.banded_cols = c.banded_cols;
    t.totals_row = c.totals;
    // The name goes in beside the look because it matters by itself: "Dark3" fills the cell but
    // leaves the text colour alone, where "TableStyleDark1" sets it.
    const model::Style out = table_cell_format(*c.base, table_style_look(t.style), t.style, t, c.row, c.col);
    if (c.fill) {
      EXPECT_EQ(out.fill.pattern, model::PatternType::Solid) << c.label;
      EXPECT_EQ(out.fill.fg, *c.fill) << c.label;
    } else {
      EXPECT_EQ(out.fill.pattern, model::PatternType::None) << c.label;
    }
    EXPECT_EQ(out.font.color, c.font) << c.label;
    EXPECT_EQ(out.font.bold, c.bold) << c.label;
    EXPECT_EQ(out.borders.top.style, c.top) << c.label;
    EXPECT_EQ(out.borders.bottom.style, c.bottom) << c.label;
    // Parts the look does not cover, such as the font name, must come through from the base style.
    EXPECT_EQ(out.font.name, plain.font.name) << c.label;
  }
  // First and last columns are bold everywhere, header and total rows included.
  model::Table t = table("TableStyleMedium2");
  t.first_col = t.last_col = t.totals_row = true;
  for (std::uint32_t row : {1u, 3u, 5u}) {
    for (std::uint32_t col : {1u, 3u}) EXPECT_TRUE(table_cell_format(plain, table_style_look(t.style), t.style, t, row, col).font.bold);
    // The middle column is tested on the data row alone, since header and total rows are bold by
    // themselves.
    if (row == 3) EXPECT_FALSE(table_cell_format(plain, table_style_look(t.style), t.style, t, row, 2).font.bold);
  }
  // The workbook form reads the cell's style in force; a sheet index out of range uses the default.
  const model::Workbook wb = model::new_workbook();
  // Sheet 7 does not exist in a new workbook, yet the header fill still comes out.
  EXPECT_EQ(table_cell_format(wb, 7, t, 1, 2).fill.fg, theme(4));
  // C2 is empty in a new workbook, so its style in force equals the plain base.
  EXPECT_EQ(table_cell_format(wb, 0, t, 1, 2), table_cell_format(plain, table_style_look(t.style), t.style, t, 1, 2));
}

}  // namespace quorvel::engine::insert_table_style_test
