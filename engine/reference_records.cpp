#include "engine/references.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/text.hpp"
#include "engine/object_reanchor.hpp"
#include "engine/reference_texts.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "model/pivot.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"

namespace quorvel::engine {

namespace {

using formula::GridEdit;
using formula::LineAxis;

std::uint64_t line_count(bool columns) { return columns ? core::COL_COUNT : core::ROW_COUNT; }

std::uint64_t deleted_end(std::uint32_t at, std::uint32_t count) {
  return std::min<std::uint64_t>(std::uint64_t(at) + count, std::numeric_limits<std::uint32_t>::max());
}

// The line after the shift; none when it is deleted or pushed past the last line.
std::optional<std::uint32_t> shift_line(std::uint32_t p, bool columns, std::uint32_t at, std::uint32_t count,
                                        bool insert) {
  if (insert) {
    if (p < at) return p;
    const std::uint64_t moved = std::uint64_t(p) + count;
    if (moved >= line_count(columns)) return std::nullopt;
    return static_cast<std::uint32_t>(moved);
  }
  if (p < at) return p;
  if (p < deleted_end(at, count)) return std::nullopt;
  return p - count;
}

std::uint32_t& axis_of(core::CellRef& cell, bool columns) { return columns ? cell.col : cell.row; }

// ---- Ranges of rules, merges and the like ----

void shift_ranges(std::vector<core::RangeRef>& ranges, const SheetShift& shift) {
  std::vector<core::RangeRef> out;
  out.reserve(ranges.size());
  for (const core::RangeRef& r : ranges) {
    if (auto moved = shift_range(r, shift)) out.push_back(*moved);
  }
  ranges = std::move(out);
}

// Where a cell now at `cell` stood before the shift (the inverse of a deletion); the cell itself for
// the other shifts.
core::CellRef cell_before(core::CellRef cell, const SheetShift& shift) {
  if (const auto* d = std::get_if<GridEdit::DeleteLines>(&shift.edit)) {
    std::uint32_t& p = d->axis == LineAxis::Columns ? cell.col : cell.row;
    if (p >= d->at) p += d->count;
  } else if (const auto* r = std::get_if<GridEdit::DeleteRowRuns>(&shift.edit)) {
    if (!r->cells || (cell.col >= r->left && cell.col <= r->right)) cell.row = r->runs->row_before(cell.row);
  } else if (const auto* c = std::get_if<GridEdit::DeleteCells>(&shift.edit)) {
    if (c->axis == LineAxis::Columns) {
      if (cell.row >= c->top && cell.row <= c->bottom && cell.col >= c->left) cell.col += c->right - c->left + 1;
    } else if (cell.col >= c->left && cell.col <= c->right && cell.row >= c->top) {
      cell.row += c->bottom - c->top + 1;
    }
  }
  return cell;
}

// A rule whose first cell the shift removed (or that now starts elsewhere) has its formulas moved, as
// a copy would, to the cell that has become its first; the workbook pass then shifts them.
template <class Rule>
void shift_rule(Rule& rule, const SheetShift& shift) {
  const std::optional<core::CellRef> old_anchor = rule_anchor(rule);
  shift_ranges(rule.ranges, shift);
  const std::optional<core::CellRef> new_anchor = rule_anchor(rule);
  if (!old_anchor || !new_anchor) return;
  if (shift_cell(*old_anchor, shift) == new_anchor) return;
  const core::CellRef from = *old_anchor;
  const core::CellRef to = cell_before(*new_anchor, shift);
  const std::int64_t dr = std::int64_t(to.row) - from.row;
  const std::int64_t dc = std::int64_t(to.col) - from.col;
  if (dr == 0 && dc == 0) return;
  for_each_rule_formula(rule, [&](std::string& text) {
    std::string_view body = text;
    const bool equals = !body.empty() && body.front() == '=';
    if (equals) body.remove_prefix(1);
    auto parsed = formula::parse_formula(body);
    if (!parsed.ok()) return;
    const std::string moved = formula::print_formula_a1(*formula::shift_references(*parsed, dr, dc));
    text = equals ? "=" + moved : moved;
  });
}

template <class Rule>
void drop_empty(std::vector<Rule>& rules) {
  std::erase_if(rules, [](const Rule& r) { return r.ranges.empty(); });
}
template <class List>
void drop_empty(List& rules) {
  rules.erase_if([](const auto& r) { return r.ranges.empty(); });
}

// Applies `fn` to a copy of each record of the list and writes back only those it changed, so the
// runs of the records an edit leaves alone stay shared with other versions.
template <class List, class F>
void update_each(List& list, F&& fn) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    auto record = std::as_const(list)[k];
    fn(record);
    if (!(record == std::as_const(list)[k])) list.mut(k) = std::move(record);
  }
}

