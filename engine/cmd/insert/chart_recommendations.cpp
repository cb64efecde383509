/*
 * Turns recommendations into a JSON array of objects, keeping their order.
 */
#include "engine/cmd/insert/chart_recommendations.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::engine {

Json chart_recommendations_to_json(std::vector<ChartRecommendation>&& recommendations) {
  Json out = Json::array();
  for (ChartRecommendation& r : recommendations) {
    Json item = Json::object();
    item["label"] = std::move(r.label);
    item["subtype"] = std::move(r.subtype);
    item["type"] = std::move(r.type);
    out.push_back(std::move(item));
  }
  // The strings were moved out above, so the caller gets back an empty vector, not hollow entries.
  recommendations.clear();
  return out;
}

}  // namespace quorvel::engine
