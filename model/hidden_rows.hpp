#pragma once
// Which rows of a sheet are hidden, asked and changed by row spans. Every reader and writer of a row's
// hidden state goes through these, so that how the state is kept stays the model's own concern.

#include <cstdint>
#include <vector>

#include "model/geometry.hpp"

namespace quorvel::model {

struct Sheet;

// The rows first..last (both included).
struct RowRun {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const RowRun&, const RowRun&) = default;
};

bool row_hidden(const Sheet& sheet, std::uint32_t row);
// Whether `row` lies in one of `runs` (ascending and apart, as the functions here give them).
bool row_in_runs(const std::vector<RowRun>& runs, std::uint32_t row);
// The hidden rows among first..last, as runs of consecutive rows in ascending order, each cut to the
// span; none when first > last.
std::vector<RowRun> hidden_row_runs(const Sheet& sheet, std::uint32_t first, std::uint32_t last);
// The same over the records of either axis (a sheet's rows or its columns).
std::vector<RowRun> hidden_line_runs(const LineInfoMap& lines, std::uint32_t first, std::uint32_t last);
// How many of the rows first..last are hidden (0 when first > last).
std::uint64_t hidden_row_count(const Sheet& sheet, std::uint32_t first, std::uint32_t last);
// Whether the rows first..last are hidden exactly where hide[row - first] is set (`hide` holds
// last - first + 1 flags).
bool rows_hidden_as(const Sheet& sheet, std::uint32_t first, std::uint32_t last, const std::uint8_t* hide);

// Hides or shows every row first..last. A shown row keeps its record with its other settings, and a
// row shown already is left as it is; nothing changes when first > last.
void set_rows_hidden(Sheet& sheet, std::uint32_t first, std::uint32_t last, bool hidden);
// The rows first..last hidden where hide[row - first] is set and shown where it is not, the others as
// they were (`hide` holds last - first + 1 flags, else std::invalid_argument). A shown row keeps its
// record, unless `drop_plain` and the record says nothing else. Long spans are written side by side.
void set_rows_hidden_as(Sheet& sheet, std::uint32_t first, std::uint32_t last, const std::vector<std::uint8_t>& hide,
                        bool drop_plain);

}  // namespace quorvel::model
