// A structural edit of one sheet done whole: every step that the references service asks of a
// structural command, in its order, behind one call.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/references.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

using formula::GridEdit;
using formula::LineAxis;

std::uint64_t structural_edit_lines(LineAxis axis) {
  return axis == LineAxis::Columns ? core::COL_COUNT : core::ROW_COUNT;
}

void insert_lines_cells(model::Sheet& sheet, const GridEdit::InsertLines& e) {
  if (e.axis == LineAxis::Columns) {
    model::shift_columns(sheet.cells, e.at, e.count);
  } else {
    model::shift_rows(sheet.cells, e.at, e.count);
  }
}

void delete_lines_cells(model::Sheet& sheet, const GridEdit::DeleteLines& e) {
  const bool columns = e.axis == LineAxis::Columns;
  const std::uint64_t last_line = structural_edit_lines(e.axis) - 1;
  const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(e.at) + e.count - 1, last_line));
  const core::RangeRef gone = columns ? core::RangeRef{{0, e.at}, {core::MAX_ROW, last}}
                                      : core::RangeRef{{e.at, 0}, {last, core::MAX_COL}};
  model::clear_range(sheet, gone);
  const std::uint64_t after = std::uint64_t(e.at) + e.count;
  if (after > last_line) return;
  if (columns) {
    model::shift_columns(sheet.cells, static_cast<std::uint32_t>(after), -std::int64_t(e.count));
  } else {
    model::shift_rows(sheet.cells, static_cast<std::uint32_t>(after), -std::int64_t(e.count));
  }
}

void insert_cells_cells(model::Sheet& sheet, const GridEdit::InsertCells& e) {
  if (e.axis == LineAxis::Columns) {
    model::shift_cells_horizontally(sheet.cells, e.top, e.bottom, e.left, std::int64_t(e.right) - e.left + 1);
  } else {
    model::shift_cells_vertically(sheet.cells, e.left, e.right, e.top, std::int64_t(e.bottom) - e.top + 1);
  }
}

void delete_cells_cells(model::Sheet& sheet, const GridEdit::DeleteCells& e) {
  model::clear_range(sheet, core::RangeRef{{e.top, e.left}, {e.bottom, e.right}});
  if (e.axis == LineAxis::Columns && e.right < core::MAX_COL) {
    model::shift_cells_horizontally(sheet.cells, e.top, e.bottom, e.right + 1, -(std::int64_t(e.right) - e.left + 1));
  } else if (e.axis == LineAxis::Rows && e.bottom < core::MAX_ROW) {
    model::shift_cells_vertically(sheet.cells, e.left, e.right, e.bottom + 1, -(std::int64_t(e.bottom) - e.top + 1));
  }
}

// The runs' cells cleared (with their cell pictures) and the cells below them closed up, in one pass.
void delete_row_runs_cells(model::Sheet& sheet, const GridEdit::DeleteRowRuns& e) {
  const std::uint32_t left = e.cells ? e.left : 0, right = e.cells ? e.right : core::MAX_COL;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  runs.reserve(e.runs->runs().size());
  for (const formula::LineRun& run : e.runs->runs()) {
    model::clear_range(sheet, core::RangeRef{{run.first, left}, {run.last, right}});
    runs.emplace_back(run.first, run.last);
  }
  model::close_row_runs(sheet.cells, left, right, runs);
}

// What a block moved on its sheet takes off the sheet before the records follow: its cells, its cell
// pictures and, for a block of whole columns (or rows), those lines' records.
struct LiftedBlock {
  std::vector<model::PlacedCell> cells;
  std::vector<std::pair<core::CellRef, model::SharedCellPicture>> pictures;
  std::vector<std::pair<std::uint32_t, model::LineInfo>> lines;  // by offset into the block
  bool columns = false;
};

