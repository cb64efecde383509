#pragma once
// Row and column records and the geometry computed from them: sizes, edge offsets from the sheet's
// origin, a precomputed layout for fast offset lookups, and the line at a given offset.
// Sizes are pixels at 100 % zoom; sums and offsets are computed in doubles.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/line_records.hpp"
#include "model/shared_map.hpp"

namespace quorvel::model {

struct Sheet;

// The record of one row or one column; lines without one take the sheet's default size.
struct LineInfo {
  std::optional<float> size;          // the line's own height or width; none: the sheet's default
  bool hidden = false;                // a hidden line counts as size 0
  std::uint8_t outline = 0;           // outline (grouping) level
  bool collapsed = false;             // the outline group at this line is collapsed
  std::optional<std::uint32_t> style; // style id of the whole line, for its cells without a stored cell
  bool custom = false;                // the size was set explicitly rather than fitted
  friend bool operator==(const LineInfo&, const LineInfo&) = default;
};

// Row or column index -> record, in short sorted arrays (see line_records.hpp).
using LineInfoMap = ChunkedLineRecords<LineInfo>;
// The same, shared between copies of a sheet and copied on first write.
using LineMap = SharedMap<std::uint32_t, LineInfo, LineInfoMap>;

// The records with the lines first..last hidden where hide[line - first] is set and shown where it
// is not, the others as they were: a line's record takes its flag, and a hidden line without one gets
// one. A shown line keeps its record, unless `drop_plain` and the record says nothing else. Long spans
// are made in pieces side by side.
LineInfoMap lines_with_hidden_flags(const LineInfoMap& before, std::uint32_t first, std::uint32_t last,
                                    const std::vector<std::uint8_t>& hide, bool drop_plain);

inline constexpr std::uint32_t ROW_LINE_COUNT = 1'048'576;
inline constexpr std::uint32_t COL_LINE_COUNT = 16'384;

// 0 when hidden, else the line's own size, else the default.
double effective_line_size(const LineInfo& line, double default_size);

struct LineLayoutEntry {
  double start = 0;  // offset of the line's start edge
  std::uint32_t index = 0;
  double size = 0;  // effective size
  friend bool operator==(const LineLayoutEntry&, const LineLayoutEntry&) = default;
};

// A precomputed layout of one axis: one entry per recorded line, by ascending index.
struct LineLayout {
  std::vector<LineLayoutEntry> entries;
  double default_size = 0;
  std::uint32_t line_count = 0;
};

float row_height(const Sheet& sheet, std::uint32_t row);
float column_width(const Sheet& sheet, std::uint32_t col);
// Offset of the row's top edge (the column's left edge) from the sheet's origin.
double row_offset(const Sheet& sheet, std::uint32_t row);
double column_offset(const Sheet& sheet, std::uint32_t col);

LineLayout line_layout(const LineInfoMap& lines, float default_size, std::uint32_t line_count);
// The start offset of line `index`, the same value as row_offset / column_offset.
double line_offset(const LineLayout& layout, std::uint32_t index);
// The line that contains the position; a position on a boundary belongs to the line starting there.
// Never more than line_count - 1; 0 for a position at or before the origin.
std::uint32_t index_at_offset(double position, double default_size, const LineInfoMap& lines,
                              std::uint32_t line_count);

}  // namespace quorvel::model
