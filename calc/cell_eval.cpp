// Evaluation of one formula cell in a recalculation pass, the pass's cell source, and the spill test.
//
// Sections:
//   Spill storage of the pass
//   The cells of the pass
//   Evaluating one cell
//   The pass's cell source

#include "calc/cell_eval.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "calc/detail.hpp"
#include "calc/eval.hpp"
#include "calc/kept_reads.hpp"
#include "core/run_tasks.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

using core::Array;
using core::CellRef;
using core::RangeRef;

// What an abandoned evaluation gives while it unwinds; never stored.
Value placeholder() { return Value::error(ErrorKind::Calc); }

const model::Sheet* sheet_at(const model::Workbook& wb, std::uint64_t s) {
  return s < wb.sheets.size() ? wb.sheets[s].get() : nullptr;
}

Value stored_value(const model::Workbook& wb, const CellKey& k) {
  const model::Sheet* sheet = sheet_at(wb, k.sheet);
  return sheet != nullptr ? model::value_at(*sheet, k.row, k.col) : Value();
}

// Empty and #CIRC! read as 0 on a circular chain.
Value as_cycle_value(Value v) {
  if (v.is_empty() || (v.is_error() && v.as_error() == ErrorKind::Circ)) return Value::number(0);
  return v;
}

// The spill rectangle of an array at an anchor: 32-bit ends, held at the largest value on overflow.
RangeRef spill_rect(const CellKey& k, const Array& a, bool& off_sheet) {
  auto end = [](std::uint32_t start, std::uint64_t extent) {
    const std::uint64_t e = std::uint64_t(start) + std::max<std::uint64_t>(extent, 1) - 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(e, 0xFFFFFFFFull));
  };
  const RangeRef rect{{k.row, k.col}, {end(k.row, a.rows), end(k.col, a.cols)}};
  off_sheet = rect.end.row > core::MAX_ROW || rect.end.col > core::MAX_COL;
  return rect;
}

// Calls f(cell, value) for the sheet's spilled values inside the rectangle, row by row.
template <class F>
void for_spill_values_in(const model::Sheet& sheet, const RangeRef& rect, F&& f) {
  sheet.spill_values.for_each_in(rect, std::forward<F>(f));
}

// A stored cell of the rectangle, other than the anchor, that has a value or a formula.
bool has_content_besides(const model::Sheet& sheet, const RangeRef& rect, const CellRef& anchor) {
  for (const model::CellEntry& e : model::cells_in_range(sheet.cells, rect)) {
    if (e.row == anchor.row && e.col == anchor.col) continue;
    if (!e.cell.value.is_empty() || e.cell.formula) return true;
  }
  return false;
}

bool merge_intersects(const model::Sheet& sheet, const RangeRef& rect) {
  return std::any_of(sheet.merges.begin(), sheet.merges.end(), [&](const RangeRef& m) { return m.overlaps(rect); });
}

bool is_groupby_call(const Expr& e) {
  const auto* call = e.as<Expr::Call>();
  return call != nullptr && (call->name == "GROUPBY" || call->name == "PIVOTBY");
}

Value normalise(Value v, bool keep_empty_elements) {
  if (v.is_empty()) return Value::number(0);
  if (!v.is_array() || keep_empty_elements) return v;
  const Array& a = v.as_array();
  if (std::none_of(a.data.begin(), a.data.end(), [](const Value& e) { return e.is_empty(); })) return v;
  Array copy = a;
  for (Value& e : copy.data) {
    if (e.is_empty()) e = Value::number(0);
  }
  return core::array_value(std::move(copy));
}

// A cell never holds an array: the first element, repeatedly.
Value first_scalar(const Value& v) {
  const Value* e = &v;
  while (e->is_array()) {
    const Array& a = e->as_array();
    if (a.data.empty()) return Value();
    e = &a.data.front();
  }
  return *e;
}

}  // namespace

// ---- Spill storage of the pass ----

bool RecalcContext::has_spill(const CellKey& k) const { return spill_of(k) != nullptr; }

const core::SharedArray* RecalcContext::spill_of(const CellKey& k) const {
  auto s = spills_.find(k.sheet);
  if (s == spills_.end()) return nullptr;
  auto it = s->second.find(CellRef{k.row, k.col});
  return it == s->second.end() ? nullptr : &it->second;
}

void RecalcContext::set_spill(const CellKey& k, core::SharedArray array) {
  auto [it, added] = spills_[k.sheet].insert_or_assign(CellRef{k.row, k.col}, std::move(array));
  (void)it;
  if (added) ++spill_count_;
  shared_.invalidate();
}

void RecalcContext::remove_spill(const CellKey& k) {
  auto s = spills_.find(k.sheet);
  if (s == spills_.end()) return;
  if (s->second.erase(CellRef{k.row, k.col}) > 0) --spill_count_;
  if (s->second.empty()) spills_.erase(s);
  shared_.invalidate();
}

RecalcContext::RecalcContext(const model::Workbook& workbook, PassCells cells, std::uint64_t& random, double now,
                             bool iterate)
    : book(workbook), pass(std::move(cells)), random_state(random), now_serial(now), iterative(iterate) {}

RecalcContext::RecalcContext(const RecalcContext& main, Apart)
    : RecalcContext(main.book, PassCells{}, main.random_state, main.now_serial, false) {
  share_reads = main.share_reads;
  apart_from_ = &main.pass;
  apart_spill_reach_ = &main.spill_reach_;
  apart_spill_round_ = &main.spill_reach_round_;
  large_reads_kept_ = main.kept_reads_ != nullptr;
}

void RecalcContext::find_spill_reach() {
  ++spill_reach_round_;
  spill_reach_.clear();
  for (const PassCells::Entry& e : pass.entries()) {
    if (e.done && !e.result.is_array()) continue;
    const CellKey k = e.key();
    // The entries are in key order: a sheet's first such entry has its least row.
    if (spill_reach_.empty() || spill_reach_.back().sheet != k.sheet) {
      spill_reach_.push_back(SpillReach{k.sheet, k.row, k.col});
    } else {
      spill_reach_.back().col = std::min(spill_reach_.back().col, k.col);
    }
  }
}

