#pragma once
// The state of one recalculation pass and the evaluation of one formula cell in it: on demand (a
// formula that reads a pending cell evaluates that cell first), at most once per pass, with
// circular references detected, results normalised and array results offered for spilling.
//
// A cell read during another cell's evaluation is evaluated in place while the machine stack has
// room for it; otherwise the reading cells are set aside on an explicit work list, the read cell is
// evaluated first at the bottom of the stack, and the readers are evaluated again afterwards. So
// chains of formulas of any length get their true values, and evaluation never runs out of stack.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "calc/cell_key.hpp"
#include "calc/context.hpp"
#include "calc/shared_reads.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"

namespace quorvel::model {
struct Workbook;
struct Band;
struct Sheet;
struct Cell;
struct Formula;
}  // namespace quorvel::model

namespace quorvel::calc {

class KeptReads;
class ConstantReads;

// Formula cells nested deeper than this in one evaluation are set aside on the work list.
inline constexpr std::uint64_t MAX_CELL_NESTING = 2000;
inline constexpr std::uint64_t MAX_ARRAY_FORMULA_CELLS = 16'000'000;
// Rectangles read apart from this size on are first probed at their corners for cells without results.
inline constexpr std::uint64_t CORNER_PROBE_CELLS = 256;

// The formula cells of one pass, by ascending key, each with its tree and, once evaluated, its
// result. Sized once when the pass starts; a cell is found through a row index per sheet (a hash map
// for a sheet whose cells are spread over far more rows than they fill). A tree is the one its cell's
// formula holds (the workbook keeps it for the pass), or one parsed for the pass and kept here.
class PassCells {
 public:
  // 48 bytes: a pass over a large book holds one for each of its formulas. The key is packed
  // (pack_cell_key) and the shift narrowed to what a move within the grid needs (TreeShift::narrow). The
  // flags set while threads evaluate apart are apart from one another: `ahead` is written by the
  // thread evaluating the entry while others read `done`; `done` and `evaluating` change only while
  // no other thread reads the entry, and `single` never after the entry is made.
  struct Entry {
    Value result;
    const Expr* tree = nullptr;

   private:
    std::uint64_t packed_key_ = PACKED_NONE;
    std::int32_t shift_rows_ = 0;
    std::int16_t shift_cols_ = 0;

   public:
    bool done : 1 = false;        // `result` holds this pass's value
    bool evaluating : 1 = false;  // its evaluation is in progress
    // Known to be no array formula (a formula entered in one cell): its result needs no fitting,
    // and the cell's formula is not looked up for that.
    bool single : 1 = false;
    // Evaluated apart in the round in hand, its result in `result` but not yet done: read as done
    // only by the context that evaluated it (see RecalcContext::apart_result).
    bool ahead = false;

    CellKey key() const { return unpack_cell_key(packed_key_); }
    std::uint32_t col() const { return static_cast<std::uint32_t>(packed_key_) & 0x3FFFu; }
    std::uint64_t packed_key() const { return packed_key_; }
    // The key must pack (pack_cell_key is not PACKED_NONE).
    void set_key(const CellKey& k) { packed_key_ = pack_cell_key(k); }
    // The cell's own tree is `tree` moved by this much.
    TreeShift shift() const { return TreeShift{shift_rows_, shift_cols_}; }
    // The shift must be narrow (TreeShift::narrow).
    void set_shift(const TreeShift& s) {
      shift_rows_ = s.rows;
      shift_cols_ = static_cast<std::int16_t>(s.cols);
    }
  };

  PassCells() = default;
  // `entries` sorted by key, without repeats, every tree set and kept alive by the workbook or `owned`.
  explicit PassCells(std::vector<Entry> entries, std::vector<ExprPtr> owned = {});
  static PassCells from_map(const CellMap<ExprPtr>& formulas);

