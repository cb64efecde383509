/*
 * Runs an edit command against a private copy of the active workbook and publishes that copy only
 * when the command and the checks that apply to it succeed. The command body writes cells through
 * the transaction, which notes what changed; the copy is then tidied, checked against the old
 * model, recalculated, has its rows fitted and replaces the book's model. Untouched sheets and row
 * bands stay shared between the two workbooks, so the checks compare pointers first and read cells
 * only where the sharing has ended. A refusal comes before the model is replaced, so the open book
 * keeps its old contents.
 */
#include "engine/transaction.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "calc/cell_eval.hpp"
#include "calc/recalc.hpp"
#include "core/text.hpp"
#include "engine/cell_input.hpp"
#include "formula/expr.hpp"
#include "model/formula.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

constexpr std::string_view PROTECTED_MESSAGE = "The cell or chart you're trying to change is on a protected sheet.";
constexpr std::string_view ARRAY_MESSAGE = "You can't change part of an array.";
constexpr std::string_view PIVOT_MESSAGE = "You can't change this part of a PivotTable report.";

// Tests run from cheap to costly: the same object, then text and array range, then the expression
// trees. When either side has no tree, equal text and array range are enough.
bool same_formula(const model::SharedFormula& a, const model::SharedFormula& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->text != b->text || a->array != b->array) return false;
  if (a->tree && b->tree) {
    // One tree may serve several formulas with different shifts, so the same tree means the same
    // formula only when the shifts match too.
    if (a->tree == b->tree && a->shift_rows == b->shift_rows && a->shift_cols == b->shift_cols) return true;
    if (!a->shifted() && !b->shifted()) return formula::expr_equal(a->tree, b->tree);
    return formula::expr_equal(model::formula_expr(*a), model::formula_expr(*b));
  }
  return true;
}

// Style counts here, unlike in cell_content_equal, so a cell that was merely reformatted is
// reported as different.
bool cells_differ(const model::Cell& a, const model::Cell& b) {
  return !calc::values_equal(a.value, b.value) || !same_formula(a.formula, b.formula) || a.style != b.style;
}

// The places of `before` whose sheets `after` may not hold at the same place: those between the
// sheets both hold alike at the front and at the back (found without reading a sheet).
std::pair<std::size_t, std::size_t> differing_places(const model::SheetList& before, const model::SheetList& after) {
  const std::size_t front = model::common_front(before, after);
  // The back run is capped so that it cannot overlap the front run. For two identical lists of
  // three sheets, front is 3 and the cap is 3 - 3 = 0, giving {3, 3}, an empty range. With five
  // sheets of which the one at place 2 was edited, front and back are both 2 and the result is {2,
  // 3}.
  const std::size_t back = std::min(model::common_back(before, after), std::min(before.size(), after.size()) - front);
  return {front, before.size() - back};
}

// A shared sheet's private twin in the other workbook, found by name.
const model::Sheet* counterpart(const model::SheetList& sheets, const model::Sheet& sheet) {
  // The match ignores ASCII case and yields null for a sheet that was deleted or renamed; callers
  // must handle that. The pointer is borrowed from the list.
  for (const model::SharedSheet& s : sheets) {
    if (core::equals_ascii_nocase(s->name, sheet.name)) return s.get();
  }
  return nullptr;
}

