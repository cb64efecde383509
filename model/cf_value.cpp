/*
 * Builds in-memory JSON values for conditional-format rules and the parts they are made of.
 * cf_rule_to_value is the widest entry: it collects the fields of the rule's type in one object,
 * calling the threshold, stop and operator functions for nested parts, then wraps that object
 * under the kind's name. The functions share no state that changes and return new values, so they
 * can be called in any order.
 */
#include "model/cf_value.hpp"

#include <cmath>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace quorvel::model {

namespace {

// A threshold that is not finite is given as 0.0: no reader takes null.
JsonValue float_value(double x) { return std::isfinite(x) ? JsonValue(x) : JsonValue(0.0); }

// Wraps `content` in an object under a single key, the form used both for rules and for thresholds
// with a value. The content is moved, so a large rule is not copied on the way.
JsonValue one_member(std::string_view key, JsonValue content) {
  JsonValue out = JsonValue::object();
  out[std::string(key)] = std::move(content);
  return out;
}

// The rule's own style, or the empty one, read in place (no copy of the style is made).
JsonValue style_of(const RuleStyle& style) {
  // Made on the first call and then shared by every rule without a style.
  static const Style plain;
  return style_to_value(style ? *style : plain);
}

}  // namespace

JsonValue compare_op_to_value(CompareOp op) { return JsonValue(std::string(name_of(op))); }

JsonValue cf_value_kind_to_value(const CfValueKind& kind) {
  // The name is taken from the variant before the visit, as the lambda sees only the alternative
  // inside it.
  const std::string_view name = name_of(kind);
  return std::visit(
      [&](const auto& k) -> JsonValue {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, CfMin> || std::is_same_v<K, CfMax>) {
          return JsonValue(std::string(name));
        } else if constexpr (std::is_same_v<K, CfFormula>) {
          return one_member(name, JsonValue(k.text));
        } else {
          // Covers the kinds that hold a number: CfPercent{50} gives {"Percent": 50.0}, and an
          // infinite value gives 0.0 under the same name.
          return one_member(name, float_value(k.value));
        }
      },
      kind);
}

// Position carries the meaning: element 0 is the threshold and element 1 the colour.
JsonValue cf_stop_to_value(const CfStop& stop) {
  JsonValue out = JsonValue::array();
  out.push_back(cf_value_kind_to_value(stop.value));
  out.push_back(color_to_value(stop.color));
  return out;
}

JsonValue cf_rule_to_value(const CfRule& rule) {
  JsonValue fields = std::visit(
      [](const auto& r) -> JsonValue {
        using R = std::decay_t<decltype(r)>;
        // Begins as an object, so each branch only has to add its own members. A rule type with
        // just a style matches no branch and gets its one member at the end.
        JsonValue f = JsonValue::object();
        if constexpr (std::is_same_v<R, CfCellIs>) {
          f["op"] = compare_op_to_value(r.op);
          f["a"] = r.a;
          // Both arms are JsonValue, so the conditional has one type; without a second operand the
          // key is kept with null.
          f["b"] = r.b ? JsonValue(*r.b) : JsonValue(nullptr);
        } else if constexpr (std::is_same_v<R, CfExpression>) {
          f["formula"] = r.formula;
        } else if constexpr (std::is_same_v<R, CfContainsText> || std::is_same_v<R, CfNotContainsText> ||
                             std::is_same_v<R, CfBeginsWith> || std::is_same_v<R, CfEndsWith>) {
          f["text"] = r.text;
        } else if constexpr (std::is_same_v<R, CfTop10>) {
          f["bottom"] = r.bottom;
          f["percent"] = r.percent;
          f["rank"] = int_to_value(r.rank);
        } else if constexpr (std::is_same_v<R, CfAboveAverage>) {
          f["below"] = r.below;
          f["equal"] = r.equal;
          f["std_dev"] = int_to_value(r.std_dev);
        } else if constexpr (std::is_same_v<R, CfTimePeriod>) {
          f["period"] = r.period;
        } else if constexpr (std::is_same_v<R, CfColorScale>) {
          // Begins as an array, so a scale without stops gives [].
          JsonValue stops = JsonValue::array();
          for (const CfStop& stop : r.stops) stops.push_back(cf_stop_to_value(stop));
          f["stops"] = std::move(stops);
        } else if constexpr (std::is_same_v<R, CfDataBar>) {
          f["min"] = cf_value_kind_to_value(r.min);
          f["max"] = cf_value_kind_to_value(r.max);
          f["color"] = color_to_value(r.color);
          f["gradient"] = r.gradient;
          f["show_value"] = r.show_value;
        } else if constexpr (std::is_same_v<R, CfIconSet>) {
          f["set"] = r.set;
          JsonValue thresholds = JsonValue::array();
          for (const CfValueKind& t : r.thresholds) thresholds.push_back(cf_value_kind_to_value(t));
          f["thresholds"] = std::move(thresholds);
          f["reverse"] = r.reverse;
          f["show_value"] = r.show_value;
        }
        // Compiled in only for rule types that have a style member, so color scales, data bars and
        // icon sets need no case of their own if they lack one.
        if constexpr (requires { r.style; }) f["style"] = style_of(r.style);
        return f;
      },
      rule);
  // The name comes from the variant itself, so the outer key always matches the alternative whose
  // fields were collected.
  return one_member(name_of(rule), std::move(fields));
}

}  // namespace quorvel::model
