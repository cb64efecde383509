// The recalculation driver: full and incremental recalculation, the passes that evaluate formula
// cells, iterate over circular references, write results back and place or withdraw spilled arrays.
//
// Sections:
//   Small helpers
//   Spills
//   Iterative cycles
//   Writing the values back
//   The cells of a pass
//   The closure of a change
//   Running the passes
//   Recalculating everything or what changed

#include "calc/recalc.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "calc/cell_eval.hpp"
#include "calc/formula_cells.hpp"
#include "calc/graph_build.hpp"
#include "calc/lookup_reach.hpp"
#include "calc/scan.hpp"
#include "calc/shared_reads.hpp"
#include "calc/threaded_eval.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "model/cell_store.hpp"
#include "model/cell_store_writer.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

using core::CellRef;
using core::RangeRef;

// ---- Small helpers ----

bool profiling() { return std::getenv("QUORVEL_PROFILE") != nullptr; }
double clock_ms() { return filetime_to_ms(system_filetime()); }

void sort_unique(std::vector<CellKey>& keys) {
  if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

bool is_spill_error(const Value& v) { return v.is_error() && v.as_error() == ErrorKind::Spill; }

// ---- Spills ----

// The spills a change may free or break: for each changed cell, the anchor of every spill covering it
// (other than the cell itself), and every #SPILL! cell of the window that reaches SPILL_RECHECK_WINDOW
// rows up and columns left of it. Each seed is listed once per changed cell that finds it. A change of
// few cells scans each window; a change of many cells looks at the sheet's spills and #SPILL! cells
// once and finds the changed cells near each, so that a fill over a million cells does not scan a
// million windows. Both give the same seeds; only their order differs, and recalculation sorts them.
void append_spill_recheck_seeds(const model::Workbook& workbook, const std::vector<CellKey>& changed,
                                std::vector<CellKey>& seeds) {
  constexpr std::uint64_t WINDOW_CELLS = std::uint64_t(SPILL_RECHECK_WINDOW + 1) * (SPILL_RECHECK_WINDOW + 1);
  std::vector<std::vector<CellRef>> by_sheet(workbook.sheets.size());
  for (const CellKey& k : changed) {
    if (k.sheet < workbook.sheets.size()) by_sheet[k.sheet].push_back(CellRef{k.row, k.col});
  }
  for (std::size_t s = 0; s < by_sheet.size(); ++s) {
    std::vector<CellRef>& keys = by_sheet[s];
    if (keys.empty()) continue;
    const model::Sheet& sheet = *workbook.sheets[s];
    const std::uint64_t stored = sheet.cells.len();
    if (std::uint64_t(keys.size()) * WINDOW_CELLS <= stored + WINDOW_CELLS) {
      for (const CellRef& at : keys) {
        for (const auto& [anchor, area] : sheet.spill_areas) {
          if (area.contains(at) && !(anchor == at)) seeds.push_back(CellKey{s, anchor.row, anchor.col});
        }
        const RangeRef window{{at.row >= SPILL_RECHECK_WINDOW ? at.row - SPILL_RECHECK_WINDOW : 0,
                               at.col >= SPILL_RECHECK_WINDOW ? at.col - SPILL_RECHECK_WINDOW : 0},
                              at};
        for (const model::CellEntry& e : model::cells_in_range(sheet.cells, window)) {
          if (e.row == at.row && e.col == at.col) continue;
          if (is_spill_error(e.cell.value)) seeds.push_back(CellKey{s, e.row, e.col});
        }
      }
      continue;
    }
    // Many changed cells: sort them once and look them up from the spills and #SPILL! cells.
    std::sort(keys.begin(), keys.end());
    // Calls visit for each changed cell (duplicates included) in rows top..bottom, columns left..right.
    auto for_each_key_in = [&keys](const RangeRef& rect, auto&& visit) {
      for (auto it = std::lower_bound(keys.begin(), keys.end(), CellRef{rect.start.row, 0});
           it != keys.end() && it->row <= rect.end.row; ++it) {
        if (it->col < rect.start.col) {
          it = std::lower_bound(it, keys.end(), CellRef{it->row, rect.start.col}) - 1;
          continue;
        }
        if (it->col > rect.end.col) {
          if (it->row == core::MAX_ROW) break;
          it = std::lower_bound(it, keys.end(), CellRef{it->row + 1, 0}) - 1;
          continue;
        }
        visit(*it);
      }
    };
    for (const auto& entry : sheet.spill_areas) {
      const CellRef anchor = entry.first;
      for_each_key_in(entry.second, [&](const CellRef& at) {
        if (!(anchor == at)) seeds.push_back(CellKey{s, anchor.row, anchor.col});
      });
    }
    for (const model::CellEntry& e : model::cells_in_range(sheet.cells, RangeRef{{0, 0}, {core::MAX_ROW, core::MAX_COL}})) {
      if (!is_spill_error(e.cell.value)) continue;
      const RangeRef reach{{e.row, e.col},
                           {std::min<std::uint32_t>(e.row + SPILL_RECHECK_WINDOW, core::MAX_ROW),
                            std::min<std::uint32_t>(e.col + SPILL_RECHECK_WINDOW, core::MAX_COL)}};
      for_each_key_in(reach, [&](const CellRef& at) {
        if (!(at.row == e.row && at.col == e.col)) seeds.push_back(CellKey{s, e.row, e.col});
      });
    }
  }
}

void append_rect_cells(std::uint64_t sheet, const RangeRef& rect, std::vector<CellKey>& out) {
  for (std::uint32_t r = rect.start.row; r <= rect.end.row; ++r) {
    for (std::uint32_t c = rect.start.col; c <= rect.end.col; ++c) out.push_back(CellKey{sheet, r, c});
  }
}

bool spill_blocked(const model::Sheet& sheet, const RangeRef& rect, const CellRef& anchor) {
  if (rect.end.row > core::MAX_ROW || rect.end.col > core::MAX_COL) return true;
  for (const model::CellEntry& e : model::cells_in_range(sheet.cells, rect)) {
    if (e.row == anchor.row && e.col == anchor.col) continue;
    if (!e.cell.value.is_empty() || e.cell.formula) return true;
  }
  if (sheet.spill_values.any_in(rect)) return true;
  for (const RangeRef& m : sheet.merges) {
    if (m.start.row <= rect.end.row && rect.start.row <= m.end.row && m.start.col <= rect.end.col &&
        rect.start.col <= m.end.col) {
      return true;
    }
  }
  for (const model::Table& t : sheet.tables) {
    if (t.range.contains(anchor)) return true;
  }
  return false;
}

RangeRef bounding(const RangeRef& a, const RangeRef& b) {
  return RangeRef{{std::min(a.start.row, b.start.row), std::min(a.start.col, b.start.col)},
                  {std::max(a.end.row, b.end.row), std::max(a.end.col, b.end.col)}};
}

bool contains_rect(const RangeRef& outer, const RangeRef& inner) {
  return outer.contains(inner.start) && outer.contains(inner.end);
}

// ---- Iterative cycles ----

// The value a cell shows now: its stored value, or its spilled value when it is not stored.
Value current_value(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (const model::Cell* cell = model::get_cell(sheet.cells, row, col)) return cell->value;
  if (const Value* v = sheet.spill_values.lookup(CellRef{row, col})) return *v;
  return Value();
}

bool converged(const Value& now, const Value& old, double max_change) {
  if (now.is_number() && old.is_number()) {
    const double a = now.as_number();
    const double b = old.as_number();
    if (std::fabs(a - b) < max_change || a == b) return true;
  }
  return values_equal(now, old);
}

Value old_cycle_value(const RecalcContext& ctx, const model::Workbook& wb, const CellKey& k) {
  if (k.sheet >= wb.sheets.size()) return Value::number(0);
  Value old;
  if (auto it = ctx.previous_values.find(k); it != ctx.previous_values.end()) {
    old = it->second;
  } else {
    old = model::value_at(*wb.sheets[k.sheet], k.row, k.col);
  }
  if (old.is_empty() || (old.is_error() && old.as_error() == ErrorKind::Circ)) return Value::number(0);
  return old;
}

void iterate_cycles(RecalcContext& ctx, const model::Workbook& wb, const std::vector<CellKey>& sorted) {
  std::vector<CellKey> cycle_list;
  for (const CellKey& k : sorted) {
    if (ctx.cycle_tainted.count(k) > 0) cycle_list.push_back(k);
  }
  const std::uint64_t n = std::max<std::uint64_t>(1, cycle_list.size());
  std::uint64_t passes = std::max<std::uint64_t>(1, ITERATION_BUDGET / n);
  passes = std::min<std::uint64_t>(passes, wb.calc.max_iterations);
  std::uint64_t p = 1;
  while (p < passes) {
    bool all = true;
    for (const CellKey& k : ctx.cycle_cells) {
      const PassCells::Entry* e = ctx.pass.find(k);
      if (e == nullptr || !e->done) continue;
      if (!converged(e->result, old_cycle_value(ctx, wb, k), wb.calc.max_change)) {
        all = false;
        break;
      }
    }
    if (all) break;
    CellMap<Value> previous;
    previous.reserve(cycle_list.size());
    for (const CellKey& k : cycle_list) {
      PassCells::Entry* e = ctx.pass.find(k);
      if (e == nullptr || !e->done) continue;
      previous.emplace(k, ctx.pass.take_result(*e));
    }
    ctx.previous_values = std::move(previous);
    ctx.to_evaluate.clear();
    ctx.to_evaluate.insert(cycle_list.begin(), cycle_list.end());
    for (const CellKey& k : cycle_list) ctx.remove_spill(k);
    for (const CellKey& k : cycle_list) evaluate_cell(ctx, k);
    ++p;
  }
  if (profiling()) {
    std::fprintf(stderr, "  iterative calculation: %llu passes over %zu formulas\n", static_cast<unsigned long long>(p),
                 ctx.cycle_tainted.size());
  }
}

// ---- Writing the values back ----

// The stored cells of one store looked up by ascending position: the band of the last lookup is
// kept, so that cells of the same rows and bands cost no new search for their band.
class StoredCells {
 public:
  explicit StoredCells(const model::CellStore& store) : store_(&store) {}
  const model::Cell* at(std::uint32_t row, std::uint32_t col) {
    const std::uint32_t index = model::band_of_row(row);
    if (!found_ || index != band_index_) {
      band_ = store_->bands().lookup(index);
      band_index_ = index;
      found_ = true;
    }
    return band_ == nullptr ? nullptr : band_->row(row).find(col);
  }

 private:
  const model::CellStore* store_;
  const model::Band* band_ = nullptr;
  std::uint32_t band_index_ = 0;
  bool found_ = false;
};

// A sheet's run of this many entries or more is written back in pieces of bands side by side.
constexpr std::size_t WRITE_BACK_APART_ENTRIES = 65'536;
constexpr std::uint32_t WRITE_BACK_PIECE_BANDS = 64;

// What the writes of one sheet's entries need before the first and give back after the last.
struct SheetWriteBack {
  CalcState& calc;
  model::Workbook& wb;
  std::size_t s;
  bool extents_let_go = false;
  bool spans_let_go = false;
  bool cells_kept = true;  // every write went into a formula cell, which stays stored

  // The store to write, once the records of the version read are let go of.
  model::CellStore& begin() {
    UsedExtents& extents = calc.used_extents;
    if (s < extents.of.size() && extents.of[s] == wb.sheets[s]) {
      extents.of.mut(s) = nullptr;
      extents_let_go = true;
    }
    spans_let_go = calc.kept_reads.get().let_go_of_spans(s, wb.sheets[s].get());
    return model::sheet_mut(wb, s)->cells;
  }
  // A write that may have removed a cell leaves the records let go of: the next recalculation
  // finds the corner and the spans of the version it meets and compares them with those recorded.
  void end() {
    if (extents_let_go && cells_kept) calc.used_extents.of.mut(s) = wb.sheets[s];
    if (spans_let_go) calc.kept_reads.get().take_back_spans(s, cells_kept ? wb.sheets[s] : nullptr);
  }
};

// The entries [first, last) of one sheet, written one after another.
void write_back_in_order(SheetWriteBack& back, const std::vector<PassCells::Entry>& entries, std::size_t first,
                         std::size_t last) {
  std::optional<model::OrderedValueWriter> writer;
  // Until the first write the cells are read from the sheet as it is; from then on through the
  // writer, which finds each band once.
  StoredCells stored(back.wb.sheets[back.s]->cells);
  for (std::size_t e = first; e < last; ++e) {
    const PassCells::Entry& entry = entries[e];
    if (!entry.done) continue;
    const model::Cell* cell =
        writer ? writer->find(entry.key().row, entry.key().col) : stored.at(entry.key().row, entry.key().col);
    if (cell == nullptr || values_equal(cell->value, entry.result)) continue;
    if (!cell->formula) back.cells_kept = false;
    if (!writer) writer.emplace(back.begin());
    writer->set_value(entry.key().row, entry.key().col, entry.result);
  }
  if (writer) back.end();
}

// The same for a long run, in pieces of bands on several threads: which pieces change anything is
// found first, reading only; then the store's chunks are made its own and each piece writes its
// formula cells through a writer of its own. A changed cell without a formula may be left blank and
// removed, which changes the store's bands: those are written after, one after another.
void write_back_apart(SheetWriteBack& back, const std::vector<PassCells::Entry>& entries, std::size_t first,
                      std::size_t last, unsigned threads) {
  // The entries are in key order: each piece starts at the first entry past the rows of the one before.
  constexpr std::uint64_t PIECE_ROWS = std::uint64_t(WRITE_BACK_PIECE_BANDS) * model::BAND_ROWS;
  std::vector<std::size_t> starts;
  for (std::size_t e = first; e < last;) {
    starts.push_back(e);
    const std::uint64_t end_row = (entries[e].key().row / PIECE_ROWS + 1) * PIECE_ROWS;
    e = static_cast<std::size_t>(
        std::partition_point(entries.begin() + std::ptrdiff_t(e), entries.begin() + std::ptrdiff_t(last),
                             [end_row](const PassCells::Entry& x) { return x.key().row < end_row; }) -
        entries.begin());
  }
  starts.push_back(last);
  const std::size_t pieces = starts.size() - 1;
  const auto changes = [&entries](const model::Cell* cell, std::size_t e) {
    return cell != nullptr && !values_equal(cell->value, entries[e].result);
  };
  std::vector<std::uint8_t> changed(pieces, 0);
  const model::CellStore& read = back.wb.sheets[back.s]->cells;
  core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
    StoredCells stored(read);
    for (std::size_t e = starts[p]; e < starts[p + 1] && changed[p] == 0; ++e) {
      if (entries[e].done && changes(stored.at(entries[e].key().row, entries[e].key().col), e)) changed[p] = 1;
    }
  });
  if (std::find(changed.begin(), changed.end(), 1) == changed.end()) return;
  model::CellStore& store = back.begin();
  model::make_band_chunks_private(store);
  std::vector<std::vector<std::size_t>> after(pieces);
  core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
    if (changed[p] == 0) return;
    model::OrderedValueWriter writer(store);
    for (std::size_t e = starts[p]; e < starts[p + 1]; ++e) {
      const PassCells::Entry& entry = entries[e];
      if (!entry.done) continue;
      const model::Cell* cell = writer.find(entry.key().row, entry.key().col);
      if (!changes(cell, e)) continue;
      if (!cell->formula) {
        after[p].push_back(e);
        continue;
      }
      writer.set_value(entry.key().row, entry.key().col, entry.result);
    }
  });
  std::optional<model::OrderedValueWriter> writer;
  for (const std::vector<std::size_t>& piece : after) {
    for (const std::size_t e : piece) {
      if (!writer) writer.emplace(store);
      if (!changes(writer->find(entries[e].key().row, entries[e].key().col), e)) continue;
      back.cells_kept = false;
      writer->set_value(entries[e].key().row, entries[e].key().col, entries[e].result);
    }
  }
  back.end();
}