// Without the environment variable the clock is never read at construction, so elapsed() means
// something only when on() is true; callers test that first.
class ProfileClock {
 public:
  ProfileClock() : on_(std::getenv("QUORVEL_PROFILE") != nullptr) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }
  bool on() const { return on_; }
  std::string elapsed() const {
    const auto d = std::chrono::steady_clock::now() - start_;
    return format_elapsed(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()));
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::string format_elapsed(std::uint64_t ns) {
  struct Unit {
    std::uint64_t size;
    int digits;
    const char* name;
  };
  // Largest unit first, since the first one that fits is used. The digits field is the number of
  // decimals that expresses a remainder exactly in that unit.
  static constexpr Unit units[] = {{1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "\xC2\xB5s"}};
  for (const Unit& u : units) {
    if (ns < u.size) continue;
    std::string out = std::to_string(ns / u.size);
    if (const std::uint64_t rest = ns % u.size; rest != 0) {
      std::string fraction = std::to_string(rest);
      // The remainder needs its leading zeros back before it can serve as decimals. For 1050000 ns
      // the unit is ms and the rest is 50000; padded to six digits it is 050000, and trimming
      // trailing zeros leaves 1.05ms. The trimming loop stops because the rest is not zero.
      fraction.insert(0, std::size_t(u.digits) - fraction.size(), '0');
      while (fraction.back() == '0') fraction.pop_back();
      out += "." + fraction;
    }
    return out + u.name;
  }
  // Anything under 1000 ns, zero included, is printed as whole nanoseconds.
  return std::to_string(ns) + "ns";
}

EngineStatus EditTransaction::put_cell(std::size_t sheet, std::uint32_t row, std::uint32_t col, model::Cell cell) {
  model::Sheet* target = model::sheet_mut(workbook, sheet);
  // A missing sheet is reported before anything is written or marked, so a failed call leaves no
  // trace in the transaction.
  if (target == nullptr) return core::Err{EngineError::message("no such sheet")};
  model::set_cell(*target, row, col, std::move(cell));
  mark_changed(sheet, row, col);
  return core::Unit{};
}

// An empty optional means the cell is to be removed, which is not the same as storing an empty
// cell. Removal is marked as a change just like a write, so formulas that read the cell are not
// forgotten.
EngineStatus EditTransaction::put_entry(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                                        std::optional<model::Cell> entry) {
  if (entry) return put_cell(sheet, row, col, std::move(*entry));
  model::Sheet* target = model::sheet_mut(workbook, sheet);
  if (target == nullptr) return core::Err{EngineError::message("no such sheet")};
  model::remove_cell(*target, row, col);
  mark_changed(sheet, row, col);
  return core::Unit{};
}

EngineStatus EditTransaction::enter_input(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                                          std::string_view text) {
  // The text is parsed against the transaction's own workbook, so it sees edits made earlier in
  // the same command. A parse error returns before the cell is touched.
  auto parsed = parse_cell_input(text, sheet, row, col, workbook);
  if (!parsed.ok()) return core::Err{parsed.error()};
  return put_entry(sheet, row, col, std::move(*parsed));
}

// Copying the workbook copies pointers to its sheets, not the sheets themselves. The later
// comparisons by pointer depend on this sharing.
model::Workbook snapshot_workbook(const model::Workbook& workbook) { return workbook; }

// Compares what a user would see as entered content and ignores style. A missing cell equals a
// stored one with neither formula nor value, so a cell kept just for its formatting counts as
// empty.
bool cell_content_equal(const model::Cell* a, const model::Cell* b) {
  if (a == nullptr && b == nullptr) return true;
  if (a == nullptr || b == nullptr) {
    const model::Cell* present = a != nullptr ? a : b;
    return !present->formula && present->value.is_empty();
  }
  if (a->formula) {
    // The calculated values of two formula cells are left out on purpose of this test: a new
    // result of an unchanged formula is not an edit.
    return b->formula && a->formula->text == b->formula->text && a->formula->array == b->formula->array;
  }
  if (b->formula) return false;
  return calc::values_equal(a->value, b->value);
}

