#pragma once
// The thirteen tools of the Data Analysis command, by id and label, in the order the tool list,
// the command and the dialog's picker show them.

#include <array>
#include <string_view>

namespace quorvel::engine {

struct AnalysisToolName {
  std::string_view id, label;
};

inline constexpr std::array<AnalysisToolName, 13> ANALYSIS_TOOLS = {{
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
}};

}  // namespace quorvel::engine
