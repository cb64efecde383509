#include "engine/references.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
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
    } else if (*moved != table.range) {
      sheet.tables.mut(k).range = *moved;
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

// Rows or columns repeated on every page, and page breaks, follow their lines.
void shift_print_lines(model::PrintSettings& print, bool columns, std::uint32_t at, std::uint32_t count,
                       bool insert, const SheetShift& shift) {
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
    if (auto moved = shift_line(b, columns, at, count, insert)) {
      if (std::find(out.begin(), out.end(), *moved) == out.end()) out.push_back(*moved);
    }
  }
  breaks = std::move(out);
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
      sheet.autofilter->range = *moved;
    }
  }
}

void shift_pivots(model::Sheet& sheet, const SheetShift& shift) {
  for (model::PivotTable& pivot : sheet.pivots) {
    if (auto at = shift_cell(pivot.anchor, shift)) pivot.anchor = *at;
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

}  // namespace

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
  const std::uint64_t last = line_count(columns) - 1;

  // 1. Far corners of the drawing objects, from the geometry before the change.
  std::vector<FloatingPlacement> placements;
  for_each_anchor(sheet, [&](model::Anchor& a) {
    placements.push_back(FloatingPlacement{a.cell, a.dx, a.dy, a.width, a.height});
  });
  const std::vector<FarCorner> corners = reanchor_objects(sheet, placements);

  // 2. Line records of the axis.
  model::LineMap& lines = columns ? sheet.cols : sheet.rows;
  if (lines.get().lower_bound(at) != lines.end()) {
    model::LineInfoMap out;
    for (const auto& [index, info] : lines) {
      if (auto moved = shift_line(index, columns, at, count, insert)) out.emplace(*moved, info);
    }
    lines = model::LineMap(std::move(out));
  }

  // 3-9. Merges, rules, edit ranges, validations, tables, autofilter.
  shift_cell_records(sheet, shift);

  // 10-12. Cell pictures, notes and links.
  auto move_cell = [&](core::CellRef c) -> std::optional<core::CellRef> {
    auto moved = shift_line(axis_of(c, columns), columns, at, count, insert);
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
    const std::uint32_t new_p = anchor_line(p, at, count, insert, last);
    p = new_p;
    if (a.mode != model::AnchorMode::MoveAndSize) return;
    core::CellRef far = corner.cell;
    std::uint32_t& q = axis_of(far, columns);
    const bool corner_deleted = !insert && q >= at && q < deleted_end(at, count);
    q = corner_deleted ? new_p : anchor_line(q, at, count, insert, last);
    const double w = model::column_offset(sheet, far.col) + corner.dx -
                     (model::column_offset(sheet, a.cell.col) + a.dx);
    const double h = model::row_offset(sheet, far.row) + corner.dy - (model::row_offset(sheet, a.cell.row) + a.dy);
    a.width = static_cast<float>(std::max(0.0, w));
    a.height = static_cast<float>(std::max(0.0, h));
  });

  // 14. Sparkline cells; one in deleted lines keeps its address.
  update_each(sheet.sparklines, [&](model::Sparkline& s) {
    std::uint32_t& p = axis_of(s.cell, columns);
    if (auto moved = shift_line(p, columns, at, count, insert)) p = *moved;
  });

  // 15. Print area, titles and breaks; pivot places.
  shift_print_area(sheet, shift);
  shift_print_lines(sheet.print, columns, at, count, insert, shift);
  shift_pivots(sheet, shift);
}

void shift_sheet_for_cells(model::Sheet& sheet, const SheetShift& shift) {
  shift_cell_records(sheet, shift);
  auto move_cell = [&](core::CellRef c) { return shift_cell(c, shift); };
  rekey(sheet.cell_pictures, move_cell);
  rekey(sheet.comments, move_cell);
  rekey(sheet.hyperlinks, move_cell);
  update_each(sheet.sparklines, [&](model::Sparkline& s) {
    if (auto moved = shift_cell(s.cell, shift)) s.cell = *moved;
  });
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