// The pass's cells are in key order, so the writes go sheet by sheet and band by band, each band made
// private once. New values in formula cells leave every stored cell where it was, and so the sheet's
// used-range corner and the columns each band spans: while the calculation state's record of those is
// of the version being written, it lets go of that version for the writes and takes the written one
// after, so that a version nobody else holds (a trial calculation's working copy) is written in place
// instead of being copied, with every band and row it writes.
void write_back_values(CalcState& calc, model::Workbook& wb, const RecalcContext& ctx) {
  const std::vector<PassCells::Entry>& entries = ctx.pass.entries();
  unsigned threads = 0;  // asked for (a system call) only by a sheet with cells enough to write apart
  std::size_t i = 0;
  while (i < entries.size()) {
    const std::uint64_t s = entries[i].key().sheet;
    const auto j = static_cast<std::size_t>(
        std::partition_point(entries.begin() + std::ptrdiff_t(i), entries.end(),
                             [s](const PassCells::Entry& x) { return x.key().sheet == s; }) -
        entries.begin());
    if (s < wb.sheets.size()) {
      SheetWriteBack back{calc, wb, static_cast<std::size_t>(s)};
      if (j - i >= WRITE_BACK_APART_ENTRIES && threads == 0) threads = core::usable_processors();
      if (threads > 1 && j - i >= WRITE_BACK_APART_ENTRIES) {
        write_back_apart(back, entries, i, j, threads);
      } else {
        write_back_in_order(back, entries, i, j);
      }
    }
    i = j;
  }
}

