/*
 * Rewrites the references in formulas when a sheet is renamed or deleted, or when lines, cells or
 * blocks of a grid are inserted, deleted or moved. The functions that give a RewriteStep build
 * closures that take one expression node and hand back that same node when nothing applies, else a
 * replacement. For grid edits the closure picks the references to the edited sheet, and
 * adjust_ref_for_edit sends each to the coordinate helper for its kind of edit. An empty optional
 * from a helper means the target is lost, and the closure turns it into a Ref error.
 */
#include "formula/adjust.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/cell_ref.hpp"
#include "core/text.hpp"

namespace quorvel::formula {

namespace {

using core::equals_ascii_nocase;

std::uint32_t axis_max(LineAxis axis) { return axis == LineAxis::Rows ? core::MAX_ROW : core::MAX_COL; }

// The two coordinates of a reference along one axis, as references (so they can be moved in
// place). Whole columns have no row coordinates and whole rows no column coordinates.
struct AxisParts {
  // Both pointers lead into the RefArea given to axis_parts, so they are good only while that
  // object lives; the helpers below take their reference by value and write through these into
  // their own copy.
  std::uint32_t* a = nullptr;
  std::uint32_t* b = nullptr;  // null for a single cell
};

// None means the edit cannot touch the reference along this axis, and the callers then return it
// unchanged: deleting columns leaves a whole-row reference alone.
std::optional<AxisParts> axis_parts(RefArea& area, LineAxis axis) {
  const bool rows = axis == LineAxis::Rows;
  switch (area.kind) {
    case RefArea::Kind::Cell: return AxisParts{rows ? &area.cell.row : &area.cell.col, nullptr};
    case RefArea::Kind::Range:
      return AxisParts{rows ? &area.cell.row : &area.cell.col, rows ? &area.cell2.row : &area.cell2.col};
    case RefArea::Kind::Rows:
      if (!rows) return std::nullopt;
      return AxisParts{&area.first, &area.last};
    case RefArea::Kind::Cols:
      if (rows) return std::nullopt;
      return AxisParts{&area.first, &area.last};
  }
  return std::nullopt;
}

// Inserting 2 lines at 5 turns the range 3 to 8 into 3 to 10 and the range 5 to 8 into 7 to 10: an
// end at the insertion point moves too.
std::optional<FormulaRef> insert_lines(FormulaRef ref, std::uint32_t at, std::uint32_t count, LineAxis axis) {
  const auto parts = axis_parts(ref.area, axis);
  if (!parts) return ref;
  const std::uint64_t max = axis_max(axis);
  if (!parts->b) {
    // Added up in 64 bits, so that a large count cannot wrap before the comparison with the limit.
    std::uint64_t v = *parts->a;
    if (v >= at) v += count;
    if (v > max) return std::nullopt;
    *parts->a = static_cast<std::uint32_t>(v);
    return ref;
  }
  // A range may be stored with its ends in either order, so the lower one is looked up for this
  // axis.
  std::uint32_t* lo_p = *parts->a <= *parts->b ? parts->a : parts->b;
  std::uint32_t* hi_p = lo_p == parts->a ? parts->b : parts->a;
  std::uint64_t lo = *lo_p;
  std::uint64_t hi = *hi_p;
  if (lo >= at) lo += count;
  if (hi >= at) hi += count;
  // An end pushed past the limit is cut back to it, while a start pushed past it leaves hi below
  // lo and the whole range is lost.
  hi = std::min(hi, max);
  if (hi < lo) return std::nullopt;
  // The ends come out in order along the edited axis.
  *parts->a = static_cast<std::uint32_t>(lo);
  *parts->b = static_cast<std::uint32_t>(hi);
  return ref;
}

std::optional<FormulaRef> delete_lines(FormulaRef ref, std::uint32_t at, std::uint32_t count, LineAxis axis) {
  const auto parts = axis_parts(ref.area, axis);
  if (!parts) return ref;
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(at) + count, std::numeric_limits<std::uint32_t>::max());
  if (!parts->b) {
    const std::uint64_t v = *parts->a;
    if (v >= at && v < end) return std::nullopt;
    if (v >= end) *parts->a = static_cast<std::uint32_t>(v - count);
    return ref;
  }
  const std::uint64_t lo = std::min(*parts->a, *parts->b);
  const std::uint64_t hi = std::max(*parts->a, *parts->b);
  if (lo >= at && hi < end) return std::nullopt;
  // A deleted start lands on the line that closes up to the deletion point, and a deleted end on
  // the line just before that point.
  std::uint64_t new_lo = lo < at ? lo : lo < end ? at : lo - count;
  std::uint64_t new_hi = hi < at ? hi : hi < end ? (at == 0 ? 0 : at - 1) : hi - count;
  if (new_hi < new_lo) new_hi = new_lo;
  *parts->a = static_cast<std::uint32_t>(new_lo);
  *parts->b = static_cast<std::uint32_t>(new_hi);
  return ref;
}

// The reference after the runs' rows are deleted: each end that a run deletes moves to the row after
// that run (the start) or before it (the end), as the runs deleted one by one leave it.
std::optional<FormulaRef> delete_row_runs(FormulaRef ref, const RowRunSet& set) {
  const auto parts = axis_parts(ref.area, LineAxis::Rows);
  if (!parts) return ref;
  // A row's new place is its old one less the deleted rows above it. For the first row of a run
  // this is the place where the row after the run ends up.
  const auto land = [&](std::uint32_t row) { return static_cast<std::uint32_t>(row - set.deleted_before(row)); };
  if (!parts->b) {
    const std::optional<std::uint32_t> v = set.row_after(*parts->a);
    if (!v) return std::nullopt;
    *parts->a = *v;
    return ref;
  }
  const std::uint32_t lo = std::min(*parts->a, *parts->b);
  const std::uint32_t hi = std::max(*parts->a, *parts->b);
  const LineRun* lo_run = set.holding(lo);
  const LineRun* hi_run = set.holding(hi);
  // Runs in the set have a kept row between them, so ends held by two different runs still enclose
  // at least one row; only a shared run takes the whole range.
  if (lo_run != nullptr && lo_run == hi_run) return std::nullopt;
  // A run that deletes the start leaves the row after it there (it stays: the runs are apart).
  const std::uint32_t new_lo = lo_run != nullptr ? land(lo_run->first) : land(lo);
  const std::uint32_t new_hi = hi_run != nullptr ? (hi_run->first == 0 ? 0 : land(hi_run->first - 1)) : land(hi);
  *parts->a = new_lo;
  *parts->b = std::max(new_lo, new_hi);
  return ref;
}

bool inside(const core::RangeRef& b, std::uint32_t top, std::uint32_t left, std::uint32_t bottom, std::uint32_t right) {
  return b.start.row >= top && b.end.row <= bottom && b.start.col >= left && b.end.col <= right;
}

// Only a reference that lies wholly in the block follows it; one that merely overlaps it stays as
// it is. A block moved from row 4 to row 1 takes a cell in row 6 to row 3.
std::optional<FormulaRef> move_block(FormulaRef ref, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                                     std::uint32_t right, std::uint32_t to_row, std::uint32_t to_col) {
  if (!inside(reference_bounds(ref), top, left, bottom, right)) return ref;
  // Signed 64-bit differences, as a block may move up or left.
  const std::int64_t dr = std::int64_t(to_row) - std::int64_t(top);
  const std::int64_t dc = std::int64_t(to_col) - std::int64_t(left);
  // One coordinate off the sheet loses the whole reference, even if others were already moved: the
  // half-moved copy is dropped.
  bool outside = false;
  auto move = [&](std::uint32_t& v, std::int64_t d, std::uint32_t max) {
    const std::int64_t moved = std::int64_t(v) + d;
    if (moved < 0 || moved > std::int64_t(max)) {
      outside = true;
      return;
    }
    v = static_cast<std::uint32_t>(moved);
  };
  RefArea& a = ref.area;
  switch (a.kind) {
    case RefArea::Kind::Cell:
      move(a.cell.row, dr, core::MAX_ROW);
      move(a.cell.col, dc, core::MAX_COL);
      break;
    case RefArea::Kind::Range:
      move(a.cell.row, dr, core::MAX_ROW);
      move(a.cell.col, dc, core::MAX_COL);
      move(a.cell2.row, dr, core::MAX_ROW);
      move(a.cell2.col, dc, core::MAX_COL);
      break;
    case RefArea::Kind::Rows:
      move(a.first, dr, core::MAX_ROW);
      move(a.last, dr, core::MAX_ROW);
      break;
    case RefArea::Kind::Cols:
      move(a.first, dc, core::MAX_COL);
      move(a.last, dc, core::MAX_COL);
      break;
  }
  if (outside) return std::nullopt;
  return ref;
}

// Cells inserted or deleted as a block shift only the band of rows or columns they span, so a
// reference reaching out of that band keeps its place. Inserting columns 2 to 4 in rows 5 to 9
// moves a cell in row 6, column 3 to column 6, but leaves a range over rows 4 to 6 alone.
template <class Cells>
std::optional<FormulaRef> cells_edit(const FormulaRef& ref, const Cells& e, bool insert) {
  const core::RangeRef b = reference_bounds(ref);
  if (e.axis == LineAxis::Columns) {
    if (b.start.row < e.top || b.end.row > e.bottom) return ref;
    const std::uint32_t count = e.right - e.left + 1;
    return insert ? insert_lines(ref, e.left, count, LineAxis::Columns) : delete_lines(ref, e.left, count, LineAxis::Columns);
  }
  if (b.start.col < e.left || b.end.col > e.right) return ref;
  const std::uint32_t count = e.bottom - e.top + 1;
  return insert ? insert_lines(ref, e.top, count, LineAxis::Rows) : delete_lines(ref, e.top, count, LineAxis::Rows);
}

}  // namespace

