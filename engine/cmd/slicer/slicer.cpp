// The slicer commands' bodies, the values a slicer lists and its selection written into the sheet's
// autofilter as a values criterion on its column.

#include "engine/cmd/slicer/slicer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/slicer/handlers.hpp"
#include "engine/engine_error.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"

namespace quorvel::engine::slicer {

namespace slicer_impl {

// insert_slicer reports its parameter errors under this name, also when it runs as
// table.insertSlicer.
constexpr std::string_view INSERT = "insert.slicer";
constexpr std::string_view TOGGLE = "slicer.toggle";

// ASCII case is ignored. The pointer leads into the sheet's own table list, so it must not be kept
// across a change of that list; null means no such table.
const model::Table* table_named(const model::Sheet& sheet, std::string_view name) {
  for (const model::Table& t : sheet.tables) {
    if (core::equals_ascii_nocase(t.name, name)) return &t;
  }
  return nullptr;
}

// The sheet column a slicer slices, or none when its table or column is gone.
std::optional<std::uint32_t> sliced_column(const model::Sheet& sheet, const model::Slicer& s) {
  const model::Table* table = table_named(sheet, s.table);
  if (table == nullptr) return std::nullopt;
  const std::optional<std::size_t> index = model::table_column_index(*table, s.column);
  if (!index) return std::nullopt;
  // The column's index counts from the table's left edge: a table starting at column 2 with index
  // 3 gives sheet column 5.
  return table->range.start.col + std::uint32_t(*index);
}

// A number too large for 32 bits becomes the largest value instead of wrapping to a small one.
// Negative numbers, fractions and other types read as absent.
std::optional<std::uint32_t> get_u32_param(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) {
    return std::uint32_t(std::min<std::uint64_t>(v->get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()));
  }
  // The JSON library stores signed and unsigned integers as separate types, so a value built from
  // a signed integer needs this second branch.
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    return std::uint32_t(std::min<std::int64_t>(v->get<std::int64_t>(), std::numeric_limits<std::uint32_t>::max()));
  }
  return std::nullopt;
}

// Names a slicer twice: by position, for direct access to the list, and by id, for the steps that
// search for it. It holds plain numbers, so a transaction can keep it without pointing into the
// old model.
struct SlicerAt {
  std::size_t sheet = 0;
  std::size_t position = 0;
  std::uint32_t id = 0;
};

core::Result<SlicerAt, EngineError> resolve_slicer(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  // An active index past the sheet list is answered like a missing book, so the indexing below
  // stays in range.
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = book->model->active_sheet;
  const std::vector<model::Slicer>& list = book->model->sheets[sheet_index]->slicers;
  const auto none = [] { return core::Err{invalid_params("slicer", "no slicer on this sheet")}; };
  if (const std::optional<std::uint32_t> id = get_u32_param(params, "slicer")) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == *id) return SlicerAt{sheet_index, i, *id};
    }
    return none();
  }
  if (list.empty()) return none();
  // Without an id the last in the list is meant, which is the newest one as insert_slicer appends.
  return SlicerAt{sheet_index, list.size() - 1, list.back().id};
}

bool contains_nocase(const std::vector<std::string>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return core::equals_ascii_nocase(s, text); });
}

// The autofilter's offset for a sheet column, clamped at its first column.
std::uint32_t offset_in(const model::AutoFilter& filter, std::uint32_t column) {
  // Criteria store columns relative to the filter's left edge: with a filter from column 2, sheet
  // column 5 has offset 3.
  return column > filter.range.start.col ? column - filter.range.start.col : 0;
}

}  // namespace slicer_impl

// Walks the data rows from top to bottom and keeps the first spelling of each text. "North",
// "north", an empty cell and "South" give "North" and "South". An unknown sheet, table or column
// gives an empty list.
std::vector<std::string> table_column_values(const model::Workbook& workbook, std::size_t sheet_index,
                                             std::string_view table_name, std::string_view column) {
  std::vector<std::string> out;
  if (sheet_index >= workbook.sheets.size()) return out;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  const model::Table* table = slicer_impl::table_named(sheet, table_name);
  if (table == nullptr) return out;
  const std::optional<std::size_t> index = model::table_column_index(*table, column);
  if (!index) return out;
  const std::uint32_t col = table->range.start.col + std::uint32_t(*index);
  const std::uint32_t first = table->range.start.row + (table->header_row ? 1 : 0);
  std::uint32_t last = table->range.end.row;
  if (table->totals_row) {
    // The row is unsigned, so 0 must be caught before the decrement.
    if (last == 0) return out;
    --last;
  }
  std::vector<std::string> seen;  // ASCII-folded forms, parallel to out
  // When the table has no data rows, last lies below first and the loop does not run.
  for (std::uint32_t r = first; r <= last && r >= first; ++r) {
    // Compares what the cells show, not their stored values, so two numbers that are formatted to
    // the same text are one item.
    std::string shown = display::shown_text(workbook, sheet, r, col);
    if (shown.empty()) continue;
    std::string folded = core::ascii_lower(shown);
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
    seen.push_back(std::move(folded));
    out.push_back(std::move(shown));
  }
  return out;
}