// ---- The cells of a pass ----

// Adds the pass entry of a formula cell: the formula's own tree, or its text parsed now (or, for a
// shift no entry holds, its tree moved now); none when the text does not parse or the key does not
// pack (it names no cell of the grid).
void add_pass_cell(const CellKey& k, const model::Formula& formula, std::vector<PassCells::Entry>& entries,
                   std::vector<ExprPtr>& owned) {
  if (pack_cell_key(k) == PACKED_NONE) return;
  const Expr* tree = formula.tree.get();
  if (tree == nullptr || !shift_of(formula).narrow()) {
    model::SharedExpr parsed = model::formula_expr(formula);
    if (!parsed) return;
    tree = parsed.get();
    owned.push_back(std::move(parsed));
  }
  PassCells::Entry& e = entries.emplace_back();
  e.set_key(k);
  e.tree = tree;
  if (tree == formula.tree.get()) e.set_shift(shift_of(formula));
  e.single = !formula.array;
}

// Every formula cell of the sheets not marked in `bare`, in key order with its tree: the first pass
// of a full recalculation. Tens of megabytes for a large book: their pages are backed on every core
// before they are written, and the entries are filled in pieces side by side straight from the cells.
PassCells listed_pass_cells(const model::Workbook& workbook, const std::vector<std::uint8_t>& bare) {
  std::vector<PassCells::Entry> entries;
  std::vector<ExprPtr> parsed;
  const auto size = [&entries](std::size_t count) {
    const unsigned threads = count >= 100'000 ? core::usable_processors() : 1;
    entries.reserve(count);
    // On 2 MiB pages: a few faults back them, the evaluation's reads all over them miss the address
    // translation less, and they are given back at a few calls.
    core::advise_huge_pages(entries.data(), count * sizeof(PassCells::Entry));
    if (threads > 1) core::fault_in_pages(entries.data(), count * sizeof(PassCells::Entry), threads);
    entries.resize(count);
  };
  const auto place = [&entries](std::size_t i, const CellKey& key, const model::Formula& formula, const Expr* tree,
                                TreeShift shift) {
    PassCells::Entry& e = entries[i];
    e.set_key(key);
    e.tree = tree;
    e.set_shift(shift);
    e.single = !formula.array;
  };
  if (list_formula_cells(workbook, &bare, parsed, size, place) != 0) {
    std::erase_if(entries, [](const PassCells::Entry& e) { return e.tree == nullptr; });
  }
  return PassCells(std::move(entries), std::move(parsed));
}