  Entry* find(const CellKey& k) { return const_cast<Entry*>(std::as_const(*this).find(k)); }  // NOLINT
  const Entry* find(const CellKey& k) const;
  bool contains(const CellKey& k) const { return find(k) != nullptr; }
  // Whether every cell of the rectangle is a pass cell, on a sheet whose entries are indexed by row:
  // the cells of one row of it are then the entries from find() of its first cell on, side by side.
  bool covers(std::uint64_t sheet, const core::RangeRef& rect) const;
  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  std::size_t done_count() const { return done_count_; }
  void set_result(Entry& e, Value v);
  // A result evaluated ahead, in `result`, is this pass's value: for threads settling entries of
  // their own side by side, the count following through add_done_count.
  static void settle_ahead(Entry& e) {
    e.ahead = false;
    e.done = true;
  }
  void add_done_count(std::size_t n) { done_count_ += n; }
  // The entry's result, already in `result`, is this pass's value.
  void mark_done(Entry& e) {
    e.ahead = false;
    if (!e.done) {
      e.done = true;
      ++done_count_;
    }
  }
  // Takes the result away (the cell waits again).
  Value take_result(Entry& e);
  // Every cell waiting again, its result dropped, for another pass over the same cells.
  void reset_results();

 private:
  struct SheetRows {
    std::uint64_t sheet = 0;
    std::uint32_t first_row = 0;
    // Entries of row first_row + i: row_start[i] ... row_start[i + 1]; empty for a sparse sheet.
    std::vector<std::uint32_t> row_start;
  };
  std::vector<Entry> entries_;
  std::vector<ExprPtr> owned_;
  std::vector<SheetRows> sheets_;
  CellMap<std::uint32_t> sparse_;  // entries of sparse sheets
  std::size_t done_count_ = 0;
};

class RecalcContext final : public CellSource {
 public:
  RecalcContext(const model::Workbook& workbook, PassCells cells, std::uint64_t& random_state, double now_serial,
                bool iterative);
  RecalcContext(const model::Workbook& workbook, const CellMap<ExprPtr>& formulas, std::uint64_t& random_state,
                double now_serial, bool iterative)
      : RecalcContext(workbook, PassCells::from_map(formulas), random_state, now_serial, iterative) {}
  // A context that evaluates cells of `main`'s pass apart from it, on another thread (see
  // evaluate_apart): it reads the workbook, and the results `main`'s pass has, but changes neither.
  struct Apart {};
  RecalcContext(const RecalcContext& main, Apart);
  // Evaluating apart, a round's contiguous slice of the waiting entries, `first` to `last` of the pass
  // read from (by index), each evaluated in key order: the results of those evaluated before the one
  // in hand are read as the pass would read them.
  void set_apart_slice(std::size_t first, std::size_t last) {
    slice_first_ = first;
    slice_last_ = last;
  }
  // Where a spill of the pass may still land, by sheet: the least row and the least column of the
  // sheet's pass formulas that are waiting or hold an array. A spill lies below and right of its
  // formula, so an empty cell above that row or left of that column stays empty for the whole pass.
  struct SpillReach {
    std::uint64_t sheet;
    std::uint32_t row;
    std::uint32_t col;
  };
  // Found again before each round of evaluating apart (the sheets in ascending order), and read by
  // the contexts that evaluate apart from this one.
  void find_spill_reach();
  RecalcContext(const RecalcContext&) = delete;
  RecalcContext& operator=(const RecalcContext&) = delete;

  // ---- Pass state ----
  std::vector<CellKey> circular_cells;
  std::vector<CellKey> eval_stack;  // iterative calculation only
  const model::Workbook& book;
  // The formula cells of the pass, each waiting or evaluated.
  PassCells pass;
  // The cells of an iteration pass still to evaluate. In every pass each cell of `pass` is either
  // waiting or done, so reads test `pass` instead of this set.
  CellSet to_evaluate;
  // The cells whose evaluation is in progress, each marked in its entry: their number.
  struct InProgress {
    std::size_t count = 0;
    bool empty() const { return count == 0; }
  } in_progress;
  std::unordered_map<std::uint64_t, std::optional<core::RangeRef>, SeededU64Hash> used_ranges;
  std::uint64_t& random_state;
  CellMap<Value> previous_values;
  CellSet cycle_cells;
  CellSet cycle_tainted;
  double now_serial = 0;
  std::uint64_t depth = 0;  // evaluate_cell calls in progress
  bool cycle_seen = false;
  bool iterative = false;
  bool tainted = false;

  // Nested cell evaluations beyond this are set aside on the work list (tests lower it).
  std::uint64_t max_nesting = MAX_CELL_NESTING;
  // Whether formulas share range reads, indexes and running folds (tests compare with none).
  bool share_reads = true;
  // Lets the pass use large reads kept from earlier passes, brought up to date instead of read again
  // (incremental recalculation only; used only while reads are shared).
  void use_kept_reads(KeptReads* kept) {
    kept_reads_ = kept;
    shared_.kept = kept;
  }
  // Lets range_value_views serve and keep rectangles of plain values (see ConstantReads).
  void use_constant_reads(ConstantReads* reads) { constant_reads_ = reads; }