// Whether a range may move or change with the edit: false only for a range that an insertion of
// cells leaves where it is (wholly above or beside the cells that move, or before them).
// The part of the sheet that holds every range an edit may move: all of it but for an insertion of
// cells, which moves only the cells beyond the block and what meets them.
core::RangeRef cells_shift_reach(const SheetShift& shift) {
  if (const auto* ic = std::get_if<GridEdit::InsertCells>(&shift.edit)) {
    if (ic->axis == LineAxis::Rows) return core::RangeRef{{ic->top, ic->left}, {core::MAX_ROW, ic->right}};
    return core::RangeRef{{ic->top, ic->left}, {ic->bottom, core::MAX_COL}};
  }
  return core::RangeRef{{0, 0}, {core::MAX_ROW, core::MAX_COL}};
}

// Whether the edit inserts or deletes columns inside the table (a superset of the tables whose
// columns adjust_table_columns changes).
bool table_columns_may_change(const model::Table& table, const SheetShift& shift) {
  const std::uint32_t tc1 = table.range.start.col;
  const std::uint32_t tc2 = table.range.end.col;
  if (const auto* l = std::get_if<GridEdit::InsertLines>(&shift.edit); l && l->axis == LineAxis::Columns) {
    return tc1 < l->at && l->at <= tc2;
  }
  if (const auto* d = std::get_if<GridEdit::DeleteLines>(&shift.edit); d && d->axis == LineAxis::Columns) {
    return d->at <= tc2 && deleted_end(d->at, d->count) > tc1;
  }
  if (const auto* ic = std::get_if<GridEdit::InsertCells>(&shift.edit); ic && ic->axis == LineAxis::Columns) {
    return ic->top <= table.range.start.row && table.range.end.row <= ic->bottom && tc1 < ic->left && ic->left <= tc2;
  }
  if (const auto* dc = std::get_if<GridEdit::DeleteCells>(&shift.edit); dc && dc->axis == LineAxis::Columns) {
    return dc->top <= table.range.start.row && table.range.end.row <= dc->bottom && dc->left <= tc2 && dc->right >= tc1;
  }
  return false;
}

// A filter's criteria follow their columns: each is found again at its column's new place within the
// filter's new range; one whose column was deleted, or left the range, goes.
void shift_filter_entries(std::vector<model::FilterEntry>& entries, const core::RangeRef& before,
                          const core::RangeRef& after, const SheetShift& shift) {
  if (entries.empty()) return;
  // Rows inserted or deleted, or cells moved (not whole columns), leave each column where it is.
  const bool columns_move = std::visit(
      [](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, GridEdit::MoveBlock>) {
          return e.top == 0 && e.bottom == core::MAX_ROW;
        } else if constexpr (requires { e.axis; }) {
          return e.axis == LineAxis::Columns;
        } else {
          return false;
        }
      },
      shift.edit);
  if (!columns_move) return;
  std::vector<model::FilterEntry> out;
  out.reserve(entries.size());
  for (model::FilterEntry& e : entries) {
    const std::uint64_t col = std::uint64_t(before.start.col) + e.column;
    if (col > before.end.col) continue;
    const core::RangeRef strip{{before.start.row, std::uint32_t(col)}, {before.end.row, std::uint32_t(col)}};
    const std::optional<core::RangeRef> moved = shift_range(strip, shift);
    if (!moved || moved->cols() != 1 || moved->start.col < after.start.col || moved->start.col > after.end.col) continue;
    e.column = moved->start.col - after.start.col;
    out.push_back(std::move(e));
  }
  entries = std::move(out);
}

