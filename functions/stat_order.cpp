// Order statistics: median, modes, k-th values, percentiles, quartiles, ranks, trimmed mean and
// frequency counts.

#include <algorithm>
#include <climits>
#include <cmath>

#include "functions/stat_impls.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

FnResult from_number(const ArgResult<double>& r) {
  if (!r) return Err{r.error()};
  return Value::number(*r);
}

// The index is checked before args is read, so a missing argument becomes #VALUE! rather than an
// access past the span.
ArgResult<NumberList> data_of(Args args, std::size_t i) {
  if (i >= args.size()) return Err{ErrorKind::Value};
  return collect(args[i].value);
}

// The numbers of the MODE functions: number arguments and array number cells only.
ArgResult<NumberList> mode_numbers(Args args) {
  NumberList xs;
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    // An empty value given directly as an argument is #VALUE!, while an empty cell inside an array
    // is skipped. Text and logical values are skipped in both places, and the first error in
    // reading order wins.
    switch (v.type()) {
      case core::ValueType::Number: xs.push_back(v.as_number()); break;
      case core::ValueType::Array:
        for (const Value& cell : v.as_array().data) {
          if (cell.is_error()) return Err{cell.as_error()};
          if (cell.is_number()) xs.push_back(cell.as_number());
        }
        break;
      case core::ValueType::Error: return Err{v.as_error()};
      case core::ValueType::Empty: return Err{ErrorKind::Value};
      default: break;
    }
  }
  return xs;
}

// The first mode in the order of find_modes is the answer, so that order decides between values
// that occur equally often.
FnResult mode_single(Args args) {
  auto xs = mode_numbers(args);
  if (!xs) return Err{xs.error()};
  NumberList modes = find_modes(*xs);
  if (modes.empty()) return Err{ErrorKind::NA};
  return Value::number(modes.front());
}

FnResult mode_multiple(Args args) {
  auto xs = mode_numbers(args);
  if (!xs) return Err{xs.error()};
  NumberList modes = find_modes(*xs);
  if (modes.empty()) return Err{ErrorKind::NA};
  std::vector<Value> cells;
  cells.reserve(modes.size());
  for (double m : modes) cells.push_back(number_cell(m));
  return array_result(modes.size(), 1, std::move(cells));
}

FnResult kth(Args args, bool largest) {
  auto xs = data_of(args, 0);
  if (!xs) return Err{xs.error()};
  auto k = number_arg(args, 1);
  if (!k) return Err{k.error()};
  return from_number(kth_value(*xs, *k, largest));
}

FnResult percentile(Args args, bool exclusive) {
  auto xs = data_of(args, 0);
  if (!xs) return Err{xs.error()};
  auto k = number_arg(args, 1);
  if (!k) return Err{k.error()};
  return from_number(exclusive ? percentile_exc(*xs, *k) : percentile_inc(*xs, *k));
}

FnResult quartile(Args args, bool exclusive) {
  auto xs = data_of(args, 0);
  if (!xs) return Err{xs.error()};
  auto quart = number_arg(args, 1);
  if (!quart) return Err{quart.error()};
  // Cut toward zero before the range test, so 1.9 means quartile 1 and asks for the fraction 0.25,
  // and −0.5 still counts as 0.
  const double q = std::trunc(*quart);
  if (exclusive ? (q < 1 || q > 3) : (q < 0 || q > 4)) return Err{ErrorKind::Num};
  return from_number(exclusive ? percentile_exc(*xs, q * 0.25) : percentile_inc(*xs, q * 0.25));
}