// The formula cells of the sorted list, with their trees.
PassCells pass_cells_of(const model::Workbook& workbook, const std::vector<CellKey>& list) {
  std::vector<PassCells::Entry> entries;
  std::vector<ExprPtr> owned;
  entries.reserve(list.size());
  std::optional<StoredCells> cells;
  std::uint64_t cells_sheet = 0;
  for (const CellKey& k : list) {
    if (k.sheet >= workbook.sheets.size()) continue;
    if (!cells || cells_sheet != k.sheet) {
      cells.emplace(workbook.sheets[k.sheet]->cells);
      cells_sheet = k.sheet;
    }
    const model::Cell* cell = cells->at(k.row, k.col);
    if (cell == nullptr || !cell->formula) continue;
    add_pass_cell(k, *cell->formula, entries, owned);
  }
  return PassCells(std::move(entries), std::move(owned));
}

void run_passes(CalcState& calc, model::Workbook& workbook, std::vector<CellKey> list, PassCells* first,
                GraphBuild* graph_build, KeptClosure* kept = nullptr, bool* graph_later = nullptr);

// ---- The closure of a change ----

// dependents_closure, telling whether the workbook's values chose among the readers of a cell (a
// closure that another change of the same cells may find otherwise).
std::vector<CellKey> recalc_closure_of(const CalcState& calc, const model::Workbook* workbook,
                                const std::vector<CellKey>& seeds, bool& value_dependent);

}  // namespace

namespace {

// The cells a closure has reached. The cells of the first sheets take a bit each, one word per row
// and block of 64 columns, in pages of PAGE_ROWS rows made when a row and block of theirs is reached,
// so that a closure over hundreds of thousands of cells marks them without hashing and lists them in
// key order without sorting. Pages beyond the first 64 columns are made up to WIDE_PAGES of them
// (cells scattered over far columns would make a page each); other cells go into a set.
class ClosureMarks {
 public:
  static constexpr std::uint64_t BITMAP_SHEETS = 256;
  static constexpr std::uint32_t PAGE_ROWS = 1024;
  static constexpr std::size_t WIDE_PAGES = 2048;

  bool contains(const CellKey& k) const {
    if (const Page* page = page_of(k)) return ((*page)[k.row % PAGE_ROWS] & (std::uint64_t(1) << (k.col % 64))) != 0;
    return others_.count(k) > 0;
  }

  // Whether the cell was not marked before.
  bool insert(const CellKey& k) {
    if (!in_bitmap(k)) return others_.insert(k).second;
    if (k.sheet >= sheets_.size()) sheets_.resize(static_cast<std::size_t>(k.sheet) + 1);
    std::vector<RowPage>& pages = sheets_[static_cast<std::size_t>(k.sheet)];
    const std::size_t p = k.row / PAGE_ROWS;
    if (p >= pages.size()) pages.resize(p + 1);
    RowPage& blocks = pages[p];
    const std::uint32_t block = k.col / 64;
    auto at = blocks.begin();
    while (at != blocks.end() && at->index < block) ++at;
    if (at == blocks.end() || at->index != block) {
      // Once the far columns' pages are all made, their cells without a page stay in the set.
      if (block > 0 && wide_pages_ >= WIDE_PAGES) return others_.insert(k).second;
      at = blocks.insert(at, Block{block, std::make_unique<Page>()});
      ++page_count_;
      if (block > 0) ++wide_pages_;
    }
    std::uint64_t& word = (*at->page)[k.row % PAGE_ROWS];
    const std::uint64_t bit = std::uint64_t(1) << (k.col % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
  }

  // The rows that `sorted` walks: every row of every page made.
  std::size_t rows_to_walk() const { return page_count_ * PAGE_ROWS; }

  // Every marked cell, in key order.
  std::vector<CellKey> sorted(std::size_t count) const {
    std::vector<CellKey> out;
    out.reserve(count);
    for (std::size_t s = 0; s < sheets_.size(); ++s) {
      const std::vector<RowPage>& pages = sheets_[s];
      for (std::size_t p = 0; p < pages.size(); ++p) {
        if (pages[p].empty()) continue;
        for (std::uint32_t r = 0; r < PAGE_ROWS; ++r) {
          const auto row = static_cast<std::uint32_t>(p * PAGE_ROWS + r);
          for (const Block& b : pages[p]) {
            for (std::uint64_t w = (*b.page)[r]; w != 0; w &= w - 1) {
              out.push_back(CellKey{s, row, b.index * 64 + static_cast<std::uint32_t>(__builtin_ctzll(w))});
            }
          }
        }
      }
    }
    if (!others_.empty()) {
      const std::size_t middle = out.size();
      out.insert(out.end(), others_.begin(), others_.end());
      std::sort(out.begin() + std::ptrdiff_t(middle), out.end());
      std::inplace_merge(out.begin(), out.begin() + std::ptrdiff_t(middle), out.end());
    }
    return out;
  }

 private:
  using Page = std::array<std::uint64_t, PAGE_ROWS>;
  struct Block {
    std::uint32_t index;  // columns index * 64 ... index * 64 + 63
    std::unique_ptr<Page> page;
  };
  using RowPage = std::vector<Block>;  // by ascending block

  static bool in_bitmap(const CellKey& k) {
    return k.sheet < BITMAP_SHEETS && k.row <= core::MAX_ROW && k.col <= core::MAX_COL;
  }
  // The page holding the cell's bit, or null (the cell is then in the set, if marked).
  const Page* page_of(const CellKey& k) const {
    if (!in_bitmap(k) || k.sheet >= sheets_.size()) return nullptr;
    const std::vector<RowPage>& pages = sheets_[static_cast<std::size_t>(k.sheet)];
    const std::size_t p = k.row / PAGE_ROWS;
    if (p >= pages.size()) return nullptr;
    const std::uint32_t block = k.col / 64;
    for (const Block& b : pages[p]) {
      if (b.index == block) return b.page.get();
    }
    return nullptr;
  }

  std::vector<std::vector<RowPage>> sheets_;  // by sheet, then page of rows
  std::size_t page_count_ = 0;
  std::size_t wide_pages_ = 0;  // pages of blocks other than the first
  CellSet others_;
};

}  // namespace

std::vector<CellKey> dependents_closure(const CalcState& calc, const std::vector<CellKey>& seeds) {
  return dependents_closure(calc, nullptr, seeds);
}

std::vector<CellKey> dependents_closure(const CalcState& calc, const model::Workbook* workbook,
                                        const std::vector<CellKey>& seeds) {
  bool value_dependent = false;
  return recalc_closure_of(calc, workbook, seeds, value_dependent);
}

namespace {

std::vector<CellKey> recalc_closure_of(const CalcState& calc, const model::Workbook* workbook,
                                const std::vector<CellKey>& seeds, bool& value_dependent) {
  const DependencyGraph& g = calc.graph.get();
  ClosureMarks visited;
  std::vector<CellKey> queue;
  std::vector<CellKey> deps;
  // One per thread that asks, made when first needed.
  std::vector<std::unique_ptr<LookupReach>> reach;
  auto visit = [&](const CellKey& k) {
    if (visited.insert(k)) queue.push_back(k);
  };
  // Whether the change of k may reach each of the many formulas naming it, asked on several threads.
  std::vector<std::uint8_t> reached;
  auto ask = [&](const CellKey& k, std::size_t first) {
    constexpr std::size_t PIECE = 4096;
    constexpr std::size_t AHEAD = 8;
    const std::size_t count = deps.size() - first;
    const std::size_t pieces = (count + PIECE - 1) / PIECE;
    const unsigned wanted = calc.eval_threads == 0 ? core::usable_processors() : calc.eval_threads;
    const unsigned threads = pieces > 1 ? std::clamp(wanted, 1u, 4u) : 1;
    while (reach.size() < threads) reach.push_back(std::make_unique<LookupReach>(*workbook));
    reached.assign(deps.size(), 0);
    core::run_tasks(threads, pieces, [&](unsigned worker, std::size_t piece) {
      LookupReach& r = *reach[worker];
      const std::size_t end = first + std::min(count, (piece + 1) * PIECE);
      for (std::size_t i = first + piece * PIECE; i < end; ++i) {
        if (i + AHEAD < end) r.prefetch(deps[i + AHEAD]);
        reached[i] = !visited.contains(deps[i]) && r.reaches(k, deps[i]) ? 1 : 0;
      }
    });
  };
  // The rows the lookups of a column find, kept from one recalculation to the next: the readers of
  // a column whose rows are kept are not asked about one by one.
  LookupRows* rows = workbook != nullptr ? &calc.lookup_rows.get() : nullptr;
  std::vector<CellKey> found;  // the kept readers that the cell reaches
  // The formulas naming the cell: of many whose ranges cover it, the lookups and conditional
  // aggregates it cannot change are left out. The cell is a copy: visiting may move the queue.
  auto visit_dependents = [&](const CellKey k) {
    std::size_t by_cell = 0;
    deps.clear();
    found.clear();
    const bool kept = rows != nullptr && rows->readers(g, *workbook, k, deps, by_cell, found);
    if (!kept) direct_dependents(g, k.sheet, k.row, k.col, deps, &by_cell);
    // The kept rows chose the readers by the lookups' keys and tables as they are now.
    if (kept) value_dependent = true;
    for (const CellKey& d : found) visit(d);
    if (workbook == nullptr || deps.size() - by_cell < LOOKUP_REACH_MIN_DEPENDENTS) {
      for (const CellKey& d : deps) visit(d);
      return;
    }
    for (std::size_t i = 0; i < by_cell; ++i) visit(deps[i]);
    value_dependent = true;
    // Of very many readers, the first few tell whether asking about each is worth it: a column of
    // formulas is mostly of one kind.
    constexpr std::size_t SAMPLE = 64;
    constexpr std::size_t SAMPLED_FROM = 4096;
    if (deps.size() - by_cell >= SAMPLED_FROM) {
      if (reach.empty()) reach.push_back(std::make_unique<LookupReach>(*workbook));
      bool any = false;
      for (std::size_t i = by_cell; i < by_cell + SAMPLE && !any; ++i) any = reach[0]->qualifies(deps[i]);
      if (!any) {
        for (std::size_t i = by_cell; i < deps.size(); ++i) visit(deps[i]);
        return;
      }
      // Worth asking about: the rows of the column's lookups are found once and kept, and the
      // readers found again through them.
      const unsigned wanted = calc.eval_threads == 0 ? core::usable_processors() : calc.eval_threads;
      if (!kept && rows->keep(g, *workbook, k, std::clamp(wanted, 1u, 4u))) {
        deps.clear();
        found.clear();
        if (rows->readers(g, *workbook, k, deps, by_cell, found)) {
          for (const CellKey& d : found) visit(d);
          for (std::size_t i = 0; i < by_cell; ++i) visit(deps[i]);
        } else {
          direct_dependents(g, k.sheet, k.row, k.col, deps, &by_cell);
        }
      }
    }
    ask(k, by_cell);
    for (std::size_t i = by_cell; i < deps.size(); ++i) {
      if (reached[i] != 0) visit(deps[i]);
    }
  };
  for (const CellKey& seed : seeds) {
    if (g.precedents.count(seed) > 0) visit(seed);
    visit_dependents(seed);
  }
  for (const CellKey& v : g.volatile_cells) visit(v);
  // A large closure looks up hundreds of thousands of cells scattered over the graph's cell map:
  // the slots of the cells a few places further down the queue are fetched from memory meanwhile.
  constexpr std::size_t PREFETCH_AHEAD = 16;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    if (head + PREFETCH_AHEAD < queue.size()) g.cell_dependents.prefetch(queue[head + PREFETCH_AHEAD]);
    visit_dependents(queue[head]);
  }
  // In key order, which the recalculation wants: it need not sort them again. The queue holds every
  // marked cell once; a closure of a few cells is sorted rather than found among the rows of its pages.
  if (queue.size() * 16 < visited.rows_to_walk()) {
    std::sort(queue.begin(), queue.end());
    return queue;
  }
  return visited.sorted(queue.size());
}

}  // namespace

