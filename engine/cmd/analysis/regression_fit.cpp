/*
 * Computes fitted values for a half-open slice of observations, from data stored either by rows or
 * by columns. Here `n` counts the terms in each sum, not the observations. Both functions return
 * one value per index in the slice and treat missing data or coefficients as 0.
 */
#include "engine/cmd/analysis/regression_fit.hpp"

namespace quorvel::engine {

std::vector<double> column_dot_products(const std::vector<std::vector<double>>& rows,
                                        const std::vector<double>& coefficients, std::size_t n, std::size_t begin,
                                        std::size_t end) {
  std::vector<double> out;
  for (std::size_t i = begin; i < end; ++i) {
    double sum = 0;
    // An observation past the last row yields 0.
    if (i < rows.size()) {
      for (std::size_t k = 0; k < n; ++k) {
        const double x = k < rows[i].size() ? rows[i][k] : 0;
        const double b = k < coefficients.size() ? coefficients[k] : 0;
        sum += x * b;
      }
    }
    out.push_back(sum);
  }
  return out;
}

std::vector<double> weighted_column_sums(const std::vector<std::vector<double>>& columns,
                                         const std::vector<double>& coefficients, double intercept, std::size_t n,
                                         std::size_t begin, std::size_t end) {
  std::vector<double> out;
  for (std::size_t i = begin; i < end; ++i) {
    // An index past the end of each column yields just the intercept.
    double sum = intercept;
    for (std::size_t k = 0; k < n; ++k) {
      const double b = k < coefficients.size() ? coefficients[k] : 0;
      const double x = k < columns.size() && i < columns[k].size() ? columns[k][i] : 0;
      sum += b * x;
    }
    out.push_back(sum);
  }
  return out;
}

}  // namespace quorvel::engine
