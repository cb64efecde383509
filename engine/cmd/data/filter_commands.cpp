// The filter commands: AutoFilter on and off (or a table's buttons), one column's criterion, clearing
// and reapplying the criteria.

#include <utility>

#include <nlohmann/json.hpp>

#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/cmd/slicer/slicer.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "model/hidden_rows.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::data {

namespace {

// Turns the filter commands into edits of the active sheet: switching an AutoFilter or a table's
// buttons, setting or dropping one column's criterion, and clearing or rerunning the criteria. A
// command checks for an open book, settles its arguments, then changes the sheet inside
// run_edit_transaction. The shared state is the sheet's `autofilter`, a range plus criteria keyed
// by column offset, while the outcome sits in the rows' hidden flags. Criteria therefore change
// before apply_autofilter runs, and the slicers follow the filter state afterwards. Removing a
// filter must also give back the rows it hid, so the engine's book is asked which rows those were
// while the transaction's sheet is edited.
constexpr std::string_view FILTER_BY = "data.filterBy";

// Dereferences the active book without a test, so callers need an open one: filter, filter_by and
// filter_rerun check for it before they call this.
std::size_t filter_active_sheet(const Engine& engine) { return engine.active_book()->model->active_sheet; }

// Clears the hidden flag of every row that the sheet's filters hid (the rows hidden by hand elsewhere
// keep theirs); true when a row changed.
template <class Test>
bool filter_show_rows(model::Sheet& sheet, const Test& filtered_out) {
  // Runs are gathered first and changed after the walk, so the sheet is not altered while its
  // hidden runs are read. With hidden rows 3 to 6 of which the test accepts 3, 4 and 6, this ends
  // up as 3-4 and 6-6, and row 5 stays hidden.
  std::vector<model::RowRun> shown;
  for (const model::RowRun& run : model::hidden_row_runs(sheet, 0, UINT32_MAX)) {
    for (std::uint32_t row = run.first;; ++row) {
      if (filtered_out(row)) {
        if (!shown.empty() && shown.back().last + 1 == row) {
          shown.back().last = row;
        } else {
          shown.push_back(model::RowRun{row, row});
        }
      }
      // Leaving on equality, not on a `<=` condition, lets a run that ends at UINT32_MAX finish
      // before the counter wraps to 0.
      if (row == run.last) break;
    }
  }
  for (const model::RowRun& run : shown) model::set_rows_hidden(sheet, run.first, run.last, false);
  return !shown.empty();
}

// Flips the buttons of the table with this name; a name that matches no table changes no table and
// still succeeds. The name is taken by value, so the search inside the edit does not lean on the
// caller's table.
CommandResult filter_toggle_table_buttons(Engine& engine, std::size_t sheet_index, std::string name) {
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!sheet.ok()) return core::Err{sheet.error()};
    model::Sheet& s = **sheet;
    for (std::size_t k = 0; k < s.tables.size(); ++k) {
      // The search reads through a const view, and only the matching table is asked for by mut(),
      // so the others are not opened for writing.
      if (std::as_const(s.tables)[k].name != name) continue;
      model::Table& table = s.tables.mut(k);
      table.filter_button = !table.filter_button;
      if (!table.filter_button && s.autofilter && s.autofilter->range.overlaps(table.range)) {
        // The table's filter is the sheet's over its range: it goes with the buttons, and its rows
        // come back.
        const model::Sheet& before = *engine.active_book()->model->sheets[sheet_index];
        // Copied out because the reset below destroys the AutoFilter that holds the range.
        const core::RangeRef over = s.autofilter->range;
        const bool changed = filter_show_rows(s, [&](std::uint32_t row) {
          // The strict lower bound leaves out the range's first row, its header; the table body
          // further down starts at a data row and so uses `>=`.
          return row > over.start.row && row <= over.end.row && model::row_filtered_out(before, row);
        });
        s.autofilter.reset();
        if (changed) recalculate_all_formulas(tx);
      }
      if (!table.filter_button && !table.filter.empty()) {
        // The rows the table's own criteria hid come back with its buttons.
        const std::optional<core::RangeRef> body = model::table_data_rows(table);
        table.filter.clear();
        if (body) {
          const model::Sheet& before = *engine.active_book()->model->sheets[sheet_index];
          const bool changed = filter_show_rows(s, [&](std::uint32_t row) {
            // The question goes to the engine's book, because the edited table's criteria were
            // cleared just above and can no longer tell which rows they hid.
            return row >= body->start.row && row <= body->end.row && model::row_filtered_out(before, row);
          });
          if (changed) recalculate_all_formulas(tx);
        }
      }
      break;
    }
    slicer::show_filter_in_slicers(tx.workbook, sheet_index);
    return Json(nullptr);
  });
}

