// The fill rows: Fill Down, Right, Up and Left, AutoFill (the fill handle), Series and Flash Fill.

#include <nlohmann/json.hpp>

#include "engine/cmd/edit/fill_series.hpp"
#include "engine/cmd/edit/flash_fill.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// edit.autoFill's source and target, and the range of a fill direction after it is cut to the used
// range.
constexpr std::uint64_t FILL_COMMAND_CELL_LIMIT = 5'000'000;

// On success the list holds exactly one range, which is why callers take front() without a check.
// Further selected ranges are dropped, and an empty selection falls back to A1.
core::Result<std::vector<core::RangeRef>, EngineError> first_range_or_a1(const Engine& engine, const Json& params) {
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  if (ranges.value().empty()) return std::vector<core::RangeRef>{core::RangeRef::single(core::CellRef{0, 0})};
  return std::vector<core::RangeRef>{ranges.value().front()};
}

// The signs of dr and dc pick the edge line that serves as the source, while the target stays the
// whole range. engine::fill_series then works out the direction again by comparing the two ranges,
// so they must share the edge the fill starts from.
CommandResult fill_in_direction(Engine& engine, const Json& params, int dr, int dc) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto first = first_range_or_a1(engine, params);
  if (!first.ok()) return core::Err{first.error()};
  core::RangeRef range = first.value().front();
  const std::size_t si = sheet_index.value();
  // Whole columns or rows are cut to the used range before the size check below, so a full column
  // over a small table passes the limit. An unused sheet, or a selection outside the used range,
  // returns null without opening a transaction.
  if (range.is_whole_columns() || range.is_whole_rows()) {
    const OpenWorkbook* book = engine.active_book();
    if (book == nullptr) return core::Err{EngineError::no_workbook()};
    if (si >= book->model->sheets.size()) return Json(nullptr);
    const auto used = model::used_range(*book->model->sheets[si]);
    if (!used) return Json(nullptr);
    const auto cut = range.intersection(*used);
    if (!cut) return Json(nullptr);
    range = *cut;
  }
  if (range.cell_count() > FILL_COMMAND_CELL_LIMIT) return core::Err{invalid_params("edit.fill", "range too large")};
  core::RangeRef target = range;
  core::RangeRef source = range;
  if (dr > 0) {
    // A single selected row has no source of its own, so the target grows by the row above. With
    // B5:D5 the target becomes B4:D5 and the source B4:D4. In the top row nothing is added, source
    // and target are equal, and nothing is filled.
    if (range.start.row == range.end.row && range.start.row > 0) target.start.row -= 1;
    source = core::RangeRef{target.start, core::CellRef{target.start.row, target.end.col}};
  } else if (dc > 0) {
    // The same rule for columns: with C2:C6 selected, the target becomes B2:C6 and the source
    // B2:B6.
    if (range.start.col == range.end.col && range.start.col > 0) target.start.col -= 1;
    source = core::RangeRef{target.start, core::CellRef{target.end.row, target.start.col}};
  } else if (dr < 0) {
    source = core::RangeRef{core::CellRef{range.end.row, range.start.col}, range.end};
  } else {
    source = core::RangeRef{core::CellRef{range.start.row, range.end.col}, range.end};
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto status = engine::fill_series(tx, si, source, target, FillMode::Copy); !status.ok())
      return core::Err{status.error()};
    return Json(nullptr);
  });
}

}  // namespace

