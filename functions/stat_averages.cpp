// Averages, deviations, extremes and counts.

#include <cmath>
#include <limits>

#include "core/coerce.hpp"
#include "functions/stat_impls.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

// Computes averages, spreads, extremes, shape measures and counts from worksheet arguments. Most
// bodies follow one path: collect the arguments into a list of numbers, pass on a collection
// error, reject lists too short for the formula, then compute. Reader chooses between the default
// collection rules and COLLECT_ALL, which lets paired functions such as fn_average and fn_averagea
// share a body. The counting functions inspect value types themselves and so do not return errors
// found in their arguments. The fn_ wrappers fix the options and convert results to a Value.
enum class Reader { Plain, A };

ArgResult<NumberList> gather(Args args, Reader reader) {
  return reader == Reader::Plain ? collect(args) : collect(args, COLLECT_ALL);
}

FnResult mean_of(Args args, Reader reader) {
  auto xs = gather(args, reader);
  if (!xs) return Err{xs.error()};
  // The mean of no numbers would be 0/0, so it is reported as a division by zero.
  if (xs->empty()) return Err{ErrorKind::Div0};
  return Value::number(list_mean(*xs));
}

// Variance (sample or population), optionally its square root.
FnResult spread_of(Args args, Reader reader, bool sample, bool root) {
  auto xs = gather(args, reader);
  if (!xs) return Err{xs.error()};
  const std::size_t n = xs->size();
  // The sample form divides by n − 1 and needs two numbers; the population form needs one. For 2
  // and 4 the squared deviations sum to 2, so the sample variance is 2 and the population variance
  // 1.
  if (sample ? n < 2 : n == 0) return Err{ErrorKind::Div0};
  const double ss = squared_deviations(*xs, list_mean(*xs));
  const double v = ss / static_cast<double>(sample ? n - 1 : n);
  return Value::number(root ? std::sqrt(v) : v);
}

FnResult extreme_of(Args args, Reader reader, bool largest) {
  auto xs = gather(args, reader);
  if (!xs) return Err{xs.error()};
  // An empty list yields 0 instead of the infinity the search starts from.
  if (xs->empty()) return Value::number(0);
  double best = largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (double x : *xs) best = largest ? (x > best ? x : best) : (x < best ? x : best);
  return Value::number(best);
}

FnResult devsq(Args args) {
  auto xs = collect(args);
  if (!xs) return Err{xs.error()};
  // An empty list is a Num error here, unlike the Div0 of mean_of.
  if (xs->empty()) return Err{ErrorKind::Num};
  return Value::number(squared_deviations(*xs, list_mean(*xs)));
}

FnResult avedev(Args args) {
  auto xs = collect(args);
  if (!xs) return Err{xs.error()};
  if (xs->empty()) return Err{ErrorKind::Num};
  const double m = list_mean(*xs);
  // −0.0 is the exact identity of addition: it leaves even a first term of −0.0 unchanged, which
  // +0.0 would not. The other sums below start the same way.
  double sum = -0.0;
  for (double x : *xs) sum += std::fabs(x - m);
  return Value::number(sum / static_cast<double>(xs->size()));
}

FnResult positive_mean(Args args, bool harmonic) {
  auto xs = collect(args);
  if (!xs) return Err{xs.error()};
  if (xs->empty()) return Err{ErrorKind::Num};
  // One zero or negative number rejects the whole list, since neither the logarithm nor the
  // reciprocal mean is defined for it.
  for (double x : *xs) {
    if (x <= 0) return Err{ErrorKind::Num};
  }
  const auto n = static_cast<double>(xs->size());
  double sum = -0.0;
  if (harmonic) {
    for (double x : *xs) sum += 1 / x;
    // For 2 and 6 the reciprocals sum to 2/3, and 2 / (2/3) gives 3.
    return Value::number(n / sum);
  }
  // Summing logarithms avoids the overflow a long product could reach. For 2 and 8 the mean
  // logarithm is ln 4, so the result is 4.
  for (double x : *xs) sum += std::log(x);
  return Value::number(std::exp(sum / n));
}

