// The statistical family: the table of 137 records in its fixed order and the implementations it
// registers (averages and spreads, order statistics, regression and fitting, the discrete and
// continuous distributions and their tests). Routines that SUBTOTAL and AGGREGATE share are in
// stat_routines.hpp, the numerical kernels of the distributions in special.hpp.
//
// Sections:
//   Averages, deviations, extremes and counts
//   Order statistics
//   Correlation, the simple regression line and covariance
//   Least-squares fitting: LINEST, LOGEST, TREND and GROWTH
//   Discrete distributions
//   Binomial
//   Poisson
//   Hypergeometric and negative binomial
//   PROB and the tests
//   Continuous distributions
//   The normal family
//   Exponential, Weibull, Fisher
//   Gamma
//   Student t
//   Chi-square
//   F
//   Beta
//   The table

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/coerce.hpp"
#include "functions/args.hpp"
#include "functions/registry.hpp"
#include "functions/special.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

// ---- Averages, deviations, extremes and counts ----

FnResult mean_of(Args args, unsigned flags) {
  // AVERAGE and AVERAGEA share this body and differ in the flags passed to collect, which decide
  // what enters the list.
  QUORVEL_TRY(auto xs, collect(args, flags));
  // list_mean divides by the list size, so an empty list has to be refused before the call.
  if (xs.empty()) return Err{ErrorKind::Div0};
  return Value::number(list_mean(xs));
}

// Variance (sample or population), optionally its square root.
FnResult spread_of(Args args, unsigned flags, bool sample, bool root) {
  // collect settles which values count; spread does the arithmetic and refuses a list that is too
  // short for the chosen denominator, so no length check is needed here.
  QUORVEL_TRY(auto xs, collect(args, flags));
  return spread(xs, sample, root);
}

// One scan serves both directions. The start value is the infinity that loses to every finite
// number, so the first finite element replaces it: for the largest of 3, 7, 5 best goes from
// −infinity to 3, then 7, and stays there.
FnResult extreme_of(Args args, unsigned flags, bool largest) {
  QUORVEL_TRY(auto xs, collect(args, flags));
  // Without this test the infinite start value itself would be returned for an empty list; MIN and
  // MAX give 0 there.
  if (xs.empty()) return Value::number(0);
  double best = largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // Both comparisons are false for a NaN element, which therefore leaves best as it was.
  for (double x : xs) best = largest ? (x > best ? x : best) : (x < best ? x : best);
  return Value::number(best);
}

// An empty list gives #NUM! here, whereas the averages and variances give #DIV/0!. A single finite
// number gives 0, because it equals its own mean. For 2, 4, 6 the mean is 4 and the result 4 + 0 +
// 4 = 8.
FnResult fn_devsq(Args args, CallContext&) {
  QUORVEL_TRY(auto xs, collect(args));
  if (xs.empty()) return Err{ErrorKind::Num};
  return Value::number(squared_deviations(xs, list_mean(xs)));
}

// Needs the finished mean, so the list is walked twice. For 2, 4, 9 the mean is 5, the distances
// are 3, 1 and 4, and the result is 8 / 3.
FnResult fn_avedev(Args args, CallContext&) {
  QUORVEL_TRY(auto xs, collect(args));
  if (xs.empty()) return Err{ErrorKind::Num};
  const double m = list_mean(xs);
  double sum = -0.0;
  for (double x : xs) sum += std::fabs(x - m);
  return Value::number(sum / static_cast<double>(xs.size()));
}

// Geometric and harmonic mean share the reading and the sign check and then part ways. For 3 and 6
// the harmonic form sums 1/3 + 1/6 = 0.5 and returns 2 / 0.5 = 4.
FnResult positive_mean(Args args, bool harmonic) {
  QUORVEL_TRY(auto xs, collect(args));
  if (xs.empty()) return Err{ErrorKind::Num};
  // The whole list is checked before any term is summed: a zero would divide by zero in the
  // harmonic form and has no logarithm in the geometric one.
  for (double x : xs) {
    if (x <= 0) return Err{ErrorKind::Num};
  }
  const auto n = static_cast<double>(xs.size());
  double sum = -0.0;
  if (harmonic) {
    for (double x : xs) sum += 1 / x;
    return Value::number(n / sum);
  }
  // Adding logarithms replaces multiplying the values, whose product could overflow: two values of
  // 1e200 still average to about 1e200. For 2 and 8 the result is exp((ln 2 + ln 8) / 2) = 4.
  for (double x : xs) sum += std::log(x);
  return Value::number(std::exp(sum / n));
}

// Standardizes the values with the sample deviation, sums their fourth powers and applies the
// small-sample correction in the last line.
FnResult fn_kurt(Args args, CallContext&) {
  QUORVEL_TRY(auto xs, collect(args));
  const auto n = static_cast<double>(xs.size());
  // The correction divides by n − 3, so three numbers would divide by zero and fewer would change
  // its sign.
  if (xs.size() < 4) return Err{ErrorKind::Div0};
  const double m = list_mean(xs);
  const double var = squared_deviations(xs, m) / (n - 1);
  // Equal values have no spread, and z would divide by zero.
  if (var == 0) return Err{ErrorKind::Div0};
  const double s = std::sqrt(var);
  double sum = -0.0;
  for (double x : xs) {
    const double z = (x - m) / s;
    sum += (z * z) * (z * z);
  }
  // For 1, 2, 3, 4 the fourth powers sum to 3.69, the first factor is 20 / 6 and the subtracted
  // term is 27 / 2 = 13.5, which gives 12.3 − 13.5 = −1.2.
  return Value::number(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * sum - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

// The flag changes three things together: the least count, the variance denominator and the final
// factor. For 0, 0, 3 the population form gives about 0.707 and the sample form about 1.732.
FnResult skew(Args args, bool population) {
  QUORVEL_TRY(auto xs, collect(args));
  const auto n = static_cast<double>(xs.size());
  // The sample factor has n − 2 and n − 1 in its denominator, so it needs three numbers; the
  // population form needs one to have a mean at all.
  if (population ? xs.empty() : xs.size() < 3) return Err{ErrorKind::Div0};
  const double m = list_mean(xs);
  const double var = squared_deviations(xs, m) / (population ? n : n - 1);
  // This also covers the population form with a single number, whose variance is 0.
  if (var == 0) return Err{ErrorKind::Div0};
  const double s = std::sqrt(var);
  double sum = -0.0;
  for (double x : xs) {
    const double z = (x - m) / s;
    sum += z * z * z;
  }
  if (population) return Value::number(sum / n);
  // The sample sum is scaled by n / ((n − 2)(n − 1)) instead of 1 / n; with three numbers that
  // factor is 3 / 2.
  return Value::number(n / ((n - 2) * (n - 1)) * sum);
}

FnResult fn_standardize(Args args, CallContext&) {
  QUORVEL_TRY(auto x, number_arg(args, 0));
  QUORVEL_TRY(auto mean, number_arg(args, 1));
  QUORVEL_TRY(auto sd, number_arg(args, 2));
  // A zero deviation would divide by zero, and a negative one is refused with it.
  if (sd <= 0) return Err{ErrorKind::Num};
  return Value::number((x - mean) / sd);
}

// Counts whatever is not empty, so text, logical values and errors count too. An array contributes
// its stored cells one by one; positions past the stored elements read as empty and need no step
// here.
double count_values(Args args) {
  double count = 0;
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    if (v.is_empty()) {
      // An empty value read through a reference is an empty cell and does not count, while an
      // empty value passed directly is an argument in its own right and counts as 1.
      count += arg.from_reference ? 0 : 1;
    } else if (v.is_array()) {
      for (const Value& cell : v.as_array().data) count += cell.is_empty() ? 0 : 1;
    } else {
      count += 1;
    }
  }
  return count;
}

// Text of length zero is blank here, yet count_values counts it as a value. COUNTA and COUNTBLANK
// over one range can therefore add up to more than its number of cells.
bool blank(const Value& v) { return v.is_empty() || (v.is_text() && v.as_text().empty()); }

// Looks at the first argument alone; a single value that is not an array gives 1 or 0.
double count_blanks(Args args) {
  if (args.empty()) return 0;
  const Value& v = args[0].value;
  if (!v.is_array()) return blank(v) ? 1 : 0;
  const core::Array& arr = v.as_array();
  double count = 0;
  for (const Value& cell : arr.data) count += blank(cell) ? 1 : 0;
  // Positions past the stored elements read as empty.
  const std::uint64_t cells = arr.rows * arr.cols;
  // A 10 × 1 array that stores 4 elements has 6 more blank positions, which are added as a number
  // rather than visited. The comparison comes first because the subtraction is unsigned.
  if (cells > arr.data.size()) count += static_cast<double>(cells - arr.data.size());
  return count;
}

// These wrappers bind the registered signature to the shared bodies. COLLECT_ALL goes with the
// names ending in A; for spread_of the two booleans are sample and root, in that order, and for
// extreme_of the boolean asks for the largest.
FnResult fn_average(Args args, CallContext&) { return mean_of(args, COLLECT_NUMBERS); }
FnResult fn_averagea(Args args, CallContext&) { return mean_of(args, COLLECT_ALL); }
FnResult fn_stdev_s(Args args, CallContext&) { return spread_of(args, COLLECT_NUMBERS, true, true); }
FnResult fn_stdev_p(Args args, CallContext&) { return spread_of(args, COLLECT_NUMBERS, false, true); }
FnResult fn_stdeva(Args args, CallContext&) { return spread_of(args, COLLECT_ALL, true, true); }
FnResult fn_stdevpa(Args args, CallContext&) { return spread_of(args, COLLECT_ALL, false, true); }
FnResult fn_var_s(Args args, CallContext&) { return spread_of(args, COLLECT_NUMBERS, true, false); }
FnResult fn_var_p(Args args, CallContext&) { return spread_of(args, COLLECT_NUMBERS, false, false); }
FnResult fn_vara(Args args, CallContext&) { return spread_of(args, COLLECT_ALL, true, false); }
FnResult fn_varpa(Args args, CallContext&) { return spread_of(args, COLLECT_ALL, false, false); }
FnResult fn_min(Args args, CallContext&) { return extreme_of(args, COLLECT_NUMBERS, false); }
FnResult fn_mina(Args args, CallContext&) { return extreme_of(args, COLLECT_ALL, false); }
FnResult fn_max(Args args, CallContext&) { return extreme_of(args, COLLECT_NUMBERS, true); }
FnResult fn_maxa(Args args, CallContext&) { return extreme_of(args, COLLECT_ALL, true); }
FnResult fn_count(Args args, CallContext&) {
  // COUNT lets the collector choose the numbers and reports the length of the list. The flags name
  // errors and unusable text as things to skip, unlike the plain collect calls in the functions
  // around it.
  QUORVEL_TRY(std::vector<double> numbers, collect(args, SKIP_ERRORS | SKIP_BAD_TEXT));
  return Value::number(static_cast<double>(numbers.size()));
}
FnResult fn_counta(Args args, CallContext&) { return Value::number(count_values(args)); }
FnResult fn_countblank(Args args, CallContext&) { return Value::number(count_blanks(args)); }
// The boolean selects the harmonic form here and the population form in the skew wrappers below.
FnResult fn_geomean(Args args, CallContext&) { return positive_mean(args, false); }
FnResult fn_harmean(Args args, CallContext&) { return positive_mean(args, true); }
FnResult fn_skew(Args args, CallContext&) { return skew(args, false); }
FnResult fn_skew_p(Args args, CallContext&) { return skew(args, true); }

// ---- Order statistics ----
// Median, modes, k-th values, percentiles, quartiles, ranks, trimmed mean and frequency
// counts.

ArgResult<NumberList> data_of(Args args, std::size_t i) {
  // The index is checked before the span is read, so a missing argument becomes #VALUE! instead of
  // an access past the end.
  if (i >= args.size()) return Err{ErrorKind::Value};
  return collect(args[i].value);
}

// The numbers of the MODE functions: number arguments and array number cells only.
ArgResult<NumberList> mode_numbers(Args args) {
  // Walks the arguments itself instead of calling collect, because the rules differ by kind: text
  // and logical values are passed over both as arguments and as cells, and the first error met in
  // argument order ends the read.
  NumberList xs;
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    switch (v.type()) {
      case core::ValueType::Number:
        xs.push_back(v.as_number());
        break;
      case core::ValueType::Array:
        for (const Value& cell : v.as_array().data) {
          if (cell.is_error()) return Err{cell.as_error()};
          // Empty cells fall through this test and are skipped, unlike an empty argument, which is
          // refused below.
          if (cell.is_number()) xs.push_back(cell.as_number());
        }
        break;
      case core::ValueType::Error:
        return Err{v.as_error()};
      case core::ValueType::Empty:
        return Err{ErrorKind::Value};
      default:
        break;
    }
  }
  return xs;
}

// Where several values tie, the winner is the one that appears first in the data. For 5, 3, 3, 5
// both occur twice and find_modes returns 5, 3, so the result is 5.
FnResult fn_mode_sngl(Args args, CallContext&) {
  QUORVEL_TRY(auto xs, mode_numbers(args));
  NumberList modes = find_modes(xs);
  // find_modes returns an empty list when no value repeats, and front() on an empty vector is
  // undefined; the test must stay ahead of it.
  if (modes.empty()) return Err{ErrorKind::NA};
  return Value::number(modes.front());
}

FnResult fn_mode_mult(Args args, CallContext&) {
  QUORVEL_TRY(auto xs, mode_numbers(args));
  NumberList modes = find_modes(xs);
  if (modes.empty()) return Err{ErrorKind::NA};
  std::vector<Value> cells;
  cells.reserve(modes.size());
  // number_cell writes a −0 as 0 and a non-finite number as an error cell. The modes form one
  // column in order of first appearance.
  for (double m : modes) cells.push_back(number_cell(m));
  return array_result(modes.size(), 1, std::move(cells));
}

// The data are read before k, so an error in the data is returned first. kth_value rounds k up and
// may reorder the list, which is local to this call. For 4, 9, 1 with k = 1.2 the position is 2,
// and the second largest is 4.
FnResult kth(Args args, bool largest) {
  QUORVEL_TRY(auto xs, data_of(args, 0));
  QUORVEL_TRY(auto k, number_arg(args, 1));
  return from_number(kth_value(xs, k, largest));
}

// The two methods place k differently on the sorted list. For 1, 2, 3, 4 and k = 0.25 the
// inclusive one lands at index 0.25 · 3 = 0.75 and gives 1.75; the exclusive one lands at 0.25 · 5
// − 1 = 0.25 and gives 1.25.
FnResult percentile(Args args, bool exclusive) {
  QUORVEL_TRY(auto xs, data_of(args, 0));
  QUORVEL_TRY(auto k, number_arg(args, 1));
  return from_number(exclusive ? percentile_exc(xs, k) : percentile_inc(xs, k));
}

FnResult quartile(Args args, bool exclusive) {
  QUORVEL_TRY(auto xs, data_of(args, 0));
  QUORVEL_TRY(auto quart, number_arg(args, 1));
  // A fractional quartile is cut toward zero, so 2.9 is treated as 2 and asks for the median.
  const double q = std::trunc(quart);
  // The exclusive method has no quartile 0 or 4. Passing this range is not enough for it: with a
  // single number, quartile 1 sits at 0.25 · 2 = 0.5, below the first position, and percentile_exc
  // answers #NUM!.
  if (exclusive ? (q < 1 || q > 3) : (q < 0 || q > 4)) return Err{ErrorKind::Num};
  return from_number(exclusive ? percentile_exc(xs, q * 0.25) : percentile_inc(xs, q * 0.25));
}