// ---- Running the passes ----

void run_recalculation(CalcState& calc, model::Workbook& workbook, std::vector<CellKey> list) {
  run_passes(calc, workbook, std::move(list), nullptr, nullptr);
}

namespace {

// Waits for a graph build that may still read a pass's cells, when the pass's cells go without the
// build having been awaited (an evaluation that threw).
struct BuildJoin {
  GraphBuild*& build;
  ~BuildJoin() {
    if (build != nullptr) build->join();
  }
};

// The passes of run_recalculation; `first`, when given, holds the formula cells of the first pass's
// list, already found (an empty `list` then stands for their keys); `graph_build`, when given, is
// the graph still being built, awaited before the first pass writes back. `graph_later`, when given
// and true, asks for the graph of the first pass's formulas to be built only if the pass needs it
// (it places spills: the graph then finds their readers), where the build would be awaited; it is
// left true when the graph was not built.
void run_passes(CalcState& calc, model::Workbook& workbook, std::vector<CellKey> list, PassCells* first,
                GraphBuild* graph_build, KeptClosure* kept, bool* graph_later) {
  const bool graph_pending = graph_build != nullptr || (graph_later != nullptr && *graph_later);
  bool had_volatile = !graph_pending && !calc.graph->volatile_cells.empty();
  bool volatile_added = false;
  calc.shared_stats = {};
  calc.evaluated_apart = 0;
  // Given the first pass's cells, its list is their keys, made only when a step below needs it.
  const bool list_from_first = first != nullptr && list.empty();
  for (std::uint32_t pass = 0;; ++pass) {
    const bool from_first = list_from_first && pass == 0;
    if (pass == MAX_RECALC_PASSES || (from_first ? first->size() == 0 : list.empty())) return;
    sort_unique(list);

    const double now = calc.fixed_now ? *calc.fixed_now : filetime_to_serial(system_filetime());
    PassCells cells;
    const BuildJoin cells_join{graph_build};
    // The kept closure's cells, taken for this pass and given back after it.
    std::shared_ptr<PassCells> kept_cells;
    if (first != nullptr && pass == 0) {
      cells = std::move(*first);
    } else if (kept != nullptr && pass == 0 && kept->cells) {
      kept_cells = std::move(kept->cells);
      cells = std::move(*kept_cells);  // the same closure of the same formulas: each waiting
    } else {
      cells = pass_cells_of(workbook, list);
      if (kept != nullptr && pass == 0) kept_cells = std::make_shared<PassCells>();
    }
    const double eval_start = clock_ms();
    std::uint64_t random = calc.random_state;
    std::vector<CellKey> next;
    std::vector<std::pair<std::uint64_t, RangeRef>> freed;
    {
      RecalcContext ctx(workbook, std::move(cells), random, now, workbook.calc.iterative);
      // A graph still being built may read the first pass's cells: it ends before they go, also when
      // the evaluation throws.
      const BuildJoin ctx_join{graph_build};
      const auto need_list = [&] {
        if (!from_first || !list.empty()) return;
        list.reserve(ctx.pass.size());
        for (const PassCells::Entry& e : ctx.pass.entries()) list.push_back(e.key());
      };
      ctx.share_reads = calc.share_reads;
      // A full recalculation reads everything once: kept reads only serve the incremental ones.
      if (first == nullptr) {
        ctx.use_kept_reads(&calc.kept_reads.get());
        ctx.use_constant_reads(calc.constant_reads.get());
      }
      // A large pass first evaluates on several threads what does not depend on the order.
      // By default one thread a core, less the one that builds the graph beside the first pass.
      unsigned threads = calc.eval_threads;
      if (threads == 0) {
        threads = core::usable_processors();
        if (graph_build != nullptr && threads > 2) --threads;
      }
      // The kept closure's first pass found next to nothing to evaluate ahead last time: the same
      // formulas on the same cells find the same again (a chain, each formula reading the one before).
      const bool known_idle = kept != nullptr && pass == 0 && kept->ahead_idle.value_or(false);
      std::optional<std::vector<std::uint32_t>> left_waiting;  // after the threads: the cells they left
      if (!ctx.iterative && threads >= 2 && ctx.pass.size() >= calc.eval_thread_formulas && !known_idle) {
        const double ahead_start = clock_ms();
        left_waiting = evaluate_ahead(ctx, threads, std::max<std::size_t>(calc.eval_thread_formulas / 8, 1));
        calc.evaluated_apart += ctx.pass.done_count();
        if (kept != nullptr && pass == 0) kept->ahead_idle = ctx.pass.done_count() * 64 < ctx.pass.size();
        if (profiling()) {
          std::fprintf(stderr, "  %zu of %zu formulas evaluated on %u threads %.1f ms\n", ctx.pass.done_count(),
                       ctx.pass.size(), threads, clock_ms() - ahead_start);
        }
      }
      // Every formula of the pass is waiting until its result is stored, so the pass's cells tell the
      // cells still to evaluate; `to_evaluate` is filled only for the iteration passes.
      if (left_waiting) {
        for (const std::uint32_t i : *left_waiting) {
          PassCells::Entry& entry = ctx.pass.entries()[i];
          if (!entry.done) evaluate_pass_entry(ctx, entry);
        }
      } else {
        for (std::size_t i = 0; i < ctx.pass.size(); ++i) {
          PassCells::Entry& entry = ctx.pass.entries()[i];
          if (!entry.done) evaluate_pass_entry(ctx, entry);
        }
      }
      if (ctx.iterative && !ctx.cycle_cells.empty()) {
        need_list();
        iterate_cycles(ctx, workbook, list);
      }
      if (graph_build != nullptr) {
        const double wait_start = clock_ms();
        graph_build->wait();
        if (profiling()) {
          std::fprintf(stderr, "  graph awaited %.1f ms after %.1f ms of evaluation\n", clock_ms() - wait_start,
                       wait_start - eval_start);
        }
        graph_build = nullptr;
        had_volatile = !calc.graph->volatile_cells.empty();
      }
      if (graph_later != nullptr && *graph_later && pass == 0) {
        // Spills are placed or withdrawn below with the graph (their readers, the volatile cells
        // added, the #SPILL! cells of freed areas, the passes after): it is built now as it would
        // have been beside the evaluation, of the same formulas on the same workbook.
        bool any_spill = !ctx.spills_empty();
        for (std::size_t s = 0; s < workbook.sheets.size() && !any_spill; ++s) {
          any_spill = !workbook.sheets[s]->spill_areas.empty();
        }
        if (any_spill) {
          const double build_start = clock_ms();
          GraphBuild now(calc.graph.get(), workbook, std::span<const PassCells::Entry>(ctx.pass.entries()),
                         SIZE_MAX, calc.graph_threads);
          now.wait();
          *graph_later = false;
          had_volatile = !calc.graph->volatile_cells.empty();
          if (profiling()) std::fprintf(stderr, "  graph built for the spills %.1f ms\n", clock_ms() - build_start);
        }
      }

      calc.random_state = random;
      calc.circular_cells = std::move(ctx.circular_cells);
      calc.evaluated_count = ctx.pass.done_count();
      if (SharedReads* shared = ctx.shared_reads()) {
        calc.shared_stats.reads_shared += shared->stats.reads_shared;
        calc.shared_stats.indexes_built += shared->stats.indexes_built;
        calc.shared_stats.groupings_built += shared->stats.groupings_built;
        calc.shared_stats.folds_extended += shared->stats.folds_extended;
        calc.shared_stats.calls_reused += shared->stats.calls_reused;
      }
      if (profiling()) {
        std::fprintf(stderr, "  eval %zu formulas %.1f ms\n", ctx.pass.done_count(), clock_ms() - eval_start);
      }

      const double write_start = clock_ms();
      write_back_values(calc, workbook, ctx);

      // Without spills, before the pass or from it, there is nothing to place or withdraw.
      bool any_spill = !ctx.spills_empty();
      for (std::size_t s = 0; s < workbook.sheets.size() && !any_spill; ++s) {
        any_spill = !workbook.sheets[s]->spill_areas.empty();
      }
      const std::vector<CellKey> none;
      if (any_spill) need_list();
      for (const CellKey& k : any_spill ? list : none) {
        if (k.sheet >= workbook.sheets.size()) continue;
        const CellRef anchor{k.row, k.col};
        const model::Sheet* view = workbook.sheets[k.sheet].get();
        std::optional<RangeRef> old;
        if (const RangeRef* a = view->spill_areas.lookup(anchor)) old = *a;
        const core::SharedArray* array = ctx.spill_of(k);
        if (!old && array == nullptr) continue;

        model::Sheet* sheet = model::sheet_mut(workbook, k.sheet);
        if (old) {
          sheet->spill_values.erase(*old);
          sheet->spill_areas.erase(anchor);
        }
        std::optional<RangeRef> placed;
        if (array != nullptr) {
          const core::Array& a = **array;
          auto end = [](std::uint32_t start, std::uint64_t extent) {
            const std::uint64_t e = std::uint64_t(start) + std::max<std::uint64_t>(extent, 1) - 1;
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(e, 0xFFFFFFFFull));
          };
          const RangeRef rect{anchor, {end(k.row, a.rows), end(k.col, a.cols)}};
          if (spill_blocked(*sheet, rect, anchor)) {
            model::cell_mut(sheet->cells, k.row, k.col, [](model::Cell& c) { c.value = Value::error(ErrorKind::Spill); });
          } else {
            // The cells read the array in place, nothing copied.
            sheet->spill_values.place(anchor, rect, *array);
            sheet->spill_areas.insert_or_assign(anchor, rect);
            placed = rect;
          }
        }
        std::optional<RangeRef> changed;
        if (placed && old) {
          changed = bounding(*placed, *old);
        } else if (placed) {
          changed = placed;
        } else {
          changed = old;
        }
        if (changed) {
          std::vector<CellKey> deps;
          range_dependents(calc.graph.get(), k.sheet, *changed, deps);
          for (const CellKey& d : deps) {
            if (!(d == k)) next.push_back(d);
          }
        }
        if (old && (!placed || !contains_rect(*placed, *old))) freed.emplace_back(k.sheet, *old);
      }

      if (!ctx.spills_empty() && had_volatile && !volatile_added) {
        next.insert(next.end(), calc.graph->volatile_cells.begin(), calc.graph->volatile_cells.end());
        volatile_added = true;
      }
      for (const auto& [s, rect] : freed) {
        const model::Sheet& sheet = *workbook.sheets[s];
        for (const auto& [key, reg] : calc.graph->precedents) {
          if (key.sheet != s || key.row > rect.end.row || key.col > rect.end.col) continue;
          if (is_spill_error(current_value(sheet, key.row, key.col))) next.push_back(key);
        }
      }
      if (profiling()) std::fprintf(stderr, "  write-back %.1f ms\n", clock_ms() - write_start);
      if (kept_cells) {
        // Every result is written back: the next pass over the closure starts from its cells waiting.
        ctx.pass.reset_results();
        *kept_cells = std::move(ctx.pass);
        kept->cells = std::move(kept_cells);
      }
    }
    // The first pass's list is the kept closure, which its next recalculation takes again.
    if (kept != nullptr && pass == 0) kept->closure = std::move(list);

    sort_unique(next);
    if (next.empty()) return;
    list = dependents_closure(calc, &workbook, next);
  }
}

}  // namespace

