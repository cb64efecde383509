#pragma once
// Conditional-format rules as in-memory JSON values: an object whose only member is the rule kind's
// name, holding an object of the kind's fields ({"CellIs": {"a": "5", "b": null, "op": "Greater",
// "style": {...}}}). Threshold kinds are "Min", "Max" or a one-member object such as {"Number": 5.0}.

#include "model/conditional_format.hpp"
#include "model/json_value.hpp"
#include "model/style_value.hpp"
#include "model/validation.hpp"

namespace quorvel::model {

JsonValue compare_op_to_value(CompareOp op);
// A number that is not finite becomes 0.0.
JsonValue cf_value_kind_to_value(const CfValueKind& kind);
// [value kind, colour]
JsonValue cf_stop_to_value(const CfStop& stop);
// Never fails.
JsonValue cf_rule_to_value(const CfRule& rule);

}  // namespace quorvel::model