// Ranks x against the sorted data, interpolating between neighbours when x is not itself an
// element, then cuts the fraction to the requested number of digits. The order of the checks fixes
// which error is returned when several apply.
FnResult percent_rank(Args args, bool exclusive) {
  QUORVEL_TRY(auto xs, data_of(args, 0));
  NumberList& list = xs;
  // rank_fraction and the binary search below both require ascending order, so the sort has to
  // come before them.
  sort_numbers(list);
  QUORVEL_TRY(auto x, number_arg(args, 1));
  QUORVEL_TRY(auto significance, number_arg_or(args, 2, 3));
  const double t = std::trunc(significance);
  if (t < 1) return Err{ErrorKind::Num};
  // Must precede the range check, which reads front() and back().
  if (list.empty()) return Err{ErrorKind::Num};
  const double y = x;
  // x is not extrapolated: a value below the smallest or above the largest element gives #N/A.
  if (y < list.front() || y > list.back()) return Err{ErrorKind::NA};
  // Finds the first element not below y. With repeated values this is the first of them, so
  // duplicates share the lowest rank.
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
    // For 10, 20, 40 and y = 25 the inclusive ranks of 20 and 40 are 0.5 and 1, and y lies a
    // quarter of the way between them, so g = 0.5 · 0.25 + 0.5 = 0.625.
    g = (f_hi - f_lo) * ((y - lo) / (hi - lo)) + f_lo;
  }
  // Converting a double outside the range of int is undefined, so the digit count is clamped
  // before the cast.
  const double clamped = std::clamp(t, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  const double scale = std::pow(10.0, static_cast<int>(clamped));
  // The fraction is cut, not rounded: 2/3 with three digits gives 0.666. The small addend rescues
  // products that fall just short of a whole number, as 0.29 · 100 does in binary, where a bare
  // floor would give 28 instead of 29.
  return Value::number(std::floor(g * scale + 1e-9) / scale);
}

// One pass counts the equal, greater and smaller elements, so the list needs no sorting. In 7, 7,
// 9 the descending rank of 7 has one greater and two equal elements: the shared rank is 2 and the
// average rank 1 + 1 + 0.5 = 2.5.
FnResult rank_of(Args args, bool average) {
  QUORVEL_TRY(auto number, number_arg(args, 0));
  // The list argument is read directly from the span, so its presence is checked first.
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto xs, collect(args[1].value));
  QUORVEL_TRY(auto order, number_arg_or(args, 2, 0));
  const double y = number;
  double equal = 0;
  double greater = 0;
  double less = 0;
  for (double v : xs) {
    if (v == y) {
      equal += 1;
    } else if (v > y) {
      greater += 1;
    } else if (v < y) {
      less += 1;
    }
  }
  // A number that does not occur in the list has no rank and gives #N/A.
  if (equal == 0) return Err{ErrorKind::NA};
  // An order of 0, also the default, ranks from the largest down and counts the greater elements;
  // a nonzero order ranks from the smallest up.
  const double c = order == 0 ? greater : less;
  return Value::number(average ? c + 1 + (equal - 1) * 0.5 : c + 1);
}

FnResult fn_trimmean(Args args, CallContext&) {
  QUORVEL_TRY(auto xs, data_of(args, 0));
  QUORVEL_TRY(auto percent, number_arg(args, 1));
  NumberList& list = xs;
  // percent is the share removed from both ends together, so 1 or more would leave nothing to
  // average.
  if (percent < 0 || percent >= 1 || list.empty()) return Err{ErrorKind::Num};
  const auto n = list.size();
  // Half the share goes to each end, rounded down to a whole element. With 10 numbers and 0.25
  // this is floor(1.25) = 1 from each end, which leaves 8.
  const auto t = static_cast<std::size_t>(std::floor(percent * static_cast<double>(n) * 0.5));
  sort_numbers(list);
  // Keeps the divisor positive and the unsigned n − t from dropping to t or below should the
  // product above round up.
  if (n <= 2 * t) return Err{ErrorKind::Div0};
  double sum = -0.0;
  // The list is ascending here, so leaving out t elements at the front and t at the back removes
  // the smallest and the largest ones.
  for (std::size_t i = t; i < n - t; ++i) sum += list[i];
  return Value::number(sum / static_cast<double>(n - 2 * t));
}

// The number of leading elements of the sorted block below x, found without branches.
std::size_t statistics_lower_bound_index(const double* first, std::size_t len, double x) {
  // The final line reads *base, so an empty block has to leave here.
  if (len == 0) return 0;
  const double* base = first;
  while (len > 1) {
    // The answer stays between base and base + len throughout. In 1, 3, 5, 7 with x = 6, the first
    // step compares 3 and moves base by 2, the second compares 5 and moves it by 1, and len is
    // then 1.
    const std::size_t half = len / 2;
    // Arithmetic rather than a conditional, so that compilers emit no branch here.
    base += static_cast<std::size_t>(base[half - 1] < x) * half;
    // Taking off half, not halving, keeps the larger part when len is odd, so no candidate is
    // lost.
    len -= half;
  }
  // One candidate is left and its own comparison decides the last step. In the example above it is
  // 7, which is not below 6, so the result is 3.
  return static_cast<std::size_t>(base - first) + (*base < x ? 1 : 0);
}

// Places each datum in a bin through the sorted bins, then writes the counts back in the order the
// bins were given, with one extra count for data above the largest bin. For data 1, 5, 12 and bins
// 10, 5 the result is 0, 2, 1.
FnResult fn_frequency(Args args, CallContext&) {
  QUORVEL_TRY(auto data, data_of(args, 0));
  QUORVEL_TRY(auto bins, data_of(args, 1));
  const std::size_t b = bins.size();
  // Without bins the whole data set falls in the one overflow count.
  if (b == 0) {
    return array_result(1, 1, {Value::number(static_cast<double>(data.size()))});
  }
  // Bin positions ordered by value, equal bins in their given order; each datum goes to the first
  // ordered position whose bin is not below it.
  const std::vector<std::size_t> order = sorted_positions(bins);
  // order[i] names the original position of the i-th smallest bin; it is needed again at the end
  // to undo this sorting.
  NumberList sorted(b);
  for (std::size_t i = 0; i < b; ++i) sorted[i] = (bins)[order[i]];
  // Counts by sorted position first (the last slot for data above every bin); a datum belongs to
  // the lower bound of its value among the sorted bins.
  std::vector<double> by_position(b + 1, 0.0);
  // Both branches fill by_position with the same counts, so the threshold affects speed and not
  // the result.
  if (b > 4096) {
    // Many bins: with the data sorted too, the lower bounds advance in one merge pass.
    NumberList sorted_data = data;
    sort_numbers(sorted_data);
    // j moves forward and does not restart, because a larger datum cannot belong to an earlier
    // bin. It stops at b, the overflow slot.
    std::size_t j = 0;
    for (double d : sorted_data) {
      while (j < b && sorted[j] < d) ++j;
      by_position[j] += 1;
    }
  } else {
    // Few bins: a search in two steps, first among every 64th bin, then within the 64 bins it
    // leaves, each step over a block that stays in cache.
    constexpr std::size_t STRIDE = 64;
    // The fences are sorted[0], sorted[64], sorted[128] and so on; with 100 bins there are two of
    // them.
    NumberList fences;
    for (std::size_t i = 0; i < b; i += STRIDE) fences.push_back(sorted[i]);
    for (double d : data) {
      // g is the number of fences below d. The lower bound then lies after fence g − 1 and no
      // later than fence g.
      const std::size_t g = statistics_lower_bound_index(fences.data(), fences.size(), d);
      // With g = 0 the datum is not above the first bin and the block is empty, giving position 0.
      // With 100 bins and g = 2 the block runs from 65 to 100, and a datum above all of it lands
      // on 100, the overflow slot.
      const std::size_t start = g == 0 ? 0 : (g - 1) * STRIDE + 1;
      const std::size_t end = std::min(g * STRIDE, b);
      by_position[start + statistics_lower_bound_index(sorted.data() + start, end - start, d)] += 1;
    }
  }
  std::vector<double> counts(b + 1, 0.0);
  // Goes back to the given bin order. Among equal bins the first one holds the whole count and the
  // later ones keep 0, since the lower bound points at the first.
  for (std::size_t i = 0; i < b; ++i) counts[order[i]] = by_position[i];
  counts[b] = by_position[b];
  std::vector<Value> cells;
  cells.reserve(b + 1);
  for (double c : counts) cells.push_back(Value::number(c));
  return array_result(b + 1, 1, std::move(cells));
}

// median_of selects the middle elements without a full sort and may reorder xs, a local list. For
// 7, 1, 3, 5 it averages 3 and 5 to 4; an empty list gives #NUM!.
FnResult fn_median(Args args, CallContext&) {
  QUORVEL_TRY(auto xs, collect(args));
  return from_number(median_of(xs));
}

// The boolean means largest for kth, average rank for rank_of, and the exclusive method for
// percentile, quartile and percent_rank.
FnResult fn_large(Args args, CallContext&) { return kth(args, true); }
FnResult fn_small(Args args, CallContext&) { return kth(args, false); }
FnResult fn_rank_eq(Args args, CallContext&) { return rank_of(args, false); }
FnResult fn_rank_avg(Args args, CallContext&) { return rank_of(args, true); }
FnResult fn_percentile_inc(Args args, CallContext&) { return percentile(args, false); }
FnResult fn_percentile_exc(Args args, CallContext&) { return percentile(args, true); }
FnResult fn_quartile_inc(Args args, CallContext&) { return quartile(args, false); }
FnResult fn_quartile_exc(Args args, CallContext&) { return quartile(args, true); }
FnResult fn_percentrank_inc(Args args, CallContext&) { return percent_rank(args, false); }
FnResult fn_percentrank_exc(Args args, CallContext&) { return percent_rank(args, true); }

// ---- Correlation, the simple regression line and covariance ----

// Means and centred sums of the pairs, computed in two passes.
struct Moments {
  // Held as a double because it enters the divisions and the threshold tests directly.
  double n = 0;
  double mx = 0;
  double my = 0;
  // The three sums are not divided by n. Callers pick the denominator themselves, and it cancels
  // in a slope or a correlation.
  double sxx = 0;
  double syy = 0;
  double sxy = 0;
};

// The means must be complete before the second pass can centre the values. For x 1, 2, 3 and y 3,
// 5, 7 the means are 2 and 5 and the sums are sxx 2, syy 8 and sxy 4.
Moments moments_of(const Pairs& p) {
  Moments m;
  m.n = static_cast<double>(p.x.size());
  m.mx = list_mean(p.x);
  m.my = list_mean(p.y);
  // Starting at −0 preserves a sum made up of negative zeros; a start of +0 would turn it
  // positive.
  double sxx = -0.0;
  double syy = -0.0;
  double sxy = -0.0;
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    const double dx = p.x[i] - m.mx;
    const double dy = p.y[i] - m.my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  m.sxx = sxx;
  m.syy = syy;
  m.sxy = sxy;
  return m;
}

// The pairs of arguments i and j (at one position an error of i wins); with ys_first the first
// list holds the y values (the known_ys, known_xs order of the regression functions).
ArgResult<Moments> moments(Args args, std::size_t i, std::size_t j, bool ys_first) {
  // Positions where either side is not a number have already been dropped, so n counts complete
  // pairs and may be smaller than the ranges.
  QUORVEL_TRY(auto pairs, paired_numbers(args, i, j));
  // After the swap x is the independent variable in both argument orders, and the formulas below
  // need a single form.
  if (ys_first) std::swap(pairs.x, pairs.y);
  return moments_of(pairs);
}

ArgResult<double> correlation(Args args, bool ys_first) {
  QUORVEL_TRY(auto m, moments(args, 0, 1, ys_first));
  // A sum of squares of 0 means that list is constant, which leaves the correlation undefined and
  // the divisor 0.
  if (m.n < 2 || m.sxx == 0 || m.syy == 0) return Err{ErrorKind::Div0};
  // The denominators of covariance and variances would cancel, so the raw sums are enough.
  return m.sxy / std::sqrt(m.sxx * m.syy);
}

FnResult fn_correl(Args args, CallContext&) {
  QUORVEL_TRY(auto r, correlation(args, false));
  return Value::number(r);
}

// Swapping the two lists does not change r; ys_first is passed to match the argument order of the
// regression functions.
FnResult fn_rsq(Args args, CallContext&) {
  QUORVEL_TRY(auto r, correlation(args, true));
  return Value::number(r * r);
}

FnResult line(Args args, bool intercept) {
  QUORVEL_TRY(auto m, moments(args, 0, 1, true));
  // A single pair also stops here, since its sxx is 0: one point does not fix a slope.
  if (m.n == 0 || m.sxx == 0) return Err{ErrorKind::Div0};
  const double b = m.sxy / m.sxx;
  // With x 1, 2, 3 and y 3, 5, 7 the slope is 4 / 2 = 2 and the intercept 5 − 2 · 2 = 1.
  return Value::number(intercept ? m.my - b * m.mx : b);
}

FnResult fn_steyx(Args args, CallContext&) {
  QUORVEL_TRY(auto m, moments(args, 0, 1, true));
  // Two points lie exactly on their line and leave no degree of freedom for an error, so three
  // pairs are the minimum.
  if (m.n <= 2 || m.sxx == 0) return Err{ErrorKind::Div0};
  // syy minus the part explained by the line. For x 1, 2, 3 and y 1, 3, 2 this is (2 − 1 / 2) / 1
  // = 1.5, and the result is its root, about 1.22.
  double v = (m.syy - m.sxy * m.sxy / m.sxx) / (m.n - 2);
  // A near-perfect fit may come out slightly negative through rounding; it is set to 0 so that the
  // square root stays real.
  if (!(v > 0)) v = 0;
  return Value::number(std::sqrt(v));
}

FnResult fn_forecast(Args args, CallContext&) {
  QUORVEL_TRY(auto x, number_arg(args, 0));
  // x occupies position 0, which shifts known_ys and known_xs to 1 and 2.
  QUORVEL_TRY(auto m, moments(args, 1, 2, true));
  if (m.n == 0 || m.sxx == 0) return Err{ErrorKind::Div0};
  const double b = m.sxy / m.sxx;
  // Evaluates the line at x from the slope and the means. With slope 2 and means 2 and 5, x = 10
  // gives 20 + (5 − 4) = 21.
  return Value::number(x * b + (m.my - m.mx * b));
}

FnResult covariance(Args args, bool sample) {
  QUORVEL_TRY(auto m, moments(args, 0, 1, false));
  // One pair is enough for the population form, and for finite values its covariance is 0.
  if (sample ? m.n < 2 : m.n == 0) return Err{ErrorKind::Div0};
  // For x 1, 2, 3 and y 2, 4, 6 sxy is 4, so the population covariance is 4 / 3 and the sample
  // covariance 2.
  return Value::number(m.sxy / (sample ? m.n - 1 : m.n));
}

FnResult fn_slope(Args args, CallContext&) { return line(args, false); }
FnResult fn_intercept(Args args, CallContext&) { return line(args, true); }
FnResult fn_covariance_p(Args args, CallContext&) { return covariance(args, false); }
FnResult fn_covariance_s(Args args, CallContext&) { return covariance(args, true); }

// ---- Least-squares fitting: LINEST, LOGEST, TREND and GROWTH ----

// The most x variables one fit takes. The normal equations cost n·k² to build and k³ to solve on
// the calling thread, and their three k × k matrices grow quadratically; a block of thousands of
// x columns would stall the sheet for minutes, so wider fits are refused with #NUM!.
constexpr std::size_t MAX_REGRESSORS = 64;