const Value& RecalcContext::result_at(const CellKey& k) const {
  const PassCells::Entry* e = pass.find(k);
  if (e == nullptr || !e->done) throw std::out_of_range("RecalcContext::result_at");
  return e->result;
}

// ---- The cells of the pass ----

PassCells::PassCells(std::vector<Entry> entries, std::vector<ExprPtr> owned)
    : entries_(std::move(entries)), owned_(std::move(owned)) {
  std::size_t i = 0;
  while (i < entries_.size()) {
    const std::uint64_t sheet = entries_[i].key().sheet;
    std::size_t j = i;
    while (j < entries_.size() && entries_[j].key().sheet == sheet) ++j;
    SheetRows rows;
    rows.sheet = sheet;
    rows.first_row = entries_[i].key().row;
    const std::uint64_t span = std::uint64_t(entries_[j - 1].key().row) - rows.first_row + 1;
    // A row index costs a word per row of the span: used when the rows are not spread thin.
    if (span <= 4 * std::uint64_t(j - i) + 4096) {
      rows.row_start.resize(static_cast<std::size_t>(span) + 1);
      // A long run is indexed in pieces of rows side by side, each from its first entry on.
      constexpr std::size_t INDEX_PIECE_ROWS = 16'384;
      const std::size_t pieces = (static_cast<std::size_t>(span) + INDEX_PIECE_ROWS - 1) / INDEX_PIECE_ROWS;
      const unsigned threads = j - i >= 65'536 ? core::row_piece_threads(pieces, 8) : 1;
      core::run_tasks(threads, pieces, [&](unsigned, std::size_t piece) {
        const std::size_t first = piece * INDEX_PIECE_ROWS;
        const std::size_t last = std::min<std::size_t>(static_cast<std::size_t>(span), first + INDEX_PIECE_ROWS);
        const std::uint64_t first_row = rows.first_row + first;
        std::size_t e = static_cast<std::size_t>(
            std::partition_point(entries_.begin() + std::ptrdiff_t(i), entries_.begin() + std::ptrdiff_t(j),
                                 [&](const Entry& x) { return x.key().row < first_row; }) -
            entries_.begin());
        for (std::size_t r = first; r < last; ++r) {
          rows.row_start[r] = static_cast<std::uint32_t>(e);
          while (e < j && entries_[e].key().row == rows.first_row + r) ++e;
        }
      });
      rows.row_start[static_cast<std::size_t>(span)] = static_cast<std::uint32_t>(j);
    } else {
      for (std::size_t e = i; e < j; ++e) sparse_.emplace(entries_[e].key(), static_cast<std::uint32_t>(e));
    }
    sheets_.push_back(std::move(rows));
    i = j;
  }
}

static_assert(sizeof(void*) != 8 || sizeof(PassCells::Entry) == 48, "a pass holds one entry for each of its formulas");

PassCells PassCells::from_map(const CellMap<ExprPtr>& formulas) {
  std::vector<std::pair<CellKey, ExprPtr>> sorted;
  sorted.reserve(formulas.size());
  for (const auto& [k, tree] : formulas) {
    if (tree && pack_cell_key(k) != PACKED_NONE) sorted.emplace_back(k, tree);
  }
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entry> entries(sorted.size());
  std::vector<ExprPtr> owned;
  owned.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    entries[i].set_key(sorted[i].first);
    entries[i].tree = sorted[i].second.get();
    owned.push_back(std::move(sorted[i].second));
  }
  return PassCells(std::move(entries), std::move(owned));
}

const PassCells::Entry* PassCells::find(const CellKey& k) const {
  auto s = std::lower_bound(sheets_.begin(), sheets_.end(), k.sheet,
                            [](const SheetRows& x, std::uint64_t v) { return x.sheet < v; });
  if (s == sheets_.end() || s->sheet != k.sheet) return nullptr;
  if (s->row_start.empty()) {
    auto it = sparse_.find(k);
    return it == sparse_.end() ? nullptr : &entries_[it->second];
  }
  if (k.row < s->first_row || k.row - s->first_row >= s->row_start.size() - 1) return nullptr;
  const std::size_t r = k.row - s->first_row;
  const Entry* first = entries_.data() + s->row_start[r];
  const Entry* last = entries_.data() + s->row_start[r + 1];
  if (last - first <= 8) {
    for (; first != last; ++first) {
      if (first->col() == k.col) return first;
    }
    return nullptr;
  }
  const Entry* it =
      std::lower_bound(first, last, k.col, [](const Entry& x, std::uint32_t c) { return x.col() < c; });
  return it != last && it->col() == k.col ? it : nullptr;
}

bool PassCells::covers(std::uint64_t sheet, const RangeRef& rect) const {
  auto s = std::lower_bound(sheets_.begin(), sheets_.end(), sheet,
                            [](const SheetRows& x, std::uint64_t v) { return x.sheet < v; });
  if (s == sheets_.end() || s->sheet != sheet || s->row_start.empty()) return false;
  if (rect.start.row < s->first_row || rect.end.row - s->first_row >= s->row_start.size() - 1) return false;
  const std::uint64_t width = rect.cols();
  for (std::size_t r = rect.start.row - s->first_row; r <= rect.end.row - s->first_row; ++r) {
    const Entry* first = entries_.data() + s->row_start[r];
    const Entry* last = entries_.data() + s->row_start[r + 1];
    if (std::uint64_t(last - first) < width) return false;
    // The row's entries are in column order without repeats: the first column and the last one
    // `width - 1` entries on tell that every column between is there too.
    const Entry* at = first;
    if (last - first <= 8) {
      while (at != last && at->col() < rect.start.col) ++at;
    } else {
      at = std::lower_bound(first, last, rect.start.col, [](const Entry& x, std::uint32_t c) { return x.col() < c; });
    }
    if (std::uint64_t(last - at) < width || at->col() != rect.start.col || at[width - 1].col() != rect.end.col) {
      return false;
    }
  }
  return true;
}

void PassCells::set_result(Entry& e, Value v) {
  e.result = std::move(v);
  e.ahead = false;
  if (!e.done) {
    e.done = true;
    ++done_count_;
  }
}