// Brings the runs into the form the searches below depend on: sorted, not empty, and with a kept
// row between neighbours. Runs 8 to 9, 2 to 3 and 3 to 4 become 2 to 4 and 8 to 9.
RowRunSet::RowRunSet(std::vector<LineRun> runs) {
  std::sort(runs.begin(), runs.end(), [](const LineRun& a, const LineRun& b) { return a.first < b.first; });
  for (const LineRun& r : runs) {
    if (r.first > r.last) continue;
    // The + 1 also joins runs that merely touch; it is done in 64 bits so that a last row at the
    // type's maximum does not wrap to 0.
    if (!runs_.empty() && std::uint64_t(r.first) <= std::uint64_t(runs_.back().last) + 1) {
      runs_.back().last = std::max(runs_.back().last, r.last);
    } else {
      runs_.push_back(r);
    }
  }
  // before_[k] counts the rows deleted by the runs ahead of run k: 0 and 3 for the runs 2 to 4 and
  // 8 to 9.
  before_.reserve(runs_.size());
  std::uint64_t n = 0;
  for (const LineRun& r : runs_) {
    before_.push_back(n);
    n += std::uint64_t(r.last) - r.first + 1;
  }
}

// Counts the deleted rows strictly above the row by binary search. With runs 2 to 4 and 8 to 9,
// row 9 gives 4: the 3 of the first run, and row 8 of its own.
std::uint64_t RowRunSet::deleted_before(std::uint32_t row) const {
  // The first run that starts at or after the row; the runs before it end before the row, but the
  // last of them may hold it.
  const auto it = std::lower_bound(runs_.begin(), runs_.end(), row, [](const LineRun& r, std::uint32_t v) { return r.first < v; });
  if (it == runs_.begin()) return 0;
  const std::size_t k = static_cast<std::size_t>(it - runs_.begin()) - 1;
  const LineRun& prev = runs_[k];
  return before_[k] + (row > prev.last ? std::uint64_t(prev.last) - prev.first + 1 : std::uint64_t(row) - prev.first);
}