// The observations in the shape the solver wants, whichever way the cells were laid out. It holds
// xs.size() == count() · k, which least_squares checks again before indexing.
struct RegressionInputs {
  NumberList ys;
  NumberList xs;  // n observations of k values, observation-major
  std::size_t k = 1;
  // The shape of known_ys is kept because TREND and GROWTH return an array of that shape when no
  // new x values are given.
  std::uint64_t y_rows = 1;
  std::uint64_t y_cols = 1;
  // True when known_ys is a single row of at least two cells; the x variables then lie in rows and
  // the observations in columns. A 1 × 1 known_ys counts as a column.
  bool row_flag = false;
  std::size_t count() const { return ys.size(); }
  // Value of variable l in observation i. With k = 3, observation 2 starts at index 6.
  double x(std::size_t i, std::size_t l) const { return xs[i * k + l]; }
};

// The error of a cell that is not a number: its own error, else #VALUE!.
ErrorKind not_a_number(const Value& cell) { return cell.is_error() ? cell.as_error() : ErrorKind::Value; }

// Flattens both arguments into RegressionInputs and works out from their shapes how many x
// variables there are. A null known_xs stands for the series 1, 2, 3 and so on.
ArgResult<RegressionInputs> regression_inputs(const Value& known_ys, const Value* known_xs) {
  RegressionInputs in;
  const core::SharedArray ya = value_as_array(known_ys);
  in.y_rows = ya->rows;
  in.y_cols = ya->cols;
  const std::uint64_t n = ya->rows * ya->cols;
  in.ys.reserve(n);
  for (std::uint64_t r = 0; r < ya->rows; ++r) {
    for (std::uint64_t c = 0; c < ya->cols; ++c) {
      const Value& cell = ya->at(r, c);
      // A cell that is not a number ends the fit here, unlike paired_numbers, which drops the
      // position and goes on. Empty cells and text become #VALUE!.
      if (!cell.is_number()) return Err{not_a_number(cell)};
      in.ys.push_back(cell.as_number());
    }
  }
  in.row_flag = ya->rows == 1 && ya->cols >= 2;
  if (known_xs == nullptr) {
    in.k = 1;
    in.xs.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) in.xs[i] = static_cast<double>(i + 1);
    return in;
  }
  const core::SharedArray xa = value_as_array(*known_xs);
  enum class Layout { Cells, Columns, Rows } layout;
  // Equal shapes are tested first and mean one variable, matched cell by cell. A 3 × 2 block of y
  // values with a 3 × 2 block of x values is therefore six observations of one variable, not a fit
  // with two.
  if (xa->rows == ya->rows && xa->cols == ya->cols) {
    layout = Layout::Cells;
    in.k = 1;
  } else if (in.row_flag) {
    // In the row layout known_xs needs one column per observation, and its rows are the variables:
    // 1 × 5 y values with a 2 × 5 block give k = 2.
    if (xa->cols != n) return Err{ErrorKind::Ref};
    layout = Layout::Columns;
    in.k = static_cast<std::size_t>(xa->rows);
  } else {
    // n is the total number of y cells, so a known_ys with several columns needs that many rows in
    // known_xs unless the shapes are equal.
    if (xa->rows != n) return Err{ErrorKind::Ref};
    layout = Layout::Rows;
    in.k = static_cast<std::size_t>(xa->cols);
  }
  // Refused before any memory is reserved or x cells are read, so a wide block costs nothing.
  if (in.k > MAX_REGRESSORS) return Err{ErrorKind::Num};
  in.xs.reserve(n * in.k);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The inner loop runs over the variables, which produces the observation-major order that x()
    // relies on.
    for (std::size_t l = 0; l < in.k; ++l) {
      const Value* cell;
      switch (layout) {
        case Layout::Cells:
          // The running index is turned back into row and column in row-major order: with 3
          // columns, i = 4 is row 1, column 1.
          cell = &xa->at(i / xa->cols, i % xa->cols);
          break;
        case Layout::Columns:
          cell = &xa->at(l, i);
          break;
        default:
          cell = &xa->at(i, l);
          break;
      }
      if (!cell->is_number()) return Err{not_a_number(*cell)};
      in.xs.push_back(cell->as_number());
    }
  }
  return in;
}

// A statistic that may be refused (#NUM!) on its own.
using Stat = std::optional<double>;

// The result of one fit. Statistics that do not exist for it are left unset instead of holding a
// marker number, and the output code turns them into error cells.
struct LeastSquaresFit {
  NumberList b;   // coefficients in variable order (0 for a dropped variable)
  NumberList se;  // their standard errors (0 for a dropped variable)
  double intercept = 0;
  // Unset for a fit without constant and shown as #N/A; an unset Stat is shown as #NUM!.
  std::optional<double> se_intercept;  // only for a fit with constant
  Stat r_squared;
  Stat se_y;
  Stat f;
  // Observations minus the variables kept, minus one more if there is a constant.
  double df = 0;
  double ss_reg = 0;
  double ss_res = 0;
};

// Centres the data, builds the normal equations, inverts their matrix while dropping dependent
// variables, and reads coefficients, residuals and standard errors from the inverse. The later
// steps need c and dropped in their final state.
ArgResult<LeastSquaresFit> least_squares(const RegressionInputs& in, bool constant) {
  const std::size_t n = in.count();
  const std::size_t k = in.k;
  // Without observations the means would divide by zero, and a size mismatch would let in.x read
  // out of bounds.
  if (n == 0 || in.xs.size() != n * k) return Err{ErrorKind::Value};
  const auto nd = static_cast<double>(n);

  // Without a constant the means stay 0. The same centring code then leaves the data unchanged and
  // the line is fitted through the origin.
  NumberList means(k, 0.0);
  double my = 0;
  if (constant) {
    for (std::size_t l = 0; l < k; ++l) {
      double sum = -0.0;
      for (std::size_t i = 0; i < n; ++i) sum += in.x(i, l);
      means[l] = sum / nd;
    }
    my = list_mean(in.ys);
  }

  // Normal equations of the centred observations.
  std::vector<double> a(k * k, 0.0);
  // The right-hand side: the products of x and y summed per variable.
  NumberList g(k, 0.0);
  NumberList d(k);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t l = 0; l < k; ++l) d[l] = in.x(i, l) - means[l];
    // y is centred with the same rule as x, so the constant drops out of the equations and is
    // recovered afterwards.
    const double dy = in.ys[i] - my;
    for (std::size_t l = 0; l < k; ++l) {
      double* row = &a[l * k];
      // The whole row is filled although the matrix is symmetric, because the elimination below
      // reads both halves.
      for (std::size_t m = 0; m < k; ++m) row[m] += d[l] * d[m];
      g[l] += d[l] * dy;
    }
  }
  NumberList diag(k);
  // The starting diagonal is saved because elimination overwrites it, and a pivot is judged by how
  // much of it remains.
  for (std::size_t l = 0; l < k; ++l) diag[l] = std::fabs(a[l * k + l]);

  // Gauss-Jordan elimination without row exchanges, the inverse built in c.
  std::vector<double> c(k * k, 0.0);
  // c starts as the identity and undergoes the same row operations as a, which turns it into the
  // inverse.
  for (std::size_t l = 0; l < k; ++l) c[l * k + l] = 1;
  std::vector<bool> dropped(k, false);
  for (std::size_t l = 0; l < k; ++l) {
    const double w = a[l * k + l];
    // A pivot that has almost vanished belongs to a variable that the earlier ones already
    // explain. Centred columns −1, 0, 1 and −2, 0, 2 give the matrix rows 2, 4 and 4, 8; after the
    // first pivot the second is 8 − 4 · 2 = 0. The second threshold is relative, so the units of x
    // do not matter.
    if (std::fabs(w) < 1e-300 || std::fabs(w) <= 1e-12 * diag[l]) {
      dropped[l] = true;
      // Clearing the row and column removes the variable from the remaining steps. Row l of c
      // becomes 0, so its coefficient comes out as 0; column l of c is still 0 in the other rows,
      // since row l was not subtracted from them.
      for (std::size_t r = 0; r < k; ++r) a[r * k + l] = 0;
      for (std::size_t m = 0; m < k; ++m) {
        a[l * k + m] = 0;
        c[l * k + m] = 0;
      }
      continue;
    }
    for (std::size_t m = 0; m < k; ++m) {
      // w was copied out before the loop, so the division of the pivot element itself does not
      // disturb the later ones.
      a[l * k + m] /= w;
      c[l * k + m] /= w;
    }
    for (std::size_t r = 0; r < k; ++r) {
      if (r == l) continue;
      // Copied first because the loop below sets this element to zero while it is still needed for
      // the rest of the row.
      const double factor = a[r * k + l];
      if (factor == 0) continue;  // a NaN factor is not 0 and is applied
      for (std::size_t m = 0; m < k; ++m) {
        // Rows above and below the pivot are both cleared, so no back substitution follows and c
        // is ready when the loop ends.
        a[r * k + m] -= factor * a[l * k + m];
        c[r * k + m] -= factor * c[l * k + m];
      }
    }
  }

  LeastSquaresFit fit;
  fit.b.assign(k, 0.0);
  for (std::size_t l = 0; l < k; ++l) {
    double sum = 0;
    // The coefficients are the inverse times the right-hand side; a dropped variable has a zero
    // row and gets 0.
    for (std::size_t m = 0; m < k; ++m) sum += c[l * k + m] * g[m];
    fit.b[l] = sum;
  }
  if (constant) {
    double sum = 0;
    for (std::size_t l = 0; l < k; ++l) sum += fit.b[l] * means[l];
    // Undoes the centring: the fitted plane passes through the point of the means.
    fit.intercept = my - sum;
  }

  double ss_res = 0;
  double ss_tot = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double predicted = fit.intercept;
    // Works with the raw x values, because the intercept already accounts for the means.
    for (std::size_t l = 0; l < k; ++l) predicted += fit.b[l] * in.x(i, l);
    const double e = in.ys[i] - predicted;
    ss_res += e * e;
    // The total is taken about the mean with a constant and about zero without one, which matches
    // the model being compared against.
    const double t = constant ? in.ys[i] - my : in.ys[i];
    ss_tot += t * t;
  }
  // Taken as a difference, so the regression and residual sums add up to the total apart from
  // rounding.
  const double ss_reg = ss_tot - ss_res;

  std::size_t kept = 0;
  for (bool dr : dropped) kept += dr ? 0 : 1;
  // A dropped variable uses no degree of freedom. Ten observations, three variables of which one
  // is dropped, and a constant leave 10 − 2 − 1 = 7.
  const double df = nd - static_cast<double>(kept) - (constant ? 1 : 0);
  const auto df_reg = static_cast<double>(kept);
  // With df = 0 this floating-point division gives infinity or NaN; the uses below are guarded by
  // df > 0 or go through s2_usable.
  const double s2 = ss_res / df;
  // The NaN runs through the square roots into the standard errors, and number_cell shows them as
  // #NUM!.
  const double s2_usable = df > 0 ? s2 : std::nan("");

  fit.se.assign(k, 0.0);
  for (std::size_t l = 0; l < k; ++l) {
    // The variance of a coefficient is the residual variance times its diagonal element of the
    // inverse. Dropped variables keep the assigned 0.
    if (!dropped[l]) fit.se[l] = std::sqrt(c[l * k + l] * s2_usable);
  }
  if (constant) {
    double quad = 0;
    for (std::size_t l = 0; l < k; ++l) {
      // The intercept inherits the uncertainty of the coefficients through the means, so the full
      // quadratic form with c is added to 1 / n.
      for (std::size_t m = 0; m < k; ++m) quad += means[l] * means[m] * c[l * k + m];
    }
    fit.se_intercept = std::sqrt(s2_usable * (1 / nd + quad));
  }
  // With a constant, equal y values leave nothing to explain, so the ratio would divide by zero
  // and stays unset.
  if (ss_tot != 0) fit.r_squared = ss_reg / ss_tot;
  if (df > 0) fit.se_y = std::sqrt(s2);
  // An exact fit with s2 = 0, a fit in which every variable was dropped, or one without spare
  // observations has no F value.
  if (s2 > 0 && df_reg > 0 && df > 0) fit.f = (ss_reg / df_reg) / s2;
  fit.df = df;
  fit.ss_reg = ss_reg;
  fit.ss_res = ss_res;
  return fit;
}

// Reads known_ys and the optional known_xs, and takes logarithms for the exponential fits.
ArgResult<RegressionInputs> fit_inputs(Args args, bool exponential) {
  if (args.empty()) return Err{ErrorKind::Value};
  // An omitted second argument is passed as null, which makes regression_inputs number the
  // observations from 1.
  const Value* known_xs = arg_given(args, 1) ? &args[1].value : nullptr;
  QUORVEL_TRY(auto in, regression_inputs(args[0].value, known_xs));
  if (exponential) {
    // The exponential model y = b · m^x becomes the straight line ln y = ln b + x · ln m. All y
    // values are checked before the first is replaced.
    for (double y : in.ys) {
      if (y <= 0) return Err{ErrorKind::Num};
    }
    for (double& y : in.ys) y = std::log(y);
  }
  return in;
}

ArgResult<bool> optional_flag(Args args, std::size_t i, bool fallback) {
  // The fallback applies when arg_given reports the argument as absent; otherwise errors from
  // reading it reach the caller.
  if (!arg_given(args, i)) return fallback;
  return bool_arg(args, i);
}

Value stat_cell(const Stat& s) { return s ? number_cell(*s) : Value::error(ErrorKind::Num); }

// Data problems are reported before flag problems, because the inputs are read first. The result
// is one row of k + 1 coefficients, or five rows when statistics are requested.
FnResult linest_logest(Args args, bool exponential) {
  QUORVEL_TRY(auto in, fit_inputs(args, exponential));
  QUORVEL_TRY(auto constant, optional_flag(args, 2, true));
  QUORVEL_TRY(auto stats, optional_flag(args, 3, false));
  QUORVEL_TRY(auto fit, least_squares(in, constant));
  const std::size_t k = in.k;
  const std::size_t cols = k + 1;
  // LOGEST fitted logarithms, so coefficients and intercept are raised back through exp. The
  // standard errors and sums of squares below stay on the logarithmic scale.
  auto coefficient = [&](double v) { return number_cell(exponential ? std::exp(v) : v); };
  std::vector<Value> cells;
  cells.reserve(stats ? 5 * cols : cols);
  // Coefficients are written last variable first, then the intercept: with k = 2 the row is b[1],
  // b[0], intercept. The decrement inside the condition lets the unsigned index reach 0 without
  // wrapping.
  for (std::size_t l = k; l-- > 0;) cells.push_back(coefficient(fit.b[l]));
  cells.push_back(coefficient(fit.intercept));
  if (!stats) return array_result(1, cols, std::move(cells));
  const Value na = Value::error(ErrorKind::NA);
  // Uses the same reversed order, so a standard error stands beneath its coefficient.
  for (std::size_t l = k; l-- > 0;) cells.push_back(number_cell(fit.se[l]));
  cells.push_back(fit.se_intercept ? number_cell(*fit.se_intercept) : na);
  // The last three rows hold two statistics and are padded with #N/A to the full width. With k = 3
  // there are four columns and two fillers; with k = 1 there are none.
  auto stat_row = [&](Value first, Value second) {
    cells.push_back(std::move(first));
    cells.push_back(std::move(second));
    for (std::size_t i = 2; i < cols; ++i) cells.push_back(na);
  };
  // The order of the rows is fixed by position: r² and the error of y, then F and degrees of
  // freedom, then the two sums of squares.
  stat_row(stat_cell(fit.r_squared), stat_cell(fit.se_y));
  stat_row(stat_cell(fit.f), number_cell(fit.df));
  stat_row(number_cell(fit.ss_reg), number_cell(fit.ss_res));
  return array_result(5, cols, std::move(cells));
}

