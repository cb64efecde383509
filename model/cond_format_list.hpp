#pragma once
// A sheet's conditional formats: the rules in list order, in runs that undo versions share (see
// run_list.hpp), with their priorities kept against a shift common to the whole list.
//
// A new rule goes in front of the others with priority 1 and raises every other rule's priority by
// one. Written into each rule, that would rewrite (and copy) the whole list on each new rule; instead
// each rule keeps its priority less the list's shift, and a new rule in front raises the shift. The
// rules therefore keep in their `priority` field a stored form, not their priority: read a rule's
// priority through `priority(i)` and write it through `set_priority`. The order of the stored forms
// is not that of the priorities (they wrap around), so sort and compare by `priority(i)`.
//
// Reading never copies: iteration, `operator[]` on a const list. A record written through `mut(i)`
// (or `operator[]` on a non-const list) is made private to this list first.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/conditional_format.hpp"
#include "model/run_list.hpp"

namespace quorvel::model {

template <>
struct RunListTraits<CondFormat> {
  using Key = void;
  static constexpr std::size_t RUN = 16;
};

class CondFormatList {
  using Rules = RunList<CondFormat>;

 public:
  using const_iterator = Rules::const_iterator;
  using iterator = const_iterator;
  using value_type = CondFormat;
  using size_type = std::size_t;
  using reference = const CondFormat&;
  using const_reference = const CondFormat&;

  CondFormatList() = default;
  // Rules whose `priority` fields are their priorities.
  CondFormatList(std::vector<CondFormat> rules) : rules_(std::move(rules)) {}  // NOLINT(google-explicit-constructor)
  CondFormatList(std::initializer_list<CondFormat> rules) : rules_(std::vector<CondFormat>(rules)) {}
  CondFormatList& operator=(std::vector<CondFormat> rules) {
    rules_ = std::move(rules);
    shift_ = 0;
    return *this;
  }
  CondFormatList& operator=(std::initializer_list<CondFormat> rules) { return *this = std::vector<CondFormat>(rules); }

  std::size_t size() const { return rules_.size(); }
  bool empty() const { return rules_.empty(); }
  const CondFormat& operator[](std::size_t i) const { return rules_[i]; }
  const CondFormat& at(std::size_t i) const { return rules_.at(i); }
  const CondFormat& front() const { return rules_.front(); }
  const CondFormat& back() const { return rules_.back(); }
  const_iterator begin() const { return rules_.begin(); }
  const_iterator end() const { return rules_.end(); }

  // The priority of the rule at the index (lower first).
  std::uint32_t priority(std::size_t i) const { return rules_[i].priority + shift_; }
  // The priority of a rule of this list, given by reference.
  std::uint32_t priority(const CondFormat& rule) const { return rule.priority + shift_; }
  void set_priority(std::size_t i, std::uint32_t priority) { rules_.mut(i).priority = priority - shift_; }

  // The rules as a vector, each with its priority in its `priority` field.
  std::vector<CondFormat> to_vector() const {
    std::vector<CondFormat> out = rules_.to_vector();
    for (CondFormat& f : out) f.priority += shift_;
    return out;
  }

  // The record at the index, private to this list (its `priority` is the stored form).
  CondFormat& mut(std::size_t i) { return rules_.mut(i); }
  CondFormat& operator[](std::size_t i) { return rules_.mut(i); }
  CondFormat& front() { return rules_.mut(0); }
  CondFormat& back() { return rules_.back(); }
  // Calls f(CondFormat&) on every record in list order (each run made private first).
  template <class F>
  void for_each_mut(F&& f) {
    rules_.for_each_mut(std::forward<F>(f));
  }

  // Adds a rule whose `priority` field is its priority.
  void push_back(CondFormat rule) {
    rule.priority -= shift_;
    rules_.push_back(std::move(rule));
  }
  const_iterator insert(const_iterator pos, CondFormat rule) {
    rule.priority -= shift_;
    return rules_.insert(pos, std::move(rule));
  }
  // Puts the rule in front of all others with priority 1, every other rule's priority one higher.
  void push_front_first(CondFormat rule) {
    ++shift_;
    rule.priority = 1 - shift_;
    rules_.insert(rules_.begin(), std::move(rule));
  }
  const_iterator erase(const_iterator pos) { return rules_.erase(pos); }
  const_iterator erase(const_iterator first, const_iterator last) { return rules_.erase(first, last); }
  void pop_back() { rules_.pop_back(); }
  template <class Pred>
  std::size_t erase_if(Pred&& pred) {
    return rules_.erase_if(std::forward<Pred>(pred));
  }
  // Swaps two rules' places; each keeps its priority.
  void swap_places(std::size_t a, std::size_t b) {
    CondFormat first = rules_[a];
    rules_.set(a, rules_[b]);
    rules_.set(b, std::move(first));
  }
  void clear() {
    rules_.clear();
    shift_ = 0;
  }

  // Two lists are equal when they hold equal rules of equal priorities in the same order.
  friend bool operator==(const CondFormatList& a, const CondFormatList& b) {
    if (a.shift_ == b.shift_) return a.rules_ == b.rules_;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const CondFormat& x = a[i];
      const CondFormat& y = b[i];
      if (a.priority(i) != b.priority(i) || x.stop_if_true != y.stop_if_true || !(x.ranges == y.ranges) ||
          !(x.rule == y.rule)) {
        return false;
      }
    }
    return true;
  }
  friend bool operator==(const CondFormatList& a, const std::vector<CondFormat>& b) { return a == CondFormatList(b); }

  // The lists hold the very same runs and shift (so the same rules), found without reading a rule.
  bool same_runs(const CondFormatList& other) const { return shift_ == other.shift_ && rules_.same_runs(other.rules_); }

 private:
  Rules rules_;
  std::uint32_t shift_ = 0;  // each rule's priority is its `priority` field plus this (modulo 2^32)
};

}  // namespace quorvel::model