FnResult kurt(Args args) {
  auto xs = collect(args);
  if (!xs) return Err{xs.error()};
  const auto n = static_cast<double>(xs->size());
  // The formula divides by n − 3, so four numbers are the minimum.
  if (xs->size() < 4) return Err{ErrorKind::Div0};
  const double m = list_mean(*xs);
  const double var = squared_deviations(*xs, m) / (n - 1);
  // Equal numbers have no spread, and s would be a zero divisor below.
  if (var == 0) return Err{ErrorKind::Div0};
  const double s = std::sqrt(var);
  double sum = -0.0;
  for (double x : *xs) {
    const double z = (x - m) / s;
    sum += (z * z) * (z * z);
  }
  // Sample excess kurtosis. For 1, 2, 3, 4 the fourth powers sum to 3.69, the factor is 20/6 and
  // the subtracted term 13.5, which gives 12.3 − 13.5 = −1.2.
  return Value::number(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * sum -
                       3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

FnResult skew(Args args, bool population) {
  auto xs = collect(args);
  if (!xs) return Err{xs.error()};
  const auto n = static_cast<double>(xs->size());
  // The sample form divides by n − 2 and needs three numbers. A single number passes the
  // population check but then fails on zero variance, with the same error.
  if (population ? xs->empty() : xs->size() < 3) return Err{ErrorKind::Div0};
  const double m = list_mean(*xs);
  const double var = squared_deviations(*xs, m) / (population ? n : n - 1);
  if (var == 0) return Err{ErrorKind::Div0};
  const double s = std::sqrt(var);
  double sum = -0.0;
  for (double x : *xs) {
    const double z = (x - m) / s;
    sum += z * z * z;
  }
  if (population) return Value::number(sum / n);
  // For 0, 0, 3 the sample form gives about 1.732 and the population form about 0.707; they differ
  // both in this factor and in the variance used for s.
  return Value::number(n / ((n - 2) * (n - 1)) * sum);
}

FnResult standardize(Args args) {
  // Arguments are read left to right, so the leftmost bad one decides the error.
  auto x = number_arg(args, 0);
  if (!x) return Err{x.error()};
  auto mean = number_arg(args, 1);
  if (!mean) return Err{mean.error()};
  auto sd = number_arg(args, 2);
  if (!sd) return Err{sd.error()};
  if (*sd <= 0) return Err{ErrorKind::Num};
  return Value::number((*x - *mean) / *sd);
}

double count_numbers(Args args) {
  double count = 0;
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    switch (v.type()) {
      case core::ValueType::Number: count += 1; break;
      case core::ValueType::Array:
        // Inside an array only true numbers count; booleans and numeric text there are passed
        // over.
        for (const Value& cell : v.as_array().data) count += cell.is_number() ? 1 : 0;
        break;
      // A boolean counts when given directly, not when it comes from a reference.
      case core::ValueType::Bool: count += arg.from_reference ? 0 : 1; break;
      case core::ValueType::Text:
        // Directly given text counts only if it parses as a number.
        if (!arg.from_reference && core::parse_number(v.as_text())) count += 1;
        break;
      // Errors and empties add nothing, and an error does not stop the count.
      default: break;
    }
  }
  return count;
}

double count_values(Args args) {
  double count = 0;
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    if (v.is_empty()) {
      // An empty value counts when it is a direct argument, but not when it is a referenced cell.
      count += arg.from_reference ? 0 : 1;
    } else if (v.is_array()) {
      for (const Value& cell : v.as_array().data) count += cell.is_empty() ? 0 : 1;
    } else {
      // Errors and empty text count here too, as they are not empty values.
      count += 1;
    }
  }
  return count;
}

// Empty text is blank here yet non-empty to count_values, so such a cell in an array is counted by
// both.
bool blank(const Value& v) { return v.is_empty() || (v.is_text() && v.as_text().empty()); }

double count_blanks(Args args) {
  if (args.empty()) return 0;
  // Only the first argument is examined.
  const Value& v = args[0].value;
  if (!v.is_array()) return blank(v) ? 1 : 0;
  const core::Array& arr = v.as_array();
  double count = 0;
  for (const Value& cell : arr.data) count += blank(cell) ? 1 : 0;
  // Positions past the stored elements read as empty.
  const std::uint64_t cells = arr.rows * arr.cols;
  // A 10 × 1 array with 4 stored elements adds 6 blanks. The comparison also keeps the unsigned
  // subtraction from wrapping.
  if (cells > arr.data.size()) count += static_cast<double>(cells - arr.data.size());
  return count;
}

}  // namespace

Value fn_average(Args args, CallContext&) { return result_to_value(mean_of(args, Reader::Plain)); }
Value fn_averagea(Args args, CallContext&) { return result_to_value(mean_of(args, Reader::A)); }
// The first flag selects the sample form, the second the square root, so the variance wrappers
// differ from these only in passing false last.
Value fn_stdev_s(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::Plain, true, true)); }
Value fn_stdev_p(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::Plain, false, true)); }
Value fn_stdeva(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::A, true, true)); }
Value fn_stdevpa(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::A, false, true)); }
Value fn_var_s(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::Plain, true, false)); }
Value fn_var_p(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::Plain, false, false)); }
Value fn_vara(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::A, true, false)); }
Value fn_varpa(Args args, CallContext&) { return result_to_value(spread_of(args, Reader::A, false, false)); }
Value fn_min(Args args, CallContext&) { return result_to_value(extreme_of(args, Reader::Plain, false)); }
Value fn_mina(Args args, CallContext&) { return result_to_value(extreme_of(args, Reader::A, false)); }
Value fn_max(Args args, CallContext&) { return result_to_value(extreme_of(args, Reader::Plain, true)); }
Value fn_maxa(Args args, CallContext&) { return result_to_value(extreme_of(args, Reader::A, true)); }
// The counts yield plain numbers with no error path, so they skip result_to_value.
Value fn_count(Args args, CallContext&) { return Value::number(count_numbers(args)); }
Value fn_counta(Args args, CallContext&) { return Value::number(count_values(args)); }
Value fn_countblank(Args args, CallContext&) { return Value::number(count_blanks(args)); }
Value fn_devsq(Args args, CallContext&) { return result_to_value(devsq(args)); }
Value fn_avedev(Args args, CallContext&) { return result_to_value(avedev(args)); }
Value fn_geomean(Args args, CallContext&) { return result_to_value(positive_mean(args, false)); }
Value fn_harmean(Args args, CallContext&) { return result_to_value(positive_mean(args, true)); }
Value fn_kurt(Args args, CallContext&) { return result_to_value(kurt(args)); }
Value fn_skew(Args args, CallContext&) { return result_to_value(skew(args, false)); }
Value fn_skew_p(Args args, CallContext&) { return result_to_value(skew(args, true)); }
Value fn_standardize(Args args, CallContext&) { return result_to_value(standardize(args)); }

}  // namespace quorvel::functions