FnResult trend_growth(Args args, bool exponential) {
  QUORVEL_TRY(auto in, fit_inputs(args, exponential));
  // The constant flag is argument 3 here and argument 2 in LINEST and LOGEST, because the new x
  // values come before it.
  QUORVEL_TRY(auto constant, optional_flag(args, 3, true));
  QUORVEL_TRY(auto fit, least_squares(in, constant));
  const std::size_t k = in.k;
  // x_of supplies variable l of the observation being predicted, so known and new x values share
  // one formula and the same return from the logarithmic scale.
  auto predict = [&](auto&& x_of) {
    double v = fit.intercept;
    for (std::size_t l = 0; l < k; ++l) v += fit.b[l] * x_of(l);
    return number_cell(exponential ? std::exp(v) : v);
  };
  std::vector<Value> cells;
  // Without new x values the fit is evaluated at the known ones, and the result takes the shape of
  // known_ys.
  if (!arg_given(args, 2)) {
    const std::size_t n = in.count();
    cells.reserve(n);
    for (std::size_t i = 0; i < n; ++i) cells.push_back(predict([&](std::size_t l) { return in.x(i, l); }));
    return array_result(in.y_rows, in.y_cols, std::move(cells));
  }
  const core::SharedArray na = value_as_array(args[2].value);
  std::uint64_t out_rows;
  std::uint64_t out_cols;
  // With one variable a cell is an observation, so new_xs may have any shape and the result copies
  // it.
  if (k == 1) {
    out_rows = na->rows;
    out_cols = na->cols;
  } else if (in.row_flag) {
    // With several variables new_xs must be laid out like known_xs: here one row per variable and
    // one column per prediction, giving a single row of results.
    if (na->rows != k) return Err{ErrorKind::Ref};
    out_rows = 1;
    out_cols = na->cols;
  } else {
    // The column layout mirrors this: one column per variable, one row per prediction, giving a
    // single column.
    if (na->cols != k) return Err{ErrorKind::Ref};
    out_rows = na->rows;
    out_cols = 1;
  }
  const std::uint64_t total = out_rows * out_cols;
  // The cell count is checked before the reserve, so an oversized request allocates nothing.
  if (total > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
  cells.reserve(total);
  // x_at has to return a double to predict, so a bad cell is noted here and reported by the loop.
  // The first one found is kept.
  std::optional<ErrorKind> failure;
  auto x_at = [&](std::uint64_t obs, std::size_t l) -> double {
    const Value* cell;
    if (k == 1) {
      cell = &na->at(obs / na->cols, obs % na->cols);
    } else if (in.row_flag) {
      cell = &na->at(l, obs);
    } else {
      cell = &na->at(obs, l);
    }
    if (!cell->is_number()) {
      if (!failure) failure = not_a_number(*cell);
      return 0;
    }
    return cell->as_number();
  };
  for (std::uint64_t obs = 0; obs < total; ++obs) {
    cells.push_back(predict([&](std::size_t l) { return x_at(obs, l); }));
    // The prediction just pushed used 0 in place of the bad value; returning here discards it with
    // the rest of cells.
    if (failure) return Err{*failure};
  }
  return array_result(out_rows, out_cols, std::move(cells));
}

// The boolean selects the exponential model, which takes logarithms on the way in and exponentials
// on the way out.
FnResult fn_linest(Args args, CallContext&) { return linest_logest(args, false); }
FnResult fn_logest(Args args, CallContext&) { return linest_logest(args, true); }
FnResult fn_trend(Args args, CallContext&) { return trend_growth(args, false); }
FnResult fn_growth(Args args, CallContext&) { return trend_growth(args, true); }

// ---- Discrete distributions ----
// Binomial, Poisson, hypergeometric, negative binomial, PROB and the hypothesis tests (t,
// chi-square, F, z).

Err<ErrorKind> statistics_num_error() { return Err{ErrorKind::Num}; }

// ---- Binomial ----

double binom_term(double k, double n, double p) {
  // Works with logarithms because the factorials overflow long before the probability does. It
  // needs 0 < p < 1, since log(0) is infinite. For k = 2, n = 4, p = 0.5 it is 6 · 0.5⁴ = 0.375.
  return std::exp(ln_gamma(n + 1) - ln_gamma(k + 1) - ln_gamma(n - k + 1) + k * std::log(p) +
                  (n - k) * std::log(1 - p));
}

double binom_pmf(double k, double n, double p) {
  if (k < 0 || k > n) return 0;
  // At p = 0 or 1 the logarithmic form would multiply 0 by an infinity and give NaN, so both
  // certain cases are answered directly.
  if (p == 0) return k == 0 ? 1 : 0;
  if (p == 1) return k == n ? 1 : 0;
  return binom_term(k, n, p);
}

// The probability of at most k successes.
double binom_cdf(double k, double n, double p) {
  // Below zero and from n upward the answer is known, which also keeps n − k positive for the
  // incomplete beta call.
  if (k < 0) return 0;
  if (k >= n) return 1;
  if (n > 10000) {
    // Here 0 ≤ k < n. With p = 0 there are no successes, so at most k is certain; with p = 1 there
    // are n of them, so it is impossible.
    if (p == 0) return 1;
    if (p == 1) return 0;
    // The binomial sum equals the regularized incomplete beta function at 1 − p with parameters n
    // − k and k + 1, so a large n needs no loop over its terms.
    return incomplete_beta(1 - p, n - k, k + 1);
  }
  double sum = 0;
  for (double i = 0; i <= k; i += 1) sum += binom_pmf(i, n, p);
  // Rounded terms can add up to slightly more than 1, which is cut off.
  return std::min(sum, 1.0);
}

FnResult fn_binom_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 3));
  // Counts are cut to whole numbers before the range check, so 10.9 trials are 10.
  const double k = std::trunc((a)[0]);
  const double n = std::trunc((a)[1]);
  const double p = (a)[2];
  if (k < 0 || k > n || p < 0 || p > 1) return statistics_num_error();
  return Value::number(cumulative ? binom_cdf(k, n, p) : binom_pmf(k, n, p));
}

FnResult fn_binom_dist_range(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  const double n = std::trunc((a)[0]);
  const double p = (a)[1];
  const double s = std::trunc((a)[2]);
  // Without a second count the range shrinks to s alone, and the result is the probability of
  // exactly s successes.
  double s2 = s;
  if (arg_given(args, 3)) {
    QUORVEL_TRY(auto v, number_arg(args, 3));
    s2 = std::trunc(v);
  }
  // The limit on n keeps the counts within the range where a double can be raised by exactly 1, so
  // the loop below advances and ends.
  if (n < 0 || n > 1e15 || s > n || s2 > n || p < 0 || p > 1 || s < 0 || s > s2) return statistics_num_error();
  // A wide range is the difference of two cumulative values. The lower one is taken at s − 1 so
  // that s itself is included; for s = 0 it is 0.
  if (s2 - s > 10000) return Value::number(binom_cdf(s2, n, p) - binom_cdf(s - 1, n, p));
  double sum = 0;
  for (double i = s; i <= s2; i += 1) sum += binom_pmf(i, n, p);
  return Value::number(sum);
}

// Searches for the smallest count whose cumulative probability reaches alpha, which works because
// that probability does not fall as the count grows.
FnResult fn_binom_inv(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  const double n = std::trunc((a)[0]);
  const double p = (a)[1];
  const double alpha = (a)[2];
  if (n < 0 || p < 0 || p > 1 || alpha < 0 || alpha > 1) return statistics_num_error();
  // Answers 0 directly, so the search can start with lo known to fall short of alpha.
  if (binom_cdf(0, n, p) >= alpha) return Value::number(0);
  double lo = 0;
  double hi = n;
  // lo stays below alpha and hi reaches it, since the value at n is 1. For n = 4, p = 0.5, alpha =
  // 0.6 the midpoints are 2 (0.6875, hi = 2) and 1 (0.3125, lo = 1), and the result is 2.
  while (n > 1 && hi - lo > 1) {
    const double mid = std::floor((lo + hi) / 2);
    if (binom_cdf(mid, n, p) >= alpha) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return Value::number(hi);
}

// ---- Poisson ----

FnResult fn_poisson_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<2>(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 2));
  const double k = std::trunc((a)[0]);
  const double lambda = (a)[1];
  if (k < 0 || lambda < 0) return statistics_num_error();
  if (cumulative) {
    // The logarithm of a zero mean is infinite; with that mean the count is certainly 0, so the
    // cumulative value is 1.
    if (lambda == 0) return Value::number(1);
    // For large counts the sum is replaced by its closed form, the upper regularized gamma
    // function with parameter k + 1 at lambda.
    if (k > 1000) return Value::number(gamma_q(k + 1, lambda));
    double sum = 0;
    // Terms are formed through logarithms so that neither the power nor the factorial overflows.
    // For k = 2 and lambda = 2 they add up to e⁻² · (1 + 2 + 2), about 0.677.
    for (double i = 0; i <= k; i += 1) sum += std::exp(i * std::log(lambda) - lambda - ln_gamma(i + 1));
    return Value::number(std::min(sum, 1.0));
  }
  if (lambda == 0) return Value::number(k == 0 ? 1 : 0);
  return Value::number(std::exp(k * std::log(lambda) - lambda - ln_gamma(k + 1)));
}

// ---- Hypergeometric and negative binomial ----

double ln_choose(double n, double k) { return ln_gamma(n + 1) - ln_gamma(k + 1) - ln_gamma(n - k + 1); }

FnResult fn_hypgeom_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<4>(args));
  bool cumulative = false;
  // HYPGEOMDIST is registered with four arguments and reaches this code without a flag, so it gets
  // the probability of the exact count.
  if (args.size() >= 5) {
    QUORVEL_TRY(auto flag, bool_arg(args, 4));
    cumulative = flag;
  }
  const double k = std::trunc((a)[0]);
  const double n = std::trunc((a)[1]);
  const double big_k = std::trunc((a)[2]);
  const double big_n = std::trunc((a)[3]);
  // A sample cannot hold more successes than its own size or than the population has, and neither
  // part can exceed the population.
  if (k > std::min(n, big_k) || big_k > big_n || n > big_n || k < 0 || n <= 0 || big_k <= 0 || big_n <= 0) {
    return statistics_num_error();
  }
  // The fewest successes the sample can contain. Drawing 8 from 10 of which 5 are successes leaves
  // room for 5 failures, so at least 3 successes are drawn.
  const double lo = std::max(0.0, n - big_n + big_k);
  if (k < lo) return statistics_num_error();
  const double ln_total = ln_choose(big_n, n);
  // The ways to choose i successes and n − i failures over all samples, in logarithms. With n = 2,
  // 3 successes in a population of 5 and i = 1 it is 3 · 2 / 10 = 0.6. ln_total does not depend on
  // i and is computed once.
  auto pmf = [&](double i) { return std::exp(ln_choose(big_k, i) + ln_choose(big_n - big_k, n - i) - ln_total); };
  if (!cumulative) return Value::number(pmf(k));
  // Limits the loop to about a million terms and refuses a start so large that adding 1 no longer
  // changes it, which would keep the loop from ending.
  if (k - lo > 1'000'000 || lo + 1 == lo) return statistics_num_error();
  double sum = 0;
  // Starts at lo, as smaller counts are impossible and would put negative values into ln_choose.
  for (double i = lo; i <= k; i += 1) sum += pmf(i);
  return Value::number(std::min(sum, 1.0));
}

FnResult fn_negbinom_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  bool cumulative = false;
  // NEGBINOMDIST passes three arguments and so gets the probability of exactly f failures.
  if (args.size() >= 4) {
    QUORVEL_TRY(auto flag, bool_arg(args, 3));
    cumulative = flag;
  }
  const double f = std::trunc((a)[0]);
  const double s = std::trunc((a)[1]);
  const double p = (a)[2];
  if (f < 0 || s < 1 || p < 0 || p > 1) return statistics_num_error();
  // At most f failures before the s-th success is the regularized incomplete beta function at p
  // with parameters s and f + 1. A zero chance of success gives 0.
  if (cumulative) return Value::number(p == 0 ? 0 : incomplete_beta(p, s, f + 1));
  // Keeps log(0) out of the formula below. When success is certain there are no failures, so f = 0
  // has probability 1.
  if (p == 0 || p == 1) return Value::number(f == 0 && p == 1 ? 1 : 0);
  // The last trial is a success, so the arrangements concern the other f + s − 1. For f = 2, s =
  // 3, p = 0.5 this is 6 · 0.5⁵ = 0.1875.
  return Value::number(std::exp(ln_choose(f + s - 1, s - 1) + s * std::log(p) + f * std::log(1 - p)));
}

// ---- PROB and the tests ----

FnResult fn_prob(Args args, CallContext&) {
  // The first list holds the values and the second their probabilities; positions where either is
  // not a number are left out before the checks below.
  QUORVEL_TRY(auto pairs, paired_numbers(args, 0, 1));
  QUORVEL_TRY(auto lower, number_arg(args, 2));
  // Without an upper limit the interval is the single point lower, so the result is the
  // probability of exactly that value.
  double upper = lower;
  if (arg_given(args, 3)) {
    QUORVEL_TRY(auto v, number_arg(args, 3));
    upper = v;
  }
  const NumberList& xs = pairs.x;
  const NumberList& ps = pairs.y;
  for (double p : ps) {
    // A probability of 0 is refused along with negative ones.
    if (p <= 0 || p > 1) return statistics_num_error();
  }
  if (ps.empty()) return statistics_num_error();
  // The probabilities must add up to 1 within a tolerance, because decimal fractions are inexact
  // in binary: ten times 0.1 falls just short of 1.
  if (std::fabs(list_sum(ps) - 1) > 1e-7) return statistics_num_error();
  double sum = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // Both limits are included. For values 0 to 3 with probabilities 0.2, 0.3, 0.1, 0.4 and limits
    // 1 and 3 the sum is 0.8. Limits in reverse order match nothing and give 0.
    if (lower <= xs[i] && xs[i] <= upper) sum += ps[i];
  }
  return Value::number(sum);
}

