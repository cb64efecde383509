#pragma once
// What a pivot report keeps per value and per (row items, column items) pair: counts, sum, product,
// extremes, running mean and squared deviations, and the first error met.

#include <cstdint>
#include <optional>

#include "core/value.hpp"

namespace quorvel::engine::pivot {

// 64 bytes, one cache line: a source holds at most 10,000,000 cells, so 32-bit counts suffice.
struct alignas(64) Accumulator {
  std::uint32_t count = 0;    // non-empty values
  std::uint32_t numbers = 0;  // numbers
  double sum = 0;
  double product = 0;
  double min = 0;
  double max = 0;
  double mean = 0;
  double m2 = 0;
  std::optional<core::ErrorKind> first_error;

  // A number; `deviations`: keep the running mean and squared deviations too (only the variances
  // read them).
  void add_number(double x, bool deviations = true) {
    ++count;
    ++numbers;
    sum += x;
    if (numbers == 1) {
      product = min = max = x;
    } else {
      product *= x;
      if (x < min) min = x;
      if (x > max) max = x;
    }
    if (!deviations) return;
    const double old_mean = mean;
    mean = old_mean + (x - old_mean) / double(numbers);
    m2 += (x - mean) * (x - old_mean);
  }
  void add_error(core::ErrorKind error) {
    ++count;
    if (!first_error) first_error = error;
  }
  // A text, a truth value or an array: counted only.
  void add_other() { ++count; }

  void add(const core::Value& v, bool deviations = true) {
    switch (v.type()) {
      case core::ValueType::Empty: return;
      case core::ValueType::Number: add_number(v.as_number(), deviations); return;
      case core::ValueType::Error: add_error(v.as_error()); return;
      default: add_other(); return;
    }
  }
};
static_assert(sizeof(Accumulator) == 64);

}  // namespace quorvel::engine::pivot
