#include "engine/range_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/absolute_cell.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "formula/printer.hpp"
#include "engine/params.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

Json finite_or_null(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }


}  // namespace

std::string tsv_field(std::string_view text) {
  if (text.find_first_of("\t\n\"") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::string range_to_tsv(const model::Workbook& workbook, std::size_t sheet_index, const core::RangeRef& range) {
  if (sheet_index >= workbook.sheets.size()) return std::string();
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  core::RangeRef r = range;
  if (r.cell_count() > TSV_CELL_LIMIT) {
    r.end.row = std::min(r.start.row, core::MAX_ROW - 1999) + 1999;
    r.end.col = std::min(r.start.col, core::MAX_COL - 999) + 999;
  }
  std::string out;
  for (std::uint32_t row = r.start.row;; ++row) {
    if (!model::row_hidden(sheet, row)) {
      for (std::uint32_t col = r.start.col;; ++col) {
        if (col != r.start.col) out += '\t';
        // A position without a formula whose value is empty shows nothing, whatever its format: the
        // blank parts of a large range are not formatted one position at a time.
        const model::Cell* cell = model::get_cell(sheet.cells, row, col);
        if ((cell != nullptr && cell->formula) || !model::value_at(sheet, row, col).is_empty()) {
          out += tsv_field(display::shown_text(workbook, sheet, row, col));
        }
        if (col == r.end.col) break;
      }
      out += '\n';
    }
    if (row == r.end.row) break;
  }
  return out;
}

SelectionStats selection_stats(const model::Sheet& sheet, const std::vector<core::RangeRef>& ranges) {
  SelectionStats stats;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  std::set<std::pair<std::uint32_t, std::uint32_t>> visited;
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  auto count = [&](std::uint32_t row, std::uint32_t col, const core::Value& value) {
    if (!visited.emplace(row, col).second) return;
    if (model::row_hidden(sheet, row)) return;
    if (value.is_empty()) return;
    ++stats.count;
    if (value.is_number()) {
      ++stats.numeric;
      stats.sum += value.as_number();
      lo = std::min(lo, value.as_number());
      hi = std::max(hi, value.as_number());
    }
  };
  for (const core::RangeRef& range : ranges) {
    if (!used) break;
    const std::optional<core::RangeRef> cut = range.intersection(*used);
    if (!cut) continue;
    for (const model::CellEntry& e : model::cells_in_range(sheet.cells, *cut)) count(e.row, e.col, e.cell.value);
    sheet.spill_values.for_each_in(*cut, [&](core::CellRef at, const core::Value& v) { count(at.row, at.col, v); });
  }
  if (stats.numeric > 0) {
    stats.min = lo;
    stats.max = hi;
    stats.average = stats.sum / double(stats.numeric);
  }
  return stats;
}

Json stats_to_json(const SelectionStats& stats) {
  Json out = Json::object();
  out["count"] = stats.count;
  out["numeric"] = stats.numeric;
  out["sum"] = finite_or_null(stats.sum);
  out["min"] = finite_or_null(stats.min);
  out["max"] = finite_or_null(stats.max);
  out["average"] = stats.average ? finite_or_null(*stats.average) : Json(nullptr);
  return out;
}

bool is_occupied(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (model::cell_has_content(sheet.cells, row, col)) return true;
  return sheet.spill_values.contains(core::CellRef{row, col});
}

core::RangeRef current_region(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  std::uint32_t top = row, bottom = row, left = col, right = col;
  auto row_occupied = [&](std::uint32_t r) {
    const std::uint32_t c0 = left == 0 ? 0 : left - 1;
    const std::uint32_t c1 = std::min(right + 1, core::MAX_COL);
    for (std::uint32_t c = c0; c <= c1; ++c) {
      if (is_occupied(sheet, r, c)) return true;
    }
    return false;
  };
  auto col_occupied = [&](std::uint32_t c) {
    const std::uint32_t r0 = top == 0 ? 0 : top - 1;
    const std::uint32_t r1 = std::min(bottom + 1, core::MAX_ROW);
    for (std::uint32_t r = r0; r <= r1; ++r) {
      if (is_occupied(sheet, r, c)) return true;
    }
    return false;
  };
  bool changed = true;
  while (changed) {
    changed = false;
    while (top > 0 && row_occupied(top - 1)) --top, changed = true;
    while (bottom < core::MAX_ROW && row_occupied(bottom + 1)) ++bottom, changed = true;
    while (left > 0 && col_occupied(left - 1)) --left, changed = true;
    while (right < core::MAX_COL && col_occupied(right + 1)) ++right, changed = true;
  }
  return core::RangeRef{{top, left}, {bottom, right}};
}

std::optional<std::string> to_absolute_sheet_ref(std::string_view sheet_name, std::string_view reference) {
  const SheetPrefix split = split_sheet_prefix(reference);
  const std::optional<core::RangeRef> range = core::parse_a1(core::trim_white_space(split.rest));
  if (!range) return std::nullopt;
  std::string out(sheet_name);
  out += '!';
  out += core::absolute_cell_text(range->start);
  if (range->start != range->end) {
    out += ':';
    out += core::absolute_cell_text(range->end);
  }
  return out;
}

namespace {

// Writes "$", the column letters, "$" and the 1-based row at `at`; gives the end.
char* write_absolute_corner(char* at, core::CellRef c) {
  char letters[4];
  std::size_t n = 0;
  for (std::uint32_t col = c.col + 1; col > 0; col = (col - 1) / 26) letters[n++] = char('A' + (col - 1) % 26);
  *at++ = '$';
  while (n > 0) *at++ = letters[--n];
  *at++ = '$';
  char digits[12];
  std::size_t k = 0;
  for (std::uint64_t row = std::uint64_t(c.row) + 1; row > 0; row /= 10) digits[k++] = char('0' + row % 10);
  while (k > 0) *at++ = digits[--k];
  return at;
}

// The longest corner: "$XFD$1048576".
constexpr std::size_t CORNER_ROOM = 12;

}  // namespace

std::string sheet_reference_prefix(std::string_view sheet_name) {
  return formula::sheet_name_needs_quoting(sheet_name) ? formula::quote_sheet_name(sheet_name) + "!"
                                                       : std::string(sheet_name) + "!";
}

std::string absolute_range_text_after(std::string_view prefix, const core::RangeRef& range) {
  char corners[2 * CORNER_ROOM + 1];
  char* end = write_absolute_corner(corners, range.start);
  *end++ = ':';
  end = write_absolute_corner(end, range.end);
  std::string out;
  out.reserve(prefix.size() + std::size_t(end - corners));
  out.append(prefix).append(corners, end);
  return out;
}

std::string absolute_cell_text_after(std::string_view prefix, const core::CellRef& cell) {
  char corner[CORNER_ROOM];
  char* end = write_absolute_corner(corner, cell);
  std::string out;
  out.reserve(prefix.size() + std::size_t(end - corner));
  out.append(prefix).append(corner, end);
  return out;
}

std::string absolute_range_text(std::string_view sheet_name, const core::RangeRef& range) {
  return absolute_range_text_after(sheet_reference_prefix(sheet_name), range);
}

std::string absolute_cell_text(std::string_view sheet_name, const core::CellRef& cell) {
  return absolute_cell_text_after(sheet_reference_prefix(sheet_name), cell);
}

}  // namespace quorvel::engine