FnResult fn_t_test(Args args, CallContext&) {
  // Tails and type are read and checked before the samples, so an invalid choice is reported ahead
  // of errors in the data.
  QUORVEL_TRY(auto tails_arg, number_arg(args, 2));
  QUORVEL_TRY(auto type_arg, number_arg(args, 3));
  const double tails = std::trunc(tails_arg);
  const double type = std::trunc(type_arg);
  if ((tails != 1 && tails != 2) || type < 1 || type > 3) return statistics_num_error();
  double t;
  double df;
  // Type 1 tests the differences of paired values; types 2 and 3 compare two separate samples. The
  // branches set t and df, and the probability is computed once at the end.
  if (type == 1) {
    QUORVEL_TRY(auto pairs, paired_numbers(args, 0, 1));
    NumberList d(pairs.x.size());
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = pairs.x[i] - pairs.y[i];
    // sample_variance gives #DIV/0! for fewer than two pairs. Differences that are all equal have
    // zero variance and are refused next.
    QUORVEL_TRY(auto v, sample_variance(d));
    if (v == 0) return Err{ErrorKind::Div0};
    const auto n = static_cast<double>(d.size());
    // The mean difference over its standard error. Differences 1, 2, 3 have mean 2 and variance 1,
    // so t = 2 · √3, about 3.46, with 2 degrees of freedom.
    t = list_mean(d) / (std::sqrt(v) / std::sqrt(n));
    df = n - 1;
  } else {
    // The samples are collected separately, so they may differ in length.
    QUORVEL_TRY(auto first, collect(args[0].value));
    QUORVEL_TRY(auto second, collect(args[1].value));
    QUORVEL_TRY(auto v1, sample_variance(first));
    QUORVEL_TRY(auto v2, sample_variance(second));
    const auto n1 = static_cast<double>(first.size());
    const auto n2 = static_cast<double>(second.size());
    double s;
    if (type == 2) {
      df = n1 + n2 - 2;
      // Type 2 assumes a common variance and pools the two estimates, weighted by their degrees of
      // freedom.
      s = (1 / n1 + 1 / n2) * ((n1 - 1) * v1 + (n2 - 1) * v2) / df;
    } else {
      const double q1 = v1 / n1;
      const double q2 = v2 / n2;
      s = q1 + q2;
      // Type 3 allows unequal variances and approximates the degrees of freedom, which need not be
      // whole. Two samples of 3 with variance 1 have q1 = q2 = 1/3 and give 4, the same as the
      // pooled form.
      df = s * s / (q1 * q1 / (n1 - 1) + q2 * q2 / (n2 - 1));
    }
    // Two constant samples have no spread to measure their difference against.
    if (s == 0) return Err{ErrorKind::Div0};
    t = (list_mean(first) - list_mean(second)) / std::sqrt(s);
  }
  // t enters as a square, so its sign does not matter. The incomplete beta value is the two-tailed
  // probability; tails / 2 keeps all of it or half.
  return Value::number(tails * incomplete_beta(df / (df + t * t), df / 2, 0.5) / 2);
}

FnResult fn_chisq_test(Args args, CallContext&) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  const core::SharedArray actual = value_as_array(args[0].value);
  const core::SharedArray expected = value_as_array(args[1].value);
  // Both dimensions must match, since the shape decides the degrees of freedom; an equal number of
  // cells is not enough.
  if (actual->rows != expected->rows || actual->cols != expected->cols) return Err{ErrorKind::NA};
  const std::uint64_t rows = actual->rows;
  const std::uint64_t cols = actual->cols;
  double chi = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      const Value& av = actual->at(r, c);
      const Value& ev = expected->at(r, c);
      if (av.is_error()) return Err{av.as_error()};
      if (ev.is_error()) return Err{ev.as_error()};
      // A position without two numbers adds nothing to the sum, while the degrees of freedom still
      // come from the full shape.
      if (av.is_number() && ev.is_number()) {
        const double e = ev.as_number();
        if (e == 0) return Err{ErrorKind::Div0};
        const double d = av.as_number() - e;
        // The squared deviation relative to the expected count. Actual 12, 8 against expected 10,
        // 10 gives 0.4 + 0.4 = 0.8.
        chi += d * d / e;
      }
    }
  }
  // A table loses one row and one column, so 3 × 4 cells have 6 degrees of freedom. A single row
  // or column loses one cell, so five cells have 4.
  const double df =
      rows >= 2 && cols >= 2 ? static_cast<double>((rows - 1) * (cols - 1)) : static_cast<double>(rows * cols) - 1;
  // A single cell leaves no degree of freedom.
  if (df == 0) return Err{ErrorKind::NA};
  return Value::number(gamma_q(df / 2, chi / 2));
}

FnResult fn_f_test(Args args, CallContext&) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto first, collect(args[0].value));
  QUORVEL_TRY(auto second, collect(args[1].value));
  // This length check is what makes the two dereferences below valid, because sample_variance
  // returns an error for fewer than two numbers.
  if (first.size() < 2 || second.size() < 2) return Err{ErrorKind::Div0};
  const double v1 = *sample_variance(first);
  const double v2 = *sample_variance(second);
  if (v1 == 0 || v2 == 0) return Err{ErrorKind::Div0};
  const double f = v1 / v2;
  const auto d1 = static_cast<double>(first.size() - 1);
  const auto d2 = static_cast<double>(second.size() - 1);
  // The probability that an F value lies below f. With variances 4 and 1 and three numbers in each
  // sample, f is 4 and c = 8 / 10 = 0.8.
  const double c = f <= 0 ? 0 : incomplete_beta(f * d1 / (f * d1 + d2), d1 / 2, d2 / 2);
  // The smaller tail is doubled, so exchanging the samples gives the same result: 0.8 and 0.2 both
  // lead to 0.4.
  const double tail = c < 1 - c ? c : 1 - c;
  const double result = 2 * tail;
  return Value::number(result > 1 ? 1 : result);
}

FnResult fn_z_test(Args args, CallContext&) {
  if (args.empty()) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto xs, collect(args[0].value));
  QUORVEL_TRY(auto x, number_arg(args, 1));
  if (xs.empty()) return Err{ErrorKind::NA};
  const auto n = static_cast<double>(xs.size());
  double sigma;
  // A given sigma is taken as known; otherwise it is estimated from the sample.
  if (arg_given(args, 2)) {
    QUORVEL_TRY(auto s, number_arg(args, 2));
    if (s <= 0) return statistics_num_error();
    sigma = s;
  } else {
    // With two or more numbers sample_variance holds a value, so it can be dereferenced on the
    // next line.
    if (xs.size() == 1) return Err{ErrorKind::Div0};
    sigma = std::sqrt(*sample_variance(xs));
    if (sigma == 0) return Err{ErrorKind::Div0};
  }
  const double z = (list_mean(xs) - x) / (sigma / std::sqrt(n));
  // The right tail: the chance of a mean at least this large. For a mean of 5, x = 4, sigma 2 and
  // 16 numbers z is 1 / 0.5 = 2, and the result is about 0.023.
  return Value::number(1 - normal_cdf(z));
}

// ---- Continuous distributions ----
// Normal, lognormal, exponential, Weibull, gamma, Student t, chi-square, F and beta, with
// their inverses and the related transforms.

constexpr double LIMIT = 1e60;

// ---- The normal family ----

FnResult fn_norm_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 3));
  const auto [x, mean, sd] = a;
  if (sd <= 0) return statistics_num_error();
  const double z = (x - mean) / sd;
  // The density of z is divided by sd because the variable was rescaled; the cumulative
  // probability needs no such factor.
  return Value::number(cumulative ? normal_cdf(z) : normal_density(z) / sd);
}

FnResult fn_norm_inv(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  const auto [p, mean, sd] = a;
  // The quantiles at 0 and 1 are infinite, so both ends are refused.
  if (p <= 0 || p >= 1 || sd <= 0) return statistics_num_error();
  return Value::number(mean + sd * inverse_normal_cdf(p));
}

FnResult fn_norm_s_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto z, number_arg(args, 0));
  // NORMSDIST is registered with one argument and gets the cumulative form by default; NORM.S.DIST
  // supplies the flag.
  QUORVEL_TRY(auto cumulative, args.size() >= 2 ? bool_arg(args, 1) : ArgResult<bool>(true));
  return Value::number(cumulative ? normal_cdf(z) : normal_density(z));
}

FnResult fn_norm_s_inv(double p) {
  // Takes a plain number, since the table wraps it in of_number, and leaves the range check to
  // this line.
  if (p <= 0 || p >= 1) return statistics_num_error();
  return Value::number(inverse_normal_cdf(p));
}

FnResult fn_lognorm_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  // LOGNORMDIST has three arguments and no flag, which selects the cumulative form.
  QUORVEL_TRY(auto cumulative, args.size() >= 4 ? bool_arg(args, 3) : ArgResult<bool>(true));
  const auto [x, mean, sd] = a;
  // The logarithm needs a positive x, so 0 is refused as well.
  if (x <= 0 || sd <= 0) return statistics_num_error();
  const double z = (std::log(x) - mean) / sd;
  // Going from ln x back to x adds the factor 1 / x to the density, next to the usual 1 / sd.
  return Value::number(cumulative ? normal_cdf(z) : normal_density(z) / (x * sd));
}

FnResult fn_lognorm_inv(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  const auto [p, mean, sd] = a;
  if (p <= 0 || p >= 1 || sd <= 0) return statistics_num_error();
  // The quantile of ln x, raised back through exp. With p = 0.5 it is exp(mean), the median.
  return Value::number(std::exp(mean + sd * inverse_normal_cdf(p)));
}

FnResult fn_phi(double x) { return Value::number(normal_density(x)); }

// The probability between 0 and z is erf(z / √2) / 2, negative for negative z. It is computed
// directly instead of subtracting 0.5 from the cumulative value, which would lose digits near 0.
// For z = 1 it is about 0.341.
FnResult fn_gauss(double z) {
  const double a = z / 1.4142135623730951;
  if (std::isnan(a)) return statistics_num_error();
  if (a == 0) return Value::number(0);
  double erf;
  // Small arguments use the series; larger ones use the identity erf(|a|) = P(1/2, a²). Squaring
  // loses the sign, so it is put back afterwards.
  if (std::fabs(a) < 0.5) {
    erf = erf_series(a);
  } else {
    erf = gamma_p(0.5, a * a);
    if (a < 0) erf = -erf;
  }
  return Value::number(erf * 0.5);
}

FnResult fn_confidence_norm(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  const auto [alpha, sd, size] = a;
  // The sample size is cut to a whole number before it is checked, so 0.9 counts as 0 and is
  // refused.
  const double n = std::trunc(size);
  if (alpha <= 0 || alpha >= 1 || sd <= 0 || n < 1) return statistics_num_error();
  // Half of alpha lies in each tail. For alpha = 0.05 the quantile is about 1.96, so a deviation
  // of 10 with 25 observations gives 1.96 · 10 / 5 = 3.92.
  return Value::number(sd * inverse_normal_cdf(1 - alpha / 2) / std::sqrt(n));
}

// ---- Exponential, Weibull, Fisher ----

FnResult fn_expon_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<2>(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 2));
  const auto [x, lambda] = a;
  if (x < 0 || lambda <= 0) return statistics_num_error();
  const double d = -lambda * x;
  // expm1 keeps the digits of a small probability: for lambda · x = 1e-20, 1 − exp(d) would round
  // to 0, while this gives 1e-20.
  return Value::number(cumulative ? -std::expm1(d) : lambda * std::exp(d));
}

FnResult fn_weibull_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 3));
  const auto [x, alpha, beta] = a;
  if (x < 0 || alpha <= 0 || beta <= 0) return statistics_num_error();
  const double u = std::pow(x / beta, alpha);
  // As in the exponential case, expm1 avoids subtracting two numbers close to 1. With alpha = 1
  // the distribution is the exponential one with rate 1 / beta.
  if (cumulative) return Value::number(-std::expm1(-u));
  return Value::number((alpha / std::pow(beta, alpha)) * std::pow(x, alpha - 1) * std::exp(-u));
}

FnResult fn_fisher(double x) {
  // At ±1 the quotient below is zero or divides by zero, so its logarithm would be infinite.
  if (std::fabs(x) >= 1) return statistics_num_error();
  // This is the inverse hyperbolic tangent; fn_fisherinv undoes it with tanh. For x = 0.5 it is
  // 0.5 · ln 3, about 0.549.
  return Value::number(0.5 * std::log((1 + x) / (1 - x)));
}

FnResult fn_fisherinv(double y) { return Value::number(std::tanh(y)); }

// ---- Gamma ----

FnResult fn_gamma(double x) { return Value::number(gamma_fn(x)); }

FnResult fn_gammaln(double x) {
  // ln_gamma is called here for positive arguments only; zero and negative ones give #NUM!.
  if (x <= 0) return statistics_num_error();
  return Value::number(ln_gamma(x));
}

FnResult fn_gamma_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 3));
  const auto [x, alpha, beta] = a;
  if (x < 0 || alpha <= 0 || beta <= 0) return statistics_num_error();
  // beta is a scale, so dividing by it reduces the problem to the standard gamma distribution.
  if (cumulative) return Value::number(gamma_p(alpha, x / beta));
  // log(0) rules out the general formula at x = 0, so the limit is given by shape: infinite below
  // alpha 1 and therefore refused, 1 / beta at exactly 1, and 0 above.
  if (x == 0) {
    if (alpha < 1) return statistics_num_error();
    return Value::number(alpha == 1 ? 1 / beta : 0);
  }
  return Value::number(std::exp((alpha - 1) * std::log(x) - x / beta - alpha * std::log(beta) - ln_gamma(alpha)));
}

FnResult fn_gamma_inv(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  const auto [p, alpha, beta] = a;
  if (p < 0 || p >= 1 || alpha <= 0 || beta <= 0) return statistics_num_error();
  // The cumulative probability is 0 at x = 0, so this end needs no search.
  if (p == 0) return Value::number(0);
  // The mean of the distribution, alpha · beta, serves as the first upper end for the search. The
  // negated comparison below raises tiny values, and a NaN too, to 0.001.
  double hi = alpha * beta;
  if (!(hi > 0.001)) hi = 0.001;
  // The closure gets its own copies of the two parameters and leaves x as the one unknown.
  auto target = [alpha = alpha, beta = beta](double x) { return gamma_p(alpha, x / beta); };
  return Value::number(bracket_and_bisect(target, p, 0, hi, LIMIT));
}

// ---- Student t ----

// I_t: twice the probability beyond |t| in one tail.
double t_tail(double t, double df) { return incomplete_beta(df / (df + t * t), df / 2, 0.5); }

double t_cdf(double x, double df) {
  // t_tail covers both sides of ±x, so half of it is cut off on the side where x lies. For x = 1
  // and df = 1 it is 0.5, and the result is 1 − 0.25 = 0.75.
  const double i = t_tail(x, df);
  return x >= 0 ? 1 - i / 2 : i / 2;
}

// The t ≥ 0 whose one-tail probability is q.
double t_quantile(double q, double df) {
  // This function falls from 0.5 at x = 0 toward 0, so q has to lie below 0.5; callers use the
  // symmetry of the distribution to ensure that.
  auto target = [df](double x) { return t_tail(x, df) / 2; };
  return bracket_and_bisect(target, q, 0, 1, LIMIT);
}

// x and the truncated degrees of freedom, df < 1 refused before anything else is read.
ArgResult<std::array<double, 2>> x_and_df(Args args) {
  // The t and chi-square functions read their first two arguments here, the inverses with a
  // probability in place of x. Degrees of freedom of 4.9 become 4.
  QUORVEL_TRY(auto a, read_numbers<2>(args));
  (a)[1] = std::trunc((a)[1]);
  if ((a)[1] < 1) return Err{ErrorKind::Num};
  return a;
}

FnResult fn_t_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 2));
  const auto [x, df] = a;
  if (cumulative) return Value::number(t_cdf(x, df));
  // The density is assembled in logarithms, because the two gamma values overflow for large df
  // although their ratio stays moderate.
  return Value::number(std::exp(ln_gamma((df + 1) / 2) - ln_gamma(df / 2) - 0.5 * std::log(3.141592653589793 * df) -
                                ((df + 1) / 2) * std::log(1 + x * x / df)));
}

FnResult fn_t_dist_2t(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  const auto [x, df] = a;
  // The two-tailed form is defined for distances from 0, so a negative x is refused; T.DIST.RT
  // accepts one.
  if (x < 0) return statistics_num_error();
  return Value::number(t_tail(x, df));
}

FnResult fn_t_dist_rt(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  const auto [x, df] = a;
  return Value::number(1 - t_cdf(x, df));
}

FnResult fn_tdist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  QUORVEL_TRY(auto tails_arg, number_arg(args, 2));
  const auto [x, df] = a;
  const double tails = std::trunc(tails_arg);
  // The number of tails is cut to a whole number first, so 2.7 means 2.
  if (x < 0 || (tails != 1 && tails != 2)) return statistics_num_error();
  // With one tail this is half of the two-sided probability, with two tails all of it.
  return Value::number(tails * t_tail(x, df) / 2);
}