// The sheet row is deleted by the edit across all the table's columns.
bool table_row_deleted(const model::Table& table, std::uint32_t row, const SheetShift& shift) {
  if (const auto* d = std::get_if<GridEdit::DeleteLines>(&shift.edit); d && d->axis == LineAxis::Rows) {
    return d->at <= row && row < deleted_end(d->at, d->count);
  }
  if (const auto* dc = std::get_if<GridEdit::DeleteCells>(&shift.edit); dc && dc->axis == LineAxis::Rows) {
    return dc->top <= row && row <= dc->bottom && dc->left <= table.range.start.col && table.range.end.col <= dc->right;
  }
  if (const auto* r = std::get_if<GridEdit::DeleteRowRuns>(&shift.edit)) {
    if (r->runs->holding(row) == nullptr) return false;
    return !r->cells || (r->left <= table.range.start.col && table.range.end.col <= r->right);
  }
  return false;
}

void shift_tables(model::Sheet& sheet, const SheetShift& shift) {
  // Columns inserted or deleted inside a table add or remove its columns first.
  struct Added {
    std::size_t table, first, count;
  };
  std::vector<Added> added;
  const bool column_edit = std::visit(
      [](const auto& e) {
        if constexpr (requires { e.axis; }) {
          return e.axis == LineAxis::Columns;
        } else {
          return false;
        }
      },
      shift.edit);
  for (std::size_t k = 0; column_edit && k < sheet.tables.size(); ++k) {
    // Only a table whose columns the edit can change is written (and so its run copied).
    if (!table_columns_may_change(std::as_const(sheet.tables)[k], shift)) continue;
    model::Table& table = sheet.tables.mut(k);
    if (!table.filter.empty()) {
      if (const auto moved = shift_range(table.range, shift)) shift_filter_entries(table.filter, table.range, *moved, shift);
    }
    const std::size_t before = table.columns.size();
    std::optional<std::uint32_t> inserted_at;
    if (const auto* l = std::get_if<GridEdit::InsertLines>(&shift.edit); l && l->axis == LineAxis::Columns) {
      if (shift_range(table.range, shift)) {
        adjust_table_columns(table, l->at, l->count, true);
        inserted_at = l->at;
      }
    } else if (const auto* d = std::get_if<GridEdit::DeleteLines>(&shift.edit); d && d->axis == LineAxis::Columns) {
      if (shift_range(table.range, shift)) adjust_table_columns(table, d->at, d->count, false);
    } else if (const auto* ic = std::get_if<GridEdit::InsertCells>(&shift.edit); ic && ic->axis == LineAxis::Columns) {
      if (ic->top <= table.range.start.row && table.range.end.row <= ic->bottom) {
        adjust_table_columns(table, ic->left, ic->right - ic->left + 1, true);
        inserted_at = ic->left;
      }
    } else if (const auto* dc = std::get_if<GridEdit::DeleteCells>(&shift.edit); dc && dc->axis == LineAxis::Columns) {
      if (dc->top <= table.range.start.row && table.range.end.row <= dc->bottom)
        adjust_table_columns(table, dc->left, dc->right - dc->left + 1, false);
    }
    if (inserted_at && table.columns.size() > before) {
      const std::size_t first = std::min<std::size_t>(*inserted_at - table.range.start.col, before);
      added.push_back(Added{k, first, table.columns.size() - before});
    }
  }
  // A new column's header cell shows its name, so that header cells and column names agree.
  for (const Added& a : added) {
    const model::Table& table = sheet.tables[a.table];
    if (!table.header_row) continue;
    for (std::size_t i = a.first; i < a.first + a.count; ++i) {
      const std::uint32_t row = table.range.start.row;
      const std::uint32_t col = table.range.start.col + static_cast<std::uint32_t>(i);
      if (model::cell_has_content(sheet.cells, row, col)) continue;
      model::Cell header;
      if (const model::Cell* styled = model::get_cell(sheet.cells, row, col)) header = *styled;
      header.value = core::Value::text(std::make_shared<const std::string>(table.columns[i].name));
      model::store_set_cell(sheet.cells, row, col, std::move(header));
    }
  }
  // Tables the edit leaves where they are are not written.
  const core::RangeRef reach = cells_shift_reach(shift);
  std::vector<std::size_t> reached;
  sheet.tables.for_each_key_meeting(reach, [&](std::size_t k, const model::TablePlace& p) {
    if (p.no_columns || p.range.overlaps(reach)) reached.push_back(k);
  });
  for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
    const std::size_t k = *it;
    const model::Table& table = std::as_const(sheet.tables)[k];
    const auto moved = shift_range(table.range, shift);
    if (!moved || table.columns.empty()) {
      sheet.tables.erase(sheet.tables.begin() + static_cast<std::ptrdiff_t>(k));
    } else if (table.totals_row && table_row_deleted(table, table.range.end.row, shift)) {
      // The total row's sheet row went with the edit: the table ends at its last record, which stays
      // a record, rather than that record being taken for the total row.
      model::Table& kept = sheet.tables.mut(k);
      kept.range = *moved;
      kept.totals_row = false;
    } else if (*moved != table.range) {
      model::Table& shifted = sheet.tables.mut(k);
      // A table moved whole keeps its columns' offsets; its criteria follow columns inserted or
      // deleted inside it above.
      if (!table_columns_may_change(shifted, shift) && moved->cols() != shifted.range.cols()) {
        shift_filter_entries(shifted.filter, shifted.range, *moved, shift);
      }
      shifted.range = *moved;
    }
  }
}

