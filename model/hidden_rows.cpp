/*
 * Reads and changes the hidden flags of row spans, which live in the sheet's sparse row records. A
 * row without a record counts as shown, so the queries over a span visit records, and only hiding
 * has to create them. Changes go through the sheet's shared map, either by editing it or by
 * replacing it with a newly built one.
 */
#include "model/hidden_rows.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/geometry.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

bool row_in_runs(const std::vector<RowRun>& runs, std::uint32_t row) {
  // Finds the first run that starts after the row, so only the run before it can hold the row.
  // With runs 2..4 and 8..9, row 5 is checked against 2..4 and fails.
  const auto after = std::upper_bound(runs.begin(), runs.end(), row,
                                      [](std::uint32_t r, const RowRun& run) { return r < run.first; });
  return after != runs.begin() && row <= std::prev(after)->last;
}

bool row_hidden(const Sheet& sheet, std::uint32_t row) {
  const LineInfo* line = sheet.rows.lookup(row);
  return line != nullptr && line->hidden;
}

std::vector<RowRun> hidden_row_runs(const Sheet& sheet, std::uint32_t first, std::uint32_t last) {
  return hidden_line_runs(sheet.rows, first, last);
}

std::vector<RowRun> hidden_line_runs(const LineInfoMap& lines, std::uint32_t first, std::uint32_t last) {
  std::vector<RowRun> runs;
  if (first > last) return runs;
  for (auto it = lines.lower_bound(first); it != lines.end() && it->first <= last; ++it) {
    if (!it->second.hidden) continue;
    // A run grows only when this record follows it directly; a shown or unrecorded row between
    // them starts a new run. Hidden rows 3, 4 and 6 give 3..4 and 6..6.
    if (!runs.empty() && runs.back().last + 1 == it->first) {
      runs.back().last = it->first;
    } else {
      runs.push_back(RowRun{it->first, it->first});
    }
  }
  return runs;
}

std::uint64_t hidden_row_count(const Sheet& sheet, std::uint32_t first, std::uint32_t last) {
  if (first > last) return 0;
  const LineInfoMap& lines = sheet.rows;
  std::uint64_t n = 0;
  for (auto it = lines.lower_bound(first); it != lines.end() && it->first <= last; ++it) n += it->second.hidden ? 1 : 0;
  return n;
}

bool rows_hidden_as(const Sheet& sheet, std::uint32_t first, std::uint32_t last, const std::uint8_t* hide) {
  if (first > last) return true;
  const LineInfoMap& lines = sheet.rows;
  auto record = lines.lower_bound(first);
  for (std::uint32_t row = first;; ++row) {
    // The record cursor moves in step with the rows, so each row needs one comparison and no
    // lookup.
    const bool has_record = record != lines.end() && record->first == row;
    if ((hide[row - first] != 0) != (has_record && record->second.hidden)) return false;
    if (has_record) ++record;
    // The test stands before the increment, which would wrap if the last row were the highest
    // 32-bit value.
    if (row == last) break;
  }
  return true;
}

void set_rows_hidden(Sheet& sheet, std::uint32_t first, std::uint32_t last, bool hidden) {
  if (first > last) return;
  if (!hidden) {
    // Only the hidden rows' records change: a sheet without any keeps its map unshared.
    const std::vector<RowRun> runs = hidden_row_runs(sheet, first, last);
    if (runs.empty()) return;
    // The runs hold row numbers rather than iterators, so they stay valid if editing replaces a
    // shared map.
    LineInfoMap& lines = sheet.rows.edit();
    for (const RowRun& run : runs) {
      for (auto it = lines.lower_bound(run.first); it != lines.end() && it->first <= run.last; ++it) it->second.hidden = false;
    }
    return;
  }
  LineInfoMap& lines = sheet.rows.edit();
  for (std::uint32_t row = first;; ++row) {
    // Indexing creates a default record for a row that has none, and an existing record keeps its
    // other settings.
    lines[row].hidden = true;
    if (row == last) break;
  }
}

void set_rows_hidden_as(Sheet& sheet, std::uint32_t first, std::uint32_t last, const std::vector<std::uint8_t>& hide,
                        bool drop_plain) {
  // The new map is complete before it is assigned, so mismatched flags throw while the sheet still
  // has its old records.
  sheet.rows = LineMap(lines_with_hidden_flags(std::as_const(sheet.rows).get(), first, last, hide, drop_plain));
}

}  // namespace quorvel::model