// The run that contains the row, or null. The pointer leads into runs_, so delete_row_runs can
// compare two results to learn whether both ends fall in one run.
const LineRun* RowRunSet::holding(std::uint32_t row) const {
  const auto it = std::upper_bound(runs_.begin(), runs_.end(), row, [](std::uint32_t v, const LineRun& r) { return v < r.first; });
  if (it == runs_.begin()) return nullptr;
  const LineRun& prev = *(it - 1);
  return row <= prev.last ? &prev : nullptr;
}

// Maps an old row to its new place, none for a deleted row: with runs 2 to 4 and 8 to 9, row 10
// becomes 5.
std::optional<std::uint32_t> RowRunSet::row_after(std::uint32_t row) const {
  if (holding(row) != nullptr) return std::nullopt;
  return static_cast<std::uint32_t>(row - deleted_before(row));
}

// The way back from a new row to the old one: with runs 2 to 4 and 8 to 9, row 2 was row 5 and row
// 5 was row 10. A result past the last row of a sheet is held at that row.
std::uint32_t RowRunSet::row_before(std::uint32_t row) const {
  // Run k's rows landed at first - before; those at or past it stood after the run. The places
  // grow with k, as a row stays between any two runs.
  const auto it = std::upper_bound(runs_.begin(), runs_.end(), std::uint64_t(row), [&](std::uint64_t v, const LineRun& r) {
    const std::size_t k = static_cast<std::size_t>(&r - runs_.data());
    return v < std::uint64_t(r.first) - before_[k];
  });
  if (it == runs_.begin()) return row;
  const std::size_t k = static_cast<std::size_t>(it - runs_.begin()) - 1;
  const std::uint64_t before = std::uint64_t(row) + before_[k] + (std::uint64_t(runs_[k].last) - runs_[k].first + 1);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(before, core::MAX_ROW));
}

