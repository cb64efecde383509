#pragma once
// The snapshot of a PivotTable's source data: unique field names, per-column number formats and
// kinds, and the non-blank data rows, taken from the workbook each time a report is built.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"

namespace quorvel::model {
struct Workbook;
struct Sheet;
}  // namespace quorvel::model

namespace quorvel::engine::pivot {

inline constexpr std::uint64_t MAX_SOURCE_CELLS = 10'000'000;

// How a large source is read and its rows grouped: in pieces of `piece_rows` rows, taken by up to
// `threads` threads. The pieces' bounds never depend on the threads, and what is made of them is
// joined in piece order, every sum still added in row order: the report is the same whatever the
// count. A source of one piece, or `threads` 0, is taken in one pass down the rows on the calling
// thread. Process-wide; by default the usable processors (at most 8) and 32,768 rows.
struct PivotSpread {
  unsigned threads = 0;
  std::size_t piece_rows = 0;
};
PivotSpread pivot_spread();
// Sets the spread for the process (tests compare the counts); a piece of 0 rows counts as 1.
void set_pivot_spread(PivotSpread spread);
// Back to the default.
void reset_pivot_spread();

// A vector's elements left unset by resize: the pieces that fill a large one write their own part,
// each on its thread, rather than one thread writing it all first.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(at)) U;
    } else {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  }
};

// Built once, never changed. Rows are stored flat, `width` values each, as pointers to the source
// sheet's own values (the sheet record is held, so they stay valid and unchanged whatever is edited
// afterwards); values made here (an array's first element, a spilled value) live in `made`.
struct PivotCache {
  std::vector<std::string> field_names;
  std::vector<std::string> number_formats;
  std::vector<bool> is_numeric;
  std::vector<bool> is_date;
  std::vector<const core::Value*, UnsetAllocator<const core::Value*>> cells;  // row after row, `width()` values each
  std::size_t sheet = 0;
  core::RangeRef range;                   // first row: the header row
  std::shared_ptr<const model::Sheet> source_sheet;
  std::shared_ptr<std::deque<core::Value>> made = std::make_shared<std::deque<core::Value>>();

  std::size_t width() const { return field_names.size(); }
  std::size_t row_count() const { return width() == 0 ? 0 : cells.size() / width(); }
  const core::Value& at(std::size_t row, std::size_t col) const { return *cells[row * width() + col]; }
};

struct ResolvedSource {
  std::size_t sheet = 0;
  core::RangeRef range;
};

// The sheet and rectangle a source text names: a table first, then an A1 reference with or without a
// sheet, then a defined name (followed at most four deep). Whole rows and columns are clipped to the
// used range.
core::Result<ResolvedSource, std::string> resolve_pivot_source(const model::Workbook& workbook, std::string_view source,
                                                               std::size_t default_sheet, unsigned depth = 0);

// `rows_from`: a cache built before of the same source (a command's, for its parameters), whose data
// rows and column kinds are taken, leaving it without them, when it was read from the same sheet
// record and rectangle (a sheet record is never changed in place, so its cells are the same). The
// names and number formats are read again.
core::Result<PivotCache, std::string> build_pivot_cache(const model::Workbook& workbook, std::string_view source,
                                                        std::size_t default_sheet, PivotCache* rows_from = nullptr);

// The position of the first field named `name` ignoring ASCII case.
std::optional<std::size_t> find_field(const std::vector<std::string>& field_names, std::string_view name);

}  // namespace quorvel::engine::pivot
