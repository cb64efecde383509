// Table Design's Resize Table and Remove Duplicates: a table's new range with its columns named from
// the new header row, and the table entry of the data command that removes duplicate rows.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/cmd/insert/table_headers.hpp"
#include "engine/cmd/insert/insert_texts.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/hidden_rows.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

constexpr std::string_view TABLE_RESIZE_RULE_TEXT =
    "The headers must remain in the same row, and the resulting table range must overlap the original table range.";

// Header names unique under ASCII case folding: an empty one is "Column" and its position, a repeated
// one takes the lowest free number after it.
std::vector<std::string> resized_column_names(std::vector<std::string> names) {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::uint64_t> next_number;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k].empty()) names[k] = "Column" + std::to_string(k + 1);
    const std::string base = names[k];
    auto [slot, fresh] = next_number.try_emplace(core::ascii_lower(base), 2);
    std::string candidate = base;
    std::uint64_t number = slot->second;
    while (used.count(core::ascii_lower(candidate)) != 0) candidate = base + std::to_string(number++);
    if (candidate != base) slot->second = number;
    used.insert(core::ascii_lower(candidate));
    names[k] = std::move(candidate);
  }
  return names;
}

std::string_view table_resize_trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Criteria re-pointed from the range `from` to `to`: each keeps its sheet column, and goes when that
// column is no longer in `to`.
std::vector<model::FilterEntry> table_resize_entries(const std::vector<model::FilterEntry>& entries,
                                                     const core::RangeRef& from, const core::RangeRef& to) {
  std::vector<model::FilterEntry> out;
  for (const model::FilterEntry& e : entries) {
    const std::uint64_t col = std::uint64_t(from.start.col) + e.column;
    if (col < to.start.col || col > to.end.col) continue;
    out.push_back(model::FilterEntry{std::uint32_t(col - to.start.col), e.criterion});
  }
  return out;
}

// The table's filter follows it to its new range: the sheet's filter over the table's rows, or the
// table's own criteria. The rows the filter hid that leave the table are shown; the rows that join it
// are filtered like the others. `before` is the sheet before the resize.
void table_resize_carry_filter(model::Workbook& workbook, std::size_t sheet_index, const model::Sheet& before,
                               const core::RangeRef& old, const core::RangeRef& next) {
  model::Sheet& s = *model::sheet_mut(workbook, sheet_index);
  const model::Table* table = nullptr;
  for (const model::Table& t : s.tables) {
    if (t.range == next) table = &t;
  }
  if (table == nullptr) return;
  const std::uint32_t totals = table->totals_row ? 1 : 0;
  // Rows of the old range outside the new one that a filter hid come back.
  const std::int64_t stays_first = std::int64_t(next.start.row) + 1, stays_last = std::int64_t(next.end.row) - totals;
  const auto show_left_rows = [&](const core::RangeRef& data) {
    for (const model::RowRun& run : model::filtered_out_row_runs(before, data)) {
      // The parts of the run above and below the rows that stay in the table.
      const std::int64_t above_last = std::min<std::int64_t>(run.last, stays_first - 1);
      if (run.first <= above_last) model::set_rows_hidden(s, run.first, std::uint32_t(above_last), false);
      const std::int64_t below_first = std::max<std::int64_t>(run.first, stays_last + 1);
      if (below_first <= run.last) model::set_rows_hidden(s, std::uint32_t(below_first), run.last, false);
    }
  };
  if (before.autofilter && before.autofilter->range.start.row == old.start.row &&
      before.autofilter->range.overlaps(old)) {
    const model::AutoFilter was = *before.autofilter;
    core::RangeRef range = next;
    if (totals != 0 && range.end.row > range.start.row) --range.end.row;
    if (was.range.end.row > was.range.start.row) show_left_rows({{was.range.start.row + 1, was.range.start.col}, was.range.end});
    s.autofilter = model::AutoFilter{range, table_resize_entries(was.criteria, was.range, range)};
    // A filter without criteria hides nothing: the rows hidden by hand stay so.
    if (!s.autofilter->criteria.empty()) apply_autofilter(workbook, sheet_index);
  }
  model::Sheet& again = *model::sheet_mut(workbook, sheet_index);
  for (std::size_t k = 0; k < again.tables.size(); ++k) {
    if (std::as_const(again.tables)[k].range != next || std::as_const(again.tables)[k].filter.empty()) continue;
    model::Table& t = again.tables.mut(k);
    if (old.end.row > old.start.row) show_left_rows({{old.start.row + 1, old.start.col}, old.end});
    t.filter = table_resize_entries(t.filter, old, next);
  }
}

}  // namespace