template <class Map, class Move>
void rekey(Map& map, Move&& move) {
  if (map.empty()) return;
  std::map<core::CellRef, typename Map::mapped_type> out;
  bool changed = false;
  for (const auto& [cell, value] : map) {
    const std::optional<core::CellRef> to = move(cell);
    if (to != cell) changed = true;
    if (to) out.insert_or_assign(*to, value);
  }
  if (changed) map = Map(std::move(out));
}

void shift_print_area(model::Sheet& sheet, const SheetShift& shift) {
  if (!sheet.print.print_area) return;
  auto moved = shift_range(*sheet.print.print_area, shift);
  if (moved != sheet.print.print_area) sheet.print.print_area = moved;
}

// The cell-range records both passes move alike.
void shift_cell_records(model::Sheet& sheet, const SheetShift& shift) {
  shift_ranges(sheet.merges, shift);
  update_each(sheet.cond_formats, [&](model::CondFormat& f) { shift_rule(f, shift); });
  for (model::EditRange& e : sheet.edit_ranges) shift_ranges(e.ranges, shift);
  drop_empty(sheet.edit_ranges);
  drop_empty_cond_formats(sheet);
  update_each(sheet.validations, [&](model::Validation& v) { shift_rule(v, shift); });
  drop_empty(sheet.validations);
  shift_tables(sheet, shift);
  if (sheet.autofilter) {
    auto moved = shift_range(sheet.autofilter->range, shift);
    if (!moved) {
      sheet.autofilter.reset();
    } else {
      shift_filter_entries(sheet.autofilter->criteria, sheet.autofilter->range, *moved, shift);
      sheet.autofilter->range = *moved;
    }
  }
}

// A one-cell record's cell after the shift; one the shift deletes stays at its address, which the
// rows of several runs deleted at once above its run move up.
core::CellRef cell_kept(core::CellRef cell, const SheetShift& shift) {
  if (auto moved = shift_cell(cell, shift)) return *moved;
  if (const auto* r = std::get_if<GridEdit::DeleteRowRuns>(&shift.edit)) {
    if (!r->cells || (cell.col >= r->left && cell.col <= r->right)) cell.row = r->runs->row_kept(cell.row);
  }
  return cell;
}

