#include "engine/cmd/analysis/tool_list.hpp"

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorvel::engine {

Json analysis_tools_to_json() {
  static constexpr std::pair<std::string_view, std::string_view> TOOLS[] = {
      {"anovaSingle", "Anova: Single Factor"},
      {"correlation", "Correlation"},
      {"covariance", "Covariance"},
      {"descriptive", "Descriptive Statistics"},
      {"exponentialSmoothing", "Exponential Smoothing"},
      {"fTest", "F-Test Two-Sample for Variances"},
      {"histogram", "Histogram"},
      {"movingAverage", "Moving Average"},
      {"rankPercentile", "Rank and Percentile"},
      {"regression", "Regression"},
      {"tTestPaired", "t-Test: Paired Two Sample for Means"},
      {"tTestEqual", "t-Test: Two-Sample Assuming Equal Variances"},
      {"tTestUnequal", "t-Test: Two-Sample Assuming Unequal Variances"},
  };
  Json out = Json::array();
  for (const auto& [id, label] : TOOLS) out.push_back(Json{{"id", id}, {"label", label}});
  return out;
}

}  // namespace quorvel::engine
