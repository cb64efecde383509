#pragma once
// The text a cell shows, the formula text when the sheet shows formulas, whether protection hides a
// formula, the text an edit starts from (the entry form of a value), and the process-wide cache of
// parsed number formats.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry_text.hpp"
#include "core/value.hpp"
#include "model/workbook.hpp"
#include "numfmt/format_code.hpp"

namespace quorvel::display {

// The parsed format of a code, shared; parsed once and kept in one lock-guarded map that any thread
// may use. The map is emptied whole when a miss finds it holding more than 4,096 codes.
numfmt::SharedNumberFormat lookup_number_format(std::string_view code);
// How many codes the cache holds now.
std::size_t number_format_cache_size();

// The value through a parsed format, a repeat fill shown as one space.
std::string format_number_with(const core::Value& value, const numfmt::NumberFormat& format, bool date1904);
// The value through the code, a repeat fill shown as one space.
std::string format_number_with_code(const model::Workbook& workbook, const core::Value& value, std::string_view code);
// The value shown at the cell through the number format of its style in force.
std::string cell_display_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                              std::uint32_t col);
// On a protected sheet: the cell's formula (or the formula whose spill covers it) has a hidden style.
bool formula_hidden(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);
// The one rule of the formula view: the cell shows "=" and its formula text when the sheet shows
// formulas, the cell holds its own formula, lies in no other cell's spilled array and protection
// does not hide the formula. A view that writes the formula its own way (the grid, in the interface
// language) asks this; the others take shown_text.
bool formula_shown(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);
// The text the cell shows: "=" and the formula text when formula_shown, else the display text. Every
// view of a cell's text (the grid, autofit, find, inspection, exports, row heights) follows it.
std::string shown_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                       std::uint32_t col);
// How the cell's number format shows its value, for its entry form: Text for a text-formatted cell,
// else by the format's first section (the negative one for a negative number, when it has one).
core::EntryShape entry_shape(const model::Workbook& workbook, const model::Cell& cell);
// The text that, typed into the cell, gives back what it holds: "=" and the formula for a formula
// cell, else the entry form of its value (core::entry_text) for the shape of its format.
std::string cell_entry_text(const model::Workbook& workbook, const model::Cell& cell);
// The text an edit of the cell starts from: its entry text; empty for a picture in the cell and a
// cell not stored.
std::string cell_edit_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                           std::uint32_t col);
// The cell lies inside the spill area of an array formula anchored in another cell.
bool in_spill_range(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

}  // namespace quorvel::display