void PassCells::reset_results() {
  for (Entry& e : entries_) {
    e.result = Value();
    e.done = false;
    e.evaluating = false;
    e.ahead = false;
  }
  done_count_ = 0;
}

Value PassCells::take_result(Entry& e) {
  e.ahead = false;
  if (e.done) {
    e.done = false;
    --done_count_;
  }
  return std::move(e.result);
}

// ---- Evaluating one cell ----

struct CellEvaluation {
  // The value a formula gave, as its cell holds it: fitted to the rectangle of an array formula,
  // empty values as 0 (an array that may spill stays an array).
  static Value shaped(const RecalcContext& c, const PassCells::Entry& entry, Value v) {
    if (entry.single) return normalise(std::move(v), is_groupby_call(*entry.tree));
    const model::Formula* formula = nullptr;
    if (const model::Sheet* sheet = sheet_at(c.book, entry.key().sheet)) {
      const model::Cell* cell = model::get_cell(sheet->cells, entry.key().row, entry.key().col);
      if (cell != nullptr) formula = cell->formula.get();
    }
    if (formula != nullptr && formula->array) v = fit_array_formula(v, *formula->array);
    return normalise(std::move(v), is_groupby_call(*entry.tree));
  }

  static bool blocked(RecalcContext& c, const CellKey& k, const Array& a) {
    const model::Sheet* sheet = sheet_at(c.book, k.sheet);
    if (sheet == nullptr) return true;
    bool off_sheet = false;
    const RangeRef rect = spill_rect(k, a, off_sheet);
    if (off_sheet) return true;
    if (merge_intersects(*sheet, rect)) return true;
    for (const model::Table& t : sheet->tables) {
      if (t.range.contains(CellRef{k.row, k.col})) return true;
    }
    const CellRef anchor{k.row, k.col};
    if (has_content_besides(*sheet, rect, anchor)) return true;
    // Values spilled by another anchor that is not recomputed in this pass.
    const RangeRef* own = sheet->spill_areas.lookup(anchor);
    for (const auto& [other, area] : sheet->spill_areas) {
      if (other == anchor || c.pass.contains(CellKey{k.sheet, other.row, other.col})) continue;
      const auto overlap = area.intersection(rect);
      if (!overlap) continue;
      bool found = false;
      for_spill_values_in(*sheet, *overlap, [&](const CellRef& cell, const Value&) {
        if (!found && (own == nullptr || !own->contains(cell))) found = true;
      });
      if (found) return true;
    }
    return false;
  }

  static Value circular(RecalcContext& c, const CellKey& k) {
    c.cycle_seen = true;
    ++c.circular_reads_;
    if (!c.iterative) {
      c.circular_cells.push_back(k);
      return Value::error(ErrorKind::Circ);
    }
    c.tainted = true;
    auto on_stack = std::find(c.eval_stack.rbegin(), c.eval_stack.rend(), k);
    if (on_stack != c.eval_stack.rend()) {
      for (auto it = on_stack.base() - 1; it != c.eval_stack.end(); ++it) c.cycle_cells.insert(*it);
    } else if (c.waiting_.count(k) > 0) {
      // Set aside on the work list: the chain runs from it up the list into the current evaluation.
      auto pos = std::find(c.work_.rbegin(), c.work_.rend(), k);
      for (auto it = pos.base() - 1; it != c.work_.end(); ++it) {
        if (c.waiting_.count(*it) > 0) c.cycle_cells.insert(*it);
      }
      c.cycle_cells.insert(c.eval_stack.begin(), c.eval_stack.end());
    } else {
      c.cycle_cells.insert(k);
    }
    if (k.sheet >= c.book.sheets.size()) return Value::number(0);
    if (auto prev = c.previous_values.find(k); prev != c.previous_values.end()) return as_cycle_value(prev->second);
    return as_cycle_value(stored_value(c.book, k));
  }

  // Evaluates the entry and stores its result; false when the evaluation was abandoned.
  static bool body(RecalcContext& c, PassCells::Entry& entry) {
    const CellKey k = entry.key();
    const Expr& tree = *entry.tree;
    entry.evaluating = true;
    ++c.in_progress.count;
    ++c.depth;
    const bool saved_tainted = c.tainted;
    c.tainted = false;
    if (c.iterative) c.eval_stack.push_back(k);

    EvalContext ctx;
    ctx.source = &c;
    ctx.sheet = k.sheet;
    ctx.row = k.row;
    ctx.col = k.col;
    ctx.depth = 1;
    ctx.shift = entry.shift();
    EvalResult r = eval_expr(ctx, tree);
    ctx.depth -= 1;
    Value v = c.halted_ ? placeholder() : deref_result(ctx, std::move(r));

    --c.depth;
    entry.evaluating = false;
    --c.in_progress.count;
    if (c.iterative) c.eval_stack.pop_back();
    if (c.halted_) {
      c.tainted = saved_tainted;
      c.abandoned_.push_back(k);
      return false;
    }

    if (!c.to_evaluate.empty()) c.to_evaluate.erase(k);
    if (c.iterative) {
      if (c.tainted) {
        c.cycle_tainted.insert(k);
      } else {
        c.cycle_tainted.erase(k);
      }
    }
    c.tainted = saved_tainted || c.tainted;

    // A plain value of a formula in one cell is its result as it stands.
    if (!entry.single || v.is_empty() || v.is_array()) v = shaped(c, entry, std::move(v));
    if (v.is_array()) {
      const Array& a = v.as_array();
      if (a.rows > 1 || a.cols > 1) {
        core::SharedArray shared = v.shared_array();
        v = first_scalar(v);
        if (blocked(c, k, *shared)) {
          c.remove_spill(k);
          v = Value::error(ErrorKind::Spill);
        } else {
          c.set_spill(k, std::move(shared));
        }
      } else {
        v = first_scalar(v);
      }
    }
    c.pass.set_result(entry, std::move(v));
    return true;
  }