// Carries the slicer's selection over to the sheet's autofilter. Callers store the new selection
// in the same working copy first, since it is read from there. If the slicer, its table or its
// column is not found, the filter is left alone.
void apply_slicer_selection(model::Workbook& workbook, std::size_t sheet_index, std::uint32_t slicer_id) {
  model::Sheet* sheet = model::sheet_mut(workbook, sheet_index);
  if (sheet == nullptr) return;
  const model::Slicer* s = nullptr;
  for (const model::Slicer& candidate : sheet->slicers) {
    if (candidate.id == slicer_id) s = &candidate;
  }
  if (s == nullptr) return;
  const model::Table* table = slicer_impl::table_named(*sheet, s->table);
  if (table == nullptr) return;
  const std::optional<std::size_t> index = model::table_column_index(*table, s->column);
  if (!index) return;
  const std::uint32_t column = table->range.start.col + std::uint32_t(*index);
  const std::optional<std::vector<std::string>> selected = s->selected;
  if (!sheet->autofilter) {
    // Over the header and data rows: the totals row is no data to filter.
    core::RangeRef range = table->range;
    const std::uint32_t first_data = range.start.row + (table->header_row ? 1 : 0);
    // With the header in row 0, data in rows 1 to 4 and totals in row 5, the filter covers rows 0
    // to 4. The row is only taken off while the range still reaches past the first data row.
    if (table->totals_row && range.end.row > first_data) --range.end.row;
    sheet->autofilter = model::AutoFilter{range, {}};
  }
  model::AutoFilter& filter = *sheet->autofilter;
  const std::uint32_t offset = slicer_impl::offset_in(filter, column);
  // The old entry goes first, so that the column ends with at most one criterion.
  std::erase_if(filter.criteria, [&](const model::FilterEntry& e) { return e.column == offset; });
  // No selection means that all values pass, so no criterion is written. A selection that is
  // present but empty is something else and still writes one, with no values in it.
  if (selected) filter.criteria.push_back(model::FilterEntry{offset, model::FilterValues{*selected, false}});
  // Also runs when no criterion was added, because the one just erased may have been in force on
  // the rows.
  apply_autofilter(workbook, sheet_index);
}

// The way back from apply_slicer_selection: reads the filter that is set and makes the slicers'
// selections agree with it.
void show_filter_in_slicers(model::Workbook& workbook, std::size_t sheet_index) {
  if (sheet_index >= workbook.sheets.size() || workbook.sheets[sheet_index]->slicers.empty()) return;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  // Collected first and written at the end, so the writable sheet is asked for once, and not at
  // all when the slicers already agree with the filter.
  std::vector<std::pair<std::size_t, std::optional<std::vector<std::string>>>> changes;
  for (std::size_t i = 0; i < sheet.slicers.size(); ++i) {
    const model::Slicer& s = sheet.slicers[i];
    const std::optional<std::uint32_t> column = slicer_impl::sliced_column(sheet, s);
    if (!column) continue;
    // Cannot be null here: sliced_column has just found this table on the same sheet.
    const model::Table* table = slicer_impl::table_named(sheet, s.table);
    const model::FilterEntry* entry = nullptr;
    // The sheet's autofilter decides when it covers the column and meets the table; otherwise the
    // table's own filter does. Each counts from its own left edge: sheet column 5 is offset 2 in
    // an autofilter from column 3, but 1 in a table from column 4.
    if (sheet.autofilter && sheet.autofilter->range.start.col <= *column && *column <= sheet.autofilter->range.end.col &&
        sheet.autofilter->range.overlaps(table->range)) {
      entry = model::find_filter_entry(sheet.autofilter->criteria, *column - sheet.autofilter->range.start.col);
    } else if (!table->filter.empty()) {
      entry = model::find_filter_entry(table->filter, *column - table->range.start.col);
    }
    std::optional<std::vector<std::string>> next;
    if (entry != nullptr) {
      const auto* values = std::get_if<model::FilterValues>(&entry->criterion);
      // A criterion of another kind has no list of values to show, so the slicer keeps the
      // selection it has.
      if (values == nullptr) continue;
      const std::vector<std::string> items = table_column_values(workbook, sheet_index, s.table, s.column);
      // A filter that lists every item of the column is shown as no selection. That also holds
      // when the column has no items, since all_of is true for an empty list.
      const bool all = std::all_of(items.begin(), items.end(),
                                            [&](const std::string& v) { return slicer_impl::contains_nocase(values->values, v); });
      if (!all) next = values->values;
    }
    // Without an entry for the column, next is empty, so a selection left from an earlier filter
    // is cleared.
    if (next != s.selected) changes.emplace_back(i, std::move(next));
  }
  if (changes.empty()) return;
  model::Sheet* writable = model::sheet_mut(workbook, sheet_index);
  for (auto& [i, next] : changes) writable->slicers[i].selected = std::move(next);
}