// Removes the sheet's AutoFilter after showing the rows that the engine's book reports as filtered
// out; a row hidden by hand that no filter excludes stays hidden.
CommandResult filter_remove(Engine& engine, std::size_t sheet_index) {
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!sheet.ok()) return core::Err{sheet.error()};
    const model::Sheet& before = *engine.active_book()->model->sheets[sheet_index];
    filter_show_rows(**sheet, [&](std::uint32_t row) { return model::row_filtered_out(before, row); });
    (*sheet)->autofilter.reset();
    slicer::show_filter_in_slicers(tx.workbook, sheet_index);
    recalculate_all_formulas(tx);
    return Json{{"filter", false}};
  });
}

// The switch-on path: an autofilter without criteria over the data range (a header row alone reaches
// down over the list below it).
CommandResult turn_on_autofilter(Engine& engine, const Json& params) {
  auto range = resolve_data_range(engine, params);
  if (!range.ok()) return core::Err{range.error()};
  core::RangeRef r = *range;
  const std::size_t sheet_index = filter_active_sheet(engine);
  const bool given = params.is_object() && params.contains("range");
  // Only an implied range grows, and only downwards: with A1:C1 resolved and a list reaching row
  // 20, the filter covers A1:C20. A `range` given by the caller is taken as it stands, even if it
  // is one row, and the columns are not widened in either case.
  if (!given && r.rows() == 1) {
    const model::Sheet& sheet = *engine.active_book()->model->sheets[sheet_index];
    const core::RangeRef region = current_region(sheet, r.start.row, r.start.col);
    if (region.end.row > r.start.row) r.end.row = region.end.row;
  }
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!sheet.ok()) return core::Err{sheet.error()};
    (*sheet)->autofilter = model::AutoFilter{r, {}};
    return Json{{"filter", true}, {"range", core::range_ref_to_a1(r)}};
  });
}