// The source may be left out and then comes from the selected ranges, but the target must be
// given. Malformed parameters are reported before the selection is looked up.
CommandResult auto_fill(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  ParamReader read(params);
  const std::optional<std::string_view> source_text = read.text("source");
  const std::optional<std::string_view> target_text = read.text("target");
  // The choices listed here must match the words fill_mode_from_text knows, because that function
  // turns any other word into Series.
  const FillMode mode =
      fill_mode_from_text(read.choice("mode", {"series", "alternate", "copy", "formats", "values"}).value_or("series"));
  std::optional<core::RangeRef> source;
  if (source_text) {
    source = core::parse_a1(*source_text);
    if (!source) read.refuse("source", "not a range: `" + std::string(*source_text) + "`");
  }
  std::optional<core::RangeRef> target;
  if (target_text) {
    target = core::parse_a1(*target_text);
    if (!target) read.refuse("target", "not a range: `" + std::string(*target_text) + "`");
  }
  // Past this point an empty source means that the parameter was absent, since text that failed to
  // parse has been refused above.
  if (read.error()) return core::Err{*read.error()};
  if (!source) {
    auto first = first_range_or_a1(engine, params);
    if (!first.ok()) return core::Err{first.error()};
    source = first.value().front();
  }
  if (!target) return core::Err{invalid_params("edit.autoFill", "missing `target`")};
  // The source is limited as well as the target, because engine::fill_series reads the source
  // cells of a line before it knows whether there is anything to fill.
  if (target->cell_count() > FILL_COMMAND_CELL_LIMIT || source->cell_count() > FILL_COMMAND_CELL_LIMIT) {
    return core::Err{invalid_params("edit.autoFill", "range too large")};
  }
  const std::size_t si = sheet_index.value();
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto status = engine::fill_series(tx, si, *source, *target, mode); !status.ok())
      return core::Err{status.error()};
    // The selection is set after the fill has succeeded. Source A1:A2 with target A1:A10 leaves
    // A1:A10 selected, with A1 as the start cell.
    tx.selection = Selection{{source->bounding(*target)}, source->start, source->start};
    return Json(nullptr);
  });
}

CommandResult fill_down(Engine& engine, const Json& params) { return fill_in_direction(engine, params, 1, 0); }
CommandResult fill_right(Engine& engine, const Json& params) { return fill_in_direction(engine, params, 0, 1); }
CommandResult fill_up(Engine& engine, const Json& params) { return fill_in_direction(engine, params, -1, 0); }
CommandResult fill_left(Engine& engine, const Json& params) { return fill_in_direction(engine, params, 0, -1); }

// This handler shares its name with engine::fill_series but does not use it: it gathers the
// options and passes them to run_series_fill, which extends the first cell of each line by a given
// step.
CommandResult fill_series(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto first = first_range_or_a1(engine, params);
  if (!first.ok()) return core::Err{first.error()};
  const core::RangeRef range = first.value().front();
  SeriesFillOptions options;
  ParamReader read(params);
  if (auto direction = read.choice("direction", {"columns", "rows"})) {
    options.by_rows = *direction == "rows";
  } else {
    // Without a direction the longer side wins: A1:E2 compares 4 with 1 and runs along rows. A
    // square such as A1:B2 compares 1 with 1 and runs down columns.
    options.by_rows = (range.end.col - range.start.col) > (range.end.row - range.start.row);
  }
  options.type = std::string(read.choice("type", {"linear", "growth", "date", "autofill"}).value_or("linear"));
  // The default step of 1 holds for growth too, where multiplying by 1 repeats the start value.
  // With no stop value the series runs to the end of the range.
  options.step = read.number("step").value_or(1);
  options.stop = read.number("stop");
  options.date_unit = std::string(read.choice("dateUnit", {"day", "weekday", "month", "year"}).value_or("day"));
  if (read.error()) return core::Err{*read.error()};
  const std::size_t si = sheet_index.value();
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto status = run_series_fill(tx, si, range, options); !status.ok()) return core::Err{status.error()};
    return Json(nullptr);
  });
}

// Just the top left cell of the first range matters, as the row and column handed to
// flash_fill_column. A count of zero filled cells is reported as an error, not as an empty
// success.
CommandResult flash_fill(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const core::CellRef anchor = ranges.value().empty() ? core::CellRef{0, 0} : ranges.value().front().start;
  const std::size_t si = sheet_index.value();
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto filled = flash_fill_column(tx, si, anchor.row, anchor.col);
    if (!filled.ok()) return core::Err{filled.error()};
    if (filled.value() == 0) return core::Err{EngineError::message(std::string(NO_PATTERN_MESSAGE))};
    Json out = Json::object();
    out["filled"] = filled.value();
    return out;
  });
}

}  // namespace quorvel::engine::edit