  // The result of a pass cell evaluated in this pass; throws std::out_of_range otherwise.
  const Value& result_at(const CellKey& k) const;

  // ---- Spilled arrays of this pass, by sheet and anchor ----
  bool has_spill(const CellKey& k) const;
  const core::SharedArray* spill_of(const CellKey& k) const;
  void set_spill(const CellKey& k, core::SharedArray array);
  void remove_spill(const CellKey& k);
  bool spills_empty() const { return spill_count_ == 0; }
  std::size_t spill_count() const { return spill_count_; }
  // Every (anchor, array), sheet by sheet in no particular order, anchors in row-major order.
  template <class F>
  void for_each_spill(F&& f) const {
    for (const auto& [sheet, anchors] : spills_)
      for (const auto& [pos, array] : anchors) f(CellKey{sheet, pos.row, pos.col}, array);
  }

  // ---- CellSource ----
  const model::Workbook& workbook() const override { return book; }
  Value cell_value(std::uint64_t sheet, std::uint32_t row, std::uint32_t col) override;
  double now() override { return now_serial; }
  double next_random() override;
  void note_volatile() override {}
  std::optional<core::RangeRef> spill_area(std::uint64_t sheet, std::uint32_t row, std::uint32_t col) override;
  std::vector<Value> range_values(std::uint64_t sheet, const core::RangeRef& rect) override;
  core::SharedArray range_array(std::uint64_t sheet, const core::RangeRef& rect) override;
  // Without iteration, outside evaluation apart, and on a sheet with no spill over the rectangle
  // and none of this pass.
  bool range_value_views(std::uint64_t sheet, const core::RangeRef& rect, std::vector<const Value*>& out,
                         std::vector<Value>& held) override;
  // None during iterative calculation, whose passes change results already read.
  SharedReads* shared_reads() override { return iterative || !share_reads ? nullptr : &shared_; }
  std::optional<core::RangeRef> used_range_of(std::uint64_t sheet) override;
  bool visit_range(std::uint64_t sheet, const core::RangeRef& rect, RangeVisitor visitor) override;

 private:
  friend Value evaluate_cell(RecalcContext& c, const CellKey& k);
  friend void evaluate_pass_entry(RecalcContext& c, PassCells::Entry& entry);
  friend bool evaluate_apart(RecalcContext& c, PassCells::Entry& entry);
  friend struct CellEvaluation;

  // Evaluating apart: the cell in hand is given up (it is left to the pass), and the evaluation
  // unwinds at once.
  Value give_up() {
    halted_ = true;
    return Value::error(ErrorKind::Calc);
  }
  // The cells whose results this context reads: its own pass, or the pass it evaluates apart from.
  const PassCells& read_cells() const { return apart_from_ != nullptr ? *apart_from_ : pass; }
  // Whether a reader sees the entry's result: done, or, apart, evaluated ahead in this context's own
  // slice of the round (the only entries whose `ahead` it reads: another thread writes the others').
  bool has_result(const PassCells::Entry& e) const {
    if (e.done) return true;
    if (apart_from_ == nullptr) return false;
    const std::size_t i = static_cast<std::size_t>(&e - apart_from_->entries().data());
    return i >= slice_first_ && i <= slice_last_ && e.ahead;
  }
  // Apart: whether a corner of the rectangle is a pass cell without a result here. Every read of the
  // rectangle gives the formula up at such a cell, so it is given up before the walk.
  bool corner_waits(std::uint64_t sheet, const core::RangeRef& rect) const;
  // Apart: whether every empty position of the rectangle reads as empty in the pass too (no spill of
  // the sheet lies over it, and none of the pass can reach it), so an empty cell does not give the
  // reading formula up.
  bool empties_stay_empty(const model::Sheet& s, std::uint64_t sheet, const core::RangeRef& rect) const;
  class ApartGaps;
  // visit_range over a rectangle of one cell, without iteration.
  bool visit_cell(const model::Sheet& s, std::uint64_t sheet, const core::RangeRef& rect, RangeVisitor& visitor);