// Walks both band maps in step by ascending band index. A band found on one side has all its cells
// listed; a band on both sides is compared cell by cell. No position appears twice, but within a
// band the cells of `a` come before those found only in `b`, so the result is not sorted by row.
std::vector<core::CellRef> diff_cell_stores(const model::CellStore& a, const model::CellStore& b) {
  std::vector<core::CellRef> out;
  const auto& bands_a = a.bands();
  const auto& bands_b = b.bands();
  auto it_a = bands_a.begin();
  auto it_b = bands_b.begin();
  auto list_band = [&out](const model::Band& band, std::uint32_t index, const model::Band* other, bool compare) {
    for (std::uint32_t r = 0; r < model::BAND_ROWS; ++r) {
      const std::uint32_t row = index * model::BAND_ROWS + r;
      const model::RowCells& cells = band.rows[r];
      const model::RowCells* other_row = other != nullptr ? &other->rows[r] : nullptr;
      for (const auto& [col, cell] : cells) {
        const model::Cell* twin = other_row != nullptr ? other_row->find(col) : nullptr;
        if (twin == nullptr || (compare && cells_differ(cell, *twin))) out.push_back(core::CellRef{row, col});
      }
    }
  };
  while (it_a != bands_a.end() || it_b != bands_b.end()) {
    if (it_b == bands_b.end() || (it_a != bands_a.end() && it_a->first < it_b->first)) {
      list_band(*it_a->second, it_a->first, nullptr, false);
      ++it_a;
    } else if (it_a == bands_a.end() || it_b->first < it_a->first) {
      list_band(*it_b->second, it_b->first, nullptr, false);
      ++it_b;
    } else {
      // The same band pointer on both sides means identical cells, so the band is skipped unread.
      if (it_a->second != it_b->second) {
        list_band(*it_a->second, it_a->first, it_b->second.get(), true);
        // The first pass has already compared the cells present on both sides. This one adds just
        // those that `a` lacks, hence compare is false; passing true would list differing cells
        // twice.
        list_band(*it_b->second, it_b->first, it_a->second.get(), false);
      }
      ++it_a;
      ++it_b;
    }
  }
  return out;
}

// Returns nothing when the cell may be changed, otherwise the message to show. It looks at the
// edit ranges alone; the caller must already have established that the sheet is protected and the
// cell locked.
std::optional<std::string> check_cell_editable(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                               const std::vector<UnlockedRange>& unlocked) {
  const core::CellRef cell{row, col};
  const std::string* remembered = nullptr;
  for (const model::EditRange& range : sheet.edit_ranges) {
    for (const core::RangeRef& area : range.ranges) {
      if (!area.contains(cell)) continue;
      if (!range.password) return std::nullopt;
      for (const UnlockedRange& u : unlocked) {
        if (u.first == sheet.name && u.second == range.title) return std::nullopt;
      }
      // The first range still waiting for its password supplies the message, but the search goes
      // on, because a later range that is open or unlocked can still permit the edit.
      if (remembered == nullptr) remembered = &range.title;
      break;  // the rest of this range's areas are not looked at
    }
  }
  if (remembered != nullptr) {
    return "The range \"" + *remembered +
           "\" needs its password before it can be changed (Review \xE2\x80\xBA Allow Edit Ranges).";
  }
  return std::string(PROTECTED_MESSAGE);
}

// Locks, styles and edit ranges are read from the old workbook, so a command's own changes to them
// do not affect its verdict. Sheets are compared only when protected both before and after; one
// that was deleted or renamed has no counterpart and is passed over.
EngineStatus check_protected_cells(const model::Workbook& before, const model::Workbook& after,
                                   const std::vector<UnlockedRange>& unlocked) {
  // A sheet both hold unchanged is its own twin (sheet names are unique), so only the others are looked at.
  const auto [first, last] = differing_places(before.sheets, after.sheets);
  for (std::size_t i = first; i < last; ++i) {
    const model::SharedSheet& old_sheet = before.sheets[i];
    if (!old_sheet->protection) continue;
    const model::Sheet* new_sheet = counterpart(after.sheets, *old_sheet);
    if (new_sheet == nullptr || new_sheet == old_sheet.get() || !new_sheet->protection) continue;
    for (const core::CellRef& pos : diff_cell_stores(old_sheet->cells, new_sheet->cells)) {
      const model::Cell* was = model::get_cell(old_sheet->cells, pos.row, pos.col);
      const model::Cell* now = model::get_cell(new_sheet->cells, pos.row, pos.col);
      // The diff also lists cells whose style alone changed; this drops them, leaving formatting
      // out of this check.
      if (cell_content_equal(was, now)) continue;
      // The style is looked up by position rather than taken from `was`, which is null when the
      // cell had no stored entry.
      const std::uint32_t style_id = model::effective_style_id(*old_sheet, pos.row, pos.col);
      if (!model::style_by_id(before.styles, style_id).protection.locked) continue;
      if (auto message = check_cell_editable(*old_sheet, pos.row, pos.col, unlocked)) {
        return core::Err{EngineError::message(std::move(*message))};
      }
    }
  }
  return core::Unit{};
}

