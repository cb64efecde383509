#pragma once
// Large range reads kept from one recalculation to the next, so that an edit that changes a few cells
// does not read whole columns again for every formula over them.
//
// A kept read holds the stored values of one rectangle as they were in one version of its sheet (held
// strongly, so that version never changes: a writer copies the sheet first). Before the next pass
// uses it, the cells that differ between that version and the current one are read again: bands and
// rows both versions share are skipped without looking at them, so the work follows what changed. The
// pass then lays the results of its own formula cells over it (remembered, and read again next time).
// The criteria grouping of a kept array is kept with it while none of its values changes.
//
// Used by incremental recalculation only (one thread); a full recalculation clears it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "calc/shared_reads.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"

namespace quorvel::model {
struct Sheet;
struct Band;
}  // namespace quorvel::model

namespace quorvel::calc {

// Rectangles of fewer cells are not kept: reading them again costs little.
inline constexpr std::uint64_t KEPT_READ_MIN_CELLS = 4096;
// The cells of all kept reads together stay below this.
inline constexpr std::uint64_t KEPT_READ_MAX_CELLS = 2'000'000;

class KeptReads {
 public:
  struct Read {
    std::shared_ptr<core::Array> array;  // the stored values, then the pass's results laid over them
    std::shared_ptr<const model::Sheet> base;  // the sheet version the stored values are of
    std::vector<std::uint32_t> overlaid;  // positions holding a pass result instead of a stored value
    std::unique_ptr<functions::CriteriaGroups> groups;  // of `array`, while its values stay the same
    std::uint64_t stored = 0;  // cells stored in the rectangle when it was last read whole
    std::uint64_t last_used = 0;
    bool busy = false;  // a pass is laying its results over it
  };

  KeptReads();
  ~KeptReads();
  KeptReads(const KeptReads&) = delete;
  KeptReads& operator=(const KeptReads&) = delete;

  // The kept read of the rectangle with the stored values of `sheet`, made when there is none; its
  // array held by nobody else, so the caller may write results into it (through `put`). Null when the
  // rectangle is not kept, or while it is busy.
  Read* prepare(std::uint64_t sheet_index, const core::RangeRef& rect, const std::shared_ptr<const model::Sheet>& sheet);
  // Writes a pass result into position `pos` of the read.
  static void put(Read& read, std::uint32_t pos, const core::Value& value);

  // The criteria grouping of a kept array, built on the first request; null for other arrays.
  const functions::CriteriaGroups* criteria_groups(const core::SharedArray& array);

  // The sheet's used range (model::used_range), from the columns each band spans, kept with the sheet
  // version they were found in: a new version finds them again only for the bands it does not share.
  std::optional<core::RangeRef> used_range(std::uint64_t sheet_index, const std::shared_ptr<const model::Sheet>& sheet);

  // For a writer that gives stored cells new values and adds or removes none: lets go of `sheet`
  // when it is the version the sheet's spans were found in, so that it may be written in place; the
  // spans are kept. True when it did; take_back_spans must follow before the next call on this.
  bool let_go_of_spans(std::uint64_t sheet_index, const model::Sheet* sheet);
  // After those writes: the kept spans hold for `sheet`, the version written (its bands may be new
  // copies). Null when the writes may have added or removed cells: the spans are dropped.
  void take_back_spans(std::uint64_t sheet_index, const std::shared_ptr<const model::Sheet>& sheet);

  void clear();
  std::uint64_t kept_cells() const { return kept_cells_; }

 private:
  void make_room(std::uint64_t cells);

  struct BandSpan {
    std::uint32_t index = 0;
    const model::Band* band = nullptr;  // of `base`, which keeps it alive
    std::uint32_t min_col = 0;
    std::uint32_t max_col = 0;
  };
  struct SheetSpans {
    std::shared_ptr<const model::Sheet> base;
    std::vector<BandSpan> bands;  // by band index
  };
  std::unordered_map<std::uint64_t, SheetSpans> spans_;

  std::unordered_map<RectKey, std::unique_ptr<Read>, RectKeyHash> reads_;
  std::unordered_map<const core::Array*, Read*> by_array_;
  std::uint64_t kept_cells_ = 0;
  std::uint64_t clock_ = 0;
};

// The kept reads of one calculation state: a copy of the state starts without any.
class KeptReadsSlot {
 public:
  KeptReadsSlot();
  ~KeptReadsSlot();
  KeptReadsSlot(const KeptReadsSlot&);
  KeptReadsSlot& operator=(const KeptReadsSlot&);
  KeptReadsSlot(KeptReadsSlot&&) noexcept = default;
  KeptReadsSlot& operator=(KeptReadsSlot&&) noexcept = default;

  KeptReads& get();

 private:
  std::unique_ptr<KeptReads> reads_;
};

// The values of small rectangles whose cells all hold plain values (stored, none a formula, none
// empty), kept for a calculation state whose owner writes its workbook's plain cells only where it
// has said it may (`changing`): formula results change no kept rectangle, spills cannot cover one,
// and a rectangle holding a changing cell is never kept. A trial calculation keeps them for all its
// evaluations, so that a model of many formulas over constant rectangles reads each once.
class ConstantReads {
 public:
  // Writes may change the cell's value from now on: the rectangles kept that hold it are dropped.
  void changing(std::uint64_t sheet, const core::CellRef& cell);
  bool is_changing(std::uint64_t sheet, const core::CellRef& cell) const;
  // Found: the kept values (null when the rectangle was found not to qualify). Not found: null.
  const core::SharedArray* find(std::uint64_t sheet, const core::RangeRef& rect) const;
  // Keeps the rectangle's values, read as all plain; null when it does not qualify. A rectangle
  // holding a changing cell, or past the room, is remembered as not qualifying.
  void keep(std::uint64_t sheet, const core::RangeRef& rect, core::SharedArray values);
  std::uint64_t kept_cells() const { return kept_cells_; }

 private:
  bool holds_changing(std::uint64_t sheet, const core::RangeRef& rect) const;
  std::unordered_map<RectKey, core::SharedArray, RectKeyHash> reads_;
  std::vector<std::vector<core::CellRef>> changing_;  // by sheet, ascending
  std::uint64_t kept_cells_ = 0;
};
// Values of all kept rectangles together stay below this.
inline constexpr std::uint64_t CONSTANT_READ_MAX_CELLS = 2'000'000;

// The constant reads of one calculation state, none until its owner enables them: a copy of the
// state starts without any, not enabled.
class ConstantReadsSlot {
 public:
  ConstantReadsSlot() = default;
  ConstantReadsSlot(const ConstantReadsSlot&) {}
  ConstantReadsSlot& operator=(const ConstantReadsSlot& other) {
    if (this != &other) reads_ = nullptr;
    return *this;
  }
  ConstantReadsSlot(ConstantReadsSlot&&) noexcept = default;
  ConstantReadsSlot& operator=(ConstantReadsSlot&&) noexcept = default;

  ConstantReads* get() const { return reads_.get(); }
  ConstantReads& enable() {
    if (!reads_) reads_ = std::make_unique<ConstantReads>();
    return *reads_;
  }
  void clear() { reads_ = nullptr; }

 private:
  std::unique_ptr<ConstantReads> reads_;
};

}  // namespace quorvel::calc
