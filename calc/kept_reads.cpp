// Range reads kept across recalculations, brought up to date by the cells that changed.

#include "calc/kept_reads.hpp"

#include <algorithm>
#include <utility>

#include "calc/cell_eval.hpp"
#include "core/run_tasks.hpp"
#include "functions/value_index.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

// More changed positions than this share of the rectangle and it is read again whole.
constexpr std::uint64_t REREAD_SHARE = 8;

// The stored values of the rectangle, row by row (Empty where nothing is stored); `stored` counts
// the stored cells.
std::vector<core::Value> stored_values(const model::CellStore& cells, const core::RangeRef& rect, std::uint64_t& stored) {
  const std::uint64_t cols = rect.cols();
  std::vector<core::Value> out(static_cast<std::size_t>(rect.cell_count()));
  stored = 0;
  for (const model::CellEntry& e : model::cells_in_range(cells, rect)) {
    out[static_cast<std::size_t>((std::uint64_t(e.row) - rect.start.row) * cols + (e.col - rect.start.col))] =
        e.cell.value;
    ++stored;
  }
  return out;
}

// Appends the positions of the rectangle whose cells may differ between the stores: those of the rows
// the stores do not share. False when they pass `limit`.
bool differing_positions(const model::CellStore& a, const model::CellStore& b, const core::RangeRef& rect,
                         std::vector<std::uint32_t>& out, std::size_t limit) {
  const std::uint32_t cols = rect.end.col - rect.start.col + 1;
  const std::uint32_t last = model::band_of_row(rect.end.row);
  for (std::uint32_t band = model::band_of_row(rect.start.row); band <= last;) {
    if (a.bands().shares_chunk_with(b.bands(), band)) {
      band = (band / model::BandMap::BANDS_PER_CHUNK + 1) * model::BandMap::BANDS_PER_CHUNK;
      continue;
    }
    const model::Band* x = a.bands().lookup(band);
    const model::Band* y = b.bands().lookup(band);
    if (x != y) {
      const std::uint32_t top = std::max(rect.start.row, band * model::BAND_ROWS);
      const std::uint32_t bottom = std::min(rect.end.row, band * model::BAND_ROWS + (model::BAND_ROWS - 1));
      for (std::uint32_t row = top; row <= bottom; ++row) {
        const bool x_empty = x == nullptr || x->row(row).empty();
        const bool y_empty = y == nullptr || y->row(row).empty();
        if (x_empty && y_empty) continue;
        if (!x_empty && !y_empty && x->row(row).shares_cells_with(y->row(row))) continue;
        const std::uint32_t first = (row - rect.start.row) * cols;
        for (std::uint32_t c = 0; c < cols; ++c) out.push_back(first + c);
        if (out.size() > limit) return false;
      }
    }
    ++band;
  }
  return true;
}

}  // namespace

KeptReads::KeptReads() = default;
KeptReads::~KeptReads() = default;