CommandResult insert_slicer(Engine& engine, const Json& params) {
  using namespace slicer_impl;
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto sheet_arg = resolve_sheet_arg(engine, params);
  if (!sheet_arg.ok()) return core::Err{sheet_arg.error()};
  const std::size_t sheet_index = *sheet_arg;
  const model::Sheet& sheet = *book->model->sheets[sheet_index];
  const core::CellRef active = book->active_cell;

  const model::Table* table = nullptr;
  if (const auto name = get_str_param(params, "table")) {
    table = table_named(sheet, *name);
  } else {
    // Without `table`, the table under the active cell is taken, looked up on the sheet that the
    // arguments resolved to.
    table = model::table_at(sheet, active.row, active.col);
  }
  if (table == nullptr) return core::Err{EngineError::message("Select a cell inside a table first, or pass `table`.")};

  std::size_t column_index = 0;
  if (const auto name = get_str_param(params, "column")) {
    const std::optional<std::size_t> found = model::table_column_index(*table, *name);
    if (!found) return core::Err{invalid_params_owned(std::string(INSERT), "table has no column `" + std::string(*name) + "`")};
    column_index = *found;
  } else {
    if (table->columns.empty()) return core::Err{invalid_params(INSERT, "the table has no columns")};
    // Without `column`, the active cell's column is used if it lies within the table: from column
    // 2, active column 4 gives index 2. Elsewhere the first column stands. The test for an empty
    // list above keeps size() - 1 from wrapping.
    if (active.col >= table->range.start.col && active.col <= table->range.end.col) {
      column_index = std::min<std::size_t>(active.col - table->range.start.col, table->columns.size() - 1);
    }
  }
  if (column_index >= table->columns.size()) return core::Err{invalid_params(INSERT, "the table has no columns")};

  auto at = resolve_cell_arg(engine, params, "at", sheet_index);
  if (!at.ok()) return core::Err{at.error()};
  // The default place is level with the table's first row with one free column between: a table
  // ending at column 3 puts it in column 5. The min holds it on the sheet's last column.
  const core::CellRef place = at->value_or(
      core::CellRef{table->range.start.row, std::min<std::uint32_t>(table->range.end.col + 2, model::COL_LINE_COUNT - 1)});

  std::uint32_t columns = get_u32_param(params, "columns").value_or(1);
  // 0 becomes 1 and 25 becomes 10, so an odd count is adjusted and not refused.
  columns = std::clamp<std::uint32_t>(columns, 1, 10);
  const auto length = [&](std::string_view key, double fallback) {
    const double v = get_number_param(params, key).value_or(fallback);
    // NaN is caught first because its comparisons are all false and clamp would hand it through.
    // Other sizes are brought into range: a width of 20 becomes 60.
    return float(std::isnan(v) ? fallback : std::clamp(v, 60.0, 10'000.0));
  };

  model::Slicer s;
  // The slicer is built in full before the transaction, with its table and column copied by name,
  // so the edit does not depend on the table pointer into the committed model.
  s.id = model::next_object_id(*book->model);
  s.table = table->name;
  s.column = table->columns[column_index].name;
  s.caption = s.column;
  s.anchor = model::Anchor{place, 4, 4, length("width", 168), length("height", 200), model::AnchorMode::MoveOnly};
  s.columns = columns;
  const std::uint32_t id = s.id;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto writable = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!writable.ok()) return core::Err{writable.error()};
    (*writable)->slicers.push_back(s);
    return Json{{"slicer", id}};
  });
}