// Refuses new content in a cell that showed a value spilled from an array, as long as the array
// still stands afterwards. If A1 holds an array formula over A1:A3, typing 5 into A2 is refused;
// if the same command also replaces A1 with a plain number, it is accepted.
EngineStatus check_array_edits(const model::SheetList& before, const model::SheetList& after) {
  const auto [first, last] = differing_places(before, after);
  for (std::size_t i = first; i < last; ++i) {
    const model::SharedSheet& old_sheet = before[i];
    if (old_sheet->spill_values.empty()) continue;
    const model::Sheet* new_sheet = counterpart(after, *old_sheet);
    if (new_sheet == nullptr || new_sheet == old_sheet.get()) continue;
    for (const core::CellRef& pos : diff_cell_stores(old_sheet->cells, new_sheet->cells)) {
      const model::Cell* now = model::get_cell(new_sheet->cells, pos.row, pos.col);
      // Clearing a cell, or leaving it with formatting alone, is never refused here.
      if (now == nullptr || (!now->formula && now->value.is_empty())) continue;
      if (!old_sheet->spill_values.contains(pos)) continue;
      if (cell_content_equal(model::get_cell(old_sheet->cells, pos.row, pos.col), now)) continue;
      for (const auto& [anchor, area] : old_sheet->spill_areas) {
        if (anchor == pos) continue;
        const model::Cell* head = model::get_cell(new_sheet->cells, anchor.row, anchor.col);
        // The anchor is read from the new sheet, since the command may have removed or changed it.
        // A spilling formula without a fixed array range does not match, so its spill cells may be
        // written over.
        if (head != nullptr && head->formula && head->formula->array && head->formula->array->start == anchor &&
            head->formula->array->contains(pos)) {
          return core::Err{EngineError::message(std::string(ARRAY_MESSAGE))};
        }
      }
    }
  }
  return core::Unit{};
}