// Reads one criterion, the first that applies of `clear`, `values`, `custom`, `top` and
// `aboveAverage`, so `values` wins over a `custom` sent with it. None means the column is to have
// no criterion, which is also the result when no known key is present. A `values` that is not an
// array is passed over.
std::optional<model::FilterCriterion> filter_criterion_from(const Json& params) {
  if (get_bool_param(params, "clear") == true) return std::nullopt;
  if (const Json* values = find_param(params, "values"); values != nullptr && values->is_array()) {
    model::FilterValues v;
    for (const Json& item : *values) v.values.push_back(input_text_from_json(item));
    v.blanks = get_bool_param(params, "blanks").value_or(false);
    return v;
  }
  // Builds one half of a custom criterion. The first half exists in any case, with "=" for a
  // missing operator and empty text for a missing value; the second exists only when its operator
  // is given, so a lone `value2` is ignored.
  const auto condition = [](const Json& c, std::string_view op_key, std::string_view value_key, bool first) {
    std::optional<model::FilterCondition> out;
    const std::optional<std::string_view> op = get_str_param(c, op_key);
    if (!op && !first) return out;
    const Json* value = find_param(c, value_key);
    out = model::FilterCondition{std::string(op.value_or("=")), value != nullptr ? input_text_from_json(*value) : ""};
    return out;
  };
  if (const Json* custom = find_param(params, "custom"); custom != nullptr) {
    model::FilterCustom c;
    // The dereference relies on `first` being true, for which the lambda always fills its result.
    c.a = *condition(*custom, "op", "value", true);
    c.b = condition(*custom, "op2", "value2", false);
    c.and_ = get_bool_param(*custom, "and").value_or(true);
    return c;
  }
  if (const Json* top = find_param(params, "top"); top != nullptr) {
    model::FilterTop10 t;
    t.bottom = get_bool_param(*top, "bottom").value_or(false);
    t.percent = get_bool_param(*top, "percent").value_or(false);
    // Ten stands unless `count` is a whole number from 0 to UINT32_MAX: 25 gives 25 and 0 gives 0,
    // while -3, 2.5 and 5000000000 leave 10 without an error.
    t.count = 10;
    if (const Json* count = find_param(*top, "count"); count != nullptr) {
      if (count->is_number_unsigned() && count->get<std::uint64_t>() <= UINT32_MAX) {
        t.count = static_cast<std::uint32_t>(count->get<std::uint64_t>());
      } else if (count->is_number_integer() && count->get<std::int64_t>() >= 0 && count->get<std::int64_t>() <= UINT32_MAX) {
        t.count = static_cast<std::uint32_t>(count->get<std::int64_t>());
      }
    }
    return t;
  }
  // A given `false` still makes a criterion, one that carries false; only the absence of the flag
  // leads to none.
  if (const std::optional<bool> above = get_bool_param(params, "aboveAverage")) return model::FilterAboveAverage{*above};
  return std::nullopt;
}

}  // namespace

std::uint64_t count_hidden_rows(const model::Sheet& sheet) {
  return model::hidden_row_count(sheet, 0, UINT32_MAX);
}

std::vector<core::RangeRef> subtract_range(const core::RangeRef& a, const core::RangeRef& b) {
  if (!a.overlaps(b)) return {a};
  std::vector<core::RangeRef> out;
  // The rows shared by both ranges. The side pieces are held to them so that they do not overlap
  // the full-width bands: rows 0-9, columns 0-4 less rows 3-5, columns 1-2 gives rows 0-2 and 6-9
  // at full width, then rows 3-5 of column 0 and of columns 3-4. If B covers A, the result is
  // empty.
  const std::uint32_t top = std::max(a.start.row, b.start.row), bottom = std::min(a.end.row, b.end.row);
  if (a.start.row < b.start.row) out.push_back({a.start, {b.start.row - 1, a.end.col}});
  if (a.end.row > b.end.row) out.push_back({{b.end.row + 1, a.start.col}, a.end});
  if (a.start.col < b.start.col) out.push_back({{top, a.start.col}, {bottom, b.start.col - 1}});
  if (a.end.col > b.end.col) out.push_back({{top, b.end.col + 1}, {bottom, a.end.col}});
  return out;
}

CommandResult filter(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = filter_active_sheet(engine);
  const model::Sheet& sheet = *book->model->sheets[sheet_index];
  // The drop-down's "on": true switches a filter on over the range it names; "on": false only removes.
  const std::optional<bool> on = get_bool_param(params, "on");
  // The order of the cases decides the command. An explicit true comes first and skips the
  // toggles; the table under the active cell counts only when `on` is absent; then an existing
  // AutoFilter is removed. False with nothing to remove answers without an edit, and a plain
  // toggle with no filter switches one on.
  if (on == true) return turn_on_autofilter(engine, params);
  if (!on) {
    if (const model::Table* table = model::table_at(sheet, book->active_cell.row, book->active_cell.col)) {
      return filter_toggle_table_buttons(engine, sheet_index, table->name);
    }
  }
  if (sheet.autofilter) return filter_remove(engine, sheet_index);
  if (on == false) return Json{{"filter", false}};
  return turn_on_autofilter(engine, params);
}

