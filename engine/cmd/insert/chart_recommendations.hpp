#pragma once
// The result of the chart recommendations command.

#include <string>
#include <vector>
#include "engine/json.hpp"

namespace quorvel::engine {

struct ChartRecommendation {
  std::string type;
  std::string subtype;
  std::string label;
};
Json chart_recommendations_to_json(std::vector<ChartRecommendation>&& recommendations);

}  // namespace quorvel::engine
