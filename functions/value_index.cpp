// Shared indexes of value lists: exact-match positions and criteria groupings.

#include "functions/value_index.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/coerce.hpp"
#include "core/text.hpp"

namespace quorvel::functions {

namespace {

// Numbers equal under the 1e-13 relative tolerance lie within this distance of each other.
double tolerance_window(double x) { return std::fabs(x) * 2e-13; }

using NumberList = std::vector<std::pair<double, std::uint32_t>>;

// Calls f(position) for every entry whose number lies in the tolerance window around x.
template <class F>
void for_numbers_near(const NumberList& numbers, double x, F&& f) {
  const double d = tolerance_window(x);
  auto it = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(x - d, std::uint32_t(0)));
  for (; it != numbers.end() && it->first <= x + d; ++it) f(it->second);
}

// The first of the ascending numbers not below x, found without a branch a step: the searches of
// one list go down unlike paths, which a predicted branch would mostly miss.
std::size_t first_not_below(const std::vector<double>& numbers, double x) {
  const double* base = numbers.data();
  std::size_t n = numbers.size();
  if (n == 0) return 0;
  while (n > 1) {
    const std::size_t half = n / 2;
    base = base[half - 1] < x ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - numbers.data()) + (*base < x ? 1 : 0);
}

}  // namespace

// ---- Exact-match positions ----

ExactIndex::ExactIndex(lookup::ValueList values) : values_(values) {
  std::vector<std::pair<double, std::uint32_t>> numbers;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    const auto pos = static_cast<std::uint32_t>(i);
    auto note = [pos](Span& s, bool fresh) {
      if (fresh) s.first = pos;
      s.last = pos;
    };
    switch (v.type()) {
      case core::ValueType::Number:
        if (std::isfinite(v.as_number())) numbers.emplace_back(v.as_number(), pos);
        break;
      case core::ValueType::Text: {
        auto [it, fresh] = texts_.try_emplace(core::fold_case(v.as_text()));
        note(it->second, fresh);
        break;
      }
      case core::ValueType::Bool: {
        std::optional<Span>& slot = bools_[v.as_bool() ? 1 : 0];
        const bool fresh = !slot.has_value();
        if (fresh) slot = Span{};
        note(*slot, fresh);
        break;
      }
      case core::ValueType::Error: {
        auto [it, fresh] = errors_.try_emplace(static_cast<std::uint8_t>(v.as_error()));
        note(it->second, fresh);
        break;
      }
      default: break;
    }
  }
  std::sort(numbers.begin(), numbers.end());
  numbers_.reserve(numbers.size());
  number_positions_.reserve(numbers.size());
  for (const auto& [x, pos] : numbers) {
    numbers_.push_back(x);
    number_positions_.push_back(pos);
  }
}

ExactIndex::Found ExactIndex::find(const Value& key, bool last) const {
  Found out;
  auto pick = [&](const Span& s) {
    const std::size_t p = last ? s.last : s.first;
    // The grouping key is the comparison's own folding; a disagreement would be a fault of the
    // index, so the scan decides then.
    if (values_match(key, values_[p], false)) {
      out.served = true;
      out.position = p;
    }
  };
  switch (key.type()) {
    case core::ValueType::Number: {
      const double x = key.as_number();
      if (!std::isfinite(x)) return out;
      out.served = true;
      // Every number in the tolerance window around the key, from its lowest on.
      const double d = tolerance_window(x);
      for (std::size_t i = first_not_below(numbers_, x - d); i < numbers_.size() && numbers_[i] <= x + d; ++i) {
        const std::uint32_t p = number_positions_[i];
        // The number listed is the value at p: one equal to the key matches it without a look there.
        if (numbers_[i] != x && !values_match(key, values_[p], false)) continue;
        if (!out.position || (last ? p > *out.position : p < *out.position)) out.position = p;
      }
      return out;
    }
    case core::ValueType::Text: {
      if (has_wildcards(key.as_text())) return out;
      auto it = texts_.find(core::fold_case(key.as_text()));
      if (it == texts_.end()) {
        out.served = true;
        return out;
      }
      pick(it->second);
      return out;
    }
    case core::ValueType::Bool: {
      const std::optional<Span>& slot = bools_[key.as_bool() ? 1 : 0];
      out.served = true;
      if (slot) pick(*slot);
      return out;
    }
    case core::ValueType::Error: {
      auto it = errors_.find(static_cast<std::uint8_t>(key.as_error()));
      out.served = true;
      if (it != errors_.end()) pick(it->second);
      return out;
    }
    default: return out;
  }
}

// ---- Criteria groupings ----

CriteriaGroups::CriteriaGroups(std::span<const Value> cells) : cells_(cells) {
  struct TextSeen {
    std::vector<std::uint32_t>* group = nullptr;  // stays put: the map's values do not move
    std::optional<double> number;
  };
  std::unordered_map<std::string_view, TextSeen> seen;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Value& v = cells[i];
    const auto pos = static_cast<std::uint32_t>(i);
    if (v.is_array()) {
      usable_ = false;
      numbers_.clear();
      texts_.clear();
      return;
    }
    if (v.is_number()) {
      if (std::isfinite(v.as_number())) numbers_.emplace_back(v.as_number(), pos);
    } else if (v.is_text()) {
      // Each distinct text is keyed and read as a number once.
      auto [it, fresh] = seen.try_emplace(std::string_view(v.as_text()));
      if (fresh) {
        it->second.group = &texts_[criterion_text_key(v.as_text())];
        if (const auto x = core::parse_number(v.as_text()); x && std::isfinite(*x)) it->second.number = *x;
      }
      it->second.group->push_back(pos);
      if (it->second.number) numbers_.emplace_back(*it->second.number, pos);
    }
  }
  std::sort(numbers_.begin(), numbers_.end());
}

bool CriteriaGroups::matches(const Criterion& criterion, Matches& out) const {
  out.owned.clear();
  out.positions = {};
  if (!usable_ || criterion.op != CriterionOp::Eq || criterion.matches_empty) return false;
  const CriterionOperand& operand = criterion.operand;
  switch (operand.kind) {
    case CriterionOperand::Kind::Number: {
      if (!std::isfinite(operand.number)) return false;
      for_numbers_near(numbers_, operand.number, [&](std::uint32_t p) {
        if (criterion_matches(criterion, cells_[p])) out.owned.push_back(p);
      });
      std::sort(out.owned.begin(), out.owned.end());
      out.owned.erase(std::unique(out.owned.begin(), out.owned.end()), out.owned.end());
      out.positions = out.owned;
      return true;
    }
    case CriterionOperand::Kind::Text: {
      if (operand.pattern.has_wildcard_tokens) return false;
      std::u32string key;
      key.reserve(operand.pattern.tokens.size());
      for (const PatternToken& t : operand.pattern.tokens) key.push_back(t.ch);
      auto it = texts_.find(key);
      if (it != texts_.end()) out.positions = it->second;
      return true;
    }
    default: return false;
  }
}

}  // namespace quorvel::functions