CommandResult filter_by(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = filter_active_sheet(engine);
  if (auto refused = refuse_other_sheet(engine, params, sheet_index, {})) return core::Err{std::move(*refused)};
  if (!book->model->sheets[sheet_index]->autofilter) {
    CommandResult on = turn_on_autofilter(engine, Json::object());
    if (!on.ok()) return on;
    // Fetched again because the nested command has just edited the book, and the code below must
    // see the filter it added.
    book = engine.active_book();
  }
  const model::Sheet& sheet = *book->model->sheets[sheet_index];
  if (!sheet.autofilter) return core::Err{EngineError::message("no filter")};
  const core::RangeRef range = sheet.autofilter->range;

  const Json* given = find_param(params, "column");
  // A number counts from the filter's first column, letters name a sheet column. For a filter over
  // C:F, both 1 and "D" mean column D, and 4 means G, which the range check below refuses.
  const std::optional<std::uint32_t> column = read_column_param(given, range.start.col);
  if (!column) {
    // Separates two failures: a whole number that still gives no column is reported as outside the
    // range, anything else as a missing column.
    const bool whole = given != nullptr && (given->is_number_unsigned() ||
                                            (given->is_number_integer() && given->get<std::int64_t>() >= 0));
    return core::Err{invalid_params(FILTER_BY, whole ? "column outside the filter range" : "missing `column`")};
  }
  if (*column < range.start.col || *column > range.end.col) {
    return core::Err{invalid_params(FILTER_BY, "column outside the filter range")};
  }
  // Criteria are stored relative to the range's first column: D in a filter over C:F is stored as
  // 1.
  const std::uint32_t offset = *column - range.start.col;
  std::optional<model::FilterCriterion> criterion = filter_criterion_from(params);

  std::uint64_t hidden_rows = 0;
  CommandResult done = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    model::AutoFilter& af = *(*s)->autofilter;
    // Dropping the old entry before adding the new one keeps at most one criterion per column, and
    // is the whole change when no criterion was read.
    std::erase_if(af.criteria, [&](const model::FilterEntry& e) { return e.column == offset; });
    if (criterion) af.criteria.push_back(model::FilterEntry{offset, std::move(*criterion)});
    const std::uint64_t data_hidden = apply_autofilter(tx.workbook, sheet_index);
    slicer::show_filter_in_slicers(tx.workbook, sheet_index);
    recalculate_all_formulas(tx);
    // The data rows were all just evaluated: only the rows outside them are counted.
    const model::Sheet& filtered = *tx.workbook.sheets[sheet_index];
    const core::RangeRef span = filtered.autofilter->range;
    // Takes in the rows above the range and its header. With 40 data rows filtered out and 3 rows
    // hidden below the range, the reply is 43.
    std::uint64_t outside = model::hidden_row_count(filtered, 0, span.start.row);
    // Without the test, a range ending at UINT32_MAX would wrap to row 0 and count the whole sheet
    // again.
    if (span.end.row < UINT32_MAX) outside += model::hidden_row_count(filtered, span.end.row + 1, UINT32_MAX);
    hidden_rows = data_hidden + outside;
    return Json(nullptr);
  });
  if (!done.ok()) return done;
  return Json{{"hiddenRows", hidden_rows}};
}

namespace {

// Evaluates the AutoFilter's criteria again, after emptying them if `clear` is set. A sheet
// without an AutoFilter succeeds with null and no transaction.
CommandResult filter_rerun(Engine& engine, bool clear) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = filter_active_sheet(engine);
  if (!book->model->sheets[sheet_index]->autofilter) return Json(nullptr);
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    // Only the criteria go; the AutoFilter and its range remain. This must precede
    // apply_autofilter, which then sets the rows for an empty list.
    if (clear) (*s)->autofilter->criteria.clear();
    apply_autofilter(tx.workbook, sheet_index);
    slicer::show_filter_in_slicers(tx.workbook, sheet_index);
    recalculate_all_formulas(tx);
    return Json(nullptr);
  });
}

}  // namespace

CommandResult clear_filter(Engine& engine, const Json&) { return filter_rerun(engine, true); }
CommandResult reapply(Engine& engine, const Json&) { return filter_rerun(engine, false); }

}  // namespace quorvel::engine::data