// Finds y in the sorted data and takes its rank fraction directly, or interpolates between its two
// neighbours, then cuts the result to the requested digits.
FnResult percent_rank(Args args, bool exclusive) {
  auto xs = data_of(args, 0);
  if (!xs) return Err{xs.error()};
  NumberList& list = *xs;
  sort_numbers(list);
  auto x = number_arg(args, 1);
  if (!x) return Err{x.error()};
  auto significance = number_arg_or(args, 2, 3);
  if (!significance) return Err{significance.error()};
  const double t = std::trunc(*significance);
  if (t < 1) return Err{ErrorKind::Num};
  // Has to come before front() and back(), which are undefined on an empty list.
  if (list.empty()) return Err{ErrorKind::Num};
  const double y = *x;
  // Keeps the interpolation below within bounds: y is not under the first element, so when no
  // element equals it, there is one before and one after it.
  if (y < list.front() || y > list.back()) return Err{ErrorKind::NA};
  const auto below = std::lower_bound(list.begin(), list.end(), y, [](double a, double b) { return a < b; });
  double g;
  if (below != list.end() && *below == y) {
    g = rank_fraction(list, y, exclusive);
  } else {
    // y lies strictly between two elements: *(below − 1) < y < *below.
    const double lo = *(below - 1);
    const double hi = *below;
    const double f_lo = rank_fraction(list, lo, exclusive);
    const double f_hi = rank_fraction(list, hi, exclusive);
    // Linear between the neighbours: for y = 2.5 between 2 and 3, with fractions 0.2 and 0.4, g is
    // 0.2 · 0.5 + 0.2 = 0.3.
    g = (f_hi - f_lo) * ((y - lo) / (hi - lo)) + f_lo;
  }
  // Converting a double beyond the range of int is undefined, so the digits are clamped before the
  // cast.
  const double clamped = std::clamp(t, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  const double scale = std::pow(10.0, static_cast<int>(clamped));
  // The small addition makes up for products that land just under an integer: 0.29 · 100 is
  // 28.999999999999996 in binary, which floor alone would turn into 0.28.
  return Value::number(std::floor(g * scale + 1e-9) / scale);
}

// Counts rather than sorts: the rank is one more than the number of values ahead of y. A y that
// does not occur in the data gives #N/A.
FnResult rank_of(Args args, bool average) {
  auto number = number_arg(args, 0);
  if (!number) return Err{number.error()};
  if (args.size() < 2) return Err{ErrorKind::Value};
  auto xs = collect(args[1].value);
  if (!xs) return Err{xs.error()};
  auto order = number_arg_or(args, 2, 0);
  if (!order) return Err{order.error()};
  const double y = *number;
  double equal = 0;
  double greater = 0;
  double less = 0;
  for (double v : *xs) {
    if (v == y) {
      equal += 1;
    } else if (v > y) {
      greater += 1;
    } else if (v < y) {
      less += 1;
    }
  }
  if (equal == 0) return Err{ErrorKind::NA};
  // Order 0 ranks the largest value first; any other order ranks the smallest first. For y = 3 in
  // 7, 5, 3, 3 the count ahead is 2, giving rank 3, or 3 + 0.5 = 3.5 when averaged; ascending it
  // is 0, giving 1 or 1.5.
  const double c = *order == 0 ? greater : less;
  return Value::number(average ? c + 1 + (equal - 1) * 0.5 : c + 1);
}

FnResult trimmean(Args args) {
  auto xs = data_of(args, 0);
  if (!xs) return Err{xs.error()};
  auto percent = number_arg(args, 1);
  if (!percent) return Err{percent.error()};
  NumberList& list = *xs;
  if (*percent < 0 || *percent >= 1 || list.empty()) return Err{ErrorKind::Num};
  const auto n = list.size();
  // The number cut from each end, rounded down: 20% of 15 values is 3, half of that is 1.5, so one
  // goes from each end and 13 are averaged.
  const auto t = static_cast<std::size_t>(std::floor(*percent * static_cast<double>(n) * 0.5));
  sort_numbers(list);
  if (n <= 2 * t) return Err{ErrorKind::Div0};
  double sum = -0.0;
  for (std::size_t i = t; i < n - t; ++i) sum += list[i];
  return Value::number(sum / static_cast<double>(n - 2 * t));
}

// The number of leading elements of the sorted block below x, found without branches.
std::size_t lower_bound_index(const double* first, std::size_t len, double x) {
  // The last line reads *base, so an empty block has to leave here.
  if (len == 0) return 0;
  const double* base = first;
  // The answer stays between base and base + len. For 25 in 10, 20, 30, 40: 20 is below, so base
  // moves by 2; 30 is not, so it stays; the final test adds nothing, and the result is 2.
  while (len > 1) {
    const std::size_t half = len / 2;
    // Arithmetic rather than a conditional, so that compilers emit no branch here.
    base += static_cast<std::size_t>(base[half - 1] < x) * half;
    len -= half;
  }
  return static_cast<std::size_t>(base - first) + (*base < x ? 1 : 0);
}

FnResult frequency(Args args) {
  auto data = data_of(args, 0);
  if (!data) return Err{data.error()};
  auto bins = data_of(args, 1);
  if (!bins) return Err{bins.error()};
  const std::size_t b = bins->size();
  // Without bins a single cell counts all the data; the searches below rely on at least one bin.
  if (b == 0) {
    return array_result(1, 1, {Value::number(static_cast<double>(data->size()))});
  }
  // Bin positions ordered by value, equal bins in their given order; each datum goes to the first
  // ordered position whose bin is not below it.
  const std::vector<std::size_t> order = sorted_positions(*bins);
  NumberList sorted(b);
  for (std::size_t i = 0; i < b; ++i) sorted[i] = (*bins)[order[i]];
  // Counts by sorted position first (the last slot for data above every bin); a datum belongs to
  // the lower bound of its value among the sorted bins.
  std::vector<double> by_position(b + 1, 0.0);
  if (b > 4096) {
    // Many bins: with the data sorted too, the lower bounds advance in one merge pass.
    NumberList sorted_data = *data;
    // The sorted order is what lets j move forward only, so the pass takes at most b steps plus
    // one per datum.
    sort_numbers(sorted_data);
    std::size_t j = 0;
    for (double d : sorted_data) {
      while (j < b && sorted[j] < d) ++j;
      by_position[j] += 1;
    }
  } else {
    // Few bins: a search in two steps, first among every 64th bin, then within the 64 bins it
    // leaves, each step over a block that stays in cache.
    constexpr std::size_t STRIDE = 64;
    NumberList fences;
    // Fences are the bins at positions 0, 64, 128 and so on; the first is always present, as b is
    // at least 1.
    for (std::size_t i = 0; i < b; i += STRIDE) fences.push_back(sorted[i]);
    for (double d : *data) {
      const std::size_t g = lower_bound_index(fences.data(), fences.size(), d);
      // g fences lie below d, so the answer is past the last of them and no further than the next.
      // With b = 100 and g = 2 the search covers positions 65 to 99, and a datum above them all
      // gets 100, the overflow slot. With g = 0 the block is empty and the position is 0.
      const std::size_t start = g == 0 ? 0 : (g - 1) * STRIDE + 1;
      const std::size_t end = std::min(g * STRIDE, b);
      by_position[start + lower_bound_index(sorted.data() + start, end - start, d)] += 1;
    }
  }
  std::vector<double> counts(b + 1, 0.0);
  // Puts the counts back in the order the bins were given. For bins 30, 10, 20 the order is 1, 2,
  // 0, so a datum of 15 falls on sorted position 1 and is counted in row 2. Of equal bins, the
  // first given takes the whole count.
  for (std::size_t i = 0; i < b; ++i) counts[order[i]] = by_position[i];
  counts[b] = by_position[b];
  std::vector<Value> cells;
  cells.reserve(b + 1);
  for (double c : counts) cells.push_back(Value::number(c));
  return array_result(b + 1, 1, std::move(cells));
}

// Collects numbers from all the arguments together, unlike data_of, which reads a single one.
FnResult median(Args args) {
  auto xs = collect(args);
  if (!xs) return Err{xs.error()};
  return from_number(median_of(*xs));
}

}  // namespace

