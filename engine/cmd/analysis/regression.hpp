#pragma once
// The least-squares fit behind the regression tool, and the confidence level it reads.

#include <optional>
#include <vector>

#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"

namespace quorvel::engine::analysis {

struct RegressionFit {
  std::vector<double> coefficients;     // the intercept (0 through the origin), then one per X variable
  std::vector<double> standard_errors;  // the intercept's is NaN through the origin
  std::vector<double> fitted;           // the predicted Y of each observation
  double sse = 0, ssr = 0;
  double df_regression = 0, df_residual = 0, df_total = 0;
};

// Normal equations on centred data, inverted by Gauss-Jordan with partial pivoting; none when the X
// variables are collinear (a pivot within 1e-12 of the largest diagonal element).
std::optional<RegressionFit> least_squares_fit(const std::vector<double>& y, const std::vector<std::vector<double>>& xs,
                                               bool through_origin);
// `confidence` in percent (a fraction below 1 is scaled); none when absent.
core::Result<std::optional<double>, EngineError> confidence_level_param(const Json& params);

}  // namespace quorvel::engine::analysis