namespace {

bool transaction_has_content(const model::Cell* cell) {
  return cell != nullptr && (cell->formula || !cell->value.is_empty());
}

// The report with that id and name on any sheet of the workbook (`first` looked at first), with its
// sheet.
std::pair<const model::Sheet*, const model::PivotTable*> transaction_find_report(const model::Workbook& workbook,
                                                                                 const model::Sheet* first,
                                                                                 const model::PivotTable& report) {
  auto in = [&report](const model::Sheet& sheet) -> const model::PivotTable* {
    for (const model::PivotTable& p : sheet.pivots) {
      if (p.id == report.id && p.name == report.name) return &p;
    }
    return nullptr;
  };
  // `first` may be null when the old sheet has no counterpart; the report is then sought on the
  // other sheets straight away.
  if (first != nullptr) {
    if (const model::PivotTable* p = in(*first)) return {first, p};
  }
  for (const model::SharedSheet& s : workbook.sheets) {
    if (s.get() == first) continue;
    if (const model::PivotTable* p = in(*s)) return {s.get(), p};
  }
  return {nullptr, nullptr};
}

// Every cell of `range` on `a` holds what the cell at the same offset of `moved` on `b` holds.
bool transaction_same_block(const model::Sheet& a, const core::RangeRef& range, const model::Sheet& b,
                            const core::RangeRef& moved) {
  // Offsets are signed because a block can move up or left. From row 10 to row 4, dr is -6, so a
  // cell in row 12 is compared with row 6; the return pass uses +6.
  const std::int64_t dr = std::int64_t(moved.start.row) - range.start.row;
  const std::int64_t dc = std::int64_t(moved.start.col) - range.start.col;
  bool same = true;
  // Both sides are walked by their stored cells, so an empty report costs nothing.
  auto compare = [&](const model::Sheet& from, const model::Sheet& to, const core::RangeRef& r, std::int64_t sr,
                     std::int64_t sc) {
    for (const model::CellEntry p : model::cells_in_range(from.cells, r)) {
      if (!same) return;
      const auto row = static_cast<std::uint32_t>(std::int64_t(p.row) + sr);
      const auto col = static_cast<std::uint32_t>(std::int64_t(p.col) + sc);
      if (!cell_content_equal(&p.cell, model::get_cell(to.cells, row, col))) same = false;
    }
  };
  // One direction is not enough: the first pass misses cells stored in `moved` that have no
  // partner in `range`, and the second finds them.
  compare(a, b, range, dr, dc);
  if (same) compare(b, a, moved, -dr, -dc);
  return same;
}

// Some cell of `range` holds other content on `b` than on `a`; only the bands of its rows that the two
// sheets no longer share are read.
bool transaction_changed_in_place(const model::Sheet& a, const model::Sheet& b, const core::RangeRef& range) {
  // The range is cut at band borders so that shared bands can be skipped. With bands of 100 rows,
  // say, rows 150 to 320 would become 150-199, 200-299 and 300-320.
  for (std::uint32_t band = range.start.row / model::BAND_ROWS; band <= range.end.row / model::BAND_ROWS; ++band) {
    if (a.cells.shares_band_with(b.cells, band)) continue;
    core::RangeRef part = range;
    part.start.row = std::max(range.start.row, band * model::BAND_ROWS);
    part.end.row = std::min<std::uint32_t>(range.end.row, band * model::BAND_ROWS + (model::BAND_ROWS - 1));
    if (!transaction_same_block(a, part, b, part)) return true;
  }
  return false;
}

}  // namespace

// Compares each report's last written range before and after the command and refuses if its cells
// no longer hold the same content. Styles are not compared, so a report can be formatted freely.
EngineStatus check_pivot_reports(const model::Workbook& before, const model::Workbook& after) {
  const auto [first, last] = differing_places(before.sheets, after.sheets);
  const auto refuse = [] { return EngineStatus{core::Err{EngineError::message(std::string(PIVOT_MESSAGE))}}; };
  for (std::size_t i = first; i < last; ++i) {
    const model::SharedSheet& old_sheet = before.sheets[i];
    if (old_sheet->pivots.empty()) continue;
    const model::Sheet* new_sheet = counterpart(after.sheets, *old_sheet);
    // A null counterpart does not end the search here: the sheet is gone, but the report may have
    // moved to another one.
    if (new_sheet == old_sheet.get()) continue;
    for (const model::PivotTable& report : old_sheet->pivots) {
      if (!report.last_range) continue;
      const core::RangeRef was = *report.last_range;
      const auto [moved_sheet, moved] = transaction_find_report(after, new_sheet, report);
      // Deleted whole (the report's rows, its sheet, the report itself): nothing is left to refresh over.
      if (moved == nullptr || !moved->last_range) continue;
      const core::RangeRef now = *moved->last_range;
      const bool same_place = moved_sheet == new_sheet && now == was;
      const bool same_size = now.end.row - now.start.row == was.end.row - was.start.row &&
                             now.end.col - now.start.col == was.end.col - was.start.col;
      // A report going from A3:C8 to A5:C10 keeps its size of six rows by three columns, so its
      // cells are compared at an offset of two rows. If the size changed as well, offsets would
      // not line up and the check in place is used instead.
      if (!same_place && same_size) {
        // Moved whole, by lines inserted or deleted before it or by a cut of the whole report.
        if (transaction_same_block(*old_sheet, was, *moved_sheet, now)) continue;
        return refuse();
      }
      if (new_sheet == nullptr) continue;
      // In place (or grown or shrunk by lines through it): no cell of its old or new place may differ.
      if (transaction_changed_in_place(*old_sheet, *new_sheet, was)) return refuse();
      if (moved_sheet == new_sheet && !same_place && transaction_changed_in_place(*old_sheet, *new_sheet, now)) {
        return refuse();
      }
    }
  }
  return core::Unit{};
}