Value fn_median(Args args, CallContext&) { return result_to_value(median(args)); }
Value fn_mode_sngl(Args args, CallContext&) { return result_to_value(mode_single(args)); }
Value fn_mode_mult(Args args, CallContext&) { return result_to_value(mode_multiple(args)); }
// The flag chooses the end to count from, true for the largest. In the pairs below, true selects
// the averaged rank or the exclusive method.
Value fn_large(Args args, CallContext&) { return result_to_value(kth(args, true)); }
Value fn_small(Args args, CallContext&) { return result_to_value(kth(args, false)); }
Value fn_rank_eq(Args args, CallContext&) { return result_to_value(rank_of(args, false)); }
Value fn_rank_avg(Args args, CallContext&) { return result_to_value(rank_of(args, true)); }
Value fn_percentile_inc(Args args, CallContext&) { return result_to_value(percentile(args, false)); }
Value fn_percentile_exc(Args args, CallContext&) { return result_to_value(percentile(args, true)); }
Value fn_quartile_inc(Args args, CallContext&) { return result_to_value(quartile(args, false)); }
Value fn_quartile_exc(Args args, CallContext&) { return result_to_value(quartile(args, true)); }
Value fn_percentrank_inc(Args args, CallContext&) { return result_to_value(percent_rank(args, false)); }
Value fn_percentrank_exc(Args args, CallContext&) { return result_to_value(percent_rank(args, true)); }
Value fn_trimmean(Args args, CallContext&) { return result_to_value(trimmean(args)); }
Value fn_frequency(Args args, CallContext&) { return result_to_value(frequency(args)); }

}  // namespace quorvel::functions