  // range_values from a walk over the rectangle's stored cells, before the spills of this pass are
  // laid over them: the stored values and stored spills, and each formula cell's pass result
  // (evaluated now when it waits). False when the read gave up or was abandoned.
  bool read_stored_cells(const model::Sheet& s, std::uint64_t sheet, const core::RangeRef& rect, std::vector<Value>& out);

  // The values of the rectangle from its kept read, with this pass's results laid over it; null when
  // abandoned. `served` is false when the kept reads do not serve the rectangle (`visit`: for a walk
  // over its stored cells).
  core::SharedArray kept_array(std::uint64_t sheet, const core::RangeRef& rect, bool visit, bool& served);

  std::unordered_map<std::uint64_t, std::map<core::CellRef, core::SharedArray>, SeededU64Hash> spills_;
  std::size_t spill_count_ = 0;
  SharedReads shared_;
  KeptReads* kept_reads_ = nullptr;
  ConstantReads* constant_reads_ = nullptr;
  // Evaluating apart: the pass read from, and whether that pass reads large rectangles from kept
  // reads (a cell reading one is left to it).
  const PassCells* apart_from_ = nullptr;
  bool large_reads_kept_ = false;
  // The main context's: where its pass may still spill (find_spill_reach), and, apart, that list.
  std::vector<SpillReach> spill_reach_;
  std::uint64_t spill_reach_round_ = 0;  // how often it was found
  const std::vector<SpillReach>* apart_spill_reach_ = nullptr;
  const std::uint64_t* apart_spill_round_ = nullptr;
  // Apart: the rectangles whose reads met an empty cell that a spill of the pass may cover, in the
  // round `gap_round_`: read again in that round (many lookups of one table), they give up at once
  // instead of being walked again.
  std::unordered_set<RectKey, RectKeyHash> gap_reads_;
  std::uint64_t gap_round_ = 0;
  std::size_t slice_first_ = 1;  // none
  std::size_t slice_last_ = 0;

  // The work list of set-aside cells: each waits for the one above it.
  std::vector<CellKey> work_;
  CellSet waiting_;
  std::vector<CellKey> abandoned_;  // innermost first, while an evaluation unwinds
  CellKey deferred_{};              // the cell to evaluate before the abandoned ones

  // The stored cell at the position. The band of the last one found is kept: the cells one formula
  // reads, and the formulas of one slice of the pass, mostly lie in the same rows. The workbook does
  // not change while the pass evaluates.
  const model::Cell* stored_cell(std::uint64_t sheet, std::uint32_t row, std::uint32_t col);
  const model::Band* read_band_ = nullptr;
  std::uint64_t read_band_sheet_ = ~std::uint64_t(0);
  std::uint32_t read_band_index_ = 0;

  // The stored cells of the rectangle that visit_range walks, kept between calls for their room.
  struct VisitedCell {
    const model::Cell* cell;
    std::uint32_t row, col;
    const PassCells::Entry* entry = nullptr;  // visit_range without iteration: its pass entry, if any
  };
  std::vector<VisitedCell> visit_cells_;

  // Evaluating apart: the evaluation context of the formula in hand, kept between formulas for its
  // room (evaluate_apart is never entered again while it runs).
  EvalContext apart_eval_;
};

// The cell's value for this pass.
Value evaluate_cell(RecalcContext& c, const CellKey& k);
// As evaluate_cell on the entry's cell, for a pass going through its own entries: the entry in hand
// is not looked up again, and no result is handed back.
void evaluate_pass_entry(RecalcContext& c, PassCells::Entry& entry);
// Evaluates a cell of the pass `c` evaluates apart from, without a change to that pass: true with
// its result stored in `entry.result` (still not done) when the result cannot depend on the order in
// which the pass evaluates its cells, as the pass would give it. False (the cell is given up) when
// the evaluation reads a pass cell without a result yet, an empty cell or rectangle with empty cells
// (a spill of the pass may cover them), a spill reference or a random number, or a large rectangle
// the pass would serve from kept reads, or when its result would spill.
// Several such contexts may evaluate cells of one pass at once while the pass changes nothing.
bool evaluate_apart(RecalcContext& c, PassCells::Entry& entry);
// The result of an array formula entered over a fixed rectangle, shaped to it.
Value fit_array_formula(const Value& value, const core::RangeRef& rect);
// Structural equality of values for write-back and convergence (NaN equals nothing).
bool values_equal(const Value& a, const Value& b);

}  // namespace quorvel::calc