// Like row_after, but a deleted row gets a place as well, that of the first row after its run:
// with the run 2 to 4, rows 3 and 5 both give 2.
std::uint32_t RowRunSet::row_kept(std::uint32_t row) const {
  if (const LineRun* run = holding(row)) return static_cast<std::uint32_t>(row - deleted_before(run->first));
  return static_cast<std::uint32_t>(row - deleted_before(row));
}

std::optional<FormulaRef> adjust_ref_for_edit(const FormulaRef& ref, const GridEdit& edit) {
  return std::visit(
      [&](const auto& e) -> std::optional<FormulaRef> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, GridEdit::InsertLines>) {
          return insert_lines(ref, e.at, e.count, e.axis);
        } else if constexpr (std::is_same_v<T, GridEdit::DeleteLines>) {
          return delete_lines(ref, e.at, e.count, e.axis);
        } else if constexpr (std::is_same_v<T, GridEdit::MoveBlock>) {
          return move_block(ref, e.top, e.left, e.bottom, e.right, e.to_row, e.to_col);
        } else if constexpr (std::is_same_v<T, GridEdit::InsertCells>) {
          return cells_edit(ref, e, true);
        } else if constexpr (std::is_same_v<T, GridEdit::DeleteCells>) {
          return cells_edit(ref, e, false);
        } else if constexpr (std::is_same_v<T, GridEdit::DeleteRowRuns>) {
          // With cells set, the rows go only between the columns left and right, so a reference
          // reaching outside them keeps its place.
          if (e.cells) {
            const core::RangeRef b = reference_bounds(ref);
            if (b.start.col < e.left || b.end.col > e.right) return ref;
          }
          return delete_row_runs(ref, *e.runs);
        } else {
          // Checked here as well as in move_block, because a reference that stays behind must not
          // be given the destination sheet below.
          if (!inside(reference_bounds(ref), e.top, e.left, e.bottom, e.right)) return ref;
          auto moved = move_block(ref, e.top, e.left, e.bottom, e.right, e.to_row, e.to_col);
          if (moved) moved->sheet = RefSheet::one(e.destination);
          return moved;
        }
      },
      edit.edit);
}

// The closure owns its copies of both names, so it may outlive the caller's strings. References
// without a sheet name need no change.
RewriteStep rename_sheet_references(std::string old_name, std::string new_name) {
  return [old_name = std::move(old_name), new_name = std::move(new_name)](const ExprPtr& node) -> ExprPtr {
    if (const auto* r = node->as<Expr::Ref>()) {
      const RefSheet& s = r->ref.sheet;
      if (s.kind == RefSheet::Kind::One && equals_ascii_nocase(s.first, old_name)) {
        return make_ref(FormulaRef{RefSheet::one(new_name), r->ref.area});
      }
      if (s.kind == RefSheet::Kind::Span) {
        const bool first = equals_ascii_nocase(s.first, old_name);
        const bool last = equals_ascii_nocase(s.last, old_name);
        if (first || last)
          return make_ref(FormulaRef{RefSheet::span(first ? new_name : s.first, last ? new_name : s.last), r->ref.area});
      }
      return node;
    }
    // A name may carry its sheet as a prefix: renaming Data to Input turns Data!Rate into
    // Input!Rate. The test for '!' right after the old name's length keeps Data2!Rate out.
    if (const auto* n = node->as<Expr::Name>()) {
      const std::string& t = n->name;
      if (t.size() > old_name.size() && t[old_name.size()] == '!' &&
          equals_ascii_nocase(std::string_view(t).substr(0, old_name.size()), old_name)) {
        return make_name(new_name + t.substr(old_name.size()));
      }
    }
    return node;
  };
}