FnResult fn_t_inv(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  const auto [p, df] = a;
  if (p <= 0 || p >= 1) return statistics_num_error();
  // The lower half is the mirror image of the upper one: for p = 0.25 and df = 1 the search finds
  // 1 and the result is −1.
  if (p < 0.5) return Value::number(-t_quantile(p, df));
  // The median is exactly 0 by symmetry and is returned without a search.
  if (p == 0.5) return Value::number(0);
  // Hands over the probability beyond the point, which is what t_quantile expects.
  return Value::number(t_quantile(1 - p, df));
}

FnResult fn_t_inv_2t(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  const auto [p, df] = a;
  if (p <= 0 || p > 1) return statistics_num_error();
  // All the probability lies outside ±0, so p = 1 gives 0.
  if (p == 1) return Value::number(0);
  // p covers both tails and t_quantile takes one, hence the half.
  return Value::number(t_quantile(p / 2, df));
}

FnResult fn_confidence_t(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  const auto [alpha, sd, size] = a;
  const double n = std::trunc(size);
  if (alpha <= 0 || alpha >= 1 || sd <= 0 || n < 1) return statistics_num_error();
  // One observation leaves no degree of freedom, so this case gives #DIV/0! instead of the #NUM!
  // of the range check.
  if (n == 1) return Err{ErrorKind::Div0};
  // As fn_confidence_norm, but with the quantile of Student's t for n − 1, which is wider for
  // small samples.
  return Value::number(sd * t_quantile(alpha / 2, n - 1) / std::sqrt(n));
}

// ---- Chi-square ----

FnResult fn_chisq_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 2));
  const auto [x, df] = a;
  if (x < 0 || df > 1e10) return statistics_num_error();
  // Chi-square is the gamma distribution with shape df / 2 and scale 2, which explains the two
  // halves.
  if (cumulative) return Value::number(gamma_p(df / 2, x / 2));
  // The general formula takes log(x), so 0 is handled apart: the density is unbounded for df = 1,
  // exactly 0.5 for df = 2 and 0 for more.
  if (x == 0) {
    if (df < 2) return statistics_num_error();
    return Value::number(df == 2 ? 0.5 : 0);
  }
  // The constant is ln 2, from the factor 2^(df / 2) in the denominator of the density.
  return Value::number(std::exp((df / 2 - 1) * std::log(x) - x / 2 - (df / 2) * 0.6931471805599453 - ln_gamma(df / 2)));
}

FnResult fn_chisq_dist_rt(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_df(args));
  const auto [x, df] = a;
  if (x < 0 || df > 1e10) return statistics_num_error();
  // Calls the upper function directly; 1 minus the lower one would lose the digits of a small
  // tail.
  return Value::number(gamma_q(df / 2, x / 2));
}

FnResult chisq_inv(Args args, bool right_tail) {
  QUORVEL_TRY(auto a, x_and_df(args));
  const auto [p, df] = a;
  // The excluded end is the one whose quantile is infinite: 0 for the right tail and 1 for the
  // left.
  if (right_tail ? (p <= 0 || p > 1) : (p < 0 || p >= 1)) return statistics_num_error();
  if (df > 1e10) return statistics_num_error();
  // The other end belongs to x = 0 and is answered exactly.
  if (p == (right_tail ? 1 : 0)) return Value::number(0);
  // The mean of the distribution is df, which makes it a natural first upper end for the search.
  const double hi = df < 1 ? 1 : df;
  if (right_tail) {
    // gamma_q falls as x grows and gamma_p rises; searching on the matching tail keeps the
    // precision of a small p.
    auto target = [df = df](double x) { return gamma_q(df / 2, x / 2); };
    return Value::number(bracket_and_bisect(target, p, 0, hi, LIMIT));
  }
  auto target = [df = df](double x) { return gamma_p(df / 2, x / 2); };
  return Value::number(bracket_and_bisect(target, p, 0, hi, LIMIT));
}

// ---- F ----

// x and the truncated degrees of freedom; either outside 1 … 1e10 (exclusive) refused first.
ArgResult<std::array<double, 3>> x_and_dfs(Args args) {
  // Serves the F functions as x_and_df serves the others, with both degrees of freedom cut to
  // whole numbers before the check.
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  (a)[1] = std::trunc((a)[1]);
  (a)[2] = std::trunc((a)[2]);
  for (std::size_t i = 1; i < 3; ++i) {
    if ((a)[i] < 1 || (a)[i] >= 1e10) return Err{ErrorKind::Num};
  }
  return a;
}

double f_lower(double x, double d1, double d2) {
  // No probability lies at or below 0; f_upper returns the complementary 1 for the same x.
  if (x <= 0) return 0;
  // The F probability is an incomplete beta value at x · d1 / (x · d1 + d2). For x = 3 and d1 = d2
  // = 2 that is 6 / 8 with both parameters 1, so the result is 0.75.
  return incomplete_beta(x * d1 / (x * d1 + d2), d1 / 2, d2 / 2);
}

double f_upper(double x, double d1, double d2) {
  if (x <= 0) return 1;
  // Uses the mirrored argument and exchanged parameters instead of 1 − f_lower, so a small upper
  // tail keeps its digits. For x = 3 and d1 = d2 = 2 it is 2 / 8 = 0.25.
  return incomplete_beta(d2 / (x * d1 + d2), d2 / 2, d1 / 2);
}

FnResult fn_f_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_dfs(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 3));
  const auto [x, d1, d2] = a;
  if (x < 0) return statistics_num_error();
  if (cumulative) return Value::number(f_lower(x, d1, d2));
  // At x = 0 the density depends on d1 alone: unbounded for 1, equal to 1 for 2, and 0 from 3 up.
  if (x == 0) {
    if (d1 < 2) return statistics_num_error();
    return Value::number(d1 == 2 ? 1 : 0);
  }
  // Written in logarithms, since powers with large degrees of freedom would overflow or vanish
  // before they are combined.
  return Value::number(std::exp((d1 / 2 - 1) * std::log(x) + (d1 / 2) * std::log(d1 / d2) -
                                ((d1 + d2) / 2) * std::log(1 + x * d1 / d2) - ln_beta(d1 / 2, d2 / 2)));
}

FnResult fn_f_dist_rt(Args args, CallContext&) {
  QUORVEL_TRY(auto a, x_and_dfs(args));
  const auto [x, d1, d2] = a;
  if (x < 0) return statistics_num_error();
  return Value::number(f_upper(x, d1, d2));
}

// Follows chisq_inv: refuse the end with an infinite quantile, answer the end at 0 directly, and
// search on the tail that p describes.
FnResult f_inv(Args args, bool right_tail) {
  QUORVEL_TRY(auto a, x_and_dfs(args));
  const auto [p, d1, d2] = a;
  if (right_tail ? (p <= 0 || p > 1) : (p < 0 || p >= 1)) return statistics_num_error();
  if (p == (right_tail ? 1 : 0)) return Value::number(0);
  if (right_tail) {
    auto target = [d1 = d1, d2 = d2](double x) { return f_upper(x, d1, d2); };
    // The search starts from the interval 0 to 1 whatever the degrees of freedom, with LIMIT as
    // the last argument.
    return Value::number(bracket_and_bisect(target, p, 0, 1, LIMIT));
  }
  auto target = [d1 = d1, d2 = d2](double x) { return f_lower(x, d1, d2); };
  return Value::number(bracket_and_bisect(target, p, 0, 1, LIMIT));
}

// ---- Beta ----

// The optional bounds A and B at positions i and i + 1 (defaults 0 and 1).
ArgResult<std::array<double, 2>> beta_bounds(Args args, std::size_t i) {
  std::array<double, 2> bounds{0, 1};
  for (std::size_t j = 0; j < 2; ++j) {
    // The bounds are optional one by one, so B can be given while A is left out and keeps its
    // default of 0.
    if (!arg_given(args, i + j)) continue;
    QUORVEL_TRY(auto v, number_arg(args, i + j));
    bounds[j] = v;
  }
  return bounds;
}

// The density at an end of the interval, where the general formula would take log(0). shape is the
// parameter that governs that end. Refusal has its own flag because 0 is a legitimate density.
double beta_end_density(double shape, double alpha, double beta, double width, bool& refused) {
  // Below 1 the density grows without bound toward this end.
  if (shape < 1) {
    refused = true;
    return 0;
  }
  // With shape 1 the power factor is 1 and the constant 1 / B(alpha, beta) remains. For alpha = 1,
  // beta = 3 that is 3, divided by the width of the interval.
  if (shape == 1) return std::exp(-ln_beta(alpha, beta)) / width;
  return 0;
}

FnResult fn_beta_dist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  QUORVEL_TRY(auto cumulative, bool_arg(args, 3));
  // The flag sits at position 3 here, so the bounds start at 4; BETADIST has no flag and its
  // bounds start at 3.
  QUORVEL_TRY(auto bounds, beta_bounds(args, 4));
  const auto [x, alpha, beta] = a;
  const auto [lo, hi] = bounds;
  if (lo >= hi || x < lo || x > hi || alpha <= 0 || beta <= 0) return statistics_num_error();
  const double width = hi - lo;
  // Maps the interval from lo to hi onto 0 to 1. The check above guarantees a positive width.
  const double z = (x - lo) / width;
  if (cumulative) return Value::number(incomplete_beta(z, alpha, beta));
  if (z > 0 && z < 1) {
    // Stretching the interval by width flattens the density by the same factor, hence the
    // division.
    return Value::number(std::exp((alpha - 1) * std::log(z) + (beta - 1) * std::log(1 - z) - ln_beta(alpha, beta)) /
                         width);
  }
  bool refused = false;
  // At the lower end alpha decides the limit, at the upper end beta.
  const double d = beta_end_density(z <= 0 ? alpha : beta, alpha, beta, width, refused);
  if (refused) return statistics_num_error();
  return Value::number(d);
}

FnResult fn_betadist(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  QUORVEL_TRY(auto bounds, beta_bounds(args, 3));
  const auto [x, alpha, beta] = a;
  const auto [lo, hi] = bounds;
  if (hi <= lo || x < lo || x > hi || alpha <= 0 || beta <= 0) return statistics_num_error();
  return Value::number(incomplete_beta((x - lo) / (hi - lo), alpha, beta));
}

FnResult fn_beta_inv(Args args, CallContext&) {
  QUORVEL_TRY(auto a, read_numbers<3>(args));
  QUORVEL_TRY(auto bounds, beta_bounds(args, 3));
  const auto [p, alpha, beta] = a;
  const auto [lo, hi] = bounds;
  // Unlike the normal inverses, p = 0 and p = 1 are allowed, because the distribution has finite
  // ends.
  if (lo >= hi || alpha <= 0 || beta <= 0 || p < 0 || p > 1) return statistics_num_error();
  double x;
  if (p == 0) {
    x = 0;
  } else if (p == 1) {
    x = 1;
  } else {
    auto target = [alpha = alpha, beta = beta](double v) { return incomplete_beta(v, alpha, beta); };
    // The solution cannot exceed 1, so the last argument is 1 here instead of LIMIT.
    x = bracket_and_bisect(target, p, 0, 1, 1);
  }
  // Stretches the result back to the caller's bounds. With alpha = beta = 1, p = 0.25 and bounds
  // 10 and 20 it is 10 + 10 · 0.25 = 12.5.
  return Value::number(lo + (hi - lo) * x);
}

// The boolean selects the right tail, where p is the probability above the result.
FnResult fn_chisq_inv(Args args, CallContext&) { return chisq_inv(args, false); }
FnResult fn_chisq_inv_rt(Args args, CallContext&) { return chisq_inv(args, true); }
FnResult fn_f_inv(Args args, CallContext&) { return f_inv(args, false); }
FnResult fn_f_inv_rt(Args args, CallContext&) { return f_inv(args, true); }

}  // namespace

// ---- The table ----

