#pragma once
// Indexes of a list of values that many searches share: the positions of each value for exact
// lookups, and the cells of a criteria range grouped by value for equality criteria. The evaluator
// builds them for ranges it reads again and again and keeps them while the values stay the same;
// every answer equals the one of a scan over the list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "functions/criteria.hpp"
#include "functions/lookup.hpp"

namespace quorvel::functions {

// Where the values equal to a key lie, under the equality of exact lookups (values_match without
// wildcards).
class ExactIndex {
 public:
  explicit ExactIndex(lookup::ValueList values);

  struct Found {
    bool served = false;  // false: the key is of a kind the index does not answer; scan instead
    std::optional<std::size_t> position;
  };
  // The first (or last) position holding a value equal to the key.
  Found find(const Value& key, bool last) const;

 private:
  struct Span {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  lookup::ValueList values_;
  // The finite numbers by value, then position: the values and their positions side by side.
  std::vector<double> numbers_;
  std::vector<std::uint32_t> number_positions_;
  std::unordered_map<std::string, Span> texts_;            // by folded text
  std::optional<Span> bools_[2];
  std::unordered_map<std::uint8_t, Span> errors_;
};

// The cells of a criteria range grouped by value, for criteria that test equality with a number
// or a text without wildcards.
class CriteriaGroups {
 public:
  // `cells` in row-major order; arrays among them make the grouping serve nothing.
  explicit CriteriaGroups(std::span<const Value> cells);

  struct Matches {
    std::span<const std::uint32_t> positions;  // ascending
    std::vector<std::uint32_t> owned;          // the positions, when they are not the grouping's own
    Matches() = default;
    Matches(const Matches&) = delete;
    Matches& operator=(const Matches&) = delete;
  };
  // The positions the criterion matches, into `out`; false when the criterion is not served here.
  bool matches(const Criterion& criterion, Matches& out) const;

 private:
  std::span<const Value> cells_;
  bool usable_ = true;
  // Numbers, and texts that read as numbers, by value then position.
  std::vector<std::pair<double, std::uint32_t>> numbers_;
  std::unordered_map<std::u32string, std::vector<std::uint32_t>> texts_;  // by lower-cased characters
};

}  // namespace quorvel::functions