CommandResult toggle(Engine& engine, const Json& params) {
  using namespace slicer_impl;
  auto found = resolve_slicer(engine, params);
  if (!found.ok()) return core::Err{found.error()};
  const std::optional<std::string_view> value = get_str_param(params, "value");
  if (!value) return core::Err{invalid_params(TOGGLE, "missing `value`")};
  const bool multi = get_bool_param(params, "multi").value_or(false);
  const model::Workbook& workbook = *engine.active_book()->model;
  const model::Slicer& s = workbook.sheets[found->sheet]->slicers[found->position];
  const std::vector<std::string> values = table_column_values(workbook, found->sheet, s.table, s.column);
  // The value must be among the texts the column shows now, ASCII case ignored. The list also
  // covers rows that a filter hides, so a value that is filtered out can be switched on again.
  if (!contains_nocase(values, *value)) return core::Err{invalid_params(TOGGLE, "value is not in the column")};

  std::optional<std::vector<std::string>> next;
  if (multi) {
    // No selection stands for all values, so the first multi toggle starts from the full list and
    // takes one out: A, B, C with B toggled leaves A and C.
    std::vector<std::string> list = s.selected.value_or(values);
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const std::string& t) { return core::equals_ascii_nocase(t, *value); });
    if (it != list.end()) {
      list.erase(it);
    } else {
      list.emplace_back(*value);
    }
    // Toggling B again gives A, C, B, which covers the column, and the selection goes back to
    // none. The sizes must match too, so a list that still holds a value gone from the column does
    // not count as all.
    const bool all = list.size() == values.size() &&
                     std::all_of(values.begin(), values.end(), [&](const std::string& v) { return contains_nocase(list, v); });
    if (!all) next = std::move(list);
  } else {
    // A plain toggle selects just this value. On a value that is already the sole one selected, it
    // clears the selection instead.
    const bool only_this = s.selected && s.selected->size() == 1 && core::equals_ascii_nocase(s.selected->front(), *value);
    if (!only_this) next = std::vector<std::string>{std::string(*value)};
  }
  const SlicerAt where = *found;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto writable = sheet_mut_or_error(tx.workbook, where.sheet);
    if (!writable.ok()) return core::Err{writable.error()};
    (*writable)->slicers[where.position].selected = next;
    // Follows the assignment above, as it reads the selection from the slicer in the working copy.
    apply_slicer_selection(tx.workbook, where.sheet, where.id);
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

// Takes the selection away but keeps the slicer. With none left, apply_slicer_selection erases the
// column's criterion and adds no new one.
CommandResult clear(Engine& engine, const Json& params) {
  using namespace slicer_impl;
  auto found = resolve_slicer(engine, params);
  if (!found.ok()) return core::Err{found.error()};
  const SlicerAt where = *found;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto writable = sheet_mut_or_error(tx.workbook, where.sheet);
    if (!writable.ok()) return core::Err{writable.error()};
    (*writable)->slicers[where.position].selected.reset();
    apply_slicer_selection(tx.workbook, where.sheet, where.id);
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

CommandResult remove(Engine& engine, const Json& params) {
  using namespace slicer_impl;
  auto found = resolve_slicer(engine, params);
  if (!found.ok()) return core::Err{found.error()};
  const SlicerAt where = *found;
  const model::Sheet& sheet = *engine.active_book()->model->sheets[where.sheet];
  // Worked out before the edit, because the table and column names needed for it disappear with
  // the slicer.
  const std::optional<std::uint32_t> column = sliced_column(sheet, sheet.slicers[where.position]);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto writable = sheet_mut_or_error(tx.workbook, where.sheet);
    if (!writable.ok()) return core::Err{writable.error()};
    model::Sheet& s = **writable;
    std::erase_if(s.slicers, [&](const model::Slicer& x) { return x.id == where.id; });
    // The column's criterion goes with the slicer, as its selection would otherwise keep filtering
    // with no slicer to show it. If the table or column was not found, the criteria stay.
    if (s.autofilter && column) {
      const std::uint32_t offset = offset_in(*s.autofilter, *column);
      std::erase_if(s.autofilter->criteria, [&](const model::FilterEntry& e) { return e.column == offset; });
    }
    // Applied after the erase, so the rows are filtered by the criteria that remain.
    apply_autofilter(tx.workbook, where.sheet);
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::slicer