LiftedBlock lift_block(model::Sheet& sheet, const GridEdit::MoveBlock& m) {
  LiftedBlock out;
  const core::RangeRef block{{m.top, m.left}, {m.bottom, m.right}};
  for (auto it = sheet.cell_pictures.begin(); it != sheet.cell_pictures.end(); ++it) {
    if (block.contains(it->first)) out.pictures.emplace_back(it->first, it->second);
  }
  out.cells = model::clear_range(sheet, block);
  const bool whole_columns = m.top == 0 && m.bottom == core::MAX_ROW && m.to_row == 0;
  const bool whole_rows = m.left == 0 && m.right == core::MAX_COL && m.to_col == 0;
  if (!whole_columns && !whole_rows) return out;
  out.columns = whole_columns;
  model::LineMap& lines = whole_columns ? sheet.cols : sheet.rows;
  const std::uint32_t first = whole_columns ? m.left : m.top;
  const std::uint32_t last = whole_columns ? m.right : m.bottom;
  if (lines.get().lower_bound(first) == lines.end()) return out;
  auto& map = lines.edit();
  for (auto it = map.lower_bound(first); it != map.end() && it->first <= last;) {
    out.lines.emplace_back(it->first - first, it->second);
    it = map.erase(it);
  }
  return out;
}

void land_block(model::Sheet& sheet, const GridEdit::MoveBlock& m, LiftedBlock& lifted,
                const StructuralEditSteps& steps) {
  const auto landed = [&](core::CellRef c) { return core::CellRef{c.row - m.top + m.to_row, c.col - m.left + m.to_col}; };
  for (model::PlacedCell& placed : lifted.cells) {
    const core::CellRef to = landed({placed.row, placed.col});
    if (steps.cell_moved) steps.cell_moved({placed.row, placed.col}, to);
    model::store_set_cell(sheet.cells, to.row, to.col, std::move(placed.cell));
  }
  for (auto& [cell, picture] : lifted.pictures) sheet.cell_pictures.insert_or_assign(landed(cell), picture);
  model::LineMap& lines = lifted.columns ? sheet.cols : sheet.rows;
  const std::uint32_t to = lifted.columns ? m.to_col : m.to_row;
  for (auto& [offset, info] : lifted.lines) lines.insert_or_assign(to + offset, info);
}

}  // namespace

void apply_structural_edit(model::Workbook& workbook, std::size_t sheet_index, const SheetShift& shift,
                           const StructuralEditSteps& steps) {
  if (sheet_index >= workbook.sheets.size()) return;
  const std::string name = workbook.sheets[sheet_index]->name;
  // 1. Chart references the edit cuts keep what their cells show now.
  keep_chart_caches_for_shift(workbook, name, shift);
  // 2. The cells move (a moved block lands after its records have followed, so that the pass does not
  // take what lands for what the block overwrites).
  model::Sheet& sheet = *model::sheet_mut(workbook, sheet_index);
  const auto* move = std::get_if<GridEdit::MoveBlock>(&shift.edit);
  LiftedBlock lifted;
  if (steps.place_cells) {
    steps.place_cells();
  } else if (const auto* e = std::get_if<GridEdit::InsertLines>(&shift.edit)) {
    insert_lines_cells(sheet, *e);
  } else if (const auto* e = std::get_if<GridEdit::DeleteLines>(&shift.edit)) {
    delete_lines_cells(sheet, *e);
  } else if (const auto* e = std::get_if<GridEdit::InsertCells>(&shift.edit)) {
    insert_cells_cells(sheet, *e);
  } else if (const auto* e = std::get_if<GridEdit::DeleteCells>(&shift.edit)) {
    delete_cells_cells(sheet, *e);
  } else if (const auto* e = std::get_if<GridEdit::DeleteRowRuns>(&shift.edit)) {
    delete_row_runs_cells(sheet, *e);
  } else if (move != nullptr) {
    lifted = lift_block(sheet, *move);
  }
  // 3. The sheet's own records, and the objects anchored in a moved block.
  if (steps.sheet_records) {
    model::Sheet& records = *model::sheet_mut(workbook, sheet_index);
    if (const auto* e = std::get_if<GridEdit::InsertLines>(&shift.edit)) {
      shift_sheet_for_lines(records, e->axis == LineAxis::Columns, e->at, e->count, true);
    } else if (const auto* e = std::get_if<GridEdit::DeleteLines>(&shift.edit)) {
      shift_sheet_for_lines(records, e->axis == LineAxis::Columns, e->at, e->count, false);
    } else if (std::holds_alternative<GridEdit::DeleteRowRuns>(shift.edit)) {
      shift_sheet_for_row_runs(records, shift);
    } else {
      shift_sheet_for_cells(records, shift);
      carry_anchors_with_block(records, shift);
    }
  }
  if (move != nullptr && !steps.place_cells) land_block(*model::sheet_mut(workbook, sheet_index), *move, lifted, steps);
  // 4. Every stored reference of the workbook.
  if (steps.formula_cells) {
    shift_workbook_references(workbook, name, shift);
  } else {
    shift_reference_texts(workbook, name, shift);
  }
  if (steps.after_references) steps.after_references();
}