// Takes back content the command wrote into the covered cells of a merged area, leaving the
// top-left cell and the formatting alone. It must run before the changed cells are counted and
// recalculated, since it marks more of them.
void empty_hidden_merge_cells(const model::Workbook& before, EditTransaction& tx) {
  model::Workbook& after = tx.workbook;
  for (std::size_t i = 0; i < after.sheets.size(); ++i) {
    const model::SharedSheet& new_sheet = after.sheets[i];
    if (new_sheet->merges.empty()) continue;
    if (i < before.sheets.size() && before.sheets[i] == new_sheet) continue;
    const model::Sheet* old_sheet = counterpart(before.sheets, *new_sheet);
    if (old_sheet == nullptr || old_sheet == new_sheet.get()) continue;
    // Only an area that stood at the same place before can have been written into: one that moved
    // (with the lines or cells around it, or pasted with the cells it came with) carries its hidden
    // cells as they were, and those hold what they held.
    const auto by_place = [](const core::RangeRef& a, const core::RangeRef& b) {
      return std::pair{a.start, a.end} < std::pair{b.start, b.end};
    };
    std::vector<core::RangeRef> stood(old_sheet->merges.begin(), old_sheet->merges.end());
    std::sort(stood.begin(), stood.end(), by_place);
    // Each area's hidden cells in the bands the sheets no longer share: those given new content.
    std::vector<core::CellRef> hidden;
    for (const core::RangeRef& merge : new_sheet->merges) {
      if (merge.cell_count() <= 1) continue;
      // The binary search needs the same ordering the list was sorted with. It matches on both
      // corners, so a merge that was resized counts as new and is left alone.
      if (!std::binary_search(stood.begin(), stood.end(), merge, by_place)) continue;
      for (std::uint32_t band = merge.start.row / model::BAND_ROWS; band <= merge.end.row / model::BAND_ROWS; ++band) {
        if (old_sheet->cells.shares_band_with(new_sheet->cells, band)) continue;
        core::RangeRef part = merge;
        part.start.row = std::max(merge.start.row, band * model::BAND_ROWS);
        part.end.row = std::min<std::uint32_t>(merge.end.row, band * model::BAND_ROWS + (model::BAND_ROWS - 1));
        for (const model::CellEntry e : model::cells_in_range(new_sheet->cells, part)) {
          const core::CellRef pos{e.row, e.col};
          if (pos == merge.start || !transaction_has_content(&e.cell)) continue;
          // Content that was already hidden before the command stays; just new or altered content
          // is cleared.
          if (cell_content_equal(model::get_cell(old_sheet->cells, pos.row, pos.col), &e.cell)) continue;
          hidden.push_back(pos);
        }
      }
    }
    if (hidden.empty()) continue;
    // Positions are collected first and cleared afterwards, so the store is not altered while it
    // is being walked. Duplicates are dropped in case merged areas overlap.
    std::sort(hidden.begin(), hidden.end());
    hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());
    model::Sheet& sheet = *model::sheet_mut(after, i);
    for (const core::CellRef& pos : hidden) {
      const model::Cell* held = model::get_cell(sheet.cells, pos.row, pos.col);
      if (held == nullptr) continue;
      model::Cell kept;
      kept.style = held->style;
      // With style 0 the whole entry is removed; any other style is kept in an otherwise empty
      // cell.
      if (kept.style == 0) {
        model::remove_cell(sheet, pos.row, pos.col);
      } else {
        model::set_cell(sheet, pos.row, pos.col, std::move(kept));
      }
      tx.mark_changed(i, pos.row, pos.col);
    }
  }
}