std::optional<core::RangeRef> KeptReads::used_range(std::uint64_t sheet_index,
                                                    const std::shared_ptr<const model::Sheet>& sheet) {
  if (sheet->cells.bands().empty()) {
    // Nothing to keep for a sheet without cells (most sheets of a book of many).
    if (!spans_.empty()) spans_.erase(sheet_index);
    return model::widened_by_spills(*sheet, std::nullopt);
  }
  if (const std::optional<core::RangeRef> known = sheet->cells.known_bounds()) {
    // A store that knows its bounds (rows put in whole since it was made) is not walked: its spans
    // are found once it has been written otherwise.
    if (!spans_.empty()) spans_.erase(sheet_index);
    return model::widened_by_spills(*sheet, known);
  }
  SheetSpans& kept = spans_[sheet_index];
  if (kept.base != sheet) {
    std::vector<BandSpan> bands;
    bands.reserve(sheet->cells.bands().size());
    // The bands kept as they were keep their spans; the others are found below.
    std::vector<std::size_t> fresh;
    auto old = kept.bands.begin();
    for (const auto& [index, band] : sheet->cells.bands()) {
      while (old != kept.bands.end() && old->index < index) ++old;
      if (old != kept.bands.end() && old->index == index && old->band == band.get()) {
        bands.push_back(*old);
        continue;
      }
      fresh.push_back(bands.size());
      bands.push_back(BandSpan{index, band.get(), core::MAX_COL, 0});
    }
    // Each row's first and last cell are read, a walk to memory of its own for every row: many
    // bands are looked through in pieces side by side.
    constexpr std::size_t SPAN_PIECE_BANDS = 1024;
    const std::size_t pieces = (fresh.size() + SPAN_PIECE_BANDS - 1) / SPAN_PIECE_BANDS;
    core::run_tasks(core::row_piece_threads(pieces), pieces, [&](unsigned, std::size_t piece) {
      const std::size_t end = std::min(fresh.size(), (piece + 1) * SPAN_PIECE_BANDS);
      for (std::size_t i = piece * SPAN_PIECE_BANDS; i < end; ++i) {
        BandSpan& span = bands[fresh[i]];
        for (const model::RowCells& r : span.band->rows) {
          if (r.empty()) continue;
          span.min_col = std::min(span.min_col, r.front().first);
          span.max_col = std::max(span.max_col, r.back().first);
        }
      }
    });
    kept.bands = std::move(bands);
    kept.base = sheet;
  }
  // As model::used_range: the cells' bounds, widened by the spill areas.
  std::optional<core::RangeRef> bounds;
  if (!kept.bands.empty()) {
    std::uint32_t min_col = core::MAX_COL;
    std::uint32_t max_col = 0;
    for (const BandSpan& b : kept.bands) {
      min_col = std::min(min_col, b.min_col);
      max_col = std::max(max_col, b.max_col);
    }
    const BandSpan& first = kept.bands.front();
    const BandSpan& last = kept.bands.back();
    std::uint32_t min_off = 0;
    while (first.band->rows[min_off].empty()) ++min_off;
    std::uint32_t max_off = model::BAND_ROWS - 1;
    while (last.band->rows[max_off].empty()) --max_off;
    bounds = core::RangeRef{core::CellRef{first.index * model::BAND_ROWS + min_off, min_col},
                            core::CellRef{last.index * model::BAND_ROWS + max_off, max_col}};
  }
  return model::widened_by_spills(*sheet, bounds);
}

bool KeptReads::let_go_of_spans(std::uint64_t sheet_index, const model::Sheet* sheet) {
  auto it = spans_.find(sheet_index);
  if (it == spans_.end() || it->second.base.get() != sheet) return false;
  it->second.base.reset();
  return true;
}

void KeptReads::take_back_spans(std::uint64_t sheet_index, const std::shared_ptr<const model::Sheet>& sheet) {
  auto it = spans_.find(sheet_index);
  if (it == spans_.end()) return;
  SheetSpans& kept = it->second;
  // The spans' bands were those of the version let go of: each is now the band of the same index in
  // the written version, which stores the same positions.
  bool same = sheet != nullptr && sheet->cells.bands().size() == kept.bands.size();
  if (same) {
    auto span = kept.bands.begin();
    for (const auto& [index, band] : sheet->cells.bands()) {
      if (span->index != index) {
        same = false;
        break;
      }
      span->band = band.get();
      ++span;
    }
  }
  if (!same) {
    spans_.erase(it);
    return;
  }
  kept.base = sheet;
}

void KeptReads::clear() {
  spans_.clear();
  reads_.clear();
  by_array_.clear();
  kept_cells_ = 0;
}

void KeptReads::make_room(std::uint64_t cells) {
  while (kept_cells_ + cells > KEPT_READ_MAX_CELLS) {
    auto oldest = reads_.end();
    for (auto it = reads_.begin(); it != reads_.end(); ++it) {
      if (it->second->busy) continue;
      if (oldest == reads_.end() || it->second->last_used < oldest->second->last_used) oldest = it;
    }
    if (oldest == reads_.end()) return;
    kept_cells_ -= oldest->second->array->data.size();
    by_array_.erase(oldest->second->array.get());
    reads_.erase(oldest);
  }
}