  // evaluate_cell for a cell of the pass, its entry found.
  static Value of_entry(RecalcContext& c, PassCells::Entry& f) {
    const CellKey k = f.key();
    if (f.done) {
      if (c.iterative && c.cycle_tainted.count(k) > 0) c.tainted = true;
      return f.result;
    }
    if (c.halted_) return placeholder();
    if (f.evaluating || c.waiting_.count(k) > 0) return circular(c, k);
    if (c.depth == 0) return run_work_list(c, k);
    if (c.depth >= c.max_nesting || detail::stack_room() < detail::cell_stack_reserve()) {
      // No room to evaluate it here: abandon the evaluations in progress and evaluate it first.
      c.halted_ = true;
      c.deferred_ = k;
      return placeholder();
    }
    return body(c, f) ? f.result : placeholder();
  }

  // The outermost evaluation: cells set aside while it runs wait on the work list.
  static Value run_work_list(RecalcContext& c, const CellKey& first) {
    work_through(c, first, nullptr);
    const PassCells::Entry* e = c.pass.find(first);
    return e != nullptr && e->done ? e->result : stored_value(c.book, first);
  }

  // The work list from `first`, whose entry `given` is when known.
  static void work_through(RecalcContext& c, const CellKey& first, PassCells::Entry* given) {
    c.work_.push_back(first);
    while (!c.work_.empty()) {
      const CellKey k = c.work_.back();
      PassCells::Entry* f = given != nullptr ? given : c.pass.find(k);
      given = nullptr;
      if (f == nullptr || f->done) {
        c.work_.pop_back();
        if (!c.waiting_.empty()) c.waiting_.erase(k);
        continue;
      }
      if (!c.waiting_.empty()) c.waiting_.erase(k);
      body(c, *f);
      if (!c.halted_) {
        c.work_.pop_back();
        continue;
      }
      // The evaluation was abandoned: the cells it had begun wait above k, innermost last, and the
      // cell they need goes on top.
      c.halted_ = false;
      c.waiting_.insert(k);
      for (auto it = c.abandoned_.rbegin(); it != c.abandoned_.rend(); ++it) {
        if (*it == k) continue;
        c.work_.push_back(*it);
        c.waiting_.insert(*it);
      }
      c.abandoned_.clear();
      c.work_.push_back(c.deferred_);
    }
  }
};

Value evaluate_cell(RecalcContext& c, const CellKey& k) {
  if (c.apart_from_ != nullptr) {
    // Apart, only what the pass already has is read.
    const PassCells::Entry* f = c.apart_from_->find(k);
    if (f == nullptr) return stored_value(c.book, k);
    return c.has_result(*f) ? f->result : c.give_up();
  }
  PassCells::Entry* f = c.pass.find(k);
  if (f == nullptr) return stored_value(c.book, k);
  return CellEvaluation::of_entry(c, *f);
}

void evaluate_pass_entry(RecalcContext& c, PassCells::Entry& entry) {
  // At the top of a pass nothing is in progress or waiting: the entry starts a work list of its own.
  if (c.apart_from_ == nullptr && !entry.done && !c.halted_ && c.depth == 0 && c.in_progress.empty() &&
      c.waiting_.empty() && c.work_.empty()) {
    CellEvaluation::work_through(c, entry.key(), &entry);
    return;
  }
  (void)evaluate_cell(c, entry.key());
}

bool evaluate_apart(RecalcContext& c, PassCells::Entry& entry) {
  // The pass evaluates a formula only with room for the full depth limit: so must a thread, or a
  // deep formula could meet the stack's guard where the pass would not.
  if (detail::stack_room() < detail::cell_stack_reserve()) return false;
  // A context as fresh as a new one: no bindings (every scope is left as it was entered), no names
  // evaluated yet.
  EvalContext& ctx = c.apart_eval_;
  ctx.bindings.clear();
  if (!ctx.name_memo.empty()) ctx.name_memo.clear();
  ctx.source = &c;
  ctx.sheet = entry.key().sheet;
  ctx.row = entry.key().row;
  ctx.col = entry.key().col;
  ctx.depth = 1;
  ctx.shift = entry.shift();
  EvalResult r = eval_expr(ctx, *entry.tree);
  ctx.depth -= 1;
  if (c.halted_) {
    c.halted_ = false;
    return false;
  }
  Value v = deref_result(ctx, std::move(r));
  if (c.halted_) {
    c.halted_ = false;
    return false;
  }
  // As in the pass, a plain value of a formula in one cell is its result as it stands.
  if (!entry.single || v.is_empty() || v.is_array()) v = CellEvaluation::shaped(c, entry, std::move(v));
  if (v.is_array()) {
    const Array& a = v.as_array();
    if (a.rows > 1 || a.cols > 1) return false;  // the pass places spills
    v = first_scalar(v);
  }
  entry.result = std::move(v);
  entry.ahead = true;
  return true;
}

Value fit_array_formula(const Value& value, const RangeRef& rect) {
  const std::uint64_t rows = rect.rows();
  const std::uint64_t cols = rect.cols();
  const std::uint64_t n = rows * cols;
  if (n > MAX_ARRAY_FORMULA_CELLS) return Value::error(ErrorKind::Num);
  if (!value.is_array()) {
    if (n == 1) return value;
    auto array = core::array_from_values(rows, cols, std::vector<Value>(static_cast<std::size_t>(n), value));
    if (!array) return Value::error(ErrorKind::Value);
    return core::array_value(std::move(*array));
  }
  const Array& a = value.as_array();
  if (n == 1) return a.data.empty() ? Value() : a.data.front();
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::uint64_t j = 0; j < cols; ++j) {
      const std::uint64_t si = a.rows == 1 ? 0 : i;
      const std::uint64_t sj = a.cols == 1 ? 0 : j;
      if (si >= a.rows || sj >= a.cols || si * a.cols + sj >= a.data.size()) {
        out.push_back(Value::error(ErrorKind::NA));
      } else {
        out.push_back(a.data[static_cast<std::size_t>(si * a.cols + sj)]);
      }
    }
  }
  auto array = core::array_from_values(rows, cols, std::move(out));
  if (!array) return Value::error(ErrorKind::Value);
  return core::array_value(std::move(*array));
}

