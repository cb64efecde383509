#pragma once
// Work that the formulas of one recalculation pass share: the values of a rectangle read more than
// once (one array handed to every reader instead of a copy each), the exact-match index and the
// criteria grouping of such an array, and the running totals of ranges that extend one another.
//
// Everything kept here is tied to the pass's version, which moves whenever values already read
// may change (a spill placed or withdrawn, a result taken back for another iteration); an entry of
// an older version is read again. A read is kept only when it completed cleanly: not abandoned
// for the work list and without meeting a circular reference.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "calc/cell_key.hpp"
#include "calc/shared_read_stats.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"

namespace quorvel::functions {
class ExactIndex;
class CriteriaGroups;
struct EvalArg;
}  // namespace quorvel::functions

namespace quorvel::calc {

class KeptReads;

// Ranges smaller than this are copied each time: sharing them would cost more than it saves.
inline constexpr std::uint64_t SHARED_READ_MIN_CELLS = 16;
// Ranges at least this large are kept from their first read (smaller ones from their second): a
// second copy of them costs more than the room they take while nobody reads them again.
inline constexpr std::uint64_t SHARED_READ_EAGER_CELLS = 4096;
// The cells of all kept arrays together stay below this.
inline constexpr std::uint64_t SHARED_READ_MAX_CELLS = 4'000'000;

struct RectKey {
  std::uint64_t sheet = 0;
  core::RangeRef rect;
  friend bool operator==(const RectKey&, const RectKey&) = default;
};
struct RectKeyHash {
  std::size_t operator()(const RectKey& k) const;
};

// A running SUM, COUNT or AVERAGE state of one rectangle.
struct RunningFold {
  double sum = 0;
  std::uint64_t count = 0;
  std::optional<core::ErrorKind> error;  // the first error met (SUM and AVERAGE stop there)
};

class SharedReads {
 public:
  SharedReads();
  ~SharedReads();
  SharedReads(const SharedReads&) = delete;
  SharedReads& operator=(const SharedReads&) = delete;

  // Values already read may change from now on.
  void invalidate() {
    ++version_;
    calls_.clear();
  }
  std::uint64_t version() const { return version_; }

  // The kept array of the rectangle, when one of this version is kept.
  core::SharedArray find(const RectKey& key);
  // Notes a clean read of the rectangle; keeps the array from the second read on (from the first for
  // large ones).
  void note_read(const RectKey& key, const core::SharedArray& array, std::uint64_t read_version);

  // Keeps the arrays `other` keeps (with their indexes and groupings) that this keeps none for, as
  // arrays of this version: for reads of the same values, such as those of a context that evaluated
  // cells of this one's pass apart, reading only what the pass has. `other` keeps none afterwards.
  void take_arrays(SharedReads& other);

  // The indexes of a kept array (null for any other array, or the first time one is asked for).
  const functions::ExactIndex* exact_index(const core::SharedArray& array, const core::Value* first, std::size_t size,
                                           std::size_t stride);
  const functions::CriteriaGroups* criteria_groups(const core::SharedArray& array);

  // Running folds by rectangle, kind (0 SUM, 1 COUNT, 2 AVERAGE) and version.
  const RunningFold* find_fold(const RectKey& key, int kind) const;
  // The same for the fold of the kind noted last alone (a column of running totals extends it).
  const RunningFold* find_last_fold(const RectKey& key, int kind) const {
    const LastFold& last = last_fold_[kind];
    return last.held && last.slot.version == version_ && last.key == key ? &last.slot.fold : nullptr;
  }
  // `extended`, when given, is the rectangle the fold extended: its fold is let go.
  void note_fold(const RectKey& key, int kind, const RunningFold& fold, std::uint64_t read_version,
                 const RectKey* extended = nullptr);

  // Values of calls whose value depends on their arguments alone, by function (an identity the
  // function gives) and arguments, for calls whose every array argument is a kept array: the same
  // arrays, never changed, give the same value. The arguments are held with the value, and with them
  // their arrays.
  const core::Value* find_call(const void* fn, std::span<const functions::EvalArg> args);
  void note_call(const void* fn, std::span<const functions::EvalArg> args, const core::Value& result);

  SharedReadStats stats;
  // Reads kept across passes: the criteria groupings of their arrays are kept with them.
  KeptReads* kept = nullptr;

 private:
  struct Entry;
  Entry* entry_of(const core::SharedArray& array);
  void drop_stale();  // lets go of the arrays of older versions
  // The entries found last by rectangle and by array, looked at before the maps: the formulas of a
  // column read the same few rectangles, formula after formula. Forgotten whenever an entry may go
  // or an array may change hands.
  static constexpr std::size_t RECENT = 4;
  struct RecentRange {
    RectKey key;
    Entry* entry = nullptr;
  };
  struct RecentArray {
    const core::Array* array = nullptr;
    Entry* entry = nullptr;
  };
  RecentRange recent_ranges_[RECENT];
  RecentArray recent_arrays_[RECENT];
  std::uint32_t next_range_ = 0;
  std::uint32_t next_array_ = 0;
  void forget_recent();

  std::uint64_t version_ = 0;
  std::uint64_t kept_cells_ = 0;
  std::unordered_map<RectKey, std::unique_ptr<Entry>, RectKeyHash> ranges_;
  std::unordered_map<const core::Array*, Entry*> by_array_;
  struct FoldSlot {
    RunningFold fold;
    std::uint64_t version = 0;
  };
  std::unordered_map<RectKey, FoldSlot, RectKeyHash> folds_[3];
  std::unordered_map<RectKey, FoldSlot, RectKeyHash> older_folds_[3];  // the generation before
  // The fold of each kind noted last, kept out of its map: a column of running totals extends it
  // row by row in place. Placed in the map when another fold is noted.
  struct LastFold {
    RectKey key;
    FoldSlot slot;
    bool held = false;
  };
  LastFold last_fold_[3];
  struct CallSlot {
    const void* fn = nullptr;
    std::vector<core::Value> args;
    std::vector<bool> from_reference;
    core::Value result;
  };
  // The hash of the call's function and arguments when every array among them is kept, else none.
  std::optional<std::size_t> call_hash(const void* fn, std::span<const functions::EvalArg> args);
  std::unordered_multimap<std::size_t, CallSlot> calls_;
};

}  // namespace quorvel::calc
