/*
 * Helpers shared by the commands on whole rows and columns: they turn parameters into zero-based
 * line blocks, decide whether those lines may be changed, and tell whether an insertion would push
 * content off the sheet. A `columns` flag picks the axis throughout. Text comes before the
 * selection as the source of a block, and an explicit count overrides its size. Blocks are not
 * clipped to the sheet here, so callers compare them with the axis length themselves. The checks
 * only read the workbook; the one change to engine state is dropping the clipboard.
 */
#include "engine/cmd/sheet/line_tools.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/locked_cells.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"

namespace quorvel::engine::sheet {

namespace {

// Clamps instead of truncating: a plain cast would turn 4294967296 into 0.
std::uint32_t saturate(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t line_tools_axis_lines(bool columns) { return columns ? core::COL_COUNT : core::ROW_COUNT; }

}  // namespace

// There are three outcomes: an error, success with an empty optional when the key is absent, and
// success with a number. Callers test ok() first and the optional second.
core::Result<std::optional<std::uint64_t>, EngineError> whole_number_param(const Json& params, std::string_view key) {
  ParamReader read(params);
  const std::optional<std::int64_t> n = read.whole(key, 0);
  if (read.error()) return core::Err{*read.error()};
  if (!n) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*n));
}

// Accepts a JSON integer stored as signed or unsigned, as long as it is not negative. A negative
// number, a fraction, a string and an absent key all end in the same "missing" error.
core::Result<std::uint64_t, EngineError> required_index_param(const Json& params, std::string_view key,
                                                              std::string_view command) {
  const Json* v = find_param(params, key);
  if (v != nullptr && v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v != nullptr && v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(v->get<std::int64_t>());
  }
  return core::Err{invalid_params_owned(std::string(command), "missing `" + std::string(key) + "`")};
}

// The axis key wins over `range` when both are given. The result is a view, not a copy, so the
// parameters must outlive it.
core::Result<std::optional<std::string_view>, EngineError> line_text_param(const Json& params, bool columns) {
  ParamReader read(params);
  std::optional<std::string_view> axis = read.text(axis_key(columns));
  const std::optional<std::string_view> range = read.text("range");
  if (read.error()) return core::Err{*read.error()};
  return axis ? axis : range;
}

// For rows, "3:5" gives start 2 and count 3; with a `count` of 10 the start stays 2 and the count
// becomes 10. The block may reach past the end of the sheet.
core::Result<LineBlock, EngineError> resolve_line_block(const Engine& engine, const Json& params, bool columns) {
  const auto text_read = line_text_param(params, columns);
  if (!text_read.ok()) return core::Err{text_read.error()};
  const std::optional<std::string_view> text = *text_read;
  const auto count = whole_number_param(params, "count");
  if (!count.ok()) return core::Err{count.error()};
  core::RangeRef range;
  if (text) {
    const auto parsed = core::parse_a1(*text);
    if (!parsed) return core::Err{invalid_params(axis_key(columns), "not a range: " + std::string(*text))};
    range = *parsed;
  } else {
    const OpenWorkbook* book = engine.active_book();
    if (book == nullptr) return core::Err{EngineError::no_workbook()};
    range = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  }
  LineBlock block;
  block.start = columns ? range.start.col : range.start.row;
  block.count = (columns ? range.end.col : range.end.row) - block.start + 1;
  // A count of 0 is raised to 1, so a block never comes out empty this way.
  if (*count) block.count = std::max<std::uint32_t>(saturate(**count), 1);
  return block;
}

// Whether any line from `first` to `last`, both included, is locked through its line style.
bool find_line_with_style_flag(std::uint32_t first, std::uint32_t last, const model::StyleTable& styles,
                               const model::LineMap& lines) {
  // Lines without a record all read style 0: test it once, then only the records in the span.
  const bool default_locked = model::style_by_id(styles, 0).protection.locked;
  // Fewer records than lines means that some line falls back to style 0. For 10 to 14, three
  // unlocked records cover 3 of 5 lines, so the default style's flag decides; with five records it
  // has no say.
  std::uint64_t covered = 0;
  for (auto it = lines.lower_bound(first); it != lines.end() && it->first <= last; ++it) {
    ++covered;
    const std::uint32_t style = it->second.style.value_or(0);
    if (model::style_by_id(styles, style).protection.locked) return true;
  }
  return covered < std::uint64_t(last) - first + 1 && default_locked;
}