bool values_equal(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case core::ValueType::Empty: return true;
    case core::ValueType::Number: return a.as_number() == b.as_number();
    case core::ValueType::Text: return a.as_text() == b.as_text();
    case core::ValueType::Bool: return a.as_bool() == b.as_bool();
    case core::ValueType::Error: return a.as_error() == b.as_error();
    case core::ValueType::Array: {
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      if (x.rows != y.rows || x.cols != y.cols || x.data.size() != y.data.size()) return false;
      for (std::size_t i = 0; i < x.data.size(); ++i) {
        if (!values_equal(x.data[i], y.data[i])) return false;
      }
      return true;
    }
  }
  return false;
}

// ---- The pass's cell source ----

// Apart, the walk over a rectangle's stored cells (in the order of their positions, rows first)
// meets its empty positions: where a spill of the pass may cover them, the first one ends the read.
class RecalcContext::ApartGaps {
 public:
  ApartGaps(RecalcContext& c, const model::Sheet& s, std::uint64_t sheet, const RangeRef& rect)
      : c_(c), key_{sheet, rect}, watch_(c.apart_from_ != nullptr && !c.empties_stay_empty(s, sheet, rect)) {
    if (!watch_) return;
    if (c.gap_round_ != *c.apart_spill_round_) {
      c.gap_reads_.clear();
      c.gap_round_ = *c.apart_spill_round_;
    }
    known_ = c.gap_reads_.count(key_) > 0;
  }
  // Whether this round's reads of the rectangle met such an empty position already.
  bool known() const { return known_; }
  // Whether the positions up to `at` hold an empty one, the cell at `at` being stored as given.
  bool end_at(std::size_t at, const model::Cell& cell) {
    if (!watch_) return false;
    const bool gap = at != next_ || (!cell.formula && cell.value.is_empty());
    next_ = at + 1;
    if (gap) c_.gap_reads_.insert(key_);
    return gap;
  }
  // Whether the positions before `end`, past the last stored cell met, hold an empty one.
  bool end_at(std::size_t end) {
    if (!watch_ || next_ >= end) return false;
    c_.gap_reads_.insert(key_);
    return true;
  }

 private:
  RecalcContext& c_;
  RectKey key_;
  bool watch_;
  bool known_ = false;
  std::size_t next_ = 0;
};

bool RecalcContext::empties_stay_empty(const model::Sheet& s, std::uint64_t sheet, const RangeRef& rect) const {
  if (apart_spill_reach_ == nullptr || s.spill_values.any_in(rect)) return false;
  const auto reach = std::lower_bound(apart_spill_reach_->begin(), apart_spill_reach_->end(), sheet,
                                      [](const SpillReach& r, std::uint64_t sh) { return r.sheet < sh; });
  if (reach == apart_spill_reach_->end() || reach->sheet != sheet) return true;
  return rect.end.row < reach->row || rect.end.col < reach->col;
}

bool RecalcContext::corner_waits(std::uint64_t sheet, const RangeRef& rect) const {
  // A walk over a few cells gives up soon enough.
  if (rect.cell_count() < CORNER_PROBE_CELLS) return false;
  const CellRef corners[] = {rect.start, rect.end, CellRef{rect.start.row, rect.end.col}, CellRef{rect.end.row, rect.start.col}};
  for (const CellRef& at : corners) {
    const PassCells::Entry* e = apart_from_->find(CellKey{sheet, at.row, at.col});
    if (e != nullptr && !has_result(*e)) return true;
  }
  return false;
}

const model::Cell* RecalcContext::stored_cell(std::uint64_t sheet, std::uint32_t row, std::uint32_t col) {
  const std::uint32_t index = model::band_of_row(row);
  if (sheet != read_band_sheet_ || index != read_band_index_) {
    const model::Sheet* s = sheet_at(book, sheet);
    read_band_ = s != nullptr ? s->cells.bands().lookup(index) : nullptr;
    read_band_sheet_ = sheet;
    read_band_index_ = index;
  }
  return read_band_ != nullptr ? read_band_->row(row).find(col) : nullptr;
}

Value RecalcContext::cell_value(std::uint64_t sheet, std::uint32_t row, std::uint32_t col) {
  const CellKey k{sheet, row, col};
  // The formula cells of the pass are cells of this workbook that hold formulas: one of them is
  // waiting or evaluated throughout the pass, found among the pass's entries without the store's
  // cell. A cell without a formula is never waiting or evaluated; one holding a value shows it unless
  // a spill of this pass could cover it.
  if (apart_from_ == nullptr) {
    if (PassCells::Entry* entry = pass.find(k)) return CellEvaluation::of_entry(*this, *entry);
  }
  const model::Cell* stored = stored_cell(sheet, row, col);
  if (apart_from_ != nullptr) {
    // A spill of the pass may cover an empty cell, never one with content.
    if (stored == nullptr || (!stored->formula && stored->value.is_empty())) return give_up();
    return stored->formula ? evaluate_cell(*this, k) : stored->value;
  }
  if (stored != nullptr && !stored->formula && !stored->value.is_empty() && spill_count_ == 0) return stored->value;
  if (auto s = spills_.find(sheet); s != spills_.end()) {
    for (auto it = s->second.begin(); it != s->second.end() && it->first.row <= row; ++it) {
      const CellRef& a = it->first;
      const Array& arr = *it->second;
      if (col < a.col || std::uint64_t(row) - a.row >= arr.rows || std::uint64_t(col) - a.col >= arr.cols) continue;
      if (iterative && cycle_tainted.count(CellKey{sheet, a.row, a.col}) > 0) tainted = true;
      return arr.at(row - a.row, col - a.col);
    }
  }
  const model::Sheet* s = sheet_at(book, sheet);
  return s != nullptr ? model::value_at(*s, row, col) : Value();
}

double RecalcContext::next_random() {
  // The numbers follow the order of evaluation: the pass draws them.
  if (apart_from_ != nullptr) {
    give_up();
    return 0;
  }
  return next_random_from(random_state);
}