namespace {

// The rows where a range of a rule (a conditional format or a validation) of the sheet starts.
std::vector<std::uint32_t> rule_start_rows(const model::Sheet& sheet) {
  std::vector<std::uint32_t> out;
  for (const model::CondFormat& f : sheet.cond_formats) {
    for (const core::RangeRef& r : f.ranges) out.push_back(r.start.row);
  }
  for (const model::Validation& v : sheet.validations) {
    for (const core::RangeRef& r : v.ranges) out.push_back(r.start.row);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

void delete_row_runs(model::Workbook& workbook, std::size_t sheet_index, std::vector<formula::LineRun> runs,
                     std::optional<std::pair<std::uint32_t, std::uint32_t>> cell_columns) {
  if (sheet_index >= workbook.sheets.size()) return;
  const formula::RowRunSet all(std::move(runs));
  if (all.runs().empty()) return;
  const auto edit_of = [&](std::vector<formula::LineRun> group) -> SheetShift {
    GridEdit::DeleteRowRuns e;
    e.runs = std::make_shared<const formula::RowRunSet>(std::move(group));
    if (cell_columns) {
      e.cells = true;
      e.left = std::min(cell_columns->first, cell_columns->second);
      e.right = std::max(cell_columns->first, cell_columns->second);
    }
    return e;
  };
  const auto single = [&](const formula::LineRun& run) -> SheetShift {
    const std::uint32_t count = run.last - run.first + 1;
    if (!cell_columns) return GridEdit::DeleteLines{run.first, count, LineAxis::Rows};
    return GridEdit::DeleteCells{run.first, std::min(cell_columns->first, cell_columns->second), run.last,
                                 std::max(cell_columns->first, cell_columns->second), LineAxis::Rows};
  };
  // A rule's formulas are written for its first cell: a run that deletes where one of its ranges
  // starts moves them as that run's own step does, so it is a step of its own; the runs between such
  // runs go together. The steps go from the last run up, as the runs' places are those before any.
  const std::vector<std::uint32_t> starts = rule_start_rows(*workbook.sheets[sheet_index]);
  const auto holds_start = [&](const formula::LineRun& run) {
    const auto it = std::lower_bound(starts.begin(), starts.end(), run.first);
    return it != starts.end() && *it <= run.last;
  };
  std::vector<formula::LineRun> group;
  const auto flush = [&] {
    if (group.empty()) return;
    std::reverse(group.begin(), group.end());
    if (group.size() == 1) {
      apply_structural_edit(workbook, sheet_index, single(group.front()));
    } else {
      apply_structural_edit(workbook, sheet_index, edit_of(std::move(group)));
    }
    group.clear();
  };
  const std::vector<formula::LineRun>& list = all.runs();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (holds_start(*it)) {
      flush();
      apply_structural_edit(workbook, sheet_index, single(*it));
    } else {
      group.push_back(*it);
    }
  }
  flush();
}

}  // namespace quorvel::engine
