/*
 * Tests fill a Book through its helpers and hand its workbook to the pivot engine. Strings given
 * to cells are typed by typed_value, while set and set_text store exactly the value or text they
 * are given. Sheets are addressed by index, except in cells, which finds or creates them by name.
 * Addresses are dereferenced unchecked, so they must be valid A1 text.
 */
#pragma once
// A workbook built in code for the pivot engine tests: cells by A1 text, tables, names and formats.

#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot_testing {

// A number, TRUE/FALSE, an error literal, or else a text.
inline core::Value typed_value(std::string_view text) {
  if (text.empty()) return core::Value();
  double x = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  // The number must use up the whole string: 2024 is a number, but 12abc and three spaces stay
  // texts.
  if (ec == std::errc() && end == text.data() + text.size()) return core::Value::number(x);
  if (text == "TRUE" || text == "FALSE") return core::Value::boolean(text == "TRUE");
  if (const auto e = core::parse_error_literal(text)) return core::Value::error(*e);
  return core::text_value(text);
}

struct Book {
  model::Workbook wb = model::new_workbook();
  bool first_used = false;

  // The first unknown name renames the sheet a new workbook already has, so it gets index 0; later
  // unknown names append sheets.
  std::size_t sheet_named(std::string_view name) {
    if (const auto i = model::sheet_index(wb.sheets, name)) return *i;
    if (!first_used) {
      first_used = true;
      model::sheet_mut(wb, 0)->name = std::string(name);
      return 0;
    }
    return add_sheet(name);
  }
  std::size_t add_sheet(std::string_view name) {
    // Marks sheet 0 as taken, so that a later unknown name appends a sheet instead of renaming
    // that one.
    first_used = true;
    wb.sheets.push_back(model::share_sheet(model::new_sheet(name)));
    return wb.sheets.size() - 1;
  }
  // Fetched anew for every write, since an edit can replace the sheet's record; don't keep the
  // reference across edits.
  model::Sheet& sheet(std::size_t i) { return *model::sheet_mut(wb, i); }
  void cells(std::string_view sheet_name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::size_t s = sheet_named(sheet_name);
    for (const auto& [a1, text] : entries) {
      const core::CellRef at = *core::parse_cell_ref(a1);
      model::set_cell_value(sheet(s), at.row, at.col, typed_value(text));
    }
  }
  void set(std::size_t s, std::string_view a1, core::Value v) {
    const core::CellRef at = *core::parse_cell_ref(a1);
    model::set_cell_value(sheet(s), at.row, at.col, std::move(v));
  }
  void set_text(std::size_t s, std::string_view a1, std::string_view text) { set(s, a1, core::text_value(text)); }
  void format(std::size_t s, std::string_view a1, std::string_view code) {
    // Starts from a default style, so earlier styling of the cell is not merged in.
    model::Style style;
    style.set_num_fmt(code);
    const std::uint32_t id = model::intern_style(wb.styles.mut(), style);
    const core::CellRef at = *core::parse_cell_ref(a1);
    model::set_cell_style(sheet(s), at.row, at.col, id);
  }
  void add_table(std::size_t s, std::string name, std::string_view a1, bool header, bool totals) {
    model::Table t;
    // Ids run from 100 within a sheet: its third table gets 102.
    t.id = static_cast<std::uint32_t>(100 + sheet(s).tables.size());
    t.name = std::move(name);
    // The range includes the header and totals rows when the flags claim them.
    t.range = *core::parse_a1(a1);
    t.header_row = header;
    t.totals_row = totals;
    sheet(s).tables.push_back(std::move(t));
  }
  void add_name(std::string name, std::string formula) {
    wb.names.mut().push_back(model::DefinedName{std::move(name), std::nullopt, std::move(formula), "", false});
  }
};

}  // namespace quorvel::engine::pivot_testing
