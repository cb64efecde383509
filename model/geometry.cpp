/*
 * Works out where a row or column lies, and which one lies at a given offset, from a default size
 * and sparse records of single lines. Some functions walk the records on every call; line_layout
 * sums them once so that line_offset can find an edge by binary search. Both treat the lines
 * between two records as a gap of default-sized lines, which needs the records in ascending order.
 * lines_with_hidden_flags rebuilds a record map in pieces that are filled separately and then
 * joined in line order.
 */
#include "model/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/run_tasks.hpp"

#include "model/workbook.hpp"

namespace quorvel::model {

// The hidden flag is tested first, so a hidden line can keep its own size in the record and have
// it back when shown.
double effective_line_size(const LineInfo& line, double default_size) {
  if (line.hidden) return 0;
  if (line.size) return double(*line.size);
  return default_size;
}

namespace {

float line_size(const LineMap& lines, std::uint32_t index, float default_size) {
  const LineInfo* line = lines.lookup(index);
  if (line == nullptr) return default_size;
  if (line->hidden) return 0.0f;
  return line->size ? *line->size : default_size;
}

double edge_offset(const LineMap& lines, std::uint32_t index, float default_size) {
  const double def = double(default_size);
  double offset = double(index) * def;
  for (auto it = lines.begin(); it != lines.end() && it->first < index; ++it) {
    offset += effective_line_size(it->second, def) - def;
  }
  return offset;
}

// A floored quotient as a line count: 0 for negative or not-a-number, at most 4,294,967,295.
std::uint64_t quotient_lines(double q) {
  // The negated test also catches not-a-number. The cap comes before the cast because converting a
  // double beyond the integer's range is undefined.
  if (!(q >= 0)) return 0;
  if (q >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint64_t>(q);
}

}  // namespace

float row_height(const Sheet& sheet, std::uint32_t row) {
  return line_size(sheet.rows, row, sheet.default_row_height);
}

float column_width(const Sheet& sheet, std::uint32_t col) {
  return line_size(sheet.cols, col, sheet.default_col_width);
}

double row_offset(const Sheet& sheet, std::uint32_t row) {
  return edge_offset(sheet.rows, row, sheet.default_row_height);
}

double column_offset(const Sheet& sheet, std::uint32_t col) {
  return edge_offset(sheet.cols, col, sheet.default_col_width);
}

LineLayout line_layout(const LineInfoMap& lines, float default_size, std::uint32_t line_count) {
  LineLayout layout;
  layout.default_size = double(default_size);
  layout.line_count = line_count;
  layout.entries.reserve(lines.size());
  double sum = 0;
  std::uint64_t next = 0;
  for (const auto& [index, line] : lines) {
    const double h = effective_line_size(line, layout.default_size);
    const double start = sum + double(index - next) * layout.default_size;
    layout.entries.push_back(LineLayoutEntry{start, index, h});
    sum = start + h;
    next = std::uint64_t(index) + 1;
  }
  return layout;
}

double line_offset(const LineLayout& layout, std::uint32_t index) {
  const auto& entries = layout.entries;
  // The first entry past the index; the one before it (if any) is the last entry at or before it.
  auto after = std::upper_bound(entries.begin(), entries.end(), index,
                                [](std::uint32_t k, const LineLayoutEntry& e) { return k < e.index; });
  if (after == entries.begin()) return double(index) * layout.default_size;
  const LineLayoutEntry& p = *std::prev(after);
  if (p.index == index) return p.start;
  // Past the last record before it, only default lines remain. For an entry at index 4 with start
  // 60 and size 50, and default 20, index 6 starts at 60 + 50 + 1 * 20 = 130.
  return p.start + p.size + double(index - p.index - 1) * layout.default_size;
}

std::uint32_t index_at_offset(double position, double default_size, const LineInfoMap& lines,
                              std::uint32_t line_count) {
  if (line_count == 0) return 0;
  const std::uint64_t last = line_count - 1;
  if (!(position > 0)) return 0;
  // Lines of a zero, negative or not-a-number default size (a damaged file) have no extent: a position
  // past the recorded lines then lies in the first line after them. Checked before any division.
  const bool default_positive = default_size > 0;
  double edge = 0;         // start offset of the next unrecorded line
  std::uint64_t next = 0;  // its index
  for (const auto& [index, line] : lines) {
    const double h = effective_line_size(line, default_size);
    const double start = double(index - next) * default_size + edge;
    // The position lies in the gap before this record, so its line is found by division from the
    // gap's start edge.
    if (position < start) {
      if (!default_positive) return std::uint32_t(std::min(next, last));
      const std::uint64_t k = next + quotient_lines(std::floor((position - edge) / default_size));
      return std::uint32_t(std::min(k, last));
    }
    // A hidden line has h = 0 and never passes this test, so a position on its edge goes on to a
    // later line. The cut to the last line covers records beyond line_count.
    if (position < start + h) return std::uint32_t(std::min<std::uint64_t>(index, last));
    next = std::uint64_t(index) + 1;
    edge = start + h;
  }
  if (!default_positive) return std::uint32_t(std::min(next, last));
  const std::uint64_t k = next + quotient_lines(std::floor((position - edge) / default_size));
  return std::uint32_t(std::min(k, last));
}

LineInfoMap lines_with_hidden_flags(const LineInfoMap& before, std::uint32_t first, std::uint32_t last,
                                    const std::vector<std::uint8_t>& hide, bool drop_plain) {
  // The length is widened before the 1 is added, so a span over the whole 32-bit range does not
  // wrap to 0.
  if (first > last || hide.size() != std::size_t(last - first) + 1) {
    throw std::invalid_argument("hidden flags do not match the lines");
  }
  using Chunk = LineInfoMap::chunk_type;
  constexpr std::uint32_t FLAG_PIECE_LINES = 65'536;
  // Rounds up: 65,536 lines give (65,535 + 65,536) / 65,536 = 1 piece, and 65,537 lines give 2.
  const std::size_t pieces = (std::size_t(last - first) + FLAG_PIECE_LINES) / FLAG_PIECE_LINES;
  // Each piece's records, in chunks of the map's own length: written side by side (writing a million
  // records is mostly the first touch of fresh pages), then taken whole.
  std::vector<std::vector<Chunk>> made(pieces);
  LineInfo fresh;
  fresh.hidden = true;
  core::run_tasks(core::row_piece_threads(pieces, core::LIST_WALK_THREADS), pieces, [&](unsigned, std::size_t piece) {
    const std::uint32_t from = first + std::uint32_t(piece) * FLAG_PIECE_LINES;
    // Added in 64 bits, since the piece's end could pass the 32-bit range before it is cut to the
    // last line.
    const std::uint32_t to = std::uint32_t(std::min<std::uint64_t>(last, std::uint64_t(from) + FLAG_PIECE_LINES - 1));
    std::vector<Chunk>& chunks = made[piece];
    const auto put = [&](std::uint32_t line, const LineInfo& info) {
      if (chunks.empty() || chunks.back().size() >= LineInfoMap::CHUNK_MAX) {
        chunks.emplace_back().reserve(LineInfoMap::CHUNK_MAX);
      }
      chunks.back().emplace_back(line, info);
    };
    // Each piece finds its own starting record and writes only to its own slot of `made`, so the
    // pieces share nothing that changes.
    auto record = before.lower_bound(from);
    for (std::uint32_t line = from;; ++line) {
      const bool hidden = hide[line - first] != 0;
      if (record != before.end() && record->first == line) {
        LineInfo kept = record->second;
        kept.hidden = hidden;
        // Compared after the new flag is set: a record that said only "hidden" becomes equal to a
        // default one when shown, and can then be dropped.
        if (!drop_plain || !(kept == LineInfo{})) put(line, kept);
        ++record;
      } else if (hidden) {
        put(line, fresh);
      }
      // Left from inside, before the increment, because a line at the top of the 32-bit range
      // would wrap to 0 and never end.
      if (line == to) break;
    }
  });
  LineInfoMap out;
  // The result is put together in ascending order: the records before the span, the pieces in span
  // order, then those after it.
  for (auto it = before.begin(); it != before.end() && it->first < first; ++it) out.emplace_hint(out.end(), it->first, it->second);
  for (std::vector<Chunk>& chunks : made) out.append_chunks(std::move(chunks));
  for (auto it = before.upper_bound(last); it != before.end(); ++it) out.emplace_hint(out.end(), it->first, it->second);
  return out;
}

}  // namespace quorvel::model