namespace {

// ---- Recalculating everything or what changed ----

enum class GraphMode : std::uint8_t { Rebuild, Keep, Later };

// Every formula recomputed in key order; the graph rebuilt beside the first pass, taken as it stands,
// or left for later unless the recalculation needs it. Whether it was left for later.
bool recompute_every_formula(CalcState& calc, model::Workbook& workbook, GraphMode graph_mode) {
  // The formulas in key order with their trees: the graph registers them, and they are the first
  // pass's list and cells, without another walk over the cells.
  calc.kept_reads = KeptReadsSlot{};
  calc.constant_reads.clear();
  calc.lookup_rows.clear();
  calc.kept_closure.clear();
  // The corners as the sheets have them now tell which sheets have neither cells nor spills: those
  // are not read (most sheets of a book of many).
  const double list_start = clock_ms();
  record_used_extents(calc, workbook);
  // (Read in place: nothing below records the extents again before the passes, which no longer read
  // it; a copy cost a byte a sheet on every insert of a sheet.)
  const std::vector<std::uint8_t>& bare = calc.used_extents.bare;
  PassCells first = listed_pass_cells(workbook, bare);
  const double listed_at = clock_ms();
  const std::size_t sheet_count = workbook.sheets.size();
  for (std::size_t s = next_unmarked(bare, 0, sheet_count); s < sheet_count;
       s = next_unmarked(bare, s + 1, sheet_count)) {
    const model::Sheet& view = *workbook.sheets[s];
    if (view.spill_values.empty() && view.spill_areas.empty()) continue;
    model::Sheet* sheet = model::sheet_mut(workbook, s);
    sheet->spill_values.clear();
    sheet->spill_areas.clear();
  }
  // The first pass evaluates while the graph is built beside it (see GraphBuild); it waits for the
  // graph before it writes anything back.
  if (profiling()) {
    std::fprintf(stderr, "  formulas listed %.1f ms, pass cells %.1f ms\n", listed_at - list_start,
                 clock_ms() - listed_at);
  }
  bool graph_later = false;
  if (graph_mode == GraphMode::Rebuild) {
    GraphBuild graph_build(calc.graph.get(), workbook, std::span<const PassCells::Entry>(first.entries()),
                           calc.graph_thread_formulas, calc.graph_threads);
    run_passes(calc, workbook, {}, &first, &graph_build);
  } else if (graph_mode == GraphMode::Later) {
    // The old graph goes now, as a rebuild would let it go; no formulas make an empty graph.
    calc.graph = DependencyGraph{};
    const std::size_t count = first.size();
    graph_later = count > 0;
    run_passes(calc, workbook, {}, &first, nullptr, nullptr, &graph_later);
    if (graph_later) {
      calc.graph.leave_for_later(calc.graph_threads);
      if (profiling()) std::fprintf(stderr, "  graph of %zu formulas left for later\n", count);
    }
  } else {
    run_passes(calc, workbook, {}, &first, nullptr);
  }
  record_used_extents(calc, workbook);
  return graph_later;
}

}  // namespace