KeptReads::Read* KeptReads::prepare(std::uint64_t sheet_index, const core::RangeRef& rect,
                                    const std::shared_ptr<const model::Sheet>& sheet) {
  const std::uint64_t cells = rect.cell_count();
  if (!sheet || cells < KEPT_READ_MIN_CELLS || cells > KEPT_READ_MAX_CELLS / 2) return nullptr;
  const RectKey key{sheet_index, rect};
  ++clock_;
  auto found = reads_.find(key);
  if (found == reads_.end()) {
    make_room(cells);
    if (kept_cells_ + cells > KEPT_READ_MAX_CELLS) return nullptr;
    auto read = std::make_unique<Read>();
    read->array = std::make_shared<core::Array>(core::Array{rect.rows(), rect.cols(), stored_values(sheet->cells, rect, read->stored)});
    read->base = sheet;
    read->last_used = clock_;
    kept_cells_ += cells;
    by_array_[read->array.get()] = read.get();
    return reads_.emplace(key, std::move(read)).first->second.get();
  }
  Read& read = *found->second;
  if (read.busy) return nullptr;
  read.last_used = clock_;
  if (read.array.use_count() > 1) {
    // Someone still holds the array as a value: it must not change under them.
    by_array_.erase(read.array.get());
    read.array = std::make_shared<core::Array>(*read.array);
    by_array_[read.array.get()] = &read;
    read.groups = nullptr;
  }
  std::vector<std::uint32_t> positions = std::move(read.overlaid);
  read.overlaid.clear();
  if (read.base != sheet &&
      !differing_positions(read.base->cells, sheet->cells, rect, positions, static_cast<std::size_t>(cells / REREAD_SHARE))) {
    read.array->data = stored_values(sheet->cells, rect, read.stored);
    read.groups = nullptr;
    read.base = sheet;
    return &read;
  }
  const std::uint32_t cols = rect.end.col - rect.start.col + 1;
  for (const std::uint32_t pos : positions) {
    const model::Cell* cell = model::get_cell(sheet->cells, rect.start.row + pos / cols, rect.start.col + pos % cols);
    const core::Value now = cell != nullptr ? cell->value : core::Value();
    core::Value& slot = read.array->data[pos];
    if (values_equal(slot, now)) {
      slot = now;
      continue;
    }
    slot = now;
    read.groups = nullptr;
  }
  read.base = sheet;
  return &read;
}

void KeptReads::put(Read& read, std::uint32_t pos, const core::Value& value) {
  read.overlaid.push_back(pos);
  core::Value& slot = read.array->data[pos];
  if (!values_equal(slot, value)) read.groups = nullptr;
  slot = value;
}

const functions::CriteriaGroups* KeptReads::criteria_groups(const core::SharedArray& array) {
  if (!array) return nullptr;
  auto it = by_array_.find(array.get());
  if (it == by_array_.end() || it->second->busy) return nullptr;
  Read& read = *it->second;
  if (!read.groups) read.groups = std::make_unique<functions::CriteriaGroups>(std::span<const core::Value>(read.array->data));
  return read.groups.get();
}

KeptReadsSlot::KeptReadsSlot() = default;
KeptReadsSlot::~KeptReadsSlot() = default;
KeptReadsSlot::KeptReadsSlot(const KeptReadsSlot&) {}
KeptReadsSlot& KeptReadsSlot::operator=(const KeptReadsSlot& other) {
  if (this != &other) reads_ = nullptr;
  return *this;
}

KeptReads& KeptReadsSlot::get() {
  if (!reads_) reads_ = std::make_unique<KeptReads>();
  return *reads_;
}


// ---- Constant reads ----

void ConstantReads::changing(std::uint64_t sheet, const core::CellRef& cell) {
  if (sheet >= changing_.size()) changing_.resize(static_cast<std::size_t>(sheet) + 1);
  std::vector<core::CellRef>& cells = changing_[static_cast<std::size_t>(sheet)];
  const auto at = std::lower_bound(cells.begin(), cells.end(), cell);
  if (at != cells.end() && *at == cell) return;
  cells.insert(at, cell);
  for (auto it = reads_.begin(); it != reads_.end();) {
    if (it->first.sheet == sheet && it->first.rect.contains(cell)) {
      if (it->second) kept_cells_ -= it->second->data.size();
      it = reads_.erase(it);
    } else {
      ++it;
    }
  }
}

