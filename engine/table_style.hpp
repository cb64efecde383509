#pragma once
// How a table looks: its style text read as a family and a number, the few theme colours that family
// and number give, and the format of one cell of the table from its own style and its place in it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/style.hpp"
#include "model/table.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::engine {

enum class TableStyleFamily : std::uint8_t { Light, Medium, Dark };

struct TableStyleName {
  TableStyleFamily family = TableStyleFamily::Medium;
  std::uint32_t number = 2;  // at least 1
  friend bool operator==(const TableStyleName&, const TableStyleName&) = default;
};

// An absent colour leaves the cell's own setting alone.
struct TableStyleLook {
  std::optional<model::Color> header_font_color;
  std::optional<model::Color> header_fill;
  std::optional<model::Color> band_fill;
  std::optional<model::Color> body_fill;
  std::optional<model::Color> border_color;  // under the header, and under the last row of Light styles
  std::optional<model::Color> total_border_color;  // the double line above the total row
  bool header_bold = true;
  friend bool operator==(const TableStyleLook&, const TableStyleLook&) = default;
};

// "TableStyleMedium2", "Medium2" and "Medium" alike give (Medium, 2); a text of no family gives it too.
TableStyleName parse_table_style_name(std::string_view text);
// Whether the text names one of the built-in table styles: "TableStyle" (or nothing) before Light1 to
// Light21, Medium1 to Medium28 or Dark1 to Dark11; a family word alone names its default number.
bool is_table_style_name(std::string_view text);
// Whether a table may take the style name: a built-in one, or one the workbook holds (a table or a
// pivot table of it has that style, read from its file or given there), ASCII case ignored.
bool is_known_table_style(const model::Workbook& workbook, std::string_view text);
TableStyleLook table_style_look(std::string_view text);
// The style to draw the cell of the table with: the cell's style in force with the table's look for
// the cell's position laid over it. The cell lies inside the table's range.
model::Style table_cell_format(const model::Workbook& workbook, std::size_t sheet_index, const model::Table& table,
                               std::uint32_t row, std::uint32_t col);
// The same from the cell's style in force and the look, already in hand.
model::Style table_cell_format(const model::Style& base, const TableStyleLook& look, std::string_view style_text,
                               const model::Table& table, std::uint32_t row, std::uint32_t col);

}  // namespace quorvel::engine