namespace {

bool transaction_legacy_array(const model::Sheet& sheet, core::CellRef anchor) {
  const model::Cell* head = model::get_cell(sheet.cells, anchor.row, anchor.col);
  return head != nullptr && head->formula && head->formula->array && head->formula->array->start == anchor;
}

}  // namespace

// Any overlap with a spill area of more than one cell is refused, even when the range covers the
// area completely. That is stricter than array_split_by_range.
std::optional<std::string> spill_cut_by_range(const model::Sheet& sheet, const core::RangeRef& range) {
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (area.cell_count() > 1 && area.overlaps(range)) return std::string(ARRAY_MESSAGE);
  }
  return std::nullopt;
}

// Refuses a range that takes part of an array but accepts one that takes it whole. With an array
// over B2:B5, A1:C3 is refused and A1:C9 is not. With legacy_only set, only arrays whose anchor
// formula carries its own array range count.
std::optional<std::string> array_split_by_range(const model::Sheet& sheet, const core::RangeRef& range,
                                                bool legacy_only) {
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (area.cell_count() <= 1 || !area.overlaps(range)) continue;
    // Both are rectangles, so holding the two opposite corners means holding the whole area.
    if (range.contains(area.start) && range.contains(area.end)) continue;
    if (legacy_only && !transaction_legacy_array(sheet, anchor)) continue;
    return std::string(ARRAY_MESSAGE);
  }
  return std::nullopt;
}

namespace {

// Every cell where `after` differs from `before`, when both hold the same sheets at the same places;
// none when a sheet was added, removed, moved or renamed.
std::optional<std::vector<calc::CellKey>> transaction_written_cells(const model::Workbook& before,
                                                                    const model::Workbook& after) {
  // The keys carry a sheet's place, so they identify the same cell in both workbooks only if the
  // places agree. Returning nothing makes the caller recalculate everything, whereas an empty list
  // means no cell differs.
  if (before.sheets.size() != after.sheets.size()) return std::nullopt;
  std::vector<calc::CellKey> out;
  for (std::size_t i = 0; i < before.sheets.size(); ++i) {
    const model::SharedSheet& was = before.sheets[i];
    const model::SharedSheet& now = after.sheets[i];
    if (was == now) continue;
    if (was->name != now->name) return std::nullopt;
    for (const core::CellRef& pos : diff_cell_stores(was->cells, now->cells)) {
      out.push_back(calc::CellKey{static_cast<std::uint64_t>(i), pos.row, pos.col});
    }
  }
  return out;
}

}  // namespace