void shift_pivots(model::Sheet& sheet, const SheetShift& shift) {
  for (model::PivotTable& pivot : sheet.pivots) {
    pivot.anchor = cell_kept(pivot.anchor, shift);
    if (pivot.last_range) pivot.last_range = shift_range(*pivot.last_range, shift);
  }
}

// ---- Drawing anchors ----

template <class F>
void for_each_anchor(model::Sheet& sheet, F&& fn) {
  sheet.charts.for_each_mut([&](model::Chart& c) { fn(c.anchor); });
  // A picture whose anchor stays is not written.
  for (std::size_t k = 0; k < sheet.images.size(); ++k) {
    model::Anchor anchor = std::as_const(sheet.images)[k].anchor;
    fn(anchor);
    if (!(anchor == std::as_const(sheet.images)[k].anchor)) sheet.images.mut(k).anchor = anchor;
  }
  update_each(sheet.shapes, [&](model::Shape& s) { fn(s.anchor); });
  for (model::Slicer& s : sheet.slicers) fn(s.anchor);
}

std::uint32_t anchor_line(std::uint32_t p, std::uint32_t at, std::uint32_t count, bool insert, std::uint64_t last) {
  if (insert) return p >= at ? static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(p) + count, last)) : p;
  const std::uint64_t end = deleted_end(at, count);
  if (p < at) return p;
  if (p < end) return at;
  return p - count;
}

// Where the whole lines of one edit take each line: lines inserted or deleted at one place, or the
// runs of rows of a DeleteRowRuns deleted at once.
struct LineMove {
  bool columns = false;
  std::uint32_t at = 0, count = 0;
  bool insert = false;
  const formula::RowRunSet* runs = nullptr;

  // The first line that moves.
  std::uint32_t first_moved() const { return runs != nullptr ? runs->runs().front().first : at; }
  // The line after the edit; none when it is deleted or pushed past the last line.
  std::optional<std::uint32_t> line(std::uint32_t p) const {
    return runs != nullptr ? runs->row_after(p) : shift_line(p, columns, at, count, insert);
  }
  bool deleted(std::uint32_t p) const {
    return runs != nullptr ? runs->holding(p) != nullptr : !insert && p >= at && p < deleted_end(at, count);
  }
  // A drawing anchor's line: one in deleted lines goes to the line after them.
  std::uint32_t anchor(std::uint32_t p) const {
    if (runs == nullptr) return anchor_line(p, at, count, insert, line_count(columns) - 1);
    const formula::LineRun* run = runs->holding(p);
    return static_cast<std::uint32_t>(run != nullptr ? run->first - runs->deleted_before(run->first) : p - runs->deleted_before(p));
  }
  // A record that keeps its address when its line is deleted.
  std::uint32_t kept(std::uint32_t p) const {
    if (runs != nullptr) return runs->row_kept(p);
    if (auto moved = line(p)) return *moved;
    return p;
  }
};

// Rows or columns repeated on every page, and page breaks, follow their lines.
void shift_print_lines(model::PrintSettings& print, const LineMove& move, const SheetShift& shift) {
  const bool columns = move.columns;
  auto& titles = columns ? print.title_cols : print.title_rows;
  if (titles) {
    core::RangeRef r = columns ? core::RangeRef{{0, titles->first}, {core::MAX_ROW, titles->second}}
                               : core::RangeRef{{titles->first, 0}, {titles->second, core::MAX_COL}};
    auto moved = shift_range(r, shift);
    if (!moved) {
      titles.reset();
    } else {
      *titles = columns ? std::pair{moved->start.col, moved->end.col} : std::pair{moved->start.row, moved->end.row};
    }
  }
  auto& breaks = columns ? print.col_breaks : print.row_breaks;
  std::vector<std::uint32_t> out;
  for (std::uint32_t b : breaks) {
    if (auto moved = move.line(b)) {
      if (std::find(out.begin(), out.end(), *moved) == out.end()) out.push_back(*moved);
    }
  }
  breaks = std::move(out);
}