// An unprotected sheet allows everything. On a protected one, insertion needs only its permission,
// while deletion also needs every line and cell it would remove to be unlocked.
EngineStatus check_lines_editable(const Engine& engine, const Json& params, bool columns, std::uint32_t start,
                                  std::uint32_t count, bool insert) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  const model::Sheet& sheet = *wb.sheets[*index];
  if (!sheet.protection) return core::Unit{};
  const model::SheetProtection& p = *sheet.protection;
  const auto refuse = [] { return EngineStatus{core::Err{EngineError::message(std::string(PROTECTED_SHEET))}}; };
  if (insert) return (columns ? p.insert_columns : p.insert_rows) ? EngineStatus{core::Unit{}} : refuse();
  if (!(columns ? p.delete_columns : p.delete_rows)) return refuse();
  const std::uint64_t last_line = line_tools_axis_lines(columns) - 1;
  // A count of 0 is treated as one line, and the end is clipped to the sheet.
  const std::uint32_t last = saturate(std::min<std::uint64_t>(std::uint64_t(start) + (count == 0 ? 0 : count - 1), last_line));
  if (find_line_with_style_flag(start, last, *wb.styles, columns ? sheet.cols : sheet.rows)) return refuse();
  const core::RangeRef lines = columns ? core::RangeRef{{0, start}, {core::MAX_ROW, last}}
                                       : core::RangeRef{{start, 0}, {last, core::MAX_COL}};
  // Unlocked line styles are not enough, because a cell can carry a style of its own that locks
  // it.
  if (any_locked_cell(model::cells_in_range(sheet.cells, lines), *wb.styles)) return refuse();
  return core::Unit{};
}

void drop_clipboard_of_active_workbook(Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
  if (book != nullptr && engine.clipboard && engine.clipboard->book_id == book->id) engine.clipboard.reset();
}

// The highest line on the axis that holds something an insertion would move, or nothing for an
// empty sheet. Objects count by their anchor cell, not by how far they extend.
std::optional<std::uint32_t> last_moving_line(const model::Sheet& sheet, bool columns) {
  std::optional<std::uint32_t> last;
  auto see = [&](core::CellRef c) {
    const std::uint32_t v = columns ? c.col : c.row;
    if (!last || v > *last) last = v;
  };
  if (columns) {
    if (auto used = model::used_range(sheet)) see(used->end);
  } else {
    // The last stored row is the last band's last row with cells: no walk over the other rows.
    const model::BandMap& bands = sheet.cells.bands();
    if (!bands.empty()) {
      const auto& [index, band] = bands.back();
      // Searches the last band backwards for a row with cells. With band index 2 and offset 5, the
      // row is 2 * BAND_ROWS + 5.
      std::uint32_t off = model::BAND_ROWS - 1;
      while (off > 0 && band->rows[off].empty()) --off;
      see(core::CellRef{index * model::BAND_ROWS + off, 0});
    }
    // A spill area can end below the last stored row, so its end is counted separately.
    for (const auto& [anchor, area] : sheet.spill_areas) see(area.end);
  }
  for (const auto& [cell, _] : sheet.cell_pictures) see(cell);
  for (const auto& [cell, _] : sheet.comments) see(cell);
  for (const auto& [cell, _] : sheet.hyperlinks) see(cell);
  for (const model::Sparkline& s : sheet.sparklines) see(s.cell);
  auto anchor = [&](const model::Anchor& a) {
    // An absolute anchor is not tied to a cell, so inserted lines do not move it.
    if (a.mode != model::AnchorMode::Absolute) see(a.cell);
  };
  for (const model::Chart& c : sheet.charts) anchor(c.anchor);
  for (const model::Image& i : sheet.images) anchor(i.anchor);
  for (const model::Shape& s : sheet.shapes) anchor(s.anchor);
  for (const model::Slicer& s : sheet.slicers) anchor(s.anchor);
  return last;
}

// Content before `start` stays put and cannot be lost. On an axis of N lines with the last content
// at N - 3, inserting 2 lines puts it at N - 1, which still fits; inserting 3 puts it at N, past
// the end.
bool insertion_loses_data(const model::Sheet& sheet, bool columns, std::uint32_t start, std::uint32_t count) {
  const auto last = last_moving_line(sheet, columns);
  return last && *last >= start && std::uint64_t(*last) + count >= line_tools_axis_lines(columns);
}

// Turns zero-based inclusive lines into the text the row and column commands parse: 2 and 4 give
// "C:E" for columns and "3:5" for rows.
std::string lines_text(bool columns, std::uint32_t first, std::uint32_t last) {
  if (columns) return core::column_letters(first) + ":" + core::column_letters(last);
  return std::to_string(std::uint64_t(first) + 1) + ":" + std::to_string(std::uint64_t(last) + 1);
}

}  // namespace quorvel::engine::sheet
