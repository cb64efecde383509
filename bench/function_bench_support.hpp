#pragma once
// What the worksheet-function benchmarks share: a call context with a fixed clock and random
// source, and one-column or one-row arrays of values.

#include <memory>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "functions/function_entry.hpp"

namespace quorvel::bench {

class BenchContext final : public functions::CallContext {
 public:
  bool date_1904() const override { return false; }
  double now_serial() override { return 45000; }
  double next_random() override { return 0.5; }
};

inline core::Value array_of(std::uint64_t rows, std::uint64_t cols, std::vector<core::Value> cells) {
  auto a = std::make_shared<core::Array>();
  a->rows = rows;
  a->cols = cols;
  a->data = std::move(cells);
  return core::Value::array(std::move(a));
}

inline core::Value column(std::vector<core::Value> cells) {
  const std::uint64_t n = cells.size();
  return array_of(n, 1, std::move(cells));
}

inline core::Value row(std::vector<core::Value> cells) {
  const std::uint64_t n = cells.size();
  return array_of(1, n, std::move(cells));
}

}  // namespace quorvel::bench