// The sheet's records after whole lines of one edit moved.
void shift_sheet_lines(model::Sheet& sheet, const LineMove& move, const SheetShift& shift) {
  const bool columns = move.columns;

  // 1. Far corners of the drawing objects, from the geometry before the change.
  std::vector<FloatingPlacement> placements;
  for_each_anchor(sheet, [&](model::Anchor& a) {
    placements.push_back(FloatingPlacement{a.cell, a.dx, a.dy, a.width, a.height});
  });
  const std::vector<FarCorner> corners = reanchor_objects(sheet, placements);

  // 2. Line records of the axis.
  model::LineMap& lines = columns ? sheet.cols : sheet.rows;
  if (lines.get().lower_bound(move.first_moved()) != lines.end()) {
    model::LineInfoMap out;
    for (const auto& [index, info] : lines) {
      if (auto moved = move.line(index)) out.emplace(*moved, info);
    }
    lines = model::LineMap(std::move(out));
  }

  // 3-9. Merges, rules, edit ranges, validations, tables, autofilter.
  shift_cell_records(sheet, shift);

  // 10-12. Cell pictures, notes and links.
  auto move_cell = [&](core::CellRef c) -> std::optional<core::CellRef> {
    auto moved = move.line(axis_of(c, columns));
    if (!moved) return std::nullopt;
    axis_of(c, columns) = *moved;
    return c;
  };
  rekey(sheet.cell_pictures, move_cell);
  rekey(sheet.comments, move_cell);
  rekey(sheet.hyperlinks, move_cell);

  // 13. Drawing anchors, with the geometry after the line records moved.
  std::size_t k = 0;
  for_each_anchor(sheet, [&](model::Anchor& a) {
    const FarCorner corner = corners[k++];
    if (a.mode == model::AnchorMode::Absolute) return;
    std::uint32_t& p = axis_of(a.cell, columns);
    const std::uint32_t new_p = move.anchor(p);
    p = new_p;
    if (a.mode != model::AnchorMode::MoveAndSize) return;
    core::CellRef far = corner.cell;
    std::uint32_t& q = axis_of(far, columns);
    q = move.deleted(q) ? new_p : move.anchor(q);
    const double w = model::column_offset(sheet, far.col) + corner.dx -
                     (model::column_offset(sheet, a.cell.col) + a.dx);
    const double h = model::row_offset(sheet, far.row) + corner.dy - (model::row_offset(sheet, a.cell.row) + a.dy);
    a.width = static_cast<float>(std::max(0.0, w));
    a.height = static_cast<float>(std::max(0.0, h));
  });

  // 14. Sparkline cells; one in deleted lines keeps its address.
  update_each(sheet.sparklines, [&](model::Sparkline& s) {
    std::uint32_t& p = axis_of(s.cell, columns);
    p = move.kept(p);
  });

  // 15. Print area, titles and breaks; pivot places.
  shift_print_area(sheet, shift);
  shift_print_lines(sheet.print, move, shift);
  shift_pivots(sheet, shift);
}

}  // namespace

std::optional<std::string> table_header_cut_by_shift(const model::Sheet& sheet, const SheetShift& shift) {
  for (const model::Table& table : sheet.tables) {
    if (!table.header_row || !table_row_deleted(table, table.range.start.row, shift)) continue;
    // The whole table going with the edit is a deletion of the table, not of its header (over a
    // filtered table, the rows its filter hides stay: not the whole table).
    if (!shift_range(table.range, shift)) continue;
    return "This operation isn't allowed: it would delete the header row of the table " + table.name +
           ". Delete the whole table, or convert it to a range first.";
  }
  return std::nullopt;
}

