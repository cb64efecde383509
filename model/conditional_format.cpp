/*
 * Makes conditional-format rules from a kind known only at run time, finds the style inside
 * whichever rule is held, and supplies icon-set thresholds. Kinds and rule types are matched by
 * position alone, so CfRuleKind and the CfRule variant must keep the same order.
 */
#include "model/conditional_format.hpp"

#include <cmath>

#include "model/block_pool.hpp"

namespace quorvel::model {

namespace {

// Compares kind with each index in turn and emplaces the one that matches: 12 gives a CfTop10 with
// rank 10. An index outside the variant matches nothing and leaves the first alternative,
// CfCellIs.
template <std::size_t... I>
CfRule rule_by_index(std::size_t kind, std::index_sequence<I...>) {
  CfRule rule;
  ((kind == I ? (void)rule.emplace<I>() : void()), ...);
  return rule;
}

}  // namespace

const RuleStyle& default_rule_style() {
  static const RuleStyle style = std::make_shared<const Style>();
  return style;
}

// (From the block pool: each rule added copies its style, and the general heap's cost for a block of
// this size grows with the count of rules it holds.)
RuleStyle make_rule_style(Style style) {
  return make_pooled<const Style>(std::move(style));
}

const RuleStyle* rule_style(const CfRule& rule) {
  return std::visit(
      [](const auto& r) -> const RuleStyle* {
        if constexpr (requires { r.style; }) {
          return &r.style;
        } else {
          return nullptr;
        }
      },
      rule);
}

RuleStyle* rule_style(CfRule& rule) {
  return std::visit(
      [](auto& r) -> RuleStyle* {
        // Decided at compile time by the member's name, so a rule type must call its style `style`
        // to be found here.
        if constexpr (requires { r.style; }) {
          return &r.style;
        } else {
          return nullptr;
        }
      },
      rule);
}

CfRule make_cf_rule(CfRuleKind kind) {
  return rule_by_index(static_cast<std::size_t>(kind), std::make_index_sequence<std::variant_size_v<CfRule>>{});
}

int icon_count(std::string_view set_name) {
  if (set_name.empty()) return 3;
  const char c = set_name.front();
  if (c < '0' || c > '9') return 3;
  if (c <= '3') return 3;
  if (c == '4') return 4;
  return 5;
}

std::vector<CfValueKind> default_icon_thresholds(std::string_view set_name) {
  const int n = icon_count(set_name);
  std::vector<CfValueKind> thresholds;
  thresholds.reserve(static_cast<std::size_t>(n));
  // The division is in floating point so that rounding works: for three icons, 2 * 100.0 / 3 is
  // 66.67 and gives 67, where whole numbers would give 66.
  for (int i = 0; i < n; ++i) thresholds.emplace_back(CfPercent{std::round(i * 100.0 / n)});
  return thresholds;
}

}  // namespace quorvel::model
