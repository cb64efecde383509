/*
 * Turns a sheet's conditional formats into a JSON array in list order, each entry holding its
 * ranges as A1 text and its rule; an empty list gives an empty array.
 */
#include "engine/cmd/insert/rule_listing.hpp"

#include <nlohmann/json.hpp>

#include "model/cf_value.hpp"

namespace quorvel::engine {

Json cf_entries_to_json(const model::CondFormatList& entries) {
  Json out = Json::array();
  for (const model::CondFormat& entry : entries) {
    Json ranges = Json::array();
    for (const core::RangeRef& range : entry.ranges) ranges.push_back(core::range_ref_to_a1(range));
    out.push_back(Json{{"ranges", std::move(ranges)}, {"rule", model::cf_rule_to_value(entry.rule)}});
  }
  return out;
}

}  // namespace quorvel::engine