CommandResult run_edit_transaction(Engine& engine, const Json& params, const TransactionBody& body) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const ProfileClock clock;
  // The identity is kept instead of a pointer or index, because the list of open books may change
  // while the body runs.
  const std::uint64_t book_id = engine.books[engine.active].id;
  Selection selection = engine.books[engine.active].current_selection();
  EditTransaction tx{snapshot_workbook(*engine.books[engine.active].model), {}, {}, selection};
  tx.graph = &engine.books[engine.active].calc.graph;

  CommandResult result = body(params, tx);
  if (!result.ok()) return result;

  // The body may have run other commands; find the book again by its identity.
  OpenWorkbook* book = engine.find_book(book_id);
  if (book == nullptr) return core::Err{EngineError::no_workbook()};

  // This comes before the checks so that they judge the workbook as it will be stored, without
  // content that is taken back anyway.
  empty_hidden_merge_cells(*book->model, tx);
  if (!tx.skip_table_update) update_table_references(tx);
  if (!tx.skip_protection_check) {
    if (auto status = check_protected_cells(*book->model, tx.workbook, book->unlocked_ranges); !status.ok()) {
      return core::Err{status.error()};
    }
  }
  // A command recalculated whole is checked too (a move, a sort, a refresh writing over a block), but
  // for the shifts of whole lines and cells, which move arrays whole and apply their own rules.
  if (!tx.recompute_all && !(tx.full_recalc && tx.skip_protection_check)) {
    if (auto status = check_array_edits(book->model->sheets, tx.workbook.sheets); !status.ok()) {
      return core::Err{status.error()};
    }
  }
  if (!tx.pivot_reports_written) {
    if (auto status = check_pivot_reports(*book->model, tx.workbook); !status.ok()) return core::Err{status.error()};
  }
  // From here on no step returns an error, so changing the book's calculation state is acceptable.
  // The count is taken now because clearing merged cells may have added to it.
  const std::size_t n = tx.changed.size();
  // Beyond the limit, changed cells add no rows to fit; rows the body listed itself are still
  // fitted.
  if (n <= ROW_FIT_CHANGED_LIMIT) {
    tx.rows.reserve(tx.rows.size() + n);
    for (const calc::CellKey& key : tx.changed) tx.rows.emplace_back(key.sheet, key.row);
  }
  if (clock.on()) std::fprintf(stderr, "commit: edit %s, %zu changed\n", clock.elapsed().c_str(), n);

  // The branches below are ordered by precedence: a known list of written cells, a full rebuild, a
  // recalculation that keeps the graph, then the changed cells alone. When the sheets no longer
  // line up, `written` stays empty and the full rebuild runs.
  std::optional<std::vector<calc::CellKey>> written;
  if (tx.full_recalc && tx.written_cells_only) written = transaction_written_cells(*book->model, tx.workbook);
  if (written) {
    // Values written or cleared change nothing else in a book where no formula reads anything.
    if (!written->empty() && !calc::reads_nothing(book->calc, tx.workbook)) {
      calc::recalculate_changed(book->calc, tx.workbook, *written);
    }
  } else if (tx.full_recalc) {
    // The graph about to be rebuilt still describes the model before the command: the undo step
    // keeps it, so that undoing swaps it back in.
    if (!book->replaced_graph.graph) {
      book->replaced_graph = {book->model, std::make_shared<calc::GraphSlot>(std::move(book->calc.graph))};
      book->calc.graph = calc::DependencyGraph{};
    }
    calc::recalculate_all(book->calc, tx.workbook);
  } else if (tx.recompute_all) {
    calc::recalculate_all_keeping_graph(book->calc, tx.workbook);
  } else if (n > 0 && !tx.already_calculated && !(tx.values_only && calc::reads_nothing(book->calc, tx.workbook))) {
    calc::recalculate_changed(book->calc, tx.workbook, tx.changed);
  }
  if (clock.on()) std::fprintf(stderr, "commit: + recalc %s\n", clock.elapsed().c_str());

  // Sorting brings repeats together for unique, so changes in B4 and D4 fit row 4 once. Fitting
  // follows the recalculation so that it works on the new results.
  std::sort(tx.rows.begin(), tx.rows.end());
  tx.rows.erase(std::unique(tx.rows.begin(), tx.rows.end()), tx.rows.end());
  for (const auto& [sheet, row] : tx.rows) fit_row_height(tx.workbook, static_cast<std::size_t>(sheet), row);
  if (clock.on()) std::fprintf(stderr, "commit: + rows %s\n", clock.elapsed().c_str());

  // The old model is replaced, not modified, so whoever still holds it, such as the kept graph's
  // entry, goes on seeing the earlier state. tx.workbook must not be used after this move.
  book->model = std::make_shared<const model::Workbook>(std::move(tx.workbook));
  book->set_selection(std::move(selection));
  return result;
}

}  // namespace quorvel::engine