CommandResult table_resize(Engine& engine, const Json& params) {
  const std::optional<std::string_view> text = get_str_param(params, "range");
  std::optional<core::RangeRef> wanted;
  if (text) wanted = core::parse_a1(table_resize_trimmed(*text));
  if (!wanted) return core::Err{invalid_params("table.resize", "missing `range`")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  const std::size_t sheet_index = wb.active_sheet;
  const model::Sheet& sheet = *wb.sheets[sheet_index];
  std::optional<std::size_t> found;
  const std::optional<std::string_view> name = get_str_param(params, "table");
  for (std::size_t i = 0; i < sheet.tables.size() && !found; ++i) {
    const model::Table& t = sheet.tables[i];
    if (name ? core::ascii_lower(t.name) == core::ascii_lower(*name)
             : t.range.contains(book->active_cell)) {
      found = i;
    }
  }
  if (!found) return core::Err{invalid_params("table.resize", "select a cell in a table")};
  const std::uint32_t table_id = sheet.tables[*found].id;
  const core::RangeRef next = *wanted;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target.ok()) return core::Err{target.error()};
    model::Sheet& s = **target;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < s.tables.size(); ++i) {
      if (s.tables[i].id == table_id) at = i;
    }
    if (!at) return core::Err{invalid_params("table", "gone")};
    const core::RangeRef old = s.tables[*at].range;
    if (next.start.row != old.start.row || next.start.col > old.end.col || next.end.col < old.start.col) {
      return core::Err{EngineError::message(std::string(TABLE_RESIZE_RULE_TEXT))};
    }
    for (std::size_t i = 0; i < s.tables.size(); ++i) {
      if (i != *at && s.tables[i].range.overlaps(next)) {
        return core::Err{EngineError::message(std::string(insert::TABLE_OVERLAP_TEXT))};
      }
    }
    std::vector<std::string> names;
    for (std::optional<std::string>& header : row_header_texts(s, next.start.row, next.start.col, next.end.col)) {
      names.push_back(header.value_or(""));
    }
    names = resized_column_names(std::move(names));
    const std::vector<model::TableColumn> before = s.tables[*at].columns;
    std::vector<model::TableColumn> columns;
    columns.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::uint32_t c = next.start.col + static_cast<std::uint32_t>(k);
      const model::TableColumn* kept = nullptr;
      for (const model::TableColumn& column : before) {
        if (core::ascii_lower(column.name) == core::ascii_lower(names[k])) {
          kept = &column;
          break;
        }
      }
      model::TableColumn column;
      if (kept != nullptr) {
        column = *kept;
      } else {
        column.name = names[k];
      }
      // The header cell holds the column's name, as a new table's header does.
      const model::Cell* cell = model::get_cell(s.cells, next.start.row, c);
      const bool same = cell != nullptr && !cell->formula && cell->value.is_text() &&
                        core::ascii_lower(cell->value.as_text()) == core::ascii_lower(column.name);
      if (!same) {
        model::set_cell_value(s, next.start.row, c, core::text_value(column.name));
        tx.mark_changed(sheet_index, next.start.row, c);
      }
      columns.push_back(std::move(column));
    }
    model::Table& table = s.tables.mut(*at);
    table.columns = std::move(columns);
    table.range = next;
    table_resize_carry_filter(tx.workbook, sheet_index, *engine.active_book()->model->sheets[sheet_index], old, next);
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

CommandResult table_remove_duplicates(Engine& engine, const Json& params) {
  return run_command(engine, "data.removeDuplicates", params);
}

}  // namespace quorvel::engine::insert