std::optional<RangeRef> RecalcContext::spill_area(std::uint64_t sheet, std::uint32_t row, std::uint32_t col) {
  if (apart_from_ != nullptr) {
    give_up();
    return std::nullopt;
  }
  const CellKey k{sheet, row, col};
  const model::Sheet* s = sheet_at(book, sheet);
  if (pass.contains(k)) {  // waiting or evaluated in this pass
    evaluate_cell(*this, k);
    if (halted_) return std::nullopt;
    const core::SharedArray* array = spill_of(k);
    if (array == nullptr || s == nullptr) return std::nullopt;
    bool off_sheet = false;
    const RangeRef rect = spill_rect(k, **array, off_sheet);
    if (off_sheet || has_content_besides(*s, rect, CellRef{row, col}) || merge_intersects(*s, rect)) return std::nullopt;
    return rect;
  }
  if (s == nullptr) return std::nullopt;
  const RangeRef* area = s->spill_areas.lookup(CellRef{row, col});
  return area != nullptr ? std::optional<RangeRef>(*area) : std::nullopt;
}

std::vector<Value> RecalcContext::range_values(std::uint64_t sheet, const RangeRef& rect) {
  // Given up before the room for the values is taken (a caller reads nothing of a halted read).
  if (apart_from_ != nullptr && corner_waits(sheet, rect)) {
    give_up();
    return {};
  }
  const std::uint64_t cols = rect.cols();
  const auto cell_count = static_cast<std::size_t>(rect.cell_count());
  // Apart, a read ends at its first formula cell still waiting, and what it read goes: the room for
  // the whole rectangle is taken when its first cell is stored, so a large read that ends at once
  // (a column of formulas read before any has its result) takes and backs no memory. A read that
  // gives up returns a vector of any length; its callers look at none once the source halted.
  std::vector<Value> out;
  auto stored_at = [&](std::size_t i) -> Value& {
    if (out.empty()) out.resize(cell_count);
    return out[i];
  };
  const model::Sheet* s = sheet_at(book, sheet);
  if (s == nullptr) {
    out.resize(cell_count);
    return out;
  }
  auto index = [&](std::uint32_t r, std::uint32_t c) {
    return static_cast<std::size_t>((std::uint64_t(r) - rect.start.row) * cols + (c - rect.start.col));
  };
  // A rectangle of pass cells alone (a column of this pass's formulas) is read from the pass's
  // entries, row by row, without a walk over the stored cells: each cell shows its pass result, as
  // below. (A spill of the sheet stored before the pass shows on no formula cell.)
  if (!iterative && spills_.find(sheet) == spills_.end() && read_cells().covers(sheet, rect)) {
    std::size_t at = 0;
    for (std::uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      const PassCells::Entry* entry = read_cells().find(CellKey{sheet, r, rect.start.col});
      for (std::uint64_t c = 0; c < cols; ++c, ++entry, ++at) {
        if (has_result(*entry)) {
          stored_at(at) = entry->result;
          continue;
        }
        Value v = evaluate_cell(*this, entry->key());
        if (halted_) return out;
        stored_at(at) = std::move(v);
      }
    }
  } else if (!read_stored_cells(*s, sheet, rect, out)) {
    return out;
  }
  // Spills placed by this pass, also by the formulas evaluated for this read, lie over the cells.
  auto pass_spills = spills_.find(sheet);
  if (pass_spills == spills_.end()) return out;
  if (iterative && !cycle_tainted.empty()) {
    for (const auto& [anchor, array] : pass_spills->second) {
      bool off = false;
      const RangeRef area = spill_rect(CellKey{sheet, anchor.row, anchor.col}, *array, off);
      if (area.overlaps(rect) && cycle_tainted.count(CellKey{sheet, anchor.row, anchor.col}) > 0) tainted = true;
    }
  }
  for (const auto& [anchor, array] : pass_spills->second) {
    bool off = false;
    const RangeRef area = spill_rect(CellKey{sheet, anchor.row, anchor.col}, *array, off);
    const auto overlap = area.intersection(rect);
    if (!overlap) continue;
    for (std::uint32_t r = overlap->start.row; r <= overlap->end.row; ++r) {
      for (std::uint32_t c = overlap->start.col; c <= overlap->end.col; ++c) {
        if (r == anchor.row && c == anchor.col) continue;
        out[index(r, c)] = array->at(r - anchor.row, c - anchor.col);
      }
    }
  }
  return out;
}

bool RecalcContext::read_stored_cells(const model::Sheet& s, std::uint64_t sheet, const RangeRef& rect,
                                      std::vector<Value>& out) {
  const std::uint64_t cols = rect.cols();
  const auto cell_count = static_cast<std::size_t>(rect.cell_count());
  auto stored_at = [&](std::size_t i) -> Value& {
    if (out.empty()) out.resize(cell_count);
    return out[i];
  };
  auto index = [&](std::uint32_t r, std::uint32_t c) {
    return static_cast<std::size_t>((std::uint64_t(r) - rect.start.row) * cols + (c - rect.start.col));
  };
  struct FormulaCell {
    std::size_t index;
    CellRef at;
    const model::Cell* cell;
  };
  std::vector<FormulaCell> formula_cells;
  // Apart, an empty position that a spill of the pass may cover ends the read at once too, as soon
  // as the walk passes it: the stored cells come in the order of the positions.
  ApartGaps gaps(*this, s, sheet, rect);
  if (gaps.known()) {
    give_up();
    return false;
  }
  for (const model::CellEntry& e : model::cells_in_range(s.cells, rect)) {
    const std::size_t at = index(e.row, e.col);
    if (gaps.end_at(at, e.cell)) {
      give_up();
      return false;
    }
    if (e.cell.formula) {
      if (apart_from_ != nullptr) {
        // Apart, a cell without its result yet ends the read at once.
        const PassCells::Entry* entry = apart_from_->find(CellKey{sheet, e.row, e.col});
        if (entry != nullptr && !has_result(*entry)) {
          give_up();
          return false;
        }
      }
      formula_cells.push_back(FormulaCell{at, CellRef{e.row, e.col}, &e.cell});
    } else {
      stored_at(at) = e.cell.value;
    }
  }
  if (gaps.end_at(cell_count)) {
    give_up();
    return false;
  }
  if (out.empty()) out.resize(cell_count);
  for_spill_values_in(s, rect, [&](const CellRef& cell, const Value& v) {
    Value& slot = out[index(cell.row, cell.col)];
    if (slot.is_empty()) slot = v;
  });
  // Without iteration or spills of this pass on the sheet, a formula cell shows its pass result, or
  // its stored value when it is not in the pass (what cell_value gives, without finding it again).
  const bool direct = !iterative && spills_.find(sheet) == spills_.end();
  for (const FormulaCell& f : formula_cells) {
    if (direct) {
      const PassCells::Entry* entry = read_cells().find(CellKey{sheet, f.at.row, f.at.col});
      if (entry == nullptr) {
        out[f.index] = f.cell->value;
      } else {
        out[f.index] = has_result(*entry) ? entry->result : evaluate_cell(*this, entry->key());
      }
    } else {
      out[f.index] = cell_value(sheet, f.at.row, f.at.col);
    }
    if (halted_) return false;
  }
  return true;
}