void recalculate_all(CalcState& calc, model::Workbook& workbook) {
  recompute_every_formula(calc, workbook, GraphMode::Rebuild);
}

bool recalculate_all_graph_later(CalcState& calc, model::Workbook& workbook) {
  return recompute_every_formula(calc, workbook, GraphMode::Later);
}

void recalculate_all_keeping_graph(CalcState& calc, model::Workbook& workbook) {
  recompute_every_formula(calc, workbook, GraphMode::Keep);
}

namespace {

// Whether no value can follow from a change of these cells: no formula is registered (none reads
// anything), none of the cells holds a formula now and no sheet places a spill (a withdrawn one would
// free cells). A value written into a book without formulas is the common case: a large block of
// them need not be followed cell by cell.
bool change_reaches_nothing(const CalcState& calc, const model::Workbook& workbook, const std::vector<CellKey>& changed) {
  if (!reads_nothing(calc, workbook)) return false;
  std::optional<StoredCells> cells;
  std::uint64_t cells_sheet = 0;
  for (const CellKey& k : changed) {
    if (k.sheet >= workbook.sheets.size()) continue;
    if (!cells || cells_sheet != k.sheet) {
      cells.emplace(workbook.sheets[k.sheet]->cells);
      cells_sheet = k.sheet;
    }
    const model::Cell* cell = cells->at(k.row, k.col);
    if (cell != nullptr && cell->formula) return false;
  }
  return true;
}

}  // namespace

