// Conditional aggregation: the *IF and *IFS functions and their selection routines.

#include <algorithm>
#include <cmath>

#include "functions/math_helpers.hpp"

namespace quorvel::functions {

namespace {

// Selects cells by criteria and folds the chosen numbers into one result. The single-criterion sum
// and average go through if_values; the multi-criteria functions that return a sum, average or
// extreme go through ifs_values, which filters its first argument with the mask from
// criteria_mask. The two counting functions build no number list: fn_countif tests cells directly
// and fn_countifs adds up the mask. A failed selection leaves through QUORVEL_TRY before an
// aggregate is computed.
double sum_of(const std::vector<double>& numbers) {
  double sum = 0;
  for (double x : numbers) sum += x;
  return sum;
}

}  // namespace

// Tests the criterion on the first range but takes the number from the same row and column offset
// in the sum range, or from the matched cell itself when there is none. Matched cells that are
// neither numbers nor errors are skipped; an error aborts only if its position matched.
ArgResult<std::vector<double>> if_values(std::span<const EvalArg> args) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray range = value_as_array(args[0].value);
  QUORVEL_TRY(Criterion criterion, try_parse_criterion(args[1].value));
  // The sum range is absent when not given or omitted; it is never extended beyond its own size.
  core::SharedArray sum_range;
  // An empty value that came from a reference still counts as a given sum range; only an empty
  // non-reference is treated as omitted.
  if (args.size() >= 3 && !(args[2].value.is_empty() && !args[2].from_reference)) {
    sum_range = value_as_array(args[2].value);
  }
  std::vector<double> out;
  const std::uint64_t cells = range->data.size();
  for (std::uint64_t i = 0; i < range->rows; ++i) {
    for (std::uint64_t j = 0; j < range->cols; ++j) {
      const std::uint64_t k = i * range->cols + j;
      if (k >= cells) continue;
      if (!criterion_matches_fast(criterion, range->data[k])) continue;
      const Value* candidate = &range->data[k];
      if (sum_range) {
        // Row and column are checked separately because the flat index alone would wrap: with a
        // sum range 2 columns wide, i = 0 and j = 2 would give s = 2, the first cell of the next
        // row.
        if (i >= sum_range->rows || j >= sum_range->cols) continue;
        const std::uint64_t s = i * sum_range->cols + j;
        if (s >= sum_range->data.size()) continue;
        candidate = &sum_range->data[s];
      }
      if (candidate->is_number()) {
        out.push_back(candidate->as_number());
      } else if (candidate->is_error()) {
        return Err{candidate->as_error()};
      }
    }
  }
  return out;
}

// Each range/criterion pair from `first` onward can only clear flags, so a 1 that survives means
// no pair rejected the cell. Every range must have exactly the given shape.
ArgResult<std::vector<std::uint8_t>> criteria_mask(std::span<const EvalArg> args, std::size_t first, std::uint64_t rows,
                                                   std::uint64_t cols) {
  // Must precede the subtraction, which is unsigned and would wrap.
  if (first > args.size()) return Err{ErrorKind::Value};
  const std::size_t m = args.size() - first;
  if (m == 0 || m % 2 != 0) return Err{ErrorKind::Value};
  std::vector<std::uint8_t> mask(rows * cols, 1);
  for (std::size_t p = first; p + 1 < args.size(); p += 2) {
    const core::SharedArray range = value_as_array(args[p].value);
    if (range->rows != rows || range->cols != cols) return Err{ErrorKind::Value};
    Criterion criterion;
    // With a single pair a criterion that fails to parse ends the call; with several pairs
    // parse_criterion is used and no error is returned here.
    if (m == 2) {
      QUORVEL_TRY(criterion, try_parse_criterion(args[p + 1].value));
    } else {
      criterion = parse_criterion(args[p + 1].value);
    }
    const std::uint64_t n = std::min<std::uint64_t>(range->data.size(), mask.size());
    const Value* cells = range->data.data();
    std::uint8_t* flags = mask.data();
    for (std::uint64_t k = 0; k < n; ++k) {
      if (flags[k] && !criterion_matches_fast(criterion, cells[k])) flags[k] = 0;
    }
  }
  return mask;
}

// The value range comes first and fixes the shape that the criteria ranges must have.
ArgResult<std::vector<double>> ifs_values(std::span<const EvalArg> args) {
  if (args.empty()) return Err{ErrorKind::Value};
  const core::SharedArray values = value_as_array(args[0].value);
  QUORVEL_TRY(std::vector<std::uint8_t> mask, criteria_mask(args, 1, values->rows, values->cols));
  std::vector<double> out;
  const std::uint64_t n = std::min<std::uint64_t>(mask.size(), values->data.size());
  for (std::uint64_t k = 0; k < n; ++k) {
    if (!mask[k]) continue;
    const Value& v = values->data[k];
    if (v.is_number()) {
      out.push_back(v.as_number());
    } else if (v.is_error()) {
      return Err{v.as_error()};
    }
  }
  return out;
}

namespace math {

QUORVEL_FUNCTION(fn_sumif) {
  QUORVEL_TRY(std::vector<double> numbers, if_values(args));
  return number_result(sum_of(numbers));
}

QUORVEL_FUNCTION(fn_sumifs) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args));
  return number_result(sum_of(numbers));
}

QUORVEL_FUNCTION(fn_averageif) {
  QUORVEL_TRY(std::vector<double> numbers, if_values(args));
  if (numbers.empty()) return Err{ErrorKind::Div0};
  return number_result(sum_of(numbers) / double(numbers.size()));
}

QUORVEL_FUNCTION(fn_averageifs) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args));
  if (numbers.empty()) return Err{ErrorKind::Div0};
  return number_result(sum_of(numbers) / double(numbers.size()));
}

QUORVEL_FUNCTION(fn_maxifs) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args));
  // max_element on an empty list returns the end iterator, which must not be dereferenced.
  if (numbers.empty()) return number_result(0);
  return number_result(*std::max_element(numbers.begin(), numbers.end()));
}

QUORVEL_FUNCTION(fn_minifs) {
  QUORVEL_TRY(std::vector<double> numbers, ifs_values(args));
  if (numbers.empty()) return number_result(0);
  return number_result(*std::min_element(numbers.begin(), numbers.end()));
}

QUORVEL_FUNCTION(fn_countif) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray range = value_as_array(args[0].value);
  QUORVEL_TRY(Criterion criterion, try_parse_criterion(args[1].value));
  double count = 0;
  // Covers rows * cols positions, so cells without a stored element are tested as Empty, whereas
  // if_values skips them.
  const std::uint64_t n = cell_count(*range);
  for (std::uint64_t k = 0; k < n; ++k) {
    if (criterion_matches_fast(criterion, array_cell(*range, k))) count += 1;
  }
  return number_result(count);
}

QUORVEL_FUNCTION(fn_countifs) {
  if (args.empty()) return Err{ErrorKind::Value};
  const core::SharedArray first = value_as_array(args[0].value);
  // Pairs start at argument 0, so the first range both sets the shape and is itself tested.
  QUORVEL_TRY(std::vector<std::uint8_t> mask, criteria_mask(args, 0, first->rows, first->cols));
  double count = 0;
  for (std::uint8_t flag : mask) count += flag;
  return number_result(count);
}

}  // namespace math

}  // namespace quorvel::functions