bool RecalcContext::range_value_views(std::uint64_t sheet, const RangeRef& rect, std::vector<const Value*>& out,
                                      std::vector<Value>& held) {
  static const Value no_value;
  if (iterative || rect.cell_count() >= KEPT_READ_MIN_CELLS) return false;
  if (spills_.find(sheet) != spills_.end()) return false;
  const model::Sheet* s = sheet_at(book, sheet);
  if (s == nullptr || s->spill_values.any_in(rect)) return false;
  const std::uint64_t cols = rect.cols();
  out.assign(static_cast<std::size_t>(rect.cell_count()), &no_value);
  held.clear();
  // Every stored cell of the rectangle with its position in `out`; a row's cells lie one after
  // another, so a rectangle of one row is walked as a slice of it.
  const auto for_each_stored = [&](auto&& visit) {
    if (rect.start.row == rect.end.row) {
      for (const auto& [col, cell] : model::row_cells(s->cells, rect.start.row, rect.start.col, rect.end.col)) {
        visit(static_cast<std::size_t>(col - rect.start.col), rect.start.row, col, cell);
      }
      return;
    }
    for (const model::CellEntry& e : model::cells_in_range(s->cells, rect)) {
      visit(static_cast<std::size_t>((std::uint64_t(e.row) - rect.start.row) * cols + (e.col - rect.start.col)), e.row,
            e.col, e.cell);
    }
  };
  if (apart_from_ != nullptr) {
    if (corner_waits(sheet, rect)) {
      give_up();
      return true;
    }
    // Apart, as range_values: a cell of the pass without its result yet, or an empty cell that a
    // spill of the pass may cover, gives the formula up; the rest of the walk is passed by.
    ApartGaps gaps(*this, *s, sheet, rect);
    if (gaps.known()) {
      give_up();
      return true;
    }
    bool waiting = false;
    for_each_stored([&](std::size_t at, std::uint32_t row, std::uint32_t col, const model::Cell& cell) {
      if (waiting) return;
      if (gaps.end_at(at, cell)) {
        waiting = true;
        return;
      }
      out[at] = &cell.value;
      if (cell.formula) {
        const PassCells::Entry* entry = apart_from_->find(CellKey{sheet, row, col});
        if (entry != nullptr) {
          waiting = !has_result(*entry);
          out[at] = &entry->result;
        }
      }
    });
    if (waiting || gaps.end_at(out.size())) give_up();
    return true;
  }
  // A rectangle of plain values kept from an earlier read is read from there.
  bool may_keep = false;
  if (constant_reads_ != nullptr) {
    if (const core::SharedArray* kept = constant_reads_->find(sheet, rect)) {
      if (*kept) {
        const Value* values = (*kept)->data.data();
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = values + k;
        return true;
      }
    } else {
      may_keep = true;
    }
  }
  // As range_values: the stored cells first, then the formula cells in order, each showing its pass
  // result (evaluated now when it is still waiting) or, outside the pass, its stored value.
  std::vector<VisitedCell> formula_cells = std::move(visit_cells_);
  formula_cells.clear();
  std::uint64_t plain = 0;  // stored cells with a value and no formula
  for_each_stored([&](std::size_t at, std::uint32_t row, std::uint32_t col, const model::Cell& cell) {
    out[at] = &cell.value;
    if (cell.formula) {
      formula_cells.push_back(VisitedCell{&cell, row, col});
    } else if (!cell.value.is_empty()) {
      ++plain;
    }
  });
  if (may_keep) {
    core::SharedArray values;
    if (plain == rect.cell_count()) {
      std::vector<Value> copied;
      copied.reserve(out.size());
      for (const Value* v : out) copied.push_back(*v);
      values = std::make_shared<const core::Array>(core::Array{rect.rows(), cols, std::move(copied)});
    }
    constant_reads_->keep(sheet, rect, std::move(values));
  }
  held.reserve(formula_cells.size());
  for (const VisitedCell& f : formula_cells) {
    PassCells::Entry* entry = pass.find(CellKey{sheet, f.row, f.col});
    if (entry == nullptr) continue;
    const std::size_t at = static_cast<std::size_t>((std::uint64_t(f.row) - rect.start.row) * cols + (f.col - rect.start.col));
    if (entry->done) {
      out[at] = &entry->result;
      continue;
    }
    Value v = evaluate_cell(*this, entry->key());
    if (halted_) break;
    out[at] = &held.emplace_back(std::move(v));  // room reserved: the pointers stay
  }
  visit_cells_ = std::move(formula_cells);
  return true;
}

core::SharedArray RecalcContext::range_array(std::uint64_t sheet, const RangeRef& rect) {
  if (large_reads_kept_ && rect.cell_count() >= KEPT_READ_MIN_CELLS) {
    give_up();
    return nullptr;
  }
  SharedReads* shared = shared_reads();
  if (shared == nullptr || rect.cell_count() < SHARED_READ_MIN_CELLS) return CellSource::range_array(sheet, rect);
  const RectKey key{sheet, rect};
  if (core::SharedArray kept = shared->find(key)) return kept;
  const std::uint64_t version = shared->version();
  const std::uint64_t circular = circular_reads_;
  bool served = false;
  core::SharedArray array = kept_array(sheet, rect, false, served);
  if (!served && !halted_) array = CellSource::range_array(sheet, rect);
  if (!halted_ && circular == circular_reads_) shared->note_read(key, array, version);
  return array;
}