bool reads_nothing(const CalcState& calc, const model::Workbook& workbook) {
  if (!calc.graph->precedents.empty() || !calc.graph->volatile_cells.empty()) return false;
  for (const model::SharedSheet& sheet : workbook.sheets) {
    if (!sheet->spill_areas.empty()) return false;
  }
  return true;
}

void recalculate_changed(CalcState& calc, model::Workbook& workbook, const std::vector<CellKey>& changed) {
  if (change_reaches_nothing(calc, workbook, changed)) {
    calc.shared_stats = {};
    calc.evaluated_apart = 0;
    return;
  }
  std::vector<std::pair<std::uint64_t, RangeRef>> withdrawn;
  // A changed cell that holds a formula, or held one, changes the graph.
  bool graph_changed = false;
  for (const CellKey& k : changed) {
    const bool valid = k.sheet < workbook.sheets.size();
    const model::Cell* cell = valid ? model::get_cell(workbook.sheets[k.sheet]->cells, k.row, k.col) : nullptr;
    if ((cell != nullptr && cell->formula) || calc.graph->precedents.count(k) > 0) graph_changed = true;
    if (cell != nullptr && cell->formula) {
      const model::Formula& formula = *cell->formula;
      if (formula.tree) {
        ScanResult scan = scan_volatile(*formula.tree, k.sheet, workbook, shift_of(formula));
        set_precedents(calc.graph.get(), k, std::move(scan.precedents), scan.is_volatile);
        continue;
      }
      if (model::SharedExpr tree = model::formula_expr(formula)) {
        ScanResult scan = scan_volatile(*tree, k.sheet, workbook);
        set_precedents(calc.graph.get(), k, std::move(scan.precedents), scan.is_volatile);
        continue;
      }
    }
    remove_precedents(calc.graph.get(), k);
    if (!valid) continue;
    const CellRef at{k.row, k.col};
    if (const RangeRef* area = workbook.sheets[k.sheet]->spill_areas.lookup(at)) {
      const RangeRef rect = *area;
      model::Sheet* sheet = model::sheet_mut(workbook, k.sheet);
      sheet->spill_areas.erase(at);
      sheet->spill_values.erase(rect);
      withdrawn.emplace_back(k.sheet, rect);
    }
    if (cell != nullptr && cell->formula) {
      model::Sheet* sheet = model::sheet_mut(workbook, k.sheet);
      model::cell_mut(sheet->cells, k.row, k.col, [](model::Cell& c) { c.value = Value::error(ErrorKind::Name); });
    }
  }
  compact_indexes(calc.graph.get());
  KeptClosure* kept = calc.kept_closure.get();
  if (kept != nullptr && graph_changed) *kept = KeptClosure{};

  if (workbook.calc.mode == model::CalcMode::Manual) {
    std::vector<CellKey> list;
    for (const CellKey& k : changed) {
      if (calc.graph->precedents.count(k) > 0) list.push_back(k);
    }
    run_recalculation(calc, workbook, std::move(list));
    return;
  }

  std::vector<CellKey> seeds = changed;
  append_spill_recheck_seeds(workbook, changed, seeds);
  // Sheets on which a changed cell became empty: a spill it blocked may now fit.
  std::vector<std::pair<std::uint64_t, CellRef>> emptied;  // sheet -> largest row and column
  for (const CellKey& k : changed) {
    if (k.sheet >= workbook.sheets.size()) continue;
    if (model::cell_has_content(workbook.sheets[k.sheet]->cells, k.row, k.col)) continue;
    auto it = std::find_if(emptied.begin(), emptied.end(), [&](const auto& e) { return e.first == k.sheet; });
    if (it == emptied.end()) {
      emptied.emplace_back(k.sheet, CellRef{k.row, k.col});
    } else {
      it->second.row = std::max(it->second.row, k.row);
      it->second.col = std::max(it->second.col, k.col);
    }
  }
  for (const auto& [s, limit] : emptied) {
    const model::Sheet& sheet = *workbook.sheets[s];
    for (const auto& [key, reg] : calc.graph->precedents) {
      if (key.sheet != s || key.row > limit.row || key.col > limit.col) continue;
      const model::Cell* cell = model::get_cell(sheet.cells, key.row, key.col);
      if (cell != nullptr && is_spill_error(cell->value)) seeds.push_back(key);
    }
  }
  for (const CellKey& k : changed) {
    if (k.sheet >= workbook.sheets.size()) continue;
    if (const RangeRef* area = workbook.sheets[k.sheet]->spill_areas.lookup(CellRef{k.row, k.col})) {
      append_rect_cells(k.sheet, *area, seeds);
    }
  }
  for (const auto& [s, rect] : withdrawn) append_rect_cells(s, rect, seeds);
  append_used_extent_seeds(calc, workbook, seeds);
  // A withdrawn spill frees its cells like a spill that shrank: anchors it blocked may now spill.
  for (const auto& [s, rect] : withdrawn) {
    const model::Sheet& sheet = *workbook.sheets[s];
    for (const auto& [key, reg] : calc.graph->precedents) {
      if (key.sheet != s || key.row > rect.end.row || key.col > rect.end.col) continue;
      if (is_spill_error(current_value(sheet, key.row, key.col))) seeds.push_back(key);
    }
  }

  const double t0 = clock_ms();
  std::vector<CellKey> closure;
  if (kept != nullptr && kept->valid && kept->seeds == seeds) {
    closure = std::move(kept->closure);  // given back by the pass over it
  } else {
    bool value_dependent = false;
    closure = recalc_closure_of(calc, &workbook, seeds, value_dependent);
    if (kept != nullptr) {
      *kept = KeptClosure{};
      if (!value_dependent) *kept = KeptClosure{true, seeds, closure, nullptr, std::nullopt};
    }
  }
  const double t1 = clock_ms();
  const std::size_t closure_size = closure.size();
  // The pass gives the kept closure's list back once its first pass is done; a recalculation left
  // before that (an exception) leaves no closure to reuse.
  struct KeptListBack {
    KeptClosure* kept;
    std::size_t size;
    ~KeptListBack() {
      if (kept != nullptr && kept->valid && kept->closure.size() != size) *kept = KeptClosure{};
    }
  } kept_list_back{kept, closure_size};
  run_passes(calc, workbook, std::move(closure), nullptr, nullptr, kept != nullptr && kept->valid ? kept : nullptr);
  const double t2 = clock_ms();
  if (profiling()) {
    std::fprintf(stderr, "recalc: %zu seeds, closure %zu cells %.1f ms, run %.1f ms\n", seeds.size(), closure_size,
                 t1 - t0, t2 - t1);
  }
}

}  // namespace quorvel::calc