bool ConstantReads::is_changing(std::uint64_t sheet, const core::CellRef& cell) const {
  if (sheet >= changing_.size()) return false;
  const std::vector<core::CellRef>& cells = changing_[static_cast<std::size_t>(sheet)];
  return std::binary_search(cells.begin(), cells.end(), cell);
}

bool ConstantReads::holds_changing(std::uint64_t sheet, const core::RangeRef& rect) const {
  if (sheet >= changing_.size()) return false;
  const std::vector<core::CellRef>& cells = changing_[static_cast<std::size_t>(sheet)];
  for (auto it = std::lower_bound(cells.begin(), cells.end(), core::CellRef{rect.start.row, 0});
       it != cells.end() && it->row <= rect.end.row; ++it) {
    if (it->col >= rect.start.col && it->col <= rect.end.col) return true;
  }
  return false;
}

const core::SharedArray* ConstantReads::find(std::uint64_t sheet, const core::RangeRef& rect) const {
  const auto it = reads_.find(RectKey{sheet, rect});
  return it == reads_.end() ? nullptr : &it->second;
}

void ConstantReads::keep(std::uint64_t sheet, const core::RangeRef& rect, core::SharedArray values) {
  if (values && (holds_changing(sheet, rect) || kept_cells_ + values->data.size() > CONSTANT_READ_MAX_CELLS)) {
    values = nullptr;
  }
  if (values) kept_cells_ += values->data.size();
  reads_.insert_or_assign(RectKey{sheet, rect}, std::move(values));
}

// ---- The pass's side (a member of RecalcContext, kept here with the reads it uses) ----

core::SharedArray RecalcContext::kept_array(std::uint64_t sheet, const core::RangeRef& rect, bool visit, bool& served) {
  served = false;
  if (kept_reads_ == nullptr || iterative || sheet >= book.sheets.size()) return nullptr;
  if (rect.cell_count() < KEPT_READ_MIN_CELLS || spills_.find(sheet) != spills_.end()) return nullptr;
  const model::SharedSheet& stored = book.sheets[sheet];
  // Spilled values are not kept: a rectangle that holds some is read the usual way.
  if (!stored || stored->spill_values.any_in(rect)) return nullptr;
  // A visit walks the stored cells only: a rectangle far larger than the cells it holds is not kept
  // for it.
  if (visit && rect.cell_count() > 2 * stored->cells.len()) return nullptr;
  KeptReads::Read* read = kept_reads_->prepare(sheet, rect, stored);
  if (read == nullptr) return nullptr;
  if (visit && read->stored * 4 < rect.cell_count()) return nullptr;
  served = true;
  struct Busy {
    KeptReads::Read& read;
    explicit Busy(KeptReads::Read& r) : read(r) { read.busy = true; }
    ~Busy() { read.busy = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  } busy(*read);
  // The pass's formula cells in the rectangle, row by row as a walk over the cells meets them, each
  // evaluated first when it still waits.
  const std::vector<PassCells::Entry>& entries = pass.entries();
  auto it = std::lower_bound(entries.begin(), entries.end(), CellKey{sheet, rect.start.row, 0},
                             [](const PassCells::Entry& e, const CellKey& k) { return e.key() < k; });
  const std::uint64_t cols = rect.cols();
  for (; it != entries.end() && it->key().sheet == sheet && it->key().row <= rect.end.row; ++it) {
    if (it->key().col < rect.start.col || it->key().col > rect.end.col) continue;
    const auto pos = static_cast<std::uint32_t>((std::uint64_t(it->key().row) - rect.start.row) * cols +
                                                (it->key().col - rect.start.col));
    if (it->done) {
      KeptReads::put(*read, pos, it->result);
      continue;
    }
    const Value v = evaluate_cell(*this, it->key());
    if (halted_) return nullptr;
    KeptReads::put(*read, pos, v);
  }
  // A spill placed meanwhile covers cells of the sheet: the usual read lays it over the results.
  if (spills_.find(sheet) != spills_.end()) {
    served = false;
    return nullptr;
  }
  return read->array;
}

}  // namespace quorvel::calc