namespace {

// Argument kinds by position: data sets are marked AsIs and scalar parameters Lifted. The order
// must match the positions the implementations read.
constexpr ArgKind KINDS_DATA_LIFTED[] = {ArgKind::AsIs, ArgKind::Lifted};
constexpr ArgKind KINDS_DATA_LIFTED_LIFTED[] = {ArgKind::AsIs, ArgKind::Lifted, ArgKind::Lifted};
// RANK takes the number first and the list second, so the list is the middle entry.
constexpr ArgKind KINDS_RANK[] = {ArgKind::Lifted, ArgKind::AsIs, ArgKind::Lifted};
constexpr ArgKind KINDS_TWO_DATA_LIFTED[] = {ArgKind::AsIs, ArgKind::AsIs, ArgKind::Lifted, ArgKind::Lifted};
// FORECAST puts x ahead of the two data sets.
constexpr ArgKind KINDS_FORECAST[] = {ArgKind::Lifted, ArgKind::AsIs, ArgKind::AsIs};

// Has to be changed together with the table; the assertion after the table compares the two.
constexpr std::size_t STATISTICS_ROWS = 137;

// The family's rows, in the order the registry lists them.
constexpr FunctionEntry STATISTICS_TABLE[] = {
    {"AVERAGE", KINDS_AS_IS, "AVERAGE(number1, [number2], ...)", "Arithmetic mean of the numbers.", 1, UNLIMITED_ARGS,
     finish<fn_average>, FunctionCategory::Statistical, 0},
    {"AVERAGEA", KINDS_AS_IS, "AVERAGEA(value1, [value2], ...)",
     "Mean counting text as 0 and logical values as 1 or 0.", 1, UNLIMITED_ARGS, finish<fn_averagea>,
     FunctionCategory::Statistical, 0},
    {"MEDIAN", KINDS_AS_IS, "MEDIAN(number1, [number2], ...)", "Middle value of the numbers.", 1, UNLIMITED_ARGS,
     finish<fn_median>, FunctionCategory::Statistical, 0},
    {"MODE", KINDS_AS_IS, "MODE(number1, [number2], ...)", "Most frequently occurring number.", 1, UNLIMITED_ARGS,
     finish<fn_mode_sngl>, FunctionCategory::Compatibility, 0},
    {"MODE.SNGL", KINDS_AS_IS, "MODE.SNGL(number1, [number2], ...)", "Most frequently occurring number.", 1,
     UNLIMITED_ARGS, finish<fn_mode_sngl>, FunctionCategory::Statistical, 0},
    {"MODE.MULT", KINDS_AS_IS, "MODE.MULT(number1, [number2], ...)",
     "Vertical array of all the most frequent numbers.", 1, UNLIMITED_ARGS, finish<fn_mode_mult>,
     FunctionCategory::Statistical, 0},
    {"STDEV", KINDS_AS_IS, "STDEV(number1, [number2], ...)", "Sample standard deviation.", 1, UNLIMITED_ARGS,
     finish<fn_stdev_s>, FunctionCategory::Compatibility, 0},
    {"STDEV.S", KINDS_AS_IS, "STDEV.S(number1, [number2], ...)", "Sample standard deviation.", 1, UNLIMITED_ARGS,
     finish<fn_stdev_s>, FunctionCategory::Statistical, 0},
    {"STDEV.P", KINDS_AS_IS, "STDEV.P(number1, [number2], ...)", "Population standard deviation.", 1, UNLIMITED_ARGS,
     finish<fn_stdev_p>, FunctionCategory::Statistical, 0},
    {"STDEVP", KINDS_AS_IS, "STDEVP(number1, [number2], ...)", "Population standard deviation.", 1, UNLIMITED_ARGS,
     finish<fn_stdev_p>, FunctionCategory::Compatibility, 0},
    {"STDEVA", KINDS_AS_IS, "STDEVA(value1, [value2], ...)",
     "Sample standard deviation counting text as 0 and logicals as 1/0.", 1, UNLIMITED_ARGS, finish<fn_stdeva>,
     FunctionCategory::Statistical, 0},
    {"STDEVPA", KINDS_AS_IS, "STDEVPA(value1, [value2], ...)",
     "Population standard deviation counting text as 0 and logicals as 1/0.", 1, UNLIMITED_ARGS, finish<fn_stdevpa>,
     FunctionCategory::Statistical, 0},
    {"VAR", KINDS_AS_IS, "VAR(number1, [number2], ...)", "Sample variance.", 1, UNLIMITED_ARGS, finish<fn_var_s>,
     FunctionCategory::Compatibility, 0},
    {"VAR.S", KINDS_AS_IS, "VAR.S(number1, [number2], ...)", "Sample variance.", 1, UNLIMITED_ARGS, finish<fn_var_s>,
     FunctionCategory::Statistical, 0},
    {"VAR.P", KINDS_AS_IS, "VAR.P(number1, [number2], ...)", "Population variance.", 1, UNLIMITED_ARGS,
     finish<fn_var_p>, FunctionCategory::Statistical, 0},
    {"VARP", KINDS_AS_IS, "VARP(number1, [number2], ...)", "Population variance.", 1, UNLIMITED_ARGS,
     finish<fn_var_p>, FunctionCategory::Compatibility, 0},
    {"VARA", KINDS_AS_IS, "VARA(value1, [value2], ...)", "Sample variance counting text as 0 and logicals as 1/0.", 1,
     UNLIMITED_ARGS, finish<fn_vara>, FunctionCategory::Statistical, 0},
    {"VARPA", KINDS_AS_IS, "VARPA(value1, [value2], ...)",
     "Population variance counting text as 0 and logicals as 1/0.", 1, UNLIMITED_ARGS, finish<fn_varpa>,
     FunctionCategory::Statistical, 0},
    {"MIN", KINDS_AS_IS, "MIN(number1, [number2], ...)", "Smallest number (0 when there are none).", 0,
     UNLIMITED_ARGS, finish<fn_min>, FunctionCategory::Statistical, 0},
    {"MINA", KINDS_AS_IS, "MINA(value1, [value2], ...)", "Smallest value counting text as 0 and logicals as 1/0.", 1,
     UNLIMITED_ARGS, finish<fn_mina>, FunctionCategory::Statistical, 0},
    {"MAX", KINDS_AS_IS, "MAX(number1, [number2], ...)", "Largest number (0 when there are none).", 1, UNLIMITED_ARGS,
     finish<fn_max>, FunctionCategory::Statistical, 0},
    {"MAXA", KINDS_AS_IS, "MAXA(value1, [value2], ...)", "Largest value counting text as 0 and logicals as 1/0.", 1,
     UNLIMITED_ARGS, finish<fn_maxa>, FunctionCategory::Statistical, 0},
    {"LARGE", KINDS_DATA_LIFTED, "LARGE(array, k)", "The k-th largest number in a data set.", 2, 2, finish<fn_large>,
     FunctionCategory::Statistical, 0},
    {"SMALL", KINDS_DATA_LIFTED, "SMALL(array, k)", "The k-th smallest number in a data set.", 2, 2, finish<fn_small>,
     FunctionCategory::Statistical, 0},
    {"RANK", KINDS_RANK, "RANK(number, ref, [order])", "Rank of a number within a list.", 2, 3, finish<fn_rank_eq>,
     FunctionCategory::Compatibility, 0},
    {"RANK.EQ", KINDS_RANK, "RANK.EQ(number, ref, [order])",
     "Rank of a number within a list; ties share the top rank.", 2, 3, finish<fn_rank_eq>,
     FunctionCategory::Statistical, 0},
    {"RANK.AVG", KINDS_RANK, "RANK.AVG(number, ref, [order])",
     "Rank of a number within a list; ties get the average rank.", 2, 3, finish<fn_rank_avg>,
     FunctionCategory::Statistical, 0},
    {"PERCENTILE", KINDS_DATA_LIFTED, "PERCENTILE(array, k)", "k-th percentile, k from 0 to 1 inclusive.", 2, 2,
     finish<fn_percentile_inc>, FunctionCategory::Compatibility, 0},
    {"PERCENTILE.INC", KINDS_DATA_LIFTED, "PERCENTILE.INC(array, k)", "k-th percentile, k from 0 to 1 inclusive.", 2,
     2, finish<fn_percentile_inc>, FunctionCategory::Statistical, 0},
    {"PERCENTILE.EXC", KINDS_DATA_LIFTED, "PERCENTILE.EXC(array, k)", "k-th percentile, k strictly between 0 and 1.",
     2, 2, finish<fn_percentile_exc>, FunctionCategory::Statistical, 0},
    {"QUARTILE", KINDS_DATA_LIFTED, "QUARTILE(array, quart)", "Quartile (0–4) of a data set.", 2, 2,
     finish<fn_quartile_inc>, FunctionCategory::Compatibility, 0},
    {"QUARTILE.INC", KINDS_DATA_LIFTED, "QUARTILE.INC(array, quart)",
     "Quartile (0–4) of a data set, inclusive method.", 2, 2, finish<fn_quartile_inc>, FunctionCategory::Statistical,
     0},
    {"QUARTILE.EXC", KINDS_DATA_LIFTED, "QUARTILE.EXC(array, quart)",
     "Quartile (1–3) of a data set, exclusive method.", 2, 2, finish<fn_quartile_exc>, FunctionCategory::Statistical,
     0},
    {"PERCENTRANK", KINDS_DATA_LIFTED_LIFTED, "PERCENTRANK(array, x, [significance])",
     "Relative standing of a value as a fraction of the data set.", 2, 3, finish<fn_percentrank_inc>,
     FunctionCategory::Compatibility, 0},
    {"PERCENTRANK.INC", KINDS_DATA_LIFTED_LIFTED, "PERCENTRANK.INC(array, x, [significance])",
     "Relative standing of a value from 0 to 1 inclusive.", 2, 3, finish<fn_percentrank_inc>,
     FunctionCategory::Statistical, 0},
    {"PERCENTRANK.EXC", KINDS_DATA_LIFTED_LIFTED, "PERCENTRANK.EXC(array, x, [significance])",
     "Relative standing of a value strictly between 0 and 1.", 2, 3, finish<fn_percentrank_exc>,
     FunctionCategory::Statistical, 0},
    {"COUNT", KINDS_AS_IS, "COUNT(value1, [value2], ...)", "Counts the numbers.", 1, UNLIMITED_ARGS, finish<fn_count>,
     FunctionCategory::Statistical, 0},
    {"COUNTA", KINDS_AS_IS, "COUNTA(value1, [value2], ...)", "Counts the non-empty values.", 1, UNLIMITED_ARGS,
     finish<fn_counta>, FunctionCategory::Statistical, 0},
    {"COUNTBLANK", KINDS_AS_IS, "COUNTBLANK(range)", "Counts empty cells and empty text in a range.", 1, 1,
     finish<fn_countblank>, FunctionCategory::Statistical, 0},
    {"CORREL", KINDS_AS_IS, "CORREL(array1, array2)", "Correlation coefficient of two data sets.", 2, 2,
     finish<fn_correl>, FunctionCategory::Statistical, 0},
    {"PEARSON", KINDS_AS_IS, "PEARSON(array1, array2)", "Pearson product-moment correlation coefficient.", 2, 2,
     finish<fn_correl>, FunctionCategory::Statistical, 0},
    {"RSQ", KINDS_AS_IS, "RSQ(known_ys, known_xs)", "Square of the correlation coefficient.", 2, 2, finish<fn_rsq>,
     FunctionCategory::Statistical, 0},
    {"SLOPE", KINDS_AS_IS, "SLOPE(known_ys, known_xs)", "Slope of the least-squares regression line.", 2, 2,
     finish<fn_slope>, FunctionCategory::Statistical, 0},
    {"INTERCEPT", KINDS_AS_IS, "INTERCEPT(known_ys, known_xs)", "Y-intercept of the least-squares regression line.",
     2, 2, finish<fn_intercept>, FunctionCategory::Statistical, 0},
    {"STEYX", KINDS_AS_IS, "STEYX(known_ys, known_xs)", "Standard error of predicted y values in a regression.", 2, 2,
     finish<fn_steyx>, FunctionCategory::Statistical, 0},
    {"FORECAST", KINDS_FORECAST, "FORECAST(x, known_ys, known_xs)", "Predicts a value along a linear trend.", 3, 3,
     finish<fn_forecast>, FunctionCategory::Compatibility, 0},
    {"FORECAST.LINEAR", KINDS_FORECAST, "FORECAST.LINEAR(x, known_ys, known_xs)",
     "Predicts a value along a linear trend.", 3, 3, finish<fn_forecast>, FunctionCategory::Statistical, 0},
    {"TREND", KINDS_AS_IS, "TREND(known_ys, [known_xs], [new_xs], [const])",
     "Values along a least-squares linear fit.", 1, 4, finish<fn_trend>, FunctionCategory::Statistical, 0},
    {"GROWTH", KINDS_AS_IS, "GROWTH(known_ys, [known_xs], [new_xs], [const])",
     "Values along a fitted exponential growth curve.", 1, 4, finish<fn_growth>, FunctionCategory::Statistical, 0},
    {"LINEST", KINDS_AS_IS, "LINEST(known_ys, [known_xs], [const], [stats])",
     "Least-squares line coefficients and optional regression statistics.", 1, 4, finish<fn_linest>,
     FunctionCategory::Statistical, 0},
    {"LOGEST", KINDS_AS_IS, "LOGEST(known_ys, [known_xs], [const], [stats])",
     "Exponential curve coefficients and optional regression statistics.", 1, 4, finish<fn_logest>,
     FunctionCategory::Statistical, 0},
    {"COVARIANCE.P", KINDS_AS_IS, "COVARIANCE.P(array1, array2)", "Population covariance of paired values.", 2, 2,
     finish<fn_covariance_p>, FunctionCategory::Statistical, 0},
    {"COVARIANCE.S", KINDS_AS_IS, "COVARIANCE.S(array1, array2)", "Sample covariance of paired values.", 2, 2,
     finish<fn_covariance_s>, FunctionCategory::Statistical, 0},
    {"COVAR", KINDS_AS_IS, "COVAR(array1, array2)", "Population covariance of paired values.", 2, 2,
     finish<fn_covariance_p>, FunctionCategory::Compatibility, 0},
    {"DEVSQ", KINDS_AS_IS, "DEVSQ(number1, [number2], ...)", "Sum of squared deviations from the mean.", 1,
     UNLIMITED_ARGS, finish<fn_devsq>, FunctionCategory::Statistical, 0},
    {"AVEDEV", KINDS_AS_IS, "AVEDEV(number1, [number2], ...)", "Average absolute deviation from the mean.", 1,
     UNLIMITED_ARGS, finish<fn_avedev>, FunctionCategory::Statistical, 0},
    {"GEOMEAN", KINDS_AS_IS, "GEOMEAN(number1, [number2], ...)", "Geometric mean of positive numbers.", 1,
     UNLIMITED_ARGS, finish<fn_geomean>, FunctionCategory::Statistical, 0},
    {"HARMEAN", KINDS_AS_IS, "HARMEAN(number1, [number2], ...)", "Harmonic mean of positive numbers.", 1,
     UNLIMITED_ARGS, finish<fn_harmean>, FunctionCategory::Statistical, 0},
    {"TRIMMEAN", KINDS_DATA_LIFTED, "TRIMMEAN(array, percent)",
     "Mean after trimming a fraction of points from both ends.", 2, 2, finish<fn_trimmean>,
     FunctionCategory::Statistical, 0},
    {"KURT", KINDS_AS_IS, "KURT(number1, [number2], ...)", "Excess kurtosis of a sample.", 1, UNLIMITED_ARGS,
     finish<fn_kurt>, FunctionCategory::Statistical, 0},
    {"SKEW", KINDS_AS_IS, "SKEW(number1, [number2], ...)", "Sample skewness.", 1, UNLIMITED_ARGS, finish<fn_skew>,
     FunctionCategory::Statistical, 0},
    {"SKEW.P", KINDS_AS_IS, "SKEW.P(number1, [number2], ...)", "Population skewness.", 1, UNLIMITED_ARGS,
     finish<fn_skew_p>, FunctionCategory::Statistical, 0},
    {"STANDARDIZE", KINDS_LIFTED, "STANDARDIZE(x, mean, standard_dev)", "Z-score of a value.", 3, 3,
     finish<fn_standardize>, FunctionCategory::Statistical, 0},
    {"FREQUENCY", KINDS_AS_IS, "FREQUENCY(data_array, bins_array)",
     "Counts how many values fall into each bin, as a vertical array.", 2, 2, finish<fn_frequency>,
     FunctionCategory::Statistical, 0},
    {"PROB", KINDS_TWO_DATA_LIFTED, "PROB(x_range, prob_range, lower_limit, [upper_limit])",
     "Probability that values fall between two limits.", 3, 4, finish<fn_prob>, FunctionCategory::Statistical, 0},
    {"NORM.DIST", KINDS_LIFTED, "NORM.DIST(x, mean, standard_dev, cumulative)",
     "Normal distribution density or cumulative probability.", 4, 4, finish<fn_norm_dist>,
     FunctionCategory::Statistical, 0},
    {"NORMDIST", KINDS_LIFTED, "NORMDIST(x, mean, standard_dev, cumulative)",
     "Normal distribution density or cumulative probability.", 4, 4, finish<fn_norm_dist>,
     FunctionCategory::Compatibility, 0},
    {"NORM.INV", KINDS_LIFTED, "NORM.INV(probability, mean, standard_dev)",
     "Inverse of the normal cumulative distribution.", 3, 3, finish<fn_norm_inv>, FunctionCategory::Statistical, 0},
    {"NORMINV", KINDS_LIFTED, "NORMINV(probability, mean, standard_dev)",
     "Inverse of the normal cumulative distribution.", 3, 3, finish<fn_norm_inv>, FunctionCategory::Compatibility, 0},
    {"NORM.S.DIST", KINDS_LIFTED, "NORM.S.DIST(z, cumulative)", "Standard normal density or cumulative probability.",
     2, 2, finish<fn_norm_s_dist>, FunctionCategory::Statistical, 0},
    {"NORMSDIST", KINDS_LIFTED, "NORMSDIST(z)", "Standard normal cumulative probability.", 1, 1,
     finish<fn_norm_s_dist>, FunctionCategory::Compatibility, 0},
    {"NORM.S.INV", KINDS_LIFTED, "NORM.S.INV(probability)", "Inverse of the standard normal cumulative distribution.",
     1, 1, finish<of_number<fn_norm_s_inv>>, FunctionCategory::Statistical, 0},
    {"NORMSINV", KINDS_LIFTED, "NORMSINV(probability)", "Inverse of the standard normal cumulative distribution.", 1,
     1, finish<of_number<fn_norm_s_inv>>, FunctionCategory::Compatibility, 0},
    {"T.DIST", KINDS_LIFTED, "T.DIST(x, deg_freedom, cumulative)", "Student's t density or left-tailed probability.",
     3, 3, finish<fn_t_dist>, FunctionCategory::Statistical, 0},
    {"T.DIST.2T", KINDS_LIFTED, "T.DIST.2T(x, deg_freedom)", "Two-tailed Student's t probability.", 2, 2,
     finish<fn_t_dist_2t>, FunctionCategory::Statistical, 0},
    {"T.DIST.RT", KINDS_LIFTED, "T.DIST.RT(x, deg_freedom)", "Right-tailed Student's t probability.", 2, 2,
     finish<fn_t_dist_rt>, FunctionCategory::Statistical, 0},
    {"TDIST", KINDS_LIFTED, "TDIST(x, deg_freedom, tails)", "One- or two-tailed Student's t probability.", 3, 3,
     finish<fn_tdist>, FunctionCategory::Compatibility, 0},
    {"T.INV", KINDS_LIFTED, "T.INV(probability, deg_freedom)", "Left-tailed inverse of Student's t distribution.", 2,
     2, finish<fn_t_inv>, FunctionCategory::Statistical, 0},
    {"T.INV.2T", KINDS_LIFTED, "T.INV.2T(probability, deg_freedom)",
     "Two-tailed inverse of Student's t distribution.", 2, 2, finish<fn_t_inv_2t>, FunctionCategory::Statistical, 0},
    {"TINV", KINDS_LIFTED, "TINV(probability, deg_freedom)", "Two-tailed inverse of Student's t distribution.", 2, 2,
     finish<fn_t_inv_2t>, FunctionCategory::Compatibility, 0},
    {"T.TEST", KINDS_TWO_DATA_LIFTED, "T.TEST(array1, array2, tails, type)", "Probability from Student's t-test.", 4,
     4, finish<fn_t_test>, FunctionCategory::Statistical, 0},
    {"TTEST", KINDS_TWO_DATA_LIFTED, "TTEST(array1, array2, tails, type)", "Probability from Student's t-test.", 4, 4,
     finish<fn_t_test>, FunctionCategory::Compatibility, 0},
    {"CHISQ.DIST", KINDS_LIFTED, "CHISQ.DIST(x, deg_freedom, cumulative)",
     "Chi-squared density or left-tailed probability.", 3, 3, finish<fn_chisq_dist>, FunctionCategory::Statistical,
     0},
    {"CHISQ.DIST.RT", KINDS_LIFTED, "CHISQ.DIST.RT(x, deg_freedom)", "Right-tailed chi-squared probability.", 2, 2,
     finish<fn_chisq_dist_rt>, FunctionCategory::Statistical, 0},
    {"CHIDIST", KINDS_LIFTED, "CHIDIST(x, deg_freedom)", "Right-tailed chi-squared probability.", 2, 2,
     finish<fn_chisq_dist_rt>, FunctionCategory::Compatibility, 0},
    {"CHISQ.INV", KINDS_LIFTED, "CHISQ.INV(probability, deg_freedom)",
     "Inverse of the left-tailed chi-squared distribution.", 2, 2, finish<fn_chisq_inv>,
     FunctionCategory::Statistical, 0},
    {"CHISQ.INV.RT", KINDS_LIFTED, "CHISQ.INV.RT(probability, deg_freedom)",
     "Inverse of the right-tailed chi-squared distribution.", 2, 2, finish<fn_chisq_inv_rt>,
     FunctionCategory::Statistical, 0},
    {"CHIINV", KINDS_LIFTED, "CHIINV(probability, deg_freedom)",
     "Inverse of the right-tailed chi-squared distribution.", 2, 2, finish<fn_chisq_inv_rt>,
     FunctionCategory::Compatibility, 0},
    {"CHISQ.TEST", KINDS_AS_IS, "CHISQ.TEST(actual_range, expected_range)", "Chi-squared test of independence.", 2, 2,
     finish<fn_chisq_test>, FunctionCategory::Statistical, 0},
    {"CHITEST", KINDS_AS_IS, "CHITEST(actual_range, expected_range)", "Chi-squared test of independence.", 2, 2,
     finish<fn_chisq_test>, FunctionCategory::Compatibility, 0},
    {"F.DIST", KINDS_LIFTED, "F.DIST(x, deg_freedom1, deg_freedom2, cumulative)",
     "F distribution density or left-tailed probability.", 4, 4, finish<fn_f_dist>, FunctionCategory::Statistical, 0},
    {"F.DIST.RT", KINDS_LIFTED, "F.DIST.RT(x, deg_freedom1, deg_freedom2)", "Right-tailed F probability.", 3, 3,
     finish<fn_f_dist_rt>, FunctionCategory::Statistical, 0},
    {"FDIST", KINDS_LIFTED, "FDIST(x, deg_freedom1, deg_freedom2)", "Right-tailed F probability.", 3, 3,
     finish<fn_f_dist_rt>, FunctionCategory::Compatibility, 0},
    {"F.INV", KINDS_LIFTED, "F.INV(probability, deg_freedom1, deg_freedom2)",
     "Inverse of the left-tailed F distribution.", 3, 3, finish<fn_f_inv>, FunctionCategory::Statistical, 0},
    {"F.INV.RT", KINDS_LIFTED, "F.INV.RT(probability, deg_freedom1, deg_freedom2)",
     "Inverse of the right-tailed F distribution.", 3, 3, finish<fn_f_inv_rt>, FunctionCategory::Statistical, 0},
    {"FINV", KINDS_LIFTED, "FINV(probability, deg_freedom1, deg_freedom2)",
     "Inverse of the right-tailed F distribution.", 3, 3, finish<fn_f_inv_rt>, FunctionCategory::Compatibility, 0},
    {"F.TEST", KINDS_AS_IS, "F.TEST(array1, array2)", "Two-tailed probability that two variances do not differ.", 2,
     2, finish<fn_f_test>, FunctionCategory::Statistical, 0},
    {"FTEST", KINDS_AS_IS, "FTEST(array1, array2)", "Two-tailed probability that two variances do not differ.", 2, 2,
     finish<fn_f_test>, FunctionCategory::Compatibility, 0},
    {"BINOM.DIST", KINDS_LIFTED, "BINOM.DIST(number_s, trials, probability_s, cumulative)", "Binomial probability.",
     4, 4, finish<fn_binom_dist>, FunctionCategory::Statistical, 0},
    {"BINOMDIST", KINDS_LIFTED, "BINOMDIST(number_s, trials, probability_s, cumulative)", "Binomial probability.", 4,
     4, finish<fn_binom_dist>, FunctionCategory::Compatibility, 0},
    {"BINOM.DIST.RANGE", KINDS_LIFTED, "BINOM.DIST.RANGE(trials, probability_s, number_s, [number_s2])",
     "Probability of a number of successes falling in a range.", 3, 4, finish<fn_binom_dist_range>,
     FunctionCategory::Statistical, 0},
    {"BINOM.INV", KINDS_LIFTED, "BINOM.INV(trials, probability_s, alpha)",
     "Smallest success count whose cumulative binomial probability reaches alpha.", 3, 3, finish<fn_binom_inv>,
     FunctionCategory::Statistical, 0},
    {"CRITBINOM", KINDS_LIFTED, "CRITBINOM(trials, probability_s, alpha)",
     "Smallest success count whose cumulative binomial probability reaches alpha.", 3, 3, finish<fn_binom_inv>,
     FunctionCategory::Compatibility, 0},
    {"POISSON.DIST", KINDS_LIFTED, "POISSON.DIST(x, mean, cumulative)", "Poisson probability.", 3, 3,
     finish<fn_poisson_dist>, FunctionCategory::Statistical, 0},
    {"POISSON", KINDS_LIFTED, "POISSON(x, mean, cumulative)", "Poisson probability.", 3, 3, finish<fn_poisson_dist>,
     FunctionCategory::Compatibility, 0},
    {"EXPON.DIST", KINDS_LIFTED, "EXPON.DIST(x, lambda, cumulative)",
     "Exponential distribution density or probability.", 3, 3, finish<fn_expon_dist>, FunctionCategory::Statistical,
     0},
    {"EXPONDIST", KINDS_LIFTED, "EXPONDIST(x, lambda, cumulative)",
     "Exponential distribution density or probability.", 3, 3, finish<fn_expon_dist>, FunctionCategory::Compatibility,
     0},
    {"GAMMA", KINDS_LIFTED, "GAMMA(number)", "The gamma function.", 1, 1, finish<of_number<fn_gamma>>,
     FunctionCategory::Statistical, 0},
    {"GAMMA.DIST", KINDS_LIFTED, "GAMMA.DIST(x, alpha, beta, cumulative)",
     "Gamma distribution density or probability.", 4, 4, finish<fn_gamma_dist>, FunctionCategory::Statistical, 0},
    {"GAMMADIST", KINDS_LIFTED, "GAMMADIST(x, alpha, beta, cumulative)", "Gamma distribution density or probability.",
     4, 4, finish<fn_gamma_dist>, FunctionCategory::Compatibility, 0},
    {"GAMMA.INV", KINDS_LIFTED, "GAMMA.INV(probability, alpha, beta)",
     "Inverse of the gamma cumulative distribution.", 3, 3, finish<fn_gamma_inv>, FunctionCategory::Statistical, 0},
    {"GAMMAINV", KINDS_LIFTED, "GAMMAINV(probability, alpha, beta)", "Inverse of the gamma cumulative distribution.",
     3, 3, finish<fn_gamma_inv>, FunctionCategory::Compatibility, 0},
    {"GAMMALN", KINDS_LIFTED, "GAMMALN(x)", "Natural log of the gamma function.", 1, 1, finish<of_number<fn_gammaln>>,
     FunctionCategory::Statistical, 0},
    {"GAMMALN.PRECISE", KINDS_LIFTED, "GAMMALN.PRECISE(x)", "Natural log of the gamma function.", 1, 1,
     finish<of_number<fn_gammaln>>, FunctionCategory::Statistical, 0},
    {"BETA.DIST", KINDS_LIFTED, "BETA.DIST(x, alpha, beta, cumulative, [A], [B])",
     "Beta distribution density or probability.", 4, 6, finish<fn_beta_dist>, FunctionCategory::Statistical, 0},
    {"BETADIST", KINDS_LIFTED, "BETADIST(x, alpha, beta, [A], [B])", "Cumulative beta probability.", 3, 5,
     finish<fn_betadist>, FunctionCategory::Compatibility, 0},
    {"BETA.INV", KINDS_LIFTED, "BETA.INV(probability, alpha, beta, [A], [B])",
     "Inverse of the cumulative beta distribution.", 3, 5, finish<fn_beta_inv>, FunctionCategory::Statistical, 0},
    {"BETAINV", KINDS_LIFTED, "BETAINV(probability, alpha, beta, [A], [B])",
     "Inverse of the cumulative beta distribution.", 3, 5, finish<fn_beta_inv>, FunctionCategory::Compatibility, 0},
    {"LOGNORM.DIST", KINDS_LIFTED, "LOGNORM.DIST(x, mean, standard_dev, cumulative)",
     "Lognormal density or probability.", 4, 4, finish<fn_lognorm_dist>, FunctionCategory::Statistical, 0},
    {"LOGNORMDIST", KINDS_LIFTED, "LOGNORMDIST(x, mean, standard_dev)", "Cumulative lognormal probability.", 3, 3,
     finish<fn_lognorm_dist>, FunctionCategory::Compatibility, 0},
    {"LOGNORM.INV", KINDS_LIFTED, "LOGNORM.INV(probability, mean, standard_dev)",
     "Inverse of the cumulative lognormal distribution.", 3, 3, finish<fn_lognorm_inv>, FunctionCategory::Statistical,
     0},
    {"LOGINV", KINDS_LIFTED, "LOGINV(probability, mean, standard_dev)",
     "Inverse of the cumulative lognormal distribution.", 3, 3, finish<fn_lognorm_inv>,
     FunctionCategory::Compatibility, 0},
    {"WEIBULL.DIST", KINDS_LIFTED, "WEIBULL.DIST(x, alpha, beta, cumulative)", "Weibull density or probability.", 4,
     4, finish<fn_weibull_dist>, FunctionCategory::Statistical, 0},
    {"WEIBULL", KINDS_LIFTED, "WEIBULL(x, alpha, beta, cumulative)", "Weibull density or probability.", 4, 4,
     finish<fn_weibull_dist>, FunctionCategory::Compatibility, 0},
    {"HYPGEOM.DIST", KINDS_LIFTED, "HYPGEOM.DIST(sample_s, number_sample, population_s, number_pop, cumulative)",
     "Hypergeometric probability.", 5, 5, finish<fn_hypgeom_dist>, FunctionCategory::Statistical, 0},
    {"HYPGEOMDIST", KINDS_LIFTED, "HYPGEOMDIST(sample_s, number_sample, population_s, number_pop)",
     "Hypergeometric probability of an exact count.", 4, 4, finish<fn_hypgeom_dist>, FunctionCategory::Compatibility,
     0},
    {"NEGBINOM.DIST", KINDS_LIFTED, "NEGBINOM.DIST(number_f, number_s, probability_s, cumulative)",
     "Negative binomial probability.", 4, 4, finish<fn_negbinom_dist>, FunctionCategory::Statistical, 0},
    {"NEGBINOMDIST", KINDS_LIFTED, "NEGBINOMDIST(number_f, number_s, probability_s)",
     "Negative binomial probability.", 3, 3, finish<fn_negbinom_dist>, FunctionCategory::Compatibility, 0},
    {"CONFIDENCE", KINDS_LIFTED, "CONFIDENCE(alpha, standard_dev, size)",
     "Confidence interval half-width using the normal distribution.", 3, 3, finish<fn_confidence_norm>,
     FunctionCategory::Compatibility, 0},
    {"CONFIDENCE.NORM", KINDS_LIFTED, "CONFIDENCE.NORM(alpha, standard_dev, size)",
     "Confidence interval half-width using the normal distribution.", 3, 3, finish<fn_confidence_norm>,
     FunctionCategory::Statistical, 0},
    {"CONFIDENCE.T", KINDS_LIFTED, "CONFIDENCE.T(alpha, standard_dev, size)",
     "Confidence interval half-width using Student's t distribution.", 3, 3, finish<fn_confidence_t>,
     FunctionCategory::Statistical, 0},
    {"Z.TEST", KINDS_DATA_LIFTED_LIFTED, "Z.TEST(array, x, [sigma])", "One-tailed probability of a z-test.", 2, 3,
     finish<fn_z_test>, FunctionCategory::Statistical, 0},
    {"ZTEST", KINDS_DATA_LIFTED_LIFTED, "ZTEST(array, x, [sigma])", "One-tailed probability of a z-test.", 2, 3,
     finish<fn_z_test>, FunctionCategory::Compatibility, 0},
    {"FISHER", KINDS_LIFTED, "FISHER(x)", "Fisher transformation.", 1, 1, finish<of_number<fn_fisher>>,
     FunctionCategory::Statistical, 0},
    {"FISHERINV", KINDS_LIFTED, "FISHERINV(y)", "Inverse of the Fisher transformation.", 1, 1,
     finish<of_number<fn_fisherinv>>, FunctionCategory::Statistical, 0},
    {"PHI", KINDS_LIFTED, "PHI(x)", "Standard normal density.", 1, 1, finish<of_number<fn_phi>>,
     FunctionCategory::Statistical, 0},
    {"GAUSS", KINDS_LIFTED, "GAUSS(z)", "Probability that a standard normal value falls between the mean and z.", 1,
     1, finish<of_number<fn_gauss>>, FunctionCategory::Statistical, 0},
};
// Adding or losing a row without updating the count stops the build.
static_assert(sizeof(STATISTICS_TABLE) / sizeof(STATISTICS_TABLE[0]) == STATISTICS_ROWS);

}  // namespace

// Returns a fresh vector in table order, so the caller can change its copy without touching the
// constant table.
std::vector<FunctionEntry> statistics_functions() {
  return std::vector<FunctionEntry>(std::begin(STATISTICS_TABLE), std::end(STATISTICS_TABLE));
}

}  // namespace quorvel::functions