void adjust_table_columns(model::Table& table, std::uint32_t at, std::uint32_t count, bool insert) {
  const std::uint32_t tc1 = table.range.start.col;
  const std::uint32_t tc2 = table.range.end.col;
  if (insert) {
    if (!(tc1 < at && at <= tc2)) return;
    // The new columns go in as one block, their names looked up in a set made once when there are
    // several: a wide insert into a wide table costs the sum of the two widths, not their product.
    std::unordered_set<std::string> names;
    if (count > 1) {
      for (const model::TableColumn& c : table.columns) names.insert(core::ascii_lower(c.name));
    }
    const auto taken = [&](const std::string& name) {
      if (count > 1) return names.count(core::ascii_lower(name)) != 0;
      return std::any_of(table.columns.begin(), table.columns.end(),
                         [&](const model::TableColumn& c) { return core::equals_ascii_nocase(c.name, name); });
    };
    std::uint64_t counter = table.columns.size();
    std::vector<model::TableColumn> added(count);
    for (model::TableColumn& column : added) {
      do {
        ++counter;
        column.name = "Column" + std::to_string(counter);
      } while (taken(column.name));
    }
    const std::size_t pos = std::min<std::size_t>(std::size_t(at - tc1), table.columns.size());
    table.columns.insert(table.columns.begin() + static_cast<std::ptrdiff_t>(pos), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
    return;
  }
  const std::uint64_t from = std::max(at, tc1);
  const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t(tc2) + 1, deleted_end(at, count));
  if (from >= to) return;
  const std::size_t first = static_cast<std::size_t>(from - tc1);
  const std::size_t last = static_cast<std::size_t>(to - tc1);
  if (table.columns.size() < last) return;
  table.columns.erase(table.columns.begin() + static_cast<std::ptrdiff_t>(first),
                      table.columns.begin() + static_cast<std::ptrdiff_t>(last));
}

void shift_sheet_for_lines(model::Sheet& sheet, bool columns, std::uint32_t at, std::uint32_t count, bool insert) {
  const LineAxis axis = columns ? LineAxis::Columns : LineAxis::Rows;
  const SheetShift shift = insert ? SheetShift{GridEdit::InsertLines{at, count, axis}}
                                  : SheetShift{GridEdit::DeleteLines{at, count, axis}};
  shift_sheet_lines(sheet, LineMove{columns, at, count, insert, nullptr}, shift);
}

void shift_sheet_for_row_runs(model::Sheet& sheet, const SheetShift& shift) {
  const auto* runs = std::get_if<GridEdit::DeleteRowRuns>(&shift.edit);
  if (runs == nullptr || runs->runs->runs().empty()) return;
  if (runs->cells) {
    shift_sheet_for_cells(sheet, shift);
    return;
  }
  LineMove move;
  move.runs = runs->runs.get();
  shift_sheet_lines(sheet, move, shift);
}

void shift_sheet_for_cells(model::Sheet& sheet, const SheetShift& shift) {
  shift_cell_records(sheet, shift);
  auto move_cell = [&](core::CellRef c) { return shift_cell(c, shift); };
  rekey(sheet.cell_pictures, move_cell);
  rekey(sheet.comments, move_cell);
  rekey(sheet.hyperlinks, move_cell);
  update_each(sheet.sparklines, [&](model::Sparkline& s) { s.cell = cell_kept(s.cell, shift); });
  shift_print_area(sheet, shift);
  shift_pivots(sheet, shift);
}

void carry_anchors_with_block(model::Sheet& sheet, const SheetShift& shift) {
  const auto* move = std::get_if<GridEdit::MoveBlock>(&shift.edit);
  if (move == nullptr) return;
  const core::RangeRef block{{move->top, move->left}, {move->bottom, move->right}};
  for_each_anchor(sheet, [&](model::Anchor& a) {
    if (a.mode == model::AnchorMode::Absolute || !block.contains(a.cell)) return;
    a.cell = core::CellRef{a.cell.row - move->top + move->to_row, a.cell.col - move->left + move->to_col};
  });
}

void drop_empty_cond_formats(model::Sheet& sheet) { drop_empty(sheet.cond_formats); }

}  // namespace quorvel::engine