std::optional<RangeRef> RecalcContext::used_range_of(std::uint64_t sheet) {
  if (auto it = used_ranges.find(sheet); it != used_ranges.end()) return it->second;
  const model::Sheet* s = sheet_at(book, sheet);
  std::optional<RangeRef> used;
  if (s != nullptr) used = kept_reads_ != nullptr ? kept_reads_->used_range(sheet, book.sheets[sheet]) : model::used_range(*s);
  used_ranges.emplace(sheet, used);
  return used;
}

bool RecalcContext::visit_cell(const model::Sheet& s, std::uint64_t sheet, const RangeRef& rect, RangeVisitor& visitor) {
  // The walk below for a rectangle of one cell, the cell found through the band in hand (a running
  // total extended by one row visits just that).
  const std::uint32_t row = rect.start.row;
  const std::uint32_t col = rect.start.col;
  const model::Cell* cell = stored_cell(sheet, row, col);
  const PassCells::Entry* entry = nullptr;
  if (cell != nullptr && cell->formula) {
    entry = read_cells().find(CellKey{sheet, row, col});
    if (entry != nullptr && !has_result(*entry)) evaluate_cell(*this, entry->key());
    if (halted_) return true;
  }
  const bool content = cell != nullptr && (cell->formula || !cell->value.is_empty());
  if (apart_from_ != nullptr && !content && !empties_stay_empty(s, sheet, rect)) {
    give_up();
    return true;
  }
  if (spills_.count(sheet) > 0) return false;
  if (s.spill_values.any_in(rect)) return false;
  if (cell == nullptr) return true;
  if (!cell->formula) {
    visitor(cell->value);
  } else if (entry == nullptr || has_result(*entry)) {
    visitor(entry != nullptr ? entry->result : cell->value);
  } else {
    visitor(cell_value(sheet, row, col));
  }
  return true;
}

bool RecalcContext::visit_range(std::uint64_t sheet, const RangeRef& rect, RangeVisitor visitor) {
  if (large_reads_kept_ && rect.cell_count() >= KEPT_READ_MIN_CELLS) {
    give_up();
    return true;
  }
  if (shared_reads() != nullptr && rect.cell_count() >= KEPT_READ_MIN_CELLS) {
    bool served = false;
    const core::SharedArray array = kept_array(sheet, rect, true, served);
    if (halted_) return true;
    if (served) {
      // The unstored cells are Empty in the array: no visitor counts those.
      for (const Value& v : array->data) {
        if (!v.is_empty() && !visitor(v)) break;
      }
      return true;
    }
  }
  const model::Sheet* s = sheet_at(book, sheet);
  if (s == nullptr) return false;
  if (!iterative && rect.start == rect.end) return visit_cell(*s, sheet, rect, visitor);
  if (apart_from_ != nullptr && corner_waits(sheet, rect)) {
    give_up();
    return true;
  }
  // A rectangle of pass cells alone (a column of this pass's formulas) is walked over the pass's
  // entries, row by row, without a walk over the stored cells: the same evaluations first, then the
  // same visits as below.
  if (!iterative && read_cells().covers(sheet, rect)) {
    const PassCells& cells = read_cells();
    const std::uint64_t cols = rect.cols();
    for (std::uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      const PassCells::Entry* entry = cells.find(CellKey{sheet, r, rect.start.col});
      for (std::uint64_t c = 0; c < cols; ++c, ++entry) {
        if (has_result(*entry)) continue;
        evaluate_cell(*this, entry->key());
        if (halted_) return true;
      }
    }
    if (spills_.count(sheet) > 0) return false;
    if (s->spill_values.any_in(rect)) return false;
    for (std::uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
      const PassCells::Entry* entry = cells.find(CellKey{sheet, r, rect.start.col});
      for (std::uint64_t c = 0; c < cols; ++c, ++entry) {
        if (has_result(*entry)) {
          if (!visitor(entry->result)) return true;
        } else if (!visitor(cell_value(sheet, r, entry->key().col))) {
          return true;
        }
      }
    }
    return true;
  }
  // One walk over the stored cells: the formula cells are evaluated first, in order, and every cell
  // is remembered, so the visit goes over the remembered cells instead of walking the rectangle again
  // (the workbook does not change during the pass, so the cells stay where they are).
  // A formula evaluated here, or the visitor, may come back into this function: the list is this
  // call's own while it runs (the buffer is only borrowed).
  std::vector<VisitedCell> cells = std::move(visit_cells_);
  cells.clear();
  // Without iteration, only the formula cells of the pass need evaluating; the others show their
  // stored values.
  const bool direct = !iterative;
  ApartGaps gaps(*this, *s, sheet, rect);
  if (gaps.known()) {
    give_up();
    return true;
  }
  for (const model::CellEntry& e : model::cells_in_range(s->cells, rect)) {
    if (gaps.end_at(static_cast<std::size_t>((std::uint64_t(e.row) - rect.start.row) * rect.cols() +
                                             (e.col - rect.start.col)),
                    e.cell)) {
      give_up();
      return true;
    }
    const PassCells::Entry* entry = nullptr;
    if (e.cell.formula) {
      if (direct) {
        entry = read_cells().find(CellKey{sheet, e.row, e.col});
        if (entry != nullptr && !has_result(*entry)) evaluate_cell(*this, entry->key());
      } else {
        cell_value(sheet, e.row, e.col);
      }
      if (halted_) return true;
    }
    cells.push_back(VisitedCell{&e.cell, e.row, e.col, entry});
  }
  // Apart, the empty cells are given up like single ones where a spill of the pass may cover them.
  if (gaps.end_at(static_cast<std::size_t>(rect.cell_count()))) {
    give_up();
    return true;
  }
  if (spills_.count(sheet) > 0) return false;
  if (s->spill_values.any_in(rect)) return false;
  for (const VisitedCell& v : cells) {
    if (v.cell->formula) {
      if (direct) {
        const PassCells::Entry* entry = v.entry;  // found in the walk above
        if (entry == nullptr || has_result(*entry)) {
          if (!visitor(entry != nullptr ? entry->result : v.cell->value)) break;
          continue;
        }
      }
      if (!visitor(cell_value(sheet, v.row, v.col))) break;
    } else if (!visitor(v.cell->value)) {
      break;
    }
  }
  visit_cells_ = std::move(cells);
  return true;
}

}  // namespace quorvel::calc