// The order must be the one from before the deletion, with the deleted sheet still in it, since a
// span's new end is found from the old end's position; a span whose ends are not both listed is
// left alone.
RewriteStep delete_sheet_references(std::string deleted_name, std::vector<std::string> sheet_order) {
  return [deleted = std::move(deleted_name), order = std::move(sheet_order)](const ExprPtr& node) -> ExprPtr {
    const auto* r = node->as<Expr::Ref>();
    if (!r) return node;
    const RefSheet& s = r->ref.sheet;
    if (s.kind == RefSheet::Kind::One) {
      return equals_ascii_nocase(s.first, deleted) ? make_error(core::ErrorKind::Ref) : node;
    }
    if (s.kind != RefSheet::Kind::Span) return node;
    const bool first_deleted = equals_ascii_nocase(s.first, deleted);
    const bool last_deleted = equals_ascii_nocase(s.last, deleted);
    if (!first_deleted && !last_deleted) return node;
    auto find = [&](const std::string& name) -> std::optional<std::int64_t> {
      for (std::size_t k = 0; k < order.size(); ++k)
        if (equals_ascii_nocase(order[k], name)) return static_cast<std::int64_t>(k);
      return std::nullopt;
    };
    const auto fi = find(s.first);
    const auto li = find(s.last);
    if (!fi || !li) return node;
    std::int64_t i = *fi;
    std::int64_t j = *li;
    // Both ends are the deleted sheet, so no sheet of the span remains.
    if (i == j) return make_error(core::ErrorKind::Ref);
    // The deleted end steps one sheet towards the other, whichever way round the span is written.
    // In the order A, B, C, D, deleting B makes B:D into C:D, and deleting D makes D:B into C:B.
    if (first_deleted) {
      i = i < j ? i + 1 : std::max<std::int64_t>(i - 1, 0);
    } else {
      j = j < i ? j + 1 : std::max<std::int64_t>(j - 1, 0);
    }
    const auto size = static_cast<std::int64_t>(order.size());
    if (i < 0 || i >= size || j < 0 || j >= size) return make_error(core::ErrorKind::Ref);
    const std::string& a = order[static_cast<std::size_t>(i)];
    const std::string& b = order[static_cast<std::size_t>(j)];
    // A span shrunk to one sheet becomes a plain sheet reference: B:C without C is just B.
    RefSheet sheet = a == b ? RefSheet::one(a) : RefSheet::span(a, b);
    return make_ref(FormulaRef{std::move(sheet), r->ref.area});
  };
}

// The host sheet is the one holding the formula; it decides whether a reference without a sheet
// name means the edited sheet. This is settled once, outside the closure, as it is the same for
// every node.
RewriteStep adjust_references_for_edit(std::string host_sheet, std::string edited_sheet, GridEdit edit) {
  const bool host_is_edited = equals_ascii_nocase(host_sheet, edited_sheet);
  return [host_is_edited, edited = std::move(edited_sheet), edit = std::move(edit)](const ExprPtr& node) -> ExprPtr {
    const auto* r = node->as<Expr::Ref>();
    if (!r) return node;
    const RefSheet& s = r->ref.sheet;
    const bool applies = (s.kind == RefSheet::Kind::Current && host_is_edited) ||
                         (s.kind == RefSheet::Kind::One && equals_ascii_nocase(s.first, edited));
    // References over a span of sheets stay unchanged too, as neither case above accepts them.
    if (!applies) return node;
    auto adjusted = adjust_ref_for_edit(r->ref, edit);
    if (!adjusted) return make_error(core::ErrorKind::Ref);
    // Handing back the same node spares building a new one for a reference the edit did not move.
    if (*adjusted == r->ref) return node;
    return make_ref(std::move(*adjusted));
  };
}

}  // namespace quorvel::formula
