#pragma once
// The formula a cell holds: its text in printed normal form, the area of an array formula, and the
// parsed tree kept beside the text so that evaluation and rewriting need not parse again.
// Immutable once built and shared by every cell and snapshot that holds it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/shared_formula.hpp"

namespace quorvel::formula {
struct Expr;
class ShiftedPrinter;
}  // namespace quorvel::formula

namespace quorvel::model {

using SharedExpr = std::shared_ptr<const formula::Expr>;

// The area of an array formula, or none; read and written as a std::optional<core::RangeRef> is.
// The area is held apart, in an allocation of its own: array formulas are few, and one word in the
// record of every other formula keeps a large book's records a heap block smaller.
class ArrayArea {
 public:
  ArrayArea() = default;
  ArrayArea(std::nullopt_t) {}                                         // NOLINT(google-explicit-constructor)
  ArrayArea(const core::RangeRef& area) : area_(new core::RangeRef(area)) {}  // NOLINT(google-explicit-constructor)
  ArrayArea(const std::optional<core::RangeRef>& area)                 // NOLINT(google-explicit-constructor)
      : area_(area ? new core::RangeRef(*area) : nullptr) {}
  ArrayArea(const ArrayArea& other) : area_(other.area_ ? new core::RangeRef(*other.area_) : nullptr) {}
  ArrayArea(ArrayArea&& other) noexcept : area_(std::exchange(other.area_, nullptr)) {}
  ArrayArea& operator=(const ArrayArea& other) {
    ArrayArea(other).swap(*this);
    return *this;
  }
  ArrayArea& operator=(ArrayArea&& other) noexcept {
    ArrayArea(std::move(other)).swap(*this);
    return *this;
  }
  ~ArrayArea() { delete area_; }
  void swap(ArrayArea& other) noexcept { std::swap(area_, other.area_); }

  bool has_value() const { return area_ != nullptr; }
  explicit operator bool() const { return area_ != nullptr; }
  const core::RangeRef& operator*() const { return *area_; }
  core::RangeRef& operator*() { return *area_; }
  const core::RangeRef* operator->() const { return area_; }
  core::RangeRef* operator->() { return area_; }
  const core::RangeRef& value() const {
    if (area_ == nullptr) throw std::bad_optional_access();
    return *area_;
  }
  core::RangeRef value_or(const core::RangeRef& other) const { return area_ != nullptr ? *area_ : other; }
  void reset() noexcept { ArrayArea().swap(*this); }
  core::RangeRef& emplace(const core::RangeRef& area) {
    *this = ArrayArea(area);
    return *area_;
  }
  operator std::optional<core::RangeRef>() const {  // NOLINT(google-explicit-constructor)
    return area_ != nullptr ? std::optional<core::RangeRef>(*area_) : std::nullopt;
  }

  friend bool operator==(const ArrayArea& a, const ArrayArea& b) {
    return a.area_ == nullptr || b.area_ == nullptr ? a.area_ == b.area_ : *a.area_ == *b.area_;
  }
  friend bool operator==(const ArrayArea& a, std::nullopt_t) { return a.area_ == nullptr; }
  friend bool operator==(const ArrayArea& a, const core::RangeRef& b) { return a.area_ != nullptr && *a.area_ == b; }
  friend bool operator==(const ArrayArea& a, const std::optional<core::RangeRef>& b) {
    return b ? a == *b : a.area_ == nullptr;
  }

 private:
  core::RangeRef* area_ = nullptr;
};

struct Formula {
  std::string text;  // without the leading "="; normally the printed form of `tree`
  ArrayArea array;   // the area of an array formula entered over a range
  // The parse of `text`, when known; not serialised. In a fill group (cells whose formulas are one
  // formula moved) every cell holds the group's one tree, written for another cell, with the cell's
  // displacement from that cell below: the cell's own tree is that tree moved by it (formula_expr),
  // and no reference of the tree leaves the grid in the move.
  SharedExpr tree;
  std::int32_t shift_rows = 0;
  std::int32_t shift_cols = 0;

