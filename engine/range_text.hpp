#pragma once
// Range services that commands and the user interface share: the tab-separated text of a rectangle,
// the statistics of a selection, the current region around a cell and the absolute form of a
// reference on a named sheet. All of them only read the workbook.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// More cells than this and only the first 2,000 rows by 1,000 columns are written.
inline constexpr std::uint64_t TSV_CELL_LIMIT = 2'000'000;

// One line per visible row, each ended by a line feed; fields separated by tabs; a field holding a
// tab, a line feed or a double quote is quoted with its double quotes doubled. A sheet index outside
// the workbook gives the empty text.
std::string range_to_tsv(const model::Workbook& workbook, std::size_t sheet, const core::RangeRef& range);
// The field of one text: quoted when it needs to be.
std::string tsv_field(std::string_view text);

struct SelectionStats {
  std::uint64_t count = 0;
  std::uint64_t numeric = 0;
  double sum = 0;
  double min = 0;
  double max = 0;
  std::optional<double> average;
};

// Cells of the ranges counted once each, hidden rows skipped, bounded by the used range.
SelectionStats selection_stats(const model::Sheet& sheet, const std::vector<core::RangeRef>& ranges);
Json stats_to_json(const SelectionStats& stats);

// A stored cell with a value or a formula, or a position holding a spilled value.
bool is_occupied(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);
// The smallest rectangle around the cell with no occupied position in the ring around it.
core::RangeRef current_region(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

// "Name!$B$2" or "Name!$A$1:$B$3" for the reference text (any sheet prefix dropped); none when the
// text is not an A1 reference. The sheet name is inserted as given.
std::optional<std::string> to_absolute_sheet_ref(std::string_view sheet_name, std::string_view reference);
// The sheet name as formulas write it, "!" and both corners absolute, even for one cell
// ("Sheet1!$B$2:$B$5", "'My Data'!$A$1:$A$1").
std::string absolute_range_text(std::string_view sheet_name, const core::RangeRef& range);
// The sheet name as formulas write it, "!" and the cell absolute ("Sheet1!$B$1").
std::string absolute_cell_text(std::string_view sheet_name, const core::CellRef& cell);
// The same texts after a sheet part made once ("Sheet1!", "'My Data'!"), for many references.
std::string sheet_reference_prefix(std::string_view sheet_name);
std::string absolute_range_text_after(std::string_view prefix, const core::RangeRef& range);
std::string absolute_cell_text_after(std::string_view prefix, const core::CellRef& cell);

}  // namespace quorvel::engine
