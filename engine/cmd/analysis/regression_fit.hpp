#pragma once
// The fitted values of the regression tool.

#include <cstddef>
#include <vector>

namespace quorvel::engine {

// Fitted values of the observations [begin, end): data held by rows, or by columns with an intercept.
std::vector<double> column_dot_products(const std::vector<std::vector<double>>& rows,
                                        const std::vector<double>& coefficients, std::size_t n, std::size_t begin,
                                        std::size_t end);
std::vector<double> weighted_column_sums(const std::vector<std::vector<double>>& columns,
                                         const std::vector<double>& coefficients, double intercept, std::size_t n,
                                         std::size_t begin, std::size_t end);

}  // namespace quorvel::engine
