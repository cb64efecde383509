#pragma once
// A handle to a formula record shared by the cells and snapshots that hold it, one word wide: the
// record and its count of holders are one node, made by `share_formula` (model/formula.hpp).
// Reads as a shared pointer to a const record does; the record never changes while it is held.

#include <cstddef>
#include <utility>

namespace quorvel::model {

struct Formula;

namespace detail {
void hold_formula(const Formula* formula) noexcept;
void let_go_formula(const Formula* formula) noexcept;
long formula_holders(const Formula* formula) noexcept;
}  // namespace detail

class SharedFormula {
 public:
  SharedFormula() = default;
  SharedFormula(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): as a pointer converts
  SharedFormula(const SharedFormula& other) noexcept : formula_(other.formula_) {
    if (formula_ != nullptr) detail::hold_formula(formula_);
  }
  SharedFormula(SharedFormula&& other) noexcept : formula_(std::exchange(other.formula_, nullptr)) {}
  SharedFormula& operator=(const SharedFormula& other) noexcept {
    SharedFormula(other).swap(*this);
    return *this;
  }
  SharedFormula& operator=(SharedFormula&& other) noexcept {
    SharedFormula(std::move(other)).swap(*this);
    return *this;
  }
  SharedFormula& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~SharedFormula() {
    if (formula_ != nullptr) detail::let_go_formula(formula_);
  }

  const Formula* get() const { return formula_; }
  const Formula& operator*() const { return *formula_; }
  const Formula* operator->() const { return formula_; }
  explicit operator bool() const { return formula_ != nullptr; }
  void reset() noexcept { SharedFormula().swap(*this); }
  void swap(SharedFormula& other) noexcept { std::swap(formula_, other.formula_); }
  // The number of handles to the record (0 for none).
  long use_count() const { return formula_ != nullptr ? detail::formula_holders(formula_) : 0; }

  friend bool operator==(const SharedFormula& a, const SharedFormula& b) { return a.formula_ == b.formula_; }
  friend bool operator==(const SharedFormula& a, std::nullptr_t) { return a.formula_ == nullptr; }

 private:
  friend SharedFormula share_formula_record(const Formula* adopted);
  explicit SharedFormula(const Formula* adopted) : formula_(adopted) {}
  const Formula* formula_ = nullptr;
};

}  // namespace quorvel::model