  bool shifted() const { return shift_rows != 0 || shift_cols != 0; }
};

// Drops one leading "=" and parses the rest; parsed: the printed normal form with its tree; not parsed:
// the rest unchanged, without a tree.
Formula formula_from_text(std::string_view text);
// The printed form of the tree, with the tree (a null tree gives an empty formula without one).
Formula formula_from_expr(SharedExpr tree);
// The cell's own tree: the stored one (shared, not copied), or for a member of a fill group the
// group's tree moved to the cell (built now, not stored); else a fresh parse of the text, not stored;
// none when the text does not parse.
SharedExpr formula_expr(const Formula& formula);

// The formula moved by rows and columns, as filling it into another cell moves it: a member of its
// fill group (or of a new one) when no reference leaves the grid, else with its own moved tree, whose
// references off the grid are #REF!; none when the formula has no tree and its text does not parse.
// The array area is not carried over.
std::optional<Formula> formula_moved(const Formula& formula, std::int64_t rows, std::int64_t cols);

// The record held by a first handle.
SharedFormula share_formula(Formula formula);

// Reading formulas filled down a column (each row's the one above, moved down) without parsing each
// again: the formula of the last cell remembered in the column is moved to the new cell, and when it
// prints as exactly the new text it is that text's parse.
class FilledFormulas {
 public:
  // The formula of `text` at the cell as a member of the fill group of the column's last remembered
  // formula: that formula's tree and the cell's displacement from the cell the tree was written for,
  // when the tree moved there prints as `text` without leaving the grid; none otherwise (the caller
  // parses the text, then remembers the result).
  std::optional<Formula> filled_at(std::string_view text, std::uint32_t row, std::uint32_t col) const;
  // The same, with the cell's own moved tree instead of the group's (the nodes the move leaves
  // alone, such as absolute references and constants, stay shared with the group's tree); a move that
  // leaves the grid is taken too, its references there becoming #REF!.
  std::optional<Formula> moved_to(std::string_view text, std::uint32_t row, std::uint32_t col) const;
  // Remembers the formula's tree as its column's last; a formula without a tree is forgotten.
  void remember(const Formula& formula, std::uint32_t row, std::uint32_t col);

  // What filled_at compares a column's texts with: the tree of its last remembered formula and the
  // cell that tree was written for (no tree: nothing remembered). Taken once, it lets texts be
  // compared on other threads while this record goes on changing.
  struct Source {
    SharedExpr tree;
    std::int64_t tree_row = 0;
    std::int64_t tree_col = 0;
    // The tree printed once, with gaps for its references, when sources() made the source.
    std::shared_ptr<const formula::ShiftedPrinter> printer;
  };
  // The source of every column that has one, by column.
  std::vector<Source> sources() const;
  // filled_at's test of a text against a source: the tree moved to the cell prints as `text`
  // without leaving the grid. Reads nothing else, so any thread may make it.
  static bool fills(const Source& source, std::string_view text, std::uint32_t row, std::uint32_t col);
  // filled_at for a text whose test against `source` was made already (`fills`): the answer without
  // printing again while `source` is still the column's last remembered formula above the cell,
  // else what filled_at finds.
  std::optional<Formula> filled_at(std::string_view text, std::uint32_t row, std::uint32_t col,
                                   const Source& source, bool fills) const;
  // The member of `source`'s group that filled_at gives for a text that `fills` (any thread may
  // build it), and whether `source` is still the column's last remembered formula above the cell,
  // so that such a member is filled_at's answer there.
  static Formula member(const Source& source, std::string_view text, std::uint32_t row, std::uint32_t col);
  bool continues(const Source& source, std::uint32_t row, std::uint32_t col) const;
  // When `source` continues at the cell, remembers the cell as remember() would remember the member
  // of `source`'s group made for it, without looking at that member (made on another thread, it
  // need not be in this thread's cache); false, remembering nothing, when it does not continue.
  bool continue_with(const Source& source, std::uint32_t row, std::uint32_t col);

 private:
  struct Last {
    SharedExpr tree;
    // `tree` printed with gaps for its references, made when a text is first tested against it.
    mutable std::shared_ptr<const formula::ShiftedPrinter> printer;
    std::uint32_t row = 0;       // the cell remembered
    std::int64_t tree_row = 0;   // the cell the tree was written for
    std::int64_t tree_col = 0;
  };
  const Last* last_above(std::uint32_t row, std::uint32_t col) const;
  static const formula::ShiftedPrinter& printer_of(const Last& last);
  std::vector<Last> by_col_;
};

}  // namespace quorvel::model
